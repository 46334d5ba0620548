// The official web player's view state, and its web view with the coordinator
// under Xvfb on real QtWebEngine pages from a loopback fixture site: a player
// page with a <video> (a clip made by ffmpeg), ad elements, an ad frame and an
// ad pixel on a blocked host, a cross-site "/pagead/" link, a file: link and a
// pop-up; and a page that tries to reach the application's own qrc:
// resources. Chromium maps every host name to 127.0.0.1 for this test (its
// environment), so an ad host reaches the fixture server only when nothing
// stops the request; nothing leaves the machine.

#include "NimbAppLogger.h"
#include "NimbDefaults.h"
#include "NimbLoopbackHttpServer.h"
#include "NimbTVViews.h"
#include "NimbWebBroadcastCoordinator.h"
#include "TVWebAdShieldInterceptor.h"
#include "TVWebBroadcastAdShield.h"
#include "TVWebBroadcastProfiles.h"
#include "TVWebBroadcastUIState.h"
#include "TVWebEngineSetup.h"
#include "ViewsTestSupport.h"
#include "WebBroadcastTestSupport.h"

#include <NimbTestMain.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWebEngineScript>
#include <QtTest>

#include <unistd.h>

#include <memory>

using namespace Qt::StringLiterals;
namespace Shield = TVWebBroadcastAdShield;
using WebBroadcastTestSupport::logHas;
using WebBroadcastTestSupport::evaluate;
using WebBroadcastTestSupport::store;

namespace {

// Upper limit in milliseconds for a page load. The waits end as soon as their condition holds, so
// a long limit costs time only when a load fails.
constexpr int kLoadMs = 30000;

// Texts given to the toggles of the view state: the text for "on" goes first, the one for "off"
// second, and the state must report back the one that matches its new value.
const QString kShieldOn = u"Shield on"_s;
const QString kShieldOff = u"Shield off"_s;
const QString kFocusOn = u"Video only"_s;
const QString kFocusOff = u"Full page"_s;

// Reads the raw value, which is invalid when nothing is stored, whereas
// TVWebBroadcastUIState::storedSwitch reads the same key as a Boolean.
QVariant stored(const QString &key)
{
    return NimbDefaults::standard()->value(key);
}

} // namespace

// Window, QML engine and fixture server live for the whole run; component, view and state belong
// to one test and go in cleanup(). The tests on real pages make m_state first, then call
// placement() with it, and follow the load through the state's loading flag and the server's
// request log.
class TestWebBroadcastView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // The view state.
    void stateStartsFromTheStore_data();
    void stateStartsFromTheStore();
    void shieldToggleStoresResetsAndReloads();
    void videoFocusToggleKeepsThePage();

    // Pure rules of the web view.
    void desktopUserAgent_data();
    void desktopUserAgent();
    void loadableAddresses_data();
    void loadableAddresses();
    void navigationDecisions_data();
    void navigationDecisions();
    void profilesCarryTheirScripts();

    // Real pages.
    void shieldOnBlocksCountsAndPlays();
    void shieldToggleReloadsOnceWithoutTheShield();
    void muteAndVideoFocusApplyWithoutReload();
    void engineMuteHoldsAcrossReloads();
    void pagesReachNoInternalResource_data();
    void pagesReachNoInternalResource();
    void refusesAddressesThatAreNotWeb_data();
    void refusesAddressesThatAreNotWeb();
    void goingAwayWithARetryPending();
    void rootWithTheSandboxOnMakesNoEngine();

private:
    // Makes the one web view of a test and leaves it in m_view for cleanup() to delete. A second
    // call within a test would overwrite m_view and m_component while the first view still exists.
    QQuickItem *placement(const QUrl &url, TVWebBroadcastUIState *state, bool muted = false);
    NimbWebBroadcastCoordinator *coordinatorOf(QQuickItem *view) const;
    // Waits for a load of the player page beyond the given number of earlier requests. Pass 0 for
    // the first load, 1 after the first reload, and so on.
    bool waitForPage(TVWebBroadcastUIState *state, int playerRequestsBefore);
    QUrl page(const QString &path) const { return m_server.url(path); }
    QString adHost() const;

    // Routes stay for the whole run, while init() clears the request log, so the request counts in
    // a test are its own.
    NimbLoopbackHttpServer m_server;
    QTemporaryDir m_media;
    // Stays empty when ffmpeg is not installed; the tests that need a playing video check this and
    // skip.
    QByteArray m_clip;
    // Shared by all tests, and with it the web profiles that TVWebBroadcastProfiles::forEngine()
    // hands out for this engine.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QQmlComponent> m_component;
    // Guarded because one test deletes the view itself: the pointer is then null and the delete in
    // cleanup() does nothing.
    QPointer<QQuickItem> m_view;
    // The view is given a bare pointer to this state, so the state has to outlive the view.
    std::unique_ptr<TVWebBroadcastUIState> m_state;
};

// Puts "ads." in front of the first blocked suffix, so the tests ask for a host below a blocked
// domain and not for the listed name itself. The list of suffixes must not be empty.
QString TestWebBroadcastView::adHost() const
{
    return u"ads."_s + Shield::blockedHostSuffixes().constFirst();
}

void TestWebBroadcastView::initTestCase()
{
    // Installed before any QML is loaded, so that cleanup() can fail a test for a QML warning it
    // caused.
    ViewsTestSupport::QmlWarningRecorder::install();
    // The port is known only once the server listens, and the page below is built with that port
    // in its addresses.
    QVERIFY(m_server.listen());
    QVERIFY(m_media.isValid());

    // A missing ffmpeg does not fail the run: the clip route then serves an empty body, and tests
    // that do not look at the video still work.
    const QString ffmpeg = QStandardPaths::findExecutable(u"ffmpeg"_s);
    if (!ffmpeg.isEmpty()) {
        const QString clip = m_media.filePath(u"clip.webm"_s);
        QProcess make;
        // The picture comes from ffmpeg's own test source, so no input file is needed: 6 s at 25
        // frames per second give 150 frames of 320x180 in VP8, without a sound track. The page
        // loops the clip, so it does not run out during a slow test.
        make.start(ffmpeg, {u"-hide_banner"_s, u"-loglevel"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                            u"testsrc=size=320x180:rate=25"_s, u"-t"_s, u"6"_s, u"-c:v"_s, u"libvpx"_s, u"-b:v"_s,
                            u"300k"_s, u"-y"_s, clip});
        QVERIFY(make.waitForFinished(60000));
        QCOMPARE(make.exitCode(), 0);
        QFile file(clip);
        QVERIFY(file.open(QIODevice::ReadOnly));
        m_clip = file.readAll();
    }

    const QString port = QString::number(m_server.port());
    // The tests count on exactly this content: two ad elements give a cosmetic count of 2, and the
    // ad frame gives one refused navigation. The video has no autoplay attribute, so when it
    // plays, the player started it. "elsewhere.test" makes the ad link cross-site to a page served
    // from 127.0.0.1.
    QString html = uR"HTML(<!doctype html><html><head><meta charset="utf-8"><title>Fixture channel</title>
<style>
body { margin: 0; background: #10162a; color: #e8eefc; font: 15px sans-serif; }
h1 { font-size: 20px; margin: 12px 16px; }
.ad-banner { height: 60px; background: #c0392b; color: white; }
.adsbygoogle { display: block; height: 40px; background: #e67e22; }
video { display: block; margin: 8px 16px; background: #000; }
a, button { margin: 4px 16px; color: #38e8ff; }
</style></head><body>
<h1>Fixture channel · live</h1>
<div class="ad-banner">AD BANNER</div>
<ins class="adsbygoogle">AD</ins>
<video id="player" src="/clip.webm" width="480" height="270" loop playsinline></video>
<iframe id="adframe" src="http://%HOST%:%PORT%/ad-frame.html" width="300" height="40"></iframe>
<img id="pixel" src="http://%HOST%:%PORT%/ad-pixel.png" width="1" height="1">
<p><a id="adLink" href="http://elsewhere.test:%PORT%/pagead/click">sponsored</a>
<a id="fileLink" href="file:///etc/hostname">local file</a>
<button id="popup" onclick="window.open('http://127.0.0.1:%PORT%/popup.html')">pop-up</button></p>
</body></html>)HTML"_s;
    // Each replace changes all places at once: the host in the frame and the pixel, the port in
    // those two, the ad link and the pop-up.
    html.replace(u"%HOST%"_s, adHost()).replace(u"%PORT%"_s, port);
    m_server.route(u"/player.html"_s, NimbLoopbackHttpServer::Response::ok(html.toUtf8(), "text/html; charset=utf-8"));
    m_server.route(u"/clip.webm"_s, NimbLoopbackHttpServer::Response::ok(m_clip, "video/webm"));
    m_server.route(u"/ad-frame.html"_s,
                   NimbLoopbackHttpServer::Response::ok("<body style='background:red'>ad</body>", "text/html"));
    // Just the signature of a GIF and no real picture: the tests ask whether the request arrived,
    // not whether the image shows.
    m_server.route(u"/ad-pixel.png"_s, NimbLoopbackHttpServer::Response::ok("GIF89a", "image/gif"));
    m_server.route(u"/popup.html"_s, NimbLoopbackHttpServer::Response::ok("<p>pop-up</p>", "text/html"));
    m_server.route(u"/pagead/click"_s, NimbLoopbackHttpServer::Response::ok("<p>ad landing</p>", "text/html"));

    m_engine = std::make_unique<QQmlEngine>();
    // The types must be registered before a component with "import NimbTV" is compiled on this
    // engine.
    NimbTVViews::registerTypes(m_engine.get());
    m_window = std::make_unique<QQuickWindow>();
    m_window->setColor(Qt::darkGray);
    m_window->resize(960, 600);
    m_window->show();
    // The window has to be exposed before frames are drawn; the screenshot of the playing page
    // depends on that.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestWebBroadcastView::init()
{
    // An empty value leaves the key unset, so each test starts from the defaults, shield on and
    // video focus on, whatever the test before it stored.
    store(Shield::enabledDefaultsKey, {});
    store(Shield::videoFocusDefaultsKey, {});
    // waitForPage() and the exact request counts in the tests assume that the log starts empty.
    m_server.clearLog();
}

void TestWebBroadcastView::cleanup()
{
    // The view goes before the state it points to. Resetting m_state first would leave the view
    // and its coordinator with a dangling pointer while they are torn down.
    delete m_view;
    m_component.reset();
    m_state.reset();
    // Pages of the next test start from a quiet event loop.
    QTest::qWait(50);
    // Checked after the wait, so that warnings raised while the view was being torn down also fail
    // the test.
    QVERIFY2(ViewsTestSupport::QmlWarningRecorder::warnings().isEmpty(),
             qPrintable(ViewsTestSupport::QmlWarningRecorder::warnings().join(QLatin1Char('\n'))));
}

void TestWebBroadcastView::cleanupTestCase()
{
    m_window.reset();
    m_engine.reset();
    ViewsTestSupport::QmlWarningRecorder::uninstall();
}

// Creates the view in two steps, so that address, state and mute are in place before the component
// completes. With a plain create() the view would complete without them and see them arrive as
// later changes.
QQuickItem *TestWebBroadcastView::placement(const QUrl &url, TVWebBroadcastUIState *state, bool muted)
{
    m_component = std::make_unique<QQmlComponent>(m_engine.get());
    // The source is given inline; the address serves as its base URL and as the name in QML
    // messages, and no such resource has to exist.
    m_component->setData("import QtQuick\nimport NimbTV\nNimbWebBroadcastRepresentable {}",
                         QUrl(u"qrc:/test/Placement.qml"_s));
    // QVERIFY returns without a value and so cannot be used in a function that returns a pointer;
    // a broken component ends the whole run here instead.
    if (!m_component->isReady())
        qFatal("%s", qPrintable(m_component->errorString()));
    QObject *made = m_component->beginCreate(m_engine->rootContext());
    m_component->setInitialProperties(made, {{u"url"_s, url},
                                             {u"uiState"_s, QVariant::fromValue(state)},
                                             {u"isMuted"_s, muted}});
    m_view = qobject_cast<QQuickItem *>(made);
    // This sets the visual parent, which puts the view in the window but does not make the window
    // its owner; cleanup() still has to delete it.
    m_view->setParentItem(m_window->contentItem());
    m_view->setSize(QSizeF(960, 600));
    // Handlers for the component's completion run in this call, with parent, size and properties
    // already set.
    m_component->completeCreate();
    return m_view;
}

NimbWebBroadcastCoordinator *TestWebBroadcastView::coordinatorOf(QQuickItem *view) const
{
    // The coordinator is made by the view's QML and reached through its property, so it must not
    // be deleted by a test.
    auto *coordinator = view->property("coordinator").value<NimbWebBroadcastCoordinator *>();
    if (!coordinator)
        qFatal("the web player view has no coordinator");
    return coordinator;
}

bool TestWebBroadcastView::waitForPage(TVWebBroadcastUIState *state, int playerRequestsBefore)
{
    // Both conditions are needed. The loading flag alone can already be false, as after a refused
    // address, and the wait would end before the new load began; the request alone arrives before
    // the page has finished.
    return QTest::qWaitFor(
        [&] { return m_server.requestCount(u"/player.html"_s) > playerRequestsBefore && !state->isLoading(); },
        kLoadMs);
}

// --- The view state ---

void TestWebBroadcastView::stateStartsFromTheStore_data()
{
    // The stored values are variants so that a row can store nothing, a Boolean, a text or a
    // number.
    QTest::addColumn<QVariant>("storedShield");
    QTest::addColumn<QVariant>("storedFocus");
    QTest::addColumn<bool>("forceFocus");
    QTest::addColumn<bool>("shield");
    QTest::addColumn<bool>("focus");

    const QVariant none;
    QTest::newRow("nothing stored, stage") << none << none << false << true << true;
    QTest::newRow("nothing stored, tile") << none << none << true << true << true;
    QTest::newRow("both off, stage") << QVariant(false) << QVariant(false) << false << false << false;
    // A tile forces video focus on over a stored "off"; the next row shows that the shield gets no
    // such treatment and stays off.
    QTest::newRow("focus off, tile forces it on") << QVariant(true) << QVariant(false) << true << true << true;
    QTest::newRow("shield off, tile keeps it") << QVariant(false) << none << true << false << true;
    // Only a value that reads as false switches off: the number 0 and the text "maybe" both leave
    // the switch on, while the text "false" in the next row turns it off.
    QTest::newRow("not Booleans count as on") << QVariant(u"maybe"_s) << QVariant(0) << false << true << true;
    QTest::newRow("Boolean text from the store") << QVariant(u"false"_s) << QVariant(u"true"_s) << false << false
                                                 << true;
}

// Makes the same state by both routes and expects equal results. At the end the focus key must
// still hold the row's value as text, "false" for false and "0" for 0, or nothing. In the tile row
// this shows that forcing the focus on does not overwrite the stored "off".
void TestWebBroadcastView::stateStartsFromTheStore()
{
    QFETCH(QVariant, storedShield);
    QFETCH(QVariant, storedFocus);
    QFETCH(bool, forceFocus);
    QFETCH(bool, shield);
    QFETCH(bool, focus);
    // A state takes its switches from the store when it is made, so the values have to be stored
    // first.
    store(Shield::enabledDefaultsKey, storedShield);
    store(Shield::videoFocusDefaultsKey, storedFocus);

    // Made in C++ with the flag, and in QML the way a tile makes it.
    TVWebBroadcastUIState made(forceFocus, nullptr);
    QQmlComponent component(m_engine.get());
    // QML sets forceVideoFocus after the constructor has run, so the property has to change the
    // focus of a state that already read the store.
    component.setData(forceFocus ? "import NimbTV\nTVWebBroadcastUIState { forceVideoFocus: true }"
                                 : "import NimbTV\nTVWebBroadcastUIState {}",
                      QUrl(u"qrc:/test/State.qml"_s));
    std::unique_ptr<QObject> fromQml(component.create());
    QVERIFY2(fromQml, qPrintable(component.errorString()));
    auto *qmlState = qobject_cast<TVWebBroadcastUIState *>(fromQml.get());
    QVERIFY(qmlState);

    for (TVWebBroadcastUIState *state : {&made, qmlState}) {
        QCOMPARE(state->isAdShieldEnabled(), shield);
        QCOMPARE(state->isVideoFocusEnabled(), focus);
        // A new state counts as loading before any page was asked for; waitForPage() relies on
        // this for the first load.
        QVERIFY(state->isLoading());
        QVERIFY(!state->isShieldCompiling());
        QCOMPARE(state->blockedCosmeticCount(), 0);
        QCOMPARE(state->blockedNavigationCount(), 0);
        QCOMPARE(state->reloadGeneration(), 0);
        QVERIFY(state->lastActionFeedback().isEmpty());
    }
    // Nothing is written by making a state.
    QCOMPARE(stored(Shield::videoFocusDefaultsKey), storedFocus.isValid() ? QVariant(storedFocus.toString())
                                                                         : QVariant());
}

void TestWebBroadcastView::shieldToggleStoresResetsAndReloads()
{
    TVWebBroadcastUIState state(false, nullptr);
    QSignalSpy reloads(&state, &TVWebBroadcastUIState::reloadGenerationChanged);
    // Puts the state where a finished page would leave it. A fresh state is loading with zero
    // counts, so without these lines the checks after the toggle would pass even if it reset
    // nothing.
    state.setLoading(false);
    state.setBlockedCosmeticCount(3);
    state.setBlockedNavigationCount(2);

    state.toggleAdShield(kShieldOn, kShieldOff);
    QVERIFY(!state.isAdShieldEnabled());
    QCOMPARE(TVWebBroadcastUIState::storedSwitch(Shield::enabledDefaultsKey), false);
    QCOMPARE(state.blockedCosmeticCount(), 0);
    QCOMPARE(state.blockedNavigationCount(), 0);
    QVERIFY(state.isLoading());
    QCOMPARE(state.reloadGeneration(), 1);
    QCOMPARE(state.lastActionFeedback(), kShieldOff);

    // A placement made now starts from the stored switch; this one keeps its own.
    TVWebBroadcastUIState later(false, nullptr);
    QVERIFY(!later.isAdShieldEnabled());

    // The same preparation for the way back on: the reset and the reload must happen in both
    // directions.
    state.setLoading(false);
    state.setBlockedCosmeticCount(7);
    state.toggleAdShield(kShieldOn, kShieldOff);
    QVERIFY(state.isAdShieldEnabled());
    QCOMPARE(TVWebBroadcastUIState::storedSwitch(Shield::enabledDefaultsKey), true);
    QCOMPARE(state.blockedCosmeticCount(), 0);
    QVERIFY(state.isLoading());
    QCOMPARE(state.reloadGeneration(), 2);
    // One signal for each toggle, so a view that reloads on this signal loads once per toggle.
    QCOMPARE(reloads.count(), 2);
    QCOMPARE(state.lastActionFeedback(), kShieldOn);
    // This state was made while the stored switch was off. The store now says on, but a state that
    // already exists does not follow it.
    QVERIFY(!later.isAdShieldEnabled());
}

void TestWebBroadcastView::videoFocusToggleKeepsThePage()
{
    TVWebBroadcastUIState state(false, nullptr);
    state.setLoading(false);
    state.setBlockedCosmeticCount(3);
    state.setBlockedNavigationCount(1);
    // Brings the reload generation to 1 and clears the counts. The next two lines set the values
    // of a finished page again, so the checks at the end compare with values that differ from a
    // fresh state.
    state.toggleAdShield(kShieldOn, kShieldOff);
    state.setLoading(false);
    state.setBlockedCosmeticCount(3);

    state.toggleVideoFocus(kFocusOn, kFocusOff);
    QVERIFY(!state.isVideoFocusEnabled());
    // Unlike the forced focus of a tile, a toggle by the user is stored and applies to states made
    // later.
    QCOMPARE(TVWebBroadcastUIState::storedSwitch(Shield::videoFocusDefaultsKey), false);
    QCOMPARE(state.lastActionFeedback(), kFocusOff);
    state.toggleVideoFocus(kFocusOn, kFocusOff);
    QVERIFY(state.isVideoFocusEnabled());
    QCOMPARE(state.lastActionFeedback(), kFocusOn);
    // No reload, no reset.
    QCOMPARE(state.reloadGeneration(), 1);
    QVERIFY(!state.isLoading());
    QCOMPARE(state.blockedCosmeticCount(), 3);
}

// --- Pure rules ---

void TestWebBroadcastView::desktopUserAgent_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("expected");
    QTest::newRow("engine default")
        << u"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) QtWebEngine/6.4.2 "
           "Chrome/102.0.5005.177 Safari/537.36"_s
        << u"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/102.0.5005.177 "
           "Safari/537.36"_s;
    // At the end of the text the token has a space only in front of it, and that space must go
    // too, or the result would end in a blank.
    QTest::newRow("token last") << u"Mozilla/5.0 Chrome/1.2 QtWebEngine/6.9.0"_s << u"Mozilla/5.0 Chrome/1.2"_s;
    // A text without the token must come back unchanged.
    QTest::newRow("no token") << u"Mozilla/5.0 Chrome/1.2 Safari/537.36"_s << u"Mozilla/5.0 Chrome/1.2 Safari/537.36"_s;
}

void TestWebBroadcastView::desktopUserAgent()
{
    QFETCH(QString, engine);
    QFETCH(QString, expected);
    QCOMPARE(TVWebEngineSetup::desktopUserAgent(engine), expected);
}

void TestWebBroadcastView::loadableAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("loadable");
    QTest::newRow("http") << u"http://tv.example/live"_s << true;
    // QUrl turns the scheme into lower case when it parses the address, so this reads as https.
    QTest::newRow("https, upper case scheme") << u"HTTPS://tv.example/live"_s << true;
    QTest::newRow("file") << u"file:///etc/hostname"_s << false;
    QTest::newRow("javascript") << u"javascript:alert(1)"_s << false;
    // Refused as the address of a placement, although a page may still navigate to a data address
    // when the shield is off, as a row of navigationDecisions shows.
    QTest::newRow("data") << u"data:text/html,<p>x</p>"_s << false;
    QTest::newRow("ftp") << u"ftp://tv.example/live"_s << false;
    // A web scheme is not enough: without a host there is nothing to load from.
    QTest::newRow("http without host") << u"http:///live"_s << false;
    QTest::newRow("relative") << u"/live"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void TestWebBroadcastView::loadableAddresses()
{
    QFETCH(QString, address);
    QFETCH(bool, loadable);
    QCOMPARE(NimbWebBroadcastCoordinator::isLoadableAddress(QUrl(address)), loadable);
}

void TestWebBroadcastView::navigationDecisions_data()
{
    QTest::addColumn<bool>("shield");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("current");
    // "allowed" is the answer expected, "counted" whether the refusal raises the navigation count
    // by one. They are separate because a refusal with the shield off is not counted.
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<bool>("counted");
    QTest::addColumn<QString>("logged"); // a text of the log entry; empty: none expected

    const QString player = u"https://www.kanal.com.tr/canli"_s;
    const QString blocked = u"https://ads."_s + Shield::blockedHostSuffixes().constFirst() + u"/x"_s;
    QTest::newRow("same site") << true << u"https://www.kanal.com.tr/yayin"_s << player << true << false << QString();
    QTest::newRow("blocked host") << true << blocked << player << false << true << QString();
    // The path alone does not decide: the same /pagead/ path is refused from another site here and
    // allowed from the page's own site in the next row.
    QTest::newRow("cross-site /pagead/") << true << u"https://click.example/pagead/x"_s << player << false << true
                                         << QString();
    // The hosts "cdn" and "www" differ, but both lie under kanal.com.tr, so this counts as the
    // same site.
    QTest::newRow("same-site /pagead/") << true << u"https://cdn.kanal.com.tr/pagead/x"_s << player << true << false
                                        << QString();
    // With no current page there is no site to compare with, and the address is treated as
    // cross-site.
    QTest::newRow("/pagead/ with no page yet") << true << u"https://click.example/pagead/x"_s << QString() << false
                                               << true << QString();
    QTest::newRow("about:blank") << true << u"about:blank"_s << player << true << false << QString();
    QTest::newRow("file, shield on") << true << u"file:///etc/hostname"_s << player << false << true
                                     << u"scheme \"file\""_s;
    QTest::newRow("javascript, shield on") << true << u"javascript:void(0)"_s << player << false << true
                                           << u"scheme \"javascript\""_s;
    // With the shield off the ad rules do not apply, but the rules for schemes do: the file and
    // mail rows below are still refused, without being counted.
    QTest::newRow("blocked host, shield off") << false << blocked << player << true << false << QString();
    QTest::newRow("cross-site /pagead/, shield off") << false << u"https://click.example/pagead/x"_s << player << true
                                                     << false << QString();
    QTest::newRow("file, shield off") << false << u"file:///etc/passwd"_s << player << false << false
                                      << u"file:///etc/passwd"_s;
    QTest::newRow("mail, shield off") << false << u"mailto:someone@example.com"_s << player << false << false
                                      << u"scheme \"mailto\""_s;
    QTest::newRow("data, shield off") << false << u"data:text/html,x"_s << player << true << false << QString();
}

void TestWebBroadcastView::navigationDecisions()
{
    QFETCH(bool, shield);
    QFETCH(QString, target);
    QFETCH(QString, current);
    QFETCH(bool, allowed);
    QFETCH(bool, counted);
    QFETCH(QString, logged);
    store(Shield::enabledDefaultsKey, shield);
    // Made after the switch is stored, since the coordinator gets the row's shield setting by way
    // of this state.
    m_state = std::make_unique<TVWebBroadcastUIState>(false, nullptr);

    // A coordinator of the engine without a view: nothing listens to its loads.
    QQmlComponent component(m_engine.get());
    component.setData("import NimbTV\nNimbWebBroadcastCoordinator { url: \"http://127.0.0.1:9/\" }",
                      QUrl(u"qrc:/test/Coordinator.qml"_s));
    std::unique_ptr<QObject> made(component.create());
    QVERIFY2(made, qPrintable(component.errorString()));
    auto *coordinator = qobject_cast<NimbWebBroadcastCoordinator *>(made.get());
    coordinator->setUIState(m_state.get());
    coordinator->attach(nullptr);
    // Confirms that the switch went from the store through the state to the coordinator; otherwise
    // a row could pass under the wrong setting.
    QCOMPARE(coordinator->adShieldEnabled(), shield);

    // The call decides and also counts, so it is made exactly once per row; a second call would
    // make the expected count of 1 wrong.
    QCOMPARE(coordinator->allowsNavigation(QUrl(target), QUrl(current)), allowed);
    QCOMPARE(m_state->blockedNavigationCount(), counted ? 1 : 0);
    if (!logged.isEmpty())
        QVERIFY2(logHas(logged), qPrintable(logged));
}

void TestWebBroadcastView::profilesCarryTheirScripts()
{
    // Puts name, order and frame scope of the scripts into one list for comparison. A script in
    // another world returns a list with just its name, which matches no expected list and so names
    // the culprit in the failure.
    const auto names = [](bool shield) {
        QStringList list;
        for (const QWebEngineScript &script : TVWebBroadcastProfiles::userScripts(shield)) {
            // Every script runs in the isolated world.
            if (script.worldId() != QWebEngineScript::ApplicationWorld)
                return QStringList{u"main world: "_s + script.name()};
            // The suffix makes the frame scope part of the comparison, so a script that starts or
            // stops running in subframes fails the test.
            list << script.name() + (script.runsOnSubFrames() ? u" (all frames)"_s : u""_s);
        }
        return list;
    };
    // The order counts as well: the report script comes first, and the check of its source below
    // takes the first script of this list.
    QCOMPARE(names(true), (QStringList{u"nimbtv-ad-shield-report"_s, u"nimbtv-ad-shield-cleaner"_s,
                                       u"nimbtv-subframe-autoplay (all frames)"_s}));
    QCOMPARE(names(false), QStringList{u"nimbtv-subframe-autoplay (all frames)"_s});
    // The report channel brings its own copy of the channel library.
    const QString report = TVWebBroadcastProfiles::userScripts(true).constFirst().sourceCode();
    QVERIFY(report.contains(u"var QWebChannel"_s) || report.contains(u"QWebChannel = function"_s));
    QVERIFY(report.contains(u"reportHiddenCount"_s));

    // One object per engine: asking again must return the same one, or two views on one engine
    // would use different profiles and block counters.
    auto *profiles = TVWebBroadcastProfiles::forEngine(m_engine.get());
    QCOMPARE(TVWebBroadcastProfiles::forEngine(m_engine.get()), profiles);
    // The shield is switched by changing the profile, which works only if the two are separate
    // objects.
    QVERIFY(profiles->profile(true) != profiles->profile(false));
    for (bool shield : {true, false}) {
        QQuickWebEngineProfile *profile = profiles->profile(shield);
        // An off-the-record profile keeps cookies, cache and history in memory, so a player page
        // leaves none of them on the disk.
        QVERIFY(profile->isOffTheRecord());
        QVERIFY(!profile->httpUserAgent().contains(u"QtWebEngine"_s));
        QVERIFY(profile->httpUserAgent().contains(u"Chrome/"_s));
        QVERIFY(profile->httpUserAgent().contains(u"Linux"_s));
    }
}

// --- Real pages ---

void TestWebBroadcastView::shieldOnBlocksCountsAndPlays()
{
    if (m_clip.isEmpty())
        NIMB_SKIP_MISSING("ffmpeg is not installed");
    store(Shield::videoFocusDefaultsKey, false);
    m_state = std::make_unique<TVWebBroadcastUIState>(false, nullptr);
    QVERIFY(m_state->isAdShieldEnabled());
    auto *profiles = TVWebBroadcastProfiles::forEngine(m_engine.get());
    QVERIFY(profiles->profile(true));
    // The interceptor belongs to the engine's profiles and its count may include earlier tests, so
    // the check below looks for a rise over this value and not for a fixed number.
    const qint64 blockedBefore = profiles->interceptor()->blockedCount();

    QQuickItem *view = placement(page(u"/player.html"_s), m_state.get());
    NimbWebBroadcastCoordinator *coordinator = coordinatorOf(view);
    // Connected before the event loop runs again, so that an early attempt is recorded too.
    QSignalSpy autoplay(coordinator, &NimbWebBroadcastCoordinator::autoPlayAttempted);
    QVERIFY(waitForPage(m_state.get(), 0));

    // The cleaner hid the two ad elements and its count came through the channel.
    QTRY_COMPARE_WITH_TIMEOUT(m_state->blockedCosmeticCount(), 2, 10000);
    // The ad frame's navigation was refused; the ad pixel never left the engine.
    QTRY_COMPARE_WITH_TIMEOUT(m_state->blockedNavigationCount(), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(profiles->interceptor()->blockedCount() > blockedBefore, 10000);
    // Host names are mapped to this machine, so a request that slipped past the shield would show
    // up in this log.
    QCOMPARE(m_server.requestCount(u"/ad-pixel.png"_s), 0);
    QCOMPARE(m_server.requestCount(u"/ad-frame.html"_s), 0);

    // Autoplay without a gesture.
    // The first attempt starts the video, a later one finds it playing and the attempts end.
    QTRY_VERIFY_WITH_TIMEOUT(autoplay.contains(QVariantList{u"playing"_s})
                                 || autoplay.contains(QVariantList{u"already_playing"_s}),
                             15000);
    // Asks the page itself, since the signal reports only what an attempt found at its time.
    QCOMPARE(evaluate(coordinator, u"document.getElementById('player').paused"_s).toBool(), false);
    QCOMPARE(evaluate(coordinator, u"window.__nimbTVAdShieldInstalled === true"_s).toBool(), true);

    const QString shot = QDir(NimbTestEnvironment::screenshotDir()).filePath(u"web-player-view.png"_s);
    // Waits for a drawn frame first, so that the picture shows the page and not an empty window.
    QVERIFY(ViewsTestSupport::waitForFrame(m_window.get()));
    QVERIFY(m_window->grabWindow().save(shot));

    // A pop-up is never opened and counts once.
    evaluate(coordinator, u"document.getElementById('popup').click(); true"_s);
    // The count goes from 1, the ad frame, to 2 with the pop-up and to 3 with the ad link below.
    // Waiting for each step before the next click ties each refusal to its cause.
    QTRY_COMPARE_WITH_TIMEOUT(m_state->blockedNavigationCount(), 2, 10000);
    // A cross-site ad click is refused and counts once; the page stays.
    evaluate(coordinator, u"document.getElementById('adLink').click(); true"_s);
    QTRY_COMPARE_WITH_TIMEOUT(m_state->blockedNavigationCount(), 3, 10000);
    // A request that must not come cannot be waited for; this pause gives a wrongly allowed one
    // time to reach the server before the counts are read.
    QTest::qWait(500);
    QCOMPARE(m_server.requestCount(u"/pagead/click"_s), 0);
    QCOMPARE(m_server.requestCount(u"/popup.html"_s), 0);
    QCOMPARE(evaluate(coordinator, u"location.pathname"_s).toString(), u"/player.html"_s);
    // A local file is not opened.
    evaluate(coordinator, u"document.getElementById('fileLink').click(); true"_s);
    QTest::qWait(500);
    QCOMPARE(evaluate(coordinator, u"location.pathname"_s).toString(), u"/player.html"_s);
    // Still the first load: none of the three clicks led away from the page and back.
    QCOMPARE(m_server.requestCount(u"/player.html"_s), 1);
}

void TestWebBroadcastView::shieldToggleReloadsOnceWithoutTheShield()
{
    store(Shield::videoFocusDefaultsKey, false);
    m_state = std::make_unique<TVWebBroadcastUIState>(false, nullptr);
    placement(page(u"/player.html"_s), m_state.get());
    QVERIFY(waitForPage(m_state.get(), 0));
    QTRY_COMPARE_WITH_TIMEOUT(m_state->blockedCosmeticCount(), 2, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_state->blockedNavigationCount(), 1, 10000);

    m_state->toggleAdShield(kShieldOn, kShieldOff);
    // Read directly after the toggle, before the event loop runs, so these zeros come from the
    // toggle itself and not from the new page.
    QCOMPARE(m_state->blockedCosmeticCount(), 0);
    QCOMPARE(m_state->blockedNavigationCount(), 0);
    // One request is already in the log, so the wait ends only with the second.
    QVERIFY(waitForPage(m_state.get(), 1));
    // The ad host's requests reach the (mapped) fixture server now.
    QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount(u"/ad-pixel.png"_s) > 0, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount(u"/ad-frame.html"_s) > 0, 10000);
    // Checks the Host header as well as the path, which proves that the page asked for the ad host
    // by name. The header also carries the port, hence the comparison of its start.
    bool sawAdHost = false;
    for (const auto &request : m_server.requests())
        sawAdHost = sawAdHost || (request.path == u"/ad-pixel.png"_s && request.header("Host").startsWith(adHost().toUtf8()));
    QVERIFY(sawAdHost);
    // Leaves time for a late report of hidden elements or refused frames, which would mean that
    // parts of the shield still run.
    QTest::qWait(1500);
    QCOMPARE(m_state->blockedCosmeticCount(), 0);
    QCOMPARE(m_state->blockedNavigationCount(), 0);
    // Loaded once for the toggle.
    QCOMPARE(m_server.requestCount(u"/player.html"_s), 2);

    // Back on: the counts start again and the ad host is not asked again.
    const int pixels = m_server.requestCount(u"/ad-pixel.png"_s);
    m_state->toggleAdShield(kShieldOn, kShieldOff);
    // The log now holds two loads, the first one and the one with the shield off.
    QVERIFY(waitForPage(m_state.get(), 2));
    QTRY_COMPARE_WITH_TIMEOUT(m_state->blockedCosmeticCount(), 2, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_state->blockedNavigationCount(), 1, 10000);
    // Compared with the earlier number and not with zero, because the load without the shield did
    // fetch the pixel.
    QCOMPARE(m_server.requestCount(u"/ad-pixel.png"_s), pixels);
    // One load at the start and one for each of the two toggles.
    QCOMPARE(m_server.requestCount(u"/player.html"_s), 3);
    QCOMPARE(m_state->lastActionFeedback(), kShieldOn);
}

void TestWebBroadcastView::muteAndVideoFocusApplyWithoutReload()
{
    if (m_clip.isEmpty())
        NIMB_SKIP_MISSING("ffmpeg is not installed");
    // A state with forced video focus, as a tile has it; together with the muted placement this is
    // the setup of a tile that does not have the sound.
    m_state = std::make_unique<TVWebBroadcastUIState>(true, nullptr);
    QQuickItem *view = placement(page(u"/player.html"_s), m_state.get(), true);
    NimbWebBroadcastCoordinator *coordinator = coordinatorOf(view);
    QVERIFY(waitForPage(m_state.get(), 0));
    // Video focus shows as an attribute on the root element. The page and the isolated scripts
    // share the DOM, so it can be read whichever of them set it.
    const QString focused = u"document.documentElement.getAttribute('data-nimbtv-video-focus') === '1'"_s;
    const QString muted = u"document.getElementById('player').muted"_s;
    // A tile's page: video focus on, muted.
    QTRY_VERIFY_WITH_TIMEOUT(evaluate(coordinator, focused).toBool(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(evaluate(coordinator, muted).toBool(), 10000);

    // The focus moves to this tile: sound on, same page.
    view->setProperty("isMuted", false);
    // Polled because the property change reaches the page through an asynchronous script.
    QTRY_VERIFY_WITH_TIMEOUT(!evaluate(coordinator, muted).toBool(), 10000);
    view->setProperty("isMuted", true);
    QTRY_VERIFY_WITH_TIMEOUT(evaluate(coordinator, muted).toBool(), 10000);

    // Video focus off and on again in place.
    m_state->toggleVideoFocus(kFocusOn, kFocusOff);
    // The toggle is made on the state alone; the change must find its way to the page without a
    // property set on the view.
    QTRY_VERIFY_WITH_TIMEOUT(!evaluate(coordinator, focused).toBool(), 10000);
    m_state->toggleVideoFocus(kFocusOn, kFocusOff);
    QTRY_VERIFY_WITH_TIMEOUT(evaluate(coordinator, focused).toBool(), 10000);
    // A single request for the whole test: mute and focus changed four times on the same page.
    QCOMPARE(m_server.requestCount(u"/player.html"_s), 1);
    QVERIFY(!m_state->isLoading());
}

// The view itself is muted (the engine's audioMuted, which silences every
// frame, WebAudio and scripted media), and stays so when a shield toggle loads
// the page again with the other profile (a new page in the engine).
void TestWebBroadcastView::engineMuteHoldsAcrossReloads()
{
    m_state = std::make_unique<TVWebBroadcastUIState>(true, nullptr);
    QQuickItem *view = placement(page(u"/player.html"_s), m_state.get(), true);
    QVERIFY(waitForPage(m_state.get(), 0));
    // The same item is read again after both toggles, so the web view has to stay in place while
    // its profile changes.
    QQuickItem *web = ViewsTestSupport::childNamed(view, u"webBroadcastWebView"_s);
    QVERIFY(web);
    QVERIFY(web->property("audioMuted").toBool());

    // The first reload happens muted, the second one with sound on. A view that fell back to
    // either default on a reload would fail one of the two.
    m_state->toggleAdShield(kShieldOn, kShieldOff);
    QVERIFY(waitForPage(m_state.get(), 1));
    QVERIFY(web->property("audioMuted").toBool());
    view->setProperty("isMuted", false);
    QTRY_VERIFY(!web->property("audioMuted").toBool());
    m_state->toggleAdShield(kShieldOn, kShieldOff);
    QVERIFY(waitForPage(m_state.get(), 2));
    QVERIFY(!web->property("audioMuted").toBool());
    view->setProperty("isMuted", true);
    QTRY_VERIFY(web->property("audioMuted").toBool());
}

void TestWebBroadcastView::pagesReachNoInternalResource_data()
{
    // Shield on and off use different profiles, so the bundled resources must be out of reach in
    // both.
    QTest::addColumn<bool>("adShield");
    QTest::newRow("shield on") << true;
    QTest::newRow("shield off") << false;
}

// A page probes the application's bundled resources the ways a page can
// (script, style sheet, image, fetch) and reports what loaded; the same
// probes against the page's own site show that they work.
void TestWebBroadcastView::pagesReachNoInternalResource()
{
    QFETCH(bool, adShield);
    // Stored before the state is made, so that the page loads with the profile of this row.
    store(Shield::enabledDefaultsKey, adShield);

    // Resources this process really has: the web channel library the player
    // itself uses, one of the application's QML files and an image.
    const QString channelLibrary = u":/qtwebchannel/qwebchannel.js"_s;
    // Without this check a refused probe could simply mean that the resource does not exist.
    QVERIFY(QFile::exists(channelLibrary));
    // Searches by file name because the path inside the resources is not fixed here; the first
    // match is taken. The QML file is required, while the image probe is left out when no image is
    // found.
    QString appQml, image;
    for (QDirIterator it(u":/"_s, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        if (appQml.isEmpty() && path.endsWith(u"/MainNimbTVView.qml"_s))
            appQml = path;
        if (image.isEmpty() && (path.endsWith(u".png"_s) || path.endsWith(u".svg"_s)))
            image = path;
    }
    QVERIFY2(!appQml.isEmpty(), "the application's QML is not in the resources");
    // A resource path starts with ":/", so putting "qrc" in front gives its URL:
    // ":/qtwebchannel/qwebchannel.js" becomes "qrc:/qtwebchannel/qwebchannel.js".
    const auto qrc = [](const QString &path) { return u"qrc"_s + path; };
    QList<QPair<QString, QString>> probes{{u"script"_s, qrc(channelLibrary)}, {u"script"_s, qrc(appQml)},
                                          {u"style"_s, qrc(appQml)},          {u"fetch"_s, qrc(channelLibrary)}};
    if (!image.isEmpty())
        probes << QPair{u"image"_s, qrc(image)};
    const QList<QPair<QString, QString>> controls{{u"script"_s, page(u"/probe.js"_s).toString()},
                                                  {u"style"_s, page(u"/probe.css"_s).toString()},
                                                  {u"fetch"_s, page(u"/probe.js"_s).toString()},
                                                  {u"image"_s, page(u"/probe.png"_s).toString()}};
    // Builds the entries of a JavaScript array. The encoder has to supply the quotes, since the
    // pattern has none. The comma after the last entry is allowed in JavaScript and adds no
    // element, so the page's count stays right.
    QString list;
    for (const auto &[kind, address] : probes + controls)
        list += u"[%1, %2],"_s.arg(Shield::encodeJSONString(kind), Shield::encodeJSONString(address));
    // The page writes its report only when the last probe has settled, so a report that is there
    // is complete. The first result for a key wins. Two probes with the same kind and address
    // would share a key, and the counter would never reach zero. The fetch uses "no-cors" so that
    // a mere cross-origin rule does not pass for a refusal.
    const QString html = uR"HTML(<!doctype html><html><head><meta charset="utf-8"><title>Probe</title></head>
<body><script>
(function () {
    var probes = [%PROBES%];
    var results = {};
    var left = probes.length;
    function settle(key, value) {
        if (key in results) return;
        results[key] = value;
        if (--left === 0) document.documentElement.setAttribute("data-probes", JSON.stringify(results));
    }
    probes.forEach(function (p) {
        var key = p[0] + " " + p[1];
        var reached = function () { settle(key, "reached"); };
        var refused = function () { settle(key, "refused"); };
        try {
            if (p[0] === "script") {
                var s = document.createElement("script");
                s.onload = reached; s.onerror = refused; s.src = p[1];
                document.head.appendChild(s);
            } else if (p[0] === "style") {
                var l = document.createElement("link");
                l.rel = "stylesheet"; l.onload = reached; l.onerror = refused; l.href = p[1];
                document.head.appendChild(l);
            } else if (p[0] === "image") {
                var i = new Image();
                i.onload = reached; i.onerror = refused; i.src = p[1];
            } else {
                fetch(p[1], { mode: "no-cors" }).then(function (r) { return r.blob(); }).then(reached, refused);
            }
        } catch (e) { refused(); }
    });
})();
</script></body></html>)HTML"_s.replace(u"%PROBES%"_s, list);
    // The image control needs a picture that decodes, since a browser fires an image's load event
    // only for one it can read.
    QImage pixel(2, 2, QImage::Format_RGB32);
    pixel.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    QVERIFY(buffer.open(QIODevice::WriteOnly) && pixel.save(&buffer, "PNG"));
    m_server.route(u"/probe.html"_s, NimbLoopbackHttpServer::Response::ok(html.toUtf8(), "text/html; charset=utf-8"));
    m_server.route(u"/probe.js"_s, NimbLoopbackHttpServer::Response::ok("window.probeScript = 1;", "text/javascript"));
    m_server.route(u"/probe.css"_s, NimbLoopbackHttpServer::Response::ok("body { color: red; }", "text/css"));
    m_server.route(u"/probe.png"_s, NimbLoopbackHttpServer::Response::ok(png, "image/png"));

    m_state = std::make_unique<TVWebBroadcastUIState>(false, nullptr);
    QCOMPARE(m_state->isAdShieldEnabled(), adShield);
    NimbWebBroadcastCoordinator *coordinator = coordinatorOf(placement(page(u"/probe.html"_s), m_state.get()));
    QString report;
    // The condition also keeps the last answer in "report" for the checks below; a missing
    // attribute becomes an empty text, so the wait goes on until the page has written it.
    QTRY_VERIFY_WITH_TIMEOUT(
        !(report = evaluate(coordinator, u"document.documentElement.getAttribute('data-probes') || ''"_s).toString())
             .isEmpty(),
        kLoadMs);
    const QJsonObject results = QJsonDocument::fromJson(report.toUtf8()).object();
    // With an image found this is 5 probes and 4 controls, so 9 results; a smaller number would
    // mean that two probes shared a key.
    QCOMPARE(results.size(), probes.size() + controls.size());
    // The key is put together as the page does it, kind, blank, address. A result missing under
    // that key reads as an empty text and fails.
    for (const auto &[kind, address] : probes)
        QVERIFY2(results.value(kind + u' ' + address).toString() == u"refused"_s, qPrintable(kind + u' ' + address));
    for (const auto &[kind, address] : controls)
        QVERIFY2(results.value(kind + u' ' + address).toString() == u"reached"_s, qPrintable(kind + u' ' + address));
}

void TestWebBroadcastView::refusesAddressesThatAreNotWeb_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("file") << u"file:///etc/hostname"_s;
    QTest::newRow("javascript") << u"javascript:document.title='x'"_s;
    QTest::newRow("data") << u"data:text/html,<h1>inline</h1>"_s;
}

void TestWebBroadcastView::refusesAddressesThatAreNotWeb()
{
    QFETCH(QString, address);
    m_state = std::make_unique<TVWebBroadcastUIState>(false, nullptr);
    QQuickItem *view = placement(QUrl(address), m_state.get());
    NimbWebBroadcastCoordinator *coordinator = coordinatorOf(view);
    // A new state starts as loading, and no load will end it here; the refusal itself has to clear
    // the flag, or the view would appear to load forever.
    QTRY_VERIFY_WITH_TIMEOUT(!m_state->isLoading(), 10000);
    QVERIFY(!coordinator->loadErrorText().isEmpty());
    // The view must pass on the coordinator's message, as that is what its QML can show.
    QCOMPARE(view->property("loadErrorText").toString(), coordinator->loadErrorText());
    QVERIFY(logHas(u"refused an address"_s));
    QVERIFY(logHas(QUrl(address).scheme()));
    // The view shows an empty page.
    QQuickItem *web = ViewsTestSupport::childNamed(view, u"webBroadcastWebView"_s);
    QVERIFY(web);
    QTRY_COMPARE_WITH_TIMEOUT(web->property("url").toUrl(), QUrl(u"about:blank"_s), 10000);
    // Gives a retry time to be scheduled, then checks that there is none: a refused address stays
    // refused, so trying again is pointless.
    QTest::qWait(300);
    QVERIFY(!coordinator->hasPendingRetry());

    // A web address afterwards loads and clears the message.
    view->setProperty("url", page(u"/player.html"_s));
    // The loading flag was already false before the new address was set, so here the request count
    // is what makes the wait last until the page is asked for.
    QVERIFY(waitForPage(m_state.get(), 0));
    QVERIFY(coordinator->loadErrorText().isEmpty());
}

void TestWebBroadcastView::goingAwayWithARetryPending()
{
    // Focus is forced on because its repeated attempts are the pending work this test needs.
    m_state = std::make_unique<TVWebBroadcastUIState>(true, nullptr);
    QQuickItem *view = placement(page(u"/player.html"_s), m_state.get());
    // A guarded pointer, so that the test can see the coordinator go together with the view.
    QPointer<NimbWebBroadcastCoordinator> coordinator = coordinatorOf(view);
    QVERIFY(waitForPage(m_state.get(), 0));
    // Video focus runs for 4.6 s after the page finished.
    QTRY_VERIFY_WITH_TIMEOUT(coordinator->hasPendingRetry(), 5000);

    // Deletes the view in the middle of its work while the state lives on, so that a late answer
    // could still change the state's counts.
    delete m_view;
    QVERIFY(!coordinator);
    const qint64 cosmetic = m_state->blockedCosmeticCount();
    // Every wait of both jobs passes: nothing may call into what is gone.
    QTest::qWait(7000);
    // An unchanged count and a single page request show that no leftover job reported or loaded
    // after the view was gone.
    QCOMPARE(m_state->blockedCosmeticCount(), cosmetic);
    QCOMPARE(m_server.requestCount(u"/player.html"_s), 1);
}

// As root with the sandbox on, the engine would refuse to start and take the
// process with it: the view makes no engine view, loads nothing and says why.
void TestWebBroadcastView::rootWithTheSandboxOnMakesNoEngine()
{
    // Kept for the tests that follow, which may need the variable to start the engine at all.
    const QByteArray sandbox = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    // Restores the variable on each way out, including the early return below and the return of a
    // failed check.
    const auto restore = qScopeGuard([&] { qputenv("QTWEBENGINE_DISABLE_SANDBOX", sandbox); });
    // Any other user runs the engine with its sandbox on.
    if (geteuid() != 0) {
        // For other users the sandbox works, so the answer must be yes; the rest of the test
        // applies to root and is left out.
        QVERIFY(TVWebEngineSetup::engineCanStart());
        return;
    }
    QVERIFY(!TVWebEngineSetup::engineCanStart());

    m_state = std::make_unique<TVWebBroadcastUIState>(false, nullptr);
    QQuickItem *view = placement(page(u"/player.html"_s), m_state.get());
    NimbWebBroadcastCoordinator *coordinator = coordinatorOf(view);
    QVERIFY(!coordinator->engineAvailable());
    // Looks for the web view by its object name: it must not have been created, since creating it
    // is what would start the engine.
    QVERIFY(!ViewsTestSupport::childNamed(view, u"webBroadcastWebView"_s));
    QVERIFY(view->property("loadErrorText").toString().startsWith(u"The web player cannot run as the root user"_s));
    QVERIFY(logHas(u"not started"_s));
    // The message is chosen by the view's language, and a change has to replace the text already
    // shown, without a new load.
    view->setProperty("language", u"tr"_s);
    QVERIFY(coordinator->loadErrorText().startsWith(u"Web oynatıcı root kullanıcısıyla çalışamaz"_s));
    // Later changes load nothing either.
    view->setProperty("url", page(u"/other.html"_s));
    QTest::qWait(300);
    QCOMPARE(m_server.requestCount(u"/player.html"_s), 0);
    // Nothing will ever finish loading here, so the view has to clear the flag that a new state
    // starts with.
    QVERIFY(!m_state->isLoading());
}

// The test class is declared in this source file, so the code moc generates for it has to be
// included below; without it the class's meta-object would be missing at link time.
NIMB_TEST_GUI_MAIN(TestWebBroadcastView)
#include "tst_web_broadcast_view.moc"
