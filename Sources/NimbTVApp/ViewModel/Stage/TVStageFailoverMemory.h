#pragma once
// TVStageFailoverMemory: what the main stage's failover has tried for the
// channel on it (plain http addresses, YouTube fallback channels) and the
// reconnects counted; a new channel starts them afresh. While it re-tunes the
// stage itself, the overlays the viewer has open (the atlas, the guide, quick
// jump) stay open: only a tune the viewer chose closes them.
//
// Threading: a plain value, any thread.

#include <QSet>
#include <QString>

struct TVStageFailoverMemory
{
    int reconnectAttemptCount = 0;
    QSet<QString> triedHTTPFallbackURLs;
    QSet<QString> triedYouTubeFallbackChannelIDs;
    bool retuning = false; // the failover, not the viewer, is tuning the stage now
};
