#pragma once

// TVGStreamer: one place that initialises the GStreamer library for the engine.
//
// Threading: ensureInitialized() may be called from any thread, any number of
// times; the first call runs gst_init_check() exactly once (guarded by
// std::call_once) and every later call returns the remembered outcome.
// Call it before creating any GStreamer element (players, the audio tap, probes).
//
// Error contract: ensureInitialized() returns false when GStreamer could not be
// initialised; initializationError() then carries GLib's message. It never
// throws and never aborts the process.

#include <QString>

namespace TVGStreamer {

// Initialises GStreamer once (without touching argv). Returns true when the
// library is usable.
bool ensureInitialized();

// True after a successful ensureInitialized().
bool isInitialized();

// GLib's error text when initialisation failed; empty otherwise.
QString initializationError();

// True when an element factory of this name is registered (e.g. "scaletempo").
// Initialises GStreamer first.
bool hasElementFactory(const char *factoryName);

} // namespace TVGStreamer
