// Channel-name keys, popularity scores and stars of catalog and saved channels.

#include "NimbTestMain.h"
#include "SearchTestData.h"
#include "WorldIPTVPopularityEngine.h"

#include <QTest>

using namespace WorldIPTVPopularityEngine;
using SearchTestData::World;

// Checks how a channel name becomes a lookup key, how a score and one to five stars follow from a
// channel and its health, and how a saved channel gets its stars. Stars set on a channel win over
// the curated list, which is looked up by key, and a channel with neither gets a sum of small
// bonuses. Slots ending in _data fill the tables for the slots of the same name. The optional
// health status is declared as a metatype so that it can be a column type; an empty one means no
// local health result.
Q_DECLARE_METATYPE(std::optional<TVChannelHealthStatus>)

class TestWorldPopularity : public QObject
{
    Q_OBJECT

private slots:
    void normalizedKey_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("stripTV");
        QTest::addColumn<QString>("key");
        // The key is lower case, with blanks and noise words removed, so TRT 1 HD becomes trt1. TV
        // counts as noise just when stripTV is set: FOX TV Türkiye gives foxtv without it and fox
        // with it.
        QTest::newRow("trailing hd") << "TRT 1 HD" << false << "trt1";
        QTest::newRow("tv kept") << "Show TV" << false << "showtv";
        QTest::newRow("turkiye noise, tv kept") << "FOX TV Türkiye" << false << "foxtv";
        QTest::newRow("turkiye noise, tv stripped") << "FOX TV Türkiye" << true << "fox";
        QTest::newRow("parenthesis cut") << "Kanal D (Yedek)" << false << "kanald";
        QTest::newRow("bracket cut") << "NTV [Backup] HD" << false << "ntv";
        // A name made of noise alone keeps it, since dropping HD here would leave an empty key.
        QTest::newRow("only a noise word") << "HD" << false << "hd";
        QTest::newRow("international is noise") << "CNN International" << false << "cnn";
        QTest::newRow("dotted capital I") << "İSTANBUL TV" << true << "istanbul";
        QTest::newRow("capital I folds to i") << "ITV 1" << false << "itv1";
        QTest::newRow("several noise words") << "Halk TV Canlı Yayın HD" << true << "halk";
    }
    void normalizedKey()
    {
        QFETCH(QString, name);
        QFETCH(bool, stripTV);
        QFETCH(QString, key);
        QCOMPARE(WorldIPTVPopularityEngine::normalizedKey(name, stripTV), key);
    }

    void score_data()
    {
        QTest::addColumn<WorldIPTVChannel>("channel");
        QTest::addColumn<std::optional<TVChannelHealthStatus>>("health");
        QTest::addColumn<int>("score");
        QTest::addColumn<int>("stars");
        const std::optional<TVChannelHealthStatus> none;
        const auto dead = std::optional(TVChannelHealthStatus::dead);
        const auto checking = std::optional(TVChannelHealthStatus::checking);
        const auto healthy = std::optional(TVChannelHealthStatus::healthy);
        // A cell must have exactly the type of its column, as QTest does not convert it, so each
        // World builder is turned into a WorldIPTVChannel first.
        QTest::newRow("curated trt1") << WorldIPTVChannel(World("a", "TRT 1 HD", "TR")) << none << 100 << 5;
        QTest::newRow("curated show tv") << WorldIPTVChannel(World("a", "Show TV", "TR")) << none << 98 << 5;
        QTest::newRow("curated after stripping tv") << WorldIPTVChannel(World("a", "FOX TV Türkiye", "TR")) << none << 95 << 5;
        QTest::newRow("curated by alt name") << WorldIPTVChannel(World("a", "Unknown", "TR").alt({"x", "Kanal D"})) << none << 97 << 5;
        // Being dead costs a curated channel 18 points, from 100 to 82, which is 4 stars. Being
        // degraded costs 8 and leaves it at 5 stars, and a web player makes up for those 8.
        QTest::newRow("curated dead") << WorldIPTVChannel(World("a", "TRT 1", "TR")) << dead << 82 << 4;
        QTest::newRow("curated degraded") << WorldIPTVChannel(World("a", "TRT 1", "TR").health("degraded")) << none << 92 << 5;
        QTest::newRow("curated degraded with web player")
            << WorldIPTVChannel(World("a", "TRT 1", "TR").health("degraded").web("https://trt.test/live")) << none << 100 << 5;
        // A healthy local result does not cancel the catalog's degraded mark, so the 8 points
        // still come off.
        QTest::newRow("degraded read even with local health")
            << WorldIPTVChannel(World("a", "TRT 1", "TR").health("degraded")) << healthy << 92 << 5;
        // An explicit score is clamped to the range 10 to 100 and is not lowered for dead health:
        // 150 gives 100 here, and 3 gives 10 in the next row.
        QTest::newRow("explicit score clamps high") << WorldIPTVChannel(World("a", "x", "TR").score(150)) << dead << 100 << 5;
        QTest::newRow("explicit score clamps low") << WorldIPTVChannel(World("a", "x", "TR").score(3)) << none << 10 << 1;
        // A star override stands for a fixed score and beats the curated list: TRT 1 would score
        // 100 but gets 22. Health does not change it either, so the dead channel below keeps 58.
        QTest::newRow("star override 1") << WorldIPTVChannel(World("a", "TRT 1", "TR").stars(1)) << none << 22 << 1;
        QTest::newRow("star override 3") << WorldIPTVChannel(World("a", "x", "TR").stars(3)) << dead << 58 << 3;
        QTest::newRow("star override 5") << WorldIPTVChannel(World("a", "x", "TR").stars(5)) << none << 92 << 5;
        // 20 base + 4 not geo-blocked-only.
        QTest::newRow("heuristic bare") << WorldIPTVChannel(World("a", "Nothing", "XX").streams({})) << none << 24 << 1;
        // featured healthy 62 + 3 streams 10 + 1080 9 + logo 5 + open 4 + web 5 = 95 → 83.
        QTest::newRow("heuristic capped at 83")
            << WorldIPTVChannel(World("a", "Rich", "XX").featured().health("healthy").logo("https://l.test/a.png")
                                    .web("https://rich.test").streams({SearchTestData::stream("1080p"),
                                                                       SearchTestData::stream("720p"),
                                                                       SearchTestData::stream("480p")}))
            << none << 83 << 4;
        // marked dead, no fallback: 8 + 1 stream 2 + 720 6 + open 4 = 20.
        QTest::newRow("heuristic marked dead") << WorldIPTVChannel(World("a", "Gone", "XX").health("dead")) << none << 20 << 1;
        // checking: neither healthy nor dead → 20 + 2 + 6 + 4 = 32.
        QTest::newRow("checking hides catalog dead") << WorldIPTVChannel(World("a", "Gone", "XX").health("dead")) << checking << 32 << 2;
        // geo-blocked only: no +4. 34 (healthy override) + 2 + 2 (480) = 38.
        QTest::newRow("heuristic geo-blocked")
            << WorldIPTVChannel(World("a", "Geo", "XX").streams({SearchTestData::stream("480p", true)})) << healthy << 38 << 2;
    }
    void score()
    {
        QFETCH(WorldIPTVChannel, channel);
        QFETCH(std::optional<TVChannelHealthStatus>, health);
        QFETCH(int, score);
        QFETCH(int, stars);
        QCOMPARE(WorldIPTVPopularityEngine::score(channel, health), score);
        QCOMPARE(WorldIPTVPopularityEngine::stars(channel, health), stars);
    }

    void starThresholds_data()
    {
        QTest::addColumn<int>("score");
        QTest::addColumn<int>("stars");
        // Neighbouring rows bracket each limit: 88 is the lowest score for 5 stars, 70 for 4, 50
        // for 3 and 32 for 2. The rows 100 and 10 are the ends of the clamped range.
        for (const auto &[s, st] : std::initializer_list<std::pair<int, int>>{
                 {100, 5}, {88, 5}, {87, 4}, {70, 4}, {69, 3}, {50, 3}, {49, 2}, {32, 2}, {31, 1}, {10, 1}})
            QTest::addRow("%d", s) << s << st;
    }
    void starThresholds()
    {
        QFETCH(int, score);
        QFETCH(int, stars);
        QCOMPARE(starsForScore(score), stars);
    }

    void floorsMapBack()
    {
        for (int stars = 1; stars <= 5; ++stars)
            QCOMPARE(starsForScore(scoreFloor(stars)), stars);
        // Star counts outside 1 to 5 are accepted: 0 gives 22, worth 1 star, and 9 gives 92, worth
        // 5. The result lies inside a band and need not be its lower edge, as 88 is already worth
        // 5 stars.
        QCOMPARE(scoreFloor(0), 22);
        QCOMPARE(scoreFloor(9), 92);
    }

    void savedChannelStars_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("health");
        QTest::addColumn<int>("backups");
        QTest::addColumn<bool>("logo");
        QTest::addColumn<int>("quality");
        QTest::addColumn<int>("stars");
        // Enums travel through this table as int and are cast back in the test slot, so their
        // columns need no metatype of their own.
        const int hd1080 = int(TVQualityPreference::hd1080), sd = int(TVQualityPreference::sd480);
        QTest::newRow("curated") << "TRT 1" << int(TVChannelHealthStatus::unknown) << 0 << false << sd << 5;
        QTest::newRow("curated dead") << "TRT 1" << int(TVChannelHealthStatus::dead) << 0 << false << sd << 4;
        // 40 + 10 + 6 + 8 = 64 → capped at 3 stars.
        QTest::newRow("best heuristic") << "Local" << int(TVChannelHealthStatus::healthy) << 2 << true << hd1080 << 3;
        // 24 + 6 + 0 + 0 = 30.
        QTest::newRow("one backup") << "Local" << int(TVChannelHealthStatus::unknown) << 1 << false << sd << 1;
        // 12 + 10 + 6 + 8 = 36.
        QTest::newRow("dead with extras") << "Local" << int(TVChannelHealthStatus::dead) << 2 << true << hd1080 << 2;
    }
    void savedChannelStars()
    {
        QFETCH(QString, name);
        QFETCH(int, health);
        QFETCH(int, backups);
        QFETCH(bool, logo);
        QFETCH(int, quality);
        QFETCH(int, stars);
        TVChannel c = SearchTestData::profileChannel(1, name);
        // A saved channel carries its own health, where score() takes it as an argument. It weighs
        // heavily: with the same extras a healthy channel sums to 64 and gets 3 stars, a dead one
        // to 36 and gets 2.
        c.healthStatus = TVChannelHealthStatus(health);
        for (int i = 0; i < backups; ++i)
            c.backupStreamURLStrings.append(QStringLiteral("https://b.test/%1").arg(i));
        if (logo)
            c.logoURLString = QStringLiteral("https://l.test/x.png");
        c.filter.quality = TVQualityPreference(quality);
        QCOMPARE(starsForSavedChannel(c), stars);
    }
};

NIMB_TEST_GUILESS_MAIN(TestWorldPopularity)
#include "tst_world_popularity.moc"
