#pragma once
// A channel made of a folder of video files: each video file directly inside the
// folder becomes a programme that plays straight from the file.
//
// scanFolder lists the folder's direct entries (no sub-folders, no hidden
// entries, only regular files), keeps those whose extension in lower case is in
// supportedExtensions(), sorts them by file name as a file browser does (letter
// case ignored, digit runs compared by value, stable), keeps the first
// max(1, limit) and reads each file's duration with ffprobe, one file after
// another. Programme fields: id "local_" + TVDiscoveryHelpers::stableHashDigits of
// the file's absolute path (the same in every run), title the file name without
// its last extension, creator the folder's name, duration in seconds (0 when it
// cannot be read or is not a finite positive number), not live, no thumbnail,
// directStreamURLString the file's "file://" address, source kind localFolder,
// no headers.
//
// Errors: none. A folder that does not exist, is not a folder or cannot be read
// gives an empty list; a file whose duration cannot be read is listed with 0.
//
// Threading: stateless. scanFolder may be awaited on any thread with an event
// loop (the GUI thread included): the listing and every ffprobe run happen on
// the global thread pool at low priority. scanFolderBlocking runs on the calling
// thread and must not be called on the GUI thread.

#include "TVChannel.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

namespace LocalFolderChannelService {

// "mp4", "mov", "m4v", "ts", "mkv", "webm".
const QSet<QString> &supportedExtensions();

// The ffprobe found by the tool locator with the main bundle; looked up once per
// process. None when ffprobe is not installed (durations are then all 0).
std::optional<QUrl> defaultFfprobeURL();

// Scans with defaultFfprobeURL().
QCoro::Task<QList<TVProgram>> scanFolder(QUrl folder, int limit);
// Scans with the given ffprobe (none: every duration is 0).
QCoro::Task<QList<TVProgram>> scanFolder(QUrl folder, int limit, std::optional<QUrl> ffprobeURL);

QList<TVProgram> scanFolderBlocking(const QUrl &folder, int limit, const std::optional<QUrl> &ffprobeURL);

// ffprobe's arguments to print the container duration of one file, in seconds,
// as a bare number. The path is given with the "file:" protocol prefix so that
// ffprobe never reads it as an option or another protocol.
QStringList ffprobeArguments(const QString &absoluteFilePath);

// The duration ffprobe printed: a finite number greater than 0, else none.
std::optional<double> parseProbedDuration(const QByteArray &output);

} // namespace LocalFolderChannelService
