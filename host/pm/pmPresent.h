// The window layer's narrow hooks into the display presenter: each is a relaxed test of one flag
// while no display is used, so the headless path does no more work than before.
#ifndef HOST_PM_PRESENT_H
#define HOST_PM_PRESENT_H

#include "os2pm.h"

#include <atomic>
#include <string>

namespace host {
namespace pm {

// Set once the presenter runs on a display.
extern std::atomic<bool> presenting;
inline bool Presenting() { return presenting.load(std::memory_order_relaxed); }

// Starts the presenter when a display is to be used (once; later calls do nothing). Gives the
// display's screen size through *cx, *cy and true when it runs.
bool PresenterStart(LONG *cx, LONG *cy);
// A thread of queue hmq is about to block waiting for a message: what was drawn goes to the
// display, and what the display asked of this thread's windows is carried out here.
void PresenterBeforeWait(HMQ hmq);
// WinSetPointerPos moved the pointer; WinAlarm sounded; the pointer's shape or visibility
// changed.
void PresenterWarpPointer(LONG x, LONG y);
void PresenterBell();
void PresenterPointerChanged(HPOINTER hptr, bool shown);
// The clipboard closed after a change: its text (process code page) is what the display's
// other programs paste; hasText is false when it holds none.
void PresenterClipboardSet(bool hasText, const std::string &text);
// While another program of the display holds its clipboard: 1 with that program's text in the
// process code page (waiting at most 2 seconds for it), -1 when it gave none in time; 0 when no
// other program holds it.
int PresenterClipboardForeign(std::string *text);
// Called by the presenter when another program of the display took its clipboard from PM: the
// PM owner is told as when a program empties the clipboard (WM_DESTROYCLIPBOARD, posted, so that
// the presenter never waits for the owner's thread) and is owner no more.
void ClipboardTakenOnDisplay();

// The presenter lives in a library of its own (libos2x11.so beside this one), loaded by the
// first PresenterStart when a display is to be used, so that headless programs never load it
// or the display libraries. It hands over its calls through this record.
struct PresenterCalls {
    bool (*start)(LONG *cx, LONG *cy);
    void (*beforeWait)(HMQ hmq);
    void (*warpPointer)(LONG x, LONG y);
    void (*bell)();
    void (*pointerChanged)(HPOINTER hptr, bool shown);
    void (*clipboardSet)(bool hasText, const std::string &text);
    int (*clipboardForeign)(std::string *text);
    void (*sync)();
};
#define HOST_PM_PRESENTER_LIBRARY "libos2x11.so"
#define HOST_PM_PRESENTER_ENTRY "HostX11PresenterCalls"

} // namespace pm
} // namespace host

#endif
