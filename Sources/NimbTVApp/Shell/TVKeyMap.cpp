/*
 * Turns one key press and a snapshot of the application's state into at most one action, keeping
 * no state itself. decide() works through layers in a fixed order, and the first that answers
 * wins: inactive window, prompt or dialog, keys that work even while typing, web page or text
 * field, then the modifiers. What is left goes to commandKey() for Ctrl, to digitOf() for Alt and
 * to plainKey() for bare or shifted keys. Each route for Esc ends in TVKeyMap::escape(), where the
 * order of the tests is the order in which things close.
 */
#include "TVKeyMap.h"

namespace {
TVKeyDecision act(TVKeyAction action, int argument = 0)
{
    return TVKeyDecision{action, argument};
}

constexpr TVKeyDecision none{};

// The press's text lowercased; control characters (Ctrl combinations) count as none.
QString characters(const TVKeyPress &press)
{
    // Lowercasing makes "T" from Shift or Caps Lock match 't'; callers that care about Shift get
    // it as a separate flag.
    QString text = press.text.toLower();
    if (text.size() == 1 && text.at(0).category() == QChar::Other_Control)
        return {};
    return text;
}

// A digit from the text, else from the key code (Alt+digit may come without text).
int digitOf(const TVKeyPress &press)
{
    const QString text = characters(press);
    if (text.size() == 1 && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9'))
        return text.at(0).digitValue();
    // The key code counts only when there is no text: Alt+3 without text gives Key_3 - Key_0 = 3,
    // but a 3 key that types "#" gives -1.
    if (text.isEmpty() && press.key >= Qt::Key_0 && press.key <= Qt::Key_9)
        return press.key - Qt::Key_0;
    return -1;
}

// Handles Ctrl with or without Shift. It compares key codes because Ctrl combinations often carry
// a control character or no text. The Shift branch always returns, so Ctrl+Shift+Z never reaches
// the undo below.
TVKeyDecision commandKey(const TVKeyPress &press, bool shift, const TVKeyContext &context)
{
    if (shift) {
        switch (press.key) {
        case Qt::Key_T:
            return act(TVKeyAction::ToggleRemoteOverlay);
        case Qt::Key_P:
            return act(TVKeyAction::TogglePictureInPicture);
        case Qt::Key_D:
            return act(TVKeyAction::ToggleStatsOverlay);
        case Qt::Key_R:
            return act(TVKeyAction::ToggleDVRRecording);
        case Qt::Key_B:
            return act(TVKeyAction::SaveReplayClip);
        default:
            return none;
        }
    }
    if (press.key == Qt::Key_Z && context.hasDeletionToUndo)
        return act(TVKeyAction::UndoLastDeletion);
    return none;
}

TVKeyDecision plainKey(const TVKeyPress &press, bool shift, const TVKeyContext &context)
{
    switch (press.key) {
    // Qt reports Shift+Tab as Key_Backtab; both cycle through the same action. In the single
    // layout the key is passed on, so it can still move the focus.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return context.isSingleLayout ? none : act(TVKeyAction::CycleFocusedMultiviewSlot);
    case Qt::Key_Space:
        return act(TVKeyAction::TogglePlayPause);
    case Qt::Key_Escape:
        return TVKeyMap::escape(context);
    case Qt::Key_PageUp:
        return act(TVKeyAction::ZapUp);
    case Qt::Key_PageDown:
        return act(TVKeyAction::ZapDown);
    case Qt::Key_Left:
        return act(shift ? TVKeyAction::PreviousProgram : TVKeyAction::Rewind);
    case Qt::Key_Right:
        return act(shift ? TVKeyAction::NextProgram : TVKeyAction::Forward);
    case Qt::Key_Down:
        return act(shift ? TVKeyAction::ZapDown : TVKeyAction::VolumeDown);
    case Qt::Key_Up:
        return act(shift ? TVKeyAction::ZapUp : TVKeyAction::VolumeUp);
    default:
        break;
    }

    // From here the typed character decides, not the key code, so these shortcuts follow the
    // keyboard layout.
    const QString text = characters(press);
    if (text.size() != 1)
        return none;
    const QChar c = text.at(0);
    // The dotless i of Turkish keyboards. With Shift that key types "I", which is lowercased to
    // "i" and handled by the case below.
    if (c == u'ı')
        return act(TVKeyAction::ToggleSidebar);
    switch (c.unicode()) {
    case 't':
        return act(TVKeyAction::ToggleRemoteOverlay);
    case 'g':
        return act(TVKeyAction::ToggleEPGGuide);
    case 'w':
        return act(TVKeyAction::ToggleWorldAtlas);
    // The one letter here for which Shift changes the action; the others give the same result with
    // or without it.
    case 'm':
        return act(shift ? TVKeyAction::ToggleMute : TVKeyAction::CycleMultiviewLayout);
    case 's':
        return act(TVKeyAction::ToggleSubtitles);
    case 'r':
        return act(TVKeyAction::ToggleRadioMode);
    case 'c':
        return act(TVKeyAction::CaptureFrame);
    case 'b':
        return act(TVKeyAction::SavePhraseNote);
    case '[':
        return act(TVKeyAction::SlowerPlaybackRate);
    case ']':
        return act(TVKeyAction::FasterPlaybackRate);
    case '\\':
        return act(TVKeyAction::NormalPlaybackRate);
    case 'f':
        return act(TVKeyAction::ToggleFullScreen);
    case 'i':
        return act(TVKeyAction::ToggleSidebar);
    case 'p':
        return act(TVKeyAction::TogglePinOnTop);
    // Zero is taken here, so the digit branch below only has to deal with 1 to 9: "7" gives
    // TuneChannelNumber with argument 7.
    case '0':
        return act(TVKeyAction::SwitchToLastChannel);
    default:
        break;
    }
    const int digit = digitOf(press);
    if (digit >= 1 && digit <= 9 && !shift)
        return act(TVKeyAction::TuneChannelNumber, digit);
    return none;
}
} // namespace

// Gives one step per press. With the guide open in full screen the first Esc gives CloseEPGGuide;
// LeaveFullScreen comes only from a later press whose context no longer shows the guide. Moving a
// test changes what closes first.
TVKeyDecision TVKeyMap::escape(const TVKeyContext &context)
{
    if (context.hasCatchUpDigest)
        return act(TVKeyAction::ClearCatchUpDigest);
    if (context.hasPendingPINPrompt)
        return act(TVKeyAction::CancelPINPrompt);
    if (context.isQuickJumpVisible)
        return act(TVKeyAction::CloseQuickJump);
    if (context.isWorldAtlasVisible)
        return act(TVKeyAction::CloseWorldAtlas);
    if (context.isEPGGuideVisible)
        return act(TVKeyAction::CloseEPGGuide);
    if (context.isRemoteOverlayVisible)
        return act(TVKeyAction::CloseRemoteOverlay);
    if (context.isWebPageFullScreen)
        return act(TVKeyAction::LeavePageFullScreen);
    if (context.isFullScreen)
        return act(TVKeyAction::LeaveFullScreen);
    return none;
}

TVKeyDecision TVKeyMap::decide(const TVKeyPress &press, const TVKeyContext &context)
{
    if (!context.isMainWindowActive)
        return none;
    const Qt::KeyboardModifiers all = press.modifiers & ~Qt::KeypadModifier;
    // Shift is kept out of mods, so a test such as mods == Qt::ControlModifier also holds with
    // Shift down; a branch that must exclude Shift has to say so itself.
    const bool shift = all.testFlag(Qt::ShiftModifier);
    const Qt::KeyboardModifiers mods = all & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);

    // Every path in this block returns, so behind a prompt or dialog even the media keys below do
    // nothing.
    if (context.hasPendingPINPrompt || context.isDialogOrPopupShown) {
        if (mods == Qt::NoModifier && !shift && press.key == Qt::Key_F11)
            return act(TVKeyAction::ToggleFullScreen);
        // Esc in a focused field is the field's; a pop-up closes itself.
        const bool chainFirst = context.hasCatchUpDigest || context.hasPendingPINPrompt;
        // chainFirst limits Esc to the digest and the PIN prompt: escape() tests those two first,
        // so this call cannot reach a later step. With only a dialog up, the result is none.
        if (mods == Qt::NoModifier && press.key == Qt::Key_Escape && chainFirst && !context.isEditingText)
            return escape(context);
        return none;
    }

    // Keys that work while text is edited: the keyboard's media keys (as the
    // media-key service's commands), quick jump and full screen.
    switch (press.key) {
    // Modifiers are not looked at for these keys.
    case Qt::Key_MediaTogglePlayPause:
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaPause:
        return act(TVKeyAction::TogglePlayPause);
    case Qt::Key_MediaNext:
        return act(TVKeyAction::NextProgram);
    case Qt::Key_MediaPrevious:
        return act(TVKeyAction::PreviousProgram);
    default:
        break;
    }
    // Must stand before the text check below, which would otherwise end the press; commandKey()
    // has no entry for K.
    if (mods == Qt::ControlModifier && !shift && press.key == Qt::Key_K)
        return act(TVKeyAction::ToggleQuickJump);
    if (mods == Qt::NoModifier && !shift && press.key == Qt::Key_F11)
        return act(TVKeyAction::ToggleFullScreen);
    // Tested before isEditingText, so when both are set the page's rules apply and shortcuts with
    // Ctrl or Alt still go through.
    if (context.isWebPageFocused) {
        if (mods == Qt::NoModifier)
            return press.key == Qt::Key_Escape ? escape(context) : none;
        if (mods == Qt::ControlModifier && !shift && press.key == Qt::Key_Z)
            return none;
    } else if (context.isEditingText) {
        return none;
    }

    if (mods == Qt::ControlModifier)
        return commandKey(press, shift, context);
    if (mods == Qt::AltModifier) {
        // Slots count from 0 while the keys count from 1: Alt+1 gives argument 0 and Alt+4 gives
        // 3. Alt+5 gives none.
        const int n = digitOf(press);
        return n >= 1 && n <= 4 ? act(TVKeyAction::FocusMultiviewSlot, n - 1) : none;
    }
    if (mods == (Qt::AltModifier | Qt::ControlModifier))
        return press.key == Qt::Key_P ? act(TVKeyAction::TogglePinOnTop) : none;
    // What remains here involves Meta, alone or combined, and is left to others.
    if (mods != Qt::NoModifier)
        return none;
    return plainKey(press, shift, context);
}
