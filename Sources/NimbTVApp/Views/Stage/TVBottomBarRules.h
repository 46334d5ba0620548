#pragma once
// The bottom control bar's rules, computed in C++ so the QML only binds: the
// time formatter, which second row shows (live section, on-demand line or
// none) and which live badge, when the chapter strip, the scrubber row, the
// save buttons and the speed menu show, the speed and buffer menus' items,
// and the live rewind scrubber's derived values and drag
// (TimeshiftScrubUIState).
//
// Threading: the functions are pure (any thread); the QML objects live on the
// GUI thread.

#include "ViewModelLink.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace TVBottomBar {

// "00:00" for NaN, infinity and negatives; below an hour "%02d:%02d" of the
// whole seconds, from an hour on "%d:%02d:%02d".
QString formatTime(double seconds);

enum class SecondRow { none, live, onDemand };
// Live section for a live primary slot; the on-demand line when the duration
// is above 1 s; otherwise none.
SecondRow secondRow(bool primaryIsLive, double duration);
// The orange behind-live badge and the back-to-live button, instead of the
// live badge: in timeshift playback more than 5 s behind live.
bool showsBehindLivePair(bool isTimeshiftPlayback, bool isBehindLive);
// Chapters of an on-demand programme only; at most the first maxChapters.
bool showsChapterStrip(int chapterCount, bool primaryIsLive);
constexpr int maxChapters = 12;
bool showsScrubberRow(bool primaryIsLive, bool timeshiftEnabled, bool timeshiftAvailable);
// The on-demand "Save Last" button from 5 s of playback on.
bool showsSaveLastButton(double currentTime);
// On demand, or rewound more than 5 s behind live.
bool showsSpeedMenu(bool primaryIsLive, bool isTimeshiftPlayback, bool isBehindLive);
// The forward 15 s button: rewound more than 5 s behind live.
bool showsForwardButton(bool isTimeshiftPlayback, bool isBehindLive);

// The speed menu's rates, in order, and a rate's label (1×, 1.25×, 2.5×).
const QList<double> &speedRates();
QString speedLabel(double rate);
// The buffer menu's minutes, in order; its items read "✓ " before the
// current one.
const QList<int> &bufferMenuMinutes();
QString bufferMenuMark(int minutes, int currentMinutes);

struct ScrubInputs
{
    double bufferedSeconds = 0;
    double seekableDuration = 0;
    double behindLiveSeconds = 0;
    bool isTimeshiftPlayback = false;
    bool isScrubbing = false;
    double draftPosition = 0;
};

struct ScrubValues
{
    double reach = 0;        // how far behind live the rewind player can go
    double window = 4;       // the slider's range is 0...window (window = live edge)
    double behind = 0;       // how far behind live the picture plays
    double position = 4;     // the thumb when nobody holds it
    double shownBehind = 0;  // what the behind-live label says
    friend bool operator==(const ScrubValues &, const ScrubValues &) = default;
};
ScrubValues scrubValues(const ScrubInputs &in);
// The behind-live label shows a time (orange) beyond 3 s, else "LIVE".
bool behindLabelShowsTime(double shownBehind);

} // namespace TVBottomBar

class TVBottomBarRules : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList speedRates READ speedRates CONSTANT)
    Q_PROPERTY(QVariantList bufferMenuMinutes READ bufferMenuMinutes CONSTANT)
    Q_PROPERTY(int maxChapters READ maxChapters CONSTANT)

public:
    explicit TVBottomBarRules(QObject *parent = nullptr) : QObject(parent) {}

    QVariantList speedRates() const;
    QVariantList bufferMenuMinutes() const;
    int maxChapters() const { return TVBottomBar::maxChapters; }

    Q_INVOKABLE QString formatTime(double seconds) const { return TVBottomBar::formatTime(seconds); }
    // "live", "onDemand" or "none".
    Q_INVOKABLE QString secondRow(bool primaryIsLive, double duration) const;
    Q_INVOKABLE bool showsBehindLivePair(bool isTimeshiftPlayback, bool isBehindLive) const
    {
        return TVBottomBar::showsBehindLivePair(isTimeshiftPlayback, isBehindLive);
    }
    Q_INVOKABLE bool showsChapterStrip(int chapterCount, bool primaryIsLive) const
    {
        return TVBottomBar::showsChapterStrip(chapterCount, primaryIsLive);
    }
    Q_INVOKABLE bool showsScrubberRow(bool primaryIsLive, bool timeshiftEnabled, bool timeshiftAvailable) const
    {
        return TVBottomBar::showsScrubberRow(primaryIsLive, timeshiftEnabled, timeshiftAvailable);
    }
    Q_INVOKABLE bool showsSaveLastButton(double currentTime) const
    {
        return TVBottomBar::showsSaveLastButton(currentTime);
    }
    Q_INVOKABLE bool showsSpeedMenu(bool primaryIsLive, bool isTimeshiftPlayback, bool isBehindLive) const
    {
        return TVBottomBar::showsSpeedMenu(primaryIsLive, isTimeshiftPlayback, isBehindLive);
    }
    Q_INVOKABLE bool showsForwardButton(bool isTimeshiftPlayback, bool isBehindLive) const
    {
        return TVBottomBar::showsForwardButton(isTimeshiftPlayback, isBehindLive);
    }
    Q_INVOKABLE QString speedLabel(double rate) const { return TVBottomBar::speedLabel(rate); }
    Q_INVOKABLE QString bufferMenuMark(int minutes, int currentMinutes) const
    {
        return TVBottomBar::bufferMenuMark(minutes, currentMinutes);
    }
    Q_INVOKABLE bool behindLabelShowsTime(double shownBehind) const
    {
        return TVBottomBar::behindLabelShowsTime(shownBehind);
    }
};

// The subtitle cues the view model shows now, as the overlay's two texts
// (empty: no cue). Anything other than the view model counts as none.
class TVSubtitleCueTexts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *viewModel READ viewModelObject WRITE setViewModelObject NOTIFY changed)
    Q_PROPERTY(QString primaryText READ primaryText NOTIFY changed)
    Q_PROPERTY(QString secondaryText READ secondaryText NOTIFY changed)
    Q_PROPERTY(bool hasCue READ hasCue NOTIFY changed)

public:
    explicit TVSubtitleCueTexts(QObject *parent = nullptr) : QObject(parent) {}
    QObject *viewModelObject() const { return m_link.object(); }
    void setViewModelObject(QObject *object);
    QString primaryText() const;
    QString secondaryText() const;
    bool hasCue() const;

signals:
    void changed();

private:
    ViewModelLink m_link;
};

// The scrubber's drag state and derived values. The bar binds the four
// inputs from the timeshift service and the primary slot's clock; the slider
// reads `sliderValue`, writes `draftPosition` while dragged, calls
// beginDrag() when the thumb is taken and endDrag() when it is let go, which
// answers how far behind live to scrub to (only the release seeks).
class TimeshiftScrubUIState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double bufferedSeconds READ bufferedSeconds WRITE setBufferedSeconds NOTIFY changed)
    Q_PROPERTY(double seekableDuration READ seekableDuration WRITE setSeekableDuration NOTIFY changed)
    Q_PROPERTY(double behindLiveSeconds READ behindLiveSeconds WRITE setBehindLiveSeconds NOTIFY changed)
    Q_PROPERTY(bool isTimeshiftPlayback READ isTimeshiftPlayback WRITE setIsTimeshiftPlayback NOTIFY changed)
    Q_PROPERTY(bool isScrubbing READ isScrubbing NOTIFY changed)
    Q_PROPERTY(double draftPosition READ draftPosition WRITE setDraftPosition NOTIFY changed)
    Q_PROPERTY(double reach READ reach NOTIFY changed)
    Q_PROPERTY(double window READ window NOTIFY changed)
    Q_PROPERTY(double behind READ behind NOTIFY changed)
    Q_PROPERTY(double position READ position NOTIFY changed)
    Q_PROPERTY(double shownBehind READ shownBehind NOTIFY changed)
    Q_PROPERTY(double sliderValue READ sliderValue NOTIFY changed)
    Q_PROPERTY(bool behindLabelShowsTime READ behindLabelShowsTime NOTIFY changed)

public:
    explicit TimeshiftScrubUIState(QObject *parent = nullptr) : QObject(parent) {}

    double bufferedSeconds() const { return m_in.bufferedSeconds; }
    void setBufferedSeconds(double v) { assign(m_in.bufferedSeconds, v); }
    double seekableDuration() const { return m_in.seekableDuration; }
    void setSeekableDuration(double v) { assign(m_in.seekableDuration, v); }
    double behindLiveSeconds() const { return m_in.behindLiveSeconds; }
    void setBehindLiveSeconds(double v) { assign(m_in.behindLiveSeconds, v); }
    bool isTimeshiftPlayback() const { return m_in.isTimeshiftPlayback; }
    void setIsTimeshiftPlayback(bool v);
    bool isScrubbing() const { return m_in.isScrubbing; }
    double draftPosition() const { return m_in.draftPosition; }
    void setDraftPosition(double v) { assign(m_in.draftPosition, v); }

    TVBottomBar::ScrubValues values() const { return TVBottomBar::scrubValues(m_in); }
    double reach() const { return values().reach; }
    double window() const { return values().window; }
    double behind() const { return values().behind; }
    double position() const { return values().position; }
    double shownBehind() const { return values().shownBehind; }
    double sliderValue() const { return m_in.isScrubbing ? m_in.draftPosition : values().position; }
    bool behindLabelShowsTime() const { return TVBottomBar::behindLabelShowsTime(shownBehind()); }

    // The thumb starts where the picture is.
    Q_INVOKABLE void beginDrag();
    // Ends the drag; answers the distance behind live the release asks for,
    // max(window - draftPosition, 0).
    Q_INVOKABLE double endDrag();

signals:
    void changed();

private:
    void assign(double &field, double v);

    TVBottomBar::ScrubInputs m_in;
};
