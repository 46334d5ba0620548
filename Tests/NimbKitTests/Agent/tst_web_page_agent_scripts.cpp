// The web-page agent programs as text: clamped numbers, arguments embedded as
// JSON string literals, the compact snapshot text and the risky-action test.
// (What the programs do in a page is tested in the web host's tests.)

#include "NimbTestMain.h"
#include "NimbWebPageAgentBridge.h"

#include <QRegularExpression>

namespace Bridge = NimbWebPageAgentBridge;

namespace {

// The value a program's head gives to a constant.
QString constant(const QString &program, const QString &name)
{
    // Matches one whole line of the program, such as "  const MAX_NODES = 10;", and captures 10.
    // The value ends only at a semicolon followed by a line break, so semicolons inside a string
    // literal are kept. The name goes into the pattern unescaped and must be a plain identifier.
    const QRegularExpression pattern(QStringLiteral("\\n  const %1 = (.*);\\n").arg(name),
                                     QRegularExpression::InvertedGreedinessOption);
    // Without a match this is an empty string. The expected values are never empty, as even an
    // empty literal has its two quotes, so a missing constant fails the test.
    return pattern.match(program).captured(1);
}

} // namespace

class TestWebPageAgentScripts : public QObject
{
    Q_OBJECT
private slots:
    void clampedNumbers_data();
    void clampedNumbers();
    void literalsCannotBreakOut_data();
    void literalsCannotBreakOut();
    void badges();
    void compactSnapshot_data();
    void compactSnapshot();
    void riskyActions_data();
    void riskyActions();
};

// The paired rows lie outside both ends of a range and show its limits: nodes 10 to 200, snapshot
// text 400 to 16000, extracted text 500 to 20000, scrolling 80 to 3000. For example 5 nodes
// becomes 10 and 500 becomes 200.
void TestWebPageAgentScripts::clampedNumbers_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("nodes 5") << Bridge::snapshotScript(5, 1000, QStringLiteral("all"), false) << "MAX_NODES" << "10";
    QTest::newRow("nodes 500") << Bridge::snapshotScript(500, 1000, QStringLiteral("all"), false) << "MAX_NODES" << "200";
    QTest::newRow("text 100") << Bridge::snapshotScript(50, 100, QStringLiteral("all"), false) << "MAX_TEXT" << "400";
    QTest::newRow("text 50000") << Bridge::snapshotScript(50, 50000, QStringLiteral("all"), false) << "MAX_TEXT" << "16000";
    QTest::newRow("diff") << Bridge::snapshotScript(50, 1000, QStringLiteral("all"), true) << "DIFF" << "true";
    QTest::newRow("extract 0") << Bridge::extractTextScript(0) << "MAX" << "500";
    QTest::newRow("extract 99999") << Bridge::extractTextScript(99999) << "MAX" << "20000";
    QTest::newRow("scroll 10") << Bridge::scrollScript(QStringLiteral("down"), 10) << "PX" << "80";
    QTest::newRow("scroll 10000") << Bridge::scrollScript(QStringLiteral("down"), 10000) << "PX" << "3000";
    // The quotes belong to the expected value, since the constant is captured as source text.
    QTest::newRow("direction lower-cased") << Bridge::scrollScript(QStringLiteral("UP"), 100) << "DIR" << "\"up\"";
}

void TestWebPageAgentScripts::clampedNumbers()
{
    QFETCH(QString, program);
    QFETCH(QString, name);
    // The function wrapper keeps the constants out of the page's global scope. The two-space
    // indent is also what the pattern in constant() depends on.
    QVERIFY(program.startsWith(QStringLiteral("(function() {\n  const ")));
    QVERIFY(program.endsWith(QStringLiteral("})();")));
    QTEST(constant(program, name), "value");
}

void TestWebPageAgentScripts::literalsCannotBreakOut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("literal");
    QTest::newRow("quote") << "a\"b" << "\"a\\\"b\"";
    // A raw line break inside a quoted JavaScript string is a syntax error, so it must appear as a
    // backslash and an n.
    QTest::newRow("line break") << "a\nb" << "\"a\\nb\"";
    // Left single, the final backslash would escape the closing quote and the literal would run on
    // into the program.
    QTest::newRow("backslash") << "a\\" << "\"a\\\\\"";
    // The apostrophe and semicolons stay as they are, because only a double quote can end a
    // double-quoted literal.
    QTest::newRow("script end") << "x';alert(1);//" << "\"x';alert(1);//\"";
    QTest::newRow("empty") << "" << "\"\"";
}

void TestWebPageAgentScripts::literalsCannotBreakOut()
{
    QFETCH(QString, text);
    QFETCH(QString, literal);
    QCOMPARE(Bridge::jsonStringLiteral(text), literal);
    // The same literal must come out of three different programs, so each one has to pass its
    // argument through the same quoting. None of the rows needs to be a real mode, selector or
    // value.
    QCOMPARE(constant(Bridge::snapshotScript(50, 1000, text, false), QStringLiteral("MODE")), literal);
    QCOMPARE(constant(Bridge::fillScript(QStringLiteral("#f"), text), QStringLiteral("VALUE")), literal);
    QCOMPARE(constant(Bridge::inspectTargetScript(text), QStringLiteral("TARGET")), literal);
}

void TestWebPageAgentScripts::badges()
{
    // Without a badge the constant is still written, as an empty literal, so the program can refer
    // to BADGE in either case.
    QCOMPARE(constant(Bridge::clickScript(QStringLiteral("@e1")), QStringLiteral("BADGE")), QStringLiteral("\"\""));
    QCOMPARE(constant(Bridge::clickScript(QStringLiteral("@e1"), QStringLiteral("Next")), QStringLiteral("BADGE")),
             QStringLiteral("\"Next\""));
    // Filling has a default badge of its own, unlike clicking.
    QCOMPARE(constant(Bridge::fillScript(QStringLiteral("@e1"), QStringLiteral("v")), QStringLiteral("BADGE")),
             QStringLiteral("\"Draft\""));
    QVERIFY(Bridge::pressKeyScript(QStringLiteral("Enter")).startsWith(QStringLiteral("(function() {\n  const KEY = \"Enter\";")));
}

void TestWebPageAgentScripts::compactSnapshot_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("text");
    // Expected layout of a full snapshot: a header with title and address, the counted references
    // one per line, then the page text.
    QTest::newRow("full") << R"({"ok":true,"isDiff":false,"title":"Shop","url":"http://x/","nodeCount":2,"elements":["@e1 [button] \"Buy\"","@e2 [a] \"Help\""],"text":"Hello\nWorld"})"
                          << "PAGE: Shop | http://x/\nREFS (2):\n@e1 [button] \"Buy\"\n@e2 [a] \"Help\"\nCONTENT:\nHello\nWorld";
    // A missing title gets a placeholder, and the sections without data are left out together with
    // their headings.
    QTest::newRow("untitled, nothing else") << R"({"ok":true,"isDiff":false,"url":"http://x/"})" << "PAGE: (untitled) | http://x/";
    QTest::newRow("unchanged") << R"({"ok":true,"isDiff":true,"unchanged":true,"title":"T","url":"u","nodeCount":3})"
                               << "PAGE (DIFF · UNCHANGED): T | u\nNo changes since previous snapshot.";
    // The header counts come from three fields: 9 from nodeCount, +1 from the length of
    // addedElements and -2 from removedCount.
    QTest::newRow("diff") << R"({"isDiff":true,"unchanged":false,"title":"T","url":"u","nodeCount":9,"addedElements":["@e9 [button] \"New\""],"removedCount":2,"addedText":"Fresh line"})"
                          << "PAGE (DIFF): T | u [total refs: 9, +1/-2]\nNEW REFS (1):\n@e9 [button] \"New\"\nNEW CONTENT:\nFresh line";
    // With nodeCount and removedCount absent, the total is 2, matching the two added references,
    // and the removed count is 0.
    QTest::newRow("diff without counts") << R"({"isDiff":true,"title":"T","url":"u","addedElements":["a","b"]})"
                                         << "PAGE (DIFF): T | u [total refs: 2, +2/-0]\nNEW REFS (2):\na\nb";
    QTest::newRow("not json") << "plain words" << "plain words";
    // Valid JSON that is not an object is handed back unchanged, just like text that does not
    // parse.
    QTest::newRow("json but no object") << "[1,2]" << "[1,2]";
}

void TestWebPageAgentScripts::compactSnapshot()
{
    QFETCH(QString, json);
    QTEST(Bridge::formatCompactSnapshot(json), "text");
}

void TestWebPageAgentScripts::riskyActions_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QVariant>("label");
    QTest::addColumn<QVariant>("resolved");
    QTest::addColumn<bool>("risky");
    // A bare id selector is not enough to count as risky; the next row adds the visible label
    // "Send" and the same target becomes risky.
    QTest::newRow("selector alone") << "#send" << QVariant() << QVariant() << false;
    QTest::newRow("selector and label") << "#send" << QVariant(QStringLiteral("Send")) << QVariant() << true;
    QTest::newRow("delete chat") << "@e4" << QVariant() << QVariant(QStringLiteral("Delete chat")) << true;
    QTest::newRow("settings") << "Settings" << QVariant() << QVariant() << false;
    // Words are compared whole, so "Sent" does not count as "Send".
    QTest::newRow("sent items") << "@e2" << QVariant(QStringLiteral("Sent items")) << QVariant() << false;
    // Unlike the id above, a quoted attribute value inside the selector is examined; a later row
    // shows the same for an unquoted one.
    QTest::newRow("send button marker") << "[data-testid=\"send\"]" << QVariant() << QVariant() << true;
    // Words with non-ASCII letters must match too, so word boundaries cannot be based on ASCII
    // letters alone.
    QTest::newRow("turkish pay") << "text=Onayla ve öde" << QVariant() << QVariant() << true;
    QTest::newRow("turkish buy") << "@e7" << QVariant() << QVariant(QStringLiteral("Satın al")) << true;
    QTest::newRow("attribute value") << "button[name=checkout]" << QVariant() << QVariant() << true;
    QTest::newRow("word inside a word") << "@e1" << QVariant() << QVariant(QStringLiteral("Silence")) << false;
    QTest::newRow("nothing") << "  " << QVariant() << QVariant() << false;
}

void TestWebPageAgentScripts::riskyActions()
{
    QFETCH(QString, target);
    QFETCH(QVariant, label);
    QFETCH(QVariant, resolved);
    // Keeps an absent label apart from an empty one: an invalid QVariant becomes an empty
    // optional, while a valid one is passed on as text.
    auto optional = [](const QVariant &v) { return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt; };
    QTEST(Bridge::isRiskyAction(target, optional(label), optional(resolved)), "risky");
}

NIMB_TEST_GUILESS_MAIN(TestWebPageAgentScripts)
#include "tst_web_page_agent_scripts.moc"
