#pragma once
// NimbImageDataItem: shows an image held as encoded bytes (PNG, JPEG, GIF,
// WebP as Qt reads them), filling the item and cropped to it. Bytes that do
// not decode show nothing (`decoded` is false).
//
// Threading: GUI thread (painted by the scene graph's render thread through
// QQuickPaintedItem).

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class NimbImageDataItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QByteArray imageData READ imageData WRITE setImageData NOTIFY imageDataChanged)
    Q_PROPERTY(bool decoded READ decoded NOTIFY imageDataChanged)

public:
    explicit NimbImageDataItem(QQuickItem *parent = nullptr)
        : QQuickPaintedItem(parent)
    { }

    QByteArray imageData() const { return m_data; }
    void setImageData(const QByteArray &data);
    bool decoded() const { return !m_image.isNull(); }

    void paint(QPainter *painter) override;

signals:
    void imageDataChanged();

private:
    QByteArray m_data;
    QImage m_image;
};
