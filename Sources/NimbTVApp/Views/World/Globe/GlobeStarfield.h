#pragma once
// The fixed starfield around the globe: 140 points on a shell 8.5 to 12.5 earth
// radii out, drawn from a seeded generator so the sky is the same on every run.
// Pure functions; any thread.

#include <QList>
#include <QVector3D>

#include <cstdint>

namespace GlobeStarfield {

inline constexpr int kStarCount = 140;

// The seed: the bytes of "NIMBTV" read as one big-endian number.
std::uint64_t seed();

// Advances the 64-bit linear congruential state and returns bits 33...56 scaled to [0, 1].
double nextUnit(std::uint64_t &state);

QList<QVector3D> stars();

} // namespace GlobeStarfield
