// The globe's earth textures: the value noise against the lattice values of the
// hash, its periodicity across longitude +-180, the biome's ice rule, the
// photograph's tone mapping on a generated photograph, the relief's flat
// oceans and wrapped columns, the night lights' fixed placement, the clouds'
// bands, where continents fall on the real outlines; and the engine: one build
// for many requests, a failed renderer caching nothing, the GUI thread left
// free while a build runs, the build's threads below the window's priority (a
// caller's pool left as it is), the earth photograph found in the data folder.
//
// NIMB_GLOBE_TEXTURES_DIR=<folder> saves the five images of the real build
// there as PNG files for a look.

#include "NimbTestMain.h"
#include "WorldGlobeTextureEngine.h"
#include "WorldGlobeTextureRenderers.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSemaphore>
#include <QThreadPool>
#include <QStandardPaths>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

#include <sys/resource.h>

namespace R = WorldGlobeTextureRenderers;
using Engine = WorldGlobeTextureEngine;
using Polyline = R::Polyline;

namespace {

struct Rgba
{
    int r, g, b, a;
};

Rgba pixelAt(const QImage &image, int x, int y)
{
    const uchar *p = image.constScanLine(y) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

// The pixel whose centre is nearest to (longitude, latitude), north up.
Rgba pixelAtCoordinate(const QImage &image, double longitude, double latitude)
{
    const int x = std::clamp(int((longitude + 180) / 360 * image.width()), 0, image.width() - 1);
    const int y = std::clamp(int((90 - latitude) / 180 * image.height()), 0, image.height() - 1);
    return pixelAt(image, x, y);
}

double rowLatitude(int row, int height)
{
    return 90 - (row + 0.5) / height * 180;
}

// Mean absolute byte difference between two columns (colour channels).
double columnDifference(const QImage &image, int c0, int c1)
{
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        const Rgba a = pixelAt(image, c0, y);
        const Rgba b = pixelAt(image, c1, y);
        sum += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
    }
    return sum / (3.0 * image.height());
}

// The seam across longitude +-180 is no stronger than the typical step
// between neighbouring columns elsewhere.
void verifyNoSeam(const QImage &image)
{
    double typical = 0;
    int samples = 0;
    for (int c = 16; c + 1 < image.width(); c += image.width() / 16, ++samples)
        typical += columnDifference(image, c, c + 1);
    typical /= samples;
    const double seam = columnDifference(image, image.width() - 1, 0);
    QVERIFY2(seam <= 3 * typical + 1, qPrintable(QStringLiteral("seam %1, typical step %2").arg(seam).arg(typical)));
}

// A ring around a longitude and latitude box, with a corner at least every 90
// degrees of longitude (a step of more than 180 degrees crosses the date line).
Polyline box(double lon0, double lat0, double lon1, double lat1)
{
    Polyline ring;
    const int steps = int(std::ceil((lon1 - lon0) / 90));
    for (int i = 0; i <= steps; ++i)
        ring.append(QPointF(lon0 + (lon1 - lon0) * i / steps, lat0));
    for (int i = steps; i >= 0; --i)
        ring.append(QPointF(lon0 + (lon1 - lon0) * i / steps, lat1));
    return ring;
}

QImage tinyImage()
{
    QImage image(2, 1, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// Renderers that draw nothing real, count their calls and, while `gate` is
// closed, hold the build (for at most half a minute, so a failing test cannot
// hang the process).
struct FakeRenderers
{
    std::shared_ptr<std::atomic<int>> diffuseCalls = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> cloudCalls = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<QSemaphore> gate;
    bool cloudsFail = false;

    Engine::Renderers make() const
    {
        Engine::Renderers r;
        const auto calls = diffuseCalls;
        const auto held = gate;
        r.diffuse = [calls, held](const std::optional<QImage> &, const QList<Polyline> &, const QList<Polyline> &,
                                  QThreadPool *) -> std::optional<QImage> {
            ++*calls;
            if (held)
                held->tryAcquire(1, 30000);
            return tinyImage();
        };
        r.normalAndSpecular = [](const std::optional<QImage> &, const QList<Polyline> &) {
            return std::optional<R::NormalAndSpecular>(R::NormalAndSpecular{tinyImage(), tinyImage()});
        };
        r.emission = [](const QList<Polyline> &, const QList<Polyline> &, const QList<GlobeCoordinate> &) {
            return std::optional<QImage>(tinyImage());
        };
        const auto clouds = cloudCalls;
        const bool fail = cloudsFail;
        r.clouds = [clouds, fail]() -> std::optional<QImage> {
            ++*clouds;
            if (fail)
                return std::nullopt;
            return tinyImage();
        };
        return r;
    }
};

// The real build's images, made once for the tests that look at them.
const Engine::EarthMaterialTextures &realTextures()
{
    static const Engine::EarthMaterialTextures textures = [] {
        Engine::resetForTesting();
        Engine::prewarm();
        QDeadlineTimer deadline(120000);
        while (!Engine::cachedTextures() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return Engine::cachedTextures().value_or(Engine::EarthMaterialTextures{});
    }();
    return textures;
}

} // namespace

class TestGlobeTextures : public QObject
{
    Q_OBJECT
private slots:
    void latticeValues_data();
    void latticeValues();
    void noiseWrapsInXOnly_data();
    void noiseWrapsInXOnly();
    void fbmOctavesAndPeriod_data();
    void fbmOctavesAndPeriod();
    void iceRule_data();
    void iceRule();
    void polarRowsFullyIceToned();

    void photographicPixels_data();
    void photographicPixels();
    void diffuseSameInBands_data();
    void diffuseSameInBands();
    void diffuseSize_data();
    void diffuseSize();
    void normalMapFlatAndWrapped();
    void normalMapReliefSource();
    void emissionFixedAndOnLand();
    void dateLineCrossings_data();
    void dateLineCrossings();
    void cloudBands();

    void realBuildHasEveryImage();
    void continentsInPlace_data();
    void continentsInPlace();
    void biomeColours_data();
    void biomeColours();
    void noSeamAtDateLine();

    void centroidsInCodeOrder();
    void photographFromDataFolder_data();
    void photographFromDataFolder();
    void requestsJoinOneBuild();
    void failedRendererCachesNothing();
    void buildRunsBelowTheWindow();
};

void TestGlobeTextures::latticeValues_data()
{
    QTest::addColumn<qint64>("ix");
    QTest::addColumn<qint64>("iy");
    QTest::addColumn<double>("value");
    QTest::newRow("origin") << qint64(0) << qint64(0) << 0.0;
    QTest::newRow("1,0") << qint64(1) << qint64(0) << 0.444678;
    QTest::newRow("0,1") << qint64(0) << qint64(1) << 0.641199;
    QTest::newRow("3,7") << qint64(3) << qint64(7) << 0.624063;
    QTest::newRow("6,14") << qint64(6) << qint64(14) << 0.248127;
    QTest::newRow("negative x") << qint64(-1) << qint64(0) << 0.363851;
    QTest::newRow("both negative") << qint64(-5) << qint64(-3) << 0.714656;
    QTest::newRow("wraps past 2^64") << (qint64(1) << 40) << qint64(3) << 0.851377;
}

void TestGlobeTextures::latticeValues()
{
    QFETCH(qint64, ix);
    QFETCH(qint64, iy);
    QFETCH(double, value);
    QVERIFY2(std::abs(R::latticeValue(ix, iy) - value) < 1e-6, qPrintable(QString::number(R::latticeValue(ix, iy))));
}

void TestGlobeTextures::noiseWrapsInXOnly_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<qint64>("period");
    QTest::newRow("inside") << 2.3 << 0.7 << qint64(12);
    QTest::newRow("last cell") << 11.6 << 3.2 << qint64(12);
    QTest::newRow("negative x") << -0.25 << 5.5 << qint64(28);
    QTest::newRow("lattice point") << 3.0 << 7.0 << qint64(6);
    QTest::newRow("negative y") << 4.4 << -2.6 << qint64(14);
}

void TestGlobeTextures::noiseWrapsInXOnly()
{
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(qint64, period);
    const double n = R::noise(x, y, period);
    QVERIFY(n >= 0 && n <= 1);
    QCOMPARE(R::noise(x + period, y, period), n);
    QCOMPARE(R::noise(x - period, y, period), n);
    // y is not wrapped: one period further north is another value.
    QVERIFY(std::abs(R::noise(x, y + period, period) - n) > 1e-9);
    // On a lattice point the noise is the cell's value (x reduced into the period).
    const qint64 cell = ((qint64(std::floor(x)) % period) + period) % period;
    QCOMPARE(R::noise(std::floor(x), std::floor(y), period), R::latticeValue(cell, qint64(std::floor(y))));
}

void TestGlobeTextures::fbmOctavesAndPeriod_data()
{
    // The five fields of the renderers.
    QTest::addColumn<int>("octaves");
    QTest::addColumn<qint64>("px");
    QTest::addColumn<double>("fy");
    QTest::newRow("biome main") << 3 << qint64(12) << 6.0;
    QTest::newRow("biome detail") << 2 << qint64(32) << 16.0;
    QTest::newRow("relief") << 2 << qint64(28) << 14.0;
    QTest::newRow("cloud warp") << 2 << qint64(6) << 3.0;
    QTest::newRow("clouds") << 3 << qint64(14) << 7.0;
}

void TestGlobeTextures::fbmOctavesAndPeriod()
{
    QFETCH(int, octaves);
    QFETCH(qint64, px);
    QFETCH(double, fy);
    for (const double u : {0.0005, 0.17, 0.5, 0.83, 0.9995}) {
        for (const double v : {0.001, 0.3, 0.77}) {
            const double f = R::fbm(u, v, octaves, px, fy);
            QVERIFY(f >= 0 && f <= 1);
            QVERIFY2(std::abs(R::fbm(u + 1, v, octaves, px, fy) - f) < 1e-12, "fbm(u) != fbm(u + 1)");
            QVERIFY2(std::abs(R::fbm(u - 1, v, octaves, px, fy) - f) < 1e-12, "fbm(u) != fbm(u - 1)");
        }
    }
    // Octave scaling: at u = 3 / Px, v = 7 / Fy the first octave sits on cell
    // (3, 7) and the second on cell (6, 14).
    const double u = 3.0 / double(px);
    const double v = 7.0 / fy;
    QVERIFY(std::abs(R::fbm(u, v, 1, px, fy) - 0.624063) < 1e-6);
    QVERIFY(std::abs(R::fbm(u, v, 2, px, fy) - (0.5 * 0.624063 + 0.25 * 0.248127) / 0.75) < 1e-6);
    QCOMPARE(R::fbm(u, v, 0, px, fy), 0.0);
}

void TestGlobeTextures::iceRule_data()
{
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<double>("mainNoise");
    QTest::addColumn<double>("ice");
    QTest::newRow("south, just past -60") << -60.5 << 10.0 << 0.5 << 0.1875;
    QTest::newRow("south, full from -67") << -67.0 << -100.0 << 0.0 << 1.0;
    QTest::newRow("south pole") << -89.0 << 0.0 << 1.0 << 1.0;
    QTest::newRow("south, -60 itself") << -60.0 << 10.0 << 0.5 << 0.0;
    QTest::newRow("north 74, lowest noise") << 74.0 << 90.0 << 0.0 << 1.0;
    QTest::newRow("north 80") << 80.0 << 0.0 << 0.0 << 1.0;
    QTest::newRow("north 65, mid noise") << 65.0 << 30.0 << 0.5 << 0.25;
    QTest::newRow("north 64.5, low noise dips below 0") << 64.5 << 30.0 << 0.0 << -0.1875;
    QTest::newRow("Greenland band 59.5") << 59.5 << -40.0 << 0.9 << 0.25;
    QTest::newRow("Greenland band 61") << 61.0 << -40.0 << 0.1 << 0.5;
    QTest::newRow("Greenland band 64") << 64.0 << -20.0 << 0.5 << 1.0;
    QTest::newRow("band's west bound exclusive") << 61.0 << -74.0 << 0.5 << 0.0;
    QTest::newRow("band's south bound exclusive") << 59.0 << -40.0 << 0.5 << 0.0;
    QTest::newRow("outside the band at 61") << 61.0 << 10.0 << 0.5 << 0.0;
    QTest::newRow("equator") << 0.0 << -40.0 << 1.0 << 0.0;
}

void TestGlobeTextures::iceRule()
{
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(double, mainNoise);
    QFETCH(double, ice);
    QVERIFY2(std::abs(R::iceAmount(latitude, longitude, mainNoise) - ice) < 1e-12,
             qPrintable(QString::number(R::iceAmount(latitude, longitude, mainNoise))));
}

// A fully iced pixel is the ice tone l + (0, 14, 30) times the brightness j,
// with l = 198 + 44 m and j = 0.86 + 0.28 m for one detail value m in 0...1
// (bytes capped at 255), whatever the other fields do.
static bool fullyIceToned(const Rgba &p)
{
    // (198 + 44 m)(0.86 + 0.28 m) = red + 0.5 (the middle of the truncated byte)
    const double a = 12.32, b = 93.28, c = 170.28 - (p.r + 0.5);
    const double m = (-b + std::sqrt(b * b - 4 * a * c)) / (2 * a);
    if (!(m >= -0.02 && m <= 1.02))
        return false;
    const double j = 0.86 + 0.28 * m, l = 198 + 44 * m;
    const auto byte = [](double value) { return std::min(value, 255.0); };
    return std::abs(byte((l + 14) * j) - p.g) <= 2 && std::abs(byte((l + 30) * j) - p.b) <= 2 && p.a == 255;
}

void TestGlobeTextures::polarRowsFullyIceToned()
{
    const std::optional<QImage> biome = R::renderBiomeUnderlay(512, 256);
    QVERIFY(biome);
    QCOMPARE(biome->size(), QSize(512, 256));
    int polarRows = 0;
    for (int y = 0; y < biome->height(); ++y) {
        const double latitude = rowLatitude(y, biome->height());
        if (latitude < -67 || latitude > 74) {
            ++polarRows;
            for (int x = 0; x < biome->width(); ++x)
                QVERIFY2(fullyIceToned(pixelAt(*biome, x, y)),
                         qPrintable(QStringLiteral("row %1 column %2 not ice: (%3, %4, %5)")
                                        .arg(y).arg(x).arg(pixelAt(*biome, x, y).r).arg(pixelAt(*biome, x, y).g)
                                        .arg(pixelAt(*biome, x, y).b)));
        }
    }
    QVERIFY(polarRows > 40);
    // The check tells ice from land: no pixel of the equator's row passes it.
    for (int x = 0; x < biome->width(); ++x)
        QVERIFY(!fullyIceToned(pixelAt(*biome, x, biome->height() / 2)));
}

void TestGlobeTextures::photographicPixels_data()
{
    QTest::addColumn<QColor>("before");
    QTest::addColumn<QColor>("after");
    QTest::newRow("dark water") << QColor(0, 0, 10) << QColor(5, 11, 36);
    QTest::newRow("water") << QColor(20, 60, 120) << QColor(37, 100, 181);
    QTest::newRow("water at red 99") << QColor(99, 50, 130) << QColor(129, 87, 192);
    QTest::newRow("land, red over 99") << QColor(100, 100, 130) << QColor(119, 119, 147);
    QTest::newRow("land") << QColor(200, 180, 150) << QColor(214, 196, 166);
    QTest::newRow("white stays") << QColor(255, 255, 255) << QColor(255, 255, 255);
    QTest::newRow("black stays") << QColor(0, 0, 0) << QColor(0, 0, 0);
}

void TestGlobeTextures::photographicPixels()
{
    QFETCH(QColor, before);
    QFETCH(QColor, after);
    // A photograph of one colour with a white frame: the middle, far from the
    // frame after scaling, holds the colour as drawn; nothing is stroked.
    QImage photograph(16, 8, QImage::Format_RGB32);
    photograph.fill(Qt::white);
    for (int y = 2; y < 6; ++y)
        for (int x = 4; x < 12; ++x)
            photograph.setPixelColor(x, y, before);
    const std::optional<QImage> diffuse = R::renderDiffuse(photograph, {}, {});
    QVERIFY(diffuse);
    QCOMPARE(diffuse->size(), QSize(3072, 1536));
    const Rgba p = pixelAt(*diffuse, 1536, 768);
    QCOMPARE(QColor(p.r, p.g, p.b), after);
    QCOMPARE(p.a, 255);
}

void TestGlobeTextures::diffuseSameInBands_data()
{
    QTest::addColumn<bool>("withPhotograph");
    QTest::newRow("procedural") << false;
    QTest::newRow("photograph") << true;
}

void TestGlobeTextures::diffuseSameInBands()
{
    // Painted in one piece on this thread, or in bands of rows on a pool: the
    // real outlines cross every band edge, and the map must not show where.
    QFETCH(bool, withPhotograph);
    std::optional<QImage> photograph;
    if (withPhotograph) {
        photograph = QImage(360, 180, QImage::Format_RGB32);
        for (int y = 0; y < 180; ++y)
            for (int x = 0; x < 360; ++x)
                photograph->setPixelColor(x, y, QColor((x * 7) % 256, (y * 5) % 256, (x + y) % 256));
    }
    const QList<Polyline> rings = WorldGlobeCoordinates::decodedLandmassRings();
    const QList<Polyline> borders = WorldGlobeCoordinates::decodedBorderLines();
    QVERIFY(!rings.isEmpty() && !borders.isEmpty());
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    const std::optional<QImage> whole = R::renderDiffuse(photograph, rings, borders);
    const std::optional<QImage> banded = R::renderDiffuse(photograph, rings, borders, &pool);
    QVERIFY(whole && banded);
    QCOMPARE(banded->size(), whole->size());
    // Gradient steps may round one unit apart; antialiased strokes just at a
    // band edge a few units. Anything more is a piece missing from a band.
    int worst = 0;
    int differing = 0;
    int farthestFromEdge = 0; // of a difference over one unit
    const int bandHeight = whole->height() / 4;
    for (int y = 0; y < whole->height(); ++y) {
        const uchar *a = whole->constScanLine(y);
        const uchar *b = banded->constScanLine(y);
        for (int i = 0; i < whole->width() * 4; ++i) {
            const int d = std::abs(a[i] - b[i]);
            if (d == 0)
                continue;
            ++differing;
            worst = std::max(worst, d);
            const int offset = y % bandHeight;
            if (d > 1)
                farthestFromEdge = std::max(farthestFromEdge, std::min(offset, bandHeight - offset));
        }
    }
    QVERIFY2(worst <= 4 && farthestFromEdge <= 4,
             qPrintable(QStringLiteral("%1 bytes differ, by up to %2; over one unit up to %3 rows from a band edge")
                            .arg(differing).arg(worst).arg(farthestFromEdge)));
}

void TestGlobeTextures::diffuseSize_data()
{
    QTest::addColumn<bool>("withPhotograph");
    QTest::addColumn<bool>("nullPhotograph");
    QTest::addColumn<QSize>("size");
    QTest::newRow("procedural") << false << false << QSize(2048, 1024);
    QTest::newRow("photograph") << true << false << QSize(3072, 1536);
    QTest::newRow("undecoded photograph is none") << true << true << QSize(2048, 1024);
}

void TestGlobeTextures::diffuseSize()
{
    QFETCH(bool, withPhotograph);
    QFETCH(bool, nullPhotograph);
    QFETCH(QSize, size);
    std::optional<QImage> photograph;
    if (withPhotograph) {
        photograph = nullPhotograph ? QImage() : QImage(64, 32, QImage::Format_RGB32);
        if (!nullPhotograph)
            photograph->fill(QColor(30, 90, 160));
    }
    const QList<Polyline> rings{box(-20, -10, 20, 10)};
    const std::optional<QImage> diffuse = R::renderDiffuse(photograph, rings, {});
    QVERIFY(diffuse);
    QCOMPARE(diffuse->size(), size);
    QCOMPARE(diffuse->format(), QImage::Format_RGBA8888_Premultiplied);
    // Opaque everywhere: the ocean or the photograph covers the whole map.
    for (const auto &[lon, lat] : {std::pair{-179.0, 89.0}, {0.0, 0.0}, {179.0, -89.0}, {100.0, 40.0}})
        QCOMPARE(pixelAtCoordinate(*diffuse, lon, lat).a, 255);
}

void TestGlobeTextures::normalMapFlatAndWrapped()
{
    // Without land the map is flat everywhere.
    const std::optional<R::NormalAndSpecular> flat = R::renderNormalAndSpecular(std::nullopt, {});
    QVERIFY(flat);
    QCOMPARE(flat->normal.size(), QSize(1024, 512));
    QCOMPARE(flat->specular.size(), QSize(1024, 512));
    QCOMPARE(flat->normal.format(), QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < 512; y += 37)
        for (int x = 0; x < 1024; x += 41) {
            const Rgba p = pixelAt(flat->normal, x, y);
            QCOMPARE(QList<int>({p.r, p.g, p.b, p.a}), QList<int>({127, 127, 255, 255}));
        }

    // Land touching the map's west edge: the last column's east neighbour is
    // the first column, so the ocean pixel just west of +180 leans away from
    // the land there, and the land's first column sees the ocean to its west.
    const std::optional<R::NormalAndSpecular> edge = R::renderNormalAndSpecular(std::nullopt, {box(-180, -10, -170, 10)});
    QVERIFY(edge);
    const Rgba last = pixelAt(edge->normal, 1023, 256);
    const Rgba first = pixelAt(edge->normal, 0, 256);
    QVERIFY2(last.r < 100 && last.b < 255, qPrintable(QStringLiteral("column 1023 red %1").arg(last.r)));
    QVERIFY2(first.r < 100, qPrintable(QStringLiteral("column 0 red %1").arg(first.r)));
    // Far from the land the ocean stays flat; the specular map is dark on land
    // and bright at sea.
    const Rgba ocean = pixelAt(edge->normal, 600, 256);
    QCOMPARE(QList<int>({ocean.r, ocean.g, ocean.b}), QList<int>({127, 127, 255}));
    QVERIFY(pixelAt(edge->specular, 10, 256).b < 30);
    QVERIFY(pixelAt(edge->specular, 600, 256).b > 200);
}

void TestGlobeTextures::normalMapReliefSource()
{
    // Land over the whole map; a photograph dark in the west and bright in the
    // east gives relief only where the brightness steps (longitude 0 and the
    // wrap at +-180), while the noise tilts the land everywhere.
    const QList<Polyline> world{box(-180, -90, 180, 90)};
    QImage photograph(1024, 512, QImage::Format_RGB32);
    photograph.fill(Qt::black);
    for (int y = 0; y < 512; ++y)
        for (int x = 512; x < 1024; ++x)
            photograph.setPixelColor(x, y, Qt::white);
    const std::optional<R::NormalAndSpecular> photo = R::renderNormalAndSpecular(photograph, world);
    const std::optional<R::NormalAndSpecular> noisy = R::renderNormalAndSpecular(std::nullopt, world);
    QVERIFY(photo && noisy);

    const int row = 256;
    const Rgba west = pixelAt(photo->normal, 256, row);
    const Rgba east = pixelAt(photo->normal, 768, row);
    QCOMPARE(QList<int>({west.r, west.g, west.b}), QList<int>({127, 127, 255}));
    QCOMPARE(QList<int>({east.r, east.g, east.b}), QList<int>({127, 127, 255}));
    int steepest = 255;
    for (int x = 500; x < 524; ++x)
        steepest = std::min(steepest, pixelAt(photo->normal, x, row).r);
    QVERIFY2(steepest < 60, qPrintable(QString::number(steepest))); // rising eastwards

    int tilted = 0;
    for (int x = 0; x < 1024; x += 8) {
        const Rgba p = pixelAt(noisy->normal, x, row);
        QVERIFY(std::abs(p.r - 127) < 60 && std::abs(p.g - 127) < 60 && p.b > 200);
        tilted += p.r != 127 || p.g != 127;
    }
    QVERIFY(tilted > 64);
}

void TestGlobeTextures::emissionFixedAndOnLand()
{
    const QList<Polyline> rings{box(20, 30, 50, 45)}; // a block of land around Anatolia
    const QList<GlobeCoordinate> centroids{{39, 35}, {0, -150}, {41, 28}};
    const std::optional<QImage> first = R::renderEmission(rings, {}, centroids);
    const std::optional<QImage> second = R::renderEmission(rings, {}, centroids);
    QVERIFY(first && second);
    QCOMPARE(first->size(), QSize(1536, 768));
    QCOMPARE(first->format(), QImage::Format_RGBA8888_Premultiplied);
    QVERIFY(*first == *second);

    const std::optional<QImage> dark = R::renderEmission(rings, {}, {});
    QVERIFY(dark);
    // A glow on the land's centroid; none at sea (the Pacific centroid).
    const Rgba lit = pixelAtCoordinate(*first, 35, 39);
    const Rgba unlit = pixelAtCoordinate(*dark, 35, 39);
    QVERIFY2(lit.r > unlit.r + 40 && lit.r > lit.b, qPrintable(QStringLiteral("%1 vs %2").arg(lit.r).arg(unlit.r)));
    const Rgba sea = pixelAtCoordinate(*first, -150, 0);
    const Rgba seaDark = pixelAtCoordinate(*dark, -150, 0);
    QCOMPARE(QList<int>({sea.r, sea.g, sea.b}), QList<int>({seaDark.r, seaDark.g, seaDark.b}));
    QVERIFY(sea.b > sea.r);
    // The satellites follow the generator: another order of the same list moves them.
    const std::optional<QImage> reordered = R::renderEmission(rings, {}, {centroids[2], centroids[1], centroids[0]});
    QVERIFY(reordered);
    QVERIFY(*reordered != *first);

    // Nothing at all: one ocean tone.
    const std::optional<QImage> empty = R::renderEmission({}, {}, {});
    QVERIFY(empty);
    const Rgba corner = pixelAt(*empty, 0, 0);
    for (const auto &[lon, lat] : {std::pair{35.0, 39.0}, {-150.0, 0.0}, {179.0, -89.0}}) {
        const Rgba p = pixelAtCoordinate(*empty, lon, lat);
        QCOMPARE(QList<int>({p.r, p.g, p.b, p.a}), QList<int>({corner.r, corner.g, corner.b, 255}));
    }
}

void TestGlobeTextures::dateLineCrossings_data()
{
    // Outlines as the catalog's data gives them: a step of more than 180
    // degrees between neighbouring points crosses longitude +-180.
    QTest::addColumn<Polyline>("ring");
    QTest::addColumn<QList<QPointF>>("land");
    QTest::addColumn<QList<QPointF>>("sea");
    QTest::addColumn<bool>("aroundPole");
    QTest::newRow("island across the date line")
        << Polyline{{170, 60}, {-170, 60}, {-170, 70}, {170, 70}}
        << QList<QPointF>{{175, 65}, {-175, 65}, {179.8, 62}, {-179.8, 68}}
        << QList<QPointF>{{0, 65}, {-100, 65}, {100, 65}, {165, 65}, {-165, 65}} << false;
    QTest::newRow("continent reaching past +180")
        << Polyline{{-180, 60}, {-175, 60}, {-175, 70}, {-180, 70}, {90, 70}, {90, 60}}
        << QList<QPointF>{{-177, 65}, {120, 65}, {179, 65}}
        << QList<QPointF>{{0, 65}, {-100, 65}, {-170, 65}, {80, 65}} << false;
    QTest::newRow("ring around the south pole")
        << Polyline{{-180, -70}, {-90, -72}, {0, -70}, {90, -68}, {179, -70}}
        << QList<QPointF>{{0, -80}, {-179.8, -85}, {179.8, -85}, {45, -89}}
        << QList<QPointF>{{0, -60}, {-120, -50}, {120, 0}, {0, 80}} << true;
    QTest::newRow("ring around the north pole")
        << Polyline{{179, 75}, {90, 75}, {0, 75}, {-90, 75}, {-180, 75}}
        << QList<QPointF>{{0, 80}, {-179.8, 85}, {100, 89}}
        << QList<QPointF>{{0, 70}, {0, -80}, {120, 0}} << true;
}

void TestGlobeTextures::dateLineCrossings()
{
    QFETCH(Polyline, ring);
    QFETCH(QList<QPointF>, land);
    QFETCH(QList<QPointF>, sea);
    QFETCH(bool, aroundPole);
    const std::optional<R::NormalAndSpecular> maps = R::renderNormalAndSpecular(std::nullopt, {ring});
    QVERIFY(maps);
    for (const QPointF &p : land)
        QVERIFY2(pixelAtCoordinate(maps->specular, p.x(), p.y()).b < 60,
                 qPrintable(QStringLiteral("sea at %1, %2").arg(p.x()).arg(p.y())));
    for (const QPointF &p : sea)
        QVERIFY2(pixelAtCoordinate(maps->specular, p.x(), p.y()).b > 200,
                 qPrintable(QStringLiteral("land at %1, %2").arg(p.x()).arg(p.y())));

    // The same outline as a border line is drawn near +-180 only, not across
    // the map (a line around a pole does go all the way round).
    if (aroundPole)
        return;
    const std::optional<QImage> lines = R::renderEmission({}, {ring}, {});
    const std::optional<QImage> none = R::renderEmission({}, {}, {});
    QVERIFY(lines && none);
    for (int y = 0; y < lines->height(); y += 3) {
        for (int x = 0; x < lines->width(); x += 5) {
            const double longitude = (x + 0.5) / lines->width() * 360 - 180;
            if (std::abs(longitude) < 90 && std::abs(longitude) > 5)
                QVERIFY2(pixelAt(*lines, x, y).b == pixelAt(*none, x, y).b,
                         qPrintable(QStringLiteral("line at longitude %1").arg(longitude)));
        }
    }
}

void TestGlobeTextures::cloudBands()
{
    const std::optional<QImage> clouds = R::renderClouds();
    QVERIFY(clouds);
    QCOMPARE(clouds->size(), QSize(768, 384));
    QCOMPARE(clouds->format(), QImage::Format_RGBA8888_Premultiplied);
    // White, premultiplied: every byte of a pixel is its opacity.
    const auto coverage = [&](double latitude) {
        const int y = int((90 - latitude) / 180 * 384);
        int cloudy = 0;
        for (int x = 0; x < 768; ++x) {
            const Rgba p = pixelAt(*clouds, x, y);
            if (p.r != p.a || p.g != p.a || p.b != p.a)
                return -1.0;
            cloudy += p.a > 0;
        }
        return cloudy / 768.0;
    };
    const double equator = coverage(0.5);
    const double north21 = coverage(21);
    const double south21 = coverage(-21);
    QVERIFY(equator >= 0 && north21 >= 0 && south21 >= 0);
    // The band weight lowers the cover at the equator and raises it at +-21.
    QVERIFY2(north21 > 2 * equator && south21 > 2 * equator && north21 > 0.2,
             qPrintable(QStringLiteral("equator %1, 21N %2, 21S %3").arg(equator).arg(north21).arg(south21)));
    verifyNoSeam(*clouds);
}

void TestGlobeTextures::realBuildHasEveryImage()
{
    const Engine::EarthMaterialTextures &t = realTextures();
    QVERIFY(Engine::cachedTextures());
    const QList<std::pair<QImage, QSize>> images{{t.diffuse, {2048, 1024}}, {t.normal, {1024, 512}},
                                                 {t.specular, {1024, 512}}, {t.emission, {1536, 768}},
                                                 {t.clouds, {768, 384}}};
    for (const auto &[image, size] : images) {
        QCOMPARE(image.size(), size);
        QCOMPARE(image.format(), QImage::Format_RGBA8888_Premultiplied);
    }
    if (const QString folder = qEnvironmentVariable("NIMB_GLOBE_TEXTURES_DIR"); !folder.isEmpty()) {
        QDir().mkpath(folder);
        t.diffuse.save(folder + QStringLiteral("/diffuse.png"));
        t.normal.save(folder + QStringLiteral("/normal.png"));
        t.specular.save(folder + QStringLiteral("/specular.png"));
        t.emission.save(folder + QStringLiteral("/emission.png"));
        t.clouds.save(folder + QStringLiteral("/clouds.png"));
    }
}

void TestGlobeTextures::continentsInPlace_data()
{
    // Each place beside its mirror image across the equator, so a map upside
    // down or turned by 180 degrees cannot pass.
    QTest::addColumn<double>("longitude");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<bool>("land");
    QTest::newRow("Siberia") << 100.0 << 62.0 << true;
    QTest::newRow("Southern Ocean below it") << 100.0 << -62.0 << false;
    QTest::newRow("Argentina") << -65.0 << -32.0 << true;
    QTest::newRow("Atlantic above it") << -65.0 << 32.0 << false;
    QTest::newRow("Sahara") << 15.0 << 23.0 << true;
    QTest::newRow("Australia") << 134.0 << -25.0 << true;
    QTest::newRow("North America") << -100.0 << 40.0 << true;
    QTest::newRow("Pacific") << -150.0 << 0.0 << false;
    QTest::newRow("Indian Ocean") << 80.0 << -20.0 << false;
    QTest::newRow("India") << 78.0 << 20.0 << true;
    QTest::newRow("Antarctica") << 0.0 << -82.0 << true;
    QTest::newRow("Chukotka by the date line") << 175.0 << 66.0 << true;
}

void TestGlobeTextures::continentsInPlace()
{
    QFETCH(double, longitude);
    QFETCH(double, latitude);
    QFETCH(bool, land);
    const Engine::EarthMaterialTextures &t = realTextures();
    // Shininess tells land from sea: dark land, bright ocean.
    const Rgba shine = pixelAtCoordinate(t.specular, longitude, latitude);
    QCOMPARE(shine.b < 60, land);
    const Rgba lights = pixelAtCoordinate(t.emission, longitude, latitude);
    const Rgba normal = pixelAtCoordinate(t.normal, longitude, latitude);
    if (!land) {
        QCOMPARE(QList<int>({normal.r, normal.g, normal.b}), QList<int>({127, 127, 255}));
        QVERIFY(lights.b < 12); // the unlit ocean
    }
}

void TestGlobeTextures::biomeColours_data()
{
    QTest::addColumn<double>("longitude");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<QString>("kind");
    QTest::newRow("Sahara") << 20.0 << 27.0 << "desert";
    QTest::newRow("Arabia") << 45.0 << 22.0 << "desert";
    QTest::newRow("inner Australia") << 130.0 << -24.0 << "desert";
    QTest::newRow("Amazon") << -62.0 << -5.0 << "green";
    QTest::newRow("Congo") << 23.0 << 0.0 << "green";
    QTest::newRow("Antarctica") << 40.0 << -80.0 << "ice";
    QTest::newRow("north Greenland") << -40.0 << 78.0 << "ice";
    QTest::newRow("mid Pacific") << -150.0 << 0.0 << "ocean";
    QTest::newRow("north Pacific") << -160.0 << 40.0 << "ocean";
}

void TestGlobeTextures::biomeColours()
{
    QFETCH(double, longitude);
    QFETCH(double, latitude);
    QFETCH(QString, kind);
    const Rgba p = pixelAtCoordinate(realTextures().diffuse, longitude, latitude);
    const QString seen = QStringLiteral("(%1, %2, %3)").arg(p.r).arg(p.g).arg(p.b);
    if (kind == QLatin1String("desert"))
        QVERIFY2(p.r > p.b + 30 && p.g > p.b, qPrintable(seen));
    else if (kind == QLatin1String("green"))
        QVERIFY2(p.g > p.r && p.g > p.b && p.r < 100, qPrintable(seen));
    else if (kind == QLatin1String("ice"))
        QVERIFY2(p.r > 160 && p.b > p.r, qPrintable(seen));
    else
        QVERIFY2(p.b > p.g && p.g > p.r && p.b < 90, qPrintable(seen));
}

void TestGlobeTextures::noSeamAtDateLine()
{
    const Engine::EarthMaterialTextures &t = realTextures();
    for (const QImage &image : {t.diffuse, t.normal, t.specular, t.emission, t.clouds})
        verifyNoSeam(image);
}

void TestGlobeTextures::centroidsInCodeOrder()
{
    const QHash<QString, GlobeCoordinate> &table = WorldGlobeCoordinates::centroids();
    const QList<GlobeCoordinate> list = Engine::centroidsInCodeOrder();
    QCOMPARE(list.size(), table.size());
    QStringList codes = table.keys();
    codes.sort();
    for (qsizetype i = 0; i < codes.size(); ++i)
        QCOMPARE(list[i], table.value(codes[i]));
    QCOMPARE(Engine::centroidsInCodeOrder(), list);
}

void TestGlobeTextures::photographFromDataFolder_data()
{
    QTest::addColumn<QString>("content"); // "", "jpeg" or "broken"
    QTest::addColumn<QSize>("size");
    QTest::newRow("none") << "" << QSize();
    QTest::newRow("a JPEG") << "jpeg" << QSize(40, 20);
    QTest::newRow("not an image") << "broken" << QSize();
}

void TestGlobeTextures::photographFromDataFolder()
{
    QFETCH(QString, content);
    QFETCH(QSize, size);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/earth-blue-marble-july.jpg");
    QFile::remove(path);
    if (content == QLatin1String("jpeg")) {
        QImage photograph(size, QImage::Format_RGB32);
        photograph.fill(QColor(20, 60, 120));
        QVERIFY(photograph.save(path, "JPG"));
    } else if (content == QLatin1String("broken")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\xFF\xD8 not really a JPEG");
    }
    const std::optional<QImage> found = Engine::loadBlueMarbleCGImage();
    QFile::remove(path);
    QCOMPARE(found.has_value(), size.isValid());
    if (found)
        QCOMPARE(found->size(), size);
}

void TestGlobeTextures::requestsJoinOneBuild()
{
    Engine::resetForTesting();
    FakeRenderers fakes;
    fakes.gate = std::make_shared<QSemaphore>(0);
    Engine::setRenderersForTesting(fakes.make());

    Engine::prewarm();
    Engine::prewarm();
    QFuture<std::optional<Engine::EarthMaterialTextures>> joined = Engine::loadAsyncTask();
    // The build is held inside its colour renderer; the GUI thread keeps turning.
    QTRY_COMPARE(fakes.diffuseCalls->load(), 1);
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
    ticker.start(5);
    QTRY_VERIFY(ticks >= 5);
    QVERIFY(!joined.isFinished());
    QVERIFY(!Engine::cachedTextures());
    Engine::prewarm();

    fakes.gate->release(1);
    QTRY_VERIFY_WITH_TIMEOUT(joined.isFinished(), 30000);
    // The future ends after the cache took the set.
    QVERIFY(joined.result().has_value());
    QVERIFY(Engine::cachedTextures());
    QCOMPARE(fakes.diffuseCalls->load(), 1);
    QCOMPARE(fakes.cloudCalls->load(), 1);

    // Ready: prewarm does nothing; an explicit request builds again.
    Engine::prewarm();
    QTest::qWait(50);
    QCOMPARE(fakes.diffuseCalls->load(), 1);
    fakes.gate->release(1);
    QFuture<std::optional<Engine::EarthMaterialTextures>> again = Engine::loadAsyncTask();
    QTRY_VERIFY_WITH_TIMEOUT(again.isFinished(), 30000);
    QCOMPARE(fakes.diffuseCalls->load(), 2);
    Engine::resetForTesting();
}

void TestGlobeTextures::failedRendererCachesNothing()
{
    Engine::resetForTesting();
    FakeRenderers failing;
    failing.cloudsFail = true;
    Engine::setRenderersForTesting(failing.make());

    Engine::prewarm();
    QFuture<std::optional<Engine::EarthMaterialTextures>> build = Engine::loadAsyncTask();
    QTRY_VERIFY_WITH_TIMEOUT(build.isFinished(), 30000);
    QVERIFY(!build.result().has_value());
    QVERIFY(!Engine::cachedTextures());
    // Every renderer ran although the set was bound to fail.
    QCOMPARE(failing.diffuseCalls->load(), 1);
    QCOMPARE(failing.cloudCalls->load(), 1);

    // The next request builds afresh, from the beginning.
    FakeRenderers working;
    Engine::setRenderersForTesting(working.make());
    Engine::prewarm();
    QTRY_VERIFY_WITH_TIMEOUT(Engine::cachedTextures().has_value(), 30000);
    QCOMPARE(working.diffuseCalls->load(), 1);
    QCOMPARE(working.cloudCalls->load(), 1);
    QCOMPARE(failing.diffuseCalls->load(), 1);
    QCOMPARE(Engine::cachedTextures()->clouds.size(), QSize(2, 1));
    Engine::resetForTesting();
}

// Each renderer, and a band the colour renderer hands to the pool, notes the
// nice value of the thread it runs on.
struct NiceProbe
{
    std::shared_ptr<QMutex> lock = std::make_shared<QMutex>();
    std::shared_ptr<QList<int>> seen = std::make_shared<QList<int>>();

    void note() const
    {
        const int nice = getpriority(PRIO_PROCESS, 0);
        QMutexLocker locked(lock.get());
        seen->append(nice);
    }
    Engine::Renderers make() const
    {
        Engine::Renderers r;
        const NiceProbe probe = *this;
        r.diffuse = [probe](const std::optional<QImage> &, const QList<Polyline> &, const QList<Polyline> &,
                            QThreadPool *pool) -> std::optional<QImage> {
            probe.note();
            QtConcurrent::run(pool, [probe] { probe.note(); }).waitForFinished();
            return tinyImage();
        };
        r.normalAndSpecular = [probe](const std::optional<QImage> &, const QList<Polyline> &) {
            probe.note();
            return std::optional<R::NormalAndSpecular>(R::NormalAndSpecular{tinyImage(), tinyImage()});
        };
        r.emission = [probe](const QList<Polyline> &, const QList<Polyline> &, const QList<GlobeCoordinate> &) {
            probe.note();
            return std::optional<QImage>(tinyImage());
        };
        r.clouds = [probe]() -> std::optional<QImage> {
            probe.note();
            return tinyImage();
        };
        return r;
    }
};

void TestGlobeTextures::buildRunsBelowTheWindow()
{
    // Threads start at their creator's nice value; a build lowers its own to 5
    // unless they are lower already (a test run at a lower priority).
    const int windowNice = getpriority(PRIO_PROCESS, 0);
    const int buildNice = std::max(windowNice, 5);
    Engine::resetForTesting();
    const NiceProbe engineProbe;
    Engine::setRenderersForTesting(engineProbe.make());
    Engine::prewarm();
    QTRY_VERIFY_WITH_TIMEOUT(Engine::cachedTextures().has_value(), 30000);
    {
        QMutexLocker locked(engineProbe.lock.get());
        QCOMPARE(engineProbe.seen->size(), 5);
        for (const int nice : std::as_const(*engineProbe.seen))
            QCOMPARE(nice, buildNice);
    }
    // The window's own thread is untouched.
    QCOMPARE(getpriority(PRIO_PROCESS, 0), windowNice);
    Engine::resetForTesting();

    // A build on a pool of the caller's keeps that pool's priority.
    QThreadPool own;
    own.setMaxThreadCount(4);
    const NiceProbe ownProbe;
    const Engine::Renderers renderers = ownProbe.make();
    const auto built = QtConcurrent::run(&own, [&] { return Engine::buildAllTexturesOffMainThread(renderers, &own); });
    QTRY_VERIFY_WITH_TIMEOUT(built.isFinished(), 30000);
    QVERIFY(built.result().has_value());
    QMutexLocker locked(ownProbe.lock.get());
    QCOMPARE(ownProbe.seen->size(), 5);
    for (const int nice : std::as_const(*ownProbe.seen))
        QCOMPARE(nice, windowNice);
}

NIMB_TEST_GUI_MAIN(TestGlobeTextures)
#include "tst_globe_textures.moc"
