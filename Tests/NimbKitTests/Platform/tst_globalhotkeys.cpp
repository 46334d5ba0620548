// Global hot keys against a real X server (the test runs under Xvfb): key presses
// are sent with XTest, and a second X client plays the other application that
// already holds a combination.

#include "NimbGlobalHotkeyManager.h"
#include "NimbTestMain.h"

#include <QJsonDocument>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace {

constexpr quint32 kCmd = NimbHotkeyDescriptor::commandModifier;
constexpr quint32 kShift = NimbHotkeyDescriptor::shiftModifier;
constexpr quint32 kOption = NimbHotkeyDescriptor::optionModifier;
constexpr quint32 kControl = NimbHotkeyDescriptor::controlModifier;

// Another X client that grabs combinations on the root window.
class RivalClient
{
public:
    // A null display name makes xcb use DISPLAY and report the default screen's number. The loop
    // then steps to that screen, because grabs must be made on its root window to meet the
    // manager's.
    RivalClient()
    {
        int screen = 0;
        m_connection = xcb_connect(nullptr, &screen);
        auto it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < screen; ++i)
            xcb_screen_next(&it);
        m_root = it.data->root;
    }
    // The server drops a client's grabs when its connection closes, so nothing held here outlives
    // the test that created it.
    ~RivalClient() { xcb_disconnect(m_connection); }

    // True when the server granted the grab.
    bool grab(quint8 keyCode, quint16 modifiers)
    {
        // The checked form keeps the error for xcb_request_check(). With the plain form a refusal
        // would turn up later in the event queue, where no one looks.
        auto cookie = xcb_grab_key_checked(m_connection, 1, m_root, modifiers, keyCode, XCB_GRAB_MODE_ASYNC,
                                           XCB_GRAB_MODE_ASYNC);
        // This waits until the server has dealt with the grab. A null result means it was granted;
        // a combination held by another client gives an error.
        xcb_generic_error_t *error = xcb_request_check(m_connection, cookie);
        std::free(error);
        return error == nullptr;
    }
    void ungrab(quint8 keyCode, quint16 modifiers)
    {
        xcb_ungrab_key(m_connection, keyCode, m_root, modifiers);
        // Ungrabbing has no reply, so a request that has one is sent after it. When the answer
        // arrives, the server has also handled the ungrab, and the key is free for the next step.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
};

} // namespace

// m_display belongs to the test itself and only looks up key codes and sends fake presses. Each
// test builds its own manager, so registrations and id numbers do not carry over.
class TestGlobalHotkeys : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void descriptorJson_data();
    void descriptorJson();
    void descriptorValue();
    void modifierMapping_data();
    void modifierMapping();

    void pressRunsActionOnMainThread_data();
    void pressRunsActionOnMainThread();
    void idsCountUpAndRefusalsSpendThem();
    void refusedGrabLeavesNothingBehind();
    void unregisterStopsAction();
    void unavailableWithoutDisplay_data();
    void unavailableWithoutDisplay();

private:
    // Key codes depend on the keyboard map of the server, so tests name key symbols and look the
    // codes up. X key codes fit in 8 bits.
    quint8 keyCode(KeySym sym) const { return quint8(XKeysymToKeycode(m_display, sym)); }
    void tap(KeySym sym);
    void press(const QList<KeySym> &modifiers, KeySym key);

    Display *m_display = nullptr;
};

void TestGlobalHotkeys::initTestCase()
{
    m_display = XOpenDisplay(nullptr);
    QVERIFY2(m_display, "the hot-key test needs an X display (run it under xvfb-run)");
    int event = 0, error = 0, major = 0, minor = 0;
    QVERIFY(XTestQueryExtension(m_display, &event, &error, &major, &minor));
}

void TestGlobalHotkeys::cleanupTestCase()
{
    // Qt Test calls this even when initTestCase() failed, and then there may be no display to
    // close.
    if (m_display)
        XCloseDisplay(m_display);
}

// Used for lock keys, where one tap switches the lock on and the next one switches it off.
void TestGlobalHotkeys::tap(KeySym sym)
{
    XTestFakeKeyEvent(m_display, keyCode(sym), True, CurrentTime);
    XTestFakeKeyEvent(m_display, keyCode(sym), False, CurrentTime);
    XSync(m_display, False);
}

void TestGlobalHotkeys::press(const QList<KeySym> &modifiers, KeySym key)
{
    // The modifiers go down before the key, because a grab is matched against the modifier state
    // at the moment the key is pressed. They come up in reverse afterwards, so none stays held for
    // the next press.
    for (KeySym m : modifiers)
        XTestFakeKeyEvent(m_display, keyCode(m), True, CurrentTime);
    XTestFakeKeyEvent(m_display, keyCode(key), True, CurrentTime);
    XTestFakeKeyEvent(m_display, keyCode(key), False, CurrentTime);
    for (auto it = modifiers.crbegin(); it != modifiers.crend(); ++it)
        XTestFakeKeyEvent(m_display, keyCode(*it), False, CurrentTime);
    // XSync sends the queued events and waits until the server has processed them. It does not
    // wait for the manager to react, so callers still have to.
    XSync(m_display, False);
}

void TestGlobalHotkeys::descriptorJson_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<quint32>("keyCode");
    QTest::addColumn<quint32>("modifiers");

    QTest::newRow("both keys") << QByteArray(R"({"keyCode":40,"carbonModifiers":768})") << true << 40u << 768u;
    // Zero is a valid value for both fields and must not be mistaken for a missing one.
    QTest::newRow("unknown key ignored") << QByteArray(R"({"keyCode":0,"carbonModifiers":0,"x":"y"})") << true << 0u << 0u;
    // 4294967295 is 2^32 - 1, the largest quint32. The last row is one higher and must be refused;
    // wrapping it would turn it into key code 0.
    QTest::newRow("largest values") << QByteArray(R"({"keyCode":4294967295,"carbonModifiers":4294967295})") << true
                                    << 4294967295u << 4294967295u;
    QTest::newRow("keyCode missing") << QByteArray(R"({"carbonModifiers":768})") << false << 0u << 0u;
    QTest::newRow("modifiers missing") << QByteArray(R"({"keyCode":40})") << false << 0u << 0u;
    QTest::newRow("null counts as missing") << QByteArray(R"({"keyCode":null,"carbonModifiers":768})") << false << 0u << 0u;
    QTest::newRow("number as text") << QByteArray(R"({"keyCode":"40","carbonModifiers":768})") << false << 0u << 0u;
    QTest::newRow("fraction") << QByteArray(R"({"keyCode":40.5,"carbonModifiers":768})") << false << 0u << 0u;
    QTest::newRow("negative") << QByteArray(R"({"keyCode":40,"carbonModifiers":-1})") << false << 0u << 0u;
    QTest::newRow("beyond 32 bits") << QByteArray(R"({"keyCode":4294967296,"carbonModifiers":0})") << false << 0u << 0u;
}

void TestGlobalHotkeys::descriptorJson()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, valid);
    QFETCH(quint32, keyCode);
    QFETCH(quint32, modifiers);

    const QJsonObject object = QJsonDocument::fromJson(json).object();
    QString error;
    const auto descriptor = NimbHotkeyDescriptor::fromJson(object, &error);
    QCOMPARE(descriptor.has_value(), valid);
    if (!valid) {
        // A refusal must come with a reason. The table does not fix its wording.
        QVERIFY(!error.isEmpty());
        return;
    }
    QCOMPARE(descriptor->keyCode, keyCode);
    QCOMPARE(descriptor->carbonModifiers, modifiers);

    // Written back: exactly the two keys, as integers, and read again unchanged.
    const QJsonObject written = descriptor->toJson();
    QCOMPARE(written.keys(), QStringList({"carbonModifiers", "keyCode"}));
    // toInteger(-1) gives -1 when the value is not a whole number, and no unsigned field can equal
    // that. The wider type is needed because the largest value does not fit in a signed 32-bit
    // integer.
    QCOMPARE(written.value("keyCode").toInteger(-1), qint64(keyCode));
    QCOMPARE(written.value("carbonModifiers").toInteger(-1), qint64(modifiers));
    QCOMPARE(NimbHotkeyDescriptor::fromJson(written), descriptor);
}

void TestGlobalHotkeys::descriptorValue()
{
    // The raw numbers are pinned because they go into the JSON as they are: with other values,
    // descriptors already written would stand for different combinations.
    QCOMPARE(NimbHotkeyDescriptor::cmdShiftFlag, 768u);
    QCOMPARE(NimbHotkeyDescriptor::cmdOptionFlag, 2304u);

    const NimbHotkeyDescriptor a{0, NimbHotkeyDescriptor::cmdShiftFlag};
    const NimbHotkeyDescriptor b{0, 768};
    QCOMPARE(a, b);
    QCOMPARE(qHash(a), qHash(b));
    QVERIFY(a != (NimbHotkeyDescriptor{1, 768}));
    QVERIFY(a != (NimbHotkeyDescriptor{0, NimbHotkeyDescriptor::cmdOptionFlag}));
}

void TestGlobalHotkeys::modifierMapping_data()
{
    QTest::addColumn<quint32>("carbon");
    QTest::addColumn<int>("x11"); // -1: refused

    QTest::newRow("none") << 0u << 0;
    QTest::newRow("command is Control") << kCmd << int(ControlMask);
    QTest::newRow("control is Control") << kControl << int(ControlMask);
    // Both bits map to the same X11 mask, so the result has one Control bit and does not show
    // which of the two was asked for. This is also why command+shift and control+shift collide
    // when registered.
    QTest::newRow("command and control together") << (kCmd | kControl) << int(ControlMask);
    QTest::newRow("shift") << kShift << int(ShiftMask);
    QTest::newRow("option is Alt") << kOption << int(Mod1Mask);
    QTest::newRow("cmdShiftFlag") << NimbHotkeyDescriptor::cmdShiftFlag << int(ControlMask | ShiftMask);
    QTest::newRow("cmdOptionFlag") << NimbHotkeyDescriptor::cmdOptionFlag << int(ControlMask | Mod1Mask);
    QTest::newRow("caps-lock bit is no modifier") << 1024u << -1;
    // One unknown bit refuses the whole mask. Dropping it would register a combination the caller
    // did not ask for.
    QTest::newRow("unknown bit beside known ones") << (kCmd | 1u) << -1;
}

void TestGlobalHotkeys::modifierMapping()
{
    QFETCH(quint32, carbon);
    QFETCH(int, x11);
    const auto mask = NimbGlobalHotkeyManager::x11Modifiers(carbon);
    // The marker is tested before the cast, since -1 as quint16 would become 65535.
    if (x11 < 0)
        QVERIFY(!mask);
    else
        QCOMPARE(mask, std::optional<quint16>(quint16(x11)));
}

// The held column lists the keys that are really pressed, so command appears there as the Control
// key.
void TestGlobalHotkeys::pressRunsActionOnMainThread_data()
{
    QTest::addColumn<quint32>("modifiers");
    QTest::addColumn<QList<KeySym>>("held");
    QTest::addColumn<KeySym>("lock"); // a lock key switched on during the press, or NoSymbol

    QTest::newRow("command+shift") << NimbHotkeyDescriptor::cmdShiftFlag << QList<KeySym>{XK_Control_L, XK_Shift_L}
                                   << KeySym(NoSymbol);
    QTest::newRow("command+option") << NimbHotkeyDescriptor::cmdOptionFlag << QList<KeySym>{XK_Control_L, XK_Alt_L}
                                    << KeySym(NoSymbol);
    // X counts an active lock as a modifier, so a grab for Control+Shift alone does not match
    // while caps lock is on. The row passes only if the lock variants are grabbed too.
    QTest::newRow("control+shift, caps lock on") << (kControl | kShift) << QList<KeySym>{XK_Control_L, XK_Shift_L}
                                                 << KeySym(XK_Caps_Lock);
    QTest::newRow("command+shift, num lock on") << NimbHotkeyDescriptor::cmdShiftFlag
                                                << QList<KeySym>{XK_Control_L, XK_Shift_L} << KeySym(XK_Num_Lock);
}

void TestGlobalHotkeys::pressRunsActionOnMainThread()
{
    QFETCH(quint32, modifiers);
    QFETCH(QList<KeySym>, held);
    QFETCH(KeySym, lock);

    // A new manager for each row starts numbering again, which is why each row expects id 1.
    NimbGlobalHotkeyManager manager;
    QVERIFY(manager.isAvailable());
    QVERIFY(manager.unavailableReason().isEmpty());

    int runs = 0;
    bool onMainThread = false;
    const auto id = manager.registerHotkey({keyCode(XK_k), modifiers}, [&] {
        ++runs;
        onMainThread = QThread::currentThread() == qApp->thread();
    });
    QCOMPARE(id, std::optional<quint32>(1));

    if (lock != NoSymbol)
        tap(lock); // switch the lock on
    press(held, XK_k);
    // The lock state lives in the server and would spill over into later rows. QTRY_COMPARE
    // returns from the function when it fails, so the lock must be off before that.
    if (lock != NoSymbol)
        tap(lock); // and off again, before any check can bail out

    // The press comes back through the server and the event loop, so the count is polled for up to
    // 5 s instead of being read at once.
    QTRY_COMPARE_WITH_TIMEOUT(runs, 1, 5000);
    QVERIFY(onMainThread);

    // The key alone, without its modifiers, is not the hot key.
    press({}, XK_k);
    press({XK_Control_L}, XK_k);
    // That nothing happens can only be shown by waiting; the pause gives a wrongly matched press
    // time to arrive.
    QTest::qWait(200);
    QCOMPARE(runs, 1);
}

// Each attempt spends an id, whether it succeeds or not. Here 1, 2 and 4 are granted; 3 goes to
// the key the rival holds, 5 to the repeated combination, 6 to key code 3, which is below the X
// minimum of 8, and 7 to the unknown modifier bit. The next success is therefore 8.
void TestGlobalHotkeys::idsCountUpAndRefusalsSpendThem()
{
    RivalClient rival;
    const quint16 ctrlShift = ControlMask | ShiftMask;
    QVERIFY(rival.grab(keyCode(XK_j), ctrlShift));

    NimbGlobalHotkeyManager manager;
    const auto noop = [] {};
    QCOMPARE(manager.registerHotkey({keyCode(XK_k), NimbHotkeyDescriptor::cmdShiftFlag}, noop), std::optional<quint32>(1));
    QCOMPARE(manager.registerHotkey({keyCode(XK_l), NimbHotkeyDescriptor::cmdShiftFlag}, noop), std::optional<quint32>(2));
    // Held by the other client: refused, and id 3 is gone.
    QCOMPARE(manager.registerHotkey({keyCode(XK_j), NimbHotkeyDescriptor::cmdShiftFlag}, noop), std::nullopt);
    // K is already registered with other modifiers. The grab covers key and modifiers together, so
    // this one is free.
    QCOMPARE(manager.registerHotkey({keyCode(XK_k), NimbHotkeyDescriptor::cmdOptionFlag}, noop), std::optional<quint32>(4));
    // The same combination again (control means what command means here): refused.
    QCOMPARE(manager.registerHotkey({keyCode(XK_k), kControl | kShift}, noop), std::nullopt);
    // Not a key of this keyboard, and a modifier mask with unknown bits.
    QCOMPARE(manager.registerHotkey({3, NimbHotkeyDescriptor::cmdShiftFlag}, noop), std::nullopt);
    QCOMPARE(manager.registerHotkey({keyCode(XK_m), 1024}, noop), std::nullopt);

    // The registrations really hold their keys on the server.
    QVERIFY(!rival.grab(keyCode(XK_l), ctrlShift));
    // The caps-lock variant must be held as well, or another program could take the combination
    // whenever the lock is on.
    QVERIFY(!rival.grab(keyCode(XK_l), ctrlShift | LockMask));

    // Releasing everything frees the keys, every lock variant included; numbering goes on.
    manager.unregisterAll();
    QVERIFY(rival.grab(keyCode(XK_l), ctrlShift));
    QVERIFY(rival.grab(keyCode(XK_l), ctrlShift | LockMask));
    QVERIFY(rival.grab(keyCode(XK_k), ControlMask | Mod1Mask | LockMask));
    rival.ungrab(keyCode(XK_k), ControlMask | Mod1Mask | LockMask);
    // The rival now holds L but not Control+Shift+K, so this registration has to succeed, and
    // unregisterAll() must not have reset the counter.
    QCOMPARE(manager.registerHotkey({keyCode(XK_k), NimbHotkeyDescriptor::cmdShiftFlag}, noop), std::optional<quint32>(8));
}

void TestGlobalHotkeys::refusedGrabLeavesNothingBehind()
{
    // The other client holds only the caps-lock variant: the combination is refused,
    // and the variants this manager did get are given back.
    RivalClient rival;
    const quint16 ctrlShift = ControlMask | ShiftMask;
    // The plain combination stays free, so some of the manager's grabs can succeed before this one
    // makes the registration fail.
    QVERIFY(rival.grab(keyCode(XK_m), ctrlShift | LockMask));

    NimbGlobalHotkeyManager manager;
    int runs = 0;
    // The refused attempt uses up id 1, so L gets id 2 below.
    QCOMPARE(manager.registerHotkey({keyCode(XK_m), NimbHotkeyDescriptor::cmdShiftFlag}, [&] { ++runs; }),
             std::nullopt);
    // This grab would be refused if the manager had kept the plain variant it got before the
    // failure.
    QVERIFY(rival.grab(keyCode(XK_m), ctrlShift));
    // The rival lets go again, so that it does not swallow the press of M below and hide an action
    // left behind in the manager.
    rival.ungrab(keyCode(XK_m), ctrlShift);

    // Nothing of the refused attempt fires: the press goes to no one of ours.
    QCOMPARE(manager.registerHotkey({keyCode(XK_l), NimbHotkeyDescriptor::cmdShiftFlag}, [] {}),
             std::optional<quint32>(2));
    press({XK_Control_L, XK_Shift_L}, XK_m);
    QTest::qWait(200);
    QCOMPARE(runs, 0);
}

void TestGlobalHotkeys::unregisterStopsAction()
{
    NimbGlobalHotkeyManager manager;
    int kRuns = 0;
    int lRuns = 0;
    int selfRuns = 0;
    const auto k = manager.registerHotkey({keyCode(XK_k), NimbHotkeyDescriptor::cmdShiftFlag}, [&] { ++kRuns; });
    const auto l = manager.registerHotkey({keyCode(XK_l), NimbHotkeyDescriptor::cmdShiftFlag}, [&] { ++lRuns; });
    QVERIFY(k && l);
    // An action may release its own registration while it runs.
    std::optional<quint32> self;
    // The variable is declared first and captured by reference, because the id is known only after
    // registerHotkey() has returned. The action runs later, from the event loop, when the id is in
    // place.
    self = manager.registerHotkey({keyCode(XK_n), NimbHotkeyDescriptor::cmdShiftFlag}, [&] {
        ++selfRuns;
        manager.unregister(*self);
    });
    QVERIFY(self);

    press({XK_Control_L, XK_Shift_L}, XK_k);
    // K must have run once before it is released; otherwise a count that stays at 1 would prove
    // nothing.
    QTRY_COMPARE_WITH_TIMEOUT(kRuns, 1, 5000);

    manager.unregister(*k);
    manager.unregister(9999); // unknown ids are ignored
    press({XK_Control_L, XK_Shift_L}, XK_k);
    press({XK_Control_L, XK_Shift_L}, XK_n);
    // Both N presses are sent before the event loop runs the first action, so the server still
    // passes the second one on. It has to be dropped because its registration is gone by then.
    press({XK_Control_L, XK_Shift_L}, XK_n);
    press({XK_Control_L, XK_Shift_L}, XK_l);
    // Presses are handled in order: once L has run, K and N have been dealt with.
    QTRY_COMPARE_WITH_TIMEOUT(lRuns, 1, 5000);
    QCOMPARE(kRuns, 1);
    QCOMPARE(selfRuns, 1);

    // The released key is free for other clients again, lock variants too.
    RivalClient rival;
    // One grab is tried with the lock bit and one without, so the two ways of releasing, from
    // outside and from within an action, are both shown to free the key on the server.
    QVERIFY(rival.grab(keyCode(XK_k), ControlMask | ShiftMask | LockMask));
    QVERIFY(rival.grab(keyCode(XK_n), ControlMask | ShiftMask));
}

void TestGlobalHotkeys::unavailableWithoutDisplay_data()
{
    QTest::addColumn<QByteArray>("wayland");
    QTest::addColumn<QString>("mentions");

    QTest::newRow("no display at all") << QByteArray() << QString("X11 display");
    QTest::newRow("wayland session") << QByteArray("wayland-0") << QString("Wayland");
}

// Only the construction of the manager happens in the changed environment. m_display was opened in
// initTestCase(), so keyCode() still works.
void TestGlobalHotkeys::unavailableWithoutDisplay()
{
    QFETCH(QByteArray, wayland);
    QFETCH(QString, mentions);

    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray waylandBefore = qgetenv("WAYLAND_DISPLAY");
    qunsetenv("DISPLAY");
    // An empty column means the variable is absent, not set to an empty text.
    if (wayland.isEmpty())
        qunsetenv("WAYLAND_DISPLAY");
    else
        qputenv("WAYLAND_DISPLAY", wayland);
    // Holding the manager by pointer lets it be built between the two environment changes and
    // still be used after them.
    auto manager = std::make_unique<NimbGlobalHotkeyManager>();
    // The environment is restored before the first check, since a failing QVERIFY would leave the
    // function and take DISPLAY away from later tests.
    qputenv("DISPLAY", display);
    if (waylandBefore.isEmpty())
        qunsetenv("WAYLAND_DISPLAY");
    else
        qputenv("WAYLAND_DISPLAY", waylandBefore);

    QVERIFY(!manager->isAvailable());
    QCOMPARE(manager->registerHotkey({keyCode(XK_k), NimbHotkeyDescriptor::cmdShiftFlag}, [] {}), std::nullopt);
    // With no display nothing was registered, and releasing everything must simply return.
    manager->unregisterAll();

    const QString english = manager->unavailableReason(NimbLanguage::en);
    const QString turkish = manager->unavailableReason(NimbLanguage::tr);
    // Only the English text is searched for the expected word. For Turkish it is enough that there
    // is a text and that it differs, so the wording can change freely.
    QVERIFY2(english.contains(mentions), qPrintable(english));
    QVERIFY(!turkish.isEmpty());
    QVERIFY(turkish != english);
}

NIMB_TEST_GUILESS_MAIN(TestGlobalHotkeys)
#include "tst_globalhotkeys.moc"
