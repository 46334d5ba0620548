// Picture in picture through the whole application under Xvfb: the delegate
// builds the real view model, video surface and main window, a real slot
// player plays an ffmpeg-made stream, and the view model's bridge turns the
// main window into the mini window and back. Checked each time: the window's
// frame and flags, which parts of the window show, and that the picture keeps
// moving in the window.

#include "AppLaunchTestSupport.h"
#include "NimbLoopbackHttpServer.h"
#include "NimbMenuModel.h"
#include "NimbTVAppDelegate.h"
#include "NimbTVViewModel.h"
#include "TVStageController.h"
#include "NimbTVWindowController.h"
#include "NimbTestEnvironment.h"
#include "NimbTestMain.h"
#include "PictureTestSupport.h"
#include "PlaybackFixtures.h"
#include "TVChromeUIState.h"
#include "TVPiPBridge.h"
#include "TVPiPWindowController.h"
#include "TVSlotPlayer.h"
#include "TVVideoSurface.h"
#include "ViewsTestSupport.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QtTest>

#include <memory>

class TestPiPWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void miniFrame_data();
    void miniFrame();
    void toggleDoesNothingWhileNothingIsLoaded();
    void leavesAndRestores_data();
    void leavesAndRestores();
    void closingTheMiniWindowEndsItWithoutPausing();
    void miniTVShowsThePictureAndItsBarAndLeavingRestores();

private:
    QQuickItem *item(const char *name) const { return ViewsTestSupport::itemNamed(m_window, name); }
    TVPiPBridge *bridge() const { return m_delegate->viewModel()->pipBridge(); }
    // The middle of the picture, in window coordinates (clear of buttons).
    QRect pictureRect() const;
    // True when two grabs of the picture a moment apart differ: frames arrive.
    bool pictureMoves();
    void enterPictureInPicture();
    void verifyFullWindow();

    std::unique_ptr<NimbTVAppDelegate> m_delegate;
    std::unique_ptr<NimbAppMenuController> m_menus;
    std::unique_ptr<NimbLoopbackHttpServer> m_server;
    QTemporaryDir m_dir;
    QQuickWindow *m_window = nullptr;
    QRect m_fullGeometry;
    Qt::WindowFlags m_fullFlags;
};

QRect TestPiPWindow::pictureRect() const
{
    QQuickItem *video = item("primaryVideoItem");
    const QRectF r = video->mapRectToScene(QRectF(0, 0, video->width(), video->height()));
    return QRect(int(r.left() + r.width() * 0.2), int(r.top() + r.height() * 0.3), int(r.width() * 0.6),
                 int(r.height() * 0.5));
}

bool TestPiPWindow::pictureMoves()
{
    return PictureTestSupport::pictureMoves(m_window, [this] { return pictureRect(); });
}

void TestPiPWindow::initTestCase()
{
    if (PlaybackFixtures::ffmpegPath().isEmpty())
        NIMB_SKIP_MISSING("ffmpeg is not installed");
    QVERIFY(m_dir.isValid());

    NimbTVAppDelegate::Options options;
    options.libraryPath = m_dir.filePath(QStringLiteral("library/library.json"));
    m_delegate = std::make_unique<NimbTVAppDelegate>(options);
    if (!m_delegate->videoSurface() || !m_delegate->videoSurface()->isAvailable())
        NIMB_SKIP_MISSING("gstreamer1.0-qt6 is not installed");
    m_menus = AppLaunchTestSupport::launchWithMenus(*m_delegate, m_window);
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_fullGeometry = m_window->geometry();
    m_fullFlags = m_window->flags();

    // The launch wires picture in picture to the main window's surface.
    QVERIFY(bridge()->isSupported());
    QCOMPARE(bridge()->boundSurface(), m_delegate->videoSurface());
    QVERIFY(qobject_cast<TVPiPWindowController *>(bridge()->controller()));

    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("media"))));
    QVERIFY(PlaybackFixtures::makeVodHLS(m_dir.filePath(QStringLiteral("media")), 60, 2));
    m_server = std::make_unique<NimbLoopbackHttpServer>();
    QVERIFY(m_server->listen());
    PlaybackFixtures::serveFolder(*m_server, QStringLiteral("vod"), m_dir.filePath(QStringLiteral("media")), 60);
}

void TestPiPWindow::cleanupTestCase()
{
    AppLaunchTestSupport::quit(m_delegate, m_menus);
}

void TestPiPWindow::miniFrame_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("frame");
    QTest::newRow("1280x1024 screen") << QRect(0, 0, 1280, 1024) << QRect(880, 792, 384, 216);
    QTest::newRow("below a 30 px panel") << QRect(0, 30, 1920, 1050) << QRect(1520, 848, 384, 216);
    QTest::newRow("second screen at an offset") << QRect(1920, 0, 1280, 720) << QRect(2800, 488, 384, 216);
}

void TestPiPWindow::miniFrame()
{
    QFETCH(QRect, available);
    QFETCH(QRect, frame);
    QCOMPARE(TVPiPWindowController::miniFrame(available), frame);
}

void TestPiPWindow::toggleDoesNothingWhileNothingIsLoaded()
{
    QVERIFY(!m_delegate->viewModel()->stage()->primarySlot()->hasItem());
    QVERIFY(!bridge()->controller()->isPictureInPicturePossible());
    bridge()->toggle();
    QTest::qWait(300);
    QVERIFY(!bridge()->isActive());
    QCOMPARE(m_window->geometry(), m_fullGeometry);
    QCOMPARE(m_window->flags(), m_fullFlags);
    QVERIFY(item("unifiedTopBar")->isVisible());
}

void TestPiPWindow::enterPictureInPicture()
{
    TVSlotPlayer *slot = m_delegate->viewModel()->stage()->primarySlot();
    if (!slot->hasItem()) {
        ResolvedBroadcastStream stream;
        stream.streamURL = m_server->url(QStringLiteral("/vod/index.m3u8"));
        slot->load(stream, std::nullopt, std::nullopt, std::nullopt, TVAudioDSPConfig::make(false, false, 1.0f), true,
                   1.0f);
        QTRY_VERIFY_WITH_TIMEOUT(slot->isPlaying(), 20000);
        // The stage shows the video base once something plays.
        QTRY_VERIFY_WITH_TIMEOUT(item("primarySurface")->isVisible(), 5000);
        QVERIFY2(pictureMoves(), "frames reach the full window");
    }
    QVERIFY(bridge()->controller()->isPictureInPicturePossible());

    QSignalSpy activeChanged(bridge(), &TVPiPBridge::isActiveChanged);
    bridge()->toggle();
    QTRY_VERIFY(bridge()->isActive());
    QCOMPARE(activeChanged.count(), 1);
    QVERIFY(slot->isPictureInPictureActive());

    const QRect available = m_window->screen()->availableGeometry();
    QTRY_COMPARE(m_window->geometry(), TVPiPWindowController::miniFrame(available));
    QVERIFY(m_window->isVisible());
    // The scene follows the window: the picture fills the mini window.
    QTRY_COMPARE(m_window->contentItem()->size(), QSizeF(TVPiPWindowController::miniSize));
    QQuickItem *video = item("primaryVideoItem");
    QCOMPARE(video->mapRectToScene(QRectF(0, 0, video->width(), video->height())),
             QRectF(QPointF(0, 0), QSizeF(TVPiPWindowController::miniSize)));
    QVERIFY(m_window->flags() & Qt::WindowStaysOnTopHint);
    QVERIFY(m_window->flags() & Qt::FramelessWindowHint);
    // The picture alone: no menu bar, top bar, banner layer or sidebar.
    QVERIFY(m_window->property("pictureInPicture").toBool());
    auto *menuBar = m_window->property("menuBar").value<QQuickItem *>();
    QVERIFY(menuBar);
    QVERIFY(!menuBar->isVisible());
    QVERIFY(!item("unifiedTopBar")->isVisible());
    QVERIFY(!item("stageLayers")->isVisible());
    QVERIFY(item("pipRestoreButton")->isVisible());
    QVERIFY(item("primaryVideoItem")->isVisible());
    QVERIFY2(pictureMoves(), "frames keep reaching the mini window");
    QVERIFY(slot->isPlaying());
}

void TestPiPWindow::verifyFullWindow()
{
    QTRY_VERIFY(!bridge()->isActive());
    QVERIFY(!m_delegate->viewModel()->stage()->primarySlot()->isPictureInPictureActive());
    QTRY_COMPARE(m_window->geometry(), m_fullGeometry);
    QTRY_COMPARE(m_window->contentItem()->size(), QSizeF(m_fullGeometry.size()));
    QCOMPARE(m_window->flags(), m_fullFlags);
    QCOMPARE(m_window->minimumSize(), QSize(NimbTVWindowController::minimumWidth, NimbTVWindowController::minimumHeight));
    QVERIFY(m_window->isVisible());
    QVERIFY(!m_window->property("pictureInPicture").toBool());
    QVERIFY(m_window->property("menuBar").value<QQuickItem *>()->isVisible());
    QVERIFY(item("unifiedTopBar")->isVisible());
    QVERIFY(item("stageLayers")->isVisible());
    QVERIFY(!item("pipRestoreButton")->isVisible());
    QVERIFY2(pictureMoves(), "frames keep reaching the restored window");
    QVERIFY(m_delegate->viewModel()->stage()->primarySlot()->isPlaying());
}

void TestPiPWindow::leavesAndRestores_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("toggle again") << QStringLiteral("toggle");
    QTest::newRow("restore button") << QStringLiteral("button");
    QTest::newRow("double click on the picture") << QStringLiteral("doubleClick");
}

void TestPiPWindow::leavesAndRestores()
{
    QFETCH(QString, how);
    enterPictureInPicture();
    // A toggle while running must not start a second one.
    QVERIFY(!bridge()->controller()->isPictureInPicturePossible());

    auto *pip = static_cast<TVPiPWindowController *>(bridge()->controller());
    QSignalSpy restoreRequests(pip, &TVPiPController::restoreUserInterfaceRequested);
    if (how == QLatin1String("toggle")) {
        bridge()->toggle();
    } else if (how == QLatin1String("button")) {
        QQuickItem *button = item("pipRestoreButton");
        const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    } else {
        QTest::mouseDClick(m_window, Qt::LeftButton, Qt::NoModifier, pictureRect().center());
    }
    verifyFullWindow();
    // Only the user's own way out asks for the main window back.
    QCOMPARE(restoreRequests.count(), how == QLatin1String("toggle") ? 0 : 1);
    // Leaving picture in picture is not a full-screen request.
    QVERIFY(!m_delegate->viewModel()->isFullScreen());
}

void TestPiPWindow::closingTheMiniWindowEndsItWithoutPausing()
{
    enterPictureInPicture();
    m_window->close();
    QTRY_VERIFY(!bridge()->isActive());
    QVERIFY(!m_window->isVisible());
    // Picture in picture was running when the window closed: playback goes on.
    QTest::qWait(500);
    QVERIFY(m_delegate->viewModel()->stage()->primarySlot()->isPlaying());
    QCOMPARE(m_window->flags(), m_fullFlags);

    // Brought back, it is the full window again.
    m_delegate->bringMainWindowForward();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    verifyFullWindow();
}

// The mini-TV corner: the picture and, under the pointer, its bar, whole in
// the 420 x 245 window (no menu bar, no sidebar); leaving it gives back the
// window as it was, sidebar and top bar laid out for the full width.
void TestPiPWindow::miniTVShowsThePictureAndItsBarAndLeavingRestores()
{
    NimbTVViewModel *vm = m_delegate->viewModel();
    QVERIFY(!bridge()->isActive());
    // The sidebar exists only while shown.
    const auto sidebarShown = [this] {
        QQuickItem *found = nullptr;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *it) {
            if (!found && it->objectName() == QLatin1String("tvSidebar") && it->isVisible())
                found = it;
            for (QQuickItem *child : it->childItems())
                walk(child);
        };
        walk(m_window->contentItem());
        return found;
    };
    vm->chrome()->setSidebarVisible(true);
    QTRY_VERIFY(sidebarShown());
    auto *menuBar = m_window->property("menuBar").value<QQuickItem *>();
    QVERIFY(menuBar && menuBar->isVisible());
    const QRect before = m_window->geometry();
    const auto stageRect = [this] {
        QQuickItem *stage = item("broadcastStage");
        return stage->mapRectToScene(QRectF(0, 0, stage->width(), stage->height()));
    };
    const auto sceneRect = [](QQuickItem *it) { return it->mapRectToScene(QRectF(0, 0, it->width(), it->height())); };

    vm->toggleCompactMiniTV();
    QVERIFY(vm->isCompactMiniTV());
    QTRY_COMPARE(m_window->size(), QSize(NimbTVWindowController::miniWidth, NimbTVWindowController::miniHeight));
    QTRY_COMPARE(m_window->contentItem()->size(), QSizeF(m_window->size()));
    QTRY_VERIFY(!menuBar->isVisible());
    QVERIFY(!sidebarShown());
    QTRY_COMPARE(stageRect(), QRectF(QPointF(0, 0), QSizeF(m_window->size())));

    // Under the pointer: the hover bar, every button inside the window.
    QTest::mouseMove(m_window, QPoint(m_window->width() / 2, m_window->height() / 2));
    QTRY_VERIFY(item("miniTVHoverBar")->isVisible());
    QTRY_COMPARE(item("topChrome")->opacity(), 1.0);
    const QRectF window(QPointF(0, 0), QSizeF(m_window->size()));
    for (const char *name : {"miniTVChannelDown", "miniTVChannelUp", "miniTVMute", "miniTVExit"})
        QVERIFY2(window.contains(sceneRect(item(name))), name);
    QVERIFY(!item("unifiedTopBar")->isVisible());
    QVERIFY(m_window->grabWindow().save(QDir(NimbTestEnvironment::screenshotDir()).filePath(QStringLiteral("mini-tv.png"))));

    QQuickItem *exit = item("miniTVExit");
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, sceneRect(exit).center().toPoint());
    QTRY_VERIFY(!vm->isCompactMiniTV());
    QTRY_COMPARE(m_window->geometry(), before);
    QTRY_COMPARE(m_window->contentItem()->size(), QSizeF(before.size()));
    QTRY_VERIFY(menuBar->isVisible());
    QTRY_VERIFY(sidebarShown());
    // The sidebar at the right edge, the stage and its top bar beside it.
    QTRY_COMPARE(sceneRect(sidebarShown()).right(), qreal(m_window->width()));
    QCOMPARE(sceneRect(sidebarShown()).width(), 374.0);
    QTRY_COMPARE(stageRect().right(), qreal(m_window->width() - 375));
    QQuickItem *topBar = item("unifiedTopBar");
    QVERIFY(topBar->isVisible());
    QCOMPARE(sceneRect(topBar).width(), stageRect().width());
    QQuickItem *sidebarButton = item("sidebarButton");
    QVERIFY(stageRect().contains(sceneRect(sidebarButton)));
    QVERIFY(m_window->grabWindow().save(QDir(NimbTestEnvironment::screenshotDir()).filePath(QStringLiteral("mini-tv-left.png"))));
}

NIMB_TEST_GUI_MAIN(TestPiPWindow)
#include "tst_pip_window.moc"
