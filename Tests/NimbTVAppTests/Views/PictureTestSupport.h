#pragma once
// Shared by the window tests that play a real stream: whether the picture in
// a window really moves.

#include <QImage>
#include <QQuickWindow>
#include <QRect>
#include <QSet>
#include <QTest>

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

} // namespace PictureTestSupport
