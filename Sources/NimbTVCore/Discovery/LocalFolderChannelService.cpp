/*
 * Turns the videos lying directly in one folder into a list of programmes. The coroutine overloads
 * hand the work to the global thread pool and resume with its result. The blocking scan filters by
 * extension, sorts by name, cuts the list to the limit and only then probes durations, because
 * each probe is a separate ffprobe run. A failed probe becomes a duration of 0, so the file stays
 * in the list.
 */
#include "LocalFolderChannelService.h"

#include "NimbBinaryLocator.h"
#include "NimbBundle.h"
#include "NimbProcessRunner.h"
#include "TVDiscoveryHelpers.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QThreadPool>
#include <QtConcurrent/qtconcurrenttask.h>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcLocalFolder, "nimbtv.discovery.local", QtWarningMsg)

namespace LocalFolderChannelService {

const QSet<QString> &supportedExtensions()
{
    static const QSet<QString> extensions{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v"),
                                          QStringLiteral("ts"),  QStringLiteral("mkv"), QStringLiteral("webm")};
    return extensions;
}

std::optional<QUrl> defaultFfprobeURL()
{
    // A local static is initialised once even with concurrent callers. A result of none is kept as
    // well, so an ffprobe installed later is picked up only after a restart.
    static const std::optional<QUrl> location = NimbBinaryLocator::locate(QStringLiteral("ffprobe"),
                                                                          NimbBundle::main());
    return location;
}

QStringList ffprobeArguments(const QString &absoluteFilePath)
{
    return {QStringLiteral("-v"), QStringLiteral("error"),
            QStringLiteral("-show_entries"), QStringLiteral("format=duration"),
            QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1:nokey=1"),
            QStringLiteral("file:") + absoluteFilePath};
}

std::optional<double> parseProbedDuration(const QByteArray &output)
{
    bool ok = false;
    const double seconds = QString::fromUtf8(output).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds <= 0)
        return std::nullopt;
    return seconds;
}

namespace {

double probeDuration(const std::optional<QUrl> &ffprobe, const QString &path)
{
    if (!ffprobe)
        return 0;
    // Catching here keeps one file's failed run from ending the whole scan; the caller sees 0, as
    // for any unknown duration.
    try {
        const NimbProcessResult result = NimbProcessRunner::run(*ffprobe, ffprobeArguments(path));
        if (result.exitCode != 0)
            return 0;
        return parseProbedDuration(result.stdout).value_or(0);
    } catch (const std::exception &error) {
        qCWarning(lcLocalFolder) << "ffprobe could not run:" << error.what();
        return 0;
    }
}

} // namespace

QList<TVProgram> scanFolderBlocking(const QUrl &folder, int limit, const std::optional<QUrl> &ffprobeURL)
{
    // toLocalFile gives an empty string for other schemes, and an empty QDir path means the
    // current directory, so without this check a web address would list the working directory.
    if (!folder.isLocalFile())
        return {};
    const QDir dir(folder.toLocalFile());
    if (!dir.exists())
        return {};

    // QDir without Hidden and System lists neither dot files nor FIFOs, sockets
    // or devices (a FIFO named like a video would block ffprobe forever).
    QFileInfoList entries;
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort)) {
        const QString name = info.fileName();
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // Skips names without a usable extension: no dot (-1), only a leading dot (0) or a
        // trailing dot. "Show.S01.MKV" has its last dot at 8 and yields "mkv".
        if (dot <= 0 || dot == name.size() - 1)
            continue;
        if (supportedExtensions().contains(name.mid(dot + 1).toLower()))
            entries.append(info);
    }

    // The "C" locale has no collation of its own (numeric mode would be ignored);
    // English collation stands in for it.
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    QCollator collator{locale};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(entries.begin(), entries.end(), [&collator](const QFileInfo &a, const QFileInfo &b) {
        return collator.compare(a.fileName(), b.fileName()) < 0;
    });
    // A limit of 0 or below still keeps one file: -5 gives max(1, -5) = 1.
    const qsizetype keep = std::max(1, limit);
    if (entries.size() > keep)
        entries.resize(keep);

    const QString creator = dir.dirName();
    QList<TVProgram> programs;
    programs.reserve(entries.size());
    for (const QFileInfo &info : std::as_const(entries)) {
        const QString path = info.absoluteFilePath();
        TVProgram program;
        // The id depends on the path alone: replacing a file's content keeps it, moving or
        // renaming the file changes it.
        program.id = QStringLiteral("local_") + TVDiscoveryHelpers::stableHashDigits(path);
        program.title = info.completeBaseName();
        program.creator = creator;
        program.durationSeconds = probeDuration(ffprobeURL, path);
        program.isLive = false;
        program.directStreamURLString = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
        program.sourceKind = TVChannelSourceKind::localFolder;
        programs.append(program);
    }
    return programs;
}

QCoro::Task<QList<TVProgram>> scanFolder(QUrl folder, int limit)
{
    // Not a coroutine itself: ffprobe is located on the calling thread before the task is created.
    return scanFolder(std::move(folder), limit, defaultFfprobeURL());
}

QCoro::Task<QList<TVProgram>> scanFolder(QUrl folder, int limit, std::optional<QUrl> ffprobeURL)
{
    // The future is awaited from a named variable: GCC 12 mishandles lambda
    // temporaries inside a co_await expression.
    auto scan = QtConcurrent::task([folder, limit, ffprobeURL] {
                    return scanFolderBlocking(folder, limit, ffprobeURL);
                }).withPriority(-1).spawn();
    QList<TVProgram> programs = co_await scan;
    co_return programs;
}

} // namespace LocalFolderChannelService
