// Release-feed parsing at realistic and at the largest accepted sizes, and the
// Ed25519 check of a release statement.

#include "NimbTVUpdateSignature.h"
#include "TVReleaseFeed.h"

#include <benchmark/benchmark.h>

namespace {

// Builds the feed as one string, oldest item first: both the version and the build number rise
// with i, so the newest release is the last item.
QByteArray feedWithItems(int count)
{
    QByteArray feed = "<rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel>";
    for (int i = 0; i < count; ++i) {
        // The last digit carries at ten, so i = 123 gives 1.12.3 with sparkle:version 123, and no
        // two items share a version.
        const QByteArray v = "1." + QByteArray::number(i / 10) + "." + QByteArray::number(i % 10);
        feed += "<item><title>NimbTV " + v + "</title><pubDate>Mon, 02 Mar 2026 10:00:00 +0000</pubDate>"
                "<description><![CDATA[<ul><li>Fixes</li></ul>]]></description>"
                "<enclosure url=\"https://updates.example/NimbTV-" + v + ".AppImage\" sparkle:shortVersionString=\""
            + v + "\" sparkle:version=\"" + QByteArray::number(i) + "\"/></item>";
    }
    return feed + "</channel></rss>";
}

void BM_LatestCompatibleRelease(benchmark::State &state)
{
    // Built before the loop so that only the parser is timed, not the string building.
    const QByteArray feed = feedWithItems(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(NimbTVAppcastParser::latestCompatibleRelease(feed, NimbTVDistribution{QStringLiteral("debian"), QStringLiteral("12")}));
    state.SetBytesProcessed(state.iterations() * feed.size());
}
// Each Arg is an item count read through state.range(0); 15000 items end at version 1.1499.9.
BENCHMARK(BM_LatestCompatibleRelease)->Arg(20)->Arg(2000)->Arg(15000);

void BM_VerifyReleaseStatement(benchmark::State &state)
{
    // An Ed25519 signature is 64 bytes long; this filler has that length and is passed as base64
    // text.
    const QByteArray signature = QByteArray(64, '\x11').toBase64();
    const QByteArray digest(64, 'a');
    const QString key = QString::fromLatin1(NimbTVUpdateSignature::builtInPublicKeyBase64);
    for (auto _ : state)
        benchmark::DoNotOptimize(NimbTVUpdateSignature::verifyRelease(QStringLiteral("2.0.0"), digest, signature, key));
}
BENCHMARK(BM_VerifyReleaseStatement);

} // namespace

BENCHMARK_MAIN();
