// Replay clips: the newest buffer segments joined by ffmpeg's concat input, or
// the tail of an on-demand source cut by seeking in the input. Both write a
// ".part" file that is renamed into place only on success. A live clip copies
// the buffered stream whenever it already fits the chosen quality; it is
// encoded only to make it smaller.

#include "TVTimeshiftService.h"

#include "NimbProcessRunner.h"
#include "NimbText.h"
#include "TVFFmpegTool.h"
#include "TVHeaderRelay.h"
#include "TVRecorderError.h"
#include "TVRecorderService.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cmath>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Two export paths share one ending. The coroutines at the bottom check the preconditions, set the
// exporting flag and hand the blocking work to a pool thread; there a live clip gathers segments
// through hard links and a concat list, while an on-demand clip seeks in its source. Both run
// ffmpeg into a working file and pass the result to finishExport, which may run it once more and
// alone decides between saved and failed. The flag admits one export at a time per service and is
// cleared only after the work has ended.
constexpr qint64 minimumClipBytes = 4096;

QString alreadyExportingText()
{
    return nimbText(QStringLiteral("A replay clip export is already in progress."),
                    QStringLiteral("Zaten bir tekrar klibi kaydediliyor."));
}

QString systemErrorText(const QString &path, int errorNumber)
{
    return nimbText(QStringLiteral("\u201c%1\u201d: %2"), QStringLiteral("\u201c%1\u201d: %2"))
        .arg(path, qt_error_string(errorNumber));
}

// mkpath with the errno of a failure.
std::optional<QString> makeFolder(const QString &path)
{
    // Cleared first so that an old error cannot be reported as this one. If the failure leaves
    // errno at zero, EACCES stands in, so the message always has a reason.
    errno = 0;
    if (QDir().mkpath(path))
        return std::nullopt;
    return systemErrorText(path, errno ? errno : EACCES);
}

std::optional<qint64> fileSize(const QString &path)
{
    QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    return info.size();
}

// Round half away from zero.
int roundedSeconds(double seconds) { return int(std::lround(seconds)); }

// The shared ending: one retry with the compatibility tail when the first run's
// failure calls for it, then the success test and the rename.
TVRecordingOutcome finishExport(const QString &ffmpeg, TVTimeshiftService::FFmpegRun run, const QString &workingPath,
                                const QString &clipPath, int durationSeconds, TVRecordingFormat format,
                                TVRecordingQuality quality, const std::function<QStringList()> &fallbackArguments)
{
    // The retry is decided on the first run's exit status, output size and error text. Its result
    // replaces the first one completely, so the messages below describe the last run made.
    if (TVTimeshiftService::shouldRetryWithFallback(run.exitStatus, fileSize(workingPath), run.errorOutput, format,
                                                    quality)) {
        // The first run's leftovers go before the second run, so their size cannot be mistaken for
        // its result if it writes nothing.
        QFile::remove(workingPath);
        run = TVTimeshiftService::runFFmpegSync(ffmpeg, fallbackArguments());
    }
    const std::optional<qint64> size = fileSize(workingPath);
    // Exit status 0 alone is not enough: ffmpeg can end normally with little more than a container
    // header. The file must be larger than minimumClipBytes, so one of exactly 4096 bytes fails.
    if (run.exitStatus == 0 && size && *size > minimumClipBytes) {
        // QFile::rename does not overwrite, so a file already at the target has to go first. This
        // happens only after the new clip has passed the test above; a failed export leaves the
        // existing file alone.
        QFile::remove(clipPath);
        if (!QFile::rename(workingPath, clipPath)) {
            const int error = errno ? errno : EIO;
            QFile::remove(workingPath);
            return TVRecordingOutcome::failed(systemErrorText(clipPath, error), run.errorOutput);
        }
        return TVRecordingOutcome::saved(QUrl::fromLocalFile(clipPath), durationSeconds, *size);
    }
    QFile::remove(workingPath);
    return TVRecordingOutcome::failed(
        TVRecorderService::humanReadableError(run.errorOutput, run.exitStatus, NimbLanguage::current()),
        run.errorOutput);
}

} // namespace

// Whole minutes drop the seconds: 45 gives "45s", 95 gives "1m35s" and 120 gives "2m". Zero and
// negative lengths show as "1s", and there is no hour unit, so 3600 gives "60m".
QString TVTimeshiftService::formatClipDurationBadge(int seconds)
{
    const int n = std::max(seconds, 1);
    if (n < 60)
        return QStringLiteral("%1s").arg(n);
    const int m = n / 60;
    const int r = n % 60;
    return r == 0 ? QStringLiteral("%1m").arg(m) : QStringLiteral("%1m%2s").arg(m).arg(r);
}

QString TVTimeshiftService::clipFileName(const QString &channelName, int durationSeconds, const QDateTime &localTime,
                                         TVRecordingFormat format)
{
    return TVRecorderService::sanitizedFilename(channelName) + QStringLiteral("-Replay-") +
           formatClipDurationBadge(durationSeconds) + QLatin1Char('-') +
           localTime.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QLatin1Char('.') + fileExtension(format);
}

// Walks back from the newest segment until the target is reached, and returns the run in playback
// order. Whole segments only: with 4-second segments and a target of 30, eight are taken and
// totalSeconds is 32. A buffer shorter than the target is returned entire, with its smaller sum.
TVTimeshiftSegmentSelection TVTimeshiftService::selectTrailingSegments(const QList<TVTimeshiftSegment> &segments,
                                                                       double targetSeconds)
{
    TVTimeshiftSegmentSelection selection;
    // Written as a negated comparison so that NaN is refused along with zero and negative targets.
    if (segments.isEmpty() || !(targetSeconds > 0))
        return selection;
    qsizetype first = segments.size();
    while (first > 0) {
        --first;
        selection.totalSeconds += segments[first].durationSeconds;
        if (selection.totalSeconds >= targetSeconds)
            break;
    }
    selection.segments = segments.mid(first);
    return selection;
}

// One line of the concat list. Inside single quotes ffmpeg has no escape, so a quote in the path
// closes the string, adds an escaped quote and opens it again: /tmp/it's.ts becomes file
// '/tmp/it'\''s.ts'.
QString TVTimeshiftService::concatListLine(const QString &absolutePath)
{
    QString escaped = absolutePath;
    escaped.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QStringLiteral("file '") + escaped + QLatin1Char('\'');
}

QStringList TVTimeshiftService::buildConcatClipArguments(const QString &concatFilePath, const QString &outputPath,
                                                         TVRecordingFormat format, TVRecordingQuality quality,
                                                         bool audioCompatFallback)
{
    // "-safe 0" is needed because the list holds absolute paths, which the concat input otherwise
    // rejects. Subtitle and data streams are dropped, as in the buffer itself.
    QStringList args{QStringLiteral("-y"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                     QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("concat"),
                     QStringLiteral("-safe"), QStringLiteral("0"),
                     // The list names only local segment copies.
                     QStringLiteral("-protocol_whitelist"), QStringLiteral("file"), QStringLiteral("-i"),
                     concatFilePath, QStringLiteral("-sn"), QStringLiteral("-dn")};
    args << TVRecorderService::codecAndOutputArguments(format, quality, audioCompatFallback, outputPath);
    return args;
}

// Takes the recorder's argument list and adds the cut around its input. For a start of 570 and a
// length of 30 the middle becomes: -ss 570.00 -i <source> -t 30.00. With -ss ahead of -i ffmpeg
// seeks in the source instead of reading and discarding everything before the start.
QStringList TVTimeshiftService::buildVODTailArguments(const QUrl &streamURL, const QString &outputPath,
                                                      double startSeconds, double durationSeconds,
                                                      TVRecordingFormat format, TVRecordingQuality quality,
                                                      bool audioCompatFallback)
{
    QStringList args =
        TVRecorderService::buildFFmpegArguments(streamURL, outputPath, format, quality, 0, audioCompatFallback);
    const qsizetype i = args.indexOf(QStringLiteral("-i"));
    if (i < 0)
        return args;
    // Inserted back to front at the same index, the value first and then its option, so they end
    // up as "-ss" and the start time, just ahead of "-i".
    args.insert(i, QString::asprintf("%.2f", startSeconds));
    args.insert(i, QStringLiteral("-ss"));
    // The two insertions moved "-i" to i + 2 and the source to i + 3, so i + 4 is the first place
    // after the input. There -t limits the length of the output. The size test makes sure a source
    // really follows "-i".
    if (args.size() >= i + 4) {
        args.insert(i + 4, QString::asprintf("%.2f", durationSeconds));
        args.insert(i + 4, QStringLiteral("-t"));
    }
    return args;
}

// The decision is the recorder's own, so clips and recordings are retried for the same kinds of
// failure.
bool TVTimeshiftService::shouldRetryWithFallback(int exitStatus, std::optional<qint64> workingFileSize,
                                                 const QString &stderrText, TVRecordingFormat format,
                                                 TVRecordingQuality quality)
{
    // An unreadable size counts as small.
    return TVRecorderService::shouldRetryWithAudioCompat(format, quality, exitStatus, stderrText,
                                                         workingFileSize.value_or(0), false);
}

// Blocks until ffmpeg has ended, so it belongs on a worker thread. Failures to start or run come
// back as a result, not as an exception.
TVTimeshiftService::FFmpegRun TVTimeshiftService::runFFmpegSync(const QString &ffmpeg, const QStringList &arguments)
{
    // A process inherits the priority of the thread that starts it, and a
    // thread cannot take back a priority it gave up: a thread of its own lowers
    // itself, starts ffmpeg and ends with the run.
    FFmpegRun run;
    std::thread starter([&] {
        // On Linux a thread id given to PRIO_PROCESS changes that one thread only. The pool thread
        // waiting below keeps its normal priority for later work.
        setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), 10);
        // An exception that leaves a std::thread ends the whole program, so the process errors are
        // turned into exit status -1 here. finishExport accepts only 0, so they are reported as a
        // failed export with this text.
        try {
            const NimbProcessResult result = NimbProcessRunner::run(QUrl::fromLocalFile(ffmpeg), arguments);
            run = { result.exitCode, TVFFmpegTool::decodeErrorText(result.stderr) };
        } catch (const NimbProcessStartError &error) {
            run = { -1, error.errorDescription() };
        } catch (const NimbProcessError &error) {
            run = { -1, error.errorDescription() };
        }
    });
    // The thread writes to run by reference, so it must have ended before run is returned.
    starter.join();
    return run;
}

// Reads codec and picture size of the first video stream from ffmpeg's own description. The sample
// line below gives "h264", 1280 and 720. A size must follow a comma and a space and end at a
// space, comma, bracket or line end, so "0x001B" is not taken for one. The bit rate stays 0 here,
// for the caller to fill in.
TVTimeshiftService::ClipSource TVTimeshiftService::parseInputDescription(const QString &ffmpegErrorOutput)
{
    // "  Stream #0:0[0x100]: Video: h264 (High) ([27][0][0][0] / 0x001B),
    //  yuv420p(tv, bt709, progressive), 1280x720 [SAR 1:1 DAR 16:9], 25 fps, ..."
    static const QRegularExpression video(
        QStringLiteral(R"(Stream #\d+:\d+\S*: Video: ([A-Za-z0-9_]+)[^\n]*?, (\d{1,5})x(\d{1,5})(?=[\s,\[]|$))"),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = video.match(ffmpegErrorOutput);
    if (!match.hasMatch())
        return {};
    return { match.captured(1).toLower(), match.captured(2).toInt(), match.captured(3).toInt(), 0 };
}

// Chooses between copying and encoding for a live clip. A quality that is already a copy, or that
// lacks one of the three limits, is returned unchanged.
TVRecordingQuality TVTimeshiftService::clipQuality(const ClipSource &source, TVRecordingQuality quality)
{
    const std::optional<int> width = maxWidth(quality);
    const std::optional<int> videoKbps = maxRateKbps(quality);
    const std::optional<int> audioKbps = audioBitrateKbps(quality);
    if (isLosslessCopy(quality) || !width || !videoKbps || !audioKbps)
        return quality;
    // An unknown width or rate of 0 counts as not fitting, so a failed probe leads to encoding.
    // The measured rate covers the whole stream, hence the comparison with video plus audio: with
    // limits of 2500 and 128, a source at 2600 fits and one at 2700 does not. The height plays no
    // part.
    const bool fits = source.videoCodec == QLatin1String("h264") && source.width > 0 && source.width <= *width
        && source.kilobitsPerSecond > 0 && source.kilobitsPerSecond <= *videoKbps + *audioKbps;
    return fits ? TVRecordingQuality::high : quality;
}

// Runs on a pool thread and touches no members, so the service may change session or be destroyed
// meanwhile. The playlist is read once; the selection stays as it was at that moment although
// ffmpeg keeps adding and deleting segments.
TVRecordingOutcome TVTimeshiftService::performRollingClipExport(const QString &ffmpeg, const QString &sessionDir,
                                                                const QString &playlistFile, double targetSeconds,
                                                                TVRecordingFormat format, TVRecordingQuality quality,
                                                                const QString &outputDirectory,
                                                                const QString &channelName)
{
    QFile playlist(playlistFile);
    if (!playlist.open(QIODevice::ReadOnly)) {
        return TVRecordingOutcome::failed(
            nimbText(QStringLiteral("Buffer is still warming up. Wait a few seconds and try again."),
                     QStringLiteral("Geri sarma tamponu hen\u00fcz haz\u0131rlan\u0131yor. Birka\u00e7 saniye sonra tekrar deneyin.")),
            {});
    }
    const auto selection = selectTrailingSegments(parseHLSPlaylistSegments(QString::fromUtf8(playlist.readAll())),
                                                  targetSeconds);
    if (selection.segments.isEmpty()) {
        return TVRecordingOutcome::failed(
            nimbText(QStringLiteral("Not enough buffered video yet to save a clip."),
                     QStringLiteral("Klip kaydetmek i\u00e7in hen\u00fcz yeterli yay\u0131n tamponlanmad\u0131.")),
            {});
    }

    // Inside the session folder, so links stay on one file system and a leftover disappears with
    // the session. Being a subfolder, it is not seen by the buffer's measurement or pruning, which
    // list only files directly in the session folder.
    const QString exportDir =
        QDir(sessionDir).filePath(QStringLiteral("export-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    if (auto error = makeFolder(exportDir))
        return TVRecordingOutcome::failed(*error, {});
    struct FolderGuard
    {
        QString path;
        // Removes the links and the list on every way out below. It runs after the return value
        // has been computed, so the files are still there for finishExport's second ffmpeg run.
        ~FolderGuard() { QDir(path).removeRecursively(); }
    } exportGuard{exportDir};
    if (auto error = makeFolder(outputDirectory))
        return TVRecordingOutcome::failed(*error, {});

    QStringList lines;
    QString firstCopy;
    qint64 copiedBytes = 0;
    for (const TVTimeshiftSegment &segment : selection.segments) {
        // Names come from the playlist text and are about to become paths, so anything that is not
        // a plain segment name is skipped.
        if (!isValidTimeshiftFilename(segment.filename))
            continue;
        const QString source = QDir(sessionDir).filePath(segment.filename);
        // The buffer may have deleted the segment since the playlist was read. Such a segment is
        // left out, and the export goes on with the rest.
        if (!QFileInfo::exists(source))
            continue;
        const QString copy = QDir(exportDir).filePath(segment.filename);
        // A hard link pins the segment against the buffer's pruning without
        // copying video data; a copy is the fallback across volumes.
        if (::link(QFile::encodeName(source).constData(), QFile::encodeName(copy).constData()) != 0)
            QFile::copy(source, copy);
        // Judged by the file that is there, not by the results of link and copy, so only segments
        // ffmpeg can open enter the list. Their sizes add up to the byte count for the bit rate
        // below, and the first one serves as the sample to probe.
        const QFileInfo copied(copy);
        if (copied.exists()) {
            lines << concatListLine(copied.absoluteFilePath());
            copiedBytes += copied.size();
            if (firstCopy.isEmpty())
                firstCopy = copied.absoluteFilePath();
        }
    }
    if (lines.isEmpty()) {
        return TVRecordingOutcome::failed(nimbText(QStringLiteral("Buffered segments expired before export."),
                                                   QStringLiteral("Tampondaki yay\u0131n par\u00e7alar\u0131 okunamad\u0131.")),
                                          {});
    }

    const QString concatPath = QDir(exportDir).filePath(QStringLiteral("concat.txt"));
    QSaveFile concat(concatPath);
    errno = 0;
    // QSaveFile puts the list in place only on commit, so ffmpeg never sees a partly written one.
    // All three steps share one error path.
    if (!concat.open(QIODevice::WriteOnly) || concat.write(lines.join(QLatin1Char('\n')).toUtf8()) < 0 ||
        !concat.commit()) {
        return TVRecordingOutcome::failed(systemErrorText(concatPath, errno ? errno : EIO), {});
    }

    // The length in the file name and the result is that of the selected segments, not the one
    // asked for: a request for 30 seconds met by eight 4-second segments is named "32s".
    const int duration = roundedSeconds(selection.totalSeconds);
    const QString clipPath =
        QDir(outputDirectory).filePath(clipFileName(channelName, duration, QDateTime::currentDateTime(), format));
    const QString workingPath = clipPath + QStringLiteral(".part");

    // Encoding costs processor time and picture quality: only a source that
    // does not fit the chosen quality is encoded.
    TVRecordingQuality written = quality;
    if (!isLosslessCopy(quality)) {
        // Without an output file ffmpeg prints the input's description and exits with an error, so
        // only the text is used and the status is ignored. The usual "-loglevel error" is absent
        // because it would suppress that description.
        ClipSource source = parseInputDescription(
            runFFmpegSync(ffmpeg, { QStringLiteral("-hide_banner"), QStringLiteral("-i"), firstCopy }).errorOutput);
        // The average rate over the linked files: 12,000,000 bytes in 32 seconds are 96,000
        // kilobits, or 3000 per second. The divisor cannot be zero, since the selection is not
        // empty and each of its durations is above zero.
        source.kilobitsPerSecond = double(copiedBytes) * 8.0 / 1000.0 / selection.totalSeconds;
        written = clipQuality(source, quality);
    }
    const FFmpegRun first
        = runFFmpegSync(ffmpeg, buildConcatClipArguments(concatPath, workingPath, format, written, false));
    // The retry uses the quality settled above, not the requested one, so a clip that was to be
    // copied is not encoded at the requested quality the second time.
    return finishExport(ffmpeg, first, workingPath, clipPath, duration, format, written,
        [&] { return buildConcatClipArguments(concatPath, workingPath, format, written, true); });
}

// The on-demand counterpart: there are no local segments to measure, so the chosen quality is used
// as it is, without a probe. Both runs share one argument builder and differ only in the fallback
// switch.
TVRecordingOutcome TVTimeshiftService::performVODTailExport(const QString &ffmpeg, const QUrl &streamURL,
                                                            double startSeconds, double durationSeconds,
                                                            TVRecordingFormat format, TVRecordingQuality quality,
                                                            const QString &outputDirectory,
                                                            const QString &channelName)
{
    if (auto error = makeFolder(outputDirectory))
        return TVRecordingOutcome::failed(*error, {});
    const int duration = roundedSeconds(durationSeconds);
    const QString clipPath =
        QDir(outputDirectory).filePath(clipFileName(channelName, duration, QDateTime::currentDateTime(), format));
    const QString workingPath = clipPath + QStringLiteral(".part");
    auto arguments = [&](bool fallback) {
        return buildVODTailArguments(streamURL, workingPath, startSeconds, durationSeconds, format, quality,
                                     fallback);
    };
    const FFmpegRun first = runFFmpegSync(ffmpeg, arguments(false));
    return finishExport(ffmpeg, first, workingPath, clipPath, duration, format, quality,
                        [&] { return arguments(true); });
}

// The string and optional parameters are taken by value because the coroutine outlives the
// caller's statement; references could dangle after the first suspension.
QCoro::Task<TVRecordingOutcome> TVTimeshiftService::exportLastClip(int requestedSeconds, TVRecordingFormat format,
                                                                   TVRecordingQuality quality,
                                                                   QString outputDirectory,
                                                                   std::optional<QString> channelName)
{
    if (m_ffmpegPath.isEmpty())
        co_return TVRecordingOutcome::failed(TVRecorderError::ffmpegUnavailable().description(), {});
    if (!m_sessionDirectory) {
        co_return TVRecordingOutcome::failed(
            nimbText(QStringLiteral("Live rewind buffer is not active right now."),
                     QStringLiteral("Canl\u0131 geri sarma tamponu \u015fu an aktif de\u011fil.")),
            {});
    }
    if (m_isExportingClip)
        co_return TVRecordingOutcome::failed(alreadyExportingText(), {});

    // Set after the last early return and before the first suspension. Any earlier and a refused
    // call would leave it set; any later and a second call could slip in while this one waits.
    setIsExportingClip(true);
    // Requests under 4 seconds are raised to 4.
    const double target = double(std::max(requestedSeconds, 4));
    const QString name = channelName ? *channelName
                                     : (!m_activeChannelName.isEmpty() ? m_activeChannelName : QStringLiteral("NimbTV"));
    const QString sessionDir = *m_sessionDirectory;
    const QString playlist = QDir(sessionDir).filePath(playlistFileName);
    // The service can be destroyed while the export runs, so after co_await its members may be
    // touched only through this pointer. The outcome is returned either way.
    QPointer<TVTimeshiftService> self(this);
    QFuture<TVRecordingOutcome> work = QtConcurrent::run(performRollingClipExport, m_ffmpegPath, sessionDir, playlist,
                                                         target, format, quality, outputDirectory, name);
    TVRecordingOutcome outcome = co_await work;
    if (self)
        self->setIsExportingClip(false);
    co_return outcome;
}

QCoro::Task<TVRecordingOutcome> TVTimeshiftService::exportVODTailClip(QUrl streamURL, double currentTimeSeconds,
                                                                      int requestedSeconds, TVRecordingFormat format,
                                                                      TVRecordingQuality quality,
                                                                      QString outputDirectory, QString channelName,
                                                                      QMap<QString, QString> httpHeaders)
{
    if (m_ffmpegPath.isEmpty())
        co_return TVRecordingOutcome::failed(TVRecorderError::ffmpegUnavailable().description(), {});
    // The negated form also refuses a NaN position, which a plain "less than 2" would let through.
    if (!(currentTimeSeconds >= 2)) {
        co_return TVRecordingOutcome::failed(
            nimbText(QStringLiteral("Play at least a few seconds before saving a replay clip."),
                     QStringLiteral("Tekrar klibi kaydetmek i\u00e7in en az birka\u00e7 saniye izleyin.")),
            {});
    }
    if (m_isExportingClip)
        co_return TVRecordingOutcome::failed(alreadyExportingText(), {});

    // ffmpeg reads a network source from a relay of ours that lives as long as
    // this export, so the source's address and headers stay off its command line.
    auto relay = std::make_unique<TVHeaderRelay>();
    // Done before the flag is set, so an input error can return without having to clear it.
    const TVFFmpegTool::ChildInput input = TVFFmpegTool::childInput(*relay, streamURL, httpHeaders);
    if (!input.error.isEmpty())
        co_return TVRecordingOutcome::failed(input.error, {});

    setIsExportingClip(true);
    // Requests of 4 seconds or less become 5, and the clip cannot be longer than what has been
    // played. At position 600 a request for 30 gives start 570 and length 30; at position 3 the
    // same request gives start 0 and length 3.
    const double wanted = requestedSeconds > 4 ? double(requestedSeconds) : 5.0;
    const double duration = std::min(wanted, currentTimeSeconds);
    const double start = std::max(currentTimeSeconds - duration, 0.0);
    QPointer<TVTimeshiftService> self(this);
    QFuture<TVRecordingOutcome> work =
        QtConcurrent::run(performVODTailExport, m_ffmpegPath, input.url, start, duration, format, quality,
                          outputDirectory, channelName);
    TVRecordingOutcome outcome = co_await work;
    // Only now, with both possible ffmpeg runs over, may the relay stop, because input.url may
    // point at it. It belongs to this coroutine, not to the service, so it is stopped even when
    // the service is gone.
    relay->stop();
    if (self)
        self->setIsExportingClip(false);
    co_return outcome;
}
