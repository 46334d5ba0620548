/*
 * Gives catalog countries, categories and sources their user-facing names, flags and symbols, and
 * converts them to and from JSON. Category texts and symbols come from one static table, region
 * names come from ICU, and flags are computed from the letters of the code. Reading wraps the
 * object in a NimbJson::Reader and passes it to WorldIPTVRecordReading; writing uses the same
 * keys, so a written record can be read back. The make factories normalise case but JSON reading
 * does not, so the lookups fold case again themselves.
 */
#include "WorldIPTVCountry.h"

#include "NimbJson.h"
#include "WorldIPTVRecordReading.h"
#include "NimbText.h"

#include <QHash>
#include <QTextBoundaryFinder>

#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <array>

namespace {

// One table row. The id must be lower-case ASCII: findCategory lower-cases only the id it is asked
// for and compares it as Latin-1, so a row with a capital letter would never match.
struct KnownCategory
{
    const char *id;
    const char *english;
    const char *turkish;
    const char *symbol; // nullptr: the default symbol
};

// The English and Turkish name of each known category go to nimbText as written here.
const std::array<KnownCategory, 29> &knownCategories()
{
    // Row order is what knownIDs returns. The array size must follow the number of rows: too many
    // fail to compile, while too few leave zeroed rows whose null id compares equal to an empty
    // id.
    static const std::array<KnownCategory, 29> table = {{
        {"news", "News", "Haber", "newspaper.fill"},
        {"sports", "Sports", "Spor", "sportscourt.fill"},
        {"movies", "Movies", "Sinema", "film.fill"},
        {"music", "Music", "Müzik", "music.note.tv.fill"},
        {"documentary", "Documentary", "Belgesel", "globe.europe.africa.fill"},
        {"kids", "Kids", "Çocuk", "face.smiling.fill"},
        {"animation", "Animation", "Animasyon", "face.smiling.fill"},
        {"entertainment", "Entertainment", "Eğlence", "sparkles.tv.fill"},
        {"general", "General", "Genel", nullptr},
        {"science", "Science", "Bilim", "atom"},
        {"education", "Education", "Eğitim", "book.fill"},
        {"business", "Business", "Ekonomi", "chart.line.uptrend.xyaxis"},
        {"comedy", "Comedy", "Komedi", "sparkles.tv.fill"},
        {"cooking", "Cooking", "Yemek", "fork.knife"},
        {"culture", "Culture", "Kültür", "theatermasks.fill"},
        {"family", "Family", "Aile", "figure.2.and.child.holdinghands"},
        {"lifestyle", "Lifestyle", "Yaşam", nullptr},
        {"series", "Series", "Dizi", "play.square.stack.fill"},
        {"travel", "Travel", "Gezi", "airplane"},
        {"weather", "Weather", "Hava Durumu", "cloud.sun.fill"},
        {"auto", "Auto", "Otomobil", "car.fill"},
        {"classic", "Classic", "Klasik", nullptr},
        {"legislative", "Parliament", "Meclis", "building.columns.fill"},
        {"outdoor", "Outdoor", "Doğa", "leaf.fill"},
        {"public", "Public", "Kamu", "building.columns.fill"},
        {"relax", "Relax", "Dinlenme", "moon.stars.fill"},
        {"religious", "Faith", "İnanç", nullptr},
        {"shop", "Shopping", "Alışveriş", nullptr},
        {"interactive", "Interactive", "Etkileşimli", nullptr},
    }};
    return table;
}

// Linear search that ignores the case of the id, so "News" finds the "news" row. The result points
// into the static table, so it stays valid and must not be deleted; nullptr means the id is
// unknown.
const KnownCategory *findCategory(const QString &id)
{
    const QString key = id.toLower();
    for (const KnownCategory &c : knownCategories()) {
        if (key == QLatin1String(c.id))
            return &c;
    }
    return nullptr;
}

QString knownName(const KnownCategory &c, NimbLanguage language)
{
    // The table holds UTF-8, and names such as "Müzik" would be garbled if read as Latin-1.
    return nimbText(QString::fromUtf8(c.english), QString::fromUtf8(c.turkish), language);
}

// First letter of each whitespace-separated word upper-case, the rest lower-case.
QString capitalizedWords(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool atWordStart = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Keep surrogate pairs together so letters outside the BMP change case too.
        const qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QString piece = text.mid(i, len);
        // Steps over the low surrogate already taken into piece; the loop's own increment does the
        // rest.
        i += len - 1;
        if (piece.at(0).isSpace()) {
            out += piece;
            atWordStart = true;
            continue;
        }
        // Only whitespace starts a new word, so "live-tv NEWS" becomes "Live-tv News". The case
        // change works on a string because one letter may become several, as "ß" becomes "SS"; the
        // reserved size is therefore only a hint.
        out += atWordStart ? piece.toUpper() : piece.toLower();
        atWordStart = false;
    }
    return out;
}

// Accepts upper-case letters only, so the caller must upper-case the code first.
bool isTwoAsciiLetters(const QString &code)
{
    if (code.size() != 2)
        return false;
    for (QChar ch : code) {
        if (ch < QLatin1Char('A') || ch > QLatin1Char('Z'))
            return false;
    }
    return true;
}

qsizetype graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // The finder starts at position 0 and returns -1 past the end. For "TR" it yields 1, 2, -1,
    // which counts 2; empty text counts 0.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// ICU's display name of a region in the given language; empty when ICU has none.
QString icuRegionName(const QString &region, const QString &languageTag)
{
    UErrorCode status = U_ZERO_ERROR;
    char displayLocale[ULOC_FULLNAME_CAPACITY] = {};
    int32_t parsed = 0;
    // ICU's display functions take a locale ID, not a language tag, so "pt-BR" has to become
    // "pt_BR" first. The parsed length is not examined, so a tag ICU understands only in part
    // still gives a locale.
    uloc_forLanguageTag(languageTag.toLatin1().constData(), displayLocale, sizeof displayLocale, &parsed, &status);
    if (U_FAILURE(status))
        return {};

    // uloc_getDisplayCountry reads the region out of a full locale ID, so the bare code gets the
    // undefined language in front: "TR" becomes "und_TR".
    const QByteArray localeID = "und_" + region.toLatin1();
    UChar buffer[256];
    status = U_ZERO_ERROR;
    const int32_t length = uloc_getDisplayCountry(localeID.constData(), displayLocale, buffer, 256, &status);
    // U_FAILURE is true for errors only, so a name ICU found through a fallback locale, which sets
    // a warning, is kept. A name too long for the buffer is an error and counts as no name.
    if (U_FAILURE(status) || length <= 0 || length > 256)
        return {};
    // The length is passed explicitly because a name that fills all 256 units has no terminating
    // zero.
    const QString name = QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer), length);
    // ICU echoes the code back when it knows no name for the region.
    if (name.compare(region, Qt::CaseInsensitive) == 0)
        return {};
    return name;
}

} // namespace

// MARK: - WorldIPTVCountry

WorldIPTVCountry WorldIPTVCountry::make(const QString &code, const QString &name, const QString &flag,
                                        const QStringList &languages, qint64 channelCount)
{
    return WorldIPTVCountry{code.toUpper(), name, flag.isEmpty() ? WorldIPTVCountryHelper::flag(code) : flag,
                            languages, channelCount};
}

QString WorldIPTVCountry::localizedName(NimbLanguage language) const
{
    // The namespace must be spelled out: inside the member, a plain localizedName would find the
    // member itself. The stored name serves as the fallback.
    return WorldIPTVCountryHelper::localizedName(code, name, language);
}

QString WorldIPTVCountry::shownFlag() const
{
    // make fills an empty flag, but a record read from JSON can still hold one, so the flag is
    // derived again here. The record is not changed, and toJson still writes the stored value.
    return flag.isEmpty() ? WorldIPTVCountryHelper::flag(code) : flag;
}

std::optional<WorldIPTVCountry> WorldIPTVCountry::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader r(object);
    // Caps the texts and cleans the name, but leaves the case of the code as read. On failure the
    // result is empty and the reader's first error goes to error, if given.
    return WorldIPTVRecordReading::country(r, error);
}

QJsonObject WorldIPTVCountry::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("code"), code);
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("flag"), flag);
    o.insert(QStringLiteral("languages"), QJsonArray::fromStringList(languages));
    o.insert(QStringLiteral("channelCount"), channelCount);
    return o;
}

// MARK: - WorldIPTVCategory

WorldIPTVCategory WorldIPTVCategory::make(const QString &id, const QString &name, qint64 channelCount)
{
    return WorldIPTVCategory{id.toLower(), name, channelCount};
}

QString WorldIPTVCategory::localizedName(NimbLanguage language) const
{
    // The table wins over the stored name, so a known category shows its translated name whatever
    // the record says.
    if (const KnownCategory *c = findCategory(id))
        return knownName(*c, language);
    return name;
}

QString WorldIPTVCategory::localizedName(const QString &id, const std::optional<QString> &fallback,
                                         NimbLanguage language)
{
    if (const KnownCategory *c = findCategory(id))
        return knownName(*c, language);
    if (fallback)
        return *fallback;
    // Reached only for an unknown id without a fallback: "LIVE events" gives "Live Events".
    return capitalizedWords(id.toLower());
}

QString WorldIPTVCategory::defaultSymbolName()
{
    return QStringLiteral("antenna.radiowaves.left.and.right");
}

QString WorldIPTVCategory::symbolName(const QString &id)
{
    const KnownCategory *c = findCategory(id);
    // Two cases end at the default symbol: an unknown id, and a known row without a symbol, such
    // as "general".
    if (c && c->symbol)
        return QString::fromLatin1(c->symbol);
    return defaultSymbolName();
}

QStringList WorldIPTVCategory::knownIDs()
{
    QStringList ids;
    for (const KnownCategory &c : knownCategories())
        ids.append(QString::fromLatin1(c.id));
    return ids;
}

std::optional<WorldIPTVCategory> WorldIPTVCategory::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader r(object);
    return WorldIPTVRecordReading::category(r, error);
}

QJsonObject WorldIPTVCategory::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("channelCount"), channelCount);
    return o;
}

// MARK: - WorldIPTVSourceSummary

std::optional<WorldIPTVSourceSummary> WorldIPTVSourceSummary::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader r(object);
    return WorldIPTVRecordReading::sourceSummary(r, error);
}

QJsonObject WorldIPTVSourceSummary::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("slug"), slug);
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("kind"), kind);
    o.insert(QStringLiteral("channelCount"), channelCount);
    o.insert(QStringLiteral("streamCount"), streamCount);
    // An unset time leaves the key out, which the reader accepts because this key is optional. A
    // set but empty text is still written, so the two stay distinct.
    if (lastSyncedAt)
        o.insert(QStringLiteral("lastSyncedAt"), *lastSyncedAt);
    return o;
}

size_t qHash(const WorldIPTVSourceSummary &s, size_t seed) noexcept
{
    // Covers the same fields as operator==, so equal summaries hash alike. has_value is mixed in
    // because an unset time and an empty one are unequal, yet value_or turns both into an empty
    // string.
    return qHashMulti(seed, s.slug, s.name, s.kind, s.channelCount, s.streamCount, s.lastSyncedAt.has_value(),
                      s.lastSyncedAt.value_or(QString()));
}

// MARK: - WorldIPTVCountryHelper

namespace WorldIPTVCountryHelper {

QString globeEmoji()
{
    return QString::fromUcs4(U"\U0001F30D", 1);
}

QString flag(const QString &code)
{
    const QString upper = code.toUpper();
    if (!isTwoAsciiLetters(upper))
        return globeEmoji();
    // The offset is the distance from 'A' (65) to the first regional indicator, U+1F1E6 (127462).
    // For "TR", 84 becomes 127481 (U+1F1F9) and 82 becomes 127479 (U+1F1F7), which are shown
    // together as one flag.
    const char32_t pair[2] = {char32_t(upper.at(0).unicode()) + 127397u, char32_t(upper.at(1).unicode()) + 127397u};
    return QString::fromUcs4(pair, 2);
}

QString localizedName(const QString &code, const QString &fallback, NimbLanguage language)
{
    const QString upper = code.toUpper();
    // Counts visible characters, not UTF-16 units. Unlike flag, this does not demand letters: a
    // code such as "12" goes on to ICU and gets the fallback if ICU has no name for it.
    if (upper == QLatin1String("INT") || graphemeCount(upper) != 2)
        return nimbText(QStringLiteral("International"), QStringLiteral("Uluslararası"), language);
    const QString name = icuRegionName(upper, language.rawValue());
    return name.isEmpty() ? fallback : name;
}

QString primaryCountryCode(NimbLanguage language, const QString &regionCode)
{
    const QString region = regionCode.toUpper();
    // Keeps the user's region when it is in the language's list, else takes the default. English
    // with "GB" gives "GB"; English with "TR" or an empty region gives "US". The lists are
    // upper-case, hence the upper-cased region.
    auto pick = [&region](const char *fallback, std::initializer_list<const char *> regions) {
        for (const char *r : regions) {
            if (region == QLatin1String(r))
                return region;
        }
        return QString::fromLatin1(fallback);
    };
    switch (language.code()) {
    case NimbLanguage::ar: return pick("AE", {"AE", "SA", "EG", "QA", "KW", "JO", "MA", "LB", "IQ"});
    case NimbLanguage::de: return pick("DE", {"DE", "AT", "CH"});
    case NimbLanguage::en: return pick("US", {"US", "GB", "CA", "AU", "NZ", "IE"});
    case NimbLanguage::es: return pick("ES", {"ES", "MX", "AR", "CO", "CL", "PE"});
    case NimbLanguage::fr: return pick("FR", {"FR", "BE", "CH", "CA"});
    case NimbLanguage::nl: return pick("NL", {"NL", "BE"});
    case NimbLanguage::zhHant: return pick("TW", {"TW", "HK", "MO"});
    // From here on each language has one fixed country and the region is ignored.
    case NimbLanguage::az: return QStringLiteral("AZ");
    case NimbLanguage::bg: return QStringLiteral("BG");
    case NimbLanguage::ca: return QStringLiteral("ES");
    case NimbLanguage::cs: return QStringLiteral("CZ");
    case NimbLanguage::da: return QStringLiteral("DK");
    case NimbLanguage::el: return QStringLiteral("GR");
    case NimbLanguage::fa: return QStringLiteral("IR");
    case NimbLanguage::fi: return QStringLiteral("FI");
    case NimbLanguage::he: return QStringLiteral("IL");
    case NimbLanguage::hi: return QStringLiteral("IN");
    case NimbLanguage::hr: return QStringLiteral("HR");
    case NimbLanguage::hu: return QStringLiteral("HU");
    case NimbLanguage::id: return QStringLiteral("ID");
    case NimbLanguage::it: return QStringLiteral("IT");
    case NimbLanguage::ja: return QStringLiteral("JP");
    case NimbLanguage::ko: return QStringLiteral("KR");
    case NimbLanguage::ms: return QStringLiteral("MY");
    case NimbLanguage::nb: return QStringLiteral("NO");
    case NimbLanguage::pl: return QStringLiteral("PL");
    case NimbLanguage::ptBR: return QStringLiteral("BR");
    case NimbLanguage::ptPT: return QStringLiteral("PT");
    case NimbLanguage::ro: return QStringLiteral("RO");
    case NimbLanguage::ru: return QStringLiteral("RU");
    case NimbLanguage::sk: return QStringLiteral("SK");
    case NimbLanguage::sv: return QStringLiteral("SE");
    case NimbLanguage::th: return QStringLiteral("TH");
    case NimbLanguage::tr: return QStringLiteral("TR");
    case NimbLanguage::uk: return QStringLiteral("UA");
    case NimbLanguage::vi: return QStringLiteral("VN");
    case NimbLanguage::zhHans: return QStringLiteral("CN");
    }
    // Reached only when the language code matches none of the cases above.
    return QStringLiteral("US");
}

QString primaryCountryCode(NimbLanguage language, const QLocale &locale)
{
    // The C locale (and any locale without a territory) has no region.
    const QString region = locale.territory() == QLocale::AnyTerritory
                               ? QString()
                               : QLocale::territoryToCode(locale.territory());
    // Passing a QString selects the overload above, so this does not call itself. An empty region
    // is in no list and leaves each language with its default country.
    return primaryCountryCode(language, region);
}

std::optional<QString> defaultUserCountryCode(NimbLanguage language, const QLocale &locale)
{
    const QString code = primaryCountryCode(language, locale);
    // Every code the function above can return has two letters, so with the present tables a value
    // is always set; a longer or empty entry there would come out as no country.
    if (code.size() == 2)
        return code;
    return std::nullopt;
}

} // namespace WorldIPTVCountryHelper
