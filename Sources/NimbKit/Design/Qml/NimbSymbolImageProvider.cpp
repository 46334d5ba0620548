/*
 * Draws named symbols as square images for QML. A view asks for an image address that packs the
 * symbol's name, its colour and a pen width into one id; the QML engine hands that id back to the
 * provider, which splits it, looks the name up and paints the path. The paths are kept as SVG text
 * on a 24-unit grid and are parsed into painter paths together, on the first lookup, into a table
 * that stays constant afterwards. An id that cannot be understood gives a transparent image, not
 * an error.
 */
#include "NimbSymbolImageProvider.h"

#include <QHash>
#include <QPainter>
#include <QTransform>
#include <QtMath>

#include <cmath>

namespace {

// Far beyond any symbol a view shows; keeps a bad size from asking for a huge image.
constexpr int kMaxPixels = 1024;
// Side of the square on which the paths are drawn. The painter's scale, the default image size,
// the upper limit of the pen width and the conversion in source() all use it, so it cannot change
// without redrawing the paths.
constexpr int kGrid = 24;

// One row of the symbol table. Both views point into string literals, which live as long as the
// program, so the table can be constexpr and owns no text.
struct Entry
{
    QStringView name;
    QStringView path;
};

// The symbols, each a path on the 24-point grid.
constexpr Entry kPaths[] = {
    {u"globe", u"M12 3 A9 9 0 1 0 12.01 3 Z M3 12 L21 12 M12 3 C7.5 7 7.5 17 12 21 M12 3 C16.5 7 16.5 17 12 21"},
    {u"magnifyingglass", u"M10 3 A7 7 0 1 0 10.01 3 Z M15.2 15.2 L21 21"},
    {u"list.bullet.rectangle.portrait.fill", u"M5 2 L19 2 L19 22 L5 22 Z M8 7 L9 7 M11 7 L16 7 M8 11 L9 11 M11 11 L16 11 M8 15 L9 15 M11 15 L16 15"},
    {u"list.bullet.rectangle", u"M3 4 L21 4 L21 20 L3 20 Z M7 9 L8 9 M11 9 L17 9 M7 12 L8 12 M11 12 L17 12 M7 15 L8 15 M11 15 L17 15"},
    {u"appletvremote.gen4.fill", u"M9 2 L15 2 Q17 2 17 4 L17 20 Q17 22 15 22 L9 22 Q7 22 7 20 L7 4 Q7 2 9 2 Z M12 5 A2 2 0 1 0 12.01 5 Z M12 13 L12 14 M12 17 L12 18"},
    {u"tv.and.mediabox", u"M2 5 L15 5 L15 15 L2 15 Z M5 19 L12 19 M18 7 L22 7 L22 19 L18 19 Z"},
    {u"airplayvideo", u"M7 16 L3 16 L3 4 L21 4 L21 16 L17 16 M12 13 L17 20 L7 20 Z"},
    {u"iphone.radiowaves.left.and.right", u"M9.5 4 L14.5 4 L14.5 20 L9.5 20 Z M5.5 8 Q3 12 5.5 16 M18.5 8 Q21 12 18.5 16"},
    {u"gamecontroller.fill", u"M7 8 L17 8 Q21 8 21.5 15 Q22 19 19 18.5 Q17 18 15 15 L9 15 Q7 18 5 18.5 Q2 19 2.5 15 Q3 8 7 8 Z M7.5 10.5 L7.5 13.5 M6 12 L9 12 M16 11 L16.01 11 M17.5 13 L17.51 13"},
    {u"arrow.up.left.and.arrow.down.right", u"M13 4 L20 4 L20 11 M20 4 L13.5 10.5 M11 20 L4 20 L4 13 M4 20 L10.5 13.5"},
    {u"arrow.down.right.and.arrow.up.left", u"M4 10 L10 10 L10 4 M10 10 L3.5 3.5 M20 14 L14 14 L14 20 M14 14 L20.5 20.5"},
    {u"rectangle.inset.bottomright.filled", u"M3 5 L21 5 L21 19 L3 19 Z M12 12 L18 12 L18 16 L12 16 Z M13 13 L17 13 M13 14.5 L17 14.5"},
    {u"pin.fill", u"M8.5 3 L15.5 3 L14.5 9 L18 12.5 L6 12.5 L9.5 9 Z M12 12.5 L12 21"},
    {u"sidebar.right", u"M3 5 L21 5 L21 19 L3 19 Z M15 5 L15 19 M17 9 L19 9 M17 12 L19 12"},
    {u"arrow.uturn.backward", u"M9 4 L4 9 L9 14 M4 9 L15 9 Q20 9 20 14 Q20 19 15 19 L11 19"},
    {u"chevron.down", u"M6 9 L12 15 L18 9"},
    {u"chevron.left", u"M15 6 L9 12 L15 18"},
    {u"chevron.right", u"M9 6 L15 12 L9 18"},
    {u"tv.slash", u"M3 6 L21 6 L21 17 L3 17 Z M8 21 L16 21 M3 3 L21 21"},
    {u"tag.fill", u"M3 12 L11 4 L20 4 L20 13 L12 21 Z M15.5 8.5 A0.8 0.8 0 1 0 15.51 8.5 Z"},
    {u"clock.arrow.circlepath", u"M4 12 A8 8 0 1 0 6.34 6.34 M6.34 2.8 L6.34 6.34 L2.8 6.34 M12 8 L12 12 L15 14"},
    {u"doc.text.magnifyingglass", u"M14 3 L6 3 L6 21 L11 21 M14 3 L18 7 L18 10 M14 3 L14 7 L18 7 M9 11 L13 11 M9 14 L11 14 M16.5 13 A3 3 0 1 0 16.51 13 Z M18.7 18.2 L21 20.5"},
    {u"arrow.clockwise", u"M19 12 A7 7 0 1 1 16.9 7 M17 3 L17 7.2 L12.8 7.2"},
    {u"doc.on.doc", u"M8 7 L8 3 L19 3 L19 16 L16 16 M5 7 L16 7 L16 21 L5 21 Z"},
    {u"folder", u"M3 6 L9 6 L11 8 L21 8 L21 19 L3 19 Z"},
    {u"trash", u"M4 6 L20 6 M9 6 L9 3.5 L15 3.5 L15 6 M6 6 L7 21 L17 21 L18 6 M10 10 L10 17 M14 10 L14 17"},
    {u"xmark.circle.fill", u"M12 3 A9 9 0 1 0 12.01 3 Z M9 9 L15 15 M15 9 L9 15"},
    {u"bubble.left.and.exclamationmark.bubble.right", u"M3 5 L13 5 L13 12 L7 12 L4 15 L4 12 L3 12 Z M8 7.5 L8 9 M8 10.5 L8 10.6 M15 9 L21 9 L21 16 L20 16 L20 19 L17 16 L11 16 L11 14"},
    {u"exclamationmark.triangle.fill", u"M12 3 L22 20 L2 20 Z M12 9 L12 14 M12 17 L12 17.2"},
    // AI and credits settings.
    {u"exclamationmark.octagon.fill", u"M8.3 3 L15.7 3 L21 8.3 L21 15.7 L15.7 21 L8.3 21 L3 15.7 L3 8.3 Z M12 7.5 L12 13 M12 16.3 L12 16.5"},
    {u"gauge.with.dots.needle.33percent", u"M3.5 17 A9 9 0 1 1 20.5 17 M12 14 L8.5 9 M12 13 A1.2 1.2 0 1 0 12.01 13 Z M6.5 14 L6.6 14 M17.5 14 L17.6 14 M12 6.5 L12.1 6.5"},
    {u"safari", u"M12 3 A9 9 0 1 0 12.01 3 Z M15.5 8.5 L13.2 13.2 L8.5 15.5 L10.8 10.8 Z"},
    {u"safari.fill", u"M12 3 A9 9 0 1 0 12.01 3 Z M15.5 8.5 L13.2 13.2 L8.5 15.5 L10.8 10.8 Z M12 11.2 A0.8 0.8 0 1 0 12.01 11.2 Z"},
    {u"key.fill", u"M8 9 A4 4 0 1 0 8.01 9 Z M11.5 12 L21 12 L21 15 M17.5 12 L17.5 14.5 M7 13 L7.1 13"},
    {u"desktopcomputer", u"M3 4 L21 4 L21 16 L3 16 Z M9 20 L15 20 M12 16 L12 20"},
    {u"bolt.fill", u"M13.5 2.5 L5 13.5 L11 13.5 L10 21.5 L19 10 L13 10 Z"},
    {u"checkmark.seal.fill", u"M12 2.5 L14.5 4.5 L17.7 4.3 L18.5 7.4 L21 9.5 L19.8 12.5 L21 15.5 L18.5 17.6 L17.7 20.7 L14.5 20.5 L12 22.5 L9.5 20.5 L6.3 20.7 L5.5 17.6 L3 15.5 L4.2 12.5 L3 9.5 L5.5 7.4 L6.3 4.3 L9.5 4.5 Z M8.5 12.5 L11 15 L15.5 10"},
    {u"info.circle", u"M12 3 A9 9 0 1 0 12.01 3 Z M12 11 L12 16.5 M12 7.6 L12 7.8"},
    {u"checkmark.shield.fill", u"M12 2.5 L20 5.5 L20 11 Q20 17.5 12 21.5 Q4 17.5 4 11 L4 5.5 Z M8.5 12 L11 14.5 L15.5 9.5"},
    {u"shield.checkered", u"M12 2.5 L20 5.5 L20 11 Q20 17.5 12 21.5 Q4 17.5 4 11 L4 5.5 Z M12 2.5 L12 21.5 M4 11 L20 11"},
    {u"shield.slash", u"M12 2.5 L20 5.5 L20 11 Q20 17.5 12 21.5 Q4 17.5 4 11 L4 5.5 Z M3 3 L21 21"},
    {u"rectangle.inset.filled", u"M3 5 L21 5 L21 19 L3 19 Z M6.5 8.5 L17.5 8.5 L17.5 15.5 L6.5 15.5 Z M8 10.5 L16 10.5 M8 12 L16 12 M8 13.5 L16 13.5"},
    {u"viewfinder", u"M3 8 L3 3 L8 3 M16 3 L21 3 L21 8 M21 16 L21 21 L16 21 M8 21 L3 21 L3 16 M9 12 L15 12 M12 9 L12 15"},
    {u"ladybug.fill", u"M8 9 Q8 5 12 5 Q16 5 16 9 L16 15 Q16 20 12 20 Q8 20 8 15 Z M12 8 L12 20 M8 12 L4 11 M16 12 L20 11 M8 16 L4 18 M16 16 L20 18 M10 5 L8 3 M14 5 L16 3"},
    {u"sparkles", u"M10 3 L11.8 8.2 L17 10 L11.8 11.8 L10 17 L8.2 11.8 L3 10 L8.2 8.2 Z M18 14 L18.8 16.2 L21 17 L18.8 17.8 L18 20 L17.2 17.8 L15 17 L17.2 16.2 Z"},
    {u"lightbulb.fill", u"M9 17 L15 17 M10 20 L14 20 M9 17 Q9 14 7.5 12.5 A6 6 0 1 1 16.5 12.5 Q15 14 15 17"},
    {u"bubble.left.and.bubble.right.fill", u"M3 4 L14 4 L14 11 L7 11 L4 14 L4 11 L3 11 Z M16 8 L21 8 L21 15 L20 15 L20 18 L17 15 L10 15 L10 13"},
    {u"checkmark", u"M5 12.5 L10 17.5 L19 7"},
    {u"checkmark.circle.fill", u"M12 3 A9 9 0 1 0 12.01 3 Z M8 12.5 L11 15.5 L16.5 9"},
    {u"chevron.up", u"M6 15 L12 9 L18 15"},
    {u"speaker.wave.2.fill", u"M3 9 L7 9 L12 5 L12 19 L7 15 L3 15 Z M15.5 9 Q17.5 12 15.5 15 M18 6.5 Q22 12 18 17.5"},
    {u"speaker.slash.fill", u"M3 9 L7 9 L12 5 L12 19 L7 15 L3 15 Z M16 9 L22 15 M22 9 L16 15"},
    {u"hifispeaker", u"M4 9 L8 9 L13 5 L13 19 L8 15 L4 15 Z M16.5 9 Q18.5 12 16.5 15 M19 6.5 Q23 12 19 17.5"},
    {u"globe.europe.africa.fill", u"M12 3 A9 9 0 1 0 12.01 3 Z M3 12 L21 12 M12 3 C7.5 7 7.5 17 12 21 M12 3 C16.5 7 16.5 17 12 21"},
    {u"globe.americas.fill", u"M12 3 A9 9 0 1 0 12.01 3 Z M4.5 8 L19.5 8 M4.5 16 L19.5 16 M12 3 C8 7 8 17 12 21 M12 3 C16 7 16 17 12 21"},
    {u"list.bullet", u"M4 6 L4.2 6 M8 6 L20 6 M4 12 L4.2 12 M8 12 L20 12 M4 18 L4.2 18 M8 18 L20 18"},
    {u"server.rack", u"M4 4 L20 4 L20 10 L4 10 Z M4 14 L20 14 L20 20 L4 20 Z M7 7 L8 7 M7 17 L8 17"},
    {u"antenna.radiowaves.left.and.right", u"M12 10 A1.5 1.5 0 1 0 12.01 10 Z M12 12 L12 21 M8 7 Q6 11 8 15 M16 7 Q18 11 16 15 M5 4 Q1.5 11 5 18 M19 4 Q22.5 11 19 18"},
    {u"arrow.triangle.2.circlepath", u"M4 12 A8 8 0 0 1 18 6.5 M18 3 L18 7 L14 7 M20 12 A8 8 0 0 1 6 17.5 M6 21 L6 17 L10 17"},
    {u"arrow.triangle.2.circlepath.circle.fill", u"M4 12 A8 8 0 0 1 18 6.5 M18 3 L18 7 L14 7 M20 12 A8 8 0 0 1 6 17.5 M6 21 L6 17 L10 17"},
    {u"waveform.path.ecg", u"M2 12 L7 12 L9 7 L12 18 L15 5 L17 12 L22 12"},
    {u"xmark", u"M6 6 L18 18 M18 6 L6 18"},
    {u"dice.fill", u"M5 4 L19 4 Q20 4 20 5 L20 19 Q20 20 19 20 L5 20 Q4 20 4 19 L4 5 Q4 4 5 4 Z M8.5 8.5 L8.6 8.5 M15.5 15.5 L15.6 15.5 M12 12 L12.1 12 M15.5 8.5 L15.6 8.5 M8.5 15.5 L8.6 15.5"},
    {u"arrow.up.arrow.down", u"M8 20 L8 4 M4 8 L8 4 L12 8 M16 4 L16 20 M12 16 L16 20 L20 16"},
    {u"heart", u"M12 20 L4.5 12.5 Q2 10 3 7 Q4.5 4 8 4.5 Q10.5 5 12 7.5 Q13.5 5 16 4.5 Q19.5 4 21 7 Q22 10 19.5 12.5 Z"},
    {u"heart.fill", u"M12 20 L4.5 12.5 Q2 10 3 7 Q4.5 4 8 4.5 Q10.5 5 12 7.5 Q13.5 5 16 4.5 Q19.5 4 21 7 Q22 10 19.5 12.5 Z"},
    {u"plus", u"M12 5 L12 19 M5 12 L19 12"},
    {u"plus.circle", u"M12 3 A9 9 0 1 0 12.01 3 Z M12 8 L12 16 M8 12 L16 12"},
    {u"plus.circle.fill", u"M12 3 A9 9 0 1 0 12.01 3 Z M12 8 L12 16 M8 12 L16 12"},
    {u"circle", u"M12 3 A9 9 0 1 0 12.01 3 Z"},
    {u"ellipsis", u"M5 10.2 A1.8 1.8 0 1 0 5.01 10.2 Z M12 10.2 A1.8 1.8 0 1 0 12.01 10.2 Z M19 10.2 A1.8 1.8 0 1 0 19.01 10.2 Z"},
    {u"square.grid.2x2.fill", u"M4 4 L10 4 L10 10 L4 10 Z M14 4 L20 4 L20 10 L14 10 Z M4 14 L10 14 L10 20 L4 20 Z M14 14 L20 14 L20 20 L14 20 Z"},
    {u"square.grid.2x2", u"M4 4 L10 4 L10 10 L4 10 Z M14 4 L20 4 L20 10 L14 10 Z M4 14 L10 14 L10 20 L4 20 Z M14 14 L20 14 L20 20 L14 20 Z"},
    {u"play.rectangle.fill", u"M3 5 L21 5 L21 19 L3 19 Z M10 9 L15 12 L10 15 Z"},
    {u"play.fill", u"M7 4 L19 12 L7 20 Z"},
    {u"wifi.exclamationmark", u"M3 9 Q12 1 21 9 M6.5 12.5 Q12 8 17.5 12.5 M12 14 L12 18 M12 21 L12.1 21"},
    {u"chevron.up.chevron.down", u"M8 9 L12 5 L16 9 M8 15 L12 19 L16 15"},
    {u"folder.badge.plus", u"M3 6 L9 6 L11 8 L21 8 L21 19 L3 19 Z M12 13.5 L18 13.5 M15 10.5 L15 16.5"},
    {u"tv.fill", u"M3 5 L21 5 L21 17 L3 17 Z M8 21 L16 21"},
    {u"dot.radiowaves.left.and.right", u"M12 11 A1 1 0 1 0 12.01 11 Z M8 8 Q5.5 12 8 16 M16 8 Q18.5 12 16 16 M5 5 Q0.5 12 5 19 M19 5 Q23.5 12 19 19"},
    {u"record.circle", u"M12 3 A9 9 0 1 0 12.01 3 Z M12 8.5 A3.5 3.5 0 1 0 12.01 8.5 Z"},
    {u"record.circle.fill", u"M12 3 A9 9 0 1 0 12.01 3 Z M12 8.5 A3.5 3.5 0 1 0 12.01 8.5 Z"},
    {u"person.2.fill", u"M9 4 A3.5 3.5 0 1 0 9.01 4 Z M2.5 20 Q2.5 13 9 13 Q15.5 13 15.5 20 Z M16.5 5 A3 3 0 1 1 16.5 11 M17.5 13.5 Q21.5 14.5 21.5 20 L18 20"},
    {u"gearshape.fill", u"M12 8.5 A3.5 3.5 0 1 0 12.01 8.5 Z M12 2.5 L12 5 M12 19 L12 21.5 M2.5 12 L5 12 M19 12 L21.5 12 M5.3 5.3 L7.1 7.1 M16.9 16.9 L18.7 18.7 M5.3 18.7 L7.1 16.9 M16.9 7.1 L18.7 5.3 M12 5 A7 7 0 1 0 12.01 5 Z"},
    {u"arrow.uturn.backward.circle.fill", u"M12 3 A9 9 0 1 0 12.01 3 Z M10 8 L7.5 10.5 L10 13 M7.5 10.5 L13.5 10.5 Q16.5 10.5 16.5 13.5 Q16.5 16.5 13.5 16.5 L11.5 16.5"},
    {u"arrow.up", u"M12 20 L12 4 M6 10 L12 4 L18 10"},
    {u"arrow.down", u"M12 4 L12 20 M6 14 L12 20 L18 14"},
    {u"line.3.horizontal.decrease.circle", u"M12 3 A9 9 0 1 0 12.01 3 Z M7 9 L17 9 M8.5 12.5 L15.5 12.5 M10.5 16 L13.5 16"},
    {u"folder.fill.badge.play", u"M3 6 L9 6 L11 8 L21 8 L21 19 L3 19 Z M10.5 10.5 L15 13.5 L10.5 16.5 Z"},
    {u"lock", u"M6 11 L18 11 L18 21 L6 21 Z M8.5 11 L8.5 7.5 A3.5 3.5 0 0 1 15.5 7.5 L15.5 11"},
    {u"lock.fill", u"M6 11 L18 11 L18 21 L6 21 Z M8.5 11 L8.5 7.5 A3.5 3.5 0 0 1 15.5 7.5 L15.5 11 M9 14 L15 14 M9 17 L15 17"},
    {u"lock.open", u"M6 11 L18 11 L18 21 L6 21 Z M8.5 11 L8.5 7.5 A3.5 3.5 0 0 1 15.5 7.5 L15.5 8"},
    {u"laptopcomputer", u"M5 6 L19 6 L19 16 L5 16 Z M2 19 L22 19"},
    {u"newspaper.fill", u"M4 5 L18 5 L18 19 L6 19 A2 2 0 0 1 4 17 Z M18 9 L20 9 L20 17 A2 2 0 0 1 18 19 M7 8 L15 8 M7 11 L15 11 M7 14 L12 14"},
    {u"qrcode", u"M3 3 L10 3 L10 10 L3 10 Z M14 3 L21 3 L21 10 L14 10 Z M3 14 L10 14 L10 21 L3 21 Z M14 14 L17 14 L17 17 L14 17 Z M19 19 L21 19 L21 21 L19 21 Z M6 6 L7 6 M17 6 L18 6 M6 17 L7 17"},
    {u"waveform", u"M3 12 L3 12.5 M7 8 L7 16 M11 4 L11 20 M15 7 L15 17 M19 10 L19 14"},
    {u"moon.zzz.fill", u"M14 5 A8 8 0 1 0 20 16 A6.5 6.5 0 0 1 14 5 Z M16 3 L20 3 L16 7 L20 7"},
    {u"captions.bubble.fill", u"M3 5 L21 5 L21 16 L10 16 L6 20 L6 16 L3 16 Z M7 10 L11 10 M13 10 L17 10 M7 13 L14 13"},
    {u"sun.max.fill", u"M12 8 A4 4 0 1 0 12.01 8 Z M12 2 L12 4 M12 20 L12 22 M2 12 L4 12 M20 12 L22 12 M4.9 4.9 L6.3 6.3 M17.7 17.7 L19.1 19.1 M4.9 19.1 L6.3 17.7 M17.7 6.3 L19.1 4.9"},
    // Player controls.
    {u"gobackward", u"M5 12 A7 7 0 1 0 7.1 7 M7 3 L7 7.2 L11.2 7.2"},
    {u"gobackward.15", u"M5 12 A7 7 0 1 0 7.1 7 M7 3 L7 7.2 L11.2 7.2 M10 11 L10.8 10.5 L10.8 15.5 M15 10.5 L13 10.5 L12.8 12.7 Q15.2 12.2 15.2 14 Q15.2 15.6 12.8 15.4"},
    {u"gobackward.30", u"M5 12 A7 7 0 1 0 7.1 7 M7 3 L7 7.2 L11.2 7.2 M9.4 10.6 L11.4 10.6 L10.4 12.6 Q11.8 12.6 11.8 14 Q11.8 15.5 9.4 15.3 M13.4 10.5 L15.2 10.5 L15.2 15.5 L13.4 15.5 Z"},
    {u"goforward.15", u"M19 12 A7 7 0 1 1 16.9 7 M17 3 L17 7.2 L12.8 7.2 M8.8 11 L9.6 10.5 L9.6 15.5 M13.8 10.5 L11.8 10.5 L11.6 12.7 Q14 12.2 14 14 Q14 15.6 11.6 15.4"},
    {u"arrow.down.to.line", u"M12 3 L12 15 M7 10 L12 15 L17 10 M5 20 L19 20"},
    {u"pause.fill", u"M7 4 L10 4 L10 20 L7 20 Z M14 4 L17 4 L17 20 L14 20 Z"},
    {u"backward.end.fill", u"M6 5 L6 19 M19 5 L9 12 L19 19 Z"},
    {u"forward.end.fill", u"M18 5 L18 19 M5 5 L15 12 L5 19 Z"},
    {u"hand.thumbsup", u"M7 11 L7 20 L4 20 L4 11 Z M7 11 L11 4 Q13 4 13 6 L12.5 9.5 L18.5 9.5 Q20.5 9.5 20 11.5 L18.5 18 Q18 20 16 20 L7 20"},
    {u"hand.thumbsup.fill", u"M7 11 L7 20 L4 20 L4 11 Z M7 11 L11 4 Q13 4 13 6 L12.5 9.5 L18.5 9.5 Q20.5 9.5 20 11.5 L18.5 18 Q18 20 16 20 L7 20 Z"},
    {u"hand.thumbsdown", u"M7 13 L7 4 L4 4 L4 13 Z M7 13 L11 20 Q13 20 13 18 L12.5 14.5 L18.5 14.5 Q20.5 14.5 20 12.5 L18.5 6 Q18 4 16 4 L7 4"},
    {u"bookmark.fill", u"M6 3 L18 3 L18 21 L12 16.5 L6 21 Z"},
    {u"text.quote", u"M4 6 L20 6 M4 10 L20 10 M4 14 L14 14 M4 18 L11 18 M17 14 Q19.5 14 19.5 16.5 Q19.5 19 17 20"},
    {u"camera.fill", u"M3 7 L7.5 7 L9 4.5 L15 4.5 L16.5 7 L21 7 L21 19 L3 19 Z M12 9.5 A3.5 3.5 0 1 0 12.01 9.5 Z"},
    {u"pip.enter", u"M3 5 L21 5 L21 19 L3 19 Z M12 11 L18 11 L18 16 L12 16 Z"},
    {u"pip.exit", u"M3 5 L21 5 L21 19 L3 19 Z M6 8 L12 8 L12 13 L6 13 Z"},
    {u"star", u"M12 3 L14.6 9 L21 9.6 L16.2 13.9 L17.6 20.3 L12 17 L6.4 20.3 L7.8 13.9 L3 9.6 L9.4 9 Z"},
    {u"star.fill", u"M12 3 L14.6 9 L21 9.6 L16.2 13.9 L17.6 20.3 L12 17 L6.4 20.3 L7.8 13.9 L3 9.6 L9.4 9 Z"},
    // On-screen remote and channel banner.
    {u"speaker.plus.fill", u"M2 9 L6 9 L11 5 L11 19 L6 15 L2 15 Z M15 12 L21 12 M18 9 L18 15"},
    {u"speaker.minus.fill", u"M2 9 L6 9 L11 5 L11 19 L6 15 L2 15 Z M15 12 L21 12"},
    {u"captions.bubble", u"M3 5 L21 5 L21 16 L10 16 L6 20 L6 16 L3 16 Z M7 10 L11 10 M13 10 L17 10 M7 13 L14 13"},
    {u"radio", u"M3 9 L21 9 L21 20 L3 20 Z M6 9 L17 3.5 M8.5 12.5 A2.5 2.5 0 1 0 8.51 12.5 Z M14 13 L18 13 M14 16 L18 16"},
    {u"hand.thumbsdown.fill", u"M7 13 L7 4 L4 4 L4 13 Z M7 13 L11 20 Q13 20 13 18 L12.5 14.5 L18.5 14.5 Q20.5 14.5 20 12.5 L18.5 6 Q18 4 16 4 L7 4 Z"},
    {u"stop.circle.fill", u"M12 3 A9 9 0 1 0 12.01 3 Z M9 9 L15 9 L15 15 L9 15 Z"},
    {u"arrow.counterclockwise", u"M5 12 A7 7 0 1 0 7.1 7 M7 3 L7 7.2 L11.2 7.2"},
    // Radio card and update banner.
    {u"radio.fill", u"M3 9 L21 9 L21 20 L3 20 Z M6 9 L17 3.5 M8.5 12.5 A2.5 2.5 0 1 0 8.51 12.5 Z M14 13 L18 13 M14 16 L18 16"},
    {u"arrow.down.circle.fill", u"M12 3 A9 9 0 1 0 12.01 3 Z M12 7 L12 16 M8 12.5 L12 16.5 L16 12.5"},
    // Suite integration views.
    {u"memorychip", u"M6 6 L18 6 L18 18 L6 18 Z M9.5 9.5 L14.5 9.5 L14.5 14.5 L9.5 14.5 Z M9 3 L9 6 M12 3 L12 6 M15 3 L15 6 M9 18 L9 21 M12 18 L12 21 M15 18 L15 21 M3 9 L6 9 M3 15 L6 15 M18 9 L21 9 M18 15 L21 15"},
    {u"externaldrive.badge.timemachine", u"M2 10 L14 10 L14 18 L2 18 Z M5 15 L6 15 M18 5 A4.5 4.5 0 1 0 18.01 5 Z M18 7 L18 9.5 L19.8 10.8"},
    {u"xmark.octagon.fill", u"M8.3 3 L15.7 3 L21 8.3 L21 15.7 L15.7 21 L8.3 21 L3 15.7 L3 8.3 Z M9 9 L15 15 M15 9 L9 15"},
    {u"scope", u"M12 4 A8 8 0 1 0 12.01 4 Z M12 2 L12 7 M12 17 L12 22 M2 12 L7 12 M17 12 L22 12 M12 11.3 A0.7 0.7 0 1 0 12.01 11.3 Z"},
    {u"bolt.circle.fill", u"M12 3 A9 9 0 1 0 12.01 3 Z M13 6.5 L8.5 13 L11.5 13 L11 17.5 L15.5 11 L12.5 11 Z"},
    {u"chart.bar.xaxis", u"M3 20 L21 20 M6 17 L6 12 M10 17 L10 6 M14 17 L14 9 M18 17 L18 13"},
    {u"rectangle.inset.topright.filled", u"M3 5 L21 5 L21 19 L3 19 Z M12 8 L18 8 L18 12 L12 12 Z M13 9 L17 9 M13 10.5 L17 10.5"},
    // The 3-D atlas's globe controls.
    {u"play.circle.fill", u"M12 3 A9 9 0 1 0 12.01 3 Z M10 8.5 L15.5 12 L10 15.5 Z"},
    {u"pause.circle.fill", u"M12 3 A9 9 0 1 0 12.01 3 Z M10 8.5 L10 15.5 M14 8.5 L14 15.5"},
    {u"tag", u"M3 12 L11 4 L20 4 L20 13 L12 21 Z M15.5 8.5 A0.8 0.8 0 1 0 15.51 8.5 Z"},
    {u"cloud", u"M7 18 L17 18 A4 4 0 0 0 17.5 10 A5.5 5.5 0 0 0 7 9.5 A4.25 4.25 0 0 0 7 18 Z"},
    {u"cloud.fill", u"M7 18 L17 18 A4 4 0 0 0 17.5 10 A5.5 5.5 0 0 0 7 9.5 A4.25 4.25 0 0 0 7 18 Z"},
    {u"location.fill", u"M20 4 L4 11 L11 13 L13 20 Z"},
    {u"plus.magnifyingglass", u"M10 3 A7 7 0 1 0 10.01 3 Z M15.2 15.2 L21 21 M10 7 L10 13 M7 10 L13 10"},
    {u"minus.magnifyingglass", u"M10 3 A7 7 0 1 0 10.01 3 Z M15.2 15.2 L21 21 M7 10 L13 10"},
    {u"hand.draw.fill", u"M9 13 L9 4.5 Q9 3 10.5 3 Q12 3 12 4.5 L12 10 L17 11 Q19 11.5 18.5 13.5 L17 19 Q16.5 21 14.5 21 L11 21 Q9.5 21 8.5 19.5 L5.5 14.5 Q5 13 6.5 12.5 Q8 12.3 9 13 Z M3 5 Q5 2.5 7 5"},
    {u"thermometer.medium", u"M10 14.5 L10 5 A2 2 0 0 1 14 5 L14 14.5 A4 4 0 1 1 10 14.5 Z M12 9 L12 17"},
    // Channel categories and the channel symbols suggested from a topic.
    {u"sportscourt.fill", u"M3 6 L21 6 L21 18 L3 18 Z M12 6 L12 18 M12 9.5 A2.5 2.5 0 1 0 12.01 9.5 Z M3 9.5 L6 9.5 L6 14.5 L3 14.5 M21 9.5 L18 9.5 L18 14.5 L21 14.5"},
    {u"film.fill", u"M4 3 L20 3 L20 21 L4 21 Z M8 3 L8 21 M16 3 L16 21 M4 7.5 L8 7.5 M4 12 L8 12 M4 16.5 L8 16.5 M16 7.5 L20 7.5 M16 12 L20 12 M16 16.5 L20 16.5"},
    {u"music.note.tv.fill", u"M3 5 L21 5 L21 17 L3 17 Z M8 21 L16 21 M11 12 A1.5 1.5 0 1 0 11.01 12 Z M12.5 13.5 L12.5 8 L15.5 9"},
    {u"face.smiling.fill", u"M12 3 A9 9 0 1 0 12.01 3 Z M9 9.5 L9 10.5 M15 9.5 L15 10.5 M8 14 Q12 18 16 14"},
    {u"sparkles.tv.fill", u"M3 5 L21 5 L21 17 L3 17 Z M8 21 L16 21 M12 7.5 L13 10 L15.5 11 L13 12 L12 14.5 L11 12 L8.5 11 L11 10 Z"},
    {u"atom", u"M12 11 A1 1 0 1 0 12.01 11 Z M3 12 A9 3.5 0 1 0 21 12 A9 3.5 0 1 0 3 12 Z M7.5 4.21 A9 3.5 60 1 0 16.5 19.79 A9 3.5 60 1 0 7.5 4.21 Z M16.5 4.21 A9 3.5 -60 1 0 7.5 19.79 A9 3.5 -60 1 0 16.5 4.21 Z"},
    {u"book.fill", u"M12 6 Q8 3.5 3 4.5 L3 18.5 Q8 17.5 12 20 Q16 17.5 21 18.5 L21 4.5 Q16 3.5 12 6 Z M12 6 L12 20"},
    {u"chart.line.uptrend.xyaxis", u"M3 3 L3 21 L21 21 M6 16 L10 11 L13 14 L19 6 M15.5 6 L19 6 L19 9.5"},
    {u"fork.knife", u"M6 3 L6 8 Q6 10.5 8 10.5 Q10 10.5 10 8 L10 3 M8 3 L8 21 M16 21 L16 3 Q19.5 5 19 12 L16 12"},
    {u"theatermasks.fill", u"M3 4 L12 4 L12 11 Q12 16 7.5 16 Q3 16 3 11 Z M5.5 8 L6.5 8 M8.5 8 L9.5 8 M5.5 11.5 Q7.5 13.5 9.5 11.5 M14 8 L21 8 L21 14.5 Q21 19.5 16.5 19.5 Q13 19.5 12.3 16.2 M15.5 11.5 L16.5 11.5 M18.5 11.5 L19.5 11.5 M15.5 16.5 Q17.5 14.5 19.5 16.5"},
    {u"figure.2.and.child.holdinghands", u"M5.5 3.2 A1.8 1.8 0 1 0 5.51 3.2 Z M18.5 3.2 A1.8 1.8 0 1 0 18.51 3.2 Z M12 9.6 A1.4 1.4 0 1 0 12.01 9.6 Z M5.5 8 L5.5 15 L4 21 M5.5 15 L7 21 M18.5 8 L18.5 15 L17 21 M18.5 15 L20 21 M12 13.5 L12 17 L11 21 M12 17 L13 21 M5.5 9.5 L12 14.5 L18.5 9.5"},
    {u"play.square.stack.fill", u"M7 7 L21 7 L21 21 L7 21 Z M4 17 L4 4 L17 4 M12 11 L17 14 L12 17 Z"},
    {u"airplane", u"M12 2.5 Q13.5 2.5 13.5 5 L13.5 9.5 L21 14 L21 16 L13.5 13.5 L13.5 18.5 L16 20.5 L16 22 L12 21 L8 22 L8 20.5 L10.5 18.5 L10.5 13.5 L3 16 L3 14 L10.5 9.5 L10.5 5 Q10.5 2.5 12 2.5 Z"},
    {u"cloud.sun.fill", u"M9 6 A3 3 0 1 0 9.01 6 Z M9 1.5 L9 3 M2 9 L3.5 9 M4.1 4.1 L5.1 5.1 M13.9 4.1 L12.9 5.1 M9 20.5 L18 20.5 A3 3 0 0 0 18.4 14.5 A4.5 4.5 0 0 0 10 14 A3.25 3.25 0 0 0 9 20.5 Z"},
    {u"car.fill", u"M3 16 L3 12 L5 7 Q5.5 6 7 6 L17 6 Q18.5 6 19 7 L21 12 L21 16 Z M3 12 L21 12 M6.5 16 L6.5 18.5 M17.5 16 L17.5 18.5 M6 14 L7 14 M17 14 L18 14"},
    {u"building.columns.fill", u"M3 9 L12 3.5 L21 9 Z M4 20 L20 20 M3 22 L21 22 M6 11 L6 18 M10 11 L10 18 M14 11 L14 18 M18 11 L18 18"},
    {u"leaf.fill", u"M5 19 Q4 6 20 4 Q19 19 5 19 Z M5 19 L14 10"},
    {u"moon.stars.fill", u"M13 6 A8 8 0 1 0 19 17 A6.5 6.5 0 0 1 13 6 Z M18.5 2.5 L19.1 4.4 L21 5 L19.1 5.6 L18.5 7.5 L17.9 5.6 L16 5 L17.9 4.4 Z"},
    {u"cpu.fill", u"M6 6 L18 6 L18 18 L6 18 Z M9.5 9.5 L14.5 9.5 L14.5 14.5 L9.5 14.5 Z M9 3 L9 6 M15 3 L15 6 M9 18 L9 21 M15 18 L15 21 M3 9 L6 9 M3 15 L6 15 M18 9 L21 9 M18 15 L21 15"},
};

// Symbols drawn as solid shapes rather than lines.
constexpr QStringView kFilled[] = {u"heart.fill", u"play.fill", u"pause.fill", u"backward.end.fill",
    u"forward.end.fill", u"hand.thumbsup.fill", u"bookmark.fill", u"star.fill", u"hand.thumbsdown.fill",
    u"square.grid.2x2.fill", u"ellipsis", u"cloud.fill", u"location.fill"};

// Reads the numbers and command letters of an SVG path string in turn.
class PathScanner
{
public:
    explicit PathScanner(QStringView text)
        : m_text(text)
    { }

    // Commas count as blanks, so "3,12" and "3 12" read the same.
    void skipSpace()
    {
        while (m_at < m_text.size() && (m_text[m_at].isSpace() || m_text[m_at] == u','))
            ++m_at;
    }
    // Blanks are skipped first; otherwise trailing ones would make parse ask for a command that is
    // not there.
    bool atEnd()
    {
        skipSpace();
        return m_at >= m_text.size();
    }
    // Looks at one character and does not consume it. A lone "-" therefore passes here and is
    // turned down later by number().
    bool atNumber()
    {
        skipSpace();
        if (m_at >= m_text.size())
            return false;
        const QChar c = m_text[m_at];
        return c.isDigit() || c == u'-' || c == u'+' || c == u'.';
    }
    // Must not be called at the end of the text, as the index is not checked here; parse calls it
    // right after atEnd() returned false. Any character is accepted as a command, and parse
    // decides whether it knows it.
    QChar command()
    {
        skipSpace();
        return m_text[m_at++];
    }
    std::optional<double> number()
    {
        if (!atNumber())
            return std::nullopt;
        qsizetype end = m_at;
        // Moves the shared `end` past a run of digits, which may be empty; that is how ".5" gets
        // through without a leading zero.
        auto digits = [&] {
            while (end < m_text.size() && m_text[end].isDigit())
                ++end;
        };
        // No bounds check is needed here, because atNumber() has just seen a character at this
        // position.
        if (m_text[end] == u'-' || m_text[end] == u'+')
            ++end;
        digits();
        if (end < m_text.size() && m_text[end] == u'.') {
            ++end;
            digits();
        }
        if (end < m_text.size() && (m_text[end] == u'e' || m_text[end] == u'E')) {
            ++end;
            if (end < m_text.size() && (m_text[end] == u'-' || m_text[end] == u'+'))
                ++end;
            digits();
        }
        bool ok = false;
        const double value = m_text.mid(m_at, end - m_at).toDouble(&ok);
        // A value too large for a double is refused too, since an infinity would spread through
        // the arc arithmetic and the finished path.
        if (!ok || !std::isfinite(value))
            return std::nullopt;
        m_at = end;
        return value;
    }
    // `count` numbers, or nullopt when one is missing.
    std::optional<QList<double>> numbers(int count)
    {
        // Numbers read before a missing one stay consumed. That does no harm, as parse gives up on
        // the whole path when this returns nullopt.
        QList<double> out;
        for (int i = 0; i < count; ++i) {
            const auto value = number();
            if (!value)
                return std::nullopt;
            out << *value;
        }
        return out;
    }

private:
    QStringView m_text;
    qsizetype m_at = 0;
};

// An SVG elliptical arc from the path's current point to `to`, as cubic
// curves: the endpoint form turned into a centre, a start angle and a sweep.
void arcTo(QPainterPath &path, double rx, double ry, double rotation, bool large, bool sweep, QPointF to)
{
    const QPointF from = path.currentPosition();
    // With equal end points there is no unique ellipse, and the divisor `den` below would be 0.
    // This is why the full circles in the table end slightly off their start, as in "M12 3 A9 9 0
    // 1 0 12.01 3 Z", and let Z close the gap.
    if (from == to)
        return;
    // The sign of a radius carries no meaning, so negative ones are taken by their size.
    rx = std::abs(rx);
    ry = std::abs(ry);
    // A flat ellipse would lead to divisions by zero below; the arc becomes a straight line
    // instead.
    if (rx == 0 || ry == 0) {
        path.lineTo(to);
        return;
    }
    const double phi = qDegreesToRadians(rotation);
    const double c = std::cos(phi), s = std::sin(phi);
    // Half the chord, then turned into the ellipse's own axes. In that frame the chord's midpoint
    // is the origin, the start lies at (x1, y1) and the end at (-x1, -y1), which is why the end's
    // angle further down uses the same numbers with their signs flipped.
    const double hx = (from.x() - to.x()) / 2, hy = (from.y() - to.y()) / 2;
    const double x1 = c * hx + s * hy, y1 = -s * hx + c * hy;
    // Tells whether the ellipse can span the chord: above 1 it is too small. For radii of 1 and a
    // chord of length 4, x1 is 2 in size, lambda is 4 and both radii grow by its root to 2, which
    // just reaches and gives a half circle.
    const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
    if (lambda > 1) { // radii too small to reach: scaled up until they do
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    // Squared distance factor of the centre from the chord's midpoint. `den` cannot be 0 here,
    // because the end points differ and both radii are above 0.
    const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // After the radii were scaled up, `num` should be exactly 0 but may round to just below it;
    // max() keeps the root from becoming NaN. Two ellipses fit through both points, and the sign
    // picks the one whose centre matches the two flags.
    const double k = std::sqrt(std::max(0.0, num / den)) * (large == sweep ? -1 : 1);
    const double cx1 = k * rx * y1 / ry, cy1 = -k * ry * x1 / rx;
    // The centre is turned back to the grid's axes and moved by the chord's midpoint. For "M12 3
    // A9 9 0 1 0 12.01 3", x1 is -0.005, y1 is 0 and k is about 1800, so cy1 is about 9 and the
    // centre lands near (12.005, 12).
    const double cx = c * cx1 - s * cy1 + (from.x() + to.x()) / 2;
    const double cy = s * cx1 + c * cy1 + (from.y() + to.y()) / 2;
    // Signed angle from vector u to vector v, between -pi and pi. Cross and dot product together
    // keep the direction of the turn, which an arc cosine would lose.
    const auto angle = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    // Dividing by the radii maps the ellipse to a unit circle, so the start angle and the sweep
    // can be measured as plain circle angles.
    const double ux = (x1 - cx1) / rx, uy = (y1 - cy1) / ry;
    const double theta = angle(1, 0, ux, uy);
    double delta = angle(ux, uy, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
    // The angle found is the short way round or its mirror; the sweep flag decides the direction,
    // and a full turn is added or taken off when the sign disagrees. In the circle example the raw
    // angle is about +0.06 degrees with sweep 0, so it becomes about -359.94 and almost the whole
    // circle is drawn.
    if (!sweep && delta > 0)
        delta -= 2 * M_PI;
    else if (sweep && delta < 0)
        delta += 2 * M_PI;

    // QPainterPath counts angles the other way round on a y-down grid.
    const QRectF ellipse(-rx, -ry, 2 * rx, 2 * ry);
    // The arc is built round the origin in a path of its own, since QPainterPath takes ellipses
    // only with upright axes. The rotation and the shift to the centre follow as a transform.
    QPainterPath arc;
    // Sets the starting point without drawing; without it the arc would begin with a line from the
    // origin.
    arc.arcMoveTo(ellipse, -qRadiansToDegrees(theta));
    arc.arcTo(ellipse, -qRadiansToDegrees(theta), -qRadiansToDegrees(delta));
    // The calls read in reverse: points are rotated about the origin first and then moved to the
    // centre. The other order would swing the centre round as well. rotate() takes degrees, so the
    // original value is used, not phi.
    arc = QTransform().translate(cx, cy).rotate(rotation).map(arc);
    // Element 0 is the arc's own move-to. Copying it would start a new subpath and cut the arc off
    // from what was drawn before, so a later Z would close the arc alone and a fill would go
    // wrong.
    for (int i = 1; i < arc.elementCount(); ++i) {
        const QPainterPath::Element e = arc.elementAt(i);
        // QPainterPath stores a cubic curve as three elements in a row: the first control point,
        // the second one and the end. All three are used at once, and i += 2 plus the loop's own
        // step moves past them.
        if (e.type == QPainterPath::CurveToElement && i + 2 < arc.elementCount()) {
            path.cubicTo(e, arc.elementAt(i + 1), arc.elementAt(i + 2));
            i += 2;
        } else {
            path.lineTo(e);
        }
    }
    path.lineTo(to); // the exact end, not the curve's rounding of it
}

using Table = QHash<QString, NimbSymbolPaths::Symbol>;

// Builds the table on the first call and returns the same one from then on. C++ initialises a
// local static once even if several threads arrive together, and the table is const afterwards, so
// lookups need no lock and pointers into it stay valid.
const Table &table()
{
    static const Table symbols = [] {
        Table out;
        for (const Entry &entry : kPaths) {
            auto path = NimbSymbolPaths::parse(entry.path);
            // A path that does not parse stops a debug build here. In a build without asserts the
            // symbol is kept with an empty path: its name is found, but it draws nothing.
            Q_ASSERT(path);
            out.insert(entry.name.toString(), {path.value_or(QPainterPath()), false});
        }
        // Being solid is set by this list and not by the name: "tag.fill" is absent from it and is
        // drawn as lines, while "heart" and "heart.fill" share one path and differ just by this
        // flag. A listed name with no path is passed over.
        for (QStringView name : kFilled) {
            auto it = out.find(name.toString());
            if (it != out.end())
                it->filled = true;
        }
        return out;
    }();
    return symbols;
}

// A new QImage holds undefined pixels, so it has to be filled before painting or returning it. The
// caller must pass a size above 0; imageFor clamps it first.
QImage transparent(int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

namespace NimbSymbolPaths {

// Reads the part of the SVG path syntax the table uses: M, L, Q, C, A and Z, in capitals and with
// absolute coordinates. One bad spot makes the whole result nullopt, so no half-read path gets
// out. An empty text is valid and gives an empty path.
std::optional<QPainterPath> parse(QStringView svgPath)
{
    PathScanner scan(svgPath);
    QPainterPath path;
    QChar command;
    while (!scan.atEnd()) {
        // When a number comes next, the last command is still in force and takes another set of
        // numbers. "M6 9 12 15" is thus a move to (6, 9) followed by a line to (12, 15).
        if (!scan.atNumber())
            command = scan.command();
        else if (command.isNull() || command == u'Z')
            return std::nullopt; // numbers without a command to take them
        switch (command.unicode()) {
        case u'M':
        case u'L': {
            const auto p = scan.numbers(2);
            if (!p)
                return std::nullopt;
            if (command == u'M') {
                path.moveTo(p->at(0), p->at(1));
                command = u'L'; // further pairs draw lines
            } else {
                path.lineTo(p->at(0), p->at(1));
            }
            break;
        }
        // One control point, then the end point.
        case u'Q': {
            const auto p = scan.numbers(4);
            if (!p)
                return std::nullopt;
            path.quadTo(p->at(0), p->at(1), p->at(2), p->at(3));
            break;
        }
        // Two control points, then the end point.
        case u'C': {
            const auto p = scan.numbers(6);
            if (!p)
                return std::nullopt;
            path.cubicTo(p->at(0), p->at(1), p->at(2), p->at(3), p->at(4), p->at(5));
            break;
        }
        // Radii, rotation in degrees, the large and sweep flags, then the end point. The flags are
        // read as ordinary numbers, so they must be kept apart: "1 0" works, while "10" would
        // count as a single number and shift the rest.
        case u'A': {
            const auto p = scan.numbers(7);
            if (!p)
                return std::nullopt;
            arcTo(path, p->at(0), p->at(1), p->at(2), p->at(3) != 0, p->at(4) != 0, QPointF(p->at(5), p->at(6)));
            break;
        }
        // Z takes no numbers. The check at the top of the loop refuses any that follow it, so a
        // new command has to come first; this also keeps the loop from closing again and again
        // without moving on.
        case u'Z':
            path.closeSubpath();
            break;
        // Lower-case commands and short forms such as H and V end up here.
        default:
            return std::nullopt;
        }
    }
    return path;
}

// Returns a pointer into the constant table, or nullptr for an unknown name. The caller does not
// own it and may keep it while the program runs. Names must match exactly, including case.
const Symbol *find(QStringView name)
{
    const Table &symbols = table();
    const auto it = symbols.constFind(name.toString());
    return it == symbols.constEnd() ? nullptr : &it.value();
}

// The keys come in the hash's order, which is not the order of the table and may vary between
// runs; sort them where order matters.
QStringList names()
{
    return table().keys();
}

} // namespace NimbSymbolPaths

// The Image type makes the engine call requestImage and not requestPixmap. A QImage, unlike a
// QPixmap, can be painted outside the GUI thread, where the engine may do its image loading.
NimbSymbolImageProvider::NimbSymbolImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{ }

// Expects "name/colour/width", for example "checkmark/ff112233/1.5", the form source() writes.
// Symbol names contain dots but no slashes, so a good id splits into exactly three parts.
QImage NimbSymbolImageProvider::imageFor(const QString &id, int pixels)
{
    // Done before anything can return, because the failure paths use the size too. 0 and negative
    // sizes become 1, so the result is a real image in each case.
    pixels = std::clamp(pixels, 1, kMaxPixels);
    const QStringList parts = id.split(u'/');
    if (parts.size() != 3)
        return transparent(pixels);
    const NimbSymbolPaths::Symbol *symbol = NimbSymbolPaths::find(parts.at(0));
    // The id carries the colour without its "#", which would start the fragment of a URL; it is
    // put back here. Eight digits are read as alpha, red, green, blue.
    const QColor color = QColor::fromString(u'#' + parts.at(1));
    bool widthOk = false;
    const double penWidth = parts.at(2).toDouble(&widthOk);
    if (!symbol || !color.isValid() || !widthOk || !std::isfinite(penWidth) || penWidth < 0 || penWidth > kGrid)
        return transparent(pixels);

    QImage image = transparent(pixels);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(double(pixels) / kGrid, double(pixels) / kGrid);
    // The round caps are needed for the dots: strokes such as "M12 17 L12 17.2" are almost without
    // length, and the caps make them visible as round points.
    painter.setPen(QPen(color, penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Solid symbols are filled and also outlined with the same pen, so they reach half a pen width
    // beyond their path.
    painter.setBrush(symbol->filled ? QBrush(color) : QBrush(Qt::NoBrush));
    painter.drawPath(symbol->path);
    return image;
}

QImage NimbSymbolImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    // Only the width counts, as the images are square. A view that sets no source size sends a
    // width that is not positive and gets 24 pixels, one per grid unit.
    const int pixels = requestedSize.width() > 0 ? requestedSize.width() : kGrid;
    QImage image = imageFor(id, pixels);
    // Reports the size really drawn, which differs from the request when it was clamped: 5000
    // comes back as 1024.
    if (size)
        *size = image.size();
    return image;
}

bool NimbSymbols::has(const QString &name) const
{
    return NimbSymbolPaths::find(name) != nullptr;
}

// Turns a line width in points into grid units, undoing the scaling that happens when the symbol
// is shown at `size`. For size 12 and lineWidth 2 the result is 2 x 0.75 x 24 / 12 = 3 units; a
// unit is then half a point, so the line is 1.5 points wide.
QString NimbSymbols::source(const QString &name, const QColor &color, double size, double lineWidth) const
{
    // An unknown name gives an empty address, so an Image has nothing to load and the provider is
    // not asked.
    if (!has(name))
        return {};
    // The lines are lineWidth x 0.75 points wide whatever the symbol's size.
    const double penWidth = lineWidth * 0.75 * kGrid / std::max(size, 1.0);
    // "nimbsymbol" has to equal the id under which the provider is added to the QML engine. Colour
    // and width are part of the address, so a change in either makes a new address and the engine
    // does not reuse the old picture. mid(1) drops the "#", and the order of the parts must match
    // what imageFor splits.
    return QStringLiteral("image://nimbsymbol/%1/%2/%3")
        .arg(name, color.name(QColor::HexArgb).mid(1), QString::number(penWidth, 'g', 4));
}
