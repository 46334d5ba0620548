/*
 * Converts a live status to JSON and back, picks its headline temperature and hands its age to the
 * shared freshness rule. Writer and reader spell the same keys separately, so a key renamed in
 * toJson() must be renamed in fromJson() too.
 */
#include "NimbTelvoLiveStatus.h"

#include "NimbSuiteFreshness.h"
#include "NimbSuiteJson.h"

std::optional<double> NimbTelvoLiveStatus::headlineTempCelsius() const
{
    // Presence decides, not the value: a processor reading of 0 still wins over a chip reading of
    // 55.
    if (cpuTempCelsius)
        return cpuTempCelsius;
    if (socTempCelsius)
        return socTempCelsius;
    return gpuTempCelsius;
}

bool NimbTelvoLiveStatus::isFresh(const QDateTime &now, double maxAgeSeconds) const
{
    return NimbSuiteFreshness::isFresh(timestamp, senderPID, now, maxAgeSeconds);
}

std::optional<QByteArray> NimbTelvoLiveStatus::toJson() const
{
    NimbSuiteJson::ObjectWriter out;
    out.add(QStringLiteral("timestamp"), timestamp);
    // Widened for writing, and read back as an int to fit the 32-bit field.
    out.add(QStringLiteral("senderPID"), qint64(senderPID));
    out.add(QStringLiteral("cpuTotalPercent"), cpuTotalPercent);
    out.add(QStringLiteral("gpuTotalPercent"), gpuTotalPercent);
    out.add(QStringLiteral("memoryUsedPercent"), memoryUsedPercent);
    out.add(QStringLiteral("swapUsedBytes"), swapUsedBytes);
    out.addOptional(QStringLiteral("cpuTempCelsius"), cpuTempCelsius);
    out.addOptional(QStringLiteral("gpuTempCelsius"), gpuTempCelsius);
    out.addOptional(QStringLiteral("socTempCelsius"), socTempCelsius);
    out.addOptional(QStringLiteral("fanMaxRPM"), fanMaxRPM);
    out.addOptional(QStringLiteral("systemWatts"), systemWatts);
    out.add(QStringLiteral("healthScore"), healthScore);
    out.add(QStringLiteral("thermalState"), thermalState);
    out.addOptional(QStringLiteral("nvmeHealthPercent"), nvmeHealthPercent);
    return out.result();
}

std::optional<NimbTelvoLiveStatus> NimbTelvoLiveStatus::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader in(object);
    NimbTelvoLiveStatus s;
    // The fallbacks here and below just keep the struct filled while reading goes on; a missing
    // required key still makes the decoding fail at finish().
    s.timestamp = NimbSuiteJson::requiredDate(in, QStringLiteral("timestamp")).value_or(QDateTime());
    s.senderPID = in.required<int>(QStringLiteral("senderPID")).value_or(0);
    s.cpuTotalPercent = in.required<double>(QStringLiteral("cpuTotalPercent")).value_or(0);
    s.gpuTotalPercent = in.required<double>(QStringLiteral("gpuTotalPercent")).value_or(0);
    s.memoryUsedPercent = in.required<double>(QStringLiteral("memoryUsedPercent")).value_or(0);
    s.swapUsedBytes = in.required<qint64>(QStringLiteral("swapUsedBytes")).value_or(0);
    // No value_or() here: a fallback of 0 would look like a real processor temperature, and
    // headlineTempCelsius() would stop at it instead of trying the next sensor.
    s.cpuTempCelsius = in.optional<double>(QStringLiteral("cpuTempCelsius"));
    s.gpuTempCelsius = in.optional<double>(QStringLiteral("gpuTempCelsius"));
    s.socTempCelsius = in.optional<double>(QStringLiteral("socTempCelsius"));
    s.fanMaxRPM = in.optional<qint64>(QStringLiteral("fanMaxRPM"));
    s.systemWatts = in.optional<double>(QStringLiteral("systemWatts"));
    s.healthScore = in.required<qint64>(QStringLiteral("healthScore")).value_or(0);
    s.thermalState = in.required<QString>(QStringLiteral("thermalState")).value_or(QString());
    s.nvmeHealthPercent = in.optional<qint64>(QStringLiteral("nvmeHealthPercent"));
    // One exit for success and failure: the reader has seen every key by now and decides between
    // the status and the error.
    return in.finish(s, error);
}
