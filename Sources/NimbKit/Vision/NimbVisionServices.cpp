/*
 * Implements the public image services and the records they return. Text recognition is passed to
 * the attempt chain in NimbTextRecognizer and image offsets to NimbPhaseCorrelation, while the
 * feature print is computed here from a small copy of the image. Such a print is a plain list of
 * numbers that distance compares position by position, so the order in which computeFeaturePrint
 * appends them is part of its meaning. Failures leave as NimbVisionError, which carries a code, a
 * message in two languages and an optional detail.
 */
#include "NimbVisionServices.h"

#include "NimbPhaseCorrelation.h"
#include "NimbText.h"
#include "NimbTextRecognizer.h"

#include <cmath>
#include <limits>
#include <numbers>

// MARK: - Errors

NimbVisionError::NimbVisionError(Code code, QString detail)
    : m_code(code)
    , m_detail(std::move(detail))
{
    // The text is built once and kept, because what() returns a pointer into m_what. It is English
    // whatever the current language is, and a detail follows in brackets: "Text recognition failed
    // on this image. (Tesseract Recognize failed)".
    QString english = description(NimbLanguage::en);
    if (!m_detail.isEmpty())
        english += QStringLiteral(" (") + m_detail + QLatin1Char(')');
    m_what = english.toStdString();
}

QString NimbVisionError::domain()
{
    return QStringLiteral("NimbVisionServices");
}

QString NimbVisionError::description(NimbLanguage language) const
{
    // Every Code has its case, so the empty string at the end is reached only by a value outside
    // the enum. A new code needs a case here.
    switch (m_code) {
    case Code::featurePrintUnavailable:
        return nimbText(QStringLiteral("Could not compute image feature print."),
                        QStringLiteral("Görüntü özellik izi hesaplanamadı."), language);
    case Code::invalidImage:
        return nimbText(QStringLiteral("The image is empty or could not be read."),
                        QStringLiteral("Görüntü boş ya da okunamadı."), language);
    case Code::recognizerUnavailable:
        return nimbText(QStringLiteral("Text recognition is not available. Install it with: sudo apt install "
                                       "tesseract-ocr tesseract-ocr-eng"),
                        QStringLiteral("Metin tanıma kullanılamıyor. Şu komutla kurun: sudo apt install "
                                       "tesseract-ocr tesseract-ocr-eng"),
                        language);
    case Code::recognitionFailed:
        return nimbText(QStringLiteral("Text recognition failed on this image."),
                        QStringLiteral("Bu görüntüde metin tanıma başarısız oldu."), language);
    }
    return {};
}

QString NimbVisionError::description() const
{
    return description(NimbLanguage::current());
}

// MARK: - Records

QString NimbOCRResult::fullText() const
{
    QStringList texts;
    texts.reserve(lines.size());
    for (const NimbOCRLine &line : lines)
        texts << line.text;
    return texts.join(QLatin1Char('\n'));
}

float NimbFeaturePrint::distance(const NimbFeaturePrint &other) const
{
    // The size check also protects the indexing below. Two empty prints give infinity although
    // their sizes match, so a missing print does not count as equal to another.
    if (elements.size() != other.elements.size() || elements.isEmpty())
        return std::numeric_limits<float>::infinity();
    double sum = 0;
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const double d = double(elements[i]) - double(other.elements[i]);
        sum += d * d;
    }
    return float(std::sqrt(sum));
}

// MARK: - Feature print

namespace {

constexpr int printSide = 32;   // luminance grid the spectrum is taken of
constexpr int spectrumSide = 8; // low-frequency corner kept, minus the mean
constexpr int colourGrid = 4;   // colour layout cells per side

// Gives 8 * 8 - 1 = 63 spectrum values and then 4 * 4 * 3 = 48 colour values, 111 in all. The
// image is stretched to a square, so every input gives the same count whatever its shape.
NimbFeaturePrint computeFeaturePrint(const QImage &image)
{
    const QImage small = image.convertToFormat(QImage::Format_RGB32)
                             .scaled(printSide, printSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    double luma[printSide][printSide];
    double colour[colourGrid][colourGrid][3] = {};
    // Eight pixels per cell side: the pixel x = 13, y = 20 is added to column 1, row 2. printSide
    // must stay a multiple of colourGrid, or the indexes would run past the array.
    constexpr int cell = printSide / colourGrid;
    for (int y = 0; y < printSide; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(small.constScanLine(y));
        for (int x = 0; x < printSide; ++x) {
            const double r = qRed(row[x]) / 255.0, g = qGreen(row[x]) / 255.0, b = qBlue(row[x]) / 255.0;
            luma[y][x] = 0.299 * r + 0.587 * g + 0.114 * b;
            double *c = colour[y / cell][x / cell];
            c[0] += r;
            c[1] += g;
            c[2] += b;
        }
    }

    // Unnormalized DCT-II of the luminance, low frequencies only; the (0,0)
    // term is the mean brightness and is left out, and the rest is scaled to unit
    // length, so brightness and contrast changes do not move the print.
    double cosines[spectrumSide][printSide];
    // One table serves both axes because the grid is square. It saves computing cosines again for
    // each of the 63 coefficients, which each sum over 1024 pixels.
    for (int u = 0; u < spectrumSide; ++u) {
        for (int x = 0; x < printSide; ++x)
            cosines[u][x] = std::cos(std::numbers::pi * (2 * x + 1) * u / (2.0 * printSide));
    }
    QList<float> elements;
    elements.reserve(spectrumSide * spectrumSide - 1 + colourGrid * colourGrid * 3);
    double norm = 0;
    for (int v = 0; v < spectrumSide; ++v) {
        for (int u = 0; u < spectrumSide; ++u) {
            if (u == 0 && v == 0)
                continue;
            double sum = 0;
            for (int y = 0; y < printSide; ++y) {
                for (int x = 0; x < printSide; ++x)
                    sum += luma[y][x] * cosines[u][x] * cosines[v][y];
            }
            elements << float(sum);
            norm += sum * sum;
        }
    }
    norm = std::sqrt(norm);
    // A flat picture has no structure: its spectrum part stays zero.
    if (norm > 1e-6) {
        // This must run before the colours are appended: elements holds only the spectrum at this
        // point, and the loop scales everything in it. The threshold also avoids dividing by a
        // zero norm.
        for (float &e : elements)
            e = float(e / norm);
    }

    // Mean colour per cell, scaled so that the whole colour part has at most unit length.
    const double colourScale = 1.0 / (cell * cell * std::sqrt(double(colourGrid * colourGrid * 3)));
    // A cell sums 64 pixels of at most 1.0 per channel, so the scale turns white into 1 /
    // sqrt(48), about 0.144, for each of the 48 values. Their squares then add up to 1.
    for (int gy = 0; gy < colourGrid; ++gy) {
        for (int gx = 0; gx < colourGrid; ++gx) {
            for (int channel = 0; channel < 3; ++channel)
                elements << float(colour[gy][gx][channel] * colourScale);
        }
    }
    return NimbFeaturePrint { elements };
}

} // namespace

// MARK: - Services

namespace NimbVisionServices {

NimbOCRResult recognizeText(const QImage &image, const QStringList &languages, bool accurate)
{
    // Capturing by reference is enough, because runChain calls the function only before it
    // returns.
    return NimbTextRecognizer::runChain(accurate, [&](const NimbTextRecognizer::Attempt &attempt) {
        return NimbTextRecognizer::recognize(image, languages, attempt);
    });
}

NimbFeaturePrint featurePrint(const QImage &image)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        throw NimbVisionError(NimbVisionError::Code::featurePrintUnavailable);
    return computeFeaturePrint(image);
}

QPointF translationalOffset(const QImage &from, const QImage &to)
{
    // alignmentOffset requires non-null images, so this check has to come first.
    if (from.isNull() || to.isNull())
        throw NimbVisionError(NimbVisionError::Code::invalidImage);
    // No texture becomes a zero offset here, which the caller cannot tell from two images that
    // already align.
    return NimbPhaseCorrelation::alignmentOffset(from, to).value_or(QPointF(0, 0));
}

} // namespace NimbVisionServices
