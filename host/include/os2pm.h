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
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_ENABLE 0x0004
#define WM_SHOW 0x0005
#define WM_MOVE 0x0006
#define WM_SIZE 0x0007
#define WM_ADJUSTWINDOWPOS 0x0008
#define WM_SETWINDOWPARAMS 0x000A
#define WM_QUERYWINDOWPARAMS 0x000B
#define WM_ACTIVATE 0x000D
#define WM_SETFOCUS 0x000F
#define WM_COMMAND 0x0020
#define WM_SYSCOMMAND 0x0021
#define WM_HELP 0x0022
#define WM_PAINT 0x0023
#define WM_TIMER 0x0024
#define WM_CLOSE 0x0029
#define WM_QUIT 0x002A
#define WM_PRESPARAMCHANGED 0x002F
#define WM_CONTROL 0x0030
#define WM_VSCROLL 0x0031
#define WM_HSCROLL 0x0032
#define WM_MOUSEMOVE 0x0070
#define WM_BUTTON1DOWN 0x0071
#define WM_BUTTON1UP 0x0072
#define WM_CHAR 0x007A
#define WM_USER 0x1000

/* ---------------------------------------------------------------- WM_CHAR */
/* mp1: flags (low 16 bits), repeat count (bits 16-23), scan code (bits 24-31);
 * mp2: character (low 16 bits), virtual key (high 16 bits). */
#define KC_NONE 0x0000
#define KC_CHAR 0x0001
#define KC_VIRTUALKEY 0x0002
#define KC_SCANCODE 0x0004
#define KC_SHIFT 0x0008
#define KC_CTRL 0x0010
#define KC_ALT 0x0020
#define KC_KEYUP 0x0040
#define KC_PREVDOWN 0x0080
#define KC_LONEKEY 0x0100
#define KC_DEADKEY 0x0200
#define KC_COMPOSITE 0x0400
#define KC_INVALIDCOMP 0x0800
#define KC_TOGGLE 0x1000
#define KC_INVALIDCHAR 0x2000

#define VK_BREAK 0x04
#define VK_BACKSPACE 0x05
#define VK_TAB 0x06
#define VK_BACKTAB 0x07
#define VK_NEWLINE 0x08
#define VK_SHIFT 0x09
#define VK_CTRL 0x0A
#define VK_ALT 0x0B
#define VK_ESC 0x0F
#define VK_SPACE 0x10
#define VK_PAGEUP 0x11
#define VK_PAGEDOWN 0x12
#define VK_END 0x13
#define VK_HOME 0x14
#define VK_LEFT 0x15
#define VK_UP 0x16
#define VK_RIGHT 0x17
#define VK_DOWN 0x18
#define VK_INSERT 0x1A
#define VK_DELETE 0x1B
#define VK_ENTER 0x1E

/* ---------------------------------------------------------------- WM_SYSCOMMAND */
#define SC_CLOSE 0x8004
#define CMDSRC_PUSHBUTTON 1
#define CMDSRC_MENU 2

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

/* ---------------------------------------------------------------- classes and windows */
#define CS_MOVENOTIFY 0x00000001UL
#define CS_SIZEREDRAW 0x00000004UL
#define CS_HITTEST 0x00000008UL
#define CS_PUBLIC 0x00000010UL
#define CS_FRAME 0x00000020UL
#define CS_CLIPSIBLINGS 0x10000000UL
#define CS_CLIPCHILDREN 0x20000000UL

/* Built-in classes. */
#define WC_FRAME ((PSZ)0xFFFF0001UL)
#define WC_COMBOBOX ((PSZ)0xFFFF0002UL)
#define WC_BUTTON ((PSZ)0xFFFF0003UL)
#define WC_MENU ((PSZ)0xFFFF0004UL)
#define WC_STATIC ((PSZ)0xFFFF0005UL)
#define WC_ENTRYFIELD ((PSZ)0xFFFF0006UL)
#define WC_LISTBOX ((PSZ)0xFFFF0007UL)
#define WC_SCROLLBAR ((PSZ)0xFFFF0008UL)
#define WC_TITLEBAR ((PSZ)0xFFFF0009UL)
#define WC_MLE ((PSZ)0xFFFF000AUL)

typedef struct _CREATESTRUCT {
    PVOID pPresParams;
    PVOID pCtlData;
    ULONG id;
    HWND hwndInsertBehind;
    HWND hwndOwner;
    LONG cy;
    LONG cx;
    LONG y;
    LONG x;
    ULONG flStyle;
    PSZ pszText;
    PSZ pszClass;
    HWND hwndParent;
} CREATESTRUCT, *PCREATESTRUCT;

/* Registers (or registers again) a class of the calling process; cbWindowData bytes of window
 * words follow the reserved ones in every window of the class. */
BOOL WinRegisterClass(HAB hab, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle,
                      ULONG cbWindowData);

/* Creates a window: WM_CREATE (a non-zero answer cancels the creation), then WM_SIZE when
 * the size is not empty, then WM_SHOW when the style is visible. */
HWND WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x,
                     LONG y, LONG cx, LONG cy, HWND hwndOwner, HWND hwndInsertBehind, ULONG id,
                     PVOID pCtlData, PVOID pPresParams);
/* Sends WM_DESTROY to the window and then to its descendants, parents first, and removes
 * them; the focus and capture they held are released. */
BOOL WinDestroyWindow(HWND hwnd);

/* Window relations of WinQueryWindow. */
#define QW_NEXT 0
#define QW_PREV 1
#define QW_TOP 2
#define QW_BOTTOM 3
#define QW_OWNER 4
#define QW_PARENT 5
HWND WinQueryWindow(HWND hwnd, LONG cmd);
HWND WinWindowFromID(HWND hwndParent, ULONG id);
HAB WinQueryAnchorBlock(HWND hwnd);

/* ---------------------------------------------------------------- sending and procedures */
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
/* Replaces the window's procedure and returns the one it had. */
PFNWP WinSubclassWindow(HWND hwnd, PFNWP pfnwp);

/* ---------------------------------------------------------------- window words */
/* Reserved words at negative indices; a class's own words start at 0 and are addressed by
 * byte offset. */
#define QWS_USER 0
#define QWS_ID (-1)
#define QWL_USER 0
#define QWL_STYLE (-2)
#define QWP_PFNWP (-3)
#define QWL_HMQ (-4)
BOOL WinSetWindowULong(HWND hwnd, LONG index, ULONG ul);
ULONG WinQueryWindowULong(HWND hwnd, LONG index);
BOOL WinSetWindowUShort(HWND hwnd, LONG index, USHORT us);
USHORT WinQueryWindowUShort(HWND hwnd, LONG index);
BOOL WinSetWindowPtr(HWND hwnd, LONG index, PVOID p);
PVOID WinQueryWindowPtr(HWND hwnd, LONG index);

/* ---------------------------------------------------------------- window text */
typedef struct _WNDPARAMS {
    ULONG fsStatus;
    ULONG cchText;
    PSZ pszText;
    ULONG cbPresParams;
    PVOID pPresParams;
    ULONG cbCtlData;
    PVOID pCtlData;
} WNDPARAMS, *PWNDPARAMS;
#define WPM_TEXT 0x0001
#define WPM_CTLDATA 0x0002
#define WPM_PRESPARAMS 0x0004
#define WPM_CCHTEXT 0x0008
#define WPM_CBCTLDATA 0x0010
#define WPM_CBPRESPARAMS 0x0020

BOOL WinSetWindowText(HWND hwnd, PCSZ pszText);
/* Copies at most cchBufferMax - 1 bytes and a NUL; returns the number copied. */
LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCH pchBuffer);
LONG WinQueryWindowTextLength(HWND hwnd);

/* ---------------------------------------------------------------- positions and z-order */
typedef struct _RECTL {
    LONG xLeft;
    LONG yBottom;
    LONG xRight;
    LONG yTop;
} RECTL, *PRECTL;

typedef struct _SWP {
    ULONG fl;
    LONG cy;
    LONG cx;
    LONG y;
    LONG x;
    HWND hwndInsertBehind;
    HWND hwnd;
    ULONG ulReserved1;
    ULONG ulReserved2;
} SWP, *PSWP;

#define SWP_SIZE 0x0001
#define SWP_MOVE 0x0002
#define SWP_ZORDER 0x0004
#define SWP_SHOW 0x0008
#define SWP_HIDE 0x0010
#define SWP_NOREDRAW 0x0020
#define SWP_NOADJUST 0x0040
#define SWP_ACTIVATE 0x0080
#define SWP_DEACTIVATE 0x0100

/* WM_SIZE carries the old size in mp1 and the new one in mp2 (MPFROM2SHORT (cx, cy)); WM_SHOW
 * carries TRUE or FALSE; SWP_ACTIVATE gives a frame the focus. */
BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy,
                     ULONG fl);
BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp);
/* The window's rectangle in its own coordinates. */
BOOL WinQueryWindowRect(HWND hwnd, PRECTL prclDest);
BOOL WinShowWindow(HWND hwnd, BOOL fShow);
/* TRUE when the window and all its ancestors are visible. */
BOOL WinIsWindowVisible(HWND hwnd);

/* ---------------------------------------------------------------- focus */
/* WM_SETFOCUS goes first to the window losing the focus (mp1 the new one, mp2 FALSE), then to
 * the one gaining it (mp1 the old one, mp2 TRUE). */
BOOL WinSetFocus(HWND hwndDesktop, HWND hwndSetFocus);
HWND WinQueryFocus(HWND hwndDesktop);

/* ---------------------------------------------------------------- system values */
#define SV_CXSIZEBORDER 4
#define SV_CYSIZEBORDER 5
#define SV_CXSCREEN 20
#define SV_CYSCREEN 21
#define SV_CXVSCROLL 22
#define SV_CYHSCROLL 23
#define SV_CXBORDER 26
#define SV_CYBORDER 27
#define SV_CYTITLEBAR 30
/* The values of the headless screen; 0 for values it does not have. */
LONG WinQuerySysValue(HWND hwndDesktop, LONG iSysValue);

/* ---------------------------------------------------------------- presentation parameters */
#define PP_FOREGROUNDCOLOR 1
#define PP_FOREGROUNDCOLORINDEX 2
#define PP_BACKGROUNDCOLOR 3
#define PP_BACKGROUNDCOLORINDEX 4
#define PP_FONTNAMESIZE 15
#define QPF_NOINHERIT 0x0001
/* Sets a parameter of the window and sends it WM_PRESPARAMCHANGED (mp1 the parameter). */
BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG cbParam, PVOID pbParam);
/* The first of id1 and id2 found on the window or, without QPF_NOINHERIT, on its nearest
 * ancestor; copies at most cbBuf bytes and returns how many, 0 when none was found. */
ULONG WinQueryPresParam(HWND hwnd, ULONG id1, ULONG id2, PULONG pulId, ULONG cbBuf,
                        PVOID pbBuf, ULONG fs);
BOOL WinRemovePresParam(HWND hwnd, ULONG id);

/* ---------------------------------------------------------------- presentation spaces */
/* A cached presentation space of a window (HWND_DESKTOP: the desktop's). */
HPS WinGetPS(HWND hwnd);
BOOL WinReleasePS(HPS hps);

/* ---------------------------------------------------------------- frame windows */
#define FCF_TITLEBAR 0x00000001UL
#define FCF_SYSMENU 0x00000002UL
#define FCF_MENU 0x00000004UL
#define FCF_SIZEBORDER 0x00000008UL
#define FCF_MINBUTTON 0x00000010UL
#define FCF_MAXBUTTON 0x00000020UL
#define FCF_MINMAX 0x00000030UL
#define FCF_VERTSCROLL 0x00000040UL
#define FCF_HORZSCROLL 0x00000080UL
#define FCF_DLGBORDER 0x00000100UL
#define FCF_BORDER 0x00000200UL
#define FCF_SHELLPOSITION 0x00000400UL
#define FCF_TASKLIST 0x00000800UL
#define FCF_NOBYTEALIGN 0x00001000UL
#define FCF_ICON 0x00004000UL
#define FCF_ACCELTABLE 0x00008000UL
#define FCF_STANDARD 0x0000CC3FUL

#define FID_SYSMENU 0x8002
#define FID_TITLEBAR 0x8003
#define FID_MINMAX 0x8004
#define FID_MENU 0x8005
#define FID_VERTSCROLL 0x8006
#define FID_HORZSCROLL 0x8007
#define FID_CLIENT 0x8008

/* Control data of a frame window made with WinCreateWindow. */
typedef struct _FRAMECDATA {
    USHORT cb;
    ULONG flCreateFlags;
    USHORT hmodResources;
    USHORT idResources;
} FRAMECDATA, *PFRAMECDATA;

/* Creates a frame of the class WC_FRAME with the window text pszTitle and, when a client class
 * is named, its client window (id FID_CLIENT, owner and parent the frame), which it keeps
 * inside its borders and title bar; the client is visible with its frame. A frame with
 * WS_VISIBLE is shown and activated once its client exists; NULLHANDLE when the client fails. */
HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags,
                        PCSZ pszClientClass, PCSZ pszTitle, ULONG styleClient, HMODULE hmod,
                        ULONG idResources, PHWND phwndClient);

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
