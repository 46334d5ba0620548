#include "TVThumbnailImageProvider.h"

#include "TVImageCache.h"

#include <QMetaObject>
#include <QMutex>
#include <QQuickTextureFactory>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>

namespace {

// The response lives on the image reader's thread, which deletes it when the
// image is no longer wanted; the load ends on the cache's thread. A pointer
// check there could pass just before the reader deletes the response, so the
// two meet under one lock: a response being destroyed waits for a delivery
// under way, and a later delivery finds it gone.
class ThumbnailResponse;

struct ThumbnailDelivery
{
    QMutex mutex;
    ThumbnailResponse *response = nullptr;
};

class ThumbnailResponse : public QQuickImageResponse
{
public:
    ThumbnailResponse() : m_delivery(std::make_shared<ThumbnailDelivery>()) { m_delivery->response = this; }
    ~ThumbnailResponse() override
    {
        QMutexLocker lock(&m_delivery->mutex);
        m_delivery->response = nullptr;
    }

    QQuickTextureFactory *textureFactory() const override { return QQuickTextureFactory::textureFactoryForImage(m_image); }

    std::shared_ptr<ThumbnailDelivery> delivery() const { return m_delivery; }

    void finish(const QImage &image)
    {
        m_image = image;
        emit finished();
    }

private:
    std::shared_ptr<ThumbnailDelivery> m_delivery;
    QImage m_image;
};

// Hands the image to the response when it still exists.
void deliver(const std::shared_ptr<ThumbnailDelivery> &delivery, const QImage &image)
{
    QMutexLocker lock(&delivery->mutex);
    if (delivery->response)
        delivery->response->finish(image);
}

QCoro::Task<void> load(std::shared_ptr<ThumbnailDelivery> delivery, QString address, int pixelSize)
{
    TVImageCache *cache = TVImageCache::shared();
    const QImage image = cache ? co_await cache->loadImage(address, pixelSize) : QImage();
    deliver(delivery, image);
}

} // namespace

QQuickImageResponse *TVThumbnailImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    auto *response = new ThumbnailResponse;
    const QString address = QUrl::fromPercentEncoding(id.toUtf8());
    const int pixelSize = requestedSize.isValid() ? std::max(requestedSize.width(), requestedSize.height()) : 64;
    TVImageCache *cache = TVImageCache::shared();
    if (!cache) {
        response->finish(QImage());
        return response;
    }
    // The cache and its downloads belong to its own thread.
    QMetaObject::invokeMethod(cache, [delivery = response->delivery(), address, pixelSize] {
        load(delivery, address, pixelSize);
    });
    return response;
}
