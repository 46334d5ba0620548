/*
 * Owns the main window's life: it creates the window on first demand, places it, and moves it
 * between normal, full-screen, mini and minimised states. View model callbacks and window events
 * both lead here, and the handlers write back to the view model, its chrome state and the players.
 * Key presses caught by the event filter become a decision from TVKeyMap, which performKeyAction
 * carries out; desktop media keys come in over D-Bus instead. Most window methods do nothing until
 * ensureWindow has run, and tearDown ends all of this for good. m_isFullScreen,
 * m_savedFrameBeforeMiniTV and m_lastState are the shared state that keeps the transitions
 * consistent.
 */
#include "NimbTVWindowController.h"

#include "NimbAppLogger.h"
#include "NimbDefaults.h"
#include "NimbMenuModel.h"
#include "NimbMprisPlayer.h"
#include "NimbTVViewModel.h"
#include "TVStageController.h"
#include "TVLibraryController.h"
#include "NimbTVViews.h"
#include "NimbWebBroadcastCoordinator.h"
#include "TVChromeUIState.h"
#include "TVPiPBridge.h"
#include "TVPiPWindowController.h"
#include "TVAudioOutputPicker.h"
#include "TVServicesController.h"
#include "TVSlotPlayer.h"
#include "TVSlotVideoSinks.h"
#include "TVTimeshiftService.h"
#include "TVVideoSurface.h"
#include "TVWindowPlacementPolicy.h"
#include "TVMultiviewController.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

namespace {
NimbAppLogger &logger()
{
    return NimbAppLogger::shared(QStringLiteral("NimbTV"));
}

// Whether the item sits in a pop-up (its item is a QQuickPopupItem in the
// window's overlay).
bool isInPopup(const QQuickItem *item)
{
    // A null item skips the loop and gives false. The class is matched by name because
    // QQuickPopupItem is private to Qt Quick and has no public header to cast with.
    for (const QQuickItem *it = item; it; it = it->parentItem())
        if (it->inherits("QQuickPopupItem"))
            return true;
    return false;
}

// Milliseconds since the first call, not a time of day, so only the difference between two values
// means anything. The static timer starts once, and the constructor passes this function as
// m_clock for the full-screen debounce.
qint64 monotonicMs()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}
} // namespace

NimbTVWindowController::NimbTVWindowController(NimbTVViewModel *viewModel, NimbAppMenuController *menus,
                                               TVVideoSurface *surface, QObject *parent)
    : QObject(parent), m_viewModel(viewModel), m_menus(menus), m_surface(surface), m_clock(monotonicMs)
{
    // Without a view model no callbacks and no media keys are installed; the other methods check
    // m_viewModel again before they use it.
    if (!viewModel)
        return;
    // The callbacks are stored in the view model and its bridge, which can outlive this
    // controller. The QPointer turns null when the controller is destroyed, so a late callback
    // does nothing instead of using a dead object.
    QPointer<NimbTVWindowController> self(this);
    viewModel->onPinnedChanged = [self](bool pinned) {
        if (self)
            self->applyPinnedState(pinned);
    };
    viewModel->onWindowOpacityChanged = [self](double value) {
        if (self)
            self->applyOpacity(value);
    };
    viewModel->onToggleFullscreenRequested = [self] {
        if (self)
            self->toggleFullScreen();
    };
    viewModel->onCompactMiniTVChanged = [self](bool on) {
        if (self)
            self->applyCompactMiniTV(on);
    };
    // Without a session bus address there is nothing to register on (and
    // asking for the bus would auto-launch one).
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        installMediaKeyCommands(QDBusConnection::sessionBus());
    if (TVPiPBridge *bridge = viewModel->pipBridge()) {
        bridge->onRestoreWindow = [self] {
            if (!self || !self->m_window)
                return;
            QQuickWindow *w = self->m_window;
            // A minimised window is still counted as visible by Qt, so show() is not the way back
            // from that state; showNormal() clears it.
            if (w->windowState() & Qt::WindowMinimized)
                w->showNormal();
            else
                w->show();
            w->raise();
            w->requestActivate();
        };
    }
}

NimbTVWindowController::~NimbTVWindowController()
{
    tearDown();
}

QString NimbTVWindowController::frameAutosaveKey()
{
    return QStringLiteral("com.quenvaris.nimbtv.mainWindow.v1");
}

// Starts from x + width and y + height, not from QRect::right() and bottom(), which are one pixel
// less. On an available area of 1440 by 900 at 0,0 the left edge is 1440 - miniWidth - miniMargin
// and the top edge is 900 - miniHeight - miniMargin.
QRect NimbTVWindowController::miniTVFrame(const QRect &available)
{
    // Bottom-right corner with a margin (Qt's y grows downwards).
    return QRect(available.x() + available.width() - miniWidth - miniMargin,
                 available.y() + available.height() - miniHeight - miniMargin, miniWidth, miniHeight);
}

// Works before and after the QML is loaded: earlier, the stored pointer is handed over by
// loadRootWindow; later, it is set on the root object directly.
void NimbTVWindowController::setAudioOutputs(TVAudioOutputPicker *outputs)
{
    m_audioOutputs = outputs;
    if (m_engine && !m_engine->rootObjects().isEmpty())
        m_engine->rootObjects().first()->setProperty("audioOutputs", QVariant::fromValue(outputs));
}

// The stored pointer is read only when loadRootWindow runs, so this must be called before the
// first ensureWindow to have an effect on the window.
void NimbTVWindowController::setSlotVideoSinks(TVSlotVideoSinks *sinks)
{
    m_slotVideoSinks = sinks;
}

// Default way to build the window, used when m_factory is empty. The engine is a child of this
// controller and owns the root objects it loads, so callers must not delete the returned window.
// Returns null, after logging, if the first root object is missing or is not a QQuickWindow.
QQuickWindow *NimbTVWindowController::loadRootWindow()
{
    m_engine = new QQmlApplicationEngine(this);
    NimbTVViews::registerTypes(m_engine);
    NimbTVViews::loadRoot(m_engine, m_viewModel.data(),
                          {m_menus.data(), m_audioOutputs.data(), m_slotVideoSinks.data()});
    const QList<QObject *> roots = m_engine->rootObjects();
    auto *window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
    if (!window) {
        logger().error(QStringLiteral("The main window's QML did not load"), QStringLiteral("window"));
        return nullptr;
    }
    if (m_surface && !m_surface->isReady()) {
        // GStreamer is still starting: the surface binds its item once it has.
        connect(m_surface, &TVVideoSurface::ready, this, [this] {
            if (m_surface && !m_surface->attachedItem())
                reportUnattachedSurface();
        });
    }
    // The attach call is made even while the surface is still starting. If it returns false, the
    // reason is logged, picture in picture is left without a controller factory, and the window is
    // still returned and usable without video.
    if (m_surface && !m_surface->attachToWindow(window)) {
        reportUnattachedSurface();
    } else if (m_surface && m_viewModel && m_viewModel->pipBridge()) {
        // Picture in picture turns this window into the mini window.
        m_viewModel->pipBridge()->setControllerFactory(TVPiPWindowController::factory(m_viewModel->stage()->primarySlot()));
        m_viewModel->pipBridge()->attach(m_surface);
    }
    return window;
}

// Reads m_surface without a check, so callers must have tested it first, as both calls in
// loadRootWindow do.
void NimbTVWindowController::reportUnattachedSurface()
{
    logger().warn(QStringLiteral("Video surface not attached: %1").arg(m_surface->unavailableReason()),
                  QStringLiteral("window"));
}

// Creates the window on the first call and returns the same one afterwards. The result is null
// when creation fails and also after tearDown, since m_window is cleared there and m_tornDown
// stops a new one from being made; callers have to check it.
QQuickWindow *NimbTVWindowController::ensureWindow()
{
    if (m_window || m_tornDown)
        return m_window;
    QQuickWindow *w = m_factory ? m_factory(this) : loadRootWindow();
    if (!w)
        return nullptr;
    // Must be set before the calls below: applyRecordingBadge, applyPinnedState and applyOpacity
    // work on m_window and return without effect while it is null.
    m_window = w;
    applyRecordingBadge();
    if (m_viewModel)
        connect(m_viewModel, &NimbTVViewModel::recordingBadgeLabelChanged, this,
                &NimbTVWindowController::applyRecordingBadge);
    w->setColor(Qt::black);
    w->setMinimumSize(QSize(minimumWidth, minimumHeight));

    // The stored frame is used only if it meets the minimum size and overlaps the available area
    // of the window's screen. With an available area of 1440 by 900 at 0,0, a frame stored at x =
    // 2000 does not overlap, so the window gets the default size, centred. A missing value gives
    // an invalid QRect and takes the same path.
    const QRect saved = NimbDefaults::standard()->value(frameAutosaveKey()).toRect();
    QScreen *screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1440, 900);
    if (saved.isValid() && saved.width() >= minimumWidth && saved.height() >= minimumHeight
        && available.intersects(saved)) {
        w->setGeometry(saved);
    } else {
        w->resize(defaultWidth, defaultHeight);
        w->setPosition(available.center() - QPoint(defaultWidth / 2, defaultHeight / 2));
    }

    // Qt runs the filter installed last first, so a filter that the menu controller adds to the
    // window below sees key events before eventFilter does.
    w->installEventFilter(this);
    connect(w, &QWindow::windowStateChanged, this, &NimbTVWindowController::windowStateChanged);
    if (m_menus)
        m_menus->installKeyHandling(w);
    // The view model's callbacks report later changes only, so the stored settings have to be
    // applied once to the new window.
    if (m_viewModel) {
        applyPinnedState(m_viewModel->services()->settings().isPinnedOnTop);
        applyOpacity(m_viewModel->services()->settings().windowOpacity);
    }
    return w;
}

// Creates the window if needed, then restores it if minimised or shows it if hidden. A window
// already on screen keeps its state and is only raised and activated.
void NimbTVWindowController::bringForward()
{
    QQuickWindow *w = ensureWindow();
    if (!w)
        return;
    if (w->windowState() & Qt::WindowMinimized)
        w->showNormal();
    else if (!w->isVisible())
        w->show();
    w->raise();
    w->requestActivate();
}

// Both sources are needed. The flag is set before showFullScreen() has taken effect, and the
// window's own state covers a change whose signal has not been handled yet.
bool NimbTVWindowController::isFullScreen() const
{
    return m_isFullScreen || (m_window && (m_window->windowState() & Qt::WindowFullScreen));
}

void NimbTVWindowController::toggleFullScreen()
{
    const qint64 now = m_clock();
    // Drops a toggle that follows the last accepted one too closely. Dropped calls do not update
    // the timestamp, so they never extend the wait: after a toggle at 0, one at
    // fullScreenDebounceMs - 1 is ignored and one at exactly fullScreenDebounceMs goes through.
    if (m_lastFullScreenToggleAt && now - *m_lastFullScreenToggleAt < fullScreenDebounceMs)
        return;
    m_lastFullScreenToggleAt = now;
    QQuickWindow *w = ensureWindow();
    if (!w)
        return;
    if (!w->isVisible())
        bringForward();
    prepareForFullScreenTransitionIfNeeded();
    // Leaving only asks for the normal state; windowDidExitFullScreen follows from the state
    // change signal. Entering runs windowWillEnterFullScreen up front, and when the signal later
    // calls it again, its guard returns at once.
    if (isFullScreen()) {
        w->showNormal();
    } else {
        windowWillEnterFullScreen();
        w->showFullScreen();
    }
}

void NimbTVWindowController::prepareForFullScreenTransitionIfNeeded()
{
    // Returning here when already in full screen matters because toggleFullScreen calls this in
    // both directions, and nothing may be reset on the way out.
    if (!m_window || isFullScreen() || !m_viewModel)
        return;
    if (m_viewModel->isCompactMiniTV()) {
        // Set directly: the mini-TV callback must not animate the window back.
        m_viewModel->setIsCompactMiniTV(false);
        m_window->setMinimumSize(QSize(minimumWidth, minimumHeight));
        // The frame from before the mini window is put back first, so that leaving full screen
        // later returns to the normal window and not to the mini size. Resetting it marks mini
        // mode as over for saveFrame and applyCompactMiniTV.
        if (m_savedFrameBeforeMiniTV) {
            m_window->setGeometry(*m_savedFrameBeforeMiniTV);
            m_savedFrameBeforeMiniTV.reset();
        }
    }
    m_window->setFlag(Qt::WindowStaysOnTopHint, false);
    m_window->setOpacity(1.0);
}

void NimbTVWindowController::windowWillEnterFullScreen()
{
    // Entry can be reported twice, by toggleFullScreen and by the state change. A second run would
    // find the sidebar already hidden, store false, and the sidebar would not come back on exit.
    if (m_isFullScreen)
        return;
    m_isFullScreen = true;
    if (!m_viewModel)
        return;
    m_viewModel->setIsFullScreen(true);
    m_wasSidebarVisibleBeforeFullScreen = m_viewModel->chrome()->isSidebarVisible();
    if (m_wasSidebarVisibleBeforeFullScreen)
        m_viewModel->chrome()->setSidebarVisible(false);
    // Full screen can also be entered through the window manager, without
    // prepareForFullScreenTransitionIfNeeded, so the floating flag and the opacity are reset here
    // too.
    if (m_window) {
        m_window->setFlag(Qt::WindowStaysOnTopHint, false);
        m_window->setOpacity(1.0);
    }
}

void NimbTVWindowController::windowDidExitFullScreen()
{
    if (!m_isFullScreen)
        return;
    // Cleared before applyPinnedState at the end, because that asks isFullScreen() and would
    // otherwise still resolve the placement for full screen.
    m_isFullScreen = false;
    if (!m_viewModel)
        return;
    m_viewModel->setIsFullScreen(false);
    // The sidebar is shown again only if entering full screen hid it; one the user had already
    // closed stays closed.
    if (m_wasSidebarVisibleBeforeFullScreen) {
        m_viewModel->chrome()->setSidebarVisible(true);
        m_wasSidebarVisibleBeforeFullScreen = false;
    }
    applyPinnedState(m_viewModel->services()->settings().isPinnedOnTop);
}

// The argument is the pin state to apply now and need not match the stored setting: the mini
// window passes true without changing what the user chose. Full screen and mini mode are read at
// the time of the call, so update them first.
void NimbTVWindowController::applyPinnedState(bool pinned)
{
    if (!m_window || !m_viewModel)
        return;
    const TVWindowPlacementPolicy policy = TVWindowPlacementPolicy::resolve(
        isFullScreen(), m_viewModel->isCompactMiniTV(), pinned, m_viewModel->services()->settings().windowOpacity);
    // Changing window flags can make the platform rework the native window, so the flag is written
    // only when it differs from the policy.
    if (bool(m_window->flags() & Qt::WindowStaysOnTopHint) != policy.isFloatingLevel)
        m_window->setFlag(Qt::WindowStaysOnTopHint, policy.isFloatingLevel);
    m_window->setOpacity(policy.effectiveOpacity);
}

// A label "REC" gives "REC · " followed by the fixed title; an empty label gives the title alone,
// without the separator.
QString NimbTVWindowController::windowTitle(const QString &badgeLabel)
{
    const QString title = QStringLiteral("NimbTV — by Quenvaris");
    return badgeLabel.isEmpty() ? title : badgeLabel + QStringLiteral(" · ") + title;
}

void NimbTVWindowController::applyRecordingBadge()
{
    if (m_window)
        m_window->setTitle(windowTitle(m_viewModel ? m_viewModel->recordingBadgeLabel() : QString()));
}

void NimbTVWindowController::applyOpacity(double value)
{
    if (!m_window)
        return;
    // Same clamp as the placement rule (0.4 ... 1.0, 1 in full screen).
    const TVWindowPlacementPolicy policy = TVWindowPlacementPolicy::resolve(isFullScreen(), false, false, value);
    m_window->setOpacity(policy.effectiveOpacity);
}

void NimbTVWindowController::applyCompactMiniTV(bool on)
{
    if (!m_window || !m_viewModel)
        return;
    if (on) {
        if (isFullScreen())
            m_window->showNormal(); // straight to the window: no debounce here
        // Stored only if nothing is stored yet. A second switch-on would otherwise save the mini
        // frame as the one to return to.
        if (!m_savedFrameBeforeMiniTV)
            m_savedFrameBeforeMiniTV = m_window->geometry();
        // The minimum is lowered before the resize, since the normal minimum would stand in the
        // way of the smaller frame.
        m_window->setMinimumSize(QSize(miniMinimumWidth, miniMinimumHeight));
        QScreen *screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
        const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1440, 900);
        m_window->setGeometry(miniTVFrame(available));
        applyPinnedState(true);
    } else {
        m_window->setMinimumSize(QSize(minimumWidth, minimumHeight));
        // Without a stored frame, for example after prepareForFullScreenTransitionIfNeeded has
        // already restored it, the window keeps its current geometry.
        if (m_savedFrameBeforeMiniTV) {
            m_window->setGeometry(*m_savedFrameBeforeMiniTV);
            m_savedFrameBeforeMiniTV.reset();
        }
        applyPinnedState(m_viewModel->services()->settings().isPinnedOnTop);
    }
}

void NimbTVWindowController::windowStateChanged(Qt::WindowState state)
{
    // The signal carries only the new state, so the previous one is kept in m_lastState to tell
    // entering from leaving. The full-screen and minimise checks are separate because one change
    // can match both: minimised to full screen runs windowWillEnterFullScreen and then
    // windowDidDeminiaturize.
    const Qt::WindowState previous = std::exchange(m_lastState, state);
    if (state == Qt::WindowFullScreen && previous != Qt::WindowFullScreen)
        windowWillEnterFullScreen();
    else if (previous == Qt::WindowFullScreen && state != Qt::WindowFullScreen && state != Qt::WindowMinimized)
        windowDidExitFullScreen();
    if (state == Qt::WindowMinimized && previous != Qt::WindowMinimized)
        windowDidMiniaturize();
    else if (previous == Qt::WindowMinimized && state != Qt::WindowMinimized)
        windowDidDeminiaturize();
}

void NimbTVWindowController::windowDidMiniaturize()
{
    if (!m_viewModel || !m_viewModel->services()->settings().pauseVideoWhenMinimized)
        return;
    // Active picture in picture keeps playing, so nothing is paused and no resume is recorded.
    if (m_viewModel->pipBridge() && m_viewModel->pipBridge()->isActive())
        return;
    // The primary slot decides for all: if it is not playing, nothing is paused and
    // windowDidDeminiaturize will start nothing.
    TVSlotPlayer *primary = m_viewModel->stage()->primarySlot();
    m_wasPlayingBeforeMinimize = primary && primary->isPlaying();
    if (m_wasPlayingBeforeMinimize)
        pauseEveryPlayer();
}

void NimbTVWindowController::windowDidDeminiaturize()
{
    if (!m_wasPlayingBeforeMinimize || !m_viewModel)
        return;
    // Cleared before playback starts, so one minimise leads to at most one resume. Slots without a
    // current stream are skipped below.
    m_wasPlayingBeforeMinimize = false;
    if (TVSlotPlayer *primary = m_viewModel->stage()->primarySlot())
        primary->play();
    for (TVSlotPlayer *player : m_viewModel->multiview()->multiviewSlots())
        if (player && player->currentStreamURL())
            player->play();
}

// Does not check m_viewModel; both callers do so first.
void NimbTVWindowController::pauseEveryPlayer()
{
    if (TVSlotPlayer *primary = m_viewModel->stage()->primarySlot())
        primary->pause();
    for (TVSlotPlayer *player : m_viewModel->multiview()->multiviewSlots())
        if (player)
            player->pause();
}

// Runs on the window's close event. The frame is saved in any case, but playback and timeshift are
// stopped only when picture in picture is not active, as that still needs the stream. windowClosed
// is emitted either way.
void NimbTVWindowController::windowShouldClose()
{
    saveFrame();
    if (m_viewModel && !(m_viewModel->pipBridge() && m_viewModel->pipBridge()->isActive())) {
        pauseEveryPlayer();
        if (TVTimeshiftService *timeshift = m_viewModel->timeshift())
            timeshift->stopAndClean();
    }
    emit windowClosed();
}

void NimbTVWindowController::saveFrame()
{
    if (!m_window || isFullScreen())
        return;
    // In mini mode the frame from before it is stored, so the next start opens at the normal size.
    // Full screen is left out above for the same reason, which keeps the last windowed frame in
    // the defaults.
    const QRect frame = m_savedFrameBeforeMiniTV.value_or(m_window->geometry());
    if (frame.isValid())
        NimbDefaults::standard()->setValue(frameAutosaveKey(), frame);
}

bool NimbTVWindowController::eventFilter(QObject *watched, QEvent *event)
{
    // The close event is not consumed, so Qt goes on to close the window. Key presses are consumed
    // only when an action was performed, and key releases are passed on in every case.
    if (watched == m_window && event->type() == QEvent::Close)
        windowShouldClose();
    if (watched == m_window && event->type() == QEvent::KeyPress && handleKeyPress(static_cast<QKeyEvent *>(event)))
        return true;
    if (watched == m_window && event->type() == QEvent::KeyRelease)
        handleKeyRelease(static_cast<QKeyEvent *>(event));
    return QObject::eventFilter(watched, event);
}

void NimbTVWindowController::tearDown()
{
    if (m_tornDown)
        return;
    // Set first, and never cleared: from here on ensureWindow makes no new window and the key
    // handlers ignore input. The destructor can therefore call this again without harm.
    m_tornDown = true;
    // Deleted here although it is a child object, so that the media key hooks stop before the
    // window goes. Nulling the pointer keeps a later delete harmless.
    delete m_mediaKeys;
    m_mediaKeys = nullptr;
    if (m_window) {
        // Has to come before m_window is cleared, as saveFrame reads the geometry from it. The
        // window is hidden and let go but not deleted; one made by loadRootWindow belongs to the
        // engine.
        saveFrame();
        m_window->removeEventFilter(this);
        if (m_menus)
            m_window->removeEventFilter(m_menus);
        m_window->hide();
    }
    m_window.clear();
}

// ---- Keyboard map and media keys ----

TVKeyContext NimbTVWindowController::keyContext() const
{
    // A snapshot taken anew for each key press, so TVKeyMap decides on current state. Without a
    // view model the remaining fields keep their defaults.
    TVKeyContext c;
    c.isMainWindowActive = m_window && m_window->isActive();
    c.isEditingText = NimbAppMenuController::isTextInputFocused();
    c.isWebPageFocused = NimbAppMenuController::isWebContentFocused();
    c.isWebPageFullScreen = NimbWebBroadcastCoordinator::isAnyPageFullScreen();
    c.isFullScreen = isFullScreen();
    if (!m_viewModel)
        return c;
    const NimbTVViewModel *vm = m_viewModel;
    c.isSingleLayout = vm->multiview()->multiviewLayout() == MultiviewLayout::single;
    c.hasDeletionToUndo = !vm->deletionUndoStack().isEmpty();
    c.hasCatchUpDigest = vm->library()->activeCatchUpDigest().has_value();
    c.hasPendingPINPrompt = vm->library()->pendingPINPrompt().has_value();
    c.isDialogOrPopupShown = vm->chrome()->isVersionSheetVisible() || (m_window && isInPopup(m_window->activeFocusItem()));
    c.isQuickJumpVisible = vm->chrome()->isQuickJumpVisible();
    c.isWorldAtlasVisible = vm->chrome()->isWorldAtlasVisible();
    c.isEPGGuideVisible = vm->chrome()->isGuideVisible();
    c.isRemoteOverlayVisible = vm->chrome()->isRemoteVisible();
    return c;
}

bool NimbTVWindowController::handleKeyPress(QKeyEvent *event)
{
    if (!event || m_tornDown)
        return false;
    // A field hidden while it had the focus (its drawer or panel closed) gives
    // the keyboard back to the root view: nothing more is typed into it unseen.
    if (m_window) {
        // Done before keyContext() is built, because isEditingText depends on the focus: with a
        // hidden field still focused, shortcuts would be judged as typing. If the window has no
        // rootView item, the field merely loses its focus.
        QQuickItem *focus = m_window->activeFocusItem();
        if (NimbAppMenuController::isTextInput(focus) && !focus->isVisible()) {
            if (auto *root = m_window->property("rootView").value<QQuickItem *>())
                root->forceActiveFocus();
            else
                focus->setFocus(false);
        }
    }
    const TVKeyPress press{event->key(), event->modifiers(), event->text()};
    const TVKeyDecision decision = TVKeyMap::decide(press, keyContext());
    // Tracks a held zap key. A single press leaves m_heldZapKey empty, so its release does
    // nothing. When the key is held, the first repeated press stores it and the real release then
    // calls zapKeysReleased() once. Another key that does not zap, or a fresh press of the other
    // zap key, drops the stored one.
    const bool zaps = decision.action == TVKeyAction::ZapUp || decision.action == TVKeyAction::ZapDown;
    // A repeated press means the key is held: its release is the end of the burst.
    if (zaps && event->isAutoRepeat())
        m_heldZapKey = event->key();
    else if (!zaps || event->key() != m_heldZapKey)
        m_heldZapKey.reset();
    return performKeyAction(decision);
}

void NimbTVWindowController::handleKeyRelease(QKeyEvent *event)
{
    // The system's key repeat sends releases of its own between the repeated
    // presses; only the real release ends the burst.
    if (!event || m_tornDown || event->isAutoRepeat() || event->key() != m_heldZapKey)
        return;
    // An empty m_heldZapKey never equals a key code, so the check above has already sent away
    // releases that end no burst.
    m_heldZapKey.reset();
    if (NimbTVViewModel *vm = m_viewModel)
        vm->stage()->zapKeysReleased();
}

// Returns true to consume the key press, even if the action finds nothing to do, as when there is
// no picture in picture bridge. False, for None or a missing view model, lets the event travel on
// to the focused item.
bool NimbTVWindowController::performKeyAction(const TVKeyDecision &decision)
{
    NimbTVViewModel *vm = m_viewModel;
    if (decision.action == TVKeyAction::None || !vm)
        return false;
    switch (decision.action) {
    case TVKeyAction::ToggleQuickJump:
        vm->chrome()->setQuickJumpVisible(!vm->chrome()->isQuickJumpVisible());
        return true;
    // toggleFullScreen checks the current state itself, so both actions share it, and leaving by
    // key is subject to the same debounce.
    case TVKeyAction::ToggleFullScreen:
    case TVKeyAction::LeaveFullScreen:
        toggleFullScreen();
        return true;
    case TVKeyAction::LeavePageFullScreen:
        NimbWebBroadcastCoordinator::leaveEveryPageFullScreen();
        return true;
    case TVKeyAction::ToggleRemoteOverlay:
        vm->chrome()->setRemoteVisible(!vm->chrome()->isRemoteVisible());
        return true;
    case TVKeyAction::TogglePictureInPicture:
        if (vm->pipBridge())
            vm->pipBridge()->toggle();
        return true;
    case TVKeyAction::ToggleStatsOverlay:
        vm->chrome()->setStatsVisible(!vm->chrome()->isStatsVisible());
        return true;
    case TVKeyAction::UndoLastDeletion:
        vm->undoLastDeletion();
        return true;
    case TVKeyAction::TogglePlayPause:
        vm->togglePlayPause();
        return true;
    case TVKeyAction::ZapUp:
        vm->stage()->zapChannel(1);
        return true;
    case TVKeyAction::ZapDown:
        vm->stage()->zapChannel(-1);
        return true;
    case TVKeyAction::PreviousProgram:
        vm->stage()->previousProgram();
        return true;
    case TVKeyAction::NextProgram:
        vm->stage()->nextProgram();
        return true;
    case TVKeyAction::ToggleEPGGuide:
        vm->chrome()->setGuideVisible(!vm->chrome()->isGuideVisible());
        return true;
    case TVKeyAction::ToggleWorldAtlas:
        vm->chrome()->setWorldAtlasVisible(!vm->chrome()->isWorldAtlasVisible());
        return true;
    case TVKeyAction::ToggleSidebar:
        vm->chrome()->setSidebarVisible(!vm->chrome()->isSidebarVisible());
        return true;
    case TVKeyAction::SwitchToLastChannel:
        vm->stage()->switchToLastChannel();
        return true;
    case TVKeyAction::TuneChannelNumber:
        vm->stage()->tuneChannelNumber(decision.argument);
        return true;
    // An empty optional is what keyContext reads as no digest, so the next key press no longer
    // sees one; the PIN prompt works the same way.
    case TVKeyAction::ClearCatchUpDigest:
        vm->library()->setActiveCatchUpDigest(std::nullopt);
        return true;
    case TVKeyAction::CancelPINPrompt:
        vm->library()->setPendingPINPrompt(std::nullopt);
        return true;
    case TVKeyAction::CloseQuickJump:
        vm->chrome()->setQuickJumpVisible(false);
        return true;
    case TVKeyAction::CloseWorldAtlas:
        vm->chrome()->setWorldAtlasVisible(false);
        return true;
    case TVKeyAction::CloseEPGGuide:
        vm->chrome()->setGuideVisible(false);
        return true;
    case TVKeyAction::CloseRemoteOverlay:
        vm->chrome()->setRemoteVisible(false);
        return true;
    case TVKeyAction::ToggleDVRRecording:
        vm->services()->toggleDVRRecording(0);
        return true;
    case TVKeyAction::SaveReplayClip:
        vm->stage()->saveReplayClip(std::nullopt);
        return true;
    case TVKeyAction::FocusMultiviewSlot:
        vm->multiview()->focusMultiviewSlot(decision.argument);
        return true;
    case TVKeyAction::TogglePinOnTop:
        vm->services()->togglePinOnTop();
        return true;
    case TVKeyAction::CycleFocusedMultiviewSlot:
        vm->multiview()->cycleFocusedMultiviewSlot();
        return true;
    case TVKeyAction::Rewind:
        vm->stage()->rewindBroadcast(10);
        return true;
    case TVKeyAction::Forward:
        vm->stage()->forwardBroadcast(10);
        return true;
    case TVKeyAction::VolumeDown:
        vm->adjustVolume(-0.06);
        return true;
    case TVKeyAction::VolumeUp:
        vm->adjustVolume(0.06);
        return true;
    case TVKeyAction::CycleMultiviewLayout:
        vm->multiview()->cycleMultiviewLayout();
        return true;
    case TVKeyAction::ToggleMute:
        vm->toggleMute();
        return true;
    case TVKeyAction::ToggleSubtitles:
        vm->services()->toggleSubtitles();
        return true;
    case TVKeyAction::ToggleRadioMode:
        vm->services()->toggleRadioMode();
        return true;
    case TVKeyAction::CaptureFrame:
        vm->stage()->captureCurrentFramePNG();
        return true;
    case TVKeyAction::SavePhraseNote:
        vm->library()->saveCurrentPhraseNote(QString());
        return true;
    case TVKeyAction::SlowerPlaybackRate:
        vm->stage()->stepPlaybackRate(-0.25);
        return true;
    case TVKeyAction::FasterPlaybackRate:
        vm->stage()->stepPlaybackRate(0.25);
        return true;
    case TVKeyAction::NormalPlaybackRate:
        vm->stage()->setPlaybackRate(1.0);
        return true;
    // Already turned away before the switch. The case is listed so that, with no default,
    // compilers can warn when a new action is not handled.
    case TVKeyAction::None:
        return false;
    }
    return false;
}

bool NimbTVWindowController::installMediaKeyCommands(const QDBusConnection &bus)
{
    // A repeated call replaces the earlier player and its connections. Returns false if
    // registering on the bus fails; the constructor ignores that, so the application runs on
    // without media keys.
    delete m_mediaKeys;
    QPointer<NimbTVWindowController> self(this);
    // Looks up the focused slot at the time of each command, so play, pause and isPlaying follow
    // the focus as it moves. It can return null, which the hooks using it check. Next, previous
    // and title go to the stage instead.
    auto focused = [self]() -> TVSlotPlayer * {
        if (!self || !self->m_viewModel)
            return nullptr;
        return self->m_viewModel->multiview()->slotPlayer(self->m_viewModel->multiview()->focusedSlotIndex());
    };
    NimbMprisPlayer::Hooks hooks;
    hooks.playPause = [self] {
        if (self && self->m_viewModel)
            self->m_viewModel->togglePlayPause();
    };
    hooks.play = [focused] {
        if (TVSlotPlayer *p = focused())
            p->play();
    };
    hooks.pause = [focused] {
        if (TVSlotPlayer *p = focused())
            p->pause();
    };
    hooks.next = [self] {
        if (self && self->m_viewModel)
            self->m_viewModel->stage()->nextProgram();
    };
    hooks.previous = [self] {
        if (self && self->m_viewModel)
            self->m_viewModel->stage()->previousProgram();
    };
    hooks.isPlaying = [focused] {
        TVSlotPlayer *p = focused();
        return p && p->isPlaying();
    };
    hooks.title = [self] {
        return self && self->m_viewModel ? self->m_viewModel->stage()->currentBroadcastDisplayName() : QString();
    };
    m_mediaKeys = new NimbMprisPlayer(std::move(hooks), this);
    if (!m_mediaKeys->registerOn(bus, QStringLiteral("nimbtv"))) {
        logger().warn(QStringLiteral("Media keys not available: %1").arg(m_mediaKeys->errorText()),
                      QStringLiteral("window"));
        return false;
    }
    // Connected only after registration has succeeded. A changed title or programme makes the
    // player announce its state again, and since m_mediaKeys is the receiver, deleting it drops
    // these connections.
    if (m_viewModel) {
        for (const auto signal : {&TVStageController::currentBroadcastDisplayNameChanged,
                                  &TVStageController::activeProgramChanged})
            connect(m_viewModel->stage(), signal, m_mediaKeys, &NimbMprisPlayer::playbackStateChanged);
    }
    return true;
}
