#pragma once
// TVStageInputs: what the main stage (TVStageController) reads from the other
// areas: the library, the walls, the world catalog, the services and the
// chrome. The view model installs one set at construction (wireStage()).
//
// Threading: GUI thread; every function is called there and reads the other
// areas' state as it is at the call.

#include "NimbTVViewModelTypes.h"
#include "TVComfortSettings.h"
#include "TVPlaybackRecords.h"
#include "TVProfile.h"
#include "WorldIPTVCatalogSnapshot.h"
#include "WorldIPTVChannelSelection.h"
#include "XMLTVGuide.h"

#include <QDateTime>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

class TVSlotPlayer;

// What the stage reads from the other areas. The view model installs them
// once; an input left empty reads as nothing.
struct TVStageInputs
{
    // The library: the active profile (on the stage's channels), the
    // stage's channel in it, the histories a programme fetch leaves out,
    // and the write of a change to the active profile (programmes, the
    // current programme, a health mark).
    std::function<TVProfile()> activeProfile;
    std::function<std::optional<QUuid>()> stageChannelID;
    std::function<QStringList()> watchedVideoIDs;
    std::function<QStringList()> dislikedVideoIDs;
    std::function<void(const std::function<void(TVProfile &)> &)> writeBackActiveProfile;
    // The favourite programmes, and the guide's schedule of a channel by
    // guide id and name (none without a guide).
    std::function<bool(const QString &programID)> isFavoriteProgram;
    std::function<std::optional<XMLTVChannelSchedule>(const std::optional<QString> &guideID, const QString &name)>
        guideSchedule;
    // The walls: whether a secondary tile has the focus (a plain tune goes
    // there), the layout, the slot with the focus and what the tiles show.
    std::function<bool()> secondarySlotFocused;
    std::function<int()> focusedSlotIndex;
    std::function<MultiviewLayout()> multiviewLayout;
    std::function<bool()> stageMutedByFocus;
    std::function<TVSlotPlayer *()> focusedSlot;
    std::function<TVSlotPlayer *(int slotIndex)> slotPlayer;
    std::function<TVSlotWorldChannelMap()> slotWorldChannels;
    // The world catalog: the filtered list, the catalog, a channel's health
    // as the catalog views show it, a channel by its entry id.
    std::function<WorldIPTVChannelSelection()> worldFilteredList;
    std::function<const std::optional<WorldIPTVCatalogSnapshot> &()> worldCatalog;
    std::function<TVChannelHealthStatus(const WorldIPTVChannel &)> worldChannelHealth;
    std::function<std::optional<WorldIPTVChannel>(const QString &entryID)> worldChannelForEntry;
    std::function<bool(const WorldIPTVChannel &)> worldChannelPinned;
    // The services: comfort settings, the audio processing of a new
    // pipeline, what a clip is named after and where it goes.
    std::function<const TVComfortSettings &()> settings;
    std::function<TVAudioDSPConfig()> audioDSPConfig;
    std::function<QString()> recordingChannelName;
    std::function<QUrl()> recordingsFolder;
    std::function<QDateTime()> now;
};
