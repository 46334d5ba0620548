// The sync-folder copy of a large library: 10 profiles of 2,000 channels each
// (the first 20,000 entries of gen_corpora.py's playlist_50k.m3u), written by
// the view model's serial sync writer, beside `jq -S .` writing the same JSON
// document (jq's process start is part of its figure; the writer is a
// long-lived object, as in the application).
//
// 1. One write, 5 interleaved runs per side: medians and the ratio.
// 2. 100 save requests spread over one second (one every 10 ms), as a burst of
//    edits produces: how many files the writer actually writes.
// Aim: at most 3 writes for the burst, and one write within 1.5 x jq's time.
// Exits 1 when it is missed.
// Usage: bench_sync_folder <folder holding playlist_50k.m3u>
//   (made with: python3 ../shared/bench/gen_corpora.py <folder>)
#include "NimbTVBundleDocument.h"
#include "TVM3UParser.h"
#include "TVSyncFolderWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <corpora folder>\n", argv[0]);
        return 2;
    }
    QFile m3u(QString::fromLocal8Bit(argv[1]) + QStringLiteral("/playlist_50k.m3u"));
    if (!m3u.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "playlist_50k.m3u not found\n");
        return 2;
    }
    const QList<IPTVChannelEntry> entries = TVM3UParser::parse(QString::fromUtf8(m3u.readAll()));
    if (entries.size() < 20000) {
        std::fprintf(stderr, "need 20000 entries, got %lld\n", qlonglong(entries.size()));
        return 2;
    }
    QList<TVProfile> profiles;
    for (int p = 0; p < 10; ++p) {
        TVProfile profile;
        profile.id = QUuid::createUuid();
        profile.name = QStringLiteral("Profile %1").arg(p + 1);
        for (int i = 0; i < 2000; ++i) {
            const IPTVChannelEntry &e = entries.at(p * 2000 + i);
            profile.channels.append(TVChannel::make({.id = QUuid::createUuid(), .name = e.name,
                                                     .sourceKind = TVChannelSourceKind::iptvStream,
                                                     .queryOrURL = e.streamURL().toString(),
                                                     .categoryGroup = e.groupTitle}));
        }
        profiles.append(TVProfile::make(profile));
    }
    const NimbTVBundleDocument document = NimbTVBundleDocument::forExport(profiles, {}, {});

    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("input.json"));
    {
        QFile f(input);
        f.open(QIODevice::WriteOnly);
        f.write(document.encodeJSON());
    }
    const QString ours = dir.filePath(QStringLiteral("sync/NimbTV-Sync.nimbtv"));
    const QString theirs = dir.filePath(QStringLiteral("jq.json"));

    TVSyncFolderWriter writer;
    QList<double> oursMs, jqMs;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        writer.request(ours, document);
        writer.waitForIdle();
        oursMs.append(t.nsecsElapsed() / 1e6);

        t.restart();
        QProcess jq;
        jq.setStandardOutputFile(theirs);
        jq.start(QStringLiteral("jq"), {QStringLiteral("-S"), QStringLiteral("."), input});
        jq.waitForFinished(-1);
        jqMs.append(t.nsecsElapsed() / 1e6);
        if (jq.exitCode() != 0) {
            std::fprintf(stderr, "jq failed\n");
            return 2;
        }
    }
    const double oursMedian = median(oursMs), jqMedian = median(jqMs);
    std::printf("one write of %lld bytes: ours %.1f ms, jq -S . %.1f ms (medians of 5), ratio %.2f\n",
                qlonglong(QFileInfo(ours).size()), oursMedian, jqMedian, oursMedian / jqMedian);

    const int before = writer.writeCount();
    QElapsedTimer burst;
    burst.start();
    for (int i = 0; i < 100; ++i) {
        writer.request(ours, document);
        const qint64 next = (i + 1) * 10;
        if (burst.elapsed() < next)
            QThread::msleep(ulong(next - burst.elapsed()));
    }
    writer.waitForIdle();
    const int writes = writer.writeCount() - before;
    std::printf("100 saves over %.2f s: %d writes\n", burst.nsecsElapsed() / 1e9, writes);

    const bool met = writes <= 3 && oursMedian <= 1.5 * jqMedian;
    std::printf("aim (at most 3 writes, one write within 1.5 x jq): %s\n", met ? "met" : "MISSED");
    return met ? 0 : 1;
}
