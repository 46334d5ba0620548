#pragma once
// The quick-jump palette's search over everything the user can jump to:
// channels and programmes of every profile, mosaic presets, the profiles and
// the world catalog's channels, scored through ChannelSearchMatcher and
// ordered best first.
//
// QuickJumpSearchEngine::search is pure (it reads the current locale for title
// collation and the application language for category labels) and may run on
// any thread. For keystroke searches keep a QuickJumpSearchIndex per library
// and catalog (texts folded once, titles prepared) and search through it.

#include "ChannelCandidateIndex.h"
#include "ChannelSearchMatcher.h"
#include "TVChannel.h"
#include "TVComfortSettings.h"
#include "TVProfile.h"
#include "TVScheduleRules.h"
#include "WorldIPTVChannel.h"
#include "WorldIPTVCountry.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <variant>
#include <vector>

struct QuickJumpChannelTarget
{
    QUuid profileID;
    QUuid channelID;
    qint64 number = 0;
    bool isLive = false;
    QString group;
    friend bool operator==(const QuickJumpChannelTarget &, const QuickJumpChannelTarget &) = default;
};

struct QuickJumpProgramTarget
{
    QUuid profileID;
    QUuid channelID;
    int programIndex = 0;
    QString duration;
    friend bool operator==(const QuickJumpProgramTarget &, const QuickJumpProgramTarget &) = default;
};

struct QuickJumpMosaicTarget
{
    QUuid presetID;
    MultiviewLayout layout = MultiviewLayout::dual;
    int slotCount = 0;
    friend bool operator==(const QuickJumpMosaicTarget &, const QuickJumpMosaicTarget &) = default;
};

struct QuickJumpProfileTarget
{
    QUuid profileID;
    int channelCount = 0;
    friend bool operator==(const QuickJumpProfileTarget &, const QuickJumpProfileTarget &) = default;
};

struct QuickJumpWorldChannelTarget
{
    QString channelID;
    QString countryCode;
    std::optional<QString> quality;
    friend bool operator==(const QuickJumpWorldChannelTarget &, const QuickJumpWorldChannelTarget &) = default;
};

// What a row leads to.
using QuickJumpItemKind = std::variant<QuickJumpChannelTarget, QuickJumpProgramTarget, QuickJumpMosaicTarget,
                                       QuickJumpProfileTarget, QuickJumpWorldChannelTarget>;

struct QuickJumpSearchItem
{
    QString id;
    QString title;
    QString subtitle;
    QString symbolName;
    QString accentHex;
    std::optional<QString> thumbnailURLString;
    QuickJumpItemKind kind;
    int score = 0;

    friend bool operator==(const QuickJumpSearchItem &, const QuickJumpSearchItem &) = default;
};

// The library and catalog folded for searching; immutable, rebuild it when the
// library or the catalog changes.
class QuickJumpSearchIndex
{
public:
    QuickJumpSearchIndex() = default;
    QuickJumpSearchIndex(const QList<TVProfile> &profiles, const QList<MultiviewMosaicPreset> &mosaicPresets,
                         const QList<WorldIPTVChannel> &worldChannels,
                         const QHash<QString, WorldIPTVCountry> &worldCountriesByCode);

private:
    friend struct QuickJumpSearchRun;
    struct ChannelEntry
    {
        ChannelSearchMatcher::Candidate direct;
        ChannelSearchMatcher::Candidate fallback;
        QString title;
        std::vector<ChannelSearchMatcher::Candidate> programs; // the first 10
    };
    struct ProfileEntry
    {
        ChannelSearchMatcher::Candidate direct;
        std::vector<ChannelEntry> channels;
    };
    struct WorldEntry
    {
        ChannelSearchMatcher::Candidate direct;
        ChannelSearchMatcher::Candidate fallback;
        QString title;
        QString countryName;
    };
    QList<TVProfile> m_profiles;
    QList<MultiviewMosaicPreset> m_mosaics;
    QList<WorldIPTVChannel> m_world;
    std::vector<ChannelSearchMatcher::Candidate> m_mosaicCandidates;
    std::vector<ProfileEntry> m_profileEntries;
    std::vector<WorldEntry> m_worldEntries;

    // Every profile's channels one after the other ("flat" numbers), and their
    // programmes likewise, with the indexes that pick what a query can score.
    std::vector<int> m_channelStart;   // per profile: flat number of its first channel; one more at the end
    std::vector<int> m_programChannel; // per flat programme: flat number of its channel
    std::vector<int> m_programIndex;   // per flat programme: index within its channel
    ChannelCandidateIndex m_channelDirectIndex;
    ChannelCandidateIndex m_channelFallbackIndex;
    ChannelCandidateIndex m_programIndexOfTexts;
    ChannelCandidateIndex m_worldDirectIndex;
    ChannelCandidateIndex m_worldFallbackIndex;
};

namespace QuickJumpSearchEngine {

QList<QuickJumpSearchItem> search(const QString &query, const QList<TVProfile> &profiles, const QUuid &activeProfileID,
                                  const QList<MultiviewMosaicPreset> &mosaicPresets,
                                  const QList<WorldIPTVChannel> &worldChannels,
                                  const QHash<QString, WorldIPTVCountry> &worldCountriesByCode,
                                  const QSet<QString> &worldFavoriteIDs, int limit);

QList<QuickJumpSearchItem> search(const QString &query, const QuickJumpSearchIndex &index,
                                  const QUuid &activeProfileID, const QSet<QString> &worldFavoriteIDs, int limit);

} // namespace QuickJumpSearchEngine
