/*
 * Keeps the typed wall name and decides whether it can be saved, combining the name with the
 * active profile's channel count. Name edits and channel count changes both end in changed, which
 * makes QML read canSave again.
 */
#include "MosaicCardUIState.h"

#include "NimbTVViewModel.h"
#include "TVLibraryController.h"
#include "TVMultiviewController.h"

MosaicCardUIState::MosaicCardUIState(QObject *parent) : QObject(parent)
{
    // canSave depends on the name but notifies through changed, so each name edit has to be
    // forwarded.
    connect(this, &MosaicCardUIState::presetNameChanged, this, &MosaicCardUIState::changed);
}

void MosaicCardUIState::setViewModelObject(QObject *object)
{
    setViewModel(qobject_cast<NimbTVViewModel *>(object));
}

void MosaicCardUIState::setViewModel(NimbTVViewModel *viewModel)
{
    if (!m_link.relink(viewModel))
        return;
    if (viewModel)
        m_link.keep(connect(viewModel->library(), &TVLibraryController::channelCountChanged, this,
                            &MosaicCardUIState::changed));
    emit viewModelChanged();
    emit changed();
}

void MosaicCardUIState::setPresetName(const QString &name)
{
    if (name == m_presetName)
        return;
    m_presetName = name;
    emit presetNameChanged();
}

bool MosaicCardUIState::saveEnabled(const QString &name, int profileChannelCount)
{
    // Trimming makes a name of spaces count as blank; "News" with 2 channels passes, with 1 it
    // does not.
    return !name.trimmed().isEmpty() && profileChannelCount >= 2;
}

bool MosaicCardUIState::canSave() const
{
    return viewModel() && saveEnabled(m_presetName, int(viewModel()->library()->activeProfile().channels.size()));
}

TVMosaicPresetListModel *MosaicCardUIState::presets() const
{
    return viewModel() ? viewModel()->multiview()->mosaicPresetsModel() : nullptr;
}

void MosaicCardUIState::savePreset()
{
    const QString name = m_presetName.trimmed();
    if (name.isEmpty())
        return;
    // The trimmed copy was taken above because this call overwrites m_presetName.
    setPresetName(QString());
    if (NimbTVViewModel *vm = viewModel())
        vm->multiview()->saveCurrentMultiviewAsPreset(name);
}
