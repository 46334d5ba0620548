// Drawing the emblems: the tone's derived paints, the TV emblem's flat-tone
// colours, pixel facts of the TV emblem and the reference drawings in the
// glass and a flat tone, the family dispatch, every routine leaving the
// painter as it found it, and the renderer's sizes, cache and PNG bytes.
#include "NimbEmblemArtworkMedia.h"
#include "NimbEmblemArtworkProductivity.h"
#include "NimbEmblemArtworkSystemNet.h"
#include "NimbEmblemRenderer.h"
#include "NimbTestMain.h"

#include <QtConcurrent>
#include <QtTest>

Q_DECLARE_METATYPE(NimbAppIdentity)
Q_DECLARE_METATYPE(NimbFlatPaint)

namespace {

using A = NimbAppIdentity;

// Flat tone of the tests: a deep blue body and an orange accent.
NimbEmblemTone flatTone()
{
    return NimbEmblemTone::flatLight(QColor(30, 60, 160), QColor(240, 150, 40));
}

// The emblem drawn on a transparent n-pixel image with the given tone.
QImage draw(A app, int n, const NimbEmblemTone &tone)
{
    QImage image(n, n, QImage::Format_ARGB32_Premultiplied);
    // QImage does not initialise its memory, and the emblem is blended over what is there, so the
    // image is cleared before painting.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(NimbEmblemRenderer::canvasTransform(n));
    NimbEmblemRenderer::drawFlatEmblem(app, painter, tone);
    return image;
}

// The unpremultiplied colour of the pixel under a canvas point.
QColor pixelAt(const QImage &image, QPointF canvas)
{
    // The casts below cut off the fraction and so pick the pixel that holds the point. At 100
    // pixels the canvas point (28, 40) maps to (17.73, 35.33), which is pixel (17, 35). Nothing is
    // clamped, so the point must lie inside the image.
    const QPointF at = NimbEmblemRenderer::canvasTransform(image.width()).map(canvas);
    return image.pixelColor(int(at.x()), int(at.y()));
}

// The half added to the tolerance lets an expected value between two steps round either way. For
// 0.46 the target is 117.3, so with the default tolerance 115 to 119 pass.
bool near(int actual, double expectedFraction, int tolerance = 2)
{
    return std::abs(actual - expectedFraction * 255.0) <= tolerance + 0.5;
}

QString describe(const QColor &c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// A copy of painter settings, taken before and after a drawing call. Only what is listed here is
// guarded: to watch another setting, such as the font, add a member and a term in the comparison.
// The settings are read from an active painter, so the second copy has to be taken before end().
struct PainterState
{
    QPainter::CompositionMode mode;
    QPen pen;
    QBrush brush;
    QTransform transform;
    bool clipping;
    QPainterPath clip;
    qreal opacity;
    QPainter::RenderHints hints;

    explicit PainterState(const QPainter &p)
        : mode(p.compositionMode())
        , pen(p.pen())
        , brush(p.brush())
        , transform(p.worldTransform())
        , clipping(p.hasClipping())
        , clip(p.clipPath())
        , opacity(p.opacity())
        , hints(p.renderHints())
    { }
    bool operator==(const PainterState &o) const
    {
        return mode == o.mode && pen == o.pen && brush == o.brush && transform == o.transform && clipping == o.clipping
            && clip == o.clip && qFuzzyCompare(opacity, o.opacity) && hints == o.hints;
    }
};

} // namespace

// The tests go from the inside out: the tone's arithmetic, then single pixels of finished emblems,
// then the painter's state and the renderer's images. Pixels are probed at canvas points and not
// compared with stored pictures, so the numbers in the tables can be derived from the tone. QTest
// runs the slots in this order in one process, which matters to the tests that first check that an
// image is not cached yet.
class TestEmblemDrawing : public QObject
{
    Q_OBJECT
private slots:
    void tonePaints_data();
    void tonePaints();
    void tvFlatColors_data();
    void tvFlatColors();
    void canvasMapping();
    void glassPixels_data();
    void glassPixels();
    void flatPixels_data();
    void flatPixels();
    void antennasStopAtTheBody();
    void familiesDispatchTheirRangeOnly();
    void routinesLeaveThePainterAsFound_data();
    void routinesLeaveThePainterAsFound();
    void imageSizes_data();
    void imageSizes();
    void templateImagesKeepThePixels();
    void pngData_data();
    void pngData();
    void imagesFromManyThreads();
};

void TestEmblemDrawing::tonePaints_data()
{
    QTest::addColumn<NimbFlatPaint>("actual");
    QTest::addColumn<NimbFlatPaint>("expected");
    const NimbEmblemTone &glass = NimbEmblemTone::whiteGlass();
    const NimbEmblemTone flat = flatTone();
    auto color = [](QColor c, double alpha) {
        c.setAlphaF(float(alpha));
        return NimbFlatPaint::paint(c);
    };
    const QColor white(255, 255, 255);
    const QColor blue(30, 60, 160);
    // The glass tone multiplies a cutout by 1.15 and keeps the result between 0.55 and 1: 0.4
    // gives 0.46 and is lifted to 0.55, 0.55 gives 0.6325, and 0.9 gives 1.035 and is cut to 1.
    // The flat tone erases nothing here; it paints the light colour with the fraction as alpha.
    QTest::newRow("glass cutout 0.4 lifts to 0.55") << glass.cutout(0.4) << NimbFlatPaint::erase(0.55);
    QTest::newRow("glass cutout 0.55 x 1.15") << glass.cutout(0.55) << NimbFlatPaint::erase(0.6325);
    QTest::newRow("glass cutout 0.9 caps at 1") << glass.cutout(0.9) << NimbFlatPaint::erase(1);
    QTest::newRow("flat cutout paints light, unclamped")
        << flat.cutout(0.4) << color(NimbEmblemTone::lightColor(), 0.4);
    QTest::newRow("glass mid replaces alpha") << glass.mid() << color(white, 0.46);
    QTest::newRow("flat mid") << flat.mid() << color(blue, 0.46);
    QTest::newRow("glass soft") << glass.soft() << color(white, 0.16);
    QTest::newRow("flat soft") << flat.soft() << color(blue, 0.11);
    QTest::newRow("glass stroke") << glass.stroke() << color(white, 0.42);
    QTest::newRow("flat stroke") << flat.stroke() << color(blue, 0.28);
    QTest::newRow("glass primary") << glass.primary() << color(white, 0.98);
    QTest::newRow("glass accent alpha") << glass.accentAlpha(0.3) << color(white, 0.3);
    QTest::newRow("glass accent on body") << glass.onPrimaryAccent() << NimbFlatPaint::erase(0.86);
    QTest::newRow("flat accent on body") << flat.onPrimaryAccent() << color(QColor(240, 150, 40), 1);
}

void TestEmblemDrawing::tonePaints()
{
    QFETCH(NimbFlatPaint, actual);
    QFETCH(NimbFlatPaint, expected);
    // The kind decides which field counts: the fraction for a cutout, the colour otherwise. The
    // alpha gets a margin because QColor stores it in 16 bits, so a value such as 0.46 does not
    // come back exactly.
    QCOMPARE(actual.kind, expected.kind);
    if (expected.kind == NimbFlatPaint::Kind::cutout) {
        QVERIFY2(qAbs(actual.fraction - expected.fraction) < 1e-9, qPrintable(QString::number(actual.fraction)));
    } else {
        QCOMPARE(actual.color.rgb(), expected.color.rgb());
        QVERIFY2(qAbs(actual.color.alphaF() - expected.color.alphaF()) < 1e-4, qPrintable(describe(actual.color)));
    }
}

void TestEmblemDrawing::tvFlatColors_data()
{
    QTest::addColumn<QColor>("primary");
    QTest::addColumn<QList<double>>("antenna");
    QTest::addColumn<QList<double>>("foot");
    // The antenna mixes 0.44 of the primary colour with 0.56 of the light colour (238, 241, 247),
    // the foot 0.56 with 0.44. From black only the light part is left: 0.56 x 238 / 255 = 0.52267
    // for the antenna's red and 0.44 x 238 / 255 = 0.41067 for the foot's.
    QTest::newRow("black") << QColor::fromRgbF(0, 0, 0) << QList<double> { 0.52267, 0.52925, 0.54243 }
                           << QList<double> { 0.41067, 0.41584, 0.42620 };
    QTest::newRow("white: fixed blues") << QColor::fromRgbF(1, 1, 1)
                                        << QList<double> { 112 / 255.0, 144 / 255.0, 196 / 255.0 }
                                        << QList<double> { 126 / 255.0, 156 / 255.0, 206 / 255.0 };
    // Qt has no grey colour space: a colour without components takes the
    // fallback (0.15, 0.18, 0.51), luma 0.20865.
    QTest::newRow("no components") << QColor() << QList<double> { 0.58867, 0.60845, 0.76683 }
                                   << QList<double> { 0.49467, 0.51664, 0.71180 };
}

void TestEmblemDrawing::tvFlatColors()
{
    QFETCH(QColor, primary);
    QFETCH(QList<double>, antenna);
    QFETCH(QList<double>, foot);
    // A colour without components gets its fallback here, before the mixing. The luma is 0.299 x
    // 0.15 + 0.587 x 0.18 + 0.114 x 0.51 = 0.20865, below the threshold, so it is mixed: 0.44 x
    // 0.15 + 0.52267 = 0.58867 for the antenna's red.
    const auto c = NimbEmblemArtworkMedia::tvPrimaryComponents(primary);
    const auto colors = NimbEmblemArtworkMedia::tvFlatSecondaryColors(c[0], c[1], c[2]);
    for (int i = 0; i < 2; ++i) {
        const QList<double> &want = i == 0 ? antenna : foot;
        const QColor &got = colors[size_t(i)];
        QCOMPARE(got.alphaF(), 1.0f);
        const double rgb[] = { got.redF(), got.greenF(), got.blueF() };
        for (int k = 0; k < 3; ++k)
            QVERIFY2(qAbs(rgb[k] - want[k]) < 2e-4, qPrintable(describe(got)));
    }

    // The threshold: luma exactly 0.72 still blends; only above it are the
    // colours fixed.
    const auto atThreshold = NimbEmblemArtworkMedia::tvFlatSecondaryColors(0.72, 0.72, 0.72);
    // For a grey the luma is the grey value itself. At 0.72 the mix gives 0.3168 + 0.52267 =
    // 0.83947, far from the fixed 112 / 255 = 0.439, so the check tells the two branches apart.
    QVERIFY(qAbs(atThreshold[0].redF() - (0.44 * 0.72 + 0.56 * 238 / 255.0)) < 2e-4);
    QVERIFY(qAbs(atThreshold[1].blueF() - (0.56 * 0.72 + 0.44 * 247 / 255.0)) < 2e-4);
    const auto above = NimbEmblemArtworkMedia::tvFlatSecondaryColors(0.7201, 0.7201, 0.7201);
    QCOMPARE(above[0], QColor(112, 144, 196));
}

void TestEmblemDrawing::canvasMapping()
{
    // The design box from 20 to 80 is spread over 88 of the 100 pixels, a scale of 88 / 60 =
    // 1.4667 about the centre, with a margin of 6 on each side. The pixel tests find their points
    // through this mapping, so when it fails, look here before looking at them.
    const QTransform t = NimbEmblemRenderer::canvasTransform(100);
    // Rows run downward: the top-left of the design box is pixel (6, 6).
    QCOMPARE(t.map(QPointF(20, 20)), QPointF(6, 6));
    QCOMPARE(t.map(QPointF(50, 50)), QPointF(50, 50));
    QCOMPARE(t.map(QPointF(80, 80)), QPointF(94, 94));
    QCOMPARE(NimbEmblemRenderer::renderImage(A::nimbTV, 100).size(), QSize(100, 100));
}

void TestEmblemDrawing::glassPixels_data()
{
    QTest::addColumn<NimbAppIdentity>("app");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<QPointF>("canvas");
    QTest::addColumn<double>("alpha");
    // The TV emblem: body 0.98, holes erased, knob and slots keep part.
    QTest::newRow("tv screen, top left") << A::nimbTV << 100 << QPointF(28, 40) << 0.0;
    QTest::newRow("tv screen, above the play mark") << A::nimbTV << 100 << QPointF(47, 45) << 0.0;
    QTest::newRow("tv screen, lower right") << A::nimbTV << 100 << QPointF(61, 63) << 0.0;
    QTest::newRow("tv play mark") << A::nimbTV << 100 << QPointF(44, 52) << 0.98;
    QTest::newRow("tv body") << A::nimbTV << 100 << QPointF(22, 50) << 0.98;
    // The knob erases 0.86 of the body beneath it, the glass tone's accent on body, which leaves
    // 0.98 x 0.14. The slots below are cutouts of 0.55 x 1.15 = 0.6325 and leave 0.3675.
    QTest::newRow("tv knob") << A::nimbTV << 100 << QPointF(72.3, 41.3) << 0.98 * 0.14;
    QTest::newRow("tv first slot") << A::nimbTV << 100 << QPointF(72.3, 51.25) << 0.98 * 0.3675;
    QTest::newRow("tv last slot") << A::nimbTV << 100 << QPointF(72.3, 62.25) << 0.98 * 0.3675;
    QTest::newRow("tv antenna") << A::nimbTV << 100 << QPointF(44.6, 26.8) << 0.46;
    QTest::newRow("tv foot") << A::nimbTV << 100 << QPointF(50, 78.1) << 0.46;
    QTest::newRow("tv beside the foot") << A::nimbTV << 100 << QPointF(30, 78.1) << 0.0;
    // The page with the plus badge: bars partly erased, a clear plus, a
    // 2-unit gap round the badge.
    QTest::newRow("page, first bar") << A::nimbFolio << 200 << QPointF(47, 36.1) << 0.98 * (1 - 0.828);
    // The erased parts already contain the glass factor 1.15: 0.56 x 1.15 = 0.644 here and 0.72 x
    // 1.15 = 0.828 for the first bar. What is left here is 0.98 x 0.356 = 0.349, or 89 of 255.
    QTest::newRow("page, second bar") << A::nimbFolio << 200 << QPointF(44, 46.1) << 0.98 * (1 - 0.644);
    QTest::newRow("page, third bar") << A::nimbFolio << 200 << QPointF(40.5, 56.1) << 0.98 * (1 - 0.644);
    QTest::newRow("page, plus centre") << A::nimbFolio << 200 << QPointF(66, 66) << 0.0;
    QTest::newRow("page, plus arm") << A::nimbFolio << 200 << QPointF(66, 61.5) << 0.0;
    QTest::newRow("page, plus bar") << A::nimbFolio << 200 << QPointF(70.5, 66) << 0.0;
    QTest::newRow("page, gap left of badge") << A::nimbFolio << 200 << QPointF(53, 62) << 0.0;
    QTest::newRow("page, gap above badge") << A::nimbFolio << 200 << QPointF(62, 53) << 0.0;
    // Together with the point at 53 this pins the gap's left edge between 51.3 and 53. At 200
    // pixels a canvas unit is 2.93 pixels, so the two points are about five pixels apart.
    QTest::newRow("page, just outside the gap") << A::nimbFolio << 200 << QPointF(51.3, 62) << 0.98;
    QTest::newRow("page, badge") << A::nimbFolio << 200 << QPointF(66, 56.5) << 0.72;
    // The split shield: the accent disc drawn last shows inside the ring
    // cleared before it.
    QTest::newRow("shield, accent in the ring") << A::nimbWarden << 200 << QPointF(50, 49) << 0.72;
    QTest::newRow("shield, cleared ring") << A::nimbWarden << 200 << QPointF(54.3, 53.3) << 0.0;
    QTest::newRow("shield, right half") << A::nimbWarden << 200 << QPointF(60, 62) << 0.46;
    QTest::newRow("shield, middle gap") << A::nimbWarden << 200 << QPointF(50, 66) << 0.0;
    // The round plate: soft inside, its trace in full.
    QTest::newRow("plate, inside") << A::nimbTelvo << 200 << QPointF(35, 35) << 0.16;
    QTest::newRow("plate, trace") << A::nimbTelvo << 200 << QPointF(32, 52) << 0.98;
}

void TestEmblemDrawing::glassPixels()
{
    QFETCH(NimbAppIdentity, app);
    QFETCH(int, pixels);
    QFETCH(QPointF, canvas);
    QFETCH(double, alpha);
    const QColor c = pixelAt(NimbEmblemRenderer::renderImage(app, pixels), canvas);
    QVERIFY2(near(c.alpha(), alpha), qPrintable(describe(c)));
    // A fully transparent pixel has no meaningful colour, so only visible ones are checked. The
    // margin of two allows for rounding when a premultiplied channel is divided by its alpha.
    if (c.alpha() > 0) // every colour of the glass tone is white
        QVERIFY2(c.red() >= 253 && c.green() >= 253 && c.blue() >= 253, qPrintable(describe(c)));
}

void TestEmblemDrawing::flatPixels_data()
{
    QTest::addColumn<NimbAppIdentity>("app");
    QTest::addColumn<QPointF>("canvas");
    QTest::addColumn<QColor>("expected");
    const QColor light(238, 241, 247);
    const QColor blue(30, 60, 160);
    const QColor orange(240, 150, 40);
    QTest::newRow("tv screen in the light colour") << A::nimbTV << QPointF(28, 40) << light;
    QTest::newRow("tv play mark") << A::nimbTV << QPointF(44, 52) << blue;
    QTest::newRow("tv knob in the accent") << A::nimbTV << QPointF(72.3, 41.3) << orange;
    QTest::newRow("page plus in the light colour") << A::nimbFolio << QPointF(66, 66) << light;
    // The same point is empty in glassPixels_data(): the glass tone clears a gap round the badge,
    // while here the page reaches it.
    QTest::newRow("page, no gap round the badge") << A::nimbFolio << QPointF(53, 62) << blue;
    QTest::newRow("page badge") << A::nimbFolio << QPointF(66, 56.5) << orange;
}

void TestEmblemDrawing::flatPixels()
{
    QFETCH(NimbAppIdentity, app);
    QFETCH(QPointF, canvas);
    QFETCH(QColor, expected);
    const QColor c = pixelAt(draw(app, 200, flatTone()), canvas);
    // Full alpha is part of the check: in the flat tone these holes are painted light, not erased,
    // so nothing behind the emblem may show through.
    QVERIFY2(c.alpha() == 255 && near(c.red(), expected.redF()) && near(c.green(), expected.greenF())
            && near(c.blue(), expected.blueF()),
        qPrintable(describe(c)));
}

void TestEmblemDrawing::antennasStopAtTheBody()
{
    // A flat tone with an invisible body leaves only the antennas between
    // the body's top edge and the screen.
    const int n = 400;
    // The body's colour has alpha 0 and leaves no pixels, while the antennas' mixed colours are
    // opaque whatever alpha the primary has.
    const QImage image = draw(A::nimbTV, n, NimbEmblemTone::flatLight(QColor(40, 50, 120, 0), QColor(240, 150, 40)));
    const QTransform t = NimbEmblemRenderer::canvasTransform(n);
    // Rounding up skips the row that the body's top edge only partly covers, and the 1 taken off
    // below keeps clear of the screen's edge. At 400 pixels the edges map to 91.47 and 122.56, so
    // rows 92 to 120 must be empty.
    const int bodyTop = int(std::ceil(t.map(QPointF(0, 31.5)).y()));
    const int screenTop = int(t.map(QPointF(0, 36.8)).y()) - 1;
    for (int y = bodyTop; y < screenTop; ++y)
        for (int x = 0; x < n; ++x)
            QVERIFY2(qAlpha(image.pixel(x, y)) == 0, qPrintable(QStringLiteral("pixel %1, %2").arg(x).arg(y)));
    QVERIFY(pixelAt(image, QPointF(47.5, 30.5)).alpha() > 200); // drawn right down to the edge
    QVERIFY(pixelAt(image, QPointF(44.6, 26.8)).alpha() > 200);
}

void TestEmblemDrawing::familiesDispatchTheirRangeOnly()
{
    for (const A app : NimbAppIdentities::allCases()) {
        const int i = NimbAppIdentities::index(app);
        // Both families are asked about every identity: the first must take 0 to 30 and the second
        // 49 to 81. For 31 to 48 both must decline.
        for (int family = 0; family < 2; ++family) {
            QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setTransform(NimbEmblemRenderer::canvasTransform(32));
            const PainterState before(painter);
            const bool drew = family == 0
                ? NimbEmblemArtworkProductivity::draw(app, painter, NimbEmblemTone::whiteGlass())
                : NimbEmblemArtworkSystemNet::draw(app, painter, NimbEmblemTone::whiteGlass());
            // Compared while the painter is still active, and for a declined identity too; end()
            // follows before the pixels are read.
            QVERIFY(PainterState(painter) == before);
            painter.end();
            const bool inRange = family == 0 ? i <= 30 : i >= 49;
            QVERIFY2(drew == inRange, qPrintable(NimbAppIdentities::rawValue(app)));
            // Declining leaves the image untouched; drawing shows something.
            bool anyPixel = false;
            for (int y = 0; y < 32 && !anyPixel; ++y)
                for (int x = 0; x < 32 && !anyPixel; ++x)
                    anyPixel = qAlpha(image.pixel(x, y)) != 0;
            QCOMPARE(anyPixel, inRange);
        }
    }
}

void TestEmblemDrawing::routinesLeaveThePainterAsFound_data()
{
    QTest::addColumn<bool>("glass");
    QTest::newRow("glass tone") << true;
    QTest::newRow("flat tone") << false;
}

void TestEmblemDrawing::routinesLeaveThePainterAsFound()
{
    QFETCH(bool, glass);
    const NimbEmblemTone tone = glass ? NimbEmblemTone::whiteGlass() : flatTone();
    for (const A app : NimbAppIdentities::allCases()) {
        QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // A state no routine would choose, so that any leak shows.
        painter.setTransform(NimbEmblemRenderer::canvasTransform(48));
        // Set after the transform, so the rectangle is in canvas units. A routine that changes the
        // clip and does not restore it shows in the clip path.
        painter.setClipRect(QRectF(10, 12, 70, 75));
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
        painter.setPen(QPen(QColor(10, 200, 30, 90), 1.25, Qt::DashLine, Qt::FlatCap, Qt::BevelJoin));
        painter.setBrush(QBrush(QColor(200, 10, 10), Qt::Dense4Pattern));
        painter.setOpacity(0.8);
        const PainterState before(painter);
        QVERIFY(NimbEmblemRenderer::drawFlatEmblem(app, painter, tone));
        QVERIFY2(PainterState(painter) == before, qPrintable(NimbAppIdentities::rawValue(app)));
    }
}

void TestEmblemDrawing::imageSizes_data()
{
    QTest::addColumn<double>("points");
    QTest::addColumn<double>("scale");
    QTest::addColumn<bool>("asTemplate");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<double>("logicalSize");
    QTest::addColumn<QString>("key");
    // The pixel count is the points, at least 10, times the scale held between 1 and 3, rounded
    // and no lower than 16. Thus 16 x 2 = 32, 10 x 1 = 10 is raised to 16, and 10.25 x 2 = 20.5
    // becomes 21.
    QTest::newRow("menu bar: 16 pt at 2x, template")
        << 16.0 << 2.0 << true << 32 << 16.0 << QStringLiteral("nimbtv_32_tpl");
    QTest::newRow("4 pt counts as 10, at least 16 px")
        << 4.0 << 1.0 << false << 16 << 10.0 << QStringLiteral("nimbtv_16_glass");
    QTest::newRow("20.5 px rounds away from zero")
        << 10.25 << 2.0 << false << 21 << 10.25 << QStringLiteral("nimbtv_21_glass");
    QTest::newRow("scale 0.5 counts as 1") << 20.0 << 0.5 << false << 20 << 20.0 << QStringLiteral("nimbtv_20_glass");
    QTest::newRow("scale 5 counts as 3") << 20.0 << 5.0 << false << 60 << 20.0 << QStringLiteral("nimbtv_60_glass");
    QTest::newRow("size that is no number counts as 10")
        << qQNaN() << 2.5 << false << 25 << 10.0 << QStringLiteral("nimbtv_25_glass");
    // Values that are not finite take a default and not the nearest limit: an infinite scale
    // counts as 1, not as 3.
    QTest::newRow("scale that is no number counts as 1")
        << 17.0 << qInf() << false << 17 << 17.0 << QStringLiteral("nimbtv_17_glass");
}

void TestEmblemDrawing::imageSizes()
{
    QFETCH(double, points);
    QFETCH(double, scale);
    QFETCH(bool, asTemplate);
    QFETCH(int, pixels);
    QFETCH(double, logicalSize);
    QFETCH(QString, key);
    QCOMPARE(NimbEmblemRenderer::pixelCount(points, scale), pixels);
    QCOMPARE(NimbEmblemRenderer::cacheKey(A::nimbTV, pixels, asTemplate), key);
    // Each row needs a key that no earlier row or test has requested, or this check fails.
    QVERIFY(!NimbEmblemRenderer::isCached(key));
    const QImage image = NimbEmblemRenderer::image(A::nimbTV, points, scale, asTemplate);
    QVERIFY(NimbEmblemRenderer::isCached(key));
    QCOMPARE(image.size(), QSize(pixels, pixels));
    QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
    // The logical size follows the points even when the pixels were rounded or raised: 16 pixels
    // for 10 points means a device pixel ratio of 1.6.
    QVERIFY(qAbs(image.deviceIndependentSize().width() - logicalSize) < 1e-9);
    QCOMPARE(image.text(QStringLiteral("template")), asTemplate ? QStringLiteral("1") : QString());
    // The second request is the cached image itself.
    QCOMPARE(NimbEmblemRenderer::image(A::nimbTV, points, scale, asTemplate).constBits(), image.constBits());
}

void TestEmblemDrawing::templateImagesKeepThePixels()
{
    const QImage glass = NimbEmblemRenderer::image(A::nimbCadra, 24, 2, false);
    // A glass request must not create the template entry as a side effect, and the template
    // request below must leave the glass entry in place.
    QVERIFY(!NimbEmblemRenderer::isCached(QStringLiteral("nimbcadra_48_tpl")));
    const QImage tpl = NimbEmblemRenderer::image(A::nimbCadra, 24, 2, true);
    QVERIFY(NimbEmblemRenderer::isCached(QStringLiteral("nimbcadra_48_glass")));
    QVERIFY(NimbEmblemRenderer::isCached(QStringLiteral("nimbcadra_48_tpl")));
    QVERIFY(glass.constBits() != tpl.constBits()); // two entries
    QCOMPARE(glass.size(), QSize(48, 48));
    for (int y = 0; y < 48; ++y)
        QVERIFY(memcmp(glass.constScanLine(y), tpl.constScanLine(y), 48 * 4) == 0);
}

void TestEmblemDrawing::pngData_data()
{
    QTest::addColumn<int>("pixels");
    QTest::newRow("none below one pixel") << 0;
    QTest::newRow("negative") << -5;
    QTest::newRow("one pixel") << 1;
    QTest::newRow("48 pixels") << 48;
}

void TestEmblemDrawing::pngData()
{
    QFETCH(int, pixels);
    const auto bytes = NimbEmblemRenderer::pngData(A::nimbTV, pixels);
    // Without pixels there are no bytes at all, not an empty PNG; the early return keeps the
    // decoding from reading an empty optional. One pixel is valid, as the lower limit of 16
    // applies to pixelCount() and not here.
    QCOMPARE(bytes.has_value(), pixels >= 1);
    if (!bytes)
        return;
    QImage decoded;
    QVERIFY(decoded.loadFromData(*bytes, "PNG"));
    QCOMPARE(decoded.size(), QSize(pixels, pixels));
    // PNG holds straight alpha: compare unpremultiplied.
    QVERIFY(decoded.convertToFormat(QImage::Format_ARGB32)
        == NimbEmblemRenderer::renderImage(A::nimbTV, pixels).convertToFormat(QImage::Format_ARGB32));
}

void TestEmblemDrawing::imagesFromManyThreads()
{
    // Several threads asking for the same and different images at once all
    // get the pixels a lone render gives.
    QList<int> jobs;
    for (int i = 0; i < 64; ++i)
        jobs << i;
    const QList<QImage> images = QtConcurrent::blockingMapped(jobs, [](int i) {
        // The indices are 0, 10 and so on up to 70, and 14 + i % 3 points at scale 2 give 28, 30
        // or 32 pixels. The pairs repeat after 24 jobs, so each of the 24 images is asked for two
        // or three times among the 64 jobs, which lets threads meet on the same key.
        const A app = NimbAppIdentities::allCases().at(i % 8 * 10);
        return NimbEmblemRenderer::image(app, 14 + i % 3, 2, false);
    });
    // blockingMapped() returns the results in the order of the jobs, so image i belongs to job i.
    // The checks run here and not in the workers, because QVERIFY reports to the running test and
    // returns from the function it stands in.
    for (int i = 0; i < jobs.size(); ++i) {
        const A app = NimbAppIdentities::allCases().at(i % 8 * 10);
        QImage expected = NimbEmblemRenderer::renderImage(app, (14 + i % 3) * 2);
        QCOMPARE(images.at(i).size(), expected.size());
        QVERIFY(images.at(i) == expected);
    }
}

NIMB_TEST_GUI_MAIN(TestEmblemDrawing)
#include "tst_emblem_drawing.moc"
