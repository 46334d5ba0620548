/*
 * Computes SHA-256 digests of files, either in full or from the size and samples of both ends. The
 * URL overloads only convert to a path and hand over to the path versions. Those open the file,
 * pass bounded pieces through one reused buffer into the hash and return the digest as hex. QFile
 * failures go through one helper that copies the file's current error, so it has to be called
 * before another operation on that file changes it.
 */
#include "NimbChecksum.h"

#include "NimbText.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtEndian>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

// m_what is built from description(), which reads the operation, path and system message. Members
// are initialised in declaration order, so m_what must stay declared after them. It is fixed to
// English whatever the current language is.
NimbChecksumError::NimbChecksumError(Operation operation, QString filePath, QFileDevice::FileError fileError,
                                     QString systemMessage)
    : m_operation(operation)
    , m_filePath(std::move(filePath))
    , m_fileError(fileError)
    , m_systemMessage(std::move(systemMessage))
    , m_what(description(NimbLanguage::en).toStdString())
{
}

QString NimbChecksumError::description(NimbLanguage language) const
{
    QString text;
    switch (m_operation) {
    case Operation::attributes:
        text = nimbText(QStringLiteral("Could not read the attributes of the file “%1”: %2."),
                        QStringLiteral("“%1” dosyasının öznitelikleri okunamadı: %2."), language);
        break;
    case Operation::open:
        text = nimbText(QStringLiteral("Could not open the file “%1”: %2."),
                        QStringLiteral("“%1” dosyası açılamadı: %2."), language);
        break;
    case Operation::seek:
        text = nimbText(QStringLiteral("Could not move within the file “%1”: %2."),
                        QStringLiteral("“%1” dosyasında konuma gidilemedi: %2."), language);
        break;
    case Operation::read:
        text = nimbText(QStringLiteral("Could not read the file “%1”: %2."),
                        QStringLiteral("“%1” dosyası okunamadı: %2."), language);
        break;
    }
    // Both values go in with one arg call; chained calls would also replace a "%2" that happens to
    // be part of the path.
    return text.arg(m_filePath, m_systemMessage);
}

QString NimbChecksumError::description() const
{
    return description(NimbLanguage::current());
}

namespace NimbChecksum {

namespace {

constexpr qint64 defaultChunkSize = 1 << 20;
constexpr qint64 maxBufferSize = qint64(64) << 20;

[[noreturn]] void fail(NimbChecksumError::Operation operation, const QFile &file)
{
    throw NimbChecksumError(operation, file.fileName(), file.error(), file.errorString());
}

void openForReading(QFile &file)
{
    if (!file.open(QIODevice::ReadOnly))
        fail(NimbChecksumError::Operation::open, file);
}

// Feeds up to `count` bytes from the file's current position into the hash, in
// bounded pieces; stops early at the end of the file.
void feed(QFile &file, QCryptographicHash &hash, qint64 count, QByteArray &buffer)
{
    while (count > 0) {
        // A read may return less than asked for, so count falls by what was actually read and the
        // loop asks again for the rest.
        const qint64 want = qMin(count, qint64(buffer.size()));
        const qint64 got = file.read(buffer.data(), want);
        if (got < 0)
            fail(NimbChecksumError::Operation::read, file);
        if (got == 0)
            return;
        hash.addData(QByteArrayView(buffer.constData(), got));
        count -= got;
    }
}

QString hexDigest(const QCryptographicHash &hash)
{
    return QString::fromLatin1(hash.result().toHex());
}

QString localPath(const QUrl &url)
{
    // Refused before the disk is touched; the URL's display form stands in for the path in the
    // error.
    if (!url.isLocalFile()) {
        throw NimbChecksumError(NimbChecksumError::Operation::open, url.toDisplayString(), QFileDevice::OpenError,
                                QStringLiteral("Not a local file"));
    }
    return url.toLocalFile();
}

} // namespace

QString sha256(const QString &filePath, qint64 chunkSize)
{
    if (chunkSize < 1)
        chunkSize = defaultChunkSize;
    QFile file(filePath);
    openForReading(file);
    // Left uninitialised because only the bytes each read delivers are hashed. With 1 MiB chunks a
    // 2.5 MiB file is typically read as 1, 1 and 0.5 MiB, then 0 ends the loop; the digest does
    // not depend on the chunk size.
    QByteArray buffer(qMin(chunkSize, maxBufferSize), Qt::Uninitialized);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (;;) {
        const qint64 got = file.read(buffer.data(), buffer.size());
        if (got < 0)
            fail(NimbChecksumError::Operation::read, file);
        if (got == 0)
            break;
        hash.addData(QByteArrayView(buffer.constData(), got));
    }
    return hexDigest(hash);
}

QString sha256(const QUrl &fileUrl, qint64 chunkSize)
{
    return sha256(localPath(fileUrl), chunkSize);
}

QString partialFingerprint(const QString &filePath, qint64 sampleBytes)
{
    if (sampleBytes < 0)
        sampleBytes = 0;

    struct stat attributes {};
    // Runs before the open, so a missing file is reported as an attributes failure, not an open
    // failure.
    if (::stat(QFile::encodeName(filePath).constData(), &attributes) != 0) {
        // Saved at once, since later calls may overwrite errno.
        const int error = errno;
        throw NimbChecksumError(NimbChecksumError::Operation::attributes, filePath, QFileDevice::NoError,
                                QString::fromLocal8Bit(std::strerror(error)));
    }
    const qint64 size = attributes.st_size;

    QFile file(filePath);
    openForReading(file);

    QCryptographicHash hash(QCryptographicHash::Sha256);
    char sizeBytes[8];
    // A fixed byte order gives the same fingerprint on every machine, and hashing the size helps
    // tell apart files whose samples are equal.
    qToLittleEndian<qint64>(size, sizeBytes);
    hash.addData(QByteArrayView(sizeBytes, 8));

    // Between 1 byte and 1 MiB; feed loops when the sample is larger than the buffer.
    QByteArray buffer(qBound(qint64(1), sampleBytes, qint64(1) << 20), Qt::Uninitialized);
    feed(file, hash, sampleBytes, buffer);
    // With a sample of 4, a 10-byte file gives bytes 0-3 and 6-9, and a 6-byte file gives 0-3 and
    // 2-5. A 4-byte file was already read whole, so the second pass is skipped, which also keeps
    // the seek offset from going negative.
    if (sampleBytes < size) {
        if (!file.seek(size - sampleBytes))
            fail(NimbChecksumError::Operation::seek, file);
        feed(file, hash, sampleBytes, buffer);
    }
    return hexDigest(hash);
}

QString partialFingerprint(const QUrl &fileUrl, qint64 sampleBytes)
{
    return partialFingerprint(localPath(fileUrl), sampleBytes);
}

} // namespace NimbChecksum
