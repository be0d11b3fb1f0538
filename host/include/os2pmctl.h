/* Built-in controls of the window layer: static texts, buttons, scroll bars and menus, with
 * their styles, messages, notifications and records; menu creation and popup menus. */
#ifndef OS2PMCTL_H
#define OS2PMCTL_H

#include "os2pm.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------- text drawing flags */
#define DT_LEFT 0x0000
#define DT_QUERYEXTENT 0x0002
#define DT_UNDERSCORE 0x0010
#define DT_STRIKEOUT 0x0020
#define DT_TEXTATTRS 0x0040
#define DT_EXTERNALLEADING 0x0080
#define DT_CENTER 0x0100
#define DT_RIGHT 0x0200
#define DT_TOP 0x0000
#define DT_VCENTER 0x0400
#define DT_BOTTOM 0x0800
#define DT_HALFTONE 0x1000
#define DT_MNEMONIC 0x2000
#define DT_WORDBREAK 0x4000
#define DT_ERASERECT 0x8000

/* ---------------------------------------------------------------- static controls (WC_STATIC) */
/* The low 7 bits of the style pick the kind; DT_* bits align SS_TEXT. */
#define SS_TEXT 0x0001L
#define SS_GROUPBOX 0x0002L
#define SS_ICON 0x0003L
#define SS_BITMAP 0x0004L
#define SS_FGNDRECT 0x0005L
#define SS_HALFTONERECT 0x0006L
#define SS_BKGNDRECT 0x0007L
#define SS_FGNDFRAME 0x0008L
#define SS_HALFTONEFRAME 0x0009L
#define SS_BKGNDFRAME 0x000AL
#define SS_SYSICON 0x000BL
#define SS_AUTOSIZE 0x0040L
#define SM_SETHANDLE 0x0100
#define SM_QUERYHANDLE 0x0101

/* ---------------------------------------------------------------- buttons (WC_BUTTON) */
#define BS_PUSHBUTTON 0L
#define BS_CHECKBOX 1L
#define BS_AUTOCHECKBOX 2L
#define BS_RADIOBUTTON 3L
#define BS_AUTORADIOBUTTON 4L
#define BS_3STATE 5L
#define BS_AUTO3STATE 6L
#define BS_USERBUTTON 7L
#define BS_PRIMARYSTYLES 0x000FL
#define BS_HELP 0x0100L
#define BS_SYSCOMMAND 0x0200L
#define BS_DEFAULT 0x0400L
#define BS_NOPOINTERFOCUS 0x0800L
#define BS_NOBORDER 0x1000L

/* BM_CLICK: mp1 TRUE for a click that leaves the button up. BM_SETHILITE/BM_SETCHECK: mp1 the
 * new state, the answer the old one. BM_QUERYCHECK: 0 unchecked, 1 checked, 2 indeterminate. */
#define BM_CLICK 0x0120
#define BM_QUERYCHECKINDEX 0x0121
#define BM_QUERYHILITE 0x0122
#define BM_SETHILITE 0x0123
#define BM_QUERYCHECK 0x0124
#define BM_SETCHECK 0x0125
#define BM_SETDEFAULT 0x0126

/* WM_CONTROL notifications of buttons: mp1 MPFROM2SHORT (id, code); mp2 the button's window, or
 * for BN_PAINT a USERBUTTON record. Push buttons post WM_COMMAND (id, CMDSRC_PUSHBUTTON,
 * fPointer) instead of BN_CLICKED. */
#define BN_CLICKED 1
#define BN_DBLCLICKED 2
#define BN_PAINT 3

/* fsState and fsStateOld of a USERBUTTON. */
#define BDS_HILITED 0x0100
#define BDS_DISABLED 0x0200
#define BDS_DEFAULT 0x0400

typedef struct _USERBUTTON {
    HWND hwnd;
    HPS hps;
    ULONG fsState;
    ULONG fsStateOld;
} USERBUTTON, *PUSERBUTTON;

/* ---------------------------------------------------------------- scroll bars (WC_SCROLLBAR) */
#define SBS_HORZ 0L
#define SBS_VERT 1L
#define SBS_THUMBSIZE 2L
#define SBS_AUTOTRACK 4L
#define SBS_AUTOSIZE 0x2000L

/* SBM_SETSCROLLBAR: mp1 the slider position, mp2 MPFROM2SHORT (first, last) of the range.
 * SBM_SETPOS: mp1 the position. SBM_QUERYPOS: the position. SBM_QUERYRANGE: MRFROM2SHORT
 * (first, last). SBM_SETTHUMBSIZE: mp1 MPFROM2SHORT (visible, total). */
#define SBM_SETSCROLLBAR 0x01A0
#define SBM_SETPOS 0x01A1
#define SBM_QUERYPOS 0x01A2
#define SBM_QUERYRANGE 0x01A3
#define SBM_SETTHUMBSIZE 0x01A6

/* WM_VSCROLL / WM_HSCROLL to the owner: mp1 MPFROMSHORT (id); mp2 MPFROM2SHORT (position, code).
 * The position is the slider's (for SB_SLIDERTRACK the one it is dragged to). */
#define SB_LINEUP 1
#define SB_LINELEFT 1
#define SB_LINEDOWN 2
#define SB_LINERIGHT 2
#define SB_PAGEUP 3
#define SB_PAGELEFT 3
#define SB_PAGEDOWN 4
#define SB_PAGERIGHT 4
#define SB_SLIDERTRACK 5
#define SB_SLIDERPOSITION 6
#define SB_ENDSCROLL 7

/* Control data of WinCreateWindow for a scroll bar. */
typedef struct _SBCDATA {
    USHORT cb;
    USHORT sHilite;
    SHORT posFirst;
    SHORT posLast;
    SHORT posThumb;
    SHORT cVisible;
    SHORT cTotal;
} SBCDATA, *PSBCDATA;

/* ---------------------------------------------------------------- menus (WC_MENU) */
#define MS_ACTIONBAR 0x00000001L
#define MS_TITLEBUTTON 0x00000002L
#define MS_VERTICALFLIP 0x00000004L
#define MS_CONDITIONALCASCADE 0x00000040L

#define MIS_TEXT 0x0001
#define MIS_BITMAP 0x0002
#define MIS_SEPARATOR 0x0004
#define MIS_OWNERDRAW 0x0008
#define MIS_SUBMENU 0x0010
#define MIS_MULTMENU 0x0020
#define MIS_SYSCOMMAND 0x0040
#define MIS_HELP 0x0080
#define MIS_STATIC 0x0100
#define MIS_BUTTONSEPARATOR 0x0200
#define MIS_BREAK 0x0400
#define MIS_BREAKSEPARATOR 0x0800

#define MIA_NODISMISS 0x0020
#define MIA_FRAMED 0x1000
#define MIA_CHECKED 0x2000
#define MIA_DISABLED 0x4000
#define MIA_HILITED 0x8000

#define MIT_END (-1)
#define MIT_NONE (-1)
#define MIT_MEMERROR (-1)
#define MIT_ERROR (-1)
#define MIT_FIRST (-2)
#define MIT_LAST (-3)

/* An item: its position (MIT_END: at the end), style, attributes, command id, submenu and a
 * handle of the program's (pointer-sized). */
typedef struct _MENUITEM {
    SHORT iPosition;
    USHORT afStyle;
    USHORT afAttribute;
    USHORT id;
    HWND hwndSubMenu;
    ULONG hItem;
} MENUITEM, *PMENUITEM;

/* MM_INSERTITEM: mp1 PMENUITEM, mp2 the text (MIS_TEXT); the position, or MIT_ERROR.
 * MM_DELETEITEM, MM_REMOVEITEM: mp1 MPFROM2SHORT (id, fIncludeSubmenus); the items left.
 * MM_QUERYITEM: mp1 MPFROM2SHORT (id, fIncludeSubmenus), mp2 PMENUITEM to fill; TRUE when found.
 * MM_SETITEMATTR: mp1 MPFROM2SHORT (id, fIncludeSubmenus), mp2 MPFROM2SHORT (mask, data).
 * MM_QUERYITEMATTR: mp1 as MM_SETITEMATTR, mp2 the mask; the attributes under the mask.
 * MM_ITEMIDFROMPOSITION: mp1 the position; the id or MIT_ERROR. MM_ITEMPOSITIONFROMID: mp1
 * MPFROM2SHORT (id, FALSE). MM_QUERYITEMTEXT: mp1 MPFROM2SHORT (id, cchMax), mp2 the buffer.
 * MM_STARTMENUMODE: keyboard menu mode; MM_ENDMENUMODE ends tracking (mp1 TRUE: also submenus).
 * MM_SELECTITEM: mp1 MPFROM2SHORT (id, fIncludeSubmenus), mp2 MPFROM2SHORT (0, fDismissed).
 * MM_QUERYITEMRECT: mp1 MPFROM2SHORT (id, fIncludeSubmenus), mp2 the RECTL to fill. */
#define MM_INSERTITEM 0x0180
#define MM_DELETEITEM 0x0181
#define MM_QUERYITEM 0x0182
#define MM_SETITEM 0x0183
#define MM_QUERYITEMCOUNT 0x0184
#define MM_STARTMENUMODE 0x0185
#define MM_ENDMENUMODE 0x0186
#define MM_REMOVEITEM 0x0188
#define MM_SELECTITEM 0x0189
#define MM_QUERYSELITEMID 0x018A
#define MM_QUERYITEMTEXT 0x018B
#define MM_QUERYITEMTEXTLENGTH 0x018C
#define MM_SETITEMHANDLE 0x018D
#define MM_SETITEMTEXT 0x018E
#define MM_ITEMPOSITIONFROMID 0x018F
#define MM_ITEMIDFROMPOSITION 0x0190
#define MM_QUERYITEMATTR 0x0191
#define MM_SETITEMATTR 0x0192
#define MM_ISITEMVALID 0x0193
#define MM_QUERYITEMRECT 0x0194

/* WM_MEASUREITEM and WM_DRAWITEM of owner-drawn items: mp1 the menu's window id, mp2 this record.
 * WM_MEASUREITEM: rclItem to fill (width in xRight), the answer is the height. WM_DRAWITEM:
 * fsAttribute and fsState the item's attributes now, fsAttributeOld and fsStateOld before (equal
 * for a full redraw); TRUE when the owner drew the item. */
typedef struct _OWNERITEM {
    HWND hwnd;
    HPS hps;
    ULONG fsState;
    ULONG fsAttribute;
    ULONG fsStateOld;
    ULONG fsAttributeOld;
    RECTL rclItem;
    LONG idItem;
    ULONG hItem;
} OWNERITEM, *POWNERITEM;

/* Menu templates: a USHORT count of bytes, a USHORT version (0), a USHORT code page, a USHORT
 * offset of the first item (10), a USHORT count of items; each item then holds USHORT afStyle,
 * afAttribute and id, followed by a nested template for MIS_SUBMENU and a NUL-ended text for
 * MIS_TEXT. NULL stands for an empty menu. A template is also the control data of a WC_MENU made
 * with WinCreateWindow. */
/* Makes a menu window from a template: a menubar (MS_ACTIONBAR, id FID_MENU, owned by the frame)
 * when the parent is a frame window, else a popup menu (parent the object window until shown). */
HWND WinCreateMenu(HWND hwndParent, PVOID lpmt);

#define PU_POSITIONONITEM 0x0001
#define PU_HCONSTRAIN 0x0002
#define PU_VCONSTRAIN 0x0004
#define PU_NONE 0x0000
#define PU_MOUSEBUTTON1DOWN 0x0008
#define PU_MOUSEBUTTON2DOWN 0x0010
#define PU_MOUSEBUTTON3DOWN 0x0018
#define PU_SELECTITEM 0x0020
#define PU_MOUSEBUTTON1 0x0040
#define PU_MOUSEBUTTON2 0x0080
#define PU_MOUSEBUTTON3 0x0100
#define PU_KEYBOARD 0x0200

/* Shows the menu with its lower-left corner at (x, y) of hwndParent, owned by hwndOwner, and
 * returns at once; the menu then follows the pointer and keys in the caller's message loop until
 * an item is chosen (WM_COMMAND posted to the owner), Esc or a click outside ends it. */
BOOL WinPopupMenu(HWND hwndParent, HWND hwndOwner, HWND hwndMenu, LONG x, LONG y, LONG idItem,
                  ULONG fs);

#ifdef __cplusplus
}
#endif

#endif /* OS2PMCTL_H */
