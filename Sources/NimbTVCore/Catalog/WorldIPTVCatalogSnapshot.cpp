/*
 * Turns catalog JSON into a snapshot and a snapshot back into JSON. One template, readSnapshot,
 * holds the decoding rules and runs over two readers, one on a parsed tape and one on Qt's JSON
 * tree, so a change there reaches both paths. decode and decodeFile try the tape first and hand
 * the same bytes to decodeThroughQt when the tape refuses them. Writing runs the other way, from
 * toJson to the compact text of encode. A key added to the reading side needs its partner in
 * toJson, or it is lost at the next cache write.
 */
#include "WorldIPTVCatalogSnapshot.h"

#include "NimbJson.h"
#include "WorldIPTVCatalogTape.h"
#include "WorldIPTVRecordReading.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

// Failure has two sources. A key of the wrong type stays recorded in the reader and leaves *error
// untouched, while a bad element writes *error, for example "channels[3]: not an object". Callers
// must therefore check reader.ok() before choosing a message. An absent key succeeds and leaves
// the list empty.
template <typename T, typename Reader, typename Decode>
bool readList(Reader &reader, const QString &key, QList<T> &out, QString *error, Decode decode)
{
    using Traits = JsonReaderTraits<Reader>;
    const auto array = reader.template optional<typename Traits::Array>(key);
    if (!reader.ok())
        return false;
    if (!array)
        return true;
    out.reserve(Traits::size(*array));
    return Traits::forEachObject(*array, [&](qsizetype i, Reader *element) {
        QString elementError;
        std::optional<T> record;
        if (element)
            record = decode(*element, &elementError);
        else
            elementError = QStringLiteral("not an object");
        if (!record) {
            if (error)
                *error = QStringLiteral("%1[%2]: %3").arg(key).arg(i).arg(elementError);
            return false;
        }
        out.append(std::move(*record));
        return true;
    });
}

template <typename T> QJsonArray writeList(const QList<T> &list)
{
    QJsonArray array;
    for (const T &record : list)
        array.append(record.toJson());
    return array;
}

// Gives nothing for a missing or unusable date instead of failing, which lets the caller move on
// to its next choice.
template <typename Reader> std::optional<QDateTime> readDate(Reader &reader, const QString &key)
{
    const auto text = JsonReaderTraits<Reader>::stringIfString(reader, key);
    if (!text)
        return std::nullopt;
    return WorldIPTVCatalogSnapshot::parseDate(*text);
}

template <typename Reader>
std::optional<WorldIPTVCatalogSnapshot> readSnapshot(Reader &reader, QString *error, const QDateTime &now)
{
    using namespace WorldIPTVRecordReading;
    using Traits = JsonReaderTraits<Reader>;
    WorldIPTVCatalogSnapshot s;
    s.schemaVersion = reader.template value<qint64>(QStringLiteral("schemaVersion"), 1);
    s.catalogVersion = reader.template optional<QString>(QStringLiteral("catalogVersion"));
    s.etag = reader.template optional<QString>(QStringLiteral("etag"));
    s.source = reader.template optional<QString>(QStringLiteral("source"));
    // One check covers the four reads above, since a failed read is remembered by the reader and
    // not returned by the call.
    if (!reader.ok()) {
        setError(error, reader.error());
        return std::nullopt;
    }
    if (auto date = readDate(reader, QStringLiteral("fetchedAt")))
        s.fetchedAt = *date;
    else if (auto updated = readDate(reader, QStringLiteral("updatedAt")))
        s.fetchedAt = *updated;
    else
        s.fetchedAt = now.toUTC();

    QString listError;
    // The first list that fails ends the chain. Channels go through a lambda because their decoder
    // also adds to the snapshot's count of refused addresses.
    if (!readList(reader, QStringLiteral("countries"), s.countries, &listError, country<Reader>)
        || !readList(reader, QStringLiteral("categories"), s.categories, &listError, category<Reader>)
        || !readList(reader, QStringLiteral("channels"), s.channels, &listError,
                     [&s](Reader &element, QString *elementError) {
                         return channel(element, elementError, &s.refusedAddressCount);
                     })) {
        // If the reader is still ok, an element failed and listError names it; otherwise the key
        // itself had the wrong type and the reader holds the message.
        setError(error, reader.ok() ? listError : reader.error());
        return std::nullopt;
    }
    // Both totals are only read here and applied at the end. A wrong type in either one surfaces
    // through the reader check inside the next readList.
    const auto total = reader.template optional<qint64>(QStringLiteral("totalStreamCount"));
    const auto healthy = reader.template optional<qint64>(QStringLiteral("healthyChannelCount"));
    if (!readList(reader, QStringLiteral("sourcesSummary"), s.sourcesSummary, &listError, sourceSummary<Reader>)) {
        setError(error, reader.ok() ? listError : reader.error());
        return std::nullopt;
    }
    s.mergedCustomSources = reader.template value<QStringList>(QStringLiteral("mergedCustomSources"), {});
    if (const auto counts = reader.template optional<typename Traits::Array>(QStringLiteral("mergedCustomChannelCounts"))) {
        Traits::forEachInteger(*counts, [&](std::optional<qint64> count) {
            // An element that is not an integer arrives as an empty optional. Marking the reader
            // as failed makes the check after the loop refuse the whole document.
            if (!count) {
                reader.fail(QStringLiteral("key 'mergedCustomChannelCounts': expected list of integers"));
                return false;
            }
            s.mergedCustomChannelCounts.append(*count);
            return true;
        });
    }
    s.baseChannelCount = reader.template optional<qint64>(QStringLiteral("baseChannelCount"));
    if (!reader.ok()) {
        setError(error, reader.error());
        return std::nullopt;
    }
    // Only an absent total is computed: two channels with 3 and 1 streams give 4. A stated total
    // is kept as it is, even 0.
    s.totalStreamCount = total ? *total : WorldIPTVCatalogSnapshot::streamCount(s.channels);
    s.healthyChannelCount = healthy ? *healthy : WorldIPTVCatalogSnapshot::healthyCount(s.channels);
    return s;
}

} // namespace

std::optional<QDateTime> WorldIPTVCatalogSnapshot::parseDate(const QString &text)
{
    // Internet date-time without fractional seconds: 2026-03-01T09:15:02Z or +03:00.
    static const QRegularExpression pattern(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
    // The pattern comes first because Qt::ISODate is more lenient: it would also take text without
    // a zone, as local time, or with fractional seconds.
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    // The pattern checks digits only, so month 13 gets this far and is refused as an invalid date.
    // A valid 2026-03-01T12:15:02+03:00 comes back as 09:15:02 UTC.
    const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

bool WorldIPTVCatalogSnapshot::isFresh(double ttlSeconds, const QDateTime &now) const
{
    // A document without "schemaVersion" decodes as version 1 and so is never fresh, whatever its
    // age.
    if (schemaVersion < 2 || channels.isEmpty())
        return false;
    const double age = double(fetchedAt.msecsTo(now)) / 1000.0;
    // The limit is exclusive: with a ttl of 21600 seconds, an age of 21599.5 is fresh and 21600 is
    // not. A future fetch time gives a negative age, which passes.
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
    // Returning early also keeps the stored healthy count, which may come from the document and
    // differ from a recount.
    if (replacements.isEmpty())
        return *this;
    WorldIPTVCatalogSnapshot copy = *this;
    for (WorldIPTVChannel &channel : copy.channels) {
        const auto it = replacements.constFind(channel.id);
        // Overwriting in position keeps the channel order, which the per-source counts rely on to
        // tell appended channels from base ones.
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
    return readSnapshot(reader, error, now);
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
    // The merge keys are left out when unset, and reading turns their absence back into empty
    // lists and no base count, so the round trip holds.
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

std::optional<WorldIPTVCatalogSnapshot> WorldIPTVCatalogSnapshot::decode(const QByteArray &bytes, QString *error,
                                                                          const QDateTime &now)
{
    // Straight from the tape into the records; a document the tape does not read
    // exactly as Qt's reader goes through Qt's reader instead.
    WorldIPTVCatalogTape tape;
    // Only a refusal by the tape leads to the Qt path. Once the tape accepts the bytes, an error
    // found in the records is final.
    if (tape.parse(bytes)) {
        WorldIPTVTapeReader reader = tape.root();
        return readSnapshot(reader, error, now);
    }
    return decodeThroughQt(bytes, error, now);
}

std::optional<WorldIPTVCatalogSnapshot> WorldIPTVCatalogSnapshot::decodeFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        WorldIPTVRecordReading::setError(error, file.errorString());
        return std::nullopt;
    }
    // Read into room with the tape parser's padding behind, so it parses in place.
    QByteArray bytes;
    const qint64 size = file.size();
    // Reserving before the resize leaves the padding as spare capacity behind the content, without
    // counting it in the size.
    bytes.reserve(qsizetype(size) + qsizetype(simdjson::SIMDJSON_PADDING));
    bytes.resize(qsizetype(size));
    qint64 read = 0;
    // One read may return fewer bytes than asked for, so the loop continues until the size is
    // reached or a read gives nothing or fails.
    while (read < size) {
        const qint64 n = file.read(bytes.data() + read, size - read);
        if (n <= 0)
            break;
        read += n;
    }
    // Cuts off the part that was never filled after a short read, so that only bytes from the file
    // are parsed.
    bytes.resize(qsizetype(read));
    file.close();

    WorldIPTVCatalogTape tape;
    if (tape.parse(bytes)) {
        // Released before the records are built, which keeps the file text and the full snapshot
        // from occupying memory together. This belongs inside the accepted branch, because the Qt
        // path below still needs the bytes.
        bytes = QByteArray(); // the tape holds every value now
        WorldIPTVTapeReader reader = tape.root();
        return readSnapshot(reader, error, QDateTime::currentDateTimeUtc());
    }
    return decodeThroughQt(bytes, error);
}

std::optional<WorldIPTVCatalogSnapshot> WorldIPTVCatalogSnapshot::decodeThroughQt(const QByteArray &bytes,
                                                                                  QString *error, const QDateTime &now)
{
    const auto object = NimbJson::parseObject(bytes, error);
    if (!object)
        return std::nullopt;
    return fromJson(*object, error, now);
}

QByteArray WorldIPTVCatalogSnapshot::encode() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}
