// The quick-jump palette per keystroke, and channel logos loaded for the
// lists, as bench_quick_jump.sh measures them.
//
//   bench_quick_jump --names FILE --catalog FILE [--runs N]
//       the real view model over 10 profiles of 2,000 IPTV channels (the first
//       20,000 names, one a line) and the 40,000-channel world catalog written
//       by catalog_from_corpus.py (read as the offline cache at start); the
//       palette's query set through its state object as a keystroke does, and
//       its rows (at most 22) read with every role a row shows. Waits for the
//       catalog and the palette's index (built in the background; printed on
//       its own), opens the palette (printed too), then times every query N times (default 30), queries interleaved (the
//       cleared query between is not timed); prints
//         quick-jump  "query"  p50_ms  p95_ms  rows
//   bench_quick_jump --names FILE --catalog FILE --dump-names OUT
//       writes the names the palette searches, one a line, for fzf
//   bench_quick_jump --make-logos DIR COUNT
//       writes COUNT logos (PNG and JPEG, 128 to 1024 pixels on the longer
//       side) as DIR/logo-<n>.png or .jpg
//   bench_quick_jump --load-logos BASEURL DIR
//       loads every logo of DIR from BASEURL/<file name> through the image
//       cache at 144 pixels, all requested at once as a list does; prints
//         logos  COUNT  wall_ms  failed

#include "BenchHostSupport.h"
#include "BenchSearchSupport.h"
#include "NimbViewModelServices.h"
#include "QuickJumpUIState.h"
#include "TVImageCache.h"
#include "TVLibraryController.h"
#include "TVWorldController.h"
#include "WorldIPTVCatalogSnapshot.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

const QStringList kQueries = {QStringLiteral("k"), QStringLiteral("ka"), QStringLiteral("kana"),
                              QStringLiteral("kanal"), QStringLiteral("kanl habre")};
constexpr int kProfiles = 10;
constexpr int kChannelsPerProfile = 2000;

std::optional<QStringList> readNames(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    QStringList names;
    while (!file.atEnd() && names.size() < kProfiles * kChannelsPerProfile) {
        const QString name = QString::fromUtf8(file.readLine()).trimmed();
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

TVLibrarySnapshot tenProfiles(const QStringList &names)
{
    TVLibrarySnapshot snapshot = nimbOfflineLibrary({});
    const TVProfile model = snapshot.profiles.first();
    snapshot.profiles.clear();
    for (int p = 0; p < kProfiles; ++p) {
        TVProfile profile = model;
        profile.id = p == 0 ? model.id : QUuid::createUuid();
        profile.name = QStringLiteral("Profile %1").arg(p + 1);
        for (int i = p * kChannelsPerProfile; i < std::min<int>(names.size(), (p + 1) * kChannelsPerProfile); ++i)
            profile.channels.append(TVChannel::make({.id = QUuid::createUuid(),
                                                     .name = names.at(i),
                                                     .sourceKind = TVChannelSourceKind::iptvStream,
                                                     .queryOrURL = QStringLiteral("http://127.0.0.1:9/live/%1.m3u8").arg(i)}));
        snapshot.profiles.append(TVProfile::make(profile));
    }
    return snapshot;
}

int makeLogos(const QString &folder, int count)
{
    QDir().mkpath(folder);
    static constexpr QSize sizes[] = {{128, 128}, {256, 256}, {400, 225}, {512, 512}, {1024, 576}, {300, 600}};
    for (int index = 0; index < count; ++index) {
        QRandomGenerator random(quint32(index) * 2654435761u);
        const QSize size = sizes[index % std::size(sizes)];
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(0, 0, size.width(), size.height());
        gradient.setColorAt(0, QColor::fromHsv(int(random.bounded(360)), 200, 230));
        gradient.setColorAt(1, QColor::fromHsv(int(random.bounded(360)), 180, 120));
        painter.setBrush(gradient);
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(QPointF(0, 0), size).adjusted(4, 4, -4, -4), 18, 18);
        painter.setPen(Qt::white);
        QFont font;
        font.setPixelSize(size.height() / 3);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, QStringLiteral("TV%1").arg(index % 100));
        painter.end();
        const bool jpeg = index % 3 == 2;
        const QString path = folder + QStringLiteral("/logo-%1.%2").arg(index).arg(jpeg ? "jpg" : "png");
        if (!(jpeg ? image.convertToFormat(QImage::Format_RGB32).save(path, "JPEG", 88) : image.save(path, "PNG")))
            return 1;
    }
    return 0;
}

int loadLogos(const QString &baseURL, const QString &folder)
{
    const QStringList files = QDir(folder).entryList({QStringLiteral("logo-*")}, QDir::Files, QDir::Name);
    TVImageCache cache;
    cache.updateMemoryLimit(TVImageCache::defaultCostLimit);
    int done = 0;
    int failed = 0;
    std::vector<QCoro::Task<void>> loads;
    loads.reserve(size_t(files.size()));
    QElapsedTimer t;
    t.start();
    for (const QString &file : files) {
        loads.push_back([](TVImageCache &cache, QString address, int &done, int &failed) -> QCoro::Task<void> {
            const QImage image = co_await cache.loadImage(address, 144);
            if (image.isNull() || std::max(image.width(), image.height()) > 144)
                ++failed;
            ++done;
        }(cache, baseURL + u'/' + file, done, failed));
    }
    if (!benchWaitFor([&] { return done == files.size(); }, 600))
        return 1;
    std::printf("logos  %lld  %.1f  %d\n", static_cast<long long>(files.size()), double(t.nsecsElapsed()) / 1e6,
                failed);
    return failed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    benchUseScratchHome(dir);
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("--make-logos"))
        return makeLogos(args.at(2), args.at(3).toInt());
    if (args.size() == 4 && args.at(1) == QLatin1String("--load-logos"))
        return loadLogos(args.at(2), args.at(3));

    QString namesPath, catalogPath, dumpPath;
    int runs = 30;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--names") && i + 1 < args.size())
            namesPath = args.at(++i);
        else if (a == QLatin1String("--catalog") && i + 1 < args.size())
            catalogPath = args.at(++i);
        else if (a == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args.at(++i).toInt());
        else if (a == QLatin1String("--dump-names") && i + 1 < args.size())
            dumpPath = args.at(++i);
    }
    const std::optional<QStringList> names = readNames(namesPath);
    if (!names) {
        std::fprintf(stderr, "bench_quick_jump: unreadable --names\n");
        return 2;
    }
    if (!dumpPath.isEmpty()) {
        const auto catalog = WorldIPTVCatalogSnapshot::decodeFile(catalogPath);
        QFile file(dumpPath);
        if (!catalog || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 2;
        for (const QString &name : *names)
            file.write(name.toUtf8() + '\n');
        for (const WorldIPTVChannel &channel : catalog->channels)
            file.write(channel.name.toUtf8() + '\n');
        return 0;
    }

    const QString scratch = dir.filePath(QStringLiteral("scratch"));
    if (!benchPlaceWorldCache(catalogPath, scratch)) {
        std::fprintf(stderr, "bench_quick_jump: unreadable --catalog\n");
        return 2;
    }
    const QString library = scratch + QStringLiteral("/library.json");
    nimbWriteLibrary(library, tenProfiles(*names));
    NimbViewModelServices services(library, scratch);
    NimbTVViewModel &vm = *services.makeViewModel();
    vm.storeLanguage(NimbLanguage::en);
    int indexes = 0;
    QObject::connect(&vm, &NimbTVViewModel::quickJumpSearchIndexChanged, [&indexes] { ++indexes; });
    vm.world()->loadCachedWorldCatalogSilently();
    if (!benchWaitFor([&] { return vm.world()->worldCatalog().has_value(); }, 120)) {
        std::fprintf(stderr, "bench_quick_jump: the catalog did not load\n");
        return 1;
    }
    // The index over the catalog comes a moment later, built on a worker.
    QElapsedTimer building;
    building.start();
    const int before = indexes;
    if (!benchWaitFor([&] { return indexes > before; }, 120)) {
        std::fprintf(stderr, "bench_quick_jump: the palette's index was not built\n");
        return 1;
    }
    const double indexMs = double(building.nsecsElapsed()) / 1e6;
    QuickJumpUIState ui;
    QElapsedTimer opening;
    opening.start();
    ui.setViewModel(&vm); // what opening the palette does
    const double openMs = double(opening.nsecsElapsed()) / 1e6;
    QAbstractItemModel &rows = *ui.results();
    qsizetype profileChannels = 0;
    for (const TVProfile &profile : vm.library()->profiles())
        profileChannels += profile.channels.size();
    std::printf("profiles: %lld with %lld channels, catalog: %lld channels\n",
        static_cast<long long>(vm.library()->profiles().size()), static_cast<long long>(profileChannels),
        static_cast<long long>(vm.world()->worldCatalog()->channels.size()));

    std::printf("index built in the background (after a 400 ms quiet period): %.1f ms\n", indexMs);
    std::printf("palette opened: %.1f ms\n", openMs);
    const auto cases = benchTypeQueries(
        kQueries, runs, [&] { ui.setQuery(QString()); }, [&](const QString &q) { ui.setQuery(q); },
        [&] { return benchReadRows(rows); }, [&] { return qsizetype(rows.rowCount()); });
    benchPrintQueryCases("quick-jump", cases);
    services.tearDownViewModel();
    return 0;
}
