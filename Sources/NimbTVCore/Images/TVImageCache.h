#pragma once
// In-memory cache of channel logos and programme thumbnails, keyed by the exact
// address text the caller passed.
//
// loadImage downloads an http(s) image (GET, User-Agent "NimbTV/1.2", 6-second
// transfer time-out, body capped at 8 MiB), decodes it on the global thread pool
// downscaled so its longer side is at most max(maxPixelSize, 32) pixels (EXIF
// orientation applied), stores it and returns it. Loads for the same address are
// not merged; the later completion replaces the earlier entry.
//
// Eviction: least recently used first, whenever the entry count passes the count
// limit (180 for shared()) or the summed cost passes the cost limit. An entry costs
// width x height x 4 bytes, at least 1,024. An image whose cost alone exceeds the
// cost limit is returned but not stored.
//
// Errors: every failure (unparsable address, a scheme other than http/https,
// transport error, time-out, status outside 200-299, an oversized body, bytes
// that do not decode) gives a null QImage; nothing is cached for a failure.
//
// Threading: cachedImage, updateMemoryLimit, clearAll and the counters lock and may
// be called from any thread. loadImage is a coroutine that must be started on the
// thread that owns the cache (the GUI thread for shared()); only the decoding runs
// elsewhere. Destroying a cache aborts its downloads; their loads return null.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <list>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

class TVImageCache : public QObject
{
    Q_OBJECT
public:
    static constexpr int defaultCountLimit = 180;
    static constexpr qint64 defaultCostLimit = 32 * 1024 * 1024;
    static constexpr qint64 minimumCostLimit = 8 * 1024 * 1024;
    static constexpr qint64 maximumBodyBytes = 8 * 1024 * 1024;
    static constexpr int minimumPixelSize = 32;
    static constexpr std::chrono::milliseconds requestTimeout{6000};
    static QByteArray userAgent(); // "NimbTV/1.2"

    // The limits are taken as given here (tests use small ones); updateMemoryLimit
    // applies the 8 MiB floor.
    explicit TVImageCache(int countLimit = defaultCountLimit, qint64 costLimit = defaultCostLimit,
                          QObject *parent = nullptr);
    ~TVImageCache() override;

    // The process-wide cache (180 entries, 32 MiB), created on first use and moved
    // to the application's thread; it lives until the process ends.
    static TVImageCache *shared();

    // The entry for exactly this text (and marks it recently used); never downloads.
    std::optional<QImage> cachedImage(const QString &address);
    // Sets the cost limit, never below 8 MiB, and evicts down to it.
    void updateMemoryLimit(qint64 bytes);
    void clearAll();

    int count() const;
    qint64 totalCost() const;
    qint64 costLimit() const;
    int countLimit() const;

    // A cached image at once (whatever its size), else download + decode + store.
    // Null on any failure.
    QCoro::Task<QImage> loadImage(QString address, int maxPixelSize);

    // Decodes with EXIF orientation applied and the longer side at most
    // max(maxPixelSize, 32), never enlarging; null when the bytes are no image.
    static QImage downscaledImage(const QByteArray &bytes, int maxPixelSize);
    static qint64 cost(const QImage &image);

private:
    struct Entry
    {
        QString key;
        QImage image;
        qint64 cost = 0;
    };

    void store(const QString &address, const QImage &image);
    void evictLocked();
    void removeLocked(std::list<Entry>::iterator it);

    mutable QMutex m_mutex;
    std::list<Entry> m_lru; // front: most recently used
    QHash<QString, std::list<Entry>::iterator> m_index;
    qint64 m_totalCost = 0;
    qint64 m_costLimit;
    const int m_countLimit;

    QNetworkAccessManager *m_network;
    QSet<QNetworkReply *> m_inflight;
    bool m_destroying = false;
};
