#pragma once
// The view model, its area controllers and the objects it hands out (slot
// players, the rewind buffer, the picture-in-picture bridge, the channel list)
// as QML types of the module "NimbTV": the views hold them in typed properties
// (`NimbTVViewModel`, `TVChromeUIState`, `TVSlotPlayer` ...) and reach their
// members by name at compile time; the library's list models the adapters
// hand out are known to the QML tools by their members only (no name in QML).
// They live in libraries without a QML module; these declarations register
// them here. None can be created from QML: the application makes them.
//
// Threading: GUI thread (registration happens with the module's).

#include "NimbTVViewModel.h"
#include "TVChannelListModel.h"
#include "TVChromeUIState.h"
#include "TVLibraryCardListModels.h"
#include "TVLibraryController.h"
#include "TVMultiviewController.h"
#include "TVPiPBridge.h"
#include "TVServicesController.h"
#include "TVSidebarSearchController.h"
#include "TVSlotPlayer.h"
#include "TVStageController.h"
#include "TVTimeshiftService.h"
#include "TVWorldController.h"

#include <QtQml/qqmlregistration.h>

struct NimbTVViewModelForeign
{
    Q_GADGET
    QML_FOREIGN(NimbTVViewModel)
    QML_NAMED_ELEMENT(NimbTVViewModel)
    QML_UNCREATABLE("The application makes the view model.")
};

struct TVChromeUIStateForeign
{
    Q_GADGET
    QML_FOREIGN(TVChromeUIState)
    QML_NAMED_ELEMENT(TVChromeUIState)
    QML_UNCREATABLE("The view model makes its chrome.")
};

struct TVMultiviewControllerForeign
{
    Q_GADGET
    QML_FOREIGN(TVMultiviewController)
    QML_NAMED_ELEMENT(TVMultiviewController)
    QML_UNCREATABLE("The view model makes its multiview controller.")
};

struct TVSlotPlayerForeign
{
    Q_GADGET
    QML_FOREIGN(TVSlotPlayer)
    QML_NAMED_ELEMENT(TVSlotPlayer)
    QML_UNCREATABLE("The view model makes its slot players.")
};

struct TVTimeshiftServiceForeign
{
    Q_GADGET
    QML_FOREIGN(TVTimeshiftService)
    QML_NAMED_ELEMENT(TVTimeshiftService)
    QML_UNCREATABLE("The application makes the rewind buffer.")
};

struct TVPiPBridgeForeign
{
    Q_GADGET
    QML_FOREIGN(TVPiPBridge)
    QML_NAMED_ELEMENT(TVPiPBridge)
    QML_UNCREATABLE("The view model makes its picture-in-picture bridge.")
};

struct TVChannelListModelForeign
{
    Q_GADGET
    QML_FOREIGN(TVChannelListModel)
    QML_NAMED_ELEMENT(TVChannelListModel)
    QML_UNCREATABLE("The view model makes its channel list.")
};

struct TVWorldControllerForeign
{
    Q_GADGET
    QML_FOREIGN(TVWorldController)
    QML_NAMED_ELEMENT(TVWorldController)
    QML_UNCREATABLE("The view model makes its world controller.")
};

struct TVServicesControllerForeign
{
    Q_GADGET
    QML_FOREIGN(TVServicesController)
    QML_NAMED_ELEMENT(TVServicesController)
    QML_UNCREATABLE("The view model makes its services controller.")
};

struct TVLibraryControllerForeign
{
    Q_GADGET
    QML_FOREIGN(TVLibraryController)
    QML_NAMED_ELEMENT(TVLibraryController)
    QML_UNCREATABLE("The view model makes its library controller.")
};

struct TVSidebarSearchControllerForeign
{
    Q_GADGET
    QML_FOREIGN(TVSidebarSearchController)
    QML_NAMED_ELEMENT(TVSidebarSearchController)
    QML_UNCREATABLE("The library makes its sidebar search.")
};

struct TVMosaicPresetListModelForeign
{
    Q_GADGET
    QML_FOREIGN(TVMosaicPresetListModel)
    QML_ANONYMOUS
};

struct TVScheduleRuleListModelForeign
{
    Q_GADGET
    QML_FOREIGN(TVScheduleRuleListModel)
    QML_ANONYMOUS
};

struct TVStageControllerForeign
{
    Q_GADGET
    QML_FOREIGN(TVStageController)
    QML_NAMED_ELEMENT(TVStageController)
    QML_UNCREATABLE("The view model makes its stage controller.")
};
