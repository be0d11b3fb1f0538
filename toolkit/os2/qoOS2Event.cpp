/* The translator of PM messages into X events that every toolkit window procedure shares:
 * keys, focus changes between top levels, close requests, the clipboard's loss, mouse messages,
 * control notifications, and the keys kept from accelerator translation. */
#include "qoOS2Int.h"

#include <cstring>

namespace {

// Bit 17 lies above the X modifier and button bits, the highest of which is Button5Mask at bit 12,
// so it can share a state word with them.
const unsigned int ALT_MASK = 0x20000;

/* The toolkit window of a PM window, when it has a drawable. */
QoWindow *ToolkitWindow(HWND hwnd) {
    QoWindow *winPtr = hwnd != NULLHANDLE ? (QoWindow *)Qo_HWNDToWindow(hwnd) : NULL;
    return (winPtr != NULL && winPtr->window != None) ? winPtr : NULL;
}

// Walks up through parentPtr to the nearest window flagged QO_TOP_LEVEL, the window itself
// included. The result is NULL for NULL or when no ancestor has the flag.
QoWindow *ToplevelOf(QoWindow *winPtr) {
    while (winPtr != NULL && !(winPtr->flags & QO_TOP_LEVEL)) {
        winPtr = winPtr->parentPtr;
    }
    return winPtr;
}

/* What every event made here starts with. */
void StartEvent(XEvent *eventPtr, QoWindow *winPtr, int type) {
    // Zeroing comes first, so that fields a generator leaves alone, such as the other data words
    // of a ClientMessage, go out as 0.
    memset(eventPtr, 0, sizeof(*eventPtr));
    eventPtr->type = type;
    eventPtr->xany.serial = winPtr->display->request;
    QoNextRequest(winPtr->display);
    eventPtr->xany.send_event = False;
    eventPtr->xany.display = winPtr->display;
    eventPtr->xany.window = winPtr->window;
}

/* The modifier state as it was before the key of a character message. */
unsigned int StateBeforeKey(ULONG fs, USHORT vk) {
    unsigned int state = QoOS2GetModifierState();
    // Without a virtual key the message is for a character key, which has no modifier bit to
    // correct.
    if (!(fs & KC_VIRTUALKEY)) {
        return state;
    }
    unsigned int held = 0, lock = 0;
    switch (vk) {
    case VK_SHIFT:
        held = ShiftMask;
        break;
    case VK_CTRL:
        held = ControlMask;
        break;
    case VK_ALT:
    case VK_ALTGRAF:
    case VK_F10:
        held = ALT_MASK;
        break;
    // A first press that turns Caps Lock on finds LockMask in the queried state and takes it out;
    // one that turns it off finds it missing and puts it in. A key-up changes no toggle and keeps
    // the queried state.
    case VK_CAPSLOCK:
        lock = LockMask;
        break;
    case VK_NUMLOCK:
        lock = Mod1Mask;
        break;
    case VK_SCRLLOCK:
        lock = Mod3Mask;
        break;
    default:
        return state;
    }
    // KC_PREVDOWN says whether the key was down before this message. The first press of Shift
    // comes without it, so ShiftMask is taken out although the queried state has it; the release
    // comes with it, so ShiftMask is put back.
    if (held != 0) {
        state = (fs & KC_PREVDOWN) ? (state | held) : (state & ~held);
    } else if (!(fs & KC_KEYUP)) {
        /* The current state already shows the new toggle. */
        state = (!(state & lock) && !(fs & KC_PREVDOWN)) ? (state | lock) : (state & ~lock);
    }
    return state;
}

/* Key events of a WM_CHAR. A repeat count above the 4 bytes an event holds goes on in further
 * events, so that no typed character is lost. */
void GenerateKeyEvents(QoWindow *winPtr, HWND hwnd, MPARAM mp1, MPARAM mp2) {
    ULONG fs = SHORT1FROMMP(mp1);
    int repeat = CHAR3FROMMP(mp1);
    USHORT chr = SHORT1FROMMP(mp2);
    USHORT vk = SHORT2FROMMP(mp2);
    unsigned int state = StateBeforeKey(fs, vk);
    Time time = QopGetMS();
    POINTL pos = {0, 0};
    WinQueryPointerPos(HWND_DESKTOP, &pos);
    POINTL inWindow = pos;
    WinMapWindowPoints(HWND_DESKTOP, hwnd, &inWindow, 1);
    int type = (fs & KC_KEYUP) ? KeyRelease : KeyPress;
    // A release that comes with a control code gets its letter back, so that the keycode names the
    // key: 3 with Ctrl becomes 0x63, 'c', and with Shift as well 0x43, 'C'.
    if (type == KeyRelease && !(fs & KC_VIRTUALKEY) && (fs & KC_CTRL) && chr >= 1 && chr <= 31) {
        chr = (USHORT)(chr + ((fs & KC_SHIFT) ? 0x40 : 0x60));
    }
    unsigned int keycode;
    // Virtual keys keep their number and characters are moved up by 256, so 'a' gives 353 and
    // can't be taken for virtual key 97. Shift+Tab arrives as VK_BACKTAB and is reported as
    // VK_TAB.
    if (fs & KC_VIRTUALKEY) {
        keycode = (vk == VK_BACKTAB && (fs & KC_SHIFT)) ? VK_TAB : vk;
    } else {
        keycode = (chr & 0xff) + 256;
    }
    bool carries = (fs & KC_CHAR) ||
                   ((fs & (KC_CTRL | KC_ALT)) && chr != 0 && !(fs & KC_VIRTUALKEY));
    if (carries && !(fs & KC_CHAR)) {
        keycode = (chr & 0xff) + 256;
    }
    // A key without a character takes the loop once with a count of 0. For characters the repeat
    // count is dealt out in fours: 10 gives events with 4, 4 and 2 bytes.
    int left = carries ? repeat : 0;
    do {
        XEvent event;
        StartEvent(&event, winPtr, type);
        event.xkey.state = state;
        event.xkey.time = time;
        event.xkey.root = RootWindow(winPtr->display, winPtr->screenNum);
        event.xkey.subwindow = None;
        event.xkey.x_root = (int)pos.x;
        // PM counts y upwards from the bottom edge and X downwards from the top, hence the flip:
        // on a screen 768 high, PM row 767 is X row 0.
        event.xkey.y_root = (int)(qoOS2PM.screenHeight - 1 - pos.y);
        event.xkey.x = (int)inWindow.x;
        event.xkey.y = QoOS2HwndHeight(hwnd) - 1 - (int)inWindow.y;
        event.xkey.same_screen = True;
        event.xkey.keycode = keycode;
        // QoKeyEvent lies over the XEvent on the stack, so its extra fields must fit inside one.
        QoKeyEvent *keyPtr = (QoKeyEvent *)&event;
        int count = left > 4 ? 4 : left;
        for (int i = 0; i < count; i++) {
            keyPtr->transChars[i] = (char)(chr & 0xff);
        }
        if (!(fs & KC_CHAR)) {
            keyPtr->transChars[0] = 0;
        }
        keyPtr->numTransChars = count;
        event.xkey.send_event = -1;
        Qo_QueueWindowEvent(&event, KEL_QUEUE_TAIL);
        left -= count;
    } while (left > 0);
}

void GenerateFocus(QoWindow *winPtr, MPARAM mp1, MPARAM mp2) {
    QoWindow *topPtr = ToplevelOf(winPtr);
    if (topPtr == NULL || topPtr->window == None) {
        return;
    }
    QoWindow *otherPtr = ToolkitWindow(HWNDFROMMP(mp1));
    // A move inside one toplevel makes no event. When the other window is foreign or absent,
    // ToplevelOf gives NULL, which can't equal topPtr here, so the event goes out.
    if (ToplevelOf(otherPtr) == topPtr) {
        return;
    }
    XEvent event;
    StartEvent(&event, topPtr, SHORT1FROMMP(mp2) ? FocusIn : FocusOut);
    event.xfocus.mode = NotifyNormal;
    event.xfocus.detail = NotifyNonlinear;
    Qo_QueueWindowEvent(&event, KEL_QUEUE_TAIL);
}

// The close is not carried out here. It becomes the WM_DELETE_WINDOW client message of the X
// window manager protocol, and the window stays until that message is handled.
void GenerateClose(QoWindow *winPtr) {
    XEvent event;
    StartEvent(&event, winPtr, ClientMessage);
    event.xclient.message_type = Qo_InternAtom((Qo_Window)winPtr, "WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)Qo_InternAtom((Qo_Window)winPtr, "WM_DELETE_WINDOW");
    Qo_QueueWindowEvent(&event, KEL_QUEUE_TAIL);
}

/* The toolkit's own re-taking of the clipboard loses no selection. */
void GenerateSelectionClear(QoWindow *winPtr) {
    if (QoOS2IsUpdatingClipboard()) {
        return;
    }
    XEvent event;
    StartEvent(&event, winPtr, SelectionClear);
    event.xselectionclear.selection = Qo_InternAtom((Qo_Window)winPtr, "CLIPBOARD");
    event.xselectionclear.time = QopGetMS();
    Qo_QueueWindowEvent(&event, KEL_QUEUE_TAIL);
}

/* F1, F10 and Space reach the toolkit as keys rather than as the frame's accelerators. */
bool KeepFromAccelerators(const QMSG *qmsgPtr) {
    if (qmsgPtr == NULL || qmsgPtr->msg != WM_CHAR) {
        return false;
    }
    ULONG fs = SHORT1FROMMP(qmsgPtr->mp1);
    USHORT chr = SHORT1FROMMP(qmsgPtr->mp2);
    USHORT vk = SHORT2FROMMP(qmsgPtr->mp2);
    if (fs & KC_VIRTUALKEY) {
        return vk == VK_F1 || vk == VK_F10 || vk == VK_SPACE;
    }
    // Space can also come as a plain character without KC_VIRTUALKEY, so both forms are tested.
    return chr == ' ';
}

} // namespace

extern "C" {

// Held keys show in bit 0x8000 and toggles in bit 1 of WinGetKeyState, which reports the state as
// of the message being processed. PM's button 2 is the right one and its button 3 the middle one,
// so they swap to X's Button3Mask and Button2Mask. Alt, AltGraf and F10 share one bit.
unsigned int QoOS2GetModifierState(void) {
    struct Bit {
        LONG vk;
        LONG test;
        unsigned int mask;
    };
    static const Bit bits[] = {
        {VK_SHIFT, 0x8000, ShiftMask},      {VK_CAPSLOCK, 1, LockMask},
        {VK_CTRL, 0x8000, ControlMask},     {VK_NUMLOCK, 1, Mod1Mask},
        {VK_SCRLLOCK, 1, Mod3Mask},         {VK_ALT, 0x8000, ALT_MASK},
        {VK_ALTGRAF, 0x8000, ALT_MASK},     {VK_F10, 0x8000, ALT_MASK},
        {VK_BUTTON1, 0x8000, Button1Mask},  {VK_BUTTON3, 0x8000, Button2Mask},
        {VK_BUTTON2, 0x8000, Button3Mask},
    };
    unsigned int state = 0;
    for (const Bit &bit : bits) {
        if (WinGetKeyState(HWND_DESKTOP, bit.vk) & bit.test) {
            state |= bit.mask;
        }
    }
    return state;
}

// Returns 1 when the message was dealt with, and *resultPtr is then the answer for PM, 0 unless a
// case sets it. Returns 0 when the message is left to the caller.
int Qo_TranslateOS2Event(unsigned long hwnd, unsigned long message, void *param1, void *param2,
                         void **resultPtr) {
    *resultPtr = 0;
    switch (message) {
    case WM_SETFOCUS:
    case WM_CLOSE:
    case WM_DESTROYCLIPBOARD:
    case WM_CHAR: {
        QoWindow *winPtr = ToolkitWindow(hwnd);
        if (winPtr != NULL) {
            if (message == WM_SETFOCUS) {
                GenerateFocus(winPtr, param1, param2);
            } else if (message == WM_CLOSE) {
                GenerateClose(winPtr);
            } else if (message == WM_DESTROYCLIPBOARD) {
                GenerateSelectionClear(winPtr);
            } else {
                GenerateKeyEvents(winPtr, hwnd, param1, param2);
            }
        }
        // These four report handled with a result of 0 whether or not a toolkit window was found.
        return 1;
    }
    case WM_CONTROL:
    case WM_VSCROLL:
    case WM_HSCROLL: {
        // A control's notification reaches its owner with the control's id in the low word of mp1,
        // and is sent back down so that the control's own procedure sees it. The test against hwnd
        // stops a window from sending itself the same message without end.
        HWND child = WinWindowFromID(hwnd, SHORT1FROMMP(param1));
        if (child == NULLHANDLE || child == hwnd) {
            return 0;
        }
        *resultPtr = WinSendMsg(child, message, param1, param2);
        return 1;
    }
    case WM_MOUSEMOVE:
    case WM_BUTTON1DOWN:
    case WM_BUTTON1UP:
    case WM_BUTTON1DBLCLK:
    case WM_BUTTON2DOWN:
    case WM_BUTTON2UP:
    case WM_BUTTON2DBLCLK:
    case WM_BUTTON3DOWN:
    case WM_BUTTON3UP:
    case WM_BUTTON3DBLCLK:
        // The casts to SHORT keep the sign: with the mouse captured, a position left of or below
        // the window is negative, so 0xFFFB has to arrive as -5.
        Qo_PointerEvent(hwnd, (SHORT)SHORT1FROMMP(param1), (SHORT)SHORT2FROMMP(param1));
        *resultPtr = MRFROMLONG(TRUE);
        return 1;
    case WM_RENDERFMT: {
        QoWindow *winPtr = hwnd != NULLHANDLE ? (QoWindow *)Qo_HWNDToWindow(hwnd) : NULL;
        if (winPtr != NULL) {
            QoOS2ClipboardRender(winPtr->dispPtr, SHORT1FROMMP(param1));
        }
        return 1;
    }
    case WM_TRANSLATEACCEL:
        // A 1 with *resultPtr still 0 tells PM that no accelerator matched, so the key goes on as
        // an ordinary WM_CHAR.
        return KeepFromAccelerators((const QMSG *)PVOIDFROMMP(param1)) ? 1 : 0;
    default:
        return 0;
    }
}

} // extern "C"
