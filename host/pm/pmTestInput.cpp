// Test interface: keyboard input typed into the focus window through the calling thread's
// queue, pumps that dispatch what is ready, activation as by a click, and window text.
#include "os2pmtest.h"
#include "pmInput.h"
#include "pmVisRegion.h"
#include "pmWindow.h"

#include <cstring>

namespace {

// Turns strings and single keys into raw key events and then runs the calling thread's messages on
// demand. Typing goes through QueueRawKey and pumping through the thread's anchor, so a test
// types, pumps, and then reads the outcome with HostPmQueryText.
constexpr UCHAR kEnterScan = 0x1C;

BOOL Type(ULONG fs, USHORT chr, USHORT vkey, UCHAR scan) {
    return host::pm::QueueRawKey(fs, 1, scan, chr, vkey);
}

} // namespace

extern "C" {

BOOL HostPmTypeKey(ULONG fs, USHORT chr, USHORT vkey) { return Type(fs, chr, vkey, 0); }

BOOL HostPmTypeText(PCSZ pszText) {
    if (pszText == nullptr) {
        return FALSE;
    }
    for (const char *p = pszText; *p != '\0'; p++) {
        // Without the cast, a signed char above 0x7F would widen to a negative value: 0xE4 would
        // be passed on as 0xFFE4.
        auto byte = static_cast<unsigned char>(*p);
        BOOL ok;
        switch (byte) {
        // Either byte types one Enter, so a CR LF pair types two.
        case '\n':
        case '\r':
            ok = Type(KC_CHAR | KC_VIRTUALKEY | KC_SCANCODE, '\r', VK_NEWLINE, kEnterScan);
            break;
        case '\t':
            ok = Type(KC_CHAR | KC_VIRTUALKEY, '\t', VK_TAB, 0);
            break;
        case '\b':
            ok = Type(KC_CHAR | KC_VIRTUALKEY, '\b', VK_BACKSPACE, 0);
            break;
        default:
            ok = Type(KC_CHAR, byte, 0, 0);
            break;
        }
        if (!ok) {
            return FALSE;
        }
    }
    return TRUE;
}

ULONG HostPmPump(PULONG pfQuit) {
    if (pfQuit != nullptr) {
        *pfQuit = FALSE;
    }
    host::pm::Anchor *anchor = host::pm::CurrentAnchor();
    if (anchor == nullptr) {
        return 0;
    }
    ULONG count = 0;
    QMSG qmsg;
    while (WinPeekMsg(anchor->hab, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE)) {
        // WM_QUIT ends the pump: it is taken off the queue but neither dispatched nor counted, and
        // messages behind it stay queued.
        if (qmsg.msg == WM_QUIT) {
            if (pfQuit != nullptr) {
                *pfQuit = TRUE;
            }
            break;
        }
        WinDispatchMsg(anchor->hab, &qmsg);
        count++;
    }
    return count;
}

// A WM_QUIT stops this pump too, but the caller is not told.
ULONG HostPmPumpUntilIdle(VOID) { return HostPmPump(nullptr); }

BOOL HostPmActivate(HWND hwnd) {
    HWND top = host::pm::TopLevelOf(hwnd);
    if (top == NULLHANDLE) {
        return FALSE;
    }
    // The zero position and size have no effect, as neither SWP_MOVE nor SWP_SIZE is set.
    WinSetWindowPos(top, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER | SWP_ACTIVATE);
    return WinQueryActiveWindow(HWND_DESKTOP) == top ? TRUE : FALSE;
}

LONG HostPmQueryText(HWND hwnd, PCH pchBuffer, LONG cb) {
    host::pm::WindowPtr window = host::pm::FindWindow(hwnd);
    if (window == nullptr) {
        return -1;
    }
    std::string text;
    // Text supplied by MleContents takes precedence; window->text serves the other windows.
    if (!host::pm::MleContents(hwnd, &text)) {
        text = window->text;
    }
    return host::pm::CopyText(text, pchBuffer, cb);
}

} // extern "C"
