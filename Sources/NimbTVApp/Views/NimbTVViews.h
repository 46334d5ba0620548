#pragma once
// Entry points of the main window's QML module (URI "NimbTV").
//
// The host calls registerTypes() once per engine, then loadRoot(); the root
// object is an ApplicationWindow (created hidden) that takes the view model as
// its required initial property `viewModel` and reads the context property
// `nimbMenus` (optional, the in-window menu bar). The video sink comes from
// TVVideoSurface (TVVideoSurface.h).
//
// Threading: GUI thread only.

#include <QUrl>

class NimbTVViewModel;
class QQmlApplicationEngine;
class QQmlEngine;

namespace NimbTVViews {

// Adds the module's import path and the "emblem" image provider
// (NimbEmblemImageProvider.h) to the engine, with the "thumbnail" and
// "phoneremote" (the phone remote's QR code) providers, registers the module's C++ types
// and selects OpenGL for Qt Quick (the video sink draws with it; call
// before the first window exists).
void registerTypes(QQmlEngine *engine);

// qrc:/qt/qml/NimbTV/Main.qml
QUrl rootUrl();

// Loads rootUrl() into the engine with `viewModel` as the window's view model
// (not owned; it must outlive the window). A load that fails leaves the
// engine without root objects and its warnings in the log.
void loadRoot(QQmlApplicationEngine *engine, NimbTVViewModel *viewModel);

} // namespace NimbTVViews
