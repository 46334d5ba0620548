#pragma once
// Draws the globe's country labels in one pass over the globe: plain names
// with a shadow, capsules with flag and name for countries with many
// channels, and bold capsules with the channel count for the hovered (cyan
// outline) and selected (gold outline) ones, the selected on top. Takes no
// pointer input, so every press reaches the globe below. Each label is drawn
// once into a small image kept by style and text (flag emoji are costly to
// draw), so a turning globe only places images. GUI thread and render thread
// (paint), never at once.

#include "GlobeLabelState.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <qqmlintegration.h>

class GlobeLabelsCanvasOverlay : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(GlobeLabelState *labelState READ labelState WRITE setLabelState NOTIFY labelStateChanged)
    Q_PROPERTY(QColor cyan READ cyan WRITE setCyan NOTIFY colorsChanged)
    Q_PROPERTY(QColor gold READ gold WRITE setGold NOTIFY colorsChanged)

public:
    enum class Style { Plain, Major, Emphasised };

    explicit GlobeLabelsCanvasOverlay(QQuickItem *parent = nullptr);

    GlobeLabelState *labelState() const { return m_labelState; }
    void setLabelState(GlobeLabelState *state);
    QColor cyan() const { return m_cyan; }
    void setCyan(const QColor &color);
    QColor gold() const { return m_gold; }
    void setGold(const QColor &color);

    void paint(QPainter *painter) override;

    // The style a label is drawn in, its draw rank (higher on top) and its text.
    static Style style(const GlobeProjectedCountryLabel &label);
    static int drawRank(const GlobeProjectedCountryLabel &label);
    static QString text(const GlobeProjectedCountryLabel &label);
    // The labels in drawing order: by rank, published order within a rank.
    static QList<GlobeProjectedCountryLabel> drawingOrder(const QList<GlobeProjectedCountryLabel> &labels);

signals:
    void labelStateChanged();
    void colorsChanged();

private:
    // The label's capsule and text drawn on a transparent image at `scale`
    // device pixels a point; its device pixel ratio is set.
    QImage sprite(const GlobeProjectedCountryLabel &label, qreal scale);

    QPointer<GlobeLabelState> m_labelState;
    QHash<QString, QImage> m_sprites;
    QMetaObject::Connection m_labelsConnection;
    QColor m_cyan { 56, 232, 255 };
    QColor m_gold { 255, 194, 51 };
};
