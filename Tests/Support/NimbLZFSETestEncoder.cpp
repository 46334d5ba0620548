#include "NimbLZFSETestEncoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

namespace NimbLZFSETestEncoder {

namespace {

// ---- byte output ----

void put8(QByteArray &out, quint32 v)
{
    out.append(char(v & 0xFF));
}
void put16(QByteArray &out, quint32 v)
{
    put8(out, v);
    put8(out, v >> 8);
}
void put32(QByteArray &out, quint32 v)
{
    put16(out, v);
    put16(out, v >> 16);
}
void put64(QByteArray &out, quint64 v)
{
    put32(out, quint32(v));
    put32(out, quint32(v >> 32));
}

// Bits written least significant first into consecutive bytes.
class ForwardBits
{
public:
    explicit ForwardBits(QByteArray &out)
        : m_out(out)
    { }

    void push(quint64 value, int count)
    {
        for (int i = 0; i < count; ++i) {
            if (m_used == 0)
                m_out.append('\0');
            if ((value >> i) & 1)
                m_out[m_out.size() - 1] = char(uchar(m_out.back()) | (1 << m_used));
            m_used = (m_used + 1) % 8;
        }
    }

    // The zero bits that fill the top of the last byte (0 to 7).
    int padding() const { return m_used == 0 ? 0 : 8 - m_used; }

private:
    QByteArray &m_out;
    int m_used = 0; // bits used in the last byte; 0 when it is full or there is none
};

// ---- matches ----

struct Triple
{
    qint64 literal = 0; // literal bytes before the match
    qint64 match = 0;
    qint64 distance = 0;
};

// Greedy matches of a block over the whole input: at each position, the latest
// earlier position with the same four bytes, extended as far as the block goes.
class Matcher
{
public:
    // 2^8 to 2^16 heads, by the input's size.
    explicit Matcher(QByteArrayView data)
        : m_data(data)
        , m_bits(std::clamp(int(std::bit_width(quint64(data.size()))), 8, 16))
        , m_head(size_t(1) << m_bits, -1)
    { }

    // The block's triples; the last one carries the trailing literals (match 0).
    std::vector<Triple> parse(qsizetype start, qsizetype end, qint64 maxDistance)
    {
        std::vector<Triple> triples;
        qsizetype literalStart = start;
        qsizetype at = start;
        while (at < end) {
            const qsizetype candidate = at + 4 <= m_data.size() ? m_head[hash(at)] : -1;
            qsizetype length = 0;
            if (candidate >= 0 && at - candidate <= maxDistance && at + 4 <= end)
                while (at + length < end && m_data[candidate + length] == m_data[at + length])
                    ++length;
            if (length >= 4) {
                triples.push_back({at - literalStart, length, at - candidate});
                for (qsizetype i = 0; i < length; ++i)
                    insert(at + i);
                at += length;
                literalStart = at;
            } else {
                insert(at);
                ++at;
            }
        }
        if (literalStart < end)
            triples.push_back({end - literalStart, 0, 0});
        return triples;
    }

    // Positions of a block written as it is, for later blocks to match.
    void skip(qsizetype start, qsizetype end)
    {
        for (qsizetype at = start; at < end; ++at)
            insert(at);
    }

private:
    quint32 hash(qsizetype at) const
    {
        quint32 v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | uchar(m_data[at + i]);
        return (v * 2654435761u) >> (32 - m_bits);
    }
    void insert(qsizetype at)
    {
        if (at + 4 <= m_data.size())
            m_head[hash(at)] = at;
    }

    QByteArrayView m_data;
    int m_bits;
    std::vector<qsizetype> m_head;
};

// ---- LZVN ----

// Literal-only (`op` 0xE0) or match-only (0xF0) opcodes for `count` bytes:
// op | n for 1 to 15, op then n - 16 for 16 to 271. Literal bytes follow theirs.
void lzvnRun(QByteArray &out, quint32 op, qint64 count, const char *literals = nullptr)
{
    while (count > 0) {
        const qint64 n = std::min<qint64>(count, 271);
        if (n >= 16) {
            put8(out, op);
            put8(out, quint32(n - 16));
        } else {
            put8(out, op | quint32(n));
        }
        if (literals) {
            out.append(literals, n);
            literals += n;
        }
        count -= n;
    }
}

QByteArray lzvnBlock(QByteArrayView data, qsizetype start, const std::vector<Triple> &triples)
{
    QByteArray payload;
    qint64 previous = 0;
    const char *at = data.data() + start;
    for (const Triple &t : triples) {
        qint64 literal = t.literal;
        if (t.match == 0 || literal > 3) {
            lzvnRun(payload, 0xE0, literal, at);
            at += literal;
            literal = 0;
        }
        if (t.match == 0)
            continue;
        qint64 match = t.match;
        const quint32 l = quint32(literal);
        if (t.distance == previous && literal == 0) {
            lzvnRun(payload, 0xF0, match);
        } else if (t.distance == previous) {
            const qint64 first = std::min<qint64>(match, 10 - 2 * literal);
            put8(payload, l << 6 | quint32(first - 3) << 3 | 6);
            match -= first;
        } else if (t.distance < 1536) {
            const qint64 first = std::min<qint64>(match, 10 - 2 * literal);
            put8(payload, l << 6 | quint32(first - 3) << 3 | quint32(t.distance >> 8));
            put8(payload, quint32(t.distance & 0xFF));
            match -= first;
        } else if (t.distance < 16384) {
            const qint64 first = std::min<qint64>(match, 34);
            put8(payload, 0xA0 | l << 3 | quint32(first - 3) >> 2);
            put16(payload, quint32(t.distance) << 2 | (quint32(first - 3) & 3));
            match -= first;
        } else {
            const qint64 first = std::min<qint64>(match, 10 - 2 * literal);
            put8(payload, l << 6 | quint32(first - 3) << 3 | 7);
            put16(payload, quint32(t.distance));
            match -= first;
        }
        if (!(t.distance == previous && literal == 0)) {
            payload.append(at, literal);
            lzvnRun(payload, 0xF0, match);
        }
        at += literal + t.match;
        previous = t.distance;
    }
    put8(payload, 0x06);
    payload.append(7, '\0');

    qint64 raw = 0;
    for (const Triple &t : triples)
        raw += t.literal + t.match;
    QByteArray block("bvxn");
    put32(block, quint32(raw));
    put32(block, quint32(payload.size()));
    return block + payload;
}

// ---- LZFSE ----

constexpr int kLStates = 64, kMStates = 64, kDStates = 256, kLiteralStates = 1024;

// Symbol s of an L, M or D alphabet stands for base[s] plus extra[s] raw bits.
struct Alphabet
{
    std::vector<qint64> base;
    std::vector<int> extra;

    int symbolOf(qint64 value) const
    {
        int s = int(base.size()) - 1;
        while (base[size_t(s)] > value)
            --s;
        return s;
    }
};

Alphabet lengthAlphabet(std::initializer_list<std::pair<qint64, int>> tail)
{
    Alphabet a;
    for (int v = 0; v < 16; ++v) {
        a.base.push_back(v);
        a.extra.push_back(0);
    }
    for (auto [base, extra] : tail) {
        a.base.push_back(base);
        a.extra.push_back(extra);
    }
    return a;
}

const Alphabet &lAlphabet()
{
    static const Alphabet a = lengthAlphabet({{16, 2}, {20, 3}, {28, 5}, {60, 8}});
    return a;
}
const Alphabet &mAlphabet()
{
    static const Alphabet a = lengthAlphabet({{16, 3}, {24, 5}, {56, 8}, {312, 11}});
    return a;
}
// Distances: four symbols per extra bit count g = 0 .. 15, symbol 4g + k starting
// at (4 + k) * 2^g - 4.
const Alphabet &dAlphabet()
{
    static const Alphabet a = [] {
        Alphabet d;
        for (int g = 0; g < 16; ++g)
            for (int k = 0; k < 4; ++k) {
                d.base.push_back((qint64(4 + k) << g) - 4);
                d.extra.push_back(g);
            }
        return d;
    }();
    return a;
}

// Symbol counts scaled to frequencies that add up to the number of states, every
// present symbol keeping at least one; all zero when nothing is counted.
std::vector<quint16> normalized(const std::vector<qint64> &counts, int states)
{
    std::vector<quint16> freq(counts.size(), 0);
    qint64 total = 0;
    for (qint64 c : counts)
        total += c;
    if (total == 0)
        return freq;
    int sum = 0;
    for (size_t s = 0; s < counts.size(); ++s)
        if (counts[s] > 0) {
            freq[s] = quint16(std::max<qint64>(1, counts[s] * states / total));
            sum += freq[s];
        }
    while (sum > states) {
        auto largest = std::max_element(freq.begin(), freq.end());
        --*largest;
        --sum;
    }
    *std::max_element(freq.begin(), freq.end()) += quint16(states - sum);
    return freq;
}

// One symbol's share of the states: symbols hold consecutive states in symbol
// order. Encoding symbol s from state S (standing for X = S + N) writes the low
// bits of X that bring X >> bits into [f, 2f) and moves to offset + (X >> bits) - f.
class FseEncoder
{
public:
    FseEncoder(std::vector<quint16> freq, int states)
        : m_freq(std::move(freq))
        , m_states(states)
    {
        int offset = 0;
        for (quint16 f : m_freq) {
            m_offset.push_back(offset);
            offset += f;
        }
    }

    void encode(quint16 &state, int symbol, ForwardBits &out) const
    {
        const unsigned f = m_freq[size_t(symbol)];
        const unsigned x = unsigned(state) + unsigned(m_states);
        int bits = std::countr_zero(unsigned(m_states)) - (std::bit_width(f) - 1);
        if ((x >> bits) < f)
            --bits;
        out.push(x & ((1u << bits) - 1), bits);
        state = quint16(unsigned(m_offset[size_t(symbol)]) + (x >> bits) - f);
    }

    const std::vector<quint16> &frequencies() const { return m_freq; }

private:
    std::vector<quint16> m_freq;
    std::vector<int> m_offset;
    int m_states;
};

// v2's prefix code for one frequency, least significant bit first.
void pushFrequency(ForwardBits &out, int value)
{
    if (value <= 1)
        out.push(value == 0 ? 0 : 2, 2);
    else if (value <= 3)
        out.push(value == 2 ? 1 : 5, 3);
    else if (value <= 7)
        out.push(3 | quint64(value - 4) << 3, 5);
    else if (value <= 23)
        out.push(7 | quint64(value - 8) << 4, 8);
    else
        out.push(15 | quint64(value - 24) << 4, 14);
}

QByteArray lzfseBlock(QByteArrayView data, qsizetype start, const std::vector<Triple> &blockTriples, bool packed)
{
    // Triples within the format's limits: long literal runs become literal-only
    // triples (distance 1, never used), long matches several triples.
    std::vector<Triple> triples;
    QByteArray literals;
    const char *at = data.data() + start;
    qint64 raw = 0;
    for (const Triple &t : blockTriples) {
        literals.append(at, t.literal);
        at += t.literal + t.match;
        raw += t.literal + t.match;
        qint64 literal = t.literal, match = t.match;
        while (literal > 315) {
            triples.push_back({315, 0, 1});
            literal -= 315;
        }
        while (match > 2359) {
            triples.push_back({literal, 2359, t.distance});
            literal = 0;
            match -= 2359;
        }
        if (literal > 0 || match > 0)
            triples.push_back({literal, match, match > 0 ? t.distance : 1});
    }
    while (literals.size() % 4)
        literals.append('\0');
    // A distance equal to the one before is written as 0.
    std::vector<qint64> distanceCodes;
    qint64 previous = 0;
    for (const Triple &t : triples) {
        distanceCodes.push_back(t.distance == previous ? 0 : t.distance);
        previous = t.distance;
    }

    const Alphabet &la = lAlphabet(), &ma = mAlphabet(), &da = dAlphabet();
    std::vector<qint64> lCount(la.base.size()), mCount(ma.base.size()), dCount(da.base.size()), byteCount(256);
    for (size_t i = 0; i < triples.size(); ++i) {
        ++lCount[size_t(la.symbolOf(triples[i].literal))];
        ++mCount[size_t(ma.symbolOf(triples[i].match))];
        ++dCount[size_t(da.symbolOf(distanceCodes[i]))];
    }
    for (char c : std::as_const(literals))
        ++byteCount[uchar(c)];
    const FseEncoder lEnc(normalized(lCount, kLStates), kLStates);
    const FseEncoder mEnc(normalized(mCount, kMStates), kMStates);
    const FseEncoder dEnc(normalized(dCount, kDStates), kDStates);
    const FseEncoder byteEnc(normalized(byteCount, kLiteralStates), kLiteralStates);

    // Literals, last group first, so that the decoder reads them first to last.
    QByteArray literalPayload;
    ForwardBits literalBits(literalPayload);
    std::array<quint16, 4> literalStates{};
    for (qsizetype i = literals.size(); i > 0; i -= 4)
        for (int k = 3; k >= 0; --k)
            byteEnc.encode(literalStates[size_t(k)], uchar(literals[i - 4 + k]), literalBits);

    // Triples, last first; per triple D, then M, then L, each its raw bits first.
    QByteArray lmdPayload(8, '\0');
    ForwardBits lmdBits(lmdPayload);
    quint16 lState = 0, mState = 0, dState = 0;
    for (size_t i = triples.size(); i-- > 0;) {
        const auto put = [&](const Alphabet &a, const FseEncoder &enc, quint16 &state, qint64 value) {
            const int s = a.symbolOf(value);
            lmdBits.push(quint64(value - a.base[size_t(s)]), a.extra[size_t(s)]);
            enc.encode(state, s, lmdBits);
        };
        put(da, dEnc, dState, distanceCodes[i]);
        put(ma, mEnc, mState, triples[i].match);
        put(la, lEnc, lState, triples[i].literal);
    }

    std::vector<quint16> frequencies;
    for (const FseEncoder *enc : {&lEnc, &mEnc, &dEnc, &byteEnc})
        frequencies.insert(frequencies.end(), enc->frequencies().begin(), enc->frequencies().end());

    QByteArray block;
    if (packed) {
        QByteArray table;
        ForwardBits tableBits(table);
        for (quint16 f : frequencies)
            pushFrequency(tableBits, f);
        block = "bvx2";
        put32(block, quint32(raw));
        put64(block,
            quint64(literals.size()) | quint64(literalPayload.size()) << 20 | quint64(triples.size()) << 40
                | quint64(7 - literalBits.padding()) << 60);
        put64(block,
            quint64(literalStates[0]) | quint64(literalStates[1]) << 10 | quint64(literalStates[2]) << 20
                | quint64(literalStates[3]) << 30 | quint64(lmdPayload.size()) << 40
                | quint64(7 - lmdBits.padding()) << 60);
        put64(
            block, quint64(32 + table.size()) | quint64(lState) << 32 | quint64(mState) << 42 | quint64(dState) << 52);
        block += table;
    } else {
        block = "bvx1";
        put32(block, quint32(raw));
        put32(block, quint32(literalPayload.size() + lmdPayload.size()));
        put32(block, quint32(literals.size()));
        put32(block, quint32(triples.size()));
        put32(block, quint32(literalPayload.size()));
        put32(block, quint32(lmdPayload.size()));
        put32(block, quint32(-literalBits.padding()));
        for (quint16 state : literalStates)
            put16(block, state);
        put32(block, quint32(-lmdBits.padding()));
        put16(block, lState);
        put16(block, mState);
        put16(block, dState);
        for (quint16 f : frequencies)
            put16(block, f);
        put16(block, 0); // the header is padded to 772 bytes
    }
    return block + literalPayload + lmdPayload;
}

QByteArray storedBlock(QByteArrayView bytes)
{
    QByteArray block("bvx-");
    put32(block, quint32(bytes.size()));
    return block + bytes.toByteArray();
}

} // namespace

QByteArray encode(QByteArrayView data, const QList<BlockKind> &kinds, qsizetype blockBytes)
{
    QByteArray out;
    Matcher matcher(data);
    blockBytes = std::max<qsizetype>(1, blockBytes);
    for (qsizetype start = 0, index = 0; start < data.size(); ++index) {
        const BlockKind kind = kinds.isEmpty() ? BlockKind::stored : kinds.at(index % kinds.size());
        const bool lzfse = kind == BlockKind::lzfseV1 || kind == BlockKind::lzfseV2;
        const qsizetype end
            = std::min(data.size(), start + (lzfse ? std::min<qsizetype>(blockBytes, 32768) : blockBytes));
        switch (kind) {
        case BlockKind::stored:
            out += storedBlock(data.sliced(start, end - start));
            matcher.skip(start, end);
            break;
        case BlockKind::lzvn:
            out += lzvnBlock(data, start, matcher.parse(start, end, 65535));
            break;
        case BlockKind::lzfseV1:
        case BlockKind::lzfseV2:
            out += lzfseBlock(data, start, matcher.parse(start, end, 262139), kind == BlockKind::lzfseV2);
            break;
        }
        start = end;
    }
    out += "bvx$";
    return out;
}

} // namespace NimbLZFSETestEncoder
