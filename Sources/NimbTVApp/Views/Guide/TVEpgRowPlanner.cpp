/*
 * Builds a guide row in one pass: the channel's own fields first, then the three programme cells.
 * Each cell chooses its source separately, so one row can mix a scheduled "now" with a "later"
 * from the channel's programme list. xmltvCell and programCell fill in the two forms of cell.
 */
#include "TVEpgRowPlanner.h"

#include "NimbText.h"

namespace {

// Leaves programIndex unset, so a click tunes the channel as it is. Progress is measured only for
// a cell that shows it and is 0 otherwise.
TVEpgCellPlan xmltvCell(const XMLTVProgramEntry &entry, bool showProgress, bool isOnAir, const QDateTime &instant)
{
    TVEpgCellPlan cell;
    cell.kind = TVEpgCellPlan::Kind::xmltv;
    cell.title = entry.title;
    cell.timeRange = entry.formattedTimeRange();
    cell.isOnAir = isOnAir;
    cell.showProgress = showProgress;
    cell.progress = showProgress ? entry.progress(instant) : 0;
    return cell;
}

TVEpgCellPlan programCell(const std::optional<TVProgram> &program, std::optional<qint64> programIndex, bool isOnAir,
    const QString &emptyLabel)
{
    TVEpgCellPlan cell;
    cell.programIndex = programIndex;
    cell.isOnAir = isOnAir;
    // Without a programme the label stands in as the title, and the detail and creator stay empty.
    if (!program) {
        cell.kind = TVEpgCellPlan::Kind::placeholder;
        cell.title = emptyLabel;
        return cell;
    }
    cell.kind = TVEpgCellPlan::Kind::program;
    cell.title = program->title;
    cell.detailIsLive = program->isLive;
    cell.detail = program->isLive ? QStringLiteral("● LIVE") : program->formattedDuration();
    cell.creator = program->creator;
    return cell;
}

} // namespace

namespace TVEpgRowPlanner {

TVEpgRowPlan plan(const TVChannel &channel, bool isActive, const std::optional<XMLTVChannelSchedule> &schedule,
    const QDateTime &instant, NimbLanguage language)
{
    TVEpgRowPlan row;
    row.channelID = channel.id;
    row.number = channel.formattedNumber();
    row.name = channel.name;
    row.badge = badge(channel.sourceKind, language);
    row.accentHex = channel.accentHex;
    row.isActive = isActive;
    row.isLive = channel.isLiveChannel();

    const qint64 count = channel.programs.size();
    const qint64 current = channel.currentProgramIndex;
    const QString dash = QStringLiteral("—");

    if (schedule && schedule->now)
        row.now = xmltvCell(*schedule->now, true, isActive, instant);
    else
        row.now = programCell(channel.currentProgram(), current, isActive,
            nimbText(
                QStringLiteral("Click to load broadcast"), QStringLiteral("Yayını yüklemek için tıklayın"), language));

    // The index wraps round: with 5 programmes and current 4, next is (4 + 1) % 5 = 0. A single
    // programme gives no index, as the step would land on itself.
    if (schedule && schedule->next)
        row.next = xmltvCell(*schedule->next, false, false, instant);
    else
        row.next = programCell(channel.nextProgram(),
            count >= 2 ? std::optional<qint64>((current + 1) % count) : std::nullopt, false,
            row.isLive ? nimbText(QStringLiteral("24/7 Live Stream"), QStringLiteral("7/24 Canlı Yayın"), language)
                       : dash);

    // Needs three programmes: with two, a step of 2 would come back to the current one. With 3
    // programmes and current 2, later is (2 + 2) % 3 = 1.
    if (schedule && schedule->later)
        row.later = xmltvCell(*schedule->later, false, false, instant);
    else
        row.later = programCell(channel.laterProgram(),
            count >= 3 ? std::optional<qint64>((current + 2) % count) : std::nullopt, false, dash);
    return row;
}

TVEpgRowPlan plan(const TVChannel &channel, bool isActive, const XMLTVGuideIndex &guide, const QDateTime &instant,
    NimbLanguage language)
{
    return plan(channel, isActive, XMLTVParser::schedule(channel, guide, instant), instant, language);
}

} // namespace TVEpgRowPlanner
