/*
 * Overwrites a logger's current log file with predictable entries, so tests can compare against
 * known ids, times, levels and categories. The logger only supplies the path: entries are
 * serialised straight into the file, one after another.
 */
#pragma once
// Log files with fixed time stamps for the versions-and-logs tests: `count`
// lines "line 0" ... written oldest first, levels cycling through `levels`.

#include "NimbAppLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace KitViewsTestSupport {

inline void writeLog(const NimbAppLogger &logger, int count, const QList<NimbLogLevel> &levels)
{
    QDir().mkpath(QFileInfo(logger.currentLogFilePath()).absolutePath());
    QFile file(logger.currentLogFilePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(logger.currentLogFilePath()));
    for (int i = 0; i < count; ++i) {
        NimbLogEntry entry;
        // Name-based UUIDs depend only on the index here, so each run yields the same ids.
        entry.id = QUuid::createUuidV5(QUuid(), QString::number(i)).toString(QUuid::WithoutBraces).toUpper();
        // Counts up from 09:15:00, one second per entry: entry 75 gives 33375 seconds, hence
        // 09:16:15.
        const int seconds = 9 * 3600 + 15 * 60 + i;
        entry.timestamp = QStringLiteral("2026-03-01T%1:%2:%3.481Z")
                              .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                              .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                              .arg(seconds % 60, 2, 10, QLatin1Char('0'));
        // `levels` must hold an element when `count` is positive, as its size is the divisor.
        entry.level = levels.at(i % levels.size());
        entry.category = i % 3 == 0 ? QStringLiteral("playback") : QStringLiteral("lifecycle");
        entry.message = QStringLiteral("line %1").arg(i);
        entry.version = QStringLiteral("2.4.0");
        entry.build = QStringLiteral("240");
        file.write(entry.toJsonLine());
    }
}

} // namespace KitViewsTestSupport
