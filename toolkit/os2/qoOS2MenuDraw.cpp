/* Menu entry geometry and drawing for popups, cascades and tear-offs, the check mark of
 * selected entries, and the menu defaults taken from PM (border width, font, check mark). */
#include "qoOS2Int.h"
#include "qoMenu.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

// Lays out a menu's entries in columns, paints them one at a time, and supplies menu defaults from
// PM's system values. The defaults live in file-wide variables: a refresh fills them, option
// lookup returns copies of them, and layout and drawing read the check mark's size and pels.
// Layout must come before drawing, because it stores in each entry the indicator and label widths
// from which drawing places text, accelerator and mark. Columns are measured entry by entry and
// written back once the column ends, when its widest parts are known.
extern "C" int QoOS2MenuCheckWidth(void);
extern "C" void QoOS2MenuReadDefaults(HWND hwnd);

namespace {

std::mutex defaultsMutex;
int menuBorderWidth = 1;
Kel_Obj *menuFontObj = NULL;
int checkWidth = 0, checkHeight = 0;
std::vector<std::string> checkRows; /* the mark, top row first; 'X' marks a pel */

int Pixels(QoMenu *menuPtr, Kel_Obj *objPtr) {
    int pixels = 0;
    if (objPtr != NULL && menuPtr->qowin != NULL) {
        Qo_GetPixelsFromObj(NULL, menuPtr->qowin, objPtr, &pixels);
    }
    return pixels;
}

/* Reads the check mark's pels from PM's bitmap, one bit a pel. */
void ReadCheckMark(HBITMAP hbm, int width, int height) {
    // Cleared before anything can fail, so a failed read leaves no rows and DrawCheckMark draws
    // nothing.
    checkRows.clear();
    // The four pointers stand for the first four fields of DEVOPENSTRUC, which is why DevOpenDC
    // gets a count of 4.
    PSZ data[4] = {NULL, (PSZ) "DISPLAY", NULL, NULL};
    HDC hdc = DevOpenDC((HAB)qoOS2PM.hab, OD_MEMORY, "*", 4, (PDEVOPENDATA)data, NULLHANDLE);
    if (hdc == NULLHANDLE) {
        return;
    }
    SIZEL size = {0, 0};
    // A bitmap can be selected only into a presentation space tied to a memory device context, so
    // the two are associated on creation.
    HPS hps = GpiCreatePS((HAB)qoOS2PM.hab, hdc, &size, PU_PELS | GPIA_ASSOC);
    if (hps != NULLHANDLE) {
        GpiSetBitmap(hps, hbm);
        // The query writes a colour table straight after the header, and a one-bit bitmap has two
        // entries, so room for both must follow it.
        struct {
            BITMAPINFOHEADER2 header;
            RGB2 colors[2];
        } info;
        memset(&info, 0, sizeof(info));
        info.header.cbFix = sizeof(BITMAPINFOHEADER2);
        info.header.cx = (ULONG)width;
        info.header.cy = (ULONG)height;
        info.header.cPlanes = 1;
        info.header.cBitCount = 1;
        // Scan lines are padded to 32 bits: a width of 10 gives 4 bytes a row, a width of 40 gives
        // 8.
        int rowBytes = ((width + 31) / 32) * 4;
        std::vector<unsigned char> bits((size_t)(rowBytes * height));
        // The call returns the number of scan lines copied; with fewer than asked for, no rows are
        // stored.
        if (GpiQueryBitmapBits(hps, 0, height, bits.data(), (PBITMAPINFO2)&info) == height) {
            // PM stores the bottom scan line first, so reading from the last one down puts the top
            // row first.
            for (int r = height - 1; r >= 0; r--) {
                std::string row;
                for (int c = 0; c < width; c++) {
                    // The leftmost pel is the high bit of its byte: column 10 is in byte 1,
                    // shifted right by 5.
                    bool on = (bits[(size_t)(r * rowBytes + c / 8)] >> (7 - c % 8)) & 1;
                    row += on ? 'X' : '.';
                }
                checkRows.push_back(row);
            }
        }
        // The bitmap must be deselected here, as QoOS2MenuReadDefaults deletes it afterwards and
        // PM refuses to delete one still selected.
        GpiSetBitmap(hps, NULLHANDLE);
        GpiDestroyPS(hps);
    }
    DevCloseDC(hdc);
}

/* The check mark of a selected entry, centred in the area, in the indicator GC's colour. */
void DrawCheckMark(Display *display, Drawable d, GC gc, int x, int y, int width, int height) {
    if (checkRows.empty()) {
        return;
    }
    int h = (int)checkRows.size();
    int w = (int)checkRows[0].size();
    // A mark of 13 pels in an area of 17 starts 2 pels in. If the mark is larger than the area the
    // offset turns negative and the mark spills over evenly on both sides.
    int x0 = x + (width - w) / 2;
    int y0 = y + (height - h) / 2;
    for (int r = 0; r < h; r++) {
        int c = 0;
        // Adjoining pels are joined into one rectangle to save drawing calls: the row ".XX.X"
        // gives one of width 2 at column 1 and one of width 1 at column 4.
        while (c < w) {
            if (checkRows[(size_t)r][(size_t)c] != 'X') {
                c++;
                continue;
            }
            int start = c;
            while (c < w && checkRows[(size_t)r][(size_t)c] == 'X') {
                c++;
            }
            XFillRectangle(display, d, gc, x0 + start, y0 + r, (unsigned)(c - start), 1);
        }
    }
}

// The font an entry is measured with, and that font's metrics; the two must always be set
// together.
struct EntryLook {
    Qo_Font font;
    Qo_FontMetrics fm;
};

// Uses the entry's own font if it has one. Otherwise the caller's font and metrics are copied, so
// they are looked up once for the whole menu and not for each entry.
EntryLook LookOf(QoMenu *menuPtr, QoMenuEntry *mePtr, Qo_Font menuFont, const Qo_FontMetrics *menuFm) {
    EntryLook look;
    if (mePtr->fontPtr != NULL) {
        look.font = Qo_GetFontFromObj(menuPtr->qowin, mePtr->fontPtr);
        Qo_GetFontMetrics(look.font, &look.fm);
    } else {
        look.font = menuFont;
        look.fm = *menuFm;
    }
    return look;
}

/* The size of an entry's label: image, bitmap or text (height one more than the line). */
void GetLabelSize(QoMenu *menuPtr, QoMenuEntry *mePtr, const EntryLook &look, int *wPtr, int *hPtr) {
    int w = 0, h = 0;
    if (mePtr->image != NULL) {
        Qo_SizeOfImage(mePtr->image, &w, &h);
    } else if (mePtr->bitmapPtr != NULL) {
        Pixmap bitmap = Qo_GetBitmapFromObj(menuPtr->qowin, mePtr->bitmapPtr);
        if (bitmap != None) {
            Qo_SizeOfBitmap(menuPtr->display, bitmap, &w, &h);
        }
    } else {
        // The height comes from the font even when there is no label, so an empty text entry still
        // takes up a line.
        h = look.fm.linespace;
        if (mePtr->labelPtr != NULL) {
            w = Qo_TextWidth(look.font, Kel_GetString(mePtr->labelPtr), mePtr->labelLength);
        }
    }
    *wPtr = w;
    *hPtr = h + 1;
}

// The widest indicator, label and accelerator met so far in the column being measured, and the
// index of the column's first entry.
struct Column {
    int indicatorSpace = 0, labelWidth = 0, accelWidth = 0;
    int first = 0;
};

// Gives the entries from col.first up to, but not including, last the shared widths of their
// column, so that labels and accelerators line up.
void EndColumn(QoMenu *menuPtr, Column &col, int last, int x, int abw, int m, bool lastColumn) {
    // The gap between label and accelerator is added to the label width. As col is a reference,
    // the caller's later sums include it: label 60 and gap 10 leave 70, and QopDrawMenuEntry
    // starts the accelerator 70 past the indicator space.
    if (col.accelWidth != 0) {
        col.labelWidth += m;
    }
    for (int j = col.first; j < last; j++) {
        QoMenuEntry *mePtr = menuPtr->entries[j];
        mePtr->indicatorSpace = col.indicatorSpace;
        mePtr->labelWidth = col.labelWidth;
        mePtr->width = 2 * abw + col.indicatorSpace + col.labelWidth + col.accelWidth;
        mePtr->x = x;
        if (lastColumn) {
            mePtr->entryFlags |= QO_ENTRY_LAST_COLUMN;
        } else {
            // Cleared explicitly, since an earlier layout may have had this entry in the last
            // column.
            mePtr->entryFlags &= ~QO_ENTRY_LAST_COLUMN;
        }
    }
}

} // namespace

extern "C" {

int QoOS2MenuCheckWidth(void) { return checkWidth; }

void QoOS2MenuReadDefaults(HWND hwnd) {
    // Held for the whole refresh, so QoOS2GetMenuSystemDefault can't copy the font list while it
    // is being replaced.
    std::lock_guard<std::mutex> guard(defaultsMutex);
    LONG cx = WinQuerySysValue(HWND_DESKTOP, SV_CXBORDER);
    LONG cy = WinQuerySysValue(HWND_DESKTOP, SV_CYBORDER);
    menuBorderWidth = (int)(cx > cy ? cx : cy);
    if (hwnd != NULLHANDLE) {
        HPS hps = WinGetPS(hwnd);
        FONTMETRICS fm;
        memset(&fm, 0, sizeof(fm));
        if (hps != NULLHANDLE && GpiQueryFontMetrics(hps, sizeof(fm), &fm)) {
            /* The size in points for every font: the nominal size is in tenths. */
            int size = fm.sNominalPointSize / 10;
            Kel_Obj *listPtr = Kel_NewListObj(0, NULL);
            Kel_ListObjAppendElement(NULL, listPtr, Kel_NewStringObj(fm.szFacename, -1));
            char buf[32];
            snprintf(buf, sizeof(buf), "%d", size);
            Kel_ListObjAppendElement(NULL, listPtr, Kel_NewStringObj(buf, -1));
            std::string style;
            if (fm.usWeightClass > 5) {
                style = "bold";
            }
            if (fm.fsSelection & FM_SEL_ITALIC) {
                style += style.empty() ? "italic" : " italic";
            }
            if (!style.empty()) {
                Kel_ListObjAppendElement(NULL, listPtr, Kel_NewStringObj(style.c_str(), -1));
            }
            // The new list gets its reference before the old one is released; menuFontObj owns
            // exactly one reference.
            Kel_IncrRefCount(listPtr);
            if (menuFontObj != NULL) {
                Kel_DecrRefCount(menuFontObj);
            }
            menuFontObj = listPtr;
        }
        if (hps != NULLHANDLE) {
            WinReleasePS(hps);
        }
    }
    HBITMAP hbm = WinGetSysBitmap(HWND_DESKTOP, SBMP_MENUCHECK);
    // Reset first, so that without a bitmap the size is 0 and layout reserves no indicator space.
    checkWidth = checkHeight = 0;
    if (hbm != NULLHANDLE) {
        BITMAPINFOHEADER info;
        memset(&info, 0, sizeof(info));
        info.cbFix = sizeof(info);
        if (GpiQueryBitmapParameters(hbm, &info)) {
            checkWidth = info.cx;
            checkHeight = info.cy;
            ReadCheckMark(hbm, checkWidth, checkHeight);
        }
        // WinGetSysBitmap hands the caller a bitmap of its own, which has to be deleted after use.
        GpiDeleteBitmap(hbm);
    }
}

// Returns a new object for the border widths and the font, and NULL for any other name or while no
// font has been read.
Kel_Obj *QoOS2GetMenuSystemDefault(Qo_Window, const char *dbName, const char *) {
    std::lock_guard<std::mutex> guard(defaultsMutex);
    if (strcmp(dbName, "activeBorderWidth") == 0 || strcmp(dbName, "borderWidth") == 0) {
        return Kel_NewIntObj(menuBorderWidth);
    }
    if (strcmp(dbName, "font") == 0 && menuFontObj != NULL) {
        // A duplicate keeps the caller's changes away from the stored list.
        return Kel_DuplicateObj(menuFontObj);
    }
    return NULL;
}

// Limits these defaults to windows of class "Menu"; a window without a class gets none.
Kel_Obj *QopGetSystemDefault(Qo_Window qowin, const char *dbName, const char *className) {
    if (qowin == NULL || Qo_Class(qowin) == NULL || strcmp(Qo_Class(qowin), "Menu") != 0) {
        return NULL;
    }
    return QoOS2GetMenuSystemDefault(qowin, dbName, className);
}

// Walks the entries once, stacking them downwards, and starts a new column at each break. Sets
// every entry's position and size, then the menu's total size.
void QopComputeStandardMenuGeometry(QoMenu *menuPtr) {
    if (menuPtr->qowin == NULL) {
        return;
    }
    int bw = Pixels(menuPtr, menuPtr->borderWidthPtr);
    int abw = Pixels(menuPtr, menuPtr->activeBorderWidthPtr);
    int x = bw, y = bw, maxY = 0;
    Qo_Font menuFont = Qo_GetFontFromObj(menuPtr->qowin, menuPtr->fontPtr);
    Qo_FontMetrics menuFm;
    Qo_GetFontMetrics(menuFont, &menuFm);
    int m = Qo_TextWidth(menuFont, "M", 1);
    Column col;
    for (int i = 0; i < menuPtr->numEntries; i++) {
        QoMenuEntry *mePtr = menuPtr->entries[i];
        EntryLook look = LookOf(menuPtr, mePtr, menuFont, &menuFm);
        // A break on the first entry is ignored, as it would close an empty column.
        if (i > 0 && mePtr->columnBreak) {
            EndColumn(menuPtr, col, i, x, abw, m, false);
            // Must follow EndColumn, which may have widened the label. With x 1, indicator 15,
            // label 70, accelerator 30 and both borders 1, the entries are 117 wide and the next
            // column starts at 118.
            x += col.indicatorSpace + col.labelWidth + col.accelWidth + 2 * bw;
            col = Column();
            col.first = i;
            // Only y goes back to the top; maxY keeps the bottom of the tallest column for the
            // total height.
            y = bw;
        }
        if (mePtr->type == QO_SEPARATOR_ENTRY) {
            // A line space of 16 with a descent of 3 makes a separator 10 high. It adds nothing to
            // the column's width.
            mePtr->height = look.fm.linespace - 2 * look.fm.descent;
        } else if (mePtr->type == QO_TEAROFF_ENTRY) {
            // Outside a master menu a tear-off entry takes no height, and QopDrawMenuEntry skips
            // it by the same test.
            mePtr->height = menuPtr->menuType == QO_MASTER_MENU ? look.fm.linespace : 0;
        } else {
            int lw, lh;
            GetLabelSize(menuPtr, mePtr, look, &lw, &lh);
            int aw = 0, ah = look.fm.linespace;
            // Cascade entries get no accelerator width; drawing repeats this test, so the two must
            // change together.
            if (mePtr->type != QO_CASCADE_ENTRY && mePtr->accelPtr != NULL && mePtr->accelLength > 0) {
                aw = Qo_TextWidth(look.font, Kel_GetString(mePtr->accelPtr), mePtr->accelLength);
            }
            // Space is reserved for plain entries too, so their labels line up with those of check
            // entries. An entry with hideMargin asks for none but still gets the column's widest.
            int iw = mePtr->hideMargin ? 0 : checkWidth - bw;
            int ih = checkHeight;
            int h = lh > ah ? lh : ah;
            if (ih > h) {
                h = ih;
            }
            // With a line space of 16, a mark 13 high and an active border of 1, the label counts
            // as 17 and the entry becomes 20 high.
            mePtr->height = h + 1 + 2 * abw;
            if (lw > col.labelWidth) {
                col.labelWidth = lw;
            }
            if (aw > col.accelWidth) {
                col.accelWidth = aw;
            }
            if (iw > col.indicatorSpace) {
                col.indicatorSpace = iw;
            }
        }
        mePtr->y = y;
        y += mePtr->height;
        if (y > maxY) {
            maxY = y;
        }
    }
    // The last column has no break after it, so it is closed here; with no entries this changes
    // none.
    EndColumn(menuPtr, col, menuPtr->numEntries, x, abw, m, true);
    int w = x + col.indicatorSpace + col.labelWidth + col.accelWidth + m + 2 * abw + 2 * bw;
    int h = maxY + bw;
    // Keeps both totals at 1 or more, whatever the borders and entries add up to.
    menuPtr->totalWidth = w < 1 ? 1 : w;
    menuPtr->totalHeight = h < 1 ? 1 : h;
}

void QopComputeMenubarGeometry(QoMenu *menuPtr) { QopComputeStandardMenuGeometry(menuPtr); }

// Paints the background, then the label, the disabled effect, the accelerator and the mark, each
// over the one before. Separators and tear-offs return early.
void QopDrawMenuEntry(QoMenuEntry *mePtr, Drawable d, Qo_Font qofont,
                      const Qo_FontMetrics *menuMetricsPtr, int x, int y, int width, int height,
                      int strictMotif, int) {
    QoMenu *menuPtr = mePtr->menuPtr;
    Qo_Window qowin = menuPtr->qowin;
    Display *display = menuPtr->display;
    int adjustedY = y, adjustedHeight = height;
    if (menuPtr->menuType == QO_MENUBAR) {
        adjustedY = y + 3;
        adjustedHeight = height - 6;
    }
    bool active = mePtr->state == QO_ENTRY_ACTIVE && !strictMotif;
    bool disabled = mePtr->state == QO_ENTRY_DISABLED;
    GC gc;
    if (active) {
        gc = mePtr->activeGC != None ? mePtr->activeGC : menuPtr->activeGC;
    } else if (disabled && menuPtr->disabledFgPtr != NULL) {
        gc = mePtr->disabledGC != None ? mePtr->disabledGC : menuPtr->disabledGC;
    } else {
        gc = mePtr->textGC != None ? mePtr->textGC : menuPtr->textGC;
    }
    GC indicatorGC = mePtr->indicatorGC != None ? mePtr->indicatorGC : menuPtr->indicatorGC;
    Qo_3DBorder border =
        Qo_Get3DBorderFromObj(qowin, mePtr->borderPtr != NULL ? mePtr->borderPtr : menuPtr->borderPtr);
    Qo_3DBorder activeBorder = border;
    if (!strictMotif) {
        activeBorder = Qo_Get3DBorderFromObj(qowin, mePtr->activeBorderPtr != NULL
                                                        ? mePtr->activeBorderPtr
                                                        : menuPtr->activeBorderPtr);
    }
    Qo_FontMetrics fm = *menuMetricsPtr;
    if (mePtr->fontPtr != NULL) {
        qofont = Qo_GetFontFromObj(qowin, mePtr->fontPtr);
        Qo_GetFontMetrics(qofont, &fm);
    }
    int abw = Pixels(menuPtr, menuPtr->activeBorderWidthPtr);
    int bw = Pixels(menuPtr, menuPtr->borderWidthPtr);
    Qo_Fill3DRectangle(qowin, d, active ? activeBorder : border, x, y, width, height, 0,
                       QO_RELIEF_FLAT);
    Qo_3DBorder menuBorder = Qo_Get3DBorderFromObj(qowin, menuPtr->borderPtr);
    if (mePtr->type == QO_SEPARATOR_ENTRY) {
        XPoint points[2];
        points[0].x = (short)x;
        points[0].y = (short)(adjustedY + adjustedHeight / 2);
        points[1].x = (short)(x + width - 1);
        points[1].y = points[0].y;
        Qo_Draw3DPolygon(qowin, d, menuBorder, points, 2, 1, QO_RELIEF_RAISED);
        return;
    }
    if (mePtr->type == QO_TEAROFF_ENTRY) {
        if (menuPtr->menuType != QO_MASTER_MENU) {
            return;
        }
        XPoint points[2];
        points[0].y = points[1].y = (short)(adjustedY + adjustedHeight / 2);
        // Draws dashes of 6 pels with gaps of 6. In a width of 28 the third runs from 24 and is
        // cut at 27, the entry's last pel.
        for (int start = x; start < x + width - 1; start += 12) {
            int end = start + 6;
            if (end > x + width - 1) {
                end = x + width - 1;
            }
            points[0].x = (short)start;
            points[1].x = (short)end;
            Qo_Draw3DPolygon(qowin, d, menuBorder, points, 2, 1, QO_RELIEF_RAISED);
        }
        return;
    }
    int leftEdge = x + mePtr->indicatorSpace + abw;
    // Centres the text line: height 20, ascent 13 and descent 3 put the baseline 15 below y.
    int baseline = y + (height + fm.ascent - fm.descent) / 2;
    Qo_Image image = mePtr->image;
    // The select image replaces the normal one only while the entry is selected; layout measured
    // the normal image.
    if (image != NULL && (mePtr->entryFlags & QO_ENTRY_SELECTED) && mePtr->selectImage != NULL) {
        image = mePtr->selectImage;
    }
    if (image != NULL) {
        int iw, ih;
        Qo_SizeOfImage(image, &iw, &ih);
        Qo_RedrawImage(image, 0, 0, iw, ih, d, leftEdge, y + (height - ih) / 2);
    } else if (mePtr->bitmapPtr != NULL) {
        Pixmap bitmap = Qo_GetBitmapFromObj(qowin, mePtr->bitmapPtr);
        if (bitmap != None) {
            int bwid, bht;
            Qo_SizeOfBitmap(display, bitmap, &bwid, &bht);
            XCopyPlane(display, bitmap, d, gc, 0, 0, (unsigned)bwid, (unsigned)bht, leftEdge,
                       y + (height - bht) / 2, 1);
        }
    } else if (mePtr->labelPtr != NULL && mePtr->labelLength > 0) {
        const char *label = Kel_GetString(mePtr->labelPtr);
        Qo_DrawChars(display, d, gc, qofont, label, mePtr->labelLength, leftEdge, baseline);
        // The underline is a character index, but the drawing call wants byte offsets, hence the
        // UTF steps. Negative or too large an index underlines nothing.
        if (mePtr->underline >= 0 && mePtr->underline < Kel_NumUtfChars(label, mePtr->labelLength)) {
            const char *start = Kel_UtfAtIndex(label, mePtr->underline);
            const char *end = Kel_UtfNext(start);
            Qo_UnderlineChars(display, d, gc, qofont, label, leftEdge, baseline,
                              (int)(start - label), (int)(end - label));
        }
    }
    if (disabled) {
        if (menuPtr->disabledFgPtr == NULL) {
            // With a disabled foreground set, the text already has its colour, so only an image
            // still needs a fill.
            XFillRectangle(display, d, menuPtr->disabledGC, x, y, (unsigned)width, (unsigned)height);
        } else if (image != NULL && menuPtr->disabledImageGC != None) {
            int iw, ih;
            Qo_SizeOfImage(image, &iw, &ih);
            XFillRectangle(display, d, menuPtr->disabledImageGC, leftEdge, y + (height - ih) / 2,
                           (unsigned)iw, (unsigned)ih);
        }
    }
    if (mePtr->type != QO_CASCADE_ENTRY && mePtr->accelPtr != NULL && mePtr->accelLength > 0) {
        int accelEdge = x + mePtr->indicatorSpace + mePtr->labelWidth;
        const char *accel = Kel_GetString(mePtr->accelPtr);
        // The shadow goes one pel right and down and must be drawn first, so that the accelerator
        // itself lies on top.
        if (disabled && menuPtr->disabledFgPtr != NULL) {
            /* PM's system colour -30 (the active border). */
            XColor *shadow = Qo_GetColor(NULL, qowin, Qo_GetUid("SystemActiveBorder"));
            if (shadow != NULL) {
                XGCValues values;
                memset(&values, 0, sizeof(values));
                values.foreground = shadow->pixel;
                values.font = Qo_FontId(qofont);
                GC shadowGC = Qo_GetGC(qowin, GCForeground | GCFont, &values);
                Qo_DrawChars(display, d, shadowGC, qofont, accel, mePtr->accelLength,
                             accelEdge + 1, baseline + 1);
                Qo_FreeGC(display, shadowGC);
                Qo_FreeColor(shadow);
            }
        }
        Qo_DrawChars(display, d, gc, qofont, accel, mePtr->accelLength, accelEdge, baseline);
    }
    if (!mePtr->hideMargin &&
        (mePtr->type == QO_CHECK_BUTTON_ENTRY || mePtr->type == QO_RADIO_BUTTON_ENTRY) &&
        mePtr->indicatorOn && (mePtr->entryFlags & QO_ENTRY_SELECTED)) {
        int areaX = x + bw + abw;
        int areaWidth = x + mePtr->indicatorSpace - areaX;
        // The area is never narrower than the mark, so DrawCheckMark's horizontal offset can't be
        // negative here.
        if (areaWidth < checkWidth) {
            areaWidth = checkWidth;
        }
        DrawCheckMark(display, d, indicatorGC, areaX, y, areaWidth, height);
        if (disabled && menuPtr->disabledImageGC != None) {
            XFillRectangle(display, d, menuPtr->disabledImageGC, areaX, y,
                           (unsigned)(x + mePtr->indicatorSpace - areaX), (unsigned)height);
        }
    }
}

} // extern "C"
