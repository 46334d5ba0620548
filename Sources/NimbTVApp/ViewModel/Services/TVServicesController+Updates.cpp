// The update check and install. Step 1/2 looks up the newest release of the
// application (and, when allowed, downloads and verifies its AppImage); when no
// release feed could be read (no answer, an HTTP error, a page that is not a
// feed) the summary says the check failed and a manual check shows it as an
// error, never as "up to date". Step
// 2/2 compares the world catalog with the published manifest and, when
// allowed, brings it up to date through the world catalog sync. Installing
// replaces the running AppImage with the verified image of the version on
// offer and relaunches it; nothing downloaded is ever run or opened
// unverified, and an image of any other version is never installed.

#include "TVServicesController.h"

#include "NimbAppLogger.h"
#include "NimbBundle.h"
#include "NimbTVUpdateInstaller.h"
#include "NimbTVUpdateService.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>

namespace {

// Runs the update check and the install as coroutines that share the controller's published state.
// The manual and start-up entries both lead into runUpdateCheck, which handles the application
// first and the channel catalog second, leaving the release in m_availableAppUpdate and its image
// in m_downloadedAppUpdateFileURL. The install entry copies that release and passes it to
// runInstall, which reuses the image or downloads it. m_isCheckingUpdates admits one check at a
// time, and m_isDownloadingOrInstallingAppUpdate keeps an install from starting during a download.
// After a wait the code tests its QPointer before touching members, because the controller may be
// gone by then.
const QString kUpdateLog = QStringLiteral("update");

} // namespace

// A version set through setRunningAppVersion wins over the one read from the bundle. Both the
// check and the install ask here, so an override steers the two alike.
NimbAppVersion TVServicesController::runningAppVersion() const
{
    // value_or evaluates its argument first, so the bundle is read even when an override is set.
    return m_runningVersionOverride.value_or(
        NimbAppVersion::current(NimbBundle::main(), QStringLiteral("1.0.0"), QStringLiteral("100")));
}

void TVServicesController::checkForUpdatesNow()
{
    if (m_isCheckingUpdates)
        return;
    // The handle of the previous manual check is cancelled before it is replaced, so a leftover
    // wait on it ends without effect.
    cancelTask(m_updateCheckTask);
    TVTaskHandle token = makeTaskHandle();
    m_updateCheckTask = token;
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // Task object. A manual check allows both the catalog sync and the download, whatever the
    // launch settings say.
    runUpdateCheck(token, true, true, true);
}

QCoro::Task<void> TVServicesController::performStartupUpdateChecksIfEnabled()
{
    if (m_hasRunStartupUpdateCheck)
        co_return;
    // Set before the setting is read, so a launch with automatic checks switched off also counts
    // as done. Switching them on later takes effect at the next launch, not on a second call.
    m_hasRunStartupUpdateCheck = true;
    if (!settings().autoCheckUpdatesOnLaunch)
        co_return;
    // This handle is not kept in m_updateCheckTask, so checkForUpdatesNow cannot cancel a start-up
    // check; it returns early while one is running. The two launch settings are read once here and
    // hold for the whole check.
    co_await runUpdateCheck(
        makeTaskHandle(), false, settings().autoUpdateChannelCatalogOnLaunch, settings().autoDownloadAppUpdateOnLaunch);
}

// Both halves write one text each, appText and catalogText, which are joined into the summary at
// the end. The flags only limit what may be changed: without them the lookups still run and
// report. The token is tested after the waits, and a cancelled check leaves through close()
// without writing a summary.
QCoro::Task<void> TVServicesController::runUpdateCheck(
    TVTaskHandle token, bool userInitiated, bool applyCatalogUpdate, bool downloadAppUpdate)
{
    // Tested again here because the start-up path does not pass through the guard in
    // checkForUpdatesNow. No wait lies between this test and the setter below, so two checks on
    // the GUI thread cannot both get through.
    if (m_isCheckingUpdates)
        co_return;
    QPointer<TVServicesController> self(this);
    NimbTVUpdateService *service = m_services.updateService;
    setIsCheckingUpdates(true);
    // Has to run on each exit while the controller lives, or m_isCheckingUpdates stays true and
    // blocks later checks. It captures the QPointer by value, so calling it after the controller
    // is gone does nothing.
    const auto close = [self] {
        if (!self)
            return;
        self->setIsCheckingUpdates(false);
        self->setUpdateStatusStep(std::nullopt);
        self->setUpdateLastCheckedAt(self->now());
    };

    const NimbAppVersion running = runningAppVersion();
    // Version and count are taken before the first wait, because a sync further down may replace
    // the catalog. localCount is the base for the growth shown after an update, and is 0 without a
    // catalog.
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
    // Destruction is tested before cancellation, and both before any member is used: the wait may
    // have lasted long enough for either to happen.
    if (!self || token->isCancelled()) {
        close();
        co_return;
    }
    QString appText;
    // No feed could be read: say so, and keep what an earlier check found.
    const bool appCheckFailed = !lookup.latest && lookup.failure;
    if (appCheckFailed) {
        // The user reads the failure in the interface language, while the log line below is
        // written in English whatever the language.
        appText = lookup.failure->errorDescription(m_language);
        m_logger->warn(lookup.failure->errorDescription(NimbLanguage::en), kUpdateLog);
    } else if (lookup.updateAvailable && lookup.latest) {
        const NimbTVAppReleaseInfo release = *lookup.latest;
        const QString version = release.shortVersion;
        setAvailableAppUpdate(release);
        // Each check that finds an update brings the banner back, even if the user dismissed it
        // earlier for the same version.
        setIsUpdateBannerDismissed(false);
        m_logger->info(QStringLiteral("App update detected: v%1 (%2) -> v%3 (%4)")
                          .arg(running.shortVersion, running.buildNumber, version, release.buildVersion),
            kUpdateLog);
        // The staged path is asked for by version, so an image left by an earlier run is found
        // again and offered without a second download.
        const QString staged = service->stagedImagePath(version);
        if (QFileInfo::exists(staged)) {
            setDownloadedAppUpdateFileURL(QUrl::fromLocalFile(staged));
            appText = t(QStringLiteral("App v") + version + QStringLiteral(" ready to install"),
                QStringLiteral("Uygulama v") + version + QStringLiteral(" yüklemeye hazır"));
        } else if (downloadAppUpdate && release.downloadURL) {
            setUpdateStatusStep(t(QStringLiteral("1/2 Downloading verified NimbTV v") + version + QStringLiteral("..."),
                QStringLiteral("1/2 NimbTV v") + version + QStringLiteral(" doğrulanarak indiriliyor...")));
            // While this is true, installOrOpenAvailableAppUpdate returns at once, so the same
            // image is not fetched twice at the same time.
            setIsDownloadingOrInstallingAppUpdate(true);
            auto download = service->downloadAndVerify(*release.downloadURL, version, running);
            const NimbTVDownloadOutcome outcome = co_await download;
            if (!self) {
                co_return;
            }
            // Cleared before the outcome and the token are looked at, so neither a failed download
            // nor a cancelled check leaves the install button blocked.
            setIsDownloadingOrInstallingAppUpdate(false);
            if (!outcome.error && !outcome.stagedPath.isEmpty()) {
                // Recorded before the cancellation test below: a finished download stays usable
                // for the install even when the check itself was cancelled meanwhile.
                setDownloadedAppUpdateFileURL(QUrl::fromLocalFile(outcome.stagedPath));
                appText = t(QStringLiteral("App v") + version + QStringLiteral(" downloaded & verified"),
                    QStringLiteral("Uygulama v") + version + QStringLiteral(" indirildi ve doğrulandı"));
            } else {
                // A failed download is not a failed check. The release stays on offer as
                // "available", and runInstall tries the download again when the user asks for it.
                m_logger->warn(QStringLiteral("Auto-download of app update failed: ")
                        + (outcome.error ? outcome.error->errorDescription() : QString()),
                    kUpdateLog);
                appText = t(QStringLiteral("App v") + version + QStringLiteral(" available"),
                    QStringLiteral("Uygulama v") + version + QStringLiteral(" mevcut"));
            }
            if (token->isCancelled()) {
                close();
                co_return;
            }
        } else {
            appText = t(QStringLiteral("App v") + version + QStringLiteral(" available"),
                QStringLiteral("Uygulama v") + version + QStringLiteral(" mevcut"));
        }
    } else {
        // Withdraws an offer from an earlier check. The recorded image URL may stay, because the
        // install entry looks at the offer first and starts a check when there is none.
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
    // Gives "v5 · " for version 5 and nothing for a missing or empty version, so the sentence
    // around it reads well either way.
    const auto versionPart = [](const std::optional<QString> &version) {
        return (version && !version->isEmpty()) ? QStringLiteral("v") + *version + QStringLiteral(" · ") : QString();
    };
    // Version 5 with 8120 channels gives "Channels v5 · up to date (8120)". The lambda captures by
    // reference and calls t() on the controller, so it may only be used inside this coroutine and
    // after the QPointer test.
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
    if (manifest.kind == Kind::loaded && manifest.manifest && applyCatalogUpdate
        && manifest.manifest->needsUpdate(worldCatalog())) {
        const NimbTVCatalogManifest &m = *manifest.manifest;
        const QString ver = m.catalogVersion ? QStringLiteral("v") + *m.catalogVersion
                                             : t(QStringLiteral("new"), QStringLiteral("yeni"));
        setUpdateStatusStep(t(QStringLiteral("2/2 Updating channel catalog (") + ver + QStringLiteral(")..."),
            QStringLiteral("2/2 Kanal kataloğu güncelleniyor (") + ver + QStringLiteral(")...")));
        // The refresh is forced, and silent only for a start-up check. The check's own token goes
        // along, so one cancellation covers both the check and the sync it started.
        auto sync = m_in.syncCatalog(true, !userInitiated, token, userInitiated);
        const std::optional<WorldIPTVCatalogSyncResult> synced = co_await sync;
        if (!self || token->isCancelled()) {
            close();
            co_return;
        }
        // Without a result the catalog was not replaced, so the text still names the update as
        // available instead of claiming it was applied.
        if (!synced) {
            catalogText = t(QStringLiteral("Channel update available (") + ver + QLatin1Char(')'),
                QStringLiteral("Kanal güncellemesi mevcut (") + ver + QLatin1Char(')'));
        } else {
            const qint64 count = synced->snapshot.channels.size();
            // Going from 8000 to 8120 channels gives " (+120)"; an equal or smaller count adds
            // nothing, so a shrinking catalog shows no negative number. With version 5 the tail
            // then reads "v5 · 8120 (+120)".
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
        // The channels really held locally are counted first. The manifest's own count is used
        // only when there is no catalog, and 0 when it names none.
        const qint64 count = worldCatalog() ? worldCatalog()->channels.size() : m.channelCount.value_or(0);
        catalogText = upToDate(m.catalogVersion ? m.catalogVersion : localVersion, count);
    } else if (manifest.kind == Kind::notModified) {
        // An unmodified answer is described with the version and count read before the first wait.
        catalogText = upToDate(localVersion, localCount);
    } else if (!worldCatalog() && applyCatalogUpdate) {
        setUpdateStatusStep(
            t(QStringLiteral("2/2 Syncing channel catalog..."), QStringLiteral("2/2 Kanal kataloğu eşitleniyor...")));
        // Silent even for a manual check, unlike the sync above; a failure shows up as the offline
        // text in the summary.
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

    // The leading mark follows the application lookup alone. A good run may read "✓ App v1.3.0
    // available · Channels v5 · up to date (8120)".
    const QString summary = (appCheckFailed ? QStringLiteral("⚠ ") : QStringLiteral("✓ ")) + appText
        + QStringLiteral(" · ") + catalogText;
    setUpdateSummaryMessage(summary);
    // With a release on offer the banner already tells the user, so the toast is kept for "nothing
    // new" and for a failed lookup. A start-up check raises no toast here.
    if (userInitiated && (appCheckFailed || !m_availableAppUpdate))
        showToast(summary, appCheckFailed);
    close();
}

void TVServicesController::installOrOpenAvailableAppUpdate()
{
    if (!m_availableAppUpdate) {
        checkForUpdatesNow();
        return;
    }
    if (m_isDownloadingOrInstallingAppUpdate)
        return;
    // Copied because a check running during the install may replace or clear m_availableAppUpdate;
    // runInstall then goes on with the release the user chose.
    const NimbTVAppReleaseInfo release = *m_availableAppUpdate;
    // Set before the coroutine starts, so a second click is turned away at the guard above.
    // runInstall clears it again through finish().
    setIsDownloadingOrInstallingAppUpdate(true);
    setUpdateStatusStep(t(QStringLiteral("Preparing NimbTV v") + release.shortVersion + QStringLiteral("..."),
        QStringLiteral("NimbTV v") + release.shortVersion + QStringLiteral(" hazırlanıyor...")));
    runInstall(release);
}

QCoro::Task<void> TVServicesController::runInstall(NimbTVAppReleaseInfo release)
{
    QPointer<TVServicesController> self(this);
    NimbTVUpdateService *service = m_services.updateService;
    const QString version = release.shortVersion;
    // Each exit of runInstall with the controller alive goes through here; an exit added without
    // it would leave the busy flag set and refuse further installs.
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
    // All three must hold: an image was recorded, its absolute path is the one for this version,
    // and the file is still there. An image recorded under another path or deleted since leads to
    // a new download.
    const bool haveStaged = m_downloadedAppUpdateFileURL
        && QFileInfo(m_downloadedAppUpdateFileURL->toLocalFile()).absoluteFilePath() == staged
        && QFileInfo::exists(staged);
    if (!haveStaged) {
        if (release.downloadURL) {
            setUpdateStatusStep(t(QStringLiteral("Downloading NimbTV v") + version + QStringLiteral("..."),
                QStringLiteral("NimbTV v") + version + QStringLiteral(" indiriliyor...")));
            auto download = service->downloadAndVerify(*release.downloadURL, version, runningAppVersion());
            const NimbTVDownloadOutcome outcome = co_await download;
            if (!self)
                co_return;
            // An empty path counts as a failure even without an error, since there would be
            // nothing to install. The offer stays, so the user can try again.
            if (outcome.error || outcome.stagedPath.isEmpty()) {
                fail(outcome.error ? outcome.error->errorDescription() : QString());
                finish();
                co_return;
            }
            setDownloadedAppUpdateFileURL(QUrl::fromLocalFile(outcome.stagedPath));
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
    // On failure nothing is relaunched and the application keeps running; the offer and the
    // recorded image stay for another attempt.
    if (error) {
        fail(error->errorDescription());
        finish();
        co_return;
    }
    // The relaunch has to be arranged before the quit request, as this process may not get to run
    // anything after it.
    NimbTVUpdateInstaller::scheduleRelaunch(target);
    // The busy state is cleared before quitting, so the interface is not stuck if no quit handler
    // is set or the application stays open.
    finish();
    if (onRequestQuit)
        onRequestQuit();
}
