/*
 * Runs the remote's web page in a real browser against a server inside the test process, and
 * checks both directions: the state the page draws and the commands it sends back. Setup starts
 * the server, then the browser on the address the server reports, then a WebSocket to the page's
 * debugging target; each step needs the result of the one before. The tests run JavaScript in the
 * page through evaluate() and read m_commands, which the server's command handler fills. Both
 * tests share one page, one server and one command list, so what the first leaves behind is still
 * there for the second.
 */
#include "NimbTestMain.h"

#include "PhoneRemoteServer.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebSocket>

// Drives a real headless Chromium through the DevTools protocol against the
// server on 127.0.0.1: the page loads, renders the state and sends commands.
class TestPhoneRemoteBrowser : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void pressingChannelSendsCommand();
    void reloadsKeepThePagePaired();

private:
    // Returns the expression's value, or a null or undefined value when no usable answer comes;
    // toInt(), toString() and toBool() then give 0, empty and false, so the QTRY macros simply ask
    // again.
    QJsonValue evaluate(const QString &expression);

    PhoneRemoteServer m_server;
    // Appended to by the command handler and not cleared between tests, so a later test has to
    // count from the size it finds.
    QList<PhoneRemoteCommand> m_commands;
    // Declared before m_browser and so destroyed after it: the folder is removed once the process
    // object is gone.
    QTemporaryDir m_profile;
    QProcess m_browser;
    QWebSocket m_socket;
    int m_nextId = 1;
};

void TestPhoneRemoteBrowser::initTestCase()
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        NIMB_SKIP_MISSING("chromium is not installed");
    m_server.setListenAddress(QHostAddress::LocalHost, QStringLiteral("127.0.0.1"));
    // Builds the same fixed state for polls and command replies, so pressing a channel leaves
    // channel 1 active on the page. The third name is markup on purpose, to show whether the page
    // would parse it.
    auto state = [] {
        PhoneRemoteStateSnapshot s = PhoneRemoteStateSnapshot::fallback();
        s.activeChannelNumber = 1;
        s.activeChannelLabel = QStringLiteral("1 · Uzay");
        s.channels = {{1, QStringLiteral("Uzay"), false, 4},
                      {2, QStringLiteral("Haber"), true, 0},
                      {3, QStringLiteral("<img src=x onerror=alert(1)>"), false, 2}};
        return s;
    };
    std::optional<PhoneRemoteReadyResult> ready;
    // Port 0 leaves the choice of port to the system. The result is checked right after start()
    // returns, with no event loop in between, so this relies on the ready callback having run by
    // then.
    m_server.start(
        0, state,
        [this, state](const PhoneRemoteCommand &c) {
            m_commands.append(c);
            return state();
        },
        [&](const PhoneRemoteReadyResult &r) { ready = r; });
    QVERIFY(ready && ready->address);

    m_browser.setProgram(chromium);
    // The fresh profile folder keeps the user's own browser data out and is where the port file is
    // looked for below. Debugging port 0 makes Chromium pick a free one; the last argument is the
    // page to open.
    m_browser.setArguments({QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                            QStringLiteral("--disable-gpu"), QStringLiteral("--disable-background-networking"),
                            QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                            QStringLiteral("--no-first-run"),
                            QStringLiteral("--user-data-dir=") + m_profile.path(),
                            QStringLiteral("--remote-debugging-address=127.0.0.1"),
                            QStringLiteral("--remote-debugging-port=0"), *ready->address});
    m_browser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_browser.start();
    QVERIFY(m_browser.waitForStarted(10000));

    // Chromium writes the DevTools port into its profile folder.
    const QString portFile = m_profile.filePath(QStringLiteral("DevToolsActivePort"));
    // The file can exist before its content is written, hence the size check as well.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(portFile) && QFileInfo(portFile).size() > 0, 20000);
    QFile file(portFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The port stands alone on the first line. Text that is no number gives 0, which the next
    // check catches.
    const int devtoolsPort = file.readLine().trimmed().toInt();
    QVERIFY(devtoolsPort > 0);

    QNetworkAccessManager network;
    QString pageSocket;
    // The page target may not be listed yet when the port opens, so up to 50 requests are made
    // with a 200 ms pause after each miss. A failed or late reply parses to an empty array and
    // counts as a miss.
    for (int attempt = 0; attempt < 50 && pageSocket.isEmpty(); ++attempt) {
        QNetworkReply *reply = network.get(QNetworkRequest(
            QUrl(QStringLiteral("http://127.0.0.1:%1/json/list").arg(devtoolsPort))));
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        const QJsonArray targets = QJsonDocument::fromJson(reply->readAll()).array();
        reply->deleteLater();
        for (const QJsonValue &t : targets)
            if (t[QStringLiteral("type")].toString() == QLatin1String("page"))
                pageSocket = t[QStringLiteral("webSocketDebuggerUrl")].toString();
        if (pageSocket.isEmpty())
            QTest::qWait(200);
    }
    QVERIFY(!pageSocket.isEmpty());
    m_socket.open(QUrl(pageSocket));
    QTRY_COMPARE_WITH_TIMEOUT(m_socket.state(), QAbstractSocket::ConnectedState, 10000);
}

void TestPhoneRemoteBrowser::cleanupTestCase()
{
    m_socket.close();
    // If the browser was not started there is nothing to stop. Otherwise it gets 5 seconds to end
    // by itself before it is killed.
    if (m_browser.state() != QProcess::NotRunning) {
        m_browser.terminate();
        if (!m_browser.waitForFinished(5000)) {
            m_browser.kill();
            m_browser.waitForFinished(5000);
        }
    }
}

// Sends one request and spins a local event loop until the reply with the same id arrives or 10
// seconds pass. That loop also lets the server, which lives on this thread, answer the page
// meanwhile.
QJsonValue TestPhoneRemoteBrowser::evaluate(const QString &expression)
{
    const int id = m_nextId++;
    QJsonValue result;
    QEventLoop loop;
    // Connected before the request goes out. Messages with another id, such as a late reply to an
    // earlier call that timed out, are ignored.
    auto conn = connect(&m_socket, &QWebSocket::textMessageReceived, &loop, [&](const QString &message) {
        const QJsonObject o = QJsonDocument::fromJson(message.toUtf8()).object();
        if (o[QStringLiteral("id")].toInt() == id) {
            result = o[QStringLiteral("result")][QStringLiteral("result")][QStringLiteral("value")];
            loop.quit();
        }
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    const QJsonObject request{{"id", id},
                              {"method", "Runtime.evaluate"},
                              {"params", QJsonObject{{"expression", expression}, {"returnByValue", true}}}};
    m_socket.sendTextMessage(QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
    loop.exec();
    // The lambda holds references to locals of this call, so it must not outlive it.
    disconnect(conn);
    return result;
}

void TestPhoneRemoteBrowser::pressingChannelSendsCommand()
{
    // The first poll renders the three channels.
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(QStringLiteral("document.querySelectorAll('#chList .ch-item').length")).toInt(),
                              3, 15000);
    QCOMPARE(evaluate(QStringLiteral("document.getElementById('nowCh').textContent")).toString(),
             QStringLiteral("1 · Uzay"));
    // A name with markup shows as text and creates no element.
    QVERIFY(evaluate(QStringLiteral("document.querySelectorAll('#chList .ch-item')[2].textContent"))
                .toString()
                .contains(QStringLiteral("<img src=x")));
    // The count would be 1 if the third channel's name had been parsed as markup.
    QCOMPARE(evaluate(QStringLiteral("document.querySelectorAll('img').length")).toInt(), 0);
    // Keypad: three channels enable buttons 1 to 3 only.
    QCOMPARE(evaluate(QStringLiteral("document.querySelectorAll('#keypad button:disabled').length")).toInt(), 6);

    // Index 1 is the second entry, channel 2, so the expected command carries the number as the
    // text "2".
    evaluate(QStringLiteral("document.querySelectorAll('#chList .ch-item')[1].click(); true"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_commands.isEmpty(), 10000);
    QCOMPARE(m_commands.first(), (PhoneRemoteCommand{QStringLiteral("ch_num"), QStringLiteral("2")}));

    evaluate(QStringLiteral("document.querySelector('[data-a=\"mute\"]').click(); true"));
    QTRY_COMPARE_WITH_TIMEOUT(m_commands.size(), 2, 10000);
    QCOMPARE(m_commands.last(), (PhoneRemoteCommand{QStringLiteral("mute"), QString()}));
}

void TestPhoneRemoteBrowser::reloadsKeepThePagePaired()
{
    // The page names its own icon, and whatever else a browser asks for on
    // its own (without the code) is no guess: reloading again and again
    // leaves the remote paired with the same code.
    const QString code = m_server.currentPIN();
    QCOMPARE(evaluate(QStringLiteral("document.head.querySelector('link[rel=icon]').getAttribute('href')")).toString(),
             QStringLiteral("data:,"));
    for (int i = 0; i < 8; ++i) {
        // The marker lives on the old window and vanishes with it. Without it the check below
        // could pass on the old page, which still shows three channels.
        evaluate(QStringLiteral("window.beforeReload = true; location.reload(); true"));
        QTRY_VERIFY_WITH_TIMEOUT(evaluate(QStringLiteral("window.beforeReload === undefined && "
                                                         "document.querySelectorAll('#chList .ch-item').length === 3"))
                                     .toBool(),
                                 15000);
    }
    QVERIFY(m_server.isRunning());
    QCOMPARE(m_server.currentPIN(), code);
    // Commands from the earlier test may still be in the list, so only the growth by one is
    // checked.
    const qsizetype before = m_commands.size();
    evaluate(QStringLiteral("document.querySelector('[data-a=\"mute\"]').click(); true"));
    QTRY_COMPARE_WITH_TIMEOUT(m_commands.size(), before + 1, 10000);
}

NIMB_TEST_GUILESS_MAIN(TestPhoneRemoteBrowser)
#include "tst_phone_remote_browser.moc"
