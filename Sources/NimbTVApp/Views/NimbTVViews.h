#pragma once
// Entry points of the main window's QML module (URI "NimbTV").
//
// The host calls registerTypes() once per engine, then loadRoot(); the root
// object is an ApplicationWindow (created hidden) that takes the view model as
// its required initial property `viewModel` and the host's optional objects
// (RootHost) as typed initial properties. The primary slot's video sink comes
// from TVVideoSurface (TVVideoSurface.h).
//
// Threading: GUI thread only.

#include <QUrl>

class NimbAppMenuController;
class NimbTVViewModel;
class QQmlApplicationEngine;
class TVAudioOutputPicker;
class TVSlotVideoSinks;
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

// What the host hands the window besides the view model, each optional (null:
// none), each not owned and outliving the window: the in-window menu bar's
// model (`menus`), the sound server's outputs for the top bar's picker
// (`audioOutputs`; set later on the window's property of that name when they
// become available) and the multiview tiles' video sinks (`slotVideoSinks`;
// without them the tiles draw no picture).
struct RootHost
{
    NimbAppMenuController *menus = nullptr;
    TVAudioOutputPicker *audioOutputs = nullptr;
    TVSlotVideoSinks *slotVideoSinks = nullptr;
};

// Loads rootUrl() into the engine with `viewModel` as the window's view model
// (not owned; it must outlive the window) and `host`'s objects. A load that
// fails leaves the engine without root objects and its warnings in the log.
void loadRoot(QQmlApplicationEngine *engine, NimbTVViewModel *viewModel, const RootHost &host = {});

} // namespace NimbTVViews
