#pragma once
// System-wide keyboard shortcuts: a key combination that fires even while another
// application is in front, bound to an action that runs on the main thread.
//
// NimbHotkeyDescriptor names one combination: an X11 key code and a modifier mask
// in the suite's portable encoding (command 256, shift 512, option 2048,
// control 4096, added together). On X11 command and control both mean the Control
// key and option means Alt (Mod1).
//
// NimbGlobalHotkeyManager grabs combinations on the root window through an X
// connection of its own. Threading: the manager lives on the thread that created
// it (the main thread) and every call must come from there; actions run on that
// thread, always after the event that triggered them has been read, and are looked
// up when they run, so an action unregistered in between never runs; an action
// may unregister itself. Ownership:
// the manager owns its connection and its grabs; its destructor releases every
// grab. Errors: a combination the X server refuses (another client holds it), an
// invalid key code or modifier mask, or a session without an X display gives
// std::nullopt from registerHotkey; nothing is reported beyond that.
// Under Wayland without an X display the feature is unavailable: see
// isAvailable() and unavailableReason().

#include "NimbLanguage.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

struct xcb_connection_t;
class QSocketNotifier;

struct NimbHotkeyDescriptor
{
    quint32 keyCode = 0;
    quint32 carbonModifiers = 0;

    static constexpr quint32 commandModifier = 256;
    static constexpr quint32 shiftModifier = 512;
    static constexpr quint32 optionModifier = 2048;
    static constexpr quint32 controlModifier = 4096;

    static constexpr quint32 cmdShiftFlag = commandModifier | shiftModifier;   // 768
    static constexpr quint32 cmdOptionFlag = commandModifier | optionModifier; // 2304

    friend bool operator==(const NimbHotkeyDescriptor &, const NimbHotkeyDescriptor &) = default;

    // {"keyCode": n, "carbonModifiers": m}, both JSON integers.
    QJsonObject toJson() const;
    // Both keys required; each must be an integer in the 32-bit unsigned range.
    static std::optional<NimbHotkeyDescriptor> fromJson(const QJsonObject &object, QString *error = nullptr);
};

inline size_t qHash(const NimbHotkeyDescriptor &d, size_t seed = 0) noexcept
{
    return qHashMulti(seed, d.keyCode, d.carbonModifiers);
}

class NimbGlobalHotkeyManager : public QObject
{
    Q_OBJECT
public:
    using Action = std::function<void()>;

    explicit NimbGlobalHotkeyManager(QObject *parent = nullptr);
    ~NimbGlobalHotkeyManager() override;

    // True when an X display was opened and grabs can be made.
    bool isAvailable() const;
    // Why the feature is unavailable (empty when it is available).
    QString unavailableReason(NimbLanguage language) const;
    QString unavailableReason() const;

    // Grabs the combination and returns its id (1, 2, 3, ... in this manager, never
    // reused), or nothing when the combination cannot be grabbed. Every attempt
    // spends an id, refused ones too. A combination this manager already holds is
    // refused as well.
    std::optional<quint32> registerHotkey(const NimbHotkeyDescriptor &descriptor, Action action);
    // Releases the registration; unknown ids are ignored.
    void unregister(quint32 id);
    // Releases every registration; ids keep counting.
    void unregisterAll();

    // The X modifier mask (ShiftMask, ControlMask, Mod1Mask) of a portable mask,
    // or nothing when it holds bits of no known modifier.
    static std::optional<quint16> x11Modifiers(quint32 carbonModifiers);

private:
    enum class Unavailability { none, noDisplay, wayland };
    struct Grab
    {
        quint8 keyCode = 0;
        quint16 modifiers = 0;
    };

    QList<quint16> modifierVariants(quint16 modifiers) const;
    void ungrab(const Grab &grab);
    void readEvents();
    void scheduleRead();
    void dispatch(quint32 id);

    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
    quint16 m_numLockMask = 0;
    QSocketNotifier *m_notifier = nullptr;
    Unavailability m_unavailability = Unavailability::none;

    quint32 m_nextID = 1; // 0 once the counter has run through every id
    QHash<quint32, Grab> m_hotKeyRefs;
    QHash<quint32, Action> m_handlers;
};
