// The single-instance socket and the command line: a later launch hands its
// documents to the running one; what arrives over the socket is checked
// before anything acts on it. Elections race between real processes (and,
// as root, a second user through setpriv).
#include "NimbSingleInstance.h"
#include "NimbTVLaunchArguments.h"
#include "NimbTestMain.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Tests an election on a local socket, where one launch becomes primary and later ones hand it
// their documents, together with the parsing of launch arguments and the checks on what arrives
// over the socket. Some tests keep the primary in this process and run the blocking client on a
// QtConcurrent thread; they wait with the QTRY macros, so that argumentsReceived can still be
// delivered through this thread's event loop. Others start the helper program and learn from its
// standard output which role it took and what it received. Each election uses a new socket path,
// so nothing a previous test left behind can decide it.
const QString helperPath = QStringLiteral(SINGLE_INSTANCE_HELPER);

// Reads a process's output until a whole line starting with `prefix` arrives
// (or the process ends, or `ms` pass); the output so far.
QByteArray readUntil(QProcess &process, const QByteArray &prefix, int ms, QByteArray output = {})
{
    QDeadlineTimer deadline(ms);
    for (;;) {
        // Output read on an earlier pass is kept and searched again, so a line that arrives in
        // pieces is matched once its newline is there, and lines passed in by the caller count
        // too.
        output += process.readAllStandardOutput();
        const qsizetype end = output.lastIndexOf('\n');
        // Text after the last newline is left out. With "primary\nrece" the newline is at 7, so
        // just "primary" is compared with the prefix.
        for (const QByteArray &line : output.left(std::max<qsizetype>(end, 0)).split('\n')) {
            // An empty prefix matches the empty piece that split() gives when there is no newline
            // yet. Testing `end` makes "" mean "the first whole line, whatever it says".
            if (end >= 0 && line.startsWith(prefix))
                return output;
        }
        // The process may write between the read above and this check, so what is left is read
        // once more before returning.
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
            return output + process.readAllStandardOutput();
        // Waits in slices of 50 ms at most: the deadline is looked at again soon, and the call
        // lets QProcess take in output and notice an end without an event loop running here.
        process.waitForReadyRead(50);
    }
}

// Starts the helper as the first launch on `name` (busy for `busyMs`, then
// serving for `stayMs`); its output up to its role line, "primary" when it
// became one.
QByteArray startPrimary(QProcess &process, const QString &name, int busyMs, int stayMs)
{
    // All the helper's arguments travel as text. A caller must look at the returned output for
    // "primary": after 20 s, or when the helper ends early, whatever was printed comes back
    // instead.
    process.start(helperPath, {QStringLiteral("start"), name, QString::number(busyMs), QString::number(stayMs)});
    return readUntil(process, "primary", 20000);
}

// Gives what follows the prefix on each matching line, in the order printed: "received /a.m3u"
// with prefix "received " gives "/a.m3u".
QList<QByteArray> linesStartingWith(const QByteArray &output, const QByteArray &prefix)
{
    QList<QByteArray> lines;
    for (const QByteArray &line : output.split('\n')) {
        if (line.startsWith(prefix))
            lines << line.mid(prefix.size());
    }
    return lines;
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_counter = 0;
    // The number goes up before use, so the paths are s1.sock, s2.sock and so on. They lie in this
    // run's temporary folder, which is removed with its contents when the test object goes.
    QString freshName() { return m_dir.filePath(QStringLiteral("s%1.sock").arg(++m_counter)); }

    // Raw bytes from a client; returns what the server answered before closing.
    static QByteArray sendRaw(const QString &name, const QByteArray &bytes)
    {
        // The name and bytes are captured by value because this method can give up at its deadline
        // and return while the thread is still running.
        auto future = QtConcurrent::run([name, bytes] {
            QLocalSocket socket;
            socket.connectToServer(name);
            if (!socket.waitForConnected(2000))
                return QByteArray("no-connect");
            socket.write(bytes);
            socket.waitForBytesWritten(2000);
            QByteArray reply;
            // Ends when the server closes the connection or stays quiet for 1.5 s. An empty reply
            // therefore means that the server sent nothing before either of these.
            while (socket.waitForReadyRead(1500))
                reply += socket.readAll();
            return reply;
        });
        // Leaves room for the client's own waits: 2 s to connect, 2 s to write, 1.5 s for an
        // answer and 1.5 s of quiet after it make 7 s, under the 8 s allowed here.
        QDeadlineTimer deadline(8000);
        // Events are processed by hand while the client blocks on its own thread, so work that the
        // server has for this thread is not held up by the wait.
        while (!future.isFinished() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return future.isFinished() ? future.result() : QByteArray("hung");
    }

private slots:
    void launchArguments_data()
    {
        QTest::addColumn<QStringList>("argv");
        QTest::addColumn<bool>("version");
        QTest::addColumn<QStringList>("urls");
        QTest::newRow("nothing") << QStringList{} << false << QStringList{};
        QTest::newRow("version") << QStringList{"--version"} << true << QStringList{};
        // The path is joined to /work/dir and cleaned: /work/dir/lists/../a.m3u becomes
        // /work/dir/a.m3u, though no such folder needs to exist.
        QTest::newRow("relative playlist") << QStringList{"lists/../a.m3u"} << false << QStringList{"file:///work/dir/a.m3u"};
        QTest::newRow("absolute pack") << QStringList{"/x/My Pack.nimbtv"} << false << QStringList{"file:///x/My Pack.nimbtv"};
        QTest::newRow("link keeps its query") << QStringList{"nimbtv://add?topics=news&live=1"} << false
                                              << QStringList{"nimbtv://add?topics=news&live=1"};
        QTest::newRow("file url") << QStringList{"file:///tmp/b.M3U8"} << false << QStringList{"file:///tmp/b.M3U8"};
        // As a URL this text would have the scheme "a". The expected result shows that a colon
        // alone does not make an argument a link.
        QTest::newRow("colon in a file name is a file") << QStringList{"a:b.m3u"} << false
                                                        << QStringList{"file:///work/dir/a:b.m3u"};
        // After "--" an argument that looks like an option is a file name, so the version flag
        // stays false and the text is resolved against the working folder.
        QTest::newRow("dash-dash makes the rest documents") << QStringList{"--", "--version"} << false
                                                            << QStringList{"file:///work/dir/--version"};
        QTest::newRow("unknown options are not documents") << QStringList{"--frobnicate", "x.m3u"} << false
                                                           << QStringList{"file:///work/dir/x.m3u"};
    }
    void launchArguments()
    {
        QFETCH(QStringList, argv);
        QFETCH(bool, version);
        QFETCH(QStringList, urls);
        // The working folder is passed in rather than taken from the process, which keeps the
        // expected URLs the same wherever the test is run.
        const NimbTVLaunchArguments parsed = NimbTVLaunchArguments::parse(argv, QStringLiteral("/work/dir"));
        QCOMPARE(parsed.showVersion, version);
        QStringList got;
        for (const QUrl &u : parsed.urls)
            got << u.toString();
        QCOMPARE(got, urls);
        // What a second launch forwards comes back as the same URLs.
        QCOMPARE(NimbTVLaunchArguments::fromForwarded(NimbTVLaunchArguments::toForwarded(parsed.urls)), parsed.urls);
    }

    void forwardedArgumentsNeedNoWorkingFolder()
    {
        // A relative path means nothing to the receiver: dropped, as are over-long ones.
        const QList<QUrl> urls = NimbTVLaunchArguments::fromForwarded(
            {"relative.m3u", "/abs/ok.m3u", "nimbtv:add?topics=a", QString(5000, QLatin1Char('a')), ""});
        // Of the five entries two are left, in their original order: the absolute path, now a file
        // URL, and the link. The empty string is dropped as well.
        QCOMPARE(urls, (QList<QUrl>{QUrl::fromLocalFile("/abs/ok.m3u"), QUrl("nimbtv:add?topics=a")}));
    }

    void secondLaunchForwardsToTheFirst()
    {
        const QString name = freshName();
        NimbSingleInstance first(name);
        QCOMPARE(first.start({}), NimbSingleInstance::Role::Primary);
        QVERIFY(first.isListening());
        // The spy has to exist before the second launch starts, or a message delivered early would
        // go uncounted.
        QSignalSpy received(&first, &NimbSingleInstance::argumentsReceived);

        // The second launch runs its blocking client on another thread, as a
        // second process would.
        auto second = QtConcurrent::run([name] {
            NimbSingleInstance other(name);
            return other.start({QStringLiteral("/tmp/list.m3u"), QStringLiteral("nimbtv:add?topics=news")});
        });
        // This wait runs the event loop of the thread that owns `first`. Calling result() straight
        // away would block that thread until the client was done.
        QTRY_VERIFY_WITH_TIMEOUT(second.isFinished(), 8000);
        QCOMPARE(second.result(), NimbSingleInstance::Role::Secondary);
        // The client can finish before the signal has been delivered here, so the count is waited
        // for and not read once.
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.first().first().toStringList(),
                 (QStringList{"/tmp/list.m3u", "nimbtv:add?topics=news"}));

        // An empty launch is a reopen request: an empty list arrives.
        auto reopen = QtConcurrent::run([name] { return NimbSingleInstance::forward(name, {}); });
        QTRY_VERIFY_WITH_TIMEOUT(reopen.isFinished(), 8000);
        QVERIFY(reopen.result());
        // The count goes from 1 to 2 even though nothing was handed over: a launch without
        // documents is still a message of its own.
        QTRY_COMPARE(received.count(), 2);
        QVERIFY(received.last().first().toStringList().isEmpty());
    }

    void nobodyListening()
    {
        // No server was started on this name, so forward() has to report failure, which callers
        // must tell apart from a hand-over that was answered.
        QVERIFY(!NimbSingleInstance::forward(freshName(), {QStringLiteral("/x.m3u")}, 500));
    }

    void staleSocketFileIsReplaced()
    {
        const QString name = freshName();
        {
            // An ordinary file stands in for what a dead process leaves at the socket's path. The
            // inner block closes it before the election starts.
            QFile leftover(name);
            QVERIFY(leftover.open(QIODevice::WriteOnly));
        }
        NimbSingleInstance instance(name);
        QCOMPARE(instance.start({}, 500), NimbSingleInstance::Role::Primary);
        QVERIFY(instance.isListening());
    }

    void plantedFilesDoNotDisableTheGuard_data()
    {
        // The two columns tell where a file is put before the first launch: at the socket's path,
        // at the lock's path, or at both.
        QTest::addColumn<bool>("atSocket");
        QTest::addColumn<bool>("atLock");
        QTest::newRow("a plain file where the lock goes") << false << true;
        QTest::newRow("plain files at both names") << true << true;
    }
    void plantedFilesDoNotDisableTheGuard()
    {
        QFETCH(bool, atSocket);
        QFETCH(bool, atLock);
        const QString name = freshName();
        // Made before the files are planted because it is asked for the lock's path; the election
        // begins at start(), further down.
        NimbSingleInstance first(name);
        // A place that is not to be planted is given as an empty path, which the loop skips. In
        // the first row the list is an empty path and the lock's path.
        for (const QString &path : {atSocket ? name : QString(), atLock ? first.lockPath() : QString()}) {
            // The file object ends with each turn of the loop, so its text is written out and the
            // file closed before start() meets it.
            QFile planted(path);
            if (!path.isEmpty())
                QVERIFY(planted.open(QIODevice::WriteOnly) && planted.write("planted") > 0);
        }
        QCOMPARE(first.start({}, 500), NimbSingleInstance::Role::Primary);
        // Both are asked for: a primary that listens without the lock, or holds the lock without
        // listening, would not do as the one instance that later launches can reach.
        QVERIFY(first.isListening() && first.holdsLock());
        QSignalSpy received(&first, &NimbSingleInstance::argumentsReceived);
        auto second = QtConcurrent::run([name] { return NimbSingleInstance(name).start({QStringLiteral("/b.m3u")}); });
        QTRY_VERIFY_WITH_TIMEOUT(second.isFinished(), 8000);
        QCOMPARE(second.result(), NimbSingleInstance::Role::Secondary);
        QTRY_COMPARE(received.count(), 1);
    }

    // Launches started together on one socket: exactly one primary each time,
    // and every other launch hands its arguments to it.
    void racingLaunchesElectOnePrimary()
    {
        constexpr int rounds = 5;
        constexpr int launches = 20;
        for (int round = 0; round < rounds; ++round) {
            const QString name = freshName();
            // QProcess can be neither copied nor moved, so the vector holds pointers. Their
            // destruction also ends processes still running when a check fails and leaves the
            // method early.
            std::vector<std::unique_ptr<QProcess>> processes;
            for (int i = 0; i < launches; ++i) {
                processes.push_back(std::make_unique<QProcess>());
                // Each launch carries a document with its own number, so a lost or doubled
                // hand-over shows in the comparison at the end of the round.
                processes.back()->start(helperPath, {QStringLiteral("start"), name, QStringLiteral("0"),
                                                     QStringLiteral("60000"), QStringLiteral("/launch/%1.m3u").arg(i)});
            }
            QList<QByteArray> outputs(launches);
            int primary = -1;
            QStringList primaries;
            QStringList handedOver;
            for (int i = 0; i < launches; ++i) {
                // The launches are already racing, so reading them one after another does not
                // affect the election; output of the later ones waits until its turn.
                outputs[i] = readUntil(*processes[i], "", 30000); // the role line
                const QByteArray role = outputs[i].split('\n').value(0);
                if (role == "primary") {
                    primary = i;
                    primaries << QString::number(i);
                } else {
                    QVERIFY2(role == "secondary", qPrintable(QStringLiteral("round %1, launch %2: '%3'")
                                                                 .arg(round).arg(i).arg(QString::fromUtf8(role))));
                    handedOver << QStringLiteral("/launch/%1.m3u").arg(i);
                    QVERIFY(processes[i]->waitForFinished(10000));
                }
            }
            // This check also guards the index used next: with no primary, `primary` would still
            // be -1.
            QVERIFY2(primaries.size() == 1, qPrintable(QStringLiteral("round %1: primaries %2")
                                                           .arg(round).arg(primaries.join(QLatin1Char(' ')))));
            QProcess &owner = *processes[primary];
            // Starts with what was read along with the role line, since hand-overs may already
            // have been printed by then.
            QByteArray output = outputs[primary];
            QDeadlineTimer deadline(20000);
            // With 20 launches the loop waits for 19 lines, one from each launch that handed over
            // its single document.
            while (linesStartingWith(output, "received ").size() < launches - 1 && !deadline.hasExpired()) {
                owner.waitForReadyRead(100);
                output += owner.readAllStandardOutput();
            }
            QStringList received;
            for (const QByteArray &line : linesStartingWith(output, "received "))
                received << QString::fromUtf8(line);
            // Hand-overs arrive in whatever order the launches got through, so both lists are
            // sorted alike before they are compared.
            received.sort();
            handedOver.sort();
            QCOMPARE(received, handedOver);
            owner.kill();
            owner.waitForFinished();
        }
    }

    // A primary whose thread is busy for 4 s before its event loop runs (a slow
    // start-up) stays the only one: a launch meanwhile is answered, even when it
    // would wait less than that, and the primary reads the message once its
    // event loop runs.
    void busyPrimaryStaysTheOnlyOne_data()
    {
        QTest::addColumn<int>("handOffMs");
        // The cast gives the value the exact type of the column, which QTest requires of test
        // data.
        QTest::newRow("the application's wait") << int(NimbSingleInstance::defaultHandOffTimeoutMs);
        // A wait of 1000 ms would run out about 3 s before the primary's 4000 ms of being busy are
        // over, so the answer cannot depend on its event loop.
        QTest::newRow("a wait shorter than the start-up") << 1000;
    }
    void busyPrimaryStaysTheOnlyOne()
    {
        QFETCH(int, handOffMs);
        const QString name = freshName();
        QProcess first;
        // Returns as soon as the role line is printed, while the primary is still busy. The second
        // launch therefore starts inside those 4 s.
        QByteArray firstOutput = startPrimary(first, name, 4000, 60000);
        QVERIFY2(firstOutput.startsWith("primary"), firstOutput.constData());

        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The hand-off wait reaches the helper through its environment, as its command line holds
        // just the times to be busy and to stay, followed by the documents.
        env.insert(QStringLiteral("SINGLE_INSTANCE_HANDOFF_MS"), QString::number(handOffMs));
        second.setProcessEnvironment(env);
        second.start(helperPath, {QStringLiteral("start"), name, QStringLiteral("0"), QStringLiteral("60000"),
                                  QStringLiteral("/late.m3u")});
        const QByteArray secondOutput = readUntil(second, "", 30000);
        QVERIFY2(secondOutput.startsWith("secondary"), secondOutput.constData());
        // The earlier output is passed back in, so the search goes on from the role line and a
        // hand-over already read is not missed.
        firstOutput = readUntil(first, "received ", 20000, firstOutput);
        QCOMPARE(linesStartingWith(firstOutput, "received "), QList<QByteArray>{"/late.m3u"});
        second.kill();
        second.waitForFinished();
        first.kill();
        first.waitForFinished();
    }

    // However many documents a launch has, every batch it sends is one the
    // receiver accepts, and the batches carry them all, in order.
    void batchesAreMessagesTheReceiverTakes_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("leftOut"); // arguments too long for any message
        const auto many = [](int count, const QString &stem) {
            QStringList list;
            for (int i = 0; i < count; ++i)
                list << QStringLiteral("/%1/%2.m3u").arg(stem).arg(i);
            return list;
        };
        QTest::newRow("none (a reopen)") << QStringList{} << 0;
        QTest::newRow("one") << QStringList{QStringLiteral("/a.m3u")} << 0;
        QTest::newRow("exactly one message's count") << many(NimbSingleInstance::maxArguments, QStringLiteral("x")) << 0;
        QTest::newRow("one more than a message holds") << many(NimbSingleInstance::maxArguments + 1, QStringLiteral("x"))
                                                       << 0;
        QTest::newRow("a thousand") << many(1000, QStringLiteral("tmp/docs")) << 0;
        // Long arguments of three-byte letters, and control characters that
        // JSON writes six bytes each: the bytes end a message before the count.
        QStringList wide;
        // Each argument is one slash, the limit less 8 letters, and one or two digits, so it is at
        // most 5 characters short of the limit. The number makes each one different, which lets
        // the order be checked.
        for (int i = 0; i < 40; ++i)
            wide << QStringLiteral("/") + QString(NimbSingleInstance::maxArgumentLength - 8, QChar(0x20AC))
                        + QString::number(i);
        QTest::newRow("long multi-byte paths") << wide << 0;
        QStringList escaped;
        for (int i = 0; i < 20; ++i)
            escaped << QStringLiteral("/") + QString(NimbSingleInstance::maxArgumentLength - 8, QChar(0x01))
                           + QString::number(i);
        QTest::newRow("control characters") << escaped << 0;
        QTest::newRow("an argument over the length limit")
            << QStringList{QStringLiteral("/a.m3u"), QString(NimbSingleInstance::maxArgumentLength + 1, QLatin1Char('a')),
                           QStringLiteral("/b.m3u")}
            << 1;
    }
    void batchesAreMessagesTheReceiverTakes()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, leftOut);
        const QList<QStringList> batches = NimbSingleInstance::batches(arguments);
        // Holds for a launch without arguments too: it needs a batch, an empty one, or its reopen
        // request would not be sent.
        QVERIFY(!batches.isEmpty());
        QStringList carried;
        for (const QStringList &batch : batches) {
            // Builds the message as compact JSON closed by a newline. Newlines inside an argument
            // are escaped by JSON, so the last byte is the one real newline in it.
            const QByteArray line =
                QJsonDocument(QJsonObject{{QStringLiteral("arguments"), QJsonArray::fromStringList(batch)}})
                    .toJson(QJsonDocument::Compact)
                + '\n';
            const std::optional<QStringList> parsed = NimbSingleInstance::parseMessage(line);
            QVERIFY2(parsed, qPrintable(QStringLiteral("a batch of %1 arguments, %2 bytes").arg(batch.size()).arg(line.size())));
            QCOMPARE(*parsed, batch);
            carried << batch;
        }
        // In the row with an over-long argument, 3 arguments less 1 left out make 2 carried; the
        // batches must drop that one and still carry its neighbours.
        QCOMPARE(carried.size(), arguments.size() - leftOut);
        for (const QString &argument : carried)
            QVERIFY(arguments.contains(argument));
        // Comparing the whole lists proves the order as well as the contents, which is possible
        // where nothing was left out.
        if (leftOut == 0)
            QCOMPARE(carried, arguments);
    }

    // A second process with a thousand documents hands every one of them to
    // the running instance and leaves as a secondary launch.
    void thousandDocumentsReachTheRunningInstance()
    {
        const QString name = freshName();
        QProcess first;
        QByteArray firstOutput = startPrimary(first, name, 0, 120000);
        QVERIFY2(firstOutput.startsWith("primary"), firstOutput.constData());

        QStringList documents;
        // The files are not created: the hand-over deals in paths as text and does not need them
        // to exist.
        for (int i = 0; i < 1000; ++i)
            documents << m_dir.filePath(QStringLiteral("many/list-%1.m3u").arg(i));
        QProcess second;
        second.start(helperPath, QStringList{QStringLiteral("start"), name, QStringLiteral("0"), QStringLiteral("0")}
                                     + documents);
        const QByteArray secondOutput = readUntil(second, "", 60000);
        QVERIFY2(secondOutput.startsWith("secondary"), secondOutput.constData());
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitCode(), 0);

        QStringList received;
        QDeadlineTimer deadline(60000);
        while (received.size() < documents.size() && !deadline.hasExpired()) {
            first.waitForReadyRead(100);
            firstOutput += first.readAllStandardOutput();
            // The list is built again from all the output on each pass; adding to the old one
            // would count the same documents twice.
            received.clear();
            for (const QByteArray &line : linesStartingWith(firstOutput, "received "))
                received << QString::fromUtf8(line).split(QLatin1Char('|'));
        }
        // No sorting here, unlike in the race: a single launch sends its batches one after
        // another, so the documents must arrive in the order given.
        QCOMPARE(received, documents);
        first.kill();
        first.waitForFinished();
    }

    // A process that holds the lock but never answers: a later launch does not
    // run on its own beside it (it could not save), it says it was not answered.
    void silentLockHolderIsNotJoinedBySecondWindow()
    {
        const QString name = freshName();
        // Not started: it is made to learn the lock's path, while the test itself takes the lock
        // below and leaves the socket without a listener.
        NimbSingleInstance holder(name);
        // O_CLOEXEC keeps the descriptor out of child processes, where an inherited copy would
        // hold the lock on after the close here.
        const int fd = ::open(QFile::encodeName(holder.lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        // Closing the descriptor releases the lock, also when a failed check returns from the
        // method early.
        const auto closeLock = qScopeGuard([fd] { ::close(fd); });
        // flock() locks belong to the opened file, not to the process, so another opening of this
        // path meets the lock even from a thread of the same process. LOCK_NB makes a taken lock
        // fail at once instead of hanging the test.
        QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        auto later = QtConcurrent::run([name] { return NimbSingleInstance(name).start({QStringLiteral("/c.m3u")}, 300); });
        QTRY_VERIFY_WITH_TIMEOUT(later.isFinished(), 10000);
        QCOMPARE(later.result(), NimbSingleInstance::Role::Unanswered);
    }

    void runtimeFolderIsPrivate_data()
    {
        // The text picks the branch that prepares the folders. `usedAsIs` tells whether the socket
        // is expected in that runtime folder or in the fallback under the cache folder.
        QTest::addColumn<QString>("runtimeSetup"); // what XDG_RUNTIME_DIR is
        QTest::addColumn<bool>("usedAsIs");
        QTest::newRow("unset") << "unset" << false;
        QTest::newRow("open to everyone") << "open" << false;
        QTest::newRow("a file") << "file" << false;
        QTest::newRow("our own fallback left open") << "unset, fallback open" << false;
        QTest::newRow("private") << "private" << true;
    }
    void runtimeFolderIsPrivate()
    {
        QFETCH(QString, runtimeSetup);
        QFETCH(bool, usedAsIs);
        QTemporaryDir home;
        const QString runtime = home.filePath(QStringLiteral("run"));
        const QString fallback = home.filePath(QStringLiteral("cache/Quenvaris/runtime"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        // The test's own session may have this variable set; without the removal the "unset" rows
        // would use the real runtime folder.
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        if (runtimeSetup == QLatin1String("file")) {
            QFile file(runtime);
            QVERIFY(file.open(QIODevice::WriteOnly));
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        } else if (runtimeSetup == QLatin1String("open") || runtimeSetup == QLatin1String("private")) {
            QVERIFY(QDir().mkpath(runtime));
            // The mode is set explicitly because the one mkpath() gives depends on the umask of
            // the run.
            QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), runtimeSetup == QLatin1String("open") ? 0777 : 0700), 0);
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        } else if (runtimeSetup.endsWith(QLatin1String("fallback open"))) {
            QVERIFY(QDir().mkpath(fallback));
            QCOMPARE(::chmod(QFile::encodeName(fallback).constData(), 0755), 0);
        }
        QProcess where;
        where.setProcessEnvironment(env);
        where.start(helperPath, {QStringLiteral("where")});
        QVERIFY(where.waitForFinished(10000));
        const QString socket = QString::fromUtf8(where.readAllStandardOutput()).trimmed();
        const QString folder = QFileInfo(socket).absolutePath();
        QCOMPARE(folder, usedAsIs ? runtime : fallback);
        // The user's number is part of the socket's name: for user 1000 it begins with
        // "nimbtv-1000-".
        QVERIFY(QFileInfo(socket).fileName().startsWith(QStringLiteral("nimbtv-%1-").arg(::geteuid())));
        struct stat st {};
        // lstat() looks at the name itself, so a symbolic link to a private folder would fail the
        // folder check below.
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(st.st_uid, ::geteuid());
        // The mask takes off the file type bits, leaving the permissions: full access for the
        // owner and none for group and others.
        QCOMPARE(st.st_mode & 0777, mode_t(0700));
    }

    // A second user, even one that can reach the socket's path, neither hands
    // arguments to our primary nor receives ours.
    void otherUsersAreRefusedOnBothEnds()
    {
        if (::geteuid() != 0)
            NIMB_SKIP_MISSING("running a launch as a second user (setpriv) needs root");
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            NIMB_SKIP_MISSING("setpriv is not installed (sudo apt install util-linux)");
        QTemporaryDir open;
        // The second user must be able to reach our socket and create one of its own here; a
        // QTemporaryDir starts out open to its owner alone.
        QCOMPARE(::chmod(QFile::encodeName(open.path()).constData(), 0777), 0);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
            env.insert(QString::fromLatin1(name), open.path());
        // The helper's path comes last, so what is appended to this list becomes the helper's
        // arguments and not setpriv's. Clearing the groups keeps the launch from getting access
        // through those of root.
        const QStringList asOther{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                  QStringLiteral("--clear-groups"), helperPath};

        // Our primary, its socket opened up on disk so that only the peer check
        // stands in the way.
        const QString ours = open.filePath(QStringLiteral("ours.sock"));
        NimbSingleInstance server(ours);
        QCOMPARE(server.start({}, 500), NimbSingleInstance::Role::Primary);
        QCOMPARE(::chmod(QFile::encodeName(ours).constData(), 0777), 0);
        QSignalSpy received(&server, &NimbSingleInstance::argumentsReceived);
        QProcess sender;
        sender.setProcessEnvironment(env);
        sender.start(setpriv, asOther + QStringList{QStringLiteral("send"), ours, QStringLiteral("/theirs.m3u")});
        // The wait keeps this thread's event loop running, so a message that was accepted could be
        // delivered and counted while the sender is still at work.
        QTRY_VERIFY_WITH_TIMEOUT(sender.state() == QProcess::NotRunning, 15000);
        // Checked before the code, which means nothing after a crash: the sender has to end by
        // itself and report with 1 that its hand-over failed.
        QCOMPARE(sender.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sender.exitCode(), 1);
        QCOMPARE(received.count(), 0);

        // A listener of the other user gets nothing of ours.
        const QString theirs = open.filePath(QStringLiteral("theirs.sock"));
        QProcess listener;
        listener.setProcessEnvironment(env);
        listener.start(setpriv, asOther + QStringList{QStringLiteral("serve"), theirs, QStringLiteral("30000")});
        // Forwarding before the listener is up would fail for lack of a server and would prove
        // nothing about the refusal, so its "listening" line is awaited first.
        const QByteArray ready = readUntil(listener, "listening", 15000);
        QVERIFY2(ready.contains("listening"), ready.constData());
        // The listener is another process, so this blocking call can run on the test's own thread.
        QVERIFY(!NimbSingleInstance::forward(theirs, {QStringLiteral("/private/list.m3u")}, 2000));
        listener.kill();
        listener.waitForFinished();
        // Ending the listener first makes its output complete; the text read while waiting for
        // "listening" is searched along with the rest.
        const QByteArray heard = ready + listener.readAllStandardOutput();
        QVERIFY2(!heard.contains("got"), heard.constData());
    }

    void untrustedMessages_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("valid") << QByteArray("{\"arguments\":[\"/a.m3u\"]}\n") << true;
        QTest::newRow("not json") << QByteArray("hello\n") << false;
        QTest::newRow("array at top") << QByteArray("[\"/a.m3u\"]\n") << false;
        QTest::newRow("arguments not a list") << QByteArray("{\"arguments\":\"/a.m3u\"}\n") << false;
        QTest::newRow("number in the list") << QByteArray("{\"arguments\":[1]}\n") << false;
        QByteArray many = "{\"arguments\":[";
        // One argument more than a message may hold, with a comma before each but the first: three
        // of them would read "x","x","x".
        for (int i = 0; i < NimbSingleInstance::maxArguments + 1; ++i)
            many += (i ? ",\"x\"" : "\"x\"");
        QTest::newRow("too many arguments") << (many + "]}\n") << false;
        QTest::newRow("argument too long")
            << ("{\"arguments\":[\"" + QByteArray(NimbSingleInstance::maxArgumentLength + 1, 'a') + "\"]}\n") << false;
        // There is no newline to end this message, so the server has to refuse it by its size
        // instead of waiting for the line to finish.
        QTest::newRow("oversized without newline") << QByteArray(NimbSingleInstance::maxMessageBytes + 10, 'x') << false;
    }
    void untrustedMessages()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, accepted);
        NimbSingleInstance server(freshName());
        server.setClientIdleTimeoutMs(1000);
        QCOMPARE(server.start({}, 200), NimbSingleInstance::Role::Primary);
        QSignalSpy received(&server, &NimbSingleInstance::argumentsReceived);
        const QByteArray reply = sendRaw(server.socketName(), bytes);
        // One comparison serves both kinds of row: accepted messages must be answered with exactly
        // this text, and refused ones must not be.
        QCOMPARE(reply == "ok\n", accepted);
        // The answer comes from the server's thread; the message reaches this
        // thread's event loop after it.
        QTRY_COMPARE(received.count(), accepted ? 1 : 0);
    }

    void silentClientIsCutOff()
    {
        NimbSingleInstance server(freshName());
        // Far below the 4 s for which the client waits, so a disconnection seen in that time is
        // the server's doing.
        server.setClientIdleTimeoutMs(300);
        QCOMPARE(server.start({}, 200), NimbSingleInstance::Role::Primary);
        // The name is copied into the lambda, so the client's thread does not touch the server
        // object, which belongs to this one.
        auto client = QtConcurrent::run([name = server.socketName()] {
            QLocalSocket socket;
            socket.connectToServer(name);
            if (!socket.waitForConnected(2000))
                return false;
            // The client sends nothing at all. The wait gives true when the connection ends and
            // false when 4 s pass with it still open.
            return socket.waitForDisconnected(4000); // the server hangs up
        });
        QTRY_VERIFY_WITH_TIMEOUT(client.isFinished(), 6000);
        QVERIFY(client.result());
    }
};

NIMB_TEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
