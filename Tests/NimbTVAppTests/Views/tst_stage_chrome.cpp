// The stage's small chrome under Xvfb in the main window, on the real view
// model and engine services:
// - the radio card stands in for the picture while the primary slot plays
//   sound only (radio mode on a loopback HLS station), and on its own shows
//   what it is given: badge, title (two lines at most), creator, and the
//   waveform or radio symbol;
// - the update banner follows a loopback release feed offering a newer,
//   signed test AppImage: on offer, downloading (spinner, no clicks) and
//   ready; dismiss hides it, its button installs over a temporary AppImage;
// - the top bar at window widths from 800, beside the sidebar or not, in both
//   languages: its halves keep apart, Record and the layout switcher stay,
//   the round buttons that do not fit act from its "more" menu;
// - in the mini-TV corner the hover bar's last button leaves that mode.
// Any QML warning fails the test. Keeps m-radio-card.png,
// m-update-banner-{available,downloading,ready}.png, top-bar-*.png and
// m-mini-tv-exit.png in the screenshot folder.

#include "../ViewModel/UpdateFeedFixture.h"
#include "TVStageController.h"
#include "../ViewModel/ViewModelOpsFixture.h"
#include "MainViewTestSupport.h"
#include "NimbLoopbackHttpServer.h"
#include "NimbTVViews.h"
#include "NimbTestEnvironment.h"
#include "PlaybackFixtures.h"
#include "TVChromeUIState.h"
#include "TVServicesController.h"
#include "TVSlotPlayer.h"
#include "TVVideoSurface.h"
#include "ViewsTestSupport.h"

#include <NimbTestMain.h>

#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
namespace mv = MainViewTestSupport;

namespace {

const NimbAppVersion kRunning{u"1.0.0"_s, u"100"_s};
const QString kCatalogPath = u"/api/v1/tv/catalog.json"_s;
const QString kFeedPath = u"/appcast/nimbtv.xml"_s;

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestStageChrome : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void radioCardShowsWhatItIsGiven_data();
    void radioCardShowsWhatItIsGiven();
    void radioModeShowsTheCardForThePrimarySlot();
    void updateBannerFollowsTheReleaseFeed();
    void topBarFitsEveryWidth_data();
    void topBarFitsEveryWidth();
    void miniTVHoverBarLeavesTheMiniTV();

private:
    QQuickItem *shown(const QString &name) const { return mv::shown(m_window->contentItem(), name); }
    QString text(const QString &name) const
    {
        QQuickItem *item = shown(name);
        return item ? item->property("text").toString() : u"<hidden>"_s;
    }
    void click(QQuickItem *target) { mv::click(m_window, target); }
    void keepScreenshot(const QString &name)
    {
        mv::settle(m_window);
        const QImage image = m_window->grabWindow();
        QVERIFY(!image.isNull());
        QVERIFY(image.save(QDir(NimbTestEnvironment::screenshotDir()).filePath(name)));
    }
    // A feed offering `version` with `summary` (none when empty) and no
    // download: the banner offers it and nothing is fetched.
    void serveFeedWithoutImage(const QByteArray &version, const QByteArray &summary)
    {
        const QByteArray description = summary.isEmpty() ? QByteArray() : "<description>" + summary + "</description>";
        m_server.route(kFeedPath,
            NimbLoopbackHttpServer::Response::ok(
                "<rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel><item>"
                "<title>NimbTV " + version + "</title>" + description + "<sparkle:shortVersionString>" + version
                    + "</sparkle:shortVersionString><sparkle:version>200</sparkle:version></item></channel></rss>",
                "application/rss+xml"));
    }

    NimbLoopbackHttpServer m_server;
    UpdateFeedFixture::SigningKey m_key;
    QByteArray m_image = UpdateFeedFixture::testImage("new");
    QTemporaryDir m_media;
    QTemporaryDir m_apps;
    std::unique_ptr<TVVideoSurface> m_surface;
    std::unique_ptr<ops::Fixture> m_fx;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
};

void TestStageChrome::initTestCase()
{
    ViewsTestSupport::QmlWarningRecorder::install();
    NimbLanguage::setCurrent(NimbLanguage::en);
    qunsetenv("APPIMAGE");
    if (PlaybackFixtures::ffmpegPath().isEmpty())
        NIMB_SKIP_MISSING("ffmpeg is not installed");
    QVERIFY(m_media.isValid());
    QVERIFY(m_apps.isValid());
    QVERIFY(m_server.listen());
    QVERIFY(PlaybackFixtures::makeVodHLS(m_media.path(), 60, 2, u"320x180"_s));
    PlaybackFixtures::serveFolder(m_server, u"jazz"_s, m_media.path(), 40);
    UpdateFeedFixture::serve(m_server, m_key, m_image, "2.4.1");
    m_server.route(kCatalogPath, NimbLoopbackHttpServer::Response::withStatus(404));

    // Channel 7 is the station; the six before it never answer.
    QList<TVChannel> channels;
    for (int i = 1; i <= 6; ++i)
        channels << ops::channel(u"Quiet %1"_s.arg(i));
    channels << ops::channel(u"Jazz"_s, TVChannelSourceKind::iptvStream, {},
                             m_server.url(u"/jazz/index.m3u8"_s).toString());
    TVLibrarySnapshot seed = ops::library(channels);
    seed.quenvarisCatalogURL = m_server.url(kCatalogPath).toString();
    m_surface = std::make_unique<TVVideoSurface>();
    m_fx = std::make_unique<ops::Fixture>(seed);
    m_fx->vm->services()->setRunningAppVersion(kRunning);
    m_fx->updates->setPublicKeyBase64(m_key.publicBase64());
    m_fx->vm->storeLanguage(NimbLanguage::en);
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_window = mv::showMainView(*m_engine, m_fx->vm.get(), *m_surface, QSize(960, 600));
    QVERIFY(m_window);
}

void TestStageChrome::init()
{
    NimbLanguage::setCurrent(NimbLanguage::en);
    if (m_fx)
        m_fx->vm->storeLanguage(NimbLanguage::en);
}

void TestStageChrome::cleanup()
{
    QVERIFY2(ViewsTestSupport::QmlWarningRecorder::warnings().isEmpty(),
        qPrintable(ViewsTestSupport::QmlWarningRecorder::warnings().join(QLatin1Char('\n'))));
}

void TestStageChrome::cleanupTestCase()
{
    qunsetenv("APPIMAGE");
    m_engine.reset();
    if (m_fx)
        m_fx->tearDownViewModel();
    m_fx.reset();
    m_surface.reset();
    ViewsTestSupport::QmlWarningRecorder::uninstall();
}

void TestStageChrome::radioCardShowsWhatItIsGiven_data()
{
    QTest::addColumn<QVariantMap>("given");
    QTest::addColumn<QString>("badge");   // <hidden>: no badge
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("creator"); // <hidden>: no creator line
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<int>("titleLines");

    const QString longTitle = u"A very long evening programme of slow jazz standards and late night conversations "
                              "with the musicians who recorded them in the small studios of the old town"_s;
    QTest::newRow("nothing: emblem and the fallback title")
        << QVariantMap{} << u"<hidden>"_s << u"Radio Broadcast"_s << u"<hidden>"_s << u"radio.fill"_s << 1;
    QTest::newRow("nothing in Turkish")
        << QVariantMap{{u"language"_s, u"tr"_s}} << u"<hidden>"_s << u"Radyo Yayını"_s << u"<hidden>"_s
        << u"radio.fill"_s << 1;
    QTest::newRow("channel and programme, playing")
        << QVariantMap{{u"channelNumber"_s, u"07"_s}, {u"channelName"_s, u"Jazz"_s},
                       {u"programTitle"_s, u"Blue Hour"_s}, {u"programCreator"_s, u"Ada Quill"_s},
                       {u"isPlaying"_s, true}}
        << u"CH 07 · Jazz"_s << u"Blue Hour"_s << u"Ada Quill"_s << u"waveform"_s << 1;
    QTest::newRow("empty creator: no creator line")
        << QVariantMap{{u"programTitle"_s, u"Blue Hour"_s}, {u"programCreator"_s, QString()}}
        << u"<hidden>"_s << u"Blue Hour"_s << u"<hidden>"_s << u"radio.fill"_s << 1;
    QTest::newRow("long title: two lines, then cut")
        << QVariantMap{{u"programTitle"_s, longTitle}, {u"programCreator"_s, u"Ada Quill"_s}}
        << u"<hidden>"_s << longTitle << u"Ada Quill"_s << u"radio.fill"_s << 2;
}

void TestStageChrome::radioCardShowsWhatItIsGiven()
{
    QFETCH(QVariantMap, given);
    QFETCH(QString, badge);
    QFETCH(QString, title);
    QFETCH(QString, creator);
    QFETCH(QString, symbol);
    QFETCH(int, titleLines);

    QQmlComponent component(m_engine.get());
    component.setData("import QtQuick\nimport NimbTV\nTVRadioStageCard { width: 800; height: 500 }", QUrl());
    std::unique_ptr<QObject> object(component.createWithInitialProperties(given));
    auto *card = qobject_cast<QQuickItem *>(object.get());
    QVERIFY2(card, qPrintable(component.errorString()));
    card->setParentItem(m_window->contentItem());
    card->setZ(1000);
    mv::settle(m_window);
    const auto textOf = [&](const QString &name) {
        QQuickItem *item = mv::shown(card, name);
        return item ? item->property("text").toString() : u"<hidden>"_s;
    };
    QCOMPARE(textOf(u"radioCardBadgeText"_s), badge);
    QCOMPARE(textOf(u"radioCardTitle"_s), title);
    QCOMPARE(textOf(u"radioCardCreator"_s), creator);
    QCOMPARE(mv::shown(card, u"radioCardSymbol"_s)->property("name").toString(), symbol);
    QQuickItem *titleItem = mv::shown(card, u"radioCardTitle"_s);
    QCOMPARE(titleItem->property("lineCount").toInt(), titleLines);
    QVERIFY(titleItem->width() <= 440);
    QCOMPARE(titleItem->property("truncated").toBool(), titleLines == 2);
}

void TestStageChrome::radioModeShowsTheCardForThePrimarySlot()
{
    NimbTVViewModel &vm = *m_fx->vm;
    QQuickItem *surface = ViewsTestSupport::itemNamed(m_window, "primarySurface");
    vm.stage()->tuneChannelNumber(7);
    QTRY_VERIFY_WITH_TIMEOUT(vm.stage()->primarySlot()->isPlaying(), 20000);
    QVERIFY(!shown(u"radioStageCard"_s));
    QVERIFY(surface->isVisible());

    vm.services()->toggleRadioMode();
    QTRY_VERIFY(shown(u"radioStageCard"_s));
    QVERIFY(!surface->isVisible());
    QCOMPARE(text(u"radioCardBadgeText"_s), u"CH 07 · Jazz"_s);
    QTRY_VERIFY_WITH_TIMEOUT(vm.stage()->primarySlot()->isPlaying(), 20000);
    QTRY_COMPARE(shown(u"radioCardSymbol"_s)->property("name").toString(), u"waveform"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!vm.chrome()->isOSDVisible(), 10000);
    keepScreenshot(u"m-radio-card.png"_s);

    // Paused: the radio symbol, nothing else changes.
    const QString title = text(u"radioCardTitle"_s);
    vm.stage()->primarySlot()->togglePlayPause();
    QTRY_VERIFY(!vm.stage()->primarySlot()->isPlaying());
    QTRY_COMPARE(shown(u"radioCardSymbol"_s)->property("name").toString(), u"radio.fill"_s);
    QCOMPARE(text(u"radioCardBadgeText"_s), u"CH 07 · Jazz"_s);
    QCOMPARE(text(u"radioCardTitle"_s), title);

    // Video again: the picture comes back in the card's place.
    vm.services()->toggleRadioMode();
    QTRY_VERIFY(!shown(u"radioStageCard"_s));
    QTRY_VERIFY(surface->isVisible());
}

void TestStageChrome::updateBannerFollowsTheReleaseFeed()
{
    NimbTVViewModel &vm = *m_fx->vm;
    QVERIFY(!shown(u"updateBanner"_s));

    // On offer, no image to fetch: "Update Now", with the summary line.
    serveFeedWithoutImage("2.4.1", "Faster guide, calmer zapping.");
    vm.services()->checkForUpdatesNow();
    QTRY_VERIFY_WITH_TIMEOUT(!vm.services()->isCheckingUpdates(), 20000);
    QTRY_VERIFY(shown(u"updateBanner"_s));
    QCOMPARE(text(u"updateBannerTitle"_s), u"NimbTV v2.4.1 Update Available"_s);
    QCOMPARE(text(u"updateBannerSummary"_s), u"Faster guide, calmer zapping."_s);
    QCOMPARE(text(u"updateBannerInstallButton"_s), u"Update Now"_s);
    QVERIFY(shown(u"updateBannerInstallButton"_s)->isEnabled());
    QVERIFY(!shown(u"updateBannerProgress"_s));
    keepScreenshot(u"m-update-banner-available.png"_s);
    vm.storeLanguage(NimbLanguage::tr);
    QTRY_COMPARE(text(u"updateBannerTitle"_s), u"NimbTV v2.4.1 Güncellemesi Hazır"_s);
    QCOMPARE(text(u"updateBannerInstallButton"_s), u"Şimdi Güncelle"_s);
    vm.storeLanguage(NimbLanguage::en);

    // Dismissed: gone until a check offers a release again.
    click(shown(u"updateBannerDismissButton"_s));
    QTRY_VERIFY(!shown(u"updateBanner"_s));
    QVERIFY(vm.services()->isUpdateBannerDismissed());

    // A release with a signed image, fetched slowly: the check offers it again
    // and downloads it; meanwhile the button spins and takes no clicks.
    UpdateFeedFixture::serve(m_server, m_key, m_image, "2.4.1");
    const QString imagePath = u"/NimbTV-2.4.1.AppImage"_s;
    NimbLoopbackHttpServer::Response slowImage = NimbLoopbackHttpServer::Response::ok(m_image);
    slowImage.delayMs = 4000;
    m_server.route(imagePath, slowImage);
    vm.services()->checkForUpdatesNow();
    QTRY_VERIFY_WITH_TIMEOUT(vm.services()->isDownloadingOrInstallingAppUpdate(), 20000);
    QTRY_VERIFY(shown(u"updateBanner"_s));
    QVERIFY(!shown(u"updateBannerSummary"_s)); // this feed has none
    QQuickItem *install = shown(u"updateBannerInstallButton"_s);
    QCOMPARE(install->property("text").toString(), u"Update Now"_s);
    QVERIFY(!install->isEnabled());
    QVERIFY(shown(u"updateBannerProgress"_s));
    keepScreenshot(u"m-update-banner-downloading.png"_s);
    // The dismiss button still works while the image comes in.
    click(shown(u"updateBannerDismissButton"_s));
    QTRY_VERIFY(!shown(u"updateBanner"_s));
    vm.services()->setIsUpdateBannerDismissed(false);
    QTRY_VERIFY(shown(u"updateBanner"_s));

    // Verified and stored: "Install & Restart", which installs over the
    // running AppImage and asks to quit.
    QTRY_VERIFY_WITH_TIMEOUT(!vm.services()->isCheckingUpdates(), 30000);
    QVERIFY(vm.services()->downloadedAppUpdateFileURL());
    QTRY_COMPARE(text(u"updateBannerInstallButton"_s), u"Install & Restart"_s);
    QVERIFY(shown(u"updateBannerInstallButton"_s)->isEnabled());
    QVERIFY(!shown(u"updateBannerProgress"_s));
    keepScreenshot(u"m-update-banner-ready.png"_s);
    vm.storeLanguage(NimbLanguage::tr);
    QTRY_COMPARE(text(u"updateBannerInstallButton"_s), u"Kur & Yeniden Başlat"_s);
    vm.storeLanguage(NimbLanguage::en);

    const QString running = m_apps.filePath(u"NimbTV.AppImage"_s);
    {
        QFile f(running);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QByteArray old = UpdateFeedFixture::testImage("old");
        QCOMPARE(f.write(old), old.size());
    }
    qputenv("APPIMAGE", QFile::encodeName(running));
    int quits = 0;
    vm.services()->onRequestQuit = [&] { ++quits; };
    click(shown(u"updateBannerInstallButton"_s));
    QTRY_VERIFY_WITH_TIMEOUT(quits == 1, 30000);
    QCOMPARE(readAll(running), m_image);
    vm.services()->onRequestQuit = nullptr;
    qunsetenv("APPIMAGE");

    // The mini TV has no banner.
    vm.setIsCompactMiniTV(true);
    QTRY_VERIFY(!shown(u"updateBanner"_s));
    vm.setIsCompactMiniTV(false);
    QTRY_VERIFY(shown(u"updateBanner"_s));
    vm.services()->setIsUpdateBannerDismissed(true);
}

void TestStageChrome::topBarFitsEveryWidth_data()
{
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<bool>("sidebar");
    QTest::addColumn<QString>("language");
    // 1: every round button on the bar; 0: some in the "more" menu; -1: either.
    QTest::addColumn<int>("allOnBar");
    for (const QString &language : {u"en"_s, u"tr"_s}) {
        QTest::addRow("1600, no sidebar, %s", qPrintable(language)) << 1600 << false << language << 1;
        QTest::addRow("1600 beside the sidebar, %s", qPrintable(language)) << 1600 << true << language << 1;
        QTest::addRow("1240 beside the sidebar, %s", qPrintable(language)) << 1240 << true << language << -1;
        QTest::addRow("960, no sidebar, %s", qPrintable(language)) << 960 << false << language << -1;
        QTest::addRow("960 beside the sidebar, %s", qPrintable(language)) << 960 << true << language << 0;
        QTest::addRow("800, no sidebar, %s", qPrintable(language)) << 800 << false << language << -1;
        QTest::addRow("800 beside the sidebar, %s", qPrintable(language)) << 800 << true << language << 0;
    }
}

// At every window width from 800 the top bar's two halves keep apart, Record
// and the layout switcher stay on it, and every round button is either on the
// bar or in its "more" menu, from where it acts as on the bar.
void TestStageChrome::topBarFitsEveryWidth()
{
    QFETCH(int, windowWidth);
    QFETCH(bool, sidebar);
    QFETCH(QString, language);
    QFETCH(int, allOnBar);
    NimbTVViewModel &vm = *m_fx->vm;
    vm.services()->setIsUpdateBannerDismissed(true);
    vm.setLanguage(language == u"tr"_s ? NimbLanguage::tr : NimbLanguage::en);
    vm.chrome()->setSidebarVisible(sidebar);
    m_window->resize(windowWidth, 600);
    auto restore = qScopeGuard([&] {
        vm.setLanguage(NimbLanguage::en);
        QTest::keyClick(m_window, Qt::Key_Escape);
        m_window->resize(960, 600);
        vm.chrome()->setSidebarVisible(false);
        vm.chrome()->setGuideVisible(false);
    });
    QTRY_COMPARE(m_window->width(), windowWidth);
    QQuickItem *bar = shown(u"unifiedTopBar"_s);
    QVERIFY(bar);
    QQuickItem *stage = ViewsTestSupport::itemNamed(m_window, "broadcastStage");
    QTRY_COMPARE(stage->width() < windowWidth - 300, sidebar);
    mv::settle(m_window);
    const auto sceneRect = [](QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
    const auto describe = [](const QRectF &r) { return u"[%1 … %2]"_s.arg(r.left()).arg(r.right()); };
    const QRectF barRect = sceneRect(bar);

    QQuickItem *record = shown(u"topBarRecordButton"_s);
    QQuickItem *switcher = shown(u"layoutSwitcher"_s);
    QQuickItem *profile = shown(u"profileMenuButton"_s);
    QQuickItem *trailing = shown(u"trailingControls"_s);
    QVERIFY2(record && record->width() > 40, "Record stays on the bar");
    QVERIFY(switcher && profile && trailing);
    // The halves keep apart and inside the bar.
    const QRectF trailingRect = sceneRect(trailing);
    QVERIFY2(sceneRect(profile).right() + 8 <= trailingRect.left(),
             qPrintable(describe(sceneRect(profile)) + describe(trailingRect)));
    QVERIFY2(trailingRect.right() <= barRect.right() - 11, qPrintable(describe(trailingRect) + describe(barRect)));
    QVERIFY2(sceneRect(profile).left() >= barRect.left(), qPrintable(describe(sceneRect(profile))));
    // Shown controls of the trailing half do not overlap one another.
    qreal end = trailingRect.left();
    for (QQuickItem *child : trailing->childItems()) {
        if (!child->isVisible() || child->width() <= 0)
            continue;
        const QRectF r = sceneRect(child);
        QVERIFY2(r.left() >= end - 0.5, qPrintable(child->objectName() + describe(r)));
        end = r.right();
    }
    // The profile's name shows, whole when the bar has room for every button.
    QQuickItem *name = shown(u"activeProfileName"_s);
    QVERIFY(name && name->width() > 10);

    const QStringList buttons = {u"worldAtlasButton"_s, u"quickJumpButton"_s, u"guideButton"_s, u"remoteButton"_s,
                                 u"phoneRemoteButton"_s, u"fullScreenButton"_s, u"miniTVButton"_s, u"pinButton"_s,
                                 u"sidebarButton"_s};
    QStringList onBar;
    for (const QString &button : buttons)
        if (mv::shown(bar, button))
            onBar << button;
    QVERIFY(onBar.contains(u"sidebarButton"_s)); // the sidebar can always be closed from the bar
    QQuickItem *more = shown(u"topBarMoreButton"_s);
    if (allOnBar >= 0)
        QCOMPARE(!more, allOnBar == 1);
    keepScreenshot(u"top-bar-%1%2-%3.png"_s.arg(windowWidth).arg(sidebar ? u"-sidebar"_s : QString()).arg(language));
    if (!more) {
        QCOMPARE(onBar, buttons);
        QCOMPARE(name->width(), name->implicitWidth());
        return;
    }

    // The rest are in the "more" menu, each once, and act from there.
    const auto inMenu = [&] {
        QStringList found;
        for (const QString &button : buttons)
            if (shown(u"topBarMore_"_s + button))
                found << button;
        return found;
    };
    click(more);
    QTRY_COMPARE(inMenu().size() + onBar.size(), buttons.size());
    const QStringList moved = inMenu();
    for (const QString &button : moved)
        QVERIFY2(!onBar.contains(button), qPrintable(button));
    keepScreenshot(u"top-bar-%1%2-%3-more.png"_s.arg(windowWidth).arg(sidebar ? u"-sidebar"_s : QString()).arg(language));
    if (moved.contains(u"guideButton"_s)) {
        QVERIFY(!vm.chrome()->isGuideVisible());
        click(shown(u"topBarMore_guideButton"_s));
        QTRY_VERIFY(vm.chrome()->isGuideVisible());
    } else {
        QTest::keyClick(m_window, Qt::Key_Escape);
    }
    QTRY_VERIFY(inMenu().isEmpty());
}

void TestStageChrome::miniTVHoverBarLeavesTheMiniTV()
{
    NimbTVViewModel &vm = *m_fx->vm;
    vm.services()->setIsUpdateBannerDismissed(true);
    m_window->resize(420, 245);
    vm.toggleCompactMiniTV();
    QVERIFY(vm.isCompactMiniTV());
    QQuickItem *stage = ViewsTestSupport::itemNamed(m_window, "broadcastStage");
    QTRY_VERIFY(stage->width() == 420 && stage->height() == 245);
    mv::settle(m_window);
    QTest::mouseMove(m_window, stage->mapToScene(QPointF(stage->width() / 2, stage->height() / 2)).toPoint());
    QTRY_VERIFY(shown(u"miniTVHoverBar"_s));
    QVERIFY(!shown(u"unifiedTopBar"_s));
    QQuickItem *exit = shown(u"miniTVExit"_s);
    QVERIFY(exit);
    // The exit button keeps to the trailing edge, inside the window.
    const QPointF exitEnd = exit->mapToScene(QPointF(exit->width(), 0));
    QVERIFY(exitEnd.x() <= 420);
    QVERIFY(exitEnd.x() > 420 - 40);

    // Its tooltip names it in the window's language; the pointer over it shows it.
    QCOMPARE(exit->property("help").toString(), u"Exit Mini TV"_s);
    vm.storeLanguage(NimbLanguage::tr);
    QTRY_COMPARE(exit->property("help").toString(), u"Mini TV'den Çık"_s);
    vm.storeLanguage(NimbLanguage::en);
    QTRY_COMPARE(exit->property("help").toString(), u"Exit Mini TV"_s);
    QTest::mouseMove(m_window, exit->mapToScene(QPointF(exit->width() / 2, exit->height() / 2)).toPoint());
    QTRY_VERIFY(exit->property("containsMouse").toBool());
    QTest::qWait(800); // the tooltip's delay, for the picture
    keepScreenshot(u"m-mini-tv-exit.png"_s);

    click(exit);
    QTRY_VERIFY(!vm.isCompactMiniTV());
    QTRY_VERIFY(shown(u"unifiedTopBar"_s));
    QVERIFY(!shown(u"miniTVHoverBar"_s));
    m_window->resize(960, 600);
}

NIMB_TEST_GUI_MAIN(TestStageChrome)
#include "tst_stage_chrome.moc"
