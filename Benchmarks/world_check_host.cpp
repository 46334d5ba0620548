// The world tab's Verify (the visible-channel check) beside curl on the same
// addresses. One loopback server of the tests serves the catalog and 36 channel
// addresses in turn live (an HLS playlist), gone (404) and hanging (never
// answers). Each round times, on the wall clock:
//   nimbtv  the real view model's verifyVisibleWorldChannelsHealth over the 36
//           listed channels (eight in flight, 4.5 s per probe), from the call
//           until the check reports itself done;
//   curl    xargs -P8 -n1 curl -s -o /dev/null -r 0-1023 -m 4.5 over the same 36
//           addresses in the same order, the whole pipeline.
// The sides alternate round by round (ROUNDS, default 5). Printed: every
// round's two times, then the medians and nimbtv / curl. Aim: the ratio within
// 1.2; the program exits with status 1 when it is missed.
//
//   world_check_host [--rounds N]      (Benchmarks/bench_world_check.sh builds and runs it)

#include "BenchHostSupport.h"
#include "NimbLoopbackHttpServer.h"
#include "NimbViewModelServices.h"
#include "TVWorldController.h"
#include "WorldIPTVCatalogSnapshot.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kChannels = 36;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    benchUseScratchHome(dir);
    QGuiApplication app(argc, argv);
    int rounds = qEnvironmentVariableIntValue("ROUNDS") > 0 ? qEnvironmentVariableIntValue("ROUNDS") : 5;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i)
        if (args.at(i) == QLatin1String("--rounds"))
            rounds = std::max(1, args.at(i + 1).toInt());

    NimbLoopbackHttpServer server;
    if (!server.listen()) {
        std::fprintf(stderr, "world_check_host: the loopback server did not start\n");
        return 2;
    }
    WorldIPTVCatalogSnapshot catalog;
    catalog.schemaVersion = 2;
    catalog.catalogVersion = QStringLiteral("bench");
    catalog.fetchedAt = QDateTime::currentDateTimeUtc();
    catalog.countries << WorldIPTVCountry::make(QStringLiteral("GB"), QStringLiteral("United Kingdom"), {}, {}, kChannels);
    QStringList addresses;
    for (int i = 0; i < kChannels; ++i) {
        const char *kinds[] = {"live", "gone", "hang"};
        const QString path = QStringLiteral("/%1/%2.m3u8").arg(QLatin1String(kinds[i % 3])).arg(i);
        switch (i % 3) {
        case 0:
            server.route(path, NimbLoopbackHttpServer::Response::ok(
                                   "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\nseg0.ts\n",
                                   "application/vnd.apple.mpegurl"));
            break;
        case 1:
            server.route(path, NimbLoopbackHttpServer::Response::withStatus(404, "gone"));
            break;
        default: {
            NimbLoopbackHttpServer::Response silent;
            silent.neverAnswer = true;
            server.route(path, silent);
        }
        }
        addresses << server.url(path).toString();
        WorldIPTVStream stream;
        stream.url = addresses.last();
        catalog.channels << WorldIPTVChannel::make(QStringLiteral("c%1.gb").arg(i, 2, 10, QLatin1Char('0')),
                                                   QStringLiteral("Channel %1").arg(i, 2, 10, QLatin1Char('0')), {},
                                                   QStringLiteral("GB"), {}, std::nullopt, std::nullopt, {stream},
                                                   std::nullopt, std::nullopt, std::nullopt, false, std::nullopt,
                                                   std::nullopt);
    }
    server.route(QStringLiteral("/catalog.json"),
                 NimbLoopbackHttpServer::Response::ok(QJsonDocument(catalog.toJson()).toJson(QJsonDocument::Compact),
                                                      "application/json"));
    qputenv("QUENVARIS_TV_CATALOG_URL", server.url(QStringLiteral("/catalog.json")).toString().toUtf8());
    const QString list = dir.filePath(QStringLiteral("addresses.txt"));
    {
        QFile file(list);
        if (!file.open(QIODevice::WriteOnly))
            return 2;
        file.write(addresses.join(QLatin1Char('\n')).toUtf8() + '\n');
    }

    const QString library = dir.filePath(QStringLiteral("library/library.json"));
    nimbWriteLibrary(library, nimbOfflineLibrary({}));
    NimbViewModelServices services(library, dir.filePath(QStringLiteral("scratch")));
    NimbTVViewModel &vm = *services.makeViewModel();
    vm.storeLanguage(NimbLanguage::en);
    vm.world()->syncAllChannelsFromQuenvaris(true, false);
    if (!benchWaitFor([&] { return vm.world()->worldCatalog().has_value() && !vm.world()->isLoadingWorldCatalog(); }, 60)) {
        std::fprintf(stderr, "world_check_host: the catalog did not load\n");
        return 1;
    }
    vm.world()->selectWorldCountry(std::nullopt);
    if (vm.world()->worldFilteredCache().size() != kChannels) {
        std::fprintf(stderr, "world_check_host: %lld channels listed, not %d\n",
                     static_cast<long long>(vm.world()->worldFilteredCache().size()), kChannels);
        return 1;
    }

    std::vector<double> ours, theirs;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer t;
        t.start();
        vm.world()->verifyVisibleWorldChannelsHealth(kChannels);
        if (!benchWaitFor([&] { return !vm.world()->isCheckingVisibleWorldHealth(); }, 120)) {
            std::fprintf(stderr, "world_check_host: the check did not end\n");
            return 1;
        }
        ours.push_back(double(t.nsecsElapsed()) / 1e6);

        QProcess curl;
        curl.setStandardInputFile(list);
        curl.setStandardOutputFile(QProcess::nullDevice());
        t.restart();
        curl.start(QStringLiteral("xargs"), {QStringLiteral("-P8"), QStringLiteral("-n1"), QStringLiteral("curl"),
                                             QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                             QStringLiteral("-r"), QStringLiteral("0-1023"), QStringLiteral("-m"),
                                             QStringLiteral("4.5")});
        if (!benchWaitFor([&] { return curl.state() == QProcess::NotRunning; }, 120)) {
            std::fprintf(stderr, "world_check_host: curl did not end\n");
            return 1;
        }
        theirs.push_back(double(t.nsecsElapsed()) / 1e6);
        std::printf("round %d: nimbtv %.0f ms, curl %.0f ms\n", round + 1, ours.back(), theirs.back());
        std::fflush(stdout);
    }
    const double a = median(ours), b = median(theirs);
    // The last round's verdicts: the check's local ones, by channel id.
    int healthy = 0, dead = 0;
    for (const WorldIPTVChannel &channel : vm.world()->worldCatalog()->channels) {
        const TVChannelHealthStatus status = vm.world()->worldLocalHealthOverrides().value(channel.id);
        healthy += status == TVChannelHealthStatus::healthy ? 1 : 0;
        dead += status == TVChannelHealthStatus::dead ? 1 : 0;
    }
    std::printf("\n== visible check of %d loopback channels (live, 404, hanging), medians of %d rounds\n", kChannels,
                rounds);
    std::printf("nimbtv %.0f ms   curl (xargs -P8) %.0f ms   nimbtv/curl %.2f   (verdicts: %d live, %d dead)\n", a,
                b, a / b, healthy, dead);
    services.tearDownViewModel();
    if (a / b > 1.2) {
        std::fprintf(stderr, "AIM MISSED: the check took %.2fx curl's wall time (aim <= 1.2x)\n", a / b);
        return 1;
    }
    return 0;
}
