// The curated fallback channels and the one merge that folds extra channels into
// a catalog snapshot.

#include "WorldIPTVCatalogService.h"

#include "WorldIPTVNameOrder.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <algorithm>
#include <numeric>

Q_DECLARE_LOGGING_CATEGORY(lcCatalog)

namespace {

QList<WorldIPTVChannel> loadCuratedChannels()
{
    // Stream addresses of these channels (some with web-player tokens) are data:
    // they live in the resource file and are updated there.
    QFile file(QStringLiteral(":/nimbtv/catalog/curated-channels.json"));
    // A missing resource is only logged: callers get an empty list and carry on without curated
    // channels.
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcCatalog) << "curated channel resource missing";
        return {};
    }
    // Malformed JSON gives a null document whose object is empty, so the loop below runs zero
    // times and the list stays empty.
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    QList<WorldIPTVChannel> channels;
    for (const QJsonValue &value : doc.object().value(QStringLiteral("channels")).toArray()) {
        QString error;
        // Each entry is decoded on its own, so one bad entry is logged and dropped while the
        // others are kept.
        auto channel = WorldIPTVChannel::fromJson(value.toObject(), &error);
        if (!channel) {
            qCWarning(lcCatalog) << "curated channel skipped:" << error;
            continue;
        }
        channels.append(std::move(*channel));
    }
    return channels;
}

// The country code in front keeps channels of the same name in two countries apart. "Kanal 7"
// under TR gives "TR::kanal7", since normalizing drops the space and the case.
QString nameKey(const WorldIPTVChannel &channel)
{
    return channel.countryCode + QStringLiteral("::") + WorldIPTVCatalogService::normalizeMatchName(channel.name);
}

// Makes a display name for a category the snapshot has no name for. Only white space starts a new
// word: "LIVE news" becomes "Live News", but "sci-fi" becomes "Sci-fi".
QString capitalisedWords(const QString &id)
{
    QString out = id.toLower();
    bool atWordStart = true;
    for (QChar &c : out) {
        if (c.isSpace()) {
            atWordStart = true;
            continue;
        }
        if (atWordStart)
            c = c.toUpper();
        atWordStart = false;
    }
    return out;
}

} // namespace

const QList<WorldIPTVChannel> &WorldIPTVCatalogService::verifiedTurkishFallbackChannels()
{
    // The static is filled on the first call, and C++ makes that initialization thread-safe. Later
    // calls return the same list without reading the resource again.
    static const QList<WorldIPTVChannel> channels = loadCuratedChannels();
    return channels;
}

// Folds extra channels into a copy of the snapshot. An extra that matches by id, or else by
// country and name, enriches the channel in place; one without a match is appended. The returned
// count covers both additions and updates.
WorldIPTVMergeResult WorldIPTVCatalogService::mergeExtraChannels(const QList<WorldIPTVChannel> &extra,
                                                                 const WorldIPTVCatalogSnapshot &snapshot,
                                                                 const QDateTime &now)
{
    // With nothing to merge the snapshot goes back as it is, its old fetchedAt included.
    if (extra.isEmpty())
        return {snapshot, 0};

    QList<WorldIPTVChannel> working = snapshot.channels;
    working.reserve(working.size() + extra.size());
    QHash<QString, qsizetype> byID;
    QHash<QString, qsizetype> byName;
    byID.reserve(working.size() + extra.size());
    byName.reserve(working.size() + extra.size());
    for (qsizetype i = 0; i < working.size(); ++i) {
        // Among equal ids the last channel takes the index entry, while among equal name keys the
        // first one keeps it.
        byID.insert(working[i].id.toLower(), i);
        const QString key = nameKey(working[i]);
        if (!byName.contains(key))
            byName.insert(key, i);
    }

    qint64 count = 0;
    for (const WorldIPTVChannel &e : extra) {
        const QString idKey = e.id.toLower();
        const QString key = nameKey(e);
        // The id decides first and the name is tried only when the id is unknown. Positions start
        // at 0, so -1 is free to mean no match.
        qsizetype position = byID.value(idKey, -1);
        if (position < 0)
            position = byName.value(key, -1);
        if (position < 0) {
            // Indexing the new channel at once lets a later extra with the same id or name merge
            // into it instead of being added twice. Its streams go in as given, without the sort
            // and the cap used below.
            working.append(e);
            byID.insert(idKey, working.size() - 1);
            byName.insert(key, working.size() - 1);
            ++count;
            continue;
        }

        // x refers to an element of working, so nothing may be appended to working while it is in
        // use. The streams are edited in a copy, and x stays unchanged until the slot is
        // overwritten.
        const WorldIPTVChannel &x = working[position];
        QList<WorldIPTVStream> streams = x.streams;
        bool streamsChanged = false;
        for (const WorldIPTVStream &n : e.streams) {
            const auto found = std::find_if(streams.begin(), streams.end(),
                                            [&](const WorldIPTVStream &t) { return t.url == n.url; });
            if (found == streams.end()) {
                streams.append(n);
                streamsChanged = true;
                continue;
            }
            const WorldIPTVStream &t = *found;
            // Only a new health mark changes a known stream. If n carries none, or the same one,
            // differences in its other fields are ignored.
            if (!n.healthStatus || (t.healthStatus && *t.healthStatus == *n.healthStatus))
                continue;
            // Details already known from t win and n fills the gaps, but the source slug and
            // health mark come from n first. A restriction survives only if both sides report it:
            // blocked in t and not in n gives not blocked.
            WorldIPTVStream merged;
            merged.url = t.url;
            merged.quality = t.quality ? t.quality : n.quality;
            merged.userAgent = t.userAgent ? t.userAgent : n.userAgent;
            merged.referrer = t.referrer ? t.referrer : n.referrer;
            merged.isGeoBlocked = t.isGeoBlocked && n.isGeoBlocked;
            merged.isNot247 = t.isNot247 && n.isNot247;
            merged.sourceSlug = n.sourceSlug ? n.sourceSlug : t.sourceSlug;
            merged.healthStatus = n.healthStatus;
            *found = std::move(merged);
            streamsChanged = true;
        }
        // Apart from changed streams, only gaps in x trigger an update. An official address that
        // merely differs does not, yet once an update runs for another reason, the address from e
        // replaces the one in x.
        const bool needsUpdate = streamsChanged || (!x.officialWebURLString && e.officialWebURLString)
            || (!x.youtubeLiveQuery && e.youtubeLiveQuery) || (!x.healthStatus && e.healthStatus)
            || (!x.isFeatured && e.isFeatured);
        if (!needsUpdate)
            continue;

        // The sort is stable, so streams of equal score keep their order and known ones stay ahead
        // of newly appended ones.
        std::stable_sort(streams.begin(), streams.end(), [](const WorldIPTVStream &a, const WorldIPTVStream &b) {
            return a.reliabilityScore() > b.reliabilityScore();
        });
        // The cut has to follow the sort, so that the streams dropped are the ones with the lowest
        // scores.
        if (streams.size() > maxStreamsPerChannel)
            streams.resize(maxStreamsPerChannel);

        // The channel is built field by field, so a field added to WorldIPTVChannel must also be
        // set here or a merge would reset it to its default.
        WorldIPTVChannel updated;
        updated.id = x.id;
        updated.name = x.name;
        updated.altNames = x.altNames;
        updated.categories = x.categories;
        updated.countryCode = x.countryCode.toUpper();
        updated.network = x.network ? x.network : e.network;
        updated.logoURLString = x.logoURLString ? x.logoURLString : e.logoURLString;
        updated.streams = std::move(streams);
        updated.youtubeLiveQuery = e.youtubeLiveQuery ? e.youtubeLiveQuery : x.youtubeLiveQuery;
        updated.officialWebURLString = e.officialWebURLString ? e.officialWebURLString : x.officialWebURLString;
        updated.healthStatus = e.healthStatus ? e.healthStatus : x.healthStatus;
        updated.isFeatured = x.isFeatured || e.isFeatured;
        // The slot and the id stay the same, so the positions held in byID remain right for the
        // next extras.
        working[position] = std::move(updated);
        ++count;
    }

    WorldIPTVMergeResult result{recounted(snapshot, std::move(working)), count};
    // The time is renewed even when the count is 0, because the extras were still compared.
    result.snapshot.fetchedAt = now.toUTC();
    return result;
}

// Rebuilds the country and category lists and the totals from the given channels. The old snapshot
// supplies only names, flags and languages, so a country or category that no channel uses any more
// drops out.
WorldIPTVCatalogSnapshot WorldIPTVCatalogService::recounted(const WorldIPTVCatalogSnapshot &snapshot,
                                                            QList<WorldIPTVChannel> working)
{
    QHash<QString, qint64> perCountry;
    QHash<QString, qint64> perCategory;
    QStringList countryOrder;  // first appearance, so equal counts come out stable
    QStringList categoryOrder;
    for (const WorldIPTVChannel &channel : working) {
        auto c = perCountry.find(channel.countryCode);
        if (c == perCountry.end()) {
            perCountry.insert(channel.countryCode, 1);
            countryOrder.append(channel.countryCode);
        } else {
            ++*c;
        }
        // A channel counts once in each category it lists: channels with {news, sports} and {news}
        // give news 2 and sports 1.
        for (const QString &id : channel.categories) {
            auto k = perCategory.find(id);
            if (k == perCategory.end()) {
                perCategory.insert(id, 1);
                categoryOrder.append(id);
            } else {
                ++*k;
            }
        }
    }

    // The pointers lead into snapshot.countries, which stays unchanged during the call. Of two
    // entries with the same code the first is used.
    QHash<QString, const WorldIPTVCountry *> inputCountries;
    for (const WorldIPTVCountry &country : snapshot.countries) {
        if (!inputCountries.contains(country.code))
            inputCountries.insert(country.code, &country);
    }
    QList<WorldIPTVCountry> countries;
    countries.reserve(countryOrder.size());
    for (const QString &code : countryOrder) {
        const WorldIPTVCountry *input = inputCountries.value(code, nullptr);
        WorldIPTVCountry country;
        country.code = code.toUpper();
        // A country the old snapshot does not list is shown under its code, with a flag from the
        // helper and no languages.
        country.name = input ? input->name : code;
        country.flag = input && !input->flag.isEmpty() ? input->flag : WorldIPTVCountryHelper::flag(code);
        country.languages = input ? input->languages : QStringList();
        country.channelCount = perCountry.value(code);
        countries.append(std::move(country));
    }
    sortByCountThenName(countries);

    QHash<QString, QString> inputCategoryNames;
    for (const WorldIPTVCategory &category : snapshot.categories) {
        if (!inputCategoryNames.contains(category.id))
            inputCategoryNames.insert(category.id, category.name);
    }
    QList<WorldIPTVCategory> categories;
    categories.reserve(categoryOrder.size());
    for (const QString &id : categoryOrder) {
        // This category is kept out of the list only; its channels remain and still count in the
        // totals.
        if (id == QLatin1String("xxx"))
            continue;
        // The name is looked up by the id as the channels spell it; lower case applies only to the
        // id that is stored.
        const auto name = inputCategoryNames.constFind(id);
        categories.append({id.toLower(), name != inputCategoryNames.constEnd() ? *name : capitalisedWords(id),
                           perCategory.value(id)});
    }
    sortByCountThenName(categories);

    // Starting from a copy carries over the fields that are not recomputed here, such as
    // fetchedAt.
    WorldIPTVCatalogSnapshot out = snapshot;
    out.countries = std::move(countries);
    out.categories = std::move(categories);
    // Both totals must be taken before working is moved into out, which would leave them nothing
    // to count.
    out.totalStreamCount = WorldIPTVCatalogSnapshot::streamCount(working);
    out.healthyChannelCount = WorldIPTVCatalogSnapshot::healthyCount(working);
    out.channels = std::move(working);
    return out;
}
