// The agent's tool-call readers on any model reply: the text as a fallback call
// and, when it is a JSON object, as a reply message with native calls. A call
// found has a name (trimmed, non-empty for the fallback) and an id; native
// calls are never more than the entries; every call can be summarised.
#include "NimbAgentChatEngine.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    if (const auto call = NimbAgentChatEngine::parseFallbackJSONToolCall(text)) {
        if (call->name.isEmpty() || call->name != call->name.trimmed() || call->id.isEmpty())
            std::abort();
        (void)NimbAgentChatEngine::summarizeCall(*call);
    }
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (document.isObject()) {
        const auto native = NimbAgentChatEngine::parseNativeToolCalls(document.object());
        if (native.calls.size() > native.raw.size() || native.calls.size() != native.argumentsWereText.size())
            std::abort();
        for (const NimbAgentToolCall &call : native.calls) {
            if (call.id.isEmpty())
                std::abort();
            (void)NimbAgentChatEngine::summarizeCall(call);
        }
    }
    return 0;
}
