// The suite views' per-draw work, timed in-process for bench_suite.sh:
//   suite_bench_host checks N   N rounds of the availability questions the
//                          quick-actions strip asks on a draw, each asked afresh
//                          (isCLIAvailable and isInstalled for the memory,
//                          process and system-monitor applications); prints
//                          "checks_us <mean µs per round>"
//   suite_bench_host draws N   N redraws of the strip's state (its groups and
//                          buttons worked out, the answers reused for up to a
//                          second); prints "draws_us <mean µs per draw>"
//   suite_bench_host summary N  N reads of the virtual-memory summary from the
//                          kernel's figures; prints "summary_us <mean µs per read>"
// One warm-up pass runs before the timed ones. The script sets PATH, HOME and
// the XDG folders.

#include "NimbSuiteApp.h"
#include "NimbSuiteQuickActionsUIState.h"
#include "NimbSuiteTelemetryBus.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>

#include <cstdio>

namespace {

int checks()
{
    int found = 0;
    for (NimbSuiteApp app : {NimbSuiteApp::nimbVarro, NimbSuiteApp::nimbSkarn, NimbSuiteApp::nimbTelvo})
        found += int(NimbSuiteApps::isCLIAvailable(app)) + int(NimbSuiteApps::isInstalled(app));
    return found;
}

qint64 summary()
{
    const NimbVirtualMemorySummary s = NimbSuiteTelemetryBus::shared().readVirtualMemorySummary(
        QDateTime::currentDateTimeUtc());
    return s.physicalUsedBytes + s.swapUsedBytes;
}

int draw(NimbSuiteQuickActionsUIState &strip)
{
    strip.refresh();
    return int(strip.chips().size());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    const int runs = args.value(2).toInt();
    const QStringList modes{QStringLiteral("checks"), QStringLiteral("draws"), QStringLiteral("summary")};
    if (!modes.contains(mode) || runs <= 0) {
        std::fprintf(stderr, "usage: bench_suite checks|draws|summary N\n");
        return 2;
    }
    NimbSuiteQuickActionsUIState strip;
    const auto once = [&]() -> qint64 {
        if (mode == modes[0])
            return checks();
        if (mode == modes[1])
            return draw(strip);
        return summary();
    };
    qint64 sink = once();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < runs; ++i)
        sink += once();
    const double micros = double(timer.nsecsElapsed()) / 1000.0 / runs;
    std::printf("%s_us %.2f\n", qPrintable(mode), micros);
    std::fprintf(stderr, "(checksum %lld)\n", static_cast<long long>(sink));
    return 0;
}
