/*
 * Checks the channel and stream values of a TV catalog: reading and writing JSON, cleaning outside
 * texts, the properties derived from them, and the reordering of streams after a playback attempt.
 * The JSON tests parse literal text and pass the object to fromJson, then compare fields or write
 * it back and read it again. The other tests build values with two small helpers, stream and
 * channel, and often change a field afterwards to reach a state that make would have normalised.
 * Health marks are plain texts such as "healthy" and "dead", and they link the scoring, the
 * channel flags and the promotion tests.
 */
#include "NimbOutsideText.h"
#include "WorldIPTVChannel.h"

#include <NimbTestMain.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Aborts the run on malformed JSON. Otherwise a typo in a fixture would give an empty object, and
// a row that expects refusal would pass for the wrong reason.
QJsonObject parse(const char *json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad fixture: %s (%s)", json, qPrintable(error.errorString()));
    return doc.object();
}

// Sets just the four fields the tests vary; the others keep the defaults of WorldIPTVStream.
WorldIPTVStream stream(const QString &url, std::optional<QString> quality = std::nullopt, bool geo = false,
                       std::optional<QString> health = std::nullopt)
{
    WorldIPTVStream s;
    s.url = url;
    s.quality = quality;
    s.isGeoBlocked = geo;
    s.healthStatus = health;
    return s;
}

// The name "Channel One" and the default country "US" matter to callers: the search query test
// expects the name in its result, and the country decides the query's wording.
WorldIPTVChannel channel(const QList<WorldIPTVStream> &streams, const QString &country = u"US"_s)
{
    return WorldIPTVChannel::make(u"ch1"_s, u"Channel One"_s, {}, country, {u"news"_s}, std::nullopt, std::nullopt,
                                  streams, std::nullopt, std::nullopt, std::nullopt, false, std::nullopt,
                                  std::nullopt);
}

// Renders each stream as "address=health", with "-" for no mark, so one list comparison covers
// both the order and the marks. A stream C marked healthy becomes "C=healthy".
QStringList urls(const WorldIPTVChannel &c)
{
    QStringList out;
    for (const auto &s : c.streams)
        out << s.url + u'=' + s.healthStatus.value_or(u"-"_s);
    return out;
}

} // namespace

class TestWorldChannel : public QObject
{
    Q_OBJECT

private slots:
    void streamDecoding_data();
    void streamDecoding();
    void streamRoundTripWritesFlagsAndOmitsAbsentOptionals();
    void channelDecoding_data();
    void channelDecoding();
    void channelRoundTripKeepsEveryField();
    void textsFromACatalogAreCleanedAndCut_data();
    void textsFromACatalogAreCleanedAndCut();
    void initialiserNormalises();

    void qualityRank_data();
    void qualityRank();
    void httpHeaders();
    void addressFlags_data();
    void addressFlags();
    void reliabilityScore_data();
    void reliabilityScore();

    void channelFlags();
    void officialWebURL_data();
    void officialWebURL();
    void effectiveYouTubeLiveQuery();
    void streamAtClampsIndex();
    void promotingWorkingStream();
    void promotingWithoutWorkingStream_data();
    void promotingWithoutWorkingStream();
};

// Missing and null flags read as false, but a value of the wrong kind fails the whole stream. In
// the refused rows the last three columns are placeholders, because streamDecoding returns before
// fetching them.
void TestWorldChannel::streamDecoding_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("geo");
    QTest::addColumn<bool>("not247");
    QTest::addColumn<QString>("quality"); // "<none>" = absent

    QTest::newRow("url only: flags false") << QByteArray(R"({"url":"http://a/x.m3u8"})") << true << false << false << u"<none>"_s;
    QTest::newRow("null flags read as false") << QByteArray(R"({"url":"u","isGeoBlocked":null,"isNot247":null,"quality":null})") << true << false << false << u"<none>"_s;
    QTest::newRow("flags set, unknown key ignored") << QByteArray(R"({"url":"u","isGeoBlocked":true,"isNot247":true,"quality":"720p","extra":[1]})") << true << true << true << u"720p"_s;
    QTest::newRow("empty quality kept") << QByteArray(R"({"url":"u","quality":""})") << true << false << false << QString(u""_s);
    QTest::newRow("missing url") << QByteArray(R"({"quality":"720p"})") << false << false << false << QString();
    QTest::newRow("null url") << QByteArray(R"({"url":null})") << false << false << false << QString();
    QTest::newRow("url not a string") << QByteArray(R"({"url":42})") << false << false << false << QString();
    QTest::newRow("flag as string") << QByteArray(R"({"url":"u","isGeoBlocked":"true"})") << false << false << false << QString();
    QTest::newRow("quality as number") << QByteArray(R"({"url":"u","quality":720})") << false << false << false << QString();
    QTest::newRow("health as bool") << QByteArray(R"({"url":"u","healthStatus":true})") << false << false << false << QString();
}

void TestWorldChannel::streamDecoding()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, ok);
    QString error;
    const auto s = WorldIPTVStream::fromJson(parse(json.constData()), &error);
    QCOMPARE(s.has_value(), ok);
    // A refusal has to come with a message. The early return also keeps the code below from
    // dereferencing an empty optional.
    if (!ok) {
        QVERIFY(!error.isEmpty());
        return;
    }
    QFETCH(bool, geo);
    QFETCH(bool, not247);
    QFETCH(QString, quality);
    QCOMPARE(s->isGeoBlocked, geo);
    QCOMPARE(s->isNot247, not247);
    QCOMPARE(s->quality.value_or(u"<none>"_s), quality);
}

void TestWorldChannel::streamRoundTripWritesFlagsAndOmitsAbsentOptionals()
{
    const auto minimal = WorldIPTVStream::fromJson(parse(R"({"url":"http://a"})"));
    QVERIFY(minimal);
    const QJsonObject written = minimal->toJson();
    // The flags are written although the input had none, and the keys come back sorted.
    QCOMPARE(written.keys(), (QStringList{u"isGeoBlocked"_s, u"isNot247"_s, u"url"_s}));
    QCOMPARE(written.value(u"isGeoBlocked"_s), QJsonValue(false));

    // The struct is filled by position, so the values must follow the order of its fields. Both
    // flags are true because a flag lost on the way would come back as false and break the
    // comparison.
    const WorldIPTVStream full{u"https://h/x.m3u8"_s, u"1080p"_s, u"UA"_s, u"https://ref/"_s, true, true,
                               u"iptv-org-api"_s, u"dead"_s};
    const auto back = WorldIPTVStream::fromJson(full.toJson());
    QVERIFY(back);
    QCOMPARE(*back, full);
    QCOMPARE(qHash(*back), qHash(full));
    // An empty optional text differs from an absent one, and hashes apart too.
    WorldIPTVStream emptyQuality = *minimal;
    emptyQuality.quality = QString();
    QVERIFY(!(emptyQuality == *minimal));
    QVERIFY(qHash(emptyQuality) != qHash(*minimal));
}

// A missing or null field takes its default, "INT" for the country and "general" for the category,
// while a field that is present but empty stays empty. A value of the wrong kind refuses the
// channel.
void TestWorldChannel::channelDecoding_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QStringList>("categories");
    // Zero can stand for absent because read stars are clamped to 1 to 5: 9 becomes 5 and -3
    // becomes 1, so no decoded value is ever 0.
    QTest::addColumn<int>("stars"); // 0 = absent

    QTest::newRow("id and name only") << QByteArray(R"({"id":"a","name":"A"})") << true << u"INT"_s << QStringList{u"general"_s} << 0;
    QTest::newRow("nulls mean missing") << QByteArray(R"({"id":"a","name":"A","countryCode":null,"categories":null,"streams":null,"popularityStars":null})") << true << u"INT"_s << QStringList{u"general"_s} << 0;
    QTest::newRow("country upper-cased") << QByteArray(R"({"id":"a","name":"A","countryCode":"de"})") << true << u"DE"_s << QStringList{u"general"_s} << 0;
    QTest::newRow("empty country stays empty") << QByteArray(R"({"id":"a","name":"A","countryCode":""})") << true << QString(u""_s) << QStringList{u"general"_s} << 0;
    QTest::newRow("empty categories stay empty") << QByteArray(R"({"id":"a","name":"A","categories":[]})") << true << u"INT"_s << QStringList{} << 0;
    QTest::newRow("stars above range") << QByteArray(R"({"id":"a","name":"A","popularityStars":9})") << true << u"INT"_s << QStringList{u"general"_s} << 5;
    QTest::newRow("stars below range") << QByteArray(R"({"id":"a","name":"A","popularityStars":-3})") << true << u"INT"_s << QStringList{u"general"_s} << 1;
    QTest::newRow("stars in range") << QByteArray(R"({"id":"a","name":"A","popularityStars":3})") << true << u"INT"_s << QStringList{u"general"_s} << 3;

    QTest::newRow("missing id") << QByteArray(R"({"name":"A"})") << false << QString() << QStringList{} << 0;
    QTest::newRow("null name") << QByteArray(R"({"id":"a","name":null})") << false << QString() << QStringList{} << 0;
    QTest::newRow("name is a number") << QByteArray(R"({"id":"a","name":5})") << false << QString() << QStringList{} << 0;
    QTest::newRow("featured is a string") << QByteArray(R"({"id":"a","name":"A","isFeatured":"yes"})") << false << QString() << QStringList{} << 0;
    QTest::newRow("altNames holds a number") << QByteArray(R"({"id":"a","name":"A","altNames":["x",1]})") << false << QString() << QStringList{} << 0;
    QTest::newRow("country is a number") << QByteArray(R"({"id":"a","name":"A","countryCode":90})") << false << QString() << QStringList{} << 0;
    QTest::newRow("fractional score") << QByteArray(R"({"id":"a","name":"A","popularityScore":1.5})") << false << QString() << QStringList{} << 0;
    // One stream without an address fails the whole channel, even though the first stream is fine.
    // An address that is merely too long is handled more mildly, as the catalog text rows below
    // show.
    QTest::newRow("stream without url") << QByteArray(R"({"id":"a","name":"A","streams":[{"url":"u"},{"quality":"hd"}]})") << false << QString() << QStringList{} << 0;
    QTest::newRow("stream not an object") << QByteArray(R"({"id":"a","name":"A","streams":["http://x"]})") << false << QString() << QStringList{} << 0;
    QTest::newRow("streams not an array") << QByteArray(R"({"id":"a","name":"A","streams":{"url":"u"}})") << false << QString() << QStringList{} << 0;
}

void TestWorldChannel::channelDecoding()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, ok);
    QString error;
    const auto c = WorldIPTVChannel::fromJson(parse(json.constData()), &error);
    QCOMPARE(c.has_value(), ok);
    if (!ok) {
        QVERIFY(!error.isEmpty());
        return;
    }
    QFETCH(QString, country);
    QFETCH(QStringList, categories);
    QFETCH(int, stars);
    QCOMPARE(c->countryCode, country);
    QCOMPARE(c->categories, categories);
    // The primary category is the first one listed. An empty list still answers "general", though
    // the list itself stays empty.
    QCOMPARE(c->primaryCategoryID(), categories.isEmpty() ? u"general"_s : categories.first());
    QCOMPARE(c->popularityStarsOverride.value_or(0), qint64(stars));
    // No accepted row carries alternative names, streams or a featured flag, so these defaults
    // hold for all of them. A new accepted row that sets one would need its own column here.
    QVERIFY(c->altNames.isEmpty());
    QVERIFY(c->streams.isEmpty());
    QVERIFY(!c->isFeatured);
}

void TestWorldChannel::channelRoundTripKeepsEveryField()
{
    // The lower-case country and the 12 stars are normalised by make before anything is written,
    // so the comparison after reading back is between "TR" and 5 on both sides. The two streams
    // differ in which optionals and flags they set.
    const auto c = WorldIPTVChannel::make(
        u"trt1.tr"_s, u"TRT 1"_s, {u"TRT1"_s, u"TRT Bir"_s}, u"tr"_s, {u"general"_s, u"news"_s}, u"TRT"_s,
        u"https://logo/trt1.png"_s,
        {WorldIPTVStream{u"https://a/1.m3u8"_s, u"1080p"_s, std::nullopt, u"https://trt.net.tr/"_s, false, true,
                         u"iptv-org-api"_s, u"healthy"_s},
         WorldIPTVStream{u"http://b/2.m3u8"_s, {}, {}, {}, true, false, {}, {}}},
        u"TRT 1 canlı"_s, u"https://www.trt.net.tr/canli"_s, u"degraded"_s, true, 88, 12);
    QCOMPARE(c.countryCode, u"TR"_s);
    QCOMPARE(c.popularityStarsOverride, std::optional<qint64>(5));

    const QJsonObject json = c.toJson();
    // The JSON key is shorter than the field name, and the next check makes sure the field name
    // does not leak into the output.
    QCOMPARE(json.value(u"popularityStars"_s), QJsonValue(5));
    QVERIFY(!json.contains(u"popularityStarsOverride"_s));
    const auto back = WorldIPTVChannel::fromJson(json);
    QVERIFY(back);
    QCOMPARE(*back, c);

    // Absent optionals are left out, never written as null; lists and flags always written.
    const auto bare = WorldIPTVChannel::fromJson(parse(R"({"id":"x","name":"X"})"));
    QVERIFY(bare);
    // The country and categories were missing from the input but appear here, because reading has
    // already filled in their defaults.
    QCOMPARE(bare->toJson().keys(), (QStringList{u"altNames"_s, u"categories"_s, u"countryCode"_s, u"id"_s,
                                                 u"isFeatured"_s, u"name"_s, u"streams"_s}));
}

// A catalog comes from elsewhere: its names are cleaned as every name from
// outside, its texts cut to their limits, and an address longer than any real
// one is left out, a stream with it, without failing the channel.
void TestWorldChannel::textsFromACatalogAreCleanedAndCut_data()
{
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("altNames");
    QTest::addColumn<QStringList>("streamURLs");
    QTest::addColumn<bool>("hasLogo");

    // The limits are taken from the shared constants, so these rows follow when a limit changes.
    const qsizetype name = NimbOutsideText::maxNameLength;
    // The prefix has 17 characters, so the address is 17 over the limit.
    const QString longAddress = u"http://s.example/"_s + QString(NimbOutsideText::maxAddressLength, u'a');
    // Between "24" and "HD" the input has no ordinary space, just a zero-width space and a line
    // separator, yet the cleaned name must have exactly one space there. The first alternative
    // name is a lone control character; nothing is left of it after cleaning, so it drops out of
    // the list.
    QJsonObject dirty { { u"id"_s, u"ch"_s }, { u"name"_s, u"\u202eNews\u0000 24\u200b\u2028HD"_s },
        { u"altNames"_s, QJsonArray { u"\u0001"_s, u"Haber\u001f 24"_s } },
        { u"streams"_s, QJsonArray { QJsonObject { { u"url"_s, u"http://s.example/a.m3u8"_s } } } } };
    QTest::newRow("controls, bidi and zero-width characters")
        << dirty << u"News 24 HD"_s << QStringList { u"Haber 24"_s } << QStringList { u"http://s.example/a.m3u8=-"_s }
        << false;
    // The id and name are ten characters over the limit and get cut. The first stream disappears
    // because its own address is too long, while the second stays and loses just its referrer. The
    // logo address is dropped as well.
    QJsonObject longOne { { u"id"_s, QString(name + 10, u'i') }, { u"name"_s, QString(name + 10, u'n') },
        { u"logoURLString"_s, longAddress },
        { u"streams"_s,
            QJsonArray { QJsonObject { { u"url"_s, longAddress } },
                QJsonObject { { u"url"_s, u"http://s.example/b.m3u8"_s }, { u"referrer"_s, longAddress },
                    { u"userAgent"_s, QString(NimbOutsideText::maxAddressLength + 1, u'u') } } } } };
    QTest::newRow("long texts cut, long addresses left out")
        << longOne << QString(name, u'n') << QStringList {} << QStringList { u"http://s.example/b.m3u8=-"_s } << false;
}

void TestWorldChannel::textsFromACatalogAreCleanedAndCut()
{
    QFETCH(QJsonObject, object);
    QFETCH(QString, name);
    QFETCH(QStringList, altNames);
    QFETCH(QStringList, streamURLs);
    QFETCH(bool, hasLogo);
    QString error;
    const std::optional<WorldIPTVChannel> read = WorldIPTVChannel::fromJson(object, &error);
    QVERIFY2(read, qPrintable(error));
    QCOMPARE(read->name, name);
    QCOMPARE(read->altNames, altNames);
    QCOMPARE(urls(*read), streamURLs);
    QCOMPARE(read->logoURLString.has_value(), hasLogo);
    // The id is checked against the limit for names, and no exact text is demanded.
    QVERIFY(read->id.size() <= NimbOutsideText::maxNameLength);
    for (const WorldIPTVStream &stream : read->streams) {
        // This holds for both rows: one has no referrer, and the other has one that is too long. A
        // row with a valid referrer would need a column of its own.
        QVERIFY(!stream.referrer);
        // The user agent in the long row is one character over the limit. The check passes whether
        // it was cut or left out.
        QVERIFY(stream.userAgent.value_or(QString()).size() <= NimbOutsideText::maxAddressLength);
    }
}

void TestWorldChannel::initialiserNormalises()
{
    // The arguments are positional; the last two are the score, -7, and the stars, 0.
    auto c = WorldIPTVChannel::make(u"Id"_s, u"Name"_s, {}, u"gb"_s, {u"News"_s}, {}, {}, {}, {}, {}, {}, false, -7, 0);
    QCOMPARE(c.countryCode, u"GB"_s);
    QCOMPARE(c.categories, QStringList{u"News"_s}); // ids are not touched
    QCOMPARE(c.id, u"Id"_s);
    QCOMPARE(c.popularityScore, std::optional<qint64>(-7)); // only the stars are clamped
    // Zero stars is raised to 1 and not taken to mean that no stars were given.
    QCOMPARE(c.popularityStarsOverride, std::optional<qint64>(1));
}

void TestWorldChannel::qualityRank_data()
{
    QTest::addColumn<QString>("quality"); // "<none>" = absent
    QTest::addColumn<int>("rank");

    QTest::newRow("absent") << u"<none>"_s << 0;
    // The text holds both numbers and 720 wins, although here it is a bit rate. Testing 480 first
    // would change the result.
    QTest::newRow("720 tested before 480") << u"480p (720 kbps)"_s << 720;
    QTest::newRow("resolution pair") << u"1920x1080"_s << 1080;
    QTest::newRow("upper-case 4K") << u"4K UHD"_s << 2160;
    QTest::newRow("2160p") << u"2160p"_s << 2160;
    QTest::newRow("1440p") << u"1440p"_s << 1440;
    QTest::newRow("576i") << u"576i"_s << 576;
    QTest::newRow("540p") << u"540p"_s << 540;
    QTest::newRow("360p") << u"360p"_s << 360;
    QTest::newRow("240p") << u"240p"_s << 240;
    // The word HD carries no number, so it ranks 0, and such a stream does not count as HD.
    QTest::newRow("HD alone") << u"HD"_s << 0;
    QTest::newRow("empty") << QString(u""_s) << 0;
}

void TestWorldChannel::qualityRank()
{
    QFETCH(QString, quality);
    QFETCH(int, rank);
    WorldIPTVStream s = stream(u"http://x"_s);
    if (quality != u"<none>"_s)
        s.quality = quality;
    QCOMPARE(s.qualityRank(), rank);
    // HD begins at rank 720, so 576 lines fall short.
    QCOMPARE(s.isHD(), rank >= 720);
}

void TestWorldChannel::httpHeaders()
{
    WorldIPTVStream s = stream(u"http://x"_s);
    QVERIFY(s.httpHeaders().isEmpty());

    // A user agent of blanks is empty once trimmed and must not produce a header. The referrer
    // loses its surrounding blanks and line break, and goes out under the HTTP spelling "Referer".
    s.userAgent = u"   "_s;
    s.referrer = u"  https://site.example/page \n"_s;
    const QMap<QString, QString> expected{{u"Referer"_s, u"https://site.example/page"_s}};
    QCOMPARE(s.httpHeaders(), expected);

    s.userAgent = u" VLC/3.0 "_s;
    // The optional is filled but its text is empty, which must count as no referrer.
    s.referrer = QString();
    const QMap<QString, QString> agentOnly{{u"User-Agent"_s, u"VLC/3.0"_s}};
    QCOMPARE(s.httpHeaders(), agentOnly);
}

void TestWorldChannel::addressFlags_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("https");
    QTest::addColumn<bool>("hls");
    QTest::addColumn<QString>("fallback"); // empty = none

    // The scheme and extension are recognised in any letter case. The fallback changes just the
    // scheme; the path and the token keep their case, since servers may tell them apart.
    QTest::newRow("upper-case scheme and extension") << u"HTTPS://cdn.example/Live/Index.M3U8?Token=AbC"_s << true << true
                                                     << u"http://cdn.example/Live/Index.M3U8?Token=AbC"_s;
    QTest::newRow("plain http") << u"http://cdn.example/live.ts"_s << false << false << QString();
    QTest::newRow("https not hls") << u"https://cdn.example/live.mpd"_s << true << false << u"http://cdn.example/live.mpd"_s;
    // The HLS test looks at the whole address, so a match in the query is enough. An address that
    // is already http has no fallback.
    QTest::newRow("m3u8 in the query") << u"http://x/play?f=a.m3u8"_s << false << true << QString();
    // The flags come from the text alone and are both true, but the space in the host keeps it
    // from parsing as a URL, so there is no fallback to offer.
    QTest::newRow("https that does not reparse") << u"https://bad host/x.m3u8"_s << true << true << QString();
    QTest::newRow("not an address") << u"rtmp://x/live"_s << false << false << QString();
}

void TestWorldChannel::addressFlags()
{
    QFETCH(QString, url);
    QFETCH(bool, https);
    QFETCH(bool, hls);
    QFETCH(QString, fallback);
    const WorldIPTVStream s = stream(url);
    QCOMPARE(s.isHTTPS(), https);
    QCOMPARE(s.isHLS(), hls);
    const auto f = s.httpFallbackURL();
    QCOMPARE(f.has_value(), !fallback.isEmpty());
    if (f)
        QCOMPARE(f->toString(), fallback);
}

// The label adds a tenth of its rank, rounded down: 1080 gives 108, 2160 gives 216 and 576 gives
// 57. In the first row the remaining 5070 comes from health, HTTPS, HLS, being open and running
// around the clock. The dead row adds up to -2834, so a good label cannot outweigh the dead mark.
void TestWorldChannel::reliabilityScore_data()
{
    QTest::addColumn<WorldIPTVStream>("stream");
    QTest::addColumn<int>("score");

    QTest::newRow("healthy open 24/7 https hls 1080p")
        << WorldIPTVStream{u"https://a/x.m3u8"_s, u"1080p"_s, {}, {}, false, false, {}, u"healthy"_s} << 5178;
    QTest::newRow("unlabelled http geo-blocked part-time")
        << WorldIPTVStream{u"http://a/x.ts"_s, {}, {}, {}, true, true, {}, {}} << 0;
    QTest::newRow("dead 4k http hls")
        << WorldIPTVStream{u"http://a/x.m3u8"_s, u"4K"_s, {}, {}, false, false, {}, u"dead"_s} << -4000 + 500 + 250 + 200 + 216;
    // The capital letter keeps "Healthy" from matching, so just the 57 of the label remains.
    QTest::newRow("health compared exactly")
        << WorldIPTVStream{u"http://a/x"_s, u"576p"_s, {}, {}, true, true, {}, u"Healthy"_s} << 57;
}

void TestWorldChannel::reliabilityScore()
{
    QFETCH(WorldIPTVStream, stream);
    QFETCH(int, score);
    QCOMPARE(stream.reliabilityScore(), score);
}

void TestWorldChannel::channelFlags()
{
    // No streams: nothing is HD, geo-blocked, labelled or verified.
    const auto empty = channel({});
    QVERIFY(!empty.isHD());
    // A plain "all streams are blocked" test would be true for an empty list, so the empty case
    // has to be excluded explicitly.
    QVERIFY(!empty.isGeoBlockedOnly());
    QVERIFY(!empty.bestQualityLabel());
    QVERIFY(!empty.primaryStream());
    QVERIFY(!empty.isVerifiedHealthy());

    // The streams pull in different directions: b alone is open, which is enough to make the
    // channel not blocked, and c alone is both HD and healthy, which is enough for those two
    // flags.
    const auto mixed = channel({stream(u"a"_s, u""_s, true), stream(u"b"_s, u"480p"_s, false),
                                stream(u"c"_s, u"720p"_s, true, u"healthy"_s)});
    QVERIFY(mixed.isHD());
    QVERIFY(!mixed.isGeoBlockedOnly());
    // The result is the first label that is not empty, not the highest: 480p comes before 720p in
    // the list.
    QCOMPARE(mixed.bestQualityLabel(), std::optional<QString>(u"480p"_s)); // the empty label is skipped
    // The primary stream is simply the first, even though it is blocked and c is healthy.
    QCOMPARE(mixed.primaryStream()->url, u"a"_s);
    QVERIFY(mixed.isVerifiedHealthy());

    const auto blocked = channel({stream(u"a"_s, u"576p"_s, true), stream(u"b"_s, std::nullopt, true)});
    QVERIFY(blocked.isGeoBlockedOnly());
    QVERIFY(!blocked.isHD());

    auto healthyChannel = channel({stream(u"a"_s, {}, false, u"HEALTHY"_s)});
    // Health is compared exactly, so upper case does not count. The channel's own mark is
    // sufficient by itself, as the next lines show.
    QVERIFY(!healthyChannel.isVerifiedHealthy());
    healthyChannel.healthStatus = u"healthy"_s;
    QVERIFY(healthyChannel.isVerifiedHealthy());

    // A flag is two regional indicator symbols, here T and R, each outside the 16-bit range; the 2
    // counts code points, not QChars.
    QCOMPARE(channel({}, u"tr"_s).flagEmoji(), QString::fromUcs4(U"\U0001F1F9\U0001F1F7", 2));
    QCOMPARE(channel({}).symbolName(), u"newspaper.fill"_s);

    // Marked dead only without a fallback.
    auto dead = channel({});
    dead.healthStatus = u"dead"_s;
    QVERIFY(dead.isMarkedDead());
    // A query of blanks is no fallback, so the channel stays marked dead.
    dead.youtubeLiveQuery = u"  "_s;
    QVERIFY(!dead.hasYouTubeFallback());
    QVERIFY(dead.isMarkedDead());
    dead.officialWebURLString = u"https://broadcaster.example/live"_s;
    QVERIFY(!dead.isMarkedDead());
    // The web address is cleared first, so that the query alone has to lift the dead mark.
    dead.officialWebURLString.reset();
    dead.youtubeLiveQuery = u"Kanal live"_s;
    QVERIFY(dead.hasYouTubeFallback());
    QVERIFY(!dead.isMarkedDead());
}

// The text is trimmed, then accepted just with an http or https scheme. Other schemes and a bare
// host name yield no address.
void TestWorldChannel::officialWebURL_data()
{
    QTest::addColumn<QString>("text"); // "<none>" = absent
    QTest::addColumn<QString>("url");  // empty = none

    QTest::newRow("absent") << u"<none>"_s << QString();
    QTest::newRow("trimmed https") << u"  https://tv.example/live \n"_s << u"https://tv.example/live"_s;
    // The expected address is lower-case because QUrl normalises the scheme when parsing.
    QTest::newRow("upper-case scheme") << u"HTTP://tv.example/"_s << u"http://tv.example/"_s;
    QTest::newRow("blank") << u"   "_s << QString();
    QTest::newRow("ftp") << u"ftp://tv.example/x"_s << QString();
    QTest::newRow("script") << u"javascript:alert(1)"_s << QString();
    QTest::newRow("no scheme") << u"tv.example/live"_s << QString();
}

void TestWorldChannel::officialWebURL()
{
    QFETCH(QString, text);
    QFETCH(QString, url);
    auto c = channel({});
    if (text != u"<none>"_s)
        c.officialWebURLString = text;
    const auto result = c.officialWebURL();
    QCOMPARE(result.has_value(), !url.isEmpty());
    // The flag has to agree with the address itself, so a refused text also means there is no web
    // player.
    QCOMPARE(c.hasOfficialWebPlayer(), !url.isEmpty());
    if (result)
        QCOMPARE(result->toString(), url);
}

// Without a usable query the channel name is joined with a search phrase chosen by country:
// Turkish for TR, "live" for the others tested. Blanks count as no query, and a real query is
// trimmed and used as it stands.
void TestWorldChannel::effectiveYouTubeLiveQuery()
{
    auto tr = channel({}, u"tr"_s);
    QCOMPARE(tr.effectiveYouTubeLiveQuery(), u"Channel One canlı yayın"_s);
    tr.youtubeLiveQuery = u"   "_s;
    QCOMPARE(tr.effectiveYouTubeLiveQuery(), u"Channel One canlı yayın"_s);
    tr.youtubeLiveQuery = u"  TRT 1 canlı \n"_s;
    QCOMPARE(tr.effectiveYouTubeLiveQuery(), u"TRT 1 canlı"_s);
    QCOMPARE(channel({}, u"DE"_s).effectiveYouTubeLiveQuery(), u"Channel One live"_s);
}

void TestWorldChannel::streamAtClampsIndex()
{
    QVERIFY(!channel({}).stream(0));
    const auto c = channel({stream(u"a"_s), stream(u"b"_s), stream(u"c"_s)});
    QCOMPARE(c.stream(-1)->url, u"a"_s);
    QCOMPARE(c.stream(1)->url, u"b"_s);
    QCOMPARE(c.stream(7)->url, u"c"_s);
    // The index has to stay 64 bits wide until it is clamped. Cut to 32 bits, this value would be
    // -1 and select the first stream instead of the last.
    QCOMPARE(c.stream(std::numeric_limits<qint64>::max())->url, u"c"_s);
}

void TestWorldChannel::promotingWorkingStream()
{
    // The start state mixes a healthy stream, a dead one and two without a mark, so the result
    // shows which marks are replaced and which are kept.
    auto c = channel({stream(u"A"_s, {}, false, u"healthy"_s), stream(u"B"_s, {}, false, u"dead"_s), stream(u"C"_s),
                      stream(u"D"_s)});
    c.healthStatus = u"dead"_s;
    c.popularityStarsOverride = 99; // a later assignment is not clamped ...
    // Index 2 works and index 0 failed. C is marked healthy and moves to the front, D keeps its
    // place among the rest without a mark, and A loses its healthy mark and goes to the end with
    // B. The two dead streams keep their original order.
    const auto promoted = c.promotingWorkingStream(2, {0});
    QCOMPARE(urls(promoted), (QStringList{u"C=healthy"_s, u"D=-"_s, u"A=dead"_s, u"B=dead"_s}));
    QCOMPARE(promoted.healthStatus, std::optional<QString>(u"healthy"_s));
    QCOMPARE(promoted.popularityStarsOverride, std::optional<qint64>(5)); // ... but the copy passes the initialiser
    QCOMPARE(promoted.id, c.id);

    // The working index wins over a dead mark; an index that matches nothing still heals the channel.
    QCOMPARE(urls(c.promotingWorkingStream(1, {1})).first(), u"B=healthy"_s);
    // No stream has index 10, so no mark changes, yet the dead B still moves behind the others.
    const auto unmatched = c.promotingWorkingStream(10, {});
    QCOMPARE(unmatched.healthStatus, std::optional<QString>(u"healthy"_s));
    QCOMPARE(urls(unmatched), (QStringList{u"A=healthy"_s, u"C=-"_s, u"D=-"_s, u"B=dead"_s}));

    // No streams: returned unchanged.
    auto none = channel({});
    // The dead mark shows that the channel is not healed here, even though a working index is
    // passed.
    none.healthStatus = u"dead"_s;
    QCOMPARE(none.promotingWorkingStream(0, {}), none);
}

// Streams 0 and 1 are reported dead in every row. With two streams nothing is left to play, so the
// channel becomes "degraded" if it has a fallback and "dead" if not. With three, stream 2 has not
// failed and the channel keeps its earlier mark, whatever fallbacks it has.
void TestWorldChannel::promotingWithoutWorkingStream_data()
{
    QTest::addColumn<int>("streamCount");
    QTest::addColumn<bool>("youtube");
    QTest::addColumn<bool>("web");
    QTest::addColumn<QString>("health");

    QTest::newRow("all dead, youtube") << 2 << true << false << u"degraded"_s;
    QTest::newRow("all dead, web player") << 2 << false << true << u"degraded"_s;
    QTest::newRow("all dead, no fallback") << 2 << false << false << u"dead"_s;
    QTest::newRow("one left alive") << 3 << true << true << u"previous"_s;
}

void TestWorldChannel::promotingWithoutWorkingStream()
{
    QFETCH(int, streamCount);
    QFETCH(bool, youtube);
    QFETCH(bool, web);
    QFETCH(QString, health);
    QList<WorldIPTVStream> streams;
    // Each address is the stream's original index, so the expected lists show directly where a
    // stream has moved.
    for (int i = 0; i < streamCount; ++i)
        streams << stream(QString::number(i));
    auto c = channel(streams);
    // A mark that promotion does not set itself, so a row expecting it proves that the channel's
    // health was left alone.
    c.healthStatus = u"previous"_s;
    if (youtube)
        c.youtubeLiveQuery = u"q"_s;
    if (web)
        c.officialWebURLString = u"https://tv.example"_s;
    const auto result = c.promotingWorkingStream(std::nullopt, {0, 1});
    QCOMPARE(result.healthStatus, std::optional<QString>(health));
    // The surviving stream 2 moves ahead of the dead ones and stays unmarked, because not having
    // failed is no proof that it works.
    const QStringList expected = streamCount == 3 ? QStringList{u"2=-"_s, u"0=dead"_s, u"1=dead"_s}
                                                  : QStringList{u"0=dead"_s, u"1=dead"_s};
    QCOMPARE(urls(result), expected);
}

NIMB_TEST_GUILESS_MAIN(TestWorldChannel)
#include "tst_world_channel.moc"
