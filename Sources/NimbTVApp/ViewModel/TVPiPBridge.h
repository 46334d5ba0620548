#pragma once
// TVPiPBridge: the main stage's picture-in-picture state.
//
// The stage's video surface attaches itself (any QObject standing for the
// surface); the bridge asks the installed controller factory for a
// picture-in-picture controller of that surface. On Linux the controller is our
// own always-on-top mini window, made by the views; tests install their own.
// Without a factory, or when the factory makes no controller, picture in
// picture is unsupported and toggle() does nothing.
//
// The controller reports start, stop and "bring the main window back" through
// its signals, possibly from another thread; the bridge takes them queued on
// its own thread and ignores controllers it no longer holds.
//
// Threading: GUI thread. Ownership: the view model owns the bridge; the bridge
// owns its controller; the surface is held weakly.

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

// What a platform offers for picture in picture of one surface.
class TVPiPController : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~TVPiPController() override = default;

    virtual bool isPictureInPicturePossible() const = 0;
    virtual bool isPictureInPictureActive() const = 0;
    virtual void startPictureInPicture() = 0;
    virtual void stopPictureInPicture() = 0;

signals:
    void didStartPictureInPicture();
    void didStopPictureInPicture();
    // The user asked to leave picture in picture and return to the main window.
    void restoreUserInterfaceRequested();
};

class TVPiPBridge : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isSupported READ isSupported NOTIFY isSupportedChanged)
    Q_PROPERTY(bool isActive READ isActive NOTIFY isActiveChanged)

public:
    // Makes a controller for a surface; nullptr when the surface cannot have one.
    using ControllerFactory = std::function<std::unique_ptr<TVPiPController>(QObject *surface)>;

    explicit TVPiPBridge(QObject *parent = nullptr);
    ~TVPiPBridge() override;

    bool isSupported() const { return m_isSupported; }
    bool isActive() const { return m_isActive; }

    // Set by the window controller: what brings the main window back.
    std::function<void()> onRestoreWindow;

    // The platform's way of making controllers; an empty factory means no
    // picture-in-picture support. Takes effect at the next attach.
    void setControllerFactory(ControllerFactory factory);

    // Binds to a surface: nothing when bound to the same living surface with a
    // controller; otherwise detaches, binds and asks for a controller.
    Q_INVOKABLE void attach(QObject *surface);
    // Unbinds and ends picture in picture; isActive becomes false, isSupported stays.
    Q_INVOKABLE void detach();
    // Stops a running picture in picture, or starts one when possible.
    Q_INVOKABLE void toggle();

    QObject *boundSurface() const { return m_boundSurface; }
    TVPiPController *controller() const { return m_controller.get(); }

signals:
    void isSupportedChanged();
    void isActiveChanged();

private:
    void setSupported(bool value);
    void setActive(bool value);

    bool m_isSupported = false;
    bool m_isActive = false;
    ControllerFactory m_factory;
    std::unique_ptr<TVPiPController> m_controller;
    QPointer<QObject> m_boundSurface;
};
