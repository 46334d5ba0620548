#pragma once
// Radix-2 fast Fourier transforms for the image registration. Private to the
// Vision area. Pure functions, any thread.

#include <complex>
#include <cstddef>
#include <span>

namespace NimbFFT {

using Complex = std::complex<double>;

constexpr bool isPowerOfTwo(std::size_t n) { return n != 0 && (n & (n - 1)) == 0; }
// The smallest power of two ≥ n (1 for 0).
std::size_t nextPowerOfTwo(std::size_t n);

// In-place transform of a power-of-two length. Forward uses e^(−2πi·kn/N);
// the inverse uses e^(+2πi·kn/N) and divides by N, so inverse(forward(x)) = x.
void transform(std::span<Complex> data, bool inverse);

// In-place 2-D transform of a row-major width × height grid, both powers of two.
void transform2D(std::span<Complex> data, std::size_t width, std::size_t height, bool inverse);

} // namespace NimbFFT
