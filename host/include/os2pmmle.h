/* The multi-line edit control (window class WC_MLE) of the host layer: styles, control data,
 * messages and notifications. Headless, its text is a model in memory; lines are the text's
 * own lines (no display, so no lines made by word wrap). */
#ifndef OS2PMMLE_H
#define OS2PMMLE_H

#include "os2pm.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef LONG IPT; /* insertion point: a character offset in the text */
typedef IPT *PIPT;

/* Styles. */
#define MLS_WORDWRAP 0x00000001UL
#define MLS_BORDER 0x00000002UL
#define MLS_VSCROLL 0x00000004UL
#define MLS_HSCROLL 0x00000008UL
#define MLS_READONLY 0x00000010UL
#define MLS_IGNORETAB 0x00000020UL
#define MLS_DISABLEUNDO 0x00000040UL

/* Import and export formats: CFTEXT and WINFMT write line ends as CR LF, NOTRANS as LF. */
#define MLFIE_CFTEXT 0
#define MLFIE_NOTRANS 1
#define MLFIE_WINFMT 2

/* Format rectangle flags of the control data. */
#define MLFFMTRECT_LIMITHORZ 0x0001
#define MLFFMTRECT_LIMITVERT 0x0002
#define MLFFMTRECT_MATCHWINDOW 0x0004
#define MLFFMTRECT_FORMATRECT 0x0007

typedef struct _MLECTLDATA {
    USHORT cbCtlData;
    USHORT afIEFormat;
    ULONG cchText; /* text limit; (ULONG)-1: none */
    IPT iptAnchor;
    IPT iptCursor;
    LONG cxFormat;
    LONG cyFormat;
    ULONG afFormatFlags;
} MLECTLDATA, *PMLECTLDATA;

/* Error flags of MLN_OVERFLOW. */
#define MLFEFR_RESIZE 0x0001
#define MLFEFR_TABSTOP 0x0002
#define MLFEFR_FONT 0x0004
#define MLFEFR_TEXT 0x0008
#define MLFEFR_WORDWRAP 0x0010
#define MLFETL_TEXTBYTES 0x0020

typedef struct _MLEOVERFLOW {
    ULONG afErrInd;
    LONG nBytesOver;
    LONG pixHorzOver;
    LONG pixVertOver;
} MLEOVERFLOW, *POVERFLOW;

/* Selection queries of MLM_QUERYSEL. */
#define MLFQS_MINMAXSEL 0
#define MLFQS_MINSEL 1
#define MLFQS_MAXSEL 2
#define MLFQS_ANCHORSEL 3
#define MLFQS_CURSORSEL 4

/* Messages. */
#define MLM_SETTEXTLIMIT 0x01B0
#define MLM_QUERYTEXTLIMIT 0x01B1
#define MLM_SETFORMATRECT 0x01B2
#define MLM_QUERYFORMATRECT 0x01B3
#define MLM_SETWRAP 0x01B4
#define MLM_QUERYWRAP 0x01B5
#define MLM_SETTABSTOP 0x01B6
#define MLM_QUERYTABSTOP 0x01B7
#define MLM_SETREADONLY 0x01B8
#define MLM_QUERYREADONLY 0x01B9
#define MLM_QUERYCHANGED 0x01BA
#define MLM_SETCHANGED 0x01BB
#define MLM_QUERYLINECOUNT 0x01BC
#define MLM_CHARFROMLINE 0x01BD
#define MLM_LINEFROMCHAR 0x01BE
#define MLM_QUERYLINELENGTH 0x01BF
#define MLM_QUERYTEXTLENGTH 0x01C0
#define MLM_FORMAT 0x01C1
#define MLM_SETIMPORTEXPORT 0x01C2
#define MLM_IMPORT 0x01C3
#define MLM_EXPORT 0x01C4
#define MLM_DELETE 0x01C6
#define MLM_QUERYFORMATLINELENGTH 0x01C7
#define MLM_QUERYFORMATTEXTLENGTH 0x01C8
#define MLM_INSERT 0x01C9
#define MLM_SETSEL 0x01CA
#define MLM_QUERYSEL 0x01CB
#define MLM_QUERYSELTEXT 0x01CC
#define MLM_QUERYUNDO 0x01CD
#define MLM_UNDO 0x01CE
#define MLM_RESETUNDO 0x01CF
#define MLM_QUERYFIRSTCHAR 0x01D6
#define MLM_SETFIRSTCHAR 0x01D7
#define MLM_CLEAR 0x01DB
#define MLM_ENABLEREFRESH 0x01DC
#define MLM_DISABLEREFRESH 0x01DD

/* Notifications, sent to the owner as WM_CONTROL with MPFROM2SHORT (id, code). */
#define MLN_OVERFLOW 0x0001     /* mp2: POVERFLOW; TRUE: the owner made room, try again */
#define MLN_TEXTOVERFLOW 0x0004 /* mp2: bytes over, for typed text; TRUE: try again */
#define MLN_CHANGE 0x0007
#define MLN_SETFOCUS 0x0008
#define MLN_KILLFOCUS 0x0009
#define MLN_MEMERROR 0x000C

#ifdef __cplusplus
}
#endif

#endif /* OS2PMMLE_H */
