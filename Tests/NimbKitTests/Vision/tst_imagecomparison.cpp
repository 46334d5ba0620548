#include "NimbFFT.h"
#include "NimbVisionServices.h"
#include "NimbTestMain.h"

#include <QBuffer>
#include <QPainter>
#include <QRandomGenerator>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// A deterministic photo-like texture: soft colour blobs plus hard-edged shapes.
QImage texture(QSize size, quint32 seed)
{
    QRandomGenerator random(seed);
    QImage coarse(std::max(2, size.width() / 12), std::max(2, size.height() / 12), QImage::Format_RGB32);
    for (int y = 0; y < coarse.height(); ++y) {
        for (int x = 0; x < coarse.width(); ++x)
            coarse.setPixel(x, y, qRgb(random.bounded(256), random.bounded(256), random.bounded(256)));
    }
    QImage image = coarse.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 40; ++i) {
        painter.setBrush(QColor::fromRgb(random.bounded(256), random.bounded(256), random.bounded(256)));
        const QRect r(random.bounded(size.width()), random.bounded(size.height()), 8 + random.bounded(size.width() / 6),
                      8 + random.bounded(size.height() / 6));
        if (i % 2)
            painter.drawEllipse(r);
        else
            painter.drawRect(r);
    }
    return image;
}

QImage flat(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QImage adjusted(const QImage &source, int brightness, double contrast, int noise, quint32 seed)
{
    QImage image = source.convertToFormat(QImage::Format_RGB32);
    QRandomGenerator random(seed);
    auto channel = [&](int v) {
        const int jitter = noise ? random.bounded(2 * noise + 1) - noise : 0;
        return std::clamp(int(std::lround((v - 128) * contrast + 128)) + brightness + jitter, 0, 255);
    };
    for (int y = 0; y < image.height(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = qRgb(channel(qRed(row[x])), channel(qGreen(row[x])), channel(qBlue(row[x])));
    }
    return image;
}

QImage jpegRoundTrip(const QImage &image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return QImage::fromData(bytes, "JPEG");
}

std::vector<NimbFFT::Complex> naiveDft(const std::vector<NimbFFT::Complex> &input, bool inverse)
{
    const std::size_t n = input.size();
    std::vector<NimbFFT::Complex> output(n);
    const double sign = inverse ? 1.0 : -1.0;
    for (std::size_t k = 0; k < n; ++k) {
        NimbFFT::Complex sum;
        for (std::size_t j = 0; j < n; ++j)
            sum += input[j] * std::polar(1.0, sign * 2.0 * std::numbers::pi * double(k * j % n) / double(n));
        output[k] = inverse ? sum / double(n) : sum;
    }
    return output;
}

} // namespace

class TestImageComparison : public QObject
{
    Q_OBJECT
private slots:
    void fftMatchesDirectTransform_data();
    void fftMatchesDirectTransform();
    void fft2DRoundTrip();

    void recoversKnownShift_data();
    void recoversKnownShift();
    void differentSizesMeasureInFromPixels();
    void largeImagesAreScaledBack();
    void untexturedImagesGiveZero();
    void nullImagesAreErrors();

    void featurePrintIsStable();
    void similarImagesAreCloser_data();
    void similarImagesAreCloser();
    void featurePrintOfNothingFails();
};

void TestImageComparison::fftMatchesDirectTransform_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("inverse");
    for (int length : { 1, 2, 4, 8, 64, 256 }) {
        QTest::addRow("forward %d", length) << length << false;
        QTest::addRow("inverse %d", length) << length << true;
    }
}

void TestImageComparison::fftMatchesDirectTransform()
{
    QFETCH(int, length);
    QFETCH(bool, inverse);
    QRandomGenerator random { quint32(length) };
    std::vector<NimbFFT::Complex> data(length);
    for (auto &c : data)
        c = { random.generateDouble() - 0.5, random.generateDouble() - 0.5 };
    const auto expected = naiveDft(data, inverse);
    NimbFFT::transform(data, inverse);
    for (int i = 0; i < length; ++i)
        QVERIFY2(std::abs(data[i] - expected[i]) < 1e-9, qPrintable(QStringLiteral("bin %1").arg(i)));
}

void TestImageComparison::fft2DRoundTrip()
{
    const std::size_t width = 16, height = 8;
    QRandomGenerator random(5);
    std::vector<NimbFFT::Complex> original(width * height);
    for (auto &c : original)
        c = random.generateDouble();
    // A single shifted impulse transforms to a pure phase ramp of magnitude 1.
    std::vector<NimbFFT::Complex> impulse(width * height);
    impulse[3 * width + 5] = 1.0;
    NimbFFT::transform2D(impulse, width, height, false);
    for (const auto &c : impulse)
        QVERIFY(std::abs(std::abs(c) - 1.0) < 1e-12);
    QVERIFY(std::abs(impulse[1] - std::polar(1.0, -2.0 * std::numbers::pi * 5 / double(width))) < 1e-12);
    QVERIFY(std::abs(impulse[width] - std::polar(1.0, -2.0 * std::numbers::pi * 3 / double(height))) < 1e-12);

    auto data = original;
    NimbFFT::transform2D(data, width, height, false);
    NimbFFT::transform2D(data, width, height, true);
    for (std::size_t i = 0; i < data.size(); ++i)
        QVERIFY(std::abs(data[i] - original[i]) < 1e-12);
}

void TestImageComparison::recoversKnownShift_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("right"); // how far the scene moved right in `to`
    QTest::addColumn<int>("down");  // and how far down, in pixel rows
    QTest::newRow("no shift") << QSize(256, 256) << 0 << 0;
    QTest::newRow("right 7, down 4") << QSize(256, 256) << 7 << 4;
    QTest::newRow("left 12, up 9") << QSize(256, 256) << -12 << -9;
    QTest::newRow("horizontal only") << QSize(256, 256) << 25 << 0;
    QTest::newRow("vertical only") << QSize(256, 256) << 0 << -30;
    QTest::newRow("odd size, not square") << QSize(301, 187) << -5 << 11;
}

void TestImageComparison::recoversKnownShift()
{
    QFETCH(QSize, size);
    QFETCH(int, right);
    QFETCH(int, down);
    const int margin = 40;
    const QImage scene = texture(size + QSize(2 * margin, 2 * margin), 42);
    const QImage from = scene.copy(margin, margin, size.width(), size.height());
    // to(x, y) = from(x − right, y − down): the scene moved right and down in `to`.
    const QImage to = scene.copy(margin - right, margin - down, size.width(), size.height());

    const QPointF offset = NimbVisionServices::translationalOffset(from, to);
    // Aligning `to` with `from` moves it back: left by `right`, and up (y grows upward) by `down`.
    const QPointF expected(-right, down);
    QVERIFY2(std::abs(offset.x() - expected.x()) < 1.0 && std::abs(offset.y() - expected.y()) < 1.0,
             qPrintable(QDebug::toString(offset) + " expected " + QDebug::toString(expected)));

    // Swapping the images reverses the translation.
    const QPointF back = NimbVisionServices::translationalOffset(to, from);
    QVERIFY2(std::abs(back.x() + expected.x()) < 1.0 && std::abs(back.y() + expected.y()) < 1.0,
             qPrintable(QDebug::toString(back)));
}

void TestImageComparison::differentSizesMeasureInFromPixels()
{
    const QImage scene = texture(QSize(240, 240), 9);
    const QImage from = scene.copy(20, 20, 200, 200);
    const QImage shifted = scene.copy(20 - 6, 20 + 8, 200, 200); // right 6, up 8
    const QImage to = shifted.scaled(400, 400, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    const QPointF offset = NimbVisionServices::translationalOffset(from, to);
    QVERIFY2(std::abs(offset.x() - (-6)) < 1.0 && std::abs(offset.y() - (-8)) < 1.0, qPrintable(QDebug::toString(offset)));
}

void TestImageComparison::largeImagesAreScaledBack()
{
    const QImage scene = texture(QSize(1700, 1000), 3);
    const QImage from = scene.copy(50, 50, 1600, 900);
    const QImage to = scene.copy(50 - 40, 50 - 24, 1600, 900); // right 40, down 24

    const QPointF offset = NimbVisionServices::translationalOffset(from, to);
    QVERIFY2(std::abs(offset.x() - (-40)) < 2.0 && std::abs(offset.y() - 24) < 2.0, qPrintable(QDebug::toString(offset)));
}

void TestImageComparison::untexturedImagesGiveZero()
{
    const QImage grey = flat(QSize(128, 96), QColor(90, 90, 90));
    const QImage textured = texture(QSize(128, 96), 1);
    QCOMPARE(NimbVisionServices::translationalOffset(grey, grey), QPointF(0, 0));
    QCOMPARE(NimbVisionServices::translationalOffset(textured, grey), QPointF(0, 0));
    QCOMPARE(NimbVisionServices::translationalOffset(grey, textured), QPointF(0, 0));
    // A single pixel has nothing to register either.
    QCOMPARE(NimbVisionServices::translationalOffset(flat(QSize(1, 1), Qt::red), textured), QPointF(0, 0));
}

void TestImageComparison::nullImagesAreErrors()
{
    const QImage textured = texture(QSize(64, 64), 2);
    for (const auto &[from, to] : { std::pair { QImage(), textured }, std::pair { textured, QImage() } }) {
        try {
            NimbVisionServices::translationalOffset(from, to);
            QFAIL("a null image must be reported");
        } catch (const NimbVisionError &error) {
            QCOMPARE(error.code(), NimbVisionError::Code::invalidImage);
        }
    }
}

void TestImageComparison::featurePrintIsStable()
{
    const QImage image = texture(QSize(320, 180), 77);
    const NimbFeaturePrint a = NimbVisionServices::featurePrint(image);
    const NimbFeaturePrint b = NimbVisionServices::featurePrint(image.copy());
    QCOMPARE(a, b);
    QVERIFY(!a.elements.isEmpty());
    QCOMPARE(a.distance(b), 0.0f);
    QVERIFY(std::isinf(a.distance(NimbFeaturePrint {})));
    const NimbFeaturePrint other = NimbVisionServices::featurePrint(texture(QSize(320, 180), 78));
    QCOMPARE(a.distance(other), other.distance(a));
    QVERIFY(a.distance(other) > 0.0f);
}

void TestImageComparison::similarImagesAreCloser_data()
{
    QTest::addColumn<QImage>("variant");
    const QImage scene = texture(QSize(340, 200), 100);
    const QImage base = scene.copy(10, 10, 320, 180);
    QTest::newRow("brighter") << adjusted(base, 25, 1.0, 0, 1);
    QTest::newRow("more contrast") << adjusted(base, 0, 1.3, 0, 1);
    QTest::newRow("noisy") << adjusted(base, 0, 1.0, 20, 2);
    QTest::newRow("jpeg") << jpegRoundTrip(base, 40);
    QTest::newRow("half size") << base.scaled(160, 90, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QTest::newRow("shifted by 4 pixels") << scene.copy(14, 6, 320, 180);
}

void TestImageComparison::similarImagesAreCloser()
{
    QFETCH(QImage, variant);
    const QImage base = texture(QSize(340, 200), 100).copy(10, 10, 320, 180);
    const NimbFeaturePrint basePrint = NimbVisionServices::featurePrint(base);
    const float near = basePrint.distance(NimbVisionServices::featurePrint(variant));

    // Unrelated scenes must lie at least twice as far away.
    float nearestOther = std::numeric_limits<float>::max();
    for (quint32 seed : { 101u, 102u, 103u }) {
        const QImage other = texture(QSize(340, 200), seed).copy(10, 10, 320, 180);
        nearestOther = std::min(nearestOther, basePrint.distance(NimbVisionServices::featurePrint(other)));
    }
    QVERIFY2(near * 2 < nearestOther, qPrintable(QStringLiteral("near %1, other %2").arg(near).arg(nearestOther)));
}

void TestImageComparison::featurePrintOfNothingFails()
{
    for (const QImage &image : { QImage(), QImage(0, 10, QImage::Format_RGB32) }) {
        try {
            NimbVisionServices::featurePrint(image);
            QFAIL("an empty image has no feature print");
        } catch (const NimbVisionError &error) {
            QCOMPARE(error.domain(), QStringLiteral("NimbVisionServices"));
            QCOMPARE(error.codeValue(), 1);
            QCOMPARE(error.description(NimbLanguage::en), QStringLiteral("Could not compute image feature print."));
            QCOMPARE(error.description(NimbLanguage::tr), QStringLiteral("Görüntü özellik izi hesaplanamadı."));
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Could not compute image feature print."));
        }
    }
}

NIMB_TEST_GUI_MAIN(TestImageComparison)
#include "tst_imagecomparison.moc"
