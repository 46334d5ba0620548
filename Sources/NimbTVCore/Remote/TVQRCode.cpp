/*
 * Encodes text with libqrencode and looks up the module behind each pixel, so the image size need
 * not be a multiple of the module count.
 */
#include "TVQRCode.h"

#include <qrencode.h>

#include <memory>

std::optional<QImage> TVQRCode::generate(const QString &text, int size)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty() || size <= 0)
        return std::nullopt;
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    if (!code)
        return std::nullopt;
    constexpr int quiet = 4;
    const int modules = code->width + 2 * quiet;
    if (size < modules)
        return std::nullopt;
    QImage image(size, size, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < size; ++y) {
        uchar *line = image.scanLine(y);
        // For 25 modules plus 2 * 4 and size 100, row 99 gives 99 * 33 / 100 - 4 = 28, past the
        // code and therefore white.
        const int my = y * modules / size - quiet;
        for (int x = 0; x < size; ++x) {
            const int mx = x * modules / size - quiet;
            // Bit 0 holds the colour; the other bits are masked off.
            if (mx >= 0 && my >= 0 && mx < code->width && my < code->width
                && (code->data[my * code->width + mx] & 1))
                line[x] = 0;
        }
    }
    return image;
}
