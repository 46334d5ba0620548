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

// Loads the plugins a channel's playback uses (players, HTTP source, HLS and
// MPEG-TS demuxers, parsers, decoders, converters, audio output) by making and
// dropping one element of each factory, so the first tune does not pay for
// loading their libraries. Factories that are not installed are skipped.
// Blocking (hundreds of milliseconds on a cold start): call it from a worker
// thread. Returns the number of factories made.
int warmUpPlayback();

// Runs warmUpPlayback() once per process on a thread of Qt's global pool;
// later calls do nothing.
void startPlaybackWarmUp();

} // namespace TVGStreamer
