#pragma once
// Writes LZFSE streams for tests: the decoder's round trips, the fuzzer's and the
// compressed language packs of the localization tests. Not shipped; written to be
// plain rather than fast or small.
//
// Every block kind can be asked for, alone or cycled block by block: stored
// ("bvx-"), LZVN ("bvxn"), LZFSE with plain tables ("bvx1") and with packed
// tables ("bvx2"); the stream ends with "bvx$". Matches are found greedily (the
// latest earlier position with the same four bytes, extended as far as it goes)
// over the whole input, so they reach into earlier blocks and overlap what they
// copy when the distance is shorter than the length. LZFSE tables are built from
// the block's own symbol counts; the triple stream starts with eight zero bytes,
// as the reference encoder writes it, so decoders that refill eight bytes at a
// time find them.
//
// Threading: pure functions.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace NimbLZFSETestEncoder {

enum class BlockKind { stored, lzvn, lzfseV1, lzfseV2 };

// Blocks of `blockBytes` input bytes (at least 1; LZFSE blocks take at most 32 KiB,
// which keeps their literal and triple counts within a block's limits).
QByteArray encode(QByteArrayView data, const QList<BlockKind> &kinds, qsizetype blockBytes = 32768);
inline QByteArray encode(QByteArrayView data, BlockKind kind, qsizetype blockBytes = 32768)
{
    return encode(data, QList<BlockKind>{kind}, blockBytes);
}

} // namespace NimbLZFSETestEncoder
