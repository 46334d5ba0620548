// The main window over the real view model and engine services: a library of
// two loopback IPTV channels, the primary slot playing into the window's video
// item through TVVideoSurface. Tuning and zapping show the channel banner with
// the channel's number and name and the picture; the banner and a toast hide
// by themselves; while a channel whose server never answers keeps tuning with
// nothing shown moving, the window draws no frames; no QML warning is printed
// on the way.

#include "NimbLoopbackHttpServer.h"
#include "NimbTVViewModel.h"
#include "TVStageController.h"
#include "TVLibraryController.h"
#include "NimbTVViews.h"
#include "NimbTestMain.h"
#include "PlaybackFixtures.h"
#include "TVVideoSurface.h"
#include "ViewsTestSupport.h"

#include "NimbViewModelServices.h"
#include "TVChromeUIState.h"

#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QtTest>

#include <memory>

class TestMainWindowLive : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void showsTheLibrarysProfile();
    void tuneShowsBannerAndPicture();
    void zapMovesTheBanner();
    void toastFromTheViewModelHidesByItself();
    void tuningUnseenDrawsNoFrames();

private:
    QQuickItem *item(const char *name) const;
    int pictureColours() const;

    QTemporaryDir m_dir;
    NimbLoopbackHttpServer m_server;
    QTcpServer m_silent;
    std::unique_ptr<TVVideoSurface> m_surface;
    std::unique_ptr<NimbViewModelServices> m_services;
    NimbTVViewModel *m_vm = nullptr;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
};


QQuickItem *TestMainWindowLive::item(const char *name) const
{
    return ViewsTestSupport::itemNamed(m_window, name);
}

int TestMainWindowLive::pictureColours() const
{
    // Only the stage shows the picture: the sidebar beside it has a gradient
    // of its own, so the count looks at the middle of the stage alone.
    const QQuickItem *stage = item("broadcastStage");
    const QImage window = m_window->grabWindow();
    const qreal scale = window.devicePixelRatio();
    const QRectF area = stage->mapRectToScene(QRectF(0, 0, stage->width(), stage->height()));
    const QImage image = window.copy(QRectF(area.topLeft() * scale, area.size() * scale).toRect());
    QSet<QRgb> colours;
    for (int y = image.height() / 4; y < image.height() * 3 / 5; y += 8)
        for (int x = image.width() / 4; x < image.width() * 3 / 4; x += 8)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

void TestMainWindowLive::initTestCase()
{
    ViewsTestSupport::QmlWarningRecorder::install();
    if (PlaybackFixtures::ffmpegPath().isEmpty())
        NIMB_SKIP_MISSING("ffmpeg is not installed");
    m_surface = std::make_unique<TVVideoSurface>();
    if (!m_surface->isAvailable())
        NIMB_SKIP_MISSING("gstreamer1.0-qt6 is not installed");

    QVERIFY(m_dir.isValid());
    QVERIFY(m_server.listen());
    QList<TVChannel> channels;
    const QStringList names{QStringLiteral("Loopback News"), QStringLiteral("Loopback Sports")};
    for (int i = 0; i < names.size(); ++i) {
        const QString folder = m_dir.filePath(QStringLiteral("media%1").arg(i));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(PlaybackFixtures::makeVodHLS(folder, 30, 2, QStringLiteral("320x180")));
        PlaybackFixtures::serveFolder(m_server, QStringLiteral("c%1").arg(i), folder, 20);
        channels.append(TVChannel::make({.id = QUuid::createUuid(), .name = names.at(i),
                                         .sourceKind = TVChannelSourceKind::iptvStream,
                                         .queryOrURL = m_server.url(QStringLiteral("/c%1/index.m3u8").arg(i)).toString()}));
    }
    const QString libraryPath = m_dir.filePath(QStringLiteral("library.json"));
    // A third channel whose server takes the connection and never answers: it keeps tuning.
    QVERIFY(m_silent.listen(QHostAddress::LocalHost));
    channels.append(TVChannel::make({.id = QUuid::createUuid(), .name = QStringLiteral("Silent Server"),
                                     .sourceKind = TVChannelSourceKind::iptvStream,
                                     .queryOrURL = QStringLiteral("http://127.0.0.1:%1/silent.m3u8").arg(m_silent.serverPort())}));
    nimbWriteLibrary(libraryPath, nimbOfflineLibrary(channels));
    m_services = std::make_unique<NimbViewModelServices>(libraryPath, m_dir.path());
    m_vm = m_services->makeViewModel(m_surface->sinkFactory());

    m_engine = std::make_unique<QQmlApplicationEngine>();
    NimbTVViews::registerTypes(m_engine.get());
    NimbTVViews::loadRoot(m_engine.get(), m_vm);
    QCOMPARE(m_engine->rootObjects().size(), 1);
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
    QVERIFY(m_window);
    QVERIFY(m_surface->attachToWindow(m_window));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestMainWindowLive::cleanup()
{
    QVERIFY2(ViewsTestSupport::QmlWarningRecorder::warnings().isEmpty(), qPrintable(ViewsTestSupport::QmlWarningRecorder::warnings().join(QLatin1Char('\n'))));
}

void TestMainWindowLive::cleanupTestCase()
{
    if (m_services)
        m_services->tearDownViewModel();
    m_engine.reset();
    m_services.reset();
    m_surface.reset();
    ViewsTestSupport::QmlWarningRecorder::uninstall();
}

void TestMainWindowLive::showsTheLibrarysProfile()
{
    QVERIFY(!m_vm->library()->activeProfile().name.isEmpty());
    QCOMPARE(item("activeProfileName")->property("text").toString(), m_vm->library()->activeProfile().name);
    QVERIFY(!item("channelBanner")->isVisible());
    QVERIFY(!item("toast")->isVisible());
    QVERIFY(pictureColours() <= 2); // nothing plays yet
}

void TestMainWindowLive::tuneShowsBannerAndPicture()
{
    m_vm->stage()->tuneChannelNumber(2);
    QQuickItem *banner = item("channelBanner");
    QTRY_VERIFY(banner->isVisible());
    QTRY_COMPARE(item("bannerBadge")->property("text").toString(), QStringLiteral("02"));
    QCOMPARE(item("bannerChannelName")->property("text").toString(), QStringLiteral("Loopback Sports"));
    QTRY_VERIFY_WITH_TIMEOUT(pictureColours() > 12, 20000);
    // The statistics find the window's sink inside whatever bin holds it.
    QTRY_VERIFY(m_vm->stage()->primarySlot()->backend()->stats().rendered > 0);
    // The banner hides by itself once the stream is up.
    QTRY_VERIFY_WITH_TIMEOUT(!banner->isVisible(), 10000);
}

void TestMainWindowLive::zapMovesTheBanner()
{
    m_vm->stage()->zapChannel(-1);
    QQuickItem *banner = item("channelBanner");
    QTRY_VERIFY(banner->isVisible());
    QTRY_COMPARE(item("bannerChannelName")->property("text").toString(), QStringLiteral("Loopback News"));
    QCOMPARE(item("bannerBadge")->property("text").toString(), QStringLiteral("01"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_vm->stage()->isTuning(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(pictureColours() > 12, 20000);
}

void TestMainWindowLive::toastFromTheViewModelHidesByItself()
{
    m_vm->showToast(QStringLiteral("Saved for later"), false, false);
    QQuickItem *toast = item("toast");
    QTRY_VERIFY(toast->isVisible());
    QCOMPARE(item("toastText")->property("text").toString(), QStringLiteral("Saved for later"));
    QVERIFY(!item("toastUndoButton")->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!toast->isVisible(), 6000);
}

void TestMainWindowLive::tuningUnseenDrawsNoFrames()
{
    // Only the stage: the sidebar's spinner turns, rightly, while it is shown.
    m_vm->chrome()->setSidebarVisible(false);
    m_vm->stage()->tuneChannelNumber(3);
    QQuickItem *banner = item("channelBanner");
    QTRY_VERIFY(banner->isVisible());
    QTRY_COMPARE(item("bannerChannelName")->property("text").toString(), QStringLiteral("Silent Server"));
    // The banner spinner's turning animation: it must run only while the spinner is seen.
    QQuickItem *spinner = item("bannerSpinner");
    QObject *turning = nullptr;
    for (QObject *child : spinner->children()) {
        if (QByteArray(child->metaObject()->className()).contains("RotationAnimator"))
            turning = child;
    }
    QVERIFY2(turning, "the banner spinner has no turning animation");
    // Held tuning, as while a slow source connects: the banner's spinner turns.
    m_vm->stage()->setIsTuning(true);
    QTRY_VERIFY(spinner->isVisible());
    QTRY_VERIFY(turning->property("running").toBool());
    m_vm->chrome()->setOSDVisible(false);
    QTRY_VERIFY(!banner->isVisible());

    // Still tuning: the stage's loading card says so, and the hidden banner's
    // spinner stops (a turning hidden item would keep the window drawing).
    QTRY_VERIFY(item("singleLoadingCard")->isVisible());
    QTRY_VERIFY(!turning->property("running").toBool());
    QVERIFY(m_vm->stage()->isTuning());

    m_vm->stage()->setIsTuning(false);
    m_vm->chrome()->setSidebarVisible(true);
}

NIMB_TEST_GUI_MAIN(TestMainWindowLive)
#include "tst_main_window_live.moc"
