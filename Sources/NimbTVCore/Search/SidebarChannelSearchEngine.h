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

#include <memory>
#include <optional>
#include <utility>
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
// again when either changes. The catalog's part depends on the catalog and its
// countries only, and the profile's part on the searched texts of each channel:
// a build given the previous index takes over its catalog part when the catalog
// and countries are the same (the same list, not an equal copy) and the folded
// texts of every profile channel whose texts did not change, so a change to the
// profile folds only what changed. What ties the two (which catalog channels the
// profile already holds) is worked out again in every build.
class SidebarChannelSearchIndex
{
public:
    SidebarChannelSearchIndex() : SidebarChannelSearchIndex({}, {}, {}) {}
    SidebarChannelSearchIndex(const QList<TVChannel> &profileChannels, const QList<WorldIPTVChannel> &worldChannels,
                              const QHash<QString, WorldIPTVCountry> &worldCountriesByCode,
                              const SidebarChannelSearchIndex *previous = nullptr);

    const QList<TVChannel> &profileChannels() const { return m_profile; }
    const QList<WorldIPTVChannel> &worldChannels() const { return m_world; }
    // Whether the catalog part was taken over from the previous index (tests).
    bool sharesWorldPartWith(const SidebarChannelSearchIndex &other) const
    {
        return m_worldPart && m_worldPart == other.m_worldPart;
    }

private:
    friend struct SidebarSearchRun;
    struct ProfilePart
    {
        std::vector<ChannelSearchMatcher::Candidate> candidates;
        std::vector<std::pair<QString, QString>> texts; // per channel: the name and extra text folded
        ChannelCandidateIndex index;
        QHash<QString, std::vector<int>> channelsByNumber; // number text -> profile channels
    };
    struct WorldPart
    {
        QList<WorldIPTVChannel> channels;
        QHash<QString, WorldIPTVCountry> countries;
        std::vector<ChannelSearchMatcher::Candidate> candidates;
        std::vector<ChannelCandidateIndex> indexShards; // consecutive ranges of kWorldShard channels
        std::vector<int> curated; // -1 = none
        QStringList upperCountries;
        std::vector<int> popularity; // without a local health override
        std::vector<char> verifiedHealthy;
    };
    static constexpr int kWorldShard = 8192;

    std::vector<int> worldCandidates(
        const ChannelSearchMatcher::PreparedQuery &query,
        std::vector<int> (ChannelCandidateIndex::*candidates)(const ChannelSearchMatcher::PreparedQuery &) const) const;
    std::vector<int> worldDirectCandidates(const ChannelSearchMatcher::PreparedQuery &query) const;
    std::vector<int> worldIntuitiveCandidates(const ChannelSearchMatcher::PreparedQuery &query) const;

    QList<TVChannel> m_profile;
    QList<WorldIPTVChannel> m_world;
    std::shared_ptr<const ProfilePart> m_profilePart;
    std::shared_ptr<const WorldPart> m_worldPart;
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

// May a world channel be offered at all, given its local probe result?
bool isPlayableCandidate(const WorldIPTVChannel &channel, std::optional<TVChannelHealthStatus> localHealth);

// The answer while a large line-up is still being folded: the channels in
// scope whose name holds the query (case-insensitively) or whose number is the
// query, in channel order, with no catalog. Cheap enough for any keystroke; the
// complete answer replaces it once the fold lands.
SidebarChannelSearchResult searchNames(const QString &query, const QList<TVChannel> &profileChannels,
                                       const std::optional<QString> &selectedCategoryGroup);

} // namespace SidebarChannelSearchEngine
