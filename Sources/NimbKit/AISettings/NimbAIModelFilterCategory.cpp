/*
 * Lists the filter categories and maps each one to a raw string and to a chip title in a chosen
 * language. allCases gives the order and is also the set fromRawValue searches, so a category left
 * out of that list cannot be parsed back even when rawValue knows it. A new category therefore
 * needs an entry in the list and in both switches.
 */
#include "NimbAIModelFilterCategory.h"

#include "NimbText.h"

namespace NimbAIModelFilterCategories {

const QList<NimbAIModelFilterCategory> &allCases()
{
    using C = NimbAIModelFilterCategory;
    // Built on the first call and then shared by reference; C++ makes this initialisation safe
    // when several threads arrive at once.
    static const QList<C> cases{C::all, C::quenvaris, C::cloud, C::local, C::installed, C::reasoning, C::vision};
    return cases;
}

QString rawValue(NimbAIModelFilterCategory category)
{
    switch (category) {
    case NimbAIModelFilterCategory::all:
        return QStringLiteral("all");
    case NimbAIModelFilterCategory::quenvaris:
        return QStringLiteral("quenvaris");
    case NimbAIModelFilterCategory::cloud:
        return QStringLiteral("cloud");
    case NimbAIModelFilterCategory::local:
        return QStringLiteral("local");
    case NimbAIModelFilterCategory::installed:
        return QStringLiteral("installed");
    case NimbAIModelFilterCategory::reasoning:
        return QStringLiteral("reasoning");
    case NimbAIModelFilterCategory::vision:
        return QStringLiteral("vision");
    }
    // Reached only by a value outside the enumerators, such as a bad cast; the result is a null
    // string.
    return QString();
}

std::optional<NimbAIModelFilterCategory> fromRawValue(const QString &raw)
{
    // Searches with the forward mapping instead of a second table, so the two directions cannot
    // disagree. "cloud" gives the cloud category, while "Cloud" and an empty string match nothing.
    for (NimbAIModelFilterCategory category : allCases()) {
        if (rawValue(category) == raw)
            return category;
    }
    return std::nullopt;
}

QString title(NimbAIModelFilterCategory category, NimbLanguage language)
{
    switch (category) {
    case NimbAIModelFilterCategory::all:
        return nimbText(QStringLiteral("All"), QStringLiteral("Tümü"), language);
    case NimbAIModelFilterCategory::quenvaris:
        return QStringLiteral("Quenvaris");
    case NimbAIModelFilterCategory::cloud:
        return nimbText(QStringLiteral("Cloud"), QStringLiteral("Bulut"), language);
    case NimbAIModelFilterCategory::local:
        return nimbText(QStringLiteral("Local"), QStringLiteral("Yerel"), language);
    case NimbAIModelFilterCategory::installed:
        return nimbText(QStringLiteral("Installed"), QStringLiteral("Yüklü"), language);
    case NimbAIModelFilterCategory::reasoning:
        return nimbText(QStringLiteral("Reasoning"), QStringLiteral("Akıl Yürütme"), language);
    case NimbAIModelFilterCategory::vision:
        return nimbText(QStringLiteral("Vision"), QStringLiteral("Görsel"), language);
    }
    return QString();
}

} // namespace NimbAIModelFilterCategories
