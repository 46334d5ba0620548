// The main window's QML: how long the whole window takes to compile and build
// (a cold engine each time, as at application start, and a warm engine that
// reuses its compiled types), and how long one view-model change takes to
// reach the banner and the toast through the bindings. Runs offscreen (the
// window is built, never shown), against a stand-in view model with the view
// model's property names.

#include "NimbTVViews.h"
#include "TVChromeUIState.h"
#include "TVVideoSurface.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlPropertyMap>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace {

// The panels' and banner's flags live in a real chrome, as in the application.
std::unique_ptr<QQmlPropertyMap> makeViewModel()
{
    auto vm = std::make_unique<QQmlPropertyMap>();
    auto *chrome = new TVChromeUIState(vm.get());
    chrome->setSidebarVisible(false);
    vm->insert(QStringLiteral("chrome"), QVariant::fromValue<QObject *>(chrome));
    for (const char *flag : {"isCompactMiniTV", "isFullScreen", "isSecondScreenModeActive", "isTuning", "toastIsError",
                             "toastCanUndo", "hasUndoRecord"})
        vm->insert(QString::fromLatin1(flag), false);
    vm->insert(QStringLiteral("language"), QStringLiteral("en"));
    vm->insert(QStringLiteral("toastMessage"), QString());
    vm->insert(QStringLiteral("multiviewLayout"), QStringLiteral("single"));
    vm->insert(QStringLiteral("channelCount"), 12);
    vm->insert(QStringLiteral("settings"), QVariantMap{{QStringLiteral("subtitlesEnabled"), true}});
    vm->insert(QStringLiteral("activeProfile"), QVariantMap{{QStringLiteral("name"), QStringLiteral("Home")}});
    vm->insert(QStringLiteral("activeChannel"), QVariantMap{{QStringLiteral("name"), QStringLiteral("News")},
                                                           {QStringLiteral("channelNumber"), 3}});
    vm->insert(QStringLiteral("activeProgram"), QVariant());
    return vm;
}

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
    auto vm = makeViewModel();
    for (auto _ : state) {
        QQmlApplicationEngine engine;
        NimbTVViews::registerTypes(&engine);
        engine.rootContext()->setContextProperty(QStringLiteral("viewModel"), vm.get());
        engine.load(NimbTVViews::rootUrl());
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
    auto vm = makeViewModel();
    QQmlApplicationEngine engine;
    NimbTVViews::registerTypes(&engine);
    engine.rootContext()->setContextProperty(QStringLiteral("viewModel"), vm.get());
    for (auto _ : state) {
        engine.load(NimbTVViews::rootUrl());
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
    auto vm = makeViewModel();
    QQmlApplicationEngine engine;
    NimbTVViews::registerTypes(&engine);
    engine.rootContext()->setContextProperty(QStringLiteral("viewModel"), vm.get());
    engine.load(NimbTVViews::rootUrl());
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
        vm->insert(QStringLiteral("toastMessage"), message);
        vm->value(QStringLiteral("chrome")).value<TVChromeUIState *>()->setOSDVisible((i & 1) != 0);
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
