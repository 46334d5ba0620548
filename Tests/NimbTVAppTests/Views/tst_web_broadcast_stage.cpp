// The official web player in the main window under Xvfb, over a real view
// model and real QtWebEngine pages from a loopback fixture site: the stage
// with its control bar (title, badge, switches, Open in Browser, Close) in both
// languages, and the page in a multiview tile whose sound follows the focus.
// Chromium maps every host name to 127.0.0.1 for this test (its environment);
// nothing leaves the machine. The system browser is replaced by a handler of
// a stand-in opener (an "xdg-open" script first on PATH) that records the
// address it is given and where its error output goes.
//
// Screenshots web-stage.png, web-stage-tr.png, web-tile-2x2.png (a 2 × 2 wall),
// web-stage-failed-*.png and web-bar-*.png (the control bar at several window
// sizes, with its "more" menu open) are kept in NimbTestEnvironment::screenshotDir().

#include "NimbAppLogger.h"
#include "NimbDefaults.h"
#include "NimbLoopbackHttpServer.h"
#include "NimbTVViewModel.h"
#include "NimbTVViews.h"
#include "NimbTestMain.h"
#include "NimbViewModelServices.h"
#include "NimbWebBroadcastCoordinator.h"
#include "TVChromeUIState.h"
#include "TVLibraryController.h"
#include "TVMultiviewController.h"
#include "TVStageController.h"
#include "TVVideoSurface.h"
#include "TVWebBroadcastAdShield.h"
#include "TVWebBroadcastStageRules.h"
#include "TVWebBroadcastUIState.h"
#include "WorldIPTVChannel.h"
#include "MainViewTestSupport.h"
#include "ViewsTestSupport.h"
#include "WebBroadcastTestSupport.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <unistd.h>

#include <memory>

using namespace Qt::StringLiterals;
namespace Shield = TVWebBroadcastAdShield;
using WebBroadcastTestSupport::logHas;
using WebBroadcastTestSupport::evaluate;
using WebBroadcastTestSupport::store;

namespace {

// Drives the web stage and the multiview tile the way a user would, by clicking named items in one
// real window, and then compares the items, the state objects and the requests that reached the
// local server. A test usually sets an address on the view model, waits for the stage, and takes
// the page's UI state and coordinator from QML properties. The window, view model and server are
// shared by all tests, so init() and cleanup() put switches, language, logs and layout back
// between rows. Loading, scripts and layout finish later, hence the many waiting checks.
constexpr int kLoadMs = 30000;

// Web engine helper processes started by this process.
int webEngineChildren()
{
    int count = 0;
    // Only direct children are counted, those whose parent process id is this process. Entries of
    // /proc that are no processes have no readable stat file and are skipped below.
    const QString self = QString::number(::getpid());
    for (const QString &pid : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(u"/proc/"_s + pid + u"/stat"_s);
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString line = QString::fromUtf8(stat.readAll());
        // pid (comm) state ppid ...
        const int close = line.lastIndexOf(u')');
        // The name in brackets may itself contain blanks and brackets, so it runs from the first
        // opening to the last closing one. Splitting the whole line at blanks could shift the
        // fields after it.
        const int open = line.indexOf(u'(');
        if (open < 0 || close < open)
            continue;
        // Linux keeps only 15 characters of a process name, so QtWebEngineProcess appears as
        // QtWebEngineProc. That is why only the beginning is compared.
        const QString comm = line.mid(open + 1, close - open - 1);
        // Skipping the bracket and the blank after it makes the state field 0 and the parent id
        // field 1. From "42 (QtWebEngineProc) S 17 ..." this gives "S" and "17".
        const QStringList rest = line.mid(close + 2).split(u' ');
        if (rest.size() > 1 && rest.at(1) == self && comm.startsWith(u"QtWebEngine"_s))
            ++count;
    }
    return count;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with init() and cleanup() around
// each test and each data row. Adding a test that shows a page above the first one would break its
// count of zero engine processes.
class TestWebBroadcastStage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void noWebEngineUntilAPageShows();
    void adShieldButtonTitle_data();
    void adShieldButtonTitle();
    void fitControlBar_data();
    void fitControlBar();
    void stageShowsThePageAndCloseReturnsToVideo();
    void controlBarInBothLanguages_data();
    void controlBarInBothLanguages();
    void shieldAndFocusSwitches();
    void fullScreenButtonFollowsTheWindow();
    void openInBrowserHandsOverOnlyWebAddresses_data();
    void openInBrowserHandsOverOnlyWebAddresses();
    void failedPageSaysSoAndRetries_data();
    void failedPageSaysSoAndRetries();
    void endedPageProcessSaysSoAndReloads_data();
    void endedPageProcessSaysSoAndReloads();
    void refusedLoadClearsThePageBefore_data();
    void refusedLoadClearsThePageBefore();
    void tileFollowsTheFocusWithoutReloading();
    void controlBarFitsEveryWidth_data();
    void controlBarFitsEveryWidth();

private:
    QQuickItem *find(const QString &name) const;
    QQuickItem *stageView() const { return find(u"webBroadcastStage"_s); }
    TVWebBroadcastUIState *stageState() const;
    NimbWebBroadcastCoordinator *coordinatorOf(QQuickItem *page) const;
    QString textOf(const QString &name) const;
    void click(const QString &name);
    void showOnStage(const QUrl &url, const std::optional<QString> &title);
    void screenshot(const QString &file);
    void setChannels(int count);

    NimbLoopbackHttpServer m_server;
    QTemporaryDir m_folder;
    std::unique_ptr<TVVideoSurface> m_surface;
    std::unique_ptr<NimbViewModelServices> m_services;
    // Made by m_services and ended through tearDownViewModel(), so it is not deleted here.
    NimbTVViewModel *m_vm = nullptr;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Comes from the QML engine's main view and must not be used once m_engine has been reset.
    QQuickWindow *m_window = nullptr;
    // The stand-in opener's folder: it writes opened.url and opened.stderr there.
    QString m_openerDir;
    // Stands in for a window controller: the callback set in initTestCase() counts the requests
    // and does not change the window.
    int m_fullScreenRequests = 0;
};

QQuickItem *TestWebBroadcastStage::find(const QString &name) const
{
    return ViewsTestSupport::childNamed(m_window->contentItem(), name);
}

TVWebBroadcastUIState *TestWebBroadcastStage::stageState() const
{
    // The state is read from the stage item, so there is none while no stage is shown. Callers go
    // through showOnStage() or wait for stageView() first.
    QQuickItem *stage = stageView();
    return stage ? stage->property("uiState").value<TVWebBroadcastUIState *>() : nullptr;
}

NimbWebBroadcastCoordinator *TestWebBroadcastStage::coordinatorOf(QQuickItem *page) const
{
    return page ? page->property("coordinator").value<NimbWebBroadcastCoordinator *>() : nullptr;
}

QString TestWebBroadcastStage::textOf(const QString &name) const
{
    QQuickItem *item = find(name);
    // A missing item gives a text such as "<no webStageTitle>", so a failed comparison names the
    // item instead of showing an empty string.
    return item ? item->property("text").toString() : u"<no %1>"_s.arg(name);
}

void TestWebBroadcastStage::click(const QString &name)
{
    QQuickItem *item = find(name);
    // A failed check leaves only this helper. The calling test is marked as failed but goes on
    // with its next statement.
    QVERIFY2(item, qPrintable(name));
    MainViewTestSupport::click(m_window, item);
}

void TestWebBroadcastStage::showOnStage(const QUrl &url, const std::optional<QString> &title)
{
    // The address goes last because it is what turns the stage to the web page; the title is
    // already in place by then.
    m_vm->stage()->setActiveWebBroadcastTitle(title);
    m_vm->stage()->setActiveWebBroadcastURL(url);
    // When a web page is already on the stage both waits pass at once, so a test that replaces one
    // page by another must wait for something of the new page as well, such as its title.
    QTRY_COMPARE(find(u"broadcastStage"_s)->property("baseKind").toString(), u"web"_s);
    QTRY_VERIFY(stageView());
}

void TestWebBroadcastStage::screenshot(const QString &file)
{
    // Grabbing without waiting for a frame could keep a picture from before the last change.
    QVERIFY(ViewsTestSupport::waitForFrame(m_window));
    QVERIFY(m_window->grabWindow().save(QDir(NimbTestEnvironment::screenshotDir()).filePath(file)));
}

void TestWebBroadcastStage::setChannels(int count)
{
    QList<TVChannel> channels;
    for (int i = 1; i <= count; ++i)
        channels << TVChannel::make({.id = QUuid::createUuid(), .name = u"Channel %1"_s.arg(i),
                                     .sourceKind = TVChannelSourceKind::iptvStream,
                                     .queryOrURL = u"http://127.0.0.1:9/c%1.m3u8"_s.arg(i)});
    // The list is a copy: its first profile is changed and the whole list handed back, so at least
    // one profile must exist. No channel is left active, and a count of 0 empties the profile
    // again.
    QList<TVProfile> profiles = m_vm->library()->profiles();
    profiles.first().channels = channels;
    profiles.first().activeChannelID = std::nullopt;
    m_vm->library()->setProfiles(profiles);
    QTRY_COMPARE(m_vm->library()->channelCount(), count);
}

void TestWebBroadcastStage::initTestCase()
{
    // Installed before any QML is loaded, so warnings from building the window are recorded as
    // well and fail the first cleanup().
    ViewsTestSupport::QmlWarningRecorder::install();
    QVERIFY(m_server.listen());
    QVERIFY(m_folder.isValid());

    QByteArray clip;
    const QString ffmpeg = QStandardPaths::findExecutable(u"ffmpeg"_s);
    // Without ffmpeg the clip stays empty and its route has no video data. The codecs are VP8 and
    // Vorbis because web engine builds without the licensed codecs can play them too. Six seconds
    // are enough, as the page loops the clip.
    if (!ffmpeg.isEmpty()) {
        const QString file = m_folder.filePath(u"clip.webm"_s);
        QProcess make;
        make.start(ffmpeg, {u"-hide_banner"_s, u"-loglevel"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                            u"testsrc=size=320x180:rate=25"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                            u"sine=frequency=440:sample_rate=48000"_s, u"-t"_s, u"6"_s, u"-c:v"_s, u"libvpx"_s,
                            u"-b:v"_s, u"300k"_s, u"-c:a"_s, u"libvorbis"_s, u"-y"_s, file});
        QVERIFY(make.waitForFinished(60000));
        QCOMPARE(make.exitCode(), 0);
        QFile read(file);
        QVERIFY(read.open(QIODevice::ReadOnly));
        clip = read.readAll();
    }
    // Other tests rely on details of this page: the title tells that it is loaded, the element
    // with the class ad-banner gives the ad shield something to hide and count, and scripts find
    // the video by the id player. The tag has no autoplay attribute, so playback has to be started
    // from outside the page's own markup.
    const QByteArray player = R"HTML(<!doctype html><html><head><meta charset="utf-8"><title>Fixture live</title>
<style>body { margin: 0; background: #10162a; color: #e8eefc; font: 15px sans-serif; }
h1 { font-size: 20px; margin: 12px 16px; } .ad-banner { height: 60px; background: #c0392b; }
video { display: block; margin: 8px 16px; background: #000; }</style></head><body>
<h1>Fixture channel · live</h1><div class="ad-banner">AD BANNER</div>
<video id="player" src="/clip.webm" width="480" height="270" loop playsinline></video>
</body></html>)HTML";
    m_server.route(u"/player.html"_s, NimbLoopbackHttpServer::Response::ok(player, "text/html; charset=utf-8"));
    // The same content under a second path, so the request counts show which of the two addresses
    // was loaded.
    m_server.route(u"/other.html"_s, NimbLoopbackHttpServer::Response::ok(player, "text/html; charset=utf-8"));
    m_server.route(u"/clip.webm"_s, NimbLoopbackHttpServer::Response::ok(clip, "video/webm"));

    // The system's opener, replaced: it records its address and where its error output goes.
    m_openerDir = m_folder.filePath(u"opener"_s);
    QVERIFY(QDir().mkpath(m_openerDir));
    QFile opener(m_openerDir + u"/xdg-open"_s);
    QVERIFY(opener.open(QIODevice::WriteOnly));
    // The script notes where its error output leads before it writes to it. The address goes to a
    // temporary file that is then renamed, so a test waiting for opened.url never reads half of
    // it, and opened.stderr is complete by the time opened.url appears.
    opener.write("#!/bin/sh\n"
                 "dir=$(dirname \"$0\")\n"
                 "readlink /proc/$$/fd/2 > \"$dir/opened.stderr\"\n"
                 "echo \"opening $1\" >&2\n"
                 "printf '%s' \"$1\" > \"$dir/opened.tmp\" && mv \"$dir/opened.tmp\" \"$dir/opened.url\"\n");
    opener.close();
    // The file needs the execute permission, or the search along PATH would pass it over and could
    // reach the system's own opener.
    opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Put in front of the old PATH, so this opener is found first while other programs can still
    // be found.
    qputenv("PATH", (m_openerDir + u':').toLocal8Bit() + qgetenv("PATH"));

    const QString libraryPath = m_folder.filePath(u"library.json"_s);
    // The library file has to exist before the services are made with its path. It starts without
    // channels, which is why the stage falls back to "onboarding" when a web page closes.
    nimbWriteLibrary(libraryPath, nimbOfflineLibrary({}));
    m_surface = std::make_unique<TVVideoSurface>();
    m_services = std::make_unique<NimbViewModelServices>(libraryPath, m_folder.path());
    m_vm = m_services->makeViewModel();
    // Without the sidebar the stage has more of the window's width; the width test turns it on for
    // its own rows and off again.
    m_vm->chrome()->setSidebarVisible(false);
    m_vm->onToggleFullscreenRequested = [this] { ++m_fullScreenRequests; };
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_window = MainViewTestSupport::showMainView(*m_engine, m_vm, *m_surface, QSize(1280, 760));
    QVERIFY(m_window);
}

void TestWebBroadcastStage::init()
{
    // Both switches are emptied, so a value stored by an earlier row does not carry over. Tests
    // that need a certain value store it before the stage opens.
    store(Shield::enabledDefaultsKey, {});
    store(Shield::videoFocusDefaultsKey, {});
    m_vm->storeLanguage(NimbLanguage::en);
    // Request counts start from zero for each row, which lets tests compare them with exact
    // numbers.
    m_server.clearLog();
    // The records of an earlier row would otherwise pass for a new call of the opener.
    QFile::remove(m_openerDir + u"/opened.url"_s);
    QFile::remove(m_openerDir + u"/opened.stderr"_s);
}

void TestWebBroadcastStage::cleanup()
{
    // Closing the stage and going back to a single layout removes both places where a web page can
    // live. The waits make sure the items are gone before the next row looks for its own.
    m_vm->stage()->closeOfficialWebBroadcast();
    m_vm->multiview()->setMultiviewLayout(MultiviewLayout::single);
    QTRY_VERIFY(!stageView());
    QTRY_VERIFY(!find(u"webBroadcastTile"_s));
    // Leaves time for warnings that come while the items are taken down; the check after it fails
    // the row for any that were recorded.
    QTest::qWait(50);
    QVERIFY2(ViewsTestSupport::QmlWarningRecorder::warnings().isEmpty(),
             qPrintable(ViewsTestSupport::QmlWarningRecorder::warnings().join(QLatin1Char('\n'))));
}

void TestWebBroadcastStage::cleanupTestCase()
{
    m_engine.reset(); // the window goes before the view model it shows
    if (m_services)
        m_services->tearDownViewModel();
    // The services go after their view model, and the surface, which was lent to the window by
    // reference, after the window.
    m_services.reset();
    m_surface.reset();
    ViewsTestSupport::QmlWarningRecorder::uninstall();
}

// The window starts without any web page: no web view exists and the engine
// has started none of its processes. Runs first.
void TestWebBroadcastStage::noWebEngineUntilAPageShows()
{
    QVERIFY(ViewsTestSupport::waitForFrame(m_window));
    // Half a second in which an engine that starts on its own would show up; checking at once
    // could miss it.
    QTest::qWait(500);
    QVERIFY(!find(u"webBroadcastWebView"_s));
    QCOMPARE(webEngineChildren(), 0);

    showOnStage(m_server.url(u"/player.html"_s), u"Fixture TV"_s);
    QVERIFY(find(u"webBroadcastWebView"_s));
    // The counterpart of the zero above: it proves that the count does recognise the engine's
    // processes on this system.
    QTRY_VERIFY_WITH_TIMEOUT(webEngineChildren() > 0, kLoadMs);
}

void TestWebBroadcastStage::adShieldButtonTitle_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<qint64>("cosmetic");
    QTest::addColumn<qint64>("navigation");
    QTest::addColumn<QString>("title");
    QTest::newRow("on, nothing blocked") << true << qint64(0) << qint64(0) << u"Ad Shield"_s;
    QTest::newRow("on, 3 + 2") << true << qint64(3) << qint64(2) << u"Ad Shield \u00B7 5"_s;
    // 12000 + 345 is shown as 12345, without a thousands separator, in contrast to what a
    // localised number format might give.
    QTest::newRow("on, no grouping") << true << qint64(12000) << qint64(345) << u"Ad Shield \u00B7 12345"_s;
    // With the shield off the counts are left out of the title even though they are not zero.
    QTest::newRow("off keeps the base") << false << qint64(3) << qint64(2) << u"Ad Shield"_s;
}

void TestWebBroadcastStage::adShieldButtonTitle()
{
    QFETCH(bool, enabled);
    QFETCH(qint64, cosmetic);
    QFETCH(qint64, navigation);
    QFETCH(QString, title);
    QCOMPARE(TVWebBroadcastStageRules::adShieldButtonTitle(u"Ad Shield"_s, enabled, cosmetic, navigation), title);
}

void TestWebBroadcastStage::fitControlBar_data()
{
    QTest::addColumn<qreal>("room");
    QTest::addColumn<qreal>("title");
    QTest::addColumn<QList<qreal>>("stepAside");
    QTest::addColumn<int>("moved");
    QTest::addColumn<bool>("badge");
    QTest::addColumn<qreal>("titleRoom");
    // Indicator 17, badge 130, Close 60, "more" 28, spacing 8. With every
    // control on the bar and a 100-point title the bar needs 641.
    const QList<qreal> three{100, 120, 90};
    // Spacing is counted only between the controls on the right: three that may step aside and
    // Close make four items and three gaps. So 17 + 130 + 100 + (100 + 120 + 90 + 60 + 3 × 8) =
    // 641.
    QTest::newRow("all on the bar, exactly") << 641.0 << 100.0 << three << 0 << true << 100.0;
    // With everything on the bar the title would get 99 of its 100 points. The first control
    // leaves and the "more" button comes: 640 - 17 - 130 - (120 + 90 + 60 + 28 + 24) = 171.
    QTest::newRow("a point short: the first steps aside") << 640.0 << 100.0 << three << 1 << true << 171.0;
    // Only Close and "more" are left with one gap between them, 60 + 28 + 8 = 96, and 343 - 17 -
    // 130 - 96 = 100 fits the title exactly.
    QTest::newRow("every control aside, the badge stays") << 343.0 << 100.0 << three << 3 << true << 100.0;
    // Again one point is missing for the title. Dropping the badge adds its 130 points to the 99
    // that were left, which gives 229.
    QTest::newRow("a point shorter: the badge goes") << 342.0 << 100.0 << three << 3 << false << 229.0;
    // 800 - 147 - 394 leaves 259 for a title that wants 400. The controls stay all the same, so a
    // title's wish for room is met only up to a limit; these rows place that limit between 100 and
    // 259.
    QTest::newRow("a long title is cut, the controls stay") << 800.0 << 400.0 << three << 0 << true << 259.0;
    // The indicator, Close and "more" alone need 113, so the remainder is negative and is reported
    // as 0.
    QTest::newRow("no room: none for the title") << 50.0 << 100.0 << three << 3 << false << 0.0;
    // Without controls to move there is no "more" button and no gap: 100 - 17 - 60 = 23.
    QTest::newRow("nothing may step aside") << 100.0 << 100.0 << QList<qreal>{} << 0 << false << 23.0;
}

void TestWebBroadcastStage::fitControlBar()
{
    QFETCH(qreal, room);
    QFETCH(qreal, title);
    QFETCH(QList<qreal>, stepAside);
    QFETCH(int, moved);
    QFETCH(bool, badge);
    QFETCH(qreal, titleRoom);
    // After the room come the widths of the indicator and the badge, the title's wish, the movable
    // controls in the order they leave, then Close, "more" and the spacing.
    const QVariantMap fit = TVWebBroadcastStageRules::fitControlBar(room, 17, 130, title, stepAside, 60, 28, 8);
    QCOMPARE(fit.value(u"moved"_s).toInt(), moved);
    QCOMPARE(fit.value(u"badge"_s).toBool(), badge);
    QCOMPARE(fit.value(u"titleRoom"_s).toReal(), titleRoom);
}

void TestWebBroadcastStage::stageShowsThePageAndCloseReturnsToVideo()
{
    // No title: "Live TV".
    showOnStage(m_server.url(u"/player.html"_s), std::nullopt);
    QCOMPARE(textOf(u"webStageTitle"_s), u"Live TV"_s);
    // Changes the title alone; the bar has to follow although the address stays the same.
    m_vm->stage()->setActiveWebBroadcastTitle(u"Fixture TV"_s);
    QTRY_COMPARE(textOf(u"webStageTitle"_s), u"Fixture TV"_s);

    // The spinner until the page has loaded, then the dot; the page is the fixture's.
    TVWebBroadcastUIState *state = stageState();
    QVERIFY(state);
    QQuickItem *page = find(u"webStagePage"_s);
    NimbWebBroadcastCoordinator *coordinator = coordinatorOf(page);
    QVERIFY(coordinator);
    QCOMPARE(coordinator->isMuted(), false);
    // The request count is part of the condition because a state that is not loading could also be
    // one whose load has not begun.
    QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount(u"/player.html"_s) > 0 && !state->isLoading(), kLoadMs);
    QTRY_VERIFY(find(u"webStageIdleDot"_s)->isVisible());
    QVERIFY(!find(u"webStageSpinner"_s)->isVisible());
    QCOMPARE(evaluate(coordinator, u"document.title"_s).toString(), u"Fixture live"_s);
    // The page fills the stage.
    QQuickItem *base = find(u"broadcastStage"_s);
    QCOMPARE(page->width(), base->width());
    QCOMPARE(page->height(), base->height());

    // The cleaner's count reaches the shield button's title.
    QTRY_VERIFY_WITH_TIMEOUT(state->blockedCosmeticCount() > 0, 10000);
    // The button adds up hidden page elements and blocked navigations, so the expected text is
    // built from both counts rather than from a fixed number.
    QTRY_COMPARE(textOf(u"webStageShieldButton"_s),
                 u"Ad Shield \u00B7 %1"_s.arg(state->blockedCosmeticCount() + state->blockedNavigationCount()));
    QTest::qWait(1500); // autoplay and video focus have run
    screenshot(u"web-stage.png"_s);

    // A stage page that a tile 0 also held: Close clears both, other tiles keep theirs.
    m_vm->multiview()->setStageTileWebPage(m_server.url(u"/player.html"_s));
    QVERIFY(m_vm->multiview()->multiviewWebURLs().contains(0));
    click(u"webStageCloseButton"_s);
    // The library has no channels in this test, so the stage below the page is the onboarding view
    // and not a video.
    QTRY_COMPARE(base->property("baseKind").toString(), u"onboarding"_s);
    QVERIFY(!m_vm->stage()->activeWebBroadcastURL());
    QVERIFY(!m_vm->stage()->activeWebBroadcastTitle());
    QVERIFY(!m_vm->multiview()->multiviewWebURLs().contains(0));
    QTRY_VERIFY(!stageView());
    QVERIFY(!find(u"webBroadcastWebView"_s));
}

void TestWebBroadcastStage::controlBarInBothLanguages_data()
{
    QTest::addColumn<NimbLanguage>("language");
    QTest::addColumn<QStringList>("texts"); // badge, shield, focus, full screen, open, close
    QTest::addColumn<QString>("shieldOff");
    QTest::addColumn<QString>("shieldOn");
    QTest::addColumn<QString>("focusOff");
    QTest::newRow("en") << NimbLanguage(NimbLanguage::en)
                        << QStringList{u"Official Web Player"_s, u"Ad Shield"_s, u"Video Only"_s, u"Full Screen"_s,
                                       u"Open in Browser"_s, u"Close"_s}
                        << u"Ad Shield paused"_s << u"✓ Ad Shield active"_s << u"Full page"_s;
    QTest::newRow("tr") << NimbLanguage(NimbLanguage::tr)
                        << QStringList{u"Resmi Web Oynatıcı"_s, u"Reklam Kalkanı"_s, u"Sadece Video"_s,
                                       u"Tam Ekran"_s, u"Tarayıcıda Aç"_s, u"Kapat"_s}
                        << u"Reklam kalkanı kapalı"_s << u"✓ Reklam kalkanı aktif"_s << u"Tam sayfa"_s;
}

void TestWebBroadcastStage::controlBarInBothLanguages()
{
    QFETCH(NimbLanguage, language);
    QFETCH(QStringList, texts);
    QFETCH(QString, shieldOff);
    QFETCH(QString, shieldOn);
    QFETCH(QString, focusOff);
    m_vm->storeLanguage(language);
    showOnStage(m_server.url(u"/player.html"_s), u"Fixture TV"_s);
    TVWebBroadcastUIState *state = stageState();
    QTRY_VERIFY_WITH_TIMEOUT(!state->isLoading(), kLoadMs);

    // Shield off first, so the button shows its base title whatever the page hid.
    click(u"webStageShieldButton"_s);
    // Switching the shield loads the page again; the texts are compared once that load is over.
    QTRY_VERIFY_WITH_TIMEOUT(!state->isLoading(), kLoadMs);
    const QStringList names{u"webStageBadge"_s,          u"webStageShieldButton"_s,       u"webStageFocusButton"_s,
                            u"webStageFullScreenButton"_s, u"webStageOpenInBrowserButton"_s, u"webStageCloseButton"_s};
    for (qsizetype i = 0; i < names.size(); ++i)
        QCOMPARE(textOf(names.at(i)), texts.at(i));
    QCOMPARE(textOf(u"webStageFeedback"_s), shieldOff);
    if (language == NimbLanguage::tr)
        screenshot(u"web-stage-tr.png"_s);

    // A line shown stays in its language; the next one comes in the current one.
    m_vm->storeLanguage(language == NimbLanguage::tr ? NimbLanguage::en : NimbLanguage::tr);
    // The badge leaving its old text is the sign that the new language has reached the bar. Only
    // then does an unchanged feedback line prove anything.
    QTRY_VERIFY(textOf(u"webStageBadge"_s) != texts.first());
    QCOMPARE(textOf(u"webStageFeedback"_s), shieldOff);
    m_vm->storeLanguage(language);
    // Video focus is on when nothing is stored, so the first click turns it off and gives the
    // "full page" text. The shield was turned off above, so its next click turns it on.
    click(u"webStageFocusButton"_s);
    QTRY_COMPARE(textOf(u"webStageFeedback"_s), focusOff);
    click(u"webStageShieldButton"_s);
    QTRY_COMPARE(textOf(u"webStageFeedback"_s), shieldOn);
}

void TestWebBroadcastStage::shieldAndFocusSwitches()
{
    store(Shield::videoFocusDefaultsKey, false);
    showOnStage(m_server.url(u"/player.html"_s), u"Fixture TV"_s);
    TVWebBroadcastUIState *state = stageState();
    QVERIFY(state->isAdShieldEnabled());
    QVERIFY(!state->isVideoFocusEnabled()); // the stage reads the stored switch
    QTRY_VERIFY_WITH_TIMEOUT(!state->isLoading(), kLoadMs);
    QVERIFY(!find(u"webStageFeedback"_s)->isVisible()); // nothing before the first toggle
    // Something must have been counted before the shield goes off, or the plain button title
    // checked below would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(state->blockedCosmeticCount() > 0, 10000);

    // The shield toggle stores the switch, reloads once and starts the counts again.
    const int loads = m_server.requestCount(u"/player.html"_s);
    click(u"webStageShieldButton"_s);
    QCOMPARE(NimbDefaults::standard()->value(Shield::enabledDefaultsKey).toBool(), false);
    QVERIFY(!state->isAdShieldEnabled());
    // Exactly one more request: none would mean that the page kept its old state, two that the
    // toggle loaded it twice.
    QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount(u"/player.html"_s) == loads + 1 && !state->isLoading(), kLoadMs);
    QCOMPARE(textOf(u"webStageShieldButton"_s), u"Ad Shield"_s);
    QCOMPARE(textOf(u"webStageFeedback"_s), u"Ad Shield paused"_s);
    QVERIFY(find(u"webStageFeedback"_s)->isVisible());

    // Video focus: stored, no reload, the counts stay.
    const qint64 navigationCount = state->blockedNavigationCount();
    click(u"webStageFocusButton"_s);
    QCOMPARE(NimbDefaults::standard()->value(Shield::videoFocusDefaultsKey).toBool(), true);
    QVERIFY(state->isVideoFocusEnabled());
    QCOMPARE(textOf(u"webStageFeedback"_s), u"✓ Video only"_s);
    QVERIFY(!state->isLoading());
    // A reload that should not happen needs time to reach the server before its absence can be
    // checked.
    QTest::qWait(1000);
    QCOMPARE(m_server.requestCount(u"/player.html"_s), loads + 1);
    QCOMPARE(state->blockedNavigationCount(), navigationCount);

    // Back on: stored again, one more load.
    click(u"webStageShieldButton"_s);
    QCOMPARE(NimbDefaults::standard()->value(Shield::enabledDefaultsKey).toBool(), true);
    QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount(u"/player.html"_s) == loads + 2 && !state->isLoading(), kLoadMs);
    QCOMPARE(textOf(u"webStageFeedback"_s), u"✓ Ad Shield active"_s);
}

void TestWebBroadcastStage::fullScreenButtonFollowsTheWindow()
{
    showOnStage(m_server.url(u"/player.html"_s), u"Fixture TV"_s);
    m_fullScreenRequests = 0;
    click(u"webStageFullScreenButton"_s);
    QCOMPARE(m_fullScreenRequests, 1);
    // The click only asked for full screen, so the test sets the state by hand, as a window
    // controller would do after the change.
    m_vm->setIsFullScreen(true);
    QTRY_COMPARE(textOf(u"webStageFullScreenButton"_s), u"Exit Full Screen"_s);
    QCOMPARE(find(u"webStageFullScreenButton"_s)->property("symbol").toString(),
             u"arrow.down.right.and.arrow.up.left"_s);
    m_vm->setIsFullScreen(false);
    QTRY_COMPARE(textOf(u"webStageFullScreenButton"_s), u"Full Screen"_s);

    // Without a window controller the button does nothing.
    const auto callback = m_vm->onToggleFullscreenRequested;
    // The real callback is put back right after the click and before any check, because a failed
    // check would leave the function and the tests after it without a callback.
    m_vm->onToggleFullscreenRequested = nullptr;
    click(u"webStageFullScreenButton"_s);
    m_vm->onToggleFullscreenRequested = callback;
    QCOMPARE(m_fullScreenRequests, 1);
    QVERIFY(stageView());
}

void TestWebBroadcastStage::openInBrowserHandsOverOnlyWebAddresses_data()
{
    QTest::addColumn<QUrl>("address");
    QTest::addColumn<QString>("handedOver"); // empty: refused
    QTest::addColumn<QString>("pageError");  // part of the page's error text (Turkish); empty: none
    QTest::addColumn<bool>("canRetry");
    // The server's address can be used here because Qt Test runs initTestCase() before it asks for
    // any data table.
    const QUrl page = m_server.url(u"/player.html"_s);
    QUrl withPassword = page;
    withPassword.setUserInfo(u"viewer:s3cret-pass"_s);
    QTest::newRow("http") << page << page.toString() << QString() << false;
    // Nothing answers https on the loopback host: the page fails, the address still goes.
    QTest::newRow("https") << QUrl(u"https://tv.example.invalid/live"_s) << u"https://tv.example.invalid/live"_s
                           << u"Sayfa yüklenemedi"_s << true;
    QTest::newRow("user and password stripped") << withPassword << page.toString() << QString() << false;
    // For this and the other refused addresses the page shows an error without Retry, since trying
    // again could not change the answer. The https row fails only while loading, so there Retry is
    // offered.
    QTest::newRow("file") << QUrl(u"file:///etc/hostname"_s) << QString() << u"yalnızca http ve https"_s << false;
    QTest::newRow("javascript") << QUrl(u"javascript:alert(1)"_s) << QString() << u"yalnızca http ve https"_s
                                << false;
    QTest::newRow("ftp") << QUrl(u"ftp://tv.example.invalid/live"_s) << QString() << u"yalnızca http ve https"_s
                         << false;
    // The scheme is fine here and only the length, more than 300,000 characters, is the reason for
    // the refusal.
    QTest::newRow("over-long") << QUrl(page.toString() + u"?q="_s + QString(300000, u'a')) << QString()
                               << u"olamayacak kadar uzun"_s << false;
}

void TestWebBroadcastStage::openInBrowserHandsOverOnlyWebAddresses()
{
    QFETCH(QUrl, address);
    QFETCH(QString, handedOver);
    QFETCH(QString, pageError);
    QFETCH(bool, canRetry);
    // Neither the password nor the long address reaches the process's messages.
    QTest::failOnWarning(QRegularExpression(u"s3cret|a{64}"_s));
    // The language is chosen before the page opens, as the expected error texts are the Turkish
    // ones.
    m_vm->storeLanguage(NimbLanguage::tr);
    showOnStage(address, u"Fixture TV"_s);
    click(u"webStageOpenInBrowserButton"_s);
    const QString opened = m_openerDir + u"/opened.url"_s;
    if (!handedOver.isEmpty()) {
        // The opener runs as a process of its own, so its file may appear some time after the
        // click.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(opened), kLoadMs);
        QFile file(opened);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), handedOver);
        // The opener's error output goes nowhere.
        QFile errors(m_openerDir + u"/opened.stderr"_s);
        QVERIFY(errors.open(QIODevice::ReadOnly));
        QCOMPARE(errors.readAll().trimmed(), QByteArray("/dev/null"));
    } else {
        // The log line shows that the click was handled and refused, which gives the missing file
        // its meaning.
        QVERIFY(logHas(u"refused to hand an address"_s));
        QVERIFY(!QFile::exists(opened));
    }
    // The stage stays either way.
    QVERIFY(stageView());
    // The stage keeps the address exactly as it was given, user name and password included; they
    // are taken out only of what the browser receives.
    QCOMPARE(m_vm->stage()->activeWebBroadcastURL(), std::optional(address));
    if (!pageError.isEmpty()) {
        // The page says why it is blank, in the chosen language.
        QTRY_VERIFY_WITH_TIMEOUT(find(u"webStageError"_s)->isVisible(), kLoadMs);
        QVERIFY2(textOf(u"webStageErrorText"_s).contains(pageError), qPrintable(textOf(u"webStageErrorText"_s)));
        QCOMPARE(find(u"webStageRetryButton"_s)->isVisible(), canRetry);
    } else {
        QVERIFY(!find(u"webStageError"_s)->isVisible());
    }
}

// A page whose host cannot be reached, or drops the connection, says so on the
// stage in the chosen language, with Retry; the engine's error page is hidden
// and what the cleaner hid in it counts for nothing. Retry loads the page again.
void TestWebBroadcastStage::failedPageSaysSoAndRetries_data()
{
    QTest::addColumn<QString>("path"); // empty: a port where nothing listens
    QTest::addColumn<bool>("shield");
    QTest::addColumn<NimbLanguage>("language");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("retry");
    QTest::newRow("nothing listens, shield on, en") << QString() << true << NimbLanguage(NimbLanguage::en)
                                                    << u"The page could not be loaded"_s << u"Retry"_s;
    QTest::newRow("connection dropped, shield on, tr") << u"/drop.html"_s << true << NimbLanguage(NimbLanguage::tr)
                                                       << u"Sayfa yüklenemedi"_s << u"Tekrar Dene"_s;
    QTest::newRow("connection dropped, shield off, en") << u"/drop.html"_s << false << NimbLanguage(NimbLanguage::en)
                                                        << u"The page could not be loaded"_s << u"Retry"_s;
}

void TestWebBroadcastStage::failedPageSaysSoAndRetries()
{
    QFETCH(QString, path);
    QFETCH(bool, shield);
    QFETCH(NimbLanguage, language);
    QFETCH(QString, message);
    QFETCH(QString, retry);
    store(Shield::enabledDefaultsKey, shield);
    m_vm->storeLanguage(language);
    // The connection closes before any answer.
    NimbLoopbackHttpServer::Response dropped = NimbLoopbackHttpServer::Response::streamed({}, "text/html");
    // No pieces are sent and the connection is cut, although the header promises 100000 bytes. The
    // engine must treat this as a failed load and not as an empty page.
    dropped.cutAfterPieces = true;
    dropped.headers = {{"Content-Length", "100000"}};
    m_server.route(u"/drop.html"_s, dropped);
    const QUrl address = path.isEmpty() ? QUrl(u"http://127.0.0.1:9/live.html"_s) : m_server.url(path);
    showOnStage(address, u"Fixture TV"_s);
    TVWebBroadcastUIState *state = stageState();
    NimbWebBroadcastCoordinator *coordinator = coordinatorOf(find(u"webStagePage"_s));

    QTRY_VERIFY_WITH_TIMEOUT(find(u"webStageError"_s)->isVisible(), kLoadMs);
    QVERIFY2(textOf(u"webStageErrorText"_s).contains(message), qPrintable(textOf(u"webStageErrorText"_s)));
    QVERIFY(find(u"webStageFailureCover"_s)->isVisible());
    QCOMPARE(textOf(u"webStageRetryButton"_s), retry);
    // A failure also ends the loading state; otherwise the spinner would keep turning over the
    // error.
    QVERIFY(!state->isLoading());
    QVERIFY(!find(u"webStageSpinner"_s)->isVisible());
    if (shield) {
        // The cleaner has been through the engine's error page: it counts for nothing.
        if (path.isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(evaluate(coordinator, u"!!window.__nimbTVAdShieldInstalled"_s).toBool(), 10000);
        QVERIFY(ViewsTestSupport::waitForFrame(m_window));
        QCOMPARE(state->blockedCosmeticCount(), 0);
        QCOMPARE(textOf(u"webStageShieldButton"_s), language == NimbLanguage::tr ? u"Reklam Kalkanı"_s : u"Ad Shield"_s);
    }
    screenshot(u"web-stage-failed-%1.png"_s.arg(language == NimbLanguage::tr ? u"tr"_s : u"en"_s));

    // The site answers again: Retry shows the page.
    if (path.isEmpty()) {
        // A port without a listener cannot be made to answer, so this row first moves to the
        // dropping address and waits for it to fail too. From there all rows go on alike.
        m_vm->stage()->setActiveWebBroadcastURL(m_server.url(u"/drop.html"_s));
        QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount(u"/drop.html"_s) > 0 && find(u"webStageError"_s)->isVisible(),
                                 kLoadMs);
    }
    m_server.route(u"/drop.html"_s,
                   NimbLoopbackHttpServer::Response::ok("<!doctype html><title>Fixture live</title><p>back</p>",
                                                        "text/html; charset=utf-8"));
    // Taken after the failed attempts, which are in the server's log as well, so only a request
    // made after the click satisfies the wait below.
    const int loads = m_server.requestCount(u"/drop.html"_s);
    click(u"webStageRetryButton"_s);
    QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount(u"/drop.html"_s) > loads && !state->isLoading(), kLoadMs);
    QTRY_VERIFY(!find(u"webStageError"_s)->isVisible());
    QVERIFY(!find(u"webStageFailureCover"_s)->isVisible());
    QCOMPARE(evaluate(coordinator, u"document.title"_s).toString(), u"Fixture live"_s);
    QVERIFY(find(u"webStageIdleDot"_s)->isVisible());
}

// The page's render process ends (killed, as a crash would): the stage says so
// in the chosen language; Retry, or choosing the channel again, loads the page anew.
void TestWebBroadcastStage::endedPageProcessSaysSoAndReloads_data()
{
    QTest::addColumn<bool>("byRetry"); // else by choosing the channel again
    QTest::addColumn<NimbLanguage>("language");
    QTest::addColumn<QString>("message");
    QTest::newRow("retry, en") << true << NimbLanguage(NimbLanguage::en) << u"The page stopped working"_s;
    QTest::newRow("the channel again, tr") << false << NimbLanguage(NimbLanguage::tr)
                                           << u"Sayfa çalışmayı durdurdu"_s;
}

void TestWebBroadcastStage::endedPageProcessSaysSoAndReloads()
{
    QFETCH(bool, byRetry);
    QFETCH(NimbLanguage, language);
    QFETCH(QString, message);
    m_vm->storeLanguage(language);
    const QUrl address = m_server.url(u"/player.html"_s);
    const WorldIPTVChannel channel = WorldIPTVChannel::make(u"fixture"_s, u"Fixture TV"_s, {}, u"DE"_s,
        {u"general"_s}, std::nullopt, std::nullopt, {}, std::nullopt, address.toString(), std::nullopt, false,
        std::nullopt, std::nullopt);
    m_vm->stage()->openOfficialWebBroadcast(channel);
    // Opening through a channel involves more of the stage's state than the address that cleanup()
    // closes. The guard clears the active world channel even when a check returns early.
    const auto noWorldChannel = qScopeGuard([this] { m_vm->stage()->setActiveWorldChannel(std::nullopt); });
    QTRY_VERIFY(stageView());
    TVWebBroadcastUIState *state = stageState();
    NimbWebBroadcastCoordinator *coordinator = coordinatorOf(find(u"webStagePage"_s));
    QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount(u"/player.html"_s) == 1 && !state->isLoading(), kLoadMs);
    QCOMPARE(evaluate(coordinator, u"document.title"_s).toString(), u"Fixture live"_s);

    const qint64 renderer = find(u"webBroadcastWebView"_s)->property("renderProcessPid").toLongLong();
    // A guard for the kill below: 0 would signal this test's whole process group, a negative
    // number a group or every process it may reach, and 1 is the system's first process.
    QVERIFY(renderer > 1);
    QCOMPARE(::kill(pid_t(renderer), SIGKILL), 0);
    QTRY_VERIFY_WITH_TIMEOUT(find(u"webStageError"_s)->isVisible(), kLoadMs);
    QVERIFY2(textOf(u"webStageErrorText"_s).contains(message), qPrintable(textOf(u"webStageErrorText"_s)));
    QVERIFY(find(u"webStageRetryButton"_s)->isVisible());
    // The dot stands for a page that has loaded and is at rest, so it must not show over one whose
    // process is gone.
    QVERIFY(!find(u"webStageIdleDot"_s)->isVisible());

    // Both ways lead to the same address as before. The new load therefore has to come from the
    // page having ended, as a comparison of addresses would find nothing to do.
    if (byRetry)
        click(u"webStageRetryButton"_s);
    else
        m_vm->stage()->openOfficialWebBroadcast(channel);
    QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount(u"/player.html"_s) == 2 && !state->isLoading(), kLoadMs);
    QTRY_VERIFY(!find(u"webStageError"_s)->isVisible());
    // The script now runs in a new render process, so the title is asked for repeatedly until the
    // page there answers.
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(coordinator, u"document.title"_s).toString(), u"Fixture live"_s, 10000);
    QVERIFY(find(u"webStageIdleDot"_s)->isVisible());

    // Choosing the channel again while its page plays leaves the page alone.
    m_vm->stage()->openOfficialWebBroadcast(channel);
    // A frame passes before the count is checked, and it must still be 2: one load at the start
    // and one after the process ended.
    QVERIFY(ViewsTestSupport::waitForFrame(m_window));
    QVERIFY(!state->isLoading());
    QCOMPARE(m_server.requestCount(u"/player.html"_s), 2);
}

// An address the player refuses takes the page before off the stage: nothing of
// it stays shown or heard under the new title, and the spinner stops.
void TestWebBroadcastStage::refusedLoadClearsThePageBefore_data()
{
    QTest::addColumn<QUrl>("refused");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("logged");
    // The address stays on the fixture's own host with an allowed scheme, so only its length of
    // over 10 million characters can cause the refusal.
    QTest::newRow("10 MB address") << QUrl(m_server.url(u"/player.html"_s).toString() + u"?q="_s
                                           + QString(10 * 1024 * 1024, u'a'))
                                   << u"too long to be a web page"_s << u"refused an address of"_s;
    QTest::newRow("file address") << QUrl(u"file:///etc/hostname"_s) << u"only http and https"_s
                                  << u"not http or https"_s;
}

void TestWebBroadcastStage::refusedLoadClearsThePageBefore()
{
    QFETCH(QUrl, refused);
    QFETCH(QString, message);
    QFETCH(QString, logged);
    showOnStage(m_server.url(u"/player.html"_s), u"Fixture TV"_s);
    TVWebBroadcastUIState *state = stageState();
    NimbWebBroadcastCoordinator *coordinator = coordinatorOf(find(u"webStagePage"_s));
    QTRY_VERIFY_WITH_TIMEOUT(!state->isLoading(), kLoadMs);
    // The video has to be playing before the refused address arrives, or its absence afterwards
    // would not show that a running page was stopped.
    QTRY_VERIFY_WITH_TIMEOUT(!evaluate(coordinator, u"document.getElementById('player').paused"_s).toBool(), 20000);

    showOnStage(refused, u"Refused TV"_s);
    QTRY_COMPARE(textOf(u"webStageTitle"_s), u"Refused TV"_s);
    QTRY_VERIFY(find(u"webStageError"_s)->isVisible());
    QVERIFY2(textOf(u"webStageErrorText"_s).contains(message), qPrintable(textOf(u"webStageErrorText"_s)));
    QVERIFY(logHas(logged));
    QTRY_VERIFY_WITH_TIMEOUT(!state->isLoading(), kLoadMs);
    QVERIFY(!find(u"webStageSpinner"_s)->isVisible());
    // The fixture page and its playing video are gone.
    QTRY_VERIFY_WITH_TIMEOUT(evaluate(coordinator, u"document.querySelectorAll('video').length"_s).toInt() == 0
                                 && evaluate(coordinator, u"document.title"_s).toString() != u"Fixture live"_s,
                             kLoadMs);
}

void TestWebBroadcastStage::tileFollowsTheFocusWithoutReloading()
{
    // Stored as off, so that video focus being on in the tile can come only from the tile itself.
    store(Shield::videoFocusDefaultsKey, false);
    // A wall needs two channels; theirs lead nowhere.
    setChannels(2);
    // Later tests expect a library without channels, so the two are removed on every way out of
    // this function.
    const auto emptyAgain = qScopeGuard([this] { setChannels(0); });
    m_vm->multiview()->setMultiviewLayout(MultiviewLayout::quad);
    QTRY_VERIFY(find(u"multiviewTile1"_s));
    // The focus starts on the other slot, so the page in tile 1 has to begin muted.
    m_vm->multiview()->focusMultiviewSlot(0);
    m_vm->multiview()->assignOfficialWebBroadcast(m_server.url(u"/player.html"_s), 1);
    QTRY_VERIFY(find(u"webBroadcastTile"_s));
    QQuickItem *tile = find(u"multiviewTile1"_s);
    QVERIFY(tile);
    QQuickItem *tilePage = ViewsTestSupport::childNamed(tile, u"webTilePage"_s);
    QVERIFY(tilePage);
    QVERIFY(!stageView()); // a wall, not the stage
    auto *state = tilePage->property("uiState").value<TVWebBroadcastUIState *>();
    QVERIFY(state);
    QVERIFY(state->isVideoFocusEnabled()); // forced, the stored switch stays off
    QCOMPARE(NimbDefaults::standard()->value(Shield::videoFocusDefaultsKey).toBool(), false);
    NimbWebBroadcastCoordinator *coordinator = coordinatorOf(tilePage);
    QCOMPARE(coordinator->url(), m_server.url(u"/player.html"_s));
    QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount(u"/player.html"_s) == 1 && !state->isLoading(), kLoadMs);
    // Sound is checked in two places: the coordinator's own flag, and further down the video
    // element in the page, which is read through a script and may follow a little later.
    QVERIFY(coordinator->isMuted());
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(coordinator, u"document.getElementById('player').muted"_s).toBool(), true,
                              10000);

    // Focus on the tile: heard; focus elsewhere: muted again; never reloaded.
    m_vm->multiview()->focusMultiviewSlot(1);
    QTRY_VERIFY(!coordinator->isMuted());
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(coordinator, u"document.getElementById('player').muted"_s).toBool(), false,
                              10000);
    QTest::qWait(1500);
    screenshot(u"web-tile-2x2.png"_s);
    m_vm->multiview()->focusMultiviewSlot(0);
    QTRY_VERIFY(coordinator->isMuted());
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(coordinator, u"document.getElementById('player').muted"_s).toBool(), true,
                              10000);
    // One request after two changes of focus: muting acts on the running page, and a reload would
    // interrupt the broadcast.
    QCOMPARE(m_server.requestCount(u"/player.html"_s), 1);

    // Another page in the slot: the same tile loads it.
    m_vm->multiview()->assignOfficialWebBroadcast(m_server.url(u"/other.html"_s), 1);
    // The coordinator taken at the start shows the new address, so the tile keeps its page object
    // and only navigates.
    QTRY_COMPARE(coordinator->url(), m_server.url(u"/other.html"_s));
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(u"/other.html"_s), 1, kLoadMs);
}

void TestWebBroadcastStage::controlBarFitsEveryWidth_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<bool>("sidebar");
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<NimbLanguage>("language");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("titleWhole"); // false: the title may be cut where room is short
    const QString usual = u"Fixture Haber TV HD"_s;
    const QString long_ = u"Fixture Haber Televizyonu · Canlı Yayın · Türkiye'nin Haber ve Gündem Kanalı"_s;
    // Five window setups in each of two languages give ten rows. The texts of the controls differ
    // in length, so a bar that fits in one language may not fit in the other.
    for (const NimbLanguage language : {NimbLanguage(NimbLanguage::en), NimbLanguage(NimbLanguage::tr)}) {
        const char *tag = language == NimbLanguage::tr ? "tr" : "en";
        QTest::addRow("800x520, %s", tag) << QSize(800, 520) << false << false << language << usual << true;
        QTest::addRow("800x520 beside the sidebar, %s", tag)
            << QSize(800, 520) << true << false << language << usual << true;
        QTest::addRow("1024 beside the sidebar, %s", tag)
            << QSize(1024, 640) << true << false << language << usual << true;
        QTest::addRow("1280 full screen, %s", tag) << QSize(1280, 800) << false << true << language << usual << true;
        QTest::addRow("1280 full screen, long title, %s", tag)
            << QSize(1280, 800) << false << true << language << long_ << false;
    }
}

// The control bar at common window sizes, in both languages, with the source
// picker on it ("Source: Web"): no two of its items overlap, each lies inside
// the bar, every control is on the bar or in its "more" menu and acts from
// there, Close always works, and the title is cut only when the bar has no
// room left for it.
void TestWebBroadcastStage::controlBarFitsEveryWidth()
{
    QFETCH(QSize, window);
    QFETCH(bool, sidebar);
    QFETCH(bool, fullScreen);
    QFETCH(NimbLanguage, language);
    QFETCH(QString, title);
    QFETCH(bool, titleWhole);
    // Names the screenshots, for example "800x520-sidebar-tr". A title of more than 40 characters
    // adds "-long", which keeps the two full-screen rows from writing to the same file.
    const QString tag = u"%1x%2%3%4-%5"_s.arg(window.width())
                            .arg(window.height())
                            .arg(sidebar ? u"-sidebar"_s : QString())
                            .arg(title.size() > 40 ? u"-long"_s : QString())
                            .arg(language == NimbLanguage::tr ? u"tr"_s : u"en"_s);
    // Set up before anything is changed, so the next test gets its 1280 × 760 window without a
    // sidebar even when a check below returns early.
    auto restore = qScopeGuard([this] {
        m_vm->setIsFullScreen(false);
        m_vm->chrome()->setSidebarVisible(false);
        m_window->resize(1280, 760);
    });
    m_vm->storeLanguage(language);
    m_vm->setIsFullScreen(fullScreen);
    m_vm->chrome()->setSidebarVisible(sidebar);
    m_window->resize(window);
    // A window system may apply a new size later, and everything measured below depends on it.
    QTRY_COMPARE(m_window->size(), window);

    // A catalog channel with a web page and a YouTube search: the bar offers the source picker.
    const WorldIPTVChannel channel = WorldIPTVChannel::make(
        u"fixture-haber"_s, u"Fixture Haber"_s, {}, u"TR"_s, {u"general"_s}, std::nullopt, std::nullopt, {},
        u"fixture haber canlı"_s, m_server.url(u"/player.html"_s).toString(), std::nullopt, false, std::nullopt,
        std::nullopt);
    m_vm->stage()->openOfficialWebBroadcast(channel);
    QTRY_VERIFY(stageView());
    // Set after the channel is opened, so that the row's title is the one on the bar and not one
    // taken from the channel.
    m_vm->stage()->setActiveWebBroadcastTitle(title);
    TVWebBroadcastUIState *state = stageState();
    QVERIFY(state);
    QTRY_VERIFY_WITH_TIMEOUT(!state->isLoading(), kLoadMs);

    QQuickItem *stage = find(u"broadcastStage"_s);
    QQuickItem *bar = find(u"webStageControlBar"_s);
    QVERIFY(stage && bar);
    // The sidebar takes more than 300 pixels from the stage. Waiting for the stage to be narrower
    // exactly when it is on lets its change of width finish before anything is measured.
    QTRY_COMPARE(stage->width() < window.width() - 300, sidebar);
    QTRY_COMPARE(bar->width(), stage->width() - 36);
    QTRY_COMPARE(textOf(u"webStageTitle"_s), title);
    QQuickItem *titleItem = find(u"webStageTitle"_s);

    // Items sit in different parents, so their rectangles are moved into the window's coordinates
    // before they are compared.
    const auto sceneRect = [](QQuickItem *item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    };
    const auto describe = [](const QString &name, const QRectF &r) {
        return u"%1 [%2 … %3]"_s.arg(name).arg(r.left()).arg(r.right());
    };
    // An item can still exist while it is off the bar, so being found is not enough: it must be
    // visible, have a width and not be fully transparent.
    const auto onBar = [&](const QString &name) -> QQuickItem * {
        QQuickItem *item = ViewsTestSupport::childNamed(bar, name);
        return item && item->isVisible() && item->width() > 0 && item->opacity() > 0 ? item : nullptr;
    };
    // The controls, each either on the bar or in the "more" menu.
    const QStringList controls{u"sourcePicker"_s,          u"webStageShieldButton"_s,
                               u"webStageFocusButton"_s,   u"dvrRecordControl"_s,
                               u"webStageFullScreenButton"_s, u"webStageOpenInBrowserButton"_s,
                               u"webStageCloseButton"_s};
    const QStringList items = QStringList{u"webStageTitle"_s, u"webStageBadge"_s, u"webStageFeedback"_s,
                                          u"webStageMoreButton"_s}
                              + controls;

    // What is wrong with the bar's layout; empty when nothing is. A bar may
    // be caught between two layout passes (a feedback text coming in): the
    // check waits for one that holds, and a layout that stays wrong fails.
    const auto geometryProblem = [&]() -> QString {
        const QRectF barRect = sceneRect(bar);
        if (!(barRect.left() >= 0 && barRect.right() <= window.width()))
            return describe(u"bar"_s, barRect);
        QList<std::pair<QString, QRectF>> shownItems;
        for (const QString &name : items) {
            if (QQuickItem *item = onBar(name))
                shownItems.append({name, sceneRect(item)});
        }
        // Half a pixel of tolerance allows for fractional positions, which layouts produce when
        // they centre or share out space.
        for (const auto &[name, r] : shownItems) {
            if (!(r.left() >= barRect.left() - 0.5 && r.right() <= barRect.right() + 0.5
                  && r.top() >= barRect.top() - 0.5 && r.bottom() <= barRect.bottom() + 0.5))
                return describe(name, r) + u" outside "_s + describe(u"bar"_s, barRect);
        }
        for (qsizetype i = 0; i < shownItems.size(); ++i)
            for (qsizetype j = i + 1; j < shownItems.size(); ++j) {
                // Rectangles that do not meet give an empty intersection of width 0, so neighbours
                // that only touch pass, as does an overlap of up to half a pixel.
                const QRectF overlap = shownItems.at(i).second.intersected(shownItems.at(j).second);
                if (overlap.width() > 0.5)
                    return describe(shownItems.at(i).first, shownItems.at(i).second) + u" overlaps "_s
                           + describe(shownItems.at(j).first, shownItems.at(j).second);
            }
        // Without this a bar could pass by squeezing the title to almost nothing.
        if (!(onBar(u"webStageTitle"_s) && titleItem->width() > 30))
            return u"title %1 px wide"_s.arg(titleItem->width());
        if (titleWhole && titleItem->property("truncated").toBool())
            return u"title cut to %1 of %2 px"_s.arg(titleItem->width()).arg(titleItem->implicitWidth());
        // A cut title leaves no room unused: neighbours stand close together.
        if (titleItem->property("truncated").toBool()) {
            // Sorted from left to right, so neighbours in the list are neighbours on the bar. If
            // one ends at 200 and the next starts at 220, the 20 pixels between them could have
            // gone to the cut title, and the layout fails.
            std::sort(shownItems.begin(), shownItems.end(),
                      [](const auto &a, const auto &b) { return a.second.left() < b.second.left(); });
            for (qsizetype i = 1; i < shownItems.size(); ++i)
                if (shownItems.at(i).second.left() - shownItems.at(i - 1).second.right() > 16)
                    return u"title cut, yet "_s + describe(shownItems.at(i - 1).first, shownItems.at(i - 1).second)
                           + u" and "_s + describe(shownItems.at(i).first, shownItems.at(i).second)
                           + u" stand apart"_s;
        }
        return QString();
    };
    const auto checkGeometry = [&] {
        QVERIFY(ViewsTestSupport::waitForFrame(m_window));
        // The layout is examined anew on each attempt, and the message describes the state at the
        // time of the failure.
        QTRY_VERIFY2_WITH_TIMEOUT(geometryProblem().isEmpty(), qPrintable(geometryProblem()), 5000);
    };
    checkGeometry();
    // A failed check inside the lambda returns only from the lambda, so the test has to look for
    // the failure itself before it goes on.
    if (QTest::currentTestFailed())
        return;
    screenshot(u"web-bar-%1.png"_s.arg(tag));

    // What is not on the bar is in the "more" menu, once; the menu lies inside the window.
    QQuickItem *more = onBar(u"webStageMoreButton"_s);
    // Each control's entry in the menu carries the control's own name after a fixed prefix, which
    // lets one list of names serve both places.
    const auto entry = [&](const QString &control) {
        return MainViewTestSupport::shown(m_window->contentItem(), u"webStageMore_"_s + control);
    };
    QStringList moved;
    for (const QString &control : controls)
        if (!onBar(control))
            moved << control;
    // The button must be there exactly when something has left the bar: an empty menu is as wrong
    // as a control that cannot be reached.
    QCOMPARE(bool(more), !moved.isEmpty());
    // The entry of the first moved control stands for the whole menu, so with nothing moved the
    // menu counts as closed.
    const auto menuOpen = [&] { return !moved.isEmpty() && entry(moved.first()); };
    const auto openMenu = [&] {
        QVERIFY2(more, "controls off the bar, yet no more button");
        click(u"webStageMoreButton"_s);
        QTRY_VERIFY(menuOpen());
    };
    if (more) {
        openMenu();
        for (const QString &control : controls) {
            QQuickItem *inMenu = entry(control);
            // Compared in both directions: a moved control must have an entry, and one still on
            // the bar must not appear a second time.
            QVERIFY2(bool(inMenu) == moved.contains(control), qPrintable(control));
            if (inMenu)
                QTRY_VERIFY2(QRectF(QPointF(0, 0), QSizeF(window)).contains(sceneRect(inMenu)),
                             qPrintable(describe(control, sceneRect(inMenu))));
        }
        screenshot(u"web-bar-%1-more.png"_s.arg(tag));
        // The menu is closed again, so that the next step starts from the bar and opens it only
        // when its control is in there.
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!menuOpen());
    }

    // Video Only acts from wherever it is; its confirmation line still leaves the bar in order.
    const bool focusBefore = state->isVideoFocusEnabled();
    if (moved.contains(u"webStageFocusButton"_s)) {
        openMenu();
        QQuickItem *focusEntry = entry(u"webStageFocusButton"_s);
        QVERIFY(focusEntry);
        // The entry's mark has to agree with the switch before it is clicked, so the menu shows
        // the same state as the button would.
        QCOMPARE(focusEntry->property("isMarked").toBool(), focusBefore);
        MainViewTestSupport::click(m_window, focusEntry);
    } else {
        click(u"webStageFocusButton"_s);
    }
    QTRY_COMPARE(state->isVideoFocusEnabled(), !focusBefore);
    QTRY_VERIFY(!menuOpen());
    // The feedback line now takes room on the bar as well, so the whole layout is checked a second
    // time with it in place.
    checkGeometry();
    if (QTest::currentTestFailed())
        return;

    // Close works from the bar or from the menu.
    if (moved.contains(u"webStageCloseButton"_s)) {
        openMenu();
        MainViewTestSupport::click(m_window, entry(u"webStageCloseButton"_s));
    } else {
        click(u"webStageCloseButton"_s);
    }
    // Whichever way Close was reached, the stage item must go and the address must be cleared with
    // it.
    QTRY_VERIFY(!stageView());
    QVERIFY(!m_vm->stage()->activeWebBroadcastURL());
}

NIMB_TEST_GUI_MAIN(TestWebBroadcastStage)
#include "tst_web_broadcast_stage.moc"
