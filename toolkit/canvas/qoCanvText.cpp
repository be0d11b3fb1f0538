/* The text item type: a string in one font at an anchor point, laid out in justified lines,
 * with an insertion cursor and a selection kept in the canvas's shared text record. */
#include "qoCanvInt.h"

#include <cstdlib>
#include <cstring>

namespace {

// Lays out a string around an anchor point and draws, edits, hit-tests and prints it for the
// canvas, which reaches these functions through qoTextType. CreateText takes the coordinates and
// then the options; after that each change to text, position or options ends in ComputeTextBbox,
// which rebuilds the layout and the bounding box that drawing and hit tests read. numChars and
// numBytes must match text before that call. Selection and focus live in the record behind
// textInfoPtr, so edits adjust it only when it names this item. The header comes first because
// Qo_Item pointers are cast to TextItem.
struct TextItem {
    Qo_Item header;
    Qo_CanvasTextInfo *textInfoPtr;
    double x, y;
    // A character index from 0 to numChars; the cursor stands before that character, or after the
    // last one at numChars.
    int insertPos;
    Qo_Anchor anchor;
    Qo_TSOffset tsoffset;
    XColor *color;
    XColor *activeColor;
    XColor *disabledColor;
    Qo_Font tkfont;
    Qo_Justify justify;
    Pixmap stipple;
    Pixmap activeStipple;
    Pixmap disabledStipple;
    char *text;
    int width;
    // Indices count characters, copying counts bytes: "é" is one character in two bytes.
    int numChars, numBytes;
    Qo_TextLayout textLayout;
    // The sides of the text alone; header.x1 and header.x2 lie further out to take in the cursor
    // and the selection border.
    int leftEdge, rightEdge;
    GC gc;
    GC selTextGC;
    GC cursorOffGC;
};

Qo_CustomOption stateOption = {QoStateParseProc, QoStatePrintProc, (ClientData)2};
Qo_CustomOption tagsOption = {Qo_CanvasTagsParseProc, Qo_CanvasTagsPrintProc, NULL};
Qo_CustomOption offsetOption = {QoOffsetParseProc, QoOffsetPrintProc,
                                (ClientData)QO_OFFSET_RELATIVE};

#define OFF(field) ((int)offsetof(TextItem, field))
#define NUL QO_CONFIG_NULL_OK
#define DSD QO_CONFIG_DONT_SET_DEFAULT
// -anchor, -justify and -width carry QO_CONFIG_DONT_SET_DEFAULT, so CreateText sets their starting
// values itself; the defaults written here have to agree with those.
Qo_ConfigSpec configSpecs[] = {
    {QO_CONFIG_COLOR, "-activefill", NULL, NULL, NULL, OFF(activeColor), NUL, NULL},
    {QO_CONFIG_BITMAP, "-activestipple", NULL, NULL, NULL, OFF(activeStipple), NUL, NULL},
    {QO_CONFIG_ANCHOR, "-anchor", NULL, NULL, "center", OFF(anchor), DSD, NULL},
    {QO_CONFIG_COLOR, "-disabledfill", NULL, NULL, NULL, OFF(disabledColor), NUL, NULL},
    {QO_CONFIG_BITMAP, "-disabledstipple", NULL, NULL, NULL, OFF(disabledStipple), NUL, NULL},
    {QO_CONFIG_COLOR, "-fill", NULL, NULL, "black", OFF(color), NUL, NULL},
    {QO_CONFIG_FONT, "-font", NULL, NULL, "WarpSans 9 normal", OFF(tkfont), 0, NULL},
    {QO_CONFIG_JUSTIFY, "-justify", NULL, NULL, "left", OFF(justify), DSD, NULL},
    {QO_CONFIG_CUSTOM, "-offset", NULL, NULL, "0,0", OFF(tsoffset), DSD, &offsetOption},
    {QO_CONFIG_CUSTOM, "-state", NULL, NULL, NULL, OFF(header.state), NUL, &stateOption},
    {QO_CONFIG_BITMAP, "-stipple", NULL, NULL, NULL, OFF(stipple), NUL, NULL},
    {QO_CONFIG_CUSTOM, "-tags", NULL, NULL, NULL, 0, NUL, &tagsOption},
    {QO_CONFIG_STRING, "-text", NULL, NULL, "", OFF(text), 0, NULL},
    {QO_CONFIG_PIXELS, "-width", NULL, NULL, "0", OFF(width), DSD, NULL},
    {QO_CONFIG_END, NULL, NULL, NULL, NULL, 0, 0, NULL}};
#undef OFF
#undef NUL
#undef DSD

QoCanvas *CanvasOf(Qo_Canvas canvas) {
    return (QoCanvas *)canvas;
}

// Both arrays are ordered normal, active, disabled. colorPtr may be NULL, as DisplayCanvText needs
// just the stipple: the colour is already in its GC.
void ChooseByState(Qo_Canvas canvas, TextItem *t, XColor **colorPtr, Pixmap *stipplePtr) {
    XColor *const colors[3] = {t->color, t->activeColor, t->disabledColor};
    const Pixmap stipples[3] = {t->stipple, t->activeStipple, t->disabledStipple};
    XColor *color;
    QoCanvChooseByState(CanvasOf(canvas), &t->header, colors, stipples, &color, stipplePtr);
    if (colorPtr != NULL) {
        *colorPtr = color;
    }
}

// Needs font, text, numChars, width, justify and anchor to be up to date. Starting from leftX 100
// with a text 50 wide and a centred anchor, leftEdge is 75 and rightEdge 125; a cursor 2 wide and
// a selection border of 1 give a margin of 1, so the box runs from 74 to 126.
void ComputeTextBbox(Qo_Canvas canvas, TextItem *t) {
    Qo_CanvasTextInfo *ti = t->textInfoPtr;
    Qo_FreeTextLayout(t->textLayout);
    int width = 0, height = 0;
    t->textLayout = Qo_ComputeTextLayout(t->tkfont, t->text, t->numChars, t->width, t->justify,
                                         0, &width, &height);
    if (QoCanvItemHidden(CanvasOf(canvas), &t->header) || t->color == NULL) {
        width = height = 0;
    }
    int leftX = QoCanvInt(t->x + 0.5);
    int topY = QoCanvInt(t->y + 0.5);
    switch (t->anchor) {
    case QO_ANCHOR_NW:
    case QO_ANCHOR_N:
    case QO_ANCHOR_NE:
        break;
    case QO_ANCHOR_W:
    case QO_ANCHOR_CENTER:
    case QO_ANCHOR_E:
        topY -= height / 2;
        break;
    case QO_ANCHOR_SW:
    case QO_ANCHOR_S:
    case QO_ANCHOR_SE:
        topY -= height;
        break;
    }
    switch (t->anchor) {
    case QO_ANCHOR_NW:
    case QO_ANCHOR_W:
    case QO_ANCHOR_SW:
        break;
    case QO_ANCHOR_N:
    case QO_ANCHOR_CENTER:
    case QO_ANCHOR_S:
        leftX -= width / 2;
        break;
    case QO_ANCHOR_NE:
    case QO_ANCHOR_E:
    case QO_ANCHOR_SE:
        leftX -= width;
        break;
    }
    t->leftEdge = leftX;
    t->rightEdge = leftX + width;
    // The cursor is centred on a character's left side, so at the ends of a line part of it sticks
    // out. DisplayCanvText puts insertWidth / 2 to the left, which leaves 2 of 3 pixels on the
    // right; rounding up covers that larger part.
    int lineWidth = (ti->insertWidth + 1) / 2;
    if (ti->selBorderWidth > lineWidth) {
        lineWidth = ti->selBorderWidth;
    }
    t->header.x1 = leftX - lineWidth;
    t->header.y1 = topY;
    t->header.x2 = leftX + width + lineWidth;
    t->header.y2 = topY + height;
}

// With no words it returns the two coordinates as a list; otherwise it takes two words or one list
// of two. CreateText calls it as well, before any option is set.
int TextCoords(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr, int objc,
               Kel_Obj *const objv[]) {
    TextItem *t = (TextItem *)itemPtr;
    if (objc == 0) {
        Kel_Obj *list = Kel_NewListObj(0, NULL);
        Kel_ListObjAppendElement(NULL, list, Kel_NewDoubleObj(t->x));
        Kel_ListObjAppendElement(NULL, list, Kel_NewDoubleObj(t->y));
        Kel_SetObjResult(interp, list);
        return KEL_OK;
    }
    char buf[80];
    Kel_Obj **words = (Kel_Obj **)objv;
    if (objc == 1) {
        if (Kel_ListObjGetElements(interp, objv[0], &objc, &words) != KEL_OK) {
            return KEL_ERROR;
        }
        if (objc != 2) {
            snprintf(buf, sizeof(buf), "wrong # coordinates: expected 2, got %d", objc);
            Kel_SetResult(interp, buf, KEL_VOLATILE);
            return KEL_ERROR;
        }
    } else if (objc > 2) {
        snprintf(buf, sizeof(buf), "wrong # coordinates: expected 0 or 2, got %d", objc);
        Kel_SetResult(interp, buf, KEL_VOLATILE);
        return KEL_ERROR;
    }
    /* Both are read before either is stored: a bad value changes nothing. */
    double x, y;
    if (Qo_CanvasGetCoordFromObj(interp, canvas, words[0], &x) != KEL_OK ||
        Qo_CanvasGetCoordFromObj(interp, canvas, words[1], &y) != KEL_OK) {
        return KEL_ERROR;
    }
    t->x = x;
    t->y = y;
    ComputeTextBbox(canvas, t);
    return KEL_OK;
}

// Applies the options and then derives what depends on them: the GCs, the text counts and the
// shared selection. The layout comes last, since it needs the new font and numChars. The GCs copy
// the selection and cursor colours from the shared record as they are now, so a later change there
// reaches them only through another call.
int ConfigureText(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr, int objc,
                  Kel_Obj *const objv[], int flags) {
    TextItem *t = (TextItem *)itemPtr;
    Qo_Window qowin = Qo_CanvasQowin(canvas);
    Qo_CanvasTextInfo *ti = t->textInfoPtr;
    // objv holds objects although the parameter type says strings; QO_CONFIG_OBJS tells the parser
    // so, and without it the pointers would be read as text.
    if (Qo_ConfigureWidget(interp, qowin, configSpecs, objc, (const char **)objv, (char *)t,
                           flags | QO_CONFIG_OBJS) != KEL_OK) {
        return KEL_ERROR;
    }
    if (t->activeColor != NULL || t->activeStipple != None) {
        itemPtr->redraw_flags |= QO_ITEM_STATE_DEPENDANT;
    } else {
        itemPtr->redraw_flags &= ~QO_ITEM_STATE_DEPENDANT;
    }
    XColor *color;
    Pixmap stipple;
    ChooseByState(canvas, t, &color, &stipple);
    GC newGC = None, newSelGC = None;
    XGCValues gcValues;
    if (t->tkfont != NULL) {
        gcValues.font = Qo_FontId(t->tkfont);
        unsigned long mask = GCFont;
        if (color != NULL) {
            gcValues.foreground = color->pixel;
            mask |= GCForeground;
            if (stipple != None) {
                gcValues.stipple = stipple;
                gcValues.fill_style = FillStippled;
                mask |= GCStipple | GCFillStyle;
            }
            newGC = Qo_GetGC(qowin, mask, &gcValues);
        }
        mask &= ~(GCForeground | GCStipple | GCFillStyle);
        if (ti->selFgColorPtr != NULL) {
            gcValues.foreground = ti->selFgColorPtr->pixel;
            mask |= GCForeground;
        }
        if (stipple != None) {
            gcValues.stipple = stipple;
            gcValues.fill_style = FillStippled;
            mask |= GCStipple | GCFillStyle;
        }
        newSelGC = Qo_GetGC(qowin, mask, &gcValues);
    }
    if (t->gc != None) {
        Qo_FreeGC(Qo_Display(qowin), t->gc);
    }
    t->gc = newGC;
    if (t->selTextGC != None) {
        Qo_FreeGC(Qo_Display(qowin), t->selTextGC);
    }
    t->selTextGC = newSelGC;
    GC offGC = None;
    // With equal colours a blinking cursor would vanish inside the selection, so its off phase is
    // painted in a contrasting one: white if the shared colour is the screen's black, black in all
    // other cases.
    if (ti->selBorder != NULL && ti->insertBorder != NULL &&
        Qo_3DBorderColor(ti->selBorder)->pixel == Qo_3DBorderColor(ti->insertBorder)->pixel) {
        unsigned long pixel = Qo_3DBorderColor(ti->selBorder)->pixel;
        Screen *screen = Qo_Screen(qowin);
        gcValues.foreground =
            BlackPixelOfScreen(screen) == pixel ? WhitePixelOfScreen(screen)
                                                : BlackPixelOfScreen(screen);
        offGC = Qo_GetGC(qowin, GCForeground, &gcValues);
    }
    if (t->cursorOffGC != None) {
        Qo_FreeGC(Qo_Display(qowin), t->cursorOffGC);
    }
    t->cursorOffGC = offGC;
    if (t->text == NULL) {
        t->text = ckalloc(1);
        t->text[0] = '\0';
    }
    t->numBytes = (int)strlen(t->text);
    t->numChars = Kel_NumUtfChars(t->text, t->numBytes);
    // New text can be shorter than the selection. With 5 characters left, a selection of 3 to 8
    // shrinks to 3 to 4, as selectLast is inclusive, and one of 6 to 8 is dropped.
    if (ti->selItemPtr == itemPtr) {
        if (ti->selectFirst >= t->numChars) {
            ti->selItemPtr = NULL;
        } else {
            if (ti->selectLast >= t->numChars) {
                ti->selectLast = t->numChars - 1;
            }
            if (ti->anchorItemPtr == itemPtr && ti->selectAnchor >= t->numChars) {
                ti->selectAnchor = t->numChars - 1;
            }
        }
    }
    if (t->insertPos >= t->numChars) {
        t->insertPos = t->numChars;
    }
    ComputeTextBbox(canvas, t);
    return KEL_OK;
}

// Also cleans up after a failed CreateText, so it has to cope with an item that holds only some of
// its resources; released fields go back to NULL or None.
void DeleteText(Qo_Canvas, Qo_Item *itemPtr, Display *display) {
    TextItem *t = (TextItem *)itemPtr;
    XColor **colors[3] = {&t->color, &t->activeColor, &t->disabledColor};
    Pixmap *stipples[3] = {&t->stipple, &t->activeStipple, &t->disabledStipple};
    QoCanvFreeVariants(display, colors, stipples);
    if (t->tkfont != NULL) {
        Qo_FreeFont(t->tkfont);
        t->tkfont = NULL;
    }
    if (t->text != NULL) {
        ckfree(t->text);
        t->text = NULL;
    }
    Qo_FreeTextLayout(t->textLayout);
    t->textLayout = NULL;
    GC *gcs[] = {&t->gc, &t->selTextGC, &t->cursorOffGC};
    for (GC *g : gcs) {
        if (*g != None) {
            Qo_FreeGC(display, *g);
            *g = None;
        }
    }
}

int CreateText(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr, int objc,
               Kel_Obj *const objv[]) {
    TextItem *t = (TextItem *)itemPtr;
    // i is the number of leading coordinate words, and the words from there on are options: "10 20
    // -text hi" splits at 2. A negative value is an error, with nothing to release yet.
    int i = QoCanvCoordWords(interp, canvas, itemPtr, objc, objv, 2, "x y ?options?");
    if (i < 0) {
        return KEL_ERROR;
    }
    // These come before TextCoords, because it runs ComputeTextBbox, which reads anchor, justify
    // and width. Font, text, layout and GCs must already be NULL or None in the item handed in,
    // since ComputeTextBbox and DeleteText look at them too.
    t->textInfoPtr = Qo_CanvasGetTextInfo(canvas);
    t->insertPos = 0;
    t->anchor = QO_ANCHOR_CENTER;
    t->justify = QO_JUSTIFY_LEFT;
    t->width = 0;
    if (TextCoords(interp, canvas, itemPtr, i, objv) != KEL_OK ||
        ConfigureText(interp, canvas, itemPtr, objc - i, objv + i, 0) != KEL_OK) {
        DeleteText(canvas, itemPtr, Qo_Display(Qo_CanvasQowin(canvas)));
        return KEL_ERROR;
    }
    return KEL_OK;
}

// Draws back to front: selection background, cursor, whole text, then the selected characters once
// more in their own GC, so that no background covers the glyphs.
void DisplayCanvText(Qo_Canvas canvas, Qo_Item *itemPtr, Display *display, Drawable drawable,
                     int, int, int, int) {
    TextItem *t = (TextItem *)itemPtr;
    Qo_CanvasTextInfo *ti = t->textInfoPtr;
    Qo_Window qowin = Qo_CanvasQowin(canvas);
    Pixmap stipple;
    ChooseByState(canvas, t, NULL, &stipple);
    if (t->gc == None) {
        return;
    }
    if (stipple != None) {
        Qo_CanvasSetOffset(canvas, t->gc, &t->tsoffset);
    }
    int selFirst = -1, selLast = 0;
    short drawableX, drawableY;
    if (ti->selItemPtr == itemPtr) {
        selFirst = ti->selectFirst;
        selLast = ti->selectLast;
        if (selLast >= t->numChars) {
            selLast = t->numChars - 1;
        }
        if (selFirst >= 0 && selFirst <= selLast) {
            int x, y, height, beforeX, beforeY, afterX, afterY, afterWidth, width;
            Qo_CharBbox(t->textLayout, selFirst, &beforeX, &beforeY, NULL, &height);
            Qo_CharBbox(t->textLayout, selLast, &afterX, &afterY, &afterWidth, NULL);
            x = beforeX;
            // One rectangle per line, with x counted from leftEdge. For edges 100 apart and a
            // selection from x 40 in the first line to a character at x 20, 8 wide, in the third,
            // the widths are 60, 100 and 28, before the border is added on both sides.
            for (y = beforeY; y <= afterY; y += height) {
                if (y == afterY) {
                    width = afterX + afterWidth - x;
                } else {
                    width = t->rightEdge - t->leftEdge - x;
                }
                Qo_CanvasDrawableCoords(canvas, (double)(t->leftEdge + x - ti->selBorderWidth),
                                        (double)(t->header.y1 + y), &drawableX, &drawableY);
                Qo_Fill3DRectangle(qowin, drawable, ti->selBorder, drawableX, drawableY,
                                   width + 2 * ti->selBorderWidth, height, ti->selBorderWidth,
                                   QO_RELIEF_RAISED);
                x = 0;
                // Without a positive height y would not advance and the loop would not end.
                if (height <= 0) {
                    break;
                }
            }
        }
    }
    if (ti->focusItemPtr == itemPtr && ti->gotFocus) {
        int x, y, height;
        if (Qo_CharBbox(t->textLayout, t->insertPos, &x, &y, NULL, &height)) {
            Qo_CanvasDrawableCoords(canvas, (double)(t->leftEdge + x - (ti->insertWidth / 2)),
                                    (double)(t->header.y1 + y), &drawableX, &drawableY);
            if (ti->cursorOn) {
                Qo_Fill3DRectangle(qowin, drawable, ti->insertBorder, drawableX, drawableY,
                                   ti->insertWidth, height, ti->insertBorderWidth,
                                   QO_RELIEF_RAISED);
            } else if (t->cursorOffGC != None) {
                XFillRectangle(display, drawable, t->cursorOffGC, drawableX, drawableY,
                               (unsigned)ti->insertWidth, (unsigned)height);
            }
        }
    }
    Qo_CanvasDrawableCoords(canvas, (double)t->leftEdge, (double)t->header.y1, &drawableX,
                            &drawableY);
    Qo_DrawTextLayout(display, drawable, t->gc, t->textLayout, drawableX, drawableY, 0, -1);
    // The layout takes an end index that is one past the last character, while selLast is
    // inclusive. The pass is left out when both GCs are the same, as it would repeat what is there
    // already.
    if (selFirst >= 0 && t->selTextGC != t->gc && selFirst <= selLast) {
        Qo_DrawTextLayout(display, drawable, t->selTextGC, t->textLayout, drawableX, drawableY,
                          selFirst, selLast + 1);
    }
    if (stipple != None) {
        XSetTSOrigin(display, t->gc, 0, 0);
    }
}

void TextInsert(Qo_Canvas canvas, Qo_Item *itemPtr, int index, Kel_Obj *obj) {
    TextItem *t = (TextItem *)itemPtr;
    Qo_CanvasTextInfo *ti = t->textInfoPtr;
    int byteCount;
    const char *string = Kel_GetStringFromObj(obj, &byteCount);
    if (index < 0) {
        index = 0;
    }
    if (index > t->numChars) {
        index = t->numChars;
    }
    if (byteCount == 0) {
        return;
    }
    int charsAdded = Kel_NumUtfChars(string, byteCount);
    // Kel_UtfAtIndex turns the character index into a byte offset: in "aéb" index 2 is byte 3.
    int byteIndex = (int)(Kel_UtfAtIndex(t->text, index) - t->text);
    char *newStr = ckalloc((unsigned)(t->numBytes + byteCount + 1));
    memcpy(newStr, t->text, (size_t)byteIndex);
    memcpy(newStr + byteIndex, string, (size_t)byteCount);
    strcpy(newStr + byteIndex + byteCount, t->text + byteIndex);
    ckfree(t->text);
    t->text = newStr;
    t->numChars += charsAdded;
    t->numBytes += byteCount;
    // Positions at or after index move along. With 2 characters inserted, a selection of 1 to 3
    // becomes 1 to 5 for index 2 but 3 to 5 for index 1, so text inserted at its start stays
    // outside it.
    if (ti->selItemPtr == itemPtr) {
        if (ti->selectFirst >= index) {
            ti->selectFirst += charsAdded;
        }
        if (ti->selectLast >= index) {
            ti->selectLast += charsAdded;
        }
        if (ti->anchorItemPtr == itemPtr && ti->selectAnchor >= index) {
            ti->selectAnchor += charsAdded;
        }
    }
    // At equality the cursor moves too and ends up behind the new text.
    if (t->insertPos >= index) {
        t->insertPos += charsAdded;
    }
    ComputeTextBbox(canvas, t);
}

// first and last are both inclusive, and a range that is empty after clamping changes nothing.
void TextDeleteChars(Qo_Canvas canvas, Qo_Item *itemPtr, int first, int last) {
    TextItem *t = (TextItem *)itemPtr;
    Qo_CanvasTextInfo *ti = t->textInfoPtr;
    if (first < 0) {
        first = 0;
    }
    if (last >= t->numChars) {
        last = t->numChars - 1;
    }
    if (first > last) {
        return;
    }
    int charsRemoved = last + 1 - first;
    int byteIndex = (int)(Kel_UtfAtIndex(t->text, first) - t->text);
    int byteCount = (int)(Kel_UtfAtIndex(t->text + byteIndex, charsRemoved) -
                          (t->text + byteIndex));
    char *newStr = ckalloc((unsigned)(t->numBytes + 1 - byteCount));
    memcpy(newStr, t->text, (size_t)byteIndex);
    strcpy(newStr + byteIndex, t->text + byteIndex + byteCount);
    ckfree(t->text);
    t->text = newStr;
    t->numChars -= charsRemoved;
    t->numBytes -= byteCount;
    // Deleting 2 to 4 removes 3 characters. A selection of 3 to 6 gives first 0, raised to 2, and
    // last 3: the two survivors are now 2 to 3. A selection of 3 to 4 gives 2 and 1, which is
    // empty, so the item gives it up.
    if (ti->selItemPtr == itemPtr) {
        if (ti->selectFirst > first) {
            ti->selectFirst -= charsRemoved;
            if (ti->selectFirst < first) {
                ti->selectFirst = first;
            }
        }
        if (ti->selectLast >= first) {
            ti->selectLast -= charsRemoved;
            // The floor is first - 1, not first, so that a selection wholly inside the deleted
            // range comes out empty.
            if (ti->selectLast < first - 1) {
                ti->selectLast = first - 1;
            }
        }
        if (ti->selectFirst > ti->selectLast) {
            ti->selItemPtr = NULL;
        }
        if (ti->anchorItemPtr == itemPtr && ti->selectAnchor > first) {
            ti->selectAnchor -= charsRemoved;
            if (ti->selectAnchor < first) {
                ti->selectAnchor = first;
            }
        }
    }
    if (t->insertPos > first) {
        t->insertPos -= charsRemoved;
        if (t->insertPos < first) {
            t->insertPos = first;
        }
    }
    ComputeTextBbox(canvas, t);
}

double TextToPoint(Qo_Canvas canvas, Qo_Item *itemPtr, double *pointPtr) {
    TextItem *t = (TextItem *)itemPtr;
    // The value is far larger than a real distance, so an invisible or empty item loses to others
    // when the nearest is sought.
    if (QoCanvItemHidden(CanvasOf(canvas), itemPtr) || t->color == NULL || t->text == NULL ||
        t->text[0] == '\0') {
        return 1.0e36;
    }
    // The layout counts from its own top left corner, so the edges are subtracted. They are
    // widened to long long before the sign changes, as the negative of the smallest int does not
    // fit an int.
    return (double)Qo_DistanceToTextLayout(
        t->textLayout, QoCanvAddInt(QoCanvInt(pointPtr[0]), -(long long)t->leftEdge),
        QoCanvAddInt(QoCanvInt(pointPtr[1]), -(long long)t->header.y1));
}

int TextToArea(Qo_Canvas, Qo_Item *itemPtr, double *rectPtr) {
    TextItem *t = (TextItem *)itemPtr;
    int x = QoCanvAddInt(QoCanvInt(rectPtr[0] + 0.5), -(long long)t->leftEdge);
    int y = QoCanvAddInt(QoCanvInt(rectPtr[1] + 0.5), -(long long)t->header.y1);
    return Qo_IntersectTextLayout(t->textLayout, x, y,
                                  QoCanvInt(rectPtr[2] - rectPtr[0] + 0.5),
                                  QoCanvInt(rectPtr[3] - rectPtr[1] + 0.5));
}

// A prepass ends once the font is reported and writes nothing further. The real pass emits the
// anchor point, the layout in brackets and the arguments for DrawText.
int TextToPostscript(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr, int prepass) {
    TextItem *t = (TextItem *)itemPtr;
    if (QoCanvItemHidden(CanvasOf(canvas), itemPtr) || t->color == NULL || t->text == NULL ||
        t->numBytes == 0) {
        return KEL_OK;
    }
    XColor *color;
    Pixmap stipple;
    ChooseByState(canvas, t, &color, &stipple);
    if (Qo_CanvasPsFont(interp, canvas, t->tkfont) != KEL_OK) {
        return KEL_ERROR;
    }
    if (prepass) {
        return KEL_OK;
    }
    if (color == NULL) {
        color = t->color;
    }
    if (Qo_CanvasPsColor(interp, canvas, color) != KEL_OK) {
        return KEL_ERROR;
    }
    if (stipple != None) {
        Kel_AppendResult(interp, "/StippleText {\n    ", (char *)NULL);
        if (Qo_CanvasPsStipple(interp, canvas, stipple) != KEL_OK) {
            return KEL_ERROR;
        }
        Kel_AppendResult(interp, "} bind def\n", (char *)NULL);
    }
    char buffer[200];
    snprintf(buffer, sizeof(buffer), "%.15g %.15g [\n", t->x, Qo_CanvasPsY(canvas, t->y));
    Kel_AppendResult(interp, buffer, (char *)NULL);
    Qo_TextLayoutToPostscript(interp, t->textLayout);
    // xo and yo count halves of the text's width and height. NE has xo 2 and yo 0 and prints -1
    // and 0; CENTER prints -0.5 and 0.5. The signs differ because y grows upwards in PostScript.
    int xo = 1, yo = 1;
    switch (t->anchor) {
    case QO_ANCHOR_N: xo = 1; yo = 0; break;
    case QO_ANCHOR_NE: xo = 2; yo = 0; break;
    case QO_ANCHOR_E: xo = 2; yo = 1; break;
    case QO_ANCHOR_SE: xo = 2; yo = 2; break;
    case QO_ANCHOR_S: xo = 1; yo = 2; break;
    case QO_ANCHOR_SW: xo = 0; yo = 2; break;
    case QO_ANCHOR_W: xo = 0; yo = 1; break;
    case QO_ANCHOR_NW: xo = 0; yo = 0; break;
    case QO_ANCHOR_CENTER: xo = 1; yo = 1; break;
    }
    const char *justify = t->justify == QO_JUSTIFY_RIGHT    ? "1"
                          : t->justify == QO_JUSTIFY_CENTER ? "0.5"
                                                            : "0";
    Qo_FontMetrics fm;
    Qo_GetFontMetrics(t->tkfont, &fm);
    snprintf(buffer, sizeof(buffer), "] %d %g %g %s %s DrawText\n", fm.ascent + fm.descent,
             xo * -0.5, yo * 0.5, justify, stipple != None ? "true" : "false");
    Kel_AppendResult(interp, buffer, (char *)NULL);
    return KEL_OK;
}

// Moves the anchor point only; font and wrap width keep their size. With origin 10 and scale 2, x
// 30 becomes 50.
void ScaleText(Qo_Canvas canvas, Qo_Item *itemPtr, double originX, double originY,
               double scaleX, double scaleY) {
    TextItem *t = (TextItem *)itemPtr;
    t->x = originX + scaleX * (t->x - originX);
    t->y = originY + scaleY * (t->y - originY);
    ComputeTextBbox(canvas, t);
}

void TranslateText(Qo_Canvas canvas, Qo_Item *itemPtr, double deltaX, double deltaY) {
    TextItem *t = (TextItem *)itemPtr;
    // x and y stay doubles, so small moves add up instead of being rounded away one by one.
    t->x += deltaX;
    t->y += deltaY;
    ComputeTextBbox(canvas, t);
}

/* Reads one decimal number of an @x,y index, rounded half away from zero. */
bool ParseCoordPart(const char *start, char **endPtr, int *valuePtr) {
    double d = strtod(start, endPtr);
    if (*endPtr == start) {
        return false;
    }
    *valuePtr = QoCanvRound(d);
    return true;
}

int GetTextIndex(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr, Kel_Obj *obj,
                 int *indexPtr) {
    TextItem *t = (TextItem *)itemPtr;
    QoCanvas *canvasPtr = CanvasOf(canvas);
    Qo_CanvasTextInfo *ti = t->textInfoPtr;
    int length;
    const char *string = Kel_GetStringFromObj(obj, &length);
    size_t len = (size_t)length;
    char c = string[0];
    // Comparing len characters allows abbreviations: "e", "en" and "end" all match, "endx" does
    // not. The test of c keeps out the empty string, for which strncmp would compare nothing and
    // report a match.
    if (c == 'e' && strncmp(string, "end", len) == 0) {
        *indexPtr = t->numChars;
        return KEL_OK;
    }
    if (c == 'i' && strncmp(string, "insert", len) == 0) {
        *indexPtr = t->insertPos;
        return KEL_OK;
    }
    // Five characters are needed to tell the two selection words apart; "sel." would fit both.
    if (c == 's' && len >= 5 && strncmp(string, "sel.first", len) == 0) {
        if (ti->selItemPtr != itemPtr) {
            Kel_SetResult(interp, (char *)"selection isn't in item", KEL_STATIC);
            return KEL_ERROR;
        }
        *indexPtr = ti->selectFirst;
        return KEL_OK;
    }
    if (c == 's' && len >= 5 && strncmp(string, "sel.last", len) == 0) {
        if (ti->selItemPtr != itemPtr) {
            Kel_SetResult(interp, (char *)"selection isn't in item", KEL_STATIC);
            return KEL_ERROR;
        }
        *indexPtr = ti->selectLast;
        return KEL_OK;
    }
    if (c == '@') {
        char *end;
        int x, y;
        // "@50,20" is a window position. The scroll origin turns it into canvas coordinates and
        // the edges then into layout ones: with scrollX1 200 and leftEdge 230, x 50 becomes 20.
        // The first number must end exactly at the comma and the second at the end of the string.
        if (!ParseCoordPart(string + 1, &end, &x) || *end != ',') {
            goto badIndex;
        }
        if (!ParseCoordPart(end + 1, &end, &y) || *end != '\0') {
            goto badIndex;
        }
        *indexPtr = Qo_PointToChar(
            t->textLayout, QoCanvAddInt(x, (long long)canvasPtr->scrollX1 - t->leftEdge),
            QoCanvAddInt(y, (long long)canvasPtr->scrollY1 - t->header.y1));
        return KEL_OK;
    }
    // The NULL interp keeps the parser silent, since the message comes from badIndex. In a text of
    // 5 characters -3 becomes 0 and 99 becomes 5.
    if (Kel_GetIntFromObj(NULL, obj, indexPtr) == KEL_OK) {
        if (*indexPtr < 0) {
            *indexPtr = 0;
        } else if (*indexPtr > t->numChars) {
            *indexPtr = t->numChars;
        }
        return KEL_OK;
    }
badIndex:
    Kel_ResetResult(interp);
    Kel_AppendResult(interp, "bad index \"", string, "\"", (char *)NULL);
    return KEL_ERROR;
}

// numChars itself is allowed and puts the cursor behind the last character. The box does not
// depend on the position, so nothing is recomputed.
void SetTextCursor(Qo_Canvas, Qo_Item *itemPtr, int index) {
    TextItem *t = (TextItem *)itemPtr;
    if (index < 0) {
        t->insertPos = 0;
    } else if (index > t->numChars) {
        t->insertPos = t->numChars;
    } else {
        t->insertPos = index;
    }
}

// Hands out the selection in pieces; offset is the number of bytes already taken. For 10 selected
// bytes and maxBytes 4, offsets 0, 4 and 8 give 4, 4 and 2 bytes, and 10 gives 0. The buffer needs
// maxBytes + 1 bytes for the terminating zero. The range comes from the shared record as it is, so
// this item must be the one that owns the selection.
int GetSelText(Qo_Canvas, Qo_Item *itemPtr, int offset, char *buffer, int maxBytes) {
    TextItem *t = (TextItem *)itemPtr;
    Qo_CanvasTextInfo *ti = t->textInfoPtr;
    if (ti->selectFirst < 0 || ti->selectFirst > ti->selectLast) {
        return 0;
    }
    const char *selStart = Kel_UtfAtIndex(t->text, ti->selectFirst);
    const char *selEnd =
        Kel_UtfAtIndex(selStart, ti->selectLast + 1 - ti->selectFirst);
    int byteCount = (int)(selEnd - selStart) - offset;
    if (byteCount > maxBytes) {
        byteCount = maxBytes;
    }
    if (byteCount <= 0) {
        return 0;
    }
    memcpy(buffer, selStart + offset, (size_t)byteCount);
    buffer[byteCount] = '\0';
    return byteCount;
}

} // namespace

extern "C" {

// The entries are matched by position. The size lets the canvas allocate whole TextItems while it
// handles them as Qo_Item, and QO_CONFIG_OBJS announces that the words come as objects, which
// TextCoords and ConfigureText count on.
Qo_ItemType qoTextType = {
    "text",          (int)sizeof(TextItem), CreateText,     configSpecs,
    ConfigureText,   TextCoords,            DeleteText,     DisplayCanvText,
    QO_CONFIG_OBJS,  TextToPoint,           TextToArea,     TextToPostscript,
    ScaleText,       TranslateText,         GetTextIndex,   SetTextCursor,
    GetSelText,      TextInsert,            TextDeleteChars, NULL,
    NULL,            0,                     NULL,           NULL};

} // extern "C"
