#pragma once
// TVLibraryInputs: what the library (TVLibraryController) reads from the other
// areas: the stage's programme fill and what it shows, the services' verdicts
// and settings and the walls' saved mosaics. The view model installs one set
// at construction (wireLibrary()).
//
// Threading: GUI thread; every function is called there and reads the other
// areas' state as it is at the call.

#include "NimbTVViewModelTypes.h"
#include "TVProfile.h"
#include "TVStageMoment.h"

#include <QCoroTask>
#include <QUuid>

#include <functional>
#include <optional>

// What the controller reads from the other areas. The view model installs
// them once; an input left empty reads as nothing.
struct TVLibraryInputs
{
    // Fills a channel of the active profile's programmes (forceRefresh: even
    // when it has some); false when it is missing or that failed.
    std::function<QCoro::Task<bool>(QUuid channelID, bool forceRefresh)> populateChannel;
    // The verdict a channel under a running health check had before it.
    std::function<TVChannelHealthStatus(const TVChannel &)> savedHealthStatus;
    // The other areas' part of the library file (settings, mosaics, world).
    std::function<void(TVLibrarySnapshot &)> completeSnapshot;
    // The multiview's saved walls, which packs and the sync file carry.
    std::function<QList<MultiviewMosaicPreset>()> mosaicPresets;
    std::function<void(const QList<MultiviewMosaicPreset> &)> setMosaicPresets;
    // What the main stage shows now (notes and the digest).
    std::function<TVStageMoment()> stageMoment;
    // Why the recorder cannot take a scheduled recording now; none when it can.
    std::function<std::optional<QString>()> recorderRefusal;
    // Whether radio mode is on (daily rules set it).
    std::function<bool()> radioMode;
};
