#pragma once
// What the host hands the main window besides the view model, as QML types of
// the module "NimbTV": the in-window menu bar's model (NimbAppMenuController)
// and its nodes (NimbMenuNode), the sound server's outputs for the top bar's
// picker (TVAudioOutputPicker) and the multiview tiles' video sinks
// (TVSlotVideoSinks). The window takes them as typed initial properties
// (NimbTVViews::loadRoot) and hands them down to the views that use them. None
// can be created from QML: the host makes them.
//
// Threading: GUI thread (registration happens with the module's).

#include "NimbMenuModel.h"
#include "TVAudioOutputPicker.h"
#include "TVSlotVideoSinks.h"

#include <QtQml/qqml.h>

struct NimbAppMenuControllerForeign
{
    Q_GADGET
    QML_FOREIGN(NimbAppMenuController)
    QML_NAMED_ELEMENT(NimbAppMenuController)
    QML_UNCREATABLE("The host makes the menu controller.")
};

struct NimbMenuNodeForeign
{
    Q_GADGET
    QML_FOREIGN(NimbMenuNode)
    QML_NAMED_ELEMENT(NimbMenuNode)
    QML_UNCREATABLE("The menu controller makes its nodes.")
};

struct TVAudioOutputPickerForeign
{
    Q_GADGET
    QML_FOREIGN(TVAudioOutputPicker)
    QML_NAMED_ELEMENT(TVAudioOutputPicker)
    QML_UNCREATABLE("The host makes the audio output picker.")
};

struct TVSlotVideoSinksForeign
{
    Q_GADGET
    QML_FOREIGN(TVSlotVideoSinks)
    QML_NAMED_ELEMENT(TVSlotVideoSinks)
    QML_UNCREATABLE("The host makes the tiles' video sinks.")
};
