#pragma once
// Where the bytes of a playlist or guide come from, read at any offset by
// several threads at once: memory the caller keeps, a file mapped into memory,
// or a file read with pread. Internal to the parsers.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/mman.h>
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

// A regular file mapped read-only, read in place like memory: its bytes are the
// page cache's own, never copied. Not open when the path is not a regular file
// or cannot be mapped; the caller then reads it another way. The file must not
// shrink while it is mapped (a page past its new end cannot be read).
class TVMappedFileBytes : public TVByteSource
{
public:
    explicit TVMappedFileBytes(const QString &path)
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
            if (info.st_size == 0) {
                m_open = true;
            } else {
                // Populated at once: one pass over the page tables instead of a
                // fault at each page the readers reach.
                void *map = ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
                if (map != MAP_FAILED) {
                    m_data = static_cast<const char *>(map);
                    m_size = qint64(info.st_size);
                    m_open = true;
                }
            }
        }
        ::close(fd);
    }
    ~TVMappedFileBytes() override
    {
        if (m_data)
            ::munmap(const_cast<char *>(m_data), size_t(m_size));
    }
    TVMappedFileBytes(const TVMappedFileBytes &) = delete;
    TVMappedFileBytes &operator=(const TVMappedFileBytes &) = delete;

    bool isOpen() const { return m_open; }
    qint64 size() const override { return m_size; }
    std::string_view read(qint64 offset, qint64 length, QByteArray &) const override
    {
        return whole()->substr(size_t(offset), size_t(length));
    }
    std::optional<std::string_view> whole() const override
    {
        return std::string_view(m_data ? m_data : "", size_t(m_size));
    }

private:
    const char *m_data = nullptr;
    qint64 m_size = 0;
    bool m_open = false;
};
