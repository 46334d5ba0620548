/*
 * Converts execution styles to text by indexing a name table with the enum value and back by
 * scanning it, so the names must stay in the enum's declaration order.
 */
#include "NimbSuiteCommandExecutionStyle.h"

namespace {

constexpr const char *kNames[] = {"headlessFeature", "overlayOrMiniUI", "openUI"};

} // namespace

namespace NimbSuiteCommandExecutionStyles {

QString rawValue(NimbSuiteCommandExecutionStyle style)
{
    return QString::fromLatin1(kNames[int(style)]);
}

std::optional<NimbSuiteCommandExecutionStyle> fromRawValue(const QString &text)
{
    for (int i = 0; i < int(std::size(kNames)); ++i) {
        if (text == QLatin1String(kNames[i]))
            return NimbSuiteCommandExecutionStyle(i);
    }
    return std::nullopt;
}

} // namespace NimbSuiteCommandExecutionStyles
