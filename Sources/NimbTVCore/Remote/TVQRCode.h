#pragma once
// QR codes for the phone remote address (libqrencode, error correction level M).
// Pure function, safe from any thread.

#include <QImage>
#include <QString>

#include <optional>

namespace TVQRCode {
// A size x size black-on-white image of `text` with a four-module quiet zone;
// nothing when the text is empty, too long for a QR code, or size is too small
// to give every module at least one pixel.
std::optional<QImage> generate(const QString &text, int size);
}
