/* Presentation Manager message boxes, the alarm and the mouse capture of the host layer: the
 * few calls that programs use to report errors on the desktop. */
#ifndef OS2PMMSGBOX_H
#define OS2PMMSGBOX_H

#include "os2pm.h"

#ifdef __cplusplus
extern "C" {
#endif


/* Buttons, icons and answers of WinMessageBox. */
#define MB_OK 0x0000
#define MB_OKCANCEL 0x0001
#define MB_YESNO 0x0004
#define MB_ICONQUESTION 0x0010
#define MB_ICONEXCLAMATION 0x0020
#define MB_ICONHAND 0x0040
#define MB_QUERY MB_ICONQUESTION
#define MB_WARNING MB_ICONEXCLAMATION
#define MB_ERROR MB_ICONHAND
#define MBID_OK 1
#define MBID_CANCEL 2
#define MBID_YES 6
#define MBID_NO 7

/* Alarm kinds of WinAlarm. */
#define WA_WARNING 0
#define WA_NOTE 1
#define WA_ERROR 2

/* Shows a modal message box and returns the button chosen. Headless, the title and the text
 * go to standard error and the first button of the style is the answer. */
ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption,
                    ULONG idWindow, ULONG flStyle);
/* Sounds an alarm; headless it does nothing. */
BOOL WinAlarm(HWND hwndDesktop, ULONG rgfType);
/* Gives the mouse capture to a window, or releases it with NULLHANDLE. */
BOOL WinSetCapture(HWND hwndDesktop, HWND hwnd);

#ifdef __cplusplus
}
#endif

#endif /* OS2PMMSGBOX_H */
