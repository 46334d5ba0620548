#pragma once
// TVCachedThumbnailItem: the picture of a thumbnail tile (CachedTVThumbnailView
// draws the plate, the border and the fallback symbol around it). Pictures
// come from the shared image cache: a cached one is taken at once, any other
// is downloaded and decoded there at three times the tile's longer side (at
// least 144 pixels). The shown picture stays until the new address's picture
// arrives or fails, and a result for an address that is no longer wanted is
// dropped, so a tile never blanks on a change nor shows a late, stale picture.
//
// Loads run when the item comes on screen (in a window, visible, with a size)
// and each time the address changes afterwards; a tile whose picture is
// missing or failed loads again the next time it comes on screen. A picture
// the cache holds shows at once; a download starts once the window has drawn
// the frame after the change, so a grid refilled on a keystroke is drawn
// first, and an address passed over before that frame is never asked for. A failure is
// never reported to the user: `hasImage` turns false and the fallback symbol
// shows; `loadFailed` tells the view, which may stop offering that address.
//
// Threading: GUI thread; only the download and decoding run elsewhere, inside
// the cache.

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

class TVImageCache;

class TVCachedThumbnailItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString urlString READ urlString WRITE setUrlString NOTIFY urlStringChanged)
    // "fitLogo" (whole, inside a margin) or "fillCover" (filling, cropped).
    Q_PROPERTY(QString fitMode READ fitMode WRITE setFitMode NOTIFY fitModeChanged)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged)
    // The shown picture's pixel size (empty without one).
    Q_PROPERTY(QSize imageSize READ imageSize NOTIFY imageChanged)

public:
    explicit TVCachedThumbnailItem(QQuickItem *parent = nullptr);

    QString urlString() const { return m_urlString; }
    void setUrlString(const QString &value);
    QString fitMode() const { return m_fitMode; }
    void setFitMode(const QString &value);
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal value);
    bool hasImage() const { return !m_image.isNull(); }
    QSize imageSize() const { return m_image.size(); }

    void paint(QPainter *painter) override;

    // Rules, for the tests.
    // max(width, height) x 3, whole, at least 144.
    static int requestPixelSize(qreal width, qreal height);
    // The box a logo is fitted in: the tile less a margin of
    // max(min(w, h) x 0.13, 3.5) on each side, at least 8 x 8.
    static QSizeF logoBox(qreal width, qreal height);
    // The image cache loads come from; the shared one unless a test sets another.
    static void setImageCacheForTesting(TVImageCache *cache);

signals:
    void urlStringChanged();
    void fitModeChanged();
    void cornerRadiusChanged();
    void imageChanged();
    // The address still wanted gave no picture.
    void loadFailed(const QString &address);

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void updateOnScreen();
    void loadIfNeeded();
    // Downloads the wanted address once `shownIn` has drawn its next frame.
    void downloadAfterFrame(QQuickWindow *shownIn);
    // Starts the download of the wanted address, unless it is no longer wanted.
    void startDownload();
    void setImage(const QImage &image);
    QCoro::Task<void> load(QString address, int pixelSize);

    QString m_urlString;
    QString m_fitMode = QStringLiteral("fitLogo");
    qreal m_cornerRadius = 7;
    QImage m_image;
    // The address `m_image` was last requested for; null for none.
    QString m_loadedURL;
    bool m_onScreen = false;
    // A download waits for the window's next frame.
    bool m_downloadWaitsForFrame = false;
    QMetaObject::Connection m_frameWait;
};
