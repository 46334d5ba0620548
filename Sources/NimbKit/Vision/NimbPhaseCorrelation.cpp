#include "NimbPhaseCorrelation.h"

#include "NimbFFT.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace NimbPhaseCorrelation {

namespace {

using NimbFFT::Complex;

struct Grid
{
    std::size_t width = 0;  // padded, power of two
    std::size_t height = 0; // padded, power of two
    std::vector<Complex> cells;
};

// Periodic Hann window over n samples; suppresses the edges so the implicit
// wrap-around of the transform does not produce a false peak at zero shift.
double hann(int i, int n)
{
    return n < 2 ? 1.0 : 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (i + 0.5) / n);
}

// The image as mean-free, windowed luminance in a zero-padded power-of-two grid;
// std::nullopt when it is flat (nothing to correlate).
std::optional<Grid> windowedLuminance(const QImage &image, std::size_t gridWidth, std::size_t gridHeight)
{
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const int w = gray.width();
    const int h = gray.height();
    double sum = 0;
    for (int y = 0; y < h; ++y) {
        const uchar *row = gray.constScanLine(y);
        for (int x = 0; x < w; ++x)
            sum += row[x];
    }
    const double mean = sum / (double(w) * h);

    Grid grid { gridWidth, gridHeight, std::vector<Complex>(gridWidth * gridHeight) };
    double energy = 0;
    std::vector<double> columnWindow(w);
    for (int x = 0; x < w; ++x)
        columnWindow[x] = hann(x, w);
    for (int y = 0; y < h; ++y) {
        const uchar *row = gray.constScanLine(y);
        const double rowWindow = hann(y, h);
        for (int x = 0; x < w; ++x) {
            const double centered = row[x] - mean;
            energy += centered * centered;
            grid.cells[std::size_t(y) * gridWidth + x] = centered * rowWindow * columnWindow[x];
        }
    }
    // Less than a quarter grey level of deviation on average: a flat image.
    if (energy / (double(w) * h) < 0.0625)
        return std::nullopt;
    return grid;
}

// Signed offset of index i on a circle of n positions.
double wrapped(double i, std::size_t n)
{
    return i > double(n) / 2 ? i - double(n) : i;
}

// Vertex of the parabola through three samples around a peak, in −0.5…0.5.
double parabolicPeak(double left, double centre, double right)
{
    const double curvature = left - 2 * centre + right;
    if (curvature >= 0)
        return 0;
    return std::clamp(0.5 * (left - right) / curvature, -0.5, 0.5);
}

} // namespace

std::optional<QPointF> alignmentOffset(const QImage &from, const QImage &to)
{
    const int fromWidth = from.width();
    const int fromHeight = from.height();
    const double scale = std::min(1.0, double(maxWorkingSide) / std::max(fromWidth, fromHeight));
    const int w = std::max(1, int(std::lround(fromWidth * scale)));
    const int h = std::max(1, int(std::lround(fromHeight * scale)));

    auto working = [&](const QImage &image) {
        return image.size() == QSize(w, h) ? image
                                           : image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    const std::size_t gridWidth = NimbFFT::nextPowerOfTwo(std::size_t(w));
    const std::size_t gridHeight = NimbFFT::nextPowerOfTwo(std::size_t(h));
    auto a = windowedLuminance(working(from), gridWidth, gridHeight);
    auto b = windowedLuminance(working(to), gridWidth, gridHeight);
    if (!a || !b)
        return std::nullopt;

    NimbFFT::transform2D(a->cells, gridWidth, gridHeight, false);
    NimbFFT::transform2D(b->cells, gridWidth, gridHeight, false);

    // Normalized cross-power spectrum A·conj(B)/|A·conj(B)|. When to(x) = from(x − d),
    // its inverse transform peaks at −d: the shift that moves `to` back onto `from`.
    std::vector<Complex> &cross = a->cells;
    for (std::size_t i = 0; i < cross.size(); ++i) {
        const Complex product = cross[i] * std::conj(b->cells[i]);
        const double magnitude = std::abs(product);
        cross[i] = magnitude > 1e-12 ? product / magnitude : Complex();
    }
    NimbFFT::transform2D(cross, gridWidth, gridHeight, true);

    std::size_t peak = 0;
    for (std::size_t i = 1; i < cross.size(); ++i) {
        if (cross[i].real() > cross[peak].real())
            peak = i;
    }
    const std::size_t px = peak % gridWidth;
    const std::size_t py = peak / gridWidth;
    auto at = [&](std::size_t x, std::size_t y) {
        return cross[(y % gridHeight) * gridWidth + (x % gridWidth)].real();
    };
    const double centre = at(px, py);
    const double subX = gridWidth < 3 ? 0
                                      : parabolicPeak(at(px + gridWidth - 1, py), centre, at(px + 1, py));
    const double subY = gridHeight < 3 ? 0
                                       : parabolicPeak(at(px, py + gridHeight - 1), centre, at(px, py + 1));

    const double shiftX = wrapped(double(px), gridWidth) + subX;
    const double shiftRows = wrapped(double(py), gridHeight) + subY;
    // Back to `from`'s pixels; rows grow downward, the result's y grows upward.
    const double dx = shiftX * double(fromWidth) / w;
    const double dy = -shiftRows * double(fromHeight) / h;
    return QPointF(dx + 0.0, dy + 0.0);
}

} // namespace NimbPhaseCorrelation
