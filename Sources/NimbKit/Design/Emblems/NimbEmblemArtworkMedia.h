#pragma once
// The media emblem family (identities 31-48): one routine per application,
// except the video player (index 34), which the renderer composes from the
// display frame. There is no dispatcher: the renderer picks the routine.
//
// Each routine takes a painter already mapped to canvas units and a tone,
// draws, and leaves the painter's state as it found it.
//
// Threading: stateless; a painter belongs to one thread.

#include "NimbEmblemCanvas.h"

#include <array>

namespace NimbEmblemArtworkMedia {

// NimbTV: a television with two antennas, a screen holding a play mark, a
// knob, three speaker slots and a foot.
void drawNimbTV(QPainter &painter, const NimbEmblemTone &tone);

void drawCadra(QPainter &painter, const NimbEmblemTone &tone); // music player: two beamed notes
void drawBrava(QPainter &painter, const NimbEmblemTone &tone); // audio mixer: three faders
void drawLumen(QPainter &painter, const NimbEmblemTone &tone); // photos: framed landscape
void drawEcho(QPainter &painter, const NimbEmblemTone &tone); // podcasts: microphone
void drawWave(QPainter &painter, const NimbEmblemTone &tone); // voice recorder: level bars
void drawIris(QPainter &painter, const NimbEmblemTone &tone); // camera
void drawGlow(QPainter &painter, const NimbEmblemTone &tone); // display warmth: sun with rays
void drawFrame(QPainter &painter, const NimbEmblemTone &tone); // screen recorder: corners and record dot
void drawCaption(QPainter &painter, const NimbEmblemTone &tone); // subtitles: sheet with caption lines
void drawTune(QPainter &painter, const NimbEmblemTone &tone); // radio
void drawVinyl(QPainter &painter, const NimbEmblemTone &tone); // record collection
void drawClapper(QPainter &painter, const NimbEmblemTone &tone); // movie clips: clapperboard
void drawBeat(QPainter &painter, const NimbEmblemTone &tone); // metronome
void drawVolume(QPainter &painter, const NimbEmblemTone &tone); // speaker with sound waves
void drawAlbum(QPainter &painter, const NimbEmblemTone &tone); // gallery: four tiles
void drawCast(QPainter &painter, const NimbEmblemTone &tone); // screen casting

// The flat-tone antenna (first) and foot (second) colours of the TV emblem
// for a primary colour of these red, green and blue fractions: fixed blues
// above luma 0.72, else blends with the light colour. Opaque.
std::array<QColor, 2> tvFlatSecondaryColors(double red, double green, double blue);
// The components the TV emblem reads from a primary colour: its red, green
// and blue, or (0.15, 0.18, 0.51) for a colour without components (invalid).
std::array<double, 3> tvPrimaryComponents(const QColor &primary);

} // namespace NimbEmblemArtworkMedia
