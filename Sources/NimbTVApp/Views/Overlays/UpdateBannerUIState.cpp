/*
 * Presents the update on offer, computing each text and flag from the linked view model on read
 * and storing none of them. Language changes and three signals of the services controller are all
 * forwarded as changed(), so QML reads every bound value again at once. The text getters test
 * hasRelease() before they touch the release, which makes them empty without a view model or a
 * release.
 */
#include "UpdateBannerUIState.h"

#include "NimbTVViewModel.h"
#include "NimbText.h"
#include "TVServicesController.h"

UpdateBannerUIState::UpdateBannerUIState(QObject *parent)
    : QObject(parent)
{
}

void UpdateBannerUIState::setViewModelObject(QObject *object)
{
    // The cast yields null for null or any other type, so both take the unlinking path of
    // setViewModel().
    setViewModel(qobject_cast<NimbTVViewModel *>(object));
}

void UpdateBannerUIState::setViewModel(NimbTVViewModel *viewModel)
{
    if (!m_link.relink(viewModel))
        return;
    if (viewModel) {
        using VM = NimbTVViewModel;
        m_link.keep(connect(viewModel, &VM::languageChanged, this, &UpdateBannerUIState::changed));
        using SC = TVServicesController;
        for (const auto signal : { &SC::availableAppUpdateChanged, &SC::downloadedAppUpdateFileURLChanged,
                 &SC::isDownloadingOrInstallingAppUpdateChanged })
            m_link.keep(connect(viewModel->services(), signal, this, &UpdateBannerUIState::changed));
    }
    // Emitted after the connections are made, and also for a null view model, so that bound texts
    // empty out on unlinking.
    emit viewModelChanged();
    emit changed();
}

NimbLanguage UpdateBannerUIState::language() const
{
    return m_link.get() ? m_link.get()->language() : NimbLanguage::current();
}

bool UpdateBannerUIState::hasRelease() const
{
    return m_link.get() && m_link.get()->services()->availableAppUpdate().has_value();
}

QString UpdateBannerUIState::title() const
{
    return hasRelease() ? titleText(m_link.get()->services()->availableAppUpdate()->shortVersion, language()) : QString();
}

QString UpdateBannerUIState::summary() const
{
    // A missing summary and one made only of whitespace both end up empty.
    return hasRelease() ? m_link.get()->services()->availableAppUpdate()->summary.value_or(QString()).trimmed() : QString();
}

QString UpdateBannerUIState::buttonText() const
{
    return hasRelease() ? buttonLabel(m_link.get()->services()->downloadedAppUpdateFileURL().has_value(), language()) : QString();
}

bool UpdateBannerUIState::isBusy() const
{
    return m_link.get() && m_link.get()->services()->isDownloadingOrInstallingAppUpdate();
}

void UpdateBannerUIState::install()
{
    // The busy test is repeated here, so a call arriving during a download does nothing even if
    // the button still takes it.
    if (NimbTVViewModel *vm = m_link.get(); vm && !isBusy())
        vm->services()->installOrOpenAvailableAppUpdate();
}

void UpdateBannerUIState::dismiss()
{
    // hasRelease() does not depend on this flag: the release stays on offer, and title and button
    // text keep their values.
    if (NimbTVViewModel *vm = m_link.get())
        vm->services()->setIsUpdateBannerDismissed(true);
}

QString UpdateBannerUIState::titleText(const QString &shortVersion, NimbLanguage language)
{
    // The "v" is added here, so shortVersion must come without one: "v2.4.1" would read "NimbTV
    // vv2.4.1".
    return nimbText(QStringLiteral("NimbTV v") + shortVersion + QStringLiteral(" Update Available"),
        QStringLiteral("NimbTV v") + shortVersion + QStringLiteral(" Güncellemesi Hazır"), language);
}

QString UpdateBannerUIState::buttonLabel(bool downloaded, NimbLanguage language)
{
    return downloaded ? nimbText(QStringLiteral("Install & Restart"), QStringLiteral("Kur & Yeniden Başlat"), language)
                      : nimbText(QStringLiteral("Update Now"), QStringLiteral("Şimdi Güncelle"), language);
}
