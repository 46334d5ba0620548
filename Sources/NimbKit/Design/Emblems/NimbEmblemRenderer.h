#pragma once
// Turns a suite identity into pixels: draws its emblem on any painter already
// mapped to canvas units, renders it on a transparent square image, encodes
// that as PNG and hands out cached images for menus, trays and views.
//
// Images: n x n pixels of Format_ARGB32_Premultiplied with devicePixelRatio
// n / p, where p = max(point size, 10), the scale is held to 1 ... 3 and
// n = max(round(p x scale), 16). The canvas box 20 ... 80 covers 88 % of the
// image, centred: translate(n/2, n/2), scale(k, k), translate(-50, -50) with
// k = 0.88 n / 60. Every image uses the white glass tone, so holes are
// transparent.
//
// Template images: Linux trays do not tint images, so a template request keeps
// the very same pixels (it is cached apart and carries the text "template" =
// "1"); the caller fills their alpha with the colour the panel needs.
//
// Cache: 256 images keyed "<raw>_<n>_tpl" or "<raw>_<n>_glass", shared by all
// threads under one mutex; an evicted image is rendered again on demand.
//
// Threading: any thread.

#include "NimbAppIdentity.h"
#include "NimbEmblemCanvas.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QTransform>

#include <optional>

namespace NimbEmblemRenderer {

// Draws the emblem in canvas units: the productivity family, then the media
// family, then the system-and-network family. True when a routine drew (every
// identity has one).
bool drawFlatEmblem(NimbAppIdentity app, QPainter &painter, const NimbEmblemTone &tone);

// The cached image of the emblem (never null).
QImage image(NimbAppIdentity app, double pointSize, double scale, bool asTemplate);

// PNG bytes of an n-pixel rendering; nothing below 1 pixel or when encoding fails.
std::optional<QByteArray> pngData(NimbAppIdentity app, int pixelSize);

// A fresh n-pixel rendering in the glass tone, not cached (n >= 1).
QImage renderImage(NimbAppIdentity app, int pixelSize);

// The mapping of canvas units onto an n-pixel image.
QTransform canvasTransform(int pixelSize);

// The pixel count image() renders for a point size and scale.
int pixelCount(double pointSize, double scale);
// The cache key of an image: "nimbtv_32_tpl".
QString cacheKey(NimbAppIdentity app, int pixels, bool asTemplate);
// Whether an image is cached under the key now.
bool isCached(const QString &key);

} // namespace NimbEmblemRenderer
