// SponsorBlockService against a loopback SponsorBlock server, and its reply reader.

#include "DiscoveryTestSupport.h"
#include "SponsorBlockService.h"

#include <NimbLoopbackHttpServer.h>
#include <NimbTestMain.h>

#include <QElapsedTimer>
#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Server = NimbLoopbackHttpServer;

namespace {

// Runs SponsorBlockService against a loopback server and feeds its reply parser directly. Most
// network tests set a route, build a service on base(server), fetch through the helper and then
// compare the server's request count with cachedSegments. Together these two show whether an
// answer was sent for, remembered or neither. Each test has its own server and service, so no
// cache carries over; serviceAddress alone changes process-wide state, an environment variable,
// and unsets it again.
const QString kPath = u"/api/skipSegments"_s;

// Turns each segment into one comparable string, so a failed comparison prints readable text.
// Doubles use Qt's short form: 0.5 and 12 give "u1|intro|0.5-12", and 1e20 gives "1e+20".
QStringList describe(const QList<SponsorSegment> &segments)
{
    QStringList out;
    for (const SponsorSegment &s : segments)
        out << u"%1|%2|%3-%4"_s.arg(s.id, s.category).arg(s.startTime).arg(s.endTime);
    return out;
}

// The service reports failures as an empty list, so an exception is a broken promise and ends the
// process. The 20 s limit also bounds the wait in the timeout test.
QList<SponsorSegment> fetch(SponsorBlockService &service, const QString &id)
{
    const auto result = await(service.fetchSegments(id), 20s);
    if (!result.value)
        qFatal("fetchSegments threw");
    return *result.value;
}

// The server's base address, as the service is given it.
QUrl base(const Server &server)
{
    // Drops the "/" so that the service gets only scheme, host and port and has to add the API
    // path itself.
    return server.url(u"/"_s).adjusted(QUrl::RemovePath);
}

} // namespace

class TestSponsorBlockService : public QObject
{
    Q_OBJECT

private slots:
    void parseSegmentsJSON_data();
    void parseSegmentsJSON();
    void requestAndCache();
    void idsNeverSent();
    void answers_data();
    void answers();
    void timeout();
    void hostileIdStaysOneValue();
    void serviceAddress();
    void destroyedWhileWaiting();
};

void TestSponsorBlockService::parseSegmentsJSON_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("not JSON") << QByteArray("<html>") << QStringList();
    QTest::newRow("object, not list") << QByteArray(R"({"segment":[1,5]})") << QStringList();
    // One entry that is not an object rejects the whole list, even the good entry before it.
    // Objects with a malformed segment are only skipped, as a later row shows.
    QTest::newRow("list with a non-object") << QByteArray(R"([{"segment":[1,5],"UUID":"a"},7])") << QStringList();
    QTest::newRow("full entries sorted by start")
        << QByteArray(R"([{"segment":[30,40],"category":"outro","UUID":"u2"},{"segment":[0.5,12],"category":"intro","UUID":"u1"}])")
        << QStringList{u"u1|intro|0.5-12"_s, u"u2|outro|30-40"_s};
    // Without a UUID the id is built from the category and the whole seconds of the start, so 12.9
    // gives "sponsor_12". A missing category reads as "sponsor".
    QTest::newRow("defaults") << QByteArray(R"([{"segment":[12.9,20]}])") << QStringList{u"sponsor_12|sponsor|12.9-20"_s};
    // The UUID here is a number and not a string, so it counts as missing and the id is built from
    // the category given.
    QTest::newRow("category default in id") << QByteArray(R"([{"segment":[5,9],"category":"selfpromo","UUID":3}])")
                                            << QStringList{u"selfpromo_5|selfpromo|5-9"_s};
    // Dropping the fraction turns -3.7 into -3, where rounding down would give -4.
    QTest::newRow("negative start truncates toward zero") << QByteArray(R"([{"segment":[-3.7,2]}])")
                                                          << QStringList{u"sponsor_-3|sponsor|-3.7-2"_s};
    // 1e20 is above the 64-bit integer limit of about 9.2e18, so the id must be made without going
    // through such an integer. The first entry has no length and is dropped.
    QTest::newRow("start beyond 64 bits") << QByteArray(R"([{"segment":[1e20,1e20]},{"segment":[1e20,1e23]}])")
                                          << QStringList{u"sponsor_100000000000000000000|sponsor|1e+20-1e+23"_s};
    // A segment must last at least one second: 11 - 10 = 1 stays, 0.5 goes, and an end before the
    // start (4 - 5 = -1) goes as well.
    QTest::newRow("one second stays, half a second goes")
        << QByteArray(R"([{"segment":[10,11],"UUID":"keep"},{"segment":[20,20.5],"UUID":"drop"},{"segment":[5,4],"UUID":"back"}])")
        << QStringList{u"keep|sponsor|10-11"_s};
    // Three numbers, strings instead of numbers, a single number, plain text and no segment at all
    // are each skipped without losing the valid last entry.
    QTest::newRow("malformed segments skipped")
        << QByteArray(R"([{"segment":[1,2,3]},{"segment":["1","9"]},{"segment":[1]},{"segment":"1-9"},{"UUID":"x"},{"segment":[2,9],"UUID":"ok"}])")
        << QStringList{u"ok|sponsor|2-9"_s};
    // The sort must be stable: "b" and "c" both start at 5 and keep their order from the reply,
    // while "a" moves to the front.
    QTest::newRow("equal starts keep reply order")
        << QByteArray(R"([{"segment":[5,9],"UUID":"b"},{"segment":[1,3],"UUID":"a"},{"segment":[5,7],"UUID":"c"}])")
        << QStringList{u"a|sponsor|1-3"_s, u"b|sponsor|5-9"_s, u"c|sponsor|5-7"_s};
}

void TestSponsorBlockService::parseSegmentsJSON()
{
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, expected);
    QCOMPARE(describe(SponsorBlockService::parseSegmentsJSON(reply)), expected);
}

void TestSponsorBlockService::requestAndCache()
{
    Server server;
    QVERIFY(server.listen());
    // The later segment comes first in the reply, so the comparison below also shows that fetched
    // segments are sorted.
    server.route(kPath, Server::Response::ok(R"([{"segment":[60,90],"category":"sponsor","UUID":"s2"},
                                                 {"segment":[0,10],"category":"intro","UUID":"s1"}])",
                                             "application/json"));
    SponsorBlockService service(base(server));

    QCOMPARE(describe(fetch(service, u"dQw4w9WgXcQ"_s)), (QStringList{u"s1|intro|0-10"_s, u"s2|sponsor|60-90"_s}));
    QCOMPARE(server.requests().size(), 1);
    const Server::Request request = server.requests().first();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.path, kPath);
    // The categories travel as one JSON list. Brackets and quotes are percent-encoded (%5B, %5D,
    // %22) while the commas stay as they are, and the comparison is exact.
    QCOMPARE(request.query, u"videoID=dQw4w9WgXcQ&categories=%5B%22sponsor%22,%22selfpromo%22,%22intro%22,%22outro%22%5D"_s);
    QCOMPARE(request.header("User-Agent"), QByteArray("NimbTV/1.0 (Quenvaris)"));

    // Answered once: later calls come from the cache.
    QCOMPARE(fetch(service, u"dQw4w9WgXcQ"_s).size(), 2);
    QCOMPARE(server.requests().size(), 1);
    QVERIFY(service.cachedSegments(u"dQw4w9WgXcQ"_s));
}

void TestSponsorBlockService::idsNeverSent()
{
    Server server;
    QVERIFY(server.listen());
    server.route(kPath, Server::Response::ok("[]", "application/json"));
    SponsorBlockService service(base(server));
    // An empty id and one starting with "iptv_" are answered with an empty list on the spot.
    // Nothing is remembered for the IPTV id, so its cache entry stays unset.
    QVERIFY(fetch(service, QString()).isEmpty());
    QVERIFY(fetch(service, u"iptv_123_1"_s).isEmpty());
    QCOMPARE(server.requests().size(), 0);
    QVERIFY(!service.cachedSegments(u"iptv_123_1"_s));
    // Any other id is sent, local files included.
    QVERIFY(fetch(service, u"local_42"_s).isEmpty());
    QCOMPARE(server.requests().size(), 1);
}

void TestSponsorBlockService::answers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("cached");
    // A 404 is an answer, "no segments", and is remembered. The 500 and 429 rows tell nothing
    // about the video, so the next call must ask again.
    QTest::newRow("404: known to have none") << 404 << QByteArray("Not Found") << true;
    QTest::newRow("500: asked again") << 500 << QByteArray("oops") << false;
    QTest::newRow("429: asked again") << 429 << QByteArray() << false;
    QTest::newRow("2xx without a list: cached empty") << 200 << QByteArray(R"({"message":"x"})") << true;
    QTest::newRow("204") << 204 << QByteArray() << true;
}

void TestSponsorBlockService::answers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, cached);
    Server server;
    QVERIFY(server.listen());
    server.route(kPath, Server::Response::withStatus(status, body));
    SponsorBlockService service(base(server));

    // Both calls return an empty list in every row. Only the request count tells them apart: 1
    // when the first answer was remembered, 2 when it was not.
    QVERIFY(fetch(service, u"vid"_s).isEmpty());
    QVERIFY(fetch(service, u"vid"_s).isEmpty());
    QCOMPARE(server.requests().size(), cached ? 1 : 2);
    // An unset optional means "not known", while a set but empty list means "known to have none".
    QCOMPARE(service.cachedSegments(u"vid"_s).has_value(), cached);
    if (cached)
        QVERIFY(service.cachedSegments(u"vid"_s)->isEmpty());
}

void TestSponsorBlockService::timeout()
{
    Server server;
    QVERIFY(server.listen());
    Server::Response silent;
    silent.neverAnswer = true;
    server.route(kPath, silent);
    SponsorBlockService service(base(server));

    QElapsedTimer clock;
    clock.start();
    {
        // An outer limit, longer than the 20 s inside fetch().
        NimbTimeGuard guard(60s, QStringLiteral("silent SponsorBlock server"));
        QVERIFY(fetch(service, u"slow"_s).isEmpty());
    }
    // The lower bound shows that the service really waited for the server and did not give up at
    // once, which would also give an empty list.
    QVERIFY2(clock.elapsed() >= 2500, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!service.cachedSegments(u"slow"_s));
}

void TestSponsorBlockService::hostileIdStaysOneValue()
{
    Server server;
    QVERIFY(server.listen());
    server.route(kPath, Server::Response::ok("[]", "application/json"));
    SponsorBlockService service(base(server));
    // Holds characters that separate parts of an address or query, as well as a blank, a plus sign
    // and a letter outside ASCII.
    const QString id = u"a&categories=[\"x\"]+b c#frag/?=ş"_s;
    QVERIFY(fetch(service, id).isEmpty());
    QCOMPARE(server.requests().size(), 1);
    const QUrlQuery query(server.requests().first().query);
    // An unescaped "&" in the id would add a third item, and an unescaped "#" would cut off the
    // categories.
    QCOMPARE(query.queryItems().size(), 2);
    QCOMPARE(QUrl::fromPercentEncoding(query.queryItemValue(u"videoID"_s, QUrl::FullyEncoded).toUtf8()), id);
    QCOMPARE(query.queryItemValue(u"categories"_s, QUrl::FullyDecoded), SponsorBlockService::categoriesText());
}

void TestSponsorBlockService::serviceAddress()
{
    // The default constructor reads this variable, so it must be unset before the built-in address
    // can be checked.
    qunsetenv(SponsorBlockService::serviceURLEnvironmentVariable);
    QCOMPARE(SponsorBlockService().serviceURL(), QUrl(u"https://sponsor.ajay.app"_s));
    QCOMPARE(SponsorBlockService().requestURL(u"v"_s).path(), kPath);

    Server server;
    QVERIFY(server.listen());
    server.route(kPath, Server::Response::ok(R"([{"segment":[1,5],"UUID":"e"}])", "application/json"));
    qputenv(SponsorBlockService::serviceURLEnvironmentVariable, base(server).toString().toUtf8());
    SponsorBlockService fromEnvironment;
    // Unset straight after construction: the service must keep the address it read then, and later
    // tests must not inherit it.
    qunsetenv(SponsorBlockService::serviceURLEnvironmentVariable);
    QCOMPARE(fromEnvironment.serviceURL(), base(server));
    QCOMPARE(describe(fetch(fromEnvironment, u"v"_s)), QStringList{u"e|sponsor|1-5"_s});

    // Only http(s) services are asked.
    SponsorBlockService local(QUrl(u"file:///tmp"_s));
    // Any other scheme gives an empty request address, and the fetch then ends empty without
    // caching anything.
    QVERIFY(local.requestURL(u"v"_s).isEmpty());
    QVERIFY(fetch(local, u"v"_s).isEmpty());
    QVERIFY(!local.cachedSegments(u"v"_s));
}

void TestSponsorBlockService::destroyedWhileWaiting()
{
    Server server;
    QVERIFY(server.listen());
    Server::Response silent;
    silent.neverAnswer = true;
    server.route(kPath, silent);
    auto *service = new SponsorBlockService(base(server));
    auto task = service->fetchSegments(u"v"_s);
    // Deleting before the request has arrived would test a different case, so wait until the
    // server has seen it.
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, 5000);
    delete service;
    // The server never answers, so the task can end only because the service is gone. It must do
    // so within 5 s, with an empty list and no exception.
    const auto result = await(std::move(task), 5s);
    QVERIFY(result.value);
    QVERIFY(result.value->isEmpty());
}

NIMB_TEST_GUILESS_MAIN(TestSponsorBlockService)
#include "tst_sponsorblock_service.moc"
