#pragma once
// Installing a verified update image (an AppImage) in place of the running one.
//
// install() copies the staged file to a hidden staging file beside the target,
// re-checks the copy against its detached signature, keeps the current file as "<target>.previous"
// and renames the staging file over the target in one atomic step. Any failure
// leaves the target as it was and removes the staging file.
//
// Threading: install() blocks on file input and output; call it from a worker
// thread (installAsync() does). scheduleRelaunch() must be called from the main
// thread before the application quits.

#include "NimbTVUpdateError.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

namespace NimbTVUpdateInstaller {

// The running AppImage ($APPIMAGE), or empty when not running from one.
QString runningAppImagePath();

// Streams the file through SHA-256; nothing when it cannot be read.
std::optional<QByteArray> sha256HexOfFile(const QString &path);

// Verifies stagedPath against stagedPath + ".sig" for version with the key, then
// swaps it in at targetPath. Nothing on success.
std::optional<NimbTVUpdateError> install(const QString &stagedPath, const QString &version,
                                         const QString &targetPath, const QString &publicKeyBase64);

// install() on a worker thread.
QCoro::Task<std::optional<NimbTVUpdateError>> installAsync(QString stagedPath, QString version, QString targetPath,
                                                           QString publicKeyBase64);

// When the application does not run from an AppImage there is nothing to replace:
// the verified image is shown instead by opening its folder with the desktop's
// opener ("xdg-open", started directly, no shell). False when it cannot start.
bool revealInFileManager(const QString &path);

// Starts targetPath directly (no shell) as the last act of this process's exit.
void scheduleRelaunch(const QString &targetPath);

} // namespace NimbTVUpdateInstaller
