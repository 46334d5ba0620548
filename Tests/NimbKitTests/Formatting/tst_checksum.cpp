/*
 * Checks the full SHA-256 and the partial fingerprint of NimbChecksum against results obtained
 * without it: the sha256sum tool, known digests, and a hash input put together by hand. Fixtures
 * are written into one temporary folder that lives as long as the test object, and their content
 * comes from a seeded generator, so each run hashes the same bytes. The last tests cover failure,
 * where a NimbChecksumError must name the step that failed, the path and the system's reason. Rows
 * that depend on the machine, such as a missing sha256sum or an unreadable /proc, are skipped
 * rather than failed.
 */
#include "NimbChecksum.h"
#include "NimbTestMain.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

// Needed so that the enum can be a test data column, which Qt stores through its meta-type system.
Q_DECLARE_METATYPE(NimbChecksumError::Operation)

class TestChecksum : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void sha256MatchesSystemTool_data();
    void sha256MatchesSystemTool();
    void sha256OfUrl();
    void fingerprintLayout_data();
    void fingerprintLayout();
    void fingerprintTellsFilesApart();
    void failuresAreThrown_data();
    void failuresAreThrown();
    void errorDescriptions();

private:
    QString writeFile(const QString &name, const QByteArray &bytes);
    static QByteArray randomBytes(qsizetype size, quint32 seed);

    // The folder and all fixtures in it are deleted when the test object is destroyed.
    QTemporaryDir m_dir;
};

void TestChecksum::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

// Writes a fixture and returns its full path. An existing file of the same name is replaced, so
// rows may reuse a name. The local QFile closes on return, which flushes the bytes before anyone
// hashes the file. A failed write aborts the run, since later comparisons would mean nothing.
QString TestChecksum::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write test fixture %s", qPrintable(path));
    return path;
}

QByteArray TestChecksum::randomBytes(qsizetype size, quint32 seed)
{
    // A fixed seed gives the same sequence every time, so a failing row can be repeated. The upper
    // bound of bounded() is exclusive, hence values 0 to 255.
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &b : bytes)
        b = char(generator.bounded(256));
    return bytes;
}

void TestChecksum::sha256MatchesSystemTool_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("chunkSize");
    QTest::newRow("empty file") << qint64(0) << qint64(4096);
    QTest::newRow("one byte, large chunk") << qint64(1) << qint64(1 << 20);
    // The file ends exactly on a chunk boundary, so the end of the data is not marked by a short
    // read.
    QTest::newRow("size a multiple of the chunk") << qint64(3 * 4096) << qint64(4096);
    // 1000003 = 128 * 7777 + 4547, so the last chunk is only partly filled and stale bytes behind
    // it must not be hashed.
    QTest::newRow("odd chunk, ragged end") << qint64(1000003) << qint64(7777);
    QTest::newRow("one-byte chunks") << qint64(3001) << qint64(1);
    QTest::newRow("non-positive chunk uses the default") << qint64(70000) << qint64(0);
}

// The digest must be the standard one: compare with coreutils' sha256sum.
void TestChecksum::sha256MatchesSystemTool()
{
    QFETCH(qint64, size);
    QFETCH(qint64, chunkSize);
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("sha256sum"));
    if (tool.isEmpty())
        NIMB_SKIP_MISSING("sha256sum is not installed");

    // The size is used as both file name and seed, so each size has its own file and content.
    const QString path = writeFile(QStringLiteral("data-%1.bin").arg(size), randomBytes(size, quint32(size)));
    QProcess process;
    process.start(tool, { path });
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    // sha256sum prints the digest, blanks and then the path; the part before the first blank is
    // the digest.
    const QString expected = QString::fromLatin1(process.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0);
    // 32 bytes in hex make 64 characters. This also catches empty or unexpected tool output before
    // it is used as the reference.
    QCOMPARE(expected.size(), 64);

    QCOMPARE(NimbChecksum::sha256(path, chunkSize), expected);
    // The empty input has a well-known digest, so this row checks the tool as well.
    if (size == 0)
        QCOMPARE(expected, QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
}

void TestChecksum::sha256OfUrl()
{
    const QString path = writeFile(QStringLiteral("abc.txt"), "abc");
    // A chunk of 2 splits "abc" into "ab" and "c", so the digest also depends on the chunks being
    // joined correctly.
    QCOMPARE(NimbChecksum::sha256(QUrl::fromLocalFile(path), 2),
             QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    try {
        NimbChecksum::partialFingerprint(QUrl(QStringLiteral("http://127.0.0.1/abc.txt")), 2);
        QFAIL("a remote URL must not be read");
    } catch (const NimbChecksumError &error) {
        QCOMPARE(error.operation(), NimbChecksumError::Operation::open);
        // For a URL that is not a local file, the error carries the whole URL text in place of a
        // path.
        QCOMPARE(error.filePath(), QStringLiteral("http://127.0.0.1/abc.txt"));
    }
}

void TestChecksum::fingerprintLayout_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("sample");
    QTest::addColumn<qint64>("headLength");
    QTest::addColumn<qint64>("tailStart"); // -1: no tail sample
    QTest::newRow("empty file") << qint64(0) << qint64(4096) << qint64(0) << qint64(-1);
    QTest::newRow("short file hashed once") << qint64(100) << qint64(4096) << qint64(100) << qint64(-1);
    QTest::newRow("size equals the sample") << qint64(4096) << qint64(4096) << qint64(4096) << qint64(-1);
    // The tail starts at 5000 - 4096 = 904, so bytes 904 to 4095 belong to both samples and are
    // hashed twice.
    QTest::newRow("overlapping samples") << qint64(5000) << qint64(4096) << qint64(4096) << qint64(904);
    QTest::newRow("samples apart") << qint64(20000) << qint64(4096) << qint64(4096) << qint64(15904);
    // The tail starts at the end of the file, so it adds nothing and the hash input is just the 8
    // size bytes.
    QTest::newRow("zero sample hashes the size only") << qint64(300) << qint64(0) << qint64(0) << qint64(300);
}

// The fingerprint's byte layout is fixed (prints are compared across runs), so
// it is checked against an independently assembled hash input.
void TestChecksum::fingerprintLayout()
{
    QFETCH(qint64, size);
    QFETCH(qint64, sample);
    QFETCH(qint64, headLength);
    QFETCH(qint64, tailStart);

    const QByteArray data = randomBytes(size, 7);
    const QString path = writeFile(QStringLiteral("layout.bin"), data);

    char sizeBytes[8];
    // The size goes first as 8 little-endian bytes, whatever the byte order of the machine, so
    // prints agree between platforms.
    qToLittleEndian<qint64>(size, sizeBytes);
    QByteArray input(sizeBytes, 8);
    input += data.first(headLength);
    if (tailStart >= 0)
        input += data.mid(tailStart);
    const QString expected = QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex());

    QCOMPARE(NimbChecksum::partialFingerprint(path, sample), expected);
    QCOMPARE(NimbChecksum::partialFingerprint(QUrl::fromLocalFile(path), sample), expected);
}

// Shows what the fingerprint can and cannot see. With 10000 bytes and a sample of 1024, it covers
// bytes 0 to 1023, bytes 8976 to 9999 and the size. A change elsewhere that keeps the size leaves
// the print the same, so equal prints do not prove equal files.
void TestChecksum::fingerprintTellsFilesApart()
{
    const qint64 sample = 1024;
    const QByteArray original = randomBytes(10000, 11);
    const QString base = writeFile(QStringLiteral("base.bin"), original);
    const QString print = NimbChecksum::partialFingerprint(base, sample);

    QByteArray middle = original;
    middle[5000] = char(middle[5000] ^ 0x5a);
    QCOMPARE(NimbChecksum::partialFingerprint(writeFile(QStringLiteral("middle.bin"), middle), sample), print);
    // The full hash does notice the changed byte. It reads the middle.bin that the line above has
    // just written, so the order matters.
    QVERIFY(NimbChecksum::sha256(base, 4096) != NimbChecksum::sha256(QDir(m_dir.path()).filePath("middle.bin"), 4096));

    QByteArray head = original;
    // Index 1023 is the last byte of the head sample; a head one byte too short would miss this
    // change.
    head[sample - 1] = char(head[sample - 1] ^ 1);
    QVERIFY(NimbChecksum::partialFingerprint(writeFile(QStringLiteral("head.bin"), head), sample) != print);

    QByteArray tail = original;
    // Index 10000 - 1024 = 8976 is the first byte of the tail sample, the other edge where an
    // off-by-one would show.
    tail[original.size() - sample] = char(tail[original.size() - sample] ^ 1);
    QVERIFY(NimbChecksum::partialFingerprint(writeFile(QStringLiteral("tail.bin"), tail), sample) != print);

    // Same head and same tail bytes, one byte more in the middle: only the size differs.
    QByteArray longer = original;
    longer.insert(5000, 'x');
    QCOMPARE(longer.first(sample), original.first(sample));
    QCOMPARE(longer.last(sample), original.last(sample));
    QVERIFY(NimbChecksum::partialFingerprint(writeFile(QStringLiteral("longer.bin"), longer), sample) != print);
}

void TestChecksum::failuresAreThrown_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("fullHash");
    QTest::addColumn<NimbChecksumError::Operation>("operation");
    const QString missing = QStringLiteral("/nonexistent-folder-for-nimb-tests/file.bin");
    QTest::newRow("full, missing") << missing << true << NimbChecksumError::Operation::open;
    // The fingerprint needs the file size before it reads, so a missing file already fails at the
    // attributes step, while the full hash fails on opening.
    QTest::newRow("partial, missing") << missing << false << NimbChecksumError::Operation::attributes;
    // A folder has attributes but cannot be read as a file.
    QTest::newRow("full, folder") << QStringLiteral("/") << true << NimbChecksumError::Operation::open;
    QTest::newRow("partial, folder") << QStringLiteral("/") << false << NimbChecksumError::Operation::open;
    // Reading unmapped memory through /proc fails with EIO after a good open.
    QTest::newRow("full, read error") << QStringLiteral("/proc/self/mem") << true << NimbChecksumError::Operation::read;
    QTest::newRow("partial, read error") << QStringLiteral("/proc/self/mem") << false << NimbChecksumError::Operation::read;
}

void TestChecksum::failuresAreThrown()
{
    QFETCH(QString, path);
    QFETCH(bool, fullHash);
    QFETCH(NimbChecksumError::Operation, operation);
    // Without this check, a system that forbids opening the file would report an open error where
    // the row expects a read error.
    if (path.startsWith(QLatin1String("/proc/")) && !QFile(path).open(QIODevice::ReadOnly))
        NIMB_SKIP_MISSING("/proc/self/mem cannot be opened here");
    try {
        // The digest is kept only so that the failure message can show what came back instead of
        // an exception.
        const QString digest = fullHash ? NimbChecksum::sha256(path, 4096) : NimbChecksum::partialFingerprint(path, 4096);
        QFAIL(qPrintable(QStringLiteral("no error, digest %1").arg(digest)));
    } catch (const NimbChecksumError &error) {
        QCOMPARE(error.operation(), operation);
        QCOMPARE(error.filePath(), path);
        QVERIFY(!error.systemMessage().isEmpty());
    }
}

void TestChecksum::errorDescriptions()
{
    const QString path = m_dir.filePath(QStringLiteral("absent.bin"));
    try {
        NimbChecksum::sha256(path, 16);
        QFAIL("a missing file must throw");
    } catch (const NimbChecksumError &error) {
        QCOMPARE(error.fileError(), QFileDevice::OpenError);
        const QString english = error.description(NimbLanguage::en);
        QVERIFY2(english.startsWith(QStringLiteral("Could not open the file “%1”: ").arg(path)), qPrintable(english));
        // The system's own reason must be part of the text, not just the fixed sentence before the
        // colon.
        QVERIFY2(english.contains(QLatin1String("No such file")), qPrintable(english));
        // what() returns the English description as UTF-8, which matters because the text contains
        // curly quotes and possibly a non-ASCII path.
        QCOMPARE(QString::fromUtf8(error.what()), english);
        QVERIFY(error.description(NimbLanguage::tr).startsWith(QStringLiteral("“%1” dosyası açılamadı: ").arg(path)));
    }
}

NIMB_TEST_GUILESS_MAIN(TestChecksum)
#include "tst_checksum.moc"
