/*
 * Keeps one JSON file per application for live status and one for its tile, and reads them back
 * only while fresh. The typed publish and read methods for each application pass through the
 * private templates publish() and read(), which share the path rules of statusFilePath(). Tiles
 * follow the same path of encoding, private write and optional signal, but are read back as a
 * sorted list. readVirtualMemorySummary() builds on the status of NimbVarro and fills gaps with
 * kernel figures. The sole state is the base directory, so every answer depends on the files at
 * that moment.
 */
#include "NimbSuiteTelemetryBus.h"

#include "NimbHostMemory.h"
#include "NimbSuiteFolders.h"
#include "NimbSuiteFreshness.h"
#include "NimbSuiteJson.h"
#include "NimbVarroSparseDisks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// The one list of applications with a status file. An application left out here gets an empty path
// from statusFilePath(), and clearStatus() does nothing for it.
bool hasLiveStatus(NimbSuiteApp app)
{
    switch (app) {
    case NimbSuiteApp::nimbVarro:
    case NimbSuiteApp::nimbTelvo:
    case NimbSuiteApp::nimbSkarn:
    case NimbSuiteApp::nimbBrava:
    case NimbSuiteApp::nimbCadra:
    case NimbSuiteApp::nimbSolen:
    case NimbSuiteApp::nimbMardel:
        return true;
    default:
        return false;
    }
}

// A file that cannot be opened gives nothing, while an empty file gives empty bytes, which are
// left to the parser. An empty path cannot be opened either, so reading an application without a
// status ends here.
std::optional<QByteArray> readWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Record needs a static fromJson() that takes the parsed object; text that does not parse never
// reaches it.
template <typename Record>
std::optional<Record> decoded(const QByteArray &bytes)
{
    const auto object = NimbSuiteJson::parseObject(bytes);
    if (!object)
        return std::nullopt;
    return Record::fromJson(*object);
}

} // namespace

NimbSuiteTelemetryBus &NimbSuiteTelemetryBus::shared()
{
    // Created on first use over the shared folder; the language makes this initialisation happen
    // once even when several threads arrive together.
    static NimbSuiteTelemetryBus bus;
    return bus;
}

NimbSuiteTelemetryBus::NimbSuiteTelemetryBus(const std::optional<QString> &baseDirectory)
    : m_baseDirectory(baseDirectory ? *baseDirectory : NimbSuiteFolders::telemetryDirectory())
{ }

QString NimbSuiteTelemetryBus::telemetryUpdatedNotification()
{
    return QStringLiteral("com.quenvaris.suite.telemetryUpdated");
}

QString NimbSuiteTelemetryBus::solenDockHoverNotification()
{
    return QStringLiteral("com.quenvaris.suite.solenDockHover");
}

// For example, NimbVarro gives "<base>/nimbvarro-live.json".
QString NimbSuiteTelemetryBus::statusFilePath(NimbSuiteApp app) const
{
    if (!hasLiveStatus(app))
        return {};
    return m_baseDirectory + QLatin1Char('/') + NimbSuiteApps::lowerName(app) + QStringLiteral("-live.json");
}

QString NimbSuiteTelemetryBus::tileFilePath(NimbSuiteApp app) const
{
    return m_baseDirectory + QStringLiteral("/LiveTiles/") + NimbSuiteApps::lowerName(app) + QStringLiteral(".json");
}

// The body of all typed publish methods. The folder is made first because the file is written into
// it, and a record that cannot be encoded leaves the file of an earlier publish in place. The
// template is defined here and not in the header, so its callers must stay in this source file.
template <typename Record>
void NimbSuiteTelemetryBus::publish(NimbSuiteApp app, const Record &record, bool notifyPeers) const
{
    NimbSuiteFolders::ensurePrivateFolder(m_baseDirectory);
    if (const auto bytes = record.toJson())
        NimbSuiteFolders::writePrivateFile(statusFilePath(app), *bytes);
    if (notifyPeers)
        NimbSuiteNotificationCenter::post(telemetryUpdatedNotification());
}

// The body of all typed read methods. A missing file, unreadable JSON and a stale record all give
// nothing, so a caller cannot tell them apart. Age is measured against the caller's now, which
// lets several reads share one moment.
template <typename Record>
std::optional<Record> NimbSuiteTelemetryBus::read(NimbSuiteApp app, const QDateTime &now, double maxAgeSeconds) const
{
    const auto bytes = readWhole(statusFilePath(app));
    if (!bytes)
        return std::nullopt;
    const auto record = decoded<Record>(*bytes);
    if (!record || !record->isFresh(now, maxAgeSeconds))
        return std::nullopt;
    return record;
}

void NimbSuiteTelemetryBus::publishVarroStatus(const NimbVarroLiveStatus &status, bool notifyPeers) const
{
    publish(NimbSuiteApp::nimbVarro, status, notifyPeers);
}

void NimbSuiteTelemetryBus::publishTelvoStatus(const NimbTelvoLiveStatus &status) const
{
    publish(NimbSuiteApp::nimbTelvo, status, false);
}

void NimbSuiteTelemetryBus::publishSkarnStatus(const NimbSkarnLiveStatus &status) const
{
    publish(NimbSuiteApp::nimbSkarn, status, false);
}

void NimbSuiteTelemetryBus::publishBravaStatus(const NimbBravaLiveStatus &status, bool notifyPeers) const
{
    publish(NimbSuiteApp::nimbBrava, status, notifyPeers);
}

void NimbSuiteTelemetryBus::publishCadraStatus(const NimbCadraLiveStatus &status, bool notifyPeers) const
{
    publish(NimbSuiteApp::nimbCadra, status, notifyPeers);
}

void NimbSuiteTelemetryBus::publishSolenStatus(const NimbSolenLiveStatus &status, bool notifyPeers) const
{
    publish(NimbSuiteApp::nimbSolen, status, notifyPeers);
}

void NimbSuiteTelemetryBus::publishMardelStatus(const NimbMardelLiveStatus &status, bool notifyPeers) const
{
    publish(NimbSuiteApp::nimbMardel, status, notifyPeers);
}

std::optional<NimbVarroLiveStatus> NimbSuiteTelemetryBus::readVarroStatus(const QDateTime &now, double maxAge) const
{
    return read<NimbVarroLiveStatus>(NimbSuiteApp::nimbVarro, now, maxAge);
}

std::optional<NimbTelvoLiveStatus> NimbSuiteTelemetryBus::readTelvoStatus(const QDateTime &now, double maxAge) const
{
    return read<NimbTelvoLiveStatus>(NimbSuiteApp::nimbTelvo, now, maxAge);
}

std::optional<NimbSkarnLiveStatus> NimbSuiteTelemetryBus::readSkarnStatus(const QDateTime &now, double maxAge) const
{
    return read<NimbSkarnLiveStatus>(NimbSuiteApp::nimbSkarn, now, maxAge);
}

std::optional<NimbBravaLiveStatus> NimbSuiteTelemetryBus::readBravaStatus(const QDateTime &now, double maxAge) const
{
    return read<NimbBravaLiveStatus>(NimbSuiteApp::nimbBrava, now, maxAge);
}

std::optional<NimbCadraLiveStatus> NimbSuiteTelemetryBus::readCadraStatus(const QDateTime &now, double maxAge) const
{
    return read<NimbCadraLiveStatus>(NimbSuiteApp::nimbCadra, now, maxAge);
}

std::optional<NimbSolenLiveStatus> NimbSuiteTelemetryBus::readSolenStatus(const QDateTime &now, double maxAge) const
{
    return read<NimbSolenLiveStatus>(NimbSuiteApp::nimbSolen, now, maxAge);
}

std::optional<NimbMardelLiveStatus> NimbSuiteTelemetryBus::readMardelStatus(const QDateTime &now, double maxAge) const
{
    return read<NimbMardelLiveStatus>(NimbSuiteApp::nimbMardel, now, maxAge);
}

void NimbSuiteTelemetryBus::clearStatus(NimbSuiteApp app) const
{
    // The guard keeps an empty path away from the removal. The result of the removal is ignored,
    // so clearing a status that was never published is harmless.
    if (hasLiveStatus(app))
        QFile::remove(statusFilePath(app));
}

void NimbSuiteTelemetryBus::publishLiveTile(const NimbLiveActivityTile &tile, bool notifyPeers) const
{
    NimbSuiteFolders::ensurePrivateFolder(m_baseDirectory + QStringLiteral("/LiveTiles"));
    const auto bytes = tile.toJson();
    if (!bytes)
        return;
    // The file is named after the tile's application, so a second tile of the same application
    // replaces the first.
    NimbSuiteFolders::writePrivateFile(tileFilePath(tile.app), *bytes);
    if (notifyPeers)
        NimbSuiteNotificationCenter::post(telemetryUpdatedNotification());
}

void NimbSuiteTelemetryBus::clearLiveTile(NimbSuiteApp app) const
{
    QFile::remove(tileFilePath(app));
}

QList<NimbLiveActivityTile> NimbSuiteTelemetryBus::readLiveTiles(const QDateTime &now, double maxAgeSeconds) const
{
    const QDir folder(m_baseDirectory + QStringLiteral("/LiveTiles"));
    QList<NimbLiveActivityTile> tiles;
    // The folder may not exist until a first tile is published; that counts as no tiles.
    if (!folder.exists())
        return tiles;
    // No sorting is asked of the listing, because the tiles are put in order below by their
    // contents.
    for (const QFileInfo &entry : folder.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort)) {
        if (entry.suffix().toLower() != QLatin1String("json"))
            continue;
        // A file may vanish between the listing and this read; it is skipped so that one bad entry
        // does not cost the others.
        const auto bytes = readWhole(entry.filePath());
        if (!bytes)
            continue;
        const auto tile = decoded<NimbLiveActivityTile>(*bytes);
        if (tile && tile->isFresh(now, maxAgeSeconds))
            tiles << *tile;
    }
    // Priority decides before age: priority 5 stamped 10:00 comes before priority 3 stamped 10:05,
    // and of two tiles with priority 3 the newer comes first. The sort must be stable for equal
    // tiles to keep their listing order.
    std::stable_sort(tiles.begin(), tiles.end(), [](const NimbLiveActivityTile &a, const NimbLiveActivityTile &b) {
        if (a.priority != b.priority)
            return a.priority > b.priority;
        return a.timestamp > b.timestamp;
    });
    return tiles;
}

// The signal's contents are not passed on, so a handler has to read the statuses or tiles it needs
// again. An empty handler is accepted and ignored.
NimbSuiteObserverToken NimbSuiteTelemetryBus::observeTelemetryUpdates(std::function<void()> handler)
{
    return NimbSuiteNotificationCenter::observe(telemetryUpdatedNotification(),
                                                [handler](const NimbSuiteNotification &) {
                                                    if (handler)
                                                        handler();
                                                });
}

bool NimbSuiteTelemetryBus::postSolenDockHoverTarget(const std::optional<QString> &target)
{
    // "none" stands for no target in the signal's text; the observer below has no case for it and
    // so turns it back into an empty optional.
    return NimbSuiteNotificationCenter::post(solenDockHoverNotification(), target.value_or(QStringLiteral("none")));
}

NimbSuiteObserverToken NimbSuiteTelemetryBus::observeSolenDockHover(
    std::function<void(const std::optional<QString> &)> handler)
{
    return NimbSuiteNotificationCenter::observe(solenDockHoverNotification(),
                                                [handler](const NimbSuiteNotification &notification) {
                                                    // Stays empty for "none" and for any unknown text,
                                                    // so the handler gets no name that it does not
                                                    // expect.
                                                    std::optional<QString> target;
                                                    if (notification.object == QLatin1String("mini"))
                                                        target = QStringLiteral("mini");
                                                    else if (notification.object == QLatin1String("studio"))
                                                        target = QStringLiteral("studio");
                                                    if (handler)
                                                        handler(target);
                                                });
}

// Tests the dragged frame against each target by its centre first and by covered area second. A
// 100 x 100 frame at (0, 0) and a 200 x 100 target starting at x = 70 overlap by 30 x 100, which
// is 0.30 of the frame and a match; starting at x = 80 the share is 0.20 and there is none.
std::optional<QString> NimbSuiteTelemetryBus::detectDockDropTarget(const QRectF &dragged,
                                                                   const std::optional<QRectF> &miniTarget,
                                                                   const std::optional<QRectF> &studioTarget)
{
    const auto matches = [&](const QRectF &target) {
        // Also keeps the division below away from a zero area.
        if (dragged.width() <= 1 || dragged.height() <= 1 || target.width() <= 1 || target.height() <= 1)
            return false;
        const QPointF centre = dragged.center();
        // Half-open on the far edges: a point on the maximum x or y is outside.
        if (target.left() <= centre.x() && centre.x() < target.right() && target.top() <= centre.y()
            && centre.y() < target.bottom())
            return true;
        const QRectF overlap = target.intersected(dragged);
        if (overlap.isEmpty())
            return false;
        // The share is of the dragged frame, not of the target. A 40 x 40 target inside a 200 x
        // 200 frame reaches only 0.04, so it is matched through the centre test alone.
        return overlap.width() * overlap.height() / (dragged.width() * dragged.height()) >= 0.22;
    };
    // Mini is asked first and so wins when both targets match.
    if (miniTarget && matches(*miniTarget))
        return QStringLiteral("mini");
    if (studioTarget && matches(*studioTarget))
        return QStringLiteral("studio");
    return std::nullopt;
}

NimbVirtualMemorySummary NimbSuiteTelemetryBus::readVirtualMemorySummary(const QDateTime &now) const
{
    // Read in either case, since the kernel figures also fill the gaps of a fresh status.
    const NimbHostMemoryFigures k = NimbHostMemory::read();
    NimbVirtualMemorySummary s;
    const auto varro = readVarroStatus(now, summaryVarroMaxAgeSeconds);
    // Without a fresh status, the swap file count, disk pool, RAM disk and frozen-application
    // fields are not assigned and keep the values the summary starts with.
    if (!varro) {
        s.physicalTotalBytes = k.physicalTotal;
        s.physicalUsedBytes = k.physicalUsed;
        s.compressedBytes = k.compressed;
        s.swapTotalBytes = k.swapTotal;
        s.swapUsedBytes = k.swapUsed;
        s.swapEncrypted = k.swapEncrypted;
        s.pressureLevel = k.pressureLevel;
        // Scanned only here, because a fresh status brings its own sparse disk figures.
        const NimbSparseDiskScanResult disks = NimbVarroSparseDisks::scan();
        s.mountedSparseDiskCount = disks.count;
        s.sparseDiskVirtualBytes = disks.totalCapacityBytes;
        s.sparseDiskActualBytes = disks.usedBytes;
        s.sparseDiskNames = disks.names;
        return s;
    }
    // A figure of zero or less counts as absent and the kernel's is used: 0 in the status and 16
    // GiB from the kernel give 16 GiB. Each field is chosen by itself, so total and used may come
    // from different sources.
    s.physicalTotalBytes = varro->physicalTotalBytes > 0 ? varro->physicalTotalBytes : k.physicalTotal;
    s.physicalUsedBytes = varro->physicalUsedBytes > 0 ? varro->physicalUsedBytes : k.physicalUsed;
    s.compressedBytes = varro->compressedBytes > 0 ? varro->compressedBytes : k.compressed;
    // Swap takes the larger of the two sources: 2 GiB in the status and 3 GiB from the kernel give
    // 3 GiB. A machine without swap still gets 0, as both sides are 0.
    s.swapTotalBytes = std::max(varro->swapTotalBytes, k.swapTotal);
    s.swapUsedBytes = std::max(varro->swapUsedBytes, k.swapUsed);
    s.swapFileCount = varro->swapFileCount;
    // Encryption and pressure come from the status alone here, with no fallback to the kernel's
    // values.
    s.swapEncrypted = varro->swapEncrypted;
    s.pressureLevel = varro->pressureLevel;
    // Concluded from a status at most 18 seconds old, not from a look at the process, so it can
    // stay true for a short while after the application has ended.
    s.isNimbVarroRunning = true;
    s.activeDiskPoolCount = varro->activeDiskPoolCount;
    s.diskPoolVirtualBytes = varro->diskPoolVirtualBytes;
    s.diskPoolActualDiskBytes = varro->diskPoolActualDiskBytes;
    s.diskPoolNames = varro->diskPoolNames;
    s.mountedSparseDiskCount = varro->mountedSparseDiskCount;
    s.sparseDiskVirtualBytes = varro->sparseDiskVirtualBytes;
    s.sparseDiskActualBytes = varro->sparseDiskActualBytes;
    s.sparseDiskNames = varro->sparseDiskNames;
    s.mountedRAMDiskCount = varro->mountedRAMDiskCount;
    s.ramDiskTotalBytes = varro->ramDiskTotalBytes;
    s.ramDiskNames = varro->ramDiskNames;
    // NimbSuiteQuickActionsUIState reads this count from the summary to show its thaw button.
    s.frozenAppCount = varro->frozenAppCount;
    s.frozenPIDs = varro->frozenPIDs;
    s.reclaimedFromFrozenBytes = varro->reclaimedFromFrozenBytes;
    return s;
}

bool NimbSuiteTelemetryBus::isPIDAlive(qint32 pid)
{
    return NimbSuiteFreshness::isPIDAlive(pid);
}
