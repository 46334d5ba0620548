/*
 * Checks how language packs are decoded, merged and looked up, using real files in temporary
 * folders. Each test writes its packs first, then asks a store for a text in a given language and
 * compares the answer, so a result passes through file reading, folder precedence, caching and
 * template matching together. Other tests call the decoder, the template compiler and the catalog
 * builder directly with values in memory. Many tests use a store of their own, but the shared
 * store, the shared pack folder and one environment variable are process-wide, which is why init()
 * resets them. The last test runs lookups in eight threads while another thread changes folders
 * and overrides.
 */
#include "NimbBuildInfo.h"
#include "NimbJson.h"
#include "NimbLZFSETestEncoder.h"
#include "NimbLocalizationStore.h"
#include "NimbTestMain.h"
#include "NimbText.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using Store = NimbLocalizationStore;
using CompiledTemplate = NimbLocalizationStore::CompiledTemplate;
using Catalog = NimbLocalizationStore::LoadedLanguageCatalog;

// Creates the parent folders first, so tests can name nested paths freely. The result of mkpath()
// is not checked because open() fails when the folder is absent. The file closes when the function
// returns, so its bytes are written out before a store reads it.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

// Builds the full pack form, in contrast to the flat form of plain text pairs. The code is "xx"
// whatever the file is called, yet de.json made from it serves German, so these tests also show
// that the file name selects the language.
QByteArray pack(const QJsonObject &strings, const QJsonObject &templates = {})
{
    return QJsonDocument(QJsonObject{{"code", "xx"}, {"isRTL", false}, {"strings", strings}, {"templates", templates}})
        .toJson();
}

// "k=v;k=v|k=v" for the strings and templates of a decoded file.
QString describe(const std::optional<Store::PackFileContents> &contents)
{
    if (!contents)
        return "<skipped>";
    // QMap iterates in key order, so the result does not depend on the order in the JSON: "No"
    // comes before "Yes", and upper case sorts before lower case.
    const auto join = [](const QMap<QString, QString> &map) {
        QStringList parts;
        for (auto it = map.begin(); it != map.end(); ++it)
            parts.append(it.key() + "=" + it.value());
        return parts.join(';');
    };
    return join(contents->strings) + "|" + join(contents->templates);
}

QByteArray compressed(const QByteArray &bytes,
                      NimbLZFSETestEncoder::BlockKind kind = NimbLZFSETestEncoder::BlockKind::lzfseV2)
{
    return NimbLZFSETestEncoder::encode(bytes, kind);
}

// The warning the store logs for a compressed pack it skips.
void expectSkippedPackWarning(const QString &fileName)
{
    // Must be called before the lookup that loads the pack. Qt Test also fails the test when an
    // announced message does not arrive, so this checks that the warning is really logged.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^skipped the language pack .*/"
                                                          + QRegularExpression::escape(fileName) + " - .+"));
}

QString lookupText(const Catalog &catalog, const QString &en)
{
    return catalog.lookup(QString(), en).value_or("<none>");
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data fills the
// table for the slot of the same name, which then runs once per row.
class TestNimbLocalizationStore : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void packRecord();
    void decodePackFile_data();
    void decodePackFile();

    void folderPrecedence();
    void skippedFiles_data();
    void skippedFiles();
    void compressedPacks();
    void cachedUntilReload();

    void compileTemplate_data();
    void compileTemplate();
    void applyTemplate_data();
    void applyTemplate();
    void bucketsAndOrder();
    void keysAndPlainStrings();

    void languageFallback_data();
    void languageFallback();
    void englishAndTurkishNeedNoPack();
    void overrideFile();
    void overrideFileErrors_data();
    void overrideFileErrors();

    void concurrentLookups();

private:
    QString sharedDir() const { return Store::sharedSuiteLocalizationsDirectory(); }
    QString customDir() const { return Store::customLanguagePacksDirectory(); }
    // Renewed by init(), so files written by one test or table row are not there for the next. The
    // old folder is deleted when its object is replaced.
    std::unique_ptr<QTemporaryDir> m_temp;
};

// Qt Test calls this before each test function and each row of a data table. The shared folder
// lies outside m_temp and must be removed separately. The reload comes after the folder and the
// variable are reset, so that the shared store does not keep catalogs read from the earlier state.
void TestNimbLocalizationStore::init()
{
    QDir(sharedDir()).removeRecursively();
    qunsetenv("NIMB_RESOURCE_DIR");
    m_temp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_temp->isValid());
    Store::shared().clearCustomPack();
    Store::shared().reloadCatalogs();
}

void TestNimbLocalizationStore::packRecord()
{
    const auto full = NimbJson::parseObject(R"({"code":"de","nativeName":"Deutsch","englishName":"German",
        "isRTL":false,"strings":{"Yes":"Ja"},"templates":{"{0} channels":"{0} Kanäle"},"extra":[1]})");
    QVERIFY(full);
    // The unknown member "extra" is ignored and does not fail the record.
    const auto decoded = NimbLocalizationPack::fromJson(*full);
    QVERIFY(decoded);
    QCOMPARE(decoded->code, QString("de"));
    QCOMPARE(decoded->strings.value("Yes"), QString("Ja"));
    QCOMPARE(decoded->templates.value("{0} channels"), QString("{0} Kanäle"));
    // Writing emits all six keys and reads back equal.
    const QJsonObject written = decoded->toJson();
    // QJsonObject returns its keys sorted, hence the alphabetical list.
    QCOMPARE(written.keys(), (QStringList{"code", "englishName", "isRTL", "nativeName", "strings", "templates"}));
    QCOMPARE(NimbLocalizationPack::fromJson(written), decoded);
    QCOMPARE(NimbLocalizationPack::fromJson(NimbLocalizationPack().toJson()), NimbLocalizationPack());

    // Null is missing; a wrong type fails the record.
    const auto nulls = NimbLocalizationPack::fromJson(QJsonObject{{"code", QJsonValue::Null}, {"strings", QJsonValue::Null}});
    QVERIFY(nulls);
    QVERIFY(nulls->code.isEmpty() && nulls->strings.isEmpty());
    QString error;
    // The text "yes" is not converted to a boolean. The error text must name the member at fault,
    // and one wrong value inside "templates" fails the whole record in the same way.
    QVERIFY(!NimbLocalizationPack::fromJson(QJsonObject{{"isRTL", "yes"}}, &error));
    QVERIFY(error.contains("isRTL"));
    QVERIFY(!NimbLocalizationPack::fromJson(QJsonObject{{"templates", QJsonObject{{"{0} x", 3}}}}, &error));
    QVERIFY(error.contains("templates"));
}

void TestNimbLocalizationStore::decodePackFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("pack") << pack({{"Yes", "Ja"}}, {{"{0} channels", "{0} Kanäle"}}) << "Yes=Ja|{0} channels={0} Kanäle";
    // In the flat form each member is a translation, so even "strings" and "code" count as English
    // texts when their values are texts, as the next rows show.
    QTest::newRow("flat") << QByteArray(R"({"Yes":"Ja","No":"Nein"})") << "No=Nein;Yes=Ja|";
    QTest::newRow("flat with a strings text member")
        << QByteArray(R"({"strings":"Zeichenketten","Yes":"Ja"})") << "Yes=Ja;strings=Zeichenketten|";
    QTest::newRow("flat with a code member") << QByteArray(R"({"code":"de","Yes":"Ja"})") << "Yes=Ja;code=de|";
    // The boolean rules out the flat form and there is no "strings" or "templates" object, so
    // nothing is left to read. This differs from the empty object below, which is accepted as a
    // file without entries and gives "|".
    QTest::newRow("metadata only") << QByteArray(R"({"code":"de","isRTL":true})") << "<skipped>";
    QTest::newRow("null strings and a text") << QByteArray(R"({"strings":null,"Yes":"Ja"})") << "<skipped>";
    QTest::newRow("number in strings") << QByteArray(R"({"strings":{"Yes":1}})") << "<skipped>";
    // Decoding keeps the empty value. It loses its effect later, when folders are merged:
    // skippedFiles() has a row where the shared translation shows through an empty one.
    QTest::newRow("empty values kept for the merge") << pack({{"Yes", ""}}) << "Yes=|";
    QTest::newRow("empty object") << QByteArray("{}") << "|";
    // The three bytes are the UTF-8 byte order mark. The escape ends at the brace because a brace
    // is not a hexadecimal digit.
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF{\"Yes\":\"Ja\"}") << "Yes=Ja|";
    QTest::newRow("array") << QByteArray(R"(["Yes","Ja"])") << "<skipped>";
    QTest::newRow("truncated") << QByteArray(R"({"Yes":"Ja")") << "<skipped>";
    QTest::newRow("not JSON") << QByteArray("bvx2\x01\x02\x03", 7) << "<skipped>";
    QTest::newRow("empty file") << QByteArray() << "<skipped>";
}

void TestNimbLocalizationStore::decodePackFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(describe(Store::decodePackFile(bytes)), expected);
}

// Follows one German catalog while folders are added above and between the existing ones. The text
// "Only shared" is absent from the upper packs, which shows that packs are merged text by text and
// a higher file does not hide a lower one as a whole.
void TestNimbLocalizationStore::folderPrecedence()
{
    const QString bundle = m_temp->filePath("bundle");
    const QString a = m_temp->filePath("a");
    const QString b = m_temp->filePath("b");
    QVERIFY(writeFile(sharedDir() + "/de.json", pack({{"Sign in", "Anmelden (geteilt)"}, {"Only shared", "Nur geteilt"}})));
    QVERIFY(writeFile(customDir() + "/de.json", R"json({"Sign in":"Anmelden (eigen)"})json"));

    // This store has no registered folders, so just the standard ones take part.
    Store store;
    QCOMPARE(store.resolve({}, "Sign in", "Giriş", NimbLanguage::de), QString("Anmelden (eigen)"));
    QCOMPARE(store.resolve({}, "Only shared", "", NimbLanguage::de), QString("Nur geteilt"));

    // The application's own packs sit between the Custom and the shared folder.
    QVERIFY(writeFile(bundle + "/Localizations/de.json", R"({"Sign in":"Paket","Only shared":"Aus dem Paket"})"));
    qputenv("NIMB_RESOURCE_DIR", QFile::encodeName(bundle));
    // The lookups above have already cached the German catalog. Without the reload the new folder
    // would not be seen.
    store.reloadCatalogs();
    QCOMPARE(store.resolve({}, "Sign in", "Giriş", NimbLanguage::de), QString("Anmelden (eigen)"));
    QCOMPARE(store.resolve({}, "Only shared", "", NimbLanguage::de), QString("Aus dem Paket"));

    // Registered folders beat all others, the latest first.
    QVERIFY(writeFile(a + "/de.json", R"({"Sign in":"A"})"));
    QVERIFY(writeFile(b + "/de.json", R"({"Sign in":"B"})"));
    store.registerSearchDirectory(a);
    QCOMPARE(store.resolve({}, "Sign in", "", NimbLanguage::de), QString("A"));
    // The trailing slash is deliberate: the folder list compared below contains the same path
    // without it.
    store.registerSearchDirectory(b + "/");
    QCOMPARE(store.resolve({}, "Sign in", "", NimbLanguage::de), QString("B"));
    QCOMPARE(store.resolve({}, "Only shared", "", NimbLanguage::de), QString("Aus dem Paket"));

    // Registering a known folder again keeps the order but reloads every catalog.
    QVERIFY(writeFile(b + "/de.json", R"({"Sign in":"B2"})"));
    // If the second registration moved the folder to the front, the answer would be "A". It is
    // "B2", which proves both that the order is unchanged and that the file was read again.
    store.registerSearchDirectory(a);
    QCOMPARE(store.resolve({}, "Sign in", "", NimbLanguage::de), QString("B2"));
    // Highest precedence first: registered folders with the newest in front, then Custom, the
    // application's folder, the shared folder and last the packs in the source tree.
    const QStringList expectedOrder{b, a, customDir(), bundle + "/Localizations", sharedDir(),
                                    QStringLiteral(NIMB_SOURCE_DIR "/Sources/NimbKit/Resources/Localizations")};
    QCOMPARE(store.candidateDirectories(), expectedOrder);
    // Must follow the comparison, which expects the folder named by the variable. If a check above
    // fails, the function returns early and init() unsets the variable for the next test.
    qunsetenv("NIMB_RESOURCE_DIR");

    QCOMPARE(Store::sharedSuiteLocalizationsDirectory(),
             qEnvironmentVariable("XDG_DATA_HOME") + "/Quenvaris/Localizations");
}

// The answer tells which file was used: "geteilt" means that neither file in the registered folder
// gave a translation and the lookup went on to the shared pack.
void TestNimbLocalizationStore::skippedFiles_data()
{
    // A registered folder with the given files, above a shared pack saying "geteilt".
    QTest::addColumn<QByteArray>("compressed"); // de.json.lzfse; null: no file
    QTest::addColumn<QByteArray>("plain");      // de.json; null: no file
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("logged"); // the compressed file does not decompress
    using Kind = NimbLZFSETestEncoder::BlockKind;
    // A null array means that no file is written, which is different from writing an empty file.
    const QByteArray none;
    const QByteArray packed = compressed(pack({{"Probe", "komprimiert"}}));
    QTest::newRow("compressed") << packed << none << "komprimiert" << false;
    QTest::newRow("compressed beside plain") << packed << QByteArray(R"({"Probe":"flach"})") << "komprimiert" << false;
    QTest::newRow("compressed flat form") << compressed(R"({"Probe":"flach komprimiert"})", Kind::lzvn) << none
                                          << "flach komprimiert" << false;
    // The file decompresses and holds valid JSON but has no translations, so the plain file beside
    // it is used. Nothing is logged, because the warning is for files that fail to decompress.
    QTest::newRow("compressed, nothing to merge")
        << compressed(R"({"code":"de","isRTL":false})") << QByteArray(R"({"Probe":"flach"})") << "flach" << false;
    // Decompression succeeds here and only decoding fails, so the pack is skipped without a
    // warning.
    QTest::newRow("compressed, not JSON inside") << compressed("Probe=komprimiert") << none << "geteilt" << false;
    QTest::newRow("damaged compressed beside plain")
        << QByteArray("bvx2 compressed bytes") << QByteArray(R"({"Probe":"flach"})") << "flach" << true;
    // Cutting six bytes off a good file leaves an incomplete stream. The whole file is given up,
    // and the plain one takes its place.
    QTest::newRow("compressed, cut off") << packed.chopped(6) << QByteArray(R"({"Probe":"flach"})") << "flach" << true;
    QTest::newRow("plain JSON named compressed") << QByteArray(R"({"Probe":"not really compressed"})") << none
                                                 << "geteilt" << true;
    QTest::newRow("corrupt") << none << QByteArray(R"({"Probe":"kaputt)") << "geteilt" << false;
    QTest::newRow("metadata only") << none << QByteArray(R"({"code":"de","isRTL":false})") << "geteilt" << false;
    QTest::newRow("flat") << none << QByteArray(R"({"Probe":"flach"})") << "flach" << false;
    QTest::newRow("pack") << none << pack({{"Probe", "Paket"}}) << "Paket" << false;
    // An empty translation counts as missing, so the shared folder's text is used instead of a
    // blank.
    QTest::newRow("empty translation") << none << pack({{"Probe", ""}}) << "geteilt" << false;
    QTest::newRow("nothing") << none << none << "geteilt" << false;
}

void TestNimbLocalizationStore::skippedFiles()
{
    // Inside this function the fetched column hides the helper function of the same name, so
    // compressed() cannot be called here.
    QFETCH(QByteArray, compressed);
    QFETCH(QByteArray, plain);
    QFETCH(QString, expected);
    QFETCH(bool, logged);
    const QString dir = m_temp->filePath("packs");
    // The folder is created even for the row without files, so that row tests an empty folder and
    // not an absent one.
    QVERIFY(QDir().mkpath(dir));
    if (!compressed.isNull())
        QVERIFY(writeFile(dir + "/de.json.lzfse", compressed));
    if (!plain.isNull())
        QVERIFY(writeFile(dir + "/de.json", plain));
    QVERIFY(writeFile(sharedDir() + "/de.json", R"({"Probe":"geteilt"})"));

    // Set up before the store exists, so the warning is expected no matter when the pack is
    // loaded.
    if (logged)
        expectSkippedPackWarning("de.json.lzfse");
    Store store({dir});
    // "Deneme" is the Turkish text given by the caller. No row expects it, because German falls
    // back to packs and then to English.
    QCOMPARE(store.resolve({}, "Probe", "Deneme", NimbLanguage::de), expected);
}

void TestNimbLocalizationStore::compressedPacks()
{
    using Kind = NimbLZFSETestEncoder::BlockKind;
    // Compressed packs take part in the folder order like plain ones, templates included.
    QVERIFY(writeFile(sharedDir() + "/de.json.lzfse",
                      compressed(pack({{"Sign in", "Anmelden (geteilt)"}, {"Only shared", "Nur geteilt"}},
                                      {{"{0} channels", "{0} Kanäle"}}))));
    // This pack is in the flat form and has no templates. The lookup of "12 channels" below
    // therefore also shows that templates of a lower folder survive a higher pack.
    QVERIFY(writeFile(customDir() + "/de.json.lzfse", compressed(R"json({"Sign in":"Anmelden (eigen)"})json", Kind::lzvn)));
    // A damaged French pack in the Custom folder (its block declares one byte more
    // than it holds); the shared folder's plain one still counts.
    QByteArray damaged = compressed(pack({{"Sign in", "Se connecter (abîmé)"}}));
    damaged[4] = char(damaged[4] + 1);
    QVERIFY(writeFile(customDir() + "/fr.json.lzfse", damaged));
    QVERIFY(writeFile(sharedDir() + "/fr.json", R"({"Sign in":"Se connecter"})"));
    // A pack larger than a few blocks, in every block kind.
    QJsonObject many;
    // Makes "Text 0" to "Text 1999", so the pack spans many blocks and the decoder must carry on
    // correctly from one block kind to the next.
    for (int i = 0; i < 2000; ++i)
        many.insert(QString("Text %1").arg(i), QString("Texto %1").arg(i));
    QVERIFY(writeFile(sharedDir() + "/es.json.lzfse",
                      NimbLZFSETestEncoder::encode(pack(many), {Kind::lzfseV2, Kind::lzvn, Kind::stored, Kind::lzfseV1},
                                                   4096)));

    Store store;
    QCOMPARE(store.resolve({}, "Sign in", "Giriş", NimbLanguage::de), QString("Anmelden (eigen)"));
    QCOMPARE(store.resolve({}, "Only shared", "", NimbLanguage::de), QString("Nur geteilt"));
    QCOMPARE(store.resolve({}, "12 channels", "", NimbLanguage::de), QString("12 Kanäle"));
    // Placed just before the first French lookup, since that lookup loads the damaged pack and
    // logs the warning.
    expectSkippedPackWarning("fr.json.lzfse");
    QCOMPARE(store.resolve({}, "Sign in", "Giriş", NimbLanguage::fr), QString("Se connecter"));
    QCOMPARE(store.resolve({}, "Text 0", "", NimbLanguage::es), QString("Texto 0"));
    // JSON objects keep their keys sorted as text, so "Text 1999" stands before "Text 2" in the
    // file. It checks a place inside the data, while "Text 0" checks the start.
    QCOMPARE(store.resolve({}, "Text 1999", "", NimbLanguage::es), QString("Texto 1999"));
}

// A store reads a language's files once and then answers from memory, also when it found nothing.
// Only reloading or registering a folder makes later file changes visible.
void TestNimbLocalizationStore::cachedUntilReload()
{
    // A folder named like a pack, and a missing pack, read as English.
    QVERIFY(QDir().mkpath(sharedDir() + "/fr.json"));
    Store store;
    // This lookup is needed for what follows: it finds no usable French pack and leaves an empty
    // catalog in the cache.
    QCOMPARE(store.resolve({}, "Cache probe", "", NimbLanguage::fr), QString("Cache probe"));
    // The folder must go first, as a file of the same name could not be created beside it.
    QVERIFY(QDir(sharedDir()).rmdir("fr.json"));

    // The empty catalog stays cached until the catalogs are reloaded.
    QVERIFY(writeFile(sharedDir() + "/fr.json", R"({"Cache probe":"Sonde"})"));
    QCOMPARE(store.resolve({}, "Cache probe", "", NimbLanguage::fr), QString("Cache probe"));
    store.reloadCatalogs();
    QCOMPARE(store.resolve({}, "Cache probe", "", NimbLanguage::fr), QString("Sonde"));

    // Also a loaded catalog: a changed file is seen after a registration.
    QVERIFY(writeFile(sharedDir() + "/fr.json", R"({"Cache probe":"Sonde 2"})"));
    QCOMPARE(store.resolve({}, "Cache probe", "", NimbLanguage::fr), QString("Sonde"));
    // This folder holds no packs, so the new answer can come only from the reload that
    // registration brings about.
    store.registerSearchDirectory(m_temp->path());
    QCOMPARE(store.resolve({}, "Cache probe", "", NimbLanguage::fr), QString("Sonde 2"));
}

// The literals are the texts around the placeholders, so there is one more of them than there are
// placeholders, and a placeholder at either end gives an empty literal. The weight is the number
// of visible characters in them: "Channel " has 8 and " of " has 4, which makes 12.
void TestNimbLocalizationStore::compileTemplate_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("literals"); // empty: not a template
    QTest::addColumn<int>("weight");
    QTest::newRow("suffix only") << "{0} channels" << QStringList{"", " channels"} << 9;
    QTest::newRow("two placeholders") << "Channel {0} of {1}" << QStringList{"Channel ", " of ", ""} << 12;
    // Placeholders must appear as {0}, {1} and so on. When {1} comes before {0} it is ordinary
    // text and counts towards the weight: "{1} then " has 9 characters.
    QTest::newRow("out of order stays literal") << "{1} then {0}" << QStringList{"{1} then ", ""} << 9;
    QTest::newRow("leading zero is literal") << "a {00} b {0}" << QStringList{"a {00} b ", ""} << 9;
    QTest::newRow("two characters") << "a{0}b" << QStringList{"a", "b"} << 2;
    // The flag consists of two code points but is seen as one character. With the space the weight
    // is 2.
    QTest::newRow("flag is one character") << "{0} 🇹🇷" << QStringList{"", " 🇹🇷"} << 2;
    QTest::newRow("no placeholder") << "No channels" << QStringList{} << 0;
    QTest::newRow("no placeholder 0") << "{1} channels" << QStringList{} << 0;
    // A template needs at least two literal characters. "a{0}b" above just reaches that, while
    // "{0}x" has one and is refused.
    QTest::newRow("one literal character") << "{0}x" << QStringList{} << 0;
    // The letter and its combining accent form a single character, so the weight is 1 and too low,
    // although two code points are present.
    QTest::newRow("combining accent") << QString("e\u0301{0}") << QStringList{} << 0;
    QTest::newRow("placeholders only") << "{0}{1}" << QStringList{} << 0;
}

void TestNimbLocalizationStore::compileTemplate()
{
    QFETCH(QString, source);
    QFETCH(QStringList, literals);
    QFETCH(int, weight);
    const auto compiled = CompiledTemplate::compile(source, "target");
    // An empty list in the table stands for a source that does not compile. The fields can be
    // compared only after this check, because there is no object to read otherwise.
    QCOMPARE(compiled.has_value(), !literals.isEmpty());
    if (!compiled)
        return;
    QCOMPARE(compiled->sourceLiterals, literals);
    QCOMPARE(compiled->placeholderCount, literals.size() - 1);
    QCOMPARE(compiled->literalWeight, weight);
    QCOMPARE(compiled->targetTemplate, QString("target"));
}

void TestNimbLocalizationStore::applyTemplate_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // "<none>": no match
    QTest::newRow("count") << "{0} channels" << "{0} Kanäle" << "12 channels" << "12 Kanäle";
    QTest::newRow("two values") << "Channel {0} of {1}" << "Kanal {0} von {1}" << "Channel 3 of 12" << "Kanal 3 von 12";
    QTest::newRow("reordered") << "Page {0} of {1}" << "{1} sayfadan {0}." << "Page 2 of 9" << "9 sayfadan 2.";
    QTest::newRow("repeated") << "Hello {0}!" << "{0}, {0}!" << "Hello Ada!" << "Ada, Ada!";
    // The target may leave out a value. The captured "10:00" is dropped without affecting the
    // match.
    QTest::newRow("left out") << "Saved {0} at {1}" << "Gespeichert: {0}" << "Saved x at 10:00" << "Gespeichert: x";
    // Only {0} has a value here. {1} has none and {01} is not a valid placeholder, so both are
    // copied as they stand.
    QTest::newRow("index without value stays") << "Rec {0}" << "{0} {1} {01}" << "Rec A" << "A {1} {01}";
    // The target must be filled in one pass. The values are "{1}" and "TRT", giving "TRT: {1}".
    // Replacing {0} first and then {1} in the result would give "TRT: TRT".
    QTest::newRow("value holding a placeholder") << "Now playing {0} on {1}" << "{1}: {0}"
                                                 << "Now playing {1} on TRT" << "TRT: {1}";
    QTest::newRow("value holding its own placeholder") << "Now playing {0} on {1}" << "{1}: {0}"
                                                       << "Now playing {0}{1} on TRT" << "TRT: {0}{1}";
    // A middle literal is matched at its first occurrence. The first " to " ends the value "a",
    // and the rest, "b to c", becomes the second value.
    QTest::newRow("shortest first value") << "From {0} to {1}" << "{0}|{1}" << "From a to b to c" << "a|b to c";
    QTest::newRow("flag suffix") << "{0} 🇹🇷" << "{0} (TR)" << "TRT 🇹🇷" << "TRT (TR)";
    // A placeholder must capture at least one character, so a text equal to the bare literal is no
    // match.
    QTest::newRow("empty value") << "{0} channels" << "{0} Kanäle" << " channels" << "<none>";
    QTest::newRow("other suffix") << "{0} channels" << "{0} Kanäle" << "12 channel" << "<none>";
    // The literals "Rec " and " done" have 4 and 5 characters, but the text has 8. Both ends would
    // fit only by sharing the one space, and that must not count.
    QTest::newRow("shorter than literals") << "Rec {0} done" << "x" << "Rec done" << "<none>";
    QTest::newRow("middle literal missing") << "From {0} to {1}" << "{0}|{1}" << "From a till b" << "<none>";
    // With no literal between them there is nothing to show where the first value ends, so the
    // text is not split as "1" and "2".
    QTest::newRow("adjacent placeholders") << "{0}{1} items" << "{0}/{1}" << "12 items" << "<none>";
    // The code units of "Cafe" do occur in the text, but the accent after the "e" belongs to the
    // same character. Matching would cut that character in two.
    QTest::newRow("literal ends inside a character") << "Cafe{0}" << "Kafe{0}" << QString("Cafe\u0301 Nero") << "<none>";
    QTest::newRow("literal on a character boundary") << "Cafe{0}" << "Kafe{0}" << "Cafe Nero" << "Kafe Nero";
    // The first "fe" lies inside the accented word and is passed over because it ends within a
    // character. The search goes on to the next one, which gives the values "Café " and " Nero".
    QTest::newRow("middle literal inside a character")
        << "{0}fe{1}!" << "{0}/{1}" << QString("Cafe\u0301 fe Nero!") << QString("Cafe\u0301 / Nero");
}

void TestNimbLocalizationStore::applyTemplate()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const auto compiled = CompiledTemplate::compile(source, target);
    QVERIFY(compiled);
    QCOMPARE(compiled->apply(text).value_or("<none>"), expected);
}

// Templates are filed by the first three characters of the opening literal, or by two if it has
// just two. Those without a usable start are filed by the end of the closing literal. A lookup
// then tries a few buckets and not the whole list.
void TestNimbLocalizationStore::bucketsAndOrder()
{
    const Catalog catalog = Catalog::build({}, {
        {"{0} channels", "{0} Kanäle"},         // suffix "els"
        {"Live {0}", "A:{0}"},                  // prefix "Liv", weight 5
        {"Live now: {0}", "B:{0}"},             // prefix "Liv", weight 10
        {"Hi {0}", "3:{0}"},                    // prefix "Hi "
        {"Hi{0}!", "2:{0}"},                    // prefix "Hi", weight 3
        {"Rec {0}", "P:{0}"},                   // prefix "Rec"
        {"{0} is done now", "S:{0}"},           // suffix "now", heavier than "Rec {0}"
        {"{0}xy", "x2:{0}"},                    // suffix "xy"
        {"{0} long suffix xy", "x3:{0}"},       // suffix " xy"
        {"{0} of {1}", "never"},                // no literal of 2 characters at either end
        {"{0} empty target", ""},
    });
    // The map lookup uses a bare key, so these checks fix the length of the bucket keys as well as
    // which end was chosen.
    QCOMPARE(catalog.bySuffix.value("els").size(), 1);
    QCOMPARE(catalog.byPrefix.value("Liv").size(), 2);
    QCOMPARE(catalog.byPrefix.value("Hi").size(), 1);
    QCOMPARE(catalog.bySuffix.value("xy").size(), 1);
    int filed = 0;
    for (const auto &bucket : catalog.byPrefix)
        filed += bucket.size();
    for (const auto &bucket : catalog.bySuffix)
        filed += bucket.size();
    // Five templates are filed by prefix and four by suffix, each once. The two left out of the
    // eleven are "{0} of {1}", which has no literal at either end, and the one with an empty
    // target.
    QCOMPARE(filed, 9);

    QCOMPARE(lookupText(catalog, "12 channels"), QString("12 Kanäle"));
    // "Live {0}" fits this text too and would give "A:now: News". Trying the heavier template
    // first, 10 against 5, picks the more specific one.
    QCOMPARE(lookupText(catalog, "Live now: News"), QString("B:News"));  // heaviest first
    QCOMPARE(lookupText(catalog, "Live News"), QString("A:News"));
    // "Hi{0}!" also fits this text, but the three-character bucket is asked first. In "Hix!"
    // below, no bucket exists for "Hix", so the lookup goes on to "Hi".
    QCOMPARE(lookupText(catalog, "Hi there!"), QString("3:there!"));     // first 3 before first 2
    QCOMPARE(lookupText(catalog, "Hix!"), QString("2:x"));
    // The suffix template weighs 12 and the prefix one 4, yet the prefix wins. Weight decides only
    // within a bucket, not between prefix and suffix.
    QCOMPARE(lookupText(catalog, "Rec 5 is done now"), QString("P:5 is done now")); // prefix before suffix
    // The two-character bucket would also fit and give "x2:foo long suffix ", so asking for three
    // characters first matters here as well.
    QCOMPARE(lookupText(catalog, "foo long suffix xy"), QString("x3:foo"));         // last 3 before last 2
    QCOMPARE(lookupText(catalog, "fooxy"), QString("x2:foo"));
    QCOMPARE(lookupText(catalog, "3 of 5"), QString("<none>"));
    QCOMPARE(lookupText(catalog, "x empty target"), QString("<none>"));
    // The bucket "Hi" is found, but its template still needs a value and the closing "!".
    QCOMPARE(lookupText(catalog, "Hi"), QString("<none>"));
}

void TestNimbLocalizationStore::keysAndPlainStrings()
{
    const Catalog catalog = Catalog::build({{"title.key", "Titel"}, {"Title", "Überschrift"}, {"3 channels", "drei Kanäle"},
                                            {"Blank", ""}},
                                           {{"{0} channels", "{0} Kanäle"}});
    // The order of search is the key, then the exact English text, then the templates. An unknown
    // key is no failure and the search goes on with the text.
    QCOMPARE(catalog.lookup("title.key", "Title"), std::optional<QString>("Titel"));
    QCOMPARE(catalog.lookup("missing.key", "Title"), std::optional<QString>("Überschrift"));
    QCOMPARE(catalog.lookup({}, "Title"), std::optional<QString>("Überschrift"));
    // The template would give "3 Kanäle". The exact entry comes first, which lets a pack give a
    // special wording for a single number.
    QCOMPARE(lookupText(catalog, "3 channels"), QString("drei Kanäle"));
    QCOMPARE(lookupText(catalog, "4 channels"), QString("4 Kanäle"));
    // A blank translation is reported as no result, so the caller can fall back and does not show
    // an empty text.
    QCOMPARE(lookupText(catalog, "Blank"), QString("<none>"));
    QVERIFY(Catalog().isEmpty());
}

// Fallback between variants goes one way only: pt-PT may use pt-BR and zh-Hant may use zh-Hans,
// but not the reverse. Since each pack translates "Probe" to its own code, the answer names the
// pack that was used.
void TestNimbLocalizationStore::languageFallback_data()
{
    QTest::addColumn<QStringList>("packs"); // pack codes present, each translating "Probe" to its code
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("expected");
    QTest::newRow("pt-PT uses pt-BR") << QStringList{"pt-BR"} << "pt-PT" << "pt-BR";
    QTest::newRow("pt-PT own pack first") << QStringList{"pt-BR", "pt-PT"} << "pt-PT" << "pt-PT";
    QTest::newRow("pt-BR never uses pt-PT") << QStringList{"pt-PT"} << "pt-BR" << "Probe";
    QTest::newRow("zh-Hant uses zh-Hans") << QStringList{"zh-Hans"} << "zh-Hant" << "zh-Hans";
    QTest::newRow("zh-Hans never uses zh-Hant") << QStringList{"zh-Hant"} << "zh-Hans" << "Probe";
    QTest::newRow("others fall back to English") << QStringList{"pt-BR", "zh-Hans", "fr"} << "de" << "Probe";
}

void TestNimbLocalizationStore::languageFallback()
{
    QFETCH(QStringList, packs);
    QFETCH(QString, language);
    QFETCH(QString, expected);
    for (const QString &code : packs)
        QVERIFY(writeFile(m_temp->filePath(code + ".json"),
                          pack({{"Probe", code}}, {{"{0} channels", "{0} " + code}})));
    Store store({m_temp->path()});
    // The optional is read without a check, so each language code in the table must be one that
    // fromRawValue() accepts.
    const NimbLanguage lang = *NimbLanguage::fromRawValue(language);
    QCOMPARE(store.resolve({}, "Probe", "Deneme", lang), expected);
    // Templates must take the same fallback as plain texts. With the pack pt-BR the answer is "7
    // pt-BR", and without a usable pack the English "7 channels" comes back.
    const QString templated = expected == "Probe" ? "7 channels" : "7 " + expected;
    QCOMPARE(store.resolve({}, "7 channels", "7 kanal", lang), templated);
}

// English and Turkish texts come from the caller, so the two packs written here must have no
// effect.
void TestNimbLocalizationStore::englishAndTurkishNeedNoPack()
{
    QVERIFY(writeFile(m_temp->filePath("tr.json"), R"({"Probe":"pack tr","Empty":"pack tr"})"));
    QVERIFY(writeFile(m_temp->filePath("en.json"), R"({"Probe":"pack en"})"));
    Store store({m_temp->path()});
    QCOMPARE(store.resolve({}, "Probe", "Deneme", NimbLanguage::tr), QString("Deneme"));
    // An empty Turkish text falls back to the English one. The pack does contain a Turkish
    // translation for it, and it is still not used.
    QCOMPARE(store.resolve({}, "Empty", "", NimbLanguage::tr), QString("Empty"));
    QCOMPARE(store.resolve({}, "Probe", "Deneme", NimbLanguage::en), QString("Probe"));
    QCOMPARE(nimbText("Probe", "Deneme", NimbLanguage::tr), QString("Deneme"));
    QCOMPARE(nimbText("Probe", "", NimbLanguage::tr), QString("Probe"));
}

// Overrides come from a single file and stand above the packs and the built-in texts in each
// language tested, including English and Turkish, which otherwise take no packs.
void TestNimbLocalizationStore::overrideFile()
{
    QVERIFY(writeFile(m_temp->filePath("de.json"), R"({"Sign in":"Anmelden"})"));
    const QString flat = m_temp->filePath("override.json");
    QVERIFY(writeFile(flat, R"({"Sign in":"Log on","Blank":"","title.key":"Keyed"})"));
    Store store({m_temp->path()});
    store.loadJSONPack(flat);
    for (NimbLanguage language : {NimbLanguage::en, NimbLanguage::tr, NimbLanguage::de, NimbLanguage::ja})
        QCOMPARE(store.resolve({}, "Sign in", "Giriş", language), QString("Log on"));
    // A blank override is ignored, so the caller's Turkish text remains.
    QCOMPARE(store.resolve({}, "Blank", "Boş", NimbLanguage::tr), QString("Boş"));
    QCOMPARE(store.string("title.key", "Title", "Başlık", NimbLanguage::tr), QString("Keyed"));

    // The pack form gives its strings; its templates are not overrides.
    const QString packForm = m_temp->filePath("override-pack.json");
    QVERIFY(writeFile(packForm, pack({{"Sign in", "Enter"}}, {{"{0} channels", "{0} overridden"}})));
    store.loadJSONPack(packForm);
    QCOMPARE(store.resolve({}, "Sign in", "Giriş", NimbLanguage::tr), QString("Enter"));
    QCOMPARE(store.resolve({}, "5 channels", "5 kanal", NimbLanguage::tr), QString("5 kanal"));
    // Loading a second file replaces the overrides of the first and does not add to them. The key
    // entry from the first file is gone, and the built-in text returns.
    QCOMPARE(store.string("title.key", "Title", "Başlık", NimbLanguage::tr), QString("Başlık"));

    store.clearCustomPack();
    QCOMPARE(store.resolve({}, "Sign in", "Giriş", NimbLanguage::tr), QString("Giriş"));
    QCOMPARE(store.resolve({}, "Sign in", "Giriş", NimbLanguage::de), QString("Anmelden"));

    // A compressed override file reads like a plain one.
    const QString packed = m_temp->filePath("override.json.LZFSE");
    QVERIFY(writeFile(packed, compressed(R"({"Sign in":"Komprimiert"})")));
    store.loadJSONPack(packed);
    QCOMPARE(store.resolve({}, "Sign in", "Giriş", NimbLanguage::tr), QString("Komprimiert"));
    store.clearCustomPack();

    // The shared store's overrides reach nimbText in every language.
    Store::shared().loadJSONPack(flat);
    QCOMPARE(nimbText("Sign in", "Giriş", NimbLanguage::en), QString("Log on"));
    // The shared store outlives this test, so the override is cleared again. If a check fails
    // before this line, init() does the same.
    Store::shared().clearCustomPack();
    QCOMPARE(nimbText("Sign in", "Giriş", NimbLanguage::en), QString("Sign in"));
}

// The rows separate three stages: the file cannot be read, it cannot be decompressed, or its
// content is not a pack. The stage that fails decides the kind of error.
void TestNimbLocalizationStore::overrideFileErrors_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes"); // null: no file
    QTest::addColumn<int>("kind");
    using Kind = NimbLocalizationPackError::Kind;
    QTest::newRow("missing") << "absent.json" << QByteArray() << int(Kind::unreadable);
    // The text "<dir>" is a mark for the test, which then creates a folder of that name and writes
    // no file.
    QTest::newRow("directory") << "folder.json" << QByteArray("<dir>") << int(Kind::unreadable);
    // The file name alone decides that the content is treated as compressed. Valid plain JSON
    // under this name therefore fails at decompression and is not read as JSON.
    QTest::newRow("compressed") << "override.json.LZFSE" << QByteArray(R"({"Sign in":"x"})")
                                << int(Kind::decompressionFailed);
    QTest::newRow("compressed, cut off") << "override.json.lzfse" << compressed(R"({"Sign in":"x"})").chopped(1)
                                         << int(Kind::decompressionFailed);
    QTest::newRow("compressed, not JSON inside") << "override.json.lzfse" << compressed("Sign in=x")
                                                 << int(Kind::invalidPack);
    QTest::newRow("not JSON") << "broken.json" << QByteArray("{\"Sign in\":") << int(Kind::invalidPack);
    // The member is neither an object of strings nor a text, so the file fits neither the pack
    // form nor the flat form.
    QTest::newRow("neither form") << "wrong.json" << QByteArray(R"({"strings":["x"]})") << int(Kind::invalidPack);
    QTest::newRow("array") << "array.json" << QByteArray(R"(["x"])") << int(Kind::invalidPack);
}

void TestNimbLocalizationStore::overrideFileErrors()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(int, kind);
    const QString path = m_temp->filePath(fileName);
    if (bytes == "<dir>")
        QVERIFY(QDir().mkpath(path));
    else if (!bytes.isNull())
        QVERIFY(writeFile(path, bytes));
    const QString good = m_temp->filePath("good.json");
    QVERIFY(writeFile(good, R"({"Sign in":"Log on"})"));

    Store store;
    // Good overrides are loaded first, so that the last check can tell whether a failed load has
    // disturbed them.
    store.loadJSONPack(good);
    try {
        store.loadJSONPack(path);
        // Reached only if no exception was thrown. QFAIL records the failure and returns from the
        // test, so the checks after the handler are not run.
        QFAIL("no error thrown");
    } catch (const NimbLocalizationPackError &error) {
        // The kind is compared as an int because the table column stores it that way.
        QCOMPARE(int(error.kind), kind);
        QCOMPARE(error.path, path);
        QVERIFY(error.description(NimbLanguage::en).contains(fileName));
        QVERIFY(error.description(NimbLanguage::tr).contains("dil dosyası"));
        QVERIFY(QString::fromUtf8(error.what()).contains(fileName));
    }
    // The previous overrides stay.
    QCOMPARE(store.resolve({}, "Sign in", "Giriş", NimbLanguage::tr), QString("Log on"));
}

void TestNimbLocalizationStore::concurrentLookups()
{
    // Folders A and B both translate "Probe" and the channel template; French
    // comes only from A, Brazilian Portuguese only from B. Lookups must always
    // see a state before or after each change, and once a registration returns
    // no catalog loaded before it may be served again.
    const QString a = m_temp->filePath("a"), b = m_temp->filePath("b");
    QVERIFY(writeFile(a + "/de.json", pack({{"Probe", "A"}}, {{"{0} channels", "{0} Kanäle"}})));
    QVERIFY(writeFile(a + "/fr.json", pack({{"Probe", "Sonde"}}, {{"{0} channels", "{0} chaînes"}})));
    QVERIFY(writeFile(b + "/de.json", pack({{"Probe", "B"}}, {{"{0} channels", "{0} Kanäle"}})));
    QVERIFY(writeFile(b + "/pt-BR.json", R"({"Probe":"Sonda"})"));
    const QString overrides = m_temp->filePath("override.json");
    QVERIFY(writeFile(overrides, R"({"Override probe":"Ersetzt"})"));
    constexpr int rounds = 30;
    QStringList later; // each translates German "Probe" as its own name
    // Creates the folders c0 to c29, whose German packs say "C0" to "C29". They hold no templates,
    // so the channel count must keep coming from the folders A and B.
    for (int i = 0; i < rounds; ++i) {
        later.append(m_temp->filePath(QString("c%1").arg(i)));
        QVERIFY(writeFile(later.last() + "/de.json", QString(R"({"Probe":"C%1"})").arg(i).toUtf8()));
    }

    // Folder A is registered from the start, so the French template must be found at all times. B
    // arrives later, which is why the readers accept two answers for Portuguese.
    Store store({a});
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::atomic<long> lookups{0};
    std::mutex messageLock;
    QString firstFailure;
    // The threads report through this function and do not use the QVERIFY macros, which would
    // return only from the thread's own lambda. The first thread to raise the counter from 0
    // stores its message, so later failures do not overwrite it.
    const auto expect = [&](bool ok, const QString &what) {
        if (ok)
            return;
        if (failures.fetch_add(1) == 0) {
            std::lock_guard locker(messageLock);
            firstFailure = what;
        }
    };

    std::vector<std::thread> readers;
    for (int t = 0; t < 8; ++t) {
        // The number t is captured by value, as the loop variable changes while the thread is
        // running.
        readers.emplace_back([&, t] {
            // Runs until stopped, but at least 200 times even if the writer finishes early. The
            // minimum number of lookups checked at the end relies on this.
            for (int i = 0; !stop.load() || i < 200; ++i) {
                const QString count = QString::number(i + t);
                const QString de = store.resolve({}, "Probe", "Deneme", NimbLanguage::de);
                expect(de == "A" || de == "B" || de.startsWith('C'), "de Probe: " + de);
                const QString deCount = store.resolve({}, count + " channels", "", NimbLanguage::de);
                // A and B carry the same channel template, so this answer must not change,
                // whatever folders are being registered.
                expect(deCount == count + " Kanäle", "de count: " + deCount);
                const QString fr = store.resolve({}, count + " channels", "", NimbLanguage::fr);
                expect(fr == count + " chaînes", "fr count: " + fr);
                const QString pt = store.resolve({}, "Probe", "", NimbLanguage::ptPT);
                // pt-PT has no pack of its own and uses the pt-BR pack from B. Until B is
                // registered, the English text is the right answer.
                expect(pt == "Sonda" || pt == "Probe", "pt-PT Probe: " + pt);
                const QString tr = nimbText("Probe", "Deneme", NimbLanguage::tr);
                expect(tr == "Deneme", "tr Probe: " + tr);
                const QString over = store.resolve({}, "Override probe", "", NimbLanguage::tr);
                expect(over == "Ersetzt" || over == "Override probe", "override: " + over);
                lookups.fetch_add(6);
            }
        });
    }
    std::thread writer([&] {
        for (int i = 0; i < 50; ++i) {
            // The first round registers B, which puts it in front of A. Later rounds only repeat
            // known folders, so the order stays B, A while each call still reloads the catalogs.
            store.registerSearchDirectory(i % 2 ? a : b);
            store.reloadCatalogs();
            store.loadJSONPack(overrides);
            store.clearCustomPack();
        }
        for (int i = 0; i < rounds; ++i) {
            // Readers are loading again when the new folder arrives.
            store.reloadCatalogs();
            // Waits 0, 20, 40, 60 or 80 microseconds in turn, so the registration meets the
            // readers at different points of their loading.
            std::this_thread::sleep_for(std::chrono::microseconds(20 * (i % 5)));
            store.registerSearchDirectory(later.at(i));
            const QString expected = QString("C%1").arg(i);
            // Checked at once and again after a pause. A reader that began loading before the
            // registration may finish after it, and its outdated catalog must not then enter the
            // cache. For i = 3 both answers must be "C3", since c3 is the newest folder.
            const QString now = store.resolve({}, "Probe", "", NimbLanguage::de);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const QString afterwards = store.resolve({}, "Probe", "", NimbLanguage::de);
            expect(now == expected && afterwards == expected,
                   QString("after registering %1: %2, then %3").arg(expected, now, afterwards));
        }
        // The readers loop until this is set. A failed expect() does not leave the writer early,
        // so this line is still reached.
        stop.store(true);
    });
    // The writer is joined first because it ends the readers. The checks come after all joins: a
    // failing one returns from the function, and destroying a thread that is still joinable would
    // end the program. The joins also make it correct to read firstFailure without the lock.
    writer.join();
    for (std::thread &reader : readers)
        reader.join();

    QVERIFY2(failures.load() == 0, qPrintable(QString("%1 failures, first: %2").arg(failures.load()).arg(firstFailure)));
    // Eight threads, at least 200 rounds each and six lookups a round make 9600.
    QVERIFY(lookups.load() >= 8 * 200 * 6);
    // The newest folder comes first, so the 30 later ones stand in front. Skipping them leaves B
    // before A, each listed once despite the repeated registrations.
    QCOMPARE(store.extraSearchDirectories().mid(rounds), (QStringList{b, a}));
    // The catalogs are still complete at the end: the template and the Portuguese text come from
    // the two oldest folders, below all the later ones.
    QCOMPARE(store.resolve({}, "9 channels", "", NimbLanguage::de), QString("9 Kanäle"));
    QCOMPARE(store.resolve({}, "Probe", "", NimbLanguage::ptPT), QString("Sonda"));
}

// The test class is declared in this source file, so the generated moc file must be included here,
// after the class.
NIMB_TEST_GUILESS_MAIN(TestNimbLocalizationStore)
#include "tst_nimblocalizationstore.moc"
