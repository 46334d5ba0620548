/*
 * Tries a blocking D-Bus request first and falls back to opening the folder through the desktop's
 * default handler. Any D-Bus outcome other than a proper reply, a time-out included, falls through
 * to that second route.
 */
#include "NimbFileManagerReveal.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>
#include <QThread>
#include <QUrl>

namespace {
constexpr int kFileManagerTimeoutMs = 3000;
} // namespace

NimbRevealOutcome nimbRevealInFileManager(const QString &path, bool selectItem)
{
    const QFileInfo info(path);
    if (selectItem && info.isFile()) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected()) {
            QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
                QStringLiteral("ShowItems"));
            call << QStringList { QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded) }
                 << QString();
            const QDBusMessage reply = bus.call(call, QDBus::Block, kFileManagerTimeoutMs);
            if (reply.type() == QDBusMessage::ReplyMessage)
                return NimbRevealOutcome::shownInFileManager;
        }
    }

    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return NimbRevealOutcome::failed;
    // A path that does not exist is not a folder, so its parent is opened.
    const QUrl folder = QUrl::fromLocalFile(info.isDir() ? info.absoluteFilePath() : info.absolutePath());
    if (QThread::currentThread() == app->thread())
        return QDesktopServices::openUrl(folder) ? NimbRevealOutcome::openedFolder : NimbRevealOutcome::failed;
    // Desktop services belong to the GUI thread; hand the request over without
    // waiting for it, since the GUI thread may be waiting for us.
    QMetaObject::invokeMethod(
        app, [folder] { QDesktopServices::openUrl(folder); }, Qt::QueuedConnection);
    // Here openedFolder means that the request was queued; whether the folder really opened is not
    // known.
    return NimbRevealOutcome::openedFolder;
}
