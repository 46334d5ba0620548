#pragma once
// Short display texts for sizes, transfer rates, durations and savings, and a
// CSV cell encoder. Sizes use decimal units (1 KB = 1000 bytes); numbers always
// use a full stop as the decimal separator, whatever the user's locale.
//
// Pure functions: no state, callable from any thread, never fail.

#include <QString>
#include <QtGlobal>

namespace NimbByteFormatter {

// "512 B", "1.5 KB", "12.3 MB", "4.70 GB", "1.25 TB". A negative count reads as 0.
// The unit is picked before rounding: 999,999 bytes give "1000.0 KB".
QString format(qint64 bytes);

// "0 B/s" … "999 B/s" (rounded half away from zero), "1.5 KB/s", "3.2 MB/s",
// "2.50 GB/s". Negative and NaN rates read as 0; infinite rates are not defined.
QString formatRate(double bytesPerSecond);

// "00:59", "59:59" below one hour, "1:00:00", "26:03:09" from one hour on
// (hours unlimited). Seconds are rounded half away from zero first; negative
// durations give "00:00". NaN reads as 0; out-of-range values are clamped.
QString formatDuration(double seconds);

// (original − optimized) / original × 100; 0 when original is 0 or negative.
// Negative when the optimized size is larger; not clamped.
double savingsPercent(qint64 original, qint64 optimized);

// One quoted CSV field: a leading = + - @ tab or carriage return gets a single
// quote in front (so spreadsheets do not run it as a formula), double quotes are
// doubled, and the whole text is enclosed in double quotes (also when empty).
QString csvSafeField(const QString &text);

} // namespace NimbByteFormatter
