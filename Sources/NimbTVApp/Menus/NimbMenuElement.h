#pragma once
// Menu description records. An application describes the commands it adds to
// the menu bar as these plain values and hands them to the menu controller
// (NimbAppMenuController, NimbMenuModel.h), which turns them into menu nodes
// that the window's in-window menu bar renders.
//
// Every text, flag and action is a callable evaluated late and again each time
// a menu is about to open or an item is validated: titles follow a language
// change without any rebuild because a title callable calls nimbText with the
// language of the moment. Records hold no state and are copied freely.
//
// Threading: every callable runs on the GUI thread only.

#include "NimbLanguage.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

struct NimbMenuElement
{
    using TextFn = std::function<QString()>;
    using FlagFn = std::function<bool()>;
    using ActionFn = std::function<void()>;
    using ElementsFn = std::function<QList<NimbMenuElement>()>;

    enum class Kind { Item, Divider, Submenu };

    Kind kind = Kind::Divider;

    // Item and Submenu: the title, re-read at every validation and menu update.
    TextFn title;

    // Item: the shortcut key, one character ("o", ",") or a key name that
    // QKeySequence understands ("F11"); empty = no shortcut. `modifiers` are
    // applied only when the key is not empty. Ctrl is the primary modifier,
    // Alt the secondary one.
    QString keyEquivalent;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;

    // Item: absent = always enabled. Item and Divider: absent = never hidden;
    // a hidden item is also disabled.
    FlagFn isEnabled;
    FlagFn isHidden;

    // Item: disabled while a text input has keyboard focus, so its shortcut
    // reaches the text instead.
    bool skipWhenEditingText = false;

    // Item: run when chosen or its shortcut pressed while enabled.
    ActionFn action;

    // Submenu: evaluated when the submenu is first built and again every time
    // it is about to open.
    ElementsFn items;

    static NimbMenuElement item(TextFn title, QString keyEquivalent, Qt::KeyboardModifiers modifiers,
                                ActionFn action, FlagFn isEnabled = {}, FlagFn isHidden = {},
                                bool skipWhenEditingText = false);
    static NimbMenuElement divider(FlagFn isHidden = {});
    static NimbMenuElement submenu(TextFn title, ElementsFn items);

    // The ready-made language submenu: "System Language (<native name>)", a
    // divider, then every language by English name; "✓ " marks exactly one
    // entry (follow-system while following the system, else the current one).
    static NimbMenuElement languageSubmenu(std::function<NimbLanguage()> current,
                                           std::function<void(NimbLanguage)> onSelect);

    // The check-mark prefix of the language submenu: U+2713 and one space.
    static QString checkMarkPrefix();
};

// One extra top-level menu of the application.
struct NimbCustomMenu
{
    NimbMenuElement::TextFn title;
    QList<NimbMenuElement> elements;

    // A menu whose title is the same in every language.
    static NimbCustomMenu fixed(const QString &title, QList<NimbMenuElement> elements);
};

// The application's own handlers for the standard Edit commands; an absent
// callable leaves its command to the focused text input.
struct NimbEditMenuOverrides
{
    NimbMenuElement::ActionFn undo;
    NimbMenuElement::FlagFn canUndo;
    NimbMenuElement::ActionFn redo;
    NimbMenuElement::FlagFn canRedo;
    NimbMenuElement::ActionFn cut;
    NimbMenuElement::ActionFn copy;
    NimbMenuElement::ActionFn paste;
    NimbMenuElement::ActionFn duplicate;
    NimbMenuElement::ActionFn selectAll;
};

// The whole menu bar description the launcher hands to the menu controller.
// The standard window actions (quit, hide, minimize, close, bring to front)
// are callables here because on Linux there is no responder chain to send them
// to; the shell points them at its window controller and quit flow. A
// standard command whose action is absent is left out of its menu.
struct NimbMenuDescription
{
    QString appName;
    std::function<NimbLanguage()> language;
    NimbMenuElement::TextFn settingsTitle;   // absent: "Settings…" / "Ayarlar…"
    NimbMenuElement::ActionFn onOpenSettings; // absent: no settings item
    QList<NimbMenuElement> fileMenuItems;     // empty: no File menu
    std::optional<NimbEditMenuOverrides> editOverrides;
    QList<NimbCustomMenu> customMenus;
    QString closeWindowKeyEquivalent;
    Qt::KeyboardModifiers closeWindowModifiers = Qt::NoModifier;

    NimbMenuElement::ActionFn onHide;
    NimbMenuElement::ActionFn onQuit;
    NimbMenuElement::ActionFn onMinimize;
    NimbMenuElement::ActionFn onCloseWindow;
    NimbMenuElement::ActionFn onBringAllToFront;
};
