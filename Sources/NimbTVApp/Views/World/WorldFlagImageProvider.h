#pragma once
// WorldFlagImageProvider: "image://worldflag/<code points>" for QML, a flag (or
// any short emoji text) drawn once into a picture, so a view whose flags change
// often (the atlas cards on every keystroke) shows cached pictures instead of
// laying the colour-emoji text out again each time. The id is the text's code
// points in hexadecimal joined by "-" ("1f1e9-1f1ea" for the German flag); the
// requested height is the font's pixel size (13 when none is asked for).
// flagSource() builds the address for a text.
//
// Threading: the engine may ask on its image thread; drawing uses only the
// request's own objects.
// Errors: an id that is not code points answers an empty picture.

#include <QQuickImageProvider>
#include <QString>

class WorldFlagImageProvider : public QQuickImageProvider
{
public:
    static QString providerID() { return QStringLiteral("worldflag"); }
    // "image://worldflag/1f1e9-1f1ea" for the text; empty for an empty text.
    static QString flagSource(const QString &text);
    // The text an id names; empty when the id is not code points.
    static QString textOfID(const QString &id);

    WorldFlagImageProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};
