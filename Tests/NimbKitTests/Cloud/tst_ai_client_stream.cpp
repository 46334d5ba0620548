// Streamed chat replies over loopback: server-sent events and Ollama's JSON
// lines arriving in delayed pieces, the line splitter on its own, failed and
// cut-off streams, the live balance at the end, and consumers that cancel, drop
// the stream or read slowly.

#include "AIClientTestKit.h"
#include "NimbAIStreamReader.h"
#include "NimbPrivateSessionBus.h"
#include "NimbTestMain.h"

#include <QJsonArray>
#include <QMap>
#include <QThread>

using Piece = NimbLoopbackHttpServer::Response::Piece;
using Pieces = QList<Piece>;
// QTest keeps the values of a column by their metatype, so the list needs one before addColumn and
// QFETCH can use it.
Q_DECLARE_METATYPE(Pieces)

namespace {

// One server-sent event: the data line and the blank line that ends it. The text goes through the
// JSON writer, so a line break in it is sent as an escape and cannot split the event in two.
QByteArray delta(const QString &text)
{
    return "data: " + jsonBytes(QJsonObject{{QStringLiteral("choices"),
                                             QJsonArray{QJsonObject{{QStringLiteral("delta"),
                                                                     QJsonObject{{QStringLiteral("content"), text}}}}}}})
        + "\n\n";
}

// One object per line with a single line end, as Ollama streams them. Text and the done flag can
// share a line, so the last line may still carry a piece.
QByteArray ollamaLine(const QString &text, bool done = false)
{
    return jsonBytes(QJsonObject{{QStringLiteral("message"), QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                                                                           {QStringLiteral("content"), text}}},
                                 {QStringLiteral("done"), done}})
        + "\n";
}

// Each piece 15 ms after the one before: separate reads on the client.
Pieces spaced(const QList<QByteArray> &parts)
{
    // The delay is chosen before the append, so only the first piece sees an empty list: three
    // parts get 0, 15 and 15 ms.
    Pieces pieces;
    for (const QByteArray &part : parts)
        pieces.append({part, pieces.isEmpty() ? 0 : 15});
    return pieces;
}

QVariant optionalVariant(const std::optional<double> &v)
{
    return v ? QVariant(*v) : QVariant();
}

} // namespace

// The tests climb the path an answer takes: the splitter turns reads into lines, the reader turns
// a line into a piece of text, and the client joins both over a loopback connection and hands the
// pieces to a consumer. The upper tests build their own server, manager and client, so no routes,
// requests or balances pass from row to row; only the private bus is shared.
class TestAIClientStream : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void lineSplitter_data();
    void lineSplitter();
    void readerShapes_data();
    void readerShapes();
    void readerRuns_data();
    void readerRuns();
    void streams_data();
    void streams();
    void failures_data();
    void failures();
    void startsBeforeAnyoneListens();
    void consumerGoesAway_data();
    void consumerGoesAway();
    void slowConsumerLosesNothing();

private:
    NimbPrivateSessionBus m_bus;
};

void TestAIClientStream::initTestCase()
{
    // The bus has to be up before the first account manager is built in a test. If it cannot
    // start, failing here makes QtTest skip the test functions instead of running them against
    // another bus.
    QString why;
    if (!m_bus.start(&why))
        QFAIL(qPrintable(why));
}

void TestAIClientStream::cleanupTestCase()
{
    m_bus.stop();
}

void TestAIClientStream::lineSplitter_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QList<QByteArray>>("lines");
    // The longest line the splitter accepts, in bytes. Only the last row comes near it.
    QTest::addColumn<int>("cap");
    using L = QList<QByteArray>;
    QTest::newRow("three endings") << L{"a\nb\rc\r\nd"} << L{"a", "b", "c", "d"} << 100;
    // The LF that opens the second read belongs to the CR that closed the first. Counted on its
    // own it would add an empty line between "a" and "b".
    QTest::newRow("CR LF split across reads") << L{"a\r", "\nb\r", "\n"} << L{"a", "b"} << 100;
    // Only an LF can join a preceding CR; a second CR ends a line of its own, here an empty one.
    QTest::newRow("two CRs are two lines") << L{"a\r", "\rb\n"} << L{"a", "", "b"} << 100;
    // An empty read in between must not make the splitter forget that the last byte was a CR.
    QTest::newRow("LF after an empty read") << L{"a\r", "", "\nb"} << L{"a", "b"} << 100;
    // The second LF gives an empty line, which is kept: in server-sent events a blank line has a
    // meaning.
    QTest::newRow("line across many reads") << L{"da", "ta: x", "y\n\n"} << L{"data: xy", ""} << 100;
    // The two bytes of one character arrive apart. The splitter works on bytes and joins them, so
    // decoding has to wait for the whole line.
    QTest::newRow("UTF-8 split inside a character") << L{"\xc3", "\xa7\n"} << L{"\xc3\xa7"} << 100;
    QTest::newRow("last line without ending") << L{"a\n", "tail"} << L{"a", "tail"} << 100;
    // Line ends of each kind mixed within one read: a search that remembers where the next CR or
    // LF lies must refresh that position as it moves on.
    QTest::newRow("CR after many LFs, LF after a CR") << L{"a\nb\nc\rd\r\ne\rf\n\ng"} << L{"a", "b", "c", "d", "e", "f", "", "g"} << 100;
    QTest::newRow("line over the cap") << L{"1234", "56\nx\n"} << L{} << 5;
}

void TestAIClientStream::lineSplitter()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QList<QByteArray>, lines);
    QFETCH(int, cap);
    NimbAIStreamLineSplitter splitter(cap);
    QList<QByteArray> got;
    for (const QByteArray &read : reads)
        got += splitter.push(read);
    // Hands out a last line that had no ending. After a line that did end there must be nothing
    // left, or the rows ending in LF would get an extra empty line.
    if (const auto last = splitter.finish())
        got << *last;
    QCOMPARE(got, lines);
    // An empty list of expected lines doubles as the mark for overflow, so a row that expects no
    // lines for some other reason would need a column of its own.
    QCOMPARE(splitter.overflowed(), lines.isEmpty());
}

void TestAIClientStream::readerShapes_data()
{
    // Lines where reading straight from the bytes could part from the full JSON
    // parse: both readings must give these answers.
    QTest::addColumn<int>("provider");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QVariant>("piece"); // null: no piece
    QTest::addColumn<bool>("finished");
    const int openAI = int(NimbAIProvider::openAI);
    const int ollama = int(NimbAIProvider::ollamaLocal);
    // 600 arrays inside one another, closed again: valid JSON that tests how deep a value may nest
    // when the reader merely has to skip it.
    const QByteArray deep = QByteArray(600, '[') + QByteArray(600, ']');

    QTest::newRow("a repeated key: the last counts")
        << openAI << QByteArray(R"(data: {"choices":[{"delta":{"content":"a"}}],"choices":[{"delta":{"content":"b"}}]})")
        << QVariant(QStringLiteral("b")) << false;
    QTest::newRow("a repeated content")
        << openAI << QByteArray(R"(data: {"choices":[{"delta":{"content":"a","content":"c"}}]})") << QVariant(QStringLiteral("c")) << false;
    // A no-break space before and an em space after the line, both in UTF-8. They are trimmed as
    // white space, so a trim that knows ASCII alone would miss the "data:" prefix.
    QTest::newRow("Unicode spaces around the line")
        << openAI << QByteArray("\xc2\xa0" R"(data: {"choices":[{"delta":{"content":"x"}}]})" "\xe2\x80\x83")
        << QVariant(QStringLiteral("x")) << false;
    QTest::newRow("an escaped pair")
        << openAI << QByteArray(R"(data: {"choices":[{"delta":{"content":"\ud83d\ude00"}}]})")
        << QVariant(QStringLiteral("\U0001F600")) << false;
    // Half a surrogate pair is passed on as the single UTF-16 unit it names, not replaced or
    // refused.
    QTest::newRow("a lone escaped surrogate")
        << openAI << QByteArray(R"(data: {"choices":[{"delta":{"content":"\ud800"}}]})") << QVariant(QString(QChar(0xd800)))
        << false;
    QTest::newRow("an escaped NUL")
        << openAI << QByteArray(R"(data: {"choices":[{"delta":{"content":"a\u0000b"}}]})")
        << QVariant(QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"))) << false;
    QTest::newRow("a raw tab in a string")
        << openAI << QByteArray("data: {\"choices\":[{\"delta\":{\"content\":\"a\tb\"}}]}") << QVariant(QStringLiteral("a\tb"))
        << false;
    QTest::newRow("bytes that are not UTF-8")
        << openAI << QByteArray("data: {\"choices\":[{\"delta\":{\"content\":\"\xff!\"}}]}")
        << QVariant(QStringLiteral("\uFFFD!")) << false;
    // Thirty digits are far beyond a 64-bit integer but well within the range of a double, so the
    // line stays valid.
    QTest::newRow("a huge integer beside")
        << openAI << QByteArray(R"(data: {"n":123456789012345678901234567890,"choices":[{"delta":{"content":"n"}}]})")
        << QVariant(QStringLiteral("n")) << false;
    // 1e400 exceeds the largest double, about 1.8e308. That spoils the whole line, although nobody
    // asks for "n".
    QTest::newRow("a number out of range")
        << openAI << QByteArray(R"(data: {"n":1e400,"choices":[{"delta":{"content":"n"}}]})") << QVariant() << false;
    QTest::newRow("deep nesting beside")
        << openAI << QByteArray(R"(data: {"x":)" + deep + R"(,"choices":[{"delta":{"content":"d"}}]})")
        << QVariant(QStringLiteral("d")) << false;
    // One entry of the wrong type voids the list, even though the first choice alone would have
    // given "a".
    QTest::newRow("a choice that is no object")
        << openAI << QByteArray(R"(data: {"choices":[{"delta":{"content":"a"}},1]})") << QVariant() << false;
    QTest::newRow("text that is not a string ends the search")
        << openAI << QByteArray(R"(data: {"choices":[{"delta":{"content":1},"message":{"content":2},"text":null}]})") << QVariant()
        << false;
    QTest::newRow("a repeated delta: the last counts")
        << openAI << QByteArray(R"(data: {"choices":[{"delta":{"content":"a"},"delta":{"content":"b"}}]})")
        << QVariant(QStringLiteral("b")) << false;
    // The last delta replaces the first as a whole. The two are not merged, so the "a" of the
    // first is lost.
    QTest::newRow("a repeated delta: the last has no text")
        << openAI << QByteArray(R"(data: {"choices":[{"delta":{"content":"a"},"delta":{}}]})") << QVariant() << false;
    QTest::newRow("choices repeated under an escaped key")
        << openAI << QByteArray(R"(data: {"choices":[{"delta":{"content":"raw"}}],"cho\u0069ces":[{"delta":{"content":"esc"}}]})")
        << QVariant(QStringLiteral("esc")) << false;
    // The digit 1 and 400 zeros: written as an integer, but out of range for a double just like
    // 1e400, so it spoils the line too.
    QTest::newRow("an integer too large for a double beside")
        << openAI << QByteArray(R"(data: {"n":1)" + QByteArray(400, '0') + R"(,"choices":[{"delta":{"content":"n"}}]})")
        << QVariant() << false;
    QTest::newRow("a delta that is no object, then one")
        << openAI << QByteArray(R"(data: {"choices":[{"delta":1,"delta":{"content":"z"}}]})") << QVariant(QStringLiteral("z"))
        << false;
    QTest::newRow("an escaped key")
        << openAI << QByteArray(R"(data: {"cho\u0069ces":[{"delta":{"content":"k"}}]})") << QVariant(QStringLiteral("k")) << false;
    QTest::newRow("escapes in the text")
        << openAI << QByteArray(R"(data: {"choices":[{"delta":{"content":"a\"b\\c\/d\n\t\u00e9\u20AC"}}]})")
        << QVariant(QStringLiteral("a\"b\\c/d\n\t\u00e9\u20ac")) << false;
    QTest::newRow("UTF-8 text")
        << openAI << QByteArray("data: {\"choices\":[{\"delta\":{\"content\":\"\xc4\x9f\xe2\x82\xac\xf0\x9f\x98\x80\"}}]}")
        << QVariant(QStringLiteral("\u011f\u20ac\U0001F600")) << false;
    QTest::newRow("a noncharacter in the text")
        << openAI << QByteArray("data: {\"choices\":[{\"delta\":{\"content\":\"\xef\xbf\xbf\"}}]}")
        << QVariant(QString(QChar(0xffff))) << false;
    // 0xC0 0xAF is a forbidden long form of the slash. Each of the two bytes becomes a replacement
    // character, so the result has two of them and no slash.
    QTest::newRow("an overlong UTF-8 form")
        << openAI << QByteArray("data: {\"choices\":[{\"delta\":{\"content\":\"\xc0\xaf\"}}]}")
        << QVariant(QStringLiteral("\uFFFD\uFFFD")) << false;
    QTest::newRow("a raw control byte in the text (the full parse takes it)")
        << openAI << QByteArray("data: {\"choices\":[{\"delta\":{\"content\":\"a\x01\"}}]}")
        << QVariant(QStringLiteral("a\x01")) << false;
    QTest::newRow("numbers of every form beside")
        << openAI << QByteArray(R"(data: {"n":[-0,1.5e2,-3.25,0.5E-1,12345678901234567],"choices":[{"delta":{"content":"n"}}]})")
        << QVariant(QStringLiteral("n")) << false;
    // Strict JSON forbids the leading zero, and the line is refused for it; the row below shows a
    // slip in a number that is accepted.
    QTest::newRow("a number with a leading zero")
        << openAI << QByteArray(R"(data: {"n":01,"choices":[{"delta":{"content":"n"}}]})") << QVariant() << false;
    QTest::newRow("a number without digits after the point (the full parse takes it)")
        << openAI << QByteArray(R"(data: {"n":1.,"choices":[{"delta":{"content":"n"}}]})")
        << QVariant(QStringLiteral("n")) << false;
    // Only a key of the outermost object counts. A plain search for the first "choices" in the
    // bytes would find "no".
    QTest::newRow("choices inside another object do not count")
        << openAI << QByteArray(R"(data: {"x":{"choices":[{"delta":{"content":"no"}}]},"choices":[{"delta":{"content":"yes"}}]})")
        << QVariant(QStringLiteral("yes")) << false;
    // Only the first choice is read. It has no delta, so its message is used; the delta of the
    // second choice is not looked at.
    QTest::newRow("a first choice without a delta")
        << openAI << QByteArray(R"(data: {"choices":[{"message":{"content":"m"}},{"delta":{"content":"d"}}]})")
        << QVariant(QStringLiteral("m")) << false;
    QTest::newRow("no choices") << openAI << QByteArray(R"(data: {"choices":[]})") << QVariant() << false;
    QTest::newRow("a trailing comma")
        << openAI << QByteArray(R"(data: {"choices":[{"delta":{"content":"a"}},]})") << QVariant() << false;
    QTest::newRow("a cut literal beside")
        << openAI << QByteArray(R"(data: {"x":tru,"choices":[{"delta":{"content":"a"}}]})") << QVariant() << false;
    QTest::newRow("literals beside")
        << openAI << QByteArray(R"(data: {"x":[true,false,null],"choices":[{"delta":{"content":"a"}}]})")
        << QVariant(QStringLiteral("a")) << false;
    // The quote after "a" is missing, so the closing brackets become part of a string that does
    // not end.
    QTest::newRow("a string left open")
        << openAI << QByteArray(R"(data: {"choices":[{"delta":{"content":"a}}]})") << QVariant() << false;
    QTest::newRow("spaces between every token")
        << openAI << QByteArray("data: { \"choices\" :\t[ { \"delta\" : { \"content\" : \"s\" } } ] }")
        << QVariant(QStringLiteral("s")) << false;
    QTest::newRow("an array, not an object") << openAI << QByteArray("data: [1]") << QVariant() << false;
    QTest::newRow("garbage after the object")
        << openAI << QByteArray(R"(data: {"choices":[{"delta":{"content":"a"}}]} x)") << QVariant() << false;
    // Spaces and tabs around the marker are ignored. It sets the finished state and yields no
    // piece.
    QTest::newRow("the end marker among spaces") << openAI << QByteArray("  data:\t[DONE] \r") << QVariant() << true;
    // The last "done" counts, and the same line still yields its text: finishing and giving a
    // piece do not exclude each other.
    QTest::newRow("ollama: a repeated done")
        << ollama << QByteArray(R"({"message":{"content":"m"},"done":false,"done":true})") << QVariant(QStringLiteral("m")) << true;
    // A content that is not a string makes the reader turn to "response", whichever of the two
    // keys comes first in the line.
    QTest::newRow("ollama: response when the message has no text")
        << ollama << QByteArray(R"({"response":"r","message":{"content":1}})") << QVariant(QStringLiteral("r")) << false;
    // Only the JSON value true ends the answer; the string "true" does not.
    QTest::newRow("ollama: a done that is no bool")
        << ollama << QByteArray(R"({"response":"r","done":"true"})") << QVariant(QStringLiteral("r")) << false;
}

void TestAIClientStream::readerShapes()
{
    QFETCH(int, provider);
    QFETCH(QByteArray, line);
    QFETCH(QVariant, piece);
    QFETCH(bool, finished);
    // Both ways of reading must meet the same expectations, so the fast one may not be quicker at
    // the price of a different answer. A new reader for each keeps the finished state of one run
    // out of the next.
    for (const auto parsing : {NimbAIStreamReader::Parsing::fast, NimbAIStreamReader::Parsing::fullParseOnly}) {
        NimbAIStreamReader reader(NimbAIProvider(NimbAIProvider::Code(provider)), {}, parsing);
        const std::optional<QString> got = reader.readLine(line);
        QCOMPARE(got.has_value(), !piece.isNull());
        if (got)
            QCOMPARE(*got, piece.toString());
        QCOMPARE(reader.isFinished(), finished);
    }
}

void TestAIClientStream::readerRuns_data()
{
    // Lines read one after another by one reader, where each may look like the
    // one before everywhere but inside its text: both readings must agree.
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<QVariantList>("pieces"); // per line; null: no piece
    // The fixed start of an event line. The text is put between the two halves as raw bytes,
    // unlike in delta(), so a row can break out of the string or leave it open.
    const QByteArray before = R"(data: {"choices":[{"delta":{"content":")";
    const QByteArray after = R"("}}]})";
    const auto event = [&](const QByteArray &text) { return before + text + after; };
    using L = QList<QByteArray>;
    const QVariant none;
    const QVariant a(QStringLiteral("a"));

    // The line becomes {"content":"a","content":"b"}. It has the same start and end as the line
    // before it, yet what lies between is no longer a single text, and the later key wins.
    QTest::newRow("a quote inside ends the text early")
        << L{event("a"), event(R"(a","content":"b)")} << QVariantList{a, QStringLiteral("b")};
    // The backslash escapes the quote that should close the text, so the string stays open and the
    // line is broken although its last bytes look right.
    QTest::newRow("a backslash takes the closing quote")
        << L{event("a"), event(R"(x\)")} << QVariantList{a, none};
    QTest::newRow("escapes and UTF-8 in the text")
        << L{event("a"), event(R"(\"q\" \u00e9)"), event("\xc4\x9f")}
        << QVariantList{a, QStringLiteral("\"q\" \u00e9"), QStringLiteral("\u011f")};
    QTest::newRow("bytes that are not UTF-8 in the text")
        << L{event("a"), event("\xff!")} << QVariantList{a, QStringLiteral("\uFFFD!")};
    QTest::newRow("a raw control byte in the text")
        << L{event("a"), event("b\x01")} << QVariantList{a, QStringLiteral("b\x01")};
    // An empty text is no piece at all, not a piece of length zero.
    QTest::newRow("an empty text") << L{event("a"), event("")} << QVariantList{a, none};
    // The line has the expected start and the expected end, but they overlap in one quote, so it
    // is one byte shorter than both together. A check that tests the two ends without the total
    // length would compute a text of length -1.
    QTest::newRow("both ends share the quote")
        << L{event("a"), before + after.sliced(1)} << QVariantList{a, none};
    // "cantent" is as long as "content", so comparing lengths alone would take "z" for the text.
    QTest::newRow("another key of the same length")
        << L{event("a"), R"(data: {"choices":[{"delta":{"cantent":"z"}}]})"} << QVariantList{a, none};
    // The end holds the same five characters in another order, which leaves the brackets crossed.
    QTest::newRow("other closings of the same length")
        << L{event("a"), before + R"(z"}]}})"} << QVariantList{a, none};
    // The second line sets a new shape and the third keeps its start but ends in a number out of
    // range, giving nothing. The failure must not harm the reader, which still takes the first
    // shape again for "d".
    QTest::newRow("another shape, then back")
        << L{event("a"), R"(data: {"id":"x","choices":[{"delta":{"content":"b"}}]})",
             R"(data: {"id":"x","choices":[{"delta":{"content":"c"}}],"n":1e400})", event("d")}
        << QVariantList{a, QStringLiteral("b"), none, QStringLiteral("d")};
    // Between the familiar ends stand two objects joined by a comma. The line is not one JSON
    // object, so even the "a" at its start must not come out.
    QTest::newRow("the same ends around another object")
        << L{event("a"), before + R"(a"}}]},{"x":{"y":")" + after} << QVariantList{a, none};
}

void TestAIClientStream::readerRuns()
{
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QVariantList, pieces);
    for (const auto parsing : {NimbAIStreamReader::Parsing::fast, NimbAIStreamReader::Parsing::fullParseOnly}) {
        // One reader for the whole run, since what it keeps from one line is exactly what could
        // spoil the next. Building it inside the inner loop would empty this test.
        NimbAIStreamReader reader(NimbAIProvider::openAI, {}, parsing);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const std::optional<QString> got = reader.readLine(lines.at(i));
            QCOMPARE(got.has_value(), !pieces.at(i).isNull());
            if (got)
                QCOMPARE(*got, pieces.at(i).toString());
        }
    }
}

void TestAIClientStream::streams_data()
{
    QTest::addColumn<int>("provider");
    // The writes of the server with their delays; the line and character breaks of a row are
    // chosen to fall between them.
    QTest::addColumn<Pieces>("pieces");
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QVariant>("usd");     // the balance reported at the end
    QTest::addColumn<QVariant>("credits");
    const int openAI = int(NimbAIProvider::openAI);
    const int ollama = int(NimbAIProvider::ollamaLocal);
    const int credits = int(NimbAIProvider::quenvarisCredits);

    // Both CR LF pairs are cut in half, the second after an empty line, so the splitter must carry
    // the CR over from one network read to the next.
    QTest::newRow("CR LF split between writes")
        << openAI << spaced({"data: {\"choices\":[{\"delta\":{\"content\":\"Mer\"}}]}\r", "\ndata: {\"choices\":[{\"delta\":{\"content\":\"haba\"}}]}\r\n\r", "\n"})
        << false << QStringList{"Mer", "haba"} << QVariant() << QVariant();
    // Comment lines starting with a colon, and the event, id and retry fields, give no piece and
    // raise no error.
    QTest::newRow("keep-alives, comments and fields")
        << openAI << spaced({":\n\n", ": ping\nevent: message\nid: 7\nretry: 1000\n", delta(QStringLiteral("A"))})
        << true << QStringList{"A"} << QVariant() << QVariant();
    // "[DONE]" without its "data:" prefix is skipped and "two" still arrives. The real marker ends
    // the stream, so "three" is dropped although the server sends it.
    QTest::newRow("nothing after DONE, a bare DONE is no marker")
        << openAI << spaced({delta(QStringLiteral("one")), "[DONE]\n" + delta(QStringLiteral("two")), "data: [DONE]\n", delta(QStringLiteral("three"))})
        << false << QStringList{"one", "two"} << QVariant() << QVariant();
    // Pieces are passed on untrimmed: a piece of two spaces counts, since dropping it would join
    // words.
    QTest::newRow("role only gives nothing, spaces stay")
        << openAI << spaced({"data: {\"choices\":[{\"delta\":{\"role\":\"assistant\"}}]}\n", delta(QStringLiteral("  ")),
                             delta(QStringLiteral("line\nbreak "))})
        << true << QStringList{"  ", "line\nbreak "} << QVariant() << QVariant();
    // A content made of parts is joined into one piece: "a" and "b" give "ab", and the part
    // without text is passed over. An empty list yields nothing but still ends the search, so
    // "skipped" stays out. The last two lines show that the space after "data:", and the prefix
    // itself, may be missing.
    QTest::newRow("parts, message, text and bare JSON")
        << openAI << spaced({"data: {\"choices\":[{\"delta\":{\"content\":[{\"text\":\"a\"},{\"x\":1},{\"text\":\"b\"}]}}]}\n",
                             "data: {\"choices\":[{\"delta\":{\"content\":[]},\"text\":\"skipped\"}]}\n",
                             "data: {\"choices\":[{\"message\":{\"content\":\"c\"}}]}\n",
                             "data:{\"choices\":[{\"text\":\"d\"}]}\n",
                             "{\"choices\":[{\"delta\":{\"content\":\"e\"}}]}\n"})
        << false << QStringList{"ab", "c", "d", "e"} << QVariant() << QVariant();
    // With a status of 200, an error object inside the stream is a line without text, just like
    // broken JSON; the stream goes on and ends without an error.
    QTest::newRow("error object and broken JSON are skipped")
        << openAI << spaced({"data: {\"error\":{\"message\":\"overloaded\"}}\n", "data: {broken\n", delta(QStringLiteral("ok"))})
        << false << QStringList{"ok"} << QVariant() << QVariant();
    QTest::newRow("a character split between writes")
        << openAI << spaced({QByteArray("data: {\"choices\":[{\"delta\":{\"content\":\"\xc5"), QByteArray("\x9f\"}}]}\n")})
        << true << QStringList{QStringLiteral("ş")} << QVariant() << QVariant();
    // The line with done still gives " son". What follows is dropped, both in the same write
    // ("after") and in a later one ("later").
    QTest::newRow("ollama: done ends at once")
        << ollama << spaced({ollamaLine(QStringLiteral("Bir")), "not json\n" + ollamaLine(QStringLiteral(" iki")),
                             ollamaLine(QStringLiteral(" son"), true) + ollamaLine(QStringLiteral("after")),
                             ollamaLine(QStringLiteral("later"))})
        << false << QStringList{"Bir", " iki", " son"} << QVariant() << QVariant();
    // The last line has neither a line end nor a done flag; the end of the body completes both the
    // line and the answer.
    QTest::newRow("ollama: generate lines, no done")
        << ollama << spaced({"{\"response\":\"x\"}\r\n", "{\"response\":\"y\"}"}) << true << QStringList{"x", "y"}
        << QVariant() << QVariant();
    Pieces headerOnly = spaced({delta(QStringLiteral("a")), "data: [DONE]\n"});
    // The reply header on its own is enough for a report: 5 credits, and no dollar amount.
    QTest::newRow("credits: header credits, no billing events")
        << credits << headerOnly << false << QStringList{"a"} << QVariant() << QVariant(5.0);
    // The two halves of the balance come from different places: 2500000 micros in the event give
    // 2.5, and the credits missing there are filled in from the header's 5.
    QTest::newRow("credits: micros in an event, credits from the header")
        << credits
        << spaced({delta(QStringLiteral("a")),
                   "data: {\"choices\":[],\"quenvaris_billing\":{\"available_micros\":2500000}}\n", "data: [DONE]\n"})
        << true << QStringList{"a"} << QVariant(2.5) << QVariant(5.0);
    // The event's "4", sent as text, beats the header's 5. It stands in an unfinished last line,
    // so the report has to wait until that line has been read.
    QTest::newRow("credits: end of body without DONE still reports")
        << credits << spaced({delta(QStringLiteral("a")), "data: {\"quenvaris_billing\":{\"credits_available\":\"4\"}}"})
        << false << QStringList{"a"} << QVariant() << QVariant(4.0);
    QTest::newRow("openai never reports")
        << openAI << spaced({"data: {\"choices\":[],\"quenvaris_billing\":{\"available_usd\":1}}\n", delta(QStringLiteral("a"))})
        << false << QStringList{"a"} << QVariant() << QVariant();
}

void TestAIClientStream::streams()
{
    QFETCH(int, provider);
    QFETCH(Pieces, pieces);
    QFETCH(bool, chunked);
    QFETCH(QStringList, expected);
    QFETCH(QVariant, usd);
    QFETCH(QVariant, credits);

    AIBackends backends;
    const NimbAIProvider which = NimbAIProvider::Code(provider);
    NimbLoopbackHttpServer::Response reply = NimbLoopbackHttpServer::Response::streamed(
        pieces, which == NimbAIProvider::ollamaLocal ? "application/x-ndjson" : "text/event-stream");
    reply.chunked = chunked;
    // Sent to each provider, so the OpenAI and Ollama rows also show that a balance is ignored
    // unless the credits gateway sent it.
    reply.headers.append({QByteArray("X-Quenvar-Credits-Available"), QByteArray("5")});
    backends.server.route(pathOf(which), reply);
    NimbCreditsAccountManager manager;
    NimbAIClient client = backends.client(&manager);
    // Ollama gets no key and the others get "k"; the manager holds no saved token, so the key is
    // the only possible source of the Authorization header checked below.
    const StreamOutcome outcome = nimbAwait(drainStream(client.completeStreaming(
                                                QStringLiteral("s"), QStringLiteral("u"), backends.config(which),
                                                which == NimbAIProvider::ollamaLocal ? std::nullopt : std::optional(QStringLiteral("k")))))
                                      .take();
    QVERIFY(!outcome.error);
    QCOMPARE(outcome.pieces, expected);

    // With nothing expected the callback must not run at all, not even with two empty values;
    // otherwise it must run exactly once.
    if (usd.isNull() && credits.isNull()) {
        QVERIFY(backends.balances.reports.isEmpty());
    } else {
        QCOMPARE(backends.balances.reports.size(), 1);
        QCOMPARE(optionalVariant(backends.balances.reports.first().availableUSD), usd);
        QCOMPARE(optionalVariant(backends.balances.reports.first().creditsAvailable), credits);
    }

    // If no request came, value(0) gives an empty one, and the comparisons below fail instead of
    // reading past the end of the list.
    const NimbLoopbackHttpServer::Request request = backends.server.requests().value(0);
    // Exactly these headers, beside the transport's own framing: nothing the
    // network stack likes to add (encodings, language, agent).
    QMap<QByteArray, QByteArray> sent;
    // Header names are case-insensitive in HTTP, so they are lowered before comparing. Comparing
    // whole maps then catches an extra header as well as a missing one.
    for (const auto &[name, value] : request.headers) {
        const QByteArray key = name.toLower();
        if (key != "host" && key != "content-length" && key != "connection")
            sent.insert(key, value);
    }
    QMap<QByteArray, QByteArray> wanted{{"content-type", "application/json"}};
    if (which != NimbAIProvider::ollamaLocal) {
        wanted.insert("accept", "text/event-stream");
        wanted.insert("authorization", "Bearer k");
    }
    // The app's name goes to the credits gateway alone; the exact comparison fails if it is sent
    // to OpenAI or Ollama.
    if (which == NimbAIProvider::quenvarisCredits)
        wanted.insert("x-quenvar-app", NimbCreditsAccountManager::currentAppHeader().toUtf8());
    QCOMPARE(sent, wanted);
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    QCOMPARE(body.value(QStringLiteral("stream")), QJsonValue(true));
    QCOMPARE(body.value(QStringLiteral("model")), QJsonValue(QStringLiteral("test-model")));
}

void TestAIClientStream::failures_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QStringList>("before"); // pieces yielded before the end
    QTest::newRow("401 with a long page") << "401" << QStringList();
    QTest::newRow("402 budget") << "402" << QStringList();
    QTest::newRow("dropped mid-body") << "cut" << QStringList{"A"};
    QTest::newRow("dropped mid-chunk") << "cut chunked" << QStringList{"A"};
    QTest::newRow("openai without a key") << "no key" << QStringList();
    QTest::newRow("not a URL") << "no url" << QStringList();
    QTest::newRow("nothing listens") << "refused" << QStringList();
}

void TestAIClientStream::failures()
{
    QFETCH(QString, scenario);
    QFETCH(QStringList, before);
    AIBackends backends;
    // The starting point is a valid credits request with a key. Each scenario below changes just
    // what it needs, so the failure has one cause.
    NimbAIConfig config = backends.config(NimbAIProvider::quenvarisCredits);
    std::optional<QString> key = QStringLiteral("k");
    NimbLoopbackHttpServer::Response reply;
    // Only the first 8192 bytes count: the page's text starts after 7992
    // spaces, so 200 of its bytes are read; the rest would show past them.
    const QByteArray page = QByteArray(7992, ' ') + "<h1>Unauthorized</h1>" + QByteArray(179, 'a') + QByteArray(20000 - 8192, 'Z');
    if (scenario == QLatin1String("401")) {
        // Split at 5000 bytes, so the error text must be gathered from more than one read; the
        // first part holds only spaces.
        reply = NimbLoopbackHttpServer::Response::streamed({{page.left(5000)}, {page.mid(5000), 15}}, "text/html");
        reply.status = 401;
    } else if (scenario == QLatin1String("402")) {
        reply = NimbLoopbackHttpServer::Response::withStatus(402, R"({"error":"app_budget_exceeded","app":"NimbTV"})");
    } else if (scenario.startsWith(QLatin1String("cut"))) {
        // One complete event, then a line broken off in the middle of a key: "A" must arrive and
        // the rest must not show up as a piece.
        reply = NimbLoopbackHttpServer::Response::streamed(spaced({delta(QStringLiteral("A")), "data: {\"choi"}));
        reply.chunked = scenario.endsWith(QLatin1String("chunked"));
        reply.cutAfterPieces = true;
    } else if (scenario == QLatin1String("no key")) {
        config = backends.config(NimbAIProvider::openAI);
        // A key of spaces counts as no key. The error is raised before anything is sent, which the
        // request count of 0 confirms below.
        key = QStringLiteral(" ");
    } else if (scenario == QLatin1String("no url")) {
        config.endpointURL = QStringLiteral("http://");
    } else if (scenario == QLatin1String("refused")) {
        // Listening gives a port that was free a moment ago. The server is destroyed at the end of
        // this branch, so the connection made afterwards finds nobody on that port.
        auto gone = std::make_unique<NimbLoopbackHttpServer>();
        QVERIFY(gone->listen());
        config.endpointURL = gone->url(kGatewayPath).toString();
    }
    // Even a reply that carries a balance must not report it when the stream fails; the check for
    // empty reports rests on this header.
    reply.headers.append({QByteArray("X-Quenvar-Available-Usd"), QByteArray("3")});
    backends.server.route(kGatewayPath, reply);

    NimbCreditsAccountManager manager;
    NimbAIClient client = backends.client(&manager);
    const StreamOutcome outcome
        = nimbAwait(drainStream(client.completeStreaming(QStringLiteral("s"), QStringLiteral("u"), config, key))).take();
    // Pieces received before the failure are kept: the error comes out of the iteration after them
    // and does not replace them.
    QCOMPARE(outcome.pieces, before);
    QVERIFY(outcome.error);
    QVERIFY(backends.balances.reports.isEmpty());
    const auto aiError = outcome.errorAs<NimbAIClientError>();
    if (scenario == QLatin1String("401")) {
        QVERIFY(aiError);
        QCOMPARE(*aiError, NimbAIClientError::httpError(401, "<h1>Unauthorized</h1>" + QString(179, u'a')));
    } else if (scenario == QLatin1String("402")) {
        QVERIFY(aiError);
        // This body has an app but no message, so the detail is absent.
        QCOMPARE(*aiError, NimbAIClientError::appBudgetExceeded(QStringLiteral("NimbTV"), std::nullopt));
    } else if (scenario == QLatin1String("no key")) {
        QVERIFY(aiError);
        QCOMPARE(*aiError, NimbAIClientError::missingAPIKey());
        QCOMPARE(backends.server.requests().size(), 0);
    } else if (scenario == QLatin1String("no url")) {
        QVERIFY(aiError);
        QCOMPARE(*aiError, NimbAIClientError::invalidEndpoint());
    } else {
        // Left for this branch are both cut streams and the refused connection. Their error keeps
        // its network type instead of being wrapped in an AI error, so a caller has to handle both
        // types.
        QVERIFY2(outcome.errorAs<NimbNetworkError>(), "a transport failure passes through unchanged");
    }
}

void TestAIClientStream::startsBeforeAnyoneListens()
{
    AIBackends backends;
    backends.server.route(kOllamaPath, NimbLoopbackHttpServer::Response::streamed(
                                           spaced({ollamaLine(QStringLiteral("early")), ollamaLine(QString(), true)})));
    NimbCreditsAccountManager manager;
    NimbAIClient client = backends.client(&manager);
    NimbAIStream stream = client.completeStreaming(QStringLiteral("s"), QStringLiteral("u"),
                                                   backends.config(NimbAIProvider::ollamaLocal), std::nullopt);
    // The request must go out when completeStreaming() is called. If it waited for the first
    // iteration, this would time out, since nobody has touched the stream yet. The macro keeps the
    // event loop running while it waits.
    QTRY_COMPARE(backends.server.requestCount(kOllamaPath), 1);
    // Everything has arrived before the first iteration; nothing is lost.
    QTest::qWait(200);
    // The handle is moved into the consumer, which from here on owns it. The pieces must have been
    // buffered in the stream until now.
    const StreamOutcome outcome = nimbAwait(drainStream(std::move(stream))).take();
    QVERIFY(!outcome.error);
    // The second line has an empty text and the done flag: it ends the answer and adds no piece.
    QCOMPARE(outcome.pieces, QStringList{QStringLiteral("early")});
}

void TestAIClientStream::consumerGoesAway_data()
{
    QTest::addColumn<bool>("cancel"); // else the generator and the handle are dropped
    QTest::newRow("cancelled mid-answer") << true;
    QTest::newRow("dropped mid-answer") << false;
}

void TestAIClientStream::consumerGoesAway()
{
    QFETCH(bool, cancel);
    AIBackends backends;
    // The rest of the answer, its billing and the end come a second later.
    NimbLoopbackHttpServer::Response reply = NimbLoopbackHttpServer::Response::streamed(
        {{delta(QStringLiteral("first"))},
         {delta(QStringLiteral("second")) + "data: {\"quenvaris_billing\":{\"available_usd\":1}}\n" + "data: [DONE]\n", 1000}});
    // The header and the later event could each supply a balance, so the empty list at the end
    // shows that the report itself did not happen.
    reply.headers.append({QByteArray("X-Quenvar-Credits-Available"), QByteArray("9")});
    backends.server.route(kGatewayPath, reply);
    NimbCreditsAccountManager manager;
    NimbAIClient client = backends.client(&manager);
    const StreamOutcome outcome
        = nimbAwait(drainStream(client.completeStreaming(QStringLiteral("s"), QStringLiteral("u"),
                                                         backends.config(NimbAIProvider::quenvarisCredits),
                                                         QStringLiteral("k")),
                                [cancel](int count, NimbAIStream &stream) {
                                    // When cancelling, the callback returns true and iteration
                                    // goes on, so the cancelled stream has to end the loop by
                                    // itself. When dropping, it returns false, which leaves the
                                    // loop and destroys the generator and the handle. Neither way
                                    // may surface as an error.
                                    if (count == 1 && cancel)
                                        stream.cancel();
                                    return cancel;
                                }))
              .take();
    QVERIFY(!outcome.error);
    QCOMPARE(outcome.pieces, QStringList{QStringLiteral("first")});
    // Past the moment the stream would have ended and reported its balance.
    QTest::qWait(1300);
    QVERIFY(backends.balances.reports.isEmpty());
}

void TestAIClientStream::slowConsumerLosesNothing()
{
    AIBackends backends;
    Pieces pieces;
    QStringList expected;
    QByteArray burst;
    for (int i = 0; i < 400; ++i) {
        expected << QString::number(i);
        burst += delta(QString::number(i));
        // True for i = 99, 199, 299 and 399, which makes four writes of 100 events. The count of
        // 400 has to stay a multiple of 100, or the last events would be expected but not sent.
        if (i % 100 == 99) {
            pieces.append({burst, pieces.isEmpty() ? 0 : 5});
            burst.clear();
        }
    }
    // The whole answer is sent within about 20 ms, while the consumer needs at least 400 ms, so
    // nearly all of it has to wait in a buffer, the end marker included.
    pieces.append({QByteArray("data: [DONE]\n"), 5});
    backends.server.route(kOpenAIPath, NimbLoopbackHttpServer::Response::streamed(pieces));
    NimbCreditsAccountManager manager;
    NimbAIClient client = backends.client(&manager);
    const StreamOutcome outcome
        = nimbAwait(drainStream(client.completeStreaming(QStringLiteral("s"), QStringLiteral("u"),
                                                         backends.config(NimbAIProvider::openAI), QStringLiteral("k")),
                                [](int, NimbAIStream &) {
                                    // A blocking sleep and not an awaited one: it also holds up
                                    // the event loop of this thread, so arriving data piles up
                                    // between pieces.
                                    QThread::msleep(1); // the consumer is slower than the network
                                    return true;
                                }))
              .take();
    QVERIFY(!outcome.error);
    // Compares order and number too: a lost, repeated or swapped piece among the 400 fails, and so
    // does ending at the marker before the buffered pieces are handed out.
    QCOMPARE(outcome.pieces, expected);
}

NIMB_TEST_GUILESS_MAIN(TestAIClientStream)
#include "tst_ai_client_stream.moc"
