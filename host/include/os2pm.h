/* Presentation Manager interface of the host layer, first stage: anchor blocks, message
 * queues, posting and retrieving messages across threads, queue timers and the pointer. */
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

#define HWND_DESKTOP ((HWND)1)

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
