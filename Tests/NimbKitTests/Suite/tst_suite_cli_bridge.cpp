// The command-line bridge with fake tools: shell scripts named like a sibling's
// tool in a temporary folder, run through the kit's process runner. Covers the
// summary line (JSON, plain text, standard error on failure), exit statuses,
// the time-out, a missing tool and a tool that cannot start.

#include "NimbAwait.h"
#include "NimbFakeTool.h"
#include "NimbLanguage.h"
#include "NimbSuiteCLIBridge.h"
#include "NimbTestMain.h"
#include "SuiteTestKit.h"

#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace SuiteTestKit;
using K = NimbSuiteCommandKind;

// Checks how NimbSuiteCLIBridge turns a tool run into a result. Most tests write a script, pass an
// envelope to run(), which makes the bridge search the shared m_tools folder, and compare exit
// code, trimmed output, summary and transport; summaries() skips processes and calls
// extractSummary() directly. Scripts stay in that folder from one test to the next, so the order
// of the slots matters: the cases that need a tool to be absent come before the one that writes
// it.
class TestSuiteCLIBridge : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void toolRuns_data();
    void toolRuns();
    void standardErrorKeepsItsTail();
    void timeoutCancels_data();
    void timeoutCancels();
    void shortTimeoutStillWaitsOneSecond();
    void missingTool_data();
    void missingTool();
    void noToolFormOrNoTool();
    void toolThatCannotStart();
    void summaries_data();
    void summaries();

private:
    // Blocks until the bridge's asynchronous run ends. An empty optional means that no tool was
    // run at all, while a tool that ran and failed, or could not start, still gives a result. The
    // timeout is in seconds.
    std::optional<NimbSuiteCommandResult> run(const NimbSuiteCommandEnvelope &envelope, double timeout = 20)
    {
        return nimbAwait(NimbSuiteCLIBridge::runCLI(envelope, {m_tools.path()}, timeout)).take();
    }

    // Lives as long as the test object. A test that writes a tool replaces an earlier script of
    // the same name; other leftovers remain visible to the bridge.
    QTemporaryDir m_tools;
};

void TestSuiteCLIBridge::initTestCase()
{
    // The scripts call these programs, so without them a test would fail for a reason that has
    // nothing to do with the bridge.
    if (const QByteArray why = SuiteTestKit::missingTool({"sh", "sleep", "head", "tr"}); !why.isEmpty())
        NIMB_SKIP_MISSING(why.constData());
    QVERIFY(m_tools.isValid());
}

void TestSuiteCLIBridge::cleanup()
{
    // Runs after each test row, also after a failed one, so a Turkish row that stops halfway
    // cannot change the texts the following tests expect.
    NimbLanguage::setCurrent(NimbLanguage::en);
}

void TestSuiteCLIBridge::toolRuns_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("succeeded");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stdout");
    QTest::addColumn<QString>("stderr");
    QTest::addColumn<QString>("summary");
    QTest::newRow("json summary") << QByteArray(R"(echo '{"summary":"Offloaded 1.20 GB","freed":1200}')") << true << 0
                                  << R"({"summary":"Offloaded 1.20 GB","freed":1200})" << "" << "Offloaded 1.20 GB";
    // The inner printf repeats its format for each argument and puts a bar after it. Four bars
    // therefore prove four separate words; one joined string would give a single bar at the end.
    QTest::newRow("arguments arrive as words") << QByteArray(R"x(printf '{"message":"%s"}' "$(printf '%s|' "$@")")x") << true << 0
                                               << R"({"message":"offload|--mode|gentle|--json|"})"
                                               << "" << "offload|--mode|gentle|--json|";
    // The output is trimmed as a whole, which drops the blank line and the leading spaces but
    // keeps the two spaces before the inner line break. The summary line is then trimmed by
    // itself.
    QTest::newRow("plain output") << QByteArray("echo; echo '   first line  '; echo second") << true << 0
                                  << "first line  \nsecond" << "" << "first line";
    // With plain text on both streams and exit code 3, the summary is the first line of standard
    // error that is not blank, and 'plain words' is passed over.
    QTest::newRow("failure takes standard error")
        << QByteArray("echo 'plain words'; printf '\\n  boom happened \\nlater\\n' >&2; exit 3") << false << 3
        << "plain words" << "boom happened \nlater" << "boom happened";
    // A JSON object on standard output still supplies the summary when the tool fails, here
    // through its "error" text.
    QTest::newRow("failure with json error") << QByteArray(R"(echo '{"error":"pool busy"}'; exit 2)") << false << 2
                                             << R"({"error":"pool busy"})" << "" << "pool busy";
    // With both streams empty the summary is built from the tool's name and, on failure, its exit
    // code.
    QTest::newRow("failure without output") << QByteArray("exit 3") << false << 3 << "" << ""
                                            << "nimbvarro-cli exited with code 3.";
    QTest::newRow("success without output") << QByteArray("exit 0") << true << 0 << "" << ""
                                            << "nimbvarro-cli completed.";
    QTest::newRow("json array") << QByteArray("echo '[1, 2, 3]'") << true << 0 << "[1, 2, 3]" << ""
                                << "nimbvarro-cli: 3 item(s)";
    QTest::newRow("stderr on success is not the summary") << QByteArray("echo 'all good'; echo 'warning' >&2")
                                                          << true << 0 << "all good" << "warning" << "all good";
}

void TestSuiteCLIBridge::toolRuns()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, succeeded);
    QFETCH(int, exitCode);
    QFETCH(QString, stdout);
    QFETCH(QString, stderr);
    QFETCH(QString, summary);
    nimbWriteTool(m_tools.path(), "nimbvarro-cli", script);
    // Addressed to another application: the kind decides whose tool runs.
    const auto result = run(envelope(K::varroSmartOffload, {}, {}, {}, NimbSuiteApp::nimbTelvo));
    QVERIFY(result);
    QCOMPARE(result->succeeded, succeeded);
    QCOMPARE(result->exitCode, exitCode);
    QCOMPARE(result->stdout, stdout);
    QCOMPARE(result->stderr, stderr);
    QCOMPARE(result->summary, summary);
    // The transport names the tool that really ran, although the envelope was addressed to another
    // application.
    QCOMPARE(result->transport, NimbSuiteCommandTransport::cli(QStringLiteral("nimbvarro-cli")));
}

void TestSuiteCLIBridge::standardErrorKeepsItsTail()
{
    // Writes 40000 letters and then " END" with a line break, 40005 bytes in all, which is more
    // than the bridge keeps.
    nimbWriteTool(m_tools.path(), "nimbvarro-cli", "head -c 40000 /dev/zero | tr '\\0' x >&2; echo ' END' >&2; exit 1");
    const auto result = run(envelope(K::varroThawAll));
    QVERIFY(result);
    QCOMPARE(result->exitCode, 1);
    QVERIFY(result->stderr.endsWith(QLatin1String("x END")));
    // The upper bound is the 32768 limit; the lower bound makes sure that the tail is kept nearly
    // whole and not cut to a few lines.
    QVERIFY2(result->stderr.size() <= 32768 && result->stderr.size() > 32000, qPrintable(QString::number(result->stderr.size())));
}

void TestSuiteCLIBridge::timeoutCancels_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("text");
    QTest::newRow("english") << int(NimbLanguage::en) << "Operation cancelled.";
    QTest::newRow("turkish") << int(NimbLanguage::tr) << "İşlem iptal edildi.";
}

void TestSuiteCLIBridge::timeoutCancels()
{
    QFETCH(int, language);
    QFETCH(QString, text);
    NimbLanguage::setCurrent(NimbLanguage::Code(language));
    // One marker for each language: the folder is shared by both rows, and the second must not
    // read the process id left by the first.
    const QString marker = m_tools.filePath("started-" + QString::number(language));
    // The shell stores its own process id before it sleeps, so the id is known even though the run
    // is cancelled and its output dropped. Thirty seconds is far beyond the one second allowed
    // below.
    nimbWriteTool(m_tools.path(), "nimbvarro-cli", "echo $$ > '" + marker.toUtf8() + "'; sleep 30; echo late");
    const auto result = run(envelope(K::varroSmartOffload), 1);
    QVERIFY(result);
    QCOMPARE(result->succeeded, false);
    QCOMPARE(result->exitCode, -1);
    QCOMPARE(result->stdout, QString());
    QCOMPARE(result->stderr, text);
    QCOMPARE(result->summary, text);
    QCOMPARE(result->transport, NimbSuiteCommandTransport::cli(QStringLiteral("nimbvarro-cli")));
    // The tool is gone, not left running.
    const qint32 pid = readText(marker).trimmed().toInt();
    // A missing or empty marker gives 0, and kill(0, 0) would address the test's own process group
    // and succeed, so the wait below would prove nothing.
    QVERIFY(pid > 1);
    // Signal 0 sends nothing and only asks whether the process exists. An ended process still
    // counts until its parent has reaped it, hence the polling.
    QVERIFY(QTest::qWaitFor([pid] { return ::kill(pid, 0) != 0; }, 5000));
}

void TestSuiteCLIBridge::shortTimeoutStillWaitsOneSecond()
{
    // The script needs about 0.2 seconds, so a timeout of zero taken literally would cancel it
    // before it prints its summary.
    nimbWriteTool(m_tools.path(), "nimbvarro-cli", "sleep 0.2; echo '{\"summary\":\"done\"}'");
    // NaN is worth its own case because each ordered comparison with it is false, so a simple
    // "less than one" test would not catch it.
    for (double timeout : {0.0, -5.0, std::nan("")}) {
        const auto result = run(envelope(K::varroSmartOffload), timeout);
        QVERIFY(result);
        QCOMPARE(result->summary, QStringLiteral("done"));
        QVERIFY(result->succeeded);
    }
}

void TestSuiteCLIBridge::missingTool_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("summary");
    QTest::newRow("english") << int(NimbLanguage::en) << "NimbSkarn CLI is not installed.";
    QTest::newRow("turkish") << int(NimbLanguage::tr) << "NimbSkarn CLI aracı kurulu değil.";
}

void TestSuiteCLIBridge::missingTool()
{
    QFETCH(int, language);
    QFETCH(QString, summary);
    NimbLanguage::setCurrent(NimbLanguage::Code(language));
    // The raw run returns a plain result instead of an optional, so a missing tool has to be told
    // by exit code 127 and the unavailable transport.
    const NimbSuiteCommandResult result
        = nimbAwait(NimbSuiteCLIBridge::runRawCLI(NimbSuiteApp::nimbSkarn, {"kill-frozen"}, {m_tools.path()}, 5))
              .take();
    QCOMPARE(result.succeeded, false);
    QCOMPARE(result.exitCode, 127);
    // The same English text in both rows: only the summary follows the language.
    QCOMPARE(result.stderr, QStringLiteral("NimbSkarn CLI binary not found."));
    QCOMPARE(result.summary, summary);
    QCOMPARE(result.transport, NimbSuiteCommandTransport::unavailable());
}

void TestSuiteCLIBridge::noToolFormOrNoTool()
{
    // The tool is present, so the empty results below come from the commands themselves; the file
    // "ran" would betray a start.
    nimbWriteTool(m_tools.path(), "nimbvarro-cli", "echo ran > '" + m_tools.filePath("ran").toUtf8() + "'");
    // A window command has no tool form; a freeze without process none either.
    QVERIFY(!run(envelope(K::varroOpenDiskLab)));
    QVERIFY(!run(envelope(K::varroFreezePID, {}, {}, 1)));
    QVERIFY(!QFile::exists(m_tools.filePath("ran")));
    // A form whose tool is nowhere.
    QVERIFY(!run(envelope(K::skarnKillAllFrozen)));
    // The raw run uses the caller's words.
    nimbWriteTool(m_tools.path(), "nimbskarn", R"(printf '{"summary":"%s"}' "$*")");
    // The tool is found here under the plain program name, without "-cli". Its "$*" joins the
    // words with spaces, so the summary shows them in the order given.
    const auto raw = nimbAwait(NimbSuiteCLIBridge::runRawCLI(NimbSuiteApp::nimbSkarn, {"ports", "--top", "3"},
                                                             {m_tools.path()}, 5))
                         .take();
    QCOMPARE(raw.summary, QStringLiteral("ports --top 3"));
    QCOMPARE(raw.transport, NimbSuiteCommandTransport::cli(QStringLiteral("nimbskarn")));
}

void TestSuiteCLIBridge::toolThatCannotStart()
{
    // Written as a tool first to get an executable file; truncating it afterwards changes the
    // content but keeps the permissions.
    nimbWriteTool(m_tools.path(), "nimbsolen-cli", "exit 0");
    QFile script(m_tools.filePath("nimbsolen-cli"));
    QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file exists and may be executed, so the search finds it, but the system cannot start it
    // because its interpreter does not exist. That gives -1 and not the 127 of a missing tool.
    script.write("#!/nonexistent/interpreter\n");
    script.close();
    const auto result = run(envelope(K::solenSyncProjectRules));
    QVERIFY(result);
    QCOMPARE(result->exitCode, -1);
    QCOMPARE(result->succeeded, false);
    QVERIFY(!result->summary.isEmpty());
    QCOMPARE(result->stderr, result->summary);
    QCOMPARE(result->transport, NimbSuiteCommandTransport::cli(QStringLiteral("nimbsolen-cli")));
}

void TestSuiteCLIBridge::summaries_data()
{
    QTest::addColumn<QString>("stdout");
    QTest::addColumn<QString>("stderr");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("summary");
    // An empty "summary" counts as absent, so "message" is taken next.
    QTest::newRow("empty summary, message") << R"({"summary":"","message":"Thawed 3 apps"})" << "" << 0
                                            << "Thawed 3 apps";
    QTest::newRow("summary not text") << R"({"summary":12,"error":"bad pool"})" << "" << 1 << "bad pool";
    // An object without a usable text falls back to the first line of the output, which here is
    // the JSON itself.
    QTest::newRow("object without texts") << R"({"count":3})" << "" << 0 << R"({"count":3})";
    QTest::newRow("empty array") << "[]" << "" << 0 << "tool: 0 item(s)";
    QTest::newRow("plain text beats stderr on success") << "ok\r\nmore" << "noise" << 0 << "ok";
    // U+2028 separates lines, so the first part of standard error is blank and "disk full" is the
    // first line with text.
    QTest::newRow("exit 2 takes stderr over plain stdout") << "plain" << "\t \u2028 disk full" << 2 << "disk full";
    QTest::newRow("failure with empty stderr uses stdout") << "first\fsecond" << "" << 1 << "first";
    // Differs from the row above only in that standard error is blank and not empty. That is
    // enough to keep standard output from being used, and the exit code is named instead.
    QTest::newRow("failure with blank stderr names the code") << "first" << " \t" << 1 << "tool exited with code 1.";
    QTest::newRow("line separators") << QString::fromUtf8("\u0085 \u2029  third") << "" << 0 << "third";
    // Standard error is empty, so standard output is searched; it has no line with text, which
    // leaves the message with code 4.
    QTest::newRow("only blanks") << " \t \n \t" << "" << 4 << "tool exited with code 4.";
}

void TestSuiteCLIBridge::summaries()
{
    QFETCH(QString, stdout);
    QFETCH(QString, stderr);
    QFETCH(int, exitCode);
    QFETCH(QString, summary);
    QCOMPARE(NimbSuiteCLIBridge::extractSummary(stdout, stderr, QStringLiteral("tool"), exitCode), summary);
}

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included after it.
NIMB_TEST_GUILESS_MAIN(TestSuiteCLIBridge)
#include "tst_suite_cli_bridge.moc"
