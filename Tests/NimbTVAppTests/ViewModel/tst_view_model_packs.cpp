// Channel packs through the view model: export from one library, import into
// a fresh one (real files in temporary folders), the question's preview, and
// packs that must change nothing.

#include "ViewModelOpsFixture.h"

#include "NimbTVBundleDocument.h"

#include <NimbLoopbackHttpServer.h>
#include <NimbTestMain.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

using namespace ops;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

class TestViewModelPacks : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // A library of two profiles (the second "Kids"), a mosaic and a rule that
    // switches to "Kids".
    TVLibrarySnapshot sourceLibrary(TVChannel *sharedChannel = nullptr)
    {
        TVChannel shared = channel(QStringLiteral("Shared"), TVChannelSourceKind::iptvStream, {},
            QStringLiteral("http://127.0.0.1:9/shared.m3u8"));
        if (sharedChannel)
            *sharedChannel = shared;
        TVLibrarySnapshot snapshot
            = library({ shared, channel(QStringLiteral("One")), channel(QStringLiteral("Two")) });
        TVProfile kids = TVProfile::make({ .id = QUuid::createUuid(),
            .name = QStringLiteral("Kids"),
            .channels = { channel(QStringLiteral("Cartoons")) } });
        snapshot.profiles << kids;
        snapshot.mosaicPresets << MultiviewMosaicPreset::make(QUuid::createUuid(), QStringLiteral("Sports wall"),
            MultiviewLayout::dual, { shared.id }, QStringLiteral("#FF0000"));
        snapshot.scheduleRules << TVScheduleRule::make(QUuid::createUuid(), 19, 0, kids.id, std::nullopt, false, true);
        return snapshot;
    }

private slots:
    void exportThenImportIntoAFreshLibrary()
    {
        TVChannel shared;
        Fixture source(sourceLibrary(&shared));
        QSignalSpy panels(source.vm.get(), &NimbTVViewModel::filePanelRequested);
        source.vm->presentExportNimbTVBundlePanel();
        QCOMPARE(panels.count(), 1);
        const auto request = panels.first().first().value<TVFilePanelRequest>();
        QCOMPARE(request.kind, TVFilePanelRequest::Kind::saveFile);
        QCOMPARE(request.proposedFileName, QStringLiteral("NimbTV-Pack.nimbtv"));
        const QString packPath = m_dir.filePath(QStringLiteral("NimbTV-Pack.nimbtv"));
        request.chosen(QUrl::fromLocalFile(packPath));
        QCOMPARE(source.vm->toastMessage(),
            std::optional<QString>(QStringLiteral("Exported 2 profiles to NimbTV-Pack.nimbtv")));
        QVERIFY(NimbTVBundleDocument::decodeJSON(readAll(packPath)));

        // The fresh library's default profile already holds the shared
        // channel under its own id, and has a profile named "kids".
        TVChannel localShared = shared;
        localShared.id = QUuid::createUuid();
        TVLibrarySnapshot fresh = library({ localShared });
        const QUuid localKids = QUuid::createUuid();
        fresh.profiles << TVProfile::make({ .id = localKids, .name = QStringLiteral("kids") });
        Fixture target(fresh);
        NimbTVViewModel &vm = *target.vm;
        const QUrl pack = QUrl::fromLocalFile(packPath);

        const auto preview = vm.previewNimbTVBundleFile(pack);
        QVERIFY(preview);
        QCOMPARE(preview->addedProfiles, 0);
        QCOMPARE(preview->addedChannels, 3); // One, Two, Cartoons
        QCOMPARE(preview->question(NimbLanguage::en),
            QStringLiteral("Merge NimbTV-Pack.nimbtv? +0 profiles, +3 channels, 1 mosaic, 1 daily rule."));
        QCOMPARE(preview->question(NimbLanguage::tr),
            QStringLiteral("NimbTV-Pack.nimbtv birleştirilsin mi? +0 profil, +3 kanal, 1 mozaik, 1 günlük kural."));
        QCOMPARE(vm.profiles().size(), 2); // a preview changes nothing

        vm.importNimbTVBundleFile(pack);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("Imported +0 profiles, +3 channels")));
        QCOMPARE(names(vm.profiles().at(0).channels), (QStringList { "Shared", "One", "Two" }));
        QCOMPARE(vm.profiles().at(1).name, QStringLiteral("kids"));
        QCOMPARE(names(vm.profiles().at(1).channels), QStringList { "Cartoons" });
        // The rule and the mosaic point at the local profile and channel they matched.
        QCOMPARE(vm.scheduleRules().size(), 1);
        QCOMPARE(vm.scheduleRules().first().targetProfileID, localKids);
        QCOMPARE(vm.mosaicPresets().size(), 1);
        QCOMPARE(vm.mosaicPresets().first().channelIDs, QList<QUuid> { localShared.id });
        const TVLibrarySnapshot saved = target.savedLibrary();
        QCOMPARE(saved.scheduleRules, vm.scheduleRules());
        QCOMPARE(saved.profiles.at(0).channels.size(), 3);

        // A second import adds nothing.
        vm.importNimbTVBundleFile(pack);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("Imported +0 profiles, +0 channels")));
        QCOMPARE(vm.mosaicPresets().size(), 1);
    }

    // A check under way has no verdict yet: a pack exported meanwhile holds
    // the verdicts from before it.
    void packExportedDuringAHealthCheckKeepsTheVerdictsBefore()
    {
        NimbLoopbackHttpServer server;
        QVERIFY(server.listen());
        NimbLoopbackHttpServer::Response silent;
        silent.neverAnswer = true;
        server.route(QStringLiteral("/silent.m3u8"), silent);
        const QList<TVChannel> judged = judgedChannels(server.url(QStringLiteral("/silent.m3u8")).toString());
        Fixture f(library(judged));
        f.vm->runIPTVHealthCheck();
        QCOMPARE(healthOf(f.channels()), QList<TVChannelHealthStatus>(3, TVChannelHealthStatus::checking));

        const QString packPath = m_dir.filePath(QStringLiteral("during-check.nimbtv"));
        f.vm->exportNimbTVBundle(QUrl::fromLocalFile(packPath));
        const auto pack = NimbTVBundleDocument::decodeJSON(readAll(packPath));
        QVERIFY(pack);
        QCOMPARE(healthOf(pack->profiles.first().channels), healthOf(judged));
    }

    void badPacksChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not json") << QByteArray("this is not a pack");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("missing key") << QByteArray(
            R"({"schemaVersion":1,"exportedAt":"2026-01-01T00:00:00Z","appName":"NimbTV","profiles":[],"mosaicPresets":[]})");
        QTest::newRow("json array") << QByteArray("[1,2,3]");
    }

    void badPacksChangeNothing()
    {
        QFETCH(QByteArray, bytes);
        Fixture f(sourceLibrary());
        const QString path = m_dir.filePath(QStringLiteral("bad.nimbtv"));
        QVERIFY(writeAll(path, bytes));
        const auto before = f.vm->profiles();
        QVERIFY(!f.vm->previewNimbTVBundleFile(QUrl::fromLocalFile(path)));
        f.vm->importNimbTVBundleFile(QUrl::fromLocalFile(path));
        QCOMPARE(f.vm->toastMessage(), std::optional<QString>(QStringLiteral("Invalid .nimbtv package file.")));
        QVERIFY(f.vm->toastIsError());
        QCOMPARE(f.vm->profiles(), before);
        QCOMPARE(f.savedLibrary().profiles, before);

        // A missing file too.
        f.vm->importNimbTVBundleFile(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("absent.nimbtv"))));
        QCOMPARE(f.vm->toastMessage(), std::optional<QString>(QStringLiteral("Invalid .nimbtv package file.")));
    }

    void unsafeAddressesAndHeadersAreLeftOutAndCounted()
    {
        TVChannel ftp = channel(
            QStringLiteral("Ftp"), TVChannelSourceKind::iptvStream, {}, QStringLiteral("ftp://127.0.0.1/stream.ts"));
        TVChannel fileChannel = channel(
            QStringLiteral("Local"), TVChannelSourceKind::iptvStream, {}, QStringLiteral("file:///etc/passwd"));
        TVChannel headered = channel(QStringLiteral("Headered"));
        headered.httpHeaders.insert(QStringLiteral("Referer"), QStringLiteral("http://a.example/\r\nX-Evil: 1"));
        headered.httpHeaders.insert(QStringLiteral("User-Agent"), QStringLiteral("Player/1.0"));
        TVChannel backups = channel(QStringLiteral("Backups"));
        backups.backupStreamURLStrings
            = { QStringLiteral("https://127.0.0.1:9/b.m3u8"), QStringLiteral("javascript:alert(1)") };
        TVLibrarySnapshot packed = library({ ftp, fileChannel, headered, backups });
        packed.profiles.first().name = QStringLiteral("Imported");
        packed.profiles.first().id = QUuid::createUuid();
        const NimbTVBundleDocument document
            = NimbTVBundleDocument::forExport(packed.profiles, {}, {}, QDateTime::currentDateTimeUtc());
        const QString path = m_dir.filePath(QStringLiteral("unsafe.nimbtv"));
        QVERIFY(writeAll(path, document.encodeJSON()));

        Fixture f(library({}));
        NimbTVViewModel &vm = *f.vm;
        const auto preview = vm.previewNimbTVBundleFile(QUrl::fromLocalFile(path));
        QVERIFY(preview);
        QCOMPARE(preview->droppedUnsafeEntries, 4);
        QCOMPARE(preview->addedChannels, 2);
        vm.importNimbTVBundleFile(QUrl::fromLocalFile(path));
        QCOMPARE(vm.toastMessage(),
            std::optional<QString>(
                QStringLiteral("Imported +1 profiles, +2 channels (4 unsafe addresses or headers left out)")));
        const TVProfile imported = vm.profiles().last();
        QCOMPARE(names(imported.channels), (QStringList { "Headered", "Backups" }));
        QCOMPARE(imported.channels.at(0).httpHeaders.keys(), QStringList { "User-Agent" });
        QCOMPARE(imported.channels.at(1).backupStreamURLStrings, QStringList { "https://127.0.0.1:9/b.m3u8" });
        QCOMPARE(imported.channels.at(0).channelNumber, 1);
    }
};

NIMB_TEST_GUILESS_MAIN(TestViewModelPacks)
#include "tst_view_model_packs.moc"
