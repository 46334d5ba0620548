// Feeds arbitrary bytes to the LZFSE decoder, under a small cap and the default
// one, and checks its contract: a failure gives a reason and no data, a success
// stays within the cap, and a stream that decodes to n bytes decodes the same
// under a cap of exactly n and is refused under n - 1.
//
// The same bytes, taken as data, also go through the test encoder (block kinds
// and block size chosen by the first two bytes) and must come back unchanged,
// so the fuzzer explores valid streams of every block kind as well as broken ones.

#include "NimbLZFSE.h"
#include "NimbLZFSETestEncoder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

using NimbLZFSE::Status;

NimbLZFSE::Result checked(QByteArrayView input, qint64 cap)
{
    NimbLZFSE::Result result = NimbLZFSE::decode(input, cap);
    if (result.status == Status::complete) {
        if (!result.error.isEmpty() || result.data.size() > cap)
            std::abort();
    } else if (!result.data.isEmpty() || result.error.isEmpty()) {
        std::abort();
    }
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));

    checked(input, 64 * 1024);
    const NimbLZFSE::Result whole = checked(input, NimbLZFSE::kDefaultMaxOutputBytes);
    if (whole.status == Status::complete) {
        const qint64 n = whole.data.size();
        if (checked(input, n).data != whole.data)
            std::abort();
        if (n > 0 && checked(input, n - 1).status != Status::tooLarge)
            std::abort();
    }

    if (size >= 2) {
        using Kind = NimbLZFSETestEncoder::BlockKind;
        static const Kind all[] = {Kind::stored, Kind::lzvn, Kind::lzfseV1, Kind::lzfseV2};
        QList<Kind> kinds;
        for (int bit = 0; bit < 4; ++bit)
            if (data[0] & (1 << bit))
                kinds.append(all[bit]);
        const QByteArrayView plain = input.sliced(2);
        // Down to one byte a block, but no more than 64 blocks: tiny LZFSE blocks
        // each carry a header of hundreds of bytes.
        const qsizetype blockBytes = std::max<qsizetype>(1 + data[1] * 64, plain.size() / 64);
        const QByteArray stream = NimbLZFSETestEncoder::encode(plain, kinds, blockBytes);
        const NimbLZFSE::Result back = checked(stream, plain.size());
        if (back.status != Status::complete || back.data != plain)
            std::abort();
    }
    return 0;
}
