/*
 * Tests how TVGzip recognises gzip data, inflates it and refuses what grows too large. The inputs
 * are made in memory: gzipped() packs text(), which compresses well, or noise(), which hardly
 * does. Table-driven tests carry the expected status as an int and compare it with
 * int(result.status). The results follow one rule throughout: a damaged stream may keep the bytes
 * inflated before the damage, while a result refused for its size or its ratio must hold no data.
 */
#include "NimbTestMain.h"
#include "NimbTimeGuard.h"
#include "TVGzip.h"

#include <QRandomGenerator>

#include <zlib.h>

namespace {

// Gives exactly one gzip member: adding 16 to the window bits makes zlib write a gzip header and
// trailer instead of its own. Two results joined therefore form a valid stream of two members.
QByteArray gzipped(const QByteArray &data, int level = Z_DEFAULT_COMPRESSION)
{
    z_stream zs {};
    if (deflateInit2(&zs, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        qFatal("deflateInit2 failed");
    // deflateBound covers the worst case for these settings, so the single Z_FINISH call below has
    // room to end the stream.
    QByteArray out(qsizetype(deflateBound(&zs, uLong(data.size()))) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    if (deflate(&zs, Z_FINISH) != Z_STREAM_END)
        qFatal("deflate did not finish");
    // Cuts off the unused zero bytes of the buffer, which would otherwise count as trailing bytes
    // after the member.
    out.truncate(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

// Bytes that do not compress, always the same for one seed.
QByteArray noise(qsizetype size, quint32 seed = 7)
{
    // The seeded generator repeats itself, so a test may call noise() twice and use one result as
    // input and the other as the expected output.
    QRandomGenerator generator(seed);
    QByteArray bytes(size, '\0');
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// The running item number makes the lines differ, so a check that inflated bytes are a prefix of
// the text cannot pass on shifted lines.
QByteArray text(qsizetype lines)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < lines; ++i)
        bytes += "<programme channel=\"ch" + QByteArray::number(i % 17) + "\"><title>Item " + QByteArray::number(i)
            + "</title></programme>\n";
    return bytes;
}

} // namespace

// Qt Test calls a slot ending in _data to fill the table for the slot named without that ending.
class TestTVGzip : public QObject
{
    Q_OBJECT
private slots:
    void magic_data();
    void magic();
    void inflate_data();
    void inflate();
    void damagedStreamKeepsItsCleanPrefix();
    void outputLimitIsExact();
    void ratioLimit_data();
    void ratioLimit();
    void bombWithDefaultLimitsIsRefusedQuickly();
};

void TestTVGzip::magic_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("expected");

    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("first byte only") << QByteArray("\x1f") << false;
    QTest::newRow("magic alone") << QByteArray("\x1f\x8b") << true;
    QTest::newRow("gzip stream") << gzipped("hello") << true;
    QTest::newRow("bytes swapped") << QByteArray("\x8b\x1f\x08") << false;
    // qCompress puts a four-byte length before its zlib stream; mid(4) drops it, leaving a real
    // zlib header.
    QTest::newRow("zlib stream is not gzip") << qCompress(QByteArray("hello")).mid(4) << false;
    QTest::newRow("xml") << QByteArray("<?xml version=\"1.0\"?><tv/>") << false;
}

void TestTVGzip::magic()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, expected);
    QCOMPARE(TVGzip::hasGzipMagic(data), expected);
}

void TestTVGzip::inflate_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray document = text(2000);
    QTest::newRow("one member") << gzipped(document) << int(TVGzip::Status::complete) << document;
    QTest::newRow("empty member") << gzipped(QByteArray()) << int(TVGzip::Status::complete) << QByteArray();
    QTest::newRow("two members") << gzipped("first half, ") + gzipped("second half") << int(TVGzip::Status::complete)
                                 << QByteArray("first half, second half");
    QTest::newRow("trailing bytes after the member ignored")
        << gzipped("body") + QByteArray(100, '\0') << int(TVGzip::Status::complete) << QByteArray("body");
    QTest::newRow("incompressible member")
        << gzipped(noise(300 * 1024), 1) << int(TVGzip::Status::complete) << noise(300 * 1024);
    QTest::newRow("magic only") << QByteArray("\x1f\x8b") << int(TVGzip::Status::damaged) << QByteArray();
    // The length is given because the literal holds a NUL. The third byte names the compression
    // method, and gzip uses 8 (deflate), so 7 must be refused.
    QTest::newRow("bad header") << QByteArray("\x1f\x8b\x07\x00garbage", 11) << int(TVGzip::Status::damaged)
                                << QByteArray();
    QTest::newRow("not gzip") << QByteArray("<tv/>") << int(TVGzip::Status::notGzip) << QByteArray();
}

void TestTVGzip::inflate()
{
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QFETCH(QByteArray, expected);
    const TVGzip::Result result = TVGzip::inflate(input);
    QCOMPARE(int(result.status), status);
    QCOMPARE(result.data, expected);
}

void TestTVGzip::damagedStreamKeepsItsCleanPrefix()
{
    const QByteArray document = text(20000);
    const QByteArray compressed = gzipped(document);

    // Cut off in the middle, as a broken download is.
    const TVGzip::Result cut = TVGzip::inflate(compressed.left(compressed.size() / 2));
    QCOMPARE(cut.status, TVGzip::Status::damaged);
    // Half of the compressed bytes hold roughly half of the text; a quarter is a loose lower bound
    // showing that output was kept.
    QVERIFY(cut.data.size() > document.size() / 4);
    QVERIFY(document.startsWith(cut.data));

    // A flipped checksum byte: everything inflated, but the stream is not trusted.
    QByteArray badChecksum = compressed;
    // A gzip trailer is four checksum bytes and then four length bytes, so the sixth byte from the
    // end is the third one of the checksum. The XOR is certain to change it.
    badChecksum[badChecksum.size() - 6] = char(badChecksum[badChecksum.size() - 6] ^ 0x55);
    const TVGzip::Result checked = TVGzip::inflate(badChecksum);
    QCOMPARE(checked.status, TVGzip::Status::damaged);
    QVERIFY(document.startsWith(checked.data));
}

void TestTVGzip::outputLimitIsExact()
{
    const QByteArray data = noise(100 * 1024, 11);
    const QByteArray compressed = gzipped(data);
    TVGzip::Limits limits;
    // The limit is inclusive: 102400 bytes pass with a limit of 102400 and are refused with
    // 102399.
    limits.maxOutputBytes = data.size();
    const TVGzip::Result fits = TVGzip::inflate(compressed, limits);
    QCOMPARE(fits.status, TVGzip::Status::complete);
    QCOMPARE(fits.data, data);

    limits.maxOutputBytes = data.size() - 1;
    const TVGzip::Result over = TVGzip::inflate(compressed, limits);
    QCOMPARE(over.status, TVGzip::Status::tooLarge);
    QVERIFY(over.data.isEmpty());
}

void TestTVGzip::ratioLimit_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<qint64>("ratioFreeBytes");
    QTest::addColumn<qint64>("maxRatio");
    QTest::addColumn<int>("status");

    const QByteArray zeros(4 * 1024 * 1024, '\0');
    // Zeros shrink by far more than 200 to 1, so only the free bytes decide: 4 MiB is past 64 KiB
    // here but within 8 MiB in the next row.
    QTest::newRow("runs of zeros past the free bytes")
        << zeros << qint64(64 * 1024) << qint64(200) << int(TVGzip::Status::ratioExceeded);
    QTest::newRow("runs of zeros within the free bytes")
        << zeros << qint64(8 * 1024 * 1024) << qint64(200) << int(TVGzip::Status::complete);
    QTest::newRow("guide-like text below the ratio")
        << text(50000) << qint64(64 * 1024) << qint64(200) << int(TVGzip::Status::complete);
    QTest::newRow("guide-like text above a strict ratio")
        << text(50000) << qint64(64 * 1024) << qint64(2) << int(TVGzip::Status::ratioExceeded);
}

void TestTVGzip::ratioLimit()
{
    QFETCH(QByteArray, data);
    QFETCH(qint64, ratioFreeBytes);
    QFETCH(qint64, maxRatio);
    QFETCH(int, status);
    TVGzip::Limits limits;
    limits.ratioFreeBytes = ratioFreeBytes;
    limits.maxRatio = maxRatio;
    const TVGzip::Result result = TVGzip::inflate(gzipped(data), limits);
    QCOMPARE(int(result.status), status);
    // Both directions are checked: a complete result has data, and a refused one has none.
    QCOMPARE(result.data.isEmpty(), status != int(TVGzip::Status::complete));
    if (result.status == TVGzip::Status::complete)
        QCOMPARE(result.data, data);
}

void TestTVGzip::bombWithDefaultLimitsIsRefusedQuickly()
{
    // 1 GiB of zeros in about a megabyte (1024 members of 1 MiB each): refused
    // once past the ratio-free bytes, long before the output limit, without
    // growing a buffer towards 1 GiB.
    const QByteArray member = gzipped(QByteArray(1024 * 1024, '\0'), 9);
    QByteArray bomb;
    for (int i = 0; i < 1024; ++i)
        bomb += member;
    QVERIFY(bomb.size() < 2 * 1024 * 1024);

    // Declared outside the block so that the guard ends right after inflate() and times nothing
    // else.
    TVGzip::Result result;
    {
        NimbTimeGuard guard(std::chrono::seconds(60), QStringLiteral("inflating the bomb"));
        result = TVGzip::inflate(bomb);
    }
    QCOMPARE(result.status, TVGzip::Status::ratioExceeded);
    QVERIFY(result.data.isEmpty());
}

NIMB_TEST_GUILESS_MAIN(TestTVGzip)
#include "tst_tv_gzip.moc"
