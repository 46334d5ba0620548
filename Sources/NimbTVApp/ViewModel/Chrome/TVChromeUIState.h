#pragma once
// TVChromeUIState: what shows over the stage. The panels and overlays that
// open over the picture (sidebar, world atlas, guide, quick jump, remote,
// stats, version sheet, channel banner), the sleep timer and auto-zap with
// their one-second countdowns.
//
// It knows no player and no library. What it needs from the other areas comes
// in through setters the view model calls (language, timer source, how many
// channels auto-zap can step through); what it asks of them goes out as
// signals the view model connects in one place: the sleep timer's fade, pause
// and sound-back, the auto-zap step, and the toasts it shows.
//
// Every setter compares before it emits; each property has its own notify.
//
// Threading: GUI thread only. The countdowns are QCoro coroutines on the GUI
// thread holding the object through a QPointer and their own TVTaskHandle;
// after every wait they end without effect when either is gone or cancelled.
// Ownership: owned by the view model (a child QObject); holds a share of the
// timer source it is given.
// Error contract: nothing throws; a preset out of range is ignored.

#include "NimbLanguage.h"
#include "TVComfortSettings.h"
#include "TVScheduleRules.h"
#include "TVTimerSource.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class TVChromeUIState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool sidebarVisible READ isSidebarVisible WRITE setSidebarVisible NOTIFY sidebarVisibleChanged)
    Q_PROPERTY(bool worldAtlasVisible READ isWorldAtlasVisible WRITE setWorldAtlasVisible NOTIFY worldAtlasVisibleChanged)
    Q_PROPERTY(bool guideVisible READ isGuideVisible WRITE setGuideVisible NOTIFY guideVisibleChanged)
    Q_PROPERTY(bool quickJumpVisible READ isQuickJumpVisible WRITE setQuickJumpVisible NOTIFY quickJumpVisibleChanged)
    Q_PROPERTY(bool remoteVisible READ isRemoteVisible WRITE setRemoteVisible NOTIFY remoteVisibleChanged)
    Q_PROPERTY(bool statsVisible READ isStatsVisible WRITE setStatsVisible NOTIFY statsVisibleChanged)
    Q_PROPERTY(bool versionSheetVisible READ isVersionSheetVisible WRITE setVersionSheetVisible
                   NOTIFY versionSheetVisibleChanged)
    // The channel banner (on-screen display) over the stage.
    Q_PROPERTY(bool osdVisible READ isOSDVisible WRITE setOSDVisible NOTIFY osdVisibleChanged)
    // Raw values of SleepTimerPreset / AutoZapPreset (rawValue()).
    Q_PROPERTY(int sleepPreset READ sleepPresetRaw NOTIFY sleepPresetChanged)
    Q_PROPERTY(int sleepRemainingSeconds READ sleepRemainingSeconds NOTIFY sleepRemainingSecondsChanged)
    Q_PROPERTY(int autoZapPreset READ autoZapPresetRaw NOTIFY autoZapPresetChanged)
    Q_PROPERTY(int autoZapRemainingSeconds READ autoZapRemainingSeconds NOTIFY autoZapRemainingSecondsChanged)

public:
    explicit TVChromeUIState(QObject *parent = nullptr);
    ~TVChromeUIState() override;

    // ---- What the other areas hand in ----
    // The language of the toasts and badges.
    void setLanguage(NimbLanguage language) { m_language = language; }
    // The source of the one-second ticks (the system's timers by default).
    void setTimerSource(std::shared_ptr<TVTimerSource> timers);
    // How many channels auto-zap can step through (the active profile's); none
    // installed counts as none.
    void setZappableChannelCount(std::function<qsizetype()> count) { m_zappableChannelCount = std::move(count); }
    // Cancels both countdowns for good (the application is closing).
    void tearDown();

    // ---- Panels and overlays ----
    bool isSidebarVisible() const { return m_sidebarVisible; }
    void setSidebarVisible(bool value);
    bool isWorldAtlasVisible() const { return m_worldAtlasVisible; }
    void setWorldAtlasVisible(bool value);
    bool isGuideVisible() const { return m_guideVisible; }
    void setGuideVisible(bool value);
    bool isQuickJumpVisible() const { return m_quickJumpVisible; }
    void setQuickJumpVisible(bool value);
    bool isRemoteVisible() const { return m_remoteVisible; }
    void setRemoteVisible(bool value);
    bool isStatsVisible() const { return m_statsVisible; }
    void setStatsVisible(bool value);
    bool isVersionSheetVisible() const { return m_versionSheetVisible; }
    void setVersionSheetVisible(bool value);
    bool isOSDVisible() const { return m_osdVisible; }
    void setOSDVisible(bool value);
    // Shows the channel banner, hidden again osdHideMs later unless
    // `keepUntilReady` (then it stays until the next call without it).
    Q_INVOKABLE void showOSD(bool keepUntilReady = false);
    static constexpr int osdHideMs = 4500;

    // ---- Sleep timer ----
    // Pause after 15, 30 or 60 minutes with the sound fading out over the last
    // fadeSeconds, or at the end of the programme (the stage asks
    // sleepsAtProgramEnd() when a programme ends). Nothing of it is saved.
    SleepTimerPreset sleepPreset() const { return m_sleepPreset; }
    int sleepPresetRaw() const { return rawValue(m_sleepPreset); }
    int sleepRemainingSeconds() const { return m_sleepRemainingSeconds; }
    // Moves a running countdown (tests shorten it).
    void setSleepRemainingSeconds(int value);
    Q_INVOKABLE void setSleepTimer(int rawPreset);
    void setSleepTimer(SleepTimerPreset preset);
    Q_INVOKABLE void cycleSleepTimer();
    // Stops the timer with no toast; a countdown stopped in its fade gives the
    // sound back first.
    Q_INVOKABLE void cancelSleepTimer();
    bool sleepsAtProgramEnd() const { return m_sleepPreset == SleepTimerPreset::endOfProgram; }
    // "14:59", "End"; none when off or nothing is left to count.
    std::optional<QString> sleepBadge() const;
    static constexpr int fadeSeconds = 15;

    // ---- Auto-zap ----
    // The next channel every 5, 10, 15 or 30 minutes (autoZapStepRequested),
    // or after each programme (the stage asks zapsAtProgramEnd()). Needs two
    // channels or more.
    AutoZapPreset autoZapPreset() const { return m_autoZapPreset; }
    int autoZapPresetRaw() const { return rawValue(m_autoZapPreset); }
    int autoZapRemainingSeconds() const { return m_autoZapRemainingSeconds; }
    void setAutoZap(AutoZapPreset preset);
    Q_INVOKABLE void setAutoZap(int rawPreset);
    // The preset alone: no countdown, no channel check, no toast.
    void setAutoZapPreset(AutoZapPreset value);
    Q_INVOKABLE void cycleAutoZap();
    bool zapsAtProgramEnd() const { return m_autoZapPreset == AutoZapPreset::endOfProgram; }
    // "Auto 04:59", "Auto · End"; none when off or nothing is left to count.
    std::optional<QString> autoZapBadge() const;
    Q_INVOKABLE QString autoZapBadgeText() const { return autoZapBadge().value_or(QString()); }

Q_SIGNALS:
    void sidebarVisibleChanged();
    void worldAtlasVisibleChanged();
    void guideVisibleChanged();
    void quickJumpVisibleChanged();
    void remoteVisibleChanged();
    void statsVisibleChanged();
    void versionSheetVisibleChanged();
    void osdVisibleChanged();
    void sleepPresetChanged();
    void sleepRemainingSecondsChanged();
    void autoZapPresetChanged();
    void autoZapRemainingSecondsChanged();

    // ---- Requests to the other areas ----
    void toastRequested(const QString &message);
    // A countdown started: the sound it fades from is the sound now.
    void sleepCountdownStarted();
    // The fade's step: the sound at secondsLeft / fadeSeconds of where it began.
    void sleepFadeStepped(int secondsLeft);
    // The sound where the fade began, after a fade ended or was stopped.
    void sleepFadeEnded();
    // The countdown reached zero: everything that plays pauses.
    void sleepTimerElapsed();
    // An auto-zap interval ran out: the next channel.
    void autoZapStepRequested();

private:
    QString t(const QString &en, const QString &tr) const;
    TVTimerWait waitFor(int milliseconds, TVTaskHandle token) const;
    void setSleepPreset(SleepTimerPreset value);
    void setAutoZapRemainingSeconds(int value);
    QCoro::Task<void> runSleepCountdown(TVTaskHandle token);
    QCoro::Task<void> runAutoZapCountdown(TVTaskHandle token, AutoZapPreset preset, int totalSeconds);

    NimbLanguage m_language = NimbLanguage::en;
    std::shared_ptr<TVTimerSource> m_timers;
    std::function<qsizetype()> m_zappableChannelCount;

    bool m_sidebarVisible = true;
    bool m_worldAtlasVisible = false;
    bool m_guideVisible = false;
    bool m_quickJumpVisible = false;
    bool m_remoteVisible = false;
    bool m_statsVisible = false;
    bool m_versionSheetVisible = false;
    bool m_osdVisible = false;
    TVTaskHandle m_osdHideTask;

    SleepTimerPreset m_sleepPreset = SleepTimerPreset::off;
    int m_sleepRemainingSeconds = 0;
    TVTaskHandle m_sleepTask;

    AutoZapPreset m_autoZapPreset = AutoZapPreset::off;
    int m_autoZapRemainingSeconds = 0;
    TVTaskHandle m_autoZapTask;
};
