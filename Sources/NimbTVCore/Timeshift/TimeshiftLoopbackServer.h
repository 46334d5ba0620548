#pragma once
// TimeshiftLoopbackServer: serves one live-rewind session folder (the rolling
// HLS playlist "live.m3u8" and its "seg_N.ts" segments) to the slot player over
// HTTP on 127.0.0.1.
//
// - Binds 127.0.0.1 only, at a port the system picks; one request per
//   connection, answered with GET or HEAD, a single byte range honoured, and
//   the connection closed after the reply.
// - Every path is "/<token>/<name>": the token is 32 random hexadecimal
//   characters (128 bits) drawn for each start(); a URL of an earlier session
//   is refused with 403. The Host header must name 127.0.0.1:<port> or
//   localhost:<port> (else 403), which shuts out DNS-rebinding pages.
// - Only names passing isValidTimeshiftFilename() are served, and only a file
//   that sits in the session folder itself: it is opened relative to the
//   folder's descriptor (taken at start()) without following a symlink, and
//   must then be a regular file on the folder's device with one link, so
//   neither a link swapped in between check and open nor a hard link to an
//   outside file is ever served (404).
// - The playlist is served from memory. It is rebuilt when the playlist file
//   or the folder's entries change (seen from their inode, size and times,
//   one stat each per request) and lists only segments that still exist on
//   disk (the disk cap may have deleted listed ones), with
//   #EXT-X-MEDIA-SEQUENCE raised by the number of leading entries dropped.
//   A segment name is checked once, when it first appears.
// - Segments are streamed from the file in chunks, never loaded whole, as fast
//   as the reader takes them.
// - Request limits come from TVLoopbackHttpListener: request line 8 KiB (414),
//   head 16 KiB / 100 fields (431), a header time-out (10 s by default), a
//   stall time-out (15 s by default: a reply that cannot hand a byte to its
//   reader for that long is dropped), at most 32 connections at once; when
//   they are all taken, one whose request did not carry the token gives way
//   to the newcomer, so idle connections cannot keep the player out.
//
// Threading: the object lives on the thread that created it (the GUI thread)
// and every member is called there. Connections are served on a thread of the
// server's own, so a busy GUI thread never holds up the player's fetches;
// start() and stop() wait for that thread to take the change.
// Ownership: owns its thread, listener and sockets; the owner (the buffer
// service) calls stop() when a session ends and may delete the server at any
// time.
// Error contract: start() returns an empty URL and fills *errorDescription
// (bilingual, through nimbText) when the folder cannot be opened or the
// listener cannot open. Bad requests never change the server's state; each
// gets a status-only reply.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QThread;

class TimeshiftLoopbackServer : public QObject
{
    Q_OBJECT
public:
    // Inclusive byte range inside a file.
    struct ByteRange
    {
        qint64 first = 0;
        qint64 last = 0;
        bool operator==(const ByteRange &) const = default;
    };

    explicit TimeshiftLoopbackServer(QObject *parent = nullptr);
    ~TimeshiftLoopbackServer() override;

    // Serves `sessionFolder` under a fresh token (replacing any earlier
    // session) and returns "http://127.0.0.1:<port>/<token>/live.m3u8"; empty
    // on failure with the reason in *errorDescription.
    QUrl start(const QString &sessionFolder, QString *errorDescription = nullptr);
    // Ends serving and closes every open connection; safe when idle.
    void stop();

    bool isServing() const;
    // The playlist URL of the running session; empty when not serving.
    QUrl playlistURL() const;
    quint16 boundPort() const;
    QString sessionToken() const;
    QString rootDirectory() const;

    // Test hooks: header and stall time-outs and connection cap of the
    // listener (applied at the next start()).
    void setHeaderTimeout(std::chrono::milliseconds timeout);
    void setStallTimeout(std::chrono::milliseconds timeout);
    void setMaxConnections(int count);

    // "live.m3u8" or "seg_" + 1..10 ASCII digits + ".ts"; exact, case-sensitive.
    static bool isValidTimeshiftFilename(const QString &name);
    // Reads one Range header value ("bytes=a-b", "bytes=a-", "bytes=-n"; only
    // the first range of a list counts) against a file of `totalLength` bytes.
    static std::optional<ByteRange> parseByteRangeHeader(const QByteArray &value, qint64 totalLength);
    // True when `name` passes the name rule and is, in `folder` itself, a
    // regular file (not a symlink) on the folder's device with one link: the
    // rule every served file meets.
    static bool resolvesInside(const QString &folder, const QString &name);
    // The playlist `text` with every segment entry whose file is missing from
    // `folder` (or fails the rule above) removed (with its #EXTINF and other
    // per-segment tags), and #EXT-X-MEDIA-SEQUENCE raised by the number of
    // leading entries removed. Text that is not a playlist comes back
    // unchanged.
    static QByteArray playlistListingExistingSegments(const QByteArray &text, const QString &folder);
    // The same trimming with the question "may this entry be listed?" asked of
    // `isListed` (the server answers it from what it has already checked).
    static QByteArray playlistListing(const QByteArray &text, const std::function<bool(const QByteArray &)> &isListed);
    // "HTTP/1.1 <code> <reason>", Content-Length: 0, Connection: close.
    static QByteArray simpleStatusResponse(int code, const QByteArray &reason);

private:
    class Session;

    QThread *m_thread = nullptr;
    QObject *m_anchor = nullptr; // lives on m_thread; context of the calls made there
    Session *m_session = nullptr;
    quint16 m_port = 0;
    QString m_rootDirectory;
    QString m_sessionToken;
    std::chrono::milliseconds m_headerTimeout{10000};
    std::chrono::milliseconds m_stallTimeout{15000};
    int m_maxConnections = 32;
};
