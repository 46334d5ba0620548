#include "WorldIPTVCatalogSnapshot.h"

#include <NimbTestMain.h>

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QJsonObject parse(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad fixture: %s", json.constData());
    return doc.object();
}

WorldIPTVStream stream(const QString &url, std::optional<QString> health = std::nullopt)
{
    WorldIPTVStream s;
    s.url = url;
    s.healthStatus = health;
    return s;
}

WorldIPTVChannel channel(const QString &id, QList<WorldIPTVStream> streams, std::optional<QString> health = {})
{
    WorldIPTVChannel c;
    c.id = id;
    c.name = id;
    c.countryCode = u"TR"_s;
    c.categories = {u"general"_s};
    c.streams = std::move(streams);
    c.healthStatus = health;
    return c;
}

const QDateTime kNow = QDateTime(QDate(2026, 12, 13), QTime(12, 0, 0), Qt::UTC);

} // namespace

class TestCatalogSnapshot : public QObject
{
    Q_OBJECT
private slots:
    void emptyObjectTakesDefaults()
    {
        const auto s = WorldIPTVCatalogSnapshot::fromJson(QJsonObject(), nullptr, kNow);
        QVERIFY(s);
        QCOMPARE(s->schemaVersion, 1);
        QCOMPARE(s->fetchedAt, kNow);
        QVERIFY(s->channels.isEmpty() && s->countries.isEmpty() && s->categories.isEmpty());
        QCOMPARE(s->totalStreamCount, 0);
        QCOMPARE(s->healthyChannelCount, 0);
        QVERIFY(!s->isFresh(21600, kNow));
    }

    void fetchTimeFallbacks_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime updated(QDate(2026, 12, 1), QTime(6, 0, 0), Qt::UTC);
        QTest::newRow("fetchedAt wins") << QByteArray(R"({"fetchedAt":"2026-12-10T08:30:00Z","updatedAt":"2026-12-01T06:00:00Z"})")
                                        << QDateTime(QDate(2026, 12, 10), QTime(8, 30, 0), Qt::UTC);
        QTest::newRow("offset converted to UTC") << QByteArray(R"({"fetchedAt":"2026-12-10T11:30:00+03:00"})")
                                                 << QDateTime(QDate(2026, 12, 10), QTime(8, 30, 0), Qt::UTC);
        QTest::newRow("only updatedAt") << QByteArray(R"({"updatedAt":"2026-12-01T06:00:00Z"})") << updated;
        QTest::newRow("fractional seconds fall back") << QByteArray(R"({"fetchedAt":"2026-12-10T08:30:00.250Z","updatedAt":"2026-12-01T06:00:00Z"})") << updated;
        QTest::newRow("no zone falls back") << QByteArray(R"({"fetchedAt":"2026-12-10T08:30:00","updatedAt":"2026-12-01T06:00:00Z"})") << updated;
        QTest::newRow("wrong type falls back") << QByteArray(R"({"fetchedAt":17,"updatedAt":"2026-12-01T06:00:00Z"})") << updated;
        QTest::newRow("fractional and nothing else") << QByteArray(R"({"fetchedAt":"2026-12-10T08:30:00.5Z"})") << kNow;
        QTest::newRow("garbage both") << QByteArray(R"({"fetchedAt":"yesterday","updatedAt":null})") << kNow;
    }
    void fetchTimeFallbacks()
    {
        QFETCH(QByteArray, json);
        QFETCH(QDateTime, expected);
        const auto s = WorldIPTVCatalogSnapshot::fromJson(parse(json), nullptr, kNow);
        QVERIFY(s);
        QCOMPARE(s->fetchedAt, expected);
    }

    void wrongTypesFailTheDocument_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("schemaVersion text") << QByteArray(R"({"schemaVersion":"2"})");
        QTest::newRow("schemaVersion fraction") << QByteArray(R"({"schemaVersion":2.5})");
        QTest::newRow("etag number") << QByteArray(R"({"etag":5})");
        QTest::newRow("channels object") << QByteArray(R"({"channels":{}})");
        QTest::newRow("channel without id") << QByteArray(R"({"channels":[{"name":"x"}]})");
        QTest::newRow("channel element not object") << QByteArray(R"({"channels":["x"]})");
        QTest::newRow("stream url number") << QByteArray(R"({"channels":[{"id":"a","name":"A","streams":[{"url":1}]}]})");
        QTest::newRow("country missing key") << QByteArray(R"({"countries":[{"code":"TR","name":"Turkey"}]})");
        QTest::newRow("total text") << QByteArray(R"({"totalStreamCount":"3"})");
        QTest::newRow("merge counts not integers") << QByteArray(R"({"mergedCustomChannelCounts":[1,"2"]})");
        QTest::newRow("summary without slug") << QByteArray(R"({"sourcesSummary":[{"name":"n","kind":"k","channelCount":1,"streamCount":1}]})");
    }
    void wrongTypesFailTheDocument()
    {
        QFETCH(QByteArray, json);
        QString error;
        QVERIFY(!WorldIPTVCatalogSnapshot::fromJson(parse(json), &error, kNow));
        QVERIFY(!error.isEmpty());
    }

    void decodeRejectsNonObjects_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("null") << QByteArray("null");
        QTest::newRow("array") << QByteArray("[]");
        QTest::newRow("truncated") << QByteArray(R"({"channels":[)");
        QTest::newRow("empty") << QByteArray();
    }
    void decodeRejectsNonObjects()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!WorldIPTVCatalogSnapshot::decode(bytes));
    }

    void missingTotalsAreComputed()
    {
        // Streams 2 + 0 + 1; "degraded" channel with a healthy stream counts,
        // "Healthy" with a capital letter does not.
        const QByteArray json = R"({"channels":[
            {"id":"a","name":"A","healthStatus":"degraded","streams":[{"url":"https:\/\/a/1","healthStatus":"healthy"},{"url":"https:\/\/a/2"}]},
            {"id":"b","name":"B","healthStatus":"Healthy"},
            {"id":"c","name":"C","streams":[{"url":"https:\/\/c/1","healthStatus":"Healthy"}]}]})";
        const auto s = WorldIPTVCatalogSnapshot::fromJson(parse(json), nullptr, kNow);
        QVERIFY(s);
        QCOMPARE(s->totalStreamCount, 3);
        QCOMPARE(s->healthyChannelCount, 1);

        const auto written = WorldIPTVCatalogSnapshot::fromJson(
            parse(R"({"totalStreamCount":40,"healthyChannelCount":7,"channels":[{"id":"a","name":"A"}]})"), nullptr, kNow);
        QVERIFY(written);
        QCOMPARE(written->totalStreamCount, 40);
        QCOMPARE(written->healthyChannelCount, 7);
    }

    void roundTrip()
    {
        WorldIPTVCatalogSnapshot s;
        s.schemaVersion = 2;
        s.catalogVersion = u"2026.12"_s;
        s.etag = u"\"abc\""_s;
        s.source = u"https://gw.example/api/v1/tv/catalog.json"_s;
        s.fetchedAt = kNow;
        s.countries = {WorldIPTVCountry::make(u"TR"_s, u"Turkey"_s, {}, {u"tur"_s}, 1)};
        s.categories = {WorldIPTVCategory::make(u"general"_s, u"General"_s, 1)};
        s.channels = {channel(u"a"_s, {stream(u"https://a/1"_s, u"healthy"_s)})};
        s.totalStreamCount = 1;
        s.healthyChannelCount = 1;
        s.sourcesSummary = {WorldIPTVSourceSummary{u"iptv-org-api"_s, u"Open"_s, u"directory"_s, 1, 1, std::nullopt}};
        s.mergedCustomSources = {u"custom_0A1B2C3D"_s};
        s.mergedCustomChannelCounts = {1};
        s.baseChannelCount = 0;

        const QByteArray bytes = s.encode();
        QVERIFY(!bytes.contains("updatedAt"));
        QVERIFY(!bytes.contains('\n'));
        const auto back = WorldIPTVCatalogSnapshot::decode(bytes);
        QVERIFY(back);
        QCOMPARE(*back, s);

        WorldIPTVCatalogSnapshot bare;
        bare.fetchedAt = kNow;
        const QJsonObject o = bare.toJson();
        for (const char *key : {"catalogVersion", "etag", "source", "mergedCustomSources", "mergedCustomChannelCounts",
                                "baseChannelCount"})
            QVERIFY2(!o.contains(QLatin1String(key)), key);
        for (const char *key : {"schemaVersion", "fetchedAt", "countries", "categories", "channels",
                                "totalStreamCount", "healthyChannelCount", "sourcesSummary"})
            QVERIFY2(o.contains(QLatin1String(key)), key);
    }

    void isFresh_data()
    {
        QTest::addColumn<qint64>("schema");
        QTest::addColumn<qint64>("ageSeconds");
        QTest::addColumn<bool>("withChannels");
        QTest::addColumn<bool>("fresh");
        QTest::newRow("young v2") << qint64(2) << qint64(7200) << true << true;
        QTest::newRow("v1 never fresh") << qint64(1) << qint64(10) << true << false;
        QTest::newRow("age equals span") << qint64(2) << qint64(21600) << true << false;
        QTest::newRow("just under span") << qint64(3) << qint64(21599) << true << true;
        QTest::newRow("future fetch time") << qint64(2) << qint64(-3600) << true << true;
        QTest::newRow("no channels") << qint64(2) << qint64(10) << false << false;
    }
    void isFresh()
    {
        QFETCH(qint64, schema);
        QFETCH(qint64, ageSeconds);
        QFETCH(bool, withChannels);
        QFETCH(bool, fresh);
        WorldIPTVCatalogSnapshot s;
        s.schemaVersion = schema;
        s.fetchedAt = kNow.addSecs(-ageSeconds);
        if (withChannels)
            s.channels = {channel(u"a"_s, {})};
        QCOMPARE(s.isFresh(21600, kNow), fresh);
    }

    void withUpdatedChannelsReplacesInPlace()
    {
        WorldIPTVCatalogSnapshot s;
        s.fetchedAt = kNow;
        s.etag = u"t"_s;
        s.channels = {channel(u"a"_s, {stream(u"https://a/1"_s, u"healthy"_s), stream(u"https://a/2"_s)}),
                      channel(u"b"_s, {stream(u"https://b/1"_s)})};
        s.totalStreamCount = 3;
        s.healthyChannelCount = 1;

        QCOMPARE(s.withUpdatedChannels({}), s);

        WorldIPTVChannel replaced = s.channels[0];
        replaced.streams.removeFirst(); // the healthy mirror is gone
        const WorldIPTVChannel unknown = channel(u"zzz"_s, {});
        const auto updated = s.withUpdatedChannels({{u"a"_s, replaced}, {u"zzz"_s, unknown}});
        QCOMPARE(updated.channels.size(), 2);
        QCOMPARE(updated.channels[0], replaced);
        QCOMPARE(updated.channels[1], s.channels[1]);
        QCOMPARE(updated.healthyChannelCount, 0);
        QCOMPARE(updated.totalStreamCount, 3); // not recomputed
        QCOMPARE(updated.etag, s.etag);
        QCOMPARE(updated.fetchedAt, s.fetchedAt);
    }

    void withUpdatedMetadata()
    {
        WorldIPTVCatalogSnapshot s;
        s.fetchedAt = kNow;
        s.etag = u"old"_s;
        s.source = u"https://a/"_s;
        s.totalStreamCount = 9;
        const QDateTime later = kNow.addSecs(60);

        const auto onlyTime = s.withUpdatedMetadata(later, std::nullopt, std::nullopt);
        WorldIPTVCatalogSnapshot expected = s;
        expected.fetchedAt = later;
        QCOMPARE(onlyTime, expected);

        const auto all = s.withUpdatedMetadata(later, u"new"_s, u"https://b/"_s);
        QCOMPARE(all.etag, u"new"_s);
        QCOMPARE(all.source, u"https://b/"_s);
        QCOMPARE(all.totalStreamCount, 9);
    }
};

NIMB_TEST_GUILESS_MAIN(TestCatalogSnapshot)
#include "tst_catalog_snapshot.moc"
