/*
 * Splits a moment into day key, hour and minute in a given zone, and turns clock times, even
 * out-of-range ones, into a minute count or text.
 */
#include "TVCalendarMinute.h"

#include <limits>

std::optional<TVCalendarMinute> calendarMinute(const QDateTime &at, const QTimeZone &zone)
{
    if (!at.isValid() || !zone.isValid())
        return std::nullopt;
    const QDateTime local = at.toTimeZone(zone);
    const QDate date = local.date();
    const QTime time = local.time();
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return TVCalendarMinute{QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day()),
                            time.hour(), time.minute()};
}

qint64 minuteOfDay(qint64 hour, qint64 minute)
{
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    constexpr qint64 highest = std::numeric_limits<qint64>::max();
    qint64 hourMinutes = 0;
    // Multiplying by 60 overflows towards the sign of hour, which picks the limit.
    if (__builtin_mul_overflow(hour, qint64(60), &hourMinutes))
        return hour < 0 ? lowest : highest;
    qint64 total = 0;
    // A sum overflows only when both parts share a sign, so the sign of minute is enough.
    if (__builtin_add_overflow(hourMinutes, minute, &total))
        return minute < 0 ? lowest : highest;
    return total;
}

QString formattedClockTime(qint64 hour, qint64 minute)
{
    // The width pads but never cuts: 7 and 5 give "07:05", hour 130 stays "130".
    return QString::asprintf("%02lld:%02lld", static_cast<long long>(hour), static_cast<long long>(minute));
}
