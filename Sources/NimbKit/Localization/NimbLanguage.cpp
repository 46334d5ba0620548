/*
 * Maps language tags, stored codes and JSON values onto a fixed table of languages, and stores and
 * announces a new choice. Raw tags go through match, which normalizes them and narrows them step
 * by step; resolve takes the first tag that matches and falls back to English. A change is written
 * to the preferences first, then its catalog is loaded, and the signal comes last, so receivers
 * find both ready. Two pieces of process-wide state, the write-suppression depth and the override
 * of the system's tags, each have their own mutex.
 */
#include "NimbLanguage.h"

#include "NimbDefaults.h"
#include "NimbLocalizationStore.h"

#include <QCollator>
#include <QCoreApplication>
#include <QJsonValue>

#include <algorithm>
#include <mutex>

namespace {

struct LanguageRow {
    const char *code;
    const char *english;
    const char *native;
    bool rtl;
};

// Indexed directly by NimbLanguage::Code, so the rows must stand in the enum's order: ptBR has the
// value 25 and must find "pt-BR" at index 25. A missing row would still compile and leave null
// pointers at the end of the table.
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


// Relies on the enum values running from 0 to caseCount - 1 without gaps, since each index is cast
// straight to a Code.
const QList<NimbLanguage> kAllCases = [] {
    QList<NimbLanguage> all;
    all.reserve(NimbLanguage::caseCount);
    for (int i = 0; i < NimbLanguage::caseCount; ++i)
        all.append(NimbLanguage(NimbLanguage::Code(i)));
    return all;
}();

// Keeps setCurrent from writing the preference while applyFollowSystem runs its
// block. The counter is only touched under its own lock, never held across user
// code or the notification.
struct PersistenceGuard
{
    std::mutex lock;
    // A depth rather than a flag, so that nested applyFollowSystem calls work: the inner one goes
    // from 1 to 2 and back to 1, and writes stay suppressed until the outer one ends. The count
    // belongs to the process, not to a thread.
    int suppressDepth = 0;

    static PersistenceGuard &shared()
    {
        static PersistenceGuard guard;
        return guard;
    }
    int depth()
    {
        std::lock_guard locker(lock);
        return suppressDepth;
    }
    void raise()
    {
        std::lock_guard locker(lock);
        ++suppressDepth;
    }
    void lower()
    {
        std::lock_guard locker(lock);
        // Clamped at zero, because a negative depth would make the next raise reach only 0 and
        // suppress nothing.
        suppressDepth = std::max(0, suppressDepth - 1);
    }
};

std::mutex g_systemOverrideLock;
// No value means the real environment is asked. An empty list is a value too: it stands for a
// system without preferred languages, which resolve turns into English.
std::optional<QStringList> g_systemOverride;

// "de_DE.UTF-8@euro" -> "de_DE"; "C" and "POSIX" (and their variants) -> empty.
QString localeTagFromEnvironment(const QString &value)
{
    QString tag = value.trimmed();
    const qsizetype at = tag.indexOf(QLatin1Char('@'));
    if (at >= 0)
        tag.truncate(at);
    const qsizetype dot = tag.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        tag.truncate(dot);
    // Tested after both cuts, so that "C.UTF-8" has already become "C" and is dropped as well.
    if (tag == QLatin1String("C") || tag == QLatin1String("POSIX"))
        return QString();
    return tag;
}

// Callers run this before they announce, so a receiver that reads the preference back gets the new
// value.
void storePreference(const QString &value)
{
    auto settings = NimbDefaults::standard();
    settings->setValue(NimbLanguage::defaultsKey(), value);
    settings->sync();
}

void announce(NimbLanguage language)
{
    emit NimbLanguageNotifier::instance()->languageDidChange(language);
}

} // namespace

// The table holds UTF-8 text, so names such as "Čeština" need fromUtf8; a Latin-1 conversion would
// garble them.
QString NimbLanguage::rawValue() const { return QString::fromUtf8(kRows[m_code].code); }
QString NimbLanguage::englishName() const { return QString::fromUtf8(kRows[m_code].english); }
QString NimbLanguage::nativeName() const { return QString::fromUtf8(kRows[m_code].native); }
bool NimbLanguage::isRTL() const { return kRows[m_code].rtl; }

QString NimbLanguage::displayName() const
{
    const QString native = nativeName();
    const QString english = englishName();
    if (native.compare(english, Qt::CaseInsensitive) == 0)
        return native;
    return native + QStringLiteral(" (") + english + QLatin1Char(')');
}

QLocale NimbLanguage::locale() const { return QLocale(rawValue()); }

QString NimbLanguage::shortCode() const
{
    // Only these four need a case of their own: upper-casing the raw code would give "PT-BR" or
    // "ZH-HANS", while a plain code such as "nb" simply becomes "NB".
    switch (m_code) {
    case ptBR:
        return QStringLiteral("PT");
    case ptPT:
        return QStringLiteral("PT-PT");
    case zhHans:
        return QStringLiteral("ZH");
    case zhHant:
        return QStringLiteral("ZH-TW");
    default:
        return rawValue().toUpper();
    }
}

// The localization store asks for this parent once per lookup and does not follow it further.
// Neither parent has a parent itself, so the chain ends after one step.
std::optional<NimbLanguage> NimbLanguage::fallbackParent() const
{
    switch (m_code) {
    case ptPT:
        return NimbLanguage(ptBR);
    case zhHant:
        return NimbLanguage(zhHans);
    default:
        return std::nullopt;
    }
}

std::optional<NimbLanguage> NimbLanguage::fromRawValue(const QString &code)
{
    // "pt-br" finds nothing here, whereas match accepts it.
    for (int i = 0; i < caseCount; ++i)
        if (code == QLatin1String(kRows[i].code))
            return NimbLanguage(Code(i));
    return std::nullopt;
}

const QList<NimbLanguage> &NimbLanguage::allCases() { return kAllCases; }

QList<NimbLanguage> NimbLanguage::sortedCases()
{
    // The collation rules come from the default QLocale, so the order can differ between locales.
    // The sort works on a copy, and kAllCases keeps its declaration order.
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QList<NimbLanguage> sorted = kAllCases;
    std::stable_sort(sorted.begin(), sorted.end(), [&collator](NimbLanguage a, NimbLanguage b) {
        return collator.compare(a.englishName(), b.englishName()) < 0;
    });
    return sorted;
}

QString NimbLanguage::defaultsKey() { return QStringLiteral("com.quenvaris.preferredLanguage"); }
QString NimbLanguage::systemPreferenceCode() { return QStringLiteral("system"); }

QString NimbLanguage::storedPreferenceCode()
{
    // A missing, empty or blank entry counts as "system", so a first start follows the desktop.
    const QString stored = NimbDefaults::standard()->value(defaultsKey()).toString().trimmed();
    return stored.isEmpty() ? systemPreferenceCode() : stored;
}

bool NimbLanguage::isFollowingSystem()
{
    return storedPreferenceCode().compare(systemPreferenceCode(), Qt::CaseInsensitive) == 0;
}

NimbLanguage NimbLanguage::current()
{
    const QString stored = storedPreferenceCode();
    if (stored.compare(systemPreferenceCode(), Qt::CaseInsensitive) == 0)
        return systemResolved();
    // A stored code that matches no language falls through to the system's language, and the
    // stored value is left as it is.
    if (const auto matched = match(stored))
        return *matched;
    return systemResolved();
}

NimbLanguage NimbLanguage::systemResolved() { return resolve(systemPreferredLanguages()); }

// Goes from the strictest test to the loosest: a full table code, then the Chinese, Portuguese and
// Norwegian families, then old codes, then the primary subtag alone. "de_AT" becomes "de-AT",
// equals no row, and ends as German through its first piece "de".
std::optional<NimbLanguage> NimbLanguage::match(const QString &rawTag)
{
    QString tag = rawTag.trimmed();
    tag.replace(QLatin1Char('_'), QLatin1Char('-'));
    if (tag.isEmpty())
        return std::nullopt;

    // Full codes come first, so "PT-pt" or "zh_hant" hits its own row before the family rules
    // below can choose for it.
    for (int i = 0; i < caseCount; ++i)
        if (tag.compare(QLatin1String(kRows[i].code), Qt::CaseInsensitive) == 0)
            return NimbLanguage(Code(i));

    const QString lower = tag.toLower();
    // The dash keeps longer words out: "no-NO" belongs to "no", but "nob" does not. Reading
    // at(p.size()) stays in range, because a string that starts with p without equalling it is
    // longer than p.
    const auto isOrStartsWith = [&lower](const char *primary) {
        const QLatin1String p(primary);
        return lower == p || (lower.startsWith(p) && lower.at(p.size()) == QLatin1Char('-'));
    };

    if (isOrStartsWith("zh")) {
        // "zh-TW" and "zh-Hant-HK" give Traditional; "zh" and "zh-CN" contain none of these marks
        // and give Simplified.
        for (const char *traditional : {"hant", "-tw", "-hk", "-mo"})
            if (lower.contains(QLatin1String(traditional)))
                return NimbLanguage(zhHant);
        return NimbLanguage(zhHans);
    }
    // Only tags that begin with "pt-pt" mean Portugal; "pt" alone and other regions such as
    // "pt-AO" go to the Brazilian row.
    if (isOrStartsWith("pt"))
        return NimbLanguage(lower.startsWith(QLatin1String("pt-pt")) ? ptPT : ptBR);
    // The table has one Norwegian row, so the general code and Nynorsk are both served by Bokmål.
    if (isOrStartsWith("no") || isOrStartsWith("nb") || isOrStartsWith("nn"))
        return NimbLanguage(nb);

    // Empty parts are skipped, so "-de" still yields "de". A tag made only of dashes has no pieces
    // and is compared whole.
    const QStringList pieces = lower.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    const QString primary = pieces.isEmpty() ? lower : pieces.first();
    // "iw" and "in" are the former ISO 639 codes of Hebrew and Indonesian, which some systems
    // still report.
    if (primary == QLatin1String("iw"))
        return NimbLanguage(he);
    if (primary == QLatin1String("in"))
        return NimbLanguage(id);
    for (int i = 0; i < caseCount; ++i)
        if (primary == QLatin1String(kRows[i].code).toString().toLower())
            return NimbLanguage(Code(i));
    return std::nullopt;
}

// The order of the tags decides, not how closely they match: {"xx", "fr_CA", "de"} gives French.
// An empty list gives English.
NimbLanguage NimbLanguage::resolve(const QStringList &tags)
{
    for (const QString &tag : tags)
        if (const auto matched = match(tag))
            return *matched;
    return NimbLanguage(en);
}

void NimbLanguage::setCurrent(NimbLanguage language)
{
    if (PersistenceGuard::shared().depth() < 1)
        storePreference(language.rawValue());
    // Loaded before the announcement, so receivers that redraw their texts at once find the
    // catalog in the cache instead of reading files.
    NimbLocalizationStore::shared().preloadIfNeeded(language);
    announce(language);
}

void NimbLanguage::setFollowSystem()
{
    // Written even while applyFollowSystem suppresses setCurrent's writes.
    storePreference(systemPreferenceCode());
    const NimbLanguage resolved = systemResolved();
    NimbLocalizationStore::shared().preloadIfNeeded(resolved);
    announce(resolved);
}

void NimbLanguage::applyFollowSystem(const std::function<void()> &block)
{
    // Runs before the guard is raised; from then on, only the block's own setCurrent calls go
    // unstored.
    setFollowSystem();
    PersistenceGuard &guard = PersistenceGuard::shared();
    guard.raise();
    // Lowered again even when the block throws, so later setCurrent calls store.
    struct Lowering
    {
        PersistenceGuard &guard;
        ~Lowering() { guard.lower(); }
    } lowering{guard};
    // Calling an empty std::function would throw std::bad_function_call, so without a block only
    // the switch to the system takes place.
    if (block)
        block();
}

NimbLanguage NimbLanguage::fromJson(const QJsonValue &value)
{
    // A value that is not a string becomes empty text and so means "system", just like a missing
    // one.
    const QString text = value.isString() ? value.toString().trimmed() : QString();
    if (text.isEmpty() || text.compare(systemPreferenceCode(), Qt::CaseInsensitive) == 0)
        return systemResolved();
    if (const auto exact = fromRawValue(text))
        return *exact;
    if (const auto matched = match(text))
        return *matched;
    return systemResolved();
}

QStringList NimbLanguage::systemPreferredLanguages()
{
    {
        std::lock_guard locker(g_systemOverrideLock);
        if (g_systemOverride)
            return *g_systemOverride;
    }
    QStringList tags;
    const auto add = [&tags](const QString &value) {
        const QString tag = localeTagFromEnvironment(value);
        // Duplicates are compared literally, so "de_DE" and "de-DE" both stay. That changes no
        // result, since resolve stops at the first tag that matches.
        if (!tag.isEmpty() && !tags.contains(tag))
            tags.append(tag);
    };
    // LANGUAGE is a colon-separated priority list. With LANGUAGE="de:fr" and LANG="fr_FR.UTF-8"
    // the tags begin "de", "fr", "fr_FR".
    for (const QString &entry : qEnvironmentVariable("LANGUAGE").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        add(entry);
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        add(qEnvironmentVariable(variable));
    for (const QString &uiLanguage : QLocale::system().uiLanguages())
        add(uiLanguage);
    return tags;
}

// Passing std::nullopt brings the real sources back. Nothing is announced; the next call that
// resolves the system's language sees the change.
void NimbLanguage::setSystemPreferredLanguagesOverride(std::optional<QStringList> tags)
{
    std::lock_guard locker(g_systemOverrideLock);
    g_systemOverride = std::move(tags);
}

NimbLanguageSelection NimbLanguageSelection::current()
{
    if (NimbLanguage::isFollowingSystem())
        return system();
    return explicitLanguage(NimbLanguage::current());
}

NimbLanguage NimbLanguageSelection::resolvedLanguage() const
{
    // A system selection is resolved anew on each call, so its result can change while the
    // selection itself stays equal.
    return m_language ? *m_language : NimbLanguage::systemResolved();
}

NimbLanguageNotifier *NimbLanguageNotifier::instance()
{
    // The static's one-time initialization covers the move as well, so no caller gets the object
    // before it is on its final thread. The move has to happen here, since Qt lets an object be
    // pushed only from the thread it lives on. Without an application object it stays with the
    // thread that asked first.
    static NimbLanguageNotifier *notifier = [] {
        auto *created = new NimbLanguageNotifier;
        // Live on the application's thread even when a worker thread asks first.
        if (QCoreApplication *app = QCoreApplication::instance())
            created->moveToThread(app->thread());
        return created;
    }();
    return notifier;
}

QString NimbLanguageNotifier::notificationName() { return QStringLiteral("com.quenvaris.languageDidChange"); }
