#pragma once
// TVStageFailoverMemory: what the main stage's failover has tried for the
// channel on it (plain http addresses, YouTube fallback channels) and the
// reconnects counted; a new channel starts them afresh.
//
// Threading: a plain value, any thread.

#include <QSet>
#include <QString>

struct TVStageFailoverMemory
{
    int reconnectAttemptCount = 0;
    QSet<QString> triedHTTPFallbackURLs;
    QSet<QString> triedYouTubeFallbackChannelIDs;
};
