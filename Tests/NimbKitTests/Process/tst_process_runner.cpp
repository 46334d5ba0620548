/*
 * Exercises NimbProcessRunner with real child processes: shell scripts, system tools and a helper
 * program that can write a known byte pattern. Most cancel tests share one shape: the child prints
 * a process id, a second thread polls an OutputLog until the id arrives and then cancels, while
 * the test thread is blocked in the run. processGone then tells whether the child, or what it
 * started, is still alive. Time guards are created before the runs they limit, with limits chosen
 * so that a run that waits out a long sleep is noticed.
 */
#include "NimbProcessRunner.h"
#include "NimbProcessState.h"
#include "NimbTestMain.h"
#include "NimbTimeGuard.h"
#include "ProcessTestPattern.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable itself.
extern char **environ;

using namespace std::chrono_literals;
using EnvironmentEntries = QMap<QString, QString>;

namespace {

const QUrl shell = QUrl::fromLocalFile(QStringLiteral("/bin/sh"));

QUrl helper()
{
    // The macro has to expand to a string literal, because QStringLiteral pastes a prefix onto it.
    return QUrl::fromLocalFile(QStringLiteral(NIMB_PROCESS_HELPER));
}

// Runs the script as the single argument after -c, with the working folder and environment
// inherited and standard output limited to its tail. Extra quoting is not needed on the C++ side,
// since only the shell interprets the text.
NimbProcessResult runShell(const QString &script, const std::shared_ptr<NimbProcessCancellation> &cancellation = {},
                           const NimbProcessRunner::OutputHandler &onOutput = {})
{
    return NimbProcessRunner::run(shell, {QStringLiteral("-c"), script}, std::nullopt, std::nullopt, false,
                                  cancellation, onOutput);
}

// Gone, or a zombie that only waits for somebody (init) to collect it.
bool processGone(pid_t pid)
{
    // Signal 0 checks for existence without sending anything. Only ESRCH means that the process is
    // gone; a failure such as EPERM would mean that it exists but belongs to someone else.
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return true;
    // A zombie still accepts signal 0, so its state has to be looked at as well. A state of 0
    // counts as gone.
    const char state = nimbProcessState(pid);
    return state == 0 || state == 'Z';
}

// Collects the callback's texts; the callback may run on another thread.
struct OutputLog
{
    // Guards text, which the runner's callback appends to while the test or a cancelling thread
    // reads it.
    std::mutex mutex;
    QString text;
    NimbProcessRunner::OutputHandler handler()
    {
        // The handler keeps a bare pointer to this log, so the log must outlive the run that uses
        // it.
        return [this](const QString &chunk) {
            std::lock_guard lock(mutex);
            text += chunk;
        };
    }
    QString snapshot()
    {
        std::lock_guard lock(mutex);
        return text;
    }
    // The first line, as a process id, once it has arrived.
    pid_t firstPid()
    {
        const QString all = snapshot();
        const qsizetype end = all.indexOf(QLatin1Char('\n'));
        // Returns 0 until the line break is there, so an id that has arrived only in part, "12" of
        // "1234\n", is not taken for a process id. Callers use 0 as "not yet".
        return end > 0 ? pid_t(all.left(end).toInt()) : 0;
    }
};

// The process ids a helper prints, one a line, once `count` lines have arrived.
QList<pid_t> readPids(QProcess &process, int count)
{
    QByteArray text;
    // qWaitFor processes events between its checks and repeats the condition, so each pass appends
    // only what is new since the last read.
    const bool complete = QTest::qWaitFor([&] {
        text += process.readAllStandardOutput();
        return text.count('\n') >= count;
    }, 5000);
    // An empty list after the five seconds lets the caller's size check report the failure.
    if (!complete)
        return {};
    QList<pid_t> pids;
    for (const QByteArray &line : text.split('\n')) {
        // The text ends in a line break, so split() yields one empty piece at the end, which is
        // not an id.
        if (!line.trimmed().isEmpty())
            pids.append(pid_t(line.trimmed().toInt()));
    }
    return pids;
}

// Builds a map so that two environments compare equal whatever order their entries come in.
QMap<QByteArray, QByteArray> parseEnvironment(const QByteArray &nulSeparated)
{
    QMap<QByteArray, QByteArray> map;
    for (const QByteArray &entry : nulSeparated.split('\0')) {
        if (entry.isEmpty())
            continue;
        // Splits at the first '=' only: "NIMB_PROBE_INHERITED=changed=again" gives the value
        // "changed=again".
        const qsizetype equals = entry.indexOf('=');
        map.insert(entry.left(equals), entry.mid(equals + 1));
    }
    return map;
}

QMap<QByteArray, QByteArray> ownEnvironment()
{
    QByteArray joined;
    // The array ends with a null pointer. Each entry gets a NUL after it, the same form that `env
    // -0` prints, so both sides of the comparison go through one parser.
    for (char **entry = environ; *entry; ++entry)
        joined.append(*entry).append('\0');
    return parseEnvironment(joined);
}

} // namespace

// Qt Test runs the private slots in the order declared here, and a slot ending in _data supplies
// the rows for the slot it is named after.
class TestProcessRunner : public QObject
{
    Q_OBJECT
private slots:
    void exitStatus_data();
    void exitStatus();
    void standardInputIsNullDevice();
    void noDescriptorLeaksIntoChild();
    void argumentsPassVerbatim();
    void boundedCapture_data();
    void boundedCapture();
    void floodOnBothStreams();
    void environment_data();
    void environment();
    void workingDirectory();
    void startFailure_data();
    void startFailure();
    void textViews_data();
    void textViews();
    void invalidUtf8PassesThroughUnchanged();
    void outputCallback();
    void concurrentRuns();

    void cancelBeforeStart();
    void cancelRunningChild();
    void cancelStopsGrandchildren();
    void cancelEscalatesWhenTerminateIgnored();
    void cancelRacingTheStart();
    void cancellationSignalsAttachedChild();
    void grandchildHoldingPipeDoesNotBlock();
    void killedToolLeavesNoGrandchild_data();
    void killedToolLeavesNoGrandchild();
    void killedParentLeavesNoChild();
    void killedParentLeavesNoGrandchild();

    void errorDescriptions_data();
    void errorDescriptions();
    void errorDescriptionFollowsCurrentLanguage();
};

// ---------------------------------------------------------------------------
// Running

void TestProcessRunner::exitStatus_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("success") << "exit 0" << 0;
    QTest::newRow("status 3") << "exit 3" << 3;
    QTest::newRow("status 255") << "exit 255" << 255;
    // The shell signals itself. An end by signal is reported as 128 plus the signal number, the
    // shell convention: 143 for SIGTERM and 137 for SIGKILL.
    QTest::newRow("terminated by SIGTERM") << "kill -TERM $$" << 128 + SIGTERM;
    QTest::newRow("killed by SIGKILL") << "kill -KILL $$" << 128 + SIGKILL;
}

void TestProcessRunner::exitStatus()
{
    QFETCH(QString, script);
    QFETCH(int, exitCode);
    NimbTimeGuard guard(20s, script);
    const NimbProcessResult result = runShell(script);
    QCOMPARE(result.exitCode, exitCode);
}

void TestProcessRunner::standardInputIsNullDevice()
{
    // Give this process a standard input that never ends: a child that inherited
    // it would wait forever (and the guard would fail the test).
    int neverEnding[2];
    QVERIFY(::pipe(neverEnding) == 0);
    // Keeps a copy of the original standard input, since dup2 closes what descriptor 0 referred
    // to.
    const int savedInput = ::dup(0);
    QVERIFY(::dup2(neverEnding[0], 0) == 0);
    // Runs on every way out, including the early return of a failed check, so later tests get
    // their real standard input back.
    const auto restore = qScopeGuard([&] {
        ::dup2(savedInput, 0);
        ::close(savedInput);
        ::close(neverEnding[0]);
        ::close(neverEnding[1]);
    });

    NimbTimeGuard guard(20s, "child reading its input");
    // cat must see the end of its input at once and exit with 0. readlink then shows that
    // descriptor 0 is the null device itself and not, say, an empty pipe.
    const NimbProcessResult result = runShell("cat; echo \"read:$?\"; readlink /proc/self/fd/0");
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.stdout, QByteArray("read:0\n/dev/null\n"));
}

void TestProcessRunner::noDescriptorLeaksIntoChild()
{
    // Descriptors opened without close-on-exec, as other code of the process may.
    const int file = ::open("/dev/null", O_RDONLY);
    int pipeEnds[2];
    QVERIFY(file >= 0);
    QVERIFY(::pipe(pipeEnds) == 0);
    const auto closeAll = qScopeGuard([&] {
        ::close(file);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
    });

    NimbTimeGuard guard(20s, "descriptor listing");
    const NimbProcessResult result = NimbProcessRunner::run(helper(), {"fds"});
    QCOMPARE(result.exitCode, 0);
    // The helper leaves out the descriptor it opens for the listing, so only the three standard
    // streams may remain.
    QCOMPARE(result.stdout, QByteArray("0 1 2\n"));
}

void TestProcessRunner::argumentsPassVerbatim()
{
    // Each of these would change if a shell or a word splitter came between: the space, the
    // variable, the separators, the empty text, the quotes and the wildcard. The last one checks
    // the conversion to UTF-8.
    const QStringList arguments{"two words", "$HOME", "a;b|c", "", "'quoted' \"both\"", "*", "ünïcødé İ"};
    NimbTimeGuard guard(20s, "argument echo");
    const NimbProcessResult result = NimbProcessRunner::run(helper(), QStringList{"args"} + arguments);
    QCOMPARE(result.exitCode, 0);

    // The helper ends argv[0] and the seven arguments with a NUL each, so the split gives nine
    // pieces, the last one empty. The empty argument stays visible as an empty piece in between.
    QList<QByteArray> received = result.stdout.split('\0');
    QCOMPARE(received.takeLast(), QByteArray()); // after the last terminator
    QCOMPARE(QString::fromUtf8(received.takeFirst()), QString(NIMB_PROCESS_HELPER));
    QStringList texts;
    for (const QByteArray &argument : received)
        texts << QString::fromUtf8(argument);
    QCOMPARE(texts, arguments);
}

void TestProcessRunner::boundedCapture_data()
{
    QTest::addColumn<QString>("stream");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("captureFullStdout");
    QTest::addColumn<int>("keptStdout");
    QTest::addColumn<int>("keptStderr");

    // Of 100000 bytes the last 32768 are kept and the first 67232 dropped.
    QTest::newRow("stdout trimmed to its tail") << "out" << 100000 << false << 32768 << 0;
    QTest::newRow("stdout whole on request") << "out" << 100000 << true << 100000 << 0;
    QTest::newRow("stdout at the limit untouched") << "out" << 32768 << false << 32768 << 0;
    // Together with the row above this pins the limit exactly: 32768 bytes stay whole, and one
    // byte more costs the first byte.
    QTest::newRow("stdout one over the limit") << "out" << 32769 << false << 32768 << 0;
    QTest::newRow("small stdout") << "out" << 10 << false << 10 << 0;
    // The request for full output covers standard output only; standard error stays limited to its
    // tail.
    QTest::newRow("stderr bounded despite full stdout") << "err" << 100000 << true << 0 << 32768;
    QTest::newRow("1 MiB stderr flood") << "err" << (1 << 20) << false << 0 << 32768;
    QTest::newRow("4 MiB stdout kept whole") << "out" << (4 << 20) << true << (4 << 20) << 0;
}

void TestProcessRunner::boundedCapture()
{
    QFETCH(QString, stream);
    QFETCH(int, count);
    QFETCH(bool, captureFullStdout);
    QFETCH(int, keptStdout);
    QFETCH(int, keptStderr);

    NimbTimeGuard guard(30s, "emit " + stream);
    const NimbProcessResult result = NimbProcessRunner::run(
        helper(), {"emit", stream, QString::number(count)}, std::nullopt, std::nullopt, captureFullStdout);
    QCOMPARE(result.exitCode, 0);
    const QByteArray written = processTestPattern(count);
    // Sizes are compared first, so a wrong length is reported as two numbers before the contents
    // are looked at.
    QCOMPARE(result.stdout.size(), keptStdout);
    QCOMPARE(result.stderr.size(), keptStderr);
    // right() takes the end of the pattern, so a capture that kept the beginning instead would
    // have the right size and still fail here.
    QVERIFY(result.stdout == written.right(keptStdout));
    QVERIFY(result.stderr == written.right(keptStderr));
}

// A child that fills both pipes in turn stalls unless both are drained together.
void TestProcessRunner::floodOnBothStreams()
{
    // The helper writes 1 MiB to each stream in turns of 4096 bytes, 256 slices per stream, far
    // more than a Linux pipe holds by default. Reading one stream to its end first would leave the
    // child blocked on the other.
    const int count = 1 << 20;
    NimbTimeGuard guard(30s, "emit both");
    const NimbProcessResult result =
        NimbProcessRunner::run(helper(), {"emit", "both", QString::number(count)}, std::nullopt, std::nullopt, true);
    QCOMPARE(result.exitCode, 0);
    const QByteArray written = processTestPattern(count);
    QVERIFY(result.stdout == written);
    QVERIFY(result.stderr == written.right(NimbProcessRunner::tailLimit));
}

void TestProcessRunner::environment_data()
{
    QTest::addColumn<bool>("given");
    QTest::addColumn<EnvironmentEntries>("entries");
    QTest::newRow("absent: inherited unchanged") << false << QMap<QString, QString>{};
    // An empty map must behave like no map: given entries are laid over the parent's environment
    // and do not replace it.
    QTest::newRow("empty map: exactly the parent's") << true << QMap<QString, QString>{};
    QTest::newRow("LANG replaced, new entry added")
        << true << QMap<QString, QString>{{"LANG", "tr_TR.UTF-8"}, {"NIMB_PROBE_ADDED", "yeni değer"}};
    QTest::newRow("inherited entry overridden")
        << true << QMap<QString, QString>{{"NIMB_PROBE_INHERITED", "changed=again"}};
}

void TestProcessRunner::environment()
{
    QFETCH(bool, given);
    QFETCH(EnvironmentEntries, entries);

    // Both variables are set before the expected map is taken, so the override rows really have an
    // inherited value to replace.
    qputenv("LANG", "en_US.UTF-8");
    qputenv("NIMB_PROBE_INHERITED", "kept");
    QMap<QByteArray, QByteArray> expected = ownEnvironment();
    // insert() overwrites an existing key, which mirrors the rule under test: a given entry wins
    // and everything else stays.
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        expected.insert(it.key().toUtf8(), it.value().toUtf8());

    NimbTimeGuard guard(20s, "env");
    // env is started directly because a shell in between could add variables of its own. -0 ends
    // entries with NUL, so a value containing a line break is not torn apart.
    const NimbProcessResult result = NimbProcessRunner::run(
        QUrl::fromLocalFile("/usr/bin/env"), {"-0"}, std::nullopt,
        given ? std::optional<EnvironmentEntries>(entries) : std::nullopt);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(parseEnvironment(result.stdout), expected);
}

void TestProcessRunner::workingDirectory()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    // `pwd -P` prints the path with links resolved, so the expected text must be resolved too.
    const QString folder = QFileInfo(temp.path()).canonicalFilePath();
    NimbTimeGuard guard(20s, "pwd");

    const NimbProcessResult inFolder =
        NimbProcessRunner::run(QUrl::fromLocalFile("/bin/pwd"), {"-P"}, QUrl::fromLocalFile(folder));
    QCOMPARE(inFolder.stdout, folder.toUtf8() + '\n');

    // Without one the child starts where this process is.
    const NimbProcessResult inherited = NimbProcessRunner::run(QUrl::fromLocalFile("/bin/pwd"), {"-P"});
    QCOMPARE(inherited.stdout, QDir::current().canonicalPath().toUtf8() + '\n');

    const QString missing = folder + "/missing";
    try {
        NimbProcessRunner::run(QUrl::fromLocalFile("/bin/pwd"), {}, QUrl::fromLocalFile(missing));
        QFAIL("started in a missing folder");
    } catch (const NimbProcessStartError &error) {
        // The stage tells a bad working folder from a bad executable. /bin/pwd exists here, and
        // ENOENT alone would not show which of the two was missing.
        QCOMPARE(error.stage(), NimbProcessStartError::Stage::workingDirectory);
        QCOMPARE(error.errorNumber(), ENOENT);
        QCOMPARE(error.workingDirectory(), missing);
        QVERIFY(error.errorDescription(NimbLanguage::en).contains(missing));
        QVERIFY(error.errorDescription(NimbLanguage::tr).contains("başlatılamadı"));
    }
}

void TestProcessRunner::startFailure_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("errorNumber");
    QTest::newRow("missing file") << "missing" << ENOENT;
    QTest::newRow("file without execute permission") << "plain" << EACCES;
    // Executing a folder gives EACCES on Linux even though the folder's execute bit is set.
    QTest::newRow("folder") << "folder" << EACCES;
    // A URL that names no local file is expected to fail like a missing file.
    QTest::newRow("not a file URL") << "remote" << ENOENT;
}

void TestProcessRunner::startFailure()
{
    QFETCH(QString, kind);
    QFETCH(int, errorNumber);

    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    QUrl executable = QUrl::fromLocalFile(temp.path() + "/tool");
    if (kind == "plain") {
        QFile file(executable.toLocalFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // If this script were run despite its missing execute bit, it would leave "tool.ran"
        // beside itself, which is looked for at the end.
        file.write("#!/bin/sh\ntouch \"$0.ran\"\n");
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(executable.toLocalFile()));
    } else if (kind == "remote") {
        executable = QUrl("http://127.0.0.1/tool");
    }

    NimbTimeGuard guard(20s, "start failure");
    try {
        NimbProcessRunner::run(executable, {});
        QFAIL("the run did not fail");
    } catch (const NimbProcessStartError &error) {
        QCOMPARE(error.stage(), NimbProcessStartError::Stage::execute);
        QCOMPARE(error.errorNumber(), errorNumber);
        QVERIFY(error.errorDescription(NimbLanguage::en).startsWith("Could not start '"));
        QVERIFY(QByteArray(error.what()).startsWith("Could not start '"));
    }
    QVERIFY(!QFile::exists(executable.toLocalFile() + ".ran"));
    // The failed child was collected: no zombie left behind.
    QCOMPARE(::waitpid(-1, nullptr, WNOHANG), -1);
    // ECHILD means that this process has no child at all. waitpid would have returned 0 for a
    // child still running and a positive id for one not yet collected.
    QCOMPARE(errno, ECHILD);
}

void TestProcessRunner::textViews_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("valid Turkish") << QByteArray("İşlem ğüşıöç\n") << QString("İşlem ğüşıöç\n");
    // The literal is split after \xff because 'b' is a hex digit and would otherwise become part
    // of the escape.
    QTest::newRow("invalid byte repaired") << QByteArray("a\xff" "b") << QString("a\uFFFD" "b");
    QTest::newRow("truncated sequence at end") << QByteArray("caf\xc3") << QString("caf\uFFFD");
    // The three bytes would encode U+D800, half of a surrogate pair, which UTF-8 does not allow.
    // Each byte becomes its own replacement character.
    QTest::newRow("encoded surrogate rejected") << QByteArray("x\xed\xa0\x80y") << QString("x\uFFFD\uFFFD\uFFFDy");
    // A decoder that strips a leading mark would return just "ok".
    QTest::newRow("byte-order mark kept") << QByteArray("\xef\xbb\xbfok") << QString(QChar(0xFEFF)) + "ok";
    // The length is given on both sides because a literal read as a C string would end at the NUL.
    QTest::newRow("embedded NUL kept") << QByteArray("a\0b", 3) << QString::fromUtf16(u"a\0b", 3);
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestProcessRunner::textViews()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    NimbProcessResult result;
    result.stdout = bytes;
    result.stderr = bytes;
    QCOMPARE(result.stdoutString(), text);
    QCOMPARE(result.stderrString(), text);
}

void TestProcessRunner::invalidUtf8PassesThroughUnchanged()
{
    NimbTimeGuard guard(20s, "invalid UTF-8");
    // The raw string hands the backslashes to the shell's printf, which reads octal: \377 is byte
    // 0xff and \376 is byte 0xfe.
    const NimbProcessResult result = runShell(R"(printf 'a\377b\n'; printf '\376err' >&2)");
    QCOMPARE(result.stdout, QByteArray("a\xff" "b\n"));
    QCOMPARE(result.stderr, QByteArray("\xfe" "err"));
    QCOMPARE(result.stdoutString(), QString("a\uFFFD" "b\n"));
    QCOMPARE(result.stderrString(), QString("\uFFFD" "err"));
}

void TestProcessRunner::outputCallback()
{
    OutputLog log;
    NimbTimeGuard guard(20s, "output callback");
    // The pauses make the four writes arrive as separate chunks. Without them the invalid bytes
    // could share a chunk with "end", and the callback's text would no longer be predictable.
    const NimbProcessResult result = runShell(
        R"(printf 'one\n'; sleep 0.3; printf 'two\n' >&2; sleep 0.3; printf 'a\377b'; sleep 0.3; printf 'end\n')", {},
        log.handler());
    QCOMPARE(result.exitCode, 0);
    // Both streams feed the callback; the chunk that is not UTF-8 is captured but not passed on.
    QCOMPARE(log.snapshot(), QString("one\ntwo\nend\n"));
    // The capture holds the raw bytes of standard output only, including the chunk that the
    // callback did not get.
    QCOMPARE(result.stdout, QByteArray("one\na\xff" "bend\n"));
    QCOMPARE(result.stderr, QByteArray("two\n"));
}

void TestProcessRunner::concurrentRuns()
{
    // Even positions go to standard output and odd ones to standard error, so 70001 and 40000
    // bytes come back whole, 3 bytes fit the tail, and 250000 are cut to their last 32768.
    const QList<int> counts{70001, 3, 40000, 250000};
    // Sized before the threads start, so each thread assigns to its own element and the list never
    // has to grow under them.
    QList<NimbProcessResult> results(counts.size());
    NimbTimeGuard guard(30s, "concurrent runs");
    std::vector<std::thread> threads;
    for (int i = 0; i < counts.size(); ++i) {
        // The index is captured by value because the loop goes on changing it. The rest is
        // captured by reference and stays alive until the joins below.
        threads.emplace_back([&, i] {
            results[i] = NimbProcessRunner::run(helper(), {"emit", i % 2 ? "err" : "out", QString::number(counts[i])},
                                                std::nullopt, std::nullopt, true);
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (int i = 0; i < counts.size(); ++i) {
        const QByteArray written = processTestPattern(counts[i]);
        const QByteArray &captured = i % 2 ? results[i].stderr : results[i].stdout;
        QVERIFY2(captured == (i % 2 ? written.right(NimbProcessRunner::tailLimit) : written), qPrintable(QString::number(i)));
        // The stream that a run did not use must be empty; bytes here would mean that output from
        // one run reached another.
        QVERIFY((i % 2 ? results[i].stdout : results[i].stderr).isEmpty());
    }
}

// ---------------------------------------------------------------------------
// Cancelling

void TestProcessRunner::cancelBeforeStart()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString marker = temp.path() + "/started";
    auto cancellation = std::make_shared<NimbProcessCancellation>();
    cancellation->cancel();
    QVERIFY(cancellation->isCancelled());

    NimbTimeGuard guard(10s, "cancelled before start");
    try {
        runShell("touch '" + marker + "'", cancellation);
        QFAIL("ran although cancelled");
    } catch (const NimbProcessError &error) {
        QCOMPARE(error, NimbProcessError::cancelled());
    }
    // Gives a child that was started by mistake time to create the marker, so its absence means
    // something.
    QTest::qWait(200);
    QVERIFY(!QFile::exists(marker));
}

void TestProcessRunner::cancelRunningChild()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString marker = temp.path() + "/terminated";
    auto cancellation = std::make_shared<NimbProcessCancellation>();
    OutputLog log;
    // The run blocks this thread until the child ends, so the cancel has to come from another one.
    // Waiting for the id makes sure that the child is running by then.
    std::thread canceller([&] {
        while (!log.firstPid())
            std::this_thread::sleep_for(10ms);
        cancellation->cancel();
    });

    // Kept in a variable and checked after the join: a failed check returns at once, and
    // destroying a thread that is still joinable ends the whole program.
    bool threw = false;
    {
        // The shell sits in `wait`, which a trapped signal interrupts at once. With the sleep in
        // the foreground the trap would be held back until the sleep ended.
        NimbTimeGuard guard(60s, "cancel sleep 30");
        try {
            // The trap is set before the id is printed, so the cancel finds it.
            runShell("trap 'echo > \"" + marker + "\"; exit 143' TERM; echo $$; sleep 30 & wait", cancellation,
                     log.handler());
        } catch (const NimbProcessError &error) {
            threw = error.kind() == NimbProcessError::Kind::cancelled;
        }
    }
    canceller.join();
    QVERIFY(threw);
    // Ended by the terminate request, not only by the forced kill after the grace period.
    QVERIFY(QFile::exists(marker));
    QVERIFY(processGone(log.firstPid()));
    // Cancelling again is harmless once the child is gone.
    cancellation->cancel();
    QVERIFY(cancellation->isCancelled());
}

void TestProcessRunner::cancelStopsGrandchildren()
{
    auto cancellation = std::make_shared<NimbProcessCancellation>();
    OutputLog log;
    std::thread canceller([&] {
        while (!log.firstPid())
            std::this_thread::sleep_for(10ms);
        cancellation->cancel();
    });
    {
        // The limit is shorter than the 30 s sleep, so a run that waits for the grandchild is
        // noticed.
        NimbTimeGuard guard(10s, "cancel with grandchild");
        QVERIFY_THROWS_EXCEPTION(NimbProcessError, runShell("sleep 30 & echo $!; wait", cancellation, log.handler()));
    }
    canceller.join();
    // `$!` is the id of the background sleep, so the first line names the grandchild and not the
    // shell.
    const pid_t grandchild = log.firstPid();
    // The grandchild is not a child of this process and cannot be waited for, so its state is
    // polled for up to two seconds.
    QTRY_VERIFY_WITH_TIMEOUT(processGone(grandchild), 2000);
}

void TestProcessRunner::cancelEscalatesWhenTerminateIgnored()
{
    auto cancellation = std::make_shared<NimbProcessCancellation>();
    OutputLog log;
    std::thread canceller([&] {
        while (!log.firstPid())
            std::this_thread::sleep_for(10ms);
        cancellation->cancel();
    });
    // Started before the child, so the measured time includes the start-up and can only be longer
    // than the wait after the cancel.
    QElapsedTimer timer;
    timer.start();
    {
        NimbTimeGuard guard(15s, "cancel a child that ignores SIGTERM");
        // The ignored SIGTERM is inherited by `sleep` as well.
        QVERIFY_THROWS_EXCEPTION(NimbProcessError,
                                 runShell("trap '' TERM; echo $$; sleep 30; echo survived", cancellation, log.handler()));
    }
    canceller.join();
    const qint64 elapsed = timer.elapsed();
    // count() carries no unit. The comparison with elapsed() holds only while the grace period is
    // declared in milliseconds.
    const qint64 grace = NimbProcessRunner::terminationGracePeriod.count();
    // An end clearly before the grace period would mean that the forced kill did not wait for it;
    // 100 ms are allowed for timing differences.
    QVERIFY2(elapsed >= grace - 100, qPrintable(QString::number(elapsed)));
    // The shell would print this if the kill reached only the sleep and the script carried on.
    QVERIFY(!log.snapshot().contains("survived"));
    QVERIFY(processGone(log.firstPid()));
}

// Cancels land at every moment around the start of the child; none may let
// the child run on.
void TestProcessRunner::cancelRacingTheStart()
{
    for (int round = 0; round < 40; ++round) {
        auto cancellation = std::make_shared<NimbProcessCancellation>();
        // Between 0 and 2999 microseconds, drawn anew each round, so over 40 rounds the cancel
        // falls at different points of the start.
        const auto delay = std::chrono::microseconds(QRandomGenerator::global()->bounded(3000));
        std::atomic<bool> go = false;
        std::thread canceller([&] {
            while (!go)
                std::this_thread::yield();
            std::this_thread::sleep_for(delay);
            cancellation->cancel();
        });
        // A cancel that the child outlived would leave run() waiting 30 s.
        NimbTimeGuard guard(20s, QStringLiteral("cancel race round %1").arg(round));
        // Set immediately before the run, so the delay counts from there and not from the creation
        // of the thread.
        go = true;
        // Whether the cancel comes before, during or after the start, the run must end with the
        // same error type.
        QVERIFY_THROWS_EXCEPTION(NimbProcessError,
                                 NimbProcessRunner::run(QUrl::fromLocalFile("/bin/sleep"), {"30"}, std::nullopt,
                                                        std::nullopt, false, cancellation));
        canceller.join();
    }
}

void TestProcessRunner::cancellationSignalsAttachedChild()
{
    const auto spawnSleep = [] {
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 puts the child into a new process group that has the child's own id, so a signal
        // sent to that group reaches the sleep but not this test.
        posix_spawnattr_setpgroup(&attributes, 0);
        pid_t pid = 0;
        // posix_spawn takes pointers to non-const characters, so the arguments are arrays and not
        // string literals.
        char path[] = "/bin/sleep";
        char seconds[] = "30";
        char *argv[] = {path, seconds, nullptr};
        // posix_spawn returns the error number itself. A failure is turned into process id 0,
        // which the callers' checks reject.
        const int error = posix_spawn(&pid, path, nullptr, &attributes, argv, environ);
        posix_spawnattr_destroy(&attributes);
        return error == 0 ? pid : pid_t(0);
    };
    NimbTimeGuard guard(10s, "attached children");

    // Attached, then cancelled: terminated.
    {
        const pid_t pid = spawnSleep();
        QVERIFY(pid > 0);
        auto child = std::make_shared<NimbChildProcess>(pid);
        QVERIFY(child->isRunning());
        NimbProcessCancellation cancellation;
        cancellation.attach(child);
        QVERIFY(child->isRunning());
        cancellation.cancel();
        // Ended by the signal, the sleep gives 143; had it run to its end, it would give 0.
        QCOMPARE(child->reap(), 128 + SIGTERM);
        QVERIFY(!child->isRunning());
        // Reaped: no more signals, the id may belong to somebody else now.
        QVERIFY(!child->terminate());
        // A process can be collected only once, so the second call has to answer from the status
        // remembered by the first.
        QCOMPARE(child->reap(), 128 + SIGTERM);
    }
    // Cancelled first, attached later: terminated at the attach.
    {
        NimbProcessCancellation cancellation;
        // The cancel comes while nothing is attached, so it has to be remembered for the attach
        // that follows.
        cancellation.cancel();
        const pid_t pid = spawnSleep();
        QVERIFY(pid > 0);
        auto child = std::make_shared<NimbChildProcess>(pid);
        cancellation.attach(child);
        QCOMPARE(child->reap(), 128 + SIGTERM);
    }
    // The cancellation does not keep a child alive; a dropped handle ends its child.
    {
        const pid_t pid = spawnSleep();
        QVERIFY(pid > 0);
        auto child = std::make_shared<NimbChildProcess>(pid);
        NimbProcessCancellation cancellation;
        cancellation.attach(child);
        // Drops the only owning reference in this test. The next line looks without any waiting,
        // so the child must have ended by the time this returns.
        child.reset();
        QVERIFY(processGone(pid));
        cancellation.cancel(); // nothing attached any more
    }
}

void TestProcessRunner::grandchildHoldingPipeDoesNotBlock()
{
    NimbProcessResult result;
    {
        // A runner that waited for the pipes to close would wait the 30 s of the sleep.
        NimbTimeGuard guard(20s, "grandchild holding the pipes");
        // The shell exits right after "done", while the background sleep still holds the write
        // ends of both pipes.
        result = runShell("sleep 30 & echo $!; echo done");
    }
    // value(0) and toInt() give 0 when there is no usable first line, which the check further down
    // reports.
    const pid_t grandchild = pid_t(result.stdout.split('\n').value(0).toInt());
    // Stops the sleeper before any check can leave the test. The condition matters: kill() with
    // process id 0 would signal this test's own process group.
    if (grandchild > 0)
        ::kill(grandchild, SIGKILL);
    QCOMPARE(result.exitCode, 0);
    QVERIFY(grandchild > 0);
    QVERIFY(result.stdout.endsWith("\ndone\n"));
}

// A tool killed by somebody else takes what it started with it (yt-dlp killed
// while its ffmpeg runs).
void TestProcessRunner::killedToolLeavesNoGrandchild_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGKILL") << int(SIGKILL);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

void TestProcessRunner::killedToolLeavesNoGrandchild()
{
    QFETCH(int, signal);
    OutputLog log;
    // Written by the killer thread and read here after the join. It is stored before the signal is
    // sent.
    std::atomic<pid_t> grandchild = 0;
    std::thread killer([&] {
        // Two lines: the background sleeper's id, then the shell's.
        QStringList lines;
        while ((lines = log.snapshot().split(QLatin1Char('\n'), Qt::SkipEmptyParts)).size() < 2)
            std::this_thread::sleep_for(10ms);
        grandchild = pid_t(lines[0].toInt());
        ::kill(pid_t(lines[1].toInt()), signal);
    });
    NimbProcessResult result;
    {
        NimbTimeGuard guard(20s, "a killed tool with a child");
        // No cancellation is passed, so the clean-up of the sleeper must follow from the shell's
        // death alone. `wait` keeps the shell alive until the signal arrives.
        result = runShell("sleep 300 & echo $!; echo $$; wait", {}, log.handler());
    }
    killer.join();
    QCOMPARE(result.exitCode, 128 + signal);
    QVERIFY(grandchild > 0);
    QTRY_VERIFY_WITH_TIMEOUT(processGone(grandchild), 2000);
}

// The runner's child must not outlive a NimbTV that is killed outright.
void TestProcessRunner::killedParentLeavesNoChild()
{
    QProcess parent;
    // The helper runs the process runner itself, so it can be killed in place of this test. It
    // prints the child's id as soon as its callback receives it.
    parent.start(QStringLiteral(NIMB_PROCESS_HELPER), {"run-child", "60"});
    QVERIFY(parent.waitForStarted(5000));
    QByteArray line;
    // The condition is evaluated repeatedly and appends what is new each time, so a line that
    // arrives in pieces is still put together.
    QTRY_VERIFY_WITH_TIMEOUT((line += parent.readAllStandardOutput()).contains('\n'), 5000);
    // The helper's script prints `$$` and then uses exec, which keeps the process id, so this is
    // the id of the sleep itself.
    const pid_t child = pid_t(line.trimmed().toInt());
    QVERIFY(child > 0);
    // Without this check a child that had ended on its own would pass as one that was stopped.
    QVERIFY(!processGone(child));

    parent.kill(); // SIGKILL: no cleanup code of the parent runs
    QVERIFY(parent.waitForFinished(5000));
    QTRY_VERIFY_WITH_TIMEOUT(processGone(child), 3000);
}

// Nor what the child started: a killed NimbTV leaves neither yt-dlp nor its ffmpeg.
void TestProcessRunner::killedParentLeavesNoGrandchild()
{
    QProcess parent;
    parent.start(QStringLiteral(NIMB_PROCESS_HELPER), {"run-family", "300"});
    QVERIFY(parent.waitForStarted(5000));
    // The first id is the background sleeper's, the second the shell's. Both must be alive before
    // the kill and gone after it.
    const QList<pid_t> pids = readPids(parent, 2);
    QCOMPARE(pids.size(), 2);
    for (const pid_t pid : pids)
        QVERIFY(!processGone(pid));

    parent.kill(); // SIGKILL: no cleanup code of the parent runs
    QVERIFY(parent.waitForFinished(5000));
    for (const pid_t pid : pids)
        QTRY_VERIFY_WITH_TIMEOUT(processGone(pid), 3000);
}

// ---------------------------------------------------------------------------
// Errors

void TestProcessRunner::errorDescriptions_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("turkish");

    using Kind = NimbProcessError::Kind;
    QTest::newRow("binary not found") << int(Kind::binaryNotFound) << "yt-dlp" << 0
                                      << "Required executable 'yt-dlp' was not found."
                                      << "Gerekli 'yt-dlp' aracı bulunamadı.";
    QTest::newRow("cancelled") << int(Kind::cancelled) << "" << 0 << "Operation cancelled."
                               << "İşlem iptal edildi.";
    // For a failed exit the value is the tool's standard error. It is shown without the white
    // space around it and, being the tool's own words, is the same in both languages.
    QTest::newRow("stderr trimmed") << int(Kind::nonZeroExit) << "  \tERROR: Video unavailable \r\n\n" << 1
                                    << "ERROR: Video unavailable" << "ERROR: Video unavailable";
    QTest::newRow("inner line breaks kept") << int(Kind::nonZeroExit) << "\nfirst\nsecond\n" << 1
                                            << "first\nsecond" << "first\nsecond";
    // Nothing is left after trimming, so the exit code is reported instead, with the same English
    // sentence for both languages.
    QTest::newRow("blank stderr: English code text") << int(Kind::nonZeroExit) << " \n\t \n" << 2
                                                     << "Process exited with code 2."
                                                     << "Process exited with code 2.";
    QTest::newRow("empty stderr, negative code") << int(Kind::nonZeroExit) << "" << -1
                                                 << "Process exited with code -1."
                                                 << "Process exited with code -1.";
}

void TestProcessRunner::errorDescriptions()
{
    QFETCH(int, kind);
    QFETCH(QString, value);
    QFETCH(int, code);
    QFETCH(QString, english);
    QFETCH(QString, turkish);

    // The kind travels through the data table as an int and selects the factory function here.
    // Only the exit-code case uses both the code and the value; the cancelled case uses neither.
    const NimbProcessError error = kind == int(NimbProcessError::Kind::binaryNotFound)
                                       ? NimbProcessError::binaryNotFound(value)
                                   : kind == int(NimbProcessError::Kind::nonZeroExit)
                                       ? NimbProcessError::nonZeroExit(code, value)
                                       : NimbProcessError::cancelled();
    QCOMPARE(int(error.kind()), kind);
    QCOMPARE(error.errorDescription(NimbLanguage::en), english);
    QCOMPARE(error.errorDescription(NimbLanguage::tr), turkish);
    QCOMPARE(QString::fromUtf8(error.what()), english);
}

void TestProcessRunner::errorDescriptionFollowsCurrentLanguage()
{
    const NimbLanguage before = NimbLanguage::current();
    // The current language is shared by the whole process, so it is put back even when a check
    // returns early.
    const auto restore = qScopeGuard([&] { NimbLanguage::setCurrent(before); });
    NimbLanguage::setCurrent(NimbLanguage::tr);
    // Called without a language, errorDescription() must use the current one at the time of the
    // call.
    QCOMPARE(NimbProcessError::cancelled().errorDescription(), QString("İşlem iptal edildi."));
    NimbLanguage::setCurrent(NimbLanguage::en);
    QCOMPARE(NimbProcessError::binaryNotFound("ffmpeg").errorDescription(),
             QString("Required executable 'ffmpeg' was not found."));
}

NIMB_TEST_GUILESS_MAIN(TestProcessRunner)
#include "tst_process_runner.moc"
