#pragma once
// How the AI settings card chooses a model: the quick picks' preferred rows,
// which row the configuration selects, the name of the model in use, the
// configuration a chosen row or back end writes, and the host a key goes to.
// Pure; any thread.
//
// An address that comes from the catalog carries the user's key only when it
// is https (or plain http on a loopback address, for a local server); any other
// base address falls back to the back end's own default.

#include "NimbAIConfig.h"
#include "NimbAIModelCatalog.h"
#include "NimbAIModelFilterCategory.h"
#include "NimbQuickPick.h"
#include "NimbUnifiedModelRowItem.h"

#include <QList>
#include <QStringList>

#include <optional>

namespace NimbModelSelectionRules {

// The first row, trying the identifiers in order, whose id or model id equals
// one ignoring case; an earlier identifier wins over an earlier row.
std::optional<NimbUnifiedModelRowItem> preferredRow(const QList<NimbUnifiedModelRowItem> &rows,
                                                    const QStringList &identifiers);
// The first local, installed row; else the preferred local models.
std::optional<NimbUnifiedModelRowItem> freeLocalRow(const QList<NimbUnifiedModelRowItem> &rows);

// The configured model (trimmed, lower-cased) equals the row's model id, id or
// Ollama tag ignoring case. Provider and endpoint play no part.
bool isRowSelected(const NimbUnifiedModelRowItem &row, const NimbAIConfig &config);
// The first selected row's name; else the configured model as stored when not
// empty; else "Quenvaris Auto".
QString activeModelText(const QList<NimbUnifiedModelRowItem> &rows, const NimbAIConfig &config);

// The tiles Auto, Fast & Economical, Most Capable and Free (Local), those
// without a row left out.
QList<NimbQuickPick> quickPicks(const QList<NimbUnifiedModelRowItem> &rows, const NimbAIConfig &config,
                                NimbLanguage language);

// The whole configuration a chosen row writes: managed rows go to the credits
// gateway, local Ollama rows to the local Ollama server, other local rows to
// their catalog base (loopback or https) or LM Studio's default, cloud rows stay
// on the credits gateway while it is configured (model = the row's id), else go
// to their OpenAI-compatible catalog base when https, else to OpenAI's default.
NimbAIConfig applyModelSelection(const NimbUnifiedModelRowItem &row, const NimbAIConfig &current,
                                 const NimbAIModelCatalogDocument &document);

// Choosing a back end: its default endpoint and model, and the browser filter
// that goes with it (installed local models when any was discovered).
struct ProviderChoice
{
    NimbAIConfig config;
    NimbAIModelFilterCategory category = NimbAIModelFilterCategory::all;
};
ProviderChoice selectProvider(NimbAIProvider provider, bool hasDiscoveredLocalModels);

// Whether the address may carry a key: https with a host, or plain http on a
// loopback host when `allowLoopbackHttp`.
bool acceptsKey(const QUrl &url, bool allowLoopbackHttp);
// The host (and port, when one is written) the configured endpoint sends to;
// empty when the endpoint is no address.
QString endpointHost(const QString &endpointURL);

} // namespace NimbModelSelectionRules
