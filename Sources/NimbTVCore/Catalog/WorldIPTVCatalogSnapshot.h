#pragma once
// The whole world catalog as one value (WorldIPTVCatalogSnapshot): countries,
// categories, channels with their stream mirrors, totals, per-source summaries and
// the bookkeeping the catalog service uses to decide on a new fetch (format
// version, entity tag, source address, fetch time).
//
// Its JSON form is both the gateway's catalog document and the cache file
// "world-iptv-catalog.json". Dates are ISO 8601 with a zone designator and whole
// seconds; the writer emits UTC.
//
// Decoding (fromJson / decode): absent or null keys take their defaults; a value of
// the wrong JSON type, or a list element its own record cannot decode, fails the
// whole document (nothing, message in *error). "fetchedAt" never fails a document:
// an unusable value falls back to "updatedAt", then to the moment of decoding.
// Missing totals are computed over the decoded channels.
//
// Three keys are our own bookkeeping and never come from a gateway document (the
// service clears them on every gateway reply): "mergedCustomSources" (slugs of the
// user sources merged into this snapshot, in merge order), "mergedCustomChannelCounts"
// (channels each of them appended, same order) and "baseChannelCount" (channels
// before that merge). A merge only appends, so the appended channels follow the
// base ones source by source.
//
// A plain value: copy it across threads freely; nothing is shared or locked.

#include "WorldIPTVChannel.h"
#include "WorldIPTVCountry.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct WorldIPTVCatalogSnapshot
{
    qint64 schemaVersion = 1;
    std::optional<QString> catalogVersion;
    std::optional<QString> etag;
    std::optional<QString> source;
    QDateTime fetchedAt;
    QList<WorldIPTVCountry> countries;
    QList<WorldIPTVCategory> categories;
    QList<WorldIPTVChannel> channels;
    qint64 totalStreamCount = 0;
    qint64 healthyChannelCount = 0;
    QList<WorldIPTVSourceSummary> sourcesSummary;

    // Bookkeeping of the user-source merge (see above). Empty / absent when no user
    // source was merged.
    QStringList mergedCustomSources;
    QList<qint64> mergedCustomChannelCounts;
    std::optional<qint64> baseChannelCount;
    // Addresses (page, logo, stream, referrer) longer than
    // NimbOutsideText::maxAddressLength that decoding left out; never written.
    qint64 refusedAddressCount = 0;

    // The catalog's own channel count, without channels the user's sources added.
    qint64 catalogChannelCountWithoutUserSources() const
    { return baseChannelCount.value_or(qint64(channels.size())); }

    // Format version >= 2, younger than ttlSeconds (a future fetch time counts as
    // young) and not empty.
    bool isFresh(double ttlSeconds, const QDateTime &now) const;

    // Copy with fetchedAt replaced; etag and source only when given.
    WorldIPTVCatalogSnapshot withUpdatedMetadata(const QDateTime &fetchedAt, const std::optional<QString> &etag,
                                                 const std::optional<QString> &source) const;

    // Copy with the channels of matching ids replaced in place (no channel added or
    // removed); healthyChannelCount recomputed, every other field kept.
    WorldIPTVCatalogSnapshot withUpdatedChannels(const QHash<QString, WorldIPTVChannel> &replacements) const;

    static qint64 healthyCount(const QList<WorldIPTVChannel> &channels);
    static qint64 streamCount(const QList<WorldIPTVChannel> &channels);

    static std::optional<WorldIPTVCatalogSnapshot> fromJson(const QJsonObject &object, QString *error = nullptr,
                                                            const QDateTime &now = QDateTime::currentDateTimeUtc());
    QJsonObject toJson() const;

    // Whole documents: the bytes must hold one JSON object. decode reads the
    // records straight from a parsed tape (no tree of JSON values; spare capacity
    // of simdjson::SIMDJSON_PADDING bytes behind the bytes spares a copy);
    // decodeThroughQt reads Qt's JSON tree with fromJson. Both give the same
    // result and error for every input.
    // now: the fetch time of a document without a usable one.
    static std::optional<WorldIPTVCatalogSnapshot> decode(const QByteArray &bytes, QString *error = nullptr,
                                                          const QDateTime &now = QDateTime::currentDateTimeUtc());
    static std::optional<WorldIPTVCatalogSnapshot> decodeThroughQt(
        const QByteArray &bytes, QString *error = nullptr, const QDateTime &now = QDateTime::currentDateTimeUtc());
    // decode of a file's bytes, which are let go as soon as the tape holds them.
    static std::optional<WorldIPTVCatalogSnapshot> decodeFile(const QString &path, QString *error = nullptr);
    QByteArray encode() const; // compact

    // Strict catalog date: ISO 8601 with zone designator, whole seconds.
    static std::optional<QDateTime> parseDate(const QString &text);

    friend bool operator==(const WorldIPTVCatalogSnapshot &, const WorldIPTVCatalogSnapshot &) = default;
};
