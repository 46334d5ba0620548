/*
 * Decodes the bytes once, when they change, so that a repaint only has to scale and draw the kept
 * image.
 */
#include "NimbImageDataItem.h"

#include <QPainter>

void NimbImageDataItem::setImageData(const QByteArray &data)
{
    if (data == m_data)
        return;
    m_data = data;
    m_image = QImage::fromData(data);
    emit imageDataChanged();
    update();
}

void NimbImageDataItem::paint(QPainter *painter)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    // Fill the frame, cropping the longer side around the centre.
    const QSizeF scaled = QSizeF(m_image.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
    // A 200 by 100 image in a 100 by 100 item keeps its size and starts at x = -50; the clip below
    // cuts the 50 that overhang on either side.
    const QRectF target(
        (width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(), scaled.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipRect(QRectF(0, 0, width(), height()));
    painter->drawImage(target, m_image);
}
