// The channel list: its rows, the profile channel menus of the tiles and the
// quick-jump palette.

#include "NimbTVViewModel.h"
#include "TVLibraryController.h"

#include "NimbJson.h"
#include "TVChromeUIState.h"
#include "TVMultiviewController.h"
#include "TVServicesController.h"
#include "TVStageController.h"
#include "TVWorldController.h"
#include "TVRecorderService.h"
#include "QuickJumpSearchEngine.h"
#include "TVChannelListModel.h"

#include <algorithm>
#include <type_traits>

// ---------------------------------------------------------------------------
// The channel list's rows: the profile channels of the library's sidebar
// search, with the marks of the stage, the walls, the recorder and the probes.

void NimbTVViewModel::refreshChannelRows()
{
    // The marks are gathered afresh on each call and handed to the model together with the rows,
    // so nothing from an earlier layout or recording is left over.
    TVChannelListModel::Marks marks;
    marks.activeChannelID = m_library->stageChannel().activeChannelID;
    marks.isMultiview = m_multiview->multiviewLayout() != MultiviewLayout::single;
    marks.focusedSlotIndex = m_multiview->focusedSlotIndex();
    if (marks.isMultiview) {
        // Tile numbers start at 1 and the first tile showing a channel wins: a channel in the
        // second and fourth tiles is marked 2. Empty entries and tiles without a channel are
        // skipped but still use up their number.
        const QList<TVSlotPlayer *> players = m_multiview->visibleMultiviewSlots();
        for (int i = 0; i < players.size(); ++i)
            if (players.at(i) && players.at(i)->channelID() && !marks.slotNumbers.contains(*players.at(i)->channelID()))
                marks.slotNumbers.insert(*players.at(i)->channelID(), i + 1);
        marks.focusedSlotChannelID = m_multiview->focusedPlayerSlot()->channelID();
    }
    if (m_recorder && m_recorder->isRecording())
        marks.recordingChannelKey = m_recorder->recordingChannelKey().value_or(QString());
    marks.latenciesMs = m_services->iptvLatenciesMs();
    const QList<TVChannel> &channels = m_library->sidebarSearch()->shownSidebarSearch().profileChannels;
    // The earliest moment at which a title in the rows goes out of date. It stays invalid when the
    // guide is empty or no channel has a programme now or next, and then no timer is armed.
    QDateTime turn;
    if (const XMLTVGuideIndex &guide = m_library->xmltvScheduleIndex(); !guide.isEmpty()) {
        // One reading of the clock serves the whole list, so two rows cannot be judged at
        // different moments.
        const QDateTime at = now();
        // With programmes ending at 21:00 and 20:30, turn ends up at 20:30. Invalid dates are
        // passed over, as one of them would otherwise hide the real turn.
        const auto earliest = [&turn](const QDateTime &instant) {
            if (instant.isValid() && (!turn.isValid() || instant < turn))
                turn = instant;
        };
        for (const TVChannel &channel : channels) {
            const auto schedule = XMLTVParser::schedule(channel, guide, at);
            if (!schedule)
                continue;
            // A running programme gives the title and its end as the turn. In a gap the row gets
            // no title, but the start of the next programme still counts, so that its title
            // appears on time.
            if (schedule->now) {
                marks.guideTitles.insert(channel.id, schedule->now->title);
                earliest(schedule->now->endDate);
            } else if (schedule->next) {
                earliest(schedule->next->startDate);
            }
        }
    }
    m_channelsModel->setChannels(channels, marks);
    armChannelRowsGuideTurn(turn);
}

// Keeps at most one wait for the next guide change. A new turn replaces the old wait, and an
// invalid one only cancels it.
void NimbTVViewModel::armChannelRowsGuideTurn(const QDateTime &turn)
{
    // Rows refreshed after the teardown must not start a timer again.
    if (m_didTearDown)
        return;
    // Rows are refreshed for many reasons besides the guide, and an unchanged turn leaves the wait
    // already running as it is.
    if (m_channelRowsGuideTurnTask && turn == m_channelRowsGuideTurnAt)
        return;
    cancelTask(m_channelRowsGuideTurnTask);
    m_channelRowsGuideTurnTask.reset();
    m_channelRowsGuideTurnAt = turn;
    if (!turn.isValid())
        return;
    // A guide of next week waits in steps of an hour.
    const qint64 ms = std::clamp<qint64>(now().msecsTo(turn), 0, 3600 * 1000);
    TVTaskHandle token = makeTaskHandle();
    m_channelRowsGuideTurnTask = token;
    m_timers->start(int(ms), [self = QPointer<NimbTVViewModel>(this), token] {
        if (!self || token->isCancelled())
            return;
        // Cleared before the refresh, which may come back with the same turn. For a turn three
        // hours away the first wait ends after one hour, and with the task still set the test for
        // an unchanged turn would return without arming the next wait.
        self->m_channelRowsGuideTurnTask.reset();
        self->refreshChannelRows();
    });
}

// ---------------------------------------------------------------------------
// Quick jump: the palette's search index, its chosen result acted on by its
// kind (a result in another profile switches first, after the PIN when the
// active profile is locked), and the external playback toggle.

void NimbTVViewModel::rebuildQuickJumpSearchIndex()
{
    // The captures are copies, so the build reads nothing from the view model or its controllers
    // while it runs. Without a world catalogue that part of the index is built from an empty list.
    m_quickJumpIndexSlot
        .rebuild([profiles = m_library->profiles(), presets = m_multiview->mosaicPresets(),
                     world = m_world->worldCatalog() ? m_world->worldCatalog()->channels : QList<WorldIPTVChannel>(),
                     countries = QHash<QString, WorldIPTVCountry>(
                         m_world->worldCountriesByCode().cbegin(), m_world->worldCountriesByCode().cend())] {
            return QuickJumpSearchIndex(profiles, presets, world, countries);
        })
        .then(this, [this] { emit quickJumpSearchIndexChanged(); });
}

void NimbTVViewModel::executeQuickJump(const QuickJumpSearchItem &item)
{
    // Closed before the target is looked up, so the palette goes away even if the target no longer
    // exists.
    m_chrome->setQuickJumpVisible(false);
    QPointer<NimbTVViewModel> self(this);
    std::visit(
        [&](const auto &target) {
            using T = std::decay_t<decltype(target)>;
            if constexpr (std::is_same_v<T, QuickJumpChannelTarget>) {
                // The id is copied out of the target because the library decides when the callback
                // runs, and by then the item passed in by reference may be gone. The callback
                // tests self for the same reason.
                const QUuid channelID = target.channelID;
                m_library->performCrossProfileGuarded(target.profileID, [self, channelID] {
                    if (self)
                        self->m_stage->tuneChannel(channelID);
                });
            } else if constexpr (std::is_same_v<T, QuickJumpProgramTarget>) {
                const QUuid channelID = target.channelID;
                const int programIndex = target.programIndex;
                m_library->performCrossProfileGuarded(target.profileID, [self, channelID, programIndex] {
                    if (self)
                        self->m_stage->tuneChannel(channelID, programIndex, true);
                });
            } else if constexpr (std::is_same_v<T, QuickJumpMosaicTarget>) {
                // Looked up by id at the moment of the choice, since the presets may have changed
                // after the index was built. A preset that is gone does nothing.
                const auto preset = std::find_if(m_multiview->mosaicPresets().cbegin(), m_multiview->mosaicPresets().cend(),
                    [&](const MultiviewMosaicPreset &p) { return p.id == target.presetID; });
                if (preset != m_multiview->mosaicPresets().cend())
                    m_multiview->launchMosaicPreset(*preset); // it guards a change of profile itself
            } else if constexpr (std::is_same_v<T, QuickJumpProfileTarget>) {
                // As from the profile menu: the remembered channel plays, after
                // the PIN when the active profile is locked.
                m_library->requestSwitchProfile(target.profileID);
            } else if constexpr (std::is_same_v<T, QuickJumpWorldChannelTarget>) {
                // The catalogue or the channel may have gone since the index was built, and in
                // both cases nothing is tuned.
                if (!m_world->worldCatalog())
                    return;
                for (const WorldIPTVChannel &channel : m_world->worldCatalog()->channels) {
                    if (channel.id == target.channelID) {
                        m_stage->tuneWorldChannel(channel, 0, false, std::nullopt);
                        return;
                    }
                }
            }
        },
        item.kind);
}

void NimbTVViewModel::toggleAudioOutputPicker()
{
    const bool active = !m_isAudioOutputPickerActive;
    setIsAudioOutputPickerActive(active);
    m_stage->primarySlot()->setExternalPlaybackEnabled(active);
}

// ---------------------------------------------------------------------------
// The active profile's channels as the tiles' menus list them

namespace {

// The one place that sets the keys of a menu entry, so the full list and the lookup of a single
// channel give QML the same shape. The id goes out as text, and profileChannelQml parses such text
// back.
QVariantMap channelMenuEntry(const TVChannel &channel)
{
    return {
        {QStringLiteral("id"), NimbJson::uuidText(channel.id)},
        {QStringLiteral("channelNumber"), channel.channelNumber},
        {QStringLiteral("name"), channel.name},
        {QStringLiteral("accentHex"), channel.accentHex},
    };
}

} // namespace

QVariantList NimbTVViewModel::profileChannelMenuQml() const
{
    const TVProfile profile = m_library->activeProfile();
    QVariantList list;
    list.reserve(profile.channels.size());
    for (const TVChannel &channel : profile.channels)
        list.append(channelMenuEntry(channel));
    return list;
}

QVariantMap NimbTVViewModel::profileChannelQml(const QString &id) const
{
    // Text that is not a UUID parses to a null id, which is answered with an empty map, the same
    // as an id the profile does not hold.
    const QUuid wanted(id);
    if (wanted.isNull())
        return {};
    const TVProfile profile = m_library->activeProfile();
    for (const TVChannel &channel : profile.channels) {
        if (channel.id == wanted)
            return channelMenuEntry(channel);
    }
    return {};
}
