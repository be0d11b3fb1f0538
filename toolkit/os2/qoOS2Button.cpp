/* Labels and buttons as PM controls: the subclassed static and user-drawn button windows,
 * their size, their drawing through a pixmap with indicators cut from PM's check-box bitmap. */
#include "qoOS2Int.h"
#include "qoButton.h"

#include "os2pmctl.h"
#include "os2pmsvc.h"

#include <cstdio>
#include <cstring>
#include <mutex>

// Draws labels and buttons in the toolkit's own way while PM still owns the windows.
// CreateButtonWindow makes the control, attaches it to the toolkit and then subclasses it, so
// later messages pass through QopButtonProc, which paints, invokes the button, translates the
// event or forwards it to the control's former procedure. QopComputeButtonGeometry must run before
// drawing: it loads the thread's indicator bitmap and sets the layout, inset and indicator sizes
// that QopDisplayButton reads. GPI handles and the control id counter are kept per thread, and the
// handles are released by a thread exit handler.
extern "C" MRESULT EXPENTRY QopButtonProc(HWND hwnd, ULONG message, MPARAM param1, MPARAM param2);

namespace {

/* The generic record followed by the control's platform words. */
typedef struct QoOS2Button {
    // Must stay the first member: QopCreateButton hands out the address of info, and the other
    // functions cast that pointer back to the whole record.
    QoButton info;
    // The procedure that was in place before subclassing. QopButtonProc forwards to it, and
    // QopDestroyButton puts it back.
    PFNWP oldProc;
    // Stays NULLHANDLE until the window has been created, and also when creation fails; drawing
    // and destruction both test it.
    HWND hwnd;
    ULONG unused;
    ULONG style;
} QoOS2Button;

/* The check-box bitmap's information block: the header, then its 16 colours. */
typedef struct BoxInfo {
    BITMAPINFOHEADER2 header;
    // Must follow the header directly, because GPI takes both as one block: the query fills these
    // entries, and SetEntry later overwrites some of them to recolour the indicators.
    RGB2 colors[16];
} BoxInfo;

// One record per thread. A zero handle means that the resource was not obtained, which is how
// FreeBoxes and DrawIndicator cope with a load that stopped halfway.
typedef struct ButtonThreadData {
    int tried;           /* the bitmap was looked for */
    HBITMAP boxes;       /* SBMP_CHECKBOXES, 0 when not usable */
    HDC hdc;
    HPS hps;
    HPAL palette;
    // Pel data as read once by LoadBoxes. It is never changed afterwards: a new look comes from
    // pairing the same indexes with other colours.
    unsigned char *rows; /* the check-box and radio-button rows */
    // Scan lines count from the bottom, so firstRow skips the lowest third of the bitmap. With a
    // height of 39, firstRow is 13 and numRows is 26.
    int firstRow, numRows;
    int cellHeight, cellWidth;
    BoxInfo *infoPtr;
    // The last control id given out by this thread, 0 before the first one.
    unsigned short lastId;
} ButtonThreadData;

Kel_ThreadDataKey dataKey;

// The callers rely on a new thread's block starting as zeros, since tried and lastId are read
// before anything sets them.
ButtonThreadData *ThreadData() {
    return (ButtonThreadData *)Kel_GetThreadData(&dataKey, (int)sizeof(ButtonThreadData));
}

// Runs at thread exit, and undoes LoadBoxes from the inside out: bitmap and palette are deselected
// before they are deleted, and the presentation space goes before its device context. Each handle
// is tested, as loading may have ended early.
void FreeBoxes(ClientData clientData) {
    ButtonThreadData *tsdPtr = (ButtonThreadData *)clientData;
    if (tsdPtr->hps != NULLHANDLE) {
        GpiSetBitmap(tsdPtr->hps, NULLHANDLE);
        if (tsdPtr->palette != NULLHANDLE) {
            GpiSelectPalette(tsdPtr->hps, NULLHANDLE);
            GpiDeletePalette(tsdPtr->palette);
        }
        GpiDestroyPS(tsdPtr->hps);
    }
    if (tsdPtr->hdc != NULLHANDLE) {
        DevCloseDC(tsdPtr->hdc);
    }
    if (tsdPtr->boxes != NULLHANDLE) {
        GpiDeleteBitmap(tsdPtr->boxes);
    }
    Kel_Free((char *)tsdPtr->rows);
    Kel_Free((char *)tsdPtr->infoPtr);
    memset(tsdPtr, 0, sizeof(*tsdPtr));
    // Set again after the clearing, so that a geometry request arriving late in the thread's exit
    // does not load everything a second time.
    tsdPtr->tried = 1;
}

// Length in bytes of one scan line at 4 bits a pel, rounded up to a multiple of 4 as GPI requires.
// For 52 pels: 208 bits, (208 + 31) / 32 = 7 words, 28 bytes.
int RowBytes(int width) { return ((width * 4 + 31) / 32) * 4; }

// Fetches the system bitmap and prepares it for recolouring. On any early return boxes stays
// NULLHANDLE and the cell sizes stay 0, so buttons still work but show no indicator.
void LoadBoxes(ButtonThreadData *tsdPtr) {
    // Set before the first step that can fail, so a failed load is not repeated at each geometry
    // request.
    tsdPtr->tried = 1;
    PSZ data[4] = {NULL, (PSZ) "DISPLAY", NULL, NULL};
    tsdPtr->hdc = DevOpenDC((HAB)qoOS2PM.hab, OD_MEMORY, "*", 4, (PDEVOPENDATA)data, NULLHANDLE);
    if (tsdPtr->hdc == NULLHANDLE) {
        return;
    }
    SIZEL size = {0, 0};
    tsdPtr->hps = GpiCreatePS((HAB)qoOS2PM.hab, tsdPtr->hdc, &size, PU_PELS | GPIA_ASSOC);
    // Registered before the presentation space is checked, so that the device context is closed at
    // exit even if GpiCreatePS failed.
    Kel_CreateThreadExitHandler(FreeBoxes, (ClientData)tsdPtr);
    if (tsdPtr->hps == NULLHANDLE) {
        return;
    }
    HBITMAP boxes = WinGetSysBitmap(HWND_DESKTOP, SBMP_CHECKBOXES);
    BITMAPINFOHEADER params;
    memset(&params, 0, sizeof(params));
    params.cbFix = sizeof(params);
    // The bitmap must divide evenly into 4 columns and 3 rows, or cells would be cut at the wrong
    // places. A 52 by 39 bitmap passes and gives cells of 13 by 13; a width of 54 is refused and
    // the bitmap deleted.
    if (boxes == NULLHANDLE || !GpiQueryBitmapParameters(boxes, &params) || params.cx == 0 ||
        params.cy == 0 || params.cx % 4 != 0 || params.cy % 3 != 0) {
        if (boxes != NULLHANDLE) {
            GpiDeleteBitmap(boxes);
        }
        return;
    }
    tsdPtr->boxes = boxes;
    tsdPtr->cellWidth = params.cx / 4;
    tsdPtr->cellHeight = params.cy / 3;
    // The bitmap has to be selected into the memory presentation space before its bits can be read
    // there, and it stays selected as the source for the later blits.
    GpiSetBitmap(tsdPtr->hps, boxes);
    tsdPtr->infoPtr = (BoxInfo *)Kel_Alloc(sizeof(BoxInfo));
    memset(tsdPtr->infoPtr, 0, sizeof(BoxInfo));
    // GPI reads cbFix to learn how large the structure is, so it has to be set before the query.
    tsdPtr->infoPtr->header.cbFix = sizeof(BITMAPINFOHEADER2);
    GpiQueryBitmapInfoHeader(boxes, &tsdPtr->infoPtr->header);
    /* The rows are read at 4 bits a pel whatever the bitmap holds, with their colours. */
    tsdPtr->infoPtr->header.cbFix = sizeof(BITMAPINFOHEADER2);
    tsdPtr->infoPtr->header.cPlanes = 1;
    tsdPtr->infoPtr->header.cBitCount = 4;
    tsdPtr->infoPtr->header.cclrUsed = 16;
    tsdPtr->firstRow = params.cy / 3;
    tsdPtr->numRows = params.cy - tsdPtr->firstRow;
    // Sized for the upper two thirds only, in the 4-bit format requested above. For 52 by 39 that
    // is 28 * 26 = 728 bytes.
    tsdPtr->rows = (unsigned char *)Kel_Alloc(
        (unsigned int)(RowBytes(params.cx) * tsdPtr->numRows));
    // Fills both the rows and, through infoPtr, the colour table that belongs to them, so the
    // palette below can only be built after this call.
    GpiQueryBitmapBits(tsdPtr->hps, tsdPtr->firstRow, tsdPtr->numRows, tsdPtr->rows,
                       (PBITMAPINFO2)tsdPtr->infoPtr);
    ULONG table[16];
    for (int i = 0; i < 16; i++) {
        const RGB2 &c = tsdPtr->infoPtr->colors[i];
        // Packs a colour as 0xRRGGBB, the form LCOLF_CONSECRGB expects: red 0x12, green 0x34, blue
        // 0x56 become 0x123456.
        table[i] = (ULONG)c.bRed << 16 | (ULONG)c.bGreen << 8 | c.bBlue;
    }
    tsdPtr->palette = GpiCreatePalette((HAB)qoOS2PM.hab, 0, LCOLF_CONSECRGB, 16, table);
    // A missing palette is tolerated: DrawIndicator then relies on the colour table passed with
    // the bits.
    if (tsdPtr->palette != NULLHANDLE) {
        GpiSelectPalette(tsdPtr->hps, tsdPtr->palette);
    }
}

// Splits a 0xRRGGBB value into one entry of the colour table. The change shows only once the rows
// are written back with GpiSetBitmapBits, and it lasts until the next overwrite, whichever button
// is drawn.
void SetEntry(ButtonThreadData *tsdPtr, int index, unsigned long rgb) {
    RGB2 &c = tsdPtr->infoPtr->colors[index];
    c.bRed = (BYTE)(rgb >> 16);
    c.bGreen = (BYTE)(rgb >> 8);
    c.bBlue = (BYTE)rgb;
    c.fcOptions = 0;
}

/* Blits one indicator cell onto the pixmap with the widget's colours in the cell. */
void DrawIndicator(QoButton *butPtr, Pixmap pixmap, int pixmapHeight, Qo_3DBorder border,
                   GC gc, int x, int y) {
    ButtonThreadData *tsdPtr = ThreadData();
    // Covers a failed load and also a thread in which no geometry has been computed yet.
    if (tsdPtr->boxes == NULLHANDLE) {
        return;
    }
    Qo_Window qowin = butPtr->qowin;
    enum { kBackground = 1, kLight = 2, kDark = 3, kLight2 = 4, kDark2 = 5 };
    // These indexes belong to the pels of the system bitmap, so each part of the indicator takes
    // the colour put at its index. All of them are set on every call, since the table still holds
    // the previous button's colours.
    SetEntry(tsdPtr, 7, QoGCOf(gc)->foreground);
    SetEntry(tsdPtr, 0, QoOS2GetBorderPixels(qowin, border, kLight));
    SetEntry(tsdPtr, 8, QoOS2GetBorderPixels(qowin, border, kDark));
    SetEntry(tsdPtr, 13, QoOS2GetBorderPixels(qowin, border, kDark2));
    SetEntry(tsdPtr, 14, QoOS2GetBorderPixels(qowin, border, kLight2));
    SetEntry(tsdPtr, 12, QoOS2GetBorderPixels(qowin, border, kBackground));
    unsigned long field;
    // The order matters: a disabled button shows the light border colour even when it has a select
    // colour, and only an enabled one without a select colour falls back to PM's window colour,
    // masked to its 24 colour bits.
    if (butPtr->state == QO_BUTTON_DISABLED) {
        field = QoOS2GetBorderPixels(qowin, border, kLight2);
    } else if (butPtr->selectBorder == NULL) {
        field = (unsigned long)WinQuerySysColor(HWND_DESKTOP, SYSCLR_WINDOW, 0) & 0xFFFFFF;
    } else {
        field = QoOS2GetBorderPixels(qowin, butPtr->selectBorder, kBackground);
    }
    SetEntry(tsdPtr, 15, field);
    if (tsdPtr->palette != NULLHANDLE) {
        ULONG table[16];
        for (int i = 0; i < 16; i++) {
            const RGB2 &c = tsdPtr->infoPtr->colors[i];
            table[i] = (ULONG)c.bRed << 16 | (ULONG)c.bGreen << 8 | c.bBlue;
        }
        // The palette selected in the presentation space must agree with the colour table before
        // the bits are converted through it below.
        GpiSetPaletteEntries(tsdPtr->palette, LCOLF_CONSECRGB, 0, 16, table);
    }
    // Writes the saved indexes back with the new colours, which recolours the whole shared bitmap
    // just before one cell is copied from it.
    GpiSetBitmapBits(tsdPtr->hps, tsdPtr->firstRow, tsdPtr->numRows, tsdPtr->rows,
                     (PBITMAPINFO2)tsdPtr->infoPtr);

    // Columns run plain, selected, active, active and selected. A selected button under the
    // pointer's active state thus takes 1 + 2 = column 3.
    int column = ((butPtr->flags & QO_BUTTON_SELECTED) ? 1 : 0) +
                 (butPtr->state == QO_BUTTON_ACTIVE ? 2 : 0);
    int row = butPtr->type == QO_TYPE_CHECK_BUTTON ? 0 : 1;
    int cw = tsdPtr->cellWidth, ch = tsdPtr->cellHeight;
    QoOS2PSState state;
    HPS hps = QoOS2GetDrawablePS(butPtr->display, pixmap, &state);
    POINTL points[3];
    // The first two points are the target's lower left and upper right corners, turned from
    // top-based to PM's bottom-based coordinates. With a pixmap 30 high, y 8 and a cell of 13, the
    // target runs from 9 to 22.
    points[0].x = x;
    points[0].y = pixmapHeight - y - ch;
    points[1].x = x + cw;
    points[1].y = pixmapHeight - y;
    // The third point is the source's lower left corner. With cells 13 high, check buttons (row 0)
    // read from 39 - 13 = 26 and the others (row 1) from 39 - 26 = 13, both inside the rows
    // rewritten above. Three points mean a copy without scaling.
    points[2].x = column * cw;
    points[2].y = 3 * ch - (row + 1) * ch;
    GpiBitBlt(hps, tsdPtr->hps, 3, points, ROP_SRCCOPY, BBO_IGNORE);
    QoOS2ReleaseDrawablePS(pixmap, hps, &state);
}

// Depends on the order of the type values: check buttons and every type numbered after them count
// as having an indicator. Geometry, drawing and the BM_QUERYCHECK answer share this test so that
// they agree.
bool HasIndicator(QoButton *butPtr) {
    return butPtr->type >= QO_TYPE_CHECK_BUTTON && butPtr->indicatorOn;
}

// The button's type must already be set, because it decides the PM class and style here. Returns
// None when PM refuses the window.
Window CreateButtonWindow(Qo_Window qowin, Window parent, ClientData instanceData) {
    QoOS2Button *butPtr = (QoOS2Button *)instanceData;
    QoWindow *winPtr = (QoWindow *)qowin;
    HWND parentWin = parent != None ? (HWND)Qo_GetHWND(parent) : HWND_DESKTOP;
    int parentHeight = parent != None ? QoOS2HwndHeight(parentWin) : (int)qoOS2PM.screenHeight;
    // PM places a window by its lower edge, measured from the parent's bottom: in a parent 200
    // high, a window at y 30 with height 20 goes to 200 - 30 - 20 = 150.
    int y = parentHeight - winPtr->changes.y - winPtr->changes.height;
    PCSZ className = butPtr->info.type == QO_TYPE_LABEL ? WC_STATIC : WC_BUTTON;
    butPtr->style = butPtr->info.type == QO_TYPE_LABEL ? 0x90000000UL : 0x90000007UL;
    HWND hwnd = WinCreateWindow(parentWin, className, "", butPtr->style, winPtr->changes.x, y,
                                winPtr->changes.width, winPtr->changes.height, parentWin,
                                HWND_TOP, QoOS2NextControlId(parentWin), NULL, NULL);
    if (hwnd == NULLHANDLE) {
        // Leaves a callable procedure in the record, while hwnd stays NULLHANDLE so that
        // QopDestroyButton does not try to restore anything.
        butPtr->oldProc = WinDefWindowProc;
        return None;
    }
    butPtr->hwnd = hwnd;
    /* The handle is known to the toolkit before the first message reaches ButtonProc. */
    Window window = Qo_AttachHWND(qowin, hwnd);
    butPtr->oldProc = WinSubclassWindow(hwnd, QopButtonProc);
    return window;
}

} // namespace

extern "C" {

QoClassProcs qopButtonProcs = {CreateButtonWindow, QoButtonWorldChanged, NULL};

// Gives a control id from 1 to 0x7FFF that no child of the parent uses at the moment. The search
// continues from the last id instead of restarting at 1, and returns 0 when all 0x7FFF values are
// taken.
unsigned short QoOS2NextControlId(unsigned long parentHwnd) {
    ButtonThreadData *tsdPtr = ThreadData();
    for (int tries = 0; tries < 0x7FFF; tries++) {
        // Wraps without ever giving 0: after 0x7FFF the remainder is 0 and the next id is 1.
        tsdPtr->lastId = (unsigned short)(tsdPtr->lastId % 0x7FFF + 1);
        // Under the desktop the first candidate is accepted without a lookup.
        if (parentHwnd == HWND_DESKTOP || WinWindowFromID((HWND)parentHwnd, tsdPtr->lastId) ==
                                              NULLHANDLE) {
            return tsdPtr->lastId;
        }
    }
    return 0;
}

// Changes the option table in place: the entry is recognised by the offset of borderWidth, and the
// table must end with QO_OPTION_END. The text is static because defValue keeps pointing to it
// after the return.
void QopButtonSetDefaults(Qo_OptionSpec *specPtr) {
    /* The border width is the same for every thread, so the text is made once. */
    static char text[16];
    static std::once_flag once;
    std::call_once(once, [] {
        long width = WinQuerySysValue(HWND_DESKTOP, SV_CXBORDER);
        // A system width of 0 becomes 1, so the default border is not empty.
        snprintf(text, sizeof(text), "%d", width == 0 ? 1 : (int)width);
    });
    for (; specPtr->type != QO_OPTION_END; specPtr++) {
        if (specPtr->internalOffset == (int)offsetof(QoButton, borderWidth)) {
            specPtr->defValue = text;
        }
    }
}

QoButton *QopCreateButton(Qo_Window) {
    QoOS2Button *butPtr = (QoOS2Button *)Kel_Alloc(sizeof(QoOS2Button));
    // The zeros matter: hwnd is tested before a window exists, and the first geometry pass tests
    // textLayout before freeing it.
    memset(butPtr, 0, sizeof(*butPtr));
    return &butPtr->info;
}

// Detaches QopButtonProc so that later messages for the window no longer reach this record.
// Neither the window nor the record is freed here.
void QopDestroyButton(QoButton *butPtr) {
    QoOS2Button *os2Ptr = (QoOS2Button *)butPtr;
    if (os2Ptr->hwnd != NULLHANDLE && os2Ptr->oldProc != NULL) {
        WinSubclassWindow(os2Ptr->hwnd, os2Ptr->oldProc);
    }
}

// Works out the requested size and the fields that drawing depends on, so it has to run again
// after a change of text, font, image, border or padding. A text button 40 by 16 with border 2,
// highlight 1, padX 4 and padY 2 gets inset 6 and requests 49 + 12 = 61 by 21 + 12 = 33.
void QopComputeButtonGeometry(QoButton *butPtr) {
    ButtonThreadData *tsdPtr = ThreadData();
    if (butPtr->highlightWidth < 0) {
        butPtr->highlightWidth = 0;
    }
    butPtr->inset = butPtr->borderWidth + butPtr->highlightWidth;
    butPtr->indicatorSpace = 0;
    // Loaded on first need, because the indicator's cell size is part of the geometry below.
    if (!tsdPtr->tried) {
        LoadBoxes(tsdPtr);
    }
    int width = 0, height = 0;
    bool hasText = butPtr->image == NULL && butPtr->bitmap == None;
    if (!hasText) {
        if (butPtr->image != NULL) {
            Qo_SizeOfImage(butPtr->image, &width, &height);
        } else {
            Qo_SizeOfBitmap(butPtr->display, butPtr->bitmap, &width, &height);
        }
        // For images and bitmaps the configured size is in pels; values of 0 or less keep the
        // natural size.
        if (butPtr->width > 0) {
            width = butPtr->width;
        }
        if (butPtr->height > 0) {
            height = butPtr->height;
        }
        if (HasIndicator(butPtr)) {
            butPtr->indicatorSpace = 2 * tsdPtr->cellWidth;
            butPtr->indicatorDiameter = tsdPtr->cellHeight;
        }
    } else {
        // The old layout is released before its pointer is overwritten, otherwise each
        // recomputation would leak one.
        if (butPtr->textLayout != NULL) {
            Qo_FreeTextLayout(butPtr->textLayout);
        }
        const char *text = butPtr->textPtr != NULL ? Kel_GetString(butPtr->textPtr) : "";
        butPtr->textLayout =
            Qo_ComputeTextLayout(butPtr->qofont, text, -1, butPtr->wrapLength,
                                 (Qo_Justify)butPtr->justify, 0, &butPtr->textWidth,
                                 &butPtr->textHeight);
        width = butPtr->textWidth;
        height = butPtr->textHeight;
        int avgWidth = Qo_TextWidth(butPtr->qofont, "0", 1);
        Qo_FontMetrics fm;
        Qo_GetFontMetrics(butPtr->qofont, &fm);
        // For text the configured width counts characters, measured by the digit 0, and the height
        // counts lines. A width of 10 with a digit 7 pels wide gives 70.
        if (butPtr->width > 0) {
            width = butPtr->width * avgWidth;
        }
        if (butPtr->height > 0) {
            height = butPtr->height * fm.linespace;
        }
        if (HasIndicator(butPtr)) {
            butPtr->indicatorDiameter = tsdPtr->cellHeight;
            // Room for the indicator and a gap of one character: with a 7 pel digit and a cell of
            // 13 the text starts 20 pels further right.
            butPtr->indicatorSpace = avgWidth + tsdPtr->cellHeight;
        }
        if (butPtr->type != QO_TYPE_LABEL) {
            butPtr->inset += 3;
        }
        width += 2 * butPtr->padX;
        height += 2 * butPtr->padY;
    }
    // One spare pel each way for the buttons whose contents QopDisplayButton shifts by 1 when they
    // are sunken.
    if (butPtr->type == QO_TYPE_BUTTON || (butPtr->type >= QO_TYPE_CHECK_BUTTON &&
                                           !butPtr->indicatorOn)) {
        width += 1;
        height += 1;
    }
    Qo_GeometryRequest(butPtr->qowin, butPtr->indicatorSpace + width + 2 * butPtr->inset,
                       height + 2 * butPtr->inset);
    Qo_SetInternalBorder(butPtr->qowin, butPtr->inset);
}

// Draws the button into a pixmap and copies it to the window in one step, so half-drawn states are
// not seen. Called from the idle queue and directly from QopButtonProc.
void QopDisplayButton(ClientData clientData) {
    QoButton *butPtr = (QoButton *)clientData;
    QoOS2Button *os2Ptr = (QoOS2Button *)butPtr;
    Qo_Window qowin = butPtr->qowin;
    // Cleared before the early return, so an unmapped button can still have a redraw scheduled
    // later.
    butPtr->flags &= ~QO_BUTTON_REDRAW_PENDING;
    if (qowin == NULL || !Qo_IsMapped(qowin)) {
        return;
    }
    Qo_3DBorder border = butPtr->normalBorder;
    GC gc = butPtr->normalTextGC;
    if (butPtr->state == QO_BUTTON_DISABLED && butPtr->disabledFg != NULL) {
        gc = butPtr->disabledGC;
    } else if (butPtr->state == QO_BUTTON_ACTIVE && !Qo_StrictMotif(qowin)) {
        border = butPtr->activeBorder;
        if (butPtr->activeTextGC != None) {
            gc = butPtr->activeTextGC;
        }
    }
    bool selected = (butPtr->flags & QO_BUTTON_SELECTED) != 0;
    bool checkLike = butPtr->type >= QO_TYPE_CHECK_BUTTON;
    if (checkLike && !butPtr->indicatorOn && selected && butPtr->state != QO_BUTTON_ACTIVE &&
        butPtr->selectBorder != NULL) {
        border = butPtr->selectBorder;
    }
    int relief = butPtr->relief;
    // Without an indicator the relief is what shows the selection, so the configured relief is
    // overridden.
    if (checkLike && !butPtr->indicatorOn) {
        relief = selected ? QO_RELIEF_SUNKEN : QO_RELIEF_RAISED;
    }
    int offset = (butPtr->type == QO_TYPE_BUTTON || (checkLike && !butPtr->indicatorOn)) ? 1 : 0;
    // Only a push button in the default state reserves a ring, as wide as the highlight.
    int defaultWidth = butPtr->type == QO_TYPE_BUTTON && butPtr->defaultState == QO_BUTTON_ACTIVE
                           ? butPtr->highlightWidth
                           : 0;
    int winWidth = Qo_Width(qowin), winHeight = Qo_Height(qowin);
    Pixmap pixmap =
        Qo_GetPixmap(butPtr->display, Qo_WindowId(qowin), winWidth, winHeight, Qo_Depth(qowin));
    Qo_Fill3DRectangle(qowin, pixmap, border, 0, 0, winWidth, winHeight, 0, QO_RELIEF_FLAT);

    HWND hwnd = os2Ptr->hwnd;
    /* The focus frame of the last drawing goes; this one makes it again where it belongs. */
    if (hwnd != NULLHANDLE) {
        WinDestroyCursor(hwnd);
    }
    bool focusFrame = (butPtr->flags & QO_BUTTON_GOT_FOCUS) && butPtr->type != QO_TYPE_LABEL &&
                      hwnd != NULLHANDLE;
    int frameX = 0, frameY = 0, frameW = 0, frameH = 0;
    int x, y, centre;
    Qo_Image image = butPtr->image;
    if (selected && butPtr->selectImage != NULL) {
        image = butPtr->selectImage;
    }
    if (butPtr->image != NULL || butPtr->bitmap != None) {
        int width, height;
        if (butPtr->image != NULL) {
            Qo_SizeOfImage(image, &width, &height);
        } else {
            Qo_SizeOfBitmap(butPtr->display, butPtr->bitmap, &width, &height);
        }
        // Indicator and contents are anchored together as one block. x is then moved past the
        // indicator's share, and subtracting indicatorSpace again later finds the block's left
        // edge.
        QoComputeAnchor((Qo_Anchor)butPtr->anchor, qowin, 0, 0, butPtr->indicatorSpace + width,
                        height, &x, &y);
        x += butPtr->indicatorSpace;
        if (relief == QO_RELIEF_SUNKEN) {
            x += offset;
            y += offset;
        }
        if (image != NULL) {
            Qo_RedrawImage(image, 0, 0, width, height, pixmap, x, y);
        } else {
            // A clip mask in the GC must line up with the bitmap's position. The origin is put
            // back afterwards because the GC is used for other drawing too.
            XSetClipOrigin(butPtr->display, gc, x, y);
            XCopyPlane(butPtr->display, butPtr->bitmap, pixmap, gc, 0, 0, (unsigned)width,
                       (unsigned)height, x, y, 1);
            XSetClipOrigin(butPtr->display, gc, 0, 0);
        }
        centre = y + height / 2;
        if (focusFrame) {
            if (!HasIndicator(butPtr)) {
                int d = butPtr->borderWidth + 1 + defaultWidth;
                frameX = frameY = d;
                frameW = winWidth - d - 2;
                frameH = winHeight - d - 2;
            } else {
                // With an indicator the focus frame surrounds just the contents, 2 pels out on
                // each side; without one it follows the inside of the button's border.
                frameX = x - 2;
                frameY = y - 2;
                frameW = width + 4;
                frameH = height + 4;
            }
        }
    } else {
        QoComputeAnchor((Qo_Anchor)butPtr->anchor, qowin, butPtr->padX, butPtr->padY,
                        butPtr->indicatorSpace + butPtr->textWidth, butPtr->textHeight, &x, &y);
        x += butPtr->indicatorSpace;
        if (relief == QO_RELIEF_SUNKEN) {
            x += offset;
            y += offset;
        }
        Qo_DrawTextLayout(butPtr->display, pixmap, gc, butPtr->textLayout, x, y, 0, -1);
        Qo_UnderlineTextLayout(butPtr->display, pixmap, gc, butPtr->textLayout, x, y,
                               butPtr->underline);
        centre = y + butPtr->textHeight / 2;
        if (focusFrame) {
            if (!HasIndicator(butPtr)) {
                int d = butPtr->borderWidth + 1 + defaultWidth;
                frameX = frameY = d;
                frameW = winWidth - d - 2;
                frameH = winHeight - d - 2;
            } else {
                frameX = x - 2;
                frameY = y - 2;
                frameW = butPtr->textWidth + 4;
                frameH = butPtr->textHeight + 4;
            }
        }
    }
    if (HasIndicator(butPtr)) {
        // Centres the indicator on the contents: text at y 8 with height 16 has its centre at 16,
        // and an indicator of 13 then starts at 16 - 6 = 10.
        DrawIndicator(butPtr, pixmap, winHeight, border, gc, x - butPtr->indicatorSpace,
                      centre - butPtr->indicatorDiameter / 2);
    }
    // Without a disabled colour, or with an image, which the text colour cannot grey, the disabled
    // look comes from filling over the finished contents. This must therefore follow the drawing
    // above.
    if (butPtr->state == QO_BUTTON_DISABLED &&
        (butPtr->disabledFg == NULL || butPtr->image != NULL)) {
        bool selectFill = checkLike && !butPtr->indicatorOn && selected &&
                          butPtr->selectBorder != NULL;
        if (selectFill) {
            XSetForeground(butPtr->display, butPtr->disabledGC,
                           Qo_3DBorderColor(butPtr->selectBorder)->pixel);
        }
        // The size is clamped before the cast: a window 8 wide with inset 6 would give -4, which
        // as an unsigned value is a huge width.
        XFillRectangle(butPtr->display, pixmap, butPtr->disabledGC, butPtr->inset, butPtr->inset,
                       (unsigned)(winWidth > 2 * butPtr->inset ? winWidth - 2 * butPtr->inset : 0),
                       (unsigned)(winHeight > 2 * butPtr->inset ? winHeight - 2 * butPtr->inset
                                                                : 0));
        // Other drawing expects disabledGC to carry the normal background, so the select colour is
        // taken out again.
        if (selectFill) {
            XSetForeground(butPtr->display, butPtr->disabledGC,
                           Qo_3DBorderColor(butPtr->normalBorder)->pixel);
        }
    }
    // Drawn after the contents and the disabled fill, so that neither covers the border; it starts
    // inside the default ring.
    if (relief != QO_RELIEF_FLAT) {
        Qo_Draw3DRectangle(qowin, pixmap, border, defaultWidth, defaultWidth,
                           winWidth - 2 * defaultWidth, winHeight - 2 * defaultWidth,
                           butPtr->borderWidth, relief);
    }
    if (defaultWidth > 0) {
        GC ringGC = Qo_GCForColor(butPtr->highlightColorPtr, pixmap);
        unsigned dw = (unsigned)defaultWidth;
        XFillRectangle(butPtr->display, pixmap, ringGC, 0, 0, (unsigned)winWidth, dw);
        XFillRectangle(butPtr->display, pixmap, ringGC, 0, 0, dw, (unsigned)winHeight);
        XFillRectangle(butPtr->display, pixmap, ringGC, 0, winHeight - defaultWidth,
                       (unsigned)winWidth, dw);
        XFillRectangle(butPtr->display, pixmap, ringGC, winWidth - defaultWidth, 0, dw,
                       (unsigned)winHeight);
    }
    XCopyArea(butPtr->display, pixmap, Qo_WindowId(qowin), butPtr->copyGC, 0, 0,
              (unsigned)winWidth, (unsigned)winHeight, 0, 0);
    Qo_FreePixmap(butPtr->display, pixmap);
    // Follows the copy, since the frame is a PM cursor on the window itself and not part of the
    // pixmap. In a window 30 high, a frame at y 4 with height 20 goes to 30 - 4 - 20 = 6.
    if (focusFrame && frameW > 0 && frameH > 0) {
        /* PM counts from the bottom: the frame keeps its place beside the text. */
        WinCreateCursor(hwnd, frameX, winHeight - frameY - frameH, frameW, frameH,
                        CURSOR_HALFTONE | CURSOR_FRAME, NULL);
        WinShowCursor(hwnd, TRUE);
    }
}

MRESULT EXPENTRY QopButtonProc(HWND hwnd, ULONG message, MPARAM param1, MPARAM param2) {
    // Comes before the lookup, because the toolkit may already have dropped its record of the
    // window, and the lookup would then end in the panic below.
    if (message == WM_DESTROY) {
        return WinDefWindowProc(hwnd, message, param1, param2);
    }
    QoWindow *winPtr = (QoWindow *)Qo_HWNDToWindow(hwnd);
    if (winPtr == NULL || winPtr->instanceData == NULL) {
        Kel_Panic("ButtonProc called on an invalid HWND");
        return 0;
    }
    QoButton *butPtr = (QoButton *)winPtr->instanceData;
    QoOS2Button *os2Ptr = (QoOS2Button *)butPtr;
    void *result = 0;
    switch (message) {
    case WM_CONTROL:
        switch (SHORT2FROMMP(param1)) {
        case BN_CLICKED:
            if (butPtr->state != QO_BUTTON_DISABLED) {
                Kel_Interp *interp = butPtr->interp;
                // The invoked command may delete the button or the interpreter. The interpreter is
                // held until the error has been reported, and butPtr is not touched again after
                // QoInvokeButton.
                Kel_Preserve((ClientData)interp);
                int code = QoInvokeButton(butPtr);
                // Break and continue count as normal endings; other codes go to the background
                // error handler, as there is no caller here to return them to.
                if (code != KEL_OK && code != KEL_BREAK && code != KEL_CONTINUE) {
                    Kel_AddErrorInfo(interp, "\n    (button invoke)");
                    Kel_BackgroundError(interp);
                }
                Kel_Release((ClientData)interp);
            }
            Kel_ServiceAll();
            return 0;
        case BN_DBLCLICKED:
            if (Qo_TranslateOS2Event(hwnd, message, param1, param2, &result)) {
                return (MRESULT)result;
            }
            return 0;
        case BN_PAINT:
            // The direct drawing replaces a queued one, and QopDisplayButton clears the pending
            // flag, so flag and queue stay in step.
            Kel_CancelIdleCall(QopDisplayButton, (ClientData)butPtr);
            QopDisplayButton((ClientData)butPtr);
            return 0;
        default:
            return 0;
        }
    case WM_PAINT: {
        RECTL rect;
        // The begin and end pair tells PM that the update region is dealt with; without it
        // WM_PAINT would keep coming. The drawing itself covers the whole window, so rect is not
        // used.
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &rect);
        WinEndPaint(hps);
        /* Drawn now: a redraw queued for later would outlive a destroyed button. */
        Kel_CancelIdleCall(QopDisplayButton, (ClientData)butPtr);
        QopDisplayButton((ClientData)butPtr);
        return 0;
    }
    case WM_COMMAND:
    case WM_ENABLE:
        // Goes straight to the control's former procedure, without being offered to the toolkit as
        // an event.
        return os2Ptr->oldProc(hwnd, message, param1, param2);
    case WM_FOCUSCHANGE:
        // The low word of param2 is zero when the window loses the focus. The frame is removed at
        // once, since the cursor would otherwise remain until the next drawing.
        if (!SHORT1FROMMP(param2)) {
            WinDestroyCursor(hwnd);
        }
        return os2Ptr->oldProc(hwnd, message, param1, param2);
    case 0x4F:
        return 0;
    case BM_QUERYHILITE:
        // Answered from the toolkit's flags, which hold the real state, and not from the PM
        // control.
        return (MRESULT)(long)((butPtr->flags & QO_BUTTON_GOT_FOCUS) ? 1 : 0);
    case BM_QUERYCHECK:
        if (!HasIndicator(butPtr)) {
            return (MRESULT)2L;
        }
        return (MRESULT)(long)((butPtr->flags & QO_BUTTON_SELECTED) ? 1 : 0);
    default:
        // The toolkit gets the first chance at everything else; what it does not take goes on to
        // the control's former procedure.
        if (Qo_TranslateOS2Event(hwnd, message, param1, param2, &result)) {
            return (MRESULT)result;
        }
        return os2Ptr->oldProc(hwnd, message, param1, param2);
    }
}

} // extern "C"
