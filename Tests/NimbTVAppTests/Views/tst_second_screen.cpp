// Second-screen mode through the whole application under Xvfb: the delegate
// builds the real view model, video surface and main window, a real slot
// player plays an ffmpeg-made stream, and the top bar's button throws the
// broadcast to a window of its own. Run twice by ctest: on the usual one-screen
// Xvfb (the detached "NimbTV Monitor" window) and, with
// NIMB_SECOND_SCREEN_MONITORS set, on an Xvfb of its own split by
// `xrandr --setmonitor` into a desk monitor and a TV beside it. Checked each
// time: where the window goes and how it looks, the mode's state and toast,
// the director console on the main window, that the picture really plays in
// the stage window and again in the main window afterwards, and the way out.

#include "AppLaunchTestSupport.h"
#include "MainViewTestSupport.h"
#include "ExternalDisplayController.h"
#include "NimbLoopbackHttpServer.h"
#include "NimbMenuModel.h"
#include "NimbMissingTool.h"
#include "NimbTVAppDelegate.h"
#include "NimbTVViewModel.h"
#include "TVStageController.h"
#include "TVLibraryController.h"
#include "NimbTVWindowController.h"
#include "NimbTestEnvironment.h"
#include "PictureTestSupport.h"
#include "PlaybackFixtures.h"
#include "SecondScreenConsoleUIState.h"
#include "TVServicesController.h"
#include "TVSlotPlayer.h"
#include "TVVideoSurface.h"
#include "ViewsTestSupport.h"
#include "TVMultiviewController.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QScreen>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using ViewsTestSupport::QmlWarningRecorder;

namespace {

constexpr char tvMonitorName[] = "LivingRoomTV";

// The middle of a video item in its window, where the test picture moves.
QRect middleOf(const QQuickItem *video)
{
    const QRectF r = video->mapRectToScene(QRectF(0, 0, video->width(), video->height()));
    return QRect(int(r.left() + r.width() * 0.2), int(r.top() + r.height() * 0.3), int(r.width() * 0.6),
                 int(r.height() * 0.4));
}

bool twoMonitors()
{
    return qEnvironmentVariableIsSet("NIMB_SECOND_SCREEN_MONITORS");
}

// An Xvfb of this process's own, 2240 × 800, split into a 1280 × 800 desk
// monitor and a 960 × 540 TV to its right.
pid_t startSplitXvfb()
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        // -noreset: the monitors must outlive the xrandr calls that make them.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "2240x800x24", "-noreset", "-nolisten",
               "tcp", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string display;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        display += c;
    close(fds[0]);
    if (pid < 0 || display.empty())
        return -1;
    setenv("DISPLAY", (":" + display).c_str(), 1);
    const int desk = std::system("xrandr --setmonitor '*NimbDesk' 1280/338x800/211+0+0 screen >/dev/null");
    const int tv = std::system("xrandr --setmonitor LivingRoomTV 960/254x540/143+1280+0 none >/dev/null");
    return desk == 0 && tv == 0 ? pid : -1;
}

} // namespace

class TestSecondScreen : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init() { QmlWarningRecorder::warnings().clear(); }
    void cleanup() { QVERIFY2(QmlWarningRecorder::warnings().isEmpty(), qPrintable(QmlWarningRecorder::warnings().join('\n'))); }

    void texts_data();
    void texts();
    void consoleSubtitle_data();
    void consoleSubtitle();
    void otherScreens();
    void throwsAndReturns_data();
    void throwsAndReturns();
    void consoleFollowsTheViewModel();
    void layoutsFollowOnTheSecondScreen();
    void closingTheDetachedWindowEndsTheMode();
    void quitWhileThrownTearsDown();

private:
    QQuickItem *item(const char *name) const { return ViewsTestSupport::itemNamed(m_window, name); }
    // The primary slot's video item, in whichever window it is.
    QQuickItem *primaryVideo() const { return m_delegate->videoSurface()->attachedItem(); }
    // Whether an item of that name is shown in the main window now.
    bool shows(const QString &name) const;
    NimbTVViewModel *vm() const { return m_delegate->viewModel(); }
    ExternalDisplayController *controller() const { return m_delegate->externalDisplay(); }
    void play();
    void clickItem(QQuickWindow *window, QQuickItem *target);
    void throwToSecondScreen();
    void verifyBackOnTheComputer();
    // True when the picture in `window` (the middle of the primary video
    // item) changes between two grabs: frames arrive and are drawn.
    bool pictureMoves(QQuickWindow *window);

    std::unique_ptr<NimbTVAppDelegate> m_delegate;
    std::unique_ptr<NimbAppMenuController> m_menus;
    std::unique_ptr<NimbLoopbackHttpServer> m_server;
    QTemporaryDir m_dir;
    QQuickWindow *m_window = nullptr;
};

void TestSecondScreen::initTestCase()
{
    if (PlaybackFixtures::ffmpegPath().isEmpty())
        NIMB_SKIP_MISSING("ffmpeg is not installed");
    QVERIFY(m_dir.isValid());
    if (twoMonitors())
        QCOMPARE(QGuiApplication::screens().size(), 2);
    else
        QCOMPARE(QGuiApplication::screens().size(), 1);

    NimbTVAppDelegate::Options options;
    options.libraryPath = m_dir.filePath(QStringLiteral("library/library.json"));
    m_delegate = std::make_unique<NimbTVAppDelegate>(options);
    if (!m_delegate->videoSurface() || !m_delegate->videoSurface()->isAvailable())
        NIMB_SKIP_MISSING("gstreamer1.0-qt6 is not installed");
    QVERIFY(!vm()->canToggleSecondScreen());
    m_menus = AppLaunchTestSupport::launchWithMenus(*m_delegate, m_window);
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QVERIFY(controller());
    QVERIFY(vm()->canToggleSecondScreen());
    m_window->requestActivate();
    QTRY_COMPARE(QGuiApplication::focusWindow(), m_window);

    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("media"))));
    QVERIFY(PlaybackFixtures::makeVodHLS(m_dir.filePath(QStringLiteral("media")), 60, 2));
    m_server = std::make_unique<NimbLoopbackHttpServer>();
    QVERIFY(m_server->listen());
    PlaybackFixtures::serveFolder(*m_server, QStringLiteral("vod"), m_dir.filePath(QStringLiteral("media")), 60);
    QmlWarningRecorder::install();
}

void TestSecondScreen::cleanupTestCase()
{
    QmlWarningRecorder::uninstall();
    AppLaunchTestSupport::quit(m_delegate, m_menus);
}

void TestSecondScreen::texts_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<QString>("detached");
    QTest::addColumn<QString>("title");
    QTest::newRow("English") << QStringLiteral("en")
                             << QStringLiteral("Broadcast sent to Studio Display — this computer is now your TV console")
                             << QStringLiteral("Detached TV Window") << QStringLiteral("Broadcasting on Studio Display");
    QTest::newRow("Turkish: the screen's name comes first")
        << QStringLiteral("tr")
        << QStringLiteral("Yayın Studio Display ekranına gönderildi — bilgisayar artık TV Kumanda Konsolun")
        << QStringLiteral("Ayrı TV Penceresi") << QStringLiteral("Studio Display Ekranında Yayın Aktif");
}

void TestSecondScreen::texts()
{
    QFETCH(QString, language);
    QFETCH(QString, toast);
    QFETCH(QString, detached);
    QFETCH(QString, title);
    const NimbLanguage lang = language == QLatin1String("tr") ? NimbLanguage::tr : NimbLanguage::en;
    const QString display = QStringLiteral("Studio Display");
    QCOMPARE(ExternalDisplayController::toastText(display, lang), toast);
    QCOMPARE(ExternalDisplayController::detachedName(lang), detached);
    QCOMPARE(SecondScreenConsoleUIState::titleFor(display, lang), title);
}

void TestSecondScreen::consoleSubtitle_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("subtitle");
    // An empty cell stands for none.
    QTest::newRow("a programme wins over its channel") << "Evening News" << "Channel One" << "Evening News";
    QTest::newRow("no programme: the channel") << "" << "Channel One" << "Channel One";
    QTest::newRow("neither (an empty profile)") << "" << "" << "NimbTV";
}

void TestSecondScreen::consoleSubtitle()
{
    QFETCH(QString, program);
    QFETCH(QString, channel);
    QFETCH(QString, subtitle);
    const auto some = [](const QString &text) { return text.isEmpty() ? std::nullopt : std::optional<QString>(text); };
    QCOMPARE(SecondScreenConsoleUIState::subtitleFor(some(program), some(channel)), subtitle);
}

void TestSecondScreen::otherScreens()
{
    // The main window's screen is left out; without one every screen counts.
    const QList<QScreen *> screens = QGuiApplication::screens();
    QVERIFY(ExternalDisplayController::availableExternalScreens(screens, nullptr) == screens);
    const QList<QScreen *> others = ExternalDisplayController::availableExternalScreens(screens, m_window->screen());
    QCOMPARE(others.size(), screens.size() - 1);
    QVERIFY(!others.contains(m_window->screen()));
}

bool TestSecondScreen::shows(const QString &name) const
{
    const QList<QQuickItem *> items = m_window->findChildren<QQuickItem *>(name);
    return std::any_of(items.begin(), items.end(), [](QQuickItem *it) { return it->isVisible(); });
}

void TestSecondScreen::play()
{
    TVSlotPlayer *slot = vm()->stage()->primarySlot();
    if (slot->hasItem())
        return;
    ResolvedBroadcastStream stream;
    stream.streamURL = m_server->url(QStringLiteral("/vod/index.m3u8"));
    slot->load(stream, std::nullopt, std::nullopt, std::nullopt, TVAudioDSPConfig::make(false, false, 1.0f), true, 1.0f);
    QTRY_VERIFY_WITH_TIMEOUT(slot->isPlaying(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(item("primarySurface")->isVisible(), 5000);
    QVERIFY2(pictureMoves(m_window), "frames reach the main window");
}

bool TestSecondScreen::pictureMoves(QQuickWindow *window)
{
    return PictureTestSupport::pictureMoves(window, [this, window] {
        QQuickItem *video = primaryVideo();
        return video && video->window() == window ? middleOf(video) : QRect();
    });
}

void TestSecondScreen::clickItem(QQuickWindow *window, QQuickItem *target)
{
    QVERIFY(target->isVisible());
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

void TestSecondScreen::throwToSecondScreen()
{
    play();
    QVERIFY(!vm()->isSecondScreenModeActive());
    QSignalSpy toasts(vm(), &NimbTVViewModel::toastMessageChanged);
    clickItem(m_window, item("secondScreenButton"));
    QTRY_VERIFY(controller()->stageWindow());
    QQuickWindow *stage = controller()->stageWindow();
    QVERIFY(QTest::qWaitForWindowExposed(stage));
    QVERIFY(vm()->isSecondScreenModeActive());

    QString name;
    if (twoMonitors()) {
        // The TV beside the desk: the whole monitor, no frame.
        QScreen *tv = nullptr;
        for (QScreen *screen : QGuiApplication::screens())
            if (screen != m_window->screen())
                tv = screen;
        QVERIFY(tv);
        QCOMPARE(tv->name(), QString::fromLatin1(tvMonitorName));
        QCOMPARE(stage->screen(), tv);
        QTRY_COMPARE(stage->geometry(), tv->geometry());
        QVERIFY(stage->flags() & Qt::FramelessWindowHint);
        name = QString::fromLatin1(tvMonitorName);
    } else {
        // One screen: the detached monitor window, centred, with its frame.
        QCOMPARE(stage->size(), ExternalDisplayController::detachedSize);
        QCOMPARE(stage->title(), QStringLiteral("NimbTV Monitor"));
        QVERIFY(!(stage->flags() & Qt::FramelessWindowHint));
        const QPoint centre = m_window->screen()->availableGeometry().center();
        QVERIFY2((stage->geometry().center() - centre).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("centre %1,%2").arg(stage->geometry().center().x()).arg(stage->geometry().center().y())));
        name = QStringLiteral("Detached TV Window");
    }
    QCOMPARE(vm()->secondScreenName(), name);
    QVERIFY(toasts.count() >= 1);
    QCOMPARE(vm()->toastMessage().value_or(QString()), ExternalDisplayController::toastText(name, NimbLanguage::en));
    QVERIFY(!vm()->toastIsError());
    // The main window keeps the keyboard.
    QTest::qWait(200);
    QCOMPARE(QGuiApplication::focusWindow(), m_window);

    // The main stage is the console now; the picture plays in the stage window.
    QTRY_VERIFY(shows(QStringLiteral("directorConsole")));
    QCOMPARE(item("directorTitle")->property("text").toString(), QStringLiteral("Broadcasting on ") + name);
    QVERIFY(item("directorReturnButton")->isVisible());
    QCOMPARE(primaryVideo()->window(), stage);
    QVERIFY2(pictureMoves(stage), "frames reach the second screen");
    QVERIFY(vm()->stage()->primarySlot()->isPlaying());
}

void TestSecondScreen::verifyBackOnTheComputer()
{
    QTRY_VERIFY(!controller()->stageWindow());
    QVERIFY(!vm()->isSecondScreenModeActive());
    QCOMPARE(vm()->secondScreenName(), QString());
    QTRY_COMPARE(primaryVideo()->window(), m_window);
    QTRY_VERIFY(!shows(QStringLiteral("directorConsole")));
    QVERIFY2(pictureMoves(m_window), "frames reach the main window again");
    QVERIFY(vm()->stage()->primarySlot()->isPlaying());
}

void TestSecondScreen::throwsAndReturns_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the console's return button") << QStringLiteral("console");
    QTest::newRow("the top bar's button again") << QStringLiteral("topBar");
}

void TestSecondScreen::throwsAndReturns()
{
    QFETCH(QString, how);
    throwToSecondScreen();
    if (QTest::currentTestFailed())
        return;
    static bool shot = false;
    if (!shot) {
        shot = true;
        const QString dir = NimbTestEnvironment::screenshotDir();
        QVERIFY(m_window->grabWindow().save(QDir(dir).filePath(
            twoMonitors() ? QStringLiteral("m-second-screen-tv.png") : QStringLiteral("m-second-screen.png"))));
        QVERIFY(controller()->stageWindow()->grabWindow().save(QDir(dir).filePath(
            twoMonitors() ? QStringLiteral("m-second-screen-tv-stage.png") : QStringLiteral("m-second-screen-monitor.png"))));
    }
    // Toasts shown from here on (the throw's own toast may still time out and
    // clear itself, which is no new toast).
    QStringList toasts;
    const QMetaObject::Connection watch = connect(vm(), &NimbTVViewModel::toastMessageChanged, this, [&] {
        if (const std::optional<QString> shown = vm()->toastMessage(); shown && !shown->isEmpty())
            toasts << *shown;
    });
    const auto unwatch = qScopeGuard([&] { disconnect(watch); });
    if (how == QLatin1String("console")) {
        QCOMPARE(item("directorReturnButton")->property("text").toString(), QStringLiteral("Return Video to Computer"));
        clickItem(m_window, item("directorReturnButton"));
    } else {
        clickItem(m_window, item("secondScreenButton"));
    }
    verifyBackOnTheComputer();
    // Leaving the mode shows no toast.
    QVERIFY2(toasts.isEmpty(), qPrintable(toasts.join(QLatin1Char('\n'))));
}

void TestSecondScreen::consoleFollowsTheViewModel()
{
    throwToSecondScreen();
    if (QTest::currentTestFailed())
        return;
    // The console's texts follow the language; nothing plays from the
    // library, so the subtitle reads the application's name.
    QCOMPARE(item("directorSubtitle")->property("text").toString(), QStringLiteral("NimbTV"));
    const QString name = vm()->secondScreenName();
    vm()->setLanguage(NimbLanguage::tr);
    QTRY_COMPARE(item("directorTitle")->property("text").toString(), name + QStringLiteral(" Ekranında Yayın Aktif"));
    QCOMPARE(item("directorReturnButton")->property("text").toString(), QStringLiteral("Yayını Bilgisayara Geri Al"));
    const QString dir = NimbTestEnvironment::screenshotDir();
    if (!twoMonitors())
        QVERIFY(m_window->grabWindow().save(QDir(dir).filePath(QStringLiteral("m-second-screen-console-tr.png"))));
    vm()->setLanguage(NimbLanguage::en);
    // Without the callback the button does nothing and the console stays.
    auto callback = vm()->secondScreenToggleHandler();
    vm()->setSecondScreenToggleHandler(nullptr);
    clickItem(m_window, item("directorReturnButton"));
    QTest::qWait(300);
    QVERIFY(vm()->isSecondScreenModeActive());
    QVERIFY(controller()->stageWindow());
    QVERIFY(shows(QStringLiteral("directorConsole")));
    vm()->setSecondScreenToggleHandler(callback);
    vm()->requestSecondScreenToggle();
    verifyBackOnTheComputer();
}

// Dual and quad on the main stage show the same grid on the second screen,
// its first tile with the primary picture, and no subtitles there; back in the
// single layout with subtitles on, they return at the bottom centre.
void TestSecondScreen::layoutsFollowOnTheSecondScreen()
{
    throwToSecondScreen();
    if (QTest::currentTestFailed())
        return;
    QQuickWindow *stage = controller()->stageWindow();
    // A shown item of that name in the second screen's window.
    const auto stageItem = [stage](const QString &name) {
        return MainViewTestSupport::shown(stage->contentItem(), name);
    };
    const auto subtitles = [stage] {
        auto *loader = stage->findChild<QQuickItem *>(QStringLiteral("secondScreenSubtitles"));
        return loader ? qobject_cast<QQuickItem *>(loader->property("item").value<QObject *>()) : nullptr;
    };
    const auto restore = qScopeGuard([this] {
        vm()->multiview()->setMultiviewLayout(MultiviewLayout::single);
        if (vm()->services()->settings().subtitlesEnabled)
            vm()->services()->toggleSubtitles();
        if (vm()->isSecondScreenModeActive())
            clickItem(m_window, item("secondScreenButton"));
        QTRY_VERIFY(!controller()->stageWindow());
    });
    if (!vm()->services()->settings().subtitlesEnabled)
        vm()->services()->toggleSubtitles();
    QTRY_VERIFY(subtitles());
    // Multiview needs two channels in the profile; the picture on the
    // primary slot plays on.
    if (vm()->library()->channelCount() < 2) {
        const QString vod = m_server->url(QStringLiteral("/vod/index.m3u8")).toString();
        vm()->library()->importM3UContent(QStringLiteral("#EXTM3U\n#EXTINF:-1,Studio A\n%1?a\n#EXTINF:-1,Studio B\n%1?b\n").arg(vod));
        QTRY_VERIFY(vm()->library()->channelCount() >= 2);
    }

    const QList<std::pair<MultiviewLayout, int>> layouts{{MultiviewLayout::dual, 2}, {MultiviewLayout::quad, 4}};
    for (const auto &[layout, tiles] : layouts) {
        vm()->multiview()->setMultiviewLayout(layout);
        for (int slot = 0; slot < 4; ++slot) {
            const QString name = QStringLiteral("multiviewTile%1").arg(slot);
            if (slot < tiles)
                QTRY_VERIFY2(stageItem(name), qPrintable(name));
            else
                QTRY_VERIFY2(!stageItem(name), qPrintable(name));
        }
        // The grid is the second screen's alone: the main window stays the console.
        QVERIFY(shows(QStringLiteral("directorConsole")));
        QVERIFY(!shows(QStringLiteral("multiviewTile0")));
        QTRY_COMPARE(primaryVideo()->window(), stage);
        QVERIFY(stageItem(QStringLiteral("multiviewTile0"))->isAncestorOf(primaryVideo()));
        QVERIFY2(pictureMoves(stage), "frames reach the first tile on the second screen");
        // The second tile's own slot draws there too.
        QTRY_VERIFY_WITH_TIMEOUT(vm()->multiview()->slotPlayer(1) && vm()->multiview()->slotPlayer(1)->isPlaying(), 20000);
        QTRY_VERIFY(stageItem(QStringLiteral("slotVideoItem1")));
        QVERIFY2(PictureTestSupport::pictureMoves(stage, [&] {
                     QQuickItem *video = stageItem(QStringLiteral("slotVideoItem1"));
                     return video ? middleOf(video) : QRect();
                 }),
                 qPrintable(QStringLiteral("frames reach the second tile on the second screen (%1 tiles)").arg(tiles)));
        QVERIFY(!subtitles());
    }
    QVERIFY(stage->grabWindow().save(
        QDir(NimbTestEnvironment::screenshotDir()).filePath(QStringLiteral("m-second-screen-quad.png"))));

    vm()->multiview()->setMultiviewLayout(MultiviewLayout::single);
    QTRY_VERIFY(!stageItem(QStringLiteral("multiviewTile0")));
    QTRY_VERIFY(stageItem(QStringLiteral("secondScreenPictureHost"))->isAncestorOf(primaryVideo()));
    QTRY_VERIFY(subtitles());
    QQuickItem *lines = subtitles();
    const QRectF box = lines->mapRectToScene(QRectF(0, 0, lines->width(), lines->height()));
    QVERIFY2(qAbs(box.center().x() - stage->width() / 2.0) <= 2 && box.bottom() >= stage->height() - 40,
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
    QVERIFY2(pictureMoves(stage), "frames reach the second screen in the single layout");

    clickItem(m_window, item("secondScreenButton"));
    verifyBackOnTheComputer();
}

void TestSecondScreen::closingTheDetachedWindowEndsTheMode()
{
    if (twoMonitors())
        QSKIP("the window on another screen has no close button");
    throwToSecondScreen();
    if (QTest::currentTestFailed())
        return;
    controller()->stageWindow()->close();
    verifyBackOnTheComputer();
}

void TestSecondScreen::quitWhileThrownTearsDown()
{
    throwToSecondScreen();
    if (QTest::currentTestFailed())
        return;
    QPointer<QQuickWindow> stage = controller()->stageWindow();
    m_delegate->applicationWillTerminate();
    QVERIFY(!vm()->isSecondScreenModeActive());
    QCOMPARE(vm()->secondScreenName(), QString());
    QTRY_VERIFY(!stage);
    // Nothing answers any more once the application has gone down.
    vm()->requestSecondScreenToggle();
    QTest::qWait(200);
    QVERIFY(!vm()->isSecondScreenModeActive());
}

int main(int argc, char *argv[])
{
    NimbTestEnvironment::install();
    pid_t xvfb = -1;
    if (twoMonitors()) {
        xvfb = startSplitXvfb();
        if (xvfb < 0) {
            fprintf(stderr, "could not start Xvfb with two monitors\n");
            return 1;
        }
    }
    int status = 0;
    {
        // As the application does: the stage window draws frames made in the
        // main window's GL context.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        QGuiApplication app(argc, argv);
        app.setAttribute(Qt::AA_Use96Dpi, true);
        TestSecondScreen tc;
        status = QTest::qExec(&tc, argc, argv);
    }
    if (xvfb > 0) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
    return status;
}

#include "tst_second_screen.moc"
