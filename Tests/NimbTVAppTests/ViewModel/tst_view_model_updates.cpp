// Update checks and install through the view model, against a release feed, a
// catalog manifest and AppImages signed with a key made for this run, all
// served on 127.0.0.1. The install replaces a temporary AppImage named by
// APPIMAGE and asks the shell to quit.

#include "TVServicesControllerTestAccess.h"
#include "TVWorldController.h"
#include "ViewModelOpsFixture.h"

#include "UpdateFeedFixture.h"

#include <NimbLoopbackHttpServer.h>
#include <NimbTestMain.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A file that cannot be opened reads as empty bytes, just like an empty file, so callers compare
// the result with the image they expect there.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes the parent directories first, because QFile::open() does not create them. A short or
// failed write returns false: QFile::write() gives the bytes taken, or -1.
bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

const NimbAppVersion kRunning{u"1.0.0"_s, u"100"_s};

// Shared by the route, the seeded catalog URL and the request counts, so the three cannot drift
// apart.
const QString kCatalogPath = u"/api/v1/tv/catalog.json"_s;

// The gateway's catalog: `count` channels of one country.
QByteArray catalogDocument(const QString &version, int count)
{
    WorldIPTVCatalogSnapshot catalog;
    catalog.schemaVersion = 2;
    // This version comes back in the sync toasts, such as "Quenvaris v2025.08 · 3 channels across
    // 1 countries".
    catalog.catalogVersion = version;
    catalog.fetchedAt = QDateTime::currentDateTimeUtc();
    // The single country is why the expected toasts say "across 1 countries"; its channel count
    // has to match the loop below.
    catalog.countries = {WorldIPTVCountry::make(u"TR"_s, u"Turkey"_s, {}, {u"tur"_s}, count)};
    for (int i = 0; i < count; ++i) {
        WorldIPTVStream stream;
        stream.url = u"http://127.0.0.1:9/%1.m3u8"_s.arg(i);
        // Ids follow the index, so catalogs of different sizes overlap. A count of 2 gives c0.tr
        // and c1.tr; a count of 3 keeps both and adds c2.tr, which the summary reports as "3
        // (+1)".
        catalog.channels << WorldIPTVChannel::make(u"c%1.tr"_s.arg(i), u"Channel %1"_s.arg(i), {}, u"TR"_s,
                                                   {u"general"_s}, std::nullopt, std::nullopt, {stream}, std::nullopt,
                                                   std::nullopt, std::nullopt, false, std::nullopt, std::nullopt);
    }
    // Serialised with the snapshot's own toJson(), so the served document follows the
    // application's format without a second copy of it here.
    return QJsonDocument(catalog.toJson()).toJson(QJsonDocument::Compact);
}

} // namespace

// All tests share one server, one key and one new image, while each test builds its own view
// model. Routes and the request log outlive a test, so every test starts with serve() to set its
// routes again, and request counts are compared with a value taken beforehand.
class TestViewModelUpdates : public QObject
{
    Q_OBJECT

    UpdateFeedFixture::SigningKey m_key;
    NimbLoopbackHttpServer m_server;
    QByteArray m_image = UpdateFeedFixture::testImage("new");

    // Serves a feed offering `version` (with an image and its signature unless
    // `withImage` is false) and a manifest of catalog 2025.07.
    void serve(const QByteArray &version, bool withImage = true)
    {
        // Tests that need another feed, manifest or catalog route that path again after serve(),
        // so this has to come first in a test.
        UpdateFeedFixture::serve(m_server, m_key, m_image, version, withImage);
        // No catalog unless a test serves one.
        m_server.route(kCatalogPath, NimbLoopbackHttpServer::Response::withStatus(404));
    }

    // Counts over the server's whole life, not the current test. Take a value before the action
    // and compare the difference.
    int requestsTo(const QString &path) const
    {
        int n = 0;
        for (const auto &r : m_server.requests())
            n += r.path == path;
        return n;
    }

    // The server must already be listening, since the catalog URL is taken from it. The running
    // version and public key are set before the fixture is handed out, so the first check already
    // compares with 1.0.0 and verifies against the key that signs the served images.
    std::unique_ptr<ops::Fixture> makeFixture()
    {
        TVLibrarySnapshot seed = ops::library({});
        // Goes into the seed before the fixture is built, so the view model starts with the local
        // server as its catalog source.
        seed.quenvarisCatalogURL = m_server.url(kCatalogPath).toString();
        auto fx = std::make_unique<ops::Fixture>(seed);
        fx->vm->services()->setRunningAppVersion(kRunning);
        fx->updates->setPublicKeyBase64(m_key.publicBase64());
        return fx;
    }

private slots:
    // Runs once, before the first test. If listening fails, Qt Test skips the test functions
    // instead of running them without a server.
    void initTestCase() { QVERIFY(m_server.listen()); }
    // Runs after each test and each data row, failed ones included, so APPIMAGE never points a
    // later test at a temporary directory that is gone.
    void cleanup() { qunsetenv("APPIMAGE"); }

    // Up to date: the summary and its toast; a second check while one runs is
    // ignored, a later one runs.
    void upToDateSummary()
    {
        serve("0.9.0");
        auto fx = makeFixture();
        NimbTVViewModel &vm = *fx->vm;
        const int before = requestsTo(u"/appcast/nimbtv.xml"_s);
        vm.services()->checkForUpdatesNow();
        // The flag has to be up as soon as the call returns, before the event loop runs; the
        // second call is made in that same stretch and must find it set.
        QVERIFY(vm.services()->isCheckingUpdates());
        vm.services()->checkForUpdatesNow();
        QTRY_VERIFY(!vm.services()->isCheckingUpdates());
        // Two calls, one feed request: a second check that was merely queued would give before +
        // 2, here or in the count at the end.
        QCOMPARE(requestsTo(u"/appcast/nimbtv.xml"_s), before + 1);
        // The manifest names 2025.07 but the catalog route answers 404, so the channel half stays
        // at "available" instead of "updated".
        const QString summary = u"✓ App v1.0.0 up to date · Channel update available (v2025.07)"_s;
        QCOMPARE(vm.services()->updateSummaryMessage().value_or(QString()), summary);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(summary));
        QVERIFY(!vm.services()->availableAppUpdate());
        QVERIFY(!vm.services()->updateStatusStep());
        QVERIFY(vm.services()->updateLastCheckedAt());

        // Shows that the end of a check lets the next one in; together with the first, the feed
        // has now been fetched twice.
        vm.services()->checkForUpdatesNow();
        QTRY_VERIFY(!vm.services()->isCheckingUpdates());
        QCOMPARE(requestsTo(u"/appcast/nimbtv.xml"_s), before + 2);
    }

    // A feed that cannot be read is a failed check, said in the summary and
    // as an error toast, in the language of the view; an earlier finding
    // stays. Only a feed that was read says "up to date".
    void appCheckThatFailsSaysSo_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("isError");
        const QByteArray html = "<html><body>Not here</body></html>";
        // The status decides here and is named in the message; the HTML body plays no part in it.
        QTest::newRow("404") << "en" << 404 << html
                             << u"⚠ App update check failed (HTTP 404) · Channel update available (v2025.07)"_s << true;
        QTest::newRow("404 in Turkish")
            << "tr" << 404 << html
            << u"⚠ Uygulama güncelleme denetimi başarısız (HTTP 404) · Kanal güncellemesi mevcut (v2025.07)"_s << true;
        QTest::newRow("500") << "en" << 500 << QByteArray()
                             << u"⚠ App update check failed (HTTP 500) · Channel update available (v2025.07)"_s << true;
        QTest::newRow("garbage")
            << "en" << 200 << QByteArray("\x89PNG garbage")
            << u"⚠ App update check failed (unreadable release feed) · Channel update available (v2025.07)"_s << true;
        // This body is well-formed markup sent with status 200, so neither a good status nor clean
        // parsing is enough: without a release feed in it the check has failed.
        QTest::newRow("garbage in Turkish")
            << "tr" << 200 << html
            << u"⚠ Uygulama güncelleme denetimi başarısız (sürüm akışı okunamadı) · Kanal güncellemesi mevcut (v2025.07)"_s
            << true;
        // The contrast to the rows above: a minimal feed that can be read. Its item has no
        // download, which does not matter because 0.9.0 is older than the running 1.0.0.
        QTest::newRow("valid feed, nothing newer")
            << "en" << 200
            << QByteArray("<rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel><item>"
                          "<sparkle:shortVersionString>0.9.0</sparkle:shortVersionString></item></channel></rss>")
            << u"✓ App v1.0.0 up to date · Channel update available (v2025.07)"_s << false;
    }

    void appCheckThatFailsSaysSo()
    {
        QFETCH(QString, language);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, summary);
        QFETCH(bool, isError);
        serve("0.9.0");
        // Replaces only the feed. The manifest from serve() stays, which is why each expected
        // summary ends with the same channel half in its language.
        m_server.route(u"/appcast/nimbtv.xml"_s, NimbLoopbackHttpServer::Response::withStatus(status, body));
        auto fx = makeFixture();
        NimbTVViewModel &vm = *fx->vm;
        // Stored before the check, whose messages are made in this language. The optional is
        // dereferenced unchecked, so rows may only use codes that NimbLanguage knows.
        vm.storeLanguage(*NimbLanguage::fromRawValue(language));
        // Drops toasts raised during setup, so a match below can only come from the check.
        fx->shownToasts.clear();
        vm.services()->checkForUpdatesNow();
        QTRY_VERIFY_WITH_TIMEOUT(!vm.services()->isCheckingUpdates(), 20000);
        QCOMPARE(vm.services()->updateSummaryMessage().value_or(QString()), summary);
        QVERIFY(!vm.services()->availableAppUpdate());
        // toastShown() gives no value when the message was not shown, and otherwise its error
        // flag, so one comparison covers both that the toast appeared and its kind.
        QCOMPARE(fx->toastShown(summary), std::optional<bool>(isError));
    }

    // A check that fails after one that found a release keeps the release.
    void failedCheckKeepsTheReleaseFoundBefore()
    {
        // Without an image there is nothing to download, so the first check leaves just the
        // release entry that the second must not clear.
        serve("2.0.0", false);
        auto fx = makeFixture();
        NimbTVViewModel &vm = *fx->vm;
        vm.services()->checkForUpdatesNow();
        QTRY_VERIFY_WITH_TIMEOUT(!vm.services()->isCheckingUpdates(), 20000);
        QVERIFY(vm.services()->availableAppUpdate());

        // The same view model checks again, now against a feed that fails; a new fixture would
        // have no earlier finding to keep.
        m_server.route(u"/appcast/nimbtv.xml"_s, NimbLoopbackHttpServer::Response::withStatus(404));
        vm.services()->checkForUpdatesNow();
        QTRY_VERIFY_WITH_TIMEOUT(!vm.services()->isCheckingUpdates(), 20000);
        QVERIFY(vm.services()->updateSummaryMessage().value_or(QString()).startsWith(u"⚠ App update check failed"_s));
        // Checked before the dereference below: QVERIFY returns from the test on failure, so an
        // empty optional is never read.
        QVERIFY(vm.services()->availableAppUpdate());
        QCOMPARE(vm.services()->availableAppUpdate()->shortVersion, u"2.0.0"_s);
    }

    // The one run is used up even when the setting is off. The first call finds checks disabled,
    // does nothing but set the flag, and turning the setting on afterwards does not bring the
    // check back.
    void startupCheckRunsOnceAndOnlyWhenEnabled()
    {
        serve("0.9.0");
        auto fx = makeFixture();
        NimbTVViewModel &vm = *fx->vm;
        // Gives the first call below its one go, whatever value the fixture left in the flag.
        TVServicesControllerTestAccess::hasRunStartupUpdateCheck(*vm.services()) = false;
        const int before = m_server.requests().size();
        // waitFor() runs an event loop until the coroutine has finished, so the flag and summary
        // can be read straight away.
        QCoro::waitFor(vm.services()->performStartupUpdateChecksIfEnabled());
        QVERIFY(TVServicesControllerTestAccess::hasRunStartupUpdateCheck(*vm.services()));
        QVERIFY(!vm.services()->updateSummaryMessage());
        TVComfortSettings settings = vm.services()->settings();
        settings.autoCheckUpdatesOnLaunch = true;
        vm.services()->setSettings(settings);
        QCoro::waitFor(vm.services()->performStartupUpdateChecksIfEnabled());
        // Counts requests to all paths, so a stray feed, manifest or catalog fetch would show up
        // here.
        QCOMPARE(m_server.requests().size(), before);
        QVERIFY(!vm.services()->updateSummaryMessage());
    }

    // A newer signed release: the check downloads and stages it; the install
    // swaps the running AppImage, schedules the relaunch and asks to quit.
    void downloadAndInstall()
    {
        serve("2.0.0");
        // Declared before the fixture and so destroyed after it; the view model is gone before the
        // directory holding the AppImage is removed.
        QTemporaryDir apps;
        const QString running = apps.filePath(u"NimbTV.AppImage"_s);
        const QByteArray old = UpdateFeedFixture::testImage("old");
        QVERIFY(writeFile(running, old));
        // An AppImage finds its own file through this variable. Pointing it at the temporary file
        // makes that file the install target.
        qputenv("APPIMAGE", QFile::encodeName(running));

        auto fx = makeFixture();
        NimbTVViewModel &vm = *fx->vm;
        int quits = 0;
        // Stands in for the shell's quit handler, so the request is counted and the test process
        // keeps running.
        vm.services()->onRequestQuit = [&] { ++quits; };
        vm.setToastMessage(std::nullopt);
        vm.services()->checkForUpdatesNow();
        QTRY_VERIFY_WITH_TIMEOUT(!vm.services()->isCheckingUpdates(), 20000);
        QVERIFY(vm.services()->availableAppUpdate());
        QCOMPARE(vm.services()->availableAppUpdate()->shortVersion, u"2.0.0"_s);
        // "downloaded & verified" needs a staged image; the same release without one is reported
        // as "available", as in stagedOlderVersionIsNeverInstalled().
        QCOMPARE(vm.services()->updateSummaryMessage().value_or(QString()),
                 u"✓ App v2.0.0 downloaded & verified · Channel update available (v2025.07)"_s);
        // The banner speaks instead. (The catalog it could not fetch says so itself.)
        QCOMPARE(fx->toastShown(vm.services()->updateSummaryMessage().value_or(QString())), std::nullopt);
        // The path depends on the version, so images staged for different releases do not share a
        // file.
        const QString staged = fx->updates->stagedImagePath(u"2.0.0"_s);
        QCOMPARE(vm.services()->downloadedAppUpdateFileURL(), std::optional<QUrl>(QUrl::fromLocalFile(staged)));
        QCOMPARE(readAll(staged), m_image);

        vm.services()->installOrOpenAvailableAppUpdate();
        QVERIFY(vm.services()->isDownloadingOrInstallingAppUpdate());
        QTRY_VERIFY_WITH_TIMEOUT(!vm.services()->isDownloadingOrInstallingAppUpdate(), 20000);
        // By the time the busy flag drops, the swap is done and quit was asked for exactly once.
        QCOMPARE(quits, 1);
        QCOMPARE(readAll(running), m_image);
        // The replaced image is kept beside the new one under the ".previous" suffix, with its
        // bytes unchanged.
        QCOMPARE(readAll(running + u".previous"_s), old);
        QVERIFY(!vm.services()->updateStatusStep());
    }

    // The catalog step: a changed manifest brings the catalog up to date, and
    // without manifest or catalog a sync is tried; the summary names what came
    // of it. A check at start-up is background work: a sync that fails there
    // shows no toast, only the world views' error.
    void catalogStep_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("atStartUp");
        QTest::addColumn<int>("localChannels");   // a catalog loaded before (v2025.07); 0: none
        QTest::addColumn<QString>("manifest");    // its catalog version; empty: no manifest
        QTest::addColumn<int>("servedChannels");  // the gateway's catalog (v2025.08); 0: gateway down
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("catalogPart");
        QTest::addColumn<QStringList>("toasts");  // %error: the sync's error; %summary: the summary

        const QString updating = u"2/2 Updating channel catalog (v2025.08)..."_s;
        const QString syncing = u"2/2 Syncing channel catalog..."_s;
        // With 2 channels loaded and 3 served, the summary says "3 (+1)". The sync's toast comes
        // before the summary's, because the summary is put together after the catalog step.
        QTest::newRow("update grows the catalog")
            << "en" << false << 2 << "2025.08" << 3 << updating << "Channels updated to v2025.08 · 3 (+1)"
            << QStringList{"Quenvaris v2025.08 · 3 channels across 1 countries", "%summary"};
        QTest::newRow("update in Turkish")
            << "tr" << false << 2 << "2025.08" << 3 << "2/2 Kanal kataloğu güncelleniyor (v2025.08)..."
            << "Kanallar güncellendi: v2025.08 · 3 (+1)"
            << QStringList{"Quenvaris v2025.08 · 1 ülkeden 3 kanal güncellendi", "%summary"};
        // Going from 2 channels to 1 shows the bare count, with no negative difference. At
        // start-up the successful sync has its toast, but the summary gets none.
        QTest::newRow("update shrinks the catalog at start-up")
            << "en" << true << 2 << "2025.08" << 1 << updating << "Channels updated to v2025.08 · 1"
            << QStringList{"Quenvaris v2025.08 · 1 channels across 1 countries"};
        // The manifest can be read but the catalog cannot, so the summary falls back to
        // "available" and names the manifest's version.
        QTest::newRow("update finds no catalog at start-up")
            << "en" << true << 0 << "2025.08" << 0 << updating << "Channel update available (v2025.08)"
            << QStringList{};
        // With no manifest there is no version to announce, so the step text has none; the
        // v2025.08 in the toast comes from the catalog itself.
        QTest::newRow("no manifest, sync at start-up")
            << "en" << true << 0 << "" << 3 << syncing << "Channels synced (3)"
            << QStringList{"Quenvaris v2025.08 · 3 channels across 1 countries"};
        QTest::newRow("no manifest, sync in Turkish")
            << "tr" << false << 0 << "" << 3 << "2/2 Kanal kataloğu eşitleniyor..." << "Kanallar eşitlendi (3)"
            << QStringList{"Quenvaris v2025.08 · 1 ülkeden 3 kanal güncellendi", "%summary"};
        QTest::newRow("no manifest, offline at start-up")
            << "en" << true << 0 << "" << 0 << syncing << "Catalog offline" << QStringList{};
        // The same outage as the row above, but asked for by the user: now the sync's error is
        // shown as a toast, followed by the summary.
        QTest::newRow("no manifest, offline when asked")
            << "tr" << false << 0 << "" << 0 << "2/2 Kanal kataloğu eşitleniyor..." << "Katalog erişilemedi"
            << QStringList{"%error", "%summary"};
    }

    void catalogStep()
    {
        QFETCH(QString, language);
        QFETCH(bool, atStartUp);
        QFETCH(int, localChannels);
        QFETCH(QString, manifest);
        QFETCH(int, servedChannels);
        QFETCH(QString, step);
        QFETCH(QString, catalogPart);
        QFETCH(QStringList, toasts);

        serve("0.9.0");
        if (manifest.isEmpty())
            m_server.route(u"/api/v1/tv/manifest.json"_s, NimbLoopbackHttpServer::Response::withStatus(404));
        else
            m_server.route(u"/api/v1/tv/manifest.json"_s,
                           NimbLoopbackHttpServer::Response::ok(
                               QJsonDocument(QJsonObject{{"schemaVersion", 1}, {"catalogVersion", manifest}})
                                   .toJson(QJsonDocument::Compact),
                               "application/json"));
        QStringList steps; // outlives the view model, which reports into it
        auto fx = makeFixture();
        NimbTVViewModel &vm = *fx->vm;
        vm.storeLanguage(*NimbLanguage::fromRawValue(language));
        if (localChannels > 0) {
            // The earlier catalog is loaded through a real sync of 2025.07, so a manifest naming
            // 2025.08 counts as changed.
            m_server.route(kCatalogPath, NimbLoopbackHttpServer::Response::ok(
                                             catalogDocument(u"2025.07"_s, localChannels), "application/json"));
            vm.world()->syncAllChannelsFromQuenvaris(true, false);
            // Waits for the catalog as well as for the end of loading, so a failed preload stops
            // the test here and not in a later comparison.
            QTRY_VERIFY_WITH_TIMEOUT(!vm.world()->isLoadingWorldCatalog() && vm.world()->worldCatalog(), 20000);
        }
        // Must follow the preload, which needs the older catalog on this same path. From here on
        // the gateway offers 2025.08 or answers 500.
        m_server.route(kCatalogPath, servedChannels > 0
                                         ? NimbLoopbackHttpServer::Response::ok(
                                               catalogDocument(u"2025.08"_s, servedChannels), "application/json")
                                         : NimbLoopbackHttpServer::Response::withStatus(500));
        fx->shownToasts.clear();
        // The step is cleared by the end of the check, so its texts are gathered as they change.
        // The empty value that clears it is left out.
        connect(vm.services(), &TVServicesController::updateStatusStepChanged, &vm, [&] {
            if (vm.services()->updateStatusStep())
                steps << *vm.services()->updateStatusStep();
        });

        if (atStartUp) {
            TVComfortSettings settings = vm.services()->settings();
            settings.autoCheckUpdatesOnLaunch = true;
            settings.autoUpdateChannelCatalogOnLaunch = true;
            settings.autoDownloadAppUpdateOnLaunch = false;
            vm.services()->setSettings(settings);
            TVServicesControllerTestAccess::hasRunStartupUpdateCheck(*vm.services()) = false;
            // Cleared again after the settings change, so that only toasts from the start-up check
            // are compared.
            fx->shownToasts.clear();
            QCoro::waitFor(vm.services()->performStartupUpdateChecksIfEnabled());
        } else {
            vm.services()->checkForUpdatesNow();
            QTRY_VERIFY_WITH_TIMEOUT(!vm.services()->isCheckingUpdates(), 20000);
        }
        QVERIFY(!vm.services()->isCheckingUpdates());
        QVERIFY(!vm.services()->updateStatusStep());
        // Looks for the catalog step among all recorded ones, since the check may report others;
        // on failure the message lists what was seen.
        QVERIFY2(steps.contains(step), qPrintable(steps.join(u" | "_s)));
        // The feed offers 0.9.0 in every row, so the app half depends on the language alone. The
        // first row gives "✓ App v1.0.0 up to date · Channels updated to v2025.08 · 3 (+1)".
        const QString app = language == u"en"_s ? u"App v1.0.0 up to date"_s : u"Uygulama v1.0.0 güncel"_s;
        const QString summary = u"✓ "_s + app + u" · "_s + catalogPart;
        QCOMPARE(vm.services()->updateSummaryMessage().value_or(QString()), summary);

        if (servedChannels > 0) {
            QVERIFY(vm.world()->worldCatalog());
            QCOMPARE(vm.world()->worldCatalog()->catalogVersion, std::optional<QString>(u"2025.08"_s));
            QCOMPARE(vm.world()->worldCatalog()->channels.size(), servedChannels);
        } else {
            // Holds because the rows with a gateway that is down also start without a local
            // catalog. A row that preloads one and then fails would need its own expectation.
            QVERIFY(!vm.world()->worldCatalog());
            QVERIFY(!vm.world()->worldCatalogError().value_or(QString()).isEmpty());
        }
        QStringList expected;
        // The placeholders are filled in only now, as the error text is not known until the sync
        // has failed.
        for (const QString &toast : std::as_const(toasts))
            expected << (toast == u"%error"_s     ? vm.world()->worldCatalogError().value_or(QString())
                         : toast == u"%summary"_s ? summary
                                                  : toast);
        QStringList shown;
        for (const auto &toast : std::as_const(fx->shownToasts)) {
            shown << toast.message;
            // A toast is an error exactly when it carries the catalog error. Without an error the
            // right side is an empty string, so toasts with text must not be flagged.
            QCOMPARE(toast.isError, toast.message == vm.world()->worldCatalogError().value_or(QString()));
        }
        // Compares the whole list, so an extra, missing or reordered toast fails the row.
        QCOMPARE(shown, expected);
    }

    // A sync the user asks for while the check's own sync runs is not lost:
    // it runs once that one has ended.
    void syncAskedForDuringTheCheckFollowsIt()
    {
        serve("0.9.0");
        auto fx = makeFixture();
        NimbTVViewModel &vm = *fx->vm;
        NimbLoopbackHttpServer::Response slow
            = NimbLoopbackHttpServer::Response::ok(catalogDocument(u"2025.07"_s, 2), "application/json");
        // Keeps the check's sync open long enough for the second one to be asked for while it is
        // still loading.
        slow.delayMs = 300;
        m_server.route(kCatalogPath, slow);
        const int before = requestsTo(kCatalogPath);
        vm.services()->checkForUpdatesNow();
        QTRY_VERIFY_WITH_TIMEOUT(vm.world()->isLoadingWorldCatalog(), 20000);
        // The check must still be running here; otherwise the sync below would not overlap with it
        // and the test would prove nothing.
        QVERIFY(vm.services()->isCheckingUpdates());
        vm.world()->syncAllChannelsFromQuenvaris(true, false);
        QTRY_VERIFY_WITH_TIMEOUT(!vm.services()->isCheckingUpdates(), 20000);
        // One request belongs to the check's sync and one to the user's. If the second were
        // dropped, the count would stay at before + 1 and this would time out.
        QTRY_COMPARE_WITH_TIMEOUT(requestsTo(kCatalogPath), before + 2, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!vm.world()->isLoadingWorldCatalog(), 20000);
        // The followed-up sync ends after the check, so its toast is the last one and has replaced
        // the check's summary.
        QCOMPARE(vm.toastMessage(), std::optional<QString>(u"Quenvaris v2025.07 · 2 channels across 1 countries"_s));
    }

    // An image staged for another version is never installed: without an
    // image of its own the release installs nothing.
    void stagedOlderVersionIsNeverInstalled()
    {
        serve("2.0.0", false);
        QTemporaryDir apps;
        const QString running = apps.filePath(u"NimbTV.AppImage"_s);
        const QByteArray old = UpdateFeedFixture::testImage("old");
        QVERIFY(writeFile(running, old));
        qputenv("APPIMAGE", QFile::encodeName(running));

        auto fx = makeFixture();
        NimbTVViewModel &vm = *fx->vm;
        const QString olderStaged = fx->updates->stagedImagePath(u"1.5.0"_s);
        const QByteArray olderImage = UpdateFeedFixture::testImage("older");
        QVERIFY(writeFile(olderStaged, olderImage));
        // The older image is properly signed for 1.5.0 with the accepted key, so a refusal cannot
        // be put down to a missing or bad signature; what does not fit is the version.
        QVERIFY(writeFile(olderStaged + u".sig"_s, m_key.signRelease(u"1.5.0"_s, olderImage)));
        int quits = 0;
        vm.services()->onRequestQuit = [&] { ++quits; };

        vm.services()->checkForUpdatesNow();
        QTRY_VERIFY_WITH_TIMEOUT(!vm.services()->isCheckingUpdates(), 20000);
        QVERIFY(vm.services()->availableAppUpdate());
        QCOMPARE(vm.services()->updateSummaryMessage().value_or(QString()),
                 u"✓ App v2.0.0 available · Channel update available (v2025.07)"_s);
        // The check found no image to stage, so the older file is put in place by hand, as if left
        // over from an earlier download.
        TVServicesControllerTestAccess::setDownloadedAppUpdateFileURL(*vm.services(), QUrl::fromLocalFile(olderStaged));
        vm.services()->installOrOpenAvailableAppUpdate();
        QTRY_VERIFY_WITH_TIMEOUT(!vm.services()->isDownloadingOrInstallingAppUpdate(), 20000);
        // No quit request and an untouched running image together show that the install stopped
        // before the swap.
        QCOMPARE(quits, 0);
        QCOMPARE(readAll(running), old);
    }
};

// The class is declared in a source file, so its moc output is included below, after the
// declaration it depends on.
NIMB_TEST_GUILESS_MAIN(TestViewModelUpdates)
#include "tst_view_model_updates.moc"
