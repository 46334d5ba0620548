/*
 * Turns an image into lines of text with Tesseract. One attempt, made by recognize, finds the data
 * folder, turns the language codes into a model string, loads the engine, hands it a grey copy
 * from preparedImage and converts the line boxes to normalized coordinates. runChain repeats such
 * an attempt with the settings from attemptsFor and takes an exception as its signal to go on. The
 * engine is created inside each attempt, so nothing but the constant lookup tables outlives a
 * call.
 */
#include "NimbTextRecognizer.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace NimbTextRecognizer {

namespace {

// Compared with the longer side, exclusively: 1199 px is doubled to 2398, 1200 px stays as it is.
// A doubled image therefore stays well under accurateMaxSide.
constexpr int accurateUpscaleBelow = 1200;
constexpr int accurateMaxSide = 4000;
constexpr int fastMaxSide = 2000;
// The resolution announced for an unscaled image. recognize multiplies it by the scale, so a
// doubled image is announced as 192.
constexpr int screenPixelsPerInch = 96;

// Grey 8-bit copy for Tesseract: transparency flattened onto white, and light
// text on a dark picture inverted, so text is dark on light as the engine expects.
QImage preparedImage(const QImage &image, Level level, double *scale)
{
    QImage gray;
    if (image.hasAlphaChannel()) {
        // Blend over white by hand: keeps QPainter (and with it the GUI
        // application object) out of a function that may run in any process.
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        QImage flattened(argb.size(), QImage::Format_RGB32);
        for (int y = 0; y < argb.height(); ++y) {
            const QRgb *in = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
            QRgb *out = reinterpret_cast<QRgb *>(flattened.scanLine(y));
            for (int x = 0; x < argb.width(); ++x) {
                const int a = qAlpha(in[x]);
                // The formula needs colour that is not premultiplied by alpha, which Format_ARGB32
                // guarantees. Adding 127 rounds the division: c = 0 with a = 128 gives (0 + 32385
                // + 127) / 255 = 127, and a = 0 gives 255 whatever c is.
                auto blend = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
                out[x] = qRgb(blend(qRed(in[x])), blend(qGreen(in[x])), blend(qBlue(in[x])));
            }
        }
        gray = flattened.convertToFormat(QImage::Format_Grayscale8);
    } else {
        gray = image.convertToFormat(QImage::Format_Grayscale8);
    }

    const int longer = std::max(gray.width(), gray.height());
    *scale = 1.0;
    if (level == Level::accurate && longer < accurateUpscaleBelow)
        *scale = 2.0;
    const int maxSide = level == Level::accurate ? accurateMaxSide : fastMaxSide;
    // The limit replaces the factor instead of multiplying it. A fast attempt on 4000 x 2000 gets
    // 2000 / 4000 = 0.5 and works on 2000 x 1000.
    if (longer * *scale > maxSide)
        *scale = double(maxSide) / longer;
    if (*scale != 1.0) {
        // The lower bound of 1 keeps a very thin image alive: 5000 x 1 at the fast level has the
        // factor 0.4, and int(0.4) would make the height 0 and the image null.
        gray = gray.scaled(std::max(1, int(gray.width() * *scale)), std::max(1, int(gray.height() * *scale)),
                           Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

    // 64 bits are needed: 4000 x 4000 white pixels add up to 4,080,000,000, more than an int
    // holds.
    qint64 sum = 0;
    for (int y = 0; y < gray.height(); ++y) {
        const uchar *row = gray.constScanLine(y);
        for (int x = 0; x < gray.width(); ++x)
            sum += row[x];
    }
    // True when the mean grey is below 128; comparing the sum with count * 128 avoids a division.
    // A mean of exactly 128 is not inverted.
    if (sum < qint64(gray.width()) * gray.height() * 128)
        gray.invertPixels();
    return gray;
}

// Takes ownership of the buffer: GetUTF8Text returns memory from new[] that the caller must free,
// so the text is copied into a QString before delete[]. Trimming removes the line break Tesseract
// puts at the end of a line.
QString takeText(char *utf8)
{
    const QString text = QString::fromUtf8(utf8).trimmed();
    delete[] utf8;
    return text;
}

} // namespace

std::array<Attempt, 3> attemptsFor(bool accurate)
{
    // Only the last attempt changes the level. For a fast request the second and third attempts
    // are therefore equal.
    const Level requested = accurate ? Level::accurate : Level::fast;
    return { Attempt { requested, false }, Attempt { requested, true }, Attempt { Level::fast, true } };
}

NimbOCRResult runChain(bool accurate, const std::function<NimbOCRResult(const Attempt &)> &attempt)
{
    const auto attempts = attemptsFor(accurate);
    // Stops one short of the end, so the last attempt runs outside the try and its error reaches
    // the caller. Only an exception moves the chain on: an attempt that returns no lines still
    // ends it.
    for (std::size_t i = 0; i + 1 < attempts.size(); ++i) {
        try {
            return attempt(attempts[i]);
        } catch (const NimbVisionError &) {
            // Dropped: the next attempt decides.
        }
    }
    return attempt(attempts.back());
}

std::optional<QString> tesseractModel(const QString &languageCode)
{
    // Script and region tags are tried before the bare language. "zh_Hant_TW" becomes "zh-hant-tw"
    // and matches "zh-hant"; "pt-BR" matches no tag, is looked up as "pt" and gives "por".
    QString code = languageCode.trimmed().toLower();
    code.replace(QLatin1Char('_'), QLatin1Char('-'));
    if (code.isEmpty())
        return std::nullopt;

    static const QHash<QString, QString> byTag = {
        { QStringLiteral("zh-hans"), QStringLiteral("chi_sim") }, { QStringLiteral("zh-cn"), QStringLiteral("chi_sim") },
        { QStringLiteral("zh-sg"), QStringLiteral("chi_sim") },   { QStringLiteral("zh-hant"), QStringLiteral("chi_tra") },
        { QStringLiteral("zh-tw"), QStringLiteral("chi_tra") },   { QStringLiteral("zh-hk"), QStringLiteral("chi_tra") },
        { QStringLiteral("zh-mo"), QStringLiteral("chi_tra") },
    };
    for (auto it = byTag.cbegin(); it != byTag.cend(); ++it) {
        // The added hyphen makes a prefix end at a subtag boundary, so "zh-hansx" does not pass
        // for "zh-hans". No key is a prefix of another, so the unordered walk through the hash
        // cannot change the answer; a new key has to keep that true.
        if (code == it.key() || code.startsWith(it.key() + QLatin1Char('-')))
            return it.value();
    }

    static const QHash<QString, QString> byLanguage = {
        { QStringLiteral("ar"), QStringLiteral("ara") }, { QStringLiteral("az"), QStringLiteral("aze") },
        { QStringLiteral("bg"), QStringLiteral("bul") }, { QStringLiteral("ca"), QStringLiteral("cat") },
        { QStringLiteral("cs"), QStringLiteral("ces") }, { QStringLiteral("da"), QStringLiteral("dan") },
        { QStringLiteral("de"), QStringLiteral("deu") }, { QStringLiteral("el"), QStringLiteral("ell") },
        { QStringLiteral("en"), QStringLiteral("eng") }, { QStringLiteral("es"), QStringLiteral("spa") },
        { QStringLiteral("fa"), QStringLiteral("fas") }, { QStringLiteral("fi"), QStringLiteral("fin") },
        { QStringLiteral("fr"), QStringLiteral("fra") }, { QStringLiteral("he"), QStringLiteral("heb") },
        { QStringLiteral("hi"), QStringLiteral("hin") }, { QStringLiteral("hr"), QStringLiteral("hrv") },
        { QStringLiteral("hu"), QStringLiteral("hun") }, { QStringLiteral("id"), QStringLiteral("ind") },
        { QStringLiteral("it"), QStringLiteral("ita") }, { QStringLiteral("ja"), QStringLiteral("jpn") },
        { QStringLiteral("ko"), QStringLiteral("kor") }, { QStringLiteral("ms"), QStringLiteral("msa") },
        { QStringLiteral("nb"), QStringLiteral("nor") }, { QStringLiteral("nn"), QStringLiteral("nor") },
        { QStringLiteral("no"), QStringLiteral("nor") }, { QStringLiteral("nl"), QStringLiteral("nld") },
        { QStringLiteral("pl"), QStringLiteral("pol") }, { QStringLiteral("pt"), QStringLiteral("por") },
        { QStringLiteral("ro"), QStringLiteral("ron") }, { QStringLiteral("ru"), QStringLiteral("rus") },
        { QStringLiteral("sk"), QStringLiteral("slk") }, { QStringLiteral("sv"), QStringLiteral("swe") },
        { QStringLiteral("th"), QStringLiteral("tha") }, { QStringLiteral("tr"), QStringLiteral("tur") },
        { QStringLiteral("uk"), QStringLiteral("ukr") }, { QStringLiteral("vi"), QStringLiteral("vie") },
        { QStringLiteral("zh"), QStringLiteral("chi_sim") },
    };
    // Only the part before the first hyphen counts here. The keys are two-letter codes, so a
    // three-letter code such as "deu" finds nothing.
    const auto found = byLanguage.constFind(code.section(QLatin1Char('-'), 0, 0));
    if (found == byLanguage.cend())
        return std::nullopt;
    return *found;
}

QString dataDirectory()
{
    QStringList candidates;
    const QString prefix = qEnvironmentVariable("TESSDATA_PREFIX");
    if (!prefix.isEmpty())
        candidates << prefix << QDir(prefix).filePath(QStringLiteral("tessdata"));
    candidates << QStringLiteral("/usr/share/tesseract-ocr/5/tessdata") << QStringLiteral("/usr/share/tesseract-ocr/4.00/tessdata")
               << QStringLiteral("/usr/share/tessdata") << QStringLiteral("/usr/local/share/tessdata");
    // The first match ends the search and folders are not merged, so all wanted models have to lie
    // in the same one. The environment's folders come first and win over the installed ones.
    for (const QString &folder : std::as_const(candidates)) {
        const QDir dir(folder);
        if (dir.exists() && !dir.entryList({ QStringLiteral("*.traineddata") }, QDir::Files).isEmpty())
            return dir.absolutePath();
    }
    return {};
}

QString modelList(const QStringList &languageCodes, const QString &dataDir)
{
    // Only names from our own table reach the file system and the engine, so a
    // language code can never point Tesseract at another path.
    QStringList models;
    // With the data files present, "de-AT", "de", "xx", "tr" gives "deu+tur": the second code
    // repeats a model and the third has none.
    for (const QString &code : languageCodes) {
        const auto model = tesseractModel(code);
        if (!model || models.contains(*model))
            continue;
        if (QFileInfo::exists(QDir(dataDir).filePath(*model + QStringLiteral(".traineddata"))))
            models << *model;
    }
    // The fallback is not checked against the folder. If its data is absent too, Init fails in
    // recognize and the caller gets recognizerUnavailable.
    return models.isEmpty() ? QStringLiteral("eng") : models.join(QLatin1Char('+'));
}

NimbOCRResult recognize(const QImage &image, const QStringList &languageCodes, const Attempt &attempt)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        throw NimbVisionError(NimbVisionError::Code::invalidImage);

    const QString dataDir = dataDirectory();
    if (dataDir.isEmpty())
        throw NimbVisionError(NimbVisionError::Code::recognizerUnavailable,
                              QStringLiteral("no Tesseract language data found"));
    const QString models = modelList(languageCodes, dataDir);

    // attempt.cpuOnly needs nothing here: Tesseract has no other compute device.
    tesseract::TessBaseAPI api;
    // Names and values are paired by index, so both lists must stay the same length. Passing them
    // to Init makes the setting hold while the models load.
    const std::vector<std::string> names { "debug_file" };
    const std::vector<std::string> values { "/dev/null" };
    // Init returns 0 on success. The last argument must be false, because true would skip
    // variables with "debug" in their name, such as debug_file.
    if (api.Init(QFile::encodeName(dataDir).constData(), models.toUtf8().constData(), tesseract::OEM_LSTM_ONLY,
                 nullptr, 0, &names, &values, false)
        != 0) {
        throw NimbVisionError(NimbVisionError::Code::recognizerUnavailable,
                              QStringLiteral("Tesseract could not load \"%1\" from %2").arg(models, dataDir));
    }
    // The mode and the variables are set after Init, as the engine requires.
    api.SetPageSegMode(tesseract::PSM_AUTO);
    if (attempt.level == Level::fast)
        api.SetVariable("tessedit_do_invert", "0");

    double scale = 1.0;
    const QImage gray = preparedImage(image, attempt.level, &scale);
    // The row step is bytesPerLine, not the width, because QImage pads rows to 4 bytes: a grey
    // image 10 px wide has rows of 12 bytes.
    api.SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
    // Has to follow SetImage. The lower bound matters when a huge image shrinks to less than 1/96,
    // where the product would truncate to 0.
    api.SetSourceResolution(std::max(1, int(screenPixelsPerInch * scale)));
    if (api.Recognize(nullptr) != 0)
        throw NimbVisionError(NimbVisionError::Code::recognitionFailed, QStringLiteral("Tesseract Recognize failed"));

    NimbOCRResult result;
    const std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it)
        return result;
    const double width = gray.width();
    const double height = gray.height();
    do {
        // In a do-while, continue jumps to the condition, so a skipped line still moves the
        // iterator on.
        if (it->Empty(tesseract::RIL_TEXTLINE))
            continue;
        const QString text = takeText(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
        if (text.isEmpty())
            continue;
        int left = 0, top = 0, right = 0, bottom = 0;
        if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
            continue;
        // The box is in pixels of the grey copy, and dividing by that copy's size cancels the
        // scale. In a 200 x 100 copy, left 20, top 10, right 120, bottom 30 gives x 0.1, y 0.7,
        // width 0.5, height 0.2.
        NimbOCRLine line;
        line.text = text;
        // Tesseract's box has its origin top-left in pixels; ours is normalized, origin bottom-left.
        line.boundingBox = QRectF(left / width, (height - bottom) / height, (right - left) / width,
                                  (bottom - top) / height);
        // Tesseract reports percent, so 87 becomes 0.87.
        line.confidence = std::clamp(it->Confidence(tesseract::RIL_TEXTLINE) / 100.0f, 0.0f, 1.0f);
        result.lines << line;
    } while (it->Next(tesseract::RIL_TEXTLINE));
    api.End();
    return result;
}

} // namespace NimbTextRecognizer
