#pragma once
// A channel of the world catalog (WorldIPTVChannel) and one of its stream mirrors
// (WorldIPTVStream), with the derived values the catalog, the views, the search
// and the player rely on.
//
// Both are immutable-by-convention values: changed versions are new copies
// (withHealthStatus, promotingWorkingStream). Derived values are computed on each
// call and never cached.
//
// Construction: WorldIPTVStream is aggregate-initialised and stores what it is
// given. WorldIPTVChannel::make normalises (country code upper-cased, star override
// clamped into 1...5) and fromJson applies the same normalisation; assigning a
// field afterwards stores the value unchanged.
//
// Decoding: fromJson returns nothing (with a message in *error) when a required key
// ("url"; "id", "name") is missing or null, or when any known key holds a value of
// the wrong JSON type, including inside a nested stream. Unknown keys are ignored.
//
// Health texts are compared exactly: "healthy" and "dead" for streams, "healthy",
// "dead" and "degraded" for channels; anything else counts as unknown.
//
// Thread safety: plain values without shared state; use them from any thread.

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

struct WorldIPTVStream
{
    QString url;
    std::optional<QString> quality;
    std::optional<QString> userAgent;
    std::optional<QString> referrer;
    bool isGeoBlocked = false;
    bool isNot247 = false;
    std::optional<QString> sourceSlug;
    std::optional<QString> healthStatus;

    // 2160, 1440, 1080, 720, 576, 540, 480, 360, 240 or 0 from the quality label;
    // the first number found in that order wins ("480p (720 kbps)" ranks 720).
    int qualityRank() const;
    bool isHD() const { return qualityRank() >= 720; }
    // "User-Agent" and "Referer" from the trimmed userAgent and referrer, when not empty.
    QMap<QString, QString> httpHeaders() const;
    bool isHTTPS() const;
    bool isHLS() const;
    // The same address over plain http for an https stream; nothing otherwise or
    // when the result does not parse.
    std::optional<QUrl> httpFallbackURL() const;
    // Orders mirrors: health, openness, round-the-clock, HLS, HTTPS, quality.
    int reliabilityScore() const;

    WorldIPTVStream withHealthStatus(const std::optional<QString> &status) const;

    static std::optional<WorldIPTVStream> fromJson(const QJsonObject &object, QString *error = nullptr);
    QJsonObject toJson() const;

    friend bool operator==(const WorldIPTVStream &, const WorldIPTVStream &) = default;
};

size_t qHash(const WorldIPTVStream &stream, size_t seed = 0) noexcept;

struct WorldIPTVChannel
{
    QString id;
    QString name;
    QStringList altNames;
    QString countryCode;   // upper-case; "INT" = international
    QStringList categories; // category ids; the first is the primary one
    std::optional<QString> network;
    std::optional<QString> logoURLString;
    QList<WorldIPTVStream> streams; // preference order
    std::optional<QString> youtubeLiveQuery;
    std::optional<QString> officialWebURLString;
    std::optional<QString> healthStatus;
    bool isFeatured = false;
    std::optional<qint64> popularityScore;
    std::optional<qint64> popularityStarsOverride; // within 1...5 when present; JSON key "popularityStars"

    // Normalising constructor: upper-cases the country code and clamps the star override.
    static WorldIPTVChannel make(const QString &id, const QString &name, const QStringList &altNames,
                                 const QString &countryCode, const QStringList &categories,
                                 const std::optional<QString> &network, const std::optional<QString> &logoURLString,
                                 const QList<WorldIPTVStream> &streams,
                                 const std::optional<QString> &youtubeLiveQuery,
                                 const std::optional<QString> &officialWebURLString,
                                 const std::optional<QString> &healthStatus, bool isFeatured,
                                 std::optional<qint64> popularityScore, std::optional<qint64> popularityStars);

    static std::optional<qint64> clampedStars(std::optional<qint64> stars);

    bool isHD() const;
    // At least one stream, and every stream geo-blocked.
    bool isGeoBlockedOnly() const;
    // The first category, or "general" when there is none.
    QString primaryCategoryID() const;
    // The first present, non-empty quality label in stream order.
    std::optional<QString> bestQualityLabel() const;
    QString flagEmoji() const;
    QString symbolName() const;
    std::optional<WorldIPTVStream> primaryStream() const;
    bool hasYouTubeFallback() const;
    // The trimmed official web address when it parses with an http(s) scheme.
    std::optional<QUrl> officialWebURL() const;
    bool hasOfficialWebPlayer() const { return officialWebURL().has_value(); }
    bool isVerifiedHealthy() const;
    // Marked "dead" and nothing (YouTube, web player) to fall back on.
    bool isMarkedDead() const;
    // The trimmed query, else the name + " canlı yayın" (TR) or " live".
    QString effectiveYouTubeLiveQuery() const;

    // The stream at the index clamped into the list; nothing without streams.
    std::optional<WorldIPTVStream> stream(qint64 index) const;

    // Reorders after a mirror probe: the working stream first (marked healthy), the
    // untouched ones next, the dead ones (given or already marked) last; the
    // channel health follows (see the .cpp).
    WorldIPTVChannel promotingWorkingStream(std::optional<qint64> workingIndex, const QSet<qint64> &deadIndices) const;

    static std::optional<WorldIPTVChannel> fromJson(const QJsonObject &object, QString *error = nullptr);
    QJsonObject toJson() const;

    friend bool operator==(const WorldIPTVChannel &, const WorldIPTVChannel &) = default;
};
