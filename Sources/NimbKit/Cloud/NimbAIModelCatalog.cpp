/*
 * Turns the bytes of a model catalog into records, answers lookups and filters over them, and
 * writes them back as JSON. Each record type has one field list, fill, which readRecord runs over
 * a reader; nested and nestedList use readRecord again for the records inside. Decoding tries the
 * simdjson reader first and starts over with the Qt reader when that gives up, so both must accept
 * the same keys and types. Equality and hashing of the text records work on normalised text and
 * have to change together.
 */
#include "NimbAIModelCatalog.h"

#include "NimbJson.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <simdjson.h>

#include <sys/mman.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Compares by canonical equivalence: "é" as the single code point U+00E9 equals "e" followed by
// the combining accent U+0301. The plain comparison comes first because it spares identical texts
// the normalising.
bool sameText(const QString &a, const QString &b)
{
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

// Two absent texts are equal, but an absent text differs from an empty one. The dereference is
// reached only when both sides hold a value.
bool sameText(const std::optional<QString> &a, const std::optional<QString> &b)
{
    return a.has_value() == b.has_value() && (!a || sameText(*a, *b));
}

// Compares position by position, so the same texts in another order make a different list.
bool sameList(const QStringList &a, const QStringList &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!sameText(a[i], b[i]))
            return false;
    }
    return true;
}

// As with the optional texts, an absent list is not equal to an empty one.
bool sameList(const std::optional<QStringList> &a, const std::optional<QStringList> &b)
{
    return a.has_value() == b.has_value() && (!a || sameList(*a, *b));
}

// Normalises before hashing because sameText does so before comparing; hashing the raw text would
// give two equal texts different hashes.
size_t hashText(const QString &text, size_t seed)
{
    return qHash(text.normalized(QString::NormalizationForm_C), seed);
}

// Each text's hash becomes the seed of the next, so order counts as it does in sameList. The
// length is mixed in last.
size_t hashList(const QStringList &list, size_t seed)
{
    for (const QString &text : list)
        seed = hashText(text, seed);
    return qHashMulti(seed, list.size());
}

// ---- Reading ----
//
// Every record is read by one field list (fill) over either of two readers:
// NimbJson::Reader over Qt's JSON tree, the strict reference, or FastReader
// straight over a simdjson document. The fast reader only has to agree with
// the reference on documents that read: at its first doubt or error it gives
// up, and the whole document is read again by the reference, whose error text
// is the one reported.

// simdjson's nesting limit, well below Qt's: deeper documents take the reference.
constexpr size_t kFastMaxDepth = 64;

// Offers the same calls as TreeReader, so one fill serves both. It holds only a view into the
// simdjson document, which must outlive it. A failure sticks: later lookups then return nothing,
// so the rest of a fill runs through without effect and finish drops the record.
class FastReader
{
public:
    using Object = simdjson::dom::object;
    using Array = simdjson::dom::array;

    explicit FastReader(Object object) : m_object(object) {}

    bool ok() const { return m_ok; }
    // Here only so that the shared templates compile; fail throws its message away, and the
    // reference reader produces the one that is reported.
    QString error() const { return {}; }
    void fail(const QString &) { m_ok = false; }

    // Absent and null both fail the reader here; a value of the wrong type fails it inside
    // convert.
    template <typename T> std::optional<T> required(QLatin1StringView key)
    {
        const std::optional<simdjson::dom::element> value = find(key);
        if (!value)
            m_ok = false;
        return value ? convert<T>(*value) : std::nullopt;
    }

    // Only absent or null counts as missing. With "license": null the result is empty and the
    // reader stays ok, while "license": 5 fails it.
    template <typename T> std::optional<T> optional(QLatin1StringView key)
    {
        const std::optional<simdjson::dom::element> value = find(key);
        return value ? convert<T>(*value) : std::nullopt;
    }

    // Ignores the error pointer, so decode may pass null.
    template <typename Record> std::optional<Record> finish(Record value, QString *) const
    {
        return m_ok ? std::optional<Record>(std::move(value)) : std::nullopt;
    }

    // Returns false both for an element that is no object and for a callback that asked to stop;
    // nestedList tells the two apart by whether the reader has already failed.
    template <typename Each> static bool forEachObject(Array array, Each &&each)
    {
        for (const simdjson::dom::element element : array) {
            if (element.type() != simdjson::dom::element_type::OBJECT)
                return false;
            if (!each(Object(element.get_object().value_unsafe())))
                return false;
        }
        return true;
    }

private:
    // The value under `key`, the last one when the key repeats (as Qt reads
    // it); nothing when absent or null, or once the reading failed.
    std::optional<simdjson::dom::element> find(QLatin1StringView key) const
    {
        if (!m_ok)
            return std::nullopt;
        const std::string_view wanted(key.data(), size_t(key.size()));
        std::optional<simdjson::dom::element> found;
        // Runs through all fields without an early exit, as the last of several equal keys has to
        // win; simdjson's own lookup would return the first.
        for (const simdjson::dom::key_value_pair field : m_object) {
            if (field.key == wanted)
                found = field.value;
        }
        // Checked after the loop because the last value decides: {"a": 1, "a": null} reads as
        // absent.
        if (found && found->type() == simdjson::dom::element_type::NULL_VALUE)
            return std::nullopt;
        return found;
    }

    static QString text(simdjson::dom::element value)
    {
        // The bytes lie in the parser's buffer, and fromUtf8 copies them, which is what lets the
        // records outlive the parser. Callers check for a string first, as the unchecked access
        // requires.
        const std::string_view bytes = value.get_string().value_unsafe();
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    }

    // A number as Qt's tree gives it to toDouble(); zero and subnormal doubles
    // never get here (see fastDocumentIsPlain).
    static std::optional<double> number(simdjson::dom::element value)
    {
        // simdjson reports UINT64 only for integers too large for a signed 64-bit value. Large
        // integers are rounded to the nearest double here, so convert goes back to the exact value
        // for qint64.
        switch (value.type()) {
        case simdjson::dom::element_type::INT64:
            return double(value.get_int64().value_unsafe());
        case simdjson::dom::element_type::UINT64:
            return double(value.get_uint64().value_unsafe());
        case simdjson::dom::element_type::DOUBLE:
            return value.get_double().value_unsafe();
        default:
            return std::nullopt;
        }
    }

    // Converts by exact type with no coercion: the text "5" is not a number and 1 is not a bool. A
    // mismatch fails the reader, for optional keys too.
    template <typename T> std::optional<T> convert(simdjson::dom::element value)
    {
        std::optional<T> out;
        using simdjson::dom::element_type;
        if constexpr (std::is_same_v<T, QString>) {
            if (value.type() == element_type::STRING)
                out = text(value);
        } else if constexpr (std::is_same_v<T, bool>) {
            if (value.type() == element_type::BOOL)
                out = value.get_bool().value_unsafe();
        } else if constexpr (std::is_same_v<T, double>) {
            out = number(value);
        } else if constexpr (std::is_same_v<T, qint64>) {
            // NimbJson's integer rule: whole, finite and in range as a double,
            // then the exact integer when the text was one.
            if (const std::optional<double> d = number(value)) {
                // The upper bound is exclusive because 2^63 is a double but no qint64, so casting
                // it would overflow. 3.0 reads as 3 and 3.5 is refused. 9007199254740993 keeps its
                // last digit because the INT64 branch takes the integer itself, not the rounded
                // double. The largest qint64 rounds up to 2^63 and is therefore refused.
                if (std::isfinite(*d) && std::floor(*d) == *d && *d >= -9.2233720368547758e18 && *d < 9.2233720368547758e18)
                    out = value.type() == element_type::INT64 ? value.get_int64().value_unsafe() : qint64(*d);
            }
        } else if constexpr (std::is_same_v<T, QStringList>) {
            if (value.type() == element_type::ARRAY) {
                QStringList list;
                list.reserve(qsizetype(Array(value.get_array().value_unsafe()).size()));
                for (const simdjson::dom::element item : Array(value.get_array().value_unsafe())) {
                    // One element that is no string refuses the whole list; no shortened list is
                    // returned.
                    if (item.type() != element_type::STRING)
                        return fail();
                    list.append(text(item));
                }
                out = std::move(list);
            }
        } else if constexpr (std::is_same_v<T, Object>) {
            if (value.type() == element_type::OBJECT)
                out = value.get_object().value_unsafe();
        } else if constexpr (std::is_same_v<T, Array>) {
            if (value.type() == element_type::ARRAY)
                out = value.get_array().value_unsafe();
        } else {
            // The condition depends on T, so it fires only when this branch is instantiated for an
            // unsupported type.
            static_assert(sizeof(T) == 0, "no fast reading for this type");
        }
        // The common exit for type mismatches: the branches above just leave the result empty, and
        // the failure is recorded here.
        if (!out)
            m_ok = false;
        return out;
    }

    // Returns nullopt so that the list loop can record the failure and leave in one statement.
    std::nullopt_t fail()
    {
        m_ok = false;
        return std::nullopt;
    }

    // A handle into the parser's document, not a copy of it.
    Object m_object;
    bool m_ok = true;
};

// The reference reader's view of objects and arrays, named as FastReader's.
struct TreeReader : NimbJson::Reader
{
    using Object = QJsonObject;
    using Array = QJsonArray;
    using NimbJson::Reader::Reader;

    // Takes the key type FastReader takes and converts it for the base class, which lets the fill
    // functions be written once.
    template <typename T> std::optional<T> required(QLatin1StringView key)
    {
        return NimbJson::Reader::required<T>(QString(key));
    }
    template <typename T> std::optional<T> optional(QLatin1StringView key)
    {
        return NimbJson::Reader::optional<T>(QString(key));
    }

    // Follows the contract of FastReader::forEachObject: false for a non-object element or a
    // callback that stopped.
    template <typename Each> static bool forEachObject(const Array &array, Each &&each)
    {
        for (const QJsonValue &element : array) {
            if (!element.isObject())
                return false;
            if (!each(element.toObject()))
                return false;
        }
        return true;
    }
};

// Takes the reader by value, so each record starts with a failure state of its own. The record is
// filled to the end even after an error, and finish decides whether it is handed out. The fill
// functions are defined further down and are found through the record's namespace, so a new one
// belongs in the same namespace as its record.
template <typename Record, typename R> std::optional<Record> readRecord(R reader, QString *error)
{
    Record out;
    fill(reader, out);
    return reader.finish(std::move(out), error);
}

// A nested record under `key`: required or optional as asked, its error
// reported with the key in front.
template <typename Record, typename R>
std::optional<Record> nested(R &reader, QLatin1StringView key, bool required)
{
    using Object = typename R::Object;
    // The flag only decides what a missing key means. When a required one is absent the reader has
    // failed by the time the empty result is returned; an optional one leaves it ok.
    const auto object = required ? reader.template required<Object>(key) : reader.template optional<Object>(key);
    if (!object)
        return std::nullopt;
    QString error;
    auto record = readRecord<Record>(R(*object), &error);
    // A malformed record fails the outer reader even when the key was optional. Each level puts
    // its own key in front, so the error text grows into a path such as "pricing." followed by the
    // inner message.
    if (!record)
        reader.fail(QString(key) + QStringLiteral(".") + error);
    return record;
}

// A required array of records under `key`; the first bad element fails it.
template <typename Record, typename R>
QList<Record> nestedList(R &reader, QLatin1StringView key)
{
    QList<Record> out;
    const auto array = reader.template required<typename R::Array>(key);
    if (!array)
        return out;
    // Room for all elements up front, as each one is expected to give one record.
    out.reserve(qsizetype(array->size()));
    const bool whole = R::forEachObject(*array, [&](const typename R::Object &object) {
        QString error;
        auto record = readRecord<Record>(R(object), &error);
        if (!record) {
            // The size of the list is the index of the failing element, since those before it were
            // appended: a failure after two good models is reported as "models[2].". The inner
            // error is inserted last, so a percent sign and digit inside it are not taken for a
            // placeholder.
            reader.fail(QStringLiteral("%1[%2].%3").arg(key).arg(out.size()).arg(error));
            return false;
        }
        out.append(std::move(*record));
        return true;
    });
    // Two causes end up here. A record that failed has already failed the reader with its own
    // message; an element that was no object has not, so only that case gets one here.
    if (!whole) {
        if (reader.ok())
            reader.fail(QStringLiteral("%1[%2]: expected object").arg(key).arg(out.size()));
        // The elements read before the failure are dropped with it.
        return {};
    }
    return out;
}

// The document's bytes with the zeroed room simdjson reads past their end.
// Memory touched for the first time costs a page fault per 4 KiB page, which
// for a catalog of a few megabytes weighs more than the parse itself: a copy
// of 2 MiB or more asks the kernel for huge pages (one fault per 2 MiB).
class PaddedCopy
{
public:
    // Copies the bytes into mapped huge pages or, for smaller input and when mapping fails, onto
    // the heap. Check data() before use, as both can fail.
    explicit PaddedCopy(QByteArrayView bytes)
    {
        // The padding counts towards the threshold, so input just under 2 MiB can already take the
        // mapped path.
        const size_t need = size_t(bytes.size()) + simdjson::SIMDJSON_PADDING;
        if (need >= kHugePage) {
            // Mapped with a huge page's worth to spare, then trimmed to an
            // aligned run of whole huge pages.
            const size_t length = (need + kHugePage - 1) / kHugePage * kHugePage;
            // mmap aligns only to small pages, hence the extra 2 MiB. A need of 3 MiB gives a
            // length of 4 MiB and a mapping of 6 MiB, which holds an aligned run of 4 MiB wherever
            // it starts.
            void *mapped = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (mapped != MAP_FAILED) {
                const auto start = reinterpret_cast<uintptr_t>(mapped);
                // Rounds up to the next 2 MiB boundary; a start that is already aligned stays
                // where it is.
                const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
                // Skipped when nothing precedes the aligned run, because munmap refuses a length
                // of zero.
                if (aligned > start)
                    munmap(mapped, aligned - start);
                // What is left behind the run. In the 6 MiB example, a start 1 MiB past a boundary
                // gives up 1 MiB in front and 1 MiB here.
                if (const size_t tail = start + length + kHugePage - (aligned + length))
                    munmap(reinterpret_cast<void *>(aligned + length), tail);
                m_mapped = reinterpret_cast<char *>(aligned);
                // The trimmed length, which is what the destructor has to unmap; the two ends are
                // already gone.
                m_mappedLength = length;
                // Only a hint, so its result is not looked at: if the kernel declines, the mapping
                // still works with small pages.
                madvise(m_mapped, m_mappedLength, MADV_HUGEPAGE);
                m_data = m_mapped;
            }
        }
        // Also the way out when mmap failed, since m_data is then still null. The nothrow form
        // turns lack of memory into a null pointer, which decode answers by using the reference
        // reader.
        if (!m_data) {
            m_owned.reset(new (std::nothrow) char[need]);
            m_data = m_owned.get();
        }
        if (!m_data)
            return;
        std::memcpy(m_data, bytes.data(), size_t(bytes.size()));
        // The heap block comes uninitialised, so the room past the end has to be cleared
        // explicitly.
        std::memset(m_data + bytes.size(), 0, simdjson::SIMDJSON_PADDING);
    }
    // Releases the mapping only; a heap copy belongs to m_owned, and at most one of the two is
    // set.
    ~PaddedCopy()
    {
        if (m_mapped)
            munmap(m_mapped, m_mappedLength);
    }
    // A copy would share the mapping and unmap it a second time.
    PaddedCopy(const PaddedCopy &) = delete;
    PaddedCopy &operator=(const PaddedCopy &) = delete;

    // Null when no memory was to be had.
    const char *data() const { return m_data; }

private:
    static constexpr size_t kHugePage = 2 * 1024 * 1024;
    char *m_data = nullptr;
    char *m_mapped = nullptr;
    size_t m_mappedLength = 0;
    std::unique_ptr<char[]> m_owned;
};

// Whether every number of the document reads in Qt's tree as simdjson read it.
// Qt refuses a number that underflows to zero ("1e-400"), which simdjson takes
// as 0, and keeps no negative zero; a zero or subnormal double anywhere hands
// the document to the reference. Integers and normal doubles read alike.
bool fastDocumentIsPlain(simdjson::dom::element value)
{
    // Walks the whole tree and stops at the first doubtful number. The recursion is bounded,
    // because the parser has already refused documents nested deeper than kFastMaxDepth.
    switch (value.type()) {
    case simdjson::dom::element_type::DOUBLE: {
        const double d = value.get_double().value_unsafe();
        // False for zero as well, so a single price written as 0.0 sends the whole document to the
        // reference reader, while the integer 0 does not.
        return std::isnormal(d);
    }
    case simdjson::dom::element_type::ARRAY:
        for (const simdjson::dom::element item : simdjson::dom::array(value.get_array().value_unsafe())) {
            if (!fastDocumentIsPlain(item))
                return false;
        }
        return true;
    case simdjson::dom::element_type::OBJECT:
        for (const simdjson::dom::key_value_pair field : simdjson::dom::object(value.get_object().value_unsafe())) {
            if (!fastDocumentIsPlain(field.value))
                return false;
        }
        return true;
    // Strings, bools, nulls and integers need no check.
    default:
        return true;
    }
}

// An absent value leaves its key out instead of writing null, and reads back as absent.
template <typename T> void putOptional(QJsonObject &object, const QString &key, const std::optional<T> &value)
{
    if (!value)
        return;
    // A QJsonValue is not built from a QStringList directly, so lists are converted to an array
    // first.
    if constexpr (std::is_same_v<T, QStringList>)
        object.insert(key, QJsonArray::fromStringList(*value));
    else
        object.insert(key, *value);
}

// Keeps the order of the list, on which the lookups depend when several entries match.
template <typename Record> QJsonArray arrayOf(const QList<Record> &records)
{
    QJsonArray out;
    for (const Record &record : records)
        out.append(record.toJson());
    return out;
}

// Ignores case but not blanks: "Local" counts, " local" does not.
bool isLocalDeployment(const QString &deployment)
{
    return deployment.toLower() == QLatin1String("local");
}

// The one folding used for lookups; matchesKey expects a key that has been through it.
QString lookupKey(const QString &text)
{
    return text.toLower();
}

// An empty text counts as ASCII.
bool isAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// Whether `field` lowercased equals `key` (already lowercased). No lowercase
// mapping turns a text into plain ASCII of another length, so against an ASCII
// key most candidates are refused by length alone; ASCII fields are compared in
// place.
bool matchesKey(const QString &field, const QString &key, bool asciiKey)
{
    // A different length rules out a match only against an ASCII key. The key "gpt-4o" has six
    // characters, so a field of seven is refused without being lowercased.
    if (asciiKey && field.size() != key.size())
        return false;
    // Avoids building a lowercased copy for ASCII fields.
    if (isAscii(field))
        return field.size() == key.size() && field.compare(key, Qt::CaseInsensitive) == 0;
    // Non-ASCII fields cannot simply be refused: the Kelvin sign U+212A lowercases to a plain "k"
    // and so can match an ASCII key.
    return lookupKey(field) == key;
}

} // namespace

// ---- Localised texts ----

QString NimbAILocalizedText::resolved(NimbLanguage language) const
{
    // Turkish gets the Turkish text and any other language the English one; an empty text falls
    // back to the other language. The result is empty only when both are.
    if (language == NimbLanguage::tr)
        return tr.isEmpty() ? en : tr;
    return en.isEmpty() ? tr : en;
}

// Both keys must be present, though either may hold an empty text. The value_or defaults only
// stand in after a failed read, when the record is going to be dropped; the same holds for the
// other field lists.
template <typename R> static void fill(R &r, NimbAILocalizedText &out)
{
    out.tr = r.template required<QString>(QLatin1String("tr")).value_or(QString());
    out.en = r.template required<QString>(QLatin1String("en")).value_or(QString());
}

// Goes through the reference reader, as the input is already a Qt tree, and so delivers an error
// text.
std::optional<NimbAILocalizedText> NimbAILocalizedText::fromJson(const QJsonObject &object, QString *error)
{
    return readRecord<NimbAILocalizedText>(TreeReader(object), error);
}

// Writes empty texts too, because both keys are required on reading.
QJsonObject NimbAILocalizedText::toJson() const
{
    return QJsonObject{{QStringLiteral("tr"), tr}, {QStringLiteral("en"), en}};
}

bool operator==(const NimbAILocalizedText &a, const NimbAILocalizedText &b)
{
    return sameText(a.tr, b.tr) && sameText(a.en, b.en);
}

// Chains the two hashes through the seed, so swapping the Turkish and English texts normally
// changes the result. Uses hashText to stay consistent with operator==.
size_t qHash(const NimbAILocalizedText &text, size_t seed) noexcept
{
    return hashText(text.en, hashText(text.tr, seed));
}

// Chooses between whole lists, not entry by entry: with two Turkish and five English entries,
// Turkish readers get two.
QStringList NimbAILocalizedList::resolved(NimbLanguage language) const
{
    if (language == NimbLanguage::tr)
        return tr.isEmpty() ? en : tr;
    return en.isEmpty() ? tr : en;
}

// Either list may be empty but not missing, and one entry that is no string fails the record.
template <typename R> static void fill(R &r, NimbAILocalizedList &out)
{
    out.tr = r.template required<QStringList>(QLatin1String("tr")).value_or(QStringList());
    out.en = r.template required<QStringList>(QLatin1String("en")).value_or(QStringList());
}

std::optional<NimbAILocalizedList> NimbAILocalizedList::fromJson(const QJsonObject &object, QString *error)
{
    return readRecord<NimbAILocalizedList>(TreeReader(object), error);
}

QJsonObject NimbAILocalizedList::toJson() const
{
    return QJsonObject{{QStringLiteral("tr"), QJsonArray::fromStringList(tr)},
                       {QStringLiteral("en"), QJsonArray::fromStringList(en)}};
}

bool operator==(const NimbAILocalizedList &a, const NimbAILocalizedList &b)
{
    return sameList(a.tr, b.tr) && sameList(a.en, b.en);
}

// Built from hashList because operator== uses sameList; order therefore matters in both.
size_t qHash(const NimbAILocalizedList &list, size_t seed) noexcept
{
    return hashList(list.en, hashList(list.tr, seed));
}

// ---- Model sub-records ----

template <typename R> static void fill(R &r, NimbAIModelModalities &out)
{
    // Both directions are required, and the texts are taken as they come, with no check against a
    // list of known modalities.
    out.input = r.template required<QStringList>(QLatin1String("input")).value_or(QStringList());
    out.output = r.template required<QStringList>(QLatin1String("output")).value_or(QStringList());
}

std::optional<NimbAIModelModalities> NimbAIModelModalities::fromJson(const QJsonObject &object, QString *error)
{
    return readRecord<NimbAIModelModalities>(TreeReader(object), error);
}

QJsonObject NimbAIModelModalities::toJson() const
{
    return QJsonObject{{QStringLiteral("input"), QJsonArray::fromStringList(input)},
                       {QStringLiteral("output"), QJsonArray::fromStringList(output)}};
}

bool operator==(const NimbAIModelModalities &a, const NimbAIModelModalities &b)
{
    return sameList(a.input, b.input) && sameList(a.output, b.output);
}

namespace {

// The fifteen capability flags with their keys, in field order.
struct CapabilityField
{
    // Pairs a JSON key with a pointer to the member it fills, so one loop can handle all flags.
    const char *key;
    bool NimbAIModelCapabilities::*flag;
};
// Shared by reading and writing. A flag added to the struct but not listed here would be neither
// read nor written.
constexpr CapabilityField capabilityFields[] = {
    {"toolCalling", &NimbAIModelCapabilities::toolCalling},
    {"parallelToolCalling", &NimbAIModelCapabilities::parallelToolCalling},
    {"vision", &NimbAIModelCapabilities::vision},
    {"reasoning", &NimbAIModelCapabilities::reasoning},
    {"structuredOutputs", &NimbAIModelCapabilities::structuredOutputs},
    {"jsonMode", &NimbAIModelCapabilities::jsonMode},
    {"streaming", &NimbAIModelCapabilities::streaming},
    {"systemPrompt", &NimbAIModelCapabilities::systemPrompt},
    {"promptCaching", &NimbAIModelCapabilities::promptCaching},
    {"webSearch", &NimbAIModelCapabilities::webSearch},
    {"computerUse", &NimbAIModelCapabilities::computerUse},
    {"codeExecution", &NimbAIModelCapabilities::codeExecution},
    {"pdfInput", &NimbAIModelCapabilities::pdfInput},
    {"audioInput", &NimbAIModelCapabilities::audioInput},
    {"audioOutput", &NimbAIModelCapabilities::audioOutput},
};

} // namespace

template <typename R> static void fill(R &r, NimbAIModelCapabilities &out)
{
    // Each flag is required, so one missing key fails the whole record instead of counting as
    // false.
    for (const CapabilityField &field : capabilityFields)
        out.*field.flag = r.template required<bool>(QLatin1String(field.key)).value_or(false);
}

std::optional<NimbAIModelCapabilities> NimbAIModelCapabilities::fromJson(const QJsonObject &object, QString *error)
{
    return readRecord<NimbAIModelCapabilities>(TreeReader(object), error);
}

QJsonObject NimbAIModelCapabilities::toJson() const
{
    QJsonObject out;
    for (const CapabilityField &field : capabilityFields)
        out.insert(QLatin1String(field.key), this->*field.flag);
    return out;
}

// An absent price counts as zero, so a record with no prices at all is free. Cache and batch
// prices and freeTierAvailable play no part.
bool NimbAIModelPricing::isFree() const
{
    // -0.0 == 0.0, so negative zero counts as zero.
    return (!inputPer1M || *inputPer1M == 0.0) && (!outputPer1M || *outputPer1M == 0.0);
}

// Prices stay optional so that an unknown price remains distinct from a price of 0. Only the
// currency and the free tier flag are required.
template <typename R> static void fill(R &r, NimbAIModelPricing &out)
{
    out.currency = r.template required<QString>(QLatin1String("currency")).value_or(QString());
    out.inputPer1M = r.template optional<double>(QLatin1String("inputPer1M"));
    out.outputPer1M = r.template optional<double>(QLatin1String("outputPer1M"));
    out.cachedInputPer1M = r.template optional<double>(QLatin1String("cachedInputPer1M"));
    out.cacheWritePer1M = r.template optional<double>(QLatin1String("cacheWritePer1M"));
    out.batchInputPer1M = r.template optional<double>(QLatin1String("batchInputPer1M"));
    out.batchOutputPer1M = r.template optional<double>(QLatin1String("batchOutputPer1M"));
    out.freeTierAvailable = r.template required<bool>(QLatin1String("freeTierAvailable")).value_or(false);
}

std::optional<NimbAIModelPricing> NimbAIModelPricing::fromJson(const QJsonObject &object, QString *error)
{
    return readRecord<NimbAIModelPricing>(TreeReader(object), error);
}

// The two required keys are written unconditionally, the prices only when known.
QJsonObject NimbAIModelPricing::toJson() const
{
    QJsonObject out{{QStringLiteral("currency"), currency}, {QStringLiteral("freeTierAvailable"), freeTierAvailable}};
    putOptional(out, QStringLiteral("inputPer1M"), inputPer1M);
    putOptional(out, QStringLiteral("outputPer1M"), outputPer1M);
    putOptional(out, QStringLiteral("cachedInputPer1M"), cachedInputPer1M);
    putOptional(out, QStringLiteral("cacheWritePer1M"), cacheWritePer1M);
    putOptional(out, QStringLiteral("batchInputPer1M"), batchInputPer1M);
    putOptional(out, QStringLiteral("batchOutputPer1M"), batchOutputPer1M);
    return out;
}

// Prices are compared exactly, without tolerance, and an absent price differs from 0. The currency
// goes through sameText like other texts.
bool operator==(const NimbAIModelPricing &a, const NimbAIModelPricing &b)
{
    return sameText(a.currency, b.currency) && a.inputPer1M == b.inputPer1M && a.outputPer1M == b.outputPer1M
        && a.cachedInputPer1M == b.cachedInputPer1M && a.cacheWritePer1M == b.cacheWritePer1M
        && a.batchInputPer1M == b.batchInputPer1M && a.batchOutputPer1M == b.batchOutputPer1M
        && a.freeTierAvailable == b.freeTierAvailable;
}

// The estimates and scores are whole numbers: 85.0 reads as 85, but 85.5 fails the record although
// the key is optional.
template <typename R> static void fill(R &r, NimbAIModelPerformance &out)
{
    out.speedTier = r.template required<QString>(QLatin1String("speedTier")).value_or(QString());
    out.tokensPerSecEstimate = r.template optional<qint64>(QLatin1String("tokensPerSecEstimate"));
    out.ttftMsEstimate = r.template optional<qint64>(QLatin1String("ttftMsEstimate"));
    out.qualityScore = r.template optional<qint64>(QLatin1String("qualityScore"));
    out.codingScore = r.template optional<qint64>(QLatin1String("codingScore"));
    out.agenticScore = r.template optional<qint64>(QLatin1String("agenticScore"));
    out.visionScore = r.template optional<qint64>(QLatin1String("visionScore"));
    out.reasoningScore = r.template optional<qint64>(QLatin1String("reasoningScore"));
}

std::optional<NimbAIModelPerformance> NimbAIModelPerformance::fromJson(const QJsonObject &object, QString *error)
{
    return readRecord<NimbAIModelPerformance>(TreeReader(object), error);
}

QJsonObject NimbAIModelPerformance::toJson() const
{
    QJsonObject out{{QStringLiteral("speedTier"), speedTier}};
    putOptional(out, QStringLiteral("tokensPerSecEstimate"), tokensPerSecEstimate);
    putOptional(out, QStringLiteral("ttftMsEstimate"), ttftMsEstimate);
    putOptional(out, QStringLiteral("qualityScore"), qualityScore);
    putOptional(out, QStringLiteral("codingScore"), codingScore);
    putOptional(out, QStringLiteral("agenticScore"), agenticScore);
    putOptional(out, QStringLiteral("visionScore"), visionScore);
    putOptional(out, QStringLiteral("reasoningScore"), reasoningScore);
    return out;
}

// The tier is compared as normalised text, the numbers exactly; an absent score is not equal to a
// score of 0.
bool operator==(const NimbAIModelPerformance &a, const NimbAIModelPerformance &b)
{
    return sameText(a.speedTier, b.speedTier) && a.tokensPerSecEstimate == b.tokensPerSecEstimate
        && a.ttftMsEstimate == b.ttftMsEstimate && a.qualityScore == b.qualityScore && a.codingScore == b.codingScore
        && a.agenticScore == b.agenticScore && a.visionScore == b.visionScore && a.reasoningScore == b.reasoningScore;
}

// All fields are optional, so an empty object reads as a record with nothing in it. That is not
// the same as having no record: ramFit then works with its default sizes instead of answering
// cloud.
template <typename R> static void fill(R &r, NimbAILocalModelSpecs &out)
{
    out.parameterSizeB = r.template optional<double>(QLatin1String("parameterSizeB"));
    out.activeParametersB = r.template optional<double>(QLatin1String("activeParametersB"));
    out.architecture = r.template optional<QString>(QLatin1String("architecture"));
    out.quantizationDefault = r.template optional<QString>(QLatin1String("quantizationDefault"));
    out.quantizations = r.template optional<QStringList>(QLatin1String("quantizations"));
    out.minRamGb = r.template optional<double>(QLatin1String("minRamGb"));
    out.recommendedRamGb = r.template optional<double>(QLatin1String("recommendedRamGb"));
    out.diskSizeGb = r.template optional<double>(QLatin1String("diskSizeGb"));
    out.kvCacheMbPer4k = r.template optional<qint64>(QLatin1String("kvCacheMbPer4k"));
    out.appleSiliconOptimized = r.template optional<bool>(QLatin1String("appleSiliconOptimized"));
    out.ollamaTag = r.template optional<QString>(QLatin1String("ollamaTag"));
    out.lmStudioId = r.template optional<QString>(QLatin1String("lmStudioId"));
    out.mlxRepo = r.template optional<QString>(QLatin1String("mlxRepo"));
    out.huggingFaceRepo = r.template optional<QString>(QLatin1String("huggingFaceRepo"));
}

std::optional<NimbAILocalModelSpecs> NimbAILocalModelSpecs::fromJson(const QJsonObject &object, QString *error)
{
    return readRecord<NimbAILocalModelSpecs>(TreeReader(object), error);
}

// Gives an empty object when nothing is known, which reads back as the same empty record.
QJsonObject NimbAILocalModelSpecs::toJson() const
{
    QJsonObject out;
    putOptional(out, QStringLiteral("parameterSizeB"), parameterSizeB);
    putOptional(out, QStringLiteral("activeParametersB"), activeParametersB);
    putOptional(out, QStringLiteral("architecture"), architecture);
    putOptional(out, QStringLiteral("quantizationDefault"), quantizationDefault);
    putOptional(out, QStringLiteral("quantizations"), quantizations);
    putOptional(out, QStringLiteral("minRamGb"), minRamGb);
    putOptional(out, QStringLiteral("recommendedRamGb"), recommendedRamGb);
    putOptional(out, QStringLiteral("diskSizeGb"), diskSizeGb);
    putOptional(out, QStringLiteral("kvCacheMbPer4k"), kvCacheMbPer4k);
    putOptional(out, QStringLiteral("appleSiliconOptimized"), appleSiliconOptimized);
    putOptional(out, QStringLiteral("ollamaTag"), ollamaTag);
    putOptional(out, QStringLiteral("lmStudioId"), lmStudioId);
    putOptional(out, QStringLiteral("mlxRepo"), mlxRepo);
    putOptional(out, QStringLiteral("huggingFaceRepo"), huggingFaceRepo);
    return out;
}

// Texts and lists go through the normalising comparisons, numbers and the flag through plain
// optional equality.
bool operator==(const NimbAILocalModelSpecs &a, const NimbAILocalModelSpecs &b)
{
    return a.parameterSizeB == b.parameterSizeB && a.activeParametersB == b.activeParametersB
        && sameText(a.architecture, b.architecture) && sameText(a.quantizationDefault, b.quantizationDefault)
        && sameList(a.quantizations, b.quantizations) && a.minRamGb == b.minRamGb
        && a.recommendedRamGb == b.recommendedRamGb && a.diskSizeGb == b.diskSizeGb
        && a.kvCacheMbPer4k == b.kvCacheMbPer4k && a.appleSiliconOptimized == b.appleSiliconOptimized
        && sameText(a.ollamaTag, b.ollamaTag) && sameText(a.lmStudioId, b.lmStudioId)
        && sameText(a.mlxRepo, b.mlxRepo) && sameText(a.huggingFaceRepo, b.huggingFaceRepo);
}

QString nimbAIRamFitRawValue(NimbAIRamFit fit)
{
    switch (fit) {
    case NimbAIRamFit::comfortable:
        return QStringLiteral("comfortable");
    case NimbAIRamFit::tight:
        return QStringLiteral("tight");
    case NimbAIRamFit::exceeds:
        return QStringLiteral("exceeds");
    // Leaves the switch so that the final return covers this case and any value outside the
    // enumeration.
    case NimbAIRamFit::cloud:
        break;
    }
    return QStringLiteral("cloud");
}

std::optional<NimbAIRamFit> nimbAIRamFitFromRawValue(const QString &raw)
{
    // Compares against the written form, case included. A new rating has to be added to this list
    // as well, or its text could be written but not read.
    for (NimbAIRamFit fit : {NimbAIRamFit::comfortable, NimbAIRamFit::tight, NimbAIRamFit::exceeds, NimbAIRamFit::cloud}) {
        if (raw == nimbAIRamFitRawValue(fit))
            return fit;
    }
    return std::nullopt;
}

// ---- Providers ----

bool NimbAIProviderSpec::isLocal() const
{
    return isLocalDeployment(deployment);
}

template <typename R> static void fill(R &r, NimbAIProviderSpec &out)
{
    // Reads one required text; a missing key fails the reader and leaves the field empty.
    const auto text = [&r](const char *key) { return r.template required<QString>(QLatin1String(key)).value_or(QString()); };
    out.id = text("id");
    out.name = text("name");
    out.shortName = text("shortName");
    out.deployment = text("deployment");
    out.apiFormat = text("apiFormat");
    out.defaultBaseUrl = text("defaultBaseUrl");
    out.chatPath = text("chatPath");
    out.modelsPath = text("modelsPath");
    out.authType = text("authType");
    out.authHeader = text("authHeader");
    out.requiresApiKey = r.template required<bool>(QLatin1String("requiresApiKey")).value_or(false);
    out.apiKeyPrefix = text("apiKeyPrefix");
    out.website = text("website");
    out.apiKeyUrl = text("apiKeyUrl");
    out.docsUrl = text("docsUrl");
    out.status = text("status");
    out.accentColor = text("accentColor");
    out.sortOrder = r.template required<qint64>(QLatin1String("sortOrder")).value_or(0);
    // The test only guards the move. If the description is missing or malformed, nested has
    // already failed the reader.
    if (auto description = nested<NimbAILocalizedText>(r, QLatin1String("description"), true))
        out.description = std::move(*description);
}

std::optional<NimbAIProviderSpec> NimbAIProviderSpec::fromJson(const QJsonObject &object, QString *error)
{
    return readRecord<NimbAIProviderSpec>(TreeReader(object), error);
}

QJsonObject NimbAIProviderSpec::toJson() const
{
    // Writes all keys that fill requires, so the result can be read back.
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("shortName"), shortName},
        {QStringLiteral("deployment"), deployment},
        {QStringLiteral("apiFormat"), apiFormat},
        {QStringLiteral("defaultBaseUrl"), defaultBaseUrl},
        {QStringLiteral("chatPath"), chatPath},
        {QStringLiteral("modelsPath"), modelsPath},
        {QStringLiteral("authType"), authType},
        {QStringLiteral("authHeader"), authHeader},
        {QStringLiteral("requiresApiKey"), requiresApiKey},
        {QStringLiteral("apiKeyPrefix"), apiKeyPrefix},
        {QStringLiteral("website"), website},
        {QStringLiteral("apiKeyUrl"), apiKeyUrl},
        {QStringLiteral("docsUrl"), docsUrl},
        {QStringLiteral("status"), status},
        {QStringLiteral("accentColor"), accentColor},
        {QStringLiteral("sortOrder"), sortOrder},
        {QStringLiteral("description"), description.toJson()},
    };
}

size_t qHash(const NimbAIProviderSpec &provider, size_t seed) noexcept
{
    // Equal records have equal ids; the id alone keeps the hash consistent.
    return qHash(provider.id, seed);
}

// ---- Models ----

bool NimbAIModelSpec::isLocal() const
{
    return isLocalDeployment(deployment);
}

NimbAIRamFit NimbAIModelSpec::ramFit(double hostRamGB) const
{
    // Both conditions are needed: a cloud model that happens to carry local specs still answers
    // cloud, and so does a local model without them.
    if (!isLocal() || !localSpecs)
        return NimbAIRamFit::cloud;
    // With neither figure given, the minimum is 8 GB and the recommendation 12 GB.
    const double minimum = localSpecs->minRamGb.value_or(8.0);
    // A minimum of 16 without a recommendation gives 24: a host with 32 GB is comfortable, one
    // with 16 is tight and one with 8 exceeds.
    const double recommended = localSpecs->recommendedRamGb.value_or(minimum * 1.5);
    // Tested before the minimum, so a recommendation that lies below the minimum wins.
    if (recommended <= hostRamGB)
        return NimbAIRamFit::comfortable;
    // Written so that a host figure that is no number (NaN) rates exceeds.
    if (hostRamGB >= minimum)
        return NimbAIRamFit::tight;
    return NimbAIRamFit::exceeds;
}

// The longest field list. Reading goes on after an error, and the caller drops the result at the
// end. Because nestedList refuses a list with a bad element, one malformed model fails the whole
// catalog.
template <typename R> static void fill(R &r, NimbAIModelSpec &out)
{
    const auto text = [&r](const char *key) { return r.template required<QString>(QLatin1String(key)).value_or(QString()); };
    const auto list = [&r](const char *key) { return r.template required<QStringList>(QLatin1String(key)).value_or(QStringList()); };
    const auto integer = [&r](const char *key) { return r.template required<qint64>(QLatin1String(key)).value_or(0); };
    const auto flag = [&r](const char *key) { return r.template required<bool>(QLatin1String(key)).value_or(false); };
    out.id = text("id");
    out.providerId = text("providerId");
    out.apiModelId = text("apiModelId");
    out.aliases = list("aliases");
    out.displayName = text("displayName");
    out.family = text("family");
    out.vendor = text("vendor");
    out.tier = text("tier");
    out.deployment = text("deployment");
    out.status = text("status");
    // Release date, knowledge cutoff and license may be absent or null; they are kept as text and
    // not parsed.
    out.releaseDate = r.template optional<QString>(QLatin1String("releaseDate"));
    out.knowledgeCutoff = r.template optional<QString>(QLatin1String("knowledgeCutoff"));
    out.license = r.template optional<QString>(QLatin1String("license"));
    out.contextWindow = integer("contextWindow");
    out.maxOutputTokens = integer("maxOutputTokens");
    out.defaultMaxOutputTokens = integer("defaultMaxOutputTokens");
    out.defaultTemperature = r.template required<double>(QLatin1String("defaultTemperature")).value_or(0.0);
    out.supportsTemperature = flag("supportsTemperature");
    out.usesMaxCompletionTokens = flag("usesMaxCompletionTokens");
    if (auto modalities = nested<NimbAIModelModalities>(r, QLatin1String("modalities"), true))
        out.modalities = std::move(*modalities);
    // Copied, not moved, as the record consists of plain flags.
    if (auto capabilities = nested<NimbAIModelCapabilities>(r, QLatin1String("capabilities"), true))
        out.capabilities = *capabilities;
    out.reasoningEffortLevels = list("reasoningEffortLevels");
    // These three may be missing, which leaves the member empty, but one that is present and
    // malformed still fails the model.
    out.pricing = nested<NimbAIModelPricing>(r, QLatin1String("pricing"), false);
    out.performance = nested<NimbAIModelPerformance>(r, QLatin1String("performance"), false);
    out.localSpecs = nested<NimbAILocalModelSpecs>(r, QLatin1String("localSpecs"), false);
    out.recommendedFor = list("recommendedFor");
    out.tags = list("tags");
    out.sortOrder = integer("sortOrder");
    if (auto summary = nested<NimbAILocalizedText>(r, QLatin1String("summary"), true))
        out.summary = std::move(*summary);
    if (auto strengths = nested<NimbAILocalizedList>(r, QLatin1String("strengths"), true))
        out.strengths = std::move(*strengths);
    if (auto limitations = nested<NimbAILocalizedList>(r, QLatin1String("limitations"), true))
        out.limitations = std::move(*limitations);
}

std::optional<NimbAIModelSpec> NimbAIModelSpec::fromJson(const QJsonObject &object, QString *error)
{
    return readRecord<NimbAIModelSpec>(TreeReader(object), error);
}

QJsonObject NimbAIModelSpec::toJson() const
{
    // Holds the keys fill requires; the optional ones are added below only when there is a value.
    QJsonObject out{
        {QStringLiteral("id"), id},
        {QStringLiteral("providerId"), providerId},
        {QStringLiteral("apiModelId"), apiModelId},
        {QStringLiteral("aliases"), QJsonArray::fromStringList(aliases)},
        {QStringLiteral("displayName"), displayName},
        {QStringLiteral("family"), family},
        {QStringLiteral("vendor"), vendor},
        {QStringLiteral("tier"), tier},
        {QStringLiteral("deployment"), deployment},
        {QStringLiteral("status"), status},
        {QStringLiteral("contextWindow"), contextWindow},
        {QStringLiteral("maxOutputTokens"), maxOutputTokens},
        {QStringLiteral("defaultMaxOutputTokens"), defaultMaxOutputTokens},
        {QStringLiteral("defaultTemperature"), defaultTemperature},
        {QStringLiteral("supportsTemperature"), supportsTemperature},
        {QStringLiteral("usesMaxCompletionTokens"), usesMaxCompletionTokens},
        {QStringLiteral("modalities"), modalities.toJson()},
        {QStringLiteral("capabilities"), capabilities.toJson()},
        {QStringLiteral("reasoningEffortLevels"), QJsonArray::fromStringList(reasoningEffortLevels)},
        {QStringLiteral("recommendedFor"), QJsonArray::fromStringList(recommendedFor)},
        {QStringLiteral("tags"), QJsonArray::fromStringList(tags)},
        {QStringLiteral("sortOrder"), sortOrder},
        {QStringLiteral("summary"), summary.toJson()},
        {QStringLiteral("strengths"), strengths.toJson()},
        {QStringLiteral("limitations"), limitations.toJson()},
    };
    putOptional(out, QStringLiteral("releaseDate"), releaseDate);
    putOptional(out, QStringLiteral("knowledgeCutoff"), knowledgeCutoff);
    putOptional(out, QStringLiteral("license"), license);
    // The nested records bypass putOptional, because they have to be turned into JSON by their own
    // toJson first.
    if (pricing)
        out.insert(QStringLiteral("pricing"), pricing->toJson());
    if (performance)
        out.insert(QStringLiteral("performance"), performance->toJson());
    if (localSpecs)
        out.insert(QStringLiteral("localSpecs"), localSpecs->toJson());
    return out;
}

size_t qHash(const NimbAIModelSpec &model, size_t seed) noexcept
{
    // Hashes the id only, so models that share an id fall together and are told apart by equality.
    return qHash(model.id, seed);
}

// ---- Document ----

std::optional<NimbAIProviderSpec> NimbAIModelCatalogDocument::provider(const QString &id) const
{
    // Returns a copy of the first provider whose id matches, ignoring case. Unlike model(), it
    // does not trim the id, so surrounding blanks prevent a match.
    for (const NimbAIProviderSpec &p : providers) {
        if (p.id.compare(id, Qt::CaseInsensitive) == 0)
            return p;
    }
    return std::nullopt;
}

std::optional<NimbAIModelSpec> NimbAIModelCatalogDocument::model(const QString &idOrAlias) const
{
    // Trimmed and lowercased once for the whole search, in the form matchesKey expects.
    const QString key = lookupKey(idOrAlias.trimmed());
    // Without this, a blank query would match the first model that has an empty id, API id or
    // alias.
    if (key.isEmpty())
        return std::nullopt;
    // Worked out once here because it stays the same for all candidates.
    const bool asciiKey = isAscii(key);
    for (const NimbAIModelSpec &m : models) {
        // The first model in document order wins, whichever of its names matched: an alias of the
        // first model beats the very same text as the id of the second.
        if (matchesKey(m.id, key, asciiKey) || matchesKey(m.apiModelId, key, asciiKey))
            return m;
        for (const QString &alias : m.aliases) {
            if (matchesKey(alias, key, asciiKey))
                return m;
        }
    }
    return std::nullopt;
}

QList<NimbAIModelSpec> NimbAIModelCatalogDocument::modelsMatching(const std::optional<QString> &providerId,
                                                                  const std::optional<QString> &deployment,
                                                                  const std::optional<QString> &recommendedFor,
                                                                  bool requiringToolCalling, bool requiringVision) const
{
    // An absent or empty filter lets all models through, so an empty selection in a caller does
    // not empty the result.
    const auto active = [](const std::optional<QString> &text) { return text && !text->isEmpty(); };
    QList<NimbAIModelSpec> out;
    for (const NimbAIModelSpec &m : models) {
        if (active(providerId) && m.providerId.compare(*providerId, Qt::CaseInsensitive) != 0)
            continue;
        if (active(deployment) && m.deployment.compare(*deployment, Qt::CaseInsensitive) != 0)
            continue;
        // Exact in case, unlike the provider and deployment filters: "Coding" does not find
        // "coding".
        if (active(recommendedFor) && !m.recommendedFor.contains(*recommendedFor, Qt::CaseSensitive))
            continue;
        if (requiringToolCalling && !m.capabilities.toolCalling)
            continue;
        if (requiringVision && !m.capabilities.vision)
            continue;
        // Reached only by models that passed all active filters; the result keeps document order.
        out.append(m);
    }
    return out;
}

// All seven keys are required. The version numbers are only read here, not judged, so a document
// with another schema version is accepted if its fields fit.
template <typename R> static void fill(R &r, NimbAIModelCatalogDocument &out)
{
    out.schemaVersion = r.template required<qint64>(QLatin1String("schemaVersion")).value_or(0);
    out.catalogVersion = r.template required<QString>(QLatin1String("catalogVersion")).value_or(QString());
    out.updatedAt = r.template required<QString>(QLatin1String("updatedAt")).value_or(QString());
    out.ttlSeconds = r.template required<qint64>(QLatin1String("ttlSeconds")).value_or(0);
    out.source = r.template required<QString>(QLatin1String("source")).value_or(QString());
    out.providers = nestedList<NimbAIProviderSpec>(r, QLatin1String("providers"));
    out.models = nestedList<NimbAIModelSpec>(r, QLatin1String("models"));
}

std::optional<NimbAIModelCatalogDocument> NimbAIModelCatalogDocument::fromJson(const QJsonObject &object, QString *error)
{
    return readRecord<NimbAIModelCatalogDocument>(TreeReader(object), error);
}

// With fast parsing, any difficulty falls through to the reference reader, so failing the fast way
// is not yet a failure of decode. The error text is set on the reference path only.
std::optional<NimbAIModelCatalogDocument> NimbAIModelCatalogDocument::decode(const QByteArray &bytes, QString *error,
                                                                             Parsing parsing)
{
    if (parsing == Parsing::fast) {
        // Declared ahead of the parser so that the copy outlives it.
        const PaddedCopy input(bytes);
        simdjson::dom::parser parser;
        // The parser is allocated first to impose the depth limit. The final false tells simdjson
        // that the input is already padded and needs no second copy. A failed copy or allocation
        // is turned into an error value, which the next test treats like a parse error.
        const auto parsed = input.data() && parser.allocate(size_t(bytes.size()), kFastMaxDepth) == simdjson::SUCCESS
            ? parser.parse(input.data(), size_t(bytes.size()), false)
            : simdjson::simdjson_result<simdjson::dom::element>(simdjson::MEMALLOC);
        // The order matters: the value may be touched only once the error code is known to be
        // success, and the root must be an object before it is taken as one.
        if (parsed.error() == simdjson::SUCCESS && parsed.value_unsafe().type() == simdjson::dom::element_type::OBJECT
            && fastDocumentIsPlain(parsed.value_unsafe())) {
            // The document owns copies of its texts, so it can be returned although the parser and
            // the input end with this block. If a field did not fit, control goes on to the
            // reference reader below.
            if (auto document = readRecord<NimbAIModelCatalogDocument>(
                    FastReader(parsed.value_unsafe().get_object().value_unsafe()), nullptr))
                return document;
        }
    }
    // Starts again from the original bytes; nothing from the fast attempt is carried over.
    const auto object = NimbJson::parseObject(bytes, error);
    if (!object)
        return std::nullopt;
    return fromJson(*object, error);
}

QJsonObject NimbAIModelCatalogDocument::toJson() const
{
    // Mirrors the document's fill key by key, so a field added to one has to be added to the
    // other.
    return QJsonObject{
        {QStringLiteral("schemaVersion"), schemaVersion},
        {QStringLiteral("catalogVersion"), catalogVersion},
        {QStringLiteral("updatedAt"), updatedAt},
        {QStringLiteral("ttlSeconds"), ttlSeconds},
        {QStringLiteral("source"), source},
        {QStringLiteral("providers"), arrayOf(providers)},
        {QStringLiteral("models"), arrayOf(models)},
    };
}

// ---- Sync metadata ----

QString nimbAICatalogOriginRawValue(NimbAICatalogOrigin origin)
{
    switch (origin) {
    case NimbAICatalogOrigin::remote:
        return QStringLiteral("remote");
    case NimbAICatalogOrigin::localCache:
        return QStringLiteral("localCache");
    // Falls out to the final return, which also answers for a value outside the enumeration.
    case NimbAICatalogOrigin::bundled:
        break;
    }
    return QStringLiteral("bundled");
}

std::optional<NimbAICatalogOrigin> nimbAICatalogOriginFromRawValue(const QString &raw)
{
    // Searches by the written names, so the match is exact in case, and a new origin must be
    // listed here to be readable.
    for (NimbAICatalogOrigin origin : {NimbAICatalogOrigin::remote, NimbAICatalogOrigin::localCache, NimbAICatalogOrigin::bundled}) {
        if (raw == nimbAICatalogOriginRawValue(origin))
            return origin;
    }
    return std::nullopt;
}

// Only the source address and the origin are required; the rest may be absent, as for a catalog
// with no sync recorded yet.
template <typename R> static void fill(R &r, NimbAIModelSyncMeta &out)
{
    out.etag = r.template optional<QString>(QLatin1String("etag"));
    out.lastSyncedAt = r.template optional<QString>(QLatin1String("lastSyncedAt"));
    out.lastCheckedAt = r.template optional<QString>(QLatin1String("lastCheckedAt"));
    out.sourceUrl = r.template required<QString>(QLatin1String("sourceUrl")).value_or(QString());
    out.catalogVersion = r.template optional<QString>(QLatin1String("catalogVersion"));
    // A missing origin has already failed the reader, so only a text that names no known origin
    // needs a failure of its own here.
    if (const auto origin = r.template required<QString>(QLatin1String("origin"))) {
        if (const auto parsed = nimbAICatalogOriginFromRawValue(*origin))
            out.origin = *parsed;
        else
            r.fail(QStringLiteral("key 'origin': unknown value '%1'").arg(*origin));
    }
}

std::optional<NimbAIModelSyncMeta> NimbAIModelSyncMeta::fromJson(const QJsonObject &object, QString *error)
{
    return readRecord<NimbAIModelSyncMeta>(TreeReader(object), error);
}

// Has no fast path: the bytes go straight to the Qt parser, and either step can set the error.
std::optional<NimbAIModelSyncMeta> NimbAIModelSyncMeta::decode(const QByteArray &bytes, QString *error)
{
    const auto object = NimbJson::parseObject(bytes, error);
    if (!object)
        return std::nullopt;
    return fromJson(*object, error);
}

// Absent values leave their keys out, so reading the result back gives absent values again.
QJsonObject NimbAIModelSyncMeta::toJson() const
{
    QJsonObject out{{QStringLiteral("sourceUrl"), sourceUrl},
                    {QStringLiteral("origin"), nimbAICatalogOriginRawValue(origin)}};
    putOptional(out, QStringLiteral("etag"), etag);
    putOptional(out, QStringLiteral("lastSyncedAt"), lastSyncedAt);
    putOptional(out, QStringLiteral("lastCheckedAt"), lastCheckedAt);
    putOptional(out, QStringLiteral("catalogVersion"), catalogVersion);
    return out;
}

QByteArray NimbAIModelSyncMeta::encoded() const
{
    // Indented output, which decode reads just as well as the compact form.
    return QJsonDocument(toJson()).toJson(QJsonDocument::Indented);
}
