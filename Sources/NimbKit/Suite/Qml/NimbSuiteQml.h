#pragma once
// The QML module "NimbSuite": the suite views (NimbSuiteQuickActionsStrip,
// NimbVirtualMemoryHeaderPill, NimbVirtualMemoryGaugeCard,
// NimbOffloadProgressBanner) and the state objects they take as their
// required `uiState`, which the host makes in C++ and feeds from the telemetry
// bus.
//
// Threading: GUI thread.

class QQmlEngine;

namespace NimbSuiteQml {

// Registers this module and the kit's "NimbKit" module once per process; with
// an engine, also what NimbKitQml::registerTypes adds to it.
void registerTypes(QQmlEngine *engine);

} // namespace NimbSuiteQml
