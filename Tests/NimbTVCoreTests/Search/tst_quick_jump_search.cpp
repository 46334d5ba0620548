// The quick-jump palette's rows, scores and order.

#include "NimbTestMain.h"
#include "QuickJumpSearchEngine.h"
#include "SearchTestData.h"

#include <QTest>

using SearchTestData::World;
using SearchTestData::profileChannel;

namespace {

// Runs the quick-jump search on small hand-made profiles, presets and world channels, and checks
// which rows come back, with what scores and in what order. The helpers build the input, and two
// more reduce the result to its titles or scores so a whole list can be compared at once.
// Everything the search uses is passed as arguments, so the slots share no state. They cover an
// empty query, a single letter, direct matches and the approximate matches used when nothing
// matches directly.
TVProgram program(const QString &title, const QString &creator = QString(), bool live = false)
{
    TVProgram p;
    // The id is the title in lower case without spaces, so programmes with equal titles get equal
    // ids.
    p.id = title.toLower().remove(QLatin1Char(' '));
    p.title = title;
    p.creator = creator;
    p.isLive = live;
    // 125 seconds show up as 02:05 in the subtitle that programmes() checks.
    p.durationSeconds = live ? 0 : 125;
    p.sourceKind = TVChannelSourceKind::youtubeInterest;
    return p;
}

TVChannel channel(qint64 number, const QString &name, bool live, const QString &group = QString())
{
    TVChannel c = profileChannel(number, name, group);
    // The kind decides the subtitle's first word in the rows below: IPTV for a live channel, TOPIC
    // for the other kind.
    c.sourceKind = live ? TVChannelSourceKind::iptvStream : TVChannelSourceKind::youtubeInterest;
    return c;
}

TVProfile profile(const QString &name, const QList<TVChannel> &channels)
{
    TVProfile p;
    p.id = QUuid::createUuid();
    p.name = name;
    p.channels = channels;
    // Tests have to work with the returned profile, not with their own input: emptyQueryOrder
    // reads the channel id for a row from it.
    return TVProfile::make(p);
}

QStringList titles(const QList<QuickJumpSearchItem> &items)
{
    QStringList out;
    for (const auto &i : items)
        out.append(i.title);
    return out;
}

// Keeps the order of the rows, so the same index in titles and scores means the same row.
QList<int> scores(const QList<QuickJumpSearchItem> &items)
{
    QList<int> out;
    for (const auto &i : items)
        out.append(i.score);
    return out;
}

} // namespace

class TestQuickJumpSearch : public QObject
{
    Q_OBJECT

private slots:
    void emptyQueryOrder()
    {
        const TVProfile active = profile("Main", {channel(1, "Bravo", true), channel(2, "Alpha", false)});
        const TVProfile other = profile("Kids", {channel(1, "Cartoon", true), channel(2, "Docs", false)});
        const auto preset = MultiviewMosaicPreset::make(QUuid::createUuid(), "Wall", MultiviewLayout::quad,
                                                        {QUuid::createUuid(), QUuid::createUuid()}, "#FFFFFF");
        const QList<WorldIPTVChannel> world{World("w1", "World One", "DE"), World("w2", "World Two", "DE")};
        // Only w2 is a favourite. With an empty query w1 gets no row, although both world channels
        // are passed in.
        const auto items = QuickJumpSearchEngine::search(QString(), {active, other}, active.id, {preset}, world, {},
                                                         {QStringLiteral("w2")}, 22);
        QCOMPARE(titles(items), (QStringList{"CH 01 · Bravo", "CH 02 · Alpha", "Wall", "🇩🇪 World Two",
                                             "CH 01 · Cartoon", "CH 02 · Docs"}));
        // A live channel scores 6 more than a topic channel, and the active profile adds 20: 50
        // and 56 become 70 and 76. The preset at 65 and the favourite at 58 fall between the two
        // profiles.
        QCOMPARE(scores(items), (QList<int>{76, 70, 65, 58, 56, 50}));
        // The count is the number of channels in the preset, 2, not the four places of the layout.
        QCOMPARE(items.at(2).subtitle, QStringLiteral("Multiview 2×2 · 2 ch"));
        QCOMPARE(items.at(3).subtitle, QStringLiteral("★ World IPTV · DE"));
        QCOMPARE(items.at(3).id, QStringLiteral("world_w2"));
        QCOMPARE(items.at(4).subtitle, QStringLiteral("IPTV [Kids]"));
        QVERIFY(std::holds_alternative<QuickJumpChannelTarget>(items.at(0).kind));
        QCOMPARE(std::get<QuickJumpChannelTarget>(items.at(0).kind).isLive, true);
        QCOMPARE(items.at(0).id, QStringLiteral("ch_") + active.channels.at(0).id.toString(QUuid::WithoutBraces).toUpper());

        // With a limit smaller than the channel rows, one favourite still gets in.
        const auto few = QuickJumpSearchEngine::search(QString(), {active, other}, active.id, {}, world, {},
                                                       {QStringLiteral("w1"), QStringLiteral("w2")}, 1);
        // Getting in makes the favourite a candidate, not a sure row: the single place goes to the
        // channel with 76, ahead of the favourite's 58.
        QCOMPARE(scores(few), QList<int>{76});
        QCOMPARE(QuickJumpSearchEngine::search(QString(), {active}, active.id, {}, {}, {}, {}, 0).size(), 0);
    }

    void oneLetter()
    {
        TVChannel c = channel(1, "Kanal", false);
        // The programme and the world channel both start with K, so their absence from the result
        // comes from the query's length and not from a failed match.
        c.programs = {program("Kahvaltı")};
        const TVProfile p = profile("Kitchen", {c});
        // Scaling halves a score and drops the fraction, so 245 becomes 122. That gives 122 + 20 =
        // 142 for the channel and 122 + 5 = 127 for the profile.
        const auto items = QuickJumpSearchEngine::search(QStringLiteral("k"), {p}, p.id, {}, {World("w", "Kanal W", "DE")},
                                                         {}, {}, 22);
        // Profile and channel rows; no programme or world rows from one letter.
        QCOMPARE(titles(items), (QStringList{"CH 01 · Kanal", "Kitchen"}));
        // Channel: scaled(245) 122 + 20 active; profile: scaled(245) + 5.
        QCOMPARE(scores(items), (QList<int>{142, 127}));
    }

    void programmes()
    {
        TVChannel c = channel(3, "Docs", false);
        for (int i = 1; i <= 11; ++i)
            c.programs.append(program(QStringLiteral("Episode %1").arg(i), QStringLiteral("Maker")));
        // Index 10 is the eleventh programme, the first one past the limit.
        c.programs[10].title = QStringLiteral("Deep Ocean");
        c.programs[1].title = QStringLiteral("Ocean Life"); // not the current programme, so the channel row does not match
        const TVProfile p = profile("Main", {c});
        const auto items = QuickJumpSearchEngine::search(QStringLiteral("ocean"), {p}, p.id, {}, {}, {}, {}, 22);
        // Only the first ten programmes are searched: "Deep Ocean" (11th) is not listed.
        QCOMPARE(titles(items), QStringList{"Ocean Life"});
        QCOMPARE(items.first().score, 122 + 10);
        // The channel was built with number 3, but its row says CH 01, so the number passed to
        // channel() is not what is shown.
        QCOMPARE(items.first().subtitle, QStringLiteral("CH 01 Docs · 02:05"));
        QCOMPARE(items.first().symbolName, QStringLiteral("play.rectangle.fill"));
    }

    void nonActiveProfile()
    {
        // The same channel goes into both profiles, so the text matches equally well and only the
        // profile can make the scores differ.
        TVChannel shared = channel(4, "Haber", false, "News");
        const TVProfile a = profile("Main", {shared});
        const TVProfile b = profile("Family", {shared});
        const auto items = QuickJumpSearchEngine::search(QStringLiteral("haber"), {a, b}, a.id, {}, {}, {}, {}, 22);
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(0).score - items.at(1).score, 20);
        QCOMPARE(items.at(0).subtitle, QStringLiteral("TOPIC · News"));
        // The profile's name is added in brackets only for a row from a profile that isn't active.
        QCOMPARE(items.at(1).subtitle, QStringLiteral("TOPIC · News [Family]"));
    }

    void worldRows()
    {
        QList<WorldIPTVChannel> world;
        // One of the two streams is still open, so this channel escapes the deduction that "geo"
        // gets for having only blocked ones.
        world.append(World("open", "Sport Open", "DE").streams({SearchTestData::stream("1080p", true),
                                                               SearchTestData::stream("720p")}));
        world.append(World("geo", "Sport Geo", "DE").streams({SearchTestData::stream("1080p", true)}));
        for (int i = 0; i < 85; ++i)
            world.append(World(QStringLiteral("n%1").arg(i), QStringLiteral("Sport %1").arg(i), "DE"));
        world.append(World("late", "Sport", "DE")); // 88th: would score highest
        const auto items = QuickJumpSearchEngine::search(QStringLiteral("sport"), {}, {}, {}, world, {}, {}, 200);
        // The limit of 200 leaves room for all 88 matches, so the 80 is a separate cap on world
        // rows. It applies in list order before sorting, which is why even the best match is lost
        // at place 88.
        QCOMPARE(items.size(), 80);
        QStringList ids;
        for (const auto &i : items)
            ids.append(std::get<QuickJumpWorldChannelTarget>(i.kind).channelID);
        QVERIFY(!ids.contains(QStringLiteral("late")));
        // Returns an empty item when the id isn't listed, so the checks on its subtitle would then
        // fail.
        const auto find = [&](const QString &id) {
            for (const auto &i : items)
                if (std::get<QuickJumpWorldChannelTarget>(i.kind).channelID == id)
                    return i;
            return QuickJumpSearchItem{};
        };
        // Same direct score; all-geo-blocked loses 15.
        QCOMPARE(find("open").score - find("geo").score, 15);
        // The subtitle names 1080p although that stream is the blocked one and only 720p is open.
        QCOMPARE(find("open").subtitle, QStringLiteral("World IPTV · DE · General · 1080p"));
        QCOMPARE(find("open").accentHex, QStringLiteral("#38E8FF"));
    }

    void fallback()
    {
        // Both names miss the query by single letters: "kanl habr" lacks an a and a vowel, so
        // neither is a direct match and the rows carry the ≈ mark.
        const TVProfile p = profile("Main", {channel(1, "Kanal Haber", false)});
        const QList<WorldIPTVChannel> world{World("w", "Kanal Habar Dünya", "DE")};
        auto items = QuickJumpSearchEngine::search(QStringLiteral("kanl habr"), {p}, p.id, {}, world, {}, {}, 22);
        QVERIFY(!items.isEmpty());
        for (const auto &i : items)
            QVERIFY2(i.subtitle.startsWith(QStringLiteral("≈ ")), qPrintable(i.subtitle));
        // A direct hit anywhere means no fallback rows at all.
        items = QuickJumpSearchEngine::search(QStringLiteral("dünya"), {p}, p.id, {}, world, {}, {}, 22);
        QCOMPARE(items.size(), 1);
        QVERIFY(!items.first().subtitle.startsWith(QStringLiteral("≈ ")));
    }

    void titleTieBreak()
    {
        const auto a = MultiviewMosaicPreset::make(QUuid::createUuid(), "ABD", MultiviewLayout::dual, {}, "#000000");
        const auto b = MultiviewMosaicPreset::make(QUuid::createUuid(), "abc", MultiviewLayout::dual, {}, "#000000");
        const auto c = MultiviewMosaicPreset::make(QUuid::createUuid(), "abc", MultiviewLayout::quad, {}, "#000000");
        // With an empty query the presets score the same, so the title decides. Case is ignored:
        // by plain character codes "ABD" would come before "abc".
        const auto items = QuickJumpSearchEngine::search(QString(), {}, {}, {a, b, c}, {}, {}, {}, 22);
        QCOMPARE(titles(items), (QStringList{"abc", "abc", "ABD"}));
        QCOMPARE(std::get<QuickJumpMosaicTarget>(items.at(0).kind).layout, MultiviewLayout::dual);
        // Two presets with equal score and title keep the order they were passed in, dual before
        // quad.
        QCOMPARE(std::get<QuickJumpMosaicTarget>(items.at(1).kind).layout, MultiviewLayout::quad);
    }
};

NIMB_TEST_GUILESS_MAIN(TestQuickJumpSearch)
#include "tst_quick_jump_search.moc"
