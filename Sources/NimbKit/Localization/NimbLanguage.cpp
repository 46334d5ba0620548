#include "NimbLanguage.h"

#include <QJsonValue>

// Minimal first version: the language table. Preference handling follows.
namespace {

struct LanguageRow {
    const char *code;
    const char *english;
    const char *native;
    bool rtl;
};

const LanguageRow kRows[NimbLanguage::caseCount] = {
    {"ar", "Arabic", "العربية", true},
    {"az", "Azerbaijani", "Azərbaycanca", false},
    {"bg", "Bulgarian", "Български", false},
    {"ca", "Catalan", "Català", false},
    {"cs", "Czech", "Čeština", false},
    {"da", "Danish", "Dansk", false},
    {"de", "German", "Deutsch", false},
    {"el", "Greek", "Ελληνικά", false},
    {"en", "English", "English", false},
    {"es", "Spanish", "Español", false},
    {"fa", "Persian", "فارسی", true},
    {"fi", "Finnish", "Suomi", false},
    {"fr", "French", "Français", false},
    {"he", "Hebrew", "עברית", true},
    {"hi", "Hindi", "हिन्दी", false},
    {"hr", "Croatian", "Hrvatski", false},
    {"hu", "Hungarian", "Magyar", false},
    {"id", "Indonesian", "Bahasa Indonesia", false},
    {"it", "Italian", "Italiano", false},
    {"ja", "Japanese", "日本語", false},
    {"ko", "Korean", "한국어", false},
    {"ms", "Malay", "Bahasa Melayu", false},
    {"nb", "Norwegian Bokmål", "Norsk Bokmål", false},
    {"nl", "Dutch", "Nederlands", false},
    {"pl", "Polish", "Polski", false},
    {"pt-BR", "Portuguese (Brazil)", "Português (Brasil)", false},
    {"pt-PT", "Portuguese (Portugal)", "Português (Portugal)", false},
    {"ro", "Romanian", "Română", false},
    {"ru", "Russian", "Русский", false},
    {"sk", "Slovak", "Slovenčina", false},
    {"sv", "Swedish", "Svenska", false},
    {"th", "Thai", "ไทย", false},
    {"tr", "Turkish", "Türkçe", false},
    {"uk", "Ukrainian", "Українська", false},
    {"vi", "Vietnamese", "Tiếng Việt", false},
    {"zh-Hans", "Chinese (Simplified)", "简体中文", false},
    {"zh-Hant", "Chinese (Traditional)", "繁體中文", false},
};

} // namespace

QString NimbLanguage::rawValue() const { return QString::fromUtf8(kRows[m_code].code); }
QString NimbLanguage::englishName() const { return QString::fromUtf8(kRows[m_code].english); }
QString NimbLanguage::nativeName() const { return QString::fromUtf8(kRows[m_code].native); }
bool NimbLanguage::isRTL() const { return kRows[m_code].rtl; }

std::optional<NimbLanguage> NimbLanguage::fromRawValue(const QString &code)
{
    for (int i = 0; i < caseCount; ++i)
        if (code == QLatin1String(kRows[i].code))
            return NimbLanguage(Code(i));
    return std::nullopt;
}

NimbLanguage NimbLanguage::current() { return en; }

NimbLanguageNotifier *NimbLanguageNotifier::instance()
{
    static NimbLanguageNotifier *notifier = new NimbLanguageNotifier;
    return notifier;
}
