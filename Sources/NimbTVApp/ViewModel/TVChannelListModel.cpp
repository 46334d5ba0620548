/*
 * Turns the channel list and a set of marks into rows, computing each text and flag when a view
 * asks for it. setChannels() is the one place that replaces the channels and the marks, and it
 * picks the smallest change signal that fits: nothing, changed rows, inserted rows or a full
 * reset. data() then reads both through static helpers that get the channel and marks as
 * arguments, so the rules can be used without a model. Marks are looked up by channel id, not by
 * row, and a missing id reads as no mark.
 */
#include "TVChannelListModel.h"

#include <algorithm>

#include <QVariantMap>

TVChannelListModel::TVChannelListModel(QObject *parent) : QAbstractListModel(parent) {}

int TVChannelListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_channels.size());
}

QString TVChannelListModel::secondLine(
    const TVChannel &channel, std::optional<int> latencyMs, const QString &guideTitle)
{
    // Comes before the guide, so a probed stream shows its latency even while a guide programme is
    // on. An unprobed stream falls through to the titles below.
    if (channel.sourceKind == TVChannelSourceKind::iptvStream && latencyMs) {
        const QString group = channel.categoryGroup.isEmpty() ? QStringLiteral("IPTV") : channel.categoryGroup;
        return group + QStringLiteral(" · ") + QString::number(*latencyMs) + QStringLiteral(" ms");
    }
    if (!guideTitle.trimmed().isEmpty())
        return guideTitle.trimmed();
    // A live stream's one programme is named after the channel: a title that
    // only repeats the name says nothing the first line does not.
    if (const auto program = channel.currentProgram();
        program && program->title.trimmed().compare(channel.name.trimmed(), Qt::CaseInsensitive) != 0)
        return program->title;
    // The quality is what the resolver asks a video site for; a stream or a
    // file is played at whatever size it has, which nobody has measured yet.
    if (channel.sourceKind == TVChannelSourceKind::iptvStream || channel.sourceKind == TVChannelSourceKind::localFolder)
        return channel.categoryGroup.trimmed();
    return label(channel.filter.quality);
}

bool TVChannelListModel::showsLive(const TVChannel &channel)
{
    return channel.isLiveChannel() && channel.healthStatus != TVChannelHealthStatus::dead;
}

bool TVChannelListModel::isRecordingKey(const QString &recordingChannelKey, const QUuid &channelID)
{
    if (recordingChannelKey.isEmpty())
        return false;
    // The key may come with or without braces, so it is compared with both forms; both sides are
    // put in upper case because QUuid writes lower-case digits.
    return recordingChannelKey.toUpper() == channelID.toString(QUuid::WithoutBraces).toUpper()
        || recordingChannelKey.toUpper() == channelID.toString(QUuid::WithBraces).toUpper();
}

bool TVChannelListModel::isActive(const TVChannel &channel, const Marks &marks)
{
    // The profile's active channel is ignored in multiview. A focused slot that plays nothing
    // holds no id and so matches no row.
    if (marks.isMultiview)
        return marks.focusedSlotChannelID == channel.id;
    return marks.activeChannelID && *marks.activeChannelID == channel.id;
}

int TVChannelListModel::slotNumber(const TVChannel &channel, const Marks &marks)
{
    if (!marks.isMultiview)
        return 0;
    // The focused slot goes before the first visible one: a channel playing in slots 1 and 3 gets
    // badge 3 while focusedSlotIndex is 2. The index counts from 0 and the badge from 1, which
    // leaves 0 free to mean no badge.
    if (marks.focusedSlotChannelID == channel.id)
        return marks.focusedSlotIndex + 1;
    return marks.slotNumbers.value(channel.id, 0);
}

QVariant TVChannelListModel::data(const QModelIndex &index, int role) const
{
    // Besides invalid indexes this turns away a row past the end, so the at() below stays in
    // range.
    if (!index.isValid() || index.row() < 0 || index.row() >= m_channels.size())
        return {};
    const TVChannel &channel = m_channels.at(index.row());
    const bool iptv = channel.sourceKind == TVChannelSourceKind::iptvStream;
    switch (role) {
    case ChannelIDRole:
        return channel.id;
    case NumberTextRole:
        return channel.formattedNumber();
    case Qt::DisplayRole:
    case NameRole:
        return channel.name;
    case CategoryGroupRole:
        return channel.categoryGroup;
    case SourceBadgeRole:
        return badge(channel.sourceKind);
    case LogoURLRole:
        return channel.displayThumbnailURLString().value_or(QString());
    case IsFavoriteRole:
        return channel.isFavorite;
    case IsActiveRole:
        return isActive(channel, m_marks);
    case HealthStatusRole:
        return rawValue(channel.healthStatus);
    case CurrentProgramTitleRole: {
        const auto program = channel.currentProgram();
        return program ? program->title : QString();
    }
    case ChannelIDTextRole:
        return channel.id.toString(QUuid::WithoutBraces);
    case SourceKindRole:
        return rawValue(channel.sourceKind);
    case IsIPTVRole:
        return iptv;
    case FlagRole:
        return channel.flagEmoji().value_or(QString());
    case IsLiveRole:
        return showsLive(channel);
    case IsRecordingRole:
        return isRecordingKey(m_marks.recordingChannelKey, channel.id);
    case SlotNumberRole:
        return slotNumber(channel, m_marks);
    case IsSlotFocusedRole:
        // The multiview test is needed because isActive() is also true for the profile's active
        // channel outside multiview, where no slot has the focus.
        return m_marks.isMultiview && isActive(channel, m_marks);
    case SecondLineRole: {
        // Looked up with constFind() so that an unprobed channel stays apart from one measured at
        // 0 ms; value() would return 0 for both.
        const auto latency = m_marks.latenciesMs.constFind(channel.id);
        return secondLine(channel, latency == m_marks.latenciesMs.cend() ? std::nullopt : std::optional(*latency),
            m_marks.guideTitles.value(channel.id));
    }
    case AccentHexRole:
        return channel.accentHex;
    case SymbolNameRole:
        return channel.symbolName;
    case ThumbnailURLRole: {
        if (channel.logoURLString)
            return *channel.logoURLString;
        const auto program = channel.currentProgram();
        return program ? program->thumbnailURLString.value_or(QString()) : QString();
    }
    case ThumbnailFitRole:
        // An IPTV channel is fitted even without a logo, when the picture comes from its current
        // programme.
        return channel.logoURLString || iptv ? QStringLiteral("fitLogo") : QStringLiteral("fillCover");
    case ProgramsRole: {
        QVariantList list;
        // The offset is the programme's index in the channel's whole list. Of 12 programmes,
        // offsets 0 to 7 are listed, and if the current index is 9 no entry is marked as current.
        for (int i = 0; i < std::min<int>(listedProgramLimit, int(channel.programs.size())); ++i) {
            const TVProgram &program = channel.programs.at(i);
            list.append(QVariantMap{{QStringLiteral("programID"), program.id},
                                    {QStringLiteral("title"), program.title},
                                    {QStringLiteral("duration"), program.formattedDuration()},
                                    {QStringLiteral("offset"), i},
                                    {QStringLiteral("isCurrent"), i == channel.currentProgramIndex}});
        }
        return list;
    }
    case ProgramCountRole:
        // The full count, not cut to listedProgramLimit, so a view can tell that there are more
        // programmes than it was given.
        return int(channel.programs.size());
    case FilterDurationRole:
        return rawValue(channel.filter.duration);
    case FilterFreshnessRole:
        return rawValue(channel.filter.freshness);
    case FilterLanguageRole:
        return rawValue(channel.filter.language);
    case FilterQualityRole:
        return rawValue(channel.filter.quality);
    case SponsorBlockRole:
        return channel.filter.sponsorBlockEnabled;
    default:
        return {};
    }
}

QHash<int, QByteArray> TVChannelListModel::roleNames() const
{
    // These names are what QML delegates bind to, so renaming one breaks its bindings. The base
    // class's names are not merged in, which leaves Qt::DisplayRole without a name here.
    return {
        {ChannelIDRole, "channelID"},
        {NumberTextRole, "numberText"},
        {NameRole, "name"},
        {CategoryGroupRole, "categoryGroup"},
        {SourceBadgeRole, "sourceBadge"},
        {LogoURLRole, "logoURL"},
        {IsFavoriteRole, "isFavorite"},
        {IsActiveRole, "isActive"},
        {HealthStatusRole, "healthStatus"},
        {CurrentProgramTitleRole, "currentProgramTitle"},
        {ChannelIDTextRole, "channelIDText"},
        {SourceKindRole, "sourceKind"},
        {IsIPTVRole, "isIPTV"},
        {FlagRole, "flag"},
        {IsLiveRole, "isLive"},
        {IsRecordingRole, "isRecording"},
        {SlotNumberRole, "slotNumber"},
        {IsSlotFocusedRole, "isSlotFocused"},
        {SecondLineRole, "secondLine"},
        {AccentHexRole, "accentHex"},
        {SymbolNameRole, "symbolName"},
        {ThumbnailURLRole, "thumbnailURL"},
        {ThumbnailFitRole, "thumbnailFit"},
        {ProgramsRole, "programs"},
        {ProgramCountRole, "programCount"},
        {FilterDurationRole, "filterDuration"},
        {FilterFreshnessRole, "filterFreshness"},
        {FilterLanguageRole, "filterLanguage"},
        {FilterQualityRole, "filterQuality"},
        {SponsorBlockRole, "sponsorBlockEnabled"},
    };
}

// Compares ids by position to see which rows can stay, then signals only what changed. Views keep
// their scroll position and delegates on an update or an insert but lose them on a reset, so the
// reset is left for a removal, a reorder or an insertion before the end.
void TVChannelListModel::setChannels(const QList<TVChannel> &channels, const Marks &marks)
{
    // The rows kept in their places: the whole line-up when it is the same,
    // or all of it when channels were only added at its end (an import).
    bool keepsRows = channels.size() >= m_channels.size();
    // The size test above keeps channels.at(i) in range, and the loop stops at the first id that
    // differs.
    for (qsizetype i = 0; keepsRows && i < m_channels.size(); ++i)
        keepsRows = channels.at(i).id == m_channels.at(i).id;

    if (keepsRows) {
        const qsizetype kept = m_channels.size();
        // Must be worked out before the members are overwritten below. The ids are known to match
        // here, so this compares the channels' contents, and only for the rows already present.
        const bool keptChanged = marks != m_marks || !std::equal(m_channels.cbegin(), m_channels.cend(), channels.cbegin());
        if (channels.size() > kept) {
            // Added rows are inserted: the list keeps the rows it shows
            // instead of making them all again (a burst of imports made a
            // page of rows per import before any old one was freed).
            beginInsertRows(QModelIndex(), int(kept), int(channels.size()) - 1);
            // Qt requires the data to change between begin and end, since rowCount() reads
            // m_channels. Growing from 3 to 5 channels announces rows 3 to 4, the last one
            // included.
            m_channels = channels;
            m_marks = marks;
            endInsertRows();
            emit countChanged();
        } else {
            // An identical list with identical marks sends no signal, so repeated calls cost the
            // views nothing.
            if (!keptChanged)
                return;
            m_channels = channels;
            m_marks = marks;
        }
        // Also runs after an insert, because the same call may have changed older rows. Without
        // kept rows the last index would be -1. No roles are named, so views read all of them
        // again.
        if (keptChanged && kept > 0)
            emit dataChanged(index(0), index(int(kept) - 1));
        return;
    }
    beginResetModel();
    m_channels = channels;
    m_marks = marks;
    endResetModel();
    // Sent after any reset, even when the number of rows is the same as before.
    emit countChanged();
}
