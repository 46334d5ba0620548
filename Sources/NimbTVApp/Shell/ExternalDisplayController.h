#pragma once
// ExternalDisplayController: second-screen mode. The broadcast moves to a
// window of its own: a frameless window covering the first screen other than
// the main window's, or, with no other screen, a detached 960 × 540 window
// titled "NimbTV Monitor" centred on the main window's screen. Either is shown
// without taking the keyboard from the main window, which then serves as the
// console (its stage shows the director console while the mode is on).
//
// The picture itself moves: the stage window (ExternalBroadcastStageView.qml,
// made in the main window's QML engine) becomes the host of the main view's
// primary video surface, and its multiview tiles bind the slot sinks, so the
// running players go on without reloading. This needs every Qt Quick window
// to share one OpenGL context group (Qt::AA_ShareOpenGLContexts, set before
// the application object exists): the sinks keep the GL context of the window
// they were first bound to, and their textures are drawn in the other one.
//
// The controller is the only writer of the view model's
// isSecondScreenModeActive and secondScreenName. Closing the detached window
// ends the mode; stopping orders the window out without that close path.
//
// Threading: GUI thread only. Ownership: owns the stage window; the view
// model and the window controller are held weakly (without the view model
// nothing starts, without the main window there is nothing to host the stage).
// Errors: none reach the user; a stage view that fails to load is logged and
// the mode stays off.

#include "NimbLanguage.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>

class NimbTVViewModel;
class NimbTVWindowController;
class QQuickItem;
class QQuickWindow;
class QScreen;

class ExternalDisplayController final : public QObject
{
    Q_OBJECT
public:
    static constexpr QSize detachedSize{960, 540};
    static constexpr char detachedTitle[] = "NimbTV Monitor";

    ExternalDisplayController(NimbTVViewModel *viewModel, NimbTVWindowController *windowController,
                              QObject *parent = nullptr);
    ~ExternalDisplayController() override;

    // Opens the stage window on `screen`, else on the first external screen,
    // else detached; a window already open is replaced.
    void startSecondScreenMode(QScreen *screen = nullptr);
    // Orders the stage window out (the picture goes back first) and clears the
    // mode, also when no window was open.
    void stopSecondScreenMode();

    QQuickWindow *stageWindow() const { return m_stageWindow; }

    // Every screen of `screens` except `mainScreen`, in order; all of them
    // when there is no main screen.
    static QList<QScreen *> availableExternalScreens(const QList<QScreen *> &screens, QScreen *mainScreen);
    // The name the console shows for a screen: its model as the display
    // reports it, else the name the display server gives it.
    static QString screenName(const QScreen *screen);
    static QString detachedName(NimbLanguage language);
    static QString toastText(const QString &screenName, NimbLanguage language);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QQuickItem *rootView() const;
    // Hands the picture back to the main window and drops the window.
    void dropStageWindow();
    void clearMode();

    QPointer<NimbTVViewModel> m_viewModel;
    QPointer<NimbTVWindowController> m_windowController;
    QPointer<QQuickWindow> m_stageWindow;
    bool m_closing = false;
};
