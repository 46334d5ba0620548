// The interactive globe under the software renderer, for bench_globe_scene.sh:
//   globe_scene_bench_host globe N  the globe view as the atlas shows it (earth
//                         textures applied, every country's beacon and label,
//                         the label overlay) turning one spin step per frame;
//                         prints "frame_ms <mean>" over N frames
//   globe_scene_bench_host bare N   a bare Qt Quick 3D scene with the same
//                         sphere, camera, render mode and window, turned each
//                         frame; same output
//   globe_scene_bench_host tick N   the globe's own work per timer tick without
//                         drawing: the spin step with its label projection and
//                         publication, and the bridge's beacon sync of an
//                         unchanged country list; prints "tick_ms <mean>" and
//                         "rebuild_ms <mean>" for a full beacon rebuild
// The window is 1000 x 700 on the X display given (run it under Xvfb with
// LIBGL_ALWAYS_SOFTWARE=1). HOME and the XDG folders point at a scratch folder.

#include "BenchHostSupport.h"
#include "GlobeLabelState.h"
#include "InteractiveGlobeController.h"
#include "NimbTVViews.h"
#include "TVWebEngineSetup.h"
#include "WorldGlobeGeometry.h"
#include "WorldIPTVCountry.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <memory>

namespace {

QList<WorldIPTVCountry> everyCountry()
{
    QStringList codes = WorldGlobeCoordinates::centroids().keys();
    codes.sort();
    QList<WorldIPTVCountry> list;
    for (int i = 0; i < codes.size(); ++i)
        list.append(WorldIPTVCountry::make(codes[i], codes[i], {}, {}, (i * 37) % 400));
    return list;
}

const char *kGlobeScene = R"(
import QtQuick
import NimbTV
Item {
    property alias globe: globeView
    property alias labels: labelState
    GlobeLabelState { id: labelState }
    InteractiveGlobeView { id: globeView; anchors.fill: parent }
    GlobeLabelsCanvasOverlay { anchors.fill: parent; labelState: labelState }
}
)";

const char *kBareScene = R"(
import QtQuick
import QtQuick3D
import NimbTV
Item {
    property real turn: 0
    View3D {
        anchors.fill: parent
        renderMode: View3D.Offscreen
        camera: camera
        environment: SceneEnvironment { backgroundMode: SceneEnvironment.Transparent; antialiasingMode: SceneEnvironment.NoAA }
        PerspectiveCamera { id: camera; fieldOfView: 39; clipNear: 0.1; clipFar: 50; position: Qt.vector3d(0, 0, 2.65) }
        DirectionalLight { eulerRotation: Qt.vector3d(-21.7, 50, 0) }
        Model {
            eulerRotation: Qt.vector3d(0, turn, 0)
            geometry: GlobeSphereGeometry { radius: 1; segments: 56 }
            materials: DefaultMaterial { diffuseColor: "steelblue" }
        }
    }
}
)";

int frames(bool globe, int count)
{
    QQmlEngine engine;
    NimbTVViews::registerTypes(&engine);
    QQuickWindow window;
    window.resize(1000, 700);
    window.setColor(Qt::black);
    QQmlComponent component(&engine);
    component.setData(globe ? kGlobeScene : kBareScene, QUrl(QStringLiteral("qrc:/bench/Scene.qml")));
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    root->setParentItem(window.contentItem());
    root->setSize(QSizeF(1000, 700));
    window.show();
    InteractiveGlobeController *controller = nullptr;
    if (globe) {
        controller = root->property("globe")
                         .value<QQuickItem *>()
                         ->property("controller")
                         .value<InteractiveGlobeController *>();
        controller->setLabelState(root->property("labels").value<GlobeLabelState *>());
        controller->syncBeaconsIfNeeded(everyCountry(), NimbLanguage::en, QStringLiteral("TR"));
        // The spin is stepped by hand below, one step per frame.
        controller->setOptions(false, true, true, true);
        if (!benchWaitFor([&] { return controller->texturesApplied(); }, 300)) {
            std::fprintf(stderr, "globe_scene_bench_host: no earth textures\n");
            return 1;
        }
    }
    int swapped = 0;
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window, [&] { ++swapped; }, Qt::QueuedConnection);
    double turn = 0;
    auto oneFrame = [&] {
        const int before = swapped;
        if (controller) {
            controller->setOptions(true, true, true, true);
            controller->stepAnimation();
            controller->setOptions(false, true, true, true);
        } else {
            root->setProperty("turn", turn += 0.1375);
        }
        window.update();
        return benchWaitFor([&] { return swapped > before; }, 30);
    };
    for (int i = 0; i < 20; ++i)
        if (!oneFrame())
            return 1;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i)
        if (!oneFrame())
            return 1;
    std::printf("frame_ms %.3f\n", timer.nsecsElapsed() / 1e6 / count);
    return 0;
}

int ticks(int count)
{
    GlobeLabelState labels;
    InteractiveGlobeController controller;
    controller.setLabelState(&labels);
    controller.setViewSize(1000, 700);
    const QList<WorldIPTVCountry> countries = everyCountry();
    controller.syncBeaconsIfNeeded(countries, NimbLanguage::en, QStringLiteral("TR"));
    controller.setOptions(true, true, true, true);
    for (int i = 0; i < 50; ++i)
        controller.stepAnimation();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        controller.stepAnimation();
        controller.syncBeaconsIfNeeded(countries, NimbLanguage::en, QStringLiteral("TR"));
    }
    const double tickMs = timer.nsecsElapsed() / 1e6 / count;
    const int rebuilds = std::max(1, count / 20);
    timer.restart();
    for (int i = 0; i < rebuilds; ++i)
        controller.syncBeaconsIfNeeded(countries, i % 2 ? NimbLanguage::en : NimbLanguage::tr, QStringLiteral("TR"));
    std::printf(
        "tick_ms %.4f\nrebuild_ms %.3f\nlabels %d\n", tickMs, timer.nsecsElapsed() / 1e6 / rebuilds, labels.count());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    for (const char *name : { "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME" })
        qputenv(name, home.path().toUtf8());
    TVWebEngineSetup::initializeBeforeApplication();
    QGuiApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const int count = argc > 2 ? std::max(1, atoi(argv[2])) : 120;
    if (mode == QLatin1String("globe") || mode == QLatin1String("bare"))
        return frames(mode == QLatin1String("globe"), count);
    if (mode == QLatin1String("tick"))
        return ticks(count);
    std::fprintf(stderr, "usage: globe_scene_bench_host globe|bare|tick [count]\n");
    return 2;
}
