/*
 * Turns SDL controller events into calls on the view model. The constructor starts SDL's
 * subsystem, opens the controllers already present and starts the timer; on each tick poll()
 * drains SDL's queue, follows connections and reduces button and trigger events to a Button.
 * press() then applies the shared time gate and perform() does the action. m_controllers and
 * m_order are filled and emptied together, so the name published is that of the controller open
 * the longest. tearDown() reverses the start and leaves poll() without effect.
 */
#include "GamepadRemoteController.h"

#include "NimbAppLogger.h"
#include "NimbTVViewModel.h"
#include "TVStageController.h"
#include "NimbText.h"
#include "TVChromeUIState.h"
#include "TVSlotPlayer.h"
#include "TVMultiviewController.h"

#include <QElapsedTimer>

#include <SDL.h>

namespace {
NimbAppLogger &logger()
{
    return NimbAppLogger::shared(QStringLiteral("NimbTV"));
}

double uptimeSeconds()
{
    // Started by the first call, so the seconds count from then. m_lastTriggerTime begins at -1e9,
    // which lets a press through even when the clock still reads about 0.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.nsecsElapsed() / 1e9;
}

// Half travel of SDL's 0...32767 trigger axis.
constexpr int triggerThreshold = 16384;

// One D-pad press of volume, in the player's single-precision steps.
constexpr float volumeStep = 0.08f;

// Gives nullopt for buttons without a use here, which poll() then ignores. L2 and R2 are missing
// because SDL reports triggers as axes.
std::optional<GamepadRemoteController::Button> buttonOf(int sdlButton)
{
    using B = GamepadRemoteController::Button;
    switch (sdlButton) {
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        return B::L1;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        return B::R1;
    case SDL_CONTROLLER_BUTTON_A:
        return B::A;
    case SDL_CONTROLLER_BUTTON_B:
        return B::B;
    case SDL_CONTROLLER_BUTTON_X:
        return B::X;
    case SDL_CONTROLLER_BUTTON_Y:
        return B::Y;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        return B::DPadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        return B::DPadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        return B::DPadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        return B::DPadRight;
    default:
        return std::nullopt;
    }
}

QString controllerName(SDL_GameController *controller)
{
    // A null controller and a controller without a name both end as an empty string; the callers
    // put their own fallback text in its place.
    const char *name = controller ? SDL_GameControllerName(controller) : nullptr;
    return name ? QString::fromUtf8(name).trimmed() : QString();
}
} // namespace

GamepadRemoteController::GamepadRemoteController(NimbTVViewModel *viewModel, QObject *parent)
    : QObject(parent), m_viewModel(viewModel), m_clock(uptimeSeconds)
{
    // SIGINT/SIGTERM belong to the application's own quit path.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The window need not have the focus: the remote works with it closed.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // On failure the timer is never connected, and m_sdlStarted stays false, which makes poll()
    // and tearDown() return at once.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        logger().warn(QStringLiteral("Game controllers not available: %1").arg(QString::fromUtf8(SDL_GetError())),
                      QStringLiteral("gamepad"));
        return;
    }
    m_sdlStarted = true;
    // Opened without greeting, so openController() leaves the published name alone; one sync after
    // the loop covers them all.
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        openController(i, false);
    // Devices already there are reported again as added: drop those events.
    SDL_PumpEvents();
    // The pump has to come first, since a flush removes only events that are already in the queue.
    SDL_FlushEvent(SDL_CONTROLLERDEVICEADDED);
    syncConnectedName();
    m_timer.setInterval(pollIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &GamepadRemoteController::poll);
    m_timer.start();
}

GamepadRemoteController::~GamepadRemoteController()
{
    tearDown();
}

// The volume buttons have the shortest wait, so quick presses give up to about seven steps a
// second (1 / 0.14).
double GamepadRemoteController::interval(Button button)
{
    switch (button) {
    case Button::L2:
    case Button::R2:
        return 0.35;
    case Button::DPadUp:
    case Button::DPadDown:
        return 0.14;
    default:
        return 0.22;
    }
}

bool GamepadRemoteController::press(Button button)
{
    const double now = m_clock();
    // The wait is that of the new button, not of the last one. After L2 at 10.00 s, D-pad up at
    // 10.15 s is accepted (0.15 ≥ 0.14), while A at the same moment is refused (0.15 < 0.22).
    if (now - m_lastTriggerTime < interval(button))
        return false;
    // Only accepted presses move the time, so refused ones do not lengthen the wait. It moves even
    // without a view model.
    m_lastTriggerTime = now;
    if (m_viewModel)
        perform(button);
    return true;
}

void GamepadRemoteController::perform(Button button)
{
    // press() has checked that the view model exists; call this only through it. The focused
    // player may be null, which L2 tests for.
    NimbTVViewModel *vm = m_viewModel;
    TVSlotPlayer *focused = vm->multiview()->slotPlayer(vm->multiview()->focusedSlotIndex());
    const bool single = vm->multiview()->multiviewLayout() == MultiviewLayout::single;
    switch (button) {
    case Button::L1:
        vm->stage()->zapChannel(-1);
        break;
    case Button::R1:
        vm->stage()->zapChannel(1);
        break;
    case Button::A:
        vm->togglePlayPause();
        break;
    case Button::B:
        // One press closes one overlay, in this order. With quick jump and the guide both visible,
        // the first B closes quick jump, the second the guide, and the third changes the channel.
        if (vm->chrome()->isQuickJumpVisible())
            vm->chrome()->setQuickJumpVisible(false);
        else if (vm->chrome()->isWorldAtlasVisible())
            vm->chrome()->setWorldAtlasVisible(false);
        else if (vm->chrome()->isGuideVisible())
            vm->chrome()->setGuideVisible(false);
        else if (vm->chrome()->isRemoteVisible())
            vm->chrome()->setRemoteVisible(false);
        else
            vm->stage()->switchToLastChannel();
        break;
    case Button::Y:
        vm->chrome()->setGuideVisible(!vm->chrome()->isGuideVisible());
        break;
    case Button::X:
        switch (vm->multiview()->multiviewLayout()) {
        case MultiviewLayout::single:
            vm->multiview()->setMultiviewLayout(MultiviewLayout::dual);
            break;
        case MultiviewLayout::dual:
            vm->multiview()->setMultiviewLayout(MultiviewLayout::quad);
            break;
        case MultiviewLayout::quad:
            vm->multiview()->setMultiviewLayout(MultiviewLayout::single);
            break;
        }
        break;
    case Button::L2:
        if (focused)
            focused->setMuted(!focused->isMuted());
        break;
    case Button::R2:
        vm->stage()->surfRandomChannel();
        break;
    case Button::DPadLeft:
        if (single) {
            vm->stage()->previousProgram();
        } else {
            const int count = maxSlots(vm->multiview()->multiviewLayout());
            // Adding count before the remainder keeps the left operand from going negative: with 4
            // slots, slot 0 gives (0 - 1 + 4) % 4 = 3 and slot 2 gives 1.
            vm->multiview()->focusMultiviewSlot((vm->multiview()->focusedSlotIndex() - 1 + count) % count);
        }
        break;
    case Button::DPadRight:
        if (single)
            vm->stage()->nextProgram();
        else
            vm->multiview()->cycleFocusedMultiviewSlot();
        break;
    case Button::DPadUp:
        vm->adjustVolume(volumeStep);
        break;
    case Button::DPadDown:
        vm->adjustVolume(-volumeStep);
        break;
    }
}

// Takes SDL's device index, which can shift as devices come and go, and stores the controller
// under its instance id, which stays the same while it is connected and is what later events
// carry.
void GamepadRemoteController::openController(int deviceIndex, bool greet)
{
    if (!SDL_IsGameController(deviceIndex))
        return;
    const int id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    // SDL counts repeated opens of one device, so a second open would need a second close; the id
    // check keeps it at one.
    if (id < 0 || m_controllers.contains(id))
        return;
    SDL_GameController *controller = SDL_GameControllerOpen(deviceIndex);
    if (!controller)
        return;
    m_controllers.insert(id, controller);
    m_order.append(id);
    if (!greet)
        return;
    // Runs after the append, so a first controller is already in m_order. A second one gets its
    // toast but does not change the published name.
    syncConnectedName();
    if (!m_viewModel)
        return;
    QString name = controllerName(controller);
    if (name.isEmpty())
        name = QStringLiteral("Gamepad");
    m_viewModel->showToast(nimbText(QStringLiteral("Gamepad connected: ") + name
                                        + QStringLiteral(" (L1/R1 CH, A Play, Y EPG)"),
                                    QStringLiteral("Oyun kumandası bağlandı: ") + name
                                        + QStringLiteral(" (L1/R1 Kanal, A Oynat, Y EPG)"),
                                    m_viewModel->language()));
}

// When the first controller leaves, the next in order gives the name; when none is left, the name
// is cleared with nullopt.
void GamepadRemoteController::syncConnectedName()
{
    if (!m_viewModel)
        return;
    if (m_order.isEmpty()) {
        m_viewModel->setConnectedGamepadName(std::nullopt);
        return;
    }
    const QString name = controllerName(m_controllers.value(m_order.first()));
    m_viewModel->setConnectedGamepadName(name.isEmpty() ? QStringLiteral("Bluetooth Gamepad") : name);
}

void GamepadRemoteController::poll()
{
    if (!m_sdlStarted)
        return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED:
            // In an added event `which` is a device index; in the removed event below it is an
            // instance id.
            openController(event.cdevice.which, true);
            break;
        case SDL_CONTROLLERDEVICEREMOVED: {
            const int id = event.cdevice.which;
            // take() gives null for an id that was never opened, and then there is nothing to
            // close.
            if (SDL_GameController *c = m_controllers.take(id))
                SDL_GameControllerClose(c);
            m_order.removeAll(id);
            syncConnectedName();
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
            if (const auto button = buttonOf(event.cbutton.button))
                press(*button);
            break;
        case SDL_CONTROLLERAXISMOTION: {
            const int axis = event.caxis.axis;
            if (axis != SDL_CONTROLLER_AXIS_TRIGGERLEFT && axis != SDL_CONTROLLER_AXIS_TRIGGERRIGHT)
                break;
            // The axis fills the low 8 bits and the instance id the bits above: the left trigger
            // (axis 4) of controller 2 has key 2 * 256 + 4 = 516.
            const qint64 key = (qint64(event.caxis.which) << 8) | axis;
            const bool down = event.caxis.value >= triggerThreshold;
            const bool wasDown = m_triggerDown.value(key, false);
            m_triggerDown.insert(key, down);
            // Only the step from up to down counts: values 9000, 17000, 30000, 12000, 20000 give
            // presses at 17000 and 20000. The state is stored before this, so a press refused by
            // the time gate needs a release before the trigger can count again.
            if (down && !wasDown)
                press(axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ? Button::L2 : Button::R2);
            break;
        }
        default:
            break;
        }
    }
}

// The timer stops first so that no poll meets closed controllers, and they are closed before their
// subsystem quits. Clearing m_sdlStarted makes the destructor's call harmless after an explicit
// one.
void GamepadRemoteController::tearDown()
{
    if (!m_sdlStarted)
        return;
    m_timer.stop();
    for (SDL_GameController *c : std::as_const(m_controllers))
        SDL_GameControllerClose(c);
    m_controllers.clear();
    m_order.clear();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    m_sdlStarted = false;
}
