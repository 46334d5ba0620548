/*
 * Builds the daily recording rules, moves them to and from JSON, and finds the one due at a given
 * moment. Rules made in code have their numbers clamped, while rules read from JSON keep what was
 * stored, so later steps must cope with odd values. The evaluator reads the moment once as a
 * calendar minute and walks the list against it. It remembers nothing itself: until the caller
 * adds the returned trigger key to the set it passes in, the same rule is found again on every
 * call within that minute.
 */
#include "ScheduledDVRRule.h"

#include "NimbJson.h"
#include "TVCalendarMinute.h"

#include <algorithm>

ScheduledDVRRule ScheduledDVRRule::make(const QUuid &id, qint64 hour, qint64 minute, qint64 durationMinutes,
                                        const QUuid &channelID, const QString &channelName, bool isEnabled)
{
    ScheduledDVRRule rule;
    rule.id = id;
    // Out-of-range input is pulled to the nearest limit, not refused: hour 25, minute -3 and 2
    // minutes of duration become 23, 0 and 5.
    rule.hour = std::clamp<qint64>(hour, 0, 23);
    rule.minute = std::clamp<qint64>(minute, 0, 59);
    rule.durationMinutes = std::clamp(durationMinutes, minimumDurationMinutes, maximumDurationMinutes);
    rule.channelID = channelID;
    rule.channelName = channelName;
    rule.isEnabled = isEnabled;
    return rule;
}

std::optional<ScheduledDVRRule> ScheduledDVRRule::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader reader(object);
    ScheduledDVRRule rule;
    // The value_or fallbacks are only placeholders that let reading go on; a rule holding one is
    // dropped at the ok() check below.
    rule.id = reader.required<QUuid>(QStringLiteral("id")).value_or(QUuid());
    rule.hour = reader.required<qint64>(QStringLiteral("hour")).value_or(0);
    rule.minute = reader.required<qint64>(QStringLiteral("minute")).value_or(0);
    rule.durationMinutes = reader.required<qint64>(QStringLiteral("durationMinutes")).value_or(0);
    rule.channelID = reader.required<QUuid>(QStringLiteral("channelID")).value_or(QUuid());
    rule.channelName = reader.required<QString>(QStringLiteral("channelName")).value_or(QString());
    rule.isEnabled = reader.required<bool>(QStringLiteral("isEnabled")).value_or(false);

    if (!reader.ok()) {
        if (error)
            *error = reader.error();
        return std::nullopt;
    }
    return rule;
}

QJsonObject ScheduledDVRRule::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), NimbJson::uuidText(id)},
        {QStringLiteral("hour"), hour},
        {QStringLiteral("minute"), minute},
        {QStringLiteral("durationMinutes"), durationMinutes},
        {QStringLiteral("channelID"), NimbJson::uuidText(channelID)},
        {QStringLiteral("channelName"), channelName},
        {QStringLiteral("isEnabled"), isEnabled},
    };
}

QString ScheduledDVRRule::formattedTime() const { return formattedClockTime(hour, minute); }

qint64 ScheduledDVRRule::minuteOfDay() const { return ::minuteOfDay(hour, minute); }

namespace ScheduledDVREvaluator {

std::optional<ScheduledDVRDue> dueRecording(const QList<ScheduledDVRRule> &rules, const QDateTime &at,
                                            const QTimeZone &zone, const QSet<QString> &alreadyTriggeredKeys)
{
    const auto now = calendarMinute(at, zone);
    if (!now)
        return std::nullopt;
    for (const ScheduledDVRRule &rule : rules) {
        // The match is on the exact minute with no catching up: a 20:00 rule is missed if nobody
        // asks between 20:00 and 20:01.
        if (!rule.isEnabled || rule.hour != now->hour || rule.minute != now->minute)
            continue;
        // The day key is the date in the given zone, so a rule gets a new key each day and can
        // fire again.
        QString key = QStringLiteral("dvr::") + now->dayKey + QStringLiteral("::") + NimbJson::uuidText(rule.id);
        // A used key skips only its own rule. With two rules at 20:00 and the first one's key in
        // the set, the second is returned.
        if (!alreadyTriggeredKeys.contains(key))
            return ScheduledDVRDue{rule, std::move(key)};
    }
    return std::nullopt;
}

std::optional<ScheduledDVRDue> dueRecording(const QList<ScheduledDVRRule> &rules, const QDateTime &at,
                                            const QSet<QString> &alreadyTriggeredKeys)
{
    return dueRecording(rules, at, QTimeZone::systemTimeZone(), alreadyTriggeredKeys);
}

} // namespace ScheduledDVREvaluator
