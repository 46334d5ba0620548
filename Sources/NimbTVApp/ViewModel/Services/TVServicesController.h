#pragma once
// TVServicesController: the services around the stage and what they publish.
// It owns the update check and install (its progress, the release on offer,
// the staged image), the phone remote server's state (address, code, QR code)
// with the state record the page polls and the command words it posts, the
// IPTV health check of the active profile (its progress, answer times and the
// verdicts to save while it runs), recording through the recorder with the
// recordings list, the comfort settings with their toggles (the library file
// holds them; the view model hands them to it and back), and programme feedback.
//
// The library, the stage and the other areas are read through the Inputs the
// view model installs, and written through the writers among them; what the
// services ask of the other areas goes out as signals the view model connects
// in one place (toasts, a save, a deletion to undo, panels and alerts, and
// every command of the phone remote that acts on the stage, which reaches the
// same operations as the keys).
//
// Every setter compares before it emits; each property has its own notify.
//
// Threading: GUI thread only. Checks, installs, scans and recording starts are
// QCoro coroutines on the GUI thread holding the object through a QPointer
// (and, where they can be replaced, their own TVTaskHandle); after every wait
// they end without effect when either is gone or cancelled. The phone server
// calls the state provider and the command handler on the GUI thread.
// Ownership: owned by the view model (a child QObject); the services it is
// given and the primary slot are not its own (non-owning, never replaced).
// Error contract: nothing throws; failures reach the user as toasts (error
// toasts for refusals and failed starts) or alerts.

#include "IPTVHealthService.h"
#include "NimbAppVersion.h"
#include "NimbLanguage.h"
#include "NimbTVViewModelTypes.h"
#include "TVAudioProcessor.h"
#include "TVComfortSettings.h"
#include "TVDeletionUndoStack.h"
#include "TVPhoneRemotePage.h"
#include "TVPhoneRemoteLists.h"
#include "TVPlaybackRecords.h"
#include "TVProfile.h"
#include "TVRecordedFile.h"
#include "TVRecordingOutcome.h"
#include "TVReleaseFeed.h"
#include "WorldIPTVCatalogService.h"
#include "WorldIPTVCatalogSnapshot.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QVariant>

#include <exception>
#include <functional>
#include <optional>

class NimbAppLogger;
class NimbTVUpdateService;
class PhoneRemoteServer;
class QTimer;
class TVRecorderService;
class TVSlotPlayer;
class YouTubeDiscoveryService;

class TVServicesController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isCheckingUpdates READ isCheckingUpdates NOTIFY isCheckingUpdatesChanged)
    Q_PROPERTY(QString updateStatusStep READ updateStatusStepQml NOTIFY updateStatusStepChanged)
    Q_PROPERTY(QString updateSummaryMessage READ updateSummaryMessageQml NOTIFY updateSummaryMessageChanged)
    Q_PROPERTY(QDateTime updateLastCheckedAt READ updateLastCheckedAtQml NOTIFY updateLastCheckedAtChanged)
    Q_PROPERTY(QVariant availableAppUpdate READ availableAppUpdateQml NOTIFY availableAppUpdateChanged)
    Q_PROPERTY(QUrl downloadedAppUpdateFileURL READ downloadedAppUpdateFileURLQml NOTIFY downloadedAppUpdateFileURLChanged)
    Q_PROPERTY(bool isDownloadingOrInstallingAppUpdate READ isDownloadingOrInstallingAppUpdate
                   NOTIFY isDownloadingOrInstallingAppUpdateChanged)
    Q_PROPERTY(bool isUpdateBannerDismissed READ isUpdateBannerDismissed WRITE setIsUpdateBannerDismissed
                   NOTIFY isUpdateBannerDismissedChanged)
    Q_PROPERTY(bool isPhoneRemoteRunning READ isPhoneRemoteRunning NOTIFY isPhoneRemoteRunningChanged)
    Q_PROPERTY(QString phoneRemoteURL READ phoneRemoteURLQml NOTIFY phoneRemoteURLChanged)
    Q_PROPERTY(QString phoneRemotePIN READ phoneRemotePIN NOTIFY phoneRemotePINChanged)
    Q_PROPERTY(QVariant phoneRemoteQRImage READ phoneRemoteQRImageQml NOTIFY phoneRemoteQRImageChanged)
    Q_PROPERTY(bool isCheckingIPTVHealth READ isCheckingIPTVHealth NOTIFY isCheckingIPTVHealthChanged)
    Q_PROPERTY(QVariant iptvLatenciesMs READ iptvLatenciesMsQml NOTIFY iptvLatenciesMsChanged)
    Q_PROPERTY(QVariant recordedFiles READ recordedFilesQml NOTIFY recordedFilesChanged)
    Q_PROPERTY(bool isRefreshingRecordings READ isRefreshingRecordings NOTIFY isRefreshingRecordingsChanged)
    // The comfort settings as the views read them.
    Q_PROPERTY(QVariantMap settings READ settingsQml NOTIFY settingsChanged)

public:
    using ProfileChange = std::function<void(TVProfile &)>;
    using CatalogSync = std::function<QCoro::Task<std::optional<WorldIPTVCatalogSyncResult>>(
        bool forceRefresh, bool silent, TVTaskHandle token, bool userInitiated)>;

    // What the services read and write of the other areas. The view model
    // installs them once; a reader left empty reads as nothing, a writer left
    // empty writes nothing.
    struct Inputs
    {
        // The library.
        std::function<QList<TVProfile>()> profiles;
        std::function<QUuid()> activeProfileID;
        std::function<TVProfile()> activeProfile;
        std::function<std::optional<TVChannel>()> activeChannel;
        std::function<std::optional<TVProgram>()> activeProgram;
        std::function<QList<TVProgram>()> favoritePrograms;
        // Change the active profile (one publish, one save); replace every profile (no save).
        std::function<void(const ProfileChange &)> writeBackActiveProfile;
        std::function<void(const QList<TVProfile> &)> replaceProfiles;
        std::function<void(const QList<TVProgram> &)> storeFavoritePrograms;
        std::function<void(const QString &)> recordDislikedVideoID;
        // The stage.
        std::function<std::optional<WorldIPTVChannel>()> stageWorldChannel;
        std::function<int()> stageWorldStreamIndex;
        std::function<std::optional<QUrl>()> stageWebPage;
        std::function<QString()> playbackSpeedText;
        std::function<TVAudioDSPConfig()> audioDSPConfig;
        // The multiview walls.
        std::function<TVSlotPlayer *()> focusedSlot;
        std::function<int()> focusedSlotIndex;
        std::function<QList<TVSlotPlayer *>()> secondarySlots;
        std::function<TVSlotWorldChannelMap()> slotWorldChannels;
        std::function<MultiviewLayout()> multiviewLayout;
        std::function<QList<MultiviewMosaicPreset>()> mosaicPresets;
        // The chrome's badges (none: off).
        std::function<std::optional<QString>()> sleepBadge;
        std::function<std::optional<QString>()> autoZapBadge;
        // The world catalog.
        std::function<std::optional<WorldIPTVCatalogSnapshot>()> worldCatalog;
        std::function<std::optional<QString>()> catalogURL;
        CatalogSync syncCatalog;
        std::function<std::optional<WorldIPTVChannel>(const QString &entryID)> worldChannelForEntry;
        // The clock and the words for a discovery failure.
        std::function<QDateTime()> now;
        std::function<QString(const std::exception_ptr &)> discoveryFailureText;
    };

    // The services, in the view model's order; any may be null (its feature
    // then does nothing).
    struct Services
    {
        PhoneRemoteServer *phoneServer = nullptr;
        IPTVHealthService *healthService = nullptr;
        NimbTVUpdateService *updateService = nullptr;
        TVRecorderService *recorder = nullptr;
        YouTubeDiscoveryService *discovery = nullptr;
    };

    TVServicesController(Services services, NimbAppLogger &logger, QObject *parent = nullptr);
    ~TVServicesController() override;

    // ---- What the other areas hand in ----
    void setInputs(Inputs inputs) { m_in = std::move(inputs); }
    void setPrimarySlot(TVSlotPlayer *slot) { m_primarySlot = slot; }
    void setLanguage(NimbLanguage language) { m_language = language; }
    // Cancels the health check (putting back the verdicts it had not
    // replaced yet) and stops the phone server. A check the user started runs on.
    void tearDown();

    // ---- Update check and install (+Updates.cpp) ----
    bool isCheckingUpdates() const { return m_isCheckingUpdates; }
    const std::optional<QString> &updateStatusStep() const { return m_updateStatusStep; }
    QString updateStatusStepQml() const { return m_updateStatusStep.value_or(QString()); }
    const std::optional<QString> &updateSummaryMessage() const { return m_updateSummaryMessage; }
    QString updateSummaryMessageQml() const { return m_updateSummaryMessage.value_or(QString()); }
    const std::optional<QDateTime> &updateLastCheckedAt() const { return m_updateLastCheckedAt; }
    QDateTime updateLastCheckedAtQml() const { return m_updateLastCheckedAt.value_or(QDateTime()); }
    const std::optional<NimbTVAppReleaseInfo> &availableAppUpdate() const { return m_availableAppUpdate; }
    QVariant availableAppUpdateQml() const { return QVariant::fromValue(m_availableAppUpdate); }
    const std::optional<QUrl> &downloadedAppUpdateFileURL() const { return m_downloadedAppUpdateFileURL; }
    QUrl downloadedAppUpdateFileURLQml() const { return m_downloadedAppUpdateFileURL.value_or(QUrl()); }
    bool isDownloadingOrInstallingAppUpdate() const { return m_isDownloadingOrInstallingAppUpdate; }
    bool isUpdateBannerDismissed() const { return m_isUpdateBannerDismissed; }
    void setIsUpdateBannerDismissed(bool value);
    // The two-step check: the application's newest release (downloaded and
    // verified when allowed), then the channel catalog against its manifest
    // (synced when allowed). One check at a time.
    Q_INVOKABLE void checkForUpdatesNow();
    // Once per launch, as the settings allow.
    QCoro::Task<void> performStartupUpdateChecksIfEnabled();
    // Replaces the running AppImage with the verified image of the version on
    // offer and asks the shell to quit (onRequestQuit), which relaunches it;
    // without a release on offer it checks instead.
    Q_INVOKABLE void installOrOpenAvailableAppUpdate();
    std::function<void()> onRequestQuit;
    NimbAppVersion runningAppVersion() const;
    // Replaces the version read from the build (tests).
    void setRunningAppVersion(const NimbAppVersion &version) { m_runningVersionOverride = version; }

    // ---- Phone remote (+PhoneRemote.cpp) ----
    bool isPhoneRemoteRunning() const { return m_isPhoneRemoteRunning; }
    const std::optional<QString> &phoneRemoteURL() const { return m_phoneRemoteURL; }
    QString phoneRemoteURLQml() const { return m_phoneRemoteURL.value_or(QString()); }
    const QString &phoneRemotePIN() const { return m_phoneRemotePIN; }
    const std::optional<QImage> &phoneRemoteQRImage() const { return m_phoneRemoteQRImage; }
    QVariant phoneRemoteQRImageQml() const { return QVariant::fromValue(m_phoneRemoteQRImage); }
    Q_INVOKABLE void togglePhoneRemote();
    Q_INVOKABLE void startPhoneRemote();
    Q_INVOKABLE void stopPhoneRemote();
    PhoneRemoteStateSnapshot buildPhoneRemoteSnapshot(const std::optional<QString> &message) const;
    PhoneRemoteStateSnapshot executePhoneRemoteCommand(const PhoneRemoteCommand &command);
    static constexpr int phoneRemoteQRSize = 190;

    // ---- IPTV health check and purge (+Health.cpp) ----
    // Probes the active profile's IPTV channels, six at a time; verdicts and
    // answer times are published and saved in batches (one publish and one
    // save per 250 ms). "checking" is shown while a probe runs but never
    // saved; a check replaced by another, or torn down, puts back the verdicts
    // its unfinished channels had before.
    bool isCheckingIPTVHealth() const { return m_isCheckingIPTVHealth; }
    const TVLatencyMap &iptvLatenciesMs() const { return m_iptvLatenciesMs; }
    QVariant iptvLatenciesMsQml() const { return QVariant::fromValue(m_iptvLatenciesMs); }
    Q_INVOKABLE void runIPTVHealthCheck();
    Q_INVOKABLE void purgeDeadIPTVChannels();
    // The verdict a file written now keeps for the channel: the one it had
    // before the running check for a channel still "checking".
    TVChannelHealthStatus savedHealthStatus(const TVChannel &channel) const;
    static constexpr int healthCheckConcurrency = 6;
    static constexpr int healthResultBatchMs = 250;

    // ---- Recording and the recordings list (+Recordings.cpp) ----
    // One recording at a time through the recorder; the toggle records what the
    // stage shows (the focused slot's stream, else the web player's world
    // channel) or stops the running one. A world or profile channel can be
    // recorded whether it plays or not: its catalog stream, its YouTube live
    // broadcast, or its current programme's stream. The list is scanned off the
    // GUI thread, one scan at a time (a newer one replaces the older's result).
    const QList<TVRecordedFile> &recordedFiles() const { return m_recordedFiles; }
    QVariant recordedFilesQml() const { return QVariant::fromValue(m_recordedFiles); }
    bool isRefreshingRecordings() const { return m_isRefreshingRecordings; }
    Q_INVOKABLE void toggleDVRRecording(int durationMinutes = 0);
    void startRecordingWorldChannel(const WorldIPTVChannel &channel, int durationMinutes);
    // QML entry by catalog channel id (as the other world entries); an unknown id does nothing.
    Q_INVOKABLE void startRecordingWorldChannelID(const QString &worldChannelID, int durationMinutes);
    void startRecordingProfileChannel(const TVChannel &channel, int durationMinutes);
    // The active profile's channel of that id; nothing for another id.
    Q_INVOKABLE void startRecordingProfileChannelID(const QUuid &id, int durationMinutes);
    static constexpr int worldLiveRecordingFetchLimit = 6;
    static constexpr int recordingProgramFetchLimit = 16;
    QCoro::Task<std::optional<QUrl>> stopDVRRecordingAsync();
    void beginRecordingStream(const QUrl &url, const QString &channelName, const std::optional<QString> &channelKey,
                              int durationMinutes, const QMap<QString, QString> &httpHeaders);
    void handleRecordingFinished(const TVRecordingOutcome &outcome, const QString &channelName);
    // Hands the stream to the recorder with the recording settings; its end is
    // reported through handleRecordingFinished. Throws what the recorder throws.
    void startRecorder(const QUrl &url, const QString &channelName, const std::optional<QString> &channelKey,
                       int durationMinutes, const QMap<QString, QString> &httpHeaders);
    // The stream of the channel's current programme (its first fetched one when
    // it has none); none when discovery finds nothing or fails, which `failed`
    // is told in words for the user.
    QCoro::Task<std::optional<ResolvedBroadcastStream>> resolveRecordingStream(
        TVChannel channel, std::function<void(const QString &)> failed);
    Q_INVOKABLE void presentMissingFFmpegAlert();
    QString activeRecordingChannelDisplayName() const;
    bool hasRecordableActiveBroadcast() const;
    QUrl recordingsDirectoryURL() const;
    // The folder with the home folder written as "~".
    QString recordingFolderDisplayName() const;
    void refreshRecordedFiles();
    Q_INVOKABLE void openRecordingsSidebar();
    void playRecordedFile(const TVRecordedFile &file);
    void revealRecordingInFileManager(const TVRecordedFile &file);
    Q_INVOKABLE void revealLastRecordingInFileManager();
    Q_INVOKABLE void revealRecordingsFolderInFileManager();
    void deleteRecordedFile(const TVRecordedFile &file);
    // The command the missing-ffmpeg alert offers to copy.
    static QString missingFFmpegInstallCommand() { return QStringLiteral("sudo apt install ffmpeg"); }

    // ---- Recording, performance and comfort settings (+Comfort.cpp; the folder: +Recordings.cpp) ----
    // The settings as the library holds them; storing them saves nothing.
    const TVComfortSettings &settings() const { return m_settings; }
    void setSettings(const TVComfortSettings &value);
    QVariantMap settingsQml() const;
    // Stores `value` in one field of the settings and asks for a save; false,
    // with nothing stored or saved, when the field holds it already.
    template <typename T>
    bool storeSetting(T TVComfortSettings::*field, const T &value)
    {
        if (m_settings.*field == value)
            return false;
        TVComfortSettings next = m_settings;
        next.*field = value;
        setSettings(next);
        emit librarySaveRequested();
        return true;
    }
    // Each of these stores the settings, saves and says so in a toast (the
    // opacity and the picture reset save without one).
    Q_INVOKABLE void presentChooseRecordingFolderPanel();
    Q_INVOKABLE void setRecordingFolder(const QUrl &folderURL);
    Q_INVOKABLE void resetRecordingFolderToDefault();
    void setRecordingFormat(TVRecordingFormat format);
    void setRecordingQuality(TVRecordingQuality quality);
    void setPerformanceProfile(TVPerformanceProfile profile);
    Q_INVOKABLE void setPauseVideoWhenMinimized(bool enabled);
    Q_INVOKABLE void clearLogoImageCache();
    Q_INVOKABLE void toggleSubtitles();
    // The stage plays again under the new setting.
    Q_INVOKABLE void toggleRadioMode();
    Q_INVOKABLE void togglePinOnTop();
    Q_INVOKABLE void updateWindowOpacity(double value);
    Q_INVOKABLE void resetVideoComfort();

    // ---- Programme feedback (+Feedback.cpp) ----
    Q_INVOKABLE void restartCurrentProgram();
    Q_INVOKABLE void likeCurrentProgram();
    Q_INVOKABLE void dislikeAndSkipCurrentProgram();

Q_SIGNALS:
    void isCheckingUpdatesChanged();
    void updateStatusStepChanged();
    void updateSummaryMessageChanged();
    void updateLastCheckedAtChanged();
    void availableAppUpdateChanged();
    void downloadedAppUpdateFileURLChanged();
    void isDownloadingOrInstallingAppUpdateChanged();
    void isUpdateBannerDismissedChanged();
    void isPhoneRemoteRunningChanged();
    void phoneRemoteURLChanged();
    void phoneRemotePINChanged();
    void phoneRemoteQRImageChanged();
    void isCheckingIPTVHealthChanged();
    void iptvLatenciesMsChanged();
    void recordedFilesChanged();
    void isRefreshingRecordingsChanged();
    void settingsChanged();

    // ---- Requests to the other areas ----
    void toastRequested(const QString &message, bool isError, bool allowUndo);
    void librarySaveRequested();
    // A removal already carried out and saved, for undo.
    void deletionRecorded(const TVDeletedItem &item, const QString &en, const QString &tr);
    void filePanelRequested(const TVFilePanelRequest &request);
    void alertRequested(const TVAlertRequest &request);
    void revealInFileManagerRequested(const QUrl &location, bool selectItem);
    void clipboardTextRequested(const QString &text);
    // The subtitles were switched off: the cues on screen go.
    void subtitlesSwitchedOff();
    void pinnedOnTopChanged(bool pinned);
    void windowOpacityChanged(double opacity);
    // Play again on the main stage: a world channel on a stream, or a profile channel's programme.
    void worldChannelReloadRequested(const WorldIPTVChannel &channel, int streamIndex);
    void channelReloadRequested(const QUuid &channelID, std::optional<int> programIndex);
    // The main stage gives up what it shows and waits for a local file.
    void stageClearRequested();
    // Live rewind restarts for the stage's live source (after a performance change).
    void timeshiftRestartRequested(const QUrl &streamURL, const QMap<QString, QString> &httpHeaders);
    // The sidebar opens on its recordings tab.
    void recordingsSidebarRequested();
    // What the phone remote's commands (and programme feedback) ask of the stage,
    // the walls, the chrome and the library: the operations the keys run.
    void zapRequested(int delta);
    void channelNumberRequested(int number);
    void lastChannelRequested();
    void surfRequested();
    void previousProgramRequested();
    void nextProgramRequested();
    void playPauseRequested();
    void volumeStepRequested(double step);
    void muteToggleRequested();
    void multiviewCycleRequested();
    void sleepTimerCycleRequested();
    void autoZapCycleRequested();
    void playbackRateCycleRequested();
    void frameCaptureRequested();
    void profileSwitchRequested(const QUuid &profileID);
    void channelsAddRequested(const QString &text, bool forceLive);
    void mosaicPresetLaunchRequested(const MultiviewMosaicPreset &preset);

private:
    friend struct TVServicesControllerTestAccess;

    QString t(const QString &en, const QString &tr) const;
    void showToast(const QString &message, bool isError = false, bool allowUndo = false);
    // Flips one switch of the settings, stores and saves it and shows `onText`
    // or `offText` for the new value, which it returns.
    bool toggleSetting(bool TVComfortSettings::*field, const QString &onText, const QString &offText);
    TVProfile activeProfile() const;
    std::optional<TVChannel> activeChannel() const;
    std::optional<TVProgram> activeProgram() const;
    QList<TVProfile> profiles() const;
    std::optional<WorldIPTVChannel> stageWorldChannel() const;
    std::optional<QUrl> stageWebPage() const;
    TVSlotPlayer *focusedSlot() const;
    QList<TVSlotPlayer *> secondarySlots() const;
    std::optional<WorldIPTVCatalogSnapshot> worldCatalog() const;
    std::optional<QString> catalogURL() const;
    QList<MultiviewMosaicPreset> mosaicPresets() const;
    QDateTime now() const;
    QString discoveryFailureText(const std::exception_ptr &error) const;
    void writeBackActiveProfile(const ProfileChange &change);

    void setIsCheckingUpdates(bool value);
    void setUpdateStatusStep(const std::optional<QString> &value);
    void setUpdateSummaryMessage(const std::optional<QString> &value);
    void setUpdateLastCheckedAt(const std::optional<QDateTime> &value);
    void setAvailableAppUpdate(const std::optional<NimbTVAppReleaseInfo> &value);
    void setDownloadedAppUpdateFileURL(const std::optional<QUrl> &value);
    void setIsDownloadingOrInstallingAppUpdate(bool value);
    void setIsPhoneRemoteRunning(bool value);
    void setPhoneRemoteURL(const std::optional<QString> &value);
    void setPhoneRemotePIN(const QString &value);
    void setPhoneRemoteQRImage(const std::optional<QImage> &value);
    void setIsCheckingIPTVHealth(bool value);
    void setIptvLatenciesMs(const TVLatencyMap &value);
    void setRecordedFiles(const QList<TVRecordedFile> &value);
    void setIsRefreshingRecordings(bool value);

    QCoro::Task<void> runUpdateCheck(TVTaskHandle token, bool userInitiated, bool applyCatalogUpdate,
                                     bool downloadAppUpdate);
    QCoro::Task<void> runInstall(NimbTVAppReleaseInfo release);

    // The server is off: no address, code or QR code.
    void clearPhoneRemoteState();

    QCoro::Task<void> runHealthCheckTask(TVTaskHandle token, QList<TVChannel> snapshot);
    void applyHealthVerdicts(const QList<IPTVHealthProbeResult> &results);
    void flushHealthResults();
    void restoreInterruptedHealthVerdicts();

    std::optional<QString> activeRecordingChannelKey() const;
    QCoro::Task<void> runRecordingsScan(TVTaskHandle token, QUrl folder);
    // The already-recording toast or the missing-ffmpeg alert; true when shown.
    bool refuseRecordingStart();
    QCoro::Task<void> runWorldLiveRecordingStart(WorldIPTVChannel channel, int durationMinutes);
    QCoro::Task<void> runProfileRecordingStart(TVChannel channel, int durationMinutes);

    Inputs m_in;
    Services m_services;
    NimbAppLogger *m_logger = nullptr;
    TVSlotPlayer *m_primarySlot = nullptr;
    NimbLanguage m_language = NimbLanguage::en;
    TVComfortSettings m_settings = TVComfortSettings::defaults();

    bool m_isCheckingUpdates = false;
    std::optional<QString> m_updateStatusStep;
    std::optional<QString> m_updateSummaryMessage;
    std::optional<QDateTime> m_updateLastCheckedAt;
    std::optional<NimbTVAppReleaseInfo> m_availableAppUpdate;
    std::optional<QUrl> m_downloadedAppUpdateFileURL;
    bool m_isDownloadingOrInstallingAppUpdate = false;
    bool m_isUpdateBannerDismissed = false;
    TVTaskHandle m_updateCheckTask;
    bool m_hasRunStartupUpdateCheck = false;
    std::optional<NimbAppVersion> m_runningVersionOverride;

    bool m_isPhoneRemoteRunning = false;
    std::optional<QString> m_phoneRemoteURL;
    QString m_phoneRemotePIN;
    std::optional<QImage> m_phoneRemoteQRImage;
    // The phone remote's three lists as the state record carries them, shared
    // by every state record until the library changes.
    mutable TVPhoneRemoteLists m_phoneRemoteLists;

    bool m_isCheckingIPTVHealth = false;
    TVLatencyMap m_iptvLatenciesMs;
    TVTaskHandle m_healthCheckTask;
    QList<IPTVHealthProbeResult> m_pendingHealthResults;
    QTimer *m_healthFlushTimer = nullptr;
    // Verdicts the channels under check had before it, by channel id.
    QHash<QUuid, TVChannelHealthStatus> m_healthVerdictsBeforeCheck;

    QList<TVRecordedFile> m_recordedFiles;
    bool m_isRefreshingRecordings = false;
    TVTaskHandle m_recordingsScanTask;
};
