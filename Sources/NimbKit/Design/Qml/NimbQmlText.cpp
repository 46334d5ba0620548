#include "NimbQmlText.h"

#include "NimbLanguage.h"
#include "NimbText.h"

QString NimbQmlText::t(const QString &en, const QString &tr, const QString &languageCode) const
{
    const auto language = NimbLanguage::fromRawValue(languageCode);
    return nimbText(en, tr, language.value_or(NimbLanguage::current()));
}
