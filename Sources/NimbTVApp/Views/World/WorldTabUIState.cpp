/*
 * Turns the linked view model into the flat records and labels QML shows. setViewModel wires the
 * signals of the world controller, the stage controller and the language to the refresh methods,
 * which rebuild whole lists from the current state and hand them to models that live as long as
 * this object. The count and filter getters keep no copy: they read through the link at each call
 * and answer empty, zero or false without a view model, so the shared changed signal is what makes
 * QML read them again.
 */
#include "WorldTabUIState.h"

#include "NimbText.h"
#include "NimbTVViewModel.h"
#include "TVStageController.h"
#include "WorldIPTVCatalogService.h"
#include "WorldIPTVCatalogSnapshot.h"
#include "WorldIPTVChannel.h"
#include "WorldIPTVCountry.h"
#include "WorldIPTVCountryLineup.h"
#include "TVWorldController.h"

#include <QLocale>
#include <QUrl>

namespace {

constexpr int categoryChipLimit = 20;

// The globe label currentCountryLabel falls back to when no country is chosen or the chosen code
// is unknown. The two texts are its English and Turkish forms.
QString allWorldText(NimbLanguage language)
{
    return WorldIPTVCountryHelper::globeEmoji() + u' '
        + nimbText(QStringLiteral("All World"), QStringLiteral("Tüm Dünya"), language);
}

} // namespace

// The role names must match the map keys the refresh methods write. Two of them are spelled out as
// streamIndex and categoryID because in a QML delegate index already means the row and id is
// reserved. The models are children of this object and are never replaced, only refilled, which is
// why their properties can be CONSTANT.
WorldTabUIState::WorldTabUIState(QObject *parent)
    : QObject(parent),
      m_menuCountries(new NimbRecordListModel({"code", "flag", "label"}, this)),
      m_quickCountries(new NimbRecordListModel({"code", "flag"}, this)),
      m_categories(new NimbRecordListModel({"categoryID", "title", "symbol"}, this)),
      m_sortOrders(new NimbRecordListModel({"raw", "label"}, this)),
      m_streams(new NimbRecordListModel({"streamIndex", "label"}, this)),
      m_upstreamFeeds(new NimbRecordListModel({"name", "channelCount"}, this)),
      m_customSources(new NimbRecordListModel({"sourceID", "name", "isEnabled"}, this))
{
}

NimbTVViewModel *WorldTabUIState::viewModel() const
{
    return m_link.get();
}

QObject *WorldTabUIState::viewModelObject() const
{
    return m_link.object();
}

// qobject_cast answers null for a null or foreign object, so assigning null in QML unlinks through
// the same path as any other change.
void WorldTabUIState::setViewModelObject(QObject *object)
{
    setViewModel(qobject_cast<NimbTVViewModel *>(object));
}

// The order matters. The link moves first because the refresh methods read through viewModel(),
// and viewModelChanged goes out last, when the lists already hold the new rows. With null the
// wiring is skipped, but both refreshes still run and empty the lists.
void WorldTabUIState::setViewModel(NimbTVViewModel *viewModel)
{
    if (!m_link.relink(viewModel))
        return;
    if (viewModel) {
        using VM = NimbTVViewModel;
        using WC = TVWorldController;
        TVWorldController *world = viewModel->world();
        // The braced list needs one common type, so only signals with the same class and
        // parameters can share such a loop.
        for (const auto signal : {&WC::worldCatalogChanged, &WC::worldCountriesByCodeChanged})
            m_link.keep(connect(world, signal, this, &WorldTabUIState::refreshCatalogLists));
        // A language change takes the catalog path because that one also rebuilds the sort orders
        // and streams, whose labels are translated too. The user's sources hold no translated text
        // and are left alone.
        m_link.keep(connect(viewModel, &VM::languageChanged, this, &WorldTabUIState::refreshCatalogLists));
        m_link.keep(connect(world, &WC::worldFilterChanged, this, &WorldTabUIState::refreshFilterLists));
        for (const auto signal :
             {&TVStageController::activeWorldChannelChanged, &TVStageController::activeWorldStreamIndexChanged})
            m_link.keep(connect(viewModel->stage(), signal, this, &WorldTabUIState::refreshStreams));
        m_link.keep(connect(world, &WC::customCatalogSourcesChanged, this, &WorldTabUIState::refreshSources));
        // These two signals affect only the counts, which are read live, so they are passed
        // straight on as changed without rebuilding a list.
        for (const auto signal : {&WC::worldFilteredCacheChanged, &WC::worldFavoriteChannelIDsChanged})
            m_link.keep(connect(world, signal, this, &WorldTabUIState::changed));
    }
    refreshCatalogLists();
    refreshSources();
    emit viewModelChanged();
}

// Starts from empty local lists and always stores them, so losing the catalog or the view model
// clears the old rows instead of leaving them on screen. It ends in the filter and stream
// refreshes, which emit changed; the catalog's counts and version rely on that.
void WorldTabUIState::refreshCatalogLists()
{
    QList<QVariantMap> menu;
    QList<QVariantMap> quick;
    QList<QVariantMap> categories;
    QList<QVariantMap> feeds;
    if (viewModel()) {
        const NimbLanguage language = viewModel()->language();
        if (const auto &catalog = viewModel()->world()->worldCatalog()) {
            for (const WorldIPTVCountry &country :
                 WorldIPTVCountryLineup::sortCountries(catalog->countries, language, QLocale())) {
                const QString name = WorldIPTVCountryHelper::localizedName(country.code, country.name, language);
                menu.append({{QStringLiteral("code"), country.code},
                             {QStringLiteral("flag"), country.flag},
                             {QStringLiteral("label"), country.flag + u' ' + name + QStringLiteral(" (")
                                                           + QString::number(country.channelCount) + u')'}});
            }
            // mid stops at the list's end: 7 categories give 7 chips, 35 give the first 20 in the
            // catalog's own order.
            for (const WorldIPTVCategory &category : catalog->categories.mid(0, categoryChipLimit))
                categories.append({{QStringLiteral("categoryID"), category.id},
                                   {QStringLiteral("title"), category.localizedName(language)},
                                   {QStringLiteral("symbol"), WorldIPTVCategory::symbolName(category.id)}});
            for (const WorldIPTVSourceSummary &feed : catalog->sourcesSummary)
                feeds.append({{QStringLiteral("name"), feed.name}, {QStringLiteral("channelCount"), feed.channelCount}});
        }
        // Quick countries come from the world controller and not from the catalog, so they are
        // filled even while no catalog is loaded.
        for (const WorldIPTVCountry &country : viewModel()->world()->worldQuickCountries())
            quick.append({{QStringLiteral("code"), country.code}, {QStringLiteral("flag"), country.flag}});
    }
    m_menuCountries->setRecords(menu);
    m_quickCountries->setRecords(quick);
    m_categories->setRecords(categories);
    m_upstreamFeeds->setRecords(feeds);
    refreshFilterLists();
    refreshStreams();
}

// The tick is part of the label text, so a new sort order means rebuilding the rows. The changed
// signal at the end also serves the filter getters, whatever field of the filter moved.
void WorldTabUIState::refreshFilterLists()
{
    QList<QVariantMap> orders;
    if (viewModel()) {
        const NimbLanguage language = viewModel()->language();
        const WorldIPTVSortOrder current = viewModel()->world()->worldFilter().sortOrder;
        for (const WorldIPTVSortOrder order : WorldIPTVSortOrders::allCases()) {
            const QString label = WorldIPTVSortOrders::localizedLabel(order, language);
            orders.append({{QStringLiteral("raw"), WorldIPTVSortOrders::rawValue(order)},
                           {QStringLiteral("label"), order == current ? QStringLiteral("✓ ") + label : label}});
        }
    }
    m_sortOrders->setRecords(orders);
    emit changed();
}

void WorldTabUIState::refreshStreams()
{
    QList<QVariantMap> streams;
    if (viewModel() && viewModel()->stage()->activeWorldChannel()) {
        const NimbLanguage language = viewModel()->language();
        const WorldIPTVChannel &channel = *viewModel()->stage()->activeWorldChannel();
        for (qsizetype i = 0; i < channel.streams.size(); ++i) {
            const QString quality = channel.streams.at(i).quality.value_or(QString());
            // The label counts from 1 while streamIndex stays zero-based. The third stream, not
            // playing and with a blank quality, reads "Stream 3 · HLS" in English and carries
            // streamIndex 2.
            const QString label = (i == viewModel()->stage()->activeWorldStreamIndex() ? QStringLiteral("✓ ") : QString())
                + nimbText(QStringLiteral("Stream"), QStringLiteral("Yayın"), language) + u' '
                + QString::number(i + 1) + QStringLiteral(" · ")
                + (quality.trimmed().isEmpty() ? QStringLiteral("HLS") : quality);
            streams.append({{QStringLiteral("streamIndex"), int(i)}, {QStringLiteral("label"), label}});
        }
    }
    m_streams->setRecords(streams);
    emit changed();
}

// Emits no changed, since no scalar property here reads the user's sources; the model's own rows
// are all that moves.
void WorldTabUIState::refreshSources()
{
    QList<QVariantMap> sources;
    if (viewModel()) {
        for (const DynamicTVSourceEntry &source : viewModel()->world()->customCatalogSources())
            sources.append({{QStringLiteral("sourceID"), source.id},
                            {QStringLiteral("name"), source.name},
                            {QStringLiteral("isEnabled"), source.isEnabled}});
    }
    m_customSources->setRecords(sources);
}

// The three catalog getters below test this before they reach into the optional catalog.
bool WorldTabUIState::hasCatalog() const
{
    return viewModel() && viewModel()->world()->worldCatalog().has_value();
}

int WorldTabUIState::catalogChannelCount() const
{
    return hasCatalog() ? int(viewModel()->world()->worldCatalog()->channels.size()) : 0;
}

int WorldTabUIState::catalogCountryCount() const
{
    return hasCatalog() ? int(viewModel()->world()->worldCatalog()->countries.size()) : 0;
}

// Empty both without a catalog and with a catalog that carries no version.
QString WorldTabUIState::catalogVersion() const
{
    return hasCatalog() ? viewModel()->world()->worldCatalog()->catalogVersion.value_or(QString()) : QString();
}

int WorldTabUIState::filteredCount() const
{
    return viewModel() ? int(viewModel()->world()->worldFilteredCache().size()) : 0;
}

int WorldTabUIState::favoritesCount() const
{
    return viewModel() ? int(viewModel()->world()->worldFavoriteChannelIDs().size()) : 0;
}

QString WorldTabUIState::countryCode() const
{
    return viewModel() ? viewModel()->world()->worldFilter().countryCode.value_or(QString()) : QString();
}

QString WorldTabUIState::categoryID() const
{
    return viewModel() ? viewModel()->world()->worldFilter().categoryID.value_or(QString()) : QString();
}

QString WorldTabUIState::query() const
{
    return viewModel() ? viewModel()->world()->worldFilter().query : QString();
}

bool WorldTabUIState::favoritesOnly() const
{
    return viewModel() && viewModel()->world()->worldFilter().favoritesOnly;
}

bool WorldTabUIState::hdOnly() const
{
    return viewModel() && viewModel()->world()->worldFilter().hdOnly;
}

bool WorldTabUIState::healthyOnly() const
{
    return viewModel() && viewModel()->world()->worldFilter().healthyOnly;
}

bool WorldTabUIState::hideGeoBlocked() const
{
    return viewModel() && viewModel()->world()->worldFilter().hideGeoBlocked;
}

int WorldTabUIState::minimumStars() const
{
    return viewModel() ? viewModel()->world()->worldFilter().minimumStars : 0;
}

QString WorldTabUIState::sortOrderLabel() const
{
    return viewModel() ? WorldIPTVSortOrders::localizedLabel(viewModel()->world()->worldFilter().sortOrder,
                                                              viewModel()->language())
                       : QString();
}

// An unset country or category and one set to an empty text both count as no choice. Sort order,
// stars, health and the geo-block switch do not make it true by themselves.
bool WorldTabUIState::showsResetFilters() const
{
    if (!viewModel())
        return false;
    const WorldIPTVFilterState &filter = viewModel()->world()->worldFilter();
    return (filter.countryCode && !filter.countryCode->isEmpty()) || (filter.categoryID && !filter.categoryID->isEmpty())
        || !filter.query.isEmpty() || filter.favoritesOnly || filter.hdOnly;
}

QString WorldTabUIState::currentCountryLabel() const
{
    if (!viewModel())
        return QString();
    const NimbLanguage language = viewModel()->language();
    const auto &code = viewModel()->world()->worldFilter().countryCode;
    // A code missing from the country map, for example before the countries are loaded, falls
    // through to the All World label instead of showing the bare code.
    if (code) {
        const auto found = viewModel()->world()->worldCountriesByCode().constFind(*code);
        if (found != viewModel()->world()->worldCountriesByCode().constEnd())
            return found->flag + u' ' + WorldIPTVCountryHelper::localizedName(found->code, found->name, language);
    }
    return allWorldText(language);
}

QString WorldTabUIState::mirrorLabel() const
{
    // The tests run left to right, so the streams are counted only once a world channel is known
    // to be active.
    if (!viewModel() || !viewModel()->stage()->activeWorldChannel() || viewModel()->stage()->activeWorldChannel()->streams.size() < 2)
        return QString();
    return QString::number(viewModel()->stage()->activeWorldStreamIndex() + 1) + u'/'
        + QString::number(viewModel()->stage()->activeWorldChannel()->streams.size());
}

QString WorldTabUIState::defaultCatalogURL()
{
    return WorldIPTVCatalogService::defaultQuenvarisCatalogURL;
}

QString WorldTabUIState::defaultCatalogHost()
{
    return QUrl(WorldIPTVCatalogService::defaultQuenvarisCatalogURL).host();
}
