#pragma once
// TVThumbnailImageProvider: "image://thumbnail/<percent-encoded address>" for
// QML, answered from the shared image cache (TVImageCache::shared()): a cached
// image at once, otherwise downloaded and decoded there at the requested size
// (64 pixels when none is asked for). A failed load answers an empty image, so
// the view keeps its fallback symbol.
//
// Threading: the engine asks on its image thread; the load is started on the
// cache's thread (the GUI thread) and the response finishes from there.

#include <QQuickAsyncImageProvider>

class TVThumbnailImageProvider : public QQuickAsyncImageProvider
{
public:
    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;
};
