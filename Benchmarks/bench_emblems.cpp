// Drawing emblems in code beside the two ways of drawing the same picture
// from an SVG file: Qt's QSvgRenderer in process, and rsvg-convert (librsvg) as
// a user would run it, one process per PNG.
//
// The SVG is the TV emblem as drawn by the renderer: the same view of the
// canvas, the screen, knob and slots as even-odd holes of the body with the
// knob and slots refilled at the alpha the cut-outs leave, the antennas
// clipped at the body's top edge.
//
// Rows (wall time, medians over interleaved rounds; min and max beside):
//   emblem 32 px / 512 px        uncached renderImage() of nimbTV
//   QSvgRenderer 32 px / 512 px  render() of the loaded SVG into a fresh image
//   emblem PNG 32 px             pngData(): render and encode
//   rsvg-convert 32 px           one `rsvg-convert -w 32 -h 32 -o out.png` run
//   all 82 emblems 32 px         every identity once, per image
//   cached lookup                image() of a cached key
// Aims: emblem 32 px within 1.5x of QSvgRenderer; emblem PNG at least 20x
// faster than rsvg-convert; a cached lookup under 1 us.
//
//   bench_emblems [--rounds N]    (default 9; Google Benchmark flags are ignored)

#include "NimbEmblemRenderer.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace {

QString roundedRectPath(double x, double y, double w, double h, double r)
{
    return QStringLiteral("M%1 %2H%3A%5 %5 0 0 1 %4 %6V%7A%5 %5 0 0 1 %3 %8H%1A%5 %5 0 0 1 %9 %7V%6A%5 %5 0 0 1 %1 %2Z")
        .arg(x + r)
        .arg(y)
        .arg(x + w - r)
        .arg(x + w)
        .arg(r)
        .arg(y + r)
        .arg(y + h - r)
        .arg(y + h)
        .arg(x);
}

QByteArray tvSvg()
{
    // The renderer shows the canvas from 50 - 30/0.88 to 50 + 30/0.88.
    const double half = 30 / 0.88;
    QString holes = roundedRectPath(19.5, 31.5, 61, 40.5, 7) + roundedRectPath(24.8, 36.8, 40.5, 29.9, 4.2)
        + roundedRectPath(69.2, 38.2, 6.2, 6.2, 3.1);
    QString slotPaths;
    for (const double y : { 50.0, 55.5, 61.0 }) {
        holes += roundedRectPath(69.2, y, 6.2, 2.5, 1.25);
        slotPaths += roundedRectPath(69.2, y, 6.2, 2.5, 1.25);
    }
    const QString svg = QString::fromLatin1(
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="%1 %1 %2 %2">)svg"
        R"svg(<defs><clipPath id="above"><rect x="0" y="0" width="100" height="31.5"/></clipPath></defs>)svg"
        R"svg(<g clip-path="url(#above)" fill="none" stroke="#fff" stroke-opacity="0.46" stroke-width="3.2" stroke-linecap="round">)svg"
        R"svg(<path d="M41 21.8L48.2 31.8"/><path d="M59 21.8L51.8 31.8"/></g>)svg"
        R"svg(<path fill="#fff" fill-opacity="0.98" fill-rule="evenodd" d="%3"/>)svg"
        R"svg(<path fill="#fff" fill-opacity="0.98" d="M40.2 44.2L53.2 51.75L40.2 59.3Z"/>)svg"
        R"svg(<path fill="#fff" fill-opacity="0.1372" d="%4"/>)svg"
        R"svg(<path fill="#fff" fill-opacity="0.36015" d="%5"/>)svg"
        R"svg(<path fill="#fff" fill-opacity="0.46" d="%6"/></svg>)svg")
                            .arg(50 - half)
                            .arg(2 * half)
                            .arg(holes, roundedRectPath(69.2, 38.2, 6.2, 6.2, 3.1), slotPaths,
                                roundedRectPath(35.5, 76.2, 29, 3.8, 1.9));
    return svg.toUtf8();
}

QImage renderSvg(QSvgRenderer &svg, int n)
{
    QImage image(n, n, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter, QRectF(0, 0, n, n));
    return image;
}

int maxChannelDifference(const QImage &a, const QImage &b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = std::max({ worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q)) });
        }
    return worst;
}

struct Case
{
    QString name;
    QString unit; // of one item
    double perItemUnit; // seconds in one unit
    int items; // per measurement
    std::function<bool()> run;
    std::vector<double> samples; // per item, in the unit
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int rounds = 9;
    for (int i = 1; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], "--rounds") == 0)
            rounds = std::max(5, QByteArray(argv[i + 1]).toInt());

    QTemporaryDir dir;
    const QString svgPath = dir.filePath(QStringLiteral("nimbtv.svg"));
    const QString pngPath = dir.filePath(QStringLiteral("nimbtv.png"));
    {
        QFile f(svgPath);
        if (!f.open(QIODevice::WriteOnly) || f.write(tvSvg()) < 0)
            return 1;
    }
    QSvgRenderer svg(svgPath);
    if (!svg.isValid()) {
        std::fprintf(stderr, "the SVG does not load\n");
        return 1;
    }
    const QString rsvg = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));

    std::fprintf(stdout, "TV emblem beside its SVG, largest channel difference of 255: QSvgRenderer %d at 512 px",
        maxChannelDifference(NimbEmblemRenderer::renderImage(NimbAppIdentity::nimbTV, 512), renderSvg(svg, 512)));
    if (!rsvg.isEmpty()) {
        QProcess::execute(rsvg,
            { QStringLiteral("-w"), QStringLiteral("512"), QStringLiteral("-h"), QStringLiteral("512"),
                QStringLiteral("-o"), pngPath, svgPath });
        QImage fromRsvg(pngPath);
        std::fprintf(stdout, ", rsvg-convert %d",
            fromRsvg.size() == QSize(512, 512)
                ? maxChannelDifference(NimbEmblemRenderer::renderImage(NimbAppIdentity::nimbTV, 512),
                    fromRsvg.convertToFormat(QImage::Format_ARGB32_Premultiplied))
                : -1);
    }
    std::fprintf(stdout, "\n\n");

    const QList<NimbAppIdentity> &all = NimbAppIdentities::allCases();
    std::vector<Case> cases;
    auto emblem = [](int n, int items) {
        return [n, items] {
            for (int i = 0; i < items; ++i)
                if (NimbEmblemRenderer::renderImage(NimbAppIdentity::nimbTV, n).isNull())
                    return false;
            return true;
        };
    };
    auto svgCase = [&svg](int n, int items) {
        return [&svg, n, items] {
            for (int i = 0; i < items; ++i)
                if (renderSvg(svg, n).isNull())
                    return false;
            return true;
        };
    };
    cases.push_back({ QStringLiteral("emblem 32 px"), QStringLiteral("us"), 1e-6, 500, emblem(32, 500), {} });
    cases.push_back({ QStringLiteral("QSvgRenderer 32 px"), QStringLiteral("us"), 1e-6, 500, svgCase(32, 500), {} });
    cases.push_back({ QStringLiteral("emblem 512 px"), QStringLiteral("us"), 1e-6, 20, emblem(512, 20), {} });
    cases.push_back({ QStringLiteral("QSvgRenderer 512 px"), QStringLiteral("us"), 1e-6, 20, svgCase(512, 20), {} });
    cases.push_back({ QStringLiteral("emblem PNG 32 px"), QStringLiteral("us"), 1e-6, 200,
        [] {
            for (int i = 0; i < 200; ++i)
                if (!NimbEmblemRenderer::pngData(NimbAppIdentity::nimbTV, 32))
                    return false;
            return true;
        },
        {} });
    if (!rsvg.isEmpty())
        cases.push_back({ QStringLiteral("rsvg-convert 32 px"), QStringLiteral("us"), 1e-6, 1,
            [&] {
                return QProcess::execute(rsvg,
                           { QStringLiteral("-w"), QStringLiteral("32"), QStringLiteral("-h"), QStringLiteral("32"),
                               QStringLiteral("-o"), pngPath, svgPath })
                    == 0;
            },
            {} });
    cases.push_back({ QStringLiteral("all 82 emblems 32 px"), QStringLiteral("us"), 1e-6, 5 * int(all.size()),
        [&all] {
            for (int r = 0; r < 5; ++r)
                for (const NimbAppIdentity a : all)
                    if (NimbEmblemRenderer::renderImage(a, 32).isNull())
                        return false;
            return true;
        },
        {} });
    NimbEmblemRenderer::image(NimbAppIdentity::nimbTV, 16, 2, false);
    cases.push_back({ QStringLiteral("cached lookup"), QStringLiteral("ns"), 1e-9, 200000,
        [] {
            qint64 sum = 0;
            for (int i = 0; i < 200000; ++i)
                sum += NimbEmblemRenderer::image(NimbAppIdentity::nimbTV, 16, 2, false).width();
            return sum == 200000LL * 32;
        },
        {} });

    // Warm up once, then interleave: each round runs every case, starting at
    // a different case each time.
    for (Case &c : cases)
        if (!c.run()) {
            std::fprintf(stderr, "%s failed\n", qPrintable(c.name));
            return 1;
        }
    for (int r = 0; r < rounds; ++r)
        for (size_t k = 0; k < cases.size(); ++k) {
            Case &c = cases[(k + size_t(r)) % cases.size()];
            QElapsedTimer timer;
            timer.start();
            if (!c.run()) {
                std::fprintf(stderr, "%s failed\n", qPrintable(c.name));
                return 1;
            }
            c.samples.push_back(double(timer.nsecsElapsed()) * 1e-9 / c.items / c.perItemUnit);
        }

    std::map<QString, double> medians;
    std::fprintf(stdout, "%-24s %12s %12s %12s  per image, %d rounds\n", "case", "median", "min", "max", rounds);
    for (const Case &c : cases) {
        const double m = median(c.samples);
        medians[c.name] = m;
        std::fprintf(stdout, "%-24s %9.2f %s %9.2f %s %9.2f %s\n", qPrintable(c.name), m, qPrintable(c.unit),
            *std::min_element(c.samples.begin(), c.samples.end()), qPrintable(c.unit),
            *std::max_element(c.samples.begin(), c.samples.end()), qPrintable(c.unit));
    }
    std::fprintf(stdout, "\n");
    std::fprintf(stdout, "emblem / QSvgRenderer, 32 px:   %.2f  (aim: at most 1.5)\n",
        medians["emblem 32 px"] / medians["QSvgRenderer 32 px"]);
    std::fprintf(
        stdout, "emblem / QSvgRenderer, 512 px:  %.2f\n", medians["emblem 512 px"] / medians["QSvgRenderer 512 px"]);
    if (!rsvg.isEmpty())
        std::fprintf(stdout, "rsvg-convert / emblem PNG:      %.0fx faster  (aim: at least 20x)\n",
            medians["rsvg-convert 32 px"] / medians["emblem PNG 32 px"]);
    else
        std::fprintf(stdout, "rsvg-convert: not installed (librsvg2-bin)\n");
    std::fprintf(stdout, "cached lookup:                  %.0f ns  (aim: under 1000 ns)\n", medians["cached lookup"]);
    return 0;
}
