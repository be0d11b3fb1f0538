/* Test interface of the headless window layer, for tests only: script the answers of message
 * boxes, see alarms, type keys into the focus window, pump the queue and read a window's text. */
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

/* ---------------------------------------------------------------- window contents */
/* Copies the text of a window (an MLE's with LF line breaks) with a NUL, at most cb bytes in
 * all, and returns its full length; -1 when hwnd is no window. */
LONG HostPmQueryText(HWND hwnd, PCH pchBuffer, LONG cb);

#ifdef __cplusplus
}
#endif

#endif /* OS2PMTEST_H */
