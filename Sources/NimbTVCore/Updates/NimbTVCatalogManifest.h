#pragma once
// The catalog manifest the gateway publishes beside the world catalog
// ("/api/v1/tv/manifest.json"): format and content versions, entity tag and a few
// counts. Comparing it with the cached snapshot tells whether a full sync is worth
// running.
//
// Plain values and pure functions; any thread. Decoding never throws: a document
// without "schemaVersion" or with a key of the wrong JSON type yields nothing.

#include "WorldIPTVCatalogSnapshot.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

struct NimbTVCatalogManifest
{
    qint64 schemaVersion = 0;
    std::optional<QString> catalogVersion;
    std::optional<QString> etag;
    std::optional<qint64> channelCount;
    std::optional<qint64> streamCount;
    std::optional<qint64> countryCount;
    std::optional<qint64> healthyChannelCount;
    std::optional<QString> catalogUrl;

    static std::optional<NimbTVCatalogManifest> fromJson(const QByteArray &bytes);
    QJsonObject toJson() const;

    // True when the cached snapshot should be synced. The channel-count rule uses
    // the snapshot's own catalog count, without channels the user's sources added.
    bool needsUpdate(const std::optional<WorldIPTVCatalogSnapshot> &snapshot) const;

    // Trimmed, one leading weak mark "W/" and surrounding quotes removed; empty
    // counts as absent.
    static std::optional<QString> normalizeEtag(const std::optional<QString> &etag);

    // The manifest address beside a catalog address (query removed); nothing when
    // the address is not valid.
    static std::optional<QUrl> manifestURL(const QUrl &catalogURL);

    friend bool operator==(const NimbTVCatalogManifest &, const NimbTVCatalogManifest &) = default;
};

struct NimbTVCatalogManifestCheckResult
{
    enum class Kind { loaded, notModified, unavailable };
    Kind kind = Kind::unavailable;
    std::optional<NimbTVCatalogManifest> manifest; // loaded only
    QUrl sourceURL;                                // loaded only

    friend bool operator==(const NimbTVCatalogManifestCheckResult &,
                           const NimbTVCatalogManifestCheckResult &) = default;
};
