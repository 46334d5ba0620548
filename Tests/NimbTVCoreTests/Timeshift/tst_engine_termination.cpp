// The engine's quit path with real processes: a child program runs a recording
// and a live rewind buffer from a live source; SIGTERM must leave a finished
// recording and no buffer folder behind, and SIGKILL must leave no ffmpeg
// running.

#include "../Playback/PlaybackFixtures.h"

#include "NimbLoopbackHttpServer.h"
#include "NimbProcessState.h"
#include "NimbTestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Processes whose parent is `parent`, from /proc.
QList<pid_t> childrenOf(pid_t parent)
{
    QList<pid_t> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        if (!isPid)
            continue;
        if (nimbParentOf(pid) == parent)
            children << pid;
    }
    return children;
}

// Running means present and not a zombie. The engine's orphans become our
// children (we are their subreaper), so a zombie among them is reaped here.
bool isRunning(pid_t pid)
{
    const char state = nimbProcessState(pid);
    if (state == 0)
        return false;
    if (state == 'Z' || state == 'X') {
        ::waitpid(pid, nullptr, WNOHANG);
        return false;
    }
    return true;
}

QString commandOf(pid_t pid)
{
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(cmdline.readAll().split('\0').value(0));
}

struct Probe
{
    QString videoCodec;
    double durationSeconds = 0;
    bool ok = false;
};

Probe probe(const QString &path)
{
    QProcess ffprobe;
    ffprobe.start(QStandardPaths::findExecutable(QStringLiteral("ffprobe")),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                   QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                   QStringLiteral("stream=codec_name:format=duration"), QStringLiteral("-of"),
                   QStringLiteral("default=noprint_wrappers=1"), path});
    Probe result;
    if (!ffprobe.waitForFinished(20000) || ffprobe.exitCode() != 0)
        return result;
    for (const QByteArray &line : ffprobe.readAllStandardOutput().split('\n')) {
        if (line.startsWith("codec_name="))
            result.videoCodec = QString::fromLatin1(line.mid(11));
        else if (line.startsWith("duration="))
            result.durationSeconds = line.mid(9).toDouble();
    }
    result.ok = !result.videoCodec.isEmpty();
    return result;
}

} // namespace

class TestEngineTermination : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sigtermFinishesRecordingAndRemovesBuffer();
    void sigkillLeavesNoFFmpegBehind();

private:
    // Starts the child and waits until both the recording and the buffer hold
    // data. Fills the part file, the session folder and the ffmpeg pids.
    bool startEngine();
    QStringList outputLines();

    QString m_ffmpeg;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<NimbLoopbackHttpServer> m_server;
    QProcess *m_source = nullptr;
    std::unique_ptr<QProcess> m_engine;
    QByteArray m_engineOutput;
    QString m_partFile;
    QString m_sessionFolder;
    QList<pid_t> m_ffmpegChildren;
};

void TestEngineTermination::initTestCase()
{
    m_ffmpeg = PlaybackFixtures::ffmpegPath();
    if (m_ffmpeg.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
        NIMB_SKIP_MISSING("ffmpeg and ffprobe are needed (sudo apt install ffmpeg)");
    QVERIFY(QFileInfo(QStringLiteral(ENGINE_TERMINATION_CHILD)).isExecutable());
    // The ffmpeg children of a killed engine are handed to us rather than to
    // init, so the test can reap them and leaves no zombies behind.
    QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
}

void TestEngineTermination::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    const QString live = m_dir->filePath(QStringLiteral("live"));
    QVERIFY(QDir().mkpath(live));
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("recordings"))));
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("cache"))));

    m_source = PlaybackFixtures::startLiveHLS(live, 1, 6, this, QStringLiteral("320x180"));
    m_server = std::make_unique<NimbLoopbackHttpServer>();
    QVERIFY(m_server->listen());
    PlaybackFixtures::serveFolder(*m_server, QStringLiteral("live"), live);
    // A live source exists once its playlist lists a few segments.
    QTRY_VERIFY_WITH_TIMEOUT(PlaybackFixtures::listedSegments(live + QStringLiteral("/index.m3u8")) >= 2, 20000);
}

void TestEngineTermination::cleanup()
{
    if (m_engine && m_engine->state() != QProcess::NotRunning) {
        m_engine->kill();
        m_engine->waitForFinished(5000);
    }
    m_engine.reset();
    // Whatever a failed test left running goes with its own handle.
    for (pid_t pid : std::as_const(m_ffmpegChildren)) {
        // Only an orphan handed to us: a recycled pid belongs to someone else.
        if (isRunning(pid) && childrenOf(::getpid()).contains(pid)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    m_ffmpegChildren.clear();
    PlaybackFixtures::stopProcess(m_source);
    delete m_source;
    m_source = nullptr;
    m_server.reset();
    m_dir.reset();
    m_engineOutput.clear();
}

QStringList TestEngineTermination::outputLines()
{
    if (m_engine)
        m_engineOutput += m_engine->readAllStandardOutput();
    return QString::fromUtf8(m_engineOutput).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool TestEngineTermination::startEngine()
{
    m_engine = std::make_unique<QProcess>();
    m_engine->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_engine->start(QStringLiteral(ENGINE_TERMINATION_CHILD),
                    {m_ffmpeg, m_server->url(QStringLiteral("/live/index.m3u8")).toString(),
                     m_dir->filePath(QStringLiteral("recordings")), m_dir->filePath(QStringLiteral("cache"))});
    if (!m_engine->waitForStarted(5000))
        return false;

    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 40000 && m_engine->state() == QProcess::Running) {
        QTest::qWait(100);
        for (const QString &line : outputLines()) {
            if (!line.startsWith(QLatin1String("READY\t")))
                continue;
            const QStringList parts = line.split(QLatin1Char('\t'));
            if (parts.size() != 3)
                return false;
            m_partFile = parts[1];
            m_sessionFolder = parts[2];
            for (pid_t pid : childrenOf(pid_t(m_engine->processId()))) {
                if (commandOf(pid) == m_ffmpeg)
                    m_ffmpegChildren << pid;
            }
            return true;
        }
    }
    qWarning() << "engine output:" << outputLines();
    return false;
}

void TestEngineTermination::sigtermFinishesRecordingAndRemovesBuffer()
{
    QVERIFY(startEngine());
    QCOMPARE(m_ffmpegChildren.size(), 2); // the recorder's and the buffer's
    QVERIFY(QFileInfo(m_sessionFolder).isDir());
    QVERIFY(QFileInfo(m_partFile).isFile());
    // Let the recording run a little longer so there is something to keep.
    QTest::qWait(2000);

    QCOMPARE(::kill(pid_t(m_engine->processId()), SIGTERM), 0);
    // A second request while the engine cleans up must not cut it short.
    QTest::qWait(200);
    if (m_engine->state() == QProcess::Running)
        ::kill(pid_t(m_engine->processId()), SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(m_engine->state() == QProcess::NotRunning, 60000);
    QCOMPARE(m_engine->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_engine->exitCode(), 0);

    const QStringList lines = outputLines();
    QString savedFile;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("FINISHED ")))
            savedFile = line.startsWith(QLatin1String("FINISHED saved ")) ? line.mid(15) : QString();
    }
    QVERIFY2(!savedFile.isEmpty(), qPrintable(lines.join(QLatin1Char('|'))));
    QVERIFY(lines.contains(QStringLiteral("STOPPED")));

    // The recording got its final name and plays: H.264 of about the recorded time.
    QVERIFY(!QFileInfo::exists(m_partFile));
    QCOMPARE(QFileInfo(savedFile).dir().absolutePath(), QDir(m_dir->filePath(QStringLiteral("recordings"))).absolutePath());
    const Probe recorded = probe(savedFile);
    QVERIFY2(recorded.ok, qPrintable(savedFile));
    QCOMPARE(recorded.videoCodec, QStringLiteral("h264"));
    QVERIFY2(recorded.durationSeconds >= 2.0, qPrintable(QString::number(recorded.durationSeconds)));

    // The buffer's session folder is gone, and so is every ffmpeg the engine ran.
    QVERIFY(!QFileInfo::exists(m_sessionFolder));
    for (pid_t pid : std::as_const(m_ffmpegChildren))
        QTRY_VERIFY_WITH_TIMEOUT(!isRunning(pid), 2000);
}

void TestEngineTermination::sigkillLeavesNoFFmpegBehind()
{
    QVERIFY(startEngine());
    QCOMPARE(m_ffmpegChildren.size(), 2);
    QTest::qWait(1000);

    QCOMPARE(::kill(pid_t(m_engine->processId()), SIGKILL), 0);
    QTRY_VERIFY_WITH_TIMEOUT(m_engine->state() == QProcess::NotRunning, 5000);

    // The kernel ends the children with the engine: the recorder's ffmpeg gets
    // SIGTERM (it closes its file), the buffer's SIGKILL.
    for (pid_t pid : std::as_const(m_ffmpegChildren))
        QTRY_VERIFY_WITH_TIMEOUT(!isRunning(pid), 5000);

    // Nothing finalised the recording, yet its fragmented part file plays.
    const Probe kept = probe(m_partFile);
    QVERIFY2(kept.ok, qPrintable(m_partFile));
    QCOMPARE(kept.videoCodec, QStringLiteral("h264"));
}

NIMB_TEST_GUILESS_MAIN(TestEngineTermination)
#include "tst_engine_termination.moc"
