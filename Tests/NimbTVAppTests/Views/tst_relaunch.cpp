// A relaunch of the whole application under Xvfb (the real delegate, window
// and library file): channel 04 tuned with its key plays a loopback HLS; after
// quitting and launching again row 04 is the marked one and nothing plays on
// its own (the player starts idle); the bar's play button, with nothing
// loaded, plays the marked channel, and so does Space. Any QML warning fails.
//
// Keeps relaunch-idle.png and relaunch-playing.png in the screenshot folder.

#include "AppLaunchTestSupport.h"
#include "MainViewTestSupport.h"
#include "NimbLoopbackHttpServer.h"
#include "NimbMissingTool.h"
#include "NimbTVViewModel.h"
#include "TVStageController.h"
#include "TVLibraryController.h"
#include "NimbTestEnvironment.h"
#include "NimbTestMain.h"
#include "PlaybackFixtures.h"
#include "TVChromeUIState.h"
#include "TVSlotPlayer.h"
#include "ViewsTestSupport.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <gst/gst.h>

#include <memory>

using namespace Qt::StringLiterals;

class TestRelaunch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void playStartsTheMarkedChannelAfterARelaunch_data();
    void playStartsTheMarkedChannelAfterARelaunch();

private:
    struct App
    {
        std::unique_ptr<NimbTVAppDelegate> delegate;
        std::unique_ptr<NimbAppMenuController> menus;
        QQuickWindow *window = nullptr;
        NimbTVViewModel *vm() const { return delegate->viewModel(); }
    };
    std::unique_ptr<App> launch(const QString &libraryPath);
    static void quit(std::unique_ptr<App> &app);
    // Points at the stage (the bar shows while it is hovered) and clicks play.
    static void clickPlay(QQuickWindow *window);
    void keepScreenshot(QQuickWindow *window, const QString &name);

    QTemporaryDir m_dir;
    QTemporaryDir m_media;
    NimbLoopbackHttpServer m_server;
    QString m_playlist;
    QString m_streamURL;
    int m_launches = 0;
};

void TestRelaunch::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "runs under xvfb-run");
    if (PlaybackFixtures::ffmpegPath().isEmpty())
        NIMB_SKIP_MISSING("ffmpeg is not installed");
    QVERIFY(m_dir.isValid() && m_media.isValid());
    gst_init(nullptr, nullptr);
    ViewsTestSupport::QmlWarningRecorder::install();
    NimbLanguage::setCurrent(NimbLanguage::en);

    // Channel 04 plays a loopback HLS; the others point at a closed port.
    QVERIFY(PlaybackFixtures::makeVodHLS(m_media.path(), 30, 2, u"320x180"_s));
    QVERIFY(m_server.listen());
    PlaybackFixtures::serveFolder(m_server, u"ch4"_s, m_media.path(), 20);
    m_streamURL = m_server.url(u"/ch4/index.m3u8"_s).toString();
    m_playlist = u"#EXTM3U\n"_s;
    for (int i = 1; i <= 5; ++i)
        m_playlist += u"#EXTINF:-1,Station %1\n%2\n"_s.arg(i).arg(
            i == 4 ? m_streamURL : u"http://127.0.0.1:9/s%1/index.m3u8"_s.arg(i));
}

void TestRelaunch::cleanup()
{
    QVERIFY2(ViewsTestSupport::QmlWarningRecorder::warnings().isEmpty(),
             qPrintable(ViewsTestSupport::QmlWarningRecorder::warnings().join(QLatin1Char('\n'))));
}

std::unique_ptr<TestRelaunch::App> TestRelaunch::launch(const QString &libraryPath)
{
    auto app = std::make_unique<App>();
    NimbTVAppDelegate::Options options;
    options.libraryPath = libraryPath;
    app->delegate = std::make_unique<NimbTVAppDelegate>(options);
    app->menus = AppLaunchTestSupport::launchWithMenus(*app->delegate, app->window);
    if (app->window) {
        app->window->requestActivate();
        if (!QTest::qWaitForWindowActive(app->window))
            app->window = nullptr;
    }
    return app;
}

void TestRelaunch::quit(std::unique_ptr<App> &app)
{
    app->delegate->applicationWillTerminate();
    app->delegate.reset();
    app->menus.reset();
    app.reset();
}

void TestRelaunch::clickPlay(QQuickWindow *window)
{
    const QQuickItem *stage = ViewsTestSupport::itemNamed(window, "broadcastStage");
    QTest::mouseMove(window, stage->mapToScene(QPointF(stage->width() / 2, stage->height() / 2)).toPoint());
    QQuickItem *play = nullptr;
    QTRY_VERIFY((play = MainViewTestSupport::shown(window->contentItem(), u"playPauseButton"_s)));
    MainViewTestSupport::click(window, play);
}

void TestRelaunch::keepScreenshot(QQuickWindow *window, const QString &name)
{
    MainViewTestSupport::settle(window);
    QVERIFY(window->grabWindow().save(QDir(NimbTestEnvironment::screenshotDir()).filePath(name)));
}

void TestRelaunch::playStartsTheMarkedChannelAfterARelaunch_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("the bar's play button") << false;
    QTest::newRow("Space") << true;
}

void TestRelaunch::playStartsTheMarkedChannelAfterARelaunch()
{
    QFETCH(bool, byKey);
    const QString library = m_dir.filePath(u"library-%1/library.json"_s.arg(++m_launches));

    // First run: import, tune 04 with its key, watch it play, quit.
    auto first = launch(library);
    QVERIFY(first->window);
    first->vm()->library()->importM3UContent(m_playlist);
    QTRY_COMPARE(first->vm()->library()->channelCount(), 5);
    QTest::keyClick(first->window, Qt::Key_4);
    QTRY_COMPARE(first->vm()->stage()->activeChannelIndexQml(), 3);
    QTRY_VERIFY_WITH_TIMEOUT(first->vm()->stage()->primarySlot()->isPlaying(), 30000);
    quit(first);

    // Relaunch: row 04 is marked; the player waits, idle, for the user.
    auto again = launch(library);
    QVERIFY(again->window);
    NimbTVViewModel *vm = again->vm();
    QCOMPARE(vm->library()->channelCount(), 5);
    QCOMPARE(vm->stage()->activeChannelIndexQml(), 3);
    vm->chrome()->setSidebarVisible(true);
    vm->setSelectedSidebarTab(TVSidebarTab::channels);
    vm->setChannelsViewScopeQml(u"myList"_s);
    QQuickWindow *window = again->window;
    QTRY_VERIFY(MainViewTestSupport::shown(window->contentItem(), u"sidebarChannelRow"_s));
    int marked = 0;
    QString markedNumber;
    for (QQuickItem *row : MainViewTestSupport::shownItems(window->contentItem(), u"sidebarChannelRow"_s)) {
        if (row->property("isActive").toBool()) {
            ++marked;
            markedNumber = MainViewTestSupport::shown(row, u"sidebarRowNumber"_s)->property("text").toString();
        }
    }
    QCOMPARE(marked, 1);
    QCOMPARE(markedNumber, u"04"_s);
    QVERIFY(!vm->stage()->primarySlot()->currentStreamURL());
    QVERIFY(!vm->stage()->primarySlot()->isPlaying());
    keepScreenshot(window, u"relaunch-idle.png"_s);

    // Play, with nothing loaded, plays the marked channel.
    if (byKey)
        QTest::keyClick(window, Qt::Key_Space);
    else
        clickPlay(window);
    QTRY_VERIFY_WITH_TIMEOUT(vm->stage()->primarySlot()->isPlaying(), 30000);
    QCOMPARE(vm->stage()->primarySlot()->currentStreamURL().value_or(QUrl()).toString(), m_streamURL);
    QCOMPARE(vm->stage()->activeChannelIndexQml(), 3);
    if (!byKey)
        keepScreenshot(window, u"relaunch-playing.png"_s);

    // Once loaded, play pauses as before.
    if (byKey)
        QTest::keyClick(window, Qt::Key_Space);
    else
        clickPlay(window);
    QTRY_VERIFY(!vm->stage()->primarySlot()->isPlaying());
    QCOMPARE(vm->stage()->primarySlot()->currentStreamURL().value_or(QUrl()).toString(), m_streamURL);
    quit(again);
}

NIMB_TEST_MAIN_WITH_APP(QApplication, TestRelaunch)
#include "tst_relaunch.moc"
