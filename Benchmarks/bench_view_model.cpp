// The view model's per-tick and per-tune bookkeeping on real services (no
// playback): what runs five times a second and on every channel change.
//   BM_TickSteady         a playback tick that changes nothing (the common case:
//                         3000 cues, 60 chapters, 20 SponsorBlock segments);
//   BM_TickMoving         ticks walking through the cues 0.2 s apart (writes when
//                         the shown cue or chapter changes);
//   BM_WriteBackProfile/n the active-profile write-back done by every tune
//                         (copy, renumber, store, debounced save) with n channels;
//   BM_LibrarySnapshot/n  building the capped library snapshot with n channels;
//   BM_ZapLibrary         a channel-up on a library of 10 profiles of 2,000
//                         channels, one zap every 300 ms: zap_us is the wall
//                         time of the zap call and the events it posts (the
//                         view model's tune up to where the player would load:
//                         the channels are topics and no yt-dlp is there, as in
//                         the tests, so no pipeline starts), zap_cpu_us the
//                         window thread's CPU time in it; thread_cpu_us is the
//                         window thread's CPU time over the zap and the 300 ms
//                         after it (the deferred save included). Per zap.

#include "NimbViewModelServices.h"
#include "TVStageController.h"
#include "TVLibraryController.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <time.h>

#include <memory>

namespace {

QTemporaryDir *g_dir = nullptr;

TVChannel makeChannel(int i)
{
    QList<TVProgram> programs;
    for (int p = 0; p < 16; ++p) {
        TVProgram program;
        program.id = QStringLiteral("v%1_%2").arg(i).arg(p);
        program.title = QStringLiteral("Programme %1").arg(p);
        program.durationSeconds = 600;
        programs.append(TVProgram::make(program));
    }
    return TVChannel::make({.id = QUuid::createUuid(), .name = QStringLiteral("Channel %1").arg(i),
                            .queryOrURL = QStringLiteral("topic %1").arg(i), .programs = programs});
}

// The real services and a view model over a library of `channelCount` channels.
struct Services : NimbViewModelServices
{
    explicit Services(int channelCount)
        : NimbViewModelServices(seededLibrary(channelCount), g_dir->path())
    {
        makeViewModel();
    }

    static QString seededLibrary(int channelCount)
    {
        const QString path = g_dir->filePath(QStringLiteral("lib%1/library.json").arg(channelCount));
        QList<TVChannel> channels;
        for (int i = 0; i < channelCount; ++i)
            channels.append(makeChannel(i));
        nimbWriteLibrary(path, nimbOfflineLibrary(channels));
        return path;
    }
};

void fillOverlays(NimbTVViewModel &vm)
{
    QList<TVSubtitleCue> cues;
    for (int i = 0; i < 3000; ++i)
        cues.append(TVSubtitleCue{i, i * 1.0, i * 1.0 + 0.8, QStringLiteral("line %1").arg(i)});
    vm.stage()->setPrimarySubtitleCues(cues);
    QList<TVChapter> chapters;
    for (int i = 0; i < 60; ++i)
        chapters.append(TVChapter::make(QStringLiteral("Chapter %1").arg(i), i * 50.0, i * 50.0 + 49.0));
    vm.stage()->setActiveChapters(chapters);
    QList<SponsorSegment> segments;
    for (int i = 0; i < 20; ++i)
        segments.append(SponsorSegment{QStringLiteral("s%1").arg(i), QStringLiteral("sponsor"), 5000.0 + i * 10,
                                       5005.0 + i * 10});
    vm.stage()->setSponsorSegments(segments);
}

void BM_TickSteady(benchmark::State &state)
{
    Services services(10);
    fillOverlays(*services.vm);
    TVSlotPlayer *slot = services.vm->stage()->primarySlot();
    slot->onTimeTick(0, 1500.1);
    for (auto _ : state)
        slot->onTimeTick(0, 1500.2);
}
BENCHMARK(BM_TickSteady)->Unit(benchmark::kMicrosecond);

void BM_TickMoving(benchmark::State &state)
{
    Services services(10);
    fillOverlays(*services.vm);
    TVSlotPlayer *slot = services.vm->stage()->primarySlot();
    double position = 0;
    for (auto _ : state) {
        slot->onTimeTick(0, position);
        position += 0.2;
        if (position > 2900)
            position = 0;
    }
}
BENCHMARK(BM_TickMoving)->Unit(benchmark::kMicrosecond);

void BM_WriteBackProfile(benchmark::State &state)
{
    Services services(int(state.range(0)));
    NimbTVViewModel &vm = *services.vm;
    const QList<TVChannel> channels = vm.library()->channels();
    qsizetype next = 0;
    for (auto _ : state) {
        const QUuid id = channels.at(next++ % channels.size()).id;
        vm.library()->writeBackActiveProfile([&](TVProfile &profile) {
            profile.lastChannelID = profile.activeChannelID;
            profile.activeChannelID = id;
        });
    }
}
BENCHMARK(BM_WriteBackProfile)->Arg(50)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_LibrarySnapshot(benchmark::State &state)
{
    Services services(int(state.range(0)));
    for (auto _ : state) {
        TVLibrarySnapshot snapshot = services.vm->library()->makeLibrarySnapshot();
        benchmark::DoNotOptimize(snapshot);
    }
}
BENCHMARK(BM_LibrarySnapshot)->Arg(50)->Arg(500)->Unit(benchmark::kMicrosecond);

double threadCpuMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

// Runs the event loop for `ms` (timers included).
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Ten profiles of 2,000 channels, each with the one programme an import
// gives it; the first profile is active.
QString zapLibrary()
{
    const QString path = g_dir->filePath(QStringLiteral("zap/library.json"));
    TVLibrarySnapshot snapshot = nimbOfflineLibrary({});
    snapshot.profiles.clear();
    for (int p = 0; p < 10; ++p) {
        QList<TVChannel> channels;
        channels.reserve(2000);
        for (int i = 0; i < 2000; ++i) {
            TVProgram program;
            program.id = QStringLiteral("p%1c%2").arg(p).arg(i);
            program.title = QStringLiteral("Programme %1").arg(i);
            program.durationSeconds = 600;
            channels.append(TVChannel::make({.id = QUuid::createUuid(),
                                             .name = QStringLiteral("Channel %1.%2").arg(p).arg(i),
                                             .queryOrURL = QStringLiteral("topic %1 %2").arg(p).arg(i),
                                             .programs = {TVProgram::make(program)}}));
        }
        TVProfile profile;
        profile.id = QUuid::createUuid();
        profile.name = QStringLiteral("Profile %1").arg(p);
        profile.channels = channels;
        snapshot.profiles.append(TVProfile::make(profile));
    }
    snapshot.activeProfileID = snapshot.profiles.first().id;
    nimbWriteLibrary(path, snapshot);
    return path;
}

void BM_ZapLibrary(benchmark::State &state)
{
    NimbViewModelServices services(zapLibrary(), g_dir->path());
    NimbTVViewModel &vm = *services.makeViewModel();
    settle(600); // start-up work (indexes, first timers)
    double zapUs = 0;
    double zapCpuUs = 0;
    double cpuUs = 0;
    for (auto _ : state) {
        const double cpuStart = threadCpuMicroseconds();
        QElapsedTimer wall;
        wall.start();
        vm.stage()->zapChannel(1);
        QCoreApplication::processEvents();
        const double elapsed = double(wall.nsecsElapsed()) / 1e3;
        zapCpuUs += threadCpuMicroseconds() - cpuStart;
        settle(300);
        zapUs += elapsed;
        cpuUs += threadCpuMicroseconds() - cpuStart;
        state.SetIterationTime(elapsed / 1e6);
    }
    const double n = double(state.iterations());
    state.counters["zap_us"] = zapUs / n;
    state.counters["zap_cpu_us"] = zapCpuUs / n;
    state.counters["thread_cpu_us"] = cpuUs / n;
}
BENCHMARK(BM_ZapLibrary)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    g_dir = &dir;
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(name, dir.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    gst_init(nullptr, nullptr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
