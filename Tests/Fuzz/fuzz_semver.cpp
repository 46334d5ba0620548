// Strict semantic-version parsing: whatever parses prints back to a text that
// parses to the same version, and each one-step bump passes the release policy.
#include "NimbAppVersion.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    NimbSemVerError error;
    const auto version = NimbSemVer::parse(text, &error);
    if (!version) {
        if (error.kind != NimbSemVerError::Kind::invalidFormat || error.input != text)
            std::abort();
        return 0;
    }
    if (version->major < 0 || version->minor < 0 || version->patch < 0)
        std::abort();
    if (NimbSemVer::parsing(version->description()) != version)
        std::abort();
    if (NimbSemVer::parsing(QLatin1Char('v') + version->description()) != version)
        std::abort();

    constexpr qint64 max = std::numeric_limits<qint64>::max();
    if (version->major < max && version->minor < max && version->patch < max) {
        for (NimbVersionBumpKind kind : NimbVersionBumpKind::allCases()) {
            if (NimbSemVer::validateTransition(*version, version->bumped(kind), kind))
                std::abort();
        }
    }
    // Any other pair gives a verdict without overflowing.
    (void)NimbSemVer::validateTransition(*version, NimbSemVer(0, 0, 0), NimbVersionBumpKind::major);
    (void)NimbSemVer::validateTransition(NimbSemVer(0, 0, 0), *version, NimbVersionBumpKind::patch);
    return 0;
}
