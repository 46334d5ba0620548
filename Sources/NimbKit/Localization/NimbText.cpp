#include "NimbText.h"

// Minimal first version: English and Turkish only. Language packs follow.
QString nimbText(const QString &en, const QString &tr, NimbLanguage language, const QString &)
{
    if (language == NimbLanguage::tr && !tr.isEmpty())
        return tr;
    return en;
}

QString nimbText(const QString &en, const QString &tr, NimbLanguage language)
{
    return nimbText(en, tr, language, QString());
}

QString nimbText(const QString &en, const QString &tr)
{
    return nimbText(en, tr, NimbLanguage::current(), QString());
}
