#pragma once

// TVGStreamer: one place that initialises the GStreamer library for the engine.
//
// Threading: ensureInitialized() may be called from any thread, any number of
// times; the first call runs gst_init_check() exactly once (guarded by
// std::call_once) and every later call returns the remembered outcome.
// Call it before creating any GStreamer element (players, the audio tap, probes).
// startInitialization() runs the same initialisation on a thread of its own
// (on a new home gst_init scans every plugin, seconds of work), niced so that
// it yields the processor to the window's threads, so the window can open
// meanwhile; whenInitialized() then tells the GUI thread, and
// ensureInitialized() waits for the running initialisation.
//
// Error contract: ensureInitialized() returns false when GStreamer could not be
// initialised; initializationError() then carries GLib's message. It never
// throws and never aborts the process.

#include <QString>

#include <functional>
#include <initializer_list>

typedef struct _GstElement GstElement;

class QObject;

namespace TVGStreamer {

// Initialises GStreamer once (without touching argv). Returns true when the
// library is usable.
bool ensureInitialized();

// True after a successful ensureInitialized().
bool isInitialized();

// Starts the initialisation on a thread of its own and returns at once; later
// calls, and calls after ensureInitialized(), do nothing. When the variable
// NIMBTV_GST_INIT_GATE names a file, the initialisation first waits (up to 2
// minutes) for the file to exist, and every ensureInitialized() caller with
// it: how the launch tests hold GStreamer back while they look at the window
// (a window that waited for GStreamer does not show until the gate opens).
void startInitialization();

// True once the initialisation has ended, successfully or not (never blocks).
bool isInitializationFinished();

// True from startInitialization() until that initialisation has ended. The
// objects of the GUI thread then defer their GStreamer work to
// whenInitialized() instead of waiting; otherwise (tests, tools, and once it
// has ended) they call ensureInitialized() as they always did.
bool isInitializationPending();

// Calls `done` on the GUI thread once the initialisation has ended, through
// the application's event loop, also when it already has; dropped when
// `context` (an object of the GUI thread) is gone by then. Calls come in the
// order they were asked for. Starts the initialisation if nothing has.
void whenInitialized(QObject *context, std::function<void()> done);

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

// Plays a fifth of a second of H.264 and AAC in MPEG-TS (a resource) through
// the player into fake sinks until both have their first buffer, so the first
// uses of typefinding, the demuxer, the parsers and the decoders (their tables
// and threads) are paid here rather than by the first zap. Blocking (tens of
// milliseconds to a few hundred on a cold start): a worker thread's job.
// False when the clip did not preroll (a decoder missing, no temporary folder).
bool rehearsePlayback();

// Runs warmUpPlayback() and then rehearsePlayback() once per process on a
// thread of Qt's global pool; later calls do nothing.
void startPlaybackWarmUp();
// True when every element was made; otherwise drops those that were (their
// floating or full reference) and says false: a bin built from them all or
// not at all.
bool allMade(std::initializer_list<GstElement *> elements);
// A new capsfilter (floating) that lets only `caps` (caps in text form)
// through; nullptr when the element is missing.
GstElement *makeCapsFilter(const char *caps);

} // namespace TVGStreamer
