#pragma once
// The release log an application carries among its bundle resources
// ("release-log.jsonl"): JSON Lines, one release step per line, oldest first.
//
// NimbReleaseLogRecord is one line; NimbReleaseLogReader reads the file newest
// first. Reading never fails: a file that cannot be read gives no records, a line
// that does not decode is left out. Plain values and static functions; any thread.

#include "NimbBundle.h"
#include "NimbLanguage.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

struct NimbReleaseLogRecord
{
    QString timestamp;                          // ISO-8601, by convention
    QString app;
    QString fromVersion = QStringLiteral("0.0.0");
    QString toVersion = QStringLiteral("1.0.0");
    qint64 fromBuild = 0;
    qint64 toBuild = 100;
    QString bumpKind = QStringLiteral("patch"); // a NimbVersionBumpKind raw value, not enforced
    QString section = QStringLiteral("Changed");
    QString summary;
    QStringList details;
    QMap<QString, QString> summaryI18n;         // language code -> summary
    QMap<QString, QStringList> detailsI18n;     // language code -> detail lines
    QString gitCommit;

    // "<timestamp>-<app>-<toVersion>-<toBuild>".
    QString id() const;
    // The first 10 user-perceived characters of the time stamp (all of it when shorter).
    QString shortDate() const;

    // The summary for a language: its own entry, then its fallback parent's
    // (pt-PT -> pt-BR, zh-Hant -> zh-Hans), then English, then summary. Empty
    // entries are passed over.
    QString localizedSummary(NimbLanguage language) const;
    // The same order over detailsI18n (empty lists passed over), ending with details.
    QStringList localizedDetails(NimbLanguage language) const;

    // Every key is optional (missing or null gives the default above); a key of the
    // wrong type fails the record. All thirteen keys are written.
    static std::optional<NimbReleaseLogRecord> fromJson(const QJsonObject &object, QString *error = nullptr);
    static std::optional<NimbReleaseLogRecord> fromJsonLine(const QByteArray &line);
    QJsonObject toJson() const;

    friend bool operator==(const NimbReleaseLogRecord &, const NimbReleaseLogRecord &) = default;
};

namespace NimbReleaseLogReader {

// The records of a release log's text, newest (last line) first. With an
// application name, only records whose app equals it ignoring letter case.
// Text that is not UTF-8 gives nothing.
QList<NimbReleaseLogRecord> parse(const QByteArray &text, const std::optional<QString> &app);

// parse() over a file; nothing when it cannot be read.
QList<NimbReleaseLogRecord> load(const QString &filePath, const std::optional<QString> &app);

// load() over the bundle's "release-log.jsonl"; nothing when the bundle has none.
QList<NimbReleaseLogRecord> loadBundled(const std::optional<QString> &app, const NimbBundle &bundle);

} // namespace NimbReleaseLogReader
