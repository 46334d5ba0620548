#pragma once
// TVChannelListModel: the active profile's channels for the views, one row per
// channel in dial order, with display texts computed here.
//
// The view model calls setChannels() whenever the library or the active
// profile changes; an unchanged line-up (same ids in the same order) updates
// the rows in place (dataChanged), any other change resets the model.
//
// Threading: GUI thread. Ownership: owned by the view model.

#include "TVChannel.h"

#include <QAbstractListModel>
#include <QList>
#include <QUuid>

#include <optional>

class TVChannelListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Roles {
        ChannelIDRole = Qt::UserRole + 1,
        NumberTextRole,
        NameRole,
        CategoryGroupRole,
        SourceBadgeRole,
        LogoURLRole,
        IsFavoriteRole,
        IsActiveRole,
        HealthStatusRole,
        CurrentProgramTitleRole,
    };
    Q_ENUM(Roles)

    explicit TVChannelListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_channels.size()); }
    const QList<TVChannel> &channels() const { return m_channels; }
    void setChannels(const QList<TVChannel> &channels, const std::optional<QUuid> &activeChannelID);

signals:
    void countChanged();

private:
    QList<TVChannel> m_channels;
    std::optional<QUuid> m_activeChannelID;
};
