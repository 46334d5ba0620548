#pragma once
// The window's line symbols: one table of paths on a 24-point grid, named like
// the symbols of the design, drawn by QPainter into small images that Qt Quick
// keeps in its shared texture atlas, so every symbol on screen batches with
// the others instead of rendering its own offscreen layer.
//
// Image ids: image://nimbsymbol/<name>/<AARRGGBB>/<pen width on the grid>
//   The image is the requested size in pixels (the Image's sourceSize at the
//   window's device pixel ratio; 24 when none is asked). A name the table does
//   not know, a bad colour or pen width gives a transparent image: nothing is
//   drawn and nothing is printed.
//
// Threading: the table is built once, on first use, and read-only afterwards;
// the provider draws synchronously on the thread that asks.

#include <QColor>
#include <QObject>
#include <QPainterPath>
#include <QQuickImageProvider>
#include <QtQml/qqmlregistration.h>

namespace NimbSymbolPaths {

// The path of an SVG path string with absolute M, L, Q, C, A and Z commands
// (a command's numbers may repeat, as in SVG). Anything else - relative or
// other commands, a missing number - gives nullopt.
std::optional<QPainterPath> parse(QStringView svgPath);

struct Symbol
{
    QPainterPath path; // on the 24-point grid
    bool filled = false; // drawn as a solid shape, not only its lines
};
// The symbol of a name, or nullptr when the table does not know it.
const Symbol *find(QStringView name);
// Every name in the table.
QStringList names();

} // namespace NimbSymbolPaths

class NimbSymbolImageProvider : public QQuickImageProvider
{
public:
    NimbSymbolImageProvider();

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
    // The image of an id (the part after "image://nimbsymbol/"), `pixels` square.
    static QImage imageFor(const QString &id, int pixels);
};

// `import NimbKit` ... `NimbSymbols.source(name, color, size, lineWidth)`
class NimbSymbols : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit NimbSymbols(QObject *parent = nullptr)
        : QObject(parent)
    { }

    // Whether the table draws a symbol of that name.
    Q_INVOKABLE bool has(const QString &name) const;
    // The image source of a symbol `size` points square whose lines are
    // `lineWidth` x 0.75 points wide, or "" for a name the table does not know.
    Q_INVOKABLE QString source(const QString &name, const QColor &color, double size, double lineWidth) const;
};
