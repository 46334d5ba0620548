#pragma once
// The kit's closed list of user-interface languages, and the one place where the
// application language is chosen, remembered and announced.
//
// The preference lives in the user-defaults store under "com.quenvaris.preferredLanguage"
// (a language code, or "system" to follow the desktop's languages). Reading the
// current language resolves the stored preference on every call; nothing is cached.
// All functions may be called from any thread.

#include <QJsonValue>
#include <QLocale>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <span>

class NimbLanguage
{
public:
    // Declaration order is the order of allCases() and of every scan.
    enum Code : quint8 {
        ar, az, bg, ca, cs, da, de, el, en, es, fa, fi, fr, he, hi, hr, hu, id, it, ja,
        ko, ms, nb, nl, pl, ptBR, ptPT, ro, ru, sk, sv, th, tr, uk, vi, zhHans, zhHant
    };
    static constexpr int caseCount = 37;

    constexpr NimbLanguage(Code code = en) : m_code(code) {}
    constexpr Code code() const { return m_code; }
    friend constexpr bool operator==(NimbLanguage a, NimbLanguage b) { return a.m_code == b.m_code; }

    // The BCP-47 code ("en", "pt-BR", "zh-Hant"); also the language's id.
    QString rawValue() const;
    QString englishName() const;
    QString nativeName() const;
    // nativeName alone for English, else "Deutsch (German)".
    QString displayName() const;
    bool isRTL() const;
    QLocale locale() const;
    // "PT" for pt-BR, "PT-PT", "ZH", "ZH-TW", else the upper-cased code.
    QString shortCode() const;
    // pt-BR for pt-PT, zh-Hans for zh-Hant, none otherwise.
    std::optional<NimbLanguage> fallbackParent() const;

    // Exact, case-sensitive match of the 37 codes.
    static std::optional<NimbLanguage> fromRawValue(const QString &code);
    static const QList<NimbLanguage> &allCases();
    // allCases sorted by englishName, case-insensitively and stably.
    static QList<NimbLanguage> sortedCases();

    static QString defaultsKey();           // "com.quenvaris.preferredLanguage"
    static QString systemPreferenceCode();  // "system"

    static QString storedPreferenceCode();
    static bool isFollowingSystem();
    static NimbLanguage current();
    static NimbLanguage systemResolved();

    static std::optional<NimbLanguage> match(const QString &tag);
    static NimbLanguage resolve(const QStringList &tags);

    // Stores the code (unless inside applyFollowSystem's block), loads the
    // language's pack on the calling thread and emits languageDidChange there,
    // also when nothing changed.
    static void setCurrent(NimbLanguage language);
    // Stores "system" (always), loads the desktop language's pack and announces it.
    static void setFollowSystem();
    // setFollowSystem, then runs the block with setCurrent's writes suppressed, so
    // a language applied for display inside it is not remembered.
    static void applyFollowSystem(const std::function<void()> &block);

    // JSON: a single string, its raw value; decoding never fails for a wrong type.
    QString toJson() const { return rawValue(); }
    static NimbLanguage fromJson(const QJsonValue &value);

    // The desktop's ordered preferred language tags (LANGUAGE, LC_ALL, LC_MESSAGES,
    // LANG, then Qt's UI languages). Tests may replace the source.
    static QStringList systemPreferredLanguages();
    static void setSystemPreferredLanguagesOverride(std::optional<QStringList> tags);

private:
    Code m_code;
};

Q_DECLARE_METATYPE(NimbLanguage)

inline size_t qHash(NimbLanguage l, size_t seed = 0) noexcept { return qHash(int(l.code()), seed); }

// An explicit language, or follow the desktop.
class NimbLanguageSelection
{
public:
    static NimbLanguageSelection explicitLanguage(NimbLanguage language) { return NimbLanguageSelection(language); }
    static NimbLanguageSelection system() { return NimbLanguageSelection(std::nullopt); }
    static NimbLanguageSelection current();

    bool isSystem() const { return !m_language.has_value(); }
    std::optional<NimbLanguage> explicitValue() const { return m_language; }
    NimbLanguage resolvedLanguage() const;
    friend bool operator==(const NimbLanguageSelection &, const NimbLanguageSelection &) = default;

private:
    explicit NimbLanguageSelection(std::optional<NimbLanguage> language) : m_language(language) {}
    std::optional<NimbLanguage> m_language;
};

// Process-wide announcement of a language change ("com.quenvaris.languageDidChange").
// The signal is emitted synchronously on the thread that changed the language;
// receivers living on other threads get it queued, as Qt does for any signal.
class NimbLanguageNotifier : public QObject
{
    Q_OBJECT
public:
    static NimbLanguageNotifier *instance();
    static QString notificationName(); // "com.quenvaris.languageDidChange"

signals:
    void languageDidChange(NimbLanguage language);

private:
    using QObject::QObject;
    friend class NimbLanguage;
};
