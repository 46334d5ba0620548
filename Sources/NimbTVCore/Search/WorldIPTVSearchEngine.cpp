/*
 * Finds and orders catalog channels for a filter and a query, loosening the filter step by step
 * when a query finds nothing. An index computes per-channel text, facts and ranks once, on worker
 * threads; each search then makes one run object, which reads the index or, without one, fills
 * per-call caches as it goes. A run collects entries, sorts them by packed integer keys, cuts the
 * list and returns positions, which are turned into channels last. Both ways share the same
 * passes, so what the index stores must equal what the run would compute itself.
 */
#include "WorldIPTVSearchEngine.h"

#include "WorldIPTVCountryLineup.h"
#include "WorldIPTVPopularityEngine.h"
#include "SearchParallel.h"

#include <QCollator>

#include <algorithm>
#include <array>
#include <climits>
#include <numeric>
#include <optional>
#include <tuple>

namespace {

using ChannelSearchMatcher::Candidate;

// Collation ranks of texts: equal ranks for texts the collator finds equal.
// Each text's sort key is made once; keys compare as the collator does, except
// in the C locale, whose keys ignore the case setting: there the collator
// compares the texts itself (without a locale's rules, which is quick).
QHash<QString, int> collationRanks(QStringList texts, const QLocale &locale)
{
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The result is a map by text, so repeated texts would cost sorting work for nothing.
    texts.removeDuplicates();
    QHash<QString, int> ranks;
    ranks.reserve(texts.size());
    if (locale.language() == QLocale::C) {
        std::sort(texts.begin(), texts.end(),
                  [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
        int rank = 0;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            // The rank grows where neighbours differ and stays where they are equal: "Arte",
            // "ARTE" and "BBC" get 0, 0 and 1, and the next sort field decides between the first
            // two.
            if (i > 0 && collator.compare(texts.at(i - 1), texts.at(i)) != 0)
                ++rank;
            ranks.insert(texts.at(i), rank);
        }
        return ranks;
    }
    std::vector<std::pair<QCollatorSortKey, int>> keys;
    keys.reserve(size_t(texts.size()));
    for (int i = 0; i < int(texts.size()); ++i)
        keys.push_back({collator.sortKey(texts.at(i)), i});
    std::sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first.compare(b.first) < 0; });
    int rank = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i > 0 && keys[i - 1].first.compare(keys[i].first) != 0)
            ++rank;
        ranks.insert(texts.at(keys[i].second), rank);
    }
    return ranks;
}

QString countryDisplayName(const QString &code, const QHash<QString, WorldIPTVCountry> &countries, NimbLanguage language)
{
    if (const auto it = countries.constFind(code); it != countries.constEnd())
        return WorldIPTVCountryHelper::localizedName(it->code, it->name, language);
    // An unknown code is handed over as both code and name, there being no catalog name to offer.
    return WorldIPTVCountryHelper::localizedName(code, code, language);
}

QString buildExtraText(const WorldIPTVChannel &channel, const QString &countryName,
                       QHash<QString, QString> &categoryNames, NimbLanguage language)
{
    // Gives the matcher text beyond the channel's own names: country name, country code, then
    // category names. categoryNames is a cache that a miss writes to, so threads must not share an
    // incomplete one.
    QString text = countryName + QLatin1Char(' ') + channel.countryCode;
    for (const QString &category : channel.categories) {
        auto it = categoryNames.constFind(category);
        if (it == categoryNames.constEnd())
            it = categoryNames.insert(category, WorldIPTVCategory::localizedName(category, std::nullopt, language));
        text += QLatin1Char(' ') + *it;
    }
    return text;
}

} // namespace

// Works in stages that build on each other: shared names and slots on one thread, then per-channel
// data in parallel, then the candidate index and collation ranks over that data, and last the
// precomputed default order.
WorldIPTVSearchIndex::WorldIPTVSearchIndex(const QList<WorldIPTVChannel> &channels,
                                           const QHash<QString, WorldIPTVCountry> &countriesByCode,
                                           NimbLanguage language, const QLocale &locale)
    : m_channels(channels), m_countries(countriesByCode), m_language(language), m_locale(locale)
{
    const int n = int(channels.size());
    // Country and category names, slots and ids first (few and shared), then
    // every channel on its own, spread over the worker threads.
    QHash<QString, QString> categoryNames;
    QHash<QString, int> slotByCode;
    QStringList names;
    names.reserve(n);
    m_countrySlot.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        const WorldIPTVChannel &c = channels.at(i);
        if (!m_countryNames.contains(c.countryCode))
            m_countryNames.insert(c.countryCode, countryDisplayName(c.countryCode, countriesByCode, language));
        for (const QString &category : c.categories) {
            if (!categoryNames.contains(category))
                categoryNames.insert(category, WorldIPTVCategory::localizedName(category, std::nullopt, language));
        }
        names.append(c.name);
        auto slot = slotByCode.constFind(c.countryCode);
        // Slots number the countries by first appearance, so the codes TR, DE, TR give 0, 1, 0. A
        // run can then keep per-country values in plain vectors instead of hashing the code for
        // each channel.
        if (slot == slotByCode.constEnd()) {
            slot = slotByCode.insert(c.countryCode, int(m_slotCodes.size()));
            m_slotCodes.append(c.countryCode);
        }
        m_countrySlot.push_back(*slot);
        // A list per id, so that channels sharing an id are all found when a favourite is looked
        // up.
        m_indicesByID[c.id].append(i);
    }
    // Sized before the workers start: each one writes its own elements, and a vector growing
    // meanwhile would move them away from the others.
    m_candidates.resize(size_t(n));
    m_curated.resize(size_t(n));
    m_facts.resize(size_t(n));
    m_dialRank.resize(size_t(n));
    SearchParallel::forChunks(n, 2048, [&](int begin, int end) {
        QHash<QString, QString> names = categoryNames; // complete: only read
        for (int i = begin; i < end; ++i) {
            const WorldIPTVChannel &c = channels.at(i);
            m_candidates[size_t(i)] = ChannelSearchMatcher::makeCandidate(
                c.name, c.altNames, c.network,
                buildExtraText(c, m_countryNames.value(c.countryCode), names, language));
            const auto curated = WorldIPTVPopularityEngine::curatedScore(c.name, c.altNames);
            // -1 marks a name without a curated score; the table's scores are all positive, so no
            // real value collides with it.
            m_curated[size_t(i)] = curated.value_or(-1);
            m_facts[size_t(i)] = factsOf(c, curated);
            // INT_MAX sorts channels without a dial slot behind those that have one.
            m_dialRank[size_t(i)] = WorldIPTVCountryLineup::channelDialRank(c).value_or(INT_MAX);
        }
    });
    QHash<QString, int> nameRanks;
    // The three jobs write to separate targets and read data finished above, so they need no lock.
    // The name ranks are used once all three are done.
    SearchParallel::together({[&] { m_candidateIndex = ChannelCandidateIndex(m_candidates); },
                              [&] { nameRanks = collationRanks(names, locale); },
                              [&] { m_countryNameOrder = collationRanks(m_countryNames.values(), locale); }});
    m_nameOrder.reserve(size_t(n));
    for (const WorldIPTVChannel &c : channels)
        m_nameOrder.push_back(nameRanks.value(c.name));

    // The default order's keys after country and favourite, then catalog order,
    // as one rank per channel.
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    // The position i ends each key, so no two keys are equal and the unstable std::sort still
    // gives one fixed order.
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const auto key = [&](int i) {
            return std::make_tuple(m_dialRank[size_t(i)], -m_facts[size_t(i)].popularity,
                                   -m_facts[size_t(i)].bestQuality, m_nameOrder[size_t(i)], i);
        };
        return key(a) < key(b);
    });
    m_defaultOrderRest.resize(size_t(n));
    // Inverts the sorted list: if it reads 2, 0, 1, then channel 2 gets rank 0, channel 0 rank 1
    // and channel 1 rank 2.
    for (int rank = 0; rank < n; ++rank)
        m_defaultOrderRest[size_t(order[size_t(rank)])] = rank;
}

// The popularity stored here assumes no local probe result, so a run that has one for the channel
// must compute the score anew.
WorldIPTVSearchIndex::Facts WorldIPTVSearchIndex::factsOf(const WorldIPTVChannel &c, std::optional<int> curated)
{
    Facts f;
    for (const WorldIPTVStream &s : c.streams)
        f.bestQuality = std::max(f.bestQuality, s.qualityRank());
    f.isHD = f.bestQuality >= 720;
    f.geoBlockedOnly = c.isGeoBlockedOnly();
    f.verifiedHealthy = c.isVerifiedHealthy();
    f.markedDead = c.isMarkedDead();
    f.youTubeFallback = c.hasYouTubeFallback();
    f.popularity = c.popularityScore || c.popularityStarsOverride
        ? WorldIPTVPopularityEngine::score(c, std::nullopt, std::nullopt)
        : WorldIPTVPopularityEngine::score(c, std::nullopt, curated);
    return f;
}

// One call of the search: the arguments, the per-call caches and the passes.
struct WorldIPTVSearchRun
{
    // What one matching channel brings to the sort. index is its position in channels and
    // countrySlot leads to the per-country ranks; the remaining members feed the sort key.
    struct Entry
    {
        int index = 0;
        int queryScore = 0;
        int countryRank = 0;
        int dialRank = INT_MAX;
        int popularity = 0;
        int bestQuality = 0;
        int countrySlot = 0;
        bool isFav = false;
    };

    // These refer to the caller's arguments, so a run must not outlive them. It serves a single
    // call of run(), since its caches belong to one query, language and home country.
    const QList<WorldIPTVChannel> &channels;
    const QHash<QString, WorldIPTVCountry> &countries;
    const WorldIPTVFilterState &filter;
    const QSet<QString> &favorites;
    const QHash<QString, TVChannelHealthStatus> &overrides;
    NimbLanguage language;
    QLocale locale;
    std::optional<int> limit;
    const WorldIPTVSearchIndex *index = nullptr;

    WorldIPTVSearchRun(const QList<WorldIPTVChannel> &channels_, const QHash<QString, WorldIPTVCountry> &countries_,
                       const WorldIPTVFilterState &filter_, const QSet<QString> &favorites_,
                       const QHash<QString, TVChannelHealthStatus> &overrides_, NimbLanguage language_,
                       const QLocale &locale_, std::optional<int> limit_, const WorldIPTVSearchIndex *index_)
        : channels(channels_), countries(countries_), filter(filter_), favorites(favorites_), overrides(overrides_),
          language(language_), locale(locale_), limit(limit_), index(index_)
    {
    }

    ChannelSearchMatcher::PreparedQuery query;
    bool activeQuery = false;
    QString selectedCountry;
    QString selectedCategory;
    QString home;
    QHash<QString, QString> countryNameCache;
    QHash<QString, int> countryRankCache;
    QHash<QString, QString> categoryNameCache;
    // Stays empty when an index is given; otherwise it has one place per channel, filled when a
    // pass first needs it.
    std::vector<std::optional<Candidate>> lazyCandidates;

    QString countryName(const QString &code)
    {
        if (index) {
            if (const auto it = index->m_countryNames.constFind(code); it != index->m_countryNames.constEnd())
                return *it;
        }
        // The language is fixed for the run, so the code alone is enough as the cache's key.
        auto it = countryNameCache.constFind(code);
        if (it == countryNameCache.constEnd())
            it = countryNameCache.insert(code, countryDisplayName(code, countries, language));
        return *it;
    }

    QHash<QString, int> localSlotByCode;
    QStringList localSlotCodes;
    // -1 means not worked out yet; real ranks start at 0 for the home country.
    std::vector<int> rankBySlot;
    std::vector<int> nameRankBySlot;
    std::vector<char> favoriteFlags; // per channel

    // Without an index this hands out slots on demand and so changes the run, one reason why such
    // passes stay on one thread.
    int slotOf(int i)
    {
        if (index)
            return index->m_countrySlot[size_t(i)];
        const QString &code = channels.at(i).countryCode;
        auto it = localSlotByCode.constFind(code);
        if (it == localSlotByCode.constEnd()) {
            it = localSlotByCode.insert(code, int(localSlotCodes.size()));
            localSlotCodes.append(code);
        }
        return *it;
    }

    const QStringList &slotCodes() const { return index ? index->m_slotCodes : localSlotCodes; }

    // Once prepareSharedReads() has filled each slot, this is a pure read, which the worker
    // threads rely on.
    int countryRankOf(int i)
    {
        const int slot = slotOf(i);
        if (size_t(slot) >= rankBySlot.size())
            rankBySlot.resize(size_t(slot) + 1, -1);
        if (rankBySlot[size_t(slot)] < 0)
            rankBySlot[size_t(slot)] = countryRank(slotCodes().at(slot));
        return rankBySlot[size_t(slot)];
    }

    bool isFavorite(int i) const { return favoriteFlags[size_t(i)] != 0; }

    // Must run before the first pass, because isFavorite() indexes the flags unchecked. Favourite
    // ids that no channel has are skipped.
    void markFavorites()
    {
        favoriteFlags.assign(size_t(channels.size()), 0);
        if (favorites.isEmpty())
            return;
        if (index) {
            // Few favourites, many channels: look the favourites up, not the channels.
            for (const QString &id : favorites)
                if (const auto it = index->m_indicesByID.constFind(id); it != index->m_indicesByID.constEnd())
                    for (const int i : *it)
                        favoriteFlags[size_t(i)] = 1;
            return;
        }
        for (int i = 0; i < int(channels.size()); ++i)
            favoriteFlags[size_t(i)] = favorites.contains(channels.at(i).id);
    }

    // home has to be set before the first call, as the ranks are kept by country code alone.
    int countryRank(const QString &code)
    {
        auto it = countryRankCache.constFind(code);
        if (it == countryRankCache.constEnd())
            it = countryRankCache.insert(code, WorldIPTVCountryLineup::countryPriorityRank(code, home));
        return *it;
    }

    // The returned reference stays valid because run() sizes lazyCandidates once, before the
    // passes, and it does not grow afterwards.
    const Candidate &candidate(int i)
    {
        if (index)
            return index->m_candidates[size_t(i)];
        auto &slot = lazyCandidates[size_t(i)];
        if (!slot) {
            const WorldIPTVChannel &c = channels.at(i);
            slot = ChannelSearchMatcher::makeCandidate(
                c.name, c.altNames, c.network, buildExtraText(c, countryName(c.countryCode), categoryNameCache, language));
        }
        return *slot;
    }

    // None means no local probe, and then the catalog's own health counts. That differs from a
    // stored unknown, which takes the place of the catalog's verdict.
    std::optional<TVChannelHealthStatus> overrideOf(const WorldIPTVChannel &c) const
    {
        if (overrides.isEmpty())
            return std::nullopt;
        const auto it = overrides.constFind(c.id);
        if (it == overrides.constEnd())
            return std::nullopt;
        return *it;
    }

    std::vector<std::optional<WorldIPTVSearchIndex::Facts>> lazyFacts;

    const WorldIPTVSearchIndex::Facts &facts(int i)
    {
        if (index)
            return index->m_facts[size_t(i)];
        auto &slot = lazyFacts[size_t(i)];
        if (!slot) {
            const WorldIPTVChannel &c = channels.at(i);
            slot = WorldIPTVSearchIndex::factsOf(c, WorldIPTVPopularityEngine::curatedScore(c.name, c.altNames));
        }
        return *slot;
    }

    // Uses the precomputed value unless a local result exists. With one, the curated score kept in
    // the index spares a second name lookup, -1 being turned back into none.
    int popularityScore(int i, std::optional<TVChannelHealthStatus> health)
    {
        if (!health)
            return facts(i).popularity;
        const WorldIPTVChannel &c = channels.at(i);
        if (index) {
            const int curated = index->m_curated[size_t(i)];
            return WorldIPTVPopularityEngine::score(c, health,
                                                    curated >= 0 ? std::optional<int>(curated) : std::nullopt);
        }
        return WorldIPTVPopularityEngine::score(c, health);
    }

    // Unlike the category, HD, health, favourite and star filters, this is tested in each pass, so
    // relaxing a search does not bring geo-blocked channels back.
    bool passesGeo(int i) { return !filter.hideGeoBlocked || !facts(i).geoBlockedOnly; }

    bool passesHealth(int i, std::optional<TVChannelHealthStatus> health, bool fav)
    {
        const WorldIPTVSearchIndex::Facts &f = facts(i);
        // A local result decides by itself: healthy passes even if the catalog marks the channel
        // dead. A dead channel is kept when hideDead is off or it is a favourite, and under
        // healthyOnly it needs a YouTube fallback as well.
        if (health) {
            switch (*health) {
            case TVChannelHealthStatus::healthy:
                return true;
            case TVChannelHealthStatus::dead:
                if (!filter.healthyOnly)
                    return !filter.hideDead || fav;
                return f.youTubeFallback && (!filter.hideDead || fav);
            case TVChannelHealthStatus::unknown:
            case TVChannelHealthStatus::checking:
                return !filter.healthyOnly || f.youTubeFallback;
            }
        }
        // An unverified channel depends on its YouTube fallback alone, and the hideDead test below
        // is not reached for it. Being a favourite therefore helps against hideDead but not
        // against healthyOnly.
        if (filter.healthyOnly && !f.verifiedHealthy)
            return f.youTubeFallback;
        if (filter.hideDead && f.markedDead)
            return fav;
        return true;
    }

    Entry makeEntry(int i, int queryScore, bool isRelaxedCountry, std::optional<TVChannelHealthStatus> health)
    {
        const WorldIPTVChannel &c = channels.at(i);
        Entry e;
        e.index = i;
        e.queryScore = queryScore;
        e.countryRank = countryRankOf(i);
        e.countrySlot = slotOf(i);
        e.dialRank = index ? index->m_dialRank[size_t(i)]
                           : WorldIPTVCountryLineup::channelDialRank(c).value_or(INT_MAX);
        e.bestQuality = facts(i).bestQuality;
        e.isFav = isFavorite(i);
        e.popularity = popularityScore(i, health);
        const bool homeLift = filter.sortOrder == WorldIPTVSortOrder::popularity && selectedCountry.isEmpty()
            && c.countryCode == home;
        const bool relaxedLift = isRelaxedCountry
            && c.countryCode == (selectedCountry.isEmpty() ? home : selectedCountry);
        // The lift is given once even if both conditions hold, and it is not clamped, so 95
        // becomes 107. It affects ordering; the star filter works on the unlifted score.
        if (homeLift || relaxedLift)
            e.popularity += 12;
        return e;
    }

    // Collation ranks of the names and country names that take part in a sort.
    std::vector<int> nameOrder;

    // Has to run after the entries are collected and before the first sortKey(): without an index,
    // the slots and names that take part are known only then.
    void prepareOrder(const std::vector<Entry> &entries)
    {
        QStringList slotNames;
        for (const QString &code : slotCodes())
            slotNames.append(countryName(code));
        const QHash<QString, int> countryOrder = index ? index->m_countryNameOrder : collationRanks(slotNames, locale);
        nameRankBySlot.clear();
        for (const QString &name : slotNames)
            nameRankBySlot.push_back(countryOrder.value(name));
        if (index)
            return;
        QStringList names;
        for (const Entry &e : entries)
            names.append(channels.at(e.index).name);
        const QHash<QString, int> ranks = collationRanks(names, locale);
        // Sized for all channels so that a channel's position can index it; places without an
        // entry stay 0 and are not read.
        nameOrder.assign(size_t(channels.size()), 0);
        for (const Entry &e : entries)
            nameOrder[size_t(e.index)] = ranks.value(channels.at(e.index).name);
    }

    int nameRank(int i) const { return index ? index->m_nameOrder[size_t(i)] : nameOrder[size_t(i)]; }

    // The order's keys of an entry, most significant first, each so that the
    // smaller value comes first; equal keys keep the pass order.
    struct SortKey
    {
        // Room for eight 32-bit fields, two to a word. The country order without a selected
        // country can use all eight (query, country rank, country name, favourite, dial,
        // popularity, quality, name), so a ninth field needs a larger array.
        std::array<quint64, 4> words{};
        int position = 0;
        int fields = 0;

        void add(qint32 value)
        {
            // Sign bit flipped: signed order becomes unsigned order.
            const quint64 v = quint32(value) ^ 0x80000000u;
            // Even fields fill the upper half of a word and odd ones the lower, so comparing words
            // compares fields in the order they were added. With the flip, -1 becomes 0x7FFFFFFF
            // and 0 becomes 0x80000000, which puts -1 first.
            words[size_t(fields / 2)] |= fields % 2 ? v : v << 32;
            ++fields;
        }
        // All keys of one sort hold the same fields, so unused words are zero on both sides and
        // decide nothing.
        friend bool operator<(const SortKey &a, const SortKey &b)
        {
            for (size_t w = 0; w < a.words.size(); ++w) {
                if (a.words[w] != b.words[w])
                    return a.words[w] < b.words[w];
            }
            return a.position < b.position;
        }
    };

    SortKey sortKey(const Entry &e, int position, bool queryActive, bool hasSelectedCountry,
                    bool catalogPopularity) const
    {
        SortKey k;
        k.position = position;
        // Negated so that the higher score comes first; without a query the field is 0 in every
        // key and has no effect.
        k.add(queryActive ? -e.queryScore : 0);
        switch (filter.sortOrder) {
        case WorldIPTVSortOrder::countryDefault:
            // With a selected country all entries share it and both fields would be equal. The
            // name separates countries of the same rank, such as those at 1000.
            if (!hasSelectedCountry) {
                k.add(e.countryRank);
                k.add(nameRankBySlot[size_t(e.countrySlot)]);
            }
            k.add(e.isFav ? -1 : 0);
            if (catalogPopularity) {
                // The rest of the order, worked out with the index (entries
                // of one pass stand in catalog order, as that order ends).
                k.add(index->m_defaultOrderRest[size_t(e.index)]);
                break;
            }
            k.add(e.dialRank);
            k.add(-e.popularity);
            k.add(-e.bestQuality);
            k.add(nameRank(e.index));
            break;
        case WorldIPTVSortOrder::popularity:
            // Favourites lead all entries of equal query score here, whereas the country order
            // lifts them within their country, its country fields coming first.
            k.add(e.isFav ? -1 : 0);
            k.add(-e.popularity);
            k.add(e.dialRank);
            k.add(nameRank(e.index));
            break;
        case WorldIPTVSortOrder::nameAZ:
            // Favourites get no place of their own in this order; names that collate as equal keep
            // the pass order.
            k.add(nameRank(e.index));
            break;
        case WorldIPTVSortOrder::qualityHD:
            k.add(-e.bestQuality);
            k.add(-e.popularity);
            k.add(nameRank(e.index));
            break;
        }
        return k;
    }

    // Keys are unique (the pass position ends each), so sorting quarters on
    // worker threads and merging them gives the order one sort gives.
    static void sortKeys(std::vector<SortKey> &keys)
    {
        const size_t n = keys.size();
        if (n < kParallelFrom) {
            std::sort(keys.begin(), keys.end());
            return;
        }
        // Rounding down leaves no gap: for 4097 keys the cuts lie at 0, 1024, 2048, 3072 and 4097.
        const auto at = [&](size_t quarter) { return keys.begin() + std::ptrdiff_t(n * quarter / 4); };
        SearchParallel::runParts(4, [&](int q) { std::sort(at(size_t(q)), at(size_t(q) + 1)); });
        // These two merges touch separate halves; the final merge needs both of them finished.
        SearchParallel::together({[&] { std::inplace_merge(at(0), at(1), at(2)); },
                                  [&] { std::inplace_merge(at(2), at(3), at(4)); }});
        std::inplace_merge(at(0), at(2), at(4));
    }

    void sortEntries(std::vector<Entry> &entries, bool queryActive, bool hasSelectedCountry)
    {
        prepareOrder(entries);
        // Popularity as the index has it (no local probe result, no lift)?
        const bool catalogPopularity = index && std::all_of(entries.begin(), entries.end(), [&](const Entry &e) {
            // One entry that differs switches every key to the full fields, because a precomputed
            // rank and a dial number in the same place could not be compared.
            return e.popularity == index->m_facts[size_t(e.index)].popularity;
        });
        std::vector<SortKey> keys;
        keys.reserve(entries.size());
        for (size_t i = 0; i < entries.size(); ++i)
            keys.push_back(sortKey(entries[i], int(i), queryActive, hasSelectedCountry, catalogPopularity));
        sortKeys(keys);
        // A key knows its entry by position, so the sort moves the small keys and each entry is
        // copied once, into its final place.
        std::vector<Entry> sorted;
        sorted.reserve(entries.size());
        for (const SortKey &k : keys)
            sorted.push_back(entries[size_t(k.position)]);
        entries = std::move(sorted);
    }

    WorldIPTVSearchPositions finish(std::vector<Entry> &entries, bool queryActive, bool hasSelectedCountry,
                                    int defaultLimit, bool fallback, bool relaxed)
    {
        sortEntries(entries, queryActive, hasSelectedCountry);
        // The caller's limit replaces the pass's default: none for the strict pass, 40 for the
        // relaxed ones, 24 for the intuitive ones. A negative value keeps everything; 0 gives an
        // empty list with the flags still filled in.
        const int keep = limit ? *limit : defaultLimit;
        // Cut after sorting, so the best entries survive whatever order they were found in.
        if (keep >= 0 && size_t(keep) < entries.size())
            entries.resize(size_t(keep));
        WorldIPTVSearchPositions result;
        result.positions.reserve(entries.size());
        for (const Entry &e : entries)
            result.positions.push_back(e.index);
        result.isIntuitiveFallback = fallback;
        result.relaxedScope = relaxed;
        return result;
    }

    // The channels a pass looks at: all of them, or through an index only those
    // whose score can be above 0 (in catalog order either way).
    std::vector<int> allChannels;
    // Kept for the whole run, since the strict and the relaxing passes ask for the same list with
    // the same query.
    std::optional<std::vector<int>> directChannels;
    std::optional<std::vector<int>> intuitiveChannels;

    const std::vector<int> &everyChannel()
    {
        if (allChannels.empty()) {
            allChannels.resize(size_t(channels.size()));
            std::iota(allChannels.begin(), allChannels.end(), 0);
        }
        return allChannels;
    }

    // The query must be prepared before this is called. Without an index every channel is scanned
    // and the score alone rejects the misses.
    const std::vector<int> &directDomain()
    {
        if (!index)
            return everyChannel();
        if (!directChannels)
            directChannels = index->m_candidateIndex.directCandidates(query);
        return *directChannels;
    }

    const std::vector<int> &intuitiveDomain()
    {
        if (!index)
            return everyChannel();
        if (!intuitiveChannels)
            intuitiveChannels = index->m_candidateIndex.intuitiveCandidates(query);
        return *intuitiveChannels;
    }

    // From this many channels on, a pass (or a sort) through the index is
    // split over the worker threads.
    static constexpr size_t kParallelFrom = 4096;

    // Every lazy lookup a pass makes through the index, filled beforehand so
    // that the pass only reads (the country ranks; the rest is the index's).
    void prepareSharedReads()
    {
        const QStringList &codes = slotCodes();
        // Full size first, as countryRankOf() would otherwise grow the vector while other threads
        // read it.
        rankBySlot.resize(size_t(codes.size()), -1);
        for (int slot = 0; slot < int(codes.size()); ++slot) {
            if (rankBySlot[size_t(slot)] < 0)
                rankBySlot[size_t(slot)] = countryRank(codes.at(slot));
        }
    }

    // The entries `take` makes of `domain`, in its order. Through the index a
    // large domain is split over the worker threads; the parts are joined in
    // order, so the result is the one a single scan gives.
    template <typename Take>
    void collect(const std::vector<int> &domain, std::vector<Entry> &entries, const Take &take)
    {
        // Without an index the callbacks fill shared caches (candidates, facts, slots), so that
        // case stays on this thread however large the domain is.
        if (!index || domain.size() < kParallelFrom) {
            for (const int i : domain) {
                if (const std::optional<Entry> e = take(i))
                    entries.push_back(*e);
            }
            return;
        }
        prepareSharedReads();
        constexpr int chunk = 2048;
        const int n = int(domain.size());
        // Rounds up: 5000 channels make 3 parts, the last covering places 4096 to 4999.
        const int parts = (n - 1) / chunk + 1;
        std::vector<std::vector<Entry>> found(static_cast<size_t>(parts));
        SearchParallel::runParts(parts, [&](int part) {
            // A list of its own for each part, so that no two workers append to the same vector.
            std::vector<Entry> &mine = found[size_t(part)];
            for (int k = part * chunk, end = std::min(n, (part + 1) * chunk); k < end; ++k) {
                if (const std::optional<Entry> e = take(domain[size_t(k)]))
                    mine.push_back(*e);
            }
        });
        size_t total = entries.size();
        for (const std::vector<Entry> &part : found)
            total += part.size();
        entries.reserve(total);
        for (const std::vector<Entry> &part : found)
            entries.insert(entries.end(), part.begin(), part.end());
    }

    // The first pass that finds anything ends the search. Later passes drop conditions or accept
    // looser matches: the selected country without the other filters, then the whole world, then
    // similarity instead of a direct match. Without a query the search ends after the strict pass,
    // even when that is empty.
    WorldIPTVSearchPositions run()
    {
        query = ChannelSearchMatcher::prepareQuery(filter.query);
        activeQuery = !query.compactChars.empty();
        // The filter's side alone is folded: the catalog's country codes must be upper-case and
        // its category ids lower-case to match, as they are compared as they stand.
        if (filter.countryCode && !filter.countryCode->isEmpty())
            selectedCountry = filter.countryCode->toUpper();
        if (filter.categoryID && !filter.categoryID->isEmpty())
            selectedCategory = filter.categoryID->toLower();
        // Needed before any entry is made, since country ranks and lifts are measured from it.
        home = WorldIPTVCountryHelper::primaryCountryCode(language, locale);
        markFavorites();
        if (!index) {
            lazyCandidates.resize(size_t(channels.size()));
            lazyFacts.resize(size_t(channels.size()));
        }

        const int n = int(channels.size());
        std::vector<Entry> entries;
        entries.reserve(size_t(std::min(n, 512)));

        // Strict pass: cheap tests first, the query last.
        collect(activeQuery ? directDomain() : everyChannel(), entries, [&](int i) -> std::optional<Entry> {
            const WorldIPTVChannel &c = channels.at(i);
            const bool fav = isFavorite(i);
            if (filter.favoritesOnly && !fav)
                return std::nullopt;
            if (!selectedCountry.isEmpty() && c.countryCode != selectedCountry)
                return std::nullopt;
            if (!selectedCategory.isEmpty() && !c.categories.contains(selectedCategory))
                return std::nullopt;
            if (filter.hdOnly && !facts(i).isHD)
                return std::nullopt;
            if (!passesGeo(i))
                return std::nullopt;
            const auto health = overrideOf(c);
            if (!passesHealth(i, health, fav))
                return std::nullopt;
            // The same rule as stars() in the popularity engine, but through the run's cached
            // scores. A change to one has to be made in both, or the filter would disagree with
            // the rating.
            if (filter.minimumStars > 0) {
                const int stars = c.popularityStarsOverride
                    ? int(std::clamp<qint64>(*c.popularityStarsOverride, 1, 5))
                    : WorldIPTVPopularityEngine::starsForScore(popularityScore(i, health));
                if (stars < filter.minimumStars)
                    return std::nullopt;
            }
            int score = 0;
            if (activeQuery) {
                // The index merely proposes channels that may match; this score decides.
                score = ChannelSearchMatcher::directScore(query, candidate(i));
                if (score < 1)
                    return std::nullopt;
            }
            return makeEntry(i, score, false, health);
        });
        // The -1 keeps all entries: a strict result is not shortened unless the caller sets a
        // limit.
        if (!entries.empty() || !activeQuery)
            return finish(entries, activeQuery, !selectedCountry.isEmpty(), -1, false, false);

        // The filters that relaxing drops, so with any of them set a wider pass can find more.
        // hideGeoBlocked is left out because it stays in force.
        const bool otherFilters = !selectedCategory.isEmpty() || filter.hdOnly || filter.healthyOnly
            || filter.favoritesOnly || filter.minimumStars > 0;
        const QString liftCountry = selectedCountry.isEmpty() ? home : selectedCountry;

        // Country relaxation.
        if (!selectedCountry.isEmpty() && otherFilters) {
            // Keeps the country and geo tests and drops the rest. If a search in TR with HD only
            // finds nothing, a TR channel below 720 lines that matches the query is offered here.
            collect(directDomain(), entries, [&](int i) -> std::optional<Entry> {
                const WorldIPTVChannel &c = channels.at(i);
                if (c.countryCode != selectedCountry || !passesGeo(i))
                    return std::nullopt;
                const int score = ChannelSearchMatcher::directScore(query, candidate(i));
                if (score < 1)
                    return std::nullopt;
                return makeEntry(i, score, false, overrideOf(c));
            });
            if (!entries.empty())
                return finish(entries, true, true, 40, true, true);
        }

        // World relaxation.
        if (!selectedCountry.isEmpty() || otherFilters) {
            collect(directDomain(), entries, [&](int i) -> std::optional<Entry> {
                const WorldIPTVChannel &c = channels.at(i);
                if (!passesGeo(i))
                    return std::nullopt;
                int score = ChannelSearchMatcher::directScore(query, candidate(i));
                if (score < 1)
                    return std::nullopt;
                // Added after the match test, so it reorders but does not admit: a 70 from the
                // lifted country becomes 95 and goes ahead of a 90 from elsewhere.
                if (c.countryCode == liftCountry)
                    score += 25;
                return makeEntry(i, score, true, overrideOf(c));
            });
            // Sorted as if no country were selected, since the entries can now come from many
            // countries and need the country fields.
            if (!entries.empty())
                return finish(entries, true, false, 40, true, true);
        }

        // Intuitive passes.
        if (query.compactChars.size() >= 2) {
            // An empty countryOnly means the whole world. threshold is the lowest similarity
            // accepted, measured before any lift.
            struct Pass { QString countryOnly; int threshold; bool relaxed; };
            std::vector<Pass> passes;
            // The wider pass asks for the closer match: a 50 is enough within the selected country
            // (42) but not in the world pass that follows (56). Without a selected country there
            // is one pass, at 48.
            if (!selectedCountry.isEmpty())
                passes = {{selectedCountry, 42, false}, {QString(), 56, true}};
            else
                passes = {{QString(), 48, false}};
            for (const Pass &pass : passes) {
                collect(intuitiveDomain(), entries, [&](int i) -> std::optional<Entry> {
                    const WorldIPTVChannel &c = channels.at(i);
                    if (!pass.countryOnly.isEmpty() && c.countryCode != pass.countryOnly)
                        return std::nullopt;
                    if (!passesGeo(i))
                        return std::nullopt;
                    int score = ChannelSearchMatcher::intuitiveScore(query, candidate(i));
                    if (score < pass.threshold)
                        return std::nullopt;
                    // In the pass limited to the selected country every entry gets these points
                    // and the order does not change; in a world pass they favour the selected or
                    // home country.
                    if (c.countryCode == liftCountry)
                        score += 14;
                    return makeEntry(i, score, pass.relaxed, overrideOf(c));
                });
                if (!entries.empty())
                    return finish(entries, true, !pass.countryOnly.isEmpty(), 24, true, pass.relaxed);
            }
        }
        // No pass matched, or the query was too short for the intuitive ones.
        return {};
    }
};

namespace {

// The positions are plain offsets, so they must come from a search over this same list.
WorldIPTVSearchResult channelsAt(const QList<WorldIPTVChannel> &channels, const WorldIPTVSearchPositions &found)
{
    WorldIPTVSearchResult result;
    result.channels.reserve(qsizetype(found.positions.size()));
    for (const int i : found.positions)
        result.channels.append(channels.at(i));
    result.isIntuitiveFallback = found.isIntuitiveFallback;
    result.relaxedScope = found.relaxedScope;
    return result;
}

} // namespace

namespace WorldIPTVSearchEngine {

WorldIPTVSearchResult search(const QList<WorldIPTVChannel> &channels,
                             const QHash<QString, WorldIPTVCountry> &countriesByCode,
                             const WorldIPTVFilterState &filter, const QSet<QString> &favoriteIDs,
                             const QHash<QString, TVChannelHealthStatus> &localHealthOverrides,
                             NimbLanguage language, std::optional<int> limit)
{
    // The null index makes the run compute names, facts and candidates on demand, with the
    // application's default locale. Callers that search one catalog repeatedly save that work with
    // an index.
    WorldIPTVSearchRun run(channels, countriesByCode, filter, favoriteIDs, localHealthOverrides, language, QLocale(),
                           limit, nullptr);
    return channelsAt(channels, run.run());
}

WorldIPTVSearchPositions searchPositions(const WorldIPTVSearchIndex &index, const WorldIPTVFilterState &filter,
                                         const QSet<QString> &favoriteIDs,
                                         const QHash<QString, TVChannelHealthStatus> &localHealthOverrides,
                                         std::optional<int> limit)
{
    // Countries, language and locale are those the index was built with, because its names and
    // ranks depend on them. The positions refer to index.channels() and mean nothing for another
    // catalog.
    WorldIPTVSearchRun run(index.m_channels, index.m_countries, filter, favoriteIDs, localHealthOverrides,
                           index.m_language, index.m_locale, limit, &index);
    return run.run();
}

WorldIPTVSearchResult search(const WorldIPTVSearchIndex &index, const WorldIPTVFilterState &filter,
                             const QSet<QString> &favoriteIDs,
                             const QHash<QString, TVChannelHealthStatus> &localHealthOverrides,
                             std::optional<int> limit)
{
    return channelsAt(index.channels(), searchPositions(index, filter, favoriteIDs, localHealthOverrides, limit));
}

QString extraSearchContext(const WorldIPTVChannel &channel, const QHash<QString, WorldIPTVCountry> &countriesByCode,
                           NimbLanguage language)
{
    // The cache lasts for this one call. Going through the search's own builder keeps the text
    // equal to what a candidate is made with for the same countries and language.
    QHash<QString, QString> categoryNames;
    return buildExtraText(channel, countryDisplayName(channel.countryCode, countriesByCode, language), categoryNames,
                          language);
}

} // namespace WorldIPTVSearchEngine
