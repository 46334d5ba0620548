// Building the world catalog from the public open IPTV directory's six JSON lists,
// and folding parsed M3U playlists into a catalog.

#include "WorldIPTVCatalogService.h"

#include "NimbJson.h"

#include "WorldIPTVNameOrder.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <numeric>

namespace {

// The Raw types mirror single list elements before any cleaning. An optional field keeps "not
// given" apart from an empty text, and buildCatalog decides what either one means.
struct RawCountry { QString name, code; QStringList languages; std::optional<QString> flag; };
struct RawCategory { QString id, name; };
struct RawChannel
{
    QString id, name;
    QStringList altNames;
    std::optional<QString> network, country, closed;
    std::optional<QStringList> categories;
    bool isNSFW = false;
};
struct RawStream
{
    std::optional<QString> channel, title, url, quality, userAgent, referrer;
    QStringList labels;
};
// The address may be missing, so it has to be checked before logoScore is called.
struct RawLogo { QString channel; bool inUse = false; std::optional<QString> format, url; };

// One list, all or nothing: a body that is not an array, or one element that is not
// an object or fails its reader, makes the whole list unreadable.
template <typename T, typename ReadOne>
std::optional<QList<T>> readList(const QByteArray &bytes, ReadOne readOne)
{
    // An empty body is a parse error and gives nullopt, while a valid empty array gives an empty
    // list. Callers depend on that difference, because nullopt means unreadable.
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    const QJsonArray array = doc.array();
    QList<T> out;
    out.reserve(array.size());
    for (const QJsonValue &value : array) {
        if (!value.isObject())
            return std::nullopt;
        NimbJson::Reader reader(value.toObject());
        // The reader is asked for its verdict only after readOne has tried the fields, so readOne
        // must return a record even when a required one is missing. The value_or defaults in the
        // readers below serve that; such a record is dropped here with the whole list.
        T record = readOne(reader);
        if (!reader.ok())
            return std::nullopt;
        out.append(std::move(record));
    }
    return out;
}

std::optional<QList<RawCountry>> readCountries(const QByteArray &bytes)
{
    return readList<RawCountry>(bytes, [](NimbJson::Reader &r) {
        RawCountry c;
        c.name = r.required<QString>(QStringLiteral("name")).value_or(QString());
        c.code = r.required<QString>(QStringLiteral("code")).value_or(QString());
        c.languages = r.value<QStringList>(QStringLiteral("languages"), {});
        c.flag = r.optional<QString>(QStringLiteral("flag"));
        return c;
    });
}

std::optional<QList<RawCategory>> readCategories(const QByteArray &bytes)
{
    return readList<RawCategory>(bytes, [](NimbJson::Reader &r) {
        RawCategory c;
        c.id = r.required<QString>(QStringLiteral("id")).value_or(QString());
        c.name = r.required<QString>(QStringLiteral("name")).value_or(QString());
        return c;
    });
}

// Only id and name are required. A channel without categories or country still reads, and
// buildCatalog gives it "general" and "INT".
std::optional<QList<RawChannel>> readChannels(const QByteArray &bytes)
{
    return readList<RawChannel>(bytes, [](NimbJson::Reader &r) {
        RawChannel c;
        c.id = r.required<QString>(QStringLiteral("id")).value_or(QString());
        c.name = r.required<QString>(QStringLiteral("name")).value_or(QString());
        c.altNames = r.value<QStringList>(QStringLiteral("alt_names"), {});
        c.network = r.optional<QString>(QStringLiteral("network"));
        c.country = r.optional<QString>(QStringLiteral("country"));
        c.categories = r.optional<QStringList>(QStringLiteral("categories"));
        c.isNSFW = r.value<bool>(QStringLiteral("is_nsfw"), false);
        c.closed = r.optional<QString>(QStringLiteral("closed"));
        return c;
    });
}

// No field is required here, so a stream without a channel or address does not spoil the list;
// buildCatalog passes over it alone.
std::optional<QList<RawStream>> readStreams(const QByteArray &bytes)
{
    return readList<RawStream>(bytes, [](NimbJson::Reader &r) {
        RawStream s;
        s.channel = r.optional<QString>(QStringLiteral("channel"));
        s.title = r.optional<QString>(QStringLiteral("title"));
        s.url = r.optional<QString>(QStringLiteral("url"));
        s.quality = r.optional<QString>(QStringLiteral("quality"));
        s.labels = r.value<QStringList>(QStringLiteral("labels"), {});
        s.userAgent = r.optional<QString>(QStringLiteral("user_agent"));
        s.referrer = r.optional<QString>(QStringLiteral("referrer"));
        return s;
    });
}

std::optional<QList<RawLogo>> readLogos(const QByteArray &bytes)
{
    return readList<RawLogo>(bytes, [](NimbJson::Reader &r) {
        RawLogo l;
        l.channel = r.required<QString>(QStringLiteral("channel")).value_or(QString());
        l.inUse = r.value<bool>(QStringLiteral("in_use"), false);
        l.format = r.optional<QString>(QStringLiteral("format"));
        l.url = r.optional<QString>(QStringLiteral("url"));
        return l;
    });
}

std::optional<QList<QString>> readBlocklist(const QByteArray &bytes)
{
    return readList<QString>(bytes, [](NimbJson::Reader &r) {
        return r.required<QString>(QStringLiteral("channel")).value_or(QString());
    });
}

// Keeps a missing value missing, so no empty header is made up. The cleaning matters because a
// line break inside a value would end an HTTP header line early.
std::optional<QString> trimmedHeader(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    return WorldIPTVCatalogService::withoutControlCharacters(value->trimmed());
}

// Ranks the logos of one channel. The format gives 5 to 40 points and https adds 10, so a logo not
// in use reaches at most 50, while one in use has at least 105 and beats it whatever the format.
// An https PNG in use scores 40 + 10 + 100 = 150. The address is dereferenced unchecked, so the
// caller must have skipped logos without one.
int logoScore(const RawLogo &logo)
{
    const QString format = logo.format.value_or(QString()).toUpper();
    int score = 5;
    if (format == QLatin1String("PNG"))
        score = 40;
    else if (format == QLatin1String("WEBP"))
        score = 30;
    else if (format == QLatin1String("JPEG") || format == QLatin1String("JPG"))
        score = 20;
    if (logo.url->toLower().startsWith(QLatin1String("https://")))
        score += 10;
    if (logo.inUse)
        score += 100;
    return score;
}

} // namespace

// Joins the six lists by channel id: it picks one logo per channel, groups the streams, keeps the
// channels that have any, and then builds countries and categories from the counts of what was
// kept. Countries, categories, channels and streams are needed, and the first unreadable one
// throws before anything is built.
WorldIPTVCatalogSnapshot WorldIPTVCatalogService::buildCatalog(const QByteArray &countriesData,
                                                               const QByteArray &categoriesData,
                                                               const QByteArray &channelsData,
                                                               const QByteArray &streamsData,
                                                               const QByteArray &logosData,
                                                               const QByteArray &blocklistData,
                                                               const QDateTime &fetchedAt)
{
    const auto countries = readCountries(countriesData);
    if (!countries)
        throw WorldIPTVCatalogError::invalidCatalogPayload();
    const auto categories = readCategories(categoriesData);
    if (!categories)
        throw WorldIPTVCatalogError::invalidCatalogPayload();
    const auto channels = readChannels(channelsData);
    if (!channels)
        throw WorldIPTVCatalogError::invalidCatalogPayload();
    const auto streams = readStreams(streamsData);
    if (!streams)
        throw WorldIPTVCatalogError::invalidCatalogPayload();
    // Logos and the blocklist are optional: an unreadable body counts as an empty list, so the
    // catalog is still built, without logos or with nothing blocked.
    const QList<RawLogo> logos = readLogos(logosData).value_or(QList<RawLogo>());
    const QList<QString> blocklist = readBlocklist(blocklistData).value_or(QList<QString>());

    const QSet<QString> blocked(blocklist.begin(), blocklist.end());

    struct BestLogo { QString url; int score = 0; };
    QHash<QString, BestLogo> bestLogo;
    bestLogo.reserve(logos.size());
    for (const RawLogo &logo : logos) {
        if (!logo.url)
            continue;
        // Checked before scoring, so an unusable address cannot push out a lower-scored one that
        // works as an http(s) address with a host.
        const QUrl url(*logo.url);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            || url.host().isEmpty())
            continue;
        const int score = logoScore(logo);
        auto it = bestLogo.find(logo.channel);
        if (it == bestLogo.end())
            bestLogo.insert(logo.channel, {*logo.url, score});
        else if (score > it->score)
            *it = {*logo.url, score};
    }

    QHash<QString, QList<WorldIPTVStream>> streamsByChannel;
    // Addresses already seen, kept per channel: a repeat within one channel is dropped, but two
    // channels may share an address.
    QHash<QString, QSet<QString>> addressesTaken;
    streamsByChannel.reserve(channels->size());
    addressesTaken.reserve(channels->size());
    for (const RawStream &raw : *streams) {
        if (!raw.channel || raw.channel->isEmpty() || blocked.contains(*raw.channel) || !raw.url)
            continue;
        // Trimmed before the playable and duplicate tests, so two entries that differ only in
        // outer spaces count as one stream, and the trimmed form is what gets stored.
        const QString address = raw.url->trimmed();
        if (!isPlayableAVPlayerStreamURL(address))
            continue;
        QSet<QString> &taken = addressesTaken[*raw.channel];
        if (taken.contains(address))
            continue;
        taken.insert(address);

        const QString title = raw.title.value_or(QString()).toLower();
        bool geo = false;
        bool not247 = false;
        // The marks add up: one matching label is enough and a later label cannot clear it. Labels
        // are compared in lower case, so "Geo-blocked" and "Not 24/7" match.
        for (const QString &label : raw.labels) {
            const QString lower = label.toLower();
            geo = geo || lower.contains(QLatin1String("geo"));
            not247 = not247 || lower.contains(QLatin1String("not 24/7"));
        }
        // The title is free text and so needs the full phrase; a bare "geo" would also mark a
        // title such as "Georgian News".
        geo = geo || title.contains(QLatin1String("geo-blocked"));
        not247 = not247 || title.contains(QLatin1String("not 24/7"));

        WorldIPTVStream stream;
        stream.url = address;
        stream.quality = raw.quality ? std::optional<QString>(raw.quality->trimmed()) : std::nullopt;
        stream.userAgent = trimmedHeader(raw.userAgent);
        stream.referrer = trimmedHeader(raw.referrer);
        stream.isGeoBlocked = geo;
        stream.isNot247 = not247;
        stream.sourceSlug = QStringLiteral("iptv-org-api");
        streamsByChannel[*raw.channel].append(std::move(stream));
    }

    QList<WorldIPTVChannel> kept;
    kept.reserve(channels->size());
    QHash<QString, qint64> perCountry;
    QHash<QString, qint64> perCategory;
    qint64 streamTotal = 0;
    for (const RawChannel &raw : *channels) {
        // Any non-empty closed value drops the channel. The blocklist is applied to the channel
        // here and to its streams above.
        if (raw.isNSFW || (raw.closed && !raw.closed->isEmpty()) || blocked.contains(raw.id))
            continue;
        // A channel without a playable stream is left out altogether, so the country and category
        // counts below include only channels that can be opened.
        const auto found = streamsByChannel.constFind(raw.id);
        if (found == streamsByChannel.constEnd() || found->isEmpty())
            continue;

        QList<WorldIPTVStream> ordered = *found;
        // Best score first, and stable, so streams with equal scores keep the order of the list.
        // This has to happen before the cut below, which drops from the end and would otherwise
        // lose better streams.
        std::stable_sort(ordered.begin(), ordered.end(), [](const WorldIPTVStream &a, const WorldIPTVStream &b) {
            return a.reliabilityScore() > b.reliabilityScore();
        });
        if (ordered.size() > maxStreamsPerChannel)
            ordered.resize(maxStreamsPerChannel);
        // Counted after the cut, so the total matches the streams the snapshot really holds.
        streamTotal += ordered.size();

        // The result is the key of perCountry, so it must have the upper-case form the country
        // list is looked up with: " tr " becomes "TR", and a missing or blank code becomes "INT".
        QString country = raw.country.value_or(QString()).trimmed().toUpper();
        if (country.isEmpty())
            country = QStringLiteral("INT");
        QStringList categoryIDs;
        // Ids are trimmed and lower-cased to match the category lookup further down. " News "
        // becomes "news"; blanks and "xxx" are dropped.
        for (const QString &category : raw.categories.value_or(QStringList())) {
            const QString id = category.trimmed().toLower();
            if (!id.isEmpty() && id != QLatin1String("xxx"))
                categoryIDs.append(id);
        }
        // Each kept channel has at least one category: one that listed nothing, or only "xxx",
        // lands in "general".
        if (categoryIDs.isEmpty())
            categoryIDs.append(QStringLiteral("general"));
        QStringList altNames;
        for (const QString &alt : raw.altNames) {
            if (!alt.isEmpty())
                altNames.append(alt);
        }

        WorldIPTVChannel channel;
        channel.id = raw.id;
        channel.name = raw.name.trimmed();
        channel.altNames = altNames;
        channel.countryCode = country;
        channel.categories = categoryIDs;
        channel.network = raw.network ? std::optional<QString>(raw.network->trimmed()) : std::nullopt;
        const auto logo = bestLogo.constFind(raw.id);
        if (logo != bestLogo.constEnd())
            channel.logoURLString = logo->url;
        // ordered is moved from here and must not be read afterwards; its size was added to the
        // total above.
        channel.streams = std::move(ordered);

        perCountry[country] += 1;
        for (const QString &id : categoryIDs)
            perCategory[id] += 1;
        kept.append(std::move(channel));
    }

    const WorldIPTVNameOrder order;
    {
        // Sort keys are worked out once per channel and the sort moves only indices, so neither
        // name keys nor whole channel records are rebuilt or shifted at each comparison. keys and
        // names must stay parallel to kept.
        QList<int> keys;
        QList<WorldIPTVNameOrder::Key> names;
        keys.reserve(kept.size());
        names.reserve(kept.size());
        for (const WorldIPTVChannel &c : kept) {
            // 100 outweighs logo and HD together, so a channel with only geo-blocked streams
            // scores at most 20 + 10 = 30 and comes after each channel that is not, even one
            // scoring a bare 100. Within each group a logo counts more than HD.
            keys.append((c.isGeoBlockedOnly() ? 0 : 100) + (c.logoURLString ? 20 : 0) + (c.isHD() ? 10 : 0));
            names.append(order.key(c.name));
        }
        QList<qsizetype> indices(kept.size());
        std::iota(indices.begin(), indices.end(), 0);
        std::stable_sort(indices.begin(), indices.end(), [&](qsizetype a, qsizetype b) {
            if (keys[a] != keys[b])
                return keys[a] > keys[b];
            // Names decide only between equal keys; equal names too keep the channel list's order,
            // since the sort is stable.
            return WorldIPTVNameOrder::compare(names[a], names[b]) < 0;
        });
        QList<WorldIPTVChannel> sorted;
        sorted.reserve(kept.size());
        // Each index occurs exactly once, so no channel is moved from twice. kept holds emptied
        // records until it is replaced below.
        for (qsizetype i : indices)
            sorted.append(std::move(kept[i]));
        kept = std::move(sorted);
    }

    QList<WorldIPTVCountry> countryList;
    bool hasINT = false;
    // Only countries that own a kept channel get a row, so an empty country does not appear in the
    // menus.
    for (const RawCountry &raw : *countries) {
        const QString code = raw.code.toUpper();
        const auto count = perCountry.constFind(code);
        if (count == perCountry.constEnd())
            continue;
        WorldIPTVCountry country;
        country.code = code;
        country.name = raw.name;
        // A missing or empty flag is replaced by one made from the code.
        country.flag = raw.flag && !raw.flag->isEmpty() ? *raw.flag : WorldIPTVCountryHelper::flag(code);
        country.languages = raw.languages;
        country.channelCount = *count;
        hasINT = hasINT || code == QLatin1String("INT");
        countryList.append(std::move(country));
    }
    // "INT" is also the fallback for channels without a country, so it may have channels while the
    // country list lacks it. The row is then added by hand, with the globe as its flag; hasINT
    // prevents a second one.
    if (!hasINT && perCountry.contains(QStringLiteral("INT"))) {
        countryList.append({QStringLiteral("INT"), QStringLiteral("International"),
                            WorldIPTVCountryHelper::globeEmoji(), {}, perCountry.value(QStringLiteral("INT"))});
    }
    // Runs after the row above is appended, so International takes its place by count like any
    // other country.
    sortByCountThenName(countryList, order);

    QList<WorldIPTVCategory> categoryList;
    for (const RawCategory &raw : *categories) {
        const QString id = raw.id.toLower();
        const auto count = perCategory.constFind(id);
        // Categories without a kept channel are skipped. "general" gets a row only when the
        // category list names it, even if channels fell back to it.
        if (id == QLatin1String("xxx") || count == perCategory.constEnd())
            continue;
        categoryList.append({id, raw.name, *count});
    }
    sortByCountThenName(categoryList, order);

    WorldIPTVCatalogSnapshot snapshot;
    snapshot.schemaVersion = 2;
    snapshot.fetchedAt = fetchedAt.toUTC();
    snapshot.countries = std::move(countryList);
    snapshot.categories = std::move(categoryList);
    snapshot.channels = std::move(kept);
    snapshot.totalStreamCount = streamTotal;
    // No stream built here is given a health status, so no channel counts as healthy yet.
    snapshot.healthyChannelCount = 0;
    return snapshot;
}

// The slug in front keeps the same address from two sources apart. Changing the hash or the format
// would change existing ids.
QString WorldIPTVCatalogService::generatedChannelID(const QString &sourceSlug, const QString &address)
{
    // FNV-1a over the UTF-8 address: the same id in every launch, so saved
    // references to a playlist channel keep working after a restart.
    quint64 hash = 14695981039346656037ULL;
    for (const char byte : address.toUtf8()) {
        // The cast matters where char is signed: a byte from 0x80 up would otherwise be
        // sign-extended and flip the upper bits as well. XOR before the multiplication is what
        // makes this FNV-1a and not FNV-1.
        hash ^= quint8(byte);
        // Wraps modulo 2 to the 64th, which is well defined for an unsigned type and part of the
        // algorithm.
        hash *= 1099511628211ULL;
    }
    return sourceSlug + QLatin1Char('_') + QString::number(hash);
}

// Turns each playable entry into a channel with a single stream and leaves the joining with the
// snapshot to mergeExtraChannels. The snapshot passed in is const and is not changed here.
WorldIPTVMergeResult WorldIPTVCatalogService::mergeM3UEntries(const QList<IPTVChannelEntry> &entries,
                                                              const WorldIPTVCatalogSnapshot &snapshot,
                                                              const QString &sourceSlug,
                                                              const std::optional<QString> &defaultCountryCode,
                                                              bool prioritizeNewStreams)
{
    QList<WorldIPTVChannel> extra;
    extra.reserve(entries.size());
    for (const IPTVChannelEntry &entry : entries) {
        const QString address = entry.id; // the encoded stream address
        if (!isPlayableAVPlayerStreamURL(address))
            continue;
        // The entry's own country wins, then the playlist's default, then "INT". An entry without
        // a code in a playlist with default "de" ends up as "DE".
        QString country;
        if (entry.countryCode && !entry.countryCode->isEmpty())
            country = *entry.countryCode;
        else if (defaultCountryCode)
            country = *defaultCountryCode;
        else
            country = QStringLiteral("INT");
        country = country.toUpper();
        // The group title serves as the only category, in the same trimmed lower-case form
        // buildCatalog uses, so "News" joins "news".
        QString category = entry.groupTitle.trimmed().toLower();
        if (category.isEmpty())
            category = QStringLiteral("general");

        WorldIPTVStream stream;
        stream.url = address;
        // Tested with contains so that an absent header stays unset instead of becoming an empty
        // text.
        if (entry.httpHeaders.contains(QStringLiteral("User-Agent")))
            stream.userAgent = withoutControlCharacters(entry.httpHeaders.value(QStringLiteral("User-Agent")));
        if (entry.httpHeaders.contains(QStringLiteral("Referer")))
            stream.referrer = withoutControlCharacters(entry.httpHeaders.value(QStringLiteral("Referer")));
        stream.sourceSlug = sourceSlug;
        // Marks the stream healthy without probing it; without the flag the status keeps its
        // default.
        if (prioritizeNewStreams)
            stream.healthStatus = QStringLiteral("healthy");

        WorldIPTVChannel channel;
        // A playlist's own id is preferred because it can match a channel id of the catalog; the
        // generated one depends only on source and address, so renaming the entry does not change
        // it.
        channel.id = entry.tvgID && !entry.tvgID->isEmpty() ? *entry.tvgID : generatedChannelID(sourceSlug, address);
        channel.name = entry.name;
        channel.countryCode = country;
        channel.categories = {category};
        // A logo only reaches the image cache as an http(s) address.
        if (entry.logoURLString && isValidHTTPURL(entry.logoURLString->trimmed()))
            channel.logoURLString = entry.logoURLString;
        channel.streams = {std::move(stream)};
        extra.append(std::move(channel));
    }
    // Also reached with an empty list when no entry was playable.
    return mergeExtraChannels(extra, snapshot);
}
