// The ready-made application delegate: its launch line in the runtime log,
// which window counts as the main window, restoring a minimised one, and the
// reopen announcement only when no window is visible.
#include "NimbAppActivationDelegate.h"
#include "NimbAppLogger.h"
#include "NimbAppVersion.h"
#include "NimbBundle.h"
#include "NimbFeedbackService.h"
#include "NimbTestMain.h"

#include <QSignalSpy>
#include <QWindow>
#include <QtTest>

#include <memory>

// The tests share process-wide state: the logger for the application name, the notifier and the
// set of existing windows. Each test therefore clears the log or lets its own windows go before
// the next one runs.
class TestActivationDelegate : public QObject
{
    Q_OBJECT
private slots:
    void launchLogsOneLifecycleLine();
    void studioWindow_data();
    void studioWindow();
    void minimisedWindowIsRestored();
    void reopenAnnouncesOnlyWithoutVisibleWindows();
};

void TestActivationDelegate::launchLogsOneLifecycleLine()
{
    // Fixed arguments pin the full wording here; the live line below depends on the machine.
    QCOMPARE(NimbAppActivationDelegate::launchMessage(QStringLiteral("NimbTV"), QStringLiteral("v1.0.0 (100)"),
                 QStringLiteral("Debian GNU/Linux 12 (bookworm)")),
        QStringLiteral("NimbTV v1.0.0 (100) launched (Linux Debian GNU/Linux 12 (bookworm))"));
    // The name has to resolve as it does for the delegate, otherwise the launch line would land in
    // a different logger.
    const QString appName
        = NimbFeedbackService::resolvedCurrentAppName(NimbBundle::main(), QCoreApplication::applicationName());
    NimbAppLogger &logger = NimbAppLogger::shared(appName);
    logger.clear();
    NimbAppActivationDelegate delegate;
    delegate.applicationDidFinishLaunching();
    // Asking for up to 10 entries lets a duplicate launch line show up in the count.
    const QList<NimbLogEntry> entries = logger.recentEntries(10, NimbLogLevel::debug);
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().level, NimbLogLevel(NimbLogLevel::info));
    QCOMPARE(entries.first().category, QStringLiteral("lifecycle"));
    const NimbAppVersion version
        = NimbAppVersion::current(NimbBundle::main(), QStringLiteral("1.0.0"), QStringLiteral("100"));
    // Only the start is compared, because the system name after "(Linux " varies between machines.
    QVERIFY2(entries.first().message.startsWith(
                 appName + QLatin1Char(' ') + version.detailedDisplay() + QStringLiteral(" launched (Linux ")),
        qPrintable(entries.first().message));
}

void TestActivationDelegate::studioWindow_data()
{
    // Qt::Tool, Qt::Popup and Qt::ToolTip all include the Qt::Window bit, so testing that bit
    // alone could not tell these rows apart.
    QTest::addColumn<QList<int>>("flags"); // Qt::WindowFlags of the windows, in creation order
    QTest::addColumn<int>("expected"); // index of the main window, -1 for none
    QTest::newRow("none") << QList<int> {} << -1;
    QTest::newRow("only a panel") << QList<int> { int(Qt::Tool) } << -1;
    QTest::newRow("panel, then a window") << QList<int> { int(Qt::Tool), int(Qt::Window) } << 1;
    QTest::newRow("popup and tooltip are skipped")
        << QList<int> { int(Qt::Popup), int(Qt::ToolTip), int(Qt::Window) } << 2;
    QTest::newRow("a window that takes no focus")
        << QList<int> { int(Qt::Window | Qt::WindowDoesNotAcceptFocus) } << -1;
    QTest::newRow("first of two windows") << QList<int> { int(Qt::Window), int(Qt::Dialog) } << 0;
}

void TestActivationDelegate::studioWindow()
{
    QFETCH(QList<int>, flags);
    QFETCH(int, expected);
    // Owning the windows here destroys them when the row ends, so none is left to be picked in the
    // next row. They are never shown, so the choice cannot hinge on visibility.
    std::vector<std::unique_ptr<QWindow>> windows;
    for (int f : flags) {
        windows.push_back(std::make_unique<QWindow>());
        windows.back()->setFlags(Qt::WindowFlags(f));
    }
    // The sign is tested first because -1 is no valid index for at().
    QCOMPARE(NimbAppActivationDelegate::studioWindow(), expected < 0 ? nullptr : windows.at(expected).get());
}

void TestActivationDelegate::minimisedWindowIsRestored()
{
    QWindow window;
    window.resize(200, 100);
    window.show();
    window.setWindowStates(Qt::WindowMinimized);
    NimbAppActivationDelegate::bringStudioWindowToFront();
    QVERIFY(!window.windowStates().testFlag(Qt::WindowMinimized));
    QVERIFY(window.isVisible());
}

void TestActivationDelegate::reopenAnnouncesOnlyWithoutVisibleWindows()
{
    NimbAppActivationDelegate delegate;
    // The signal comes from a shared notifier, not from the delegate instance, and the spy must
    // exist before the first call to count it.
    QSignalSpy reopen(NimbAppActivationDelegate::notifier(), &NimbAppActivationDelegate::reopenStudioWindow);
    QWindow window;
    // The argument says whether a window is visible. Both values return true; they differ in
    // announcing or bringing a window forward.
    QVERIFY(delegate.applicationShouldHandleReopen(false));
    QCOMPARE(reopen.count(), 1);
    QVERIFY(!window.isVisible()); // nothing brought forward
    // The count stays at 1 while the hidden window gets shown, so this path acts on the window
    // directly.
    QVERIFY(delegate.applicationShouldHandleReopen(true));
    QCOMPARE(reopen.count(), 1);
    QVERIFY(window.isVisible());
}

NIMB_TEST_GUI_MAIN(TestActivationDelegate)
#include "tst_activation_delegate.moc"
