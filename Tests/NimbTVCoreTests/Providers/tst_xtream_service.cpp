// The network side of XtreamAndXMLTVService against loopback fake servers: Xtream
// player_api.php and xmltv.php, plain and compressed guides, error statuses,
// time-outs, refused connections and teardown while a request is in flight.

#include "ProvidersTestKit.h"
#include "NimbClosedPort.h"

#include <NimbEndlessHttpServer.h>
#include <NimbMemoryProbe.h>
#include <NimbTestMain.h>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

using namespace ProvidersTestKit;

namespace {

// Three programmes on two channels, with spor.tr named only by its programme and not by a channel
// element. guideBodies() relies on the count of three, so adding or removing a programme here
// means changing that number too.
QByteArray sampleGuide()
{
    const QDateTime noon(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    return guideDocument(u"  <channel id=\"haber24.tr\"><display-name>Haber 24</display-name></channel>\n"_s
        + programme(u"haber24.tr"_s, noon, noon.addSecs(3600), u"Öğle Haberleri"_s)
        + programme(u"haber24.tr"_s, noon.addSecs(3600), noon.addSecs(7200), u"Ekonomi"_s)
        + programme(u"spor.tr"_s, noon, noon.addSecs(5400), u"Maç Önü"_s));
}

// Works on its own copy of the response and appends, so headers that are already set stay in
// place. The tests use it to announce a Content-Length longer than the body or a Content-Encoding.
Server::Response withHeaders(Server::Response response, QList<QPair<QByteArray, QByteArray>> headers)
{
    response.headers += headers;
    return response;
}

// With this response only the client can end the exchange, through its time-out, abortRequests()
// or its destruction.
Server::Response neverAnswer()
{
    Server::Response response;
    response.neverAnswer = true;
    return response;
}

} // namespace

// Lets a response be a column type in the QTest data tables and be read back with QFETCH. The
// macro specialises a Qt template, so it has to stand at global scope, after the anonymous
// namespace is closed.
Q_DECLARE_METATYPE(Server::Response)

class TestXtreamService : public QObject
{
    Q_OBJECT

private slots:
    void importReadsBothListsSideBySide()
    {
        FakeXtreamServer fake;
        XtreamAndXMLTVService service;

        // The address is deliberately untidy, with leading blanks and a doubled slash at the end.
        // The expected addresses below are built from the bare base URL, so they match only if the
        // service strips both.
        const auto outcome
            = await(service.fetchXtreamLiveChannels(u"  "_s + fake.baseURL() + u"//"_s, u"demo"_s, u"secret"_s, 500));
        // QVERIFY2 leaves the test function when it fails, which is what makes dereferencing the
        // value on the next line valid.
        QVERIFY2(outcome.value, outcome.describe());
        const XtreamImportResult &result = *outcome.value;

        const QString live = fake.baseURL() + u"/live/demo/secret/"_s;
        QCOMPARE(result.entries.size(), 3);
        QCOMPARE(result.entries.at(0),
            IPTVChannelEntry(u"Haber 24"_s, QUrl(live + u"101.m3u8"_s), u"Haber"_s, u"http://logos.example/h24.png"_s,
                u"haber24.tr"_s, std::nullopt, {}));
        QCOMPARE(result.entries.at(1),
            IPTVChannelEntry(u"Spor Kanalı HD"_s, QUrl(live + u"102.m3u8"_s), u"Spor"_s, std::nullopt, std::nullopt,
                std::nullopt, {}));
        // A null and an empty QString compare equal, so this only demands that the third entry has
        // no group text.
        QCOMPARE(result.entries.at(2).groupTitle, QString());
        // value_or() turns a missing suggestion into an ordinary comparison failure instead of a
        // read from an empty optional.
        QCOMPARE(result.suggestedXMLTVURL.value_or(QString()),
            fake.baseURL() + u"/xmltv.php?username=demo&password=secret"_s);

        const auto requests = fake.requestsTo(u"/player_api.php"_s);
        QCOMPARE(requests.size(), 2);
        QSet<QString> actions;
        for (const Server::Request &request : requests) {
            QCOMPARE(request.method, QByteArray("GET"));
            QCOMPARE(queryValue(request, u"username"_s), u"demo"_s);
            QCOMPARE(queryValue(request, u"password"_s), u"secret"_s);
            actions << queryValue(request, u"action"_s);
        }
        // Compared as a set because the two requests may arrive in either order. Together with the
        // count of two above, it also rules out the same action being asked for twice.
        QCOMPARE(actions, (QSet<QString> { u"get_live_categories"_s, u"get_live_streams"_s }));
    }

    // Credentials with query and path delimiters reach the server exactly as typed,
    // in the player_api requests and in the suggested guide address.
    void credentialsRoundTrip_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");

        // Unescaped, the ampersand would end the query value, the plus could be read as a space,
        // and the slash would add a segment to the stream path.
        QTest::newRow("ampersand, plus, slash") << u"demo"_s << u"p&+/w"_s;
        // Unescaped, the hash would start the URL fragment and everything after it would never be
        // sent. The user name also covers a space.
        QTest::newRow("equals, semicolon, question mark, hash") << u"de mo"_s << u"a=b;c?d#e"_s;
        // A literal percent sign must itself be escaped, or the characters after it could be taken
        // for an escape sequence. The other letters have to survive as percent-encoded UTF-8.
        QTest::newRow("percent and Turkish letters") << u"kullanıcı"_s << u"şifre 100%"_s;
        // An empty password leaves an empty segment in the stream path, as in
        // /live/demo//101.m3u8, and that segment must not be collapsed.
        QTest::newRow("empty password") << u"demo"_s << u""_s;
    }

    // Feeds the guide address suggested by the import straight back into fetchXMLTV(), so the
    // escaping done when the address is built and its handling when it is fetched are tested as
    // one chain.
    void credentialsRoundTrip()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);

        FakeXtreamServer fake;
        XtreamAndXMLTVService service;

        const auto imported = await(service.fetchXtreamLiveChannels(fake.baseURL(), username, password, 10));
        QVERIFY2(imported.value, imported.describe());
        QVERIFY(imported.value->suggestedXMLTVURL);
        const auto guide = await(service.fetchXMLTV(*imported.value->suggestedXMLTVURL));
        QVERIFY2(guide.value, guide.describe());

        const auto api = fake.requestsTo(u"/player_api.php"_s);
        const auto xmltv = fake.requestsTo(u"/xmltv.php"_s);
        QCOMPARE(api.size(), 2);
        QCOMPARE(xmltv.size(), 1);
        for (const Server::Request &request : api + xmltv) {
            QCOMPARE(queryValue(request, u"username"_s), username);
            QCOMPARE(queryValue(request, u"password"_s), password);
            // No credential character split the query into further parameters.
            const int expectedItems = request.path == u"/xmltv.php"_s ? 2 : 3;
            QCOMPARE(QUrlQuery(request.query).queryItems().size(), expectedItems);
        }

        // The stream address keeps the password as one path segment.
        const QStringList segments = imported.value->entries.first().streamURL().path(QUrl::FullyEncoded).split(u'/');
        // The fully encoded path keeps an escaped slash as %2F, so split() cuts at real separators
        // only. The path /live/demo/secret/101.m3u8 gives an empty string, live, demo, secret and
        // 101.m3u8, which puts the password at index 3.
        QCOMPARE(segments.size(), 5);
        // A fully encoded path is pure ASCII, so toLatin1() loses nothing before the escapes are
        // undone.
        QCOMPARE(QUrl::fromPercentEncoding(segments.at(3).toLatin1()), password);
    }

    // The category list is optional: whatever goes wrong with it only loses the
    // group titles; its status is not looked at.
    void categoryAnswers_data()
    {
        QTest::addColumn<Server::Response>("categories");
        QTest::addColumn<QString>("firstGroup");

        // Names category 1 alone, which is the category of the first default stream. That is why
        // the tests look at the first entry's group only.
        const QByteArray list = R"([{"category_id": "1", "category_name": "Haber"}])";
        QTest::newRow("never answers (time-out)") << neverAnswer() << u""_s;
        QTest::newRow("error status with a usable list") << Server::Response::withStatus(500, list) << u"Haber"_s;
        QTest::newRow("not JSON") << Server::Response::ok("<html>oops</html>") << u""_s;
        QTest::newRow("not found") << Server::Response::withStatus(404) << u""_s;
        // Sends the ten bytes [{"categor while announcing 4000, so the list is both incomplete as
        // a transfer and broken as JSON.
        QTest::newRow("cut off") << withHeaders(Server::Response::ok(list.left(10)), { { "Content-Length", "4000" } })
                                 << u""_s;
    }

    // Only the category answer varies. The stream list keeps the fake server's default, so three
    // entries must come back in each row, and the first group title shows whether the categories
    // were used.
    void categoryAnswers()
    {
        QFETCH(Server::Response, categories);
        QFETCH(QString, firstGroup);

        FakeXtreamServer fake;
        fake.categories = categories;
        XtreamAndXMLTVService service;
        // Short time-outs keep the row that is never answered quick, since the import can finish
        // only after the category request has been given up.
        service.setRequestTimeouts(500ms, 500ms);

        const auto outcome = await(service.fetchXtreamLiveChannels(fake.baseURL(), u"demo"_s, u"pw"_s, 10));
        QVERIFY2(outcome.value, outcome.describe());
        QCOMPARE(outcome.value->entries.size(), 3);
        QCOMPARE(outcome.value->entries.first().groupTitle, firstGroup);
    }

    // Unlike the category list, the stream list decides the outcome. An error status, a reply
    // without usable channels and a broken transfer each lead to a different error.
    void streamListFailures_data()
    {
        QTest::addColumn<Server::Response>("streams");
        QTest::addColumn<QString>("expected"); // authenticationFailed, noChannelsReturned or network

        const QByteArray list = R"([{"stream_id": 1, "name": "One"}])";
        QTest::newRow("401") << Server::Response::withStatus(401) << u"authenticationFailed"_s;
        QTest::newRow("403") << Server::Response::withStatus(403, "Forbidden") << u"authenticationFailed"_s;
        QTest::newRow("404") << Server::Response::withStatus(404) << u"authenticationFailed"_s;
        // The body would parse, but here the status wins. The same combination on the category
        // list is accepted in categoryAnswers_data().
        QTest::newRow("500 with a usable list") << Server::Response::withStatus(500, list) << u"authenticationFailed"_s;
        // Valid JSON, but an object where an array of streams is expected. With status 200 this is
        // reported as no channels and not as a failed login, although the body says auth 0.
        QTest::newRow("200 with an error object")
            << Server::Response::ok(R"({"user_info": {"auth": 0}})", "application/json") << u"noChannelsReturned"_s;
        QTest::newRow("200 with an empty list") << Server::Response::ok("[]") << u"noChannelsReturned"_s;
        QTest::newRow("200 with malformed JSON")
            << Server::Response::ok(R"([{"stream_id": 1,)") << u"noChannelsReturned"_s;
        // Covers both an absent id and a null one. Neither entry can become a channel, so the list
        // counts as empty.
        QTest::newRow("200 with objects lacking ids")
            << Server::Response::ok(R"([{"name": "a"}, {"stream_id": null}])") << u"noChannelsReturned"_s;
        // The body is a complete, valid list, yet fewer bytes arrive than announced. The result
        // must be a network error, so a short transfer may not be parsed as if it were whole.
        QTest::newRow("200 cut off before the announced length")
            << withHeaders(Server::Response::ok(list), { { "Content-Length", "5000" } }) << u"network"_s;
    }

    void streamListFailures()
    {
        QFETCH(Server::Response, streams);
        QFETCH(QString, expected);

        FakeXtreamServer fake;
        fake.streams = streams;
        XtreamAndXMLTVService service;
        service.setRequestTimeouts(5s, 5s);

        const auto outcome = await(service.fetchXtreamLiveChannels(fake.baseURL(), u"demo"_s, u"pw"_s, 10));
        // await() sorts a failure into networkError or xtreamError, so the expected kind decides
        // which of the two has to be filled.
        if (expected == u"network"_s) {
            QVERIFY2(outcome.networkError, outcome.describe());
        } else {
            QVERIFY2(outcome.xtreamError, outcome.describe());
            const XtreamError want = expected == u"authenticationFailed"_s ? XtreamError::authenticationFailed()
                                                                           : XtreamError::noChannelsReturned();
            QCOMPARE(*outcome.xtreamError, want);
        }
    }

    void refusedServerAddresses_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("username");

        QTest::newRow("ftp") << u"ftp://127.0.0.1/"_s << u"demo"_s;
        // An address without a scheme is refused; http is not assumed.
        QTest::newRow("no scheme") << u"127.0.0.1:8080"_s << u"demo"_s;
        QTest::newRow("empty") << u""_s << u"demo"_s;
        // The address is well formed here, so it is the user name that causes the refusal. Blanks
        // and a line break alone count as no name, and the error is the same as for a bad address.
        QTest::newRow("blank user name") << u"http://127.0.0.1:1"_s << u"  \n"_s;
    }

    // Refused before any request is made.
    void refusedServerAddresses()
    {
        QFETCH(QString, server);
        QFETCH(QString, username);

        FakeXtreamServer fake;
        XtreamAndXMLTVService service;
        const auto outcome = await(service.fetchXtreamLiveChannels(server, username, u"pw"_s, 10));
        QVERIFY2(outcome.xtreamError, outcome.describe());
        QCOMPARE(*outcome.xtreamError, XtreamError::invalidServerURL());
        QVERIFY(fake.server.requests().isEmpty());
    }

    void timeOuts_data()
    {
        QTest::addColumn<bool>("guide");
        QTest::newRow("stream list") << false;
        QTest::newRow("guide") << true;
    }

    // A server that accepts the connection and never answers is given up after the
    // transfer time-out, with the client's error.
    void timeOuts()
    {
        QFETCH(bool, guide);

        FakeXtreamServer fake;
        // Both answers are silenced so that one setup serves both rows. The category list still
        // answers normally, which must not rescue the import.
        fake.streams = neverAnswer();
        fake.guide = neverAnswer();
        XtreamAndXMLTVService service;
        service.setRequestTimeouts(400ms, 400ms);

        QElapsedTimer clock;
        clock.start();
        NimbTimeGuard guard(60s, QStringLiteral("silent Xtream server"));
        // The two calls return different result types, so only the error is carried out of the
        // branches and checked once for both.
        std::optional<TVNetworkError> error;
        if (guide) {
            const auto outcome = await(service.fetchXMLTV(fake.baseURL() + u"/xmltv.php?username=u&password=p"_s));
            QVERIFY2(outcome.networkError, outcome.describe());
            error = outcome.networkError;
        } else {
            const auto outcome = await(service.fetchXtreamLiveChannels(fake.baseURL(), u"u"_s, u"p"_s, 10));
            QVERIFY2(outcome.networkError, outcome.describe());
            error = outcome.networkError;
        }
        QVERIFY2(error->isTimeoutOrCancellation(), qPrintable(error->errorDescription()));
        // Shows that the error came from waiting and not from an immediate failure. The bound lies
        // 100 ms below the 400 ms time-out to allow for timer inaccuracy.
        QVERIFY2(clock.elapsed() >= 300, QByteArray::number(clock.elapsed()));
    }

    void connectionRefused_data()
    {
        QTest::addColumn<bool>("guide");
        QTest::newRow("stream list") << false;
        QTest::newRow("guide") << true;
    }

    void connectionRefused()
    {
        QFETCH(bool, guide);

        const QString base = u"http://127.0.0.1:%1"_s.arg(nimbClosedLoopbackPort());
        XtreamAndXMLTVService service;
        std::optional<TVNetworkError> error;
        if (guide) {
            const auto outcome = await(service.fetchXMLTV(base + u"/xmltv.php?username=u&password=hunter2"_s));
            QVERIFY2(outcome.networkError, outcome.describe());
            error = outcome.networkError;
        } else {
            const auto outcome = await(service.fetchXtreamLiveChannels(base, u"u"_s, u"hunter2"_s, 10));
            QVERIFY2(outcome.networkError, outcome.describe());
            error = outcome.networkError;
        }
        QCOMPARE(error->code(), QNetworkReply::ConnectionRefusedError);
        // The password is part of both request addresses, and network error texts can quote an
        // address. A distinctive word is used because a single letter would turn up in almost any
        // message.
        QVERIFY(!error->errorDescription().contains(u"hunter2"_s));
    }

    void guideBodies_data()
    {
        QTest::addColumn<Server::Response>("response");
        QTest::addColumn<bool>("parses"); // the sample guide's index, else an empty one
        QTest::addColumn<int>("error"); // why nothing was read (an XMLTVGuideError::Kind), -1 for none

        const QByteArray xml = sampleGuide();
        const int unreadable = int(XMLTVGuideError::Kind::unreadable);
        QTest::newRow("plain XML") << Server::Response::ok(xml, "application/xml") << true << -1;
        // Here gzip is the content itself, as with a downloaded .gz file. In the next row it is
        // only the HTTP encoding of an XML body. Both must end in the same index.
        QTest::newRow("gzip file body") << Server::Response::ok(gzip(xml), "application/gzip") << true << -1;
        QTest::newRow("gzip content encoding") << withHeaders(Server::Response::ok(gzip(xml), "application/xml"),
            { { "Content-Encoding", "gzip" } }) << true << -1;
        QTest::newRow("error status with a guide body still parses") << Server::Response::withStatus(503, xml) << true
                                                                     << -1;
        // This page has balanced tags and can be read to its end, so the reason is that it holds
        // no programmes. The rows below cannot be read as XML at all and give the other kind.
        QTest::newRow("404 HTML page") << Server::Response::withStatus(404, "<html><body>Not found</body></html>")
                                       << false << int(XMLTVGuideError::Kind::noProgrammes);
        QTest::newRow("not XML") << Server::Response::ok("{\"error\": true}") << false << unreadable;
        // The compression is intact and only the inflated text is wrong, so the error must concern
        // the content.
        QTest::newRow("gzip of something else") << Server::Response::ok(gzip("hello")) << false << unreadable;
        // An empty body is still a completed fetch, so it comes back as a result carrying an error
        // and not as a failed request.
        QTest::newRow("empty body") << Server::Response::ok({}) << false << unreadable;
    }

    void guideBodies()
    {
        QFETCH(Server::Response, response);
        QFETCH(bool, parses);
        QFETCH(int, error);

        FakeXtreamServer fake;
        fake.guide = response;
        XtreamAndXMLTVService service;

        // Spaces around the address are ignored.
        const auto outcome
            = await(service.fetchXMLTV(u"  "_s + fake.baseURL() + u"/xmltv.php?username=u&password=p \n"_s));
        // Each row must deliver a value, even those with an error status or a useless body.
        // Trouble with the content is reported inside the result.
        QVERIFY2(outcome.value, outcome.describe());
        // A body that yields no programme says why.
        QCOMPARE(outcome.value->error ? int(outcome.value->error->kind) : -1, error);
        if (parses) {
            // The expected index comes from parsing the uncompressed sample directly, so the
            // compressed rows must match it exactly.
            QCOMPARE(outcome.value->index, XMLTVParser::parse(sampleGuide()));
            QCOMPARE(outcome.value->programmeCount, 3);
        } else {
            QVERIFY(outcome.value->index.isEmpty());
        }
        // Exactly one request in each row: neither an error status nor an unusable body makes the
        // service try again.
        QCOMPARE(fake.requestsTo(u"/xmltv.php"_s).size(), 1);
    }

    void refusedGuideAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("ftp") << u"ftp://127.0.0.1/guide.xml"_s;
        // Qt's network classes can open local files by themselves, so this refusal has to come
        // from the service's own check of the scheme.
        QTest::newRow("file") << u"file:///tmp/guide.xml"_s;
        QTest::newRow("relative") << u"guide.xml"_s;
        QTest::newRow("empty") << u"  "_s;
        // The scheme is acceptable but there is no host to connect to.
        QTest::newRow("no host") << u"http://"_s;
    }

    void refusedGuideAddresses()
    {
        QFETCH(QString, address);
        FakeXtreamServer fake;
        XtreamAndXMLTVService service;
        const auto outcome = await(service.fetchXMLTV(address));
        QVERIFY2(outcome.xtreamError, outcome.describe());
        QCOMPARE(*outcome.xtreamError, XtreamError::invalidServerURL());
        QVERIFY(fake.server.requests().isEmpty());
    }

    // Guides past the parser's byte cap come back empty with the parser's own
    // message, whether the download itself or the inflated XML is too large.
    void guideSizeCap_data()
    {
        QTest::addColumn<Server::Response>("response");
        QTest::addColumn<bool>("refused");

        // Each line is 59 bytes, so 200 of them make 11800. Being so repetitive, they shrink to
        // very little under gzip, which the rows with a small compressed body depend on.
        QByteArray filler;
        for (int i = 0; i < 200; ++i)
            filler += "  <!-- padding padding padding padding padding padding -->\n";
        const QByteArray large = guideDocument(QString::fromUtf8(filler)) + sampleGuide();
        // Guards the table itself: the large guide must exceed the 4096-byte cap set in
        // guideSizeCap(), here by at least a factor of two. Raising that cap means enlarging the
        // filler.
        QVERIFY(large.size() > 8 * 1024);

        QTest::newRow("body under the cap") << Server::Response::ok(sampleGuide()) << false;
        QTest::newRow("plain body over the cap") << Server::Response::ok(large) << true;
        QTest::newRow("small gzip body inflating past the cap") << Server::Response::ok(gzip(large)) << true;
        QTest::newRow("transfer-encoded body inflating past the cap")
            << withHeaders(Server::Response::ok(gzip(large)), { { "Content-Encoding", "gzip" } }) << true;
    }

    void guideSizeCap()
    {
        QFETCH(Server::Response, response);
        QFETCH(bool, refused);

        FakeXtreamServer fake;
        fake.guide = response;
        XtreamAndXMLTVService service;
        XMLTVParser::Limits limits;
        limits.maxGuideBytes = 4096;
        // The limits have to be in place before the fetch starts, as the download itself is
        // subject to them.
        service.setGuideLimits(limits);

        const auto outcome = await(service.fetchXMLTV(fake.baseURL() + u"/xmltv.php"_s));
        QVERIFY2(outcome.value, outcome.describe());
        if (!refused) {
            QVERIFY(!outcome.value->error);
            QVERIFY(!outcome.value->index.isEmpty());
            // The row under the cap ends here, since everything below describes a refused guide.
            return;
        }
        QVERIFY(outcome.value->index.isEmpty());
        QVERIFY(outcome.value->error);
        // The error carries the cap that was in force, so the number must equal maxGuideBytes and
        // not the size of the body.
        const XMLTVGuideError expected { XMLTVGuideError::Kind::tooLarge, 4096 };
        QCOMPARE(*outcome.value->error, expected);
        QCOMPARE(outcome.value->error->description(NimbLanguage::tr), expected.description(NimbLanguage::tr));
    }

    // A guide that never ends, while this thread (the GUI thread in the
    // application) is too busy to read: the cap holds at the socket.
    void endlessGuideStopsAtItsCapWhileTheThreadIsBusy()
    {
        constexpr qint64 MiB = 1024 * 1024;
        NimbEndlessHttpServer::Options options;
        options.contentType = "application/xml";
        options.fill = programme(u"c"_s, QDateTime::currentDateTimeUtc(), QDateTime::currentDateTimeUtc(), u"T"_s).toUtf8();
        // A backstop for a client that ignores its cap: sending ends at 256 MiB, far above the 24
        // MiB tolerated below, so the failure shows without an unlimited transfer.
        options.stopAfterBytes = 256 * MiB;
        NimbEndlessHttpServer endless(options);
        QVERIFY(endless.start());
        XtreamAndXMLTVService service;
        XMLTVParser::Limits limits;
        limits.maxGuideBytes = 8 * MiB;
        service.setGuideLimits(limits);

        // A QCoro task starts running when it is created, so the request is already under way
        // while the test does other things. Awaiting it at once would leave no chance to block the
        // thread in between.
        QCoro::Task<XMLTVGuideParseResult> task = service.fetchXMLTV(endless.url(u"/xmltv.php"_s).toString());
        // Keeps the event loop turning until data flows. Blocking the thread earlier could stop
        // the connection from being made, and the test would then measure nothing.
        QTRY_VERIFY_WITH_TIMEOUT(endless.bytesSent() > 0, 10000);
        NimbMemoryProbe::busyFor(2s);
        // Read before await() lets the event loop run again, so it counts only what the server
        // could push while nobody was reading.
        const qint64 sentWhileBusy = endless.bytesSent();
        const auto outcome = await(std::move(task));
        QVERIFY2(outcome.value, outcome.describe());
        QVERIFY(outcome.value->index.isEmpty());
        QCOMPARE(outcome.value->error, std::optional(XMLTVGuideError { XMLTVGuideError::Kind::tooLarge, 8 * MiB }));
        // The cap, one read window and the kernel's socket buffers.
        QVERIFY2(sentWhileBusy <= 24 * MiB, QByteArray::number(sentWhileBusy / MiB) + " MiB while busy");
        // Checked again after the result is in, because the backlog is read only once the thread
        // is free. The bound is three times the 8 MiB cap, leaving 16 MiB for buffers.
        QVERIFY2(endless.bytesSent() <= 24 * MiB, QByteArray::number(endless.bytesSent() / MiB) + " MiB in all");
    }

    // Qt leaves the reason of a compressed body it cannot undo blank.
    void damagedContentEncodingSaysWhy()
    {
        FakeXtreamServer fake;
        fake.guide = withHeaders(Server::Response::ok("this is not gzip", "application/xml"),
            { { "Content-Encoding", "gzip" } });
        XtreamAndXMLTVService service;
        const auto outcome = await(service.fetchXMLTV(fake.baseURL() + u"/xmltv.php?username=u&password=hunter2"_s));
        // An encoding that cannot be undone is a network error, whereas a body that arrives intact
        // but makes no sense is a guide error inside a normal result, as in guideBodies().
        QVERIFY2(outcome.networkError, outcome.describe());
        const QString why = outcome.networkError->errorDescription();
        // A message ending in a colon would be a prefix with the reason missing, so the text must
        // both avoid that and name the damage.
        QVERIFY2(!why.trimmed().endsWith(u':') && why.contains(u"damaged"_s), qPrintable(why));
        QVERIFY(!why.contains(u"hunter2"_s));
    }

    void teardownDuringRequest_data()
    {
        QTest::addColumn<bool>("guide");
        QTest::addColumn<bool>("destroyService"); // else abortRequests()
        QTest::newRow("stream list, service destroyed") << false << true;
        QTest::newRow("stream list, requests aborted") << false << false;
        QTest::newRow("guide, service destroyed") << true << true;
        QTest::newRow("guide, requests aborted") << true << false;
    }

    // Waiting callers get a cancellation error; nothing touches the gone service.
    void teardownDuringRequest()
    {
        QFETCH(bool, guide);
        QFETCH(bool, destroyService);

        FakeXtreamServer fake;
        fake.streams = neverAnswer();
        fake.guide = neverAnswer();
        // Created on the heap because the timer may delete it in the middle of the wait. An object
        // on the stack would then be destroyed a second time at the end of the scope.
        auto *service = new XtreamAndXMLTVService;
        // Becomes null by itself when the service is destroyed, so it can be asked afterwards
        // whether the object still exists, which the raw pointer cannot tell.
        QPointer<XtreamAndXMLTVService> alive(service);

        // Fires from the event loop that runs while await() waits, by which time the request has
        // been started. No time-outs are shortened here, so this timer is what is meant to end the
        // request.
        QTimer::singleShot(150ms, [service, destroyService] {
            if (destroyService)
                delete service;
            else
                service->abortRequests();
        });

        std::optional<TVNetworkError> error;
        if (guide) {
            // In the rows that destroy the service, the raw pointer is dangling once this wait
            // returns. From here on only the outcome, the fake server and the guarded pointer may
            // be used.
            const auto outcome = await(service->fetchXMLTV(fake.baseURL() + u"/xmltv.php"_s), 10s);
            QVERIFY2(outcome.networkError, outcome.describe());
            error = outcome.networkError;
        } else {
            const auto outcome = await(service->fetchXtreamLiveChannels(fake.baseURL(), u"u"_s, u"p"_s, 10), 10s);
            QVERIFY2(outcome.networkError, outcome.describe());
            error = outcome.networkError;
        }
        QCOMPARE(error->code(), QNetworkReply::OperationCanceledError);
        // Checks both directions: the service is gone when it was deleted, and abortRequests()
        // leaves it alive.
        QCOMPARE(alive.isNull(), destroyService);
        // Frees the service in the abort rows. Where the timer has already deleted it, the guarded
        // pointer is null and the delete does nothing.
        delete alive.data();
    }
};

// The moc file is included after this line because the Q_OBJECT class is defined in this source
// file and not in a header.
NIMB_TEST_GUILESS_MAIN(TestXtreamService)
#include "tst_xtream_service.moc"
