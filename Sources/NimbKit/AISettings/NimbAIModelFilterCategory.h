#pragma once
// The model browser's filter chips, in chip order. Plain values; any thread.

#include "NimbLanguage.h"

#include <QList>
#include <QString>

#include <optional>

enum class NimbAIModelFilterCategory : quint8 { all, quenvaris, cloud, local, installed, reasoning, vision };

namespace NimbAIModelFilterCategories {

// The seven categories in chip order.
const QList<NimbAIModelFilterCategory> &allCases();
// "all", "quenvaris", "cloud", "local", "installed", "reasoning", "vision".
QString rawValue(NimbAIModelFilterCategory category);
// Exactly one of the seven raw values, case-sensitive; else none.
std::optional<NimbAIModelFilterCategory> fromRawValue(const QString &raw);
// The chip's title; "Quenvaris" is the same in every language.
QString title(NimbAIModelFilterCategory category, NimbLanguage language);

} // namespace NimbAIModelFilterCategories
