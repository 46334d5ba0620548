#pragma once
// In-process gzip inflater for downloaded and opened guide files.
//
// Data count as gzip by their first two bytes (0x1F 0x8B), never by a file name.
// Inflating is bounded: the output may not pass `maxOutputBytes`, and once more
// than `ratioFreeBytes` have come out, the output may not exceed `maxRatio` times
// the compressed bytes consumed so far (deflate reaches about 1000:1 on runs of one
// byte, real guides stay far below 100:1). Crossing either bound refuses the whole
// input: nothing of it is returned.
//
// Corrupt or cut-off streams keep whatever inflated cleanly before the fault
// (status `damaged`), as a reader of a half-downloaded guide would want.
// Concatenated gzip members are inflated one after the other; bytes after the last
// member that do not start a new member are ignored.
//
// Threading: pure functions, usable from any thread at once. Blocks for the length
// of the inflate; callers keep it off the GUI thread for large inputs.

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>

#include <memory>

namespace TVGzip {

inline constexpr qint64 kMaxInflatedBytes = qint64(512) * 1024 * 1024;
inline constexpr qint64 kRatioFreeBytes = qint64(8) * 1024 * 1024;
inline constexpr qint64 kMaxInflateRatio = 200;

struct Limits
{
    qint64 maxOutputBytes = kMaxInflatedBytes;
    qint64 ratioFreeBytes = kRatioFreeBytes;
    qint64 maxRatio = kMaxInflateRatio;
};

enum class Status {
    notGzip, // the input does not start with the gzip magic; data is empty
    complete, // every member inflated and its checksum matched
    damaged, // a corrupt or cut-off stream: data holds what inflated before the fault
    tooLarge, // the output would pass maxOutputBytes; data is empty
    ratioExceeded, // the output outgrew maxRatio times its input; data is empty
};

struct Result
{
    Status status = Status::notGzip;
    QByteArray data;
};

// True when the data hold at least two bytes and start with 0x1F 0x8B.
bool hasGzipMagic(QByteArrayView data);

// Inflates gzip data within the limits. Never throws; out of memory aside, any
// input yields one of the statuses above.
Result inflate(QByteArrayView data, const Limits &limits = {});

// The same inflater as a sequential read-only device over another device, so that
// a reader can take a guide piece by piece without the whole inflated document in
// memory. Reading stops (read() gives -1) as soon as a limit is crossed; status()
// then tells why, and the caller drops whatever it made of the data so far. The
// source must be open for reading and outlive this device; it is not owned.
class Device : public QIODevice
{
public:
    explicit Device(QIODevice *source, const Limits &limits = {});
    ~Device() override;

    // damaged until the stream has ended cleanly (complete) or was refused.
    Status status() const;
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace TVGzip
