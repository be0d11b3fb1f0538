/* Presentation Manager message boxes, the alarm and the mouse capture of the host layer: the
 * few calls that programs use to report errors on the desktop. */
#ifndef OS2PMMSGBOX_H
#define OS2PMMSGBOX_H

#include "os2pm.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------- message boxes */
/* Button sets (the low four bits of the style). */
#define MB_OK 0x0000
#define MB_OKCANCEL 0x0001
#define MB_RETRYCANCEL 0x0002
#define MB_ABORTRETRYIGNORE 0x0003
#define MB_YESNO 0x0004
#define MB_YESNOCANCEL 0x0005
#define MB_CANCEL 0x0006
#define MB_ENTER 0x0007
#define MB_ENTERCANCEL 0x0008

/* Icons. */
#define MB_NOICON 0x0000
#define MB_CUANOTIFICATION 0x0000
#define MB_ICONQUESTION 0x0010
#define MB_ICONEXCLAMATION 0x0020
#define MB_CUAWARNING 0x0020
#define MB_ICONASTERISK 0x0030
#define MB_ICONHAND 0x0040
#define MB_CUACRITICAL 0x0040
#define MB_QUERY MB_ICONQUESTION
#define MB_WARNING MB_CUAWARNING
#define MB_INFORMATION MB_ICONASTERISK
#define MB_CRITICAL MB_CUACRITICAL
#define MB_ERROR MB_CRITICAL

/* Default button, modality and the rest. */
#define MB_DEFBUTTON1 0x0000
#define MB_DEFBUTTON2 0x0100
#define MB_DEFBUTTON3 0x0200
#define MB_APPLMODAL 0x0000
#define MB_SYSTEMMODAL 0x1000
#define MB_HELP 0x2000
#define MB_MOVEABLE 0x4000
#define MB_NONMODAL 0x8000

/* Answers. */
#define MBID_OK 1
#define MBID_CANCEL 2
#define MBID_ABORT 3
#define MBID_RETRY 4
#define MBID_IGNORE 5
#define MBID_YES 6
#define MBID_NO 7
#define MBID_HELP 8
#define MBID_ENTER 9
#define MBID_ERROR 0xFFFF

/* Shows a modal message box and returns the button chosen. Headless, the title and the text
 * go to standard error and the answer is the default button of the style (or the answer a test
 * scripted, see os2pmtest.h). */
ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption,
                    ULONG idWindow, ULONG flStyle);

/* ---------------------------------------------------------------- alarm */
#define WA_WARNING 0
#define WA_NOTE 1
#define WA_ERROR 2

/* Sounds an alarm of one of the three kinds; headless it is only counted. */
BOOL WinAlarm(HWND hwndDesktop, ULONG rgfType);

/* ---------------------------------------------------------------- mouse capture */
/* Gives the mouse capture to a window, or releases it with NULLHANDLE. */
BOOL WinSetCapture(HWND hwndDesktop, HWND hwnd);
HWND WinQueryCapture(HWND hwndDesktop);

#ifdef __cplusplus
}
#endif

#endif /* OS2PMMSGBOX_H */
