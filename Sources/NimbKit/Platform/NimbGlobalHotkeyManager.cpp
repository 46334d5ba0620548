/*
 * Grabs key combinations on the X root window and turns their key presses into calls of the
 * registered actions. registerHotkey() spends an id, makes the grabs and files grab and action
 * under that id in two tables; readEvents(), woken by the socket notifier or by scheduleRead(),
 * matches presses against the held grabs, and dispatch() queues the action. The Num Lock mask
 * found in the constructor ties both sides together: modifierVariants() adds the lock bits to the
 * grabs and readEvents() strips them from the events. Without a display the connection stays null
 * and registration is refused.
 */
#include "NimbGlobalHotkeyManager.h"

#include "NimbJson.h"
#include "NimbText.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>
#include <limits>
#include <memory>
#include <utility>

Q_LOGGING_CATEGORY(lcNimbHotkeys, "nimbkit.platform.hotkeys")

namespace {

constexpr quint32 knownModifiers = NimbHotkeyDescriptor::commandModifier | NimbHotkeyDescriptor::shiftModifier
    | NimbHotkeyDescriptor::optionModifier | NimbHotkeyDescriptor::controlModifier;

// The eight core modifier bits of an event's state; the rest are pointer buttons.
constexpr quint16 coreModifierBits = 0xff;

constexpr xcb_keysym_t numLockKeysym = 0xff7f;

struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

std::optional<quint32> readUInt32(NimbJson::Reader &reader, const QString &key)
{
    const auto value = reader.required<qint64>(key);
    if (!value)
        return std::nullopt;
    // Checked while still 64 bits wide: 4294967296 is refused here, where a bare cast would turn
    // it into 0.
    if (*value < 0 || *value > qint64(std::numeric_limits<quint32>::max())) {
        reader.fail(QStringLiteral("key '%1': expected a 32-bit unsigned integer").arg(key));
        return std::nullopt;
    }
    return quint32(*value);
}

// The modifier bit that carries Num Lock in the server's current mapping (0 when
// no modifier holds it). Grabs must be repeated with it, or a hot key would stop
// working whenever Num Lock is on.
quint16 findNumLockMask(xcb_connection_t *connection)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    // The usual key code range of 8 to 255 gives 248, which fits the request's 8-bit count.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    if (count <= 0)
        return 0;

    // Both requests go out before either reply is awaited, which saves a round trip.
    auto keyboardCookie = xcb_get_keyboard_mapping(connection, setup->min_keycode, quint8(count));
    auto modifierCookie = xcb_get_modifier_mapping(connection);
    XcbReply<xcb_get_keyboard_mapping_reply_t> keyboard(
        xcb_get_keyboard_mapping_reply(connection, keyboardCookie, nullptr));
    XcbReply<xcb_get_modifier_mapping_reply_t> modifiers(
        xcb_get_modifier_mapping_reply(connection, modifierCookie, nullptr));
    if (!keyboard || !modifiers || keyboard->keysyms_per_keycode == 0)
        return 0;

    QList<xcb_keycode_t> numLockKeys;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(keyboard.get());
    const int symCount = xcb_get_keyboard_mapping_keysyms_length(keyboard.get());
    for (int i = 0; i < symCount; ++i) {
        // The table is flat, with keysyms_per_keycode entries for a key: with 7 per key and a
        // lowest code of 8, index 483 belongs to key code 8 + 69 = 77.
        if (syms[i] == numLockKeysym)
            numLockKeys.append(xcb_keycode_t(setup->min_keycode + i / keyboard->keysyms_per_keycode));
    }

    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(modifiers.get());
    const int perModifier = modifiers->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int j = 0; j < perModifier; ++j) {
            const xcb_keycode_t code = codes[modifier * perModifier + j];
            // The row number is the modifier's bit number, so a match in row 4 gives 1 << 4 = 16
            // (Mod2). Code 0 marks an unused slot.
            if (code != 0 && numLockKeys.contains(code))
                return quint16(1u << modifier);
        }
    }
    return 0;
}

} // namespace

QJsonObject NimbHotkeyDescriptor::toJson() const
{
    return QJsonObject{
        {QStringLiteral("keyCode"), qint64(keyCode)},
        {QStringLiteral("carbonModifiers"), qint64(carbonModifiers)},
    };
}

std::optional<NimbHotkeyDescriptor> NimbHotkeyDescriptor::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader reader(object);
    const auto keyCode = readUInt32(reader, QStringLiteral("keyCode"));
    const auto modifiers = readUInt32(reader, QStringLiteral("carbonModifiers"));
    // Both optionals are dereferenced below, which relies on the reader having recorded a failure
    // for an empty one.
    if (!reader.ok()) {
        if (error)
            *error = reader.error();
        return std::nullopt;
    }
    return NimbHotkeyDescriptor{*keyCode, *modifiers};
}

NimbGlobalHotkeyManager::NimbGlobalHotkeyManager(QObject *parent)
    : QObject(parent)
{
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect() gives a connection object even on failure, and that object must still be
    // disconnected.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        m_unavailability = qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? Unavailability::noDisplay
                                                                          : Unavailability::wayland;
        qCDebug(lcNimbHotkeys) << "no X display; global hot keys are unavailable";
        return;
    }

    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0) {
        xcb_disconnect(connection);
        m_unavailability = Unavailability::noDisplay;
        return;
    }

    // Set only now that a root window is certain: a non-null connection is what isAvailable()
    // reports and what the grabbing methods test first.
    m_connection = connection;
    m_root = screens.data->root;
    m_numLockMask = findNumLockMask(connection);
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &NimbGlobalHotkeyManager::readEvents);
}

NimbGlobalHotkeyManager::~NimbGlobalHotkeyManager()
{
    unregisterAll();
    if (m_connection) {
        // The notifier goes first because xcb_disconnect() closes the descriptor it watches; the
        // grabs went before that because ungrab() needs the connection.
        delete m_notifier;
        m_notifier = nullptr;
        xcb_disconnect(m_connection);
        m_connection = nullptr;
    }
}

bool NimbGlobalHotkeyManager::isAvailable() const
{
    return m_connection != nullptr;
}

QString NimbGlobalHotkeyManager::unavailableReason(NimbLanguage language) const
{
    switch (m_unavailability) {
    case Unavailability::none:
        return QString();
    case Unavailability::wayland:
        return nimbText(QStringLiteral("Global hot keys need an X11 session; they are not available under Wayland."),
                        QStringLiteral("Genel kısayol tuşları bir X11 oturumu gerektirir; Wayland altında kullanılamaz."),
                        language);
    case Unavailability::noDisplay:
        break;
    }
    return nimbText(QStringLiteral("Global hot keys are not available: no X11 display could be opened."),
                    QStringLiteral("Genel kısayol tuşları kullanılamıyor: hiçbir X11 ekranı açılamadı."),
                    language);
}

QString NimbGlobalHotkeyManager::unavailableReason() const
{
    return unavailableReason(NimbLanguage::current());
}

std::optional<quint16> NimbGlobalHotkeyManager::x11Modifiers(quint32 carbonModifiers)
{
    // One unknown bit refuses the whole mask, rather than grabbing a combination nobody asked for.
    if (carbonModifiers & ~knownModifiers)
        return std::nullopt;
    quint16 mask = 0;
    // 768 (command 256 + shift 512) becomes Control 4 | Shift 1 = 5. Control plus shift, 4608,
    // gives 5 as well, so registerHotkey() treats the two as one combination.
    if (carbonModifiers & (NimbHotkeyDescriptor::commandModifier | NimbHotkeyDescriptor::controlModifier))
        mask |= XCB_MOD_MASK_CONTROL;
    if (carbonModifiers & NimbHotkeyDescriptor::shiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (carbonModifiers & NimbHotkeyDescriptor::optionModifier)
        mask |= XCB_MOD_MASK_1;
    return mask;
}

QList<quint16> NimbGlobalHotkeyManager::modifierVariants(quint16 modifiers) const
{
    // X matches a grab's modifiers exactly, so each lock-key state needs its own grab. Modifiers 5
    // with Num Lock on 16 give 5, 7, 21 and 23.
    QList<quint16> variants{modifiers, quint16(modifiers | XCB_MOD_MASK_LOCK)};
    if (m_numLockMask != 0 && m_numLockMask != XCB_MOD_MASK_LOCK) {
        variants.append(quint16(modifiers | m_numLockMask));
        variants.append(quint16(modifiers | m_numLockMask | XCB_MOD_MASK_LOCK));
    }
    return variants;
}

std::optional<quint32> NimbGlobalHotkeyManager::registerHotkey(const NimbHotkeyDescriptor &descriptor, Action action)
{
    // The id is spent before anything can fail, so ids never repeat.
    const quint32 id = m_nextID;
    if (id == 0)
        return std::nullopt; // every id has been handed out once
    m_nextID = id + 1;

    if (!m_connection || xcb_connection_has_error(m_connection))
        return std::nullopt;
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    // Must precede the cast to quint8 below, which would turn key code 300 into 44.
    if (descriptor.keyCode < setup->min_keycode || descriptor.keyCode > setup->max_keycode)
        return std::nullopt;
    const auto modifiers = x11Modifiers(descriptor.carbonModifiers);
    if (!modifiers)
        return std::nullopt;

    const Grab grab{quint8(descriptor.keyCode), *modifiers};
    // The server accepts a repeated grab from the same client, so duplicates have to be found
    // here; otherwise releasing one registration would also release the other's keys.
    for (const Grab &held : std::as_const(m_hotKeyRefs)) {
        if (held.keyCode == grab.keyCode && held.modifiers == grab.modifiers)
            return std::nullopt;
    }

    // The server answers a grab that another client holds with BadAccess; a checked
    // request reports it to us alone, without touching any process-wide handler.
    QList<xcb_void_cookie_t> cookies;
    for (quint16 variant : modifierVariants(grab.modifiers)) {
        cookies.append(xcb_grab_key_checked(m_connection, 1, m_root, variant, grab.keyCode,
                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    bool refused = false;
    // Every cookie is checked even after a refusal, so that no error reply is left behind in the
    // connection.
    for (const xcb_void_cookie_t &cookie : std::as_const(cookies)) {
        if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
            refused = true;
            std::free(error);
        }
    }
    // Checking the replies may have pulled events into the library's queue, where
    // the socket notifier cannot see them.
    scheduleRead();

    if (refused) {
        qCDebug(lcNimbHotkeys) << "key" << descriptor.keyCode << "modifiers" << descriptor.carbonModifiers
                               << "is held by another client";
        ungrab(grab); // drop the variants that did succeed
        return std::nullopt;
    }

    m_hotKeyRefs.insert(id, grab);
    m_handlers.insert(id, std::move(action));
    return id;
}

void NimbGlobalHotkeyManager::ungrab(const Grab &grab)
{
    if (!m_connection)
        return;
    // The Num Lock mask is set once, in the constructor, so this list equals the one grabbed at
    // registration.
    for (quint16 variant : modifierVariants(grab.modifiers))
        xcb_ungrab_key(m_connection, grab.keyCode, m_root, variant);
    // A round trip: once we return, the server has released the keys and another
    // application can take them.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    scheduleRead();
}

void NimbGlobalHotkeyManager::unregister(quint32 id)
{
    const auto it = m_hotKeyRefs.constFind(id);
    if (it != m_hotKeyRefs.constEnd()) {
        // Copied because erase() invalidates the iterator while ungrab() still needs the values.
        const Grab grab = *it;
        m_hotKeyRefs.erase(it);
        ungrab(grab);
    }
    m_handlers.remove(id);
}

void NimbGlobalHotkeyManager::unregisterAll()
{
    const QHash<quint32, Grab> grabs = std::exchange(m_hotKeyRefs, {});
    for (const Grab &grab : grabs)
        ungrab(grab);
    m_handlers.clear();
}

void NimbGlobalHotkeyManager::scheduleRead()
{
    // Queued, so the caller finishes first: registerHotkey() has stored its grab before a press
    // that is already waiting gets matched.
    QMetaObject::invokeMethod(this, &NimbGlobalHotkeyManager::readEvents, Qt::QueuedConnection);
}

void NimbGlobalHotkeyManager::readEvents()
{
    if (!m_connection)
        return;
    // Undoes modifierVariants(): with Num Lock on 16, a state of 23 loses 2 and 16 and becomes 5,
    // the value stored in the grab.
    const quint16 ignored = quint16(XCB_MOD_MASK_LOCK | m_numLockMask);
    // Drains the queue completely, since the notifier reports new socket data and not events
    // already read. A null result also covers a broken connection, which is checked after the
    // loop.
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
            const auto *press = reinterpret_cast<const xcb_key_press_event_t *>(event);
            const quint16 state = quint16(press->state & coreModifierBits & ~ignored);
            // Only combinations this manager grabbed lead to an action.
            for (auto it = m_hotKeyRefs.cbegin(); it != m_hotKeyRefs.cend(); ++it) {
                if (it->keyCode == press->detail && it->modifiers == state) {
                    // Only queues the action, so no handler can change the table during this loop.
                    // One match is enough, as registerHotkey() refuses duplicates.
                    dispatch(it.key());
                    break;
                }
            }
        }
        std::free(event);
    }
    // A failed socket can stay readable and would wake the notifier again and again. The
    // isEnabled() test keeps the warning to one.
    if (xcb_connection_has_error(m_connection) && m_notifier && m_notifier->isEnabled()) {
        qCWarning(lcNimbHotkeys) << "the X connection failed; global hot keys stop working";
        m_notifier->setEnabled(false);
    }
}

void NimbGlobalHotkeyManager::dispatch(quint32 id)
{
    // The action is looked up when the task runs: one unregistered in between does
    // nothing. A copy is called, so an action may unregister itself (or call
    // deleteLater() on the manager).
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            // An empty std::function is skipped as well, because calling it would throw.
            const auto it = m_handlers.constFind(id);
            if (it == m_handlers.constEnd() || !*it)
                return;
            const Action action = *it;
            action();
        },
        Qt::QueuedConnection);
}
