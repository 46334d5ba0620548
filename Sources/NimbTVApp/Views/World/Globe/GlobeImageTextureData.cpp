/*
 * Copies a QImage's pixels into Qt Quick 3D texture data whenever a different image is set.
 */
#include "GlobeImageTextureData.h"

GlobeImageTextureData::GlobeImageTextureData(QQuick3DObject *parent)
    : QQuick3DTextureData(parent)
{ }

void GlobeImageTextureData::setImage(const QImage &image)
{
    // Compares image identity rather than pixels, which is cheap for large maps.
    if (image.cacheKey() == m_image.cacheKey())
        return;
    m_image = image;
    emit imageChanged();
    if (image.isNull())
        return;
    // Four bytes a pixel leave no row padding, so the bits can be copied as one block.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    setSize(rgba.size());
    setFormat(QQuick3DTextureData::RGBA8);
    setHasTransparency(rgba.hasAlphaChannel());
    setTextureData(QByteArray(reinterpret_cast<const char *>(rgba.constBits()), rgba.sizeInBytes()));
}
