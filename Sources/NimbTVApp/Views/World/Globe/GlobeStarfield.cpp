/*
 * Generates the star positions from a fixed seed, three draws per star for angle around, height
 * and distance. The order of the draws is part of the result: one draw more or less shifts every
 * later star.
 */
#include "GlobeStarfield.h"

#include <cmath>
#include <numbers>

namespace GlobeStarfield {

std::uint64_t seed()
{
    std::uint64_t s = 0;
    for (char c : { 'N', 'I', 'M', 'B', 'T', 'V' })
        s = (s << 8) | std::uint8_t(c);
    return s;
}

double nextUnit(std::uint64_t &state)
{
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return double((state >> 33) & 0xFFFFFFULL) / 16777215.0;
}

QList<QVector3D> stars()
{
    std::uint64_t state = seed();
    QList<QVector3D> points;
    points.reserve(kStarCount);
    for (int i = 0; i < kStarCount; ++i) {
        const double u1 = nextUnit(state);
        const double u2 = nextUnit(state);
        const double u3 = nextUnit(state);
        const double phi = 2 * std::numbers::pi * u1;
        // Taking the cosine as uniform spreads stars evenly over the sphere instead of crowding
        // the poles; u2 = 0.5 lands on the equator.
        const double theta = std::acos(2 * u2 - 1);
        const double r = 8.5 + 4 * u3;
        points.append(QVector3D(float(r * std::sin(theta) * std::cos(phi)), float(r * std::cos(theta)),
            float(r * std::sin(theta) * std::sin(phi))));
    }
    return points;
}

} // namespace GlobeStarfield
