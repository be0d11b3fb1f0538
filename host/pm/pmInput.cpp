// The system queue: pointer and key input in arrival order. The key and button state that
// WM_CHAR flags and double clicks come from is kept twice: as input arrives, and as each
// message is taken (what WinGetKeyState reports).
#include "os2pmmsgbox.h"
#include "os2pmtest.h"
#include "pmControls.h"
#include "pmInput.h"
#include "pmPresent.h"
#include "pmVisRegion.h"
#include "pmWindow.h"

#include <cctype>
#include <cstdlib>
#include <deque>
#include <mutex>

namespace {

// Input enters through HostPmMouse, HostPmKey, QueueRawKey and WinSetPointerPos, which add records
// to systemQueue under inputLock and wake the message queues. TakeInput walks the records from the
// front and turns one into a QMSG for the queue that asks. The target window is chosen when the
// record is taken, not when it arrives, so focus, capture and window changes made in between
// count. Double clicks and click activation are also settled then. Arrival updates the injected
// table and removal updates the taken table, so a program sees key states that match the messages
// it has read.
struct RawInput {
    bool mouse;
    ULONG msg;      // WM_MOUSEMOVE, WM_BUTTONnDOWN, WM_BUTTONnUP or WM_CHAR
    LONG x, y;      // screen position of a mouse message
    ULONG fs;       // WM_CHAR: flags, repeat count, scan code, character, virtual key
    UCHAR repeat;
    UCHAR scan;
    USHORT chr;
    USHORT vk;
    // QueueRawKey leaves this 0, so taking such a key changes no key state.
    USHORT key;     // the key's slot in the state tables (0: not tracked)
    long long time;
};

constexpr size_t kKeySlots = 512; // virtual keys below 0x100, character keys at 0x100 + byte

struct KeyTable {
    bool down[kKeySlots] = {};
    bool toggled[kKeySlots] = {};
};

// A std::mutex is not recursive: nothing called while it is held may reach Append, PointerPos or
// KeyStateOf, which lock it themselves.
std::mutex inputLock; // guards everything below
std::deque<RawInput> systemQueue;
POINTL pointer{0, 0};
// The button bits of the last HostPmMouse call, bit 0 for button 1; the next call is compared with
// them to find what changed.
ULONG injectedButtons = 0;
KeyTable injected;   // state as input arrives
// Slots 1 to 3 hold the mouse buttons, indexed by ButtonOf's number.
KeyTable taken;      // state as messages are taken
// The slot of the latest key to go down. If it is still a modifier's own slot when that modifier
// is released, no other key came between, and the release gets KC_LONEKEY.
USHORT lastPressed = 0;
// The last button press taken, for double clicks.
struct LastClick {
    // 0 equals no button number, so a reset record can't turn the next press into a double click.
    ULONG button = 0;
    long long time = 0;
    LONG x = 0, y = 0;
    HWND hwnd = NULLHANDLE;
} lastClick;

bool IsModifier(USHORT vk) { return vk == VK_SHIFT || vk == VK_CTRL || vk == VK_ALT || vk == VK_ALTGRAF; }

// The virtual key wins, then the character, then the scan code. Letters are folded to lower case,
// so 'A' (0x41) and 'a' (0x61) share slot 0x161 and a release finds its press even if Shift
// changed in between.
USHORT KeySlot(USHORT vk, USHORT chr, UCHAR scan) {
    if (vk != 0) {
        return vk;
    }
    if (chr != 0) {
        return static_cast<USHORT>(0x100 + (tolower(chr & 0xFF) & 0xFF));
    }
    return scan != 0 ? static_cast<USHORT>(0x100 + scan) : 0;
}

// Caller holds inputLock. KC_SHIFT, KC_CTRL and KC_ALT of a key table.
ULONG Modifiers(const KeyTable &keys) {
    ULONG fs = 0;
    if (keys.down[VK_SHIFT]) {
        fs |= KC_SHIFT;
    }
    if (keys.down[VK_CTRL]) {
        fs |= KC_CTRL;
    }
    if (keys.down[VK_ALT] || keys.down[VK_ALTGRAF]) {
        fs |= KC_ALT;
    }
    return fs;
}

// The inner block ends the lock before the wake, so a woken thread can take inputLock at once.
void Append(const RawInput &input) {
    {
        std::lock_guard<std::mutex> guard(inputLock);
        systemQueue.push_back(input);
    }
    host::pm::WakeAllQueues();
}

// Caller holds inputLock. A mouse move at the tail takes the new position instead.
void AppendMoveLocked(LONG x, LONG y, long long now) {
    // Only the tail may be merged: two moves in a row become one, but move, press, move stays
    // three records, so the press keeps its place between them.
    if (!systemQueue.empty() && systemQueue.back().mouse && systemQueue.back().msg == WM_MOUSEMOVE) {
        systemQueue.back().x = x;
        systemQueue.back().y = y;
        systemQueue.back().time = now;
        return;
    }
    RawInput move{};
    move.mouse = true;
    move.msg = WM_MOUSEMOVE;
    move.x = x;
    move.y = y;
    move.time = now;
    systemQueue.push_back(move);
}

// A window counts as disabled when it or a parent below the desktop has WS_DISABLED, so a disabled
// frame blocks its controls too.
bool Disabled(HWND hwnd) {
    for (HWND each = hwnd; each != NULLHANDLE; each = WinQueryWindow(each, QW_PARENT)) {
        host::pm::WindowPtr w = host::pm::FindWindow(each);
        if (w == nullptr || w == host::pm::Desktop()) {
            break;
        }
        if ((w->style & WS_DISABLED) != 0) {
            return true;
        }
    }
    return false;
}

// The window a mouse message goes to: the capture, else the deepest visible window under it.
HWND MouseTarget(const RawInput &input) {
    HWND capture = WinQueryCapture(HWND_DESKTOP);
    if (capture != NULLHANDLE) {
        return capture;
    }
    POINTL pt{input.x, input.y};
    HWND hit = WinWindowFromPoint(HWND_DESKTOP, &pt, TRUE);
    // The bare desktop takes no mouse input; the null answer makes TakeInput drop the record.
    if (hit == NULLHANDLE || hit == host::pm::Desktop()->hwnd) {
        return NULLHANDLE;
    }
    return hit;
}

// A null window filter admits every window, and a range of 0 to 0 admits every message.
bool Matches(HWND hwnd, ULONG msg, HWND hwndFilter, ULONG first, ULONG last) {
    if (hwndFilter != NULLHANDLE && hwnd != hwndFilter) {
        return false;
    }
    return (first == 0 && last == 0) || (msg >= first && msg <= last);
}

// Double click messages have no case here because the queue holds plain presses and releases;
// TakeInput makes the double clicks.
ULONG ButtonOf(ULONG msg) {
    switch (msg) {
    case WM_BUTTON1DOWN:
    case WM_BUTTON1UP:
        return 1;
    case WM_BUTTON2DOWN:
    case WM_BUTTON2UP:
        return 2;
    case WM_BUTTON3DOWN:
    case WM_BUTTON3UP:
        return 3;
    default:
        return 0;
    }
}

} // namespace

namespace host {
namespace pm {

void PointerPos(POINTL *out) {
    std::lock_guard<std::mutex> guard(inputLock);
    *out = pointer;
}

BOOL QueueRawKey(ULONG fs, UCHAR repeat, UCHAR scan, USHORT chr, USHORT vk) {
    RawInput key{};
    key.msg = WM_CHAR;
    key.fs = fs;
    key.repeat = repeat;
    key.scan = scan;
    key.chr = chr;
    key.vk = vk;
    key.time = NowMillis();
    Append(key);
    return TRUE;
}

// Returns false when nothing can be delivered, but also when the first deliverable record belongs
// to another thread or fails the filter: later input is not handed out ahead of it. With remove
// false a delivered record stays queued and the key state is unchanged, though mouse input without
// a taker is dropped even then.
bool TakeInput(MsgQueue &queue, PQMSG pqmsg, HWND hwndFilter, ULONG first, ULONG last, bool remove) {
    std::unique_lock<std::mutex> guard(inputLock);
    // Once a key finds no window, the keys after it are skipped too, while mouse records behind it
    // can still be delivered.
    bool keyWaits = false;
    for (auto it = systemQueue.begin(); it != systemQueue.end(); ++it) {
        RawInput input = *it;
        if (!input.mouse && keyWaits) {
            continue; // keys keep their order behind one that waits for a focus window
        }
        HWND keys = MenuKeyWindow(); // menu mode takes the keys from the focus window
        HWND target = input.mouse ? MouseTarget(input) : keys != NULLHANDLE ? keys : FocusWindow();
        WindowPtr window = FindWindow(target);
        if (window == nullptr || (input.mouse && Disabled(target))) {
            if (input.mouse) {
                // Nobody takes it: it goes.
                if (ButtonOf(input.msg) != 0) {
                    // The button state follows a dropped press or release too, so a button doesn't
                    // stay down in the table when its release finds no window.
                    bool down = input.msg == WM_BUTTON1DOWN || input.msg == WM_BUTTON2DOWN ||
                                input.msg == WM_BUTTON3DOWN;
                    taken.down[ButtonOf(input.msg)] = down;
                }
                it = systemQueue.erase(it);
                if (it == systemQueue.end()) {
                    break;
                }
                --it;
                continue;
            }
            keyWaits = true;
            continue;
        }
        if (window->hmq != queue.hmq) {
            // Input in order: the other thread takes it first.
            std::shared_ptr<MsgQueue> other = FindQueue(window->hmq);
            // inputLock is released before the other queue's lock is taken, so this path never
            // holds both.
            guard.unlock();
            if (other) {
                std::lock_guard<std::mutex> otherGuard(other->lock);
                other->inputPending = true;
                other->changes++;
                other->wake.notify_all();
            }
            return false;
        }
        QMSG qmsg{};
        qmsg.hwnd = window->hwnd;
        qmsg.time = static_cast<ULONG>(input.time);
        // A mouse message carries the position it arrived with; a key message carries the latest
        // pointer position.
        qmsg.ptl = input.mouse ? POINTL{input.x, input.y} : pointer;
        if (input.mouse) {
            RECTL screen{};
            WindowScreenRect(window->hwnd, &screen);
            // Message coordinates count from the window's lower left corner: with the window at
            // (100, 50), a pointer at (130, 70) gives (30, 20).
            LONG x = input.x - screen.xLeft;
            LONG y = input.y - screen.yBottom;
            ULONG msg = input.msg;
            ULONG button = ButtonOf(msg);
            bool down = button != 0 && (msg == WM_BUTTON1DOWN || msg == WM_BUTTON2DOWN || msg == WM_BUTTON3DOWN);
            bool dblclk = false;
            if (down) {
                LONG cx = WinQuerySysValue(HWND_DESKTOP, SV_CXDBLCLK);
                LONG cy = WinQuerySysValue(HWND_DESKTOP, SV_CYDBLCLK);
                LONG dt = WinQuerySysValue(HWND_DESKTOP, SV_DBLCLKTIME);
                // The second press must have the same button and window, come in time and lie
                // within half the box on either side: a width of 8 allows 4 pels left or right.
                dblclk = lastClick.button == button && lastClick.hwnd == window->hwnd &&
                         input.time - lastClick.time <= dt && labs(input.x - lastClick.x) <= cx / 2 &&
                         labs(input.y - lastClick.y) <= cy / 2;
                if (dblclk) {
                    msg += 2; // WM_BUTTONnDBLCLK follows WM_BUTTONnUP
                }
            }
            // The filter is checked after the change to a double click, so a range has to include
            // WM_BUTTONnDBLCLK to get one.
            if (!Matches(window->hwnd, msg, hwndFilter, first, last)) {
                return false;
            }
            qmsg.msg = msg;
            qmsg.mp1 = MPFROM2SHORT(x, y);
            // The taken table is used so that a Ctrl pressed after the click, but still queued
            // behind it, doesn't show in the click's flags.
            qmsg.mp2 = MPFROM2SHORT(HT_NORMAL, Modifiers(taken));
            if (remove) {
                systemQueue.erase(it);
                if (button != 0) {
                    taken.down[button] = down;
                }
                if (down) {
                    // A double click clears the record, so a third quick press starts over as a
                    // single click.
                    lastClick = dblclk ? LastClick{} : LastClick{button, input.time, input.x, input.y, window->hwnd};
                }
            }
            *pqmsg = qmsg;
            // Activation sends messages to window procedures, which may ask for key or pointer
            // state, so inputLock must be free before it.
            guard.unlock();
            if (remove && down) {
                // A click activates the window's top-level window, as a user's click does.
                HWND top = TopLevelOf(window->hwnd);
                if (top != NULLHANDLE && top != WinQueryActiveWindow(HWND_DESKTOP)) {
                    WinSetActiveWindow(HWND_DESKTOP, top);
                }
            }
            return true;
        }
        if (!Matches(window->hwnd, WM_CHAR, hwndFilter, first, last)) {
            return false;
        }
        qmsg.msg = WM_CHAR;
        // The flags were fixed by HostPmKey on arrival or given to QueueRawKey; the taken table
        // doesn't alter them.
        qmsg.mp1 = MPFROMSH2CH(input.fs, input.repeat, input.scan);
        qmsg.mp2 = MPFROM2SHORT(input.chr, input.vk);
        if (remove) {
            systemQueue.erase(it);
            if (input.key != 0) {
                bool up = (input.fs & KC_KEYUP) != 0;
                // Only a change from up to down flips the toggle, so autorepeats of a held key
                // leave it alone.
                if (!up && !taken.down[input.key]) {
                    taken.toggled[input.key] = !taken.toggled[input.key];
                }
                taken.down[input.key] = !up;
            }
        }
        *pqmsg = qmsg;
        return true;
    }
    return false;
}

// 0x8000 means down and 1 means toggled. A key's first press gives 0x8001 and its release 1; the
// second press gives 0x8000 and its release 0. Buttons report no toggle, and a key outside the
// table gives 0.
LONG KeyStateOf(LONG vk) {
    if (vk < 0 || static_cast<size_t>(vk) >= kKeySlots) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(inputLock);
    if (vk >= VK_BUTTON1 && vk <= VK_BUTTON3) {
        return taken.down[vk] ? 0x8000 : 0;
    }
    return (taken.down[vk] ? 0x8000 : 0) | (taken.toggled[vk] ? 1 : 0);
}

} // namespace pm
} // namespace host

extern "C" {

// Takes the whole button state rather than single events. A move is queued first, then each
// changed button in order: going from bits 1 to bits 2 queues button 1 up and button 2 down, both
// at the new position.
BOOL HostPmMouse(LONG x, LONG y, ULONG flButtons) {
    long long now = host::pm::NowMillis();
    {
        std::lock_guard<std::mutex> guard(inputLock);
        if (x != pointer.x || y != pointer.y) {
            pointer = POINTL{x, y};
            AppendMoveLocked(x, y, now);
        }
        static const ULONG downs[3] = {WM_BUTTON1DOWN, WM_BUTTON2DOWN, WM_BUTTON3DOWN};
        for (int b = 0; b < 3; b++) {
            ULONG bit = 1UL << b;
            if ((flButtons & bit) == (injectedButtons & bit)) {
                continue;
            }
            RawInput press{};
            press.mouse = true;
            press.msg = (flButtons & bit) != 0 ? downs[b] : downs[b] + 1;
            press.x = x;
            press.y = y;
            press.time = now;
            systemQueue.push_back(press);
        }
        injectedButtons = flButtons & 7;
    }
    host::pm::WakeAllQueues();
    return TRUE;
}

BOOL HostPmKey(USHORT vk, USHORT chr, UCHAR scan, ULONG fl) {
    RawInput key{};
    key.msg = WM_CHAR;
    key.vk = vk;
    key.chr = chr;
    key.scan = scan;
    key.repeat = 1;
    key.time = host::pm::NowMillis();
    bool up = (fl & KC_KEYUP) != 0;
    {
        std::lock_guard<std::mutex> guard(inputLock);
        USHORT slot = KeySlot(vk, chr, scan);
        key.key = slot;
        bool prev = slot != 0 && injected.down[slot];
        if (slot != 0) {
            if (!up && !prev) {
                injected.toggled[slot] = !injected.toggled[slot];
            }
            injected.down[slot] = !up;
        }
        // The three stripped flags are worked out again from the arguments; the caller's other
        // flags pass through. The table was updated just before, so a Shift press carries KC_SHIFT
        // itself and its release doesn't.
        ULONG fs = (fl & ~static_cast<ULONG>(KC_CHAR | KC_VIRTUALKEY | KC_SCANCODE)) | Modifiers(injected);
        if (vk != 0) {
            fs |= KC_VIRTUALKEY;
        }
        if (scan != 0) {
            fs |= KC_SCANCODE;
        }
        if (prev || up) {
            fs |= KC_PREVDOWN;
        }
        if (slot != 0 && injected.toggled[slot]) {
            fs |= KC_TOGGLE;
        }
        bool ctrlOrAlt = (fs & (KC_CTRL | KC_ALT)) != 0;
        if (vk == VK_TAB && (fs & KC_SHIFT) != 0) {
            // Only the reported key changes; the slot remains Tab's, so the tables still track the
            // Tab key.
            key.vk = VK_BACKTAB; // Shift+Tab is its own key, without a character
            key.chr = 0;
        } else if (up) {
            // Alt down, Alt up gives KC_LONEKEY; Alt down, another key down and up, Alt up
            // doesn't, because lastPressed then names the other key.
            if (IsModifier(vk) && lastPressed == slot) {
                fs |= KC_LONEKEY;
            }
            // Ctrl with a letter releases as the control code.
            if ((fs & KC_CTRL) != 0 && vk == 0 && isalpha(chr & 0xFF) && chr < 0x80) {
                // For example 'c' (0x63) becomes 3.
                key.chr = static_cast<USHORT>(chr & 0x1F);
            }
        } else if (chr != 0 && !ctrlOrAlt && !IsModifier(vk)) {
            // With Ctrl or Alt held the character stays in the message, but without KC_CHAR it
            // doesn't count as typed text.
            fs |= KC_CHAR;
        }
        if (!up) {
            lastPressed = slot;
        }
        key.fs = fs;
        // An autorepeat not taken yet counts once more instead.
        if (prev && !up && !systemQueue.empty()) {
            RawInput &tail = systemQueue.back();
            // Only a repeat at the very tail is counted up, so order is kept and the first press
            // keeps its own record. At 255 the UCHAR count is full and a new record begins. No
            // wake is needed, since the tail's own arrival already gave one.
            if (!tail.mouse && tail.key == slot && (tail.fs & KC_PREVDOWN) != 0 &&
                (tail.fs & KC_KEYUP) == 0 && tail.repeat < 255) {
                tail.repeat++;
                return TRUE;
            }
        }
        systemQueue.push_back(key);
    }
    host::pm::WakeAllQueues();
    return TRUE;
}

LONG WinGetKeyState(HWND hwndDesktop, LONG vkey) {
    if (host::pm::RealHandle(hwndDesktop) != host::pm::Desktop()->hwnd) {
        return 0;
    }
    return host::pm::KeyStateOf(vkey);
}

LONG WinGetPhysKeyState(HWND hwndDesktop, LONG sc) {
    if (host::pm::RealHandle(hwndDesktop) != host::pm::Desktop()->hwnd || sc <= 0 || sc > 0xFF) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(inputLock);
    return injected.down[0x100 + sc] ? 0x8000 : 0;
}

BOOL WinQueryPointerPos(HWND hwndDesktop, PPOINTL pptl) {
    if (host::pm::RealHandle(hwndDesktop) != host::pm::Desktop()->hwnd || pptl == nullptr) {
        return FALSE;
    }
    host::pm::PointerPos(pptl);
    return TRUE;
}

BOOL WinSetPointerPos(HWND hwndDesktop, LONG x, LONG y) {
    if (host::pm::RealHandle(hwndDesktop) != host::pm::Desktop()->hwnd) {
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> guard(inputLock);
        pointer = POINTL{x, y};
        // Unlike HostPmMouse, this queues a move even if the position is unchanged.
        AppendMoveLocked(x, y, host::pm::NowMillis());
    }
    // The pointer is already stored, so if the warp is reported back through HostPmMouse with the
    // same position, no second move is queued.
    if (host::pm::Presenting()) {
        host::pm::PresenterWarpPointer(x, y);
    }
    host::pm::WakeAllQueues();
    return TRUE;
}

} // extern "C"
