/*
 * Reacts to the launch and reopen of an application by logging, raising its main window or asking
 * for a new one. Both routes reach bringStudioWindowToFront(), which raises whatever
 * studioWindow() picks. The reopen signal is emitted by the shared notifier(), not by the delegate
 * that was called, so listeners must connect to that object.
 */
#include "NimbAppActivationDelegate.h"

#include "NimbAppLogger.h"
#include "NimbAppVersion.h"
#include "NimbBundle.h"
#include "NimbFeedbackService.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QSysInfo>
#include <QTimer>
#include <QWindow>

QString NimbAppActivationDelegate::launchMessage(
    const QString &appName, const QString &detailedVersion, const QString &system)
{
    return appName + QLatin1Char(' ') + detailedVersion + QStringLiteral(" launched (Linux ") + system
        + QLatin1Char(')');
}

void NimbAppActivationDelegate::applicationDidFinishLaunching()
{
    const NimbBundle &bundle = NimbBundle::main();
    const QString appName = NimbFeedbackService::resolvedCurrentAppName(bundle, QCoreApplication::applicationName());
    const NimbAppVersion version = NimbAppVersion::current(bundle, QStringLiteral("1.0.0"), QStringLiteral("100"));
    NimbAppLogger::shared(appName).log(NimbLogLevel::info, QStringLiteral("lifecycle"),
        launchMessage(appName, version.detailedDisplay(), QSysInfo::prettyProductName()));
    // Passing this as context drops the call if the delegate is destroyed first. If no window
    // exists by then, nothing happens.
    QTimer::singleShot(100, this, [] { bringStudioWindowToFront(); });
}

bool NimbAppActivationDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (hasVisibleWindows)
        bringStudioWindowToFront();
    else
        emit notifier()->reopenStudioWindow();
    return true;
}

QWindow *NimbAppActivationDelegate::studioWindow()
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        // type() yields the whole window type, so a Qt::Tool window compares unequal to Qt::Window
        // although its flags contain that bit.
        const Qt::WindowType type = window->type();
        if (type != Qt::Window && type != Qt::Dialog)
            continue; // tool windows (panels), popups, tooltips, splash screens ...
        if (window->flags().testFlag(Qt::WindowDoesNotAcceptFocus))
            continue;
        return window;
    }
    return nullptr;
}

void NimbAppActivationDelegate::bringStudioWindowToFront()
{
    QWindow *window = studioWindow();
    if (!window)
        return;
    // Clears the minimised bit alone, so a maximised window comes back maximised.
    if (window->windowStates().testFlag(Qt::WindowMinimized))
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->requestActivate();
}

NimbAppActivationDelegate *NimbAppActivationDelegate::notifier()
{
    static QPointer<NimbAppActivationDelegate> instance;
    // The notifier is a child of the application object and dies with it; the QPointer then turns
    // null and the next call creates a new one.
    if (!instance)
        instance = new NimbAppActivationDelegate(QCoreApplication::instance());
    return instance;
}
