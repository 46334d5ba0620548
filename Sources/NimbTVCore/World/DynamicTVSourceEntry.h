#pragma once
// A catalog source the user added (an M3U playlist or a world-catalog JSON
// document), kept in the library file under "customCatalogSources".
//
// make() upper-cases defaultCountryCode; fromJson stores every value as read.
// fromJson requires "id", "name", "urlString", "isEnabled" and "lastChannelCount";
// "defaultCountryCode" and "lastError" may be absent or null. A missing required key
// or a wrongly typed value fails the entry (nothing, with a message in *error).
//
// Plain value; use it from any thread.

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

struct DynamicTVSourceEntry
{
    QUuid id;
    QString name;
    QString urlString;
    std::optional<QString> defaultCountryCode;
    bool isEnabled = true;
    qint64 lastChannelCount = 0;
    std::optional<QString> lastError;

    static DynamicTVSourceEntry make(const QUuid &id, const QString &name, const QString &urlString,
                                     const std::optional<QString> &defaultCountryCode, bool isEnabled,
                                     qint64 lastChannelCount, const std::optional<QString> &lastError);

    // "custom_" + the first 8 characters of the upper-case UUID text; marks the
    // source's streams and forms its generated channel ids.
    QString sourceSlug() const;

    static std::optional<DynamicTVSourceEntry> fromJson(const QJsonObject &object, QString *error = nullptr);
    QJsonObject toJson() const;

    friend bool operator==(const DynamicTVSourceEntry &, const DynamicTVSourceEntry &) = default;
};

size_t qHash(const DynamicTVSourceEntry &entry, size_t seed = 0) noexcept;
