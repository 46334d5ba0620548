/*
 * Serves a guide with one row per channel of the sidebar's shown list and three cells per row,
 * flattened into roles. m_ids fixes the rows; the plan behind a row is computed by planAt() on
 * first read and kept in m_plans until refreshRows() or a reset drops it. The two must have the
 * same length, as a row number indexes both. data() goes through planAt() and channelAt(), so a
 * row that no longer matches the live list yields nothing. syncLineUp() handles changes of the
 * line-up, refreshRows() changes of content.
 */
#include "TVEpgGuideRowsModel.h"

#include "NimbProductPalette.h"
#include "NimbTVViewModel.h"
#include "TVStageController.h"
#include "TVLibraryController.h"

namespace {

// field is the offset of a role within its cell, already freed of the cell's number by data(); an
// unknown one gives an invalid QVariant.
QVariant cellValue(const TVEpgCellPlan &cell, int field)
{
    switch (field) {
    case TVEpgGuideRowsModel::CellKind:
        return cell.kind == TVEpgCellPlan::Kind::xmltv       ? QStringLiteral("xmltv")
            : cell.kind == TVEpgCellPlan::Kind::program ? QStringLiteral("program")
                                                        : QStringLiteral("placeholder");
    case TVEpgGuideRowsModel::CellTitle:
        return cell.title;
    case TVEpgGuideRowsModel::CellTimeRange:
        return cell.timeRange;
    case TVEpgGuideRowsModel::CellDetail:
        return cell.detail;
    case TVEpgGuideRowsModel::CellDetailIsLive:
        return cell.detailIsLive;
    case TVEpgGuideRowsModel::CellCreator:
        return cell.creator;
    case TVEpgGuideRowsModel::CellIsOnAir:
        return cell.isOnAir;
    case TVEpgGuideRowsModel::CellShowsProgress:
        return cell.showProgress;
    case TVEpgGuideRowsModel::CellProgress:
        return cell.progress;
    case TVEpgGuideRowsModel::CellProgramIndex:
        // Index 0 is a real programme, so a cell without one is told apart by -1.
        return cell.programIndex ? int(*cell.programIndex) : -1;
    default:
        return {};
    }
}

} // namespace

TVEpgGuideRowsModel::TVEpgGuideRowsModel(QObject *parent) : QAbstractListModel(parent) {}

void TVEpgGuideRowsModel::setViewModel(NimbTVViewModel *viewModel)
{
    if (!m_link.relink(viewModel))
        return;
    if (viewModel) {
        using VM = NimbTVViewModel;
        m_link.keep(connect(viewModel->library()->sidebarSearch(),
            &TVSidebarSearchController::sidebarSearchShownChanged, this, &TVEpgGuideRowsModel::syncLineUp));
        // The profile, the stage's channel, the guide data, the language and
        // the clock change what the cells say.
        m_link.keep(connect(viewModel, &VM::languageChanged, this, &TVEpgGuideRowsModel::refreshRows));
        m_link.keep(connect(viewModel->library(), &TVLibraryController::stageChannelChanged, this, &TVEpgGuideRowsModel::refreshRows));
        for (const auto signal : { &TVLibraryController::profilesChanged, &TVLibraryController::activeProfileIDChanged,
                 &TVLibraryController::xmltvScheduleIndexChanged })
            m_link.keep(connect(viewModel->library(), signal, this, &TVEpgGuideRowsModel::refreshRows));
    }
    // Resets even when the ids would be equal, since the kept plans came from the former view
    // model. With a null one the model ends up empty.
    beginResetModel();
    m_ids.clear();
    if (viewModel)
        for (const TVChannel &channel : viewModel->library()->sidebarSearch()->shownSidebarSearch().profileChannels)
            m_ids << channel.id;
    // Sized before endResetModel(), because views may read rows as soon as the reset ends.
    m_plans.assign(m_ids.size(), std::nullopt);
    endResetModel();
    emit countChanged();
}

void TVEpgGuideRowsModel::syncLineUp()
{
    const NimbTVViewModel *vm = m_link.get();
    QList<QUuid> ids;
    if (vm) {
        const QList<TVChannel> &channels = vm->library()->sidebarSearch()->shownSidebarSearch().profileChannels;
        ids.reserve(channels.size());
        for (const TVChannel &channel : channels)
            ids << channel.id;
    }
    // The same channels in the same order need no reset, so views keep their rows and scroll
    // position. Their names or logos may still have changed, which is why the plans are dropped
    // all the same.
    if (ids == m_ids) {
        refreshRows();
        return;
    }
    beginResetModel();
    m_ids = std::move(ids);
    // Uses the size of the new m_ids; the local list has been moved from by now.
    m_plans.assign(m_ids.size(), std::nullopt);
    endResetModel();
    emit countChanged();
}

// Only forgets the plans; each is computed again when its row is next read, so rows no view asks
// for cost nothing.
void TVEpgGuideRowsModel::refreshRows()
{
    std::fill(m_plans.begin(), m_plans.end(), std::nullopt);
    // An empty model has no first or last row to name. Without a list of roles the signal covers
    // all of them.
    if (!m_ids.isEmpty())
        emit dataChanged(index(0), index(int(m_ids.size()) - 1));
}

// Points into the controller's list, so use the result at once and do not keep it.
const TVChannel *TVEpgGuideRowsModel::channelAt(int row) const
{
    const NimbTVViewModel *vm = m_link.get();
    if (!vm || row < 0 || row >= m_ids.size())
        return nullptr;
    const QList<TVChannel> &channels = vm->library()->sidebarSearch()->shownSidebarSearch().profileChannels;
    // The live list may already have changed while m_ids still holds the former line-up. Comparing
    // ids keeps a row from showing the data of another channel in that interval.
    if (row >= channels.size() || channels.at(row).id != m_ids.at(row))
        return nullptr;
    return &channels.at(row);
}

// The result points into m_plans and holds until the next refresh or reset.
const TVEpgRowPlan *TVEpgGuideRowsModel::planAt(int row) const
{
    const TVChannel *channel = channelAt(row);
    if (!channel)
        return nullptr;
    // channelAt() has checked the row against m_ids, so the index is in range here, and the view
    // model used below is not null.
    std::optional<TVEpgRowPlan> &plan = m_plans[size_t(row)];
    if (!plan) {
        const NimbTVViewModel *vm = m_link.get();
        const std::optional<QUuid> active = vm->stage()->activeChannelID();
        plan = TVEpgRowPlanner::plan(*channel, active && *active == channel->id, vm->library()->xmltvSchedule(*channel),
            vm->now(), vm->language());
    }
    return &*plan;
}

// A flat list: a valid parent is a row, and rows have no children.
int TVEpgGuideRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_ids.size());
}

QVariant TVEpgGuideRowsModel::data(const QModelIndex &index, int role) const
{
    // An invalid index has row -1, which channelAt() turns away, so it needs no test of its own.
    const TVEpgRowPlan *row = planAt(index.row());
    if (!row)
        return {};
    switch (role) {
    case ChannelIDRole:
        return row->channelID.toString(QUuid::WithoutBraces);
    case NumberRole:
        return row->number;
    case NameRole:
        return row->name;
    case BadgeRole:
        return row->badge;
    case AccentRole:
        return nimbColorFromHexString(row->accentHex);
    case IsActiveRole:
        return row->isActive;
    case IsLiveRole:
        return row->isLive;
    case LogoURLRole: {
        // The logo when the channel names one (even empty), else the current
        // programme's picture.
        const TVChannel *channel = channelAt(index.row());
        // No null test is needed: planAt() found this row's channel a moment ago in the same call.
        if (channel->logoURLString)
            return *channel->logoURLString;
        const std::optional<TVProgram> current = channel->currentProgram();
        return current ? current->thumbnailURLString.value_or(QString()) : QString();
    }
    case SymbolNameRole:
        return channelAt(index.row())->symbolName;
    case FitsLogoRole: {
        const TVChannel *channel = channelAt(index.row());
        return channel->logoURLString.has_value() || channel->sourceKind == TVChannelSourceKind::iptvStream;
    }
    default:
        break;
    }
    // Undoes the numbering of roleNames(). With ten fields per cell, FirstCellRole + 13 is cell 13
    // / 10 = 1 and field 13 % 10 = 3, thus "nextDetail". A role below FirstCellRole comes out
    // negative and is refused before the division.
    const int cellRole = role - FirstCellRole;
    if (cellRole < 0 || cellRole >= cellCount * CellFieldCount)
        return {};
    return cellValue(row->cell(cellRole / CellFieldCount), cellRole % CellFieldCount);
}

QHash<int, QByteArray> TVEpgGuideRowsModel::roleNames() const
{
    QHash<int, QByteArray> names{
        {ChannelIDRole, "channelID"},
        {NumberRole, "number"},
        {NameRole, "name"},
        {BadgeRole, "badge"},
        {AccentRole, "accent"},
        {IsActiveRole, "isActive"},
        {IsLiveRole, "isLive"},
        {LogoURLRole, "logoURL"},
        {SymbolNameRole, "symbolName"},
        {FitsLogoRole, "fitsLogo"},
    };
    static const char *const cells[cellCount] = {"now", "next", "later"};
    // A name's place in this list is its field number, so the order must be that of the Cell
    // constants used in cellValue(); a swap would put one field's value under another's name.
    static const char *const fields[CellFieldCount] = {"Kind", "Title", "TimeRange", "Detail", "DetailIsLive",
                                                       "Creator", "IsOnAir", "ShowsProgress", "Progress",
                                                       "ProgramIndex"};
    // Cell 2 with field 1 gives FirstCellRole + 21 and the name "laterTitle".
    for (int cell = 0; cell < cellCount; ++cell)
        for (int field = 0; field < CellFieldCount; ++field)
            names.insert(FirstCellRole + cell * CellFieldCount + field, QByteArray(cells[cell]) + fields[field]);
    return names;
}
