#include "TVHeaderRelay.h"

#include "NimbReplySizeCap.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

Q_LOGGING_CATEGORY(lcRelay, "nimbtv.playback.relay", QtWarningMsg)

namespace {
constexpr qsizetype kMaxTargets = 4096;
constexpr qint64 kMaxPlaylistBytes = 8 * 1024 * 1024;

bool isSendableHeader(const QString &name, const QString &value)
{
    static const QRegularExpression token(QStringLiteral("^[!#$%&'*+.^_`|~0-9A-Za-z-]+$"));
    return token.match(name).hasMatch() && !value.contains(QLatin1Char('\r'))
        && !value.contains(QLatin1Char('\n')) && !value.contains(QChar(0));
}
} // namespace

TVHeaderRelay::TVHeaderRelay(QObject *parent) : QObject(parent) {}

TVHeaderRelay::~TVHeaderRelay() { stop(); }

bool TVHeaderRelay::needsRelay(const QUrl &url, const QMap<QString, QString> &headers, bool isHLSAdaptive)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    const QString path = url.path().toLower();
    const bool isHLS = isHLSAdaptive || path.endsWith(QLatin1String(".m3u8")) || path.endsWith(QLatin1String(".m3u"));
    if (!isHLS)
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
    const quint64 a = QRandomGenerator::system()->generate64();
    const quint64 b = QRandomGenerator::system()->generate64();
    m_token = QString::number(a, 16).rightJustified(16, QLatin1Char('0'))
        + QString::number(b, 16).rightJustified(16, QLatin1Char('0'));
    m_headers = headers;
    m_origins = {originOf(upstream)};
    m_localURL = QUrl(localAddressFor(upstream, true));
    m_entryID = m_nextID;
    return m_localURL;
}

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
    m_localURL = QUrl();
}

bool TVHeaderRelay::isRunning() const { return m_listener && m_listener->isListening(); }

QString TVHeaderRelay::localAddressFor(const QUrl &url, bool isPlaylist)
{
    const QString key = QLatin1String(isPlaylist ? "P|" : "S|") + url.toString(QUrl::FullyEncoded);
    quint64 id = m_ids.value(key, 0);
    if (id == 0) {
        id = ++m_nextID;
        m_ids.insert(key, id);
        m_targets.insert(id, Target{url, isPlaylist});
        m_order.push_back(id);
        // Live playlists name new segments forever: forget the oldest addresses,
        // but never the entry playlist.
        while (qsizetype(m_order.size()) > kMaxTargets) {
            const quint64 old = m_order.front();
            m_order.pop_front();
            if (old == m_entryID) {
                m_order.push_back(old);
                continue;
            }
            const Target t = m_targets.take(old);
            m_ids.remove(QLatin1String(t.isPlaylist ? "P|" : "S|") + t.url.toString(QUrl::FullyEncoded));
        }
    }
    QString name = url.fileName(QUrl::FullyEncoded);
    if (name.isEmpty())
        name = isPlaylist ? QStringLiteral("index.m3u8") : QStringLiteral("data");
    return QStringLiteral("http://127.0.0.1:%1/%2/%3/%4")
        .arg(m_listener ? m_listener->port() : 0)
        .arg(m_token)
        .arg(id)
        .arg(name);
}

QByteArray TVHeaderRelay::rewritePlaylist(const QByteArray &body, const QUrl &base,
                                          const std::function<QString(const QUrl &, bool)> &map)
{
    static const QRegularExpression uriAttribute(QStringLiteral("URI=\"([^\"]*)\""));
    QByteArray out;
    out.reserve(body.size() + body.size() / 2);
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
        if (i + 1 < lines.size())
            out += '\n';
    }
    return out;
}

void TVHeaderRelay::handle(const TVLoopbackHttpListener::Request &request, QTcpSocket *socket)
{
    if (request.method != "GET" && request.method != "HEAD") {
        TVLoopbackHttpListener::respond(socket, 405, "method not allowed\n");
        return;
    }
    // "/<token>/<id>/<name>"
    const QStringList parts = request.path.split(QLatin1Char('/'));
    bool okID = false;
    const quint64 id = parts.size() >= 3 ? parts[2].toULongLong(&okID) : 0;
    if (parts.size() < 4 || m_token.isEmpty() || parts[1] != m_token) {
        TVLoopbackHttpListener::respond(socket, 403, "forbidden\n");
        return;
    }
    if (!okID || !m_targets.contains(id)) {
        TVLoopbackHttpListener::respond(socket, 404, "not found\n");
        return;
    }
    const Target target = m_targets.value(id);
    QNetworkRequest upstream(target.url);
    upstream.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    upstream.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    for (auto it = m_headers.cbegin(); it != m_headers.cend(); ++it)
        if (isSendableHeader(it.key(), it.value()))
            upstream.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    const QByteArray range = request.header("Range");
    if (!range.isEmpty() && !target.isPlaylist)
        upstream.setRawHeader("Range", range);
    QNetworkReply *reply = request.method == "HEAD" ? m_network->head(upstream) : m_network->get(upstream);
    reply->setParent(socket); // a closed client drops its upstream request
    QPointer<QTcpSocket> client(socket);
    auto headSent = std::make_shared<bool>(false);

    auto sendHead = [reply, client, headSent](bool withLength, qint64 length) {
        if (*headSent || !client)
            return;
        *headSent = true;
        int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status <= 0)
            status = 502;
        QList<QPair<QByteArray, QByteArray>> headers;
        const QByteArray type = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        if (!type.isEmpty())
            headers.append({"Content-Type", type});
        if (withLength)
            headers.append({"Content-Length", QByteArray::number(length)});
        const QByteArray contentRange = reply->rawHeader("Content-Range");
        if (!contentRange.isEmpty())
            headers.append({"Content-Range", contentRange});
        client->write(TVLoopbackHttpListener::responseHead(status, headers));
    };

    if (target.isPlaylist) {
        const QUrl base = target.url;
        nimbAbortWhenLargerThan(reply, kMaxPlaylistBytes);
        connect(reply, &QNetworkReply::finished, this, [this, reply, client, sendHead, base] {
            if (!client)
                return;
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            QByteArray body = reply->readAll();
            if (status >= 200 && status < 300 && reply->error() == QNetworkReply::NoError) {
                const QUrl finalURL = reply->url().isValid() ? reply->url() : base;
                body = rewritePlaylist(body, finalURL, [this](const QUrl &url, bool isPlaylist) {
                    if (!m_origins.contains(originOf(url)))
                        return url.toString(QUrl::FullyEncoded);
                    return localAddressFor(url, isPlaylist);
                });
            }
            sendHead(true, body.size());
            client->write(body);
            client->disconnectFromHost();
        });
        return;
    }

    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, sendHead] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        sendHead(length.isValid(), length.toLongLong());
    });
    connect(reply, &QNetworkReply::readyRead, reply, [reply, client, sendHead] {
        sendHead(false, 0);
        if (client)
            client->write(reply->readAll());
    });
    connect(reply, &QNetworkReply::finished, reply, [reply, client, sendHead] {
        const bool failedBeforeHead = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() <= 0;
        if (failedBeforeHead && client) {
            TVLoopbackHttpListener::respond(client, 502, "upstream failed\n");
            return;
        }
        sendHead(false, 0);
        if (client) {
            client->write(reply->readAll());
            client->disconnectFromHost();
        }
    });
}
