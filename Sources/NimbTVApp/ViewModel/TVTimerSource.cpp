/*
 * Runs timed waits on Qt single-shot timers and suspends a coroutine until its timer fires or its
 * task is cancelled.
 */
#include "TVTimerSource.h"

#include <QTimer>

namespace {

class SystemTimerSource final : public TVTimerSource
{
public:
    void start(int milliseconds, Callback callback) override
    {
        // A negative wait becomes 0, so -5 still fires from the event loop and not inside this
        // call.
        QTimer::singleShot(std::max(milliseconds, 0), Qt::PreciseTimer, std::move(callback));
    }
};

} // namespace

std::shared_ptr<TVTimerSource> TVTimerSource::system()
{
    static const std::shared_ptr<TVTimerSource> source = std::make_shared<SystemTimerSource>();
    return source;
}

void TVTimerWait::await_suspend(std::coroutine_handle<> handle)
{
    // Whichever comes first, the timer or a cancel, resumes the task; the
    // other then finds `resumed` set and does nothing.
    struct State
    {
        std::coroutine_handle<> handle;
        bool resumed = false;
    };
    auto state = std::make_shared<State>(State { handle, false });
    const auto resume = [state] {
        if (state->resumed)
            return;
        state->resumed = true;
        state->handle.resume();
    };
    if (token)
        token->setWake(resume);
    TVTaskHandle owner = token;
    source->start(milliseconds, [resume, owner] {
        // The wake is cleared before resuming: done afterwards, it would wipe the wake that the
        // resumed coroutine may have set for its next wait.
        if (owner)
            owner->setWake({});
        resume();
    });
}
