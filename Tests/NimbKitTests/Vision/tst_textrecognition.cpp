/*
 * Draws short captions into images, runs them through the text recognition service at both
 * accuracy settings, and checks the text, boxes and confidence that come back. Boxes are judged
 * against the font's own ink bounds, converted to the normalized coordinates the result uses. The
 * later tests draw nothing: they drive the retry chain with a lambda that throws a set number of
 * times, and check how language codes turn into model names and which data folder is chosen. Two
 * tests change TESSDATA_PREFIX for the whole process and restore it before they compare results.
 */
#include "NimbTextRecognizer.h"
#include "NimbVisionServices.h"
#include "NimbTestMain.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTemporaryDir>

using NimbTextRecognizer::Attempt;
using NimbTextRecognizer::Level;

// fallbackChain_data stores a QList<Attempt> as a table column, and addColumn and QFETCH need the
// element type known to the meta-type system.
Q_DECLARE_METATYPE(Attempt)

namespace {

// Both the renderer and the expected-box calculation take this struct, so the drawn text and the
// box it is judged by cannot drift apart.
struct Caption
{
    QString text;
    // The left end of the text's baseline, in pixels from the top left of the image. Capitals and
    // digits rise above this point, so it is not a corner of the text box.
    QPoint baseline;
};

// Shared by drawing and measuring; a font set in only one of them would make the overlap checks
// meaningless. A pixel size, unlike a point size, does not depend on the screen's DPI.
QFont captionFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(44);
    return font;
}

QImage renderCaptions(QSize size, const QList<Caption> &captions, QColor background, QColor foreground)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // Replaces every pixel including its alpha, so a transparent background stays transparent
    // around the glyphs.
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(captionFont());
    painter.setPen(foreground);
    for (const Caption &caption : captions)
        painter.drawText(caption.baseline, caption.text);
    return image;
}

// Where a caption lands, in normalized lower-left-origin coordinates.
QRectF normalizedCaptionRect(QSize size, const Caption &caption)
{
    // tightBoundingRect is relative to the start of the baseline, so shifting it by the caption's
    // baseline gives pixels in the image.
    const QRect ink = QFontMetrics(captionFont()).tightBoundingRect(caption.text).translated(caption.baseline);
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height, hence
    // the extra 1. With a height of 240 and ink in rows 48 to 79, the lower edge is (240 - 79 - 1)
    // / 240, about 0.67, and the ink height is 32 / 240.
    return QRectF(double(ink.left()) / size.width(), double(size.height() - ink.bottom() - 1) / size.height(),
                  double(ink.width()) / size.width(), double(ink.height()) / size.height());
}

bool insideUnitSquare(const QRectF &r)
{
    // The limits are exact, with no tolerance: an edge at 1.0 passes, anything beyond fails. An
    // empty box fails too, even when it lies inside the square.
    return r.left() >= 0 && r.top() >= 0 && r.right() <= 1.0 && r.bottom() <= 1.0 && r.width() > 0 && r.height() > 0;
}

// Shared area divided by the area covered by either box. Two 2 by 1 boxes shifted sideways by 1
// share 1 and cover 2 + 2 - 1 = 3, which gives about 0.33. Boxes that do not touch give 0.
double overlapRatio(const QRectF &a, const QRectF &b)
{
    const QRectF common = a.intersected(b);
    const double unionArea = a.width() * a.height() + b.width() * b.height() - common.width() * common.height();
    // Two empty boxes would otherwise divide zero by zero.
    return unionArea > 0 ? common.width() * common.height() / unionArea : 0;
}

NimbOCRResult resultWithText(const QString &text)
{
    // Box and confidence are fillers here; fallbackChain reads only the text.
    return NimbOCRResult { { NimbOCRLine { text, QRectF(0, 0, 1, 1), 1.0f } } };
}

} // namespace

// Qt Test runs the private slots in declaration order. A slot whose name ends in _data is not a
// test of its own: it fills the table for the test of the same name, which then runs once per row.
class TestTextRecognition : public QObject
{
    Q_OBJECT
private slots:
    void readsRenderedLine_data();
    void readsRenderedLine();
    void twoLinesInReadingOrder_data();
    void twoLinesInReadingOrder();
    void imageWithoutText_data();
    void imageWithoutText();
    void unknownLanguagesFallBackToEnglish();
    void nullImageFailsEveryAttempt();
    void unusableLanguageDataIsReported();

    void fallbackChain_data();
    void fallbackChain();
    void modelNames_data();
    void modelNames();
    void modelListKeepsInstalledModels_data();
    void modelListKeepsInstalledModels();
    void dataDirectoryHonoursPrefix();
};

void TestTextRecognition::readsRenderedLine_data()
{
    QTest::addColumn<bool>("accurate");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("foreground");
    QTest::newRow("accurate, dark on light") << true << QColor(Qt::white) << QColor(Qt::black);
    QTest::newRow("fast, dark on light") << false << QColor(Qt::white) << QColor(Qt::black);
    QTest::newRow("accurate, light on dark") << true << QColor(20, 30, 60) << QColor(Qt::white);
    QTest::newRow("fast, light on dark") << false << QColor(20, 30, 60) << QColor(Qt::white);
    // Qt::transparent is black with zero alpha, so a recognizer that simply dropped the alpha
    // would see black text on black.
    QTest::newRow("fast, dark on transparent") << false << QColor(Qt::transparent) << QColor(Qt::black);
}

void TestTextRecognition::readsRenderedLine()
{
    QFETCH(bool, accurate);
    QFETCH(QColor, background);
    QFETCH(QColor, foreground);
    const QSize size(640, 240);
    // In the upper half, so a box that was not flipped to a lower-left origin shows.
    const Caption caption { QStringLiteral("HELLO 123"), QPoint(60, 80) };
    const NimbOCRResult result =
        NimbVisionServices::recognizeText(renderCaptions(size, { caption }, background, foreground), { "en-US" },
                                          accurate);

    // Comes before first(), which needs a list that is not empty; a failed QCOMPARE leaves the
    // function.
    QCOMPARE(result.lines.size(), 1);
    QCOMPARE(result.fullText(), QStringLiteral("HELLO 123"));
    const NimbOCRLine &line = result.lines.first();
    QVERIFY2(insideUnitSquare(line.boundingBox), qPrintable(QDebug::toString(line.boundingBox)));
    QVERIFY(line.boundingBox.center().y() > 0.5);
    const QRectF expected = normalizedCaptionRect(size, caption);
    // The slack allows for boxes a little looser than the ink. An unflipped box would score 0: the
    // caption covers heights of roughly 0.67 to 0.8 from below, and its mirror image roughly 0.2
    // to 0.33.
    QVERIFY2(overlapRatio(line.boundingBox, expected) > 0.6,
             qPrintable(QDebug::toString(line.boundingBox) + " vs " + QDebug::toString(expected)));
    // The upper limit also catches a confidence passed on as a percentage.
    QVERIFY2(line.confidence > 0.5f && line.confidence <= 1.0f, qPrintable(QString::number(line.confidence)));
}

void TestTextRecognition::twoLinesInReadingOrder_data()
{
    QTest::addColumn<bool>("accurate");
    QTest::newRow("accurate") << true;
    QTest::newRow("fast") << false;
}

void TestTextRecognition::twoLinesInReadingOrder()
{
    QFETCH(bool, accurate);
    const QSize size(640, 260);
    const QList<Caption> captions { { QStringLiteral("FIRST LINE"), QPoint(40, 90) },
                                    { QStringLiteral("SECOND 42"), QPoint(40, 190) } };
    // The language list is left empty on purpose of the check: with no code given, English must be
    // used.
    const NimbOCRResult result =
        NimbVisionServices::recognizeText(renderCaptions(size, captions, Qt::white, Qt::black), {}, accurate);

    QCOMPARE(result.fullText(), QStringLiteral("FIRST LINE\nSECOND 42"));
    // Guards the indexing below. In the y comparison, bottom() is y plus height, which in these
    // coordinates is the upper edge of the second line, so the two boxes may not overlap
    // vertically.
    QCOMPARE(result.lines.size(), 2);
    for (const NimbOCRLine &line : result.lines)
        QVERIFY(insideUnitSquare(line.boundingBox));
    // y grows upward: the first (upper) line has the larger y.
    QVERIFY(result.lines[0].boundingBox.y() > result.lines[1].boundingBox.bottom());
    QVERIFY(overlapRatio(result.lines[1].boundingBox, normalizedCaptionRect(size, captions[1])) > 0.6);
}

void TestTextRecognition::imageWithoutText_data()
{
    QTest::addColumn<bool>("accurate");
    QTest::addColumn<QImage>("image");
    QImage white(400, 300, QImage::Format_RGB32);
    white.fill(Qt::white);
    QImage gradient(400, 300, QImage::Format_RGB32);
    {
        // The painter ends with this block, so the gradient is finished before the image goes into
        // a row.
        QPainter painter(&gradient);
        QLinearGradient fill(0, 0, 400, 300);
        fill.setColorAt(0, QColor(30, 60, 140));
        fill.setColorAt(1, QColor(200, 220, 250));
        painter.fillRect(gradient.rect(), fill);
    }
    QImage transparent(200, 100, QImage::Format_ARGB32);
    transparent.fill(Qt::transparent);
    QTest::newRow("white, accurate") << true << white;
    QTest::newRow("white, fast") << false << white;
    QTest::newRow("gradient, accurate") << true << gradient;
    QTest::newRow("transparent, fast") << false << transparent;
}

// Finding no text is a success with an empty result, unlike the null image further down, which
// must throw.
void TestTextRecognition::imageWithoutText()
{
    QFETCH(bool, accurate);
    QFETCH(QImage, image);
    const NimbOCRResult result = NimbVisionServices::recognizeText(image, { "en" }, accurate);
    QCOMPARE(result.lines.size(), 0);
    QCOMPARE(result.fullText(), QString());
}

void TestTextRecognition::unknownLanguagesFallBackToEnglish()
{
    const QImage image =
        renderCaptions(QSize(480, 140), { { QStringLiteral("NEWS 24"), QPoint(30, 85) } }, Qt::white, Qt::black);
    // The code tr-TR does have a model, so the first list reaches English only where Turkish is
    // not installed; the expected text is the same either way. The second list holds a path, which
    // must not be used as a model name.
    for (const QStringList &languages : { QStringList { "xx-YY", "tr-TR" }, QStringList { "../../../tmp/eng" } }) {
        const NimbOCRResult result = NimbVisionServices::recognizeText(image, languages, false);
        QCOMPARE(result.fullText(), QStringLiteral("NEWS 24"));
    }
}

void TestTextRecognition::nullImageFailsEveryAttempt()
{
    try {
        NimbVisionServices::recognizeText(QImage(), { "en" }, true);
        // Reached only when the call returns normally. QFAIL records the failure and leaves the
        // test.
        QFAIL("a null image must not be recognized");
    } catch (const NimbVisionError &error) {
        QCOMPARE(error.code(), NimbVisionError::Code::invalidImage);
        QCOMPARE(error.domain(), QStringLiteral("NimbVisionServices"));
    }
}

// A language data file that Tesseract cannot load must surface as an error
// after all three attempts, not as a crash or an empty success.
void TestTextRecognition::unusableLanguageDataIsReported()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The file carries the name of the English model, so the folder counts as holding data and the
    // failure comes from loading it, not from looking for it.
    QFile corrupt(dir.filePath(QStringLiteral("eng.traineddata")));
    QVERIFY(corrupt.open(QIODevice::WriteOnly));
    corrupt.write(QByteArray(4096, '\x07'));
    // Writes out the buffered bytes before the file is opened again by its path.
    corrupt.close();

    // A null array means the variable was not set, which is different from set but empty; the
    // restore below relies on that to choose between unsetting and writing back.
    const QByteArray saved = qgetenv("TESSDATA_PREFIX");
    qputenv("TESSDATA_PREFIX", QFile::encodeName(dir.path()));
    const QImage image =
        renderCaptions(QSize(300, 100), { { QStringLiteral("ABC"), QPoint(20, 70) } }, Qt::white, Qt::black);
    // The outcome is kept in locals and checked only after the environment is restored, because a
    // failing QVERIFY returns at once and would leave the prefix pointing at a deleted folder.
    bool threw = false;
    NimbVisionError::Code code {};
    try {
        NimbVisionServices::recognizeText(image, { "en" }, true);
    } catch (const NimbVisionError &error) {
        threw = true;
        code = error.code();
    }
    if (saved.isNull())
        qunsetenv("TESSDATA_PREFIX");
    else
        qputenv("TESSDATA_PREFIX", saved);

    QVERIFY(threw);
    QCOMPARE(code, NimbVisionError::Code::recognizerUnavailable);
    // Built from the code alone, so the advice must come from the code and not from details of the
    // failed call.
    const NimbVisionError error(code);
    QVERIFY(error.description(NimbLanguage::en).contains(QLatin1String("sudo apt install tesseract-ocr")));
    QVERIFY(error.description(NimbLanguage::tr).startsWith(QStringLiteral("Metin tanıma kullanılamıyor.")));
}

void TestTextRecognition::fallbackChain_data()
{
    QTest::addColumn<bool>("accurate");
    QTest::addColumn<int>("failingAttempts"); // the first n attempts throw
    QTest::addColumn<QList<Attempt>>("expectedCalls");
    QTest::addColumn<QString>("outcome"); // the text of the result, or "error N" for the thrown attempt

    const Attempt accurateDefault { Level::accurate, false };
    const Attempt accurateCpu { Level::accurate, true };
    const Attempt fastDefault { Level::fast, false };
    const Attempt fastCpu { Level::fast, true };

    QTest::newRow("first succeeds") << true << 0 << QList<Attempt> { accurateDefault } << "result 1";
    QTest::newRow("cpu retry succeeds") << true << 1 << QList<Attempt> { accurateDefault, accurateCpu } << "result 2";
    // Attempts 1 and 2 throw because 1 and 2 are not above 2; attempt 3 returns, so the text is
    // "result 3".
    QTest::newRow("fast retry succeeds") << true << 2 << QList<Attempt> { accurateDefault, accurateCpu, fastCpu }
                                         << "result 3";
    QTest::newRow("all fail, last error wins")
        << true << 3 << QList<Attempt> { accurateDefault, accurateCpu, fastCpu } << "error 3";
    // Fast requested: the third attempt repeats the second.
    QTest::newRow("fast, all fail") << false << 3 << QList<Attempt> { fastDefault, fastCpu, fastCpu } << "error 3";
    QTest::newRow("fast, third succeeds") << false << 2 << QList<Attempt> { fastDefault, fastCpu, fastCpu }
                                          << "result 3";
}

void TestTextRecognition::fallbackChain()
{
    QFETCH(bool, accurate);
    QFETCH(int, failingAttempts);
    QFETCH(QList<Attempt>, expectedCalls);
    QFETCH(QString, outcome);

    QList<Attempt> calls;
    QString actual;
    try {
        const NimbOCRResult result = NimbTextRecognizer::runChain(accurate, [&](const Attempt &attempt) {
            // Recorded before the throw, so failed attempts count too and calls.size() is the
            // number of the current attempt, starting at 1.
            calls << attempt;
            if (calls.size() <= failingAttempts)
                throw NimbVisionError(NimbVisionError::Code::recognitionFailed, QString::number(calls.size()));
            return resultWithText(QStringLiteral("result %1").arg(calls.size()));
        });
        actual = result.fullText();
    } catch (const NimbVisionError &error) {
        // The detail holds the number of the attempt that threw, so "error 3" proves that the last
        // error left the chain and not the first.
        actual = QStringLiteral("error ") + error.detail();
    }
    QCOMPARE(actual, outcome);
    QCOMPARE(calls.size(), expectedCalls.size());
    QVERIFY(calls == expectedCalls);
}

void TestTextRecognition::modelNames_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("model"); // empty: none
    QTest::newRow("en") << "en" << "eng";
    QTest::newRow("en-US") << "en-US" << "eng";
    QTest::newRow("upper case, underscore") << "EN_gb" << "eng";
    QTest::newRow("tr") << "tr" << "tur";
    QTest::newRow("tr-TR") << "tr-TR" << "tur";
    QTest::newRow("pt-BR") << "pt-BR" << "por";
    QTest::newRow("nb") << "nb" << "nor";
    QTest::newRow("zh-Hans") << "zh-Hans" << "chi_sim";
    QTest::newRow("zh-Hant") << "zh-Hant" << "chi_tra";
    QTest::newRow("zh-Hant-TW") << "zh-Hant-TW" << "chi_tra";
    // No script is given here, so the region has to select the traditional model.
    QTest::newRow("zh-TW") << "zh-TW" << "chi_tra";
    QTest::newRow("bare zh") << "zh" << "chi_sim";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("unknown") << "xx-YY" << "";
    QTest::newRow("Tesseract name is not a BCP-47 code") << "eng" << "";
    QTest::newRow("path") << "../eng" << "";
}

void TestTextRecognition::modelNames()
{
    QFETCH(QString, code);
    QFETCH(QString, model);
    // A code without a model gives an empty optional, which becomes an empty string and matches
    // the empty cells of the table.
    QCOMPARE(NimbTextRecognizer::tesseractModel(code).value_or(QString()), model);
}

void TestTextRecognition::modelListKeepsInstalledModels_data()
{
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("models");
    QTest::newRow("english") << QStringList { "en-US" } << "eng";
    QTest::newRow("turkish first") << QStringList { "tr", "en" } << "tur+eng";
    // Both German codes give deu and both English codes give eng; the first of each keeps its
    // place in the list.
    QTest::newRow("repeats dropped") << QStringList { "de-DE", "de_AT", "en", "en-GB" } << "deu+eng";
    // French is a known language, but the test folder holds no file for it.
    QTest::newRow("not installed dropped") << QStringList { "fr", "tr" } << "tur";
    QTest::newRow("nothing left means English") << QStringList { "fr-FR", "xx" } << "eng";
    QTest::newRow("empty means English") << QStringList {} << "eng";
}

void TestTextRecognition::modelListKeepsInstalledModels()
{
    QFETCH(QStringList, codes);
    QFETCH(QString, models);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Empty files are enough, since being installed is judged here by the file's presence. Each
    // one is closed when its QFile goes out of scope.
    for (const char *name : { "eng", "tur", "deu" }) {
        QFile file(dir.filePath(QString::fromLatin1(name) + QStringLiteral(".traineddata")));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QCOMPARE(NimbTextRecognizer::modelList(codes, dir.path()), models);
}

void TestTextRecognition::dataDirectoryHonoursPrefix()
{
    const QByteArray saved = qgetenv("TESSDATA_PREFIX");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The prefix names the parent folder while the model goes into the tessdata folder below it,
    // so the look-up has to descend one level.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("tessdata")));
    const QString nested = QDir(dir.path()).filePath(QStringLiteral("tessdata"));
    qputenv("TESSDATA_PREFIX", QFile::encodeName(dir.path()));
    // An empty prefix folder is passed over for the installed data.
    const QString withoutData = NimbTextRecognizer::dataDirectory();
    QFile model(QDir(nested).filePath(QStringLiteral("eng.traineddata")));
    QVERIFY(model.open(QIODevice::WriteOnly));
    model.close();
    // The same call with the same prefix must now answer differently, so the folder may not be
    // remembered from the first call.
    const QString withData = NimbTextRecognizer::dataDirectory();
    if (saved.isNull())
        qunsetenv("TESSDATA_PREFIX");
    else
        qputenv("TESSDATA_PREFIX", saved);

    QVERIFY(!withoutData.startsWith(dir.path()));
    QCOMPARE(withData, QDir(nested).absolutePath());
}

NIMB_TEST_GUI_MAIN(TestTextRecognition)
#include "tst_textrecognition.moc"
