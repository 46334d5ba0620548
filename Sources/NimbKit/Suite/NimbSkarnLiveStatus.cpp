/*
 * Converts one status record to JSON and back, and judges its age. toJson() and fromJson() mirror
 * each other key by key, so a key renamed or added in one has to change in the other too. Nothing
 * is clamped on either path.
 */
#include "NimbSkarnLiveStatus.h"

#include "NimbSuiteFreshness.h"
#include "NimbSuiteJson.h"

bool NimbSkarnLiveStatus::isFresh(const QDateTime &now, double maxAgeSeconds) const
{
    // Hands over the sender's process id along with the time, so both fields have to be filled
    // before the check means anything.
    return NimbSuiteFreshness::isFresh(timestamp, senderPID, now, maxAgeSeconds);
}

std::optional<QByteArray> NimbSkarnLiveStatus::toJson() const
{
    NimbSuiteJson::ObjectWriter out;
    out.add(QStringLiteral("timestamp"), timestamp);
    // Widened from 32 bits to the 64-bit type that the counts use.
    out.add(QStringLiteral("senderPID"), qint64(senderPID));
    out.add(QStringLiteral("totalProcessCount"), totalProcessCount);
    out.add(QStringLiteral("unresponsiveCount"), unresponsiveCount);
    out.add(QStringLiteral("problematicCount"), problematicCount);
    out.add(QStringLiteral("unresponsiveAppNames"), unresponsiveAppNames);
    out.add(QStringLiteral("memoryLeakCount"), memoryLeakCount);
    out.add(QStringLiteral("autoFrozenPIDs"), autoFrozenPIDs);
    // The one field that may have no value; fromJson() reads it with optional() to match.
    out.addOptional(QStringLiteral("activeFocusProfileName"), activeFocusProfileName);
    out.add(QStringLiteral("reclaimedFocusBytes"), reclaimedFocusBytes);
    out.add(QStringLiteral("listeningPortCount"), listeningPortCount);
    return out.result();
}

std::optional<NimbSkarnLiveStatus> NimbSkarnLiveStatus::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader in(object);
    NimbSkarnLiveStatus s;
    // One reader sees all the keys in turn. Each value_or() below merely fills the field when a
    // read gives nothing, so that the remaining keys are still read; finish() settles whether the
    // caller gets the status or an error.
    s.timestamp = NimbSuiteJson::requiredDate(in, QStringLiteral("timestamp")).value_or(QDateTime());
    // Read as int to fit the 32-bit field, while the counts are read as qint64.
    s.senderPID = in.required<int>(QStringLiteral("senderPID")).value_or(0);
    s.totalProcessCount = in.required<qint64>(QStringLiteral("totalProcessCount")).value_or(0);
    s.unresponsiveCount = in.required<qint64>(QStringLiteral("unresponsiveCount")).value_or(0);
    s.problematicCount = in.required<qint64>(QStringLiteral("problematicCount")).value_or(0);
    s.unresponsiveAppNames = in.required<QStringList>(QStringLiteral("unresponsiveAppNames")).value_or(QStringList());
    s.memoryLeakCount = in.required<qint64>(QStringLiteral("memoryLeakCount")).value_or(0);
    s.autoFrozenPIDs = NimbSuiteJson::requiredPIDList(in, QStringLiteral("autoFrozenPIDs")).value_or(QList<qint32>());
    s.activeFocusProfileName = in.optional<QString>(QStringLiteral("activeFocusProfileName"));
    s.reclaimedFocusBytes = in.required<qint64>(QStringLiteral("reclaimedFocusBytes")).value_or(0);
    s.listeningPortCount = in.required<qint64>(QStringLiteral("listeningPortCount")).value_or(0);
    return in.finish(s, error);
}
