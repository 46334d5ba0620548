/*
 * Computes discrete Fourier transforms in place, in one dimension or over a grid. The grid version
 * runs the one-dimensional transform on each row, then on each column of the result. Callers pad
 * their data to power-of-two lengths first, for which nextPowerOfTwo gives the size.
 */
#include "NimbFFT.h"

#include <cassert>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace NimbFFT {

std::size_t nextPowerOfTwo(std::size_t n)
{
    std::size_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

void transform(std::span<Complex> data, bool inverse)
{
    const std::size_t n = data.size();
    // Length 0 fails this check too; with NDEBUG defined it is gone, so the caller must guarantee
    // the length.
    assert(isPowerOfTwo(n));
    if (n < 2)
        return;

    // Bit-reversal permutation, then iterative Cooley–Tukey butterflies.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        // j counts in bit-reversed order by carrying downward from the top bit: for n = 8 it runs
        // 4, 2, 6, 1, 5, 3, 7. Swapping only when i < j exchanges each pair once.
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(data[i], data[j]);
    }
    const double sign = inverse ? 1.0 : -1.0;
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const std::size_t half = length / 2;
        for (std::size_t k = 0; k < half; ++k) {
            // Each twiddle from its own angle: no error build-up from repeated products.
            const Complex w = std::polar(1.0, sign * 2.0 * std::numbers::pi * double(k) / double(length));
            for (std::size_t start = 0; start < n; start += length) {
                // Both inputs are copied first because the two writes below overwrite their slots.
                const Complex u = data[start + k];
                const Complex v = data[start + k + half] * w;
                data[start + k] = u + v;
                data[start + k + half] = u - v;
            }
        }
    }
    if (inverse) {
        const double scale = 1.0 / double(n);
        for (Complex &c : data)
            c *= scale;
    }
}

void transform2D(std::span<Complex> data, std::size_t width, std::size_t height, bool inverse)
{
    assert(data.size() == width * height);
    for (std::size_t y = 0; y < height; ++y)
        transform(data.subspan(y * width, width), inverse);
    // transform needs contiguous data, so each column is gathered here and written back. Inverse
    // scaling by width and then height totals 1 / (width × height).
    std::vector<Complex> column(height);
    for (std::size_t x = 0; x < width; ++x) {
        for (std::size_t y = 0; y < height; ++y)
            column[y] = data[y * width + x];
        transform(column, inverse);
        for (std::size_t y = 0; y < height; ++y)
            data[y * width + x] = column[y];
    }
}

} // namespace NimbFFT
