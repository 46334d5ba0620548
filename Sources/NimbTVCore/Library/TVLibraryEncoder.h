#pragma once
// The library file's bytes written straight from the records, without a tree
// of JSON values in between: the same text TVJsonText renders from
// TVLibrarySnapshot::toJson() (pretty-printed, keys sorted at every level,
// whole-second UTC dates), byte for byte, at a fraction of the time and memory.
//
// Channels and their programmes (nearly all of a big library) are written
// directly, in runs of channels on worker threads a bounded window ahead of
// the caller; the few small records of bounded count (settings, mosaic
// presets, rules, notes, catalog sources) go through their own toJson() and
// TVJsonText. The text is handed to a sink piece by piece, in order, while the
// workers go on, so that a file can be written as it is encoded; the memory
// held at once stays a few MiB whatever the library's size.
//
// Threading: pure functions, any thread; a big library is encoded on threads
// of its own that end before the call returns. The sink is called on the
// calling thread.

#include "TVProfile.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

namespace TVLibraryEncoder {

// Takes the next piece of text; false to stop the encoding (a failed write).
using Sink = std::function<bool(QByteArrayView piece)>;

// Hands the file's text for `snapshot` to `sink` in order. False when the sink
// stopped it.
bool encodeTo(const TVLibrarySnapshot &snapshot, const Sink &sink);

// The whole text at once.
QByteArray encode(const TVLibrarySnapshot &snapshot);

} // namespace TVLibraryEncoder
