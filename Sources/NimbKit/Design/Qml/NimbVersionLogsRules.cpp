/*
 * Text rules without state of their own, apart from the segment table, which is built once on
 * first use. Segment order matters: the model uses positions in it as its level index.
 */
#include "NimbVersionLogsRules.h"

namespace NimbVersionLogsRules {

QString timeColumn(const QString &timestamp)
{
    const qsizetype t = timestamp.indexOf(QLatin1Char('T'));
    if (t < 0)
        return timestamp.left(8);
    // Skips the "T" itself: "T09:41:07.250Z" gives "09:41:07".
    return timestamp.mid(t + 1, 8);
}

const QList<LevelSegment> &levelSegments()
{
    static const QList<LevelSegment> segments {
        { QStringLiteral("All"), QStringLiteral("Tümü"), NimbLogLevel::debug },
        { QStringLiteral("INFO+"), QStringLiteral("INFO+"), NimbLogLevel::info },
        { QStringLiteral("WARN+"), QStringLiteral("WARN+"), NimbLogLevel::warn },
        { QStringLiteral("ERROR"), QStringLiteral("ERROR"), NimbLogLevel::error },
    };
    return segments;
}

QString releaseBuildLine(qint64 toBuild, const QString &bumpKind, const QString &section)
{
    // Passing both strings in one arg() call keeps a "%" sequence inside bumpKind from being taken
    // for a placeholder.
    return QStringLiteral("Build %1 \u00B7 %2/%3").arg(toBuild).arg(bumpKind, section);
}

} // namespace NimbVersionLogsRules
