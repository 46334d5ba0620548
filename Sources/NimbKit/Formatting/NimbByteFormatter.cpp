/*
 * Turns byte counts, rates and durations into short texts, computes savings and encodes CSV cells.
 * The text formatters first raise negative input to 0, then test ascending limits so that the
 * first match picks the unit or layout. Numbers go through QString::number and QString::asprintf,
 * which ignore the user's locale.
 */
#include "NimbByteFormatter.h"

#include <cmath>
#include <limits>

namespace NimbByteFormatter {

namespace {

// Rounds half away from zero into the 64-bit range; NaN becomes 0. A plain
// cast of an out-of-range double is undefined, hence the clamps.
qint64 roundedToInt64(double value)
{
    if (std::isnan(value))
        return 0;
    const double rounded = std::round(value);
    // This literal has no exact double and becomes 2^63, one above the largest qint64, so >=
    // catches the first value the cast could not hold.
    if (rounded >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (rounded <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(rounded);
}

} // namespace

QString format(qint64 bytes)
{
    const qint64 n = qMax<qint64>(bytes, 0);
    const double value = static_cast<double>(n);
    if (n < 1000)
        return QString::number(n) + QStringLiteral(" B");
    if (n < 1000000)
        return QString::asprintf("%.1f KB", value / 1e3);
    if (n < 1000000000)
        return QString::asprintf("%.1f MB", value / 1e6);
    if (n < 1000000000000)
        return QString::asprintf("%.2f GB", value / 1e9);
    return QString::asprintf("%.2f TB", value / 1e12);
}

QString formatRate(double bytesPerSecond)
{
    const double r = (std::isnan(bytesPerSecond) || bytesPerSecond < 0) ? 0.0 : bytesPerSecond;
    // The unit is chosen before rounding, so 999.6 gives "1000 B/s".
    if (r < 1e3)
        return QString::number(roundedToInt64(r)) + QStringLiteral(" B/s");
    if (r < 1e6)
        return QString::asprintf("%.1f KB/s", r / 1e3);
    if (r < 1e9)
        return QString::asprintf("%.1f MB/s", r / 1e6);
    return QString::asprintf("%.2f GB/s", r / 1e9);
}

QString formatDuration(double seconds)
{
    // Rounding before the split carries into minutes and hours: 3599.5 becomes 3600 and gives
    // "1:00:00", never "59:60".
    const qint64 s = qMax<qint64>(roundedToInt64(seconds), 0);
    const qint64 hours = s / 3600;
    const qint64 minutes = (s % 3600) / 60;
    const qint64 secs = s % 60;
    if (s < 3600)
        return QString::asprintf("%02lld:%02lld", static_cast<long long>(minutes), static_cast<long long>(secs));
    return QString::asprintf("%lld:%02lld:%02lld", static_cast<long long>(hours), static_cast<long long>(minutes),
                             static_cast<long long>(secs));
}

double savingsPercent(qint64 original, qint64 optimized)
{
    if (original <= 0)
        return 0;
    // Subtracting as doubles keeps extreme inputs free of signed overflow.
    const double o = static_cast<double>(original);
    // 200 reduced to 150 gives 25; 100 grown to 150 gives -50.
    return (o - static_cast<double>(optimized)) / o * 100.0;
}

QString csvSafeField(const QString &text)
{
    QString field;
    // Room for the two enclosing quotes and a leading single quote; doubled quotes may still make
    // the string grow.
    field.reserve(text.size() + 3);
    field += QLatin1Char('"');
    if (!text.isEmpty()) {
        switch (text.front().unicode()) {
        case '=':
        case '+':
        case '-':
        case '@':
        case '\t':
        case '\r':
            field += QLatin1Char('\'');
            break;
        default:
            break;
        }
    }
    // The text =A"B comes out as "'=A""B".
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            field += QLatin1Char('"');
        field += c;
    }
    field += QLatin1Char('"');
    return field;
}

} // namespace NimbByteFormatter
