#pragma once
// A daily timed recording: one channel, every day at hour:minute, for a number of
// minutes; and the evaluator that finds the recording due in a given minute.
//
// The JSON decoder requires all seven keys and takes the values unchanged (no
// clamps), so a rule read with hour 30 keeps it and never matches a real time.
// Trigger keys start with "dvr::" so they never collide with the daily schedule
// rules' keys kept in the same set.
//
// Threading: plain values and pure functions, usable from any thread.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <optional>

struct ScheduledDVRRule
{
    QUuid id;
    qint64 hour = 0;
    qint64 minute = 0;
    qint64 durationMinutes = 5;
    QUuid channelID; // a channel of any profile; a rule whose channel is gone still matches
    QString channelName;
    bool isEnabled = true;

    static constexpr qint64 minimumDurationMinutes = 5;
    static constexpr qint64 maximumDurationMinutes = 240;

    // Clamps hour into 0...23, minute into 0...59 and durationMinutes into 5...240.
    // Assigning a field later stores the value unchanged.
    static ScheduledDVRRule make(const QUuid &id, qint64 hour, qint64 minute, qint64 durationMinutes,
                                 const QUuid &channelID, const QString &channelName, bool isEnabled);

    // All seven keys required; values taken unchanged.
    static std::optional<ScheduledDVRRule> fromJson(const QJsonObject &object, QString *error = nullptr);
    QJsonObject toJson() const;

    // "07:05".
    QString formattedTime() const;
    // hour * 60 + minute, saturating at the limits of qint64 for decoded extremes.
    qint64 minuteOfDay() const;

    bool operator==(const ScheduledDVRRule &) const = default;
};

struct ScheduledDVRDue
{
    ScheduledDVRRule rule;
    QString triggerKey; // "dvr::yyyy-MM-dd::" + upper-case rule id

    bool operator==(const ScheduledDVRDue &) const = default;
};

namespace ScheduledDVREvaluator {

// The first enabled rule, in list order, whose hour and minute equal those of `at`
// read in `zone` and whose trigger key is not in `alreadyTriggeredKeys`. Duration
// and channel play no part. Nothing when none is due or the moment or zone is
// invalid. Pure: the key set is not changed.
std::optional<ScheduledDVRDue> dueRecording(const QList<ScheduledDVRRule> &rules, const QDateTime &at,
                                            const QTimeZone &zone, const QSet<QString> &alreadyTriggeredKeys);
// The same in the user's local time zone.
std::optional<ScheduledDVRDue> dueRecording(const QList<ScheduledDVRRule> &rules, const QDateTime &at,
                                            const QSet<QString> &alreadyTriggeredKeys);

} // namespace ScheduledDVREvaluator
