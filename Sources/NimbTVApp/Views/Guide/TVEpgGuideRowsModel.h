#pragma once
// TVEpgGuideRowsModel: the broadcast guide's rows, one per channel the
// sidebar's search shows of the active profile (the library's sidebar search's
// shownSidebarSearch().profileChannels, read in place, never copied), in that
// order. A row is planned by TVEpgRowPlanner when the view first asks for it
// and kept until something it shows changes: a new line-up, the guide data,
// the active channel, the language, or a progress tick (the clock moved).
// A line-up with the same channels in the same order updates the rows in
// place; any other resets the model.
//
// Threading: GUI thread.

#include "TVEpgRowPlanner.h"
#include "ViewModelLink.h"

#include <QAbstractListModel>
#include <QList>
#include <QUuid>

#include <optional>
#include <vector>

class NimbTVViewModel;

class TVEpgGuideRowsModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // The programme cells' fields; the roles of the now, next and later cells
    // are these names after "now", "next" and "later" ("nowTitle", "laterKind").
    enum CellField {
        CellKind, // "xmltv", "program", "placeholder"
        CellTitle,
        CellTimeRange,
        CellDetail,
        CellDetailIsLive,
        CellCreator,
        CellIsOnAir,
        CellShowsProgress,
        CellProgress,
        CellProgramIndex, // -1: the click tunes the channel as it is
        CellFieldCount,
    };
    enum Roles {
        ChannelIDRole = Qt::UserRole + 1,
        NumberRole,
        NameRole,
        BadgeRole,
        AccentRole,
        IsActiveRole,
        IsLiveRole,
        LogoURLRole,
        SymbolNameRole,
        FitsLogoRole,
        FirstCellRole, // now's fields, then next's, then later's
    };
    static constexpr int cellCount = 3;

    explicit TVEpgGuideRowsModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setViewModel(NimbTVViewModel *viewModel);
    int count() const { return int(m_ids.size()); }
    // The plan of a row as shown now; nullptr outside the rows.
    const TVEpgRowPlan *planAt(int row) const;
    const TVChannel *channelAt(int row) const;

    // Drops every plan and tells the view that all rows changed (the view
    // reads again only the rows it shows).
    void refreshRows();

signals:
    void countChanged();

private:
    void syncLineUp();

    ViewModelLink m_link;
    QList<QUuid> m_ids;
    mutable std::vector<std::optional<TVEpgRowPlan>> m_plans;
};
