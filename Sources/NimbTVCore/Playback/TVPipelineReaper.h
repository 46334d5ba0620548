#pragma once
// TVPipelineReaper: stops and frees the GStreamer pipelines that players no
// longer need, off the window's thread. Taking a pipeline to NULL joins its
// streaming threads and can wait for a download, a demuxer loop or a decoder;
// done on the window's thread it froze the window for as long.
//
// Threading: retire() may be called from any thread; the pipeline's last
// reference then belongs to a worker of a private thread pool, which sets it
// to NULL and drops it. Pipelines are independent, so several are stopped at
// once and one slow stop does not hold the others up.
//
// Ownership: retire() takes the caller's reference. The pool is never
// destroyed; waitForIdle() at quit lets the running stops finish, and the
// application object's destruction waits for them too (bounded).
//
// Errors: none reported; a stop that never returns keeps one worker busy and
// is visible through pending().

#include <QtGlobal>

#include <atomic>
#include <memory>

typedef struct _GstElement GstElement;
class TVPipelineCalls;

namespace TVPipelineReaper {

// Silences the pipeline at once (mute, no more video buffers shown) and hands
// it to a worker that stops and frees it. When `settled` is given, the worker
// first waits (at most settleTimeoutMs) until it is true: GStreamer 1.22's HLS
// demuxer and HTTP source leave a streaming thread's GLib context stack broken,
// and the process aborts later, when a pipeline is stopped while the demuxer
// is still reading its playlist. When `after` is given, the stop starts only
// once the calls into the pipeline queued there are done: a stop must not
// meet a seek or query still running in the demuxer. nullptr is ignored.
// `keepAlive` is held until the pipeline is stopped and freed, then dropped on
// the worker: what the pipeline still reads from (a loopback relay) must
// answer it to the end, since 1.22's HLS demuxer frees a download that fails
// at the socket (a refused or reset connection) while it still uses it.
void retire(GstElement *pipeline, std::shared_ptr<std::atomic<bool>> settled = {},
            TVPipelineCalls *after = nullptr, std::shared_ptr<void> keepAlive = {});

constexpr int settleTimeoutMs = 3000;

// Pipelines handed over and not yet freed.
int pending();

// Waits until every retired pipeline is freed or `timeoutMs` has passed;
// true when none is left.
bool waitForIdle(int timeoutMs);

} // namespace TVPipelineReaper
