/*
 * Answers a filter over the channel list through a prebuilt index or, failing that, by searching
 * the list directly. search() asks fittingIndex() first; a miss sees to it that a build is under
 * way and falls through to the direct search, so the caller has its result at once.
 * searchInBackground() and isIndexInPlace() only look at the slot and start no build. List and
 * index are matched by language and by the address of the list's data, so a detached copy with
 * equal channels counts as another list.
 */
#include "TVWorldListSearch.h"

#include <QHash>
#include <QLocale>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Copies the map into the hash the engine and the index build take; the copy can go to a worker
// without tying it to the caller's map.
QHash<QString, WorldIPTVCountry> countryHash(const TVWorldCountryMap &map)
{
    QHash<QString, WorldIPTVCountry> out;
    out.reserve(map.size());
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

QHash<QString, TVChannelHealthStatus> healthHash(const TVWorldHealthOverrideMap &overrides)
{
    QHash<QString, TVChannelHealthStatus> health;
    health.reserve(overrides.size());
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        health.insert(it.key(), it.value());
    return health;
}

TVWorldListSearch::Result searchIndex(const std::shared_ptr<const WorldIPTVSearchIndex> &index,
                                      const WorldIPTVFilterState &filter, const QSet<QString> &favorites,
                                      const QHash<QString, TVChannelHealthStatus> &health)
{
    WorldIPTVSearchPositions found = WorldIPTVSearchEngine::searchPositions(*index, filter, favorites, health);
    // The positions count within the index's own list, so the selection must be given that list
    // and no other. Moving them out leaves the two flags of found readable.
    return { WorldIPTVChannelSelection(index->channels(), std::move(found.positions)), found.isIntuitiveFallback,
             found.relaxedScope };
}

} // namespace

TVWorldListSearch::Result TVWorldListSearch::search(const QList<WorldIPTVChannel> &channels,
                                                    const TVWorldCountryMap &countries,
                                                    const WorldIPTVFilterState &filter,
                                                    const QSet<QString> &favorites,
                                                    const TVWorldHealthOverrideMap &overrides,
                                                    NimbLanguage language)
{
    const QHash<QString, TVChannelHealthStatus> health = healthHash(overrides);
    // Through the index the result is positions into the catalog the index
    // shares: a keystroke that matches most of the catalog copies no channel.
    if (const std::shared_ptr<const WorldIPTVSearchIndex> index = fittingIndex(channels, countries, language))
        return searchIndex(index, filter, favorites, health);
    // The country hash is made only on this path, as an index already had the countries when it
    // was built.
    const WorldIPTVSearchResult result
        = WorldIPTVSearchEngine::search(channels, countryHash(countries), filter, favorites, health, language);
    return { WorldIPTVChannelSelection(result.channels), result.isIntuitiveFallback, result.relaxedScope };
}

std::optional<QFuture<TVWorldListSearch::Result>>
TVWorldListSearch::searchInBackground(const QList<WorldIPTVChannel> &channels, const WorldIPTVFilterState &filter,
                                      const QSet<QString> &favorites, const TVWorldHealthOverrideMap &overrides,
                                      NimbLanguage language) const
{
    std::shared_ptr<const WorldIPTVSearchIndex> index = m_slot.current();
    // Comparing addresses costs the same for ten channels as for ten thousand, which matters for a
    // test made on each search.
    if (!index || index->language() != language || index->channels().constData() != channels.constData())
        return std::nullopt;
    // The captures are evaluated here, so overrides is read on the calling thread and the worker
    // sees only its own hash. The shared pointer keeps this index alive even if the slot swaps in
    // another meanwhile.
    return QtConcurrent::run([index = std::move(index), filter, favorites, health = healthHash(overrides)] {
        return searchIndex(index, filter, favorites, health);
    });
}

bool TVWorldListSearch::isIndexInPlace(const QList<WorldIPTVChannel> &channels, NimbLanguage language) const
{
    const std::shared_ptr<const WorldIPTVSearchIndex> index = m_slot.current();
    return index && index->language() == language && index->channels().constData() == channels.constData();
}

std::shared_ptr<const WorldIPTVSearchIndex> TVWorldListSearch::fittingIndex(const QList<WorldIPTVChannel> &channels,
                                                                            const TVWorldCountryMap &countries,
                                                                            NimbLanguage language)
{
    std::shared_ptr<const WorldIPTVSearchIndex> index = m_slot.current();
    if (index && index->language() == language && index->channels().constData() == channels.constData())
        return index;
    // A build under way for this very list and language will do; any other is superseded.
    if (!m_slot.isBuilding() || m_buildChannels != channels.constData() || m_buildLanguage != language) {
        // Noted before the build starts, so that further searches during it find a match above:
        // three keystrokes in that time ask for one build, not three.
        m_buildChannels = channels.constData();
        m_buildLanguage = language;
        // Capturing the list by value shares its data and keeps the address noted above from being
        // reused while the build runs. The default locale is likewise read here, not on the
        // worker.
        m_slot.rebuild([channels, countries = countryHash(countries), language, locale = QLocale()] {
            return WorldIPTVSearchIndex(channels, countries, language, locale);
        });
    }
    return nullptr;
}
