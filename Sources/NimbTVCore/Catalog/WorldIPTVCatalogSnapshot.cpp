#include "WorldIPTVCatalogSnapshot.h"

#include "NimbJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

template <typename T>
bool readList(NimbJson::Reader &reader, const QString &key, QList<T> &out, QString *error)
{
    const auto array = reader.optional<QJsonArray>(key);
    if (!reader.ok())
        return false;
    if (!array)
        return true;
    out.reserve(array->size());
    for (qsizetype i = 0; i < array->size(); ++i) {
        const QJsonValue element = array->at(i);
        QString elementError;
        std::optional<T> record;
        if (element.isObject())
            record = T::fromJson(element.toObject(), &elementError);
        else
            elementError = QStringLiteral("not an object");
        if (!record) {
            if (error)
                *error = QStringLiteral("%1[%2]: %3").arg(key).arg(i).arg(elementError);
            return false;
        }
        out.append(std::move(*record));
    }
    return true;
}

template <typename T> QJsonArray writeList(const QList<T> &list)
{
    QJsonArray array;
    for (const T &record : list)
        array.append(record.toJson());
    return array;
}

std::optional<QDateTime> readDate(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return WorldIPTVCatalogSnapshot::parseDate(value.toString());
}

} // namespace

std::optional<QDateTime> WorldIPTVCatalogSnapshot::parseDate(const QString &text)
{
    // Internet date-time without fractional seconds: 2026-03-01T09:15:02Z or +03:00.
    static const QRegularExpression pattern(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

bool WorldIPTVCatalogSnapshot::isFresh(double ttlSeconds, const QDateTime &now) const
{
    if (schemaVersion < 2 || channels.isEmpty())
        return false;
    const double age = double(fetchedAt.msecsTo(now)) / 1000.0;
    return age < ttlSeconds;
}

WorldIPTVCatalogSnapshot WorldIPTVCatalogSnapshot::withUpdatedMetadata(const QDateTime &newFetchedAt,
                                                                       const std::optional<QString> &newEtag,
                                                                       const std::optional<QString> &newSource) const
{
    WorldIPTVCatalogSnapshot copy = *this;
    copy.fetchedAt = newFetchedAt.toUTC();
    if (newEtag)
        copy.etag = newEtag;
    if (newSource)
        copy.source = newSource;
    return copy;
}

WorldIPTVCatalogSnapshot
WorldIPTVCatalogSnapshot::withUpdatedChannels(const QHash<QString, WorldIPTVChannel> &replacements) const
{
    if (replacements.isEmpty())
        return *this;
    WorldIPTVCatalogSnapshot copy = *this;
    for (WorldIPTVChannel &channel : copy.channels) {
        const auto it = replacements.constFind(channel.id);
        if (it != replacements.constEnd())
            channel = *it;
    }
    copy.healthyChannelCount = healthyCount(copy.channels);
    return copy;
}

qint64 WorldIPTVCatalogSnapshot::healthyCount(const QList<WorldIPTVChannel> &channels)
{
    qint64 count = 0;
    for (const WorldIPTVChannel &channel : channels) {
        if (channel.isVerifiedHealthy())
            ++count;
    }
    return count;
}

qint64 WorldIPTVCatalogSnapshot::streamCount(const QList<WorldIPTVChannel> &channels)
{
    qint64 count = 0;
    for (const WorldIPTVChannel &channel : channels)
        count += channel.streams.size();
    return count;
}

std::optional<WorldIPTVCatalogSnapshot> WorldIPTVCatalogSnapshot::fromJson(const QJsonObject &object, QString *error,
                                                                           const QDateTime &now)
{
    NimbJson::Reader reader(object);
    WorldIPTVCatalogSnapshot s;
    s.schemaVersion = reader.value<qint64>(QStringLiteral("schemaVersion"), 1);
    s.catalogVersion = reader.optional<QString>(QStringLiteral("catalogVersion"));
    s.etag = reader.optional<QString>(QStringLiteral("etag"));
    s.source = reader.optional<QString>(QStringLiteral("source"));
    if (!reader.ok()) {
        if (error)
            *error = reader.error();
        return std::nullopt;
    }
    if (auto date = readDate(object, QStringLiteral("fetchedAt")))
        s.fetchedAt = *date;
    else if (auto updated = readDate(object, QStringLiteral("updatedAt")))
        s.fetchedAt = *updated;
    else
        s.fetchedAt = now.toUTC();

    QString listError;
    if (!readList(reader, QStringLiteral("countries"), s.countries, &listError)
        || !readList(reader, QStringLiteral("categories"), s.categories, &listError)
        || !readList(reader, QStringLiteral("channels"), s.channels, &listError)) {
        if (error)
            *error = reader.ok() ? listError : reader.error();
        return std::nullopt;
    }
    const auto total = reader.optional<qint64>(QStringLiteral("totalStreamCount"));
    const auto healthy = reader.optional<qint64>(QStringLiteral("healthyChannelCount"));
    if (!readList(reader, QStringLiteral("sourcesSummary"), s.sourcesSummary, &listError)) {
        if (error)
            *error = reader.ok() ? listError : reader.error();
        return std::nullopt;
    }
    s.mergedCustomSources = reader.value<QStringList>(QStringLiteral("mergedCustomSources"), {});
    if (const auto counts = reader.optional<QJsonArray>(QStringLiteral("mergedCustomChannelCounts"))) {
        for (const QJsonValue &count : *counts) {
            const auto value = NimbJson::Value<qint64>::read(count);
            if (!value) {
                reader.fail(QStringLiteral("key 'mergedCustomChannelCounts': expected list of integers"));
                break;
            }
            s.mergedCustomChannelCounts.append(*value);
        }
    }
    s.baseChannelCount = reader.optional<qint64>(QStringLiteral("baseChannelCount"));
    if (!reader.ok()) {
        if (error)
            *error = reader.error();
        return std::nullopt;
    }
    s.totalStreamCount = total ? *total : streamCount(s.channels);
    s.healthyChannelCount = healthy ? *healthy : healthyCount(s.channels);
    return s;
}

QJsonObject WorldIPTVCatalogSnapshot::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("schemaVersion"), schemaVersion);
    if (catalogVersion)
        o.insert(QStringLiteral("catalogVersion"), *catalogVersion);
    if (etag)
        o.insert(QStringLiteral("etag"), *etag);
    if (source)
        o.insert(QStringLiteral("source"), *source);
    o.insert(QStringLiteral("fetchedAt"), NimbJson::dateText(fetchedAt));
    o.insert(QStringLiteral("countries"), writeList(countries));
    o.insert(QStringLiteral("categories"), writeList(categories));
    o.insert(QStringLiteral("channels"), writeList(channels));
    o.insert(QStringLiteral("totalStreamCount"), totalStreamCount);
    o.insert(QStringLiteral("healthyChannelCount"), healthyChannelCount);
    o.insert(QStringLiteral("sourcesSummary"), writeList(sourcesSummary));
    if (!mergedCustomSources.isEmpty())
        o.insert(QStringLiteral("mergedCustomSources"), QJsonArray::fromStringList(mergedCustomSources));
    if (!mergedCustomChannelCounts.isEmpty()) {
        QJsonArray counts;
        for (const qint64 count : mergedCustomChannelCounts)
            counts.append(count);
        o.insert(QStringLiteral("mergedCustomChannelCounts"), counts);
    }
    if (baseChannelCount)
        o.insert(QStringLiteral("baseChannelCount"), *baseChannelCount);
    return o;
}

std::optional<WorldIPTVCatalogSnapshot> WorldIPTVCatalogSnapshot::decode(const QByteArray &bytes, QString *error)
{
    const auto object = NimbJson::parseObject(bytes, error);
    if (!object)
        return std::nullopt;
    return fromJson(*object, error);
}

QByteArray WorldIPTVCatalogSnapshot::encode() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}
