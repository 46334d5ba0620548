// The source, performance, updates and sync cards under Xvfb in the main
// window's sidebar, on the real view model over a temporary library:
// - the XMLTV card loads a guide from a loopback server: while it loads, the
//   load button, the guide-file button and the public-feed chips wait; then
//   the header counts the guide's channels; the Xtream login opens from its
//   closed disclosure and forgets the password on connect;
// - the performance card switches profiles: the setting, its badge and its
//   limits follow, a second click on the chosen profile changes nothing;
// - the updates card checks a loopback release feed offering a signed test
//   AppImage: the orange summary with the install button, whose text names
//   the file manager until the app runs from an AppImage, and the install
//   replaces that AppImage; a check started from the Help menu scrolls the
//   settings tab to the card, where its step and result show;
// - the sync card syncs with another library through a shared temporary
//   folder, both ways, and empties the watched and skipped lists.
// Any QML warning fails the test. Keeps settings-cards.png (the settings tab
// with its cards) and settings-update-{check,result}.png in the screenshot
// folder.

#include "../ViewModel/UpdateFeedFixture.h"
#include "../ViewModel/ViewModelOpsFixture.h"
#include "MainViewTestSupport.h"
#include "NimbLoopbackHttpServer.h"
#include "NimbProductPalette.h"
#include "NimbTVBundleDocument.h"
#include "NimbTVViews.h"
#include "NimbTestEnvironment.h"
#include "TVChromeUIState.h"
#include "TVServicesController.h"
#include "TVVideoSurface.h"
#include "TVWorldController.h"
#include "ViewsTestSupport.h"
#include "TVLibraryController.h"

#include <NimbTestMain.h>

#include <QDir>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
namespace mv = MainViewTestSupport;

namespace {

const NimbAppVersion kRunning { u"1.0.0"_s, u"100"_s };
const QString kCatalogPath = u"/api/v1/tv/catalog.json"_s;

// A guide of `channels` channels, one programme each, running now.
QByteArray guideXML(int channels)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto stamp = [](const QDateTime &at) { return at.toString(u"yyyyMMddHHmmss"_s) + u" +0000"_s; };
    QString xml = u"<?xml version=\"1.0\"?><tv>"_s;
    for (int i = 0; i < channels; ++i)
        xml += u"<channel id=\"c%1.tv\"><display-name>Channel %1</display-name></channel>"_s.arg(i);
    for (int i = 0; i < channels; ++i)
        xml += u"<programme start=\"%2\" stop=\"%3\" channel=\"c%1.tv\"><title>Show %1</title></programme>"_s.arg(
            QString::number(i), stamp(now.addSecs(-1800)), stamp(now.addSecs(1800)));
    return (xml + u"</tv>"_s).toUtf8();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool hasChannel(const QList<TVProfile> &profiles, const QString &name)
{
    for (const TVProfile &profile : profiles)
        for (const TVChannel &channel : profile.channels)
            if (channel.name == name)
                return true;
    return false;
}

} // namespace

class TestFeatureCards : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void xmltvCardLoadsALoopbackGuide();
    void xtreamLoginOpensAndForgetsThePassword();
    void performanceCardSwitchesProfiles();
    void updatesCardOffersAndInstallsASignedAppImage();
    void syncCardSyncsTwoLibrariesThroughAFolder();
    void settingsTabScreenshot();
    void checkFromTheHelpMenuShowsTheUpdatesCard();

private:
    QQuickItem *shown(const QString &name, QQuickItem *root = nullptr) const
    {
        return mv::shown(root ? root : m_window->contentItem(), name);
    }
    QList<QQuickItem *> shownItems(const QString &name) const { return mv::shownItems(m_window->contentItem(), name); }
    void click(QQuickItem *target)
    {
        mv::click(m_window, target, ViewsTestSupport::itemNamed(m_window, "sidebarScroll"));
    }
    void openTab(const QString &tab)
    {
        m_fx->vm->setSelectedSidebarTabQml(tab);
        mv::settle(m_window);
    }
    QString text(const QString &name) const
    {
        QQuickItem *item = shown(name);
        return item ? item->property("text").toString() : u"<hidden>"_s;
    }
    void type(const QString &keys)
    {
        for (const QChar c : keys)
            QTest::keyClick(m_window, c.toLatin1());
    }

    NimbLoopbackHttpServer m_server;
    UpdateFeedFixture::SigningKey m_key;
    QByteArray m_image = UpdateFeedFixture::testImage("new");
    QTemporaryDir m_apps;
    std::unique_ptr<TVVideoSurface> m_surface;
    std::unique_ptr<ops::Fixture> m_fx;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
};

void TestFeatureCards::initTestCase()
{
    ViewsTestSupport::QmlWarningRecorder::install();
    NimbLanguage::setCurrent(NimbLanguage::en);
    qunsetenv("APPIMAGE");
    QVERIFY(m_apps.isValid());
    QVERIFY(m_server.listen());
    // The guide answers after a pause, long enough to see the load running.
    NimbLoopbackHttpServer::Response guide = NimbLoopbackHttpServer::Response::ok(guideXML(42), "application/xml");
    guide.delayMs = 1500;
    m_server.route(u"/guide.xml"_s, guide);
    m_server.route(u"/player_api.php"_s, NimbLoopbackHttpServer::Response::withStatus(403));
    UpdateFeedFixture::serve(m_server, m_key, m_image, "2.0.0");
    m_server.route(kCatalogPath, NimbLoopbackHttpServer::Response::withStatus(404));

    TVLibrarySnapshot seed = ops::library({ ops::channel(u"This Computer Sports"_s) });
    seed.quenvarisCatalogURL = m_server.url(kCatalogPath).toString();
    m_surface = std::make_unique<TVVideoSurface>();
    m_fx = std::make_unique<ops::Fixture>(seed);
    m_fx->vm->services()->setRunningAppVersion(kRunning);
    m_fx->updates->setPublicKeyBase64(m_key.publicBase64());
    m_fx->vm->storeLanguage(NimbLanguage::en);
    m_fx->vm->chrome()->setSidebarVisible(true);
    m_fx->vm->setSelectedSidebarTabQml(u"live"_s);
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_window = mv::showMainView(*m_engine, m_fx->vm.get(), *m_surface, QSize(1180, 1000));
    QVERIFY(m_window);
}

// Each case starts in English, whatever the one before left.
void TestFeatureCards::init()
{
    NimbLanguage::setCurrent(NimbLanguage::en);
    m_fx->vm->storeLanguage(NimbLanguage::en);
}

void TestFeatureCards::cleanup()
{
    QVERIFY2(ViewsTestSupport::QmlWarningRecorder::warnings().isEmpty(),
        qPrintable(ViewsTestSupport::QmlWarningRecorder::warnings().join(QLatin1Char('\n'))));
}

void TestFeatureCards::cleanupTestCase()
{
    qunsetenv("APPIMAGE");
    m_engine.reset();
    if (m_fx)
        m_fx->tearDownViewModel();
    m_fx.reset();
    m_surface.reset();
    ViewsTestSupport::QmlWarningRecorder::uninstall();
}

void TestFeatureCards::xmltvCardLoadsALoopbackGuide()
{
    openTab(u"live"_s);
    QVERIFY(shown(u"xmltvCard"_s));
    QVERIFY(!shown(u"xmltvCountText"_s)); // no guide, no count
    QQuickItem *load = shown(u"xmltvLoadButton"_s);
    QQuickItem *file = shown(u"xmltvFileButton"_s);
    const QList<QQuickItem *> chips = shownItems(u"xmltvPresetChip"_s);
    QCOMPARE(chips.size(), 6);
    QVERIFY(chips.first()->property("text").toString().endsWith(u" Turkey EPG"_s));
    QVERIFY(!load->isEnabled());

    // Blanks alone leave the load button off.
    QQuickItem *field = shown(u"xmltvURLField"_s);
    click(field);
    QTRY_VERIFY(field->hasActiveFocus());
    type(u"   "_s);
    QTRY_COMPARE(field->property("text").toString(), u"   "_s);
    QVERIFY(!load->isEnabled());
    QTest::keySequence(m_window, QKeySequence::SelectAll);
    type(m_server.url(u"/guide.xml"_s).toString());
    QTRY_VERIFY(load->isEnabled());
    click(load);

    // One guide load at a time: everything that starts one waits.
    QTRY_VERIFY(m_fx->vm->library()->isLoadingXMLTV());
    QVERIFY(!load->isEnabled());
    QVERIFY(load->property("busy").toBool());
    QVERIFY(!file->isEnabled());
    for (QQuickItem *chip : chips)
        QVERIFY(!chip->isEnabled());

    QTRY_VERIFY_WITH_TIMEOUT(!m_fx->vm->library()->isLoadingXMLTV(), 20000);
    QTRY_COMPARE(text(u"xmltvCountText"_s), u"42 ch"_s);
    QCOMPARE(shown(u"xmltvCountText"_s)->property("color").value<QColor>(), NimbGlassTokens::success());
    QCOMPARE(m_fx->toastShown(u"XMLTV EPG loaded for 42 channels"_s), std::optional<bool>(false));
    QVERIFY(load->isEnabled());
    QVERIFY(file->isEnabled());
    QVERIFY(chips.first()->isEnabled());
}

void TestFeatureCards::xtreamLoginOpensAndForgetsThePassword()
{
    openTab(u"live"_s);
    // Closed until opened.
    QVERIFY(!shown(u"xtreamServerField"_s));
    click(shown(u"xtreamDisclosure"_s));
    QTRY_VERIFY(shown(u"xtreamServerField"_s));
    QQuickItem *connect = shown(u"xtreamConnectButton"_s);
    QVERIFY(!connect->isEnabled());

    const QString address = u"http://127.0.0.1:%1"_s.arg(m_server.port());
    click(shown(u"xtreamServerField"_s));
    type(address);
    QVERIFY(!connect->isEnabled()); // no user name yet
    click(shown(u"xtreamUsernameField"_s));
    type(u"me"_s);
    QTRY_VERIFY(connect->isEnabled()); // the password may be empty
    QQuickItem *password = shown(u"xtreamPasswordField"_s);
    click(password);
    type(u"secret"_s);
    QTRY_COMPARE(password->property("text").toString(), u"secret"_s);

    click(connect);
    QTRY_COMPARE(password->property("text").toString(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!m_fx->vm->library()->isLoadingXtream(), 20000);
    QVERIFY(m_fx->shownToasts.last().isError); // the server refused the login
    QCOMPARE(shown(u"xtreamServerField"_s)->property("text").toString(), address);
    QCOMPARE(shown(u"xtreamUsernameField"_s)->property("text").toString(), u"me"_s);
    QVERIFY(connect->isEnabled());
}

void TestFeatureCards::performanceCardSwitchesProfiles()
{
    openTab(u"comfort"_s);
    QCOMPARE(m_fx->vm->services()->settings().performanceProfile, TVPerformanceProfile::balanced);
    QCOMPARE(text(u"performanceBadge"_s), u"Normal"_s);
    QCOMPARE(text(u"performanceMemoryLine"_s), u"Logo RAM ≤ 24 MB · Live buffer ≤ 600 MB"_s);
    const QList<QQuickItem *> buttons = shownItems(u"performanceProfileButton"_s);
    QCOMPARE(buttons.size(), 3);
    QStringList titles;
    for (QQuickItem *b : buttons)
        titles << b->property("title").toString() + u'|' + b->property("caption").toString();
    QCOMPARE(titles, (QStringList { u"Low (Eco)|720p"_s, u"Normal|1080p"_s, u"High (4K)|4K / Max"_s }));

    click(buttons.at(2));
    QTRY_COMPARE(m_fx->vm->services()->settings().performanceProfile, TVPerformanceProfile::high);
    QTRY_COMPARE(text(u"performanceBadge"_s), u"High (4K)"_s);
    QCOMPARE(text(u"performanceMemoryLine"_s), u"Logo RAM ≤ 32 MB · Live buffer ≤ 1200 MB"_s);
    QCOMPARE(text(u"performanceSummary"_s), u"Unlimited 1440p/4K · Full bitrate · 32 MB cache"_s);
    QCOMPARE(m_fx->toastShown(u"Performance mode: High (4K)"_s), std::optional<bool>(false));
    QCOMPARE(m_fx->savedLibrary().settings.performanceProfile, TVPerformanceProfile::high);

    // The chosen profile again: nothing happens.
    const qsizetype toasts = m_fx->shownToasts.size();
    click(shownItems(u"performanceProfileButton"_s).at(2));
    mv::settle(m_window);
    QCOMPARE(m_fx->shownToasts.size(), toasts);

    click(shownItems(u"performanceProfileButton"_s).at(0));
    QTRY_COMPARE(text(u"performanceMemoryLine"_s), u"Logo RAM ≤ 16 MB · Live buffer ≤ 300 MB"_s);

    // Emptying the logo cache always answers, also when it is empty.
    for (int i = 0; i < 2; ++i) {
        const qsizetype before = m_fx->shownToasts.size();
        click(shown(u"performanceClearCacheButton"_s));
        QTRY_COMPARE(m_fx->shownToasts.size(), before + 1);
        QCOMPARE(m_fx->shownToasts.last().message, u"Channel logo & thumbnail RAM cache cleared."_s);
    }

    // The pause switch goes through the view model.
    QVERIFY(!m_fx->vm->services()->settings().pauseVideoWhenMinimized);
    click(shown(u"performancePauseSwitch"_s));
    QTRY_VERIFY(m_fx->vm->services()->settings().pauseVideoWhenMinimized);
    QVERIFY(shown(u"performancePauseSwitch"_s)->property("checked").toBool());
    QCOMPARE(m_fx->toastShown(u"Will pause video when minimized (saves CPU/battery)"_s), std::optional<bool>(false));
}

void TestFeatureCards::updatesCardOffersAndInstallsASignedAppImage()
{
    openTab(u"comfort"_s);
    NimbTVViewModel &vm = *m_fx->vm;
    QCOMPARE(shown(u"updatesVersionBadge"_s)->property("text").toString(), u"v1.0.0 (100)"_s);
    QVERIFY(!shown(u"updatesCatalogLine"_s)); // no world catalog loaded
    QVERIFY(!shown(u"updatesSummaryBox"_s));
    QVERIFY(!shown(u"updatesInstallButton"_s));

    // The second launch switch hides with the first and comes back with its value.
    TVComfortSettings launch = vm.services()->settings();
    launch.autoCheckUpdatesOnLaunch = true;
    launch.autoUpdateChannelCatalogOnLaunch = true;
    vm.services()->setSettings(launch);
    vm.library()->persistLibrary(0);
    QVERIFY(m_fx->savedLibrary().settings.autoUpdateChannelCatalogOnLaunch);
    QTRY_VERIFY(shown(u"updatesAutoCatalogSwitch"_s));
    QVERIFY(shown(u"updatesAutoCatalogSwitch"_s)->property("checked").toBool());
    click(shown(u"updatesAutoCatalogSwitch"_s));
    QTRY_VERIFY(!vm.services()->settings().autoUpdateChannelCatalogOnLaunch);
    QVERIFY(!m_fx->savedLibrary().settings.autoUpdateChannelCatalogOnLaunch);
    click(shown(u"updatesLaunchCheckSwitch"_s));
    QTRY_VERIFY(!vm.services()->settings().autoCheckUpdatesOnLaunch);
    QTRY_VERIFY(!shown(u"updatesAutoCatalogSwitch"_s));
    click(shown(u"updatesLaunchCheckSwitch"_s));
    QTRY_VERIFY(shown(u"updatesAutoCatalogSwitch"_s));
    QVERIFY(!shown(u"updatesAutoCatalogSwitch"_s)->property("checked").toBool());
    QVERIFY(m_fx->savedLibrary().settings.autoCheckUpdatesOnLaunch);

    // Not running from an AppImage: the check downloads and verifies the
    // image, and the button offers to show it.
    QQuickItem *check = shown(u"updatesCheckButton"_s);
    click(check);
    QTRY_VERIFY(vm.services()->isCheckingUpdates());
    QVERIFY(!check->isEnabled());
    QCOMPARE(check->property("text").toString(), u"Checking..."_s);
    QTRY_VERIFY_WITH_TIMEOUT(!vm.services()->isCheckingUpdates(), 30000);
    QTRY_VERIFY(shown(u"updatesSummaryBox"_s));
    QCOMPARE(
        text(u"updatesSummaryText"_s), u"✓ App v2.0.0 downloaded & verified · Channel update available (v2025.07)"_s);
    QCOMPARE(shown(u"updatesSummaryText"_s)->property("color").value<QColor>(), QColor(255, 169, 92));
    QVERIFY(!text(u"updatesCheckedAtText"_s).isEmpty());
    QTRY_COMPARE(text(u"updatesInstallButton"_s), u"Show Verified v2.0.0 in File Manager"_s);

    // From an AppImage the same image installs over it and the app restarts.
    const QString running = m_apps.filePath(u"NimbTV.AppImage"_s);
    const QByteArray old = UpdateFeedFixture::testImage("old");
    {
        QFile f(running);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(old), old.size());
    }
    qputenv("APPIMAGE", QFile::encodeName(running));
    // A slow feed this time: while the check runs, its step replaces the last summary.
    UpdateFeedFixture::serve(m_server, m_key, m_image, "2.0.0", true, 1500);
    click(check);
    QTRY_COMPARE(text(u"updatesStepText"_s), u"1/2 Checking NimbTV app version..."_s);
    QVERIFY(!shown(u"updatesSummaryBox"_s));
    QTRY_VERIFY_WITH_TIMEOUT(!vm.services()->isCheckingUpdates(), 30000);
    QTRY_VERIFY(shown(u"updatesSummaryBox"_s));
    QVERIFY(!shown(u"updatesStepRow"_s));
    QTRY_COMPARE(text(u"updatesInstallButton"_s), u"Install v2.0.0 & Restart"_s);
    int quits = 0;
    vm.services()->onRequestQuit = [&] { ++quits; };
    click(shown(u"updatesInstallButton"_s));
    QTRY_VERIFY_WITH_TIMEOUT(quits == 1, 30000);
    QCOMPARE(readAll(running), m_image);
    QCOMPARE(readAll(running + u".previous"_s), old);
    vm.services()->onRequestQuit = nullptr;

    // A loaded catalog shows its line.
    WorldIPTVCatalogSnapshot catalog;
    catalog.catalogVersion = u"2025.07"_s;
    catalog.channels = { WorldIPTVChannel::make(u"a.tr"_s, u"A"_s, {}, u"TR"_s, { u"general"_s }, std::nullopt,
        std::nullopt, {}, std::nullopt, std::nullopt, std::nullopt, false, std::nullopt, std::nullopt) };
    vm.world()->setWorldCatalog(catalog);
    QTRY_COMPARE(text(u"updatesCatalogText"_s), u"v2025.07 · 1 ch"_s);

    // The language picker switches the view model, the kit and every card text.
    QObject *languages = shown(u"updatesLanguagePicker"_s)->property("model").value<QObject *>();
    auto *languageRows = qobject_cast<QAbstractItemModel *>(languages);
    QVERIFY(languageRows);
    const auto chooseLanguage = [&](const QString &code) {
        for (int row = 0; row < languageRows->rowCount(); ++row)
            if (languageRows->index(row, 0).data(Qt::UserRole + 2).toString() == code)
                return QMetaObject::invokeMethod(languages, "choose", Q_ARG(int, row));
        return false;
    };
    // The card hands the choice to the view model at once, not on the kit's later news.
    QVERIFY(chooseLanguage(u"tr"_s));
    QCOMPARE(vm.language(), NimbLanguage::tr);
    QCOMPARE(NimbLanguage::current(), NimbLanguage::tr);
    QTRY_COMPARE(shown(u"updatesCheckButton"_s)->property("text").toString(), u"Güncellemeleri Denetle"_s);
    QCOMPARE(text(u"updatesCatalogText"_s), u"v2025.07 · 1 kanal"_s);
    QVERIFY(text(u"performanceMemoryLine"_s).contains(u" MB · Canlı önbellek ≤ "_s));
    QVERIFY(chooseLanguage(u"en"_s));
    QCOMPARE(vm.language(), NimbLanguage::en);
    QTRY_COMPARE(shown(u"updatesCheckButton"_s)->property("text").toString(), u"Check for Updates"_s);

    // The logs button opens the versions sheet.
    click(shown(u"updatesLogsButton"_s));
    QTRY_VERIFY(vm.chrome()->isVersionSheetVisible());
    vm.chrome()->setVersionSheetVisible(false);
    mv::settle(m_window);
}

void TestFeatureCards::syncCardSyncsTwoLibrariesThroughAFolder()
{
    QTemporaryDir shared;
    QVERIFY(shared.isValid());
    const QString folder = shared.filePath(u"TV"_s);
    QVERIFY(QDir().mkpath(folder));
    const QString syncFile = QDir(folder).filePath(NimbTVBundleDocument::syncFileName());

    // The other computer syncs into the folder first.
    ops::Fixture other(ops::library({ ops::channel(u"Other Computer News"_s) }));
    other.vm->library()->chooseSyncFolder(QUrl::fromLocalFile(folder));
    QTRY_VERIFY_WITH_TIMEOUT(readAll(syncFile).contains("Other Computer News"), 20000);

    openTab(u"profiles"_s);
    NimbTVViewModel &vm = *m_fx->vm;
    QVERIFY(shown(u"syncHint"_s));
    QVERIFY(!shown(u"syncNowButton"_s));
    QVERIFY(!shown(u"syncFolderName"_s));

    // The folder panel answers with the shared folder.
    QStringList panels;
    const auto answer
        = connect(&vm, &NimbTVViewModel::filePanelRequested, this, [&](const TVFilePanelRequest &request) {
              panels << request.title;
              request.chosen(QUrl::fromLocalFile(folder));
          });
    click(shown(u"syncChooseButton"_s));
    QTRY_COMPARE(text(u"syncFolderName"_s), u"TV"_s);
    disconnect(answer);
    QCOMPARE(panels.size(), 1);
    QVERIFY(shown(u"syncNowButton"_s));
    QVERIFY(shown(u"syncDisableButton"_s));
    QVERIFY(!shown(u"syncChooseButton"_s));
    QVERIFY(!shown(u"syncHint"_s));
    QVERIFY(hasChannel(vm.library()->profiles(), u"Other Computer News"_s));

    // This library's channel reaches the folder and, at its next sync, the other computer.
    QTRY_VERIFY_WITH_TIMEOUT(readAll(syncFile).contains("This Computer Sports"), 20000);
    other.vm->library()->syncWithFolder(false);
    QVERIFY(hasChannel(other.vm->library()->profiles(), u"This Computer Sports"_s));

    click(shown(u"syncNowButton"_s));
    QTRY_COMPARE(m_fx->toastShown(u"Synced with TV"_s), std::optional<bool>(false));
    click(shown(u"syncDisableButton"_s));
    QTRY_VERIFY(shown(u"syncChooseButton"_s));
    QVERIFY(!vm.library()->syncFolderPath());
    QVERIFY(!shown(u"syncFolderName"_s));

    // A subscriptions export becomes channels of the active profile.
    const QString csv = shared.filePath(u"subscriptions.csv"_s);
    {
        QFile out(csv);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("Channel Id,Channel Url,Channel Title\r\n"
                  "UC001,http://www.youtube.com/channel/UC001,Night Sky Live\r\n");
    }
    const auto answerCSV = connect(&vm, &NimbTVViewModel::filePanelRequested, this,
        [&](const TVFilePanelRequest &request) { request.chosen(QUrl::fromLocalFile(csv)); });
    click(shown(u"youTubeCSVImportButton"_s));
    disconnect(answerCSV);
    QTRY_VERIFY(hasChannel({ vm.library()->activeProfile() }, u"Night Sky Live"_s));
    QCOMPARE(m_fx->toastShown(u"Imported 1 YouTube subscription channels."_s), std::optional<bool>(false));

    // The watched and skipped lists: counted, then emptied.
    QStringList watched, skipped;
    for (int i = 0; i < 400; ++i)
        watched << u"w%1"_s.arg(i);
    for (int i = 0; i < 12; ++i)
        skipped << u"s%1"_s.arg(i);
    vm.library()->setWatchedVideoIDs(watched);
    vm.library()->setDislikedVideoIDs(skipped);
    QQuickItem *clear = shown(u"historyClearButton"_s);
    QTRY_COMPARE(clear->property("text").toString(), u"Clear Watched & Skipped (412)"_s);
    QVERIFY(clear->isEnabled());
    click(clear);
    QTRY_COMPARE(clear->property("text").toString(), u"Clear Watched & Skipped (0)"_s);
    QVERIFY(!clear->isEnabled());
    QVERIFY(vm.library()->watchedVideoIDs().isEmpty());
    QVERIFY(shown(u"youTubeCSVImportButton"_s)->isEnabled());
    other.tearDownViewModel();
}

void TestFeatureCards::settingsTabScreenshot()
{
    openTab(u"comfort"_s);
    QQuickItem *tab = shown(u"sidebarComfortContent"_s);
    QVERIFY(tab);
    // The whole tab, past the part the sidebar scrolls to.
    const QSharedPointer<QQuickItemGrabResult> grab = tab->grabToImage();
    QVERIFY(grab);
    QSignalSpy ready(grab.data(), &QQuickItemGrabResult::ready);
    QVERIFY(ready.wait(5000));
    QImage image(grab->image().size(), QImage::Format_ARGB32);
    image.fill(QColor(22, 30, 70));
    QPainter(&image).drawImage(0, 0, grab->image());
    QVERIFY(image.save(QDir(NimbTestEnvironment::screenshotDir()).filePath(u"settings-cards.png"_s)));
}

// The Help menu's "Check for Updates..." opens the settings tab and starts a
// check: the tab shows the card where the check's step and then its result
// appear, not the top of the tab.
void TestFeatureCards::checkFromTheHelpMenuShowsTheUpdatesCard()
{
    openTab(u"channels"_s);
    auto *area = qobject_cast<QQuickItem *>(ViewsTestSupport::itemNamed(m_window, "sidebarScroll"));
    QVERIFY(area);
    const auto inView = [&](const QString &name) {
        QQuickItem *item = shown(name);
        if (!item)
            return false;
        const QRectF at = item->mapRectToItem(area, QRectF(0, 0, item->width(), item->height()));
        return at.top() >= 0 && at.bottom() <= area->height();
    };
    NimbTVViewModel &vm = *m_fx->vm;
    UpdateFeedFixture::serve(m_server, m_key, m_image, "2.0.0", true, 1500);
    // What the menu item does.
    vm.setSelectedSidebarTab(TVSidebarTab::comfort);
    vm.chrome()->setSidebarVisible(true);
    vm.services()->checkForUpdatesNow();
    QTRY_VERIFY(shown(u"updatesStepRow"_s));
    QTRY_VERIFY(inView(u"updatesStepRow"_s));
    QVERIFY(inView(u"updatesCheckButton"_s));
    QVERIFY(m_window->grabWindow().save(
        QDir(NimbTestEnvironment::screenshotDir()).filePath(u"settings-update-check.png"_s)));
    QTRY_VERIFY_WITH_TIMEOUT(!vm.services()->isCheckingUpdates(), 30000);
    QTRY_VERIFY(inView(u"updatesSummaryBox"_s));
    QVERIFY(m_window->grabWindow().save(
        QDir(NimbTestEnvironment::screenshotDir()).filePath(u"settings-update-result.png"_s)));
}

NIMB_TEST_GUI_MAIN(TestFeatureCards)
#include "tst_feature_cards.moc"
