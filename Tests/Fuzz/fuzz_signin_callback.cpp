// The browser sign-in's loopback callback: any bytes as the browser's request.
// The listener must read a target or none, and answer it in one of its four
// ways with a well-formed response: a hit carries a trimmed, non-empty code and
// no page; a failure carries its error and a 400 page whose Content-Length is
// the body's byte count.
#include "NimbLoopbackSignIn.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

namespace {

void checkResponse(const QByteArray &response)
{
    const qsizetype split = response.indexOf("\r\n\r\n");
    if (!response.startsWith("HTTP/1.1 ") || split < 0)
        std::abort();
    const QByteArray head = response.left(split);
    const qsizetype at = head.indexOf("Content-Length: ");
    if (at >= 0) {
        const QByteArray length = head.mid(at + 16).split('\r').first();
        if (length.toLongLong() != response.size() - split - 4)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QString> target = NimbLoopbackHTTP::requestTargetFromBytes(bytes);
    if (!target)
        return 0;
    if (target->isEmpty() || target->contains(QLatin1Char(' ')))
        std::abort();
    const NimbLoopbackDecision decision = NimbLoopbackHTTP::decideOnTarget(*target, QStringLiteral("expected-state"), NimbLanguage::en);
    switch (decision.action) {
    case NimbLoopbackDecision::Action::hit:
        if (decision.code.isEmpty() || decision.code != decision.code.trimmed() || !decision.response.isEmpty())
            std::abort();
        break;
    case NimbLoopbackDecision::Action::answerAndFail:
        if (!decision.error || !decision.response.startsWith("HTTP/1.1 400 "))
            std::abort();
        checkResponse(decision.response);
        break;
    case NimbLoopbackDecision::Action::answerAndContinue:
        checkResponse(decision.response);
        break;
    case NimbLoopbackDecision::Action::drop:
        break;
    }
    return 0;
}
