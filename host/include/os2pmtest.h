/* Test interface of the headless window layer, for tests only: script the answers of message
 * boxes and modal loops, see alarms, inject input, pump the queue, run a fake clock, read a
 * window's text and dump the window tree. */
#ifndef OS2PMTEST_H
#define OS2PMTEST_H

#include "os2pm.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------- message boxes and alarms */
/* Queues the answer of the next message box (first scripted, first used); a box without a
 * scripted answer takes its default button. */
VOID HostPmScriptMessageBox(ULONG ulAnswer);
VOID HostPmClearMessageBoxScript(VOID);
/* Copies the text, title and style of the latest message box (any pointer may be NULL) and
 * returns how many boxes were shown so far. */
ULONG HostPmQueryMessageBox(PSZ pszText, ULONG cbText, PSZ pszTitle, ULONG cbTitle,
                            PULONG pflStyle);
/* How many alarms of a kind (WA_WARNING, WA_NOTE, WA_ERROR) sounded so far. */
ULONG HostPmAlarmCount(ULONG rgfType);
/* How many beeps DosBeep made so far; the tone and length of the last (either may be NULL). */
ULONG HostDosBeepCount(PULONG pulFrequency, PULONG pulDuration);

/* ---------------------------------------------------------------- input and the queue */
/* Queues keyboard input for whichever window has the focus when the message is taken from the
 * calling thread's queue: each byte of the text as one WM_CHAR (KC_CHAR); "\n" and "\r" as the
 * Enter key (VK_NEWLINE with the character 13), "\t" as VK_TAB, "\b" as VK_BACKSPACE. */
BOOL HostPmTypeText(PCSZ pszText);
/* Input typed while no window has the focus waits for one. When the environment variable
 * OS2PM_TEST_KEYS is set, its text is typed so into the first queue the process creates. */
/* Queues one WM_CHAR with the given flags, character and virtual key (repeat count 1). */
BOOL HostPmTypeKey(ULONG fs, USHORT chr, USHORT vkey);
/* Dispatches every message of the calling thread's queue that is ready, without waiting, and
 * returns how many; a WM_QUIT stops it and sets *pfQuit (which may be NULL). */
ULONG HostPmPump(PULONG pfQuit);

/* Mouse input at the system queue: the pointer moves to (x, y) on the screen (a WM_MOUSEMOVE,
 * coalesced with one not taken yet) and buttons (bit 0 button 1, bit 1 button 2, bit 2 button 3)
 * that changed make WM_BUTTONnDOWN / WM_BUTTONnUP (or WM_BUTTONnDBLCLK). The messages go to the
 * capture window, else to the deepest visible window under the pointer (a disabled one gets
 * none) of whichever thread owns it, when that thread takes its messages. */
BOOL HostPmMouse(LONG x, LONG y, ULONG flButtons);
/* Key input at the system queue, as a keyboard makes it: a press (fl without KC_KEYUP) or a
 * release (KC_KEYUP) of the virtual key vk (0 for a character key), the character chr it makes
 * with the shift state, and scan code. The host adds KC_VIRTUALKEY, KC_SCANCODE, KC_SHIFT,
 * KC_CTRL, KC_ALT from the keys held, KC_CHAR (not with Ctrl or Alt, nor on release),
 * KC_PREVDOWN (autorepeat and release), KC_LONEKEY, KC_TOGGLE; a press of a key that is down
 * again is an autorepeat (counted into the one not taken yet). Other bits of fl pass through. */
BOOL HostPmKey(USHORT vk, USHORT chr, UCHAR scan, ULONG fl);
/* Activates the top-level window of hwnd as a user's click does: on top, active, with the
 * focus; TRUE when it became the active window. */
BOOL HostPmActivate(HWND hwnd);
/* Dispatches messages, paints and due timers of the calling thread until none is ready; returns
 * how many. A WM_QUIT stops it (and stays taken). */
ULONG HostPmPumpUntilIdle(VOID);

/* ---------------------------------------------------------------- the fake clock */
/* From the first call on, QMSG times, WinGetCurrentTime, timers and the time the interpreter
 * reads follow a fake clock: set to a reading, or moved on by milliseconds. A wait that finds
 * nothing ready but a timer moves it to that timer's time. */
VOID HostPmSetClock(ULONG ulMillis);
VOID HostPmAdvanceClock(ULONG ulMillis);

/* ---------------------------------------------------------------- modal loops */
/* Host modal loops ask fn (kind, window, data) for their answer; FALSE cancels. Without a
 * procedure every loop ends as cancelled at once. HOSTPM_MODAL_TRACK: a keyboard move or size
 * of a frame; data is the RECTL (parent coordinates) to change. */
#define HOSTPM_MODAL_TRACK 1
/* A scroll bar's tracking loop found no input, no timer and nothing else ready (data NULL):
 * TRUE lets it wait on (the procedure queued input), FALSE ends the tracking there. */
#define HOSTPM_MODAL_SCROLLTRACK 2
/* HOSTPM_MODAL_DIALOG: WinProcessDlg found nothing to do; data is the ULONG dismiss value to
 * set (TRUE dismisses with it). */
#define HOSTPM_MODAL_DIALOG 3
typedef BOOL (*PFNHOSTPMMODAL)(ULONG ulKind, HWND hwnd, PVOID pvData);
VOID HostPmOnModal(PFNHOSTPMMODAL pfn);

/* ---------------------------------------------------------------- the window tree */
/* Writes the tree under hwnd (HWND_DESKTOP: every window) as text, one line a window, indented
 * two blanks a level: handle, class, id, rectangle x,y cx x cy, style, "text"; then a line
 * "focus <h> active <h> capture <h>". Copies at most cb bytes with a NUL and returns the full
 * length. */
LONG HostPmDumpTree(HWND hwnd, PCH pchBuffer, LONG cb);

/* ---------------------------------------------------------------- window contents */
/* Copies the text of a window (an MLE's with LF line breaks) with a NUL, at most cb bytes in
 * all, and returns its full length; -1 when hwnd is no window. */
LONG HostPmQueryText(HWND hwnd, PCH pchBuffer, LONG cb);

/* ---------------------------------------------------------------- the display */
/* With windows shown on an X display: carries out what the display asked of the calling
 * thread's windows and waits until everything drawn so far is on the server and every event the
 * server made before it has reached the system queue. Without a display it does nothing. */
VOID HostPmPresenterSync(VOID);

/* ---------------------------------------------------------------- dialogs */
/* Queues the answer of the next file dialog: a full file name, or NULL for Cancel. */
VOID HostPmScriptFileDialog(PCSZ pszPath);
/* Queues a failure of the next file dialog with an FDS_ERR_* code. */
VOID HostPmScriptFileDialogError(LONG lSRC);
/* Copies the full-file field, the title and the flags the latest file dialog was given (any
 * pointer may be NULL) and returns how many file dialogs ran so far. */
ULONG HostPmQueryFileDialog(PSZ pszFullFile, ULONG cbFullFile, PSZ pszTitle, ULONG cbTitle,
                            PULONG pfl);
/* TRUE: message boxes and file dialogs run as real dialogs of host controls, worked by the
 * input tests inject, as they do when a presenter shows the screen. */
VOID HostPmUseDialogs(BOOL fUse);

/* ---------------------------------------------------------------- the clipboard */
/* Copy and paste as another program would: HostPmClipboardSetText opens the clipboard (waiting
 * for it), empties it (WM_DESTROYCLIPBOARD to the owner), places the text as CF_TEXT without
 * owner and closes it; HostPmClipboardText copies the CF_TEXT text (rendered by the owner when
 * it was offered) with a NUL, at most cb bytes, and returns its full length, -1 when there is
 * none. */
BOOL HostPmClipboardSetText(PCSZ pszText);
LONG HostPmClipboardText(PCH pchBuffer, LONG cb);

#ifdef __cplusplus
}
#endif

#endif /* OS2PMTEST_H */
