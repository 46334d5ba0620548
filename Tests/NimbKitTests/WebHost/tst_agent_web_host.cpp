// The kit's in-process agent browser: off-screen QtWebEngine pages on loopback
// fixtures, driven by the web-page agent programs in their isolated world, the
// agent's web tools, the shared bridge's look-up, and one whole agent turn that
// clicks a fixture button on our page.

#include "NimbAgentBrowserBridge.h"
#include "NimbAgentChatEngine.h"
#include "NimbAgentWebHost.h"
#include "NimbAgentWebTools.h"
#include "NimbAwait.h"
#include "NimbCreditsAccountManager.h"
#include "NimbCreditsAccountStore.h"
#include "NimbLoopbackHttpServer.h"
#include "NimbPrivateSessionBus.h"
#include "NimbTestEnvironment.h"
#include "NimbWebPageAgentBridge.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>

namespace Bridge = NimbWebPageAgentBridge;

namespace {

using Request = NimbLoopbackHttpServer::Request;
using Response = NimbLoopbackHttpServer::Response;

// The fixture page lies beside this file.
QByteArray fixturePage()
{
    // A file that cannot be opened gives an empty array, which initTestCase reports as a failure
    // before a test runs.
    QFile file(NimbTestEnvironment::testsSourceDir() + QStringLiteral("/NimbKitTests/WebHost/agent_fixture.html"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Wraps HTML as a fixture response. The download route starts from it too and then replaces the
// headers.
Response page(const QByteArray &html)
{
    Response r;
    r.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    r.body = html;
    return r;
}

// Text that is not a JSON object gives an empty object, so its values read as false, 0 or an empty
// string and the caller's check fails.
QJsonObject parse(const QString &json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

// The reference of the snapshot line that holds `label`.
QString refOf(const QString &compact, const QString &label)
{
    for (const QString &line : compact.split(QLatin1Char('\n'))) {
        // The quotes around the label keep "Press me" from matching a longer label that begins the
        // same way. A line such as @e3 [button] "Press me" gives "@e3", the part before the first
        // space. Header and content lines do not start with "@e" and are skipped.
        if (line.startsWith(QLatin1String("@e")) && line.contains(QLatin1Char('"') + label + QLatin1Char('"')))
            return line.section(QLatin1Char(' '), 0, 0);
    }
    // No line carries the label; the null string equals no real reference.
    return QString();
}

// Builds one scripted model answer in the chat completions format, with a single choice. Without
// calls the tool_calls key is left out altogether, which makes the message a final answer.
NimbLoopbackHttpServer::Response chatReply(const QString &content, const QJsonArray &calls = {})
{
    QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), content}};
    if (!calls.isEmpty())
        message.insert(QStringLiteral("tool_calls"), calls);
    Response r;
    r.headers = {{"Content-Type", "application/json"}};
    r.body = QJsonDocument(QJsonObject{{QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("message"), message}}}}}).toJson();
    return r;
}

// In this format the arguments are a string that contains JSON, not a nested object, so they are
// serialized on their own first.
QJsonObject toolCall(const QString &id, const QString &name, const QJsonObject &arguments)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("type"), QStringLiteral("function")},
                       {QStringLiteral("function"),
                        QJsonObject{{QStringLiteral("name"), name},
                                    {QStringLiteral("arguments"), QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact))}}}};
}

} // namespace

// The session bus and the fixture server last for the whole run, while each test gets its own
// host. Pages are kept per agent id, "a" unless a test says otherwise. The helpers wait for the
// asynchronous host calls, so the tests read as plain sequences.
class TestAgentWebHost : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void openAnswersTheCompactSnapshot();
    void referencesPointIntoTheLatestSnapshot();
    void textTargetPrefersTheWholeText();
    void unchangedPageGivesAnUnchangedDiff();
    void fillReachesTheFrameworkTracker();
    void fillNeedsItsTarget();
    void programsStayOutOfThePagesReach();
    void onlyWebAddressesOpen();
    void localFilesAndDownloadsAreRefused();
    void toolsCapUntrustedInput();
    void riskyClickNeedsTheOwner();
    void sharedBridgeLooksUpAndReleases();
    void agentTurnClicksTheFixtureButton();

private:
    QString open(const QString &agent = QStringLiteral("a"));
    // Runs a bridge program in the isolated world and returns its answer, usually JSON for
    // parse().
    QString evaluate(const QString &program, const QString &agent = QStringLiteral("a"));
    // Runs a script in the page's own world. It shows what the page itself sees, and is how the
    // tests confirm that a program really changed something.
    QVariant mainWorld(const QString &script, const QString &agent = QStringLiteral("a"));
    QUrl fixture() const { return m_server->url(QStringLiteral("/page")); }

    // Declared first and so destroyed last, after the host and the server.
    NimbPrivateSessionBus m_bus;
    std::unique_ptr<NimbLoopbackHttpServer> m_server;
    std::unique_ptr<NimbAgentWebHost> m_host;
};

void TestAgentWebHost::initTestCase()
{
    QString why;
    // Started before the first host is built, so the host never meets the user's own session bus.
    if (!m_bus.start(&why))
        QFAIL(qPrintable(why));
    m_server = std::make_unique<NimbLoopbackHttpServer>();
    QVERIFY(m_server->listen());
    const QByteArray html = fixturePage();
    QVERIFY(!html.isEmpty());
    m_server->route(QStringLiteral("/page"), page(html));
    Response download = page("file body");
    // The attachment header makes the browser treat the answer as a download instead of showing it
    // as a page.
    download.headers = {{"Content-Type", "application/octet-stream"}, {"Content-Disposition", "attachment; filename=\"x.bin\""}};
    m_server->route(QStringLiteral("/download"), download);
}

// Tears down in the reverse order of use: the host with its pages first, then the server they load
// from, then the bus.
void TestAgentWebHost::cleanupTestCase()
{
    m_host.reset();
    m_server.reset();
    m_bus.stop();
}

// A new host for each test means no open page or reference list carries over from the one before.
void TestAgentWebHost::init()
{
    m_host = std::make_unique<NimbAgentWebHost>();
}

void TestAgentWebHost::cleanup()
{
    m_host.reset();
}

QString TestAgentWebHost::open(const QString &agent)
{
    return nimbAwait(m_host->open(agent, fixture())).take();
}

QString TestAgentWebHost::evaluate(const QString &program, const QString &agent)
{
    return nimbAwait(m_host->evaluate(agent, program)).take();
}

// runJavaScript answers later through a callback, so this turns the event loop until the value is
// there. After 20 seconds it warns and returns an invalid QVariant, which fails the caller's
// comparison.
QVariant TestAgentWebHost::mainWorld(const QString &script, const QString &agent)
{
    QVariant result;
    bool done = false;
    // The value of the last expression comes back. Scripts run only for their effect end in 1,
    // which returns a plain number instead of a DOM node or a promise.
    m_host->page(agent)->runJavaScript(script, QWebEngineScript::MainWorld, [&](const QVariant &v) {
        result = v;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 20000))
        qWarning("the page did not answer");
    return result;
}

void TestAgentWebHost::openAnswersTheCompactSnapshot()
{
    const QString text = open();
    QVERIFY2(text.startsWith(QStringLiteral("PAGE: Fixture | ") + fixture().toString() + QStringLiteral("\nREFS (")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("[button] \"Press me\"")));
    QVERIFY(text.contains(QStringLiteral("[input:text] \"Your name\"")) || text.contains(QStringLiteral("[input] \"Your name\"")));
    // A password field shows that it holds something, never what.
    QVERIFY2(text.contains(QStringLiteral("[input:password] val=\"••••\"")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("hunter2")));
    // An empty password field has no val part: its line ends right after the type, so empty and
    // filled fields can be told apart.
    QVERIFY(text.contains(QRegularExpression(QStringLiteral("@e\\d+ \\[input:password\\]\\n"))));
    QVERIFY(text.contains(QStringLiteral("[button] \"Delete chat\"")));
    // An element the user cannot see is not offered as a target.
    QVERIFY(!text.contains(QStringLiteral("Hidden button")));
    QVERIFY(text.contains(QStringLiteral("CONTENT:\nOrder desk")));
}

void TestAgentWebHost::referencesPointIntoTheLatestSnapshot()
{
    const QString first = open();
    const QString press = refOf(first, QStringLiteral("Press me"));
    QVERIFY(!press.isEmpty());
    // Clicking does not renumber anything; the references stay valid until the next snapshot is
    // taken.
    QVERIFY(parse(evaluate(Bridge::clickScript(press))).value(QStringLiteral("ok")).toBool());
    QCOMPARE(mainWorld(QStringLiteral("document.getElementById('out').textContent")).toString(), QStringLiteral("pressed 1"));
    // "@N" means "@eN".
    const QString digits = QLatin1Char('@') + press.mid(2);
    // If press is "@e7", mid(2) leaves "7" and digits is "@7". It reaches the same button, so the
    // page counts a second press.
    QCOMPARE(parse(evaluate(Bridge::clickScript(digits))).value(QStringLiteral("clicked")).toString(), QStringLiteral("Press me"));
    QCOMPARE(mainWorld(QStringLiteral("document.getElementById('out').textContent")).toString(), QStringLiteral("pressed 2"));

    // A new element first in the page shifts every reference of the next snapshot.
    mainWorld(QStringLiteral("document.querySelector('main').prepend(Object.assign(document.createElement('button'), {textContent: 'Newcomer'})); 1"));
    // The page has already changed, but the reference list is rebuilt only by this call.
    const QString second = nimbAwait(m_host->snapshot(QStringLiteral("a"))).take();
    // The new button stands first, so it takes @e1 and the elements after it move up by one.
    QCOMPARE(refOf(second, QStringLiteral("Newcomer")), QStringLiteral("@e1"));
    QVERIFY(refOf(second, QStringLiteral("Press me")) != press);
    // The old reference now names whatever stands at its place in the new list.
    const QString label = parse(evaluate(Bridge::inspectTargetScript(press))).value(QStringLiteral("label")).toString();
    // An empty label would mean that the old number found nothing, and the look-up below would
    // prove nothing.
    QVERIFY(!label.isEmpty());
    // Looking the label up in the new snapshot must lead back to the old number, which shows that
    // the program used the new list.
    QCOMPARE(refOf(second, label), press);
    // A reference from no snapshot finds nothing.
    QCOMPARE(parse(evaluate(Bridge::clickScript(QStringLiteral("@e999")))).value(QStringLiteral("error")).toString(),
             QStringLiteral("Target not found: @e999"));
}

void TestAgentWebHost::textTargetPrefersTheWholeText()
{
    open();
    // Case and outer spaces are ignored, so this equals the whole text "Press me" and wins over a
    // longer button text that merely contains those words.
    const QJsonObject result = parse(evaluate(Bridge::clickScript(QStringLiteral("text=  PRESS ME "))));
    QVERIFY(result.value(QStringLiteral("ok")).toBool());
    QCOMPARE(mainWorld(QStringLiteral("document.getElementById('out').textContent")).toString(), QStringLiteral("pressed 1"));
    // No button has exactly this text, so the match falls back to a part of the text and reaches
    // the longer button.
    QVERIFY(parse(evaluate(Bridge::clickScript(QStringLiteral("text=now please")))).value(QStringLiteral("ok")).toBool());
    QCOMPARE(mainWorld(QStringLiteral("document.getElementById('out').textContent")).toString(), QStringLiteral("the long one"));
}

// open() has already taken a snapshot, and that is the one the first difference is measured
// against.
void TestAgentWebHost::unchangedPageGivesAnUnchangedDiff()
{
    open();
    // The last argument asks for the difference from the previous snapshot instead of the full
    // page.
    const QString diff = Bridge::formatCompactSnapshot(evaluate(Bridge::snapshotScript(50, 2000, QStringLiteral("all"), true)));
    QCOMPARE(diff, QStringLiteral("PAGE (DIFF · UNCHANGED): Fixture | ") + fixture().toString()
                       + QStringLiteral("\nNo changes since previous snapshot."));
    mainWorld(QStringLiteral("document.getElementById('out').textContent = 'changed line'; 1"));
    // Read as raw JSON this time, to see that only the new line is reported as added.
    const QJsonObject changed = parse(evaluate(Bridge::snapshotScript(50, 2000, QStringLiteral("all"), true)));
    QCOMPARE(changed.value(QStringLiteral("unchanged")).toBool(), false);
    QCOMPARE(changed.value(QStringLiteral("addedText")).toString(), QStringLiteral("changed line"));
}

// Reads the text the page keeps for its own state, not the field's value: a value set without the
// page's handlers noticing would fill the field and leave that state behind.
void TestAgentWebHost::fillReachesTheFrameworkTracker()
{
    open();
    const QJsonObject result = parse(evaluate(Bridge::fillScript(QStringLiteral("#tracked"), QStringLiteral("Ada Lovelace"))));
    QCOMPARE(result.value(QStringLiteral("mode")).toString(), QStringLiteral("input"));
    // "Ada Lovelace" has 3 + 1 + 8 = 12 characters.
    QCOMPARE(result.value(QStringLiteral("length")).toInt(), 12);
    QCOMPARE(mainWorld(QStringLiteral("document.getElementById('state').textContent")).toString(), QStringLiteral("state=Ada Lovelace"));
}

void TestAgentWebHost::fillNeedsItsTarget()
{
    open();
    const QJsonObject missing = parse(evaluate(Bridge::fillScript(QStringLiteral("#nowhere"), QStringLiteral("x"))));
    QCOMPARE(missing.value(QStringLiteral("ok")).toBool(), false);
    QCOMPARE(missing.value(QStringLiteral("error")).toString(), QStringLiteral("Input element not found: #nowhere"));
    // The text meant for the missing field must not have landed in the composer.
    QCOMPARE(mainWorld(QStringLiteral("document.getElementById('composer').value")).toString(), QString());
    // Only an empty target falls back to the page's composer.
    QCOMPARE(parse(evaluate(Bridge::fillScript(QString(), QStringLiteral("hello")))).value(QStringLiteral("mode")).toString(),
             QStringLiteral("textarea"));
    QCOMPARE(mainWorld(QStringLiteral("document.getElementById('composer').value")).toString(), QStringLiteral("hello"));
    // The target exists but is a paragraph; the error names the tag it found, so the model can
    // choose another target.
    QCOMPARE(parse(evaluate(Bridge::fillScript(QStringLiteral("#out"), QStringLiteral("x")))).value(QStringLiteral("error")).toString(),
             QStringLiteral("Target is not an editable field (p)"));
}

void TestAgentWebHost::programsStayOutOfThePagesReach()
{
    open();
    // The isolated world shares the document with the page but has its own global variables. The
    // page therefore sees neither name and cannot read or change the reference list.
    QCOMPARE(mainWorld(QStringLiteral("typeof window.__nimbRefMap + ' ' + typeof window.__nimbLastSnapshot")).toString(),
             QStringLiteral("undefined undefined"));
    // Pop-ups are refused.
    QCOMPARE(mainWorld(QStringLiteral("String(window.open('/page'))")).toString(), QStringLiteral("null"));
    // The refused pop-up must not have become a page under another id either.
    QCOMPARE(m_host->agentIds(), QStringList{QStringLiteral("a")});
}

// Covers a local file, a script, inline data and text with no scheme at all. Each must fail with
// code 400 before a page exists, which the last check confirms.
void TestAgentWebHost::onlyWebAddressesOpen()
{
    for (const QString &address : {QStringLiteral("file:///etc/hostname"), QStringLiteral("javascript:alert(1)"),
                                   QStringLiteral("data:text/html,hi"), QStringLiteral("not an address")}) {
        const auto error = nimbAwait(m_host->open(QStringLiteral("a"), QUrl(address))).errorAs<NimbAgentBrowserError>();
        QVERIFY2(error, qPrintable(address));
        QCOMPARE(error->code(), 400);
    }
    QVERIFY(!m_host->isOpen(QStringLiteral("a")));
}

void TestAgentWebHost::localFilesAndDownloadsAreRefused()
{
    open();
    // Set up before the click, because the spy records only signals sent after it was created.
    QSignalSpy downloads(m_host.get(), &NimbAgentWebHost::downloadRefused);
    // The click itself succeeds; it is the navigation behind the link that must come to nothing.
    QVERIFY(parse(evaluate(Bridge::clickScript(QStringLiteral("#filelink")))).value(QStringLiteral("ok")).toBool());
    // Nothing of the file reaches the page, and the page stays.
    mainWorld(QStringLiteral("fetch('file:///etc/hostname').then(() => window.fileRead = 'read', () => window.fileRead = 'refused'); 1"));
    // Both branches of the promise set the variable, so polling ends either way. Until then the
    // value reads "undefined".
    QTRY_COMPARE(mainWorld(QStringLiteral("String(window.fileRead)")).toString(), QStringLiteral("refused"));
    QVERIFY(parse(evaluate(Bridge::clickScript(QStringLiteral("#dl")))).value(QStringLiteral("ok")).toBool());
    QTRY_COMPARE(downloads.count(), 1);
    QCOMPARE(downloads.first().first().toUrl().path(), QStringLiteral("/download"));
    // An unwanted navigation or file could still arrive late, so a short wait comes before
    // checking that nothing happened.
    QTest::qWait(300);
    QCOMPARE(m_host->page(QStringLiteral("a"))->url(), fixture());
    const QDir downloadFolder(m_host->profile()->downloadPath());
    // A download folder that was never created is as good as an empty one.
    QVERIFY(!downloadFolder.exists() || downloadFolder.entryList(QDir::Files).isEmpty());
}

// Tries the limits from both sides: one byte too many is refused, and exactly the limit is
// accepted.
void TestAgentWebHost::toolsCapUntrustedInput()
{
    open();
    NimbAgentWebTools tools(m_host.get(), QStringLiteral("a"));
    // Goes through execute() with a name and arguments, the same way as a call from the model.
    auto run = [&tools](const QString &name, AnySendableValue::Object arguments) {
        return nimbAwait(tools.execute(NimbAgentToolCall{QStringLiteral("1"), name, arguments})).take();
    };
    using V = AnySendableValue;
    // All characters are ASCII, so 1025 characters are 1025 bytes, one above the limit.
    const NimbAgentToolResult longTarget = run(QStringLiteral("click"), {{QStringLiteral("target"), V::string(QString(1025, QLatin1Char('a')))}});
    QVERIFY(!longTarget.ok);
    QVERIFY(longTarget.output.contains(QLatin1String("1024 bytes")));
    // 64 * 1024 + 1 is 65537 bytes, again one above the limit.
    const NimbAgentToolResult longValue = run(QStringLiteral("fill"), {{QStringLiteral("target"), V::string(QStringLiteral("#name"))},
                                                                       {QStringLiteral("value"), V::string(QString(64 * 1024 + 1, QLatin1Char('v')))}});
    QVERIFY(!longValue.ok);
    // Too long a value is refused whole; no shortened part of it may reach the field.
    QCOMPARE(mainWorld(QStringLiteral("document.getElementById('name').value")).toString(), QString());
    const NimbAgentToolResult atCap = run(QStringLiteral("fill"), {{QStringLiteral("target"), V::string(QStringLiteral("#name"))},
                                                                   {QStringLiteral("value"), V::string(QString(64 * 1024, QLatin1Char('v')))}});
    QVERIFY(atCap.ok);
    const NimbAgentToolResult localFile = run(QStringLiteral("open_page"), {{QStringLiteral("url"), V::string(QStringLiteral("file:///etc/hostname"))}});
    QVERIFY(!localFile.ok);
    // An unknown tool name gives a failed result that the model can read, not an exception.
    QCOMPARE(run(QStringLiteral("format_disk"), {}).ok, false);
    const NimbAgentToolResult snapshot = run(QStringLiteral("snapshot"), {{QStringLiteral("mode"), V::string(QStringLiteral("buttons"))}});
    QVERIFY(snapshot.ok);
    QVERIFY(snapshot.output.startsWith(QStringLiteral("PAGE: Fixture")));
    // The name field is an input, so the buttons mode must leave it out.
    QVERIFY(!snapshot.output.contains(QStringLiteral("Your name")));
}

// Sends the same call through three tool sets on one page: without a way to ask, with an owner who
// declines, and with one who agrees. Only the last may change the page, so the output text is read
// after each.
void TestAgentWebHost::riskyClickNeedsTheOwner()
{
    open();
    using V = AnySendableValue;
    // The selector itself says nothing about deleting, so the risk has to be judged from the
    // element found in the page.
    const NimbAgentToolCall deleteChat{QStringLiteral("1"), QStringLiteral("click"), {{QStringLiteral("target"), V::string(QStringLiteral("#del"))}}};
    NimbAgentWebTools alone(m_host.get(), QStringLiteral("a"));
    const NimbAgentToolResult refused = nimbAwait(alone.execute(deleteChat)).take();
    QVERIFY(!refused.ok);
    QVERIFY(refused.requiresHumanAction);
    QVERIFY(refused.output.contains(QStringLiteral("Delete chat")));
    // "idle" is the text before any button is pressed, so the click was held back and not merely
    // reported as refused.
    QCOMPARE(mainWorld(QStringLiteral("document.getElementById('out').textContent")).toString(), QStringLiteral("idle"));

    QStringList asked;
    // A coroutine lambda keeps its captures in the lambda object and not in the coroutine, so the
    // lambda and the list it refers to must outlive the awaited call.
    NimbAgentWebTools::ConfirmAction no = [&asked](QString label) -> QCoro::Task<bool> {
        asked << label;
        co_return false;
    };
    NimbAgentWebTools declining(m_host.get(), QStringLiteral("a"), no);
    QVERIFY(nimbAwait(declining.execute(deleteChat)).take().requiresHumanAction);
    QCOMPARE(asked.size(), 1);
    // Only the start is compared, since the question may carry more than the label.
    QVERIFY(asked.first().startsWith(QStringLiteral("Delete chat")));
    QCOMPARE(mainWorld(QStringLiteral("document.getElementById('out').textContent")).toString(), QStringLiteral("idle"));

    NimbAgentWebTools::ConfirmAction yes = [](QString) -> QCoro::Task<bool> { co_return true; };
    NimbAgentWebTools allowed(m_host.get(), QStringLiteral("a"), yes);
    QVERIFY(nimbAwait(allowed.execute(deleteChat)).take().ok);
    QCOMPARE(mainWorld(QStringLiteral("document.getElementById('out').textContent")).toString(), QStringLiteral("deleted"));
}

// Works on the shared host and not on m_host, so it cleans up its own ids: a look-up must close
// its page both after success and after a refused address.
void TestAgentWebHost::sharedBridgeLooksUpAndReleases()
{
    NimbAgentBrowserBridge *bridge = NimbAgentBrowserBridge::shared();
    QVERIFY(nimbAwait(bridge->checkHealth()).take().running);
    const QString text = nimbAwait(bridge->ephemeralWebLookup(fixture().toString(), QStringLiteral("lookup-1"))).take();
    QVERIFY2(text.startsWith(QStringLiteral("PAGE: Fixture")), qPrintable(text));
    QVERIFY(!NimbAgentWebHost::shared()->isOpen(QStringLiteral("lookup-1")));
    const auto refused = nimbAwait(bridge->ephemeralWebLookup(QStringLiteral("file:///etc/hostname"), QStringLiteral("lookup-2")))
                             .errorAs<NimbAgentBrowserError>();
    QCOMPARE(refused->code(), 400);
    QVERIFY(!NimbAgentWebHost::shared()->isOpen(QStringLiteral("lookup-2")));
    // Releasing an id that has no open page must do no harm.
    NimbAgentWebHost::shared()->release(QStringLiteral("lookup-2"));
}

// Runs a whole turn against a scripted model: the first reply asks to open the page, the second to
// click, and the third is the final answer. The model is a second loopback server, so its recorded
// requests can be read afterwards.
void TestAgentWebHost::agentTurnClicksTheFixtureButton()
{
    NimbLoopbackHttpServer model;
    QVERIFY(model.listen());
    // Held by shared pointer because the route's handler takes replies from the list while the
    // server keeps the handler.
    auto replies = std::make_shared<QList<Response>>(QList<Response>{
        chatReply(QString(), {toolCall(QStringLiteral("c1"), QStringLiteral("open_page"), {{QStringLiteral("url"), fixture().toString()}})}),
        chatReply(QStringLiteral("Clicking."), {toolCall(QStringLiteral("c2"), QStringLiteral("click"), {{QStringLiteral("target"), QStringLiteral("text=Press me")}})}),
        chatReply(QStringLiteral("I pressed the button.")),
    });
    // Replies go out strictly in order. Three are prepared, so the loop must make exactly three
    // requests; takeFirst() needs a list that is not empty.
    model.route(QStringLiteral("/v1/chat/completions"), [replies](const Request &) { return replies->takeFirst(); });

    QNetworkAccessManager network;
    NimbCreditsAccountManager manager;
    NimbCreditsAccountStore store(&manager);
    const NimbAgentChatEngine engine(&network, &manager, &store);
    // Uses an agent id of its own, so the check of the page further down has to name "turn" as
    // well.
    NimbAgentWebTools tools(m_host.get(), QStringLiteral("turn"));
    QList<NimbAgentStepRecord> steps;
    NimbAgentChatEngine::StepCallback onStep = [&steps](NimbAgentStepRecord step) -> QCoro::Task<void> {
        steps << step;
        co_return;
    };
    // Passes the task on without waiting for it; tools must stay alive until the loop has
    // finished.
    NimbAgentChatEngine::ToolExecutor execute = [&tools](NimbAgentToolCall call) { return tools.execute(call); };
    const NimbAIConfig config = NimbAIConfig::make(NimbAIProvider::openAI, model.url(QStringLiteral("/v1/chat/completions")).toString(),
                                                   QStringLiteral("scripted"));
    const QString answer = nimbAwait(engine.runAgentLoop(QStringLiteral("You operate web pages."), {}, QStringLiteral("Press the button."),
                                                         NimbAgentWebTools::definitions(), config, QStringLiteral("sk-test"), 8,
                                                         onStep, execute))
                               .take();
    QCOMPARE(answer, QStringLiteral("I pressed the button."));
    // One record for each tool call; the closing answer adds none.
    QCOMPARE(steps.size(), 2);
    QCOMPARE(steps[0].toolName, QStringLiteral("open_page"));
    // The target's value itself begins with "text=", which explains the two equals signs.
    QCOMPARE(steps[1].summary, QStringLiteral("click(target=text=Press me)"));
    QVERIFY(steps[0].ok && steps[1].ok);
    QCOMPARE(mainWorld(QStringLiteral("document.getElementById('out').textContent"), QStringLiteral("turn")).toString(),
             QStringLiteral("pressed 1"));
    // The model saw the page through the first tool's answer.
    const QJsonArray second = QJsonDocument::fromJson(model.requests()[1].body).object().value(QStringLiteral("messages")).toArray();
    // The last message of the second request is the result of open_page, and it begins with the
    // snapshot.
    QVERIFY(second.last().toObject().value(QStringLiteral("content")).toString().startsWith(QStringLiteral("PAGE: Fixture")));
    // The first request must already offer every tool definition, so this number changes when a
    // tool is added or removed.
    QCOMPARE(QJsonDocument::fromJson(model.requests()[0].body).object().value(QStringLiteral("tools")).toArray().size(), 7);
}

int main(int argc, char *argv[])
{
    // Runs before the application object exists, so its settings are in place when Qt starts.
    NimbTestEnvironment::install();
    // QtWebEngine shares one OpenGL context with the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The attribute above has to be set before this constructor; setting it later has no effect.
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("NimbTV"));
    // Declared after the application and so destroyed before it, because web pages and profiles
    // must not outlive the application object.
    TestAgentWebHost test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_agent_web_host.moc"
