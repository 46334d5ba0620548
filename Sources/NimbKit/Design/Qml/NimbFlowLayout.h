#pragma once
// NimbFlowLayout: a QML item that wraps its visible children into rows with
// NimbFlowLayoutRules. A child's ideal size is its implicit size. The item's
// implicit size is the layout's answer for its current width (or an open width
// while it has none).
//
// Threading: GUI thread.

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class NimbFlowLayout : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
    Q_PROPERTY(qreal lineSpacing READ lineSpacing WRITE setLineSpacing NOTIFY lineSpacingChanged)

public:
    explicit NimbFlowLayout(QQuickItem *parent = nullptr);

    qreal spacing() const { return m_spacing; }
    void setSpacing(qreal value);
    qreal lineSpacing() const { return m_lineSpacing; }
    void setLineSpacing(qreal value);

signals:
    void spacingChanged();
    void lineSpacingChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void updatePolish() override;

private:
    QList<QQuickItem *> laidOutChildren() const;

    qreal m_spacing = 8;
    qreal m_lineSpacing = 8;
};
