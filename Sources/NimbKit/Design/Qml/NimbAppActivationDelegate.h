#pragma once
// NimbAppActivationDelegate: a ready-made application delegate for suite
// applications that need none of their own. On launch it logs one
// "lifecycle" line with the application's name and version, then brings the
// main window forward 0.1 s later; on reopen it brings the main window
// forward, or, when no window is visible, announces reopenStudioWindow so the
// application can open its main window again.
//
// The main window is the first top-level window that can be a main window:
// not a tool window (floating panels), popup, tooltip, splash screen or a
// window that takes no focus.
//
// Threading: GUI thread.

#include <QObject>
#include <QString>

class QWindow;

class NimbAppActivationDelegate : public QObject
{
    Q_OBJECT

public:
    // The notification's name, kept for callers that match on it.
    static constexpr const char *reopenStudioWindowName = "com.quenvaris.reopenStudioWindow";

    explicit NimbAppActivationDelegate(QObject *parent = nullptr)
        : QObject(parent)
    { }

    void applicationDidFinishLaunching();
    // Always true.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);

    // The line the launch logs: "<name> v<version> (<build>) launched (Linux <system>)".
    static QString launchMessage(const QString &appName, const QString &detailedVersion, const QString &system);
    // The window bringStudioWindowToFront() would raise, or none.
    static QWindow *studioWindow();
    static void bringStudioWindowToFront();

    // Process-wide: the application should open its main window again.
    static NimbAppActivationDelegate *notifier();

signals:
    void reopenStudioWindow();
};
