#include "TVPiPWindowController.h"

#include "TVSlotPlayer.h"
#include "TVVideoSurface.h"

#include <QEvent>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

namespace {
// The QML root of the main window declares this signal (Main.qml).
constexpr char restoreSignal[] = "pictureInPictureRestoreRequested()";
} // namespace

TVPiPWindowController::TVPiPWindowController(TVVideoSurface *surface, TVSlotPlayer *player, QObject *parent)
    : TVPiPController(parent), m_surface(surface), m_player(player)
{
}

TVPiPWindowController::~TVPiPWindowController()
{
    // A controller dropped while running (the bridge detached it) leaves the
    // window as it found it; nobody listens any more.
    blockSignals(true);
    if (m_saved)
        stopPictureInPicture();
}

TVPiPBridge::ControllerFactory TVPiPWindowController::factory(TVSlotPlayer *player)
{
    QPointer<TVSlotPlayer> weakPlayer(player);
    return [weakPlayer](QObject *surface) -> std::unique_ptr<TVPiPController> {
        auto *videoSurface = qobject_cast<TVVideoSurface *>(surface);
        if (!videoSurface || !videoSurface->isAvailable() || !weakPlayer)
            return nullptr;
        return std::make_unique<TVPiPWindowController>(videoSurface, weakPlayer.data());
    };
}

QRect TVPiPWindowController::miniFrame(const QRect &available)
{
    return QRect(available.x() + available.width() - miniSize.width() - miniMargin,
                 available.y() + available.height() - miniSize.height() - miniMargin, miniSize.width(),
                 miniSize.height());
}

QQuickWindow *TVPiPWindowController::targetWindow() const
{
    if (!m_surface)
        return nullptr;
    QQuickItem *item = m_surface->attachedItem();
    return item ? item->window() : nullptr;
}

bool TVPiPWindowController::isPictureInPicturePossible() const
{
    if (m_saved || !m_player || !m_player->hasItem())
        return false;
    QQuickWindow *window = targetWindow();
    return window && window->isVisible();
}

void TVPiPWindowController::startPictureInPicture()
{
    if (!isPictureInPicturePossible())
        return;
    QQuickWindow *window = targetWindow();
    m_window = window;
    m_saved = SavedWindow{window->flags(), window->windowStates(), window->geometry(), window->minimumSize(),
                          window->maximumSize(), window->isVisible()};

    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 720);

    m_changingWindow = true;
    setRootProperty(true);
    window->hide();
    window->setFlags(m_saved->flags | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window->setMinimumSize(miniSize);
    window->setWindowStates(Qt::WindowNoState);
    window->showNormal();
    // After the show: a geometry set on the unmapped window is reported by
    // QWindow but never reaches the scene as a resize.
    window->setGeometry(miniFrame(available));
    m_changingWindow = false;

    window->installEventFilter(this);
    // String-based: the signal is declared in QML; a window without it simply
    // has no restore button.
    if (window->metaObject()->indexOfSignal(restoreSignal) >= 0)
        connect(window, SIGNAL(pictureInPictureRestoreRequested()), this, SLOT(restoreRequestedFromWindow()));
    if (m_player)
        m_player->setPictureInPictureActive(true);
    emit didStartPictureInPicture();
}

void TVPiPWindowController::stopPictureInPicture()
{
    if (!m_saved)
        return;
    finish(m_saved->visible);
}

void TVPiPWindowController::finish(bool showAgain)
{
    const SavedWindow saved = *m_saved;
    m_saved.reset();
    if (QQuickWindow *window = m_window) {
        window->removeEventFilter(this);
        disconnect(window, nullptr, this, nullptr);
        m_changingWindow = true;
        setRootProperty(false);
        window->hide();
        window->setFlags(saved.flags);
        window->setMinimumSize(saved.minimumSize);
        window->setMaximumSize(saved.maximumSize);
        if (!showAgain) {
            // A frame set on a hidden (or closing) window does not stick: it
            // is put back at the next show.
            m_pendingFrame = saved.geometry;
            m_pendingWindow = window;
            window->installEventFilter(this);
            m_changingWindow = false;
            m_window.clear();
            if (m_player)
                m_player->setPictureInPictureActive(false);
            emit didStopPictureInPicture();
            return;
        }
        // Normal first with the old frame (see startPictureInPicture), then the
        // old window state on top of it.
        window->showNormal();
        window->setGeometry(saved.geometry);
        if (saved.states & Qt::WindowFullScreen)
            window->showFullScreen();
        else if (saved.states & Qt::WindowMaximized)
            window->showMaximized();
        else if (saved.states & Qt::WindowMinimized)
            window->showMinimized();
        m_changingWindow = false;
    }
    m_window.clear();
    if (m_player)
        m_player->setPictureInPictureActive(false);
    emit didStopPictureInPicture();
}

void TVPiPWindowController::setRootProperty(bool on)
{
    // Main.qml's ApplicationWindow is the window object itself.
    if (m_window && m_window->metaObject()->indexOfProperty(rootProperty) >= 0)
        m_window->setProperty(rootProperty, on);
}

void TVPiPWindowController::restoreRequestedFromWindow()
{
    if (!m_saved)
        return;
    stopPictureInPicture();
    emit restoreUserInterfaceRequested();
}

bool TVPiPWindowController::eventFilter(QObject *watched, QEvent *event)
{
    // Closed or hidden from outside (window manager, Ctrl+W): picture in
    // picture ends and the window stays hidden. Other filters (the window
    // controller's close rule) still see the event.
    if (watched == m_window && m_saved && !m_changingWindow
        && (event->type() == QEvent::Close || event->type() == QEvent::Hide)) {
        finish(false);
    } else if (watched == m_pendingWindow && event->type() == QEvent::Show && m_pendingFrame) {
        const QRect frame = *m_pendingFrame;
        m_pendingFrame.reset();
        m_pendingWindow->removeEventFilter(this);
        QPointer<QQuickWindow> window = m_pendingWindow;
        m_pendingWindow.clear();
        QTimer::singleShot(0, this, [window, frame] {
            if (window)
                window->setGeometry(frame);
        });
    }
    return TVPiPController::eventFilter(watched, event);
}
