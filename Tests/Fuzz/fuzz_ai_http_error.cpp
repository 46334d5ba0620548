// Any failed reply body under any status becomes an AI client error: 402 only
// ever gives the two credit errors, every other status an HTTP error with its
// own code and at most 300 user-perceived characters of text.
#include "NimbAIClient.h"
#include "NimbGraphemes.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int status = 100 + (data[0] | (data[1] << 8)) % 500;
    const QByteArray body(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    for (const int code : {status, 402}) {
        const NimbAIClientError error = NimbAIClient::parseHTTPError(code, body);
        using Kind = NimbAIClientError::Kind;
        if (code == 402) {
            if (error.kind() != Kind::appBudgetExceeded && error.kind() != Kind::insufficientCredits)
                std::abort();
        } else {
            if (error.kind() != Kind::httpError || error.statusCode() != code)
                std::abort();
            if (nimbGraphemePrefix(error.message(), 300) != error.message())
                std::abort();
        }
        if (error.localizedDescription(NimbLanguage::en).isEmpty() || error.localizedDescription(NimbLanguage::tr).isEmpty())
            std::abort();
    }
    return 0;
}
