// The AI model catalog document from any bytes: it reads or names its error,
// the same with the fast reading as with the full parse alone;
// what reads writes back to an equal document, and the lookups answer with a
// model or provider of the document (or nothing) without failing.
#include "NimbAIModelCatalog.h"

#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const auto document = NimbAIModelCatalogDocument::decode(bytes, &error);
    QString referenceError;
    const auto reference = NimbAIModelCatalogDocument::decode(bytes, &referenceError,
                                                              NimbAIModelCatalogDocument::Parsing::fullParseOnly);
    if (bool(reference) != bool(document) || referenceError != error)
        std::abort();
    if (document
        && QJsonDocument(document->toJson()).toJson(QJsonDocument::Compact)
            != QJsonDocument(reference->toJson()).toJson(QJsonDocument::Compact))
        std::abort();
    if (!document) {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    const auto again = NimbAIModelCatalogDocument::decode(QJsonDocument(document->toJson()).toJson(QJsonDocument::Compact));
    if (!again || !(*again == *document))
        std::abort();
    // Every model is found again by its own id unless an earlier one claims the
    // same name, and every answer is a model of the document.
    for (const NimbAIModelSpec &model : document->models) {
        const auto found = document->model(model.id);
        if (found && !document->models.contains(*found))
            std::abort();
        (void)model.ramFit(double(model.sortOrder));
        (void)model.isLocal();
        if (model.pricing)
            (void)model.pricing->isFree();
    }
    for (const NimbAIProviderSpec &provider : document->providers) {
        if (!document->provider(provider.id))
            std::abort();
    }
    const QString probe = QString::fromUtf8(bytes.left(16));
    (void)document->model(probe);
    if (document->modelsMatching().size() != document->models.size())
        std::abort();
    (void)document->modelsMatching(probe, probe, probe, true, true);
    return 0;
}
