/* Presentation Manager interface of the host layer: anchor blocks, message queues, timers,
 * the pointer, and the window core (classes, windows, messages, words, positions, focus). */
#ifndef OS2PM_H
#define OS2PM_H

#include "os2.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------- base types */
typedef ULONG BOOL;
typedef LHANDLE HAB;
typedef LHANDLE HMQ;
typedef LHANDLE HWND;
typedef LHANDLE HPOINTER;
typedef VOID *MPARAM;
typedef VOID *MRESULT;
typedef LHANDLE HDC;
typedef LHANDLE HPS;
typedef LHANDLE HMODULE;
typedef short SHORT;
typedef HWND *PHWND;
typedef UCHAR BYTE;

#define EXPENTRY
typedef MRESULT(EXPENTRY FNWP)(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
typedef FNWP *PFNWP;

#ifndef NULLHANDLE
#define NULLHANDLE ((LHANDLE)0)
#endif

typedef struct _POINTL {
    LONG x;
    LONG y;
} POINTL, *PPOINTL;

typedef struct _QMSG {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
    ULONG time;
    POINTL ptl;
    ULONG reserved;
} QMSG, *PQMSG;

/* ---------------------------------------------------------------- message parameters */
#define MPVOID ((MPARAM)0)
#define MPFROMP(p) ((MPARAM)(p))
#define MPFROMHWND(hwnd) ((MPARAM)(ULONG)(hwnd))
#define MPFROMLONG(l) ((MPARAM)(ULONG)(l))
#define MPFROMSHORT(s) ((MPARAM)(ULONG)(USHORT)(s))
#define MPFROM2SHORT(s1, s2) ((MPARAM)((ULONG)(USHORT)(s1) | ((ULONG)(USHORT)(s2) << 16)))
#define MPFROMCHAR(ch) ((MPARAM)(ULONG)(UCHAR)(ch))
#define MPFROMSH2CH(s, uch1, uch2)                                                             \
    ((MPARAM)((ULONG)(USHORT)(s) | ((ULONG)(UCHAR)(uch1) << 16) | ((ULONG)(UCHAR)(uch2) << 24)))
#define PVOIDFROMMP(mp) ((VOID *)(mp))
#define HWNDFROMMP(mp) ((HWND)(ULONG)(mp))
#define LONGFROMMP(mp) ((ULONG)(mp))
#define SHORT1FROMMP(mp) ((USHORT)(ULONG)(mp))
#define SHORT2FROMMP(mp) ((USHORT)((ULONG)(mp) >> 16))
#define CHAR1FROMMP(mp) ((UCHAR)(ULONG)(mp))
#define CHAR2FROMMP(mp) ((UCHAR)((ULONG)(mp) >> 8))
#define CHAR3FROMMP(mp) ((UCHAR)((ULONG)(mp) >> 16))
#define CHAR4FROMMP(mp) ((UCHAR)((ULONG)(mp) >> 24))
#define MRFROMP(p) ((MRESULT)(p))
#define MRFROMLONG(l) ((MRESULT)(ULONG)(l))
#define MRFROMSHORT(s) ((MRESULT)(ULONG)(USHORT)(s))
#define MRFROM2SHORT(s1, s2) ((MRESULT)((ULONG)(USHORT)(s1) | ((ULONG)(USHORT)(s2) << 16)))
#define LONGFROMMR(mr) ((ULONG)(mr))
#define SHORT1FROMMR(mr) ((USHORT)(ULONG)(mr))
#define SHORT2FROMMR(mr) ((USHORT)((ULONG)(mr) >> 16))
#define PVOIDFROMMR(mr) ((VOID *)(mr))

/* ---------------------------------------------------------------- special windows */
#define HWND_DESKTOP ((HWND)1)
#define HWND_OBJECT ((HWND)2)
#define HWND_TOP ((HWND)3)
#define HWND_BOTTOM ((HWND)4)

/* ---------------------------------------------------------------- window styles */
#define WS_VISIBLE 0x80000000UL
#define WS_DISABLED 0x40000000UL
#define WS_CLIPCHILDREN 0x20000000UL
#define WS_CLIPSIBLINGS 0x10000000UL
#define WS_PARENTCLIP 0x08000000UL
#define WS_SAVEBITS 0x04000000UL
#define WS_SYNCPAINT 0x02000000UL
#define WS_MINIMIZED 0x01000000UL
#define WS_MAXIMIZED 0x00800000UL
#define WS_ANIMATE 0x00400000UL
#define WS_GROUP 0x00010000UL
#define WS_TABSTOP 0x00020000UL
#define WS_MULTISELECT 0x00040000UL

/* ---------------------------------------------------------------- the desktop */
/* The real handle of the desktop window (HWND_DESKTOP stands for it in every call). */
HWND WinQueryDesktopWindow(HAB hab, HDC hdc);
BOOL WinIsWindow(HAB hab, HWND hwnd);

/* ---------------------------------------------------------------- messages */
#define WM_NULL 0x0000
#define WM_TIMER 0x0024
#define WM_QUIT 0x002A

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

/* ---------------------------------------------------------------- anchor blocks and queues */
/* One anchor block per thread; NULLHANDLE when the thread already has one. */
HAB WinInitialize(ULONG flOptions);
BOOL WinTerminate(HAB hab);

/* One message queue per thread, holding up to cmsg posted messages (0: the default of 10). */
HMQ WinCreateMsgQueue(HAB hab, LONG cmsg);
BOOL WinDestroyMsgQueue(HMQ hmq);

/* Waits for a message of the calling thread's queue; FALSE when it is WM_QUIT (or on error).
 * A filter of 0 and 0 takes every message number. */
BOOL WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst,
               ULONG msgFilterLast);
/* Like WinGetMsg without waiting; TRUE when a message was found. */
BOOL WinPeekMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast,
                ULONG fl);
MRESULT WinDispatchMsg(HAB hab, PQMSG pqmsg);

/* Posting from any thread; a NULLHANDLE window posts to the calling thread's queue. */
BOOL WinPostQueueMsg(HMQ hmq, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

/* ---------------------------------------------------------------- timers */
/* A timer of a NULLHANDLE window belongs to the calling thread's queue: idTimer is not used and
 * the result is a new identifier, carried in mp1 of its WM_TIMER messages; 0 on failure. */
ULONG WinStartTimer(HAB hab, HWND hwnd, ULONG idTimer, ULONG dtTimeout);
BOOL WinStopTimer(HAB hab, HWND hwnd, ULONG idTimer);
/* Milliseconds since an arbitrary start. */
ULONG WinGetCurrentTime(HAB hab);

/* ---------------------------------------------------------------- the mouse pointer */
#define SPTR_ARROW 1
#define SPTR_TEXT 2
#define SPTR_WAIT 3

HPOINTER WinQuerySysPointer(HWND hwndDesktop, LONG iptr, BOOL fCopy);
BOOL WinSetPointer(HWND hwndDesktop, HPOINTER hptrNew);
HPOINTER WinQueryPointer(HWND hwndDesktop);
/* Each FALSE hides the pointer once more, each TRUE undoes one hide. */
BOOL WinShowPointer(HWND hwndDesktop, BOOL fShow);

#ifdef __cplusplus
}
#endif

#endif /* OS2PM_H */
