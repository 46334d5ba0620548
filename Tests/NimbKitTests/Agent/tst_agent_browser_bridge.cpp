// The agent browser bridge over HTTP against a fake agent browser on 127.0.0.1:
// the token file, the request form, replies and errors, the look-up with its
// release, and opening a link.

#include "NimbAgentBrowserBridge.h"
#include "NimbAwait.h"
#include "NimbLoopbackHttpServer.h"
#include "NimbTestMain.h"

#include <QJsonDocument>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

namespace {

using Request = NimbLoopbackHttpServer::Request;
using Response = NimbLoopbackHttpServer::Response;

// The body is passed on byte for byte, so a row can serve text that is not JSON, or nothing, still
// labelled as JSON.
Response json(int status, const QByteArray &body)
{
    Response r;
    r.status = status;
    r.headers = {{"Content-Type", "application/json"}};
    r.body = body;
    return r;
}

// An empty body, or one that is not a JSON object, comes out as an empty object, so a comparison
// with filled fields fails instead of crashing.
QJsonObject bodyOf(const Request &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

// init() gives each test, and each data row, its own server, folder and bridge, so request counts
// start from zero and a route set in one test cannot leak into the next.
class TestAgentBrowserBridge : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void tokenFile_data();
    void tokenFile();
    void requestForm();
    void replies_data();
    void replies();
    void tokenStaysHomeWhenNothingAnswers();
    void health_data();
    void health();
    void lookUpWaitsForItsRelease();
    void lookUpTakesTheOpenSnapshot();
    void failedOpenSendsNoRelease();
    void failedSnapshotStillReleases();
    void externalLinks();

private:
    // The default mode is owner read and write without group or other bits, the one that
    // tokenFile() shows being accepted.
    void writeToken(const QByteArray &token, QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner);
    // Empty when the call failed. If an error pointer is given, it is overwritten by every call.
    std::optional<QJsonObject> callOnce(const QString &path, const QByteArray &method, std::optional<QJsonObject> body,
                                        std::optional<NimbAgentBrowserError> *error = nullptr);
    QList<Request> requestsTo(const QString &path) const;

    std::unique_ptr<NimbLoopbackHttpServer> m_browser;
    // The bridge holds a plain pointer to this manager, so the manager has to outlive it;
    // cleanup() resets the bridge first for that reason.
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<NimbAgentBrowserBridge> m_bridge;
    // 22 characters long, above the minimum of 16 that tokenFile_data() pins down.
    const QByteArray m_token = "0123456789abcdef-token";
};

void TestAgentBrowserBridge::init()
{
    m_browser = std::make_unique<NimbLoopbackHttpServer>();
    QVERIFY(m_browser->listen());
    // The bridge probes this path before a call, so without a healthy answer here the other tests
    // would fail before their own route is reached. A test that needs a bad probe routes the path
    // again.
    m_browser->route(QStringLiteral("/api/health"), json(200, R"({"ok":true,"version":"1.4"})"));
    m_network = std::make_unique<QNetworkAccessManager>();
    m_folder = std::make_unique<QTemporaryDir>();
    // The token file does not exist yet at this point, and tokenFile() rewrites it later still, so
    // the tests count on the bridge reading it when a call is made and not when it is built.
    m_bridge = std::make_unique<NimbAgentBrowserBridge>(m_browser->port(), m_folder->path(), m_network.get());
    writeToken(m_token);
}

void TestAgentBrowserBridge::cleanup()
{
    // Users go before what they use: the bridge first, as it points at the network manager, then
    // the manager, whose connections end at the server.
    m_bridge.reset();
    m_network.reset();
    m_browser.reset();
    m_folder.reset();
}

void TestAgentBrowserBridge::writeToken(const QByteArray &token, QFile::Permissions permissions)
{
    QFile file(m_folder->filePath(QStringLiteral("token")));
    // Starts from a fresh file, so neither the old text nor the old mode carries over. The result
    // is ignored because init() gets here before there is a file.
    file.remove();
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(token);
    file.close();
    // Set explicitly after writing, so the mode under test does not depend on the umask of the
    // process running the tests.
    QVERIFY(file.setPermissions(permissions));
}

std::optional<QJsonObject> TestAgentBrowserBridge::callOnce(const QString &path, const QByteArray &method,
                                                            std::optional<QJsonObject> body,
                                                            std::optional<NimbAgentBrowserError> *error)
{
    // Blocks until the call has settled, so a test can look at the server's log straight
    // afterwards.
    auto settled = nimbAwait(m_bridge->call(path, method, body, 5));
    if (error)
        *error = settled.errorAs<NimbAgentBrowserError>();
    return settled.value;
}

QList<Request> TestAgentBrowserBridge::requestsTo(const QString &path) const
{
    // Keeps the order of the server's log; the tests rely on that when they take first() or last()
    // as the earlier or later request.
    QList<Request> out;
    for (const Request &r : m_browser->requests()) {
        if (r.path == path)
            out << r;
    }
    return out;
}

void TestAgentBrowserBridge::tokenFile_data()
{
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<int>("permissions");
    QTest::addColumn<bool>("used");
    const int owner = int(QFile::ReadOwner | QFile::WriteOwner);
    // The raw text has 18 bytes, 2 spaces + 15 characters + 1 newline, and is still refused: the
    // length is counted after trimming. The next row has 16 left after trimming and passes.
    QTest::newRow("15 characters") << QByteArray("  123456789012345\n") << owner << false;
    QTest::newRow("16 characters") << QByteArray("\n1234567890123456  ") << owner << true;
    // The text is the same length as in the accepted row, so here and in the next row the extra
    // permission bit alone decides.
    QTest::newRow("readable by the group") << QByteArray("1234567890123456") << int(owner | QFile::ReadGroup) << false;
    QTest::newRow("readable by others") << QByteArray("1234567890123456") << int(owner | QFile::ReadOther) << false;
}

void TestAgentBrowserBridge::tokenFile()
{
    QFETCH(QByteArray, token);
    QFETCH(int, permissions);
    QFETCH(bool, used);
    writeToken(token, QFile::Permissions(permissions));
    // Routed for the refused rows too, so a call sent by mistake would succeed and be noticed.
    m_browser->route(QStringLiteral("/api/agent/ping"), json(200, R"({"pong":true})"));
    std::optional<NimbAgentBrowserError> error;
    const auto reply = callOnce(QStringLiteral("/api/agent/ping"), "POST", QJsonObject(), &error);
    if (used) {
        QVERIFY(reply);
        QCOMPARE(requestsTo(QStringLiteral("/api/agent/ping")).first().header("Authorization"),
                 "Bearer " + token.trimmed());
    } else {
        QVERIFY(error);
        // The 401 is made by the bridge itself. The log is empty down to the health probe, so the
        // token file is checked before anything is sent.
        QCOMPARE(error->code(), 401);
        QCOMPARE(error->description(), QStringLiteral("NimbAgentBrowser API token not found (~/.nimbagentbrowser/token)."));
        QCOMPARE(m_browser->requests().size(), 0);
    }
}

void TestAgentBrowserBridge::requestForm()
{
    m_browser->route(QStringLiteral("/api/agent/list"), json(200, R"({"agents":[]})"));
    // No leading slash: the same path; a GET carries no body but still its type.
    QVERIFY(callOnce(QStringLiteral("api/agent/list"), "GET", QJsonObject{{QStringLiteral("x"), 1}}));
    const Request get = requestsTo(QStringLiteral("/api/agent/list")).first();
    QCOMPARE(get.method, QByteArray("GET"));
    QCOMPARE(get.target, QByteArray("/api/agent/list"));
    QVERIFY(get.body.isEmpty());
    QCOMPARE(get.header("Content-Type"), QByteArray("application/json"));
    QVERIFY(callOnce(QStringLiteral("/api/agent/list"), "POST", QJsonObject{{QStringLiteral("x"), 1}}));
    // Both calls share one path, so last() is the POST and first() above was the GET.
    QCOMPARE(bodyOf(requestsTo(QStringLiteral("/api/agent/list")).last()), (QJsonObject{{QStringLiteral("x"), 1}}));
    // The health probe before each call carries no token.
    for (const Request &probe : requestsTo(QStringLiteral("/api/health")))
        QVERIFY(probe.header("Authorization").isEmpty());
    // Two calls, two probes: the result of the first probe is not kept for the second call.
    QCOMPARE(requestsTo(QStringLiteral("/api/health")).size(), 2);
}

void TestAgentBrowserBridge::replies_data()
{
    // An error status yields the reply's "error" if that is text, otherwise "HTTP " and the
    // status. A 200 yields a JSON object, which is empty when the body holds none, as with an
    // empty body or an array.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("code"); // 0: success
    QTest::addColumn<QString>("description");
    QTest::newRow("404 with its text") << 404 << QByteArray(R"({"error":"No such agent"})") << 404 << "No such agent";
    QTest::newRow("500 not json") << 500 << QByteArray("<html>oops</html>") << 500 << "HTTP 500";
    // "error" is present but is an object, so the description falls back to the status: 409 gives
    // "HTTP 409".
    QTest::newRow("error not text") << 409 << QByteArray(R"({"error":{"why":1}})") << 409 << "HTTP 409";
    QTest::newRow("200 empty") << 200 << QByteArray() << 0 << "";
    QTest::newRow("200 array") << 200 << QByteArray("[1,2]") << 0 << "";
}

void TestAgentBrowserBridge::replies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, code);
    QFETCH(QString, description);
    m_browser->route(QStringLiteral("/api/agent/thing"), json(status, body));
    std::optional<NimbAgentBrowserError> error;
    const auto reply = callOnce(QStringLiteral("/api/agent/thing"), "POST", std::nullopt, &error);
    // A success row checks that the reply is present and empty; a missing reply would mean that
    // the call had failed.
    if (code == 0) {
        QVERIFY(reply);
        QCOMPARE(*reply, QJsonObject());
        return;
    }
    QVERIFY(error);
    QCOMPARE(error->code(), code);
    QCOMPARE(error->description(), description);
}

// The token may leave only after a healthy probe. With the probe answering 503, the call has to
// fail before the request that would carry the token is made.
void TestAgentBrowserBridge::tokenStaysHomeWhenNothingAnswers()
{
    m_browser->route(QStringLiteral("/api/health"), json(503, "{}"));
    std::optional<NimbAgentBrowserError> error;
    QVERIFY(!callOnce(QStringLiteral("/api/agent/open"), "POST", QJsonObject(), &error));
    QCOMPARE(error->code(), 503);
    // Covers the whole log, the probe included, so the token must not slip out with the probe
    // either.
    for (const Request &r : m_browser->requests())
        QVERIFY(r.header("Authorization").isEmpty());
    QCOMPARE(requestsTo(QStringLiteral("/api/agent/open")).size(), 0);
}

void TestAgentBrowserBridge::health_data()
{
    // Running takes a 200 whose "ok" is the JSON value true. The text "true" does not count, and
    // neither does a 204, although that is a success status.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("version");
    QTest::newRow("ok without version") << 200 << QByteArray(R"({"ok":true})") << true << "";
    QTest::newRow("ok with version") << 200 << QByteArray(R"({"ok":true,"version":"2.0"})") << true << "2.0";
    QTest::newRow("ok as text") << 200 << QByteArray(R"({"ok":"true"})") << false << "";
    QTest::newRow("204") << 204 << QByteArray() << false << "";
    QTest::newRow("not json") << 200 << QByteArray("up") << false << "";
}

void TestAgentBrowserBridge::health()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    m_browser->route(QStringLiteral("/api/health"), json(status, body));
    const NimbAgentBrowserHealth health = nimbAwait(m_bridge->checkHealth()).take();
    // QTEST compares with the row's column of that name, which is why these two columns are not
    // fetched above.
    QTEST(health.running, "running");
    // A missing version is turned into an empty string to fit the column, so this check does not
    // tell a missing version from an empty one.
    QTEST(health.version.value_or(QString()), "version");
}

void TestAgentBrowserBridge::lookUpWaitsForItsRelease()
{
    // Neither this reply nor the snapshot's holds any page text. That takes the look-up through
    // all three requests and ends in the plain "Loaded …" sentence.
    m_browser->route(QStringLiteral("/api/agent/open"), json(200, R"({"ok":true})"));
    m_browser->route(QStringLiteral("/api/agent/snapshot"), json(200, R"({"ok":true})"));
    // The release is answered 300 ms after it arrives.
    QElapsedTimer sinceRelease;
    m_browser->route(QStringLiteral("/api/agent/release"), [&sinceRelease](const Request &) {
        // Started on arrival and not on sending the answer, so the time measured below includes
        // the whole delay. The timer is captured by reference and outlives the look-up, which is
        // awaited in this function.
        sinceRelease.start();
        Response slow = json(200, R"({"ok":true})");
        slow.delayMs = 300;
        return slow;
    });
    const QString text = nimbAwait(m_bridge->ephemeralWebLookup(QStringLiteral("https://example.org/a"), QStringLiteral("agent-7"))).take();
    QCOMPARE(text, QStringLiteral("Loaded https://example.org/a via NimbAgentBrowser."));
    // The look-up returned only once the release was answered (a lower bound).
    QVERIFY(sinceRelease.isValid());
    // 10 ms less than the 300 ms delay, as slack for timer precision.
    QVERIFY(sinceRelease.elapsed() >= 290);
    const QList<Request> release = requestsTo(QStringLiteral("/api/agent/release"));
    QCOMPARE(release.size(), 1);
    // Whole objects are compared, so an extra field fails as well. deleteProfile marks the release
    // of a look-up; the one after an opened link, in externalLinks(), goes without it.
    QCOMPARE(bodyOf(release.first()), (QJsonObject{{QStringLiteral("agentId"), QStringLiteral("agent-7")},
                                                   {QStringLiteral("deleteProfile"), true}}));
    const QJsonObject open = bodyOf(requestsTo(QStringLiteral("/api/agent/open")).first());
    QCOMPARE(open, (QJsonObject{{QStringLiteral("agentId"), QStringLiteral("agent-7")},
                                {QStringLiteral("url"), QStringLiteral("https://example.org/a")},
                                {QStringLiteral("ephemeral"), true},
                                {QStringLiteral("snapshot"), true},
                                {QStringLiteral("tokenMode"), QStringLiteral("max")},
                                {QStringLiteral("focus"), false},
                                {QStringLiteral("aiClient"), QStringLiteral("rivirado")}}));
    QCOMPARE(bodyOf(requestsTo(QStringLiteral("/api/agent/snapshot")).first()),
             (QJsonObject{{QStringLiteral("agentId"), QStringLiteral("agent-7")}, {QStringLiteral("format"), QStringLiteral("compact")}}));
}

void TestAgentBrowserBridge::lookUpTakesTheOpenSnapshot()
{
    // Page text already in the open reply makes the snapshot request needless, but the release is
    // still sent.
    m_browser->route(QStringLiteral("/api/agent/open"), json(200, R"({"snapshot":{"compactText":"PAGE: A | u"}})"));
    m_browser->route(QStringLiteral("/api/agent/release"), json(200, "{}"));
    QCOMPARE(nimbAwait(m_bridge->ephemeralWebLookup(QStringLiteral("u"), QStringLiteral("a"))).take(), QStringLiteral("PAGE: A | u"));
    QCOMPARE(requestsTo(QStringLiteral("/api/agent/snapshot")).size(), 0);
    QCOMPARE(requestsTo(QStringLiteral("/api/agent/release")).size(), 1);
    // The snapshot's "text" when it has no compact text.
    m_browser->route(QStringLiteral("/api/agent/open"), json(200, R"({"snapshot":{"compactText":""}})"));
    m_browser->route(QStringLiteral("/api/agent/snapshot"), json(200, R"({"compactText":"","text":"plain"})"));
    QCOMPARE(nimbAwait(m_bridge->ephemeralWebLookup(QStringLiteral("u"), QStringLiteral("a"))).take(), QStringLiteral("plain"));
}

// The release belongs to a successful open. If the open is refused, the server's own error text is
// passed on and no release follows.
void TestAgentBrowserBridge::failedOpenSendsNoRelease()
{
    m_browser->route(QStringLiteral("/api/agent/open"), json(404, R"({"error":"Unknown agent"})"));
    const auto error = nimbAwait(m_bridge->ephemeralWebLookup(QStringLiteral("u"), QStringLiteral("a"))).errorAs<NimbAgentBrowserError>();
    QCOMPARE(error->description(), QStringLiteral("Unknown agent"));
    QCOMPARE(requestsTo(QStringLiteral("/api/agent/release")).size(), 0);
}

void TestAgentBrowserBridge::failedSnapshotStillReleases()
{
    m_browser->route(QStringLiteral("/api/agent/open"), json(200, "{}"));
    m_browser->route(QStringLiteral("/api/agent/snapshot"), json(500, R"({"error":"renderer crashed"})"));
    // The release fails as well, yet the error reported below has to stay that of the snapshot and
    // must not turn into "HTTP 500".
    m_browser->route(QStringLiteral("/api/agent/release"), json(500, "{}"));
    const auto error = nimbAwait(m_bridge->ephemeralWebLookup(QStringLiteral("u"), QStringLiteral("a"))).errorAs<NimbAgentBrowserError>();
    QVERIFY(error);
    QCOMPARE(error->description(), QStringLiteral("renderer crashed"));
    QCOMPARE(requestsTo(QStringLiteral("/api/agent/release")).size(), 1);
}

void TestAgentBrowserBridge::externalLinks()
{
    m_browser->route(QStringLiteral("/api/agent/open"), json(200, "{}"));
    m_browser->route(QStringLiteral("/api/agent/release"), json(500, "{}"));
    // Still true although the release is answered with 500: the result depends on the open, not on
    // what follows it.
    QVERIFY(nimbAwait(m_bridge->openExternalLink(QStringLiteral("https://x/"), QStringLiteral("ag"), true)).take());
    QCOMPARE(bodyOf(requestsTo(QStringLiteral("/api/agent/open")).first()),
             (QJsonObject{{QStringLiteral("agentId"), QStringLiteral("ag")}, {QStringLiteral("url"), QStringLiteral("https://x/")},
                          {QStringLiteral("focus"), true}, {QStringLiteral("aiClient"), QStringLiteral("rivirado")}}));
    QCOMPARE(bodyOf(requestsTo(QStringLiteral("/api/agent/release")).first()), (QJsonObject{{QStringLiteral("agentId"), QStringLiteral("ag")}}));

    m_browser->clearLog();
    // A refused open comes back as false here, whereas the look-up reports it as an error.
    m_browser->route(QStringLiteral("/api/agent/open"), json(400, "{}"));
    QVERIFY(!nimbAwait(m_bridge->openExternalLink(QStringLiteral("https://x/"), QStringLiteral("ag"), false)).take());

    // The loop below expects GET requests alone, so the POSTs of the earlier parts have to leave
    // the log first.
    m_browser->clearLog();
    m_browser->route(QStringLiteral("/api/health"), json(500, "{}"));
    QVERIFY(!nimbAwait(m_bridge->openExternalLink(QStringLiteral("https://x/"), QStringLiteral("ag"), false)).take());
    // The open would be a POST, so a log of nothing but GETs shows that the failed probe stopped
    // it.
    for (const Request &r : m_browser->requests())
        QCOMPARE(r.method, QByteArray("GET"));
}

NIMB_TEST_GUILESS_MAIN(TestAgentBrowserBridge)
#include "tst_agent_browser_bridge.moc"
