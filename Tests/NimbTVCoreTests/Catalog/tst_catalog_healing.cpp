/*
 * Checks how a user's saved channels are repaired from a catalog, along with the name keys and the
 * playable-address test. catalog() builds the same in-memory snapshot on each call, saved() and
 * imported() build the user's side, and healSavedChannels() returns a new channel list with a
 * count of what it changed. QtTest runs a slot once for each row of the slot with the same name
 * plus _data. The tests share no state, so their order does not matter. Two of them feed the
 * result back in, because a second heal against the same catalog must count zero.
 */
#include "WorldIPTVCatalogService.h"
#include "WorldIPTVConversion.h"

#include <NimbTestMain.h>

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Quality is fixed at 720p, so the streams of a test channel differ in address, health and
// User-Agent alone. Health and User-Agent stay unset, not empty, when left out.
WorldIPTVStream stream(const QString &url, std::optional<QString> health = {}, std::optional<QString> userAgent = {})
{
    WorldIPTVStream s;
    s.url = url;
    s.quality = u"720p"_s;
    s.healthStatus = health;
    s.userAgent = userAgent;
    return s;
}

// Country and category are the same for each channel built here, so a match in these tests rests
// on the guide id or the name.
WorldIPTVChannel worldChannel(const QString &id, const QString &name, QList<WorldIPTVStream> streams,
                              std::optional<QString> logo = {})
{
    WorldIPTVChannel c;
    c.id = id;
    c.name = name;
    c.countryCode = u"TR"_s;
    c.categories = {u"general"_s};
    c.streams = std::move(streams);
    c.logoURLString = logo;
    return c;
}

// TRT 1: healthy, two mirrors, a User-Agent and a logo. Show TV: one mirror,
// unknown health. NTV: no streams at all. "+++": a name without letters.
WorldIPTVCatalogSnapshot catalog()
{
    WorldIPTVCatalogSnapshot s;
    s.schemaVersion = 2;
    // Tests reach TRT 1 as channels[0] and its healthy mirror as streams[0], so new channels
    // belong at the end.
    s.channels = {
        worldChannel(u"TRT1.tr"_s, u"TRT 1"_s,
                     {stream(u"https://cdn/trt1.m3u8"_s, u"healthy"_s, u"NimbTV"_s), stream(u"https://cdn/trt1-b.m3u8"_s)},
                     u"https://logo/trt1.png"_s),
        worldChannel(u"ShowTV.tr"_s, u"Show TV"_s, {stream(u"https://cdn/show.m3u8"_s)}, u"https://logo/show.png"_s),
        worldChannel(u"NTV.tr"_s, u"NTV"_s, {}),
        worldChannel(u"Symbols.tr"_s, u"+++"_s, {stream(u"https://cdn/symbols.m3u8"_s)}),
    };
    return s;
}

// Each call draws a new random id, so a test that compares a channel before and after healing must
// keep the value it passed in. Guide id, logo, headers and programmes stay unset, which leaves
// them for the healer to fill.
TVChannel saved(const QString &name, const QString &address, TVChannelSourceKind kind = TVChannelSourceKind::iptvStream)
{
    TVChannel::Fields f;
    f.id = QUuid::createUuid();
    f.name = name;
    f.sourceKind = kind;
    f.queryOrURL = address;
    return TVChannel::make(f);
}

// A channel as a playlist import makes it: its own programme plays its address.
TVChannel imported(const QString &name, const QString &address, std::optional<QString> tvgID = {})
{
    TVChannel c = saved(name, address);
    c.epgChannelID = tvgID;
    TVProgram program;
    program.id = u"m3u-entry-1"_s;
    program.title = name;
    program.isLive = true;
    // The programme repeats the channel's own address; after a heal this entry must still come
    // first, with the catalog's addresses behind it.
    program.directStreamURLString = address;
    program.sourceKind = TVChannelSourceKind::iptvStream;
    c.programs = {TVProgram::make(program)};
    return c;
}

using Headers = QMap<QString, QString>;

// A programme without a direct address yields an empty string instead of being skipped, so the
// list keeps one entry per programme and a lost address shows up as a mismatch.
QStringList programAddresses(const TVChannel &channel)
{
    QStringList out;
    for (const TVProgram &program : channel.programs)
        out.append(program.directStreamURLString.value_or(QString()));
    return out;
}

} // namespace

class TestCatalogHealing : public QObject
{
    Q_OBJECT
private slots:
    // The key is what names are compared by: lower case, Turkish letters folded to plain ones, and
    // spaces, punctuation and symbols removed. "TRT-1 📺 (HD)!" becomes "trt1hd".
    void nameKeys_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("turkish letters") << u"TRT Çocuk"_s << u"trtcocuk"_s;
        QTest::newRow("umlaut") << u"CNN Türk"_s << u"cnnturk"_s;
        QTest::newRow("digits kept") << u"24 TV"_s << u"24tv"_s;
        QTest::newRow("spacing and case") << u"bloombergHT"_s << u"bloomberght"_s;
        // Plain Unicode lower-casing turns İ into i followed by a combining dot, so this row fails
        // unless the letter is folded to a bare i.
        QTest::newRow("dotted capital I") << u"İSTANBUL"_s << u"istanbul"_s;
        QTest::newRow("dotless i") << u"IŞIK ıı"_s << u"isikii"_s;
        QTest::newRow("other accents stay") << u"Café Crème"_s << u"cafécrème"_s;
        QTest::newRow("punctuation and emoji dropped") << u"TRT-1 📺 (HD)!"_s << u"trt1hd"_s;
        // An empty key must not count as a name; unmatchedOrStreamlessChannelsStay checks that
        // healing does not match on it.
        QTest::newRow("only symbols") << u"+++ ---"_s << QString();
    }
    void nameKeys()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QCOMPARE(WorldIPTVCatalogService::normalizeMatchName(name), key);
    }

    // The rows pin down which part of an address decides. Scheme, host and path can refuse it,
    // while text in the query neither refuses it nor hides a refused extension.
    void playableAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("playable");
        QTest::newRow("hls") << u"https://cdn.example/live/index.m3u8"_s << true;
        // The path ends in .m3u8 and .mpd stands in the query alone, so a search through the whole
        // address would refuse this one wrongly.
        QTest::newRow("query mentioning mpd") << u"https://cdn.example/live.m3u8?format=.mpd"_s << true;
        QTest::newRow("capital MPD") << u"https://cdn.example/live/MANIFEST.MPD"_s << false;
        // Here .mpd is in the middle of the path, so looking at the end of the path is not enough
        // for this format.
        QTest::newRow("dash path with mpd inside") << u"https://cdn.example/dash/stream.mpd/chunk1"_s << false;
        QTest::newRow("rtmp scheme") << u"rtmp://cdn.example/live/stream"_s << false;
        QTest::newRow("mkv") << u"http://cdn.example/movie.mkv"_s << false;
        // The extension has to be read from the path; a test on the end of the whole string would
        // see "token=1" and let the file through.
        QTest::newRow("mkv with query") << u"http://cdn.example/movie.mkv?token=1"_s << false;
        QTest::newRow("flv") << u"http://cdn.example/live.flv"_s << false;
        QTest::newRow("refused fragment") << u"https://cdn.example/blutv_kanal7_live/live.m3u8"_s << false;
        QTest::newRow("refused fragment in capitals") << u"HTTPS://CDN.EXAMPLE/BLUTV_BEYAZTV2/LIVE.M3U8"_s << false;
        // Scheme and path are fine, but nothing stands between the second and third slash, so the
        // host is empty.
        QTest::newRow("no host") << u"https:///live.m3u8"_s << false;
        QTest::newRow("not an address") << u"just text"_s << false;
    }
    void playableAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, playable);
        QCOMPARE(WorldIPTVCatalogService::isPlayableAVPlayerStreamURL(address), playable);
    }

    void nothingToHeal()
    {
        const QList<TVChannel> channels = {saved(u"TRT 1"_s, u"https://old/trt1.m3u8"_s)};
        // No channels against a full catalog, then a channel against an empty catalog: either side
        // being empty must give a count of zero.
        QCOMPARE(WorldIPTVCatalogService::healSavedChannels({}, catalog(), NimbLanguage::en).healedCount, 0);
        const auto result = WorldIPTVCatalogService::healSavedChannels(channels, WorldIPTVCatalogSnapshot(), NimbLanguage::en);
        QCOMPARE(result.healedCount, 0);
        QCOMPARE(result.channels, channels);
    }

    // The channel has no guide id, so it is found by name: "trt 1" and "TRT 1" share the key
    // "trt1". The country code in small letters must not prevent the match with the catalog's
    // "TR".
    void importedChannelKeepsItsAddressFirst()
    {
        TVChannel own = imported(u"trt 1"_s, u"https://old/trt1.m3u8"_s);
        own.countryCode = u"tr"_s; // stored as typed
        // Its name would match too, but a YouTube channel has no stream address to heal, so it
        // must come back equal. Standing first, it also shows that the order of the list is kept.
        const TVChannel youtube = saved(u"TRT 1"_s, u"trt 1 canlı"_s, TVChannelSourceKind::youtubeLive);

        const auto result = WorldIPTVCatalogService::healSavedChannels({youtube, own}, catalog(), NimbLanguage::en);
        QCOMPARE(result.healedCount, 1);
        QCOMPARE(result.channels[0], youtube);
        const TVChannel &c = result.channels[1];
        // The user's own address stays first, the catalog's follow as backups.
        QCOMPARE(c.queryOrURL, u"https://old/trt1.m3u8"_s);
        QCOMPARE(c.backupStreamURLStrings, QStringList({u"https://cdn/trt1.m3u8"_s, u"https://cdn/trt1-b.m3u8"_s}));
        QVERIFY(c.httpHeaders.isEmpty()); // the catalog's headers belong to its own addresses
        QCOMPARE(c.epgChannelID, u"TRT1.tr"_s);
        QCOMPARE(c.logoURLString, u"https://logo/trt1.png"_s);
        // One programme is added for each backup, in the same order, after the user's own
        // programme.
        QCOMPARE(programAddresses(c), QStringList({u"https://old/trt1.m3u8"_s, u"https://cdn/trt1.m3u8"_s,
                                                   u"https://cdn/trt1-b.m3u8"_s}));
        QCOMPARE(c.programs.first(), own.programs.first());
        QCOMPARE(c.currentProgramIndex, 0);
        // The channel takes the health of the catalog's TRT 1, whose first stream is marked
        // healthy.
        QCOMPARE(c.healthStatus, TVChannelHealthStatus::healthy);
        QVERIFY(c.lastRefreshedAt);
        QCOMPARE(c.name, own.name);
        QCOMPARE(c.id, own.id);

        // A second heal against the same catalog finds nothing to do.
        const auto again = WorldIPTVCatalogService::healSavedChannels(result.channels, catalog(), NimbLanguage::en);
        QCOMPARE(again.healedCount, 0);
        QCOMPARE(again.channels, result.channels);
    }

    // Whose address a channel plays decides what healing may do with it: the
    // user's (imported, typed, or kept behind the catalog's by an earlier heal)
    // stays first; one the catalog gave follows the catalog.
    void ownAddressesStayFirst_data()
    {
        QTest::addColumn<TVChannel>("channel");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QStringList>("backups");
        QTest::addColumn<QStringList>("programs");
        QTest::addColumn<Headers>("headers");
        const QString cdn = u"https://cdn/trt1.m3u8"_s;
        const QString mirror = u"https://cdn/trt1-b.m3u8"_s;
        const QString paid = u"https://paid.example/live/77.ts"_s;
        const Headers paidHeaders{{u"User-Agent"_s, u"PaidBox/2"_s}};
        const Headers catalogHeaders{{u"User-Agent"_s, u"NimbTV"_s}};

        // The name gives the key "trt1paid", which no catalog channel has, so the match can come
        // from the guide id alone, and that differs from the catalog's in letter case.
        TVChannel withGuideID = imported(u"TRT 1 (paid)"_s, paid, u"trt1.TR"_s);
        withGuideID.httpHeaders = paidHeaders;
        QTest::newRow("imported with a guide id") << withGuideID << paid << QStringList{cdn, mirror}
                                                  << QStringList{paid, cdn, mirror} << paidHeaders;

        // A channel without programmes gets backups but no programmes.
        QTest::newRow("typed, no programmes yet") << saved(u"TRT 1"_s, paid) << paid << QStringList{cdn, mirror}
                                                  << QStringList() << Headers();

        // The user's address is the catalog's second mirror. It still leads, and it must be left
        // out of the backups, or the same address would be tried twice.
        QTest::newRow("imported address is a catalog mirror")
            << imported(u"TRT 1"_s, mirror, u"TRT1.tr"_s) << mirror << QStringList{cdn}
            << QStringList{mirror, cdn} << Headers();

        WorldIPTVCatalogSnapshot older = catalog();
        // The pinned address is in no stream of the current catalog, just like the typed one
        // above. What toTVChannel() leaves in the channel has to tell the two apart, since this
        // one must give way to the new address and take the catalog's headers.
        older.channels[0].streams[0].url = u"https://cdn/trt1-2025.m3u8"_s;
        const TVChannel pinned = *WorldIPTVConversion::toTVChannel(older.channels[0], 4, NimbLanguage::en);
        QTest::newRow("pinned from an older catalog") << pinned << cdn << QStringList{mirror}
                                                      << QStringList{cdn, mirror} << catalogHeaders;

        // What an earlier version left: the catalog's address first, the user's behind it.
        TVChannel keptBehind = *WorldIPTVConversion::toTVChannel(catalog().channels[0], 2, NimbLanguage::en);
        keptBehind.backupStreamURLStrings.prepend(paid);
        // Once the user's address moves to the front, the catalog's headers must not stay with it,
        // so none are expected, and no programmes either.
        QTest::newRow("own address kept behind the catalog's") << keptBehind << paid << QStringList{cdn, mirror}
                                                               << QStringList() << Headers();
    }
    void ownAddressesStayFirst()
    {
        QFETCH(TVChannel, channel);
        QFETCH(QString, primary);
        QFETCH(QStringList, backups);
        QFETCH(QStringList, programs);
        // QFETCH is a macro, and the comma in QMap<QString, QString> would split its type argument
        // in two; the alias avoids that.
        QFETCH(Headers, headers);
        const auto result = WorldIPTVCatalogService::healSavedChannels({channel}, catalog(), NimbLanguage::en);
        QCOMPARE(result.healedCount, 1);
        const TVChannel &c = result.channels[0];
        QCOMPARE(c.queryOrURL, primary);
        QCOMPARE(c.backupStreamURLStrings, backups);
        QCOMPARE(programAddresses(c), programs);
        QCOMPARE(c.httpHeaders, headers);
        // A guide id the channel already had is kept in its own spelling; the catalog's id is
        // filled in just where there was none.
        QCOMPARE(c.epgChannelID, channel.epgChannelID.value_or(u"TRT1.tr"_s));

        // The healed form must be a resting point. If it were not, each further heal would count
        // the same channels as changed again.
        const auto again = WorldIPTVCatalogService::healSavedChannels(result.channels, catalog(), NimbLanguage::en);
        QCOMPARE(again.healedCount, 0);
    }

    void guideIDMatchesCaseInsensitively()
    {
        // An imported channel whose guide id names a catalog channel in other
        // letter case: found, and its own address is not lost.
        TVChannel own = saved(u"Renamed by user"_s, u"https://cdn/show-old.m3u8"_s);
        // The key of "Renamed by user" fits no catalog channel, so the guide id alone can lead to
        // Show TV.
        own.epgChannelID = u"showtv.TR"_s;
        own.logoURLString = u"https://own/logo.png"_s;
        const auto result = WorldIPTVCatalogService::healSavedChannels({own}, catalog(), NimbLanguage::en);
        QCOMPARE(result.healedCount, 1);
        QCOMPARE(result.channels[0].queryOrURL, u"https://cdn/show-old.m3u8"_s);
        QCOMPARE(result.channels[0].backupStreamURLStrings, QStringList{u"https://cdn/show.m3u8"_s});
        QCOMPARE(result.channels[0].logoURLString, u"https://own/logo.png"_s);
        QCOMPARE(result.channels[0].epgChannelID, u"showtv.TR"_s);

        // Unknown guide id: the name keys are tried next.
        TVChannel unknownID = saved(u"Show TV"_s, u"https://cdn/show.m3u8"_s);
        unknownID.epgChannelID = u"gone.tr"_s;
        const auto byName = WorldIPTVCatalogService::healSavedChannels({unknownID}, catalog(), NimbLanguage::en);
        QCOMPARE(byName.healedCount, 1); // only the logo was missing
        QCOMPARE(byName.channels[0].logoURLString, u"https://logo/show.png"_s);
    }

    void healthAfterHealing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<TVChannelHealthStatus>("before");
        QTest::addColumn<bool>("healed");
        QTest::addColumn<TVChannelHealthStatus>("after");
        // Up to date except for health: healed only when the catalog vouches.
        QTest::newRow("dead, current, catalog healthy") << u"TRT 1"_s << u"https://cdn/trt1.m3u8"_s << TVChannelHealthStatus::dead << true << TVChannelHealthStatus::healthy;
        // The catalog has no health for Show TV, so there is nothing to overrule the dead mark
        // with and the channel stays as it was.
        QTest::newRow("dead, current, catalog unknown") << u"Show TV"_s << u"https://cdn/show.m3u8"_s << TVChannelHealthStatus::dead << false << TVChannelHealthStatus::dead;
        // With a heal but no health from the catalog, dead is cleared to unknown, while healthy in
        // the next row is kept.
        QTest::newRow("dead, address changes") << u"Show TV"_s << u"https://old/show.m3u8"_s << TVChannelHealthStatus::dead << true << TVChannelHealthStatus::unknown;
        QTest::newRow("healthy, address changes") << u"Show TV"_s << u"https://old/show.m3u8"_s << TVChannelHealthStatus::healthy << true << TVChannelHealthStatus::healthy;
    }
    void healthAfterHealing()
    {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(TVChannelHealthStatus, before);
        QFETCH(bool, healed);
        QFETCH(TVChannelHealthStatus, after);
        TVChannel c = saved(name, address);
        // Guide id and logo are filled in up front, so that neither can be the reason a row counts
        // as healed.
        c.epgChannelID = name == u"TRT 1" ? u"TRT1.tr"_s : u"ShowTV.tr"_s;
        c.logoURLString = u"https://own/logo.png"_s;
        c.healthStatus = before;
        // TRT 1 also needs its second mirror and User-Agent in place to be up to date; Show TV has
        // one stream and no User-Agent, so it needs neither.
        if (name == u"TRT 1") {
            c.backupStreamURLStrings = {u"https://cdn/trt1-b.m3u8"_s};
            c.httpHeaders = {{u"User-Agent"_s, u"NimbTV"_s}};
        }
        const auto result = WorldIPTVCatalogService::healSavedChannels({c}, catalog(), NimbLanguage::en);
        QCOMPARE(result.healedCount, healed ? 1 : 0);
        QCOMPARE(result.channels[0].healthStatus, after);
        if (!healed)
            QCOMPARE(result.channels[0], c);
    }

    void unmatchedOrStreamlessChannelsStay()
    {
        const TVChannel ntv = saved(u"NTV"_s, u"https://own/ntv.m3u8"_s);       // match without streams
        // The catalog's own "+++" channel has an empty key as well. If empty keys were looked up,
        // these two would match by accident.
        const TVChannel symbols = saved(u"+++"_s, u"https://own/symbols.m3u8"_s); // empty name key
        const TVChannel stranger = saved(u"Nobody TV"_s, u"https://own/x.m3u8"_s);
        auto result = WorldIPTVCatalogService::healSavedChannels({ntv, symbols, stranger}, catalog(), NimbLanguage::en);
        QCOMPARE(result.healedCount, 0);
        QCOMPARE(result.channels, QList<TVChannel>({ntv, symbols, stranger}));

        TVChannel symbolsByID = symbols;
        // The same channel is found once it has a guide id, which shows that an empty name key
        // closes the lookup by name alone.
        symbolsByID.epgChannelID = u"Symbols.tr"_s;
        result = WorldIPTVCatalogService::healSavedChannels({symbolsByID}, catalog(), NimbLanguage::en);
        QCOMPARE(result.healedCount, 1);
        QCOMPARE(result.channels[0].queryOrURL, u"https://own/symbols.m3u8"_s);
        QCOMPARE(result.channels[0].backupStreamURLStrings, QStringList{u"https://cdn/symbols.m3u8"_s});
    }

    void headerValuesLoseControlCharacters()
    {
        WorldIPTVCatalogSnapshot s = catalog();
        // A line break inside a header value would begin a new header line. Both control
        // characters are dropped and the rest is joined, so "Agent\r\nX-Injected: 1" stays one
        // value, "AgentX-Injected: 1".
        s.channels[0].streams[0].userAgent = u"Agent\r\nX-Injected: 1"_s;
        // The channel plays the catalog's own address, which is what lets the catalog's User-Agent
        // be applied to it.
        TVChannel c = saved(u"TRT 1"_s, u"https://cdn/trt1.m3u8"_s);
        c.epgChannelID = u"TRT1.tr"_s;
        const auto result = WorldIPTVCatalogService::healSavedChannels({c}, s, NimbLanguage::en);
        QCOMPARE(result.channels[0].httpHeaders.value(u"User-Agent"_s), u"AgentX-Injected: 1"_s);
    }
};

// The Q_OBJECT class is defined in this .cpp, so the moc output has to be included below it, or
// its meta-object code would be missing when linking.
NIMB_TEST_GUILESS_MAIN(TestCatalogHealing)
#include "tst_catalog_healing.moc"
