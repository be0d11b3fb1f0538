/* Fonts and text of the host's graphics layer: font metrics, the public font list, logical fonts,
 * character boxes, text measuring and output, code pages, and the system atom table. */
#ifndef OS2GPIFONT_H
#define OS2GPIFONT_H

#include "os2pm.h"

#ifdef __cplusplus
extern "C" {
#endif

#define FACESIZE 32

/* Shared with the drawing declarations of os2gpi.h, which come first when both are included. */
#ifndef MAKEFIXED
typedef LONG FIXED;
typedef LONG *PLONG;
#define MAKEFIXED(intpart, fractpart) ((FIXED)(((LONG)(intpart) << 16) + (USHORT)(fractpart)))
#define FIXEDINT(fx) ((LONG)(fx) >> 16)
#define FIXEDFRAC(fx) ((USHORT)((fx) & 0xFFFF))
typedef struct _SIZEF {
    FIXED cx;
    FIXED cy;
} SIZEF, *PSIZEF;
#endif

typedef CHAR STR8[8];
typedef STR8 *PSTR8;

typedef struct _PANOSE {
    BYTE bFamilyType;
    BYTE bSerifStyle;
    BYTE bWeight;
    BYTE bProportion;
    BYTE bContrast;
    BYTE bStrokeVariation;
    BYTE bArmStyle;
    BYTE bLetterform;
    BYTE bMidline;
    BYTE bXHeight;
    BYTE fbPassedISO;
    BYTE fbFailedISO;
} PANOSE;

typedef struct _FONTMETRICS {
    CHAR szFamilyname[FACESIZE];
    CHAR szFacename[FACESIZE];
    USHORT idRegistry;
    USHORT usCodePage;
    LONG lEmHeight;
    LONG lXHeight;
    LONG lMaxAscender;
    LONG lMaxDescender;
    LONG lLowerCaseAscent;
    LONG lLowerCaseDescent;
    LONG lInternalLeading;
    LONG lExternalLeading;
    LONG lAveCharWidth;
    LONG lMaxCharInc;
    LONG lEmInc;
    LONG lMaxBaselineExt;
    SHORT sCharSlope;
    SHORT sInlineDir;
    SHORT sCharRot;
    USHORT usWeightClass;
    USHORT usWidthClass;
    SHORT sXDeviceRes;
    SHORT sYDeviceRes;
    SHORT sFirstChar;
    SHORT sLastChar;
    SHORT sDefaultChar;
    SHORT sBreakChar;
    SHORT sNominalPointSize;
    SHORT sMinimumPointSize;
    SHORT sMaximumPointSize;
    USHORT fsType;
    USHORT fsDefn;
    USHORT fsSelection;
    USHORT fsCapabilities;
    LONG lSubscriptXSize;
    LONG lSubscriptYSize;
    LONG lSubscriptXOffset;
    LONG lSubscriptYOffset;
    LONG lSuperscriptXSize;
    LONG lSuperscriptYSize;
    LONG lSuperscriptXOffset;
    LONG lSuperscriptYOffset;
    LONG lUnderscoreSize;
    LONG lUnderscorePosition;
    LONG lStrikeoutSize;
    LONG lStrikeoutPosition;
    SHORT sKerningPairs;
    SHORT sFamilyClass;
    LONG lMatch;
    LONG FamilyNameAtom;
    LONG FaceNameAtom;
    PANOSE panose;
} FONTMETRICS, *PFONTMETRICS;

/* fsType */
#define FM_TYPE_FIXED 0x0001
#define FM_TYPE_LICENSED 0x0002
#define FM_TYPE_KERNING 0x0004
#define FM_TYPE_DBCS 0x0010
#define FM_TYPE_MBCS 0x0018
#define FM_TYPE_FACETRUNC 0x1000
#define FM_TYPE_FAMTRUNC 0x2000
#define FM_TYPE_ATOMS 0x4000
/* fsDefn */
#define FM_DEFN_OUTLINE 0x0001
/* fsSelection */
#define FM_SEL_ITALIC 0x0001
#define FM_SEL_UNDERSCORE 0x0002
#define FM_SEL_OUTLINE 0x0008
#define FM_SEL_STRIKEOUT 0x0010
#define FM_SEL_BOLD 0x0020

typedef struct _FATTRS {
    USHORT usRecordLength; /* 56, or sizeof (FATTRS) */
    USHORT fsSelection;
    LONG lMatch;
    CHAR szFacename[FACESIZE];
    USHORT idRegistry;
    USHORT usCodePage;
    LONG lMaxBaselineExt;
    LONG lAveCharWidth;
    USHORT fsType;
    USHORT fsFontUse;
} FATTRS, *PFATTRS;

#define FATTR_SEL_ITALIC 0x0001
#define FATTR_SEL_UNDERSCORE 0x0002
#define FATTR_SEL_OUTLINE 0x0008
#define FATTR_SEL_STRIKEOUT 0x0010
#define FATTR_SEL_BOLD 0x0020
#define FATTR_TYPE_KERNING 0x0004
#define FATTR_TYPE_MBCS 0x0008
#define FATTR_TYPE_DBCS 0x0010
#define FATTR_FONTUSE_NOMIX 0x0002
#define FATTR_FONTUSE_OUTLINE 0x0004
#define FATTR_FONTUSE_TRANSFORMABLE 0x0008

/* GpiQueryFonts options */
#define QF_PUBLIC 0x0001
#define QF_PRIVATE 0x0002

/* results */
#ifndef GPI_ERROR
#define GPI_ERROR 0L
#define GPI_OK 1L
#define GPI_ALTERROR (-1L)
#endif
#define FONT_DEFAULT 1L
#define FONT_MATCH 2L
#define LCID_DEFAULT 0L
#define LCID_ERROR (-1L)

/* GpiConvert coordinate spaces */
#define CVTC_WORLD 1L
#define CVTC_MODEL 2L
#define CVTC_DEFAULTPAGE 3L
#define CVTC_PAGE 4L
#define CVTC_DEVICE 5L

/* GpiQueryTextBox points */
#define TXTBOX_TOPLEFT 0L
#define TXTBOX_BOTTOMLEFT 1L
#define TXTBOX_TOPRIGHT 2L
#define TXTBOX_BOTTOMRIGHT 3L
#define TXTBOX_CONCAT 4L
#define TXTBOX_COUNT 5L

/* text alignment */
#define TA_NORMAL_HORIZ 1L
#define TA_LEFT 2L
#define TA_CENTER 3L
#define TA_RIGHT 4L
#define TA_STANDARD_HORIZ 5L
#define TA_NORMAL_VERT 1L
#define TA_TOP 2L
#define TA_HALF 3L
#define TA_BASE 4L
#define TA_BOTTOM 5L
#define TA_STANDARD_VERT 6L

/* character modes */
#define CM_DEFAULT 0L
#define CM_MODE1 1L
#define CM_MODE2 2L
#define CM_MODE3 3L

/* Copies at most lMetricsLength bytes of the metrics of the presentation space's current font. */
BOOL GpiQueryFontMetrics(HPS hps, LONG lMetricsLength, PFONTMETRICS pfmMetrics);
/* Lists the public fonts (all, or those of one face): *plReqFonts records of lMetricsLength bytes
 * are asked for and the number stored is put back; the result is the number not stored. */
LONG GpiQueryFonts(HPS hps, ULONG flOptions, PCSZ pszFacename, PLONG plReqFonts, LONG lMetricsLength,
                   PFONTMETRICS afmMetrics);

LONG GpiCreateLogFont(HPS hps, PSTR8 pName, LONG lLcid, PFATTRS pfatAttrs);
BOOL GpiSetCharSet(HPS hps, LONG lLcid);
LONG GpiQueryCharSet(HPS hps);
BOOL GpiSetCharBox(HPS hps, const SIZEF *psizfxBox);
BOOL GpiQueryCharBox(HPS hps, PSIZEF psizfxSize);
BOOL GpiConvert(HPS hps, LONG lSrc, LONG lTarg, LONG lCount, PPOINTL aptlPoints);
BOOL GpiSetCp(HPS hps, USHORT usCodePage);
USHORT GpiQueryCp(HPS hps);
BOOL GpiSetTextAlignment(HPS hps, LONG lHoriz, LONG lVert);
BOOL GpiQueryTextAlignment(HPS hps, PLONG plHoriz, PLONG plVert);
BOOL GpiSetCharMode(HPS hps, LONG lMode);
LONG GpiQueryCharMode(HPS hps);

BOOL GpiQueryWidthTable(HPS hps, LONG lFirstChar, LONG lCount, PLONG alData);
BOOL GpiQueryTextBox(HPS hps, LONG lCount1, PCH pchString, LONG lCount2, PPOINTL aptlPoints);
LONG GpiCharString(HPS hps, LONG lCount, PCH pchString);
LONG GpiCharStringAt(HPS hps, PPOINTL pptlPoint, LONG lCount, PCH pchString);

/* ---------------------------------------------------------------- the system atom table */
typedef LHANDLE HATOMTBL;
typedef ULONG ATOM;

HATOMTBL WinQuerySystemAtomTable(VOID);
ATOM WinAddAtom(HATOMTBL hatomtblAtomTbl, PCSZ pszAtomName);
ATOM WinFindAtom(HATOMTBL hatomtblAtomTbl, PCSZ pszAtomName);
ULONG WinQueryAtomName(HATOMTBL hatomtblAtomTbl, ATOM atom, PSZ pchBuffer, ULONG cchBufferMax);
ULONG WinQueryAtomLength(HATOMTBL hatomtblAtomTbl, ATOM atom);
ULONG WinQueryAtomUsage(HATOMTBL hatomtblAtomTbl, ATOM atom);
ATOM WinDeleteAtom(HATOMTBL hatomtblAtomTbl, ATOM atom);

/* ---------------------------------------------------------------- host test interface */
/* Publishes one more font: family and face names as given (longer than 31 bytes allowed),
 * rendered from a file of the catalogue (its base name, e.g. "DejaVuSans.ttf") at em height
 * lEmHeight pels as a bitmap font. FALSE for a file outside the catalogue or a bad size. */
BOOL HostGpiAddFace(PCSZ pszFamily, PCSZ pszFace, PCSZ pszCatalogueFile, LONG lEmHeight);

#ifdef __cplusplus
}
#endif

#endif /* OS2GPIFONT_H */
