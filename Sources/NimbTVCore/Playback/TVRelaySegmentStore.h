#pragma once
// TVRelaySegmentStore: one upstream download per live segment for every
// loopback relay of the process. The player's relay and the relay that feeds
// the live-rewind buffer's ffmpeg (or a recording's) read the same segments of
// the same channel a few seconds apart; many IPTV accounts allow one
// connection at a time, and a second download doubles the bandwidth. A segment
// request for the whole body is keyed by its address, the headers sent for it
// and the stream's origins: a request that comes while the same download runs
// joins it, and one that comes shortly after gets the finished body from a
// small cache.
// Bounds: a shared body is held in memory up to kMaxSharedBytes. A download
// announced larger is declined: its first reader reads on through the same
// upstream reply (no second connection for the common case of one reader) and
// any other fetches on its own; one that grows larger stops being joinable and from then on keeps
// only what its slowest reader has not taken. Upstream bytes are read only
// while less than TVHeaderRelay::kMaxQueuedBytes waits for the fastest reader
// (the slowest once the body outgrew the shared bound), so a player that stops
// reading still holds the upstream back while nobody else reads, and a paused
// player does not stall the buffer's ffmpeg; when every reader has gone an
// unfinished download is dropped. The cache keeps the
// last kMaxCachedSegments finished 2xx bodies, at most kMaxCachedBytes
// together, each for kCacheSeconds (a live server that reuses its segment
// names gets a fresh copy after that).
// Threading: the application's thread only; forThisThread() is null elsewhere
// and the relay then fetches on its own.

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QNetworkReply>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class TVRelaySegmentStore;

// One upstream download that any number of relay requests read, each at its
// own offset. A reader attaches with a callback that runs whenever the head,
// new bytes or the end arrive, and reports how far it has read.
class TVRelayDownload : public std::enable_shared_from_this<TVRelayDownload>
{
public:
    enum class State {
        waiting,   // no head yet
        streaming, // head known, body arriving
        finished,  // the reply ended; brokenTransfer() tells whether it broke
        failed,    // no usable reply (no head), or the body passed the segment cap
        declined,  // announced larger than a shared body may be: read it alone
    };
    // The upstream reply of a declined download, for one reader to go on
    // reading alone (the others fetch on their own); null after that.
    struct Handover
    {
        QNetworkReply *reply = nullptr;
        bool onStreamOrigin = true;
        int hops = 0;
    };
    using ReaderID = quint64;

    TVRelayDownload(TVRelaySegmentStore *store, QString key, QUrl url, QMap<QString, QString> headers,
                    QSet<QString> origins);
    ~TVRelayDownload();
    TVRelayDownload(const TVRelayDownload &) = delete;
    TVRelayDownload &operator=(const TVRelayDownload &) = delete;

    void start(QNetworkAccessManager *network);

    State state() const { return m_state; }
    bool ended() const { return m_state == State::finished || m_state == State::failed; }
    bool brokenTransfer() const { return m_broken; }
    int status() const { return m_status; }
    QByteArray contentType() const { return m_contentType; }
    QByteArray contentRange() const { return m_contentRange; }
    std::optional<qint64> length() const { return m_length; }
    // The offset just past the last byte received.
    qint64 end() const { return m_start + m_body.size(); }
    // Up to `max` bytes from `offset`; empty when nothing is held there.
    QByteArray bytes(qint64 offset, qint64 max) const;
    // Whether a new reader may still start at offset 0.
    bool joinable() const;
    qint64 heldBytes() const { return m_body.size(); }
    const QString &key() const { return m_key; }

    ReaderID attach(std::function<void()> onChange);
    // The reader's offset moved: the download may read further.
    void advance(ReaderID reader, qint64 offset);
    // A reader that leaves before the end; the last one drops an unfinished download.
    void detach(ReaderID reader);
    // Hands a declined download's reply to the caller, which then owns it.
    Handover takeDeclinedReply();

private:
    void follow(const QUrl &url, bool onStreamOrigin);
    void onMetaData();
    void onFinished();
    // Moves upstream bytes in while the slowest reader is near enough.
    void pull();
    void notify();
    void fail();
    qint64 slowestOffset() const;
    qint64 pacingOffset() const;
    void dropReply();

    QPointer<TVRelaySegmentStore> m_store;
    QString m_key;
    QUrl m_url;
    QMap<QString, QString> m_headers;
    QSet<QString> m_origins;
    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply; // the manager deletes it with itself at exit
    QObject m_context; // the receiver of the reply's signals, so they can be cut alone
    bool m_onStreamOrigin = true;
    int m_hops = 0;
    State m_state = State::waiting;
    bool m_broken = false;
    bool m_shared = true; // false once the body outgrew the shared bound
    int m_status = 0;
    QByteArray m_contentType;
    QByteArray m_contentRange;
    std::optional<qint64> m_length;
    QByteArray m_body;
    qint64 m_start = 0; // the offset of m_body's first byte
    struct Reader
    {
        std::function<void()> onChange;
        qint64 offset = 0;
    };
    QHash<ReaderID, Reader> m_readers;
    ReaderID m_nextReader = 0;
    bool m_notifying = false;
    bool m_pulling = false;
};

class TVRelaySegmentStore : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxSharedBytes = 32 * 1024 * 1024;
    static constexpr int kMaxCachedSegments = 12;
    static constexpr qint64 kMaxCachedBytes = 96 * 1024 * 1024;
    static constexpr int kCacheSeconds = 30;

    // The store of the application's thread; null on any other thread.
    static TVRelaySegmentStore *forThisThread();

    // The download of one segment: a running or recently finished one with the
    // same key, or a new one; null when the segment is known to be too large
    // to share (the caller fetches it alone).
    std::shared_ptr<TVRelayDownload> download(const QUrl &url, const QMap<QString, QString> &headers,
                                              const QSet<QString> &origins);

private:
    friend class TVRelayDownload;
    explicit TVRelaySegmentStore(QObject *parent);
    // A download that ended: kept for later readers when its body is whole and 2xx.
    void ended(const std::shared_ptr<TVRelayDownload> &download);
    // A download no longer joinable (too large): new readers fetch alone.
    void decline(const QString &key);
    void evict();

    QNetworkAccessManager *m_network = nullptr;
    QHash<QString, std::weak_ptr<TVRelayDownload>> m_running;
    struct Cached
    {
        std::shared_ptr<TVRelayDownload> download;
        QElapsedTimer age;
    };
    std::deque<Cached> m_cache; // oldest first
    std::deque<QString> m_declined;
};
