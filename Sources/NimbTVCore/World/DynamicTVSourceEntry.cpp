/*
 * Builds a user-added catalog source, converts it to and from JSON and hashes it. make and
 * fromJson are two separate ways in, and toJson writes the same keys that fromJson reads, so an
 * entry can be stored and read back.
 */
#include "DynamicTVSourceEntry.h"

#include "NimbJson.h"

#include <QHash>

DynamicTVSourceEntry DynamicTVSourceEntry::make(const QUuid &id, const QString &name, const QString &urlString,
                                                const std::optional<QString> &defaultCountryCode, bool isEnabled,
                                                qint64 lastChannelCount, const std::optional<QString> &lastError)
{
    std::optional<QString> country;
    if (defaultCountryCode)
        country = defaultCountryCode->toUpper();
    return DynamicTVSourceEntry{id, name, urlString, country, isEnabled, lastChannelCount, lastError};
}

QString DynamicTVSourceEntry::sourceSlug() const
{
    // The first 8 characters are the UUID's first group: 3F2504E0-... gives "custom_3F2504E0". Two
    // ids that share that group share the slug.
    return QStringLiteral("custom_") + NimbJson::uuidText(id).left(8);
}

std::optional<DynamicTVSourceEntry> DynamicTVSourceEntry::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader r(object);
    auto id = r.required<QUuid>(QStringLiteral("id"));
    auto name = r.required<QString>(QStringLiteral("name"));
    auto url = r.required<QString>(QStringLiteral("urlString"));
    auto country = r.optional<QString>(QStringLiteral("defaultCountryCode"));
    auto enabled = r.required<bool>(QStringLiteral("isEnabled"));
    auto count = r.required<qint64>(QStringLiteral("lastChannelCount"));
    auto lastError = r.optional<QString>(QStringLiteral("lastError"));
    // The reader is asked once, after all keys were read. The required values are dereferenced
    // below, which is valid only past this check.
    if (!r.ok()) {
        if (error)
            *error = r.error();
        return std::nullopt;
    }
    return DynamicTVSourceEntry{*id, *name, *url, country, *enabled, *count, lastError};
}

QJsonObject DynamicTVSourceEntry::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), NimbJson::uuidText(id));
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("urlString"), urlString);
    // An absent value leaves the key out, so it reads back as absent and not as an empty text.
    if (defaultCountryCode)
        o.insert(QStringLiteral("defaultCountryCode"), *defaultCountryCode);
    o.insert(QStringLiteral("isEnabled"), isEnabled);
    o.insert(QStringLiteral("lastChannelCount"), lastChannelCount);
    if (lastError)
        o.insert(QStringLiteral("lastError"), *lastError);
    return o;
}

size_t qHash(const DynamicTVSourceEntry &e, size_t seed) noexcept
{
    // The has_value() flags separate an absent text from an empty one, which operator== also
    // treats as different.
    return qHashMulti(seed, e.id, e.name, e.urlString, e.defaultCountryCode.value_or(QString()),
                      e.defaultCountryCode.has_value(), e.isEnabled, e.lastChannelCount,
                      e.lastError.value_or(QString()), e.lastError.has_value());
}
