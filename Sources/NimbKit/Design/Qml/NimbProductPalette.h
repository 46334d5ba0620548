#pragma once
// The suite's dark "glass" colour vocabulary: the nine product tones (a
// background gradient and an accent colour each) and the named glass tokens
// (surfaces, borders, text, status), plus a colour from a 24-bit hex number.
// Views read these through the QML singleton NimbTheme; C++ callers use them
// directly.
//
// Threading: pure functions and constants, any thread. The token colours are
// function-local statics, created once on first use (thread-safe initialisation).

#include <QColor>
#include <QList>
#include <QString>

#include <array>
#include <optional>

enum class NimbProductPalette {
    deepViolet,
    deepCrimson,
    deepAmber,
    deepEmerald,
    deepCobalt,
    deepIndigo,
    deepAbyss,
    deepCoral,
    deepCyan
};

// sRGB colour of a 24-bit hex value (red = bits 16-23, green 8-15, blue 0-7);
// bits 24-31 are ignored.
QColor nimbColorFromHex(quint32 hex, double opacity = 1.0);
// Opaque colour of a stored accent text such as "#1E88E5": characters that are
// not letters, marks or digits are trimmed from both ends, then the leading
// run of hex digits (after an optional 0x) is read and its low 24 bits used.
// Never fails: a text without a readable hex digit gives black.
QColor nimbColorFromHexString(const QString &text);

namespace NimbPalette {

struct GroundStops
{
    QColor topLeft;
    QColor middle;
    QColor bottomRight;
    friend bool operator==(const GroundStops &, const GroundStops &) = default;
};

struct RGB
{
    double r = 0;
    double g = 0;
    double b = 0;
    friend bool operator==(const RGB &, const RGB &) = default;
};

// The tone's name ("deepViolet" ...).
QString rawValue(NimbProductPalette palette);
// Exact, case-sensitive match of the nine names.
std::optional<NimbProductPalette> fromRawValue(const QString &raw);
// The nine tones in declaration order.
const QList<NimbProductPalette> &allCases();

QColor accentColor(NimbProductPalette palette);
GroundStops groundStops(NimbProductPalette palette);
// The ground stops as fractions of 255, rounded to three decimals.
std::array<RGB, 3> rgbStops(NimbProductPalette palette);

} // namespace NimbPalette

namespace NimbGlassTokens {
const QColor &surface1();
const QColor &surface2();
const QColor &surface3();
const QColor &borderSubtle();
const QColor &borderStrong();
const QColor &textPrimary();
const QColor &textSecondary();
const QColor &textMuted();
const QColor &success();
const QColor &warning();
const QColor &danger();
const QColor &accentViolet();
const QColor &accentCyan();
} // namespace NimbGlassTokens
