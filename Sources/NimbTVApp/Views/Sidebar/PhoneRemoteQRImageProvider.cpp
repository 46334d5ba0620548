/*
 * Keeps one shared picture and serves it to QML image requests, whatever ID is asked for, scaled
 * to the requested size.
 */
#include "PhoneRemoteQRImageProvider.h"

#include <QMutexLocker>

PhoneRemoteQRImageProvider::PhoneRemoteQRImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

void PhoneRemoteQRImageProvider::setImage(const QImage &image)
{
    QMutexLocker lock(&m_mutex);
    m_image = image;
}

QImage PhoneRemoteQRImageProvider::requestImage(const QString &, QSize *size, const QSize &requestedSize)
{
    QImage image;
    {
        // Held only for the copy, so scaling does not make setImage() wait.
        QMutexLocker lock(&m_mutex);
        image = m_image;
    }
    if (!image.isNull() && requestedSize.isValid() && requestedSize != image.size())
        image = image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::FastTransformation);
    if (size)
        *size = image.size();
    return image;
}
