/*
 * Turns hex numbers and texts into colours and serves the product tones from one constant table.
 * Names, the list of tones, accents and gradients are all read from that table, with the palette
 * value as row index. The glass tokens go through the same hex conversion but stand apart from the
 * tones.
 */
#include "NimbProductPalette.h"

#include <cctype>
#include <cmath>

QColor nimbColorFromHex(quint32 hex, double opacity)
{
    // Each channel is shifted down and masked: 0xFFA95C gives 255, 169 and 92, each divided by
    // 255.
    return QColor::fromRgbF(float(((hex >> 16) & 0xFF) / 255.0), float(((hex >> 8) & 0xFF) / 255.0),
                            float((hex & 0xFF) / 255.0), float(opacity));
}

QColor nimbColorFromHexString(const QString &text)
{
    const auto isAlphanumeric = [](QChar c) { return c.isLetterOrNumber() || c.isMark(); };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && !isAlphanumeric(text.at(begin)))
        ++begin;
    while (end > begin && !isAlphanumeric(text.at(end - 1)))
        --end;
    qsizetype i = begin;
    // The prefix is skipped only when a hex digit follows. "0x1F" reads 1F, while "0xZZ" reads
    // just its 0 and stops at the x. The test for ASCII comes before isxdigit(), which is
    // undefined for values beyond an unsigned char.
    if (end - i > 2 && text.at(i) == u'0' && (text.at(i + 1) == u'x' || text.at(i + 1) == u'X')
        && text.at(i + 2).unicode() < 0x80 && std::isxdigit(int(text.at(i + 2).unicode())))
        i += 2;
    // The leading run of ASCII hex digits; what follows is ignored.
    quint64 value = 0;
    for (; i < end; ++i) {
        const char16_t c = text.at(i).unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if ((c | 0x20) >= u'a' && (c | 0x20) <= u'f')
            digit = (c | 0x20) - u'a' + 10;
        if (digit < 0)
            break;
        // A very long run wraps around, which is defined for unsigned numbers and leaves the low
        // 24 bits right. So the last six digits count: "1E88E5FF" gives 0x88E5FF.
        value = value * 16 + quint64(digit);
    }
    // Short texts are read as plain numbers, not as CSS shorthand: "#FFF" gives 0x000FFF.
    return nimbColorFromHex(quint32(value & 0xFFFFFF));
}

namespace {

struct Tone
{
    NimbProductPalette palette;
    const char *name;
    quint32 accent;
    quint32 topLeft;
    quint32 middle;
    quint32 bottomRight;
};

// One row per tone, in declaration order.
constexpr Tone tones[] = {
    {NimbProductPalette::deepViolet, "deepViolet", 0xA98BFF, 0x462A7D, 0x311F59, 0x1D133B},
    {NimbProductPalette::deepCrimson, "deepCrimson", 0xFF6B9D, 0x7A2248, 0x4A1634, 0x240D1D},
    {NimbProductPalette::deepAmber, "deepAmber", 0xFFA95C, 0x783C1E, 0x4A2515, 0x24130C},
    {NimbProductPalette::deepEmerald, "deepEmerald", 0x47E6C1, 0x156256, 0x103F3D, 0x0B2124},
    {NimbProductPalette::deepCobalt, "deepCobalt", 0x5CC4FF, 0x1D4E89, 0x16335E, 0x0D1C38},
    {NimbProductPalette::deepIndigo, "deepIndigo", 0x7CA4FF, 0x24347A, 0x182356, 0x0D1433},
    {NimbProductPalette::deepAbyss, "deepAbyss", 0x66D9EF, 0x1F4A5C, 0x153445, 0x0C1F2B},
    {NimbProductPalette::deepCoral, "deepCoral", 0xF472D0, 0x6E1F63, 0x471645, 0x240B26},
    {NimbProductPalette::deepCyan, "deepCyan", 0x38E8FF, 0x0D5668, 0x0B3A4A, 0x07202B},
};

const Tone &tone(NimbProductPalette palette)
{
    // The enum value is the row index, so rows and enumerators must keep the same order. A
    // misplaced row would hand out another tone's name and colours here, while fromRawValue() goes
    // by the row's own palette field.
    return tones[static_cast<int>(palette)];
}

double rounded3(quint32 component)
{
    // 0x7D is 125, and 125 / 255 is about 0.4902, so the result is 0.49.
    return std::round(component / 255.0 * 1000.0) / 1000.0;
}

NimbPalette::RGB rgb(quint32 hex)
{
    return {rounded3((hex >> 16) & 0xFF), rounded3((hex >> 8) & 0xFF), rounded3(hex & 0xFF)};
}

} // namespace

namespace NimbPalette {

QString rawValue(NimbProductPalette palette)
{
    return QString::fromLatin1(tone(palette).name);
}

std::optional<NimbProductPalette> fromRawValue(const QString &raw)
{
    for (const Tone &t : tones)
        if (raw == QLatin1String(t.name))
            return t.palette;
    return std::nullopt;
}

const QList<NimbProductPalette> &allCases()
{
    // Built on the first call and kept, so the returned reference stays valid between calls.
    static const QList<NimbProductPalette> cases = [] {
        QList<NimbProductPalette> list;
        for (const Tone &t : tones)
            list.append(t.palette);
        return list;
    }();
    return cases;
}

QColor accentColor(NimbProductPalette palette)
{
    return nimbColorFromHex(tone(palette).accent);
}

GroundStops groundStops(NimbProductPalette palette)
{
    const Tone &t = tone(palette);
    return {nimbColorFromHex(t.topLeft), nimbColorFromHex(t.middle), nimbColorFromHex(t.bottomRight)};
}

std::array<RGB, 3> rgbStops(NimbProductPalette palette)
{
    const Tone &t = tone(palette);
    return {rgb(t.topLeft), rgb(t.middle), rgb(t.bottomRight)};
}

} // namespace NimbPalette

namespace NimbGlassTokens {

// Each use defines one accessor with its own static colour, which lets it return a reference. The
// commas in the arguments below do no harm, as they sit inside the call's parentheses and the
// preprocessor does not split there.
#define NIMB_TOKEN(name, expr)        \
    const QColor &name()              \
    {                                 \
        static const QColor c = expr; \
        return c;                     \
    }

// Surfaces, borders and texts are white at different opacities, so the ground's tone shows through
// them; the status and accent colours are opaque.
NIMB_TOKEN(surface1, nimbColorFromHex(0xFFFFFF, 0.06))
NIMB_TOKEN(surface2, nimbColorFromHex(0xFFFFFF, 0.10))
NIMB_TOKEN(surface3, nimbColorFromHex(0xFFFFFF, 0.16))
NIMB_TOKEN(borderSubtle, nimbColorFromHex(0xFFFFFF, 0.14))
NIMB_TOKEN(borderStrong, nimbColorFromHex(0xFFFFFF, 0.28))
NIMB_TOKEN(textPrimary, nimbColorFromHex(0xFFFFFF, 0.96))
NIMB_TOKEN(textSecondary, nimbColorFromHex(0xFFFFFF, 0.72))
NIMB_TOKEN(textMuted, nimbColorFromHex(0xFFFFFF, 0.50))
NIMB_TOKEN(success, nimbColorFromHex(0x3EE6A8))
NIMB_TOKEN(warning, nimbColorFromHex(0xFFB84D))
NIMB_TOKEN(danger, nimbColorFromHex(0xFF647C))
NIMB_TOKEN(accentViolet, nimbColorFromHex(0xA98BFF))
NIMB_TOKEN(accentCyan, nimbColorFromHex(0x38E8FF))

#undef NIMB_TOKEN

} // namespace NimbGlassTokens
