// Channel packs through the view model: export from one library, import into
// a fresh one (real files in temporary folders), the question's preview, and
// packs that must change nothing.

#include "TVServicesController.h"
#include "NimbOutsideText.h"
#include "ViewModelOpsFixture.h"
#include "TVLibraryController.h"

#include "NimbTVBundleDocument.h"
#include "TVMultiviewController.h"

#include <NimbAwait.h>
#include <NimbLoopbackHttpServer.h>
#include <NimbTestMain.h>


#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

using namespace ops;

namespace {

// Returns empty bytes if the file cannot be opened, the same as for an empty file. Callers notice
// either case when decoding the result fails.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Old content is truncated, and a short write counts as failure. Empty bytes succeed, since 0
// written equals size 0, and still create the file; the "empty" and "huge" rows need that.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Runs the asynchronous check to its end, for at most 30 seconds. The result holds a preview for a
// pack that can be imported; for a refused one the preview is empty and error says why.
TVPackCheck checkPack(NimbTVViewModel &vm, const QUrl &pack)
{
    return nimbAwait(vm.library()->checkNimbTVBundleFile(pack), std::chrono::seconds(30), QStringLiteral("pack check")).take();
}

// waitFor has no time limit of its own, so the guard is created first and covers the whole import.
// Nothing is returned: callers read the outcome from the toast and the library.
void importPack(NimbTVViewModel &vm, const QUrl &pack)
{
    NimbTimeGuard guard(std::chrono::seconds(30), QStringLiteral("pack import"));
    QCoro::waitFor(vm.library()->importNimbTVBundle(pack));
}

} // namespace

class TestViewModelPacks : public QObject
{
    Q_OBJECT

private:
    // Shared by the tests of this class, so each test writes under its own file name. The rows of
    // badPacksChangeNothing reuse one name and remove the file first.
    QTemporaryDir m_dir;

    // A library of two profiles (the second "Kids"), a mosaic and a rule that
    // switches to "Kids".
    TVLibrarySnapshot sourceLibrary(TVChannel *sharedChannel = nullptr)
    {
        TVChannel shared = channel(QStringLiteral("Shared"), TVChannelSourceKind::iptvStream, {},
            QStringLiteral("http://127.0.0.1:9/shared.m3u8"));
        // Hands the caller the exact channel that goes into the pack, so it can build a local twin
        // of it. Callers that do not need it pass nothing.
        if (sharedChannel)
            *sharedChannel = shared;
        TVLibrarySnapshot snapshot
            = library({ shared, channel(QStringLiteral("One")), channel(QStringLiteral("Two")) });
        TVProfile kids = TVProfile::make({ .id = QUuid::createUuid(),
            .name = QStringLiteral("Kids"),
            .channels = { channel(QStringLiteral("Cartoons")) } });
        snapshot.profiles << kids;
        // The mosaic refers to its channel by id, and the rule below refers to its profile the
        // same way. An import that matches these to local entries has to rewrite both references.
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
        // The view model asks for a file panel through a signal instead of opening one. The test
        // catches the request and plays the user's part by calling chosen with a path.
        QSignalSpy panels(source.vm.get(), &NimbTVViewModel::filePanelRequested);
        source.vm->library()->presentExportNimbTVBundlePanel();
        // The count is checked before first(), which must not be called on an empty list.
        QCOMPARE(panels.count(), 1);
        const auto request = panels.first().first().value<TVFilePanelRequest>();
        QCOMPARE(request.kind, TVFilePanelRequest::Kind::saveFile);
        QCOMPARE(request.proposedFileName, QStringLiteral("NimbTV-Pack.nimbtv"));
        const QString packPath = m_dir.filePath(QStringLiteral("NimbTV-Pack.nimbtv"));
        request.chosen(QUrl::fromLocalFile(packPath));
        // Read straight after chosen returns, so the export is finished within that call. The 2
        // profiles are the default one and "Kids".
        QCOMPARE(source.vm->toastMessage(),
            std::optional<QString>(QStringLiteral("Exported 2 profiles to NimbTV-Pack.nimbtv")));
        // Decoding the written file shows that it is a complete pack, not just that some file was
        // created.
        QVERIFY(NimbTVBundleDocument::decodeJSON(readAll(packPath)));

        // The fresh library's default profile already holds the shared
        // channel under its own id, and has a profile named "kids".
        TVChannel localShared = shared;
        // With a new id, the shared channel cannot be recognised by id; it has to be matched by
        // what it contains.
        localShared.id = QUuid::createUuid();
        TVLibrarySnapshot fresh = library({ localShared });
        const QUuid localKids = QUuid::createUuid();
        // The pack's profile is "Kids", the local one "kids" under another id. They must be taken
        // as the same profile, so names are matched without regard to case.
        fresh.profiles << TVProfile::make({ .id = localKids, .name = QStringLiteral("kids") });
        Fixture target(fresh);
        NimbTVViewModel &vm = *target.vm;
        const QUrl pack = QUrl::fromLocalFile(packPath);

        const std::optional<TVPackImportPreview> preview = checkPack(vm, pack).preview;
        QVERIFY(preview);
        // Both profiles in the pack find a local partner, so none is added. The pack holds four
        // channels (Shared, One, Two, Cartoons); Shared is already there, which leaves three.
        QCOMPARE(preview->addedProfiles, 0);
        QCOMPARE(preview->addedChannels, 3); // One, Two, Cartoons
        // The text is made from the preview for the language asked for, so one preview serves both
        // comparisons whatever language the view model uses.
        QCOMPARE(preview->question(NimbLanguage::en),
            QStringLiteral("Merge NimbTV-Pack.nimbtv? +0 profiles, +3 channels, 1 mosaic, 1 daily rule."));
        QCOMPARE(preview->question(NimbLanguage::tr),
            QStringLiteral("NimbTV-Pack.nimbtv birleştirilsin mi? +0 profil, +3 kanal, 1 mozaik, 1 günlük kural."));
        QCOMPARE(vm.library()->profiles().size(), 2); // a preview changes nothing

        importPack(vm, pack);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("Imported +0 profiles, +3 channels")));
        // The local channel keeps its place at the front and the new ones follow in the pack's
        // order.
        QCOMPARE(names(vm.library()->profiles().at(0).channels), (QStringList { "Shared", "One", "Two" }));
        // The local spelling wins over the pack's "Kids" when the two profiles are merged.
        QCOMPARE(vm.library()->profiles().at(1).name, QStringLiteral("kids"));
        QCOMPARE(names(vm.library()->profiles().at(1).channels), QStringList { "Cartoons" });
        // The rule and the mosaic point at the local profile and channel they matched.
        QCOMPARE(vm.library()->scheduleRules().size(), 1);
        // In the pack the rule names the exported profile's id, which does not exist in this
        // library. Left as it was, the rule would point at nothing.
        QCOMPARE(vm.library()->scheduleRules().first().targetProfileID, localKids);
        QCOMPARE(vm.multiview()->mosaicPresets().size(), 1);
        QCOMPARE(vm.multiview()->mosaicPresets().first().channelIDs, QList<QUuid> { localShared.id });
        // Reads back what was stored, to show that the import is saved and does not live in memory
        // alone.
        const TVLibrarySnapshot saved = target.savedLibrary();
        QCOMPARE(saved.scheduleRules, vm.library()->scheduleRules());
        QCOMPARE(saved.profiles.at(0).channels.size(), 3);

        // A second import adds nothing.
        importPack(vm, pack);
        // After the first import all four channels and both profiles have local partners, so the
        // counts are zero, and the mosaic and the rule must not be doubled either.
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("Imported +0 profiles, +0 channels")));
        QCOMPARE(vm.multiview()->mosaicPresets().size(), 1);
    }

    // A check under way has no verdict yet: a pack exported meanwhile holds
    // the verdicts from before it.
    void packExportedDuringAHealthCheckKeepsTheVerdictsBefore()
    {
        NimbLoopbackHttpServer server;
        QVERIFY(server.listen());
        NimbLoopbackHttpServer::Response silent;
        // The server accepts the request but does not reply, which keeps the health check open for
        // as long as the export needs.
        silent.neverAnswer = true;
        server.route(QStringLiteral("/silent.m3u8"), silent);
        const QList<TVChannel> judged = judgedChannels(server.url(QStringLiteral("/silent.m3u8")).toString());
        Fixture f(library(judged));
        f.vm->services()->runIPTVHealthCheck();
        // Confirms that the three channels really stand at "checking" before the export. Without
        // this the test could pass because the check had not begun.
        QCOMPARE(healthOf(f.channels()), QList<TVChannelHealthStatus>(3, TVChannelHealthStatus::checking));

        const QString packPath = m_dir.filePath(QStringLiteral("during-check.nimbtv"));
        f.vm->library()->exportNimbTVBundle(QUrl::fromLocalFile(packPath));
        const auto pack = NimbTVBundleDocument::decodeJSON(readAll(packPath));
        QVERIFY(pack);
        // Compared with the channels as they were before the check, not with the library's present
        // state, which still says "checking".
        QCOMPARE(healthOf(pack->profiles.first().channels), healthOf(judged));
    }

    // A pack that cannot be imported changes nothing, and the error says why,
    // in the toast (both languages) and in the log.
    void badPacksChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // written as the file; "absent": no file; "huge": a sparse 64 MiB + 1
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("turkish");
        // A refusal has two parts: a fixed first sentence and then the reason. The test body
        // relies on this shape when it cuts the first sentence off for the log entry.
        const QString notPackEN = QStringLiteral("Invalid .nimbtv package file. The channel pack is not a valid NimbTV file.");
        const QString notPackTR = QStringLiteral("Geçersiz .nimbtv paket dosyası. Kanal paketi geçerli bir NimbTV dosyası değil.");
        QTest::newRow("not json") << QByteArray("this is not a pack") << notPackEN << notPackTR;
        QTest::newRow("empty") << QByteArray() << notPackEN << notPackTR;
        // Valid JSON is not enough: the top level must be an object, so an array gets the same
        // answer as plain text.
        QTest::newRow("json array") << QByteArray("[1,2,3]") << notPackEN << notPackTR;
        // Every other key is present and well formed, so the message must name exactly the one
        // that is missing.
        QTest::newRow("missing key")
            << QByteArray(R"({"schemaVersion":1,"exportedAt":"2026-01-01T00:00:00Z","appName":"NimbTV","profiles":[],"mosaicPresets":[]})")
            << QStringLiteral("Invalid .nimbtv package file. The channel pack is incomplete: \"scheduleRules\" is missing.")
            << QStringLiteral("Geçersiz .nimbtv paket dosyası. Kanal paketi eksik: \"scheduleRules\" bulunamadı.");
        // The channel has a name but no id. One unreadable channel makes the whole pack refused
        // instead of being skipped, and the message names the top-level list it sits in,
        // "profiles".
        QTest::newRow("damaged channel")
            << QByteArray(R"({"schemaVersion":1,"exportedAt":"2026-01-01T00:00:00Z","appName":"NimbTV","mosaicPresets":[],)"
                          R"("scheduleRules":[],"profiles":[{"id":"6F1B3C2A-8D4E-4F5A-9B6C-7D8E9F0A1B2C","name":"P",)"
                          R"("channels":[{"name":"No id"}]}]})")
            << QStringLiteral("Invalid .nimbtv package file. The channel pack is damaged: an entry in \"profiles\" cannot be read.")
            << QStringLiteral("Geçersiz .nimbtv paket dosyası. Kanal paketi bozuk: \"profiles\" içindeki bir kayıt okunamıyor.");
        QTest::newRow("absent") << QByteArray("absent")
                                << QStringLiteral("Invalid .nimbtv package file. The file does not exist or is not a regular file.")
                                << QStringLiteral("Geçersiz .nimbtv paket dosyası. Dosya yok ya da normal bir dosya değil.");
        QTest::newRow("too large") << QByteArray("huge")
                                   << QStringLiteral("Invalid .nimbtv package file. The file is larger than 64 MB.")
                                   << QStringLiteral("Geçersiz .nimbtv paket dosyası. Dosya 64 MB'tan büyük.");
    }

    void badPacksChangeNothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, english);
        QFETCH(QString, turkish);
        Fixture f(sourceLibrary());
        const QString path = m_dir.filePath(QStringLiteral("bad.nimbtv"));
        // The rows share one path, and the folder outlives a row. Without this the "absent" row
        // would find the file left by the row before it.
        QFile::remove(path);
        if (bytes == "huge") {
            // resize works on an existing file, so an empty one is made first. One byte above the
            // limit tests the boundary without writing 64 MB of data.
            QVERIFY(writeAll(path, {}));
            QVERIFY(QFile::resize(path, TVLibraryController::maxPackBytes + 1));
        } else if (bytes != "absent") {
            QVERIFY(writeAll(path, bytes));
        }
        const QUrl pack = QUrl::fromLocalFile(path);
        const auto before = f.vm->library()->profiles();
        // The check and the import are tried separately, since an import can be started without a
        // check before it; both must refuse with the same reason.
        const TVPackCheck check = checkPack(*f.vm, pack);
        QVERIFY(!check.preview);
        QCOMPARE(TVPackCheck::refusal(check.error, NimbLanguage::en), english);
        QCOMPARE(TVPackCheck::refusal(check.error, NimbLanguage::tr), turkish);

        importPack(*f.vm, pack);
        QCOMPARE(f.vm->toastMessage(), std::optional<QString>(english));
        QVERIFY(f.vm->toastIsError());
        // section with index 1 drops everything up to the first ". ", so "Invalid .nimbtv package
        // file. The file is larger than 64 MB." becomes "The file is larger than 64 MB." The dot
        // in ".nimbtv" is not followed by a space and does not split.
        QVERIFY(loggedWarning(*f.vm, QStringLiteral("Channel pack bad.nimbtv refused: ") + english.section(QStringLiteral(". "), 1)));
        QCOMPARE(f.vm->library()->profiles(), before);
        // The saved library is compared as well, so a refused pack must not reach the disk even if
        // memory looks unchanged.
        QCOMPARE(f.savedLibrary().profiles, before);

        // The same pack is refused again under the other language: the toast is worded when the
        // refusal happens, in the language set at that time.
        f.vm->setLanguage(NimbLanguage::tr);
        importPack(*f.vm, pack);
        QCOMPARE(f.vm->toastMessage(), std::optional<QString>(turkish));
        // The first toast of a row is expected in English, so the language is put back.
        f.vm->setLanguage(NimbLanguage::en);
    }

    // The pack is read and merged off the GUI thread: the call returns at once
    // and the library changes when the work is done.
    void importLandsAfterTheCallReturns()
    {
        Fixture source(sourceLibrary());
        const QString packPath = m_dir.filePath(QStringLiteral("later.nimbtv"));
        source.vm->library()->exportNimbTVBundle(QUrl::fromLocalFile(packPath));
        Fixture f(library({}));
        const auto before = f.vm->library()->profiles();
        // Adds up the channels of all profiles, because the pack's channels may land in more than
        // one of them. The source has three in the default profile and one in "Kids", hence the 4
        // awaited below.
        const auto channelCount = [&] {
            qsizetype count = 0;
            for (const TVProfile &profile : f.vm->library()->profiles())
                count += profile.channels.size();
            return count;
        };
        // Unlike importNimbTVBundle, which the helper above waits for, this call is started and
        // left to run by itself.
        f.vm->library()->importNimbTVBundleFile(QUrl::fromLocalFile(packPath));
        // These two checks run before control goes back to the event loop, so they see the library
        // as the call left it: no channels yet and no toast.
        QCOMPARE(f.vm->library()->profiles(), before);
        QVERIFY(!f.vm->toastMessage());
        QTRY_COMPARE_WITH_TIMEOUT(channelCount(), qsizetype(4), 10000);
        // Matching the end of the text also shows that no note about left-out or cut entries was
        // added.
        QVERIFY(f.vm->toastMessage().value_or(QString()).endsWith(QStringLiteral(", +4 channels")));
    }

    void unsafeAddressesAndHeadersAreLeftOutAndCounted()
    {
        // This channel and the next have a main address whose scheme is not accepted. A channel
        // without a usable address is left out whole.
        TVChannel ftp = channel(
            QStringLiteral("Ftp"), TVChannelSourceKind::iptvStream, {}, QStringLiteral("ftp://127.0.0.1/stream.ts"));
        TVChannel fileChannel = channel(
            QStringLiteral("Local"), TVChannelSourceKind::iptvStream, {}, QStringLiteral("file:///etc/passwd"));
        TVChannel headered = channel(QStringLiteral("Headered"));
        // The value contains a line break, which in an HTTP request would end this header and
        // start another. The header is dropped while the channel and its User-Agent stay.
        headered.httpHeaders.insert(QStringLiteral("Referer"), QStringLiteral("http://a.example/\r\nX-Evil: 1"));
        headered.httpHeaders.insert(QStringLiteral("User-Agent"), QStringLiteral("Player/1.0"));
        TVChannel backups = channel(QStringLiteral("Backups"));
        // One accepted and one refused backup address: just the refused entry goes, and the
        // channel keeps the other.
        backups.backupStreamURLStrings
            = { QStringLiteral("https://127.0.0.1:9/b.m3u8"), QStringLiteral("javascript:alert(1)") };
        TVLibrarySnapshot packed = library({ ftp, fileChannel, headered, backups });
        // A name and id of its own keep this profile from being merged into the target's default
        // one, so the import reports one added profile and appends it last.
        packed.profiles.first().name = QStringLiteral("Imported");
        packed.profiles.first().id = QUuid::createUuid();
        // The document is built and written directly, without a source view model. The refused
        // entries are still in the file, so it is the import that has to find them.
        const NimbTVBundleDocument document
            = NimbTVBundleDocument::forExport(packed.profiles, {}, {}, QDateTime::currentDateTimeUtc());
        const QString path = m_dir.filePath(QStringLiteral("unsafe.nimbtv"));
        QVERIFY(writeAll(path, document.encodeJSON()));

        Fixture f(library({}));
        NimbTVViewModel &vm = *f.vm;
        const std::optional<TVPackImportPreview> preview = checkPack(vm, QUrl::fromLocalFile(path)).preview;
        QVERIFY(preview);
        // The four are the ftp address, the file address, the Referer header and the javascript
        // backup. Two of the four channels are lost with their address, which leaves two to add.
        QCOMPARE(preview->droppedUnsafeEntries, 4);
        QCOMPARE(preview->addedChannels, 2);
        importPack(vm, QUrl::fromLocalFile(path));
        QCOMPARE(vm.toastMessage(),
            std::optional<QString>(
                QStringLiteral("Imported +1 profiles, +2 channels (4 unsafe addresses or headers left out)")));
        const TVProfile imported = vm.library()->profiles().last();
        QCOMPARE(names(imported.channels), (QStringList { "Headered", "Backups" }));
        QCOMPARE(imported.channels.at(0).httpHeaders.keys(), QStringList { "User-Agent" });
        QCOMPARE(imported.channels.at(1).backupStreamURLStrings, QStringList { "https://127.0.0.1:9/b.m3u8" });
        // "Headered" was third in the pack. With the two channels before it left out, it carries
        // number 1, so the numbering has no gap at the start.
        QCOMPARE(imported.channels.at(0).channelNumber, 1);
    }

    // A pack's texts are cut to their limits, and the toast says how many.
    void overlongTextsAreCutAndCounted()
    {
        // Name and group are both far above the limit and are shortened; the channel itself is
        // kept.
        TVChannel longName = channel(QString(100000, u'n'), TVChannelSourceKind::iptvStream, {},
            QStringLiteral("http://127.0.0.1:9/long.m3u8"));
        longName.categoryGroup = QString(5000, u'g');
        // The prefix has 19 characters, so the address is 19 over the limit. A shortened address
        // would lead somewhere else, so the channel is left out instead of being cut.
        const TVChannel longAddress = channel(QStringLiteral("Long address"), TVChannelSourceKind::iptvStream, {},
            QStringLiteral("http://127.0.0.1:9/") + QString(NimbOutsideText::maxAddressLength, u'a'));
        TVLibrarySnapshot packed = library({ longName, longAddress });
        packed.profiles.first().name = QStringLiteral("Imported");
        packed.profiles.first().id = QUuid::createUuid();
        const NimbTVBundleDocument document
            = NimbTVBundleDocument::forExport(packed.profiles, {}, {}, QDateTime::currentDateTimeUtc());
        const QString path = m_dir.filePath(QStringLiteral("long.nimbtv"));
        QVERIFY(writeAll(path, document.encodeJSON()));

        Fixture f(library({}));
        NimbTVViewModel &vm = *f.vm;
        importPack(vm, QUrl::fromLocalFile(path));
        // The 3 are the cut name, the cut group and the address that was left out. The last one
        // costs its channel, so one of the two channels is added.
        QCOMPARE(vm.toastMessage(),
            std::optional<QString>(QStringLiteral("Imported +1 profiles, +1 channels. 3 overlong texts (names, groups, "
                                                  "ids, addresses or headers) were cut or left out.")));
        const TVChannel imported = vm.library()->profiles().last().channels.first();
        // Both texts end at exactly the limit, and the group shares the limit for names.
        QCOMPARE(imported.name.size(), NimbOutsideText::maxNameLength);
        QCOMPARE(imported.categoryGroup.size(), NimbOutsideText::maxNameLength);
    }
};

NIMB_TEST_GUILESS_MAIN(TestViewModelPacks)
#include "tst_view_model_packs.moc"
