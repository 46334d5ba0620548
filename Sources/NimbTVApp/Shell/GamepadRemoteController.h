#pragma once
// A game controller as a TV remote, through SDL2's game-controller API polled
// by a GUI timer: shoulders zap, A plays and pauses, B backs out of an overlay
// or returns to the previous channel, Y opens the guide, X changes the
// multiview layout, L2 mutes, R2 surfs. The D-pad's up and down set the volume
// (0.08 a press); left and right step programmes in the single layout and move
// the focus to the previous or next tile in multiview (wrapping).
//
// One timestamp serves every button of every controller: a press counts only
// when its button's interval has passed since the last accepted press (of any
// button). Only presses act; releases and held buttons do nothing. Triggers
// count as pressed past half travel.
//
// Connections: controllers are followed as they come and go; a new one is
// greeted with a toast naming it, and connectedGamepadName names the first
// one ("Bluetooth Gamepad" when it has no name). Controllers present at start
// are taken without a toast.
//
// Threading: GUI thread. Errors: when SDL's game-controller subsystem does not
// start, isAvailable() is false (logged) and nothing else happens. SDL is told
// to leave the process's signal handlers alone.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class NimbTVViewModel;
typedef struct _SDL_GameController SDL_GameController;

class GamepadRemoteController : public QObject
{
    Q_OBJECT
public:
    enum class Button { L1, R1, A, B, X, Y, L2, R2, DPadUp, DPadDown, DPadLeft, DPadRight };
    Q_ENUM(Button)

    static constexpr int pollIntervalMs = 30;

    explicit GamepadRemoteController(NimbTVViewModel *viewModel, QObject *parent = nullptr);
    ~GamepadRemoteController() override;

    bool isAvailable() const { return m_sdlStarted; }
    // Seconds of a monotonic clock for the button intervals (tests).
    void setClock(std::function<double()> clock) { m_clock = std::move(clock); }

    // The seconds that must pass since the last accepted press.
    static double interval(Button button);
    // One press of a button: checks the interval, then acts. True when accepted.
    bool press(Button button);

    // Reads SDL's pending events now (the timer does this every pollIntervalMs).
    void poll();

    // Stops polling and closes the controllers. Safe to call twice.
    void tearDown();

private:
    void perform(Button button);
    void openController(int deviceIndex, bool greet);
    void syncConnectedName();

    QPointer<NimbTVViewModel> m_viewModel;
    std::function<double()> m_clock;
    double m_lastTriggerTime = -1e9;
    bool m_sdlStarted = false;
    QTimer m_timer;
    // Open controllers by joystick instance id, in the order they came.
    QList<int> m_order;
    QHash<int, SDL_GameController *> m_controllers;
    // Trigger state per controller and axis, for press edges.
    QHash<qint64, bool> m_triggerDown;
};
