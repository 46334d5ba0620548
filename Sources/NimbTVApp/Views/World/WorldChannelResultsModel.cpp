/*
 * Presents the front part of the view model's filtered world list to QML as a flat row model.
 * Signals from the view model arrive in followList, refreshDialNumbers or refreshRows, which
 * announce row changes; the views then call data(), which looks the channel up afresh through
 * channelAt. m_rows is the row count the views have been told, so it changes only inside a reset
 * or a begin/end pair, and stays at or below the display limit. m_shown serves for comparing
 * lists, not for answering data(). The country name and curated score caches fill while data()
 * runs.
 */
#include "WorldChannelResultsModel.h"

#include "NimbTVViewModel.h"
#include "TVStageController.h"
#include "TVLibraryController.h"
#include "TVRecorderService.h"
#include "WorldIPTVChannel.h"
#include "WorldIPTVCountry.h"
#include "TVWorldController.h"
#include "WorldFlagImageProvider.h"
#include "WorldIPTVPopularityEngine.h"

#include <algorithm>
#include <utility>

WorldChannelResultsModel::WorldChannelResultsModel(QObject *parent) : QAbstractListModel(parent) {}

NimbTVViewModel *WorldChannelResultsModel::viewModel() const
{
    return m_link.get();
}

QObject *WorldChannelResultsModel::viewModelObject() const
{
    return m_link.object();
}

void WorldChannelResultsModel::setViewModelObject(QObject *object)
{
    // The cast gives null for an object of another type, so setting one unlinks the model just as
    // null does.
    setViewModel(qobject_cast<NimbTVViewModel *>(object));
}

void WorldChannelResultsModel::setViewModel(NimbTVViewModel *viewModel)
{
    // When the link reports no change, the connections and rows already in place stay as they are.
    if (!m_link.relink(viewModel))
        return;
    if (viewModel) {
        using VM = NimbTVViewModel;
        using WC = TVWorldController;
        m_link.keep(connect(viewModel->world(), &WC::worldFilteredCacheChanged, this, &WorldChannelResultsModel::followList));
        m_link.keep(connect(viewModel->world(), &WC::worldFilterChanged, this, &WorldChannelResultsModel::refreshDialNumbers));
        // Health reaches beyond its own role: the stars and the YouTube shortcut are worked out
        // from it too, so the whole row is refreshed.
        for (const auto signal : { &WC::worldFavoriteChannelIDsChanged, &WC::worldLocalHealthOverridesChanged })
            m_link.keep(connect(viewModel->world(), signal, this, &WorldChannelResultsModel::refreshRows));
        // The names are dropped before the refresh because views may read data() again while
        // dataChanged is being emitted, and would otherwise get the old names back from the cache.
        m_link.keep(connect(viewModel->world(), &WC::worldCountriesByCodeChanged, this, [this] {
            m_countryNames.clear();
            refreshRows();
        }));
        m_link.keep(connect(viewModel, &VM::languageChanged, this, [this] {
            m_countryNames.clear();
            refreshRows();
        }));
        m_link.keep(connect(viewModel->stage(), &TVStageController::activeWorldChannelChanged, this,
                            &WorldChannelResultsModel::refreshRows));
        // Pins are asked for the active profile, so both an edit to the profiles and a switch of
        // profile can change them.
        for (const auto signal :
            { &TVLibraryController::profilesChanged, &TVLibraryController::activeProfileIDChanged })
            m_link.keep(connect(viewModel->library(), signal, this, &WorldChannelResultsModel::refreshRows));
        // A view model may have no recorder; data() makes the same check and then reports that
        // nothing is recording.
        if (TVRecorderService *recorder = viewModel->recorder()) {
            m_link.keep(connect(recorder, &TVRecorderService::isRecordingChanged, this,
                                &WorldChannelResultsModel::refreshRows));
            m_link.keep(connect(recorder, &TVRecorderService::recordingChannelKeyChanged, this,
                                &WorldChannelResultsModel::refreshRows));
        }
    }
    // Rows of another view model have no relation to the old ones, so everything is reset instead
    // of compared. The link already points to the new view model here, so totalCount() and
    // showsDialNumbers() below read from it.
    beginResetModel();
    m_countryNames.clear();
    m_rows = std::min(m_displayLimit, totalCount());
    m_shown = viewModel ? viewModel->world()->worldFilteredCache() : WorldIPTVChannelSelection();
    m_showsDialNumbers = showsDialNumbers();
    endResetModel();
    emit countsChanged();
    emit viewModelChanged();
}

void WorldChannelResultsModel::setDisplayLimit(int limit)
{
    // A negative limit becomes 0, which shows no rows; clamping before the comparison means -5
    // after 0 is no change.
    limit = std::max(limit, 0);
    if (m_displayLimit == limit)
        return;
    m_displayLimit = limit;
    emit displayLimitChanged();
    fitToLimit();
}

int WorldChannelResultsModel::totalCount() const
{
    // Counts the whole filtered list, not the rows shown: with 200 channels and 80 rows this is
    // 200 and remainingCount() is 120.
    return viewModel() ? int(viewModel()->world()->worldFilteredCache().size()) : 0;
}

// Read live by data() for each dial number; m_showsDialNumbers only remembers the last answer so
// that a change can be noticed. A query of blanks alone counts as no query.
bool WorldChannelResultsModel::showsDialNumbers() const
{
    if (!viewModel())
        return false;
    const WorldIPTVFilterState &filter = viewModel()->world()->worldFilter();
    return filter.countryCode.has_value() && !filter.countryCode->isEmpty()
        && filter.sortOrder == WorldIPTVSortOrder::countryDefault && filter.query.trimmed().isEmpty();
}

// Works in the order remove, compare, insert, so that the comparison covers just the rows that
// exist both before and after. With a limit of 80, going from 100 channels to 50 removes rows 50
// to 79 and compares 0 to 49; going from 50 to 100 compares 0 to 49 and then inserts 50 to 79.
void WorldChannelResultsModel::followList()
{
    // Rows are positions in the list: a new list changes the values of the
    // rows kept (their delegates stay) and adds or drops rows at the end.
    const WorldIPTVChannelSelection before = std::exchange(
        m_shown, viewModel() ? viewModel()->world()->worldFilteredCache() : WorldIPTVChannelSelection());
    const int wanted = std::min(m_displayLimit, totalCount());
    if (wanted < m_rows) {
        beginRemoveRows({}, wanted, m_rows - 1);
        m_rows = wanted;
        endRemoveRows();
    }
    // Only runs of rows whose record changed are told (a delegate whose
    // channel stayed is not refilled). Rows past the old list count as changed.
    const qsizetype comparable = std::min<qsizetype>(before.size(), m_shown.size());
    for (int row = 0; row < m_rows;) {
        // Sameness is the record's address, not its content. The local copy of the old list keeps
        // its records alive through the loop, so a new record cannot sit at an old one's address
        // and pass for it.
        const auto same = [&](int r) { return r < comparable && &before.at(r) == &m_shown.at(r); };
        if (same(row)) {
            ++row;
            continue;
        }
        // Neighbouring changed rows are joined into one signal: if rows 2, 3 and 5 changed, the
        // views hear of 2 to 3 and then of 5 alone.
        int last = row;
        while (last + 1 < m_rows && !same(last + 1))
            ++last;
        emit dataChanged(index(row), index(last));
        row = last + 1;
    }
    m_showsDialNumbers = showsDialNumbers();
    if (wanted > m_rows) {
        beginInsertRows({}, m_rows, wanted - 1);
        m_rows = wanted;
        endInsertRows();
    }
    emit countsChanged();
}

// Used when the limit changes but the list does not, so the rows kept need no dataChanged. Raising
// the limit from 80 to 170 over 200 channels inserts rows 80 to 169, as the last index is
// inclusive; over 50 channels nothing changes and no signal is sent.
void WorldChannelResultsModel::fitToLimit()
{
    const int wanted = std::min(m_displayLimit, totalCount());
    if (wanted > m_rows) {
        beginInsertRows({}, m_rows, wanted - 1);
        m_rows = wanted;
        endInsertRows();
    } else if (wanted < m_rows) {
        beginRemoveRows({}, wanted, m_rows - 1);
        m_rows = wanted;
        endRemoveRows();
    } else {
        return;
    }
    emit countsChanged();
}

void WorldChannelResultsModel::refreshDialNumbers()
{
    // The filter decides only whether rows carry dial numbers; a new list
    // (which follows a filter that changes it) refreshes the rest.
    const bool shows = showsDialNumbers();
    if (shows == m_showsDialNumbers)
        return;
    m_showsDialNumbers = shows;
    if (m_rows > 0)
        emit dataChanged(index(0), index(m_rows - 1), {DialNumberRole});
    // showsDialNumbers has countsChanged as its notify signal, so this is needed even though no
    // count changed.
    emit countsChanged();
}

void WorldChannelResultsModel::refreshRows()
{
    // Without a role list, dataChanged tells the views that every role of these rows may differ.
    if (m_rows > 0)
        emit dataChanged(index(0), index(m_rows - 1));
    emit countsChanged();
}

const WorldIPTVChannel *WorldChannelResultsModel::channelAt(int row) const
{
    // Both bounds matter: m_rows is what the views were told, while the live list may already be
    // shorter until followList has run. The pointer is not owned, and callers use it at once
    // without storing it.
    if (!viewModel() || row < 0 || row >= m_rows || row >= viewModel()->world()->worldFilteredCache().size())
        return nullptr;
    return &viewModel()->world()->worldFilteredCache().at(row);
}

QString WorldChannelResultsModel::channelIDAt(int row) const
{
    const WorldIPTVChannel *channel = channelAt(row);
    return channel ? channel->id : QString();
}

void WorldChannelResultsModel::markLogoFailed(const QString &address)
{
    if (address.isEmpty() || m_failedLogos.contains(address))
        return;
    // The address is recorded before the signals, so a view that reads the logo again at once gets
    // the empty string. Several channels can share one address, hence the loop goes through all
    // rows.
    m_failedLogos.insert(address);
    for (int row = 0; row < m_rows; ++row) {
        const WorldIPTVChannel *channel = channelAt(row);
        if (channel && channel->logoURLString == address)
            emit dataChanged(index(row), index(row), {LogoURLRole});
    }
}

// Needs a linked view model; data() ensures that by finding the channel first. The cache key is
// the code as given, so "us" and "US" take an entry each. A code without a country is remembered
// as its own name until the cache is cleared.
QString WorldChannelResultsModel::countryName(const QString &code) const
{
    if (const auto cached = m_countryNames.constFind(code); cached != m_countryNames.constEnd())
        return *cached;
    const NimbTVViewModel &vm = *viewModel();
    const TVWorldCountryMap &countries = vm.world()->worldCountriesByCode();
    auto country = countries.constFind(code);
    if (country == countries.constEnd())
        country = countries.constFind(code.toUpper()); // codes compare ignoring case
    const QString name = country == countries.constEnd()
        ? code
        : WorldIPTVCountryHelper::localizedName(country->code, country->name, vm.language());
    m_countryNames.insert(code, name);
    return name;
}

// A channel with its own stars or score is left to the world controller. For the others only the
// curated part is cached; health is looked up on each call, so a health change needs no cache
// clearing.
int WorldChannelResultsModel::stars(const WorldIPTVChannel &channel) const
{
    const TVWorldController &world = *viewModel()->world();
    if (channel.popularityStarsOverride || channel.popularityScore)
        return world.popularityStars(channel);
    // The curated table is looked up by folded names: worked out once per name set.
    const QString key = channel.altNames.isEmpty() ? channel.name
                                                   : channel.name + QChar(u'\n') + channel.altNames.join(QChar(u'\n'));
    auto cached = m_curatedScores.constFind(key);
    if (cached == m_curatedScores.constEnd()) {
        // A full cache is emptied as a whole, which bounds its size. A name set without a curated
        // score is stored as well, as an empty optional, so it is not looked up again.
        if (m_curatedScores.size() >= 4096)
            m_curatedScores.clear();
        cached = m_curatedScores.insert(key, WorldIPTVPopularityEngine::curatedScore(channel.name, channel.altNames));
    }
    const auto health = world.worldLocalHealthOverrides().constFind(channel.id);
    return WorldIPTVPopularityEngine::starsForScore(WorldIPTVPopularityEngine::score(
        channel, health != world.worldLocalHealthOverrides().cend() ? std::optional(health.value()) : std::nullopt,
        *cached));
}

int WorldChannelResultsModel::rowCount(const QModelIndex &parent) const
{
    // A list has no child rows, so a valid parent must answer 0.
    return parent.isValid() ? 0 : m_rows;
}

QVariant WorldChannelResultsModel::data(const QModelIndex &index, int role) const
{
    // A found channel also proves that a view model is linked, which the cases below rely on when
    // they dereference it.
    const WorldIPTVChannel *found = index.isValid() ? channelAt(index.row()) : nullptr;
    if (!found)
        return {};
    const WorldIPTVChannel &channel = *found;
    const NimbTVViewModel &vm = *viewModel();
    switch (role) {
    case ChannelIDRole:
        return channel.id;
    case Qt::DisplayRole:
    case NameRole:
        return channel.name;
    case FlagRole:
        return WorldIPTVCountryHelper::flag(channel.countryCode);
    case FlagImageRole:
        return WorldFlagImageProvider::flagSource(WorldIPTVCountryHelper::flag(channel.countryCode));
    case LogoURLRole: {
        const QString address = channel.logoURLString.value_or(QString());
        // A missing address and a failed one both come out as the empty string.
        return m_failedLogos.contains(address) ? QString() : address;
    }
    case SymbolNameRole:
        return channel.symbolName();
    case DialNumberRole:
        return showsDialNumbers() ? index.row() + 1 : 0;
    case IsPlayingRole:
        return vm.stage()->activeWorldChannel().has_value() && vm.stage()->activeWorldChannel()->id == channel.id;
    case IsFavoriteRole:
        return vm.world()->worldFavoriteChannelIDs().contains(channel.id);
    case IsPinnedRole:
        return vm.world()->isWorldChannelPinnedInActiveProfile(channel);
    case HealthRole:
        return rawValue(vm.world()->effectiveWorldChannelHealth(channel));
    case StarsRole:
        return stars(channel);
    case QualityLabelRole:
        return channel.bestQualityLabel().value_or(QString());
    case IsHDRole:
        return channel.isHD();
    case StreamCountRole:
        return int(channel.streams.size());
    case CategoryNameRole:
        return WorldIPTVCategory::localizedName(channel.primaryCategoryID(), std::nullopt, vm.language());
    case ShowsWebPlayerShortcutRole:
        return channel.hasOfficialWebPlayer();
    case ShowsYouTubeShortcutRole:
        // A dead channel offers the shortcut even when it has no YouTube fallback of its own.
        return channel.hasYouTubeFallback() || vm.world()->effectiveWorldChannelHealth(channel) == TVChannelHealthStatus::dead;
    case IsRecordingRole: {
        const TVRecorderService *recorder = vm.recorder();
        return recorder && recorder->isRecording() && recorder->recordingChannelKey() == channel.id;
    }
    case CountryNameRole:
        return countryName(channel.countryCode);
    default:
        return {};
    }
}

// QML delegates reach the values by these names, so renaming one here breaks the delegates that
// use it.
QHash<int, QByteArray> WorldChannelResultsModel::roleNames() const
{
    return {
        {ChannelIDRole, "channelID"},
        {NameRole, "name"},
        {FlagRole, "flag"},
        {LogoURLRole, "logoURL"},
        {SymbolNameRole, "symbolName"},
        {DialNumberRole, "dialNumber"},
        {IsPlayingRole, "isPlaying"},
        {IsFavoriteRole, "isFavorite"},
        {IsPinnedRole, "isPinned"},
        {HealthRole, "health"},
        {StarsRole, "stars"},
        {QualityLabelRole, "qualityLabel"},
        {IsHDRole, "isHD"},
        {StreamCountRole, "streamCount"},
        {CategoryNameRole, "categoryName"},
        {ShowsWebPlayerShortcutRole, "showsWebPlayerShortcut"},
        {ShowsYouTubeShortcutRole, "showsYouTubeShortcut"},
        {IsRecordingRole, "isRecording"},
        {CountryNameRole, "countryName"},
        {FlagImageRole, "flagImage"},
    };
}
