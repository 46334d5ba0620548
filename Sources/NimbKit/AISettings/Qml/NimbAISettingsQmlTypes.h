#pragma once
// The C++ types of the AI and credits settings views as QML types of the module
// "NimbAISettings": each view makes its state object (`NimbCreditsHeaderPillUIState
// { ... }`), takes the host's stores in typed properties and reaches their
// members by name, which the QML tools check against these declarations. The
// types live in NimbKitAISettings, NimbKitCredits and NimbKitCloud, libraries
// without a QML module. The state objects can be created from QML; the stores,
// the host and the list models cannot: the host application makes them in C++.
//
// Threading: GUI thread (registration happens with the module's).

#include "NimbAIModelCatalogStore.h"
#include "NimbAISettingsHost.h"
#include "NimbAIUnifiedSettingsUIState.h"
#include "NimbAppBudgetSummaryUIState.h"
#include "NimbBudgetEditorUIState.h"
#include "NimbBudgetSpendRow.h"
#include "NimbCreditsAccountStore.h"
#include "NimbCreditsAuthUIState.h"
#include "NimbCreditsHeaderPillUIState.h"
#include "NimbCreditsWalletPopoverUIState.h"
#include "NimbGadgetListModel.h"
#include "NimbLanguageAwareUIState.h"
#include "NimbUnifiedModelListModel.h"

#include <QtQml/qqml.h>

struct NimbLanguageAwareUIStateForeign
{
    Q_GADGET
    QML_FOREIGN(NimbLanguageAwareUIState)
    QML_NAMED_ELEMENT(NimbLanguageAwareUIState)
};

struct NimbAppBudgetSummaryUIStateForeign
{
    Q_GADGET
    QML_FOREIGN(NimbAppBudgetSummaryUIState)
    QML_NAMED_ELEMENT(NimbAppBudgetSummaryUIState)
};

struct NimbBudgetEditorUIStateForeign
{
    Q_GADGET
    QML_FOREIGN(NimbBudgetEditorUIState)
    QML_NAMED_ELEMENT(NimbBudgetEditorUIState)
};

struct NimbCreditsAuthUIStateForeign
{
    Q_GADGET
    QML_FOREIGN(NimbCreditsAuthUIState)
    QML_NAMED_ELEMENT(NimbCreditsAuthUIState)
};

struct NimbCreditsHeaderPillUIStateForeign
{
    Q_GADGET
    QML_FOREIGN(NimbCreditsHeaderPillUIState)
    QML_NAMED_ELEMENT(NimbCreditsHeaderPillUIState)
};

struct NimbCreditsWalletPopoverUIStateForeign
{
    Q_GADGET
    QML_FOREIGN(NimbCreditsWalletPopoverUIState)
    QML_NAMED_ELEMENT(NimbCreditsWalletPopoverUIState)
};

struct NimbAIUnifiedSettingsUIStateForeign
{
    Q_GADGET
    QML_FOREIGN(NimbAIUnifiedSettingsUIState)
    QML_NAMED_ELEMENT(NimbAIUnifiedSettingsUIState)
};

struct NimbCreditsAccountStoreForeign
{
    Q_GADGET
    QML_FOREIGN(NimbCreditsAccountStore)
    QML_NAMED_ELEMENT(NimbCreditsAccountStore)
    QML_UNCREATABLE("made by the host application in C++")
};

struct NimbAIModelCatalogStoreForeign
{
    Q_GADGET
    QML_FOREIGN(NimbAIModelCatalogStore)
    QML_NAMED_ELEMENT(NimbAIModelCatalogStore)
    QML_UNCREATABLE("made by the host application in C++")
};

struct NimbAISettingsHostForeign
{
    Q_GADGET
    QML_FOREIGN(NimbAISettingsHost)
    QML_NAMED_ELEMENT(NimbAISettingsHost)
    QML_UNCREATABLE("made by the host application in C++")
};

struct NimbUnifiedModelListModelForeign
{
    Q_GADGET
    QML_FOREIGN(NimbUnifiedModelListModel)
    QML_NAMED_ELEMENT(NimbUnifiedModelListModel)
    QML_UNCREATABLE("made by the host application in C++")
};

struct NimbGadgetListModelForeign
{
    Q_GADGET
    QML_FOREIGN(NimbGadgetListModel)
    QML_NAMED_ELEMENT(NimbGadgetListModel)
    QML_UNCREATABLE("made by the host application in C++")
};

// A spend line of the budget summary (`today`, `month`): read by its members.
struct NimbBudgetSpendRowForeign
{
    Q_GADGET
    QML_FOREIGN(NimbBudgetSpendRow)
    QML_ANONYMOUS
};
