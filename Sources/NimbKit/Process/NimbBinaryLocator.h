#pragma once
// Finds an external command-line tool (ffmpeg, yt-dlp, the suite's sibling tools)
// by its file name. Stateless; any thread.
//
// Candidates, in this order, duplicates kept:
//   1. the bundle's resource folder, when it has one: "<resources>/bin/<name>",
//      then "<resources>/<name>";
//   2. each extra folder, in the given order: "<folder>/<name>";
//   3. the fixed tool folders "/usr/local/bin", "/usr/bin", "/bin";
//   4. each piece of $PATH, split at ":", in order.
// The first candidate that is an executable file wins: a regular file (symbolic
// links followed) that this process may execute.
//
// Empty pieces of $PATH are dropped: they never mean the current folder. Extra
// folders and $PATH pieces that are not absolute paths are skipped as well, so a
// relative entry can never make a tool planted in whatever folder happens to be
// current run in place of the real one.
//
// Errors: none. An absent result only means that no candidate qualified; the
// caller decides what the missing tool means. Reads the file system and the
// environment, changes nothing.

#include "NimbBundle.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace NimbBinaryLocator {

// The file URL of the first executable candidate for `name`, or none.
std::optional<QUrl> locate(const QString &name, const NimbBundle &bundle,
                           const QStringList &extraSearchDirectories = {});

// The fixed tool folders searched after the extra folders and before $PATH.
const QStringList &fixedSearchDirectories();

} // namespace NimbBinaryLocator
