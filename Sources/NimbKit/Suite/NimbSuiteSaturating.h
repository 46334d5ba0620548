#pragma once
// Byte sums of the suite's memory figures: 64-bit, held at the largest and
// smallest value instead of wrapping. Pure; any thread.

#include <QtGlobal>

#include <limits>

namespace NimbSuiteSaturating {

inline qint64 add(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

template <typename... Rest>
qint64 add(qint64 a, qint64 b, Rest... rest)
{
    return add(add(a, b), rest...);
}

} // namespace NimbSuiteSaturating
