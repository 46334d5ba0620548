#include "NimbText.h"

#include "NimbLocalizationStore.h"

QString nimbText(const QString &en, const QString &tr, NimbLanguage language, const QString &key)
{
    return NimbLocalizationStore::shared().resolve(key, en, tr, language);
}

QString nimbText(const QString &en, const QString &tr, NimbLanguage language)
{
    return NimbLocalizationStore::shared().resolve(QString(), en, tr, language);
}

QString nimbText(const QString &en, const QString &tr)
{
    return NimbLocalizationStore::shared().resolve(QString(), en, tr, NimbLanguage::current());
}
