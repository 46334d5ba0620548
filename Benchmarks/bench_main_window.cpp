// The main window's QML: how long the whole window takes to compile and build
// (a cold engine each time, as at application start, and a warm engine that
// reuses its compiled types), and how long one view-model change takes to
// reach the banner and the toast through the bindings. Runs offscreen (the
// window is built, never shown), against a real view model built on the
// engine services over a library in a temporary folder.

#include "NimbTVViewModel.h"
#include "NimbTVViews.h"
#include "NimbViewModelServices.h"
#include "TVChromeUIState.h"
#include "TVVideoSurface.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace {

// The view model on its services, over a library of twelve channels (the
// third active, none ever tuned) written into a temporary folder.
struct BenchViewModel
{
    BenchViewModel()
    {
        QList<TVChannel> channels;
        for (int i = 1; i <= 12; ++i)
            channels << TVChannel::make({.id = QUuid::createUuid(),
                                         .name = i == 3 ? QStringLiteral("News") : QStringLiteral("Channel %1").arg(i),
                                         .sourceKind = TVChannelSourceKind::iptvStream,
                                         .queryOrURL = QStringLiteral("http://127.0.0.1:9/c%1.m3u8").arg(i)});
        TVLibrarySnapshot seed = nimbOfflineLibrary(channels);
        seed.profiles.first().name = QStringLiteral("Home");
        seed.profiles.first().activeChannelID = channels.at(2).id;
        const QString library = dir.filePath(QStringLiteral("library.json"));
        nimbWriteLibrary(library, seed);
        services = std::make_unique<NimbViewModelServices>(library, dir.filePath(QStringLiteral("scratch")));
        vm = services->makeViewModel();
        vm->chrome()->setSidebarVisible(false);
    }

    QTemporaryDir dir;
    std::unique_ptr<NimbViewModelServices> services;
    NimbTVViewModel *vm = nullptr;
};

QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

void BM_MainWindowColdLoad(benchmark::State &state)
{
    BenchViewModel bench;
    for (auto _ : state) {
        QQmlApplicationEngine engine;
        NimbTVViews::registerTypes(&engine);
        NimbTVViews::loadRoot(&engine, bench.vm);
        if (engine.rootObjects().isEmpty()) {
            state.SkipWithError("the window did not load");
            return;
        }
        benchmark::DoNotOptimize(engine.rootObjects().first());
    }
}
BENCHMARK(BM_MainWindowColdLoad)->Unit(benchmark::kMillisecond);

void BM_MainWindowWarmLoad(benchmark::State &state)
{
    BenchViewModel bench;
    QQmlApplicationEngine engine;
    NimbTVViews::registerTypes(&engine);
    for (auto _ : state) {
        NimbTVViews::loadRoot(&engine, bench.vm);
        QObject *root = engine.rootObjects().value(0);
        if (!root) {
            state.SkipWithError("the window did not load");
            return;
        }
        benchmark::DoNotOptimize(root);
        state.PauseTiming();
        delete root; // the engine keeps its compiled types
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MainWindowWarmLoad)->Unit(benchmark::kMillisecond);

// One state change of the view model up to the value the QML shows.
void BM_ViewModelChangeReachesWindow(benchmark::State &state)
{
    BenchViewModel bench;
    QQmlApplicationEngine engine;
    NimbTVViews::registerTypes(&engine);
    NimbTVViews::loadRoot(&engine, bench.vm);
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window) {
        state.SkipWithError("the window did not load");
        return;
    }
    QQuickItem *toastText = findItem(window->contentItem(), QStringLiteral("toastText"));
    QQuickItem *banner = findItem(window->contentItem(), QStringLiteral("channelBanner"));
    int i = 0;
    for (auto _ : state) {
        const QString message = QStringLiteral("Imported %1 channels").arg(++i);
        bench.vm->setToastMessage(message);
        bench.vm->chrome()->setOSDVisible((i & 1) != 0);
        if (toastText->property("text").toString() != message || banner->opacity() < 0) {
            state.SkipWithError("the change did not reach the window");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ViewModelChangeReachesWindow);

} // namespace

int main(int argc, char **argv)
{
    // Offscreen and away from the user's settings.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    qputenv("XDG_CACHE_HOME", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", home.path().toUtf8()); // private (0700), as Qt wants it
    QGuiApplication app(argc, argv);
    TVVideoSurface surface; // registers the video item type, as the application does
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
