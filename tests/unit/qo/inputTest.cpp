// Translation of PM input into X events: the key message table, keys kept from accelerators,
// control notifications, close requests, the key code mapping, the pointer emulation's state
// and capture, focus changes and a button press handed to a native control.
#include "qoFixture.h"
#include "qoBind.h"
#include "qoOS2Int.h"

#include "os2pmtest.h"

#include <cstring>
#include <vector>

namespace {

// Shared buffer that ties the tests together. A test makes windows with Make, feeds PM messages,
// pointer reports or toolkit calls in, calls Pump so that queued events reach the recording
// handlers, and then compares what was appended here. SetUp, TearDown and Focus empty it, and a
// test that needs a fresh count in its middle must clear it itself.
std::vector<XEvent> events;

// The event is copied whole, so a test can still inspect it after the handler has returned and the
// queue has moved on.
void RecordProc(ClientData, XEvent *eventPtr) { events.push_back(*eventPtr); }

/* Sees focus events as the platform reports them, before the focus code takes them. */
int RecordFocusProc(ClientData, XEvent *eventPtr) {
    // Focus events made by the focus code carry this send_event value as their mark. Skipping them
    // leaves the ones that came from the platform, so the counts in the focus test are not
    // inflated by the toolkit's own events.
    if ((eventPtr->type == FocusIn || eventPtr->type == FocusOut) &&
        eventPtr->xfocus.send_event != 0x547321AC) {
        events.push_back(*eventPtr);
    }
    // Zero leaves the event unclaimed, so the focus code still gets to process it after this look.
    return 0;
}

class InputTest : public QoTest {
  protected:
    void SetUp() override {
        events.clear();
        Pump();
    }
    void TearDown() override {
        /* Newest first: a top level made inside another goes before it. */
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
            Qo_DestroyWindow(*it);
        }
        made_.clear();
        Pump();
        events.clear();
    }
    // A mapped window (a top level when parent is NULL) that records the events of the mask.
    Qo_Window Make(const char *path, int x, int y, int width, int height, unsigned long mask,
                   bool toplevel = false) {
        // The path fixes the parent, so ".f1" has to be made before ".f1.c". An empty screen name
        // asks for a top level, while NULL makes an ordinary child.
        Qo_Window w = Qo_CreateWindowFromPath(interp(), mainWindow(), path, toplevel ? "" : NULL);
        EXPECT_NE(nullptr, w) << Kel_GetStringResult(interp());
        Qo_ResizeWindow(w, width, height);
        Qo_MoveWindow(w, x, y);
        Qo_MapWindow(w);
        // The tests pass Hwnd(w) to PM calls right after Make, so the native window has to exist
        // by the time this function returns.
        Qo_MakeWindowExist(w);
        Qo_CreateEventHandler(w, mask, RecordProc, NULL);
        // Windows deeper in the tree are destroyed along with their parent. Listing them as well
        // would make TearDown destroy them a second time. A top level is listed wherever its path
        // puts it.
        if (toplevel || Qo_Parent(w) == mainWindow()) {
            made_.push_back(w);
        }
        // Runs the events caused by creating and mapping. The handler is already in place, so
        // those that match the mask are recorded; a test with such a mask clears the buffer before
        // it counts.
        Pump();
        return w;
    }
    static HWND Hwnd(Qo_Window w) { return Qo_GetHWND(Qo_WindowId(w)); }
    // Key events go to the application's focus window.
    static void Focus(Qo_Window w) {
        // Moves the focus, lets the resulting events run and then drops them, so that a key test
        // counts just the events its own messages make.
        QoSetFocusWin((QoWindow *)w, 1);
        Pump();
        events.clear();
    }
    // Kept in order of creation, which TearDown relies on when it walks backwards. A test that
    // destroys a listed window itself must take it out of here first.
    std::vector<Qo_Window> made_;
};

// ---------------------------------------------------------------- keys

struct KeyCase {
    const char *what;
    ULONG fs;
    // Repeat count packed into the message; one message with a count above four yields more than
    // one event.
    int repeat;
    USHORT chr;
    USHORT vk;
    int type;
    // A character key is its code plus 256, so 'q' (113) gives 369. A virtual key keeps its VK
    // value, which keeps the two ranges apart.
    unsigned int keycode;
    unsigned int stateBits; // expected among Shift, Lock, Control and Alt
    // The size of this vector is also the number of events expected from the single message.
    std::vector<std::string> chars; // the translated bytes of each event made
};

// Sends one WM_CHAR per row and compares type, key code, modifier state and translated bytes of
// what comes out. The rows run in sequence against the same window, with the buffer emptied before
// each.
TEST_F(InputTest, KeyMessagesTable) {
    Qo_Window w = Make(".keys", 0, 0, 20, 20, KeyPressMask | KeyReleaseMask);
    Focus(w);
    const unsigned int ALT = 0x20000;
    // Built by count because std::string("\0") would stop at the terminator and be empty. One NUL
    // byte (a key whose character is suppressed) must stay distinct from "" (no bytes at all).
    std::string nul(1, '\0');
    // Six repeats split into "qqqq" and "qq", as an event holds at most four characters here. A
    // Ctrl release arrives with control character 1 and must be turned back into the letter: 'a' +
    // 256 = 353, or with Shift 'A' + 256 = 321. The KC_CTRL, KC_SHIFT and KC_ALT flags of a
    // character message set no state bits by themselves. For a modifier key the state is the one
    // before the event, so a first press shows 0, while a release or an autorepeat, marked by
    // KC_PREVDOWN, shows its bit.
    const KeyCase cases[] = {
        {"plain character", KC_CHAR | KC_SCANCODE, 1, 'q', 0, KeyPress, 'q' + 256, 0, {"q"}},
        {"repeated character", KC_CHAR, 3, 'q', 0, KeyPress, 'q' + 256, 0, {"qqq"}},
        {"more than four repeats", KC_CHAR, 6, 'q', 0, KeyPress, 'q' + 256, 0, {"qqqq", "qq"}},
        {"Ctrl+a press has no character", KC_CTRL, 1, 'a', 0, KeyPress, 'a' + 256, 0, {nul}},
        {"Ctrl+a release", KC_CTRL | KC_KEYUP, 1, 1, 0, KeyRelease, 'a' + 256, 0, {nul}},
        {"Ctrl+Shift+a release", KC_CTRL | KC_SHIFT | KC_KEYUP, 1, 1, 0, KeyRelease, 'A' + 256,
         0, {nul}},
        {"Alt+x", KC_ALT, 1, 'x', 0, KeyPress, 'x' + 256, 0, {nul}},
        {"Shift+Tab is Tab", KC_VIRTUALKEY | KC_SHIFT, 1, 0, VK_BACKTAB, KeyPress, VK_TAB, 0,
         {""}},
        {"F1", KC_VIRTUALKEY, 1, 0, VK_F1, KeyPress, VK_F1, 0, {""}},
        {"Enter with its character", KC_VIRTUALKEY | KC_CHAR, 1, 13, VK_NEWLINE, KeyPress,
         VK_NEWLINE, 0, {"\r"}},
        {"Shift pressed: the state before", KC_VIRTUALKEY, 1, 0, VK_SHIFT, KeyPress, VK_SHIFT, 0,
         {""}},
        {"Shift released: the state with it", KC_VIRTUALKEY | KC_KEYUP | KC_PREVDOWN, 1, 0,
         VK_SHIFT, KeyRelease, VK_SHIFT, ShiftMask, {""}},
        {"Ctrl autorepeat", KC_VIRTUALKEY | KC_PREVDOWN, 1, 0, VK_CTRL, KeyPress, VK_CTRL,
         ControlMask, {""}},
        {"F10 counts as Alt", KC_VIRTUALKEY | KC_KEYUP | KC_PREVDOWN, 1, 0, VK_F10, KeyRelease,
         VK_F10, ALT, {""}},
        {"Caps Lock released: unchanged", KC_VIRTUALKEY | KC_KEYUP | KC_PREVDOWN, 1, 0,
         VK_CAPSLOCK, KeyRelease, VK_CAPSLOCK, 0, {""}},
    };
    for (const KeyCase &c : cases) {
        events.clear();
        WinSendMsg(Hwnd(w), WM_CHAR, MPFROMSH2CH(c.fs, c.repeat, 0), MPFROM2SHORT(c.chr, c.vk));
        Pump();
        // Stops the test on a mismatch, since the loop below indexes c.chars by the number of
        // events.
        ASSERT_EQ(c.chars.size(), events.size()) << c.what;
        for (size_t i = 0; i < events.size(); i++) {
            // The translated bytes are reached through the toolkit's larger key event laid over
            // the same storage, which is why RecordProc has to keep the whole XEvent.
            QoKeyEvent *keyPtr = (QoKeyEvent *)&events[i];
            EXPECT_EQ(c.type, events[i].type) << c.what;
            EXPECT_EQ(c.keycode, events[i].xkey.keycode) << c.what;
            EXPECT_EQ(-1, events[i].xkey.send_event) << c.what;
            // Masked, so that other state bits do not affect the comparison.
            EXPECT_EQ(c.stateBits, events[i].xkey.state & (ShiftMask | LockMask | ControlMask | ALT))
                << c.what;
            // The explicit length keeps an embedded NUL in the comparison; a plain C string would
            // end before it.
            EXPECT_EQ(c.chars[i], std::string(keyPtr->transChars, keyPtr->numTransChars)) << c.what;
        }
    }
}

TEST_F(InputTest, KeyEventsCarryThePointerPosition) {
    Qo_Window w = Make(".keypos", 30, 40, 20, 20, KeyPressMask);
    Focus(w);
    int rootX, rootY;
    Qo_GetRootCoords(w, &rootX, &rootY);
    LONG height = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    // PM counts rows upwards from the bottom of the screen and X downwards from the top, hence the
    // flip. On a screen 768 high, X row 44 is PM row 768 - 1 - 44 = 723.
    WinSetPointerPos(HWND_DESKTOP, rootX + 3, height - 1 - (rootY + 4));
    WinSendMsg(Hwnd(w), WM_CHAR, MPFROMSH2CH(KC_CHAR, 1, 0), MPFROM2SHORT('k', 0));
    Pump();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(rootX + 3, events[0].xkey.x_root);
    EXPECT_EQ(rootY + 4, events[0].xkey.y_root);
    // The offsets added to the window's root position above must come back unchanged as window
    // coordinates.
    EXPECT_EQ(3, events[0].xkey.x);
    EXPECT_EQ(4, events[0].xkey.y);
    EXPECT_TRUE(events[0].xkey.same_screen);
}

TEST_F(InputTest, FunctionKeysAndSpaceAreKeptFromAccelerators) {
    Qo_Window w = Make(".accel", 0, 0, 20, 20, 0);
    struct {
        ULONG fs;
        USHORT chr, vk;
        // Expected return value: 1 means the toolkit claims the key before the accelerator table
        // sees it, 0 leaves it to PM. Alt+F4 is left to PM, although F1 and F10 are claimed.
        int kept;
    } cases[] = {
        {KC_VIRTUALKEY, 0, VK_F1, 1},     {KC_VIRTUALKEY, 0, VK_F10, 1},
        {KC_VIRTUALKEY | KC_ALT, 0, VK_SPACE, 1}, {KC_CHAR, ' ', 0, 1},
        {KC_VIRTUALKEY | KC_ALT, 0, VK_F4, 0}, {KC_CHAR, 'a', 0, 0},
    };
    for (const auto &c : cases) {
        QMSG qmsg = {};
        qmsg.hwnd = Hwnd(w);
        qmsg.msg = WM_CHAR;
        qmsg.mp1 = MPFROMSH2CH(c.fs, 1, 0);
        qmsg.mp2 = MPFROM2SHORT(c.chr, c.vk);
        // Starts out non-null, so the check below proves that the result is cleared whether the
        // key is kept or not.
        void *result = (void *)1;
        EXPECT_EQ(c.kept, Qo_TranslateOS2Event(Hwnd(w), WM_TRANSLATEACCEL, &qmsg, NULL, &result))
            << c.vk << " " << c.chr;
        EXPECT_EQ(nullptr, result);
        // The queued message must come through unaltered, as it is still to be dispatched as
        // WM_CHAR.
        EXPECT_EQ((ULONG)WM_CHAR, qmsg.msg);
    }
}

// Covers the edges of the mapping. 'a' gives 97 + 256 = 353 and 0xff gives 511, the last character
// code, while 0x100 is past the range and gives 0. Space maps to VK_SPACE rather than 32 + 256 =
// 288. Unknown keysyms give 0.
TEST_F(InputTest, KeysymsMapToKeyCodes) {
    struct {
        KeySym keysym;
        unsigned int keycode;
    } cases[] = {
        {0xff0d, VK_NEWLINE}, {'a', 353}, {' ', VK_SPACE}, {0xff55, VK_PAGEUP}, {0xffc4, VK_F7},
        {0xffe1, VK_SHIFT},   {0xff, 511}, {0x100, 0},     {0, 0},              {0xfe50, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.keycode, QoOS2KeysymToKeycode(c.keysym)) << std::hex << c.keysym;
        // The X call returns a KeyCode, so the expected value is narrowed in the same way before
        // comparing.
        EXPECT_EQ((KeyCode)c.keycode, XKeysymToKeycode(NULL, c.keysym)) << std::hex << c.keysym;
    }
}

// ---------------------------------------------------------------- other messages

MRESULT EXPENTRY ControlProc(HWND, ULONG msg, MPARAM mp1, MPARAM) {
    if (msg == WM_CONTROL || msg == WM_VSCROLL) {
        // The reply carries the high word of mp1, so 5 comes back as 0x1205. The caller can tell
        // from it both that this procedure answered and that the parameters arrived intact.
        return MRFROMLONG(0x1200 + SHORT2FROMMP(mp1));
    }
    // Zero for everything else also lets WM_CREATE succeed, without which the control would not
    // come into being.
    return 0;
}

TEST_F(InputTest, ControlNotificationsReachTheControl) {
    Qo_Window w = Make(".ctl", 0, 0, 40, 40, 0);
    ASSERT_TRUE(WinRegisterClass(qoOS2PM.hab, "QoInputTestCtl", ControlProc, 0, 0));
    // The id 77 is what ties a notification to this control: the parent receives the message with
    // the id in the low word of mp1 and passes it on to the child that has it.
    HWND control = WinCreateWindow(Hwnd(w), "QoInputTestCtl", "", WS_VISIBLE, 0, 0, 10, 10,
                                   Hwnd(w), HWND_TOP, 77, NULL, NULL);
    ASSERT_NE(NULLHANDLE, control);
    EXPECT_EQ(0x1205u, LONGFROMMR(WinSendMsg(Hwnd(w), WM_CONTROL, MPFROM2SHORT(77, 5), 0)));
    EXPECT_EQ(0x1206u, LONGFROMMR(WinSendMsg(Hwnd(w), WM_VSCROLL, MPFROM2SHORT(77, 6), 0)));
    void *result = NULL;
    // No child has the id 78, so the message is reported as not handled.
    EXPECT_EQ(0, Qo_TranslateOS2Event(Hwnd(w), WM_CONTROL, MPFROM2SHORT(78, 5), 0, &result));
    WinDestroyWindow(control);
}

Atom lastProtocol, lastProtocolData;
int ProtocolProc(Qo_Window, XEvent *eventPtr) {
    // Reached only if the close request leaks to the general client message handlers; the test
    // expects both variables to stay None.
    lastProtocol = eventPtr->xclient.message_type;
    lastProtocolData = (Atom)eventPtr->xclient.data.l[0];
    return 1;
}

TEST_F(InputTest, CloseRequestBecomesDeleteWindowMessage) {
    Qo_Window w = Make(".close", 0, 0, 20, 20, 0, true);
    lastProtocol = lastProtocolData = None;
    /* The window manager's protocol handler takes it, not the other client messages' ones. */
    Qo_CreateClientMessageHandler(ProtocolProc);
    // With a script bound to the protocol, the close request runs the script and leaves the window
    // alone, which the last check of this test relies on.
    Eval("set closeSeen {}; wm protocol .close WM_DELETE_WINDOW {lappend closeSeen .close}");
    void *result = (void *)1;
    // A return of 1 with a null result says the message is dealt with, so PM's default handling of
    // WM_CLOSE does not follow. The script itself runs later, in Pump.
    EXPECT_EQ(1, Qo_TranslateOS2Event(Hwnd(w), WM_CLOSE, 0, 0, &result));
    EXPECT_EQ(nullptr, result);
    Pump();
    Qo_DeleteClientMessageHandler(ProtocolProc);
    EXPECT_EQ((Atom)None, lastProtocol);
    EXPECT_EQ(".close", Eval("set closeSeen"));
    EXPECT_NE(nullptr, Qo_NameToWindow(interp(), ".close", mainWindow()));
}

TEST_F(InputTest, FocusBetweenTopLevelsOnlyAndWithinOneNone) {
    Qo_Window t1 = Make(".f1", 500, 0, 30, 30, 0, true);
    Qo_Window c1 = Make(".f1.c", 0, 0, 10, 10, 0);
    Qo_Window t2 = Make(".f2", 600, 0, 30, 30, 0, true);
    // Gives .f1 the focus before the recorder is installed, so that the starting point is known
    // and this activation is not counted.
    HostPmActivate(Hwnd(t1));
    Pump();
    Qo_CreateGenericHandler(RecordFocusProc, NULL);
    events.clear();
    // X focus is tracked per top level here: moving the PM focus from .f1 to its child .f1.c
    // changes nothing at that level.
    WinSetFocus(HWND_DESKTOP, Hwnd(c1)); // within .f1: nothing
    Pump();
    EXPECT_EQ(0u, events.size());
    WinSetFocus(HWND_DESKTOP, Hwnd(t2));
    Pump();
    // One pair is expected, the old top level losing the focus before the new one gains it. The
    // check is fatal because both entries are read below.
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(FocusOut, events[0].type);
    EXPECT_EQ(Qo_WindowId(t1), events[0].xfocus.window);
    EXPECT_EQ(NotifyNonlinear, events[0].xfocus.detail);
    EXPECT_EQ(FocusIn, events[1].type);
    EXPECT_EQ(Qo_WindowId(t2), events[1].xfocus.window);
    // Removed before the fixture destroys the windows, so the focus changes this causes do not
    // reach the recorder.
    Qo_DeleteGenericHandler(RecordFocusProc, NULL);
    Window focus;
    int revert;
    XGetInputFocus(Qo_Display(t2), &focus, &revert);
    EXPECT_EQ(Qo_WindowId(t2), focus);
    EXPECT_EQ(RevertToParent, revert);
}

TEST_F(InputTest, ChangeFocusOnlyFromWithinTheApplicationUnlessForced) {
    Qo_Window t = Make(".cf", 700, 0, 30, 30, 0, true);
    Qo_Window c = Make(".cf.c", 0, 0, 10, 10, 0);
    // Takes the focus away from the application, the situation in which an unforced request must
    // be refused.
    WinSetFocus(HWND_DESKTOP, NULLHANDLE);
    EXPECT_EQ(0u, QopChangeFocus((QoWindow *)c, 0));
    EXPECT_NE(Hwnd(c), WinQueryFocus(HWND_DESKTOP));
    // A forced change goes through and returns the display's request serial, whereas the refusal
    // above returned 0.
    unsigned long serial = QopChangeFocus((QoWindow *)c, 1);
    EXPECT_EQ(Qo_Display(c)->request, serial);
    EXPECT_EQ(Hwnd(c), WinQueryFocus(HWND_DESKTOP));
    // The active window is the wrapper around the top level, not the window that has the focus.
    EXPECT_EQ(QoOS2GetWrapperWindow((QoWindow *)t), WinQueryActiveWindow(HWND_DESKTOP));
    // The focus is now inside the application, so the same kind of call works without force.
    EXPECT_NE(0u, QopChangeFocus((QoWindow *)t, 0));
    EXPECT_EQ(Hwnd(t), WinQueryFocus(HWND_DESKTOP));
}

// ---------------------------------------------------------------- pointer

TEST_F(InputTest, ButtonsFourAndFiveAreTrackedButMakeNoEvents) {
    Qo_Window w = Make(".b45", 0, 0, 40, 40, ButtonPressMask | ButtonReleaseMask | PointerMotionMask);
    int x, y;
    Qo_GetRootCoords(w, &x, &y);
    // The first report enters the window. The next two change only buttons 4 and 5, the fourth
    // moves x from 5 to 6, and the last lets both buttons go.
    Qo_UpdatePointer(w, x + 5, y + 5, 0);
    Qo_UpdatePointer(w, x + 5, y + 5, Button4Mask);
    Qo_UpdatePointer(w, x + 5, y + 5, Button4Mask | Button5Mask);
    Qo_UpdatePointer(w, x + 6, y + 5, Button4Mask | Button5Mask | ShiftMask);
    Qo_UpdatePointer(w, x + 6, y + 5, 0);
    Pump();
    /* Entering sets the position: the one move is the only event. */
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(MotionNotify, events[0].type);
    EXPECT_EQ((unsigned)(Button4Mask | Button5Mask | ShiftMask), events[0].xmotion.state);
    EXPECT_EQ(6, events[0].xmotion.x);
    // Buttons 4 and 5 start no implicit grab, so the mouse was not captured at any point that
    // would leave it held here.
    EXPECT_EQ(NULLHANDLE, WinQueryCapture(HWND_DESKTOP));
}

TEST_F(InputTest, DestroyingTheImplicitGrabWindowReleasesTheCapture) {
    Qo_Window w = Make(".grabbed", 0, 0, 40, 40, ButtonPressMask);
    int x, y;
    Qo_GetRootCoords(w, &x, &y);
    Qo_UpdatePointer(w, x + 1, y + 1, 0);
    // Pressing button 1 starts the implicit grab, which captures the mouse for the window.
    Qo_UpdatePointer(w, x + 1, y + 1, Button1Mask);
    EXPECT_EQ(Hwnd(w), WinQueryCapture(HWND_DESKTOP));
    // The window is destroyed by hand next, so TearDown must not find it in the list.
    made_.clear();
    Qo_DestroyWindow(w);
    EXPECT_EQ(NULLHANDLE, WinQueryCapture(HWND_DESKTOP));
    // Reports the button up after its window has gone, so that the pointer emulation does not
    // carry a pressed button into the next test.
    Qo_UpdatePointer(NULL, x + 1, y + 1, 0);
    Pump();
}

TEST_F(InputTest, PointerGrabTakesReportsFromOutside) {
    Qo_Window g = Make(".pg", 0, 0, 40, 40, ButtonPressMask | ButtonReleaseMask | PointerMotionMask);
    Qo_Window o = Make(".po", 100, 0, 40, 40, ButtonPressMask | ButtonReleaseMask | PointerMotionMask);
    int gx, gy, ox, oy;
    Qo_GetRootCoords(g, &gx, &gy);
    Qo_GetRootCoords(o, &ox, &oy);
    // Puts the pointer in the other window before the grab, so the grab starts with the pointer
    // outside its own window.
    Qo_UpdatePointer(o, ox + 2, oy + 2, 0);
    Pump();
    events.clear();
    EXPECT_EQ(GrabSuccess, XGrabPointer(Qo_Display(g), Qo_WindowId(g), True, 0, GrabModeAsync,
                                        GrabModeAsync, None, None, CurrentTime));
    EXPECT_EQ(Hwnd(g), WinQueryCapture(HWND_DESKTOP));
    Qo_UpdatePointer(o, ox + 3, oy + 2, Button1Mask); // restrict window: the grab window
    Qo_UpdatePointer(o, ox + 3, oy + 2, 0);
    Qo_UpdatePointer(NULL, 900, 700, 0); // leaving every window sets the position
    Qo_UpdatePointer(NULL, 901, 700, 0); // motion outside every window goes to the grab window
    Pump();
    // Press, release and one motion. Neither the step from ox + 2 to ox + 3 nor the jump to 900
    // makes a motion event.
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ(ButtonPress, events[0].type);
    EXPECT_EQ(Qo_WindowId(g), events[0].xbutton.window);
    // Coordinates are relative to the grab window even though the pointer is over the other one:
    // with the windows 100 apart, x is 103.
    EXPECT_EQ(ox + 3 - gx, events[0].xbutton.x);
    EXPECT_EQ(ButtonRelease, events[1].type);
    EXPECT_EQ(Qo_WindowId(g), events[1].xbutton.window);
    EXPECT_EQ(MotionNotify, events[2].type);
    EXPECT_EQ(Qo_WindowId(g), events[2].xmotion.window);
    // Releasing the button does not end an explicit grab; the capture stays until XUngrabPointer.
    EXPECT_EQ(Hwnd(g), WinQueryCapture(HWND_DESKTOP));
    XUngrabPointer(Qo_Display(g), CurrentTime);
    EXPECT_EQ(NULLHANDLE, WinQueryCapture(HWND_DESKTOP));
}

TEST_F(InputTest, QueryAndWarpPointer) {
    Qo_Window w = Make(".warp", 40, 50, 20, 20, 0);
    int x, y;
    Qo_GetRootCoords(w, &x, &y);
    // With a destination window, the target is relative to it, so 0, 0 is its top left pixel.
    XWarpPointer(Qo_Display(w), None, Qo_WindowId(w), 0, 0, 0, 0, 0, 0);
    Window root, child;
    int rootX = -1, rootY = -1, winX, winY;
    // Seeded with a value that is not expected back, so that a 0 afterwards shows the call wrote
    // it.
    unsigned int mask = 99;
    EXPECT_TRUE(XQueryPointer(Qo_Display(w), Qo_WindowId(w), &root, &child, &rootX, &rootY, &winX,
                              &winY, &mask));
    EXPECT_EQ(x, rootX);
    EXPECT_EQ(y, rootY);
    EXPECT_EQ(0u, mask);
    POINTL pos;
    WinQueryPointerPos(HWND_DESKTOP, &pos);
    EXPECT_EQ(Hwnd(w), WinWindowFromPoint(HWND_DESKTOP, &pos, TRUE));
    // 19, 19 is the last pixel of a 20 by 20 window. Testing both corners catches an error of one
    // row in the vertical flip, which would put one of them outside.
    XWarpPointer(Qo_Display(w), None, Qo_WindowId(w), 0, 0, 0, 0, 19, 19);
    WinQueryPointerPos(HWND_DESKTOP, &pos);
    EXPECT_EQ(Hwnd(w), WinWindowFromPoint(HWND_DESKTOP, &pos, TRUE));
    Pump();
}

MRESULT EXPENTRY ResendProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    // Static because its address is handed back as the result. The next call overwrites it, so the
    // caller must compare before sending again.
    static char text[64];
    snprintf(text, sizeof(text), "%lu 0x%lx %d %d 0x%lx", hwnd, msg, (int)SHORT1FROMMP(mp1),
             (int)SHORT2FROMMP(mp1), LONGFROMMP(mp2));
    return MRFROMP(text);
}

TEST_F(InputTest, ResendingAPressToANativeControl) {
    Qo_Window w = Make(".resend", 0, 0, 30, 20, 0);
    XEvent event = {};
    event.type = ButtonPress;
    event.xbutton.x = 4;
    event.xbutton.y = 5;
    struct {
        unsigned int button, state;
        const char *sent;
    } cases[] = {
        {1, 0, "0x71 4 14 0x1"},
        {2, ShiftMask, "0x77 4 14 0xb"},
        {3, Button1Mask | ControlMask, "0x74 4 14 0xb"},
        {4, 0, NULL},
    };
    // The expected y is 14 because the window is 20 high and PM counts from the bottom: 20 - 1 -
    // 5. The message numbers do not rise with the X button: 2 gives 0x77 and 3 gives 0x74. Button
    // 4 has no message, so the procedure is not called and the answer is null.
    for (const auto &c : cases) {
        event.xbutton.button = c.button;
        event.xbutton.state = c.state;
        char *answer = (char *)QoOS2ResendEvent(ResendProc, Hwnd(w), &event);
        if (c.sent == NULL) {
            EXPECT_EQ(nullptr, answer);
            continue;
        }
        ASSERT_NE(nullptr, answer);
        EXPECT_EQ(std::to_string(Hwnd(w)) + " " + c.sent, answer);
    }
    // Only presses are passed on; a release of the same button yields null.
    event.type = ButtonRelease;
    event.xbutton.button = 1;
    EXPECT_EQ(nullptr, QoOS2ResendEvent(ResendProc, Hwnd(w), &event));
}

// The table is indexed by event type, so the toolkit's own types must line up with their masks or
// handlers would be picked by the wrong bit.
TEST_F(InputTest, EventMasksOfTheToolkitsOwnTypes) {
    EXPECT_EQ(0ul, qoEventMasks[LASTEvent - 1]);
    EXPECT_EQ((unsigned long)VirtualEventMask, qoEventMasks[VirtualEvent]);
    EXPECT_EQ((unsigned long)ActivateMask, qoEventMasks[ActivateNotify]);
    EXPECT_EQ((unsigned long)ActivateMask, qoEventMasks[DeactivateNotify]);
    EXPECT_EQ((unsigned long)MouseWheelMask, qoEventMasks[MouseWheelEvent]);
}

TEST_F(InputTest, ActivateEventsGoToTheWindowAndItsDescendantsNotTopLevels) {
    Qo_Window t = Make(".act", 800, 0, 30, 30, ActivateMask, true);
    Make(".act.c", 0, 0, 10, 10, ActivateMask);
    Qo_Window cc = Make(".act.c.d", 0, 0, 5, 5, ActivateMask);
    // Lies below .act by path but is a top level. It listens for the same events, so its absence
    // from the result shows that the walk stops there.
    Qo_Window inner = Make(".act.top", 850, 0, 10, 10, ActivateMask, true);
    events.clear();
    unsigned long before = Qo_Display(t)->request;
    QoGenerateActivateEvents((QoWindow *)t, 1);
    QoGenerateActivateEvents((QoWindow *)cc, 0);
    Pump();
    // The serial advances once per call, not per event: four events come from two calls.
    EXPECT_EQ(before + 2, Qo_Display(t)->request);
    std::vector<std::string> seen;
    for (const XEvent &e : events) {
        seen.push_back(std::string(e.type == ActivateNotify ? "A " : "D ") +
                       Qo_PathName(Qo_IdToWindow(e.xany.display, e.xany.window)));
    }
    // Parents come before children, and deactivating .act.c.d does not touch its ancestors.
    EXPECT_EQ((std::vector<std::string>{"A .act", "A .act.c", "A .act.c.d", "D .act.c.d"}), seen);
    (void)inner;
}

TEST_F(InputTest, FocusSequencesBetweenWindowsOfATree) {
    Qo_Window top = Make(".ft", 900, 100, 60, 60, FocusChangeMask, true);
    Qo_Window b = Make(".ft.b", 0, 0, 30, 30, FocusChangeMask);
    Qo_Window c = Make(".ft.b.c", 0, 0, 10, 10, FocusChangeMask);
    Qo_Window d = Make(".ft.d", 30, 30, 20, 20, FocusChangeMask);
    Pump();
    // Makes the focus events for one move and returns them as text in order of arrival; a NULL
    // window stands for a place outside the tree.
    auto run = [&](Qo_Window from, Qo_Window to) {
        events.clear();
        XEvent event = {};
        event.xfocus.display = Qo_Display(top);
        event.xfocus.mode = NotifyNormal;
        event.xfocus.send_event = 0x547321AC; /* as the focus code's own events */
        QoInOutEvents(&event, (QoWindow *)from, (QoWindow *)to, FocusOut, FocusIn, KEL_QUEUE_TAIL);
        Pump();
        std::string text;
        // Indexed by the X detail codes, which run from NotifyAncestor at 0 to
        // NotifyNonlinearVirtual at 4, so the order matters.
        static const char *details[] = {"Ancestor", "Virtual", "Inferior", "Nonlinear",
                                        "NonlinearVirtual"};
        for (const XEvent &ev : events) {
            text += std::string(ev.type == FocusIn ? "in " : "out ") +
                    Qo_PathName(Qo_IdToWindow(ev.xany.display, ev.xfocus.window)) + " " +
                    details[ev.xfocus.detail] + "; ";
        }
        return text;
    };
    // The common ancestor .ft hears nothing, and .ft.b is left on the way up with a virtual
    // detail.
    EXPECT_EQ("out .ft.b.c Nonlinear; out .ft.b NonlinearVirtual; in .ft.d Nonlinear; ", run(c, d));
    EXPECT_EQ("out .ft.b.c Ancestor; out .ft.b Virtual; in .ft Inferior; ", run(c, top));
    EXPECT_EQ("out .ft Inferior; in .ft.b Virtual; in .ft.b.c Ancestor; ", run(top, c));
    // Coming from outside, each window on the path from the top level down to the target is told,
    // the target last.
    EXPECT_EQ("in .ft Virtual; in .ft.b Virtual; in .ft.b.c Ancestor; ", run(NULL, c));
    EXPECT_EQ("out .ft.d Ancestor; out .ft Virtual; ", run(d, NULL));
    EXPECT_EQ("", run(d, d));
    (void)b;
}

} // namespace
