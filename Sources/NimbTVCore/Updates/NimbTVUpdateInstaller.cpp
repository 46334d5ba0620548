/*
 * Installs a downloaded AppImage over the target file and can start it again when the program
 * exits. install() copies the staged file beside the target, verifies that copy, keeps the current
 * file as a backup and renames the copy into place; each failure before the rename leaves the
 * target as it was. installAsync() runs the same steps on a thread of its own. scheduleRelaunch()
 * only stores a path, which an exit handler reads later.
 */
#include "NimbTVUpdateInstaller.h"

#include "NimbTVUpdateSignature.h"

#include <qcoro/qcorothread.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable.
extern char **environ;

namespace NimbTVUpdateInstaller {

QString runningAppImagePath()
{
    // The AppImage runtime sets this variable; the result is empty when it is not set.
    return qEnvironmentVariable("APPIMAGE");
}

std::optional<QByteArray> sha256HexOfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads the file through the hash in pieces, so a large image is not loaded whole; a read
    // error gives no digest.
    if (!hash.addData(&file))
        return std::nullopt;
    return hash.result().toHex();
}

std::optional<NimbTVUpdateError> install(const QString &stagedPath, const QString &version,
                                         const QString &targetPath, const QString &publicKeyBase64)
{
    using Kind = NimbTVUpdateError::Kind;
    QFile sigFile(stagedPath + QStringLiteral(".sig"));
    QByteArray signature;
    // A missing or unreadable signature file leaves this empty, and the check below decides. At
    // most 4096 bytes are read.
    if (sigFile.open(QIODevice::ReadOnly))
        signature = sigFile.read(4096);

    const QFileInfo target(targetPath);
    const QString folder = target.absolutePath();
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // The copy sits in the target's own folder because rename() cannot cross file systems, and the
    // random part keeps its name from clashing, as QFile::copy() does not overwrite.
    const QString staging = folder + QStringLiteral("/.NimbTV.update-") + uuid + QStringLiteral(".AppImage");
    const QString backup = target.absoluteFilePath() + QStringLiteral(".previous");

    // Staging copies left by an install that was killed half-way are ours: remove
    // them first, so interrupted updates do not pile up full-size images.
    const QDir dir(folder);
    // The names begin with a dot, so they are listed only with the Hidden flag.
    const QStringList leftovers = dir.entryList({QStringLiteral(".NimbTV.update-*.AppImage")},
                                                QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : leftovers)
        QFile::remove(dir.filePath(name));

    QFile source(stagedPath);
    if (!source.copy(staging)) {
        QFile::remove(staging);
        return NimbTVUpdateError{Kind::installFailed, source.errorString(), {}, {}};
    }
    // Verify the copy that will be renamed into place, not the staged file, so a
    // change to the staged file after this check cannot reach the target.
    const auto digest = sha256HexOfFile(staging);
    // The digest is taken from the staging copy, and a copy that cannot be read is reported as
    // signatureInvalid too.
    if (!digest || !NimbTVUpdateSignature::verifyRelease(version, *digest, signature, publicKeyBase64)) {
        QFile::remove(staging);
        return NimbTVUpdateError{Kind::signatureInvalid, {}, {}, {}};
    }
    QFile::setPermissions(staging, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                       | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                       | QFileDevice::ExeOther);

    // Keep the current file as the backup: a hard link costs nothing, a copy is
    // the fallback where links are not possible.
    if (target.exists()) {
        // The old backup must go first, since neither link() nor QFile::copy() replaces an
        // existing file. After a link both names share one file, and the rename below moves only
        // the target's name to the new one.
        QFile::remove(backup);
        const QByteArray from = QFile::encodeName(target.absoluteFilePath());
        const QByteArray to = QFile::encodeName(backup);
        if (::link(from.constData(), to.constData()) != 0) {
            QFile current(target.absoluteFilePath());
            if (!current.copy(backup)) {
                const QString why = current.errorString();
                QFile::remove(staging);
                QFile::remove(backup);
                return NimbTVUpdateError{Kind::installFailed, why, {}, {}};
            }
        }
    }

    // rename() replaces the target atomically: it is either the old or the new file.
    const QByteArray from = QFile::encodeName(staging);
    const QByteArray to = QFile::encodeName(target.absoluteFilePath());
    if (::rename(from.constData(), to.constData()) != 0) {
        // Read errno before the removal below, which may overwrite it.
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(staging);
        return NimbTVUpdateError{Kind::installFailed, why, {}, {}};
    }
    return std::nullopt;
}

QCoro::Task<std::optional<NimbTVUpdateError>> installAsync(QString stagedPath, QString version, QString targetPath,
                                                           QString publicKeyBase64)
{
    std::optional<NimbTVUpdateError> result;
    // The lambda refers to the parameters and result in the coroutine's frame. They are taken by
    // value so that they outlast the caller's arguments while the coroutine is suspended, and
    // result is read only after the wait.
    std::unique_ptr<QThread> thread(QThread::create([&] {
        result = install(stagedPath, version, targetPath, publicKeyBase64);
    }));
    thread->start();
    auto finished = qCoro(thread.get()).waitForFinished();
    co_await finished;
    co_return result;
}

bool revealInFileManager(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    // Opens the containing folder without selecting the file; true means only that xdg-open was
    // started.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {folder});
}

namespace {
QByteArray g_relaunchPath;

void relaunchAtExit()
{
    // An empty path means there is nothing to start.
    if (g_relaunchPath.isEmpty())
        return;
    char *argv[] = {g_relaunchPath.data(), nullptr};
    pid_t pid = 0;
    // Spawns a separate process instead of replacing this one, so the rest of the exit work still
    // runs. The path is used as given, without a PATH search.
    posix_spawn(&pid, g_relaunchPath.constData(), nullptr, nullptr, argv, environ);
}
} // namespace

void scheduleRelaunch(const QString &targetPath)
{
    // The handler is registered once, while each call replaces the path: after calls with A and
    // then B, only B is started. An exit that skips atexit handlers, such as a fatal signal,
    // starts nothing.
    static bool registered = false;
    g_relaunchPath = QFile::encodeName(targetPath);
    if (!registered) {
        registered = true;
        std::atexit(relaunchAtExit);
    }
}

} // namespace NimbTVUpdateInstaller
