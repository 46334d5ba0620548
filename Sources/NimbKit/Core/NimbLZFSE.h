#pragma once
// In-process decoder for LZFSE streams, the compression of ".lzfse" files (language
// packs saved compressed).
//
// A stream is a run of blocks, each opened by a four-byte mark: "bvx-" (bytes
// stored as they are), "bvxn" (LZVN: byte-aligned literal and match opcodes),
// "bvx1" and "bvx2" (LZFSE: literal bytes and literal-length / match-length /
// distance triples, coded with finite-state entropy tables that v1 stores plainly
// and v2 packs), and "bvx$", the end of the stream. Matches may reach back into
// the output of earlier blocks. Bytes after the end mark are ignored.
//
// Decoding is bounded for hostile input: every size a block declares is checked
// against the input left and against `maxOutputBytes` before anything is
// allocated or written; the output never passes that cap (a negative cap counts
// as 0); no byte outside the input is read and none outside the output written;
// every step moves on through the input or the output, so any input ends, in one
// of the statuses below. Only a whole stream counts: a fault anywhere returns no
// data at all.
//
// Threading: pure functions, usable from any thread at once. Never throws (out of
// memory aside).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace NimbLZFSE {

// Language packs hold a few hundred KiB of text; 16 MiB leaves room for the
// largest while refusing a small file that claims gigabytes.
inline constexpr qint64 kDefaultMaxOutputBytes = qint64(16) * 1024 * 1024;

enum class Status {
    complete, // the stream ended with its end mark; data holds the whole output
    truncated, // the input ends before the end mark, between blocks or inside one
    damaged, // a block is malformed: an unknown mark, a bad table or opcode, sizes that
             // disagree with the content, a match reaching before the output's start
    tooLarge, // a block declares more output than maxOutputBytes leaves room for
};

struct Result
{
    Status status = Status::damaged;
    QByteArray data; // empty unless complete
    QString error; // what was wrong and at which input byte, in English for logs; empty when complete
};

Result decode(QByteArrayView input, qint64 maxOutputBytes = kDefaultMaxOutputBytes);

} // namespace NimbLZFSE
