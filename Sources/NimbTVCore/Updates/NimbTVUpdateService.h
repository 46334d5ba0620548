#pragma once
// The update service: looks up the newest release in the release feeds, checks the
// published catalog manifest against the cached catalog, and downloads, verifies
// and stages update images (AppImages) in its "Updates" folder.
//
// Feeds, manifests and images are fetched only over https, or plain http to a
// loopback address (local test servers). Every image must carry a detached
// Ed25519 signature ("<image address>.sig") over its version and SHA-256 digest
// made with the release key (NimbTVUpdateSignature.h); a missing or bad signature, a
// version that is not newer than the running one, a digest that differs from the
// "X-Quenvaris-Sha256" header, a body larger than the size cap or a transfer that
// stalls longer than the inactivity time-out refuses the update.
//
// Threading: a QObject of the thread that created it; its coroutines run there.
// The lookups do not throw: a failed candidate is skipped, and a release lookup
// in which no candidate gave a readable feed says why in its `failure` (the
// manifest lookup answers "unavailable"); downloadAndVerify()
// reports its failures as NimbTVUpdateError and leaves nothing but a staged,
// verified image behind.

#include "NimbTVCatalogManifest.h"
#include "NimbTVUpdateError.h"
#include "TVReleaseFeed.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QUrl>
#include <QVariantMap>

#include <optional>

class QNetworkAccessManager;

struct NimbTVReleaseLookup
{
    std::optional<NimbTVAppReleaseInfo> latest;
    bool updateAvailable = false;
    // Set when no feed gave a readable answer: why the first one tried did not.
    // A readable feed without a release for this system is no failure.
    std::optional<NimbTVUpdateError> failure;
    friend bool operator==(const NimbTVReleaseLookup &, const NimbTVReleaseLookup &) = default;
};

struct NimbTVDownloadOutcome
{
    QString stagedPath;                     // set on success
    std::optional<NimbTVUpdateError> error; // set on failure
};

class NimbTVUpdateService : public QObject
{
    Q_OBJECT
public:
    static inline constexpr qint64 minimumImageBytes = 102400;

    // network: used as given (not owned) or made by the service. updatesDirectory:
    // empty for "<application support>/Quenvaris/NimbTV/Updates".
    explicit NimbTVUpdateService(QNetworkAccessManager *network = nullptr, QString updatesDirectory = {},
                                 QObject *parent = nullptr);
    ~NimbTVUpdateService() override;

    static QString defaultAppcastURL();
    static QString localDevAppcastURL();

    // https anywhere, plain http only to 127.0.0.0/8, ::1 or "localhost".
    static bool isAllowedAddress(const QUrl &url);
    // 2 s for local test hosts (".test", "localhost", "127.0.0.1"), else 8 s.
    static int requestTimeoutMs(const QUrl &url);

    static QList<QUrl> appcastCandidateURLs(const std::optional<QString> &catalogURLOverride,
                                            const QVariantMap &infoDictionary);
    static QList<QUrl> manifestCandidateURLs(const std::optional<QString> &catalogURLOverride);

    QCoro::Task<NimbTVReleaseLookup> fetchLatestAppRelease(std::optional<QString> catalogURLOverride,
                                                           NimbAppVersion currentVersion);
    QCoro::Task<NimbTVCatalogManifestCheckResult> fetchCatalogManifest(
        std::optional<QString> catalogURLOverride, std::optional<WorldIPTVCatalogSnapshot> cachedSnapshot);

    QString updatesDirectory() const { return m_updatesDirectory; }
    // "<updates>/NimbTV-<safe version>.AppImage"; its signature sits beside it + ".sig".
    QString stagedImagePath(const QString &version) const;

    // Limits of the image download; defaults 30 s without data and 1 GiB.
    void setInactivityTimeoutMs(int ms) { m_inactivityTimeoutMs = ms; }
    void setMaximumImageBytes(qint64 bytes) { m_maximumImageBytes = bytes; }
    // Key used for verification; empty for the configured key.
    void setPublicKeyBase64(const QString &key) { m_publicKey = key; }
    QString publicKeyBase64() const;

    QCoro::Task<NimbTVDownloadOutcome> downloadAndVerify(QUrl url, QString version, NimbAppVersion currentVersion);

private:
    struct HttpResult
    {
        bool transportFailed = true;
        int status = -1;
        QByteArray body;
    };
    QCoro::Task<HttpResult> get(QNetworkRequest request, qint64 maxBytes);
    QNetworkRequest makeRequest(const QUrl &url) const;

    QNetworkAccessManager *m_network = nullptr;
    QString m_updatesDirectory;
    int m_inactivityTimeoutMs = 30000;
    qint64 m_maximumImageBytes = qint64(1) << 30;
    QString m_publicKey;
};
