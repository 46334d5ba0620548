#pragma once
// The live status the system monitor (NimbTelvo) publishes: processor, graphics
// and memory load, swap in use, temperatures, fan speed, power draw, a health
// score, the thermal state and drive health. A sensor the monitor cannot read
// has no value (its key is left out), which is not a reading of 0. Stored as
// given; decoding requires the eight non-optional keys. Value type; any thread.

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

struct NimbTelvoLiveStatus
{
    QDateTime timestamp{};
    qint32 senderPID = 0;
    double cpuTotalPercent = 0;
    double gpuTotalPercent = 0;
    double memoryUsedPercent = 0;
    qint64 swapUsedBytes = 0;
    std::optional<double> cpuTempCelsius{};
    std::optional<double> gpuTempCelsius{};
    std::optional<double> socTempCelsius{};
    std::optional<qint64> fanMaxRPM{};
    std::optional<double> systemWatts{};
    qint64 healthScore = 0;
    QString thermalState{};
    std::optional<qint64> nvmeHealthPercent{};

    // The processor's temperature, else the system-on-chip's, else the graphics
    // processor's, else none.
    std::optional<double> headlineTempCelsius() const;

    bool isFresh(const QDateTime &now, double maxAgeSeconds) const;
    std::optional<QByteArray> toJson() const;
    static std::optional<NimbTelvoLiveStatus> fromJson(const QJsonObject &object, QString *error = nullptr);

    friend bool operator==(const NimbTelvoLiveStatus &, const NimbTelvoLiveStatus &) = default;
};
