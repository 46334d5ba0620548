// The playlist import: a file and the same bytes in memory read alike (damaged
// lines counted, byte-order mark and line ends, the error of a list without
// channels), unreadable files refused, the sentence after the merge, and large
// lists read on a pool thread while the calling thread stays free.

#include "NimbOutsideText.h"
#include "TVPlaylistImport.h"

#include <NimbAwait.h>
#include <NimbMissingTool.h>
#include <NimbPlaylistFixtures.h>
#include <NimbTestMain.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QTimeZone>

#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Kind = TVPlaylistImportError::Kind;

Q_DECLARE_METATYPE(std::optional<TVPlaylistImportError::Kind>)

namespace {

const QByteArray kThreeChannels = nimbThreeChannelPlaylist;

const QDateTime kImportedAt(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc());

// A list of `count` channels, each line pair padded so the list passes `atLeast` bytes.
QByteArray playlistOf(int count, qint64 atLeast = 0)
{
    QByteArray list = "#EXTM3U\n";
    const QByteArray padding(std::max<qint64>(atLeast / std::max(count, 1), 0), 'x');
    for (int i = 0; i < count; ++i) {
        list += "#EXTINF:-1 tvg-id=\"" + padding + "\" group-title=\"G" + QByteArray::number(i % 7) + "\",Channel "
            + QByteArray::number(i) + "\nhttp://127.0.0.1:9/live/" + QByteArray::number(i) + ".m3u8\n";
    }
    return list;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList names(const QList<TVChannel> &channels)
{
    QStringList out;
    for (const TVChannel &channel : channels)
        out << channel.name;
    return out;
}

TVPlaylistRead settle(QCoro::Task<TVPlaylistRead> task)
{
    return nimbAwait(std::move(task), 30s, u"playlist read"_s).take();
}

} // namespace

class TestPlaylistImport : public QObject
{
    Q_OBJECT

private slots:
    void fileAndBytesReadAlike_data();
    void fileAndBytesReadAlike();
    void unreadableFilesAreRefused_data();
    void unreadableFilesAreRefused();
    void mergeAddsToTheChannelsAndSaysSo();
    void entriesPastTheLimitAreCountedAsAFullReadCountsThem_data();
    void entriesPastTheLimitAreCountedAsAFullReadCountsThem();
    void aHugeInfoLineBecomesAShortName();
    void largeListsAreReadOnAPoolThread_data();
    void largeListsAreReadOnAPoolThread();
};

void TestPlaylistImport::fileAndBytesReadAlike_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("channels");
    QTest::addColumn<qsizetype>("damagedLines");
    QTest::addColumn<std::optional<Kind>>("error");
    QTest::addColumn<QString>("en"); // the sentence after a merge into no channels
    QTest::addColumn<QString>("tr");

    const QStringList three{u"One"_s, u"Two"_s, u"Three"_s};
    const QString imported = u"Imported 3 live IPTV channels."_s;
    const QString importedTr = u"3 canlı IPTV kanalı eklendi."_s;
    const QString none = u"No valid IPTV channels found in M3U file."_s;
    const QString noneTr = u"M3U içinde geçerli IPTV kanalı bulunamadı."_s;
    const std::optional<Kind> ok;

    QTest::newRow("plain") << kThreeChannels << three << qsizetype(0) << ok << imported << importedTr;
    QByteArray crlf = kThreeChannels;
    crlf.replace("\n", "\r\n");
    QTest::newRow("byte-order mark and CRLF") << "\xEF\xBB\xBF" + crlf << three << qsizetype(0) << ok << imported
                                              << importedTr;
    QByteArray bareCR = kThreeChannels;
    bareCR.replace("\n", "\r");
    QTest::newRow("bare CR") << bareCR << three << qsizetype(0) << ok << imported << importedTr;
    QByteArray latin1 = kThreeChannels;
    latin1.replace(",One\n", ",Caf\xE9 One\n");
    QTest::newRow("one Latin-1 line")
        << latin1 << QStringList{u"Caf\uFFFD One"_s, u"Two"_s, u"Three"_s} << qsizetype(1) << ok
        << imported + u" 1 line was not valid UTF-8; its unreadable characters show as \uFFFD."_s
        << importedTr + u" 1 satır geçerli UTF-8 değildi; okunamayan karakterler \uFFFD olarak görünüyor."_s;
    QByteArray twoDamaged = latin1;
    twoDamaged.replace(",Three\n", ",Three \xFF\n").replace(",Two\n", ",Two\r\n");
    QTest::newRow("two damaged lines among CRLF and LF ends")
        << twoDamaged << QStringList{u"Caf\uFFFD One"_s, u"Two"_s, u"Three \uFFFD"_s}
        << qsizetype(2) << ok
        << imported + u" 2 lines were not valid UTF-8; their unreadable characters show as \uFFFD."_s
        << importedTr + u" 2 satır geçerli UTF-8 değildi; okunamayan karakterler \uFFFD olarak görünüyor."_s;
    QTest::newRow("empty file") << QByteArray() << QStringList() << qsizetype(0) << std::optional<Kind>(Kind::noChannels)
                                << none << noneTr;
    QTest::newRow("binary garbage") << QByteArray("\x00\x01\x89PNG\r\n\x1a\n\xff\xfe\x00\x00", 14) << QStringList()
                                    << qsizetype(2) << std::optional<Kind>(Kind::noChannels) << none << noneTr;
    QTest::newRow("one HLS stream") << "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\nhttp://127.0.0.1:9/seg1.ts\n"_ba
                                    << QStringList() << qsizetype(0) << std::optional<Kind>(Kind::noChannels) << none
                                    << noneTr;
    QByteArray utf16;
    for (const QChar c : QString::fromUtf8(kThreeChannels)) {
        utf16 += char(c.unicode() & 0xFF);
        utf16 += char(c.unicode() >> 8);
    }
    QTest::newRow("UTF-16 with a byte-order mark") << "\xFF\xFE" + utf16 << three << qsizetype(0) << ok << imported
                                                  << importedTr;
    QTest::newRow("UTF-16 without a byte-order mark")
        << utf16 << QStringList() << qsizetype(0) << std::optional<Kind>(Kind::notUTF8Text)
        << u"Could not read M3U playlist file: it is not UTF-8 text."_s
        << u"M3U dosyası okunamadı: UTF-8 metin değil."_s;
    QByteArray overlong = kThreeChannels;
    overlong.replace(",Two\n", "," + QByteArray(NimbOutsideText::maxNameLength + 1, 'T') + "\n");
    QTest::newRow("an overlong name")
        << overlong << QStringList{u"One"_s, QString(NimbOutsideText::maxNameLength, u'T'), u"Three"_s} << qsizetype(0)
        << ok << imported + u" 1 overlong text (a name, group, id, address or header) was cut or left out."_s
        << importedTr + u" 1 aşırı uzun metin (ad, grup, kimlik, adres veya başlık) kısaltıldı ya da alınmadı."_s;
    QTest::newRow("only other schemes") << "#EXTM3U\n#EXTINF:-1,A\nrtmp://127.0.0.1:9/a\n#EXTINF:-1,B\nfile:///b\n"_ba
                                        << QStringList() << qsizetype(0) << std::optional<Kind>(Kind::noChannels)
                                        << none << noneTr;
}

// The same bytes from a file and from memory, at once and as a task: the same
// entries, the same count of damaged lines, the same error and sentence.
void TestPlaylistImport::fileAndBytesReadAlike()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, channels);
    QFETCH(qsizetype, damagedLines);
    QFETCH(std::optional<Kind>, error);
    QFETCH(QString, en);
    QFETCH(QString, tr);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"list.m3u"_s);
    QVERIFY(writeFile(path, bytes));

    const QList<std::pair<QString, TVPlaylistRead>> reads{
        {u"file"_s, TVPlaylistImport::readFileNow(path)},
        {u"bytes"_s, TVPlaylistImport::readBytesNow(bytes)},
        {u"file task"_s, settle(TVPlaylistImport::readFile(path))},
        {u"bytes task"_s, settle(TVPlaylistImport::readBytes(bytes))},
    };
    for (const auto &[how, read] : reads) {
        const QByteArray where = how.toUtf8();
        QVERIFY2(read.error.has_value() == error.has_value(), where.constData());
        if (error)
            QCOMPARE(read.error->kind, *error);
        QCOMPARE(read.ok(), !error);
        QCOMPARE(read.linesWithInvalidUTF8, damagedLines);
        QCOMPARE(read.entries.size(), channels.size());

        const TVChannel existing = TVChannel::make({.id = QUuid::createUuid(), .name = u"Existing"_s});
        const TVPlaylistImportResult result = TVPlaylistImport::merge({existing}, read, kImportedAt);
        QCOMPARE(names(result.merge.channels), QStringList{u"Existing"_s} + channels);
        QCOMPARE(result.merge.added, channels.size());
        QCOMPARE(result.message.en, en);
        QCOMPARE(result.message.tr, tr);
        QCOMPARE(result.message.isError, error.has_value());
        if (error) {
            QCOMPARE(result.message.en, read.error->description(NimbLanguage::en));
            QCOMPARE(result.message.tr, read.error->description(NimbLanguage::tr));
        }
    }
}

void TestPlaylistImport::unreadableFilesAreRefused_data()
{
    QTest::addColumn<QString>("what"); // "missing", "folder", "over the cap", "no permission", "no path"
    QTest::newRow("missing file") << u"missing"_s;
    QTest::newRow("a folder") << u"folder"_s;
    QTest::newRow("larger than the cap") << u"over the cap"_s;
    QTest::newRow("not readable") << u"no permission"_s;
    QTest::newRow("no path") << u"no path"_s;
}

// Refused before any parse, at once and as a task, with today's sentence.
void TestPlaylistImport::unreadableFilesAreRefused()
{
    QFETCH(QString, what);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = dir.filePath(u"list.m3u"_s);
    qint64 cap = TVPlaylistDownloadLimits::defaultMaxBytes;
    if (what == u"folder") {
        QVERIFY(QDir(dir.path()).mkdir(u"list.m3u"_s));
    } else if (what == u"over the cap") {
        QVERIFY(writeFile(path, kThreeChannels));
        cap = kThreeChannels.size() - 1;
    }
    // Root reads any file: as root the reads below run as another user, who
    // may not read it either. Given back at the end of the test, whatever fails.
    struct OtherUser
    {
        bool active = false;
        ~OtherUser()
        {
            if (active && ::seteuid(0) != 0)
                qFatal("could not become root again");
        }
    } otherUser;
    if (what == u"no permission") {
        QVERIFY(writeFile(path, kThreeChannels));
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        if (::geteuid() == 0) {
            QVERIFY(::seteuid(65534) == 0); // nobody
            otherUser.active = true;
        }
    } else if (what == u"no path") {
        path.clear();
    }

    for (const TVPlaylistRead &read :
         {TVPlaylistImport::readFileNow(path, cap), settle(TVPlaylistImport::readFile(path, cap))}) {
        QVERIFY(read.error);
        QCOMPARE(read.error->kind, Kind::unreadableFile);
        QCOMPARE(read.entries.size(), 0);
        QCOMPARE(read.error->description(NimbLanguage::en), u"Could not read M3U playlist file."_s);
        QCOMPARE(read.error->description(NimbLanguage::tr), u"M3U dosyası okunamadı."_s);
    }
    // Exactly at the cap the same file is read.
    if (what == u"over the cap")
        QCOMPARE(TVPlaylistImport::readFileNow(path, cap + 1).entries.size(), 3);
}

// Into channels that hold some of the list already: the known addresses are
// counted, not added again, and only the entries within the limit are made.
void TestPlaylistImport::mergeAddsToTheChannelsAndSaysSo()
{
    const TVPlaylistRead first = TVPlaylistImport::readBytesNow(kThreeChannels);
    const TVPlaylistImportResult once = TVPlaylistImport::merge({}, first, kImportedAt);
    QCOMPARE(once.merge.added, 3);

    QByteArray more = kThreeChannels;
    more += "#EXTINF:-1,Four\nhttp://127.0.0.1:9/four.m3u8\n";
    const TVPlaylistImportResult twice
        = TVPlaylistImport::merge(once.merge.channels, TVPlaylistImport::readBytesNow(more), kImportedAt);
    QCOMPARE(names(twice.merge.channels), (QStringList{u"One"_s, u"Two"_s, u"Three"_s, u"Four"_s}));
    QCOMPARE(twice.merge.duplicates, 3);
    QCOMPARE(twice.message.en, u"Imported 1 live IPTV channels (3 already in the list)."_s);
    QCOMPARE(twice.merge.firstNewChannelID, std::optional<QUuid>(twice.merge.channels.last().id));
    QCOMPARE(twice.merge.channels.last().lastRefreshedAt, std::optional<QDateTime>(kImportedAt));

    const TVPlaylistImportResult many
        = TVPlaylistImport::merge({}, TVPlaylistImport::readBytesNow(playlistOf(2500)), kImportedAt);
    QCOMPARE(many.merge.added, TVChannelImport::playlistEntryLimit);
    QCOMPARE(many.merge.entriesDropped, 2500 - TVChannelImport::playlistEntryLimit);
    QCOMPARE(many.message.en, u"Imported 2000 live IPTV channels."_s);
}

// The import makes only the entries within its limit and counts the rest: the
// channels added, every count of the merge and the sentence must be what merging
// the whole list as read gives, from a file and from bytes.
void TestPlaylistImport::entriesPastTheLimitAreCountedAsAFullReadCountsThem_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("known"); // channels of the list already in the profile

    const qsizetype limit = TVChannelImport::playlistEntryLimit;
    QByteArray repeats = "#EXTM3U\n";
    for (qsizetype i = 0; i < limit + 600; ++i) {
        // Every seventh entry repeats an earlier address, across the limit too;
        // some addresses have another scheme, some texts are over-long.
        const qsizetype address = i % 7 == 6 ? i / 2 : i;
        const QByteArray name = i % 301 == 0 ? QByteArray(NimbOutsideText::maxNameLength + 5, 'n')
                                             : "Channel " + QByteArray::number(i);
        repeats += "#EXTINF:-1 group-title=\"G" + QByteArray::number(i % 5) + "\"," + name
            + (i % 2 ? "\r\n" : "\n") + (i % 97 == 0 ? "rtmp" : "http") + "://127.0.0.1:9/live/"
            + QByteArray::number(address) + ".m3u8" + (i % 2 ? "\r\n" : "\n");
    }
    QTest::newRow("repeats, other schemes and cut names on both sides") << repeats << 0;
    QTest::newRow("into a list holding some of them") << repeats << 50;
    QTest::newRow("within the limit") << playlistOf(300) << 0;
}

void TestPlaylistImport::entriesPastTheLimitAreCountedAsAFullReadCountsThem()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, known);
    const TVM3UParseResult full = TVM3UParser::parseUTF8(bytes, 1);
    const QList<TVChannel> before
        = TVChannelImport::mergePlaylist({}, full.entryList, kImportedAt, known).channels;
    const TVChannelImport::PlaylistMerge expected
        = TVChannelImport::mergePlaylist(before, full.entryList, kImportedAt);
    TVChannelImport::ImportMessage expectedMessage = TVChannelImport::playlistImportMessage(expected);
    TVChannelImport::appendTextsCut(expectedMessage, full.textsCut);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(u"list.m3u"_s);
    QVERIFY(writeFile(path, bytes));
    for (const TVPlaylistRead &read : {TVPlaylistImport::readFileNow(path), TVPlaylistImport::readBytesNow(bytes)}) {
        QVERIFY(read.ok());
        QVERIFY(read.entries.size() <= TVChannelImport::playlistEntryLimit);
        const TVPlaylistImportResult result = TVPlaylistImport::merge(before, read, kImportedAt);
        QCOMPARE(names(result.merge.channels), names(expected.channels));
        QCOMPARE(result.merge.added, expected.added);
        QCOMPARE(result.merge.duplicates, expected.duplicates);
        QCOMPARE(result.merge.entriesRead, expected.entriesRead);
        QCOMPARE(result.merge.entriesDropped, expected.entriesDropped);
        QCOMPARE(result.message, expectedMessage);
    }
}

// A playlist with a 64 MiB info line (a name of 64 MiB) must give a channel with
// a name of at most the cap, say that it cut it, and never hold more than a
// little memory beyond the bytes being read: the huge text is never made.
void TestPlaylistImport::aHugeInfoLineBecomesAShortName()
{
    constexpr qsizetype kNameBytes = qsizetype(64) << 20;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"huge.m3u"_s);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#EXTM3U\n#EXTINF:-1 tvg-id=\"huge.id\" group-title=\"Attack\",");
        const QByteArray chunk(1 << 20, 'N');
        for (qsizetype written = 0; written < kNameBytes; written += chunk.size())
            QCOMPARE(file.write(chunk), chunk.size());
        file.write("\nhttp://127.0.0.1:9/live/huge.m3u8\n#EXTINF:-1,After\nhttp://127.0.0.1:9/live/after.m3u8\n");
    }
    const auto check = [](const TVPlaylistRead &read) {
        QVERIFY(read.ok());
        const TVPlaylistImportResult result = TVPlaylistImport::merge({}, read, kImportedAt);
        QCOMPARE(result.merge.added, 2);
        const TVChannel &huge = result.merge.channels.first();
        QCOMPARE(huge.name, QString(NimbOutsideText::maxNameLength, u'N'));
        QCOMPARE(huge.epgChannelID, std::optional<QString>(u"huge.id"_s));
        QCOMPARE(huge.categoryGroup, u"Attack"_s);
        QCOMPARE(result.merge.channels.last().name, u"After"_s);
        QVERIFY2(result.message.en.contains(u"overlong text"_s), qPrintable(result.message.en));
    };
    check(TVPlaylistImport::readFileNow(path));
    check(settle(TVPlaylistImport::readFile(path)));

    // The bytes in memory first, then the peak of resident memory set back to
    // what is resident now (Linux: 5 written to clear_refs), so the peak after
    // the read counts only what the read and the merge held.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.size() > kNameBytes);
    const auto statusKiB = [](const char *field) {
        QFile status(u"/proc/self/status"_s);
        if (!status.open(QIODevice::ReadOnly))
            return qint64(-1);
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith(field))
                return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
        }
        return qint64(-1);
    };
    QFile clearRefs(u"/proc/self/clear_refs"_s);
    if (!clearRefs.open(QIODevice::WriteOnly) || clearRefs.write("5") != 1)
        NIMB_SKIP_MISSING("/proc/self/clear_refs (to set back the peak of resident memory)");
    clearRefs.close();
    const qint64 before = statusKiB("VmRSS:");
    const TVPlaylistRead read = TVPlaylistImport::readBytesNow(bytes);
    const TVPlaylistImportResult result = TVPlaylistImport::merge({}, read, kImportedAt);
    const qint64 peak = statusKiB("VmHWM:");
    QCOMPARE(result.merge.channels.first().name.size(), NimbOutsideText::maxNameLength);
    QVERIFY(before > 0 && peak > 0);
    // Reading the 64 MiB as a name would hold it at least twice (its UTF-8 and
    // its UTF-16); a few MiB of slack for the allocator and the test itself.
    QVERIFY2(peak - before < 16 * 1024, qPrintable(u"peak grew by %1 KiB"_s.arg(peak - before)));
}

void TestPlaylistImport::largeListsAreReadOnAPoolThread_data()
{
    QTest::addColumn<bool>("fromFile");
    QTest::newRow("file") << true;
    QTest::newRow("bytes") << false;
}

// A list past the background size is read on the pool the caller names: while
// that pool's one thread is held, the read waits and the calling thread runs
// its events; a small list is read at once on the calling thread regardless.
void TestPlaylistImport::largeListsAreReadOnAPoolThread()
{
    QFETCH(bool, fromFile);
    const QByteArray large = playlistOf(3000, TVPlaylistImport::backgroundBytes + 4096);
    QVERIFY(large.size() > TVPlaylistImport::backgroundBytes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString largePath = dir.filePath(u"large.m3u"_s);
    const QString smallPath = dir.filePath(u"small.m3u"_s);
    QVERIFY(writeFile(largePath, large));
    QVERIFY(writeFile(smallPath, kThreeChannels));
    const auto read = [&](const QString &path, const QByteArray &bytes, QThreadPool *pool) {
        return fromFile ? TVPlaylistImport::readFile(path, TVPlaylistDownloadLimits::defaultMaxBytes, pool)
                        : TVPlaylistImport::readBytes(bytes, pool);
    };

    QThreadPool pool;
    pool.setMaxThreadCount(1);
    QSemaphore started;
    QSemaphore gate;
    // Released however the test ends: the pool waits for its job when it goes.
    const auto releaseGate = qScopeGuard([&] { gate.release(); });
    pool.start([&] {
        started.release();
        gate.acquire();
    });
    QVERIFY(started.tryAcquire(1, 10000));

    QCoro::Task<TVPlaylistRead> small = read(smallPath, kThreeChannels, &pool);
    QVERIFY(small.isReady());

    QCoro::Task<TVPlaylistRead> task = read(largePath, large, &pool);
    QVERIFY(!task.isReady());
    bool eventRan = false;
    QTimer::singleShot(0, this, [&] { eventRan = true; });
    QTRY_VERIFY(eventRan);
    QTest::qWait(100);
    QVERIFY2(!task.isReady(), "read while the pool's only thread was held");

    gate.release();
    const TVPlaylistRead result = settle(std::move(task));
    QVERIFY(result.ok());
    // Made up to the import's limit, the rest counted.
    QCOMPARE(result.entries.size(), TVChannelImport::playlistEntryLimit);
    QCOMPARE(result.entriesBeyondLimit, 3000 - TVChannelImport::playlistEntryLimit);
    QCOMPARE(result.entries.at(1999).name, u"Channel 1999"_s);
    QCOMPARE(settle(std::move(small)).entries.size(), 3);
}

NIMB_TEST_GUILESS_MAIN(TestPlaylistImport)
#include "tst_playlist_import.moc"
