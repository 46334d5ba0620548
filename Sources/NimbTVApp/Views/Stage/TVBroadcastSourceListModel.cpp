/*
 * Presents the stage's broadcast sources to QML as a flat list. Linking a view model connects
 * signals of its stage, library, world and primary slot to refresh(), which reads the list, the
 * active id and the badge together, compares them with the cached copies and announces what
 * differs. data() answers from those copies, so a row changes only through refresh(). Choosing a
 * source is passed to the stage, and the rows are then read back rather than edited here.
 */
#include "TVBroadcastSourceListModel.h"

#include "NimbTVViewModel.h"
#include "TVStageController.h"
#include "TVLibraryController.h"
#include "TVSlotPlayer.h"
#include "TVWorldController.h"

TVBroadcastSourceListModel::TVBroadcastSourceListModel(QObject *parent) : QAbstractListModel(parent) {}

NimbTVViewModel *TVBroadcastSourceListModel::viewModel() const
{
    return m_link.get();
}

QObject *TVBroadcastSourceListModel::viewModelObject() const
{
    return m_link.object();
}

void TVBroadcastSourceListModel::setViewModelObject(QObject *object)
{
    setViewModel(qobject_cast<NimbTVViewModel *>(object));
}

void TVBroadcastSourceListModel::setViewModel(NimbTVViewModel *viewModel)
{
    if (!m_link.relink(viewModel))
        return;
    if (viewModel) {
        using VM = NimbTVViewModel;
        m_link.keep(connect(viewModel, &VM::languageChanged, this, &TVBroadcastSourceListModel::refresh));
        m_link.keep(connect(viewModel->library(), &TVLibraryController::stageChannelChanged, this, &TVBroadcastSourceListModel::refresh));
        // One loop can hold these signals only because they share a signature; a signal with other
        // parameters needs its own connect.
        for (const auto signal : { &TVStageController::activeWorldChannelChanged,
                 &TVStageController::activeWorldStreamIndexChanged, &TVStageController::activeWebBroadcastURLChanged })
            m_link.keep(connect(viewModel->stage(), signal, this, &TVBroadcastSourceListModel::refresh));
        m_link.keep(connect(viewModel->world(), &TVWorldController::worldCatalogChanged, this,
                            &TVBroadcastSourceListModel::refresh));
        for (const auto signal :
            { &TVLibraryController::profilesChanged, &TVLibraryController::activeProfileIDChanged })
            m_link.keep(connect(viewModel->library(), signal, this, &TVBroadcastSourceListModel::refresh));
        // The slot may be null, and it is looked up once, at link time, so these two connections
        // follow the slot object present then.
        if (TVSlotPlayer *slot = viewModel->stage()->primarySlot()) {
            m_link.keep(connect(slot, &TVSlotPlayer::currentStreamURLChanged, this,
                                &TVBroadcastSourceListModel::refresh));
            m_link.keep(connect(slot, &TVSlotPlayer::programChanged, this, &TVBroadcastSourceListModel::refresh));
        }
    }
    // Runs for a null view model too, which empties the rows, and comes before viewModelChanged so
    // that listeners already find the new list.
    refresh();
    emit viewModelChanged();
}

void TVBroadcastSourceListModel::refresh()
{
    NimbTVViewModel *vm = viewModel();
    QList<TVBroadcastSourceOption> sources = vm ? vm->stage()->activeBroadcastSources() : QList<TVBroadcastSourceOption>();
    const QString activeID = vm ? vm->stage()->activeBroadcastSourceID().value_or(QString()) : QString();
    const QString badge = vm ? vm->stage()->activeBroadcastSourceBadge() : QString();
    // Worked out before the list is moved into m_sources below, since a comparison after the move
    // would be meaningless.
    const bool listChanged = sources != m_sources;
    if (!listChanged && activeID == m_activeID && badge == m_badge)
        return;
    if (listChanged) {
        beginResetModel();
        m_sources = std::move(sources);
        // Set inside the reset so that a view rereading IsActiveRole at its end gets the new id
        // with the new rows.
        m_activeID = activeID;
        endResetModel();
    } else if (activeID != m_activeID) {
        m_activeID = activeID;
        // Both the row losing the mark and the one gaining it must repaint, so the whole range is
        // sent: with three sources, rows 0 to 2. An empty list has no last row to name.
        if (!m_sources.isEmpty())
            emit dataChanged(index(0), index(int(m_sources.size()) - 1), {IsActiveRole});
    }
    // No role carries the badge, so a change of badge alone reaches QML through sourcesChanged
    // only.
    m_badge = badge;
    emit sourcesChanged();
}

int TVBroadcastSourceListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_sources.size());
}

QVariant TVBroadcastSourceListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_sources.size())
        return {};
    const TVBroadcastSourceOption &source = m_sources.at(index.row());
    switch (role) {
    case SourceIDRole:
        return source.id;
    case Qt::DisplayRole:
    case TitleRole:
        return source.title;
    case ShortLabelRole:
        return source.shortLabel;
    case HostLabelRole:
        return source.hostLabel.value_or(QString());
    case HealthRole:
        return source.healthStatus.value_or(QString());
    case KindRole:
        if (std::holds_alternative<TVOfficialWebSource>(source.kind))
            return QStringLiteral("web");
        if (std::holds_alternative<TVYouTubeLiveSource>(source.kind))
            return QStringLiteral("youtube");
        return QStringLiteral("iptv");
    case IsActiveRole:
        // With no active id no row is marked, not even a source whose own id is empty.
        return !m_activeID.isEmpty() && source.id == m_activeID;
    }
    return {};
}

QHash<int, QByteArray> TVBroadcastSourceListModel::roleNames() const
{
    return {{SourceIDRole, "sourceID"},     {TitleRole, "title"}, {ShortLabelRole, "shortLabel"},
            {HostLabelRole, "hostLabel"},   {HealthRole, "health"}, {KindRole, "kind"},
            {IsActiveRole, "isActive"}};
}

void TVBroadcastSourceListModel::choose(const QString &sourceID)
{
    if (NimbTVViewModel *vm = viewModel())
        vm->stage()->switchActiveBroadcastSourceID(sourceID);
    // Picks up a switch that none of the connected signals announced; if one already did, the
    // comparison in refresh() ends this call early.
    refresh();
}

void TVBroadcastSourceListModel::chooseNext()
{
    if (NimbTVViewModel *vm = viewModel())
        vm->stage()->cycleToNextBroadcastSource();
    refresh();
}
