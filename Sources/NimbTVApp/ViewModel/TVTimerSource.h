#pragma once
// Where the view model's timed waits come from: the one-second auto-zap and
// sleep ticks, the 2/4/8-second reconnect pauses, the 30-second schedule loop
// and the 30 seconds of play that clear the reconnect counter. The application
// uses the system source (Qt timers); tests hand the view model a source they
// step by hand (setClock), so no test ever sleeps through these waits.
//
// TVTimerWait is the awaitable a coroutine of the view model suspends on: it
// resumes when the source fires, or at once when the task's handle is
// cancelled (a cancelled wait "ends early"), never twice.
//
// Threading: GUI thread only; start() is called and fires there.
// Ownership: the view model shares the source it is given (std::shared_ptr).

#include "NimbTVViewModelTypes.h"

#include <coroutine>
#include <functional>
#include <memory>

class TVTimerSource
{
public:
    using Callback = std::function<void()>;
    virtual ~TVTimerSource() = default;

    // Calls `callback` once, `milliseconds` from now (at once for 0 or less),
    // from the event loop of the calling thread. Never calls it synchronously.
    virtual void start(int milliseconds, Callback callback) = 0;

    // Qt's timers; shared by every view model that is given no source of its own.
    static std::shared_ptr<TVTimerSource> system();
};

// co_await TVTimerWait{source, ms, token}: see the top of the file.
struct TVTimerWait
{
    std::shared_ptr<TVTimerSource> source;
    int milliseconds = 0;
    TVTaskHandle token;

    bool await_ready() const noexcept { return token && token->isCancelled(); }
    void await_suspend(std::coroutine_handle<> handle);
    void await_resume() const noexcept { }
};
