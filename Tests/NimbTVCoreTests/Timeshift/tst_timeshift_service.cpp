// The buffer service's lifecycle with real child processes: refusals, start-up
// failures, stopping with SIGTERM then SIGKILL, and the clean-up of old
// sessions that must spare the running one.

#include "NimbFakeTool.h"
#include "NimbFileMode.h"
#include "NimbPaths.h"
#include "NimbProcessState.h"
#include "NimbTestMain.h"
#include "NimbTimeGuard.h"
#include "TVTimeshiftService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <signal.h>
#include <sys/stat.h>

namespace {

QString ffmpeg() { return QStandardPaths::findExecutable(QStringLiteral("ffmpeg")); }

QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The pid a script wrote, 0 until it is there.
qint64 readPid(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
}

bool processAlive(qint64 pid)
{
    // A zombie counts as ended.
    const char state = nimbProcessState(pid_t(pid));
    return state != 0 && state != 'Z';
}

// Accepts connections and never answers: ffmpeg waits on it until it is stopped.
struct SilentServer : QTcpServer
{
    QList<QTcpSocket *> held;
    SilentServer()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (auto *s = nextPendingConnection())
                held.append(s);
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/live.ts").arg(serverPort())); }
};

} // namespace

class TestTimeshiftService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (ffmpeg().isEmpty())
            NIMB_SKIP_MISSING("ffmpeg is not installed (sudo apt install ffmpeg)");
    }

    void defaultsAndRefusals()
    {
        QTemporaryDir root;
        TVTimeshiftService off(QString(), root.path());
        QVERIFY(!off.isAvailable());
        QCOMPARE(off.maxBufferMinutes(), 5);
        QCOMPARE(off.formattedDiskUsage(), QStringLiteral("0 MB"));
        QCOMPARE(off.fillProgress(), 0.0);
        off.startBuffering(QUrl("http://127.0.0.1:1/x.ts"), "A", 10, 600, {});
        QVERIFY(!off.sessionDirectory());
        QCOMPARE(off.activeChannelName(), QString());
        QVERIFY(!off.isBuffering());

        TVTimeshiftService on(ffmpeg(), root.path());
        QVERIFY(on.isAvailable());
        for (const char *address : {"file:///tmp/a.ts", "rtmp://host/app", "no-scheme.ts"}) {
            on.startBuffering(QUrl(address), "B", 10, 600, {});
            QVERIFY2(!on.sessionDirectory(), address);
            QVERIFY(!on.activeStreamURL());
            QCOMPARE(on.maxBufferMinutes(), 5);
        }
        QCOMPARE(entries(root.path()), QStringList{});
        on.stopAndClean();
        on.stopAndClean(); // twice: harmless
    }

    // A folder that cannot be made leaves the service idle with a message.
    void sessionFolderFailure()
    {
        QTemporaryDir dir;
        const QString rootIsFile = dir.filePath("root");
        QFile f(rootIsFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        TVTimeshiftService service(ffmpeg(), rootIsFile);
        service.startBuffering(QUrl("http://127.0.0.1:1/x.ts"), "C", 3, 50, {});
        QVERIFY(service.lastErrorMessage().has_value());
        QVERIFY2(service.lastErrorMessage()->contains(rootIsFile), qPrintable(*service.lastErrorMessage()));
        QVERIFY(!service.sessionDirectory());
        QVERIFY(!service.isBuffering());
        QCOMPARE(service.activeChannelName(), QString());
        QVERIFY(!service.localPlaylistURL());
    }

    // What is buffered is what the user watches: the root and the session folder
    // are closed to other users, also a root an earlier version made 0755.
    void bufferFoldersArePrivate_data()
    {
        QTest::addColumn<int>("rootMode"); // -1: the root does not exist yet
        QTest::newRow("new root") << -1;
        QTest::newRow("root 0755 from an earlier run") << 0755;
        QTest::newRow("root 0777") << 0777;
    }

    void bufferFoldersArePrivate()
    {
        QFETCH(int, rootMode);
        QTemporaryDir dir;
        const QString tool = nimbWriteTool(dir.path(), "quiet-ffmpeg", "exec sleep 60");
        const QString root = dir.filePath("cache/Quenvaris/NimbTV/Timeshift");
        if (rootMode >= 0) {
            QVERIFY(QDir().mkpath(root));
            QVERIFY(::chmod(QFile::encodeName(root).constData(), mode_t(rootMode)) == 0);
        }

        TVTimeshiftService service(tool, root);
        service.startBuffering(QUrl("http://127.0.0.1:1/x.ts"), "Private", 1, 300, {});
        QVERIFY2(service.isBuffering(), qPrintable(service.lastErrorMessage().value_or(QString())));
        QCOMPARE(nimbFileMode(root), 0700);
        QCOMPARE(nimbFileMode(*service.sessionDirectory()), 0700);
        service.tearDownSync();
    }

    // A source that refuses the connection: ffmpeg starts, fails, and the buffer
    // stops with a message while the session keeps its address (ended state).
    void refusedSourceEndsWithMessage()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();

        QTemporaryDir root;
        TVTimeshiftService service(ffmpeg(), root.path());
        QSignalSpy buffering(&service, &TVTimeshiftService::isBufferingChanged);
        service.startBuffering(QUrl(QStringLiteral("http://127.0.0.1:%1/live.ts").arg(port)), "News", 45, 50, {});
        QCOMPARE(service.maxBufferMinutes(), 30);
        QCOMPARE(service.maxCacheBytes(), 104857600LL);
        QCOMPARE(service.activeChannelName(), QStringLiteral("News"));
        QVERIFY(service.sessionDirectory().has_value());
        QVERIFY(service.sessionDirectory()->startsWith(root.path() + "/"));
        QCOMPARE(QFileInfo(*service.sessionDirectory()).fileName().size(), 36);
        QVERIFY(service.isBuffering());
        QVERIFY(service.localPlaylistURL().has_value());
        QCOMPARE(service.localPlaylistURL()->host(), QStringLiteral("127.0.0.1"));

        QTRY_VERIFY_WITH_TIMEOUT(!service.isBuffering(), 10000);
        QVERIFY(service.lastErrorMessage().has_value());
        QVERIFY(!service.lastErrorMessage()->isEmpty());
        QVERIFY(service.localPlaylistURL().has_value()); // ended, not stopped
        QVERIFY(!service.canRewind());
        QCOMPARE(buffering.size(), 2);

        // A new start clears the message; a stop keeps the minutes.
        service.startBuffering(QUrl(QStringLiteral("http://127.0.0.1:%1/live.ts").arg(port)), "News", 0, 600, {});
        QCOMPARE(service.maxBufferMinutes(), 1);
        QCOMPARE(service.maxCacheBytes(), 629145600LL);
        QVERIFY(!service.lastErrorMessage());
        const QString folder = *service.sessionDirectory();
        service.stopAndClean();
        QCOMPARE(service.maxBufferMinutes(), 1);
        QVERIFY(!service.localPlaylistURL());
        QVERIFY(!service.activeStreamURL());
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(folder), 5000);
    }

    // tearDownSync: a child that ignores SIGTERM is killed after the grace
    // period, the call returns within a few seconds and the root is emptied.
    void tearDownKillsAStubbornChild()
    {
        QTemporaryDir dir;
        const QString pidFile = dir.filePath("pid");
        const QString stubborn = dir.filePath("stubborn-ffmpeg");
        QFile script(stubborn);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\ntrap '' TERM\necho $$ > '" + pidFile.toUtf8() + "'\nexec sleep 60\n");
        script.close();
        QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

        const QString root = dir.filePath("cache");
        QVERIFY(QDir().mkpath(root + "/OLD-SESSION"));
        TVTimeshiftService service(stubborn, root);
        service.startBuffering(QUrl("http://127.0.0.1:1/x.ts"), "S", 5, 300, {});
        QVERIFY(service.isBuffering());
        QTRY_VERIFY_WITH_TIMEOUT(readPid(pidFile) > 0, 5000);
        const qint64 pid = readPid(pidFile);
        QVERIFY(pid > 0 && processAlive(pid));

        QElapsedTimer timer;
        timer.start();
        {
            NimbTimeGuard guard(std::chrono::seconds(60), QStringLiteral("stopForTermination"));
            service.stopForTermination();
        }
        const qint64 took = timer.elapsed();
        QVERIFY2(took >= 2500, qPrintable(QString::number(took)));
        QVERIFY(!processAlive(pid));
        QCOMPARE(entries(root), QStringList{});
        QVERIFY(!service.isBuffering());
        QVERIFY(!service.sessionDirectory());
    }

    // stopAndClean does not block: SIGTERM now, SIGKILL after 3 s, folder
    // deleted once the child has gone.
    void stopAndCleanEscalatesInTheBackground()
    {
        QTemporaryDir dir;
        const QString pidFile = dir.filePath("pid");
        const QString stubborn = dir.filePath("stubborn-ffmpeg");
        QFile script(stubborn);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\ntrap '' TERM\necho $$ > '" + pidFile.toUtf8() + "'\nexec sleep 60\n");
        script.close();
        QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        TVTimeshiftService service(stubborn, dir.filePath("cache"));
        service.startBuffering(QUrl("http://127.0.0.1:1/x.ts"), "S", 5, 300, {});
        const QString folder = *service.sessionDirectory();
        QTRY_VERIFY_WITH_TIMEOUT(readPid(pidFile) > 0, 5000);
        const qint64 pid = readPid(pidFile);

        QElapsedTimer timer;
        timer.start();
        service.stopAndClean();
        // The child ignores SIGTERM: a call that waited for it would return
        // only after the SIGKILL, so the child still living proves it did not.
        QVERIFY(processAlive(pid));
        QTRY_VERIFY_WITH_TIMEOUT(!processAlive(pid), 30000);
        QVERIFY(timer.elapsed() >= 2500);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(folder), 30000);
    }

    // The clean-ups at construction and after clearAllCacheNow run on the thread
    // pool; one that runs after a new session has started must spare it. The
    // pool is held busy so that both run only once the session folder exists.
    void backgroundCleanupSparesRunningSession()
    {
        SilentServer source;
        QVERIFY(source.isListening());
        QTemporaryDir dir;
        const QString root = dir.filePath("cache");
        QVERIFY(QDir().mkpath(root + "/STALE-1/export-x"));
        QFile stale(root + "/.stale-hidden");
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();

        QThreadPool *pool = QThreadPool::globalInstance();
        QSemaphore gate;
        const int threads = pool->maxThreadCount();
        for (int i = 0; i < threads; ++i)
            pool->start([&gate] { gate.acquire(); });

        TVTimeshiftService service(ffmpeg(), root);
        service.clearAllCacheNow();
        service.startBuffering(source.url(), "Live", 1, 300, {});
        QVERIFY(service.isBuffering());
        const QString folder = *service.sessionDirectory();
        QVERIFY(QFileInfo(folder).isDir());
        gate.release(threads);
        QVERIFY(pool->waitForDone(10000));

        QCOMPARE(entries(root), QStringList{QFileInfo(folder).fileName()});
        QVERIFY(service.isBuffering());
        service.tearDownSync();
        QCOMPARE(entries(root), QStringList{});
        QVERIFY(!service.isBuffering());
    }

    void defaultCacheRoot()
    {
        QCOMPARE(TVTimeshiftService::defaultCacheRootDirectory(),
                 NimbPaths::cacheDirectory() + QStringLiteral("/Quenvaris/NimbTV/Timeshift"));
        QVERIFY(TVTimeshiftService::defaultCacheRootDirectory().startsWith(qEnvironmentVariable("XDG_CACHE_HOME")));
        TVTimeshiftService service(ffmpeg());
        QCOMPARE(service.cacheRootDirectory(), TVTimeshiftService::defaultCacheRootDirectory());
    }
};

NIMB_TEST_GUILESS_MAIN(TestTimeshiftService)
#include "tst_timeshift_service.moc"
