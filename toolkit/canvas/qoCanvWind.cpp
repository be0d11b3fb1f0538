/* The window item type: another widget's window placed in the canvas at an anchor point, the
 * canvas managing its geometry and mapping it as the canvas redraws and scrolls. */
#include "qoCanvInt.h"

#include <cstring>

namespace {

// The header comes first because the canvas core hands over Qo_Item pointers and each procedure
// here casts them to WindowItem. The canvas allocates the record with the size given in
// qoWindowType.
struct WindowItem {
    Qo_Item header;
    double xy[2];
    // NULL means the item has no window: none was given, it was refused or released, or it was
    // destroyed. Everything that touches the window checks this first.
    Qo_Window qowin;
    // Zero or less means the item follows the size the window requests, worked out in
    // ComputeWindowBbox.
    int width, height;
    Qo_Anchor anchor;
    // Kept because the geometry callbacks receive only the item as client data and still have to
    // reach the canvas.
    Qo_Canvas canvas;
};

Qo_CustomOption stateOption = {QoStateParseProc, QoStatePrintProc, (ClientData)2};
Qo_CustomOption tagsOption = {Qo_CanvasTagsParseProc, Qo_CanvasTagsPrintProc, NULL};

#define OFF(field) ((int)offsetof(WindowItem, field))
#define NUL QO_CONFIG_NULL_OK
#define DSD QO_CONFIG_DONT_SET_DEFAULT
// The entries for -anchor, -height and -width do not apply their defaults, so CreateWinItem has to
// preset those fields with the same values: center, 0 and 0.
Qo_ConfigSpec configSpecs[] = {
    {QO_CONFIG_ANCHOR, "-anchor", NULL, NULL, "center", OFF(anchor), DSD, NULL},
    {QO_CONFIG_PIXELS, "-height", NULL, NULL, "0", OFF(height), DSD, NULL},
    {QO_CONFIG_CUSTOM, "-state", NULL, NULL, NULL, OFF(header.state), NUL, &stateOption},
    {QO_CONFIG_CUSTOM, "-tags", NULL, NULL, NULL, 0, NUL, &tagsOption},
    {QO_CONFIG_PIXELS, "-width", NULL, NULL, "0", OFF(width), DSD, NULL},
    {QO_CONFIG_WINDOW, "-window", NULL, NULL, NULL, OFF(qowin), NUL, NULL},
    {QO_CONFIG_END, NULL, NULL, NULL, NULL, 0, 0, NULL}};
#undef OFF
#undef NUL
#undef DSD

void WinItemRequestProc(ClientData clientData, Qo_Window qowin);
void WinItemLostSlaveProc(ClientData clientData, Qo_Window qowin);

const Qo_GeomMgr canvasGeomType = {"canvas", WinItemRequestProc, WinItemLostSlaveProc};

QoCanvas *CanvasOf(Qo_Canvas canvas) {
    return (QoCanvas *)canvas;
}

// Recomputes the item's box, which PlaceWindow later turns into the window's position and size. An
// item without a window, or a hidden one, gets a 1 by 1 box at its anchor point: xy of 10 and 20
// gives 10,20 to 11,21.
void ComputeWindowBbox(Qo_Canvas canvas, WindowItem *w) {
    int x = QoCanvRound(w->xy[0]), y = QoCanvRound(w->xy[1]);
    if (w->qowin == NULL || QoCanvItemHidden(CanvasOf(canvas), &w->header)) {
        w->header.x1 = x;
        w->header.y1 = y;
        w->header.x2 = QoCanvAddInt(x, 1);
        w->header.y2 = QoCanvAddInt(y, 1);
        return;
    }
    // An explicit size wins over the requested one for each axis on its own: with -width 0 and
    // -height 40, a window that requests 80 x 25 gets 80 x 40.
    int width = w->width > 0 ? w->width : Qo_ReqWidth(w->qowin);
    int height = w->height > 0 ? w->height : Qo_ReqHeight(w->qowin);
    // The box must never be empty: PlaceWindow passes its width and height on as the window size,
    // and X accepts no window of size zero.
    if (width < 1) {
        width = 1;
    }
    if (height < 1) {
        height = 1;
    }
    QoCanvAnchorBox(&w->header, w->anchor, w->xy[0], w->xy[1], width, height);
}

// Clears the pointer when the window is destroyed, so that later redraws, configures and the
// item's deletion find nothing to act on.
void WinItemStructureProc(ClientData clientData, XEvent *eventPtr) {
    WindowItem *w = (WindowItem *)clientData;
    if (eventPtr->type == DestroyNotify) {
        w->qowin = NULL;
    }
}

// Reads the flag from the window's own record, so the record must still exist. The callers hold it
// with Kel_Preserve across whatever may run scripts.
bool IsDead(Qo_Window qowin) {
    return (((Qo_FakeWin *)qowin)->flags & QO_ALREADY_DEAD) != 0;
}

/* Lets go of the window: handler, manager, maintained geometry; the unmap, which may run
 * <Unmap> scripts, comes last, when the item no longer refers to the window. */
void ReleaseWindow(Qo_Canvas canvas, WindowItem *w, bool clearManager) {
    Qo_Window qowin = w->qowin;
    Qo_Window canvasWin = Qo_CanvasQowin(canvas);
    // Cleared before anything else, so that callbacks and scripts entered from the steps below
    // find an item without a window and return early. From here on only the local copy is used.
    w->qowin = NULL;
    Kel_Preserve((ClientData)qowin);
    // Mask, procedure and client data match the registration in ConfigureWinItem. A handler left
    // behind would write into the item's record after it had been freed.
    Qo_DeleteEventHandler(qowin, StructureNotifyMask, WinItemStructureProc, (ClientData)w);
    // WinItemLostSlaveProc passes false: another manager has already taken the window by then, and
    // clearing the manager would remove the new one.
    if (clearManager) {
        Qo_ManageGeometry(qowin, NULL, (ClientData)NULL);
    }
    // A window whose parent is not the canvas was placed with Qo_MaintainGeometry, which has to be
    // undone. The canvas window is NULL when the canvas is already being destroyed.
    if (canvasWin != NULL && canvasWin != Qo_Parent(qowin)) {
        Qo_UnmaintainGeometry(qowin, canvasWin);
    }
    if (!IsDead(qowin)) {
        Qo_UnmapWindow(qowin);
    }
    Kel_Release((ClientData)qowin);
}

int WinItemCoords(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr, int objc,
                  Kel_Obj *const objv[]) {
    WindowItem *w = (WindowItem *)itemPtr;
    if (QoCanvFixedCoords(interp, canvas, objc, objv, 2, w->xy) != KEL_OK) {
        return KEL_ERROR;
    }
    // Without coordinate words the position has not changed, so the box is left alone.
    if (objc != 0) {
        ComputeWindowBbox(canvas, w);
    }
    return KEL_OK;
}

int ConfigureWinItem(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr, int objc,
                     Kel_Obj *const objv[], int flags) {
    WindowItem *w = (WindowItem *)itemPtr;
    // Qo_ConfigureWidget overwrites the window field directly, so the old window has to be
    // remembered here to be released properly.
    Qo_Window oldWindow = w->qowin;
    Qo_Window canvasWin = Qo_CanvasQowin(canvas);
    if (Qo_ConfigureWidget(interp, canvasWin, configSpecs, objc, (const char **)objv,
                           (char *)w, flags | QO_CONFIG_OBJS) != KEL_OK) {
        return KEL_ERROR;
    }
    if (oldWindow != w->qowin) {
        Qo_Window newWindow = w->qowin;
        if (oldWindow != NULL) {
            // ReleaseWindow works on the item's current window, so the old one is put back for the
            // call. Afterwards the field is NULL until the new window has passed the checks below.
            w->qowin = oldWindow;
            /* The unmap's scripts may destroy the new window or the canvas. */
            if (newWindow != NULL) {
                Kel_Preserve((ClientData)newWindow);
            }
            ReleaseWindow(canvas, w, true);
            // Read while the window is still held, since its record may be freed by the
            // Kel_Release that follows.
            bool lost = newWindow != NULL && IsDead(newWindow);
            if (newWindow != NULL) {
                Kel_Release((ClientData)newWindow);
            }
            if (CanvasOf(canvas)->qowin == NULL) {
                Kel_SetResult(interp, (char *)"canvas was destroyed", KEL_STATIC);
                return KEL_ERROR;
            }
            /* A deleted item (its record lives until the walk ends) takes no new window. */
            if (lost || (itemPtr->redraw_flags & ITEM_DELETED)) {
                newWindow = NULL;
            }
        }
        if (newWindow != NULL) {
            // The new window's parent must be the canvas or one of its ancestors, up to and
            // including the nearest top-level. For a canvas .f.c, the window .f.c.b matches at
            // once and .f.b after one step up, while .g.b is refused because the walk reaches the
            // top-level without meeting .g.
            Qo_Window parent = Qo_Parent(newWindow);
            bool ok = !Qo_IsTopLevel(newWindow) && newWindow != canvasWin;
            Qo_Window ancestor = canvasWin;
            while (ok && ancestor != parent) {
                if (ancestor == NULL || Qo_IsTopLevel(ancestor)) {
                    ok = false;
                } else {
                    ancestor = Qo_Parent(ancestor);
                }
            }
            if (!ok) {
                Kel_AppendResult(interp, "can't use ", Qo_PathName(newWindow),
                                 " in a window item of this canvas", (char *)NULL);
                // A refused window leaves the item empty with a 1 by 1 box. The previous window
                // has been let go by now and does not come back.
                w->qowin = NULL;
                ComputeWindowBbox(canvas, w);
                return KEL_ERROR;
            }
            // Only an accepted window gets the handler and the manager, both with the item as
            // client data. ReleaseWindow and DestroyNotify rely on that pairing.
            w->qowin = newWindow;
            Qo_CreateEventHandler(newWindow, StructureNotifyMask, WinItemStructureProc,
                                  (ClientData)w);
            Qo_ManageGeometry(newWindow, &canvasGeomType, (ClientData)w);
        }
    }
    // Runs even when the window is the same, because the anchor, the sizes or the state may have
    // changed.
    ComputeWindowBbox(canvas, w);
    return KEL_OK;
}

// Besides giving the window back, this removes the event handler that points at the item, which
// must happen before the canvas frees the record.
void DeleteWinItem(Qo_Canvas canvas, Qo_Item *itemPtr, Display *) {
    WindowItem *w = (WindowItem *)itemPtr;
    if (w->qowin != NULL) {
        ReleaseWindow(canvas, w, true);
    }
}

int CreateWinItem(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr, int objc,
                  Kel_Obj *const objv[]) {
    WindowItem *w = (WindowItem *)itemPtr;
    int i = QoCanvCoordWords(interp, canvas, itemPtr, objc, objv, 2, "x y ?options?");
    if (i < 0) {
        return KEL_ERROR;
    }
    // Set before any step that can fail: the error path calls DeleteWinItem, which reads the
    // window field, and the option table leaves the anchor and sizes untouched.
    w->xy[0] = w->xy[1] = 0;
    w->qowin = NULL;
    w->width = w->height = 0;
    w->anchor = QO_ANCHOR_CENTER;
    w->canvas = canvas;
    if (WinItemCoords(interp, canvas, itemPtr, i, objv) != KEL_OK ||
        ConfigureWinItem(interp, canvas, itemPtr, objc - i, objv + i, 0) != KEL_OK) {
        // Configuring may have attached a window before creation failed, so it is released here.
        DeleteWinItem(canvas, itemPtr, Qo_Display(Qo_CanvasQowin(canvas)));
        return KEL_ERROR;
    }
    return KEL_OK;
}

/* Places, maps or unmaps the window; mapping and unmapping run <Map> and <Unmap> scripts, so
 * the caller holds the canvas (walk) and the item may be deleted when this returns. */
void PlaceWindow(Qo_Canvas canvas, WindowItem *w) {
    Qo_Window qowin = w->qowin;
    if (qowin == NULL) {
        return;
    }
    Qo_Window canvasWin = Qo_CanvasQowin(canvas);
    // A hidden item is still passed to its display procedure, and this is where its window leaves
    // the screen.
    if (QoCanvItemHidden(CanvasOf(canvas), &w->header)) {
        Qo_UnmapWindow(qowin);
        return;
    }
    short x, y;
    Qo_CanvasWindowCoords(canvas, (double)w->header.x1, (double)w->header.y1, &x, &y);
    // The size comes from the box, not from the options, so ComputeWindowBbox must have run after
    // the last change to the item.
    int width = w->header.x2 - w->header.x1;
    int height = w->header.y2 - w->header.y1;
    bool child = Qo_Parent(qowin) == canvasWin;
    // At least one pixel must lie inside the canvas window: at x -50 a width of 50 ends at 0 and
    // counts as outside, a width of 51 does not. The sums are made in 64 bits so that a large size
    // cannot overflow.
    if ((long long)x + width < 1 || (long long)y + height < 1 || x >= Qo_Width(canvasWin) ||
        y >= Qo_Height(canvasWin)) {
        if (child) {
            Qo_UnmapWindow(qowin);
        } else {
            // Unmapping alone would not do here: maintained geometry would go on placing the
            // window whenever the canvas or a window between them moved.
            Qo_UnmaintainGeometry(qowin, canvasWin);
        }
        return;
    }
    if (child) {
        Kel_Preserve((ClientData)qowin);
        // Skips the request when nothing has changed, since redraws come far more often than
        // moves.
        if (x != Qo_X(qowin) || y != Qo_Y(qowin) || width != Qo_Width(qowin) ||
            height != Qo_Height(qowin)) {
            Qo_MoveResizeWindow(qowin, x, y, width, height);
        }
        if (!IsDead(qowin)) {
            Qo_MapWindow(qowin);
        }
        Kel_Release((ClientData)qowin);
    } else {
        // The window is not a child of the canvas, so its coordinates must be translated to its
        // real parent and followed when windows in between move. Qo_MaintainGeometry does both and
        // also maps it.
        Qo_MaintainGeometry(qowin, canvasWin, x, y, width, height);
    }
}

// Nothing is drawn into the drawable, so the canvas may pass None, as it does on UnmapNotify.
void DisplayWinItem(Qo_Canvas canvas, Qo_Item *itemPtr, Display *, Drawable, int, int, int,
                    int) {
    PlaceWindow(canvas, (WindowItem *)itemPtr);
}

double WinItemToPoint(Qo_Canvas, Qo_Item *itemPtr, double *pointPtr) {
    return QoCanvBoxToPoint(itemPtr, pointPtr, 1.0);
}

int WinItemToArea(Qo_Canvas, Qo_Item *itemPtr, double *rectPtr) {
    return QoCanvBoxToArea(itemPtr, rectPtr);
}

void ScaleWinItem(Qo_Canvas canvas, Qo_Item *itemPtr, double originX, double originY,
                  double scaleX, double scaleY) {
    WindowItem *w = (WindowItem *)itemPtr;
    // The distance from the origin is scaled: with origin 10 and factor 2, an anchor at 30 moves
    // to 50. Only explicit sizes are scaled, as 0 must keep its meaning of using the requested
    // size.
    w->xy[0] = originX + scaleX * (w->xy[0] - originX);
    w->xy[1] = originY + scaleY * (w->xy[1] - originY);
    if (w->width > 0) {
        w->width = QoCanvInt(scaleX * w->width);
    }
    if (w->height > 0) {
        w->height = QoCanvInt(scaleY * w->height);
    }
    ComputeWindowBbox(canvas, w);
}

void TranslateWinItem(Qo_Canvas canvas, Qo_Item *itemPtr, double deltaX, double deltaY) {
    WindowItem *w = (WindowItem *)itemPtr;
    w->xy[0] += deltaX;
    w->xy[1] += deltaY;
    // Moves only the box. The window itself follows when the canvas next displays the item.
    ComputeWindowBbox(canvas, w);
}

/* The picture of an embedded window: a widget with a postscript sub-command prints itself,
 * any other window is read back as pixels. */
int CanvasPsWindow(Kel_Interp *interp, Qo_Window qowin, Qo_Canvas canvas, double x, double y,
                   int width, int height) {
    // The doubled percent signs print as two, which starts a PostScript comment. The translate
    // puts the lower left corner of the window at 0 0, where both kinds of picture below begin.
    QoCanvPsPrintf(interp, "\n%%%% %s item (%s, %d x %d)\n%.15g %.15g translate\n",
                   Qo_Class(qowin) != NULL ? Qo_Class(qowin) : "", Qo_PathName(qowin), width,
                   height, x, y);
    Kel_DString saved, output;
    Kel_DStringInit(&saved);
    Kel_DStringInit(&output);
    // The PostScript collected so far is in the interpreter result, which the script would
    // overwrite, so it is set aside first.
    Kel_DStringGetResult(interp, &saved);
    /* The path is one word, whatever it holds. */
    Kel_Obj *words[4] = {Kel_NewStringObj(Qo_PathName(qowin), -1),
                         Kel_NewStringObj("postscript", -1), Kel_NewStringObj("-prolog", -1),
                         Kel_NewStringObj("0", -1)};
    // The words are held across the evaluation and given up once it is done.
    for (Kel_Obj *word : words) {
        Kel_IncrRefCount(word);
    }
    Kel_Preserve((ClientData)qowin);
    int result = Kel_EvalObjv(interp, 4, words, 0);
    for (Kel_Obj *word : words) {
        Kel_DecrRefCount(word);
    }
    // The order matters: the script's own output is taken out before the saved PostScript goes
    // back in. After a failed script this also drops its error message.
    Kel_DStringGetResult(interp, &output);
    Kel_DStringResult(interp, &saved);
    if (result == KEL_OK) {
        // Outlines the window from its top left corner; for 80 x 20 that is 0 20, then right 80,
        // down 20 and left 80. It is filled white beneath the widget's output, and save and
        // restore keep that output from changing later items.
        QoCanvPsPrintf(interp,
                       "50 dict begin\nsave\ngsave\n0 %d moveto %d 0 rlineto 0 -%d rlineto -%d"
                       " 0 rlineto closepath\n",
                       height, width, height, width);
        Kel_AppendResult(interp, "1.000 1.000 1.000 setrgbcolor AdjustColor\nfill\ngrestore\n",
                         Kel_DStringValue(&output), "\nrestore\nend\n\n\n", (char *)NULL);
    } else if (!IsDead(qowin) && width > 0 && height > 0) {
        XImage *ximage = XGetImage(Qo_Display(qowin), Qo_WindowId(qowin), 0, 0,
                                   (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
        if (ximage != NULL) {
            result = QoPostscriptImage(interp, qowin, (Qo_PostscriptInfo)CanvasOf(canvas)->psInfo,
                                       ximage, 0, 0, width, height);
            XDestroyImage(ximage);
        } else {
            // A window whose pixels cannot be read adds no picture, but does not make the whole
            // postscript command fail. The failed script's code must be replaced for that.
            result = KEL_OK;
        }
    } else {
        result = KEL_OK;
    }
    Kel_Release((ClientData)qowin);
    Kel_DStringFree(&output);
    return result;
}

int WinItemToPostscript(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr, int prepass) {
    WindowItem *w = (WindowItem *)itemPtr;
    if (prepass || w->qowin == NULL) {
        return KEL_OK;
    }
    // The window's real size is used here, not the item's box, because the pixels are read from
    // the window as it stands.
    int width = Qo_Width(w->qowin), height = Qo_Height(w->qowin);
    double x = w->xy[0], y = Qo_CanvasPsY(canvas, w->xy[1]);
    QoCanvPsAnchor(w->anchor, width, height, 0, &x, &y);
    return CanvasPsWindow(interp, w->qowin, canvas, x, y, width, height);
}

void WinItemRequestProc(ClientData clientData, Qo_Window) {
    WindowItem *w = (WindowItem *)clientData;
    // Taken out of the item first, because the item may be freed when the walk ends, while the
    // canvas is still needed for the last call.
    QoCanvas *canvasPtr = CanvasOf(w->canvas);
    ComputeWindowBbox(w->canvas, w);
    Kel_Preserve((ClientData)canvasPtr);
    QoCanvWalkBegin(canvasPtr);
    PlaceWindow(w->canvas, w);
    QoCanvWalkEnd(canvasPtr);
    Kel_Release((ClientData)canvasPtr);
}

void WinItemLostSlaveProc(ClientData clientData, Qo_Window) {
    WindowItem *w = (WindowItem *)clientData;
    // Nothing is left to do when ReleaseWindow has already cleared the field.
    if (w->qowin == NULL) {
        return;
    }
    QoCanvas *canvasPtr = CanvasOf(w->canvas);
    Kel_Preserve((ClientData)canvasPtr);
    QoCanvWalkBegin(canvasPtr);
    ReleaseWindow(w->canvas, w, false);
    QoCanvWalkEnd(canvasPtr);
    Kel_Release((ClientData)canvasPtr);
}

} // namespace

extern "C" {

// QO_ITEM_ALWAYS_REDRAW makes the canvas call DisplayWinItem for hidden items and for items in the
// damaged area outside the view. Without it, windows scrolled out of sight would stay mapped.
Qo_ItemType qoWindowType = {
    "window",         (int)sizeof(WindowItem), CreateWinItem,  configSpecs,
    ConfigureWinItem, WinItemCoords,           DeleteWinItem,  DisplayWinItem,
    QO_CONFIG_OBJS | QO_ITEM_ALWAYS_REDRAW, WinItemToPoint, WinItemToArea, WinItemToPostscript,
    ScaleWinItem,     TranslateWinItem,        NULL,           NULL,
    NULL,             NULL,                    NULL,           NULL,
    NULL,             0,                       NULL,           NULL};

} // extern "C"
