#pragma once
// The live status the task application (NimbMardel) publishes: the day's task
// counts and planned minutes, the next best task, and the screen frames of its
// mini panel and studio window (the dock targets of the focus application).
//
// make() holds the counts and planned minutes at least 0, the daily capacity at
// least 30 and the next task's minutes at least 5. Decoding needs only
// timestamp and senderPID: absent keys take their defaults (capacity 360, next
// task 25 minutes, no frames, 0 and false otherwise), present ones go through
// the same holds (frames are stored as read), a wrong type fails the whole
// status. Value type; any thread.

#include "NimbScreenRect.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

struct NimbMardelLiveStatus
{
    QDateTime timestamp{};
    qint32 senderPID = 0;
    qint64 openTodayCount = 0;
    qint64 completedTodayCount = 0;
    qint64 overdueCount = 0;
    qint64 inProgressCount = 0;
    qint64 plannedMinutesToday = 0;
    qint64 dailyCapacityMinutes = 360;
    std::optional<QString> nextBestTaskID{};
    std::optional<QString> nextBestTaskTitle{};
    qint64 nextBestTaskMinutes = 25;
    std::optional<NimbScreenRect> miniPanelFrame{};
    std::optional<NimbScreenRect> studioWindowFrame{};
    bool isSolenDockedInside = false;

    static NimbMardelLiveStatus make(NimbMardelLiveStatus fields);

    bool isFresh(const QDateTime &now, double maxAgeSeconds) const;
    std::optional<QByteArray> toJson() const;
    static std::optional<NimbMardelLiveStatus> fromJson(const QJsonObject &object, QString *error = nullptr);

    friend bool operator==(const NimbMardelLiveStatus &, const NimbMardelLiveStatus &) = default;
};
