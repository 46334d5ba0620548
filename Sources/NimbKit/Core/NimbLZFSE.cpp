#include "NimbLZFSE.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace {

using NimbLZFSE::Result;
using NimbLZFSE::Status;

// ---- format constants ----

// Block marks, read as little-endian 32-bit words.
constexpr quint32 blockMark(const char (&text)[5])
{
    return quint32(uchar(text[0])) | quint32(uchar(text[1])) << 8 | quint32(uchar(text[2])) << 16
        | quint32(uchar(text[3])) << 24;
}
constexpr quint32 kEndMark = blockMark("bvx$");
constexpr quint32 kStoredMark = blockMark("bvx-");
constexpr quint32 kLZVNMark = blockMark("bvxn");
constexpr quint32 kLZFSEv1Mark = blockMark("bvx1");
constexpr quint32 kLZFSEv2Mark = blockMark("bvx2");

// What one LZFSE block may hold.
constexpr quint32 kMaxLiteralsPerBlock = 40000;
constexpr quint32 kMaxMatchesPerBlock = 10000;

// The four entropy-coded alphabets: literal lengths (L), match lengths (M),
// distances (D) and literal bytes, with their numbers of symbols and states.
constexpr int kLSymbols = 20, kMSymbols = 20, kDSymbols = 64, kLiteralSymbols = 256;
constexpr int kLStates = 64, kMStates = 64, kDStates = 256, kLiteralStates = 1024;
constexpr int kFrequencyCount = kLSymbols + kMSymbols + kDSymbols + kLiteralSymbols;

// An L, M or D symbol stands for a base value plus that many raw bits read after
// its state bits. Each base is the previous base plus the previous symbol's span,
// so the bases follow from the bit counts.
constexpr std::array<quint8, kLSymbols> kLExtraBits{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 5, 8};
constexpr std::array<quint8, kMSymbols> kMExtraBits{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 5, 8, 11};
constexpr std::array<quint8, kDSymbols> kDExtraBits = [] {
    std::array<quint8, kDSymbols> bits{};
    for (int i = 0; i < kDSymbols; ++i)
        bits[size_t(i)] = quint8(i / 4); // four symbols per bit count: 0,0,0,0,1,1,1,1,...,15
    return bits;
}();

template <size_t n> constexpr std::array<qint32, n> basesFor(const std::array<quint8, n> &extraBits)
{
    std::array<qint32, n> bases{};
    for (size_t i = 1; i < n; ++i)
        bases[i] = bases[i - 1] + (qint32(1) << extraBits[i - 1]);
    return bases;
}
constexpr auto kLBases = basesFor(kLExtraBits);
constexpr auto kMBases = basesFor(kMExtraBits);
constexpr auto kDBases = basesFor(kDExtraBits);
// The largest values the format can express.
constexpr qint64 kMaxMatchLength = kMBases.back() + (1 << kMExtraBits.back()) - 1;
static_assert(kLBases.back() + (1 << kLExtraBits.back()) - 1 == 315);
static_assert(kMaxMatchLength == 2359);
static_assert(kDBases.back() + (1 << kDExtraBits.back()) - 1 == 262139);

// The most an LZVN opcode writes per byte of it: 16 + 255 match bytes from two.
constexpr qint64 kMaxLZVNExpansion = 136;

// ---- reading the input ----

quint16 load16(const uchar *p)
{
    return quint16(p[0] | p[1] << 8);
}
quint32 load32(const uchar *p)
{
    return quint32(load16(p)) | quint32(load16(p + 2)) << 16;
}
quint64 load64(const uchar *p)
{
    return quint64(load32(p)) | quint64(load32(p + 4)) << 32;
}
quint32 field(quint64 word, int shift, int width)
{
    return quint32((word >> shift) & ((quint64(1) << width) - 1));
}

// The bits an entropy coder wrote forwards (least significant bit first), read
// back from the end of their bytes towards the start: the byte range is one
// little-endian number and each field comes off its top, the last written first.
class BackwardBits
{
public:
    // `paddingBits` (0 to 7) zero bits fill the top of the last byte.
    bool start(const uchar *begin, const uchar *end, int paddingBits)
    {
        m_begin = begin;
        m_end = end;
        if (paddingBits == 0)
            return true;
        if (m_end == m_begin)
            return false;
        const uchar last = *--m_end;
        if (last >> (8 - paddingBits))
            return false; // the encoder leaves the padding zero
        m_bits = last;
        m_count = 8 - paddingBits;
        return true;
    }

    // The next n (at most 32) bits; false when the range holds fewer.
    bool pull(int n, quint32 &value)
    {
        while (m_count < n) {
            if (m_end == m_begin)
                return false;
            m_bits = m_bits << 8 | *--m_end;
            m_count += 8;
        }
        m_count -= n;
        value = quint32((m_bits >> m_count) & ((quint64(1) << n) - 1));
        return true;
    }

private:
    const uchar *m_begin = nullptr;
    const uchar *m_end = nullptr;
    quint64 m_bits = 0; // the low m_count bits are the unread ones
    int m_count = 0;
};

// ---- finite-state entropy tables ----

// One decoder state. Reading `stateBits + extraBits` bits gives the next state
// (nextBase plus the high stateBits of them) and the value (valueBase plus the
// low extraBits). Literal tables carry the byte as valueBase and no extra bits.
struct FseEntry
{
    quint16 nextBase = 0;
    quint8 stateBits = 0;
    quint8 extraBits = 0;
    qint32 valueBase = 0;
};

struct FseTable
{
    std::vector<FseEntry> entries; // the assigned states, 0 .. sum of frequencies - 1

    // Symbols take consecutive states in symbol order, as many as their
    // frequency. State j of a symbol of frequency f stands for x = f + j; its
    // state bits are the count that brings x << bits into [N, 2N), and the next
    // state is (x << bits) + (the bits read) - N. False when the frequencies add
    // up to more than the N states.
    bool build(
        const quint16 *frequencies, int symbolCount, int stateCount, const quint8 *extraBits, const qint32 *bases)
    {
        int total = 0;
        for (int s = 0; s < symbolCount; ++s)
            total += frequencies[s];
        if (total > stateCount)
            return false;
        entries.clear();
        entries.reserve(size_t(total));
        const int stateLog = std::countr_zero(unsigned(stateCount));
        for (int s = 0; s < symbolCount; ++s) {
            const int f = frequencies[s];
            for (int j = 0; j < f; ++j) {
                const unsigned x = unsigned(f + j); // below 2N
                const int bits = stateLog - (std::bit_width(x) - 1);
                FseEntry entry;
                entry.stateBits = quint8(bits);
                entry.nextBase = quint16((x << bits) - unsigned(stateCount));
                entry.extraBits = extraBits ? extraBits[s] : 0;
                entry.valueBase = bases ? bases[s] : s;
                entries.push_back(entry);
            }
        }
        return true;
    }

    // The value of `state`, moving it on; false for a state no symbol holds or
    // when the bits run out.
    bool decode(quint16 &state, BackwardBits &in, qint32 &value) const
    {
        if (state >= entries.size())
            return false;
        const FseEntry &entry = entries[state];
        quint32 bits = 0;
        if (!in.pull(entry.stateBits + entry.extraBits, bits))
            return false;
        // Below N: (x << stateBits) is a multiple of 2^stateBits no larger than 2N - 2^stateBits.
        state = quint16(entry.nextBase + (bits >> entry.extraBits));
        value = entry.valueBase + qint32(bits & ((quint32(1) << entry.extraBits) - 1));
        return true;
    }
};

// ---- LZFSE block headers ----

struct LZFSEHeader
{
    qsizetype headerBytes = 0;
    quint32 rawBytes = 0;
    quint32 literalCount = 0;
    quint32 matchCount = 0;
    quint32 literalPayloadBytes = 0;
    quint32 lmdPayloadBytes = 0;
    int literalPadding = 0; // zero bits at the top of the last payload byte, 0..7
    int lmdPadding = 0;
    std::array<quint16, 4> literalStates{};
    quint16 lState = 0;
    quint16 mState = 0;
    quint16 dState = 0;
    std::array<quint16, kFrequencyCount> frequencies{}; // L, M, D, then literal frequencies

    const quint16 *lFrequencies() const { return frequencies.data(); }
    const quint16 *mFrequencies() const { return lFrequencies() + kLSymbols; }
    const quint16 *dFrequencies() const { return mFrequencies() + kMSymbols; }
    const quint16 *literalFrequencies() const { return dFrequencies() + kDSymbols; }
};

// v1 stores every field plainly: seven 32-bit counts (the third, the total payload,
// is implied by two others and not read), the signed 32-bit bit count of the
// literal stream, four 16-bit literal states, the bit count of the triple stream,
// the L, M and D states and the 360 frequencies as 16-bit words, padded to 772 bytes.
constexpr qsizetype kV1HeaderBytes = 772;
// v2 packs the counts and states into three 64-bit words after the raw size; the
// third word starts with the whole header's size, frequencies included.
constexpr qsizetype kV2FixedBytes = 32;

// The payload's padding from a stored bit count (0 or negative: minus the padding).
bool paddingFromBitCount(qint32 bitCount, int &padding)
{
    if (bitCount > 0 || bitCount < -7)
        return false;
    padding = -bitCount;
    return true;
}

// False when a bit count is out of range.
bool readV1Header(const uchar *p, LZFSEHeader &h)
{
    h.headerBytes = kV1HeaderBytes;
    h.rawBytes = load32(p + 4);
    h.literalCount = load32(p + 12);
    h.matchCount = load32(p + 16);
    h.literalPayloadBytes = load32(p + 20);
    h.lmdPayloadBytes = load32(p + 24);
    for (int i = 0; i < 4; ++i)
        h.literalStates[size_t(i)] = load16(p + 32 + 2 * i);
    h.lState = load16(p + 44);
    h.mState = load16(p + 46);
    h.dState = load16(p + 48);
    for (int i = 0; i < kFrequencyCount; ++i)
        h.frequencies[size_t(i)] = load16(p + 50 + 2 * i);
    return paddingFromBitCount(qint32(load32(p + 28)), h.literalPadding)
        && paddingFromBitCount(qint32(load32(p + 40)), h.lmdPadding);
}

// v2's frequencies: a prefix code read least significant bit first, where the low
// bits ...00 mean 0, ...10 mean 1, ..001 2, ..101 3, ..011 followed by 2 bits 4 to
// 7, .0111 followed by 4 bits 8 to 23 and .1111 followed by 10 bits 24 to 1047.
// Takes the next code from `bits` and gives its length.
quint16 frequencyCode(quint32 bits, int &length)
{
    switch (bits & 7) {
    case 0:
    case 4:
        length = 2;
        return 0;
    case 2:
    case 6:
        length = 2;
        return 1;
    case 1:
        length = 3;
        return 2;
    case 5:
        length = 3;
        return 3;
    case 3:
        length = 5;
        return quint16(4 + ((bits >> 3) & 3));
    }
    if ((bits & 15) == 7) {
        length = 8;
        return quint16(8 + ((bits >> 4) & 15));
    }
    length = 14;
    return quint16(24 + ((bits >> 4) & 1023));
}

// The codes must fill the given bytes to their last one. No bytes at all means
// every frequency is 0.
bool readV2Frequencies(const uchar *p, qsizetype size, std::array<quint16, kFrequencyCount> &frequencies)
{
    frequencies.fill(0);
    if (size == 0)
        return true;
    const qint64 totalBits = qint64(size) * 8;
    qint64 position = 0;
    for (quint16 &frequency : frequencies) {
        // At least 17 bits from `position` on (a code takes at most 14); bits
        // past the end read as 0.
        quint32 window = 0;
        const qsizetype firstByte = qsizetype(position >> 3);
        for (qsizetype i = 0; i < 3 && firstByte + i < size; ++i)
            window |= quint32(p[firstByte + i]) << (8 * i);
        int length = 0;
        frequency = frequencyCode(window >> (position & 7), length);
        position += length;
        if (position > totalBits)
            return false;
    }
    return totalBits - position < 8;
}

void readV2Header(const uchar *p, LZFSEHeader &h)
{
    h.rawBytes = load32(p + 4);
    const quint64 w0 = load64(p + 8);
    const quint64 w1 = load64(p + 16);
    const quint64 w2 = load64(p + 24);
    h.literalCount = field(w0, 0, 20);
    h.literalPayloadBytes = field(w0, 20, 20);
    h.matchCount = field(w0, 40, 20);
    h.literalPadding = 7 - int(field(w0, 60, 3));
    for (int i = 0; i < 4; ++i)
        h.literalStates[size_t(i)] = quint16(field(w1, 10 * i, 10));
    h.lmdPayloadBytes = field(w1, 40, 20);
    h.lmdPadding = 7 - int(field(w1, 60, 3));
    h.headerBytes = qsizetype(field(w2, 0, 32));
    h.lState = quint16(field(w2, 32, 10));
    h.mState = quint16(field(w2, 42, 10));
    h.dState = quint16(field(w2, 52, 10));
}

// ---- the decoder ----

class Decoder
{
public:
    Decoder(QByteArrayView input, qint64 maxOutputBytes)
        : m_in(reinterpret_cast<const uchar *>(input.data()))
        , m_size(input.size())
        , m_maxOutput(std::max<qint64>(0, maxOutputBytes))
    { }

    Result run()
    {
        while (true) {
            m_blockStart = m_pos;
            if (left() < 4)
                return fail(
                    Status::truncated, QStringLiteral("the stream ends at byte %1 without its end mark").arg(m_pos));
            const quint32 mark = load32(m_in + m_pos);
            bool ok = false;
            switch (mark) {
            case kEndMark: {
                Result result;
                result.status = Status::complete;
                result.data = std::move(m_out);
                return result;
            }
            case kStoredMark:
                ok = storedBlock();
                break;
            case kLZVNMark:
                ok = lzvnBlock();
                break;
            case kLZFSEv1Mark:
            case kLZFSEv2Mark:
                ok = lzfseBlock(mark == kLZFSEv2Mark);
                break;
            default:
                return fail(Status::damaged, QStringLiteral("no block starts at byte %1").arg(m_pos));
            }
            if (!ok)
                return std::move(m_failure);
        }
    }

private:
    qint64 left() const { return m_size - m_pos; }

    Result fail(Status status, const QString &error)
    {
        Result result;
        result.status = status;
        result.error = error;
        return result;
    }

    // Records the failure of the current block; always false.
    bool blockFails(Status status, const QString &what)
    {
        m_failure = fail(status, QStringLiteral("the block at byte %1 %2").arg(m_blockStart).arg(what));
        return false;
    }

    // Whether a block's declared output fits under the cap, checked first of all.
    bool withinCap(quint32 rawBytes)
    {
        if (qint64(rawBytes) <= m_maxOutput - m_out.size())
            return true;
        return blockFails(Status::tooLarge,
            QStringLiteral("declares %1 bytes of output, beyond the %2 allowed").arg(rawBytes).arg(m_maxOutput));
    }

    // Opens a block's output once its input is known to be there. Memory grows
    // with what is written, not with what the block declares, so a short stream
    // that claims a large output and then fails costs little.
    void startOutput(quint32 rawBytes) { m_blockEnd = m_out.size() + qint64(rawBytes); }

    qint64 blockRoom() const { return m_blockEnd - m_out.size(); }

    // `length` more bytes at the end of the output, within the block's room.
    uchar *grow(qint64 length)
    {
        const qint64 start = m_out.size();
        if (start + length > m_out.capacity())
            m_out.reserve(qsizetype(std::max(start + length, std::min(m_blockEnd, 2 * start + 4096))));
        m_out.resize(qsizetype(start + length));
        return reinterpret_cast<uchar *>(m_out.data()) + start;
    }

    bool emitLiteral(const uchar *from, qint64 length)
    {
        if (length > blockRoom())
            return blockFails(Status::damaged, QStringLiteral("writes more than the output it declares"));
        if (length > 0)
            std::memcpy(grow(length), from, size_t(length));
        return true;
    }

    // Copies `length` bytes from `distance` back (at most the bytes written so
    // far); when the distance is shorter than the length the copy repeats the
    // bytes it has just written.
    bool emitMatch(qint64 distance, qint64 length)
    {
        if (length > blockRoom())
            return blockFails(Status::damaged, QStringLiteral("writes more than the output it declares"));
        if (length == 0)
            return true;
        uchar *to = grow(length);
        const uchar *from = to - distance;
        if (distance >= length) {
            std::memcpy(to, from, size_t(length));
        } else {
            for (qint64 i = 0; i < length; ++i)
                to[i] = from[i];
        }
        return true;
    }

    bool storedBlock()
    {
        if (left() < 8)
            return blockFails(Status::truncated, QStringLiteral("is cut off in its header"));
        const quint32 rawBytes = load32(m_in + m_pos + 4);
        if (!withinCap(rawBytes))
            return false;
        if (qint64(rawBytes) > left() - 8)
            return blockFails(Status::truncated, QStringLiteral("is cut off in its %1 stored bytes").arg(rawBytes));
        startOutput(rawBytes);
        if (!emitLiteral(m_in + m_pos + 8, rawBytes))
            return false;
        m_pos += 8 + qint64(rawBytes);
        return true;
    }

    // LZVN opcodes, by their first byte (L: literal bytes that follow the opcode,
    // M: match length, D: distance; "previous" keeps the last distance):
    //   LLMMMDDD DDDDDDDD            small distance: L 0-3, M 3-10, D below 1536
    //   101LLMMM DDDDDDMM DDDDDDDD   medium distance: M 3-34, D below 16384
    //   LLMMM111 DDDDDDDD DDDDDDDD   large distance: D below 65536 (little-endian)
    //   LLMMM110                     previous distance (L 1-3)
    //   1110LLLL, 11100000 LLLLLLLL  literal only: L 1-15, or 16 + the next byte
    //   1111MMMM, 11110000 MMMMMMMM  match only at the previous distance: M 1-15, or 16 + the next byte
    //   00000110 + 7 bytes           end of the block; 00001110 and 00010110 do nothing
    // 0111xxxx, 1101xxxx and 00xxx110 with xxx from 3 to 7 are undefined.
    bool lzvnBlock()
    {
        if (left() < 12)
            return blockFails(Status::truncated, QStringLiteral("is cut off in its header"));
        const quint32 rawBytes = load32(m_in + m_pos + 4);
        const quint32 payloadBytes = load32(m_in + m_pos + 8);
        if (!withinCap(rawBytes))
            return false;
        if (qint64(payloadBytes) > left() - 12)
            return blockFails(
                Status::truncated, QStringLiteral("is cut off in its %1 bytes of opcodes").arg(payloadBytes));
        if (qint64(rawBytes) > qint64(payloadBytes) * kMaxLZVNExpansion)
            return blockFails(Status::damaged, QStringLiteral("declares more output than its opcodes can write"));
        startOutput(rawBytes);
        const uchar *p = m_in + m_pos + 12;
        const qint64 size = payloadBytes;
        qint64 at = 0;
        qint64 previousDistance = 0; // none yet
        while (true) {
            if (at >= size)
                return blockFails(Status::damaged, QStringLiteral("has no end opcode"));
            const uchar op = p[at];
            qint64 opLength = 1, literal = 0, match = 0, distance = previousDistance;
            const auto need = [&](qint64 bytes) { return size - at >= bytes; };
            if (op == 0x06) {
                if (!need(8))
                    return blockFails(Status::damaged, QStringLiteral("has a cut-off end opcode"));
                if (at + 8 != size || blockRoom() != 0)
                    return blockFails(Status::damaged, QStringLiteral("ends its opcodes before their declared sizes"));
                m_pos += 12 + size;
                return true;
            }
            if (op == 0x0E || op == 0x16) {
                at += 1;
                continue;
            }
            if (op >= 0xE0) {
                const bool literalOnly = op < 0xF0;
                qint64 length = op & 0x0F;
                if (length == 0) {
                    if (!need(2))
                        return blockFails(Status::damaged, QStringLiteral("has a cut-off opcode at byte %1").arg(at));
                    opLength = 2;
                    length = 16 + p[at + 1];
                }
                (literalOnly ? literal : match) = length;
            } else if ((op & 0xE0) == 0xA0) {
                if (!need(3))
                    return blockFails(Status::damaged, QStringLiteral("has a cut-off opcode at byte %1").arg(at));
                const quint16 rest = load16(p + at + 1);
                opLength = 3;
                literal = (op >> 3) & 3;
                match = ((op & 7) << 2 | (rest & 3)) + 3;
                distance = rest >> 2;
            } else if ((op & 0xF0) == 0x70 || (op & 0xF0) == 0xD0 || ((op & 7) == 6 && op < 0x40)) {
                return blockFails(Status::damaged,
                    QStringLiteral("has the undefined opcode %1 at byte %2")
                        .arg(int(op), 2, 16, QLatin1Char('0'))
                        .arg(at));
            } else {
                literal = op >> 6;
                match = ((op >> 3) & 7) + 3;
                if ((op & 7) == 7) {
                    if (!need(3))
                        return blockFails(Status::damaged, QStringLiteral("has a cut-off opcode at byte %1").arg(at));
                    opLength = 3;
                    distance = load16(p + at + 1);
                } else if ((op & 7) != 6) {
                    if (!need(2))
                        return blockFails(Status::damaged, QStringLiteral("has a cut-off opcode at byte %1").arg(at));
                    opLength = 2;
                    distance = (op & 7) << 8 | p[at + 1];
                }
            }
            if (!need(opLength + literal))
                return blockFails(Status::damaged, QStringLiteral("has a literal past its opcodes at byte %1").arg(at));
            if (!emitLiteral(p + at + opLength, literal))
                return false;
            at += opLength + literal;
            if (match > 0) {
                if (distance == 0 || distance > m_out.size())
                    return blockFails(Status::damaged,
                        QStringLiteral("has a match before the start of the output at byte %1").arg(at));
                if (!emitMatch(distance, match))
                    return false;
                previousDistance = distance;
            }
        }
    }

    bool lzfseBlock(bool packed)
    {
        LZFSEHeader h;
        if (packed) {
            if (left() < kV2FixedBytes)
                return blockFails(Status::truncated, QStringLiteral("is cut off in its header"));
            readV2Header(m_in + m_pos, h);
            if (!withinCap(h.rawBytes))
                return false;
            if (h.headerBytes < kV2FixedBytes)
                return blockFails(Status::damaged, QStringLiteral("declares a header of %1 bytes").arg(h.headerBytes));
            if (h.headerBytes > left())
                return blockFails(Status::truncated, QStringLiteral("is cut off in its header"));
            if (!readV2Frequencies(m_in + m_pos + kV2FixedBytes, h.headerBytes - kV2FixedBytes, h.frequencies))
                return blockFails(Status::damaged, QStringLiteral("has a malformed frequency table"));
        } else {
            if (left() < kV1HeaderBytes)
                return blockFails(Status::truncated, QStringLiteral("is cut off in its header"));
            const bool bitCountsInRange = readV1Header(m_in + m_pos, h);
            if (!withinCap(h.rawBytes))
                return false;
            if (!bitCountsInRange)
                return blockFails(Status::damaged, QStringLiteral("declares a bit count out of range"));
        }
        if (qint64(h.headerBytes) + h.literalPayloadBytes + h.lmdPayloadBytes > left())
            return blockFails(Status::truncated, QStringLiteral("is cut off in its payload"));
        if (h.literalCount > kMaxLiteralsPerBlock || h.matchCount > kMaxMatchesPerBlock)
            return blockFails(Status::damaged,
                QStringLiteral("declares %1 literals and %2 matches, more than a block holds")
                    .arg(h.literalCount)
                    .arg(h.matchCount));
        const bool statesInRange = h.lState < kLStates && h.mState < kMStates && h.dState < kDStates
            && std::all_of(
                h.literalStates.begin(), h.literalStates.end(), [](quint16 state) { return state < kLiteralStates; });
        if (!statesInRange)
            return blockFails(Status::damaged, QStringLiteral("has a starting state out of range"));
        if (h.rawBytes > ((qint64(h.literalCount) + 3) & ~qint64(3)) + qint64(h.matchCount) * kMaxMatchLength)
            return blockFails(
                Status::damaged, QStringLiteral("declares more output than its literals and matches can write"));
        if (!m_lTable.build(h.lFrequencies(), kLSymbols, kLStates, kLExtraBits.data(), kLBases.data())
            || !m_mTable.build(h.mFrequencies(), kMSymbols, kMStates, kMExtraBits.data(), kMBases.data())
            || !m_dTable.build(h.dFrequencies(), kDSymbols, kDStates, kDExtraBits.data(), kDBases.data())
            || !m_literalTable.build(h.literalFrequencies(), kLiteralSymbols, kLiteralStates, nullptr, nullptr))
            return blockFails(Status::damaged, QStringLiteral("has frequencies adding up to more than its states"));

        startOutput(h.rawBytes);
        const uchar *literalPayload = m_in + m_pos + h.headerBytes;
        const uchar *lmdPayload = literalPayload + h.literalPayloadBytes;
        if (!decodeLiterals(h, literalPayload))
            return false;
        if (!decodeTriples(h, lmdPayload))
            return false;
        if (blockRoom() != 0)
            return blockFails(Status::damaged, QStringLiteral("writes less than the output it declares"));
        m_pos += h.headerBytes + qint64(h.literalPayloadBytes) + h.lmdPayloadBytes;
        return true;
    }

    // Four interleaved state machines share one bit stream: literal i comes from
    // machine i % 4. The count is rounded up to whole groups of four.
    bool decodeLiterals(const LZFSEHeader &h, const uchar *payload)
    {
        m_literals.resize((size_t(h.literalCount) + 3) & ~size_t(3));
        BackwardBits in;
        if (!in.start(payload, payload + h.literalPayloadBytes, h.literalPadding))
            return blockFails(Status::damaged, QStringLiteral("has a malformed literal stream"));
        std::array<quint16, 4> states = h.literalStates;
        for (size_t i = 0; i < m_literals.size(); ++i) {
            qint32 byte = 0;
            if (!m_literalTable.decode(states[i % 4], in, byte))
                return blockFails(Status::damaged, QStringLiteral("has a malformed literal stream"));
            m_literals[i] = uchar(byte);
        }
        return true;
    }

    // Each triple writes L literals, then M bytes from D back; a D of 0 repeats
    // the previous triple's distance (the first triple has none to repeat).
    bool decodeTriples(const LZFSEHeader &h, const uchar *payload)
    {
        BackwardBits in;
        if (!in.start(payload, payload + h.lmdPayloadBytes, h.lmdPadding))
            return blockFails(Status::damaged, QStringLiteral("has a malformed match stream"));
        quint16 lState = h.lState, mState = h.mState, dState = h.dState;
        size_t literalAt = 0;
        qint64 distance = -1;
        for (quint32 i = 0; i < h.matchCount; ++i) {
            qint32 literal = 0, match = 0, newDistance = 0;
            if (!m_lTable.decode(lState, in, literal) || !m_mTable.decode(mState, in, match)
                || !m_dTable.decode(dState, in, newDistance))
                return blockFails(Status::damaged, QStringLiteral("has a malformed match stream"));
            if (newDistance != 0)
                distance = newDistance;
            if (size_t(literal) > m_literals.size() - literalAt)
                return blockFails(Status::damaged, QStringLiteral("uses more literals than it holds"));
            if (distance < 1 || distance > m_out.size() + literal)
                return blockFails(Status::damaged, QStringLiteral("has a match before the start of the output"));
            if (!emitLiteral(m_literals.data() + literalAt, literal) || !emitMatch(distance, match))
                return false;
            literalAt += size_t(literal);
        }
        return true;
    }

    const uchar *m_in;
    qint64 m_size;
    qint64 m_maxOutput;
    qint64 m_pos = 0;
    qint64 m_blockStart = 0;

    QByteArray m_out;
    qint64 m_blockEnd = 0; // where the current block's output ends

    FseTable m_lTable, m_mTable, m_dTable, m_literalTable;
    std::vector<uchar> m_literals;
    Result m_failure;
};

} // namespace

Result NimbLZFSE::decode(QByteArrayView input, qint64 maxOutputBytes)
{
    return Decoder(input, maxOutputBytes).run();
}
