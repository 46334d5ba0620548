/*
 * Fetches HLS segments over HTTP once and shares the bytes among several readers on the
 * application thread. The store's download() builds a key, then returns a joinable running or
 * cached download, starts a new one, or gives nullptr for a declined key. A download follows
 * redirects, reads its reply into one buffer and calls each reader's callback; readers copy out
 * bytes() and report progress with advance(), which lets more be read. Bodies past the shared
 * bound are declined or trimmed as they are consumed. Running downloads are held weakly, so their
 * readers keep them alive, while the cache owns complete ones for a limited time.
 */
#include "TVRelaySegmentStore.h"

#include "NimbReplyAbort.h"
#include "TVHeaderRelay.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>

#include <algorithm>
#include <limits>
#include <utility>

Q_LOGGING_CATEGORY(lcSegmentStore, "nimbtv.playback.segments", QtWarningMsg)

namespace {
constexpr qint64 kChunkBytes = 64 * 1024;
constexpr std::size_t kMaxDeclinedKeys = 256;
} // namespace

// ---------------------------------------------------------------------------

TVRelayDownload::TVRelayDownload(TVRelaySegmentStore *store, QString key, QUrl url, QMap<QString, QString> headers,
                                 QSet<QString> origins)
    : m_store(store), m_key(std::move(key)), m_url(std::move(url)), m_headers(std::move(headers)),
      m_origins(std::move(origins))
{
}

TVRelayDownload::~TVRelayDownload() { dropReply(); }

// m_reply is cleared and the signals are disconnected before the abort, because aborting a reply
// can emit finished() at once and would otherwise re-enter onFinished().
void TVRelayDownload::dropReply()
{
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply.data();
    m_reply = nullptr;
    // Only this download's own connections: the reply's others carry its abort.
    reply->disconnect(&m_context);
    if (!reply->isFinished())
        NimbReplyAbort::abort(reply);
    // Possibly inside one of the reply's own signals.
    reply->deleteLater();
}

void TVRelayDownload::start(QNetworkAccessManager *network)
{
    m_network = network;
    follow(m_url, true);
}

void TVRelayDownload::follow(const QUrl &url, bool onStreamOrigin)
{
    m_onStreamOrigin = onStreamOrigin;
    m_reply = m_network->get(TVHeaderRelay::upstreamRequest(url, m_headers, onStreamOrigin));
    // Bounds what Qt queues for this reply. When pull() stops reading because the readers lag,
    // this buffer fills and the transfer itself slows down instead of growing in memory.
    m_reply->setReadBufferSize(TVHeaderRelay::kMaxQueuedBytes);
    QNetworkReply *reply = m_reply;
    // The callbacks hold the download alive while they run: a reader they
    // wake may drop the last other reference.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &m_context, [this] {
        const auto self = shared_from_this();
        onMetaData();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &m_context, [this] {
        const auto self = shared_from_this();
        pull();
    });
    QObject::connect(reply, &QNetworkReply::finished, &m_context, [this] {
        const auto self = shared_from_this();
        onFinished();
    });
}

// Runs for each hop's headers but acts only while waiting, so the state leaves waiting once: to
// streaming, declined or failed. A redirect keeps it waiting, with a new reply in m_reply.
void TVRelayDownload::onMetaData()
{
    if (!m_reply || m_state != State::waiting)
        return;
    if (const auto next = TVHeaderRelay::redirectHop(m_reply, m_hops)) {
        ++m_hops;
        dropReply();
        if (!next->isValid()) {
            qCWarning(lcSegmentStore) << "redirect refused after" << m_hops << "hops";
            return fail();
        }
        // Once a hop has left the stream's origin, the stream's headers stay behind.
        return follow(*next, m_onStreamOrigin && m_origins.contains(TVHeaderRelay::originOf(*next)));
    }
    m_status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (m_status <= 0)
        return; // no head: finished() tells
    m_contentType = m_reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    m_contentRange = m_reply->rawHeader("Content-Range");
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid())
        m_length = length.toLongLong();
    if (m_length && *m_length > TVRelaySegmentStore::kMaxSharedBytes) {
        // Each reader fetches it alone, paced by its own player, with the
        // relay's own size cap.
        // The reply stays open for the first reader to take over: a new
        // request would be a second upstream connection, which a
        // one-connection account may refuse.
        m_state = State::declined;
        m_reply->disconnect(&m_context);
        if (m_store)
            m_store->decline(m_key);
        return notify();
    }
    m_state = State::streaming;
    // Readers learn the status and headers before any body is read. A reader may detach in its
    // callback and so fail the download; pull() then finds no reply and returns.
    notify();
    pull();
}

// With no readers this gives end(), so nothing counts as unread and pull() is not held back before
// the first reader attaches.
qint64 TVRelayDownload::slowestOffset() const
{
    qint64 slowest = std::numeric_limits<qint64>::max();
    for (const Reader &reader : m_readers)
        slowest = std::min(slowest, reader.offset);
    return m_readers.isEmpty() ? end() : slowest;
}

// With readers at 1 MiB and 3 MiB and end() at 4 MiB, a shared body counts 1 MiB as queued, an
// unshared one 3 MiB.
qint64 TVRelayDownload::pacingOffset() const
{
    // While the whole body is kept anyway, the fastest reader sets the pace: a
    // paused player must not stall the buffer's ffmpeg on the same segment.
    // Past the shared bound only unread bytes are kept, so the slowest does.
    if (!m_shared)
        return slowestOffset();
    qint64 fastest = 0;
    for (const Reader &reader : m_readers)
        fastest = std::max(fastest, reader.offset);
    return m_readers.isEmpty() ? end() : fastest;
}

// Moves bytes from the reply to m_body until the reply is empty or the pacing limit is reached.
// Called on new data and whenever a reader advances or leaves; m_pulling keeps these calls from
// nesting.
void TVRelayDownload::pull()
{
    if (m_pulling || !m_reply || m_state != State::streaming)
        return;
    m_pulling = true;
    for (;;) {
        bool appended = false;
        // The limit is tested before each read, so the body can run past it by less than one 64
        // KiB chunk.
        while (m_reply && m_reply->bytesAvailable() > 0
               && end() - pacingOffset() < TVHeaderRelay::kMaxQueuedBytes) {
            const QByteArray chunk = m_reply->read(std::min(kChunkBytes, m_reply->bytesAvailable()));
            if (chunk.isEmpty())
                break;
            if (end() + chunk.size() > TVHeaderRelay::kMaxSegmentBytes) {
                // Readers get what fits and then a cut connection: the
                // segment must not pass for complete.
                qCWarning(lcSegmentStore) << "segment grew past the cap";
                m_pulling = false;
                return fail();
            }
            m_body += chunk;
            appended = true;
            if (m_shared && end() > TVRelaySegmentStore::kMaxSharedBytes) {
                // From here on the start of the body may be dropped, so nobody new can join.
                // Declining the key makes later download() calls for it return nullptr, while the
                // attached readers carry on.
                m_shared = false;
                if (m_store)
                    m_store->decline(m_key);
            }
        }
        if (!m_shared) {
            // Only what the slowest reader has not taken is still needed.
            const qint64 drop = std::min(slowestOffset(), end()) - m_start;
            if (drop > 0) {
                // Offsets stay absolute within the segment. With m_start at 0, readers at 1 MiB
                // and 3 MiB and end() at 4 MiB, 1 MiB is removed and m_start becomes 1 MiB.
                m_body.remove(0, drop);
                m_start += drop;
            }
        }
        if (!appended)
            break;
        // advance() does not pull during this round, so the loop turns once more to use the
        // readers' new offsets. That extra turn also trims what they have just taken.
        notify();
        if (m_state != State::streaming)
            break;
    }
    m_pulling = false;
    // finished() may have arrived while pacing left bytes in the reply, and it is not emitted
    // again. The pull that takes the last byte therefore completes the download here.
    if (m_reply && m_reply->isFinished() && m_reply->bytesAvailable() == 0 && m_state == State::streaming)
        onFinished();
}

void TVRelayDownload::onFinished()
{
    if (!m_reply || ended() || m_state == State::declined)
        return;
    if (m_state == State::waiting) {
        // Finished before its head was seen: no head at all, or one not yet read.
        if (m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() <= 0)
            return fail();
        // This may redirect, decline or fail, and its own pull() may already have completed the
        // download. Only a download still streaming goes on below.
        onMetaData();
        if (m_state != State::streaming)
            return;
    }
    if (m_reply->bytesAvailable() > 0) {
        pull();
        return; // pull() comes back here once the rest is taken
    }
    // The order matters: the reply is examined before it is dropped, and m_broken and m_state are
    // set before the store's ended() asks joinable().
    m_broken = TVHeaderRelay::transferBroke(m_reply);
    m_state = State::finished;
    dropReply();
    if (m_store)
        m_store->ended(shared_from_this());
    notify();
}

// Gives the open reply to the first caller; later callers get an empty handover. The hop count and
// origin flag go along so that the redirect limits and header rule can continue from here.
TVRelayDownload::Handover TVRelayDownload::takeDeclinedReply()
{
    if (m_state != State::declined || !m_reply)
        return {};
    Handover handover{m_reply.data(), m_onStreamOrigin, m_hops};
    m_reply = nullptr;
    // Replies are children of their network manager. Without a parent, and with m_reply cleared,
    // the reply now belongs to the caller, who has to delete it.
    handover.reply->setParent(nullptr);
    return handover;
}

// The store's running entry stays behind, but it is no longer joinable, so the next download() for
// the key replaces it.
void TVRelayDownload::fail()
{
    m_state = State::failed;
    m_broken = true;
    dropReply();
    notify();
}

void TVRelayDownload::notify()
{
    if (m_notifying)
        return;
    m_notifying = true;
    const auto self = shared_from_this();
    // Callbacks may attach or detach readers, so the round walks a copy of the IDs and looks each
    // one up again. A reader attached meanwhile is not called in this round.
    const QList<ReaderID> readers = m_readers.keys();
    for (const ReaderID id : readers) {
        const auto it = m_readers.constFind(id);
        if (it != m_readers.cend()) {
            // Copied because a callback that detaches its own reader would destroy the function
            // while it is running.
            const std::function<void()> onChange = it->onChange;
            onChange();
        }
    }
    m_notifying = false;
}

// Returns empty for a range already trimmed or not yet received. With m_start 1000 and end() 5000,
// asking for 1000 bytes at 4500 gives the last 500.
QByteArray TVRelayDownload::bytes(qint64 offset, qint64 max) const
{
    if (offset < m_start || offset >= end() || max <= 0)
        return {};
    return m_body.mid(offset - m_start, std::min(max, end() - offset));
}

// A new reader needs the body from byte 0, so a download that has trimmed its start, or may do so,
// is refused even while it is still running.
bool TVRelayDownload::joinable() const
{
    if (!m_shared || m_start != 0)
        return false;
    switch (m_state) {
    case State::waiting:
    case State::streaming:
        return true;
    case State::finished:
        return !m_broken;
    case State::failed:
    case State::declined:
        return false;
    }
    return false;
}

// Does not call onChange. A reader joining a finished download gets no later call either and has
// to look at the state and bytes already there.
TVRelayDownload::ReaderID TVRelayDownload::attach(std::function<void()> onChange)
{
    const ReaderID id = ++m_nextReader;
    m_readers.insert(id, Reader{std::move(onChange), m_start});
    return id;
}

void TVRelayDownload::advance(ReaderID reader, qint64 offset)
{
    const auto it = m_readers.find(reader);
    if (it == m_readers.end() || it->offset == offset)
        return;
    it->offset = offset;
    if (!m_notifying)
        pull();
}

// When other readers remain, the one leaving may have been setting the pace, so reading is tried
// again.
void TVRelayDownload::detach(ReaderID reader)
{
    if (!m_readers.remove(reader))
        return;
    if (m_readers.isEmpty() && m_state == State::declined)
        return dropReply(); // nobody took it over
    if (m_readers.isEmpty() && !ended()) {
        // Nobody reads it any more: the upstream request goes, and a later
        // reader starts afresh (a failed download is not joinable).
        return fail();
    }
    if (!m_notifying)
        pull();
}

// ---------------------------------------------------------------------------

TVRelaySegmentStore::TVRelaySegmentStore(QObject *parent) : QObject(parent) {}

// Gives nullptr off the application's thread, as the store uses no locks. The store is the
// application's child; the QPointer turns null when it is destroyed.
TVRelaySegmentStore *TVRelaySegmentStore::forThisThread()
{
    static QPointer<TVRelaySegmentStore> store;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return nullptr;
    if (!store)
        store = new TVRelaySegmentStore(app);
    return store;
}

std::shared_ptr<TVRelayDownload> TVRelaySegmentStore::download(const QUrl &url, const QMap<QString, QString> &headers,
                                                               const QSet<QString> &origins)
{
    QString key = url.toString(QUrl::FullyEncoded);
    for (const auto &[name, value] : TVHeaderRelay::upstreamHeaders(headers, true))
        key += QLatin1Char('\n') + QString::fromUtf8(name) + QLatin1Char(':') + QString::fromUtf8(value);
    // A QSet has no stable order, so the origins are sorted to give equal sets the same key.
    // Headers are part of the key too, so requests with different headers never share a body.
    QStringList sortedOrigins(origins.cbegin(), origins.cend());
    sortedOrigins.sort();
    key += QLatin1Char('\n') + sortedOrigins.join(QLatin1Char(' '));

    if (std::find(m_declined.cbegin(), m_declined.cend(), key) != m_declined.cend())
        return nullptr;
    evict();
    if (const auto running = m_running.value(key).lock(); running && running->joinable())
        return running;
    for (const Cached &cached : m_cache)
        if (cached.download->key() == key && cached.download->joinable())
            return cached.download;

    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    auto download = std::make_shared<TVRelayDownload>(this, key, url, headers, origins);
    m_running.insert(key, download);
    download->start(m_network);
    return download;
}

void TVRelaySegmentStore::ended(const std::shared_ptr<TVRelayDownload> &download)
{
    // A newer download may have taken over this key, so the entry is removed only if it is still
    // this one.
    if (m_running.value(download->key()).lock() == download)
        m_running.remove(download->key());
    if (!download->joinable() || download->status() < 200 || download->status() >= 300)
        return;
    m_cache.push_back({download, {}});
    m_cache.back().age.start();
    evict();
}

void TVRelaySegmentStore::decline(const QString &key)
{
    m_running.remove(key);
    m_declined.push_back(key);
    // The oldest key is forgotten beyond 256; its segment is then tried as a shared download
    // again.
    while (m_declined.size() > kMaxDeclinedKeys)
        m_declined.pop_front();
}

// Entries are appended as they complete, so the front is the oldest and checking its age is
// enough. Readers still holding an evicted download keep it alive.
void TVRelaySegmentStore::evict()
{
    qint64 held = 0;
    for (const Cached &cached : m_cache)
        held += cached.download->heldBytes();
    while (!m_cache.empty()
           && (qsizetype(m_cache.size()) > kMaxCachedSegments || held > kMaxCachedBytes
               || m_cache.front().age.hasExpired(qint64(kCacheSeconds) * 1000))) {
        held -= m_cache.front().download->heldBytes();
        m_cache.pop_front();
    }
}
