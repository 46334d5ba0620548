/*
 * Fetches, shrinks and remembers pictures by address. A load first consults the cache, then
 * downloads, decodes on a pool thread and finally stores, so its members are touched only by the
 * coroutine and never by the decoding job. The entries live in a list ordered by use, with a hash
 * of iterators into it for lookup; both change together under one mutex, along with the running
 * cost total. Methods ending in Locked expect the caller to hold that mutex already.
 */
#include "TVImageCache.h"

#include "NimbReplySizeCap.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <memory>

Q_LOGGING_CATEGORY(lcImageCache, "nimbtv.images", QtWarningMsg)

namespace {

struct DeleteLater
{
    // A load resumes while its reply is still announcing that it finished, so deletion has to wait
    // for the event loop; a plain delete would destroy the object in the middle of its own signal.
    void operator()(QObject *object) const { object->deleteLater(); }
};

} // namespace

QByteArray TVImageCache::userAgent()
{
    return QByteArrayLiteral("NimbTV/1.2");
}

TVImageCache::TVImageCache(int countLimit, qint64 costLimit, QObject *parent)
    : QObject(parent),
      m_costLimit(costLimit),
      m_countLimit(countLimit),
      m_network(new QNetworkAccessManager(this))
{
}

TVImageCache::~TVImageCache()
{
    // Aborting finishes each reply synchronously; the waiting loads see
    // m_destroying and return null without touching the cache.
    m_destroying = true;
    // The loop walks a copy because abort can resume waiting loads at once, and the iteration must
    // not depend on what they do to m_inflight.
    const QSet<QNetworkReply *> replies = m_inflight;
    for (QNetworkReply *reply : replies)
        reply->abort();
}

TVImageCache *TVImageCache::shared()
{
    static TVImageCache *const instance = [] {
        auto *cache = new TVImageCache();
        // The first caller may be on a worker thread. The network manager is a child of the cache
        // and moves with it; without an application object both stay on the creating thread.
        if (QCoreApplication *app = QCoreApplication::instance())
            cache->moveToThread(app->thread());
        return cache;
    }();
    return instance;
}

std::optional<QImage> TVImageCache::cachedImage(const QString &address)
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_index.constFind(address);
    if (it == m_index.constEnd())
        return std::nullopt;
    // Splicing relinks the node without copying it, so the iterator held in m_index stays valid.
    // This lookup changes the order and therefore needs the lock like a write.
    m_lru.splice(m_lru.begin(), m_lru, it.value());
    return it.value()->image;
}

void TVImageCache::updateMemoryLimit(qint64 bytes)
{
    QMutexLocker lock(&m_mutex);
    m_costLimit = std::max(bytes, minimumCostLimit);
    evictLocked();
}

void TVImageCache::clearAll()
{
    QMutexLocker lock(&m_mutex);
    m_lru.clear();
    m_index.clear();
    m_totalCost = 0;
}

int TVImageCache::count() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_index.size());
}

qint64 TVImageCache::totalCost() const
{
    QMutexLocker lock(&m_mutex);
    return m_totalCost;
}

qint64 TVImageCache::costLimit() const
{
    QMutexLocker lock(&m_mutex);
    return m_costLimit;
}

int TVImageCache::countLimit() const
{
    return m_countLimit;
}

qint64 TVImageCache::cost(const QImage &image)
{
    // Widening the width first makes the product 64-bit. A 320 x 180 image costs 230,400; a 10 x
    // 10 one comes to 400 and is raised to 1,024.
    return std::max<qint64>(qint64(image.width()) * image.height() * 4, 1024);
}

void TVImageCache::store(const QString &address, const QImage &image)
{
    const qint64 entryCost = cost(image);
    QMutexLocker lock(&m_mutex);
    // The old entry goes before the size check, so its cost is not counted twice, and a
    // replacement too large to store leaves nothing under the address.
    if (auto it = m_index.find(address); it != m_index.end())
        removeLocked(it.value());
    if (entryCost > m_costLimit) {
        qCDebug(lcImageCache) << "image larger than the whole cache, not stored:" << address;
        return;
    }
    m_lru.push_front(Entry{address, image, entryCost});
    m_index.insert(address, m_lru.begin());
    m_totalCost += entryCost;
    evictLocked();
}

void TVImageCache::removeLocked(std::list<Entry>::iterator it)
{
    m_totalCost -= it->cost;
    // The key lives inside the list node, so the hash entry must be removed before the node is
    // erased.
    m_index.remove(it->key);
    m_lru.erase(it);
}

void TVImageCache::evictLocked()
{
    while (!m_lru.empty() && (qsizetype(m_lru.size()) > m_countLimit || m_totalCost > m_costLimit))
        removeLocked(std::prev(m_lru.end()));
}

QImage TVImageCache::downscaledImage(const QByteArray &bytes, int maxPixelSize)
{
    const int limit = std::max(maxPixelSize, minimumPixelSize);

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return QImage::fromData(bytes);

    // The scaled size applies to the stored pixels, before the EXIF rotation; the
    // longer side is the same either way.
    const QSize stored = reader.size();
    if (stored.isValid() && std::max(stored.width(), stored.height()) > limit) {
        // With a limit of 320, 1920 x 1080 becomes 320 x 180.
        QSize target = stored.scaled(limit, limit, Qt::KeepAspectRatio);
        // A very thin image can round to zero: 4000 x 10 at limit 32 gives 32 x 0, raised here to
        // 32 x 1.
        target = target.expandedTo(QSize(1, 1));
        reader.setScaledSize(target);
    }
    QImage image = reader.read();
    if (image.isNull())
        return QImage::fromData(bytes);
    // Formats that report no size up front are scaled after decoding.
    if (std::max(image.width(), image.height()) > limit)
        image = image.scaled(limit, limit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QCoro::Task<QImage> TVImageCache::loadImage(QString address, int maxPixelSize)
{
    if (auto hit = cachedImage(address))
        co_return *hit;

    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        co_return QImage();

    QNetworkRequest request(url);
    request.setTransferTimeout(int(requestTimeout.count()));
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());

    QPointer<TVImageCache> guard(this);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(m_network->get(request));
    QNetworkReply *raw = reply.get();
    m_inflight.insert(raw);

    const std::shared_ptr<NimbReplySizeCap> cap = NimbReplySizeCap::attach(raw, maximumBodyBytes);

    co_await raw;

    // The guard covers a cache that is already gone; m_destroying covers a resume from inside the
    // destructor, when the guard is still set.
    if (!guard || guard->m_destroying)
        co_return QImage();
    m_inflight.remove(raw);

    const QByteArray body = cap->takeBody();
    if (cap->tooLarge()) {
        qCDebug(lcImageCache) << "image body over the cap:" << address;
        co_return QImage();
    }
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (raw->error() != QNetworkReply::NoError || !status.isValid() || status.toInt() < 200 || status.toInt() > 299) {
        qCDebug(lcImageCache) << "image download failed:" << address << raw->errorString();
        co_return QImage();
    }
    // The body is already held separately. Letting go before the next suspension matters because
    // the reply belongs to the network manager, which may be destroyed with the cache during
    // decoding.
    reply.reset();

    const QImage image = co_await QtConcurrent::run(&TVImageCache::downscaledImage, body, maxPixelSize);
    // The cache may have been destroyed while the worker decoded, so the guard is tested again
    // before store uses any member.
    if (!guard || image.isNull())
        co_return QImage();
    store(address, image);
    co_return image;
}
