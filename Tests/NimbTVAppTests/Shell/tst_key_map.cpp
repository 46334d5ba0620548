// The keyboard map's decisions: modifier classes, keys that work while text is
// edited, what a focused web page keeps and leaves, what a PIN prompt, dialog
// or pop-up leaves to the map, Esc chain order, Shift rules, digits and the
// Turkish dotless i.
#include "NimbTestMain.h"
#include "TVKeyMap.h"

// Checks TVKeyMap::decide() as a table: a row gives a key, its modifiers, the typed text and a set
// of state flags, and names the action and argument that must come back. context() turns the flags
// into the TVKeyContext the map reads, and decide() runs once per row, with no window or view
// model involved. Rows are grouped by rule and do not depend on each other. The declaration is
// needed because QTest carries column values through Qt's metatype system, which has to know
// TVKeyAction.
Q_DECLARE_METATYPE(TVKeyAction)

class TestKeyMap : public QObject
{
    Q_OBJECT

    enum Flag {
        // Each flag is its own bit, so a row can combine states, as in Editing | Guide. A row with
        // 0 stands for the plain state: main window active, single layout, nothing open and no
        // text field in focus.
        Editing = 1 << 0,
        Multi = 1 << 1,
        Undo = 1 << 2,
        Digest = 1 << 3,
        PIN = 1 << 4,
        QuickJump = 1 << 5,
        Atlas = 1 << 6,
        Guide = 1 << 7,
        Remote = 1 << 8,
        FullScreen = 1 << 9,
        Inactive = 1 << 10,
        Popup = 1 << 11,
        // A web page has the keyboard (the controller then also reports text entry).
        Web = 1 << 12,
        // A page shows one of its elements in full screen.
        PageFullScreen = 1 << 13,
    };

    static TVKeyContext context(int flags)
    {
        TVKeyContext c;
        // Web sets this as well as isWebPageFocused, so the map sees both for a page but only this
        // one for an ordinary text field. Any non-zero result of the mask converts to true.
        c.isEditingText = flags & (Editing | Web);
        c.isWebPageFocused = flags & Web;
        // Multi and Inactive are stored negated, so that a row without flags means a single layout
        // in the active main window.
        c.isSingleLayout = !(flags & Multi);
        c.hasDeletionToUndo = flags & Undo;
        c.hasCatchUpDigest = flags & Digest;
        c.hasPendingPINPrompt = flags & PIN;
        c.isQuickJumpVisible = flags & QuickJump;
        c.isWorldAtlasVisible = flags & Atlas;
        c.isEPGGuideVisible = flags & Guide;
        c.isRemoteOverlayVisible = flags & Remote;
        c.isFullScreen = flags & FullScreen;
        c.isWebPageFullScreen = flags & PageFullScreen;
        c.isMainWindowActive = !(flags & Inactive);
        c.isDialogOrPopupShown = flags & Popup;
        return c;
    }

private slots:
    void decide_data()
    {
        // Values streamed into a row must have exactly the column's type, hence the int() casts on
        // keys and flags further down. Plain string literals are accepted for the QString column.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("flags");
        QTest::addColumn<TVKeyAction>("action");
        QTest::addColumn<int>("argument");
        // Held as plain ints, so that (ctrl | shift) is an int too and fits the "mods" column;
        // or-ing the Qt constants directly would give a flags object.
        const int ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, alt = Qt::AltModifier,
                  meta = Qt::MetaModifier, keypad = Qt::KeypadModifier;
        using A = TVKeyAction;

        // While a text field has focus only Ctrl+K and F11 are the map's.
        QTest::newRow("ctrl-k while editing") << int(Qt::Key_K) << ctrl << "\x0b" << int(Editing) << A::ToggleQuickJump << 0;
        QTest::newRow("f11 while editing") << int(Qt::Key_F11) << 0 << "" << int(Editing) << A::ToggleFullScreen << 0;
        // None means that the map does not claim the key, which leaves it to the text field.
        QTest::newRow("space while editing") << int(Qt::Key_Space) << 0 << " " << int(Editing) << A::None << 0;
        QTest::newRow("g while editing") << int(Qt::Key_G) << 0 << "g" << int(Editing) << A::None << 0;
        QTest::newRow("7 while editing") << int(Qt::Key_7) << 0 << "7" << int(Editing) << A::None << 0;
        QTest::newRow("up while editing") << int(Qt::Key_Up) << 0 << "" << int(Editing) << A::None << 0;
        // The guide is open, yet Esc does not close it: a focused field comes before the Esc
        // chain. A focused web page differs, see "web: esc closes the guide".
        QTest::newRow("esc while editing") << int(Qt::Key_Escape) << 0 << "\x1b" << int(Editing | Guide) << A::None << 0;
        // Quick jump wants Ctrl alone; one more modifier is enough to miss it.
        QTest::newRow("ctrl-shift-k is not quick jump") << int(Qt::Key_K) << (ctrl | shift) << "" << 0 << A::None << 0;
        // Media keys, also while editing and with modifiers.
        QTest::newRow("media play/pause") << int(Qt::Key_MediaTogglePlayPause) << 0 << "" << int(Editing) << A::TogglePlayPause << 0;
        // Shift makes no difference to a media key, and Play gives the same toggle as Play/Pause.
        QTest::newRow("media play") << int(Qt::Key_MediaPlay) << shift << "" << 0 << A::TogglePlayPause << 0;
        QTest::newRow("media next") << int(Qt::Key_MediaNext) << 0 << "" << 0 << A::NextProgram << 0;
        QTest::newRow("media previous") << int(Qt::Key_MediaPrevious) << 0 << "" << 0 << A::PreviousProgram << 0;
        // Another window of the application is the key window.
        QTest::newRow("inactive window") << int(Qt::Key_G) << 0 << "g" << int(Inactive) << A::None << 0;
        // The window check comes before everything else. Ctrl+K and the media keys pass a focused
        // text field, but not an inactive main window.
        QTest::newRow("inactive ctrl-k") << int(Qt::Key_K) << ctrl << "" << int(Inactive) << A::None << 0;
        QTest::newRow("inactive media key") << int(Qt::Key_MediaNext) << 0 << "" << int(Inactive) << A::None << 0;

        // A PIN prompt, a dialog or a focused pop-up holds the keyboard: nothing
        // acts behind it but F11 and the Esc chain's digest and prompt steps.
        QTest::newRow("digit behind a PIN prompt") << int(Qt::Key_4) << 0 << "4" << int(PIN) << A::None << 0;
        QTest::newRow("g behind a PIN prompt") << int(Qt::Key_G) << 0 << "g" << int(PIN) << A::None << 0;
        // Stricter than a text field: Ctrl+K works while text is edited but not while a prompt is
        // pending.
        QTest::newRow("ctrl-k behind a PIN prompt") << int(Qt::Key_K) << ctrl << "" << int(PIN) << A::None << 0;
        QTest::newRow("space behind a dialog") << int(Qt::Key_Space) << 0 << " " << int(Popup) << A::None << 0;
        QTest::newRow("down behind a pop-up") << int(Qt::Key_Down) << 0 << "" << int(Popup) << A::None << 0;
        QTest::newRow("t behind a pop-up") << int(Qt::Key_T) << shift << "T" << int(Popup) << A::None << 0;
        QTest::newRow("media key behind a pop-up") << int(Qt::Key_MediaNext) << 0 << "" << int(Popup) << A::None << 0;
        QTest::newRow("ctrl-shift-r behind a pop-up") << int(Qt::Key_R) << (ctrl | shift) << "" << int(Popup) << A::None << 0;
        QTest::newRow("f11 behind a pop-up") << int(Qt::Key_F11) << 0 << "" << int(Popup) << A::ToggleFullScreen << 0;
        // The guide behind the pop-up stays open, because the chain's later steps are closed off
        // while a pop-up is shown.
        QTest::newRow("esc with a pop-up") << int(Qt::Key_Escape) << 0 << "" << int(Popup | Guide) << A::None << 0;
        // The prompt's step still counts with a pop-up shown, so it has to be tried before the
        // pop-up ends the chain.
        QTest::newRow("esc with a pop-up and a PIN prompt") << int(Qt::Key_Escape) << 0 << "" << int(Popup | PIN) << A::CancelPINPrompt << 0;
        // With the focus in the field, Esc is left to the field even though a prompt is pending;
        // compare "esc pin prompt", where no field has the focus.
        QTest::newRow("esc in the PIN field") << int(Qt::Key_Escape) << 0 << "" << int(PIN | Editing) << A::None << 0;

        // Ctrl (the Command key) combinations.
        QTest::newRow("ctrl-shift-t") << int(Qt::Key_T) << (ctrl | shift) << "" << 0 << A::ToggleRemoteOverlay << 0;
        QTest::newRow("ctrl-shift-p") << int(Qt::Key_P) << (ctrl | shift) << "" << 0 << A::TogglePictureInPicture << 0;
        QTest::newRow("ctrl-shift-d") << int(Qt::Key_D) << (ctrl | shift) << "" << 0 << A::ToggleStatsOverlay << 0;
        QTest::newRow("ctrl-shift-r") << int(Qt::Key_R) << (ctrl | shift) << "" << 0 << A::ToggleDVRRecording << 0;
        QTest::newRow("ctrl-shift-b") << int(Qt::Key_B) << (ctrl | shift) << "" << 0 << A::SaveReplayClip << 0;
        // Without a deletion to undo the shortcut is not claimed at all, rather than claimed and
        // ignored.
        QTest::newRow("ctrl-z empty stack") << int(Qt::Key_Z) << ctrl << "" << 0 << A::None << 0;
        QTest::newRow("ctrl-z with deletion") << int(Qt::Key_Z) << ctrl << "" << int(Undo) << A::UndoLastDeletion << 0;
        QTest::newRow("ctrl-shift-z") << int(Qt::Key_Z) << (ctrl | shift) << "" << int(Undo) << A::None << 0;
        // Plain T and Ctrl+Shift+T both toggle the remote, but Ctrl alone must not fall through to
        // the plain letter.
        QTest::newRow("ctrl-t") << int(Qt::Key_T) << ctrl << "" << 0 << A::None << 0;

        // Alt (Option) digits focus a multiview slot.
        QTest::newRow("alt-3") << int(Qt::Key_3) << alt << "3" << 0 << A::FocusMultiviewSlot << 2;
        // The text is empty, so the digit has to come from the key code. The argument is a slot
        // index counted from 0: Alt+1 gives 0 and Alt+3 gives 2.
        QTest::newRow("alt-1 no text") << int(Qt::Key_1) << alt << "" << 0 << A::FocusMultiviewSlot << 0;
        // Slots go up to four, so only Alt+1 to Alt+4 count. For 5 and 0 the result is None, and
        // the digit must not tune a channel instead.
        QTest::newRow("alt-5") << int(Qt::Key_5) << alt << "5" << 0 << A::None << 0;
        QTest::newRow("alt-0") << int(Qt::Key_0) << alt << "0" << 0 << A::None << 0;
        QTest::newRow("alt-g") << int(Qt::Key_G) << alt << "g" << 0 << A::None << 0;
        // P has two meanings by modifier: Ctrl+Alt pins the window on top, Ctrl+Shift toggles
        // picture in picture.
        QTest::newRow("ctrl-alt-p") << int(Qt::Key_P) << (ctrl | alt) << "" << 0 << A::TogglePinOnTop << 0;
        QTest::newRow("ctrl-alt-q") << int(Qt::Key_Q) << (ctrl | alt) << "" << 0 << A::None << 0;
        // Meta (the Control key) combinations are never the map's.
        QTest::newRow("meta-g") << int(Qt::Key_G) << meta << "g" << 0 << A::None << 0;
        // Meta spoils even a combination that would otherwise match, here Ctrl+K.
        QTest::newRow("meta-ctrl-k") << int(Qt::Key_K) << (meta | ctrl) << "" << 0 << A::None << 0;

        // Named keys.
        QTest::newRow("tab single") << int(Qt::Key_Tab) << 0 << "\t" << 0 << A::None << 0;
        // Tab is claimed only when there is more than one slot to cycle through; in a single
        // layout it stays free.
        QTest::newRow("tab dual") << int(Qt::Key_Tab) << 0 << "\t" << int(Multi) << A::CycleFocusedMultiviewSlot << 0;
        // Qt reports Shift+Tab as Key_Backtab, so the map has to know both keys. Both give the
        // same action.
        QTest::newRow("shift-tab dual") << int(Qt::Key_Backtab) << shift << "" << int(Multi) << A::CycleFocusedMultiviewSlot << 0;
        QTest::newRow("space") << int(Qt::Key_Space) << 0 << " " << 0 << A::TogglePlayPause << 0;
        QTest::newRow("page up") << int(Qt::Key_PageUp) << 0 << "" << 0 << A::ZapUp << 0;
        QTest::newRow("page down") << int(Qt::Key_PageDown) << 0 << "" << 0 << A::ZapDown << 0;
        QTest::newRow("left") << int(Qt::Key_Left) << 0 << "" << 0 << A::Rewind << 0;
        // Shift turns a seek into a step between programs, and in the rows below it turns a volume
        // step into a channel step.
        QTest::newRow("shift-left") << int(Qt::Key_Left) << shift << "" << 0 << A::PreviousProgram << 0;
        QTest::newRow("right") << int(Qt::Key_Right) << 0 << "" << 0 << A::Forward << 0;
        QTest::newRow("shift-right") << int(Qt::Key_Right) << shift << "" << 0 << A::NextProgram << 0;
        QTest::newRow("down") << int(Qt::Key_Down) << 0 << "" << 0 << A::VolumeDown << 0;
        QTest::newRow("shift-down") << int(Qt::Key_Down) << shift << "" << 0 << A::ZapDown << 0;
        // The keypad modifier does not count as a modifier here, so the arrow acts like a plain
        // one.
        QTest::newRow("up keypad") << int(Qt::Key_Up) << keypad << "" << 0 << A::VolumeUp << 0;
        QTest::newRow("shift-up") << int(Qt::Key_Up) << shift << "" << 0 << A::ZapUp << 0;

        // Characters.
        QTest::newRow("t") << int(Qt::Key_T) << 0 << "t" << 0 << A::ToggleRemoteOverlay << 0;
        // Shift changes only the case of the text, and T acts the same either way. M is the
        // exception two groups of letters on: "m" changes the layout, "M" mutes.
        QTest::newRow("shift-t") << int(Qt::Key_T) << shift << "T" << 0 << A::ToggleRemoteOverlay << 0;
        QTest::newRow("g") << int(Qt::Key_G) << 0 << "g" << 0 << A::ToggleEPGGuide << 0;
        QTest::newRow("w") << int(Qt::Key_W) << 0 << "w" << 0 << A::ToggleWorldAtlas << 0;
        QTest::newRow("m") << int(Qt::Key_M) << 0 << "m" << 0 << A::CycleMultiviewLayout << 0;
        QTest::newRow("shift-m") << int(Qt::Key_M) << shift << "M" << 0 << A::ToggleMute << 0;
        QTest::newRow("f") << int(Qt::Key_F) << 0 << "f" << 0 << A::ToggleFullScreen << 0;
        QTest::newRow("i") << int(Qt::Key_I) << 0 << "i" << 0 << A::ToggleSidebar << 0;
        // The key code is unknown, so only the text can identify the letter. The dotless ı is a
        // character of its own that does not compare equal to "i", so it needs its own match.
        QTest::newRow("dotless i") << int(Qt::Key_unknown) << 0 << QStringLiteral("ı") << 0 << A::ToggleSidebar << 0;
        QTest::newRow("[") << int(Qt::Key_BracketLeft) << 0 << "[" << 0 << A::SlowerPlaybackRate << 0;
        QTest::newRow("]") << int(Qt::Key_BracketRight) << 0 << "]" << 0 << A::FasterPlaybackRate << 0;
        QTest::newRow("backslash") << int(Qt::Key_Backslash) << 0 << "\\" << 0 << A::NormalPlaybackRate << 0;
        // Zero is not a channel number: it goes back to the last channel, and the argument stays
        // 0.
        QTest::newRow("0") << int(Qt::Key_0) << 0 << "0" << 0 << A::SwitchToLastChannel << 0;
        // Here the argument is the number as typed, counted from 1, unlike the slot index of the
        // Alt digits.
        QTest::newRow("7") << int(Qt::Key_7) << 0 << "7" << 0 << A::TuneChannelNumber << 7;
        QTest::newRow("keypad 9") << int(Qt::Key_9) << keypad << "9" << 0 << A::TuneChannelNumber << 9;
        // With Shift held, the 7 key may report another symbol or, on some keyboard layouts, the
        // digit itself. Neither this row nor the next may tune a channel.
        QTest::newRow("shift-7") << int(Qt::Key_Ampersand) << shift << "&" << 0 << A::None << 0;
        QTest::newRow("shift-7 as digit") << int(Qt::Key_7) << shift << "7" << 0 << A::None << 0;
        QTest::newRow("x") << int(Qt::Key_X) << 0 << "x" << 0 << A::None << 0;
        // Many keys produce no text, so the character rules must cope with an empty string.
        QTest::newRow("no text") << int(Qt::Key_F5) << 0 << "" << 0 << A::None << 0;

        // A focused web page: keys without Ctrl or Alt are the page's (typing
        // "hello fm 7" must not play, go full screen, change the layout or
        // tune); the Esc chain and the window's shortcuts with a modifier stay.
        QTest::newRow("web: space") << int(Qt::Key_Space) << 0 << " " << int(Web) << A::None << 0;
        QTest::newRow("web: f") << int(Qt::Key_F) << 0 << "f" << int(Web) << A::None << 0;
        QTest::newRow("web: m") << int(Qt::Key_M) << 0 << "m" << int(Web | Multi) << A::None << 0;
        QTest::newRow("web: shift-m") << int(Qt::Key_M) << shift << "M" << int(Web) << A::None << 0;
        QTest::newRow("web: 7") << int(Qt::Key_7) << 0 << "7" << int(Web) << A::None << 0;
        QTest::newRow("web: 0") << int(Qt::Key_0) << 0 << "0" << int(Web) << A::None << 0;
        // The wall has several slots, so Tab would cycle them as in "tab dual"; the page's focus
        // takes precedence and Tab moves within the page.
        QTest::newRow("web: tab in a wall") << int(Qt::Key_Tab) << 0 << "\t" << int(Web | Multi) << A::None << 0;
        QTest::newRow("web: down") << int(Qt::Key_Down) << 0 << "" << int(Web) << A::None << 0;
        QTest::newRow("web: page up") << int(Qt::Key_PageUp) << 0 << "" << int(Web) << A::None << 0;
        // isEditingText is set for a page too, and on its own it would turn Esc into None. The map
        // must therefore look at isWebPageFocused before it applies the rule for text fields.
        QTest::newRow("web: esc closes the guide") << int(Qt::Key_Escape) << 0 << "" << int(Web | Guide) << A::CloseEPGGuide << 0;
        QTest::newRow("web: esc leaves full screen") << int(Qt::Key_Escape) << 0 << "" << int(Web | FullScreen) << A::LeaveFullScreen << 0;
        // With no step of the chain to take, Esc is not claimed.
        QTest::newRow("web: esc with nothing open") << int(Qt::Key_Escape) << 0 << "" << int(Web) << A::None << 0;
        QTest::newRow("web: ctrl-shift-t") << int(Qt::Key_T) << (ctrl | shift) << "" << int(Web) << A::ToggleRemoteOverlay << 0;
        QTest::newRow("web: ctrl-shift-r") << int(Qt::Key_R) << (ctrl | shift) << "" << int(Web) << A::ToggleDVRRecording << 0;
        // The argument is again the slot index, 2 - 1 = 1.
        QTest::newRow("web: alt-2") << int(Qt::Key_2) << alt << "2" << int(Web | Multi) << A::FocusMultiviewSlot << 1;
        QTest::newRow("web: ctrl-alt-p") << int(Qt::Key_P) << (ctrl | alt) << "" << int(Web) << A::TogglePinOnTop << 0;
        QTest::newRow("web: ctrl-k") << int(Qt::Key_K) << ctrl << "" << int(Web) << A::ToggleQuickJump << 0;
        QTest::newRow("web: f11") << int(Qt::Key_F11) << 0 << "" << int(Web) << A::ToggleFullScreen << 0;
        // A deletion is waiting to be undone, yet the page keeps Ctrl+Z. It is an exception among
        // the Ctrl shortcuts, which otherwise stay with the window.
        QTest::newRow("web: ctrl-z is the page's undo") << int(Qt::Key_Z) << ctrl << "" << int(Web | Undo) << A::None << 0;
        QTest::newRow("web: media play/pause") << int(Qt::Key_MediaTogglePlayPause) << 0 << "" << int(Web) << A::TogglePlayPause << 0;

        // Esc chain: the first that applies.
        QTest::newRow("esc digest first") << int(Qt::Key_Escape) << 0 << "" << int(Digest | PIN | Guide) << A::ClearCatchUpDigest << 0;
        // Most rows here set the expected step together with a later one, so that swapping two
        // steps in the map fails a row. Read in sequence they give the order: digest, PIN prompt,
        // quick jump, atlas, guide, remote, the page's full screen, the window's full screen.
        QTest::newRow("esc pin prompt") << int(Qt::Key_Escape) << 0 << "" << int(PIN | QuickJump) << A::CancelPINPrompt << 0;
        QTest::newRow("esc quick jump") << int(Qt::Key_Escape) << 0 << "" << int(QuickJump | Atlas) << A::CloseQuickJump << 0;
        QTest::newRow("esc atlas") << int(Qt::Key_Escape) << 0 << "" << int(Atlas | Guide) << A::CloseWorldAtlas << 0;
        QTest::newRow("esc guide before remote") << int(Qt::Key_Escape) << 0 << "" << int(Guide | Remote | FullScreen) << A::CloseEPGGuide << 0;
        QTest::newRow("esc remote") << int(Qt::Key_Escape) << 0 << "" << int(Remote | FullScreen) << A::CloseRemoteOverlay << 0;
        QTest::newRow("esc remote before the page's full screen") << int(Qt::Key_Escape) << 0 << "" << int(Remote | PageFullScreen) << A::CloseRemoteOverlay << 0;
        // The page's element fills the window's own full screen, so Esc undoes the inner one first
        // and takes a second press to leave the outer one.
        QTest::newRow("esc page's full screen before the window's") << int(Qt::Key_Escape) << 0 << "" << int(PageFullScreen | FullScreen) << A::LeavePageFullScreen << 0;
        QTest::newRow("esc page's full screen from the page") << int(Qt::Key_Escape) << 0 << "" << int(Web | PageFullScreen) << A::LeavePageFullScreen << 0;
        // Only the kind of focus differs from the row above: a page with the keyboard lets the
        // chain run, an ordinary text field does not.
        QTest::newRow("esc in a field leaves the page's full screen alone") << int(Qt::Key_Escape) << 0 << "" << int(Editing | PageFullScreen) << A::None << 0;
        QTest::newRow("esc behind a pop-up leaves the page's full screen alone") << int(Qt::Key_Escape) << 0 << "" << int(Popup | PageFullScreen) << A::None << 0;
        QTest::newRow("esc full screen") << int(Qt::Key_Escape) << 0 << "" << int(FullScreen) << A::LeaveFullScreen << 0;
        QTest::newRow("esc nothing") << int(Qt::Key_Escape) << 0 << "" << 0 << A::None << 0;
        // Shift does not keep Esc from running the chain.
        QTest::newRow("shift-esc") << int(Qt::Key_Escape) << shift << "" << int(Guide) << A::CloseEPGGuide << 0;
    }
    void decide()
    {
        QFETCH(int, key);
        QFETCH(int, mods);
        QFETCH(QString, text);
        QFETCH(int, flags);
        QFETCH(TVKeyAction, action);
        QFETCH(int, argument);
        // The modifiers travelled as an int and are turned back into Qt's flag type here;
        // context() does the same for the state flags.
        const TVKeyDecision got =
            TVKeyMap::decide(TVKeyPress{key, Qt::KeyboardModifiers(mods), text}, context(flags));
        // Compared as ints, so that a failing row prints the two values.
        QCOMPARE(int(got.action), int(action));
        // Checked for every row, including those whose action takes no argument: these must return
        // 0, so a leftover digit or slot index shows up.
        QCOMPARE(got.argument, argument);
    }
};

NIMB_TEST_GUILESS_MAIN(TestKeyMap)
#include "tst_key_map.moc"
