/*
 * Draws one productivity emblem for an identity: draw() is the only entry, picks the private
 * routine by identity and reports whether there was one. A routine stacks shapes from back to
 * front, so the order of its calls decides what covers what. Where a badge or a second card
 * overlaps an earlier shape, a slightly larger shape goes in between, with the tone's white-glass
 * flag deciding how or whether it is applied. The routines keep nothing between calls, and the one
 * that moves the painter's frame saves and restores it.
 */
#include "NimbEmblemArtworkProductivity.h"

#include <cmath>

namespace {

using namespace NimbFlatDraw;
using P = QPointF;
using R = QRectF;
using Tone = NimbEmblemTone;

// Tasks: a card with three checked rows.
void drawMardel(QPainter &p, const Tone &t)
{
    fillRoundedRect(p, R(24, 22, 52, 56), 9, t.primary());
    // Row centres and bar strengths are read by the same index, so both tables need three entries.
    static constexpr double kRows[] = { 34, 50, 66 };
    static constexpr double kAlphas[] = { 0.84, 0.72, 0.6 };
    for (int i = 0; i < 3; ++i) {
        const double y = kRows[i];
        // The tick is laid out around the row's centre: for y 34 it runs (31, 34), (34.5, 37.5),
        // (40.5, 31). The first row alone carries the accent.
        strokePolyline(
            p, { P(31, y), P(34.5, y + 3.5), P(40.5, y - 3) }, i == 0 ? t.onPrimaryAccent() : t.cutout(1), 3);
        // Starting half the bar's height above the row's centre keeps bar and tick on one line.
        fillRoundedRect(p, R(46, y - 2.1, 22, 4.2), 2.1, t.cutout(kAlphas[i]));
    }
}

// Focus: a timer ring with its running segment, crown and hand.
void drawSolen(QPainter &p, const Tone &t)
{
    // The box has its centre at (50, 52) and a radius of 22, the values the arc below repeats.
    // That arc is 11 wide against the ring's 7, so it covers the full width of the ring with 2
    // units over on each side; it starts at the top (-90) and runs clockwise.
    strokeEllipse(p, R(28, 30, 44, 44), t.primary(), 7);
    // The running segment: cut into the ring on glass, painted on flat tones.
    strokeArc(p, P(50, 52), 22, -90, 20, t.isWhiteGlass() ? NimbFlatPaint::erase(0.62) : t.accent(), 11);
    fillRoundedRect(p, R(44.5, 20, 11, 5.5), 2.5, t.primary());
    strokeLine(p, P(50, 52), P(50, 39), t.primary(), 3.4);
    // Comes after the hand so that the hub covers the hand's lower end.
    fillDisc(p, 50, 52, 8, t.accent());
}

// Documents: a page with text lines and a plus badge.
void drawFolio(QPainter &p, const Tone &t)
{
    fillRoundedRect(p, R(25, 22, 46, 54), 8, t.primary());
    fillRoundedRect(p, R(33, 34, 28, 4.2), 2.1, t.cutout(0.72));
    fillRoundedRect(p, R(33, 44, 22, 4.2), 2.1, t.cutout(0.56));
    fillRoundedRect(p, R(33, 54, 15, 4.2), 2.1, t.cutout(0.56));
    // The halo is the badge's box grown by 2 units on every side, with a radius 1.5 larger. It
    // belongs between the page and the badge: earlier the page would cover it, later it would fall
    // on the badge.
    haloRoundedRect(p, R(52, 52, 28, 28), 8.5, t.isWhiteGlass());
    fillRoundedRect(p, R(54, 54, 24, 24), 7, t.accent());
    // Both strokes of the plus are 11 long and cross at (66, 66), the middle of the badge.
    strokeLine(p, P(66, 60.5), P(66, 71.5), t.cutout(1), 3.4);
    strokeLine(p, P(60.5, 66), P(71.5, 66), t.cutout(1), 3.4);
}

// Calendar: a page with a header, two binder rings and a grid of days.
void drawDiem(QPainter &p, const Tone &t)
{
    fillRoundedRect(p, R(23, 27, 54, 50), 9, t.primary());
    fillRoundedRect(p, R(23, 39, 54, 3), 0, t.cutout(1));
    for (const double x : { 36.0, 64.0 }) {
        // For the ring at x 36 the halo spans 31 to 41 and the ring 33 to 39. It has to follow the
        // page and its header line, which it separates from the ring.
        haloRoundedRect(p, R(x - 5, 18.5, 10, 16), 5, t.isWhiteGlass());
        fillRoundedRect(p, R(x - 3, 20.5, 6, 12), 3, t.primary());
    }
    // Two rows of three days; the last one, at (64, 65), is picked out by exact comparison with
    // the loop values, so changing either list means changing the condition too.
    for (const double y : { 52.0, 65.0 })
        for (const double x : { 36.0, 50.0, 64.0 })
            fillDisc(p, x, y, 6.4, x == 64 && y == 65 ? t.onPrimaryAccent() : t.cutout(0.72));
}

// Spreadsheet: a sheet with a header row and grid lines.
void drawLedger(QPainter &p, const Tone &t)
{
    fillRoundedRect(p, R(23, 24, 54, 52), 8, t.primary());
    fillRoundedRect(p, R(29, 30, 42, 7), 2.5, t.onPrimaryAccent());
    // The dividers split the width from 29 to 71 into three columns of 14 units.
    for (const double x : { 43.0, 57.0 })
        strokeLine(p, P(x, 43), P(x, 70), t.cutout(0.6), 2.6);
    // With the columns starting at 43 and ending at 70, these two lines give three rows of 9
    // units.
    for (const double y : { 52.0, 61.0 })
        strokeLine(p, P(29, y), P(71, y), t.cutout(0.6), 2.6);
}

// Presentations: a board on an easel with a rising chart.
void drawSlate(QPainter &p, const Tone &t)
{
    // The legs start at y 60, above the board's lower edge at 62, and are painted first so that
    // the board hides their upper ends.
    strokeLine(p, P(38, 60), P(31, 78), t.mid(), 4);
    strokeLine(p, P(62, 60), P(69, 78), t.mid(), 4);
    strokeLine(p, P(50, 60), P(50, 75), t.mid(), 4);
    fillRoundedRect(p, R(22, 23, 56, 39), 7, t.primary());
    // The bars grow upwards from a common foot: 45 + 10, 39 + 16 and 33 + 22 all give 55.
    fillRoundedRect(p, R(31, 45, 6, 10), 2, t.cutout(0.72));
    fillRoundedRect(p, R(41, 39, 6, 16), 2, t.cutout(0.72));
    fillRoundedRect(p, R(51, 33, 6, 22), 2, t.cutout(0.72));
    fillDisc(p, 65, 36, 6, t.onPrimaryAccent());
}

// Writing: a pen nib.
void drawQuill(QPainter &p, const Tone &t)
{
    // The outline is symmetric about x 50, where the slit and the hole lie as well.
    static constexpr P kNib[] = { P(50, 21), P(69, 43), P(59, 68), P(41, 68), P(31, 43) };
    fillPolygon(p, { kNib[0], kNib[1], kNib[2], kNib[3], kNib[4] }, t.primary());
    strokeLine(p, P(50, 42), P(50, 62), t.cutout(1), 2.6);
    // Placed at the upper end of the slit, so the two cut-outs join into one.
    fillDisc(p, 50, 40, 7.5, t.cutout(1));
    fillRoundedRect(p, R(39, 70, 22, 8), 3, t.mid());
}

// Clipboard: a board with its clip and lines.
void drawClip(QPainter &p, const Tone &t)
{
    fillRoundedRect(p, R(26, 26, 48, 52), 8, t.primary());
    // Reaches 2 units beyond the clip on every side. The clip straddles the board's top edge at y
    // 26, and in the same colour it would run into the board without this step.
    haloRoundedRect(p, R(36, 19, 28, 15), 6, t.isWhiteGlass());
    fillRoundedRect(p, R(38, 21, 24, 11), 4.5, t.primary());
    fillDisc(p, 50, 26.5, 4.4, t.cutout(1));
    fillRoundedRect(p, R(34, 43, 32, 4), 2, t.cutout(0.84));
    fillRoundedRect(p, R(34, 53, 24, 4), 2, t.cutout(0.72));
    fillRoundedRect(p, R(34, 63, 28, 4), 2, t.cutout(0.6));
}

// Flashcards: a stack of three cards.
void drawStack(QPainter &p, const Tone &t)
{
    // Three cards from back to front, each 6 units further left and 9 lower than the one before,
    // with the paint growing stronger towards the front.
    fillRoundedRect(p, R(36, 22, 40, 30), 7, t.primaryAlpha(0.28));
    fillRoundedRect(p, R(30, 31, 42, 32), 7, t.mid());
    fillRoundedRect(p, R(24, 40, 44, 36), 8, t.primary());
    fillRoundedRect(p, R(32, 52, 28, 4.2), 2.1, t.cutout(0.84));
    fillRoundedRect(p, R(32, 61, 18, 4.2), 2.1, t.cutout(0.72));
    fillDisc(p, 59, 66, 6, t.onPrimaryAccent());
}

// Mail: an envelope with an unread badge in the upper right.
void drawPost(QPainter &p, const Tone &t)
{
    fillRoundedRect(p, R(21, 31, 54, 40), 7, t.primary());
    strokePolyline(p, { P(25, 36), P(48, 54), P(71, 36) }, t.cutout(1), 3.4);
    strokeLine(p, P(25, 67), P(40, 52), t.cutout(0.6), 2.6);
    strokeLine(p, P(71, 67), P(56, 52), t.cutout(0.6), 2.6);
    // Two units larger than the badge all round. The badge overhangs the envelope's upper right
    // corner at (75, 31), so the halo has to be applied once the envelope and its folds are done.
    haloRoundedRect(p, R(62, 20, 20, 20), 6.5, t.isWhiteGlass());
    fillRoundedRect(p, R(64, 22, 16, 16), 5, t.accent());
    // Stroke and dot form an exclamation mark on the badge's centre line, x 72.
    strokeLine(p, P(72, 26.5), P(72, 30.5), t.cutout(1), 2.6);
    fillDisc(p, 72, 34.2, 2.6, t.cutout(1));
}

// Messages: a speech bubble with three dots.
void drawChat(QPainter &p, const Tone &t)
{
    QPainterPath bubble = roundedRect(R(22, 24, 56, 40), 12);
    bubble.addPolygon(QPolygonF({ P(33, 60), P(30, 76), P(48, 62) }));
    fill(p, bubble, t.primary());
    // The dots stand 12 units apart around x 50; the last one takes the accent.
    fillDisc(p, 38, 44, 7, t.cutout(0.8));
    fillDisc(p, 50, 44, 7, t.cutout(0.8));
    fillDisc(p, 62, 44, 7, t.onPrimaryAccent());
}

// Assistant: six nodes around a hub.
void drawMind(QPainter &p, const Tone &t)
{
    // Six directions 60 degrees apart, the first pointing straight up. The node loop below counts
    // to 6 on its own, so it has to change along with this table.
    static constexpr double kAngles[] = { -90, -30, 30, 90, 150, 210 };
    // Turns a direction into a point 23.5 units from the middle: -90 degrees gives (50, 26.5).
    auto node = [](double degrees) {
        const double a = degrees * M_PI / 180.0;
        return P(50 + 23.5 * std::cos(a), 50 + 23.5 * std::sin(a));
    };
    // All spokes go down before any node or the hub, which then cover both ends of each spoke.
    for (const double a : kAngles)
        strokeLine(p, P(50, 50), node(a), t.mid(), 3);
    for (int i = 0; i < 6; ++i) {
        const P c = node(kAngles[i]);
        // Neighbours alternate: -90, 30 and 150 degrees get the primary, the three between them
        // the accent.
        fillDisc(p, c.x(), c.y(), 11, i % 2 == 0 ? t.primary() : t.accent());
    }
    fillEllipse(p, R(40.5, 40.5, 19, 19), t.primary());
    fillEllipse(p, R(46.2, 46.2, 7.6, 7.6), t.cutout(1));
}

// Drawing: a card with a scribble and a pencil across its corner.
void drawSketch(QPainter &p, const Tone &t)
{
    fillRoundedRect(p, R(23, 29, 46, 48), 8, t.primary());
    QPainterPath scribble;
    scribble.moveTo(30, 64);
    scribble.cubicTo(36, 46, 44, 72, 51, 54);
    stroke(p, scribble, t.cutout(1), 3);
    // On glass a wider line is erased first, which leaves (13 - 8.4) / 2 = 2.3 units free on each
    // side of the pencil, so card and scribble do not touch it. Flat tones go without the gap.
    if (t.isWhiteGlass())
        strokeLine(p, P(43, 57), P(73, 27), NimbFlatPaint::erase(1), 13);
    strokeLine(p, P(43, 57), P(73, 27), t.accent(), 8.4);
    // The band between the pencil's body and its end.
    p.save();
    // The point (67, 33) lies on the pencil's line, where x + y is 100, and the turn by -45
    // degrees lays the local x axis along it. The band can then be written as an upright
    // rectangle, 8.4 across like the pencil's stroke.
    p.translate(67, 33);
    p.rotate(-45);
    fillRoundedRect(p, R(2, -4.2, 12, 8.4), 2, NimbFlatPaint::erase(1));
    p.restore();
}

// Contacts: a framed card with a person.
void drawRoster(QPainter &p, const Tone &t)
{
    // Fill and outline use the same box and radius, so they have to be changed together.
    fillRoundedRect(p, R(22, 23, 56, 54), 10, t.soft());
    strokeRoundedRect(p, R(22, 23, 56, 54), 10, t.primary(), 3.4);
    fillDisc(p, 50, 42, 16, t.primary());
    QPainterPath shoulders;
    // The shoulders mirror about x 50: 33 pairs with 67 and 41 with 59. Closing the path draws the
    // straight lower edge at y 69.
    shoulders.moveTo(33, 69);
    shoulders.cubicTo(33, 58, 41, 53, 50, 53);
    shoulders.cubicTo(59, 53, 67, 58, 67, 69);
    shoulders.closeSubpath();
    fill(p, shoulders, t.primary());
    fillDisc(p, 68.5, 32.5, 6, t.accent());
}

// Kanban: three columns of cards.
void drawLanes(QPainter &p, const Tone &t)
{
    // Columns are 16 wide and 4 apart, and so are the cards within a column: 22 + 16 + 4 = 42
    // here, 22 + 30 + 4 = 56 in the second and 22 + 20 + 4 = 46 in the third.
    fillRoundedRect(p, R(22, 22, 16, 16), 5, t.primary());
    fillRoundedRect(p, R(22, 42, 16, 24), 5, t.primary());
    fillRoundedRect(p, R(42, 22, 16, 30), 5, t.mid());
    fillRoundedRect(p, R(42, 56, 16, 14), 5, t.mid());
    fillRoundedRect(p, R(62, 22, 16, 20), 5, t.accent());
    fillRoundedRect(p, R(62, 46, 16, 32), 5, t.primary());
}

// Reading list: a bookmark ribbon with a star.
void drawShelf(QPainter &p, const Tone &t)
{
    // The fourth point is the notch, 14 units above the two tails.
    static constexpr P kRibbon[] = { P(32, 22), P(68, 22), P(68, 78), P(50, 64), P(32, 78) };
    fillPolygon(p, { kRibbon[0], kRibbon[1], kRibbon[2], kRibbon[3], kRibbon[4] }, t.primary());
    // Ten points, alternating between tips and inner corners, symmetric about x 50. The accent
    // disc afterwards lies within the star.
    fillPolygon(p,
        { P(50, 32), P(53.3, 39.4), P(61, 40.2), P(55.2, 45.4), P(56.9, 53), P(50, 49), P(43.1, 53), P(44.8, 45.4),
            P(39, 40.2), P(46.7, 39.4) },
        t.cutout(1));
    fillDisc(p, 50, 43, 5.2, t.accent());
}

// Calculator: a display and a keypad.
void drawTally(QPainter &p, const Tone &t)
{
    fillRoundedRect(p, R(28, 21, 44, 58), 8, t.primary());
    fillRoundedRect(p, R(34, 27, 32, 12), 3, t.cutout(0.84));
    // Three rows of three keys; the bottom right one, at (61, 70), carries the accent and is found
    // by exact comparison with the loop values.
    for (const double y : { 50.0, 60.0, 70.0 })
        for (const double x : { 39.0, 50.0, 61.0 })
            fillDisc(p, x, y, 6.4, x == 61 && y == 70 ? t.onPrimaryAccent() : t.cutout(0.72));
}

// Scanner: corner brackets over a page with the scan line.
void drawLens(QPainter &p, const Tone &t)
{
    // The brackets mirror one another about (50, 50), with their corners at 24 and 76.
    strokePolyline(p, { P(24, 35), P(24, 24), P(35, 24) }, t.primary(), 4.5);
    strokePolyline(p, { P(65, 24), P(76, 24), P(76, 35) }, t.primary(), 4.5);
    strokePolyline(p, { P(76, 65), P(76, 76), P(65, 76) }, t.primary(), 4.5);
    strokePolyline(p, { P(35, 76), P(24, 76), P(24, 65) }, t.primary(), 4.5);
    fillRoundedRect(p, R(35, 32, 30, 36), 5, t.mid());
    // Painted last and 6 units longer than the page on either side, so it visibly crosses the
    // page.
    strokeLine(p, P(29, 50), P(71, 50), t.accent(), 3.4);
}

// Habits: rising bars with a check badge.
void drawStreak(QPainter &p, const Tone &t)
{
    // The three bars stand on one line: 56 + 20, 44 + 32 and 30 + 46 all give 76.
    fillRoundedRect(p, R(22, 56, 10, 20), 3, t.mid());
    fillRoundedRect(p, R(35, 44, 10, 32), 3, t.primary());
    fillRoundedRect(p, R(48, 30, 10, 46), 3, t.primary());
    // On glass a larger disc (29.2 against the badge's 24.4) is erased from the bars first,
    // leaving an empty ring between them and the badge. The erasing has to come before the badge,
    // or it would take the badge away too.
    if (t.isWhiteGlass())
        fillDisc(p, 67, 67, 29.2, NimbFlatPaint::erase(1));
    fillDisc(p, 67, 67, 24.4, t.accent());
    strokePolyline(p, { P(61, 67.5), P(65, 71.5), P(73, 63) }, t.cutout(1), 3.2);
}

// Clipboard history: a card over an earlier one.
void drawPaste(QPainter &p, const Tone &t)
{
    fillRoundedRect(p, R(22, 22, 38, 46), 8, t.mid());
    // Cuts into the earlier card 2 units beyond the front card's edge, so that the two stay apart
    // where they overlap.
    haloRoundedRect(p, R(36, 32, 44, 48), 9.5, t.isWhiteGlass());
    fillRoundedRect(p, R(38, 34, 40, 44), 8, t.primary());
    // The text lines start 7 units inside the front card and fade from top to bottom.
    fillRoundedRect(p, R(45, 46, 24, 4), 2, t.cutout(0.84));
    fillRoundedRect(p, R(45, 55, 18, 4), 2, t.cutout(0.72));
    fillRoundedRect(p, R(45, 64, 22, 4), 2, t.cutout(0.6));
}

// Translation: two speech bubbles.
void drawLingo(QPainter &p, const Tone &t)
{
    QPainterPath first = roundedRect(R(21, 23, 38, 28), 9);
    first.addPolygon(QPolygonF({ P(28, 48), P(26, 59), P(39, 50) }));
    fill(p, first, t.primary());
    strokePolyline(p, { P(32, 44), P(40, 30), P(48, 44) }, t.cutout(1), 3);
    // Follows the body of the second bubble only. Its tail spans x 61 to 75, beyond the first
    // bubble's right edge at 59, and so needs no gap. The glyph of the first bubble is already
    // painted and is subject to the halo as well.
    haloRoundedRect(p, R(39, 39, 42, 32), 11, t.isWhiteGlass());
    QPainterPath second = roundedRect(R(41, 41, 38, 28), 9);
    second.addPolygon(QPolygonF({ P(72, 66), P(75, 78), P(61, 68) }));
    fill(p, second, t.primary());
    strokeLine(p, P(51, 52), P(69, 52), t.onPrimaryAccent(), 3);
    strokeLine(p, P(51, 59), P(64, 59), t.cutout(0.72), 3);
}

// Reader: an open book with a ribbon.
void drawPage(QPainter &p, const Tone &t)
{
    // Each page leaves the spine 1.3 units away; the right one mirrors the left.
    for (const double side : { -1.0, 1.0 }) {
        // Distances are measured from the spine at x 50: a distance of 28 becomes 22 on the left
        // page and 78 on the right, so one set of points describes both.
        auto x = [side](double fromSpine) { return 50 + side * fromSpine; };
        QPainterPath page;
        page.moveTo(x(1.3), 32);
        page.cubicTo(x(9), 26, x(20), 26, x(28), 29);
        page.lineTo(x(28), 72);
        page.cubicTo(x(20), 69, x(9), 70, x(1.3), 76);
        page.closeSubpath();
        fill(p, page, t.primary());
    }
    // Text goes on the left page only; the ribbon, with its notch at y 41, takes the right one.
    // Both come after the loop since they lie on the finished pages.
    strokeLine(p, P(28, 41), P(43, 43), t.cutout(0.72), 2.6);
    strokeLine(p, P(28, 51), P(43, 53), t.cutout(0.6), 2.6);
    fillPolygon(p, { P(62, 28), P(70, 28), P(70, 45), P(66, 41), P(62, 45) }, t.onPrimaryAccent());
}

// Outliner: rows with bullets at two indents.
void drawOutline(QPainter &p, const Tone &t)
{
    // The connector drops from under the first bullet to the height of the third row, y 58, and
    // turns right towards that row's bullet.
    strokePolyline(p, { P(28, 36), P(28, 58), P(33, 58) }, t.stroke(), 2);
    // Rows follow every 14 units (30, 44, 58, 72), and each bar starts 2.5 above its row's centre,
    // half its height. The inner rows are indented by 11.
    fillDisc(p, 28, 30, 6.4, t.primary());
    fillRoundedRect(p, R(35, 27.5, 41, 5), 2.5, t.primary());
    fillDisc(p, 39, 44, 6, t.mid());
    fillRoundedRect(p, R(46, 41.5, 30, 5), 2.5, t.mid());
    fillDisc(p, 39, 58, 6, t.accent());
    fillRoundedRect(p, R(46, 55.5, 26, 5), 2.5, t.mid());
    fillDisc(p, 28, 72, 6.4, t.primary());
    fillRoundedRect(p, R(35, 69.5, 34, 5), 2.5, t.primary());
}

// Signatures: a page with a signed line.
void drawSign(QPainter &p, const Tone &t)
{
    fillRoundedRect(p, R(26, 22, 48, 56), 8, t.primary());
    fillRoundedRect(p, R(33, 31, 24, 4), 2, t.cutout(0.72));
    fillRoundedRect(p, R(33, 40, 16, 4), 2, t.cutout(0.6));
    QPainterPath signature;
    signature.moveTo(33, 61);
    // The two curves join without a kink at (50, 57): the control points (44, 69) before and (54,
    // 49) after lie on one straight line through it.
    signature.cubicTo(38, 45, 44, 69, 50, 57);
    signature.cubicTo(54, 49, 60, 67, 67, 55);
    stroke(p, signature, t.cutout(1), 3);
    strokeLine(p, P(33, 69), P(67, 69), t.onPrimaryAccent(), 2.6);
}

// Goals: a target with an arrow in it.
void drawGoal(QPainter &p, const Tone &t)
{
    // The rings come from full discs of shrinking size, primary and cut-out by turns. They have to
    // be painted from large to small, or a larger disc would hide the ones inside it.
    fillDisc(p, 47, 53, 50, t.primary());
    fillDisc(p, 47, 53, 36, t.cutout(1));
    fillDisc(p, 47, 53, 24, t.primary());
    fillDisc(p, 47, 53, 11, t.cutout(1));
    fillDisc(p, 47, 53, 5.4, t.accent());
    // The shaft leaves the target's centre at 45 degrees, 25 units right and 25 up. Its end (72,
    // 28) is also the middle point of the angle drawn next, so the two have to move together.
    strokeLine(p, P(47, 53), P(72, 28), t.accent(), 3.4);
    strokePolyline(p, { P(70, 21.5), P(72, 28), P(78.5, 30) }, t.accent(), 3);
}

// Expenses: a receipt with a torn edge and its total.
void drawReceipt(QPainter &p, const Tone &t)
{
    QPainterPath paper;
    paper.moveTo(28, 22);
    paper.lineTo(72, 22);
    paper.lineTo(72, 78);
    // Runs four times, for x 72, 61, 50 and 39, each time going up to y 73 and back down to 78
    // over 11 units. The last tooth ends at (28, 78), under the starting point, so closing the
    // path draws the left edge; the limit of 28.5 stops the loop before a fifth tooth.
    for (double x = 72; x > 28.5; x -= 11) {
        paper.lineTo(x - 5.5, 73);
        paper.lineTo(x - 11, 78);
    }
    paper.closeSubpath();
    fill(p, paper, t.primary());
    fillRoundedRect(p, R(35, 31, 30, 4), 2, t.cutout(0.84));
    fillRoundedRect(p, R(35, 40, 22, 4), 2, t.cutout(0.72));
    fillRoundedRect(p, R(35, 49, 26, 4), 2, t.cutout(0.6));
    fillRoundedRect(p, R(35, 59, 30, 5), 2.5, t.onPrimaryAccent());
}

// Planning: a timeline with staggered bars.
void drawGantt(QPainter &p, const Tone &t)
{
    strokePolyline(p, { P(23, 22), P(23, 77), P(78, 77) }, t.mid(), 3);
    // Bars are 8 high and follow every 12 units (27, 39, 51, 63); only their start and length
    // differ.
    fillRoundedRect(p, R(29, 27, 26, 8), 3, t.primary());
    fillRoundedRect(p, R(39, 39, 31, 8), 3, t.accent());
    fillRoundedRect(p, R(33, 51, 22, 8), 3, t.primary());
    fillRoundedRect(p, R(47, 63, 28, 8), 3, t.mid());
}

// Snippets: code brackets on a framed plate.
void drawCode(QPainter &p, const Tone &t)
{
    // The plate lies under the outline and the brackets. The brackets mirror about x 50: 38 pairs
    // with 62 and 30 with 70.
    fillRoundedRect(p, R(21, 26, 58, 48), 9, t.soft());
    strokeRoundedRect(p, R(21, 26, 58, 48), 9, t.stroke(), 1.6);
    strokePolyline(p, { P(38, 40), P(30, 50), P(38, 60) }, t.primary(), 4.6);
    strokePolyline(p, { P(62, 40), P(70, 50), P(62, 60) }, t.primary(), 4.6);
    strokeLine(p, P(54, 38), P(46, 62), t.accent(), 4);
}

// Whiteboard: a board with sticky notes on a stand.
void drawBoard(QPainter &p, const Tone &t)
{
    // The pole starts at y 62 and the board ends at 63, so painting the board afterwards hides the
    // joint.
    strokeLine(p, P(50, 62), P(50, 75), t.mid(), 4);
    strokeLine(p, P(39, 77), P(61, 77), t.mid(), 3.6);
    fillRoundedRect(p, R(21, 23, 58, 40), 7, t.primary());
    // The upper notes are 4 units apart: 28 + 13 + 4 = 45 and 45 + 13 + 4 = 62. The third is
    // narrower, 10 units, and ends at 72, which leaves the same margin of 7 as on the left.
    fillRoundedRect(p, R(28, 30, 13, 13), 3, t.cutout(0.72));
    fillRoundedRect(p, R(45, 30, 13, 13), 3, t.onPrimaryAccent());
    fillRoundedRect(p, R(62, 30, 10, 13), 3, t.cutout(0.6));
    fillRoundedRect(p, R(28, 47, 22, 10), 3, t.cutout(0.6));
}

// Labels: a price tag with its eyelet.
void drawTag(QPainter &p, const Tone &t)
{
    // The first point is the tag's tip, at half its height; the eyelet sits on the same line, y
    // 50.
    static constexpr P kTag[] = { P(21, 50), P(37, 29), P(78, 29), P(78, 71), P(37, 71) };
    fillPolygon(p, { kTag[0], kTag[1], kTag[2], kTag[3], kTag[4] }, t.primary());
    fillDisc(p, 38, 50, 8, t.cutout(1));
    fillRoundedRect(p, R(50, 42, 20, 4.2), 2.1, t.cutout(0.84));
    fillRoundedRect(p, R(50, 54, 13, 4.2), 2.1, t.onPrimaryAccent());
}

// Archive: a box with its lid and handle slot.
void drawArchive(QPainter &p, const Tone &t)
{
    // The lid is 4 units wider than the box on either side and ends 4 above it (38 against 42), so
    // the two stay separate shapes.
    fillRoundedRect(p, R(21, 24, 58, 14), 5, t.mid());
    fillRoundedRect(p, R(25, 42, 50, 35), 6, t.primary());
    fillRoundedRect(p, R(41, 50, 18, 5.2), 2.6, t.cutout(1));
    fillRoundedRect(p, R(41, 64, 18, 4), 2, t.onPrimaryAccent());
}

} // namespace

namespace NimbEmblemArtworkProductivity {

// Returns true once the emblem is painted. On false the painter has not been touched, so the
// caller can still draw something else with it.
bool draw(NimbAppIdentity app, QPainter &p, const NimbEmblemTone &tone)
{
    using A = NimbAppIdentity;
    switch (app) {
    case A::nimbMardel:
        drawMardel(p, tone);
        return true;
    case A::nimbSolen:
        drawSolen(p, tone);
        return true;
    case A::nimbFolio:
        drawFolio(p, tone);
        return true;
    case A::nimbDiem:
        drawDiem(p, tone);
        return true;
    case A::nimbLedger:
        drawLedger(p, tone);
        return true;
    case A::nimbSlate:
        drawSlate(p, tone);
        return true;
    case A::nimbQuill:
        drawQuill(p, tone);
        return true;
    case A::nimbClip:
        drawClip(p, tone);
        return true;
    case A::nimbStack:
        drawStack(p, tone);
        return true;
    case A::nimbPost:
        drawPost(p, tone);
        return true;
    case A::nimbChat:
        drawChat(p, tone);
        return true;
    case A::nimbMind:
        drawMind(p, tone);
        return true;
    case A::nimbSketch:
        drawSketch(p, tone);
        return true;
    case A::nimbRoster:
        drawRoster(p, tone);
        return true;
    case A::nimbLanes:
        drawLanes(p, tone);
        return true;
    case A::nimbShelf:
        drawShelf(p, tone);
        return true;
    case A::nimbTally:
        drawTally(p, tone);
        return true;
    case A::nimbLens:
        drawLens(p, tone);
        return true;
    case A::nimbStreak:
        drawStreak(p, tone);
        return true;
    case A::nimbPaste:
        drawPaste(p, tone);
        return true;
    case A::nimbLingo:
        drawLingo(p, tone);
        return true;
    case A::nimbPage:
        drawPage(p, tone);
        return true;
    case A::nimbOutline:
        drawOutline(p, tone);
        return true;
    case A::nimbSign:
        drawSign(p, tone);
        return true;
    case A::nimbGoal:
        drawGoal(p, tone);
        return true;
    case A::nimbReceipt:
        drawReceipt(p, tone);
        return true;
    case A::nimbGantt:
        drawGantt(p, tone);
        return true;
    case A::nimbCode:
        drawCode(p, tone);
        return true;
    case A::nimbBoard:
        drawBoard(p, tone);
        return true;
    case A::nimbTag:
        drawTag(p, tone);
        return true;
    case A::nimbArchive:
        drawArchive(p, tone);
        return true;
    // Reached by the media, system and network identities, and by a productivity identity added to
    // the enum without a case here. The default also keeps the compiler from warning about such a
    // gap, so a new emblem needs its case added by hand.
    default:
        return false;
    }
}

} // namespace NimbEmblemArtworkProductivity
