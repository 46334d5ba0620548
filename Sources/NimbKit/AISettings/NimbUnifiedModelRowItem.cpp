/*
 * Decides whether a row is shown for a category and a search query. matches() does it all in one
 * call, while a caller that filters repeatedly can keep the result of loweredSearchTexts() and
 * combine passes() with queryFound() itself.
 */
#include "NimbUnifiedModelRowItem.h"

bool NimbUnifiedModelRowItem::passes(NimbAIModelFilterCategory category) const
{
    switch (category) {
    case NimbAIModelFilterCategory::all:
        return true;
    case NimbAIModelFilterCategory::quenvaris:
        return isQuenvarisManaged;
    case NimbAIModelFilterCategory::cloud:
        return !isLocal;
    case NimbAIModelFilterCategory::local:
        return isLocal;
    case NimbAIModelFilterCategory::installed:
        return isInstalledLocally;
    case NimbAIModelFilterCategory::reasoning:
        return supportsReasoning;
    case NimbAIModelFilterCategory::vision:
        return supportsVision;
    }
    // Reached only by a value that no case names; such a category shows nothing.
    return false;
}

bool NimbUnifiedModelRowItem::matches(NimbAIModelFilterCategory category, const QString &query) const
{
    // The category is tested first, so a row it excludes never has its texts built.
    return passes(category) && queryFound(loweredSearchTexts(), query.trimmed().toLower());
}

QStringList NimbUnifiedModelRowItem::loweredSearchTexts() const
{
    QStringList texts{displayName.toLower(), apiModelId.toLower(), vendor.toLower(), providerId.toLower(),
                      summaryText.toLower()};
    for (const QString &tag : tags)
        texts.append(tag.toLower());
    return texts;
}

bool NimbUnifiedModelRowItem::queryFound(const QStringList &loweredTexts, const QString &loweredQuery)
{
    if (loweredQuery.isEmpty())
        return true;
    // Each text is searched on its own, so a query cannot match across the end of the name and the
    // start of the vendor.
    for (const QString &text : loweredTexts) {
        if (text.contains(loweredQuery))
            return true;
    }
    return false;
}
