#pragma once
// TVWorldHealthCheck: one run of the check of the visible world channels. The
// streams of each channel are probed in order (at most maxStreamsProbed, stopping
// at the first that works); the run counts the channels found working and
// offline, the backup streams that moved to the front, and keeps each channel
// corrected by its verdict. TVWorldController starts the probes (at most
// maxChannelsInFlight channels at a time) and applies the verdicts.
//
// A probe that got no answer at all (time-out, network down) is no verdict: it
// leaves the channel's health as it was and counts neither as working nor as
// offline, so a passing network fault never marks good channels dead.
//
// Threading: GUI thread; probe() is a QCoro coroutine on it that ends early
// when the health service is gone.
// Ownership: a value shared by the run's probes; the service is not owned.
// Error contract: nothing throws.

#include "NimbLanguage.h"
#include "NimbTVViewModelTypes.h"
#include "WorldIPTVChannel.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <optional>

class IPTVHealthService;

struct TVWorldHealthCheck
{
    static constexpr int maxChannelsInFlight = 8;
    static constexpr qsizetype maxStreamsProbed = 4;

    // What the streams of one channel answered.
    struct Verdict
    {
        WorldIPTVChannel channel;
        std::optional<int> workingIndex;
        QSet<qint64> deadIndices; // streams with a verdict of dead
    };
    static QCoro::Task<Verdict> probe(QPointer<IPTVHealthService> health, WorldIPTVChannel channel);

    TVTaskHandle token;
    QList<WorldIPTVChannel> channels;
    qsizetype nextToStart = 0;
    int running = 0;
    int working = 0;
    int offline = 0;
    int promoted = 0;
    QHash<QString, WorldIPTVChannel> corrected;

    // Counts a channel's verdict and keeps the channel it corrects; the local
    // health it gives the channel, none when the probe found no verdict.
    std::optional<TVChannelHealthStatus> take(const Verdict &verdict);
    // "Verified 12 channels: 9 working (2 backup mirrors promoted to #1), 3 offline"
    QString summary(NimbLanguage language) const;
};
