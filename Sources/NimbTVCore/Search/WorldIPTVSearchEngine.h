#pragma once
// The world catalog search behind the atlas and the world tab: the user's
// filter (country, category, switches, minimum stars), a text query scored by
// ChannelSearchMatcher, and one of four sort orders. When the strict search
// finds nothing for a typed query it widens step by step (the selected
// country without the other filters, every country, then fuzzy matching) and
// says so through two flags.
//
// WorldIPTVSearchEngine::search is a pure function of its arguments and of the
// process's current locale (home country, country ranks, name collation); it
// never fails and may run on any thread. For keystroke searches over a large
// catalog, build a WorldIPTVSearchIndex once per catalog and language (it folds
// every channel's texts and precomputes dial numbers, curated scores and name
// order) and search through it: the result is the same.

#include "ChannelCandidateIndex.h"
#include "ChannelSearchMatcher.h"
#include "NimbLanguage.h"
#include "TVChannel.h"
#include "WorldIPTVChannel.h"
#include "WorldIPTVCountry.h"
#include "WorldIPTVFilterState.h"

#include <QHash>
#include <QList>
#include <QLocale>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

struct WorldIPTVSearchResult
{
    QList<WorldIPTVChannel> channels;
    bool isIntuitiveFallback = false; // the strict pass found nothing; these come from a fallback
    bool relaxedScope = false;        // that fallback searched beyond the selected filters

    friend bool operator==(const WorldIPTVSearchResult &, const WorldIPTVSearchResult &) = default;
};

// The same result as positions into the searched channel list, best first:
// what a list model over the catalog needs, without copying a channel.
struct WorldIPTVSearchPositions
{
    std::vector<int> positions;
    bool isIntuitiveFallback = false;
    bool relaxedScope = false;

    friend bool operator==(const WorldIPTVSearchPositions &, const WorldIPTVSearchPositions &) = default;
};

class WorldIPTVSearchIndex;
namespace WorldIPTVSearchEngine {
WorldIPTVSearchResult search(const WorldIPTVSearchIndex &index, const WorldIPTVFilterState &filter,
                             const QSet<QString> &favoriteIDs,
                             const QHash<QString, TVChannelHealthStatus> &localHealthOverrides,
                             std::optional<int> limit = std::nullopt);
// As search, in positions into index.channels().
WorldIPTVSearchPositions searchPositions(const WorldIPTVSearchIndex &index, const WorldIPTVFilterState &filter,
                                         const QSet<QString> &favoriteIDs,
                                         const QHash<QString, TVChannelHealthStatus> &localHealthOverrides,
                                         std::optional<int> limit = std::nullopt);
}

// A catalog folded for searching. Immutable after construction; cheap to copy
// (the channel list is shared). Build it again when the catalog, the language
// or the locale changes.
class WorldIPTVSearchIndex
{
public:
    WorldIPTVSearchIndex() = default;
    WorldIPTVSearchIndex(const QList<WorldIPTVChannel> &channels,
                         const QHash<QString, WorldIPTVCountry> &countriesByCode, NimbLanguage language,
                         const QLocale &locale = QLocale());

    const QList<WorldIPTVChannel> &channels() const { return m_channels; }
    NimbLanguage language() const { return m_language; }

private:
    friend struct WorldIPTVSearchRun;
    friend WorldIPTVSearchPositions WorldIPTVSearchEngine::searchPositions(
        const WorldIPTVSearchIndex &, const WorldIPTVFilterState &, const QSet<QString> &,
        const QHash<QString, TVChannelHealthStatus> &, std::optional<int>);
    QList<WorldIPTVChannel> m_channels;
    QHash<QString, WorldIPTVCountry> m_countries;
    NimbLanguage m_language = NimbLanguage::en;
    QLocale m_locale;
    // What the filters and orders read of a channel, worked out once.
    struct Facts
    {
        int bestQuality = 0;
        int popularity = 0; // without a local health override
        bool isHD = false;
        bool geoBlockedOnly = false;
        bool verifiedHealthy = false;
        bool markedDead = false;
        bool youTubeFallback = false;
    };
    static Facts factsOf(const WorldIPTVChannel &channel, std::optional<int> curated);
    std::vector<Facts> m_facts;
    std::vector<ChannelSearchMatcher::Candidate> m_candidates;
    ChannelCandidateIndex m_candidateIndex;
    std::vector<int> m_curated;   // -1 = no curated score
    std::vector<int> m_dialRank;  // INT_MAX = no dial number
    std::vector<int> m_nameOrder; // collation rank of the channel name
    // Rank under the default order's last keys (dial, popularity, quality, name,
    // catalog position), with the popularity the channel has without a probe.
    std::vector<int> m_defaultOrderRest;
    QHash<QString, QString> m_countryNames;
    QHash<QString, int> m_countryNameOrder;
    std::vector<int> m_countrySlot; // per channel: index into m_slotCodes
    QStringList m_slotCodes;        // distinct country codes as stored
    QHash<QString, QList<int>> m_indicesByID; // channels of each id
};

namespace WorldIPTVSearchEngine {

WorldIPTVSearchResult search(const QList<WorldIPTVChannel> &channels,
                             const QHash<QString, WorldIPTVCountry> &countriesByCode,
                             const WorldIPTVFilterState &filter, const QSet<QString> &favoriteIDs,
                             const QHash<QString, TVChannelHealthStatus> &localHealthOverrides,
                             NimbLanguage language, std::optional<int> limit = std::nullopt);

// Through an index: the same result as searching its channels, countries and language.
// (Declared above the index.)

// The text a query may also match a channel by: its country's display name, its
// country code and the display names of its categories.
QString extraSearchContext(const WorldIPTVChannel &channel, const QHash<QString, WorldIPTVCountry> &countriesByCode,
                           NimbLanguage language);

} // namespace WorldIPTVSearchEngine
