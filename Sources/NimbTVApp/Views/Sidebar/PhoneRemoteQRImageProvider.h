#pragma once
// PhoneRemoteQRImageProvider: "image://phoneremote/<any>" for QML, answered
// with the phone remote's QR code last handed over by setImage(). The code is
// scaled without smoothing, so its modules stay sharp squares for a camera.
// An empty image answers until a code is handed over.
//
// Threading: setImage() on the GUI thread; the engine may ask on its image
// thread, so the picture is held under a lock.

#include <QImage>
#include <QMutex>
#include <QQuickImageProvider>

class PhoneRemoteQRImageProvider : public QQuickImageProvider
{
public:
    PhoneRemoteQRImageProvider();
    void setImage(const QImage &image);
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

private:
    QMutex m_mutex;
    QImage m_image;
};
