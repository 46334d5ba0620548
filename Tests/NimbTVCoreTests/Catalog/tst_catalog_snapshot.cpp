/*
 * Checks how catalog JSON becomes a WorldIPTVCatalogSnapshot and is written back, what happens to
 * missing, mistyped and over-long values, and what the methods that return a changed copy leave
 * alone. Much of it is a comparison of two readers: decode(), which reads through
 * WorldIPTVCatalogTape and hands a text the tape refuses to Qt's parser, against
 * decodeThroughQt(). compareReaders() does that comparison, and it is fed by stored files, by
 * generatedCatalog(), by withValue() and by hand-written texts. Small rules such as fallbacks and
 * freshness are pinned by tables of rows instead. Where a result could depend on the time, the
 * tests pass or store a fixed one.
 */
#include "NimbOutsideText.h"
#include "WorldIPTVCatalogSnapshot.h"
#include "WorldIPTVCatalogTape.h"

#include <NimbTestMain.h>

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Turns a fixture into the object fromJson() takes. The text must have an object at its root: for
// an array, doc.object() gives an empty object, which would then decode to plain defaults instead
// of failing.
QJsonObject parse(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // A fixture that does not parse aborts the whole run. Returning an empty object here would let
    // a typing error in a test pass for a result of the decoder.
    if (error.error != QJsonParseError::NoError)
        qFatal("bad fixture: %s", json.constData());
    return doc.object();
}

// Builds a stream with only its address and, if given, a health status. No status means the stream
// says nothing about its health, and such a stream does not make its channel count as healthy.
WorldIPTVStream stream(const QString &url, std::optional<QString> health = std::nullopt)
{
    WorldIPTVStream s;
    s.url = url;
    s.healthStatus = health;
    return s;
}

// Builds a channel whose name equals its id, so a test needs to state only the id, the streams and
// the health it is about. The list is taken by value and moved in, so callers can pass a braced
// list.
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

// The "now" for the whole run. It is the fetch time a document gets when it carries no usable one,
// and the moment isFresh() measures age from, so expected values can be written out exactly.
const QDateTime kNow = QDateTime(QDate(2026, 12, 13), QTime(12, 0, 0), Qt::UTC);

// The tape reader and Qt's reader must agree on every input: the same snapshot
// or the same failure, with the same message.
void compareReaders(const QByteArray &bytes)
{
    QString tapeError;
    QString qtError;
    // Both readers get the same time. A document without a usable fetch time takes it as
    // fetchedAt, so two separate clock readings could make equal results look different.
    const auto tape = WorldIPTVCatalogSnapshot::decode(bytes, &tapeError, kNow);
    const auto qt = WorldIPTVCatalogSnapshot::decodeThroughQt(bytes, &qtError, kNow);
    // The checks in this helper return from the helper alone, not from the test that called it. A
    // caller that loops has to ask QTest::currentTestFailed() after each call, or it would go on
    // to the next document. This line also has to come before the comparison below, which
    // dereferences both results once the tape's one is known to exist.
    QCOMPARE(tape.has_value(), qt.has_value());
    if (tape)
        QVERIFY(*tape == *qt);
    // Compared on success as well as on failure, so a reader that leaves a message behind while
    // returning a snapshot is caught too.
    QCOMPARE(tapeError, qtError);
}

// Names and texts in many scripts, with characters JSON must escape.
const QStringList kTexts = {u"TRT 1"_s, u"Première Télé"_s, u"Первый канал"_s, u"النهار"_s, u"Ελλάδα Δέλτα"_s,
                            u"CNN Türk 📺"_s, u"Quote \"Live\" \\ back"_s, u"Tab\tand\nline"_s, u"日本テレビ"_s,
                            u"Ctrl\u0001char"_s, QString()};

// A large catalog with every field present, absent or null somewhere.
QByteArray generatedCatalog(int channels)
{
    // The fixed seed gives the same catalog on each run, so a failure can be repeated. The draws
    // depend on their order: adding or removing one rng call changes everything generated after
    // it.
    QRandomGenerator rng(20261213);
    const auto pick = [&](const QStringList &list) { return list.at(rng.bounded(int(list.size()))); };
    const QStringList qualities = {u"1080p"_s, u"720p"_s, u"480p (720 kbps)"_s, u"4K"_s};
    // "Healthy" with a capital is among the choices because the healthy count is case-sensitive,
    // and both readers have to treat it alike.
    const QStringList health = {u"healthy"_s, u"dead"_s, u"degraded"_s, u"Healthy"_s};
    QJsonArray list;
    for (int i = 0; i < channels; ++i) {
        // The index makes each id unique, and added to the name it keeps a name from being empty
        // even when pick() returns the null text at the end of kTexts.
        QJsonObject c{{u"id"_s, u"Channel%1.%2"_s.arg(i).arg(i % 7 ? u"tr"_s : u"gb"_s)},
                      {u"name"_s, pick(kTexts) + QString::number(i)}};
        // bounded(4) yields 0 to 3, so the key is present about three times in four. The other
        // optional keys use the same pattern with their own odds; a test against 0 makes a key
        // rare instead of common.
        if (rng.bounded(4))
            c.insert(u"altNames"_s, QJsonArray{pick(kTexts), pick(kTexts)});
        if (rng.bounded(5))
            c.insert(u"countryCode"_s, i % 3 ? u"tr"_s : u"GB"_s);
        if (rng.bounded(5))
            c.insert(u"categories"_s, QJsonArray{u"news"_s, pick({u"general"_s, u"sports"_s, u"kids"_s})});
        // Always written, but as null about one time in three. This differs from the keys above,
        // which are left out altogether, so absent and null both occur.
        c.insert(u"network"_s, rng.bounded(3) ? QJsonValue(pick(kTexts)) : QJsonValue());
        if (rng.bounded(2))
            c.insert(u"logoURLString"_s, u"https://logo.example/%1.png"_s.arg(i));
        QJsonArray streams;
        // Zero to three streams, with k counting down, so the cdn numbers in one channel differ.
        for (quint32 k = rng.bounded(4); k > 0; --k) {
            QJsonObject st{{u"url"_s, u"https://cdn%1.example/live/%2.m3u8?t=%3"_s.arg(k).arg(i).arg(rng.generate())}};
            if (rng.bounded(2))
                st.insert(u"quality"_s, pick(qualities));
            if (rng.bounded(4) == 0)
                st.insert(u"userAgent"_s, pick(kTexts));
            if (rng.bounded(6) == 0)
                st.insert(u"referrer"_s, QJsonValue());
            st.insert(u"isGeoBlocked"_s, rng.bounded(5) == 0);
            if (rng.bounded(2))
                st.insert(u"isNot247"_s, false);
            st.insert(u"sourceSlug"_s, u"iptv-org-api"_s);
            if (rng.bounded(3) == 0)
                st.insert(u"healthStatus"_s, pick(health));
            streams.append(st);
        }
        // About one channel in eight has no "streams" key at all, which is not the same input as
        // the empty array a draw of zero streams gives. The streams are built either way, so the
        // random sequence does not depend on this choice.
        if (rng.bounded(8))
            c.insert(u"streams"_s, streams);
        if (rng.bounded(10) == 0)
            c.insert(u"youtubeLiveQuery"_s, pick(kTexts));
        if (rng.bounded(10) == 0)
            c.insert(u"officialWebURLString"_s, u"https://web.example/%1"_s.arg(i));
        if (rng.bounded(4) == 0)
            c.insert(u"healthStatus"_s, pick(health));
        c.insert(u"isFeatured"_s, rng.bounded(20) == 0);
        // Scores run from -50 to 149 and the stars below from -2 to 6, so negative and large
        // values both reach the readers.
        if (rng.bounded(3) == 0)
            c.insert(u"popularityScore"_s, qint64(rng.bounded(200)) - 50);
        if (rng.bounded(5) == 0)
            c.insert(u"popularityStars"_s, qint64(rng.bounded(9)) - 2);
        // A key that is not part of a channel, with nesting and mixed types inside. A reader has
        // to step over the whole value and find the next key in the right place.
        if (rng.bounded(7) == 0)
            c.insert(u"unknownKey"_s, QJsonObject{{u"nested"_s, QJsonArray{1, 2.5, u"x"_s, QJsonValue()}}});
        list.append(c);
    }
    const QJsonObject country{{u"code"_s, u"TR"_s}, {u"name"_s, u"Türkiye"_s}, {u"flag"_s, u"🇹🇷"_s},
                              {u"languages"_s, QJsonArray{u"tur"_s}}, {u"channelCount"_s, channels}};
    const QJsonObject category{{u"id"_s, u"news"_s}, {u"name"_s, u"News"_s}, {u"channelCount"_s, channels}};
    // lastSyncedAt holds a word that is no date, which makes sure that both readers handle the
    // same free text in this field.
    const QJsonObject summary{{u"slug"_s, u"iptv-org-api"_s}, {u"name"_s, u"Open"_s}, {u"kind"_s, u"directory"_s},
                              {u"channelCount"_s, channels}, {u"streamCount"_s, 0}, {u"lastSyncedAt"_s, u"yesterday"_s}};
    // The totals are left out on purpose of the root object, so each reader has to add up streams
    // and healthy channels itself. fetchedAt is present, which keeps the decoded result
    // independent of the time passed in.
    const QJsonObject root{{u"schemaVersion"_s, 2},
                           {u"catalogVersion"_s, u"2026.12"_s},
                           {u"fetchedAt"_s, u"2026-12-10T08:30:00Z"_s},
                           {u"countries"_s, QJsonArray{country}},
                           {u"categories"_s, QJsonArray{category}},
                           {u"channels"_s, list},
                           {u"sourcesSummary"_s, QJsonArray{summary}},
                           {u"mergedCustomSources"_s, QJsonArray{u"custom_0A1B2C3D"_s}},
                           {u"mergedCustomChannelCounts"_s, QJsonArray{0}},
                           {u"baseChannelCount"_s, channels}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// A small document with one value replaced; `path` names the object that holds
// the key: top, country, category, channel, stream or summary.
QByteArray withValue(const QString &path, const QString &key, const QJsonValue &value)
{
    // The records start out complete and well typed, so whatever differs in the result comes from
    // the one value that is replaced.
    QJsonObject stream{{u"url"_s, u"https://a/1.m3u8"_s}, {u"quality"_s, u"720p"_s}, {u"userAgent"_s, u"UA"_s},
                       {u"referrer"_s, u"https://r/"_s}, {u"isGeoBlocked"_s, false}, {u"isNot247"_s, true},
                       {u"sourceSlug"_s, u"s"_s}, {u"healthStatus"_s, u"healthy"_s}};
    QJsonObject channel{{u"id"_s, u"a"_s}, {u"name"_s, u"A"_s}, {u"altNames"_s, QJsonArray{u"B"_s}},
                        {u"countryCode"_s, u"tr"_s}, {u"categories"_s, QJsonArray{u"news"_s}},
                        {u"network"_s, u"N"_s}, {u"logoURLString"_s, u"https://l/"_s},
                        {u"youtubeLiveQuery"_s, u"q"_s}, {u"officialWebURLString"_s, u"https://w/"_s},
                        {u"healthStatus"_s, u"dead"_s}, {u"isFeatured"_s, true}, {u"popularityScore"_s, 70},
                        {u"popularityStars"_s, 9}};
    QJsonObject country{{u"code"_s, u"TR"_s}, {u"name"_s, u"Turkey"_s}, {u"flag"_s, u"f"_s},
                        {u"languages"_s, QJsonArray{u"tur"_s}}, {u"channelCount"_s, 1}};
    QJsonObject category{{u"id"_s, u"news"_s}, {u"name"_s, u"News"_s}, {u"channelCount"_s, 1}};
    QJsonObject summary{{u"slug"_s, u"s"_s}, {u"name"_s, u"S"_s}, {u"kind"_s, u"k"_s}, {u"channelCount"_s, 1},
                        {u"streamCount"_s, 1}, {u"lastSyncedAt"_s, u"t"_s}};
    QJsonObject top{{u"schemaVersion"_s, 2}, {u"catalogVersion"_s, u"v"_s}, {u"etag"_s, u"e"_s},
                    {u"source"_s, u"https://g/"_s}, {u"fetchedAt"_s, u"2026-12-10T08:30:00Z"_s},
                    {u"updatedAt"_s, u"2026-12-01T06:00:00Z"_s}, {u"totalStreamCount"_s, 1},
                    {u"healthyChannelCount"_s, 1}, {u"mergedCustomSources"_s, QJsonArray{u"custom_1"_s}},
                    {u"mergedCustomChannelCounts"_s, QJsonArray{1}}, {u"baseChannelCount"_s, 0}};
    const QHash<QString, QJsonObject *> objects = {{u"top"_s, &top},         {u"country"_s, &country},
                                                   {u"category"_s, &category}, {u"channel"_s, &channel},
                                                   {u"stream"_s, &stream},   {u"summary"_s, &summary}};
    // The path must be one of the six names above, because value() gives a null pointer for
    // another one. Inserting an Undefined value removes the key, which is how a caller asks for a
    // document with the key left out.
    objects.value(path)->insert(key, value);
    // The replacement has to be made before this point, since QJsonArray{stream} copies the object
    // and a later change would not reach the document. When "streams" itself is the replaced key,
    // the default list is skipped, or it would overwrite the value under test.
    if (!(path == u"channel" && key == u"streams"))
        channel.insert(u"streams"_s, QJsonArray{stream});
    for (const auto &[name, list] : {std::pair{u"countries"_s, QJsonArray{country}},
                                     std::pair{u"categories"_s, QJsonArray{category}},
                                     std::pair{u"channels"_s, QJsonArray{channel}},
                                     std::pair{u"sourcesSummary"_s, QJsonArray{summary}}}) {
        // The same guard for the four lists at the top: with path "top" and key "channels", the
        // replaced value stays and the other three lists are still filled in.
        if (!(path == u"top" && key == name))
            top.insert(name, list);
    }
    return QJsonDocument(top).toJson(QJsonDocument::Compact);
}

} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first to get its rows. The names of each pair therefore have to match exactly, and the column
// names have to match those given to QFETCH.
class TestCatalogSnapshot : public QObject
{
    Q_OBJECT
private slots:
    void emptyObjectTakesDefaults()
    {
        // No key is required at the top level, so an empty object is a valid catalog. Its missing
        // fetch time becomes the time passed in.
        const auto s = WorldIPTVCatalogSnapshot::fromJson(QJsonObject(), nullptr, kNow);
        QVERIFY(s);
        QCOMPARE(s->schemaVersion, 1);
        QCOMPARE(s->fetchedAt, kNow);
        QVERIFY(s->channels.isEmpty() && s->countries.isEmpty() && s->categories.isEmpty());
        QCOMPARE(s->totalStreamCount, 0);
        QCOMPARE(s->healthyChannelCount, 0);
        // The age is zero here, yet the snapshot is not fresh: schema version 1 and an empty
        // channel list each rule that out, as the rows of isFresh_data() show one by one.
        QVERIFY(!s->isFresh(21600, kNow));
    }

    void fetchTimeFallbacks_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime updated(QDate(2026, 12, 1), QTime(6, 0, 0), Qt::UTC);
        // The order is fetchedAt, then updatedAt, then the time passed in. A value that cannot be
        // read as a time counts as missing and moves the choice one step on.
        QTest::newRow("fetchedAt wins") << QByteArray(R"({"fetchedAt":"2026-12-10T08:30:00Z","updatedAt":"2026-12-01T06:00:00Z"})")
                                        << QDateTime(QDate(2026, 12, 10), QTime(8, 30, 0), Qt::UTC);
        // 11:30 at +03:00 is 08:30 in UTC, the same instant as in the row above.
        QTest::newRow("offset converted to UTC") << QByteArray(R"({"fetchedAt":"2026-12-10T11:30:00+03:00"})")
                                                 << QDateTime(QDate(2026, 12, 10), QTime(8, 30, 0), Qt::UTC);
        QTest::newRow("only updatedAt") << QByteArray(R"({"updatedAt":"2026-12-01T06:00:00Z"})") << updated;
        // A time with fractional seconds is not accepted, so it is neither rounded nor cut to
        // 08:30:00; updatedAt is taken in its place.
        QTest::newRow("fractional seconds fall back") << QByteArray(R"({"fetchedAt":"2026-12-10T08:30:00.250Z","updatedAt":"2026-12-01T06:00:00Z"})") << updated;
        QTest::newRow("no zone falls back") << QByteArray(R"({"fetchedAt":"2026-12-10T08:30:00","updatedAt":"2026-12-01T06:00:00Z"})") << updated;
        // A number in fetchedAt does not fail the document, unlike the number in etag in
        // wrongTypesFailTheDocument_data(). The fetch time is more lenient than the fields listed
        // there.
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
        // One bad value anywhere, even deep inside a single stream, rejects the whole catalog; the
        // record is not skipped. Each row holds just one small document, so the value named by the
        // row is what causes the failure.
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
        // A refusal has to come with a message, as the empty optional alone does not tell the
        // caller what was wrong.
        QVERIFY(!error.isEmpty());
    }

    void decodeRejectsNonObjects_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // These texts go to decode() as bytes and not through parse(), which would abort on the
        // truncated one and turn the array into an empty, and so valid, object.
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

        // Totals written in the document win over counting, even when they do not fit it: one
        // channel without streams still reports 40 streams and 7 healthy channels.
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
        // The quotes are part of the tag's text, so they have to be escaped when written and
        // restored when read.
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
        // updatedAt is accepted when reading, as a fallback for the fetch time, but is not
        // written. The output is also a single line.
        QVERIFY(!bytes.contains("updatedAt"));
        QVERIFY(!bytes.contains('\n'));
        const auto back = WorldIPTVCatalogSnapshot::decode(bytes);
        QVERIFY(back);
        QCOMPARE(*back, s);

        // A snapshot with nothing but a fetch time shows which keys are optional in the output.
        // The first loop wants them absent altogether, since contains() would be true for a key
        // written as null; the second wants keys that are written even when their list is empty or
        // their count is zero.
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
        // The span in the test below is 21600 seconds, six hours. Fresh means schema version 2 or
        // more, at least one channel, and an age strictly below the span, so 21599 passes and
        // 21600 does not.
        QTest::newRow("young v2") << qint64(2) << qint64(7200) << true << true;
        QTest::newRow("v1 never fresh") << qint64(1) << qint64(10) << true << false;
        QTest::newRow("age equals span") << qint64(2) << qint64(21600) << true << false;
        QTest::newRow("just under span") << qint64(3) << qint64(21599) << true << true;
        // A negative age puts the fetch time an hour after now. It is below the span and so counts
        // as fresh.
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

        // An empty set of updates gives back an equal snapshot, including the totals.
        QCOMPARE(s.withUpdatedChannels({}), s);

        WorldIPTVChannel replaced = s.channels[0];
        // Leaves channel "a" with one stream that has no health status. As "b" has none either,
        // the healthy count has to fall from 1 to 0.
        replaced.streams.removeFirst(); // the healthy mirror is gone
        const WorldIPTVChannel unknown = channel(u"zzz"_s, {});
        // Updates are matched by id. "zzz" is in no channel of the snapshot, so it is dropped and
        // not appended: the list keeps its size and its order.
        const auto updated = s.withUpdatedChannels({{u"a"_s, replaced}, {u"zzz"_s, unknown}});
        QCOMPARE(updated.channels.size(), 2);
        QCOMPARE(updated.channels[0], replaced);
        QCOMPARE(updated.channels[1], s.channels[1]);
        QCOMPARE(updated.healthyChannelCount, 0);
        // Two streams are left in the channels, but the total stays at 3. Only the healthy count
        // follows the update, so callers must not take the total for a count of the current
        // streams.
        QCOMPARE(updated.totalStreamCount, 3); // not recomputed
        QCOMPARE(updated.etag, s.etag);
        QCOMPARE(updated.fetchedAt, s.fetchedAt);
    }

    // The fast reader against Qt's, on every document the tests and fuzzers keep.
    void tapeReaderMatchesQtOnFixtures()
    {
        int documents = 0;
        for (const QString &folder : {NimbTestEnvironment::testData(u"fixtures"_s), NimbTestEnvironment::testsSourceDir() + QStringLiteral("/Fuzz/corpus")}) {
            QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile file(it.next());
                QVERIFY(file.open(QIODevice::ReadOnly));
                const QByteArray bytes = file.readAll();
                // Files that do not begin with an object, such as other kinds of fixture, are
                // passed over and do not count towards the minimum checked at the end.
                if (!bytes.trimmed().startsWith('{'))
                    continue;
                compareReaders(bytes);
                // compareReaders() has already recorded the failure; this adds the file's name and
                // ends the loop.
                if (QTest::currentTestFailed())
                    QFAIL(qPrintable(u"readers differ on "_s + file.fileName()));
                ++documents;
            }
        }
        // Guards against passing without having compared anything: a folder that is missing or
        // empty simply gives the iterator no files.
        QVERIFY(documents >= 5);
    }

    void tapeReaderMatchesQtOnALargeCatalog()
    {
        const QByteArray bytes = generatedCatalog(20000);
        WorldIPTVCatalogTape tape;
        // Needed because decode() falls back to Qt for a text the tape refuses. Without this check
        // the comparison below could be Qt's reader against itself.
        QVERIFY(tape.parse(bytes)); // read from the tape, not handed to Qt
        compareReaders(bytes);
        const auto decoded = WorldIPTVCatalogSnapshot::decode(bytes, nullptr, kNow);
        QVERIFY(decoded);
        QCOMPARE(decoded->channels.size(), 20000);

        // Straight from a file, too.
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write(bytes);
        // Closing writes out what is still buffered, so decodeFile() sees the complete text. The
        // file itself stays on disk until the QTemporaryFile object is destroyed at the end of the
        // test.
        file.close();
        // No time is passed here, yet the result can equal the one decoded with kNow, because the
        // generated catalog carries its own fetchedAt.
        const auto fromFile = WorldIPTVCatalogSnapshot::decodeFile(file.fileName());
        QVERIFY(fromFile);
        QVERIFY(*fromFile == *decoded);
    }

    // Every key of every record given every JSON type, or left out: the same
    // record or the same error through both readers.
    void tapeReaderMatchesQtOnEveryType()
    {
        const QList<QPair<QString, QStringList>> keys = {
            {u"top"_s, {u"schemaVersion"_s, u"catalogVersion"_s, u"etag"_s, u"source"_s, u"fetchedAt"_s,
                        u"updatedAt"_s, u"countries"_s, u"categories"_s, u"channels"_s, u"totalStreamCount"_s,
                        u"healthyChannelCount"_s, u"sourcesSummary"_s, u"mergedCustomSources"_s,
                        u"mergedCustomChannelCounts"_s, u"baseChannelCount"_s}},
            {u"country"_s, {u"code"_s, u"name"_s, u"flag"_s, u"languages"_s, u"channelCount"_s}},
            {u"category"_s, {u"id"_s, u"name"_s, u"channelCount"_s}},
            {u"channel"_s, {u"id"_s, u"name"_s, u"altNames"_s, u"countryCode"_s, u"categories"_s, u"network"_s,
                            u"logoURLString"_s, u"streams"_s, u"youtubeLiveQuery"_s, u"officialWebURLString"_s,
                            u"healthStatus"_s, u"isFeatured"_s, u"popularityScore"_s, u"popularityStars"_s}},
            {u"stream"_s, {u"url"_s, u"quality"_s, u"userAgent"_s, u"referrer"_s, u"isGeoBlocked"_s, u"isNot247"_s,
                           u"sourceSlug"_s, u"healthStatus"_s}},
            {u"summary"_s, {u"slug"_s, u"name"_s, u"kind"_s, u"channelCount"_s, u"streamCount"_s,
                            u"lastSyncedAt"_s}}};
        // Null comes first, then Undefined, which makes withValue() leave the key out. The numbers
        // cover zero, negative, fractional and far beyond any integer type; the arrays cover
        // empty, text, number and object elements, so lists with the wrong element type are tried
        // as well.
        const QList<QJsonValue> values = {QJsonValue(), QJsonValue(QJsonValue::Undefined), true, 0, 7, -3, 2.5,
                                          1e300, u"x"_s, u""_s, u"2026-12-10T08:30:00Z"_s, QJsonArray(),
                                          QJsonArray{u"x"_s}, QJsonArray{1}, QJsonArray{QJsonObject()},
                                          QJsonObject()};
        int documents = 0;
        for (const auto &[path, names] : keys) {
            for (const QString &key : names) {
                for (const QJsonValue &value : values) {
                    compareReaders(withValue(path, key, value));
                    if (QTest::currentTestFailed())
                        QFAIL(qPrintable(u"readers differ at %1 %2"_s.arg(path, key)));
                    ++documents;
                }
            }
        }
        // 15 top-level, 5 country, 3 category, 14 channel, 8 stream and 6 summary keys make 51,
        // each tried with 16 values: 816 documents. Adding a key or a value above means changing
        // this product.
        QCOMPARE(documents, 51 * 16);
    }

    // Seed documents with random bytes changed, cut, doubled or put in: the two
    // readers still agree on each.
    void tapeReaderMatchesQtOnMutatedDocuments()
    {
        // Two built-in seeds, one small and complete and one random with three channels, so there
        // is something to mutate even if the corpus folder holds no files.
        QList<QByteArray> seeds = {withValue(u"channel"_s, u"name"_s, u"Kanal \"D\""_s), generatedCatalog(3)};
        QDirIterator it(NimbTestEnvironment::testsSourceDir() + QStringLiteral("/Fuzz/corpus/catalog_json"), QDir::Files);
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            seeds.append(file.readAll());
        }
        // Mostly characters that carry meaning in JSON: brackets, quotes, digits, signs, the
        // letters of true, false and null, the backslash and u of an escape, and white space. The
        // last bytes belong to multi-byte sequences and are picked one at a time, so invalid UTF-8
        // comes up often.
        const QByteArray alphabet = QByteArrayLiteral("{}[]\",:0123456789.eE+-truefalsn\\u \t\n\xc3\xa7\xed\xa0\x80");
        // The seed makes the edits repeatable, but QDirIterator promises no order, so which corpus
        // file a round starts from may differ between machines.
        QRandomGenerator rng(7411);
        int decoded = 0;
        for (int round = 0; round < 6000; ++round) {
            // A shared copy that detaches on the first edit, so the seed stays intact for later
            // rounds.
            QByteArray bytes = seeds.at(rng.bounded(int(seeds.size())));
            // One to three edits per document. The check for emptiness is needed because a removal
            // can take the last bytes, after which there is no position left to choose.
            for (int edits = 1 + int(rng.bounded(3)); edits > 0 && !bytes.isEmpty(); --edits) {
                const int at = int(rng.bounded(int(bytes.size())));
                // The four edits are to overwrite one byte, remove up to four, insert one, or
                // repeat up to twelve bytes in front of themselves. remove() and mid() stop at the
                // end of the data, so a position near the end needs no special case.
                switch (rng.bounded(4)) {
                case 0: bytes[at] = alphabet.at(rng.bounded(int(alphabet.size()))); break;
                case 1: bytes.remove(at, 1 + int(rng.bounded(4))); break;
                case 2: bytes.insert(at, alphabet.at(rng.bounded(int(alphabet.size())))); break;
                default: bytes.insert(at, bytes.mid(at, 1 + int(rng.bounded(12)))); break;
                }
            }
            compareReaders(bytes);
            // The document exists only in memory, so it is printed percent-encoded: that keeps
            // control bytes and broken UTF-8 readable in the log and lets the exact bytes be
            // restored.
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(u"readers differ on "_s + QString::fromLatin1(bytes.toPercentEncoding())));
            decoded += WorldIPTVCatalogSnapshot::decodeThroughQt(bytes).has_value();
        }
        QVERIFY(decoded > 100); // many mutations still decode, so records are compared too
    }

    // Texts where the two parsers could part: Qt's rules decide, through Qt's
    // reader when the tape refuses a text.
    void tapeReaderMatchesQtOnEdgeTexts_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("onTape"); // read from the tape rather than handed to Qt
        // Added to several rows after the odd part, so that there is a real record to compare once
        // the reader has got past it.
        const QByteArray channel = R"("channels":[{"id":"a","name":"A"}])";
        QTest::newRow("later duplicate wins") << QByteArray(R"({"schemaVersion":"2","schemaVersion":3})") << true;
        QTest::newRow("earlier duplicate loses") << QByteArray(R"({"schemaVersion":3,"schemaVersion":"2"})") << true;
        QTest::newRow("duplicate null") << QByteArray(R"({"etag":"x","etag":null})") << true;
        // The escape stands for "m", so the key is schemaVersion. Keys have to be compared after
        // unescaping, not as raw bytes.
        QTest::newRow("escaped key") << QByteArray(R"({"sche\u006daVersion":4})") << true;
        QTest::newRow("escapes in values")
            << QByteArray("{\"etag\":\"\\\"q\\\" \\\\ \\/ \\b\\f\\n\\r\\t \\u00e7 \\ud83d\\udcfa \\u0000\"}") << true;
        QTest::newRow("non-characters") << QByteArray("{\"etag\":\"\xef\xbf\xbe \\uffff\"}") << true;
        QTest::newRow("non-ascii key") << QByteArray("{\"\xc3\xa7\":1,\"etag\":\"e\"}") << true;
        QTest::newRow("whole numbers as fractions")
            << QByteArray(R"({"schemaVersion":2.0,"totalStreamCount":1e2})") << true;
        // The next rows sit at the limits of number types: the ends of the signed 64-bit range,
        // the largest unsigned 64-bit value, and 9007199254740993, which is 2 to the power of 53
        // plus 1 and would lose its last digit as a double.
        QTest::newRow("largest integer") << QByteArray(R"({"baseChannelCount":9223372036854775807})") << true;
        QTest::newRow("smallest integer") << QByteArray(R"({"baseChannelCount":-9223372036854775808})") << true;
        QTest::newRow("beyond signed") << QByteArray(R"({"baseChannelCount":18446744073709551615})") << true;
        QTest::newRow("past double precision") << QByteArray(R"({"baseChannelCount":9007199254740993})") << true;
        QTest::newRow("negative zero integer") << QByteArray(R"({"schemaVersion":-0})") << true;
        QTest::newRow("stars clamped")
            << QByteArray(R"({"channels":[{"id":"a","name":"A","popularityStars":-4}]})") << true;
        QTest::newRow("unknown nested") << QByteArray("{\"x\":{\"y\":[[[]],{}]}," + channel + "}") << true;
        QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf{" + channel + "}") << false;
        QTest::newRow("lone high surrogate") << QByteArray(R"({"etag":"\ud800"})") << false;
        // The bad value belongs to a key the snapshot does not use, and the tape still refuses the
        // text. Unused values are checked like the others, as in the underflow and overflow rows.
        QTest::newRow("lone low surrogate in unknown key")
            << QByteArray(R"({"x":"\udc00",)" + channel + "}") << false;
        // 1e-400 is smaller than the smallest double, and 1e400 two rows on is larger than the
        // largest.
        QTest::newRow("underflow in unknown key") << QByteArray("{\"x\":1e-400," + channel + "}") << false;
        QTest::newRow("zero fraction") << QByteArray(R"({"schemaVersion":0.0})") << false;
        QTest::newRow("overflow") << QByteArray(R"({"x":1e400})") << false;
        QTest::newRow("integer beyond 64 bits")
            << QByteArray(R"({"baseChannelCount":123456789012345678901234})") << false;
        // 600 levels are too many for the tape but within the 1024 that Qt's parser allows, so
        // here Qt's reader decides. The 2000 levels in the next row exceed both limits.
        QTest::newRow("deep nesting") << QByteArray("{\"x\":" + QByteArray(600, '[') + QByteArray(600, ']') + "}")
                                      << false;
        QTest::newRow("too deep for Qt")
            << QByteArray("{\"x\":" + QByteArray(2000, '[') + QByteArray(2000, ']') + "}") << false;
        QTest::newRow("trailing garbage") << QByteArray(R"({"etag":"e"} x)") << false;
        QTest::newRow("trailing comma") << QByteArray(R"({"etag":"e",})") << false;
        QTest::newRow("array root") << QByteArray("[]") << false;
        QTest::newRow("null root") << QByteArray("null") << false;
        QTest::newRow("empty") << QByteArray() << false;
        // The byte C3 opens a two-byte character, but 28 is a plain "(" and cannot continue it.
        QTest::newRow("invalid utf-8") << QByteArray("{\"etag\":\"\xc3\x28\"}") << false;
        QTest::newRow("surrogate in utf-8") << QByteArray("{\"etag\":\"\xed\xa0\x80\"}") << false;
        // The literal is split because a hex escape takes every hex digit that follows: written in
        // one piece, \x01b would be the single byte 1B.
        QTest::newRow("raw control character") << QByteArray("{\"etag\":\"a\x01" "b\"}") << false;
    }
    void tapeReaderMatchesQtOnEdgeTexts()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, onTape);
        WorldIPTVCatalogTape tape;
        // Pins which path reads the text. If the tape began to refuse everything, compareReaders()
        // would still pass, as both sides would then come from Qt.
        QCOMPARE(tape.parse(json), onTape);
        compareReaders(json);
    }

    // Addresses longer than any real one are left out where the catalog is read,
    // and counted for the log; both readers agree. A 10 MB web page address
    // among them.
    void overLongAddressesAreLeftOutAndCounted_data()
    {
        QTest::addColumn<QJsonObject>("channel");
        QTest::addColumn<qint64>("refused");
        QTest::addColumn<bool>("hasPage");
        QTest::addColumn<int>("streams");
        const QString longest = u"http://tv.example/"_s + QString(NimbOutsideText::maxAddressLength - 18, u'p');
        const QString over = longest + u'p';
        const QJsonObject stream{{u"url"_s, u"http://tv.example/a.m3u8"_s}};
        const auto channel = [](const QString &page, const QString &logo, QJsonArray streams) {
            return QJsonObject{{u"id"_s, u"c"_s}, {u"name"_s, u"C"_s}, {u"officialWebURLString"_s, page},
                               {u"logoURLString"_s, logo}, {u"streams"_s, streams}};
        };
        QTest::newRow("all at the limit") << channel(longest, longest, {QJsonObject{{u"url"_s, longest}}}) << qint64(0)
                                          << true << 1;
        // Only the page is over the limit, so one address is counted and the logo and the stream
        // stay.
        QTest::newRow("10 MB page") << channel(u"http://tv.example/?q="_s + QString(10 * 1024 * 1024, u'a'),
                                               u"http://tv.example/l.png"_s, {stream})
                                    << qint64(1) << false << 1;
        // Four addresses are counted, but one stream remains. A stream whose own url is too long
        // goes entirely, while one with only a long referrer is kept without it.
        QTest::newRow("page, logo, stream and referrer over")
            << channel(over, over,
                       {QJsonObject{{u"url"_s, over}},
                        QJsonObject{{u"url"_s, u"http://tv.example/b.m3u8"_s}, {u"referrer"_s, over}}})
            << qint64(4) << false << 1;
    }

    void overLongAddressesAreLeftOutAndCounted()
    {
        QFETCH(QJsonObject, channel);
        QFETCH(qint64, refused);
        QFETCH(bool, hasPage);
        QFETCH(int, streams);
        const QByteArray bytes = QJsonDocument(QJsonObject{{u"channels"_s, QJsonArray{channel}}}).toJson();
        QString error;
        const auto read = WorldIPTVCatalogSnapshot::decode(bytes, &error, kNow);
        // An over-long address does not fail the document, unlike a value of the wrong type; the
        // rest of the catalog is still read.
        QVERIFY2(read, qPrintable(error));
        QCOMPARE(read->refusedAddressCount, refused);
        QCOMPARE(read->channels.size(), 1);
        QCOMPARE(read->channels.first().officialWebURLString.has_value(), hasPage);
        QCOMPARE(read->channels.first().streams.size(), streams);
        compareReaders(bytes);
        // The count is never written.
        QVERIFY(!read->encode().contains("refused"));
    }

    void withUpdatedMetadata()
    {
        WorldIPTVCatalogSnapshot s;
        s.fetchedAt = kNow;
        s.etag = u"old"_s;
        s.source = u"https://a/"_s;
        s.totalStreamCount = 9;
        const QDateTime later = kNow.addSecs(60);

        // An empty optional means "keep the present value", not "clear it", so only the fetch time
        // differs from the snapshot it was called on.
        const auto onlyTime = s.withUpdatedMetadata(later, std::nullopt, std::nullopt);
        WorldIPTVCatalogSnapshot expected = s;
        expected.fetchedAt = later;
        QCOMPARE(onlyTime, expected);

        const auto all = s.withUpdatedMetadata(later, u"new"_s, u"https://b/"_s);
        QCOMPARE(all.etag, u"new"_s);
        QCOMPARE(all.source, u"https://b/"_s);
        // New metadata does not touch the totals, even here where the snapshot has no channels to
        // back up the 9.
        QCOMPARE(all.totalStreamCount, 9);
    }
};

// The .moc file has to be included below because the class with Q_OBJECT is defined in this source
// file and not in a header; without it the class's meta-object code would be missing at link time.
NIMB_TEST_GUILESS_MAIN(TestCatalogSnapshot)
#include "tst_catalog_snapshot.moc"
