/*
 * Turns the world part of the view model into what an atlas screen shows: a body name, a count
 * line, a country rail, category chips and the measures of a card grid. State comes in through the
 * linked view model's signals, and the user's choices go back to its world controller as filter
 * changes. The resulting filter signal, not the click, is what moves the selected marks. The rail
 * and chip lists are rebuilt whole on a refresh, and the filter values they were built from are
 * remembered so that followFilter can skip a list the change does not touch. Without a view model
 * both lists are empty and the body is "list".
 */
#include "WorldAtlasUIState.h"

#include "NimbRecordListModel.h"
#include "NimbText.h"
#include "NimbTVViewModel.h"
#include "TVWorldController.h"
#include "WorldFlagImageProvider.h"
#include "WorldGlobe3DUIState.h"
#include "WorldIPTVCatalogSnapshot.h"
#include "WorldIPTVCountryLineup.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

// An absent or empty first code matches nothing, not even an empty second one, so "no country
// chosen" can't mark a row. Case is ignored: "tr" marks the row of "TR".
bool sameCode(const std::optional<QString> &a, const QString &b)
{
    return a && !a->isEmpty() && a->compare(b, Qt::CaseInsensitive) == 0;
}

// A row's flag is shown as a cached picture (a colour-emoji text is laid out
// and its glyphs decoded afresh in every row of every opening); a tinted mark
// (the favourites' heart) stays text, coloured as the row.
QVariantMap railRow(const QString &target, const QString &code, const QString &flag, const QString &title,
                    qint64 count, bool selected, const QString &tint = QString())
{
    return {{QStringLiteral("kind"), QStringLiteral("row")},
            {QStringLiteral("target"), target},
            {QStringLiteral("code"), code},
            {QStringLiteral("flag"), flag},
            {QStringLiteral("flagImage"), tint.isEmpty() ? WorldFlagImageProvider::flagSource(flag) : QString()},
            {QStringLiteral("title"), title},
            {QStringLiteral("count"), count},
            {QStringLiteral("selected"), selected},
            {QStringLiteral("tint"), tint}};
}

// Fills the same nine keys as railRow with blank values, so rows and dividers can share one list
// and be told apart by "kind".
QVariantMap railDivider(const QString &target)
{
    return {{QStringLiteral("kind"), QStringLiteral("divider")},
            {QStringLiteral("target"), target},
            {QStringLiteral("code"), QString()},
            {QStringLiteral("flag"), QString()},
            {QStringLiteral("flagImage"), QString()},
            {QStringLiteral("title"), QString()},
            {QStringLiteral("count"), 0},
            {QStringLiteral("selected"), false},
            {QStringLiteral("tint"), QString()}};
}

} // namespace

// The names given to each model are the keys of its records: nine as in railRow and railDivider,
// four as in categoryChipRecords. A key added there belongs here too.
WorldAtlasUIState::WorldAtlasUIState(QObject *parent)
    : QObject(parent),
      m_railRows(new NimbRecordListModel({"kind", "target", "code", "flag", "flagImage", "title", "count", "selected", "tint"}, this)),
      m_categoryChips(new NimbRecordListModel({"categoryID", "title", "symbol", "selected"}, this))
{
}

NimbTVViewModel *WorldAtlasUIState::viewModel() const
{
    return m_link.get();
}

QObject *WorldAtlasUIState::viewModelObject() const
{
    return m_link.object();
}

// An object of another type casts to null, which unlinks the current view model just as passing
// null does.
void WorldAtlasUIState::setViewModelObject(QObject *object)
{
    setViewModel(qobject_cast<NimbTVViewModel *>(object));
}

void WorldAtlasUIState::setViewModel(NimbTVViewModel *viewModel)
{
    // A false result ends the call before anything is connected, so setting the view model again
    // can't double the connections or rebuild the lists for nothing.
    if (!m_link.relink(viewModel))
        return;
    if (viewModel) {
        using VM = NimbTVViewModel;
        using WC = TVWorldController;
        TVWorldController *world = viewModel->world();
        // One loop can connect several signals because their member pointers share a type. The 3D
        // mode signal belongs to another class and so needs its own connect.
        for (const auto signal : {&WC::isLoadingWorldCatalogChanged, &WC::worldCatalogChanged,
                                  &WC::worldCatalogErrorChanged})
            m_link.keep(connect(world, signal, this, &WorldAtlasUIState::bodyChanged));
        m_link.keep(connect(viewModel, &VM::isWorldAtlas3DModeChanged, this, &WorldAtlasUIState::bodyChanged));
        for (const auto signal : {&WC::worldCatalogChanged, &WC::worldCountriesByCodeChanged,
                                  &WC::worldFavoriteChannelIDsChanged})
            m_link.keep(connect(world, signal, this, &WorldAtlasUIState::refreshRail));
        m_link.keep(connect(world, &WC::worldCatalogChanged, this, &WorldAtlasUIState::refreshCategories));
        m_link.keep(connect(world, &WC::worldFilterChanged, this, &WorldAtlasUIState::followFilter));
        m_link.keep(connect(world, &WC::worldCatalogChanged, this, &WorldAtlasUIState::countLineChanged));
        // Rail titles, chip titles and the count line hold translated text and must be rebuilt.
        // The body is a fixed keyword, so it is not announced here.
        m_link.keep(connect(viewModel, &VM::languageChanged, this, [this] {
            refreshRail();
            refreshCategories();
            emit countLineChanged();
        }));
        // Every new filter, whoever set it, shows the first cards again.
        m_link.keep(connect(world, &WC::worldFilterChanged, this, [this] { setDisplayLimit(displayStep); }));
    }
    // Runs for a null view model as well, which empties both lists. viewModelChanged comes last,
    // so its listeners find the lists already rebuilt.
    refreshRail();
    refreshCategories();
    emit bodyChanged();
    emit countLineChanged();
    emit viewModelChanged();
}

void WorldAtlasUIState::setCountrySearch(const QString &text)
{
    if (m_countrySearch == text)
        return;
    // Stored before the refresh because refreshRail reads it; listeners of the signal then see the
    // filtered rail.
    m_countrySearch = text;
    refreshRail();
    emit countrySearchChanged();
}

void WorldAtlasUIState::setDisplayLimit(int limit)
{
    // Clamped before the comparison, so -5 on a limit of 0 counts as no change and emits nothing.
    limit = std::max(limit, 0);
    if (m_displayLimit == limit)
        return;
    m_displayLimit = limit;
    emit displayLimitChanged();
}

QString WorldAtlasUIState::body() const
{
    NimbTVViewModel *vm = viewModel();
    if (!vm)
        return QStringLiteral("list");
    const TVWorldController *world = vm->world();
    // Loading and error matter only while there is no catalogue: a failed reload keeps the loaded
    // one on screen. Loading is tested first, so a retry shows "connecting" even if the old error
    // is still set. With no catalogue, no loading and no error, the mode decides.
    if (!world->worldCatalog()) {
        if (world->isLoadingWorldCatalog())
            return QStringLiteral("connecting");
        if (world->worldCatalogError())
            return QStringLiteral("unavailable");
    }
    return vm->isWorldAtlas3DMode() ? QStringLiteral("globe") : QStringLiteral("list");
}

QString WorldAtlasUIState::errorText() const
{
    return viewModel() ? viewModel()->world()->worldCatalogError().value_or(QString()) : QString();
}

// Counts the whole catalogue, whatever the filter. With 120 channels, 150 streams and 3 countries
// the English text is "120 channels · 150 streams · 3 countries", while the Turkish one puts the
// countries first.
QString WorldAtlasUIState::countLine() const
{
    NimbTVViewModel *vm = viewModel();
    if (!vm || !vm->world()->worldCatalog())
        return QString();
    const WorldIPTVCatalogSnapshot &catalog = *vm->world()->worldCatalog();
    const QString channels = QString::number(catalog.channels.size());
    const QString streams = QString::number(catalog.totalStreamCount);
    const QString countries = QString::number(catalog.countries.size());
    return nimbText(channels + QStringLiteral(" channels · ") + streams + QStringLiteral(" streams · ") + countries
                        + QStringLiteral(" countries"),
                    countries + QStringLiteral(" ülke · ") + channels + QStringLiteral(" kanal · ") + streams
                        + QStringLiteral(" yayın"),
                    vm->language());
}

QAbstractListModel *WorldAtlasUIState::railRows() const
{
    return m_railRows;
}

QAbstractListModel *WorldAtlasUIState::categoryChips() const
{
    return m_categoryChips;
}

void WorldAtlasUIState::appeared()
{
    if (NimbTVViewModel *vm = viewModel())
        vm->world()->loadWorldIPTVCatalogIfNeeded(false);
}

void WorldAtlasUIState::firstFrameShown()
{
    WorldGlobe3DUIState::prewarmGlobeTextures();
}

// Grows the limit by one step, and a filter change puts it back to a single step: two calls from
// the start give three steps, the next filter one.
void WorldAtlasUIState::loadMore()
{
    setDisplayLimit(m_displayLimit + displayStep);
}

void WorldAtlasUIState::selectWorldFavorites()
{
    // Both fields change in one update, and the category is left as it was, so favourites can
    // still be narrowed by category.
    if (NimbTVViewModel *vm = viewModel())
        vm->world()->updateWorldFilter([](WorldIPTVFilterState &filter) {
            filter.favoritesOnly = true;
            filter.countryCode = std::nullopt;
        });
}

void WorldAtlasUIState::selectRailTarget(const QString &target)
{
    NimbTVViewModel *vm = viewModel();
    if (!vm)
        return;
    // "favorites" and "all" are reserved words here; another non-empty target is passed on as a
    // country code, and an empty one does nothing.
    if (target == QLatin1String("favorites"))
        selectWorldFavorites();
    else if (target == QLatin1String("all"))
        vm->world()->selectWorldCountry(std::nullopt);
    else if (!target.isEmpty())
        vm->world()->selectWorldCountry(target);
}

int WorldAtlasUIState::gridColumnCount(qreal width)
{
    // Converting an infinite or NaN value to int is undefined, so such widths stop here with one
    // column.
    if (!std::isfinite(width))
        return 1;
    // n columns need n minimum widths and n - 1 gaps; adding one gap to the width makes that a
    // plain division. If the spacing were 10 and the minimum 100, a width of 350 would give 360 /
    // 110, rounded down to 3.
    const int fitting = int(std::floor((width + gridSpacing) / (gridMinimumColumnWidth + gridSpacing)));
    return std::max(1, fitting);
}

qreal WorldAtlasUIState::gridColumnWidth(qreal width)
{
    const int columns = gridColumnCount(width);
    // Takes the gaps off before sharing out the rest: in that example (350 - 20) / 3 = 110. The
    // clamp below lifts a narrow or non-finite width to the minimum, and at the maximum some width
    // may stay unused.
    const qreal share = std::isfinite(width) ? (width - (columns - 1) * gridSpacing) / columns : 0;
    return std::clamp(share, gridMinimumColumnWidth, gridMaximumColumnWidth);
}

QList<WorldIPTVCountry> WorldAtlasUIState::filterCountries(const QList<WorldIPTVCountry> &ordered,
                                                           const QString &search, NimbLanguage language)
{
    // Matches a substring of the shown name, the catalogue name or the code, ignoring case. " DE "
    // becomes "de" and keeps both the code "DE" and the name "Sweden". A blank search keeps
    // everything, and the given order is preserved.
    const QString query = search.trimmed().toLower();
    if (query.isEmpty())
        return ordered;
    QList<WorldIPTVCountry> kept;
    for (const WorldIPTVCountry &country : ordered) {
        const QString shown = WorldIPTVCountryHelper::localizedName(country.code, country.name, language);
        if (shown.toLower().contains(query) || country.name.toLower().contains(query)
            || country.code.toLower().contains(query))
            kept.append(country);
    }
    return kept;
}

void WorldAtlasUIState::followFilter()
{
    NimbTVViewModel *vm = viewModel();
    if (!vm)
        return;
    const WorldIPTVFilterState &filter = vm->world()->worldFilter();
    // Compares with the values the rail was last built from, so choosing a category leaves the
    // rail alone, and choosing a country leaves the chips alone.
    if (filter.countryCode != m_railCountry || filter.favoritesOnly != m_railFavoritesOnly)
        refreshRail();
    if (filter.categoryID != m_chipCategory)
        refreshCategories();
}

void WorldAtlasUIState::refreshRail()
{
    QList<QVariantMap> rows;
    if (NimbTVViewModel *vm = viewModel()) {
        const NimbLanguage language = vm->language();
        const TVWorldController *world = vm->world();
        const WorldIPTVFilterState &filter = world->worldFilter();
        // Remembered on every rebuild, whatever caused it; otherwise followFilter would compare
        // with an outdated selection.
        m_railCountry = filter.countryCode;
        m_railFavoritesOnly = filter.favoritesOnly;
        const auto &catalog = world->worldCatalog();
        const bool noCountry = !filter.countryCode || filter.countryCode->isEmpty();
        const auto countryRow = [&](const WorldIPTVCountry &country) {
            return railRow(country.code, country.code, country.shownFlag(),
                           WorldIPTVCountryHelper::localizedName(country.code, country.name, language),
                           country.channelCount, !filter.favoritesOnly && sameCode(filter.countryCode, country.code));
        };

        // While favorites are on, neither this row nor a country row is selected, even if a
        // country code is still set.
        rows << railRow(QStringLiteral("all"), QString(), WorldIPTVCountryHelper::globeEmoji(),
                        nimbText(QStringLiteral("All World"), QStringLiteral("Tüm Dünya"), language),
                        catalog ? catalog->channels.size() : 0, !filter.favoritesOnly && noCountry);
        rows << railRow(QStringLiteral("favorites"), QString(), QStringLiteral("♥"),
                        nimbText(QStringLiteral("World Favorites"), QStringLiteral("Dünya Favorileri"), language),
                        world->worldFavoriteChannelIDs().size(), filter.favoritesOnly, QStringLiteral("favorite"));
        rows << railDivider(QStringLiteral("divider.top"));
        // Quick countries ignore the search and appear again in the full list below, so one
        // country can have two rows, both marked when chosen.
        if (showsQuickCountries()) {
            const QList<WorldIPTVCountry> quick = world->worldQuickCountries().mid(0, quickCountryLimit);
            for (const WorldIPTVCountry &country : quick)
                rows << countryRow(country);
            rows << railDivider(QStringLiteral("divider.quick"));
        }
        if (catalog) {
            // Sorted first and filtered afterwards, which works because filterCountries keeps the
            // order.
            const QList<WorldIPTVCountry> ordered
                = WorldIPTVCountryLineup::sortCountries(catalog->countries, language, QLocale());
            for (const WorldIPTVCountry &country : filterCountries(ordered, m_countrySearch, language))
                rows << countryRow(country);
        }
    }
    m_railRows->setRecords(rows);
}

QList<QVariantMap> WorldAtlasUIState::categoryChipRecords(const NimbTVViewModel *vm, const QString &allTitle,
                                                          const QString &allSymbol, qsizetype limit)
{
    QList<QVariantMap> chips;
    if (!vm)
        return chips;
    const NimbLanguage language = vm->language();
    const auto &chosen = vm->world()->worldFilter().categoryID;
    // The leading chip has an empty id and is selected when no category is chosen. It is present
    // even before a catalogue has loaded.
    chips.append({{QStringLiteral("categoryID"), QString()},
                  {QStringLiteral("title"), allTitle},
                  {QStringLiteral("symbol"), allSymbol},
                  {QStringLiteral("selected"), !chosen || chosen->isEmpty()}});
    if (const auto &catalog = vm->world()->worldCatalog()) {
        // A chosen category beyond the limit gets no chip, and then no chip is marked as selected.
        for (const WorldIPTVCategory &category : catalog->categories.mid(0, limit))
            chips.append({{QStringLiteral("categoryID"), category.id},
                          {QStringLiteral("title"), category.localizedName(language)},
                          {QStringLiteral("symbol"), WorldIPTVCategory::symbolName(category.id)},
                          {QStringLiteral("selected"), sameCode(chosen, category.id)}});
    }
    return chips;
}

void WorldAtlasUIState::refreshCategories()
{
    const NimbTVViewModel *vm = viewModel();
    if (vm)
        m_chipCategory = vm->world()->worldFilter().categoryID;
    // The fallback language only serves to build the title argument; without a view model
    // categoryChipRecords returns no chips at all.
    const NimbLanguage language = vm ? vm->language() : NimbLanguage::en;
    m_categoryChips->setRecords(categoryChipRecords(
        vm, nimbText(QStringLiteral("All Categories"), QStringLiteral("Tüm Kategoriler"), language),
        QStringLiteral("sparkles")));
}
