#pragma once
// The live status the process application (NimbSkarn) publishes: process
// counts, unresponsive and problematic processes, suspected leaks, processes it
// froze on its own, the active focus profile and the listening ports. Stored as
// given; decoding requires every key but activeFocusProfileName. Value type;
// any thread.

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct NimbSkarnLiveStatus
{
    QDateTime timestamp{};
    qint32 senderPID = 0;
    qint64 totalProcessCount = 0;
    qint64 unresponsiveCount = 0;
    qint64 problematicCount = 0;
    QStringList unresponsiveAppNames{};
    qint64 memoryLeakCount = 0;
    QList<qint32> autoFrozenPIDs{};
    std::optional<QString> activeFocusProfileName{};
    qint64 reclaimedFocusBytes = 0;
    qint64 listeningPortCount = 0;

    bool isFresh(const QDateTime &now, double maxAgeSeconds) const;
    std::optional<QByteArray> toJson() const;
    static std::optional<NimbSkarnLiveStatus> fromJson(const QJsonObject &object, QString *error = nullptr);

    friend bool operator==(const NimbSkarnLiveStatus &, const NimbSkarnLiveStatus &) = default;
};
