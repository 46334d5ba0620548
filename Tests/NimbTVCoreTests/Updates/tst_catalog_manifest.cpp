/*
 * Tests how a small JSON manifest tells whether a stored catalog snapshot is out of date.
 * Decoding, deriving the manifest address, cleaning an etag and comparing with a snapshot are
 * checked on literal values, mostly through data tables whose rows each give one run of the
 * matching test. The last two tests send real requests through NimbTVUpdateService to a loopback
 * server, with the route set at the address derived from the catalog's own. QCoro::waitFor runs
 * each fetch to its end, so results and the request log are read only after the reply was handled.
 */
#include "NimbLoopbackHttpServer.h"
#include "NimbTVCatalogManifest.h"
#include "NimbTVUpdateService.h"
#include "NimbTestMain.h"

#include <qcoro/qcorotask.h>

#include <QJsonDocument>
#include <QTest>

// normalizeEtag_data uses this type for its columns, and QTest stores column values by metatype.
// The macro must stay at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The defaults agree with the manifest built in needsUpdate, so a caller there can change one
// thing at a time. The etag keeps its quotes, as a server sends it.
WorldIPTVCatalogSnapshot snapshotWith(int channels, qint64 schema = 2)
{
    WorldIPTVCatalogSnapshot s;
    s.schemaVersion = schema;
    for (int i = 0; i < channels; ++i)
        s.channels.append(WorldIPTVChannel{});
    s.catalogVersion = QStringLiteral("2026.03.01");
    s.etag = QStringLiteral("\"abc\"");
    return s;
}

} // namespace

class TestCatalogManifest : public QObject
{
    Q_OBJECT
private slots:
    void decoding_data();
    void decoding();
    void manifestAddress_data();
    void manifestAddress();
    void normalizeEtag_data();
    void normalizeEtag();
    void needsUpdate();
    void fetchOutcomes_data();
    void fetchOutcomes();
    void conditionalHeaderOnlyForSameHost();
};

void TestCatalogManifest::decoding_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("decodes");
    QTest::newRow("minimal") << QByteArray("{\"schemaVersion\":2}") << true;
    QTest::newRow("full with unknown key")
        << QByteArray("{\"schemaVersion\":2,\"catalogVersion\":\"v\",\"etag\":\"e\",\"channelCount\":3,\"streamCount\":4,"
                      "\"countryCount\":5,\"healthyChannelCount\":6,\"catalogUrl\":\"u\",\"other\":[1]}")
        << true;
    QTest::newRow("no schemaVersion") << QByteArray("{\"catalogVersion\":\"v\"}") << false;
    QTest::newRow("schemaVersion string") << QByteArray("{\"schemaVersion\":\"2\"}") << false;
    // A wrong type in an optional field refuses the whole manifest; the field is not just dropped.
    QTest::newRow("channelCount fractional") << QByteArray("{\"schemaVersion\":2,\"channelCount\":1.5}") << false;
    QTest::newRow("etag number") << QByteArray("{\"schemaVersion\":2,\"etag\":7}") << false;
    QTest::newRow("array") << QByteArray("[1]") << false;
    QTest::newRow("truncated") << QByteArray("{\"schemaVersion\":") << false;
}

void TestCatalogManifest::decoding()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, decodes);
    const auto manifest = NimbTVCatalogManifest::fromJson(json);
    QCOMPARE(manifest.has_value(), decodes);
    if (manifest) // the encoded form decodes to the same record
        QCOMPARE(NimbTVCatalogManifest::fromJson(QJsonDocument(manifest->toJson()).toJson()), manifest);
}

void TestCatalogManifest::manifestAddress_data()
{
    QTest::addColumn<QString>("catalog");
    QTest::addColumn<QString>("manifest");
    // The last path part is replaced in the same folder and the query is dropped.
    QTest::newRow("catalog.json") << "https://h.example/data/catalog.json?lang=tr" << "https://h.example/data/manifest.json";
    QTest::newRow("channels") << "https://h.example/feeds/channels" << "https://h.example/feeds/manifest.json";
    QTest::newRow("manifest stays") << "http://127.0.0.1:9/x/manifest.json?a=1" << "http://127.0.0.1:9/x/manifest.json";
    // A path that ends in something else, here /catalog, leads to a fixed path on the same host.
    QTest::newRow("other path") << "https://h.example/catalog?x" << "https://h.example/api/v1/tv/manifest.json";
}

void TestCatalogManifest::manifestAddress()
{
    QFETCH(QString, catalog);
    QFETCH(QString, manifest);
    const auto url = NimbTVCatalogManifest::manifestURL(QUrl(catalog));
    QVERIFY(url);
    QCOMPARE(url->toString(), manifest);
}

void TestCatalogManifest::normalizeEtag_data()
{
    QTest::addColumn<std::optional<QString>>("input");
    QTest::addColumn<std::optional<QString>>("output");
    QTest::newRow("absent") << std::optional<QString>() << std::optional<QString>();
    QTest::newRow("weak quoted") << std::optional<QString>(" W/\"abc\" ") << std::optional<QString>("abc");
    // Only an upper-case W/ is a weak mark. This text starts with w, so just the closing quote
    // stands at an end and is removed.
    QTest::newRow("lower w kept") << std::optional<QString>("w/\"abc\"") << std::optional<QString>("w/\"abc");
    // Nothing is left once the quotes are gone, and that counts as no etag, not as an empty one.
    QTest::newRow("only quotes") << std::optional<QString>("\"\"") << std::optional<QString>();
}

void TestCatalogManifest::normalizeEtag()
{
    QFETCH(std::optional<QString>, input);
    QFETCH(std::optional<QString>, output);
    QCOMPARE(NimbTVCatalogManifest::normalizeEtag(input), output);
}

void TestCatalogManifest::needsUpdate()
{
    // This agrees with snapshotWith(3) in each field; the weak etag W/"abc" equals the snapshot's
    // "abc" once both are normalized. The checks below depart from that state.
    NimbTVCatalogManifest m;
    m.schemaVersion = 2;
    m.catalogVersion = QStringLiteral("2026.03.01");
    m.etag = QStringLiteral("W/\"abc\"");
    m.channelCount = 3;
    const auto current = snapshotWith(3);

    QVERIFY(m.needsUpdate(std::nullopt));
    QVERIFY(!m.needsUpdate(current));
    QVERIFY(m.needsUpdate(snapshotWith(3, 1)));
    QVERIFY(m.needsUpdate(snapshotWith(0)));

    auto other = m;
    other.catalogVersion = QStringLiteral("2026.04.01");
    QVERIFY(other.needsUpdate(current));
    // A blank version in the manifest counts as not given, so it is no sign of a change.
    other.catalogVersion = QStringLiteral("   ");
    QVERIFY(!other.needsUpdate(current));

    other = m;
    other.etag = QStringLiteral("def");
    QVERIFY(other.needsUpdate(current));
    // The manifest has an etag, def, but the snapshot has none to compare it with, so the etag
    // decides nothing.
    auto noEtag = current;
    noEtag.etag.reset();
    QVERIFY(!other.needsUpdate(noEtag));

    other = m;
    other.channelCount = 4;
    QVERIFY(other.needsUpdate(current));
    other.channelCount.reset();
    QVERIFY(!other.needsUpdate(current));

    // Channels the user's own sources added do not make the catalog look stale.
    auto merged = snapshotWith(5);
    // The list holds 5 channels, but the manifest's 3 is compared with this base count.
    merged.baseChannelCount = 3;
    QVERIFY(!m.needsUpdate(merged));
}

void TestCatalogManifest::fetchOutcomes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("kind");
    using K = NimbTVCatalogManifestCheckResult::Kind;
    QTest::newRow("loaded") << 200 << QByteArray("{\"schemaVersion\":2,\"channelCount\":9}") << int(K::loaded);
    QTest::newRow("not modified") << 304 << QByteArray() << int(K::notModified);
    QTest::newRow("empty body") << 200 << QByteArray() << int(K::unavailable);
    QTest::newRow("no schemaVersion") << 200 << QByteArray("{\"channelCount\":9}") << int(K::unavailable);
    // The body alone would decode, so this row shows that the status decides.
    QTest::newRow("server error") << 500 << QByteArray("{\"schemaVersion\":2}") << int(K::unavailable);
}

void TestCatalogManifest::fetchOutcomes()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, kind);
    NimbLoopbackHttpServer server;
    QVERIFY(server.listen());
    server.route(QStringLiteral("/api/v1/tv/manifest.json"), NimbLoopbackHttpServer::Response::withStatus(status, body));
    NimbTVUpdateService service;
    const QString catalog = server.url(QStringLiteral("/api/v1/tv/catalog.json")).toString();
    const auto result = QCoro::waitFor(service.fetchCatalogManifest(catalog, std::nullopt));
    QCOMPARE(int(result.kind), kind);
    // One request also means that a failed check, such as the 500 row, is not repeated within the
    // call.
    QCOMPARE(server.requestCount(QStringLiteral("/api/v1/tv/manifest.json")), 1);
    if (result.kind == NimbTVCatalogManifestCheckResult::Kind::loaded) {
        QCOMPARE(result.manifest->channelCount, std::optional<qint64>(9));
        QCOMPARE(result.sourceURL, server.url(QStringLiteral("/api/v1/tv/manifest.json")));
    }
}

void TestCatalogManifest::conditionalHeaderOnlyForSameHost()
{
    NimbLoopbackHttpServer server;
    QVERIFY(server.listen());
    server.route(QStringLiteral("/api/v1/tv/manifest.json"), NimbLoopbackHttpServer::Response::withStatus(304));
    NimbTVUpdateService service;
    const QString catalog = server.url(QStringLiteral("/api/v1/tv/catalog.json")).toString();

    auto snapshot = snapshotWith(1);
    // The weak etag must go out exactly as stored, not in the normalized form v1.
    snapshot.etag = QStringLiteral("W/\"v1\"");
    snapshot.source = catalog;
    QCoro::waitFor(service.fetchCatalogManifest(catalog, snapshot));
    // An etag has meaning only for the server that issued it. Sent to another host, it could bring
    // a 304 for a catalog this snapshot does not hold.
    snapshot.source = QStringLiteral("https://elsewhere.example/api/v1/tv/catalog.json");
    QCoro::waitFor(service.fetchCatalogManifest(catalog, snapshot));
    // With no recorded source the etag's origin is unknown, so it is held back too.
    snapshot.source.reset();
    QCoro::waitFor(service.fetchCatalogManifest(catalog, snapshot));

    const auto log = server.requests();
    QCOMPARE(log.size(), 3);
    QCOMPARE(log.at(0).header("If-None-Match"), QByteArray("W/\"v1\""));
    QVERIFY(log.at(1).header("If-None-Match").isEmpty());
    QVERIFY(log.at(2).header("If-None-Match").isEmpty());
    QCOMPARE(log.at(0).header("Accept"), QByteArray("application/json"));
}

NIMB_TEST_GUILESS_MAIN(TestCatalogManifest)
#include "tst_catalog_manifest.moc"
