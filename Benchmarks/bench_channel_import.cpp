// Channel import at its largest: a playlist import reads up to 2,000 entries and
// checks each against the profile's channels (and those it added before). The
// cases merge 2,000 entries into profiles of 0, 2,000 and 20,000 channels, with
// no overlap and with every entry already present, and time the whole path from
// playlist bytes to merged list (TVPlaylistImport, as a pasted or downloaded list
// takes it).

#include "TVChannelImport.h"
#include "TVM3UParser.h"
#include "TVPlaylistImport.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QString>

namespace {

QList<IPTVChannelEntry> makeEntries(int count, int offset)
{
    QList<IPTVChannelEntry> entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int n = offset + i;
        entries << IPTVChannelEntry(QStringLiteral("Channel %1").arg(n),
                                    QUrl(QStringLiteral("http://127.0.0.1:9/live/%1/index.m3u8").arg(n)),
                                    QStringLiteral("Group %1").arg(n % 40), std::nullopt,
                                    QStringLiteral("ch%1.tv").arg(n), QStringLiteral("TR"), {});
    }
    return entries;
}

QList<TVChannel> makeProfile(int count)
{
    return TVChannelImport::mergePlaylist({}, makeEntries(count, 0), QDateTime::currentDateTimeUtc(), count).channels;
}

// range(0): channels already in the profile; range(1): 1 = the entries are those channels.
void BM_MergePlaylist(benchmark::State &state)
{
    const int existing = int(state.range(0));
    const bool overlapping = state.range(1) == 1;
    const QList<TVChannel> profile = makeProfile(existing);
    const QList<IPTVChannelEntry> entries = makeEntries(2000, overlapping ? 0 : existing);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto _ : state) {
        TVChannelImport::PlaylistMerge merge = TVChannelImport::mergePlaylist(profile, entries, now);
        benchmark::DoNotOptimize(merge.added);
    }
    state.SetItemsProcessed(state.iterations() * entries.size());
}
BENCHMARK(BM_MergePlaylist)
    ->Args({0, 0})
    ->Args({2000, 0})
    ->Args({2000, 1})
    ->Args({20000, 0})
    ->Unit(benchmark::kMillisecond);

void BM_PlaylistBytesToChannels(benchmark::State &state)
{
    QByteArray bytes = "#EXTM3U\n";
    for (int i = 0; i < 2000; ++i)
        bytes += QStringLiteral("#EXTINF:-1 tvg-id=\"ch%1.tv\" group-title=\"Group %2\",Channel %1\n"
                                "http://127.0.0.1:9/live/%1/index.m3u8\n")
                     .arg(i)
                     .arg(i % 40)
                     .toUtf8();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto _ : state) {
        const TVPlaylistRead read = TVPlaylistImport::readBytesNow(bytes);
        TVPlaylistImportResult result = TVPlaylistImport::merge({}, read, now);
        benchmark::DoNotOptimize(result.merge.added);
    }
}
BENCHMARK(BM_PlaylistBytesToChannels)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
