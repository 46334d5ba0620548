// The brand mark and the emblem view under Xvfb: the "emblem" image
// provider's ids, NimbAppEmblem's frame and image, NimbBrandMark's three
// styles (the running application's emblem, or the suite's vector mark when
// this is no suite application), and NimbTV's icon tile. Any QML warning
// fails the test.
#include "NimbBrandMarkGeometry.h"
#include "NimbEmblemImageProvider.h"
#include "NimbEmblemRenderer.h"
#include "NimbTVAppIcon.h"
#include "NimbTVViews.h"
#include "NimbTestMain.h"
#include "ViewsTestSupport.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

namespace {

// Draws the marks for real and judges them by pixels as well as by properties. Provider, vector
// mark and icon tile are called directly and their images sampled, while the QML items are loaded
// into one shown window, waited for until their image is ready, and then grabbed. Engine and
// window live for the whole run; component and item belong to a single row and are removed in
// cleanup, which also turns recorded QML warnings into failures. The helpers here compare pixels;
// an image without any pixels counts as transparent.
bool isTransparent(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

// Converts a point on the emblem's drawing canvas to the scene and uses the result directly as a
// pixel index. That holds while the grab has one pixel per scene unit.
QColor emblemPixel(const QImage &grab, QQuickItem *item, QPointF canvas)
{
    const QPointF at = ViewsTestSupport::emblemScenePoint(item, canvas);
    return grab.pixelColor(int(at.x()), int(at.y()));
}

// The largest difference in any one channel, alpha left out. White against the ground 0x182356
// (24, 35, 86) gives 231, from red. A limit on this value thus bounds all three channels at once.
int distance(const QColor &a, const QColor &b)
{
    return std::max({ std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue()) });
}

} // namespace

class TestBrandMark : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void providerIds_data();
    void providerIds();
    void suiteMarkFacets();
    void appEmblemFrame();
    void brandMarkStyles_data();
    void brandMarkStyles();
    void emblemShowsTheGroundThroughTheScreen();
    void iconTile_data();
    void iconTile();

private:
    QQuickItem *load(const QByteArray &qml);

    // Must outlive the component and the items created from it, so cleanupTestCase resets it after
    // the window.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QQmlComponent> m_component;
    // Owned by the test and deleted in cleanup. A test row calls load once, because a second call
    // would overwrite this pointer without deleting the first item.
    QQuickItem *m_item = nullptr;
};

// Runs once before the tests. The recorder goes in before the engine exists, so warnings from type
// registration are caught too. The window has to be exposed before any test waits for a frame,
// since an unexposed one may never render.
void TestBrandMark::initTestCase()
{
    ViewsTestSupport::QmlWarningRecorder::install();
    m_engine = std::make_unique<QQmlEngine>();
    NimbTVViews::registerTypes(m_engine.get());
    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(240, 160);
    m_window->setColor(QColor(0x182356)); // the window's ground
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

// Runs after each row, also after a failed one. The item goes before its component, and the
// desktop file name is emptied so that a row running as nimbtv does not affect the next. Warnings
// are checked last, which includes any raised while the item was being destroyed.
void TestBrandMark::cleanup()
{
    delete m_item;
    m_item = nullptr;
    m_component.reset();
    QGuiApplication::setDesktopFileName(QString());
    QVERIFY2(ViewsTestSupport::QmlWarningRecorder::warnings().isEmpty(),
        qPrintable(ViewsTestSupport::QmlWarningRecorder::warnings().join(QLatin1Char('\n'))));
}

void TestBrandMark::cleanupTestCase()
{
    m_window.reset();
    m_engine.reset();
    ViewsTestSupport::QmlWarningRecorder::uninstall();
}

// Builds an item from a snippet, adding the imports so that callers pass only the element itself.
// Failure aborts the whole run with qFatal, because callers use the returned pointer without
// checking it.
QQuickItem *TestBrandMark::load(const QByteArray &qml)
{
    m_component = std::make_unique<QQmlComponent>(m_engine.get());
    m_component->setData("import QtQuick\nimport NimbKit\n" + qml, QUrl(QStringLiteral("qrc:/test/Mark.qml")));
    if (!m_component->isReady())
        qFatal("%s", qPrintable(m_component->errorString()));
    m_item = qobject_cast<QQuickItem *>(m_component->create());
    if (!m_item)
        qFatal("no item");
    // Puts the item into the window's scene so that it is rendered. This sets the visual parent
    // only; ownership stays with the test.
    m_item->setParentItem(m_window->contentItem());
    // The offset leaves bare ground around the item; even the largest one here, 56 units, ends at
    // 76 and fits the 240 by 160 window.
    m_item->setPosition(QPointF(20, 20));
    return m_item;
}

// An id is a name, a size in points and an optional flag, and the image has two pixels per point:
// 24 gives 48, and 10.25 gives 20.5, taken up to 21. A malformed id answers a transparent 1 by 1
// image, while a well-formed id with an unknown name keeps its full size but stays transparent.
void TestBrandMark::providerIds_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("drawn");
    QTest::newRow("emblem at 24 pt is 48 px") << QStringLiteral("nimbtv/24") << 48 << true;
    QTest::newRow("template") << QStringLiteral("nimbtv/24/tpl") << 48 << true;
    QTest::newRow("fractional size") << QStringLiteral("nimbcadra/10.25") << 21 << true;
    QTest::newRow("small size keeps 16 px") << QStringLiteral("nimbtv/4") << 20 << true;
    QTest::newRow("suite mark") << QStringLiteral("suite/22") << 44 << true;
    // Names are matched case-sensitively, so this one is unknown although its size is valid.
    QTest::newRow("unknown raw id") << QStringLiteral("NimbTV/24") << 48 << false;
    QTest::newRow("no size") << QStringLiteral("nimbtv") << 1 << false;
    QTest::newRow("size not a number") << QStringLiteral("nimbtv/big") << 1 << false;
    // Parses as a number, so it is the range check that has to turn it down.
    QTest::newRow("size out of range") << QStringLiteral("nimbtv/1e9") << 1 << false;
    QTest::newRow("negative size") << QStringLiteral("nimbtv/-3") << 1 << false;
    QTest::newRow("unknown flag") << QStringLiteral("nimbtv/24/big") << 1 << false;
    QTest::newRow("path tricks") << QStringLiteral("../nimbtv/24") << 1 << false;
}

void TestBrandMark::providerIds()
{
    QFETCH(QString, id);
    QFETCH(int, pixels);
    QFETCH(bool, drawn);
    NimbEmblemImageProvider provider;
    QSize size;
    const QImage image = provider.requestImage(id, &size, QSize());
    QCOMPARE(image.size(), QSize(pixels, pixels));
    QCOMPARE(size, image.size());
    QCOMPARE(!isTransparent(image), drawn);
    // Covers the plain id and the tpl one; the row with the unknown flag shares the prefix but is
    // not drawn. Both must equal the direct 48 px render, so the tpl flag may not change a pixel.
    if (drawn && id.startsWith(QLatin1String("nimbtv/24")))
        QVERIFY(image == NimbEmblemRenderer::renderImage(NimbAppIdentity::nimbTV, 48));
}

void TestBrandMark::suiteMarkFacets()
{
    // Inside each facet silver, opaque; the gaps between them clear.
    const QImage mark = NimbBrandMarkGeometry::vectorMarkImage(128);
    const QList<QPointF> inside = { QPointF(40, 20), QPointF(10, 45), QPointF(48, 54) };
    for (const QPointF &p : inside) {
        // Points are given on a 64-unit canvas, so at 128 px each coordinate doubles: (40, 20) is
        // read at pixel (80, 40). Silver here means a red of at least 180 and a blue no lower than
        // red, which rules out warm tints.
        const QColor c = mark.pixelColor(int(p.x() * 2), int(p.y() * 2));
        QVERIFY2(c.alpha() == 255 && c.red() >= 180 && c.blue() >= c.red(), qPrintable(c.name(QColor::HexArgb)));
    }
    for (const QPointF &p : { QPointF(32, 36.5), QPointF(5, 10), QPointF(60, 62) })
        QCOMPARE(qAlpha(mark.pixel(int(p.x() * 2), int(p.y() * 2))), 0);
    QCOMPARE(NimbBrandMarkGeometry::allPieces().size(), 3);
    // The order of the pieces matters to this check, not just their number.
    QCOMPARE(NimbBrandMarkGeometry::allPieces().first(), NimbBrandMarkGeometry::topRightPiece());
}

void TestBrandMark::appEmblemFrame()
{
    QQuickItem *view = load("NimbAppEmblem { app: \"nimbtv\"; size: 24 }");
    QCOMPARE(view->width(), 24.0);
    QCOMPARE(view->height(), 24.0);
    auto *image = view->findChild<QQuickItem *>(QStringLiteral("appEmblemImage"));
    QVERIFY(image);
    QTRY_COMPARE(image->property("status").toInt(), 1); // Image.Ready, drawn at once
    QCOMPARE(image->size(), QSizeF(24, 24));
    QCOMPARE(image->property("source").toUrl(), QUrl(QStringLiteral("image://emblem/nimbtv/24")));
    // The image behind the frame has twice the pixels.
    QCOMPARE(image->property("sourceSize").toSize(), QSize(48, 48));
    // On a display with one pixel per unit the 48 px image is halved into 24, so filtering is
    // needed for clean edges.
    QVERIFY(image->property("smooth").toBool());
    QVERIFY(image->property("mipmap").toBool());
}

// The desktop file name stands for the running application. With style currentApp, nimbtv selects
// that emblem and an empty name the suite mark. The suite row also runs as nimbtv, to show that
// its fixed style ignores the name.
void TestBrandMark::brandMarkStyles_data()
{
    QTest::addColumn<QString>("desktopName");
    QTest::addColumn<QByteArray>("qml");
    QTest::addColumn<QString>("expectedSource");
    QTest::newRow("app") << QString() << QByteArray("NimbBrandMark { size: 40; style: \"app\"; app: \"nimbcadra\" }")
                         << QStringLiteral("image://emblem/nimbcadra/40");
    QTest::newRow("current app, running as NimbTV")
        << QStringLiteral("nimbtv") << QByteArray("NimbBrandMark { size: 22; style: \"currentApp\" }")
        << QStringLiteral("image://emblem/nimbtv/22");
    QTest::newRow("current app, not a suite member")
        << QString() << QByteArray("NimbBrandMark { size: 22; style: \"currentApp\" }")
        << QStringLiteral("image://emblem/suite/22");
    QTest::newRow("suite") << QStringLiteral("nimbtv")
                           << QByteArray("NimbBrandMark { size: 30; style: \"quenvarSuite\" }")
                           << QStringLiteral("image://emblem/suite/30");
    QTest::newRow("unknown app draws nothing")
        << QString() << QByteArray("NimbBrandMark { size: 40; style: \"app\"; app: \"nosuchapp\" }")
        << QStringLiteral("image://emblem/nosuchapp/40");
}

void TestBrandMark::brandMarkStyles()
{
    QFETCH(QString, desktopName);
    QFETCH(QByteArray, qml);
    QFETCH(QString, expectedSource);
    // Set before load, so the name is already in place when the mark is created.
    QGuiApplication::setDesktopFileName(desktopName);
    QQuickItem *mark = load(qml);
    auto *emblem = mark->findChild<QQuickItem *>(QStringLiteral("brandMarkEmblem"));
    auto *suite = mark->findChild<QQuickItem *>(QStringLiteral("brandMarkSuite"));
    QVERIFY(emblem && suite);
    // Both children exist in each style and exactly one is visible; the expected address decides
    // which one is examined.
    const bool showsSuite = expectedSource.contains(QLatin1String("/suite/"));
    QCOMPARE(suite->isVisible(), showsSuite);
    QCOMPARE(emblem->isVisible(), !showsSuite);
    QQuickItem *shown = showsSuite ? suite : emblem->findChild<QQuickItem *>(QStringLiteral("appEmblemImage"));
    QCOMPARE(shown->property("source").toUrl(), QUrl(expectedSource));
    // Holds for the unknown app as well: the provider answers a transparent image rather than an
    // error, so the status still becomes ready.
    QTRY_COMPARE(shown->property("status").toInt(), 1);
    QCOMPARE(mark->width(), shown->width());

    // What the window shows: something drawn, except for an unknown app.
    QSignalSpy framed(m_window.get(), &QQuickWindow::frameSwapped);
    m_window->update();
    QVERIFY(framed.wait(2000));
    const QImage grab = m_window->grabWindow();
    const QRect area = mark->mapRectToScene(QRectF(0, 0, mark->width(), mark->height())).toRect();
    int differing = 0;
    // QRect's bottom and right are the last pixels inside the area, hence the inclusive loops.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            differing += distance(grab.pixelColor(x, y), QColor(0x182356)) > 24 ? 1 : 0;
    // An unknown app must leave the ground untouched. Otherwise more than an eighth of the area
    // has to differ: over 200 of the 1600 pixels for a 40 by 40 mark.
    if (expectedSource.contains(QLatin1String("nosuchapp")))
        QCOMPARE(differing, 0);
    else
        QVERIFY2(differing > area.width() * area.height() / 8, qPrintable(QString::number(differing)));
}

void TestBrandMark::emblemShowsTheGroundThroughTheScreen()
{
    QQuickItem *mark = load("NimbBrandMark { size: 56; style: \"app\"; app: \"nimbtv\" }");
    auto *image = mark->findChild<QQuickItem *>(QStringLiteral("appEmblemImage"));
    // Grabbing before the image is ready would show bare ground, and the hole checks below would
    // pass without proving anything.
    QTRY_COMPARE(image->property("status").toInt(), 1);
    QSignalSpy framed(m_window.get(), &QQuickWindow::frameSwapped);
    m_window->update();
    QVERIFY(framed.wait(2000));
    const QImage grab = m_window->grabWindow();
    const QColor ground(0x182356);
    // Canvas points inside the openings: the window's own colour must come through almost
    // unchanged, at most 6 off in any channel, so an opening filled with a similar dark tone would
    // fail.
    for (const QPointF &hole : { QPointF(29, 41), QPointF(60, 62), QPointF(47, 44.5) })
        QVERIFY2(
            distance(emblemPixel(grab, mark, hole), ground) <= 6, qPrintable(emblemPixel(grab, mark, hole).name()));
    // Points on the emblem's body, which must be nearly white; lightness is the mean of the
    // highest and lowest channel.
    for (const QPointF &body : { QPointF(44, 51.75), QPointF(22.2, 52), QPointF(50, 69.4) })
        QVERIFY2(emblemPixel(grab, mark, body).lightness() >= 225, qPrintable(emblemPixel(grab, mark, body).name()));
}

// Rows come from the icon's own size list, so a size added there is tested without a change here.
void TestBrandMark::iconTile_data()
{
    QTest::addColumn<int>("pixels");
    for (const int n : NimbTVAppIcon::sizes())
        QTest::newRow(qPrintable(QStringLiteral("%1 px").arg(n))) << n;
}

void TestBrandMark::iconTile()
{
    QFETCH(int, pixels);
    const QImage tile = NimbTVAppIcon::tile(pixels);
    QCOMPARE(tile.size(), QSize(pixels, pixels));
    // Rounded corners; an opaque tile; the screen shows the indigo ground and
    // the play mark is white.
    QCOMPARE(qAlpha(tile.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(tile.pixel(pixels - 1, pixels - 1)), 0);
    QCOMPARE(qAlpha(tile.pixel(pixels / 2, pixels / 2)), 255);
    // Below 32 px the details are too small to sample at single points, so only corners, centre
    // and size are checked.
    if (pixels >= 32) {
        // Repeats the tile's layout: the emblem takes 86 percent of the side, and the next line
        // adds a pixel if the rest is odd, so both margins are whole. For 64 px, 55.04 rounds to
        // 55, the rest of 9 is odd, the side becomes 56 and the margin 4.
        int side = int(std::lround(pixels * 0.86));
        side += (pixels - side) % 2;
        const QPointF origin((pixels - side) / 2.0, (pixels - side) / 2.0);
        // QTransform products apply the left factor first: canvas to emblem size, then the shift
        // by the margin. Swapped, the margin would be scaled too and the sample points would miss.
        const QTransform t
            = NimbEmblemRenderer::canvasTransform(side) * QTransform::fromTranslate(origin.x(), origin.y());
        const QPointF hole = t.map(QPointF(30, 44));
        const QColor screen = tile.pixelColor(int(hole.x()), int(hole.y()));
        QVERIFY2(screen.lightness() < 80 && screen.blue() > screen.red(), qPrintable(screen.name()));
        const QPointF play = t.map(QPointF(44.5, 51.75));
        QVERIFY2(tile.pixelColor(int(play.x()), int(play.y())).lightness() >= 220, "play mark");
    }
    const QIcon icon = NimbTVAppIcon::icon();
    // The combined icon must offer this exact size, not merely scale another one to it.
    QVERIFY(icon.availableSizes().contains(QSize(pixels, pixels)));
}

// The tests create a QQuickWindow and set the desktop file name, both of which belong to a
// QGuiApplication, so the GUI variant of the main macro is used.
NIMB_TEST_GUI_MAIN(TestBrandMark)
#include "tst_brand_mark.moc"
