#pragma once
// TVHeaderRelay: plays an HLS stream that needs request headers beyond the
// User-Agent (GStreamer's HLS demuxer re-sends only the User-Agent on playlist
// refreshes and segments). The player opens a loopback address instead; the
// relay fetches each playlist and segment from upstream with the stream's
// headers and rewrites playlists so every address of the stream's own origins
// points back at the relay. It is never an open proxy: every path carries a
// per-session random token, and only addresses the relay itself wrote (taken
// from the stream's own playlists, on the entry playlist's origin) can be
// fetched; addresses on other origins are left untouched, so the stream's
// headers (cookies, authorization) never reach another host. A redirect is
// followed inside the relay (at most 8 hops, never from https to http): to
// the stream's origin with the stream's headers, anywhere else with the
// User-Agent alone (and from then on for that request). Requests must name
// the relay's own loopback address in Host (400 / 403 otherwise).
// Memory: a segment is read from upstream only while less than 1 MiB waits
// for the player (and the upstream reply buffers at most 1 MiB), so a player
// that stops reading stops the download; a segment over 256 MiB fails (502
// when announced, the connection cut when it grows past that), a playlist
// over 8 MiB too.
// Sharing: every relay of the process fetches a segment through one
// TVRelaySegmentStore, so the player and the ffmpeg that fills the live-rewind
// buffer (or records) download each segment of a channel once.
// Threading: GUI thread. Error contract: start() returns an empty URL when the
// listener cannot open; upstream failures are passed on as HTTP statuses
// (the upstream status, or 502 when there is none); a transfer that breaks
// after the head was sent cuts the player's connection.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include "TVLoopbackHttpListener.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QTcpSocket;

class TVHeaderRelay : public QObject
{
    Q_OBJECT
public:
    explicit TVHeaderRelay(QObject *parent = nullptr);
    ~TVHeaderRelay() override;

    // True when a stream must go through the relay: an http(s) HLS address (an
    // adaptive stream, or a path ending in .m3u8/.m3u) whose headers hold anything
    // beyond User-Agent.
    static bool needsRelay(const QUrl &url, const QMap<QString, QString> &headers, bool isHLSAdaptive);
    // An http(s) HLS address: an adaptive stream, or a path ending in .m3u8/.m3u.
    static bool isHTTPHLS(const QUrl &url, bool isHLSAdaptive);

    // Starts a new session for `upstream` (replacing any running one) and returns
    // the loopback address of its entry playlist; empty on failure.
    QUrl start(const QUrl &upstream, const QMap<QString, QString> &headers);
    // The same for a child process (ffmpeg) that must read `upstream` without
    // its address or headers on its command line. The differences: the entry
    // is a playlist when the upstream reply says so (an HLS content type, or a
    // final path ending in .m3u8/.m3u) and otherwise one open-ended stream,
    // passed through whole without the segment cap (a live MPEG-TS channel);
    // a Range of "bytes=0-" is not passed upstream for it (it asks for nothing
    // and would make a playlist's reply partial). The entry address names
    // nothing of the upstream address but its extension, and since any local
    // user can read a command line, only connections from processes of this
    // user are served (403 otherwise).
    QUrl startForChild(const QUrl &upstream, const QMap<QString, QString> &headers);
    void stop();
    // Takes `relay` from its owner: it goes on serving its session as it is
    // until the returned hold is dropped (from any thread), and is then freed
    // on the application's thread. A player that is being stopped must get
    // every answer to the end: 1.22's HLS demuxer frees a download that fails
    // at the socket while it still uses it. Application's thread only.
    static std::shared_ptr<void> keepServing(TVHeaderRelay *relay);
    bool isRunning() const;
    QUrl localURL() const { return m_localURL; }

    // Rewrites one playlist: every URI line and URI="..." attribute is resolved
    // against `base` and passed to `map` together with whether it names another
    // playlist; the returned text replaces it. Other lines are kept as they are.
    static QByteArray rewritePlaylist(const QByteArray &body, const QUrl &base,
                                      const std::function<QString(const QUrl &, bool isPlaylist)> &map);

    // The headers sent upstream for one hop: every sendable stream header on
    // the stream's own origin, only the User-Agent elsewhere.
    static QList<QPair<QByteArray, QByteArray>> upstreamHeaders(const QMap<QString, QString> &headers,
                                                                bool onStreamOrigin);

    // The upstream request of one hop: HTTP/1 (the pacing relies on its reader
    // honouring the reply's read buffer), never from a cache, redirects left to
    // the caller, with the hop's headers.
    static QNetworkRequest upstreamRequest(const QUrl &url, const QMap<QString, QString> &headers,
                                           bool onStreamOrigin);
    // Where a redirect reply leads: nullopt when the reply is no redirect; an
    // invalid address when following it is refused (past kMaxRedirects hops,
    // not http(s), or from https to http).
    static std::optional<QUrl> redirectHop(const QNetworkReply *reply, int hopsSoFar);
    // "scheme://host:port" with the scheme's port filled in.
    static QString originOf(const QUrl &url);
    // Whether a finished reply's transfer broke (a network error, not an HTTP
    // status, which comes with its whole body): it must not pass for complete.
    static bool transferBroke(const QNetworkReply *reply);

    static constexpr qint64 kMaxSegmentBytes = 256 * 1024 * 1024;
    static constexpr qint64 kMaxPlaylistBytes = 8 * 1024 * 1024;
    static constexpr qint64 kMaxQueuedBytes = 1024 * 1024;
    static constexpr int kMaxRedirects = 8;

private:
    class Exchange;
    struct Target
    {
        QUrl url;
        bool isPlaylist = false;
        // A child session's entry: a playlist or an open-ended stream, as the reply says.
        bool isChildEntry = false;
    };
    QUrl startSession(const QUrl &upstream, const QMap<QString, QString> &headers, bool forChild);
    void handle(const TVLoopbackHttpListener::Request &request, QTcpSocket *socket);
    QString localAddressFor(const QUrl &url, bool isPlaylist, bool isChildEntry = false);
    static QString keyOf(const Target &target);
    // The playlist with every address on the stream's origins pointing at the relay.
    QByteArray relayedPlaylist(const QByteArray &body, const QUrl &base);

    TVLoopbackHttpListener *m_listener = nullptr;
    QNetworkAccessManager *m_network = nullptr;
    QString m_token;
    QUrl m_localURL;
    QMap<QString, QString> m_headers;
    QSet<QString> m_origins;
    QHash<quint64, Target> m_targets;
    QHash<QString, quint64> m_ids; // "P|url" / "S|url" -> id
    std::deque<quint64> m_order;   // oldest first; bounded
    quint64 m_nextID = 0;
    quint64 m_entryID = 0; // the entry playlist, never forgotten
    bool m_ownUserOnly = false; // a child session: peers of other users are refused
};
