/*
 * Binds one video surface to one picture-in-picture controller and mirrors that controller's state
 * in two properties. attach() drops the old binding, asks the factory for a controller and
 * connects its signals; toggle() only gives orders. The active flag turns true only when the
 * controller's queued start signal comes back, so it follows what really happened. detach() clears
 * it at once.
 */
#include "TVPiPBridge.h"

TVPiPBridge::TVPiPBridge(QObject *parent) : QObject(parent) {}

TVPiPBridge::~TVPiPBridge()
{
    // The controller dies with the members, before the QObject base drops this object's
    // connections, so they are cut by hand while the bridge is still whole.
    if (m_controller)
        m_controller->disconnect(this);
}

void TVPiPBridge::setControllerFactory(ControllerFactory factory)
{
    m_factory = std::move(factory);
}

void TVPiPBridge::attach(QObject *surface)
{
    if (surface && m_boundSurface == surface && m_controller)
        return;
    detach();
    m_boundSurface = surface;

    std::unique_ptr<TVPiPController> controller;
    if (surface && m_factory)
        controller = m_factory(surface);
    if (!controller) {
        setSupported(false);
        return;
    }
    // The controller may report from any thread: take its news queued, and only
    // while it is still the one held.
    TVPiPController *raw = controller.get();
    connect(raw, &TVPiPController::didStartPictureInPicture, this, [this, raw] {
        // Disconnecting does not recall a call already queued, so the pointer is compared again on
        // delivery.
        if (m_controller.get() == raw)
            setActive(true);
    }, Qt::QueuedConnection);
    connect(raw, &TVPiPController::didStopPictureInPicture, this, [this, raw] {
        if (m_controller.get() == raw)
            setActive(false);
    }, Qt::QueuedConnection);
    connect(raw, &TVPiPController::restoreUserInterfaceRequested, this, [this] {
        if (onRestoreWindow)
            onRestoreWindow();
    }, Qt::QueuedConnection);
    m_controller = std::move(controller);
    setSupported(true);
}

void TVPiPBridge::detach()
{
    if (m_controller) {
        // Disconnect first, so that the stop below reports nothing back.
        m_controller->disconnect(this);
        if (m_controller->isPictureInPictureActive())
            m_controller->stopPictureInPicture();
    }
    m_controller.reset();
    m_boundSurface.clear();
    setActive(false);
}

void TVPiPBridge::toggle()
{
    if (!m_controller)
        return;
    if (m_controller->isPictureInPictureActive())
        m_controller->stopPictureInPicture();
    else if (m_controller->isPictureInPicturePossible())
        m_controller->startPictureInPicture();
}

void TVPiPBridge::setSupported(bool value)
{
    if (m_isSupported == value)
        return;
    m_isSupported = value;
    emit isSupportedChanged();
}

void TVPiPBridge::setActive(bool value)
{
    if (m_isActive == value)
        return;
    m_isActive = value;
    emit isActiveChanged();
}
