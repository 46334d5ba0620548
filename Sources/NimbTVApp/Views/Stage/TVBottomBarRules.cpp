/*
 * Decides what a playback bar shows and converts between slider positions and seconds behind live.
 * The free functions hold the rules and depend only on their arguments; the rules class passes
 * some of them on as variant lists and strings. The scrub state collects its inputs, emits changed
 * when one differs, and derives the slider values through scrubValues. A drag runs from beginDrag
 * to endDrag, whose result is the distance behind live. The cue texts are read from the stage on
 * demand and announced by its cue signals.
 */
#include "TVBottomBarRules.h"

#include "NimbTVViewModel.h"
#include "TVStageController.h"
#include "TVStageRules.h"
#include "TVSlotPlayer.h"
#include "TVTimeshiftService.h"

#include <algorithm>
#include <cmath>

namespace TVBottomBar {

QString formatTime(double seconds)
{
    // NaN, infinity and negative times are caught before the cast, because converting a non-finite
    // double to an integer is undefined.
    if (!std::isfinite(seconds) || seconds < 0)
        return QStringLiteral("00:00");
    // Fractions are cut, not rounded: 3599.9 reads "59:59", and 3661 reads "1:01:01".
    const qint64 s = qint64(std::trunc(seconds));
    if (s < 3600)
        return QString::asprintf("%02lld:%02lld", s / 60, s % 60);
    return QString::asprintf("%lld:%02lld:%02lld", s / 3600, (s % 3600) / 60, s % 60);
}

SecondRow secondRow(bool primaryIsLive, double duration)
{
    if (primaryIsLive)
        return SecondRow::live;
    // Exactly one second or less gives no row. An infinite duration passes the comparison and
    // counts as on demand.
    return duration > 1 ? SecondRow::onDemand : SecondRow::none; // NaN compares false
}

bool showsBehindLivePair(bool isTimeshiftPlayback, bool isBehindLive)
{
    return isTimeshiftPlayback && isBehindLive;
}

bool showsChapterStrip(int chapterCount, bool primaryIsLive)
{
    return chapterCount > 0 && !primaryIsLive;
}

bool showsScrubberRow(bool primaryIsLive, bool timeshiftEnabled, bool timeshiftAvailable)
{
    return primaryIsLive && timeshiftEnabled && timeshiftAvailable;
}

bool showsSaveLastButton(double currentTime)
{
    return currentTime >= 5;
}

bool showsSpeedMenu(bool primaryIsLive, bool isTimeshiftPlayback, bool isBehindLive)
{
    // A live stream offers speeds only while the rewind buffer plays behind live.
    return !primaryIsLive || (isTimeshiftPlayback && isBehindLive);
}

bool showsForwardButton(bool isTimeshiftPlayback, bool isBehindLive)
{
    return isTimeshiftPlayback && isBehindLive;
}

const QList<double> &speedRates()
{
    // Built once on the first call, so the returned reference stays valid until the program ends.
    static const QList<double> rates{0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 2.5};
    return rates;
}

QString speedLabel(double rate)
{
    return TVStageRules::formatPlaybackRate(float(rate));
}

const QList<int> &bufferMenuMinutes()
{
    static const QList<int> minutes{2, 5, 10, 15, 30};
    return minutes;
}

QString bufferMenuMark(int minutes, int currentMinutes)
{
    return minutes == currentMinutes ? QStringLiteral("✓ ") : QString();
}

// The slider counts up towards live: its right end, window, is live, and 0 is the oldest moment.
// With a reach of 120 and 30 seconds behind, the position is 90; dragging to 60 makes shownBehind
// 60 while behind stays 30.
ScrubValues scrubValues(const ScrubInputs &in)
{
    ScrubValues v;
    // The range runs from live (the buffer's newest moment, the clock's
    // seekable end) back to the oldest moment the rewind player may seek to:
    // the clock's span while it plays the buffer, else the buffered span.
    v.reach = in.isTimeshiftPlayback && in.seekableDuration > 0
                  ? TVSlotPlayer::timeshiftReachSeconds(in.seekableDuration)
                  : TVTimeshiftService::rewindReachSeconds(in.bufferedSeconds);
    // The slider's range is kept at four seconds or more, so it never collapses while the buffer
    // is nearly empty. A reach of 1 at live gives window 4 and position 4.
    v.window = std::max(v.reach, 4.0);
    // The lag is capped at the window, which puts the handle at the left end when playback is
    // further behind than the range. Outside buffer playback the handle rests at live.
    v.behind = in.isTimeshiftPlayback ? std::min(in.behindLiveSeconds, v.window) : 0.0;
    v.position = std::max(v.window - v.behind, 0.0);
    v.shownBehind = in.isScrubbing ? std::max(v.window - in.draftPosition, 0.0) : v.behind;
    return v;
}

bool behindLabelShowsTime(double shownBehind)
{
    return shownBehind > 3;
}

} // namespace TVBottomBar

QVariantList TVBottomBarRules::speedRates() const
{
    QVariantList out;
    for (double rate : TVBottomBar::speedRates())
        out << rate;
    return out;
}

QVariantList TVBottomBarRules::bufferMenuMinutes() const
{
    QVariantList out;
    for (int minutes : TVBottomBar::bufferMenuMinutes())
        out << minutes;
    return out;
}

QString TVBottomBarRules::secondRow(bool primaryIsLive, double duration) const
{
    switch (TVBottomBar::secondRow(primaryIsLive, duration)) {
    case TVBottomBar::SecondRow::live:
        return QStringLiteral("live");
    case TVBottomBar::SecondRow::onDemand:
        return QStringLiteral("onDemand");
    case TVBottomBar::SecondRow::none:
        break;
    }
    // Stands after the switch, so the function also returns a value for an enum value without a
    // case.
    return QStringLiteral("none");
}

// Takes the field by reference so that the setters of the double inputs can share it; an unchanged
// value emits nothing, which spares bindings a needless update.
void TimeshiftScrubUIState::assign(double &field, double v)
{
    if (field == v)
        return;
    field = v;
    emit changed();
}

void TimeshiftScrubUIState::setIsTimeshiftPlayback(bool v)
{
    if (m_in.isTimeshiftPlayback == v)
        return;
    m_in.isTimeshiftPlayback = v;
    emit changed();
}

void TimeshiftScrubUIState::beginDrag()
{
    // The draft starts at the handle's present position, so pressing without moving leaves the
    // shown time unchanged.
    m_in.draftPosition = values().position;
    m_in.isScrubbing = true;
    emit changed();
}

// Turns the released position into seconds behind live: a draft of 90 in a window of 120 returns
// 30, and a draft at or beyond the window returns 0, which is live. It performs no seek itself.
double TimeshiftScrubUIState::endDrag()
{
    // Draft and window are taken before changed is emitted, because directly connected slots run
    // inside the emit and may set new inputs.
    const double draft = m_in.draftPosition;
    const double window = values().window;
    m_in.isScrubbing = false;
    emit changed();
    return std::max(window - draft, 0.0);
}

void TVSubtitleCueTexts::setViewModelObject(QObject *object)
{
    auto *viewModel = qobject_cast<NimbTVViewModel *>(object);
    if (!m_link.relink(viewModel))
        return;
    if (viewModel) {
        // Both cue signals have the same type, so one loop can connect them to the single changed
        // signal.
        for (const auto signal : {&TVStageController::activePrimaryCueChanged, &TVStageController::activeSecondaryCueChanged})
            m_link.keep(connect(viewModel->stage(), signal, this, &TVSubtitleCueTexts::changed));
    }
    emit changed();
}

QString TVSubtitleCueTexts::primaryText() const
{
    const NimbTVViewModel *vm = m_link.get();
    // Either the view model or the cue may be absent; both are checked before the text is read,
    // and an empty string is returned instead.
    return vm && vm->stage()->activePrimaryCue() ? vm->stage()->activePrimaryCue()->text : QString();
}

QString TVSubtitleCueTexts::secondaryText() const
{
    const NimbTVViewModel *vm = m_link.get();
    return vm && vm->stage()->activeSecondaryCue() ? vm->stage()->activeSecondaryCue()->text : QString();
}

bool TVSubtitleCueTexts::hasCue() const
{
    const NimbTVViewModel *vm = m_link.get();
    // Asks whether a cue exists, not whether it has text, so a cue with empty text still counts.
    return vm && (vm->stage()->activePrimaryCue() || vm->stage()->activeSecondaryCue());
}
