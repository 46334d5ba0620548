#include "TVChannelListModel.h"

TVChannelListModel::TVChannelListModel(QObject *parent) : QAbstractListModel(parent) {}

int TVChannelListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_channels.size());
}

QVariant TVChannelListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_channels.size())
        return {};
    const TVChannel &channel = m_channels.at(index.row());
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
        return m_activeChannelID.has_value() && *m_activeChannelID == channel.id;
    case HealthStatusRole:
        return rawValue(channel.healthStatus);
    case CurrentProgramTitleRole: {
        const auto program = channel.currentProgram();
        return program ? program->title : QString();
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> TVChannelListModel::roleNames() const
{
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
    };
}

void TVChannelListModel::setChannels(const QList<TVChannel> &channels, const std::optional<QUuid> &activeChannelID)
{
    bool sameLineUp = channels.size() == m_channels.size();
    for (qsizetype i = 0; sameLineUp && i < channels.size(); ++i)
        sameLineUp = channels.at(i).id == m_channels.at(i).id;

    if (sameLineUp) {
        if (channels == m_channels && activeChannelID == m_activeChannelID)
            return;
        m_channels = channels;
        m_activeChannelID = activeChannelID;
        if (!m_channels.isEmpty())
            emit dataChanged(index(0), index(int(m_channels.size()) - 1));
        return;
    }
    beginResetModel();
    m_channels = channels;
    m_activeChannelID = activeChannelID;
    endResetModel();
    emit countChanged();
}
