#include "NimbQmlText.h"

#include "NimbLanguage.h"
#include "NimbText.h"

QString NimbQmlText::t(const QString &en, const QString &tr, const QString &languageCode) const
{
    // The stored preference is read (from the settings file) only when no
    // language is given: views pass theirs on every call.
    const auto language = NimbLanguage::fromRawValue(languageCode);
    return nimbText(en, tr, language ? *language : NimbLanguage::current());
}
