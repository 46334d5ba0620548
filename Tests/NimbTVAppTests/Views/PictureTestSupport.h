#pragma once
// Shared by the window tests that play a real stream: whether the picture in
// a window really moves, and which colour a solid-colour station shows.

#include <QColor>
#include <QImage>
#include <QQuickWindow>
#include <QRect>
#include <QSet>
#include <QTest>

#include <cstdlib>
#include <functional>

namespace PictureTestSupport {

// True when the picture inside `rect()` of `window` (in scene coordinates)
// changes between two grabs a moment apart and has some colours: frames
// arrive and are drawn (a frozen or black picture does not). Tries for about
// five seconds; an empty rect counts as no picture.
inline bool pictureMoves(QQuickWindow *window, const std::function<QRect()> &rect)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        const QRect area = rect();
        if (area.isEmpty())
            return false;
        const QImage first = window->grabWindow().copy(area);
        QTest::qWait(250);
        const QImage second = window->grabWindow().copy(area);
        QSet<QRgb> colours;
        for (int y = 0; y < second.height(); y += 4)
            for (int x = 0; x < second.width(); x += 4)
                colours.insert(second.pixel(x, y));
        if (colours.size() > 12 && first != second)
            return true;
    }
    return false;
}

// The mean colour of a 17 × 17 square around `centre` (the part inside the image).
inline QColor meanColour(const QImage &image, const QPoint &centre)
{
    qint64 r = 0, g = 0, b = 0, n = 0;
    for (int y = centre.y() - 8; y <= centre.y() + 8; ++y)
        for (int x = centre.x() - 8; x <= centre.x() + 8; ++x)
            if (image.rect().contains(x, y)) {
                const QColor c = image.pixelColor(x, y);
                r += c.red();
                g += c.green();
                b += c.blue();
                ++n;
            }
    return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
}

// Sum of the channel differences: a solid colour through H.264 and back stays
// within about 40 of itself; distinct station colours are hundreds apart.
inline int colourDistance(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

} // namespace PictureTestSupport
