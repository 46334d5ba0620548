#include "TVGzip.h"

#include <QBuffer>

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace TVGzip {

namespace {

// Output handed to one inflate() call at most, so that the bounds are checked
// often enough that a refusal never overshoots by more than this.
constexpr qint64 kWindow = qint64(1) << 20;
constexpr qint64 kInputChunk = 64 * 1024;

} // namespace

bool hasGzipMagic(QByteArrayView data)
{
    return data.size() >= 2 && quint8(data[0]) == 0x1F && quint8(data[1]) == 0x8B;
}

// ---------------------------------------------------------------------------
struct Device::Private
{
    QIODevice *source = nullptr;
    Limits limits;
    z_stream zs {};
    bool zlibOpen = false;
    QByteArray input = QByteArray(kInputChunk, Qt::Uninitialized);
    bool sourceEnded = false;
    bool finished = false;
    Status status = Status::damaged;
    qint64 consumed = 0;
    qint64 produced = 0;

    // Makes at least `wanted` unread input bytes available when the source has
    // them; false when it has fewer.
    bool ensureInput(uInt wanted)
    {
        while (zs.avail_in < wanted && !sourceEnded) {
            // Move what is left to the front, then fill up behind it.
            const uInt left = zs.avail_in;
            if (left > 0 && zs.next_in != reinterpret_cast<Bytef *>(input.data()))
                std::memmove(input.data(), zs.next_in, left);
            const qint64 got = source->read(input.data() + left, input.size() - left);
            if (got <= 0)
                sourceEnded = true;
            zs.next_in = reinterpret_cast<Bytef *>(input.data());
            zs.avail_in = left + uInt(std::max<qint64>(got, 0));
        }
        return zs.avail_in >= wanted;
    }

    void finish(Status finalStatus)
    {
        finished = true;
        status = finalStatus;
    }
};

Device::Device(QIODevice *source, const Limits &limits)
    : d(std::make_unique<Private>())
{
    d->source = source;
    d->limits = limits;
    d->limits.maxOutputBytes = std::max<qint64>(0, limits.maxOutputBytes);
    // 16 + MAX_WBITS: a gzip wrapper only (no raw deflate, no zlib header).
    d->zlibOpen = inflateInit2(&d->zs, 16 + MAX_WBITS) == Z_OK;
    if (!d->zlibOpen)
        d->finish(Status::damaged);
    setOpenMode(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

Device::~Device()
{
    if (d->zlibOpen)
        inflateEnd(&d->zs);
}

Status Device::status() const
{
    return d->status;
}

qint64 Device::writeData(const char *, qint64)
{
    return -1;
}

qint64 Device::readData(char *data, qint64 maxSize)
{
    Private &p = *d;
    qint64 written = 0;
    while (written < maxSize && !p.finished) {
        if (p.zs.avail_in == 0)
            p.ensureInput(1);
        const qint64 room = std::min(maxSize - written, kWindow);
        p.zs.next_out = reinterpret_cast<Bytef *>(data + written);
        p.zs.avail_out = uInt(room);

        const uInt inBefore = p.zs.avail_in;
        const int rc = ::inflate(&p.zs, Z_NO_FLUSH);
        const qint64 out = room - qint64(p.zs.avail_out);
        p.consumed += qint64(inBefore - p.zs.avail_in);
        p.produced += out;
        written += out;

        if (p.produced > p.limits.maxOutputBytes) {
            p.finish(Status::tooLarge);
            break;
        }
        if (p.produced > p.limits.ratioFreeBytes && p.produced > p.limits.maxRatio * std::max<qint64>(p.consumed, 1)) {
            p.finish(Status::ratioExceeded);
            break;
        }
        if (rc == Z_STREAM_END) {
            // Another member may follow (what `cat a.gz b.gz` makes); bytes after
            // the last member that do not start one are ignored.
            if (p.ensureInput(2) && hasGzipMagic(QByteArrayView(reinterpret_cast<const char *>(p.zs.next_in), 2))) {
                if (inflateReset(&p.zs) != Z_OK)
                    p.finish(Status::damaged);
                continue;
            }
            p.finish(Status::complete);
            break;
        }
        if (rc == Z_OK)
            continue;
        if (rc == Z_BUF_ERROR && (p.zs.avail_in > 0 || !p.sourceEnded))
            continue; // no progress possible this round, but more input is coming
        // Z_BUF_ERROR with the source ended means the input stopped inside a member;
        // Z_DATA_ERROR, Z_MEM_ERROR and Z_STREAM_ERROR are faults of their own.
        p.finish(Status::damaged);
        break;
    }
    if (p.finished && (p.status == Status::tooLarge || p.status == Status::ratioExceeded)) {
        setErrorString(QStringLiteral("inflated data over the limit"));
        return -1;
    }
    return written;
}

// ---------------------------------------------------------------------------
Result inflate(QByteArrayView data, const Limits &limits)
{
    Result result;
    if (!hasGzipMagic(data))
        return result;

    QBuffer source;
    source.setData(QByteArray::fromRawData(data.data(), data.size()));
    source.open(QIODevice::ReadOnly);
    Device device(&source, limits);

    const qint64 maxOutput = std::max<qint64>(0, limits.maxOutputBytes);
    QByteArray out;
    // A first guess at the output size; the buffer doubles from there. One byte
    // of room past the limit lets a stream that is exactly at it end cleanly.
    qint64 capacity = std::min<qint64>(std::max<qint64>(qint64(data.size()) * 4, 64 * 1024), maxOutput + 1);
    out.resize(capacity);
    qint64 size = 0;
    for (;;) {
        if (size == capacity) {
            capacity = std::min(capacity * 2, maxOutput + 1);
            if (capacity == size) {
                // Full at the limit and the stream goes on: read one more byte to know.
                char extra = 0;
                if (device.read(&extra, 1) > 0)
                    result.status = Status::tooLarge;
                break;
            }
            out.resize(capacity);
        }
        const qint64 got = device.read(out.data() + size, capacity - size);
        if (got <= 0)
            break;
        size += got;
    }
    if (result.status != Status::tooLarge)
        result.status = device.status();
    if (result.status == Status::complete || result.status == Status::damaged) {
        out.truncate(size);
        out.squeeze();
        result.data = std::move(out);
    }
    return result;
}

} // namespace TVGzip
