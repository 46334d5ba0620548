#include "TVHeaderRelay.h"

#include "NimbLoopbackPeer.h"
#include "NimbReplyAbort.h"
#include "NimbReplySizeCap.h"
#include "TVRelaySegmentStore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <memory>
#include <utility>

Q_LOGGING_CATEGORY(lcRelay, "nimbtv.playback.relay", QtWarningMsg)

namespace {
// Most local addresses remembered at once; a request for one that localAddressFor has dropped is
// answered with 404.
constexpr qsizetype kMaxTargets = 4096;
constexpr qint64 kChunkBytes = 64 * 1024;

// A line break inside a value would end its header line and start another, so a value such as
// "1\r\nX-B: 2" makes upstreamHeaders leave the whole header out.
bool isSendableHeader(const QString &name, const QString &value)
{
    static const QRegularExpression token(QStringLiteral("^[!#$%&'*+.^_`|~0-9A-Za-z-]+$"));
    return token.match(name).hasMatch() && !value.contains(QLatin1Char('\r'))
        && !value.contains(QLatin1Char('\n')) && !value.contains(QChar(0));
}
// Whether an upstream reply is an HLS playlist: by its content type, or by the
// extension of its final address.
bool isPlaylistReply(const QNetworkReply *reply)
{
    static const QSet<QByteArray> playlistTypes{"application/vnd.apple.mpegurl", "application/x-mpegurl",
                                                "application/mpegurl", "audio/mpegurl", "audio/x-mpegurl"};
    // Parameters and case are dropped before the lookup: "Audio/MPEGURL; charset=utf-8" is
    // compared as "audio/mpegurl".
    const QByteArray type = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    if (playlistTypes.contains(type.split(';').first().trimmed().toLower()))
        return true;
    const QString path = reply->url().path().toLower();
    return path.endsWith(QLatin1String(".m3u8")) || path.endsWith(QLatin1String(".m3u"));
}

} // namespace

TVHeaderRelay::TVHeaderRelay(QObject *parent) : QObject(parent) {}

TVHeaderRelay::~TVHeaderRelay() { stop(); }

// The scheme must be http or https even when isHLSAdaptive is set; the flag only stands in for the
// extension. The path excludes the query, so "/live.m3u8?x=1" counts as a playlist.
bool TVHeaderRelay::isHTTPHLS(const QUrl &url, bool isHLSAdaptive)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    const QString path = url.path().toLower();
    return isHLSAdaptive || path.endsWith(QLatin1String(".m3u8")) || path.endsWith(QLatin1String(".m3u"));
}

// A User-Agent alone, in any case, or no headers at all needs no relay; one header of another name
// is enough to need it.
bool TVHeaderRelay::needsRelay(const QUrl &url, const QMap<QString, QString> &headers, bool isHLSAdaptive)
{
    if (!isHTTPHLS(url, isHLSAdaptive))
        return false;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        if (it.key().compare(QLatin1String("User-Agent"), Qt::CaseInsensitive) != 0)
            return true;
    return false;
}

QString TVHeaderRelay::originOf(const QUrl &url)
{
    return url.scheme().toLower() + QLatin1String("://") + url.host().toLower() + QLatin1Char(':')
        + QString::number(url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80));
}

QUrl TVHeaderRelay::start(const QUrl &upstream, const QMap<QString, QString> &headers)
{
    return startSession(upstream, headers, false);
}

QUrl TVHeaderRelay::startForChild(const QUrl &upstream, const QMap<QString, QString> &headers)
{
    return startSession(upstream, headers, true);
}

// Any session already running ends first, so a failed listen leaves the relay stopped and returns
// an empty address. The listener and the token must exist before localAddressFor is called,
// because the address contains the port and the token.
QUrl TVHeaderRelay::startSession(const QUrl &upstream, const QMap<QString, QString> &headers, bool forChild)
{
    stop();
    m_listener = new TVLoopbackHttpListener(
        [this](const TVLoopbackHttpListener::Request &request, QTcpSocket *socket) { handle(request, socket); },
        this);
    if (!m_listener->listen()) {
        qCWarning(lcRelay) << "cannot listen on the loopback interface";
        delete m_listener;
        m_listener = nullptr;
        return {};
    }
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    // Each half is padded to 16 hex digits (0x2a becomes "000000000000002a"), so the token always
    // has 32 digits and carries 128 random bits.
    const quint64 a = QRandomGenerator::system()->generate64();
    const quint64 b = QRandomGenerator::system()->generate64();
    m_token = QString::number(a, 16).rightJustified(16, QLatin1Char('0'))
        + QString::number(b, 16).rightJustified(16, QLatin1Char('0'));
    m_headers = headers;
    m_origins = {originOf(upstream)};
    m_ownUserOnly = forChild;
    m_localURL = QUrl(localAddressFor(upstream, !forChild, forChild));
    // stop() emptied the id table, so the entry has just been given a new id and m_nextID is that
    // id. localAddressFor needs it to keep the entry from being dropped. The counter itself is not
    // reset between sessions.
    m_entryID = m_nextID;
    return m_localURL;
}

// Can be called with no session running. Clearing the token makes sessionGone() true for every
// exchange of the old session, and deleteLater lets a listener call still on the stack return
// first. The network manager stays for the next session.
void TVHeaderRelay::stop()
{
    if (m_listener) {
        m_listener->close();
        m_listener->deleteLater();
        m_listener = nullptr;
    }
    m_targets.clear();
    m_ids.clear();
    m_order.clear();
    m_origins.clear();
    m_token.clear();
    m_entryID = 0;
    m_ownUserOnly = false;
    m_localURL = QUrl();
}

// Takes over the relay and keeps it alive until the last copy of the returned pointer is gone. Off
// the application's thread, or without an application, the relay is deleted at once and the result
// is null.
std::shared_ptr<void> TVHeaderRelay::keepServing(TVHeaderRelay *relay)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || relay->thread() != app->thread()) {
        delete relay;
        return {};
    }
    // Owned by the application from now on, so a hold that outlives the event
    // loop still frees it with the application.
    relay->setParent(app);
    // The last hold may be released on another thread, so the deletion is queued to the
    // application's thread. The guard is null by then if the relay was already deleted, and
    // deleting null does nothing.
    QPointer<TVHeaderRelay> guard(relay);
    return std::shared_ptr<void>(relay, [app, guard](void *) {
        QMetaObject::invokeMethod(app, [guard] { delete guard.data(); }, Qt::QueuedConnection);
    });
}

bool TVHeaderRelay::isRunning() const { return m_listener && m_listener->isListening(); }

// The role is part of the key, so one URL used both as a playlist and as a segment gets two ids.
// Adding and dropping an address both rely on this giving the same text for the same target.
QString TVHeaderRelay::keyOf(const Target &target)
{
    const char *kind = target.isChildEntry ? "C|" : target.isPlaylist ? "P|" : "S|";
    return QLatin1String(kind) + target.url.toString(QUrl::FullyEncoded);
}

// The same URL in the same role keeps its address for as long as it is remembered, so a reloaded
// live playlist names its old segments as before. Ids start at 1, which leaves 0 free to mean "not
// found".
QString TVHeaderRelay::localAddressFor(const QUrl &url, bool isPlaylist, bool isChildEntry)
{
    const Target target{url, isPlaylist, isChildEntry};
    const QString key = keyOf(target);
    quint64 id = m_ids.value(key, 0);
    if (id == 0) {
        id = ++m_nextID;
        m_ids.insert(key, id);
        m_targets.insert(id, target);
        m_order.push_back(id);
        // Live playlists name new segments forever: forget the oldest addresses,
        // but never the entry playlist.
        while (qsizetype(m_order.size()) > kMaxTargets) {
            // Age counts from when an address was made; using it again does not renew it. With
            // 4097 addresses the front one goes, and if that is the entry it moves to the back and
            // the next one goes instead. Both tables must lose the address together.
            const quint64 old = m_order.front();
            m_order.pop_front();
            if (old == m_entryID) {
                m_order.push_back(old);
                continue;
            }
            m_ids.remove(keyOf(m_targets.take(old)));
        }
    }
    QString name = url.fileName(QUrl::FullyEncoded);
    if (isChildEntry) {
        // The address goes on a command line: only a short extension of the
        // upstream name is kept (format probes look at it).
        static const QRegularExpression shortExtension(QStringLiteral("^[a-z0-9]{1,5}$"));
        // "/x/movie.MKV" becomes "stream.mkv"; a suffix longer than five characters leaves plain
        // "stream".
        const QString extension = QFileInfo(url.path()).suffix().toLower();
        name = QStringLiteral("stream");
        if (shortExtension.match(extension).hasMatch())
            name += QLatin1Char('.') + extension;
    } else if (name.isEmpty()) {
        name = isPlaylist ? QStringLiteral("index.m3u8") : QStringLiteral("data");
    }
    // The name is filled in last because its percent escapes could be taken for place markers by a
    // later arg(). For id 7 the path reads "/<token>/7/seg5.ts"; handle() looks the target up by
    // the id alone.
    return QStringLiteral("http://127.0.0.1:%1/%2/%3/%4")
        .arg(m_listener ? m_listener->port() : 0)
        .arg(m_token)
        .arg(id)
        .arg(name);
}

// Gives map the absolute form of each address found and whether it names a playlist, and writes
// back what map returns. Blank lines, other attributes and the kind of each line ending are kept.
QByteArray TVHeaderRelay::rewritePlaylist(const QByteArray &body, const QUrl &base,
                                          const std::function<QString(const QUrl &, bool)> &map)
{
    static const QRegularExpression uriAttribute(QStringLiteral("URI=\"([^\"]*)\""));
    QByteArray out;
    out.reserve(body.size() + body.size() / 2);
    // Set by a variant tag and held across blank lines and other tags until the next address line,
    // which uses it up: after "#EXT-X-STREAM-INF:BANDWIDTH=1", the line "low/index" is mapped as a
    // playlist although it has no extension.
    bool nextIsPlaylist = false;
    const QList<QByteArray> lines = body.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        const bool hadCR = line.endsWith('\r');
        if (hadCR)
            line.chop(1);
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty()) {
            out += lines[i];
        } else if (trimmed.startsWith('#')) {
            QString text = QString::fromUtf8(line);
            // In these two tags the URI attribute names another playlist. In others, such as a key
            // or an initialisation section, it names data that must be passed on unchanged.
            const bool attributeIsPlaylist = trimmed.startsWith("#EXT-X-MEDIA:")
                || trimmed.startsWith("#EXT-X-I-FRAME-STREAM-INF:");
            if (trimmed.startsWith("#EXT-X-STREAM-INF:"))
                nextIsPlaylist = true;
            QString rewritten;
            qsizetype last = 0;
            auto it = uriAttribute.globalMatch(text);
            while (it.hasNext()) {
                const auto m = it.next();
                rewritten += text.mid(last, m.capturedStart(1) - last);
                const QUrl resolved = base.resolved(QUrl(m.captured(1)));
                rewritten += resolved.isValid() ? map(resolved, attributeIsPlaylist) : m.captured(1);
                last = m.capturedEnd(1);
            }
            rewritten += text.mid(last);
            out += rewritten.toUtf8();
            if (hadCR)
                out += '\r';
        } else {
            const QUrl resolved = base.resolved(QUrl(QString::fromUtf8(trimmed)));
            out += resolved.isValid() ? map(resolved, nextIsPlaylist).toUtf8() : trimmed;
            nextIsPlaylist = false;
            if (hadCR)
                out += '\r';
        }
        // Splitting gives one piece more than there are line feeds, so a feed goes between pieces
        // only and the end of the body stays as it was, with or without a final feed.
        if (i + 1 < lines.size())
            out += '\n';
    }
    return out;
}

// Away from the stream's origin only the User-Agent is sent, so headers such as Cookie or
// Authorization do not reach other hosts.
QList<QPair<QByteArray, QByteArray>> TVHeaderRelay::upstreamHeaders(const QMap<QString, QString> &headers,
                                                                     bool onStreamOrigin)
{
    QList<QPair<QByteArray, QByteArray>> out;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        if (!isSendableHeader(it.key(), it.value()))
            continue;
        if (onStreamOrigin || it.key().compare(QLatin1String("User-Agent"), Qt::CaseInsensitive) == 0)
            out.append({it.key().toUtf8(), it.value().toUtf8()});
    }
    return out;
}

QNetworkRequest TVHeaderRelay::upstreamRequest(const QUrl &url, const QMap<QString, QString> &headers,
                                               bool onStreamOrigin)
{
    QNetworkRequest request(url);
    // Redirects are not followed by Qt, so each hop comes back to followRedirect(), which decides
    // anew which headers the next host gets.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    for (const auto &[name, value] : upstreamHeaders(headers, onStreamOrigin))
        request.setRawHeader(name, value);
    return request;
}

// Three outcomes: no value when the reply is not a redirect (also a 3xx without a Location), an
// empty URL when the redirect is refused, otherwise the next address. A relative Location is
// resolved against the reply's own address.
std::optional<QUrl> TVHeaderRelay::redirectHop(const QNetworkReply *reply, int hopsSoFar)
{
    const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (code != 301 && code != 302 && code != 303 && code != 307 && code != 308)
        return std::nullopt;
    const QByteArray location = reply->rawHeader("Location");
    if (location.isEmpty())
        return std::nullopt;
    const QUrl from = reply->url();
    const QUrl next = from.resolved(QUrl::fromEncoded(location));
    const QString scheme = next.scheme().toLower();
    // A step from https to http is refused; from http to https is allowed.
    const bool downgrade = from.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
        && scheme == QLatin1String("http");
    // hopsSoFar counts the hops already followed, so exactly kMaxRedirects of them are allowed and
    // the next one is refused.
    if (hopsSoFar + 1 > kMaxRedirects || !next.isValid() || next.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || downgrade)
        return QUrl();
    return next;
}

// Qt numbers network and proxy errors below 200 and errors about the content or from the server
// above. A connection closed early therefore counts as broken, while a 404 is a complete reply
// whose body can be passed on.
bool TVHeaderRelay::transferBroke(const QNetworkReply *reply)
{
    const int error = int(reply->error());
    return error > 0 && error < 200;
}

// Addresses on other origins are written in full and the player fetches them directly, without the
// stream's headers. They cannot stay relative, since the player would resolve them against the
// relay's address.
QByteArray TVHeaderRelay::relayedPlaylist(const QByteArray &body, const QUrl &base)
{
    return rewritePlaylist(body, base, [this](const QUrl &url, bool isPlaylist) {
        if (!m_origins.contains(originOf(url)))
            return url.toString(QUrl::FullyEncoded);
        return localAddressFor(url, isPlaylist);
    });
}

// ---------------------------------------------------------------------------
// One relayed request: the upstream reply (followed through redirects) and the
// player's socket, with the upstream read paced by what the player takes.
// A child of the player's socket, so a closed player drops the upstream
// request with it.

class TVHeaderRelay::Exchange : public QObject
{
public:
    Exchange(TVHeaderRelay *relay, QTcpSocket *client, const Target &target, const QByteArray &method,
             const QByteArray &range)
        : QObject(client), m_relay(relay), m_client(client), m_target(target), m_method(method), m_range(range),
          m_token(relay->m_token)
    {
        // When the player has taken bytes there is room again. Without this, a pump that stopped
        // at a full queue might never resume, because data already buffered brings no new
        // readyRead.
        connect(client, &QTcpSocket::bytesWritten, this, &Exchange::pump);
    }

    ~Exchange() override
    {
        // A shared download can outlive this exchange, and the callback it was given points here.
        if (m_download)
            m_download->detach(m_reader);
    }

    // A segment for the whole body is read through the process's segment
    // store, which downloads it once for every relay that asks; anything else
    // (playlists, a child's entry, HEAD, a part of a segment) is fetched here.
    void beginFirst()
    {
        TVRelaySegmentStore *store = TVRelaySegmentStore::forThisThread();
        if (store && m_method == "GET" && !m_target.isPlaylist && !m_target.isChildEntry
            && (m_range.isEmpty() || isWholeRange(m_range))) {
            // With no shared download to be had, the segment is fetched by this exchange like
            // everything else.
            if (auto download = store->download(m_target.url, m_relay->m_headers, m_relay->m_origins))
                return read(std::move(download));
        }
        begin(m_target.url, true);
    }

    // Runs once for the first address and again for each redirect hop. Only the reply is replaced;
    // the target's role, the requested range and the hop count carry over.
    void begin(const QUrl &url, bool onStreamOrigin)
    {
        m_onStreamOrigin = onStreamOrigin;
        QNetworkRequest request = upstreamRequest(url, m_relay->m_headers, onStreamOrigin);
        // A playlist is rewritten, so byte positions in the upstream body mean nothing to the
        // player and the range is left out. For a child's entry "bytes=0-" asks for everything
        // anyway; a real part, such as "bytes=500-", is still passed on.
        if (!m_range.isEmpty() && !m_target.isPlaylist && !(m_target.isChildEntry && isWholeRange(m_range)))
            request.setRawHeader("Range", m_range);
        m_reply = m_method == "HEAD" ? m_relay->m_network->head(request) : m_relay->m_network->get(request);
        m_reply->setParent(this);
        if (m_target.isPlaylist) {
            m_playlistCap = NimbReplySizeCap::attach(m_reply, kMaxPlaylistBytes);
        } else {
            // With a bounded buffer Qt stops reading from the network once it is full, so a slow
            // player slows the upstream instead of filling memory.
            m_reply->setReadBufferSize(kMaxQueuedBytes);
            connect(m_reply, &QNetworkReply::readyRead, this, &Exchange::pump);
        }
        connect(m_reply, &QNetworkReply::metaDataChanged, this, &Exchange::onMetaData);
        connect(m_reply, &QNetworkReply::finished, this, &Exchange::onFinished);
    }

private:
    // Goes on with a reply whose head is already in, as if begin() had made it.
    void adopt(const TVRelayDownload::Handover &handover)
    {
        m_onStreamOrigin = handover.onStreamOrigin;
        m_hops = handover.hops;
        m_reply = handover.reply;
        m_reply->setParent(this);
        connect(m_reply, &QNetworkReply::readyRead, this, &Exchange::pump);
        connect(m_reply, &QNetworkReply::finished, this, &Exchange::onFinished);
        // The head of this reply arrived earlier, so its signal will not come again and is handled
        // by hand. That may fail or redirect the exchange, hence the check before bytes already
        // buffered are pumped.
        onMetaData();
        if (!m_done && m_reply)
            pump();
    }

    // A stopped session has an empty token and a restarted one a new token, so an exchange from
    // before either sees a mismatch.
    bool sessionGone() const { return m_relay->m_token != m_token || !m_client->isOpen(); }

    int status() const { return m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

    // Follows a redirect of the current reply; false when it is none.
    bool followRedirect()
    {
        const std::optional<QUrl> next = redirectHop(m_reply, m_hops);
        if (!next)
            return false;
        ++m_hops;
        // Disconnecting comes before the abort because aborting emits finished, which would run
        // onFinished() for a reply that has been given up.
        QNetworkReply *old = std::exchange(m_reply, nullptr);
        old->disconnect(this);
        NimbReplyAbort::abort(old);
        old->deleteLater();
        if (!next->isValid()) {
            qCWarning(lcRelay) << "redirect refused after" << m_hops << "hops";
            fail();
            return true;
        }
        // Once a hop has left the stream's origin, the stream's headers stay behind.
        begin(*next, m_onStreamOrigin && m_relay->m_origins.contains(originOf(*next)));
        return true;
    }

    // --- reading a shared download ------------------------------------------

    void read(std::shared_ptr<TVRelayDownload> download)
    {
        // The download may already hold bytes fetched for another reader, so the first pump runs
        // at once rather than waiting for a callback.
        m_download = std::move(download);
        m_reader = m_download->attach([this] { pumpShared(); });
        pumpShared();
    }

    void leaveDownload()
    {
        // The member is emptied before detaching, so the destructor cannot detach a second time
        // and pump() no longer turns to the shared path.
        if (auto download = std::exchange(m_download, nullptr))
            download->detach(m_reader);
    }

    // Moves what the download holds to the player while less than the bound
    // waits for it; the download reads upstream at its readers' pace.
    void pumpShared()
    {
        if (!m_download || m_done || sessionGone())
            return;
        // This copy keeps the download alive to the end of the call, even after leaveDownload()
        // has let go of the member.
        const std::shared_ptr<TVRelayDownload> download = m_download;
        switch (download->state()) {
        case TVRelayDownload::State::waiting:
            return;
        case TVRelayDownload::State::declined: {
            // Too large to hold for sharing: this request reads it alone,
            // through the download's own reply when no other reader took it.
            const TVRelayDownload::Handover handover = download->takeDeclinedReply();
            leaveDownload();
            if (!handover.reply)
                return begin(m_target.url, true);
            return adopt(handover);
        }
        default:
            break;
        }
        if (!m_headSent) {
            // No HTTP status means no usable upstream reply came, so the player gets a 502 of the
            // relay's own.
            if (download->status() <= 0) {
                m_done = true;
                leaveDownload();
                TVLoopbackHttpListener::respond(m_client, 502, "upstream failed\n");
                return;
            }
            sendHeadFields(download->status(), download->contentType(), download->length(),
                           download->contentRange());
        }
        // Each piece is limited by the free room and by kChunkBytes: with 10 KiB of room only 10
        // KiB is taken, with 1 MiB it is 64 KiB at a time.
        while (m_sharedOffset < download->end() && m_client->bytesToWrite() < kMaxQueuedBytes) {
            const qint64 room = kMaxQueuedBytes - m_client->bytesToWrite();
            const QByteArray chunk = download->bytes(m_sharedOffset, std::min(room, kChunkBytes));
            if (chunk.isEmpty())
                break;
            m_sharedOffset += chunk.size();
            m_client->write(chunk);
        }
        // The end of the download is not yet the end for this reader: bytes still to be copied
        // wait for bytesWritten, which leads back here.
        if (download->ended() && m_sharedOffset >= download->end()) {
            const bool broken = download->brokenTransfer();
            leaveDownload();
            return endBody(broken);
        }
        download->advance(m_reader, m_sharedOffset);
    }

    // Spaces and case do not matter: "Bytes = 0-" is the whole body, while "bytes=0-499" and
    // "bytes=100-" are parts.
    static bool isWholeRange(const QByteArray &range)
    {
        return range.trimmed().toLower().replace(' ', QByteArray()) == "bytes=0-";
    }

    // A child session's entry becomes a playlist or an open-ended stream once
    // the final reply's head is known.
    void settleChildEntry()
    {
        // Clearing the flag makes this choice happen once, on this exchange's own copy of the
        // target; the relay's table still lists the address as a child's entry.
        m_target.isChildEntry = false;
        if (!isPlaylistReply(m_reply)) {
            m_openEnded = true;
            return;
        }
        m_target.isPlaylist = true;
        // A playlist must be collected whole before it is rewritten, so its bytes may no longer go
        // straight to the player.
        disconnect(m_reply, &QNetworkReply::readyRead, this, &Exchange::pump);
        m_playlistCap = NimbReplySizeCap::attach(m_reply, kMaxPlaylistBytes);
    }

    // The order matters: a redirect is followed before anything is written, so its head never
    // reaches the player, and a child's entry is settled before the playlist test. A playlist's
    // head waits for finishPlaylist(), because rewriting changes its length.
    void onMetaData()
    {
        if (sessionGone() || followRedirect())
            return;
        if (m_target.isChildEntry)
            settleChildEntry();
        if (m_target.isPlaylist)
            return;
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        // Refusing by the announced length happens before the head is sent, so the player still
        // gets a proper 502. A length equal to the cap passes.
        if (!m_openEnded && length.isValid() && length.toLongLong() > kMaxSegmentBytes) {
            qCWarning(lcRelay) << "segment larger than the cap";
            return fail();
        }
        sendHead(length.isValid(), length.toLongLong());
    }

    void sendHead(bool withLength, qint64 length)
    {
        sendHeadFields(status(), m_reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(),
                       withLength ? std::optional<qint64>(length) : std::nullopt, m_reply->rawHeader("Content-Range"));
    }

    void sendHeadFields(int code, const QByteArray &type, std::optional<qint64> length,
                        const QByteArray &contentRange)
    {
        // Only the first head is written, which lets onFinished() ask for one without knowing
        // whether onMetaData() already sent it.
        if (m_headSent)
            return;
        m_headSent = true;
        if (code <= 0)
            code = 502;
        QList<QPair<QByteArray, QByteArray>> headers;
        if (!type.isEmpty())
            headers.append({"Content-Type", type});
        if (length)
            headers.append({"Content-Length", QByteArray::number(*length)});
        if (!contentRange.isEmpty())
            headers.append({"Content-Range", contentRange});
        m_client->write(TVLoopbackHttpListener::responseHead(code, headers));
    }

    // Moves upstream bytes to the player while less than the bound waits for
    // it; what stays in the reply's buffer holds the upstream back.
    void pump()
    {
        if (m_download)
            return pumpShared();
        // Body bytes must not reach the player ahead of the status line, so nothing moves until
        // the head is sent.
        if (!m_reply || m_done || sessionGone() || !m_headSent)
            return;
        while (m_reply->bytesAvailable() > 0 && m_client->bytesToWrite() < kMaxQueuedBytes) {
            const qint64 room = kMaxQueuedBytes - m_client->bytesToWrite();
            const QByteArray chunk = m_reply->read(std::min({room, kChunkBytes, m_reply->bytesAvailable()}));
            if (chunk.isEmpty())
                break;
            // The running count covers replies that announced no length. The head is already out
            // here, so fail() cuts the connection.
            m_relayed += chunk.size();
            if (!m_openEnded && m_relayed > kMaxSegmentBytes) {
                qCWarning(lcRelay) << "segment grew past the cap";
                return fail();
            }
            m_client->write(chunk);
        }
        // An upstream reply can finish while its last bytes still wait for room. The exchange is
        // completed only when the buffer is empty, often on a later bytesWritten.
        if (m_reply->isFinished() && m_reply->bytesAvailable() == 0)
            complete();
    }

    void onFinished()
    {
        if (sessionGone() || !m_reply)
            return;
        if (m_target.isPlaylist)
            return finishPlaylist();
        // Without any HTTP status the host gave no answer; an upstream 404 does have a status and
        // is passed on with its body.
        if (status() <= 0 && !m_headSent) {
            TVLoopbackHttpListener::respond(m_client, 502, "upstream failed\n");
            m_done = true;
            return;
        }
        // Covers a reply that ended before a head was sent. For HEAD there are no bytes, so the
        // pump goes straight to closing the connection after the head.
        sendHead(false, 0);
        pump();
    }

    void complete() { endBody(transferBroke(m_reply)); }

    // The body has been handed over: a broken one ends in a cut connection,
    // so the player cannot take it for complete.
    void endBody(bool broken)
    {
        m_done = true;
        if (broken)
            TVLoopbackHttpListener::resetConnection(m_client);
        else
            TVLoopbackHttpListener::closeAfterReply(m_client);
    }

    void finishPlaylist()
    {
        m_done = true;
        const int code = status();
        QByteArray body = m_playlistCap->takeBody();
        if (code <= 0 || m_playlistCap->tooLarge() || transferBroke(m_reply)) {
            TVLoopbackHttpListener::respond(m_client, 502, "upstream failed\n");
            return;
        }
        // Only a successful reply is rewritten; the body of an error page goes to the player
        // unchanged under its own status.
        if (code >= 200 && code < 300 && m_reply->error() == QNetworkReply::NoError) {
            // Relative addresses belong to where the playlist was finally found, which after
            // redirects is not the address first asked for.
            const QUrl finalURL = m_reply->url().isValid() ? m_reply->url() : m_target.url;
            body = m_relay->relayedPlaylist(body, finalURL);
        }
        // The length sent is that of the rewritten body, which usually differs from the
        // upstream's.
        sendHead(true, body.size());
        m_client->write(body);
        TVLoopbackHttpListener::closeAfterReply(m_client);
    }

    // A 502 can only be sent while no head is out; after that, cutting the connection is the way
    // left to show that the body is incomplete. The reply is disconnected first because the abort
    // emits finished.
    void fail()
    {
        m_done = true;
        if (m_reply) {
            m_reply->disconnect(this);
            NimbReplyAbort::abort(m_reply);
        }
        if (m_headSent)
            TVLoopbackHttpListener::resetConnection(m_client);
        else
            TVLoopbackHttpListener::respond(m_client, 502, "upstream failed\n");
    }

    TVHeaderRelay *m_relay;
    QTcpSocket *m_client;
    Target m_target;
    QByteArray m_method;
    QByteArray m_range;
    QString m_token; // the session this request belongs to
    QNetworkReply *m_reply = nullptr;
    // Once false it stays false along a redirect chain: going from the stream's host to another
    // and back again ends with only the User-Agent being sent.
    bool m_onStreamOrigin = true;
    bool m_openEnded = false; // a child's open-ended stream: no segment cap
    bool m_headSent = false;
    bool m_done = false;
    int m_hops = 0;
    qint64 m_relayed = 0;
    std::shared_ptr<NimbReplySizeCap> m_playlistCap; // playlists only
    std::shared_ptr<TVRelayDownload> m_download;     // a shared segment download
    TVRelayDownload::ReaderID m_reader = 0;
    // Position in the shared body of the next byte to copy; each reader keeps its own.
    qint64 m_sharedOffset = 0;
};

// The checks run from the outside in: host, user, method, token, and only then the id. A caller
// without the token gets 403 and cannot learn which ids exist.
void TVHeaderRelay::handle(const TVLoopbackHttpListener::Request &request, QTcpSocket *socket)
{
    // Only a player that names this loopback address may use the relay: a
    // foreign Host means a page had another name resolved to 127.0.0.1.
    if (const int status = TVLoopbackHttpListener::hostCheck(request, m_listener->port())) {
        TVLoopbackHttpListener::respond(socket, status, "host refused\n");
        return;
    }
    // A child session's address is on a command line any local user can read.
    if (m_ownUserOnly && !NimbLoopbackPeer::peerIsThisUser(int(socket->socketDescriptor()))) {
        TVLoopbackHttpListener::respond(socket, 403, "forbidden\n");
        return;
    }
    if (request.method != "GET" && request.method != "HEAD") {
        TVLoopbackHttpListener::respond(socket, 405, "method not allowed\n");
        return;
    }
    // "/<token>/<id>/<name>"
    const QStringList parts = request.path.split(QLatin1Char('/'));
    bool okID = false;
    // "/tok/7/seg.ts" splits into an empty part, "tok", "7" and "seg.ts", so the token is part 1
    // and the id part 2.
    const quint64 id = parts.size() >= 3 ? parts[2].toULongLong(&okID) : 0;
    // After stop() the token is empty and would equal the empty part of a path like "//7/x", so an
    // empty token is refused by itself.
    if (parts.size() < 4 || m_token.isEmpty() || parts[1] != m_token) {
        TVLoopbackHttpListener::respond(socket, 403, "forbidden\n");
        return;
    }
    if (!m_listener->markAuthorized(socket)) {
        // Every place of the token's holder is taken (readers that stopped).
        TVLoopbackHttpListener::resetConnection(socket);
        return;
    }
    if (!okID || !m_targets.contains(id)) {
        TVLoopbackHttpListener::respond(socket, 404, "not found\n");
        return;
    }
    // The target is copied, so the address can be dropped from the table while this request is
    // still being served.
    const Target target = m_targets.value(id);
    auto *exchange = new Exchange(this, socket, target, request.method, request.header("Range"));
    exchange->beginFirst();
}
