#pragma once
// SHA-256 digests of files the caller names: a full digest streamed in chunks,
// and a cheap fingerprint of the size and both ends of a file, for telling large
// files apart without reading them whole.
//
// Both functions block the calling thread on file input (call them from a worker
// thread for large files) and keep no state; any thread. Every failure to read
// the file's attributes, open, seek or read it is thrown as NimbChecksumError;
// a failure to close is ignored. Digests are 64 lower-case hexadecimal digits.

#include "NimbLanguage.h"

#include <QFileDevice>
#include <QString>
#include <QUrl>

#include <exception>
#include <string>

// The file error behind a failed checksum.
class NimbChecksumError : public std::exception
{
public:
    enum class Operation { attributes, open, seek, read };

    NimbChecksumError(Operation operation, QString filePath, QFileDevice::FileError fileError, QString systemMessage);

    Operation operation() const { return m_operation; }
    QString filePath() const { return m_filePath; }
    // NoError for attribute failures, which do not come from QFile.
    QFileDevice::FileError fileError() const { return m_fileError; }
    // The operating system's own text ("No such file or directory").
    QString systemMessage() const { return m_systemMessage; }

    // "Could not open the file “…”: No such file or directory."
    QString description(NimbLanguage language) const;
    QString description() const;
    // English description, for logs.
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    Operation m_operation;
    QString m_filePath;
    QFileDevice::FileError m_fileError;
    QString m_systemMessage;
    std::string m_what;
};

namespace NimbChecksum {

// SHA-256 of the whole file, fed `chunkSize` bytes at a time; only one chunk is
// held in memory (its buffer is capped at 64 MiB). A chunk size below 1 is
// treated as 1 MiB.
QString sha256(const QString &filePath, qint64 chunkSize);
// A local file URL; any other URL fails as an open error.
QString sha256(const QUrl &fileUrl, qint64 chunkSize);

// SHA-256 of: the file size as 8 little-endian bytes, the first `sampleBytes`
// bytes (fewer for a shorter file) and, only when `sampleBytes` is below the
// size, the last `sampleBytes` bytes (the two samples overlap in files shorter
// than twice the sample). Reads at most 2 × sampleBytes bytes. A negative sample
// length is treated as 0.
QString partialFingerprint(const QString &filePath, qint64 sampleBytes);
QString partialFingerprint(const QUrl &fileUrl, qint64 sampleBytes);

} // namespace NimbChecksum
