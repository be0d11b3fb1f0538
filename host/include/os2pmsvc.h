/* Presentation Manager services of the host layer: the clipboard, the task list, text cursors
 * and the shell's placement of new windows. */
#ifndef OS2PMSVC_H
#define OS2PMSVC_H

#include "os2pm.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------- the clipboard */
#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_DSPTEXT 3
#define CF_DSPBITMAP 4
#define CF_METAFILE 5
#define CF_DSPMETAFILE 6
#define CF_PALETTE 9

#define CFI_OWNERFREE 0x0001
#define CFI_OWNERDISPLAY 0x0002
#define CFI_HANDLE 0x0200
#define CFI_POINTER 0x0400

/* One thread of the process holds the clipboard open at a time; opening waits (serving messages
 * sent to the caller) while another thread holds it. Opening it again in the holding thread
 * succeeds. */
BOOL WinOpenClipbrd(HAB hab);
BOOL WinCloseClipbrd(HAB hab);
/* Sends WM_DESTROYCLIPBOARD to the owner (the caller's own window included) before returning,
 * frees every format's data and leaves the clipboard without owner. The clipboard must be open
 * in the calling thread. */
BOOL WinEmptyClipbrd(HAB hab);
/* Puts data of a format on the open clipboard. With CFI_POINTER ulData is the address of
 * giveable shared memory (DosAllocSharedMem), which then belongs to the clipboard; 0 offers
 * the format for delayed rendering: the first reader's WinQueryClipbrdData sends the owner
 * WM_RENDERFMT (mp1 the format), which answers with WinSetClipbrdData. */
BOOL WinSetClipbrdData(HAB hab, ULONG ulData, ULONG fmt, ULONG rgfFmtInfo);
/* The data of a format on the open clipboard; 0 when there is none. */
ULONG WinQueryClipbrdData(HAB hab, ULONG fmt);
/* TRUE when the format is on the clipboard; *prgfFmtInfo gets its CFI_* flags. */
BOOL WinQueryClipbrdFmtInfo(HAB hab, ULONG fmt, PULONG prgfFmtInfo);
/* The formats in order of placing: 0 starts, each call gives the next, 0 at the end. */
ULONG WinEnumClipbrdFmts(HAB hab, ULONG fmt);
/* Makes a window (NULLHANDLE: none) the owner. Giving up the ownership (NULLHANDLE) is one
 * atomic store, safe in a signal handler whatever the other threads hold. */
BOOL WinSetClipbrdOwner(HAB hab, HWND hwnd);
HWND WinQueryClipbrdOwner(HAB hab);

#ifdef __cplusplus
}
#endif

#endif /* OS2PMSVC_H */
