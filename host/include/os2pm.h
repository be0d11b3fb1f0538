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
#define WM_CALCVALIDRECTS 0x0009
#define WM_HITTEST 0x000C
#define WM_SYSCOLORCHANGE 0x002B
#define WM_SYSVALUECHANGED 0x002D
#define WM_INITMENU 0x0033
#define WM_MENUSELECT 0x0034
#define WM_MENUEND 0x0035
#define WM_DRAWITEM 0x0036
#define WM_MEASUREITEM 0x0037
#define WM_CONTROLPOINTER 0x0038
#define WM_UPDATEFRAME 0x0042
#define WM_FOCUSCHANGE 0x0043
#define WM_TRACKFRAME 0x0045
#define WM_MINMAXFRAME 0x0046
#define WM_TRANSLATEACCEL 0x004B
#define WM_QUERYTRACKINFO 0x004C
#define WM_CALCFRAMERECT 0x0053
#define WM_WINDOWPOSCHANGED 0x0055
#define WM_ADJUSTFRAMEPOS 0x0056
/* Background erase of a frame client: mp1 the presentation space, mp2 the RECTL to erase;
 * TRUE asks the frame to fill it with SYSCLR_WINDOW. */
#define WM_ERASEBACKGROUND 0x0057
#define WM_RENDERFMT 0x0060
#define WM_DESTROYCLIPBOARD 0x0064
#define WM_REALIZEPALETTE 0x0069
#define WM_MOUSEMOVE 0x0070
#define WM_BUTTON1DOWN 0x0071
#define WM_BUTTON1UP 0x0072
#define WM_BUTTON1DBLCLK 0x0073
#define WM_BUTTON2DOWN 0x0074
#define WM_BUTTON2UP 0x0075
#define WM_BUTTON2DBLCLK 0x0076
#define WM_BUTTON3DOWN 0x0077
#define WM_BUTTON3UP 0x0078
#define WM_BUTTON3DBLCLK 0x0079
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

#define VK_BUTTON1 0x01
#define VK_BUTTON2 0x02
#define VK_BUTTON3 0x03
#define VK_BREAK 0x04
#define VK_BACKSPACE 0x05
#define VK_TAB 0x06
#define VK_BACKTAB 0x07
#define VK_NEWLINE 0x08
#define VK_SHIFT 0x09
#define VK_CTRL 0x0A
#define VK_ALT 0x0B
#define VK_ALTGRAF 0x0C
#define VK_PAUSE 0x0D
#define VK_CAPSLOCK 0x0E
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
#define VK_PRINTSCRN 0x19
#define VK_INSERT 0x1A
#define VK_DELETE 0x1B
#define VK_SCRLLOCK 0x1C
#define VK_NUMLOCK 0x1D
#define VK_ENTER 0x1E
#define VK_SYSRQ 0x1F
#define VK_F1 0x20
#define VK_F2 0x21
#define VK_F3 0x22
#define VK_F4 0x23
#define VK_F5 0x24
#define VK_F6 0x25
#define VK_F7 0x26
#define VK_F8 0x27
#define VK_F9 0x28
#define VK_F10 0x29
#define VK_F11 0x2A
#define VK_F12 0x2B
#define VK_F13 0x2C
#define VK_F14 0x2D
#define VK_F15 0x2E
#define VK_F16 0x2F
#define VK_F17 0x30
#define VK_F18 0x31
#define VK_F19 0x32
#define VK_F20 0x33
#define VK_F21 0x34
#define VK_F22 0x35
#define VK_F23 0x36
#define VK_F24 0x37
#define VK_ENDDRAG 0x38
#define VK_CLEAR 0x39
#define VK_EREOF 0x3A
#define VK_PA1 0x3B
#define VK_ATTN 0x3C
#define VK_CRSEL 0x3D
#define VK_EXSEL 0x3E
#define VK_COPY 0x3F
#define VK_BLK1 0x40
#define VK_BLK2 0x41

/* ---------------------------------------------------------------- WM_SYSCOMMAND */
#define SC_SIZE 0x8000
#define SC_MOVE 0x8001
#define SC_MINIMIZE 0x8002
#define SC_MAXIMIZE 0x8003
#define SC_CLOSE 0x8004
#define SC_RESTORE 0x8008
#define SC_APPMENU 0x8009
#define SC_SYSMENU 0x800A
#define SC_HIDE 0x8017
#define CMDSRC_PUSHBUTTON 1
#define CMDSRC_MENU 2
#define CMDSRC_ACCELERATOR 3
#define CMDSRC_OTHER 7

/* Mouse messages: mp1 x (low word) and y (high word) in the window; mp2 the hit-test code (low
 * word) and the KC_SHIFT, KC_CTRL, KC_ALT flags held (high word). */
#define HT_NORMAL 0
#define HT_TRANSPARENT (-1)
#define HT_DISCARD (-2)
#define HT_ERROR (-3)

/* WM_FOCUSCHANGE: mp1 the other window, mp2 MPFROM2SHORT (fSetFocus, FC_* flags). */
#define FC_NOSETFOCUS 0x0001
#define FC_NOBRINGTOTOP FC_NOSETFOCUS
#define FC_NOLOSEFOCUS 0x0002
#define FC_NOBRINGTOPFIRSTWINDOW FC_NOLOSEFOCUS
#define FC_NOSETACTIVE 0x0004
#define FC_NOLOSEACTIVE 0x0008
#define FC_NOSETSELECTION 0x0010
#define FC_NOLOSESELECTION 0x0020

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
#define QW_NEXTTOP 6
#define QW_PREVTOP 7
#define QW_FRAMEOWNER 8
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
#define SWP_EXTSTATECHANGE 0x0200
#define SWP_MINIMIZE 0x0400
#define SWP_MAXIMIZE 0x0800
#define SWP_RESTORE 0x1000
#define SWP_FOCUSACTIVATE 0x2000
#define SWP_FOCUSDEACTIVATE 0x4000
#define SWP_NOAUTOCLOSE 0x8000

/* WM_WINDOWPOSCHANGED: mp1 two SWP records, the new position and the old one; mp2 AWP_*. */
#define AWP_MINIMIZED 0x00010000UL
#define AWP_MAXIMIZED 0x00020000UL
#define AWP_RESTORED 0x00040000UL
#define AWP_ACTIVATE 0x00080000UL
#define AWP_DEACTIVATE 0x00100000UL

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
#define FCF_NOMOVEWITHOWNER 0x00002000UL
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
/* The pointer position (screen) of the message the thread dispatched last. */
BOOL WinQueryMsgPos(HAB hab, PPOINTL pptl);

/* Posting from any thread; a NULLHANDLE window posts to the calling thread's queue. */
BOOL WinPostQueueMsg(HMQ hmq, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

/* ---------------------------------------------------------------- timers */
/* A timer of a NULLHANDLE window belongs to the calling thread's queue: idTimer is not used and
 * the result is a new identifier, carried in mp1 of its WM_TIMER messages (hwnd 0); 0 on
 * failure. A window's timer keeps idTimer, its WM_TIMER goes to the window with idTimer in mp1;
 * starting it again restarts it. */
ULONG WinStartTimer(HAB hab, HWND hwnd, ULONG idTimer, ULONG dtTimeout);
BOOL WinStopTimer(HAB hab, HWND hwnd, ULONG idTimer);
/* Milliseconds since an arbitrary start. */
ULONG WinGetCurrentTime(HAB hab);

/* ---------------------------------------------------------------- the mouse pointer */
#define SPTR_ARROW 1
#define SPTR_TEXT 2
#define SPTR_WAIT 3
#define SPTR_SIZE 4
#define SPTR_MOVE 5
#define SPTR_SIZENWSE 6
#define SPTR_SIZENESW 7
#define SPTR_SIZEWE 8
#define SPTR_SIZENS 9
#define SPTR_ILLEGAL 18

HPOINTER WinQuerySysPointer(HWND hwndDesktop, LONG iptr, BOOL fCopy);
BOOL WinSetPointer(HWND hwndDesktop, HPOINTER hptrNew);
HPOINTER WinQueryPointer(HWND hwndDesktop);
/* Each FALSE hides the pointer once more, each TRUE undoes one hide. */
BOOL WinShowPointer(HWND hwndDesktop, BOOL fShow);

/* ---------------------------------------------------------------- the window tree */
typedef LHANDLE HRGN;
#define QWS_FLAGS (-8)
#define FF_FLASHWINDOW 0x0001
#define FF_ACTIVE 0x0002
#define FF_FLASHHILITE 0x0004
#define FF_OWNERHIDDEN 0x0008
#define FF_DLGDISMISSED 0x0010
#define FF_OWNERDISABLED 0x0020
#define FF_SELECTED 0x0040
#define FF_NOACTIVATESWP 0x0080

/* Moves the window under another parent (HWND_DESKTOP, HWND_OBJECT or a window) at the top of
 * its new siblings; fRedraw invalidates what that shows and uncovers. */
BOOL WinSetParent(HWND hwnd, HWND hwndNewParent, BOOL fRedraw);
BOOL WinSetOwner(HWND hwnd, HWND hwndNewOwner);
/* TRUE when hwndParent is hwnd or one of its ancestors. */
BOOL WinIsChild(HWND hwnd, HWND hwndParent);
/* The deepest showing, enabled-or-not window at the point (coordinates of hwndParent) among
 * hwndParent's descendants when fChildren, else among its children; hwndParent itself when
 * none holds the point; NULLHANDLE when the point is outside hwndParent. */
HWND WinWindowFromPoint(HWND hwndParent, PPOINTL pptl, BOOL fChildren);
/* Converts points (or, with 2 of them, a rectangle) from one window's coordinates to
 * another's (HWND_DESKTOP: the screen). */
BOOL WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, PPOINTL prgptl, LONG cwpt);
/* Disabled windows get no mouse or keyboard input; WM_ENABLE tells the change. */
BOOL WinEnableWindow(HWND hwnd, BOOL fEnable);
BOOL WinIsWindowEnabled(HWND hwnd);
/* Sets the bits of flMask in a window word (QWL_STYLE, QWS_FLAGS or a class word) to those of
 * flData. */
BOOL WinSetWindowBits(HWND hwnd, LONG index, ULONG flData, ULONG flMask);
/* Copies the class name ("#1" for frames and so on) with a NUL; returns its length. */
LONG WinQueryClassName(HWND hwnd, LONG cchMax, PCH pch);

/* ---------------------------------------------------------------- frames */
/* Frame rectangle to client rectangle (fClient TRUE) or back, from the frame's FCF flags
 * (through WM_CALCFRAMERECT, mp1 the rectangle, mp2 fClient). */
BOOL WinCalcFrameRect(HWND hwndFrame, PRECTL prcl, BOOL fClient);

/* WM_QUERYTRACKINFO: mp1 the TF_* flags of the move or size, mp2 the record to fill. */
typedef struct _TRACKINFO {
    LONG cxBorder;
    LONG cyBorder;
    LONG cxGrid;
    LONG cyGrid;
    LONG cxKeyboard;
    LONG cyKeyboard;
    RECTL rclTrack;
    RECTL rclBoundary;
    POINTL ptlMinTrackSize;
    POINTL ptlMaxTrackSize;
    ULONG fs;
} TRACKINFO, *PTRACKINFO;
#define TF_LEFT 0x0001
#define TF_TOP 0x0002
#define TF_RIGHT 0x0004
#define TF_BOTTOM 0x0008
#define TF_MOVE 0x000F
#define TF_SETPOINTERPOS 0x0010
#define TF_GRID 0x0020
#define TF_STANDARD 0x0040
#define TF_ALLINBOUNDARY 0x0080
#define TF_VALIDATETRACKRECT 0x0100
#define TF_PARTINBOUNDARY 0x0200

/* ---------------------------------------------------------------- painting */
/* Starts painting the window's update region: the result draws only there (hps when given,
 * else a cached presentation space); *prclPaint gets the region's bounds; the region becomes
 * valid. */
HPS WinBeginPaint(HWND hwnd, HPS hps, PRECTL prclPaint);
BOOL WinEndPaint(HPS hps);
BOOL WinInvalidateRect(HWND hwnd, PRECTL prcl, BOOL fIncludeChildren);
BOOL WinInvalidateRegion(HWND hwnd, HRGN hrgn, BOOL fIncludeChildren);
BOOL WinValidateRect(HWND hwnd, PRECTL prcl, BOOL fIncludeChildren);
BOOL WinValidateRegion(HWND hwnd, HRGN hrgn, BOOL fIncludeChildren);
/* The bounds of the update region; FALSE when it is empty. */
BOOL WinQueryUpdateRect(HWND hwnd, PRECTL prcl);
/* Copies the update region into hrgn: RGN_NULL, RGN_RECT or RGN_COMPLEX; RGN_ERROR. */
LONG WinQueryUpdateRegion(HWND hwnd, HRGN hrgn);
/* Sends WM_PAINT now when the window (or a descendant) has an update region. */
BOOL WinUpdateWindow(HWND hwnd);
#define SW_SCROLLCHILDREN 0x0001
#define SW_INVALIDATERGN 0x0002
/* Moves the pels of prclScroll (NULL: the whole window) by dx, dy, cut to prclClip; the area
 * left uncovered goes to hrgnUpdate and *prclUpdate and, with SW_INVALIDATERGN, into the update
 * region. Returns RGN_NULL, RGN_RECT or RGN_COMPLEX for it. */
LONG WinScrollWindow(HWND hwnd, LONG dx, LONG dy, PRECTL prclScroll, PRECTL prclClip,
                     HRGN hrgnUpdate, PRECTL prclUpdate, ULONG rgfsw);
#define RGN_ERROR 0L
#define RGN_NULL 1L
#define RGN_RECT 2L
#define RGN_COMPLEX 3L

/* ---------------------------------------------------------------- focus and activation */
/* Moves the focus: WM_FOCUSCHANGE to the window losing it and to the one gaining it (each
 * passes it up to its top-level window, which activates or deactivates and sends WM_SETFOCUS);
 * fl holds FC_* flags. */
BOOL WinFocusChange(HWND hwndDesktop, HWND hwndSetFocus, ULONG fl);
HWND WinQueryActiveWindow(HWND hwndDesktop);
/* Activates a top-level window: the focus goes to the window in it that had it last, else to
 * the window itself. */
BOOL WinSetActiveWindow(HWND hwndDesktop, HWND hwnd);

/* ---------------------------------------------------------------- input */
/* 0x8000 while the key (or mouse button) is down; bit 0 toggles with each press of a key. */
LONG WinGetKeyState(HWND hwndDesktop, LONG vkey);
LONG WinGetPhysKeyState(HWND hwndDesktop, LONG sc);
BOOL WinQueryPointerPos(HWND hwndDesktop, PPOINTL pptl);
/* Moves the pointer (screen coordinates) and makes a WM_MOUSEMOVE. */
BOOL WinSetPointerPos(HWND hwndDesktop, LONG x, LONG y);

/* ---------------------------------------------------------------- system values and colours */
#define SV_SWAPBUTTON 0
#define SV_DBLCLKTIME 1
#define SV_CXDBLCLK 2
#define SV_CYDBLCLK 3
#define SV_ALARM 6
#define SV_CURSORRATE 9
#define SV_FIRSTSCROLLRATE 10
#define SV_SCROLLRATE 11
#define SV_CYVSCROLLARROW 24
#define SV_CXHSCROLLARROW 25
#define SV_CXDLGFRAME 28
#define SV_CYDLGFRAME 29
#define SV_CYVSLIDER 31
#define SV_CXHSLIDER 32
#define SV_CXMINMAXBUTTON 33
#define SV_CYMINMAXBUTTON 34
#define SV_CYMENU 35
#define SV_CXFULLSCREEN 36
#define SV_CYFULLSCREEN 37
#define SV_CXICON 38
#define SV_CYICON 39
#define SV_CXPOINTER 40
#define SV_CYPOINTER 41
#define SV_CMOUSEBUTTONS 43
#define SV_MOUSEPRESENT 48

#define SYSCLR_SHADOWHILITEBGND (-50L)
#define SYSCLR_SHADOWHILITEFGND (-49L)
#define SYSCLR_SHADOWTEXT (-48L)
#define SYSCLR_ENTRYFIELD (-47L)
#define SYSCLR_MENUDISABLEDTEXT (-46L)
#define SYSCLR_MENUHILITE (-45L)
#define SYSCLR_MENUHILITEBGND (-44L)
#define SYSCLR_PAGEBACKGROUND (-43L)
#define SYSCLR_FIELDBACKGROUND (-42L)
#define SYSCLR_BUTTONLIGHT (-41L)
#define SYSCLR_BUTTONMIDDLE (-40L)
#define SYSCLR_BUTTONDARK (-39L)
#define SYSCLR_BUTTONDEFAULT (-38L)
#define SYSCLR_TITLEBOTTOM (-37L)
#define SYSCLR_SHADOW (-36L)
#define SYSCLR_ICONTEXT (-35L)
#define SYSCLR_DIALOGBACKGROUND (-34L)
#define SYSCLR_HILITEFOREGROUND (-33L)
#define SYSCLR_HILITEBACKGROUND (-32L)
#define SYSCLR_INACTIVETITLETEXTBGND (-31L)
#define SYSCLR_ACTIVETITLETEXTBGND (-30L)
#define SYSCLR_INACTIVETITLETEXT (-29L)
#define SYSCLR_ACTIVETITLETEXT (-28L)
#define SYSCLR_OUTPUTTEXT (-27L)
#define SYSCLR_WINDOWSTATICTEXT (-26L)
#define SYSCLR_SCROLLBAR (-25L)
#define SYSCLR_BACKGROUND (-24L)
#define SYSCLR_ACTIVETITLE (-23L)
#define SYSCLR_INACTIVETITLE (-22L)
#define SYSCLR_MENU (-21L)
#define SYSCLR_WINDOW (-20L)
#define SYSCLR_WINDOWFRAME (-19L)
#define SYSCLR_MENUTEXT (-18L)
#define SYSCLR_WINDOWTEXT (-17L)
#define SYSCLR_TITLETEXT (-16L)
#define SYSCLR_ACTIVEBORDER (-15L)
#define SYSCLR_INACTIVEBORDER (-14L)
#define SYSCLR_APPWORKSPACE (-13L)
#define SYSCLR_HELPBACKGROUND (-12L)
#define SYSCLR_HELPTEXT (-11L)
#define SYSCLR_HELPHILITE (-10L)
/* A fixed RGB value (red in bits 16-23) for each index -1 to -50; -1 (CLR_ERROR-like) for
 * others. */
LONG WinQuerySysColor(HWND hwndDesktop, LONG clr, LONG lReserved);

#ifdef __cplusplus
}
#endif

#endif /* OS2PM_H */
