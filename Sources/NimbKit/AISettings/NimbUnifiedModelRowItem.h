#pragma once
// One row of the AI settings card's model list: a managed model of the credits
// service, a model a local server reported, or a catalog model. Its identity in
// the list is `id`; equality compares every field. Plain value; any thread.

#include "NimbAIModelCatalog.h"
#include "NimbAIModelFilterCategory.h"

#include <QString>
#include <QStringList>

#include <optional>

struct NimbUnifiedModelRowItem
{
    QString id;
    QString apiModelId;
    QString displayName;
    QString providerId;
    QString vendor;
    bool isQuenvarisManaged = false;
    bool isManagedAutoRouter = false;
    bool isLocal = false;
    bool isInstalledLocally = false;
    qint64 contextWindow = 0;
    std::optional<NimbAIModelPricing> pricing;
    std::optional<double> minRamGb;
    std::optional<double> recommendedRamGb;
    std::optional<qint64> localSizeBytes;
    NimbAIRamFit ramFit = NimbAIRamFit::cloud;
    bool supportsVision = false;
    bool supportsReasoning = false;
    bool supportsTools = false;
    QString summaryText;
    QStringList tags;
    qint64 sortPriority = 0;
    std::optional<QString> ollamaTag;

    // Whether the row passes the chip's test.
    bool passes(NimbAIModelFilterCategory category) const;
    // The chip's test, and the query (trimmed, lower-cased) empty or found in the
    // lower-cased name, model id, vendor, provider, summary or any tag.
    bool matches(NimbAIModelFilterCategory category, const QString &query) const;

    // The texts a query is looked for in, lower-cased; lists that filter often
    // keep them.
    QStringList loweredSearchTexts() const;
    // A lower-cased, trimmed query is empty or found in one of the texts.
    static bool queryFound(const QStringList &loweredTexts, const QString &loweredQuery);

    friend bool operator==(const NimbUnifiedModelRowItem &, const NimbUnifiedModelRowItem &) = default;
};
