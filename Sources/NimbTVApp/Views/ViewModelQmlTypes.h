#pragma once
// The view model and its area controllers as QML types of the module "NimbTV":
// the views hold them in typed properties (`NimbTVViewModel`,
// `TVChromeUIState`) and reach their members by name at compile time. They
// live in the view-model library, which has no QML module; these declarations
// register them here. None can be created from QML: the application makes
// them.
//
// Threading: GUI thread (registration happens with the module's).

#include "NimbTVViewModel.h"
#include "TVChromeUIState.h"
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

struct TVWorldControllerForeign
{
    Q_GADGET
    QML_FOREIGN(TVWorldController)
    QML_NAMED_ELEMENT(TVWorldController)
    QML_UNCREATABLE("The view model makes its world controller.")
};
