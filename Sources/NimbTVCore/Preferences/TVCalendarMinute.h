#pragma once
// The calendar minute of a moment as the daily rules see it: the day key
// "yyyy-MM-dd" and the hour and minute, read in a given time zone (the user's
// local zone unless a caller passes another). Shared by the daily schedule rules
// and the daily recordings, whose trigger keys are built from the day key.
//
// Pure; any thread.

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

struct TVCalendarMinute
{
    QString dayKey; // "%04d-%02d-%02d" of year, month and day
    int hour = 0;
    int minute = 0;

    bool operator==(const TVCalendarMinute &) const = default;
};

// Nothing when the moment or the zone is invalid.
std::optional<TVCalendarMinute> calendarMinute(const QDateTime &at, const QTimeZone &zone);

// hour * 60 + minute for a rule's clock time; saturates at the limits of qint64
// instead of overflowing (decoded rules keep whatever the file held).
qint64 minuteOfDay(qint64 hour, qint64 minute);
// "%02d:%02d" of a rule's clock time.
QString formattedClockTime(qint64 hour, qint64 minute);
