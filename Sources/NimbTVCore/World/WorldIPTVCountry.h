#pragma once
// Countries, categories and source summaries of the world catalog, and the
// stateless helpers that turn country codes and category ids into what the user
// sees (flag emoji, names in the application language, symbols).
//
// Records are immutable values. The constructing factories normalise (upper-case
// country code, lower-case category id, flag filled from the code); fromJson stores
// what it reads unchanged and fails on a missing, null or wrongly typed key.
// Every function here is free of shared state and may be called from any thread.

#include "NimbLanguage.h"

#include <QJsonObject>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

struct WorldIPTVCountry
{
    QString code;
    QString name;
    QString flag;
    QStringList languages;
    qint64 channelCount = 0;

    // Normalising constructor: code upper-cased, an empty flag replaced by the code's flag.
    static WorldIPTVCountry make(const QString &code, const QString &name, const QString &flag,
                                 const QStringList &languages, qint64 channelCount);

    const QString &id() const { return code; }
    QString localizedName(NimbLanguage language) const;
    // The flag to show: the stored one, or the code's when none is stored.
    QString shownFlag() const;

    // Stores values as read (no normalisation); every key is required.
    static std::optional<WorldIPTVCountry> fromJson(const QJsonObject &object, QString *error = nullptr);
    QJsonObject toJson() const;

    friend bool operator==(const WorldIPTVCountry &, const WorldIPTVCountry &) = default;
};

struct WorldIPTVCategory
{
    QString id;
    QString name;
    qint64 channelCount = 0;

    // Normalising constructor: id lower-cased.
    static WorldIPTVCategory make(const QString &id, const QString &name, qint64 channelCount);

    // Known-category name of the lower-cased id; the record's own name otherwise.
    QString localizedName(NimbLanguage language) const;
    QString symbolName() const { return symbolName(id); }

    // Known-category name; for an unknown id the fallback when given (even empty),
    // else the id lower-cased and capitalised word by word.
    static QString localizedName(const QString &id, const std::optional<QString> &fallback, NimbLanguage language);
    static QString symbolName(const QString &id);
    static QString defaultSymbolName(); // "antenna.radiowaves.left.and.right"
    // Lower-cased ids of the known categories, in table order.
    static QStringList knownIDs();

    // Stores values as read (no normalisation); every key is required.
    static std::optional<WorldIPTVCategory> fromJson(const QJsonObject &object, QString *error = nullptr);
    QJsonObject toJson() const;

    friend bool operator==(const WorldIPTVCategory &, const WorldIPTVCategory &) = default;
};

struct WorldIPTVSourceSummary
{
    QString slug;
    QString name;
    QString kind;
    qint64 channelCount = 0;
    qint64 streamCount = 0;
    std::optional<QString> lastSyncedAt; // kept as text, not parsed

    const QString &id() const { return slug; }

    static std::optional<WorldIPTVSourceSummary> fromJson(const QJsonObject &object, QString *error = nullptr);
    QJsonObject toJson() const;

    friend bool operator==(const WorldIPTVSourceSummary &, const WorldIPTVSourceSummary &) = default;
};

size_t qHash(const WorldIPTVSourceSummary &summary, size_t seed = 0) noexcept;

namespace WorldIPTVCountryHelper {

// The globe showing Europe and Africa (U+1F30D), used for "INT" and unknown codes.
QString globeEmoji();

// Two regional-indicator symbols for a two-letter A-Z code (any case); the globe otherwise.
QString flag(const QString &code);

// "International" for INT or a code that is not two characters; else the region's
// display name in the language's locale (from ICU); the fallback when ICU has none.
QString localizedName(const QString &code, const QString &fallback, NimbLanguage language);

// The country that goes with an application language; the locale's region counts
// only for languages spoken in several countries of the table.
QString primaryCountryCode(NimbLanguage language, const QLocale &locale);
// Same, given the region directly (empty = the locale has no region).
QString primaryCountryCode(NimbLanguage language, const QString &regionCode);

std::optional<QString> defaultUserCountryCode(NimbLanguage language, const QLocale &locale);

} // namespace WorldIPTVCountryHelper
