/*
 * Resolves tone names that QML supplies at run time into NimbPalette colours; a name fromRawValue
 * does not know ends as an empty result, so callers check the value instead of catching an error.
 */
#include "NimbTheme.h"

QColor NimbTheme::accentColorOf(const QString &paletteName) const
{
    const auto palette = NimbPalette::fromRawValue(paletteName);
    return palette ? NimbPalette::accentColor(*palette) : QColor();
}

QVariantList NimbTheme::groundStopsOf(const QString &paletteName) const
{
    const auto palette = NimbPalette::fromRawValue(paletteName);
    if (!palette)
        return {};
    const auto stops = NimbPalette::groundStops(*palette);
    return {stops.topLeft, stops.middle, stops.bottomRight};
}

QColor NimbTheme::withOpacity(const QColor &color, double opacity) const
{
    QColor c = color;
    c.setAlphaF(float(opacity));
    return c;
}
