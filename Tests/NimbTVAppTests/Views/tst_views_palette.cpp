// The product tones and glass tokens against the published colour table: every
// accent and ground stop, the three-decimal stops, name coding and hex colours.

#include "NimbProductPalette.h"
#include "NimbTestMain.h"
#include "NimbTheme.h"

#include <QtTest>

// Compares the colours the program hands out with values written down here by hand, so a changed
// tone fails instead of slipping through. Colours are turned into a short "red,green,blue" text
// before comparing, which keeps failure messages readable; opacity is left out of that text and
// checked separately. The tests go from the named palettes and their stops to the parsing of hex
// numbers and texts, then to the fixed glass tokens, and end with a theme object that looks
// palettes up by name.
class TestViewsPalette : public QObject
{
    Q_OBJECT
private slots:
    void tones_data();
    void tones();
    void rawValues();
    void hexIgnoresHighBits();
    void hexText_data();
    void hexText();
    void glassTokens_data();
    void glassTokens();
    void themeLookups();
};

namespace {
// The channels are read as whole numbers from 0 to 255 and alpha is dropped, so a caller that
// cares about opacity must check it on its own.
QString rgbText(const QColor &c)
{
    return QStringLiteral("%1,%2,%3").arg(c.red()).arg(c.green()).arg(c.blue());
}
} // namespace

void TestViewsPalette::tones_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("accent");
    QTest::addColumn<QStringList>("ground");
    QTest::addColumn<QString>("decimals");
    // name, accent, ground stops, rgbStops as printed with up to three decimals.
    auto row = [](const char *name, const char *accent, QStringList ground, const char *decimals) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(accent) << ground
                            << QString::fromLatin1(decimals);
    };
    // The same stops appear twice, as 8-bit values and as fractions of 255. For the first stop 70
    // / 255 = 0.2745 is written 0.275, 42 / 255 becomes 0.165 and 125 / 255 becomes 0.49. Change
    // both columns together.
    row("deepViolet", "169,139,255", {"70,42,125", "49,31,89", "29,19,59"},
        "0.275 0.165 0.49 | 0.192 0.122 0.349 | 0.114 0.075 0.231");
    row("deepCrimson", "255,107,157", {"122,34,72", "74,22,52", "36,13,29"},
        "0.478 0.133 0.282 | 0.29 0.086 0.204 | 0.141 0.051 0.114");
    row("deepAmber", "255,169,92", {"120,60,30", "74,37,21", "36,19,12"},
        "0.471 0.235 0.118 | 0.29 0.145 0.082 | 0.141 0.075 0.047");
    row("deepEmerald", "71,230,193", {"21,98,86", "16,63,61", "11,33,36"},
        "0.082 0.384 0.337 | 0.063 0.247 0.239 | 0.043 0.129 0.141");
    row("deepCobalt", "92,196,255", {"29,78,137", "22,51,94", "13,28,56"},
        "0.114 0.306 0.537 | 0.086 0.2 0.369 | 0.051 0.11 0.22");
    row("deepIndigo", "124,164,255", {"36,52,122", "24,35,86", "13,20,51"},
        "0.141 0.204 0.478 | 0.094 0.137 0.337 | 0.051 0.078 0.2");
    row("deepAbyss", "102,217,239", {"31,74,92", "21,52,69", "12,31,43"},
        "0.122 0.29 0.361 | 0.082 0.204 0.271 | 0.047 0.122 0.169");
    row("deepCoral", "244,114,208", {"110,31,99", "71,22,69", "36,11,38"},
        "0.431 0.122 0.388 | 0.278 0.086 0.271 | 0.141 0.043 0.149");
    row("deepCyan", "56,232,255", {"13,86,104", "11,58,74", "7,32,43"},
        "0.051 0.337 0.408 | 0.043 0.227 0.29 | 0.027 0.125 0.169");
}

void TestViewsPalette::tones()
{
    QFETCH(QString, name);
    QFETCH(QString, accent);
    QFETCH(QStringList, ground);
    QFETCH(QString, decimals);

    const auto palette = NimbPalette::fromRawValue(name);
    QVERIFY(palette);
    // The name must survive the way to the enum value and back, which catches two palettes that
    // share or swap a name.
    QCOMPARE(NimbPalette::rawValue(*palette), name);
    QCOMPARE(rgbText(NimbPalette::accentColor(*palette)), accent);
    QCOMPARE(NimbPalette::accentColor(*palette).alphaF(), 1.0f);
    const auto stops = NimbPalette::groundStops(*palette);
    QCOMPARE(QStringList({rgbText(stops.topLeft), rgbText(stops.middle), rgbText(stops.bottomRight)}), ground);

    QStringList printed;
    // Numbers are printed with up to six significant digits and no trailing zeros. An unrounded 70
    // / 255 would show as 0.27451, so the comparison also proves that the stops are kept to three
    // decimals.
    for (const auto &stop : NimbPalette::rgbStops(*palette))
        printed << QStringLiteral("%1 %2 %3").arg(stop.r).arg(stop.g).arg(stop.b);
    QCOMPARE(printed.join(QStringLiteral(" | ")), decimals);
}

void TestViewsPalette::rawValues()
{
    const auto &all = NimbPalette::allCases();
    QCOMPARE(all.size(), 9);
    QCOMPARE(all.first(), NimbProductPalette::deepViolet);
    QCOMPARE(all.last(), NimbProductPalette::deepCyan);
    // The size, the two ends and one place in the middle pin the order without repeating the whole
    // list.
    QCOMPARE(all.indexOf(NimbProductPalette::deepIndigo), 5);
    // Names match exactly: wrong case, a trailing blank, an empty text or a part of a name gives
    // no palette rather than a near one.
    for (const char *bad : {"DeepIndigo", "deepindigo", "deepIndigo ", "", "indigo"})
        QVERIFY2(!NimbPalette::fromRawValue(QString::fromLatin1(bad)), bad);
}

void TestViewsPalette::hexIgnoresHighBits()
{
    const QColor plain = nimbColorFromHex(0x462A7D, 0.5);
    QCOMPARE(rgbText(plain), QStringLiteral("70,42,125"));
    // 0.5 × 255 is 127.5, which is rounded up to 128.
    QCOMPARE(plain.alpha(), 128);
    // These set the lowest bit above the 24 colour bits, the topmost bit, and the whole byte where
    // an ARGB value keeps its alpha. None may change the colour or replace the opacity argument.
    for (quint32 high : {0x01000000u, 0x80000000u, 0xFF000000u})
        QCOMPARE(nimbColorFromHex(0x462A7D | high, 0.5), plain);
}

// A stored accent text: outer punctuation and blanks trimmed, the leading hex
// digits read (after 0x), the low 24 bits used; no digits gives black.
void TestViewsPalette::hexText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("hash") << QStringLiteral("#7CA4FF") << QStringLiteral("#7ca4ff");
    QTest::newRow("lower case, blanks and a trailing dot") << QStringLiteral("  #38e8ff. ") << QStringLiteral("#38e8ff");
    // Without a step over the prefix, reading would stop at the x after a single 0 and give black.
    QTest::newRow("0x prefix") << QStringLiteral("0xFF4D6D") << QStringLiteral("#ff4d6d");
    QTest::newRow("high bits dropped") << QStringLiteral("#AB7CA4FF") << QStringLiteral("#7ca4ff");
    // Reading ends at the G, leaving the two digits 12. They form the number 0x000012, so they
    // land in the blue channel.
    QTest::newRow("stops at the first other character") << QStringLiteral("#12G456") << QStringLiteral("#000012");
    QTest::newRow("hash alone") << QStringLiteral("#") << QStringLiteral("#000000");
    QTest::newRow("letters beyond f") << QStringLiteral("zz") << QStringLiteral("#000000");
    QTest::newRow("bare") << QStringLiteral("1E88E5") << QStringLiteral("#1e88e5");
    // The short CSS form has no special meaning here: FFF is simply the number 0x000FFF, which has
    // no red.
    QTest::newRow("three digits not expanded") << QStringLiteral("#FFF") << QStringLiteral("#000fff");
    QTest::newRow("empty") << QString() << QStringLiteral("#000000");
    QTest::newRow("inner hash stays") << QStringLiteral("12#345") << QStringLiteral("#000012");
    // Full-width digits are decimal digits in Unicode, so a general digit test would accept them;
    // only the ASCII forms count.
    QTest::newRow("full-width digits are no hex") << QStringLiteral("#\uFF11\uFF12") << QStringLiteral("#000000");
    // The number does not fit into 64 bits. Cutting off the upper digits would leave #fffff1;
    // stopping at the largest value gives #ffffff.
    QTest::newRow("overflow saturates") << QStringLiteral("FFFFFFFFFFFFFFFFFF1") << QStringLiteral("#ffffff");
}

void TestViewsPalette::hexText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QColor colour = nimbColorFromHexString(text);
    QCOMPARE(colour.name(QColor::HexRgb), expected);
    QCOMPARE(colour.alphaF(), 1.0f);
}

void TestViewsPalette::glassTokens_data()
{
    QTest::addColumn<QColor>("token");
    QTest::addColumn<QString>("rgb");
    QTest::addColumn<double>("opacity");
    QTest::newRow("surface1") << NimbGlassTokens::surface1() << "255,255,255" << 0.06;
    QTest::newRow("surface2") << NimbGlassTokens::surface2() << "255,255,255" << 0.10;
    QTest::newRow("surface3") << NimbGlassTokens::surface3() << "255,255,255" << 0.16;
    QTest::newRow("borderSubtle") << NimbGlassTokens::borderSubtle() << "255,255,255" << 0.14;
    QTest::newRow("borderStrong") << NimbGlassTokens::borderStrong() << "255,255,255" << 0.28;
    QTest::newRow("textPrimary") << NimbGlassTokens::textPrimary() << "255,255,255" << 0.96;
    QTest::newRow("textSecondary") << NimbGlassTokens::textSecondary() << "255,255,255" << 0.72;
    QTest::newRow("textMuted") << NimbGlassTokens::textMuted() << "255,255,255" << 0.50;
    QTest::newRow("success") << NimbGlassTokens::success() << "62,230,168" << 1.0;
    QTest::newRow("warning") << NimbGlassTokens::warning() << "255,184,77" << 1.0;
    QTest::newRow("danger") << NimbGlassTokens::danger() << "255,100,124" << 1.0;
    QTest::newRow("accentViolet") << NimbGlassTokens::accentViolet() << "169,139,255" << 1.0;
    QTest::newRow("accentCyan") << NimbGlassTokens::accentCyan() << "56,232,255" << 1.0;
}

void TestViewsPalette::glassTokens()
{
    QFETCH(QColor, token);
    QFETCH(QString, rgb);
    QFETCH(double, opacity);
    QCOMPARE(rgbText(token), rgb);
    // An opacity stored in 8 bits can be off by half a step, about 0.00196. For example 0.10
    // becomes 26 / 255 = 0.10196, which a limit of 0.002 just lets through.
    QVERIFY2(std::abs(token.alphaF() - opacity) < 0.002, qPrintable(QString::number(token.alphaF())));
}

void TestViewsPalette::themeLookups()
{
    NimbTheme theme;
    // A fresh theme starts with deepIndigo, and its accent has to be that palette's accent.
    QCOMPARE(theme.paletteName(), QStringLiteral("deepIndigo"));
    QCOMPARE(rgbText(theme.accent()), QStringLiteral("124,164,255"));
    QCOMPARE(rgbText(theme.stageCyan()), QStringLiteral("56,232,255"));
    QCOMPARE(rgbText(theme.recordRed()), QStringLiteral("255,77,109"));
    QCOMPARE(rgbText(theme.toastNavy()), QStringLiteral("16,24,56"));
    QVERIFY(std::abs(theme.toastNavy().alphaF() - 0.94) < 0.002);
    QCOMPARE(rgbText(theme.accentColorOf(QStringLiteral("deepCoral"))), QStringLiteral("244,114,208"));
    // An unknown name gives an invalid colour, and further down an empty list of stops, so QML
    // code can tell a miss from a real black.
    QVERIFY(!theme.accentColorOf(QStringLiteral("DeepCoral")).isValid());
    const QVariantList stops = theme.groundStopsOf(QStringLiteral("deepCyan"));
    QCOMPARE(stops.size(), 3);
    // The stops come in the order top left, middle, bottom right, so index 2 is the darkest
    // corner.
    QCOMPARE(rgbText(stops.at(2).value<QColor>()), QStringLiteral("7,32,43"));
    QVERIFY(theme.groundStopsOf(QStringLiteral("nope")).isEmpty());
}

NIMB_TEST_GUILESS_MAIN(TestViewsPalette)
#include "tst_views_palette.moc"
