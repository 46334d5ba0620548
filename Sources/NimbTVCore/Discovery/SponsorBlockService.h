#pragma once
// Fetches the SponsorBlock segments (sponsor reads, self-promotion, intros,
// outros) of one YouTube video, so that playback can skip them. Only fetches,
// reads and caches; skipping is the caller's.
//
// fetchSegments sends GET <service>/api/skipSegments?videoID=<id>&categories=
// ["sponsor","selfpromo","intro","outro"] (values percent-encoded), with a 3-second
// time-out and User-Agent "NimbTV/1.0 (Quenvaris)". A 2xx answer is parsed and
// cached whatever it holds; a 404 is cached as an empty list (the service knows no
// segments for the video); every other failure returns an empty list and is tried
// again on the next call. Ids that are empty or start with "iptv_" are never sent.
// The cache lives as long as the service and is never emptied.
//
// The service address defaults to the public SponsorBlock service
// (defaultServiceURL); the constructor takes another one, and when none is given
// the environment variable NIMBTV_SPONSORBLOCK_URL may name one. Only http and
// https service addresses are used; with any other, every fetch returns empty.
//
// Errors: none reach the caller; every failure is an empty list.
// Threading and ownership: a QObject owned by its creator. fetchSegments must be
// started on the thread the service lives on (the GUI thread) and suspends during
// the request. cachedSegments and parseSegmentsJSON may be called from any thread;
// the cache is guarded by its own lock, held for one lookup or store only.

#include "TVPlaybackRecords.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <mutex>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

class SponsorBlockService : public QObject
{
    Q_OBJECT
public:
    static constexpr char defaultServiceURL[] = "https://sponsor.ajay.app";
    static constexpr char serviceURLEnvironmentVariable[] = "NIMBTV_SPONSORBLOCK_URL";
    static constexpr std::chrono::milliseconds requestTimeout{3000};
    static QByteArray userAgent(); // "NimbTV/1.0 (Quenvaris)"
    // ["sponsor","selfpromo","intro","outro"] as compact JSON text.
    static QString categoriesText();

    // `serviceURL`: scheme and host (and port) of the SponsorBlock service; none
    // takes $NIMBTV_SPONSORBLOCK_URL when set and not empty, else the default.
    explicit SponsorBlockService(std::optional<QUrl> serviceURL = std::nullopt, QObject *parent = nullptr);
    ~SponsorBlockService() override;

    QUrl serviceURL() const { return m_serviceURL; }

    // The segments of the video, sorted by start; empty when there are none or on
    // any failure.
    QCoro::Task<QList<SponsorSegment>> fetchSegments(QString videoID);

    // The cached list for the id (possibly empty), or none when never answered.
    std::optional<QList<SponsorSegment>> cachedSegments(const QString &videoID) const;

    // The request address for an id; none when the service address is not http(s).
    QUrl requestURL(const QString &videoID) const;

    // Reads the reply: a JSON list of objects whose "segment" is a list of exactly
    // two numbers at least 1 second apart; "category" (else "sponsor"), "UUID" (else
    // category + "_" + the start truncated toward zero). Sorted by start, stable.
    // Anything unreadable gives fewer segments or an empty list.
    static QList<SponsorSegment> parseSegmentsJSON(const QByteArray &reply);

private:
    void store(const QString &videoID, const QList<SponsorSegment> &segments);

    QUrl m_serviceURL;
    QNetworkAccessManager *m_network = nullptr;
    mutable std::mutex m_cacheLock;
    QHash<QString, QList<SponsorSegment>> m_cache;
    QSet<QNetworkReply *> m_inflight;
    bool m_destroying = false;
};
