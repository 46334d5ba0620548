#include "TVThumbnailImageProvider.h"

#include "TVImageCache.h"

#include <QMetaObject>
#include <QPointer>
#include <QQuickTextureFactory>
#include <QUrl>

#include <qcoro/qcorotask.h>

namespace {

class ThumbnailResponse : public QQuickImageResponse
{
public:
    QQuickTextureFactory *textureFactory() const override { return QQuickTextureFactory::textureFactoryForImage(m_image); }

    void finish(const QImage &image)
    {
        m_image = image;
        emit finished();
    }

private:
    QImage m_image;
};

QCoro::Task<void> load(QPointer<ThumbnailResponse> response, QString address, int pixelSize)
{
    TVImageCache *cache = TVImageCache::shared();
    const QImage image = cache ? co_await cache->loadImage(address, pixelSize) : QImage();
    if (response)
        response->finish(image);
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
    QMetaObject::invokeMethod(cache, [response = QPointer<ThumbnailResponse>(response), address, pixelSize] {
        load(response, address, pixelSize);
    });
    return response;
}
