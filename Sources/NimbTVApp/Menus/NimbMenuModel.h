#pragma once
// The menu bar as a tree of QObjects that the window's in-window QtQuick
// Controls MenuBar renders, built by NimbAppMenuController from a
// NimbMenuDescription (NimbMenuElement.h).
//
// How QML renders it (the root window gets the controller as its initial
// property `menus`):
//   MenuBar {
//     Instantiator { model: menus.menus                // top-level NimbMenuNode (kind Menu)
//       delegate: Menu { title: modelData.title
//                        onAboutToShow: modelData.aboutToShow()
//                        ... one entry per modelData.entries:
//                        kind Item      -> MenuItem { text: title; enabled; visible;
//                                                     shortcut text shown from `shortcut`;
//                                                     onTriggered: node.trigger() }
//                        kind Separator -> MenuSeparator { visible }
//                        kind Menu      -> nested Menu, same rules (entries change after
//                                          aboutToShow(): rebuild from `entries`) } }
//     onObjectAdded: (i, m) => bar.insertMenu(i, m) }
// QML does NOT register the shortcuts itself: the window controller installs
// the controller's key handling on the window (handleKeyEvent), so a shortcut
// is validated exactly like a click and fires once.
//
// Threading: GUI thread only. Ownership: the controller owns every node (Qt
// parent chain); nodes of a dynamic submenu are deleted (deleteLater) when the
// submenu is rebuilt. Errors: none; an action of a disabled or hidden item is
// never run.

#include "NimbMenuElement.h"

#include <QKeySequence>
#include <QObject>
#include <QPointer>

class QKeyEvent;
class NimbAppMenuController;

class NimbMenuNode : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Kind kind READ kind CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // Portable shortcut text ("Ctrl+O", "Ctrl+Shift+T"); empty = none.
    Q_PROPERTY(QString shortcut READ shortcutText CONSTANT)
    Q_PROPERTY(bool enabled READ isEnabled NOTIFY changed)
    Q_PROPERTY(bool visible READ isVisible NOTIFY changed)
    // Child nodes of a Menu node, in order; empty for Item and Separator.
    Q_PROPERTY(QList<QObject *> entries READ entryObjects NOTIFY entriesChanged)

public:
    enum Kind { Item, Separator, Menu };
    Q_ENUM(Kind)

    Kind kind() const { return m_kind; }
    QString title() const { return m_title; }
    QKeySequence shortcut() const { return m_shortcut; }
    QString shortcutText() const { return m_shortcut.toString(QKeySequence::PortableText); }
    bool isEnabled() const { return m_enabled; }
    bool isVisible() const { return m_visible; }
    QList<NimbMenuNode *> entries() const { return m_entries; }
    QList<QObject *> entryObjects() const;

    // Item: validates, then runs the action when enabled. Returns whether it ran.
    Q_INVOKABLE bool trigger();
    // Menu: refreshes titles and states of its entries, or rebuilds them when
    // the menu comes from a submenu element. Call before the menu is shown.
    Q_INVOKABLE void aboutToShow();

signals:
    void changed();
    void entriesChanged();

private:
    friend class NimbAppMenuController;
    explicit NimbMenuNode(Kind kind, NimbAppMenuController *controller, QObject *parent);

    struct Binding
    {
        NimbMenuElement::TextFn title;
        NimbMenuElement::FlagFn isEnabled;
        NimbMenuElement::FlagFn isHidden;
        bool skipWhenEditingText = false;
        NimbMenuElement::ActionFn action;
        // Standard Edit command sent to the focused text input ("undo", "cut" ...).
        QByteArray focusMethod;
    };

    void setState(const QString &title, bool enabled, bool visible);

    Kind m_kind;
    QPointer<NimbAppMenuController> m_controller;
    QString m_title;
    QKeySequence m_shortcut;
    bool m_enabled = true;
    bool m_visible = true;
    QList<NimbMenuNode *> m_entries;
    Binding m_binding;
    NimbMenuElement::ElementsFn m_dynamicItems; // Menu from a submenu element
};

class NimbAppMenuController : public QObject
{
    Q_OBJECT
    // The top-level menus, left to right: application menu, File (when it has
    // entries), Edit, the custom menus, Window.
    Q_PROPERTY(QList<QObject *> menus READ menuObjects CONSTANT)

public:
    explicit NimbAppMenuController(NimbMenuDescription description, QObject *parent = nullptr);

    QList<NimbMenuNode *> menus() const { return m_menus; }
    QList<QObject *> menuObjects() const;

    // Re-reads every title and state of the whole tree (top-level titles
    // included): call after a language change, since an in-window menu bar
    // shows its top-level titles all the time.
    Q_INVOKABLE void refresh();

    // A key press of the window: finds the enabled item whose shortcut matches,
    // validates and triggers it. Returns true when it consumed the event. Keys
    // of the standard Edit commands are left to the focused text input.
    bool handleKeyEvent(QKeyEvent *event);
    // Installs handleKeyEvent on a window (or any object) as an event filter.
    void installKeyHandling(QObject *target);

    // Whether a text input is being edited: the application's focus object is
    // a Qt Quick or widget text editor that is shown and not read only, or a
    // shown web page (its text fields are the page's to know). Tests may
    // replace the probe.
    static bool isTextInputFocused();
    // Whether an object is a Qt Quick or widget text editor.
    static bool isTextInput(const QObject *object);
    // Whether the application's focus object is a shown web view or an item
    // inside one (the web engine's input item).
    static bool isWebContentFocused();
    static void setTextInputFocusedOverride(std::function<bool()> probe);

    // Finds a node by its path of titles ("File/Import IPTV / M3U Playlist...").
    NimbMenuNode *findByPath(const QStringList &titles) const;
    // Number of registered item bindings (tests: dynamic submenus must not grow it).
    int bindingCount() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class NimbMenuNode;
    NimbMenuNode *makeMenu(NimbMenuElement::TextFn title, QObject *parent);
    void appendElements(const QList<NimbMenuElement> &elements, NimbMenuNode *menu);
    void populateEditMenu(NimbMenuNode *menu);
    NimbMenuNode *addStandardItem(NimbMenuNode *menu, NimbMenuElement::TextFn title, const QString &key,
                                  Qt::KeyboardModifiers modifiers, NimbMenuElement::ActionFn action);
    void validate(NimbMenuNode *node) const;
    void updateMenu(NimbMenuNode *menu);
    void refreshTree(NimbMenuNode *menu);
    NimbMenuElement::TextFn text(const QString &en, const QString &tr) const;

    NimbMenuDescription m_description;
    QList<NimbMenuNode *> m_menus;
};
