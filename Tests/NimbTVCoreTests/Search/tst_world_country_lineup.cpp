// Country ranks from a home country, the country order, channel dial numbers,
// and the world filter's sort orders and guide presets.

#include "NimbLanguage.h"
#include "NimbTestMain.h"
#include "WorldIPTVCountryLineup.h"
#include "WorldIPTVFilterState.h"

#include <QTest>

using namespace WorldIPTVCountryLineup;

// Pins the country order, the channel dial numbers, the names of the sort orders and the guide
// presets behind the world search. A slot ending in _data fills a table, and the slot of the same
// name without that ending runs once per row and reads the columns by name, so names and types
// must match in both. The remaining slots are single cases, and no state is kept between slots.
// Ranks and dial numbers are expected as exact values, so inserting an entry in an order shifts
// the rows behind it.
class TestWorldCountryLineup : public QObject
{
    Q_OBJECT

private slots:
    void rank_data()
    {
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("rank");
        // The home country ranks 0 and the listed countries follow. Case is ignored, so tr gives 0
        // like TR, but blanks are not trimmed: the code with a leading blank counts as unlisted
        // and gets 1000, the same as BO.
        const QList<std::pair<const char *, int>> tr{{"TR", 0}, {"AZ", 1}, {"CY", 2}, {"KZ", 3}, {"UZ", 4}, {"KG", 5},
                                                     {"TM", 6}, {"DE", 7}, {"GB", 8}, {"US", 9}, {"FR", 10},
                                                     {"IT", 11}, {"ES", 12}, {"UA", 41}, {"RU", 42}, {"INT", 45},
                                                     {"tr", 0}, {"de", 7}, {" TR", 1000}, {"BO", 1000}};
        for (const auto &[code, rank] : tr)
            QTest::addRow("TR home, %s", code) << "TR" << QString::fromLatin1(code) << rank;
        const QList<std::pair<const char *, int>> gb{{"IE", 1}, {"US", 2}, {"CA", 3}, {"AU", 4}, {"NZ", 5},
                                                     {"DE", 6}, {"FR", 7}, {"TR", 8}, {"AZ", 9}};
        for (const auto &[code, rank] : gb)
            QTest::addRow("GB home, %s", code) << "GB" << QString::fromLatin1(code) << rank;
        // For an SE home the order starts with TR at 1 and AZ at 2. A neighbour such as NO gets no
        // early place and ranks 16, just behind GR.
        const QList<std::pair<const char *, int>> se{{"TR", 1}, {"AZ", 2}, {"GB", 5}, {"SE", 0}, {"GR", 15}, {"NO", 16}};
        for (const auto &[code, rank] : se)
            QTest::addRow("SE home, %s", code) << "SE" << QString::fromLatin1(code) << rank;
    }
    void rank()
    {
        QFETCH(QString, home);
        QFETCH(QString, code);
        QFETCH(int, rank);
        QCOMPARE(countryPriorityRank(code, home), rank);
    }

    void rankFromLanguage()
    {
        // Here the home country is worked out from language and locale. Turkish gives AZ rank 1,
        // as in the TR rows above. Swedish with sv_SE gives TR rank 1, as in the SE rows, where a
        // Turkish home would give 0.
        QCOMPARE(countryPriorityRank(QStringLiteral("AZ"), NimbLanguage::tr, QLocale(QStringLiteral("tr_TR"))), 1);
        QCOMPARE(countryPriorityRank(QStringLiteral("TR"), NimbLanguage::sv, QLocale(QStringLiteral("sv_SE"))), 1);
    }

    void sortCountries()
    {
        const QList<WorldIPTVCountry> countries{
            WorldIPTVCountry::make("ZW", "Zimbabwe", {}, {}, 1), WorldIPTVCountry::make("AZ", "Azerbaijan", {}, {}, 1),
            WorldIPTVCountry::make("BO", "Bolivia", {}, {}, 1), WorldIPTVCountry::make("TR", "Turkey", {}, {}, 1),
            WorldIPTVCountry::make("AD", "Andorra", {}, {}, 1)};
        QStringList codes;
        // The namespace must be spelled out: inside the class the bare name finds this test slot
        // first, which hides the function brought in by the using directive.
        for (const auto &c : WorldIPTVCountryLineup::sortCountries(countries, NimbLanguage::en, QLocale(QStringLiteral("en_US"))))
            codes.append(c.code);
        // Home US: TR and AZ come from the global order; the rest by English name.
        QCOMPARE(codes, (QStringList{"TR", "AZ", "AD", "BO", "ZW"}));
    }

    void dial_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("altNames");
        QTest::addColumn<QString>("country");
        QTest::addColumn<int>("dial"); // 0 = none
        QTest::newRow("fox in TR") << "FOX" << QStringList{} << "TR" << 6;
        QTest::newRow("fox tv türkiye stripped") << "FOX TV Türkiye" << QStringList{} << "TR" << 6;
        QTest::newRow("trt spor 2") << "TRT Spor 2" << QStringList{} << "TR" << 35;
        QTest::newRow("first slot") << "TRT 1 HD" << QStringList{} << "tr" << 1;
        QTest::newRow("last TR slot") << "Kanal B" << QStringList{} << "TR" << 83;
        QTest::newRow("alias shares slot") << "Haberturk TV" << QStringList{} << "TR" << 13;
        QTest::newRow("country without dial") << "TRT 1" << QStringList{} << "RU" << 0;
        QTest::newRow("known only by alt name") << "Das Erste Mediathek" << QStringList{"ARD"} << "DE" << 1;
        QTest::newRow("name in another country's dial") << "ZDF" << QStringList{} << "AT" << 0;
        QTest::newRow("INT dial") << "DW" << QStringList{} << "INT" << 4;
        QTest::newRow("unknown name") << "Local Cable" << QStringList{} << "TR" << 0;
    }
    void dial()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, altNames);
        QFETCH(QString, country);
        QFETCH(int, dial);
        // The function returns an optional, and value_or(0) turns a missing place into the table's
        // 0. The two cannot be confused, since the first place is 1, as the TRT 1 HD row shows.
        QCOMPARE(channelDialRank(name, altNames, country).value_or(0), dial);
    }

    void sortOrders()
    {
        QCOMPARE(WorldIPTVSortOrders::allCases().size(), 4);
        for (const auto order : WorldIPTVSortOrders::allCases())
            QCOMPARE(WorldIPTVSortOrders::fromRawValue(WorldIPTVSortOrders::rawValue(order)), order);
        // Raw values are matched by exact case, and an unknown or empty text gives no value
        // instead of a default order.
        QVERIFY(!WorldIPTVSortOrders::fromRawValue(QStringLiteral("nameaz")));
        QVERIFY(!WorldIPTVSortOrders::fromRawValue(QString()));
        QCOMPARE(WorldIPTVSortOrders::localizedLabel(WorldIPTVSortOrder::popularity, NimbLanguage::en), QStringLiteral("Popular ★"));
        QCOMPARE(WorldIPTVSortOrders::localizedLabel(WorldIPTVSortOrder::countryDefault, NimbLanguage::tr), QStringLiteral("Ülke Sırası"));
        for (const NimbLanguage language : {NimbLanguage(NimbLanguage::en), NimbLanguage(NimbLanguage::tr), NimbLanguage(NimbLanguage::de)})
            QCOMPARE(WorldIPTVSortOrders::localizedLabel(WorldIPTVSortOrder::nameAZ, language), QString::fromUtf8("A\u2013Z"));
    }

    void filterEquality()
    {
        const WorldIPTVFilterState start = WorldIPTVFilterState::initial();
        QVERIFY(start.hideGeoBlocked && start.hideDead && !start.healthyOnly && start.minimumStars == 0);
        QCOMPARE(start.sortOrder, WorldIPTVSortOrder::countryDefault);
        WorldIPTVFilterState other = start;
        QCOMPARE(other, start);
        other.sortOrder = WorldIPTVSortOrder::nameAZ;
        QVERIFY(other != start);
        // Copying start again undoes the change of sort order, so the next inequality can come
        // from the country alone.
        other = start;
        other.countryCode = QString();
        QVERIFY(other != start); // present-but-empty differs from absent
    }

    void presets()
    {
        const auto &presets = PublicXMLTVPreset::verifiedPresets();
        QStringList ids;
        for (const auto &p : presets) {
            ids.append(p.id);
            QVERIFY(p.urlString.startsWith(QStringLiteral("https://")));
            QVERIFY(p.urlString.endsWith(QStringLiteral(".xml.gz")));
        }
        // The order is part of the check: the calls to at() below pick GB at 1 and Italy at 4 by
        // position.
        QCOMPARE(ids, (QStringList{"tr", "gb", "de", "fr", "it", "es"}));
        QCOMPARE(presets.at(1).countryCode, QStringLiteral("GB"));
        QVERIFY(presets.at(1).urlString.endsWith(QStringLiteral("/epgshare01/epg_ripper_UK1.xml.gz")));
        QCOMPARE(presets.at(0).buttonTitle(NimbLanguage::tr), QStringLiteral("🇹🇷 Türkiye EPG"));
        QCOMPARE(presets.at(4).buttonTitle(NimbLanguage::en), QStringLiteral("🇮🇹 Italy EPG"));
    }
};

// The .moc include that follows is needed because a class with Q_OBJECT is defined in a .cpp file.
// Without it the meta-object code would be missing and the program would not link.
NIMB_TEST_GUILESS_MAIN(TestWorldCountryLineup)
#include "tst_world_country_lineup.moc"
