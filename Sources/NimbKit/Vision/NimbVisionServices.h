#pragma once
// Image analysis for the kit: text recognition (Tesseract), a compact feature
// print for comparing images by content, and the translation between two similar
// images (phase correlation).
//
// Threading: every function is synchronous, keeps no state and may run on any
// thread; each blocks its caller while it works (recognition takes from tens of
// milliseconds to seconds), so callers pick a worker thread. QImage arguments are
// only read. Errors are thrown as NimbVisionError; nothing else is thrown apart
// from std::bad_alloc.
//
// Coordinates: boxes are normalized to the image, 0…1 across its width and
// height, origin at the lower-left corner, y growing upward. Offsets are in
// pixels with x growing rightward and y growing upward.

#include "NimbLanguage.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <exception>
#include <string>

class NimbVisionError : public std::exception
{
public:
    enum class Code {
        featurePrintUnavailable = 1, // "Could not compute image feature print."
        invalidImage = 2,            // a null or empty image
        recognizerUnavailable = 3,   // Tesseract or its language data could not be loaded
        recognitionFailed = 4,       // Tesseract started but failed on the image
    };

    explicit NimbVisionError(Code code, QString detail = {});

    // "NimbVisionServices" for every code.
    static QString domain();
    Code code() const { return m_code; }
    int codeValue() const { return int(m_code); }
    // The engine's own English message, when it gave one; not shown to users.
    QString detail() const { return m_detail; }

    QString description(NimbLanguage language) const;
    QString description() const;
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    Code m_code;
    QString m_detail;
    std::string m_what;
};

// One recognized line of text.
struct NimbOCRLine
{
    QString text;
    QRectF boundingBox; // normalized, origin lower-left, y up
    float confidence = 0; // 0…1
    friend bool operator==(const NimbOCRLine &, const NimbOCRLine &) = default;
};

struct NimbOCRResult
{
    QList<NimbOCRLine> lines; // in the engine's reading order, top to bottom
    // The lines' texts joined by "\n" (none at the end); empty without lines.
    QString fullText() const;
    friend bool operator==(const NimbOCRResult &, const NimbOCRResult &) = default;
};

// A content descriptor of an image: the low-frequency cosine spectrum of its
// luminance at 32×32 (brightness and contrast removed) followed by the mean
// colour of a 4×4 grid. Comparable only with prints of the same kind.
struct NimbFeaturePrint
{
    QList<float> elements;

    // Euclidean distance: 0 for the same content, about 1.5 for unrelated images,
    // at most about 2.3. Infinity when the element counts differ (an empty print).
    float distance(const NimbFeaturePrint &other) const;
    friend bool operator==(const NimbFeaturePrint &, const NimbFeaturePrint &) = default;
};

namespace NimbVisionServices {

// Recognizes text, trying up to three times: the requested level, the requested
// level "CPU only", then the fast level "CPU only"; the first attempt that does
// not fail gives the result, and when all fail the third attempt's error is
// thrown. `languages` are BCP-47 codes in order of preference ("en-US", "tr");
// those without installed Tesseract data are dropped, and English is used when
// none is left (also for an empty list). An image without text gives an empty
// result. A null image fails every attempt with Code::invalidImage.
NimbOCRResult recognizeText(const QImage &image, const QStringList &languages, bool accurate);

// The image's feature print. A null or empty image throws
// Code::featurePrintUnavailable ("Could not compute image feature print.").
NimbFeaturePrint featurePrint(const QImage &image);

// The translation (dx, dy) that aligns `to` with `from`: moving the content of
// `to` by (dx, dy) pixels lays it over `from`. When the scene in `to` appears
// 7 pixels further right and 4 pixels lower than in `from`, the result is
// (−7, +4) (x rightward, y upward). Measured in `from`'s pixels; `to` is resized
// to `from`'s size first when the sizes differ. Images without any texture
// cannot be registered and give (0, 0). A null image throws Code::invalidImage.
QPointF translationalOffset(const QImage &from, const QImage &to);

} // namespace NimbVisionServices
