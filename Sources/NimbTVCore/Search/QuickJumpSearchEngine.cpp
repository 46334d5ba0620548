/*
 * Turns profiles, multiview presets and world channels into folded search texts once, then answers
 * queries from them with a ranked list of rows. The index constructor folds the texts in parallel
 * and numbers the channels of the different profiles in one flat sequence, which the candidate
 * indexes and the later lookups share. A search collects small hits in passes (mosaics, profiles
 * with channels and programmes, world channels) and tries fuzzy matching only when those passes
 * found nothing. Hits carry positions, not data, so they make sense only together with the index
 * that produced them. Display rows are built last, just for the hits that survive the ranking.
 */
#include "QuickJumpSearchEngine.h"

#include "NimbLanguage.h"
#include "SearchParallel.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace {

// Only the first ten programmes of a channel get a search text; later ones can't be found by
// title.
constexpr int kProgramsPerChannel = 10;
// Caps the world rows of a direct search. They are taken in the order the candidates arrive,
// before ranking, so this is not a choice of the best 80.
constexpr int kMaxWorldMatches = 80;
const QString kWorldAccent = QStringLiteral("#38E8FF");

QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString currentTitle(const TVChannel &channel)
{
    const auto program = channel.currentProgram();
    return program ? program->title : QString();
}

// A matcher score of at least 1 scaled into the palette's range.
int scaled(int s)
{
    // Halves the score after lifting it to at least 80, so no direct match falls below 40: 10
    // gives 40, 81 gives 40, 200 gives 100. Callers must rule out scores below 1 first, because a
    // 0 would come out as 40 too.
    return std::max(s, 80) / 2;
}

QString firstCategory(const WorldIPTVChannel &channel)
{
    return channel.categories.isEmpty() ? QStringLiteral("general") : channel.categories.first();
}

} // namespace

// Keeps the lists and builds entries that run parallel to them: entry i belongs to element i. Both
// must keep the same order, since hits use one number to look up the text and the data.
QuickJumpSearchIndex::QuickJumpSearchIndex(const QList<TVProfile> &profiles,
                                           const QList<MultiviewMosaicPreset> &mosaicPresets,
                                           const QList<WorldIPTVChannel> &worldChannels,
                                           const QHash<QString, WorldIPTVCountry> &worldCountriesByCode)
    : m_profiles(profiles), m_mosaics(mosaicPresets), m_world(worldChannels)
{
    using ChannelSearchMatcher::makeCandidate;
    for (const MultiviewMosaicPreset &preset : mosaicPresets)
        m_mosaicCandidates.push_back(makeCandidate(preset.name, {}, std::nullopt,
                                                   QStringLiteral("multiview mosaic ") + layoutLabel(preset.layout)));
    // Every channel on its own, spread over the worker threads.
    m_profileEntries.resize(size_t(profiles.size()));
    // Profiles are handled one after another; only the channels inside a profile are spread over
    // threads.
    for (int p = 0; p < int(profiles.size()); ++p) {
        const TVProfile &profile = profiles.at(p);
        ProfileEntry &entry = m_profileEntries[size_t(p)];
        entry.direct = makeCandidate(profile.name, {}, std::nullopt, QStringLiteral("profile profil"));
        // Sized before the workers start, so each one writes to its own slots and the vector never
        // reallocates under them. Appending here instead would need a lock and would lose the
        // match between slot and channel position.
        entry.channels.resize(size_t(profile.channels.size()));
        SearchParallel::forChunks(int(profile.channels.size()), 1024, [&](int begin, int end) {
            for (int i = begin; i < end; ++i) {
                const TVChannel &channel = profile.channels.at(i);
                ChannelEntry &c = entry.channels[size_t(i)];
                const QString now = currentTitle(channel);
                // The channel number goes in twice, formatted and plain, so either spelling can be
                // typed. The current programme's title is the one at build time; it is not
                // refreshed by later searches.
                const QString extra = QStringLiteral("ch ") + channel.formattedNumber() + QLatin1Char(' ')
                    + QString::number(channel.channelNumber) + QLatin1Char(' ') + channel.categoryGroup
                    + QLatin1Char(' ') + profile.name + QLatin1Char(' ') + now;
                c.direct = makeCandidate(channel.name, {}, std::nullopt, extra);
                // The fuzzy text leaves out the number, the "ch" prefix and the profile name, so a
                // loose match has to come from the channel name, its group or the current title.
                c.fallback = makeCandidate(channel.name, {}, std::nullopt,
                                           channel.categoryGroup + QLatin1Char(' ') + now);
                // Prepared here because ranking compares titles many times and title() hands out a
                // reference rather than building a string per comparison.
                c.title = QStringLiteral("CH ") + channel.formattedNumber() + QStringLiteral(" · ") + channel.name;
                const qsizetype programs = std::min<qsizetype>(channel.programs.size(), kProgramsPerChannel);
                // Starts at the first programme and skips none, so position k in c.programs is
                // also position k in channel.programs. Programme hits rely on this when item()
                // reads the data.
                for (qsizetype k = 0; k < programs; ++k) {
                    const TVProgram &program = channel.programs.at(k);
                    c.programs.push_back(makeCandidate(program.title, {}, std::nullopt, program.creator));
                }
            }
        });
    }
    m_worldEntries.resize(size_t(worldChannels.size()));
    SearchParallel::forChunks(int(worldChannels.size()), 2048, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const WorldIPTVChannel &channel = worldChannels.at(i);
            WorldEntry &w = m_worldEntries[size_t(i)];
            const auto country = worldCountriesByCode.constFind(channel.countryCode);
            // An unknown country code stands in for the missing name, so the row still has
            // something to show and to search.
            w.countryName = country == worldCountriesByCode.constEnd() ? channel.countryCode : country->name;
            const QString extra = channel.countryCode + QLatin1Char(' ') + w.countryName + QLatin1Char(' ')
                + channel.altNames.join(QLatin1Char(' ')) + QLatin1Char(' ') + channel.network.value_or(QString())
                + QLatin1Char(' ') + channel.categories.join(QLatin1Char(' '));
            w.direct = makeCandidate(channel.name, channel.altNames, channel.network, extra);
            // Categories are left out of the extra text for fuzzy scoring; alternative names and
            // the network still take part through their own arguments.
            w.fallback = makeCandidate(channel.name, channel.altNames, channel.network,
                                       channel.countryCode + QLatin1Char(' ') + w.countryName);
            w.title = WorldIPTVCountryHelper::flag(channel.countryCode) + QLatin1Char(' ') + channel.name;
        }
    });

    // These pointers lead into the entry vectors, so they are collected only after the last entry
    // is filled. Growing one of those vectors from here on could leave them dangling.
    std::vector<const ChannelSearchMatcher::Candidate *> direct, fallback, programs, worldDirect, worldFallback;
    // Holds one more number than there are profiles: profile p owns the flat channels from
    // m_channelStart[p] up to, but not including, m_channelStart[p + 1]. Profiles with 3 and 2
    // channels give 0, 3, 5, so flat channel 4 is channel 4 - 3 = 1 of the second profile. A
    // profile without channels repeats the number before it.
    m_channelStart.push_back(0);
    for (const ProfileEntry &profile : m_profileEntries) {
        for (const ChannelEntry &channel : profile.channels) {
            for (size_t k = 0; k < channel.programs.size(); ++k) {
                programs.push_back(&channel.programs[k]);
                // The channel itself is added to direct after this loop, so the current size is
                // exactly its flat number. Moving that push above the loop would shift each
                // programme to the next channel.
                m_programChannel.push_back(int(direct.size()));
                m_programIndex.push_back(int(k));
            }
            direct.push_back(&channel.direct);
            fallback.push_back(&channel.fallback);
        }
        m_channelStart.push_back(int(direct.size()));
    }
    for (const WorldEntry &w : m_worldEntries) {
        worldDirect.push_back(&w.direct);
        worldFallback.push_back(&w.fallback);
    }
    // Each task fills a different member and only reads its list, so they need no locking. They
    // capture local vectors by reference and must therefore be finished before the constructor
    // returns.
    SearchParallel::together({[&] { m_channelDirectIndex = ChannelCandidateIndex(direct); },
                              [&] { m_channelFallbackIndex = ChannelCandidateIndex(fallback); },
                              [&] { m_programIndexOfTexts = ChannelCandidateIndex(programs); },
                              [&] { m_worldDirectIndex = ChannelCandidateIndex(worldDirect); },
                              [&] { m_worldFallbackIndex = ChannelCandidateIndex(worldFallback); }});
}

// The state of one search. It refers to the index, the active profile id and the favourites
// without copying them, so it must not outlive them.
struct QuickJumpSearchRun
{
    enum class Row { mosaic, profile, channel, program, worldFavorite, worldMatch, fallbackChannel, fallbackWorld };
    struct Hit
    {
        // The row kind decides how the numbers below are read: the same a is a position among
        // mosaics, profiles or world channels, and b and c stay 0 where they have no meaning.
        Row row;
        int a = 0; // mosaic, profile or world index
        int b = 0; // channel index
        int c = 0; // programme index
        int score = 0;
    };

    const QuickJumpSearchIndex &index;
    const QUuid &activeProfileID;
    const QSet<QString> &favorites;

    // Gives the text used to break ties, the same one item() shows. The reference points into the
    // index and stays valid only as long as the index does. A new Row value needs a case here, or
    // the end of the function is reached, which is undefined behaviour.
    const QString &title(const Hit &h) const
    {
        switch (h.row) {
        case Row::mosaic: return index.m_mosaics.at(h.a).name;
        case Row::profile: return index.m_profiles.at(h.a).name;
        case Row::channel:
        case Row::fallbackChannel: return index.m_profileEntries[size_t(h.a)].channels[size_t(h.b)].title;
        case Row::program: return index.m_profiles.at(h.a).channels.at(h.b).programs.at(h.c).title;
        case Row::worldFavorite:
        case Row::worldMatch:
        case Row::fallbackWorld: return index.m_worldEntries[size_t(h.a)].title;
        }
        Q_UNREACHABLE();
    }

    // Builds the full display row for a hit. The prefix of the id keeps the kinds apart, while
    // direct and fuzzy hits on the same channel share one id, so a row's identity does not depend
    // on how it was found.
    QuickJumpSearchItem item(const Hit &h) const
    {
        QuickJumpSearchItem it;
        it.score = h.score;
        switch (h.row) {
        case Row::mosaic: {
            const MultiviewMosaicPreset &p = index.m_mosaics.at(h.a);
            it.id = QStringLiteral("mosaic_") + uuidText(p.id);
            it.title = p.name;
            it.subtitle = QStringLiteral("Multiview ") + layoutLabel(p.layout) + QStringLiteral(" · ")
                + QString::number(p.channelIDs.size()) + QStringLiteral(" ch");
            it.symbolName = QStringLiteral("square.grid.2x2.fill");
            it.accentHex = p.accentHex;
            it.kind = QuickJumpMosaicTarget{p.id, p.layout, int(p.channelIDs.size())};
            break;
        }
        case Row::profile: {
            const TVProfile &p = index.m_profiles.at(h.a);
            it.id = QStringLiteral("profile_") + uuidText(p.id);
            it.title = p.name;
            it.subtitle = QStringLiteral("Profile · ") + QString::number(p.channels.size()) + QStringLiteral(" ch");
            it.symbolName = p.iconName;
            it.accentHex = p.accentHex;
            it.kind = QuickJumpProfileTarget{p.id, int(p.channels.size())};
            break;
        }
        case Row::channel:
        case Row::fallbackChannel: {
            const TVProfile &p = index.m_profiles.at(h.a);
            const TVChannel &c = p.channels.at(h.b);
            it.id = QStringLiteral("ch_") + uuidText(c.id);
            it.title = title(h);
            const auto now = c.currentProgram();
            // Asks for the current programme again instead of using the title folded into the
            // index; without one, the badge of the source kind takes its place.
            const QString lead = now ? now->title : badgeEN(c.sourceKind);
            // Fuzzy rows are marked with "≈" and omit the group and the profile name.
            if (h.row == Row::fallbackChannel) {
                it.subtitle = QStringLiteral("≈ ") + lead;
            } else {
                it.subtitle = lead;
                if (!c.categoryGroup.isEmpty())
                    it.subtitle += QStringLiteral(" · ") + c.categoryGroup;
                // The profile is named only when the channel lies outside the active one.
                if (p.id != activeProfileID)
                    it.subtitle += QStringLiteral(" [") + p.name + QLatin1Char(']');
            }
            it.symbolName = c.symbolName;
            it.accentHex = c.accentHex;
            it.thumbnailURLString = c.displayThumbnailURLString();
            it.kind = QuickJumpChannelTarget{p.id, c.id, c.channelNumber, c.isLiveChannel(), c.categoryGroup};
            break;
        }
        case Row::program: {
            const TVProfile &p = index.m_profiles.at(h.a);
            const TVChannel &c = p.channels.at(h.b);
            const TVProgram &program = c.programs.at(h.c);
            // Combines the channel's id with the programme's, so equal programme ids in two
            // channels still give different rows.
            it.id = QStringLiteral("prog_") + uuidText(c.id) + QLatin1Char('_') + program.id;
            it.title = program.title;
            it.subtitle = QStringLiteral("CH ") + c.formattedNumber() + QLatin1Char(' ') + c.name + QStringLiteral(" · ")
                + program.formattedDuration();
            it.symbolName = program.isLive ? QStringLiteral("dot.radiowaves.left.and.right")
                                           : QStringLiteral("play.rectangle.fill");
            it.accentHex = c.accentHex;
            // The programme's own picture comes first; the channel logo is used only when there is
            // none.
            it.thumbnailURLString = program.thumbnailURLString ? program.thumbnailURLString : c.logoURLString;
            it.kind = QuickJumpProgramTarget{p.id, c.id, h.c, program.formattedDuration()};
            break;
        }
        case Row::worldFavorite:
        case Row::worldMatch:
        case Row::fallbackWorld: {
            const WorldIPTVChannel &w = index.m_world.at(h.a);
            const auto &entry = index.m_worldEntries[size_t(h.a)];
            const QString category = firstCategory(w);
            const QString categoryLabel = WorldIPTVCategory::localizedName(category, std::nullopt, NimbLanguage::current());
            it.id = QStringLiteral("world_") + w.id;
            it.title = entry.title;
            // The three world kinds differ only in the subtitle; id, title, symbol and target are
            // built the same way for all of them.
            if (h.row == Row::worldFavorite) {
                it.subtitle = QStringLiteral("★ World IPTV · ") + entry.countryName;
            } else if (h.row == Row::worldMatch) {
                it.subtitle = QStringLiteral("World IPTV · ") + entry.countryName + QStringLiteral(" · ") + categoryLabel;
                if (const auto quality = w.bestQualityLabel())
                    it.subtitle += QStringLiteral(" · ") + *quality;
            } else {
                it.subtitle = QStringLiteral("≈ ") + entry.countryName + QStringLiteral(" · ") + categoryLabel;
            }
            it.symbolName = WorldIPTVCategory::symbolName(category);
            it.accentHex = kWorldAccent;
            it.thumbnailURLString = w.logoURLString;
            it.kind = QuickJumpWorldChannelTarget{w.id, w.countryCode, w.bestQualityLabel()};
            break;
        }
        }
        return it;
    }

    QList<QuickJumpSearchItem> run(const QString &text, int limit)
    {
        // Must come first: further down limit is converted to size_t, where a negative number
        // would become a huge one.
        if (limit <= 0)
            return {};
        using ChannelSearchMatcher::directScore;
        using ChannelSearchMatcher::intuitiveScore;
        const ChannelSearchMatcher::PreparedQuery query = ChannelSearchMatcher::prepareQuery(text);
        // Counts characters as the matcher sees them, without spaces, not UTF-16 units. The
        // minimum lengths below are measured with it.
        const size_t compactLength = query.compactChars.size();
        const bool emptyKey = compactLength == 0;
        std::vector<Hit> hits;

        // Pass 1: mosaic presets.
        for (int i = 0; i < int(index.m_mosaics.size()); ++i) {
            // With no query the fixed scores set the order: live channels of the active profile 50
            // + 20 + 6 = 76, its other channels 70, mosaics 65, world favourites 58, then live
            // channels elsewhere 56 and the rest 50.
            if (emptyKey) {
                hits.push_back({Row::mosaic, i, 0, 0, 65});
                continue;
            }
            const int s = directScore(query, index.m_mosaicCandidates[size_t(i)]);
            if (s >= 1)
                hits.push_back({Row::mosaic, i, 0, 0, scaled(s) + 15});
        }

        // Pass 2: profiles, their channels and programmes. Without a query every
        // channel counts; with one, only channels and programmes the index
        // finds can score, met in the same order.
        std::vector<int> channelHits;
        // Stays empty for a query of one character, so programmes are searched from two characters
        // on.
        std::vector<int> programHits;
        if (!emptyKey) {
            // The candidates only narrow the search; each is still scored below and may be
            // dropped. The walk over the profiles needs these numbers in ascending order.
            channelHits = index.m_channelDirectIndex.directCandidates(query);
            if (compactLength >= 2)
                programHits = index.m_programIndexOfTexts.directCandidates(query);
        }
        // Both cursors live outside the profile loop and only move forward, so each candidate list
        // is walked once across all profiles.
        size_t nextChannel = 0;
        size_t nextProgram = 0;
        for (int p = 0; p < int(index.m_profiles.size()); ++p) {
            const TVProfile &profile = index.m_profiles.at(p);
            const auto &entry = index.m_profileEntries[size_t(p)];
            const int bonus = profile.id == activeProfileID ? 20 : 0;
            const int first = index.m_channelStart[size_t(p)];
            const int end = index.m_channelStart[size_t(p) + 1];
            // A base of 0 means no match and adds nothing, so the bonuses can't turn a miss into a
            // hit.
            const auto channelHit = [&](int c, int base) {
                if (base > 0)
                    hits.push_back({Row::channel, p, c, 0,
                                    base + bonus + (profile.channels.at(c).isLiveChannel() ? 6 : 0)});
            };
            // Without a query the profile rows themselves are not listed, only their channels.
            if (emptyKey) {
                for (int c = 0; c < int(profile.channels.size()); ++c)
                    channelHit(c, 50);
                continue;
            }
            {
                const int s = directScore(query, entry.direct);
                if (s >= 1)
                    hits.push_back({Row::profile, p, 0, 0, scaled(s) + 5});
            }
            // Merges the two candidate lists channel by channel. With starts 0, 3, 5, channel hits
            // 1 and 4, and programme hits on channels 1 and 2, the first profile handles channel 1
            // with its programme, then channel 2 for its programme alone. Channel 4 lies past end
            // 3, so the loop stops and leaves it to the second profile, where it becomes 4 - 3 =
            // 1.
            while (true) {
                int flat = end;
                if (nextChannel < channelHits.size() && channelHits[nextChannel] < end)
                    flat = channelHits[nextChannel];
                // A programme of a later profile may give a number at or beyond end; the test
                // below then ends this profile and the cursor stays where it is.
                if (nextProgram < programHits.size())
                    flat = std::min(flat, index.m_programChannel[size_t(programHits[nextProgram])]);
                if (flat >= end)
                    break;
                const int c = flat - first;
                if (nextChannel < channelHits.size() && channelHits[nextChannel] == flat) {
                    const int s = directScore(query, entry.channels[size_t(c)].direct);
                    channelHit(c, s >= 1 ? scaled(s) : 0);
                    // Moves on whatever the score was. If a candidate scoring 0 stayed in place,
                    // the same channel would be picked again without end.
                    ++nextChannel;
                }
                // Programmes were numbered channel by channel, so those of one channel stand next
                // to each other and this loop takes them in one go.
                while (nextProgram < programHits.size()
                       && index.m_programChannel[size_t(programHits[nextProgram])] == flat) {
                    const int k = index.m_programIndex[size_t(programHits[nextProgram])];
                    const int s = directScore(query, entry.channels[size_t(c)].programs[size_t(k)]);
                    // Programmes get half the bonus for the active profile: a score of 200 gives
                    // 100 + 10 = 110, against 120 for a channel that is not live.
                    if (s >= 1)
                        hits.push_back({Row::program, p, c, k, scaled(s) + bonus / 2});
                    ++nextProgram;
                }
            }
        }

        // Pass 3: world channels.
        if (!index.m_world.isEmpty()) {
            // A single character brings no world rows at all; an empty query brings the favourites
            // only.
            if (compactLength < 2) {
                if (query.normalizedChars.empty() && !favorites.isEmpty()) {
                    for (int i = 0; i < int(index.m_world.size()); ++i) {
                        if (!favorites.contains(index.m_world.at(i).id))
                            continue;
                        hits.push_back({Row::worldFavorite, i, 0, 0, 58});
                        // The count includes the rows of the earlier passes, not just the
                        // favourites.
                        if (hits.size() >= size_t(limit))
                            break;
                    }
                }
            } else {
                int worldRows = 0;
                for (const int i : index.m_worldDirectIndex.directCandidates(query)) {
                    // Counts rows added, so candidates that score nothing don't use up the
                    // allowance.
                    if (worldRows >= kMaxWorldMatches)
                        break;
                    const int s = directScore(query, index.m_worldEntries[size_t(i)].direct);
                    if (s < 1)
                        continue;
                    const WorldIPTVChannel &w = index.m_world.at(i);
                    // A score of 200 on a favourite HD channel gives 100 + 18 + 4 = 122. The
                    // weakest match, with the deduction and no bonus, ends at 40 - 15 = 25 and is
                    // still listed.
                    int score = scaled(s);
                    if (favorites.contains(w.id))
                        score += 18;
                    if (w.isHD())
                        score += 4;
                    if (w.isGeoBlockedOnly())
                        score -= 15;
                    hits.push_back({Row::worldMatch, i, 0, 0, score});
                    ++worldRows;
                }
            }
        }

        // Pass 4: fuzzy fallback.
        if (hits.empty() && compactLength >= 2) {
            // Moves forward with the flat numbers instead of searching afresh for each, which
            // again needs them in ascending order.
            int p = 0;
            for (const int flat : index.m_channelFallbackIndex.intuitiveCandidates(query)) {
                // A loop rather than a single step, because profiles without channels or without
                // candidates have to be passed over.
                while (flat >= index.m_channelStart[size_t(p) + 1])
                    ++p;
                const int c = flat - index.m_channelStart[size_t(p)];
                const TVProfile &profile = index.m_profiles.at(p);
                const int s = intuitiveScore(query, index.m_profileEntries[size_t(p)].channels[size_t(c)].fallback);
                // The threshold looks at the bare score, so the bonus only affects the order.
                // Fuzzy scores are not passed through scaled(); they compete only with each other,
                // since this pass runs when no direct row exists.
                if (s >= 44)
                    hits.push_back({Row::fallbackChannel, p, c, 0, s + (profile.id == activeProfileID ? 15 : 0)});
            }
            for (const int i : index.m_worldFallbackIndex.intuitiveCandidates(query)) {
                const int s = intuitiveScore(query, index.m_worldEntries[size_t(i)].fallback);
                // World channels need a closer match than the user's own: a 46 would be kept for a
                // channel above but not here.
                if (s >= 48)
                    hits.push_back({Row::fallbackWorld, i, 0, 0, s + (favorites.contains(index.m_world.at(i).id) ? 14 : 0)});
            }
        }

        // Ranking: score, then title, then pass order; only the first `limit` are needed.
        QCollator collator{QLocale()};
        // Titles that differ only in case count as equal here and fall through to the pass order.
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // Sorts positions instead of the hits, so a position still tells in which order the hits
        // were found when scores and titles tie.
        std::vector<int> order(hits.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        // Keeps the end of the partial sort within the vector when there are fewer hits than
        // limit; with no hits it is 0 and the result is empty.
        const size_t take = std::min(order.size(), size_t(limit));
        std::partial_sort(order.begin(), order.begin() + qsizetype(take), order.end(), [&](int x, int y) {
            const Hit &a = hits[size_t(x)];
            const Hit &b = hits[size_t(y)];
            if (a.score != b.score)
                return a.score > b.score;
            const int byTitle = collator.compare(title(a), title(b));
            if (byTitle != 0)
                return byTitle < 0;
            // std::partial_sort does not keep equal elements in order, so the position settles the
            // tie and the same input gives the same list.
            return x < y;
        });
        QList<QuickJumpSearchItem> items;
        items.reserve(qsizetype(take));
        for (size_t k = 0; k < take; ++k)
            items.append(item(hits[size_t(order[k])]));
        return items;
    }
};

namespace QuickJumpSearchEngine {

// Answers from a ready index, the form to use for repeated queries such as search while typing.
QList<QuickJumpSearchItem> search(const QString &query, const QuickJumpSearchIndex &index,
                                  const QUuid &activeProfileID, const QSet<QString> &worldFavoriteIDs, int limit)
{
    // The values are matched to the fields by position, so reordering the members of
    // QuickJumpSearchRun means changing this line too.
    QuickJumpSearchRun run{index, activeProfileID, worldFavoriteIDs};
    return run.run(query, limit);
}

// Folds all the texts and builds the whole index for one query, then drops it. The returned items
// hold their own values and don't refer back to it.
QList<QuickJumpSearchItem> search(const QString &query, const QList<TVProfile> &profiles, const QUuid &activeProfileID,
                                  const QList<MultiviewMosaicPreset> &mosaicPresets,
                                  const QList<WorldIPTVChannel> &worldChannels,
                                  const QHash<QString, WorldIPTVCountry> &worldCountriesByCode,
                                  const QSet<QString> &worldFavoriteIDs, int limit)
{
    const QuickJumpSearchIndex index(profiles, mosaicPresets, worldChannels, worldCountriesByCode);
    return search(query, index, activeProfileID, worldFavoriteIDs, limit);
}

} // namespace QuickJumpSearchEngine
