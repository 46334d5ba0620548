// The menu controller: the menu-bar skeleton it builds around a description,
// item validation (enabled / hidden / text editing), shortcuts, late titles
// that follow the language, dynamic submenus and the Edit command routing.
#include "NimbMenuModel.h"
#include "NimbTestMain.h"
#include "NimbText.h"
#include "NimbUrlRecorder.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QWindow>

namespace {

// Shared starting point for the tests. The callbacks that description() returns capture this
// object's address, so a Fixture must stay in place and outlive each controller built from it; the
// tests declare it before the controller for that reason.
struct Fixture
{
    // Read through a callback, so a test can change it after the controller is built and then
    // check which call makes the menus pick up the new value.
    NimbLanguage language = NimbLanguage::en;
    int settingsRuns = 0;
    int quitRuns = 0;
    // Returns a fresh description on each call, which a test then adjusts before building a
    // controller. File items, custom menus, edit overrides and the settings action stay unset, so
    // by default the bar is just the app menu, Edit and Window.
    NimbMenuDescription description()
    {
        NimbMenuDescription d;
        d.appName = QStringLiteral("NimbTV");
        d.language = [this] { return language; };
        d.onQuit = [this] { ++quitRuns; };
        // An empty lambda still counts as an action, so the item appears. A default-constructed
        // function leaves the item out, as standardCommandsWithoutActionAreLeftOut() shows.
        d.onHide = [] {};
        d.onMinimize = [] {};
        d.onCloseWindow = [] {};
        d.onBringAllToFront = [] {};
        d.closeWindowKeyEquivalent = QStringLiteral("w");
        d.closeWindowModifiers = Qt::ControlModifier;
        return d;
    }
};

// Turns nodes into strings so that one comparison checks titles, order and the place of
// separators. It does not look at visibility: a hidden node is listed too.
QStringList titles(const QList<NimbMenuNode *> &nodes)
{
    QStringList list;
    for (NimbMenuNode *n : nodes)
        list << (n->kind() == NimbMenuNode::Separator ? QStringLiteral("---") : n->title());
    return list;
}

// A text editor stand-in that answers the standard Edit commands.
class FakeText : public QObject
{
    Q_OBJECT
public:
    // Commands in the order they arrived, so a test can tell both what was called and how often.
    QStringList calls;
    // Q_INVOKABLE makes the method findable by name through the meta-object. Only undo and cut
    // exist here; editCommandsRoute() depends on paste being absent, so adding it would break that
    // test.
    Q_INVOKABLE void undo() { calls << QStringLiteral("undo"); }
    Q_INVOKABLE void cut() { calls << QStringLiteral("cut"); }
};

// Lets a plain window report a chosen object as its input focus, so the Edit commands can be
// routed to a FakeText without a real text control.
class FocusWindow : public QWindow
{
public:
    QObject *focus = nullptr;
    // With no object set, the normal QWindow answer applies.
    QObject *focusObject() const override { return focus ? focus : QWindow::focusObject(); }
};

} // namespace

class TestMenuModel : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function and each data row, also after a failure. The
    // override is static and the tests give it lambdas that hold references to their locals, so
    // leaving it set would let a later test call into variables that are gone.
    void cleanup() { NimbAppMenuController::setTextInputFocusedOverride({}); }

    // Each row gives the optional parts of the description, then the expected menu bar and the
    // expected app menu.
    void skeleton_data()
    {
        QTest::addColumn<bool>("withSettings");
        QTest::addColumn<bool>("withFile");
        QTest::addColumn<int>("customMenus");
        QTest::addColumn<QStringList>("bar");
        QTest::addColumn<QStringList>("appMenu");
        // The end of the app menu shared by all rows; the rows with settings put two entries in
        // front of it, the item and its separator.
        const QStringList tail { QStringLiteral("Send Feedback & Ideas…"), QStringLiteral("---"),
            QStringLiteral("Hide NimbTV"), QStringLiteral("---"), QStringLiteral("Quit NimbTV") };
        QTest::newRow("everything") << true << true << 1
                                    << QStringList{"NimbTV", "File", "Edit", "Extra0", "Window"}
                                    << (QStringList{QStringLiteral("Settings…"), QStringLiteral("---")} + tail);
        QTest::newRow("no settings: app menu starts with feedback")
            << false << true << 1 << QStringList { "NimbTV", "File", "Edit", "Extra0", "Window" } << tail;
        // Two custom menus show that they keep their order and sit between Edit and Window.
        QTest::newRow("no file items: Edit follows the app menu") << true << false << 2
                                    << QStringList{"NimbTV", "Edit", "Extra0", "Extra1", "Window"}
                                    << (QStringList{QStringLiteral("Settings…"), QStringLiteral("---")} + tail);
        QTest::newRow("no custom menus") << false << false << 0
                                    << QStringList{"NimbTV", "Edit", "Window"} << tail;
    }
    // Builds a bar from the row's optional parts and compares it as a list of titles. The Edit and
    // Window menus are the same in every row, so their contents are written here and not in the
    // data.
    void skeleton()
    {
        QFETCH(bool, withSettings);
        QFETCH(bool, withFile);
        QFETCH(int, customMenus);
        QFETCH(QStringList, bar);
        QFETCH(QStringList, appMenu);
        Fixture f;
        NimbMenuDescription d = f.description();
        bool settingsTitleCalled = false;
        // With settings, an empty title function must give the default title "Settings…". Without
        // them, the function only records that it was called, so the check below can prove that
        // the title of an absent item is never asked for.
        d.settingsTitle = withSettings ? NimbMenuElement::TextFn{} : [&] { settingsTitleCalled = true; return QString(); };
        // The action alone decides whether the settings item exists; the title function does not
        // bring it in.
        if (withSettings)
            d.onOpenSettings = [&] { ++f.settingsRuns; };
        if (withFile)
            d.fileMenuItems = {NimbMenuElement::item([] { return QStringLiteral("Open"); }, "o", Qt::ControlModifier, [] {})};
        for (int i = 0; i < customMenus; ++i)
            d.customMenus.append(NimbCustomMenu::fixed(QStringLiteral("Extra%1").arg(i), {})); // empty still shows
        NimbAppMenuController c(d);
        QCOMPARE(titles(c.menus()), bar);
        QCOMPARE(titles(c.menus().first()->entries()), appMenu);
        QVERIFY(!settingsTitleCalled);
        QCOMPARE(titles(c.findByPath({"Edit"})->entries()),
                 (QStringList{"Undo", "Redo", "---", "Cut", "Copy", "Paste", "Select All"}));
        QCOMPARE(titles(c.findByPath({"Window"})->entries()),
                 (QStringList{"Minimize", "Close Window", "---", "Bring All to Front"}));
        if (withSettings) {
            // First in the app menu, which the comparison of appMenu above has already established
            // for these rows.
            NimbMenuNode *settings = c.menus().first()->entries().first();
            QCOMPARE(settings->shortcutText(), QStringLiteral("Ctrl+,"));
            QVERIFY(settings->trigger());
            QCOMPARE(f.settingsRuns, 1);
        }
    }

    // The feedback item opens the web form in the menu's language of the moment.
    void feedbackItemOpensTheWebForm()
    {
        NimbUrlRecorder browser;
        // Sends https links to the recorder's "open" slot, so triggering the item starts no real
        // browser.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
        // The recorder is a local, and a failed check returns early from the test. The guard is
        // declared after it and so runs before it is destroyed, which keeps the handler from
        // pointing to a dead object.
        auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); });
        Fixture f;
        NimbAppMenuController c(f.description());
        // The fixture sets no settings action, so feedback is the first entry.
        NimbMenuNode *item = c.menus().first()->entries().first();
        QVERIFY(item->trigger());
        f.language = NimbLanguage::tr;
        // Opening the menu re-reads the titles. The node stays the same one, so the item pointer
        // taken earlier is still good for the checks below.
        c.menus().first()->aboutToShow();
        QCOMPARE(item->title(), QStringLiteral("Geri Bildirim & Fikir Gönder…"));
        QVERIFY(item->trigger());

        // One address per trigger: the first was made while the language was English, the second
        // after the change to Turkish.
        QCOMPARE(browser.urls.size(), 2);
        QCOMPARE(browser.urls[0].path(), QStringLiteral("/en/feedback"));
        QCOMPARE(browser.urls[1].path(), QStringLiteral("/tr/geri-bildirim"));
        const QUrlQuery query(browser.urls[1]);
        QCOMPARE(query.queryItemValue(QStringLiteral("type")), QStringLiteral("feature"));
        QCOMPARE(query.queryItemValue(QStringLiteral("app")), QStringLiteral("nimbtv"));
        // Only checked for being present, so a new app version does not break the test.
        QVERIFY(!query.queryItemValue(QStringLiteral("version")).isEmpty());
    }

    // The first four columns are the input, the last two the expected state. An item can be
    // visible but disabled, while a hidden one counts as disabled too, even if its own function
    // says enabled.
    void itemStates_data()
    {
        QTest::addColumn<int>("enabledFn"); // -1 absent, 0 false, 1 true
        QTest::addColumn<int>("hiddenFn");
        QTest::addColumn<bool>("skipWhenEditing");
        QTest::addColumn<bool>("textFocused");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("visible");
        QTest::newRow("plain item") << -1 << -1 << false << false << true << true;
        QTest::newRow("isEnabled false") << 0 << -1 << false << false << false << true;
        QTest::newRow("hidden beats enabled") << 1 << 1 << false << false << false << false;
        QTest::newRow("hidden false shows") << 1 << 0 << false << false << true << true;
        QTest::newRow("skip while editing") << -1 << -1 << true << true << false << true;
        QTest::newRow("skip, not editing") << -1 << -1 << true << false << true << true;
        QTest::newRow("no skip, editing") << -1 << -1 << false << true << true << true;
    }
    // Checks one item three ways: its reported state, choosing it, and pressing its shortcut. All
    // three must agree with the row.
    void itemStates()
    {
        QFETCH(int, enabledFn);
        QFETCH(int, hiddenFn);
        QFETCH(bool, skipWhenEditing);
        QFETCH(bool, textFocused);
        QFETCH(bool, enabled);
        QFETCH(bool, visible);
        // Stays false while the controller is built and takes the row's value only afterwards, so
        // the "skip while editing" row passes only if opening the menu evaluates the state again.
        bool focused = false;
        NimbAppMenuController::setTextInputFocusedOverride([&] { return focused; });
        int runs = 0;
        // Maps a column value to a function: -1 gives an empty one, meaning the item has no such
        // rule, 0 gives one that returns false and 1 one that returns true.
        auto flag = [](int v) { return v < 0 ? NimbMenuElement::FlagFn{} : NimbMenuElement::FlagFn([v] { return v == 1; }); };
        Fixture f;
        NimbMenuDescription d = f.description();
        d.customMenus = {NimbCustomMenu::fixed(QStringLiteral("M"),
            {NimbMenuElement::item([] { return QStringLiteral("Act"); }, "k", Qt::ControlModifier, [&] { ++runs; },
                                   flag(enabledFn), flag(hiddenFn), skipWhenEditing)})};
        NimbAppMenuController c(d);
        focused = textFocused;
        NimbMenuNode *menu = c.findByPath({"M"});
        menu->aboutToShow();
        NimbMenuNode *item = menu->entries().first();
        QCOMPARE(item->isEnabled(), enabled);
        QCOMPARE(item->isVisible(), visible);
        // Choosing it and pressing its shortcut both run the action only when enabled.
        QCOMPARE(item->trigger(), enabled);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(c.handleKeyEvent(&press), enabled);
        // An enabled item runs once for trigger() and once for the key, so 2. A disabled one runs
        // for neither, and its key press is reported as not handled.
        QCOMPARE(runs, enabled ? 2 : 0);
    }

    // Pairs a key and its modifiers with the text shown in the menu. Letters are given in lower
    // case and shown in upper case, so "t" with Ctrl and Shift reads "Ctrl+Shift+T".
    void shortcuts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::newRow("ctrl o") << "o" << int(Qt::ControlModifier) << "Ctrl+O";
        QTest::newRow("ctrl shift t") << "t" << int(Qt::ControlModifier | Qt::ShiftModifier) << "Ctrl+Shift+T";
        // Without a key there is no shortcut, so the modifiers must not show up alone as
        // "Ctrl+Shift+".
        QTest::newRow("empty key ignores modifiers") << "" << int(Qt::ControlModifier | Qt::ShiftModifier) << "";
        QTest::newRow("named key") << "F11" << int(Qt::NoModifier) << "F11";
    }
    void shortcuts()
    {
        QFETCH(QString, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        Fixture f;
        NimbMenuDescription d = f.description();
        d.fileMenuItems = {NimbMenuElement::item([] { return QStringLiteral("X"); }, key,
                                                 Qt::KeyboardModifiers(modifiers), [] {})};
        NimbAppMenuController c(d);
        QCOMPARE(c.findByPath({"File", "X"})->shortcutText(), text);
    }

    // Modifiers must match exactly: Ctrl+K does not set off an item on Ctrl+Shift+K, and a plain O
    // does not set off Ctrl+O. Keys that match nothing are reported as not handled.
    void keysReachTheMatchingItemOnly()
    {
        Fixture f;
        int open = 0, quickJump = 0;
        NimbMenuDescription d = f.description();
        d.fileMenuItems = {NimbMenuElement::item([] { return QStringLiteral("Open"); }, "o", Qt::ControlModifier, [&] { ++open; })};
        d.customMenus = {NimbCustomMenu::fixed(QStringLiteral("NimbTV"),
            {NimbMenuElement::item([] { return QStringLiteral("Jump"); }, "k", Qt::ControlModifier | Qt::ShiftModifier, [&] { ++quickJump; })})};
        NimbAppMenuController c(d);
        QKeyEvent ctrlShiftK(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
        QKeyEvent ctrlK(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier);
        QKeyEvent plainO(QEvent::KeyPress, Qt::Key_O, Qt::NoModifier);
        QKeyEvent ctrlQ(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier);
        // Sent before the matching press, so a quit count of 1 at the end shows that only the
        // press acts.
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(c.handleKeyEvent(&ctrlShiftK));
        QVERIFY(!c.handleKeyEvent(&ctrlK));
        QVERIFY(!c.handleKeyEvent(&plainO));
        QVERIFY(!c.handleKeyEvent(&release));
        QVERIFY(c.handleKeyEvent(&ctrlQ));
        QCOMPARE(quickJump, 1);
        QCOMPARE(open, 0);
        QCOMPARE(f.quitRuns, 1);

        // Installed as a filter, the same keys are consumed before the window sees them.
        QObject target;
        // A plain QObject does not handle key events itself, so sendEvent() can return true here
        // only because the filter consumed the key.
        c.installKeyHandling(&target);
        QVERIFY(QCoreApplication::sendEvent(&target, &ctrlQ));
        // One run from the direct call above and one through the filter.
        QCOMPARE(f.quitRuns, 2);
    }

    // Clears one callback after another and checks that the item goes together with its separator,
    // so no menu starts or ends with a divider or shows two in a row.
    void standardCommandsWithoutActionAreLeftOut()
    {
        Fixture f;
        NimbMenuDescription d = f.description();
        d.onHide = {};
        d.onMinimize = {};
        d.onBringAllToFront = {};
        NimbAppMenuController c(d);
        // Hide takes one of the two separators with it; the one in front of Quit remains.
        QCOMPARE(
            titles(c.menus().first()->entries()), (QStringList { "Send Feedback & Ideas…", "---", "Quit NimbTV" }));
        // With Minimize and Bring All to Front gone, nothing is left to separate.
        QCOMPARE(titles(c.findByPath({"Window"})->entries()), QStringList{"Close Window"});
        QCOMPARE(c.findByPath({"Window", "Close Window"})->shortcutText(), QStringLiteral("Ctrl+W"));
        // The changed description goes into a second controller, which must then have no Quit item
        // and no separator in front of it.
        d.onQuit = {};
        NimbAppMenuController bare(d);
        QCOMPARE(titles(bare.menus().first()->entries()), QStringList { "Send Feedback & Ideas…" });
        QKeyEvent ctrlQ(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier);
        // The shortcut goes with the item: Ctrl+Q is left for others to handle.
        QVERIFY(!bare.handleKeyEvent(&ctrlQ));
    }

    void closeWindowWithoutKeyHasNoShortcut()
    {
        Fixture f;
        NimbMenuDescription d = f.description();
        d.closeWindowKeyEquivalent.clear();
        d.closeWindowModifiers = Qt::ControlModifier | Qt::ShiftModifier;
        NimbAppMenuController c(d);
        QCOMPARE(c.findByPath({"Window", "Close Window"})->shortcutText(), QString());
    }

    // Changes the language after the menus are built, then checks two ways of catching up:
    // aboutToShow() for the one menu being opened, and refresh() for the whole bar.
    void titlesFollowTheLanguage()
    {
        Fixture f;
        NimbMenuDescription d = f.description();
        d.fileMenuItems = {NimbMenuElement::item([&f] { return nimbText("Import", "İçe Aktar", f.language); }, "", Qt::NoModifier, [] {})};
        // A fixed title does not follow the language. It equals the app menu's title here, and
        // both menus must still appear.
        d.customMenus = {NimbCustomMenu::fixed(QStringLiteral("NimbTV"), {})};
        NimbAppMenuController c(d);
        QCOMPARE(titles(c.menus()), (QStringList{"NimbTV", "File", "Edit", "NimbTV", "Window"}));
        f.language = NimbLanguage::tr;
        // Opening the Window menu re-reads its entries.
        NimbMenuNode *window = c.menus().last();
        window->aboutToShow();
        QCOMPARE(window->title(), QStringLiteral("Pencere"));
        QCOMPARE(titles(window->entries()),
                 (QStringList{"Küçült", "Pencereyi Kapat", "---", "Tümünü Öne Getir"}));
        // Index 1 is the File menu. The spy starts after the language change and after the Window
        // menu was opened, so it counts only what refresh() sends: one signal for one new title.
        QSignalSpy fileChanged(c.menus().at(1), &NimbMenuNode::changed);
        c.refresh();
        QCOMPARE(fileChanged.count(), 1);
        QCOMPARE(titles(c.menus()), (QStringList{"NimbTV", "Dosya", "Düzen", "NimbTV", "Pencere"}));
        QCOMPARE(c.menus().at(1)->entries().first()->title(), QStringLiteral("İçe Aktar"));
        QCOMPARE(c.menus().first()->entries().last()->title(), QStringLiteral("NimbTV Uygulamasından Çık"));
    }

    // Counts how often the builder runs and checks that each opening replaces the entries without
    // leaving old ones behind.
    void dynamicSubmenuRebuildsOnEachOpening()
    {
        Fixture f;
        int builds = 0;
        int count = 1;
        NimbMenuDescription d = f.description();
        d.customMenus = {NimbCustomMenu::fixed(QStringLiteral("M"),
            {NimbMenuElement::submenu([] { return QStringLiteral("Sub"); }, [&] {
                ++builds;
                QList<NimbMenuElement> list;
                // Reads the test's variable at build time, so changing count alters the next
                // opening and not the entries already there.
                for (int i = 0; i < count; ++i)
                    list.append(NimbMenuElement::item([i] { return QStringLiteral("E%1").arg(i); }, "", Qt::NoModifier, [] {}));
                return list;
            }),
             NimbMenuElement::submenu([] { return QStringLiteral("Empty"); }, [] { return QList<NimbMenuElement>{}; })})};
        NimbAppMenuController c(d);
        // Building the controller runs the builder once, so the entries can be read before the
        // submenu is first opened.
        QCOMPARE(builds, 1);
        NimbMenuNode *sub = c.findByPath({"M", "Sub"});
        QCOMPARE(titles(sub->entries()), QStringList{"E0"});
        // Taken with one entry in the submenu. The comparison at the end is fair only because
        // count is set back to 1 first.
        const int baseline = c.bindingCount();
        QSignalSpy rebuilt(sub, &NimbMenuNode::entriesChanged);
        count = 3;
        sub->aboutToShow();
        QCOMPARE(builds, 2);
        // Going from one entry to three sends a single signal for the whole rebuild, not one for
        // each entry.
        QCOMPARE(rebuilt.count(), 1);
        QCOMPARE(titles(sub->entries()), (QStringList{"E0", "E1", "E2"}));
        count = 1;
        for (int i = 0; i < 5; ++i)
            sub->aboutToShow();
        // No event loop runs in this test, so objects waiting for deferred deletion would stay
        // alive. Delivering those events now lets the binding count drop before it is compared.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(c.bindingCount(), baseline); // old entries do not pile up
        // A builder that returns nothing still leaves the submenu in place, with its title and no
        // entries.
        NimbMenuNode *empty = c.findByPath({"M", "Empty"});
        QCOMPARE(empty->title(), QStringLiteral("Empty"));
        QVERIFY(empty->entries().isEmpty());
    }

    // The divider's hide function is applied when the controller is built, before any opening, and
    // is asked again by aboutToShow().
    void dividerHiding()
    {
        Fixture f;
        bool hide = true;
        NimbMenuDescription d = f.description();
        d.customMenus = {NimbCustomMenu::fixed(QStringLiteral("M"), {NimbMenuElement::divider([&] { return hide; })})};
        NimbAppMenuController c(d);
        NimbMenuNode *menu = c.findByPath({"M"});
        QVERIFY(!menu->entries().first()->isVisible());
        hide = false;
        menu->aboutToShow();
        QVERIFY(menu->entries().first()->isVisible());
    }

    // Goes through the three routes of an Edit command: to the focused object when there are no
    // overrides, to the override when no text is being edited, and to the focused object again
    // while it is.
    void editCommandsRoute()
    {
        FakeText text;
        FocusWindow window;
        window.focus = &text;
        window.show();
        window.requestActivate();
        // Activation is asynchronous, and the commands need a focused window to find their target,
        // so nothing is checked before the window has the focus.
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), &window, 5000);

        // Without overrides: the command goes to the focused input, when it can do it.
        {
            Fixture f;
            NimbAppMenuController c(f.description());
            NimbMenuNode *edit = c.findByPath({"Edit"});
            // Evaluates the enabled states again now that the FakeText has the focus.
            edit->aboutToShow();
            NimbMenuNode *undo = c.findByPath({"Edit", "Undo"});
            NimbMenuNode *paste = c.findByPath({"Edit", "Paste"});
            QVERIFY(undo->isEnabled());
            QVERIFY(!paste->isEnabled()); // the input has no paste()
            QVERIFY(undo->trigger());
            // A disabled command reports false and calls nothing, so the list below holds only the
            // undo.
            QVERIFY(!paste->trigger());
            QCOMPARE(text.calls, QStringList{"undo"});
            // Duplicate has no default route; it appears only when an override supplies it, as in
            // the second half.
            QVERIFY(!c.findByPath({"Edit", "Duplicate"}));
            // Its key stays with the text input.
            QKeyEvent ctrlZ(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
            QVERIFY(!c.handleKeyEvent(&ctrlZ));
        }
        text.calls.clear();

        // With overrides: the override runs unless text is being edited.
        bool editing = false;
        NimbAppMenuController::setTextInputFocusedOverride([&] { return editing; });
        QStringList overrides;
        Fixture f;
        NimbMenuDescription d = f.description();
        NimbEditMenuOverrides o;
        o.undo = [&] { overrides << QStringLiteral("undo"); };
        // Holds the undo override back while no text is edited, so the same item can be seen
        // disabled now and enabled later.
        o.canUndo = [] { return false; };
        o.cut = [&] { overrides << QStringLiteral("cut"); };
        o.duplicate = [&] { overrides << QStringLiteral("duplicate"); };
        d.editOverrides = o;
        NimbAppMenuController c(d);
        QCOMPARE(titles(c.findByPath({"Edit"})->entries()),
                 (QStringList{"Undo", "Redo", "---", "Cut", "Copy", "Paste", "Duplicate", "Select All"}));
        NimbMenuNode *undo = c.findByPath({"Edit", "Undo"});
        NimbMenuNode *cut = c.findByPath({"Edit", "Cut"});
        // A refused override does not fall back to the focused object; the empty call list below
        // confirms it.
        QVERIFY(!undo->trigger()); // canUndo false
        QVERIFY(cut->trigger());
        QVERIFY(c.findByPath({"Edit", "Duplicate"})->trigger());
        QCOMPARE(overrides, (QStringList{"cut", "duplicate"}));
        QVERIFY(text.calls.isEmpty());
        // From here the same nodes must lead to the FakeText. The list of overrides is compared
        // again at the end to show that it did not grow.
        editing = true;
        c.findByPath({"Edit"})->aboutToShow();
        QVERIFY(undo->isEnabled()); // enabled while editing even though canUndo is false
        QVERIFY(undo->trigger());
        QVERIFY(cut->trigger());
        QCOMPARE(text.calls, (QStringList{"undo", "cut"}));
        QCOMPARE(overrides, (QStringList{"cut", "duplicate"}));
    }

    // Works on the element itself, without a controller. It changes the language settings shared
    // by the whole process, so it puts them back at the end for the tests that follow.
    void languageSubmenu()
    {
        // The system language is German and the chosen one French, so following the system and
        // having chosen a language give different results.
        NimbLanguage::setSystemPreferredLanguagesOverride(QStringList{QStringLiteral("de-DE")});
        NimbLanguage::setCurrent(NimbLanguage::fr);
        QList<NimbLanguage> selected;
        const NimbMenuElement element = NimbMenuElement::languageSubmenu(
            [] { return NimbLanguage::current(); }, [&](NimbLanguage l) { selected << l; });
        // Collects the titles that carry the check mark. The kind is tested first, so a divider's
        // title is never asked for.
        auto marked = [](const QList<NimbMenuElement> &items) {
            QStringList list;
            for (const NimbMenuElement &e : items)
                if (e.kind == NimbMenuElement::Kind::Item && e.title().startsWith(NimbMenuElement::checkMarkPrefix()))
                    list << e.title();
            return list;
        };
        QList<NimbMenuElement> items = element.items();
        // The system entry and the divider make 2, followed by one entry for each language.
        QCOMPARE(items.size(), 2 + NimbLanguage::caseCount);
        QCOMPARE(items.at(1).kind, NimbMenuElement::Kind::Divider);
        QCOMPARE(marked(items), QStringList{NimbMenuElement::checkMarkPrefix() + NimbLanguage(NimbLanguage::fr).displayName()});
        // The name in brackets is the language that the "de-DE" override resolves to, not the
        // current French.
        QCOMPARE(items.first().title(), QStringLiteral("System Language (Deutsch)"));

        // Choosing "System Language": follows the system and reports the resolved language.
        items.first().action();
        QVERIFY(NimbLanguage::isFollowingSystem());
        QCOMPARE(selected, QList<NimbLanguage>{NimbLanguage::de});
        // Asks for the entries again, so the check mark is judged on a list made after the change.
        items = element.items();
        QCOMPARE(marked(items).size(), 1);
        // The brackets tell the system entry from the plain "Deutsch" entry, which must not be
        // marked as well.
        QVERIFY(marked(items).first().contains(QStringLiteral("(Deutsch)")));

        // Choosing a language stores it.
        for (const NimbMenuElement &e : items)
            if (e.kind == NimbMenuElement::Kind::Item && e.title() == NimbLanguage(NimbLanguage::tr).displayName())
                e.action();
        // An explicit choice ends following the system, and the element's own title, read late,
        // turns Turkish with it.
        QVERIFY(!NimbLanguage::isFollowingSystem());
        QCOMPARE(NimbLanguage::current(), NimbLanguage(NimbLanguage::tr));
        QCOMPARE(element.title(), QStringLiteral("Dil"));
        NimbLanguage::setSystemPreferredLanguagesOverride(std::nullopt);
        NimbLanguage::setCurrent(NimbLanguage::en);
    }
};

NIMB_TEST_GUI_MAIN(TestMenuModel)
#include "tst_menu_model.moc"
