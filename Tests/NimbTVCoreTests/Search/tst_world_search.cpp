// The world catalog search: filters, health rules, orders, relaxations and
// fuzzy passes. Every search runs twice, plainly and through a prebuilt index,
// and both must agree.

#include "NimbTestMain.h"
#include "SearchTestData.h"
#include "WorldIPTVSearchEngine.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using SearchTestData::World;
using SearchTestData::names;
using SearchTestData::stream;

namespace {

// Searches small catalogs and checks the names found, their order and the two flags of the result.
// Search.run sends a filter through three routes, the plain list, the index and the index's
// positions, which must agree. A strict pass comes first; if it finds nothing for a query, the
// search lifts filters within the country, then across the world, and then accepts near misses.
// isIntuitiveFallback marks a result of these later passes, and relaxedScope tells that asked
// filters were lifted to get it. The large catalog test compares its routes itself. This language
// makes TR the home country throughout.
const NimbLanguage kTurkish = NimbLanguage::tr; // home country TR

struct Search
{
    QList<WorldIPTVChannel> channels;
    QSet<QString> favorites;
    // Local health results by channel id. A channel without an entry is judged by the catalog's
    // health, while an entry of checking hides that health.
    QHash<QString, TVChannelHealthStatus> overrides;

    // Compares channels and flags of the three routes. On a mismatch it warns with the names and
    // returns no channels and both flags set, so a test that expects matches or a plain result
    // fails. Without a limit the engine's defaults apply. The index is built anew on each call, so
    // a test may change the fields between runs.
    WorldIPTVSearchResult run(const WorldIPTVFilterState &filter, std::optional<int> limit = std::nullopt) const
    {
        const WorldIPTVSearchResult plain =
            WorldIPTVSearchEngine::search(channels, {}, filter, favorites, overrides, kTurkish, limit);
        const WorldIPTVSearchIndex index(channels, {}, kTurkish);
        const WorldIPTVSearchResult indexed = WorldIPTVSearchEngine::search(index, filter, favorites, overrides, limit);
        if (!(plain == indexed))
            qWarning() << "index disagrees:" << names(plain.channels) << names(indexed.channels);
        // The positions a list model reads must name the same channels, in order.
        const WorldIPTVSearchPositions found =
            WorldIPTVSearchEngine::searchPositions(index, filter, favorites, overrides, limit);
        WorldIPTVSearchResult atPositions{{}, found.isIntuitiveFallback, found.relaxedScope};
        // Positions count in the catalog the index was built from, so they must be looked up in
        // that same, unchanged list.
        for (const int i : found.positions)
            atPositions.channels.append(channels.at(i));
        if (!(plain == atPositions))
            qWarning() << "positions disagree:" << names(plain.channels) << names(atPositions.channels);
        return plain == indexed && plain == atPositions ? plain : WorldIPTVSearchResult{{}, true, true};
    }
};

// Makes a filter that lets geo-blocked and dead channels through, so that a test sees just the
// filters it sets itself. The sort order stays at its default, by country.
WorldIPTVFilterState open(const QString &query = QString())
{
    WorldIPTVFilterState f;
    f.hideGeoBlocked = false;
    f.hideDead = false;
    f.query = query;
    return f;
}

} // namespace

class TestWorldSearch : public QObject
{
    Q_OBJECT

private slots:
    void countryDefaultOrder()
    {
        Search s;
        // The favourite Zeta comes ahead of TRT 1, which holds the first Turkish dial place. The
        // other Turkish channels follow, then AZ with rank 1 for a TR home, then Andorra before
        // Bolivia.
        s.channels = {World("bo", "Bolivia TV", "BO"), World("local", "Local A", "TR"),
                      World("kd", "Kanal D", "TR"), World("ad", "Andorra TV", "AD"),
                      World("trt", "TRT 1", "TR"), World("az", "AzTV", "AZ"), World("fav", "Zeta", "TR")};
        s.favorites = {QStringLiteral("fav")};
        const auto r = s.run(open());
        QCOMPARE(names(r.channels),
                 (QStringList{"Zeta", "TRT 1", "Kanal D", "Local A", "AzTV", "Andorra TV", "Bolivia TV"}));
        QVERIFY(!r.isIntuitiveFallback && !r.relaxedScope);
    }

    void favoritesOnly()
    {
        Search s;
        s.channels = {World("a", "Kanal D", "TR"), World("b", "Kanal 7", "TR")};
        auto f = open();
        f.favoritesOnly = true;
        auto r = s.run(f);
        QVERIFY(r.channels.isEmpty());
        QVERIFY(!r.isIntuitiveFallback);
        // Without a query the empty result above was final. With one the search goes on after the
        // empty strict pass and lifts the favourites filter, so both channels come back.
        f.query = QStringLiteral("kanal");
        r = s.run(f);
        QCOMPARE(r.channels.size(), 2);
        QVERIFY(r.isIntuitiveFallback && r.relaxedScope);
    }

    void countryRelaxation()
    {
        Search s;
        s.channels = {World("a", "Haber Global", "TR").streams({stream("576p")}), World("b", "Haber DE", "DE"),
                      World("c", "Spor", "TR")};
        auto f = open(QStringLiteral("haber"));
        // The country is given in lower case and still matches TR. The strict pass fails because
        // 576p is not HD; the first relaxation drops hdOnly but keeps the country, so Haber DE
        // stays out.
        f.countryCode = QStringLiteral("tr");
        f.hdOnly = true;
        auto r = s.run(f);
        QCOMPARE(names(r.channels), QStringList{"Haber Global"});
        QVERIFY(r.isIntuitiveFallback && r.relaxedScope);

        // Nothing of the country matches: the world relaxation follows.
        f.query = QStringLiteral("haber de");
        r = s.run(f);
        QCOMPARE(names(r.channels), QStringList{"Haber DE"});
        QVERIFY(r.relaxedScope);

        // Without other filters the country relaxation is skipped: the world
        // relaxation also returns the other country's match.
        f = open(QStringLiteral("haber"));
        f.countryCode = QStringLiteral("AZ");
        r = s.run(f);
        QCOMPARE(names(r.channels), (QStringList{"Haber Global", "Haber DE"}));
        QVERIFY(r.isIntuitiveFallback && r.relaxedScope);
    }

    void worldRelaxationLiftsHomeCountry()
    {
        Search s;
        s.channels = {World("x", "Other", "DE").alt({"Newsline Plus"}).categories({"general"}),
                      World("h", "Turkish Newsline", "TR").categories({"general"})};
        auto f = open(QStringLiteral("newsline"));
        // Both channels are in general, so this category leaves the strict pass empty and forces
        // the world relaxation. Without the 25 home points the order would turn round, 195 against
        // 180.
        f.categoryID = QStringLiteral("Sports");
        const auto r = s.run(f);
        // 180 + 25 for the home country beats the alternative-name prefix 195.
        QCOMPARE(names(r.channels), (QStringList{"Turkish Newsline", "Other"}));
        QVERIFY(r.isIntuitiveFallback && r.relaxedScope);
    }

    void oneCharacterWithoutMatch()
    {
        Search s;
        s.channels = {World("a", "Kanal D", "TR")};
        // One letter is too short for the near-miss pass, so nothing is guessed from it. The
        // relaxations do run for one letter, as rows of the large catalog test show, but here they
        // find no match.
        const auto r = s.run(open(QStringLiteral("q")));
        QVERIFY(r.channels.isEmpty());
        QVERIFY(!r.isIntuitiveFallback && !r.relaxedScope);
    }

    void intuitivePasses()
    {
        Search s;
        s.channels = {World("a", "Kanal Haber", "TR"), World("b", "Sportivo", "DE")};
        // The misspelt query fails in the strict pass and in the relaxations. The first near-miss
        // pass keeps the country, finds Kanal Haber there and so leaves relaxedScope false.
        auto f = open(QStringLiteral("kanl haber"));
        f.countryCode = QStringLiteral("TR");
        auto r = s.run(f);
        QCOMPARE(names(r.channels), QStringList{"Kanal Haber"});
        QVERIFY(r.isIntuitiveFallback);
        QVERIFY(!r.relaxedScope);

        // Only a channel outside the country is close: the second pass (56) sets relaxedScope.
        f.query = QStringLiteral("sportivp");
        r = s.run(f);
        QCOMPARE(names(r.channels), QStringList{"Sportivo"});
        QVERIFY(r.isIntuitiveFallback && r.relaxedScope);

        // Without a country one pass at 48, relaxedScope stays false.
        f.countryCode.reset();
        r = s.run(f);
        QCOMPARE(names(r.channels), QStringList{"Sportivo"});
        QVERIFY(r.isIntuitiveFallback && !r.relaxedScope);
    }

    void geoBlockingInEveryPass()
    {
        Search s;
        // A channel counts as geo-blocked if it has streams and all of them are blocked. One open
        // stream is enough to keep Mixed News, and a channel without streams is kept too.
        s.channels = {World("g", "Blocked News", "TR").streams({stream("720p", true), stream("1080p", true)}),
                      World("n", "Streamless News", "TR").streams({}),
                      World("m", "Mixed News", "TR").streams({stream("720p", true), stream("480p")})};
        auto f = open(QStringLiteral("news"));
        f.hideGeoBlocked = true;
        QCOMPARE(names(s.run(f).channels), (QStringList{"Mixed News", "Streamless News"}));
        f.query = QStringLiteral("blokced news"); // only the fuzzy pass could find it
        const auto r = s.run(f);
        QVERIFY(!names(r.channels).contains(QStringLiteral("Blocked News")));
    }

    void hdOnly()
    {
        Search s;
        // 720p counts as HD and 576p does not. A channel without streams fails this filter,
        // although the geo-blocking filter lets it through.
        s.channels = {World("a", "HD One", "TR").streams({stream("720p")}),
                      World("b", "SD One", "TR").streams({stream("576p"), stream("480p")}),
                      World("c", "No Streams", "TR").streams({})};
        auto f = open();
        f.hdOnly = true;
        QCOMPARE(names(s.run(f).channels), QStringList{"HD One"});
    }

    void healthRules_data()
    {
        QTest::addColumn<WorldIPTVChannel>("channel");
        QTest::addColumn<int>("override"); // -1 = none
        QTest::addColumn<bool>("favorite");
        QTest::addColumn<bool>("healthyOnly");
        QTest::addColumn<bool>("hideDead");
        QTest::addColumn<bool>("kept");
        const int none = -1, dead = int(TVChannelHealthStatus::dead), healthy = int(TVChannelHealthStatus::healthy),
                  checking = int(TVChannelHealthStatus::checking);
        const WorldIPTVChannel plain = World("c", "Channel", "TR");
        const WorldIPTVChannel markedDead = World("c", "Channel", "TR").health("dead");
        const WorldIPTVChannel deadWithWeb = World("c", "Channel", "TR").health("dead").web("https://c.test/live");
        const WorldIPTVChannel healthyCatalog = World("c", "Channel", "TR").health("healthy");
        const WorldIPTVChannel withYouTube = World("c", "Channel", "TR").youtube("channel live");
        QTest::newRow("override healthy, healthyOnly") << plain << healthy << false << true << true << true;
        QTest::newRow("override dead, no filters") << plain << dead << false << false << false << true;
        QTest::newRow("override dead, hideDead") << plain << dead << false << false << true << false;
        // A favourite is spared by hideDead but not by healthyOnly: the next row drops the same
        // dead favourite.
        QTest::newRow("override dead, hideDead, favourite") << plain << dead << true << false << true << true;
        QTest::newRow("override dead, healthyOnly, no fallback") << plain << dead << true << true << false << false;
        // YouTube is a fallback that lets a dead channel pass healthyOnly, yet hideDead still
        // removes it, as the next row shows. The two filters are separate checks.
        QTest::newRow("override dead, healthyOnly, youtube") << withYouTube << dead << false << true << false << true;
        QTest::newRow("override dead, healthyOnly+hideDead, youtube") << withYouTube << dead << false << true << true << false;
        // A running check hides the catalog's verdict both ways: catalog healthy no longer passes
        // healthyOnly, and two rows on catalog dead is no longer hidden.
        QTest::newRow("checking, healthyOnly, catalog healthy") << healthyCatalog << checking << false << true << false << false;
        QTest::newRow("checking, healthyOnly, youtube") << withYouTube << checking << false << true << false << true;
        QTest::newRow("checking, hideDead") << markedDead << checking << false << false << true << true;
        QTest::newRow("no override, healthyOnly, verified") << healthyCatalog << none << false << true << false << true;
        QTest::newRow("no override, healthyOnly, unverified") << plain << none << false << true << false << false;
        QTest::newRow("no override, marked dead, hideDead") << markedDead << none << false << false << true << false;
        QTest::newRow("no override, marked dead, hideDead, favourite") << markedDead << none << true << false << true << true;
        // A dead mark from the catalog is outweighed by a web player, so hideDead keeps the
        // channel. A dead override is not excused in this way by YouTube.
        QTest::newRow("no override, dead with web player, hideDead") << deadWithWeb << none << false << false << true << true;
    }
    void healthRules()
    {
        QFETCH(WorldIPTVChannel, channel);
        QFETCH(int, override);
        QFETCH(bool, favorite);
        QFETCH(bool, healthyOnly);
        QFETCH(bool, hideDead);
        QFETCH(bool, kept);
        Search s;
        s.channels = {channel};
        if (favorite)
            s.favorites = {channel.id};
        // The value -1 is no status and must not be cast to one; leaving the entry out is how the
        // engine is told that there is no override.
        if (override >= 0)
            s.overrides.insert(channel.id, TVChannelHealthStatus(override));
        auto f = open();
        f.healthyOnly = healthyOnly;
        f.hideDead = hideDead;
        // The filter has no query, so no fallback can bring back a channel that the health rules
        // dropped.
        QCOMPARE(s.run(f).channels.size(), kept ? 1 : 0);
    }

    void minimumStars()
    {
        Search s;
        // Stars override 3; heuristic 49 (featured unknown 48 + 1 stream 2 + ... clamp) and
        // an explicit score of 49 → 2 stars.
        s.channels = {World("a", "Override Three", "XX").stars(3), World("b", "Score 49", "XX").score(49),
                      World("c", "Score 50", "XX").score(50)};
        auto f = open();
        // The limit is inclusive: a score of 50 gives exactly 3 stars and 49 gives 2. A star
        // override of 3 counts as 58 and passes as well.
        f.minimumStars = 3;
        QCOMPARE(names(s.run(f).channels), (QStringList{"Override Three", "Score 50"}));
    }

    void popularityOrderLiftsHome()
    {
        Search s;
        s.channels = {World("de", "German", "DE").score(60), World("tr", "Turkish", "TR").score(50)};
        auto f = open();
        f.sortOrder = WorldIPTVSortOrder::popularity;
        // 50 + 12 beats 60 without a selected country.
        QCOMPARE(names(s.run(f).channels), (QStringList{"Turkish", "German"}));
        // 63 is one point above the lifted 62, so being from the home country is an advantage and
        // not a fixed first place.
        s.channels = {World("de", "German", "DE").score(63), World("tr", "Turkish", "TR").score(50)};
        QCOMPARE(names(s.run(f).channels), (QStringList{"German", "Turkish"}));
    }

    void otherOrders()
    {
        Search s;
        s.channels = {World("a", "beta", "DE").score(40).streams({stream("480p")}),
                      World("b", "Alpha", "TR").score(30).streams({stream("1080p")}),
                      World("c", "gamma", "FR").score(90).streams({stream("1080p")})};
        auto f = open();
        f.sortOrder = WorldIPTVSortOrder::nameAZ;
        QCOMPARE(names(s.run(f).channels), (QStringList{"Alpha", "beta", "gamma"}));
        // Picture quality decides before the score: beta has 40 points against Alpha's 30, yet
        // comes last with 480p.
        f.sortOrder = WorldIPTVSortOrder::qualityHD;
        QCOMPARE(names(s.run(f).channels), (QStringList{"gamma", "Alpha", "beta"}));
    }

    void equalKeysKeepCatalogOrder()
    {
        Search s;
        // The three names are equal when case is ignored, so the sort must be stable to keep 1, 2,
        // 3. A comparison by case would move the middle one to an end. Ids are checked because
        // names cannot tell the first and last apart.
        s.channels = {World("1", "Same", "DE"), World("2", "same", "DE"), World("3", "Same", "DE")};
        auto f = open();
        f.sortOrder = WorldIPTVSortOrder::nameAZ;
        const auto r = s.run(f);
        QCOMPARE(r.channels.at(0).id, QStringLiteral("1"));
        QCOMPARE(r.channels.at(1).id, QStringLiteral("2"));
        QCOMPARE(r.channels.at(2).id, QStringLiteral("3"));
    }

    void queryScoreFirst()
    {
        Search s;
        // How well the name matches comes before the country: the exact Haber from DE beats
        // Haberler, which merely starts with the word, and News Haber, though both are from the
        // home country.
        s.channels = {World("a", "News Haber", "TR"), World("b", "Haber", "DE"), World("c", "Haberler", "TR")};
        const auto r = s.run(open(QStringLiteral("haber")));
        QCOMPARE(names(r.channels), (QStringList{"Haber", "Haberler", "News Haber"}));
    }

    void limits()
    {
        Search s;
        for (int i = 0; i < 50; ++i)
            s.channels.append(World(QString::number(i), QStringLiteral("Kanal %1").arg(i), "DE"));
        QCOMPARE(s.run(open()).channels.size(), 50);
        QCOMPARE(s.run(open(), 5).channels.size(), 5);
        auto f = open(QStringLiteral("kanal"));
        // No channel is from TR, so the strict pass is empty and the world relaxation answers. The
        // strict pass above had no default limit and gave 50; here an explicit 3 replaces the
        // default of 40.
        f.countryCode = QStringLiteral("TR");
        QCOMPARE(s.run(f).channels.size(), 40); // world relaxation default
        QCOMPARE(s.run(f, 3).channels.size(), 3);
        f.query = QStringLiteral("kanak");
        const auto fuzzy = s.run(f);
        QVERIFY(fuzzy.isIntuitiveFallback);
        QCOMPARE(fuzzy.channels.size(), 24); // intuitive default
    }

    void categoryMatchesStoredString()
    {
        Search s;
        s.channels = {World("a", "News One", "TR").categories({"news"}),
                      World("b", "News Two", "TR").categories({"News"})};
        auto f = open();
        // The filter's id is lower-cased and then compared with the stored text as it is, so NEWS
        // finds news but not News. A catalog category therefore needs lower case to be found.
        f.categoryID = QStringLiteral("NEWS");
        QCOMPARE(names(s.run(f).channels), QStringList{"News One"});
    }

    void matchesCountryNameAndCategory()
    {
        Search s;
        s.channels = {World("a", "Kanal 1", "DE").categories({"sports"}), World("b", "Kanal 2", "TR")};
        // The Turkish name of Germany, reached through the extra search text.
        QCOMPARE(names(s.run(open(QStringLiteral("almanya"))).channels), QStringList{"Kanal 1"});
        QCOMPARE(names(s.run(open(QStringLiteral("kanal de"))).channels), QStringList{"Kanal 1"});
    }

    // A catalog large enough that a search through the index splits its passes
    // and its sort over worker threads: the joined parts must give what one
    // plain scan gives, in every pass and order.
    void largeCatalogSearchedInPartsAgrees_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("hdOnly");
        QTest::addColumn<int>("order");
        QTest::addColumn<bool>("fallback");
        const int byCountry = int(WorldIPTVSortOrder::countryDefault);
        QTest::newRow("every channel") << QString() << QString() << QString() << false << byCountry << false;
        QTest::newRow("one letter") << u"k"_s << QString() << QString() << false << byCountry << false;
        QTest::newRow("one letter, popularity") << u"k"_s << QString() << QString() << false
                                                << int(WorldIPTVSortOrder::popularity) << false;
        QTest::newRow("a word, A-Z") << u"kanal"_s << QString() << QString() << false
                                     << int(WorldIPTVSortOrder::nameAZ) << false;
        QTest::newRow("every channel, HD order") << QString() << QString() << QString() << false
                                                 << int(WorldIPTVSortOrder::qualityHD) << false;
        QTest::newRow("a country") << u"haber"_s << u"tr"_s << QString() << false << byCountry << false;
        QTest::newRow("country relaxation") << u"s"_s << u"TR"_s << u"weather"_s << false << byCountry << true;
        // ZZ is not among the catalog's countries, so lifting hdOnly within the country finds
        // nothing and the world relaxation has to answer.
        QTest::newRow("world relaxation") << u"a"_s << u"ZZ"_s << QString() << true << byCountry << true;
        QTest::newRow("misspelt") << u"kanl habre"_s << QString() << QString() << false << byCountry << true;
    }

    void largeCatalogSearchedInPartsAgrees()
    {
        QFETCH(QString, query);
        QFETCH(QString, country);
        QFETCH(QString, category);
        QFETCH(bool, hdOnly);
        QFETCH(int, order);
        QFETCH(bool, fallback);
        // The slot runs once per row. Being static, the catalog of 9000 channels is built for the
        // first row and reused, and const keeps one row from changing it for the next.
        static const Search s = [] {
            Search made;
            const QStringList words{u"Kanal"_s, u"Haber"_s, u"Spor"_s, u"News"_s, u"Sport"_s, u"Kids"_s,
                                    u"Music"_s, u"Movie"_s, u"Plus"_s, u"Max"_s};
            const QStringList countries{u"TR"_s, u"DE"_s, u"AZ"_s, u"US"_s, u"FR"_s, u"GB"_s, u"BR"_s};
            const QStringList categories{u"news"_s, u"sports"_s, u"kids"_s, u"music"_s, u"general"_s};
            const QStringList qualities{u"360p"_s, u"576p"_s, u"720p"_s, u"1080p"_s};
            quint32 seed = 7;
            const auto next = [&](int below) {
                // A linear congruential step from a fixed seed, so a failure can be repeated.
                // quint32 wraps on overflow, which is well defined for unsigned numbers. The shift
                // drops the low 8 bits, which repeat in short cycles, and the remainder lies
                // between 0 and below - 1.
                seed = seed * 1664525u + 1013904223u;
                return int((seed >> 8) % quint32(below));
            };
            for (int i = 0; i < 9000; ++i) {
                // Ten by ten words and 40 numbers make at most 4000 names for 9000 channels, so
                // names must repeat and the sort meets equal ones.
                const QString name = words.at(next(10)) + u' ' + words.at(next(10)) + u' ' + QString::number(next(40));
                World w(u"c"_s + QString::number(i), name, countries.at(next(7)));
                w.categories({categories.at(next(5))}).streams({stream(qualities.at(next(4)), next(9) == 0)});
                if (next(3) == 0)
                    w.score(next(100));
                if (next(50) == 0)
                    w.health(u"dead"_s);
                made.channels.append(w);
                if (next(40) == 0)
                    made.favorites.insert(u"c"_s + QString::number(i));
                if (next(60) == 0)
                    made.overrides.insert(u"c"_s + QString::number(i), TVChannelHealthStatus::healthy);
            }
            return made;
        }();
        WorldIPTVFilterState f = open(query);
        // An empty cell means no filter, so the field is left unset. Assigning an empty string
        // would make a different filter state.
        if (!country.isEmpty())
            f.countryCode = country;
        if (!category.isEmpty())
            f.categoryID = category;
        f.hdOnly = hdOnly;
        f.sortOrder = WorldIPTVSortOrder(order);
        const WorldIPTVSearchResult plain =
            WorldIPTVSearchEngine::search(s.channels, {}, f, s.favorites, s.overrides, kTurkish);
        // Static like the catalog, so the first row builds the index and later rows reuse it. The
        // searches must therefore leave nothing behind in it that changes a later result.
        static const WorldIPTVSearchIndex index(s.channels, {}, kTurkish);
        const WorldIPTVSearchResult indexed = WorldIPTVSearchEngine::search(index, f, s.favorites, s.overrides);
        // Two empty results would agree as well, so an empty one is ruled out before the
        // comparison.
        QVERIFY(!plain.channels.isEmpty());
        QCOMPARE(plain.isIntuitiveFallback, fallback);
        QCOMPARE(names(indexed.channels), names(plain.channels));
        QCOMPARE(indexed.isIntuitiveFallback, plain.isIntuitiveFallback);
        QCOMPARE(indexed.relaxedScope, plain.relaxedScope);
    }
};

NIMB_TEST_GUILESS_MAIN(TestWorldSearch)
#include "tst_world_search.moc"
