#pragma once
// Phase correlation of two images: the translation that lays `to` over `from`.
// Private to the Vision area; NimbVisionServices::translationalOffset is the
// public entry and documents the sign convention. Pure, any thread.

#include <QImage>
#include <QPointF>

#include <optional>

namespace NimbPhaseCorrelation {

// Longest side, in pixels, of the grid the correlation runs on; larger images
// are scaled down first and the offset scaled back up.
constexpr int maxWorkingSide = 1024;

// (dx, dy) in `from`'s pixels, x rightward, y upward; std::nullopt when either
// image has no texture to register. Both images must be non-null.
std::optional<QPointF> alignmentOffset(const QImage &from, const QImage &to);

} // namespace NimbPhaseCorrelation
