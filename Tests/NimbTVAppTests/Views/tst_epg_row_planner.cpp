// The guide's rows: which source fills each of the now / next / later cells
// (XMLTV entry, the channel's programme list, placeholder), what is on air,
// the now entry's progress, and what a click on each cell tunes. Each cell is
// printed as "kind:title [detail] creator *on-air p=progress -> target".
#include "NimbTestMain.h"
#include "TVEpgRowPlanner.h"

#include <QtTest>

namespace {

// Checks how a channel, an optional guide schedule and a moment become the three cells of a guide
// row. The table in cells_data feeds cells(), which builds a channel, plans its row and compares
// the cells as text made by describe(). A second test goes through the XMLTV parser and the
// overload that finds the channel's schedule in the index itself. Both plan at this fixed moment
// instead of the real clock, so progress values and the choice of the current entry come out the
// same on each run.
const QDateTime eight(QDate(2026, 12, 14), QTime(20, 0), Qt::UTC);

// The title doubles as the id, so programmes in one list need different titles to stay distinct.
TVProgram program(const QString &title, double seconds, bool live = false, const QString &creator = {})
{
    return TVProgram::make(
        { .id = title, .title = title, .creator = creator, .durationSeconds = seconds, .isLive = live });
}

// Start and end are minutes relative to eight, and a negative start means the entry began earlier:
// -15 to 45 runs from 19:45 to 20:45.
XMLTVProgramEntry entry(const QString &title, int startMinutes, int endMinutes)
{
    return XMLTVProgramEntry(
        QStringLiteral("news.tr"), title, {}, eight.addSecs(startMinutes * 60), eight.addSecs(endMinutes * 60));
}

QString describe(const TVEpgCellPlan &cell)
{
    // Indexed by the enum's integer value, so the order here must match the order of
    // TVEpgCellPlan::Kind.
    static const char *const kinds[] = { "xmltv", "program", "placeholder" };
    QString text = QString::fromLatin1(kinds[int(cell.kind)]) + u':' + cell.title;
    if (!cell.detail.isEmpty())
        text += QStringLiteral(" [%1]").arg(cell.detail);
    if (!cell.creator.isEmpty())
        text += u' ' + cell.creator;
    if (cell.isOnAir)
        text += QStringLiteral(" *");
    if (cell.showProgress)
        text += QStringLiteral(" p=%1").arg(cell.progress);
    // An empty index means that the click tunes the channel as a whole. It is tested by presence
    // and not by value, because index 0 is a valid target.
    text += cell.programIndex ? QStringLiteral(" -> #%1").arg(*cell.programIndex) : QStringLiteral(" -> channel");
    return text;
}

} // namespace

using Programs = QList<TVProgram>;
using OptionalSchedule = std::optional<XMLTVChannelSchedule>;
// The table's columns hold these types as meta-type values, so QTest has to be able to look them
// up.
Q_DECLARE_METATYPE(TVChannelSourceKind)
Q_DECLARE_METATYPE(OptionalSchedule)

class TestEpgRowPlanner : public QObject
{
    Q_OBJECT
private slots:
    void cells_data();
    void cells();
    void rowLooksTheChannelUpInALoadedGuide();
};

// The values of a row must follow the order of the addColumn calls. The last column lists the
// expected now, next and later cells in that order.
void TestEpgRowPlanner::cells_data()
{
    QTest::addColumn<TVChannelSourceKind>("kind");
    QTest::addColumn<Programs>("programs");
    QTest::addColumn<qint64>("current");
    QTest::addColumn<bool>("active");
    QTest::addColumn<OptionalSchedule>("schedule");
    QTest::addColumn<NimbLanguage>("language");
    QTest::addColumn<QStringList>("cells");
    const auto iptv = TVChannelSourceKind::iptvStream;
    const auto topic = TVChannelSourceKind::youtubeInterest;
    const NimbLanguage en = NimbLanguage::en;
    // The durations exercise the formatting: 600 s gives 10:00, 3700 s gives 1:01:40 with an hour
    // part, and 59.6 s rounds up to 01:00.
    const Programs three { program("Alpha", 600), program("Beta", 3700, false, "Ada"), program("Gamma", 59.6) };

    // A single programme does not wrap round to fill the next cell. A live programme shows the
    // live mark in place of its length.
    QTest::newRow("IPTV, one live programme, no guide")
        << iptv << Programs { program("Haber", 0, true) } << qint64(0) << false << OptionalSchedule() << en
        << QStringList { "program:Haber [● LIVE] -> #0", "placeholder:24/7 Live Stream -> channel",
               "placeholder:— -> channel" };
    // With an empty list the now cell still targets index 0, so a click can start the load. The
    // 24/7 text belongs to IPTV channels; a topic gets the dash.
    QTest::newRow("topic still empty, active row")
        << topic << Programs {} << qint64(0) << true << OptionalSchedule() << en
        << QStringList { "placeholder:Click to load broadcast * -> #0", "placeholder:— -> channel",
               "placeholder:— -> channel" };
    QTest::newRow("Turkish placeholders")
        << iptv << Programs {} << qint64(0) << false << OptionalSchedule() << NimbLanguage(NimbLanguage::tr)
        << QStringList { "placeholder:Yayını yüklemek için tıklayın -> #0", "placeholder:7/24 Canlı Yayın -> channel",
               "placeholder:— -> channel" };
    // From index 1 of two, next is (1 + 1) % 2 = 0. Later would come back to index 1, which is
    // already on air, so it stays empty.
    QTest::newRow("two programmes: next wraps, later empty")
        << topic << Programs { three.at(0), three.at(1) } << qint64(1) << true << OptionalSchedule() << en
        << QStringList { "program:Beta [1:01:40] Ada * -> #1", "program:Alpha [10:00] -> #0",
               "placeholder:— -> channel" };
    QTest::newRow("three programmes, last one current")
        << topic << three << qint64(2) << false << OptionalSchedule() << en
        << QStringList { "program:Gamma [01:00] -> #2", "program:Alpha [10:00] -> #0",
               "program:Beta [1:01:40] Ada -> #1" };
    // The entry began 15 minutes ago and lasts 60, hence 15 / 60 = 0.25. Cells the guide leaves
    // open are filled from the list, counted from the current index.
    QTest::newRow("guide with now only: the rest from the list")
        << topic << three << qint64(0) << true
        << OptionalSchedule(XMLTVChannelSchedule { .now = entry("Evening News", -15, 45) }) << en
        << QStringList { "xmltv:Evening News * p=0.25 -> channel", "program:Beta [1:01:40] Ada -> #1",
               "program:Gamma [01:00] -> #2" };
    // Progress is shown on an inactive row too; only the on-air mark depends on the row being
    // active.
    QTest::newRow("guide with all three, inactive row")
        << iptv << Programs { program("Feed", 0, true) } << qint64(0) << false
        << OptionalSchedule(XMLTVChannelSchedule {
               entry("Evening News", -30, 30), entry("Weather", 30, 40), entry("Film", 40, 160) })
        << en
        << QStringList { "xmltv:Evening News p=0.5 -> channel", "xmltv:Weather -> channel", "xmltv:Film -> channel" };
    // The fallback works cell by cell: a missing now entry does not discard the guide's next and
    // later. A now cell from the list carries no progress.
    QTest::newRow("guide with next and later but no now")
        << iptv << Programs { program("Feed", 0, true) } << qint64(0) << true
        << OptionalSchedule(XMLTVChannelSchedule { .next = entry("Weather", 30, 40), .later = entry("Film", 40, 160) })
        << en << QStringList { "program:Feed [● LIVE] * -> #0", "xmltv:Weather -> channel", "xmltv:Film -> channel" };
    // Start equals end, so elapsed time over length would divide by zero; the expected progress is
    // 0.
    QTest::newRow("now entry without length: no progress")
        << iptv << Programs {} << qint64(0) << true
        << OptionalSchedule(XMLTVChannelSchedule { .now = entry("Marker", 0, 0) }) << en
        << QStringList { "xmltv:Marker * p=0 -> channel", "placeholder:24/7 Live Stream -> channel",
               "placeholder:— -> channel" };
    // 90 minutes elapsed of 60 would be 1.5. The planner keeps the ended entry in the now cell and
    // caps the value.
    QTest::newRow("now entry overrun: progress stops at 1")
        << iptv << Programs {} << qint64(0) << false
        << OptionalSchedule(XMLTVChannelSchedule { .now = entry("Overrun", -90, -30) }) << en
        << QStringList { "xmltv:Overrun p=1 -> channel", "placeholder:24/7 Live Stream -> channel",
               "placeholder:— -> channel" };
}

void TestEpgRowPlanner::cells()
{
    QFETCH(TVChannelSourceKind, kind);
    QFETCH(Programs, programs);
    QFETCH(qint64, current);
    QFETCH(bool, active);
    QFETCH(OptionalSchedule, schedule);
    QFETCH(NimbLanguage, language);
    QFETCH(QStringList, cells);
    const TVChannel channel = TVChannel::make({ .id = QUuid::createUuid(),
        .channelNumber = 7,
        .name = "Haber 7",
        .sourceKind = kind,
        .programs = programs,
        .currentProgramIndex = current });
    const TVEpgRowPlan row = TVEpgRowPlanner::plan(channel, active, schedule, eight, language);
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas.
    QCOMPARE((QStringList { describe(row.now), describe(row.next), describe(row.later) }), cells);
    QCOMPARE(row.channelID, channel.id);
    QCOMPARE(row.number, QStringLiteral("07"));
    QCOMPARE(row.isActive, active);
    QCOMPARE(row.badge, badge(kind, language));
    // Only the en dash of the range is required, so the test does not fix how the times are
    // written.
    if (schedule && schedule->now)
        QVERIFY(row.now.timeRange.contains(QChar(0x2013)));
}

// The channel's name differs from the guide's display name, so the match can only come from
// epgChannelID.
void TestEpgRowPlanner::rowLooksTheChannelUpInALoadedGuide()
{
    // At 20:00 the first programme is 30 of its 60 minutes in, hence 0.5. Nothing follows the
    // second one, which leaves later to the placeholder.
    const QByteArray guide = R"(<?xml version="1.0" encoding="UTF-8"?>
<tv>
  <channel id="news.tr"><display-name>Haber 7</display-name></channel>
  <programme channel="news.tr" start="20261214193000 +0000" stop="20261214203000 +0000"><title>Evening News</title></programme>
  <programme channel="news.tr" start="20261214203000 +0000" stop="20261214204000 +0000"><title>Weather</title></programme>
</tv>)";
    const XMLTVGuideIndex index = XMLTVParser::parse(guide);
    const TVChannel byID = TVChannel::make({ .id = QUuid::createUuid(),
        .name = "Other name",
        .sourceKind = TVChannelSourceKind::iptvStream,
        .epgChannelID = QStringLiteral("news.tr") });
    const TVEpgRowPlan row = TVEpgRowPlanner::plan(byID, true, index, eight, NimbLanguage::en);
    QCOMPARE(describe(row.now), QStringLiteral("xmltv:Evening News * p=0.5 -> channel"));
    QCOMPARE(describe(row.next), QStringLiteral("xmltv:Weather -> channel"));
    QCOMPARE(describe(row.later), QStringLiteral("placeholder:— -> channel"));

    // A channel the guide does not know keeps its own list.
    const TVChannel unknown = TVChannel::make(
        { .id = QUuid::createUuid(), .name = "Elsewhere", .sourceKind = TVChannelSourceKind::iptvStream });
    // Neither name nor id matches and the channel has no programmes, so the now cell falls through
    // to the placeholder.
    QCOMPARE(TVEpgRowPlanner::plan(unknown, false, index, eight, NimbLanguage::en).now.kind,
        TVEpgCellPlan::Kind::placeholder);
}

NIMB_TEST_GUILESS_MAIN(TestEpgRowPlanner)
#include "tst_epg_row_planner.moc"
