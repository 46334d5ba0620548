#pragma once
// TVPipelineCalls: the calls a player makes into one pipeline that can wait on
// its HLS demuxer (position, duration and seeking queries, seeks, demuxer
// property reads and writes), run on a worker instead of the window's thread.
// GStreamer 1.22's HLS demuxers take a lock for each of these that they also
// hold while they download a playlist refresh; made on the window's thread, a
// slow or unanswered refresh froze the window until the download timed out.
//
// The calls of one queue run one at a time, in the order given, on a thread of
// a private pool: the calls of several pipelines run side by side, and a call
// stuck in one pipeline holds up only that pipeline's later calls.
// runWithin() waits a short while for its call when nothing else is queued, so
// an answer is normally fresh; while the queue is held up it returns at once
// and the caller goes on with what it last knew.
//
// Threading: post(), runWithin() and isBusy() from the owner's thread; the
// calls run on workers. Ownership: a queued call holds the queue (and, by its
// own captures, whatever it uses), so destroying the object drops nothing that
// was queued. The pool is never destroyed: at exit nothing waits for a call
// that may never return.
// Errors: none; a call that never returns keeps one worker busy.

#include <functional>
#include <memory>

class TVPipelineCalls
{
public:
    using Call = std::function<void()>;

    TVPipelineCalls();
    ~TVPipelineCalls();
    TVPipelineCalls(const TVPipelineCalls &) = delete;
    TVPipelineCalls &operator=(const TVPipelineCalls &) = delete;

    // Queues `call` behind the earlier ones and returns.
    void post(Call call);
    // Queues `call`; when nothing was queued or running, waits at most
    // `waitMs` for it. True when it ran to its end before this returned.
    bool runWithin(Call call, int waitMs);
    // A call is queued or running.
    bool isBusy() const;

private:
    struct Queue;
    static void drain(const std::shared_ptr<Queue> &queue);
    std::shared_ptr<Queue> m_queue;
};
