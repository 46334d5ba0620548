#pragma once
// What every emblem drawing shares: the canvas, the tone that colours it, the
// paint of one shape (a colour, or a cut-out that erases) and the shape
// operations and three primitives the artwork is built from.
//
// The canvas is 100 x 100 units, origin top-left, y growing downward (QImage
// rows already run downward, so no flip is needed); emblems are designed in
// the box 20 ... 80 centred on (50, 50). Every shape is filled with the
// non-zero winding rule; strokes use round caps and joins.
//
// A cut-out of fraction f draws black at alpha f with CompositionMode_
// DestinationOut: the coverage under the shape keeps 1 - f of its alpha. The
// renderer draws each emblem on its own transparent image, so a cut-out only
// erases what the same emblem drew before it.
//
// Every operation here saves the painter's state, paints one shape and
// restores it, so composition mode, pen, brush, transform and clip are left as
// they were found.
//
// Threading: values and stateless functions; a painter belongs to one thread.

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <initializer_list>

// The paint of one shape.
struct NimbFlatPaint
{
    enum class Kind { color, cutout };

    Kind kind = Kind::color;
    QColor color; // kind color
    double fraction = 0; // kind cutout: 0 ... 1

    static NimbFlatPaint paint(const QColor &c) { return { Kind::color, c, 0 }; }
    static NimbFlatPaint erase(double f) { return { Kind::cutout, QColor(), f }; }
    friend bool operator==(const NimbFlatPaint &, const NimbFlatPaint &) = default;
};

// The colours an emblem is drawn with. The glass tone cuts holes out of the
// body; a flat tone paints them in the light colour.
class NimbEmblemTone
{
public:
    NimbEmblemTone(QColor primaryColor, QColor accentColor, bool isWhiteGlass);

    // White at alpha 0.98, accent white at alpha 0.72, glass: the tone of
    // every emblem image. Created once and shared.
    static const NimbEmblemTone &whiteGlass();
    static NimbEmblemTone flatLight(QColor primary, QColor accent);
    // 238, 241, 247 out of 255: the holes of flat tones.
    static QColor lightColor();
    // A copy of the colour with its alpha replaced (not multiplied).
    static QColor withAlpha(const QColor &color, double alpha);

    const QColor &primaryColor() const { return m_primary; }
    const QColor &accentColor() const { return m_accent; }
    bool isWhiteGlass() const { return m_glass; }

    NimbFlatPaint primary() const;
    NimbFlatPaint accent() const;
    NimbFlatPaint mid() const; // primary at alpha 0.46
    NimbFlatPaint soft() const; // primary at 0.16 (glass) or 0.11 (flat)
    NimbFlatPaint stroke() const; // primary at 0.42 (glass) or 0.28 (flat)
    NimbFlatPaint primaryAlpha(double a) const;
    NimbFlatPaint accentAlpha(double a) const;
    // Glass: erase min(max(a x 1.15, 0.55), 1). Flat: the light colour at alpha a.
    NimbFlatPaint cutout(double a) const;
    // An accent mark on the body: glass erases 0.86, flat paints the accent.
    NimbFlatPaint onPrimaryAccent() const;

private:
    QColor m_primary;
    QColor m_accent;
    bool m_glass;
};

namespace NimbFlatDraw {

// Shapes in canvas units, filled with the non-zero winding rule.
QPainterPath roundedRect(const QRectF &rect, qreal radius);
QPainterPath ellipse(const QRectF &rect);
QPainterPath polygon(std::initializer_list<QPointF> points);
QPainterPath polyline(std::initializer_list<QPointF> points);
// An arc around `centre`: angles in degrees measured from +x toward +y (down),
// sweeping from `startDegrees` to `endDegrees` with the angle growing.
QPainterPath arc(QPointF centre, qreal radius, qreal startDegrees, qreal endDegrees);

// One shape operation each: save, apply the paint, fill or stroke, restore.
void fill(QPainter &painter, const QPainterPath &path, const NimbFlatPaint &paint);
void stroke(QPainter &painter, const QPainterPath &path, const NimbFlatPaint &paint, qreal width);

inline void fillRoundedRect(QPainter &p, const QRectF &r, qreal radius, const NimbFlatPaint &paint)
{
    fill(p, roundedRect(r, radius), paint);
}
inline void fillEllipse(QPainter &p, const QRectF &r, const NimbFlatPaint &paint)
{
    fill(p, ellipse(r), paint);
}
// A disc of diameter d centred on (cx, cy).
inline void fillDisc(QPainter &p, qreal cx, qreal cy, qreal d, const NimbFlatPaint &paint)
{
    fill(p, ellipse(QRectF(cx - d / 2, cy - d / 2, d, d)), paint);
}
inline void strokeRoundedRect(QPainter &p, const QRectF &r, qreal radius, const NimbFlatPaint &paint, qreal width)
{
    stroke(p, roundedRect(r, radius), paint, width);
}
inline void strokeEllipse(QPainter &p, const QRectF &r, const NimbFlatPaint &paint, qreal width)
{
    stroke(p, ellipse(r), paint, width);
}
// The knockout halo of the glass tone: clears a gap around a shape drawn next
// over others. Flat tones skip it and let the shapes overlap.
inline void haloRoundedRect(QPainter &p, const QRectF &r, qreal radius, bool glass)
{
    if (glass)
        fill(p, roundedRect(r, radius), NimbFlatPaint::erase(1));
}
inline void fillPolygon(QPainter &p, std::initializer_list<QPointF> points, const NimbFlatPaint &paint)
{
    fill(p, polygon(points), paint);
}
inline void strokeLine(QPainter &p, QPointF a, QPointF b, const NimbFlatPaint &paint, qreal width)
{
    stroke(p, polyline({ a, b }), paint, width);
}
inline void strokePolyline(QPainter &p, std::initializer_list<QPointF> points, const NimbFlatPaint &paint, qreal width)
{
    stroke(p, polyline(points), paint, width);
}
inline void strokeArc(QPainter &p, QPointF centre, qreal radius, qreal startDegrees, qreal endDegrees,
    const NimbFlatPaint &paint, qreal width)
{
    stroke(p, arc(centre, radius, startDegrees, endDegrees), paint, width);
}

// A framed screen on a small base.
void displayFrame(QPainter &painter, const NimbEmblemTone &tone);
// A sheet of paper with a folded top-right corner.
void foldedSheet(QPainter &painter, const NimbEmblemTone &tone);
// A shield split down the middle into two halves with a 2.6-unit gap.
void splitShield(QPainter &painter, const NimbEmblemTone &tone);

} // namespace NimbFlatDraw
