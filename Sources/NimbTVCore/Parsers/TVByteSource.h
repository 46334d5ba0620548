#pragma once
// Where the bytes of a playlist or guide come from, read at any offset by
// several threads at once: memory the caller keeps, a file read whole into
// memory, or a file read with pread. Internal to the parsers.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>

class TVByteSource
{
public:
    virtual ~TVByteSource() = default;
    virtual qint64 size() const = 0;
    // Bytes [offset, offset + length) appended to `buffer` when they must be
    // copied, or fewer when the source cannot give them; the view lives as long
    // as the buffer (or the source's memory) is untouched. (A QByteArray because
    // it grows without clearing what it adds: the read fills it.)
    virtual std::string_view read(qint64 offset, qint64 length, QByteArray &buffer) const = 0;
    // The whole source in one view when it is in memory.
    virtual std::optional<std::string_view> whole() const { return std::nullopt; }
};

class TVMemoryBytes : public TVByteSource
{
public:
    explicit TVMemoryBytes(std::string_view bytes)
        : m_bytes(bytes)
    { }
    qint64 size() const override { return qint64(m_bytes.size()); }
    std::string_view read(qint64 offset, qint64 length, QByteArray &) const override
    {
        return m_bytes.substr(size_t(offset), size_t(length));
    }
    std::optional<std::string_view> whole() const override { return m_bytes; }

private:
    std::string_view m_bytes;
};

class TVFileBytes : public TVByteSource
{
public:
    explicit TVFileBytes(const QString &path)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (m_fd >= 0) {
            const off_t end = ::lseek(m_fd, 0, SEEK_END);
            m_size = end > 0 ? qint64(end) : 0;
        }
    }
    ~TVFileBytes() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    TVFileBytes(const TVFileBytes &) = delete;
    TVFileBytes &operator=(const TVFileBytes &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    qint64 size() const override { return m_size; }
    std::string_view read(qint64 offset, qint64 length, QByteArray &buffer) const override
    {
        const qsizetype kept = buffer.size();
        buffer.resize(kept + qsizetype(length));
        qint64 filled = 0;
        while (filled < length) {
            const ssize_t got = ::pread(m_fd, buffer.data() + kept + filled, size_t(length - filled), offset + filled);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            filled += got;
        }
        buffer.resize(kept + qsizetype(filled));
        return std::string_view(buffer.constData() + kept, size_t(filled));
    }

private:
    int m_fd = -1;
    qint64 m_size = 0;
};

// A regular file read whole into memory with one read, parsed as bytes in
// memory are; nullopt when the path is not a regular file or cannot be opened.
// A file that shrinks or grows while it is read gives the bytes read. (Mapping
// is faster, see TVGuardedMapping; this is the way when a mapping was cut.)
inline std::optional<QByteArray> readRegularFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<QByteArray> bytes;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        QByteArray buffer(qsizetype(info.st_size), Qt::Uninitialized);
        qsizetype filled = 0;
        while (filled < buffer.size()) {
            const ssize_t got = ::read(fd, buffer.data() + filled, size_t(buffer.size() - filled));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            filled += qsizetype(got);
        }
        buffer.truncate(filled);
        bytes = std::move(buffer);
    }
    ::close(fd);
    return bytes;
}
