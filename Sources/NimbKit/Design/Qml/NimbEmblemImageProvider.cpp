/*
 * Turns an emblem id into an image and tells QML which suite application is running or is meant by
 * a name. requestImage hands the id to imageFor, which splits it at the slashes, checks the size
 * and the optional third part, and then picks the vector mark, an application's emblem or a
 * transparent image.
 */
#include "NimbEmblemImageProvider.h"

#include "NimbAppIdentity.h"
#include "NimbBrandMarkGeometry.h"
#include "NimbEmblemRenderer.h"

#include <cmath>

namespace {

constexpr double kScale = 2;
// Far beyond any mark a view shows; keeps a bad size from asking for a huge image.
constexpr double kMaxPoints = 1024;

QImage transparent(int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

NimbEmblemImageProvider::NimbEmblemImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{ }

QImage NimbEmblemImageProvider::imageFor(const QString &id)
{
    const QStringList parts = id.split(QLatin1Char('/'));
    bool sized = false;
    const double points = parts.size() >= 2 ? parts.at(1).toDouble(&sized) : 0;
    if (!sized || !std::isfinite(points) || points <= 0 || points > kMaxPoints)
        return transparent(1);
    const bool asTemplate = parts.size() == 3 && parts.at(2) == QLatin1String("tpl");
    if (parts.size() > 3 || (parts.size() == 3 && !asTemplate))
        return transparent(1);

    // Only the two-part form reaches the mark: "suite/24" asks for 48 pixels, while "suite/24/tpl"
    // goes on to the identity lookup.
    if (parts.size() == 2 && parts.at(0) == QLatin1String("suite"))
        return NimbBrandMarkGeometry::vectorMarkImage(int(std::lround(points * kScale)));
    const auto app = NimbAppIdentities::fromRawValue(parts.at(0));
    // An unknown application still gets an image with the pixel count of a real emblem; a
    // malformed id gets a single pixel.
    if (!app)
        return transparent(NimbEmblemRenderer::pixelCount(points, kScale));
    return NimbEmblemRenderer::image(*app, points, kScale, asTemplate);
}

QImage NimbEmblemImageProvider::requestImage(const QString &id, QSize *size, const QSize &)
{
    QImage image = imageFor(id);
    if (size)
        *size = image.size();
    return image;
}

QString NimbEmblems::currentApp() const
{
    const auto app = NimbAppIdentities::current();
    return app ? NimbAppIdentities::rawValue(*app) : QString();
}

QString NimbEmblems::resolve(const QString &name) const
{
    const auto app = NimbAppIdentities::resolve(name);
    return app ? NimbAppIdentities::rawValue(*app) : QString();
}
