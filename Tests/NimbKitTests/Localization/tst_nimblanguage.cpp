/*
 * Exercises how NimbLanguage turns tags, stored settings, JSON values and environment variables
 * into one of its 37 languages, and how a change is stored, announced and followed by loading a
 * text pack. Two pieces of process-wide state run through the tests: the stored preference and the
 * override for the desktop's languages. init() resets both before every test and every data row,
 * which is why German is the expected answer wherever the system's choice applies. Tests that
 * change the language watch NimbLanguageNotifier through a signal spy and read the raw setting
 * back, so storing and announcing are checked separately.
 */
#include "NimbDefaults.h"
#include "NimbLanguage.h"
#include "NimbLocalizationStore.h"
#include "NimbTestMain.h"
#include "NimbText.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>

#include <stdexcept>

namespace {

// "" stands for "no language".
QString codeOf(const std::optional<NimbLanguage> &language) { return language ? language->rawValue() : QString(); }

// Puts the preference into a known state without going through NimbLanguage. An invalid QVariant
// removes the key, which is how a test asks for "nothing stored". The sync writes the change out
// before the code under test reads it.
void storeRaw(const QVariant &value)
{
    auto settings = NimbDefaults::standard();
    if (value.isValid())
        settings->setValue(NimbLanguage::defaultsKey(), value);
    else
        settings->remove(NimbLanguage::defaultsKey());
    settings->sync();
}

// Returns an invalid QVariant when the key is absent, so it compares equal to the value given to
// storeRaw in that case too.
QVariant storedRaw() { return NimbDefaults::standard()->value(NimbLanguage::defaultsKey()); }

// Lists the languages the spy has recorded, oldest first, taken from the first argument of each
// signal.
QList<NimbLanguage> announced(const QSignalSpy &spy)
{
    QList<NimbLanguage> out;
    for (const QList<QVariant> &arguments : spy)
        out.append(arguments.at(0).value<NimbLanguage>());
    return out;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // QVERIFY returns from this helper, not from the calling test; the failure is recorded all the
    // same.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

class TestNimbLanguage : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void matchTag_data();
    void matchTag();
    void resolveList_data();
    void resolveList();
    void caseValues_data();
    void caseValues();
    void everyCaseRoundTrips();
    void sortedByEnglishName();

    void storedPreference_data();
    void storedPreference();
    void setCurrentStoresAndAnnounces();
    void applyFollowSystemKeepsSystemStored();
    void languageChangePreloadsPack();

    void jsonDecoding_data();
    void jsonDecoding();
    void desktopLanguagesFromEnvironment();
};

// Runs before each data row as well as each plain test. The fixed desktop list keeps results
// independent of the machine's own language, and the cleared preference means the system is
// followed.
void TestNimbLanguage::init()
{
    NimbLanguage::setSystemPreferredLanguagesOverride(QStringList{"de-DE"});
    storeRaw(QVariant());
}

void TestNimbLanguage::cleanup()
{
    // Passing nullopt lifts the override, so the real desktop languages count again.
    NimbLanguage::setSystemPreferredLanguagesOverride(std::nullopt);
}

void TestNimbLanguage::matchTag_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("expected");
    QTest::newRow("underscore region") << "en_US" << "en";
    QTest::newRow("blanks around") << "  de-AT \n" << "de";
    QTest::newRow("exact code, other case") << "PT-br" << "pt-BR";
    QTest::newRow("exact code after underscore") << "zh_hant" << "zh-Hant";
    // Portuguese without a region means Brazil, and so does any region other than PT, such as AO
    // below.
    QTest::newRow("pt alone") << "pt" << "pt-BR";
    QTest::newRow("pt_PT") << "pt_PT" << "pt-PT";
    QTest::newRow("pt-pt with extension") << "pt-pt-x" << "pt-PT";
    QTest::newRow("pt-AO") << "pt-AO" << "pt-BR";
    // Chinese is Simplified unless the tag carries Hant or one of the regions TW, HK and MO.
    QTest::newRow("zh alone") << "zh" << "zh-Hans";
    QTest::newRow("zh-CN") << "zh-CN" << "zh-Hans";
    QTest::newRow("zh-TW") << "zh-TW" << "zh-Hant";
    QTest::newRow("zh-HK") << "zh-HK" << "zh-Hant";
    QTest::newRow("zh-MO") << "zh_MO" << "zh-Hant";
    QTest::newRow("zh-Hant-CN") << "zh-Hant-CN" << "zh-Hant";
    // The region TW outweighs the script Hans here, so one sign of Traditional is enough.
    QTest::newRow("zh-Hans-TW") << "zh-Hans-TW" << "zh-Hant";
    // "no" and "nn" both lead to Bokmål, the one Norwegian variant in the rows.
    QTest::newRow("no") << "no" << "nb";
    QTest::newRow("nn-NO") << "nn-NO" << "nb";
    QTest::newRow("nb") << "nb" << "nb";
    // "iw" and "in" are the older codes for Hebrew and Indonesian, which some systems still
    // report.
    QTest::newRow("iw-IL") << "iw-IL" << "he";
    QTest::newRow("in") << "in" << "id";
    QTest::newRow("trailing hyphen") << "en-" << "en";
    // Empty parts between separators are skipped, so the first real part decides.
    QTest::newRow("leading hyphen") << "-fr" << "fr";
    QTest::newRow("Turkish with encoding-like tail") << "tr-TR.utf8" << "tr";
    // The language part is compared whole: "fil" (Filipino) must not be cut down to "fi", which is
    // Finnish.
    QTest::newRow("unknown three-letter") << "fil-PH" << "";
    QTest::newRow("zh-like but not zh") << "zhx" << "";
    QTest::newRow("pt-like but not pt") << "ptx-BR" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("blanks") << "   " << "";
    QTest::newRow("only separators") << "_-_" << "";
}

void TestNimbLanguage::matchTag()
{
    QFETCH(QString, tag);
    QFETCH(QString, expected);
    // A tag without a match gives a null QString from codeOf, which QString treats as equal to the
    // empty expected text.
    QCOMPARE(codeOf(NimbLanguage::match(tag)), expected);
}

void TestNimbLanguage::resolveList_data()
{
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<QString>("expected");
    // Order in the list is the user's order of preference: "fil-PH" has no match and is passed
    // over, then "de-DE" wins before "fr" is looked at.
    QTest::newRow("first known wins") << QStringList{"fil-PH", "de-DE", "fr"} << "de";
    // English is the last resort when no tag matches, and also for an empty list, so resolve has a
    // result in both cases.
    QTest::newRow("none known") << QStringList{"fil-PH", "xx", ""} << "en";
    QTest::newRow("empty list") << QStringList{} << "en";
    QTest::newRow("Chinese script") << QStringList{"zh-Hant-TW", "en"} << "zh-Hant";
}

void TestNimbLanguage::resolveList()
{
    QFETCH(QStringList, tags);
    QFETCH(QString, expected);
    QCOMPARE(NimbLanguage::resolve(tags).rawValue(), expected);
}

void TestNimbLanguage::caseValues_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("shortCode");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<bool>("rtl");
    QTest::addColumn<QLocale::Language>("localeLanguage");
    // The display name is the native name followed by the English one in brackets, except for
    // English itself, where both would be the same.
    QTest::newRow("en") << "en" << "EN" << "English" << "" << false << QLocale::English;
    QTest::newRow("tr") << "tr" << "TR" << "Türkçe (Turkish)" << "" << false << QLocale::Turkish;
    QTest::newRow("de") << "de" << "DE" << "Deutsch (German)" << "" << false << QLocale::German;
    QTest::newRow("nb") << "nb" << "NB" << "Norsk Bokmål (Norwegian Bokmål)" << "" << false
                        << QLocale::NorwegianBokmal;
    QTest::newRow("pt-BR") << "pt-BR" << "PT" << "Português (Brasil) (Portuguese (Brazil))" << "" << false
                           << QLocale::Portuguese;
    // The two regional variants with a fallback are pt-PT, which leans on pt-BR, and zh-Hant,
    // which leans on zh-Hans. Their short codes keep a region so that they differ from the
    // parent's.
    QTest::newRow("pt-PT") << "pt-PT" << "PT-PT" << "Português (Portugal) (Portuguese (Portugal))" << "pt-BR"
                           << false << QLocale::Portuguese;
    QTest::newRow("zh-Hans") << "zh-Hans" << "ZH" << "简体中文 (Chinese (Simplified))" << "" << false
                             << QLocale::Chinese;
    QTest::newRow("zh-Hant") << "zh-Hant" << "ZH-TW" << "繁體中文 (Chinese (Traditional))" << "zh-Hans" << false
                             << QLocale::Chinese;
    QTest::newRow("ar") << "ar" << "AR" << "العربية (Arabic)" << "" << true << QLocale::Arabic;
    QTest::newRow("fa") << "fa" << "FA" << "فارسی (Persian)" << "" << true << QLocale::Persian;
    QTest::newRow("he") << "he" << "HE" << "עברית (Hebrew)" << "" << true << QLocale::Hebrew;
}

void TestNimbLanguage::caseValues()
{
    QFETCH(QString, code);
    QFETCH(QString, shortCode);
    QFETCH(QString, displayName);
    QFETCH(QString, fallback);
    QFETCH(bool, rtl);
    QFETCH(QLocale::Language, localeLanguage);
    const auto language = NimbLanguage::fromRawValue(code);
    // Must come before the uses below, since dereferencing an empty optional is undefined.
    QVERIFY(language);
    QCOMPARE(language->shortCode(), shortCode);
    QCOMPARE(language->displayName(), displayName);
    QCOMPARE(codeOf(language->fallbackParent()), fallback);
    QCOMPARE(language->isRTL(), rtl);
    QCOMPARE(language->locale().language(), localeLanguage);
}

void TestNimbLanguage::everyCaseRoundTrips()
{
    const QList<NimbLanguage> &all = NimbLanguage::allCases();
    QCOMPARE(all.size(), 37);
    // The cases are listed by code, so "ar" comes first and "zh-Hant" last. Adding a language
    // means updating both counts here and the one in sortedByEnglishName.
    QCOMPARE(all.first().rawValue(), QString("ar"));
    QCOMPARE(all.last().rawValue(), QString("zh-Hant"));
    QSet<QString> codes;
    for (NimbLanguage language : all) {
        const QString code = language.rawValue();
        codes.insert(code);
        QCOMPARE(codeOf(NimbLanguage::fromRawValue(code)), code);
        // Lowercase input such as "zh-hant" must come back in the canonical spelling "zh-Hant".
        QCOMPARE(codeOf(NimbLanguage::match(code.toLower())), code);
        QCOMPARE(NimbLanguage::fromJson(QJsonValue(language.toJson())), language);
        QCOMPARE(language.isRTL(), code == "ar" || code == "fa" || code == "he");
    }
    // A set drops duplicates, so 37 entries prove that no two languages share a code.
    QCOMPARE(codes.size(), 37);
    // The exact constructor is case-sensitive; match is not.
    QVERIFY(!NimbLanguage::fromRawValue("pt-br"));
    // Blanks are not trimmed either; cleaning up input is left to match.
    QVERIFY(!NimbLanguage::fromRawValue(" de"));
}

void TestNimbLanguage::sortedByEnglishName()
{
    const QList<NimbLanguage> sorted = NimbLanguage::sortedCases();
    QStringList names;
    for (NimbLanguage language : sorted)
        names.append(language.englishName());
    QCOMPARE(names.size(), 37);
    QCOMPARE(names.first(), QString("Arabic"));
    QCOMPARE(names.last(), QString("Vietnamese"));
    // This run shows that the sort uses English names, not codes: Croatian has the code "hr" yet
    // stands between Chinese and Czech.
    const QStringList expectedRun{"Catalan", "Chinese (Simplified)", "Chinese (Traditional)", "Croatian", "Czech",
                                  "Danish", "Dutch", "English"};
    QCOMPARE(names.mid(names.indexOf("Catalan"), expectedRun.size()), expectedRun);
    // If a name were missing, indexOf would give -1. The check would still fail, because index 0
    // is already taken by "Arabic".
    QVERIFY(names.indexOf("Malay") + 1 == names.indexOf("Norwegian Bokmål"));
    QVERIFY(names.indexOf("Portuguese (Brazil)") + 1 == names.indexOf("Portuguese (Portugal)"));
}

void TestNimbLanguage::storedPreference_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QStringList>("desktop");
    QTest::addColumn<QString>("storedCode");
    QTest::addColumn<bool>("following");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("selectionIsSystem");
    const QStringList desktop{"fil-PH", "de-DE"};
    QTest::newRow("nothing stored") << QVariant() << desktop << "system" << true << "de" << true;
    // A stored text of only blanks counts as nothing stored.
    QTest::newRow("blank stored") << QVariant(" \n ") << desktop << "system" << true << "de" << true;
    // The stored code is returned trimmed but with its case kept, while the test for "system"
    // ignores case.
    QTest::newRow("capital SYSTEM") << QVariant("SYSTEM") << desktop << "SYSTEM" << true << "de" << true;
    QTest::newRow("system with blanks") << QVariant("  system\n") << desktop << "system" << true << "de" << true;
    QTest::newRow("explicit Turkish") << QVariant("tr") << desktop << "tr" << false << "tr" << false;
    // The code keeps its original form "pt_br", and only current() maps it to the language pt-BR.
    QTest::newRow("tag stored as written") << QVariant(" pt_br ") << desktop << "pt_br" << false << "pt-BR" << false;
    // An unknown code is not the same as following the system: the following flag is false, yet
    // the language shown comes from the desktop list, here "de" after "fil-PH" is passed over.
    QTest::newRow("unknown code") << QVariant("xx") << desktop << "xx" << false << "de" << false;
    QTest::newRow("unknown desktop") << QVariant("system") << QStringList{"fil-PH"} << "system" << true << "en"
                                     << true;
}

void TestNimbLanguage::storedPreference()
{
    QFETCH(QVariant, stored);
    QFETCH(QStringList, desktop);
    QFETCH(QString, storedCode);
    QFETCH(bool, following);
    QFETCH(QString, current);
    QFETCH(bool, selectionIsSystem);
    // Replaces the list set by init() for this row, so that rows can also try a desktop with no
    // supported language.
    NimbLanguage::setSystemPreferredLanguagesOverride(desktop);
    storeRaw(stored);

    QCOMPARE(NimbLanguage::storedPreferenceCode(), storedCode);
    QCOMPARE(NimbLanguage::isFollowingSystem(), following);
    QCOMPARE(NimbLanguage::current().rawValue(), current);
    const NimbLanguageSelection selection = NimbLanguageSelection::current();
    QCOMPARE(selection.isSystem(), selectionIsSystem);
    QCOMPARE(selection.resolvedLanguage().rawValue(), current);
    // For the row "xx" this means the selection is explicitly German, the resolved language, and
    // not the unknown code that is stored.
    if (!selectionIsSystem)
        QCOMPARE(selection, NimbLanguageSelection::explicitLanguage(*NimbLanguage::fromRawValue(current)));
    // Reading never rewrites what is stored.
    QCOMPARE(storedRaw(), stored);
}

void TestNimbLanguage::setCurrentStoresAndAnnounces()
{
    // The spy must exist before the first change, since it records only signals sent after it is
    // connected.
    QSignalSpy spy(NimbLanguageNotifier::instance(), &NimbLanguageNotifier::languageDidChange);
    NimbLanguage::setCurrent(NimbLanguage::fr);
    QCOMPARE(storedRaw().toString(), QString("fr"));
    QCOMPARE(NimbLanguage::current(), NimbLanguage(NimbLanguage::fr));
    // Announced again even though nothing changed.
    NimbLanguage::setCurrent(NimbLanguage::fr);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    QCOMPARE(announced(spy), (QList<NimbLanguage>{NimbLanguage::fr, NimbLanguage::fr}));

    NimbLanguage::setFollowSystem();
    QCOMPARE(storedRaw().toString(), QString("system"));
    // The announcement carries the resolved language, German from init(), not the word "system"
    // that is stored.
    QCOMPARE(announced(spy).last(), NimbLanguage(NimbLanguage::de));
    QCOMPARE(NimbLanguageNotifier::notificationName(), QString("com.quenvaris.languageDidChange"));
}

// Covers the case where a caller's own code picks a language while the user has asked to follow
// the system. applyFollowSystem stores "system" and announces the resolved language, then runs the
// block. A setCurrent inside the block is still announced but not stored, so the preference stays
// "system".
void TestNimbLanguage::applyFollowSystemKeepsSystemStored()
{
    storeRaw("tr");
    QSignalSpy spy(NimbLanguageNotifier::instance(), &NimbLanguageNotifier::languageDidChange);
    bool ran = false;
    NimbLanguage::applyFollowSystem([&] {
        ran = true;
        // Checked inside the block to show that "system" is stored before the block runs, not
        // afterwards.
        QCOMPARE(storedRaw().toString(), QString("system"));
        NimbLanguage::setCurrent(NimbLanguage::tr);
    });
    QVERIFY(ran);
    QCOMPARE(storedRaw().toString(), QString("system"));
    QCOMPARE(announced(spy), (QList<NimbLanguage>{NimbLanguage::de, NimbLanguage::tr}));
    // current() goes back to the stored preference, so it gives German although Turkish was
    // announced last.
    QCOMPARE(NimbLanguage::current(), NimbLanguage(NimbLanguage::de));

    // Nested blocks, and setFollowSystem while suppressed, still store "system".
    storeRaw("fr");
    NimbLanguage::applyFollowSystem([] {
        NimbLanguage::applyFollowSystem([] { NimbLanguage::setCurrent(NimbLanguage::it); });
        // This call comes after the inner block has ended but while the outer one is still
        // running. It must still not be stored, so the end of an inner block may not lift the
        // outer one's suppression.
        NimbLanguage::setCurrent(NimbLanguage::es);
    });
    QCOMPARE(storedRaw().toString(), QString("system"));

    // A block that throws does not leave later choices unsaved.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, NimbLanguage::applyFollowSystem([] {
        throw std::runtime_error("picker failed");
    }));
    // Stored normally again, which shows that suppression ended although the block was left by an
    // exception.
    NimbLanguage::setCurrent(NimbLanguage::ja);
    QCOMPARE(storedRaw().toString(), QString("ja"));
}

void TestNimbLanguage::languageChangePreloadsPack()
{
    // The pack is read when the language is chosen: removing it afterwards does
    // not change what is shown.
    NimbLocalizationStore &store = NimbLocalizationStore::shared();
    // Forgets packs read by earlier tests, so the files written below are the ones that get
    // loaded.
    store.reloadCatalogs();
    const QString shared = NimbLocalizationStore::sharedSuiteLocalizationsDirectory();
    writeFile(shared + "/fi.json", R"({"Preload probe":"Esilatauskoe"})");
    writeFile(shared + "/de.json", R"({"Preload probe":"Vorladeprobe"})");

    NimbLanguage::setCurrent(NimbLanguage::fi);
    // Following the system must load the pack of the resolved language, German, just as an
    // explicit choice loads its own.
    NimbLanguage::setFollowSystem(); // desktop: de-DE
    // From here on, the probe texts can only come from what was loaded in memory.
    QVERIFY(QFile::remove(shared + "/fi.json"));
    QVERIFY(QFile::remove(shared + "/de.json"));
    QCOMPARE(nimbText("Preload probe", "Önyükleme", NimbLanguage::fi), QString("Esilatauskoe"));
    // Without a language argument nimbText uses the current one, which is German at this point.
    QCOMPARE(nimbText("Preload probe", "Önyükleme"), QString("Vorladeprobe"));

    store.reloadCatalogs();
    // After the reload the Finnish file is gone, so the English source text is shown. This proves
    // that the earlier answer came from memory.
    QCOMPARE(nimbText("Preload probe", "Önyükleme", NimbLanguage::fi), QString("Preload probe"));
}

void TestNimbLanguage::jsonDecoding_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("expected");
    // The desktop language is de (see init).
    QTest::newRow("exact code") << QJsonValue("zh-Hant") << "zh-Hant";
    QTest::newRow("tag") << QJsonValue("pt_br") << "pt-BR";
    QTest::newRow("tag with region") << QJsonValue(" fr-CA ") << "fr";
    // "system" in any case, and any value that cannot be matched, means the desktop's language
    // instead of an error.
    QTest::newRow("system any case") << QJsonValue("System") << "de";
    QTest::newRow("empty") << QJsonValue("") << "de";
    QTest::newRow("unknown") << QJsonValue("xx") << "de";
    QTest::newRow("number") << QJsonValue(5) << "de";
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "de";
    // Only strings are considered; the "tr" inside the object is not looked for.
    QTest::newRow("object") << QJsonValue(QJsonObject{{"code", "tr"}}) << "de";
}

void TestNimbLanguage::jsonDecoding()
{
    QFETCH(QJsonValue, value);
    QFETCH(QString, expected);
    QCOMPARE(NimbLanguage::fromJson(value).rawValue(), expected);
}

void TestNimbLanguage::desktopLanguagesFromEnvironment()
{
    // qgetenv returns a null array for an unset variable and an empty one for a variable set to
    // nothing. The guard below relies on that difference to restore each one exactly.
    const QByteArray saved[] = {qgetenv("LANGUAGE"), qgetenv("LC_ALL"), qgetenv("LC_MESSAGES"), qgetenv("LANG")};
    const char *names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    // A scope guard is used because a failing QCOMPARE returns early, and the changed variables
    // would otherwise leak into later tests.
    auto restore = qScopeGuard([&] {
        for (int i = 0; i < 4; ++i) {
            if (saved[i].isNull())
                qunsetenv(names[i]);
            else
                qputenv(names[i], saved[i]);
        }
    });

    // The override from init() takes the place of the environment, so it has to go before the
    // variables can have any effect.
    NimbLanguage::setSystemPreferredLanguagesOverride(std::nullopt);
    // LANGUAGE is a colon-separated list. The empty entry is dropped and the encoding is cut off,
    // leaving "fil" and "de_DE".
    qputenv("LANGUAGE", "fil::de_DE.UTF-8");
    qunsetenv("LC_ALL");
    qputenv("LC_MESSAGES", "C");
    qputenv("LANG", "tr_TR.UTF-8@latin");
    const QStringList tags = NimbLanguage::systemPreferredLanguages();
    // "C" names no language and adds nothing, and LANG follows as "tr_TR" without encoding and
    // modifier. Only the first three tags are compared, as more may come after them.
    QCOMPARE(tags.mid(0, 3), (QStringList{"fil", "de_DE", "tr_TR"}));
    QCOMPARE(NimbLanguage::systemResolved(), NimbLanguage(NimbLanguage::de));

    qputenv("LANGUAGE", "");
    // "POSIX" is passed over like "C", and an empty LANGUAGE adds nothing, so LC_MESSAGES supplies
    // the first tag even though LANG still says Turkish.
    qputenv("LC_ALL", "POSIX");
    qputenv("LC_MESSAGES", "pt_PT.ISO-8859-1");
    QCOMPARE(NimbLanguage::systemPreferredLanguages().value(0), QString("pt_PT"));
    QCOMPARE(NimbLanguage::systemResolved(), NimbLanguage(NimbLanguage::ptPT));
}

NIMB_TEST_GUILESS_MAIN(TestNimbLanguage)
#include "tst_nimblanguage.moc"
