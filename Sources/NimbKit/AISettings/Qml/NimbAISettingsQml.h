#pragma once
// The QML module "NimbAISettings": the AI and credits settings views
// (NimbCreditsHeaderPill, NimbCreditsWalletPopover, NimbCreditsAuthBlock,
// NimbAppBudgetSummaryBlock, NimbAppBudgetEditorBlock, NimbCompactProgressBar,
// NimbAIUnifiedSettingsCard) and the C++ types they bind to. A host hands the
// views its NimbCreditsAccountStore, NimbAIModelCatalogStore and (for the card)
// its NimbAISettingsHost.
//
// Threading: GUI thread.

class QQmlEngine;

namespace NimbAISettingsQml {

// Registers this module and the kit's "NimbKit" module once per process; with
// an engine, also what NimbKitQml::registerTypes adds to it.
void registerTypes(QQmlEngine *engine);

} // namespace NimbAISettingsQml
