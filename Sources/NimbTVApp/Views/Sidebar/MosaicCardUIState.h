#pragma once
// MosaicCardUIState: the mosaic walls card's name field and what the card
// reads of the view model in the form it shows: whether "Save" is enabled and
// the saved walls (the view model's mosaicPresetsModel). Saving trims the
// name, empties the field and hands the name to the view model, which answers
// by toast. Nothing here is saved.
//
// Threading: GUI thread (created by the card or a test).

#include "TVLibraryCardListModels.h"
#include "ViewModelLink.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class NimbTVViewModel;

class MosaicCardUIState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Anything other than the view model counts as none.
    Q_PROPERTY(QObject *viewModel READ viewModelObject WRITE setViewModelObject NOTIFY viewModelChanged)
    Q_PROPERTY(QString presetName READ presetName WRITE setPresetName NOTIFY presetNameChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(TVMosaicPresetListModel *presets READ presets NOTIFY viewModelChanged)

public:
    explicit MosaicCardUIState(QObject *parent = nullptr);

    NimbTVViewModel *viewModel() const { return m_link.get(); }
    void setViewModel(NimbTVViewModel *viewModel);
    QObject *viewModelObject() const { return m_link.object(); }
    void setViewModelObject(QObject *object);

    QString presetName() const { return m_presetName; }
    void setPresetName(const QString &name);
    bool canSave() const;
    TVMosaicPresetListModel *presets() const;

    // Return in the field and the button: a name that is blank after trimming
    // does nothing; otherwise the field empties first and the view model saves.
    Q_INVOKABLE void savePreset();

    // "Save" needs a name that is not blank and a profile of two channels or more.
    static bool saveEnabled(const QString &name, int profileChannelCount);

signals:
    void viewModelChanged();
    void presetNameChanged();
    void changed();

private:
    ViewModelLink m_link;
    QString m_presetName;
};
