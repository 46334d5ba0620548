#pragma once
// TVStageMoment: what the main stage shows at the moment a note is kept or a
// catch-up digest is built; the view model fills it for the library.
//
// Threading: a plain value, any thread.

#include "TVChannel.h"
#include "TVPlaybackRecords.h"
#include "WorldIPTVChannel.h"

#include <QList>

#include <optional>

struct TVStageMoment
{
    std::optional<WorldIPTVChannel> worldChannel;
    std::optional<TVProgram> program;
    std::optional<TVSubtitleCue> primaryCue;
    std::optional<TVSubtitleCue> secondaryCue;
    QList<TVSubtitleCue> primaryCues;
    QList<TVSubtitleCue> secondaryCues;
    QList<TVChapter> chapters;
    double position = 0; // seconds into the programme (not finite or negative: none)
    bool isLive = false;
};
