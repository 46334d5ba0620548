#pragma once

// TVSoupStreamGuard: keeps a closing HTTP body stream from ending the process.
//
// GStreamer reads HTTP through libsoup 3. In Debian 12's libsoup 3.2, closing a
// response body stream (SoupClientInputStream) whose message has already
// finished its I/O dereferences the missing I/O state: NULL is read and the
// process dies. The HLS demuxer's download thread gets there when a download
// is cancelled while its body is still being read (a channel change stops the
// old pipeline, a seek drops a segment), which a user zapping through live
// channels does all the time.
//
// install() registers a GType interface check; when libsoup initialises its
// body-stream class, the check wraps the class's close function so that a
// stream whose message has no I/O left closes as a no-op (the message is
// already finished; there is nothing to drain). Any other close runs libsoup's
// own function unchanged. The wrap is applied only to the libsoup versions
// whose object layout it was checked against (3.2); on others it stays off.
//
// Threading: install() from any thread, before libsoup's classes are first
// used (it is called before GStreamer initialises); later calls do nothing.
// The wrapped close runs on whatever thread closes the stream.
// Errors: none; when the class cannot be recognised the wrap is not applied
// and a warning is logged.

namespace TVSoupStreamGuard {

void install();

// True once libsoup's body-stream class has been wrapped in this process.
bool isActive();

// How many closes found their message's I/O already gone (and were skipped).
int skippedCloses();

} // namespace TVSoupStreamGuard
