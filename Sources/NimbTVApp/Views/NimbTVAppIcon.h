#pragma once
// NimbTV's own icon: the white glass TV emblem on a rounded deep-indigo tile,
// so it reads on light and dark panels alike. The window icon carries it at
// the hicolor sizes 16 to 256; the build writes the same pictures as the
// desktop entry's "nimbtv" icon.
//
// Threading: pure functions, any thread.

#include <QIcon>
#include <QImage>
#include <QList>

namespace NimbTVAppIcon {

// 16, 22, 24, 32, 48, 64, 128, 256.
const QList<int> &sizes();
// The tile of n pixels: the ground gradient of the window's palette in a
// rounded square, the emblem centred on it at 86 % of its side.
QImage tile(int pixels);
// Every size of sizes().
QIcon icon();

} // namespace NimbTVAppIcon
