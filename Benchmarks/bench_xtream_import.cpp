// An Xtream server's live channels imported into a profile, from the two
// player_api replies to the merged channel list: the replies are read into
// entries and each entry is checked against the profile's channels (and those
// the import added before it) through a hash set, so the time grows with the
// channels on both sides, not with their product.
// The names, groups, logos and guide ids are those of gen_corpora.py's
// playlist_50k.m3u (the first channels make the profile, the next ones the
// server's streams); bench-corpora beside this program is written once when
// NIMB_BENCH_DIR names no folder.
//   BM_XtreamImport/existing/incoming/again
//     existing: channels already in the profile; incoming: streams on the
//     server; again 1: the profile holds the server's streams already (a
//     second import, which adds nothing).
// Items are the incoming streams: items/s that stays level from 2,000 into
// 5,000 up to 8,000 into 20,000 shows the linear growth.

#include "TVChannelImport.h"
#include "TVM3UParser.h"
#include "XtreamAndXMLTVService.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cstdio>
#include <cstdlib>

namespace {

const QString kServer = QStringLiteral("http://127.0.0.1:9");
const QString kUser = QStringLiteral("viewer");
const QString kPassword = QStringLiteral("secret");

const QList<IPTVChannelEntry> &corpusEntries()
{
    static const QList<IPTVChannelEntry> entries = [] {
        QString folder = qEnvironmentVariable("NIMB_BENCH_DIR");
        if (folder.isEmpty()) {
            folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench-corpora"));
            if (!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("playlist_50k.m3u")))
                && QProcess::execute(QStringLiteral("python3"), { QStringLiteral(NIMB_CORPORA_SCRIPT), folder }) != 0) {
                std::fprintf(stderr, "gen_corpora.py failed\n");
                std::exit(2);
            }
        }
        QFile file(QDir(folder).filePath(QStringLiteral("playlist_50k.m3u")));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "playlist_50k.m3u not found in %s\n", qPrintable(folder));
            std::exit(2);
        }
        return TVM3UParser::parse(QString::fromUtf8(file.readAll()));
    }();
    return entries;
}

// The get_live_categories and get_live_streams replies for entries [from, from + count).
std::pair<QByteArray, QByteArray> playerAPIReplies(qsizetype from, qsizetype count)
{
    QHash<QString, int> categoryIDs;
    QJsonArray categories;
    QJsonArray streams;
    const QList<IPTVChannelEntry> &entries = corpusEntries();
    for (qsizetype i = from; i < from + count; ++i) {
        const IPTVChannelEntry &entry = entries.at(i);
        int category = categoryIDs.value(entry.groupTitle, -1);
        if (category < 0) {
            category = int(categoryIDs.size()) + 1;
            categoryIDs.insert(entry.groupTitle, category);
            categories.append(QJsonObject { { QStringLiteral("category_id"), QString::number(category) },
                { QStringLiteral("category_name"), entry.groupTitle } });
        }
        streams.append(
            QJsonObject { { QStringLiteral("stream_id"), qint64(100000 + i) }, { QStringLiteral("name"), entry.name },
                { QStringLiteral("stream_icon"), entry.logoURLString.value_or(QString()) },
                { QStringLiteral("epg_channel_id"), entry.tvgID.value_or(QString()) },
                { QStringLiteral("category_id"), QString::number(category) } });
    }
    return { QJsonDocument(categories).toJson(QJsonDocument::Compact),
        QJsonDocument(streams).toJson(QJsonDocument::Compact) };
}

QList<IPTVChannelEntry> readReplies(const std::pair<QByteArray, QByteArray> &replies, int limit)
{
    return XtreamAndXMLTVService::parseXtreamLiveJSON(replies.first, replies.second, kServer, kUser, kPassword, limit);
}

void BM_XtreamImport(benchmark::State &state)
{
    const qsizetype existing = state.range(0);
    const qsizetype incoming = state.range(1);
    const bool again = state.range(2) == 1;
    if (corpusEntries().size() < existing + incoming) {
        state.SkipWithError("the corpus has too few entries");
        return;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto replies = playerAPIReplies(existing, incoming);
    QList<TVChannel> profile
        = TVChannelImport::mergePlaylist({}, corpusEntries().mid(0, existing), now, int(existing)).channels;
    if (again)
        profile
            = TVChannelImport::mergePlaylist(profile, readReplies(replies, int(incoming)), now, int(incoming)).channels;
    qsizetype added = 0;
    for (auto _ : state) {
        const QList<IPTVChannelEntry> entries = readReplies(replies, int(incoming));
        TVChannelImport::PlaylistMerge merge = TVChannelImport::mergePlaylist(profile, entries, now, int(incoming));
        added = merge.added;
        benchmark::DoNotOptimize(merge.channels.data());
    }
    if (added != (again ? 0 : incoming))
        state.SkipWithError("the import added an unexpected number of channels");
    state.SetItemsProcessed(state.iterations() * incoming);
    state.counters["added"] = double(added);
}
BENCHMARK(BM_XtreamImport)
    ->Args({ 5000, 2000, 0 })
    ->Args({ 5000, 2000, 1 })
    ->Args({ 10000, 4000, 0 })
    ->Args({ 20000, 8000, 0 })
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
