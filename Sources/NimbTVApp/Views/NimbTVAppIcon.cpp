/*
 * Draws the application icon in code, once per listed size instead of scaling one picture, so that
 * the emblem's margins fall on whole pixels at each size.
 */
#include "NimbTVAppIcon.h"

#include "NimbEmblemRenderer.h"
#include "NimbProductPalette.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace NimbTVAppIcon {

const QList<int> &sizes()
{
    static const QList<int> list = { 16, 22, 24, 32, 48, 64, 128, 256 };
    return list;
}

QImage tile(int pixels)
{
    // Zero or a negative size gives a one-pixel image, as a painter cannot work on an empty one.
    const int n = std::max(pixels, 1);
    QImage image(n, n, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    const NimbPalette::GroundStops ground = NimbPalette::groundStops(NimbProductPalette::deepIndigo);
    QLinearGradient gradient(0, 0, n, n);
    gradient.setColorAt(0, ground.topLeft);
    gradient.setColorAt(0.5, ground.middle);
    gradient.setColorAt(1, ground.bottomRight);
    QPainterPath square;
    const qreal radius = n * 0.22;
    square.addRoundedRect(QRectF(0, 0, n, n), radius, radius);
    painter.fillPath(square, gradient);

    // The emblem on a layer of its own: its holes show the tile through.
    int side = int(std::lround(n * 0.86));
    // An odd remainder cannot be split evenly. For n = 22, 18.92 rounds to 19 and leaves 3, so the
    // side becomes 20 and the margin 1; for n = 16 the side is 14 and the margin 1 without a step.
    if ((n - side) % 2 != 0)
        ++side; // whole-pixel margins keep small sizes sharp
    const int margin = (n - side) / 2;
    painter.drawImage(QPoint(margin, margin), NimbEmblemRenderer::renderImage(NimbAppIdentity::nimbTV, side));
    return image;
}

QIcon icon()
{
    QIcon icon;
    for (const int n : sizes())
        icon.addPixmap(QPixmap::fromImage(tile(n)));
    return icon;
}

} // namespace NimbTVAppIcon
