#pragma once
// What one model row of the AI settings card shows besides its names: the price
// class, the memory or size chip and the capability chip, each a text and the
// name of its colour (a glass token: "success", "warning", "danger",
// "textSecondary", or "accent" for the host's accent colour). Pure; any thread.

#include "NimbUnifiedModelRowItem.h"

#include <QString>

#include <optional>

namespace NimbModelRowRules {

struct Chip
{
    QString text;
    QString tone;
    friend bool operator==(const Chip &, const Chip &) = default;
};

// The price class: local, auto router, no pricing, free, then by the input
// price per million tokens (<= 0.35, <= 1.25, <= 4, above).
QString priceLabel(const NimbUnifiedModelRowItem &row, NimbLanguage language);
// The price class tinted "success" for a local model, else "textSecondary".
Chip priceChip(const NimbUnifiedModelRowItem &row, NimbLanguage language);
// "N+ GB RAM" (N the minimum rounded half away from zero) tinted by the memory
// fit when the catalog gives a minimum above 0; else the reported size
// (formatBytes) in "success" when at least one byte; else none.
std::optional<Chip> memoryChip(const NimbUnifiedModelRowItem &row);
// Vision and reasoning, vision alone, reasoning alone, or none.
std::optional<Chip> capabilityChip(const NimbUnifiedModelRowItem &row, NimbLanguage language);

} // namespace NimbModelRowRules
