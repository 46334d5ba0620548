// The incremental request-head parser of the loopback servers: what it accepts,
// the status of what it refuses (400 / 414 / 431, right at the limits), and
// that feeding the same bytes in any chunking reaches the same result.

#include "NimbTestMain.h"
#include "TVLoopbackHttpListener.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

using State = TVHttpRequestParser::State;

// What one run of the parser led to, held as a plain value so that runs over the same bytes can be
// compared whole, header list included.
struct Outcome
{
    State state = State::NeedMore;
    int status = 0;
    TVLoopbackHttpRequest request;
    qsizetype headLength = 0;
    bool operator==(const Outcome &) const = default;
};

// Feeds the bytes to a fresh parser, cut at the given offsets, and reads the result at the end.
// The offsets must ascend and stay within 0 and the size, since each piece is sliced from the
// previous cut. Ten bytes with cuts 3 and 7 go in as 0-2, 3-6 and 7-9; no cuts means one feed of
// the whole. A cut at 0 or at the size makes an empty piece, which the parser has to take without
// changing its result.
Outcome feedInChunks(const QByteArray &bytes, const QList<qsizetype> &cuts)
{
    TVHttpRequestParser parser;
    qsizetype from = 0;
    for (qsizetype cut : cuts) {
        parser.feed(QByteArrayView(bytes).sliced(from, cut - from));
        from = cut;
    }
    parser.feed(QByteArrayView(bytes).sliced(from));
    Outcome outcome{parser.state(), parser.errorStatus(), {}, 0};
    // The request and head length are read after completion alone; otherwise they keep their
    // defaults, so unfinished or failed runs compare by state and status.
    if (parser.state() == State::Complete) {
        outcome.request = parser.request();
        outcome.headLength = parser.headLength();
    }
    return outcome;
}

// Each line takes 10 bytes besides its value: "X-F", three digits, a colon, a space and CR LF. A
// value of 1014 bytes therefore gives a line of 1024.
QByteArray headers(int count, int valueLength)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += "X-F" + QByteArray::number(i).rightJustified(3, '0') + ": " + QByteArray(valueLength, 'v') + "\r\n";
    return out;
}

} // namespace

class TestHttpRequestParser : public QObject
{
    Q_OBJECT
private slots:
    void parses_data();
    void parses();
    // Qt Test finds a test's rows by the _data suffix, so this forwards to the same table and each
    // new row there is checked under chunking too.
    void sameResultWhateverTheChunking_data() { parses_data(); }
    void sameResultWhateverTheChunking();
    void headLengthStopsAtTheEmptyLine();
    void parseHeadAndResponses();
};

void TestHttpRequestParser::parses_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("state");  // 0 need more, 1 complete, 2 failed
    QTest::addColumn<int>("status"); // when failed
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("host");

    // The values must be streamed in the order the columns were added, with exactly their types.
    const auto complete = [](const char *name, const QByteArray &bytes, const QByteArray &method, const QString &path,
                             const QByteArray &host) {
        QTest::newRow(name) << bytes << 1 << 0 << method << path << host;
    };
    // The empty method, path and host are placeholders: parses() compares them only for state 1.
    const auto failed = [](const char *name, const QByteArray &bytes, int status) {
        QTest::newRow(name) << bytes << 2 << status << QByteArray() << QString() << QByteArray();
    };

    complete("plain get", "GET /a/live.m3u8 HTTP/1.1\r\nHost: 127.0.0.1:80\r\n\r\n", "GET", "/a/live.m3u8",
             "127.0.0.1:80");
    complete("bare LF", "HEAD /x HTTP/1.0\nHost: h\n\n", "HEAD", "/x", "h");
    complete("value trimmed, name any case", "GET /x HTTP/1.1\r\nhOsT: \t h:1 \t\r\n\r\n", "GET", "/x", "h:1");
    complete("query dropped, path decoded", "GET /a%20b/c.ts?x=1&y=%2F HTTP/1.1\r\n\r\n", "GET", "/a b/c.ts",
             QByteArray());
    complete("empty value", "GET / HTTP/1.1\r\nX-Empty:\r\n\r\n", "GET", "/", QByteArray());
    complete("high bytes in a value", "GET / HTTP/1.1\r\nX: caf\xc3\xa9\r\n\r\n", "GET", "/", QByteArray());
    // "GET /" and " HTTP/1.1" take 14 bytes, so the line is exactly 8192 long; its CR LF does not
    // count.
    complete("request line at the limit", "GET /" + QByteArray(8192 - 14, 'a') + " HTTP/1.1\r\n\r\n", "GET",
             "/" + QString(8192 - 14, QLatin1Char('a')), QByteArray());
    // These fields come to 2000 bytes, far below the size limit, so this row tests the count
    // alone.
    complete("100 fields", "GET / HTTP/1.1\r\n" + headers(100, 10) + "\r\n", "GET", "/", QByteArray());
    // 16 field lines of 1024 bytes with their CR LF = exactly 16 KiB.
    complete("field section at the limit", "GET / HTTP/1.1\r\n" + headers(16, 1024 - 10) + "\r\n", "GET", "/",
             QByteArray());

    QTest::newRow("no empty line yet") << QByteArray("GET / HTTP/1.1\r\nHost: a\r\n") << 0 << 0 << QByteArray()
                                       << QString() << QByteArray();
    QTest::newRow("half a line") << QByteArray("GE") << 0 << 0 << QByteArray() << QString() << QByteArray();
    // 8192 bytes and a CR: that CR may still be half of the line ending, so refusing here would
    // make the result depend on the chunking.
    QTest::newRow("long but not yet over") << QByteArray("GET /" + QByteArray(8187, 'a') + "\r") << 0 << 0
                                           << QByteArray() << QString() << QByteArray();

    failed("empty first line", "\r\n\r\n", 400);
    failed("no version", "GET /x\r\n\r\n", 400);
    failed("double space", "GET  /x HTTP/1.1\r\n\r\n", 400);
    failed("absolute target", "GET http://evil.test/ HTTP/1.1\r\n\r\n", 400);
    failed("asterisk target", "OPTIONS * HTTP/1.1\r\n\r\n", 400);
    failed("http 2", "GET / HTTP/2.0\r\n\r\n", 400);
    failed("unknown minor version", "GET / HTTP/1.7\r\n\r\n", 400);
    failed("junk version", "GET / HTTQ/1.1\r\n\r\n", 400);
    failed("method not a token", "G(T / HTTP/1.1\r\n\r\n", 400);
    failed("tab in target", "GET /a\tb HTTP/1.1\r\n\r\n", 400);
    // The length is given because a plain C string would end at the NUL and lose the rest of the
    // request.
    failed("NUL in target", QByteArray("GET /a\0b HTTP/1.1\r\n\r\n", 21), 400);
    failed("non-ASCII target", "GET /\xc3\xa9 HTTP/1.1\r\n\r\n", 400);
    failed("field without colon", "GET /x HTTP/1.1\r\nBroken\r\n\r\n", 400);
    failed("space before colon", "GET /x HTTP/1.1\r\nHost : a\r\n\r\n", 400);
    failed("folded field", "GET /x HTTP/1.1\r\nX: a\r\n b\r\n\r\n", 400);
    failed("NUL in value", QByteArray("GET /x HTTP/1.1\r\nX: a\0b\r\n\r\n", 27), 400);
    failed("bare CR in value", "GET /x HTTP/1.1\r\nX: a\rb\r\n\r\n", 400);
    failed("request line one over", "GET /" + QByteArray(8192 - 13, 'a') + " HTTP/1.1\r\n\r\n", 414);
    failed("long line never ending", "GET /" + QByteArray(20000, 'a'), 414);
    // Broken syntax as well as too long. Size has to win: fed byte by byte, the limit is passed
    // before the line's end is seen.
    failed("long line with garbage", "\x01" + QByteArray(9000, ' ') + "\r\n", 414);
    failed("101 fields", "GET / HTTP/1.1\r\n" + headers(101, 10) + "\r\n", 431);
    // The field lines before it already fill 16384 bytes, so this 4-byte line goes over, while 17
    // fields stay well within the count.
    failed("field section one over", "GET / HTTP/1.1\r\n" + headers(16, 1024 - 10) + "X:\r\n\r\n", 431);
    failed("huge field never ending", "GET / HTTP/1.1\r\nX: " + QByteArray(20000, 'v'), 431);
    // Read as a field, the line of spaces would be a 400 like the folded one; at 17000 bytes the
    // size limit answers first.
    failed("size beats syntax", "GET / HTTP/1.1\r\n" + QByteArray(17000, ' ') + "\r\n\r\n", 431);
}

void TestHttpRequestParser::parses()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, state);
    QFETCH(int, status);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, host);

    TVHttpRequestParser parser;
    // The cast relies on the enum's order: NeedMore 0, Complete 1, Failed 2.
    QCOMPARE(int(parser.feed(bytes)), state);
    QCOMPARE(parser.errorStatus(), status);
    if (state == 1) {
        QCOMPARE(parser.request().method, method);
        QCOMPARE(parser.request().path, path);
        QCOMPARE(parser.request().header("Host"), host);
    }
}

void TestHttpRequestParser::sameResultWhateverTheChunking()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, state);
    QFETCH(int, status);

    const Outcome whole = feedInChunks(bytes, {});
    QCOMPARE(int(whole.state), state);
    QCOMPARE(whole.status, status);

    // Split in two at every byte (long rows: every byte near the interesting
    // ends, a stride in between, to keep the run short).
    for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
        // A row of 8196 bytes is split at 0-300, at 7896-8196 and at the 78 multiples of 97
        // between them: 680 runs instead of 8197.
        if (bytes.size() > 600 && cut > 300 && cut < bytes.size() - 300 && cut % 97 != 0)
            continue;
        const Outcome split = feedInChunks(bytes, {cut});
        if (!(split == whole))
            QFAIL(qPrintable(QStringLiteral("split at %1 gives state %2 status %3")
                                 .arg(cut)
                                 .arg(int(split.state))
                                 .arg(split.status)));
    }

    // One byte at a time.
    QList<qsizetype> everyByte;
    // Starts at 1 and stops before the size, so that each piece holds one byte; the last one is
    // the tail feedInChunks adds itself.
    for (qsizetype i = 1; i < bytes.size(); ++i)
        everyByte.append(i);
    QVERIFY(feedInChunks(bytes, everyByte) == whole);

    // Random chunkings, reproducible.
    QRandomGenerator random(0x5eed);
    for (int round = 0; round < 30; ++round) {
        QList<qsizetype> cuts;
        qsizetype at = 0;
        while (true) {
            // Steps run from 1 to a quarter of the size, so cuts strictly ascend: 40 bytes give
            // steps of 1 to 10. The minimum of 2 keeps the bound above zero for tiny rows such as
            // "GE".
            at += 1 + random.bounded(qMax<int>(2, int(bytes.size() / 4)));
            if (at >= bytes.size())
                break;
            cuts.append(at);
        }
        QVERIFY2(feedInChunks(bytes, cuts) == whole, qPrintable(QStringLiteral("round %1").arg(round)));
    }
}

void TestHttpRequestParser::headLengthStopsAtTheEmptyLine()
{
    const QByteArray head = "GET /a HTTP/1.1\r\nHost: x\r\n\r\n";
    TVHttpRequestParser parser;
    // The head is 28 bytes, closing empty line included; what follows in the same feed must not be
    // counted, as that is where a body would begin.
    QCOMPARE(parser.feed(head + "BODY BYTES"), State::Complete);
    QCOMPARE(parser.headLength(), head.size());
    // Further bytes change nothing once the head is complete.
    QCOMPARE(parser.feed("\r\nGarbage without colon\r\n"), State::Complete);
    // Still the Host field alone: the line without a colon was neither added nor turned into a
    // failure.
    QCOMPARE(parser.request().headers.size(), 1);

    // The parser is reusable after a reset: the empty line fed next is judged as a new request's
    // first line, hence the 400.
    parser.reset();
    QCOMPARE(parser.state(), State::NeedMore);
    QCOMPARE(parser.feed("\r\n"), State::Failed);
    QCOMPARE(parser.errorStatus(), 400);
    // After a failure nothing is parsed any more.
    QCOMPARE(parser.feed("GET / HTTP/1.1\r\n\r\n"), State::Failed);
}

void TestHttpRequestParser::parseHeadAndResponses()
{
    const auto request = TVLoopbackHttpListener::parseHead("GET /x HTTP/1.1\r\nRange: bytes=0-9\r\nRange: x\r\n\r\n");
    QVERIFY(request);
    // Lookup ignores case and gives the first of repeated fields; headerCount is what reveals the
    // second.
    QCOMPARE(request->header("range"), QByteArray("bytes=0-9"));
    QCOMPARE(request->headerCount("RANGE"), 2);
    QVERIFY(!TVLoopbackHttpListener::parseHead("GET /x HTTP/1.1\r\n")); // incomplete

    QCOMPARE(TVLoopbackHttpListener::statusOnlyResponse(431),
             QByteArray("HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"));
    // 25 characters are exactly the status line without its CR LF.
    QCOMPARE(TVLoopbackHttpListener::statusOnlyResponse(414).left(25), QByteArray("HTTP/1.1 414 URI Too Long"));
}

NIMB_TEST_GUILESS_MAIN(TestHttpRequestParser)
#include "tst_http_request_parser.moc"
