#pragma once
// TVWorldController: the world catalog and what the world views do with it.
// It loads the cached catalog at start, syncs it (one sync at a time; a request
// made meanwhile runs next), keeps the user's catalog address and own sources,
// the world filter and the filtered list it derives (through a search index
// built on a worker), the world favourites, the local health verdicts of the
// visible channels' check, and pins world channels into the active profile.
//
// It knows no player, no stage and no library file. What it needs from the
// other areas comes in through setters the view model calls in one place (the
// language, the clock, the active profile to read and write, the healing of
// saved channels after a sync); what it asks of them goes out as signals the
// view model connects there: toasts, a save of the library, a tune, a new
// profile, a deletion to undo, corrected catalog channels the stage may show.
//
// Every setter compares before it emits; each property has its own notify.
//
// Threading: GUI thread only. Syncs and probes are QCoro coroutines on the GUI
// thread holding the object through a QPointer and their own TVTaskHandle;
// after every suspension they end without effect when either is gone or
// cancelled. The search index is built on a worker and swapped in on the GUI
// thread.
// Ownership: owned by the view model (a child QObject); the catalog and health
// services are the application's (non-owning, never replaced, may outlive it).
// Error contract: nothing throws; a failed sync is kept in worldCatalogError
// and, when the user started it, shown as an error toast.

#include "NimbLanguage.h"
#include "NimbTVViewModelTypes.h"
#include "TVProfile.h"
#include "TVDeletionUndoStack.h"
#include "TVWorldListSearch.h"
#include "WorldIPTVCatalogService.h"
#include "WorldIPTVCatalogSnapshot.h"
#include "WorldIPTVChannelSelection.h"
#include "WorldIPTVFilterState.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class IPTVHealthService;
struct TVWorldHealthCheck;

class TVWorldController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant worldCatalog READ worldCatalogQml NOTIFY worldCatalogChanged)
    Q_PROPERTY(QVariant worldCountriesByCode READ worldCountriesByCodeQml NOTIFY worldCountriesByCodeChanged)
    Q_PROPERTY(QVariant worldCatalogOrigin READ worldCatalogOriginQml NOTIFY worldCatalogOriginChanged)
    Q_PROPERTY(bool isLoadingWorldCatalog READ isLoadingWorldCatalog NOTIFY isLoadingWorldCatalogChanged)
    Q_PROPERTY(QString worldCatalogError READ worldCatalogErrorQml NOTIFY worldCatalogErrorChanged)
    Q_PROPERTY(QVariant worldFilter READ worldFilterQml NOTIFY worldFilterChanged)
    Q_PROPERTY(QStringList worldFavoriteChannelIDs READ worldFavoriteChannelIDsQml NOTIFY worldFavoriteChannelIDsChanged)
    Q_PROPERTY(QVariant worldFilteredCache READ worldFilteredCacheQml NOTIFY worldFilteredCacheChanged)
    Q_PROPERTY(bool worldSearchUsedIntuitiveFallback READ worldSearchUsedIntuitiveFallback
                   NOTIFY worldSearchUsedIntuitiveFallbackChanged)
    Q_PROPERTY(bool worldSearchRelaxedScope READ worldSearchRelaxedScope NOTIFY worldSearchRelaxedScopeChanged)
    Q_PROPERTY(QVariant worldLocalHealthOverrides READ worldLocalHealthOverridesQml
                   NOTIFY worldLocalHealthOverridesChanged)
    Q_PROPERTY(bool isCheckingVisibleWorldHealth READ isCheckingVisibleWorldHealth
                   NOTIFY isCheckingVisibleWorldHealthChanged)
    Q_PROPERTY(QString quenvarisCatalogURL READ quenvarisCatalogURLQml NOTIFY quenvarisCatalogURLChanged)
    Q_PROPERTY(QVariant customCatalogSources READ customCatalogSourcesQml NOTIFY customCatalogSourcesChanged)
    // The warning asked before a plain-http catalog or source address is taken, in the current language.
    Q_PROPERTY(QString plainHTTPWarningText READ plainHTTPWarningText NOTIFY languageChanged)

public:
    // Both services are kept for the life of the object (non-owning; the
    // health service may be null, then the visible check finds no verdict).
    TVWorldController(WorldIPTVCatalogService *catalogService, IPTVHealthService *healthService,
                      QObject *parent = nullptr);
    ~TVWorldController() override;

    // ---- What the other areas hand in ----
    NimbLanguage language() const { return m_language; }
    void setLanguage(NimbLanguage language);
    // "Now" for the catalog's freshness (the system clock by default).
    void setClock(std::function<QDateTime()> clock);
    // Reads the active profile (pins, the profile name of a filter).
    void setActiveProfileReader(std::function<TVProfile()> read) { m_readActiveProfile = std::move(read); }
    // Changes the active profile and saves it; false when there is no profile.
    void setActiveProfileWriter(std::function<bool(const std::function<void(TVProfile &)> &)> write)
    {
        m_writeActiveProfile = std::move(write);
    }
    // Reads the world channel the main stage shows, if any: an entry by id
    // still finds it after a catalog refresh dropped it.
    void setStageWorldChannelReader(std::function<std::optional<WorldIPTVChannel>()> read)
    {
        m_readStageWorldChannel = std::move(read);
    }
    // Heals the saved channels of every profile with a synced catalog; the
    // number of channels healed (named in the sync's toast).
    void setSavedChannelHealer(std::function<qint64(const WorldIPTVCatalogSnapshot &)> heal)
    {
        m_healSavedChannels = std::move(heal);
    }
    // Cancels the sync and the check for good (the application is closing).
    void tearDown();

    // ---- Published state ----
    const std::optional<WorldIPTVCatalogSnapshot> &worldCatalog() const { return m_worldCatalog; }
    void setWorldCatalog(const std::optional<WorldIPTVCatalogSnapshot> &value);
    QVariant worldCatalogQml() const { return QVariant::fromValue(m_worldCatalog); }
    const TVWorldCountryMap &worldCountriesByCode() const { return m_worldCountriesByCode; }
    void setWorldCountriesByCode(const TVWorldCountryMap &value);
    QVariant worldCountriesByCodeQml() const { return QVariant::fromValue(m_worldCountriesByCode); }
    const std::optional<WorldIPTVCatalogOrigin> &worldCatalogOrigin() const { return m_worldCatalogOrigin; }
    void setWorldCatalogOrigin(const std::optional<WorldIPTVCatalogOrigin> &value);
    QVariant worldCatalogOriginQml() const { return QVariant::fromValue(m_worldCatalogOrigin); }
    bool isLoadingWorldCatalog() const { return m_isLoadingWorldCatalog; }
    void setIsLoadingWorldCatalog(bool value);
    const std::optional<QString> &worldCatalogError() const { return m_worldCatalogError; }
    void setWorldCatalogError(const std::optional<QString> &value);
    QString worldCatalogErrorQml() const { return m_worldCatalogError.value_or(QString()); }
    const WorldIPTVFilterState &worldFilter() const { return m_worldFilter; }
    void setWorldFilter(const WorldIPTVFilterState &value);
    QVariant worldFilterQml() const { return QVariant::fromValue(m_worldFilter); }
    const QSet<QString> &worldFavoriteChannelIDs() const { return m_worldFavoriteChannelIDs; }
    void setWorldFavoriteChannelIDs(const QSet<QString> &value);
    QStringList worldFavoriteChannelIDsQml() const
    {
        return QStringList(m_worldFavoriteChannelIDs.cbegin(), m_worldFavoriteChannelIDs.cend());
    }
    // The filtered world list as positions into the catalog (no channel copied).
    const WorldIPTVChannelSelection &worldFilteredCache() const { return m_worldFilteredCache; }
    void setWorldFilteredCache(const WorldIPTVChannelSelection &value);
    QVariant worldFilteredCacheQml() const { return QVariant::fromValue(m_worldFilteredCache.toList()); }
    bool worldSearchUsedIntuitiveFallback() const { return m_worldSearchUsedIntuitiveFallback; }
    void setWorldSearchUsedIntuitiveFallback(bool value);
    bool worldSearchRelaxedScope() const { return m_worldSearchRelaxedScope; }
    void setWorldSearchRelaxedScope(bool value);
    const TVWorldHealthOverrideMap &worldLocalHealthOverrides() const { return m_worldLocalHealthOverrides; }
    void setWorldLocalHealthOverrides(const TVWorldHealthOverrideMap &value);
    QVariant worldLocalHealthOverridesQml() const { return QVariant::fromValue(m_worldLocalHealthOverrides); }
    bool isCheckingVisibleWorldHealth() const { return m_isCheckingVisibleWorldHealth; }
    void setIsCheckingVisibleWorldHealth(bool value);
    const std::optional<QString> &quenvarisCatalogURL() const { return m_quenvarisCatalogURL; }
    void setQuenvarisCatalogURL(const std::optional<QString> &value);
    QString quenvarisCatalogURLQml() const { return m_quenvarisCatalogURL.value_or(QString()); }
    const QList<DynamicTVSourceEntry> &customCatalogSources() const { return m_customCatalogSources; }
    void setCustomCatalogSources(const QList<DynamicTVSourceEntry> &value);
    QVariant customCatalogSourcesQml() const { return QVariant::fromValue(m_customCatalogSources); }

    // Whether the user picked a country (then a language change leaves it),
    // and the country the language picked last.
    bool hasUserManuallyChosenWorldCountry() const { return m_hasUserManuallyChosenWorldCountry; }
    void setHasUserManuallyChosenWorldCountry(bool value) { m_hasUserManuallyChosenWorldCountry = value; }
    const std::optional<QString> &autoSelectedLanguageCountryCode() const { return m_autoSelectedLanguageCountryCode; }

    // ---- Load and sync ----
    QCoro::Task<void> loadCachedWorldCatalogSilently();
    // Syncs unless a fresh catalog is loaded and no custom source is enabled.
    Q_INVOKABLE void loadWorldIPTVCatalogIfNeeded(bool forceRefresh = false);
    // Starts a sync task. A request while a sync runs is kept (force and report
    // flags merged) and runs once the running one has ended.
    Q_INVOKABLE void syncAllChannelsFromQuenvaris(bool forceRefresh, bool silentWhenUnchanged);
    // The sync itself; nothing when one already runs, or when it was cancelled or failed.
    // A failure is kept in worldCatalogError (the world views show it) and
    // logged; a sync the user started also shows it as an error toast, while
    // background work (the start-up update check, the world views' silent
    // load) does not.
    QCoro::Task<std::optional<WorldIPTVCatalogSyncResult>> performCatalogSync(bool forceRefresh,
                                                                               bool silentWhenUnchanged,
                                                                               TVTaskHandle token = {},
                                                                               bool userStarted = true);
    // The toast text of a sync outcome (also for tests).
    static QString catalogSyncOutcomeText(const WorldIPTVCatalogSyncResult &result, qint64 healedCount,
                                          NimbLanguage language);

    // ---- Lookups ----
    // The first catalog channel with this id.
    std::optional<WorldIPTVChannel> worldCatalogChannel(const QString &worldChannelID) const;
    // The channel of a QML entry: the filtered list first, then the catalog,
    // then the main stage's world channel.
    std::optional<WorldIPTVChannel> worldChannelForEntry(const QString &worldChannelID) const;
    // The countries of the quick chips: the catalog's countries in lineup order, at most 16.
    QList<WorldIPTVCountry> worldQuickCountries() const;

    // ---- Filter, default country and popularity ----
    void recomputeWorldFilteredChannels();
    // Whether the world list is searched through an index built for the catalog and language shown.
    bool isWorldSearchIndexInPlace() const;
    void updateWorldFilter(const std::function<void(WorldIPTVFilterState &)> &mutation);
    void selectWorldCountry(const std::optional<QString> &code);
    void selectWorldCategory(const std::optional<QString> &categoryID);
    void selectWorldSortOrder(WorldIPTVSortOrder order);
    // QML entries: an empty text means "all".
    Q_INVOKABLE void selectWorldCountryCode(const QString &code);
    Q_INVOKABLE void selectWorldCategoryID(const QString &categoryID);
    Q_INVOKABLE void selectWorldSortOrderRaw(const QString &raw);
    Q_INVOKABLE void setWorldSearchQuery(const QString &query);
    // What a search field does on each edit: the filter takes the query at
    // once; with the search index in place the list is searched on a worker
    // and follows when the answer arrives (until then it stays the former
    // list; an answer overtaken by any later change of the list is dropped).
    // Without the index, as setWorldSearchQuery.
    Q_INVOKABLE void editWorldSearchQuery(const QString &query);
    // Whether the filtered list still waits for a background search's answer.
    bool isWorldFilteredCachePending() const
    {
        return m_pendingListGeneration != 0 && m_pendingListGeneration == m_listGeneration;
    }
    // Searches now when an answer is awaited, so that the list fits the filter
    // (what acts on the list calls this first).
    void settleWorldFilteredCache();
    // "favoritesOnly", "hdOnly", "healthyOnly", "hideDead", "hideGeoBlocked"; others are ignored.
    Q_INVOKABLE void setWorldFilterSwitch(const QString &name, bool on);
    Q_INVOKABLE void setWorldMinimumStars(int stars);
    // Back to the initial filter (every country and category, no query, geo-blocked
    // and dead hidden, country order); nothing when the filter already is that.
    Q_INVOKABLE void resetWorldFilter();
    void syncDefaultWorldCountryForLanguageChange(NimbLanguage language);
    TVChannelHealthStatus effectiveWorldChannelHealth(const WorldIPTVChannel &channel) const;
    int popularityStars(const WorldIPTVChannel &channel) const;
    int popularityScore(const WorldIPTVChannel &channel) const;
    // A backup stream that worked moves to the front of its channel, which
    // counts as healthy; the corrected catalog is cached.
    void promoteWorkingWorldStreamMirror(const QString &worldChannelID, int workingIndex,
                                         const QSet<qint64> &deadIndices);
    // A verdict the stage learned by playing (or failing to play) a channel.
    void setLocalHealth(const QString &worldChannelID, TVChannelHealthStatus status);

    // ---- Visible channels' health check ----
    // Probes the streams of the first `limit` channels of the filtered list that
    // have streams; one check at a time; reports the counts in a toast.
    Q_INVOKABLE void verifyVisibleWorldChannelsHealth(int limit = 36);

    // ---- Catalog address and custom sources ----
    // Every change is saved and followed at once by a forced, reported sync.
    // The address a sync uses: the override, the environment, the stored value, the built-in one.
    Q_INVOKABLE QString effectiveQuenvarisCatalogURL() const;
    // True for a plain http address on another machine: the views ask the user
    // to confirm plainHTTPWarningText before passing plainHTTPConfirmed.
    Q_INVOKABLE static bool needsPlainHTTPConfirmation(const QString &address);
    QString plainHTTPWarningText() const;
    // Whether an address may become the catalog or a source: a valid http(s)
    // address, plain http elsewhere only when confirmed. A refusal is told.
    bool acceptsWorldSourceAddress(const QString &address, bool plainHTTPConfirmed, const QString &invalidText);
    // Sets (or, blank, clears) the override, saves and syncs; false when refused.
    Q_INVOKABLE bool setQuenvarisCatalogURLText(const QString &value, bool plainHTTPConfirmed = false);
    bool addCustomDynamicSource(const QString &name, const QString &urlString,
                                const std::optional<QString> &countryCode, bool plainHTTPConfirmed = false);
    Q_INVOKABLE bool addCustomDynamicSourceText(const QString &name, const QString &urlString,
                                                const QString &countryCode, bool plainHTTPConfirmed = false);
    Q_INVOKABLE void toggleCustomDynamicSource(const QUuid &id);
    // The removal can be undone (deletionRecorded).
    Q_INVOKABLE void removeCustomDynamicSource(const QUuid &id);

    // ---- World channels in the library ----
    Q_INVOKABLE bool isWorldFavorite(const QString &worldChannelID) const;
    void toggleWorldFavorite(const WorldIPTVChannel &channel);
    bool isWorldChannelPinnedInActiveProfile(const WorldIPTVChannel &channel) const;
    // The id of the profile channel that holds the world channel; nothing when
    // nothing could be pinned. An existing copy is tuned (autoTune) or named in
    // a toast.
    std::optional<QUuid> pinWorldChannelToActiveProfile(const WorldIPTVChannel &channel, bool autoTune);
    // QML entries by catalog channel id (the filtered list first, then the
    // catalog); an unknown id does nothing.
    Q_INVOKABLE void toggleWorldFavoriteID(const QString &worldChannelID);
    Q_INVOKABLE void pinWorldChannelIDToActiveProfile(const QString &worldChannelID);
    // At most the first 500 channels of the filtered list, as a new profile
    // (profileCreationRequested).
    Q_INVOKABLE void createProfileFromCurrentWorldFilter();
    QString worldFilterProfileName() const;

Q_SIGNALS:
    void worldCatalogChanged();
    void worldCountriesByCodeChanged();
    void worldCatalogOriginChanged();
    void isLoadingWorldCatalogChanged();
    void worldCatalogErrorChanged();
    void worldFilterChanged();
    void worldFavoriteChannelIDsChanged();
    void worldFilteredCacheChanged();
    void worldSearchUsedIntuitiveFallbackChanged();
    void worldSearchRelaxedScopeChanged();
    void worldLocalHealthOverridesChanged();
    void isCheckingVisibleWorldHealthChanged();
    void quenvarisCatalogURLChanged();
    void customCatalogSourcesChanged();
    void languageChanged();

    // ---- Requests to the other areas ----
    void toastRequested(const QString &message, bool isError);
    // The library's world part (favourites, address, sources) changed.
    void librarySaveRequested();
    // A forced sync ended: YouTube live channels of the active profile that
    // were not looked up lately are looked up again.
    void staleLiveChannelsRefreshRequested();
    // Catalog channels were corrected (a stream moved to the front, dead
    // streams marked): whoever shows one of them takes the corrected record.
    void catalogChannelsCorrected(const QHash<QString, WorldIPTVChannel> &corrected);
    // A profile channel (a pinned world channel) should play on the main stage.
    void channelTuneRequested(const QUuid &channelID);
    // A profile made from the filtered list, to add to the library.
    void profileCreationRequested(const TVProfile &profile);
    // A removal carried out and saved, that the user may undo.
    void deletionRecorded(const TVDeletedItem &item, const QString &en, const QString &tr);

private:
    QString t(const QString &en, const QString &tr) const;
    void applyLoadedWorldCatalog(const WorldIPTVCatalogSnapshot &snapshot);
    QCoro::Task<void> runWorldCatalogSync(TVTaskHandle token, bool forceRefresh, bool silentWhenUnchanged);
    // Takes the corrected channels into the catalog and caches it.
    void applyCorrectedChannels(const QHash<QString, WorldIPTVChannel> &corrected);
    void startNextWorldHealthProbe(const std::shared_ptr<TVWorldHealthCheck> &check);
    void handleWorldHealthProbe(TVWorldHealthCheck &check, const WorldIPTVChannel &channel,
                                std::optional<int> workingIndex, const QSet<qint64> &deadIndices);
    void finishWorldHealthCheck(TVWorldHealthCheck &check);
    void applyWorldListResult(const TVWorldListSearch::Result &found);
    QCoro::Task<void> awaitWorldListSearch(QFuture<TVWorldListSearch::Result> search, quint64 generation);

    WorldIPTVCatalogService *m_catalogService = nullptr;
    IPTVHealthService *m_healthService = nullptr;
    NimbLanguage m_language = NimbLanguage::en;
    std::function<QDateTime()> m_clock;
    std::function<TVProfile()> m_readActiveProfile;
    std::function<std::optional<WorldIPTVChannel>()> m_readStageWorldChannel;
    std::function<bool(const std::function<void(TVProfile &)> &)> m_writeActiveProfile;
    std::function<qint64(const WorldIPTVCatalogSnapshot &)> m_healSavedChannels;
    bool m_didTearDown = false;

    std::optional<WorldIPTVCatalogSnapshot> m_worldCatalog;
    TVWorldCountryMap m_worldCountriesByCode;
    std::optional<WorldIPTVCatalogOrigin> m_worldCatalogOrigin;
    bool m_isLoadingWorldCatalog = false;
    std::optional<QString> m_worldCatalogError;
    WorldIPTVFilterState m_worldFilter;
    QSet<QString> m_worldFavoriteChannelIDs;
    WorldIPTVChannelSelection m_worldFilteredCache;
    bool m_worldSearchUsedIntuitiveFallback = false;
    bool m_worldSearchRelaxedScope = false;
    TVWorldHealthOverrideMap m_worldLocalHealthOverrides;
    bool m_isCheckingVisibleWorldHealth = false;
    std::optional<QString> m_quenvarisCatalogURL;
    QList<DynamicTVSourceEntry> m_customCatalogSources;

    bool m_didInitializeDefaultWorldCountry = false;
    bool m_hasUserManuallyChosenWorldCountry = false;
    std::optional<QString> m_autoSelectedLanguageCountryCode;

    TVTaskHandle m_catalogSyncTask;
    struct PendingSync
    {
        bool forceRefresh = false;
        bool silentWhenUnchanged = true;
    };
    std::optional<PendingSync> m_pendingSync;

    TVTaskHandle m_healthCheckTask;
    // The verdicts before the running check: a probe without one restores them.
    TVWorldHealthOverrideMap m_healthBeforeCheck;

    // The filtered list's search, with its index built on a worker.
    TVWorldListSearch m_listSearch;
    // Each search of the list takes the next number; a background answer is
    // taken only while its number is still the last (0 = none awaited).
    quint64 m_listGeneration = 0;
    quint64 m_pendingListGeneration = 0;
};
