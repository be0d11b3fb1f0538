/* Graphics programming interface of the host layer: device contexts, presentation spaces and
 * their attributes, colours and palettes, regions, bitmaps, drawing, blits and pointers; the
 * fonts and text calls are declared in os2gpifont.h, included first. */
#ifndef OS2GPI_H
#define OS2GPI_H

#include "os2pm.h"
#include "os2gpifont.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef LHANDLE HRGN;
typedef LHANDLE HBITMAP;
typedef LHANDLE HPAL;
typedef BYTE *PBYTE;
typedef HRGN *PHRGN;


typedef struct _SIZEL {
    LONG cx;
    LONG cy;
} SIZEL, *PSIZEL;


/* ---------------------------------------------------------------- results */
#define GPI_HITS 2L
#define HBM_ERROR ((HBITMAP)-1)
#define DEV_ERROR 0L
#define DEV_OK 1L

/* ---------------------------------------------------------------- device contexts */
#define OD_QUEUED 2L
#define OD_DIRECT 5L
#define OD_INFO 6L
#define OD_METAFILE 7L
#define OD_MEMORY 8L

typedef PSZ *PDEVOPENDATA;
typedef struct _DEVOPENSTRUC {
    PSZ pszLogAddress;
    PSZ pszDriverName;
    PVOID pdriv;
    PSZ pszDataType;
    PSZ pszComment;
    PSZ pszQueueProcName;
    PSZ pszQueueProcParams;
    PSZ pszSpoolerParams;
    PSZ pszNetworkParams;
} DEVOPENSTRUC, *PDEVOPENSTRUC;

/* Opens a device context; only memory contexts ("*" or NULL token) exist on this host. */
HDC DevOpenDC(HAB hab, LONG lType, PCSZ pszToken, LONG lCount, PDEVOPENDATA pdopData,
              HDC hdcComp);
/* DEV_OK, or DEV_ERROR for an unknown context or one still holding a presentation space. */
LONG DevCloseDC(HDC hdc);

#define CAPS_FAMILY 0L
#define CAPS_IO_CAPS 1L
#define CAPS_TECHNOLOGY 2L
#define CAPS_DRIVER_VERSION 3L
#define CAPS_HEIGHT 4L
#define CAPS_WIDTH 5L
#define CAPS_HEIGHT_IN_CHARS 6L
#define CAPS_WIDTH_IN_CHARS 7L
#define CAPS_VERTICAL_RESOLUTION 8L
#define CAPS_HORIZONTAL_RESOLUTION 9L
#define CAPS_CHAR_HEIGHT 10L
#define CAPS_CHAR_WIDTH 11L
#define CAPS_SMALL_CHAR_HEIGHT 12L
#define CAPS_SMALL_CHAR_WIDTH 13L
#define CAPS_COLORS 14L
#define CAPS_COLOR_PLANES 15L
#define CAPS_COLOR_BITCOUNT 16L
#define CAPS_COLOR_TABLE_SUPPORT 17L
#define CAPS_MOUSE_BUTTONS 18L
#define CAPS_FOREGROUND_MIX_SUPPORT 19L
#define CAPS_BACKGROUND_MIX_SUPPORT 20L
#define CAPS_VIO_LOADABLE_FONTS 21L
#define CAPS_WINDOW_BYTE_ALIGNMENT 22L
#define CAPS_BITMAP_FORMATS 23L
#define CAPS_RASTER_CAPS 24L
#define CAPS_MARKER_HEIGHT 25L
#define CAPS_MARKER_WIDTH 26L
#define CAPS_DEVICE_FONTS 27L
#define CAPS_GRAPHICS_SUBSET 28L
#define CAPS_GRAPHICS_VERSION 29L
#define CAPS_GRAPHICS_VECTOR_SUBSET 30L
#define CAPS_DEVICE_WINDOWING 31L
#define CAPS_ADDITIONAL_GRAPHICS 32L
#define CAPS_PHYS_COLORS 33L
#define CAPS_COLOR_INDEX 34L
#define CAPS_GRAPHICS_CHAR_WIDTH 35L
#define CAPS_GRAPHICS_CHAR_HEIGHT 36L
#define CAPS_HORIZONTAL_FONT_RES 37L
#define CAPS_VERTICAL_FONT_RES 38L
#define CAPS_DEVICE_FONT_SIM 39L
#define CAPS_LINEWIDTH_THICK 40L
#define CAPS_DEVICE_POLYSET_POINTS 41L
#define CAPS_COUNT 42L

#define CAPS_TECH_RASTER_DISPLAY 3L
#define CAPS_COLTABL_RGB_8 1L
#define CAPS_COLTABL_RGB_8_PLUS 2L
#define CAPS_COLTABL_TRUE_MIX 4L
#define CAPS_COLTABL_REALIZE 8L
#define CAPS_PALETTE_MANAGER 0x00000100L

/* Copies lCount capabilities from lStart (the rest of the 42 values are 0). */
BOOL DevQueryCaps(HDC hdc, LONG lStart, LONG lCount, PLONG alArray);

/* ---------------------------------------------------------------- presentation spaces */
#define PU_ARBITRARY 0x0004L
#define PU_PELS 0x0008L
#define GPIT_NORMAL 0x0000L
#define GPIT_MICRO 0x1000L
#define GPIA_NOASSOC 0x0000L
#define GPIA_ASSOC 0x4000L

/* A presentation space in pels, associated with a memory device context. */
HPS GpiCreatePS(HAB hab, HDC hdc, PSIZEL psizlSize, ULONG flOptions);
BOOL GpiDestroyPS(HPS hps);
HDC GpiQueryDevice(HPS hps);
/* The presentation space of the whole screen. */
HPS WinGetScreenPS(HWND hwndDesktop);

/* ---------------------------------------------------------------- colours */
#define CLR_ERROR (-255L)
#define CLR_NOINDEX (-254L)
#define CLR_FALSE (-5L)
#define CLR_TRUE (-4L)
#define CLR_DEFAULT (-3L)
#define CLR_WHITE (-2L)
#define CLR_BLACK (-1L)
#define CLR_BACKGROUND 0L
#define CLR_BLUE 1L
#define CLR_RED 2L
#define CLR_PINK 3L
#define CLR_GREEN 4L
#define CLR_CYAN 5L
#define CLR_YELLOW 6L
#define CLR_NEUTRAL 7L
#define CLR_DARKGRAY 8L
#define CLR_DARKBLUE 9L
#define CLR_DARKRED 10L
#define CLR_DARKPINK 11L
#define CLR_DARKGREEN 12L
#define CLR_DARKCYAN 13L
#define CLR_BROWN 14L
#define CLR_PALEGRAY 15L

/* The system colours SYSCLR_* come from os2pm.h. */
#define SYSCLR_CSYSCOLORS 41L

#define LCOL_RESET 0x0001L
#define LCOL_REALIZABLE 0x0002L
#define LCOL_PURECOLOR 0x0004L
#define LCOLF_DEFAULT 0L
#define LCOLF_INDRGB 1L
#define LCOLF_CONSECRGB 2L
#define LCOLF_RGB 3L
#define LCOLF_PALETTE 4L
#define LCOLOPT_REALIZED 0x0001L
#define LCOLOPT_INDEX 0x0002L
#define QLCT_ERROR (-1L)
#define QLCT_RGB (-2L)
#define QCD_LCT_FORMAT 0L
#define QCD_LCT_LOINDEX 1L
#define QCD_LCT_HIINDEX 2L

/* LCOLF_RGB makes colour values RGB; LCOLF_CONSECRGB (from lStart) and LCOLF_INDRGB
 * (index, RGB pairs) load the index table; LCOL_RESET first restores the default table. */
BOOL GpiCreateLogColorTable(HPS hps, ULONG flOptions, LONG lFormat, LONG lStart, LONG lCount,
                            PLONG alTable);
LONG GpiQueryLogColorTable(HPS hps, ULONG flOptions, LONG lStart, LONG lCount, PLONG alArray);
BOOL GpiQueryColorData(HPS hps, LONG lCount, PLONG alArray);
/* The RGB value the device shows for lRgbIn. */
LONG GpiQueryNearestColor(HPS hps, ULONG flOptions, LONG lRgbIn);
LONG GpiQueryColorIndex(HPS hps, ULONG flOptions, LONG lRgbColor);
LONG GpiQueryRGBColor(HPS hps, ULONG flOptions, LONG lColor);

/* Palettes. */
#define PAL_ERROR (-1L)
#define LCOL_OVERRIDE_DEFAULT_COLORS 0x0008L
#define PC_RESERVED 0x01
#define PC_EXPLICIT 0x02
#define PC_NOCOLLAPSE 0x04
HPAL GpiCreatePalette(HAB hab, ULONG flOptions, ULONG ulFormat, ULONG ulCount, PULONG aulTable);
/* FALSE while the palette is selected in a presentation space. */
BOOL GpiDeletePalette(HPAL hpal);
/* The previously selected palette (NULLHANDLE: the default one), PAL_ERROR on error. */
HPAL GpiSelectPalette(HPS hps, HPAL hpal);
HPAL GpiQueryPalette(HPS hps);
BOOL GpiSetPaletteEntries(HPAL hpal, ULONG ulFormat, ULONG ulStart, ULONG ulCount,
                          PULONG aulTable);
LONG GpiQueryPaletteInfo(HPAL hpal, HPS hps, ULONG flOptions, ULONG ulStart, ULONG ulCount,
                         PULONG aulArray);
/* Loads the selected palette into the device; the number of device entries it changed, or
 * PAL_ERROR. */
LONG WinRealizePalette(HWND hwnd, HPS hps, PULONG pcclr);

/* ---------------------------------------------------------------- attributes */
#define FM_ERROR (-1L)
#define FM_DEFAULT 0L
#define FM_OR 1L
#define FM_OVERPAINT 2L
#define FM_XOR 4L
#define FM_LEAVEALONE 5L
#define FM_AND 6L
#define FM_SUBTRACT 7L
#define FM_MASKSRCNOT 8L
#define FM_ZERO 9L
#define FM_NOTMERGESRC 10L
#define FM_NOTXORSRC 11L
#define FM_INVERT 12L
#define FM_MERGESRCNOT 13L
#define FM_NOTCOPYSRC 14L
#define FM_MERGENOTSRC 15L
#define FM_NOTMASKSRC 16L
#define FM_ONE 17L

#define BM_ERROR (-1L)
#define BM_DEFAULT 0L
#define BM_OR 1L
#define BM_OVERPAINT 2L
#define BM_XOR 4L
#define BM_LEAVEALONE 5L
#define BM_AND 6L
#define BM_SUBTRACT 7L
#define BM_MASKSRCNOT 8L
#define BM_ZERO 9L
#define BM_NOTMERGESRC 10L
#define BM_NOTXORSRC 11L
#define BM_INVERT 12L
#define BM_MERGESRCNOT 13L
#define BM_NOTCOPYSRC 14L
#define BM_MERGENOTSRC 15L
#define BM_NOTMASKSRC 16L
#define BM_ONE 17L

#define LINETYPE_ERROR (-1L)
#define LINETYPE_DEFAULT 0L
#define LINETYPE_DOT 1L
#define LINETYPE_SHORTDASH 2L
#define LINETYPE_DASHDOT 3L
#define LINETYPE_DOUBLEDOT 4L
#define LINETYPE_LONGDASH 5L
#define LINETYPE_DASHDOUBLEDOT 6L
#define LINETYPE_SOLID 7L
#define LINETYPE_INVISIBLE 8L
#define LINETYPE_ALTERNATE 9L

#define LINEWIDTH_ERROR (-1L)
#define LINEWIDTH_DEFAULT 0L
#define LINEWIDTH_NORMAL 0x00010000L
#define LINEWIDTH_THICK 0x00020000L
#define LINEWIDTHGEOM_ERROR (-1L)

#define LINEEND_ERROR (-1L)
#define LINEEND_DEFAULT 0L
#define LINEEND_FLAT 1L
#define LINEEND_SQUARE 2L
#define LINEEND_ROUND 3L

#define LINEJOIN_ERROR (-1L)
#define LINEJOIN_DEFAULT 0L
#define LINEJOIN_BEVEL 1L
#define LINEJOIN_ROUND 2L
#define LINEJOIN_MITRE 3L

#define PATSYM_ERROR (-1L)
#define PATSYM_DEFAULT 0L
#define PATSYM_DENSE1 1L
#define PATSYM_DENSE2 2L
#define PATSYM_DENSE3 3L
#define PATSYM_DENSE4 4L
#define PATSYM_DENSE5 5L
#define PATSYM_DENSE6 6L
#define PATSYM_DENSE7 7L
#define PATSYM_DENSE8 8L
#define PATSYM_VERT 9L
#define PATSYM_HORIZ 10L
#define PATSYM_DIAG1 11L
#define PATSYM_DIAG2 12L
#define PATSYM_DIAG3 13L
#define PATSYM_DIAG4 14L
#define PATSYM_NOSHADE 15L
#define PATSYM_SOLID 16L
#define PATSYM_HALFTONE 17L
#define PATSYM_HATCH 18L
#define PATSYM_DIAGHATCH 19L
#define PATSYM_BLANK 64L


#define PRIM_LINE 1L
#define PRIM_CHAR 2L
#define PRIM_MARKER 3L
#define PRIM_AREA 4L
#define PRIM_IMAGE 5L

#define LBB_COLOR 0x0001L
#define LBB_BACK_COLOR 0x0002L
#define LBB_MIX_MODE 0x0004L
#define LBB_BACK_MIX_MODE 0x0008L
#define LBB_WIDTH 0x0010L
#define LBB_GEOM_WIDTH 0x0020L
#define LBB_TYPE 0x0040L
#define LBB_END 0x0080L
#define LBB_JOIN 0x0100L

#define CBB_COLOR 0x0001L
#define CBB_BACK_COLOR 0x0002L
#define CBB_MIX_MODE 0x0004L
#define CBB_BACK_MIX_MODE 0x0008L
#define CBB_SET 0x0010L
#define CBB_MODE 0x0020L
#define CBB_BOX 0x0040L
#define CBB_ANGLE 0x0080L
#define CBB_SHEAR 0x0100L
#define CBB_DIRECTION 0x0200L
#define CBB_TEXT_ALIGN 0x0400L
#define CBB_EXTRA 0x0800L
#define CBB_BREAK_EXTRA 0x1000L

#define MBB_COLOR 0x0001L
#define MBB_BACK_COLOR 0x0002L
#define MBB_MIX_MODE 0x0004L
#define MBB_BACK_MIX_MODE 0x0008L
#define MBB_SET 0x0010L
#define MBB_SYMBOL 0x0020L
#define MBB_BOX 0x0040L

#define ABB_COLOR 0x0001L
#define ABB_BACK_COLOR 0x0002L
#define ABB_MIX_MODE 0x0004L
#define ABB_BACK_MIX_MODE 0x0008L
#define ABB_SET 0x0010L
#define ABB_SYMBOL 0x0020L
#define ABB_REF_POINT 0x0040L

#define IBB_COLOR 0x0001L
#define IBB_BACK_COLOR 0x0002L
#define IBB_MIX_MODE 0x0004L
#define IBB_BACK_MIX_MODE 0x0008L

typedef struct _LINEBUNDLE {
    LONG lColor;
    LONG lBackColor;
    USHORT usMixMode;
    USHORT usBackMixMode;
    FIXED fxWidth;
    LONG lGeomWidth;
    USHORT usType;
    USHORT usEnd;
    USHORT usJoin;
    USHORT usReserved;
} LINEBUNDLE, *PLINEBUNDLE;

typedef struct _CHARBUNDLE {
    LONG lColor;
    LONG lBackColor;
    USHORT usMixMode;
    USHORT usBackMixMode;
    USHORT usSet;
    USHORT usPrecision;
    SIZEF sizfxCell;
    POINTL ptlAngle;
    POINTL ptlShear;
    USHORT usDirection;
    USHORT usTextAlign;
    FIXED fxExtra;
    FIXED fxBreakExtra;
} CHARBUNDLE, *PCHARBUNDLE;

typedef struct _MARKERBUNDLE {
    LONG lColor;
    LONG lBackColor;
    USHORT usMixMode;
    USHORT usBackMixMode;
    USHORT usSet;
    USHORT usSymbol;
    SIZEF sizfxCell;
} MARKERBUNDLE, *PMARKERBUNDLE;

typedef struct _AREABUNDLE {
    LONG lColor;
    LONG lBackColor;
    USHORT usMixMode;
    USHORT usBackMixMode;
    USHORT usSet;
    USHORT usSymbol;
    POINTL ptlRefPoint;
} AREABUNDLE, *PAREABUNDLE;

typedef struct _IMAGEBUNDLE {
    LONG lColor;
    LONG lBackColor;
    USHORT usMixMode;
    USHORT usBackMixMode;
} IMAGEBUNDLE, *PIMAGEBUNDLE;

typedef PVOID PBUNDLE;

/* The colour and mix setters change every bundle (line, character, marker, area, image). */
BOOL GpiSetColor(HPS hps, LONG lColor);
LONG GpiQueryColor(HPS hps);
BOOL GpiSetBackColor(HPS hps, LONG lColor);
LONG GpiQueryBackColor(HPS hps);
BOOL GpiSetMix(HPS hps, LONG lMixMode);
LONG GpiQueryMix(HPS hps);
BOOL GpiSetBackMix(HPS hps, LONG lMixMode);
LONG GpiQueryBackMix(HPS hps);
/* flAttrMask names the fields to set from the bundle, flDefMask those to set to defaults. */
BOOL GpiSetAttrs(HPS hps, LONG lPrimType, ULONG flAttrMask, ULONG flDefMask, PBUNDLE ppbunAttrs);
/* Copies the masked fields; the mask of the fields that hold their defaults, or GPI_ALTERROR. */
LONG GpiQueryAttrs(HPS hps, LONG lPrimType, ULONG flAttrMask, PBUNDLE ppbunAttrs);
BOOL GpiSetLineType(HPS hps, LONG lLineType);
LONG GpiQueryLineType(HPS hps);
BOOL GpiSetLineWidth(HPS hps, FIXED fxLineWidth);
FIXED GpiQueryLineWidth(HPS hps);
BOOL GpiSetLineWidthGeom(HPS hps, LONG lLineWidth);
LONG GpiQueryLineWidthGeom(HPS hps);
BOOL GpiSetLineEnd(HPS hps, LONG lLineEnd);
LONG GpiQueryLineEnd(HPS hps);
BOOL GpiSetLineJoin(HPS hps, LONG lLineJoin);
LONG GpiQueryLineJoin(HPS hps);
BOOL GpiSetPattern(HPS hps, LONG lPatternSymbol);
LONG GpiQueryPattern(HPS hps);
/* LCID_DEFAULT, or a local identifier given to a bitmap with GpiSetBitmapId. */
BOOL GpiSetPatternSet(HPS hps, LONG lSet);
LONG GpiQueryPatternSet(HPS hps);
BOOL GpiSetPatternRefPoint(HPS hps, PPOINTL pptlRefPoint);
BOOL GpiQueryPatternRefPoint(HPS hps, PPOINTL pptlRefPoint);

/* Restores every attribute, the position, the arc parameters and the clip region. */
#define GRES_ATTRS 0x0001L
#define GRES_SEGMENTS 0x0002L
#define GRES_ALL 0x0004L
BOOL GpiResetPS(HPS hps, ULONG flOptions);

/* ---------------------------------------------------------------- regions */
#define RGN_ERROR 0L
#define RGN_NULL 1L
#define RGN_RECT 2L
#define RGN_COMPLEX 3L
#define CRGN_OR 1L
#define CRGN_COPY 2L
#define CRGN_XOR 4L
#define CRGN_AND 6L
#define CRGN_DIFF 7L
#define RRGN_ERROR 0L
#define RRGN_OUTSIDE 1L
#define RRGN_PARTIAL 2L
#define RRGN_INSIDE 3L
#define PRGN_ERROR 0L
#define PRGN_OUTSIDE 1L
#define PRGN_INSIDE 2L
#define HRGN_ERROR ((HRGN)-1)

/* Region coordinates are device pels of the presentation space a region is used in, bottom-left
 * origin; rectangles include their bottom-left and exclude their top-right edges. */
HRGN GpiCreateRegion(HPS hps, LONG lCount, PRECTL arclRectangles);
BOOL GpiDestroyRegion(HPS hps, HRGN hrgn);
BOOL GpiSetRegion(HPS hps, HRGN hrgn, LONG lCount, PRECTL arclRectangles);
LONG GpiCombineRegion(HPS hps, HRGN hrgnDest, HRGN hrgnSrc1, HRGN hrgnSrc2, LONG lMode);
LONG GpiQueryRegionBox(HPS hps, HRGN hrgn, PRECTL prclBound);
LONG GpiRectInRegion(HPS hps, HRGN hrgn, PRECTL prclRect);
LONG GpiPtInRegion(HPS hps, HRGN hrgn, PPOINTL pptlPoint);
BOOL GpiOffsetRegion(HPS hps, HRGN hrgn, PPOINTL pptlOffset);
BOOL GpiEqualRegion(HPS hps, HRGN hrgnSrc1, HRGN hrgnSrc2);
typedef struct _RGNRECT {
    ULONG ircStart;
    ULONG crc;
    ULONG crcReturned;
    ULONG ulDirection;
} RGNRECT, *PRGNRECT;
#define RECTDIR_LFRT_TOPBOT 1L
#define RECTDIR_RTLF_TOPBOT 2L
#define RECTDIR_LFRT_BOTTOP 3L
#define RECTDIR_RTLF_BOTTOP 4L
BOOL GpiQueryRegionRects(HPS hps, HRGN hrgn, PRECTL prclBound, PRGNRECT prgnrcControl,
                         PRECTL prclRect);
/* Fills the region with the area attributes. */
LONG GpiPaintRegion(HPS hps, HRGN hrgn);
/* The clip region is a copy: the caller keeps its region. *phrgnOld gets the handle given by the
 * previous call (NULLHANDLE for none). */
LONG GpiSetClipRegion(HPS hps, HRGN hrgn, PHRGN phrgnOld);
HRGN GpiQueryClipRegion(HPS hps);
LONG GpiOffsetClipRegion(HPS hps, PPOINTL pptlPoint);
LONG GpiQueryClipBox(HPS hps, PRECTL prclBound);
LONG GpiIntersectClipRectangle(HPS hps, PRECTL prclRectangle);
LONG GpiExcludeClipRectangle(HPS hps, PRECTL prclRectangle);

/* ---------------------------------------------------------------- drawing */
#define DRO_FILL 1L
#define DRO_OUTLINE 2L
#define DRO_OUTLINEFILL 3L

#define BA_NOBOUNDARY 0L
#define BA_BOUNDARY 0x0001L
#define BA_ALTERNATE 0L
#define BA_WINDING 0x0002L
#define BA_INCL 0L
#define BA_EXCL 0x0008L

#define POLYGON_NOBOUNDARY 0L
#define POLYGON_BOUNDARY 0x0001L
#define POLYGON_ALTERNATE 0L
#define POLYGON_WINDING 0x0002L
#define POLYGON_INCL 0L
#define POLYGON_EXCL 0x0008L

#define FPATH_ALTERNATE 0L
#define FPATH_WINDING 0x0002L
#define FPATH_INCL 0L
#define FPATH_EXCL 0x0008L

typedef struct _POLYGON {
    ULONG ulPoints;
    PPOINTL aPointl;
} POLYGON, *PPOLYGON;

typedef struct _ARCPARAMS {
    LONG lP;
    LONG lQ;
    LONG lR;
    LONG lS;
} ARCPARAMS, *PARCPARAMS;

BOOL GpiMove(HPS hps, PPOINTL pptlPoint);
BOOL GpiSetCurrentPosition(HPS hps, PPOINTL pptlPoint);
BOOL GpiQueryCurrentPosition(HPS hps, PPOINTL pptlPoint);
LONG GpiLine(HPS hps, PPOINTL pptlEndPoint);
LONG GpiPolyLine(HPS hps, LONG lCount, PPOINTL aptlPoints);
/* A box from the current position to the opposite corner, both corners included. */
LONG GpiBox(HPS hps, LONG lControl, PPOINTL pptlPoint, LONG lHRound, LONG lVRound);
LONG GpiSetPel(HPS hps, PPOINTL pptlPoint);
/* The colour of a pel in the presentation space's colour mode: an index or an RGB value;
 * CLR_NOINDEX when no index has that colour, GPI_ALTERROR outside the target. */
LONG GpiQueryPel(HPS hps, PPOINTL pptlPoint);
BOOL GpiSetArcParams(HPS hps, PARCPARAMS parcpArcParams);
BOOL GpiQueryArcParams(HPS hps, PARCPARAMS parcpArcParams);
/* A line from the current position to the arc's start, then the arc (angles in fixed-point
 * degrees, counter-clockwise unless the arc parameters mirror it). */
LONG GpiPartialArc(HPS hps, PPOINTL pptlCenter, FIXED fxMultiplier, FIXED fxStartAngle,
                   FIXED fxSweepAngle);
/* A full ellipse round the current position. */
LONG GpiFullArc(HPS hps, LONG lControl, FIXED fxMultiplier);
LONG GpiPolygons(HPS hps, ULONG ulCount, PPOLYGON paplgn, ULONG flOptions, ULONG flModel);
BOOL GpiBeginArea(HPS hps, ULONG flOptions);
LONG GpiEndArea(HPS hps);
BOOL GpiBeginPath(HPS hps, LONG lPath);
BOOL GpiEndPath(HPS hps);
BOOL GpiCloseFigure(HPS hps);
LONG GpiStrokePath(HPS hps, LONG lPath, ULONG flOptions);
LONG GpiFillPath(HPS hps, LONG lPath, LONG lOptions);
LONG GpiOutlinePath(HPS hps, LONG lPath, LONG lOptions);
BOOL GpiErase(HPS hps);

/* Fills a rectangle (bottom-left included, top-right excluded) in a colour of the presentation
 * space's mode, an RGB value of an RGB-mode space, or a SYSCLR_* value, under the area mix. */
BOOL WinFillRect(HPS hps, PRECTL prcl, LONG lColor);

/* ---------------------------------------------------------------- bitmaps */
#define CBM_INIT 0x0004L
#define BCA_UNCOMP 0L
#define BFT_BMAP 0x4D42

/* Bitmap headers are a data format: their 32-bit fields stay 32 bits, so the sizes are the
 * system's own (BITMAPINFOHEADER 12 bytes, BITMAPINFOHEADER2 64). */
typedef unsigned int BMULONG;

typedef struct _BITMAPINFOHEADER {
    BMULONG cbFix;
    USHORT cx;
    USHORT cy;
    USHORT cPlanes;
    USHORT cBitCount;
} BITMAPINFOHEADER, *PBITMAPINFOHEADER;

typedef struct _RGB {
    BYTE bBlue;
    BYTE bGreen;
    BYTE bRed;
} RGB;

typedef struct _BITMAPINFO {
    BMULONG cbFix;
    USHORT cx;
    USHORT cy;
    USHORT cPlanes;
    USHORT cBitCount;
    RGB argbColor[1];
} BITMAPINFO, *PBITMAPINFO;

typedef struct _RGB2 {
    BYTE bBlue;
    BYTE bGreen;
    BYTE bRed;
    BYTE fcOptions;
} RGB2;

typedef struct _BITMAPINFOHEADER2 {
    BMULONG cbFix;
    BMULONG cx;
    BMULONG cy;
    USHORT cPlanes;
    USHORT cBitCount;
    BMULONG ulCompression;
    BMULONG cbImage;
    BMULONG cxResolution;
    BMULONG cyResolution;
    BMULONG cclrUsed;
    BMULONG cclrImportant;
    USHORT usUnits;
    USHORT usReserved;
    USHORT usRecording;
    USHORT usRendering;
    BMULONG cSize1;
    BMULONG cSize2;
    BMULONG ulColorEncoding;
    BMULONG ulIdentifier;
} BITMAPINFOHEADER2, *PBITMAPINFOHEADER2;

typedef struct _BITMAPINFO2 {
    BMULONG cbFix;
    BMULONG cx;
    BMULONG cy;
    USHORT cPlanes;
    USHORT cBitCount;
    BMULONG ulCompression;
    BMULONG cbImage;
    BMULONG cxResolution;
    BMULONG cyResolution;
    BMULONG cclrUsed;
    BMULONG cclrImportant;
    USHORT usUnits;
    USHORT usReserved;
    USHORT usRecording;
    USHORT usRendering;
    BMULONG cSize1;
    BMULONG cSize2;
    BMULONG ulColorEncoding;
    BMULONG ulIdentifier;
    RGB2 argbColor[1];
} BITMAPINFO2, *PBITMAPINFO2;

/* The header (cbFix 12, 16, 20 or 64 bytes; the first three fields as BITMAPINFOHEADER when
 * cbFix is 12) gives width, height, planes and bit count (1, 4, 8, 24). With CBM_INIT the bits
 * and their colour table come from pbInitData and pbmiInfoTable. */
HBITMAP GpiCreateBitmap(HPS hps, PBITMAPINFOHEADER2 pbmpNew, ULONG flOptions, PBYTE pbInitData,
                        PBITMAPINFO2 pbmiInfoTable);
/* FALSE while the bitmap is selected or set as a pattern. */
BOOL GpiDeleteBitmap(HBITMAP hbm);
/* Selects a bitmap into a memory presentation space (one at a time); the previous one,
 * NULLHANDLE for none, or HBM_ERROR. */
HBITMAP GpiSetBitmap(HPS hps, HBITMAP hbm);
BOOL GpiQueryBitmapParameters(HBITMAP hbm, PBITMAPINFOHEADER pbmpData);
BOOL GpiQueryBitmapInfoHeader(HBITMAP hbm, PBITMAPINFOHEADER2 pbmpData);
/* Rows bottom-up from lScanStart, each padded to 4 bytes; 1 bit MSB first, 24 bits B, G, R;
 * colour tables B, G, R, 0 (B, G, R with a 12-byte header). The number of rows, or
 * GPI_ALTERROR. */
LONG GpiQueryBitmapBits(HPS hps, LONG lScanStart, LONG lScans, PBYTE pbBuffer,
                        PBITMAPINFO2 pbmiInfoTable);
LONG GpiSetBitmapBits(HPS hps, LONG lScanStart, LONG lScans, PBYTE pbBuffer,
                      PBITMAPINFO2 pbmiInfoTable);
/* Gives a bitmap a local identifier (a pattern set); GpiDeleteSetId takes it away again. */
BOOL GpiSetBitmapId(HPS hps, HBITMAP hbm, LONG lLcid);
BOOL GpiDeleteSetId(HPS hps, LONG lLcid);

#define SBMP_MENUCHECK 16L
#define SBMP_CHECKBOXES 48L
/* A new copy of a system bitmap on every call; the caller deletes it. */
HBITMAP WinGetSysBitmap(HWND hwndDesktop, ULONG ibm);

/* ---------------------------------------------------------------- blits */
#define ROP_SRCCOPY 0x00CCL
#define ROP_SRCPAINT 0x00EEL
#define ROP_SRCAND 0x0088L
#define ROP_SRCINVERT 0x0066L
#define ROP_SRCERASE 0x0044L
#define ROP_NOTSRCCOPY 0x0033L
#define ROP_NOTSRCERASE 0x0011L
#define ROP_MERGECOPY 0x00C0L
#define ROP_MERGEPAINT 0x00BBL
#define ROP_PATCOPY 0x00F0L
#define ROP_PATPAINT 0x00FBL
#define ROP_PATINVERT 0x005AL
#define ROP_DSTINVERT 0x0055L
#define ROP_ZERO 0x0000L
#define ROP_ONE 0x00FFL
#define BBO_OR 0L
#define BBO_AND 1L
#define BBO_IGNORE 2L

/* Three points: target bottom-left (included), target top-right (excluded), source
 * bottom-left. Any ternary raster operation (pattern 0xF0, source 0xCC, target 0xAA). */
LONG GpiBitBlt(HPS hpsTarget, HPS hpsSource, LONG lCount, PPOINTL aptlPoints, LONG lRop,
               ULONG flOptions);

/* ---------------------------------------------------------------- pointers */
#ifndef SPTR_MOVE
#define SPTR_MOVE 5
#endif
#ifndef SPTR_SIZENWSE
#define SPTR_SIZENWSE 6
#endif
#ifndef SPTR_SIZENESW
#define SPTR_SIZENESW 7
#endif
#ifndef SPTR_SIZEWE
#define SPTR_SIZEWE 8
#endif
#ifndef SPTR_SIZENS
#define SPTR_SIZENS 9
#endif
#ifndef SPTR_ILLEGAL
#define SPTR_ILLEGAL 18
#endif
/* A pointer from a module's resources (NULLHANDLE: the program's). */
HPOINTER WinLoadPointer(HWND hwndDesktop, HMODULE hmod, ULONG idres);
/* FALSE for system pointers and unknown handles. */
BOOL WinDestroyPointer(HPOINTER hptr);

#ifdef __cplusplus
}
#endif

#endif /* OS2GPI_H */
