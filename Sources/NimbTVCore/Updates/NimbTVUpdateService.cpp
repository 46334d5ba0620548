/*
 * Finds, fetches and checks updates over HTTP. The two lookups build an ordered list of candidate
 * addresses and try them one after another through get(), which keeps the body in memory;
 * downloadAndVerify() streams the image to disk instead. Both ways run on transfer(), which
 * applies the redirect rule, the size cap and the inactivity time-out and reports the outcome in a
 * Transfer. An image is written under a temporary name and gets its staged name only after the
 * size, digest and signature checks pass. The service has to outlive its running coroutines, as
 * they use its members after waiting.
 */
#include "NimbTVUpdateService.h"

#include "NimbAppVersion.h"
#include "NimbBundle.h"
#include "NimbHttpExchange.h"
#include "NimbPaths.h"
#include "NimbReplyAbort.h"
#include "NimbTVUpdateSignature.h"
#include "WorldIPTVCatalogService.h"

#include <qcoro/qcoronetworkreply.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QUuid>

#include <memory>

namespace {

const QString kAppcastPath = QStringLiteral("/appcast/nimbtv.xml");

// Selects the short time-out and the local feed candidate. It grants no access; isAllowedAddress()
// decides that separately.
bool isLocalTestHost(const QString &host)
{
    return host.endsWith(QLatin1String(".test")) || host == QLatin1String("localhost")
        || host == QLatin1String("127.0.0.1");
}

// Keeps the host alone: port, path and query are dropped, and an address that does not parse gives
// an empty string.
QString hostOf(const QString &address)
{
    return QUrl(address).host();
}

// Outcome of one transfer(). The separate flags are needed because a reply aborted for size, stall
// or redirect looks the same to Qt: cancelled. status stays -1 when no HTTP answer arrived.
struct Transfer
{
    bool transportFailed = false;
    QString error;
    int status = -1;
    bool tooLarge = false;
    bool stalled = false;
    bool insecureRedirect = false;
    // Computed from the received bytes, whereas sha256Header is what the server announced and is
    // empty when the header is absent.
    QByteArray sha256Hex;
    QByteArray sha256Header;
    qint64 bytes = 0;
};

// One GET whose body streams into sink (hashed on the way) with a size cap and an
// inactivity time-out. Redirects are followed only to allowed addresses.
QCoro::Task<Transfer> transfer(QNetworkAccessManager *network, QNetworkRequest request, QIODevice *sink,
                               qint64 maxBytes, int inactivityMs)
{
    // With this policy Qt holds each redirect until redirectAllowed is emitted, so every hop is
    // checked and not just the first address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    // Shared with the slots below, so the results and the running hash live as long as a
    // connection can still use them.
    auto state = std::make_shared<Transfer>();
    auto hash = std::make_shared<QCryptographicHash>(QCryptographicHash::Sha256);
    QNetworkReply *reply = network->get(request);

    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, state](const QUrl &url) {
        if (NimbTVUpdateService::isAllowedAddress(url)) {
            emit reply->redirectAllowed();
        } else {
            state->insecureRedirect = true;
            NimbReplyAbort::abort(reply);
        }
    });
    // Restarted whenever data arrives, so it limits silence and not the total time: a slow image
    // that keeps sending may take far longer than inactivityMs.
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    timer->setInterval(inactivityMs);
    QObject::connect(timer, &QTimer::timeout, reply, [reply, state] {
        state->stalled = true;
        NimbReplyAbort::abort(reply);
    });
    auto drain = [reply, state, hash, sink, maxBytes, timer] {
        timer->start();
        const QByteArray chunk = reply->readAll();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The chunk has already been read, so returning drops it. Otherwise a redirect page would
        // be hashed and written ahead of the file.
        if (status >= 300 && status < 400)
            return; // body of a redirect, not of the file
        if (state->tooLarge)
            return;
        // Tested before writing, so sink never receives more than maxBytes. With a cap of 4096 and
        // 4000 bytes stored, a chunk of 200 would make 4200 and is refused whole, while one of 96
        // still fits.
        if (state->bytes + chunk.size() > maxBytes) {
            state->tooLarge = true;
            reply->abort();
            return;
        }
        state->bytes += chunk.size();
        hash->addData(chunk);
        // A short write, as on a full disk, ends the transfer. The sink's message is stored before
        // the abort so that the reply's own error text does not replace it below.
        if (sink->write(chunk) != chunk.size()) {
            state->error = sink->errorString();
            state->transportFailed = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, drain);
    timer->start();
    if (!reply->isFinished())
        co_await reply;
    // Takes in bytes still waiting in the reply. After an abort made here the outcome is already
    // decided, so the rest is left unread.
    if (!state->tooLarge && !state->stalled && !state->insecureRedirect && !state->transportFailed)
        drain();
    // Must follow the closing drain(), which starts the timer again.
    timer->stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        state->status = status.toInt();
    // An HTTP error that came with a status, such as 404, is an answer and no transport failure:
    // Qt numbers those errors above UnknownProxyError. A cut connection or an abort has a lower
    // number and counts as failed even after status 200.
    if (reply->error() != QNetworkReply::NoError && !(state->status >= 100 && reply->error() > QNetworkReply::UnknownProxyError)) {
        state->transportFailed = true;
        if (state->error.isEmpty())
            state->error = reply->errorString();
    }
    state->sha256Header = reply->rawHeader("X-Quenvaris-Sha256").trimmed().toLower();
    state->sha256Hex = hash->result().toHex();
    // No slot may touch sink once the caller has control again, so the connections are cut before
    // the deferred delete.
    reply->disconnect();
    reply->deleteLater();
    co_return *state;
}

} // namespace

NimbTVUpdateService::NimbTVUpdateService(QNetworkAccessManager *network, QString updatesDirectory, QObject *parent)
    : QObject(parent), m_network(network), m_updatesDirectory(std::move(updatesDirectory))
{
    // Deleted with the service as its child. A manager passed in must stay alive for as long as
    // the service uses it.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    if (m_updatesDirectory.isEmpty())
        m_updatesDirectory = NimbPaths::suiteDirectory() + QStringLiteral("/NimbTV/Updates");
}

NimbTVUpdateService::~NimbTVUpdateService() = default;

QString NimbTVUpdateService::defaultAppcastURL()
{
    return QStringLiteral("https://") + hostOf(WorldIPTVCatalogService::defaultQuenvarisCatalogURL) + kAppcastPath;
}

QString NimbTVUpdateService::localDevAppcastURL()
{
    return QStringLiteral("https://") + hostOf(WorldIPTVCatalogService::localDevQuenvarisCatalogURL) + kAppcastPath;
}

bool NimbTVUpdateService::isAllowedAddress(const QUrl &url)
{
    return nimbIsHttpsOrLoopbackHttp(url);
}

int NimbTVUpdateService::requestTimeoutMs(const QUrl &url)
{
    return isLocalTestHost(url.host()) ? 2000 : 8000;
}

QList<QUrl> NimbTVUpdateService::appcastCandidateURLs(const std::optional<QString> &catalogURLOverride,
                                                      const QVariantMap &infoDictionary)
{
    QList<QUrl> list;
    // The first occurrence keeps its place in the order, and the same address is not asked twice.
    auto add = [&list](const QUrl &url) {
        if (!list.contains(url))
            list.append(url);
    };
    const QString resolved = WorldIPTVCatalogService::resolvedQuenvarisCatalogURL(catalogURLOverride);
    const QUrl catalog(resolved, QUrl::StrictMode);
    // Only a catalog on a local test host brings its own feed, with scheme and port kept: a
    // catalog on localhost port 8080 gives kAppcastPath on that same port, without the query.
    if (catalog.isValid() && !catalog.host().isEmpty() && isLocalTestHost(catalog.host().toLower())) {
        QUrl feed = catalog;
        feed.setPath(kAppcastPath);
        feed.setQuery(QString());
        add(feed);
    }
    const QVariant feedSetting = infoDictionary.value(QStringLiteral("SUFeedURL"));
    // A setting that is not a string, is blank or does not parse strictly is ignored, and the
    // default feed below still applies.
    if (feedSetting.typeId() == QMetaType::QString) {
        const QString text = feedSetting.toString().trimmed();
        const QUrl url(text, QUrl::StrictMode);
        if (!text.isEmpty() && url.isValid())
            add(url);
    }
    add(QUrl(defaultAppcastURL()));
    // The local development feed comes last, and only when the default catalog is in use.
    if (resolved == WorldIPTVCatalogService::defaultQuenvarisCatalogURL)
        add(QUrl(localDevAppcastURL()));
    return list;
}

QList<QUrl> NimbTVUpdateService::manifestCandidateURLs(const std::optional<QString> &catalogURLOverride)
{
    QList<QUrl> list;
    const QString resolved = WorldIPTVCatalogService::resolvedQuenvarisCatalogURL(catalogURLOverride);
    const QUrl catalog(resolved, QUrl::StrictMode);
    // Unlike the feeds, the manifest follows any valid catalog address, not just local test hosts.
    if (catalog.isValid()) {
        if (auto url = NimbTVCatalogManifest::manifestURL(catalog))
            list.append(*url);
    }
    if (resolved == WorldIPTVCatalogService::defaultQuenvarisCatalogURL) {
        if (auto url = NimbTVCatalogManifest::manifestURL(QUrl(WorldIPTVCatalogService::localDevQuenvarisCatalogURL))) {
            if (!list.contains(*url))
                list.append(*url);
        }
    }
    return list;
}

QNetworkRequest NimbTVUpdateService::makeRequest(const QUrl &url) const
{
    QNetworkRequest request(url);
    const NimbAppVersion version = NimbAppVersion::current(NimbBundle::main(), QStringLiteral("1.0.0"),
                                                           QStringLiteral("100"));
    request.setRawHeader("User-Agent", "NimbTV/" + version.shortVersion.toUtf8());
    // Bypasses any cache attached to the manager, so a stale feed cannot hide a new release.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    return request;
}

QCoro::Task<NimbTVUpdateService::HttpResult> NimbTVUpdateService::get(QNetworkRequest request, qint64 maxBytes)
{
    // Lives in the coroutine frame, so it stays valid while transfer() writes to it during the
    // wait.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const int timeout = requestTimeoutMs(request.url());
    auto pending = transfer(m_network, request, &buffer, maxBytes, timeout);
    const Transfer t = co_await pending;
    HttpResult result;
    // Folds four ways of failing into one flag. The body may then be incomplete, so it must not be
    // parsed when the flag is set.
    result.transportFailed = t.transportFailed || t.tooLarge || t.stalled || t.insecureRedirect;
    result.status = t.status;
    result.body = buffer.data();
    co_return result;
}

QCoro::Task<NimbTVReleaseLookup> NimbTVUpdateService::fetchLatestAppRelease(std::optional<QString> catalogURLOverride,
                                                                           NimbAppVersion currentVersion)
{
    using Kind = NimbTVUpdateError::Kind;
    const QList<QUrl> candidates = appcastCandidateURLs(catalogURLOverride, NimbBundle::main().info);
    bool feedRead = false;
    std::optional<NimbTVUpdateError> firstFailure;
    const auto failed = [&firstFailure](Kind kind, QString message = {}) {
        // Later failures do not replace the first, so the reason reported belongs to the earliest
        // candidate that failed.
        if (!firstFailure)
            firstFailure = NimbTVUpdateError { kind, std::move(message), {}, {} };
    };
    for (const QUrl &url : candidates) {
        // Skipped without recording a reason; if every candidate is skipped, the fallback at the
        // end reports feedUnreachable.
        if (!isAllowedAddress(url))
            continue;
        QNetworkRequest request = makeRequest(url);
        request.setRawHeader("Accept", "application/xml, application/rss+xml, text/xml");
        // One byte above maxFeedBytes: a body just over that size still reaches the parser, while
        // a longer one fails the transfer and is reported as feedUnreachable.
        auto pending = get(request, NimbTVAppcastParser::maxFeedBytes + 1);
        const HttpResult answer = co_await pending;
        if (answer.transportFailed || answer.status < 100) {
            failed(Kind::feedUnreachable);
            continue;
        }
        if (answer.status < 200 || answer.status > 299) {
            failed(Kind::feedRefused, QStringLiteral("HTTP ") + QString::number(answer.status));
            continue;
        }
        const auto release = NimbTVAppcastParser::latestCompatibleRelease(
            answer.body, NimbTVAppcastParser::currentDistribution());
        // The first feed with a compatible release settles the lookup, even when that release is
        // not newer; later candidates are not compared.
        if (release)
            co_return NimbTVReleaseLookup { release, release->isNewer(currentVersion), std::nullopt };
        if (NimbTVAppcastParser::isReleaseFeed(answer.body))
            feedRead = true;
        else
            failed(Kind::feedUnreadable);
    }
    // One readable feed outweighs failures of the others, so the result is "no update" and not an
    // error.
    if (feedRead)
        co_return NimbTVReleaseLookup {};
    co_return NimbTVReleaseLookup { std::nullopt, false,
        firstFailure.value_or(NimbTVUpdateError { Kind::feedUnreachable, {}, {}, {} }) };
}

QCoro::Task<NimbTVCatalogManifestCheckResult> NimbTVUpdateService::fetchCatalogManifest(
    std::optional<QString> catalogURLOverride, std::optional<WorldIPTVCatalogSnapshot> cachedSnapshot)
{
    const QList<QUrl> candidates = manifestCandidateURLs(catalogURLOverride);
    for (const QUrl &url : candidates) {
        if (!isAllowedAddress(url))
            continue;
        QNetworkRequest request = makeRequest(url);
        request.setRawHeader("Accept", "application/json");
        // An ETag has meaning only for the server that issued it, so it is sent only when the
        // cached copy came from the same host.
        if (cachedSnapshot && cachedSnapshot->etag && !cachedSnapshot->etag->isEmpty() && cachedSnapshot->source) {
            const QString cachedHost = QUrl(*cachedSnapshot->source, QUrl::StrictMode).host().toLower();
            if (cachedHost == url.host().toLower())
                request.setRawHeader("If-None-Match", cachedSnapshot->etag->toUtf8());
        }
        auto pending = get(request, 1024 * 1024);
        const HttpResult answer = co_await pending;
        if (answer.transportFailed && answer.status < 100)
            continue;
        // Tested before the checks below, because a 304 has no body and lies outside 200 to 299.
        if (answer.status == 304)
            co_return NimbTVCatalogManifestCheckResult{NimbTVCatalogManifestCheckResult::Kind::notModified, {}, {}};
        if (answer.transportFailed || answer.status < 200 || answer.status > 299 || answer.body.isEmpty())
            continue;
        // A body that is no valid manifest does not end the lookup; the next candidate is tried.
        if (auto manifest = NimbTVCatalogManifest::fromJson(answer.body))
            co_return NimbTVCatalogManifestCheckResult{NimbTVCatalogManifestCheckResult::Kind::loaded, manifest, url};
    }
    co_return NimbTVCatalogManifestCheckResult{};
}

QString NimbTVUpdateService::stagedImagePath(const QString &version) const
{
    QString safe = version;
    // Replacing path separators too keeps the file inside the updates folder: "1.2.0+5" becomes
    // "1.2.0_5" and "1/2" becomes "1_2".
    safe.replace(QRegularExpression(QStringLiteral("[^0-9A-Za-z._-]")), QStringLiteral("_"));
    return m_updatesDirectory + QStringLiteral("/NimbTV-") + safe + QStringLiteral(".AppImage");
}

QString NimbTVUpdateService::publicKeyBase64() const
{
    return m_publicKey.isEmpty() ? NimbTVUpdateSignature::configuredPublicKeyBase64() : m_publicKey;
}

QCoro::Task<NimbTVDownloadOutcome> NimbTVUpdateService::downloadAndVerify(QUrl url, QString version,
                                                                          NimbAppVersion currentVersion)
{
    using Kind = NimbTVUpdateError::Kind;
    auto fail = [](Kind kind, QString message = {}, QString expected = {}, QString actual = {}) {
        return NimbTVDownloadOutcome{{}, NimbTVUpdateError{kind, std::move(message), std::move(expected), std::move(actual)}};
    };

    // A validly signed older release must not be installable (downgrade attack).
    const auto offered = NimbSemVer::parsing(version);
    const auto running = currentVersion.semVer();
    // An equal version is refused as well, and so is one that does not parse on either side: 1.4.0
    // offered to a running 1.4.0 gives notNewer.
    if (!offered || !running || !(*offered > *running))
        co_return fail(Kind::notNewer, version);
    if (!isAllowedAddress(url))
        co_return fail(Kind::insecureAddress, url.toString());
    if (!QDir().mkpath(m_updatesDirectory))
        co_return fail(Kind::downloadFailed, QStringLiteral("cannot create ") + m_updatesDirectory);

    // The detached signature first: without one there is nothing to download for.
    QUrl signatureURL = url;
    // Only the path gets the suffix, so a query in the image address is kept for the signature
    // request.
    signatureURL.setPath(url.path() + QStringLiteral(".sig"));
    QBuffer signatureBuffer;
    signatureBuffer.open(QIODevice::WriteOnly);
    auto pendingSignature = transfer(m_network, makeRequest(signatureURL), &signatureBuffer, 4096, m_inactivityTimeoutMs);
    const Transfer sig = co_await pendingSignature;
    if (sig.insecureRedirect)
        co_return fail(Kind::insecureAddress, signatureURL.toString());
    if (sig.transportFailed || sig.tooLarge || sig.stalled || sig.status < 200 || sig.status > 299)
        co_return fail(Kind::signatureInvalid);
    const QByteArray signature = signatureBuffer.data();
    // Checks the form only, to refuse before the large download. The real verification needs the
    // image's digest and follows below.
    if (!NimbTVUpdateSignature::decodeSignature(signature))
        co_return fail(Kind::signatureInvalid);

    const QString staged = stagedImagePath(version);
    // The random name keeps parallel downloads apart, and being in the same folder lets the final
    // step be a plain rename.
    const QString temporary = m_updatesDirectory + QStringLiteral("/.download-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".part");
    auto file = std::make_unique<QFile>(temporary);
    if (!file->open(QIODevice::WriteOnly))
        co_return fail(Kind::downloadFailed, file->errorString());
    auto pendingImage = transfer(m_network, makeRequest(url), file.get(), m_maximumImageBytes, m_inactivityTimeoutMs);
    const Transfer image = co_await pendingImage;
    file->close();

    auto discard = [&temporary] { QFile::remove(temporary); };
    // The specific causes come first: an abort for size or stall also sets transportFailed, often
    // with status 200, and would otherwise be reported as a mere cancelled transfer.
    if (image.insecureRedirect) {
        discard();
        co_return fail(Kind::insecureAddress, QStringLiteral("redirect"));
    }
    if (image.tooLarge) {
        discard();
        co_return fail(Kind::downloadFailed, QStringLiteral("Update larger than %1 bytes").arg(m_maximumImageBytes));
    }
    if (image.stalled) {
        discard();
        co_return fail(Kind::downloadFailed, QStringLiteral("No data for %1 ms").arg(m_inactivityTimeoutMs));
    }
    // Without any HTTP answer the network error text is given; a 404 gives "HTTP 404".
    if (image.status < 200 || image.status > 299) {
        discard();
        co_return fail(Kind::downloadFailed, image.transportFailed && image.status < 100
                                                 ? image.error
                                                 : QStringLiteral("HTTP %1").arg(image.status));
    }
    // Reached with a good status when the connection broke midway or the disk write failed.
    if (image.transportFailed) {
        discard();
        co_return fail(Kind::downloadFailed, image.error);
    }
    // Exactly 102400 bytes is still refused; 102401 is the smallest size accepted.
    if (image.bytes <= minimumImageBytes) {
        discard();
        co_return fail(Kind::downloadFailed, QStringLiteral("Empty or truncated update"));
    }
    // The header is optional, so its absence is no error; the signature check below applies either
    // way.
    if (!image.sha256Header.isEmpty() && image.sha256Header != image.sha256Hex) {
        discard();
        co_return fail(Kind::sha256Mismatch, {}, QString::fromLatin1(image.sha256Header),
                       QString::fromLatin1(image.sha256Hex));
    }
    // The version enters the signed statement as text, so it must match the signed spelling
    // exactly: "1.4" does not verify for a release signed as "1.4.0".
    if (!NimbTVUpdateSignature::verifyRelease(version, image.sha256Hex, signature, publicKeyBase64())) {
        discard();
        co_return fail(Kind::signatureInvalid);
    }

    // QFile::rename() does not overwrite, so an image staged earlier under this name has to go
    // first.
    QFile::remove(staged);
    QFile::remove(staged + QStringLiteral(".sig"));
    QFile signatureFile(staged + QStringLiteral(".sig"));
    if (!signatureFile.open(QIODevice::WriteOnly) || signatureFile.write(signature) != signature.size()) {
        discard();
        co_return fail(Kind::downloadFailed, signatureFile.errorString());
    }
    signatureFile.close();
    // Comes after the signature is written, so an image that appears under the staged name already
    // has its ".sig" beside it.
    if (!QFile::rename(temporary, staged)) {
        discard();
        QFile::remove(staged + QStringLiteral(".sig"));
        co_return fail(Kind::downloadFailed, QStringLiteral("cannot move the download to ") + staged);
    }
    // A downloaded file is not executable by itself, and an AppImage must be in order to start.
    QFile::setPermissions(staged, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    co_return NimbTVDownloadOutcome{staged, std::nullopt};
}
