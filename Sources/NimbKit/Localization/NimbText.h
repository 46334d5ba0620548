#pragma once
// Every user-visible text passes through nimbText: the caller writes the English
// and the Turkish text at the point of use; other languages come from language
// packs, looked up by the English text. Never fails; any thread.

#include "NimbLanguage.h"

#include <QString>

QString nimbText(const QString &en, const QString &tr, NimbLanguage language, const QString &key);
QString nimbText(const QString &en, const QString &tr, NimbLanguage language);
// For NimbLanguage::current().
QString nimbText(const QString &en, const QString &tr);
