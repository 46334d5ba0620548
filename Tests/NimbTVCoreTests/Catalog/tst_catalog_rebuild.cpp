/*
 * Checks how a catalog is built from six directory lists and how playlists and extra channels are
 * merged into it. DirectoryLists loads the lists from fixtures, a test may replace one, and
 * build() passes them to buildCatalog(). The merge tests start from that result or from a small
 * snapshotOf() and look at the returned snapshot and its count of added or updated channels. The
 * last two tests cover the built-in Turkish channel list. The small helpers turn channels and
 * counts into string lists, so one comparison covers content and order.
 */
#include "WorldIPTVCatalogService.h"

#include <NimbTestMain.h>

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A missing file ends the whole run. Returning an empty body instead would look like a failed
// essential list, or would pass unnoticed as an optional list that degraded to empty.
QByteArray fixture(const QString &name)
{
    QFile file(NimbTestEnvironment::testData(u"fixtures/"_s + name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// Each new object reads the lists afresh, so a test can overwrite one field and leave the other
// five as valid input without touching another test.
struct DirectoryLists
{
    QByteArray countries = fixture(u"directory/countries.json"_s);
    QByteArray categories = fixture(u"directory/categories.json"_s);
    QByteArray channels = fixture(u"directory/channels.json"_s);
    QByteArray streams = fixture(u"directory/streams.json"_s);
    QByteArray logos = fixture(u"directory/logos.json"_s);
    QByteArray blocklist = fixture(u"directory/blocklist.json"_s);

    WorldIPTVCatalogSnapshot build() const
    {
        // The six lists share the type QByteArray, so the compiler would not notice two of them
        // swapped. The time is a fixed one, which keeps the clock of the test machine out of the
        // input.
        return WorldIPTVCatalogService::buildCatalog(countries, categories, channels, streams, logos, blocklist,
                                                     QDateTime(QDate(2026, 12, 13), QTime(9, 0), Qt::UTC));
    }
};

// The id is compared exactly, letter case included. The result points into the snapshot's own
// list, so the snapshot must outlive it and stay unmodified; it is null when the id is absent.
const WorldIPTVChannel *find(const WorldIPTVCatalogSnapshot &s, const QString &id)
{
    for (const WorldIPTVChannel &c : s.channels) {
        if (c.id == id)
            return &c;
    }
    return nullptr;
}

QStringList ids(const QList<WorldIPTVChannel> &channels)
{
    QStringList out;
    for (const WorldIPTVChannel &c : channels)
        out.append(c.id);
    return out;
}

// Gives entries such as "FR=4" in list order, so a wrong code, a wrong count and a wrong sort
// order all fail the same comparison.
QStringList codesAndCounts(const QList<WorldIPTVCountry> &list)
{
    QStringList out;
    for (const WorldIPTVCountry &item : list)
        out.append(item.code + u'=' + QString::number(item.channelCount));
    return out;
}

// Uses the category's id, not its display name, since the name may come from an existing list or
// be made from the id.
QStringList codesAndCounts(const QList<WorldIPTVCategory> &list)
{
    QStringList out;
    for (const WorldIPTVCategory &item : list)
        out.append(item.id + u'=' + QString::number(item.channelCount));
    return out;
}

// Quality comes before health here, and both are optional strings, so swapped arguments would
// still compile.
WorldIPTVStream stream(const QString &url, std::optional<QString> quality = {}, std::optional<QString> health = {})
{
    WorldIPTVStream s;
    s.url = url;
    s.quality = quality;
    s.healthStatus = health;
    return s;
}

// Without further arguments the channel has no streams and the single category "general", so a
// category test has to pass its own list.
WorldIPTVChannel channel(const QString &id, const QString &name, const QString &country,
                         QList<WorldIPTVStream> streams = {}, QStringList categories = {u"general"_s})
{
    WorldIPTVChannel c;
    c.id = id;
    c.name = name;
    c.countryCode = country;
    c.categories = categories;
    c.streams = std::move(streams);
    return c;
}

WorldIPTVCatalogSnapshot snapshotOf(QList<WorldIPTVChannel> channels)
{
    WorldIPTVCatalogSnapshot s;
    s.schemaVersion = 2;
    s.etag = u"kept"_s;
    // The date lies far in the past, so a merge that stamps the snapshot anew gives a later time.
    // The etag is there to show that a merge leaves it alone.
    s.fetchedAt = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    s.channels = std::move(channels);
    return s;
}

QString streamJson(const QString &channel, const QString &url, const QString &quality)
{
    // The three values are filled in by a single arg() call, so a percent sign inside one of them
    // is not taken for a placeholder. Nothing is escaped, so they must not contain quotes or
    // backslashes.
    return uR"({"channel":"%1","url":"%2","quality":"%3"})"_s.arg(channel, url, quality);
}

} // namespace

class TestCatalogRebuild : public QObject
{
    Q_OBJECT
private slots:
    void buildsTheDirectoryFixture()
    {
        const WorldIPTVCatalogSnapshot s = DirectoryLists().build();
        QCOMPARE(s.schemaVersion, 2);
        // The directory lists bring no etag, source or version, so these must be unset, not empty
        // strings.
        QVERIFY(!s.etag && !s.source && !s.catalogVersion);
        QCOMPARE(s.healthyChannelCount, 0);
        // Blocked, NSFW, closed and stream-less channels are gone; order is
        // (not geo-only, logo, HD) first, then name case-insensitively.
        QCOMPARE(ids(s.channels), QStringList({u"TRT1.tr"_s, u"TRTCocuk.tr"_s, u"DasErste.de"_s, u"France24.fr"_s,
                                               u"Arte.fr"_s, u"Bfm.fr"_s, u"StillOpen.fr"_s, u"WorldNews.int"_s}));
        // TRT 1 has two streams and the other seven channels one each, which makes nine.
        QCOMPARE(s.totalStreamCount, 9);

        const WorldIPTVChannel *trt1 = find(s, u"TRT1.tr"_s);
        QCOMPARE(trt1->name, u"TRT 1"_s);
        QCOMPARE(trt1->countryCode, u"TR"_s);
        QCOMPARE(trt1->categories, QStringList{u"general"_s});
        QCOMPARE(trt1->network, u"TRT"_s);
        // In-use http JPEG (120) beats unused https PNG (50).
        QCOMPARE(trt1->logoURLString, u"http://logos.example/trt1.jpg"_s);
        QCOMPARE(trt1->streams.size(), 2); // the DASH manifest is not playable
        QCOMPARE(trt1->streams[0].url, u"https://tv-trt1.example-cdn.net/master.m3u8"_s);
        QCOMPARE(trt1->streams[0].referrer, u"https://www.trt.net.tr/"_s);
        QCOMPARE(trt1->streams[0].sourceSlug, u"iptv-org-api"_s);
        QCOMPARE(trt1->streams[1].url, u"http://tv-trt1-backup.example.net/live.m3u8"_s);

        // Equal logo scores: the earlier logo wins; a non-http logo is ignored.
        QCOMPARE(find(s, u"TRTCocuk.tr"_s)->logoURLString, u"https://logos.example/trtcocuk-a.svg"_s);
        const WorldIPTVChannel *erste = find(s, u"DasErste.de"_s);
        QVERIFY(!erste->logoURLString);
        QCOMPARE(erste->altNames, QStringList{u"ARD"_s});
        QCOMPARE(erste->streams.size(), 1);
        QVERIFY(!erste->streams[0].isGeoBlocked); // the first listing of an address wins
        QVERIFY(find(s, u"France24.fr"_s)->streams[0].isNot247);
        QCOMPARE(find(s, u"France24.fr"_s)->categories, QStringList{u"general"_s});
        QCOMPARE(find(s, u"WorldNews.int"_s)->countryCode, u"INT"_s);
        QVERIFY(find(s, u"WorldNews.int"_s)->streams[0].isGeoBlocked);

        // Countries are sorted by channel count, largest first, and 4 + 2 + 1 + 1 gives the eight
        // channels. The categories add up to nine because a channel counts once in each of its
        // categories.
        QCOMPARE(codesAndCounts(s.countries), QStringList({u"FR=4"_s, u"TR=2"_s, u"DE=1"_s, u"INT=1"_s}));
        QCOMPARE(s.countries[0].flag, WorldIPTVCountryHelper::flag(u"FR"_s));
        QCOMPARE(s.countries[3].name, u"International"_s);
        QCOMPARE(s.countries[3].flag, WorldIPTVCountryHelper::globeEmoji());
        QCOMPARE(codesAndCounts(s.categories), QStringList({u"general=5"_s, u"news=3"_s, u"kids=1"_s}));
    }

    // Countries, categories, channels and streams are essential: one malformed element is enough
    // to fail the whole build, it is not skipped. The bodies cover a wrong outer type, a missing
    // key and values of the wrong type.
    void essentialListsFailTheBuild_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("countries not an array") << u"countries"_s << QByteArray(R"({"code":"TR"})");
        QTest::newRow("country without name") << u"countries"_s << QByteArray(R"([{"code":"TR"}])");
        QTest::newRow("category id number") << u"categories"_s << QByteArray(R"([{"id":1,"name":"x"}])");
        QTest::newRow("channel element not object") << u"channels"_s << QByteArray(R"(["TRT1.tr"])");
        QTest::newRow("stream url number") << u"streams"_s << QByteArray(R"([{"channel":"TRT1.tr","url":5}])");
        // An empty body is not valid JSON and fails, whereas an empty array is a valid list with
        // nothing in it; optionalListsDegradeToEmpty shows that one succeeding.
        QTest::newRow("streams empty body") << u"streams"_s << QByteArray();
        QTest::newRow("stream labels text") << u"streams"_s << QByteArray(R"([{"channel":"a","labels":"geo"}])");
    }
    void essentialListsFailTheBuild()
    {
        QFETCH(QString, list);
        QFETCH(QByteArray, body);
        // The three lists that are not replaced stay valid, so the failure can come from the given
        // body alone.
        DirectoryLists lists;
        if (list == u"countries")
            lists.countries = body;
        else if (list == u"categories")
            lists.categories = body;
        else if (list == u"channels")
            lists.channels = body;
        else
            lists.streams = body;
        // Reaching QFAIL means that the bad list was accepted. The catch names a single error
        // type, and the comparison then requires the payload error and no other from that type.
        try {
            lists.build();
            QFAIL("build succeeded");
        } catch (const WorldIPTVCatalogError &error) {
            QCOMPARE(error, WorldIPTVCatalogError::invalidCatalogPayload());
        }
    }

    void optionalListsDegradeToEmpty()
    {
        DirectoryLists lists;
        // A server may answer with an error page instead of JSON. For the logos this costs the
        // pictures, not the catalog.
        lists.logos = "<html>not json</html>";
        // The entry lacks its channel key, so the blocklist counts as unreadable and blocks
        // nothing, which is why Blocked.de appears below.
        lists.blocklist = R"([{"reason":"no channel key"}])";
        const WorldIPTVCatalogSnapshot s = lists.build();
        for (const WorldIPTVChannel &c : s.channels)
            QVERIFY2(!c.logoURLString, qPrintable(c.id));
        QVERIFY(find(s, u"Blocked.de"_s)); // nothing blocked any more
        // Adult.de is kept out by a rule of its own, so losing the blocklist does not let it in.
        QVERIFY(!find(s, u"Adult.de"_s));

        // An empty stream list leaves no channel standing, and still succeeds.
        lists.streams = "[]";
        const WorldIPTVCatalogSnapshot empty = lists.build();
        QVERIFY(empty.channels.isEmpty());
        QVERIFY(empty.countries.isEmpty());
    }

    // The weaker mirrors are listed first on purpose. Cutting to eight before sorting would keep
    // four SD and four HD streams; sorting first keeps the eight HD ones.
    void keepsTheEightMostReliableStreams()
    {
        QStringList streams;
        // Twelve mirrors: four plain-http SD ones first, then eight https HD ones.
        for (int i = 0; i < 4; ++i)
            streams.append(streamJson(u"big"_s, u"http://sd.example/%1.m3u8"_s.arg(i), u"360p"_s));
        for (int i = 0; i < 8; ++i)
            streams.append(streamJson(u"big"_s, u"https://hd.example/%1.m3u8"_s.arg(i), u"1080p"_s));
        DirectoryLists lists;
        // The channel list shrinks to one channel, while countries and categories still come from
        // the fixtures, as the build needs them.
        lists.channels = R"([{"id":"big","name":"Big","country":"TR"}])";
        lists.streams = u"[%1]"_s.arg(streams.join(u',')).toUtf8();
        const WorldIPTVCatalogSnapshot s = lists.build();
        QCOMPARE(s.channels.size(), 1);
        QCOMPARE(s.channels[0].streams.size(), 8);
        QCOMPARE(s.totalStreamCount, 8);
        // The eight streams are equally good, so they must keep the order in which they were
        // listed; an unstable sort could mix them.
        for (int i = 0; i < 8; ++i)
            QCOMPARE(s.channels[0].streams[i].url, u"https://hd.example/%1.m3u8"_s.arg(i));
    }

    void generatedIDsAreStable()
    {
        // FNV-1a (64 bit) of "a": the id must not change between launches.
        QCOMPARE(WorldIPTVCatalogService::generatedChannelID(u"s"_s, u"a"_s), u"s_12638187200555641996"_s);
        QVERIFY(WorldIPTVCatalogService::generatedChannelID(u"s"_s, u"https://x/1"_s)
                != WorldIPTVCatalogService::generatedChannelID(u"s"_s, u"https://x/2"_s));
    }

    void mergesThePlaylist()
    {
        const WorldIPTVCatalogSnapshot base = DirectoryLists().build();
        const auto entries = TVM3UParser::parse(QString::fromUtf8(fixture(u"free-tv.m3u8"_s)));
        QCOMPARE(entries.size(), 3);
        // With the last argument true the playlist's streams arrive marked healthy;
        // playlistCountryAndHeaders passes false and expects no health at all.
        const auto [merged, count] =
            WorldIPTVCatalogService::mergeM3UEntries(entries, base, u"free-tv-iptv"_s, std::nullopt, true);
        // Of the three entries one updates TRT 1 and one becomes a new channel, so the count is
        // two while the channel list grows by one.
        QCOMPARE(count, 2);
        QCOMPARE(merged.channels.size(), base.channels.size() + 1);

        // tvg-id matched the directory channel: its stream joins, healthy, first.
        const WorldIPTVChannel *trt1 = find(merged, u"TRT1.tr"_s);
        QCOMPARE(trt1->streams.size(), 3);
        // The directory's two streams have no health, so the healthy one from the playlist moves
        // ahead of them although it was added last.
        QCOMPARE(trt1->streams[0].url, u"https://free-tv.example/trt1.m3u8"_s);
        QCOMPARE(trt1->streams[0].healthStatus, u"healthy"_s);
        QCOMPARE(trt1->streams[0].sourceSlug, u"free-tv-iptv"_s);
        QCOMPARE(merged.healthyChannelCount, 2); // TRT 1 and the new healthy playlist channel

        // An entry that matches no directory channel gets an id made from the slug and its
        // address. Computing it the same way here is how the test finds the channel.
        const QString raiID = WorldIPTVCatalogService::generatedChannelID(u"free-tv-iptv"_s,
                                                                          u"https://free-tv.example/rainews.m3u8"_s);
        const WorldIPTVChannel *rai = find(merged, raiID);
        QVERIFY(rai);
        QCOMPARE(rai->countryCode, u"IT"_s);
        QCOMPARE(rai->categories, QStringList{u"news"_s});
        QCOMPARE(rai->logoURLString, u"https://logo.example/rainews.png"_s);
        // The list is searched for the code, so the test does not depend on where the new country
        // is sorted in. The flag catches the case where it is absent and the loop compares
        // nothing.
        bool italy = false;
        for (const WorldIPTVCountry &c : merged.countries) {
            if (c.code == u"IT") {
                italy = true;
                // The base catalog has no entry for Italy to take a name from, so the code itself
                // serves as the name.
                QCOMPARE(c.name, u"IT"_s);
                QCOMPARE(c.flag, WorldIPTVCountryHelper::flag(u"IT"_s));
            }
        }
        QVERIFY(italy);
        QCOMPARE(merged.totalStreamCount, base.totalStreamCount + 2);
    }

    // The country is taken from the entry's own tvg-country, else from the default, else it is
    // INT, and it ends in capitals. The category is the group title trimmed and lower-cased, so "
    // Sport " becomes "sport", or "general" without a group.
    void playlistCountryAndHeaders_data()
    {
        QTest::addColumn<QString>("playlist");
        // QtTest checks that a value has exactly the type of its column, so the rows wrap their
        // strings in std::optional<QString> instead of passing them bare.
        QTest::addColumn<std::optional<QString>>("defaultCountry");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("category");
        QTest::newRow("default country upper-cased")
            << u"#EXTM3U\n#EXTINF:-1,One\nhttps://a.example/1.m3u8\n"_s << std::optional<QString>(u"de"_s) << u"DE"_s << u"general"_s;
        QTest::newRow("no default gives INT")
            << u"#EXTM3U\n#EXTINF:-1 group-title=\" Sport \",One\nhttps://a.example/1.m3u8\n"_s << std::optional<QString>() << u"INT"_s << u"sport"_s;
        QTest::newRow("own country wins")
            << u"#EXTM3U\n#EXTINF:-1 tvg-country=\"nl\",One\nhttps://a.example/1.m3u8\n"_s << std::optional<QString>(u"DE"_s) << u"NL"_s << u"general"_s;
    }
    void playlistCountryAndHeaders()
    {
        QFETCH(QString, playlist);
        QFETCH(std::optional<QString>, defaultCountry);
        QFETCH(QString, country);
        QFETCH(QString, category);
        // The base has no channels, so the entry cannot match anything and must become a new
        // channel.
        const auto result = WorldIPTVCatalogService::mergeM3UEntries(TVM3UParser::parse(playlist), snapshotOf({}),
                                                                     u"custom_AB12CD34"_s, defaultCountry, false);
        QCOMPARE(result.addedOrUpdatedCount, 1);
        const WorldIPTVChannel &c = result.snapshot.channels.first();
        QCOMPARE(c.countryCode, country);
        QCOMPARE(c.categories, QStringList{category});
        // The rest of the id is a hash of the address, so the test checks the slug and the
        // underscore.
        QVERIFY(c.id.startsWith(u"custom_AB12CD34_"_s));
        QVERIFY(!c.streams.first().healthStatus);
    }

    void playlistWithNothingPlayableChangesNothing()
    {
        const WorldIPTVCatalogSnapshot base = snapshotOf({channel(u"a"_s, u"A"_s, u"TR"_s)});
        // The one entry is a DASH manifest, which is not playable, so nothing is left to merge and
        // the base must come back equal.
        const auto entries = TVM3UParser::parse(u"#EXTM3U\n#EXTINF:-1,Dash\nhttps://a.example/x.mpd\n"_s);
        const auto result = WorldIPTVCatalogService::mergeM3UEntries(entries, base, u"s"_s, std::nullopt, false);
        QCOMPARE(result.addedOrUpdatedCount, 0);
        QCOMPARE(result.snapshot, base);
    }

    // ---- mergeExtraChannels ----

    void emptyExtraReturnsInputUnchanged()
    {
        const WorldIPTVCatalogSnapshot base = snapshotOf({channel(u"a"_s, u"A"_s, u"TR"_s)});
        const auto result = WorldIPTVCatalogService::mergeExtraChannels({}, base);
        QCOMPARE(result.addedOrUpdatedCount, 0);
        // This is the early way out with no input at all. A merge that does run moves fetchedAt
        // even when nothing is gained, as channelThatGainsNothingIsNotCounted shows.
        QCOMPARE(result.snapshot, base);
    }

    // Each extra takes another path. byName has an unknown id but shares the key "trtcocuk" and
    // the country TR, so it updates. The one in DE has the same key but another country, so it is
    // added. byID matches by id in other letter case, although its name and country differ.
    void matchingByIDAndNameKey()
    {
        WorldIPTVChannel cocuk = channel(u"TRTCocuk.tr"_s, u"TRT Cocuk"_s, u"TR"_s, {stream(u"https://d/1"_s)});
        cocuk.popularityScore = 90;
        const WorldIPTVCatalogSnapshot base = snapshotOf({cocuk, channel(u"NTV.tr"_s, u"NTV"_s, u"TR"_s)});

        WorldIPTVChannel byName = channel(u"other-id"_s, u"TRT Çocuk"_s, u"TR"_s, {stream(u"https://c/1"_s)});
        WorldIPTVChannel sameNameElsewhere = channel(u"other-de"_s, u"TRT Çocuk"_s, u"DE"_s);
        WorldIPTVChannel byID = channel(u"ntv.TR"_s, u"Anything"_s, u"US"_s);
        // The extra needs something new to bring, because a channel that gains nothing is not
        // counted.
        byID.officialWebURLString = u"https://ntv.example/live"_s;
        const auto result = WorldIPTVCatalogService::mergeExtraChannels({byName, sameNameElsewhere, byID}, base);
        QCOMPARE(result.addedOrUpdatedCount, 3);
        // Updated channels keep their place and their own id; the added one goes to the end.
        QCOMPARE(ids(result.snapshot.channels), QStringList({u"TRTCocuk.tr"_s, u"NTV.tr"_s, u"other-de"_s}));
        const WorldIPTVChannel &merged = result.snapshot.channels[0];
        QCOMPARE(merged.streams.size(), 2);
        QVERIFY(!merged.popularityScore); // an updated channel loses its popularity fields
        QCOMPARE(result.snapshot.channels[1].officialWebURLString, u"https://ntv.example/live"_s);
        // A match by id does not rename the channel: "Anything" is dropped and the existing name
        // stays.
        QCOMPARE(result.snapshot.channels[1].name, u"NTV"_s);
    }

    // The second extra has to see the first one, which was added in the same call, and its id
    // matches although it is written "NEW". One channel remains, counted once as added and once as
    // updated.
    void sameIDTwiceAppendsThenMerges()
    {
        WorldIPTVChannel first = channel(u"new"_s, u"New"_s, u"TR"_s, {stream(u"https://n/1"_s)});
        first.popularityStarsOverride = 4;
        // Appended channels keep their streams as passed: no re-ordering, no cap.
        for (int i = 2; i <= 10; ++i)
            first.streams.append(stream(u"https://n/%1"_s.arg(i)));
        const WorldIPTVChannel second = channel(u"NEW"_s, u"New"_s, u"TR"_s, {stream(u"https://n/extra"_s, u"1080p"_s, u"healthy"_s)});

        const auto once = WorldIPTVCatalogService::mergeExtraChannels({first}, snapshotOf({}));
        // Passed alone, the channel keeps its ten streams in order and its popularity override.
        QCOMPARE(once.snapshot.channels.first(), first);

        const auto both = WorldIPTVCatalogService::mergeExtraChannels({first, second}, snapshotOf({}));
        QCOMPARE(both.addedOrUpdatedCount, 2);
        QCOMPARE(both.snapshot.channels.size(), 1);
        const WorldIPTVChannel &c = both.snapshot.channels.first();
        // Ten streams and one more make eleven. The update sorts them and cuts to eight, a step
        // that a plain addition does not go through.
        QCOMPARE(c.streams.size(), 8);
        QCOMPARE(c.streams.first().url, u"https://n/extra"_s); // healthiest first
        QVERIFY(!c.popularityStarsOverride);
    }

    // An incoming stream with a known address changes the existing one when it brings a health
    // that differs; otherwise its geo mark is ignored as well. When it does change, the stream
    // stays geo-blocked just if both sides say so: true with false gives false, true with true
    // gives true.
    void streamHealthMerge_data()
    {
        QTest::addColumn<std::optional<QString>>("existingHealth");
        QTest::addColumn<bool>("existingGeo");
        QTest::addColumn<std::optional<QString>>("extraHealth");
        QTest::addColumn<bool>("extraGeo");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("geoAfter");
        QTest::newRow("extra without health") << std::optional<QString>(u"unknown"_s) << true << std::optional<QString>() << false << false << true;
        // The geo marks differ in this row, yet equal health means no update, so the existing
        // value false stays.
        QTest::newRow("same health") << std::optional<QString>(u"healthy"_s) << false << std::optional<QString>(u"healthy"_s) << true << false << false;
        QTest::newRow("healthy over unknown") << std::optional<QString>(u"unknown"_s) << true << std::optional<QString>(u"healthy"_s) << false << true << false;
        QTest::newRow("both geo stays geo") << std::optional<QString>() << true << std::optional<QString>(u"dead"_s) << true << true << true;
    }
    void streamHealthMerge()
    {
        QFETCH(std::optional<QString>, existingHealth);
        QFETCH(bool, existingGeo);
        QFETCH(std::optional<QString>, extraHealth);
        QFETCH(bool, extraGeo);
        QFETCH(bool, changed);
        QFETCH(bool, geoAfter);
        WorldIPTVStream existing = stream(u"https://s/1"_s, u"720p"_s, existingHealth);
        existing.isGeoBlocked = existingGeo;
        existing.userAgent = u"KeepMe"_s;
        WorldIPTVChannel x = channel(u"x"_s, u"X"_s, u"TR"_s, {existing});
        x.healthStatus = u"healthy"_s;
        x.isFeatured = true;
        const WorldIPTVCatalogSnapshot base = snapshotOf({x});

        // The address equals the existing stream's, which makes this a merge of two descriptions
        // and not a second stream.
        WorldIPTVStream incoming = stream(u"https://s/1"_s, u"1080p"_s, extraHealth);
        incoming.isGeoBlocked = extraGeo;
        incoming.userAgent = u"Other"_s;
        incoming.sourceSlug = u"custom_00000000"_s;
        const auto result = WorldIPTVCatalogService::mergeExtraChannels({channel(u"x"_s, u"X"_s, u"TR"_s, {incoming})}, base);
        QCOMPARE(result.addedOrUpdatedCount, changed ? 1 : 0);
        const WorldIPTVStream &after = result.snapshot.channels.first().streams.first();
        // Without a change the whole channel must be equal, so the checks on single fields below
        // do not apply.
        if (!changed) {
            QCOMPARE(result.snapshot.channels.first(), x);
            return;
        }
        // Health and source come from the incoming stream, which made the new statement. Quality
        // and User-Agent stay with the existing one.
        QCOMPARE(after.healthStatus, extraHealth);
        QCOMPARE(after.quality, u"720p"_s);
        QCOMPARE(after.userAgent, u"KeepMe"_s);
        QCOMPARE(after.isGeoBlocked, geoAfter);
        QCOMPARE(after.sourceSlug, u"custom_00000000"_s);
    }

    void channelThatGainsNothingIsNotCounted()
    {
        WorldIPTVChannel x = channel(u"x"_s, u"X"_s, u"TR"_s, {stream(u"https://s/1"_s)});
        const WorldIPTVCatalogSnapshot base = snapshotOf({x});
        // The same stream with a logo and a network added: neither is copied over and neither
        // makes the channel count as updated.
        WorldIPTVChannel logoOnly = x;
        logoOnly.logoURLString = u"https://logo/x.png"_s;
        logoOnly.network = u"Net"_s;
        const auto result = WorldIPTVCatalogService::mergeExtraChannels({logoOnly}, base);
        QCOMPARE(result.addedOrUpdatedCount, 0);
        QCOMPARE(result.snapshot.channels.first(), x);
        // The merge did run, so the snapshot gets a new time although no channel changed; the base
        // time of 2020 makes that visible.
        QVERIFY(result.snapshot.fetchedAt > base.fetchedAt);
        QCOMPARE(result.snapshot.etag, base.etag);
    }

    // Counts are worked out again from the merged channels, not added to the stored ones. TR has
    // channels a and c and gets 2. Japan's stored 5 has no channel behind it, so it disappears,
    // and PL is new with 1.
    void recountsCountriesAndCategories()
    {
        WorldIPTVCatalogSnapshot base = snapshotOf({channel(u"a"_s, u"A"_s, u"TR"_s, {}, {u"news"_s})});
        base.countries = {WorldIPTVCountry::make(u"TR"_s, u"Türkiye"_s, {}, {u"tur"_s}, 1),
                          WorldIPTVCountry::make(u"JP"_s, u"Japan"_s, {}, {}, 5)};
        base.categories = {WorldIPTVCategory::make(u"news"_s, u"Haber"_s, 1)};
        // Channel b is still added and counted for PL, but "xxx" must not show up among the
        // categories.
        const QList<WorldIPTVChannel> extra = {channel(u"b"_s, u"B"_s, u"PL"_s, {}, {u"xxx"_s, u"live music"_s}),
                                               channel(u"c"_s, u"C"_s, u"TR"_s, {}, {u"general"_s, u"news"_s})};
        const auto result = WorldIPTVCatalogService::mergeExtraChannels(extra, base);
        QCOMPARE(codesAndCounts(result.snapshot.countries), QStringList({u"TR=2"_s, u"PL=1"_s}));
        QCOMPARE(result.snapshot.countries[0].name, u"Türkiye"_s);
        QCOMPARE(result.snapshot.countries[1].name, u"PL"_s);
        QCOMPARE(result.snapshot.countries[1].flag, WorldIPTVCountryHelper::flag(u"PL"_s));
        QCOMPARE(codesAndCounts(result.snapshot.categories).first(), u"news=2"_s);
        QStringList names;
        for (const WorldIPTVCategory &c : result.snapshot.categories)
            names.append(c.name);
        // A known category keeps its stored name, here "Haber". A new one is named after its id
        // with each word capitalised, so "live music" becomes "Live Music".
        QCOMPARE(names, QStringList({u"Haber"_s, u"General"_s, u"Live Music"_s}));
    }

    void curatedDegradedRowUpdatesDirectoryChannel()
    {
        // The pointer is used after the loop has ended, so it relies on the list that the function
        // hands out living on beyond it.
        const WorldIPTVChannel *tele1 = nullptr;
        for (const WorldIPTVChannel &c : WorldIPTVCatalogService::verifiedTurkishFallbackChannels()) {
            if (c.id == u"Tele1.tr")
                tele1 = &c;
        }
        QVERIFY(tele1);
        WorldIPTVChannel directory = channel(u"tele1.tr"_s, u"Tele 1"_s, u"TR"_s, {stream(u"https://t/1"_s, u"720p"_s, u"healthy"_s)});
        // The ids differ in letter case and still match, so the directory channel is updated and
        // no second one appears.
        const auto result = WorldIPTVCatalogService::mergeExtraChannels({*tele1}, snapshotOf({directory}));
        QCOMPARE(result.addedOrUpdatedCount, 1);
        const WorldIPTVChannel &c = result.snapshot.channels.first();
        // The status describes the channel as a whole and comes from the curated row. The
        // directory's healthy stream neither overrides it nor is removed by it.
        QCOMPARE(c.healthStatus, u"degraded"_s);
        QCOMPARE(c.streams.size(), 1);
        QVERIFY(c.isFeatured);
        QVERIFY(c.officialWebURLString);
    }

    // Rows 0 to 28 have streams and are healthy; the last five, 29 to 33, have none and are
    // degraded. Adding or moving a row means changing 34, 29 and possibly the fixed positions 0
    // and 12 here.
    void curatedListIsComplete()
    {
        const QList<WorldIPTVChannel> &list = WorldIPTVCatalogService::verifiedTurkishFallbackChannels();
        QCOMPARE(list.size(), 34);
        QCOMPARE(list.first().id, u"ATV.tr"_s);
        QCOMPARE(list.first().streams.size(), 2);
        QCOMPARE(list.first().streams.first().quality, u"360p"_s);
        QCOMPARE(list.at(12).categories, QStringList({u"entertainment"_s, u"general"_s}));
        for (int i = 0; i < list.size(); ++i) {
            const WorldIPTVChannel &c = list.at(i);
            QCOMPARE(c.countryCode, u"TR"_s);
            QCOMPARE(c.streams.isEmpty(), i >= 29);
            QCOMPARE(c.healthStatus, i >= 29 ? u"degraded"_s : u"healthy"_s);
            // A YouTube query is required of each row, which leaves the five rows without streams
            // something to be looked up by.
            QVERIFY(c.youtubeLiveQuery && !c.youtubeLiveQuery->isEmpty());
            for (const WorldIPTVStream &s : c.streams) {
                QVERIFY2(WorldIPTVCatalogService::isPlayableAVPlayerStreamURL(s.url), qPrintable(s.url));
                QCOMPARE(s.sourceSlug, u"quenvaris-curated"_s);
            }
            // The web address is optional, but one that is given must be a valid http address.
            if (c.officialWebURLString)
                QVERIFY(WorldIPTVCatalogService::isValidHTTPURL(*c.officialWebURLString));
        }
    }
};

// As the Q_OBJECT class lives in a .cpp, its moc output is included below, after the class
// definition it refers to.
NIMB_TEST_GUILESS_MAIN(TestCatalogRebuild)
#include "tst_catalog_rebuild.moc"
