/*
 * Builds the paints, paths and shared primitives that emblems are drawn from. A tone turns its two
 * colours into paints, the path builders describe shapes, and fill and stroke put one path with
 * one paint on the painter. Cut-outs take away alpha that is already there, so order matters: the
 * body is drawn first and its holes after it. Coordinates are fixed numbers in canvas units, so
 * the painter must already carry the canvas transform.
 */
#include "NimbEmblemCanvas.h"

#include <algorithm>

NimbEmblemTone::NimbEmblemTone(QColor primaryColor, QColor accentColor, bool isWhiteGlass)
    : m_primary(std::move(primaryColor))
    , m_accent(std::move(accentColor))
    , m_glass(isWhiteGlass)
{ }

const NimbEmblemTone &NimbEmblemTone::whiteGlass()
{
    // A local static is initialised once even when several threads arrive together, so the
    // returned reference can be shared for the rest of the process.
    static const NimbEmblemTone tone(QColor::fromRgbF(1, 1, 1, 0.98f), QColor::fromRgbF(1, 1, 1, 0.72f), true);
    return tone;
}

NimbEmblemTone NimbEmblemTone::flatLight(QColor primary, QColor accent)
{
    return NimbEmblemTone(std::move(primary), std::move(accent), false);
}

QColor NimbEmblemTone::lightColor()
{
    return QColor(238, 241, 247);
}

QColor NimbEmblemTone::withAlpha(const QColor &color, double alpha)
{
    // An invalid colour has no channels worth keeping and is returned as it is.
    if (!color.isValid())
        return color;
    QColor copy = color;
    // The alpha replaces the old one: the glass primary at 0.98 asked for 0.46 ends at 0.46, not
    // at 0.98 x 0.46 = 0.45.
    copy.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return copy;
}

NimbFlatPaint NimbEmblemTone::primary() const
{
    return NimbFlatPaint::paint(m_primary);
}

NimbFlatPaint NimbEmblemTone::accent() const
{
    return NimbFlatPaint::paint(m_accent);
}

NimbFlatPaint NimbEmblemTone::mid() const
{
    return primaryAlpha(0.46);
}

NimbFlatPaint NimbEmblemTone::soft() const
{
    return primaryAlpha(m_glass ? 0.16 : 0.11);
}

NimbFlatPaint NimbEmblemTone::stroke() const
{
    return primaryAlpha(m_glass ? 0.42 : 0.28);
}

NimbFlatPaint NimbEmblemTone::primaryAlpha(double a) const
{
    return NimbFlatPaint::paint(withAlpha(m_primary, a));
}

NimbFlatPaint NimbEmblemTone::accentAlpha(double a) const
{
    return NimbFlatPaint::paint(withAlpha(m_accent, a));
}

NimbFlatPaint NimbEmblemTone::cutout(double a) const
{
    // On glass, a = 0.4 gives 0.46 and is raised to 0.55, a = 0.8 gives 0.92, and a = 0.9 gives
    // 1.035 and is held to 1. Even a = 0 therefore leaves a visible hole, while a flat tone then
    // paints nothing.
    if (m_glass)
        return NimbFlatPaint::erase(std::min(std::max(a * 1.15, 0.55), 1.0));
    return NimbFlatPaint::paint(withAlpha(lightColor(), a));
}

NimbFlatPaint NimbEmblemTone::onPrimaryAccent() const
{
    return m_glass ? NimbFlatPaint::erase(0.86) : accent();
}

namespace NimbFlatDraw {

QPainterPath roundedRect(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    // QPainterPath starts with the odd-even rule, so each builder sets the winding rule itself;
    // fill() can then draw the path without copying it.
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QPainterPath ellipse(const QRectF &rect)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addEllipse(rect);
    return path;
}

QPainterPath polyline(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    bool first = true;
    for (const QPointF &p : points) {
        if (first)
            path.moveTo(p);
        else
            path.lineTo(p);
        first = false;
    }
    return path;
}

QPainterPath polygon(std::initializer_list<QPointF> points)
{
    QPainterPath path = polyline(points);
    // Closing adds the edge from the last point to the first, so a stroked polygon gets a joined
    // corner there instead of two loose round caps.
    path.closeSubpath();
    return path;
}

QPainterPath arc(QPointF centre, qreal radius, qreal startDegrees, qreal endDegrees)
{
    // Qt measures angles anticlockwise on screen (toward -y); the canvas
    // measures them toward +y, so both signs flip.
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    // Without this move, arcTo would draw a line from the path's current point to the start of the
    // arc. For 0 to 90 degrees Qt gets a sweep of -90, which runs from the rightmost point down to
    // the lowest.
    path.arcMoveTo(box, -startDegrees);
    path.arcTo(box, -startDegrees, -(endDegrees - startDegrees));
    return path;
}

void fill(QPainter &painter, const QPainterPath &path, const NimbFlatPaint &paint)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    if (paint.kind == NimbFlatPaint::Kind::cutout) {
        // Only the brush's alpha counts in this mode, so the black itself never shows. The mode
        // must not outlast this shape, which the restore below ensures.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, float(paint.fraction)));
    } else {
        painter.setBrush(paint.color);
    }
    if (path.fillRule() == Qt::WindingFill) {
        painter.drawPath(path);
    } else {
        // A path built elsewhere may still be odd-even, where overlapping parts cancel into holes.
        // The caller's path is const, so the rule is changed on a copy.
        QPainterPath winding = path;
        winding.setFillRule(Qt::WindingFill);
        painter.drawPath(winding);
    }
    painter.restore();
}

void stroke(QPainter &painter, const QPainterPath &path, const NimbFlatPaint &paint, qreal width)
{
    painter.save();
    // drawPath also fills with the current brush, so the brush is removed to leave the outline
    // alone.
    painter.setBrush(Qt::NoBrush);
    QColor color = paint.color;
    if (paint.kind == NimbFlatPaint::Kind::cutout) {
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        color = QColor::fromRgbF(0, 0, 0, float(paint.fraction));
    }
    // The width is in canvas units and scales with the transform: 3 units come out about 1.4
    // pixels wide in a 32-pixel image.
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    painter.restore();
}

void displayFrame(QPainter &painter, const NimbEmblemTone &tone)
{
    const QRectF screen(21, 25, 58, 39);
    fillRoundedRect(painter, screen, 8.5, tone.soft());
    stroke(painter, roundedRect(screen, 8.5), tone.primary(), 3);
    fillRoundedRect(painter, QRectF(38, 70, 24, 4.6), 2.3, tone.primaryAlpha(0.82));
}

void foldedSheet(QPainter &painter, const NimbEmblemTone &tone)
{
    QPainterPath sheet;
    sheet.setFillRule(Qt::WindingFill);
    sheet.moveTo(33, 22);
    sheet.lineTo(56, 22);
    sheet.lineTo(73, 39);
    sheet.lineTo(73, 72);
    sheet.cubicTo(73, 75.3, 70.3, 78, 67, 78);
    sheet.lineTo(33, 78);
    sheet.cubicTo(29.7, 78, 27, 75.3, 27, 72);
    sheet.lineTo(27, 28);
    sheet.cubicTo(27, 24.7, 29.7, 22, 33, 22);
    sheet.closeSubpath();
    fill(painter, sheet, tone.primary());

    QPainterPath fold;
    fold.setFillRule(Qt::WindingFill);
    fold.moveTo(56, 22);
    fold.lineTo(56, 34);
    fold.cubicTo(56, 36.8, 58.2, 39, 61, 39);
    fold.lineTo(73, 39);
    // The closing edge runs from (73, 39) back to (56, 22), the same diagonal that cuts the
    // sheet's corner. Move both together, or the fold will no longer meet the sheet's outline.
    fold.closeSubpath();
    // A fixed fraction here, not the tone's cut-out formula.
    fill(painter, fold, tone.isWhiteGlass() ? NimbFlatPaint::erase(0.55) : tone.accent());
}

void splitShield(QPainter &painter, const NimbEmblemTone &tone)
{
    QPainterPath left;
    left.setFillRule(Qt::WindingFill);
    left.moveTo(48.7, 23);
    left.lineTo(27, 31.4);
    left.cubicTo(27, 49.4, 33.8, 65.4, 48.7, 76);
    left.closeSubpath();
    fill(painter, left, NimbFlatPaint::paint(tone.primaryColor()));

    // The mirror image of the left half about x = 50: each x here is 100 minus its partner, as in
    // 27 and 73 or 48.7 and 51.3. A change to one half needs the same change in the other.
    QPainterPath right;
    right.setFillRule(Qt::WindingFill);
    right.moveTo(51.3, 23);
    right.lineTo(73, 31.4);
    right.cubicTo(73, 49.4, 66.2, 65.4, 51.3, 76);
    right.closeSubpath();
    fill(painter, right, tone.mid());
}

} // namespace NimbFlatDraw
