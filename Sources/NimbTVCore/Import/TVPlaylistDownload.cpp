#include "TVPlaylistDownload.h"

#include "NimbHttpExchange.h"
#include "NimbReplyAbort.h"
#include "NimbReplySizeCap.h"
#include "NimbText.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

#include <memory>
#include <utility>

Q_LOGGING_CATEGORY(lcPlaylistDownload, "nimbtv.imports", QtWarningMsg)

QString TVPlaylistDownloadError::description(NimbLanguage language) const
{
    switch (kind) {
    case Kind::invalidAddress:
        return nimbText(QStringLiteral("Enter a valid http(s) M3U URL."),
            QStringLiteral("Geçerli bir http(s) M3U adresi girin."), language);
    case Kind::timedOut:
        return nimbText(QStringLiteral("The server did not send the playlist in time."),
            QStringLiteral("Sunucu listeyi zamanında göndermedi."), language);
    case Kind::tooLarge: {
        const QString limit = QString::number(maxBytes / (1024 * 1024));
        return nimbText(QStringLiteral("The playlist is larger than %1 MB.").arg(limit),
            QStringLiteral("Liste %1 MB'tan büyük.").arg(limit), language);
    }
    case Kind::httpStatus: {
        const QString code = QString::number(httpStatus);
        return nimbText(QStringLiteral("The server answered with HTTP %1.").arg(code),
            QStringLiteral("Sunucu HTTP %1 ile yanıt verdi.").arg(code), language);
    }
    case Kind::network:
        return nimbText(QStringLiteral("The server could not be reached."),
            QStringLiteral("Sunucuya ulaşılamadı."), language);
    }
    return {};
}

namespace TVPlaylistDownload {

std::optional<QUrl> validatedAddress(const QString &typed)
{
    const QString trimmed = typed.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    if (url.host().isEmpty())
        return std::nullopt;
    return url;
}

bool looksLikeMedia(const QByteArray &head, const QString &contentType)
{
    const QString type = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    const bool mediaType = type.startsWith(u"video/") || type.startsWith(u"audio/");
    if (mediaType && !type.contains(u"mpegurl"))
        return true;
    // A playlist stays a playlist even when some of its names are not UTF-8.
    if (head.trimmed().startsWith("#EXTM3U") || head.startsWith("\xEF\xBB\xBF#EXTM3U"))
        return false;
    if (head.contains('\0'))
        return true;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder.decode(head);
    Q_UNUSED(decoded);
    return decoder.hasError();
}

bool isStreamPlaylist(QByteArrayView body)
{
    return body.contains("#EXT-X-TARGETDURATION") || body.contains("#EXT-X-STREAM-INF");
}

namespace {

enum class Stop { none, timedOut, tooLarge };

// At most this much of the first bytes is looked at.
constexpr qint64 mediaSniffBytes = 4096;

TVPlaylistDownloadResult failure(TVPlaylistDownloadError error)
{
    return TVPlaylistDownloadResult{std::nullopt, error};
}

// What a finished reply amounts to.
TVPlaylistDownloadResult outcome(QNetworkReply *reply, NimbReplySizeCap &cap, Stop stop,
    const TVPlaylistDownloadLimits &limits, const QUrl &url)
{
    using Kind = TVPlaylistDownloadError::Kind;
    const QUrl shown = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    if (stop == Stop::timedOut) {
        qCInfo(lcPlaylistDownload) << "playlist download timed out:" << shown;
        return failure({Kind::timedOut});
    }
    if (stop == Stop::tooLarge) {
        qCInfo(lcPlaylistDownload) << "playlist download refused, larger than" << limits.maxBytes << "bytes:" << shown;
        return failure({Kind::tooLarge, 0, limits.maxBytes});
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
        qCInfo(lcPlaylistDownload) << "playlist download answered" << status.toInt() << shown;
        return failure({Kind::httpStatus, status.toInt()});
    }
    if (reply->error() != QNetworkReply::NoError || !status.isValid()) {
        const QString detail = nimbReplyErrorText(reply);
        qCInfo(lcPlaylistDownload) << "playlist download failed:" << detail << shown;
        return failure({Kind::network, 0, 0, detail});
    }
    QByteArray body = cap.takeBody();
    if (cap.tooLarge())
        return failure({Kind::tooLarge, 0, limits.maxBytes});
    return TVPlaylistDownloadResult{std::move(body), std::nullopt};
}

} // namespace

QCoro::Task<TVPlaylistDownloadResult> fetch(QUrl url, TVPlaylistDownloadLimits limits, bool stopAtMedia)
{
    if (!validatedAddress(url.toString())) {
        const TVPlaylistDownloadResult refused = failure({TVPlaylistDownloadError::Kind::invalidAddress});
        co_return refused;
    }

    // The client (and the reply, its child) belongs to this download alone: it
    // lives as long as the frame, whatever happens to the object that started
    // the download, and goes once control is back in the event loop, since the
    // frame may end inside one of the reply's own signals.
    auto *network = new QNetworkAccessManager;
    const auto release = qScopeGuard([network] { network->deleteLater(); });
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    QNetworkReply *reply = network->get(request);

    // Media: decided on a successful answer's type, else on its first bytes.
    // The sniffing comes before the size cap, which leaves a length announced
    // past it for after those bytes: an endless stream announces a huge length
    // or none, and is a stream, not a playlist too large.
    auto isMedia = std::make_shared<bool>(false);
    const auto sniff = [reply, isMedia](const QByteArray &head) {
        if (*isMedia)
            return;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid() || status.toInt() < 200 || status.toInt() > 299)
            return;
        const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString();
        if (looksLikeMedia(head, type)) {
            *isMedia = true;
            // Not from inside the reply's own signal: the download ends (and
            // the reply goes) as soon as it is aborted.
            QMetaObject::invokeMethod(
                reply, [reply] { NimbReplyAbort::abort(reply); }, Qt::QueuedConnection);
        }
    };
    if (stopAtMedia) {
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [sniff] { sniff(QByteArray()); });
        auto sniffedBytes = std::make_shared<bool>(false);
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, sniff, sniffedBytes] {
            if (!std::exchange(*sniffedBytes, true))
                sniff(reply->peek(mediaSniffBytes));
        });
    }

    const std::shared_ptr<NimbReplySizeCap> cap = NimbReplySizeCap::attach(reply, limits.maxBytes,
        stopAtMedia ? NimbReplySizeCap::AnnouncedLength::refusedAfterFirstBytes
                    : NimbReplySizeCap::AnnouncedLength::refusedAtOnce);
    auto timedOut = std::make_shared<bool>(false);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply, [reply, cap, timedOut] {
        if (!cap->tooLarge()) {
            *timedOut = true;
            NimbReplyAbort::abort(reply);
        }
    });
    deadline.start(limits.timeout);

    if (!reply->isFinished())
        co_await reply;
    deadline.stop();

    if (stopAtMedia && !*timedOut && !cap->tooLarge())
        sniff(cap->body().left(mediaSniffBytes)); // a body shorter than the sniffed length
    if (*isMedia) {
        TVPlaylistDownloadResult media;
        media.isMedia = true;
        co_return media;
    }
    const Stop stop = *timedOut ? Stop::timedOut : cap->tooLarge() ? Stop::tooLarge : Stop::none;
    const TVPlaylistDownloadResult result = outcome(reply, *cap, stop, limits, url);
    co_return result;
}

} // namespace TVPlaylistDownload
