/*
 * Serves a rewind buffer folder, a live.m3u8 playlist and its numbered .ts segments, over loopback
 * HTTP. start() opens the folder, draws a random token and hands both to a Session on a worker
 * thread; a request must carry that token as the first piece of its path. The Session looks names
 * up relative to the open folder descriptor, streams segments through a FileStreamer and rewrites
 * the playlist so that entries whose files are gone drop out. start(), stop() and the destructor
 * wait on the worker thread, so calling them from that thread would deadlock.
 */
#include "TimeshiftLoopbackServer.h"

#include "NimbText.h"
#include "TVLoopbackHttpListener.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <limits>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcTimeshiftHttp, "nimbtv.timeshift.http", QtWarningMsg)

namespace {

constexpr auto kPlaylistName = "live.m3u8";
// Bounds the memory one playlist can take, since it is read whole; a larger file is answered as
// not found.
constexpr qint64 kMaxPlaylistBytes = 8 * 1024 * 1024;
constexpr qint64 kChunkBytes = 64 * 1024;
// A new chunk is queued only while less than this is waiting, so the queue stays below 256 + 64 =
// 320 KiB per connection however large the segment is.
constexpr qint64 kMaxQueuedBytes = 256 * 1024;
// Timestamps of files move in coarse steps (a kernel tick): a change in the
// same step as the last look would leave the stamps equal. A cached playlist
// is trusted only once its files have been quiet for longer than a step; on a
// file system that keeps whole seconds only, longer than a second.
constexpr qint64 kQuietNanoseconds = 50'000'000;
constexpr qint64 kQuietWholeSecondsNanoseconds = 1'100'000'000;

using Headers = QList<QPair<QByteArray, QByteArray>>;

// 128 random bits as 32 upper-case hexadecimal characters.
QString drawToken()
{
    QString token;
    token.reserve(32);
    // Each round adds 64 bits as exactly 16 digits. The zero padding matters: without it a small
    // draw would shorten the token and blur where the halves meet.
    for (int i = 0; i < 2; ++i)
        token += QString::number(QRandomGenerator::system()->generate64(), 16)
                     .rightJustified(16, QLatin1Char('0'))
                     .toUpper();
    return token;
}

// Visits each byte pair even after a difference, so the time taken does not tell how much of a
// guess matched. The early return on length gives away nothing, as the token is always 32
// characters.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// An optional "+" and one or more decimal digits, within qint64.
std::optional<qint64> parseNumber(QByteArray text)
{
    if (text.startsWith('+'))
        text.remove(0, 1);
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        // Tests before multiplying, because signed overflow is undefined. With 922337203685477580
        // read so far, a next digit 7 just fits the maximum, while 8 makes the limit
        // 922337203685477579 and the number is refused.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

QByteArray trimmedSpaceTab(const QByteArray &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return text.mid(begin, end - begin);
}

// Tags that belong to the one segment entry that follows them.
bool isPerSegmentTag(const QByteArray &line)
{
    static const char *const tags[] = {"#EXTINF:", "#EXT-X-BYTERANGE:", "#EXT-X-PROGRAM-DATE-TIME:",
                                       "#EXT-X-BITRATE:", "#EXT-X-GAP", "#EXT-X-DISCONTINUITY"};
    // This tag describes the whole playlist but starts with the same text as #EXT-X-DISCONTINUITY,
    // so it has to be ruled out before the prefix loop.
    if (line.startsWith("#EXT-X-DISCONTINUITY-SEQUENCE"))
        return false;
    for (const char *tag : tags)
        if (line.startsWith(tag))
            return true;
    return false;
}

bool isValidName(const QByteArray &name)
{
    // Latin-1 maps each byte to one character, so a multi-byte sequence cannot turn into a digit
    // or a separator on the way to the check.
    return TimeshiftLoopbackServer::isValidTimeshiftFilename(QString::fromLatin1(name));
}

// A descriptor closed when it goes out of scope.
class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(UniqueFd &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept
    {
        // Without this test a self-assignment would close the descriptor and then keep -1.
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    ~UniqueFd() { reset(); }
    int get() const { return m_fd; }
    // Hands the descriptor to the caller, who must close it from then on; the destructor then
    // finds -1 and does nothing.
    int release() { return std::exchange(m_fd, -1); }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

UniqueFd openFolder(const QString &path)
{
    // O_DIRECTORY makes the open fail on anything but a folder. A symlink to a folder is followed
    // here; only names looked up inside the folder refuse links.
    return UniqueFd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// The rule every served file meets: a regular file on the session folder's
// device with a single link (a hard link to an outside file has two).
bool isServable(const struct stat &st, dev_t folderDevice)
{
    // The link count also turns away a file that was deleted after it was opened, since that has
    // zero links. The device test turns away a file mounted into the folder from elsewhere.
    return S_ISREG(st.st_mode) && st.st_dev == folderDevice && st.st_nlink == 1;
}

// Checks `name` inside the folder without following a final symlink. Returns
// the file's inode when it may be served.
std::optional<ino_t> servableInode(int folderFd, dev_t folderDevice, const QByteArray &name)
{
    struct stat st {};
    if (::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !isServable(st, folderDevice))
        return std::nullopt;
    return st.st_ino;
}

// Opens `name` for reading relative to the folder, refusing a symlink (and a
// FIFO's wait), then checks what was actually opened. -1 when it may not be
// served.
UniqueFd openServable(int folderFd, dev_t folderDevice, const QByteArray &name, struct stat *st)
{
    // The check runs on the opened descriptor rather than on the name, so a file swapped in
    // between cannot be served under the old file's result. The caller gets the size from the same
    // stat.
    UniqueFd fd(::openat(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0 || ::fstat(fd.get(), st) != 0 || !isServable(*st, folderDevice))
        return {};
    return fd;
}

// The whole file behind `fd`, which held `expected` bytes when it was opened
// (a writer may still grow it: reading stops at the cap).
std::optional<QByteArray> readWhole(int fd, qint64 expected)
{
    // The one spare byte lets the end of file show without growing the buffer: a 1000-byte file
    // gets 1001 bytes, the first read fills 1000 and the next returns 0.
    QByteArray bytes(std::min<qint64>(expected + 1, kMaxPlaylistBytes + 1), Qt::Uninitialized);
    qsizetype filled = 0;
    while (true) {
        if (filled == bytes.size()) {
            // The buffer never exceeds the cap plus one byte, so a full buffer of that size proves
            // the file is too long. A file of exactly 8 MiB leaves one byte free and is accepted.
            if (bytes.size() > kMaxPlaylistBytes)
                return std::nullopt;
            bytes.resize(std::min<qsizetype>(bytes.size() * 2, kMaxPlaylistBytes + 1));
        }
        const ssize_t n = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        filled += n;
    }
    bytes.truncate(filled);
    return bytes;
}

// Every directory entry of the folder with its inode, read in one pass.
std::optional<QHash<QByteArray, ino_t>> folderEntries(int folderFd)
{
    // Opens the folder anew because closedir() closes the descriptor it was given, and because a
    // duplicate would share its read position, so a second listing would start where the first
    // ended.
    const int fd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return std::nullopt;
    }
    QHash<QByteArray, ino_t> entries;
    while (const dirent *entry = ::readdir(dir)) {
        // Some file systems do not report a type; those entries are let through here and settled
        // by the stat in servableInode().
        if (entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN)
            entries.insert(QByteArray(entry->d_name), entry->d_ino);
    }
    ::closedir(dir);
    return entries;
}

// Identity and times of a file, enough to tell that it changed.
struct FileStamp
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modifiedNs = 0;
    // The kernel moves this time even when a program sets the modification time back by hand, so
    // such a change still shows.
    qint64 changedNs = 0;
    bool operator==(const FileStamp &) const = default;
};

qint64 nanoseconds(const timespec &t) { return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

FileStamp stampOf(const struct stat &st)
{
    return {st.st_dev, st.st_ino, st.st_size, nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

qint64 wallClockNs()
{
    // File times come from the real-time clock, so the age of a change can only be worked out
    // against that clock, not against a monotonic one.
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

// Sends a file (or a range of it) in chunks as the socket drains, so a large
// segment never sits in memory whole. Owned by the socket; takes the
// descriptor.
class FileStreamer : public QObject
{
public:
    // Check isOpen() right after construction and before pump(). m_remaining is -1 both after a
    // failed open and after a finished reply, so a short file already reads as not open once
    // pump() returns.
    FileStreamer(QTcpSocket *socket, UniqueFd fd, qint64 offset, qint64 length)
        : QObject(socket), m_socket(socket), m_remaining(length)
    {
        if (!m_file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            m_remaining = -1;
            return;
        }
        // QFile now closes the descriptor itself, so ours must let go or it would be closed twice.
        // If open() failed instead, ours still closes it.
        fd.release();
        if (!m_file.seek(offset)) {
            m_remaining = -1;
            return;
        }
        connect(socket, &QTcpSocket::bytesWritten, this, &FileStreamer::pump);
    }
    bool isOpen() const { return m_remaining >= 0; }

    // Called once by the request handler to begin, then by each bytesWritten signal. From an empty
    // queue it adds four 64 KiB chunks, reaches the 256 KiB mark and returns until the socket has
    // drained some.
    void pump()
    {
        while (m_remaining > 0 && m_socket->bytesToWrite() < kMaxQueuedBytes) {
            const QByteArray chunk = m_file.read(std::min(m_remaining, kChunkBytes));
            if (chunk.isEmpty()) {
                // The file shrank under us: the reply cannot be completed.
                qCWarning(lcTimeshiftHttp) << "segment ended early";
                m_remaining = 0;
                // Content-Length has already promised more bytes, so a normal close could pass for
                // a complete reply; a reset shows the reader that it was cut short.
                TVLoopbackHttpListener::resetConnection(m_socket);
                return;
            }
            m_remaining -= chunk.size();
            m_socket->write(chunk);
        }
        if (m_remaining == 0) {
            // Marks the reply as finished, so the bytesWritten signals for the last queued chunks
            // do not end it a second time.
            m_remaining = -1;
            m_file.close();
            TVLoopbackHttpListener::closeAfterReply(m_socket);
        }
    }

private:
    QTcpSocket *m_socket;
    QFile m_file;
    qint64 m_remaining;
};

} // namespace

// ---------------------------------------------------------------------------
// One session: the folder's descriptor, the listener and the playlist kept in
// memory. Lives on the server's thread; every member runs there.

class TimeshiftLoopbackServer::Session : public QObject
{
public:
    // Copied by value on the caller's thread, so the session never reads the server's own members
    // from the worker thread.
    struct Settings
    {
        std::chrono::milliseconds headerTimeout;
        std::chrono::milliseconds stallTimeout;
        int maxConnections;
    };

    Session(UniqueFd folder, dev_t device, QByteArray token)
        : m_folder(std::move(folder)), m_device(device), m_token(std::move(token))
    {
    }

    // Runs on the server's thread. The port, or 0 with the reason.
    quint16 listen(const Settings &settings, QString *reason)
    {
        // Created here rather than in the constructor, because a child object must live on its
        // parent's thread and the session has moved to the worker thread by now.
        m_listener = new TVLoopbackHttpListener(
            [this](const TVLoopbackHttpRequest &request, QTcpSocket *socket) { handle(request, socket); }, this);
        m_listener->setHeaderTimeout(settings.headerTimeout);
        m_listener->setStallTimeout(settings.stallTimeout);
        m_listener->setMaxConnections(settings.maxConnections);
        if (!m_listener->listen()) {
            *reason = m_listener->errorString();
            return 0;
        }
        m_port = m_listener->port();
        return m_port;
    }

    void close()
    {
        if (m_listener)
            m_listener->close();
    }

private:
    struct Playlist
    {
        // True when the files had been quiet long enough at the last build for equal stamps to
        // prove that nothing changed.
        bool trusted = false;
        FileStamp file;
        FileStamp folder;
        QByteArray body;
        QHash<QByteArray, ino_t> accepted; // segment names already checked, by inode
    };

    void handle(const TVLoopbackHttpRequest &request, QTcpSocket *socket);
    std::optional<QByteArray> playlistBody();

    // Held open for the whole session, so renaming or replacing the folder's path does not
    // redirect lookups to another folder.
    UniqueFd m_folder;
    dev_t m_device;
    QByteArray m_token;
    quint16 m_port = 0;
    TVLoopbackHttpListener *m_listener = nullptr;
    Playlist m_playlist;
};

// Returns the filtered playlist, from memory when the stamps of both the playlist and its folder
// are unchanged. The folder counts because adding or removing a segment changes its times without
// touching the playlist. Empty when the playlist is absent, not servable, too large or unreadable.
std::optional<QByteArray> TimeshiftLoopbackServer::Session::playlistBody()
{
    struct stat folderStat {};
    struct stat fileStat {};
    if (::fstat(m_folder.get(), &folderStat) != 0
        || ::fstatat(m_folder.get(), kPlaylistName, &fileStat, AT_SYMLINK_NOFOLLOW) != 0
        || !isServable(fileStat, m_device) || fileStat.st_size > kMaxPlaylistBytes)
        return std::nullopt;
    const FileStamp file = stampOf(fileStat);
    const FileStamp folder = stampOf(folderStat);
    if (m_playlist.trusted && m_playlist.file == file && m_playlist.folder == folder)
        return m_playlist.body;

    // The stamps were taken before reading: a change while reading shows as
    // a new stamp at the next request.
    struct stat opened {};
    UniqueFd fd = openServable(m_folder.get(), m_device, kPlaylistName, &opened);
    if (fd.get() < 0 || opened.st_size > kMaxPlaylistBytes)
        return std::nullopt;
    const auto text = readWhole(fd.get(), opened.st_size);
    if (!text)
        return std::nullopt;
    const auto entries = folderEntries(m_folder.get());
    if (!entries)
        return std::nullopt;

    // A name is checked on disk once, when it first appears (or when its file
    // was replaced); then only the one listing of the folder is consulted.
    QHash<QByteArray, ino_t> accepted;
    const auto isListed = [&](const QByteArray &name) {
        const auto entry = entries->constFind(name);
        // A segment created after the listing was taken is left out this time; its arrival also
        // changes the folder's stamp, so the next request builds the body again.
        if (entry == entries->cend() || !isValidName(name))
            return false;
        const auto known = m_playlist.accepted.constFind(name);
        // A known name with the same inode skips its stat. If the two inodes differ, even when
        // only the listing reports them differently, the cost is one more check, not a wrong
        // answer.
        if (known != m_playlist.accepted.cend() && *known == *entry) {
            accepted.insert(name, *known);
            return true;
        }
        const auto inode = servableInode(m_folder.get(), m_device, name);
        if (!inode)
            return false;
        accepted.insert(name, *inode);
        return true;
    };
    m_playlist.body = playlistListing(*text, isListed);
    // Replaced only after the filtering, which still looks names up in the old table. The new one
    // holds just the names of this playlist, so it does not grow as segments roll out of the
    // window.
    m_playlist.accepted = std::move(accepted);
    m_playlist.file = file;
    m_playlist.folder = folder;
    const qint64 stamps[] = {file.modifiedNs, file.changedNs, folder.modifiedNs, folder.changedNs};
    const qint64 lastChange = *std::max_element(std::begin(stamps), std::end(stamps));
    const bool wholeSeconds =
        std::all_of(std::begin(stamps), std::end(stamps), [](qint64 ns) { return ns % 1'000'000'000 == 0; });
    // With a change 20 ms ago on a fine-grained file system, 20 is not above 50 and the next
    // request reads again. If all four stamps are whole seconds, a change 600 ms ago is still too
    // recent, as 1100 ms are needed. A clock set back gives a negative age, which also counts as
    // recent.
    m_playlist.trusted =
        wallClockNs() - lastChange > (wholeSeconds ? kQuietWholeSecondsNanoseconds : kQuietNanoseconds);
    return m_playlist.body;
}

// Answers one request. The checks run in order: host, method, path shape, token, free place, then
// file name, so a caller without the token learns nothing about which files exist. Each refusal
// closes the connection.
void TimeshiftLoopbackServer::Session::handle(const TVLoopbackHttpRequest &request, QTcpSocket *socket)
{
    const auto refuse = [socket](int code) {
        socket->write(simpleStatusResponse(code, TVLoopbackHttpListener::reasonPhrase(code)));
        TVLoopbackHttpListener::closeAfterReply(socket);
    };

    // Only a page that names this loopback address may read the buffer.
    if (const int status = TVLoopbackHttpListener::hostCheck(request, m_port))
        return refuse(status);

    const QByteArray method = request.method.toUpper();
    if (method != "GET" && method != "HEAD")
        return refuse(405);

    // Path pieces are taken as sent: no percent-decoding, so an encoded
    // separator or dot can never form a path.
    QByteArray target = request.target;
    const qsizetype query = target.indexOf('?');
    if (query >= 0)
        target.truncate(query);
    QList<QByteArray> pieces;
    // Empty pieces are skipped, so doubled or trailing slashes do not matter, but exactly two
    // pieces must remain: the token and a file name. A deeper path can therefore never reach the
    // file system.
    for (const QByteArray &piece : target.split('/'))
        if (!piece.isEmpty())
            pieces.append(piece);
    if (pieces.size() != 2)
        return refuse(404);
    if (m_token.isEmpty() || !constantTimeEquals(pieces[0], m_token))
        return refuse(403);
    // Asked only after the token matched, so connections without it do not take a place meant for
    // its holder.
    if (!m_listener->markAuthorized(socket)) {
        // Every place of the token's holder is taken (readers that stopped).
        TVLoopbackHttpListener::resetConnection(socket);
        return;
    }

    const QByteArray &name = pieces[1];
    if (!isValidName(name))
        return refuse(404);
    const bool isPlaylist = name == kPlaylistName;

    QByteArray playlist;
    UniqueFd segment;
    qint64 length = 0;
    if (isPlaylist) {
        const auto body = playlistBody();
        if (!body)
            return refuse(404);
        playlist = *body;
        length = playlist.size();
    } else {
        struct stat st {};
        segment = openServable(m_folder.get(), m_device, name, &st);
        if (segment.get() < 0)
            return refuse(404);
        length = st.st_size;
    }

    const QByteArray contentType = isPlaylist ? "application/vnd.apple.mpegurl" : "video/mp2t";
    const QByteArray cacheControl = isPlaylist ? "no-cache, no-store" : "public, max-age=30";
    std::optional<ByteRange> range;
    // A range that cannot be used leaves this empty, and the whole file goes out with status 200.
    // For a 1000-byte file, "bytes=100-" gives first 100, count 900 and the header "bytes
    // 100-999/1000".
    if (length > 0 && request.headerCount("Range") > 0)
        range = parseByteRangeHeader(request.header("Range"), length);
    const qint64 first = range ? range->first : 0;
    const qint64 count = range ? range->last - range->first + 1 : length;

    Headers headers{{"Content-Type", contentType}, {"Content-Length", QByteArray::number(count)}};
    if (range)
        headers.append(qMakePair(QByteArray("Content-Range"), "bytes " + QByteArray::number(range->first) + '-'
                                             + QByteArray::number(range->last) + '/' + QByteArray::number(length)));
    headers.append(qMakePair(QByteArray("Accept-Ranges"), QByteArray("bytes")));
    headers.append(qMakePair(QByteArray("Cache-Control"), cacheControl));

    // These replies fit in memory and are written in one go. An empty segment ends here too, as it
    // has no bytes to stream; HEAD sends the same headers without a body.
    if (isPlaylist || method == "HEAD" || count == 0) {
        QByteArray reply = TVLoopbackHttpListener::responseHead(range ? 206 : 200, headers);
        if (method == "GET")
            reply += QByteArrayView(playlist).sliced(first, count);
        socket->write(reply);
        TVLoopbackHttpListener::closeAfterReply(socket);
        return;
    }
    // Built before the status line is written, so a file that cannot be opened or positioned still
    // gets a proper 404. Deleting the streamer closes its descriptor.
    auto *streamer = new FileStreamer(socket, std::move(segment), first, count);
    if (!streamer->isOpen()) {
        delete streamer;
        return refuse(404);
    }
    socket->write(TVLoopbackHttpListener::responseHead(range ? 206 : 200, headers));
    streamer->pump();
}

// ---------------------------------------------------------------------------

TimeshiftLoopbackServer::TimeshiftLoopbackServer(QObject *parent) : QObject(parent) {}

TimeshiftLoopbackServer::~TimeshiftLoopbackServer()
{
    // Must come first: stop() runs its work on the worker thread and would wait forever once that
    // event loop has quit. The anchor is deleted only after the thread has ended, when nothing can
    // run on it any more.
    stop();
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
        delete m_anchor;
    }
}

// Ends a running session first, so a failed start leaves nothing being served. Returns the
// playlist address, or an empty URL with the reason in errorDescription if that is given.
QUrl TimeshiftLoopbackServer::start(const QString &sessionFolder, QString *errorDescription)
{
    stop();
    const auto fail = [errorDescription](const QString &reason) {
        if (errorDescription)
            *errorDescription = nimbText(QStringLiteral("The rewind buffer server could not start: %1"),
                                         QStringLiteral("Geri sarma arabelleği sunucusu başlatılamadı: %1"))
                                    .arg(reason);
        return QUrl();
    };
    const QString root = QDir(sessionFolder).absolutePath();
    UniqueFd folder = openFolder(root);
    struct stat folderStat {};
    if (folder.get() < 0 || ::fstat(folder.get(), &folderStat) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));

    if (!m_thread) {
        m_thread = new QThread(this);
        m_thread->setObjectName(QStringLiteral("timeshift-http"));
        // A plain object on the worker thread that serves as the target for calls made there. It
        // and the thread are kept from one session to the next.
        m_anchor = new QObject;
        m_anchor->moveToThread(m_thread);
        m_thread->start();
    }
    const QString token = drawToken();
    auto *session = new Session(std::move(folder), folderStat.st_dev, token.toLatin1());
    session->moveToThread(m_thread);
    const Session::Settings settings{m_headerTimeout, m_stallTimeout, m_maxConnections};
    QString reason;
    quint16 port = 0;
    // The lambda may use the caller's local variables by reference because this call blocks until
    // it has finished.
    QMetaObject::invokeMethod(
        m_anchor, [&] { port = session->listen(settings, &reason); }, Qt::BlockingQueuedConnection);
    if (port == 0) {
        // The session lives on the worker thread, so it is deleted there, even though it never
        // listened.
        QMetaObject::invokeMethod(m_anchor, [session] { delete session; }, Qt::BlockingQueuedConnection);
        return fail(reason);
    }
    m_session = session;
    m_port = port;
    m_rootDirectory = root;
    m_sessionToken = token;
    return playlistURL();
}

void TimeshiftLoopbackServer::stop()
{
    // Clearing the pointer first makes a second stop() skip the session and only clear fields that
    // are already empty.
    if (Session *session = std::exchange(m_session, nullptr)) {
        // Connections still open are aborted with their session.
        QMetaObject::invokeMethod(
            m_anchor,
            [session] {
                session->close();
                delete session;
            },
            Qt::BlockingQueuedConnection);
    }
    m_port = 0;
    m_rootDirectory.clear();
    m_sessionToken.clear();
}

bool TimeshiftLoopbackServer::isServing() const
{
    return m_session && m_port != 0 && !m_sessionToken.isEmpty();
}

QUrl TimeshiftLoopbackServer::playlistURL() const
{
    if (m_port == 0 || m_sessionToken.isEmpty())
        return {};
    return QUrl(
        QStringLiteral("http://127.0.0.1:%1/%2/%3").arg(m_port).arg(m_sessionToken, QLatin1String(kPlaylistName)));
}

quint16 TimeshiftLoopbackServer::boundPort() const { return m_port; }

QString TimeshiftLoopbackServer::sessionToken() const { return m_sessionToken; }

QString TimeshiftLoopbackServer::rootDirectory() const { return m_rootDirectory; }

// This value and the two set below are read by start(); a session already running keeps those it
// began with.
void TimeshiftLoopbackServer::setHeaderTimeout(std::chrono::milliseconds timeout) { m_headerTimeout = timeout; }

void TimeshiftLoopbackServer::setStallTimeout(std::chrono::milliseconds timeout) { m_stallTimeout = timeout; }

void TimeshiftLoopbackServer::setMaxConnections(int count) { m_maxConnections = count; }

// ---------------------------------------------------------------------------

bool TimeshiftLoopbackServer::isValidTimeshiftFilename(const QString &name)
{
    if (name == QLatin1String(kPlaylistName))
        return true;
    if (!name.startsWith(QLatin1String("seg_")) || !name.endsWith(QLatin1String(".ts")))
        return false;
    // What remains after "seg_" and ".ts": "seg_12.ts" has 9 characters, so 2 digits, while
    // "seg_.ts" gives 0 and is refused. With only digits allowed between the fixed ends, no
    // separator or dot can slip in.
    const qsizetype digits = name.size() - 4 - 3;
    if (digits < 1 || digits > 10)
        return false;
    for (qsizetype i = 4; i < 4 + digits; ++i)
        if (name[i] < QLatin1Char('0') || name[i] > QLatin1Char('9'))
            return false;
    return true;
}

// Turns a Range header into inclusive first and last positions, both within the file. Only the
// first non-empty range of a list is used. Anything malformed or starting past the end yields
// nothing, which the handler answers with the whole file.
std::optional<TimeshiftLoopbackServer::ByteRange>
TimeshiftLoopbackServer::parseByteRangeHeader(const QByteArray &value, qint64 totalLength)
{
    if (totalLength <= 0)
        return std::nullopt;
    const QByteArray text = value.trimmed();
    if (!text.toLower().startsWith("bytes="))
        return std::nullopt;
    QByteArray first;
    for (const QByteArray &piece : text.mid(6).split(','))
        if (!piece.isEmpty()) {
            first = piece;
            break;
        }
    const QList<QByteArray> bounds = first.split('-');
    if (bounds.size() != 2)
        return std::nullopt;
    const QByteArray startText = trimmedSpaceTab(bounds[0]);
    const QByteArray endText = trimmedSpaceTab(bounds[1]);
    if (startText.isEmpty() && !endText.isEmpty()) {
        const auto suffix = parseNumber(endText);
        // A suffix asks for the last bytes: "bytes=-200" of 1000 gives 800 to 999. A suffix longer
        // than the file is held at 0 and gives the whole file.
        if (suffix && *suffix > 0)
            return ByteRange{std::max<qint64>(0, totalLength - *suffix), totalLength - 1};
    }
    const auto start = parseNumber(startText);
    if (!start || *start >= totalLength)
        return std::nullopt;
    if (endText.isEmpty())
        return ByteRange{*start, totalLength - 1};
    const auto end = parseNumber(endText);
    if (!end || *end < *start)
        return std::nullopt;
    // An end past the file is cut to the last byte: "bytes=900-5000" of 1000 becomes 900 to 999.
    return ByteRange{*start, std::min(*end, totalLength - 1)};
}

bool TimeshiftLoopbackServer::resolvesInside(const QString &folder, const QString &name)
{
    if (!isValidTimeshiftFilename(name))
        return false;
    const UniqueFd fd = openFolder(folder);
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0)
        return false;
    return servableInode(fd.get(), st.st_dev, name.toLatin1()).has_value();
}

// Checks each name on disk afresh, without the session's cache. If the folder cannot be opened,
// each segment counts as missing and is dropped.
QByteArray TimeshiftLoopbackServer::playlistListingExistingSegments(const QByteArray &text, const QString &folder)
{
    const UniqueFd fd = openFolder(folder);
    struct stat st {};
    const bool open = fd.get() >= 0 && ::fstat(fd.get(), &st) == 0;
    return playlistListing(text, [&](const QByteArray &name) {
        return open && isValidName(name) && servableInode(fd.get(), st.st_dev, name).has_value();
    });
}

// Copies the playlist without the entries isListed refuses and corrects the tags this affects.
// With MEDIA-SEQUENCE 10 and segments 10, 11 and 12, losing 10 drops its EXTINF and raises the
// number to 11; losing 11 instead keeps 10 and puts a discontinuity before 12. Text without the
// #EXTM3U header comes back unchanged.
QByteArray TimeshiftLoopbackServer::playlistListing(const QByteArray &text,
                                                    const std::function<bool(const QByteArray &)> &isListed)
{
    QList<QByteArray> lines = text.split('\n');
    QByteArray header = lines.first().trimmed();
    if (header.startsWith("\xEF\xBB\xBF"))
        header.remove(0, 3);
    if (header != "#EXTM3U")
        return text;
    const QByteArray eol = lines.first().endsWith('\r') ? "\r\n" : "\n";

    struct Pending
    {
        QByteArray line;
        bool perSegment;
    };
    QList<QByteArray> out;
    QList<Pending> pending;
    bool pendingDiscontinuity = false;
    bool carryDiscontinuity = false;
    bool keptAny = false;
    bool droppedAny = false;
    qint64 leadingDropped = 0;
    qint64 leadingDroppedDiscontinuities = 0;
    qsizetype mediaSequenceLine = -1;
    qsizetype discontinuitySequenceLine = -1;

    out.append(lines.first()); // the header line, kept as it is
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &raw = lines[i];
        const QByteArray line = raw.trimmed();
        if (line.startsWith("#EXT-X-MEDIA-SEQUENCE:")) {
            mediaSequenceLine = out.size();
            out.append(raw);
        } else if (line.startsWith("#EXT-X-DISCONTINUITY-SEQUENCE:")) {
            discontinuitySequenceLine = out.size();
            out.append(raw);
        } else if (line.isEmpty() || line.startsWith('#')) {
            const bool perSegment = isPerSegmentTag(line);
            if (line == "#EXT-X-DISCONTINUITY")
                pendingDiscontinuity = true;
            // Once a per-segment tag is waiting, later tags wait behind it, so their order
            // survives whether the segment is kept or dropped.
            if (pending.isEmpty() && !perSegment)
                out.append(raw);
            else
                pending.append({raw, perSegment});
        } else if (isListed(line)) {
            // Added only when the segment brings no discontinuity of its own, which would double
            // it. Only the carriage return, if any, is appended, since the final join supplies the
            // newline.
            if (carryDiscontinuity && !pendingDiscontinuity)
                out.append("#EXT-X-DISCONTINUITY" + eol.left(eol.size() - 1));
            carryDiscontinuity = false;
            for (const Pending &p : pending)
                out.append(p.line);
            out.append(raw);
            keptAny = true;
            pending.clear();
            pendingDiscontinuity = false;
        } else {
            droppedAny = true;
            // Segments lost before the first kept one move the start of the window, so they are
            // counted for the sequence numbers, along with any discontinuity that left with them.
            if (!keptAny) {
                ++leadingDropped;
                if (pendingDiscontinuity)
                    ++leadingDroppedDiscontinuities;
            } else {
                // A hole inside the window: the next kept segment does not
                // follow on in time.
                carryDiscontinuity = true;
            }
            // Tags such as #EXT-X-KEY or #EXT-X-MAP also apply to later segments, so they outlive
            // the dropped entry; its duration and other per-segment tags go with it.
            for (const Pending &p : pending)
                if (!p.perSegment)
                    out.append(p.line);
            pending.clear();
            pendingDiscontinuity = false;
        }
    }
    if (!droppedAny)
        return text;
    for (const Pending &p : pending)
        out.append(p.line);

    // Adds to the number in a tag, or inserts the tag if absent. "#EXT-X-MEDIA-SEQUENCE:120" with
    // 3 dropped becomes 123 and keeps its carriage return; an unreadable number counts as 0.
    const auto raiseTag = [&](qsizetype index, const QByteArray &tag, qint64 by) {
        if (by == 0)
            return;
        if (index >= 0) {
            const auto old = parseNumber(out[index].trimmed().mid(tag.size()));
            const bool hadCR = out[index].endsWith('\r');
            out[index] = tag + QByteArray::number(old.value_or(0) + by) + (hadCR ? "\r" : "");
        } else {
            // Not present means 0; it goes right after the #EXTM3U line.
            out.insert(1, tag + QByteArray::number(by) + (eol.size() == 2 ? "\r" : ""));
            // The insertion moved the later lines down by one, so the saved positions must follow,
            // or the second call would overwrite the wrong line.
            if (mediaSequenceLine >= 1)
                ++mediaSequenceLine;
            if (discontinuitySequenceLine >= 1)
                ++discontinuitySequenceLine;
        }
    };
    raiseTag(mediaSequenceLine, "#EXT-X-MEDIA-SEQUENCE:", leadingDropped);
    raiseTag(discontinuitySequenceLine, "#EXT-X-DISCONTINUITY-SEQUENCE:", leadingDroppedDiscontinuities);
    return out.join('\n');
}

QByteArray TimeshiftLoopbackServer::simpleStatusResponse(int code, const QByteArray &reason)
{
    // The zero length tells the client not to wait for a body, and the close header matches how
    // the handler ends the connection after a refusal.
    return "HTTP/1.1 " + QByteArray::number(code) + ' ' + reason
        + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}
