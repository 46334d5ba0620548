/*
 * Builds a tree of menu nodes from a description of the application's commands, keeps their titles
 * and states current, and runs the commands from clicks and key presses. Each node stores
 * callbacks; validate() evaluates them and writes the result through setState(). A key press is
 * matched against the tree and then takes the same trigger() path as a click. A command with a
 * focus method goes to the text input while one is edited, and otherwise to its own action if it
 * has one. The menus are filled first and refreshed as a whole at the end of the controller's
 * constructor.
 */
#include "NimbMenuModel.h"

#include "NimbAppVersion.h"
#include "NimbBundle.h"
#include "NimbFeedbackService.h"

#include "NimbText.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMetaMethod>

namespace {

// The probe is a function-local static returned by reference, so the setter can replace it and
// isTextInputFocused() reads the same object. While it is empty, the real focus is examined.
std::function<bool()> &textFocusOverride()
{
    static std::function<bool()> probe;
    return probe;
}

// The cast gives null when there is no application object or it is a plain QCoreApplication.
// Callers treat null as "nothing has the focus".
QObject *focusObject()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::focusObject() : nullptr;
}

// Walks the whole method table, inherited methods included. Only a method without parameters
// counts, because sendToFocus() invokes it by name with no arguments.
bool focusResponds(const QByteArray &method)
{
    QObject *focus = focusObject();
    if (!focus)
        return false;
    const QMetaObject *meta = focus->metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod m = meta->method(i);
        if (m.name() == method && m.parameterCount() == 0)
            return true;
    }
    return false;
}

// The method is looked up again before the call, since invokeMethod() prints a warning for a name
// the object does not have.
void sendToFocus(const QByteArray &method)
{
    if (QObject *focus = focusObject(); focus && focusResponds(method))
        QMetaObject::invokeMethod(focus, method.constData());
}

// Writes the shortcut as portable text and lets QKeySequence parse it: "z" with Control and Shift
// becomes "Ctrl+Shift+Z". An empty key gives an empty sequence, which findShortcut() passes over.
QKeySequence makeShortcut(const QString &key, Qt::KeyboardModifiers modifiers)
{
    if (key.isEmpty())
        return {};
    QString text;
    if (modifiers & Qt::ControlModifier)
        text += QStringLiteral("Ctrl+");
    if (modifiers & Qt::MetaModifier)
        text += QStringLiteral("Meta+");
    if (modifiers & Qt::AltModifier)
        text += QStringLiteral("Alt+");
    if (modifiers & Qt::ShiftModifier)
        text += QStringLiteral("Shift+");
    // Only a single character is raised to upper case; a longer key name such as "Space" goes to
    // the parser as written.
    text += key.size() == 1 ? key.toUpper() : key;
    return QKeySequence::fromString(text, QKeySequence::PortableText);
}

} // namespace

// ---------------------------------------------------------------------------

NimbMenuNode::NimbMenuNode(Kind kind, NimbAppMenuController *controller, QObject *parent)
    : QObject(parent), m_kind(kind), m_controller(controller)
{
}

// Copies the pointers one by one because a list of node pointers does not convert to the list of
// QObject pointers that the QML property needs. The nodes stay owned by their parents.
QList<QObject *> NimbMenuNode::entryObjects() const
{
    QList<QObject *> list;
    list.reserve(m_entries.size());
    for (NimbMenuNode *n : m_entries)
        list.append(n);
    return list;
}

// Returning early when nothing differs keeps changed() silent, so frequent validation does not
// make QML re-evaluate its bindings.
void NimbMenuNode::setState(const QString &title, bool enabled, bool visible)
{
    if (title == m_title && enabled == m_enabled && visible == m_visible)
        return;
    m_title = title;
    m_enabled = enabled;
    m_visible = visible;
    emit changed();
}

bool NimbMenuNode::trigger()
{
    if (m_kind != Item || !m_controller)
        return false;
    // The stored state may date from the last time the menu was shown, and a shortcut can arrive
    // without any menu having opened, so the state is computed afresh before it is trusted.
    m_controller->validate(this);
    if (!m_enabled || !m_visible)
        return false;
    const bool textFocused = NimbAppMenuController::isTextInputFocused();
    // This condition must stay the same as the one in validate(), or the enabled state would be
    // computed for one route and the command sent down the other. For Copy with an override: with
    // a text input focused, "copy" is invoked on that input; otherwise the override runs.
    if (!m_binding.focusMethod.isEmpty() && (textFocused || !m_binding.action)) {
        sendToFocus(m_binding.focusMethod);
        return true;
    }
    if (!m_binding.action)
        return false;
    // Copy: the action may rebuild the menu that owns this node.
    const auto action = m_binding.action;
    action();
    return true;
}

// The controller is held by a QPointer, so a node that outlives it does nothing here.
void NimbMenuNode::aboutToShow()
{
    if (m_kind == Menu && m_controller)
        m_controller->updateMenu(this);
}

// ---------------------------------------------------------------------------

NimbAppMenuController::NimbAppMenuController(NimbMenuDescription description, QObject *parent)
    : QObject(parent), m_description(std::move(description))
{
    // The fallback has to be in place before the first call of text(), which copies the language
    // function as it stands at that moment.
    if (!m_description.language)
        m_description.language = [] { return NimbLanguage::current(); };
    const QString appName = m_description.appName;

    // Application menu (its title is the fixed application name).
    NimbMenuNode *app = makeMenu([appName] { return appName; }, this);
    // The divider is added together with the settings entry, so without a settings action the menu
    // begins with the feedback entry and no stray line.
    if (m_description.onOpenSettings) {
        auto title = m_description.settingsTitle ? m_description.settingsTitle
                                                 : text(QStringLiteral("Settings…"), QStringLiteral("Ayarlar…"));
        appendElements({NimbMenuElement::item(title, QStringLiteral(","), Qt::ControlModifier,
                                              m_description.onOpenSettings),
                        NimbMenuElement::divider()},
                       app);
    }
    auto lang = m_description.language;
    // The maker's web feedback form, pre-filled for this application.
    appendElements(
        { NimbMenuElement::item(
            text(QStringLiteral("Send Feedback & Ideas…"), QStringLiteral("Geri Bildirim & Fikir Gönder…")), QString(),
            Qt::NoModifier,
            [lang, appName] {
                // Version and language are read when the entry is triggered, not when the menu is
                // built, so the form follows a later language change.
                const NimbAppVersion version
                    = NimbAppVersion::current(NimbBundle::main(), QStringLiteral("1.0.0"), QStringLiteral("100"));
                NimbFeedbackService::openInBrowser(appName, version, NimbFeedbackKind::feature, lang(), std::nullopt);
            }) },
        app);
    // One separator between groups, none at the end.
    auto separate = [this, app] {
        if (!app->m_entries.isEmpty() && app->m_entries.last()->kind() != NimbMenuNode::Separator)
            appendElements({ NimbMenuElement::divider() }, app);
    };
    // Standard commands appear only when the shell gives them an action.
    if (m_description.onHide) {
        separate();
        // The name comes last in English and first in Turkish, so each language joins its own
        // string. The lambda captures copies because it is called long after the constructor's
        // locals are gone.
        addStandardItem(app,
                        [lang, appName] {
                            return nimbText(QStringLiteral("Hide ") + appName,
                                            appName + QStringLiteral(" Uygulamasını Gizle"), lang());
                        },
                        QStringLiteral("h"), Qt::ControlModifier, m_description.onHide);
    }
    if (m_description.onQuit) {
        separate();
        addStandardItem(app,
                        [lang, appName] {
                            return nimbText(QStringLiteral("Quit ") + appName,
                                            appName + QStringLiteral(" Uygulamasından Çık"), lang());
                        },
                        QStringLiteral("q"), Qt::ControlModifier, m_description.onQuit);
    }
    // The order of m_menus is both the display order and the search order for shortcuts: if two
    // menus use the same keys, the one appended earlier wins.
    m_menus.append(app);

    // File is left out when it has no entries, whereas Edit and Window are always added.
    if (!m_description.fileMenuItems.isEmpty()) {
        NimbMenuNode *file = makeMenu(text(QStringLiteral("File"), QStringLiteral("Dosya")), this);
        appendElements(m_description.fileMenuItems, file);
        m_menus.append(file);
    }

    NimbMenuNode *edit = makeMenu(text(QStringLiteral("Edit"), QStringLiteral("Düzen")), this);
    populateEditMenu(edit);
    m_menus.append(edit);

    for (const NimbCustomMenu &custom : std::as_const(m_description.customMenus)) {
        NimbMenuNode *menu = makeMenu(custom.title, this);
        appendElements(custom.elements, menu);
        m_menus.append(menu);
    }

    NimbMenuNode *window = makeMenu(text(QStringLiteral("Window"), QStringLiteral("Pencere")), this);
    if (m_description.onMinimize)
        addStandardItem(window, text(QStringLiteral("Minimize"), QStringLiteral("Küçült")), QStringLiteral("m"),
                        Qt::ControlModifier, m_description.onMinimize);
    if (m_description.onCloseWindow)
        addStandardItem(window, text(QStringLiteral("Close Window"), QStringLiteral("Pencereyi Kapat")),
                        m_description.closeWindowKeyEquivalent, m_description.closeWindowModifiers,
                        m_description.onCloseWindow);
    if (m_description.onBringAllToFront) {
        // The divider is added only when Minimize or Close Window came before it, so the menu
        // never starts with one.
        if (!window->m_entries.isEmpty())
            appendElements({NimbMenuElement::divider()}, window);
        addStandardItem(window, text(QStringLiteral("Bring All to Front"), QStringLiteral("Tümünü Öne Getir")),
                        QString(), Qt::NoModifier, m_description.onBringAllToFront);
    }
    m_menus.append(window);

    // addStandardItem() does not validate, so until this call the standard items still have empty
    // titles and their default enabled state.
    refresh();
}

// Returns a function instead of a string, so each validation asks for the language again and
// refresh() is enough to translate the whole tree.
NimbMenuElement::TextFn NimbAppMenuController::text(const QString &en, const QString &tr) const
{
    auto lang = m_description.language;
    return [en, tr, lang] { return nimbText(en, tr, lang()); };
}

QList<QObject *> NimbAppMenuController::menuObjects() const
{
    QList<QObject *> list;
    for (NimbMenuNode *n : m_menus)
        list.append(n);
    return list;
}

// The title is evaluated at once because appendElements() does not validate the submenus it
// creates. No signal is needed, as nothing can be connected to the new node yet. The parent owns
// the node: the controller for a top-level menu, the enclosing menu for a submenu.
NimbMenuNode *NimbAppMenuController::makeMenu(NimbMenuElement::TextFn title, QObject *parent)
{
    auto *menu = new NimbMenuNode(NimbMenuNode::Menu, this, parent);
    menu->m_binding.title = std::move(title);
    menu->m_title = menu->m_binding.title ? menu->m_binding.title() : QString();
    return menu;
}

// The item is a child of its menu and is deleted with it. Its state is not computed here, which
// lets populateEditMenu() complete the binding before the first validation.
NimbMenuNode *NimbAppMenuController::addStandardItem(NimbMenuNode *menu, NimbMenuElement::TextFn title,
                                                     const QString &key, Qt::KeyboardModifiers modifiers,
                                                     NimbMenuElement::ActionFn action)
{
    auto *node = new NimbMenuNode(NimbMenuNode::Item, this, menu);
    node->m_binding.title = std::move(title);
    node->m_binding.action = std::move(action);
    node->m_shortcut = makeShortcut(key, modifiers);
    menu->m_entries.append(node);
    return node;
}

// Adds to the end of whatever the menu already holds; a caller that wants to replace the entries
// must empty the list first, as updateMenu() does.
void NimbAppMenuController::appendElements(const QList<NimbMenuElement> &elements, NimbMenuNode *menu)
{
    for (const NimbMenuElement &element : elements) {
        switch (element.kind) {
        case NimbMenuElement::Kind::Item: {
            auto *node = new NimbMenuNode(NimbMenuNode::Item, this, menu);
            node->m_binding.title = element.title;
            node->m_binding.isEnabled = element.isEnabled;
            node->m_binding.isHidden = element.isHidden;
            node->m_binding.skipWhenEditingText = element.skipWhenEditingText;
            node->m_binding.action = element.action;
            node->m_shortcut = makeShortcut(element.keyEquivalent, element.modifiers);
            menu->m_entries.append(node);
            validate(node);
            break;
        }
        case NimbMenuElement::Kind::Divider: {
            auto *node = new NimbMenuNode(NimbMenuNode::Separator, this, menu);
            node->m_binding.isHidden = element.isHidden;
            menu->m_entries.append(node);
            validate(node);
            break;
        }
        case NimbMenuElement::Kind::Submenu: {
            NimbMenuNode *sub = makeMenu(element.title, menu);
            // The generator is kept for later rebuilds and also run now, so that shortcuts inside
            // the submenu can be found before it is first opened. Without a generator the submenu
            // stays empty and is treated as a static one.
            sub->m_dynamicItems = element.items;
            if (element.items)
                appendElements(element.items(), sub);
            menu->m_entries.append(sub);
            break;
        }
        }
    }
}

void NimbAppMenuController::populateEditMenu(NimbMenuNode *menu)
{
    const std::optional<NimbEditMenuOverrides> &o = m_description.editOverrides;

    // Sets up the routing of one standard command. Without an override the action stays empty and
    // the command can only go to the focused object; with one, the override runs whenever no text
    // is being edited. canDo has an effect only together with an override.
    auto add = [&](const QString &en, const QString &tr, const QString &key, Qt::KeyboardModifiers mods,
                   const QByteArray &focusMethod, NimbMenuElement::ActionFn override,
                   NimbMenuElement::FlagFn canDo) {
        NimbMenuNode *node = addStandardItem(menu, text(en, tr), key, mods, {});
        node->m_binding.focusMethod = focusMethod;
        if (override) {
            node->m_binding.action = override;
            // While text is edited the command goes to the text, and is enabled.
            if (canDo)
                node->m_binding.isEnabled = [canDo] { return isTextInputFocused() || canDo(); };
        }
    };

    add(QStringLiteral("Undo"), QStringLiteral("Geri Al"), QStringLiteral("z"), Qt::ControlModifier, "undo",
        o ? o->undo : nullptr, o ? o->canUndo : nullptr);
    // Redo shares its letter with Undo and differs only by Shift. The exact match in
    // findShortcut() tells Ctrl+Z from Ctrl+Shift+Z.
    add(QStringLiteral("Redo"), QStringLiteral("Yinele"), QStringLiteral("z"), Qt::ControlModifier | Qt::ShiftModifier,
        "redo", o ? o->redo : nullptr, o ? o->canRedo : nullptr);
    appendElements({NimbMenuElement::divider()}, menu);
    add(QStringLiteral("Cut"), QStringLiteral("Kes"), QStringLiteral("x"), Qt::ControlModifier, "cut",
        o ? o->cut : nullptr, nullptr);
    add(QStringLiteral("Copy"), QStringLiteral("Kopyala"), QStringLiteral("c"), Qt::ControlModifier, "copy",
        o ? o->copy : nullptr, nullptr);
    add(QStringLiteral("Paste"), QStringLiteral("Yapıştır"), QStringLiteral("v"), Qt::ControlModifier, "paste",
        o ? o->paste : nullptr, nullptr);
    // With no focus method, and skipWhenEditingText left false, Ctrl+D runs this action even while
    // text is being edited.
    if (o && o->duplicate) {
        // Duplicate is the application's own command: no routing to the text.
        NimbMenuNode *node = addStandardItem(menu, text(QStringLiteral("Duplicate"), QStringLiteral("Çoğalt")),
                                             QStringLiteral("d"), Qt::ControlModifier, o->duplicate);
        Q_UNUSED(node);
    }
    add(QStringLiteral("Select All"), QStringLiteral("Tümünü Seç"), QStringLiteral("a"), Qt::ControlModifier,
        "selectAll", o ? o->selectAll : nullptr, nullptr);
}

// Computes title, enabled and visible from the callbacks and stores them in one step, so changed()
// is emitted at most once per call. It runs on opening, on refresh and before each trigger, so the
// callbacks should be cheap and must not alter the tree.
void NimbAppMenuController::validate(NimbMenuNode *node) const
{
    const NimbMenuNode::Binding &b = node->m_binding;
    // A node without a title function keeps its present title.
    const QString title = b.title ? b.title() : node->m_title;
    switch (node->m_kind) {
    case NimbMenuNode::Menu:
        node->setState(title, true, true);
        return;
    case NimbMenuNode::Separator:
        node->setState(title, true, !(b.isHidden && b.isHidden()));
        return;
    case NimbMenuNode::Item:
        break;
    }
    // Being hidden overrides everything else. The item is also disabled, and its other conditions
    // are not evaluated.
    if (b.isHidden && b.isHidden()) {
        node->setState(title, false, false);
        return;
    }
    bool enabled;
    // The order of these tests decides the result. Paste without an override is enabled only if
    // the focused object has a "paste" method; with an override and no text being edited, it falls
    // through to the later branches.
    if (!b.focusMethod.isEmpty() && (isTextInputFocused() || !b.action)) {
        // A standard Edit command: enabled when the focused input can do it.
        enabled = focusResponds(b.focusMethod);
    } else if (!b.action) {
        enabled = false;
    } else if (b.skipWhenEditingText && isTextInputFocused()) {
        enabled = false;
    } else {
        // A missing isEnabled callback means enabled.
        enabled = b.isEnabled ? b.isEnabled() : true;
    }
    node->setState(title, enabled, true);
}

void NimbAppMenuController::updateMenu(NimbMenuNode *menu)
{
    validate(menu);
    if (menu->m_dynamicItems) {
        // The list is emptied before the generator's entries are appended, so old and new never
        // mix in it. The old nodes remain children of the menu until the event loop deletes them:
        // after rebuilding three items as three, bindingCount() can briefly count six.
        const QList<NimbMenuNode *> old = std::exchange(menu->m_entries, {});
        // Deferred: QML may still hold the old entries while the menu opens.
        for (NimbMenuNode *n : old)
            n->deleteLater();
        appendElements(menu->m_dynamicItems(), menu);
        // Emitted only once the list is complete, so a handler that reads the entries sees all the
        // new ones.
        emit menu->entriesChanged();
        return;
    }
    // Only this level is validated. A nested menu is brought up to date by its own aboutToShow().
    for (NimbMenuNode *n : std::as_const(menu->m_entries))
        validate(n);
}

// Goes through all levels, but does not run the generators: the existing entries of a dynamic
// submenu are validated, not rebuilt.
void NimbAppMenuController::refreshTree(NimbMenuNode *menu)
{
    validate(menu);
    for (NimbMenuNode *n : std::as_const(menu->m_entries)) {
        if (n->m_kind == NimbMenuNode::Menu)
            refreshTree(n);
        else
            validate(n);
    }
}

void NimbAppMenuController::refresh()
{
    for (NimbMenuNode *menu : std::as_const(m_menus))
        refreshTree(menu);
}

// Testing by class name needs no link to Qt Widgets or to private Qt Quick classes, and inherits()
// accepts subclasses too. Null gives false.
bool NimbAppMenuController::isTextInput(const QObject *object)
{
    return object
        && (object->inherits("QQuickTextInput") || object->inherits("QQuickTextEdit") || object->inherits("QLineEdit")
            || object->inherits("QTextEdit") || object->inherits("QPlainTextEdit"));
}

bool NimbAppMenuController::isWebContentFocused()
{
    // Qt Quick items name their visual parent in the "parent" property; the
    // web engine's input item sits below its WebEngineView that way only.
    int depth = 0;
    // The limit of 64 steps guarantees an end even if the parent links formed a loop.
    for (QObject *item = focusObject(); item && depth < 64; ++depth) {
        if (item->inherits("QQuickWebEngineView"))
            return item->property("visible").toBool();
        // Falls back to the QObject parent for objects whose "parent" property is absent or null.
        QObject *up = item->property("parent").value<QObject *>();
        item = up ? up : item->parent();
    }
    return false;
}

// An installed probe decides alone. Otherwise web content is tested first, because a focused item
// inside a web view need not be one of the known text classes.
bool NimbAppMenuController::isTextInputFocused()
{
    if (const auto &probe = textFocusOverride())
        return probe();
    if (isWebContentFocused())
        return true;
    // The focus may be null here; isTextInput() then returns false and the property reads below
    // are skipped.
    QObject *focus = focusObject();
    // A field that kept the focus after it was hidden (a closed drawer or
    // panel), or one that is read only, is not being edited.
    return isTextInput(focus) && focus->property("visible").toBool() && !focus->property("readOnly").toBool();
}

// Passing an empty function removes the override and brings back the real focus test.
void NimbAppMenuController::setTextInputFocusedOverride(std::function<bool()> probe)
{
    textFocusOverride() = std::move(probe);
}

namespace {
// Searches depth first, in menu order, and returns the first exact match. Enabled state is not
// considered here; trigger() checks it.
NimbMenuNode *findShortcut(const QList<NimbMenuNode *> &entries, const QKeySequence &pressed)
{
    for (NimbMenuNode *n : entries) {
        if (n->kind() == NimbMenuNode::Menu) {
            if (NimbMenuNode *found = findShortcut(n->entries(), pressed))
                return found;
        } else if (n->kind() == NimbMenuNode::Item && !n->shortcut().isEmpty()
                   && n->shortcut().matches(pressed) == QKeySequence::ExactMatch) {
            return n;
        }
    }
    return nullptr;
}
} // namespace

bool NimbAppMenuController::handleKeyEvent(QKeyEvent *event)
{
    if (!event || event->type() != QEvent::KeyPress)
        return false;
    // A modifier pressed on its own also arrives as a key press, but cannot complete a shortcut.
    const int key = event->key();
    if (key == Qt::Key_unknown || key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt
        || key == Qt::Key_Meta)
        return false;
    // The keypad flag is dropped so that Ctrl with 5 on the keypad matches a "Ctrl+5" shortcut.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const QKeySequence pressed(QKeyCombination(mods, Qt::Key(key)));
    NimbMenuNode *node = nullptr;
    for (NimbMenuNode *menu : std::as_const(m_menus)) {
        if ((node = findShortcut(menu->entries(), pressed)))
            break;
    }
    // From here on, false means the event is not consumed and travels on. That matters for the
    // Edit keys: the text input handles Ctrl+C by itself, and calling trigger() would take the key
    // away from it.
    if (!node)
        return false;
    // Standard Edit keys belong to the text input while it has focus.
    if (!node->m_binding.focusMethod.isEmpty() && (isTextInputFocused() || !node->m_binding.action))
        return false;
    // An item on the plain "Space" key, for example, must let the space through to a field being
    // typed in.
    if (node->m_binding.skipWhenEditingText && isTextInputFocused())
        return false;
    // A disabled or hidden item makes trigger() return false, so its key passes on as if no
    // shortcut had matched.
    return node->trigger();
}

// Qt drops the filter when either object is destroyed, and installing it again on the same target
// does not make it run twice.
void NimbAppMenuController::installKeyHandling(QObject *target)
{
    if (target)
        target->installEventFilter(this);
}

bool NimbAppMenuController::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true stops the event from reaching the watched object, so it is done only when a
    // command really ran.
    if (event->type() == QEvent::KeyPress && handleKeyEvent(static_cast<QKeyEvent *>(event)))
        return true;
    return QObject::eventFilter(watched, event);
}

// Compares the titles currently shown, so a path depends on the language. For "File" then "Open",
// the first step searches the top-level menus and the second searches File's entries. The first of
// equal titles wins, and an empty path gives null.
NimbMenuNode *NimbAppMenuController::findByPath(const QStringList &titles) const
{
    QList<NimbMenuNode *> level = m_menus;
    NimbMenuNode *found = nullptr;
    for (const QString &title : titles) {
        found = nullptr;
        for (NimbMenuNode *n : level) {
            if (n->title() == title) {
                found = n;
                break;
            }
        }
        if (!found)
            return nullptr;
        level = found->entries();
    }
    return found;
}

// findChildren() is recursive, so items in nested submenus are counted as well.
int NimbAppMenuController::bindingCount() const
{
    int count = 0;
    for (NimbMenuNode *n : findChildren<NimbMenuNode *>())
        count += n->kind() == NimbMenuNode::Item ? 1 : 0;
    return count;
}
