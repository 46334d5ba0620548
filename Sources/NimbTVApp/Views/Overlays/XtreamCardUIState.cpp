/*
 * Holds what is typed into the source cards and combines it with the library's loading flags to
 * decide which buttons may be pressed. An edit emits inputChanged(), which is chained to
 * changed(), so the button states are read again after a keystroke as well as after a loading flag
 * flips. The connect and guide actions test their conditions again before calling the library, so
 * a disabled button is not the only guard. Chip rows are copied into a model and rebuilt when the
 * view model or its language changes.
 */
#include "XtreamCardUIState.h"

#include "NimbTVViewModel.h"
#include "TVLibraryController.h"
#include "WorldIPTVFilterState.h"

#include <QSet>

XtreamCardUIState::XtreamCardUIState(QObject *parent)
    : QObject(parent)
    , m_presets(new NimbRecordListModel({ "label", "urlString" }, this))
{
    // Any edit of a field can change what may be pressed.
    connect(this, &XtreamCardUIState::inputChanged, this, &XtreamCardUIState::changed);
    // The chips need no view model, so the list is filled from the start, in the current language.
    refreshPresets();
}

void XtreamCardUIState::setViewModelObject(QObject *object)
{
    setViewModel(qobject_cast<NimbTVViewModel *>(object));
}

void XtreamCardUIState::setViewModel(NimbTVViewModel *viewModel)
{
    if (!m_link.relink(viewModel))
        return;
    if (viewModel) {
        using VM = NimbTVViewModel;
        for (const auto signal : { &TVLibraryController::isLoadingXtreamChanged,
                 &TVLibraryController::isLoadingXMLTVChanged, &TVLibraryController::xmltvScheduleIndexChanged })
            m_link.keep(connect(viewModel->library(), signal, this, &XtreamCardUIState::changed));
        // Among the values offered here only the chip labels are translated, so a language change
        // rebuilds them and does not emit changed().
        m_link.keep(connect(viewModel, &VM::languageChanged, this, &XtreamCardUIState::refreshPresets));
    }
    refreshPresets();
    emit viewModelChanged();
    emit changed();
}

void XtreamCardUIState::setServerURL(const QString &value)
{
    // An equal value ends here without a signal, which keeps a two-way QML binding from echoing
    // back and forth.
    if (value == m_serverURL)
        return;
    m_serverURL = value;
    emit inputChanged();
}

void XtreamCardUIState::setUsername(const QString &value)
{
    if (value == m_username)
        return;
    m_username = value;
    emit inputChanged();
}

void XtreamCardUIState::setPassword(const QString &value)
{
    if (value == m_password)
        return;
    m_password = value;
    emit inputChanged();
}

void XtreamCardUIState::setAutoLoadXMLTV(bool value)
{
    if (value == m_autoLoadXMLTV)
        return;
    m_autoLoadXMLTV = value;
    emit inputChanged();
}

void XtreamCardUIState::setXmltvURL(const QString &value)
{
    if (value == m_xmltvURL)
        return;
    m_xmltvURL = value;
    emit inputChanged();
}

bool XtreamCardUIState::isLoadingXtream() const
{
    return viewModel() && viewModel()->library()->isLoadingXtream();
}

bool XtreamCardUIState::isLoadingXMLTV() const
{
    return viewModel() && viewModel()->library()->isLoadingXMLTV();
}

// Collects channel IDs in a set, so a channel filed under two keys still adds 1. Each read walks
// every entry of the index, so the cost grows with the guide.
QString XtreamCardUIState::guideCountText() const
{
    if (!viewModel())
        return {};
    // The index also keys each channel by its other names: count channels, not keys.
    QSet<QString> channels;
    for (const QList<XMLTVProgramEntry> &entries : viewModel()->library()->xmltvScheduleIndex())
        for (const XMLTVProgramEntry &entry : entries)
            channels.insert(entry.channelID);
    return guideCountLabel(int(channels.size()));
}

void XtreamCardUIState::fillSavedGuideAddress()
{
    // Typed text wins over the saved address. The test does not trim, so a field holding a single
    // blank is also left alone.
    if (!m_xmltvURL.isEmpty() || !viewModel())
        return;
    if (const std::optional<QString> &saved = viewModel()->library()->xmltvURLString())
        setXmltvURL(*saved);
}

void XtreamCardUIState::connectServer()
{
    NimbTVViewModel *vm = viewModel();
    if (!vm || !canConnect())
        return;
    // The import must get the password before the field is cleared; in the other order it would
    // receive an empty one. Clearing does not wait for the outcome, so a retry needs the password
    // typed again.
    vm->library()->importXtreamServer(m_serverURL, m_username, m_password, m_autoLoadXMLTV);
    setPassword(QString());
}

void XtreamCardUIState::loadGuide()
{
    if (NimbTVViewModel *vm = viewModel(); vm && canLoadGuide())
        vm->library()->loadXMLTVURL(m_xmltvURL);
}

void XtreamCardUIState::loadPreset(int index)
{
    const QList<PublicXMLTVPreset> &presets = PublicXMLTVPreset::verifiedPresets();
    NimbTVViewModel *vm = viewModel();
    // The index comes from QML and must be checked before at(), which requires a valid position:
    // with three presets, 0 to 2 pass, while -1 and 3 are ignored.
    if (!vm || index < 0 || index >= presets.size() || isLoadingXMLTV())
        return;
    setXmltvURL(presets.at(index).urlString);
    vm->library()->loadXMLTVURL(presets.at(index).urlString);
}

void XtreamCardUIState::openGuideFile()
{
    if (NimbTVViewModel *vm = viewModel(); vm && canStartGuideLoad())
        vm->library()->presentImportXMLTVFilePanel();
}

void XtreamCardUIState::chooseVideoFolder()
{
    if (NimbTVViewModel *vm = viewModel())
        vm->library()->presentAddLocalFolderChannelPanel();
}

void XtreamCardUIState::refreshPresets()
{
    const NimbLanguage language = viewModel() ? viewModel()->language() : NimbLanguage::current();
    QList<QVariantMap> rows;
    for (const PublicXMLTVPreset &preset : PublicXMLTVPreset::verifiedPresets())
        rows.append({ { QStringLiteral("label"), preset.buttonTitle(language) },
            { QStringLiteral("urlString"), preset.urlString } });
    // The rows are replaced inside the same model object, which is what allows the presets
    // property to be CONSTANT.
    m_presets->setRecords(rows);
}

bool XtreamCardUIState::connectEnabled(const QString &serverURL, const QString &username, bool isLoading)
{
    // The password is not part of the rule, so an empty one does not block connecting.
    return !isLoading && !serverURL.isEmpty() && !username.isEmpty();
}

bool XtreamCardUIState::loadEnabled(const QString &address, bool isLoading)
{
    return !isLoading && !address.trimmed().isEmpty();
}

QString XtreamCardUIState::guideCountLabel(int channels)
{
    return channels > 0 ? QString::number(channels) + QStringLiteral(" ch") : QString();
}
