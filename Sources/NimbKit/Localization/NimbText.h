#pragma once
// Every user-visible text passes through nimbText: the caller writes the English
// and the Turkish text at the point of use; other languages come from language
// packs, looked up by the English text (see NimbLocalizationStore). Never fails;
// any thread.
//
// Order: a custom override of the key or English text (any language); English;
// Turkish (English when the Turkish text is empty); the language's pack, then
// pt-BR for pt-PT and zh-Hans for zh-Hant; English. English and Turkish never
// touch the disk.

#include "NimbLanguage.h"

#include <QString>

// An empty key means none (the English text is the key).
QString nimbText(const QString &en, const QString &tr, NimbLanguage language, const QString &key);
QString nimbText(const QString &en, const QString &tr, NimbLanguage language);
// For NimbLanguage::current().
QString nimbText(const QString &en, const QString &tr);
