// Quick jump: the palette's chosen result acted on by its kind, and the guard
// every action that leaves the active profile goes through: a PIN-locked
// profile is left only after its PIN. Also the external playback toggle.

#include "NimbTVViewModel.h"
#include "TVLibraryController.h"
#include "TVMultiviewController.h"
#include "TVStageController.h"

#include "NimbText.h"
#include "TVChromeUIState.h"
#include "TVQuickJumpSearch.h"
#include "TVWorldController.h"

#include <type_traits>

// Builds a new search index from the profiles, mosaics and world catalog as they are now, and
// emits the change signal when the build has finished.
void NimbTVViewModel::rebuildQuickJumpSearchIndex()
{
    // The inputs are captured by value, so the builder works on its own lists even if the library
    // changes meanwhile. Without a loaded catalog the world list is empty, and the index still
    // covers profiles and mosaics.
    m_quickJumpIndexSlot
        .rebuild([profiles = m_library->profiles(), presets = m_multiview->mosaicPresets(),
                     world = m_world->worldCatalog() ? m_world->worldCatalog()->channels : QList<WorldIPTVChannel>(),
                     countries = QHash<QString, WorldIPTVCountry>(
                         m_world->worldCountriesByCode().cbegin(), m_world->worldCountriesByCode().cend())] {
            return QuickJumpSearchIndex(profiles, presets, world, countries);
        })
        .then(this, [this] { emit quickJumpSearchIndexChanged(); });
}

// Closes the palette, then acts by the kind of target held in the item. The kinds have different
// fields, so the branch is chosen at compile time; a plain if would not compile for all of them.
void NimbTVViewModel::executeQuickJump(const QuickJumpSearchItem &item)
{
    m_chrome->setQuickJumpVisible(false);
    QPointer<NimbTVViewModel> self(this);
    std::visit(
        [&](const auto &target) {
            using T = std::decay_t<decltype(target)>;
            if constexpr (std::is_same_v<T, QuickJumpChannelTarget>) {
                // The id is copied out because the guarded action may run after a PIN, when the
                // item passed by reference may no longer exist.
                const QUuid channelID = target.channelID;
                m_library->performCrossProfileGuarded(target.profileID, [self, channelID] {
                    if (self)
                        self->m_stage->tuneChannel(channelID);
                });
            } else if constexpr (std::is_same_v<T, QuickJumpProgramTarget>) {
                const QUuid channelID = target.channelID;
                // Copied for the same reason as the channel id.
                const int programIndex = target.programIndex;
                m_library->performCrossProfileGuarded(target.profileID, [self, channelID, programIndex] {
                    if (self)
                        self->m_stage->tuneChannel(channelID, programIndex, true);
                });
            } else if constexpr (std::is_same_v<T, QuickJumpMosaicTarget>) {
                const auto preset = std::find_if(m_multiview->mosaicPresets().cbegin(), m_multiview->mosaicPresets().cend(),
                    [&](const MultiviewMosaicPreset &p) { return p.id == target.presetID; });
                // The index may be older than the preset list. A mosaic deleted since then is not
                // found, and nothing happens.
                if (preset != m_multiview->mosaicPresets().cend())
                    m_multiview->launchMosaicPreset(*preset); // it guards a change of profile itself
            } else if constexpr (std::is_same_v<T, QuickJumpProfileTarget>) {
                // As from the profile menu: the remembered channel plays, after
                // the PIN when the active profile is locked.
                m_library->requestSwitchProfile(target.profileID);
            } else if constexpr (std::is_same_v<T, QuickJumpWorldChannelTarget>) {
                // The catalog is looked up again at the moment of choice. If it is absent, or no
                // longer has this id, the choice does nothing.
                if (!m_world->worldCatalog())
                    return;
                for (const WorldIPTVChannel &channel : m_world->worldCatalog()->channels) {
                    if (channel.id == target.channelID) {
                        // No profile is changed for a world channel, so this does not go through
                        // the PIN guard used for channels and programmes.
                        m_stage->tuneWorldChannel(channel, 0, false, std::nullopt);
                        return;
                    }
                }
            }
        },
        item.kind);
}

void NimbTVViewModel::toggleAirPlayPicker()
{
    const bool active = !m_isAirPlayPickerActive;
    setIsAirPlayPickerActive(active);
    // The slot gets the same value as the published flag, so the two move together.
    m_stage->primarySlot()->setExternalPlaybackEnabled(active);
}
