/*
 * Checks the TV guide's rules: numbering channels, picking accent colours and symbols, splitting
 * topic text, classifying what a user types, stepping through channels with wrap-around, and
 * finding where a looping programme list stands at a given time. Most tests come in pairs: a _data
 * slot fills a table, and QtTest runs the slot of the same base name once per row. The tests share
 * no state, since each builds its own input, partly through the small helpers at the top. Times
 * are passed in explicitly as UTC, so no result depends on the machine's clock or time zone.
 */
#include "NimbTestMain.h"
#include "TVGuideHelper.h"

#include <QTimeZone>

#include <limits>

using TVGuideHelper::LiveLikePosition;

namespace {

// Uses the id as the title too, since these tests look at lengths and order. A length of 0 stands
// for an unknown one.
TVProgram program(const QString &id, double seconds)
{
    return TVProgram::make({.id = id, .title = id, .durationSeconds = seconds});
}

// Builds a topic channel, a kind that is not live in itself, so it can have a loop position. The
// channel id is random on each call, yet the position rows expect fixed numbers: a position may
// depend on number, lengths and time, but not on the id.
TVChannel onDemandChannel(qint64 number, const QList<double> &lengths)
{
    QList<TVProgram> programs;
    // Ids follow the list order, p0, p1 and so on, matching the programme index the position tests
    // expect.
    for (qsizetype i = 0; i < lengths.size(); ++i)
        programs.append(program(QStringLiteral("p%1").arg(i), lengths.at(i)));
    return TVChannel::make({.id = QUuid::createUuid(), .channelNumber = number, .name = "Belgesel",
                            .sourceKind = TVChannelSourceKind::youtubeInterest, .queryOrURL = "belgesel",
                            .programs = programs});
}

// Takes seconds since 1970, negative for earlier times, and cuts them to whole milliseconds:
// 363.25 becomes 363250 ms, so the quarter second survives.
QDateTime epochPlus(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000), QTimeZone::utc());
}

// Turns a position into text so that one comparison covers presence, index and offset, and a
// failure prints both sides readably. The default number format keeps six significant digits,
// enough for 500.25, while tiny floating-point errors disappear.
QString describe(const std::optional<LiveLikePosition> &position)
{
    if (!position)
        return QStringLiteral("<absent>");
    return QStringLiteral("%1 @ %2").arg(position->programIndex).arg(position->offsetSeconds);
}

} // namespace

// QtTest finds the tests through the private slots and treats a slot ending in _data as the table
// for the slot without that ending. Renaming one of a pair without the other breaks the link, and
// QFETCH then has no data to read.
class TestTVGuideHelper : public QObject
{
    Q_OBJECT
private slots:
    void renumberedFollowsListOrder();
    void accentPalette_data();
    void accentPalette();
    void suggestedSymbol_data();
    void suggestedSymbol();
    void parseTopics_data();
    void parseTopics();
    void classifyInput_data();
    void classifyInput();
    void zappedIndex_data();
    void zappedIndex();
    void liveLikePosition_data();
    void liveLikePosition();
    void liveLikePositionAbsent();
};

void TestTVGuideHelper::renumberedFollowsListOrder()
{
    QList<TVChannel> channels;
    // The numbers are deliberately out of order: a version that sorted by the old number would put
    // 2 first and fail the id check below.
    for (qint64 number : {9, 2, 5})
        channels.append(TVChannel::make({.id = QUuid::createUuid(), .channelNumber = number, .name = "N", .queryOrURL = "q"}));
    const QList<TVChannel> renumbered = TVGuideHelper::renumbered(channels);
    // QCOMPARE leaves the function on failure, so a wrong size stops here and the loop never
    // indexes past the end of the shorter list.
    QCOMPARE(renumbered.size(), 3);
    for (qsizetype i = 0; i < renumbered.size(); ++i) {
        QCOMPARE(renumbered.at(i).channelNumber, qint64(i + 1));
        QCOMPARE(renumbered.at(i).id, channels.at(i).id);
        // Accent and symbol stay as they were.
        QCOMPARE(renumbered.at(i).accentHex, channels.at(i).accentHex);
        // Copies the original and changes just the number, so the whole-value comparison catches a
        // change to any other field that TVChannel's equality covers.
        TVChannel expected = channels.at(i);
        expected.channelNumber = i + 1;
        QCOMPARE(renumbered.at(i), expected);
    }
    QVERIFY(TVGuideHelper::renumbered({}).isEmpty());
}

void TestTVGuideHelper::accentPalette_data()
{
    // Values in a row must follow the column order and have exactly the column's type. That is why
    // the numbers are wrapped in qint64: a plain int literal would be rejected when the test runs.
    // String literals are accepted for QString columns.
    QTest::addColumn<qint64>("number");
    QTest::addColumn<QString>("hex");

    QTest::newRow("1") << qint64(1) << "#7CA4FF";
    // Numbers below 1 are clamped to the first colour, not wrapped. Wrapping 0 backwards would
    // give the ninth colour, the one channel 9 has.
    QTest::newRow("0") << qint64(0) << "#7CA4FF";
    QTest::newRow("negative") << qint64(-40) << "#7CA4FF";
    // The clamp has to come before any subtraction, because taking 1 from the lowest 64-bit value
    // would overflow.
    QTest::newRow("lowest 64-bit") << std::numeric_limits<qint64>::min() << "#7CA4FF";
    QTest::newRow("2") << qint64(2) << "#38E8FF";
    QTest::newRow("5") << qint64(5) << "#FFA95C";
    QTest::newRow("9") << qint64(9) << "#3EE6A8";
    QTest::newRow("10 wraps") << qint64(10) << "#7CA4FF";
    // 2^63 - 1 leaves 7 when divided by 9, so this number shares its colour with channel 7.
    QTest::newRow("highest 64-bit") << std::numeric_limits<qint64>::max() << "#F472D0";
}

void TestTVGuideHelper::accentPalette()
{
    QFETCH(qint64, number);
    QFETCH(QString, hex);
    QCOMPARE(TVGuideHelper::accentHex(number), hex);
    // The wrap row above depends on this size: with nine colours, channel 10 is the first to
    // repeat. Adding a colour means updating the wrap and highest-number rows as well.
    QCOMPARE(TVGuideHelper::paletteHexes().size(), 9);
}

void TestTVGuideHelper::suggestedSymbol_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<TVChannelSourceKind>("kind");
    QTest::addColumn<QString>("symbol");

    const auto topic = TVChannelSourceKind::youtubeInterest;
    const auto handle = TVChannelSourceKind::youtubeHandleOrPlaylist;
    // Keywords match anywhere in the text, not just as whole words: "ai" is found inside "Daily".
    // A new short keyword can therefore capture unrelated titles.
    QTest::newRow("ai inside daily") << "Daily Vlog" << topic << "cpu.fill";
    // When several keyword groups match, the earlier group wins, so the order of the groups is
    // part of the behaviour.
    QTest::newRow("group 1 before group 3") << "Space Jazz" << topic << "sparkles";
    // For a local folder, live search, IPTV or external live channel the kind decides alone.
    // "News" on an IPTV channel gets the antenna, although the same word inside "@bbcnews" gives
    // the newspaper.
    QTest::newRow("local folder ignores text") << "Jazz" << TVChannelSourceKind::localFolder << "folder.fill.badge.play";
    QTest::newRow("live search") << "Jazz" << TVChannelSourceKind::youtubeLive << "dot.radiowaves.left.and.right";
    QTest::newRow("iptv") << "News" << TVChannelSourceKind::iptvStream << "antenna.radiowaves.left.and.right";
    QTest::newRow("external live") << "Music" << TVChannelSourceKind::twitchOrExternalLive << "gamecontroller.fill";
    // Handles go through the same keyword search as topics, with the television symbol as the
    // fallback when nothing matches.
    QTest::newRow("handle without keyword") << "@trt" << handle << "tv.fill";
    QTest::newRow("handle with keyword") << "@bbcnews" << handle << "newspaper.fill";
    QTest::newRow("Turkish keyword, capitals") << QStringLiteral("MÜZIK Kutusu") << topic << "music.note.tv.fill";
    QTest::newRow("doğa") << QStringLiteral("Doğa Belgeseli") << topic << "globe.europe.africa.fill";
    QTest::newRow("oto inside photo") << "Photo Walks" << topic << "car.fill";
    QTest::newRow("f1") << "F1 Highlights" << topic << "sportscourt.fill";
    QTest::newRow("cooking") << "Cooking" << topic << "fork.knife";
    QTest::newRow("sinema") << "Sinema Keyfi" << topic << "film.fill";
    QTest::newRow("gaming") << "Retro Gaming" << topic << "gamecontroller.fill";
    QTest::newRow("nothing") << "Podcast" << topic << "tv.fill";
    QTest::newRow("empty") << "" << topic << "tv.fill";
}

void TestTVGuideHelper::suggestedSymbol()
{
    QFETCH(QString, text);
    QFETCH(TVChannelSourceKind, kind);
    QFETCH(QString, symbol);
    QCOMPARE(TVGuideHelper::suggestedSymbol(text, kind), symbol);
}

void TestTVGuideHelper::parseTopics_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("topics");

    // Commas, semicolons and line breaks all separate topics. Each piece is trimmed, empty pieces
    // are dropped, and repeats are found without regard to case, so "news" falls away after
    // "News".
    QTest::newRow("mixed separators and duplicates") << " News , news;Jazz\n\n  space \n" << QStringList{"News", "Jazz", "space"};
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("separators and blanks only") << " ,;\n ;\t, " << QStringList{};
    QTest::newRow("first spelling wins") << "JAZZ;jazz;Jazz;lofi" << QStringList{"JAZZ", "lofi"};
    QTest::newRow("blanks inside kept") << "lo fi beats, lo-fi" << QStringList{"lo fi beats", "lo-fi"};
    // "MÜZİK" stays because its dotted capital İ does not fold to a plain "i", so it differs from
    // "Müzik". The last entry, "müzik", does fold to the first one and is dropped.
    QTest::newRow("Turkish letters") << QStringLiteral("Müzik, MÜZİK, müzik") << QStringList{QStringLiteral("Müzik"), QStringLiteral("MÜZİK")};
    // The carriage return left before each line feed must be trimmed off, or the topics would come
    // out as "a\r" and "b\r".
    QTest::newRow("CRLF lines") << "a\r\nb\r\n" << QStringList{"a", "b"};
}

void TestTVGuideHelper::parseTopics()
{
    QFETCH(QString, text);
    QFETCH(QStringList, topics);
    QCOMPARE(TVGuideHelper::parseTopics(text), topics);
}

void TestTVGuideHelper::classifyInput_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("forceLive");
    QTest::addColumn<QString>("name");
    QTest::addColumn<TVChannelSourceKind>("kind");
    QTest::addColumn<QString>("query");

    const auto handle = TVChannelSourceKind::youtubeHandleOrPlaylist;
    const auto external = TVChannelSourceKind::twitchOrExternalLive;
    const auto iptv = TVChannelSourceKind::iptvStream;
    const auto live = TVChannelSourceKind::youtubeLive;
    const auto topic = TVChannelSourceKind::youtubeInterest;

    // YouTube addresses
    QTest::newRow("channel page with handle") << "https://www.youtube.com/@trthaber/videos" << false << "@trthaber" << handle
                                              << "https://www.youtube.com/@trthaber/videos";
    // The label keeps the first eight characters of the playlist id, so PLabcdefghijk becomes
    // PLabcdef, while the query keeps the full address. The next row shows that a shorter id is
    // used whole.
    QTest::newRow("playlist") << "https://www.youtube.com/playlist?list=PLabcdefghijk" << false << "Playlist PLabcdef"
                              << handle << "https://www.youtube.com/playlist?list=PLabcdefghijk";
    QTest::newRow("short playlist id") << "https://youtube.com/watch?v=x&list=PL1" << false << "Playlist PL1" << handle
                                       << "https://youtube.com/watch?v=x&list=PL1";
    // The first list item counts even when it is empty. With no id to show, the name falls back to
    // the address, and the later PL2 is not picked up.
    QTest::newRow("empty list item") << "https://www.youtube.com/watch?list=&list=PL2" << false
                                     << "https://www.youtube.com/watch?list=&list=PL2" << handle
                                     << "https://www.youtube.com/watch?list=&list=PL2";
    // Surrounding blanks and the line break are removed before anything else, so neither the name
    // nor the query carries them.
    QTest::newRow("channel address without label") << "  https://www.youtube.com/channel/UC123 \n" << false
                                                   << "https://www.youtube.com/channel/UC123" << handle
                                                   << "https://www.youtube.com/channel/UC123";
    QTest::newRow("short link") << "https://youtu.be/abc" << false << "https://youtu.be/abc" << handle
                                << "https://youtu.be/abc";
    // A recognised YouTube address keeps its kind even when live is forced.
    QTest::newRow("mobile site, forced live") << "https://m.youtube.com/@haber" << true << "@haber" << handle
                                              << "https://m.youtube.com/@haber";
    // Other live-video sites
    QTest::newRow("twitch channel") << "https://www.twitch.tv/pintipanda" << false << QStringLiteral("Twitch · pintipanda")
                                    << external << "https://www.twitch.tv/pintipanda";
    QTest::newRow("kick channel") << "https://kick.com/someone/" << false << QStringLiteral("Kick · someone") << external
                                  << "https://kick.com/someone/";
    // With no path to name the channel, the host is used in lower case. The query still keeps the
    // capitals as typed.
    QTest::newRow("vimeo without path") << "https://Vimeo.com" << false << QStringLiteral("Live · vimeo.com") << external
                                        << "https://Vimeo.com";
    // The label comes from the first path segment, here "video", not from the last one.
    QTest::newRow("dailymotion video") << "http://www.dailymotion.com/video/x8abc" << false
                                       << QStringLiteral("Live · video") << external << "http://www.dailymotion.com/video/x8abc";
    // Look-alike hosts are ordinary stream addresses.
    QTest::newRow("notvimeo.com") << "https://notvimeo.com/live.m3u8" << false << "notvimeo.com" << iptv
                                  << "https://notvimeo.com/live.m3u8";
    QTest::newRow("youtube.com as a subdomain elsewhere") << "http://youtube.com.example.net/tv.m3u8" << false << "tv"
                                                          << iptv << "http://youtube.com.example.net/tv.m3u8";
    QTest::newRow("mytwitch.tv") << "https://mytwitch.tv/x" << false << "x" << iptv << "https://mytwitch.tv/x";
    // Stream addresses
    QTest::newRow("stream file") << "http://127.0.0.1:8080/hls/trt1.m3u8" << false << "trt1" << iptv
                                 << "http://127.0.0.1:8080/hls/trt1.m3u8";
    // The name keeps the typed capitals. QUrl lowercases hosts, so a name read from its host()
    // would come out as stream.example.com.
    QTest::newRow("host only") << "http://Stream.Example.COM" << false << "Stream.Example.COM" << iptv
                               << "http://Stream.Example.COM";
    // User name and port are left out of the name but stay in the query, which needs them to reach
    // the stream.
    QTest::newRow("host with slash and port") << "https://User@Cdn.Example.net:8443/" << false << "Cdn.Example.net"
                                              << iptv << "https://User@Cdn.Example.net:8443/";
    QTest::newRow("trailing slash directory") << "http://example.com/live/tv1/" << false << "tv1" << iptv
                                              << "http://example.com/live/tv1/";
    QTest::newRow("scheme in capitals") << "HTTPS://example.com/a.ts" << false << "a" << iptv << "HTTPS://example.com/a.ts";
    // Names every server gives its streams say nothing: the nearest folder
    // that does, else the host.
    QTest::newRow("channel folder, index file") << "http://tv.example.org/trt1/index.m3u8" << false << "trt1" << iptv
                                                << "http://tv.example.org/trt1/index.m3u8";
    QTest::newRow("live folder, index file") << "https://Cdn.Example.com/live/index.m3u8" << false << "Cdn.Example.com"
                                             << iptv << "https://Cdn.Example.com/live/index.m3u8";
    // The search walks back from the file: "playlist" and "live" are generic and "12345" is just
    // digits, so the host is left. The part after the question mark plays no role in the name but
    // stays in the query.
    QTest::newRow("numbered folder, playlist") << "http://10.0.0.5:8000/live/12345/playlist.m3u8?token=a" << false
                                               << "10.0.0.5" << iptv << "http://10.0.0.5:8000/live/12345/playlist.m3u8?token=a";
    // Generic words still count as generic with a variant suffix: chunklist_w1234, master_720p and
    // hls are all passed over before "sports" is reached.
    QTest::newRow("variant file names") << "https://example.net/sports/hls/master_720p/chunklist_w1234.m3u8" << false
                                        << "sports" << iptv
                                        << "https://example.net/sports/hls/master_720p/chunklist_w1234.m3u8";
    QTest::newRow("generic word with a name after it") << "https://example.net/live-news/index.m3u8" << false
                                                       << "live-news" << iptv << "https://example.net/live-news/index.m3u8";
    QTest::newRow("meaningful file in a generic folder") << "https://example.net/live/haber.m3u8" << false << "haber"
                                                         << iptv << "https://example.net/live/haber.m3u8";
    // Not web addresses
    QTest::newRow("other scheme") << "rtmp://example.com/live" << false << "rtmp://example.com/live" << topic
                                  << "rtmp://example.com/live";
    QTest::newRow("other scheme, live word") << "rtmp://example.com/ live" << false << "rtmp://example.com/ live" << live
                                             << "rtmp://example.com/ live";
    // A bare handle is the case where the query differs from the trimmed input: it is expanded to
    // the address of the channel's videos page, while the name stays "@abcd".
    QTest::newRow("handle with blanks") << "  @abcd  " << false << "@abcd" << handle << "https://www.youtube.com/@abcd/videos";
    QTest::newRow("handle wins over forced live") << "@haber" << true << "@haber" << handle
                                                  << "https://www.youtube.com/@haber/videos";
    // Too short to be a handle, so the text is treated as an ordinary topic and the query is not
    // expanded.
    QTest::newRow("two-character handle") << "@a" << false << "@a" << topic << "@a";
    QTest::newRow("canlı in capitals") << QStringLiteral("Haber CANLI") << false << QStringLiteral("Haber CANLI") << live
                                       << QStringLiteral("Haber CANLI");
    QTest::newRow("canlı") << QStringLiteral("canlı maç") << false << QStringLiteral("canlı maç") << live
                           << QStringLiteral("canlı maç");
    QTest::newRow("ends with live") << "NASA Live" << false << "NASA Live" << live << "NASA Live";
    QTest::newRow("starts with live") << "live news" << false << "live news" << live << "live news";
    QTest::newRow("just live") << "LIVE" << false << "LIVE" << live << "LIVE";
    // The word must stand alone: "live" inside "deliver", "lively" and "olive" does not count.
    QTest::newRow("live inside a word") << "deliver lively olive" << false << "deliver lively olive" << topic
                                        << "deliver lively olive";
    // Forcing live changes the kind of plain text that would otherwise be a topic, and leaves name
    // and query alone.
    QTest::newRow("forced live topic") << "jazz" << true << "jazz" << live << "jazz";
    QTest::newRow("plain topic") << "  lo-fi beats " << false << "lo-fi beats" << topic << "lo-fi beats";
}

void TestTVGuideHelper::classifyInput()
{
    QFETCH(QString, input);
    QFETCH(bool, forceLive);
    QFETCH(QString, name);
    QFETCH(TVChannelSourceKind, kind);
    QFETCH(QString, query);
    const TVGuideHelper::ClassifiedInput result = TVGuideHelper::classifyInput(input, forceLive);
    QCOMPARE(result.name, name);
    QCOMPARE(result.kind, kind);
    QCOMPARE(result.queryOrURL, query);
}

void TestTVGuideHelper::zappedIndex_data()
{
    // The table cannot hold an absent value, so -1000 stands in for it and the test turns it back
    // into nullopt. No row can use -1000 as a real index.
    QTest::addColumn<qint64>("current"); // -1000 = no current index
    QTest::addColumn<qint64>("delta");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<qint64>("expected"); // -1 = absent

    const qint64 none = -1000;
    const qint64 big = std::numeric_limits<qint64>::max();
    QTest::newRow("back from first") << qint64(0) << qint64(-1) << qint64(5) << qint64(4);
    QTest::newRow("forward from last") << qint64(4) << qint64(1) << qint64(5) << qint64(0);
    // 2 - 13 = -11, and the remainder must be brought back to a non-negative one: -11 + 15 = 4.
    // The % operator alone would give -1.
    QTest::newRow("far back") << qint64(2) << qint64(-13) << qint64(5) << qint64(4);
    QTest::newRow("far forward") << qint64(2) << qint64(11) << qint64(5) << qint64(3);
    // Without a current channel the size of the step is ignored: a backward step starts at the
    // last entry, zero or a forward step at the first.
    QTest::newRow("no current, back") << none << qint64(-1) << qint64(5) << qint64(4);
    QTest::newRow("no current, zero") << none << qint64(0) << qint64(5) << qint64(0);
    QTest::newRow("no current, forward") << none << qint64(3) << qint64(5) << qint64(0);
    // A count of zero or less gives no index at all, and has to be caught before the division.
    QTest::newRow("empty list") << qint64(0) << qint64(1) << qint64(0) << qint64(-1);
    QTest::newRow("negative count") << none << qint64(1) << qint64(-2) << qint64(-1);
    // A current index outside the list is wrapped as well, 7 to 2 and -1 to 4, even when the step
    // is zero.
    QTest::newRow("current past the end") << qint64(7) << qint64(0) << qint64(5) << qint64(2);
    QTest::newRow("negative current") << qint64(-1) << qint64(0) << qint64(5) << qint64(4);
    QTest::newRow("single entry") << qint64(0) << qint64(-7) << qint64(1) << qint64(0);
    // Adding the two first would overflow. Each is reduced on its own: the largest value leaves 2
    // modulo 5, and 2 + 2 = 4.
    QTest::newRow("no overflow") << big << big << qint64(5) << qint64(4);
    // With count = 2^63 - 1, the lowest value leaves -1 and the step adds -1, so the result is
    // count - 2.
    QTest::newRow("no underflow") << std::numeric_limits<qint64>::min() << qint64(-1) << big << big - 2;
}

void TestTVGuideHelper::zappedIndex()
{
    QFETCH(qint64, current);
    QFETCH(qint64, delta);
    QFETCH(qint64, count);
    QFETCH(qint64, expected);
    const std::optional<qint64> from = current == -1000 ? std::nullopt : std::optional<qint64>(current);
    const std::optional<qint64> result = TVGuideHelper::zappedIndex(from, delta, count);
    // Absent becomes -1, which no valid index can equal, so an absent result and a real one cannot
    // be confused.
    QCOMPARE(result.value_or(-1), expected);
}

void TestTVGuideHelper::liveLikePosition_data()
{
    QTest::addColumn<qint64>("number");
    QTest::addColumn<QList<double>>("lengths");
    QTest::addColumn<double>("now");
    QTest::addColumn<qint64>("index");
    QTest::addColumn<double>("offset");

    // Channel 1: seed 137. One programme of 1000 s: phase = (now + 137) mod 1000.
    QTest::newRow("start of the loop") << qint64(1) << QList<double>{1000} << -137.0 << qint64(0) << 0.0;
    QTest::newRow("inside") << qint64(1) << QList<double>{1000} << 363.0 << qint64(0) << 500.0;
    // 853 + 137 = 990 lies in the last 20 seconds, so the offset is held at 1000 - 20 = 980.
    QTest::newRow("capped 20 s before the end") << qint64(1) << QList<double>{1000} << 853.0 << qint64(0) << 980.0;
    QTest::newRow("next loop") << qint64(1) << QList<double>{1000} << 1363.0 << qint64(0) << 500.0;
    QTest::newRow("fraction of a second") << qint64(1) << QList<double>{1000} << 363.25 << qint64(0) << 500.25;
    // Unknown and short lengths count as 600 s.
    QTest::newRow("zero lengths, first") << qint64(1) << QList<double>{0, 0} << 0.0 << qint64(0) << 137.0;
    QTest::newRow("zero lengths, second") << qint64(1) << QList<double>{0, 0} << 600.0 << qint64(1) << 137.0;
    // The 30 s programme takes up 600 s and the 100 s one keeps its length. The phase is 500 + 137
    // = 637, which is 37 s into the second.
    QTest::newRow("30 s counts as 600") << qint64(1) << QList<double>{30, 100} << 500.0 << qint64(1) << 37.0;
    QTest::newRow("second programme capped") << qint64(1) << QList<double>{0, 0} << 1053.0 << qint64(1) << 580.0;
    // Before 1970 the phase is brought back into the loop.
    QTest::newRow("before 1970") << qint64(1) << QList<double>{0, 0} << -200.0 << qint64(1) << 537.0;
    // Channel 2: seed 274 mod 300 = 274, three programmes of 100 s.
    QTest::newRow("channel shift") << qint64(2) << QList<double>{100, 100, 100} << 0.0 << qint64(2) << 74.0;
    // Total below a minute: the seed is taken modulo 60, the phase modulo the total.
    QTest::newRow("period of 60 s") << qint64(1) << QList<double>{31} << 0.0 << qint64(0) << 11.0;
    // The largest channel number does not overflow the seed (137 x number mod 1200 = 359).
    QTest::newRow("largest number") << std::numeric_limits<qint64>::max() << QList<double>{1200} << 0.0 << qint64(0) << 359.0;
}

void TestTVGuideHelper::liveLikePosition()
{
    QFETCH(qint64, number);
    QFETCH(QList<double>, lengths);
    QFETCH(double, now);
    QFETCH(qint64, index);
    QFETCH(double, offset);
    const auto position = TVGuideHelper::liveLikeBroadcastPosition(onDemandChannel(number, lengths), epochPlus(now));
    // Compares as text, so an absent position shows up as a readable mismatch instead of being
    // dereferenced.
    QCOMPARE(describe(position), describe(LiveLikePosition{index, offset}));
}

void TestTVGuideHelper::liveLikePositionAbsent()
{
    const QDateTime now = epochPlus(1.7e9);
    // With no programmes there is no loop to take a position in.
    QVERIFY(!TVGuideHelper::liveLikeBroadcastPosition(onDemandChannel(1, {}), now));

    // The list itself would give a position. Only the kind is changed, so the absent result comes
    // from the channel being live.
    TVChannel live = onDemandChannel(1, {1000});
    live.sourceKind = TVChannelSourceKind::iptvStream;
    QVERIFY(!TVGuideHelper::liveLikeBroadcastPosition(live, now));

    // A topic channel whose current programme is live is a live channel too.
    TVChannel liveProgramme = onDemandChannel(1, {1000});
    liveProgramme.programs[0].isLive = true;
    QVERIFY(!TVGuideHelper::liveLikeBroadcastPosition(liveProgramme, now));

    // A present-day clock always lands inside the loop.
    const auto position = TVGuideHelper::liveLikeBroadcastPosition(onDemandChannel(7, {45, 3600, 0}), now);
    // Must come first: it ends the test when the position is absent, before the lines below
    // dereference it.
    QVERIFY(position);
    QVERIFY(position->programIndex >= 0 && position->programIndex < 3);
    // The longest programme is 3600 s, so the 20 s cap limits the offset to 3580. Here the loop is
    // 45 + 3600 + 600 = 4245 s, and channel 7 ends up 1519 s into the second programme.
    QVERIFY(position->offsetSeconds >= 0 && position->offsetSeconds <= 3580);
}

// The moc output is included after this because the Q_OBJECT class is declared in a .cpp file.
// Without it the class would have no meta-object code and the test would not link.
NIMB_TEST_GUILESS_MAIN(TestTVGuideHelper)
#include "tst_tv_guide_helper.moc"
