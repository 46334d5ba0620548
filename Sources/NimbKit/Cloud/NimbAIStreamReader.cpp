#include "NimbAIStreamReader.h"

#include "NimbJson.h"

#include <QJsonArray>

#include <simdjson.h>

#include <cstring>
#include <string>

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
        if (line->startsWith(':') || line->startsWith("event:") || line->startsWith("id:") || line->startsWith("retry:"))
            return std::optional<QString>();
        if (line->startsWith("data:")) {
            const std::optional<QByteArrayView> rest = asciiTrimmed(line->sliced(5));
            if (!rest)
                return std::nullopt;
            payload = *rest;
        } else if (!line->startsWith('{')) {
            return std::optional<QString>();
        }
        if (payload == "[DONE]") {
            m_finished = true;
            return std::optional<QString>();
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
