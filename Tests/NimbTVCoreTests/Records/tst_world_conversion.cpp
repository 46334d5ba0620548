/*
 * Checks how a world IPTV channel becomes a TV program or a TV channel. Two helpers build the
 * input, and the tests vary its streams, search query and web page. With streams present, the
 * first one is the main source, the others become backups, and each also yields a program. Without
 * streams, a search query that is not blank gives a live YouTube channel, and otherwise there is
 * no result. The two kinds of result also differ in what they carry, since headers, health and
 * refresh time are expected just for the stream kind.
 */
#include "NimbTestMain.h"
#include "TVGuideHelper.h"
#include "WorldIPTVConversion.h"
#include "WorldIPTVCountry.h"

namespace {

// Arguments left out stay unset, which is different from empty text: the tests rely on a missing
// quality and an empty one giving different creator lines.
WorldIPTVStream stream(const QString &url, std::optional<QString> quality = std::nullopt,
                       std::optional<QString> userAgent = std::nullopt, std::optional<QString> health = std::nullopt)
{
    WorldIPTVStream s;
    s.url = url;
    s.quality = quality;
    s.userAgent = userAgent;
    s.healthStatus = health;
    return s;
}

// The id "trt1" reappears in the expected program ids and the guide id, so changing it here breaks
// those comparisons. The default country is lower case on purpose of the checks that expect "TR"
// in the result.
WorldIPTVChannel channel(QList<WorldIPTVStream> streams, std::optional<QString> youtubeQuery = std::nullopt,
                         const QString &country = "tr", std::optional<QString> officialWeb = std::nullopt)
{
    return WorldIPTVChannel::make("trt1", "TRT 1", {}, country, {"news"}, std::nullopt,
                                  QString("https://logo.example/trt1.png"), streams, youtubeQuery, officialWeb,
                                  std::nullopt, false, std::nullopt, std::nullopt);
}

} // namespace

class TestWorldConversion : public QObject
{
    Q_OBJECT
private slots:
    void programOfEachStream();
    void channelOverStreams();
    void youtubeFallbackAndNothing_data();
    void youtubeFallbackAndNothing();
};

void TestWorldConversion::programOfEachStream()
{
    // One stream for each quality case: a label, no label and an empty label. Their order matters,
    // because the calls below pick them by index.
    const auto ch = channel({stream("https://a.example/1.m3u8", "1080p", "UA/1"), stream("http://b.example/2.ts"),
                             stream("https://c.example/3.m3u8", "")});

    const auto first = WorldIPTVConversion::toTVProgram(ch, 0, NimbLanguage::en);
    QVERIFY(first);
    QCOMPARE(first->id, QString("world_trt1_0"));
    QCOMPARE(first->title, QString("TRT 1"));
    QVERIFY(first->isLive);
    QCOMPARE(first->durationSeconds, 0.0);
    QCOMPARE(first->sourceKind, TVChannelSourceKind::iptvStream);
    QCOMPARE(first->directStreamURLString, QString("https://a.example/1.m3u8"));
    QCOMPARE(first->thumbnailURLString, QString("https://logo.example/trt1.png"));
    QCOMPARE(first->httpHeaders.value("User-Agent"), QString("UA/1"));
    // The flag is the one for "TR" although the channel was made with "tr", so the case of the
    // code must not affect it.
    QVERIFY(first->creator.startsWith(WorldIPTVCountryHelper::flag("TR") + " "));
    QVERIFY(first->creator.endsWith(QString::fromUtf8(" · 1080p")));

    // No quality label: no trailing separator. An empty label still gets one.
    QVERIFY(!WorldIPTVConversion::toTVProgram(ch, 1, NimbLanguage::en)->creator.contains("· 1080p"));
    // The one dot left belongs to the text before the quality; a label would add a second.
    QCOMPARE(WorldIPTVConversion::toTVProgram(ch, 1, NimbLanguage::en)->creator.count(QString::fromUtf8("·")), 1);
    QVERIFY(WorldIPTVConversion::toTVProgram(ch, 2, NimbLanguage::en)->creator.endsWith(QString::fromUtf8(" · ")));

    // An index past the end plays the last stream but keeps the index in its id.
    const auto clamped = WorldIPTVConversion::toTVProgram(ch, 7, NimbLanguage::en);
    QCOMPARE(clamped->id, QString("world_trt1_7"));
    QCOMPARE(clamped->directStreamURLString, QString("https://c.example/3.m3u8"));

    // With no stream at all there is no last one to fall back on, so the result is empty even for
    // index 0.
    QVERIFY(!WorldIPTVConversion::toTVProgram(channel({}), 0, NimbLanguage::en));
}

void TestWorldConversion::channelOverStreams()
{
    const auto ch = channel({stream("https://a.example/1.m3u8", "720p", "UA/1", "healthy"),
                             stream("http://b.example/2.ts"), stream("http://c.example/3.ts")});
    const auto tv = WorldIPTVConversion::toTVChannel(ch, 0, NimbLanguage::tr);
    QVERIFY(tv);
    QCOMPARE(tv->channelNumber, qint64(1)); // raised to 1
    QCOMPARE(tv->sourceKind, TVChannelSourceKind::iptvStream);
    QCOMPARE(tv->queryOrURL, QString("https://a.example/1.m3u8"));
    // The backups keep the order of the list and leave out the main stream, so it is not tried
    // again as its own backup.
    QCOMPARE(tv->backupStreamURLStrings, QStringList({"http://b.example/2.ts", "http://c.example/3.ts"}));
    // The header comes from the first stream, the one that is played; the other two set no user
    // agent.
    QCOMPARE(tv->httpHeaders.value("User-Agent"), QString("UA/1"));
    QCOMPARE(tv->epgChannelID, QString("trt1"));
    QCOMPARE(tv->countryCode, QString("TR"));
    // The accent follows the raised number 1 and not the 0 that was passed in.
    QCOMPARE(tv->accentHex, TVGuideHelper::accentHex(1));
    // The backups get programs as well: three streams give indexes 0 to 2, and the last id ends in
    // 2.
    QCOMPARE(tv->programs.size(), 3);
    QCOMPARE(tv->programs.at(2).id, QString("world_trt1_2"));
    QCOMPARE(tv->healthStatus, TVChannelHealthStatus::healthy);
    QVERIFY(tv->lastRefreshedAt);
    QVERIFY(!tv->id.isNull());
    // The same source converted under another number must not share an id, or the two channels
    // could not be told apart by it.
    QVERIFY(WorldIPTVConversion::toTVChannel(ch, 4, NimbLanguage::tr)->id != tv->id);
    QCOMPARE(WorldIPTVConversion::toTVChannel(ch, 4, NimbLanguage::tr)->channelNumber, qint64(4));
}

void TestWorldConversion::youtubeFallbackAndNothing_data()
{
    QTest::addColumn<std::optional<QString>>("query");
    QTest::addColumn<std::optional<QString>>("officialWeb");
    QTest::addColumn<bool>("expectChannel");
    QTest::addColumn<QString>("expectedQuery");
    // The spaces around the query are removed before it is stored.
    QTest::newRow("query") << std::optional<QString>("  TRT 1 canlı  ") << std::optional<QString>() << true
                           << QString("TRT 1 canlı");
    // Three spaces trim down to nothing, so this counts as having no query and makes no channel.
    QTest::newRow("blank query") << std::optional<QString>("   ") << std::optional<QString>() << false << QString();
    QTest::newRow("no query") << std::optional<QString>() << std::optional<QString>() << false << QString();
    // A web page alone is not enough: it is neither a stream nor a query.
    QTest::newRow("web player only") << std::optional<QString>() << std::optional<QString>("https://www.trt.example/canli")
                                     << false << QString();
}

void TestWorldConversion::youtubeFallbackAndNothing()
{
    QFETCH(std::optional<QString>, query);
    QFETCH(std::optional<QString>, officialWeb);
    QFETCH(bool, expectChannel);
    QFETCH(QString, expectedQuery);
    // The empty stream list is what leads to the query. The country is spelled out because the web
    // page argument comes after it.
    const auto tv = WorldIPTVConversion::toTVChannel(channel({}, query, "TR", officialWeb), 3, NimbLanguage::en);
    QCOMPARE(tv.has_value(), expectChannel);
    // The rows that expect no channel are finished here; the checks below need a value.
    if (!tv)
        return;
    QCOMPARE(tv->sourceKind, TVChannelSourceKind::youtubeLive);
    QCOMPARE(tv->queryOrURL, expectedQuery);
    QCOMPARE(tv->filter.duration, TVDurationFilter::liveOnly);
    // Nothing here comes from a stream, so there are no programs or headers, no refresh time, and
    // the health stays unknown.
    QVERIFY(tv->programs.isEmpty());
    QVERIFY(tv->httpHeaders.isEmpty());
    QVERIFY(!tv->lastRefreshedAt);
    QCOMPARE(tv->healthStatus, TVChannelHealthStatus::unknown);
}

NIMB_TEST_GUILESS_MAIN(TestWorldConversion)
#include "tst_world_conversion.moc"
