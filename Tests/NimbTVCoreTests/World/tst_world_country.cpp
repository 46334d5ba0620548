/*
 * Checks how country, category and source summary records are built, named, decoded from JSON and
 * written back, and how a user's country is chosen from language and region. Most tests are
 * table-driven: a data slot fills rows and its partner runs once for each row. The rest walk
 * through the application languages or compare two ways of building the same record. A recurring
 * theme is that make() normalises its input while fromJson() keeps the values as they came, so the
 * two routes can give unequal records. The fixtures are inline JSON text, and the small helpers
 * derive variants from them without changing the original.
 */
#include "WorldIPTVCountry.h"

#include <NimbTestMain.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Malformed text aborts the whole test program, since a broken fixture would make later results
// meaningless. A valid document whose top level is an array passes the check and comes back as an
// empty object.
QJsonObject parse(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad fixture: %s", json.constData());
    return doc.object();
}

// The reference to an array of three accepts only a literal with two code points plus the
// terminator, so a flag of the wrong length does not compile. Passing 2 keeps the terminator out
// of the string. The result holds four UTF-16 units, as both code points lie above U+FFFF.
QString flagOf(const char32_t (&pair)[3])
{
    return QString::fromUcs4(pair, 2);
}

// One code point but two UTF-16 units, which the country name table relies on for its emoji row.
const QString globe = QString::fromUcs4(U"\U0001F30D", 1);

// The object is taken by value, so the shared fixture that the row loops walk over stays complete.
QJsonObject without(QJsonObject o, const QString &key)
{
    o.remove(key);
    return o;
}

// Insert replaces the value of a key that exists and adds one that doesn't. The rows use both:
// channelCount is overwritten, while lastSyncedAt is added to a fixture that lacks it.
QJsonObject with(QJsonObject o, const QString &key, const QJsonValue &value)
{
    o.insert(key, value);
    return o;
}

} // namespace

// Qt Test runs the private slots in turn and pairs a slot with the one of the same name plus
// _data. Renaming one of a pair therefore breaks the link, and the names and types in QFETCH must
// match the columns the data slot adds.
class TestWorldCountry : public QObject
{
    Q_OBJECT

private slots:
    void flag_data();
    void flag();
    void countryName_data();
    void countryName();
    void countryNameInEveryLanguage();
    void primaryCountryCode_data();
    void primaryCountryCode();
    void primaryCountryCodeCoversEveryLanguage();
    void primaryCountryCodeFromLocale();

    void countryInitialiserVersusDecoder();
    void categoryInitialiserVersusDecoder();
    void categoryNames_data();
    void categoryNames();
    void categorySymbols_data();
    void categorySymbols();

    void requiredKeys_data();
    void requiredKeys();
    void roundTrips();
};

void TestWorldCountry::flag_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("flag");

    // Each letter becomes a regional indicator counted from U+1F1E6 for A. T is 19 places on,
    // giving U+1F1F9, and R is 17 on, giving U+1F1F7. Case makes no difference.
    QTest::newRow("tr lower") << u"tr"_s << flagOf(U"\U0001F1F9\U0001F1F7");
    QTest::newRow("TR upper") << u"TR"_s << flagOf(U"\U0001F1F9\U0001F1F7");
    QTest::newRow("mixed case") << u"dE"_s << flagOf(U"\U0001F1E9\U0001F1EA");
    // A and Z sit at the two ends of the indicator range, so an off-by-one in the offset or the
    // bounds shows up here.
    QTest::newRow("first and last letters") << u"AZ"_s << flagOf(U"\U0001F1E6\U0001F1FF");
    QTest::newRow("int") << u"int"_s << globe;
    QTest::newRow("empty") << QString() << globe;
    QTest::newRow("letter and digit") << u"T1"_s << globe;
    QTest::newRow("three letters") << u"GBR"_s << globe;
    QTest::newRow("one letter") << u"G"_s << globe;
    // Two characters that count as letters in Unicode but not in ASCII, so a general letter test
    // would wrongly let them through.
    QTest::newRow("non-ASCII letters") << u"ÇÖ"_s << globe;
    // The blank is not trimmed: it makes the code three characters long, hence the globe.
    QTest::newRow("blank around") << u" tr"_s << globe;
}

void TestWorldCountry::flag()
{
    QFETCH(QString, code);
    QFETCH(QString, flag);
    QCOMPARE(WorldIPTVCountryHelper::flag(code), flag);
}

void TestWorldCountry::countryName_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("name");

    QTest::newRow("de in Turkish") << u"de"_s << u"tr"_s << u"Almanya"_s;
    QTest::newRow("DE in English") << u"DE"_s << u"en"_s << u"Germany"_s;
    QTest::newRow("de in Brazilian Portuguese") << u"de"_s << u"pt-BR"_s << u"Alemanha"_s;
    QTest::newRow("tr in German") << u"TR"_s << u"de"_s << u"Türkei"_s;
    QTest::newRow("int in Turkish") << u"int"_s << u"tr"_s << u"Uluslararası"_s;
    QTest::newRow("INT in English") << u"INT"_s << u"en"_s << u"International"_s;
    QTest::newRow("three letters") << u"GBR"_s << u"en"_s << u"International"_s;
    QTest::newRow("empty code") << QString() << u"en"_s << u"International"_s;
    // The length is right but the platform has no name for QX, so the caller's fallback is used.
    // Codes of another length give International and ignore the fallback.
    QTest::newRow("unknown two-letter code") << u"QX"_s << u"en"_s << u"Fallback Land"_s;
    // Length is counted in code points here. Counting UTF-16 units would give 2 and lead to the
    // fallback name instead.
    QTest::newRow("one emoji is one character") << QString::fromUcs4(U"\U0001F30D", 1) << u"en"_s << u"International"_s;
    // Names go by length alone, so two digits still reach the fallback, whereas flag() turns a
    // code with a digit into the globe.
    QTest::newRow("two non-letters") << u"12"_s << u"en"_s << u"Fallback Land"_s;
}

void TestWorldCountry::countryName()
{
    QFETCH(QString, code);
    QFETCH(QString, language);
    QFETCH(QString, name);
    const auto lang = NimbLanguage::fromRawValue(language);
    // QVERIFY returns from the slot on failure, so the dereference below is not reached with an
    // empty value.
    QVERIFY(lang);
    QCOMPARE(WorldIPTVCountryHelper::localizedName(code, u"Fallback Land"_s, *lang), name);
}

void TestWorldCountry::countryNameInEveryLanguage()
{
    // Every application language's code must reach the platform as a usable locale.
    QSet<QString> names;
    for (const NimbLanguage language : NimbLanguage::allCases()) {
        const QString name = WorldIPTVCountryHelper::localizedName(u"DE"_s, u"<fallback>"_s, language);
        // Three ways to miss a translation are ruled out: an empty name, the fallback, and the
        // bare code handed back.
        QVERIFY2(!name.isEmpty() && name != u"<fallback>"_s && name != u"DE"_s, qPrintable(language.rawValue()));
        names.insert(name);
    }
    QVERIFY(names.size() > 20); // real translations, not one name for all
    // The traditional and simplified names differ in one character, so losing the script part of
    // the language code would make one of these fail.
    QCOMPARE(WorldIPTVCountryHelper::localizedName(u"DE"_s, {}, NimbLanguage::zhHant), u"德國"_s);
    QCOMPARE(WorldIPTVCountryHelper::localizedName(u"DE"_s, {}, NimbLanguage::zhHans), u"德国"_s);
}

// A region counts only if it is accepted for the language; otherwise the language's own default is
// used. For en, GB is kept while DE gives US; for de, CH is kept.
void TestWorldCountry::primaryCountryCode_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("country");

    QTest::newRow("en GB") << u"en"_s << u"GB"_s << u"GB"_s;
    // The region is matched without regard to case and the answer comes back in upper case.
    QTest::newRow("en gb lower") << u"en"_s << u"gb"_s << u"GB"_s;
    QTest::newRow("en DE") << u"en"_s << u"DE"_s << u"US"_s;
    QTest::newRow("en none") << u"en"_s << QString() << u"US"_s;
    QTest::newRow("tr DE") << u"tr"_s << u"DE"_s << u"TR"_s;
    QTest::newRow("ca FR") << u"ca"_s << u"FR"_s << u"ES"_s;
    QTest::newRow("ca none") << u"ca"_s << QString() << u"ES"_s;
    QTest::newRow("de CH") << u"de"_s << u"CH"_s << u"CH"_s;
    QTest::newRow("fr CH") << u"fr"_s << u"CH"_s << u"CH"_s;
    QTest::newRow("fr CA") << u"fr"_s << u"CA"_s << u"CA"_s;
    QTest::newRow("nl BE") << u"nl"_s << u"BE"_s << u"BE"_s;
    QTest::newRow("nl DE") << u"nl"_s << u"DE"_s << u"NL"_s;
    QTest::newRow("ar EG") << u"ar"_s << u"EG"_s << u"EG"_s;
    QTest::newRow("ar US") << u"ar"_s << u"US"_s << u"AE"_s;
    QTest::newRow("es MX") << u"es"_s << u"MX"_s << u"MX"_s;
    QTest::newRow("es US") << u"es"_s << u"US"_s << u"ES"_s;
    QTest::newRow("zh-Hant HK") << u"zh-Hant"_s << u"HK"_s << u"HK"_s;
    // The script decides here, not just the language: zh-Hant refuses CN and falls to TW, and the
    // next row shows the reverse for zh-Hans.
    QTest::newRow("zh-Hant CN") << u"zh-Hant"_s << u"CN"_s << u"TW"_s;
    QTest::newRow("zh-Hans TW") << u"zh-Hans"_s << u"TW"_s << u"CN"_s;
    QTest::newRow("pt-PT BR") << u"pt-PT"_s << u"BR"_s << u"PT"_s;
    QTest::newRow("nb") << u"nb"_s << u"SE"_s << u"NO"_s;
    QTest::newRow("uk") << u"uk"_s << QString() << u"UA"_s;
}

void TestWorldCountry::primaryCountryCode()
{
    QFETCH(QString, language);
    QFETCH(QString, region);
    QFETCH(QString, country);
    const auto lang = NimbLanguage::fromRawValue(language);
    QVERIFY(lang);
    QCOMPARE(WorldIPTVCountryHelper::primaryCountryCode(*lang, region), country);
}

void TestWorldCountry::primaryCountryCodeCoversEveryLanguage()
{
    // Every language maps to a distinct-enough, valid two-letter country, whatever the region.
    for (const NimbLanguage language : NimbLanguage::allCases()) {
        // Neither an empty region nor ZZ names a real country, so both exercise the language's
        // default.
        for (const QString &region : {QString(), u"ZZ"_s}) {
            const QString code = WorldIPTVCountryHelper::primaryCountryCode(language, region);
            QVERIFY2(code.size() == 2 && code == code.toUpper(), qPrintable(language.rawValue()));
            // The check above would accept "12", which has two characters and equals its own upper
            // case. Since flag() gives the globe for anything but two ASCII letters, this closes
            // that gap.
            QVERIFY(WorldIPTVCountryHelper::flag(code) != globe);
        }
    }
}

void TestWorldCountry::primaryCountryCodeFromLocale()
{
    QCOMPARE(WorldIPTVCountryHelper::primaryCountryCode(NimbLanguage::en, QLocale(u"en_GB"_s)), u"GB"_s);
    // Only the region of the locale counts. The language argument stays en, and DE is not accepted
    // for it, so the answer is US rather than DE.
    QCOMPARE(WorldIPTVCountryHelper::primaryCountryCode(NimbLanguage::en, QLocale(u"de_DE"_s)), u"US"_s);
    // The C locale has no territory, so this behaves like an empty region.
    QCOMPARE(WorldIPTVCountryHelper::primaryCountryCode(NimbLanguage::en, QLocale::c()), u"US"_s);
    QCOMPARE(WorldIPTVCountryHelper::defaultUserCountryCode(NimbLanguage::de, QLocale(u"de_AT"_s)),
             std::optional<QString>(u"AT"_s));
}

void TestWorldCountry::countryInitialiserVersusDecoder()
{
    // The lower-case code and the empty flag are deliberate: make() upper-cases the first and
    // derives the second from it.
    const auto made = WorldIPTVCountry::make(u"tr"_s, u"Türkiye"_s, QString(), {u"tur"_s}, 12);
    QCOMPARE(made.code, u"TR"_s);
    QCOMPARE(made.flag, flagOf(U"\U0001F1F9\U0001F1F7"));
    QCOMPARE(made.id(), u"TR"_s);
    // A given flag is kept as it is.
    QCOMPARE(WorldIPTVCountry::make(u"tr"_s, u"X"_s, u"*"_s, {}, 0).flag, u"*"_s);

    const auto decoded = WorldIPTVCountry::fromJson(
        parse(R"({"code":"tr","name":"Türkiye","flag":"","languages":["tur"],"channelCount":12})"));
    QVERIFY(decoded);
    // Decoding leaves the code in lower case and the flag empty, so this record differs from the
    // made one in both fields although the input values are the same.
    QCOMPARE(decoded->code, u"tr"_s);
    QCOMPARE(decoded->flag, QString());
    QVERIFY(!(*decoded == made));

    // The platform's name wins over the catalog's; the catalog's is the fallback.
    QCOMPARE(WorldIPTVCountry::make(u"de"_s, u"Deutschland"_s, {}, {}, 0).localizedName(NimbLanguage::en), u"Germany"_s);
    QCOMPARE(WorldIPTVCountry::make(u"qx"_s, u"Nowhere"_s, {}, {}, 0).localizedName(NimbLanguage::en), u"Nowhere"_s);
    const auto intl = WorldIPTVCountry::make(u"int"_s, u"Worldwide"_s, QString(), {}, 3);
    // A code that isn't two characters long gets the international name, which wins over the given
    // "Worldwide".
    QCOMPARE(intl.localizedName(NimbLanguage::tr), u"Uluslararası"_s);
    QCOMPARE(intl.flag, globe);
}

void TestWorldCountry::categoryInitialiserVersusDecoder()
{
    const auto made = WorldIPTVCategory::make(u"NEWS"_s, u"News!"_s, 4);
    QCOMPARE(made.id, u"news"_s);

    const auto decoded = WorldIPTVCategory::fromJson(parse(R"({"id":"NEWS","name":"News!","channelCount":4})"));
    QVERIFY(decoded);
    // The id keeps its case after decoding, yet the symbol and name lookups below still find it,
    // so they ignore case themselves. The English name is "News", not the record's "News!",
    // because the id is known.
    QCOMPARE(decoded->id, u"NEWS"_s);
    QCOMPARE(decoded->symbolName(), u"newspaper.fill"_s);
    QCOMPARE(decoded->localizedName(NimbLanguage::tr), u"Haber"_s);
    QCOMPARE(decoded->localizedName(NimbLanguage::en), u"News"_s);

    // An unknown category shows its own name, not a capitalised id.
    const auto odd = WorldIPTVCategory::make(u"xyz"_s, u"Source Name"_s, 1);
    QCOMPARE(odd.localizedName(NimbLanguage::tr), u"Source Name"_s);
    QCOMPARE(odd.symbolName(), u"antenna.radiowaves.left.and.right"_s);
}

void TestWorldCountry::categoryNames_data()
{
    QTest::addColumn<QString>("id");
    // A separate flag lets a row tell a missing fallback from an empty one, which give different
    // results below.
    QTest::addColumn<bool>("hasFallback");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("name");

    QTest::newRow("News in Turkish") << u"News"_s << false << QString() << u"tr"_s << u"Haber"_s;
    // The id is known, so the fallback "x" is not used.
    QTest::newRow("legislative in English") << u"legislative"_s << true << u"x"_s << u"en"_s << u"Parliament"_s;
    QTest::newRow("religious in Turkish") << u"RELIGIOUS"_s << false << QString() << u"tr"_s << u"İnanç"_s;
    QTest::newRow("weather in Turkish") << u"weather"_s << false << QString() << u"tr"_s << u"Hava Durumu"_s;
    QTest::newRow("unknown, no fallback") << u"undefined"_s << false << QString() << u"en"_s << u"Undefined"_s;
    // Without a fallback the id itself is shown, with the first letter of each word raised and the
    // others lowered.
    QTest::newRow("unknown words capitalised") << u"LATE NIGHT talk"_s << false << QString() << u"en"_s << u"Late Night Talk"_s;
    // An empty fallback still counts as given and is returned as it is, so the shown name is
    // empty.
    QTest::newRow("unknown, empty fallback") << u"undefined"_s << true << QString() << u"en"_s << QString();
    QTest::newRow("unknown, fallback") << u"undefined"_s << true << u"Other"_s << u"tr"_s << u"Other"_s;
    // The trailing blank is not trimmed, so the lookup misses, and it survives in the capitalised
    // id.
    QTest::newRow("near miss is unknown") << u"news "_s << false << QString() << u"en"_s << u"News "_s;
}

void TestWorldCountry::categoryNames()
{
    QFETCH(QString, id);
    QFETCH(bool, hasFallback);
    QFETCH(QString, fallback);
    QFETCH(QString, language);
    QFETCH(QString, name);
    const auto lang = NimbLanguage::fromRawValue(language);
    QVERIFY(lang);
    QCOMPARE(WorldIPTVCategory::localizedName(id, hasFallback ? std::optional<QString>(fallback) : std::nullopt, *lang),
             name);
}

void TestWorldCountry::categorySymbols_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("symbol");

    QTest::newRow("Comedy") << u"Comedy"_s << u"sparkles.tv.fill"_s;
    // The same symbol serves general, an unknown id and an empty one, so it can't be used to tell
    // whether a category is known.
    QTest::newRow("general uses the default") << u"general"_s << u"antenna.radiowaves.left.and.right"_s;
    QTest::newRow("kids") << u"kids"_s << u"face.smiling.fill"_s;
    QTest::newRow("public") << u"PUBLIC"_s << u"building.columns.fill"_s;
    QTest::newRow("business") << u"business"_s << u"chart.line.uptrend.xyaxis"_s;
    QTest::newRow("unknown") << u"radio"_s << u"antenna.radiowaves.left.and.right"_s;
    QTest::newRow("empty") << QString() << u"antenna.radiowaves.left.and.right"_s;
}

void TestWorldCountry::categorySymbols()
{
    QFETCH(QString, id);
    QFETCH(QString, symbol);
    QCOMPARE(WorldIPTVCategory::symbolName(id), symbol);
}

void TestWorldCountry::requiredKeys_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<bool>("ok");

    const QJsonObject country = parse(R"({"code":"DE","name":"Germany","flag":"x","languages":["deu"],"channelCount":3})");
    const QJsonObject category = parse(R"({"id":"news","name":"News","channelCount":3})");
    // lastSyncedAt is left out on purpose: the loop below expects decoding to fail for every key
    // it removes, and this one is optional.
    const QJsonObject summary = parse(R"({"slug":"s","name":"S","kind":"api","channelCount":1,"streamCount":2})");

    QTest::newRow("country complete") << u"country"_s << country << true;
    // Rows are made from the fixture's own keys, so a key added to it is tested as required
    // without further work. The five keys here give ten rows, one missing and one null for each.
    for (const QString &key : country.keys()) {
        QTest::addRow("country without %s", qPrintable(key)) << u"country"_s << without(country, key) << false;
        QTest::addRow("country with null %s", qPrintable(key)) << u"country"_s << with(country, key, QJsonValue::Null) << false;
    }
    QTest::newRow("country count as text") << u"country"_s << with(country, u"channelCount"_s, u"3"_s) << false;
    // JSON numbers are doubles; a count with a fraction is refused, not cut to 2.
    QTest::newRow("country count fractional") << u"country"_s << with(country, u"channelCount"_s, 2.5) << false;
    // One element of the wrong type rejects the whole record; it is not skipped.
    QTest::newRow("country languages with number") << u"country"_s << with(country, u"languages"_s, QJsonArray{u"deu"_s, 1}) << false;

    QTest::newRow("category complete") << u"category"_s << category << true;
    for (const QString &key : category.keys())
        QTest::addRow("category without %s", qPrintable(key)) << u"category"_s << without(category, key) << false;
    QTest::newRow("category id as number") << u"category"_s << with(category, u"id"_s, 7) << false;

    QTest::newRow("summary complete") << u"summary"_s << summary << true;
    // Any text will do: the time is kept as a string and not parsed as a date while decoding.
    QTest::newRow("summary with sync time") << u"summary"_s << with(summary, u"lastSyncedAt"_s, u"yesterday"_s) << true;
    // Null counts as absent for the optional key, unlike the required country keys above, where
    // null fails.
    QTest::newRow("summary with null sync time") << u"summary"_s << with(summary, u"lastSyncedAt"_s, QJsonValue::Null) << true;
    for (const QString &key : summary.keys())
        QTest::addRow("summary without %s", qPrintable(key)) << u"summary"_s << without(summary, key) << false;
    // Optional covers absence and null only; a value of the wrong type still fails the record.
    QTest::newRow("summary sync time as number") << u"summary"_s << with(summary, u"lastSyncedAt"_s, 5) << false;
}

void TestWorldCountry::requiredKeys()
{
    QFETCH(QString, record);
    QFETCH(QJsonObject, json);
    QFETCH(bool, ok);
    QString error;
    bool decoded = false;
    // Any record name other than the first two is decoded as a summary, so a new kind of record
    // needs its own branch here.
    if (record == u"country"_s)
        decoded = WorldIPTVCountry::fromJson(json, &error).has_value();
    else if (record == u"category"_s)
        decoded = WorldIPTVCategory::fromJson(json, &error).has_value();
    else
        decoded = WorldIPTVSourceSummary::fromJson(json, &error).has_value();
    QCOMPARE(decoded, ok);
    // The error text must agree with the result: empty on success and filled in on failure.
    QCOMPARE(error.isEmpty(), ok);
}

void TestWorldCountry::roundTrips()
{
    // Filling the fields directly skips the normalising in make(), so the code stays in lower case
    // and the round trip must preserve it.
    const WorldIPTVCountry country{u"int"_s, u"International"_s, globe, {}, 0};
    QCOMPARE(WorldIPTVCountry::fromJson(country.toJson()), std::optional<WorldIPTVCountry>(country));
    // An empty list is written as an empty array. Leaving the key out would make the decoder
    // reject the record.
    QCOMPARE(country.toJson().value(u"languages"_s), QJsonValue(QJsonArray()));

    // The mixed-case id would come back changed if either direction lower-cased it.
    const WorldIPTVCategory category{u"Mixed"_s, u"Mixed Case"_s, 9};
    QCOMPARE(WorldIPTVCategory::fromJson(category.toJson()), std::optional<WorldIPTVCategory>(category));

    // The unknown key "extra" doesn't stop decoding, but it isn't kept, so it is gone when the
    // summary is written again.
    const auto summary = WorldIPTVSourceSummary::fromJson(
        parse(R"({"slug":"iptv-org","name":"Open","kind":"directory","channelCount":10,"streamCount":12,"extra":1})"));
    QVERIFY(summary);
    QVERIFY(!summary->lastSyncedAt);
    const QJsonObject written = summary->toJson();
    // A missing time is left out of the output rather than written as null.
    QVERIFY(!written.contains(u"lastSyncedAt"_s));
    QVERIFY(!written.contains(u"extra"_s));
    QCOMPARE(WorldIPTVSourceSummary::fromJson(written), summary);

    WorldIPTVSourceSummary synced = *summary;
    synced.lastSyncedAt = u"2026-03-01T09:15:02Z"_s;
    QCOMPARE(WorldIPTVSourceSummary::fromJson(synced.toJson()), std::optional<WorldIPTVSourceSummary>(synced));
    // Hashable over all fields: the summaries are distinct set members.
    const QSet<WorldIPTVSourceSummary> set{*summary, synced, synced};
    QCOMPARE(set.size(), 2);
}

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included at the
// end, after the class, for its meta-object code to be built.
NIMB_TEST_GUILESS_MAIN(TestWorldCountry)
#include "tst_world_country.moc"
