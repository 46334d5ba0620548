// The services around the stage: construction and the inputs, the published
// state's setters, then one section per service.
//
// Update checks and install: step 1/2 looks up the newest release of the
// application (and, when allowed, downloads and verifies its AppImage), step 2/2
// compares the world catalog with the published manifest and, when allowed,
// brings it up to date through the world catalog sync. Installing replaces
// the running AppImage with the verified image of the version on offer and
// relaunches it; nothing downloaded is ever run or opened unverified, and an
// image of any other version is never installed.
//
// The phone remote: starting and stopping the server, the address, code and QR
// code the phone tab shows, the state record the page polls, and the command
// words the page posts. Commands that act on the stage, the walls, the chrome
// or the library are asked of them through signals: they run what the keys run.

#include "TVServicesController.h"

#include <type_traits>

#include "IPTVHealthService.h"
#include "NimbAppLogger.h"
#include "NimbBundle.h"
#include "NimbByteFormatter.h"
#include "NimbText.h"
#include "TVImageCache.h"
#include "TVPhoneRemoteServer.h"
#include "TVQRCode.h"
#include "TVRecorderError.h"
#include "TVRecorderService.h"
#include "TVSlotPlayer.h"
#include "TVUpdateInstaller.h"
#include "TVUpdateService.h"
#include "WorldIPTVCountry.h"
#include "YouTubeDiscoveryService.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// What an input the facade has not wired reads as: an empty value.
template <typename Input, typename Value = std::invoke_result_t<const Input &>>
Value inputOr(const Input &input)
{
    // An unset input gives a value-initialised result: nullopt for an optional, an empty list for
    // a list. Callers need no check of their own, but each must cope with that empty value.
    return input ? input() : Value();
}

const QString kUpdateLog = QStringLiteral("update");
const QString kHealthLog = QStringLiteral("health");
const QString kDVRLog = QStringLiteral("dvr");

// What the phone sees once the controller is gone.
PhoneRemoteStateSnapshot fallbackSnapshot()
{
    // The state and command callbacks given to the phone server answer with this once their
    // QPointer is null. Fields not set here keep the defaults of the snapshot type.
    PhoneRemoteStateSnapshot s;
    s.profileName = QStringLiteral("NimbTV");
    s.multiview = badgeLabel(MultiviewLayout::single);
    s.subtitles = true;
    s.playbackSpeed = QStringLiteral("1×"); // the normal rate, as the control bar writes it
    return s;
}

QString upperUuid(const QUuid &id)
{
    // profile_switch and mosaic_launch parse the id they receive with QUuid::fromString(), which
    // takes this form: the braces are optional and the case of the hex digits does not matter.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

bool isIPTV(const TVChannel &channel)
{
    return channel.sourceKind == TVChannelSourceKind::iptvStream;
}

QString folderPath(const QUrl &folder)
{
    // A URL without the file scheme, such as one built from the bare path "/data/rec", is no local
    // file, and toLocalFile() would give an empty string for it. Its text is used as the path
    // instead.
    return folder.isLocalFile() ? folder.toLocalFile() : folder.toString();
}

} // namespace

// ---------------------------------------------------------------------------
// Construction, inputs and state

TVServicesController::TVServicesController(Services services, NimbAppLogger &logger, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_logger(&logger)
{
    // The phone remote switches itself off after too many wrong codes: the
    // screen stops showing its address and says why.
    if (m_services.phoneServer)
        connect(m_services.phoneServer, &PhoneRemoteServer::switchedOff, this, [this](const QString &message) {
            clearPhoneRemoteState();
            showToast(message, true);
        });
}

TVServicesController::~TVServicesController() = default;

// Must run while the inputs in m_in still work: restoring the verdicts reads the profiles through
// them and may write them back. The destructor is defaulted and does none of this, so the owner
// has to call it first.
void TVServicesController::tearDown()
{
    restoreInterruptedHealthVerdicts();
    if (m_services.phoneServer)
        m_services.phoneServer->stop();
}

QString TVServicesController::t(const QString &en, const QString &tr) const
{
    return nimbText(en, tr, m_language);
}

void TVServicesController::showToast(const QString &message, bool isError, bool allowUndo)
{
    emit toastRequested(message, isError, allowUndo);
}

TVProfile TVServicesController::activeProfile() const
{
    return inputOr(m_in.activeProfile);
}

std::optional<TVChannel> TVServicesController::activeChannel() const
{
    return inputOr(m_in.activeChannel);
}

std::optional<TVProgram> TVServicesController::activeProgram() const
{
    return inputOr(m_in.activeProgram);
}

QList<TVProfile> TVServicesController::profiles() const
{
    return inputOr(m_in.profiles);
}

std::optional<WorldIPTVChannel> TVServicesController::stageWorldChannel() const
{
    return inputOr(m_in.stageWorldChannel);
}

std::optional<QUrl> TVServicesController::stageWebPage() const
{
    return inputOr(m_in.stageWebPage);
}

// Falls back to the primary slot both when the input is not set and when it returns null. Callers
// dereference the result without a check, which holds as long as m_primarySlot is set.
TVSlotPlayer *TVServicesController::focusedSlot() const
{
    TVSlotPlayer *slot = m_in.focusedSlot ? m_in.focusedSlot() : nullptr;
    return slot ? slot : m_primarySlot;
}

QList<TVSlotPlayer *> TVServicesController::secondarySlots() const
{
    return inputOr(m_in.secondarySlots);
}

std::optional<WorldIPTVCatalogSnapshot> TVServicesController::worldCatalog() const
{
    return inputOr(m_in.worldCatalog);
}

std::optional<QString> TVServicesController::catalogURL() const
{
    return inputOr(m_in.catalogURL);
}

QList<MultiviewMosaicPreset> TVServicesController::mosaicPresets() const
{
    return inputOr(m_in.mosaicPresets);
}

QDateTime TVServicesController::now() const
{
    // An injected clock wins over the system one, so the time of an update check or of a played
    // recording can be fixed from outside. The fallback is in UTC.
    return m_in.now ? m_in.now() : QDateTime::currentDateTimeUtc();
}

// Takes the error as an exception_ptr because the callers ask for the text after their catch block
// has ended, when a bare rethrow would have nothing left to throw.
QString TVServicesController::discoveryFailureText(const std::exception_ptr &error) const
{
    if (m_in.discoveryFailureText)
        return m_in.discoveryFailureText(error);
    return t(QStringLiteral("The stream could not be opened."), QStringLiteral("Yayın açılamadı."));
}

// Some callers pass lambdas that capture their locals by reference, such as the verdicts of a
// batch or a channel id. The input must therefore run the change before it returns and must not
// keep it. Without the input the change is not run at all.
void TVServicesController::writeBackActiveProfile(const ProfileChange &change)
{
    if (m_in.writeBackActiveProfile)
        m_in.writeBackActiveProfile(change);
}

// This setter and those below store the field first and signal second, so a slot that reads the
// getter sees the new value. Setting an equal value gives no signal, which lets callers set freely
// without causing extra updates.
void TVServicesController::setIsCheckingUpdates(bool value)
{
    if (m_isCheckingUpdates == value)
        return;
    m_isCheckingUpdates = value;
    emit isCheckingUpdatesChanged();
}

void TVServicesController::setUpdateStatusStep(const std::optional<QString> &value)
{
    if (m_updateStatusStep == value)
        return;
    m_updateStatusStep = value;
    emit updateStatusStepChanged();
}

void TVServicesController::setUpdateSummaryMessage(const std::optional<QString> &value)
{
    if (m_updateSummaryMessage == value)
        return;
    m_updateSummaryMessage = value;
    emit updateSummaryMessageChanged();
}

void TVServicesController::setUpdateLastCheckedAt(const std::optional<QDateTime> &value)
{
    if (m_updateLastCheckedAt == value)
        return;
    m_updateLastCheckedAt = value;
    emit updateLastCheckedAtChanged();
}

void TVServicesController::setAvailableAppUpdate(const std::optional<NimbTVAppReleaseInfo> &value)
{
    if (m_availableAppUpdate == value)
        return;
    m_availableAppUpdate = value;
    emit availableAppUpdateChanged();
}

void TVServicesController::setDownloadedAppUpdateDMGURL(const std::optional<QUrl> &value)
{
    if (m_downloadedAppUpdateDMGURL == value)
        return;
    m_downloadedAppUpdateDMGURL = value;
    emit downloadedAppUpdateDMGURLChanged();
}

void TVServicesController::setIsDownloadingOrInstallingAppUpdate(bool value)
{
    if (m_isDownloadingOrInstallingAppUpdate == value)
        return;
    m_isDownloadingOrInstallingAppUpdate = value;
    emit isDownloadingOrInstallingAppUpdateChanged();
}

// Publishes only; nothing is saved here. The callers take a copy of settings(), change a field,
// pass the copy in and then emit librarySaveRequested themselves.
void TVServicesController::setSettings(const TVComfortSettings &value)
{
    if (m_settings == value)
        return;
    m_settings = value;
    emit settingsChanged();
}

// Goes through the JSON form, so the keys QML sees are the ones toJson() writes. Renaming a key
// there also changes what QML has to read.
QVariantMap TVServicesController::settingsQml() const
{
    return m_settings.toJson().toVariantMap();
}

void TVServicesController::setIsUpdateBannerDismissed(bool value)
{
    if (m_isUpdateBannerDismissed == value)
        return;
    m_isUpdateBannerDismissed = value;
    emit isUpdateBannerDismissedChanged();
}

void TVServicesController::setIsPhoneRemoteRunning(bool value)
{
    if (m_isPhoneRemoteRunning == value)
        return;
    m_isPhoneRemoteRunning = value;
    emit isPhoneRemoteRunningChanged();
}

void TVServicesController::setPhoneRemoteURL(const std::optional<QString> &value)
{
    if (m_phoneRemoteURL == value)
        return;
    m_phoneRemoteURL = value;
    emit phoneRemoteURLChanged();
}

void TVServicesController::setPhoneRemotePIN(const QString &value)
{
    if (m_phoneRemotePIN == value)
        return;
    m_phoneRemotePIN = value;
    emit phoneRemotePINChanged();
}

// QImage compares by content, so a code drawn anew for the same address counts as equal and gives
// no signal.
void TVServicesController::setPhoneRemoteQRImage(const std::optional<QImage> &value)
{
    if (m_phoneRemoteQRImage == value)
        return;
    m_phoneRemoteQRImage = value;
    emit phoneRemoteQRImageChanged();
}

void TVServicesController::setIsCheckingIPTVHealth(bool value)
{
    if (m_isCheckingIPTVHealth == value)
        return;
    m_isCheckingIPTVHealth = value;
    emit isCheckingIPTVHealthChanged();
}

void TVServicesController::setIptvLatenciesMs(const TVLatencyMap &value)
{
    if (m_iptvLatenciesMs == value)
        return;
    m_iptvLatenciesMs = value;
    emit iptvLatenciesMsChanged();
}

void TVServicesController::setRecordedFiles(const QList<TVRecordedFile> &value)
{
    if (m_recordedFiles == value)
        return;
    m_recordedFiles = value;
    emit recordedFilesChanged();
}

void TVServicesController::setIsRefreshingRecordings(bool value)
{
    if (m_isRefreshingRecordings == value)
        return;
    m_isRefreshingRecordings = value;
    emit isRefreshingRecordingsChanged();
}

// ---------------------------------------------------------------------------
// Update check and install

NimbAppVersion TVServicesController::runningAppVersion() const
{
    // The override, when set, stands in for the version read from the bundle. value_or() evaluates
    // its argument either way, so the bundle is read even then.
    return m_runningVersionOverride.value_or(
        NimbAppVersion::current(NimbBundle::main(), QStringLiteral("1.0.0"), QStringLiteral("100")));
}

// The user's own check: a second press while any check runs does nothing. The three true flags
// mark it as asked for by the user, let it update the catalog and let it download the new image,
// whatever the start-up settings say.
void TVServicesController::checkForUpdatesNow()
{
    if (m_isCheckingUpdates)
        return;
    cancelTask(m_updateCheckTask);
    TVTaskHandle token = makeTaskHandle();
    m_updateCheckTask = token;
    runUpdateCheck(token, true, true, true);
}

// Runs at most once per object. The flag is set before the setting is read, so switching the
// setting on later does not bring the check back. Its token is kept in no member, so cancelling
// m_updateCheckTask does not reach this run.
QCoro::Task<void> TVServicesController::performStartupUpdateChecksIfEnabled()
{
    if (m_hasRunStartupUpdateCheck)
        co_return;
    m_hasRunStartupUpdateCheck = true;
    if (!settings().autoCheckUpdatesOnLaunch)
        co_return;
    co_await runUpdateCheck(
        makeTaskHandle(), false, settings().autoUpdateChannelCatalogOnLaunch, settings().autoDownloadAppUpdateOnLaunch);
}

// Runs both steps in order and puts their two texts together into one summary. After each co_await
// the object may be gone or the token cancelled, so both are tested before a member is touched
// again. Once the checking flag is set, each way out calls close(), unless the object no longer
// exists.
QCoro::Task<void> TVServicesController::runUpdateCheck(
    TVTaskHandle token, bool userInitiated, bool applyCatalogUpdate, bool downloadAppUpdate)
{
    // A QCoro task starts running at once, so the flag set below is already up when the caller
    // gets control back, and a second call is turned away here.
    if (m_isCheckingUpdates)
        co_return;
    QPointer<TVServicesController> self(this);
    NimbTVUpdateService *service = m_services.updateService;
    setIsCheckingUpdates(true);
    // Ends the check on the cancelled paths too, so even a cancelled check moves the last-checked
    // time. It works through the guard and does nothing once the object is gone.
    const auto close = [self] {
        if (!self)
            return;
        self->setIsCheckingUpdates(false);
        self->setUpdateStatusStep(std::nullopt);
        self->setUpdateLastCheckedAt(self->now());
    };

    const NimbAppVersion running = runningAppVersion();
    // Taken before any sync, which may replace the catalog: the growth shown at the end needs the
    // old count. Without a catalog there is no version and the count is 0.
    const std::optional<QString> localVersion = worldCatalog() ? worldCatalog()->catalogVersion : std::nullopt;
    const qsizetype localCount = worldCatalog() ? worldCatalog()->channels.size() : 0;

    // Step 1/2: the application.
    setUpdateStatusStep(t(QStringLiteral("1/2 Checking NimbTV app version..."),
        QStringLiteral("1/2 NimbTV uygulama sürümü denetleniyor...")));
    NimbTVReleaseLookup lookup;
    if (service) {
        auto fetch = service->fetchLatestAppRelease(catalogURL(), running);
        lookup = co_await fetch;
    }
    if (!self || token->isCancelled()) {
        close();
        co_return;
    }
    QString appText;
    if (lookup.updateAvailable && lookup.latest) {
        const NimbTVAppReleaseInfo release = *lookup.latest;
        const QString version = release.shortVersion;
        setAvailableAppUpdate(release);
        // A banner the user dismissed comes back with each check that finds an update, even if it
        // is the same version as before.
        setIsUpdateBannerDismissed(false);
        m_logger->info(QStringLiteral("App update detected: v%1 (%2) -> v%3 (%4)")
                          .arg(running.shortVersion, running.buildNumber, version, release.buildVersion),
            kUpdateLog);
        // An image already staged for this version is put on offer without another download,
        // whether or not downloading is allowed. Only its presence is tested here; the public key
        // is handed over when it is installed.
        const QString staged = service->stagedImagePath(version);
        if (QFileInfo::exists(staged)) {
            setDownloadedAppUpdateDMGURL(QUrl::fromLocalFile(staged));
            appText = t(QStringLiteral("App v") + version + QStringLiteral(" ready to install"),
                QStringLiteral("Uygulama v") + version + QStringLiteral(" yüklemeye hazır"));
        } else if (downloadAppUpdate && release.downloadURL) {
            setUpdateStatusStep(t(QStringLiteral("1/2 Downloading verified NimbTV v") + version + QStringLiteral("..."),
                QStringLiteral("1/2 NimbTV v") + version + QStringLiteral(" doğrulanarak indiriliyor...")));
            setIsDownloadingOrInstallingAppUpdate(true);
            auto download = service->downloadAndVerify(*release.downloadURL, version, running);
            const NimbTVDownloadOutcome outcome = co_await download;
            if (!self) {
                co_return;
            }
            // Cleared before the cancel test further down. The flag also blocks
            // installOrOpenAvailableAppUpdate(), so a check cancelled during its download must not
            // leave it set.
            setIsDownloadingOrInstallingAppUpdate(false);
            // Success needs both: no error and a path. An outcome with neither is treated as a
            // failure, so no empty URL is ever published here.
            if (!outcome.error && !outcome.stagedPath.isEmpty()) {
                setDownloadedAppUpdateDMGURL(QUrl::fromLocalFile(outcome.stagedPath));
                appText = t(QStringLiteral("App v") + version + QStringLiteral(" downloaded & verified"),
                    QStringLiteral("Uygulama v") + version + QStringLiteral(" indirildi ve doğrulandı"));
            } else {
                // A failed download does not withdraw the offer. The release stays published, and
                // runInstall() downloads the image itself when the user asks for it.
                m_logger->warn(QStringLiteral("Auto-download of app update failed: ")
                        + (outcome.error ? outcome.error->errorDescription() : QString()),
                    kUpdateLog);
                appText = t(QStringLiteral("App v") + version + QStringLiteral(" available"),
                    QStringLiteral("Uygulama v") + version + QStringLiteral(" mevcut"));
            }
            // Tested only after the outcome is published: a download that finished is kept even if
            // the check was cancelled meanwhile, and only the catalog step is skipped.
            if (token->isCancelled()) {
                close();
                co_return;
            }
        } else {
            appText = t(QStringLiteral("App v") + version + QStringLiteral(" available"),
                QStringLiteral("Uygulama v") + version + QStringLiteral(" mevcut"));
        }
    } else {
        // Takes back an offer made by an earlier check. The URL of a downloaded image is left in
        // place, because runInstall() compares it with the path belonging to the version on offer
        // before using it.
        setAvailableAppUpdate(std::nullopt);
        appText = t(QStringLiteral("App ") + running.tag() + QStringLiteral(" up to date"),
            QStringLiteral("Uygulama ") + running.tag() + QStringLiteral(" güncel"));
    }

    // Step 2/2: the channel catalog.
    setUpdateStatusStep(t(QStringLiteral("2/2 Checking TV channel catalog version..."),
        QStringLiteral("2/2 TV kanal kataloğu sürümü denetleniyor...")));
    NimbTVCatalogManifestCheckResult manifest;
    if (service) {
        auto fetch = service->fetchCatalogManifest(catalogURL(), worldCatalog());
        manifest = co_await fetch;
    }
    if (!self || token->isCancelled()) {
        close();
        co_return;
    }
    // "7" becomes "v7 · ", while a missing or empty version becomes an empty string, so the texts
    // built around it close up without a gap.
    const auto versionPart = [](const std::optional<QString> &version) {
        return (version && !version->isEmpty()) ? QStringLiteral("v") + *version + QStringLiteral(" · ") : QString();
    };
    // With version "7" and 1200 channels the English text reads "Channels v7 · up to date (1200)";
    // without a version it reads "Channels up to date (1200)".
    const auto upToDate = [&](const std::optional<QString> &version, qint64 count) {
        const QString v = versionPart(version), n = QString::number(count);
        return t(QStringLiteral("Channels ") + v + QStringLiteral("up to date (") + n + QLatin1Char(')'),
            QStringLiteral("Kanallar ") + v + QStringLiteral("güncel (") + n + QLatin1Char(')'));
    };
    const QString offline = t(QStringLiteral("Catalog offline"), QStringLiteral("Katalog erişilemedi"));
    // The start-up check is background work: a catalog sync it runs reports a
    // failure in the world views and the log only, not as a toast.
    QString catalogText;
    using Kind = NimbTVCatalogManifestCheckResult::Kind;
    // The first match wins. A manifest that loaded, or one reported as not modified, decides the
    // text. Without either, a full sync is tried when no catalog is held and updating is allowed,
    // then the cached catalog is named if it has a version, and "offline" is what remains.
    if (manifest.kind == Kind::loaded && manifest.manifest && applyCatalogUpdate
        && manifest.manifest->needsUpdate(worldCatalog())) {
        const NimbTVCatalogManifest &m = *manifest.manifest;
        const QString ver = m.catalogVersion ? QStringLiteral("v") + *m.catalogVersion
                                             : t(QStringLiteral("new"), QStringLiteral("yeni"));
        setUpdateStatusStep(t(QStringLiteral("2/2 Updating channel catalog (") + ver + QStringLiteral(")..."),
            QStringLiteral("2/2 Kanal kataloğu güncelleniyor (") + ver + QStringLiteral(")...")));
        // The check's own token goes along, so that the sync can be called off together with the
        // check.
        auto sync = m_in.syncCatalog(true, !userInitiated, token, userInitiated);
        const std::optional<WorldIPTVCatalogSyncResult> synced = co_await sync;
        if (!self || token->isCancelled()) {
            close();
            co_return;
        }
        // No result does not end the check: the summary then says that an update is available, and
        // the first step's text is still shown beside it.
        if (!synced) {
            catalogText = t(QStringLiteral("Channel update available (") + ver + QLatin1Char(')'),
                QStringLiteral("Kanal güncellemesi mevcut (") + ver + QLatin1Char(')'));
        } else {
            const qint64 count = synced->snapshot.channels.size();
            // Shows growth only. From 1000 to 1012 channels gives " (+12)"; an equal or smaller
            // count gives nothing, so a catalog that shrank shows just its new size. With version
            // "7" the tail reads "v7 · 1012 (+12)".
            const QString grown = count - localCount >= 1
                ? QStringLiteral(" (+") + QString::number(count - localCount) + u')'
                : QString();
            const QString tail = versionPart(synced->snapshot.catalogVersion) + QString::number(count) + grown;
            catalogText
                = t(QStringLiteral("Channels updated to ") + tail, QStringLiteral("Kanallar güncellendi: ") + tail);
        }
    } else if (manifest.kind == Kind::loaded && manifest.manifest) {
        // No change, or no automatic update allowed: what the manifest says.
        const NimbTVCatalogManifest &m = *manifest.manifest;
        // The local catalog's size comes first, since those are the channels the user has. The
        // manifest's own count serves only when no catalog is held, and 0 when the manifest gives
        // none.
        const qint64 count = worldCatalog() ? worldCatalog()->channels.size() : m.channelCount.value_or(0);
        catalogText = upToDate(m.catalogVersion ? m.catalogVersion : localVersion, count);
    } else if (manifest.kind == Kind::notModified) {
        catalogText = upToDate(localVersion, localCount);
    } else if (!worldCatalog() && applyCatalogUpdate) {
        setUpdateStatusStep(
            t(QStringLiteral("2/2 Syncing channel catalog..."), QStringLiteral("2/2 Kanal kataloğu eşitleniyor...")));
        auto sync = m_in.syncCatalog(true, true, token, userInitiated);
        const std::optional<WorldIPTVCatalogSyncResult> synced = co_await sync;
        if (!self || token->isCancelled()) {
            close();
            co_return;
        }
        if (!synced) {
            catalogText = offline;
        } else {
            const QString n = QString::number(synced->snapshot.channels.size());
            catalogText = t(QStringLiteral("Channels synced (") + n + QLatin1Char(')'),
                QStringLiteral("Kanallar eşitlendi (") + n + QLatin1Char(')'));
        }
    } else if (localVersion) {
        const QString n = QString::number(localCount);
        catalogText
            = t(QStringLiteral("Channels v") + *localVersion + QStringLiteral(" cached (") + n + QLatin1Char(')'),
                QStringLiteral("Kanallar v") + *localVersion + QStringLiteral(" önbellekte (") + n + QLatin1Char(')'));
    } else {
        catalogText = offline;
    }

    // Joins the two steps, for example "✓ App v1.5 available · Channels v7 · up to date (1200)".
    const QString summary = QStringLiteral("✓ ") + appText + QStringLiteral(" · ") + catalogText;
    setUpdateSummaryMessage(summary);
    // With an update on offer there is no toast, as the published release already carries the
    // news. The start-up check never shows this one.
    if (userInitiated && !m_availableAppUpdate)
        showToast(summary);
    close();
}

// One action for two states: without an offer it starts a check instead. The busy flag is shared
// with the automatic download in runUpdateCheck(), so a press during that download does nothing
// rather than fetch the image twice.
void TVServicesController::installOrOpenAvailableAppUpdate()
{
    if (!m_availableAppUpdate) {
        checkForUpdatesNow();
        return;
    }
    if (m_isDownloadingOrInstallingAppUpdate)
        return;
    // A copy, because a later check may replace or clear m_availableAppUpdate while the install is
    // waiting.
    const NimbTVAppReleaseInfo release = *m_availableAppUpdate;
    setIsDownloadingOrInstallingAppUpdate(true);
    setUpdateStatusStep(t(QStringLiteral("Preparing NimbTV v") + release.shortVersion + QStringLiteral("..."),
        QStringLiteral("NimbTV v") + release.shortVersion + QStringLiteral(" hazırlanıyor...")));
    runInstall(release);
}

// Makes sure the staged image is there, finds the AppImage to replace, installs, then relaunches
// and quits. finish() is called on each way out while the object lives; without it the busy flag
// would block further attempts.
QCoro::Task<void> TVServicesController::runInstall(NimbTVAppReleaseInfo release)
{
    QPointer<TVServicesController> self(this);
    NimbTVUpdateService *service = m_services.updateService;
    const QString version = release.shortVersion;
    const auto finish = [self] {
        if (!self)
            return;
        self->setIsDownloadingOrInstallingAppUpdate(false);
        self->setUpdateStatusStep(std::nullopt);
    };
    const auto fail = [self](const QString &message) {
        if (self)
            self->showToast(message, true);
    };
    if (!service) {
        finish();
        co_return;
    }

    // Only the staged image of the version on offer is ever installed.
    const QString staged = QFileInfo(service->stagedImagePath(version)).absoluteFilePath();
    // The URL may still name the image of an earlier offer, or a file deleted since. It counts
    // only if it is the very path staged for this version and the file exists; otherwise the image
    // is downloaded again.
    const bool haveStaged = m_downloadedAppUpdateDMGURL
        && QFileInfo(m_downloadedAppUpdateDMGURL->toLocalFile()).absoluteFilePath() == staged
        && QFileInfo::exists(staged);
    if (!haveStaged) {
        if (release.downloadURL) {
            setUpdateStatusStep(t(QStringLiteral("Downloading NimbTV v") + version + QStringLiteral("..."),
                QStringLiteral("NimbTV v") + version + QStringLiteral(" indiriliyor...")));
            auto download = service->downloadAndVerify(*release.downloadURL, version, runningAppVersion());
            const NimbTVDownloadOutcome outcome = co_await download;
            if (!self)
                co_return;
            if (outcome.error || outcome.stagedPath.isEmpty()) {
                fail(outcome.error ? outcome.error->errorDescription() : QString());
                finish();
                co_return;
            }
            // The steps below read the path in staged, not the one in the outcome, so
            // downloadAndVerify() has to leave the image at stagedImagePath() for this version.
            setDownloadedAppUpdateDMGURL(QUrl::fromLocalFile(outcome.stagedPath));
        } else {
            // Release notes are only ever opened in the browser, and only as http(s).
            if (release.releaseNotesURL
                && (release.releaseNotesURL->scheme() == QLatin1String("https")
                    || release.releaseNotesURL->scheme() == QLatin1String("http")))
                QDesktopServices::openUrl(*release.releaseNotesURL);
            finish();
            co_return;
        }
    }

    const QString target = NimbTVUpdateInstaller::runningAppImagePath();
    if (target.isEmpty()) {
        // Not running from an AppImage: show the verified image, never run it.
        NimbTVUpdateInstaller::revealInFileManager(staged);
        showToast(t(QStringLiteral("Showed verified installer AppImage for v") + version + QLatin1Char('.'),
            QStringLiteral("v") + version + QStringLiteral(" doğrulanmış AppImage kurucusu gösterildi.")));
        finish();
        co_return;
    }
    setUpdateStatusStep(t(QStringLiteral("Installing v") + version + QStringLiteral(" and restarting..."),
        QStringLiteral("v") + version + QStringLiteral(" yükleniyor ve yeniden başlatılıyor...")));
    auto install = NimbTVUpdateInstaller::installAsync(staged, version, target, service->publicKeyBase64());
    const std::optional<NimbTVUpdateError> error = co_await install;
    if (!self)
        co_return;
    // On an error the relaunch is never scheduled, so the running program simply goes on and the
    // offer stays up for another attempt.
    if (error) {
        fail(error->errorDescription());
        finish();
        co_return;
    }
    // Has to come before the quit request: once the quit has gone through, this process can no
    // longer arrange its own restart.
    NimbTVUpdateInstaller::scheduleRelaunch(target);
    finish();
    if (onRequestQuit)
        onRequestQuit();
}
// ---------------------------------------------------------------------------
// Phone remote

void TVServicesController::togglePhoneRemote()
{
    if (m_isPhoneRemoteRunning)
        stopPhoneRemote();
    else
        startPhoneRemote();
}

void TVServicesController::startPhoneRemote()
{
    if (!m_services.phoneServer)
        return;
    // The server keeps the callbacks, so they hold a guard instead of this. When the object is
    // gone the first two answer with fallbackSnapshot() and the ready result is dropped.
    QPointer<TVServicesController> self(this);
    m_services.phoneServer->start(
        0, [self] { return self ? self->buildPhoneRemoteSnapshot(std::nullopt) : fallbackSnapshot(); },
        [self](const PhoneRemoteCommand &command) {
            return self ? self->executePhoneRemoteCommand(command) : fallbackSnapshot();
        },
        [self](const PhoneRemoteReadyResult &result) {
            // The result may arrive inside start(): apply it from the event loop.
            QMetaObject::invokeMethod(
                qApp,
                [self, result] {
                    if (!self)
                        return;
                    // An address means the server is up. The running flag is set here and not when
                    // start() is called, so the screen shows the remote as running only once there
                    // is an address to show.
                    if (result.address) {
                        self->setIsPhoneRemoteRunning(true);
                        self->setPhoneRemoteURL(*result.address);
                        // Asked of the server when this queued call runs, since the result carries
                        // no code of its own.
                        self->setPhoneRemotePIN(self->m_services.phoneServer->currentPIN());
                        // The picture is made from the address alone. The PIN is not passed in,
                        // which is why it is published as a separate field.
                        self->setPhoneRemoteQRImage(TVQRCode::generate(*result.address, phoneRemoteQRSize));
                        self->showToast(self->t(QStringLiteral("Phone Wi-Fi Remote ready — scan QR code"),
                            QStringLiteral("Telefon Wi-Fi Kumandası açık — QR kodu okutun")));
                        return;
                    }
                    self->setIsPhoneRemoteRunning(false);
                    self->setPhoneRemoteURL(std::nullopt);
                    self->setPhoneRemoteQRImage(std::nullopt);
                    // Both parts are optional: a detail of "port in use" is added to the
                    // description as " (port in use)", and without one the description stands
                    // alone.
                    QString message = result.error ? phoneRemoteServerErrorDescription(*result.error) : QString();
                    if (!result.errorDetail.isEmpty())
                        message += QStringLiteral(" (") + result.errorDetail + QLatin1Char(')');
                    self->showToast(message, true);
                },
                Qt::QueuedConnection);
        });
}

void TVServicesController::stopPhoneRemote()
{
    if (m_services.phoneServer)
        m_services.phoneServer->stop();
    clearPhoneRemoteState();
}

// Shared by stopPhoneRemote() and the server's switchedOff signal. In the second case the server
// has already stopped itself, so this must only clear what is shown and not call stop().
void TVServicesController::clearPhoneRemoteState()
{
    setIsPhoneRemoteRunning(false);
    setPhoneRemoteURL(std::nullopt);
    setPhoneRemotePIN(QString());
    setPhoneRemoteQRImage(std::nullopt);
}

// Builds the page's whole state from the inputs as they are now. The server's state callback
// passes no message; executePhoneRemoteCommand() passes the reply to its command. It runs often,
// so the lists are rebuilt only when their sources have changed.
PhoneRemoteStateSnapshot TVServicesController::buildPhoneRemoteSnapshot(const std::optional<QString> &message) const
{
    PhoneRemoteStateSnapshot s;
    const TVProfile profile = activeProfile();
    const std::optional<TVChannel> channel = activeChannel();
    const std::optional<WorldIPTVChannel> stageWorld = stageWorldChannel();
    const TVComfortSettings settings = this->settings();
    s.profileName = profile.name;
    s.activeChannelNumber = channel ? int(channel->channelNumber) : 0;
    // The world channel on the stage takes the label before the profile's active channel, which
    // may still be set behind it. With neither, the label stays at its default.
    if (stageWorld)
        s.activeChannelLabel = WorldIPTVCountryHelper::flag(stageWorld->countryCode) + QLatin1Char(' ')
            + stageWorld->name;
    else if (channel)
        s.activeChannelLabel
            = QStringLiteral("CH ") + channel->formattedNumber() + QStringLiteral(" · ") + channel->name;
    if (const auto program = activeProgram())
        s.programTitle = program->title;
    s.isLive = m_primarySlot->isLiveStream();
    s.isPlaying = m_primarySlot->isPlaying();
    s.multiview = badgeLabel(m_in.multiviewLayout ? m_in.multiviewLayout() : MultiviewLayout::single);
    s.subtitles = settings.subtitlesEnabled;
    s.radio = settings.radioModeGlobal;
    // An input that is not set and a timer that has no badge both come out as an empty label.
    s.sleepLabel = (m_in.sleepBadge ? m_in.sleepBadge() : std::nullopt).value_or(QString());
    s.autoZapLabel = (m_in.autoZapBadge ? m_in.autoZapBadge() : std::nullopt).value_or(QString());
    s.isRecording = m_services.recorder && m_services.recorder->isRecording();
    // isRecording can be true only when there is a recorder, and that is what allows the
    // dereference here.
    s.recLabel = s.isRecording ? m_services.recorder->formattedElapsed() : QString();
    s.playbackSpeed = m_in.playbackSpeedText ? m_in.playbackSpeedText() : QStringLiteral("1×");
    // The lists keep copies of what they were built from: a change to the
    // library writes to a list that is then shared, so it gets new storage,
    // and a list still on the same storage is unchanged.
    const auto same = [](const auto &a, const auto &b) { return a.size() == b.size() && a.constData() == b.constData(); };
    const QList<TVProfile> profiles = this->profiles();
    const QUuid activeProfileID = m_in.activeProfileID ? m_in.activeProfileID() : QUuid();
    const QList<MultiviewMosaicPreset> presets = mosaicPresets();
    if (!m_phoneRemoteLists || !same(m_phoneRemoteLists->fromProfiles, profiles)
        || m_phoneRemoteLists->fromActiveProfileID != activeProfileID
        || !same(m_phoneRemoteLists->fromMosaicPresets, presets)) {
        // Keeping the source lists inside the cache holds their storage. If only the addresses
        // were kept, a freed block could be used again by a new list, and the comparison above
        // would take that list for the old one.
        PhoneRemoteLists lists{profiles, activeProfileID, presets, {}, {}, {}};
        lists.channels.reserve(profile.channels.size());
        // Only the active profile's channels are listed, so a switch of profile has to rebuild the
        // lists. The comparison with the active id above takes care of that.
        for (const TVChannel &c : profile.channels)
            lists.channels.append({ int(c.channelNumber), c.name, c.isLiveChannel(), int(c.programs.size()) });
        for (const TVProfile &p : profiles)
            lists.profiles.append({ upperUuid(p.id), p.name, p.id == activeProfileID });
        for (const MultiviewMosaicPreset &preset : presets)
            lists.mosaics.append({ upperUuid(preset.id), preset.name, badgeLabel(preset.layout) });
        m_phoneRemoteLists = std::move(lists);
    }
    // Shared, not copied: the server tells an unchanged state by the lists'
    // identity without walking them.
    s.channels = m_phoneRemoteLists->channels;
    s.profiles = m_phoneRemoteLists->profiles;
    s.mosaics = m_phoneRemoteLists->mosaics;
    s.message = message;
    return s;
}

// Turns one command word into a signal or a call and answers with the new state. The replies are
// read after the signal, so a directly connected slot has already done its work by then. An
// unknown word, or a value that cannot be used, changes nothing and gets the plain state without a
// message.
PhoneRemoteStateSnapshot TVServicesController::executePhoneRemoteCommand(const PhoneRemoteCommand &command)
{
    const QString &action = command.action;
    const QString &value = command.value;
    std::optional<QString> reply;
    if (action == QLatin1String("ch_up")) {
        emit zapRequested(1);
        reply = QStringLiteral("CH +");
    } else if (action == QLatin1String("ch_down")) {
        emit zapRequested(-1);
        reply = QStringLiteral("CH −");
    } else if (action == QLatin1String("ch_num")) {
        // The pattern admits digits with an optional sign, and toInt() then refuses what does not
        // fit an int. "7" is answered with "CH 07" and "123" with "CH 123", while "99999999999" or
        // "abc" leaves ok false and gets no reply. Whether such a channel exists is not tested
        // here.
        static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
        bool ok = false;
        const int number = wholeNumber.match(value).hasMatch() ? value.toInt(&ok) : 0;
        if (ok) {
            emit channelNumberRequested(number);
            reply = QStringLiteral("CH %1").arg(number, 2, 10, QLatin1Char('0'));
        }
    } else if (action == QLatin1String("last")) {
        emit lastChannelRequested();
        reply = QStringLiteral("LAST");
    } else if (action == QLatin1String("surf")) {
        emit surfRequested();
        reply = t(QStringLiteral("Surfing..."), QStringLiteral("Rastgele kanal"));
    } else if (action == QLatin1String("prev_prog")) {
        emit previousProgramRequested();
    } else if (action == QLatin1String("next_prog")) {
        emit nextProgramRequested();
    } else if (action == QLatin1String("restart")) {
        restartCurrentProgram();
    } else if (action == QLatin1String("play_pause")) {
        emit playPauseRequested();
    } else if (action == QLatin1String("vol_up") || action == QLatin1String("vol_down")) {
        emit volumeStepRequested(action == QLatin1String("vol_up") ? 0.1f : -0.1f);
        // Read after the signal, so that it shows the volume with the step applied. The cast cuts
        // off the fraction: 0.456 is shown as 45%.
        reply = QString::number(int(m_primarySlot->volume() * 100.0f)) + QLatin1Char('%');
    } else if (action == QLatin1String("mute")) {
        emit muteToggleRequested();
    } else if (action == QLatin1String("multiview")) {
        emit multiviewCycleRequested();
        reply = QStringLiteral("Multiview ")
            + badgeLabel(m_in.multiviewLayout ? m_in.multiviewLayout() : MultiviewLayout::single);
    } else if (action == QLatin1String("subtitles")) {
        toggleSubtitles();
        reply = settings().subtitlesEnabled ? QStringLiteral("CC ON") : QStringLiteral("CC OFF");
    } else if (action == QLatin1String("radio")) {
        toggleRadioMode();
        reply = settings().radioModeGlobal ? QStringLiteral("Radio ON") : QStringLiteral("Video");
    } else if (action == QLatin1String("sleep")) {
        emit sleepTimerCycleRequested();
        reply = (m_in.sleepBadge ? m_in.sleepBadge() : std::nullopt).value_or(QStringLiteral("Sleep OFF"));
    } else if (action == QLatin1String("speed")) {
        emit playbackRateCycleRequested();
        reply = m_in.playbackSpeedText ? m_in.playbackSpeedText() : QString();
    } else if (action == QLatin1String("snapshot")) {
        emit frameCaptureRequested();
        reply = QStringLiteral("📸 PNG");
    } else if (action == QLatin1String("profile_switch")) {
        const QUuid id = QUuid::fromString(value);
        // Text that is no UUID parses to a null id, and the command is then ignored.
        if (!id.isNull()) {
            // Leaving a locked profile asks its PIN on the computer.
            emit profileSwitchRequested(id);
            // A switch that has not gone through yet is answered with the name of the profile that
            // is still active.
            reply = activeProfile().name;
        }
    } else if (action == QLatin1String("like")) {
        likeCurrentProgram();
        reply = QStringLiteral("👍");
    } else if (action == QLatin1String("dislike")) {
        dislikeAndSkipCurrentProgram();
        reply = QStringLiteral("👎");
    } else if (action == QLatin1String("add_channel") || action == QLatin1String("add_live")) {
        if (!value.isEmpty()) {
            const bool live = action == QLatin1String("add_live");
            emit channelsAddRequested(value, live);
            reply = (live ? QStringLiteral("LIVE: ") : QStringLiteral("+ ")) + value;
        }
    } else if (action == QLatin1String("autozap")) {
        emit autoZapCycleRequested();
        reply = (m_in.autoZapBadge ? m_in.autoZapBadge() : std::nullopt).value_or(QStringLiteral("Auto OFF"));
    } else if (action == QLatin1String("rec")) {
        toggleDVRRecording(0);
        // The recorder's flag as the call returns: a start or stop that
        // settles later shows in the next state the page polls.
        reply = m_services.recorder && m_services.recorder->isRecording() ? QStringLiteral("● REC") : QStringLiteral("REC STOP");
    } else if (action == QLatin1String("mosaic_launch")) {
        const QUuid id = QUuid::fromString(value);
        const QList<MultiviewMosaicPreset> presets = mosaicPresets();
        // The null test keeps a malformed id, which parses to null, from matching a preset whose
        // own id is null.
        const auto preset = std::find_if(presets.cbegin(), presets.cend(),
            [&](const MultiviewMosaicPreset &p) { return !id.isNull() && p.id == id; });
        if (preset != presets.cend()) {
            const MultiviewMosaicPreset chosen = *preset;
            // Leaving a locked profile for it asks the PIN on the computer.
            emit mosaicPresetLaunchRequested(chosen);
            reply = chosen.name;
        }
    }
    return buildPhoneRemoteSnapshot(reply);
}
// ---------------------------------------------------------------------------
// IPTV health check and purge

void TVServicesController::runIPTVHealthCheck()
{
    // A copy of the profile's IPTV channels as they are now. The probes work on it, so channels
    // added or removed during the check do not disturb the run.
    QList<TVChannel> snapshot;
    for (const TVChannel &channel : activeProfile().channels) {
        if (isIPTV(channel))
            snapshot.append(channel);
    }
    // Returns before a check that is already running is touched.
    if (snapshot.isEmpty()) {
        showToast(t(QStringLiteral("No IPTV channels in this profile to check."),
            QStringLiteral("Bu profilde taranacak IPTV kanalı yok.")));
        return;
    }

    // A running check stops here; what it delivered is kept.
    cancelTask(m_healthCheckTask);
    flushHealthResults();
    setIsCheckingIPTVHealth(true);

    // Must come before the write-back below, which overwrites the very verdicts noted here. They
    // are needed to put a channel back if the check is interrupted.
    for (const TVChannel &channel : std::as_const(snapshot)) {
        // A channel still under an interrupted check keeps the verdict it had
        // before that one.
        if (channel.healthStatus != TVChannelHealthStatus::checking)
            m_healthVerdictsBeforeCheck.insert(channel.id, channel.healthStatus);
    }
    writeBackActiveProfile([](TVProfile &profile) {
        for (TVChannel &channel : profile.channels) {
            if (isIPTV(channel))
                channel.healthStatus = TVChannelHealthStatus::checking;
        }
    });

    // Made at the first check and used again by later ones. It has to exist before
    // runHealthCheckTask() starts, because the probe callback there uses it without a test.
    if (!m_healthFlushTimer) {
        m_healthFlushTimer = new QTimer(this);
        m_healthFlushTimer->setSingleShot(true);
        m_healthFlushTimer->setInterval(healthResultBatchMs);
        connect(m_healthFlushTimer, &QTimer::timeout, this, &TVServicesController::flushHealthResults);
    }
    TVTaskHandle token = makeTaskHandle();
    m_healthCheckTask = token;
    runHealthCheckTask(token, snapshot);
}

// Takes the token and the snapshot by value: the coroutine goes on after its caller has returned,
// and references would then point at nothing.
QCoro::Task<void> TVServicesController::runHealthCheckTask(TVTaskHandle token, QList<TVChannel> snapshot)
{
    QPointer<TVServicesController> self(this);
    auto probing = m_services.healthService->probeAll(
        snapshot, healthCheckConcurrency, [self, token](const IPTVHealthProbeResult &result) {
            // A result that comes in after the check was cancelled is dropped here, so it cannot
            // mix with those of the check that replaced it.
            if (!self || token->isCancelled())
                return;
            self->m_pendingHealthResults.append(result);
            // Only the first result of a batch starts the timer. Restarting it for each one would
            // push the flush back again and again while results keep coming in.
            if (!self->m_healthFlushTimer->isActive())
                self->m_healthFlushTimer->start();
        });
    const QList<IPTVHealthProbeResult> results = co_await probing;
    // A cancelled check leaves the checking flag alone: by now it belongs to the check that
    // replaced this one, or restoreInterruptedHealthVerdicts() has already cleared it.
    if (!self || token->isCancelled())
        co_return;
    // The last batch may still be waiting for its timer. It is applied before the flag falls, so
    // that the end of the check is not announced ahead of its last verdicts.
    flushHealthResults();
    setIsCheckingIPTVHealth(false);
    // The two counts need not add up to the total: with 7 healthy and 2 dead of 10, one channel
    // got some other verdict and shows only in the log's total.
    const auto healthy = std::count_if(results.cbegin(), results.cend(),
        [](const IPTVHealthProbeResult &r) { return r.status == TVChannelHealthStatus::healthy; });
    const auto dead = std::count_if(results.cbegin(), results.cend(),
        [](const IPTVHealthProbeResult &r) { return r.status == TVChannelHealthStatus::dead; });
    m_logger->info(QStringLiteral("IPTV health check: %1 healthy, %2 unreachable of %3")
                      .arg(healthy)
                      .arg(dead)
                      .arg(snapshot.size()),
        kHealthLog);
    showToast(nimbText(QStringLiteral("IPTV Health: %1 healthy, %2 unreachable").arg(healthy).arg(dead),
        QStringLiteral("IPTV Sağlık Taraması: %1 çalışıyor, %2 ulaşılamıyor").arg(healthy).arg(dead), m_language));
}

// Applies the waiting results as one batch. It runs from the timer, at the end of a check, and
// when a check is replaced or interrupted; stopping the timer first avoids a later timeout with
// nothing to do.
void TVServicesController::flushHealthResults()
{
    if (m_healthFlushTimer)
        m_healthFlushTimer->stop();
    if (m_pendingHealthResults.isEmpty())
        return;
    // The list is emptied before anything is published, so a slot that leads back here finds no
    // result to apply a second time.
    const QList<IPTVHealthProbeResult> results = std::exchange(m_pendingHealthResults, {});
    // Worked on as a copy and published once for the batch. A result without a latency leaves the
    // channel's earlier figure in place.
    TVLatencyMap latencies = m_iptvLatenciesMs;
    bool latencyChanged = false;
    for (const IPTVHealthProbeResult &result : results) {
        if (result.latencyMs) {
            latencies.insert(result.channelID, *result.latencyMs);
            latencyChanged = true;
        }
    }
    if (latencyChanged)
        setIptvLatenciesMs(latencies);
    applyHealthVerdicts(results);
}

void TVServicesController::applyHealthVerdicts(const QList<IPTVHealthProbeResult> &results)
{
    // One write of the active profile (one publish, one save) for the batch.
    QHash<QUuid, TVChannelHealthStatus> verdicts;
    // If a channel appears twice in a batch, the later verdict wins. A channel with a fresh
    // verdict no longer needs the one noted before the check, so that entry goes.
    for (const IPTVHealthProbeResult &result : results) {
        verdicts.insert(result.channelID, result.status);
        m_healthVerdictsBeforeCheck.remove(result.channelID);
    }
    writeBackActiveProfile([&](TVProfile &profile) {
        for (TVChannel &channel : profile.channels) {
            // Channels are matched by id and not by position, as the list may have changed since
            // the check began. One without a verdict in this batch keeps its status, and a verdict
            // for a removed channel has no effect.
            const auto found = verdicts.constFind(channel.id);
            if (found != verdicts.cend())
                channel.healthStatus = found.value();
        }
    });
}

// The status fit for saving, since "checking" means nothing once the program has ended. A channel
// that was dead before the check is still given as dead while it is being probed; with no earlier
// verdict noted it is unknown.
TVChannelHealthStatus TVServicesController::savedHealthStatus(const TVChannel &channel) const
{
    if (channel.healthStatus != TVChannelHealthStatus::checking)
        return channel.healthStatus;
    return m_healthVerdictsBeforeCheck.value(channel.id, TVChannelHealthStatus::unknown);
}

// Cancels the check first, so no more results come in, and then applies those already delivered,
// so they are not lost. Only channels still marked as checking after that go back to their earlier
// verdict.
void TVServicesController::restoreInterruptedHealthVerdicts()
{
    cancelTask(m_healthCheckTask);
    flushHealthResults();
    bool interrupted = false;
    // Goes through all profiles and not just the active one, because the user may have switched
    // profile since the check marked its channels.
    auto profiles = this->profiles();
    for (TVProfile &profile : profiles) {
        for (TVChannel &channel : profile.channels) {
            if (channel.healthStatus == TVChannelHealthStatus::checking) {
                channel.healthStatus = savedHealthStatus(channel);
                interrupted = true;
            }
        }
    }
    // Only after the loop, as savedHealthStatus() reads from this map.
    m_healthVerdictsBeforeCheck.clear();
    if (m_isCheckingIPTVHealth)
        setIsCheckingIPTVHealth(false);
    // With no channel left in the checking state the profiles are not written back, which spares a
    // needless change of the library.
    if (interrupted && m_in.replaceProfiles)
        m_in.replaceProfiles(profiles);
}

void TVServicesController::purgeDeadIPTVChannels()
{
    const TVProfile profile = activeProfile();
    QList<TVDeletedIndexedChannel> removed;
    for (qsizetype i = 0; i < profile.channels.size(); ++i) {
        const TVChannel &channel = profile.channels.at(i);
        // The index is the position in the full list, before anything is removed. With dead
        // channels at 1 and 3 the entries say 1 and 3, not 1 and 2, so putting them back in this
        // order restores each to its old place.
        if (isIPTV(channel) && channel.healthStatus == TVChannelHealthStatus::dead)
            removed.append({ i, channel });
    }
    if (removed.isEmpty()) {
        showToast(
            t(QStringLiteral("No dead IPTV channels to clean."), QStringLiteral("Temizlenecek ölü IPTV kanalı yok.")));
        return;
    }
    // Noted before the write-back, which clears the active channel's id if that channel is purged.
    // The deletion record carries it along with the channels.
    std::optional<QUuid> activeRemoved;
    for (const TVDeletedIndexedChannel &entry : std::as_const(removed)) {
        if (profile.activeChannelID == entry.channel.id)
            activeRemoved = entry.channel.id;
    }
    // The player is left alone: a purged channel that plays goes on until the next tune.
    writeBackActiveProfile([](TVProfile &p) {
        p.channels.removeIf(
            [](const TVChannel &c) { return isIPTV(c) && c.healthStatus == TVChannelHealthStatus::dead; });
        // Tested after the removal, so that the id never goes on naming a channel the profile no
        // longer has. If the active channel survives, the id is left as it is.
        if (p.activeChannelID && std::none_of(p.channels.cbegin(), p.channels.cend(), [&](const TVChannel &c) {
                return c.id == *p.activeChannelID;
            }))
            p.activeChannelID.reset();
    });
    const qsizetype n = removed.size();
    emit deletionRecorded(TVDeletedItem { TVDeleted::Channels { profile.id, removed, activeRemoved } },
        QStringLiteral("%1 unreachable IPTV channels").arg(n), QStringLiteral("%1 çalışmayan IPTV kanalı").arg(n));
}

// ---------------------------------------------------------------------------
// Recording

QUrl TVServicesController::recordingsDirectoryURL() const
{
    // Worked out from the settings at each call, so the recorder, the scan and the folder views
    // agree on one folder and follow a change at once.
    return TVRecorderService::resolveOutputDirectory(settings().recordingFolderPath);
}

QString TVServicesController::recordingFolderDisplayName() const
{
    const QString path = QDir::cleanPath(folderPath(recordingsDirectoryURL()));
    const QString home = QDir::cleanPath(QDir::homePath());
    if (path == home)
        return QStringLiteral("~");
    // The slash matters: with the home folder "/home/me", "/home/me/Videos" becomes "~/Videos",
    // while "/home/me2/Videos" does not match and is shown in full.
    if (path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

QString TVServicesController::activeRecordingChannelDisplayName() const
{
    // Goes from the most exact name to the most general: the world channel, the profile's channel,
    // a programme title that is not empty, and last the application's name.
    const std::optional<WorldIPTVChannel> stageWorld = stageWorldChannel();
    if (stageWorld)
        return stageWorld->name;
    if (const auto channel = activeChannel())
        return channel->name;
    if (const auto program = activeProgram(); program && !program->title.isEmpty())
        return program->title;
    return QStringLiteral("NimbTV");
}

std::optional<QString> TVServicesController::activeRecordingChannelKey() const
{
    // World channels are keyed by their catalog id, profile channels by their UUID in capitals
    // without braces. The start methods for a chosen channel build the same forms, so a key does
    // not depend on how the recording was begun.
    const std::optional<WorldIPTVChannel> stageWorld = stageWorldChannel();
    if (stageWorld)
        return stageWorld->id;
    if (const auto id = activeProfile().activeChannelID; id && !profiles().isEmpty())
        return id->toString(QUuid::WithoutBraces).toUpper();
    return std::nullopt;
}

bool TVServicesController::hasRecordableActiveBroadcast() const
{
    // Looks for a source in the order the recording would: the focused slot's stream, then, behind
    // a web page, the world channel's catalog stream, then its YouTube live broadcast. The last
    // one needs a discovery service that is available.
    const std::optional<WorldIPTVChannel> stageWorld = stageWorldChannel();
    if (focusedSlot()->currentStreamURL())
        return true;
    if (!stageWebPage() || !stageWorld)
        return false;
    if (stageWorld->primaryStream())
        return true;
    return stageWorld->hasYouTubeFallback() && m_services.discovery && m_services.discovery->isAvailable();
}

void TVServicesController::toggleDVRRecording(int durationMinutes)
{
    const std::optional<WorldIPTVChannel> stageWorld = stageWorldChannel();
    // Stopping comes before the test for ffmpeg and before any look at the stage, so a running
    // recording can be ended whatever plays now.
    if (m_services.recorder->isRecording()) {
        QPointer<TVServicesController> self(this);
        // The guard is a parameter and not a capture on purpose. A coroutine copies its parameters
        // into its frame, but captures live in the lambda object, which is gone at the end of this
        // statement while the coroutine is still waiting.
        [](QPointer<TVServicesController> self) -> QCoro::Task<void> {
            if (self)
                co_await self->stopDVRRecordingAsync();
        }(self);
        return;
    }
    if (!m_services.recorder->isAvailable()) {
        presentMissingFFmpegAlert();
        return;
    }
    TVSlotPlayer *slot = focusedSlot();
    if (const auto url = slot->currentStreamURL()) {
        // What plays in the focused slot: a tile's own channel, else the stage's.
        QString name = activeRecordingChannelDisplayName();
        std::optional<QString> key = activeRecordingChannelKey();
        std::optional<TVChannel> channel = activeChannel();
        // A tile has a channel of its own, so the stage's channel must not stand for it. The map
        // of world channels is asked first, and only then the slot's profile channel.
        if (slot != m_primarySlot) {
            channel.reset();
            const TVSlotWorldChannelMap worlds = m_in.slotWorldChannels ? m_in.slotWorldChannels() : TVSlotWorldChannelMap();
            const int focusedIndex = m_in.focusedSlotIndex ? m_in.focusedSlotIndex() : 0;
            if (const auto world = worlds.constFind(focusedIndex); world != worlds.cend()) {
                name = world->name;
                key = world->id;
            } else if (const auto id = slot->channelID()) {
                // All profiles are searched, as a tile may show a channel of a profile that is not
                // the active one.
                for (const TVProfile &profile : profiles()) {
                    for (const TVChannel &c : profile.channels) {
                        if (c.id == *id)
                            channel = c;
                    }
                }
                if (channel) {
                    name = channel->name;
                    key = channel->id.toString(QUuid::WithoutBraces).toUpper();
                }
            }
        } else if (stageWorld) {
            // With a world channel on the stage the profile's active channel is not what plays, so
            // it must not serve as the folder channel in the test below.
            channel.reset();
        }
        // Local files are recorded only for folder channels: anything else
        // playing from a file (a recording, say) is not a broadcast.
        const auto isFolderVideo = [&] {
            // Being a folder channel is not enough: the file playing must also be one of its
            // programmes. playRecordedFile() puts a recording into the same primary slot, and this
            // comparison tells the two apart.
            return channel && channel->sourceKind == TVChannelSourceKind::localFolder
                && std::any_of(channel->programs.cbegin(), channel->programs.cend(), [&](const TVProgram &p) {
                       return p.directStreamURLString && QUrl(*p.directStreamURLString) == *url;
                   });
        };
        if (url->isLocalFile() && !isFolderVideo()) {
            showToast(TVRecorderError::unsupportedScheme().description(m_language), true, false);
            return;
        }
        // The recorder gets the address and not the player's data, so the headers the player uses
        // have to go along with it.
        beginRecordingStream(*url, name, key, durationMinutes, slot->currentHTTPHeaders());
        return;
    }
    if (stageWebPage() && stageWorld) {
        // An official web player shows the channel: its catalog stream, or its
        // YouTube live broadcast, is recorded.
        startRecordingWorldChannel(*stageWorld, durationMinutes);
        return;
    }
    showToast(TVRecorderError::invalidStreamURL().description(m_language), true, false);
}

bool TVServicesController::refuseRecordingStart()
{
    // True means the start was refused and the user has already been told why, so a caller only
    // has to return. A running recording is reported first, before the test for ffmpeg.
    if (m_services.recorder->isRecording()) {
        showToast(TVRecorderError::alreadyRecording().description(m_language), true, false);
        return true;
    }
    if (!m_services.recorder->isAvailable()) {
        presentMissingFFmpegAlert();
        return true;
    }
    return false;
}

void TVServicesController::startRecordingWorldChannel(const WorldIPTVChannel &channel, int durationMinutes)
{
    // Tries the sources from the nearest to the most costly: the stream already on the stage, a
    // catalog stream, and last a YouTube broadcast that must first be searched for. With none of
    // them the user is told that only the web player shows this channel.
    const std::optional<WorldIPTVChannel> stageWorld = stageWorldChannel();
    if (refuseRecordingStart())
        return;
    // On the stage already: what the stage plays.
    if (stageWorld && stageWorld->id == channel.id) {
        // The slot may have no stream address, for instance while a web player shows the channel;
        // the search then goes on with the catalog's streams.
        if (const auto url = m_primarySlot->currentStreamURL()) {
            beginRecordingStream(*url, channel.name, channel.id, durationMinutes, m_primarySlot->currentHTTPHeaders());
            return;
        }
    }
    if (!channel.streams.isEmpty()) {
        // Takes the first stream not marked dead, and one without any verdict counts as usable. If
        // all are marked dead the first is tried anyway, since a mark may be out of date.
        const auto usable = std::find_if(channel.streams.cbegin(), channel.streams.cend(),
            [](const WorldIPTVStream &s) { return s.healthStatus != std::optional<QString>(QStringLiteral("dead")); });
        const WorldIPTVStream &stream = usable != channel.streams.cend() ? *usable : channel.streams.first();
        const QUrl url(stream.url);
        // A text such as "live/one.m3u8" is a valid QUrl but a relative one. With no scheme it
        // cannot be opened, so it is passed over and the YouTube broadcast gets its turn.
        if (url.isValid() && !url.isRelative()) {
            beginRecordingStream(url, channel.name, channel.id, durationMinutes,
                TVSlotPlayer::mergedHTTPHeaders(url, stream.httpHeaders()));
            return;
        }
    }
    if (channel.hasYouTubeFallback() && m_services.discovery && m_services.discovery->isAvailable()) {
        showToast(nimbText(QStringLiteral("Preparing ") + channel.name + QStringLiteral(" live stream for recording..."),
            channel.name + QStringLiteral(" kaydı için canlı yayın hazırlanıyor..."), m_language));
        runWorldLiveRecordingStart(channel, durationMinutes);
        return;
    }
    showToast(TVRecorderError::webPlayerOnly(channel.name).description(m_language), true, false);
}

void TVServicesController::startRecordingWorldChannelID(const QString &worldChannelID, int durationMinutes)
{
    // An id that leads to no channel is ignored without a message.
    if (const auto channel = m_in.worldChannelForEntry ? m_in.worldChannelForEntry(worldChannelID) : std::nullopt)
        startRecordingWorldChannel(*channel, durationMinutes);
}

QCoro::Task<void> TVServicesController::runWorldLiveRecordingStart(WorldIPTVChannel channel, int durationMinutes)
{
    QPointer<TVServicesController> self(this);
    // The channel's YouTube live broadcast, found as a live YouTube channel would be.
    const TVChannel search = TVChannel::make({ .id = QUuid::createUuid(),
        .channelNumber = 1,
        .name = channel.name,
        .sourceKind = TVChannelSourceKind::youtubeLive,
        .queryOrURL = channel.effectiveYouTubeLiveQuery() });
    QList<TVProgram> programs;
    // The error is carried out of the catch block so that the guard can be tested first: the toast
    // needs a live object, and this one may have gone during the wait.
    std::exception_ptr error;
    try {
        auto request = m_services.discovery->fetchPrograms(search, {}, {}, worldLiveRecordingFetchLimit);
        programs = co_await request;
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (error) {
        showToast(discoveryFailureText(error), true, false);
        co_return;
    }
    // The search may bring up broadcasts of other channels, so the name is matched. Without a good
    // match nothing is recorded, rather than the wrong channel.
    const std::optional<TVProgram> live = YouTubeDiscoveryService::bestMatchingLiveProgram(channel.name, programs);
    if (!live) {
        showToast(TVRecorderError::webPlayerOnly(channel.name).description(m_language), true, false);
        co_return;
    }
    ResolvedBroadcastStream stream;
    try {
        // The quality is fixed here, while resolveRecordingStream() takes it from the filter of
        // the profile channel.
        auto resolve = m_services.discovery->resolveStream(*live, TVQualityPreference::hd1080);
        stream = co_await resolve;
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (error) {
        showToast(discoveryFailureText(error), true, false);
        co_return;
    }
    beginRecordingStream(stream.streamURL, channel.name, channel.id, durationMinutes,
        TVSlotPlayer::mergedHTTPHeaders(stream.streamURL, stream.httpHeaders));
}

void TVServicesController::startRecordingProfileChannelID(const QUuid &id, int durationMinutes)
{
    for (const TVChannel &channel : activeProfile().channels)
        if (channel.id == id) {
            // The channel is a reference into a temporary profile that lives only as long as this
            // loop. That is enough, because the coroutine that goes on after it takes its channel
            // by value.
            startRecordingProfileChannel(channel, durationMinutes);
            return;
        }
}

void TVServicesController::startRecordingProfileChannel(const TVChannel &channel, int durationMinutes)
{
    const std::optional<WorldIPTVChannel> stageWorld = stageWorldChannel();
    if (refuseRecordingStart())
        return;
    const QString key = channel.id.toString(QUuid::WithoutBraces).toUpper();
    // On the stage already: what the stage plays.
    if (!stageWorld && activeProfile().activeChannelID == channel.id) {
        // The profile's active id alone would not do: with a world channel on the stage, the slot
        // plays that one, and its stream would be recorded under this channel's name.
        if (const auto url = m_primarySlot->currentStreamURL()) {
            beginRecordingStream(*url, channel.name, key, durationMinutes, m_primarySlot->currentHTTPHeaders());
            return;
        }
    }
    showToast(nimbText(QStringLiteral("Starting recording for ") + channel.name + QStringLiteral("..."),
        channel.name + QStringLiteral(" kaydı başlatılıyor..."), m_language));
    runProfileRecordingStart(channel, durationMinutes);
}

QCoro::Task<void> TVServicesController::runProfileRecordingStart(TVChannel channel, int durationMinutes)
{
    QPointer<TVServicesController> self(this);
    // Tells two kinds of empty result apart. When discovery fails, the callback has already shown
    // its message and sets this; when there was just no programme, the general message below is
    // shown. The user sees one toast in either case. The reference stays valid because this frame
    // waits for the resolver.
    bool failed = false;
    auto resolve = resolveRecordingStream(channel, [this, &failed](const QString &failure) {
        failed = true;
        showToast(failure, true, false);
    });
    const std::optional<ResolvedBroadcastStream> stream = co_await resolve;
    if (!self || failed)
        co_return;
    if (!stream) {
        showToast(TVRecorderError::invalidStreamURL().description(m_language), true, false);
        co_return;
    }
    beginRecordingStream(stream->streamURL, channel.name, channel.id.toString(QUuid::WithoutBraces).toUpper(),
        durationMinutes, TVSlotPlayer::mergedHTTPHeaders(stream->streamURL, stream->httpHeaders));
}

// Gives nothing when the channel has no programmes, when the object has gone during the fetch, or
// when discovery throws. Only the last case calls failed, and only while the object lives, so the
// callback may use it.
QCoro::Task<std::optional<ResolvedBroadcastStream>> TVServicesController::resolveRecordingStream(
    TVChannel channel, std::function<void(const QString &)> failed)
{
    // The current programme; a channel never tuned is asked for its programmes
    // first (not kept).
    QPointer<TVServicesController> self(this);
    std::optional<ResolvedBroadcastStream> stream;
    std::exception_ptr error;
    try {
        std::optional<TVProgram> program = channel.currentProgram();
        if (!program) {
            auto request = m_services.discovery->fetchPrograms(channel, {}, {}, recordingProgramFetchLimit);
            const QList<TVProgram> programs = co_await request;
            if (!self || programs.isEmpty())
                co_return std::nullopt;
            program = programs.first();
        }
        auto resolve = m_services.discovery->resolveStream(*program, channel.filter.quality);
        stream = co_await resolve;
    } catch (...) {
        error = std::current_exception();
    }
    if (error && self)
        failed(discoveryFailureText(error));
    co_return stream;
}

// The start paths above all end here, so this is the one place that tells the user whether a
// recording began. A refusal by the recorder arrives as an exception and becomes a toast and a log
// entry.
void TVServicesController::beginRecordingStream(const QUrl &url, const QString &channelName,
    const std::optional<QString> &channelKey, int durationMinutes, const QMap<QString, QString> &httpHeaders)
{
    const TVRecordingFormat format = settings().recordingFormat;
    const TVRecordingQuality quality = settings().recordingQuality;
    try {
        startRecorder(url, channelName, channelKey, durationMinutes, httpHeaders);
    } catch (const TVRecorderError &error) {
        const QString text = error.description(m_language);
        m_logger->warn(QStringLiteral("Broadcast recording start failed: ") + text, kDVRLog);
        showToast(text, true, false);
        return;
    } catch (const TVRecordingSystemError &error) {
        const QString text = error.description(m_language);
        m_logger->warn(QStringLiteral("Broadcast recording start failed: ") + text, kDVRLog);
        showToast(text, true, false);
        return;
    }
    const QString q = localizedTitle(quality, m_language);
    const QString f = rawValue(format).toUpper();
    const QString d = QString::number(durationMinutes);
    // With 30 minutes the tail gives "30m" in English and "30 dk" in Turkish, then quality and
    // format. Below one minute the length is left out; the Turkish text can then reuse the English
    // one, as the quality title is already in the user's language.
    const QString en = durationMinutes < 1
        ? QStringLiteral(" (") + q + QStringLiteral(" · ") + f + QStringLiteral(")")
        : QStringLiteral(" (") + d + QStringLiteral("m · ") + q + QStringLiteral(" · ") + f + QStringLiteral(")");
    const QString tr = durationMinutes < 1
        ? en
        : QStringLiteral(" (") + d + QStringLiteral(" dk · ") + q + QStringLiteral(" · ") + f + QStringLiteral(")");
    m_logger->info(QStringLiteral("Broadcast recording started: ") + channelName + QStringLiteral(" -> ")
            + rawValue(quality) + QStringLiteral(" ") + f,
        kDVRLog);
    showToast(nimbText(QStringLiteral("● Recording started: ") + channelName + en,
        QStringLiteral("● Yayın kaydı başladı: ") + channelName + tr, m_language));
}

void TVServicesController::startRecorder(const QUrl &url, const QString &channelName,
    const std::optional<QString> &channelKey, int durationMinutes, const QMap<QString, QString> &httpHeaders)
{
    // The callback may run long after the start, when the stage shows something else. It therefore
    // carries the name of the recorded channel by value and a guard for this object.
    QPointer<TVServicesController> self(this);
    m_services.recorder->startRecording(url, channelName, channelKey, durationMinutes, settings().recordingFormat,
        settings().recordingQuality, recordingsDirectoryURL(), httpHeaders,
        [self, channelName](const TVRecordingOutcome &outcome) {
            if (self)
                self->handleRecordingFinished(outcome, channelName);
        });
}

void TVServicesController::handleRecordingFinished(const TVRecordingOutcome &outcome, const QString &channelName)
{
    // The log gets the raw error output when there is some, as it helps to find the cause; the
    // toast shows only the readable message.
    if (outcome.kind == TVRecordingOutcome::Kind::failed) {
        m_logger->warn(QStringLiteral("Recording failed for ") + channelName + QStringLiteral(": ")
                + (outcome.rawStderr.isEmpty() ? outcome.message : outcome.rawStderr),
            kDVRLog);
        showToast(outcome.message, true, false);
        return;
    }
    const TVRecordingOutcome &saved = outcome;
    // The same units as the recordings list (decimal: "12.3 MB").
    const QString size = NimbByteFormatter::format(saved.fileSizeBytes);
    const QString name = QFileInfo(folderPath(saved.url)).fileName();
    m_logger->info(
        QStringLiteral("Broadcast recording saved: ") + name + QStringLiteral(" (") + size + QStringLiteral(")"),
        kDVRLog);
    // The new file is found by scanning the folder again, so the list keeps showing what is on
    // disk. A failed recording returned above and starts no scan.
    refreshRecordedFiles();
    showToast(nimbText(QStringLiteral("Recording saved: ") + name + QStringLiteral(" (") + size + QStringLiteral(")"),
        QStringLiteral("Yayın kaydedildi: ") + name + QStringLiteral(" (") + size + QStringLiteral(")"), m_language));
}

QCoro::Task<std::optional<QUrl>> TVServicesController::stopDVRRecordingAsync()
{
    QPointer<TVServicesController> self(this);
    // Read before the wait: once the recorder has stopped, it may no longer hold the name of the
    // recording that has just ended.
    const QString name = m_services.recorder->recordingChannelName();
    const TVRecordingOutcome outcome = co_await m_services.recorder->stopRecording();
    if (!self)
        co_return std::nullopt;
    handleRecordingFinished(outcome, name);
    if (outcome.kind == TVRecordingOutcome::Kind::saved)
        co_return outcome.url;
    co_return std::nullopt;
}

void TVServicesController::presentMissingFFmpegAlert()
{
    // Fetched once, so that the command shown in the message and the one copied to the clipboard
    // are the same.
    const QString command = missingFFmpegInstallCommand();
    QPointer<TVServicesController> self(this);
    TVAlertRequest request;
    request.title
        = t(QStringLiteral("ffmpeg Required for Recording"), QStringLiteral("Yayın Kaydı İçin ffmpeg Gerekli"));
    request.message
        = t(QStringLiteral("NimbTV records live broadcasts losslessly using ffmpeg. Install it once in a "
                           "terminal:\n\n"),
              QStringLiteral("NimbTV canlı yayınları kayıpsız kaydetmek için yerel ffmpeg aracını kullanır. "
                             "Terminalde bir kez kurmanız yeterlidir:\n\n"))
        + command;
    request.buttons = { t(QStringLiteral("Copy Install Command"), QStringLiteral("Kurulum Komutunu Kopyala")),
        t(QStringLiteral("Cancel"), QStringLiteral("Vazgeç")) };
    // The number is the position in request.buttons: 0 is the copy button, and any other answer
    // does nothing. Changing the order of the buttons means changing this test as well.
    request.answered = [self, command](int button) {
        if (!self || button != 0)
            return;
        emit self->clipboardTextRequested(command);
        self->showToast(nimbText(QStringLiteral("Copied `") + command + QStringLiteral("`"),
            QStringLiteral("`") + command + QStringLiteral("` panoya kopyalandı"), self->m_language));
    };
    emit alertRequested(request);
}

// ---------------------------------------------------------------------------
// The recordings list

void TVServicesController::refreshRecordedFiles()
{
    const QUrl folder = recordingsDirectoryURL();
    // One scan at a time: a newer one replaces the older's result.
    cancelTask(m_recordingsScanTask);
    TVTaskHandle token = makeTaskHandle();
    m_recordingsScanTask = token;
    setIsRefreshingRecordings(true);
    runRecordingsScan(token, folder);
}

QCoro::Task<void> TVServicesController::runRecordingsScan(TVTaskHandle token, QUrl folder)
{
    QPointer<TVServicesController> self(this);
    // The scan reads the disk on a pool thread so the window does not freeze. It works on its own
    // copy of the folder and uses no member of this object.
    QFuture<QList<TVRecordedFile>> scan
        = QtConcurrent::run([folder] { return TVRecorderService::scanRecordings(folder); });
    const QList<TVRecordedFile> files = co_await scan;
    // A replaced scan leaves the refreshing flag up: the newer scan is still running and takes it
    // down at its own end.
    if (!self || token->isCancelled())
        co_return;
    setRecordedFiles(files);
    setIsRefreshingRecordings(false);
}

void TVServicesController::openRecordingsSidebar()
{
    emit recordingsSidebarRequested();
    refreshRecordedFiles();
}

void TVServicesController::playRecordedFile(const TVRecordedFile &file)
{
    // The file may have been deleted outside the application since the last scan. The list is then
    // read again, so the stale row goes away.
    if (!QFileInfo::exists(folderPath(file.url))) {
        refreshRecordedFiles();
        showToast(
            t(QStringLiteral("Recording file no longer exists."), QStringLiteral("Kayıt dosyası artık bulunamıyor.")),
            true, false);
        return;
    }
    // Has to come before the load below; after it, the clearing would hit the recording itself.
    emit stageClearRequested();

    TVProgram program;
    program.id = QStringLiteral("rec::") + file.id;
    program.title = file.displayTitle;
    program.creator = t(QStringLiteral("NimbTV Recording"), QStringLiteral("NimbTV Kaydı"));
    program.durationSeconds = 0;
    program.isLive = false;
    // Fully encoded, so that the address survives as text: a file named "a b#1.mkv" becomes
    // "a%20b%231.mkv", where a bare "#" would be read as the start of a fragment.
    program.directStreamURLString = file.url.toString(QUrl::FullyEncoded);
    program.sourceKind = TVChannelSourceKind::localFolder;
    program = TVProgram::make(program);

    ResolvedBroadcastStream stream;
    stream.programID = program.id;
    stream.streamURL = file.url;
    stream.title = program.title;
    stream.creator = program.creator;
    stream.resolvedAt = now();
    // The slot's present volume is handed back in, so that starting a recording does not change
    // it.
    m_primarySlot->load(
        stream, std::nullopt, program, std::nullopt, m_in.audioDSPConfig ? m_in.audioDSPConfig() : TVAudioDSPConfig(), false,
        m_primarySlot->volume());
    showToast(nimbText(QStringLiteral("Playing recording: ") + file.displayTitle,
        QStringLiteral("Kayıt oynatılıyor: ") + file.displayTitle, m_language));
}

void TVServicesController::revealRecordingInFileManager(const TVRecordedFile &file)
{
    emit revealInFileManagerRequested(file.url, true);
}

void TVServicesController::revealLastRecordingInFileManager()
{
    // The last saved file may have been moved or deleted since. The recordings folder is shown in
    // that case, as it is when nothing has been saved yet.
    if (const auto last = m_services.recorder->lastSavedFileURL(); last && QFileInfo::exists(folderPath(*last))) {
        emit revealInFileManagerRequested(*last, true);
        return;
    }
    revealRecordingsFolderInFileManager();
}

void TVServicesController::revealRecordingsFolderInFileManager()
{
    const QUrl folder = recordingsDirectoryURL();
    // The folder may not exist before the first recording. mkpath() makes it with its parents, and
    // an existing folder is fine with it.
    QDir().mkpath(folderPath(folder));
    emit revealInFileManagerRequested(folder, false);
}

void TVServicesController::deleteRecordedFile(const TVRecordedFile &file)
{
    std::optional<QUrl> trashURL;
    try {
        // Throws when the move fails, and the method then leaves with the list untouched, so the
        // row still stands for a file that is there.
        trashURL = TVRecorderService::moveRecordingToTrash(file.url);
    } catch (const TVRecordingSystemError &error) {
        showToast(error.description(m_language), true, false);
        return;
    }
    auto files = m_recordedFiles;
    files.removeIf([&](const TVRecordedFile &f) { return f.id == file.id; });
    setRecordedFiles(files);
    // Without the place in the trash there is nothing to restore from, so the user only gets a
    // message. With it, the deletion is recorded along with both addresses.
    if (!trashURL) {
        showToast(nimbText(QStringLiteral("Moved to Trash: ") + file.fileName,
            QStringLiteral("Çöp Sepetine taşındı: ") + file.fileName, m_language));
        return;
    }
    emit deletionRecorded(TVDeletedItem { TVDeleted::TrashedRecording { file.url, *trashURL, file.fileName } }, file.fileName,
        file.fileName);
}

// ---------------------------------------------------------------------------
// Recording and performance settings

void TVServicesController::presentChooseRecordingFolderPanel()
{
    QPointer<TVServicesController> self(this);
    TVFilePanelRequest request;
    request.kind = TVFilePanelRequest::Kind::openFolder;
    request.title
        = t(QStringLiteral("Choose Broadcast Recordings Folder"), QStringLiteral("Yayın Kayıt Klasörünü Seç"));
    request.startFolder = folderPath(recordingsDirectoryURL());
    request.canCreateFolders = true;
    // The answer comes after this method has returned, perhaps when the object is already gone,
    // hence the guard.
    request.chosen = [self](const QUrl &url) {
        if (self)
            self->setRecordingFolder(url);
    };
    emit filePanelRequested(request);
}

void TVServicesController::setRecordingFolder(const QUrl &folderURL)
{
    // cleanPath() also drops a trailing slash: "/data/rec/" becomes "/data/rec". With the slash,
    // fileName() below would be empty and the message would name no folder.
    const QString path = QDir::cleanPath(folderPath(folderURL));
    if (path.isEmpty())
        return;
    TVComfortSettings settings = this->settings();
    settings.recordingFolderPath = path;
    setSettings(settings);
    emit librarySaveRequested();
    // Must follow setSettings(), because the scan takes its folder from the settings.
    refreshRecordedFiles();
    const QString name = QFileInfo(path).fileName();
    showToast(nimbText(QStringLiteral("Recordings folder: ") + name,
        QStringLiteral("Kayıt klasörü güncellendi: ") + name, m_language));
}

void TVServicesController::resetRecordingFolderToDefault()
{
    TVComfortSettings settings = this->settings();
    // The path is removed and not replaced by the default's, so the default is worked out anew at
    // each use.
    settings.recordingFolderPath.reset();
    setSettings(settings);
    emit librarySaveRequested();
    refreshRecordedFiles();
    // The real default folder, in its "~" form.
    const QString shown = recordingFolderDisplayName();
    showToast(nimbText(QStringLiteral("Recordings folder reset to ") + shown,
        QStringLiteral("Kayıt klasörü varsayılana sıfırlandı (") + shown + QStringLiteral(")"), m_language));
}

void TVServicesController::setRecordingFormat(TVRecordingFormat format)
{
    // Picking the value already set saves nothing and shows no toast. A recording under way was
    // given its format at the start; a new choice counts from the next one.
    if (format == settings().recordingFormat)
        return;
    TVComfortSettings settings = this->settings();
    settings.recordingFormat = format;
    setSettings(settings);
    emit librarySaveRequested();
    const QString f = rawValue(format).toUpper();
    showToast(nimbText(QStringLiteral("Recording format: ") + f, QStringLiteral("Kayıt formatı: ") + f, m_language));
}

void TVServicesController::setRecordingQuality(TVRecordingQuality quality)
{
    if (quality == settings().recordingQuality)
        return;
    TVComfortSettings settings = this->settings();
    settings.recordingQuality = quality;
    setSettings(settings);
    emit librarySaveRequested();
    const QString detail = localizedTitle(quality, m_language) + QStringLiteral(" (")
        + localizedEstimate(quality, m_language) + QStringLiteral(")");
    showToast(nimbText(
        QStringLiteral("Recording quality: ") + detail, QStringLiteral("Kayıt kalitesi: ") + detail, m_language));
}

void TVServicesController::setPerformanceProfile(TVPerformanceProfile profile)
{
    if (profile == settings().performanceProfile)
        return;
    TVComfortSettings settings = this->settings();
    settings.performanceProfile = profile;
    setSettings(settings);
    emit librarySaveRequested();
    // The change applies to the running players at once, primary and secondary alike, and not only
    // to the next stream that is loaded.
    m_primarySlot->applyPerformanceProfile(profile);
    for (TVSlotPlayer *slot : secondarySlots())
        slot->applyPerformanceProfile(profile);
    if (TVImageCache *cache = TVImageCache::shared())
        cache->updateMemoryLimit(imageCacheLimitBytes(profile));
    // A restart is asked for only when timeshift is on and the live stream plays directly. A
    // viewer who is watching from the timeshift is left undisturbed.
    if (settings.timeshiftEnabled && m_primarySlot->isLiveStream() && !m_primarySlot->isTimeshiftPlayback()) {
        if (const auto url = m_primarySlot->currentStreamURL())
            emit timeshiftRestartRequested(*url, m_primarySlot->currentHTTPHeaders());
    }
    const QString title = localizedTitle(profile, m_language);
    showToast(nimbText(
        QStringLiteral("Performance mode: ") + title, QStringLiteral("Performans profili: ") + title, m_language));
}

void TVServicesController::setPauseVideoWhenMinimized(bool enabled)
{
    if (enabled == settings().pauseVideoWhenMinimized)
        return;
    TVComfortSettings settings = this->settings();
    settings.pauseVideoWhenMinimized = enabled;
    setSettings(settings);
    emit librarySaveRequested();
    showToast(enabled ? t(QStringLiteral("Will pause video when minimized (saves CPU/battery)"),
                  QStringLiteral("Pencere küçültülünce yayın duraklatılacak (CPU/pil tasarrufu)"))
                      : t(QStringLiteral("Video keeps playing when minimized"),
                          QStringLiteral("Pencere küçültülünce yayın devam edecek")));
}

void TVServicesController::clearLogoImageCache()
{
    if (TVImageCache *cache = TVImageCache::shared())
        cache->clearAll();
    showToast(t(QStringLiteral("Channel logo & thumbnail RAM cache cleared."),
        QStringLiteral("Kanal logosu ve görsel RAM önbelleği temizlendi.")));
}

// ---------------------------------------------------------------------------
// Comfort settings

void TVServicesController::toggleSubtitles()
{
    TVComfortSettings next = settings();
    next.subtitlesEnabled = !next.subtitlesEnabled;
    setSettings(next);
    // Sent after the settings are published, so a slot that reads them finds subtitles already
    // off.
    if (!next.subtitlesEnabled)
        emit subtitlesSwitchedOff();
    emit librarySaveRequested();
    showToast(next.subtitlesEnabled ? t(QStringLiteral("Subtitles ON"), QStringLiteral("Altyazı Açık"))
                                    : t(QStringLiteral("Subtitles OFF"), QStringLiteral("Altyazı Kapalı")));
}

void TVServicesController::toggleRadioMode()
{
    const std::optional<WorldIPTVChannel> stageWorld = stageWorldChannel();
    TVComfortSettings next = settings();
    next.radioModeGlobal = !next.radioModeGlobal;
    // The setting has to be in place before the reload signals below, since the reload is what
    // brings the new mode to the stream that is playing.
    setSettings(next);
    emit librarySaveRequested();
    showToast(next.radioModeGlobal ? t(QStringLiteral("Radio Mode ON (Audio-only, low GPU)"),
                  QStringLiteral("Radyo Modu Açık (Sadece Ses, düşük GPU)"))
                                   : t(QStringLiteral("Video Broadcast Mode"), QStringLiteral("Video Yayın Modu")));

    // What plays is loaded again under the new setting: the world channel on
    // the mirror in use, else the profile's channel.
    if (stageWorld) {
        emit worldChannelReloadRequested(*stageWorld, m_in.stageWorldStreamIndex ? m_in.stageWorldStreamIndex() : 0);
        return;
    }
    const TVProfile profile = activeProfile();
    if (!profile.activeChannelID)
        return;
    // Carries the current programme's position into the reload. It stays empty when the active id
    // matches no channel of the profile, and the request then goes out without a position.
    std::optional<int> programIndex;
    for (const TVChannel &channel : profile.channels) {
        if (channel.id == *profile.activeChannelID) {
            programIndex = int(channel.currentProgramIndex);
            break;
        }
    }
    emit channelReloadRequested(*profile.activeChannelID, programIndex);
}

void TVServicesController::togglePinOnTop()
{
    TVComfortSettings next = settings();
    next.isPinnedOnTop = !next.isPinnedOnTop;
    setSettings(next);
    emit librarySaveRequested();
    emit pinnedOnTopChanged(next.isPinnedOnTop);
    showToast(next.isPinnedOnTop ? t(QStringLiteral("Pinned on Top ON"), QStringLiteral("Üstte Sabitle Açık"))
                                 : t(QStringLiteral("Pinned on Top OFF"), QStringLiteral("Üstte Sabitle Kapalı")));
}

void TVServicesController::updateWindowOpacity(double value)
{
    TVComfortSettings next = settings();
    // NaN needs its own case: it compares false with both limits, so std::clamp() would hand it
    // through. Otherwise 0.1 becomes 0.4 and 2 becomes 1.0; the lower limit keeps the window from
    // fading out of sight.
    next.windowOpacity = std::isnan(value) ? 1.0 : std::clamp(value, 0.4, 1.0);
    setSettings(next);
    emit windowOpacityChanged(next.windowOpacity);
    emit librarySaveRequested();
}

void TVServicesController::resetVideoComfort()
{
    // One write per field, as the comfort sliders each observe their own.
    TVComfortSettings next = settings();
    // A field that already has its neutral value gives no signal, because setSettings() skips
    // equal settings. The four writes are followed by a single request to save.
    next.warmTint = 0;
    setSettings(next);
    next.brightness = 0;
    setSettings(next);
    next.contrast = 1;
    setSettings(next);
    next.saturation = 1;
    setSettings(next);
    emit librarySaveRequested();
}

// ---------------------------------------------------------------------------
// Programme feedback: restart, favourite and "not for me"

void TVServicesController::restartCurrentProgram()
{
    // A live stream has no beginning to go back to, so the user gets a message and the position is
    // left alone.
    if (m_primarySlot->isLiveStream()) {
        showToast(nimbText(QStringLiteral("Live broadcast is already at live edge."),
                           QStringLiteral("Canlı yayın zaten en güncel anda."), m_language));
        return;
    }
    m_primarySlot->seek(0);
    showToast(nimbText(QStringLiteral("Restarted from 00:00"), QStringLiteral("Program 00:00'dan başlatıldı"),
                       m_language));
}

void TVServicesController::likeCurrentProgram()
{
    const std::optional<TVProgram> program = activeProgram();
    if (!program)
        return;
    // Works as a switch. The number of entries removed tells whether the programme was a
    // favourite, so no separate search is needed; if it was not, it goes to the front and the
    // newest comes first.
    QList<TVProgram> favorites = m_in.favoritePrograms ? m_in.favoritePrograms() : QList<TVProgram>();
    const qsizetype removed
        = favorites.removeIf([&program](const TVProgram &favorite) { return favorite.id == program->id; });
    if (removed > 0) {
        if (m_in.storeFavoritePrograms)
            m_in.storeFavoritePrograms(favorites);
        showToast(nimbText(QStringLiteral("Removed from Favorites"), QStringLiteral("Favorilerden çıkarıldı"),
                           m_language));
    } else {
        favorites.prepend(*program);
        if (m_in.storeFavoritePrograms)
            m_in.storeFavoritePrograms(favorites);
        showToast(nimbText(QStringLiteral("Saved to Favorite Programs"),
                           QStringLiteral("Favori Programlara kaydedildi"), m_language));
    }
    emit librarySaveRequested();
}

void TVServicesController::dislikeAndSkipCurrentProgram()
{
    const std::optional<TVProgram> program = activeProgram();
    if (!program)
        return;
    // Noted in any case, even when the channel keeps the programme below because it is the last
    // one.
    if (m_in.recordDislikedVideoID)
        m_in.recordDislikedVideoID(program->id);

    // Only the id is kept, and the channel is looked up again inside the change, which works on
    // the profile it is handed and not on this copy.
    const std::optional<QUuid> channelID = activeProfile().activeChannelID;
    if (channelID && !profiles().isEmpty()) {
        writeBackActiveProfile([&](TVProfile &profile) {
            for (TVChannel &channel : profile.channels) {
                if (channel.id != *channelID)
                    continue;
                // The last programme of a channel stays: a channel is never left empty.
                if (channel.programs.size() < 2)
                    return;
                channel.programs.removeIf([&program](const TVProgram &p) { return p.id == program->id; });
                // The index must stay inside the shortened list: with five programmes and index 4,
                // four are left and min(4, 3) gives 3.
                channel.currentProgramIndex
                    = std::max<qint64>(0, std::min<qint64>(channel.currentProgramIndex, channel.programs.size() - 1));
                return;
            }
        });
    }
    showToast(nimbText(QStringLiteral("Skipped — won't suggest again"),
                       QStringLiteral("Geçildi — bir daha önerilmeyecek"), m_language));
    // Asked for last, so the move to the next programme works on the list without the disliked
    // one.
    emit nextProgramRequested();
}
