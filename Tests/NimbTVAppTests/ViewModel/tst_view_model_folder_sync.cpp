// Folder sync between two view models, each on a library of its own, sharing
// one sync folder (the two machines of a user with a cloud drive); the
// subscriptions import from a CSV file; the history reset.

#include "TVServicesController.h"
#include "ViewModelOpsFixture.h"
#include "TVLibraryController.h"

#include "NimbTVBundleDocument.h"
#include "TVSyncFolderWriter.h"

#include <NimbLoopbackHttpServer.h>
#include <NimbTestMain.h>

#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

TVProfile namedProfile(const QString &name, QList<TVChannel> channels = {})
{
    TVProfile p;
    p.id = QUuid::createUuid();
    p.name = name;
    p.channels = channels;
    return TVProfile::make(p);
}

QStringList profileNames(const QList<TVProfile> &profiles)
{
    QStringList names;
    for (const TVProfile &p : profiles)
        names << p.name;
    return names;
}

std::optional<NimbTVBundleDocument> readSyncFile(const QString &folder)
{
    QFile file(QDir(folder).filePath(NimbTVBundleDocument::syncFileName()));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return NimbTVBundleDocument::decodeJSON(file.readAll());
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestViewModelFolderSync : public QObject
{
    Q_OBJECT

private slots:
    // A profile made on one machine reaches the other at its next start; the
    // other's own profile travels back; a rule-only change arrives too.
    void twoMachinesShareOneFolder()
    {
        QTemporaryDir cloud;
        const QString folder = cloud.filePath(u"NimbTV"_s);
        ops::Fixture a(ops::library({ops::channel(u"A1"_s)}));
        a.vm->library()->chooseSyncFolder(QUrl::fromLocalFile(folder));
        QCOMPARE(a.vm->toastMessage(), std::optional<QString>(u"Synced with NimbTV"_s));
        a.vm->library()->createProfile(u"Kids"_s, u"star"_s, u"#FFAA00"_s);
        a.vm->library()->syncFolderWriter()->waitForIdle();
        QCOMPARE(profileNames(readSyncFile(folder)->profiles), (QStringList{u"Main TV"_s, u"Kids"_s}));

        // The second machine starts with the folder set and merges at once.
        TVLibrarySnapshot seedB = ops::library({ops::channel(u"B1"_s)});
        seedB.profiles.append(namedProfile(u"Work"_s));
        seedB.syncFolderPath = folder;
        ops::Fixture b(seedB);
        QTRY_VERIFY(profileNames(b.vm->library()->profiles()).contains(u"Kids"_s));
        // Same name, other id: the default profile matched and took A's channel.
        QCOMPARE(ops::names(b.vm->library()->profiles().first().channels), (QStringList{u"B1"_s, u"A1"_s}));
        b.vm->library()->syncFolderWriter()->waitForIdle();
        QVERIFY(profileNames(readSyncFile(folder)->profiles).contains(u"Work"_s));

        // A sync on the first machine brings Work over.
        a.vm->library()->syncNow();
        QVERIFY(profileNames(a.vm->library()->profiles()).contains(u"Work"_s));

        // A rule alone is taken over as well.
        const TVScheduleRule rule =
            TVScheduleRule::make(QUuid::createUuid(), 7, 30, a.vm->library()->profiles().first().id, std::nullopt, false, true);
        a.vm->library()->setScheduleRules({rule});
        a.vm->library()->persistLibrary(0.25);
        a.vm->library()->syncFolderWriter()->waitForIdle();
        b.vm->library()->syncNow();
        // Its target is the profile it matched on this machine.
        TVScheduleRule arrived = rule;
        arrived.targetProfileID = b.vm->library()->profiles().first().id;
        QCOMPARE(b.vm->library()->scheduleRules(), QList<TVScheduleRule>{arrived});
        // Merged lists reach the library file with the next save.
        b.vm->library()->persistLibrary(0.25);
        QCOMPARE(b.savedLibrary().scheduleRules, QList<TVScheduleRule>{arrived});
    }

    // A sync file that cannot be decoded keeps its bytes through syncs and saves.
    void corruptFileIsLeftAlone_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not JSON") << QByteArray("{\"profiles\": [ broken");
        QTest::newRow("JSON of another kind") << QByteArray("{\"hello\": 1}");
    }

    void corruptFileIsLeftAlone()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir cloud;
        const QString file = cloud.filePath(NimbTVBundleDocument::syncFileName());
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        TVLibrarySnapshot seed = ops::library({ops::channel(u"A"_s)});
        seed.syncFolderPath = cloud.path();
        ops::Fixture fx(seed);
        QTest::qWait(50); // the silent start-up sync
        QCOMPARE(fx.vm->toastMessage(), std::nullopt);
        fx.vm->library()->createProfile(u"Later"_s, u"tv"_s, u"#FFFFFF"_s);
        fx.vm->library()->syncNow();
        QCOMPARE(fx.vm->toastMessage(),
                 std::optional<QString>(u"NimbTV-Sync.nimbtv could not be read and was left unchanged."_s));
        QVERIFY(fx.vm->toastIsError());
        fx.vm->library()->persistLibrary(0.25);
        fx.vm->library()->syncFolderWriter()->waitForIdle();
        QCOMPARE(fileBytes(file), bytes);
        QCOMPARE(fx.vm->library()->syncFolderWriter()->writeCount(), 0);

        // Once the file is readable again, syncs write it.
        QVERIFY(QFile::remove(file));
        fx.vm->library()->syncNow();
        fx.vm->library()->syncFolderWriter()->waitForIdle();
        QCOMPARE(profileNames(readSyncFile(cloud.path())->profiles), (QStringList{u"Main TV"_s, u"Later"_s}));
    }

    // Choosing a folder that holds another machine's file merges it before the
    // first write, and a save in between never replaces it.
    void chosenFolderIsReadBeforeWritten()
    {
        QTemporaryDir cloud;
        const NimbTVBundleDocument other = NimbTVBundleDocument::forExport({namedProfile(u"Elsewhere"_s)}, {}, {});
        {
            QFile out(cloud.filePath(NimbTVBundleDocument::syncFileName()));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(other.encodeJSON());
        }
        ops::Fixture fx(ops::library({}));
        // The library path is set, but the folder is not read yet: no write.
        fx.vm->library()->setSyncFolderPath(cloud.path());
        fx.vm->library()->persistLibrary(0.25);
        fx.vm->library()->syncFolderWriter()->waitForIdle();
        QCOMPARE(profileNames(readSyncFile(cloud.path())->profiles), QStringList{u"Elsewhere"_s});

        fx.vm->library()->chooseSyncFolder(QUrl::fromLocalFile(cloud.path()));
        QCOMPARE(profileNames(fx.vm->library()->profiles()), (QStringList{u"Main TV"_s, u"Elsewhere"_s}));
        fx.vm->library()->syncFolderWriter()->waitForIdle();
        QCOMPARE(profileNames(readSyncFile(cloud.path())->profiles), (QStringList{u"Main TV"_s, u"Elsewhere"_s}));

        fx.vm->library()->clearSyncFolder();
        QCOMPARE(fx.vm->toastMessage(), std::optional<QString>(u"Folder sync disabled."_s));
        QCOMPARE(fx.savedLibrary().syncFolderPath, std::nullopt);
    }

    // Many saves in a burst: the file ends up holding the last state.
    void burstOfSavesEndsWithTheLastState()
    {
        QTemporaryDir cloud;
        ops::Fixture fx(ops::library({}));
        fx.vm->library()->chooseSyncFolder(QUrl::fromLocalFile(cloud.path()));
        for (int i = 0; i < 100; ++i) {
            auto profiles = fx.vm->library()->profiles();
            profiles.first().name = u"Name %1"_s.arg(i);
            fx.vm->library()->setProfiles(profiles);
            fx.vm->library()->persistLibrary(0.25);
        }
        fx.vm->library()->syncFolderWriter()->waitForIdle();
        QCOMPARE(readSyncFile(cloud.path())->profiles, fx.vm->library()->profiles());
        QVERIFY(fx.vm->library()->syncFolderWriter()->writeCount() < 100);
    }

    // A check under way has no verdict yet: the copy in the folder keeps the
    // verdicts from before it, while the screen shows "checking".
    void healthCheckUnderWayIsNotSynced()
    {
        NimbLoopbackHttpServer server;
        QVERIFY(server.listen());
        NimbLoopbackHttpServer::Response silent;
        silent.neverAnswer = true;
        server.route(u"/silent.m3u8"_s, silent);
        const QList<TVChannel> judged = ops::judgedChannels(server.url(u"/silent.m3u8"_s).toString());
        QTemporaryDir cloud;
        ops::Fixture fx(ops::library(judged));
        fx.vm->library()->chooseSyncFolder(QUrl::fromLocalFile(cloud.path()));
        fx.vm->services()->runIPTVHealthCheck();
        QCOMPARE(ops::healthOf(fx.channels()), QList<TVChannelHealthStatus>(3, TVChannelHealthStatus::checking));
        fx.vm->library()->syncFolderWriter()->waitForIdle();
        const std::optional<NimbTVBundleDocument> synced = readSyncFile(cloud.path());
        QVERIFY(synced);
        QCOMPARE(ops::healthOf(synced->profiles.first().channels), ops::healthOf(judged));
    }

    void subscriptionsImport()
    {
        QTemporaryDir dir;
        const QString csv = dir.filePath(u"subscriptions.csv"_s);
        {
            QFile out(csv);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QByteArray text = "\xEF\xBB\xBF" "Channel Id,Channel Url,Channel Title\r\n";
            for (int i = 1; i <= 55; ++i)
                text += QStringLiteral("UC%1,http://www.youtube.com/channel/UC%1,\"Kanal, %1\"\r\n")
                            .arg(i, 3, 10, QLatin1Char('0'))
                            .toUtf8();
            out.write(text);
        }
        // A channel already named like the second subscription (other case).
        const TVChannel existing = ops::channel(u"KANAL, 002"_s, TVChannelSourceKind::iptvStream);
        ops::Fixture fx(ops::library({existing}));
        fx.vm->library()->importYouTubeSubscriptionsCSV(QUrl::fromLocalFile(csv));
        QCOMPARE(fx.vm->toastMessage(), std::optional<QString>(u"Imported 39 YouTube subscription channels."_s));
        const QList<TVChannel> channels = fx.savedChannels();
        QCOMPARE(channels.size(), 40);
        const TVChannel &first = channels.at(1);
        QCOMPARE(first.name, u"Kanal, 001"_s);
        QCOMPARE(first.channelNumber, 2);
        QCOMPARE(first.sourceKind, TVChannelSourceKind::youtubeHandleOrPlaylist);
        QCOMPARE(first.queryOrURL, u"http://www.youtube.com/channel/UC001/videos"_s);
        QCOMPARE(first.categoryGroup, u"YouTube"_s);
        QCOMPARE(channels.last().name, u"Kanal, 040"_s);

        fx.vm->library()->importYouTubeSubscriptionsCSV(QUrl::fromLocalFile(csv));
        QCOMPARE(fx.vm->toastMessage(), std::optional<QString>(u"Imported 0 YouTube subscription channels."_s));
        QCOMPARE(fx.vm->library()->activeProfile().channels.size(), 40);
    }

    void subscriptionsImportErrors_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing file") << QByteArray() << u"Could not read CSV file."_s;
        QTest::newRow("not UTF-8") << QByteArray("a,b,c\n\xFF\xFE,\xC3,x\n") << u"Could not read CSV file."_s;
        QTest::newRow("no usable rows") << QByteArray("Channel Id,Channel Url,Channel Title\nx,ftp://y,z\n")
                                        << u"No YouTube subscriptions found in CSV."_s;
    }

    void subscriptionsImportErrors()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString csv = dir.filePath(u"subscriptions.csv"_s);
        if (!bytes.isEmpty()) {
            QFile out(csv);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        ops::Fixture fx(ops::library({ops::channel(u"A"_s)}));
        fx.vm->library()->importYouTubeSubscriptionsCSV(QUrl::fromLocalFile(csv));
        QCOMPARE(fx.vm->toastMessage(), std::optional<QString>(message));
        QVERIFY(fx.vm->toastIsError());
        QCOMPARE(fx.vm->library()->activeProfile().channels.size(), 1);
    }

    void historyReset()
    {
        TVLibrarySnapshot seed = ops::library({});
        for (int i = 0; i < 12; ++i)
            seed.watchedVideoIDs << u"w%1"_s.arg(i);
        for (int i = 0; i < 3; ++i)
            seed.dislikedVideoIDs << u"d%1"_s.arg(i);
        ops::Fixture fx(seed);
        fx.vm->library()->clearWatchAndDislikeHistory();
        QCOMPARE(fx.vm->toastMessage(), std::optional<QString>(u"Cleared watch & skipped history (15 entries)."_s));
        const TVLibrarySnapshot saved = fx.savedLibrary();
        QVERIFY(saved.watchedVideoIDs.isEmpty() && saved.dislikedVideoIDs.isEmpty());
    }
};

NIMB_TEST_GUILESS_MAIN(TestViewModelFolderSync)
#include "tst_view_model_folder_sync.moc"
