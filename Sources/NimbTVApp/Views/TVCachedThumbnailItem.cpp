/*
 * Draws one picture per tile and decides when to ask the image cache for it. Changes of address,
 * window, visibility or size lead to loadIfNeeded(), which takes a cached picture at once or goes
 * on through downloadAfterFrame(), startDownload() and load() to setImage(). m_loadedURL ties
 * these steps together: it holds the address last asked for, and the later steps compare it with
 * the current one, so a request that has been overtaken ends without touching the picture.
 */
#include "TVCachedThumbnailItem.h"

#include "TVImageCache.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

namespace {
TVImageCache *g_cacheForTesting = nullptr;

TVImageCache *imageCache()
{
    return g_cacheForTesting ? g_cacheForTesting : TVImageCache::shared();
}
} // namespace

TVCachedThumbnailItem::TVCachedThumbnailItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void TVCachedThumbnailItem::setImageCacheForTesting(TVImageCache *cache)
{
    g_cacheForTesting = cache;
}

void TVCachedThumbnailItem::setUrlString(const QString &value)
{
    if (value == m_urlString)
        return;
    m_urlString = value;
    emit urlStringChanged();
    // A change while off screen waits for the next appearance, except that
    // clearing the address clears the picture at once.
    if (m_onScreen || value.isEmpty())
        loadIfNeeded();
}

void TVCachedThumbnailItem::setFitMode(const QString &value)
{
    if (value == m_fitMode)
        return;
    m_fitMode = value;
    emit fitModeChanged();
    update();
}

void TVCachedThumbnailItem::setCornerRadius(qreal value)
{
    // The comparison is relative, so a radius of 0 matches only an exact 0.
    if (qFuzzyCompare(value, m_cornerRadius))
        return;
    m_cornerRadius = value;
    emit cornerRadiusChanged();
    update();
}

void TVCachedThumbnailItem::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    // Until completion updateOnScreen() counts the item as off screen, so an address set while QML
    // is still assigning properties is first loaded here.
    updateOnScreen();
}

void TVCachedThumbnailItem::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickPaintedItem::itemChange(change, value);
    // A download waiting for the former window's frame waits for the new
    // window's, or for the next time the tile comes on screen.
    if (change == ItemSceneChange && m_downloadWaitsForFrame) {
        disconnect(m_frameWait);
        // The flag must be cleared before downloadAfterFrame(), which returns early while it is
        // set. Clearing m_loadedURL makes a start that is already queued stop at its address check
        // when no new wait follows.
        m_downloadWaitsForFrame = false;
        m_loadedURL.clear();
        if (value.window && m_onScreen)
            downloadAfterFrame(value.window);
    }
    if (change == ItemSceneChange || change == ItemVisibleHasChanged)
        updateOnScreen();
}

void TVCachedThumbnailItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    updateOnScreen();
}

void TVCachedThumbnailItem::updateOnScreen()
{
    // Only a change of this combined state acts. Growing from 100 to 200 pixels wide loads nothing
    // new, and paint() scales the picture already held; going from width 0 to 100 starts a load.
    const bool onScreen
        = isComponentComplete() && window() && isVisible() && width() > 0 && height() > 0;
    if (onScreen == m_onScreen)
        return;
    m_onScreen = onScreen;
    if (onScreen)
        loadIfNeeded();
}

void TVCachedThumbnailItem::loadIfNeeded()
{
    if (m_urlString.isEmpty()) {
        m_loadedURL.clear();
        setImage(QImage());
        return;
    }
    // Both tests are needed: after a failure the address still matches but the image is null, so
    // the next appearance asks again.
    if (m_loadedURL == m_urlString && !m_image.isNull())
        return;
    // The former picture stays until this one arrives or fails.
    m_loadedURL = m_urlString;
    if (const std::optional<QImage> cached = imageCache()->cachedImage(m_urlString)) {
        setImage(*cached);
        return;
    }
    if (QQuickWindow *shownIn = window())
        downloadAfterFrame(shownIn);
    else
        startDownload();
}

// Several changes before one frame share a single wait. With A, then B, then C set in that time,
// the first call connects, the later ones only move m_loadedURL on, and startDownload() finds C.
void TVCachedThumbnailItem::downloadAfterFrame(QQuickWindow *shownIn)
{
    m_loadedURL = m_urlString;
    if (m_downloadWaitsForFrame)
        return;
    m_downloadWaitsForFrame = true;
    // Queued: a threaded render loop swaps on its own thread.
    m_frameWait = connect(shownIn, &QQuickWindow::frameSwapped, this, &TVCachedThumbnailItem::startDownload,
                          Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    // An idle window draws no frames, so without this request frameSwapped might not come and the
    // download would keep waiting.
    shownIn->update();
}

void TVCachedThumbnailItem::startDownload()
{
    m_downloadWaitsForFrame = false;
    disconnect(m_frameWait);
    // Only the address still wanted is fetched: it may have changed again or
    // been cleared since (a later change while on screen asked again).
    if (m_loadedURL.isEmpty() || m_loadedURL != m_urlString)
        return;
    // The picture may have reached the cache during the wait, for example through another tile
    // with the same address.
    if (const std::optional<QImage> cached = imageCache()->cachedImage(m_urlString)) {
        setImage(*cached);
        return;
    }
    load(m_urlString, requestPixelSize(width(), height()));
}

// The address is taken by value because the coroutine outlives the call: a reference could dangle
// once it is suspended.
QCoro::Task<void> TVCachedThumbnailItem::load(QString address, int pixelSize)
{
    // The item can be destroyed while the load is awaited, so members are reached through this
    // guarded pointer afterwards.
    QPointer<TVCachedThumbnailItem> self(this);
    const QImage image = co_await imageCache()->loadImage(address, pixelSize);
    // A result for an address that is no longer wanted is dropped.
    if (!self || self->m_loadedURL != address)
        co_return;
    // A null result is stored too: it removes the former picture, and hasImage is already false
    // when loadFailed goes out.
    self->setImage(image);
    if (image.isNull())
        emit self->loadFailed(address);
}

void TVCachedThumbnailItem::setImage(const QImage &image)
{
    // Going from no picture to no picture is no change, so a failed load on an empty tile emits
    // loadFailed without imageChanged.
    if (image.isNull() && m_image.isNull())
        return;
    m_image = image;
    emit imageChanged();
    update();
}

// A 160 x 90 tile asks for 480; a 40 x 20 tile would give 120 and is raised to 144. Fractions are
// cut off: a longer side of 50.5 gives 151.
int TVCachedThumbnailItem::requestPixelSize(qreal width, qreal height)
{
    return std::max(144, int(std::max(width, height) * 3));
}

// For 100 x 60 the margin is 60 x 0.13 = 7.8, leaving 84.4 x 44.4. For 10 x 10 the margin is
// raised to 3.5, and the remaining 3 x 3 is raised to 8 x 8.
QSizeF TVCachedThumbnailItem::logoBox(qreal width, qreal height)
{
    const qreal margin = std::max(std::min(width, height) * 0.13, 3.5);
    return {std::max(width - 2 * margin, qreal(8)), std::max(height - 2 * margin, qreal(8))};
}

void TVCachedThumbnailItem::paint(QPainter *painter)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF tile(0, 0, width(), height());
    const QSizeF picture = m_image.size();
    if (m_fitMode == QLatin1String("fillCover")) {
        QPainterPath rounded;
        rounded.addRoundedRect(tile, m_cornerRadius, m_cornerRadius);
        painter->setClipPath(rounded);
        // The picture covers the tile and the clip cuts the excess. A 400 x 300 picture in a 160 x
        // 90 tile becomes 160 x 120, placed at y = -15, so 15 is lost above and below.
        const QSizeF filled = picture.scaled(tile.size(), Qt::KeepAspectRatioByExpanding);
        painter->drawImage(QRectF(QPointF((tile.width() - filled.width()) / 2, (tile.height() - filled.height()) / 2),
                                  filled),
                           m_image);
        return;
    }
    // A 200 x 100 logo in a 100 x 60 tile is fitted to 84.4 x 42.2 and centred at (7.8, 8.9).
    const QSizeF fitted = picture.scaled(logoBox(width(), height()), Qt::KeepAspectRatio);
    painter->drawImage(
        QRectF(QPointF((tile.width() - fitted.width()) / 2, (tile.height() - fitted.height()) / 2), fitted), m_image);
}
