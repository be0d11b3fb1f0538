/* Presentation Manager dialogs of the host layer: dialog templates in a module's resources,
 * loading and running dialogs, the default dialog procedure, and the file dialog. */
#ifndef OS2PMDLG_H
#define OS2PMDLG_H

#include "os2pm.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------- dialog results and messages */
#define DID_OK 1
#define DID_CANCEL 2
#define DID_ERROR 0xFFFF
/* Sent to the dialog procedure before the dialog shows: mp1 the window that will get the
 * focus, mp2 the creation parameters; TRUE when the procedure set the focus itself. */
#define WM_INITDLG 0x003B

/* Frame styles of a dialog's frame item. */
#define FS_DLGBORDER 0x00000080UL
#define FS_BORDER 0x00000100UL
#define FS_SIZEBORDER 0x00000800UL

/* ---------------------------------------------------------------- templates */
/* A dialog template is the resource RT_DIALOG of a module (os2res.h); its bytes are one
 * DLGTEMPLATE. Items are in pre-order: item 0 is the dialog's frame, each item's cChildren
 * following items (with their own children) are its children. Positions and sizes are dialog
 * units of the default font: x and cx in quarters of its average character width, y and cy in
 * eighths of its height; a child's x, y are from its parent's lower-left corner. pszClass is a
 * class name or a WC_* word; the frame item's pCtlData, when given, points to its FCF_* flags. */
typedef struct _DLGTITEM {
    PCSZ pszClass;
    PCSZ pszText;
    ULONG flStyle;
    SHORT x;
    SHORT y;
    SHORT cx;
    SHORT cy;
    USHORT id;
    USHORT cChildren;
    PVOID pCtlData;
} DLGTITEM, *PDLGTITEM;

typedef struct _DLGTEMPLATE {
    ULONG cItems;
    ULONG iItemFocus; /* the item that gets the focus; 0: the first with WS_TABSTOP */
    const DLGTITEM *adlgti;
} DLGTEMPLATE, *PDLGTEMPLATE;

/* Converts points (or, with 2, a rectangle) between dialog units and pels (fCalcWindowCoords
 * TRUE: units to pels). */
BOOL WinMapDlgPoints(HWND hwndDlg, PPOINTL prgwptl, ULONG cwpt, BOOL fCalcWindowCoords);

/* ---------------------------------------------------------------- running dialogs */
/* Makes the dialog idDlg of module hmod (NULLHANDLE: the program) with pfnDlgProc as its
 * procedure (NULL: WinDefDlgProc), sends WM_INITDLG and shows it when its style is visible;
 * NULLHANDLE when the template is missing or bad or the frame cannot be made. */
HWND WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg,
                PVOID pCreateParams);
/* Shows and activates the dialog, disables its owner and dispatches the caller's messages
 * until WinDismissDlg; then enables the owner and returns the dismiss value. A dialog still
 * marked FF_DLGDISMISSED (QWS_FLAGS) returns its last value at once. Headless, a loop that
 * finds nothing to do asks the modal procedure (HOSTPM_MODAL_DIALOG, data the ULONG result):
 * FALSE or no procedure dismisses with DID_CANCEL. */
ULONG WinProcessDlg(HWND hwndDlg);
/* Hides the dialog, sets FF_DLGDISMISSED (it stays until cleared) and ends its WinProcessDlg. */
BOOL WinDismissDlg(HWND hwndDlg, ULONG usResult);
/* WinLoadDlg, WinProcessDlg and WinDestroyWindow; DID_ERROR when the dialog cannot be made. */
ULONG WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg,
                PVOID pCreateParams);
/* Default processing: WM_COMMAND dismisses with its id; Esc is WM_COMMAND DID_CANCEL; Enter is
 * the command of the push button with the focus, else of the default one (BS_DEFAULT), else
 * DID_OK; Tab and Shift+Tab move the focus among the WS_TABSTOP items in the order they were
 * made; a character that no item took presses the push button it is the mnemonic ("~") of, or
 * gives another button with it the focus; WM_CLOSE is DID_CANCEL; the rest goes to the frame. */
MRESULT EXPENTRY WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);
/* Items of a dialog (found with WinWindowFromID). */
BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText);
ULONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG lMaxText, PSZ pszText);
MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2);

/* ---------------------------------------------------------------- entry fields (WC_ENTRYFIELD) */
/* One line of text (the window text) edited at an insertion point: characters, Backspace,
 * Delete, Left, Right, Home, End; other keys go to the owner. WM_CONTROL tells the owner
 * MPFROM2SHORT (id, EN_*), mp2 the field. */
#define ES_LEFT 0x00000000UL
#define ES_AUTOSCROLL 0x00000004UL
#define ES_MARGIN 0x00000008UL
#define EN_SETFOCUS 0x0001
#define EN_KILLFOCUS 0x0002
#define EN_CHANGE 0x0004
#define EM_QUERYCHANGED 0x0140
/* mp1 the maximum length of the text (the default is 32). */
#define EM_SETTEXTLIMIT 0x0143

/* ---------------------------------------------------------------- list boxes (WC_LISTBOX) */
/* A list of text items with at most one selected; Up, Down, Home and End move the selection,
 * Enter and a double click tell LN_ENTER. WM_CONTROL tells the owner MPFROM2SHORT (id, LN_*),
 * mp2 the list box. */
#define LS_NOADJUSTPOS 0x00000004UL
#define LN_SELECT 1
#define LN_SETFOCUS 2
#define LN_KILLFOCUS 3
#define LN_SCROLL 4
#define LN_ENTER 5
#define LIT_END (-1)
#define LIT_SORTASCENDING (-2)
#define LIT_NONE (-1)
#define LIT_FIRST (-1)
#define LIT_ERROR (-3)
#define LM_QUERYITEMCOUNT 0x0160
/* mp1 the index (or LIT_END, LIT_SORTASCENDING), mp2 the text; the item's index. */
#define LM_INSERTITEM 0x0161
#define LM_SETTOPINDEX 0x0162
/* mp1 the index; the items left. */
#define LM_DELETEITEM 0x0163
/* mp1 the index (LIT_NONE: none), mp2 TRUE to select. */
#define LM_SELECTITEM 0x0164
/* The selected index or LIT_NONE. */
#define LM_QUERYSELECTION 0x0165
#define LM_QUERYITEMTEXTLENGTH 0x0167
/* mp1 MPFROM2SHORT (index, buffer size), mp2 the buffer; the length copied. */
#define LM_QUERYITEMTEXT 0x0168
#define LM_QUERYTOPINDEX 0x016D
#define LM_DELETEALL 0x016E

/* ---------------------------------------------------------------- the file dialog */
/* Items of the file dialog. */
#define DID_FILE_DIALOG 256
#define DID_FILENAME_TXT 257
#define DID_FILENAME_ED 258
#define DID_DIRECTORY_TXT 261
#define DID_DIRECTORY_LB 263
#define DID_FILES_LB 264
#define DID_FILES_TXT 265
#define CCHMAXPATH 260
#define FDS_CENTER 0x00000001UL
#define FDS_CUSTOM 0x00000002UL
#define FDS_FILTERUNION 0x00000004UL
#define FDS_HELPBUTTON 0x00000008UL
#define FDS_APPLYBUTTON 0x00000010UL
#define FDS_PRELOAD_VOLINFO 0x00000020UL
#define FDS_MODELESS 0x00000040UL
#define FDS_INCLUDE_EAS 0x00000080UL
#define FDS_OPEN_DIALOG 0x00000100UL
#define FDS_SAVEAS_DIALOG 0x00000200UL
#define FDS_MULTIPLESEL 0x00000400UL
#define FDS_ENABLEFILELB 0x00000800UL

#define FDS_SUCCESSFUL 0
#define FDS_ERR_DEALLOCATE_MEMORY 1
#define FDS_ERR_FILTER_TRUNC 2
#define FDS_ERR_INVALID_DIALOG 3
#define FDS_ERR_INVALID_DRIVE 4
#define FDS_ERR_INVALID_FILTER 5
#define FDS_ERR_INVALID_PATHFILE 6
#define FDS_ERR_OUT_OF_MEMORY 7
#define FDS_ERR_PATH_TOO_LONG 8
#define FDS_ERR_TOO_MANY_FILE_TYPES 9
#define FDS_ERR_INVALID_VERSION 10
#define FDS_ERR_INVALID_CUSTOM_HANDLE 11
#define FDS_ERR_DIALOG_LOAD_ERROR 12
#define FDS_ERR_DRIVE_ERROR 13

typedef PSZ APSZ[1];
typedef APSZ *PAPSZ;

typedef struct _FILEDLG {
    ULONG cbSize;
    ULONG fl;
    ULONG ulUser;
    LONG lReturn;
    LONG lSRC;
    PSZ pszTitle;
    PSZ pszOKButton;
    PFNWP pfnDlgProc;
    PSZ pszIType;
    PAPSZ papszITypeList;
    PSZ pszIDrive;
    PAPSZ papszIDriveList;
    HMODULE hMod;
    CHAR szFullFile[CCHMAXPATH];
    PAPSZ papszFQFilename;
    ULONG ulFQFCount;
    USHORT usDlgId;
    SHORT x;
    SHORT y;
    SHORT sEAType;
} FILEDLG, *PFILEDLG;

/* The file dialog. szFullFile holds the filter on entry (patterns separated by ";"), or an
 * initial file name, either behind the directory to start in ("C:\dir\*.c;*.h"), and the
 * chosen file on DID_OK (lReturn); lSRC an FDS_ERR_* code. A field of 260 bytes without a NUL,
 * or a chosen name that does not fit, gives FDS_ERR_PATH_TOO_LONG. Headless, the answer is the
 * next one scripted with HostPmScriptFileDialog; without one the dialog is cancelled and says
 * so on standard error. Returns TRUE (as a handle) when the dialog ran, NULLHANDLE on error. */
HWND WinFileDlg(HWND hwndParent, HWND hwndOwner, PFILEDLG pfild);

#ifdef __cplusplus
}
#endif

#endif /* OS2PMDLG_H */
