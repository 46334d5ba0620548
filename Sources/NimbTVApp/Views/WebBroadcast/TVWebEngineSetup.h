#pragma once
// The web engine's process set-up for the official web player.
//
// initializeBeforeApplication() must run once, before the application object
// exists (Qt WebEngine shares its OpenGL context with Qt Quick from the first
// frame on); the executable's main and the test mains call it. The Chromium
// sandbox stays on: only a test run as root switches it off, through
// QTWEBENGINE_DISABLE_SANDBOX in its own environment.
//
// engineCanStart(): whether Chromium will start in this process. It refuses
// to run as root with its sandbox on (and the process then dies): as root a
// page is shown only where the sandbox was switched off for the process.
//
// desktopUserAgent(): pages get the engine's own desktop Chrome-on-Linux agent
// without the "QtWebEngine/x" token, so players take the same media path as
// in the Chromium this engine is built from.
//
// Threading: initializeBeforeApplication() on the main thread before the
// application object; desktopUserAgent() anywhere.

#include <QString>

namespace TVWebEngineSetup {

void initializeBeforeApplication();

// False for root (effective user 0) unless QTWEBENGINE_DISABLE_SANDBOX is set
// or QTWEBENGINE_CHROMIUM_FLAGS holds --no-sandbox; read anew on each call.
bool engineCanStart();

// The engine's default agent with its "QtWebEngine/<version>" token (and the
// space after it) taken out; any other agent comes back unchanged.
QString desktopUserAgent(const QString &engineDefaultAgent);

} // namespace TVWebEngineSetup
