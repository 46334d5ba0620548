#pragma once
// The sidebar's channel search: one call searches the active profile's
// channels and the world catalog together and says how each list was found
// (direct or fuzzy) and which to show first.
//
// SidebarChannelSearchEngine::search is pure (reads the current locale for the
// home-country fallback and name collation) and may run on any thread. For
// keystroke searches keep a SidebarChannelSearchIndex per profile and catalog
// (it folds every channel's texts once) and search through it.

#include "ChannelCandidateIndex.h"
#include "ChannelSearchMatcher.h"
#include "NimbLanguage.h"
#include "TVChannel.h"
#include "WorldIPTVChannel.h"
#include "WorldIPTVCountry.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

struct SidebarChannelSearchResult
{
    QList<TVChannel> profileChannels;
    bool profileUsedIntuitiveFallback = false;
    QList<WorldIPTVChannel> catalogChannels;
    bool catalogUsedIntuitiveFallback = false;
    bool catalogMatchesPrioritized = false; // show the catalog list first

    bool isEmpty() const { return profileChannels.isEmpty() && catalogChannels.isEmpty(); }

    friend bool operator==(const SidebarChannelSearchResult &, const SidebarChannelSearchResult &) = default;
};

// A profile's channels and a catalog folded for searching; immutable, build it
// again when either changes.
class SidebarChannelSearchIndex
{
public:
    SidebarChannelSearchIndex() = default;
    SidebarChannelSearchIndex(const QList<TVChannel> &profileChannels, const QList<WorldIPTVChannel> &worldChannels,
                              const QHash<QString, WorldIPTVCountry> &worldCountriesByCode);

    const QList<TVChannel> &profileChannels() const { return m_profile; }
    const QList<WorldIPTVChannel> &worldChannels() const { return m_world; }

private:
    friend struct SidebarSearchRun;
    QList<TVChannel> m_profile;
    QList<WorldIPTVChannel> m_world;
    std::vector<ChannelSearchMatcher::Candidate> m_profileCandidates;
    std::vector<ChannelSearchMatcher::Candidate> m_worldCandidates;
    ChannelCandidateIndex m_profileIndex;
    ChannelCandidateIndex m_worldIndex;
    QHash<QString, std::vector<int>> m_channelsByNumber; // number text -> profile channels
    std::vector<int> m_worldCurated; // -1 = none
    QStringList m_worldCompactNames;
    QStringList m_worldUpperCountries;
    std::vector<int> m_worldPopularity; // without a local health override
    std::vector<char> m_worldVerifiedHealthy;
    // Against the profile: a world channel it already holds (guide id or first
    // address), one named like one of its channels, and its home country (empty:
    // none of its channels names one).
    std::vector<char> m_worldInProfile;
    std::vector<char> m_worldNameInProfile;
    QString m_profileHome;
};

namespace SidebarChannelSearchEngine {

SidebarChannelSearchResult search(const QString &query, const QList<TVChannel> &profileChannels,
                                  const std::optional<QString> &selectedCategoryGroup,
                                  const QList<WorldIPTVChannel> &worldChannels,
                                  const QHash<QString, WorldIPTVCountry> &worldCountriesByCode,
                                  const QHash<QString, TVChannelHealthStatus> &localHealthOverrides,
                                  NimbLanguage language, int catalogLimit);

SidebarChannelSearchResult search(const QString &query, const SidebarChannelSearchIndex &index,
                                  const std::optional<QString> &selectedCategoryGroup,
                                  const QHash<QString, TVChannelHealthStatus> &localHealthOverrides,
                                  NimbLanguage language, int catalogLimit);

// The answer while the index is still being folded: the channels in scope
// whose name holds the query (case-insensitively) or whose number is the query,
// in channel order, with no catalog. Cheap enough for any keystroke.
SidebarChannelSearchResult searchNames(const QString &query, const QList<TVChannel> &profileChannels,
                                       const std::optional<QString> &selectedCategoryGroup);

// May a world channel be offered at all, given its local probe result?
bool isPlayableCandidate(const WorldIPTVChannel &channel, std::optional<TVChannelHealthStatus> localHealth);

} // namespace SidebarChannelSearchEngine
