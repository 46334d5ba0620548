// The single-instance socket and the command line: a later launch hands its
// documents to the running one; what arrives over the socket is checked
// before anything acts on it.
#include "NimbSingleInstance.h"
#include "NimbTVLaunchArguments.h"
#include "NimbTestMain.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

class TestSingleInstance : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_counter = 0;
    QString freshName() { return m_dir.filePath(QStringLiteral("s%1.sock").arg(++m_counter)); }

    // Raw bytes from a client; returns what the server answered before closing.
    static QByteArray sendRaw(const QString &name, const QByteArray &bytes)
    {
        auto future = QtConcurrent::run([name, bytes] {
            QLocalSocket socket;
            socket.connectToServer(name);
            if (!socket.waitForConnected(2000))
                return QByteArray("no-connect");
            socket.write(bytes);
            socket.waitForBytesWritten(2000);
            QByteArray reply;
            while (socket.waitForReadyRead(1500))
                reply += socket.readAll();
            return reply;
        });
        QDeadlineTimer deadline(8000);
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
        QTest::newRow("relative playlist") << QStringList{"lists/../a.m3u"} << false << QStringList{"file:///work/dir/a.m3u"};
        QTest::newRow("absolute pack") << QStringList{"/x/My Pack.nimbtv"} << false << QStringList{"file:///x/My Pack.nimbtv"};
        QTest::newRow("link keeps its query") << QStringList{"nimbtv://add?topics=news&live=1"} << false
                                              << QStringList{"nimbtv://add?topics=news&live=1"};
        QTest::newRow("file url") << QStringList{"file:///tmp/b.M3U8"} << false << QStringList{"file:///tmp/b.M3U8"};
        QTest::newRow("colon in a file name is a file") << QStringList{"a:b.m3u"} << false
                                                        << QStringList{"file:///work/dir/a:b.m3u"};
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
        QCOMPARE(urls, (QList<QUrl>{QUrl::fromLocalFile("/abs/ok.m3u"), QUrl("nimbtv:add?topics=a")}));
    }

    void secondLaunchForwardsToTheFirst()
    {
        const QString name = freshName();
        NimbSingleInstance first(name);
        QCOMPARE(first.start({}), NimbSingleInstance::Role::Primary);
        QVERIFY(first.isListening());
        QSignalSpy received(&first, &NimbSingleInstance::argumentsReceived);

        // The second launch runs its blocking client on another thread, as a
        // second process would.
        auto second = QtConcurrent::run([name] {
            NimbSingleInstance other(name);
            return other.start({QStringLiteral("/tmp/list.m3u"), QStringLiteral("nimbtv:add?topics=news")});
        });
        QTRY_VERIFY_WITH_TIMEOUT(second.isFinished(), 8000);
        QCOMPARE(second.result(), NimbSingleInstance::Role::Secondary);
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.first().first().toStringList(),
                 (QStringList{"/tmp/list.m3u", "nimbtv:add?topics=news"}));

        // An empty launch is a reopen request: an empty list arrives.
        auto reopen = QtConcurrent::run([name] { return NimbSingleInstance::forward(name, {}); });
        QTRY_VERIFY_WITH_TIMEOUT(reopen.isFinished(), 8000);
        QVERIFY(reopen.result());
        QTRY_COMPARE(received.count(), 2);
        QVERIFY(received.last().first().toStringList().isEmpty());
    }

    void nobodyListening()
    {
        QVERIFY(!NimbSingleInstance::forward(freshName(), {QStringLiteral("/x.m3u")}, 500));
    }

    void staleSocketFileIsReplaced()
    {
        const QString name = freshName();
        {
            QFile leftover(name);
            QVERIFY(leftover.open(QIODevice::WriteOnly));
        }
        NimbSingleInstance instance(name);
        QCOMPARE(instance.start({}, 500), NimbSingleInstance::Role::Primary);
        QVERIFY(instance.isListening());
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
        for (int i = 0; i < NimbSingleInstance::maxArguments + 1; ++i)
            many += (i ? ",\"x\"" : "\"x\"");
        QTest::newRow("too many arguments") << (many + "]}\n") << false;
        QTest::newRow("argument too long")
            << ("{\"arguments\":[\"" + QByteArray(NimbSingleInstance::maxArgumentLength + 1, 'a') + "\"]}\n") << false;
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
        QCOMPARE(reply == "ok\n", accepted);
        QCoreApplication::processEvents();
        QCOMPARE(received.count(), accepted ? 1 : 0);
    }

    void silentClientIsCutOff()
    {
        NimbSingleInstance server(freshName());
        server.setClientIdleTimeoutMs(300);
        QCOMPARE(server.start({}, 200), NimbSingleInstance::Role::Primary);
        auto client = QtConcurrent::run([name = server.socketName()] {
            QLocalSocket socket;
            socket.connectToServer(name);
            if (!socket.waitForConnected(2000))
                return false;
            return socket.waitForDisconnected(4000); // the server hangs up
        });
        QTRY_VERIFY_WITH_TIMEOUT(client.isFinished(), 6000);
        QVERIFY(client.result());
    }
};

NIMB_TEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
