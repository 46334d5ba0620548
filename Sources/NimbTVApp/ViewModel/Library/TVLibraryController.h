#pragma once
// TVLibraryController: the user's library and everything that writes it. It
// owns the profiles, the active profile id and the channel the main stage is
// on within it (TVStageChannel), the watch histories and favourite
// programmes, the daily schedule rules and scheduled recordings with the
// schedule loop, the saved notes and the catch-up digest, the XMLTV guide, the
// sync folder, the PIN locks with their prompt, and the library's persistence:
// the debounced save of the library file (one save after a burst of zaps
// records the stage's channel) and the sync-folder copy. Its operations are
// the channel imports (playlists, topics, Xtream, local folders), channel
// edits, channel packs, profile switches, creation and deletion, and the PIN
// guard every change that leaves a locked profile goes through. It hands out
// the sidebar's channel search over the active profile and the world catalog
// (TVSidebarSearchController, the `sidebarSearch` property), which reads it.
//
// What it reads from the other areas comes in through the Inputs and setters
// the view model installs once (wireLibrary()); what it asks of them (a tune,
// a toast, an undo record, a file panel, ...) goes out as signals the view
// model connects in the same place. It never reaches the view model itself.
//
// Every setter compares before it emits; each property has its own notify. A
// tune moves the stage through recordStageChannel(): no profile is copied and
// profilesChanged is not sent; stageChannelChanged is.
//
// Threading: GUI thread only. Imports, guide loads, pack reads and the
// schedule loop are QCoro coroutines holding the object through a QPointer
// (and a TVTaskHandle where a newer run replaces an older); after every wait
// they end without effect when either is gone. Playlist files are read on
// workers, one after another from one queue; other large lists parse on workers.
// Ownership: a child QObject of the view model; owns the stage save timer, the
// sidebar's search, the sync-folder writer and the schedule rules' list model.
// The store, the Xtream and the discovery services are the application's.
// Error contract: nothing throws; failures reach the user as toastRequested.

#include "NimbLanguage.h"
#include "NimbTVViewModelTypes.h"
#include "TVActiveProfileFacts.h"
#include "ScheduledDVRRule.h"
#include "TVCatchUpDigest.h"
#include "TVDeletionUndoStack.h"
#include "TVLibraryCardListModels.h"
#include "TVLibraryInputs.h"
#include "TVProfile.h"
#include "TVSavedPhraseNote.h"
#include "TVScheduleRules.h"
#include "TVSidebarSearchController.h"
#include "TVStageChannel.h"
#include "TVTimerSource.h"
#include "WorldIPTVCatalogSnapshot.h"
#include "XMLTVGuide.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QTimer;
class NimbAppLogger;
class TVProfileStore;
class TVSyncFolderWriter;
class XtreamAndXMLTVService;
class YouTubeDiscoveryService;
struct TVPlaylistDownloadLimits;
struct TVPlaylistDownloadResult;
struct TVPlaylistImportResult;
struct TVPlaylistRead;

class TVLibraryController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList profiles READ profilesQml NOTIFY profilesChanged)
    Q_PROPERTY(QUuid activeProfileID READ activeProfileID WRITE setActiveProfileID NOTIFY activeProfileIDChanged)
    // The active profile's summary, counts and groups (TVActiveProfileFacts).
    Q_PROPERTY(QVariantMap activeProfile READ activeProfileQml NOTIFY activeProfileChanged)
    Q_PROPERTY(int channelCount READ channelCount NOTIFY channelCountChanged)
    Q_PROPERTY(int iptvChannelCount READ iptvChannelCount NOTIFY iptvChannelCountChanged)
    Q_PROPERTY(int deadIPTVChannelCount READ deadIPTVChannelCount NOTIFY deadIPTVChannelCountChanged)
    Q_PROPERTY(QStringList availableCategoryGroups READ availableCategoryGroups NOTIFY availableCategoryGroupsChanged)
    Q_PROPERTY(QStringList watchedVideoIDs READ watchedVideoIDs NOTIFY watchedVideoIDsChanged)
    Q_PROPERTY(QStringList dislikedVideoIDs READ dislikedVideoIDs NOTIFY dislikedVideoIDsChanged)
    Q_PROPERTY(QVariant favoritePrograms READ favoriteProgramsQml NOTIFY favoriteProgramsChanged)
    Q_PROPERTY(QVariant scheduledRecordings READ scheduledRecordingsQml NOTIFY scheduledRecordingsChanged)
    Q_PROPERTY(QVariant savedNotes READ savedNotesQml NOTIFY savedNotesChanged)
    Q_PROPERTY(QString xmltvURLString READ xmltvURLStringQml NOTIFY xmltvURLStringChanged)
    Q_PROPERTY(QString syncFolderPath READ syncFolderPathQml NOTIFY syncFolderPathChanged)
    Q_PROPERTY(QVariant activeCatchUpDigest READ activeCatchUpDigestQml WRITE setActiveCatchUpDigestQml
                   NOTIFY activeCatchUpDigestChanged)
    Q_PROPERTY(QVariant xmltvScheduleIndex READ xmltvScheduleIndexQml NOTIFY xmltvScheduleIndexChanged)
    Q_PROPERTY(bool isLoadingXMLTV READ isLoadingXMLTV NOTIFY isLoadingXMLTVChanged)
    Q_PROPERTY(bool isLoadingXtream READ isLoadingXtream NOTIFY isLoadingXtreamChanged)
    Q_PROPERTY(QVariant pendingPINPrompt READ pendingPINPromptQml NOTIFY pendingPINPromptChanged)
    // The sidebar's channel search over the active profile and the world catalog.
    Q_PROPERTY(TVSidebarSearchController *sidebarSearch READ sidebarSearch CONSTANT)
    // The schedule rules, as the sidebar's card lists them.
    Q_PROPERTY(TVScheduleRuleListModel *scheduleRulesModel READ scheduleRulesModel CONSTANT)

public:
    // What the controller reads from the other areas (TVLibraryInputs.h).
    using Inputs = TVLibraryInputs;

    TVLibraryController(TVProfileStore *store, XtreamAndXMLTVService *xtreamService,
                        YouTubeDiscoveryService *discovery, const TVLibrarySnapshot &snapshot,
                        QObject *parent = nullptr);
    ~TVLibraryController() override;

    // ---- What the other areas hand in ----
    void setInputs(Inputs inputs) { m_in = std::move(inputs); }
    // The library's messages and its sidebar search speak it.
    void setLanguage(NimbLanguage language);
    // The clock that dates notes, imports and PIN lock-outs and the timers of
    // the schedule loop; a running loop restarts on the new ones.
    void setClock(std::function<QDateTime()> clock, std::shared_ptr<TVTimerSource> timers);
    // Stops the schedule loop and the stage's pending save (the caller writes
    // the library synchronously after this).
    void tearDown();

    // ---- The profiles ----
    // The profiles, the active one on the stage's channels: the list takes them
    // when it is read (a copy of its profile records at most, never of a
    // channel), so a copy a caller changes and writes back holds them.
    const QList<TVProfile> &profiles() const;
    // A write settles the stage: it follows what the write did to the active
    // profile (another profile when the active one is gone).
    void setProfiles(const QList<TVProfile> &value);
    QVariantList profilesQml() const;
    const QUuid &activeProfileID() const { return m_activeProfileID; }
    void setActiveProfileID(const QUuid &value);
    int activeProfileIndex() const;
    // The active profile with the stage's channels; a fresh default profile
    // when there are none.
    TVProfile activeProfile() const;
    QList<TVChannel> channels() const { return activeProfile().channels; }
    // Applies a change to the active profile: copies it (with the stage's
    // channels), changes the copy, renumbers its channels, stores it back and
    // saves. Nothing when there are no profiles.
    void writeBackActiveProfile(const std::function<void(TVProfile &)> &change);
    // id, name, iconName, accentHex, hasPIN, channelCount, activeChannelID,
    // lastChannelID: what the views show of a profile.
    static QVariantMap profileSummaryQml(const TVProfile &profile);
    // The active profile as the views read it, kept as published last and
    // worked out again on every change of the profiles, the active id or the
    // stage's channels.
    const TVActiveProfileFacts &activeProfileFacts() const { return m_activeProfileFacts; }
    QVariantMap activeProfileQml() const { return m_activeProfileFacts.summary; }
    int channelCount() const { return m_activeProfileFacts.channelCount; }
    int iptvChannelCount() const { return m_activeProfileFacts.iptvChannelCount; }
    int deadIPTVChannelCount() const { return m_activeProfileFacts.deadIPTVChannelCount; }

    // ---- The stage's channel within the active profile ----
    const TVStageChannel &stageChannel() const { return m_stage; }
    // A tune moved the stage: nothing is copied; the library file gets the
    // stage's channels from one save stageSaveDelayMs after the first move of
    // a burst.
    void recordStageChannel(const TVStageChannel &stage);
    static constexpr int stageSaveDelayMs = 250;

    // ---- Persistence ----
    // Hands the current library to the store for a debounced write, then
    // refreshes the sync-folder copy.
    void persistLibrary(double debounceSeconds = 0.25);
    // The library as written: every member with the list caps applied.
    TVLibrarySnapshot makeLibrarySnapshot() const;
    // The profiles as every file written from the library holds them: a
    // channel under a running check keeps the verdict it had before; the
    // active profile remembers the stage's channels.
    QList<TVProfile> profilesForWriting() const;

    // ---- Histories and favourite programmes ----
    // Oldest first, each id once; the file keeps the newest 400 watched and
    // 300 disliked ids.
    const QStringList &watchedVideoIDs() const { return m_watchedVideoIDs; }
    void setWatchedVideoIDs(const QStringList &value);
    const QStringList &dislikedVideoIDs() const { return m_dislikedVideoIDs; }
    void setDislikedVideoIDs(const QStringList &value);
    // Adds the id as the newest entry of its history (an earlier entry moves).
    void recordWatchedVideoID(const QString &id);
    void recordDislikedVideoID(const QString &id);
    const QList<TVProgram> &favoritePrograms() const { return m_favoritePrograms; }
    void setFavoritePrograms(const QList<TVProgram> &value);
    QVariant favoriteProgramsQml() const { return QVariant::fromValue(m_favoritePrograms); }

    // ---- Imports (TVLibraryController+Imports.cpp); every message is a toast ----
    // Asks the views for the open panel (importM3UPanelRequested).
    Q_INVOKABLE void presentImportM3UPanel();
    // Files wait in one queue and are read one after another off the window's
    // thread, a batch at a time (TVPlaylistImportBatch); each batch is one write
    // and one toast. The heap is trimmed once the queue is empty. A lone file of
    // at most TVPlaylistImport::backgroundBytes that finds the queue empty is
    // imported within the call instead.
    Q_INVOKABLE void importM3UFile(const QUrl &fileURL);
    void importM3UFiles(const QList<QUrl> &fileURLs);
    // Files still waiting to be read, and whether the queue is being worked.
    qsizetype pendingPlaylistFiles() const { return m_pendingPlaylistFiles.size(); }
    bool isImportingPlaylistFiles() const { return m_importingPlaylistFiles; }
    Q_INVOKABLE void importM3UContent(const QString &text);
    // Only http(s) addresses are fetched, with a time-out, a size cap and a status check.
    Q_INVOKABLE void importM3UFromURLString(const QString &typed);
    // An http(s) address given from outside: a channel list is imported; an HLS
    // stream playlist, audio or video becomes a stream channel exactly as the
    // same text typed into addChannels would (so do YouTube and live-platform
    // pages, without a download).
    Q_INVOKABLE void openAddress(const QString &address);
    Q_INVOKABLE void addChannels(const QString &text, bool forceLive = false, bool autoTuneFirst = true);
    // Bounds of the playlist download and of a playlist file read (tests shorten them).
    void setPlaylistDownloadLimits(int timeoutMs, qint64 maxBytes);
    // Subscriptions import and history reset (+FolderSync.cpp).
    Q_INVOKABLE void presentImportYouTubeSubscriptionsCSVPanel();
    Q_INVOKABLE void importYouTubeSubscriptionsCSV(const QUrl &fileURL);
    Q_INVOKABLE void clearWatchAndDislikeHistory();
    static constexpr int maxSubscriptionsPerImport = 40;

    // ---- Xtream, XMLTV and local folders (+Sources.cpp) ----
    // Guide loads (by address or file) run one at a time: a newer one cancels
    // the older, whose result is dropped.
    Q_INVOKABLE void importXtreamServer(
        const QString &serverURL, const QString &username, const QString &password, bool autoLoadXMLTV);
    Q_INVOKABLE void presentImportXMLTVFilePanel();
    Q_INVOKABLE void loadXMLTVFile(const QUrl &fileURL);
    // The limits a guide file is read with (the parser's own by default; tests
    // read in small pieces on one thread).
    void setGuideFileLimits(const XMLTVParser::Limits &limits) { m_guideFileLimits = limits; }
    Q_INVOKABLE void loadXMLTVURL(const QString &urlString) { loadXMLTV(urlString, false); }
    QCoro::Task<void> loadXMLTV(QString urlString, bool silent);
    std::optional<XMLTVChannelSchedule> xmltvSchedule(const TVChannel &channel) const;
    Q_INVOKABLE void presentAddLocalFolderChannelPanel();
    Q_INVOKABLE void addLocalFolderChannel(const QUrl &folderURL);
    static constexpr int xtreamImportLimit = 2000;
    static constexpr int localFolderVideoLimit = 80;
    const std::optional<QString> &xmltvURLString() const { return m_xmltvURLString; }
    void setXmltvURLString(const std::optional<QString> &value);
    QString xmltvURLStringQml() const { return m_xmltvURLString.value_or(QString()); }
    const TVXMLTVScheduleIndex &xmltvScheduleIndex() const { return m_xmltvScheduleIndex; }
    void setXmltvScheduleIndex(const TVXMLTVScheduleIndex &value);
    QVariant xmltvScheduleIndexQml() const { return QVariant::fromValue(m_xmltvScheduleIndex); }
    bool isLoadingXMLTV() const { return m_isLoadingXMLTV; }
    bool isLoadingXtream() const { return m_isLoadingXtream; }

    // ---- Channel edits (+Edits.cpp), on the active profile ----
    Q_INVOKABLE void moveChannel(const QUuid &id, int direction);
    Q_INVOKABLE void toggleChannelFavorite(const QUuid &id);
    void updateChannelFilter(const QUuid &id, const TVChannelFilter &filter, bool refreshImmediately);
    // The filter by raw values (QML); an unknown raw value changes nothing.
    Q_INVOKABLE void updateChannelFilterRaw(const QUuid &id, const QString &duration, const QString &freshness,
                                            const QString &language, const QString &quality,
                                            bool sponsorBlockEnabled, bool refreshImmediately);
    Q_INVOKABLE void refreshChannel(const QUuid &id, bool autoPlay = false);
    Q_INVOKABLE void removeChannel(const QUuid &id);

    // ---- Channel packs (+Packs.cpp) ----
    // An import merges without removing anything, leaves out stream addresses
    // that are not http(s) and header values with control characters (counted
    // in its toast), saves and restarts the schedule loop. Files are read,
    // decoded and merged off the GUI thread.
    Q_INVOKABLE void presentExportNimbTVBundlePanel();
    Q_INVOKABLE void exportNimbTVBundle(const QUrl &fileURL);
    Q_INVOKABLE void presentImportNimbTVBundlePanel();
    Q_INVOKABLE void importNimbTVBundleFile(const QUrl &fileURL);
    QCoro::Task<void> importNimbTVBundle(QUrl fileURL);
    // What importing the file would add now, or why it cannot be; changes nothing.
    QCoro::Task<TVPackCheck> checkNimbTVBundleFile(QUrl fileURL) const;
    // Packs larger than this are refused unread.
    static constexpr qint64 maxPackBytes = qint64(64) * 1024 * 1024;

    // ---- Profiles (TVLibraryController+Profiles.cpp) ----
    // switchProfile asks no PIN; requestSwitchProfile honours the lock.
    Q_INVOKABLE void switchProfile(const QUuid &id);
    void createProfile(const QString &name, const QString &iconName, const QString &accentHex,
                       const QList<std::pair<QString, bool>> &initialTopics = {});
    Q_INVOKABLE void createProfileNamed(const QString &name, const QString &iconName, const QString &accentHex);
    Q_INVOKABLE void deleteProfile(const QUuid &id);
    // Heals the saved channels of every profile with a synced catalog; the number healed.
    qint64 healAllProfilesWithCatalog(const WorldIPTVCatalogSnapshot &snapshot);
    // Adds a profile; it becomes the active one unless the active profile is
    // PIN-locked. True when it became active. Saves.
    bool addProfile(const TVProfile &profile);
    // Puts back a removal of the library's (channels, a profile, a rule, a
    // scheduled recording, a note) and saves; false for any other item or
    // when nothing could be restored.
    bool restoreDeletion(const TVDeletedItem &item);

    // ---- PIN locks (+Profiles.cpp) ----
    // PINs are four digits; any decimal digit form is stored and compared as
    // ASCII. Unlocking, and every PIN-guarded change, goes through
    // pendingPINPrompt; wrong PINs lock the prompt out for a while.
    Q_INVOKABLE void setProfilePIN(const QUuid &profileID, const QString &pin);
    void setProfilePIN(const QUuid &profileID, const std::optional<QString> &pin);
    Q_INVOKABLE void requestSwitchProfile(const QUuid &id);
    Q_INVOKABLE bool verifyPendingPIN(const QString &typed);
    Q_INVOKABLE void cancelPendingPINPrompt() { setPendingPINPrompt(std::nullopt); }
    // The four ASCII digits of a typed PIN, or none when it does not hold
    // exactly four decimal digits (other characters are dropped).
    static std::optional<QString> normalizedPIN(const QString &typed);
    static constexpr int pinAttemptsBeforeLockout = 5;
    static constexpr int pinLockoutBaseSeconds = 30;
    const std::optional<PendingPINPrompt> &pendingPINPrompt() const { return m_pendingPINPrompt; }
    void setPendingPINPrompt(const std::optional<PendingPINPrompt> &value);
    QVariant pendingPINPromptQml() const { return m_pendingPINPrompt ? QVariant::fromValue(m_pendingPINPrompt) : QVariant(); }
    // Runs `action` in the target profile: now when it is active, else after a
    // plain switch (group filter cleared, saved); when the profile being left
    // is locked, only once its PIN was entered.
    void performCrossProfileGuarded(const QUuid &targetProfileID, std::function<void()> action);
    // Runs `leave` now, or once the PIN of the locked active profile was
    // entered; a dismissed prompt drops it.
    void leaveActiveProfileGuarded(std::function<void()> leave);

    // ---- Notes and the catch-up digest (+Notes.cpp) ----
    // The exports ask the views for a save panel; the chosen file comes back
    // through writePhraseNotesExport and is written atomically.
    Q_INVOKABLE void saveCurrentPhraseNote(const QString &customComment = QString());
    Q_INVOKABLE void showCatchUpDigest();
    Q_INVOKABLE void deletePhraseNote(const QUuid &id);
    Q_INVOKABLE void exportPhraseNotesMarkdown();
    Q_INVOKABLE void exportPhraseNotesJSON();
    Q_INVOKABLE void writePhraseNotesExport(const QUrl &fileURL, bool json);
    const QList<TVSavedPhraseNote> &savedNotes() const { return m_savedNotes; }
    void setSavedNotes(const QList<TVSavedPhraseNote> &value);
    QVariant savedNotesQml() const { return QVariant::fromValue(m_savedNotes); }
    const std::optional<BroadcastCatchUpDigest> &activeCatchUpDigest() const { return m_activeCatchUpDigest; }
    void setActiveCatchUpDigest(const std::optional<BroadcastCatchUpDigest> &value);
    QVariant activeCatchUpDigestQml() const;
    // Only the controller builds digests: a view's write can only close one.
    void setActiveCatchUpDigestQml(const QVariant &value);

    // ---- Folder sync (+FolderSync.cpp) ----
    // A folder's sync file is read before anything is written into that
    // folder, and a file that cannot be read or decoded is never overwritten.
    Q_INVOKABLE void presentSelectSyncFolderPanel();
    Q_INVOKABLE void chooseSyncFolder(const QUrl &folderURL);
    Q_INVOKABLE void syncNow() { syncWithFolder(false); }
    Q_INVOKABLE void clearSyncFolder();
    void syncWithFolder(bool silent);
    // The writer of the sync copy (created on first use); tests wait on it.
    TVSyncFolderWriter *syncFolderWriter();
    const std::optional<QString> &syncFolderPath() const { return m_syncFolderPath; }
    void setSyncFolderPath(const std::optional<QString> &value);
    QString syncFolderPathQml() const { return m_syncFolderPath.value_or(QString()); }

    // ---- Daily rules, scheduled recordings and the schedule loop (+Schedules.cpp) ----
    // A rule switches to a profile (radio mode on or off) at hour:minute local
    // time, once a day; a scheduled recording records a channel daily. The
    // loop runs every 30 s on the timer source while an entry is enabled,
    // first pass at once; every entry due in a pass fires. Adding or enabling
    // a rule while the active profile is PIN-locked asks its PIN.
    Q_INVOKABLE void addScheduleRule(int hour, int minute, const QUuid &targetProfileID, bool enableRadioMode);
    Q_INVOKABLE void toggleScheduleRule(const QUuid &id);
    Q_INVOKABLE void deleteScheduleRule(const QUuid &id);
    Q_INVOKABLE void addScheduledDVR(int hour, int minute, int durationMinutes, const QUuid &channelID);
    Q_INVOKABLE void toggleScheduledDVR(const QUuid &id);
    Q_INVOKABLE void deleteScheduledDVR(const QUuid &id);
    // A due recording: skipped for the day (logged) while the recorder cannot
    // take it or its channel is gone, else handed on (scheduledRecordingDue).
    void executeScheduledDVRRule(const ScheduledDVRRule &rule);
    // Restarts the loop on the current entries (stopped when none is enabled).
    void refreshScheduleLoop();
    bool isScheduleLoopRunning() const { return bool(m_scheduleLoopTask); }
    // Keys ("day::rule") of the entries fired; each fires once a day.
    const QSet<QString> &triggeredScheduleKeys() const { return m_triggeredScheduleKeys; }
    static constexpr int scheduleLoopPeriodMs = 30000;
    const QList<TVScheduleRule> &scheduleRules() const { return m_scheduleRules; }
    void setScheduleRules(const QList<TVScheduleRule> &value);
    const QList<ScheduledDVRRule> &scheduledRecordings() const { return m_scheduledRecordings; }
    void setScheduledRecordings(const QList<ScheduledDVRRule> &value);
    QVariant scheduledRecordingsQml() const { return QVariant::fromValue(m_scheduledRecordings); }
    TVScheduleRuleListModel *scheduleRulesModel() const { return m_scheduleRulesModel; }

    // ---- The sidebar's search (TVSidebarSearchController) ----
    TVSidebarSearchController *sidebarSearch() const { return m_sidebarSearch; }
    // The active profile's category groups (TVActiveProfileFacts::categoryGroupsOf).
    QStringList availableCategoryGroups() const { return m_activeProfileFacts.categoryGroups; }

signals:
    void profilesChanged();
    void activeProfileIDChanged();
    void activeProfileChanged();
    void channelCountChanged();
    void iptvChannelCountChanged();
    void deadIPTVChannelCountChanged();
    void availableCategoryGroupsChanged();
    // The stage moved to another channel of the active profile (or its last
    // channel changed); the profiles themselves did not change.
    void stageChannelChanged();
    void watchedVideoIDsChanged();
    void dislikedVideoIDsChanged();
    void favoriteProgramsChanged();
    void scheduleRulesChanged();
    void scheduledRecordingsChanged();
    void savedNotesChanged();
    void xmltvURLStringChanged();
    void syncFolderPathChanged();
    void activeCatchUpDigestChanged();
    void xmltvScheduleIndexChanged();
    void isLoadingXMLTVChanged();
    void isLoadingXtreamChanged();
    void pendingPINPromptChanged();

    // ---- What it asks of the other areas ----
    void toastRequested(const QString &message, bool isError);
    void deletionRecorded(const TVDeletedItem &item, const QString &en, const QString &tr);
    // Tune a channel of the active profile on the main stage.
    void channelTuneRequested(const QUuid &id, std::optional<int> programIndex, bool fromBeginning);
    // The stage has no channel left to play: stop it and clear its overlays.
    void stageClearRequested();
    // A profile switch leaves any multiview wall for the single layout.
    void singleLayoutRequested();
    // The channel list's group filter no longer applies (another profile).
    void categoryGroupResetRequested();
    // Channels came in: the channel list shows the profile's channels.
    void importedChannelsShowRequested();
    void remoteOverlayRequested();
    // The guide's busy mark (a refresh, a playlist download, a folder scan).
    void guideRefreshBusyRequested(bool busy);
    void neighborPrefetchRequested();
    // A daily rule wants radio mode on or off.
    void radioModeRequested(bool on);
    // A scheduled recording is due and its channel found: start it.
    void scheduledRecordingDue(const ScheduledDVRRule &rule, const TVChannel &channel);
    // A chooser or save panel for the shell, and the playlist's open panel.
    void filePanelRequested(const TVFilePanelRequest &request);
    void importM3UPanelRequested(const QString &title, const QStringList &nameFilters);

private:
    QString t(const QString &en, const QString &tr) const;
    QDateTime now() const;
    NimbAppLogger &logger() const;
    void toast(const QString &message, bool isError = false) { emit toastRequested(message, isError); }
    void requestTune(const QUuid &id, std::optional<int> programIndex = std::nullopt, bool fromBeginning = false);
    void refreshActiveProfileFacts();
    void setIsLoadingXMLTV(bool value);
    // A guide file's load shows the guide read so far while it reads on (the
    // guide before it kept aside); a load that fails or gives way to another
    // puts the guide before it back.
    void showGuideSoFar(const TVXMLTVScheduleIndex &index);
    void dropGuideSoFar();
    void setIsLoadingXtream(bool value);
    void writeSyncFolderBundleIfConfigured();
    QList<MultiviewMosaicPreset> mosaicPresets() const;
    void setMosaicPresets(const QList<MultiviewMosaicPreset> &presets);
    QCoro::Task<bool> populateChannelIfNeeded(QUuid channelID, bool forceRefresh);
    // Imports.
    QCoro::Task<void> runPlaylistImport(QCoro::Task<TVPlaylistRead> reading);
    QCoro::Task<void> runPlaylistFileQueue();
    // Merges read lists into the active profile in one write (`merging` gets
    // its channels) and tells the user; false when there is no profile.
    bool applyPlaylistImport(const std::function<TVPlaylistImportResult(QList<TVChannel>)> &merging,
                             qsizetype linesWithInvalidUTF8);
    QCoro::Task<void> runPlaylistDownload(QUrl url);
    QCoro::Task<void> runAddressOpen(QUrl url);
    TVPlaylistDownloadLimits playlistDownloadLimits() const;
    void showDownloadFailure(const QUrl &url, const QString &en, const QString &tr,
                             const TVPlaylistDownloadResult &result);
    QCoro::Task<void> runBackgroundProgramFill(QList<QUuid> ids);
    QCoro::Task<void> runChannelRefresh(QUuid id, bool autoPlay);
    QCoro::Task<void> runXtreamImport(QString serverURL, QString username, QString password, bool autoLoadXMLTV);
    QCoro::Task<void> runXMLTVFileLoad(TVTaskHandle token, QString path);
    QCoro::Task<void> runLocalFolderScan(QUrl folderURL);
    // Profiles and PINs.
    void performDeleteProfile(const QUuid &id);
    void applyProfilePIN(const QUuid &profileID, const std::optional<QString> &pin);
    bool refusePINWhileLockedOut();
    // Runs `action` at once when none of `owners` is locked; otherwise asks the
    // PIN of each locked one in turn (titles name the owner and `what`).
    void runAfterPINs(QList<QUuid> owners, const QString &whatEn, const QString &whatTr,
                      std::function<void()> action);
    void switchProfileAndRun(const QUuid &targetProfileID, const std::function<void()> &action);
    void presentPhraseNotesExportPanel(const QString &title, const QString &proposedName,
                                       const QString &nameFilter, bool json);
    // Schedules.
    void guardScheduleChange(std::function<void(TVLibraryController &)> change);
    bool hasEnabledScheduleEntries() const;
    void runSchedulePass();
    QCoro::Task<void> runScheduleLoop(TVTaskHandle token);
    void applyScheduledRule(const TVScheduleRule &rule);

    Inputs m_in;
    TVProfileStore *m_store = nullptr;
    XtreamAndXMLTVService *m_xtreamService = nullptr;
    YouTubeDiscoveryService *m_discovery = nullptr;
    NimbLanguage m_language{};
    std::function<QDateTime()> m_clock;
    std::shared_ptr<TVTimerSource> m_timers;

    // Takes the stage's channels when read (profiles()). Not mutable: a const
    // member that walked a mutable list would detach it from its sharers.
    QList<TVProfile> m_profiles{};
    QUuid m_activeProfileID{};
    // The active profile's channel on the stage and the one before it; the
    // library records them through the save the timer runs after a tune.
    TVStageChannel m_stage;
    QTimer *m_stageSaveTimer = nullptr;
    TVActiveProfileFacts m_activeProfileFacts;
    QStringList m_watchedVideoIDs{};
    QStringList m_dislikedVideoIDs{};
    QList<TVProgram> m_favoritePrograms{};
    QList<TVScheduleRule> m_scheduleRules{};
    QList<ScheduledDVRRule> m_scheduledRecordings{};
    QList<TVSavedPhraseNote> m_savedNotes{};
    std::optional<QString> m_xmltvURLString{};
    std::optional<QString> m_syncFolderPath{};
    std::optional<BroadcastCatchUpDigest> m_activeCatchUpDigest{};
    TVXMLTVScheduleIndex m_xmltvScheduleIndex{};
    // The guide before the one a file load shows so far; absent otherwise.
    std::optional<TVXMLTVScheduleIndex> m_guideBeforeLoad{};
    XMLTVParser::Limits m_guideFileLimits{};
    bool m_isLoadingXMLTV = false;
    bool m_isLoadingXtream = false;
    std::optional<PendingPINPrompt> m_pendingPINPrompt{};
    TVScheduleRuleListModel *m_scheduleRulesModel = nullptr;

    TVTaskHandle m_scheduleLoopTask;
    TVTaskHandle m_guideLoadTask;
    QSet<QString> m_triggeredScheduleKeys;
    TVSyncFolderWriter *m_syncWriter = nullptr;
    // The sync folder whose file was read (or found missing) this session;
    // only that folder receives writes.
    QString m_syncFolderReadPath;
    // Set only by tests; otherwise TVPlaylistDownloadLimits' defaults hold.
    std::optional<int> m_playlistDownloadTimeoutMs;
    std::optional<qint64> m_playlistDownloadMaxBytes;
    // Playlist files waiting to be read, in the order they came.
    QStringList m_pendingPlaylistFiles;
    bool m_importingPlaylistFiles = false;

    // Reads the profiles; made last in the constructor.
    TVSidebarSearchController *m_sidebarSearch = nullptr;
};
