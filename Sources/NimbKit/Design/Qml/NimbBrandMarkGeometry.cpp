/*
 * Holds the corner points of three facets and paints them scaled to a rectangle. vectorMarkImage()
 * prepares a clear square image and hands it to drawVectorMark(), which walks allPieces(). The
 * gradients span the whole mark, not one facet, so the shading runs on from facet to facet.
 */
#include "NimbBrandMarkGeometry.h"

#include <QLinearGradient>
#include <QPainterPath>

#include <algorithm>

namespace NimbBrandMarkGeometry {

const Piece &topRightPiece()
{
    static const Piece piece
        = { QPointF(31.95, 3.93), QPointF(46.21, 12.7), QPointF(46.21, 28.72), QPointF(60.73, 37.39),
              QPointF(49.34, 43.59), QPointF(34.02, 34.57), QPointF(34.07, 18.85), QPointF(20.96, 10.63) };
    return piece;
}

const Piece &leftPiece()
{
    static const Piece piece
        = { QPointF(17.69, 12.39), QPointF(29.83, 19.8), QPointF(29.83, 34.67), QPointF(13.65, 44.25),
              QPointF(13.71, 59.01), QPointF(1.81, 51.66), QPointF(1.86, 38.05), QPointF(17.69, 28.47) };
    return piece;
}

const Piece &bottomRightPiece()
{
    static const Piece piece
        = { QPointF(31.95, 38.1), QPointF(48.48, 47.98), QPointF(62.19, 40.27), QPointF(62.19, 51.66),
              QPointF(48.08, 60.07), QPointF(31.9, 50.8), QPointF(16.28, 59.62), QPointF(16.33, 47.27) };
    return piece;
}

const QList<Piece> &allPieces()
{
    static const QList<Piece> pieces = { topRightPiece(), leftPiece(), bottomRightPiece() };
    return pieces;
}

void drawVectorMark(QPainter &painter, qreal w, qreal h)
{
    QLinearGradient silver(0, 0, w, h);
    silver.setColorAt(0, QColor(255, 255, 255));
    silver.setColorAt(0.55, QColor(238, 241, 246));
    silver.setColorAt(1, QColor(195, 202, 216));
    QLinearGradient light(0, h, w, 0);
    // The band is clear up to 0.3, strongest at 0.5 and clear again from 0.7. Its ends are white
    // at alpha 0, so only the opacity fades.
    light.setColorAt(0.3, QColor(255, 255, 255, 0));
    light.setColorAt(0.5, QColor::fromRgbF(1, 1, 1, 0.55f));
    light.setColorAt(0.7, QColor(255, 255, 255, 0));

    // Width and height scale separately: at 128 x 64, sx is 2 and sy is 1, so the point (31.95,
    // 3.93) lands on (63.9, 3.93).
    const qreal sx = w / viewBoxSize;
    const qreal sy = h / viewBoxSize;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const Piece &piece : allPieces()) {
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        path.moveTo(piece[0].x() * sx, piece[0].y() * sy);
        for (size_t i = 1; i < piece.size(); ++i)
            path.lineTo(piece[i].x() * sx, piece[i].y() * sy);
        path.closeSubpath();
        painter.fillPath(path, silver);
        // Must follow the silver, which is opaque and would hide the band.
        painter.fillPath(path, light);
    }
    painter.restore();
}

QImage vectorMarkImage(int pixels)
{
    const int n = std::max(pixels, 1);
    QImage image(n, n, QImage::Format_ARGB32_Premultiplied);
    // The facets leave parts of the square uncovered, and a new QImage's pixels are undefined
    // until they are filled.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawVectorMark(painter, n, n);
    return image;
}

} // namespace NimbBrandMarkGeometry
