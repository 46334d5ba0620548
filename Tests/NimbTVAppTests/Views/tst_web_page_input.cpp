// A broadcaster's page in the whole application under Xvfb (the real delegate,
// window, key filter and menus) on real QtWebEngine pages from a loopback
// site, driven by real keys and clicks: text typed into a page's field stays
// in the page (no television key acts while the page has the keyboard, but
// the Esc chain and the window's shortcuts with a modifier still do); Esc
// leaves a player's own full screen before the window's; a focused web tile
// of a 2 × 2 wall leaves the pointer to its page and is still expanded from
// its frame; a tile's page is muted by the engine itself unless its tile has
// the focus. Chromium maps every host name to 127.0.0.1 for this test (its
// environment); nothing leaves the machine.
//
// Keeps web-tile-focused-2x2.png and web-page-own-full-screen.png in the
// screenshot folder.

#include "AppLaunchTestSupport.h"
#include "MainViewTestSupport.h"
#include "NimbLanguage.h"
#include "NimbLoopbackHttpServer.h"
#include "NimbTVViewModel.h"
#include "NimbTestEnvironment.h"
#include "NimbTestMain.h"
#include "NimbWebBroadcastCoordinator.h"
#include "TVChromeUIState.h"
#include "TVLibraryController.h"
#include "TVMultiviewController.h"
#include "TVStageController.h"
#include "TVWebBroadcastUIState.h"
#include "ViewsTestSupport.h"
#include "WebBroadcastTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <gst/gst.h>

#include <memory>

using namespace Qt::StringLiterals;
using WebBroadcastTestSupport::evaluate;

namespace {

constexpr int kLoadMs = 30000;

// A field in the middle of the page, a button below it that counts its
// clicks in the document (the page's own scripts and ours share the DOM) and,
// lower still, a player's full screen button.
const QByteArray kFormPage = R"HTML(<!doctype html><html><head><meta charset="utf-8"><title>Form</title>
<style>html, body { margin: 0; height: 100%; background: #14203a; color: #e8eefc; font: 15px sans-serif; }
#field { position: absolute; left: 30%; top: 30%; width: 40%; height: 30px; }
#press { position: absolute; left: 30%; top: 58%; width: 40%; height: 36px; }
#player { position: absolute; left: 30%; top: 76%; width: 40%; height: 36px; background: #2a3b66; }
#full { width: 100%; height: 36px; }</style></head>
<body><input id="field" autocomplete="off">
<button id="press" onclick="this.dataset.clicks = String(Number(this.dataset.clicks || 0) + 1)">Press</button>
<div id="player"><button id="full" onclick="document.getElementById('player').requestFullscreen()">Full screen</button></div>
<script>window.addEventListener('blur', () => { document.body.dataset.blurs = String(Number(document.body.dataset.blurs || 0) + 1); });</script>
</body></html>)HTML";

enum class Placement { stage, focusedTile };

} // namespace

Q_DECLARE_METATYPE(Placement)

class TestWebPageInput : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void typingStaysInThePage_data();
    void typingStaysInThePage();
    void escapeLeavesThePagesOwnFullScreen_data();
    void escapeLeavesThePagesOwnFullScreen();
    void focusedWebTileLeavesThePointerToThePage();
    void tilePageIsMutedByTheEngineUnlessFocused();

private:
    NimbTVViewModel *vm() const { return m_delegate->viewModel(); }
    QQuickItem *find(const QString &name) const { return ViewsTestSupport::childNamed(m_window->contentItem(), name); }
    // Puts the form page in the 2 × 2 wall's slot 1 and returns that tile.
    QQuickItem *pageInTile(int focusedSlot);
    // Shows the form page on the stage, or in the 2 × 2 wall's focused slot 1,
    // and returns its web view once loaded.
    QQuickItem *showPage(Placement placement);
    // The page's web view and coordinator inside a placement, once the page has loaded.
    QQuickItem *loadedPage(QQuickItem *placement);
    NimbWebBroadcastCoordinator *coordinatorOf(QQuickItem *web) const;
    // A real click at a fraction of the item's size.
    void clickAt(QQuickItem *item, QPointF fraction, bool twice = false);
    int pageClicks(NimbWebBroadcastCoordinator *coordinator);

    QTemporaryDir m_dir;
    NimbLoopbackHttpServer m_server;
    std::unique_ptr<NimbTVAppDelegate> m_delegate;
    std::unique_ptr<NimbAppMenuController> m_menus;
    QQuickWindow *m_window = nullptr;
};

void TestWebPageInput::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "runs under xvfb-run");
    QVERIFY(m_dir.isValid());
    QVERIFY(m_server.listen());
    m_server.route(u"/form.html"_s, NimbLoopbackHttpServer::Response::ok(kFormPage, "text/html; charset=utf-8"));
    gst_init(nullptr, nullptr);
    ViewsTestSupport::QmlWarningRecorder::install();
    NimbLanguage::setCurrent(NimbLanguage::en);

    NimbTVAppDelegate::Options options;
    options.libraryPath = m_dir.filePath(u"library/library.json"_s);
    m_delegate = std::make_unique<NimbTVAppDelegate>(options);
    m_menus = AppLaunchTestSupport::launchWithMenus(*m_delegate, m_window);
    QVERIFY(m_window);
    m_window->resize(1280, 760);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));

    // A wall has channels to show, and a digit would have something to tune.
    AppLaunchTestSupport::importClosedPortStations(vm(), 6);
}

void TestWebPageInput::init()
{
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    vm()->chrome()->setSidebarVisible(false);
    m_server.clearLog();
}

void TestWebPageInput::cleanup()
{
    if (m_delegate->windowController()->isFullScreen())
        m_delegate->windowController()->toggleFullScreen();
    vm()->multiview()->setMultiviewLayout(MultiviewLayout::single);
    vm()->stage()->closeOfficialWebBroadcast();
    vm()->stage()->setActiveWorldChannel(std::nullopt);
    vm()->chrome()->setRemoteVisible(false);
    QTRY_VERIFY(!find(u"webBroadcastWebView"_s));
    QVERIFY2(ViewsTestSupport::QmlWarningRecorder::warnings().isEmpty(),
             qPrintable(ViewsTestSupport::QmlWarningRecorder::warnings().join(QLatin1Char('\n'))));
}

void TestWebPageInput::cleanupTestCase()
{
    AppLaunchTestSupport::quit(m_delegate, m_menus);
    ViewsTestSupport::QmlWarningRecorder::uninstall();
}

QQuickItem *TestWebPageInput::pageInTile(int focusedSlot)
{
    vm()->multiview()->setMultiviewLayout(MultiviewLayout::quad);
    [&] { QTRY_VERIFY_WITH_TIMEOUT(find(u"multiviewTile3"_s), 20000); }();
    vm()->multiview()->focusMultiviewSlot(focusedSlot);
    vm()->multiview()->assignOfficialWebBroadcast(m_server.url(u"/form.html"_s), 1);
    QQuickItem *tile = find(u"multiviewTile1"_s);
    [&] { QTRY_VERIFY(tile && ViewsTestSupport::childNamed(tile, u"webBroadcastTile"_s)); }();
    return tile;
}

QQuickItem *TestWebPageInput::loadedPage(QQuickItem *placement)
{
    QQuickItem *web = nullptr;
    [&] {
        QVERIFY(placement);
        QTRY_VERIFY((web = ViewsTestSupport::childNamed(placement, u"webBroadcastWebView"_s)));
        QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount(u"/form.html"_s) > 0
                                     && !web->property("loading").toBool()
                                     && evaluate(coordinatorOf(web), u"!!document.getElementById('press')"_s).toBool(),
                                 kLoadMs);
    }();
    return web;
}

NimbWebBroadcastCoordinator *TestWebPageInput::coordinatorOf(QQuickItem *web) const
{
    for (QQuickItem *it = web; it; it = it->parentItem())
        if (auto *coordinator = it->property("coordinator").value<NimbWebBroadcastCoordinator *>())
            return coordinator;
    qFatal("no coordinator above the web view");
    return nullptr;
}

void TestWebPageInput::clickAt(QQuickItem *item, QPointF fraction, bool twice)
{
    MainViewTestSupport::settle(m_window);
    const QPoint at = item->mapToScene(QPointF(item->width() * fraction.x(), item->height() * fraction.y())).toPoint();
    QTest::mouseMove(m_window, at);
    if (twice)
        QTest::mouseDClick(m_window, Qt::LeftButton, Qt::NoModifier, at);
    else
        QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, at);
}

int TestWebPageInput::pageClicks(NimbWebBroadcastCoordinator *coordinator)
{
    return evaluate(coordinator, u"Number(document.getElementById('press').dataset.clicks || 0)"_s).toInt();
}

QQuickItem *TestWebPageInput::showPage(Placement placement)
{
    if (placement == Placement::focusedTile)
        return loadedPage(pageInTile(1));
    // As the user opens it (the channel's own stream stops; no retune of it
    // replaces the page later).
    WorldIPTVChannel channel;
    channel.id = u"form-tv"_s;
    channel.name = u"Form TV"_s;
    channel.countryCode = u"DE"_s;
    channel.officialWebURLString = m_server.url(u"/form.html"_s).toString();
    vm()->stage()->openOfficialWebBroadcast(channel);
    QQuickItem *stagePage = nullptr;
    [&] { QTRY_VERIFY((stagePage = find(u"webStagePage"_s))); }();
    return stagePage ? loadedPage(stagePage) : nullptr;
}

void TestWebPageInput::typingStaysInThePage_data()
{
    QTest::addColumn<Placement>("placement");
    QTest::newRow("page on the stage") << Placement::stage;
    QTest::newRow("page in the focused tile of a 2x2 wall") << Placement::focusedTile;
}

void TestWebPageInput::typingStaysInThePage()
{
    QFETCH(Placement, placement);
    QQuickItem *web = showPage(placement);
    QVERIFY(web);
    const QPointer<NimbWebBroadcastCoordinator> page = coordinatorOf(web);

    // Click into the page's field; the page gets the keyboard.
    clickAt(web, QPointF(0.5, 0.3) + QPointF(0, 15 / web->height()));
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(page, u"document.activeElement ? document.activeElement.id : ''"_s).toString(),
                              u"field"_s, 10000);

    const auto layout = vm()->multiview()->multiviewLayout();
    const int focusedSlot = vm()->multiview()->focusedSlotIndex();
    const auto channel = vm()->stage()->activeChannelID();
    const bool fullScreen = m_delegate->windowController()->isFullScreen();

    // Space, f and m would play/pause, go full screen and change the layout;
    // digits would tune; g, t and w would open the guide, remote and atlas.
    const QString typed = u"hello fm 230 gtw"_s;
    for (const QChar c : typed)
        QTest::keyClick(m_window, c.toLatin1());
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(page, u"document.getElementById('field').value"_s).toString(), typed, 10000);

    QCOMPARE(vm()->multiview()->multiviewLayout(), layout);
    QCOMPARE(vm()->multiview()->focusedSlotIndex(), focusedSlot);
    QCOMPARE(vm()->stage()->activeChannelID(), channel);
    QCOMPARE(m_delegate->windowController()->isFullScreen(), fullScreen);
    QVERIFY(!vm()->chrome()->isGuideVisible());
    QVERIFY(!vm()->chrome()->isRemoteVisible());
    QVERIFY(!vm()->chrome()->isWorldAtlasVisible());

    // The window's own shortcuts with a modifier and the Esc chain still act.
    QTest::keyClick(m_window, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY(vm()->chrome()->isRemoteVisible());
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!vm()->chrome()->isRemoteVisible());
    QCOMPARE(evaluate(page, u"document.getElementById('field').value"_s).toString(), typed);
    if (placement == Placement::focusedTile) {
        // Another slot takes the wall's focus: the keys are the television's
        // again, not the muted page's.
        QTest::keyClick(m_window, Qt::Key_1, Qt::AltModifier);
        QTRY_COMPARE(vm()->multiview()->focusedSlotIndex(), 0);
        QTRY_VERIFY(!NimbAppMenuController::isWebContentFocused());
        QTest::keyClick(m_window, Qt::Key_T);
        QTRY_VERIFY(vm()->chrome()->isRemoteVisible());
        QCOMPARE(evaluate(page, u"document.getElementById('field').value"_s).toString(), typed);
    }
}

void TestWebPageInput::escapeLeavesThePagesOwnFullScreen_data()
{
    typingStaysInThePage_data();
}

void TestWebPageInput::escapeLeavesThePagesOwnFullScreen()
{
    QFETCH(Placement, placement);
    QQuickItem *web = showPage(placement);
    QVERIFY(web);
    const QPointer<NimbWebBroadcastCoordinator> page = coordinatorOf(web);
    const auto pageFullScreen = [&] { return evaluate(page, u"!!document.fullscreenElement"_s).toBool(); };
    const auto layout = vm()->multiview()->multiviewLayout();

    // The player's own button (a real click: the page needs a user gesture).
    clickAt(web, QPointF(0.5, 0.76 + 18 / web->height()));
    QTRY_VERIFY_WITH_TIMEOUT(pageFullScreen(), 10000);
    QTRY_VERIFY(page->isPageFullScreen());
    QVERIFY(!m_delegate->windowController()->isFullScreen());
    MainViewTestSupport::settle(m_window);
    if (placement == Placement::stage)
        QVERIFY(m_window->grabWindow().save(
            QDir(NimbTestEnvironment::screenshotDir()).filePath(u"web-page-own-full-screen.png"_s)));

    // Esc leaves the page's full screen and nothing else.
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!pageFullScreen(), 10000);
    QTRY_VERIFY(!page->isPageFullScreen());
    QVERIFY(!m_delegate->windowController()->isFullScreen());
    QCOMPARE(vm()->multiview()->multiviewLayout(), layout);
    QVERIFY(find(u"webBroadcastWebView"_s));
}

void TestWebPageInput::focusedWebTileLeavesThePointerToThePage()
{
    QQuickItem *tile = pageInTile(0);
    QQuickItem *web = loadedPage(tile);
    QVERIFY(web);
    const QPointer<NimbWebBroadcastCoordinator> page = coordinatorOf(web);
    const QPointF button(0.5, 0.58 + 18 / web->height());

    // Not focused: a click on the page focuses the tile and reaches nothing in it.
    clickAt(web, button);
    QTRY_COMPARE(vm()->multiview()->focusedSlotIndex(), 1);
    QCOMPARE(pageClicks(page), 0);

    // Focused: the page's button takes the clicks; the wall stays as it is.
    clickAt(web, button);
    QTRY_COMPARE_WITH_TIMEOUT(pageClicks(page), 1, 10000);
    clickAt(web, button);
    QTRY_COMPARE_WITH_TIMEOUT(pageClicks(page), 2, 10000);
    // The page kept the keyboard through its clicks: it was never blurred.
    QCOMPARE(evaluate(page, u"Number(document.body.dataset.blurs || 0)"_s).toInt(), 0);
    QCOMPARE(vm()->multiview()->focusedSlotIndex(), 1);
    QCOMPARE(vm()->multiview()->multiviewLayout(), MultiviewLayout::quad);
    MainViewTestSupport::settle(m_window);
    QVERIFY(m_window->grabWindow().save(
        QDir(NimbTestEnvironment::screenshotDir()).filePath(u"web-tile-focused-2x2.png"_s)));

    // Its frame still expands it: a double click on the edge.
    clickAt(tile, QPointF(2 / tile->width(), 0.5), true);
    QTRY_COMPARE(vm()->multiview()->multiviewLayout(), MultiviewLayout::single);
}

void TestWebPageInput::tilePageIsMutedByTheEngineUnlessFocused()
{
    QQuickItem *tile = pageInTile(0);
    QQuickItem *web = loadedPage(tile);
    QVERIFY(web);
    // Not the focused slot: the engine mutes the whole page (every frame,
    // WebAudio and scripted media alike), not only its media elements.
    QTRY_VERIFY(web->property("audioMuted").toBool());
    vm()->multiview()->focusMultiviewSlot(1);
    QTRY_VERIFY(!web->property("audioMuted").toBool());
    vm()->multiview()->focusMultiviewSlot(2);
    QTRY_VERIFY(web->property("audioMuted").toBool());
    QCOMPARE(m_server.requestCount(u"/form.html"_s), 1);
}

NIMB_TEST_APPLICATION_MAIN(TestWebPageInput)
#include "tst_web_page_input.moc"
