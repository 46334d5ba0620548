/*
 * Keeps one floating panel and puts fresh QML content into it on each show. show makes the panel
 * if needed, drops the previous content, creates the new item, then sizes, places and activates
 * the window. Escape, loss of focus and hide() all end with the panel hidden and dismissed
 * emitted. Panel and content are held in guarded pointers, so either may be destroyed elsewhere
 * without leaving a stale address.
 */
#include "NimbFloatingPanelController.h"

#include "NimbDraggableFloatingPanel.h"
#include "NimbFloatingPanelRules.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>

Q_LOGGING_CATEGORY(lcFloatingPanel, "nimbkit.design.floatingpanel")

NimbFloatingPanelController::NimbFloatingPanelController(QObject *parent)
    : QObject(parent)
{ }

NimbFloatingPanelController::NimbFloatingPanelController(QSizeF size, bool dismissOnResignKey, QObject *parent)
    : QObject(parent)
    , m_size(size)
    , m_dismissOnResignKey(dismissOnResignKey)
{ }

NimbFloatingPanelController::~NimbFloatingPanelController()
{
    // The panel is created without a parent, so it is deleted here; if it was never made or is
    // already gone, the pointer is null and nothing happens.
    delete m_panel;
}

void NimbFloatingPanelController::setSize(QSizeF size)
{
    if (size == m_size)
        return;
    m_size = size;
    emit sizeChanged();
}

void NimbFloatingPanelController::setDismissOnResignKey(bool dismiss)
{
    if (dismiss == m_dismissOnResignKey)
        return;
    m_dismissOnResignKey = dismiss;
    emit dismissOnResignKeyChanged();
}

bool NimbFloatingPanelController::isVisible() const
{
    return m_panel && m_panel->isVisible();
}

NimbDraggableFloatingPanel *NimbFloatingPanelController::ensurePanel()
{
    if (m_panel)
        return m_panel;
    m_panel = new NimbDraggableFloatingPanel();
    connect(m_panel, &QWindow::visibleChanged, this, &NimbFloatingPanelController::isVisibleChanged);
    connect(m_panel, &NimbDraggableFloatingPanel::escapePressed, this, [this] {
        m_panel->hide();
        emit dismissed();
    });
    connect(m_panel, &QWindow::activeChanged, this, [this] {
        // Hiding a window also deactivates it. The visibility test keeps that from calling hide()
        // again and emitting dismissed twice.
        if (m_dismissOnResignKey && m_panel->isVisible() && !m_panel->isActive())
            hide();
    });
    return m_panel;
}

void NimbFloatingPanelController::show(bool centredOnActiveScreen, const QVariant &anchorFrame, QQmlComponent *content)
{
    NimbDraggableFloatingPanel *panel = ensurePanel();

    // deleteLater waits for the event loop, so the old item is detached first; otherwise it would
    // still be in the panel beside the new one.
    if (m_content) {
        m_content->setParentItem(nullptr);
        m_content->deleteLater();
    }
    if (content) {
        // The context is sought in order: where the component was declared, then this controller's
        // own, then the engine's root. Without one, nothing is created and the failure is logged.
        QQmlContext *context = content->creationContext();
        if (!context)
            context = qmlContext(this);
        if (!context && content->engine())
            context = content->engine()->rootContext();
        QObject *made = context ? content->beginCreate(context) : nullptr;
        auto *item = qobject_cast<QQuickItem *>(made);
        // Parenting between beginCreate and completeCreate means the item already has its parent
        // when its Component.onCompleted runs.
        if (item)
            item->setParentItem(panel->contentItem());
        if (made)
            content->completeCreate();
        if (item) {
            // This class deletes the item itself, so the QML engine must not garbage-collect it.
            QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
            item->setSize(m_size);
            m_content = item;
        } else if (made) {
            qCWarning(lcFloatingPanel) << "panel content is not an item";
            delete made;
        } else {
            qCWarning(lcFloatingPanel) << "panel content failed:" << content->errorString();
        }
    }

    // Size and position are set before show(), so the panel does not appear in its old place and
    // then jump.
    panel->resize(m_size.toSize());
    place(centredOnActiveScreen, anchorFrame);
    panel->show();
    panel->raise();
    panel->requestActivate();
}

void NimbFloatingPanelController::toggle(
    bool centredOnActiveScreen, const QVariant &anchorFrame, QQmlComponent *content)
{
    if (isVisible())
        hide();
    else
        show(centredOnActiveScreen, anchorFrame, content);
}

void NimbFloatingPanelController::hide()
{
    if (m_panel)
        m_panel->hide();
    emit dismissed();
}

void NimbFloatingPanelController::place(bool centredOnActiveScreen, const QVariant &anchorFrame)
{
    // An anchor wins over centring, and only its corner counts: a rect at (100, 50) puts the panel
    // there whatever the rect's size.
    if (anchorFrame.isValid() && !anchorFrame.isNull()) {
        const QRectF anchor = anchorFrame.toRectF();
        m_panel->setPosition(anchor.topLeft().toPoint());
        return;
    }
    if (!centredOnActiveScreen)
        return;
    const QList<QScreen *> screens = QGuiApplication::screens();
    QList<QRectF> frames;
    std::optional<qsizetype> primary;
    for (QScreen *screen : screens) {
        if (screen == QGuiApplication::primaryScreen())
            primary = frames.size();
        frames.append(QRectF(screen->geometry()));
    }
    const std::optional<qsizetype> index = NimbFloatingPanelRules::screenIndexFor(frames, QCursor::pos(), primary);
    if (!index)
        return;
    // The screen is chosen by its full geometry, but centring uses the available area, which
    // leaves out taskbars and docks.
    const QRectF available(screens.at(*index)->availableGeometry());
    m_panel->setPosition(NimbFloatingPanelRules::centredOrigin(available, m_size).toPoint());
}
