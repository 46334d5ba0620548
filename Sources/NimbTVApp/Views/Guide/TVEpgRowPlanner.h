#pragma once
// What one row of the broadcast guide shows and does: the channel cell and the
// now / next / later cells. Each programme cell takes the channel's XMLTV
// entry when the channel has a schedule holding it, else the channel's own
// programme list, else a placeholder; only the active row's now cell is on
// air (its placeholder too). Cells say what a click tunes: XMLTV and placeholder-only cells tune the
// channel as it is, a programme cell its programme from the beginning.
//
// The guide's list model asks for a row when a row comes into view and again
// on each progress tick; nothing is cached here.
//
// Threading: pure functions, any thread.

#include "NimbLanguage.h"
#include "TVChannel.h"
#include "XMLTVGuide.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

struct TVEpgCellPlan
{
    enum class Kind { xmltv, program, placeholder };
    Kind kind = Kind::placeholder;
    QString title; // the entry's or programme's title, or the placeholder text
    QString timeRange; // XMLTV: "20:00–21:30"; else empty
    QString detail; // programme: "● LIVE" or its duration; else empty
    bool detailIsLive = false;
    QString creator; // programme: its creator (may be empty)
    bool isOnAir = false;
    bool showProgress = false; // XMLTV now cell
    double progress = 0; // 0...1 at the planning instant
    // What a click tunes: the programme at this index from its beginning, or
    // (without one) the channel as it is.
    std::optional<qint64> programIndex;

    friend bool operator==(const TVEpgCellPlan &, const TVEpgCellPlan &) = default;
};

struct TVEpgRowPlan
{
    QUuid channelID;
    QString number; // "07"
    QString name;
    QString badge; // the source kind's badge in the language
    QString accentHex;
    bool isActive = false;
    bool isLive = false;
    TVEpgCellPlan now;
    TVEpgCellPlan next;
    TVEpgCellPlan later;

    // 0 now, 1 next, anything else later.
    const TVEpgCellPlan &cell(int column) const { return column == 0 ? now : column == 1 ? next : later; }
};

namespace TVEpgRowPlanner {

// `schedule`: the channel's XMLTV schedule at `instant` (XMLTVParser::schedule),
// absent when the guide has none for it.
TVEpgRowPlan plan(const TVChannel &channel, bool isActive, const std::optional<XMLTVChannelSchedule> &schedule,
    const QDateTime &instant, NimbLanguage language);

// The same, looking the schedule up in a loaded guide.
TVEpgRowPlan plan(const TVChannel &channel, bool isActive, const XMLTVGuideIndex &guide, const QDateTime &instant,
    NimbLanguage language);

} // namespace TVEpgRowPlanner
