/*
 * Checks how the resolver turns a catalog channel and a user's profile channel into one numbered
 * list of playable sources, then how it picks the active entry and the one to try next. Most tests
 * are data driven: a _data slot fills a table and the slot of the same name runs once per row.
 * Small builders make the inputs, and the resolved list is flattened to text lines so that a row
 * can state its whole expected result. The parts those lines leave out, such as headers and
 * catalog positions, are compared separately as typed values.
 */
#include "TVBroadcastSourceResolver.h"

#include "TVChannel.h"
#include "WorldIPTVChannel.h"

#include <NimbTestMain.h>

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Sets just the fields the rows vary; the others keep their defaults, and optionPayloads fills in
// user agent, referrer and slug by hand.
WorldIPTVStream stream(
    const QString &url, std::optional<QString> quality = std::nullopt, std::optional<QString> health = std::nullopt)
{
    WorldIPTVStream s;
    s.url = url;
    s.quality = std::move(quality);
    s.healthStatus = std::move(health);
    return s;
}

// The fixed name matters: "Newsroom" is what the YouTube rows expect when a search is built from
// the channel name. The default country is DE, so that search appears only in rows that ask for
// TR.
WorldIPTVChannel world(QList<WorldIPTVStream> streams, const QString &country = u"DE"_s,
    std::optional<QString> youtubeQuery = std::nullopt, std::optional<QString> officialWeb = std::nullopt)
{
    WorldIPTVChannel channel;
    channel.id = u"news.de"_s;
    channel.name = u"Newsroom"_s;
    channel.countryCode = country;
    channel.streams = std::move(streams);
    channel.youtubeLiveQuery = std::move(youtubeQuery);
    channel.officialWebURLString = std::move(officialWeb);
    return channel;
}

// Here queryOrURL is a stream address for iptvStream and a search text for youtubeLive. The name
// "Kanal Bir" and the User-Agent header are fixed because later expectations rely on both: the
// name in the YouTube id, the header on the profile's main and backup streams.
TVChannel profile(TVChannelSourceKind kind, const QString &queryOrURL, QStringList backups = {},
    TVChannelHealthStatus health = TVChannelHealthStatus::unknown, std::optional<QString> country = std::nullopt)
{
    TVChannel channel;
    channel.name = u"Kanal Bir"_s;
    channel.sourceKind = kind;
    channel.queryOrURL = queryOrURL;
    channel.backupStreamURLStrings = std::move(backups);
    channel.healthStatus = health;
    channel.countryCode = std::move(country);
    channel.httpHeaders = { { u"User-Agent"_s, u"Profile/1"_s } };
    return channel;
}

// One line per option: id | order | title | short label | host | health ("-" = absent).
QStringList render(const QList<TVBroadcastSourceOption> &options)
{
    QStringList lines;
    for (const TVBroadcastSourceOption &o : options) {
        // The kind is not part of the line, so an error in headers or in the original spelling of
        // an address would not show here; optionPayloads covers that. An absent host or health
        // prints as "-", while an empty string would print as nothing, which keeps the two apart.
        lines << QStringList { o.id, QString::number(o.displayOrder), o.title, o.shortLabel,
            o.hostLabel.value_or(u"-"_s), o.healthStatus.value_or(u"-"_s) }
                     .join(u" | "_s);
    }
    return lines;
}

// Builds a ready-made option for the selection tests, which look at ids, kinds and health. The id
// doubles as title and label, and the order stays 0.
TVBroadcastSourceOption option(
    const QString &id, TVBroadcastSourceKind kind, std::optional<QString> health = std::nullopt)
{
    // Aggregate initialization by position: reordering the struct's fields changes what these
    // values mean, and may still compile where neighbouring types agree.
    return TVBroadcastSourceOption { id, 0, id, id, std::nullopt, std::move(health), std::move(kind) };
}

// The health goes into both the stream source and the option around it, so the two agree whichever
// one is read.
TVBroadcastSourceOption iptvOption(const QString &id, const QString &url, std::optional<QString> health = {})
{
    return option(id, TVIPTVStreamSource { url, {}, {}, {}, health, {} }, health);
}

} // namespace

using OptionalWorld = std::optional<WorldIPTVChannel>;
using OptionalProfile = std::optional<TVChannel>;
// The test table stores its cells by meta type, so the optional types are registered here and used
// under their alias names in addColumn and QFETCH.
Q_DECLARE_METATYPE(OptionalWorld)
Q_DECLARE_METATYPE(OptionalProfile)

class TestBroadcastSourceResolver : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives both channels, the YouTube flag and the language, with the exact lines
    // expected in order. An empty list means that nothing may be offered.
    void resolveSources_data()
    {
        QTest::addColumn<OptionalWorld>("worldChannel");
        QTest::addColumn<OptionalProfile>("profileChannel");
        QTest::addColumn<bool>("youtube");
        QTest::addColumn<NimbLanguage>("language");
        QTest::addColumn<QStringList>("expected");

        const NimbLanguage en(NimbLanguage::en);
        const NimbLanguage tr(NimbLanguage::tr);

        // The YouTube flag is on here, yet without a channel there is no name or query to search
        // for.
        QTest::newRow("nothing") << OptionalWorld() << OptionalProfile() << true << en << QStringList();

        // Seven streams go in and three come out. The first is trimmed and lower-cased for its id,
        // which makes the third a repeat of it; the rtmp, unparsable and blank ones fall away.
        // Numbers are given after that filtering, so c.example.org is source 2 although it was
        // sixth in the list. An empty quality reads as HLS, and degraded gets no mark in the
        // title.
        QTest::newRow("world mirrors: non-http dropped, repeat in other case dropped, health prefixes")
            << OptionalWorld(world({ stream(u" https://www.A.example.com/live.m3u8 "_s, u"720p"_s, u"healthy"_s),
                   stream(u"rtmp://b.example.com/live"_s), stream(u"HTTPS://WWW.A.EXAMPLE.COM/LIVE.M3U8"_s),
                   stream(u"not a url"_s), stream(u"   "_s), stream(u"http://c.example.org/s.m3u8"_s, u""_s, u"dead"_s),
                   stream(u"http://d.example.org/s.m3u8"_s, u"1080p"_s, u"degraded"_s) }))
            << OptionalProfile() << false << en
            << QStringList {
                   u"iptv:https://www.a.example.com/live.m3u8 | 1 | \u25CF Source 1 · 720p · a.example.com | 1 | a.example.com | healthy"_s,
                   u"iptv:http://c.example.org/s.m3u8 | 2 | \u25CB Source 2 · HLS · c.example.org | 2 | c.example.org | dead"_s,
                   u"iptv:http://d.example.org/s.m3u8 | 3 | Source 3 · 1080p · d.example.org | 3 | d.example.org | degraded"_s
               };

        // The profile's main address equals the world stream once trimmed and compared without
        // case, so it adds nothing. Of the five backups the empty one, the ftp one and the repeat
        // of b are dropped, leaving numbers 2 and 3. The profile's healthy state does not pass to
        // the world stream it repeats, whose health stays "-".
        QTest::newRow("profile address repeating a world stream; backups continue the numbering")
            << OptionalWorld(world({ stream(u"https://a.example.com/x.m3u8"_s) }))
            << OptionalProfile(profile(TVChannelSourceKind::iptvStream, u" HTTPS://A.example.com/X.m3u8"_s,
                   { u"http://b.example.com/y.m3u8"_s, u""_s, u"ftp://c.example.com/z"_s,
                       u"HTTP://B.example.com/y.m3u8"_s, u"https://e.example.com/z.m3u8"_s },
                   TVChannelHealthStatus::healthy))
            << false << en
            << QStringList {
                   u"iptv:https://a.example.com/x.m3u8 | 1 | Source 1 · HLS · a.example.com | 1 | a.example.com | -"_s,
                   u"iptv:http://b.example.com/y.m3u8 | 2 | Source 2 · HLS · b.example.com | 2 | b.example.com | -"_s,
                   u"iptv:https://e.example.com/z.m3u8 | 3 | Source 3 · HLS · e.example.com | 3 | e.example.com | -"_s
               };

        // The profile has one health value, measured for its main address, so the backup is listed
        // with no health instead of inheriting dead.
        QTest::newRow("profile health: dead marks the main address only")
            << OptionalWorld()
            << OptionalProfile(profile(TVChannelSourceKind::iptvStream, u"http://p.example.com/1.m3u8"_s,
                   { u"http://p.example.com/2.m3u8"_s }, TVChannelHealthStatus::dead))
            << false << en
            << QStringList {
                   u"iptv:http://p.example.com/1.m3u8 | 1 | \u25CB Source 1 · HLS · p.example.com | 1 | p.example.com | dead"_s,
                   u"iptv:http://p.example.com/2.m3u8 | 2 | Source 2 · HLS · p.example.com | 2 | p.example.com | -"_s
               };

        // A check still running has no result to show, so the option has neither a health text nor
        // a mark in its title.
        QTest::newRow("profile health checking counts as unknown")
            << OptionalWorld()
            << OptionalProfile(profile(TVChannelSourceKind::iptvStream, u"http://p.example.com/1.m3u8"_s, {},
                   TVChannelHealthStatus::checking))
            << false << en
            << QStringList {
                   u"iptv:http://p.example.com/1.m3u8 | 1 | Source 1 · HLS · p.example.com | 1 | p.example.com | -"_s
               };

        // The address itself would pass as a stream; the profile's kind alone keeps it out.
        QTest::newRow("non-IPTV profile gives no stream option")
            << OptionalWorld()
            << OptionalProfile(profile(TVChannelSourceKind::youtubeInterest, u"http://p.example.com/1.m3u8"_s)) << false
            << en << QStringList();

        // The web id is trimmed and lower-cased like a stream id and keeps its www, while the host
        // label loses it. The page takes the next number, 2, but its short label is Web and not
        // that number.
        QTest::newRow("web player after the IPTV options, always healthy, www cut from the label")
            << OptionalWorld(world({ stream(u"https://a.example.com/x.m3u8"_s) }, u"DE"_s, std::nullopt,
                   u"  https://www.Broadcaster.example/Live  "_s))
            << OptionalProfile() << false << en
            << QStringList {
                   u"iptv:https://a.example.com/x.m3u8 | 1 | Source 1 · HLS · a.example.com | 1 | a.example.com | -"_s,
                   u"web:https://www.broadcaster.example/live | 2 | Official Web Player · broadcaster.example | Web | broadcaster.example | healthy"_s
               };

        // A file address parses well as a URL, so the scheme has to be checked and not just the
        // syntax.
        QTest::newRow("web address that is no web page is skipped")
            << OptionalWorld(world({}, u"DE"_s, std::nullopt, u"file:///etc/passwd"_s)) << OptionalProfile() << false
            << en << QStringList();
        QTest::newRow("script address is skipped")
            << OptionalWorld(world({}, u"DE"_s, std::nullopt, u"javascript:alert(1)"_s)) << OptionalProfile() << false
            << en << QStringList();
        // With no scheme or host there is nothing to open, and the resolver has no base address to
        // complete it with.
        QTest::newRow("relative web address is skipped")
            << OptionalWorld(world({}, u"DE"_s, std::nullopt, u"player/live"_s)) << OptionalProfile() << false << en
            << QStringList();
        // Repeats are dropped among streams but not between a stream and a web page. The prefixes
        // iptv: and web: keep the two ids distinct even though the address after them is the same.
        QTest::newRow("web address repeating a stream address is still listed")
            << OptionalWorld(world({ stream(u"https://tv.example.com/live"_s) }, u"DE"_s, std::nullopt,
                   u"HTTPS://tv.example.com/live"_s))
            << OptionalProfile() << false << en
            << QStringList {
                   u"iptv:https://tv.example.com/live | 1 | Source 1 · HLS · tv.example.com | 1 | tv.example.com | -"_s,
                   u"web:https://tv.example.com/live | 2 | Official Web Player · tv.example.com | Web | tv.example.com | healthy"_s
               };

        // Also shows that a German channel without a query gets no YouTube option while the flag
        // is on.
        QTest::newRow("blank web address is skipped") << OptionalWorld(world({}, u"DE"_s, std::nullopt, u" \n "_s))
                                                      << OptionalProfile() << true << en << QStringList();

        // The search text is the channel name plus "canlı yayın". The id holds it in lower case,
        // so Newsroom becomes yt:newsroom canlı yayın.
        QTest::newRow("Turkish world channel without a query searches by name")
            << OptionalWorld(world({}, u"TR"_s)) << OptionalProfile() << true << en
            << QStringList { u"yt:newsroom canlı yayın | 1 | YouTube Live | YouTube | youtube.com | -"_s };

        // Both channels could supply a query. The world's is taken after trimming, and one YouTube
        // option results, not two.
        QTest::newRow("world query is trimmed and wins over the profile")
            << OptionalWorld(world({}, u"DE"_s, u"  Newsroom Stream \n"_s))
            << OptionalProfile(profile(TVChannelSourceKind::youtubeLive, u"profile query"_s)) << true << en
            << QStringList { u"yt:newsroom stream | 1 | YouTube Live | YouTube | youtube.com | -"_s };

        // A query of blanks counts as missing, so the search moves on to the profile, whose own
        // text is trimmed in turn.
        QTest::newRow("world without query or Turkish country: the profile's live query")
            << OptionalWorld(world({}, u"DE"_s, u"   "_s))
            << OptionalProfile(profile(TVChannelSourceKind::youtubeLive, u" Kanal Live "_s)) << true << en
            << QStringList { u"yt:kanal live | 1 | YouTube Live | YouTube | youtube.com | -"_s };

        QTest::newRow("non-Turkish world channel without query and no profile: no YouTube option")
            << OptionalWorld(world({}, u"DE"_s)) << OptionalProfile() << true << en << QStringList();

        // The country code is given in lower case and still counts as Turkish. With no world
        // channel the name comes from the profile, "Kanal Bir".
        QTest::newRow("Turkish IPTV profile alone: its name")
            << OptionalWorld()
            << OptionalProfile(profile(TVChannelSourceKind::iptvStream, u"http://p.example.com/1.m3u8"_s, {},
                   TVChannelHealthStatus::unknown, u"tr"_s))
            << true << en
            << QStringList {
                   u"iptv:http://p.example.com/1.m3u8 | 1 | Source 1 · HLS · p.example.com | 1 | p.example.com | -"_s,
                   u"yt:kanal bir canlı yayın | 2 | YouTube Live | YouTube | youtube.com | -"_s
               };

        // The builder leaves the profile's country unset here, and an unset country does not count
        // as Turkish.
        QTest::newRow("non-Turkish IPTV profile: no YouTube query")
            << OptionalWorld()
            << OptionalProfile(profile(TVChannelSourceKind::iptvStream, u"http://p.example.com/1.m3u8"_s)) << true << en
            << QStringList {
                   u"iptv:http://p.example.com/1.m3u8 | 1 | Source 1 · HLS · p.example.com | 1 | p.example.com | -"_s
               };

        // Country and query would each be enough for an option, so the flag is the only thing that
        // can suppress it.
        QTest::newRow("YouTube flag off")
            << OptionalWorld(world({}, u"TR"_s, u"query"_s)) << OptionalProfile() << false << en << QStringList();

        // Fixes the order of the groups: world streams, profile streams, web page, YouTube, with
        // one numbering running through all four. Titles follow the language, while the short
        // labels Web and YouTube stay the same.
        QTest::newRow("all kinds in Turkish")
            << OptionalWorld(world({ stream(u"https://a.example.com/x.m3u8"_s, u"HD"_s, u"healthy"_s) }, u"TR"_s,
                   std::nullopt, u"https://web.example.tr/canli"_s))
            << OptionalProfile(profile(TVChannelSourceKind::iptvStream, u"https://p.example.com/1.m3u8"_s)) << true
            << tr
            << QStringList {
                   u"iptv:https://a.example.com/x.m3u8 | 1 | \u25CF Kaynak 1 · HD · a.example.com | 1 | a.example.com | healthy"_s,
                   u"iptv:https://p.example.com/1.m3u8 | 2 | Kaynak 2 · HLS · p.example.com | 2 | p.example.com | -"_s,
                   u"web:https://web.example.tr/canli | 3 | Resmi Web Oynatıcı · web.example.tr | Web | web.example.tr | healthy"_s,
                   u"yt:newsroom canlı yayın | 4 | YouTube Canlı | YouTube | youtube.com | -"_s
               };
    }

    void resolveSources()
    {
        QFETCH(OptionalWorld, worldChannel);
        QFETCH(OptionalProfile, profileChannel);
        QFETCH(bool, youtube);
        QFETCH(NimbLanguage, language);
        QFETCH(QStringList, expected);

        const auto options = TVBroadcastSourceResolver::resolveSources(worldChannel, profileChannel, youtube, language);
        QCOMPARE(render(options), expected);
        // Ties the number to the position in the list: it starts at 1 and has no gaps, so the
        // option at index 0 must hold 1.
        for (qsizetype i = 0; i < options.size(); ++i)
            QCOMPARE(options.at(i).displayOrder, i + 1);
    }

    // What the player needs from each option: the address as written (only
    // trimmed), its headers and where it came from in the catalog.
    void optionPayloads()
    {
        // Mixed case and outer blanks are deliberate. The id is lower-cased, but the payload must
        // keep "Live.m3u8" as written, since a server may treat paths as case-sensitive.
        WorldIPTVStream first = stream(u" https://A.example.com/Live.m3u8 "_s, u"720p"_s, u"healthy"_s);
        first.userAgent = u" Agent/2 "_s;
        first.referrer = u"https://ref.example.com/"_s;
        first.sourceSlug = u"iptv-org"_s;
        // The rtmp stream sits in the middle so that the position in the catalog and the position
        // in the result differ for the stream after it.
        const WorldIPTVChannel w = world({ first, stream(u"rtmp://x/y"_s), stream(u"http://b.example.com/2.m3u8"_s) },
            u"TR"_s, u" Query \n"_s, u" https://web.example.com/Player "_s);
        const TVChannel p = profile(TVChannelSourceKind::iptvStream, u"http://p.example.com/Main.m3u8"_s,
            { u"http://p.example.com/Backup.m3u8"_s }, TVChannelHealthStatus::dead);

        const auto options = TVBroadcastSourceResolver::resolveSources(w, p, true, NimbLanguage::en);
        // Two world streams, two profile streams, one web page and one YouTube search. This must
        // come before the loop below, which uses the list's size to index a fixed array of six.
        QCOMPARE(options.size(), 6);

        // The last stream field is the index in the world channel's own list, counted before
        // filtering: 0 and 2, as the dropped rtmp stream holds 1. Profile streams have no such
        // index. The world user agent arrives trimmed, and both profile streams carry the
        // profile's headers.
        const TVBroadcastSourceKind expectedKinds[] = {
            TVIPTVStreamSource { u"https://A.example.com/Live.m3u8"_s,
                { { u"User-Agent"_s, u"Agent/2"_s }, { u"Referer"_s, u"https://ref.example.com/"_s } }, u"720p"_s,
                u"iptv-org"_s, u"healthy"_s, 0 },
            TVIPTVStreamSource { u"http://b.example.com/2.m3u8"_s, {}, std::nullopt, std::nullopt, std::nullopt, 2 },
            TVIPTVStreamSource { u"http://p.example.com/Main.m3u8"_s, p.httpHeaders, std::nullopt, std::nullopt,
                u"dead"_s, std::nullopt },
            TVIPTVStreamSource { u"http://p.example.com/Backup.m3u8"_s, p.httpHeaders, std::nullopt, std::nullopt,
                std::nullopt, std::nullopt },
            TVOfficialWebSource { u"https://web.example.com/Player"_s },
            TVYouTubeLiveSource { u"Query"_s },
        };
        // Comparing the whole variant checks the kind and its fields at once; the id in the
        // message tells which option differed.
        for (qsizetype i = 0; i < options.size(); ++i)
            QVERIFY2(options.at(i).kind == expectedKinds[i], qPrintable(options.at(i).id));
    }

    // The rows together set a priority: a web address decides first, then a running YouTube
    // fallback, then the stream address, and the first option if none of these settles it.
    void activeSourceID_data()
    {
        QTest::addColumn<QList<TVBroadcastSourceOption>>("options");
        QTest::addColumn<QString>("web"); // empty = none
        QTest::addColumn<QString>("stream"); // empty = none
        QTest::addColumn<bool>("youtubeActive");
        QTest::addColumn<QString>("expected"); // "-" = none

        // The entry called first matches none of the addresses used below, so getting it back can
        // only mean the fallback. The two web options likewise separate a real match (w2) from the
        // default one (w1).
        const QList<TVBroadcastSourceOption> all {
            iptvOption(u"first"_s, u"http://first.example.com/1.m3u8"_s),
            iptvOption(u"a"_s, u"https://a.example.com/Live.m3u8"_s),
            iptvOption(u"b"_s, u"http://b.example.com/s.m3u8"_s),
            iptvOption(u"sp"_s, u"http://s.example.com/live stream.m3u8"_s),
            option(u"w1"_s, TVOfficialWebSource { u"https://web.example.com/one"_s }),
            option(u"w2"_s, TVOfficialWebSource { u"https://web.example.com/Two"_s }),
            option(u"yt"_s, TVYouTubeLiveSource { u"news live"_s }),
        };
        // Keeps first, a and b, which leaves a list with neither a web nor a YouTube option.
        const QList<TVBroadcastSourceOption> streamsOnly = all.mid(0, 3);

        // Host and path both differ in case from the option, so the whole address is compared
        // without case.
        QTest::newRow("web address matches the second web option")
            << all << u"https://WEB.example.com/two"_s << u""_s << false << u"w2"_s;
        // The stream would match b and the YouTube flag is set, yet a web address outranks both.
        QTest::newRow("web address matching none: first web option")
            << all << u"https://elsewhere.example/"_s << u"http://b.example.com/s.m3u8"_s << true << u"w1"_s;
        // Gives no id at all, not the first stream: a web page is showing, so marking a stream as
        // active would be wrong.
        QTest::newRow("web address but no web option")
            << streamsOnly << u"https://web.example.com/one"_s << u""_s << false << u"-"_s;
        // The stream address still matches b, but the flag is looked at before it.
        QTest::newRow("YouTube fallback plays") << all << u""_s << u"http://b.example.com/s.m3u8"_s << true << u"yt"_s;
        QTest::newRow("YouTube flag without a YouTube option: by stream")
            << streamsOnly << u""_s << u"http://b.example.com/s.m3u8"_s << true << u"b"_s;
        QTest::newRow("no stream: first option") << all << u""_s << u""_s << false << u"first"_s;
        QTest::newRow("stream matches in another letter case")
            << all << u""_s << u"HTTP://B.EXAMPLE.COM/S.M3U8"_s << false << u"b"_s;
        // A player may have retried an https source over plain http. The option is still a, as the
        // addresses agree apart from scheme and case.
        QTest::newRow("plain-http fallback marks the https option")
            << all << u""_s << u"http://a.example.com/live.m3u8"_s << false << u"a"_s;
        // The allowance works one way only: an http option is not taken for an https stream, so
        // the result falls back to first.
        QTest::newRow("https stream does not match a plain-http option by downgrade")
            << all << u""_s << u"https://b.example.com/s.m3u8"_s << false << u"first"_s;
        // The option holds a raw space and the player reports %20; both forms have to be brought
        // to one spelling before they are compared.
        QTest::newRow("address with a space, reported encoded")
            << all << u""_s << u"http://s.example.com/live%20stream.m3u8"_s << false << u"sp"_s;
        QTest::newRow("unknown stream: first option")
            << all << u""_s << u"http://zzz.example/x"_s << false << u"first"_s;
        // Even the fallback needs an entry to fall back on, so an empty list gives no id.
        QTest::newRow("empty list") << QList<TVBroadcastSourceOption>() << u""_s << u"http://zzz.example/x"_s << false
                                    << u"-"_s;
    }

    void activeSourceID()
    {
        QFETCH(QList<TVBroadcastSourceOption>, options);
        QFETCH(QString, web);
        QFETCH(QString, stream);
        QFETCH(bool, youtubeActive);
        QFETCH(QString, expected);

        // An empty cell becomes an absent optional. Wrapping QUrl of an empty string would instead
        // pass an address that is present but empty, which is a different input.
        const std::optional<QUrl> webURL = web.isEmpty() ? std::nullopt : std::optional<QUrl>(QUrl(web));
        const std::optional<QUrl> streamURL = stream.isEmpty() ? std::nullopt : std::optional<QUrl>(QUrl(stream));
        const auto id = TVBroadcastSourceResolver::activeSourceID(options, webURL, streamURL, youtubeActive);
        QCOMPARE(id.value_or(u"-"_s), expected);
    }

    // The search starts after the current option, wraps at the end and takes the first one not
    // marked dead. If the others are all dead, the direct neighbour is taken anyway, so a list of
    // two or more gives an answer in these rows.
    void nextSourceOption_data()
    {
        QTest::addColumn<QStringList>("healths"); // one per option a, b, c, ...; "" = none
        QTest::addColumn<QString>("current"); // "-" = none
        QTest::addColumn<QString>("expected"); // "-" = none

        // The current option is never offered as its own successor.
        QTest::newRow("single option") << QStringList { u""_s } << u"a"_s << u"-"_s;
        QTest::newRow("no options") << QStringList() << u"-"_s << u"-"_s;
        // The other option is dead but is the only choice, so it is still returned.
        QTest::newRow("two options swap") << QStringList { u""_s, u"dead"_s } << u"a"_s << u"b"_s;
        QTest::newRow("skips a dead option") << QStringList { u""_s, u"dead"_s, u"healthy"_s } << u"a"_s << u"c"_s;
        QTest::newRow("all others dead: the next one")
            << QStringList { u""_s, u"dead"_s, u"dead"_s } << u"a"_s << u"b"_s;
        // From d at index 3 the search wraps to a, which is dead, and stops at b.
        QTest::newRow("wraps around past the end")
            << QStringList { u"dead"_s, u""_s, u"dead"_s, u""_s } << u"d"_s << u"b"_s;
        QTest::newRow("a dead current option is left too")
            << QStringList { u""_s, u"dead"_s, u""_s } << u"b"_s << u"c"_s;
        // With an unknown id the first option is taken as the one playing, so the answer is b and
        // not a.
        QTest::newRow("unknown id counts the first as current")
            << QStringList { u""_s, u""_s, u""_s } << u"zzz"_s << u"b"_s;
        QTest::newRow("no id counts the first as current") << QStringList { u""_s, u""_s } << u"-"_s << u"b"_s;
        // The comparison is exact: "Dead" with a capital is not the health text "dead", so b is
        // not skipped.
        QTest::newRow("other health texts are not dead") << QStringList { u""_s, u"Dead"_s, u""_s } << u"a"_s << u"b"_s;
    }

    void nextSourceOption()
    {
        QFETCH(QStringList, healths);
        QFETCH(QString, current);
        QFETCH(QString, expected);

        QList<TVBroadcastSourceOption> options;
        for (qsizetype i = 0; i < healths.size(); ++i) {
            // Letters follow the index: 0 gives a, 1 gives b, 2 gives c. The rows name options by
            // these letters, so their order in the health list matters.
            const QString id(QChar(char16_t(u'a' + i)));
            const std::optional<QString> health
                = healths.at(i).isEmpty() ? std::nullopt : std::optional<QString>(healths.at(i));
            options << iptvOption(id, u"http://x.example/"_s + id, health);
        }
        const std::optional<QString> currentID = current == u"-"_s ? std::nullopt : std::optional<QString>(current);
        const auto next = TVBroadcastSourceResolver::nextSourceOption(options, currentID);
        // Turns an absent result into "-", the same mark the rows use for none.
        QCOMPARE(next ? next->id : u"-"_s, expected);
    }
};

// The test class is declared in this .cpp file with Q_OBJECT, so its generated .moc has to be
// included below, after the class is complete.
NIMB_TEST_GUILESS_MAIN(TestBroadcastSourceResolver)
#include "tst_broadcast_source_resolver.moc"
