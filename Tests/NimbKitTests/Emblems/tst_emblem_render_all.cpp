// Every identity rendered as the application would: each at 32 and 256
// pixels into emblems/<raw>_<n>.png, and all of them as one labelled sheet on
// the deep indigo ground (emblems-sheet.png), in NIMB_SCREENSHOT_DIR when set,
// else in the build folder. Checks that each draws, stays inside the design
// box, differs from every other and renders the same bytes twice.
#include "NimbEmblemRenderer.h"
#include "NimbTestMain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFont>
#include <QLinearGradient>
#include <QSet>
#include <QtTest>

namespace {

QString outputDir()
{
    return NimbTestEnvironment::screenshotDir();
}

// Copies the whole buffer, so the result does not depend on the image living on. Formats of 32
// bits a pixel have no padding at line ends, so equal bytes mean equal pixels.
QByteArray pixelsOf(const QImage &image)
{
    return QByteArray(reinterpret_cast<const char *>(image.constBits()), qsizetype(image.sizeInBytes()));
}

// The smallest rectangle of pixels with any alpha, in canvas units.
QRectF drawnExtent(const QImage &image)
{
    // The edges start inverted, so the first pixel with alpha sets all four; right stays -1 only
    // when no pixel has any.
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        // Reading a line as QRgb needs a format of 32 bits a pixel, which the caller's
        // premultiplied ARGB image has.
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 0) {
                left = std::min(left, x);
                // The right and bottom edges lie one past the pixel: a lone pixel at x 10 spans 10
                // to 11 and so has a width.
                right = std::max(right, x + 1);
                top = std::min(top, y);
                bottom = std::max(bottom, y + 1);
            }
    }
    if (right < 0)
        return {};
    // Only the width goes into the transform, so the image is taken to be square.
    const QTransform toCanvas = NimbEmblemRenderer::canvasTransform(image.width()).inverted();
    return toCanvas.mapRect(QRectF(QPointF(left, top), QPointF(right, bottom)));
}

} // namespace

// The two tests share no state and can run alone. The first empties and counts only the emblems
// folder; the sheet is saved beside that folder, so it never enters the count.
class TestEmblemRenderAll : public QObject
{
    Q_OBJECT
private slots:
    void rendersEveryIdentity();
    void writesTheSheet();
};

void TestEmblemRenderAll::rendersEveryIdentity()
{
    QDir dir(outputDir());
    QVERIFY(dir.mkpath(QStringLiteral("emblems")));
    QDir emblems(dir.filePath(QStringLiteral("emblems")));
    // PNGs of an earlier run would otherwise be counted at the end, for instance those of an
    // identity since renamed.
    for (const QString &old : emblems.entryList({ QStringLiteral("*.png") }, QDir::Files))
        QVERIFY(emblems.remove(old));

    // The design box with half a unit to spare, and a pixel of antialiasing.
    const int n = 256;
    // At 256 pixels one pixel is 60 / 225.28, about 0.27 units, so spare is about 0.77 and the
    // allowed box runs from 19.23 to 80.77.
    const double spare = 0.5 + 60.0 / (0.88 * n);
    const QRectF allowed(QPointF(20 - spare, 20 - spare), QPointF(80 + spare, 80 + spare));

    // Maps each digest to the identity that drew it first, so a failure can name both look-alikes.
    QHash<QByteArray, QString> seen;
    QSet<QByteArray> files;
    for (const NimbAppIdentity app : NimbAppIdentities::allCases()) {
        const QString raw = NimbAppIdentities::rawValue(app);
        for (const int pixels : { 32, 256 }) {
            QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds undefined pixels; without the fill, stray alpha would spoil the
            // extent and the digest.
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setTransform(NimbEmblemRenderer::canvasTransform(pixels));
            QVERIFY2(NimbEmblemRenderer::drawFlatEmblem(app, painter, NimbEmblemTone::whiteGlass()), qPrintable(raw));
            // Painting has to end before the pixels are compared and hashed.
            painter.end();

            // The renderer's own image is the same picture, and so is a second one.
            const QImage rendered = NimbEmblemRenderer::renderImage(app, pixels);
            QVERIFY2(rendered == image, qPrintable(raw));
            QVERIFY2(pixelsOf(NimbEmblemRenderer::renderImage(app, pixels)) == pixelsOf(rendered), qPrintable(raw));

            // The allowance is worked out for n only. At 32 pixels a single pixel covers about 2.1
            // units, more than the whole spare.
            if (pixels == n) {
                const QRectF extent = drawnExtent(image);
                QVERIFY2(!extent.isEmpty() && allowed.contains(extent),
                    qPrintable(QStringLiteral("%1 spans %2, %3 to %4, %5")
                                   .arg(raw)
                                   .arg(extent.left(), 0, 'f', 2)
                                   .arg(extent.top(), 0, 'f', 2)
                                   .arg(extent.right(), 0, 'f', 2)
                                   .arg(extent.bottom(), 0, 'f', 2)));
            }
            // The size at the end keeps the keys of the two sizes apart, so an emblem is compared
            // only with others of its own size.
            const QByteArray digest
                = QCryptographicHash::hash(pixelsOf(image), QCryptographicHash::Sha256) + QByteArray::number(pixels);
            QVERIFY2(!seen.contains(digest), qPrintable(raw + QStringLiteral(" looks like ") + seen.value(digest)));
            seen.insert(digest, raw);

            const auto png = NimbEmblemRenderer::pngData(app, pixels);
            // A failed QVERIFY leaves the test, so png is dereferenced below only when it holds
            // data.
            QVERIFY(png);
            const QString path = emblems.filePath(QStringLiteral("%1_%2.png").arg(raw).arg(pixels));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // A failed or short write returns another number. The file closes at the end of each
            // pass, so all are complete when the folder is listed.
            QCOMPARE(file.write(*png), png->size());
            files.insert(QCryptographicHash::hash(*png, QCryptographicHash::Sha256));
        }
    }
    // Two sizes for each of 82 identities; adding one identity raises both numbers by two.
    QCOMPARE(emblems.entryList({ QStringLiteral("*.png") }, QDir::Files).size(), 164);
    QCOMPARE(files.size(), 164);
}

void TestEmblemRenderAll::writesTheSheet()
{
    constexpr int columns = 10;
    constexpr int tileWidth = 132;
    constexpr int tileHeight = 150;
    constexpr int emblem = 96;
    const QList<NimbAppIdentity> &all = NimbAppIdentities::allCases();
    // Rounds up so that a part-filled last row gets its space: 82 emblems make (82 + 9) / 10 = 9
    // rows.
    const int rows = int((all.size() + columns - 1) / columns);
    // The extra 32 pixels are the margin of 16 on both sides, which the tile positions below start
    // from.
    QImage sheet(columns * tileWidth + 32, rows * tileHeight + 32, QImage::Format_ARGB32_Premultiplied);

    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    // The deep indigo ground of the product palette.
    QLinearGradient ground(0, 0, sheet.width(), sheet.height());
    ground.setColorAt(0, QColor(0x24347A));
    ground.setColorAt(0.5, QColor(0x182356));
    ground.setColorAt(1, QColor(0x0D1433));
    // The colours are opaque and cover the whole sheet, so its undefined first pixels need no
    // clearing.
    painter.fillRect(sheet.rect(), ground);
    QFont font;
    font.setPixelSize(12);
    painter.setFont(font);
    for (int i = 0; i < all.size(); ++i) {
        // Fills row by row: index 23 is column 3 of row 2, at x 16 + 396 = 412 and y 16 + 300 =
        // 316.
        const QRect tile(16 + i % columns * tileWidth, 16 + i / columns * tileHeight, tileWidth, tileHeight);
        // The label at the end of each pass sets a pen, which would outline the next panel if it
        // stayed.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 14));
        painter.drawRoundedRect(tile.adjusted(4, 4, -4, -4), 14, 14);
        const QImage image = NimbEmblemRenderer::image(all.at(i), emblem, 1, false);
        painter.drawImage(QRect(tile.x() + (tileWidth - emblem) / 2, tile.y() + 12, emblem, emblem), image);
        painter.setPen(QColor(255, 255, 255, 200));
        // The label starts 114 pixels down, 6 below the emblem, and ends at 134, inside the panel
        // that ends at 146.
        painter.drawText(QRect(tile.x(), tile.y() + emblem + 18, tileWidth, 20), Qt::AlignCenter,
            QStringLiteral("%1 %2").arg(i).arg(NimbAppIdentities::rawValue(all.at(i))));
    }
    painter.end();
    const QString path = QDir(outputDir()).filePath(QStringLiteral("emblems-sheet.png"));
    QVERIFY(sheet.save(path));
    // Reading the file back shows that it decodes to the full size, beyond save() reporting
    // success.
    QImage back;
    QVERIFY(back.load(path));
    QCOMPARE(back.size(), sheet.size());
}

NIMB_TEST_GUI_MAIN(TestEmblemRenderAll)
#include "tst_emblem_render_all.moc"
