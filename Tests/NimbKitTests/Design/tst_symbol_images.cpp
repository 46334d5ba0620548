// The line symbols: the path reader (absolute M/L/Q/C/A/Z, arcs turned into
// curves, bad strings refused), every symbol of the table read, the images the
// "nimbsymbol" provider draws (colour, pen width, filled or lines, unknown and
// bad ids transparent) and NimbSymbol on a window at twice the pixel density:
// the picture on screen is the provider's image at the window's pixels, and an
// unknown name draws nothing. Any QML warning fails the test.
#include "NimbKitQml.h"
#include "NimbSymbolImageProvider.h"
#include "NimbTestMain.h"
#include "ViewsTestSupport.h"

#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using ViewsTestSupport::QmlWarningRecorder;

namespace {

// Compares the four edges with an absolute tolerance, since arcs turned into curves miss the exact
// extent by a little. The "ring" row needs it too: its arc ends at x 12.01, which puts the left
// edge near 3.005 instead of 3.
bool near(const QRectF &a, const QRectF &b)
{
    const double e = 0.02;
    return std::abs(a.left() - b.left()) < e && std::abs(a.top() - b.top()) < e && std::abs(a.right() - b.right()) < e
        && std::abs(a.bottom() - b.bottom()) < e;
}

QString describe(const QRectF &r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The pixel of an image `pixels` square under a point of the 24-point grid.
QColor at(const QImage &image, QPointF grid)
{
    // Only the width sets the scale, so the image must be square. At 48 pixels the scale is 2, and
    // the point (10, 17.4) reads pixel (20, 34).
    const double scale = image.width() / 24.0;
    return image.pixelColor(int(grid.x() * scale), int(grid.y() * scale));
}

// An image without pixels passes as well, so a caller has to check the size first, as
// refusesBadIds() does.
bool allTransparent(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() != 0)
                return false;
    return true;
}

} // namespace

class TestSymbolImages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void readsPaths_data();
    void readsPaths();
    void everySymbolReads();
    void drawsImages_data();
    void drawsImages();
    void refusesBadIds_data();
    void refusesBadIds();
    void sourcesNameTheLook_data();
    void sourcesNameTheLook();
    void symbolsShowTheImageAtTheWindowsPixels();

private:
    // Both stay empty until the last test fills them, and they outlive that test's local objects.
    // The window is declared second and so is destroyed before the engine.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
};

void TestSymbolImages::initTestCase()
{
    // Installed once, ahead of the first test, so that cleanup() can read the warnings of every
    // test.
    QmlWarningRecorder::install();
}

void TestSymbolImages::cleanup()
{
    const QStringList warnings = QmlWarningRecorder::warnings();
    // Cleared before the check, because a failing QVERIFY2 returns at once and the old warnings
    // would then fail every later test too.
    QmlWarningRecorder::warnings().clear();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

// Each row gives a path string, whether it can be read, its bounds and its element count. For
// refused strings the last two are fillers, as readsPaths() returns before it looks at them.
void TestSymbolImages::readsPaths_data()
{
    QTest::addColumn<QString>("svg");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QRectF>("bounds");
    QTest::addColumn<int>("elements"); // -1: not compared (curves)

    QTest::newRow("lines") << u"M6 9 L12 15 L18 9"_s << true << QRectF(6, 9, 12, 6) << 3;
    QTest::newRow("repeated pairs after M draw lines") << u"M0 0 1 1 2 0"_s << true << QRectF(0, 0, 2, 1) << 3;
    QTest::newRow("commas, signs, exponents") << u"M-1,2.5L1e1,-.5"_s << true << QRectF(-1, -0.5, 11, 3) << 2;
    // Six elements: the move, two lines and the line that Z adds back to the start make four, then
    // the second figure's move and line.
    QTest::newRow("closed, then a new figure")
        << u"M3 5 L21 5 L21 19 Z M12 12 L18 12"_s << true << QRectF(3, 5, 18, 14) << 6;
    // The bounds are those of the curve itself, not of its control point at x 3: halfway along, x
    // is 6/4 + 3/2 + 6/4 = 4.5.
    QTest::newRow("quadratic") << u"M6 8 Q3 12 6 16"_s << true << QRectF(4.5, 8, 1.5, 8) << -1;
    // Halfway along, x is (12 + 3 * 7.5 + 3 * 7.5 + 12) / 8 = 8.625, the curve's leftmost point.
    QTest::newRow("cubic") << u"M12 3 C7.5 7 7.5 17 12 21"_s << true << QRectF(8.625, 3, 3.375, 18) << -1;
    // Nearly whole circles, as the symbols draw rings.
    QTest::newRow("ring") << u"M12 3 A9 9 0 1 0 12.01 3 Z"_s << true << QRectF(3, 3, 18, 18) << -1;
    // Half circles: the sweep flag picks the side.
    QTest::newRow("half circle over the top") << u"M4 12 A8 8 0 0 1 20 12"_s << true << QRectF(4, 4, 16, 8) << -1;
    QTest::newRow("half circle under the bottom") << u"M4 12 A8 8 0 0 0 20 12"_s << true << QRectF(4, 12, 16, 8) << -1;
    // A quarter from the top to the right: the large-arc flag picks the centre.
    QTest::newRow("small arc") << u"M12 4 A8 8 0 0 1 20 12"_s << true << QRectF(12, 4, 8, 8) << -1;
    // Same ends as the small arc, but the centre is now (20, 4) instead of (12, 12), so the circle
    // spans x 12 to 28 and y -4 to 12.
    QTest::newRow("large arc") << u"M12 4 A8 8 0 1 1 20 12"_s << true << QRectF(12, -4, 16, 16) << -1;
    // The ends lie 16 apart, which a radius of 1 cannot span. Both radii grow to 8, and the result
    // equals the half circle over the top.
    QTest::newRow("radii too small grow to reach") << u"M4 12 A1 1 0 0 1 20 12"_s << true << QRectF(4, 4, 16, 8) << -1;
    // The turn of 90 degrees stands the long radius upright, so the half ellipse is 16 high and
    // only 4 wide.
    QTest::newRow("rotated ellipse") << u"M12 4 A8 4 90 0 1 12 20"_s << true << QRectF(12, 4, 4, 16) << -1;

    QTest::newRow("relative commands") << u"m0 0 l1 1"_s << false << QRectF() << 0;
    QTest::newRow("other commands") << u"M0 0 H5"_s << false << QRectF() << 0;
    QTest::newRow("a missing number") << u"M0 0 L1"_s << false << QRectF() << 0;
    QTest::newRow("numbers before any command") << u"5 5"_s << false << QRectF() << 0;
    // Z leaves no command that loose numbers could repeat, unlike the pairs after M above.
    QTest::newRow("numbers after Z") << u"M0 0 L1 1 Z 2 2"_s << false << QRectF() << 0;
    QTest::newRow("not a number") << u"M0 x"_s << false << QRectF() << 0;
}

void TestSymbolImages::readsPaths()
{
    QFETCH(QString, svg);
    QFETCH(bool, read);
    QFETCH(QRectF, bounds);
    QFETCH(int, elements);

    const auto path = NimbSymbolPaths::parse(svg);
    QCOMPARE(path.has_value(), read);
    // A refused string holds no path, so the function must return before the dereferences below.
    if (!read)
        return;
    QVERIFY2(near(path->boundingRect(), bounds), qPrintable(describe(path->boundingRect())));
    if (elements >= 0)
        QCOMPARE(path->elementCount(), elements);
}

void TestSymbolImages::everySymbolReads()
{
    const QStringList names = NimbSymbolPaths::names();
    // Without a name known to be in the table, an empty list would pass the loop with nothing
    // checked.
    QVERIFY(names.contains(u"globe"_s));
    for (const QString &name : names) {
        const NimbSymbolPaths::Symbol *symbol = NimbSymbolPaths::find(name);
        QVERIFY2(symbol && !symbol->path.isEmpty(), qPrintable(name));
        // Every drawing stays on its grid (a pen's half width past the edge at most).
        QVERIFY2(QRectF(-1, -1, 26, 26).contains(symbol->path.boundingRect()),
            qPrintable(name + describe(symbol->path.boundingRect())));
    }
}

// An id is name/colour/pen: the colour is hex with alpha first, and the pen width is in units of
// the 24-point grid, whatever the pixel size.
void TestSymbolImages::drawsImages_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<QPointF>("probe"); // on the 24-point grid
    QTest::addColumn<QColor>("expected"); // alpha 0: nothing there

    const QColor none(0, 0, 0, 0);
    QTest::newRow("line in its colour") << u"checkmark/ffff0000/1.5"_s << 48 << QPointF(10, 17.4) << QColor(Qt::red);
    QTest::newRow("beside the line") << u"checkmark/ffff0000/1.5"_s << 48 << QPointF(12, 4) << none;
    QTest::newRow("ring") << u"circle/ff00ff00/1.5"_s << 96 << QPointF(3, 12.2) << QColor(Qt::green);
    QTest::newRow("inside a ring") << u"circle/ff00ff00/1.5"_s << 96 << QPointF(12, 12) << none;
    QTest::newRow("inside a filled symbol") << u"play.fill/ffffffff/1.5"_s << 48 << QPointF(10, 12) << QColor(Qt::white);
    QTest::newRow("inside a symbol of lines") << u"play.rectangle.fill/ffffffff/1.5"_s << 48 << QPointF(6, 12) << none;
    // The pen's width: 1.2 points beside the cross's stroke.
    QTest::newRow("wide pen reaches") << u"xmark/ffffffff/3"_s << 96 << QPointF(8.85, 7.15) << QColor(Qt::white);
    // The probe's coordinates differ by 1.7, which puts it 1.7 / √2 = 1.2 from the diagonal. A pen
    // of 3 reaches 1.5 to each side and covers it, a pen of 1.5 reaches only 0.75.
    QTest::newRow("narrow pen does not") << u"xmark/ffffffff/1.5"_s << 96 << QPointF(8.85, 7.15) << none;
    QTest::newRow("round caps past the end") << u"xmark/ffffffff/3"_s << 96 << QPointF(5.2, 5.2) << QColor(Qt::white);
    // The alpha 80 is hex for 128. Two strokes painted one over the other would reach about 192
    // where they cross, so the symbol has to be painted as one shape.
    QTest::newRow("half transparent")
        << u"xmark/800000ff/3"_s << 96 << QPointF(12, 12) << QColor(0, 0, 255, 128);
}

void TestSymbolImages::drawsImages()
{
    QFETCH(QString, id);
    QFETCH(int, pixels);
    QFETCH(QPointF, probe);
    QFETCH(QColor, expected);

    NimbSymbolImageProvider provider;
    QSize size;
    const QImage image = provider.requestImage(id, &size, QSize(pixels, pixels));
    QCOMPARE(image.size(), QSize(pixels, pixels));
    QCOMPARE(size, image.size());
    const QColor got = at(image, probe);
    // A few steps of slack per channel cover the rounding of colours stored multiplied by their
    // alpha.
    const auto close = [](int a, int b) { return std::abs(a - b) <= 3; };
    QVERIFY2(close(got.alpha(), expected.alpha()), qPrintable(got.name(QColor::HexArgb)));
    // A fully transparent pixel has no meaningful colour, so for those rows the alpha alone
    // decides.
    if (expected.alpha() != 0)
        QVERIFY2(close(got.red(), expected.red()) && close(got.green(), expected.green())
                && close(got.blue(), expected.blue()),
            qPrintable(got.name(QColor::HexArgb)));
}

void TestSymbolImages::refusesBadIds_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QSize>("size");

    QTest::newRow("unknown name") << u"no.such.symbol/ffffffff/1.5"_s << QSize(20, 20) << QSize(20, 20);
    QTest::newRow("bad colour") << u"circle/zz/1.5"_s << QSize(20, 20) << QSize(20, 20);
    QTest::newRow("bad pen") << u"circle/ffffffff/wide"_s << QSize(20, 20) << QSize(20, 20);
    // A pen that reads as a number can still be refused for its range.
    QTest::newRow("pen wider than the grid") << u"circle/ffffffff/100"_s << QSize(20, 20) << QSize(20, 20);
    QTest::newRow("missing parts") << u"circle"_s << QSize(20, 20) << QSize(20, 20);
    QTest::newRow("extra parts") << u"circle/ffffffff/1.5/x"_s << QSize(20, 20) << QSize(20, 20);
    // Each side is cut to 1024. At four bytes a pixel, the requested size would take 40 GB.
    QTest::newRow("huge size is bounded") << u"nothing/ffffffff/1.5"_s << QSize(100000, 100000) << QSize(1024, 1024);
}

// A bad id still gives an image of the wanted size, with that size reported. A null image would
// make Qt Quick log a failed load, and warnings fail these tests.
void TestSymbolImages::refusesBadIds()
{
    QFETCH(QString, id);
    QFETCH(QSize, requested);
    QFETCH(QSize, size);

    NimbSymbolImageProvider provider;
    QSize reported;
    const QImage image = provider.requestImage(id, &reported, requested);
    QCOMPARE(image.size(), size);
    QCOMPARE(reported, size);
    // Means something only after the size check above, since an empty image would pass it.
    QVERIFY(allTransparent(image));
}

// The expected pens all fit lineWidth * 18 / size: 2 * 18 / 12 = 3, 2 * 18 / 24 = 1.5 and 2.4 * 18
// / 16 = 2.7. A larger symbol thus gets a thinner pen on the grid, which scaling then brings back
// to the same width on screen.
void TestSymbolImages::sourcesNameTheLook_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<double>("size");
    QTest::addColumn<double>("lineWidth");
    QTest::addColumn<QString>("source");

    QTest::newRow("white") << u"globe"_s << QColor(Qt::white) << 12.0 << 2.0 << u"image://nimbsymbol/globe/ffffffff/3"_s;
    // The lines keep their width in points at every size.
    QTest::newRow("twice the size")
        << u"globe"_s << QColor(Qt::white) << 24.0 << 2.0 << u"image://nimbsymbol/globe/ffffffff/1.5"_s;
    QTest::newRow("translucent red")
        << u"xmark"_s << QColor(255, 0, 0, 128) << 16.0 << 2.4 << u"image://nimbsymbol/xmark/80ff0000/2.7"_s;
    // An empty source means no image is requested at all, so an unknown name never reaches the
    // provider.
    QTest::newRow("unknown name") << u"no.such.symbol"_s << QColor(Qt::white) << 12.0 << 2.0 << QString();
    QTest::newRow("no name") << QString() << QColor(Qt::white) << 12.0 << 2.0 << QString();
}

void TestSymbolImages::sourcesNameTheLook()
{
    QFETCH(QString, name);
    QFETCH(QColor, color);
    QFETCH(double, size);
    QFETCH(double, lineWidth);
    QFETCH(QString, source);

    NimbSymbols symbols;
    QCOMPARE(symbols.source(name, color, size, lineWidth), source);
    // has() and source() must agree: a name has a source exactly when the table knows it.
    QCOMPARE(symbols.has(name), !source.isEmpty());
}

void TestSymbolImages::symbolsShowTheImageAtTheWindowsPixels()
{
    m_engine = std::make_unique<QQmlEngine>();
    // Must come before the component is compiled, as its source imports NimbKit.
    NimbKitQml::registerTypes(m_engine.get());
    m_window = std::make_unique<QQuickWindow>();
    m_window->setColor(Qt::black);
    m_window->resize(200, 100);
    m_window->show();
    // Until the window is exposed, the pixel ratio may not be settled and there may be nothing to
    // grab.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    const qreal ratio = m_window->effectiveDevicePixelRatio();
    // The pixel numbers below, such as 40, 400 x 200 and the offset 20, hold only for this ratio,
    // so any other stops the test here.
    QCOMPARE(ratio, 2.0); // the test runs at twice the density

    QQmlComponent component(m_engine.get());
    component.setData("import QtQuick\nimport NimbKit\n"
                      "Item {\n"
                      "  NimbSymbol { objectName: 'known'; x: 10; y: 10; name: 'gearshape.fill'; size: 20;"
                      "    color: '#ff8000'; lineWidth: 2 }\n"
                      "  NimbSymbol { objectName: 'unknown'; x: 50; y: 10; name: 'no.such.symbol'; size: 20 }\n"
                      "}\n",
        QUrl(QStringLiteral("qrc:/symbols-test.qml")));
    // This pointer owns the QML tree. Setting the parent item below only places the root in the
    // window's scene and passes no ownership, so the tree is deleted when the function ends, with
    // window and engine still alive.
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto *root = qobject_cast<QQuickItem *>(object.get());
    root->setParentItem(m_window->contentItem());
    QQuickItem *known = ViewsTestSupport::itemNamed(m_window.get(), "known");
    QQuickItem *unknown = ViewsTestSupport::itemNamed(m_window.get(), "unknown");
    QVERIFY(known && unknown);
    QCOMPARE(known->property("known").toBool(), true);
    QCOMPARE(unknown->property("known").toBool(), false);
    QCOMPARE(known->size(), QSizeF(20, 20));

    // The image may load after the item is created, so this runs the event loop until the picture
    // is ready. An earlier grab could show plain black.
    QTRY_VERIFY(known->childItems().size() == 1 && known->childItems().first()->property("status").toInt() == 1); // Image.Ready
    const QImage shot = m_window->grabWindow().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(shot.size(), QSize(400, 200));

    // The symbol on screen is its image drawn at 40 device pixels over the black.
    QImage expected(40, 40, QImage::Format_ARGB32_Premultiplied);
    // The same black as the window, so that half-covered edge pixels blend alike in both pictures.
    expected.fill(Qt::black);
    {
        // The block ends the painter before the pixels are read. The id must match what the QML
        // item asks for: '#ff8000' with full alpha is ffff8000, and the pen is 2 * 18 / 20 = 1.8.
        QPainter painter(&expected);
        painter.drawImage(0, 0,
            NimbSymbolImageProvider::imageFor(u"gearshape.fill/ffff8000/1.8"_s, 40));
    }
    int worst = 0, lit = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            // The item sits at (10, 10) points, which is pixel (20, 20) at twice the density.
            const QColor want = expected.pixelColor(x, y), got = shot.pixelColor(20 + x, 20 + y);
            worst = std::max({worst, std::abs(want.red() - got.red()), std::abs(want.green() - got.green()),
                std::abs(want.blue() - got.blue())});
            // Counts the bright orange pixels. Two black pictures would match perfectly, so the
            // comparison needs proof that something was drawn.
            lit += got.red() > 200 ? 1 : 0;
        }
    }
    QVERIFY2(lit > 100, qPrintable(QString::number(lit)));
    // The scene graph and QPainter may blend edges slightly differently, so each channel may be
    // off by up to 24, at any pixel.
    QVERIFY2(worst <= 24, qPrintable(QString::number(worst)));

    // The unknown name: nothing but the window's black.
    for (int y = 20; y < 60; ++y)
        for (int x = 100; x < 140; ++x)
            QCOMPARE(shot.pixel(x, y), qRgb(0, 0, 0));
}

// Windows and QML items need a running QGuiApplication, unlike the picker's test, which uses the
// main without a GUI.
NIMB_TEST_GUI_MAIN(TestSymbolImages)
#include "tst_symbol_images.moc"
