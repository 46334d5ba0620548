#pragma once
// TVStageNowShowing: what the main stage shows, as the views read it: the
// active profile channel with its place in the line-up, the programme, the
// broadcast's display name and the control bar's live title, and whether the
// programme is a favourite and the world channel is pinned. TVStageController
// keeps the record it published last and announces each property whose value
// differs in a new one.
//
// Threading: a plain value, any thread.

#include "TVChannel.h"

#include <QString>

#include <optional>

struct TVStageNowShowing
{
    std::optional<int> channelIndex;
    std::optional<TVChannel> channel;
    std::optional<TVProgram> program;
    QString broadcastDisplayName;
    QString liveBroadcastTitle;
    bool isProgramFavorite = false;
    bool isWorldChannelPinned = false;
};
