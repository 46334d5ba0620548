/*
 * Builds the console's three texts from the view model and passes the return request back to it.
 * Signals from the stage, the library and the view model all lead to refresh(), which computes
 * title, subtitle and return text together and emits changed() only if one of them differs.
 * titleFor() and subtitleFor() hold the wording and work on their arguments alone.
 */
#include "SecondScreenConsoleUIState.h"

#include "NimbTVViewModel.h"
#include "TVStageController.h"
#include "NimbText.h"
#include "TVLibraryController.h"

SecondScreenConsoleUIState::SecondScreenConsoleUIState(QObject *parent) : QObject(parent)
{
    // Gives the texts their values for no view model, so they are filled before one is linked.
    refresh();
}

void SecondScreenConsoleUIState::setViewModelObject(QObject *object)
{
    setViewModel(qobject_cast<NimbTVViewModel *>(object));
}

void SecondScreenConsoleUIState::setViewModel(NimbTVViewModel *viewModel)
{
    if (!m_link.relink(viewModel))
        return;
    if (viewModel) {
        using VM = NimbTVViewModel;
        // The loop works because these signals share one member pointer type; one with other
        // parameters would need its own connect.
        for (const auto signal :
            {&TVStageController::activeChannelChanged, &TVStageController::activeChannelIndexChanged,
                &TVStageController::activeProgramChanged})
            m_link.keep(connect(viewModel->stage(), signal, this, &SecondScreenConsoleUIState::refresh));
        for (const auto signal : { &VM::secondScreenNameChanged, &VM::languageChanged })
            m_link.keep(connect(viewModel, signal, this, &SecondScreenConsoleUIState::refresh));
        for (const auto signal :
            { &TVLibraryController::profilesChanged, &TVLibraryController::activeProfileIDChanged })
            m_link.keep(connect(viewModel->library(), signal, this, &SecondScreenConsoleUIState::refresh));
    }
    refresh();
    emit viewModelChanged();
}

QString SecondScreenConsoleUIState::titleFor(const QString &screenName, NimbLanguage language)
{
    return nimbText(QStringLiteral("Broadcasting on ") + screenName, screenName + QStringLiteral(" Ekranında Yayın Aktif"),
                    language);
}

QString SecondScreenConsoleUIState::subtitleFor(const std::optional<QString> &programTitle,
                                              const std::optional<QString> &channelName)
{
    // Presence decides, not content: a programme with an empty title still wins over the channel
    // name.
    if (programTitle)
        return *programTitle;
    if (channelName)
        return *channelName;
    return QStringLiteral("NimbTV");
}

void SecondScreenConsoleUIState::returnVideo()
{
    if (NimbTVViewModel *vm = m_link.get())
        vm->requestSecondScreenToggle();
}

void SecondScreenConsoleUIState::refresh()
{
    const NimbTVViewModel *vm = m_link.get();
    const NimbLanguage language = vm ? vm->language() : NimbLanguage::en;
    QString title = titleFor(vm ? vm->secondScreenName() : QString(), language);
    std::optional<QString> programTitle;
    std::optional<QString> channelName;
    if (vm) {
        if (const std::optional<TVProgram> program = vm->stage()->activeProgram())
            programTitle = program->title;
        if (const std::optional<int> index = vm->stage()->activeChannelIndex()) {
            const QList<TVChannel> channels = vm->library()->activeProfile().channels;
            // The index comes from the stage and the list from the library, so the two need not
            // agree at this moment. An index of 5 with 5 channels is out of range and leaves
            // channelName unset, which makes the subtitle "NimbTV" unless a programme is on.
            if (*index >= 0 && *index < channels.size())
                channelName = channels.at(*index).name;
        }
    }
    QString subtitle = subtitleFor(programTitle, channelName);
    QString returnTitle = nimbText(QStringLiteral("Return Video to Computer"), QStringLiteral("Yayını Bilgisayara Geri Al"),
                                   language);
    if (title == m_title && subtitle == m_subtitle && returnTitle == m_returnTitle)
        return;
    m_title = std::move(title);
    m_subtitle = std::move(subtitle);
    m_returnTitle = std::move(returnTitle);
    emit changed();
}
