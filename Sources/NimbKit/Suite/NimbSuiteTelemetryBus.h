#pragma once
// The suite's shared board for live state: seven applications publish their
// live status as one JSON file each ("<lower name>-live.json") and any suite
// application one live activity tile ("LiveTiles/<lower name>.json") in the
// shared telemetry folder; readers keep only records that pass the freshness
// test (NimbSuiteFreshness). The session-bus signal
// "com.quenvaris.suite.telemetryUpdated" tells peers that something changed.
// The bus also carries the focus application's dock-hover signal with its
// geometry test, and assembles the virtual-memory summary from the kernel
// (NimbHostMemory) and, while it runs, the memory application's status.
//
// Files are written atomically (0600, in 0700 folders made by the bus). Reading
// never changes a file; records are never expired on disk. Nothing is cached:
// every read reads its file again.
//
// Threading: immutable after construction; every operation may be called from
// any thread at once. Observer handlers run on the GUI thread, one call per
// signal. Errors: none reported; every failure has a quiet outcome (nothing
// read, nothing written), and nothing is logged.

#include "NimbBravaLiveStatus.h"
#include "NimbCadraLiveStatus.h"
#include "NimbLiveActivityTile.h"
#include "NimbMardelLiveStatus.h"
#include "NimbSkarnLiveStatus.h"
#include "NimbSolenLiveStatus.h"
#include "NimbSuiteNotificationCenter.h"
#include "NimbTelvoLiveStatus.h"
#include "NimbVarroLiveStatus.h"
#include "NimbVirtualMemorySummary.h"

#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class NimbSuiteTelemetryBus
{
public:
    static NimbSuiteTelemetryBus &shared();
    // A bus over `baseDirectory` used as it is, or over the shared folder.
    explicit NimbSuiteTelemetryBus(const std::optional<QString> &baseDirectory = std::nullopt);

    static QString telemetryUpdatedNotification(); // "com.quenvaris.suite.telemetryUpdated"
    static QString solenDockHoverNotification();   // "com.quenvaris.suite.solenDockHover"
    // The fixed age limit of the memory application's status in the summary.
    static constexpr double summaryVarroMaxAgeSeconds = 18;

    QString baseDirectory() const { return m_baseDirectory; }
    // The live-status file of one of the seven applications; empty for others.
    QString statusFilePath(NimbSuiteApp app) const;
    QString tileFilePath(NimbSuiteApp app) const;

    // Publishing writes the record (nothing when it cannot be encoded) and, when
    // asked, announces it, even when writing failed. Telvo and Skarn never announce.
    void publishVarroStatus(const NimbVarroLiveStatus &status, bool notifyPeers) const;
    void publishTelvoStatus(const NimbTelvoLiveStatus &status) const;
    void publishSkarnStatus(const NimbSkarnLiveStatus &status) const;
    void publishBravaStatus(const NimbBravaLiveStatus &status, bool notifyPeers) const;
    void publishCadraStatus(const NimbCadraLiveStatus &status, bool notifyPeers) const;
    void publishSolenStatus(const NimbSolenLiveStatus &status, bool notifyPeers) const;
    void publishMardelStatus(const NimbMardelLiveStatus &status, bool notifyPeers) const;

    std::optional<NimbVarroLiveStatus> readVarroStatus(const QDateTime &now, double maxAgeSeconds) const;
    std::optional<NimbTelvoLiveStatus> readTelvoStatus(const QDateTime &now, double maxAgeSeconds) const;
    std::optional<NimbSkarnLiveStatus> readSkarnStatus(const QDateTime &now, double maxAgeSeconds) const;
    std::optional<NimbBravaLiveStatus> readBravaStatus(const QDateTime &now, double maxAgeSeconds) const;
    std::optional<NimbCadraLiveStatus> readCadraStatus(const QDateTime &now, double maxAgeSeconds) const;
    std::optional<NimbSolenLiveStatus> readSolenStatus(const QDateTime &now, double maxAgeSeconds) const;
    std::optional<NimbMardelLiveStatus> readMardelStatus(const QDateTime &now, double maxAgeSeconds) const;

    // Deletes the application's status file (only for the seven); no signal.
    void clearStatus(NimbSuiteApp app) const;

    // A tile that cannot be encoded is neither written nor announced.
    void publishLiveTile(const NimbLiveActivityTile &tile, bool notifyPeers) const;
    void clearLiveTile(NimbSuiteApp app) const;
    // Every fresh tile of "LiveTiles/*.json" (any letter case of the extension,
    // hidden files skipped), higher priority first, then newer first; ties keep
    // the listing order.
    QList<NimbLiveActivityTile> readLiveTiles(const QDateTime &now, double maxAgeSeconds) const;

    static NimbSuiteObserverToken observeTelemetryUpdates(std::function<void()> handler);
    // Posts the dock hover with the target's name, or "none".
    static bool postSolenDockHoverTarget(const std::optional<QString> &target);
    // The handler receives "mini", "studio" (exact text) or nothing.
    static NimbSuiteObserverToken observeSolenDockHover(std::function<void(const std::optional<QString> &)> handler);
    // Which dock target a dragged window is over: the first of mini and studio
    // that contains the dragged frame's centre or covers at least 22 % of its
    // area; targets and frames not larger than 1 point either way are skipped.
    static std::optional<QString> detectDockDropTarget(const QRectF &draggedFrame,
                                                       const std::optional<QRectF> &miniTarget,
                                                       const std::optional<QRectF> &studioTarget);

    // Kernel figures, merged with a fresh (18 s) status of the memory
    // application, else completed by the scan of its mounted sparse disks.
    NimbVirtualMemorySummary readVirtualMemorySummary(const QDateTime &now) const;

    static bool isPIDAlive(qint32 pid);

private:
    template <typename Record>
    void publish(NimbSuiteApp app, const Record &record, bool notifyPeers) const;
    template <typename Record>
    std::optional<Record> read(NimbSuiteApp app, const QDateTime &now, double maxAgeSeconds) const;

    QString m_baseDirectory;
};
