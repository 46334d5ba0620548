#pragma once
// NimbFloatingPanelController: shows a QML component in a floating tool panel
// (a NimbDraggableFloatingPanel: frameless, above other windows, dragged by
// its background) and hides it again. The panel is made on the first show and
// kept; each show builds the content afresh. Placement: at an anchor's corner
// when one is given, else (when asked) centred on the screen under the
// pointer (NimbFloatingPanelRules::centredOrigin), else where it was.
// `dismissed` follows every hide: hide(), toggle, Escape, and losing the focus
// when `dismissOnResignKey` is set.
//
// Threading: GUI thread.

#include <QObject>
#include <QQmlComponent>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class NimbDraggableFloatingPanel;
class QQuickItem;

class NimbFloatingPanelController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QSizeF size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(
        bool dismissOnResignKey READ dismissOnResignKey WRITE setDismissOnResignKey NOTIFY dismissOnResignKeyChanged)
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY isVisibleChanged)

public:
    explicit NimbFloatingPanelController(QObject *parent = nullptr);
    NimbFloatingPanelController(QSizeF size, bool dismissOnResignKey, QObject *parent = nullptr);
    ~NimbFloatingPanelController() override;

    QSizeF size() const { return m_size; }
    void setSize(QSizeF size);
    bool dismissOnResignKey() const { return m_dismissOnResignKey; }
    void setDismissOnResignKey(bool dismiss);
    bool isVisible() const;

    // `anchorFrame`: a rect (its top-left corner places the panel) or nothing.
    Q_INVOKABLE void show(bool centredOnActiveScreen, const QVariant &anchorFrame, QQmlComponent *content);
    Q_INVOKABLE void toggle(bool centredOnActiveScreen, const QVariant &anchorFrame, QQmlComponent *content);
    Q_INVOKABLE void hide();

    // The panel once shown (tests, and callers that place it themselves).
    NimbDraggableFloatingPanel *panel() const { return m_panel; }
    QQuickItem *contentItem() const { return m_content; }

signals:
    void sizeChanged();
    void dismissOnResignKeyChanged();
    void isVisibleChanged();
    void dismissed();

private:
    NimbDraggableFloatingPanel *ensurePanel();
    void place(bool centredOnActiveScreen, const QVariant &anchorFrame);

    QSizeF m_size { 400, 300 };
    bool m_dismissOnResignKey = false;
    QPointer<NimbDraggableFloatingPanel> m_panel;
    QPointer<QQuickItem> m_content;
};
