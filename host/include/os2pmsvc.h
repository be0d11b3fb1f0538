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

/* ---------------------------------------------------------------- the task list */
typedef LHANDLE HSWITCH;
typedef HSWITCH *PHSWITCH;
#define MAXNAMEL 60
#define SWL_INVISIBLE 0x01
#define SWL_GRAYED 0x02
#define SWL_VISIBLE 0x04
#define SWL_NOTJUMPABLE 0x01
#define SWL_JUMPABLE 0x02

typedef struct _SWCNTRL {
    HWND hwnd;
    HWND hwndIcon;
    LHANDLE hprog;
    PID idProcess;
    ULONG idSession;
    ULONG uchVisibility;
    ULONG fbJump;
    CHAR szSwtitle[MAXNAMEL + 4]; /* at most 63 bytes and a NUL */
    ULONG bProgType;
} SWCNTRL, *PSWCNTRL;

/* An entry per window (a frame made with FCF_TASKLIST has one from its creation until it is
 * destroyed); the title keeps at most 63 bytes. NULLHANDLE when the window already has one or
 * is no window. The other calls answer 0 for success. */
HSWITCH WinAddSwitch(HWND hwnd, PSWCNTRL pswctl);
ULONG WinChangeSwitchEntry(HSWITCH hswitch, PSWCNTRL pswctl);
ULONG WinQuerySwitchEntry(HSWITCH hswitch, PSWCNTRL pswctl);
ULONG WinRemoveSwitchEntry(HSWITCH hswitch);
/* The entry of a window (idProcess not looked at); NULLHANDLE when it has none. */
HSWITCH WinQuerySwitchHandle(HWND hwnd, PID idProcess);

/* The position and size the shell gives a new top-level window: each call cascades one
 * title-bar height down and right of the last, starting again near the top-left corner when
 * the window would leave the screen. 0 for success. */
ULONG WinQueryTaskSizePos(HAB hab, ULONG ulReserved, PSWP pswp);

/* ---------------------------------------------------------------- text cursors */
#define CURSOR_SOLID 0x0000
#define CURSOR_HALFTONE 0x0001
#define CURSOR_FRAME 0x0002
#define CURSOR_FLASH 0x0004
#define CURSOR_SETPOS 0x8000

typedef struct _CURSORINFO {
    HWND hwnd;
    LONG x;
    LONG y;
    LONG cx;
    LONG cy;
    ULONG fs;
    RECTL rclClip;
} CURSORINFO, *PCURSORINFO;

/* One cursor per message queue (a new one replaces the thread's old one), in window
 * coordinates, made hidden; cx or cy 0 takes the border width. CURSOR_SETPOS only moves the
 * existing cursor of the window. prclClip (NULL: the window) clips it. The cursor blinks at the
 * SV_CURSORRATE of the layer's clock and is put over the window's pels only when they are shown
 * (captures, the presenter): drawing and GpiQueryPel never see it. */
BOOL WinCreateCursor(HWND hwnd, LONG x, LONG y, LONG cx, LONG cy, ULONG fs, PRECTL prclClip);
/* Each FALSE hides it once more, each TRUE undoes one hide (a new cursor starts hidden once). */
BOOL WinShowCursor(HWND hwnd, BOOL fShow);
BOOL WinDestroyCursor(HWND hwnd);
/* The calling thread's cursor; FALSE when it has none. */
BOOL WinQueryCursorInfo(HWND hwndDesktop, PCURSORINFO pCursorInfo);

#ifdef __cplusplus
}
#endif

#endif /* OS2PMSVC_H */
