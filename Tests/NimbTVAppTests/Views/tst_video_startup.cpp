// The first picture of a launch lands in the window, whenever the first tune
// comes: before GStreamer has started (it starts on a thread of its own while
// the window shows), in the moment between GStreamer's start and the video
// surface's set-up that it queues for the window's thread, and after that
// set-up. Each moment runs in a process of its own (GStreamer starts once per
// process): the whole application under Xvfb on a live loopback station of
// one solid colour. The picture must show on the stage, and no other shown
// top-level window may appear (a video sink that opened its own).

#include "AppLaunchTestSupport.h"
#include "MainViewTestSupport.h"
#include "NimbForeignWindows.h"
#include "NimbLoopbackHttpServer.h"
#include "NimbTVViewModel.h"
#include "NimbTestMain.h"
#include "NimbViewModelServices.h"
#include "PictureTestSupport.h"
#include "PlaybackFixtures.h"
#include "TVGStreamer.h"
#include "TVSlotPlayer.h"
#include "TVStageController.h"
#include "TVVideoSurface.h"
#include "ViewsTestSupport.h"

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QColor kStationColour(0x20, 0x40, 0xe0);
constexpr char kMomentVariable[] = "NIMB_STARTUP_MOMENT";
constexpr char kStreamVariable[] = "NIMB_STARTUP_STREAM";

bool isChild() { return qEnvironmentVariableIsSet(kMomentVariable); }


} // namespace

class TestVideoStartup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void tuneAtEveryMomentOfStartUp_data();
    void tuneAtEveryMomentOfStartUp();
    // The launch of one moment, in the child process the test above starts.
    void launchChild();

private:
    QTemporaryDir m_dir;
    NimbLoopbackHttpServer m_server;
    QProcess *m_encoder = nullptr;
};

void TestVideoStartup::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "runs under xvfb-run");
    if (isChild())
        return;
    if (PlaybackFixtures::ffmpegPath().isEmpty())
        NIMB_SKIP_MISSING("ffmpeg is not installed");
    QVERIFY(m_dir.isValid() && m_server.listen());
    const QString folder = m_dir.filePath(u"station"_s);
    QDir().mkpath(folder);
    PlaybackFixtures::serveFolder(m_server, u"station"_s, folder);
    m_encoder = PlaybackFixtures::startColourStation(folder, kStationColour.name(), this);
    QTRY_VERIFY_WITH_TIMEOUT(PlaybackFixtures::listedSegments(folder + u"/index.m3u8"_s) >= 3, 30000);
}

void TestVideoStartup::cleanupTestCase()
{
    PlaybackFixtures::stopProcess(m_encoder);
}

void TestVideoStartup::tuneAtEveryMomentOfStartUp_data()
{
    QTest::addColumn<QString>("moment");
    QTest::newRow("before GStreamer has started") << u"before"_s;
    QTest::newRow("after GStreamer's start, before the surface's set-up") << u"gap"_s;
    QTest::newRow("after the surface's set-up") << u"after"_s;
}

void TestVideoStartup::tuneAtEveryMomentOfStartUp()
{
    QFETCH(QString, moment);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kMomentVariable), moment);
    env.insert(QString::fromLatin1(kStreamVariable), m_server.url(u"/station/index.m3u8"_s).toString());
    // GStreamer's start waits for this file (the child's home is a new one).
    env.insert(u"NIMBTV_GST_INIT_GATE"_s, m_dir.filePath(u"%1/gstreamer-may-start"_s.arg(moment)));
    child.setProcessEnvironment(env);
    // Into a file: a pipe nobody reads while the child runs would stop it once full.
    const QString log = m_dir.filePath(u"%1.log"_s.arg(moment));
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setStandardOutputFile(log);
    child.start(QCoreApplication::applicationFilePath(), {u"launchChild"_s});
    QVERIFY(child.waitForStarted(10000));
    // The station is served from this thread: wait with its event loop running.
    QElapsedTimer waited;
    waited.start();
    while (child.state() != QProcess::NotRunning && waited.elapsed() < 180000)
        QTest::qWait(50);
    const bool ended = child.state() == QProcess::NotRunning;
    QFile logFile(log);
    const QStringList lines = logFile.open(QIODevice::ReadOnly)
                                  ? QString::fromLocal8Bit(logFile.readAll()).split(u'\n')
                                  : QStringList();
    // What the child's checks said, or else how it ended.
    QStringList said = lines.filter(QRegularExpression(u"^(FAIL!|   Loc:|QFATAL|Received signal)"_s));
    const QString output = (said.isEmpty() ? lines.mid(std::max<qsizetype>(0, lines.size() - 30)) : said).join(u'\n');
    QVERIFY2(ended, qPrintable(u"the launch did not end:\n"_s + output));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(u"the launch failed (status %1, code %2):\n%3"_s.arg(child.exitStatus())
                            .arg(child.exitCode())
                            .arg(output)));
}

void TestVideoStartup::launchChild()
{
    if (!isChild())
        QSKIP("runs in the process tuneAtEveryMomentOfStartUp starts");
    const QString moment = qEnvironmentVariable(kMomentVariable);
    const QUrl stream(qEnvironmentVariable(kStreamVariable));
    const QString gate = qEnvironmentVariable("NIMBTV_GST_INIT_GATE");
    QDir().mkpath(QFileInfo(gate).absolutePath());

    const TVChannel channel = TVChannel::make({.id = QUuid::createUuid(), .name = u"Blue Station"_s,
                                               .sourceKind = TVChannelSourceKind::iptvStream,
                                               .queryOrURL = stream.toString()});
    const QString library = QFileInfo(gate).absolutePath() + u"/library.json"_s;
    nimbWriteLibrary(library, nimbOfflineLibrary({channel}));

    // As the application starts: GStreamer on its own thread (held at the
    // gate), then the delegate and its window.
    TVGStreamer::startInitialization();
    NimbTVAppDelegate::Options options;
    options.libraryPath = library;
    NimbTVAppDelegate delegate(options);
    QQuickWindow *window = nullptr;
    const auto menus = AppLaunchTestSupport::launchWithMenus(delegate, window);
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    TVVideoSurface *surface = delegate.videoSurface();
    QVERIFY(surface);
    QVERIFY(!surface->isReady());
    TVSlotPlayer *primary = delegate.viewModel()->stage()->primarySlot();
    const auto openGate = [&gate] {
        QFile file(gate);
        QVERIFY(file.open(QIODevice::WriteOnly));
    };

    if (moment == u"before"_s) {
        delegate.viewModel()->stage()->tuneChannelID(channel.id);
        QTest::qWait(0);
        openGate();
    } else if (moment == u"gap"_s) {
        openGate();
        // GStreamer has started; the surface's set-up is still queued for this
        // thread, which has not gone back to its event loop since.
        while (!TVGStreamer::isInitializationFinished())
            QThread::msleep(2);
        QVERIFY(!surface->isReady());
        ResolvedBroadcastStream resolved;
        resolved.streamURL = stream;
        resolved.isLive = true;
        resolved.isHLSAdaptive = true;
        primary->load(resolved, channel.id, std::nullopt, std::nullopt, TVAudioDSPConfig{}, false, 1.0f);
    } else {
        openGate();
        QTRY_VERIFY_WITH_TIMEOUT(surface->isReady(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(surface->isOutputReady(), 30000);
        delegate.viewModel()->stage()->tuneChannelID(channel.id);
    }

    QTRY_VERIFY_WITH_TIMEOUT(primary->isPlaying() && !primary->isBuffering(), 90000);
    QVERIFY(surface->isAvailable());
    // The picture shows on the stage, and nowhere else.
    QQuickItem *stage = ViewsTestSupport::itemNamed(window, "broadcastStage");
    QVERIFY(stage);
    const QPoint middle = stage->mapToScene(QPointF(stage->width() / 2, stage->height() / 2)).toPoint();
    QColor seen;
    QElapsedTimer waited;
    waited.start();
    do {
        QVERIFY2(NimbForeignWindows::shown().isEmpty(),
                 qPrintable(u"a window that is not NimbTV's: "_s + NimbForeignWindows::shown().join(u", "_s)));
        MainViewTestSupport::settle(window);
        seen = PictureTestSupport::meanColour(window->grabWindow(), middle);
        if (PictureTestSupport::colourDistance(seen, kStationColour) < 120)
            break;
        QTest::qWait(200);
    } while (waited.elapsed() < 30000);
    QVERIFY2(PictureTestSupport::colourDistance(seen, kStationColour) < 120,
             qPrintable(u"the stage shows %1, not %2"_s.arg(seen.name(), kStationColour.name())));
    QVERIFY(NimbForeignWindows::shown().isEmpty());
    delegate.applicationWillTerminate();
}

NIMB_TEST_APPLICATION_MAIN(TestVideoStartup)

#include "tst_video_startup.moc"
