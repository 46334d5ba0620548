// Feeds arbitrary bytes to the gzip inflater, under small limits and under the
// default ones, and checks that the output always stays within them: never more
// than the output limit, never past the ratio once beyond the ratio-free bytes,
// nothing at all when the input is refused or is not gzip.

#include "TVGzip.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

void check(QByteArrayView input, const TVGzip::Limits &limits)
{
    const TVGzip::Result result = TVGzip::inflate(input, limits);
    if ((result.status == TVGzip::Status::notGzip) != !TVGzip::hasGzipMagic(input))
        std::abort();
    if (result.data.size() > limits.maxOutputBytes)
        std::abort();
    switch (result.status) {
    case TVGzip::Status::notGzip:
    case TVGzip::Status::tooLarge:
    case TVGzip::Status::ratioExceeded:
        if (!result.data.isEmpty())
            std::abort();
        break;
    case TVGzip::Status::complete:
    case TVGzip::Status::damaged:
        if (result.data.size() > std::max<qint64>(limits.ratioFreeBytes, limits.maxRatio * qint64(input.size())))
            std::abort();
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    TVGzip::Limits small;
    small.maxOutputBytes = 256 * 1024;
    small.ratioFreeBytes = 16 * 1024;
    small.maxRatio = 20;
    check(input, small);
    check(input, TVGzip::Limits {});
    return 0;
}
