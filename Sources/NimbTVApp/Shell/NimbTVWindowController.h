#pragma once
// The application's single main window: created on first use from the views'
// root QML, kept in step with the view model (pin on top, opacity, full
// screen, compact mini-TV corner mode, picture-in-picture restore), and
// pausing playback when minimized or closed.
//
// The view model never touches the window; this controller sets its window
// callbacks (onPinnedChanged, onWindowOpacityChanged,
// onToggleFullscreenRequested, onCompactMiniTVChanged, pipBridge's
// onRestoreWindow). Each holds the controller weakly.
//
// The window's title carries the view model's recording badge ("REC · NimbTV
// — by Quenvaris" while a recording runs): the taskbar entry is where Linux
// desktops show what a dock tile's badge would.
//
// Linux specifics: "floating" is Qt::WindowStaysOnTopHint; "all desktops" is
// not expressible through Qt and is left to the window manager; full screen
// is QWindow::showFullScreen, and the window-state change stands in for the
// will-enter / did-exit notifications; the saved frame lives in the
// user-defaults store under "<bundle id>.mainWindow.v1".
//
// Threading: GUI thread only. Ownership: owns the QML engine and through it
// the window; the view model, menu controller and video surface are borrowed
// and must outlive tearDown(). Errors: a root QML that fails to load leaves
// ensureWindow() returning nullptr (logged); every operation then does nothing.

#include <QObject>
#include <QPointer>
#include <QDBusConnection>
#include <QQuickWindow>
#include <QRect>

#include "TVKeyMap.h"

#include <functional>
#include <optional>

class NimbAppMenuController;
class NimbMprisPlayer;
class QKeyEvent;
class NimbTVViewModel;
class QQmlApplicationEngine;
class TVAudioOutputPicker;
class TVSlotVideoSinks;
class TVVideoSurface;

class NimbTVWindowController : public QObject
{
    Q_OBJECT
public:
    // Builds the window for ensureWindow(); the default loads the views' root
    // QML into this controller's engine. Tests may hand in a plain window.
    using WindowFactory = std::function<QQuickWindow *(NimbTVWindowController *)>;

    static constexpr int defaultWidth = 1240;
    static constexpr int defaultHeight = 700;
    static constexpr int minimumWidth = 760;
    static constexpr int minimumHeight = 460;
    static constexpr int miniWidth = 420;
    static constexpr int miniHeight = 245;
    static constexpr int miniMinimumWidth = 320;
    static constexpr int miniMinimumHeight = 190;
    static constexpr int miniMargin = 20;
    static constexpr int fullScreenDebounceMs = 250;

    NimbTVWindowController(NimbTVViewModel *viewModel, NimbAppMenuController *menus, TVVideoSurface *surface,
                           QObject *parent = nullptr);
    ~NimbTVWindowController() override;

    void setWindowFactory(WindowFactory factory) { m_factory = std::move(factory); }
    // The audio output list the top bar shows (the window's `audioOutputs`;
    // absent = no picker); set later, it reaches the window already made.
    void setAudioOutputs(TVAudioOutputPicker *outputs);
    // The multiview tiles' video sinks (the window's `slotVideoSinks`; set
    // before the window is made; absent = tiles draw no picture).
    void setSlotVideoSinks(TVSlotVideoSinks *sinks);
    // Monotonic milliseconds for the full-screen debounce (tests).
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

    // The window, created on the first call (hidden until brought forward).
    QQuickWindow *ensureWindow();
    QQuickWindow *window() const { return m_window; }
    QQmlApplicationEngine *engine() const { return m_engine; }

    // Shows, raises and activates the window (creating it first).
    void bringForward();

    // Debounced full-screen toggle; every full-screen request comes here.
    Q_INVOKABLE void toggleFullScreen();

    void applyPinnedState(bool pinned);
    void applyOpacity(double value);
    void applyCompactMiniTV(bool on);

    bool isFullScreen() const;
    std::optional<QRect> savedFrameBeforeMiniTV() const { return m_savedFrameBeforeMiniTV; }

    // The frame-autosave key: the bundle identifier + ".mainWindow.v1".
    static QString frameAutosaveKey();
    // The window's title with the recording badge's label (empty: none).
    static QString windowTitle(const QString &badgeLabel);
    // Where the mini-TV goes inside a screen's available area.
    static QRect miniTVFrame(const QRect &available);

    // The keyboard map's context for the state at this moment.
    TVKeyContext keyContext() const;
    // Carries out a decision of the keyboard map; false when the action is not
    // available (the key then goes on to the focused item).
    bool performKeyAction(const TVKeyDecision &decision);
    // A key press of the main window through the keyboard map; true when consumed.
    bool handleKeyPress(QKeyEvent *event);
    // A key release of the main window: the release of a held zap key lets the
    // channel where the keys stopped load at once.
    void handleKeyRelease(QKeyEvent *event);

    // Registers the media keys (MPRIS2 "org.mpris.MediaPlayer2.nimbtv") on
    // `bus`; the constructor does this on the session bus. False when the bus
    // or the name is not to be had (logged).
    bool installMediaKeyCommands(const QDBusConnection &bus);
    NimbMprisPlayer *mediaKeys() const { return m_mediaKeys; }

    // Removes key handling, hides the window and drops it. Idempotent.
    void tearDown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // The user closed the window (it is hidden, not destroyed).
    void windowClosed();

private:
    void prepareForFullScreenTransitionIfNeeded();
    void windowStateChanged(Qt::WindowState state);
    void windowWillEnterFullScreen();
    void windowDidExitFullScreen();
    void windowDidMiniaturize();
    void windowDidDeminiaturize();
    void windowShouldClose();
    void saveFrame();
    void applyRecordingBadge();
    void pauseEveryPlayer();
    QQuickWindow *loadRootWindow();
    void reportUnattachedSurface();

    QPointer<NimbTVViewModel> m_viewModel;
    NimbMprisPlayer *m_mediaKeys = nullptr;
    QPointer<NimbAppMenuController> m_menus;
    QPointer<TVVideoSurface> m_surface;
    QQmlApplicationEngine *m_engine = nullptr;
    QPointer<QQuickWindow> m_window;
    WindowFactory m_factory;
    QPointer<TVAudioOutputPicker> m_audioOutputs;
    QPointer<TVSlotVideoSinks> m_slotVideoSinks;
    std::function<qint64()> m_clock;

    std::optional<QRect> m_savedFrameBeforeMiniTV;
    bool m_isFullScreen = false;
    std::optional<qint64> m_lastFullScreenToggleAt;
    bool m_wasSidebarVisibleBeforeFullScreen = false;
    bool m_wasPlayingBeforeMinimize = false;
    Qt::WindowState m_lastState = Qt::WindowNoState;
    bool m_tornDown = false;
    // The zap key whose repeated presses are arriving, if one is held.
    std::optional<int> m_heldZapKey;
};
