/* Internal records of the toolkit's PM layer: the drawable record behind every X drawable and
 * the process-wide PM state. */
#ifndef QO_OS2_INT_H
#define QO_OS2_INT_H

#include "qoInt.h"

#define INCL_PM
#include "os2.h"
#include "os2gpi.h"
#include "os2gpifont.h"
#include "os2module.h"
#include "os2pm.h"
#include "os2pmmsgbox.h"
#include "os2sysinfo.h"

#define QO_PIXMAP 1
#define QO_WINDOW 2
#define QO_PS 3

/* What an X drawable handle points to. */
typedef struct QoOS2Drawable {
    int kind;
    unsigned long handle;    /* bitmap, PM window or presentation space */
    void *owner;             /* pixmap colormap, owning QoWindow, or the item's PM window */
    int depth;               /* pixmap only */
    unsigned long refWindow; /* pixmap only */
    unsigned long hdc;       /* pixmap only */
    unsigned long hps;       /* pixmap only */
} QoOS2Drawable;

#define QoOS2DrawableOf(d) ((QoOS2Drawable *)(d))

#define QO_PM_CAPS_COUNT 42

/* Process-wide PM state, written by QoOS2InitPM. */
typedef struct QoOS2PMState {
    unsigned long hab;
    unsigned long hmq;
    long screenWidth, screenHeight;
    long titleBarHeight;
    long borderWidth, borderHeight;
    long sizeBorderWidth, sizeBorderHeight;
    long dlgFrameWidth, dlgFrameHeight;
    long caps[QO_PM_CAPS_COUNT];
    unsigned long memDC;
    unsigned long memPS;
    unsigned long memBitmap;
    long nextColor;
    int classRegistered;
    unsigned long hModule;
} QoOS2PMState;

extern QoOS2PMState qoOS2PM;

/* One entry of the process-wide logical-font table, indexed by GPI font id (1-4 preset). */
typedef struct QoOS2LogFont {
    FATTRS fattrs;
    LONG reserved[3]; /* 0, 1, 0 whenever an entry is written */
    LONG outline;
    LONG pointSize;   /* tenths of a point */
    FONTMETRICS fm;
} QoOS2LogFont;

#define QO_OS2_LOGFONTS 255
extern QoOS2LogFont qoOS2LogFonts[QO_OS2_LOGFONTS];
extern LONG nextLogicalFont;
/* A bitmap of the screen's size and depth for a memory presentation space. */
HBITMAP QoOS2CreateScreenBitmap(HPS hps);
/* Fills entries 1 to 4 once, at the first use of the table. */
void QoOS2CreatePresetFonts(void);

#ifdef __cplusplus
extern "C" {
#endif
/* Set while the toolkit itself empties and re-takes the PM clipboard. */
int QoOS2IsUpdatingClipboard(void);
MRESULT EXPENTRY QoOS2ChildProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
/* A change of the window layout re-determines the window under a pointer that did not move:
 * the callers ask whether the pointer (where the queued events have it) is over the changed
 * window before and after the change, and when it was, QoOS2PointerRecheck queues the crossing
 * events at once, after the change's own events. */
int QoOS2PointerInRect(const RECTL *screenRect);
int QoOS2PointerOver(unsigned long hwnd);
void QoOS2PointerRecheck(void);
#ifdef __cplusplus
}
#endif

#include "qoOS2Draw.h"

#endif /* QO_OS2_INT_H */
