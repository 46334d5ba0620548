/*
 * Finds the translation of an English text. Overrides from a user-loaded pack come first in any
 * language; then English and Turkish use the caller's own texts, and the other languages a catalog
 * merged from pack files in several folders. A catalog is asked by key, by exact text, and last by
 * templates whose placeholders capture the variable parts. Catalogs are read on first use, outside
 * the lock, and cached per language; a generation counter keeps a load that was overtaken by a
 * reload out of the cache. When nothing fits, the English text is returned.
 */
#include "NimbLocalizationStore.h"

#include "NimbBuildInfo.h"
#include "NimbBundle.h"
#include "NimbJson.h"
#include "NimbLZFSE.h"
#include "NimbPaths.h"
#include "NimbText.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

Q_LOGGING_CATEGORY(lcLocalization, "nimbkit.localization")

namespace {

using CompiledTemplate = NimbLocalizationStore::CompiledTemplate;

// The user-perceived characters (extended grapheme clusters) of a text, as the
// code-unit positions of their boundaries. Text made only of code points below
// U+0300 other than CR has one character per code unit (no combining marks, no
// surrogates, no CR LF pair there), so the boundary finder is skipped for it.
class Graphemes
{
public:
    // Keeps only positions, not the text, so an object is meaningful only together with the text
    // it was built from.
    explicit Graphemes(QStringView text) : m_size(text.size())
    {
        m_trivial = std::all_of(text.begin(), text.end(),
                                [](QChar c) { return c.unicode() < 0x300 && c != QLatin1Char('\r'); });
        if (m_trivial)
            return;
        // The bounds begin with 0, end with the text's length and ascend, which the binary search
        // in isBoundary needs. "e", U+0301, "x" gives {0, 2, 3}: three code units but two
        // characters.
        m_bounds.push_back(0);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
        // The finder returns -1 once it has passed the end, which stops the loop.
        for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
            m_bounds.push_back(at);
        if (m_bounds.back() != m_size)
            m_bounds.push_back(m_size);
    }

    // There is one boundary more than there are characters, hence the minus one: {0, 2, 3} counts
    // 2.
    qsizetype count() const { return m_trivial ? m_size : qsizetype(m_bounds.size()) - 1; }

    bool isBoundary(qsizetype position) const
    {
        if (m_trivial)
            return position >= 0 && position <= m_size;
        return std::binary_search(m_bounds.begin(), m_bounds.end(), position);
    }

    // Code-unit length of the first n characters (the whole text when shorter).
    qsizetype prefixEnd(qsizetype n) const
    {
        // Also keeps n within the bounds list for the lookup below.
        if (n >= count())
            return m_size;
        return m_trivial ? n : m_bounds[size_t(n)];
    }

    // Code-unit position where the last n characters begin (0 when shorter).
    qsizetype suffixStart(qsizetype n) const
    {
        if (n >= count())
            return 0;
        // Counts back from the final boundary: with {0, 2, 3} and n = 1 this reads index 1, so the
        // last character begins at 2.
        return m_trivial ? m_size - n : m_bounds[m_bounds.size() - 1 - size_t(n)];
    }

private:
    qsizetype m_size;
    bool m_trivial = true;
    std::vector<qsizetype> m_bounds;
};

qsizetype characterCount(QStringView text) { return Graphemes(text).count(); }

// Narrower than QChar::isDigit, which also accepts the digits of other scripts; placeholders are
// written with ASCII digits only.
bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Puts the captured values into the target pattern in a single pass, so text
// that a value brings in (a channel named "{1}") is never substituted again.
// "{n}" with n written without leading zeros and below the number of values is
// replaced; every other brace stays as written.
QString substitute(const QString &target, const QStringList &values)
{
    QString out;
    out.reserve(target.size() + 16 * values.size());
    qsizetype i = 0;
    while (i < target.size()) {
        if (target.at(i) == QLatin1Char('{')) {
            qsizetype j = i + 1;
            while (j < target.size() && isAsciiDigit(target.at(j)))
                ++j;
            const qsizetype digits = j - i - 1;
            // Nine digits at most, because 999999999 still fits an int and toInt cannot overflow.
            // "{0}" and "{10}" pass, "{01}" does not.
            if (digits > 0 && digits <= 9 && j < target.size() && target.at(j) == QLatin1Char('}')
                && (digits == 1 || target.at(i + 1) != QLatin1Char('0'))) {
                const int index = QStringView(target).sliced(i + 1, digits).toInt();
                if (index < values.size()) {
                    out += values.at(index);
                    // Continues behind the closing brace in the target, so the value just written
                    // to the output is not scanned.
                    i = j + 1;
                    continue;
                }
            }
        }
        // Copies just this one character and goes on with the next, so in "{{0}" the first brace
        // stays and "{0}" is still replaced.
        out += target.at(i);
        ++i;
    }
    return out;
}

// Matches the outer literals first, then splits what lies between them at the middle literals from
// left to right. For "Delete {0} from {1}?" and the text "Delete A from B?" the region is "A from
// B", the split is at " from ", and the values are "A" and "B".
std::optional<QString> applyTemplate(const CompiledTemplate &t, const QString &text, const Graphemes &chars)
{
    // A cheap early exit: a text with fewer characters than all literals together cannot contain
    // them side by side.
    if (chars.count() < t.literalWeight)
        return std::nullopt;
    const QString &first = t.sourceLiterals.constFirst();
    const QString &last = t.sourceLiterals.constLast();
    // The boundary test stops a literal ending in "e" from matching half of an "e" followed by a
    // combining accent, which would put the accent into the captured value.
    if (!text.startsWith(first) || !chars.isBoundary(first.size()))
        return std::nullopt;
    if (!text.endsWith(last) || !chars.isBoundary(text.size() - last.size()))
        return std::nullopt;
    const qsizetype regionStart = first.size();
    const qsizetype regionEnd = text.size() - last.size();
    // The two ends may overlap: "ab{0}ba" fits both ends of "aba", but the region would run from 2
    // to 1, and slicing needs a length that is not negative.
    if (regionEnd < regionStart)
        return std::nullopt;

    const QStringView region = QStringView(text).sliced(regionStart, regionEnd - regionStart);
    QStringList values;
    values.reserve(t.placeholderCount);
    qsizetype from = 0;
    for (int m = 1; m < t.placeholderCount; ++m) {
        const QString &middle = t.sourceLiterals.at(m);
        // An empty middle comes from adjacent placeholders such as "{0}{1}", where nothing tells
        // where one value ends and the next begins.
        if (middle.isEmpty())
            return std::nullopt;
        // The first occurrence that starts and ends between characters.
        qsizetype at = region.indexOf(middle, from);
        // Positions in the region are shifted by regionStart, because the boundaries were measured
        // on the whole text.
        while (at >= 0
               && !(chars.isBoundary(regionStart + at) && chars.isBoundary(regionStart + at + middle.size())))
            at = region.indexOf(middle, at + 1);
        if (at < 0)
            return std::nullopt;
        values.append(region.sliced(from, at - from).toString());
        from = at + middle.size();
    }
    // The last value takes all that is left, including further separators: "A from B from C"
    // splits into "A" and "B from C". Earlier splits are not tried again.
    values.append(region.sliced(from).toString());
    // Each placeholder must stand for something; an empty capture counts as no match, so the
    // caller can go on to another template.
    if (std::any_of(values.cbegin(), values.cend(), [](const QString &v) { return v.isEmpty(); }))
        return std::nullopt;
    return substitute(t.targetTemplate, values);
}

// All or nothing: a single value that is not a string rejects the whole object, which tells a flat
// file from a full pack. An empty object gives an empty map, not a failure.
std::optional<QMap<QString, QString>> flatStrings(const QJsonObject &object)
{
    QMap<QString, QString> out;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        out.insert(it.key(), it.value().toString());
    }
    return out;
}

// Takes the bytes by value, so cutting off the mark does not change the caller's copy. The error
// pointer may be null, as decodePackFile passes it.
std::optional<QJsonObject> parseObject(QByteArray bytes, QString *error)
{
    // Packs saved by some editors start with a UTF-8 byte order mark.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return NimbJson::parseObject(bytes, error);
}

bool isCompressedPack(const QString &path)
{
    // Only the part after the last dot counts, so "de.json.lzfse" is compressed and "de.json" is
    // not. The content is not examined.
    return QFileInfo(path).suffix().compare(QLatin1String("lzfse"), Qt::CaseInsensitive) == 0;
}

// Replaces the bytes of a pack file whose name ends in ".lzfse" by what they
// decompress to; false, with the decoder's reason, when they do not.
bool decompressIfCompressed(const QString &path, QByteArray &bytes, QString &error)
{
    if (!isCompressedPack(path))
        return true;
    NimbLZFSE::Result decompressed = NimbLZFSE::decode(bytes);
    // Only a complete result is accepted. On any other status the caller's bytes stay as they
    // were.
    if (decompressed.status != NimbLZFSE::Status::complete) {
        error = decompressed.error;
        return false;
    }
    bytes = std::move(decompressed.data);
    return true;
}

// The content of a pack file, or nothing when it is missing, unreadable or does
// not decompress. Only the last is logged: a missing file is the usual case, and
// a damaged compressed pack is one its translator would otherwise never hear of.
std::optional<QByteArray> readPackFile(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // readAll gives back whatever it got when reading fails midway, so the error has to be asked
    // for separately or a truncated pack would go on to the decoder.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    QString error;
    if (!decompressIfCompressed(path, bytes, error)) {
        qCWarning(lcLocalization).noquote() << "skipped the language pack" << path << "-" << error;
        return std::nullopt;
    }
    return bytes;
}

// Puts the templates with the most literal text first, since the first match wins. "Delete {0}
// from {1}?" (14 literal characters) has to come before "Delete {0}?" (8), which would swallow "A
// from B" as one value. Equal weights keep the order in which they were added.
void sortBucket(QList<CompiledTemplate> &bucket)
{
    std::stable_sort(bucket.begin(), bucket.end(),
                     [](const CompiledTemplate &a, const CompiledTemplate &b) { return a.literalWeight > b.literalWeight; });
}

// The pack folders after the registered ones, the winning one first.
QStringList fixedCandidateDirectories()
{
    QStringList directories{NimbLocalizationStore::customLanguagePacksDirectory()};
    if (const auto resources = NimbBundle::main().resourceDirectory)
        directories.append(*resources + QStringLiteral("/Localizations"));
    directories.append(NimbLocalizationStore::sharedSuiteLocalizationsDirectory());
    // The kit's own packs in its source tree; absent on installed systems.
    directories.append(QStringLiteral(NIMB_SOURCE_DIR "/Sources/NimbKit/Resources/Localizations"));
    return directories;
}

// Hands the old content to the caller, who can let it be destroyed after the lock is released; the
// container is left freshly constructed.
template <typename Container> Container takeAll(Container &container)
{
    Container taken;
    std::swap(taken, container);
    return taken;
}

} // namespace

// ---- NimbLocalizationPack ----

std::optional<NimbLocalizationPack> NimbLocalizationPack::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader r(object);
    NimbLocalizationPack pack;
    pack.code = r.value<QString>(QStringLiteral("code"), QString());
    pack.nativeName = r.value<QString>(QStringLiteral("nativeName"), QString());
    pack.englishName = r.value<QString>(QStringLiteral("englishName"), QString());
    pack.isRTL = r.value<bool>(QStringLiteral("isRTL"), false);
    pack.strings = r.value<QMap<QString, QString>>(QStringLiteral("strings"), {});
    pack.templates = r.value<QMap<QString, QString>>(QStringLiteral("templates"), {});
    // Asked once after all fields have been read, so a single check covers every one of them. The
    // error pointer may be null.
    if (!r.ok()) {
        if (error)
            *error = r.error();
        return std::nullopt;
    }
    return pack;
}

// Writes the same six names that fromJson reads; a name changed on one side has to change on the
// other.
QJsonObject NimbLocalizationPack::toJson() const
{
    const auto object = [](const QMap<QString, QString> &map) {
        QJsonObject o;
        for (auto it = map.begin(); it != map.end(); ++it)
            o.insert(it.key(), it.value());
        return o;
    };
    return QJsonObject{
        {QStringLiteral("code"), code},
        {QStringLiteral("nativeName"), nativeName},
        {QStringLiteral("englishName"), englishName},
        {QStringLiteral("isRTL"), isRTL},
        {QStringLiteral("strings"), object(strings)},
        {QStringLiteral("templates"), object(templates)},
    };
}

// ---- NimbLocalizationPackError ----

namespace {

struct ErrorTexts
{
    const char *en; // %1 is the file name, %2 the system's, the decoder's or the JSON reader's message
    const char *tr;
};

ErrorTexts errorTexts(NimbLocalizationPackError::Kind kind)
{
    switch (kind) {
    case NimbLocalizationPackError::Kind::unreadable:
        return {"The language file “%1” could not be read: %2", "“%1” dil dosyası okunamadı: %2"};
    case NimbLocalizationPackError::Kind::decompressionFailed:
        return {"The compressed language file “%1” could not be decompressed: %2",
                "“%1” sıkıştırılmış dil dosyası açılamadı: %2"};
    // Leaves the switch for the text at the end, which also serves a value outside the enum. With
    // no default label, compilers can warn when a new Kind is not handled here.
    case NimbLocalizationPackError::Kind::invalidPack:
        break;
    }
    return {"The language file “%1” is not a valid language pack: %2",
            "“%1” dil dosyası geçerli bir dil paketi değil: %2"};
}

QString fillErrorText(const QString &text, const QString &path, const QString &detail)
{
    // Both arguments go into a single arg call, which replaces them in one pass. With two chained
    // calls, a file name containing "%2" would be filled with the detail.
    return text.arg(QFileInfo(path).fileName(), detail);
}

} // namespace

NimbLocalizationPackError::NimbLocalizationPackError(Kind kind, QString path, QString detail)
    : kind(kind), path(std::move(path)), detail(std::move(detail))
{
    // Built without nimbText: the error may be made where the store is busy.
    const ErrorTexts texts = errorTexts(kind);
    // Uses this-> because the parameters share the members' names and have already been moved
    // from.
    m_what = fillErrorText(QString::fromUtf8(texts.en), this->path, this->detail).toUtf8();
}

QString NimbLocalizationPackError::description(NimbLanguage language) const
{
    const ErrorTexts texts = errorTexts(kind);
    // The text is translated while it still holds %1 and %2, and filled afterwards, so a pack can
    // have one entry for it whatever the file is called.
    return fillErrorText(nimbText(QString::fromUtf8(texts.en), QString::fromUtf8(texts.tr), language), path, detail);
}

// ---- CompiledTemplate ----

std::optional<CompiledTemplate> CompiledTemplate::compile(const QString &source, const QString &target)
{
    // Placeholders must appear as {0}, {1}, {2} in rising order, since each search starts behind
    // the one before. "Delete {0} from {1}?" gives the literals "Delete ", " from " and "?", a
    // count of 2 and a weight of 14. A number out of turn stays part of a literal.
    CompiledTemplate t;
    qsizetype position = 0;
    for (int n = 0;; ++n) {
        const QString placeholder = QLatin1Char('{') + QString::number(n) + QLatin1Char('}');
        const qsizetype at = source.indexOf(placeholder, position);
        if (at < 0)
            break;
        t.sourceLiterals.append(source.mid(position, at - position));
        position = at + placeholder.size();
        t.placeholderCount = n + 1;
    }
    if (t.placeholderCount == 0)
        return std::nullopt;
    // The text after the last placeholder, perhaps empty. It makes the literals one more than the
    // placeholders, which the matching relies on.
    t.sourceLiterals.append(source.mid(position));
    for (const QString &literal : std::as_const(t.sourceLiterals))
        t.literalWeight += int(characterCount(literal));
    // Too little fixed text would match almost anything: "{0}!" has weight 1 and would fit nearly
    // every text that ends in an exclamation mark.
    if (t.literalWeight < 2)
        return std::nullopt;
    // Kept as written. Unlike the source, a translation may reorder, repeat or leave out the
    // numbers, because substitute looks up each one by index.
    t.targetTemplate = target;
    return t;
}

std::optional<QString> CompiledTemplate::apply(const QString &text) const
{
    // Protects values that were not made by compile: a default-constructed template has no
    // literals, and the matching reads the first and last of them.
    if (placeholderCount < 1 || sourceLiterals.size() != placeholderCount + 1)
        return std::nullopt;
    return applyTemplate(*this, text, Graphemes(text));
}

// ---- LoadedLanguageCatalog ----

NimbLocalizationStore::LoadedLanguageCatalog
NimbLocalizationStore::LoadedLanguageCatalog::build(QHash<QString, QString> strings,
                                                    const QMap<QString, QString> &templates)
{
    LoadedLanguageCatalog catalog;
    catalog.strings = std::move(strings);
    for (auto it = templates.begin(); it != templates.end(); ++it) {
        // An empty translation means not translated, so it must not hide the English text.
        if (it.value().isEmpty())
            continue;
        auto compiled = CompiledTemplate::compile(it.key(), it.value());
        if (!compiled)
            continue;
        const QString &first = compiled->sourceLiterals.constFirst();
        const QString &last = compiled->sourceLiterals.constLast();
        const Graphemes firstChars(first);
        // The bucket key is the first three characters, or both when the literal has just two;
        // "Delete " goes under "Del". The key is cut before append moves the template that first
        // refers to.
        if (firstChars.count() >= 2) {
            catalog.byPrefix[first.left(firstChars.prefixEnd(3))].append(std::move(*compiled));
            continue;
        }
        const Graphemes lastChars(last);
        // Used when the start is too short to serve as a key: "{0} files" goes under "les". A
        // template with fewer than two characters at both ends gets no bucket and takes no part in
        // lookups.
        if (lastChars.count() >= 2)
            catalog.bySuffix[last.mid(lastChars.suffixStart(3))].append(std::move(*compiled));
    }
    // Sorted once here, so lookups can stop at the first template that fits.
    for (auto &bucket : catalog.byPrefix)
        sortBucket(bucket);
    for (auto &bucket : catalog.bySuffix)
        sortBucket(bucket);
    return catalog;
}

// Keys and English texts share one map, so a pack may use either as its entry name; the key is
// tried first. An empty stored value counts as absent.
std::optional<QString> NimbLocalizationStore::LoadedLanguageCatalog::lookup(const QString &key, const QString &en) const
{
    if (!key.isEmpty()) {
        const QString byKey = strings.value(key);
        if (!byKey.isEmpty())
            return byKey;
    }
    const QString byText = strings.value(en);
    if (!byText.isEmpty())
        return byText;
    if (byPrefix.isEmpty() && bySuffix.isEmpty())
        return std::nullopt;

    // Computed once and shared by every template tried below, instead of once per template as
    // CompiledTemplate::apply does.
    const Graphemes chars(en);
    // A stored template has at least two literal characters and needs at least one captured
    // character, so shorter texts cannot match.
    if (chars.count() < 3)
        return std::nullopt;
    const auto tryBucket = [&](const QHash<QString, QList<CompiledTemplate>> &buckets,
                               const QString &bucketKey) -> std::optional<QString> {
        const auto found = buckets.constFind(bucketKey);
        if (found == buckets.constEnd())
            return std::nullopt;
        for (const CompiledTemplate &t : *found)
            if (auto result = applyTemplate(t, en, chars))
                return result;
        return std::nullopt;
    };
    // Three characters before two, and starts before ends. Two-character keys hold the templates
    // whose literal is exactly that long: for "x/{0}" the text "x/abc" misses under "x/a" and is
    // found under "x/".
    for (qsizetype n : {3, 2})
        if (auto result = tryBucket(byPrefix, en.left(chars.prefixEnd(n))))
            return result;
    for (qsizetype n : {3, 2})
        if (auto result = tryBucket(bySuffix, en.mid(chars.suffixStart(n))))
            return result;
    return std::nullopt;
}

// ---- pack files ----

std::optional<NimbLocalizationStore::PackFileContents> NimbLocalizationStore::decodePackFile(const QByteArray &bytes)
{
    const auto object = parseObject(bytes, nullptr);
    if (!object)
        return std::nullopt;
    // The pack must also have content. An object that reads as a pack without strings or templates
    // gets a second chance as a flat map below.
    if (const auto pack = NimbLocalizationPack::fromJson(*object);
        pack && (!pack->strings.isEmpty() || !pack->templates.isEmpty()))
        return PackFileContents{pack->strings, pack->templates};
    if (auto flat = flatStrings(*object))
        return PackFileContents{std::move(*flat), {}};
    return std::nullopt;
}

QHash<QString, QString> NimbLocalizationStore::decodeOverrideFile(const QByteArray &bytes, const QString &path)
{
    QString error;
    const auto object = parseObject(bytes, &error);
    if (!object)
        throw NimbLocalizationPackError(NimbLocalizationPackError::Kind::invalidPack, path, error);
    QMap<QString, QString> strings;
    // Tries the flat form first, the reverse of decodePackFile. A full pack written by toJson
    // cannot pass as flat, because its "strings" entry is an object. Only the strings of a pack
    // are taken over; its templates are not used for overrides.
    if (auto flat = flatStrings(*object)) {
        strings = std::move(*flat);
    } else if (auto pack = NimbLocalizationPack::fromJson(*object, &error)) {
        strings = std::move(pack->strings);
    } else {
        throw NimbLocalizationPackError(NimbLocalizationPackError::Kind::invalidPack, path, error);
    }
    QHash<QString, QString> out;
    out.reserve(strings.size());
    for (auto it = strings.begin(); it != strings.end(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

NimbLocalizationStore::LoadedLanguageCatalog NimbLocalizationStore::loadCatalogFromDisk(const QString &code,
                                                                                        const QStringList &directories)
{
    QHash<QString, QString> strings;
    QMap<QString, QString> templates;
    // The compressed name comes first, and a folder contributes one file only. If the compressed
    // file is missing or cannot be decoded, the plain one gets its turn.
    const QStringList names{code + QStringLiteral(".json.lzfse"), code + QStringLiteral(".json")};
    // The last folder first, so that earlier folders overwrite its entries.
    for (auto dir = directories.crbegin(); dir != directories.crend(); ++dir) {
        for (const QString &name : names) {
            const auto bytes = readPackFile(*dir + QLatin1Char('/') + name);
            if (!bytes)
                continue;
            const auto contents = decodePackFile(*bytes);
            if (!contents)
                continue;
            // Blank entries are skipped, so an unfinished pack in a winning folder does not erase
            // the translation from a folder with lower priority.
            for (auto it = contents->strings.begin(); it != contents->strings.end(); ++it)
                if (!it.value().isEmpty())
                    strings.insert(it.key(), it.value());
            for (auto it = contents->templates.begin(); it != contents->templates.end(); ++it)
                if (!it.value().isEmpty())
                    templates.insert(it.key(), it.value());
            // Reached only after a file was decoded and merged, which ends the search in this
            // folder but not in the others.
            break;
        }
    }
    if (strings.isEmpty() && templates.isEmpty())
        return {};
    return LoadedLanguageCatalog::build(std::move(strings), templates);
}

// ---- the store ----

NimbLocalizationStore &NimbLocalizationStore::shared()
{
    // Never destroyed: threads may still look texts up while the process exits.
    static NimbLocalizationStore *store = new NimbLocalizationStore;
    return *store;
}

NimbLocalizationStore::NimbLocalizationStore(QStringList searchDirectories)
{
    // Keeps the given order, in which earlier folders win. Paths are standardized before the
    // comparison, so two spellings of one folder can be recognized as the same.
    for (const QString &dir : std::as_const(searchDirectories)) {
        const QString path = NimbPaths::standardizedPath(dir);
        if (!path.isEmpty() && !m_extraSearchDirectories.contains(path))
            m_extraSearchDirectories.append(path);
    }
}

QString NimbLocalizationStore::resolve(const QString &key, const QString &en, const QString &tr,
                                       NimbLanguage language) const
{
    {
        // Held only while the overrides are read. It has to be released before catalog() is
        // called, because that function takes m_lock itself.
        std::lock_guard locker(m_lock);
        if (!m_customOverrides.isEmpty()) {
            if (!key.isEmpty()) {
                const QString byKey = m_customOverrides.value(key);
                if (!byKey.isEmpty())
                    return byKey;
            }
            const QString byText = m_customOverrides.value(en);
            if (!byText.isEmpty())
                return byText;
        }
    }
    // Comes after the overrides, so a custom pack can also reword the English and Turkish texts.
    // These two languages are answered from the arguments and read no pack files.
    if (language == NimbLanguage::en)
        return en;
    if (language == NimbLanguage::tr)
        return tr.isEmpty() ? en : tr;
    if (auto found = catalog(language)->lookup(key, en))
        return *found;
    // One step to the related language before English: a text missing in pt-PT is looked up in
    // pt-BR. The parent's catalog is loaded only when it is needed.
    if (const auto parent = language.fallbackParent())
        if (auto found = catalog(*parent)->lookup(key, en))
            return *found;
    return en;
}

QString NimbLocalizationStore::string(const QString &key, const QString &en, const QString &tr,
                                      NimbLanguage language) const
{
    return resolve(key, en, tr, language);
}

void NimbLocalizationStore::preloadIfNeeded(NimbLanguage language) const
{
    if (language == NimbLanguage::en || language == NimbLanguage::tr)
        return;
    // The result is dropped on purpose; the call is made for the cache entry it leaves behind.
    catalog(language);
}

std::shared_ptr<const NimbLocalizationStore::LoadedLanguageCatalog> NimbLocalizationStore::catalog(NimbLanguage language) const
{
    const size_t index = language.code();
    QStringList extras;
    quint64 generation = 0;
    {
        std::lock_guard locker(m_lock);
        // Returns a shared pointer, so a catalog in use stays alive when a reload empties the
        // cache meanwhile.
        if (m_loadedCatalogs[index])
            return m_loadedCatalogs[index];
        // Copies what the load needs, so files can be read without holding the lock and other
        // lookups are not held up by the disk.
        extras = m_extraSearchDirectories;
        generation = m_generation;
    }
    // Two threads may load the same language at once; both results are usable, and the later one
    // stays in the cache. A language without packs gets an empty catalog, which is cached too, so
    // its folders are not searched on each lookup.
    auto loaded = std::make_shared<const LoadedLanguageCatalog>(
        loadCatalogFromDisk(language.rawValue(), extras + fixedCandidateDirectories()));
    std::lock_guard locker(m_lock);
    // A reload or a newly registered folder since the load began makes it outdated
    // for the cache; this one lookup still uses it.
    if (generation == m_generation)
        m_loadedCatalogs[index] = loaded;
    return loaded;
}

void NimbLocalizationStore::registerSearchDirectory(const QString &directory)
{
    const QString path = NimbPaths::standardizedPath(directory);
    // Declared before the lock guard and therefore destroyed after it, so old catalogs are freed
    // once the lock is released.
    CatalogCache discarded;
    std::lock_guard locker(m_lock);
    // Goes to the front, so the folder registered last wins over earlier ones. A folder already in
    // the list keeps its place.
    if (!path.isEmpty() && !m_extraSearchDirectories.contains(path))
        m_extraSearchDirectories.prepend(path);
    discarded = takeAll(m_loadedCatalogs);
    // Marks loads in progress as outdated: one that began at generation 4 finds 5 when it finishes
    // and does not enter the cache.
    ++m_generation;
}

// Reads, decompresses and decodes the whole file before it touches the store, so any exception
// leaves the previous overrides in force.
void NimbLocalizationStore::loadJSONPack(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        throw NimbLocalizationPackError(NimbLocalizationPackError::Kind::unreadable, path,
                                        info.exists() ? QStringLiteral("not a file") : QStringLiteral("no such file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw NimbLocalizationPackError(NimbLocalizationPackError::Kind::unreadable, path, file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw NimbLocalizationPackError(NimbLocalizationPackError::Kind::unreadable, path, file.errorString());
    // The error string lives only within this if statement; its text is passed on as the detail of
    // the exception.
    if (QString error; !decompressIfCompressed(path, bytes, error))
        throw NimbLocalizationPackError(NimbLocalizationPackError::Kind::decompressionFailed, path, error);
    QHash<QString, QString> overrides = decodeOverrideFile(bytes, path);
    std::lock_guard locker(m_lock);
    // The new overrides replace the old ones entirely; they are not merged. The old map ends up in
    // the local variable, which was declared before the lock guard and is freed after it. Cached
    // catalogs stay valid, as overrides are kept apart from them.
    m_customOverrides.swap(overrides);
}

void NimbLocalizationStore::clearCustomPack()
{
    QHash<QString, QString> discarded;
    std::lock_guard locker(m_lock);
    // Moved out under the lock and destroyed after it is released.
    discarded = takeAll(m_customOverrides);
}

// Reads nothing itself: each language is loaded again at its next lookup. Custom overrides and
// registered folders are kept.
void NimbLocalizationStore::reloadCatalogs()
{
    CatalogCache discarded;
    std::lock_guard locker(m_lock);
    discarded = takeAll(m_loadedCatalogs);
    ++m_generation;
}

QStringList NimbLocalizationStore::extraSearchDirectories() const
{
    std::lock_guard locker(m_lock);
    return m_extraSearchDirectories;
}

QStringList NimbLocalizationStore::candidateDirectories() const
{
    // The same order that catalog() searches, with the winning folder first.
    return extraSearchDirectories() + fixedCandidateDirectories();
}

QString NimbLocalizationStore::sharedSuiteLocalizationsDirectory()
{
    return NimbPaths::suiteDirectory() + QStringLiteral("/Localizations");
}

QString NimbLocalizationStore::customLanguagePacksDirectory()
{
    // Lies inside the shared folder but is searched as a candidate of its own, because pack files
    // are looked for directly in each folder and not in its subfolders.
    return sharedSuiteLocalizationsDirectory() + QStringLiteral("/Custom");
}
