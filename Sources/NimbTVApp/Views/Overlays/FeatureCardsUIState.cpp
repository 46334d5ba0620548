/*
 * Turns the view model's state into the texts and flags of the updates, performance and sync
 * cards. Getters compute their value on each call, and one shared changed() signal makes the
 * bindings read them again. Only the profile rows are stored; refreshProfiles() has to rebuild
 * them whenever the language or the settings change. Writes go to the services controller and come
 * back through its signals. The static functions hold the wording rules and depend on their
 * arguments alone.
 */
#include "FeatureCardsUIState.h"

#include "NimbTVViewModel.h"
#include "NimbText.h"
#include "TVServicesController.h"
#include "TVLibraryController.h"
#include "NimbTVUpdateInstaller.h"
#include "TVWorldController.h"

#include <QDir>
#include <QFileInfo>

FeatureCardsUIState::FeatureCardsUIState(QObject *parent)
    : QObject(parent)
    , m_profiles(new NimbRecordListModel({ "profile", "title", "caption", "isSelected" }, this))
{
    // Fills the rows before any view model is set, with the balanced profile selected and titles
    // in the current language.
    refreshProfiles();
}

void FeatureCardsUIState::setViewModelObject(QObject *object)
{
    setViewModel(qobject_cast<NimbTVViewModel *>(object));
}

void FeatureCardsUIState::setViewModel(NimbTVViewModel *viewModel)
{
    // Stops here when relink() reports nothing to do, so no signal is connected twice.
    if (!m_link.relink(viewModel))
        return;
    if (viewModel) {
        using VM = NimbTVViewModel;
        // Row titles depend on the language and the selection on the settings, so these two
        // sources rebuild the rows before announcing the change. The signals connected further
        // down touch neither and only emit changed().
        const auto refresh = [this] {
            refreshProfiles();
            emit changed();
        };
        m_link.keep(connect(viewModel, &VM::languageChanged, this, refresh));
        m_link.keep(connect(viewModel->services(), &TVServicesController::settingsChanged, this, refresh));
        m_link.keep(connect(viewModel->world(), &TVWorldController::worldCatalogChanged, this,
                            &FeatureCardsUIState::changed));
        using SC = TVServicesController;
        // The signals can share one loop because their member pointers have the same type; one
        // with other parameters would need its own connect().
        for (const auto signal : { &SC::isCheckingUpdatesChanged, &SC::updateStatusStepChanged,
                 &SC::updateSummaryMessageChanged, &SC::updateLastCheckedAtChanged, &SC::availableAppUpdateChanged,
                 &SC::downloadedAppUpdateFileURLChanged, &SC::isDownloadingOrInstallingAppUpdateChanged })
            m_link.keep(connect(viewModel->services(), signal, this, &FeatureCardsUIState::changed));
        for (const auto signal : { &TVLibraryController::syncFolderPathChanged,
                 &TVLibraryController::watchedVideoIDsChanged, &TVLibraryController::dislikedVideoIDsChanged })
            m_link.keep(connect(viewModel->library(), signal, this, &FeatureCardsUIState::changed));
    }
    // Runs for a null view model too, which puts the rows back to the balanced profile. The rows
    // are ready before either signal lets a card read them.
    refreshProfiles();
    emit viewModelChanged();
    emit changed();
}

NimbLanguage FeatureCardsUIState::language() const
{
    // The fallback keeps labels readable while no view model is set.
    return viewModel() ? viewModel()->language() : NimbLanguage::current();
}

// ---- Updates ----

QString FeatureCardsUIState::runningShortVersion() const
{
    return viewModel() ? viewModel()->services()->runningAppVersion().shortVersion : QString();
}

QString FeatureCardsUIState::runningBuildNumber() const
{
    return viewModel() ? viewModel()->services()->runningAppVersion().buildNumber : QString();
}

QString FeatureCardsUIState::catalogText() const
{
    // Both checks must come before the dereference below: the catalog may not be loaded yet even
    // with a view model present.
    if (!viewModel() || !viewModel()->world()->worldCatalog())
        return {};
    const WorldIPTVCatalogSnapshot &catalog = *viewModel()->world()->worldCatalog();
    // A catalog without a version and with 1200 channels reads "v1 · 1200 ch" in English.
    return catalogLine(catalog.catalogVersion, catalog.channels.size(), language());
}

bool FeatureCardsUIState::autoCheckUpdatesOnLaunch() const
{
    return viewModel() && viewModel()->services()->settings().autoCheckUpdatesOnLaunch;
}

bool FeatureCardsUIState::autoUpdateChannelCatalogOnLaunch() const
{
    return viewModel() && viewModel()->services()->settings().autoUpdateChannelCatalogOnLaunch;
}

bool FeatureCardsUIState::isCheckingUpdates() const
{
    return viewModel() && viewModel()->services()->isCheckingUpdates();
}

QString FeatureCardsUIState::checkButtonText() const
{
    return isCheckingUpdates()
        ? nimbText(QStringLiteral("Checking..."), QStringLiteral("Denetleniyor..."), language())
        : nimbText(QStringLiteral("Check for Updates"), QStringLiteral("Güncellemeleri Denetle"), language());
}

QString FeatureCardsUIState::statusStepText() const
{
    // No step becomes an empty string, which is what summaryText() tests to decide whether the
    // summary may appear.
    return viewModel() ? viewModel()->services()->updateStatusStep().value_or(QString()) : QString();
}

QString FeatureCardsUIState::summaryText() const
{
    if (!viewModel() || !statusStepText().isEmpty())
        return {};
    return viewModel()->services()->updateSummaryMessage().value_or(QString());
}

bool FeatureCardsUIState::summaryOffersUpdate() const
{
    return viewModel() && viewModel()->services()->availableAppUpdate().has_value();
}

QString FeatureCardsUIState::lastCheckedText() const
{
    // The time follows the default QLocale, not the language chosen for the texts.
    return viewModel() ? lastCheckedLabel(viewModel()->services()->updateLastCheckedAt(), QLocale()) : QString();
}

bool FeatureCardsUIState::showsInstallButton() const
{
    // Tied to the same condition as the summary's colour, so the button and the offer appear and
    // vanish together.
    return summaryOffersUpdate();
}

QString FeatureCardsUIState::installButtonText() const
{
    // This also covers a missing view model, so the dereferences below always have an update to
    // read.
    if (!showsInstallButton())
        return {};
    return installLabel(viewModel()->services()->availableAppUpdate()->shortVersion,
        viewModel()->services()->downloadedAppUpdateFileURL().has_value(), !NimbTVUpdateInstaller::runningAppImagePath().isEmpty(),
        language());
}

bool FeatureCardsUIState::isInstallingUpdate() const
{
    return viewModel() && viewModel()->services()->isDownloadingOrInstallingAppUpdate();
}

void FeatureCardsUIState::setAutoCheckUpdatesOnLaunch(bool enabled)
{
    // The member pointer names the one field to store, leaving the other settings as they are.
    // Without a view model the call does nothing.
    if (NimbTVViewModel *vm = viewModel())
        vm->services()->storeSetting(&TVComfortSettings::autoCheckUpdatesOnLaunch, enabled);
}

void FeatureCardsUIState::setAutoUpdateChannelCatalogOnLaunch(bool enabled)
{
    if (NimbTVViewModel *vm = viewModel())
        vm->services()->storeSetting(&TVComfortSettings::autoUpdateChannelCatalogOnLaunch, enabled);
}

QString FeatureCardsUIState::catalogLine(
    const std::optional<QString> &catalogVersion, qsizetype channels, NimbLanguage language)
{
    return QStringLiteral("v") + catalogVersion.value_or(QStringLiteral("1")) + QStringLiteral(" · ")
        + QString::number(channels) + QLatin1Char(' ')
        + nimbText(QStringLiteral("ch"), QStringLiteral("kanal"), language);
}

QString FeatureCardsUIState::installLabel(
    const QString &version, bool downloaded, bool runsFromAppImage, NimbLanguage language)
{
    // Each language gets its whole phrase because the version sits in a different place: a
    // downloaded 2.1 in an AppImage gives "Install v2.1 & Restart" in English but starts with
    // "v2.1" in Turkish.
    const QString v = QStringLiteral("v") + version;
    if (runsFromAppImage)
        return downloaded
            ? nimbText(QStringLiteral("Install ") + v + QStringLiteral(" & Restart"),
                v + QStringLiteral(" Kur & Yeniden Başlat"), language)
            : nimbText(QStringLiteral("Download & Install ") + v, v + QStringLiteral(" İndir ve Kur"), language);
    return downloaded ? nimbText(QStringLiteral("Show Verified ") + v + QStringLiteral(" in File Manager"),
               QStringLiteral("Doğrulanmış ") + v + QStringLiteral(" Dosyasını Dosya Yöneticisinde Göster"), language)
                      : nimbText(QStringLiteral("Download & Show ") + v + QStringLiteral(" in File Manager"),
                          v + QStringLiteral(" İndir ve Dosya Yöneticisinde Göster"), language);
}

QString FeatureCardsUIState::lastCheckedLabel(const std::optional<QDateTime> &checkedAt, const QLocale &locale)
{
    if (!checkedAt || !checkedAt->isValid())
        return {};
    // Converted first, since the stored time may be in another zone such as UTC; only the time of
    // day is shown, not the date.
    return locale.toString(checkedAt->toLocalTime().time(), QLocale::ShortFormat);
}

// ---- Performance ----

QString FeatureCardsUIState::performanceTitle() const
{
    // Without a view model the balanced profile stands in, as it does in refreshProfiles(), so the
    // title and the selected row agree.
    return localizedTitle(
        viewModel() ? viewModel()->services()->settings().performanceProfile : TVPerformanceProfile::balanced, language());
}

QString FeatureCardsUIState::performanceSummary() const
{
    return localizedSummary(
        viewModel() ? viewModel()->services()->settings().performanceProfile : TVPerformanceProfile::balanced, language());
}

QString FeatureCardsUIState::memoryLineText() const
{
    return memoryLine(
        viewModel() ? viewModel()->services()->settings().performanceProfile : TVPerformanceProfile::balanced, language());
}

bool FeatureCardsUIState::pauseVideoWhenMinimized() const
{
    return viewModel() && viewModel()->services()->settings().pauseVideoWhenMinimized;
}

void FeatureCardsUIState::choosePerformanceProfile(const QString &raw)
{
    // The rows are not touched here; the selection moves when settingsChanged runs the refresh.
    if (NimbTVViewModel *vm = viewModel())
        if (const std::optional<TVPerformanceProfile> profile = performanceProfileFromRaw(raw))
            vm->services()->setPerformanceProfile(*profile);
}

void FeatureCardsUIState::refreshProfiles()
{
    const TVPerformanceProfile current
        = viewModel() ? viewModel()->services()->settings().performanceProfile : TVPerformanceProfile::balanced;
    QList<QVariantMap> rows;
    for (const TVPerformanceProfile profile : allPerformanceProfiles())
        rows.append({ { QStringLiteral("profile"), rawValue(profile) },
            { QStringLiteral("title"), localizedTitle(profile, language()) },
            { QStringLiteral("caption"), profileCaption(profile) },
            { QStringLiteral("isSelected"), profile == current } });
    // The number of profiles stays the same, so after the first fill the model updates its rows in
    // place, and identical rows cause no signal at all.
    m_profiles->setRecords(rows);
}

QString FeatureCardsUIState::profileCaption(TVPerformanceProfile profile)
{
    switch (profile) {
    case TVPerformanceProfile::eco:
        return QStringLiteral("720p");
    case TVPerformanceProfile::balanced:
        return QStringLiteral("1080p");
    case TVPerformanceProfile::high:
        return QStringLiteral("4K / Max");
    }
    // Reached only by a value outside the enumerators. With no default case, the compiler can warn
    // when a new profile lacks a caption.
    return {};
}

QString FeatureCardsUIState::memoryLine(TVPerformanceProfile profile, NimbLanguage language)
{
    // The profile's limits, not measurements.
    const QString logo = QStringLiteral("Logo RAM ≤ ") + QString::number(imageCacheLimitBytes(profile) / (1024 * 1024));
    const QString buffer = QString::number(timeshiftMaxCacheMB(profile)) + QStringLiteral(" MB");
    return nimbText(logo + QStringLiteral(" MB · Live buffer ≤ ") + buffer,
        logo + QStringLiteral(" MB · Canlı önbellek ≤ ") + buffer, language);
}

// ---- Sync ----

QString FeatureCardsUIState::syncFolderName() const
{
    return viewModel() ? folderName(viewModel()->library()->syncFolderPath()) : QString();
}

QString FeatureCardsUIState::clearHistoryText() const
{
    const qsizetype entries = viewModel()
        ? viewModel()->library()->watchedVideoIDs().size() + viewModel()->library()->dislikedVideoIDs().size()
        : 0;
    return clearHistoryLabel(entries, language());
}

bool FeatureCardsUIState::canClearHistory() const
{
    // One non-empty list is enough to enable clearing.
    return viewModel()
        && !(viewModel()->library()->watchedVideoIDs().isEmpty()
            && viewModel()->library()->dislikedVideoIDs().isEmpty());
}

QString FeatureCardsUIState::folderName(const std::optional<QString> &path)
{
    if (!path || path->isEmpty())
        return {};
    // Cleaning drops a trailing slash, after which fileName() would be empty: "/home/me/Sync/"
    // becomes "/home/me/Sync" and gives "Sync".
    const QString cleaned = QDir::cleanPath(*path);
    const QString name = QFileInfo(cleaned).fileName();
    // The root "/" has no last component, so the path itself is returned; an empty name would make
    // hasSyncFolder() report no folder.
    return name.isEmpty() ? cleaned : name;
}

QString FeatureCardsUIState::clearHistoryLabel(qsizetype entries, NimbLanguage language)
{
    return nimbText(
               QStringLiteral("Clear Watched & Skipped"), QStringLiteral("İzlenen & Geçilen Geçmişi Temizle"), language)
        + QStringLiteral(" (") + QString::number(entries) + QLatin1Char(')');
}
