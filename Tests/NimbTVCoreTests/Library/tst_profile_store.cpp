/*
 * Runs the profile store against real files in a temporary folder. Saves enter through
 * saveAsync(), which updates the snapshot at once and leaves the write to a writer thread, or
 * through flushSync(), which writes before it returns; the tests then read the file back with
 * loadFromDisk(). Libraries are marked by the name of their first profile, so the file itself
 * tells which save won. Besides timing, the slots cover damaged, oversized and linked files,
 * failed writes, and two stores on one library. Results of the writer thread are awaited with QTRY
 * macros, which also run the event loop that delivers its signals.
 */
#include "LibraryFileChecks.h"
#include "LibraryTestData.h"
#include "NimbAppLogger.h"
#include "NimbLanguage.h"
#include "NimbOutsideText.h"
#include "NimbTestMain.h"
#include "TVJsonText.h"
#include "TVPinHash.h"
#include "TVProfileStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace LibraryTestData;

namespace {

// A UTC time stamp to the second, then a number if that name was taken, as in
// library.json.unreadable-20260301T091502Z-2.
const QRegularExpression movedAsidePattern(QStringLiteral("/library\\.json\\.unreadable-\\d{8}T\\d{6}Z(-\\d+)?$"));

// A file that can't be opened gives the same empty result as an empty file, so a test that expects
// emptiness needs its own check that the file exists.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates missing folders first, and counts a short write as a failure.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A save that replaces the file gives it another inode, so an unchanged inode is evidence that
// nothing was written in between. Returns 0 if the file can't be examined.
ino_t inodeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// The profile name is the mark by which a test recognises this library in memory or on disk. It
// relies on the default library having one profile.
TVLibrarySnapshot namedLibrary(const QString &profileName)
{
    TVLibrarySnapshot s = TVLibrarySnapshot::cleanDefault();
    s.profiles[0].name = profileName;
    return s;
}

// Empty when the file is missing or unreadable, so comparing with a real name also proves that the
// file could be decoded.
QString profileNameInFile(const QString &path)
{
    const auto loaded = TVProfileStore::loadFromDisk(path);
    return loaded.snapshot ? loaded.snapshot->profiles.value(0).name : QString();
}

QString rawLinkText(const QString &path)
{
    char buffer[4096];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    // readlink() does not end the text with a zero byte, so its length has to come from the return
    // value.
    return n < 0 ? QString() : QFile::decodeName(QByteArray(buffer, n));
}

// The text is stored as given. A relative one is resolved from the folder of the link and not from
// the working directory, and the target need not exist. Fails if something is already at that
// place.
bool makeLink(const QString &text, const QString &at)
{
    QDir().mkpath(QFileInfo(at).absolutePath());
    return ::symlink(QFile::encodeName(text).constData(), QFile::encodeName(at).constData()) == 0;
}

bool loggedSince(qsizetype count, const QString &part)
{
    const auto entries = NimbAppLogger::shared("NimbTV").recentEntries(count, NimbLogLevel::info);
    return std::any_of(entries.begin(), entries.end(), [&](const NimbLogEntry &e) { return e.message.contains(part); });
}

} // namespace

// Each test gets its own temporary folder from init(), and cleanup() removes it again, so neither
// files nor moved-aside copies carry over. The language, the PIN iteration count and the
// application log are shared by the whole process.
class TestProfileStore : public QObject
{
    Q_OBJECT

    QTemporaryDir *m_dir = nullptr;
    // The lib folder is not created by init(), so a test can also see whether and when the store
    // makes it.
    QString path() const { return m_dir->filePath(QStringLiteral("lib/library.json")); }

private slots:
    void initTestCase()
    {
        // Several tests compare texts such as "Main TV", which depend on the language.
        NimbLanguage::setCurrent(NimbLanguage::en);
        TVPinHash::setDefaultIterations(TVPinHash::minimumIterations); // keep legacy-PIN loads quick
    }

    void init()
    {
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
    }

    void cleanup()
    {
        delete m_dir;
        m_dir = nullptr;
    }

    void defaultLocationIsInTheApplicationSupportFolder()
    {
        // Built from the raw variable, so XDG_DATA_HOME has to be set in the environment of the
        // test; unset, the expected path would begin at the root.
        QCOMPARE(TVProfileStore::defaultStoragePath(),
                 qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Quenvaris/NimbTV/library.json"));
        TVProfileStore store;
        QCOMPARE(store.storagePath(), TVProfileStore::defaultStoragePath());
    }

    void firstStartWritesNothingUntilTheFirstSave()
    {
        TVProfileStore store(path());
        const TVLibrarySnapshot first = store.currentSnapshot();
        QCOMPARE(first.profiles.size(), 1);
        QCOMPARE(first.profiles[0].name, QStringLiteral("Main TV"));
        QVERIFY(first.profiles[0].channels.isEmpty());
        QVERIFY(!store.recoveredUnreadableFile());
        QVERIFY(!QFileInfo::exists(QFileInfo(path()).absolutePath())); // not even the folder

        QElapsedTimer clock;
        // Started before the save, so the measured time can't be shorter than the real delay. The
        // check asks for 200 ms and not the full 250, leaving room for timers that fire a little
        // early.
        clock.start();
        store.saveAsync(first, 0.25);
        QVERIFY(!QFileInfo::exists(path()));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path()), 3000);
        QVERIFY2(clock.elapsed() >= 200, "written before the debounce ran out");
        QCOMPARE(*TVProfileStore::loadFromDisk(path()).snapshot, first);

        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path()).constData(), &st), 0);
        // Only the owner may read or write the file. The mask removes the file type bits that
        // st_mode also holds.
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
    }

    // A long debounce keeps the test steady on a loaded machine; the behaviour is
    // the one the view model's 0.25 s relies on.
    void burstOfSavesEndsInOneWriteOfTheNewest()
    {
        TVProfileStore store(path());
        int succeeded = 0;
        // The signal comes from the writer thread and is queued to this object's thread, so the
        // counter moves only while the event loop runs. That is why it is checked below with
        // QTRY_COMPARE and not directly.
        connect(&store, &TVProfileStore::writeSucceeded, this, [&] { ++succeeded; });
        QElapsedTimer sinceFirstSave;
        for (const char *name : {"one", "two", "three"}) {
            // The saves fall at about 0, 100 and 200 ms, all within the 1 s debounce of the first
            // one, so they must end in a single write.
            if (sinceFirstSave.isValid())
                QThread::msleep(100);
            else
                sinceFirstSave.start();
            store.saveAsync(namedLibrary(name), 1.0);
            QCOMPARE(store.currentSnapshot().profiles[0].name, QString::fromLatin1(name)); // at once
        }
        QTRY_COMPARE_WITH_TIMEOUT(store.completedWriteCount(), quint64(1), 5000);
        QVERIFY2(sinceFirstSave.elapsed() >= 950, "the write came before one debounce after the first save");
        const ino_t inode = inodeOf(path());
        // A second write in this half second would raise the count or change the inode.
        QThread::msleep(500); // nothing else may follow
        QCOMPARE(store.completedWriteCount(), quint64(1));
        QCOMPARE(inodeOf(path()), inode);
        QTRY_COMPARE(succeeded, 1);
        QCOMPARE(profileNameInFile(path()), QStringLiteral("three"));
    }

    // Saves that never pause for a whole debounce (a channel tuned, zapped or
    // edited every 100 ms for ten seconds) still reach the disk: the file never
    // falls more than a debounce behind. Time is stepped by hand.
    void steadySavesAreWrittenOncePerDebounce()
    {
        using namespace std::chrono;
        TVProfileStore store(path());
        // Atomic because the store may read the clock on its writer thread while the test moves it
        // forward.
        std::atomic<qint64> elapsedMs{0};
        const auto start = steady_clock::now();
        store.setClock([&] { return start + milliseconds(elapsedMs.load()); });

        // -1 stands for a file that is missing or holds no step number, which is below every due
        // step.
        const auto savedStepOnDisk = [&] {
            bool ok = false;
            const int step = profileNameInFile(path()).toInt(&ok);
            return ok ? step : -1;
        };
        // The clock moves in steps of 100 ms, so a debounce of 250 ms is first seen to have run
        // out at 300 ms. Over 10 s that makes about 33 writes, inside the 30 to 40 accepted below;
        // one write per save would make 100.
        constexpr int steps = 100; // 10 s of saves 100 ms apart
        for (int step = 0; step < steps; ++step) {
            store.saveAsync(namedLibrary(QString::number(step)), 0.25);
            elapsedMs += 100;
            // Saved at least 250 ms ago: on disk now (or as soon as the writer looks).
            const int due = step - 2;
            // At step 10 the clock stands at 1100 ms and step 8 was saved at 800 ms, which is 300
            // ms ago and so past the debounce. Steps 0 and 1 have nothing due yet.
            if (due >= 0)
                QTRY_VERIFY2_WITH_TIMEOUT(savedStepOnDisk() >= due,
                                          qPrintable(QStringLiteral("step %1: the file holds step %2")
                                                         .arg(step)
                                                         .arg(savedStepOnDisk())),
                                          5000);
        }
        // About one write per debounce, not one per save.
        QVERIFY2(store.completedWriteCount() >= 30 && store.completedWriteCount() <= 40,
                 qPrintable(QString::number(store.completedWriteCount())));
        // The loop ends with the last save only 100 ms old. Without this push the hand-driven
        // clock would stand still and step 99 would stay unwritten.
        elapsedMs += 250;
        QTRY_COMPARE_WITH_TIMEOUT(savedStepOnDisk(), steps - 1, 5000);
    }

    void zeroDebounceWritesPromptly()
    {
        TVProfileStore store(path());
        store.saveAsync(namedLibrary("now"), 0);
        // Even without a debounce the write happens on the writer thread, so the file may not be
        // there when saveAsync() returns.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path()), 1000);
        QCOMPARE(profileNameInFile(path()), QStringLiteral("now"));
    }

    void flushTakesOverAPendingSave()
    {
        TVProfileStore store(path());
        store.saveAsync(namedLibrary("saved"), 0.25);
        // Writes the waiting library now and takes it off the writer's hands: after twice the
        // debounce there is still one write and the same inode.
        QVERIFY(store.flushSync());
        QCOMPARE(profileNameInFile(path()), QStringLiteral("saved"));
        const ino_t inode = inodeOf(path());
        QThread::msleep(500);
        QCOMPARE(store.completedWriteCount(), quint64(1));
        QCOMPARE(inodeOf(path()), inode);

        // Five seconds is far longer than the rest of the test, so "final" can only have come from
        // the flush. A library passed to flushSync() takes the place of the pending one, in the
        // snapshot as well.
        store.saveAsync(namedLibrary("pending"), 5);
        QVERIFY(store.flushSync(namedLibrary("final")));
        QCOMPARE(profileNameInFile(path()), QStringLiteral("final"));
        QCOMPARE(store.currentSnapshot().profiles[0].name, QStringLiteral("final"));
    }

    // Many threads saving while flushes run: every write is a whole library and
    // the last flush wins.
    void concurrentSavesNeverTearTheFile()
    {
        TVProfileStore store(path());
        std::atomic<bool> running{true};
        std::atomic<int> torn{0};
        std::thread reader([&] {
            while (running) {
                // Before the first write there is no file, which is not an error, so existence is
                // checked first. After that, a file seen half written would fail to decode and be
                // counted.
                if (QFileInfo::exists(path()) && !TVProfileStore::loadFromDisk(path()).snapshot)
                    ++torn;
            }
        });
        std::vector<std::thread> writers;
        for (int t = 0; t < 4; ++t) {
            writers.emplace_back([&store, t] {
                for (int i = 0; i < 100; ++i) {
                    // Debounces of 0, 1 and 2 ms let writes fall between the saves of the other
                    // threads, and each thread also flushes at rounds 0, 25, 50 and 75.
                    store.saveAsync(namedLibrary(QStringLiteral("t%1-%2").arg(t).arg(i)), (i % 3) * 0.001);
                    if (i % 25 == 0)
                        store.flushSync();
                }
            });
        }
        // The writers must be done before the last flush, otherwise one of their saves could come
        // after it and replace "last".
        for (auto &w : writers)
            w.join();
        QVERIFY(store.flushSync(namedLibrary("last")));
        // The reader is stopped only after the last flush, so that write is watched too, and
        // joined before its count is read.
        running = false;
        reader.join();
        QCOMPARE(torn.load(), 0);
        QCOMPARE(profileNameInFile(path()), QStringLiteral("last"));
    }

    void fullFixtureRoundTripsThroughTheStore()
    {
        QVERIFY(writeFile(path(), fixtureBytes()));
        TVLibrarySnapshot loaded;
        {
            // The inner scope closes this store before the file is opened again below. Two stores
            // alive on one library would leave the second unable to write.
            TVProfileStore store(path());
            QVERIFY(!store.recoveredUnreadableFile());
            loaded = store.currentSnapshot();
            QCOMPARE(loaded.profiles.size(), 2);
            QCOMPARE(loaded.savedNotes.size(), 1);
            QCOMPARE(loaded.customCatalogSources.size(), 2);
            QVERIFY(store.flushSync());
        }
        const QByteArray written = readAll(path());
        // Flushing an unchanged library gives exactly the bytes of encode(), and reopening gives
        // the same bytes again, so repeated loading and saving does not alter the file.
        QCOMPARE(written, TVProfileStore::encode(loaded));
        QCOMPARE(LibraryFileChecks::firstUnsortedObject(written), QString());
        QVERIFY(written.contains("\n  \"activeProfileID\": ")); // pretty-printed

        TVProfileStore reopened(path());
        QCOMPARE(reopened.currentSnapshot(), loaded);
        QCOMPARE(TVProfileStore::encode(reopened.currentSnapshot()), written);
    }

    // Big line-ups are encoded and decoded on the thread pool; the text and the
    // decoded library must be exactly those of the one-thread path.
    void largeLibrariesTakeTheParallelPathUnchanged()
    {
        TVLibrarySnapshot s = namedLibrary("big");
        for (int p = 0; p < 3; ++p) {
            TVProfile profile = TVProfile::make({.id = uuid(500 + p), .name = QStringLiteral("P%1").arg(p)});
            // 300, 301 and 302 channels, so the lists do not all end at the same place within a
            // unit of parallel work.
            for (int c = 0; c < 300 + p; ++c)
                profile.channels << channel(1000 * (p + 1) + c, QStringLiteral("C%1").arg(c));
            s.profiles << TVProfile::make(profile);
        }
        // Index 0 is the profile "big", so index 2 is P1, between P0 with 300 channels and P2 with
        // 302.
        s.profiles[2].channels.clear(); // an empty profile between full ones
        const QByteArray text = TVProfileStore::encode(s);
        QCOMPARE(text, TVJsonText::document(s.toJson()));
        QCOMPARE(LibraryFileChecks::firstUnsortedObject(text), QString());
        QString error;
        const auto back = TVProfileStore::decode(text, &error);
        QVERIFY2(back, qPrintable(error));
        QCOMPARE(*back, s);

        // A damaged channel deep in a long list is reported by its position.
        QJsonObject object = QJsonDocument::fromJson(text).object();
        // Two channels of the first long list are damaged, 280 and 290. With several threads
        // decoding, the later one may be found first, yet the error has to name 280, as reading
        // from front to back would.
        QJsonArray profiles = object.value("profiles").toArray();
        QJsonObject second = profiles[1].toObject();
        QJsonArray channels = second.value("channels").toArray();
        QJsonObject broken = channels[280].toObject();
        broken.insert("sourceKind", "satellite");
        channels[280] = broken;
        channels[290] = broken;
        second.insert("channels", channels);
        profiles[1] = second;
        object.insert("profiles", profiles);
        QVERIFY(!TVProfileStore::decode(QJsonDocument(object).toJson(), &error));
        QVERIFY2(error.contains("channels[280]"), qPrintable(error));
    }

    // A library written before the limits (a 10 MB channel name from an old
    // import) is cut as it is read, and the next save writes it cut.
    void anOversizedLibraryIsCutAsItIsRead()
    {
        TVLibrarySnapshot s = namedLibrary("oversized");
        TVChannel huge = channel(7, QString(10 * 1024 * 1024, u'n'));
        // One character over the limit checks the boundary itself, next to the far larger name
        // above.
        huge.categoryGroup = QString(NimbOutsideText::maxNameLength + 1, u'g');
        huge.logoURLString = "https://cdn.example.invalid/" + QString(NimbOutsideText::maxAddressLength, u'l');
        s.profiles[0].channels = {huge, channel(8, "Normal")};
        s.favoritePrograms = {TVProgram::make({.id = "f", .title = QString(NimbOutsideText::maxNameLength + 1, u'f')})};
        // Written from the raw JSON tree, so the oversized texts really are in the file when the
        // store reads it.
        QVERIFY(writeFile(path(), TVJsonText::document(s.toJson())));

        const auto back = TVProfileStore::loadFromDisk(path()).snapshot;
        QVERIFY(back);
        const TVChannel cut = back->profiles[0].channels[0];
        QCOMPARE(cut.name, QString(NimbOutsideText::maxNameLength, u'n'));
        QCOMPARE(cut.categoryGroup, QString(NimbOutsideText::maxNameLength, u'g'));
        // An address is dropped where a name is cut: a shortened address would lead to another
        // place, while a shortened name is still a name.
        QCOMPARE(cut.logoURLString, std::optional<QString>());
        TVChannel normal = channel(8, "Normal");
        normal.channelNumber = 2; // numbered by its place
        QCOMPARE(back->profiles[0].channels[1], normal);
        QCOMPARE(back->favoritePrograms.value(0).title.size(), NimbOutsideText::maxNameLength);

        TVProfileStore store(path());
        QVERIFY(store.flushSync());
        // The 10 MB name is gone from the file for good, not just from the library in memory.
        QVERIFY(QFileInfo(path()).size() < 64 * 1024);
    }

    // What the library remembers beside its channels (a recording's channel
    // name, a note's titles and phrases, watched ids, addresses) from a file
    // written before the limits: cut as it is read, or left out where a cut
    // text would name something else; the user's own comment stays whole.
    void rememberedTextsAreCutAsTheLibraryIsRead()
    {
        using NimbOutsideText::maxAddressLength;
        using NimbOutsideText::maxNameLength;
        const QString hugeName(10 * 1024 * 1024, u'n');
        const QString longAddress = "https://cdn.example.invalid/" + QString(maxAddressLength, u'a');
        const QString comment(maxAddressLength * 2, u'c');
        TVLibrarySnapshot s = namedLibrary("remembered");
        s.scheduledRecordings = {ScheduledDVRRule::make(QUuid::createUuid(), 7, 5, 30, QUuid::createUuid(), hugeName, true)};
        s.savedNotes = {TVSavedPhraseNote::make(QUuid::createUuid(), QDateTime(QDate(2026, 3, 1), QTime(9, 15), Qt::UTC),
                                                hugeName, hugeName, longAddress, 12, hugeName, hugeName, comment),
                        TVSavedPhraseNote::make(QUuid::createUuid(), QDateTime(QDate(2026, 3, 1), QTime(9, 16), Qt::UTC),
                                                "Kanal", "Haber", "https://example.invalid/watch", 3, "Merhaba", "Hello", "")};
        // An id over the limit is left out, because cut short it would name another video. The ids
        // around it stay in their order.
        s.watchedVideoIDs = {"abc", QString(maxNameLength + 1, u'w'), "def"};
        s.dislikedVideoIDs = {QString(maxNameLength + 1, u'd')};
        s.worldFavoriteChannelIDs = {"tr.kanal", hugeName};
        s.xmltvURLString = longAddress;
        s.quenvarisCatalogURL = longAddress;
        s.syncFolderPath = "/" + QString(maxAddressLength, u'p');
        s.customCatalogSources = {
            DynamicTVSourceEntry::make(QUuid::createUuid(), hugeName, "https://example.invalid/c.json", hugeName, true, 3,
                                       hugeName),
            DynamicTVSourceEntry::make(QUuid::createUuid(), "Long", longAddress, std::nullopt, true, 0, std::nullopt)};
        QVERIFY(writeFile(path(), TVJsonText::document(s.toJson())));

        const auto back = TVProfileStore::loadFromDisk(path()).snapshot;
        QVERIFY(back);
        const QString cutName(maxNameLength, u'n');
        QCOMPARE(back->scheduledRecordings.value(0).channelName, cutName);
        const TVSavedPhraseNote note = back->savedNotes.value(0);
        QCOMPARE(note.channelName, cutName);
        QCOMPARE(note.programTitle, cutName);
        // Phrases may be longer than names: they are cut at the address limit, while channel names
        // and program titles are cut at the name limit.
        QCOMPARE(note.primaryText, QString(maxAddressLength, u'n'));
        QCOMPARE(note.secondaryText, QString(maxAddressLength, u'n'));
        QCOMPARE(note.programWatchURL, QString());
        QCOMPARE(note.userComment, comment);
        // The second note has ordinary texts and must come back equal in every field, so the
        // limits touch nothing that fits.
        QCOMPARE(back->savedNotes.value(1), s.savedNotes.value(1));
        QCOMPARE(back->watchedVideoIDs, (QStringList{"abc", "def"}));
        QCOMPARE(back->dislikedVideoIDs, QStringList());
        QCOMPARE(back->worldFavoriteChannelIDs, QStringList{"tr.kanal"});
        QCOMPARE(back->xmltvURLString, std::optional<QString>());
        QCOMPARE(back->quenvarisCatalogURL, std::optional<QString>());
        QCOMPARE(back->syncFolderPath, std::optional<QString>());
        // The source "Long" is dropped whole, because its address is over the limit and has to be
        // left out.
        QCOMPARE(back->customCatalogSources.size(), 1);
        const DynamicTVSourceEntry source = back->customCatalogSources.first();
        QCOMPARE(source.name, cutName);
        // The country code is cut at the name limit and put in capitals, hence N where the file
        // had n.
        QCOMPARE(source.defaultCountryCode, std::optional<QString>(QString(maxNameLength, u'N')));
        QCOMPARE(source.lastError, std::optional<QString>(QString(maxAddressLength, u'n')));

        // The next save writes no more than that.
        TVProfileStore store(path());
        QVERIFY(store.flushSync());
        QVERIFY(QFileInfo(path()).size() < 4 * maxAddressLength + 64 * 1024);
    }

    void datesAreWrittenInWholeSeconds()
    {
        TVLibrarySnapshot s = namedLibrary("dates");
        TVChannel::Fields f;
        f.id = uuid(7);
        f.name = "C";
        f.queryOrURL = "q";
        // 12:15:02.731 at three hours ahead of UTC must be written as 09:15:02Z: converted to UTC,
        // with the milliseconds cut off. The date read back is therefore not equal to this one.
        f.lastRefreshedAt = QDateTime(QDate(2026, 3, 1), QTime(12, 15, 2, 731), QTimeZone(3 * 3600));
        s.profiles[0].channels = {TVChannel::make(f)};
        TVProfileStore store(path());
        QVERIFY(store.flushSync(s));
        QVERIFY(readAll(path()).contains("\"lastRefreshedAt\": \"2026-03-01T09:15:02Z\""));
        const auto back = TVProfileStore::loadFromDisk(path()).snapshot;
        QVERIFY(back);
        QCOMPARE(*back->profiles[0].channels[0].lastRefreshedAt, QDateTime(QDate(2026, 3, 1), QTime(9, 15, 2), Qt::UTC));
    }

    void noClearPINReachesTheFile()
    {
        QVERIFY(writeFile(path(), fixtureBytes())); // "4821" as a hash, "7390" in clear
        {
            TVProfileStore store(path());
            TVLibrarySnapshot s = store.currentSnapshot();
            TVProfile extra = TVProfile::make({.id = uuid(9), .name = "Extra"});
            extra.setPIN("2468");
            s.profiles << extra;
            // A PIN put straight into the field is still clear text in the snapshot, so it has to
            // be hashed on the way to the file.
            TVProfile assigned = TVProfile::make({.id = uuid(10), .name = "Assigned"});
            assigned.pinCode = "1357"; // bypassing setPIN
            s.profiles << assigned;
            store.saveAsync(s, 0);
            // Waits for the asynchronous write, so that the file read after the scope is the one
            // with all four PINs.
            QTRY_COMPARE_WITH_TIMEOUT(store.completedWriteCount(), quint64(1), 3000);
        }
        const QByteArray written = readAll(path());
        const QStringList pins = LibraryFileChecks::pinValues(written);
        // Two profiles from the fixture and the two added here. The PIN "7390" was in clear in the
        // file and must have become a hash as well.
        QCOMPARE(pins.size(), 4);
        for (const QString &pin : pins)
            QVERIFY2(TVPinHash::isHashText(pin), qPrintable(pin));
        // The hashes are taken out before the search, since a long hash text can contain four
        // given digits by chance.
        const QByteArray rest = LibraryFileChecks::withoutPinValues(written);
        for (const char *clear : {"4821", "7390", "2468", "1357"})
            QVERIFY2(!rest.contains(clear), clear);

        const auto back = TVProfileStore::loadFromDisk(path()).snapshot;
        QVERIFY(back);
        QVERIFY(back->profiles[0].verifyPIN("4821"));
        QVERIFY(back->profiles[1].verifyPIN("7390"));
        QVERIFY(back->profiles[2].verifyPIN("2468"));
        QVERIFY(back->profiles[3].verifyPIN("1357"));
        // Each hash belongs to its own PIN: the one of the first profile must not open the second.
        QVERIFY(!back->profiles[1].verifyPIN("4821"));
    }

    void repairsAProfileListAndActiveProfile_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("profiles");
        QTest::addColumn<int>("activeIndex");
        QTest::addColumn<bool>("freshProfile");

        // An empty profile list is repaired with a fresh default profile, while an active id that
        // names no profile falls back to the first. Neither makes the file unreadable.
        QJsonObject empty = fixtureObject();
        empty.insert("profiles", QJsonArray());
        QTest::newRow("empty profile list") << QJsonDocument(empty).toJson() << 1 << 0 << true;
        QJsonObject dangling = fixtureObject();
        dangling.insert("activeProfileID", "99999999-9999-4999-8999-999999999999");
        QTest::newRow("active names no profile") << QJsonDocument(dangling).toJson() << 2 << 0 << false;
        QJsonObject second = fixtureObject();
        second.insert("activeProfileID", "11111111-1111-4111-8111-111111111112");
        QTest::newRow("valid second profile kept") << QJsonDocument(second).toJson() << 2 << 1 << false;
    }

    void repairsAProfileListAndActiveProfile()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, profiles);
        QFETCH(int, activeIndex);
        QFETCH(bool, freshProfile);
        QVERIFY(writeFile(path(), json));
        // Decoded without the store, so it shows what the file says before any repair and serves
        // as reference for the parts that must not change.
        const auto expected = TVLibrarySnapshot::fromJson(QJsonDocument::fromJson(json).object());
        QVERIFY(expected);

        TVProfileStore store(path());
        const TVLibrarySnapshot s = store.currentSnapshot();
        QVERIFY(!store.recoveredUnreadableFile());
        QCOMPARE(s.profiles.size(), profiles);
        QCOMPARE(s.activeProfileID, s.profiles[activeIndex].id);
        if (freshProfile)
            QCOMPARE(s.profiles[0].name, QStringLiteral("Main TV"));
        // Everything else is the file's.
        QCOMPARE(s.settings, expected->settings);
        QCOMPARE(s.savedNotes, expected->savedNotes);
        QCOMPARE(s.scheduleRules, expected->scheduleRules);
        QCOMPARE(s.customCatalogSources, expected->customCatalogSources);
        QCOMPARE(readAll(path()), json); // the file changes only at the next save
    }

    void unreadableFileIsMovedAsideIntact_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray fixture = fixtureBytes();

        QTest::newRow("truncated") << fixture.left(fixture.size() / 2);
        // XOR with a value other than zero changes each chosen byte. At the start, a brace, 0x7B,
        // turns into an exclamation mark, 0x21, so the text no longer begins like an object.
        QByteArray flipped = fixture;
        for (qsizetype i : {qsizetype(0), fixture.size() / 3, fixture.size() / 2})
            flipped[i] = char(flipped[i] ^ 0x5A);
        QTest::newRow("flipped bytes") << flipped;
        // The literal is split because a hex escape takes in all hex digits that follow: without
        // the break, the "e" of "erler" would become part of \xfe.
        QTest::newRow("invalid UTF-8") << QByteArray(fixture).replace("Haberler", "Hab\xff\xfe" "erler");
        QTest::newRow("NaN") << QByteArray(fixture).replace("\"brightness\": 0.1", "\"brightness\": NaN");
        // Qt's JSON parser accepts at most 1024 levels, and these arrays go beyond that.
        QTest::newRow("nesting depth 1025")
            << "{\"profiles\":" + QByteArray(1025, '[') + QByteArray(1025, ']') + ",\"activeProfileID\":\"x\"}";
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("array") << QByteArray("[]");
        QTest::newRow("unknown source kind") << QByteArray(fixture).replace("\"localFolder\"", "\"satellite\"");
        // Library dates hold whole seconds, so a fraction counts as damage and is not rounded
        // away.
        QTest::newRow("fractional seconds")
            << QByteArray(fixture).replace("2026-03-01T09:15:02Z", "2026-03-01T09:15:02.250Z");
        // A missing key makes the file unreadable, unlike an id that is present but names no
        // profile, which is repaired.
        QTest::newRow("no activeProfileID") << QByteArray(fixture).replace("\"activeProfileID\"", "\"activeProfile\"");
    }

    void unreadableFileIsMovedAsideIntact()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(writeFile(path(), bytes));
        TVLibrarySnapshot snapshot;
        QString moved;
        {
            TVProfileStore store(path());
            QVERIFY(store.recoveredUnreadableFile());
            moved = *store.recoveredUnreadableFile();
            QVERIFY2(movedAsidePattern.match(moved).hasMatch(), qPrintable(moved));
            QVERIFY(!store.unreadableReason().isEmpty());
            // The file has been renamed and not copied, so its place is free for the fresh library
            // that the flush below writes.
            QVERIFY(!QFileInfo::exists(path()));
            QCOMPARE(readAll(moved), bytes);
            snapshot = store.currentSnapshot();
            QCOMPARE(snapshot.profiles.size(), 1);
            QCOMPARE(snapshot.profiles[0].name, QStringLiteral("Main TV"));

            QVERIFY(store.flushSync());
        }
        QCOMPARE(*TVProfileStore::loadFromDisk(path()).snapshot, snapshot);
        // Saving the new library must leave the kept file as it was, as it may be the only copy of
        // the user's data.
        QCOMPARE(readAll(moved), bytes);

        // The log is shared by the process, so the entry is recognised by the name of the moved
        // file and not by its position.
        const auto entries = NimbAppLogger::shared("NimbTV").recentEntries(20, NimbLogLevel::warn);
        const bool logged = std::any_of(entries.begin(), entries.end(), [&](const NimbLogEntry &e) {
            return e.message.contains(QFileInfo(moved).fileName());
        });
        QVERIFY2(logged, "the move is logged");
    }

    void folderInTheFilesPlaceIsMovedAside()
    {
        // Writing a file below path() makes a folder named library.json, which the store can't
        // read as a library.
        QVERIFY(writeFile(path() + "/inside.txt", "keep me"));
        TVProfileStore store(path());
        QVERIFY(store.recoveredUnreadableFile());
        const QString moved = *store.recoveredUnreadableFile();
        QVERIFY(QFileInfo(moved).isDir());
        QCOMPARE(readAll(moved + "/inside.txt"), QByteArray("keep me"));
        QVERIFY(store.flushSync());
        QVERIFY(QFileInfo(path()).isFile());
    }

    void movedAsideFileNeverReplacesAnEarlierOne()
    {
        // Names for this second and the next are taken already.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QStringList taken;
        // The clock may pass into the next second before the store picks its name, so both
        // candidates are occupied and the store meets a taken name either way.
        for (int s = 0; s < 2; ++s) {
            const QString name = path() + ".unreadable-" + now.addSecs(s).toString("yyyyMMdd'T'HHmmss") + "Z";
            QVERIFY(writeFile(name, "earlier " + QByteArray::number(s)));
            taken << name;
        }
        QVERIFY(writeFile(path(), "{broken"));
        TVProfileStore store(path());
        QVERIFY(store.recoveredUnreadableFile());
        QVERIFY(!taken.contains(*store.recoveredUnreadableFile()));
        // The plain name counts as the first, so numbering starts at 2.
        QVERIFY(store.recoveredUnreadableFile()->endsWith("-2"));
        QCOMPARE(readAll(*store.recoveredUnreadableFile()), QByteArray("{broken"));
        QCOMPARE(readAll(taken[0]), QByteArray("earlier 0"));
        QCOMPARE(readAll(taken[1]), QByteArray("earlier 1"));
    }

    void writeFailuresAreReportedAndRetried()
    {
        const QString blocker = m_dir->filePath("blocked");
        // A regular file in the place of a parent folder stops the folder from being created
        // whatever the user's rights are; removed permissions would not stop root.
        QVERIFY(writeFile(blocker, "a file where the folder should be"));
        const QString target = blocker + "/NimbTV/library.json";
        TVProfileStore store(target);
        QList<NimbFileWriteError> failures;
        int successes = 0;
        connect(&store, &TVProfileStore::writeFailed, this, [&](const NimbFileWriteError &e) { failures << e; });
        connect(&store, &TVProfileStore::writeSucceeded, this, [&] { ++successes; });

        QVERIFY(!store.flushSync(namedLibrary("first")));
        QVERIFY(store.lastWriteError());
        QCOMPARE(store.lastWriteError()->step, NimbFileWriteError::Step::createFolder);
        // A failed write does not undo the change: the snapshot in memory keeps the new library,
        // so a later save can still store it.
        QCOMPARE(store.currentSnapshot().profiles[0].name, QStringLiteral("first"));
        // flushSync() reports on the calling thread, so the failure is here at once, without
        // waiting for the event loop.
        QCOMPARE(failures.size(), 1);
        QVERIFY(!failures[0].description(NimbLanguage::en).isEmpty());
        QVERIFY(failures[0].description(NimbLanguage::tr) != failures[0].description(NimbLanguage::en));

        store.saveAsync(namedLibrary("second"), 0); // reported from the writer thread
        QTRY_COMPARE_WITH_TIMEOUT(failures.size(), 2, 3000);
        QCOMPARE(successes, 0);

        // With the blocker gone the store can create the folder on its next attempt. The same
        // store recovers, without a restart, and the success clears the stored error.
        QVERIFY(QFile::remove(blocker));
        store.saveAsync(namedLibrary("third"), 0);
        QTRY_COMPARE_WITH_TIMEOUT(successes, 1, 3000);
        QVERIFY(!store.lastWriteError());
        QCOMPARE(profileNameInFile(target), QStringLiteral("third"));

        const auto entries = NimbAppLogger::shared("NimbTV").recentEntries(50, NimbLogLevel::error);
        QVERIFY(std::any_of(entries.begin(), entries.end(),
                            [&](const NimbLogEntry &e) { return e.message.contains(target); }));
    }

    // A second store on a library another store holds never writes it: neither
    // when it found the lock taken at start (even after the first has gone,
    // its library may be older than the file), nor when the folder only came
    // to be after it started and the first store wrote there.
    void secondStoreOnALibraryNeverWrites_data()
    {
        QTest::addColumn<bool>("folderAtStart");
        QTest::addColumn<bool>("firstStaysOpen");
        QTest::newRow("library there, first store open") << true << true;
        QTest::newRow("library there, first store gone before the save") << true << false;
        QTest::newRow("no folder yet, first store open") << false << true;
        QTest::newRow("no folder yet, first store saved and gone") << false << false;
    }
    void secondStoreOnALibraryNeverWrites()
    {
        QFETCH(bool, folderAtStart);
        QFETCH(bool, firstStaysOpen);
        if (folderAtStart)
            QVERIFY(writeFile(path(), TVProfileStore::encode(namedLibrary("seed"))));
        // The order decides who owns the library: the store made first holds it. The pointer lets
        // the test close that store halfway through while the second lives on.
        auto first = std::make_unique<TVProfileStore>(path());
        TVProfileStore second(path());
        // Being second does not stop a store from reading: it shows the library on disk, or the
        // default one if there is none yet.
        QCOMPARE(second.currentSnapshot().profiles[0].name, folderAtStart ? QStringLiteral("seed") : QStringLiteral("Main TV"));
        // Without the folder the second store has no conflict to find when it starts, so it learns
        // of the other store only when it tries to write.
        if (folderAtStart) {
            QVERIFY(second.lastWriteError()); // told from the start
            QCOMPARE(second.lastWriteError()->step, NimbFileWriteError::Step::libraryInUse);
        } else {
            QVERIFY(!second.lastWriteError());
        }
        // In the rows without a folder this flush creates it and makes the first store the owner.
        QVERIFY(first->flushSync(namedLibrary("first")));
        if (!firstStaysOpen)
            first.reset();

        QList<NimbFileWriteError> failures;
        connect(&second, &TVProfileStore::writeFailed, this, [&](const NimbFileWriteError &e) { failures << e; });
        QVERIFY(!second.flushSync(namedLibrary("second")));
        second.saveAsync(namedLibrary("second again"), 0);
        // One failure from the flush and one from the writer thread: both ways of saving have to
        // refuse.
        QTRY_COMPARE_WITH_TIMEOUT(failures.size(), 2, 3000);
        for (const NimbFileWriteError &failure : failures) {
            QCOMPARE(failure.step, NimbFileWriteError::Step::libraryInUse);
            QCOMPARE(failure.description(NimbLanguage::en),
                     QStringLiteral("NimbTV is already running; this window cannot save."));
            QCOMPARE(failure.description(NimbLanguage::tr), QStringLiteral("NimbTV zaten çalışıyor; bu pencere kaydedemez."));
        }
        QCOMPARE(second.completedWriteCount(), quint64(0));
        // The refused saves left the file alone, even in the rows where the first store has gone
        // and nobody holds the library any more.
        QCOMPARE(profileNameInFile(path()), QStringLiteral("first"));
        if (first) // the owner goes on saving
            QVERIFY(first->flushSync(namedLibrary("first again")));
        QCOMPARE(profileNameInFile(path()), first ? QStringLiteral("first again") : QStringLiteral("first"));
    }

    // A library file that is a link is read and saved through it: the target is
    // replaced in its own folder and the link stays.
    void linkedLibraryIsSavedToItsTarget_data()
    {
        QTest::addColumn<QStringList>("links");     // "where|text", made in order, relative to the temp folder
        QTest::addColumn<QString>("target");        // relative to the temp folder
        QTest::addColumn<bool>("targetExists");
        QTest::newRow("relative link") << QStringList{"lib/library.json|../elsewhere/real.json"}
                                       << "elsewhere/real.json" << true;
        QTest::newRow("absolute link") << QStringList{"lib/library.json|@/elsewhere/real.json"}
                                       << "elsewhere/real.json" << true;
        // The links must be followed one at a time. library.json leads to hop.json, which leads to
        // ../shortcut/../real.json. As shortcut is a link to elsewhere/sub, the ".." after it
        // means elsewhere, giving elsewhere/real.json. Shortening the path as text would give
        // real.json in the temporary folder itself.
        QTest::newRow("chain through a linked folder")
            << QStringList{"shortcut|elsewhere/sub", "lib/hop.json|../shortcut/../real.json", "lib/library.json|hop.json"}
            << "elsewhere/real.json" << true;
        // Only the file is missing, its folder exists, so the first save can create it. Compare
        // the missing folder in the next test.
        QTest::newRow("link to a file not made yet") << QStringList{"lib/library.json|../elsewhere/new.json"}
                                                     << "elsewhere/new.json" << false;
    }
    void linkedLibraryIsSavedToItsTarget()
    {
        QFETCH(QStringList, links);
        QFETCH(QString, target);
        QFETCH(bool, targetExists);
        const QString root = m_dir->path();
        QVERIFY(QDir().mkpath(root + "/elsewhere/sub"));
        const QString targetPath = root + "/" + target;
        if (targetExists)
            QVERIFY(writeFile(targetPath, TVProfileStore::encode(namedLibrary("linked"))));
        for (const QString &link : links) {
            // The temporary folder is known only at run time, so @ stands for it in the table of
            // links.
            const QString text = link.section('|', 1).replace('@', root);
            QVERIFY(makeLink(text, root + "/" + link.section('|', 0, 0)));
        }
        const QString linkBefore = rawLinkText(path());

        {
            TVProfileStore store(path());
            // The write path is the end of the chain. A save aimed at path() itself would replace
            // the link with a regular file and leave the real library out of date.
            QCOMPARE(store.writePath(), targetPath);
            QVERIFY(!store.recoveredUnreadableFile());
            QCOMPARE(store.currentSnapshot().profiles[0].name, targetExists ? "linked" : "Main TV");
            QVERIFY(loggedSince(20, "reading and saving its target " + targetPath));
            QVERIFY(store.flushSync(namedLibrary("saved")));
            store.saveAsync(namedLibrary("saved later"), 0);
            // One write by the flush and one by the writer thread, so both are shown to go through
            // the link.
            QTRY_COMPARE_WITH_TIMEOUT(store.completedWriteCount(), quint64(2), 3000);
        }
        QCOMPARE(rawLinkText(path()), linkBefore);
        QCOMPARE(profileNameInFile(targetPath), QStringLiteral("saved later"));
        QCOMPARE(profileNameInFile(path()), QStringLiteral("saved later"));
        // Temporary names begin with a dot, so the listing needs QDir::Hidden to see them. Both
        // folders are checked because the replacement is prepared next to the target and not next
        // to the link.
        for (const QString &folder : {root + "/lib", root + "/elsewhere"})
            QCOMPARE(QDir(folder).entryList({"*.tmp-*"}, QDir::Files | QDir::Hidden), QStringList());
    }

    // A link that leads to no file is moved aside like an unreadable file (the
    // link itself, never what it points at); an unreadable target is moved
    // aside in its own folder and the link stays.
    void linkThatLeadsNowhereIsKeptAside_data()
    {
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<bool>("targetUnreadable"); // the link is followed to a damaged file
        QTest::newRow("target folder missing") << QStringList{"lib/library.json|../missing/real.json"} << false;
        // Each link names the other, so following them would go on forever without a limit.
        QTest::newRow("loop") << QStringList{"lib/loop.json|library.json", "lib/library.json|loop.json"} << false;
        QTest::newRow("link to a folder") << QStringList{"lib/library.json|../elsewhere"} << false;
        QTest::newRow("damaged target") << QStringList{"lib/library.json|../elsewhere/real.json"} << true;
    }
    void linkThatLeadsNowhereIsKeptAside()
    {
        QFETCH(QStringList, links);
        QFETCH(bool, targetUnreadable);
        const QString root = m_dir->path();
        QVERIFY(writeFile(root + "/elsewhere/keep.txt", "keep me"));
        if (targetUnreadable)
            QVERIFY(writeFile(root + "/elsewhere/real.json", "{broken"));
        // Links are made before or without their targets, which symlink() allows; the loop could
        // not be built otherwise.
        for (const QString &link : links)
            QVERIFY(makeLink(link.section('|', 1), root + "/" + link.section('|', 0, 0)));
        const QString linkBefore = rawLinkText(path());

        TVProfileStore store(path());
        QVERIFY(store.recoveredUnreadableFile());
        const QString kept = *store.recoveredUnreadableFile();
        QCOMPARE(store.currentSnapshot().profiles[0].name, QStringLiteral("Main TV"));
        QVERIFY(store.flushSync(namedLibrary("fresh")));
        if (targetUnreadable) {
            // The kept file is named after the target and stays in its folder, so the damaged
            // library is found where it was, and the link leads to the fresh one.
            QVERIFY2(kept.startsWith(root + "/elsewhere/real.json.unreadable-"), qPrintable(kept));
            QCOMPARE(readAll(kept), QByteArray("{broken"));
            QCOMPARE(rawLinkText(path()), linkBefore);
            QCOMPARE(profileNameInFile(root + "/elsewhere/real.json"), QStringLiteral("fresh"));
        } else {
            QVERIFY2(movedAsidePattern.match(kept).hasMatch(), qPrintable(kept));
            // Compares the text stored in the link, which is readable even though the link leads
            // nowhere.
            QCOMPARE(rawLinkText(kept), linkBefore); // the link itself, kept as it was
            // With the link out of the way, the save has put a regular file in its place. isFile()
            // alone would also accept a link to a file.
            QVERIFY(QFileInfo(path()).isFile() && !QFileInfo(path()).isSymLink());
        }
        QCOMPARE(profileNameInFile(path()), QStringLiteral("fresh"));
        // Holds in the row where the link points at this folder too: moving the link aside must
        // not touch what lies behind it.
        QCOMPARE(readAll(root + "/elsewhere/keep.txt"), QByteArray("keep me"));
    }

    void staleTemporaryFilesOfDeadWritersAreRemoved()
    {
        QProcess child;
        child.start("true", {});
        QVERIFY(child.waitForStarted());
        // Read between start and finish, because QProcess reports 0 once the process has ended.
        // After waitForFinished() the child is reaped, so its id belongs to a dead process.
        const qint64 deadPid = child.processId();
        QVERIFY(child.waitForFinished());

        const QString folder = QFileInfo(path()).absolutePath();
        const QString prefix = folder + "/.library.json.tmp-";
        const QString dead = prefix + QString::number(deadPid) + "-1f2e";
        // The test's own process id is alive for sure, so this file could belong to a write in
        // progress and has to stay.
        const QString live = prefix + QString::number(::getpid()) + "-3c4d";
        // The writer is dead, but the file belongs to another name, other.json, and is not this
        // store's to remove.
        const QString unrelated = folder + "/.other.json.tmp-" + QString::number(deadPid) + "-5a6b";
        for (const QString &f : {dead, live, unrelated})
            QVERIFY(writeFile(f, "partial"));
        QVERIFY(writeFile(path(), TVProfileStore::encode(namedLibrary("kept"))));

        TVProfileStore store(path());
        // The removal happens as the store opens, before any save.
        QVERIFY(!QFileInfo::exists(dead));
        QVERIFY(QFileInfo::exists(live));
        QVERIFY(QFileInfo::exists(unrelated));
        QCOMPARE(store.currentSnapshot().profiles[0].name, QStringLiteral("kept"));
        QVERIFY(store.flushSync());
        // Only the live writer's file is left, so the flush has also cleared away its own
        // temporary file.
        QCOMPARE(QDir(folder).entryList({".library.json.tmp-*"}, QDir::Files | QDir::Hidden), QStringList{QFileInfo(live).fileName()});
    }
};

NIMB_TEST_GUILESS_MAIN(TestProfileStore)
#include "tst_profile_store.moc"
