/*
 * Paints the projected country labels from cached sprites. A label change or a new colour only
 * schedules an update; paint() then sorts the labels by rank, fetches or draws a sprite for each
 * and places it. Style decides text, font and capsule together, so measuring and drawing in
 * sprite() must follow the same cases.
 */
#include "GlobeLabelsCanvasOverlay.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include <algorithm>

GlobeLabelsCanvasOverlay::GlobeLabelsCanvasOverlay(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setOpaquePainting(false);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    setAntialiasing(true);
    setRenderTarget(QQuickPaintedItem::FramebufferObject);
}

void GlobeLabelsCanvasOverlay::setLabelState(GlobeLabelState *state)
{
    if (m_labelState == state)
        return;
    // Without this a replaced state that lives on would keep triggering repaints here.
    disconnect(m_labelsConnection);
    m_labelState = state;
    if (state)
        m_labelsConnection = connect(state, &GlobeLabelState::projectedLabelsChanged, this, [this] { update(); });
    emit labelStateChanged();
    update();
}

void GlobeLabelsCanvasOverlay::setCyan(const QColor &color)
{
    if (m_cyan == color)
        return;
    m_cyan = color;
    // The colour is baked into the sprites but is not part of their key, so old entries would keep
    // the former outline.
    m_sprites.clear();
    emit colorsChanged();
    update();
}

void GlobeLabelsCanvasOverlay::setGold(const QColor &color)
{
    if (m_gold == color)
        return;
    m_gold = color;
    m_sprites.clear();
    emit colorsChanged();
    update();
}

GlobeLabelsCanvasOverlay::Style GlobeLabelsCanvasOverlay::style(const GlobeProjectedCountryLabel &label)
{
    if (label.isSelected || label.isHovered)
        return Style::Emphasised;
    return label.isMajor ? Style::Major : Style::Plain;
}

int GlobeLabelsCanvasOverlay::drawRank(const GlobeProjectedCountryLabel &label)
{
    // Selection is tested before hover, so a label that is both ranks 3 and ends up on top.
    if (label.isSelected)
        return 3;
    if (label.isHovered)
        return 2;
    return label.isMajor ? 1 : 0;
}

QString GlobeLabelsCanvasOverlay::text(const GlobeProjectedCountryLabel &label)
{
    switch (style(label)) {
    case Style::Emphasised:
        return label.flag + QLatin1Char(' ') + label.name + QStringLiteral(" \u00B7 ")
            + QString::number(label.channelCount);
    case Style::Major:
        return label.flag + QLatin1Char(' ') + label.name;
    case Style::Plain:
        break;
    }
    return label.name;
}

QList<GlobeProjectedCountryLabel> GlobeLabelsCanvasOverlay::drawingOrder(
    const QList<GlobeProjectedCountryLabel> &labels)
{
    QList<GlobeProjectedCountryLabel> ordered = labels;
    // Stability keeps the published order among equal ranks, so overlapping labels don't swap
    // places between frames.
    std::stable_sort(
        ordered.begin(), ordered.end(), [](const auto &a, const auto &b) { return drawRank(a) < drawRank(b); });
    return ordered;
}

namespace {

QFont labelFont(qreal pixelSize, QFont::Weight weight)
{
    QFont font;
    // Pixel sizes are whole numbers in QFont: 10.5 becomes 11 and 9.8 becomes 10.
    font.setPixelSize(qRound(pixelSize));
    font.setWeight(weight);
    return font;
}

void drawCapsule(QPainter *painter, const QRectF &box, const QColor &fill, const QColor &stroke, qreal strokeWidth)
{
    QPainterPath path;
    // A corner radius of half the height makes the ends round.
    path.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter->fillPath(path, fill);
    painter->setPen(QPen(stroke, strokeWidth));
    painter->drawPath(path);
}

QRectF measured(const QFontMetricsF &metrics, const QString &text, QSizeF limit)
{
    // Only the size of the bound is kept, cut to the limit so that a long name can't widen its
    // capsule without end.
    const QRectF bound = metrics.boundingRect(QRectF(QPointF(0, 0), limit), Qt::AlignCenter, text);
    return QRectF(QPointF(0, 0), bound.size().boundedTo(limit));
}

} // namespace

QImage GlobeLabelsCanvasOverlay::sprite(const GlobeProjectedCountryLabel &label, qreal scale)
{
    const Style kind = style(label);
    const QString shown = text(label);
    // Holds what changes the pixels: style, selection (gold or cyan outline within the same
    // style), scale and text. Position and opacity are left to paint(), so a moving or fading
    // label reuses its sprite.
    const QString key
        = QString::number(int(kind)) + (label.isSelected ? u's' : u'-') + QString::number(scale) + u'|' + shown;
    if (const auto it = m_sprites.constFind(key); it != m_sprites.constEnd())
        return *it;

    QFont font;
    QSizeF boxSize;
    switch (kind) {
    case Style::Emphasised: {
        font = labelFont(10.5, QFont::Bold);
        const QRectF size = measured(QFontMetricsF(font), shown, QSizeF(220, 24));
        // The padding comes on top of the measured limit, so this capsule is at most 236 by 31
        // points.
        boxSize = QSizeF(size.width() + 16, size.height() + 7);
        break;
    }
    case Style::Major: {
        font = labelFont(9.8, QFont::DemiBold);
        const QRectF size = measured(QFontMetricsF(font), shown, QSizeF(180, 20));
        boxSize = QSizeF(size.width() + 12, size.height() + 4);
        break;
    }
    case Style::Plain:
        // Measured with the heavier shadow font; 4 points are added and the width stops at 240.
        boxSize
            = QSizeF(std::min(QFontMetricsF(labelFont(9, QFont::DemiBold)).horizontalAdvance(shown) + 4, 240.0), 20);
        break;
    }
    // The size is in device pixels. The two extra pixels make room for the half-point offset of
    // the box and the edge of its outline.
    QImage image((boxSize * scale).toSize() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
    // Must be set before the painter is opened, so that all the drawing below can use points.
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF box(QPointF(0.5, 0.5), boxSize);
    switch (kind) {
    case Style::Emphasised:
        drawCapsule(&painter, box, QColor(9, 19, 43, qRound(0.9 * 255)), label.isSelected ? m_gold : m_cyan, 1.1);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignCenter, shown);
        break;
    case Style::Major:
        drawCapsule(
            &painter, box, QColor(8, 17, 36, qRound(0.64 * 255)), QColor(255, 255, 255, qRound(0.18 * 255)), 0.6);
        painter.setFont(font);
        painter.setPen(QColor(255, 255, 255, qRound(0.95 * 255)));
        painter.drawText(box, Qt::AlignCenter, shown);
        break;
    case Style::Plain:
        painter.setFont(labelFont(9, QFont::DemiBold));
        painter.setPen(QColor(0, 0, 0, qRound(0.92 * 255)));
        // The dark copy sits one point lower and is drawn first, so the lighter text covers it and
        // leaves a shadow.
        painter.drawText(box.translated(0, 1), Qt::AlignCenter, shown);
        painter.setFont(labelFont(9, QFont::Medium));
        painter.setPen(QColor(255, 255, 255, qRound(0.88 * 255)));
        painter.drawText(box, Qt::AlignCenter, shown);
        break;
    }
    // Painting has to end before the image is shared with the cache and the caller.
    painter.end();
    // Bounds the cache, since changing channel counts and scales keep adding keys. It is emptied
    // as a whole, and the labels still shown are drawn again when next needed.
    if (m_sprites.size() > 1024)
        m_sprites.clear();
    m_sprites.insert(key, image);
    return image;
}

void GlobeLabelsCanvasOverlay::paint(QPainter *painter)
{
    if (!m_labelState)
        return;
    // Sprites are made at the window's pixel density to stay sharp; without a window one pixel per
    // point is used.
    const qreal scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    for (const GlobeProjectedCountryLabel &label : drawingOrder(m_labelState->projectedLabels())) {
        // Centred 12 points above the label's point.
        const QImage image = sprite(label, scale);
        // Converts device pixels back to points: a sprite of 100 by 30 pixels at scale 2 takes 50
        // by 15 points, so its corner lies at x - 25 and y - 19.5.
        const QSizeF size = QSizeF(image.size()) / scale;
        painter->setOpacity(label.opacity);
        painter->drawImage(QPointF(label.x - size.width() / 2, label.y - 12 - size.height() / 2), image);
    }
}
