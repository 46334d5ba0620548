#pragma once
// Builds the AI settings card's one flat model list from the catalog and the
// models local servers reported: the three managed models of the credits
// service first (enriched from the catalog when it lists them), then local
// models the catalog does not know, then every catalog model, de-duplicated by
// provider and model id and sorted.
//
// Pure: no state between calls, no errors; any thread.

#include "NimbAIModelCatalog.h"
#include "NimbUnifiedModelRowItem.h"

#include <QList>

#include <limits>

namespace NimbUnifiedCatalogBuilder {

// The rows, sorted stably by sortPriority, then by display name in the user's
// locale ignoring case. Bands: managed 0-2, unknown local models 10 + their
// position among the discovered models, installed catalog models 20 + sort
// order, cloud catalog models 100 + sort order, other local catalog models
// 200 + sort order (the sums saturate instead of overflowing). `hostRamGB`
// rates the local catalog models' memory needs; NaN rates them "exceeds".
QList<NimbUnifiedModelRowItem> buildRows(const NimbAIModelCatalogDocument &document,
                                         const QList<NimbAIDiscoveredLocalModel> &discoveredLocal,
                                         NimbLanguage language, double hostRamGB);
// The same with this machine's memory.
QList<NimbUnifiedModelRowItem> buildRows(const NimbAIModelCatalogDocument &document,
                                         const QList<NimbAIDiscoveredLocalModel> &discoveredLocal,
                                         NimbLanguage language);

// This machine's physical memory in GiB (bytes / 2^30); NaN when unknown.
double hostPhysicalMemoryGB();

} // namespace NimbUnifiedCatalogBuilder
