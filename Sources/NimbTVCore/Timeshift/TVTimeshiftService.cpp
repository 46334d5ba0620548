// The buffer service: session lifecycle, the ffmpeg child, the monitor and the
// published state.

#include "TVTimeshiftService.h"

#include "NimbByteFormatter.h"
#include "NimbLanguage.h"
#include "NimbPrivateFolder.h"
#include "NimbText.h"
#include "TVFFmpegTool.h"
#include "TVHeaderRelay.h"
#include "TVRecorderService.h"
#include "TVSlotPlayer.h"
#include "TimeshiftLoopbackServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QProcess>
#include <QSaveFile>
#include <QStorageInfo>
#include <QThreadPool>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <mutex>

#include <signal.h>

// Keeps one live rewind session at a time, from its private folder to its published state.
// Starting builds the folder, the input relay, the loopback server and the ffmpeg child in that
// order, then a timer sends measuring passes to worker threads, whose results return to the GUI
// thread and go out through the setters. A session leaves by one of two ways: failSession ends the
// buffering but keeps folder and server for playback, while stopSession takes everything down.
// Late events are told apart by d->process, which names the current child, and by
// d->passGeneration, which numbers the current monitor.
Q_LOGGING_CATEGORY(lcTimeshift, "nimbtv.timeshift")

namespace {

// Names of session folders that a background clean-up must not delete: the
// session that is starting or running. Shared with clean-up tasks on worker
// threads; a name is added before its folder is created, so a clean-up that
// lists the folder always sees it spared.
struct SparedSessions
{
    // QSet has no locking of its own, and the GUI thread and pool tasks use this one at the same
    // time, so each method takes the lock for its single step.
    std::mutex lock;
    QSet<QString> names;

    void insert(const QString &name)
    {
        std::lock_guard guard(lock);
        names.insert(name);
    }
    void remove(const QString &name)
    {
        std::lock_guard guard(lock);
        names.remove(name);
    }
    void clear()
    {
        std::lock_guard guard(lock);
        names.clear();
    }
    bool contains(const QString &name)
    {
        std::lock_guard guard(lock);
        return names.contains(name);
    }
};

// Deletes every entry of `root` except spared sessions; checks each entry just
// before deleting it.
void removeStaleSessionsSparing(const QString &root, const std::shared_ptr<SparedSessions> &spared)
{
    QDir dir(root);
    // The check for an empty root is vital: QDir built from an empty path means the current
    // working directory, whose contents would then be deleted.
    if (root.isEmpty() || !dir.exists())
        return;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &info : entries) {
        if (spared->contains(info.fileName()))
            continue;
        // isDir() follows symbolic links. A link to a folder must go to the other branch, which
        // removes just the link; removeRecursively() would empty the folder it points to.
        if (info.isDir() && !info.isSymLink())
            QDir(info.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(info.absoluteFilePath());
    }
}

// One monitor pass, done off the GUI thread.
struct MonitorPass
{
    TVTimeshiftBufferMetrics metrics;
    // A negative value makes diskIsFull answer false, so a volume that cannot be queried does not
    // stop the buffer.
    qint64 availableBytes = -1; // -1 = unknown
    qint64 largestSegmentBytes = 0;
    QString playlistText;
    // Stays 0 when the playlist is absent, unreadable or empty; the monitor then keeps its older
    // good copy of the text.
    int listedSegments = 0;
};

// Works from its arguments and static functions alone, so it touches no service state from the
// worker thread. Measuring comes first because it may prune: the playlist text, the largest
// segment and the free space are then read from the folder as the pruning left it.
MonitorPass runMonitorPass(const QString &sessionDir, const QString &playlistPath, bool prune, qint64 cap)
{
    MonitorPass pass;
    pass.metrics = TVTimeshiftService::readBufferMetrics(sessionDir, playlistPath, prune, cap);
    QFile playlist(playlistPath);
    if (playlist.open(QIODevice::ReadOnly)) {
        pass.playlistText = QString::fromUtf8(playlist.readAll());
        pass.listedSegments = int(TVTimeshiftService::parseHLSPlaylistSegments(pass.playlistText).size());
    }
    const QFileInfoList files = QDir(sessionDir).entryInfoList({QStringLiteral("*.ts")}, QDir::Files);
    for (const QFileInfo &info : files)
        pass.largestSegmentBytes = std::max(pass.largestSegmentBytes, info.size());
    QStorageInfo storage(sessionDir);
    if (storage.isValid())
        pass.availableBytes = storage.bytesAvailable();
    return pass;
}

// The folder is considered full when less room is left than two of the largest
// segments written so far (at least 1 MiB): ffmpeg's HLS muxer does not stop on
// a full disk, it goes on writing empty segments and an empty playlist.
bool diskIsFull(const MonitorPass &pass)
{
    if (pass.availableBytes < 0)
        return false;
    // With a largest segment of 3 MiB, 6 MiB must be free; with one of 300 KiB, the doubled 600
    // KiB is raised to 1 MiB. The minimum also covers the time before the first segment exists.
    const qint64 needed = std::max<qint64>(2 * pass.largestSegmentBytes, 1024 * 1024);
    return pass.availableBytes < needed;
}

QString folderCreationError(const QString &path, int errorNumber)
{
    // Both values go into a single arg() call, so a "%2" that happens to be in the path is not
    // taken for the place of the error text.
    return nimbText(QStringLiteral("Could not create the folder \u201c%1\u201d: %2"),
                    QStringLiteral("\u201c%1\u201d klas\u00f6r\u00fc olu\u015fturulamad\u0131: %2"))
        .arg(path, qt_error_string(errorNumber));
}

} // namespace

struct TVTimeshiftService::Private
{
    TimeshiftLoopbackServer *server = nullptr;
    // Feeds the live stream to the buffer's ffmpeg.
    TVHeaderRelay *inputRelay = nullptr;
    // The child of the current session, set once it has started and cleared before it is retired
    // or stopped. Handlers compare their process with it and ignore a child that is no longer
    // current.
    QPointer<QProcess> process;
    QByteArray stderrTail;
    QList<QPointer<QProcess>> stopping; // terminated children not yet ended
    QTimer monitor;
    int tick = 0;
    quint64 passGeneration = 0; // fences results of passes of an older monitor
    // Keeps passes from overlapping. Whoever raises passGeneration must also reset this flag,
    // because an outdated pass returns without clearing it.
    bool passInFlight = false;
    QString monitorSessionDir;
    QString monitorPlaylistPath;
    qint64 monitorCap = 0;
    // The newest playlist text that listed at least one segment, kept so that it can be written
    // back after ffmpeg has emptied the file on a full disk.
    QString lastGoodPlaylist;
    // Stall watchdog: when the folder last changed.
    QElapsedTimer sinceProgress;
    // A real size is never negative, so -1 makes the first pass count as progress.
    qint64 lastDiskBytes = -1;
    QString lastPlaylistText;
    // Held by shared pointer because clean-up tasks on the pool keep their own reference and may
    // still run after the service is gone.
    std::shared_ptr<SparedSessions> spared = std::make_shared<SparedSessions>();
};

TVTimeshiftService::TVTimeshiftService(const QString &ffmpegPath, const QString &cacheRootDirectory,
                                       QObject *parent)
    : QObject(parent)
    , m_ffmpegPath(ffmpegPath)
    , m_cacheRootDirectory(cacheRootDirectory.isEmpty() ? defaultCacheRootDirectory() : cacheRootDirectory)
    , d(std::make_unique<Private>())
{
    d->server = new TimeshiftLoopbackServer(this);
    d->inputRelay = new TVHeaderRelay(this);
    d->monitor.setInterval(monitorIntervalMilliseconds);
    connect(&d->monitor, &QTimer::timeout, this, &TVTimeshiftService::onMonitorTick);

    // Sessions left behind by an earlier run; a session started meanwhile is spared.
    QThreadPool::globalInstance()->start(
        [root = m_cacheRootDirectory, spared = d->spared] { removeStaleSessionsSparing(root, spared); });
}

TVTimeshiftService::~TVTimeshiftService()
{
    d->monitor.stop();
    // A child is never left running; files stay (the owner tears down first).
    auto killNow = [](QProcess *p) {
        if (p && p->state() != QProcess::NotRunning) {
            // waitForFinished() can emit finished from inside the call. Cutting the connections
            // first keeps the handlers, which edit d->stopping, from running while that list is
            // walked and the service is being destroyed.
            p->disconnect();
            p->kill();
            p->waitForFinished(2000);
        }
    };
    killNow(d->process);
    for (const auto &p : std::as_const(d->stopping))
        killNow(p);
}

// --- lifecycle -------------------------------------------------------------

void TVTimeshiftService::startBuffering(const QUrl &streamURL, const QString &channelName, int bufferMinutes,
                                        int maxCacheMB, const QMap<QString, QString> &httpHeaders)
{
    // Why a running buffer is replaced (never the address: it may hold an account).
    if (m_isBuffering)
        qCInfo(lcTimeshift) << "replacing the running buffer; same address:" << (m_activeStreamURL == streamURL)
                            << "same length:" << (m_maxBufferMinutes == clampedBufferMinutes(bufferMinutes));
    // Runs before the checks below, so a call without ffmpeg or with another scheme still ends the
    // running buffer. Those early returns publish no message and leave the previous one in place.
    stopAndClean();
    if (m_ffmpegPath.isEmpty())
        return;
    const QString scheme = streamURL.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return;

    const int minutes = clampedBufferMinutes(bufferMinutes);
    // A request for 40 MB is raised to 100 MB, that is 104857600 bytes. The conversion to qint64
    // comes before the multiplication, since 2048 MB would already overflow a 32-bit int.
    m_maxCacheBytes = qint64(std::max(maxCacheMB, minCacheMB)) * 1024 * 1024;

    // The session just stopped may still have an ffmpeg that is winding down. Its name stays in
    // the spared set until its own delete task has run, so this sweep passes over it.
    removeStaleSessionsSparing(m_cacheRootDirectory, d->spared);

    // A fresh name per session lets the new buffer start at once, with no files in common with the
    // one still being stopped.
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString sessionDir = QDir(m_cacheRootDirectory).filePath(name);
    d->spared->insert(name);
    // The buffer copies what the user watches: the root and the session are
    // closed to other users whatever the modes of the folders above them.
    std::optional<int> error = NimbPrivateFolder::ensure(m_cacheRootDirectory);
    // Chosen before the second ensure() call, because afterwards the error alone would not tell
    // which of the two folders failed.
    const QString failedFolder = error ? m_cacheRootDirectory : sessionDir;
    if (!error)
        error = NimbPrivateFolder::ensure(sessionDir);
    if (error) {
        // m_sessionDirectory is not set yet, so stopSession would not know this name; it has to be
        // released here.
        d->spared->remove(name);
        setLastErrorMessage(folderCreationError(failedFolder, *error));
        return;
    }

    // From here on the session owns its folder, and each failure below must go through
    // stopAndClean(), which deletes the folder and releases its spared name.
    m_sessionDirectory = sessionDir;
    setActiveStreamURL(streamURL);
    setActiveChannelName(channelName);
    setMaxBufferMinutes(minutes);
    setBufferedSeconds(0);
    setBufferDiskBytes(0);
    setLocalPlaylistURL(std::nullopt);
    setLastErrorMessage(std::nullopt);

    const QString playlistPath = QDir(sessionDir).filePath(playlistFileName);
    const QString segmentPattern = QDir(sessionDir).filePath(segmentFilePattern);
    const TVFFmpegTool::ChildInput input = TVFFmpegTool::childInput(*d->inputRelay, streamURL, httpHeaders);
    if (!input.error.isEmpty()) {
        // The message survives the stopAndClean() that follows, because resetPublishedState leaves
        // lastErrorMessage alone.
        setLastErrorMessage(input.error);
        stopAndClean();
        return;
    }
    // The relay sends the stream's headers upstream; ffmpeg gets none.
    const QStringList arguments =
        buildHLSBufferArguments(input.url, playlistPath, segmentPattern, minutes, segmentDurationSeconds);

    QString serverError;
    const QUrl playlistURL = d->server->start(sessionDir, &serverError);
    if (playlistURL.isEmpty()) {
        setLastErrorMessage(serverError.isEmpty()
                                ? nimbText(QStringLiteral("The live rewind server could not start."),
                                           QStringLiteral("Canl\u0131 geri sarma sunucusu ba\u015flat\u0131lamad\u0131."))
                                : serverError);
        stopAndClean();
        return;
    }

    auto *process = new QProcess(this);
    TVFFmpegTool::prepareChildProcess(*process, SIGKILL);
    // ffmpeg takes keyboard commands from standard input, so it is given the null device instead
    // of the one it would inherit.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProgram(m_ffmpegPath);
    process->setArguments(arguments);
    d->stderrTail.clear();
    connect(process, &QProcess::readyReadStandardError, this, [this, process] {
        // Output signalled before d->process is set is not lost: it stays in QProcess's own buffer
        // and comes with the next read.
        if (process != d->process)
            return;
        d->stderrTail += process->readAllStandardError();
        // Caps the memory of a long session and keeps the end, where the reason for a failure
        // usually stands: of 9000 bytes the first 808 are dropped.
        if (d->stderrTail.size() > 8192)
            d->stderrTail = d->stderrTail.right(8192);
    });
    connect(process, &QProcess::finished, this, [this, process] { onBufferProcessEnded(process); });
    process->start();
    if (!process->waitForStarted(5000)) {
        const QString reason = process->errorString();
        // d->process is still null here, so stopAndClean() will not find this child; it is
        // detached and scheduled for deletion by hand, after its error text has been copied.
        process->disconnect(this);
        process->deleteLater();
        setLastErrorMessage(nimbText(QStringLiteral("ffmpeg could not be started: %1"),
                                     QStringLiteral("ffmpeg ba\u015flat\u0131lamad\u0131: %1"))
                                .arg(reason));
        stopAndClean();
        return;
    }
    d->process = process;
    qCInfo(lcTimeshift) << "buffering started in" << sessionDir;

    // The address is published before isBuffering, so a receiver of isBufferingChanged already
    // finds it. canRewind stays false for now, as bufferedSeconds is still 0.
    setLocalPlaylistURL(playlistURL);
    setIsBuffering(true);
    startMonitorLoop(sessionDir, playlistPath);
}

void TVTimeshiftService::stopAndClean()
{
    if (m_isBuffering)
        qCInfo(lcTimeshift) << "buffer stopped";
    stopSession(false);
    resetPublishedState();
}

void TVTimeshiftService::tearDownSync()
{
    // Ends the current child; the loop below deals with children that an earlier asynchronous stop
    // or a stall left in their grace period.
    stopSession(true);
    for (const auto &p : std::as_const(d->stopping)) {
        if (p && p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(2000);
        }
    }
    // Nothing runs any more: every entry of the root goes.
    d->spared->clear();
    removeStaleSessionsSparing(m_cacheRootDirectory, d->spared);
    resetPublishedState();
}

void TVTimeshiftService::clearAllCacheNow()
{
    stopAndClean();
    QThreadPool::globalInstance()->start(
        [root = m_cacheRootDirectory, spared = d->spared] { removeStaleSessionsSparing(root, spared); });
}

// Takes the session's process and folder out of the members first, so that late handlers find no
// current session, and then ends the child and deletes the folder through local copies. With
// `synchronous` this happens on the calling thread; otherwise the finished signal and the pool do
// it later.
void TVTimeshiftService::stopSession(bool synchronous)
{
    d->monitor.stop();
    ++d->passGeneration;
    d->passInFlight = false;
    d->lastGoodPlaylist.clear();

    QPointer<QProcess> process = d->process;
    d->process.clear();
    const std::optional<QString> sessionDir = m_sessionDirectory;
    m_sessionDirectory.reset();
    // The server stops before the folder is deleted, so it does not serve from a folder that is
    // disappearing.
    d->server->stop();
    d->inputRelay->stop();

    // Captures the path and the shared set by value, never the service, because it may run on a
    // pool thread after the service is destroyed. The name is released last, so other clean-ups
    // leave the folder alone until this deletion is done.
    auto deleteFolder = [spared = d->spared, sessionDir] {
        if (!sessionDir)
            return;
        QDir(*sessionDir).removeRecursively();
        spared->remove(QFileInfo(*sessionDir).fileName());
    };

    const bool running = process && process->state() != QProcess::NotRunning;
    if (process && !running)
        process->deleteLater();

    if (synchronous) {
        if (running) {
            // The wait is bounded: 3 s after SIGTERM, then 2 s after SIGKILL, about 5 s at worst.
            // The object is deleted directly because at quit the event loop may not run again to
            // carry out a deleteLater().
            process->disconnect(this);
            process->terminate();
            if (!process->waitForFinished(stopGraceMilliseconds)) {
                process->kill();
                process->waitForFinished(2000);
            }
            delete process.data();
        }
        deleteFolder();
        return;
    }

    if (!running) {
        if (sessionDir)
            QThreadPool::globalInstance()->start(deleteFolder);
        return;
    }
    // SIGTERM now, SIGKILL after the grace period; the folder goes once the child
    // has ended, so it cannot write into a folder that is being deleted.
    process->disconnect(this);
    // Listed so that tearDownSync and the destructor can still reach a child that d->process no
    // longer names.
    d->stopping.append(process);
    connect(process, &QProcess::finished, this, [this, process, deleteFolder] {
        d->stopping.removeAll(process);
        process->deleteLater();
        QThreadPool::globalInstance()->start(deleteFolder);
    });
    // The process is the timer's context object: if it ends and is deleted within the grace
    // period, the callback is dropped.
    QTimer::singleShot(stopGraceMilliseconds, process, [process] {
        if (process->state() != QProcess::NotRunning)
            process->kill();
    });
    process->terminate();
}

void TVTimeshiftService::resetPublishedState()
{
    // Goes first so that canRewind turns false once, here; the later setters then cause no further
    // change of it.
    setIsBuffering(false);
    setBufferedSeconds(0);
    setBufferDiskBytes(0);
    setActiveChannelName(QString());
    setActiveStreamURL(std::nullopt);
    setLocalPlaylistURL(std::nullopt);
}

// --- monitor ----------------------------------------------------------------

void TVTimeshiftService::startMonitorLoop(const QString &sessionDir, const QString &playlistPathOnDisk)
{
    d->monitor.stop();
    ++d->passGeneration;
    d->passInFlight = false;
    d->tick = 0;
    d->monitorSessionDir = sessionDir;
    d->monitorPlaylistPath = playlistPathOnDisk;
    // A copy for this monitor, since passes run on other threads and must not read the member.
    d->monitorCap = m_maxCacheBytes;
    d->lastDiskBytes = -1;
    d->lastPlaylistText.clear();
    // The stall clock starts with the monitor rather than with the first data, so a stream that
    // never delivers anything also runs into the time-out.
    d->sinceProgress.start();
    d->monitor.start();
}

void TVTimeshiftService::onMonitorTick()
{
    // A tick that finds the previous pass still running is skipped and not counted. An absent
    // session directory never equals the monitored one, so it ends here too.
    if (d->passInFlight || m_sessionDirectory != d->monitorSessionDir)
        return;
    ++d->tick;
    // Passes 1 to 14 just measure and the 15th prunes, then the 30th and so on; slow passes
    // therefore stretch the time between prunings.
    const bool prune = d->tick % pruneEveryTicks == 0;
    const quint64 generation = d->passGeneration;
    d->passInFlight = true;
    // The arguments are copied into the task. Naming `this` as the context brings the continuation
    // back to the service's thread and drops it if the service has been destroyed.
    QtConcurrent::run(runMonitorPass, d->monitorSessionDir, d->monitorPlaylistPath, prune, d->monitorCap)
        .then(this, [this, generation](const MonitorPass &pass) {
            // Must return before passInFlight is touched: by now that flag belongs to the newer
            // monitor, and clearing it would let two of its passes overlap.
            if (generation != d->passGeneration)
                return;
            d->passInFlight = false;
            if (m_sessionDirectory != d->monitorSessionDir)
                return;
            setBufferedSeconds(pass.metrics.bufferedSeconds);
            setBufferDiskBytes(pass.metrics.diskBytes);
            if (pass.listedSegments > 0)
                d->lastGoodPlaylist = pass.playlistText;
            if (pass.metrics.diskBytes != d->lastDiskBytes || pass.playlistText != d->lastPlaylistText) {
                d->lastDiskBytes = pass.metrics.diskBytes;
                d->lastPlaylistText = pass.playlistText;
                d->sinceProgress.restart();
            }
            // The setters above emit signals, and a receiver may have stopped the buffer in the
            // meantime.
            if (!m_isBuffering)
                return;
            if (diskIsFull(pass)) {
                qCWarning(lcTimeshift) << "disk full; stopping the buffer with" << pass.availableBytes
                                       << "bytes left";
                // SIGKILL at once: a graceful end would try to rewrite the
                // playlist on the full disk and leave it empty.
                retireProcess(true);
                // Starts after the child has been killed, so ffmpeg does not overwrite the
                // restored playlist. The task holds copies of the paths and the text and does not
                // need the session to stay alive.
                QThreadPool::globalInstance()->start(
                    [dir = d->monitorSessionDir, path = d->monitorPlaylistPath, text = d->lastGoodPlaylist] {
                        restorePlaylistAfterFullDisk(dir, path, text);
                    });
                failSession(nimbText(
                    QStringLiteral("Live rewind stopped because the disk is full. Free some space and try again."),
                    QStringLiteral("Disk doldu\u011fu i\u00e7in canl\u0131 geri sarma durdu. Biraz yer a\u00e7\u0131p tekrar deneyin.")));
                return;
            }
            // ffmpeg's own time-out does not end a stalled live input: with
            // reconnects it may wait several time-outs in a row. A buffer whose
            // folder has not changed for one time-out is stopped here.
            if (d->sinceProgress.elapsed() > readWriteTimeoutMicroseconds / 1000) {
                qCWarning(lcTimeshift) << "no data for" << d->sinceProgress.elapsed() << "ms; stopping the buffer";
                // Clears d->process before the child ends, so its exit does not reach
                // onBufferProcessEnded and replace the stall message. The limit tested above is
                // 15000000 / 1000 = 15000 ms.
                retireProcess(false);
                failSession(nimbText(
                    QStringLiteral("Live rewind stopped: the stream stopped sending data."),
                    QStringLiteral("Canl\u0131 geri sarma durdu: yay\u0131n veri g\u00f6ndermeyi b\u0131rakt\u0131.")));
            }
        });
}

// Takes the session's ffmpeg out of service: SIGKILL at once, or SIGTERM with
// SIGKILL after the grace period. The session folder stays.
void TVTimeshiftService::retireProcess(bool killNow)
{
    QPointer<QProcess> process = d->process;
    d->process.clear();
    if (!process)
        return;
    process->disconnect(this);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    if (killNow) {
        process->kill();
        // Blocks the GUI thread for at most 2 s, so that the caller can go on to work on the
        // folder without the child writing to it.
        process->waitForFinished(2000);
        process->deleteLater();
        return;
    }
    d->stopping.append(process);
    connect(process, &QProcess::finished, this, [this, process] {
        d->stopping.removeAll(process);
        process->deleteLater();
    });
    QTimer::singleShot(stopGraceMilliseconds, process, [process] {
        if (process->state() != QProcess::NotRunning)
            process->kill();
    });
    process->terminate();
}

// Handles a child that ended by itself. Stopping and retiring both disconnect the child and clear
// d->process first, so an end that the service asked for does not produce a message here.
void TVTimeshiftService::onBufferProcessEnded(QProcess *process)
{
    if (process != d->process)
        return;
    // Fetches what arrived after the last read, which often holds the line that explains the exit.
    d->stderrTail += process->readAllStandardError();
    const int status = TVFFmpegTool::exitStatus(*process);
    const QString stderrText = TVFFmpegTool::decodeErrorText(d->stderrTail);
    d->process.clear();
    process->deleteLater();
    qCInfo(lcTimeshift) << "buffer ffmpeg ended with status" << status << stderrText.left(200);

    QString message;
    // Only a zero status with nothing on standard error counts as a normal end of the stream; a
    // zero status with error text is reported as a failure.
    if (status == 0 && stderrText.isEmpty()) {
        message = nimbText(QStringLiteral("The live stream ended, so live rewind stopped."),
                           QStringLiteral("Canl\u0131 yay\u0131n sona erdi; canl\u0131 geri sarma durdu."));
    } else {
        message = nimbText(QStringLiteral("Live rewind stopped: %1"), QStringLiteral("Canl\u0131 geri sarma durdu: %1"))
                      .arg(TVRecorderService::humanReadableError(stderrText, status, NimbLanguage::current()));
    }
    failSession(message);
}

// ffmpeg is gone: the session enters its ended state (folder, server and
// playlist address stay for rewinding what was buffered) with a message.
void TVTimeshiftService::failSession(const QString &message)
{
    d->inputRelay->stop();
    d->monitor.stop();
    // Drops a pass that is still on a worker thread, so its figures do not change the ended state.
    ++d->passGeneration;
    d->passInFlight = false;
    // Set before the message, so a receiver of lastErrorMessageChanged already sees the buffer as
    // ended.
    setIsBuffering(false);
    setLastErrorMessage(message);
}

bool TVTimeshiftService::restorePlaylistAfterFullDisk(const QString &sessionDir, const QString &playlistFile,
                                                      const QString &lastGoodPlaylist)
{
    QFile current(playlistFile);
    if (current.open(QIODevice::ReadOnly)) {
        // A playlist that still lists segments is left as it is. One that is missing or cannot be
        // opened is treated like an empty one and rebuilt.
        if (!parseHLSPlaylistSegments(QString::fromUtf8(current.readAll())).isEmpty())
            return false;
        current.close();
    }
    // Without a good copy nothing may be pruned: an empty list would mark each segment as unlisted
    // and delete the whole buffer.
    const auto segments = parseHLSPlaylistSegments(lastGoodPlaylist);
    if (segments.isEmpty())
        return false;
    QSet<QString> listed;
    for (const auto &s : segments)
        listed.insert(s.filename);
    // The unlisted files (the half-written and empty ones) free the room.
    pruneUnusedSegments(sessionDir, listed, 0, QDateTime::currentDateTimeUtc().addSecs(1));
    // QSaveFile writes a temporary file and renames it on commit, so a reader sees the old or the
    // complete new playlist. This needs room for the extra file, hence the pruning before it.
    QSaveFile out(playlistFile);
    if (!out.open(QIODevice::WriteOnly) || out.write(lastGoodPlaylist.toUtf8()) < 0)
        return false;
    return out.commit();
}

// --- derived values -----------------------------------------------------------

bool TVTimeshiftService::canRewind() const
{
    // The 4 seconds match the length of one full segment. After failSession this is false although
    // the address and the files remain.
    return m_isBuffering && m_bufferedSeconds >= 4.0 && m_localPlaylistURL.has_value();
}

double TVTimeshiftService::rewindReachSeconds(double bufferedSeconds)
{
    return TVSlotPlayer::timeshiftReachSeconds(bufferedSeconds);
}

double TVTimeshiftService::fillProgress() const
{
    // With 5 minutes the total is 300 s, so 90 s buffered gives 0.3. The clamp holds the result at
    // 1 when the playlist runs slightly over the chosen length.
    const double total = m_maxBufferMinutes * 60.0;
    if (total < 1)
        return 0;
    return std::clamp(m_bufferedSeconds / total, 0.0, 1.0);
}

QString TVTimeshiftService::formattedBufferedDuration() const
{
    // Rounds down, so 59.9 s shows as 59 and a second is not counted before it is complete.
    return TVRecorderService::formatDuration(int(std::floor(std::max(m_bufferedSeconds, 0.0))));
}

QString TVTimeshiftService::formattedMaxDuration() const
{
    return TVRecorderService::formatDuration(m_maxBufferMinutes * 60);
}

QString TVTimeshiftService::formattedDiskUsage() const
{
    if (m_bufferDiskBytes < 1)
        return QStringLiteral("0 MB");
    return NimbByteFormatter::format(m_bufferDiskBytes);
}

// --- setters ------------------------------------------------------------------

void TVTimeshiftService::emitDerivedChanges(bool oldCanRewind, double oldFill)
{
    // The caller must take both old values before it stores the new one. A step from 300 s to 304
    // s in a 5-minute buffer announces bufferedSeconds but not fillProgress, which stays at 1.
    if (canRewind() != oldCanRewind)
        emit canRewindChanged();
    if (fillProgress() != oldFill)
        emit fillProgressChanged();
}

void TVTimeshiftService::setIsBuffering(bool v)
{
    if (m_isBuffering == v)
        return;
    const bool oldCan = canRewind();
    const double oldFill = fillProgress();
    m_isBuffering = v;
    emit isBufferingChanged();
    emitDerivedChanges(oldCan, oldFill);
}

void TVTimeshiftService::setBufferedSeconds(double v)
{
    if (m_bufferedSeconds == v)
        return;
    const bool oldCan = canRewind();
    const double oldFill = fillProgress();
    m_bufferedSeconds = v;
    emit bufferedSecondsChanged();
    emitDerivedChanges(oldCan, oldFill);
}

void TVTimeshiftService::setMaxBufferMinutes(int v)
{
    if (m_maxBufferMinutes == v)
        return;
    const bool oldCan = canRewind();
    const double oldFill = fillProgress();
    // Changes the fill without any new data: 150 s buffered is 0.5 of 5 minutes but 0.25 of 10.
    m_maxBufferMinutes = v;
    emit maxBufferMinutesChanged();
    emitDerivedChanges(oldCan, oldFill);
}

void TVTimeshiftService::setBufferDiskBytes(qint64 v)
{
    if (m_bufferDiskBytes == v)
        return;
    m_bufferDiskBytes = v;
    emit bufferDiskBytesChanged();
}

void TVTimeshiftService::setActiveChannelName(const QString &v)
{
    if (m_activeChannelName == v)
        return;
    m_activeChannelName = v;
    emit activeChannelNameChanged();
}

void TVTimeshiftService::setActiveStreamURL(const std::optional<QUrl> &v)
{
    if (m_activeStreamURL == v)
        return;
    m_activeStreamURL = v;
    emit activeStreamURLChanged();
}

void TVTimeshiftService::setLocalPlaylistURL(const std::optional<QUrl> &v)
{
    if (m_localPlaylistURL == v)
        return;
    const bool oldCan = canRewind();
    const double oldFill = fillProgress();
    // The presence of the address is one of canRewind's conditions, so this setter also takes the
    // old derived values and passes them on.
    m_localPlaylistURL = v;
    emit localPlaylistURLChanged();
    emitDerivedChanges(oldCan, oldFill);
}

void TVTimeshiftService::setIsExportingClip(bool v)
{
    if (m_isExportingClip == v)
        return;
    m_isExportingClip = v;
    emit isExportingClipChanged();
}

void TVTimeshiftService::setLastErrorMessage(const std::optional<QString> &v)
{
    // An absent message and an empty one compare as different, so going from one to the other
    // emits the signal although the property reads as an empty string in both cases.
    if (m_lastErrorMessage == v)
        return;
    m_lastErrorMessage = v;
    emit lastErrorMessageChanged();
}
