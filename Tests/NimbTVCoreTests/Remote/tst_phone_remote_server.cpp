/*
 * Tests a small HTTP remote-control server over real loopback sockets: request guards, framing
 * limits, access codes, connection caps and time-outs. Qt Test calls init() before each test
 * function and each data row, so every case gets its own running server, Host value and code. Most
 * tests build raw request bytes with get() or postCommand(), pass them to exchange() and compare
 * the parsed reply. Client and server share one thread, so the server answers only while an event
 * loop runs, be it in exchange(), a QTRY_ macro or qWait(). The two callbacks given to start()
 * record into members, which shows whether a request got past the guards.
 */
#include "NimbTestMain.h"

#include "PhoneRemoteServer.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QEventLoop>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// One parsed reply. The defaults stand for "nothing arrived": status stays 0 when there is no
// readable status line, so a lost reply fails a comparison with a real status.
struct HttpReply
{
    int status = 0;
    QByteArray head;
    QByteArray body;
    // True once the socket disconnected or reported an error; false means exchange() ran into its
    // time-out with the connection still open.
    bool closed = false;
    // Finds the first header with this name, ignoring case. A missing header and one with a blank
    // value both come back empty. Splitting at LF leaves a CR on each line, which trimmed() takes
    // off, and a status line such as "HTTP/1.1 200 OK" is passed over because it has no colon.
    QByteArray header(const QByteArray &name) const
    {
        for (const QByteArray &line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }
};

// Sends raw bytes to the server on 127.0.0.1 (optionally from another loopback
// source address) and gathers the reply until the server closes. The server
// lives on this thread, so the wait spins the event loop.
HttpReply exchange(quint16 port, const QList<QByteArray> &pieces, int pauseMs = 0,
                   const QHostAddress &from = {}, int timeoutMs = 5000)
{
    QTcpSocket socket;
    if (!from.isNull())
        socket.bind(from);
    QEventLoop loop;
    QByteArray received;
    bool closed = false;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    // The last bytes can arrive together with the close, so the buffer is drained once more before
    // the wait ends.
    QObject::connect(&socket, &QTcpSocket::disconnected, [&] {
        received += socket.readAll();
        closed = true;
        loop.quit();
    });
    // A refused or reset connection ends the wait as well; whatever was received by then is still
    // parsed below.
    QObject::connect(&socket, &QTcpSocket::errorOccurred, [&] {
        closed = true;
        loop.quit();
    });
    // Bounds the wait even if the server never closes. With the loop as context object the timer
    // is dropped when exchange() returns first, so it cannot fire on a dead loop.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    socket.connectToHost(QHostAddress::LocalHost, port);
    // The connection normally completes through the event loop, hence this short inner loop. An
    // error here sets closed, and the main wait further down is then skipped.
    if (socket.state() != QAbstractSocket::ConnectedState) {
        QEventLoop connectLoop;
        QObject::connect(&socket, &QTcpSocket::connected, &connectLoop, &QEventLoop::quit);
        QTimer::singleShot(2000, &connectLoop, &QEventLoop::quit);
        connectLoop.exec();
    }
    // A pause between pieces lets the server read each one by itself; without it TCP may join them
    // into a single read. There is no pause after the last piece.
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        socket.write(pieces[i]);
        socket.flush();
        if (pauseMs > 0 && i + 1 < pieces.size())
            QTest::qWait(pauseMs);
    }
    // The server may have replied and closed during the pauses. quit() on a loop that is not
    // running has no effect, so entering exec() then would only sit out the time-out.
    if (!closed)
        loop.exec();
    HttpReply reply;
    reply.closed = closed;
    // The first blank line divides head from body. Without one indexOf() gives -1, for which
    // QByteArray::left() returns nothing, so head and body both stay empty.
    const qsizetype end = received.indexOf("\r\n\r\n");
    reply.head = received.left(end);
    reply.body = end >= 0 ? received.mid(end + 4) : QByteArray();
    // "HTTP/1.1 401 Unauthorized" splits at the spaces into "HTTP/1.1", "401" and the rest; the
    // second part becomes the status.
    const QList<QByteArray> first = received.left(received.indexOf("\r\n")).split(' ');
    if (first.size() >= 2)
        reply.status = first[1].toInt();
    return reply;
}

// Blocks without an event loop, which is enough here: the system completes a connect to a
// listening port before the server accepts it. True therefore means nobody listens, or no
// connection came about within 1 s.
bool refusesConnections(quint16 port)
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    return !probe.waitForConnected(1000);
}

// Starts the server again without callbacks; the Host it now answers to, or
// nothing when it did not start.
QByteArray startAgain(PhoneRemoteServer &server)
{
    // Filled by the ready callback and read straight after start(), so this relies on the result
    // being reported before start() returns.
    std::optional<PhoneRemoteReadyResult> ready;
    server.start(0, {}, {}, [&](const PhoneRemoteReadyResult &r) { ready = r; });
    // Covers both a callback that did not come and one that came without an address.
    if (!ready || !ready->address)
        return {};
    // Port 0 let the system pick a port, so the Host value has to be built anew; the one saved by
    // init() names the earlier port.
    return "127.0.0.1:" + QByteArray::number(server.port());
}

// extra must consist of whole header lines, each with its own CRLF, because only the closing blank
// line is added after it. Passing "Origin: null\r\n" gives a request line, Host, Origin and the
// blank line.
QByteArray get(const QByteArray &target, const QByteArray &host, const QByteArray &extra = {})
{
    return "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n" + extra + "\r\n";
}

// Content-Length is counted from the body as passed in. The placeholders %H and %T may stand in
// host and token, since they are replaced later, but one in the body would change its size after
// it was counted.
QByteArray postCommand(const QByteArray &host, const QByteArray &token, const QByteArray &body,
                       const QByteArray &type = "application/json")
{
    return "POST /api/cmd HTTP/1.1\r\nHost: " + host + "\r\nX-NimbTV-Token: " + token
        + "\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\n\r\n" + body;
}

} // namespace

// Fixture and test cases in one class. A slot ending in _data fills the table for the slot of the
// same name, which then runs once per row. The members are set again by init(), so no case depends
// on the one before it.
class TestPhoneRemoteServer : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void requestGuards_data();
    void requestGuards();
    void pageFollowsTheApplicationLanguage();
    void framingLimits_data();
    void framingLimits();
    void commandsReachHandler();
    void everyPollSeesTheStateOfItsMoment();
    void bodyInLaterRead();
    void headerTimeout();
    void headRepliesCarryNoBody_data();
    void headRepliesCarryNoBody();
    void lockoutAfterFiveWrongCodes();
    void lockoutEnds();
    void budgetForAllAddresses();
    void switchesOffAfterHundredWrongCodes();
    void pairedPhoneDoesNotRenewTheGuesses();
    void pageOfAnEarlierStartIsNoGuesser();
    void browserExtrasDoNotCount();
    void startStop();
    void stopRefusesOpenConnection();
    void portInUseReportsFailure();
    void fullServerMakesRoom_data();
    void fullServerMakesRoom();
    void connectionsCappedPerAddress();
    void silentConnectionsCutAfterTwoSeconds();
    void trickledRequestReadOnce();
    void trickledBodyCutAtTheLimit();

private:
    std::unique_ptr<PhoneRemoteServer> m_server;
    // Commands in the order in which they reached the command callback; an empty list shows that a
    // request was stopped earlier.
    QList<PhoneRemoteCommand> m_commands;
    // Counts calls of the state callback. Tests of refused requests compare it with 0 to show that
    // no state was even asked for.
    int m_stateCalls = 0;
    // The state callback reads this on each call, so a test can change the reported state while
    // the server runs.
    QString m_profileName;
    std::optional<PhoneRemoteReadyResult> m_ready;
    // Host header value the server accepts, port included. It belongs to the start made in init();
    // after startAgain() the returned value has to be used.
    QByteArray m_host;
    // The code drawn at the start made in init(). It stays here after a restart, where tests use
    // it as the outdated code.
    QByteArray m_token;
};

void TestPhoneRemoteServer::init()
{
    m_commands.clear();
    m_stateCalls = 0;
    m_profileName = QStringLiteral("Ev");
    m_ready.reset();
    m_server = std::make_unique<PhoneRemoteServer>();
    // Set before start() so that the listener is bound to loopback only. The text is the host part
    // of the advertised address, as the comparison at the end of init() shows.
    m_server->setListenAddress(QHostAddress::LocalHost, QStringLiteral("127.0.0.1"));
    // Port 0 asks the system for a free port, so runs side by side do not collide. The command
    // callback answers with "done " and the action, which lets a test tell its reply from a plain
    // state reply.
    m_server->start(
        0,
        [this] {
            ++m_stateCalls;
            auto s = PhoneRemoteStateSnapshot::fallback();
            s.profileName = m_profileName;
            return s;
        },
        [this](const PhoneRemoteCommand &c) {
            m_commands.append(c);
            auto s = PhoneRemoteStateSnapshot::fallback();
            s.message = QStringLiteral("done ") + c.action;
            return s;
        },
        [this](const PhoneRemoteReadyResult &r) { m_ready = r; });
    // No event loop has run since start(), so this also checks that the ready callback was called
    // from within it.
    QVERIFY(m_ready && m_ready->address);
    QVERIFY(m_server->isRunning());
    // Port and code can be read only once the server runs; startStop() shows that they are 0 and
    // empty after a stop.
    m_host = "127.0.0.1:" + QByteArray::number(m_server->port());
    m_token = m_server->currentPIN().toUtf8();
    QCOMPARE(*m_ready->address, QStringLiteral("http://%1/?token=%2")
                                    .arg(QString::fromUtf8(m_host), QString::fromUtf8(m_token)));
}

void TestPhoneRemoteServer::cleanup()
{
    // Qt Test calls cleanup() after a failed case too, so each server ends together with its own
    // case.
    m_server.reset();
}

void TestPhoneRemoteServer::requestGuards_data()
{
    // %H is the advertised host:port, %T the right code.
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    // A row without a bodyPart checks status and headers only, since every body contains an empty
    // part.
    QTest::addColumn<QByteArray>("bodyPart");

    QTest::newRow("page with query code") << get("/?token=%T", "%H") << 200 << QByteArray("NimbTV Remote");
    QTest::newRow("page as index.html") << get("/index.html?token=%T", "%H") << 200 << QByteArray("const TOKEN");
    QTest::newRow("method in lower case") << QByteArray("get /?token=%T HTTP/1.1\r\nHost: %H\r\n\r\n") << 200
                                          << QByteArray("NimbTV Remote");
    QTest::newRow("page without code") << get("/", "%H") << 401 << QByteArray(R"({"error":"unauthorized"})");
    QTest::newRow("state with header code")
        << get("/api/state", "%H", "x-nimbtv-TOKEN:   %T  \r\n") << 200 << QByteArray(R"("profileName":"Ev")");
    // A header that carries a code is the one that counts: the right code in the query does not
    // make up for it.
    QTest::newRow("wrong header beats right query")
        << get("/api/state?token=%T", "%H", "X-NimbTV-Token: 0000\r\n") << 401 << QByteArray("unauthorized");
    // A blank code header is treated as if it were not there, so the query decides.
    QTest::newRow("empty header falls back to query")
        << get("/api/state?token=%T", "%H", "X-NimbTV-Token:\r\n") << 200 << QByteArray("profileName");
    // With two code headers, 0000 and then the right code, the later one is used.
    QTest::newRow("last code header decides")
        << get("/api/state", "%H", "X-NimbTV-Token: 0000\r\nX-NimbTV-Token: %T\r\n") << 200
        << QByteArray("profileName");
    // With the code 1234 this sends 12340: the whole value must match, not just its first four
    // digits.
    QTest::newRow("code with extra digit") << get("/api/state?token=%T0", "%H") << 401 << QByteArray();
    // The code is right here and in the rows below it, so the 404 comes from the pairing of method
    // and path and not from a failed code check.
    QTest::newRow("POST to state") << QByteArray("POST /api/state?token=%T HTTP/1.1\r\nHost: %H\r\n\r\n") << 404
                                   << QByteArray("Not Found");
    QTest::newRow("GET of command") << get("/api/cmd?token=%T", "%H") << 404 << QByteArray("Not Found");
    QTest::newRow("unknown path") << get("/etc/passwd?token=%T", "%H") << 404 << QByteArray();
    QTest::newRow("request line with method only") << QByteArray("GET\r\nHost: %H\r\n\r\n") << 400 << QByteArray();
    // Only targets that begin with a path are taken; a full URL is refused even though the Host
    // header is right.
    QTest::newRow("absolute target") << QByteArray("GET http://evil.test/ HTTP/1.1\r\nHost: %H\r\n\r\n") << 400
                                     << QByteArray();
    // The byte 0xFF cannot occur in valid UTF-8, so the target cannot be decoded.
    QTest::newRow("not UTF-8") << QByteArray("GET /?token=%T\xff HTTP/1.1\r\nHost: %H\r\n\r\n") << 400
                               << QByteArray("Bad Request");
    // The code is right in the Host rows, which leaves Host as the only reason for 421. A foreign
    // name may well lead to this address, so reaching the server does not prove that the name is
    // its own.
    QTest::newRow("foreign host name") << get("/?token=%T", "evil.test") << 421 << QByteArray();
    QTest::newRow("localhost is not the advertised host") << get("/?token=%T", "localhost:1") << 421 << QByteArray();
    QTest::newRow("no host") << QByteArray("GET /?token=%T HTTP/1.1\r\n\r\n") << 421 << QByteArray();
    // A page from another site can make the browser send requests here, and the browser then names
    // that site in Origin. Any Origin but the server's own is answered with 403, code or no code.
    QTest::newRow("foreign origin") << get("/api/state?token=%T", "%H", "Origin: http://evil.test\r\n") << 403
                                    << QByteArray();
    QTest::newRow("null origin") << get("/api/state?token=%T", "%H", "Origin: null\r\n") << 403 << QByteArray();
    QTest::newRow("own origin") << get("/api/state?token=%T", "%H", "Origin: http://%H\r\n") << 200
                                << QByteArray("profileName");
    // Even the server's own origin gets no preflight approval. The page does not need one, because
    // same-origin requests are sent without a preflight.
    QTest::newRow("CORS preflight")
        << QByteArray("OPTIONS /api/cmd HTTP/1.1\r\nHost: %H\r\nOrigin: http://%H\r\n"
                      "Access-Control-Request-Method: POST\r\n\r\n")
        << 405 << QByteArray();
    // 8 KiB is 8192 bytes, so the 8200 bytes of padding pass the limit by themselves.
    // framingLimits() checks the exact edge.
    QTest::newRow("request line over 8 KiB") << get("/?token=%T&pad=" + QByteArray(8200, 'a'), "%H") << 414
                                             << QByteArray();
    // 16 KiB is 16384 bytes; this single field of more than 16500 is too much without the others.
    QTest::newRow("headers over 16 KiB")
        << get("/?token=%T", "%H", "X-Pad: " + QByteArray(16500, 'b') + "\r\n") << 431 << QByteArray();
    // X-F0 to X-F100 are 101 short fields, and Host comes on top. They stay far below 16 KiB, so
    // the number of fields is what gets them refused.
    QByteArray fields;
    for (int i = 0; i < 101; ++i)
        fields += "X-F" + QByteArray::number(i) + ": 1\r\n";
    QTest::newRow("101 header fields") << get("/?token=%T", "%H", fields) << 431 << QByteArray();
    // Announces 65537 bytes, one more than 64 KiB, and sends none of them: the refusal has to
    // follow from the header alone, without waiting for the body.
    QTest::newRow("body over 64 KiB")
        << QByteArray("POST /api/cmd HTTP/1.1\r\nHost: %H\r\nX-NimbTV-Token: %T\r\n"
                      "Content-Type: application/json\r\nContent-Length: 65537\r\n\r\n")
        << 413 << QByteArray();
    // Two ways of saying where the body ends can disagree, so the pair is refused as malformed
    // rather than one of them being picked.
    QTest::newRow("length and chunked")
        << QByteArray("POST /api/cmd HTTP/1.1\r\nHost: %H\r\nX-NimbTV-Token: %T\r\nContent-Length: 5\r\n"
                      "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n")
        << 400 << QByteArray();
    // With lengths 2 and 3 for "abc" the end of the body is ambiguous. Equal repeated lengths are
    // accepted, as a row of framingLimits_data() shows.
    QTest::newRow("two different lengths")
        << QByteArray("POST /api/cmd HTTP/1.1\r\nHost: %H\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc")
        << 400 << QByteArray();
    // Qt's own toInt() would read "+2" as 2; the server takes plain digits only.
    QTest::newRow("signed length") << QByteArray("POST /api/cmd HTTP/1.1\r\nHost: %H\r\nContent-Length: +2\r\n\r\nab")
                                   << 400 << QByteArray();
    // Loose framing is refused outright.
    QTest::newRow("folded header line")
        << QByteArray("GET /api/state?token=%T HTTP/1.1\r\nHost: %H\r\nX-A: 1\r\n  more\r\n\r\n") << 400
        << QByteArray("Bad Request");
    // Neither this request nor the next one contains CR LF CR LF, so a server that merely looked
    // for the end of the head would go on waiting. The 400 shows that the stray line end itself is
    // noticed.
    QTest::newRow("bare LF line ends") << QByteArray("GET /api/state?token=%T HTTP/1.1\nHost: %H\n\n") << 400
                                       << QByteArray("Bad Request");
    QTest::newRow("bare LF after the request line")
        << QByteArray("GET /api/state?token=%T HTTP/1.1\r\nHost: %H\n\r\n") << 400 << QByteArray("Bad Request");
    QTest::newRow("space before the colon") << QByteArray("GET /api/state?token=%T HTTP/1.1\r\nHost : %H\r\n\r\n")
                                            << 400 << QByteArray("Bad Request");
    // get() already writes a Host line, so the extra one makes two. Even two equal ones are
    // refused, which means the server never has to choose between them.
    QTest::newRow("two hosts") << get("/api/state?token=%T", "%H", "Host: %H\r\n") << 400 << QByteArray("Bad Request");
    QTest::newRow("two hosts, one foreign") << get("/api/state?token=%T", "%H", "Host: evil.test\r\n") << 400
                                            << QByteArray("Bad Request");
    QTest::newRow("two origins") << get("/api/state?token=%T", "%H", "Origin: http://%H\r\nOrigin: http://%H\r\n")
                                 << 400 << QByteArray("Bad Request");
    QTest::newRow("junk version") << QByteArray("GET /api/state?token=%T HTTP/1.1x\r\nHost: %H\r\n\r\n") << 400
                                  << QByteArray("Bad Request");
    QTest::newRow("unknown version") << QByteArray("GET /api/state?token=%T HTTP/3.0\r\nHost: %H\r\n\r\n") << 400
                                     << QByteArray("Bad Request");
    QTest::newRow("NUL in a header") << get("/api/state?token=%T", "%H", QByteArray("X-A: a\0b\r\n", 9)) << 400
                                     << QByteArray("Bad Request");
    // The explicit length is needed because the constructor without one stops at the NUL. The 9
    // bytes are X, NUL, A, colon, space, a, b, CR and LF.
    QTest::newRow("NUL in a header name") << get("/api/state?token=%T", "%H", QByteArray("X\0A: ab\r\n", 9)) << 400
                                          << QByteArray("Bad Request");
    // What a browser asks for on its own, without the code.
    QTest::newRow("icon without code") << get("/favicon.ico", "%H") << 404 << QByteArray("Not Found");
    // Answered with 404 and not 401: these requests are not treated as attempts at the code, which
    // browserExtrasDoNotCount() relies on.
    QTest::newRow("touch icon without code") << get("/apple-touch-icon.png", "%H") << 404 << QByteArray("Not Found");
    QTest::newRow("command valid") << postCommand("%H", "%T", R"({"action":"mute","value":""})") << 200
                                   << QByteArray(R"("message":"done mute")");
    // The query code is enough to open the page or read the state, but a command has to carry it
    // in the header.
    QTest::newRow("command with code only in query")
        << QByteArray("POST /api/cmd?token=%T HTTP/1.1\r\nHost: %H\r\nContent-Type: application/json\r\n"
                      "Content-Length: 2\r\n\r\n{}")
        << 401 << QByteArray();
    // A form type is one a browser sends to a foreign site without a preflight, whereas JSON needs
    // one. Insisting on JSON keeps plain web forms from issuing commands.
    QTest::newRow("command as form") << postCommand("%H", "%T", "action=mute", "application/x-www-form-urlencoded")
                                     << 415 << QByteArray();
    // The media type is compared without regard to case, and parameters such as the charset are
    // ignored.
    QTest::newRow("command JSON with charset")
        << postCommand("%H", "%T", R"({"action":"mute","value":""})", "Application/JSON; charset=utf-8") << 200
        << QByteArray("done mute");
    // The value key has to be present even for an action that needs none; the valid mute command
    // above sends it blank.
    QTest::newRow("command without value") << postCommand("%H", "%T", R"({"action":"mute"})") << 400
                                           << QByteArray(R"({"error":"invalid_command"})");
    // Well-formed and with the right code, so the address itself is what gets refused: add_live
    // does not take a file URL, while the web address in the next row passes.
    QTest::newRow("command to open a file")
        << postCommand("%H", "%T", R"({"action":"add_live","value":"file:///etc/passwd"})") << 400
        << QByteArray("invalid_command");
    QTest::newRow("command with web stream")
        << postCommand("%H", "%T", R"({"action":"add_live","value":"https://tv.test/a.m3u8"})") << 200
        << QByteArray("done add_live");
}

void TestPhoneRemoteServer::requestGuards()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(QByteArray, bodyPart);
    // The table is built before init() runs, when port and code do not exist yet. The rows
    // therefore carry placeholders that are filled in here.
    request.replace("%H", m_host).replace("%T", m_token);
    const HttpReply reply = exchange(m_server->port(), {request});
    QVERIFY(reply.closed);
    QCOMPARE(reply.status, status);
    QVERIFY2(reply.body.contains(bodyPart), reply.body.left(200).constData());
    // These checks apply to every row, refusals included. A mismatch here would mean that the
    // reply was cut short or its length counted wrongly, for instance in characters instead of
    // bytes.
    QCOMPARE(reply.header("Content-Length").toInt(), reply.body.size());
    QCOMPARE(reply.header("Cache-Control"), QByteArray("no-store"));
    QCOMPARE(reply.header("X-Content-Type-Options"), QByteArray("nosniff"));
    QCOMPARE(reply.header("Referrer-Policy"), QByteArray("no-referrer"));
    QVERIFY(reply.header("Content-Security-Policy").contains("default-src 'none'"));
    // Without this header a browser does not let pages of other origins read the reply. It must be
    // missing even in the row that sends the server's own Origin.
    QVERIFY(reply.header("Access-Control-Allow-Origin").isEmpty());
}

void TestPhoneRemoteServer::pageFollowsTheApplicationLanguage()
{
    const NimbLanguage before = NimbLanguage::current();
    // The language is set for the whole process, and a failing check returns from the function at
    // once. The guard puts the old language back on that path too, so later tests are not
    // affected.
    const auto restore = qScopeGuard([before] { NimbLanguage::setCurrent(before); });
    for (const auto &[language, lang, text] :
         {std::tuple{NimbLanguage(NimbLanguage::en), QByteArray("<html lang=\"en\">"), QByteArray("Connecting...")},
          std::tuple{NimbLanguage(NimbLanguage::tr), QByteArray("<html lang=\"tr\">"),
                     QString::fromUtf8("Bağlanıyor...").toUtf8()}}) {
        // Changed while the server is already running, so the page has to follow the language at
        // the time of the request and not at the time of start().
        NimbLanguage::setCurrent(language);
        const HttpReply reply = exchange(m_server->port(), {get("/?token=" + m_token, m_host)});
        QCOMPARE(reply.status, 200);
        QVERIFY2(reply.body.contains(lang), lang.constData());
        QVERIFY2(reply.body.contains(text), text.constData());
    }
}

// These rows go straight to checkRequest(), without socket or server. That allows exact edges and
// the NeedMore state, which a client could see only as silence. The status is 0 unless the bytes
// are refused.
void TestPhoneRemoteServer::framingLimits_data()
{
    using State = PhoneRemoteServer::HeadCheck::State;
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("status");
    const QByteArray line = "GET /";
    // Builds a request line of exactly the given length, not counting its CRLF. "GET /" takes 5
    // bytes and " HTTP/1.1" takes 9, so a length of 100 gets 86 letters in between.
    auto requestLineOf = [&](int length) { return line + QByteArray(length - line.size() - 9, 'a') + " HTTP/1.1"; };
    QTest::newRow("request line at the limit")
        << requestLineOf(PhoneRemoteServer::kMaxRequestLine) + "\r\n\r\n" << int(State::Complete) << 0;
    QTest::newRow("request line one over")
        << requestLineOf(PhoneRemoteServer::kMaxRequestLine + 1) + "\r\n\r\n" << int(State::Refused) << 414;
    // No line end has arrived, yet the line is already too long. It must be refused now, or a
    // client could make the server buffer without limit.
    QTest::newRow("unended line over the limit") << QByteArray(PhoneRemoteServer::kMaxRequestLine + 1, 'a')
                                                 << int(State::Refused) << 414;
    QTest::newRow("unended line below the limit") << QByteArray("GET / HTTP/1.1") << int(State::NeedMore) << 0;
    QByteArray hundred, hundredOne;
    for (int i = 0; i < 100; ++i)
        hundred += "X-F" + QByteArray::number(i) + ": 1\r\n";
    hundredOne = hundred + "X-Last: 1\r\n";
    QTest::newRow("100 fields") << "GET / HTTP/1.1\r\n" + hundred + "\r\n" << int(State::Complete) << 0;
    QTest::newRow("101 fields") << "GET / HTTP/1.1\r\n" + hundredOne + "\r\n" << int(State::Refused) << 431;
    // The padding alone fills the header limit and the name "X: " takes it past, again before any
    // line end has arrived.
    QTest::newRow("unended headers over the limit")
        << "GET / HTTP/1.1\r\nX: " + QByteArray(PhoneRemoteServer::kMaxHeaderBytes, 'b') << int(State::Refused) << 431;
    // 65536 bytes is exactly 64 KiB and still accepted; the next row announces one more and gets
    // 413.
    QTest::newRow("body at the limit")
        << "POST / HTTP/1.1\r\nContent-Length: 65536\r\n\r\n" + QByteArray(65536, 'c') << int(State::Complete) << 0;
    QTest::newRow("body one over") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 65537\r\n\r\n")
                                   << int(State::Refused) << 413;
    // Two of the four announced bytes are there, so the answer is to wait, not to refuse.
    QTest::newRow("body still short") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 4\r\n\r\nab")
                                      << int(State::NeedMore) << 0;
    // The repeated length is recognised in either spelling of the name and does no harm, because
    // both values agree.
    QTest::newRow("same length twice") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 2\r\ncontent-length: 2\r\n\r\nab")
                                       << int(State::Complete) << 0;
    // The number does not fit into 64 bits. It counts as malformed, 400, and not as a body that is
    // too large, 413.
    QTest::newRow("huge length") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n")
                                 << int(State::Refused) << 400;
    QTest::newRow("negative length") << QByteArray("POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n")
                                     << int(State::Refused) << 400;
    QTest::newRow("header without colon") << QByteArray("GET / HTTP/1.1\r\nbroken\r\n\r\n")
                                          << int(State::Refused) << 400;
    // Chunked bodies are not read at all; 411 tells the client to send a Content-Length instead.
    // Together with a length the answer is 400, as in requestGuards_data().
    QTest::newRow("chunked alone") << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n")
                                   << int(State::Refused) << 411;
}

void TestPhoneRemoteServer::framingLimits()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, state);
    QFETCH(int, status);
    // checkRequest() needs no server object, so the result depends on the bytes alone.
    const auto check = PhoneRemoteServer::checkRequest(bytes);
    QCOMPARE(int(check.state), state);
    QCOMPARE(check.status, status);
}

void TestPhoneRemoteServer::commandsReachHandler()
{
    const QByteArray body = R"({"action":"add_channel","value":"  uzay  "})";
    const HttpReply reply = exchange(m_server->port(), {postCommand(m_host, m_token, body)});
    QCOMPARE(reply.status, 200);
    // The spaces around the value are gone by the time the callback sees it, and the command
    // arrived exactly once.
    QCOMPARE(m_commands, (QList<PhoneRemoteCommand>{{QStringLiteral("add_channel"), QStringLiteral("uzay")}}));
    const auto snapshot = PhoneRemoteStateSnapshot::fromJson(reply.body);
    QVERIFY(snapshot);
    QCOMPARE(snapshot->message, std::optional<QString>(QStringLiteral("done add_channel")));

    const HttpReply state = exchange(m_server->port(), {get("/api/state?token=" + m_token, m_host)});
    QCOMPARE(state.status, 200);
    // The one call belongs to this poll: the command was answered with the snapshot its own
    // callback returned, without asking for the state.
    QCOMPARE(m_stateCalls, 1);
    QCOMPARE(m_commands.size(), 1);
    // The message went out with the command reply only. The state callback sets none, and a field
    // that is not set is left out of the JSON.
    QVERIFY(!state.body.contains("message"));
}

// Polls of an unchanged state get the same bytes; a change shows in the very
// next poll, and a return to an earlier state shows that state again.
void TestPhoneRemoteServer::everyPollSeesTheStateOfItsMoment()
{
    // Returns nothing when the poll fails, so an error reply can never pass for a state.
    const auto poll = [&] {
        const HttpReply reply = exchange(m_server->port(), {get("/api/state?token=" + m_token, m_host)});
        return reply.status == 200 ? reply.body : QByteArray();
    };
    // The reply is written once per state that differs from the last one.
    const QByteArray first = poll();
    // Makes sure the first poll succeeded; the comparisons that follow would otherwise compare
    // empty with empty.
    QVERIFY(first.contains(R"("profileName":"Ev")"));
    QCOMPARE(poll(), first);
    // Two polls of the same state, one reply written: the second poll got the stored bytes.
    QCOMPARE(m_server->stateRepliesWritten(), 1);
    m_profileName = QStringLiteral("Çocuk");
    const QByteArray changed = poll();
    QVERIFY2(changed.contains(R"("profileName":"Çocuk")"), changed.constData());
    QCOMPARE(poll(), changed);
    QCOMPARE(m_server->stateRepliesWritten(), 2);
    m_profileName = QStringLiteral("Ev");
    QCOMPARE(poll(), first);
    // The callback ran for each of the five polls. Only the writing of the reply is saved, never
    // the question about the current state, and that is why a change shows at once.
    QCOMPARE(m_stateCalls, 5);
    // Returning to "Ev" was written a third time although its bytes equal the first reply: only
    // the last state is kept, not every state seen.
    QCOMPARE(m_server->stateRepliesWritten(), 3);
}

void TestPhoneRemoteServer::bodyInLaterRead()
{
    const QByteArray full = postCommand(m_host, m_token, R"({"action":"ch_num","value":"3"})");
    // The cut falls right behind the blank line, so the pieces are the whole head, 5 bytes of body
    // and the rest, 150 ms apart. The server has to keep what it has and run the command once,
    // when the last byte is in.
    const qsizetype split = full.indexOf("\r\n\r\n") + 4;
    const HttpReply reply = exchange(m_server->port(), {full.left(split), full.mid(split, 5), full.mid(split + 5)}, 150);
    QCOMPARE(reply.status, 200);
    QCOMPARE(m_commands.size(), 1);
    QCOMPARE(m_commands.first().value, QStringLiteral("3"));
}

void TestPhoneRemoteServer::headerTimeout()
{
    // Must come before exchange() connects, because the time-out is taken over when a connection
    // is opened.
    m_server->setHeaderTimeoutMs(300);
    // A fresh connection takes the new time-out.
    QElapsedTimer timer;
    timer.start();
    const HttpReply reply = exchange(m_server->port(), {"GET /?token=" + m_token + " HTTP/1.1\r\n"});
    // The request line was complete and only the end of the headers missing, so it is the header
    // time-out that ran out. The client is told so with a 408 before the close.
    QCOMPARE(reply.status, 408);
    QVERIFY(reply.closed);
    // 250 instead of 300 leaves room for the inaccuracy of timers; a reply sooner than that would
    // mean some other limit was at work.
    QVERIFY2(timer.elapsed() >= 250, QByteArray::number(timer.elapsed()).constData());
}

void TestPhoneRemoteServer::headRepliesCarryNoBody_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::newRow("page with code") << QByteArray("HEAD /?token=%T HTTP/1.1\r\nHost: %H\r\n\r\n") << 200;
    QTest::newRow("page as index.html") << QByteArray("HEAD /index.html?token=%T HTTP/1.1\r\nHost: %H\r\n\r\n")
                                        << 200;
    QTest::newRow("state with header code")
        << QByteArray("HEAD /api/state HTTP/1.1\r\nHost: %H\r\nX-NimbTV-Token: %T\r\n\r\n") << 200;
    // HEAD is routed like GET, so the command path answers it with 404 as well.
    QTest::newRow("command path") << QByteArray("HEAD /api/cmd?token=%T HTTP/1.1\r\nHost: %H\r\n\r\n") << 404;
    // The method in lower case has to be recognised here too, or the refusal would be sent with
    // its body.
    QTest::newRow("without code") << QByteArray("head / HTTP/1.1\r\nHost: %H\r\n\r\n") << 401;
    QTest::newRow("unknown path") << QByteArray("HEAD /favicon.ico HTTP/1.1\r\nHost: %H\r\n\r\n") << 404;
    QTest::newRow("foreign host") << QByteArray("HEAD /?token=%T HTTP/1.1\r\nHost: evil.test\r\n\r\n") << 421;
    // This row and the next are refused while the head is being checked, before any routing. The
    // method must be known even then for the body to be held back.
    QTest::newRow("two hosts") << QByteArray("HEAD / HTTP/1.1\r\nHost: %H\r\nHost: %H\r\n\r\n") << 400;
    QTest::newRow("headers over 16 KiB")
        << QByteArray("HEAD / HTTP/1.1\r\nHost: %H\r\nX-Pad: " + QByteArray(16500, 'b') + "\r\n\r\n") << 431;
}

void TestPhoneRemoteServer::headRepliesCarryNoBody()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    request.replace("%H", m_host).replace("%T", m_token);
    const HttpReply reply = exchange(m_server->port(), {request});
    QVERIFY(reply.closed);
    QCOMPARE(reply.status, status);
    // The head announces the body a GET would get; none follows.
    QVERIFY(reply.header("Content-Length").toInt() > 0);
    // exchange() reads until the server closes, so stray body bytes behind the head would show up
    // here.
    QCOMPARE(reply.body, QByteArray());
    if (status != 200) {
        // None of the refused rows may have asked for the state. Those with status 200 go on to
        // the comparison with GET.
        QCOMPARE(m_stateCalls, 0);
        return;
    }
    // Where GET is served, HEAD gets the same head.
    const HttpReply asGet = exchange(m_server->port(), {"GET" + request.mid(request.indexOf(' '))});
    QCOMPARE(asGet.status, 200);
    // The same request with only the method exchanged: the length announced to HEAD has to be the
    // size of the body that GET really delivers.
    QCOMPARE(reply.header("Content-Length").toInt(), asGet.body.size());
    QCOMPARE(reply.header("Content-Type"), asGet.header("Content-Type"));
}

void TestPhoneRemoteServer::lockoutAfterFiveWrongCodes()
{
    // Codes have four digits with no leading zero, so 1000 could itself be the right one; 1001
    // takes its place in that case. The later tests choose their wrong code the same way.
    const QByteArray wrong = m_token == "1000" ? "1001" : "1000";
    for (int i = 0; i < PhoneRemoteServer::kWrongCodesBeforeLockout; ++i)
        QCOMPARE(exchange(m_server->port(), {get("/api/state?token=" + wrong, m_host)}).status, 401);
    // Locked: even the right code is refused now.
    const HttpReply locked = exchange(m_server->port(), {get("/api/state?token=" + m_token, m_host)});
    QCOMPARE(locked.status, 429);
    // The lockout lasts 60 s. The lower bound allows for the few seconds a slow machine may need
    // between the fifth wrong code and this request.
    const int retryAfter = locked.header("Retry-After").toInt();
    QVERIFY2(retryAfter > 55 && retryAfter <= 60, locked.header("Retry-After").constData());
    // Neither the wrong codes nor the right one during the lockout got as far as the state
    // callback.
    QCOMPARE(m_stateCalls, 0);
    // Another address is not affected.
    QCOMPARE(exchange(m_server->port(), {get("/api/state?token=" + m_token, m_host)}, 0,
                      QHostAddress(QStringLiteral("127.0.0.2")))
                 .status,
             200);
}

void TestPhoneRemoteServer::lockoutEnds()
{
    // Shortened so that the test can wait for the end of the lockout instead of a full minute.
    m_server->setLockoutMs(400);
    const QByteArray wrong = m_token == "1000" ? "1001" : "1000";
    // Four wrong codes then a right one: the count starts again (nine wrong
    // codes in all stay inside the server-wide budget).
    for (int i = 0; i < 4; ++i)
        QCOMPARE(exchange(m_server->port(), {get("/?token=" + wrong, m_host)}).status, 401);
    // This success clears the count of four. Without that, the first wrong code of the next loop
    // would already be the fifth and the rest would get 429 instead of 401.
    QCOMPARE(exchange(m_server->port(), {get("/api/state?token=" + m_token, m_host)}).status, 200);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(exchange(m_server->port(), {get("/?token=" + wrong, m_host)}).status, 401);
    // Five wrong codes in a row since the last success: the address is locked, and the right code
    // does not help.
    QCOMPARE(exchange(m_server->port(), {get("/api/state?token=" + m_token, m_host)}).status, 429);
    // Longer than the 400 ms lockout, with some room for the timer.
    QTest::qWait(500);
    QCOMPARE(exchange(m_server->port(), {get("/api/state?token=" + m_token, m_host)}).status, 200);
}

void TestPhoneRemoteServer::budgetForAllAddresses()
{
    const quint16 port = m_server->port();
    const QByteArray wrong = m_token == "1000" ? "1001" : "1000";
    // One state request with the given code from the given source address. A change of address
    // keeps each of them below its own lockout, so that only the shared budget can refuse.
    const auto state = [&](const QByteArray &code, const QString &from) {
        return exchange(port, {get("/api/state?token=" + code, m_host)}, 0, QHostAddress(from));
    };
    // The phone pairs.
    QCOMPARE(state(m_token, "127.0.0.1").status, 200);
    // A guesser changes address after every guess: ten are looked at.
    for (int i = 1; i <= PhoneRemoteServer::kWrongCodesPerMinute; ++i)
        QCOMPARE(state(wrong, QStringLiteral("127.0.2.%1").arg(i)).status, 401);
    // From then on, for the rest of the minute, no address that has not
    // paired gets its code looked at: not a wrong one, not even the right one.
    const HttpReply refused = state(wrong, "127.0.2.50");
    QCOMPARE(refused.status, 429);
    // The wait told to the client is what is left of the current minute, so it lies between 1 and
    // 60 s.
    const int retryAfter = refused.header("Retry-After").toInt();
    QVERIFY2(retryAfter > 0 && retryAfter <= 60, refused.header("Retry-After").constData());
    QCOMPARE(state(m_token, "127.0.2.51").status, 429);
    // No code at all, and still 429 where it would normally be 401: an address that has not paired
    // is turned away before its request is looked at for a code.
    QCOMPARE(exchange(port, {get("/api/state", m_host)}, 0, QHostAddress("127.0.2.52")).status, 429);
    // The paired phone goes on working.
    QCOMPARE(state(m_token, "127.0.0.1").status, 200);
    // The running code stays the same while the budget is used up; a new one would have thrown out
    // the paired phone.
    QCOMPARE(m_server->currentPIN().toUtf8(), m_token);

    // Once the minute has passed, codes are looked at again.
    m_server->setWrongCodeWindowMs(1);
    // Outlasts the window, now 1 ms long, so the wrong codes counted so far are too old to matter.
    QTest::qWait(5);
    QCOMPARE(state(wrong, "127.0.2.53").status, 401);
    // The same address was refused earlier with this right code. That refusal left nothing behind
    // that would stop it now.
    QCOMPARE(state(m_token, "127.0.2.51").status, 200);
}

void TestPhoneRemoteServer::switchesOffAfterHundredWrongCodes()
{
    // Records each emission of the signal, so the loop can check when it comes and how often.
    QSignalSpy switchedOff(m_server.get(), &PhoneRemoteServer::switchedOff);
    const quint16 port = m_server->port();
    const QByteArray wrong = m_token == "1000" ? "1001" : "1000";
    // 25 addresses with 4 wrong codes each: nobody is locked out, 100 in all
    // (past the first ten they are refused unread, and still count).
    for (int a = 0; a < 25; ++a) {
        const QHostAddress from(QStringLiteral("127.0.1.%1").arg(a + 1));
        for (int i = 0; i < 4; ++i) {
            const int status = exchange(port, {get("/api/state?token=" + wrong, m_host)}, 0, from).status;
            // Which of the two it is depends on whether the shared budget for the minute is
            // already spent; both count towards the hundred.
            QVERIFY2(status == 401 || status == 429, QByteArray::number(status).constData());
            // 24 full addresses with 4 codes and the fourth code of the last one make 24 * 4 + 4 =
            // 100. The signal must come with exactly that request, not earlier and not twice.
            QCOMPARE(switchedOff.count(), a == 24 && i == 3 ? 1 : 0);
        }
    }
    QCOMPARE(switchedOff.first().at(0).toString(), PhoneRemoteServer::switchedOffMessage());
    // The message follows the application language, so the English or the Turkish wording will do.
    QVERIFY(PhoneRemoteServer::switchedOffMessage().contains(QStringLiteral("too many wrong codes"))
            || PhoneRemoteServer::switchedOffMessage().contains(QStringLiteral("yanlış kod")));
    QVERIFY(!m_server->isRunning());
    QVERIFY(m_server->currentPIN().isEmpty());
    QVERIFY(!m_server->remoteURLString());
    // Nobody gets in any more, the right code included.
    QVERIFY(refusesConnections(port));

    // Turned on again by the user: a new code, and it works.
    const QByteArray host = startAgain(*m_server);
    QVERIFY(!host.isEmpty());
    const QByteArray code = m_server->currentPIN().toUtf8();
    QCOMPARE(exchange(m_server->port(), {get("/api/state?token=" + code, host)}).status, 200);
    // Codes are drawn at random, so the new one could happen to equal the old. The old code is
    // wrong only if they differ.
    if (code != m_token)
        QCOMPARE(exchange(m_server->port(), {get("/api/state?token=" + m_token, host)}).status, 401);
}

void TestPhoneRemoteServer::pairedPhoneDoesNotRenewTheGuesses()
{
    // A paired phone polls every second while a guesser beside it tries one
    // code every 6 s, moving on to a new address after four (so no address is
    // locked out, and the server-wide budget of ten a minute is never passed:
    // every guess is checked). The clock is stepped, so ten minutes of the
    // attack take a moment.
    auto now = std::make_shared<qint64>(0);
    // The server keeps this clock until cleanup() destroys it, which is after this function has
    // returned. The shared pointer captured by value keeps the number alive that long; a reference
    // to a local variable would dangle.
    m_server->setClock([now] { return *now; });
    QSignalSpy switchedOff(m_server.get(), &PhoneRemoteServer::switchedOff);
    const quint16 port = m_server->port();
    const QByteArray wrong = m_token == "1000" ? "1001" : "1000";
    const QByteArray poll = get("/api/state?token=" + m_token, m_host);
    QCOMPARE(exchange(port, {poll}).status, 200);

    QList<int> guessStatuses;
    // Each guess is preceded by 6 s of polling, so 100 guesses cover 600 s. That is ten guesses a
    // minute, just what the shared budget allows.
    for (int guess = 0; guess < PhoneRemoteServer::kWrongCodesBeforeSwitchOff; ++guess) {
        for (int second = 0; second < 6; ++second) {
            *now += 1000;
            // The phone's successful polls clear the count of its own address at most. If they
            // also cleared the total, the guesser would have endless tries and the signal below
            // would never come.
            QCOMPARE(exchange(port, {poll}).status, 200);
        }
        const QHostAddress from(QStringLiteral("127.0.7.%1").arg(1 + guess / 4));
        guessStatuses.append(exchange(port, {get("/api/state?token=" + wrong, m_host)}, 0, from).status);
        // No signal up to the 99th guess, exactly one with the 100th.
        QCOMPARE(switchedOff.count(), guess + 1 < PhoneRemoteServer::kWrongCodesBeforeSwitchOff ? 0 : 1);
    }
    // 401 throughout, the guess that switches the remote off included. A single 429 would mean
    // that a lockout or the budget had stepped in and the total was not what stopped the guesser.
    QCOMPARE(guessStatuses, QList<int>(PhoneRemoteServer::kWrongCodesBeforeSwitchOff, 401));
    // The allowance of this code is spent: the remote is off, the phone too
    // must read the next code.
    QVERIFY(!m_server->isRunning());
    QVERIFY(refusesConnections(port));
    const QByteArray host = startAgain(*m_server);
    QVERIFY(!host.isEmpty());
    QVERIFY(m_server->currentPIN().toUtf8() != m_token);
    QCOMPARE(exchange(m_server->port(), {get("/api/state?token=" + m_server->currentPIN().toUtf8(), host)}).status,
             200);
}

void TestPhoneRemoteServer::pageOfAnEarlierStartIsNoGuesser()
{
    // The remote is turned off and on: the page the phone had open goes on
    // polling with the old code. That is refused, but it is not guessing: it
    // neither locks the phone's address out nor uses up the new code.
    QSignalSpy switchedOff(m_server.get(), &PhoneRemoteServer::switchedOff);
    const QByteArray oldCode = m_token;
    // Called while the server still runs: start() by itself ends the earlier session and draws a
    // new code.
    const QByteArray host = startAgain(*m_server);
    QVERIFY(!host.isEmpty());
    const QByteArray newCode = m_server->currentPIN().toUtf8();
    QVERIFY(newCode != oldCode);
    const quint16 port = m_server->port();
    // 120 requests with the outdated code, well past the five for a lockout and the hundred for
    // switching off. All of them get 401; a 429 would mean they were being counted.
    for (int i = 0; i < PhoneRemoteServer::kWrongCodesBeforeSwitchOff + 20; ++i)
        QCOMPARE(exchange(port, {get("/api/state?token=" + oldCode, host)}).status, 401);
    QCOMPARE(switchedOff.count(), 0);
    // The phone opens the new address from the same address.
    QCOMPARE(exchange(port, {get("/api/state?token=" + newCode, host)}).status, 200);
    // A code that was never drawn still counts.
    QByteArray never = "1000";
    // Looks for a code that was valid in neither session. At most two steps are needed, since only
    // two values have to be avoided.
    for (int n = 1001; never == newCode || never == oldCode; ++n)
        never = QByteArray::number(n);
    // Sent from an address of its own, so the lockout it brings about does not mix with the
    // phone's requests from 127.0.0.1.
    for (int i = 0; i < PhoneRemoteServer::kWrongCodesBeforeLockout; ++i)
        QCOMPARE(exchange(port, {get("/api/state?token=" + never, host)}, 0, QHostAddress("127.0.0.9")).status, 401);
    // The right code is refused here, which proves that the five codes before it were counted.
    QCOMPARE(exchange(port, {get("/api/state?token=" + newCode, host)}, 0, QHostAddress("127.0.0.9")).status, 429);
}

void TestPhoneRemoteServer::browserExtrasDoNotCount()
{
    // An open page polls while its browser asks for icons and the page itself
    // without the code: none of that is a guess.
    const quint16 port = m_server->port();
    // Each round has one request with the code and four without. Over 60 rounds that makes 240
    // requests without a code, far more than any limit would let pass if they counted.
    for (int i = 0; i < 60; ++i) {
        QCOMPARE(exchange(port, {get("/api/state", m_host, "X-NimbTV-Token: " + m_token + "\r\n")}).status, 200);
        QCOMPARE(exchange(port, {get("/favicon.ico", m_host)}).status, 404);
        QCOMPARE(exchange(port, {get("/apple-touch-icon.png", m_host)}).status, 404);
        // The query behind the icon path makes no difference to how the request is treated.
        QCOMPARE(exchange(port, {get("/apple-touch-icon-precomposed.png?size=180", m_host)}).status, 404);
        QCOMPARE(exchange(port, {get("/", m_host)}).status, 401);
    }
    // One call per round, made by the request that carried the code.
    QCOMPARE(m_stateCalls, 60);
    QVERIFY(m_server->isRunning());
    QCOMPARE(m_server->currentPIN().toUtf8(), m_token);
    // The page names its icon itself, so a browser has no reason to ask.
    QVERIFY(PhoneRemoteHTML::render(m_server->currentPIN(), NimbLanguage::en).contains(QStringLiteral("<link rel=\"icon\" href=\"data:,\">")));
}

void TestPhoneRemoteServer::startStop()
{
    // Noted now because port() returns 0 once the server has stopped, and the old port is tried
    // further down.
    const quint16 port = m_server->port();
    // Four digits and no leading zero, so 1000 to 9999.
    QVERIFY(QRegularExpression(QStringLiteral("^[1-9][0-9]{3}$")).match(m_server->currentPIN()).hasMatch());
    m_server->stop();
    QVERIFY(!m_server->isRunning());
    QVERIFY(m_server->currentPIN().isEmpty());
    QVERIFY(!m_server->remoteURLString());
    QCOMPARE(m_server->port(), quint16(0));
    // Gives the event loop time to finish the closing before the port is tried.
    QTest::qWait(50);
    QVERIFY(refusesConnections(port));

    // Without callbacks the fallback snapshot answers.
    const QByteArray host = startAgain(*m_server);
    QVERIFY(!host.isEmpty());
    const HttpReply reply = exchange(m_server->port(), {get("/api/state?token=" + m_server->currentPIN().toUtf8(), host)});
    QCOMPARE(reply.status, 200);
    // Reading the reply back gives exactly the fallback snapshot, so nothing is lost or added on
    // the way through JSON.
    QCOMPARE(PhoneRemoteStateSnapshot::fromJson(reply.body), PhoneRemoteStateSnapshot::fallback());
}

void TestPhoneRemoteServer::stopRefusesOpenConnection()
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_server->port());
    QVERIFY(socket.waitForConnected(2000));
    // The request line with the right code, but no end of headers: the server has to keep this
    // connection open and wait.
    socket.write("GET /api/state?token=" + m_token + " HTTP/1.1\r\n");
    socket.flush();
    // The server accepts only while the event loop runs. Stopping before the connection is counted
    // would test a client that was never let in.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnectionCount(), 1, 3000);
    m_server->stop();
    // Completes the request after the stop. The connection still gets an answer, but the code that
    // was right when it was sent no longer counts.
    socket.write("Host: " + m_host + "\r\n\r\n");
    socket.flush();
    QByteArray received;
    // Each attempt adds what has arrived to received, so a reply that comes in parts is put
    // together across the retries.
    QTRY_VERIFY_WITH_TIMEOUT((received += socket.readAll()).contains("\r\n\r\n"), 3000);
    QVERIFY2(received.startsWith("HTTP/1.1 401 "), received.left(40).constData());
    QCOMPARE(m_stateCalls, 0);
}

void TestPhoneRemoteServer::portInUseReportsFailure()
{
    // A second server on the port that m_server still holds, so the system refuses to let it
    // listen.
    PhoneRemoteServer second;
    second.setListenAddress(QHostAddress::LocalHost, QStringLiteral("127.0.0.1"));
    std::optional<PhoneRemoteReadyResult> result;
    second.start(m_server->port(), {}, {}, [&](const PhoneRemoteReadyResult &r) { result = r; });
    QVERIFY(result);
    // The failure is reported through the same callback as a success, with the error set and no
    // address, and the server is left as if it had not been started.
    QCOMPARE(result->error, std::optional(PhoneRemoteServerError::ListenFailed));
    QVERIFY(!result->address);
    QVERIFY(!second.isRunning());
    QVERIFY(!second.remoteURLString());
    QVERIFY(!phoneRemoteServerErrorDescription(PhoneRemoteServerError::ListenFailed).isEmpty());
}

void TestPhoneRemoteServer::fullServerMakesRoom_data()
{
    // crowdPaired: the addresses filling the server have shown the right code. loneWaiterFirst: a
    // connection from an address of its own is opened before them. status: what the phone that
    // comes last is given.
    QTest::addColumn<bool>("crowdPaired");
    QTest::addColumn<bool>("loneWaiterFirst");
    QTest::addColumn<int>("status");
    // Idle connections from addresses that never showed the code: the
    // longest-open one of the busiest address gives way to the phone.
    QTest::newRow("idle crowd") << false << false << 200;
    // A phone's own connection that waits (for a slow network) is not the
    // one cut, though it is the oldest: its address holds one place, the
    // crowd's sixteen each.
    QTest::newRow("lone waiter is spared") << false << true << 200;
    // Phones that have shown the code keep every place they hold.
    QTest::newRow("paired crowd") << true << false << 503;
}

void TestPhoneRemoteServer::fullServerMakesRoom()
{
    QFETCH(bool, crowdPaired);
    QFETCH(bool, loneWaiterFirst);
    QFETCH(int, status);
    // Idle connections are kept as long as this test needs them.
    m_server->setRequestLineTimeoutMs(60'000);
    // Both limits are raised, since either of them would cut the idle connections and so free
    // places by itself.
    m_server->setHeaderTimeoutMs(60'000);
    const QByteArray state = get("/api/state?token=" + m_token, m_host);
    // Keeps the sockets open and in the order of opening, so an index tells how old a connection
    // is compared with the others.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    const auto open = [&](const QHostAddress &from) {
        auto s = std::make_unique<QTcpSocket>();
        s->bind(from);
        s->connectToHost(QHostAddress::LocalHost, m_server->port());
        idle.push_back(std::move(s));
    };
    // Waits until this connection is accepted, which makes it the oldest of all for certain.
    if (loneWaiterFirst) {
        open(QHostAddress(QStringLiteral("127.0.3.1")));
        QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnectionCount(), 1, 5000);
    }
    const int perAddress = PhoneRemoteServer::kMaxConnectionsPerAddress;
    // Goes on to a new address whenever one has its full share, until the server holds as many
    // connections as it can. With the lone waiter in place the last address gets one fewer.
    for (int a = 0; int(idle.size()) < PhoneRemoteServer::kMaxConnections; ++a) {
        const QHostAddress from(QStringLiteral("127.0.4.%1").arg(a + 1));
        // One successful request with the code is what pairs an address. It is made before the
        // idle connections so that it still finds a free place.
        if (crowdPaired)
            QCOMPARE(exchange(m_server->port(), {state}, 0, from).status, 200);
        // Each batch is accepted before the next (the listen backlog).
        for (int i = 0; i < perAddress && int(idle.size()) < PhoneRemoteServer::kMaxConnections; ++i)
            open(from);
        QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnectionCount(), int(idle.size()), 5000);
    }
    // With a lone waiter at index 0 the oldest connection of the crowd is at index 1.
    const int firstOfCrowd = loneWaiterFirst ? 1 : 0;
    for (const auto &s : idle)
        QCOMPARE(s->state(), QAbstractSocket::ConnectedState);

    QCOMPARE(exchange(m_server->port(), {state}).status, status);
    QTest::qWait(100); // a cut shows on the client side
    QList<int> cut;
    for (int i = 0; i < int(idle.size()); ++i) {
        if (idle[i]->state() != QAbstractSocket::ConnectedState)
            cut.append(i);
    }
    // Just one connection gives way, and it is the oldest of the crowd. If the phone is refused,
    // nobody is cut.
    QCOMPARE(cut, status == 200 ? QList<int>{firstOfCrowd} : QList<int>{});
    // The phone's own connection is closed again by now, so a cut leaves the server one short of
    // full.
    QCOMPARE(m_server->openConnectionCount(), PhoneRemoteServer::kMaxConnections - int(cut.size()));
    if (status == 503) {
        // Destroying the sockets closes them. Once the places are free the same request is served,
        // so the 503 was due to the lack of room alone.
        idle.clear();
        QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnectionCount(), 0, 5000);
        QCOMPARE(exchange(m_server->port(), {state}).status, 200);
    }
}

void TestPhoneRemoteServer::connectionsCappedPerAddress()
{
    // One peer opens many connections and keeps them: it holds its own share
    // and no more, and everyone else is served.
    const QByteArray requestLine = "GET /api/state?token=" + m_token + " HTTP/1.1\r\n";
    const QHostAddress greedy(QStringLiteral("127.0.0.2"));
    int refusedGreedy = 0;
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 40; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->bind(greedy);
        // The raw pointer is captured because the owning one is moved into held below; the socket
        // itself stays where it is.
        connect(s.get(), &QTcpSocket::readyRead, this, [&refusedGreedy, socket = s.get()] {
            if (socket->readAll().startsWith("HTTP/1.1 503 "))
                ++refusedGreedy;
        });
        s->connectToHost(QHostAddress::LocalHost, m_server->port());
        QVERIFY(s->waitForConnected(2000));
        s->write(requestLine); // a whole request line: held until the request time-out
        held.push_back(std::move(s));
    }
    // With a share of 16 places, 40 - 16 = 24 connections are turned away.
    QTRY_COMPARE_WITH_TIMEOUT(refusedGreedy, 40 - PhoneRemoteServer::kMaxConnectionsPerAddress, 5000);
    QCOMPARE(m_server->openConnectionCount(), PhoneRemoteServer::kMaxConnectionsPerAddress);
    QCOMPARE(exchange(m_server->port(), {get("/api/state?token=" + m_token, m_host)}).status, 200);
    QCOMPARE(exchange(m_server->port(), {get("/api/state?token=" + m_token, m_host)}, 0, QHostAddress("127.0.0.3")).status,
             200);
    // The address at its limit is refused even with the right code, while the server as a whole
    // still has room for the two before it.
    QCOMPARE(exchange(m_server->port(), {get("/api/state?token=" + m_token, m_host)}, 0, greedy).status, 503);
    // A place freed is a place the peer may use again.
    held.front()->abort();
    // The server learns of the abort through the event loop, so the count drops a moment later.
    QTRY_COMPARE(m_server->openConnectionCount(), PhoneRemoteServer::kMaxConnectionsPerAddress - 1);
    QCOMPARE(exchange(m_server->port(), {get("/api/state?token=" + m_token, m_host)}, 0, greedy).status, 200);
}

void TestPhoneRemoteServer::silentConnectionsCutAfterTwoSeconds()
{
    // Started before the first connect, so the time measured cannot be shorter than the age of any
    // of the three connections.
    QElapsedTimer clock;
    clock.start();
    // Three stages of a request: nothing sent, part of the request line, and a complete request
    // line without the end of the headers.
    QTcpSocket silent, partial, lineSent;
    for (QTcpSocket *s : {&silent, &partial, &lineSent}) {
        s->connectToHost(QHostAddress::LocalHost, m_server->port());
        QVERIFY(s->waitForConnected(2000));
    }
    partial.write("GET /api/sta");
    lineSent.write("GET /api/state?token=" + m_token + " HTTP/1.1\r\n");
    QTRY_COMPARE(m_server->openConnectionCount(), 3);
    // No whole request line after 2 s: cut. A whole line buys the rest of the
    // request's time.
    QTRY_VERIFY_WITH_TIMEOUT(silent.state() == QAbstractSocket::UnconnectedState
                                 && partial.state() == QAbstractSocket::UnconnectedState,
                             6000);
    // 100 ms of slack for timer inaccuracy; this catches a cut that comes much too early.
    QVERIFY(clock.elapsed() >= PhoneRemoteServer::kRequestLineTimeoutMs - 100);
    // Even a client that never sent a byte is told the reason before the connection is closed.
    QVERIFY(silent.readAll().startsWith("HTTP/1.1 408 "));
    QCOMPARE(lineSent.state(), QAbstractSocket::ConnectedState);
    // The client sees the cut before the server has counted the close: the
    // server lets go of a connection once its peer has closed too.
    QTRY_COMPARE(m_server->openConnectionCount(), 1);
    // Completes the request on the connection that was spared, to show that it is still served and
    // not merely open.
    lineSent.write("Host: " + m_host + "\r\n\r\n");
    QByteArray received;
    QTRY_VERIFY_WITH_TIMEOUT((received += lineSent.readAll()).contains("\r\n\r\n"), 5000);
    QVERIFY2(received.startsWith("HTTP/1.1 200 "), received.left(40).constData());
}

void TestPhoneRemoteServer::trickledRequestReadOnce()
{
    // A request of some 40 KB arriving a byte at a time: every byte is read
    // once, not the whole request again for each one.
    QByteArray padding;
    // 60 lines of about 212 bytes come to some 12.7 KB: enough to make repeated scanning show, yet
    // inside the limits of 16 KiB and 100 fields, so that the request is accepted.
    for (int i = 0; i < 60; ++i)
        padding += "X-Pad-" + QByteArray::number(i) + ": " + QByteArray(200, 'p') + "\r\n";
    const QByteArray body = R"({"action":"add_channel","value":")" + QByteArray(280, 'k') + R"("})";
    // The blank line occurs once, at the end of the head. Putting the padding there and closing
    // with a new blank line leaves the body and its Content-Length as they were.
    const QByteArray request = postCommand(m_host, m_token, body).replace("\r\n\r\n", "\r\n" + padding + "\r\n");
    const qint64 before = m_server->requestBytesExamined();

    QTcpSocket socket;
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket.connectToHost(QHostAddress::LocalHost, m_server->port());
    QVERIFY(socket.waitForConnected(2000));
    // Handling events after every byte gives the server the chance to read in tiny steps, which is
    // the worst case for a parser that starts over at each read.
    for (char byte : request) {
        socket.write(&byte, 1);
        socket.flush();
        QCoreApplication::processEvents();
    }
    QByteArray received;
    QTRY_VERIFY_WITH_TIMEOUT((received += socket.readAll()).contains("\r\n\r\n"), 10000);
    QVERIFY2(received.startsWith("HTTP/1.1 200 "), received.left(40).constData());
    QCOMPARE(m_commands.size(), 1);
    // Twice the request size leaves room for looking at some bytes a second time. Starting over
    // for each of n bytes would come to about n * n / 2, tens of millions for this request.
    const qint64 examined = m_server->requestBytesExamined() - before;
    QVERIFY2(examined <= 2 * request.size(), qPrintable(QStringLiteral("%1 bytes looked at for %2").arg(examined).arg(request.size())));
}

void TestPhoneRemoteServer::trickledBodyCutAtTheLimit()
{
    // Shortened so that the body, some 50 bytes at 100 ms each or about 5 s, cannot be complete in
    // time.
    m_server->setHeaderTimeoutMs(1500);
    const QByteArray full = postCommand(m_host, m_token, R"({"action":"mute","value":"........................"})");
    const qsizetype split = full.indexOf("\r\n\r\n") + 4;
    QElapsedTimer clock;
    clock.start();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_server->port());
    QVERIFY(socket.waitForConnected(2000));
    // The whole head arrives at once, so the only thing the time-out can still act on is the body.
    socket.write(full.left(split));
    // The body comes a byte every 100 ms: it never completes in time.
    QByteArray received;
    // Ends as soon as a reply is there or the connection is gone. If each byte started the
    // time-out afresh, the body would get through and the reply would be 200 instead of 408.
    for (qsizetype i = split; i < full.size() && socket.state() == QAbstractSocket::ConnectedState; ++i) {
        socket.write(full.mid(i, 1));
        QTest::qWait(100);
        received += socket.readAll();
        if (received.contains("\r\n\r\n"))
            break;
    }
    QTRY_VERIFY_WITH_TIMEOUT((received += socket.readAll()).contains("\r\n\r\n"), 5000);
    QVERIFY2(received.startsWith("HTTP/1.1 408 "), received.left(40).constData());
    // 1400 for a limit of 1500 allows for timer inaccuracy.
    QVERIFY(clock.elapsed() >= 1400);
    // The incomplete command must not have been passed on, not even with the part of the value
    // that arrived.
    QVERIFY(m_commands.isEmpty());
}

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included below
// it; without that its meta-object code would be missing when linking.
NIMB_TEST_GUILESS_MAIN(TestPhoneRemoteServer)
#include "tst_phone_remote_server.moc"
