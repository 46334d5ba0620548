#pragma once
// A timer source and clock for view-model tests: nothing fires until the test
// steps time forward with advance(), which then fires every wait that falls due,
// in the order of its deadline (waits started by a fired callback fire in the
// same step when they fall due before its end). now() moves with the steps, so
// hand both to the view model: vm.setClock([t] { return t->now(); }, t).
// Header-only; include it only from targets that link the view model.

#include "TVTimerSource.h"

#include <QDateTime>

#include <map>
#include <memory>

class NimbSteppedTimers final : public TVTimerSource
{
public:
    explicit NimbSteppedTimers(QDateTime start = QDateTime::currentDateTimeUtc())
        : m_start(std::move(start))
    { }

    void start(int milliseconds, Callback callback) override
    {
        m_pending.emplace(m_elapsedMs + std::max(milliseconds, 0), std::move(callback));
    }

    // Moves time forward, firing what falls due on the way.
    void advance(qint64 milliseconds)
    {
        const qint64 target = m_elapsedMs + milliseconds;
        while (!m_pending.empty() && m_pending.begin()->first <= target) {
            auto next = m_pending.begin();
            m_elapsedMs = next->first;
            Callback callback = std::move(next->second);
            m_pending.erase(next);
            callback();
        }
        m_elapsedMs = target;
    }
    void advanceSeconds(double seconds) { advance(qint64(seconds * 1000)); }
    // Steps one second at a time (so that each tick runs its own pass).
    void tickSeconds(int seconds)
    {
        for (int i = 0; i < seconds; ++i)
            advance(1000);
    }

    QDateTime now() const { return m_start.addMSecs(m_elapsedMs); }
    // Waits not fired yet (cancelled waits included until their time comes).
    qsizetype pendingCount() const { return qsizetype(m_pending.size()); }

private:
    QDateTime m_start;
    qint64 m_elapsedMs = 0;
    std::multimap<qint64, Callback> m_pending;
};
