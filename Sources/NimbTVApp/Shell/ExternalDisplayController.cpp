/*
 * Shows the broadcast stage in a second window, full size on an external screen or as a detached
 * window when there is none, and takes it away again. Starting stops a running mode first, so
 * there is at most one stage window. The window is created from QML with the main window's root
 * view as its "view" property, and the view model then receives the name and the active flag.
 * Stopping, destruction and closing by the user all go through dropStageWindow(), which releases
 * the picture host before the window goes.
 */
#include "ExternalDisplayController.h"

#include "NimbAppLogger.h"
#include "NimbTVViewModel.h"
#include "NimbTVWindowController.h"
#include "NimbText.h"

#include <QEvent>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

namespace {

NimbAppLogger &logger()
{
    return NimbAppLogger::shared(QStringLiteral("NimbTV"));
}

const QUrl &stageViewUrl()
{
    static const QUrl url(QStringLiteral("qrc:/qt/qml/NimbTV/ExternalBroadcastStageView.qml"));
    return url;
}

// The root view's property that says which item hosts the primary picture.
constexpr char pictureHostProperty[] = "primaryVideoHost";

} // namespace

ExternalDisplayController::ExternalDisplayController(NimbTVViewModel *viewModel,
                                                     NimbTVWindowController *windowController, QObject *parent)
    : QObject(parent), m_viewModel(viewModel), m_windowController(windowController)
{
}

// Removes the window only; the view model's flag and name are left as they are.
ExternalDisplayController::~ExternalDisplayController()
{
    dropStageWindow();
}

// Compares by pointer and keeps the given order. With a null main screen, every screen counts as
// external.
QList<QScreen *> ExternalDisplayController::availableExternalScreens(const QList<QScreen *> &screens,
                                                                     QScreen *mainScreen)
{
    QList<QScreen *> external;
    for (QScreen *screen : screens) {
        if (screen != mainScreen)
            external.append(screen);
    }
    return external;
}

// A model that is empty or only spaces falls back to the screen's name; a null screen gives an
// empty string.
QString ExternalDisplayController::screenName(const QScreen *screen)
{
    if (!screen)
        return {};
    const QString model = screen->model().trimmed();
    return model.isEmpty() ? screen->name() : model;
}

QString ExternalDisplayController::detachedName(NimbLanguage language)
{
    return nimbText(QStringLiteral("Detached TV Window"), QStringLiteral("Ayrı TV Penceresi"), language);
}

QString ExternalDisplayController::toastText(const QString &screenName, NimbLanguage language)
{
    return nimbText(QStringLiteral("Broadcast sent to ") + screenName
                        + QStringLiteral(" — this computer is now your TV console"),
                    QStringLiteral("Yayın ") + screenName
                        + QStringLiteral(" ekranına gönderildi — bilgisayar artık TV Kumanda Konsolun"),
                    language);
}

// Gives null when the controller or its window is gone, or when the property holds no item, so
// callers must check.
QQuickItem *ExternalDisplayController::rootView() const
{
    QQuickWindow *main = m_windowController ? m_windowController->window() : nullptr;
    return main ? main->property("rootView").value<QQuickItem *>() : nullptr;
}

void ExternalDisplayController::startSecondScreenMode(QScreen *screen)
{
    NimbTVViewModel *vm = m_viewModel;
    if (!vm)
        return;
    // Stopping comes before the remaining checks, so if any of them fails, or the stage does not
    // load, the mode is left off.
    stopSecondScreenMode();
    if (!m_windowController)
        return;
    QQuickWindow *main = m_windowController->window();
    QQuickItem *view = rootView();
    QQmlApplicationEngine *engine = m_windowController->engine();
    if (!main || !view || !engine)
        return;

    QScreen *target = screen;
    // With no screen requested, the first one other than the main window's is taken. With a single
    // screen the target stays null and the detached window is used.
    if (!target) {
        const QList<QScreen *> external = availableExternalScreens(QGuiApplication::screens(), main->screen());
        target = external.isEmpty() ? nullptr : external.constFirst();
    }

    QQmlComponent component(engine, stageViewUrl());
    QObject *created = component.createWithInitialProperties({{QStringLiteral("view"), QVariant::fromValue(view)}});
    auto *window = qobject_cast<QQuickWindow *>(created);
    // Either nothing was created or the root object is not a window. Deleting null does nothing,
    // so one branch covers both cases.
    if (!window) {
        delete created;
        logger().error(QStringLiteral("The second-screen stage did not load: %1").arg(component.errorString()),
                       QStringLiteral("window"));
        return;
    }

    QString name;
    if (target) {
        window->setFlags(Qt::Window | Qt::FramelessWindowHint);
        window->setScreen(target);
        // Uses the full geometry, not the available one, so the stage also covers areas reserved
        // for panels.
        window->setGeometry(target->geometry());
        name = screenName(target);
    } else {
        window->setFlags(Qt::Window);
        window->setTitle(QString::fromLatin1(detachedTitle));
        QScreen *home = main->screen() ? main->screen() : QGuiApplication::primaryScreen();
        // Centred in the usable area of the main window's screen: a frame of 960 by 540, say, in
        // an area of 1920 by 1080 at the origin starts at 480, 270. With no screen at all it stays
        // at 0, 0.
        QRect frame(QPoint(0, 0), detachedSize);
        if (home) {
            window->setScreen(home);
            frame.moveCenter(home->availableGeometry().center());
        }
        window->setGeometry(frame);
        name = detachedName(vm->language());
    }
    // The main window keeps the keyboard: shown, never activated.
    window->setProperty("_q_showWithoutActivating", true);
    window->setColor(Qt::black);
    // Needed to notice the user closing the window, which ends the mode in eventFilter().
    window->installEventFilter(this);
    m_stageWindow = window;

    // The name is set before the flag, so whatever reacts to the flag already finds the new name.
    vm->setSecondScreenName(name);
    vm->setIsSecondScreenModeActive(true);
    window->show();
    vm->showToast(toastText(name, vm->language()));
}

void ExternalDisplayController::stopSecondScreenMode()
{
    dropStageWindow();
    clearMode();
}

void ExternalDisplayController::clearMode()
{
    // Clears in the reverse order of the start: flag first, then name, so the mode is never active
    // with an empty name.
    if (NimbTVViewModel *vm = m_viewModel) {
        vm->setIsSecondScreenModeActive(false);
        vm->setSecondScreenName(QString());
    }
}

void ExternalDisplayController::dropStageWindow()
{
    // The member is cleared before any other work, so a nested call finds no window and returns.
    QQuickWindow *window = m_stageWindow;
    m_stageWindow.clear();
    if (!window)
        return;
    window->removeEventFilter(this);
    // The picture goes back to the main window before its host goes away.
    window->setProperty("hostsPicture", false);
    // The host is reset only if it lies in this window; a host that has already moved elsewhere is
    // kept.
    if (QQuickItem *view = rootView()) {
        auto *host = view->property(pictureHostProperty).value<QQuickItem *>();
        if (host && host->window() == window)
            view->setProperty(pictureHostProperty, QVariant::fromValue<QQuickItem *>(nullptr));
    }
    window->hide();
    // Inside the window's own close event it must outlive the event.
    if (m_closing)
        window->deleteLater();
    else
        delete window;
}

bool ExternalDisplayController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Close && watched == m_stageWindow) {
        // The user closed the detached window: the mode ends with it.
        m_closing = true;
        dropStageWindow();
        m_closing = false;
        clearMode();
    }
    // The close event is passed on rather than swallowed, so the window still handles it normally.
    return QObject::eventFilter(watched, event);
}
