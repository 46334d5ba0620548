#include "NimbLZFSE.h"
#include "NimbLZFSETestEncoder.h"
#include "NimbTestMain.h"

#include <QRandomGenerator>

#include <array>
#include <functional>

namespace {

using NimbLZFSE::Status;
using Kind = NimbLZFSETestEncoder::BlockKind;

QByteArray le32(quint32 v)
{
    QByteArray out;
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
    return out;
}
QByteArray le64(quint64 v)
{
    return le32(quint32(v)) + le32(quint32(v >> 32));
}

QByteArray stored(const QByteArray &bytes)
{
    return "bvx-" + le32(quint32(bytes.size())) + bytes;
}
QByteArray lzvn(quint32 rawBytes, const QByteArray &opcodes)
{
    return "bvxn" + le32(rawBytes) + le32(quint32(opcodes.size())) + opcodes;
}
const QByteArray kLZVNEnd = QByteArray::fromHex("0600000000000000");

// A hand-laid LZFSE block whose output is "baabbbaaaabbbaaaab", written field by
// field from the format's description, in the v1 or the v2 layout. Its tables:
//   L: all 64 states on the length 8 (symbol 8); M: all 64 on 10 (symbol 10);
//   D: all 256 on symbol 5, which is 6 plus one raw bit;
//   literals: 'a' (97) holds states 0-1022, 'b' (98) state 1023.
// A symbol holding every state reads no state bits and keeps its state. For the
// literals, state j of a symbol of frequency f stands for x = f + j and reads the
// bits that bring x << bits into [1024, 2048): 'b' (x = 1) reads 10 bits, which
// are the next state; 'a' at state 0 (x = 1023) reads 1 bit, next 1022 + bit;
// 'a' at state j > 0 reads none, next j - 1.
// Literal machines start at 1023, 0, 5, 1023, giving b, a, a, b and reading 10,
// 1, 0 and 10 bits: 1023, 1 and 0 take machines 0, 1 and 3 to 1023, 1023 and 0,
// giving b, b, (a from state 4), a and reading 10, 10, 0 and 1 bits, all 0. The
// 42 bits, first read on top, make the little-endian number 0x3FF80000000:
// bytes 00 00 00 80 FF 03 with 6 zero bits of padding on top.
// The one triple, L 8, M 10, D 7, reads one bit: D's raw bit, 1 (7 = 6 + 1). The
// triple stream is eight zero bytes and 0x01, with 7 bits of padding.
// So: literals "baabbbaa", then 10 bytes from 7 back, overlapping their own start.
struct HandBlock
{
    quint32 rawBytes = 18;
    quint32 literalCount = 8;
    quint32 matchCount = 1;
    QByteArray literalPayload = QByteArray::fromHex("000000 80 FF 03");
    int literalPadding = 6;
    QByteArray lmdPayload = QByteArray::fromHex("0000000000000000 01");
    int lmdPadding = 7;
    std::array<quint32, 4> literalStates{1023, 0, 5, 1023};
    quint32 lState = 0, mState = 0, dState = 0;
    // Index into the 360 frequencies (L 0-19, M 20-39, D 40-103, literals 104-359).
    std::vector<std::pair<int, int>> frequencies{
        {8, 64}, {20 + 10, 64}, {40 + 5, 256}, {104 + 97, 1023}, {104 + 98, 1}};
    // v2's packed table for the same frequencies, as (first bit, code, width): the
    // 355 zeros take 2 bits each ("00"), 1 is "01" read low bit first (code 2),
    // and 24-1047 are 1111 then 10 bits of value - 24, so 64 is 0x28F, 256 0xE8F
    // and 1023 0x3E7F. Symbol n of the table starts at bit 2n plus 12 for each
    // 14-bit code before it: 16, 72, 114, 438, then 452; 768 bits, 96 bytes.
    std::vector<std::array<int, 3>> packedCodes{
        {16, 0x28F, 14}, {72, 0x28F, 14}, {114, 0xE8F, 14}, {438, 0x3E7F, 14}, {452, 2, 2}};
    qsizetype packedTableBytes = 96;

    QByteArray v2() const
    {
        QByteArray table(packedTableBytes, '\0');
        for (const auto &[first, code, width] : packedCodes)
            for (int i = 0; i < width; ++i)
                if ((code >> i) & 1 && (first + i) / 8 < table.size())
                    table[(first + i) / 8] = char(uchar(table[(first + i) / 8]) | 1 << ((first + i) % 8));
        const quint64 w0 = literalCount | quint64(literalPayload.size()) << 20 | quint64(matchCount) << 40
            | quint64(7 - literalPadding) << 60;
        const quint64 w1 = literalStates[0] | quint64(literalStates[1]) << 10 | quint64(literalStates[2]) << 20
            | quint64(literalStates[3]) << 30 | quint64(lmdPayload.size()) << 40 | quint64(7 - lmdPadding) << 60;
        const quint64 w2
            = quint64(32 + table.size()) | quint64(lState) << 32 | quint64(mState) << 42 | quint64(dState) << 52;
        return "bvx2" + le32(rawBytes) + le64(w0) + le64(w1) + le64(w2) + table + literalPayload + lmdPayload;
    }

    // Offsets: 4 raw, 8 payload, 12 literals, 16 matches, 20 and 24 the two
    // payloads, 28 literal bit count, 32 literal states, 40 triple bit count, 44
    // L, M, D states, 50 the 360 frequencies as 16-bit words; 772 bytes in all.
    QByteArray v1() const
    {
        QByteArray h(772, '\0');
        const auto put16 = [&](int at, quint32 v) {
            h[at] = char(v & 0xFF);
            h[at + 1] = char((v >> 8) & 0xFF);
        };
        const auto put32 = [&](int at, quint32 v) {
            put16(at, v & 0xFFFF);
            put16(at + 2, v >> 16);
        };
        h.replace(0, 4, "bvx1");
        put32(4, rawBytes);
        put32(8, quint32(literalPayload.size() + lmdPayload.size()));
        put32(12, literalCount);
        put32(16, matchCount);
        put32(20, quint32(literalPayload.size()));
        put32(24, quint32(lmdPayload.size()));
        put32(28, quint32(-literalPadding));
        for (int i = 0; i < 4; ++i)
            put16(32 + 2 * i, literalStates[size_t(i)]);
        put32(40, quint32(-lmdPadding));
        put16(44, lState);
        put16(46, mState);
        put16(48, dState);
        for (const auto &[index, value] : frequencies)
            put16(50 + 2 * index, quint32(value));
        return h + literalPayload + lmdPayload;
    }
};

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray out(size, '\0');
    for (char &c : out)
        c = char(random.bounded(256));
    return out;
}

// Text shaped like a language pack: many short, similar lines.
QByteArray packText(int entries)
{
    QByteArray out = "{\"code\":\"de\",\"strings\":{";
    for (int i = 0; i < entries; ++i)
        out += "\"Channel " + QByteArray::number(i) + " is off the air\":\"Kanal " + QByteArray::number(i * 7)
            + " sendet nicht\",";
    return out + "\"Yes\":\"Ja\"}}";
}

QByteArray markOf(Kind kind)
{
    switch (kind) {
    case Kind::stored:
        return "bvx-";
    case Kind::lzvn:
        return "bvxn";
    case Kind::lzfseV1:
        return "bvx1";
    case Kind::lzfseV2:
        break;
    }
    return "bvx2";
}

const std::array<Kind, 4> kAllKinds{Kind::stored, Kind::lzvn, Kind::lzfseV1, Kind::lzfseV2};

QString kindName(Kind kind)
{
    return QString::fromLatin1(markOf(kind));
}

// The decoder's contract, whatever the input: a failure carries a reason and no
// data, a success no reason and nothing past the cap.
void checkContract(const NimbLZFSE::Result &result, qint64 cap, const QString &what)
{
    if (result.status == Status::complete) {
        QVERIFY2(result.error.isEmpty(), qPrintable(what));
        QVERIFY2(result.data.size() <= cap, qPrintable(what));
    } else {
        QVERIFY2(result.data.isEmpty(), qPrintable(what));
        QVERIFY2(!result.error.isEmpty(), qPrintable(what));
    }
}

// A "stream" column with a small stream of each block kind, in blocks of 100
// bytes, and the hand-laid LZFSE blocks.
void addSmallStreams()
{
    QTest::addColumn<QByteArray>("stream");
    const QByteArray sample = packText(3);
    for (Kind kind : kAllKinds)
        QTest::newRow(qPrintable(kindName(kind))) << NimbLZFSETestEncoder::encode(sample, kind, 100);
    QTest::newRow("hand-laid v2") << HandBlock().v2() + "bvx$";
    QTest::newRow("hand-laid v1") << HandBlock().v1() + "bvx$";
}

} // namespace

Q_DECLARE_METATYPE(Status)

class TestLZFSE : public QObject
{
    Q_OBJECT
private slots:
    void handCheckedStreams_data();
    void handCheckedStreams();
    void roundTrip_data();
    void roundTrip();
    void damagedStreams_data();
    void damagedStreams();
    void truncatedAtEveryCut_data();
    void truncatedAtEveryCut();
    void corruptedBytes_data();
    void corruptedBytes();
    void outputCap_data();
    void outputCap();
};

void TestLZFSE::handCheckedStreams_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("end mark alone") << QByteArray("bvx$") << QByteArray("");
    QTest::newRow("stored") << stored("hello") + "bvx$" << QByteArray("hello");
    QTest::newRow("stored, empty block") << stored("") + stored("x") + "bvx$" << QByteArray("x");
    QTest::newRow("bytes after the end mark are ignored") << stored("hi") + "bvx$junk" << QByteArray("hi");
    // E3 "abc": three literal bytes. 30 03: 00 110 000 = no literal, match
    // 6 + 3 = 9 from distance (000 << 8) | 03 = 3, overlapping its own start.
    // E2 "XY": two literals. 06 + 7 zero bytes: end of the block.
    QTest::newRow("lzvn literals and a small-distance match")
        << lzvn(14, QByteArray::fromHex("E3616263 3003 E25859") + kLZVNEnd) + "bvx$" << QByteArray("abcabcabcabcXY");
    // E0 00 + 16 bytes: literal of 16 + 0. AC 41 00 "g": 101 01 100, then 0x0041:
    // 1 literal, match ((100 << 2) | 01) + 3 = 20 from 0x41 >> 2 = 16. 0E: nothing.
    // 8E "hi": 10 001 110 = 2 literals, match 1 + 3 = 4 from the previous 16.
    // F5: match 5 from 16. F0 04: match 16 + 4 = 20 from 16. 07 44 00: 00 000 111,
    // no literal, match 3 from 0x0044 = 68. 16: nothing. Then the end.
    QTest::newRow("lzvn: every other opcode")
        << lzvn(71,
               QByteArray::fromHex("E000") + "0123456789abcdef" + QByteArray::fromHex("AC4100") + "g"
                   + QByteArray::fromHex("0E 8E") + "hi" + QByteArray::fromHex("F5 F004 074400 16") + kLZVNEnd)
            + "bvx$"
        << QByteArray("0123456789abcdefg"
                      "123456789abcdefg1234"
                      "hi"
                      "789a"
                      "bcdef"
                      "g1234hi789abcdefg123"
                      "012");
    // 28 04: 00 101 000 = match 5 + 3 = 8 from 4, reaching into the stored block.
    QTest::newRow("a match reaches into the block before")
        << stored("abcd") + lzvn(8, QByteArray::fromHex("2804") + kLZVNEnd) + "bvx$" << QByteArray("abcdabcdabcd");
    QTest::newRow("lzfse v2") << HandBlock().v2() + "bvx$" << QByteArray("baabbbaaaabbbaaaab");
    QTest::newRow("lzfse v1") << HandBlock().v1() + "bvx$" << QByteArray("baabbbaaaabbbaaaab");
    QTest::newRow("lzfse v2 after a stored block")
        << stored("-") + HandBlock().v2() + "bvx$" << QByteArray("-baabbbaaaabbbaaaab");
}

void TestLZFSE::handCheckedStreams()
{
    QFETCH(QByteArray, stream);
    QFETCH(QByteArray, expected);
    const auto result = NimbLZFSE::decode(stream);
    QCOMPARE(result.error, QString());
    QCOMPARE(result.status, Status::complete);
    QCOMPARE(result.data, expected);
}

void TestLZFSE::roundTrip_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QList<Kind>>("kinds");
    QTest::addColumn<qsizetype>("blockBytes");

    const QByteArray random = randomBytes(20000, 7);
    QByteArray distances = random; // repeats from 20000 (large), 1500 (small) and 3000 (medium) back
    distances += random.left(500) + random.mid(19000, 500) + random.mid(18000, 300);
    QByteArray periodic;
    for (int i = 0; i < 3000; ++i)
        periodic += "abc";
    QByteArray allBytes;
    for (int i = 0; i < 1024; ++i)
        allBytes += char(i % 256);
    const QByteArray farRepeat = randomBytes(70000, 11) + randomBytes(70000, 11).left(2000);
    const QList<std::pair<const char *, QByteArray>> inputs{
        {"empty", QByteArray()},
        {"one byte", QByteArray("x")},
        {"pack text", packText(200)},
        {"run of one byte", QByteArray(10000, 'a')},
        {"short period", periodic},
        {"random", randomBytes(5000, 3)},
        {"all byte values", allBytes},
        {"small, medium and large distances", distances},
        {"a repeat beyond 65535 bytes", farRepeat},
    };
    QList<std::pair<QString, QList<Kind>>> kindSets;
    for (Kind kind : kAllKinds)
        kindSets.append({kindName(kind), {kind}});
    kindSets.append({"mixed", {Kind::stored, Kind::lzvn, Kind::lzfseV1, Kind::lzfseV2}});
    for (const auto &[kindLabel, kinds] : std::as_const(kindSets)) {
        for (const auto &[name, input] : inputs) {
            for (qsizetype blockBytes : {qsizetype(32768), qsizetype(1000), qsizetype(7)}) {
                if (blockBytes == 7 && input.size() > 12000)
                    continue;
                QTest::addRow("%s, %s, blocks of %lld", qPrintable(kindLabel), name, qint64(blockBytes))
                    << input << kinds << blockBytes;
            }
        }
        // Inputs just below, at and just past a block's size.
        for (qsizetype size : {999, 1000, 1001, 1999, 2000, 2001})
            QTest::addRow("%s, %lld bytes in blocks of 1000", qPrintable(kindLabel), qint64(size))
                << packText(100).left(size) << kinds << qsizetype(1000);
    }
}

void TestLZFSE::roundTrip()
{
    QFETCH(QByteArray, input);
    QFETCH(QList<Kind>, kinds);
    QFETCH(qsizetype, blockBytes);
    const QByteArray stream = NimbLZFSETestEncoder::encode(input, kinds, blockBytes);
    if (!input.isEmpty())
        QCOMPARE(stream.left(4), markOf(kinds.first()));
    const auto result = NimbLZFSE::decode(stream, input.size());
    QCOMPARE(result.error, QString());
    QCOMPARE(result.status, Status::complete);
    QCOMPARE(result.data.size(), input.size());
    QVERIFY(result.data == input);
    // The compressing kinds really use matches, long and overlapping ones included.
    if (kinds.size() == 1 && kinds.first() != Kind::stored && input == QByteArray(10000, 'a') && blockBytes == 32768)
        QVERIFY2(stream.size() < 1000, qPrintable(QString::number(stream.size())));
}

void TestLZFSE::damagedStreams_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<Status>("status");
    const QByteArray end("bvx$");
    const auto hand = [](const std::function<void(HandBlock &)> &change) {
        HandBlock block;
        change(block);
        return block;
    };

    QTest::newRow("empty input") << QByteArray() << Status::truncated;
    QTest::newRow("no end mark") << stored("abc") << Status::truncated;
    QTest::newRow("unknown block mark") << QByteArray("bvx3abcdefgh") + end << Status::damaged;
    QTest::newRow("not LZFSE at all") << QByteArray(R"({"Yes":"Ja"})") << Status::damaged;

    // LZVN
    QTest::newRow("lzvn: match from before the output")
        << lzvn(3, QByteArray::fromHex("0001") + kLZVNEnd) + end << Status::damaged;
    QTest::newRow("lzvn: match from distance 0")
        << lzvn(3, QByteArray::fromHex("0000") + kLZVNEnd) + end << Status::damaged;
    QTest::newRow("lzvn: repeated distance before any")
        << lzvn(3, QByteArray::fromHex("F3") + kLZVNEnd) + end << Status::damaged;
    for (const char *op : {"1E", "3E", "70", "7F", "D0", "DF"})
        QTest::addRow("lzvn: undefined opcode %s", op)
            << lzvn(1, QByteArray::fromHex("E178") + QByteArray::fromHex(op) + kLZVNEnd) + end << Status::damaged;
    QTest::newRow("lzvn: no end opcode") << lzvn(3, QByteArray::fromHex("E3616263")) + end << Status::damaged;
    QTest::newRow("lzvn: cut-off end opcode") << lzvn(1, QByteArray::fromHex("E178 060000")) + end << Status::damaged;
    QTest::newRow("lzvn: bytes after the end opcode")
        << lzvn(1, QByteArray::fromHex("E178") + kLZVNEnd + "z") + end << Status::damaged;
    QTest::newRow("lzvn: less output than declared")
        << lzvn(4, QByteArray::fromHex("E3616263") + kLZVNEnd) + end << Status::damaged;
    QTest::newRow("lzvn: more output than declared")
        << lzvn(2, QByteArray::fromHex("E3616263") + kLZVNEnd) + end << Status::damaged;
    QTest::newRow("lzvn: literal past the opcodes") << lzvn(3, QByteArray::fromHex("E36162")) + end << Status::damaged;

    // LZFSE
    QTest::newRow("v2: header shorter than its fixed part")
        << hand([](HandBlock &) {}).v2().replace(24, 4, le32(16)) + end << Status::damaged;
    QTest::newRow("v2: table one byte short")
        << hand([](HandBlock &b) { b.packedTableBytes = 95; }).v2() + end << Status::damaged;
    QTest::newRow("v2: table with a spare byte")
        << hand([](HandBlock &b) { b.packedTableBytes = 97; }).v2() + end << Status::damaged;
    QTest::newRow("v2: frequencies above the states") // L: 65 of 64 states
        << hand([](HandBlock &b) { b.packedCodes[0][1] = 0x29F; }).v2() + end << Status::damaged;
    QTest::newRow("v1: frequencies above the states")
        << hand([](HandBlock &b) { b.frequencies[0].second = 65; }).v1() + end << Status::damaged;
    QTest::newRow("v1: state held by no symbol") // L: 63 frequencies, the start at 63
        << hand([](HandBlock &b) {
               b.frequencies[0].second = 63;
               b.lState = 63;
           }).v1()
            + end
        << Status::damaged;
    QTest::newRow("v2: state out of range") << hand([](HandBlock &b) { b.dState = 256; }).v2() + end << Status::damaged;
    QTest::newRow("v2: more literals than a block holds")
        << hand([](HandBlock &b) { b.literalCount = 40004; }).v2() + end << Status::damaged;
    QTest::newRow("v2: more matches than a block holds")
        << hand([](HandBlock &b) { b.matchCount = 10001; }).v2() + end << Status::damaged;
    QTest::newRow("v1: bit count out of range")
        << hand([](HandBlock &b) { b.lmdPadding = 8; }).v1() + end << Status::damaged;
    QTest::newRow("v2: padding bits set")
        << hand([](HandBlock &b) { b.literalPayload[5] = '\x43'; }).v2() + end << Status::damaged;
    QTest::newRow("v2: literal bits run out")
        << hand([](HandBlock &b) { b.literalPayload = QByteArray::fromHex("80FF03"); }).v2() + end << Status::damaged;
    QTest::newRow("v2: triple bits run out") << hand([](HandBlock &b) {
        b.lmdPayload = QByteArray();
        b.lmdPadding = 0;
    }).v2() + end << Status::damaged;
    QTest::newRow("v2: less output than declared")
        << hand([](HandBlock &b) { b.rawBytes = 19; }).v2() + end << Status::damaged;
    QTest::newRow("v2: more output than declared")
        << hand([](HandBlock &b) { b.rawBytes = 17; }).v2() + end << Status::damaged;
    QTest::newRow("v2: more literals used than decoded")
        << hand([](HandBlock &b) { b.literalCount = 4; }).v2() + end << Status::damaged;
    QTest::newRow("v2: first distance repeats none") // D's states moved to symbol 0 (distance code 0)
        << hand([](HandBlock &b) { b.packedCodes[2][0] = 104; }).v2() + end << Status::damaged;
    QTest::newRow("v1: match from before the output") // D's states on symbol 8: 12 + 2 raw bits, 13 > 8
        << hand([](HandBlock &b) {
               b.frequencies[2].first = 40 + 8;
               b.lmdPayload = QByteArray::fromHex("0000000000000000 01");
               b.lmdPadding = 6;
           }).v1()
            + end
        << Status::damaged;

    // Cut off inside a block: its declared sizes pass the end of the input.
    QTest::newRow("stored: cut in the header") << QByteArray("bvx-\x05") << Status::truncated;
    QTest::newRow("stored: cut in the bytes") << stored("hello").left(10) << Status::truncated;
    QTest::newRow("lzvn: payload past the input")
        << lzvn(3, QByteArray::fromHex("E3616263") + kLZVNEnd).left(18) << Status::truncated;
    QTest::newRow("v2: header past the input") << HandBlock().v2().left(100) << Status::truncated;
    QTest::newRow("v2: payload past the input") << HandBlock().v2().left(140) << Status::truncated;
    QTest::newRow("v1: header past the input") << HandBlock().v1().left(700) << Status::truncated;
}

void TestLZFSE::damagedStreams()
{
    QFETCH(QByteArray, stream);
    QFETCH(Status, status);
    const auto result = NimbLZFSE::decode(stream);
    QCOMPARE(result.status, status);
    QVERIFY(result.data.isEmpty());
    QVERIFY(!result.error.isEmpty());
}

void TestLZFSE::truncatedAtEveryCut_data()
{
    addSmallStreams();
}

void TestLZFSE::truncatedAtEveryCut()
{
    QFETCH(QByteArray, stream);
    QCOMPARE(NimbLZFSE::decode(stream).status, Status::complete);
    for (qsizetype cut = 0; cut < stream.size(); ++cut) {
        const auto result = NimbLZFSE::decode(QByteArrayView(stream).first(cut));
        QVERIFY2(
            result.status == Status::truncated, qPrintable(QStringLiteral("cut at %1: %2").arg(cut).arg(result.error)));
        QVERIFY(result.data.isEmpty());
    }
}

void TestLZFSE::corruptedBytes_data()
{
    addSmallStreams();
}

// Every byte of a small stream, changed three ways: the decoder keeps its
// contract (under the sanitizers, without touching memory it does not own), and
// the compressing kinds notice most changes.
void TestLZFSE::corruptedBytes()
{
    QFETCH(QByteArray, stream);
    const QByteArray original = NimbLZFSE::decode(stream).data;
    const bool compressed = !stream.startsWith("bvx-");
    int noticed = 0, changes = 0;
    for (qsizetype at = 0; at < stream.size(); ++at) {
        for (uchar flip : {0x01, 0x80, 0xFF}) {
            QByteArray damaged = stream;
            damaged[at] = char(uchar(damaged[at]) ^ flip);
            const auto result = NimbLZFSE::decode(damaged, 1 << 20);
            checkContract(result, 1 << 20, QStringLiteral("byte %1 ^ %2").arg(at).arg(flip));
            ++changes;
            if (result.status != Status::complete || result.data != original)
                ++noticed;
        }
    }
    if (compressed)
        QVERIFY2(noticed * 10 > changes * 9, qPrintable(QStringLiteral("%1 of %2").arg(noticed).arg(changes)));
}

void TestLZFSE::outputCap_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<Status>("status");
    const QByteArray five = NimbLZFSETestEncoder::encode("hello", Kind::stored);
    QTest::newRow("at the cap") << five << qint64(5) << Status::complete;
    QTest::newRow("one past the cap") << five << qint64(4) << Status::tooLarge;
    QTest::newRow("negative cap is 0") << five << qint64(-1) << Status::tooLarge;
    QTest::newRow("negative cap, empty stream") << QByteArray("bvx$") << qint64(-1) << Status::complete;
    QTest::newRow("blocks add up past the cap")
        << stored("abc") + stored("def") + "bvx$" << qint64(5) << Status::tooLarge;
    for (Kind kind : kAllKinds) {
        const QByteArray text = packText(50);
        const QByteArray stream = NimbLZFSETestEncoder::encode(text, kind, 1000);
        QTest::addRow("%s at the cap", qPrintable(kindName(kind))) << stream << qint64(text.size()) << Status::complete;
        QTest::addRow("%s one past", qPrintable(kindName(kind)))
            << stream << qint64(text.size() - 1) << Status::tooLarge;
    }
    // Sizes declared beyond the default cap are refused before the input is
    // looked at for them: there are only a few bytes behind each.
    const qint64 defaultCap = NimbLZFSE::kDefaultMaxOutputBytes;
    QTest::newRow("stored declares 4 GiB") << "bvx-" + le32(0xFFFFFFFF) + "abc" << defaultCap << Status::tooLarge;
    QTest::newRow("lzvn declares the cap plus one")
        << lzvn(quint32(defaultCap + 1), QByteArray::fromHex("E3616263") + kLZVNEnd) + "bvx$" << defaultCap
        << Status::tooLarge;
    HandBlock huge;
    huge.rawBytes = 0x7FFFFFFF;
    QTest::newRow("v2 declares 2 GiB") << huge.v2() + "bvx$" << defaultCap << Status::tooLarge;
    QTest::newRow("v1 declares 2 GiB") << huge.v1() + "bvx$" << defaultCap << Status::tooLarge;
}

void TestLZFSE::outputCap()
{
    QFETCH(QByteArray, stream);
    QFETCH(qint64, cap);
    QFETCH(Status, status);
    const auto result = NimbLZFSE::decode(stream, cap);
    QCOMPARE(result.status, status);
    checkContract(result, std::max<qint64>(0, cap), QString());
}

NIMB_TEST_GUILESS_MAIN(TestLZFSE)
#include "tst_lzfse.moc"
