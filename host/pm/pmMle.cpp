// The multi-line edit control: its window procedure over the text model, the MLM_ messages,
// keyboard editing, and the overflow and change notifications to its owner.
#include "os2pmmle.h"
#include "os2pmmsgbox.h"
#include "pmMlePaint.h"
#include "pmMleText.h"
#include "pmWindow.h"

#include <algorithm>
#include <cstring>

namespace {

using host::pm::MleText;

// Implements the edit control as a window procedure over an MleText model kept in the window's
// control state. MleWindowProc compares what is visible before and after each message and scrolls
// or repaints on a difference; in between, PaintOrMouse takes painting and the mouse, and Handle
// takes keys, window parameters and the MLM_ messages. Typing, MLM_INSERT and MLM_CLEAR edit
// through ReplaceSelection, while import, deletion and WM_SETWINDOWPARAMS change the model
// directly; they all report through Changed. Notifications run the owner's code, so a state
// pointer has to be fetched again before it is used after one.
constexpr LONG kDefaultLimit = 4096;
// Allows three checks for room with at most two notices to the owner between them.
constexpr int kOverflowRetries = 2;

// Per-window data, owned by the window's control pointer. buffer is the exception: it belongs to
// the application and is only borrowed here.
struct MleState : host::pm::ControlState {
    MleText model;
    LONG limit = kDefaultLimit; // negative: none
    ULONG format = MLFIE_CFTEXT;
    bool readOnly = false;
    bool changed = false;
    // A count, so nested disables each need their own enable before repainting resumes.
    int refreshOff = 0;
    char *buffer = nullptr; // import and export buffer
    ULONG bufferSize = 0;
    LONG tabStop = 64;
    unsigned long edits = 0; // counts changes of the text, for the view
};

// Null when the window is gone, is of another kind, or has not finished Create.
MleState *State(HWND hwnd) {
    host::pm::WindowPtr window = host::pm::FindWindow(hwnd);
    return window != nullptr ? dynamic_cast<MleState *>(window->control.get()) : nullptr;
}

// Sent, not posted: the owner's answer comes back, and by then the owner may have edited or
// destroyed the control.
MRESULT Notify(HWND hwnd, USHORT code, MPARAM mp2) {
    HWND owner = WinQueryWindow(hwnd, QW_OWNER);
    USHORT id = WinQueryWindowUShort(hwnd, QWS_ID);
    return WinSendMsg(owner, WM_CONTROL, MPFROM2SHORT(id, code), mp2);
}

// Room for count more characters: the owner is told of the overflow (typed text with
// MLN_TEXTOVERFLOW, other insertions with MLN_OVERFLOW) and may make room.
bool MakeRoom(HWND hwnd, LONG count, bool typed) {
    // With limit 100, length 98 and 5 characters to add, over is 3. The owner hears of it on the
    // first two passes; the third only checks whether its second answer helped.
    for (int attempt = 0; attempt <= kOverflowRetries; attempt++) {
        // Fetched on each pass, because the notice of the pass before may have destroyed the
        // window.
        MleState *state = State(hwnd);
        if (state == nullptr) {
            return false;
        }
        LONG over = state->limit < 0 ? 0 : state->model.Length() + count - state->limit;
        if (over <= 0) {
            return true;
        }
        if (attempt == kOverflowRetries) {
            return false;
        }
        MRESULT answer;
        if (typed) {
            answer = Notify(hwnd, MLN_TEXTOVERFLOW, MPFROMLONG(over));
        } else {
            MLEOVERFLOW overflow{MLFETL_TEXTBYTES, over, 0, 0};
            answer = Notify(hwnd, MLN_OVERFLOW, MPFROMP(&overflow));
        }
        // A zero answer means that the owner will not make room, so asking again is pointless.
        if (answer == nullptr) {
            return false;
        }
    }
    return false;
}

// Flag and counter are updated before the notice, so an owner that queries the control from it
// sees the new state.
void Changed(HWND hwnd) {
    if (MleState *state = State(hwnd)) {
        state->changed = true;
        state->edits++;
    }
    Notify(hwnd, MLN_CHANGE, MPFROMHWND(hwnd));
}

// Replaces the selection with chars; the cursor ends after them.
LONG ReplaceSelection(HWND hwnd, const std::string &chars, bool typed) {
    // chars must already use '\n' for line ends. Returns the number of characters inserted, 0 when
    // the control is read-only or there is no room.
    MleState *state = State(hwnd);
    if (state == nullptr || state->readOnly) {
        return 0;
    }
    IPT lo = std::min(state->model.anchor, state->model.cursor);
    IPT hi = std::max(state->model.anchor, state->model.cursor);
    LONG removed = hi - lo;
    // Only the net growth needs room, since the selected text goes away: putting 6 characters over
    // 4 selected asks for 2. A plain deletion does not ask the owner.
    if (!chars.empty() && !MakeRoom(hwnd, static_cast<LONG>(chars.size()) - removed, typed)) {
        return 0;
    }
    state = State(hwnd); // the owner may have trimmed the text
    if (state == nullptr) {
        return 0;
    }
    // The selection is read again too, as the owner may have moved it or shortened the text.
    lo = std::min(state->model.anchor, state->model.cursor);
    hi = std::max(state->model.anchor, state->model.cursor);
    state->model.Delete(lo, hi - lo);
    LONG n = state->model.Insert(lo, chars);
    state->model.anchor = state->model.cursor = lo + n;
    if (n > 0 || hi > lo) {
        Changed(hwnd);
    }
    return n;
}

// Inserts at *pipt whatever the selection is, then moves *pipt behind the new text, so repeated
// calls append one piece after another. Without a buffer from MLM_SETIMPORTEXPORT nothing happens.
MRESULT Import(HWND hwnd, PIPT pipt, ULONG cb) {
    MleState *state = State(hwnd);
    if (state == nullptr || pipt == nullptr || state->buffer == nullptr || state->readOnly) {
        return MRFROMLONG(0);
    }
    // Reads no more than the buffer holds, even if the caller names a larger count.
    std::string chars = host::pm::ImportFormat(state->buffer, cb < state->bufferSize ? cb : state->bufferSize,
                                               state->format);
    // The owner may move the insertion point while it makes room: it is read again.
    if (!MakeRoom(hwnd, static_cast<LONG>(chars.size()), false) || (state = State(hwnd)) == nullptr) {
        return MRFROMLONG(0);
    }
    // Clamped only now, against the text as the owner left it.
    IPT at = state->model.Clamp(*pipt);
    LONG n = state->model.Insert(at, chars);
    *pipt = at + n;
    if (n > 0) {
        Changed(hwnd);
    }
    return MRFROMLONG(n);
}

// Copies text from *pipt into the buffer and moves *pipt on, leaving in *pcb the characters not
// yet taken, so the caller can repeat the call for the rest. The return value counts bytes
// written. For "ab\ncd", 5 wanted, a 4-byte buffer and a two-byte line end, it returns 4, with
// *pipt at 3 and *pcb at 2.
MRESULT Export(MleState *state, PIPT pipt, PULONG pcb) {
    if (pipt == nullptr || pcb == nullptr || state->buffer == nullptr) {
        return MRFROMLONG(0);
    }
    IPT at = state->model.Clamp(*pipt);
    ULONG wanted = *pcb;
    ULONG copied = 0;
    ULONG taken = 0;
    const std::string &text = state->model.Text();
    while (taken < wanted && at + static_cast<LONG>(taken) < state->model.Length()) {
        char ch = text[static_cast<size_t>(at) + taken];
        size_t width = host::pm::FormatWidth(ch, state->format);
        // Checked for the full width before writing, so a carriage return and its line feed are
        // not split between two exports.
        if (copied + width > state->bufferSize) {
            break;
        }
        if (width == 2) {
            state->buffer[copied++] = '\r';
        }
        state->buffer[copied++] = ch;
        taken++;
    }
    *pipt = at + static_cast<IPT>(taken);
    *pcb = wanted - taken;
    return MRFROMLONG(copied);
}

// Leaving the anchor in place makes or stretches a selection. Positions outside the text are
// clamped, so callers may pass the cursor minus 1 at the start.
void MoveCursor(MleState *state, IPT to, bool extend) {
    state->model.cursor = state->model.Clamp(to);
    if (!extend) {
        state->model.anchor = state->model.cursor;
    }
}

// Keys that edit or move; anything else goes to the owner.
MRESULT Key(HWND hwnd, MPARAM mp1, MPARAM mp2) {
    USHORT fs = SHORT1FROMMP(mp1);
    USHORT chr = SHORT1FROMMP(mp2);
    USHORT vk = SHORT2FROMMP(mp2);
    MleState *state = State(hwnd);
    if (state == nullptr || (fs & KC_KEYUP) != 0) {
        return MRFROMLONG(FALSE);
    }
    MleText &model = state->model;
    bool shift = (fs & KC_SHIFT) != 0;
    bool ctrlAlt = (fs & (KC_CTRL | KC_ALT)) != 0;
    if ((fs & KC_VIRTUALKEY) != 0) {
        IPT lineStart = model.LineStart(model.cursor);
        switch (vk) {
        case VK_LEFT:
            MoveCursor(state, model.cursor - 1, shift);
            return MRFROMLONG(TRUE);
        case VK_RIGHT:
            MoveCursor(state, model.cursor + 1, shift);
            return MRFROMLONG(TRUE);
        case VK_HOME:
            MoveCursor(state, lineStart, shift);
            return MRFROMLONG(TRUE);
        case VK_END:
            MoveCursor(state, lineStart + model.LineLength(model.cursor), shift);
            return MRFROMLONG(TRUE);
        case VK_UP:
        case VK_DOWN: {
            LONG line = model.LineFromChar(model.cursor) + (vk == VK_UP ? -1 : 1);
            // A negative start means that there is no such line, so Up on the first line and Down
            // on the last leave the cursor alone.
            IPT start = model.CharFromLine(line);
            if (start >= 0) {
                // Keeps the column but stops at the end of a shorter line: from column 10 to a
                // line of 4 characters the cursor lands at column 4.
                LONG column = std::min<LONG>(model.cursor - lineStart, model.LineLength(start));
                MoveCursor(state, start + column, shift);
            }
            return MRFROMLONG(TRUE);
        }
        case VK_BACKSPACE:
        case VK_DELETE:
            // Tested before the selection is touched. The key still counts as handled and does not
            // go to the owner.
            if (state->readOnly) {
                return MRFROMLONG(TRUE);
            }
            if (model.anchor == model.cursor) {
                // With nothing selected, the one character to remove is selected first. Backspace
                // at position 5 selects 4 to 5 and Delete selects 5 to 6; at the start or the end
                // of the text there is nothing to take.
                IPT from = vk == VK_BACKSPACE ? model.cursor - 1 : model.cursor;
                if (from < 0 || from >= model.Length()) {
                    return MRFROMLONG(TRUE);
                }
                model.anchor = from;
                model.cursor = from + 1;
            }
            ReplaceSelection(hwnd, std::string(), true);
            return MRFROMLONG(TRUE);
        case VK_NEWLINE:
        case VK_ENTER:
            ReplaceSelection(hwnd, "\n", true);
            return MRFROMLONG(TRUE);
        case VK_TAB:
            if ((WinQueryWindowULong(hwnd, QWL_STYLE) & MLS_IGNORETAB) == 0 && !ctrlAlt) {
                ReplaceSelection(hwnd, "\t", true);
                return MRFROMLONG(TRUE);
            }
            break;
        default:
            break;
        }
    }
    if ((fs & KC_CHAR) != 0 && !ctrlAlt && chr != 0) {
        // Either character becomes '\n', the line end the model uses.
        if (chr == '\r' || chr == '\n') {
            ReplaceSelection(hwnd, "\n", true);
        } else if (chr > 0xFF) {
            // A character code above 0xFF carries two bytes, the first in the low half: 0x4182 is
            // stored as 0x82, 0x41.
            std::string pair{static_cast<char>(chr & 0xFF), static_cast<char>(chr >> 8)};
            ReplaceSelection(hwnd, pair, true);
        } else {
            ReplaceSelection(hwnd, std::string(1, static_cast<char>(chr)), true);
        }
        return MRFROMLONG(TRUE);
    }
    // Keys not used here, among them character keys with Ctrl or Alt, go to the owner, whose
    // answer is returned.
    return WinSendMsg(WinQueryWindow(hwnd, QW_OWNER), WM_CHAR, mp1, mp2);
}

// Answering TRUE to WM_CREATE stops the creation of the window, FALSE lets it go on.
MRESULT Create(HWND hwnd, MPARAM mp1) {
    host::pm::WindowPtr window = host::pm::FindWindow(hwnd);
    if (window == nullptr) {
        return MRFROMLONG(TRUE);
    }
    auto state = std::make_unique<MleState>();
    state->readOnly = (window->style & MLS_READONLY) != 0;
    auto *data = static_cast<PMLECTLDATA>(PVOIDFROMMP(mp1));
    // The control data is used only if its stated size covers the whole structure; otherwise the
    // defaults stay.
    if (data != nullptr && data->cbCtlData >= sizeof(MLECTLDATA)) {
        state->format = data->afIEFormat <= MLFIE_WINFMT ? data->afIEFormat : MLFIE_CFTEXT;
        // An all-ones count means no limit, and 0 keeps the default limit.
        if (data->cchText == static_cast<ULONG>(-1)) {
            state->limit = -1;
        } else if (data->cchText != 0) {
            state->limit = static_cast<LONG>(data->cchText);
        }
    }
    // Goes straight into the model, so the initial text sends no MLN_CHANGE and leaves the changed
    // flag off.
    state->model.Insert(0, window->text);
    window->control = std::move(state);
    return MRFROMLONG(FALSE);
}

MRESULT WindowParams(HWND hwnd, MleState *state, ULONG msg, PWNDPARAMS params) {
    if (params == nullptr) {
        return MRFROMLONG(FALSE);
    }
    if (msg == WM_SETWINDOWPARAMS) {
        if ((params->fsStatus & WPM_TEXT) != 0) {
            const char *text = params->pszText != nullptr ? params->pszText : "";
            state->model.Delete(0, state->model.Length());
            state->model.Insert(0, host::pm::ImportFormat(text, strlen(text), state->format));
            // Old positions mean nothing in the new text, so cursor, selection and scroll position
            // return to the start.
            state->model.anchor = state->model.cursor = state->model.firstChar = 0;
            Changed(hwnd);
        }
        return MRFROMLONG(TRUE);
    }
    std::string text = host::pm::ExportFormat(state->model.Text(), state->format);
    if ((params->fsStatus & WPM_TEXT) != 0 && params->pszText != nullptr) {
        size_t n = text.size() < params->cchText ? text.size() : params->cchText;
        memcpy(params->pszText, text.data(), n);
        params->pszText[n] = '\0';
        params->cchText = n;
    } else if ((params->fsStatus & WPM_CCHTEXT) != 0) {
        // Length in the current format, without the terminating zero, so that a caller can size
        // its buffer.
        params->cchText = text.size();
    }
    return MRFROMLONG(TRUE);
}

} // namespace

namespace host {
namespace pm {

// Hands out the text as the model stores it, without converting line ends; *text is left alone
// when the window is no such control.
bool MleContents(HWND hwnd, std::string *text) {
    MleState *state = State(hwnd);
    if (state == nullptr) {
        return false;
    }
    *text = state->model.Text();
    return true;
}

} // namespace pm
} // namespace host

namespace {

// What the control shows depends on these.
struct View {
    // False when the window has no edit state, in which case MleWindowProc skips scrolling and
    // repainting.
    bool valid = false;
    LONG length = 0;
    IPT anchor = 0, cursor = 0, firstChar = 0;
    // Needed because replacing a character by another can leave length and positions as they were.
    unsigned long edits = 0;
    bool operator==(const View &o) const {
        return valid == o.valid && length == o.length && anchor == o.anchor && cursor == o.cursor &&
               firstChar == o.firstChar && edits == o.edits;
    }
};

View ViewOf(const MleState *state) {
    View v;
    if (state != nullptr) {
        v = View{true, state->model.Length(), state->model.anchor, state->model.cursor, state->model.firstChar,
                 state->edits};
    }
    return v;
}

// Painting and selecting with button 1; false for messages the control handles otherwise.
bool PaintOrMouse(HWND hwnd, MleState *state, ULONG msg, MPARAM mp1, MRESULT *result) {
    // Signed, because a drag under capture can go left of or below the window.
    LONG x = static_cast<SHORT>(SHORT1FROMMP(mp1)), y = static_cast<SHORT>(SHORT2FROMMP(mp1));
    host::pm::MleText &model = state->model;
    switch (msg) {
    case WM_PAINT:
        host::pm::MlePaint(hwnd, model, WinQueryFocus(HWND_DESKTOP) == hwnd, state->tabStop);
        *result = nullptr;
        return true;
    case WM_BUTTON1DOWN:
        WinSetFocus(HWND_DESKTOP, hwnd);
        // Keeps the moves coming when the drag leaves the window, and also marks that a drag is in
        // progress for the cases below.
        WinSetCapture(HWND_DESKTOP, hwnd);
        // Both ends are put on the same character, which drops the old selection; the moves that
        // follow shift only the cursor.
        model.anchor = model.cursor = host::pm::MleCharFromPoint(hwnd, model, x, y, state->tabStop);
        *result = MRFROMLONG(TRUE);
        return true;
    case WM_MOUSEMOVE: {
        // The text pointer, unless the owner chooses another.
        HPOINTER pointer = WinQuerySysPointer(HWND_DESKTOP, SPTR_TEXT, FALSE);
        if (HWND owner = WinQueryWindow(hwnd, QW_OWNER)) {
            // The owner is sent the proposed pointer and answers with the one to show.
            pointer = static_cast<HPOINTER>(LONGFROMMR(WinSendMsg(
                owner, WM_CONTROLPOINTER, MPFROMSHORT(WinQueryWindowUShort(hwnd, QWS_ID)), MPFROMLONG(pointer))));
        }
        WinSetPointer(HWND_DESKTOP, pointer);
        if (WinQueryCapture(HWND_DESKTOP) == hwnd) {
            model.cursor = host::pm::MleCharFromPoint(hwnd, model, x, y, state->tabStop);
        }
        *result = MRFROMLONG(TRUE);
        return true;
    }
    case WM_BUTTON1UP:
        if (WinQueryCapture(HWND_DESKTOP) == hwnd) {
            WinSetCapture(HWND_DESKTOP, NULLHANDLE);
        }
        *result = MRFROMLONG(TRUE);
        return true;
    default:
        return false;
    }
}

MRESULT Handle(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

} // namespace

namespace host {
namespace pm {

// The control's procedure: what a message changes in the view is painted again, with the
// cursor scrolled into view when it moved or the text changed.
MRESULT EXPENTRY MleWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    // During WM_CREATE the state does not exist yet, so the message goes straight to Handle, which
    // builds it.
    MleState *state = msg == WM_CREATE ? nullptr : State(hwnd);
    View before = ViewOf(state);
    MRESULT result = nullptr;
    if (state == nullptr || !PaintOrMouse(hwnd, state, msg, mp1, &result)) {
        result = Handle(hwnd, msg, mp1, mp2);
    }
    // Handling the message may have destroyed the window, so the old pointer must not be used
    // again.
    state = State(hwnd);
    View after = ViewOf(state);
    if (state == nullptr || !before.valid) {
        return result;
    }
    // Only a moved cursor or changed text scrolls the view. MLM_SETFIRSTCHAR alone does not,
    // otherwise the view would jump back to the cursor at once.
    if (after.cursor != before.cursor || after.edits != before.edits || after.length != before.length) {
        MleShowCursor(hwnd, state->model);
        // MleShowCursor may have changed firstChar, which the comparison below has to notice.
        after = ViewOf(state);
    }
    // Focus and size changes alter the picture without altering the View, so they are named
    // separately.
    if ((!(after == before) || msg == WM_SETFOCUS || msg == WM_SIZE) && state->refreshOff == 0) {
        WinInvalidateRect(hwnd, nullptr, FALSE);
    }
    return result;
}

} // namespace pm
} // namespace host

namespace {

MRESULT Handle(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_CREATE) {
        return Create(hwnd, mp1);
    }
    MleState *state = State(hwnd);
    if (state == nullptr) {
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    MleText &model = state->model;
    // Reads a parameter as a signed position, so that -1, which several messages use for the
    // cursor, stays negative.
    auto ipt = [](MPARAM mp) { return static_cast<IPT>(static_cast<LONG>(LONGFROMMP(mp))); };
    switch (msg) {
    case WM_CHAR:
        return Key(hwnd, mp1, mp2);
    case WM_SETFOCUS:
        // A nonzero second parameter means that the focus is arriving, zero that it is leaving.
        Notify(hwnd, LONGFROMMP(mp2) != FALSE ? MLN_SETFOCUS : MLN_KILLFOCUS, MPFROMHWND(hwnd));
        return nullptr;
    case WM_SETWINDOWPARAMS:
    case WM_QUERYWINDOWPARAMS:
        return WindowParams(hwnd, state, msg, static_cast<PWNDPARAMS>(PVOIDFROMMP(mp1)));
    case MLM_SETTEXTLIMIT: {
        LONG limit = ipt(mp1);
        // TRUE reports failure here. With 50 characters in the control a limit of 40 is refused
        // and the old one stays.
        if (limit >= 0 && model.Length() > limit) {
            return MRFROMLONG(TRUE);
        }
        state->limit = limit < 0 ? -1 : limit;
        return MRFROMLONG(FALSE);
    }
    case MLM_QUERYTEXTLIMIT:
        return MRFROMLONG(state->limit);
    case MLM_SETWRAP:
    case MLM_QUERYWRAP: {
        ULONG style = WinQueryWindowULong(hwnd, QWL_STYLE);
        if (msg == MLM_SETWRAP) {
            WinSetWindowULong(hwnd, QWL_STYLE,
                              LONGFROMMP(mp1) ? style | MLS_WORDWRAP : style & ~MLS_WORDWRAP);
            return MRFROMLONG(TRUE);
        }
        return MRFROMLONG((style & MLS_WORDWRAP) != 0);
    }
    case MLM_SETTABSTOP:
        state->tabStop = ipt(mp1);
        return MRFROMLONG(TRUE);
    case MLM_QUERYTABSTOP:
        return MRFROMLONG(state->tabStop);
    case MLM_SETREADONLY: {
        bool old = state->readOnly;
        state->readOnly = LONGFROMMP(mp1) != FALSE;
        return MRFROMLONG(old);
    }
    case MLM_QUERYREADONLY:
        return MRFROMLONG(state->readOnly);
    case MLM_SETCHANGED: {
        bool old = state->changed;
        state->changed = LONGFROMMP(mp1) != FALSE;
        return MRFROMLONG(old);
    }
    case MLM_QUERYCHANGED:
        return MRFROMLONG(state->changed);
    case MLM_QUERYLINECOUNT:
        return MRFROMLONG(model.LineCount());
    case MLM_CHARFROMLINE: {
        // A negative line number stands for the line of the cursor.
        LONG line = ipt(mp1) < 0 ? model.LineFromChar(model.cursor) : ipt(mp1);
        return MRFROMLONG(model.CharFromLine(line));
    }
    case MLM_LINEFROMCHAR:
        return MRFROMLONG(model.LineFromChar(ipt(mp1) < 0 ? model.cursor : ipt(mp1)));
    case MLM_QUERYLINELENGTH:
        return MRFROMLONG(model.LineLength(ipt(mp1) < 0 ? model.cursor : ipt(mp1)));
    case MLM_QUERYTEXTLENGTH:
        return MRFROMLONG(model.Length());
    case MLM_QUERYFORMATTEXTLENGTH:
        // Counted after conversion, so a line end may count as two bytes, unlike in
        // MLM_QUERYTEXTLENGTH.
        return MRFROMLONG(host::pm::ExportFormat(model.Range(ipt(mp1), ipt(mp2)), state->format).size());
    case MLM_QUERYFORMATLINELENGTH: {
        IPT from = ipt(mp1) < 0 ? model.cursor : model.Clamp(ipt(mp1));
        IPT end = model.LineStart(from) + model.LineLength(from);
        // Counts from the position to the end of its line, and the line end too if one follows. In
        // "ab\ncd" position 1 gives 2 - 1 + 1 = 2, the 'b' and the line end.
        LONG count = end - from + (end < model.Length() ? 1 : 0);
        return MRFROMLONG(host::pm::ExportFormat(model.Range(from, count), state->format).size());
    }
    case MLM_FORMAT:
        // An unknown format is refused and the current one stays in use.
        if (LONGFROMMP(mp1) > MLFIE_WINFMT) {
            return MRFROMLONG(FALSE);
        }
        state->format = LONGFROMMP(mp1);
        return MRFROMLONG(TRUE);
    case MLM_SETIMPORTEXPORT:
        // Only the pointer is kept, so the caller's memory has to stay valid until another buffer
        // is set. A null pointer switches import and export off.
        state->buffer = static_cast<char *>(PVOIDFROMMP(mp1));
        state->bufferSize = LONGFROMMP(mp2);
        return MRFROMLONG(state->buffer != nullptr);
    case MLM_IMPORT:
        return Import(hwnd, static_cast<PIPT>(PVOIDFROMMP(mp1)), LONGFROMMP(mp2));
    case MLM_EXPORT:
        return Export(state, static_cast<PIPT>(PVOIDFROMMP(mp1)), static_cast<PULONG>(PVOIDFROMMP(mp2)));
    case MLM_DELETE: {
        if (state->readOnly) {
            return MRFROMLONG(0);
        }
        LONG n = model.Delete(ipt(mp1), ipt(mp2));
        if (n > 0) {
            Changed(hwnd);
        }
        return MRFROMLONG(n);
    }
    case MLM_INSERT: {
        const char *text = static_cast<const char *>(PVOIDFROMMP(mp1));
        if (text == nullptr) {
            return MRFROMLONG(0);
        }
        return MRFROMLONG(ReplaceSelection(hwnd, host::pm::ImportFormat(text, strlen(text), state->format), false));
    }
    case MLM_CLEAR:
        return MRFROMLONG(ReplaceSelection(hwnd, std::string(), false));
    case MLM_SETSEL:
        // The anchor may lie behind the cursor, so code that needs a range orders the two first.
        model.anchor = model.Clamp(ipt(mp1));
        model.cursor = model.Clamp(ipt(mp2));
        return MRFROMLONG(TRUE);
    case MLM_QUERYSEL: {
        IPT lo = std::min(model.anchor, model.cursor);
        IPT hi = std::max(model.anchor, model.cursor);
        switch (LONGFROMMP(mp1)) {
        case MLFQS_MINMAXSEL:
            return MRFROM2SHORT(lo, hi);
        case MLFQS_MINSEL:
            return MRFROMLONG(lo);
        case MLFQS_MAXSEL:
            return MRFROMLONG(hi);
        case MLFQS_ANCHORSEL:
            return MRFROMLONG(model.anchor);
        default:
            return MRFROMLONG(model.cursor);
        }
    }
    case MLM_QUERYSELTEXT: {
        char *out = static_cast<char *>(PVOIDFROMMP(mp1));
        // With a null pointer only the length is returned. The caller's buffer needs one byte more
        // than that, for the terminating zero.
        IPT lo = std::min(model.anchor, model.cursor);
        std::string text = host::pm::ExportFormat(model.Range(lo, std::max(model.anchor, model.cursor) - lo), state->format);
        if (out != nullptr) {
            memcpy(out, text.data(), text.size());
            out[text.size()] = '\0';
        }
        return MRFROMLONG(text.size());
    }
    case MLM_QUERYUNDO:
    case MLM_UNDO:
        return MRFROMLONG(0); // the headless control keeps no undo
    case MLM_RESETUNDO:
        return MRFROMLONG(TRUE);
    case MLM_QUERYFIRSTCHAR:
        return MRFROMLONG(model.firstChar);
    case MLM_SETFIRSTCHAR:
        model.firstChar = model.Clamp(ipt(mp1));
        return MRFROMLONG(TRUE);
    case MLM_DISABLEREFRESH:
        state->refreshOff++;
        return MRFROMLONG(TRUE);
    case MLM_ENABLEREFRESH:
        // Stops at zero, so a surplus enable does not cancel a later disable.
        if (state->refreshOff > 0) {
            state->refreshOff--;
        }
        return MRFROMLONG(TRUE);
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

} // namespace
