/*
 * Decodes the published catalog manifest and decides from it whether the cached world catalog
 * should be synced. manifestURL() derives the manifest's address from the catalog's, fromJson()
 * turns the document into a value, and needsUpdate() compares that value with the snapshot,
 * passing both entity tags through normalizeEtag() first. No state is kept between calls.
 */
#include "NimbTVCatalogManifest.h"

#include "NimbJson.h"


std::optional<NimbTVCatalogManifest> NimbTVCatalogManifest::fromJson(const QByteArray &bytes)
{
    const auto object = NimbJson::parseObject(bytes);
    if (!object)
        return std::nullopt;
    NimbJson::Reader reader(*object);
    NimbTVCatalogManifest m;
    const auto schema = reader.required<qint64>(QStringLiteral("schemaVersion"));
    m.catalogVersion = reader.optional<QString>(QStringLiteral("catalogVersion"));
    m.etag = reader.optional<QString>(QStringLiteral("etag"));
    m.channelCount = reader.optional<qint64>(QStringLiteral("channelCount"));
    m.streamCount = reader.optional<qint64>(QStringLiteral("streamCount"));
    m.countryCount = reader.optional<qint64>(QStringLiteral("countryCount"));
    m.healthyChannelCount = reader.optional<qint64>(QStringLiteral("healthyChannelCount"));
    m.catalogUrl = reader.optional<QString>(QStringLiteral("catalogUrl"));
    // One check covers all the reads above, so a key of the wrong type rejects the whole document
    // instead of passing as an absent value.
    if (!reader.ok() || !schema)
        return std::nullopt;
    m.schemaVersion = *schema;
    return m;
}

QJsonObject NimbTVCatalogManifest::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("schemaVersion"), schemaVersion);
    // An absent value leaves its key out; it is not written as null.
    auto putText = [&o](const char *key, const std::optional<QString> &v) {
        if (v)
            o.insert(QLatin1String(key), *v);
    };
    auto putInt = [&o](const char *key, const std::optional<qint64> &v) {
        if (v)
            o.insert(QLatin1String(key), *v);
    };
    putText("catalogVersion", catalogVersion);
    putText("etag", etag);
    putInt("channelCount", channelCount);
    putInt("streamCount", streamCount);
    putInt("countryCount", countryCount);
    putInt("healthyChannelCount", healthyChannelCount);
    putText("catalogUrl", catalogUrl);
    return o;
}

std::optional<QString> NimbTVCatalogManifest::normalizeEtag(const std::optional<QString> &etag)
{
    if (!etag)
        return std::nullopt;
    // The order matters: spaces go first, then the weak mark, then the quotes it precedes. For
    // example, ' W/"a1" ' becomes 'W/"a1"', then '"a1"', then 'a1'.
    QString t = etag->trimmed();
    if (t.startsWith(QLatin1String("W/")))
        t = t.mid(2);
    while (t.startsWith(u'"'))
        t.remove(0, 1);
    while (t.endsWith(u'"'))
        t.chop(1);
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

bool NimbTVCatalogManifest::needsUpdate(const std::optional<WorldIPTVCatalogSnapshot> &snapshot) const
{
    if (!snapshot)
        return true;
    const WorldIPTVCatalogSnapshot &s = *snapshot;
    if (s.channels.isEmpty() || s.schemaVersion <= 1)
        return true;
    const QString version = catalogVersion.value_or(QString()).trimmed();
    if (!version.isEmpty()) {
        // A snapshot without a version counts as different once the manifest names one; a blank
        // manifest version skips this test.
        if (!s.catalogVersion || s.catalogVersion->trimmed() != version)
            return true;
    }
    // Tags decide only when both sides have one, so a missing tag never forces a sync by itself.
    const auto mine = normalizeEtag(etag);
    const auto theirs = normalizeEtag(s.etag);
    if (mine && theirs && *mine != *theirs)
        return true;
    if (channelCount && *channelCount != s.catalogChannelCountWithoutUserSources())
        return true;
    return false;
}

std::optional<QUrl> NimbTVCatalogManifest::manifestURL(const QUrl &catalogURL)
{
    if (!catalogURL.isValid() || catalogURL.isEmpty())
        return std::nullopt;
    QUrl url = catalogURL;
    QString path = url.path();
    if (path.endsWith(QLatin1String("/catalog.json"))) {
        // Drops "catalog.json" (12 characters) but keeps the slash before it, so "/x/catalog.json"
        // becomes "/x/manifest.json"; "channels" below is 8 characters.
        path.chop(12);
        path += QLatin1String("manifest.json");
    } else if (path.endsWith(QLatin1String("/channels"))) {
        path.chop(8);
        path += QLatin1String("manifest.json");
    } else if (!path.endsWith(QLatin1String("/manifest.json"))) {
        // An unrecognised path is replaced whole, keeping only the address's host and scheme
        // parts.
        path = QStringLiteral("/api/v1/tv/manifest.json");
    }
    url.setPath(path);
    url.setQuery(QString());
    if (!url.isValid())
        return std::nullopt;
    return url;
}
