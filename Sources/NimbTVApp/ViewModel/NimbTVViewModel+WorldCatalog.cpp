// The world catalog in the view model: the silent start-up load, syncs with
// their outcome toast, the application of a snapshot (default country, healing
// of saved channels), the world filter and its derived list, and the per-row
// health and popularity answers.

#include "NimbTVViewModel.h"

#include "NimbText.h"
#include "TVProfileStore.h"
#include "WorldIPTVCountry.h"
#include "WorldIPTVPopularityEngine.h"
#include "YouTubeDiscoveryService.h"

#include <QLocale>

namespace {

const QString kWorldLog = QStringLiteral("world");

// 21600 seconds are 6 hours. A catalog within this age is not synced again unless the sync is
// forced or a custom source is enabled.
constexpr double catalogFreshSeconds = 21600;
constexpr double youTubeLiveStaleSeconds = 7200;

// The search engine and its index take the countries as a QHash, while the view model keeps them
// in a TVWorldCountryMap.
QHash<QString, WorldIPTVCountry> countryHash(const TVWorldCountryMap &map)
{
    QHash<QString, WorldIPTVCountry> out;
    out.reserve(map.size());
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// Load and sync

QCoro::Task<void> NimbTVViewModel::loadCachedWorldCatalogSilently()
{
    if (m_worldCatalog)
        co_return;
    QPointer<NimbTVViewModel> self(this);
    auto load = m_worldCatalogService->loadCachedSnapshot();
    const std::optional<WorldIPTVCatalogSnapshot> cached = co_await load;
    // Everything is tested again after the wait: the view model may be gone, or a sync may have
    // delivered a newer catalog that the cached one must not replace. The test of self has to
    // stand first, since m_worldCatalog is read through this.
    if (!self || m_worldCatalog || !cached || cached->channels.isEmpty())
        co_return;
    // Only applies the snapshot. Healing the saved channels and the outcome toast belong to
    // performCatalogSync.
    applyLoadedWorldCatalog(*cached);
}

void NimbTVViewModel::loadWorldIPTVCatalogIfNeeded(bool forceRefresh)
{
    // An enabled custom source rules out the shortcut below, because the age of the catalog says
    // nothing about changes in that source.
    const bool anySourceEnabled = std::any_of(m_customCatalogSources.cbegin(), m_customCatalogSources.cend(),
        [](const DynamicTVSourceEntry &s) { return s.isEnabled; });
    // A catalog 2 hours old with no enabled source is kept. The same catalog with one enabled
    // source is synced, though silently.
    if (!forceRefresh && m_worldCatalog && m_worldCatalog->isFresh(catalogFreshSeconds, now()) && !anySourceEnabled)
        return;
    syncAllChannelsFromQuenvaris(forceRefresh, !forceRefresh);
}

void NimbTVViewModel::syncAllChannelsFromQuenvaris(bool forceRefresh, bool silentWhenUnchanged)
{
    if (m_isLoadingWorldCatalog) {
        // Runs after the one under way: a change made meanwhile is never lost.
        PendingWorldSync pending = m_pendingWorldSync.value_or(PendingWorldSync {});
        // Waiting requests are merged into one. Forced wins over not forced and reporting wins
        // over silent: a waiting (false, true) joined by (true, false) becomes (true, false), so
        // the stronger wish of each caller survives.
        pending.forceRefresh = pending.forceRefresh || forceRefresh;
        pending.silentWhenUnchanged = pending.silentWhenUnchanged && silentWhenUnchanged;
        m_pendingWorldSync = pending;
        return;
    }
    cancelTask(worldCatalogTask);
    TVTaskHandle token = makeTaskHandle();
    worldCatalogTask = token;
    runWorldCatalogSync(token, forceRefresh, silentWhenUnchanged);
}

QCoro::Task<void> NimbTVViewModel::runWorldCatalogSync(TVTaskHandle token, bool forceRefresh, bool silentWhenUnchanged)
{
    // The world views' own load (not forced, silent) is not the user's
    // request: a catalog that cannot load then shows in the world tab, not as
    // an error over whatever the window shows.
    const bool userStarted = forceRefresh || !silentWhenUnchanged;
    // userStarted decides only whether a failure gets a toast; the error for the world tab is set
    // either way.
    auto sync = performCatalogSync(forceRefresh, silentWhenUnchanged, token, userStarted);
    co_await sync;
}

// Gives no value when a sync is already running, when the view model goes away, when the token is
// cancelled and when the fetch fails. Only a result that has been applied is returned.
QCoro::Task<std::optional<WorldIPTVCatalogSyncResult>> NimbTVViewModel::performCatalogSync(
    bool forceRefresh, bool silentWhenUnchanged, TVTaskHandle token, bool userStarted)
{
    // A direct caller is turned away here without being queued; the queueing is done by
    // syncAllChannelsFromQuenvaris.
    if (m_isLoadingWorldCatalog)
        co_return std::nullopt;
    QPointer<NimbTVViewModel> self(this);
    // A null token counts as not cancelled, so the sync can run without a task handle.
    const auto cancelled = [&] { return token && token->isCancelled(); };
    // A request that came in while this sync ran goes next, whoever started this one.
    const auto startWaitingRequest = [this] {
        // The request is taken out before it is started, so requests arriving during the new sync
        // are gathered afresh. The loading flag must be down by now, or
        // syncAllChannelsFromQuenvaris would just queue the request again.
        const auto pending = std::exchange(m_pendingWorldSync, std::nullopt);
        if (pending && !m_didTearDown)
            syncAllChannelsFromQuenvaris(pending->forceRefresh, pending->silentWhenUnchanged);
    };
    // Raised before the first suspension, so a second call made during the fetch sees it.
    setIsLoadingWorldCatalog(true);
    setWorldCatalogError(std::nullopt);

    std::optional<WorldIPTVCatalogSyncResult> result;
    // Once the try block is over, either result or failure holds a value, and the failure branch
    // below relies on that when it dereferences failure. Handling the error down there lets the
    // checks for destruction and cancelling come first in both cases.
    std::optional<WorldIPTVCatalogError> failure;
    try {
        auto fetch = m_worldCatalogService->fetchCatalogWithMetadata(
            forceRefresh, m_quenvarisCatalogURL, m_customCatalogSources);
        result = co_await fetch;
    } catch (const WorldIPTVCatalogError &error) {
        failure = error;
    } catch (...) {
        failure = WorldIPTVCatalogError::invalidCatalogPayload();
    }
    // Must precede any use of a member: the fetch may have outlived the view model, and the
    // lambdas above hold plain references to it.
    if (!self)
        co_return std::nullopt;
    // Lowered before the test for cancelling, or a cancelled sync would leave the flag up and
    // every later one would be refused.
    setIsLoadingWorldCatalog(false);
    if (cancelled())
        co_return std::nullopt;
    if (!result) {
        const QString text = failure->description(m_language);
        // The log gets the English text whatever the user's language; the world tab and the toast
        // get the translated one.
        logger().warn(
            QStringLiteral("World catalog sync failed: ") + failure->description(NimbLanguage::en), kWorldLog);
        setWorldCatalogError(text);
        if (userStarted)
            showToast(text, true);
        startWaitingRequest();
        co_return std::nullopt;
    }

    setWorldCatalogOrigin(result->origin);
    applyLoadedWorldCatalog(result->snapshot);
    // The number of healed channels is passed on to the outcome toast.
    const qint64 healed = healAllProfilesWithCatalog(result->snapshot);
    if (forceRefresh)
        refreshStaleYouTubeLiveChannelsInBackground();
    // Only the pair not forced and silent says nothing on success, whatever the sync brought. A
    // sync that is not forced but also not silent does report.
    if (forceRefresh || !silentWhenUnchanged)
        showToast(catalogSyncOutcomeText(*result, healed, m_language));
    // Last, so that the finished result is applied and reported before the next sync resets the
    // error and raises the loading flag.
    startWaitingRequest();
    co_return result;
}

QString NimbTVViewModel::catalogSyncOutcomeText(
    const WorldIPTVCatalogSyncResult &result, qint64 healedCount, NimbLanguage language)
{
    const QString n = QString::number(result.snapshot.channels.size());
    const QString m = QString::number(result.snapshot.countries.size());
    // A missing and an empty version are treated alike and leave no stray "v" or dot. A version 7
    // gives "v7 · ".
    const QString version = result.snapshot.catalogVersion && !result.snapshot.catalogVersion->isEmpty()
        ? u'v' + *result.snapshot.catalogVersion + QStringLiteral(" · ")
        : QString();
    const QString healedEN = healedCount > 0
        ? QStringLiteral(" · ") + QString::number(healedCount) + QStringLiteral(" saved channels healed")
        : QString();
    const QString healedTR = healedCount > 0
        ? QStringLiteral(" · ") + QString::number(healedCount) + QStringLiteral(" kayıtlı kanal onarıldı")
        : QString();
    switch (result.origin) {
    case WorldIPTVCatalogOrigin::quenvaris:
        // The Turkish sentence names the countries before the channels, so each language is joined
        // separately from the same two numbers.
        return nimbText(QStringLiteral("Quenvaris ") + version + n + QStringLiteral(" channels across ") + m
                + QStringLiteral(" countries") + healedEN,
            QStringLiteral("Quenvaris ") + version + m + QStringLiteral(" ülkeden ") + n
                + QStringLiteral(" kanal güncellendi") + healedTR,
            language);
    case WorldIPTVCatalogOrigin::quenvarisNotModified:
        return nimbText(QStringLiteral("Quenvaris ") + version + QStringLiteral("already up to date (") + n
                + QStringLiteral(" channels)") + healedEN,
            QStringLiteral("Quenvaris ") + version + QStringLiteral("zaten güncel (") + n + QStringLiteral(" kanal)")
                + healedTR,
            language);
    case WorldIPTVCatalogOrigin::directOpenSources:
        return nimbText(QStringLiteral("Open TV Directory synced: ") + n + QStringLiteral(" channels") + healedEN,
            QStringLiteral("Açık TV Rehberi güncellendi: ") + n + QStringLiteral(" kanal") + healedTR, language);
    case WorldIPTVCatalogOrigin::offlineCache:
        // Leaves the switch for the offline text below, which mentions neither the version nor
        // healed channels.
        break;
    }
    return nimbText(QStringLiteral("Offline — showing cached ") + n + QStringLiteral(" channels"),
        QStringLiteral("Çevrimdışı — önbellekteki ") + n + QStringLiteral(" kanal gösteriliyor"), language);
}

// Shared by the cached load and the sync. Catalog and country map are set first because the
// default country is checked against the map and the final recomputation reads both.
void NimbTVViewModel::applyLoadedWorldCatalog(const WorldIPTVCatalogSnapshot &snapshot)
{
    setWorldCatalog(snapshot);
    TVWorldCountryMap countries;
    for (const WorldIPTVCountry &country : snapshot.countries) {
        // Two countries with one code: the first one listed stays.
        if (!countries.contains(country.code))
            countries.insert(country.code, country);
    }
    setWorldCountriesByCode(countries);

    if (!didInitializeDefaultWorldCountry) {
        // Set even if no default is chosen in the end, so a later sync cannot change the country
        // under the user.
        didInitializeDefaultWorldCountry = true;
        // Only country, query and favourites count as touched; a changed sort order or quality
        // switch does not prevent the default.
        const bool untouched = (!m_worldFilter.countryCode || m_worldFilter.countryCode->isEmpty())
            && m_worldFilter.query.isEmpty() && !m_worldFilter.favoritesOnly;
        if (untouched) {
            std::optional<QString> code = WorldIPTVCountryHelper::primaryCountryCode(m_language, QLocale());
            // If the country of the language is not in this catalog, the default user country is
            // tried; if that is missing too, the filter stays as it is.
            if (!code || !countries.contains(*code))
                code = WorldIPTVCountryHelper::defaultUserCountryCode(m_language, QLocale());
            if (code && countries.contains(*code)) {
                WorldIPTVFilterState filter = m_worldFilter;
                filter.countryCode = *code;
                // Set directly instead of through updateWorldFilter, because the recomputation at
                // the end of this method covers it.
                setWorldFilter(filter);
                // Remembered so that a later language change can tell this automatic choice from
                // one made by the user.
                autoSelectedLanguageCountryCode = *code;
            }
        }
    }
    recomputeWorldFilteredChannels();
}

qint64 NimbTVViewModel::healAllProfilesWithCatalog(const WorldIPTVCatalogSnapshot &snapshot)
{
    if (m_profiles.isEmpty())
        return 0;
    // The healing works on a copy, and m_profiles is replaced only if something changed. If three
    // profiles heal 2, 0 and 1 channels, the total is 3 and the second keeps its channel list.
    QList<TVProfile> profiles = m_profiles;
    qint64 total = 0;
    for (TVProfile &profile : profiles) {
        const WorldIPTVHealResult healed
            = WorldIPTVCatalogService::healSavedChannels(profile.channels, snapshot, m_language);
        if (healed.healedCount >= 1) {
            profile.channels = healed.channels;
            total += healed.healedCount;
        }
    }
    // With nothing healed there is neither a change to announce nor a reason to save.
    if (total > 0) {
        setProfiles(profiles);
        persistLibrary(0.25);
    }
    return total;
}

void NimbTVViewModel::refreshStaleYouTubeLiveChannelsInBackground()
{
    if (!m_discovery->isAvailable())
        return;
    // The limit becomes -7,200,000 ms, two hours back. At 12:00 a channel refreshed at 09:59 is
    // stale; one refreshed at exactly 10:00 is not.
    const QDateTime cutoff = now().addMSecs(qint64(-youTubeLiveStaleSeconds * 1000));
    // Ids are collected instead of references to channels, because the channel list may change
    // while the refreshes are awaited.
    QList<QUuid> stale;
    for (const TVChannel &channel : activeProfile().channels) {
        if (channel.sourceKind == TVChannelSourceKind::youtubeLive
            && (!channel.lastRefreshedAt || *channel.lastRefreshedAt < cutoff))
            stale.append(channel.id);
    }
    if (stale.isEmpty())
        return;
    // The lambda captures nothing on purpose: captures live in the closure, which is gone when
    // this method returns, while parameters are copied into the coroutine's own frame.
    auto refresh = [](QPointer<NimbTVViewModel> self, QList<QUuid> ids) -> QCoro::Task<void> {
        for (const QUuid &id : ids) {
            // Tested before each channel, as the view model may be destroyed during the previous
            // wait. The channels are refreshed one after another.
            if (!self)
                co_return;
            auto populate = self->populateChannelIfNeeded(id, true);
            co_await populate;
        }
    };
    // The returned task is dropped: a QCoro task starts at once and runs on without its handle.
    refresh(QPointer<NimbTVViewModel>(this), stale);
}

// ---------------------------------------------------------------------------
// Filter and derived list

void NimbTVViewModel::recomputeWorldFilteredChannels()
{
    // Without a catalog, the list and both search hints are cleared, so nothing from an earlier
    // search stays on show.
    if (!m_worldCatalog) {
        setWorldFilteredCache({});
        setWorldSearchUsedIntuitiveFallback(false);
        setWorldSearchRelaxedScope(false);
        return;
    }
    QHash<QString, TVChannelHealthStatus> overrides;
    overrides.reserve(m_worldLocalHealthOverrides.size());
    for (auto it = m_worldLocalHealthOverrides.cbegin(); it != m_worldLocalHealthOverrides.cend(); ++it)
        overrides.insert(it.key(), it.value());
    // Through the index the result is positions into the catalog the index
    // shares: a keystroke that matches most of the catalog copies no channel.
    if (const std::shared_ptr<const WorldIPTVSearchIndex> index = fittingWorldSearchIndex()) {
        WorldIPTVSearchPositions found
            = WorldIPTVSearchEngine::searchPositions(*index, m_worldFilter, m_worldFavoriteChannelIDs, overrides);
        // Only the positions are moved out; the two flags read next are separate members and keep
        // their values.
        setWorldFilteredCache(WorldIPTVChannelSelection(index->channels(), std::move(found.positions)));
        setWorldSearchUsedIntuitiveFallback(found.isIntuitiveFallback);
        setWorldSearchRelaxedScope(found.relaxedScope);
        return;
    }
    // Used while no fitting index exists: the channels are searched directly, so the list is up to
    // date during a build too. The countries and the language, otherwise held by the index, are
    // passed here.
    const WorldIPTVSearchResult result = WorldIPTVSearchEngine::search(m_worldCatalog->channels,
        countryHash(m_worldCountriesByCode), m_worldFilter, m_worldFavoriteChannelIDs, overrides, m_language);
    setWorldFilteredCache(WorldIPTVChannelSelection(result.channels));
    setWorldSearchUsedIntuitiveFallback(result.isIntuitiveFallback);
    setWorldSearchRelaxedScope(result.relaxedScope);
}

// Returns the index only if it was built for the present list and language. Otherwise it starts a
// build, unless the right one is already running, and returns null; the caller then searches
// without it.
std::shared_ptr<const WorldIPTVSearchIndex> NimbTVViewModel::fittingWorldSearchIndex()
{
    if (!m_worldCatalog)
        return nullptr;
    const QList<WorldIPTVChannel> &channels = m_worldCatalog->channels;
    std::shared_ptr<const WorldIPTVSearchIndex> index = m_worldSearchIndexSlot.current();
    // Equal data addresses mean that both QLists share one buffer, which spares comparing the
    // channels. The index keeps its buffer alive, so the address cannot pass to another list
    // meanwhile.
    if (index && index->language() == m_language && index->channels().constData() == channels.constData())
        return index;
    // A build under way for this very list and language will do; any other is
    // superseded. (The build holds its list, so the address names it while it runs.)
    if (!m_worldSearchIndexSlot.isBuilding() || m_worldSearchIndexBuildChannels != channels.constData()
        || m_worldSearchIndexBuildLanguage != m_language) {
        m_worldSearchIndexBuildChannels = channels.constData();
        m_worldSearchIndexBuildLanguage = m_language;
        // Everything is captured by value, so the build does not depend on the view model's
        // members. Copying the channel list only adds a reference to the shared buffer.
        m_worldSearchIndexSlot.rebuild(
            [channels, countries = countryHash(m_worldCountriesByCode), language = m_language, locale = QLocale()] {
                return WorldIPTVSearchIndex(channels, countries, language, locale);
            });
    }
    return nullptr;
}

// Applies the same test as fittingWorldSearchIndex but starts no build, so asking has no side
// effect.
bool NimbTVViewModel::isWorldSearchIndexInPlace() const
{
    const std::shared_ptr<const WorldIPTVSearchIndex> index = m_worldSearchIndexSlot.current();
    return m_worldCatalog && index && index->language() == m_language
        && index->channels().constData() == m_worldCatalog->channels.constData();
}

void NimbTVViewModel::updateWorldFilter(const std::function<void(WorldIPTVFilterState &)> &mutation)
{
    WorldIPTVFilterState copy = m_worldFilter;
    // The change is made on a copy, so the published filter is not seen half changed, even when
    // several fields are set.
    mutation(copy);
    // An edit without effect neither sends a signal nor repeats the search.
    if (copy == m_worldFilter)
        return;
    setWorldFilter(copy);
    recomputeWorldFilteredChannels();
}

void NimbTVViewModel::selectWorldCountry(const std::optional<QString> &code)
{
    // Set even if the filter does not change, for instance when the user picks the country that
    // was chosen automatically.
    hasUserManuallyChosenWorldCountry = true;
    updateWorldFilter([&](WorldIPTVFilterState &filter) {
        // Codes are stored in upper case, so "de" becomes "DE"; a missing or empty code lifts the
        // country restriction.
        filter.countryCode = code && !code->isEmpty() ? std::optional<QString>(code->toUpper()) : std::nullopt;
        // Picking a country also leaves the favourites view; otherwise that restriction would stay
        // on top of the country.
        filter.favoritesOnly = false;
    });
}

void NimbTVViewModel::selectWorldCategory(const std::optional<QString> &categoryID)
{
    updateWorldFilter([&](WorldIPTVFilterState &filter) {
        // Lower case here, in contrast to the country code. An empty id means no category.
        filter.categoryID
            = categoryID && !categoryID->isEmpty() ? std::optional<QString>(categoryID->toLower()) : std::nullopt;
    });
}

void NimbTVViewModel::selectWorldSortOrder(WorldIPTVSortOrder order)
{
    updateWorldFilter([&](WorldIPTVFilterState &filter) { filter.sortOrder = order; });
}

void NimbTVViewModel::selectWorldCountryCode(const QString &code)
{
    selectWorldCountry(code.isEmpty() ? std::nullopt : std::optional<QString>(code));
}

void NimbTVViewModel::selectWorldCategoryID(const QString &categoryID)
{
    selectWorldCategory(categoryID.isEmpty() ? std::nullopt : std::optional<QString>(categoryID));
}

void NimbTVViewModel::selectWorldSortOrderRaw(const QString &raw)
{
    // An unknown name leaves the present order in force.
    if (const auto order = WorldIPTVSortOrders::fromRawValue(raw))
        selectWorldSortOrder(*order);
}

void NimbTVViewModel::setWorldSearchQuery(const QString &query)
{
    updateWorldFilter([&](WorldIPTVFilterState &filter) { filter.query = query; });
}

void NimbTVViewModel::setWorldFilterSwitch(const QString &name, bool on)
{
    updateWorldFilter([&](WorldIPTVFilterState &filter) {
        // A name outside this chain changes nothing in the copy, so updateWorldFilter returns
        // without a search.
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

void NimbTVViewModel::setWorldMinimumStars(int stars)
{
    // Held to 0 to 5: 7 becomes 5 and -2 becomes 0.
    updateWorldFilter([&](WorldIPTVFilterState &filter) { filter.minimumStars = std::clamp(stars, 0, 5); });
}

void NimbTVViewModel::resetWorldFilter()
{
    updateWorldFilter([](WorldIPTVFilterState &filter) { filter = WorldIPTVFilterState::initial(); });
}

void NimbTVViewModel::syncDefaultWorldCountryForLanguageChange(NimbLanguage language)
{
    const QString code = WorldIPTVCountryHelper::primaryCountryCode(language, QLocale());
    // Makes an absent and an empty code equal, so the comparison below does not take one for a
    // change from the other.
    const auto normalized
        = [](const std::optional<QString> &value) { return value && !value->isEmpty() ? value : std::nullopt; };
    // A country picked by the user stays if it differs from the automatic one. With TR chosen
    // automatically, a picked DE survives the language change, while a picked TR still follows it.
    if (hasUserManuallyChosenWorldCountry
        && normalized(m_worldFilter.countryCode) != normalized(autoSelectedLanguageCountryCode)) {
        // The filter stays, but the list is worked out again because search and index depend on
        // the language.
        recomputeWorldFilteredChannels();
        return;
    }
    // The new country is applied only if the catalog has it and the user is neither viewing
    // favourites nor searching; a switch of country would disturb either.
    if (m_worldCountriesByCode.contains(code) && !m_worldFilter.favoritesOnly && m_worldFilter.query.isEmpty()) {
        WorldIPTVFilterState filter = m_worldFilter;
        filter.countryCode = code;
        setWorldFilter(filter);
        autoSelectedLanguageCountryCode = code;
    }
    recomputeWorldFilteredChannels();
}

TVChannelHealthStatus NimbTVViewModel::effectiveWorldChannelHealth(const WorldIPTVChannel &channel) const
{
    // A locally recorded state takes precedence over the one that came with the catalog.
    if (const auto it = m_worldLocalHealthOverrides.constFind(channel.id); it != m_worldLocalHealthOverrides.cend())
        return it.value();
    if (channel.healthStatus == QStringLiteral("healthy"))
        return TVChannelHealthStatus::healthy;
    // A dead stream does not settle the matter if the channel can fall back to YouTube, so such a
    // channel counts as unknown.
    if (channel.healthStatus == QStringLiteral("dead"))
        return channel.hasYouTubeFallback() ? TVChannelHealthStatus::unknown : TVChannelHealthStatus::dead;
    return TVChannelHealthStatus::unknown;
}

int NimbTVViewModel::popularityStars(const WorldIPTVChannel &channel) const
{
    // The local state is handed on if there is one; nullopt tells the engine that there is none.
    const auto it = m_worldLocalHealthOverrides.constFind(channel.id);
    return WorldIPTVPopularityEngine::stars(
        channel, it != m_worldLocalHealthOverrides.cend() ? std::optional(it.value()) : std::nullopt);
}

int NimbTVViewModel::popularityScore(const WorldIPTVChannel &channel) const
{
    // Looked up as for the stars, so both figures rest on the same local health state.
    const auto it = m_worldLocalHealthOverrides.constFind(channel.id);
    return WorldIPTVPopularityEngine::score(
        channel, it != m_worldLocalHealthOverrides.cend() ? std::optional(it.value()) : std::nullopt);
}

// ---------------------------------------------------------------------------
// Mirror promotion

void NimbTVViewModel::promoteWorkingWorldStreamMirror(
    const QString &worldChannelID, int workingIndex, const QSet<qint64> &deadIndices)
{
    // Index 0 is already the first stream, so there is nothing to promote.
    if (workingIndex < 1 || !m_worldCatalog)
        return;
    const auto channel = worldCatalogChannel(worldChannelID);
    // The channel may be gone from the present catalog or have fewer streams than when the index
    // was found.
    if (!channel || workingIndex >= channel->streams.size())
        return;
    const WorldIPTVChannel corrected = channel->promotingWorkingStream(workingIndex, deadIndices);
    const WorldIPTVCatalogSnapshot snapshot = m_worldCatalog->withUpdatedChannels({ { worldChannelID, corrected } });
    setWorldCatalog(snapshot);
    auto overrides = m_worldLocalHealthOverrides;
    // The channel counts as healthy from now on, even if the catalog lists it as dead.
    overrides.insert(worldChannelID, TVChannelHealthStatus::healthy);
    setWorldLocalHealthOverrides(overrides);
    if (m_activeWorldChannel && m_activeWorldChannel->id == worldChannelID) {
        setActiveWorldChannel(corrected);
        // The old index counted in the old stream order, so it is replaced together with the
        // channel.
        setActiveWorldStreamIndex(0);
    }
    // Written to the cache so that the next silent start-up load brings the corrected channel.
    m_worldCatalogService->persistCachedSnapshot(snapshot);
    // Comes after the catalog and the health overrides are set, since the search reads both.
    recomputeWorldFilteredChannels();
}
