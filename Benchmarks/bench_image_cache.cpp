// Decoding channel logos for the lists: a few hundred generated logos (PNG and
// JPEG, 128 to 1024 pixels on the longer side) decoded to 64 pixels, as the
// channel rows ask for them. Reported per image.

#include "TVImageCache.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace {

// The sizes repeat every 6 indices and the formats every 3, so 300 gives 50 logos of each size,
// 200 PNG and 100 JPEG. Only the 400x225 and 300x600 sizes ever become JPEG.
constexpr int kLogos = 300;

QByteArray makeLogo(int index)
{
    // The unsigned product wraps, and the seed depends on the index alone, so each run decodes the
    // same pictures.
    QRandomGenerator random(quint32(index) * 2654435761u);
    static constexpr QSize sizes[] = {{128, 128}, {256, 256}, {400, 225}, {512, 512}, {1024, 576}, {300, 600}};
    const QSize size = sizes[index % std::size(sizes)];
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor::fromRgb(random.generate()));
    gradient.setColorAt(1, QColor::fromRgb(random.generate()));
    painter.setBrush(gradient);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(QPointF(0, 0), size).adjusted(4, 4, -4, -4), 24, 24);
    for (int i = 0; i < 12; ++i) {
        // Setting the top bit keeps alpha at 128 or more, so every ellipse stays visible.
        painter.setBrush(QColor::fromRgba(random.generate() | 0x80000000u));
        // The upper bound is exclusive: a height of 128 gives diameters from 8 to 41. The floor of
        // 9 keeps the range from being empty.
        const int d = random.bounded(8, std::max(9, size.height() / 3));
        painter.drawEllipse(random.bounded(size.width()), random.bounded(size.height()), d, d);
    }
    // Painting has to finish before the image is converted or encoded below.
    painter.end();

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG cannot store alpha, so those logos are converted to RGB32 before writing.
    const bool asJpeg = index % 3 == 2;
    QImageWriter writer(&buffer, asJpeg ? "jpeg" : "png");
    writer.write(asJpeg ? image.convertToFormat(QImage::Format_RGB32) : image);
    return bytes;
}

const QList<QByteArray> &logos()
{
    // Built on the first call and then shared, so callers may keep the reference.
    static const QList<QByteArray> all = [] {
        QList<QByteArray> out;
        for (int i = 0; i < kLogos; ++i)
            out.append(makeLogo(i));
        return out;
    }();
    return all;
}

void BM_DecodeLogosTo64(benchmark::State &state)
{
    const QList<QByteArray> &all = logos();
    qint64 bytes = 0;
    for (const QByteArray &b : all)
        bytes += b.size();
    for (auto _ : state) {
        for (const QByteArray &b : all) {
            QImage image = TVImageCache::downscaledImage(b, 64);
            if (image.isNull() || std::max(image.width(), image.height()) > 64)
                state.SkipWithError("decoding failed");
            benchmark::DoNotOptimize(image);
        }
    }
    state.SetItemsProcessed(state.iterations() * all.size());
    state.SetBytesProcessed(state.iterations() * bytes);
    // The rate is images times iterations over time, then inverted to seconds per image: 2
    // iterations in 0.6 s give 600 / 0.6 = 1000 per second, shown as 1 ms.
    state.counters["per_image"] =
        benchmark::Counter(double(all.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DecodeLogosTo64)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // image format plugins
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows, so whatever remains stops the run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    logos(); // generate outside the timed loop
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
