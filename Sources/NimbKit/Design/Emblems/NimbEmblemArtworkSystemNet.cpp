/*
 * Paints flat vector emblems, one per app identity, by layering filled and stroked shapes back to
 * front. draw() picks a routine from the identity and hands it the painter and the tone, which
 * supplies the paints, so the routines hold geometry and little colour logic beyond a few glass or
 * flat choices. Shapes use fixed coordinates centred near (50, 50), with y growing downwards, and
 * nothing here sets a transform, so size and position come from the painter as passed in. Later
 * shapes cover earlier ones, which makes statement order part of each picture.
 */
#include "NimbEmblemArtworkSystemNet.h"

#include <cmath>

namespace {

using namespace NimbFlatDraw;
using P = QPointF;
using R = QRectF;
using Tone = NimbEmblemTone;

// The shield outline several security emblems stand on.
void fillShield(QPainter &p, const Tone &t)
{
    // The outline mirrors about x = 50: 73 pairs with 27 and 65.8 with 34.2. Move a point on one
    // side and its partner must move by the same amount, or the shield leans.
    QPainterPath shield;
    shield.moveTo(50, 22.5);
    shield.lineTo(73, 31.2);
    shield.cubicTo(73, 49.6, 65.8, 65.8, 50, 76.5);
    shield.cubicTo(34.2, 65.8, 27, 49.6, 27, 31.2);
    shield.closeSubpath();
    fill(p, shield, t.primary());
}

// Arrow strokes, gauge arcs, bolts and hub dots: primary on glass, the accent
// on flat tones.
NimbFlatPaint signal(const Tone &t)
{
    // The choice lives in one place so that emblems sharing this role change together when the
    // tone switches between white glass and flat.
    return t.isWhiteGlass() ? t.primary() : t.accent();
}

// Processes: a stop octagon with a cross.
void drawSkarn(QPainter &p, const Tone &t)
{
    QPainterPath octagon;
    for (int i = 0; i < 8; ++i) {
        // The 22.5 degree offset puts flat edges at the top, bottom and sides instead of corners.
        // For i = 0 the corner lands near (76.8, 61.1), and the next ones follow at 45 degree
        // steps.
        const double a = (22.5 + 45 * i) * M_PI / 180.0;
        const P corner(50 + 29 * std::cos(a), 50 + 29 * std::sin(a));
        if (i == 0)
            octagon.moveTo(corner);
        else
            octagon.lineTo(corner);
    }
    octagon.closeSubpath();
    fill(p, octagon, t.primary());
    strokeLine(p, P(40, 40), P(60, 60), t.cutout(1), 6);
    strokeLine(p, P(60, 40), P(40, 60), t.cutout(1), 6);
}

// Memory: a chip with pins on all four sides.
void drawVarro(QPainter &p, const Tone &t)
{
    // One loop value serves as x for the top and bottom pins and as y for the left and right ones,
    // which works because the chip is square and centred on 50.
    for (const double x : { 38.0, 50.0, 62.0 }) {
        strokeLine(p, P(x, 22), P(x, 30), t.mid(), 3.8);
        strokeLine(p, P(x, 70), P(x, 78), t.mid(), 3.8);
        strokeLine(p, P(22, x), P(30, x), t.mid(), 3.8);
        strokeLine(p, P(70, x), P(78, x), t.mid(), 3.8);
    }
    // The body starts at 30 and ends at 70, exactly where the pins stop. Painting it after them
    // hides any stroke end that reaches inside.
    fillRoundedRect(p, R(30, 30, 40, 40), 8, t.primary());
    fillRoundedRect(p, R(40.5, 40.5, 19, 19), 4.5, t.onPrimaryAccent());
}

// System monitor: a round plate with a heartbeat trace.
void drawTelvo(QPainter &p, const Tone &t)
{
    fillEllipse(p, R(24.5, 24.5, 51, 51), t.soft());
    strokeEllipse(p, R(24.5, 24.5, 51, 51), t.primary(), 4.2);
    strokePolyline(p, { P(27, 52), P(37, 52), P(43, 36), P(51, 63), P(57, 45), P(62, 52), P(73, 52) }, t.primary(), 4);
    // The dot's centre is 39.8 + 3.2 = 43 across and 32.8 + 3.2 = 36 down, the peak of the trace,
    // so it has to move with that point.
    fillEllipse(p, R(39.8, 32.8, 6.4, 6.4), t.accent());
}

// VPN: a split shield with a linked ring.
void drawWarden(QPainter &p, const Tone &t)
{
    splitShield(p, t);
    strokeLine(p, P(38, 49), P(62, 49), t.cutout(1), 3.4);
    fillEllipse(p, R(33.5, 44.5, 9, 9), t.cutout(1));
    fillEllipse(p, R(57.5, 44.5, 9, 9), t.cutout(1));
    // The wide disc and the smaller accent disc after it share the centre (50, 49), leaving a ring
    // (14.8 - 9.6) / 2 = 2.6 wide. The link line and end discs sit on the same y.
    fillEllipse(p, R(42.6, 41.6, 14.8, 14.8), t.cutout(1));
    fillEllipse(p, R(45.2, 44.2, 9.6, 9.6), t.accent());
}

// Firewall: a split shield with brick courses.
void drawAegis(QPainter &p, const Tone &t)
{
    splitShield(p, t);
    strokeLine(p, P(30, 40), P(70, 40), t.cutout(0.72), 2.6);
    strokeLine(p, P(32, 52), P(68, 52), t.cutout(0.72), 2.6);
    strokeLine(p, P(38, 64), P(62, 64), t.cutout(0.72), 2.6);
    strokeLine(p, P(40, 40), P(40, 52), t.cutout(0.72), 2.6);
    strokeLine(p, P(60, 40), P(60, 52), t.cutout(0.72), 2.6);
    // The accent brick sits between the courses at 52 and 64. Their strokes reach 53.3 and 62.7,
    // so a brick from 55 to 61 keeps 1.7 clear above and below.
    fillRoundedRect(p, R(42, 55, 6, 6), 2, t.accent());
}

// Encryption: a split shield with a keyhole.
void drawCipher(QPainter &p, const Tone &t)
{
    splitShield(p, t);
    fillDisc(p, 50, 43, 13, t.cutout(1));
    // The flared slot starts at 46, above the disc's lower edge at 49.5, so the two cutouts merge
    // into one keyhole. The accent disc comes last because the cutouts would cover it.
    fillPolygon(p, { P(45.5, 46), P(54.5, 46), P(57, 63), P(43, 63) }, t.cutout(1));
    fillDisc(p, 50, 43, 5.4, t.accent());
}

// Protection: a shield with a check mark.
void drawSentry(QPainter &p, const Tone &t)
{
    fillShield(p, t);
    strokePolyline(p, { P(39, 49), P(47, 57), P(62, 41) }, t.cutout(1), 4.6);
}

// Passwords: a shield with a bar and a keyhole.
void drawVault(QPainter &p, const Tone &t)
{
    fillShield(p, t);
    // On white glass the bar is half erased out of the shield rather than tinted; flat tones use
    // the accent.
    fillRoundedRect(p, R(32, 36, 36, 6), 3, t.isWhiteGlass() ? NimbFlatPaint::erase(0.5) : t.accent());
    fillDisc(p, 50, 54, 8.5, t.cutout(1));
    strokeLine(p, P(50, 56), P(50, 64), t.cutout(1), 3.2);
}

// Privacy: a shield with an eye.
void drawVeil(QPainter &p, const Tone &t)
{
    fillShield(p, t);
    QPainterPath eye;
    eye.moveTo(34, 47);
    // A cubic with both control points 9 above its ends rises three quarters of that, 6.75. The
    // lids therefore run from 40.25 to 53.75, and the iris of diameter 9 fits with 2.25 to spare
    // at top and bottom.
    eye.cubicTo(40, 38, 60, 38, 66, 47);
    eye.cubicTo(60, 56, 40, 56, 34, 47);
    eye.closeSubpath();
    fill(p, eye, t.cutout(1));
    fillDisc(p, 50, 47, 9, t.accent());
    fillDisc(p, 52, 45, 3, t.cutout(1));
}

// Updates: a shield with a down arrow.
void drawPatch(QPainter &p, const Tone &t)
{
    fillShield(p, t);
    strokeLine(p, P(50, 34), P(50, 55), t.cutout(1), 4.4);
    // The chevron's tip is the shaft's lower end, (50, 55), and both strokes are 4.4 wide, so they
    // join as one arrow. Change the two together.
    strokePolyline(p, { P(42, 47), P(50, 55), P(58, 47) }, t.cutout(1), 4.4);
    fillRoundedRect(p, R(41, 60, 18, 3.6), 1.8, t.onPrimaryAccent());
}

// Remote desktop: a screen with a pointer on it.
void drawRemote(QPainter &p, const Tone &t)
{
    displayFrame(p, t);
    fillPolygon(p, { P(43, 32), P(43, 55), P(48.5, 49.5), P(53, 58), P(57, 56.2), P(52.5, 48), P(60, 48) }, signal(t));
}

// Disk cleaner: a drum with its top face.
void drawDisk(QPainter &p, const Tone &t)
{
    QPainterPath drum = ellipse(R(25, 60, 50, 16));
    // The side wall ends at y = 68, the middle of the bottom ellipse, where that ellipse is
    // widest, so the wall runs into the curve without a step.
    drum.addRect(R(25, 32, 50, 36));
    fill(p, drum, t.primary());
    fillEllipse(p, R(25, 24, 50, 16), t.cutout(1));
    // Inset by 1.5 on every side from the cutout ellipse before it, which leaves a thin rim
    // between the top face and the drum.
    fillEllipse(p, R(26.5, 25.5, 47, 13), t.mid());
    QPainterPath band;
    band.moveTo(25, 49);
    band.cubicTo(25, 59, 75, 59, 75, 49);
    stroke(p, band, t.cutout(0.72), 2.4);
    fillDisc(p, 64, 65, 5.2, t.onPrimaryAccent());
}

// Packages: an isometric box.
void drawCrate(QPainter &p, const Tone &t)
{
    // The three faces repeat shared corners, such as (50, 48) where all of them meet. A corner
    // moved in one array must be moved in the others too, or a gap opens between faces.
    static constexpr P kTop[] = { P(50, 22), P(76, 35), P(50, 48), P(24, 35) };
    static constexpr P kLeft[] = { P(24, 35), P(50, 48), P(50, 78), P(24, 65) };
    static constexpr P kRight[] = { P(76, 35), P(50, 48), P(50, 78), P(76, 65) };
    const bool glass = t.isWhiteGlass();
    fillPolygon(p, { kTop[0], kTop[1], kTop[2], kTop[3] }, t.primary());
    fillPolygon(p, { kLeft[0], kLeft[1], kLeft[2], kLeft[3] }, t.primaryAlpha(glass ? 0.65 : 0.72));
    // The right face is the one that changes paint as well as opacity: a fainter primary on glass,
    // the accent on flat tones. This keeps it distinct from the left face in both cases.
    fillPolygon(p, { kRight[0], kRight[1], kRight[2], kRight[3] }, glass ? t.primaryAlpha(0.38) : t.accentAlpha(0.92));
    // The strap joins the midpoints of two opposite top edges: (24 + 50) / 2 = 37 and (35 + 22) /
    // 2 = 28.5 give its first end.
    strokeLine(p, P(37, 28.5), P(63, 41.5), t.cutout(0.6), 3);
}

// Network monitor: a globe.
void drawGlobe(QPainter &p, const Tone &t)
{
    fillDisc(p, 50, 50, 56, t.primary());
    strokeEllipse(p, R(39, 22, 22, 56), t.cutout(0.72), 2.6);
    strokeLine(p, P(22, 50), P(78, 50), t.cutout(0.72), 2.6);
    // At 14 above or below the centre, a disc of radius 28 is about 24.2 wide to each side, so
    // lines from 26 to 74 stop just inside the edge.
    strokeLine(p, P(26, 36), P(74, 36), t.cutout(0.6), 2.4);
    strokeLine(p, P(26, 64), P(74, 64), t.cutout(0.6), 2.4);
    fillDisc(p, 67, 32.5, 7, t.onPrimaryAccent());
}

// Wireless: three arcs over a dot.
void drawAir(QPainter &p, const Tone &t)
{
    // With y growing downwards, -135 to -45 degrees is the quarter circle facing up. The radii
    // step by 11.5, which keeps the gaps between the arcs equal.
    strokeArc(p, P(50, 68), 34, -135, -45, t.mid(), 5.5);
    strokeArc(p, P(50, 68), 22.5, -135, -45, t.primary(), 5.5);
    strokeArc(p, P(50, 68), 11, -135, -45, t.primary(), 5.5);
    fillDisc(p, 50, 68, 8, t.accent());
}

// Ports: a plug on its cord.
void drawPlug(QPainter &p, const Tone &t)
{
    strokeLine(p, P(40, 22), P(40, 32), t.primary(), 5);
    strokeLine(p, P(60, 22), P(60, 32), t.primary(), 5);
    fillRoundedRect(p, R(28, 32, 44, 24), 8, t.primary());
    // The taper starts 1 unit inside the body and the cord 1 unit inside the taper. The overlaps
    // prevent hairline seams between antialiased edges.
    fillPolygon(p, { P(36, 55), P(64, 55), P(56, 66), P(44, 66) }, t.primary());
    strokeLine(p, P(50, 65), P(50, 77.5), t.mid(), 5);
    fillDisc(p, 50, 44, 6.4, t.onPrimaryAccent());
}

// Cloud sync: a cloud with an upward arrow.
void drawNimbus(QPainter &p, const Tone &t)
{
    // The puffs and the base overlap, so they need a winding fill to come out as one solid cloud;
    // Qt's default odd-even rule would punch out overlaps.
    QPainterPath cloud = ellipse(R(25, 42, 26, 26));
    cloud.addEllipse(R(39, 30, 32, 32));
    cloud.addEllipse(R(56, 46, 22, 22));
    cloud.addRoundedRect(R(24, 52, 53, 18), 9, 9);
    fill(p, cloud, t.primary());
    strokeLine(p, P(51, 63), P(51, 45), t.cutout(1), 3.6);
    strokePolyline(p, { P(44.5, 51.5), P(51, 45), P(57.5, 51.5) }, t.cutout(1), 3.6);
}

// Battery: a cell with a bolt.
void drawVolt(QPainter &p, const Tone &t)
{
    fillRoundedRect(p, R(21, 33, 51, 34), 7.5, t.primary());
    fillRoundedRect(p, R(73, 43, 6, 14), 2.5, t.mid());
    // The well is inset 5.5 from the cell on all four sides, and the bolt, from y 40 to 61, has to
    // stay within its 38.5 to 61.5.
    fillRoundedRect(p, R(26.5, 38.5, 40, 23), 4, t.cutout(1));
    fillPolygon(p, { P(51, 40), P(39.5, 53), P(47, 53), P(43.5, 61), P(56, 47), P(48.5, 47), P(52.5, 40) }, signal(t));
}

// Thermals: a thermometer with its scale.
void drawThermo(QPainter &p, const Tone &t)
{
    QPainterPath body = roundedRect(R(41, 21, 18, 44), 9);
    body.addEllipse(R(38, 53, 24, 24));
    fill(p, body, t.primary());
    fillRoundedRect(p, R(46.5, 27, 7, 34), 3.5, t.cutout(0.72));
    // The top of this column sets the reading shown. Its foot at 64 runs into the bulb disc, which
    // starts at 59.5, so the two read as one liquid.
    fillRoundedRect(p, R(47.5, 42, 5, 22), 2.5, t.accent());
    fillDisc(p, 50, 65, 11, t.accent());
    // The middle tick is the short one. Comparing a double with 38 is exact here because y takes
    // its values straight from the list, with no arithmetic.
    for (const double y : { 30.0, 38.0, 46.0 })
        strokeLine(p, P(64, y), P(y == 38 ? 68 : 71, y), t.mid(), 2.6);
}

// Speed test: a gauge with its needle.
void drawGauge(QPainter &p, const Tone &t)
{
    // The track sweeps 240 degrees, and its end is written as 390 rather than 30 so that the angle
    // keeps rising past the full turn. The second arc starts at the same 150 and covers 132 of
    // those degrees, or 55 percent.
    strokeArc(p, P(50, 56), 25, 150, 390, t.mid(), 6);
    strokeArc(p, P(50, 56), 25, 150, 282, signal(t), 6);
    strokeLine(p, P(50, 56), P(63, 41), t.primary(), 4);
    fillDisc(p, 50, 56, 10.4, t.primary());
    fillDisc(p, 50, 56, 4.2, t.cutout(1));
}

// Launcher: a grid of nine tiles.
void drawLaunch(QPainter &p, const Tone &t)
{
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            // The centre is tested first because its sum, 2, is even and would otherwise give it
            // the corners' primary. Odd sums are the four edge tiles, which get the mid tone.
            const NimbFlatPaint paint = row == 1 && col == 1 ? t.accent() : ((row + col) % 2 ? t.mid() : t.primary());
            // A step of 19.5 with tiles of 15 leaves gaps of 4.5. The last tile ends at 23 + 39 +
            // 15 = 77, so the grid is centred on 50.
            fillRoundedRect(p, R(23 + 19.5 * col, 23 + 19.5 * row, 15, 15), 4.5, paint);
        }
}

// Keychain: a key.
void drawKey(QPainter &p, const Tone &t)
{
    strokeLine(p, P(44, 50), P(70, 76), t.primary(), 7);
    // Both teeth start on the shaft's centre line, for example (44 + 16, 50 + 16) = (60, 66), and
    // leave it at a right angle. If the shaft moves, they must follow.
    strokeLine(p, P(60, 66), P(66.5, 59.5), t.primary(), 6);
    strokeLine(p, P(52.5, 58.5), P(57.5, 53.5), t.primary(), 6);
    // The bow is centred on the shaft's own diagonal and painted after it, so it hides the shaft's
    // upper end. The hole has to come later still.
    fillDisc(p, 36, 42, 28, t.primary());
    fillDisc(p, 36, 42, 9, t.cutout(1));
    strokeArc(p, P(36, 42), 9.5, 200, 260, t.cutout(0.6), 2.2);
}

// Terminal: a window with a prompt and cursor.
void drawShell(QPainter &p, const Tone &t)
{
    fillRoundedRect(p, R(21, 25, 58, 50), 9, t.primary());
    strokeLine(p, P(21, 36), P(79, 36), t.cutout(0.6), 2.2);
    strokePolyline(p, { P(32, 46), P(40, 53), P(32, 60) }, t.cutout(1), 4);
    fillRoundedRect(p, R(45, 57, 17, 4.6), 2.3, t.onPrimaryAccent());
}

// File sync: two arrows chasing round a dot.
void drawSync(QPainter &p, const Tone &t)
{
    // Turns an angle and radius about (50, 50) into a point. It must measure angles the way
    // strokeArc does, or the heads would part from their arcs.
    auto point = [](double degrees, double radius) {
        const double a = degrees * M_PI / 180.0;
        return P(50 + radius * std::cos(a), 50 + radius * std::sin(a));
    };
    // Start and end angles in degrees. The second pair is the first turned by 180, so the arrows
    // mirror each other through the centre.
    static constexpr double kArrows[][2] = { { 190, 315 }, { 10, 135 } };
    for (const auto &arrow : kArrows) {
        strokeArc(p, P(50, 50), 22, arrow[0], arrow[1], signal(t), 5.5);
        // The head: a triangle ahead of the arc's end, along its tangent.
        const double end = arrow[1];
        // The base sits 4 degrees back inside the arc to hide the join, and reaches 7.5 to either
        // side of radius 22. For an end of 315 the tip is at 331, leaving 39 degrees before the
        // other arc starts at 10.
        fillPolygon(p, { point(end - 4, 29.5), point(end + 16, 22), point(end - 4, 14.5) }, signal(t));
    }
    fillDisc(p, 50, 50, 7, t.accent());
}

// Servers: a rack of three units.
void drawRack(QPainter &p, const Tone &t)
{
    for (int i = 0; i < 3; ++i) {
        // Units start at 22, 41 and 60 and are 15.5 high, so the gaps are 3.5 and the rack ends at
        // 75.5.
        const double y = 22 + 19 * i;
        fillRoundedRect(p, R(23, y, 54, 15.5), 5, i == 2 ? t.mid() : t.primary());
        // The bottom unit stays plain. On the others the lamp and the slot share the centre line y
        // + 7.75, half the unit's height.
        if (i < 2) {
            fillDisc(p, 31.5, y + 7.75, 5.2, i == 0 ? t.onPrimaryAccent() : t.cutout(0.72));
            fillRoundedRect(p, R(50, y + 5.75, 20, 4), 2, t.cutout(0.6));
        }
    }
}

// Network hub: four nodes linked to a centre.
void drawHub(QPainter &p, const Tone &t)
{
    static constexpr P kNodes[] = { P(27, 28), P(73, 28), P(27, 72), P(73, 72) };
    for (const P &n : kNodes)
        strokeLine(p, P(50, 50), n, t.mid(), 3);
    // A second pass over the nodes, after all the links are drawn, so that the discs cover the
    // line ends. The centre disc then hides where the links cross.
    for (const P &n : kNodes)
        fillDisc(p, n.x(), n.y(), 10, signal(t));
    fillDisc(p, 50, 50, 17, t.primary());
    fillDisc(p, 50, 50, 7, t.cutout(1));
}

// File search: a magnifier.
void drawSeek(QPainter &p, const Tone &t)
{
    fillDisc(p, 44, 44, 32, t.soft());
    strokeEllipse(p, R(28, 28, 32, 32), t.primary(), 6);
    // The handle starts about 17.7 from the lens centre, inside the rim stroke that spans 13 to
    // 19, so it joins the rim without poking into the glass.
    strokeLine(p, P(56.5, 56.5), P(72, 72), t.primary(), 8);
    strokeArc(p, P(44, 44), 9, 195, 255, t.accent(), 3);
}

// Files: a folder.
void drawFolder(QPainter &p, const Tone &t)
{
    fillRoundedRect(p, R(22, 25, 25, 13), 4, t.mid());
    // The body starts at 31 while the tab reaches 38, so painting it second hides the tab's lower
    // part and leaves just the top showing.
    fillRoundedRect(p, R(22, 31, 56, 45), 7, t.primary());
    strokeLine(p, P(28, 41), P(72, 41), t.cutout(0.55), 2.4);
    fillRoundedRect(p, R(58, 62, 12, 5), 2.5, t.onPrimaryAccent());
}

// Uninstaller: a bin with its lid.
void drawBin(QPainter &p, const Tone &t)
{
    fillRoundedRect(p, R(41, 20.5, 18, 7), 3, t.mid());
    fillRoundedRect(p, R(23, 26, 54, 7), 3.5, t.primary());
    fillPolygon(p, { P(29, 37), P(71, 37), P(66, 78), P(34, 78) }, t.primary());
    // The outer grooves lean inwards by 1 to follow the bin's tapering sides, while the middle one
    // stays upright.
    strokeLine(p, P(41.5, 45), P(42.5, 70), t.cutout(0.72), 3);
    strokeLine(p, P(50, 45), P(50, 70), t.cutout(0.72), 3);
    strokeLine(p, P(58.5, 45), P(57.5, 70), t.cutout(0.72), 3);
}

// Window manager: a window over another.
void drawPanes(QPainter &p, const Tone &t)
{
    fillRoundedRect(p, R(22, 22, 38, 32), 6, t.mid());
    // The halo is the front window grown by 2 on each side. It has to come after the back window
    // and before the front one to separate them.
    haloRoundedRect(p, R(34, 34, 46, 44), 8.5, t.isWhiteGlass());
    fillRoundedRect(p, R(36, 36, 42, 40), 7, t.primary());
    strokeLine(p, P(36, 45), P(78, 45), t.cutout(0.6), 2.4);
    fillRoundedRect(p, R(42, 51, 14, 18), 3, t.onPrimaryAccent());
}

// Agent browser: a compass.
void drawAgentBrowser(QPainter &p, const Tone &t)
{
    fillEllipse(p, R(23.5, 23.5, 53, 53), t.soft());
    strokeEllipse(p, R(23.5, 23.5, 53, 53), t.mid(), 4.8);
    fillPolygon(p, { P(64, 36), P(53.5, 53.5), P(46.5, 46.5) }, t.accent());
    // The two needle halves share the base from (46.5, 46.5) to (53.5, 53.5), and their tips
    // mirror each other through the centre. The pin covers the middle of the seam.
    fillPolygon(p, { P(36, 64), P(46.5, 46.5), P(53.5, 53.5) }, t.primary());
    fillDisc(p, 50, 50, 5.4, t.cutout(1));
}

// Network scanner: a radar with its sweep and blips.
void drawRadar(QPainter &p, const Tone &t)
{
    strokeEllipse(p, R(24, 24, 52, 52), t.mid(), 3);
    strokeEllipse(p, R(36, 36, 28, 28), t.mid(), 3);
    // The sweep is about 26 long, the radius of the outer ring, so its tip lands on that ring.
    // Both blips lie between the rings, whose radii are 14 and 26.
    strokeLine(p, P(50, 50), P(72.5, 37), t.primary(), 4);
    fillDisc(p, 62, 62, 6.4, t.accent());
    fillDisc(p, 38, 36, 5.2, t.primary());
    fillDisc(p, 50, 50, 7, t.primary());
}

// System tweaks: two switches.
void drawToggle(QPainter &p, const Tone &t)
{
    fillRoundedRect(p, R(24, 23, 52, 24), 12, t.primary());
    // A corner radius of 12 on a track 24 high makes a capsule, and the knob sits at the centre of
    // its right cap: 76 - 12 = 64. The lower switch uses the left cap, 24 + 12 = 36, to show the
    // opposite state.
    fillDisc(p, 64, 35, 18, t.cutout(1));
    fillDisc(p, 64, 35, 12, t.accent());
    fillRoundedRect(p, R(24, 53, 52, 24), 12, t.mid());
    fillDisc(p, 36, 65, 17, t.primary());
}

} // namespace

namespace NimbEmblemArtworkSystemNet {

// Returns true once an emblem has been painted, and false with the painter untouched when the
// identity has no case here, so the result tells the caller whether anything was drawn.
bool draw(NimbAppIdentity app, QPainter &p, const NimbEmblemTone &tone)
{
    using A = NimbAppIdentity;
    switch (app) {
    case A::nimbSkarn:
        drawSkarn(p, tone);
        return true;
    case A::nimbVarro:
        drawVarro(p, tone);
        return true;
    case A::nimbTelvo:
        drawTelvo(p, tone);
        return true;
    case A::nimbWarden:
        drawWarden(p, tone);
        return true;
    case A::nimbAegis:
        drawAegis(p, tone);
        return true;
    case A::nimbCipher:
        drawCipher(p, tone);
        return true;
    case A::nimbSentry:
        drawSentry(p, tone);
        return true;
    case A::nimbVault:
        drawVault(p, tone);
        return true;
    case A::nimbVeil:
        drawVeil(p, tone);
        return true;
    case A::nimbPatch:
        drawPatch(p, tone);
        return true;
    case A::nimbRemote:
        drawRemote(p, tone);
        return true;
    case A::nimbDisk:
        drawDisk(p, tone);
        return true;
    case A::nimbCrate:
        drawCrate(p, tone);
        return true;
    case A::nimbGlobe:
        drawGlobe(p, tone);
        return true;
    case A::nimbAir:
        drawAir(p, tone);
        return true;
    case A::nimbPlug:
        drawPlug(p, tone);
        return true;
    case A::nimbNimbus:
        drawNimbus(p, tone);
        return true;
    case A::nimbVolt:
        drawVolt(p, tone);
        return true;
    case A::nimbThermo:
        drawThermo(p, tone);
        return true;
    case A::nimbGauge:
        drawGauge(p, tone);
        return true;
    case A::nimbLaunch:
        drawLaunch(p, tone);
        return true;
    case A::nimbKey:
        drawKey(p, tone);
        return true;
    case A::nimbShell:
        drawShell(p, tone);
        return true;
    case A::nimbSync:
        drawSync(p, tone);
        return true;
    case A::nimbRack:
        drawRack(p, tone);
        return true;
    case A::nimbHub:
        drawHub(p, tone);
        return true;
    case A::nimbSeek:
        drawSeek(p, tone);
        return true;
    case A::nimbFolder:
        drawFolder(p, tone);
        return true;
    case A::nimbBin:
        drawBin(p, tone);
        return true;
    case A::nimbPanes:
        drawPanes(p, tone);
        return true;
    case A::nimbAgentBrowser:
        drawAgentBrowser(p, tone);
        return true;
    case A::nimbRadar:
        drawRadar(p, tone);
        return true;
    case A::nimbToggle:
        drawToggle(p, tone);
        return true;
    // A new emblem needs its own case as well as a drawing routine. Because of this default,
    // compilers usually do not warn about an enum value left out, and draw() would just return
    // false for it.
    default:
        return false;
    }
}

} // namespace NimbEmblemArtworkSystemNet
