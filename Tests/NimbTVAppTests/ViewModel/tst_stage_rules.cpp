// The main stage's pure rules, one table per rule: how a world channel plays
// (its stream or its official page), the YouTube Live search channel it gets,
// how a playback rate reads, and the names the views give what plays.

#include "NimbTestMain.h"
#include "TVStageRules.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The flag is two regional indicator symbols, one per letter of the country code: D is U+1F1E9 and
// E is U+1F1EA.
const QString kGermanFlag = u"\U0001F1E9\U0001F1EA"_s;

// No health value means the stream has not been checked, which the rules treat differently from
// "dead".
WorldIPTVStream stream(const std::optional<QString> &health)
{
    WorldIPTVStream s;
    s.url = u"https://cdn.example/live.m3u8"_s;
    s.healthStatus = health;
    return s;
}

// Name and country are fixed, so this channel's display name is the German flag plus "News DE" in
// each table. `health` is the channel's own state, separate from the health of its streams.
WorldIPTVChannel worldChannel(const QList<WorldIPTVStream> &streams, const std::optional<QString> &webPage,
                              const std::optional<QString> &health = std::nullopt,
                              const std::optional<QString> &liveQuery = std::nullopt)
{
    return WorldIPTVChannel::make(u"de.news"_s, u"News DE"_s, {}, u"DE"_s, {u"news"_s}, std::nullopt, std::nullopt,
                                  streams, liveQuery, webPage, health, false, std::nullopt, std::nullopt);
}

TVChannel profileChannel(qint64 number, const QString &name, const std::optional<QString> &country)
{
    return TVChannel::make({.id = QUuid::createUuid(), .channelNumber = number, .name = name, .countryCode = country});
}

TVProgram program(const QString &title)
{
    return TVProgram::make({.id = u"p1"_s, .title = title});
}

} // namespace

// The rules are static functions of their arguments, so no fixture is needed: each table feeds the
// test of the same name, and a new case is one more row.
class TestStageRules : public QObject
{
    Q_OBJECT

private slots:
    // Without a page the answer is no, whatever the streams are like. With one, the page wins when
    // there are no streams, when the channel itself is degraded or when all its streams are dead.
    void prefersWebPlayer_data()
    {
        QTest::addColumn<WorldIPTVChannel>("channel");
        QTest::addColumn<bool>("prefers");
        const QString page = u"https://broadcaster.example/live"_s;
        QTest::newRow("no page, no streams") << worldChannel({}, std::nullopt) << false;
        QTest::newRow("no page, every stream dead") << worldChannel({stream(u"dead"_s)}, std::nullopt) << false;
        QTest::newRow("page, no streams") << worldChannel({}, page) << true;
        // The channel's own state outranks its streams: one healthy stream does not keep a
        // degraded channel off its page.
        QTest::newRow("page, channel degraded") << worldChannel({stream(u"healthy"_s)}, page, u"degraded"_s) << true;
        QTest::newRow("page, every stream dead")
            << worldChannel({stream(u"dead"_s), stream(u"dead"_s)}, page) << true;
        // One stream that may still work is enough to stay with the streams: of dead and
        // unchecked, the unchecked one decides.
        QTest::newRow("page, one stream unchecked")
            << worldChannel({stream(u"dead"_s), stream(std::nullopt)}, page) << false;
        QTest::newRow("page, healthy stream") << worldChannel({stream(u"healthy"_s)}, page) << false;
    }

    void prefersWebPlayer()
    {
        QFETCH(WorldIPTVChannel, channel);
        QFETCH(bool, prefers);
        QCOMPARE(TVStageRules::prefersWebPlayer(channel), prefers);
    }

    // The search text is the channel's own live query, not its name, while the name is carried
    // over without a flag. Two calls with the same input show that the id is not derived from the
    // channel.
    void youtubeLiveDiscoveryChannelSearchesLiveHD()
    {
        const WorldIPTVChannel world = worldChannel({}, std::nullopt, std::nullopt, u"News DE live stream"_s);
        const TVChannel first = TVStageRules::youtubeLiveDiscoveryChannel(world);
        const TVChannel second = TVStageRules::youtubeLiveDiscoveryChannel(world);
        QCOMPARE(first.name, u"News DE"_s);
        QCOMPARE(first.sourceKind, TVChannelSourceKind::youtubeLive);
        QCOMPARE(first.queryOrURL, u"News DE live stream"_s);
        QCOMPARE(first.filter.duration, TVDurationFilter::liveOnly);
        QCOMPARE(first.filter.quality, TVQualityPreference::hd1080);
        QVERIFY(first.filter.sponsorBlockEnabled);
        QVERIFY(first.id != second.id); // a throw-away channel each time
    }

    // Rates show at most two decimals, without trailing zeros.
    void formatPlaybackRate_data()
    {
        QTest::addColumn<float>("rate");
        QTest::addColumn<QString>("text");
        QTest::newRow("normal") << 1.0f << u"1×"_s;
        QTest::newRow("quarter") << 1.25f << u"1.25×"_s;
        QTest::newRow("half") << 2.5f << u"2.5×"_s;
        QTest::newRow("slow") << 0.5f << u"0.5×"_s;
        QTest::newRow("rounded to two decimals") << 1.337f << u"1.34×"_s;
        // Rounding comes before the zeros are dropped: 1.999 becomes 2.00, then "2".
        QTest::newRow("whole after rounding") << 1.999f << u"2×"_s;
        // Guards the zero of a whole number: trimming may remove decimals, but 10 must not shrink
        // to "1".
        QTest::newRow("ten") << 10.0f << u"10×"_s;
    }

    void formatPlaybackRate()
    {
        QFETCH(float, rate);
        QFETCH(QString, text);
        QCOMPARE(TVStageRules::formatPlaybackRate(rate), text);
    }

    // The order of preference is world channel, profile channel, programme title, then the app's
    // name.
    void broadcastDisplayName_data()
    {
        QTest::addColumn<std::optional<WorldIPTVChannel>>("world");
        QTest::addColumn<std::optional<TVChannel>>("channel");
        QTest::addColumn<std::optional<TVProgram>>("program");
        QTest::addColumn<QString>("name");
        // QTest stores a cell under its exact type, so an empty cell has to be a typed empty
        // optional; a bare `std::nullopt` would not match the column.
        const auto none = std::optional<WorldIPTVChannel>();
        const std::optional<WorldIPTVChannel> world = worldChannel({}, std::nullopt);
        QTest::newRow("world channel wins")
            << world << std::optional(profileChannel(7, u"Seven"_s, std::nullopt)) << std::optional(program(u"Show"_s))
            << kGermanFlag + u" News DE"_s;
        // Numbers are padded to two digits, so 7 reads "07" while 12 below stays as it is.
        QTest::newRow("profile channel") << none << std::optional(profileChannel(7, u"Seven"_s, std::nullopt))
                                         << std::optional<TVProgram>() << u"CH 07 · Seven"_s;
        // The lower-case "de" must give the same flag as "DE".
        QTest::newRow("profile channel with a country")
            << none << std::optional(profileChannel(12, u"Zwölf"_s, u"de"_s)) << std::optional<TVProgram>()
            << u"CH 12 · "_s + kGermanFlag + u" Zwölf"_s;
        // A code that can't form a flag is left out entirely, with no stray space before the name.
        QTest::newRow("country code not two letters")
            << none << std::optional(profileChannel(3, u"Three"_s, u"DEU"_s)) << std::optional<TVProgram>()
            << u"CH 03 · Three"_s;
        QTest::newRow("programme only") << none << std::optional<TVChannel>() << std::optional(program(u"Show"_s))
                                        << u"Show"_s;
        // An empty title counts as no title, so the name falls through to the app's instead of
        // being blank.
        QTest::newRow("programme without title") << none << std::optional<TVChannel>()
                                                 << std::optional(program(QString())) << u"NimbTV"_s;
        QTest::newRow("nothing") << none << std::optional<TVChannel>() << std::optional<TVProgram>() << u"NimbTV"_s;
    }

    void broadcastDisplayName()
    {
        QFETCH(std::optional<WorldIPTVChannel>, world);
        QFETCH(std::optional<TVChannel>, channel);
        QFETCH(std::optional<TVProgram>, program);
        QFETCH(QString, name);
        QCOMPARE(TVStageRules::broadcastDisplayName(world, channel, program), name);
    }

    // The preference here is the guide's entry on now, then the world channel, then the programme,
    // and an empty text when none is there.
    void liveBroadcastTitle_data()
    {
        QTest::addColumn<std::optional<XMLTVChannelSchedule>>("schedule");
        QTest::addColumn<std::optional<WorldIPTVChannel>>("world");
        QTest::addColumn<std::optional<TVProgram>>("program");
        QTest::addColumn<QString>("title");
        const QDate day(2024, 3, 1);
        XMLTVChannelSchedule onNow;
        // The day is needed to build the times but does not appear in the title, which shows hours
        // and minutes alone.
        onNow.now = XMLTVProgramEntry(u"ch"_s, u"Evening News"_s, QString(), QDateTime(day, QTime(20, 0)),
                                      QDateTime(day, QTime(21, 30)));
        // The same entry is placed under `next`, so this case differs from the one above solely in
        // the field that is filled: a coming programme must not be announced as running.
        XMLTVChannelSchedule onlyNext;
        onlyNext.next = onNow.now;
        const std::optional<WorldIPTVChannel> world = worldChannel({}, std::nullopt);
        const auto noWorld = std::optional<WorldIPTVChannel>();
        QTest::newRow("guide's programme on now")
            << std::optional(onNow) << noWorld << std::optional(program(u"Clip"_s))
            << u"Shown — Evening News (20:00\u201321:30)"_s;
        QTest::newRow("guide over a world channel")
            << std::optional(onNow) << world << std::optional<TVProgram>()
            << u"Shown — Evening News (20:00\u201321:30)"_s;
        QTest::newRow("nothing on now: the programme")
            << std::optional(onlyNext) << noWorld << std::optional(program(u"Clip"_s)) << u"Clip"_s;
        // Unlike `broadcastDisplayName`, this rule has no fallback to the app's name.
        QTest::newRow("no guide, no programme")
            << std::optional<XMLTVChannelSchedule>() << noWorld << std::optional<TVProgram>() << QString();
        // The world channel outranks the programme, so "Clip" is not used although it is given.
        QTest::newRow("no guide: the world channel")
            << std::optional<XMLTVChannelSchedule>() << world << std::optional(program(u"Clip"_s))
            << kGermanFlag + u" News DE"_s;
    }

    void liveBroadcastTitle()
    {
        QFETCH(std::optional<XMLTVChannelSchedule>, schedule);
        QFETCH(std::optional<WorldIPTVChannel>, world);
        QFETCH(std::optional<TVProgram>, program);
        QFETCH(QString, title);
        // "Shown" is the name put before the guide's entry; the rows without a current entry
        // expect titles that don't contain it.
        QCOMPARE(TVStageRules::liveBroadcastTitle(u"Shown"_s, schedule, world, program), title);
    }
};

NIMB_TEST_GUILESS_MAIN(TestStageRules)
#include "tst_stage_rules.moc"
