#pragma once
// What the versions-and-logs sheet shows of a log line and a release record:
// the time column, the level filter's segments and the release row's texts.
//
// Threading: pure functions, any thread.

#include "NimbAppLogger.h"

#include <QList>
#include <QString>

namespace NimbVersionLogsRules {

// The time part of a timestamp: up to 8 characters after the first "T", or the
// first 8 characters when there is no "T".
QString timeColumn(const QString &timestamp);

// The level filter's segments in order: ("All"/"Tümü", debug), ("INFO+", info),
// ("WARN+", warn), ("ERROR", error). The technical labels are not translated.
struct LevelSegment
{
    QString englishTitle;
    QString turkishTitle;
    NimbLogLevel level;
};
const QList<LevelSegment> &levelSegments();

// "Build " + build + " · " + bump kind + "/" + section.
QString releaseBuildLine(qint64 toBuild, const QString &bumpKind, const QString &section);

} // namespace NimbVersionLogsRules
