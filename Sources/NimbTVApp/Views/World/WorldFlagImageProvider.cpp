/*
 * Draws flag text into pictures for QML: flagSource turns the text into an image address, and
 * requestImage decodes the id in that address with textOfID and paints it. The two conversions
 * must stay inverse.
 */
#include "WorldFlagImageProvider.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QStringList>

#include <cmath>

WorldFlagImageProvider::WorldFlagImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QString WorldFlagImageProvider::flagSource(const QString &text)
{
    if (text.isEmpty())
        return {};
    QStringList points;
    // Works on whole code points, not UTF-16 halves: the flag U+1F1FA U+1F1F8 becomes
    // "1f1fa-1f1f8".
    for (const char32_t point : text.toUcs4())
        points << QString::number(quint32(point), 16);
    return QStringLiteral("image://%1/%2").arg(providerID(), points.join(QLatin1Char('-')));
}

QString WorldFlagImageProvider::textOfID(const QString &id)
{
    const QStringList parts = id.split(QLatin1Char('-'));
    if (parts.size() > 16)
        return {};
    std::u32string points;
    for (const QString &part : parts) {
        bool ok = false;
        const uint point = part.toUInt(&ok, 16);
        // One part that is no valid character rejects the whole id, an empty id included.
        if (!ok || point == 0 || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return {};
        points.push_back(char32_t(point));
    }
    return QString::fromUcs4(points.data(), qsizetype(points.size()));
}

QImage WorldFlagImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    const QString text = textOfID(id);
    // Only the requested height counts, capped at 256; without one the text is 13 pixels.
    const int pixelSize = requestedSize.height() > 0 ? std::min(requestedSize.height(), 256) : 13;
    QImage image;
    if (!text.isEmpty()) {
        QFont font;
        font.setPixelSize(pixelSize);
        const QFontMetricsF metrics(font);
        const QSize box(std::max(1, int(std::ceil(metrics.horizontalAdvance(text)))),
                        std::max(1, int(std::ceil(metrics.height()))));
        image = QImage(box, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(Qt::white);
        // The point given is the baseline's, so the ascent brings the text's top to the image's
        // top.
        painter.drawText(QPointF(0, metrics.ascent()), text);
    }
    if (size)
        *size = image.size();
    // An id that cannot be decoded returns a null image.
    return image;
}
