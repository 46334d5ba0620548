#pragma once

// TVPlaybackClock: a slot player's observable record of where playback stands.
// The views bind the time line and the live-rewind scrubber to it; the slot
// player that owns it is its only writer.
//
// Values are seconds; all five start at 0. The derived values are computed on
// each read: seekableDuration = max(0, seekableEnd - seekableStart) and
// isBehindLive = behindLiveSeconds > 5.
//
// Notifications: each setter emits its NOTIFY signal only when the stored value
// changes (so reset() on a clock that is already at 0 stays silent). The derived
// properties announce themselves when a value they read changes.
// The throttled setters (setCurrentTimeIfMoved, setSeekableStartIfMoved, ...)
// are for the periodic paths: they store the value only when it differs from
// the stored one by at least the step (0.12 s for currentTime, 0.25 s for the
// window bounds and behindLiveSeconds), so observers redraw a few times a
// second at most.
//
// Threading: a QObject of the GUI thread; read and write it there only.
// Ownership: the slot player owns its clock for the player's whole life.

#include <QObject>

class TVPlaybackClock final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double currentTime READ currentTime WRITE setCurrentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(double duration READ duration WRITE setDuration NOTIFY durationChanged)
    Q_PROPERTY(double seekableStart READ seekableStart WRITE setSeekableStart NOTIFY seekableStartChanged)
    Q_PROPERTY(double seekableEnd READ seekableEnd WRITE setSeekableEnd NOTIFY seekableEndChanged)
    Q_PROPERTY(double behindLiveSeconds READ behindLiveSeconds WRITE setBehindLiveSeconds NOTIFY behindLiveSecondsChanged)
    Q_PROPERTY(double seekableDuration READ seekableDuration NOTIFY seekableDurationChanged)
    Q_PROPERTY(bool isBehindLive READ isBehindLive NOTIFY isBehindLiveChanged)

public:
    // Minimum moves for the throttled setters of the periodic paths.
    static constexpr double kCurrentTimeStep = 0.12;
    static constexpr double kWindowStep = 0.25;
    // behindLiveSeconds above this counts as behind the live edge.
    static constexpr double kBehindLiveThreshold = 5.0;

    explicit TVPlaybackClock(QObject *parent = nullptr);

    double currentTime() const { return m_currentTime; }
    double duration() const { return m_duration; }
    double seekableStart() const { return m_seekableStart; }
    double seekableEnd() const { return m_seekableEnd; }
    double behindLiveSeconds() const { return m_behindLiveSeconds; }

    double seekableDuration() const;
    bool isBehindLive() const;

    void setCurrentTime(double seconds);
    void setDuration(double seconds);
    void setSeekableStart(double seconds);
    void setSeekableEnd(double seconds);
    void setBehindLiveSeconds(double seconds);

    // Throttled writes; each returns true when it stored the value.
    bool setCurrentTimeIfMoved(double seconds);
    bool setSeekableStartIfMoved(double seconds);
    bool setSeekableEndIfMoved(double seconds);
    bool setBehindLiveSecondsIfMoved(double seconds);

    // currentTime, duration, seekableStart, seekableEnd, behindLiveSeconds back
    // to 0, in that order.
    void reset();

signals:
    void currentTimeChanged();
    void durationChanged();
    void seekableStartChanged();
    void seekableEndChanged();
    void behindLiveSecondsChanged();
    void seekableDurationChanged();
    void isBehindLiveChanged();

private:
    void assignWindowBound(double &field, double seconds, void (TVPlaybackClock::*signal)());

    double m_currentTime = 0;
    double m_duration = 0;
    double m_seekableStart = 0;
    double m_seekableEnd = 0;
    double m_behindLiveSeconds = 0;
};
