/*
 * Paints the media emblems as stacks of simple shapes around the middle of the canvas at (50, 50).
 * Within a routine the order of calls is part of the picture: cut-outs and accents act on shapes
 * painted before them, and later shapes hide the ends of earlier ones. Colours come from the tone
 * passed in, except that the TV and radio emblems work out secondary colours of their own on flat
 * tones, through the luma and blending helpers at the top. The routines share no state.
 */
#include "NimbEmblemArtworkMedia.h"

#include <cmath>

namespace {

using namespace NimbFlatDraw;
using P = QPointF;
using R = QRectF;

// The weights add up to 1, so fractions give a result from 0 (black) to 1 (white).
double luma(double r, double g, double b)
{
    return 0.299 * r + 0.587 * g + 0.114 * b;
}

// Per channel: w x primary + (1 - w) x the light colour, opaque.
QColor blendWithLight(const std::array<double, 3> &c, double w)
{
    // A weighted mean of two fractions stays a fraction as long as the weight lies in 0 ... 1,
    // which the colour constructor needs. With weight 0.44 a red of 0.15 adds 0.066, and the light
    // colour supplies the other 56 percent.
    const QColor light = NimbEmblemTone::lightColor();
    return QColor::fromRgbF(float(w * c[0] + (1 - w) * light.redF()), float(w * c[1] + (1 - w) * light.greenF()),
        float(w * c[2] + (1 - w) * light.blueF()));
}

std::array<double, 3> componentsOr(const QColor &color, std::array<double, 3> fallback)
{
    // An invalid colour would otherwise read as black. Alpha is not part of the result either way.
    if (!color.isValid())
        return fallback;
    const QColor rgb = color.toRgb();
    return { rgb.redF(), rgb.greenF(), rgb.blueF() };
}

} // namespace

namespace NimbEmblemArtworkMedia {

// The fallback has a luma of about 0.21, so an invalid primary ends in the blended branch of
// tvFlatSecondaryColors().
std::array<double, 3> tvPrimaryComponents(const QColor &primary)
{
    return componentsOr(primary, { 0.15, 0.18, 0.51 });
}

std::array<QColor, 2> tvFlatSecondaryColors(double red, double green, double blue)
{
    // Pure yellow has luma 0.886 and takes the fixed pair; pure green, at 0.587, is blended.
    // Exactly 0.72 is blended too.
    if (luma(red, green, blue) > 0.72)
        return { QColor(112, 144, 196), QColor(126, 156, 206) };
    // The foot keeps 56 percent of the primary and the antennas 44, so the foot is the one closer
    // to the body's colour.
    return { blendWithLight({ red, green, blue }, 0.44), blendWithLight({ red, green, blue }, 0.56) };
}

void drawNimbTV(QPainter &p, const NimbEmblemTone &tone)
{
    // White glass keeps this translucent primary for both antennas and foot; flat tones replace it
    // with two opaque colours below.
    QColor antenna = NimbEmblemTone::withAlpha(tone.primaryColor(), 0.46);
    QColor foot = antenna;
    if (!tone.isWhiteGlass()) {
        const auto c = tvPrimaryComponents(tone.primaryColor());
        const auto colors = tvFlatSecondaryColors(c[0], c[1], c[2]);
        antenna = colors[0];
        foot = colors[1];
    }

    // The clip cuts the antennas' round caps off at the body's top edge.
    p.save();
    // Intersecting narrows a clip the painter may already carry instead of replacing it, and the
    // restore brings that one back. The strokes would otherwise reach about y 33.4 (31.8 plus half
    // their width), into the body that starts at 31.5.
    p.setClipRect(R(0, 0, 100, 31.5), Qt::IntersectClip);
    strokeLine(p, P(41, 21.8), P(48.2, 31.8), NimbFlatPaint::paint(antenna), 3.2);
    strokeLine(p, P(59, 21.8), P(51.8, 31.8), NimbFlatPaint::paint(antenna), 3.2);
    p.restore();

    fillRoundedRect(p, R(19.5, 31.5, 61, 40.5), 7, NimbFlatPaint::paint(tone.primaryColor()));
    // The middle of the screen's height, 36.8 + 29.9 / 2 = 51.75, is also the height of the play
    // mark's tip, so the two have to move together.
    fillRoundedRect(p, R(24.8, 36.8, 40.5, 29.9), 4.2, tone.cutout(1));
    // Drawn after the screen's cut-out, so it stands inside the hole.
    fillPolygon(p, { P(40.2, 44.2), P(53.2, 51.75), P(40.2, 59.3) }, NimbFlatPaint::paint(tone.primaryColor()));
    // A radius of half the side turns the square into a circle. The slots below it share its left
    // edge and width.
    fillRoundedRect(p, R(69.2, 38.2, 6.2, 6.2), 3.1, tone.onPrimaryAccent());
    for (const double y : { 50.0, 55.5, 61.0 })
        fillRoundedRect(p, R(69.2, y, 6.2, 2.5), 1.25, tone.cutout(0.55));
    fillRoundedRect(p, R(35.5, 76.2, 29, 3.8), 1.9, NimbFlatPaint::paint(foot));
}

void drawCadra(QPainter &p, const NimbEmblemTone &tone)
{
    // The stems are 4.6 wide, so their outer edges lie at 38.2 and 68.8, exactly where the beam's
    // corners are.
    strokeLine(p, P(40.5, 34), P(40.5, 64), tone.primary(), 4.6);
    strokeLine(p, P(66.5, 27), P(66.5, 57), tone.primary(), 4.6);
    fillPolygon(p, { P(38.2, 27.5), P(68.8, 20.5), P(68.8, 30), P(38.2, 37) }, tone.primary());
    strokeLine(p, P(43, 31.5), P(64.5, 26.5), tone.cutout(0.55), 2.2);
    fillEllipse(p, R(25, 57, 18, 14), tone.primary());
    fillEllipse(p, R(51, 50, 18, 14), tone.primary());
    // Sits on the centre of the left note head: 25 + 18 / 2 and 57 + 14 / 2.
    fillDisc(p, 34, 64, 5.6, tone.onPrimaryAccent());
}

void drawBrava(QPainter &p, const NimbEmblemTone &tone)
{
    struct Fader
    {
        double x;
        double knobY;
    };
    // Tracks and knobs are painted in two passes over this table, so that each knob lies over its
    // track. Every knobY has to stay within the track's span, 22 to 78.
    static constexpr Fader kFaders[] = { { 33, 60 }, { 50, 36 }, { 67, 50 } };
    for (const Fader &f : kFaders)
        fillRoundedRect(p, R(f.x - 2, 22, 4, 56), 2, tone.mid());
    for (const Fader &f : kFaders) {
        fillRoundedRect(p, R(f.x - 7.5, f.knobY - 5, 15, 10), 3.5, tone.primary());
        // The accent goes to the fader whose x is exactly 50; moving the middle fader in the table
        // takes the accent away from it.
        strokeLine(p, P(f.x - 3.5, f.knobY), P(f.x + 3.5, f.knobY),
            f.x == 50 ? tone.onPrimaryAccent() : tone.cutout(0.72), 2.4);
    }
}

void drawLumen(QPainter &p, const NimbEmblemTone &tone)
{
    fillRoundedRect(p, R(21, 26, 58, 48), 9, tone.primary());
    // Leaves a frame 6 units wide on all sides. The hills stand on this opening's lower edge, 32 +
    // 36 = 68.
    fillRoundedRect(p, R(27, 32, 46, 36), 5, tone.cutout(1));
    fillPolygon(p, { P(27, 68), P(42, 47), P(52, 59), P(59, 51), P(73, 68) }, tone.primaryAlpha(0.8));
    fillDisc(p, 62, 41.5, 8, tone.accent());
}

void drawEcho(QPainter &p, const NimbEmblemTone &tone)
{
    fillRoundedRect(p, R(41, 21, 18, 33), 9, tone.primary());
    strokeLine(p, P(45.5, 31), P(54.5, 31), tone.cutout(0.6), 2.4);
    strokeLine(p, P(45.5, 37.5), P(54.5, 37.5), tone.cutout(0.6), 2.4);
    // Angles grow clockwise from the right, so 0 to 180 passes through the bottom. The lowest
    // point, 42 + 15 = 57, is where the stand begins.
    strokeArc(p, P(50, 42), 15, 0, 180, tone.primary(), 4);
    strokeLine(p, P(50, 57), P(50, 71), tone.primary(), 4);
    fillRoundedRect(p, R(38, 71, 24, 5), 2.5, tone.mid());
    // The two arcs mirror each other: 28 degrees to either side of 0, then of 180.
    strokeArc(p, P(50, 37), 27, -28, 28, tone.accent(), 3.2);
    strokeArc(p, P(50, 37), 27, 152, 208, tone.accent(), 3.2);
}

void drawWave(QPainter &p, const NimbEmblemTone &tone)
{
    struct Bar
    {
        double centreX;
        double height;
    };
    static constexpr Bar kBars[]
        = { { 25.5, 14 }, { 33.7, 28 }, { 41.8, 44 }, { 50, 56 }, { 58.2, 38 }, { 66.3, 24 }, { 74.5, 12 } };
    for (const Bar &b : kBars) {
        // Keeps the radius within half the bar's height. With the present table it is 2.6
        // throughout; the limit would matter for a bar lower than 5.2.
        const double r = std::min(2.6, b.height / 2);
        // The middle bar is found by its exact x. Of the others, heights 28, 44 and 38 get the
        // primary and 14, 24 and 12 the weaker tone.
        const NimbFlatPaint paint = b.centreX == 50 ? tone.accent() : (b.height >= 28 ? tone.primary() : tone.mid());
        fillRoundedRect(p, R(b.centreX - 2.6, 50 - b.height / 2, 5.2, b.height), r, paint);
    }
}

void drawIris(QPainter &p, const NimbEmblemTone &tone)
{
    fillRoundedRect(p, R(38, 25, 18, 11), 3.5, tone.primary());
    fillRoundedRect(p, R(21, 32, 58, 40), 8, tone.primary());
    // The lens is built from the outside in, each disc over the larger one before it, so these
    // calls cannot change places.
    fillDisc(p, 50, 52.5, 25, tone.cutout(1));
    fillDisc(p, 50, 52.5, 16.4, tone.primary());
    fillDisc(p, 46.5, 49, 5, tone.cutout(0.9));
    fillDisc(p, 70, 40, 5.2, tone.onPrimaryAccent());
}

void drawGlow(QPainter &p, const NimbEmblemTone &tone)
{
    for (int i = 0; i < 6; ++i) {
        // Rays stand 60 degrees apart, starting at the right: the first runs from (69, 50) to
        // (77.5, 50). Even ones take the primary, odd ones the weaker tone.
        const double a = (i * 60.0) * M_PI / 180.0;
        const P u(std::cos(a), std::sin(a));
        strokeLine(p, P(50, 50) + 19 * u, P(50, 50) + 27.5 * u, i % 2 ? tone.mid() : tone.primary(), 4.6);
    }
    fillDisc(p, 50, 50, 24, tone.primary());
    fillDisc(p, 56, 45, 15, tone.cutout(0.55));
    fillDisc(p, 43.5, 56.5, 5.6, tone.onPrimaryAccent());
}

void drawFrame(QPainter &p, const NimbEmblemTone &tone)
{
    // The four corner marks mirror one another about (50, 50): 23 pairs with 77, and 25 with 75.
    strokePolyline(p, { P(23, 36), P(23, 25), P(34, 25) }, tone.primary(), 4.6);
    strokePolyline(p, { P(66, 25), P(77, 25), P(77, 36) }, tone.primary(), 4.6);
    strokePolyline(p, { P(77, 64), P(77, 75), P(66, 75) }, tone.primary(), 4.6);
    strokePolyline(p, { P(34, 75), P(23, 75), P(23, 64) }, tone.primary(), 4.6);
    fillDisc(p, 50, 50, 22, tone.primary());
    fillDisc(p, 50, 50, 10, tone.onPrimaryAccent());
}

void drawCaption(QPainter &p, const NimbEmblemTone &tone)
{
    // The sheet has to come first, since the mark and both caption lines are cut out of it. The
    // lines differ in length but share the centre x 49.
    foldedSheet(p, tone);
    fillPolygon(p, { P(35, 30), P(45, 35.5), P(35, 41) }, tone.cutout(0.7));
    fillRoundedRect(p, R(33, 55, 32, 4.4), 2.2, tone.cutout(0.84));
    fillRoundedRect(p, R(37, 64, 24, 4.4), 2.2, tone.cutout(0.72));
}

void drawTune(QPainter &p, const NimbEmblemTone &tone)
{
    // The grille and dial colours of flat tones follow the primary's luma,
    // like the TV emblem's antennas, with weights of their own.
    NimbFlatPaint grille = tone.cutout(0.72);
    NimbFlatPaint dial = tone.onPrimaryAccent();
    NimbFlatPaint antenna = tone.mid();
    // White glass keeps the three paints set above. On flat tones the grille keeps 62 percent of
    // the primary and the antenna only 30, which brings the antenna nearer to the light colour.
    if (!tone.isWhiteGlass()) {
        const auto c = componentsOr(tone.primaryColor(), { 0.22, 0.24, 0.32 });
        if (luma(c[0], c[1], c[2]) > 0.72) {
            grille = NimbFlatPaint::paint(QColor(104, 116, 140));
            antenna = NimbFlatPaint::paint(QColor(86, 98, 124));
        } else {
            grille = NimbFlatPaint::paint(blendWithLight(c, 0.62));
            antenna = NimbFlatPaint::paint(blendWithLight(c, 0.3));
        }
        dial = tone.accent();
    }
    // Painted before the body, which then covers the antenna's lower end at y 35.
    strokeLine(p, P(33, 35), P(61, 22), antenna, 3);
    fillRoundedRect(p, R(21, 34, 58, 40), 8, tone.primary());
    fillDisc(p, 39, 54, 22, grille);
    for (const P &dot : { P(34, 49), P(44, 49), P(34, 59), P(44, 59) })
        fillDisc(p, dot.x(), dot.y(), 4, tone.primary());
    fillRoundedRect(p, R(55, 43, 17, 8), 2.5, dial);
    fillDisc(p, 59, 63, 6.4, tone.cutout(0.55));
    fillDisc(p, 68.5, 63, 6.4, tone.cutout(0.55));
}

void drawVinyl(QPainter &p, const NimbEmblemTone &tone)
{
    fillDisc(p, 50, 50, 58, tone.primary());
    // This groove and the next lie opposite each other, 180 degrees apart, on the same radius.
    strokeArc(p, P(50, 50), 22, 200, 250, tone.cutout(0.55), 2);
    strokeArc(p, P(50, 50), 22, 20, 70, tone.cutout(0.55), 2);
    strokeArc(p, P(50, 50), 16.5, 110, 160, tone.cutout(0.55), 2);
    fillDisc(p, 50, 50, 18, tone.onPrimaryAccent());
    fillDisc(p, 50, 50, 4.4, tone.cutout(1));
}

void drawClapper(QPainter &p, const NimbEmblemTone &tone)
{
    fillRoundedRect(p, R(23, 46, 54, 31), 6, tone.primary());
    fillPolygon(p, { P(44, 54), P(56, 61.5), P(44, 69) }, tone.cutout(0.84));
    // The clapstick, drawn in a frame turned about the board's middle.
    p.save();
    // The origin moves to the board's middle, and the negative angle turns counter-clockwise,
    // lifting the stick's right end. The stripes share the stick's local span from -18 to -8 and
    // lean 4 units, so they follow the turn without further sums.
    p.translate(50, 50);
    p.rotate(-12);
    fillRoundedRect(p, R(-27.5, -18, 54, 10), 3, tone.primary());
    for (const double x : { -17.0, -5.0, 7.0, 19.0 })
        fillPolygon(p, { P(x, -18), P(x + 5, -18), P(x + 1, -8), P(x - 4, -8) }, tone.cutout(0.86));
    p.restore();
    // Back in canvas units after the restore, so the pivot dot does not turn with the stick.
    fillDisc(p, 26.5, 44.5, 5.2, tone.accent());
}

void drawBeat(QPainter &p, const NimbEmblemTone &tone)
{
    fillPolygon(p, { P(41, 22), P(59, 22), P(71, 70), P(29, 70) }, tone.primary());
    fillPolygon(p, { P(44, 30), P(56, 30), P(63, 60), P(37, 60) }, tone.cutout(0.6));
    strokeLine(p, P(50, 62), P(64, 30), tone.primary(), 3.4);
    // Centred on the rod: at y 40.5 the line from (50, 62) to (64, 30) passes x 59.4, and this box
    // has its middle at 59.5.
    fillRoundedRect(p, R(55, 37, 9, 7), 2.5, tone.accent());
    fillRoundedRect(p, R(25, 70, 50, 7), 3.5, tone.mid());
}

void drawVolume(QPainter &p, const NimbEmblemTone &tone)
{
    fillPolygon(p, { P(22, 41), P(33, 41), P(48, 28), P(48, 72), P(33, 59), P(22, 59) }, tone.primary());
    // Both waves share the centre (48, 50), the middle of the cone's right edge, and open 45
    // degrees up and down from there.
    strokeArc(p, P(48, 50), 12, -45, 45, tone.accent(), 4);
    strokeArc(p, P(48, 50), 23, -45, 45, tone.mid(), 4);
    fillDisc(p, 28, 50, 4.4, tone.cutout(0.72));
}

void drawAlbum(QPainter &p, const NimbEmblemTone &tone)
{
    // Tiles of 26 with a gap of 4 fill 22 to 78 both ways; equal tones lie on the diagonals.
    fillRoundedRect(p, R(22, 22, 26, 26), 6.5, tone.primary());
    fillRoundedRect(p, R(52, 22, 26, 26), 6.5, tone.mid());
    fillRoundedRect(p, R(22, 52, 26, 26), 6.5, tone.mid());
    fillRoundedRect(p, R(52, 52, 26, 26), 6.5, tone.primary());
    fillDisc(p, 35, 35, 9, tone.onPrimaryAccent());
    fillPolygon(p, { P(56, 73), P(64, 61), P(73, 73) }, tone.cutout(0.7));
}

void drawCast(QPainter &p, const NimbEmblemTone &tone)
{
    // The outline stops at (23, 47) and (46, 71), leaving the lower left corner open. The arcs
    // around (25, 73) fit there: the outer one reaches up to y 54 and right to x 44.
    strokePolyline(p, { P(23, 47), P(23, 26), P(77, 26), P(77, 71), P(46, 71) }, tone.primary(), 4.4);
    fillRoundedRect(p, R(30, 33, 40, 31), 4, tone.soft());
    strokeArc(p, P(25, 73), 19, -90, 0, tone.primary(), 3.8);
    strokeArc(p, P(25, 73), 10.5, -90, 0, tone.accent(), 3.8);
    fillDisc(p, 25, 73, 5.4, tone.accent());
}

} // namespace NimbEmblemArtworkMedia
