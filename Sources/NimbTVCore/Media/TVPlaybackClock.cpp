/*
 * Stores playback positions and tells observers about each real change. The throttled setters
 * filter small moves and hand the rest to the plain setters, which store first and signal
 * afterwards, so a directly connected slot reads the new value. Derived values are compared before
 * and after a write to decide whether their own signals are due.
 */
#include "TVPlaybackClock.h"

#include <algorithm>
#include <cmath>

TVPlaybackClock::TVPlaybackClock(QObject *parent)
    : QObject(parent)
{
}

double TVPlaybackClock::seekableDuration() const
{
    return std::max(0.0, m_seekableEnd - m_seekableStart);
}

bool TVPlaybackClock::isBehindLive() const
{
    return m_behindLiveSeconds > kBehindLiveThreshold;
}

void TVPlaybackClock::setCurrentTime(double seconds)
{
    if (m_currentTime == seconds)
        return;
    m_currentTime = seconds;
    emit currentTimeChanged();
}

void TVPlaybackClock::setDuration(double seconds)
{
    if (m_duration == seconds)
        return;
    m_duration = seconds;
    emit durationChanged();
}

void TVPlaybackClock::assignWindowBound(double &field, double seconds, void (TVPlaybackClock::*signal)())
{
    if (field == seconds)
        return;
    // Must be read before the write. With start 10 and end 5 the length is clamped to 0, so moving
    // start to 8 signals the bound alone.
    const double before = seekableDuration();
    field = seconds;
    emit(this->*signal)();
    if (seekableDuration() != before)
        emit seekableDurationChanged();
}

void TVPlaybackClock::setSeekableStart(double seconds)
{
    assignWindowBound(m_seekableStart, seconds, &TVPlaybackClock::seekableStartChanged);
}

void TVPlaybackClock::setSeekableEnd(double seconds)
{
    assignWindowBound(m_seekableEnd, seconds, &TVPlaybackClock::seekableEndChanged);
}

void TVPlaybackClock::setBehindLiveSeconds(double seconds)
{
    if (m_behindLiveSeconds == seconds)
        return;
    const bool wasBehind = isBehindLive();
    m_behindLiveSeconds = seconds;
    emit behindLiveSecondsChanged();
    if (isBehindLive() != wasBehind)
        emit isBehindLiveChanged();
}

bool TVPlaybackClock::setCurrentTimeIfMoved(double seconds)
{
    // The negated comparison also turns away NaN, which fails every ordering test.
    if (!(std::abs(seconds - m_currentTime) >= kCurrentTimeStep))
        return false;
    setCurrentTime(seconds);
    return true;
}

bool TVPlaybackClock::setSeekableStartIfMoved(double seconds)
{
    if (!(std::abs(seconds - m_seekableStart) >= kWindowStep))
        return false;
    setSeekableStart(seconds);
    return true;
}

bool TVPlaybackClock::setSeekableEndIfMoved(double seconds)
{
    if (!(std::abs(seconds - m_seekableEnd) >= kWindowStep))
        return false;
    setSeekableEnd(seconds);
    return true;
}

bool TVPlaybackClock::setBehindLiveSecondsIfMoved(double seconds)
{
    if (!(std::abs(seconds - m_behindLiveSeconds) >= kWindowStep))
        return false;
    setBehindLiveSeconds(seconds);
    return true;
}

void TVPlaybackClock::reset()
{
    // Plain setters, since the throttled ones would leave a remainder such as 0.1. Clearing start
    // first makes a 100 to 160 window briefly 160 long before it becomes 0.
    setCurrentTime(0);
    setDuration(0);
    setSeekableStart(0);
    setSeekableEnd(0);
    setBehindLiveSeconds(0);
}
