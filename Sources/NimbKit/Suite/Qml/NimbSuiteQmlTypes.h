#pragma once
// The suite views' state objects as QML types of the module "NimbSuite": the
// views take them as typed required properties (`uiState`) and reach their
// members by name, which the QML tools check against these declarations. The
// types live in NimbKitSuite, a library without a QML module; none can be
// created from QML: the host makes them in C++ and feeds them.
//
// Threading: GUI thread (registration happens with the module's).

#include "NimbOffloadProgressBannerUIState.h"
#include "NimbSuiteQuickActionsUIState.h"
#include "NimbVirtualMemoryGaugeUIState.h"
#include "NimbVirtualMemoryHeaderPillUIState.h"

#include <QtQml/qqml.h>

struct NimbSuiteQuickActionsUIStateForeign
{
    Q_GADGET
    QML_FOREIGN(NimbSuiteQuickActionsUIState)
    QML_NAMED_ELEMENT(NimbSuiteQuickActionsUIState)
    QML_UNCREATABLE("made by the host application in C++")
};

struct NimbVirtualMemoryHeaderPillUIStateForeign
{
    Q_GADGET
    QML_FOREIGN(NimbVirtualMemoryHeaderPillUIState)
    QML_NAMED_ELEMENT(NimbVirtualMemoryHeaderPillUIState)
    QML_UNCREATABLE("made by the host application in C++")
};

struct NimbVirtualMemoryGaugeUIStateForeign
{
    Q_GADGET
    QML_FOREIGN(NimbVirtualMemoryGaugeUIState)
    QML_NAMED_ELEMENT(NimbVirtualMemoryGaugeUIState)
    QML_UNCREATABLE("made by the host application in C++")
};

struct NimbOffloadProgressBannerUIStateForeign
{
    Q_GADGET
    QML_FOREIGN(NimbOffloadProgressBannerUIState)
    QML_NAMED_ELEMENT(NimbOffloadProgressBannerUIState)
    QML_UNCREATABLE("made by the host application in C++")
};
