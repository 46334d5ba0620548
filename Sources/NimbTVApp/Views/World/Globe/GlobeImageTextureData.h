#pragma once
// A Qt Quick 3D texture fed from a QImage (converted to RGBA8, top row first),
// used for the earth and cloud maps. GUI thread only.

#include <QImage>
#include <QQuick3DTextureData>
#include <qqmlintegration.h>

class GlobeImageTextureData : public QQuick3DTextureData
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)

public:
    explicit GlobeImageTextureData(QQuick3DObject *parent = nullptr);
    QImage image() const { return m_image; }
    void setImage(const QImage &image);

signals:
    void imageChanged();

private:
    QImage m_image;
};
