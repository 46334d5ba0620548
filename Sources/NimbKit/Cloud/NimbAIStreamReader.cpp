#include "NimbAIStreamReader.h"

#include "NimbJson.h"

#include <QJsonArray>

QList<QByteArray> NimbAIStreamLineSplitter::push(QByteArrayView bytes)
{
    QList<QByteArray> lines;
    if (m_overflowed)
        return lines;
    qsizetype start = 0;
    if (m_skipLineFeed && !bytes.isEmpty()) {
        m_skipLineFeed = false;
        if (bytes.front() == '\n')
            start = 1;
    }
    for (qsizetype i = start; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c != '\n' && c != '\r')
            continue;
        m_pending.append(bytes.sliced(start, i - start));
        if (m_pending.size() > m_maxLineBytes)
            break;
        lines.append(std::exchange(m_pending, QByteArray()));
        if (c == '\r') {
            if (i + 1 == bytes.size())
                m_skipLineFeed = true;
            else if (bytes.at(i + 1) == '\n')
                ++i;
        }
        start = i + 1;
    }
    if (start < bytes.size() && m_pending.size() <= m_maxLineBytes)
        m_pending.append(bytes.sliced(start));
    if (m_pending.size() > m_maxLineBytes) {
        m_overflowed = true;
        m_pending.clear();
        lines.clear();
    }
    return lines;
}

std::optional<QByteArray> NimbAIStreamLineSplitter::finish()
{
    m_skipLineFeed = false;
    if (m_overflowed || m_pending.isEmpty())
        return std::nullopt;
    return std::exchange(m_pending, QByteArray());
}

NimbAIStreamReader::NimbAIStreamReader(NimbAIProvider provider, NimbBillingBalance headerBalance)
    : m_provider(provider)
    , m_balance(provider == NimbAIProvider::quenvarisCredits ? headerBalance : NimbBillingBalance())
{
}

std::optional<QString> NimbAIStreamReader::readLine(QByteArrayView raw)
{
    if (m_finished)
        return std::nullopt;
    // Lines are UTF-8 text; trimmed as text, so any Unicode space goes too.
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.isEmpty())
        return std::nullopt;
    std::optional<QString> piece = m_provider == NimbAIProvider::ollamaLocal ? readOllama(line) : readEvent(line);
    if (piece && piece->isEmpty())
        return std::nullopt;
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
