#pragma once
// How a suite command is meant to run, which decides how the command bus
// delivers it: headlessFeature (no window: the target's command-line tool first,
// else silently through the running target), overlayOrMiniUI (an overlay or
// mini window of the target, never brought to the front), openUI (a window of
// the target, brought to the front when the sender asks). Pure; any thread.

#include <QString>

#include <optional>

enum class NimbSuiteCommandExecutionStyle : quint8 { headlessFeature, overlayOrMiniUI, openUI };

namespace NimbSuiteCommandExecutionStyles {

// The case name ("headlessFeature").
QString rawValue(NimbSuiteCommandExecutionStyle style);
// Exact, case-sensitive match; nothing otherwise.
std::optional<NimbSuiteCommandExecutionStyle> fromRawValue(const QString &text);

} // namespace NimbSuiteCommandExecutionStyles
