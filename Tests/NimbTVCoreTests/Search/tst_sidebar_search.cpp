// The sidebar search over the active profile and the world catalog.

#include "NimbTestMain.h"
#include "SearchTestData.h"
#include "SidebarChannelSearchEngine.h"

#include <QTest>

using SearchTestData::World;
using SearchTestData::names;
using SearchTestData::profileChannel;

namespace {

// Puts small hand-made profiles and catalogs through the sidebar search and checks which channels
// come back, in what order, and which flags are set. Most tests call this helper, which fixes the
// language to Turkish, passes no country table and defaults to a limit of ten. The tests build
// their own data and share no state, so they can run in any order. The last one works differently:
// it builds an index from a previous one and compares its answers with those of an index built
// from nothing.
SidebarChannelSearchResult run(const QString &query, const QList<TVChannel> &profile,
                               const QList<WorldIPTVChannel> &world = {}, const std::optional<QString> &group = {},
                               const QHash<QString, TVChannelHealthStatus> &overrides = {}, int limit = 10)
{
    return SidebarChannelSearchEngine::search(query, profile, group, world, {}, overrides, NimbLanguage::tr, limit);
}

} // namespace

class TestSidebarSearch : public QObject
{
    Q_OBJECT

private slots:
    void emptyQueryReturnsScope()
    {
        const QList<TVChannel> profile{profileChannel(1, "TRT 1", "Ulusal"), profileChannel(2, "Spor", "Sports"),
                                       profileChannel(3, "Haber", "ulusal")};
        // A query of spaces counts as empty: the catalog's "TRT 1" stays out, and the group alone
        // decides. "ULUSAL" matches both "Ulusal" and "ulusal", while the Sports channel is
        // dropped.
        auto r = run(QStringLiteral("  "), profile, {World("w", "TRT 1", "TR")}, QStringLiteral("ULUSAL"));
        QCOMPARE(names(r.profileChannels), (QStringList{"TRT 1", "Haber"}));
        QVERIFY(r.catalogChannels.isEmpty());
        QVERIFY(!r.profileUsedIntuitiveFallback && !r.catalogMatchesPrioritized);
        // The group is present here but holds a null string, and it narrows nothing: all three
        // channels return.
        r = run(QString(), profile, {}, QString());
        QCOMPARE(r.profileChannels.size(), 3);
        // The whole profile is the same list, not a copy of every channel.
        QVERIFY(r.profileChannels.isSharedWith(profile));
    }

    void channelNumberRule()
    {
        const QList<TVChannel> profile{profileChannel(1, "Kanal 5 Plus"), profileChannel(5, "Beş"),
                                       profileChannel(12, "On İki")};
        auto r = run(QStringLiteral("5"), profile);
        // "Beş" has no 5 in its name and comes first through its channel number; "Kanal 5 Plus"
        // follows through its text. Channel 12 matches neither way, hence two results.
        QCOMPARE(names(r.profileChannels).first(), QStringLiteral("Beş"));
        QCOMPARE(r.profileChannels.size(), 2);
        r = run(QStringLiteral("05"), profile);
        // With a leading zero the query no longer stands for channel 5.
        QVERIFY(!names(r.profileChannels).contains(QStringLiteral("Beş")));
    }

    // The channels are listed as 9 and then 3, so the expected order can't be that of the list.
    void equalScoresByNumber()
    {
        const QList<TVChannel> profile{profileChannel(9, "Haber B"), profileChannel(3, "Haber A")};
        QCOMPARE(names(run(QStringLiteral("haber"), profile).profileChannels), (QStringList{"Haber A", "Haber B"}));
    }

    void groupWidening()
    {
        const QList<TVChannel> profile{profileChannel(1, "Spor", "Sports"), profileChannel(2, "Haber", "News"),
                                       profileChannel(3, "News 2", "Sports")};
        // Nothing in "Sports" matches "haber": the whole profile is searched.
        auto r = run(QStringLiteral("haber"), profile, {}, QStringLiteral("Sports"));
        QCOMPARE(names(r.profileChannels), QStringList{"Haber"});
        // Widening to the whole profile is still a direct match, so it must not be reported as a
        // fuzzy one.
        QVERIFY(!r.profileUsedIntuitiveFallback);
        // The widened pass has no channel-number rule.
        r = run(QStringLiteral("2"), profile, {}, QStringLiteral("Sports"));
        // "News 2" belongs to Sports and matches by its text. "Haber" has the number 2 but is in
        // News, and stays out.
        QCOMPARE(names(r.profileChannels), QStringList{"News 2"});
    }

    void profileFuzzyFallback()
    {
        const QList<TVChannel> profile{profileChannel(1, "Kanal Haber"), profileChannel(2, "Müzik")};
        // Both words lack a letter, so neither matches directly and the result has to come from
        // the fuzzy pass.
        const auto r = run(QStringLiteral("kanl habr"), profile);
        QCOMPARE(names(r.profileChannels), QStringList{"Kanal Haber"});
        QVERIFY(r.profileUsedIntuitiveFallback);
    }

    // Each catalog name contains the query, so whatever is missing from the result was removed by
    // the candidate filter and not by the text match.
    void catalogCandidateFilter()
    {
        // This channel and the next have names unlike their catalog partners, which leaves the
        // guide id and the stream address as the links under test.
        TVChannel pinned = profileChannel(1, "Pinned");
        pinned.epgChannelID = QStringLiteral("w-epg");
        TVChannel byAddress = profileChannel(2, "Address", {}, QStringLiteral("https://same.test/live.m3u8"));
        TVChannel twin = profileChannel(3, "Kanal Twin");
        // Lower case on purpose: it has to match the catalog's "TR", which removes w-twin-home,
        // while w-twin-away stays for its other country.
        twin.countryCode = QStringLiteral("tr");
        const QList<TVChannel> profile{pinned, byAddress, twin};
        const QList<WorldIPTVChannel> world{
            World("w-epg", "Kanal Pinned", "TR"),
            World("w-url", "Kanal Address", "DE").streams({SearchTestData::stream("720p", false, "https://same.test/live.m3u8")}),
            World("w-twin-home", "Kanal Twin", "TR"),
            World("w-twin-away", "Kanal Twin", "DE"),
            World("w-dead", "Kanal Dead", "DE"),
            World("w-dead-web", "Kanal Dead Web", "DE").web("https://dead.test/live"),
            World("w-nothing", "Kanal Nothing", "DE").streams({}),
            World("w-yt", "Kanal YouTube", "DE").streams({}).youtube("kanal live"),
        };
        // Both are marked dead, but w-dead-web also has a web address and stays in the result.
        QHash<QString, TVChannelHealthStatus> overrides{{"w-dead", TVChannelHealthStatus::dead},
                                                        {"w-dead-web", TVChannelHealthStatus::dead}};
        const auto withProfile = SidebarChannelSearchEngine::search(QStringLiteral("kanal"), profile, {}, world, {},
                                                                    overrides, NimbLanguage::tr, 10);
        // The profile matches "kanal" directly (Kanal Twin), so a catalog list
        // only comes from the direct catalog pass.
        QStringList ids;
        for (const auto &c : withProfile.catalogChannels)
            ids.append(c.id);
        // Sorted because this test is about which channels remain, not about their rank.
        ids.sort();
        // w-epg goes by its guide id, w-url by its address, and w-nothing because it has nothing
        // to play; w-yt has no stream either, but its YouTube query keeps it.
        QCOMPARE(ids, (QStringList{"w-dead-web", "w-twin-away", "w-yt"}));
        QVERIFY(!withProfile.catalogMatchesPrioritized);
    }

    void catalogRankAndLimits()
    {
        QList<WorldIPTVChannel> world;
        for (int i = 0; i < 15; ++i)
            world.append(World(QStringLiteral("d%1").arg(i), QStringLiteral("Haber %1").arg(i), "DE"));
        // Added last, so it can come first in the result only through its rank.
        world.append(World("tr", "Haber TR", "TR")); // home country: +300
        auto r = run(QStringLiteral("haber"), {}, world);
        // Sixteen channels match and the limit passed by run() cuts them to ten.
        QCOMPARE(r.catalogChannels.size(), 10);
        QCOMPARE(r.catalogChannels.first().id, QStringLiteral("tr"));
        QVERIFY(!r.catalogUsedIntuitiveFallback);
        QVERIFY(r.catalogMatchesPrioritized); // the profile list is empty

        r = run(QStringLiteral("habar"), {}, world);
        QVERIFY(r.catalogUsedIntuitiveFallback);
        // The fuzzy catalog list stops at eight, below the limit of ten that was passed.
        QCOMPARE(r.catalogChannels.size(), 8);

        // Equal ranks by name.
        r = run(QStringLiteral("zeta"), {}, {World("2", "Zeta b", "DE"), World("1", "zeta A", "DE")});
        // The order ignores case: by plain character codes "Zeta b" would come first, since Z
        // sorts before z.
        QCOMPARE(names(r.catalogChannels), (QStringList{"zeta A", "Zeta b"}));
    }

    void prioritisation()
    {
        // Profile only fuzzy, catalog direct: the catalog comes first.
        const QList<TVChannel> profile{profileChannel(1, "Kanal Habes")};
        // The last letter differs between "Habes" and "haber", so the profile can match only
        // loosely while the catalog name matches in full.
        auto r = run(QStringLiteral("kanal haber"), profile, {World("w", "Kanal Haber", "DE")});
        QVERIFY(r.profileUsedIntuitiveFallback);
        QCOMPARE(r.catalogChannels.size(), 1);
        QVERIFY(r.catalogMatchesPrioritized);
        // Profile direct, catalog nothing: no fuzzy catalog pass.
        r = run(QStringLiteral("habes"), profile, {World("w", "Kanal Habez", "DE")}); // fuzzy-close only
        QVERIFY(r.catalogChannels.isEmpty());
        QVERIFY(!r.catalogMatchesPrioritized);
        // One character never searches the catalog.
        r = run(QStringLiteral("k"), {}, {World("w", "K", "DE")});
        QVERIFY(r.catalogChannels.isEmpty());
    }

    void homeCountryFromProfile()
    {
        // Most channels are German: a German world twin is left out, a Turkish one stays.
        TVChannel a = profileChannel(1, "Das Erste");
        a.countryCode = QStringLiteral("DE");
        TVChannel b = profileChannel(2, "ZDF");
        b.countryCode = QStringLiteral("DE");
        TVChannel c = profileChannel(3, "Odd");
        c.countryCode = QStringLiteral("DEU"); // not two characters: ignored
        // run() passes Turkish as the language, yet the German twin is the one left out.
        const auto r = run(QStringLiteral("zdf"), {a, b, c},
                           {World("de", "ZDF", "DE"), World("tr", "ZDF", "TR")});
        QStringList ids;
        for (const auto &w : r.catalogChannels)
            ids.append(w.id);
        QCOMPARE(ids, QStringList{"tr"});
    }

    // A fold given the previous index takes over the catalog's folding and the
    // folded texts of unchanged channels; after any change to the profile (or
    // the countries) it answers every query as a fresh fold does.
    void refoldAfterAChangeMatchesAFreshFold_data()
    {
        // The number selects a case in the test's switch. A new row needs its own case there, or
        // nothing is changed and both indexes are built from the old data.
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("sharesCatalog");
        QTest::newRow("channel renamed into a catalog twin") << 0 << true;
        QTest::newRow("channel inserted first: every position moves") << 1 << true;
        QTest::newRow("channel removed") << 2 << true;
        QTest::newRow("channels swapped") << 3 << true;
        QTest::newRow("programme and group changed") << 4 << true;
        QTest::newRow("guide id and country added") << 5 << true;
        QTest::newRow("numbers changed") << 6 << true;
        // The one row that changes something other than the profile: the catalog's folding can't
        // be taken over once a country has another name.
        QTest::newRow("country renamed") << 7 << false;
    }

    void refoldAfterAChangeMatchesAFreshFold()
    {
        QFETCH(int, change);
        QFETCH(bool, sharesCatalog);
        // The cases below address these channels by position, so a reordered list changes what
        // they test.
        QList<TVChannel> profile{profileChannel(1, "Kanal Haber", "News"), profileChannel(2, "Spor Arena", "Sports"),
                                 profileChannel(3, "\u00C7ocuk Kanal\u0131", "Kids"), profileChannel(4, "Odd One"),
                                 profileChannel(5, "Müzik 5", "Music"), profileChannel(6, "Belgesel", "Docs")};
        TVProgram evening;
        evening.title = QStringLiteral("Akşam Bülteni");
        profile[0].programs = {evening};
        const QList<WorldIPTVChannel> world{
            World("w-twin", "Kanal Twin", "TR"), World("w-haber", "Haber Global", "TR").alt({"HG"}),
            World("w-pin", "Kanal Pinned", "DE").network("Pin Media"), World("w-music", "Müzik Max", "DE"),
            World("w-kids", "Kids Corner", "GB"), World("w-odd", "Odd One", "TR")};
        QHash<QString, WorldIPTVCountry> countries;
        for (const auto &[code, name] : {std::pair{"TR", "Türkiye"}, std::pair{"DE", "Germany"}, std::pair{"GB", "United Kingdom"}}) {
            WorldIPTVCountry country;
            country.code = QString::fromLatin1(code);
            country.name = QString::fromUtf8(name);
            countries.insert(country.code, country);
        }
        // Has to be built ahead of the switch, from the old data, and has to live until the refold
        // has read it.
        const SidebarChannelSearchIndex before(profile, world, countries);

        switch (change) {
        // "Odd One" and "Kanal Twin" are both catalog names, so the rename ends one name match and
        // starts another.
        case 0: profile[3].name = QStringLiteral("Kanal Twin"); break;
        // Nothing but positions changes for the old channels, so folded texts taken over by
        // position would belong to the wrong ones.
        case 1: profile.prepend(profileChannel(7, "Zeta Haber", "News")); break;
        case 2: profile.removeAt(1); break;
        case 3: profile.swapItemsAt(0, 4); break;
        case 4:
            evening.title = QStringLiteral("Gece Spor");
            // The profile holds its own copy of the programme, so the new title has to be assigned
            // again.
            profile[0].programs = {evening};
            profile[2].categoryGroup = QStringLiteral("Cartoons");
            break;
        case 5:
            profile[5].epgChannelID = QStringLiteral("w-pin");
            profile[5].countryCode = QStringLiteral("DE");
            profile[4].countryCode = QStringLiteral("DE");
            break;
        // Channel 5 becomes 2 and channel 2 becomes 12, so the queries "2", "12" and "5" would
        // show numbers kept from the previous index.
        case 6: profile[1].channelNumber = 12; profile[4].channelNumber = 2; break;
        case 7: countries[QStringLiteral("GB")].name = QStringLiteral("Britain"); break;
        }
        const SidebarChannelSearchIndex refolded(profile, world, countries, &before);
        const SidebarChannelSearchIndex fresh(profile, world, countries);
        // Equal answers alone would not tell whether the catalog part was reused or folded again,
        // so that is checked separately.
        QCOMPARE(refolded.sharesWorldPartWith(before), sharesCatalog);

        // The list holds old and new texts, such as "united kingdom" and "britain", so a leftover
        // shows as well as a missing update. It also has typed-plain, fuzzy, numeric and
        // one-letter queries.
        const QStringList queries{"k", "kanal", "haber", "cocuk", "kanl habr", "twin", "odd one", "pin media",
                                  "türkiye", "britain", "united kingdom", "muzik", "aksam", "gece spor", "cartoons",
                                  "2", "12", "5", "hg", "sport"};
        for (const QString &q : queries) {
            for (const std::optional<QString> &group : {std::optional<QString>(), std::optional<QString>("News")}) {
                const auto expected = SidebarChannelSearchEngine::search(q, fresh, group, {}, NimbLanguage::tr, 10);
                const auto actual = SidebarChannelSearchEngine::search(q, refolded, group, {}, NimbLanguage::tr, 10);
                // The whole results are compared, but the message lists just the names; the first
                // difference ends the row.
                if (!(actual == expected))
                    QFAIL(qPrintable(QStringLiteral("\"%1\": %2 | %3, fresh: %4 | %5")
                                         .arg(q, names(actual.profileChannels).join(','),
                                              names(actual.catalogChannels).join(','),
                                              names(expected.profileChannels).join(','),
                                              names(expected.catalogChannels).join(','))));
            }
        }
    }
};

NIMB_TEST_GUILESS_MAIN(TestSidebarSearch)
#include "tst_sidebar_search.moc"
