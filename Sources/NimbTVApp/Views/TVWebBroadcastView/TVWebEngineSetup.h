#pragma once
// The web engine's process set-up for the official web player.
//
// initializeBeforeApplication() must run once, before the application object
// exists (Qt WebEngine shares its OpenGL context with Qt Quick from the first
// frame on); the executable's main and the test mains call it. The Chromium
// sandbox stays on: only a test run as root switches it off, through
// QTWEBENGINE_DISABLE_SANDBOX in its own environment.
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

// The engine's default agent with its "QtWebEngine/<version>" token (and the
// space after it) taken out; any other agent comes back unchanged.
QString desktopUserAgent(const QString &engineDefaultAgent);

} // namespace TVWebEngineSetup
