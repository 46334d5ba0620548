/*
 * Keeps the world catalog, the filter, the favourites and the local health results, and derives
 * the shown channel list from them. A sync fetches a snapshot, applies it and recomputes the list;
 * filter edits store the new filter and recompute, except that a typed query may be searched in
 * the background. A generation counter drops background answers that newer state has overtaken.
 * Health checks probe a few channels at a time and feed their findings back into the same state.
 * The library, the active profile and the stage are reached through injected functions and
 * signals.
 */
#include "TVWorldController.h"

#include "IPTVHealthService.h"
#include "NimbAppLogger.h"
#include "NimbDefaults.h"
#include "NimbText.h"
#include "TVWorldCatalogRules.h"
#include "TVWorldHealthCheck.h"
#include "WorldIPTVConversion.h"
#include "WorldIPTVCountry.h"
#include "WorldIPTVCountryLineup.h"
#include "WorldIPTVPopularityEngine.h"

#include <QLocale>
#include <QPointer>

#include <qcoro/qcorofuture.h>

namespace {

const QString kWorldLog = QStringLiteral("world");

// Six hours, in seconds: a catalog that is still fresh by this measure is not fetched again by an
// unforced load, unless a custom source is enabled.
constexpr double catalogFreshSeconds = 21600;
// A filter that matches 1200 channels gives a profile made from the first 500 in list order.
constexpr qsizetype profileFromFilterLimit = 500;

// Stores `value` and emits `changed` only when it differs.
template <typename T>
void assign(TVWorldController *self, T &member, const T &value, void (TVWorldController::*changed)())
{
    if (member == value)
        return;
    // Stored before the signal goes out, so a directly connected slot already reads the new value
    // through the controller.
    member = value;
    emit(self->*changed)();
}

} // namespace

TVWorldController::TVWorldController(WorldIPTVCatalogService *catalogService, IPTVHealthService *healthService,
                                     QObject *parent)
    : QObject(parent)
    , m_catalogService(catalogService)
    , m_healthService(healthService)
    , m_language(NimbLanguage::current())
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
    , m_readActiveProfile([] { return TVProfile {}; })
    , m_readStageWorldChannel([] { return std::optional<WorldIPTVChannel>(); })
    , m_writeActiveProfile([](const std::function<void(TVProfile &)> &) { return false; })
    , m_healSavedChannels([](const WorldIPTVCatalogSnapshot &) { return qint64(0); })
{
}

TVWorldController::~TVWorldController() = default;

QString TVWorldController::t(const QString &en, const QString &tr) const
{
    return nimbText(en, tr, m_language);
}

void TVWorldController::setLanguage(NimbLanguage language)
{
    if (m_language == language)
        return;
    m_language = language;
    emit languageChanged();
    // The list's order follows the language: its home country leads the
    // country order, as it leads the country lists.
    if (m_worldCatalog)
        recomputeWorldFilteredChannels();
}

void TVWorldController::setClock(std::function<QDateTime()> clock)
{
    // An empty function brings the system clock back, so m_clock can be called without a test for
    // emptiness.
    m_clock = clock ? std::move(clock) : [] { return QDateTime::currentDateTimeUtc(); };
}

void TVWorldController::tearDown()
{
    // Set before the tasks are cancelled, so a coroutine that resumes during or after the
    // cancelling finds it: a waiting sync request is then not started, and a late background
    // search result is dropped.
    m_didTearDown = true;
    m_pendingSync.reset();
    cancelTask(m_catalogSyncTask);
    cancelTask(m_healthCheckTask);
}

// ---------------------------------------------------------------------------
// Published state

void TVWorldController::setWorldCatalog(const std::optional<WorldIPTVCatalogSnapshot> &value)
{
    assign(this, m_worldCatalog, value, &TVWorldController::worldCatalogChanged);
}

void TVWorldController::setWorldCountriesByCode(const TVWorldCountryMap &value)
{
    assign(this, m_worldCountriesByCode, value, &TVWorldController::worldCountriesByCodeChanged);
}

void TVWorldController::setWorldCatalogOrigin(const std::optional<WorldIPTVCatalogOrigin> &value)
{
    assign(this, m_worldCatalogOrigin, value, &TVWorldController::worldCatalogOriginChanged);
}

void TVWorldController::setIsLoadingWorldCatalog(bool value)
{
    assign(this, m_isLoadingWorldCatalog, value, &TVWorldController::isLoadingWorldCatalogChanged);
}

void TVWorldController::setWorldCatalogError(const std::optional<QString> &value)
{
    assign(this, m_worldCatalogError, value, &TVWorldController::worldCatalogErrorChanged);
}

void TVWorldController::setWorldFilter(const WorldIPTVFilterState &value)
{
    assign(this, m_worldFilter, value, &TVWorldController::worldFilterChanged);
}

void TVWorldController::setWorldFavoriteChannelIDs(const QSet<QString> &value)
{
    assign(this, m_worldFavoriteChannelIDs, value, &TVWorldController::worldFavoriteChannelIDsChanged);
}

void TVWorldController::setWorldFilteredCache(const WorldIPTVChannelSelection &value)
{
    assign(this, m_worldFilteredCache, value, &TVWorldController::worldFilteredCacheChanged);
}

void TVWorldController::setWorldSearchUsedIntuitiveFallback(bool value)
{
    assign(this, m_worldSearchUsedIntuitiveFallback, value,
           &TVWorldController::worldSearchUsedIntuitiveFallbackChanged);
}

void TVWorldController::setWorldSearchRelaxedScope(bool value)
{
    assign(this, m_worldSearchRelaxedScope, value, &TVWorldController::worldSearchRelaxedScopeChanged);
}

void TVWorldController::setWorldLocalHealthOverrides(const TVWorldHealthOverrideMap &value)
{
    assign(this, m_worldLocalHealthOverrides, value, &TVWorldController::worldLocalHealthOverridesChanged);
}

void TVWorldController::setIsCheckingVisibleWorldHealth(bool value)
{
    assign(this, m_isCheckingVisibleWorldHealth, value, &TVWorldController::isCheckingVisibleWorldHealthChanged);
}

void TVWorldController::setQuenvarisCatalogURL(const std::optional<QString> &value)
{
    assign(this, m_quenvarisCatalogURL, value, &TVWorldController::quenvarisCatalogURLChanged);
}

void TVWorldController::setCustomCatalogSources(const QList<DynamicTVSourceEntry> &value)
{
    assign(this, m_customCatalogSources, value, &TVWorldController::customCatalogSourcesChanged);
}

// ---------------------------------------------------------------------------
// Load and sync

QCoro::Task<void> TVWorldController::loadCachedWorldCatalogSilently()
{
    if (m_worldCatalog)
        co_return;
    QPointer<TVWorldController> self(this);
    auto load = m_catalogService->loadCachedSnapshot();
    const std::optional<WorldIPTVCatalogSnapshot> cached = co_await load;
    // The state is tested again because time passed during the wait. The controller may be gone,
    // so self comes first, before a member is read. A sync may also have put a catalog in place
    // meanwhile, and the cached one must not replace it.
    if (!self || m_worldCatalog || !cached || cached->channels.isEmpty())
        co_return;
    applyLoadedWorldCatalog(*cached);
}

void TVWorldController::loadWorldIPTVCatalogIfNeeded(bool forceRefresh)
{
    const bool anySourceEnabled = std::any_of(m_customCatalogSources.cbegin(), m_customCatalogSources.cend(),
        [](const DynamicTVSourceEntry &s) { return s.isEnabled; });
    // An enabled custom source rules out the shortcut, so with one enabled even a fresh catalog
    // leads to a sync. Without a catalog the load goes ahead too.
    if (!forceRefresh && m_worldCatalog && m_worldCatalog->isFresh(catalogFreshSeconds, m_clock())
        && !anySourceEnabled)
        return;
    // An unforced load is a silent one: the second flag is the reverse of the first.
    syncAllChannelsFromQuenvaris(forceRefresh, !forceRefresh);
}

void TVWorldController::syncAllChannelsFromQuenvaris(bool forceRefresh, bool silentWhenUnchanged)
{
    if (m_isLoadingWorldCatalog) {
        // Runs after the one under way: a change made meanwhile is never lost.
        PendingSync pending = m_pendingSync.value_or(PendingSync {});
        // Requests that wait are merged into one that satisfies them all: force wins if either
        // asked for it, and silence holds only if both wanted it. A waiting unforced silent
        // request joined by a forced loud one becomes forced and loud.
        pending.forceRefresh = pending.forceRefresh || forceRefresh;
        pending.silentWhenUnchanged = pending.silentWhenUnchanged && silentWhenUnchanged;
        m_pendingSync = pending;
        return;
    }
    cancelTask(m_catalogSyncTask);
    TVTaskHandle token = makeTaskHandle();
    // Stored before the coroutine is called, because a QCoro task runs at once up to its first
    // suspension. Dropping the returned task does not stop it; cancelling goes through this token.
    m_catalogSyncTask = token;
    runWorldCatalogSync(token, forceRefresh, silentWhenUnchanged);
}

QCoro::Task<void> TVWorldController::runWorldCatalogSync(TVTaskHandle token, bool forceRefresh,
                                                         bool silentWhenUnchanged)
{
    // The world views' own load (not forced, silent) is not the user's
    // request: a catalog that cannot load then shows in the world tab, not as
    // an error over whatever the window shows.
    const bool userStarted = forceRefresh || !silentWhenUnchanged;
    auto sync = performCatalogSync(forceRefresh, silentWhenUnchanged, token, userStarted);
    co_await sync;
}

QCoro::Task<std::optional<WorldIPTVCatalogSyncResult>> TVWorldController::performCatalogSync(
    bool forceRefresh, bool silentWhenUnchanged, TVTaskHandle token, bool userStarted)
{
    // A direct call during a running sync is refused here and not queued. Queueing belongs to
    // syncAllChannelsFromQuenvaris.
    if (m_isLoadingWorldCatalog)
        co_return std::nullopt;
    // Lives in the coroutine frame and turns null when the controller is destroyed, which makes it
    // the one thing that can be asked about the controller after the wait.
    QPointer<TVWorldController> self(this);
    const auto cancelled = [&] { return token && token->isCancelled(); };
    // A request that came in while this sync ran goes next, whoever started this one.
    const auto startWaitingRequest = [this] {
        // Taken out and emptied in one step, so that the request is not replayed after the sync it
        // starts, and a request queued during that new sync finds a clean slot.
        const auto pending = std::exchange(m_pendingSync, std::nullopt);
        if (pending && !m_didTearDown)
            syncAllChannelsFromQuenvaris(pending->forceRefresh, pending->silentWhenUnchanged);
    };
    // Raised before the fetch starts, so requests that arrive during the wait are queued and not
    // run side by side.
    setIsLoadingWorldCatalog(true);
    setWorldCatalogError(std::nullopt);

    std::optional<WorldIPTVCatalogSyncResult> result;
    std::optional<WorldIPTVCatalogError> failure;
    try {
        auto fetch = m_catalogService->fetchCatalogWithMetadata(forceRefresh, m_quenvarisCatalogURL,
                                                                m_customCatalogSources);
        result = co_await fetch;
    } catch (const WorldIPTVCatalogError &error) {
        failure = error;
    } catch (...) {
        // An unknown exception is reported as an invalid payload. With that, an empty result comes
        // with a failure to describe, and the code below can read it without a test.
        failure = WorldIPTVCatalogError::invalidCatalogPayload();
    }
    if (!self)
        co_return std::nullopt;
    // Lowered before the cancel test, so a cancelled sync does not leave the loading state on. It
    // must also be down before a waiting request starts, or that request would only be queued
    // again.
    setIsLoadingWorldCatalog(false);
    if (cancelled())
        co_return std::nullopt;
    if (!result) {
        // The text shown follows the chosen language, while the log line is written in English
        // whatever the setting.
        const QString text = failure->description(m_language);
        NimbAppLogger::shared(QStringLiteral("NimbTV"))
            .warn(QStringLiteral("World catalog sync failed: ") + failure->description(NimbLanguage::en), kWorldLog);
        setWorldCatalogError(text);
        if (userStarted)
            emit toastRequested(text, true);
        startWaitingRequest();
        co_return std::nullopt;
    }

    setWorldCatalogOrigin(result->origin);
    applyLoadedWorldCatalog(result->snapshot);
    // Runs after the new catalog is in place and before the toast, whose text carries the number
    // of healed channels.
    const qint64 healed = m_healSavedChannels(result->snapshot);
    if (forceRefresh)
        emit staleLiveChannelsRefreshRequested();
    // An unforced silent sync shows no outcome toast, even if the catalog did change.
    if (forceRefresh || !silentWhenUnchanged)
        emit toastRequested(catalogSyncOutcomeText(*result, healed, m_language), false);
    // Last, because the next sync may begin inside this call and raise the loading flag again; by
    // now the catalog, the healing and the toast of this one are done.
    startWaitingRequest();
    co_return result;
}

QString TVWorldController::catalogSyncOutcomeText(const WorldIPTVCatalogSyncResult &result, qint64 healedCount,
                                                  NimbLanguage language)
{
    return TVWorldCatalogRules::syncOutcomeText(result, healedCount, language);
}

void TVWorldController::applyLoadedWorldCatalog(const WorldIPTVCatalogSnapshot &snapshot)
{
    // The catalog and the country map go in first, since the default country is checked against
    // the map and the list is computed from both.
    setWorldCatalog(snapshot);
    TVWorldCountryMap countries;
    for (const WorldIPTVCountry &country : snapshot.countries) {
        // Two countries with one code: the first one listed stays.
        if (!countries.contains(country.code))
            countries.insert(country.code, country);
    }
    setWorldCountriesByCode(countries);

    if (!m_didInitializeDefaultWorldCountry) {
        // Set on the first catalog whether or not a country gets chosen, so a later refresh does
        // not move a user who has since gone back to all countries.
        m_didInitializeDefaultWorldCountry = true;
        // A country, a query or the favourites switch counts as the user's own filter and blocks
        // the default. Category, sort order and the other switches do not.
        const bool untouched = (!m_worldFilter.countryCode || m_worldFilter.countryCode->isEmpty())
            && m_worldFilter.query.isEmpty() && !m_worldFilter.favoritesOnly;
        if (untouched) {
            std::optional<QString> code = WorldIPTVCountryHelper::primaryCountryCode(m_language, QLocale());
            // The language's primary country comes first. If the catalog does not list it, the
            // default user country is tried, and that one must be listed too, or the filter stays
            // without a country.
            if (!code || !countries.contains(*code))
                code = WorldIPTVCountryHelper::defaultUserCountryCode(m_language, QLocale());
            if (code && countries.contains(*code)) {
                WorldIPTVFilterState filter = m_worldFilter;
                filter.countryCode = *code;
                setWorldFilter(filter);
                // Remembered so that a later language change can tell this automatic choice from
                // one the user made.
                m_autoSelectedLanguageCountryCode = *code;
            }
        }
    }
    // Needed even when the filter was just set, since setWorldFilter stores and signals but does
    // not rebuild the list.
    recomputeWorldFilteredChannels();
}

// ---------------------------------------------------------------------------
// Lookups

std::optional<WorldIPTVChannel> TVWorldController::worldCatalogChannel(const QString &worldChannelID) const
{
    if (!m_worldCatalog)
        return std::nullopt;
    for (const WorldIPTVChannel &channel : m_worldCatalog->channels) {
        if (channel.id == worldChannelID)
            return channel;
    }
    return std::nullopt;
}

std::optional<WorldIPTVChannel> TVWorldController::worldChannelForEntry(const QString &worldChannelID) const
{
    // The shown list is searched first, then the whole catalog, then the stage. Entries on screen
    // are therefore usually found without a walk through the full catalog.
    for (const WorldIPTVChannel &channel : std::as_const(m_worldFilteredCache)) {
        if (channel.id == worldChannelID)
            return channel;
    }
    if (auto channel = worldCatalogChannel(worldChannelID))
        return channel;
    // The stage's channel stays reachable (its bar acts on it) after a catalog
    // refresh dropped it.
    if (auto stage = m_readStageWorldChannel(); stage && stage->id == worldChannelID)
        return stage;
    return std::nullopt;
}

QList<WorldIPTVCountry> TVWorldController::worldQuickCountries() const
{
    if (m_worldCountriesByCode.isEmpty())
        return {};
    QList<WorldIPTVCountry> sorted
        = WorldIPTVCountryLineup::sortCountries(m_worldCountriesByCode.values(), m_language, QLocale());
    // Cut after sorting: with 80 countries the 16 that lead the sorted order remain, not the first
    // 16 the map happens to give.
    if (sorted.size() > 16)
        sorted.resize(16);
    return sorted;
}

// ---------------------------------------------------------------------------
// Filter and derived list

void TVWorldController::recomputeWorldFilteredChannels()
{
    // Any answer still awaited is for an older state: it is dropped.
    ++m_listGeneration;
    // Without a catalog the list and both search flags are cleared together, so no hint from an
    // earlier search stays beside an empty list.
    if (!m_worldCatalog) {
        setWorldFilteredCache({});
        setWorldSearchUsedIntuitiveFallback(false);
        setWorldSearchRelaxedScope(false);
        return;
    }
    applyWorldListResult(m_listSearch.search(m_worldCatalog->channels, m_worldCountriesByCode, m_worldFilter,
                                             m_worldFavoriteChannelIDs, m_worldLocalHealthOverrides, m_language));
}

void TVWorldController::applyWorldListResult(const TVWorldListSearch::Result &found)
{
    // The list and the two flags describe the same search, so the direct and the background path
    // both publish them here.
    setWorldFilteredCache(found.list);
    setWorldSearchUsedIntuitiveFallback(found.isIntuitiveFallback);
    setWorldSearchRelaxedScope(found.relaxedScope);
}

void TVWorldController::editWorldSearchQuery(const QString &query)
{
    WorldIPTVFilterState filter = m_worldFilter;
    filter.query = query;
    if (filter == m_worldFilter)
        return;
    std::optional<QFuture<TVWorldListSearch::Result>> search;
    // The search gets the edited copy, since m_worldFilter still holds the old query here. It has
    // to stay old until it is known whether a background search exists.
    if (m_worldCatalog)
        search = m_listSearch.searchInBackground(m_worldCatalog->channels, filter, m_worldFavoriteChannelIDs,
                                                 m_worldLocalHealthOverrides, m_language);
    // Without a catalog or a future the query is applied on the spot. That path compares against
    // m_worldFilter, so storing the new filter earlier would make it look unchanged and skip the
    // recompute.
    if (!search) {
        setWorldSearchQuery(query);
        return;
    }
    // Typing two letters quickly may give the searches numbers 8 and 9. When the answer for 8
    // arrives the counter is at 9, so it is dropped and the list waits for 9.
    const quint64 generation = ++m_listGeneration;
    m_pendingListGeneration = generation;
    // The query is published at once and the list follows when the search answers. The generation
    // is already taken, so a slot that recomputes the list on this signal makes the awaited answer
    // outdated, as it should be.
    setWorldFilter(filter);
    awaitWorldListSearch(std::move(*search), generation);
}

QCoro::Task<void> TVWorldController::awaitWorldListSearch(QFuture<TVWorldListSearch::Result> search,
                                                          quint64 generation)
{
    QPointer<TVWorldController> self(this);
    const TVWorldListSearch::Result found = co_await search;
    // The controller is tested before its members. A differing generation means that a newer edit
    // or a direct recompute has taken over the list.
    if (!self || self->m_didTearDown || self->m_listGeneration != generation)
        co_return;
    // Cleared before the list is published, so slots of the change signals run with no search
    // marked as awaited.
    self->m_pendingListGeneration = 0;
    self->applyWorldListResult(found);
}

void TVWorldController::settleWorldFilteredCache()
{
    // Called before an action that works on the shown channels, so that it does not take a list
    // belonging to the previous query. The recompute raises the generation, which makes the
    // background answer arrive too late to be used.
    if (isWorldFilteredCachePending())
        recomputeWorldFilteredChannels();
}

bool TVWorldController::isWorldSearchIndexInPlace() const
{
    return m_worldCatalog && m_listSearch.isIndexInPlace(m_worldCatalog->channels, m_language);
}

void TVWorldController::updateWorldFilter(const std::function<void(WorldIPTVFilterState &)> &mutation)
{
    // The change is tried on a copy and compared, so an edit that alters nothing sends no signal
    // and costs no search.
    WorldIPTVFilterState copy = m_worldFilter;
    mutation(copy);
    if (copy == m_worldFilter)
        return;
    setWorldFilter(copy);
    recomputeWorldFilteredChannels();
}

void TVWorldController::selectWorldCountry(const std::optional<QString> &code)
{
    // Noted even when the chosen country equals the current one. The language change compares the
    // codes as well, so this flag alone does not pin the country.
    m_hasUserManuallyChosenWorldCountry = true;
    updateWorldFilter([&](WorldIPTVFilterState &filter) {
        // No value and an empty string both mean all countries, and "tr" is stored as "TR" to
        // match the map's codes. Choosing a country also leaves the favourites view.
        filter.countryCode = code && !code->isEmpty() ? std::optional<QString>(code->toUpper()) : std::nullopt;
        filter.favoritesOnly = false;
    });
}

void TVWorldController::selectWorldCategory(const std::optional<QString> &categoryID)
{
    updateWorldFilter([&](WorldIPTVFilterState &filter) {
        // Stored in lower case, so "News" and "news" are the same filter and picking one after the
        // other triggers no recompute.
        filter.categoryID
            = categoryID && !categoryID->isEmpty() ? std::optional<QString>(categoryID->toLower()) : std::nullopt;
    });
}

void TVWorldController::selectWorldSortOrder(WorldIPTVSortOrder order)
{
    updateWorldFilter([&](WorldIPTVFilterState &filter) { filter.sortOrder = order; });
}

void TVWorldController::selectWorldCountryCode(const QString &code)
{
    selectWorldCountry(code.isEmpty() ? std::nullopt : std::optional<QString>(code));
}

void TVWorldController::selectWorldCategoryID(const QString &categoryID)
{
    selectWorldCategory(categoryID.isEmpty() ? std::nullopt : std::optional<QString>(categoryID));
}

void TVWorldController::selectWorldSortOrderRaw(const QString &raw)
{
    // A raw value that names no known order leaves the current order alone.
    if (const auto order = WorldIPTVSortOrders::fromRawValue(raw))
        selectWorldSortOrder(*order);
}

void TVWorldController::setWorldSearchQuery(const QString &query)
{
    updateWorldFilter([&](WorldIPTVFilterState &filter) { filter.query = query; });
}

void TVWorldController::setWorldFilterSwitch(const QString &name, bool on)
{
    // A name that matches none of these leaves the copy unchanged, so updateWorldFilter stops
    // there without a signal.
    updateWorldFilter([&](WorldIPTVFilterState &filter) {
        if (name == QLatin1String("favoritesOnly"))
            filter.favoritesOnly = on;
        else if (name == QLatin1String("hdOnly"))
            filter.hdOnly = on;
        else if (name == QLatin1String("healthyOnly"))
            filter.healthyOnly = on;
        else if (name == QLatin1String("hideDead"))
            filter.hideDead = on;
        else if (name == QLatin1String("hideGeoBlocked"))
            filter.hideGeoBlocked = on;
    });
}

void TVWorldController::setWorldMinimumStars(int stars)
{
    // Held to the star scale: 7 becomes 5 and -2 becomes 0, which keeps the stored filter in range
    // whatever the caller passes.
    updateWorldFilter([&](WorldIPTVFilterState &filter) { filter.minimumStars = std::clamp(stars, 0, 5); });
}

void TVWorldController::resetWorldFilter()
{
    // The reset covers the filter alone; the note that the user once chose a country stays set.
    updateWorldFilter([](WorldIPTVFilterState &filter) { filter = WorldIPTVFilterState::initial(); });
}

void TVWorldController::syncDefaultWorldCountryForLanguageChange(NimbLanguage language)
{
    const QString code = WorldIPTVCountryHelper::primaryCountryCode(language, QLocale());
    // An empty code and no code both mean all countries, so they must compare as equal below.
    const auto normalized
        = [](const std::optional<QString> &value) { return value && !value->isEmpty() ? value : std::nullopt; };
    // A manual choice is kept when it differs from the automatic one. With "TR" chosen
    // automatically and "DE" picked by hand, "DE" stays; if the user picked "TR" again, the
    // country still follows the language.
    if (m_hasUserManuallyChosenWorldCountry
        && normalized(m_worldFilter.countryCode) != normalized(m_autoSelectedLanguageCountryCode)) {
        recomputeWorldFilteredChannels();
        return;
    }
    // The country moves only if the catalog lists the new one and the user is neither in the
    // favourites view nor searching, where a changed country would alter results being looked at.
    if (m_worldCountriesByCode.contains(code) && !m_worldFilter.favoritesOnly && m_worldFilter.query.isEmpty()) {
        WorldIPTVFilterState filter = m_worldFilter;
        filter.countryCode = code;
        setWorldFilter(filter);
        m_autoSelectedLanguageCountryCode = code;
    }
    recomputeWorldFilteredChannels();
}

TVChannelHealthStatus TVWorldController::effectiveWorldChannelHealth(const WorldIPTVChannel &channel) const
{
    // A local result outranks the status that came with the catalog, including the passing
    // "checking" mark.
    if (const auto it = m_worldLocalHealthOverrides.constFind(channel.id); it != m_worldLocalHealthOverrides.cend())
        return it.value();
    if (channel.healthStatus == QStringLiteral("healthy"))
        return TVChannelHealthStatus::healthy;
    // A channel whose streams are listed as dead may still play through its YouTube fallback, so
    // it counts as unknown and not as dead.
    if (channel.healthStatus == QStringLiteral("dead"))
        return channel.hasYouTubeFallback() ? TVChannelHealthStatus::unknown : TVChannelHealthStatus::dead;
    return TVChannelHealthStatus::unknown;
}

int TVWorldController::popularityStars(const WorldIPTVChannel &channel) const
{
    const auto it = m_worldLocalHealthOverrides.constFind(channel.id);
    // A missing override is passed on as no value, which leaves the engine with the channel's own
    // data. popularityScore follows the same rule, so stars and score rest on the same health.
    return WorldIPTVPopularityEngine::stars(
        channel, it != m_worldLocalHealthOverrides.cend() ? std::optional(it.value()) : std::nullopt);
}

int TVWorldController::popularityScore(const WorldIPTVChannel &channel) const
{
    const auto it = m_worldLocalHealthOverrides.constFind(channel.id);
    return WorldIPTVPopularityEngine::score(
        channel, it != m_worldLocalHealthOverrides.cend() ? std::optional(it.value()) : std::nullopt);
}

void TVWorldController::setLocalHealth(const QString &worldChannelID, TVChannelHealthStatus status)
{
    // Just the override is stored. The list is not recomputed, so a health filter or the order
    // takes the new status into account at the next recompute.
    auto overrides = m_worldLocalHealthOverrides;
    overrides.insert(worldChannelID, status);
    setWorldLocalHealthOverrides(overrides);
}

// ---------------------------------------------------------------------------
// Corrected channels: a promoted mirror, the visible channels' check

void TVWorldController::applyCorrectedChannels(const QHash<QString, WorldIPTVChannel> &corrected)
{
    // Needs a catalog, which both callers test first. The corrected snapshot is published, then
    // announced, then handed over for saving. The callers recompute the list afterwards.
    const WorldIPTVCatalogSnapshot snapshot = m_worldCatalog->withUpdatedChannels(corrected);
    setWorldCatalog(snapshot);
    emit catalogChannelsCorrected(corrected);
    m_catalogService->persistCachedSnapshot(snapshot);
}

void TVWorldController::promoteWorkingWorldStreamMirror(const QString &worldChannelID, int workingIndex,
                                                        const QSet<qint64> &deadIndices)
{
    // Index 0 is already the first stream, so there is nothing to promote.
    if (workingIndex < 1 || !m_worldCatalog)
        return;
    const auto channel = worldCatalogChannel(worldChannelID);
    // The index was found earlier, and the catalog may have changed since: with three streams
    // left, 1 and 2 are accepted and 3 is ignored.
    if (!channel || workingIndex >= channel->streams.size())
        return;
    // The mirror has just proved to work, so the channel is marked healthy first; the recompute at
    // the end then sees the new health and the new stream order together.
    auto overrides = m_worldLocalHealthOverrides;
    overrides.insert(worldChannelID, TVChannelHealthStatus::healthy);
    setWorldLocalHealthOverrides(overrides);
    applyCorrectedChannels({ { worldChannelID, channel->promotingWorkingStream(workingIndex, deadIndices) } });
    recomputeWorldFilteredChannels();
}

void TVWorldController::verifyVisibleWorldChannelsHealth(int limit)
{
    if (m_isCheckingVisibleWorldHealth)
        return;
    settleWorldFilteredCache();
    QList<WorldIPTVChannel> kept;
    // The limit counts rows, not channels with streams: with a limit of 20 and three rows without
    // a stream, 17 channels are checked. A limit of 0 or less checks none.
    for (qsizetype i = 0; i < std::min<qsizetype>(limit, m_worldFilteredCache.size()); ++i) {
        if (!m_worldFilteredCache.at(i).streams.isEmpty())
            kept.append(m_worldFilteredCache.at(i));
    }
    if (kept.isEmpty())
        return;
    cancelTask(m_healthCheckTask);
    setIsCheckingVisibleWorldHealth(true);
    // Kept from before the "checking" marks go in, so a channel whose probe gives no verdict can
    // get its former health back.
    m_healthBeforeCheck = m_worldLocalHealthOverrides;
    auto overrides = m_worldLocalHealthOverrides;
    for (const WorldIPTVChannel &channel : std::as_const(kept))
        overrides.insert(channel.id, TVChannelHealthStatus::checking);
    setWorldLocalHealthOverrides(overrides);

    // Shared by the probes, which keep it alive until the last of them has returned, even if the
    // controller goes away first.
    auto check = std::make_shared<TVWorldHealthCheck>();
    check->token = makeTaskHandle();
    check->channels = kept;
    m_healthCheckTask = check->token;
    // Starts the first batch; after that a finishing probe starts the next one, which keeps the
    // number in flight within the maximum. With fewer channels than the maximum, all of them start
    // here.
    const int first = int(std::min<qsizetype>(TVWorldHealthCheck::maxChannelsInFlight, kept.size()));
    for (int i = 0; i < first; ++i)
        startNextWorldHealthProbe(check);
}

void TVWorldController::startNextWorldHealthProbe(const std::shared_ptr<TVWorldHealthCheck> &check)
{
    if (check->nextToStart >= check->channels.size())
        return;
    // The index moves on as the channel is taken, before the probe runs, so two probes do not get
    // the same channel.
    const WorldIPTVChannel channel = check->channels.at(check->nextToStart++);
    ++check->running;
    // The lambda captures nothing and takes all it needs as parameters. Parameters are copied into
    // the coroutine frame, while captures would vanish with the lambda object when this function
    // returns.
    auto probe = [](QPointer<TVWorldController> self, QPointer<IPTVHealthService> health,
                    std::shared_ptr<TVWorldHealthCheck> check, WorldIPTVChannel channel) -> QCoro::Task<void> {
        auto task = TVWorldHealthCheck::probe(health, channel);
        const TVWorldHealthCheck::Verdict verdict = co_await task;
        // Counted down before the controller test, so the shared count stays right on every way
        // out.
        --check->running;
        if (!self)
            co_return;
        if (!check->token->isCancelled()) {
            // The verdict is stored before the next probe starts, and the next start comes before
            // the test for the end. With channels still waiting, the running count is therefore up
            // again by then and the check goes on.
            self->handleWorldHealthProbe(*check, verdict.channel, verdict.workingIndex, verdict.deadIndices);
            self->startNextWorldHealthProbe(check);
        }
        // After a cancel no further probe starts, but those in flight still return; the last one
        // ends the check although channels are left over.
        if (check->running == 0 && (check->token->isCancelled() || check->nextToStart >= check->channels.size()))
            self->finishWorldHealthCheck(*check);
    };
    probe(QPointer<TVWorldController>(this), QPointer<IPTVHealthService>(m_healthService), check, channel);
}

void TVWorldController::handleWorldHealthProbe(TVWorldHealthCheck &check, const WorldIPTVChannel &channel,
                                               std::optional<int> workingIndex, const QSet<qint64> &deadIndices)
{
    auto overrides = m_worldLocalHealthOverrides;
    if (const auto status = check.take({ channel, workingIndex, deadIndices })) {
        overrides.insert(channel.id, *status);
    } else {
        // No stream gave a verdict: the health stays what it was before the check.
        const auto before = m_healthBeforeCheck.constFind(channel.id);
        // A channel that had no local result loses its entry altogether. The status from the
        // catalog then applies again, and the "checking" mark does not stay behind.
        if (before != m_healthBeforeCheck.cend())
            overrides.insert(channel.id, before.value());
        else
            overrides.remove(channel.id);
    }
    setWorldLocalHealthOverrides(overrides);
}

void TVWorldController::finishWorldHealthCheck(TVWorldHealthCheck &check)
{
    // A cancelled check lowers its flag and nothing more: corrections gathered so far are not
    // applied and no summary is shown.
    if (check.token->isCancelled()) {
        setIsCheckingVisibleWorldHealth(false);
        return;
    }
    // Corrections wait until the end, so the catalog is replaced and handed over for saving once
    // and not channel by channel.
    if (!check.corrected.isEmpty() && m_worldCatalog)
        applyCorrectedChannels(check.corrected);
    recomputeWorldFilteredChannels();
    emit toastRequested(check.summary(m_language), false);
    // Lowered last, so a slot reached from the signals above cannot start a second check while
    // this one is still publishing.
    setIsCheckingVisibleWorldHealth(false);
}

// ---------------------------------------------------------------------------
// Catalog address and custom sources. Plain http addresses on another machine
// can be read and altered on the way; they are taken only when the caller says
// the user confirmed the warning.

QString TVWorldController::effectiveQuenvarisCatalogURL() const
{
    return WorldIPTVCatalogService::resolvedQuenvarisCatalogURL(m_quenvarisCatalogURL);
}

bool TVWorldController::needsPlainHTTPConfirmation(const QString &address)
{
    return TVWorldCatalogRules::needsPlainHTTPConfirmation(address);
}

QString TVWorldController::plainHTTPWarningText() const
{
    return TVWorldCatalogRules::plainHTTPWarningText(m_language);
}

bool TVWorldController::acceptsWorldSourceAddress(const QString &address, bool plainHTTPConfirmed,
                                                  const QString &invalidText)
{
    // Validity has its own test because needsPlainHTTPConfirmation also answers false for text
    // that is no address at all.
    if (!WorldIPTVCatalogService::isValidHTTPURL(address)) {
        emit toastRequested(invalidText, true);
        return false;
    }
    // The refusal shows the warning as its toast. The caller can then ask the user and call again
    // with plainHTTPConfirmed set.
    if (needsPlainHTTPConfirmation(address) && !plainHTTPConfirmed) {
        emit toastRequested(plainHTTPWarningText(), true);
        return false;
    }
    return true;
}

bool TVWorldController::setQuenvarisCatalogURLText(const QString &value, bool plainHTTPConfirmed)
{
    const QString trimmed = value.trimmed();
    auto defaults = NimbDefaults::standard();
    // Empty text, or blanks alone, removes the stored address and needs no address check.
    if (trimmed.isEmpty()) {
        setQuenvarisCatalogURL(std::nullopt);
        defaults->remove(WorldIPTVCatalogService::catalogURLDefaultsKey);
    } else {
        // Checked before anything is stored, so a refused address leaves the current one and the
        // saved setting as they were.
        if (!acceptsWorldSourceAddress(trimmed, plainHTTPConfirmed,
                                       t(QStringLiteral("Enter a valid http(s) Quenvaris catalog URL."),
                                         QStringLiteral("Geçerli bir http(s) Quenvaris katalog adresi girin."))))
            return false;
        setQuenvarisCatalogURL(trimmed);
        defaults->setValue(WorldIPTVCatalogService::catalogURLDefaultsKey, trimmed);
    }
    defaults->sync();
    emit librarySaveRequested();
    // Forced and loud, as the user asked for the change. If a sync is already running, it was
    // started with the old address; the request then waits and the following sync reads the new
    // one.
    syncAllChannelsFromQuenvaris(true, false);
    return true;
}

bool TVWorldController::addCustomDynamicSource(const QString &name, const QString &urlString,
                                               const std::optional<QString> &countryCode, bool plainHTTPConfirmed)
{
    const QString address = urlString.trimmed();
    if (!acceptsWorldSourceAddress(address, plainHTTPConfirmed,
                                   t(QStringLiteral("Enter a valid http(s) M3U or JSON URL."),
                                     QStringLiteral("Geçerli bir http(s) M3U veya JSON adresi girin."))))
        return false;
    auto sources = m_customCatalogSources;
    // The trimmed address that passed the check is the one stored, so what is fetched later is
    // what was tested.
    sources.append(TVWorldCatalogRules::newSource(name, address, countryCode));
    setCustomCatalogSources(sources);
    emit librarySaveRequested();
    syncAllChannelsFromQuenvaris(true, false);
    return true;
}

bool TVWorldController::addCustomDynamicSourceText(const QString &name, const QString &urlString,
                                                   const QString &countryCode, bool plainHTTPConfirmed)
{
    return addCustomDynamicSource(name, urlString,
                                  countryCode.isEmpty() ? std::nullopt : std::optional<QString>(countryCode),
                                  plainHTTPConfirmed);
}

void TVWorldController::toggleCustomDynamicSource(const QUuid &id)
{
    auto sources = m_customCatalogSources;
    for (DynamicTVSourceEntry &source : sources) {
        // The first entry with this id is switched and the loop ends. An id that is not in the
        // list changes nothing and starts no sync.
        if (source.id == id) {
            source.isEnabled = !source.isEnabled;
            setCustomCatalogSources(sources);
            emit librarySaveRequested();
            syncAllChannelsFromQuenvaris(true, false);
            return;
        }
    }
}

void TVWorldController::removeCustomDynamicSource(const QUuid &id)
{
    auto sources = m_customCatalogSources;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        if (sources.at(i).id != id)
            continue;
        // The entry is copied out with its position, because the deletion record below needs both
        // after the list has closed the gap. The return that follows keeps the loop from going on
        // over shifted indices.
        const DynamicTVSourceEntry removed = sources.takeAt(i);
        setCustomCatalogSources(sources);
        emit librarySaveRequested();
        syncAllChannelsFromQuenvaris(true, false);
        emit deletionRecorded(TVDeletedItem { TVDeleted::CustomSource { i, removed } }, removed.name, removed.name);
        return;
    }
}

// ---------------------------------------------------------------------------
// World channels in the library

bool TVWorldController::isWorldFavorite(const QString &worldChannelID) const
{
    return m_worldFavoriteChannelIDs.contains(worldChannelID);
}

void TVWorldController::toggleWorldFavoriteID(const QString &worldChannelID)
{
    // An id found neither in the lists nor on the stage is ignored without a toast.
    if (const auto channel = worldChannelForEntry(worldChannelID))
        toggleWorldFavorite(*channel);
}

void TVWorldController::pinWorldChannelIDToActiveProfile(const QString &worldChannelID)
{
    if (const auto channel = worldChannelForEntry(worldChannelID))
        pinWorldChannelToActiveProfile(*channel, false);
}

void TVWorldController::toggleWorldFavorite(const WorldIPTVChannel &channel)
{
    auto favorites = m_worldFavoriteChannelIDs;
    // remove() tells whether the id was there, so one call both decides the direction of the
    // toggle and takes the id out.
    if (favorites.remove(channel.id)) {
        setWorldFavoriteChannelIDs(favorites);
        emit toastRequested(t(QStringLiteral("Removed ") + channel.name + QStringLiteral(" from World Favorites"),
                              channel.name + QStringLiteral(" Dünya Favorilerinden çıkarıldı")),
                            false);
    } else {
        favorites.insert(channel.id);
        setWorldFavoriteChannelIDs(favorites);
        emit toastRequested(t(QStringLiteral("★ Added ") + channel.name + QStringLiteral(" to World Favorites"),
                              QStringLiteral("★ ") + channel.name + QStringLiteral(" Dünya Favorilerine eklendi")),
                            false);
    }
    emit librarySaveRequested();
    // The search takes the favourites as input, so with the favourites filter on the channel must
    // appear in the list or leave it right away.
    recomputeWorldFilteredChannels();
}

bool TVWorldController::isWorldChannelPinnedInActiveProfile(const WorldIPTVChannel &channel) const
{
    return TVWorldCatalogRules::pinnedCopy(m_readActiveProfile(), channel).has_value();
}

std::optional<QUuid> TVWorldController::pinWorldChannelToActiveProfile(const WorldIPTVChannel &channel, bool autoTune)
{
    const TVProfile profile = m_readActiveProfile();
    // Pinning twice adds no second copy: the existing channel is tuned or named in a toast, and
    // its id is returned just like that of a new one.
    if (const auto copy = TVWorldCatalogRules::pinnedCopy(profile, channel)) {
        if (autoTune)
            emit channelTuneRequested(copy->id);
        else
            emit toastRequested(t(channel.name + QStringLiteral(" is already in ") + profile.name + u'.',
                                  channel.name + QStringLiteral(" zaten ") + profile.name
                                      + QStringLiteral(" profilinde.")),
                                false);
        return copy->id;
    }
    std::optional<QUuid> added;
    const bool written = m_writeActiveProfile([&](TVProfile &p) {
        // Numbered after the channels already there, so a profile with 12 gets number 13. The
        // count is read from the profile being written and not from the copy taken above.
        if (const auto converted = WorldIPTVConversion::toTVChannel(channel, p.channels.size() + 1, m_language)) {
            p.channels.append(*converted);
            added = converted->id;
        }
    });
    // Both are needed: the write can be refused, and a channel that does not convert leaves added
    // empty even if the write went through.
    if (!written || !added)
        return std::nullopt;
    const QString flag = WorldIPTVCountryHelper::flag(channel.countryCode);
    emit toastRequested(t(QStringLiteral("Pinned ") + flag + u' ' + channel.name + QStringLiteral(" to ")
                              + profile.name,
                          flag + u' ' + channel.name + QStringLiteral(" · ") + profile.name
                              + QStringLiteral(" profiline eklendi")),
                        false);
    // Tuning is requested after the write, when the id already belongs to a channel in the
    // profile.
    if (autoTune)
        emit channelTuneRequested(*added);
    return added;
}

QString TVWorldController::worldFilterProfileName() const
{
    return TVWorldCatalogRules::filterProfileName(m_worldFilter, m_worldCountriesByCode, m_language);
}

void TVWorldController::createProfileFromCurrentWorldFilter()
{
    // The user may press this while a typed query is still being searched; settling first makes
    // the profile's channels agree with the name, which is taken from the current filter.
    settleWorldFilteredCache();
    if (m_worldFilteredCache.isEmpty()) {
        emit toastRequested(t(QStringLiteral("No matching World IPTV channels to pack."),
                              QStringLiteral("Profil oluşturulacak eşleşen kanal yok.")),
                            true);
        return;
    }
    // If none of the channels converts, no profile comes back and no creation is requested.
    if (const auto profile = TVWorldCatalogRules::profileFromList(m_worldFilteredCache, worldFilterProfileName(),
                                                                  profileFromFilterLimit, m_language))
        emit profileCreationRequested(*profile);
}
