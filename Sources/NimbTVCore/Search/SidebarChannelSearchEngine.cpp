/*
 * Finds the channels that fit a search text, first in the user's profile and then in the world
 * catalog, and tells which of the two lists should lead. The costly work sits in an index with a
 * profile part and a catalog part, each of which can take over work from an earlier index. A
 * search prepares the query, lets the index name the channels worth scoring, scores those and
 * sorts them. Fuzzy passes run where the direct ones came back empty. Positions in the profile and
 * catalog lists tie the steps together, so the index keeps the lists it was built from.
 */
#include "SidebarChannelSearchEngine.h"

#include "TVGraphemes.h"
#include "SearchParallel.h"
#include "WorldIPTVPopularityEngine.h"

#include <QCollator>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace {

// Joins the group and the title of the current programme into one searchable text. The same text
// decides later whether a channel's folded candidate can be reused, so a programme change leads to
// a new fold for that channel.
QString profileExtraText(const TVChannel &channel)
{
    QString title;
    if (!channel.programs.isEmpty()) {
        // The stored index may lie outside the list, so it is clamped: with 3 programmes, 7
        // becomes 2 and -1 becomes 0. The list must not be empty here, as the upper bound would
        // then be -1.
        const qsizetype i = std::clamp<qsizetype>(channel.currentProgramIndex, 0, channel.programs.size() - 1);
        title = channel.programs.at(i).title;
    }
    return channel.categoryGroup + QLatin1Char(' ') + title;
}

// One hit of a pass. The index points into the profile or the catalog, depending on the pass that
// made it, so the two kinds must not be mixed in one list.
struct Scored
{
    int index;
    // The matcher's score for profile hits; for catalog hits the rank, which is ten times the
    // score plus bonuses.
    int score;
};

// The profile channels a search looks at: all, or those of the chosen group.
std::vector<int> scopeOf(const QList<TVChannel> &profile, const std::optional<QString> &selectedGroup)
{
    std::vector<int> scope;
    // An empty group name counts as no group at all, just like a missing one.
    const bool hasGroup = selectedGroup && !selectedGroup->isEmpty();
    // Walking upwards leaves the scope sorted, which the set_intersection in the search run
    // depends on.
    for (int i = 0; i < int(profile.size()); ++i)
        if (!hasGroup || profile.at(i).categoryGroup.compare(*selectedGroup, Qt::CaseInsensitive) == 0)
            scope.push_back(i);
    return scope;
}

// The channels of the scope in profile order. The whole profile is the same
// list, shared rather than copied: a profile may hold a hundred thousand.
QList<TVChannel> channelsInScope(const QList<TVChannel> &profile, const std::optional<QString> &selectedGroup)
{
    if (!selectedGroup || selectedGroup->isEmpty())
        return profile;
    const std::vector<int> scope = scopeOf(profile, selectedGroup);
    QList<TVChannel> channels;
    channels.reserve(qsizetype(scope.size()));
    for (const int i : scope)
        channels.append(profile.at(i));
    return channels;
}

// Higher score first, equal scores by lower channel number; stable.
void sortProfile(std::vector<Scored> &list, const QList<TVChannel> &channels)
{
    // Every index in the list must belong to the given channels. Scores 80, 95 and 80 on channel
    // numbers 7, 20 and 3 come out as 20, 3, 7.
    std::stable_sort(list.begin(), list.end(), [&](const Scored &a, const Scored &b) {
        if (a.score != b.score)
            return a.score > b.score;
        return channels.at(a.index).channelNumber < channels.at(b.index).channelNumber;
    });
}

} // namespace

// Builds both parts side by side and then marks which catalog channels the profile already has.
// The previous index may be null; it is read only during construction and must stay alive and
// unchanged until then.
SidebarChannelSearchIndex::SidebarChannelSearchIndex(const QList<TVChannel> &profileChannels,
                                                     const QList<WorldIPTVChannel> &worldChannels,
                                                     const QHash<QString, WorldIPTVCountry> &worldCountriesByCode,
                                                     const SidebarChannelSearchIndex *previous)
    : m_profile(profileChannels), m_world(worldChannels)
{
    // The catalog's part: taken over when it folded this very catalog with the
    // same countries, else folded here.
    const auto buildWorld = [&] {
        // Comparing the data pointers is enough to recognise the catalog: the previous part holds
        // its own reference to the list, so that buffer can neither be freed nor be reused for
        // another list. A catalog with equal content in a different buffer is folded again.
        if (previous && previous->m_worldPart && previous->m_worldPart->channels.constData() == worldChannels.constData()
            && previous->m_worldPart->channels.size() == worldChannels.size()
            && previous->m_worldPart->countries == worldCountriesByCode) {
            m_worldPart = previous->m_worldPart;
            return;
        }
        // Filled through a local pointer and stored in the member once complete. Every array is
        // sized before the workers start, so each can write its own slots without the storage
        // moving.
        auto part = std::make_shared<WorldPart>();
        part->channels = worldChannels;
        part->countries = worldCountriesByCode;
        const int n = int(worldChannels.size());
        part->candidates.resize(size_t(n));
        part->curated.resize(size_t(n));
        part->upperCountries.resize(n);
        part->popularity.resize(size_t(n));
        part->verifiedHealthy.resize(size_t(n));
        // Taken once, before the workers start: non-const access to a QList may detach it, which
        // must not happen from several threads at a time.
        QString *countriesOut = part->upperCountries.data();
        // Every world channel on its own, spread over the worker threads.
        SearchParallel::forChunks(n, 1024, [&](int begin, int end) {
            for (int i = begin; i < end; ++i) {
                const WorldIPTVChannel &c = worldChannels.at(i);
                const auto country = worldCountriesByCode.constFind(c.countryCode);
                const QString countryName = country == worldCountriesByCode.constEnd() ? QString() : country->name;
                part->candidates[size_t(i)]
                    = ChannelSearchMatcher::makeCandidate(c.name, c.altNames, c.network, countryName);
                const auto curated = WorldIPTVPopularityEngine::curatedScore(c.name, c.altNames);
                // -1 stands for "no curated score"; popularity() turns it back into an empty
                // optional.
                part->curated[size_t(i)] = curated.value_or(-1);
                countriesOut[i] = c.countryCode.toUpper();
                // Worked out without any local health result, so it serves every search. The
                // curated score is passed along only when the channel has neither a popularity
                // score nor a stars override of its own.
                part->popularity[size_t(i)] = WorldIPTVPopularityEngine::score(
                    c, std::nullopt, c.popularityScore || c.popularityStarsOverride ? std::nullopt : curated);
                part->verifiedHealthy[size_t(i)] = c.isVerifiedHealthy();
            }
        });
        // The candidate lists in shards of consecutive channels, built side by side.
        const int shards = n == 0 ? 0 : (n - 1) / kWorldShard + 1;
        // The shard count is rounded up so that a last, partly filled shard is counted too. Zero
        // channels need their own case, since the formula would give one shard for them.
        part->indexShards.resize(size_t(shards));
        // The shards point into the candidates, so this has to wait until all of them are folded.
        // Each shard numbers its channels from 0; worldCandidates adds the offset back.
        SearchParallel::runParts(shards, [&](int k) {
            std::vector<const ChannelSearchMatcher::Candidate *> shard;
            for (int i = k * kWorldShard; i < std::min(n, (k + 1) * kWorldShard); ++i)
                shard.push_back(&part->candidates[size_t(i)]);
            part->indexShards[size_t(k)] = ChannelCandidateIndex(shard);
        });
        m_worldPart = std::move(part);
    };

    // The profile's part: a channel's folded texts are taken over from the
    // previous index when its name and extra text are the same.
    const auto buildProfile = [&] {
        auto part = std::make_shared<ProfilePart>();
        // Stays null on a first build, and every channel is then folded.
        const ProfilePart *before = previous ? previous->m_profilePart.get() : nullptr;
        QHash<QString, int> beforeByTexts; // filled when a channel is not where it was
        // The separator keeps different pairs apart: without it, "AB" with "C" and "A" with "BC"
        // would share a key.
        const auto textsKey = [](const QString &name, const QString &extra) {
            return name + QChar(0x1F) + extra;
        };
        const int n = int(profileChannels.size());
        part->candidates.resize(size_t(n));
        part->texts.resize(size_t(n));
        std::vector<int> toFold;
        for (int i = 0; i < n; ++i) {
            const TVChannel &c = profileChannels.at(i);
            auto &texts = part->texts[size_t(i)];
            texts = {c.name, profileExtraText(c)};
            // Keyed by the decimal text, because the search looks the compact query up as text.
            // Several channels may share a number, hence a list.
            part->channelsByNumber[QString::number(c.channelNumber)].push_back(i);
            int from = -1;
            if (before) {
                // The common case, a channel that has neither moved nor changed, needs no hash
                // lookup.
                if (i < int(before->texts.size()) && before->texts[size_t(i)] == texts) {
                    from = i;
                } else {
                    // Filled at the first channel that is not in its old place, so an unchanged
                    // profile never pays for it. Going backwards lets the lowest position win
                    // among equal texts, as a later insert replaces an earlier one.
                    if (beforeByTexts.isEmpty())
                        for (int k = int(before->texts.size()) - 1; k >= 0; --k)
                            beforeByTexts.insert(textsKey(before->texts[size_t(k)].first, before->texts[size_t(k)].second), k);
                    // Finds channels that moved. If one channel is inserted at the front of the
                    // list, the others are still taken over from their old positions and just the
                    // new one is folded.
                    from = beforeByTexts.value(textsKey(texts.first, texts.second), -1);
                }
            }
            if (from >= 0)
                part->candidates[size_t(i)] = before->candidates[size_t(from)];
            else
                toFold.push_back(i);
        }
        // Folds what could not be taken over. The positions in toFold are distinct, so no two
        // workers write the same candidate.
        SearchParallel::forChunks(int(toFold.size()), 1024, [&](int begin, int end) {
            for (int k = begin; k < end; ++k) {
                const int i = toFold[size_t(k)];
                const auto &texts = part->texts[size_t(i)];
                part->candidates[size_t(i)]
                    = ChannelSearchMatcher::makeCandidate(texts.first, {}, std::nullopt, texts.second);
            }
        });
        // Rebuilt over the whole profile even if every candidate was taken over, because the
        // positions it answers with may have shifted.
        part->index = ChannelCandidateIndex(part->candidates);
        m_profilePart = std::move(part);
    };
    // Returns when both jobs are done; the code below reads both parts. The jobs may run at the
    // same time because each sets a different member.
    SearchParallel::together({buildWorld, buildProfile});

    // What the profile already has: guide ids, addresses and names of its
    // channels, and its most frequent country (ties: the code that reached the
    // count first).
    QSet<QString> epgIDs;
    QSet<QString> addresses;
    // Holds views into the texts of the profile part instead of copies, so the candidates must
    // stay in place while this set is in use.
    std::unordered_set<std::string_view> compactNames;
    QHash<QString, int> countryCounts;
    int homeCount = 0;
    for (int i = 0; i < int(profileChannels.size()); ++i) {
        const TVChannel &c = profileChannels.at(i);
        if (c.epgChannelID)
            epgIDs.insert(*c.epgChannelID);
        addresses.insert(c.queryOrURL);
        compactNames.insert(m_profilePart->candidates[size_t(i)].primary.compactBytes);
        if (c.countryCode) {
            const QString code = c.countryCode->toUpper();
            // Codes that are not exactly two characters long do not count towards the home
            // country.
            if (TVGraphemes::count(code) == 2) {
                const int count = ++countryCounts[code];
                // A strict comparison keeps the earlier leader on a tie. With PL, DE, DE, PL the
                // leader is PL at 1, then DE at 2, and the second PL only draws level, so DE
                // stays.
                if (count > homeCount) {
                    homeCount = count;
                    m_profileHome = code;
                }
            }
        }
    }
    const int n = int(worldChannels.size());
    // These marks depend on the profile as well as the catalog. They are therefore worked out for
    // every index and kept outside the catalog part, which several indexes may share.
    m_worldInProfile.resize(size_t(n));
    m_worldNameInProfile.resize(size_t(n));
    const std::vector<ChannelSearchMatcher::Candidate> &worldCandidates = m_worldPart->candidates;
    // The workers only look things up in the sets gathered above, which no longer change.
    SearchParallel::forChunks(n, 4096, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const WorldIPTVChannel &c = worldChannels.at(i);
            // A catalog channel counts as present when its id is one of the profile's guide ids or
            // when its first stream has an address the profile uses. Later streams are not
            // compared.
            m_worldInProfile[size_t(i)] = epgIDs.contains(c.id)
                || (!c.streams.isEmpty() && !addresses.isEmpty() && addresses.contains(c.streams.first().url));
            // A weaker sign than the one above: the run excludes a channel for its name only if it
            // also belongs to the home country.
            m_worldNameInProfile[size_t(i)] = compactNames.count(worldCandidates[size_t(i)].primary.compactBytes) > 0;
        }
    });
}

// The member pointer selects the direct or the fuzzy lookup, so both share the walk over the
// shards.
std::vector<int> SidebarChannelSearchIndex::worldCandidates(
    const ChannelSearchMatcher::PreparedQuery &query,
    std::vector<int> (ChannelCandidateIndex::*candidates)(const ChannelSearchMatcher::PreparedQuery &) const) const
{
    // Each shard answers with its own indices: offset them into the catalog's.
    std::vector<int> all;
    for (size_t k = 0; k < m_worldPart->indexShards.size(); ++k) {
        // Position 5 in shard 2 becomes 2 * kWorldShard + 5. Without the offset, hits from later
        // shards would point at channels of the first one.
        const int offset = int(k) * kWorldShard;
        for (const int i : (m_worldPart->indexShards[k].*candidates)(query))
            all.push_back(offset + i);
    }
    return all;
}

std::vector<int> SidebarChannelSearchIndex::worldDirectCandidates(const ChannelSearchMatcher::PreparedQuery &query) const
{
    return worldCandidates(query, &ChannelCandidateIndex::directCandidates);
}

std::vector<int> SidebarChannelSearchIndex::worldIntuitiveCandidates(
    const ChannelSearchMatcher::PreparedQuery &query) const
{
    return worldCandidates(query, &ChannelCandidateIndex::intuitiveCandidates);
}

// State of a single search. It holds references, so the index and the overrides must outlive it.
struct SidebarSearchRun
{
    const SidebarChannelSearchIndex &index;
    const QHash<QString, TVChannelHealthStatus> &overrides;

    // The local health result for a catalog channel, looked up by its id; empty when there is
    // none.
    std::optional<TVChannelHealthStatus> overrideOf(const WorldIPTVChannel &c) const
    {
        if (overrides.isEmpty())
            return std::nullopt;
        const auto it = overrides.constFind(c.id);
        if (it == overrides.constEnd())
            return std::nullopt;
        return *it;
    }

    // Uses the precomputed value unless a local health result exists. Such a result feeds into the
    // score, which is then worked out anew with the stored curated value.
    int popularity(int i, std::optional<TVChannelHealthStatus> health) const
    {
        if (!health)
            return index.m_worldPart->popularity[size_t(i)];
        const int curated = index.m_worldPart->curated[size_t(i)];
        return WorldIPTVPopularityEngine::score(index.m_world.at(i), health,
                                                curated >= 0 ? std::optional<int>(curated) : std::nullopt);
    }

    // Goes from the strictest source to the loosest: direct profile matches, fuzzy profile
    // matches, direct catalog matches, fuzzy catalog matches. The catalog list is put first when
    // it is the only one filled, or when it matched directly while the profile matched only
    // fuzzily.
    SidebarChannelSearchResult run(const QString &text, const std::optional<QString> &selectedGroup,
                                   NimbLanguage language, int catalogLimit)
    {
        const QList<TVChannel> &profile = index.m_profile;
        const QList<WorldIPTVChannel> &world = index.m_world;
        SidebarChannelSearchResult result;

        // 1. Scope.
        const std::vector<int> scope = scopeOf(profile, selectedGroup);

        // 2. Query.
        const ChannelSearchMatcher::PreparedQuery query = ChannelSearchMatcher::prepareQuery(text);
        // Nothing searchable is left in the text, so the scope is listed in profile order and the
        // catalog stays out.
        if (query.compactChars.empty()) {
            result.profileChannels = channelsInScope(profile, selectedGroup);
            return result;
        }

        // 3. Direct profile pass, with the channel-number rule: the channels
        // whose score can be above 0 and those whose number is the query.
        std::vector<int> scorable = index.m_profilePart->index.directCandidates(query);
        for (const int i : index.m_profilePart->channelsByNumber.value(query.compact))
            scorable.push_back(i);
        // A channel can be named both by its text and by its number. Sorting and removing repeats
        // keeps it from being listed twice and gives set_intersection the sorted input it needs.
        std::sort(scorable.begin(), scorable.end());
        scorable.erase(std::unique(scorable.begin(), scorable.end()), scorable.end());
        std::vector<int> inScope;
        std::set_intersection(scope.begin(), scope.end(), scorable.begin(), scorable.end(),
                              std::back_inserter(inScope));
        std::vector<Scored> collected;
        for (const int i : inScope) {
            int score = 0;
            // A number match replaces the text score instead of adding to it. For the query "12",
            // channel 12 gets 350 whatever its name; channel 112 must score through its texts.
            if (QString::number(profile.at(i).channelNumber) == query.compact)
                score = 350;
            else
                score = ChannelSearchMatcher::directScore(query, index.m_profilePart->candidates[size_t(i)]);
            if (score > 0)
                collected.push_back({i, score});
        }
        // 4. Widening to the whole profile.
        if (selectedGroup && collected.empty()) {
            // The chosen group had no direct match, so direct matches from any group are accepted
            // before falling back to fuzzy ones.
            for (const int i : index.m_profilePart->index.directCandidates(query)) {
                const int score = ChannelSearchMatcher::directScore(query, index.m_profilePart->candidates[size_t(i)]);
                if (score > 0)
                    collected.push_back({i, score});
            }
        }
        // 5. Profile result, else the fuzzy fallback.
        const bool profileDirect = !collected.empty();
        if (!profileDirect) {
            // Covers the whole profile, even when a group was chosen.
            for (const int i : index.m_profilePart->index.intuitiveCandidates(query)) {
                const int score = ChannelSearchMatcher::intuitiveScore(query, index.m_profilePart->candidates[size_t(i)]);
                // Fuzzy scores below 42 are too weak to show. The catalog's fuzzy pass asks for
                // more, at least 52.
                if (score >= 42)
                    collected.push_back({i, score});
            }
        }
        sortProfile(collected, profile);
        for (const Scored &s : collected)
            result.profileChannels.append(profile.at(s.index));
        result.profileUsedIntuitiveFallback = !profileDirect && !result.profileChannels.isEmpty();

        // 6. Catalog gate.
        if (query.compactChars.size() < 2 || world.isEmpty())
            return result;

        // 7. The profile's home country (what it already has is in the index).
        QString home = index.m_profileHome;
        // The profile named no usable country, so the language and the system locale decide.
        if (home.isEmpty())
            home = WorldIPTVCountryHelper::primaryCountryCode(language, QLocale());

        // 8. Candidate filter, worked out only for channels that score (the
        // scores do not depend on it), once per channel.
        std::vector<signed char> allowed(size_t(world.size()), -1);
        // The cache holds -1 for not yet checked, 0 for rejected and 1 for accepted. If the direct
        // pass rejects every hit, the fuzzy pass can meet the same channels again without
        // repeating the checks.
        const auto isCandidate = [&](int i) {
            signed char &known = allowed[size_t(i)];
            if (known >= 0)
                return known == 1;
            const WorldIPTVChannel &c = world.at(i);
            bool ok = !index.m_worldInProfile[size_t(i)];
            // In the home country, an equal compact name is taken to mean the same channel. A
            // namesake from another country stays in the list.
            if (ok && index.m_worldPart->upperCountries.at(i) == home && index.m_worldNameInProfile[size_t(i)])
                ok = false;
            if (ok) {
                // Cheap case first: streams, no "dead" mark and no probe result.
                const auto health = overrideOf(c);
                const bool plainlyPlayable = !c.streams.isEmpty() && !health && c.healthStatus != QLatin1String("dead");
                // The shortcut must agree with isPlayableCandidate, which also accepts a channel
                // that has streams, no dead mark and no local result.
                ok = plainlyPlayable || SidebarChannelSearchEngine::isPlayableCandidate(c, health);
            }
            known = ok ? 1 : 0;
            return ok;
        };

        // 9. Direct catalog pass.
        std::vector<Scored> ranked;
        for (const int i : index.worldDirectCandidates(query)) {
            const int s = ChannelSearchMatcher::directScore(query, index.m_worldPart->candidates[size_t(i)]);
            // The score is tested first, so the filter runs only for channels that match.
            if (s <= 0 || !isCandidate(i))
                continue;
            const WorldIPTVChannel &c = world.at(i);
            const auto health = overrideOf(c);
            // Ten rank points per score point leave room for the bonuses. A home channel with
            // score 80, verified healthy and with popularity 40 ranks 800 + 300 + 120 + 40 = 1260;
            // a foreign one needs a clearly better text match to pass it.
            int rank = s * 10;
            if (index.m_worldPart->upperCountries.at(i) == home)
                rank += 300;
            if (index.m_worldPart->verifiedHealthy[size_t(i)] || health == TVChannelHealthStatus::healthy)
                rank += 120;
            rank += popularity(i, health);
            ranked.push_back({i, rank});
        }
        bool catalogDirect = !ranked.empty();
        // A negative limit becomes 0; the conversion to an unsigned size further down would
        // otherwise turn it into a huge number.
        int keep = std::max(0, catalogLimit);
        if (!catalogDirect && !profileDirect) {
            // 11. Fuzzy catalog pass.
            for (const int i : index.worldIntuitiveCandidates(query)) {
                const int s = ChannelSearchMatcher::intuitiveScore(query, index.m_worldPart->candidates[size_t(i)]);
                if (s < 52 || !isCandidate(i))
                    continue;
                const WorldIPTVChannel &c = world.at(i);
                const auto health = overrideOf(c);
                // Compared with the direct pass, the home country weighs more here, while health
                // and popularity weigh less. A verified home channel with score 60 and popularity
                // 30 ranks 600 + 350 + 100 + 15 = 1065.
                int rank = s * 10;
                if (index.m_worldPart->upperCountries.at(i) == home)
                    rank += 350;
                if (index.m_worldPart->verifiedHealthy[size_t(i)] || health == TVChannelHealthStatus::healthy)
                    rank += 100;
                rank += popularity(i, health) / 2;
                ranked.push_back({i, rank});
            }
            // Fuzzy guesses are held to 8 rows: a limit of 50 becomes 8, a limit of 5 stays 5.
            keep = std::min(keep, 8);
        }
        // 10. Otherwise nothing from the catalog while the profile has direct matches.

        // Higher rank first, equal ranks by name; only the first `keep` are needed.
        QCollator collator{QLocale()};
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        const auto before = [&](const Scored &a, const Scored &b) {
            if (a.score != b.score)
                return a.score > b.score;
            const int byName = collator.compare(world.at(a.index).name, world.at(b.index).name);
            if (byName != 0)
                return byName < 0;
            // Catalog order settles what is still equal. partial_sort is not stable, so without
            // this the order of equal entries would be unspecified.
            return a.index < b.index;
        };
        // With fewer hits than the limit, this keeps the middle iterator of partial_sort inside
        // the list.
        const size_t take = std::min(ranked.size(), size_t(keep));
        std::partial_sort(ranked.begin(), ranked.begin() + qsizetype(take), ranked.end(), before);
        for (size_t k = 0; k < take; ++k)
            result.catalogChannels.append(world.at(ranked[k].index));
        result.catalogUsedIntuitiveFallback = !catalogDirect && !result.catalogChannels.isEmpty();

        // 12. Which list comes first.
        result.catalogMatchesPrioritized = !result.catalogChannels.isEmpty()
            && (result.profileChannels.isEmpty() || (!profileDirect && catalogDirect));
        return result;
    }
};

namespace SidebarChannelSearchEngine {

// A local result outweighs the catalog's mark: a channel the catalog calls dead passes this check
// if it was found healthy locally. A dead verdict from either side is also overcome by a YouTube
// fallback or an official web player. After that, there must still be something to play.
bool isPlayableCandidate(const WorldIPTVChannel &channel, std::optional<TVChannelHealthStatus> localHealth)
{
    const bool fallback = channel.hasYouTubeFallback() || channel.hasOfficialWebPlayer();
    if (localHealth == TVChannelHealthStatus::dead && !fallback)
        return false;
    if (channel.healthStatus == QLatin1String("dead") && localHealth != TVChannelHealthStatus::healthy && !fallback)
        return false;
    if (!channel.streams.isEmpty())
        return true;
    // A live query made only of spaces does not count as a source.
    if (channel.youtubeLiveQuery && !channel.youtubeLiveQuery->trimmed().isEmpty())
        return true;
    return channel.hasOfficialWebPlayer();
}

SidebarChannelSearchResult search(const QString &query, const SidebarChannelSearchIndex &index,
                                  const std::optional<QString> &selectedCategoryGroup,
                                  const QHash<QString, TVChannelHealthStatus> &localHealthOverrides,
                                  NimbLanguage language, int catalogLimit)
{
    SidebarSearchRun run{index, localHealthOverrides};
    return run.run(query, selectedCategoryGroup, language, catalogLimit);
}

// Builds a complete index for this one call and drops it afterwards. For repeated searches over
// the same lists, keep an index and use the overload that takes it.
SidebarChannelSearchResult search(const QString &query, const QList<TVChannel> &profileChannels,
                                  const std::optional<QString> &selectedCategoryGroup,
                                  const QList<WorldIPTVChannel> &worldChannels,
                                  const QHash<QString, WorldIPTVCountry> &worldCountriesByCode,
                                  const QHash<QString, TVChannelHealthStatus> &localHealthOverrides,
                                  NimbLanguage language, int catalogLimit)
{
    // An empty field lists the scope as it is: folding every channel and the
    // whole catalog for it would stall each clearing of the field.
    if (ChannelSearchMatcher::prepareQuery(query).compactChars.empty()) {
        SidebarChannelSearchResult result;
        result.profileChannels = channelsInScope(profileChannels, selectedCategoryGroup);
        return result;
    }
    const SidebarChannelSearchIndex index(profileChannels, worldChannels, worldCountriesByCode);
    return search(query, index, selectedCategoryGroup, localHealthOverrides, language, catalogLimit);
}

// A plain search that needs no index: it tests names for the text and numbers for equality, and
// keeps profile order instead of ranking.
SidebarChannelSearchResult searchNames(const QString &query, const QList<TVChannel> &profileChannels,
                                       const std::optional<QString> &selectedCategoryGroup)
{
    SidebarChannelSearchResult result;
    const QList<TVChannel> scope = channelsInScope(profileChannels, selectedCategoryGroup);
    // Trims the ends and turns each inner run of whitespace into one space, so a text of blanks
    // counts as empty.
    const QString text = query.simplified();
    if (text.isEmpty()) {
        result.profileChannels = scope;
        return result;
    }
    bool isNumber = false;
    // Compares by value, so "007" finds channel 7. A text such as "12a" does not parse and is
    // matched against names only.
    const qint64 number = text.toLongLong(&isNumber);
    for (const TVChannel &channel : scope)
        if ((isNumber && channel.channelNumber == number) || channel.name.contains(text, Qt::CaseInsensitive))
            result.profileChannels.append(channel);
    return result;
}

} // namespace SidebarChannelSearchEngine
