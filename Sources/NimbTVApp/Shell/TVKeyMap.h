#pragma once
// The television keyboard map: which action a key press of the main window
// asks for, decided from the key and a snapshot of the state it depends on.
// Pure: no window, no view model; the window controller builds the context,
// asks decide() and carries the action out.
//
// Linux modifiers: Ctrl plays the role of the Command key, Alt of Option and
// Meta (Super) of Control. Full screen is F11 (no modifiers), also while a text
// field has focus. Keypad digits count as digits. The keyboard's own media keys
// act like the media-key service's commands (play/pause, next, previous).
//
// A web page with the keyboard focus counts as text being edited, and more: no
// key without Ctrl or Alt acts on the television (Tab, Space, arrows, letters
// and digits are the page's), except Esc, whose chain of overlays and full
// screen stays the application's; the window's own shortcuts with Ctrl or Alt
// act as they do outside a page, but Ctrl+Z is the page's undo.
//
// A page's own full screen (a player element filling its web view) is left by
// Esc once the overlays above it are closed, before the window's full screen.
//
// A PIN prompt, a dialog (the versions sheet, a question) or a pop-up that has
// the focus holds the keyboard: behind it no key acts on the television; only
// F11 and the Esc chain's first steps (catch-up digest, PIN prompt) remain.
//
// Keys that are also menu shortcuts (F11, Ctrl+Z, ...) reach the menu
// controller first (its event filter is installed after the window
// controller's), so each acts once.

#include <QString>
#include <Qt>

enum class TVKeyAction {
    None,
    ToggleQuickJump,
    ToggleFullScreen,
    ToggleRemoteOverlay,
    TogglePictureInPicture,
    ToggleStatsOverlay,
    ToggleDVRRecording,
    SaveReplayClip,
    UndoLastDeletion,
    FocusMultiviewSlot, // argument: slot index 0...3
    TogglePinOnTop,
    CycleFocusedMultiviewSlot,
    TogglePlayPause,
    ZapUp,
    ZapDown,
    Rewind,
    Forward,
    PreviousProgram,
    NextProgram,
    VolumeDown,
    VolumeUp,
    ToggleEPGGuide,
    ToggleWorldAtlas,
    CycleMultiviewLayout,
    ToggleMute,
    ToggleSubtitles,
    ToggleRadioMode,
    CaptureFrame,
    SavePhraseNote,
    SlowerPlaybackRate,
    FasterPlaybackRate,
    NormalPlaybackRate,
    ToggleSidebar,
    SwitchToLastChannel,
    TuneChannelNumber, // argument: 1...9
    // The Esc chain.
    ClearCatchUpDigest,
    CancelPINPrompt,
    CloseQuickJump,
    CloseWorldAtlas,
    CloseEPGGuide,
    CloseRemoteOverlay,
    LeavePageFullScreen,
    LeaveFullScreen,
};

struct TVKeyPress
{
    int key = 0; // Qt::Key
    Qt::KeyboardModifiers modifiers;
    QString text; // the event's text (Shift applied)
};

// What the decision depends on, read at the moment of the press.
struct TVKeyContext
{
    bool isMainWindowActive = true;
    bool isEditingText = false;
    // A web page (the official web player) has the keyboard focus.
    bool isWebPageFocused = false;
    bool isSingleLayout = true;
    bool hasDeletionToUndo = false;
    bool hasCatchUpDigest = false;
    bool hasPendingPINPrompt = false;
    // A dialog or a pop-up with the focus is up (the PIN prompt counts apart).
    bool isDialogOrPopupShown = false;
    bool isQuickJumpVisible = false;
    bool isWorldAtlasVisible = false;
    bool isEPGGuideVisible = false;
    bool isRemoteOverlayVisible = false;
    // A web page shows one of its elements in full screen.
    bool isWebPageFullScreen = false;
    bool isFullScreen = false;
};

struct TVKeyDecision
{
    TVKeyAction action = TVKeyAction::None;
    int argument = 0;
    bool operator==(const TVKeyDecision &) const = default;
};

namespace TVKeyMap {
// None means the key is not the map's: it goes on to the focused item.
TVKeyDecision decide(const TVKeyPress &press, const TVKeyContext &context);
// The Esc chain alone: the first overlay or mode that Esc closes.
TVKeyDecision escape(const TVKeyContext &context);
} // namespace TVKeyMap
