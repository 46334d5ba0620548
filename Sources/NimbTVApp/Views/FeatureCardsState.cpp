/*
 * Turns settings, update state, catalog and history of the view model into the texts and flags of
 * a set of cards, and writes a few settings back. The getters read the controllers at each call
 * and fall back to an empty, false or default value while no view model is set. setViewModel()
 * joins the controllers' signals into changed(), which tells readers to call the getters again.
 * The profile rows are stored instead, so refreshProfiles() has to rebuild them when the language
 * or the settings change. The static helpers take all they need as arguments and work without a
 * view model.
 */
#include "FeatureCardsState.h"

#include "NimbTVViewModel.h"
#include "NimbText.h"
#include "TVServicesController.h"
#include "TVLibraryController.h"
#include "TVUpdateInstaller.h"
#include "TVWorldController.h"

#include <QDir>
#include <QFileInfo>

// The names given to the model are the keys refreshProfiles() writes into each row, so both lists
// must change together. The model is a child of this object and is deleted with it.
FeatureCardsState::FeatureCardsState(QObject *parent)
    : QObject(parent)
    , m_profiles(new NimbRecordListModel({ "profile", "title", "caption", "isSelected" }, this))
{
    // Fills the rows before a view model is there; the balanced profile is then the selected one.
    refreshProfiles();
}

// An object of another class casts to null, which setViewModel() takes as having no view model.
void FeatureCardsState::setViewModelObject(QObject *object)
{
    setViewModel(qobject_cast<NimbTVViewModel *>(object));
}

void FeatureCardsState::setViewModel(NimbTVViewModel *viewModel)
{
    // When relink() answers false, nothing is connected and no signal goes out. The connections
    // made below are handed to m_link, which is what ties them to this view model.
    if (!m_link.relink(viewModel))
        return;
    if (viewModel) {
        using VM = NimbTVViewModel;
        // The rows are rebuilt before changed() goes out, so whoever reacts to it finds them up to
        // date. Language and settings need this step because the rows hold translated titles and
        // the selected profile; the other signals can go straight to changed().
        const auto refresh = [this] {
            refreshProfiles();
            emit changed();
        };
        m_link.keep(connect(viewModel, &VM::languageChanged, this, refresh));
        m_link.keep(connect(viewModel->services(), &TVServicesController::settingsChanged, this, refresh));
        m_link.keep(connect(viewModel->world(), &TVWorldController::worldCatalogChanged, this,
                            &FeatureCardsState::changed));
        using SC = TVServicesController;
        // A loop over a braced list needs elements of one type, so only signals with the same
        // signature can be added here; others need a connect() of their own.
        for (const auto signal : { &SC::isCheckingUpdatesChanged, &SC::updateStatusStepChanged,
                 &SC::updateSummaryMessageChanged, &SC::updateLastCheckedAtChanged, &SC::availableAppUpdateChanged,
                 &SC::downloadedAppUpdateFileURLChanged, &SC::isDownloadingOrInstallingAppUpdateChanged })
            m_link.keep(connect(viewModel->services(), signal, this, &FeatureCardsState::changed));
        for (const auto signal : { &TVLibraryController::syncFolderPathChanged,
                 &TVLibraryController::watchedVideoIDsChanged, &TVLibraryController::dislikedVideoIDsChanged })
            m_link.keep(connect(viewModel->library(), signal, this, &FeatureCardsState::changed));
    }
    // Runs for a null view model too, which puts the selection back on balanced instead of leaving
    // the last model's choice.
    refreshProfiles();
    emit viewModelChanged();
    emit changed();
}

NimbLanguage FeatureCardsState::language() const
{
    return viewModel() ? viewModel()->language() : NimbLanguage::current();
}

// ---- Updates ----

QString FeatureCardsState::runningShortVersion() const
{
    return viewModel() ? viewModel()->services()->runningAppVersion().shortVersion : QString();
}

QString FeatureCardsState::runningBuildNumber() const
{
    return viewModel() ? viewModel()->services()->runningAppVersion().buildNumber : QString();
}

// Empty until a catalog is there, since the pointer is dereferenced just below.
QString FeatureCardsState::catalogText() const
{
    if (!viewModel() || !viewModel()->world()->worldCatalog())
        return {};
    const WorldIPTVCatalogSnapshot &catalog = *viewModel()->world()->worldCatalog();
    return catalogLine(catalog.catalogVersion, catalog.channels.size(), language());
}

bool FeatureCardsState::autoCheckUpdatesOnLaunch() const
{
    return viewModel() && viewModel()->services()->settings().autoCheckUpdatesOnLaunch;
}

bool FeatureCardsState::autoUpdateChannelCatalogOnLaunch() const
{
    return viewModel() && viewModel()->services()->settings().autoUpdateChannelCatalogOnLaunch;
}

bool FeatureCardsState::isCheckingUpdates() const
{
    return viewModel() && viewModel()->services()->isCheckingUpdates();
}

QString FeatureCardsState::checkButtonText() const
{
    return isCheckingUpdates()
        ? nimbText(QStringLiteral("Checking..."), QStringLiteral("Denetleniyor..."), language())
        : nimbText(QStringLiteral("Check for Updates"), QStringLiteral("Güncellemeleri Denetle"), language());
}

QString FeatureCardsState::statusStepText() const
{
    return viewModel() ? viewModel()->services()->updateStatusStep().value_or(QString()) : QString();
}

// The running step goes first: while it has text the summary is held back, so the two are not
// shown together. A step that is set but empty does not hold it back.
QString FeatureCardsState::summaryText() const
{
    if (!viewModel() || !statusStepText().isEmpty())
        return {};
    return viewModel()->services()->updateSummaryMessage().value_or(QString());
}

bool FeatureCardsState::summaryOffersUpdate() const
{
    return viewModel() && viewModel()->services()->availableAppUpdate().has_value();
}

// The time follows the default locale, not the language chosen in the view model.
QString FeatureCardsState::lastCheckedText() const
{
    return viewModel() ? lastCheckedLabel(viewModel()->services()->updateLastCheckedAt(), QLocale()) : QString();
}

bool FeatureCardsState::showsInstallButton() const
{
    return summaryOffersUpdate();
}

QString FeatureCardsState::installButtonText() const
{
    if (!showsInstallButton())
        return {};
    // showsInstallButton() is true only with a view model and an available update, so both can be
    // dereferenced here without another test.
    return installLabel(viewModel()->services()->availableAppUpdate()->shortVersion,
        viewModel()->services()->downloadedAppUpdateFileURL().has_value(), !NimbTVUpdateInstaller::runningAppImagePath().isEmpty(),
        language());
}

bool FeatureCardsState::isInstallingUpdate() const
{
    return viewModel() && viewModel()->services()->isDownloadingOrInstallingAppUpdate();
}

// Writing the value already set returns early, so a control that echoes its own state causes no
// further save.
void FeatureCardsState::setAutoCheckUpdatesOnLaunch(bool enabled)
{
    NimbTVViewModel *vm = viewModel();
    if (!vm || vm->services()->settings().autoCheckUpdatesOnLaunch == enabled)
        return;
    // setSettings() takes the whole structure, so one field is changed in a copy and the others
    // keep their values.
    TVComfortSettings settings = vm->services()->settings();
    settings.autoCheckUpdatesOnLaunch = enabled;
    vm->services()->setSettings(settings);
    // Asked for after setSettings(), so that the new value is in place before the save is
    // requested.
    vm->library()->persistLibrary(0.25);
}

void FeatureCardsState::setAutoUpdateChannelCatalogOnLaunch(bool enabled)
{
    NimbTVViewModel *vm = viewModel();
    if (!vm || vm->services()->settings().autoUpdateChannelCatalogOnLaunch == enabled)
        return;
    TVComfortSettings settings = vm->services()->settings();
    settings.autoUpdateChannelCatalogOnLaunch = enabled;
    vm->services()->setSettings(settings);
    vm->library()->persistLibrary(0.25);
}

// Version "7" with 1200 channels gives "v7 · 1200 ch" in English; a catalog without a version is
// shown as "v1".
QString FeatureCardsState::catalogLine(
    const std::optional<QString> &catalogVersion, qsizetype channels, NimbLanguage language)
{
    return QStringLiteral("v") + catalogVersion.value_or(QStringLiteral("1")) + QStringLiteral(" · ")
        + QString::number(channels) + QLatin1Char(' ')
        + nimbText(QStringLiteral("ch"), QStringLiteral("kanal"), language);
}

// Chooses among four labels by two questions: whether the file is downloaded and whether the
// program runs from an AppImage. Version "2.1" already downloaded reads "Install v2.1 & Restart"
// from an AppImage, and "Show Verified v2.1 in File Manager" otherwise. The version must come
// without its "v", which is added here.
QString FeatureCardsState::installLabel(
    const QString &version, bool downloaded, bool runsFromAppImage, NimbLanguage language)
{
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

// Converts to local time before taking the time of day, so a UTC stamp shows the user's hour. The
// date is dropped; a missing or invalid stamp gives an empty text.
QString FeatureCardsState::lastCheckedLabel(const std::optional<QDateTime> &checkedAt, const QLocale &locale)
{
    if (!checkedAt || !checkedAt->isValid())
        return {};
    return locale.toString(checkedAt->toLocalTime().time(), QLocale::ShortFormat);
}

// ---- Performance ----

QString FeatureCardsState::performanceTitle() const
{
    return localizedTitle(
        viewModel() ? viewModel()->services()->settings().performanceProfile : TVPerformanceProfile::balanced, language());
}

QString FeatureCardsState::performanceSummary() const
{
    return localizedSummary(
        viewModel() ? viewModel()->services()->settings().performanceProfile : TVPerformanceProfile::balanced, language());
}

QString FeatureCardsState::memoryLineText() const
{
    return memoryLine(
        viewModel() ? viewModel()->services()->settings().performanceProfile : TVPerformanceProfile::balanced, language());
}

bool FeatureCardsState::pauseVideoWhenMinimized() const
{
    return viewModel() && viewModel()->services()->settings().pauseVideoWhenMinimized;
}

// A string that names no profile is ignored. The selection mark is not moved here: the rows follow
// when settingsChanged leads to refreshProfiles().
void FeatureCardsState::choosePerformanceProfile(const QString &raw)
{
    if (NimbTVViewModel *vm = viewModel())
        if (const std::optional<TVPerformanceProfile> profile = performanceProfileFromRaw(raw))
            vm->services()->setPerformanceProfile(*profile);
}

// Builds all rows anew and replaces them in one go, so the old and the new selection mark change
// together.
void FeatureCardsState::refreshProfiles()
{
    const TVPerformanceProfile current
        = viewModel() ? viewModel()->services()->settings().performanceProfile : TVPerformanceProfile::balanced;
    QList<QVariantMap> rows;
    for (const TVPerformanceProfile profile : allPerformanceProfiles())
        rows.append({ { QStringLiteral("profile"), rawValue(profile) },
            { QStringLiteral("title"), localizedTitle(profile, language()) },
            { QStringLiteral("caption"), profileCaption(profile) },
            { QStringLiteral("isSelected"), profile == current } });
    m_profiles->setRecords(rows);
}

QString FeatureCardsState::profileCaption(TVPerformanceProfile profile)
{
    // Without a default branch the compiler can warn when a new profile has no caption; a value
    // outside the enum ends in the empty text below.
    switch (profile) {
    case TVPerformanceProfile::eco:
        return QStringLiteral("720p");
    case TVPerformanceProfile::balanced:
        return QStringLiteral("1080p");
    case TVPerformanceProfile::high:
        return QStringLiteral("4K / Max");
    }
    return {};
}

QString FeatureCardsState::memoryLine(TVPerformanceProfile profile, NimbLanguage language)
{
    // The profile's limits, not measurements.
    const QString logo = QStringLiteral("Logo RAM ≤ ") + QString::number(imageCacheLimitBytes(profile) / (1024 * 1024));
    // The logo limit comes in bytes and is divided down, 67108864 becoming 64, while this one is
    // in megabytes already and must not be divided.
    const QString buffer = QString::number(timeshiftMaxCacheMB(profile)) + QStringLiteral(" MB");
    return nimbText(logo + QStringLiteral(" MB · Live buffer ≤ ") + buffer,
        logo + QStringLiteral(" MB · Canlı önbellek ≤ ") + buffer, language);
}

// ---- Sync ----

QString FeatureCardsState::syncFolderName() const
{
    return viewModel() ? folderName(viewModel()->library()->syncFolderPath()) : QString();
}

QString FeatureCardsState::clearHistoryText() const
{
    // The two sizes are simply added, so a video that is both watched and disliked counts twice.
    // Without a view model the label ends in "(0)".
    const qsizetype entries = viewModel()
        ? viewModel()->library()->watchedVideoIDs().size() + viewModel()->library()->dislikedVideoIDs().size()
        : 0;
    return clearHistoryLabel(entries, language());
}

// True as soon as one of the two collections has an entry, which matches a count above zero in
// clearHistoryText().
bool FeatureCardsState::canClearHistory() const
{
    return viewModel()
        && !(viewModel()->library()->watchedVideoIDs().isEmpty()
            && viewModel()->library()->dislikedVideoIDs().isEmpty());
}

QString FeatureCardsState::folderName(const std::optional<QString> &path)
{
    if (!path || path->isEmpty())
        return {};
    // Cleaning removes a trailing slash, after which fileName() would find nothing:
    // "/home/tv/Sync/" gives "Sync". The root "/" has no name even then, so the path itself is
    // returned.
    const QString cleaned = QDir::cleanPath(*path);
    const QString name = QFileInfo(cleaned).fileName();
    return name.isEmpty() ? cleaned : name;
}

QString FeatureCardsState::clearHistoryLabel(qsizetype entries, NimbLanguage language)
{
    return nimbText(
               QStringLiteral("Clear Watched & Skipped"), QStringLiteral("İzlenen & Geçilen Geçmişi Temizle"), language)
        + QStringLiteral(" (") + QString::number(entries) + QLatin1Char(')');
}
