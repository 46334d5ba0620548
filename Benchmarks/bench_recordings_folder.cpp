// Listing a large recordings folder: 5,000 recordings (mixed extensions and
// time-stamped names) among 1,000 other entries (".part" files, notes, hidden
// files), as the recordings tab does on every refresh. Also the title rule on
// its own. Goal: a refresh of 5,000 recordings well under 100 ms, so it can run
// on the GUI thread's behalf in a worker without the list lagging.

#include "TVRecordedFile.h"
#include "TVRecorderService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kRecordings = 5000;
constexpr int kOtherEntries = 1000;

std::unique_ptr<QTemporaryDir> g_dir;

void makeFolder()
{
    if (g_dir)
        return;
    g_dir = std::make_unique<QTemporaryDir>();
    const char *extensions[] = {"mp4", "mkv", "ts", "mov"};
    const QByteArray payload(64, 'x');
    for (int i = 0; i < kRecordings; ++i) {
        QFile file(g_dir->filePath(QStringLiteral("Channel %1-20240131-%2.%3")
                                       .arg(i % 97)
                                       .arg(100000 + i)
                                       .arg(QLatin1String(extensions[i % 4]))));
        if (file.open(QIODevice::WriteOnly))
            file.write(payload);
    }
    for (int i = 0; i < kOtherEntries; ++i) {
        const QString name = i % 3 == 0   ? QStringLiteral("Live %1.mp4.part").arg(i)
                             : i % 3 == 1 ? QStringLiteral("notes %1.txt").arg(i)
                                          : QStringLiteral(".hidden %1.mp4").arg(i);
        QFile file(g_dir->filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(payload);
    }
}

void BM_ScanRecordings(benchmark::State &state)
{
    makeFolder();
    const QUrl folder = QUrl::fromLocalFile(g_dir->path());
    qsizetype listed = 0;
    for (auto _ : state) {
        const QList<TVRecordedFile> files = TVRecorderService::scanRecordings(folder);
        listed = files.size();
        benchmark::DoNotOptimize(files.constData());
    }
    if (listed != kRecordings)
        state.SkipWithError("the listing did not find every recording");
    state.counters["files"] = double(listed);
    state.SetItemsProcessed(state.iterations() * listed);
}
BENCHMARK(BM_ScanRecordings)->Unit(benchmark::kMillisecond);

void BM_PrettyTitle(benchmark::State &state)
{
    const QStringList names = {QStringLiteral("Haber Kanalı 24-20240131-235959"), QStringLiteral("Evening film"),
                               QStringLiteral("News-20240131T235959"),
                               QStringLiteral("قناة-٢٠٢٤٠١٣١-٢٣٥٩٥٩")};
    for (auto _ : state) {
        for (const QString &name : names)
            benchmark::DoNotOptimize(TVRecordedFile::prettyTitle(name));
    }
    state.SetItemsProcessed(state.iterations() * names.size());
}
BENCHMARK(BM_PrettyTitle);

} // namespace

BENCHMARK_MAIN();
