// The command bus on the test's own D-Bus session bus. Sibling applications are
// a helper program copied under a suite program's name ("nimbvarro",
// "nimbskarn"); its desktop entry lies in the test's XDG data folder. The test
// process itself is no suite program, so a sibling refuses what it announces,
// while the test trusts its own announcements (same executable).

#include "NimbAwait.h"
#include "NimbFakeTool.h"
#include "NimbLanguage.h"
#include "NimbPaths.h"
#include "NimbPrivateSessionBus.h"
#include "NimbSuiteAppPresence.h"
#include "NimbSuiteCLIBridge.h"
#include "NimbSuiteCommandBus.h"
#include "NimbSuiteFolders.h"
#include "NimbTestEnvironment.h"
#include "NimbTestMain.h"
#include "SuiteTestKit.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>

using namespace SuiteTestKit;
using K = NimbSuiteCommandKind;
using A = NimbSuiteApp;

// Sends commands through NimbSuiteCommandBus and checks which route each one takes: a tool run, a
// mailbox file with an announcement to a running target, a launch through a desktop entry, or a
// refusal. The route depends on which tools, entries and running applications exist, so init()
// clears the files and cleanup() ends the processes around each test. The test process is the
// usual sender and can also hold an application's name and listen itself. Where a second process
// is needed, startSibling() runs a copy of the helper and the test polls the report file that the
// helper appends to.
class TestSuiteCommandBus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void headlessRunsTheToolFirst();
    void sendChecksTheToolThatWillRun();
    void headlessWithoutToolGoesToTheRunningTarget();
    void headlessNeitherToolNorRunning();
    void invalidProcessIds_data();
    void invalidProcessIds();
    void siblingReceivesTheKindAndComesToTheFront();
    void unverifiedSenderIsRefused();
    void installedTargetIsLaunchedAndCollects();
    void windowCommandToAStoppedTarget_data();
    void windowCommandToAStoppedTarget();
    void mailboxThatCannotBeWritten();
    void pendingCommands_data();
    void pendingCommands();
    void onlyTheLatestCommandArrives();
    void mailboxIsPrivate();
    void dataChangedReachesObservers();

private:
    QString sibling(const QString &name);
    QProcess *startSibling(const QString &name, const QStringList &arguments);
    QString newReport();
    void installEntry(A app, const QStringList &exec);

    // One bus serves the whole class: started in initTestCase(), stopped in cleanupTestCase().
    NimbPrivateSessionBus m_bus;
    // Not emptied between tests. The helper copies are reused, and reports and markers therefore
    // need names of their own.
    QTemporaryDir m_work;
    // Where the tests put the tools the bus should find. init() deletes this folder with its
    // contents, so the tests have to run with a home of their own.
    QString m_localBin;
    // Owned here: cleanup() kills and deletes them, so callers of startSibling() must not.
    QList<QProcess *> m_processes;
    // Process ids of siblings that the bus launched itself. There is no QProcess for them, so
    // cleanup() can only end them by signal.
    QList<qint32> m_detached;
    int m_reports = 0;
};

void TestSuiteCommandBus::initTestCase()
{
    QString why;
    if (!m_bus.start(&why))
        QFAIL(qPrintable(why));
    if (const QByteArray missing = missingTool({"sh"}); !missing.isEmpty())
        NIMB_SKIP_MISSING(missing.constData());
    // Checked at the start so that a helper that was not built shows up here and not later as a
    // sibling that fails to start.
    QVERIFY(QFile::exists(NimbTestEnvironment::testOutputDir() + "/suite_peer_helper"));
    m_localBin = NimbPaths::homeDirectory() + "/.local/bin";
}

void TestSuiteCommandBus::init()
{
    // A command left behind would reach the next listener, a leftover tool would take commands
    // meant for the mailbox, and a leftover desktop entry would make its application count as
    // installed. This runs before each data row too.
    QDir(NimbSuiteFolders::commandsDirectory()).removeRecursively();
    QDir(m_localBin).removeRecursively();
    QDir(NimbPaths::applicationSupportDirectory() + "/applications").removeRecursively();
}

void TestSuiteCommandBus::cleanup()
{
    for (QProcess *process : m_processes) {
        // Kills and then waits, so that the process has gone, and its bus name with it, before the
        // next test asks whether the application is running.
        process->kill();
        process->waitForFinished(3000);
        delete process;
    }
    m_processes.clear();
    for (qint32 pid : m_detached)
        ::kill(pid, SIGKILL);
    m_detached.clear();
}

void TestSuiteCommandBus::cleanupTestCase()
{
    m_bus.stop();
}

// The helper program copied as `name` (a suite program's name, or not).
QString TestSuiteCommandBus::sibling(const QString &name)
{
    // The file name matters: the siblings judge a sender by the program it runs as, so the same
    // helper is accepted as "nimbskarn" and refused as "imposter". A copy is made once for each
    // name.
    const QString path = m_work.filePath("bin/" + name);
    if (!QFile::exists(path)) {
        QDir().mkpath(m_work.filePath("bin"));
        QFile::copy(NimbTestEnvironment::testOutputDir() + "/suite_peer_helper", path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return path;
}

QString TestSuiteCommandBus::newReport()
{
    // The counter goes up first, so the names start at report-1.txt and none is used twice. A wait
    // can then never be satisfied by the text of an earlier sibling.
    return m_work.filePath(QStringLiteral("report-%1.txt").arg(++m_reports));
}

QProcess *TestSuiteCommandBus::startSibling(const QString &name, const QStringList &arguments)
{
    auto *process = new QProcess;
    // Lets the helper's fatal messages, such as an unknown application, appear in the test's own
    // error output.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(sibling(name), arguments);
    // Entered in the list before the wait, so the process belongs to cleanup() from here on.
    m_processes << process;
    // QVERIFY and QFAIL leave the function with a bare return, which is not possible in one that
    // returns a pointer, so a failed start ends the program.
    if (!process->waitForStarted(5000))
        qFatal("the helper did not start: %s", qPrintable(process->errorString()));
    return process;
}

// An installed `app` whose desktop entry starts `command` through a launcher
// script in a folder of its own (so the folder holds no tool of the application).
void TestSuiteCommandBus::installEntry(A app, const QStringList &command)
{
    // Single quotes keep a word with spaces together in the launcher script. A word must not
    // contain a single quote itself.
    QStringList quoted;
    for (const QString &word : command)
        quoted << '\'' + word + '\'';
    // With exec the helper takes the place of the shell, so ending the one process id it reports
    // leaves nothing behind.
    const QString launcher = nimbWriteTool(m_work.filePath("launch"), NimbSuiteApps::lowerName(app) + "-launcher",
                                       "exec " + quoted.join(' ').toUtf8());
    // The entry is named after the application's bundle identifier. Exec holds only the launcher's
    // path, so the arguments need no quoting by the rules of desktop entries.
    nimbWriteFile(NimbPaths::applicationSupportDirectory() + "/applications",
                  NimbSuiteApps::bundleIdentifier(app) + ".desktop",
              "[Desktop Entry]\nType=Application\nName=" + NimbSuiteApps::rawValue(app).toUtf8() + "\nExec="
                  + launcher.toUtf8());
}

void TestSuiteCommandBus::headlessRunsTheToolFirst()
{
    const QString marker = m_work.filePath("offload-args");
    // The script's printf puts a space after each argument, which is why the text expected below
    // ends with one.
    nimbWriteTool(m_localBin, "nimbvarro-cli",
              "printf '%s ' \"$@\" > '" + marker.toUtf8() + "'; echo '{\"summary\":\"Freed 1.2 GB\"}'");
    NimbSuiteCommandBus &bus = NimbSuiteCommandBus::shared();
    // The target must be stopped, so that a command that gets through can only have used the tool.
    QVERIFY(!NimbSuiteApps::isRunning(A::nimbVarro));
    // Fire and forget: true at once, no mailbox, the tool runs in the background.
    QCOMPARE(bus.deliver({.kind = K::varroSmartOffload, .source = A::nimbTV, .target = A::nimbVarro}),
             NimbSuiteDelivery::toolRunStarted);
    // deliver() returns as soon as the run has started, so the marker has to be polled for.
    QVERIFY(QTest::qWaitFor([&] { return readText(marker) == "offload --mode gentle --json "; }, 10000));
    QVERIFY(!QFile::exists(bus.commandFilePath(A::nimbVarro)));
    // Awaited: the tool's own result.
    const NimbSuiteCommandResult result = nimbAwait(bus.execute(
        {.kind = K::varroSmartOffload, .source = A::nimbTV, .target = A::nimbVarro}, {}, 20)).take();
    QCOMPARE(result.summary, QStringLiteral("Freed 1.2 GB"));
    QCOMPARE(result.transport, NimbSuiteCommandTransport::cli(QStringLiteral("nimbvarro-cli")));
    QVERIFY(result.succeeded);
}

void TestSuiteCommandBus::sendChecksTheToolThatWillRun()
{
    // NimbSkarn's tool exists, but the thaw command runs NimbVarro's, which does not.
    nimbWriteTool(m_localBin, "nimbskarn-cli", "echo ran > '" + m_work.filePath("skarn-ran").toUtf8() + "'");
    NimbSuiteCommandBus &bus = NimbSuiteCommandBus::shared();
    // The addressed application has a tool, yet the answer is that there is none: the kind of
    // command decides which tool is looked for, not the target.
    QCOMPARE(bus.deliver({.kind = K::varroThawAll, .source = A::nimbTV, .target = A::nimbSkarn}),
             NimbSuiteDelivery::noToolNotRunning);
    QVERIFY(!bus.send({.kind = K::varroThawAll, .source = A::nimbTV, .target = A::nimbSkarn}));
    // The same request succeeds once the right tool exists, with the target still not running.
    nimbWriteTool(m_localBin, "nimbvarro-cli", "echo '{\"summary\":\"Thawed\"}'");
    QVERIFY(bus.send({.kind = K::varroThawAll, .source = A::nimbTV, .target = A::nimbSkarn}));
    // A start that must not happen cannot be polled for; this gives a wrongly chosen tool time to
    // write its file.
    QTest::qWait(300);
    QVERIFY(!QFile::exists(m_work.filePath("skarn-ran")));
}

void TestSuiteCommandBus::headlessWithoutToolGoesToTheRunningTarget()
{
    NimbSuiteCommandBus &bus = NimbSuiteCommandBus::shared();
    // Holding the presence makes this test process count as the running target. init() has removed
    // the tools, so the mailbox is the only route left.
    NimbSuiteAppPresence presence(A::nimbVarro);
    QVERIFY(presence.isRegistered());
    QVERIFY(NimbSuiteApps::isRunning(A::nimbVarro));
    QList<NimbSuiteCommandEnvelope> received;
    // Deliveries last only as long as this token, so it must be kept.
    NimbSuiteObserverToken token = bus.startListening(
        A::nimbVarro, [&](const NimbSuiteCommandEnvelope &envelope) { received << envelope; });
    // Listening begins with a collection of its own. Once that is over, the command below can only
    // arrive through its announcement.
    QTest::qWait(500); // past the first collection
    QCOMPARE(bus.deliver({.kind = K::varroThawAll, .source = A::nimbTV, .target = A::nimbVarro,
                          .payload = QStringLiteral("all")}),
             NimbSuiteDelivery::handedOver);
    QVERIFY(QTest::qWaitFor([&] { return received.size() == 1; }, 10000));
    QCOMPARE(received.first().kind, K::varroThawAll);
    QCOMPARE(received.first().payload, QStringLiteral("all"));
    QVERIFY(!QFile::exists(bus.commandFilePath(A::nimbVarro)));

    const NimbSuiteCommandResult result = nimbAwait(bus.execute(
        {.kind = K::varroSmartOffload, .source = A::nimbTV, .target = A::nimbVarro}, {}, 5)).take();
    // The fields are success, exit code, standard output, standard error, transport and summary.
    // Success means only that the command was handed over; the target returns no result of its
    // own.
    QCOMPARE(result, (NimbSuiteCommandResult{true, 0, {}, {}, NimbSuiteCommandTransport::liveDaemonSilentIPC(),
                                             "Sent varroSmartOffload silently to running NimbVarro."}));
    QVERIFY(QTest::qWaitFor([&] { return received.size() == 2; }, 10000));
    QCOMPARE(received.last().kind, K::varroSmartOffload);
    // Destroying the token stops the deliveries.
    token.reset();
    // The presence still exists, so the target counts as running and sending succeeds, but nobody
    // collects and the file stays in the mailbox.
    QVERIFY(bus.send({.kind = K::varroThawAll, .source = A::nimbTV, .target = A::nimbVarro}));
    QTest::qWait(500);
    QCOMPARE(received.size(), 2);
    QVERIFY(QFile::exists(bus.commandFilePath(A::nimbVarro)));
}

void TestSuiteCommandBus::headlessNeitherToolNorRunning()
{
    NimbSuiteCommandBus &bus = NimbSuiteCommandBus::shared();
    // The application is installed and the requests below allow a launch, so the refusal comes
    // from the command being one that runs without a window.
    installEntry(A::nimbVarro, {sibling("nimbvarro"), newReport(), "listen", "NimbVarro", "3000"});
    QCOMPARE(bus.deliver({.kind = K::varroThawAll, .source = A::nimbTV, .target = A::nimbVarro, .launchIfNeeded = true}),
             NimbSuiteDelivery::noToolNotRunning);
    const NimbSuiteCommandResult result = nimbAwait(bus.execute(
        {.kind = K::varroThawAll, .source = A::nimbTV, .target = A::nimbVarro, .launchIfNeeded = true}, {}, 5)).take();
    QCOMPARE(result.exitCode, 127);
    QCOMPARE(result.stderr, QStringLiteral("NimbVarro CLI is unavailable and NimbVarro is not running."));
    QCOMPARE(result.summary, QStringLiteral("NimbVarro CLI not found and app is not running in background."));
    QCOMPARE(result.transport, NimbSuiteCommandTransport::unavailable());
    // Nothing written, nothing launched.
    QVERIFY(!QFile::exists(bus.commandFilePath(A::nimbVarro)));
    // Time for a wrongly started sibling to claim its bus name before the check that nothing runs.
    QTest::qWait(400);
    QVERIFY(!NimbSuiteApps::isRunning(A::nimbVarro));
}

void TestSuiteCommandBus::invalidProcessIds_data()
{
    QTest::addColumn<int>("pid");
    QTest::addColumn<bool>("accepted");
    // The boundary lies between 1 and 2: zero, one and negative ids are refused, and 2 is the
    // smallest one accepted.
    QTest::newRow("0") << 0 << false;
    QTest::newRow("1") << 1 << false;
    QTest::newRow("negative") << -7 << false;
    QTest::newRow("2") << 2 << true;
}

void TestSuiteCommandBus::invalidProcessIds()
{
    QFETCH(int, pid);
    QFETCH(bool, accepted);
    NimbSuiteCommandBus &bus = NimbSuiteCommandBus::shared();
    // With the target running, the process id is the only possible reason for a refusal. Nobody
    // listens, so an accepted command stays in its file and can be read back.
    NimbSuiteAppPresence presence(A::nimbSkarn);
    const NimbSuiteCommandRequest request{.kind = K::skarnInspectPID, .source = A::nimbTV, .target = A::nimbSkarn,
                                          .targetPID = pid};
    QCOMPARE(bus.send(request), accepted);
    QCOMPARE(QFile::exists(bus.commandFilePath(A::nimbSkarn)), accepted);
    // Removes what send() wrote, so the checks after execute() see only what that call wrote.
    QFile::remove(bus.commandFilePath(A::nimbSkarn));
    const NimbSuiteCommandResult result = nimbAwait(bus.execute(request, {}, 5)).take();
    if (accepted) {
        QCOMPARE(result.summary, QStringLiteral("Dispatched skarnInspectPID to NimbSkarn."));
        QCOMPARE(NimbSuiteCommandEnvelope::fromJson(readText(bus.commandFilePath(A::nimbSkarn)).toUtf8())->targetPID,
                 pid);
    } else {
        // A bad process id has its own exit code 2, unlike the 1 of a failed delivery and the 127
        // of a missing tool.
        QCOMPARE(result, (NimbSuiteCommandResult{false, 2, {}, "Invalid target PID.",
                                                 NimbSuiteCommandTransport::unavailable(),
                                                 "Invalid target process ID."}));
        QVERIFY(!QFile::exists(bus.commandFilePath(A::nimbSkarn)));
    }
}

void TestSuiteCommandBus::siblingReceivesTheKindAndComesToTheFront()
{
    const QString listenerReport = newReport();
    startSibling("nimbvarro", {listenerReport, "listen", "NimbVarro", "15000"});
    // The helper writes this line after it has claimed its name and begun to listen, so nothing
    // sent from here on comes too early.
    QVERIFY(QTest::qWaitFor([&] { return readText(listenerReport).contains("listening"); }, 10000));
    QVERIFY(readText(listenerReport).contains("registered 1"));
    QVERIFY(QTest::qWaitFor([] { return NimbSuiteApps::isRunning(A::nimbVarro); }, 10000));

    // Another suite program hands over a window command.
    const QString senderReport = newReport();
    // Runs under a suite program's name, so the listener accepts the sender. The arguments after
    // "send" are kind, source, target and payload.
    startSibling("nimbskarn", {senderReport, "send", "varroOpenAppFreezer", "NimbSkarn", "NimbVarro", "from skarn"});
    QVERIFY(QTest::qWaitFor([&] {
        return readText(listenerReport).contains("received varroOpenAppFreezer from NimbSkarn payload from skarn");
    }, 10000));
    QCOMPARE(readText(senderReport).trimmed(), QStringLiteral("delivery %1").arg(int(NimbSuiteDelivery::handedOver)));

    // Bringing to the front asks the running sibling to activate itself; an
    // overlay never comes to the front.
    NimbSuiteCommandBus &bus = NimbSuiteCommandBus::shared();
    // bringToFront is set on purpose: the kind, an overlay, has to win over the request.
    QVERIFY(bus.send({.kind = K::varroToggleHUD, .source = A::nimbTV, .target = A::nimbVarro, .bringToFront = true}));
    QTest::qWait(500);
    QVERIFY(!readText(listenerReport).contains("activated"));
    const NimbSuiteCommandResult result = nimbAwait(bus.execute(
        {.kind = K::varroOpenDiskLab, .source = A::nimbTV, .target = A::nimbVarro, .bringToFront = true}, {}, 5)).take();
    QCOMPARE(result.summary, QStringLiteral("Dispatched varroOpenDiskLab to NimbVarro."));
    QCOMPARE(result.transport, NimbSuiteCommandTransport::liveDaemonSilentIPC());
    // The sibling does not act on commands from this test process, but the request to come to the
    // front reaches it all the same.
    QVERIFY(QTest::qWaitFor([&] { return readText(listenerReport).contains("activated"); }, 10000));
    // Launching an application that already runs also reports success.
    QVERIFY(NimbSuiteApps::launch(A::nimbVarro));
}

void TestSuiteCommandBus::unverifiedSenderIsRefused()
{
    const QString listenerReport = newReport();
    startSibling("nimbvarro", {listenerReport, "listen", "NimbVarro", "15000"});
    QVERIFY(QTest::qWaitFor([&] { return readText(listenerReport).contains("listening"); }, 10000));
    QTest::qWait(500); // past the sibling's first collection

    // This test program is no suite program: the sibling does not act on it.
    NimbSuiteCommandBus &bus = NimbSuiteCommandBus::shared();
    // Sending succeeds because the refusal happens at the receiver; the sender learns only that
    // the command was handed over.
    QVERIFY(bus.send({.kind = K::varroOpenDiskLab, .source = A::nimbTV, .target = A::nimbVarro}));
    // Nor on a copy of the helper under a name that is no suite program.
    const QString senderReport = newReport();
    // The envelope claims to come from NimbSkarn. The claim alone does not count, since the
    // program behind the announcement has another name.
    startSibling("imposter", {senderReport, "send", "varroOpenAppFreezer", "NimbSkarn", "NimbVarro"});
    QVERIFY(QTest::qWaitFor([&] { return readText(senderReport).contains("delivery"); }, 10000));
    // Shorter than the 1.5 seconds the sender stays alive after its delivery, so the listener can
    // still look it up and refuses it for its name, not because it has gone.
    QTest::qWait(1000);
    QVERIFY2(!readText(listenerReport).contains("received"), qPrintable(readText(listenerReport)));
    // The refused command stays where it was.
    QVERIFY(QFile::exists(bus.commandFilePath(A::nimbVarro)));

    // A verified sender's announcement then collects the latest command.
    startSibling("nimbskarn", {newReport(), "send", "varroThawAll", "NimbSkarn", "NimbVarro"});
    // The mailbox holds one command for each target, so this one has replaced the refused ones and
    // is the one that arrives.
    QVERIFY(QTest::qWaitFor([&] { return readText(listenerReport).contains("received varroThawAll from NimbSkarn"); }, 10000));
}

void TestSuiteCommandBus::installedTargetIsLaunchedAndCollects()
{
    const QString report = newReport();
    // The helper ends by itself after 8 seconds, even if the test stops before it has noted the
    // process id.
    installEntry(A::nimbVarro, {sibling("nimbvarro"), report, "listen", "NimbVarro", "8000"});
    NimbSuiteCommandBus &bus = NimbSuiteCommandBus::shared();
    QVERIFY(!NimbSuiteApps::isRunning(A::nimbVarro));
    const NimbSuiteCommandResult result = nimbAwait(bus.execute(
        {.kind = K::varroOpenDiskLab, .source = A::nimbTV, .target = A::nimbVarro, .launchIfNeeded = true,
         .bringToFront = true}, {}, 5)).take();
    // The transport tells the two ways apart: guiLaunch when the target had to be started,
    // liveDaemonSilentIPC when it was already running.
    QCOMPARE(result, (NimbSuiteCommandResult{true, 0, {}, {}, NimbSuiteCommandTransport::guiLaunch(),
                                             "Dispatched varroOpenDiskLab to NimbVarro."}));
    // The started sibling collects the command shortly after it listens.
    QVERIFY(QTest::qWaitFor([&] { return readText(report).contains("received varroOpenDiskLab from NimbTV"); }, 10000));
    // From "listening pid 1234 registered 1" the first section() leaves "1234 registered 1" and
    // the second "1234". The bus started this process, so cleanup() needs its id.
    m_detached << readText(report).section("listening pid ", 1).section(' ', 0, 0).toInt();
    QVERIFY(!QFile::exists(bus.commandFilePath(A::nimbVarro)));
}

void TestSuiteCommandBus::windowCommandToAStoppedTarget_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("launchIfNeeded");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("stderr");
    QTest::addColumn<QString>("summary");
    // Standard error stays English in both languages, and only the summary is translated.
    QTest::newRow("installed, may not launch") << true << false << int(NimbLanguage::en)
                                               << "NimbSkarn is installed but not running." << "NimbSkarn is not running.";
    QTest::newRow("installed, may not launch, Turkish") << true << false << int(NimbLanguage::tr)
                                                        << "NimbSkarn is installed but not running."
                                                        << "NimbSkarn çalışmıyor.";
    // Launching is allowed here, but without a desktop entry there is nothing to launch, so the
    // answer is "not installed".
    QTest::newRow("not installed") << false << true << int(NimbLanguage::en)
                                   << "NimbSkarn is not installed or unavailable." << "NimbSkarn is not installed.";
    QTest::newRow("not installed, Turkish") << false << false << int(NimbLanguage::tr)
                                            << "NimbSkarn is not installed or unavailable." << "NimbSkarn kurulu değil.";
}

void TestSuiteCommandBus::windowCommandToAStoppedTarget()
{
    QFETCH(bool, installed);
    QFETCH(bool, launchIfNeeded);
    QFETCH(int, language);
    QFETCH(QString, stderr);
    QFETCH(QString, summary);
    // Only the existence of the entry counts; a command that ends at once does no harm should it
    // be started after all.
    if (installed)
        installEntry(A::nimbSkarn, {"/bin/true"});
    NimbLanguage::setCurrent(NimbLanguage::Code(language));
    NimbSuiteCommandBus &bus = NimbSuiteCommandBus::shared();
    const NimbSuiteCommandRequest request{.kind = K::skarnOpenPorts, .source = A::nimbTV, .target = A::nimbSkarn,
                                          .launchIfNeeded = launchIfNeeded};
    QVERIFY(!bus.send(request));
    const NimbSuiteCommandResult result = nimbAwait(bus.execute(request, {}, 5)).take();
    // Set back before the comparison, because a failing QCOMPARE leaves the function and this
    // class's cleanup() does not touch the language.
    NimbLanguage::setCurrent(NimbLanguage::en);
    QCOMPARE(result, (NimbSuiteCommandResult{false, 1, {}, stderr, NimbSuiteCommandTransport::unavailable(), summary}));
    QVERIFY(!QFile::exists(bus.commandFilePath(A::nimbSkarn)));
}

void TestSuiteCommandBus::mailboxThatCannotBeWritten()
{
    QTemporaryDir base;
    // A file where the mailbox folder should be.
    QFile blocker(base.filePath("Commands"));
    // A plain file with the folder's name makes creating the folder fail for any user, also for
    // root, whom permission bits would not stop.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A bus with its own base folder, so the mailbox of the shared bus stays untouched.
    NimbSuiteCommandBus bus(base.path());
    // The target has to be running, or the request would end as "not running" before a write is
    // tried.
    NimbSuiteAppPresence presence(A::nimbTelvo);
    const NimbSuiteCommandRequest request{.kind = K::telvoOpenThermalsPower, .source = A::nimbTV,
                                          .target = A::nimbTelvo};
    QCOMPARE(bus.deliver(request), NimbSuiteDelivery::mailboxWriteFailed);
    const NimbSuiteCommandResult result = nimbAwait(bus.execute(request, {}, 5)).take();
    QCOMPARE(result, (NimbSuiteCommandResult{false, 1, {}, "Failed to write the command file.",
                                             NimbSuiteCommandTransport::unavailable(),
                                             "Failed to send command to NimbTelvo."}));
    NimbSuiteAppPresence varro(A::nimbVarro);
    const NimbSuiteCommandResult headless = nimbAwait(bus.execute(
        {.kind = K::varroThawAll, .source = A::nimbTV, .target = A::nimbVarro}, {}, 5)).take();
    // A command without a window fails with its own error text and keeps the silent transport,
    // while the window command above reports unavailable.
    QCOMPARE(headless, (NimbSuiteCommandResult{false, 1, {}, "Failed to enqueue silent IPC command.",
                                               NimbSuiteCommandTransport::liveDaemonSilentIPC(),
                                               "Failed to send command to NimbVarro."}));
}

void TestSuiteCommandBus::pendingCommands_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: an envelope stamped `offset` seconds from now
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("forListener");
    QTest::addColumn<bool>("delivered");
    // These two rows fix the age limit of 25 seconds as inclusive: 25 is delivered, 26 is not.
    QTest::newRow("26 s old") << QByteArray() << -26 << true << false;
    QTest::newRow("25 s old") << QByteArray() << -25 << true << true;
    QTest::newRow("20 s ahead") << QByteArray() << 20 << true << true;
    QTest::newRow("for another application") << QByteArray() << 0 << false << false;
    // Valid JSON with a known kind, but without the other fields of an envelope.
    QTest::newRow("not an envelope") << QByteArray("{\"kind\":\"varroThawAll\"}") << 0 << true << false;
    QTest::newRow("not JSON") << QByteArray("hello") << 0 << true << false;
}

void TestSuiteCommandBus::pendingCommands()
{
    QFETCH(QByteArray, content);
    QFETCH(int, offset);
    QFETCH(bool, forListener);
    QFETCH(bool, delivered);
    QTemporaryDir base;
    NimbSuiteCommandBus bus(base.path());
    // The time is passed in, so ages are exact. At 09:15:02 an offset of -25 gives 09:14:37, just
    // within the limit; with the real clock that row could pass or fail by chance.
    const QDateTime now = QDateTime::fromString("2026-03-01T09:15:02Z", Qt::ISODate);
    NimbSuiteCommandEnvelope e = envelope(K::varroThawAll);
    e.timestamp = now.addSecs(offset);
    // The file always lies in the listener's mailbox, so a command for another application has to
    // be recognised by its content.
    e.targetApp = forListener ? A::nimbVarro : A::nimbSkarn;
    const QString path = bus.commandFilePath(A::nimbVarro);
    // Written past enqueue(), which takes an envelope and so could not store the broken contents.
    QVERIFY(NimbSuiteFolders::writePrivateFile(path, content.isEmpty() ? e.toJson() : content));
    // Peeking leaves the file whatever it holds.
    QCOMPARE(bus.peekPendingCommand(A::nimbVarro, now, 25).has_value(), delivered);
    QVERIFY(QFile::exists(path));
    const auto consumed = bus.consumePendingCommand(A::nimbVarro, now, 25);
    QCOMPARE(consumed.has_value(), delivered);
    if (consumed)
        QCOMPARE(*consumed, e);
    // Collection removes it whatever it held.
    QVERIFY(!QFile::exists(path));
    // A command can be collected only once.
    QVERIFY(!bus.consumePendingCommand(A::nimbVarro, now, 25));
}

void TestSuiteCommandBus::onlyTheLatestCommandArrives()
{
    NimbSuiteCommandBus &bus = NimbSuiteCommandBus::shared();
    NimbSuiteCommandEnvelope first = envelope(K::varroThawAll);
    // The shared bus goes by the real clock, so the fixed time that envelope() sets would not do
    // here.
    first.timestamp = QDateTime::currentDateTimeUtc();
    NimbSuiteCommandEnvelope second = first;
    second.id = QUuid::createUuid();
    second.kind = K::varroOpenDiskLab;
    QVERIFY(bus.enqueue(first));
    // Takes the place of the first command, since both go to the same file.
    QVERIFY(bus.enqueue(second));
    QList<NimbSuiteCommandEnvelope> received;
    // Commands left before the application listened arrive with its first collection.
    NimbSuiteObserverToken token = bus.startListening(
        A::nimbVarro, [&](const NimbSuiteCommandEnvelope &envelope) { received << envelope; });
    QVERIFY(QTest::qWaitFor([&] { return !received.isEmpty(); }, 10000));
    // Gives a wrongly kept first command time to arrive as well.
    QTest::qWait(300);
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().id, second.id);
}

void TestSuiteCommandBus::mailboxIsPrivate()
{
    QTemporaryDir base;
    // Neither folder of this path exists yet, so the bus has to create the parents too.
    NimbSuiteCommandBus bus(base.path() + "/Quenvaris/SuiteTelemetry");
    QVERIFY(bus.enqueue(envelope(K::varroThawAll)));
    // The mask leaves only the permission bits. The struct starts zeroed, so a path that cannot be
    // read gives 0, which matches none of the expected modes.
    const auto mode = [](const QString &path) {
        struct stat info {};
        ::stat(QFile::encodeName(path).constData(), &info);
        return info.st_mode & 0777;
    };
    // The parent folder is checked as well: it has to be closed to other users, not just the
    // mailbox inside it.
    QCOMPARE(mode(base.path() + "/Quenvaris"), mode_t(0700));
    QCOMPARE(mode(bus.commandsDirectory()), mode_t(0700));
    QCOMPARE(mode(bus.commandFilePath(A::nimbVarro)), mode_t(0600));
}

void TestSuiteCommandBus::dataChangedReachesObservers()
{
    int varroChanges = 0, skarnChanges = 0;
    // Each observer works as long as its token exists, so both are kept to the end of the test.
    NimbSuiteObserverToken varro = NimbSuiteCommandBus::observeDataChanged(A::nimbVarro, [&] { ++varroChanges; });
    NimbSuiteObserverToken skarn = NimbSuiteCommandBus::observeDataChanged(A::nimbSkarn, [&] { ++skarnChanges; });
    QCOMPARE(NimbSuiteCLIBridge::dataChangedNotificationName(A::nimbVarro),
             QStringLiteral("com.quenvaris.suite.datachanged.nimbvarro"));
    // One change comes from another process and one from this test, which makes the two counted
    // below; their order does not matter.
    startSibling("nimbvarro", {newReport(), "post-data-changed", "NimbVarro"});
    QVERIFY(NimbSuiteCLIBridge::postDataChanged(A::nimbVarro));
    QVERIFY(QTest::qWaitFor([&] { return varroChanges == 2; }, 10000));
    QTest::qWait(200);
    // Each application has its own notification name, so the second observer must not see the
    // changes of the first.
    QCOMPARE(skarnChanges, 0);
}

NIMB_TEST_GUILESS_MAIN(TestSuiteCommandBus)
#include "tst_suite_command_bus.moc"
