#include "NimbAIStreamReader.h"

#include "NimbJson.h"

#include <QJsonArray>

#include <simdjson.h>

#include <array>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>
#include <string>
#include <string_view>

QList<QByteArray> NimbAIStreamLineSplitter::push(QByteArrayView bytes)
{
    QList<QByteArray> lines;
    forEachLine(bytes, [&lines](QByteArrayView line) { lines.append(line.toByteArray()); });
    if (m_overflowed)
        lines.clear();
    return lines;
}

std::optional<QByteArray> NimbAIStreamLineSplitter::finish()
{
    m_skipLineFeed = false;
    if (m_overflowed || m_pending.isEmpty())
        return std::nullopt;
    return std::exchange(m_pending, QByteArray());
}

// A reused simdjson parser with a padded copy of the payload: no allocation
// per line once both have grown to the stream's line size.
struct NimbAIStreamReader::FastParser
{
    FastParser()
    {
        // Shallower than Qt's limit: anything that deep goes to the full parse.
        if (parser.allocate(4096, 256) != simdjson::SUCCESS)
            usable = false;
    }
    simdjson::dom::parser parser;
    std::string padded;
    bool usable = true;
    // The last event the one-pass scanner took, cut around its text's string:
    // a stream's events mostly differ only there (the id, the model and the
    // time stay), so a line that matches both ends needs its text read and
    // nothing else. Reassigned in place: no allocation once they have grown.
    std::string eventBefore; // up to and with the opening quote
    std::string eventAfter;  // from the closing quote
};

NimbAIStreamReader::NimbAIStreamReader(NimbAIProvider provider, NimbBillingBalance headerBalance, Parsing parsing)
    : m_provider(provider)
    , m_balance(provider == NimbAIProvider::quenvarisCredits ? headerBalance : NimbBillingBalance())
{
    // The gateway's events carry billing objects: those take the full parse.
    if (parsing == Parsing::fast && provider != NimbAIProvider::quenvarisCredits)
        m_fast = std::make_shared<FastParser>();
}

std::optional<QString> NimbAIStreamReader::readLine(QByteArrayView raw)
{
    if (m_finished)
        return std::nullopt;
    if (m_fast) {
        if (std::optional<std::optional<QString>> fast = readFast(raw)) {
            if (*fast && (*fast)->isEmpty())
                return std::nullopt;
            return std::move(*fast);
        }
    }
    // Lines are UTF-8 text; trimmed as text, so any Unicode space goes too.
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.isEmpty())
        return std::nullopt;
    std::optional<QString> piece = m_provider == NimbAIProvider::ollamaLocal ? readOllama(line) : readEvent(line);
    if (piece && piece->isEmpty())
        return std::nullopt;
    return piece;
}

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// The spaces QString::trimmed() removes that are ASCII.
bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Trimmed of ASCII spaces; nothing when a non-ASCII byte is at either end
// (it may be a Unicode space, which only the text trim knows).
std::optional<QByteArrayView> asciiTrimmed(QByteArrayView bytes)
{
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && isAsciiSpace(bytes[begin]))
        ++begin;
    while (end > begin && isAsciiSpace(bytes[end - 1]))
        --end;
    if (begin < end && (uchar(bytes[begin]) >= 0x80 || uchar(bytes[end - 1]) >= 0x80))
        return std::nullopt;
    return bytes.sliced(begin, end - begin);
}

// Duplicate keys: the last one counts, as in the full parse.
std::optional<element> lastField(const element &object, std::string_view key)
{
    std::optional<element> found;
    for (const simdjson::dom::key_value_pair field : simdjson::dom::object(object)) {
        if (field.key == key)
            found = field.value;
    }
    return found;
}

std::optional<element> objectField(const std::optional<element> &object, std::string_view key)
{
    if (!object || object->type() != element_type::OBJECT)
        return std::nullopt;
    return lastField(*object, key);
}

QString textOf(const element &value)
{
    const std::string_view text = value.get_string().value_unsafe();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::optional<QString> stringField(const std::optional<element> &object, std::string_view key)
{
    const std::optional<element> value = objectField(object, key);
    if (!value || value->type() != element_type::STRING)
        return std::nullopt;
    return textOf(*value);
}

bool isArrayOfObjects(const std::optional<element> &value)
{
    if (!value || value->type() != element_type::ARRAY)
        return false;
    for (const element item : simdjson::dom::array(*value)) {
        if (item.type() != element_type::OBJECT)
            return false;
    }
    return true;
}

// extractOpenAIStreamDelta over a simdjson document.
std::optional<QString> openAIDelta(const element &root)
{
    const std::optional<element> choices = objectField(root, "choices");
    if (!isArrayOfObjects(choices) || simdjson::dom::array(*choices).size() == 0)
        return std::nullopt;
    const std::optional<element> first = element(simdjson::dom::array(*choices).at(0).value_unsafe());
    const std::optional<element> delta = objectField(first, "delta");
    if (delta && delta->type() == element_type::OBJECT) {
        const std::optional<element> content = lastField(*delta, "content");
        if (content && content->type() == element_type::STRING)
            return textOf(*content);
        if (isArrayOfObjects(content)) {
            QString joined;
            for (const element part : simdjson::dom::array(*content)) {
                if (const std::optional<QString> text = stringField(part, "text"))
                    joined += *text;
            }
            return joined.isEmpty() ? std::nullopt : std::optional<QString>(joined);
        }
    }
    if (const std::optional<QString> content = stringField(objectField(first, "message"), "content"))
        return content;
    if (const std::optional<element> text = objectField(first, "text"))
        return text->type() == element_type::STRING ? std::optional<QString>(textOf(*text)) : std::nullopt;
    return std::nullopt;
}

// The one event shape nearly every stream is made of: an object whose
// "choices" is an array of objects, the first with a "delta" object whose
// "content" is a string. Read in one strict pass over the bytes, without a
// document. It answers nothing, and the document reading decides, whenever the
// line is of another shape or holds anything a JSON parser might read
// differently from this pass: a repeated key on the way to the text, an
// escaped key, a number with an exponent or many digits, a raw control byte, a
// non-ASCII byte that is no plain UTF-8 character, an escaped lone surrogate,
// deep nesting.
class CommonDeltaScanner
{
public:
    explicit CommonDeltaScanner(QByteArrayView json) : m_at(json.data()), m_end(json.data() + json.size()) {}

    std::optional<QString> read()
    {
        skipSpace();
        if (!object(Role::root))
            return std::nullopt;
        skipSpace();
        if (m_at != m_end || m_choices != 1 || !m_choicesArray || !m_choicesObjects || m_first != Found::once
            || m_delta != 1 || !m_deltaObject || m_content != 1 || !m_contentText)
            return std::nullopt;
        return text();
    }

    // Where the text's string lay in the line read last: from just after its
    // opening quote to its closing quote.
    qsizetype textBegin(QByteArrayView json) const { return m_textBegin - json.data(); }
    qsizetype textEnd(QByteArrayView json) const { return m_textEnd - json.data(); }

    // The text of a line that matches one read() took everywhere but inside
    // the text's string: `begin` is just after its opening quote, `end` where
    // the matched closing quote stands. Nothing unless the string read from
    // `begin` ends right there, so the rest of the line parses as before.
    static std::optional<QString> readTextBetween(QByteArrayView json, qsizetype begin, qsizetype end)
    {
        CommonDeltaScanner scanner(json);
        scanner.m_at = json.data() + begin - 1;
        if (!scanner.string(true) || scanner.m_at != json.data() + end + 1)
            return std::nullopt;
        return scanner.text();
    }

private:
    // Where a value sits, as far as the text's path goes.
    enum class Role { other, root, choices, first, delta, content };
    enum class Found { none, once };

    QString text() const
    {
        if (m_textEscaped)
            return QString::fromUtf8(m_text);
        // Plain ASCII widens straight into a string of its own size.
        return m_textAscii ? QString::fromLatin1(m_textView) : QString::fromUtf8(m_textView);
    }

    static constexpr int kMaxDepth = 32;

    [[gnu::always_inline]] void skipSpace()
    {
        // Compact JSON has none: one test settles the common case.
        while (m_at != m_end && uchar(*m_at) <= ' ' && (*m_at == ' ' || *m_at == '\t' || *m_at == '\n' || *m_at == '\r'))
            ++m_at;
    }

    [[gnu::always_inline]] bool take(char c)
    {
        if (m_at == m_end || *m_at != c)
            return false;
        ++m_at;
        return true;
    }

    [[gnu::always_inline]] bool value(Role role)
    {
        if (m_at == m_end)
            return false;
        switch (*m_at) {
        case '{':
            return object(role);
        case '[':
            return array(role);
        case '"':
            return string(role == Role::content);
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            return number();
        }
    }

    bool object(Role role)
    {
        if (!take('{') || ++m_depth > kMaxDepth)
            return false;
        skipSpace();
        if (take('}'))
            return --m_depth, true;
        while (true) {
            skipSpace();
            const char *keyStart = m_at + 1;
            if (!string(false) || m_escaped)
                return false;
            const std::string_view key(keyStart, size_t(m_at - 1 - keyStart));
            skipSpace();
            if (!take(':'))
                return false;
            skipSpace();
            Role inner = Role::other;
            if (role == Role::root && key == "choices") {
                ++m_choices;
                inner = Role::choices;
            } else if (role == Role::first && key == "delta") {
                ++m_delta;
                inner = Role::delta;
            } else if (role == Role::delta && key == "content") {
                ++m_content;
                inner = Role::content;
            }
            if (inner == Role::choices)
                m_choicesArray = m_at != m_end && *m_at == '[';
            else if (inner == Role::delta)
                m_deltaObject = m_at != m_end && *m_at == '{';
            else if (inner == Role::content)
                m_contentText = m_at != m_end && *m_at == '"';
            if (!value(inner))
                return false;
            skipSpace();
            if (take('}'))
                return --m_depth, true;
            if (!take(','))
                return false;
        }
    }

    bool array(Role role)
    {
        if (!take('[') || ++m_depth > kMaxDepth)
            return false;
        skipSpace();
        if (take(']'))
            return --m_depth, true;
        for (int index = 0;; ++index) {
            skipSpace();
            Role inner = Role::other;
            if (role == Role::choices) {
                if (m_at == m_end || *m_at != '{')
                    m_choicesObjects = false;
                if (index == 0) {
                    m_first = Found::once;
                    inner = Role::first;
                }
            }
            if (!value(inner))
                return false;
            skipSpace();
            if (take(']'))
                return --m_depth, true;
            if (!take(','))
                return false;
        }
    }

    // A string; with `capture`, its text is kept (m_textView while it holds
    // no escape, else decoded into m_text). m_escaped tells whether it held one.
    [[gnu::always_inline]] bool string(bool capture)
    {
        if (!take('"'))
            return false;
        m_escaped = false;
        bool ascii = true;
        QByteArray *out = capture ? &m_text : nullptr;
        if (out)
            out->clear();
        const char *const begin = m_at;
        const char *runStart = m_at;
        while (true) {
            const bool atQuote = skipPlain();
            if (m_at == m_end)
                return false;
            const uchar c = uchar(*m_at);
            if (atQuote) {
                if (capture) {
                    m_textBegin = begin;
                    m_textEnd = m_at;
                    m_textEscaped = m_escaped;
                    m_textAscii = ascii;
                    if (m_escaped)
                        out->append(runStart, m_at - runStart);
                    else
                        m_textView = QByteArrayView(begin, m_at - begin);
                }
                ++m_at;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c >= 0x80) {
                const int length = utf8Length(m_at, m_end);
                if (length == 0)
                    return false;
                ascii = false;
                m_at += length;
                continue;
            }
            // A backslash.
            m_escaped = true;
            if (out)
                out->append(runStart, m_at - runStart);
            ++m_at;
            if (!escape(out))
                return false;
            runStart = m_at;
        }
    }

    // Past the bytes a string holds as they are, sixteen at a time where the
    // processor allows. Whether it stopped at the closing quote: the block's
    // own compare tells, without loading the byte again.
    [[gnu::always_inline]] bool skipPlain()
    {
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i space = _mm_set1_epi8(0x20);
        while (m_end - m_at >= 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(m_at));
            const unsigned quotes = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, quote)));
            // Signed: bytes from 0x80 up count as below the space too.
            const unsigned others = unsigned(
                _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, backslash), _mm_cmplt_epi8(block, space))));
            if (const unsigned special = quotes | others) {
                const int at = __builtin_ctz(special);
                m_at += at;
                return (quotes >> at) & 1u;
            }
            m_at += 16;
        }
#endif
        while (m_at != m_end && kPlainByte[uchar(*m_at)])
            ++m_at;
        return m_at != m_end && *m_at == '"';
    }

    bool escape(QByteArray *out)
    {
        if (m_at == m_end)
            return false;
        const char c = *m_at++;
        char plain = 0;
        switch (c) {
        case '"': plain = '"'; break;
        case '\\': plain = '\\'; break;
        case '/': plain = '/'; break;
        case 'b': plain = '\b'; break;
        case 'f': plain = '\f'; break;
        case 'n': plain = '\n'; break;
        case 'r': plain = '\r'; break;
        case 't': plain = '\t'; break;
        case 'u': {
            char32_t code = 0;
            if (!hex4(&code))
                return false;
            if (code >= 0xdc00 && code <= 0xdfff)
                return false; // a lone low surrogate
            if (code >= 0xd800 && code <= 0xdbff) {
                char32_t low = 0;
                if (!take('\\') || !take('u') || !hex4(&low) || low < 0xdc00 || low > 0xdfff)
                    return false;
                code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
            }
            if (out)
                appendUtf8(out, code);
            return true;
        }
        default:
            return false;
        }
        if (out)
            out->append(plain);
        return true;
    }

    bool hex4(char32_t *code)
    {
        if (m_end - m_at < 4)
            return false;
        for (int i = 0; i < 4; ++i) {
            const char c = *m_at++;
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            if (digit < 0)
                return false;
            *code = *code * 16 + char32_t(digit);
        }
        return true;
    }

    static void appendUtf8(QByteArray *out, char32_t code)
    {
        if (code < 0x80) {
            out->append(char(code));
        } else if (code < 0x800) {
            out->append(char(0xc0 | (code >> 6)));
            out->append(char(0x80 | (code & 0x3f)));
        } else if (code < 0x10000) {
            out->append(char(0xe0 | (code >> 12)));
            out->append(char(0x80 | ((code >> 6) & 0x3f)));
            out->append(char(0x80 | (code & 0x3f)));
        } else {
            out->append(char(0xf0 | (code >> 18)));
            out->append(char(0x80 | ((code >> 12) & 0x3f)));
            out->append(char(0x80 | ((code >> 6) & 0x3f)));
            out->append(char(0x80 | (code & 0x3f)));
        }
    }

    // The length of the plain UTF-8 character at `at`: shortest form, no
    // surrogate, no noncharacter. 0 for anything else.
    static int utf8Length(const char *at, const char *end)
    {
        const uchar lead = uchar(*at);
        int length = 0;
        char32_t code = 0;
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
            code = lead & 0x1f;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            code = lead & 0x0f;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return 0;
        }
        if (end - at < length)
            return 0;
        for (int i = 1; i < length; ++i) {
            const uchar next = uchar(at[i]);
            if ((next & 0xc0) != 0x80)
                return 0;
            code = (code << 6) | (next & 0x3f);
        }
        const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (code < smallest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return 0;
        if ((code >= 0xfdd0 && code <= 0xfdef) || (code & 0xfffe) == 0xfffe)
            return 0;
        return length;
    }

    [[gnu::always_inline]] bool literal(std::string_view word)
    {
        if (size_t(m_end - m_at) < word.size() || std::string_view(m_at, word.size()) != word)
            return false;
        m_at += word.size();
        return true;
    }

    // Plain numbers only: no exponent, at most 15 digits, so that any parser
    // takes them as the same finite value.
    [[gnu::always_inline]] bool number()
    {
        take('-');
        int digits = 0;
        if (take('0')) {
            digits = 1;
        } else {
            while (m_at != m_end && *m_at >= '0' && *m_at <= '9')
                ++m_at, ++digits;
            if (digits == 0)
                return false;
        }
        if (take('.')) {
            int fraction = 0;
            while (m_at != m_end && *m_at >= '0' && *m_at <= '9')
                ++m_at, ++fraction;
            if (fraction == 0)
                return false;
            digits += fraction;
        }
        return digits <= 15 && (m_at == m_end || (*m_at != 'e' && *m_at != 'E' && !(*m_at >= '0' && *m_at <= '9')));
    }

    // The bytes a string holds as they are: printable ASCII but the quote and
    // the backslash.
    static constexpr std::array<bool, 256> kPlainByte = [] {
        std::array<bool, 256> plain{};
        for (int c = 0x20; c < 0x80; ++c)
            plain[size_t(c)] = c != '"' && c != '\\';
        return plain;
    }();

    const char *m_at;
    const char *const m_end;
    const char *m_textBegin = nullptr;
    const char *m_textEnd = nullptr;
    int m_depth = 0;
    bool m_escaped = false;
    bool m_textEscaped = false;
    bool m_textAscii = true;
    QByteArrayView m_textView;
    int m_choices = 0;
    bool m_choicesArray = false;
    bool m_choicesObjects = true;
    Found m_first = Found::none;
    int m_delta = 0;
    bool m_deltaObject = false;
    int m_content = 0;
    bool m_contentText = false;
    QByteArray m_text;
};

} // namespace

std::optional<std::optional<QString>> NimbAIStreamReader::readFast(QByteArrayView raw)
{
    if (!m_fast->usable)
        return std::nullopt;
    const std::optional<QByteArrayView> line = asciiTrimmed(raw);
    if (!line)
        return std::nullopt;
    if (line->isEmpty())
        return std::optional<QString>();
    QByteArrayView payload = *line;
    if (m_provider != NimbAIProvider::ollamaLocal) {
        // "data:" first: nearly every line is one. No two of these prefixes
        // start alike, so their order does not change the answer.
        if (line->startsWith("data:")) {
            const std::optional<QByteArrayView> rest = asciiTrimmed(line->sliced(5));
            if (!rest)
                return std::nullopt;
            payload = *rest;
        } else if (line->startsWith(':') || line->startsWith("event:") || line->startsWith("id:") || line->startsWith("retry:")) {
            return std::optional<QString>();
        } else if (!line->startsWith('{')) {
            return std::optional<QString>();
        }
        if (payload == "[DONE]") {
            m_finished = true;
            return std::optional<QString>();
        }
    }
    if (m_provider != NimbAIProvider::ollamaLocal) {
        const QByteArrayView before(m_fast->eventBefore);
        const QByteArrayView after(m_fast->eventAfter);
        if (!before.isEmpty() && payload.size() >= before.size() + after.size() && payload.startsWith(before)
            && payload.endsWith(after)) {
            if (std::optional<QString> piece
                = CommonDeltaScanner::readTextBetween(payload, before.size(), payload.size() - after.size()))
                return std::optional<QString>(std::move(*piece));
        }
        CommonDeltaScanner scanner(payload);
        if (std::optional<QString> piece = scanner.read()) {
            const qsizetype begin = scanner.textBegin(payload);
            const qsizetype end = scanner.textEnd(payload);
            m_fast->eventBefore.assign(payload.data(), size_t(begin));
            m_fast->eventAfter.assign(payload.data() + end, size_t(payload.size() - end));
            return std::optional<QString>(std::move(*piece));
        }
    }
    std::string &padded = m_fast->padded;
    padded.resize(size_t(payload.size()) + simdjson::SIMDJSON_PADDING);
    std::memcpy(padded.data(), payload.data(), size_t(payload.size()));
    const simdjson::simdjson_result<element> parsed = m_fast->parser.parse(padded.data(), size_t(payload.size()), false);
    if (parsed.error() != simdjson::SUCCESS)
        return std::nullopt; // the full parse decides, with its own leniencies
    const element root = parsed.value_unsafe();
    if (root.type() != element_type::OBJECT)
        return std::optional<QString>();
    if (m_provider != NimbAIProvider::ollamaLocal)
        return openAIDelta(root);
    std::optional<QString> piece = stringField(objectField(root, "message"), "content");
    if (!piece)
        piece = stringField(root, "response");
    const std::optional<element> done = lastField(root, "done");
    if (done && done->type() == element_type::BOOL && done->get_bool().value_unsafe())
        m_finished = true;
    return piece;
}

std::optional<QString> NimbAIStreamReader::readOllama(const QString &line)
{
    const std::optional<QJsonObject> object = NimbJson::parseObject(line.toUtf8());
    if (!object)
        return std::nullopt;
    std::optional<QString> piece = extractOllamaStreamDelta(*object);
    const QJsonValue done = object->value(QStringLiteral("done"));
    if (done.isBool() && done.toBool())
        m_finished = true;
    return piece;
}

std::optional<QString> NimbAIStreamReader::readEvent(const QString &line)
{
    QString payload;
    if (line.startsWith(u':') || line.startsWith(u"event:") || line.startsWith(u"id:") || line.startsWith(u"retry:"))
        return std::nullopt;
    if (line.startsWith(u"data:"))
        payload = line.mid(5).trimmed();
    else if (line.startsWith(u'{'))
        payload = line;
    else
        return std::nullopt;
    if (payload == u"[DONE]") {
        m_finished = true;
        return std::nullopt;
    }
    const std::optional<QJsonObject> object = NimbJson::parseObject(payload.toUtf8());
    if (!object)
        return std::nullopt;
    if (m_provider == NimbAIProvider::quenvarisCredits) {
        const NimbBillingBalance found = NimbAIClient::extractBillingBalance(nullptr, object);
        if (found.availableUSD)
            m_balance.availableUSD = found.availableUSD;
        if (found.creditsAvailable)
            m_balance.creditsAvailable = found.creditsAvailable;
    }
    return extractOpenAIStreamDelta(*object);
}

namespace {

// The "text" strings of the parts that have one, joined by `separator`.
QString joinedTextParts(const QJsonArray &parts, QStringView separator)
{
    QString joined;
    bool first = true;
    for (const QJsonValue &part : parts) {
        const QJsonValue text = part.toObject().value(QStringLiteral("text"));
        if (!text.isString())
            continue;
        if (!first)
            joined += separator;
        joined += text.toString();
        first = false;
    }
    return joined;
}

bool isArrayOfObjects(const QJsonValue &value)
{
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    return std::all_of(array.begin(), array.end(), [](const QJsonValue &v) { return v.isObject(); });
}

} // namespace

std::optional<QString> NimbAIStreamReader::extractOpenAIStreamDelta(const QJsonObject &object)
{
    const QJsonValue choices = object.value(QStringLiteral("choices"));
    if (!isArrayOfObjects(choices) || choices.toArray().isEmpty())
        return std::nullopt;
    const QJsonObject first = choices.toArray().first().toObject();
    const QJsonValue delta = first.value(QStringLiteral("delta"));
    if (delta.isObject()) {
        const QJsonValue content = delta.toObject().value(QStringLiteral("content"));
        if (content.isString())
            return content.toString();
        if (isArrayOfObjects(content)) {
            const QString joined = joinedTextParts(content.toArray(), QStringView());
            return joined.isEmpty() ? std::nullopt : std::optional<QString>(joined);
        }
    }
    const QJsonValue message = first.value(QStringLiteral("message"));
    if (message.isObject()) {
        const QJsonValue content = message.toObject().value(QStringLiteral("content"));
        if (content.isString())
            return content.toString();
    }
    if (first.contains(QStringLiteral("text"))) {
        const QJsonValue text = first.value(QStringLiteral("text"));
        return text.isString() ? std::optional<QString>(text.toString()) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> NimbAIStreamReader::extractOllamaStreamDelta(const QJsonObject &object)
{
    const QJsonValue message = object.value(QStringLiteral("message"));
    if (message.isObject()) {
        const QJsonValue content = message.toObject().value(QStringLiteral("content"));
        if (content.isString())
            return content.toString();
    }
    const QJsonValue response = object.value(QStringLiteral("response"));
    return response.isString() ? std::optional<QString>(response.toString()) : std::nullopt;
}
