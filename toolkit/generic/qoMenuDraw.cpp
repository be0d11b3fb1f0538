/* Menu posting and drawing glue: post commands over the cascade tree, tear-off and submenu
 * posting, the active entry, GCs, idle recomputation and redisplay, the menu window's events. */
#include "qoMenu.h"

#include <cstdio>
#include <cstring>

namespace {

Kel_Mutex menuInitMutex;
int menuInitialized = 0;
thread_local int menuThreadInitialized = 0;
// Number of the current posting walk in this thread. QoPreprocessMenu raises it, and menus stamped
// with it count as visited.
thread_local int postCommandGeneration = 0;

void DisplayMenu(ClientData clientData);

// Converts a screen distance to pixels, giving 0 for an unset option or a menu whose window is
// gone.
int Pixels(QoMenu *menuPtr, Kel_Obj *objPtr) {
    int pixels = 0;
    if (objPtr != NULL && menuPtr->qowin != NULL) {
        Qo_GetPixelsFromObj(NULL, menuPtr->qowin, objPtr, &pixels);
    }
    return pixels;
}

/* Takes the new GC before the old one goes, so a shared GC is never freed in between. */
void ReplaceGC(Display *display, GC *slotPtr, GC newGC) {
    // None means an empty slot. Passing None as newGC therefore just releases the old GC and
    // leaves the slot ready for another call.
    if (*slotPtr != None) {
        Qo_FreeGC(display, *slotPtr);
    }
    *slotPtr = newGC;
}

// Lays the menu out, from the idle queue or directly from QoRecomputeMenu, and then queues a
// redraw of all entries, since any of them may have moved.
void RecomputeMenuIdle(ClientData clientData) {
    QoMenu *menuPtr = (QoMenu *)clientData;
    // Cleared first, so that a change made during the layout can queue another pass.
    menuPtr->menuFlags &= ~QO_MENU_RESIZE_PENDING;
    if (menuPtr->qowin == NULL) {
        return;
    }
    if (menuPtr->menuType == QO_MENUBAR) {
        QopComputeMenubarGeometry(menuPtr);
    } else {
        QopComputeStandardMenuGeometry(menuPtr);
    }
    if (menuPtr->totalWidth != Qo_ReqWidth(menuPtr->qowin) ||
        menuPtr->totalHeight != Qo_ReqHeight(menuPtr->qowin)) {
        Qo_GeometryRequest(menuPtr->qowin, menuPtr->totalWidth, menuPtr->totalHeight);
    }
    QoEventuallyRedrawMenu(menuPtr, NULL);
}

// Runs the post command of menuPtr, then those of the menus below it, depth first, each once per
// walk. For A with cascades to B and C, and C back to A, the commands run in the order A, B, C;
// the link back finds A already stamped. The first failure stops the whole walk.
int PreprocessMenu(QoMenu *menuPtr) {
    // A post command can destroy its own menu, and the loop below still reads the record.
    Kel_Preserve((ClientData)menuPtr);
    int code = QoPostCommand(menuPtr);
    if (code == KEL_OK) {
        bool again = true;
        while (again && code == KEL_OK && menuPtr->qowin != NULL) {
            again = false;
            for (int i = 0; i < menuPtr->numEntries; i++) {
                QoMenuEntry *mePtr = menuPtr->entries[i];
                if (mePtr->type != QO_CASCADE_ENTRY || mePtr->childMenuRefPtr == NULL) {
                    continue;
                }
                QoMenu *subPtr = mePtr->childMenuRefPtr->menuPtr;
                if (subPtr == NULL || subPtr->postCommandGeneration == postCommandGeneration) {
                    continue;
                }
                // Stamped before the descent, so a cascade further down that leads back here is
                // skipped rather than entered again.
                subPtr->postCommandGeneration = postCommandGeneration;
                code = PreprocessMenu(subPtr);
                /* The post command may have changed the entries: start over. */
                again = true;
                break;
            }
        }
    }
    Kel_Release((ClientData)menuPtr);
    return code;
}

void FillFlat(QoMenu *menuPtr, Qo_3DBorder border, int x, int y, int width, int height) {
    if (width > 0 && height > 0) {
        Qo_Fill3DRectangle(menuPtr->qowin, Qo_WindowId(menuPtr->qowin), border, x, y, width,
                           height, 0, QO_RELIEF_FLAT);
    }
}

// Idle callback that paints the window. A menubar is painted whole on every call, while other
// menus draw just the entries marked for redisplay and fill the background the entries leave
// uncovered.
void DisplayMenu(ClientData clientData) {
    QoMenu *menuPtr = (QoMenu *)clientData;
    menuPtr->menuFlags &= ~QO_MENU_REDRAW_PENDING;
    Qo_Window qowin = menuPtr->qowin;
    // The window may have been destroyed or unmapped after the call was queued. The redisplay
    // marks on the entries stay set, so a later call still draws them.
    if (qowin == NULL || !Qo_IsMapped(qowin)) {
        return;
    }
    int b = Pixels(menuPtr, menuPtr->borderWidthPtr);
    int a = Pixels(menuPtr, menuPtr->activeBorderWidthPtr);
    Qo_3DBorder border = Qo_Get3DBorderFromObj(qowin, menuPtr->borderPtr);
    Qo_Font qofont = Qo_GetFontFromObj(qowin, menuPtr->fontPtr);
    Qo_FontMetrics fm;
    Qo_GetFontMetrics(qofont, &fm);
    int winWidth = Qo_Width(qowin), winHeight = Qo_Height(qowin);
    bool bar = menuPtr->menuType == QO_MENUBAR;
    if (bar) {
        // This fill covers the old entries, which is why the loop below ignores the redisplay
        // marks for a menubar.
        FillFlat(menuPtr, border, b, b, winWidth - 2 * b, winHeight - 2 * b);
    }
    int strictMotif = Qo_StrictMotif(qowin);
    for (int i = 0; i < menuPtr->numEntries; i++) {
        QoMenuEntry *mePtr = menuPtr->entries[i];
        if (!bar && !(mePtr->entryFlags & QO_ENTRY_NEEDS_REDISPLAY)) {
            continue;
        }
        mePtr->entryFlags &= ~QO_ENTRY_NEEDS_REDISPLAY;
        int width;
        if (bar) {
            width = mePtr->width;
        } else if (mePtr->entryFlags & QO_ENTRY_LAST_COLUMN) {
            // Stretches the last column to the right edge. In a window 200 wide, with x 98 and an
            // active border of 1, the entry is drawn 200 - 98 - 1 = 101 wide.
            width = winWidth - mePtr->x - a;
        } else {
            width = mePtr->width + b;
        }
        QopDrawMenuEntry(mePtr, Qo_WindowId(qowin), qofont, &fm, mePtr->x, mePtr->y, width,
                         mePtr->height, strictMotif, 1);
        // The entry starts a new column, so the space under the one before it is filled. With a
        // window 100 high, an active border of 1 and the previous entry ending at 80, the strip is
        // 19 high.
        if (!bar && i > 0 && mePtr->columnBreak) {
            QoMenuEntry *prevPtr = menuPtr->entries[i - 1];
            FillFlat(menuPtr, border, prevPtr->x, prevPtr->y + prevPtr->height, prevPtr->width,
                     winHeight - a - (prevPtr->y + prevPtr->height));
        }
    }
    if (!bar) {
        if (menuPtr->numEntries == 0) {
            FillFlat(menuPtr, border, b, b, winWidth - 2 * a, winHeight - 2 * a);
        } else {
            // No later entry triggers that fill for the last column, so the space below the last
            // entry, and then the space to the right of that, is filled here.
            QoMenuEntry *lastPtr = menuPtr->entries[menuPtr->numEntries - 1];
            FillFlat(menuPtr, border, lastPtr->x, lastPtr->y + lastPtr->height, lastPtr->width,
                     winHeight - a - (lastPtr->y + lastPtr->height));
            FillFlat(menuPtr, border, lastPtr->x + lastPtr->width, lastPtr->y + lastPtr->height,
                     winWidth - a - (lastPtr->x + lastPtr->width),
                     winHeight - a - (lastPtr->y + lastPtr->height));
        }
    }
    int relief = QO_RELIEF_FLAT;
    Qo_GetReliefFromObj(NULL, menuPtr->reliefPtr, &relief);
    Qo_Draw3DRectangle(qowin, Qo_WindowId(qowin), border, 0, 0, winWidth, winHeight, b, relief);
}

void AdjustMenuCoords(QoMenu *menuPtr, QoMenuEntry *mePtr, int *xPtr, int *yPtr, char *buf,
                      size_t size) {
    if (menuPtr->menuType == QO_MENUBAR) {
        *xPtr += mePtr->x;
        *yPtr += mePtr->y + mePtr->height;
    } else {
        // The submenu goes at the right edge of the parent, a little inside it, and level with the
        // entry. With a window 120 wide, a border of 2, an active border of 1 and an entry at y
        // 40, x grows by 120 - 2 - 1 - 2 = 115 and y by 40 + 1 + 2 = 43.
        int b = Pixels(menuPtr, menuPtr->borderWidthPtr);
        int a = Pixels(menuPtr, menuPtr->activeBorderWidthPtr);
        *xPtr += Qo_Width(menuPtr->qowin) - b - a - 2;
        *yPtr += mePtr->y + a + 2;
    }
    snprintf(buf, size, "%d %d", *xPtr, *yPtr);
}

/* Runs a sub-command of a menu named by an object: its words as a list, never as a script. */
int EvalMenuWords(Kel_Interp *interp, int objc, Kel_Obj **objv) {
    // New objects come in with no references. Taking one on each word keeps them alive during the
    // command, and dropping it afterwards frees the new ones, while an entry's own name survives
    // on the reference the entry holds.
    for (int i = 0; i < objc; i++) {
        Kel_IncrRefCount(objv[i]);
    }
    int code = Kel_EvalObjv(interp, objc, objv, 0);
    for (int i = 0; i < objc; i++) {
        Kel_DecrRefCount(objv[i]);
    }
    return code;
}

} // namespace

extern "C" {

QoClassProcs qoMenuClass = {NULL, QoMenuWorldChanged, NULL};

void QoMenuInit(void) {
    if (!menuInitialized) {
        Kel_MutexLock(&menuInitMutex);
        if (!menuInitialized) {
            QopMenuInit();
            menuInitialized = 1;
        }
        Kel_MutexUnlock(&menuInitMutex);
    }
    if (!menuThreadInitialized) {
        QopMenuThreadInit();
        menuThreadInitialized = 1;
    }
}

int QoPreprocessMenu(QoMenu *menuPtr) {
    postCommandGeneration++;
    // The root is stamped before its command runs, so a cascade that leads back to it does not run
    // the command twice.
    menuPtr->postCommandGeneration = postCommandGeneration;
    return PreprocessMenu(menuPtr);
}

// Runs the post command at global level and then any layout it left queued, so the requested size
// is current on return. The command may destroy the menu and the record is read afterwards, so the
// caller has to hold it with Kel_Preserve.
int QoPostCommand(QoMenu *menuPtr) {
    if (menuPtr->postCommandPtr != NULL) {
        Kel_Obj *commandPtr = menuPtr->postCommandPtr;
        Kel_IncrRefCount(commandPtr);
        int code = Kel_EvalObjEx(menuPtr->interp, commandPtr, KEL_EVAL_GLOBAL);
        Kel_DecrRefCount(commandPtr);
        if (code != KEL_OK) {
            return code;
        }
    }
    QoRecomputeMenu(menuPtr);
    return KEL_OK;
}

// Moves activation to the entry at index and queues a redraw of the old and the new one. With
// entry 2 active, a call with 4 makes 2 normal and 4 active. Any index outside the entries, such
// as the usual -1, only deactivates.
int QoActivateMenuEntry(QoMenu *menuPtr, int index) {
    if (menuPtr->active >= 0 && menuPtr->active < menuPtr->numEntries) {
        QoMenuEntry *mePtr = menuPtr->entries[menuPtr->active];
        if (mePtr->state == QO_ENTRY_ACTIVE) {
            mePtr->state = QO_ENTRY_NORMAL;
        }
        QoEventuallyRedrawMenu(menuPtr, mePtr);
    }
    menuPtr->active = index;
    if (index >= 0 && index < menuPtr->numEntries) {
        QoMenuEntry *mePtr = menuPtr->entries[index];
        mePtr->state = QO_ENTRY_ACTIVE;
        QoEventuallyRedrawMenu(menuPtr, mePtr);
    }
    return KEL_OK;
}

int QoPostTearoffMenu(Kel_Interp *, QoMenu *menuPtr, int x, int y) {
    QoActivateMenuEntry(menuPtr, -1);
    QoRecomputeMenu(menuPtr);
    Kel_Preserve((ClientData)menuPtr);
    // The command can add entries, so the requested size is read only after it and the layout it
    // brings about.
    int code = QoPostCommand(menuPtr);
    if (code != KEL_OK || menuPtr->qowin == NULL) {
        Kel_Release((ClientData)menuPtr);
        return menuPtr->qowin == NULL ? KEL_OK : code;
    }
    Qo_Window qowin = menuPtr->qowin;
    int vx, vy, vw, vh;
    Qo_GetVRootGeometry(qowin, &vx, &vy, &vw, &vh);
    x += vx;
    y += vy;
    int maxX = WidthOfScreen(Qo_Screen(qowin)) - Qo_ReqWidth(qowin);
    int maxY = HeightOfScreen(Qo_Screen(qowin)) - Qo_ReqHeight(qowin);
    // On a screen 1024 wide, a menu 200 wide has maxX 824, so x 900 becomes 824. For a menu wider
    // than the screen maxX is negative, and the later test against 0 wins, so the left edge stays
    // visible.
    if (x > maxX) {
        x = maxX;
    }
    if (y > maxY) {
        y = maxY;
    }
    if (x < 0) {
        x = 0;
    }
    if (y < 0) {
        y = 0;
    }
    Qo_MoveToplevelWindow(qowin, x, y);
    if (!Qo_IsMapped(qowin)) {
        Qo_MapWindow(qowin);
    }
    QoWmRestackToplevel((QoWindow *)qowin, Above, NULL);
    Kel_Release((ClientData)menuPtr);
    return KEL_OK;
}

// Makes mePtr's submenu the posted one, taking down the one posted before; NULL only takes down.
// The work is done through the submenu's own post and unpost commands, while for a menubar it is
// handed to the platform.
int QoPostSubmenu(Kel_Interp *interp, QoMenu *menuPtr, QoMenuEntry *mePtr) {
    if (menuPtr->menuType == QO_MENUBAR) {
        return mePtr != NULL ? QopPostMenubarCascade(menuPtr, mePtr) : KEL_OK;
    }
    if (mePtr == menuPtr->postedCascade) {
        return KEL_OK;
    }
    if (menuPtr->postedCascade != NULL) {
        QoMenuEntry *postedPtr = menuPtr->postedCascade;
        QoEventuallyRedrawMenu(menuPtr, NULL);
        // Forgotten before the command runs, so a nested call made by it does not unpost the same
        // submenu again. If the command fails, nothing is posted in its place.
        menuPtr->postedCascade = NULL;
        if (postedPtr->namePtr != NULL) {
            Kel_Obj *words[2] = {postedPtr->namePtr, Kel_NewStringObj("unpost", -1)};
            int code = EvalMenuWords(interp, 2, words);
            if (code != KEL_OK) {
                return code;
            }
        }
    }
    if (mePtr != NULL && mePtr->namePtr != NULL && menuPtr->qowin != NULL &&
        Qo_IsMapped(menuPtr->qowin)) {
        int x, y;
        Qo_GetRootCoords(menuPtr->qowin, &x, &y);
        char buf[64];
        AdjustMenuCoords(menuPtr, mePtr, &x, &y, buf, sizeof(buf));
        // The entry may be deleted while its submenu is posting, and it is read again afterwards.
        Kel_Preserve((ClientData)mePtr);
        Kel_Obj *words[4] = {mePtr->namePtr, Kel_NewStringObj("post", -1), Kel_NewIntObj(x),
                             Kel_NewIntObj(y)};
        int code = EvalMenuWords(interp, 4, words);
        if (code == KEL_OK && mePtr->menuPtr == menuPtr) {
            menuPtr->postedCascade = mePtr;
            QoEventuallyRedrawMenu(menuPtr, mePtr);
        }
        Kel_Release((ClientData)mePtr);
        return code;
    }
    return KEL_OK;
}

void QoEventuallyRecomputeMenu(QoMenu *menuPtr) {
    if (!(menuPtr->menuFlags & QO_MENU_RESIZE_PENDING)) {
        menuPtr->menuFlags |= QO_MENU_RESIZE_PENDING;
        Kel_DoWhenIdle(RecomputeMenuIdle, (ClientData)menuPtr);
    }
}

void QoRecomputeMenu(QoMenu *menuPtr) {
    if (menuPtr->menuFlags & QO_MENU_RESIZE_PENDING) {
        Kel_CancelIdleCall(RecomputeMenuIdle, (ClientData)menuPtr);
        RecomputeMenuIdle((ClientData)menuPtr);
    }
}

void QoEventuallyRedrawMenu(QoMenu *menuPtr, QoMenuEntry *mePtr) {
    if (menuPtr->qowin == NULL) {
        return;
    }
    for (int i = 0; i < menuPtr->numEntries; i++) {
        if (mePtr == NULL || menuPtr->entries[i] == mePtr) {
            menuPtr->entries[i]->entryFlags |= QO_ENTRY_NEEDS_REDISPLAY;
        }
    }
    // The marks are set before this test, so they are kept for an unmapped menu and picked up by a
    // redraw already queued.
    if (!Qo_IsMapped(menuPtr->qowin) || (menuPtr->menuFlags & QO_MENU_REDRAW_PENDING)) {
        return;
    }
    Kel_DoWhenIdle(DisplayMenu, (ClientData)menuPtr);
    menuPtr->menuFlags |= QO_MENU_REDRAW_PENDING;
}

void QoMenuCancelIdleCalls(QoMenu *menuPtr) {
    if (menuPtr->menuFlags & QO_MENU_REDRAW_PENDING) {
        Kel_CancelIdleCall(DisplayMenu, (ClientData)menuPtr);
        menuPtr->menuFlags &= ~QO_MENU_REDRAW_PENDING;
    }
    if (menuPtr->menuFlags & QO_MENU_RESIZE_PENDING) {
        Kel_CancelIdleCall(RecomputeMenuIdle, (ClientData)menuPtr);
        menuPtr->menuFlags &= ~QO_MENU_RESIZE_PENDING;
    }
}

// Rebuilds what depends on fonts and colors. The menu comes first, because the entries' GCs fall
// back on its options and use its stipple.
void QoMenuWorldChanged(ClientData instanceData) {
    QoMenu *menuPtr = (QoMenu *)instanceData;
    QoMenuConfigureDrawOptions(menuPtr);
    for (int i = 0; i < menuPtr->numEntries; i++) {
        QoMenuConfigureEntryDrawOptions(menuPtr->entries[i], menuPtr->entries[i]->index);
        QopConfigureMenuEntry(menuPtr->entries[i]);
    }
}

void QoMenuImageProc(ClientData clientData, int, int, int, int, int, int) {
    QoMenuEntry *mePtr = (QoMenuEntry *)clientData;
    QoMenu *menuPtr = mePtr->menuPtr;
    if (menuPtr->qowin != NULL && !(menuPtr->menuFlags & QO_MENU_RESIZE_PENDING)) {
        QoEventuallyRecomputeMenu(menuPtr);
    }
}

void QoMenuSelectImageProc(ClientData clientData, int, int, int, int, int, int) {
    QoMenuEntry *mePtr = (QoMenuEntry *)clientData;
    QoMenu *menuPtr = mePtr->menuPtr;
    // The select image matters only for a selected entry, and here a redraw is enough, without a
    // layout.
    if ((mePtr->entryFlags & QO_ENTRY_SELECTED) && !(menuPtr->menuFlags & QO_MENU_REDRAW_PENDING)) {
        QoEventuallyRedrawMenu(menuPtr, NULL);
    }
}

void QoMenuEventProc(ClientData clientData, XEvent *eventPtr) {
    QoMenu *menuPtr = (QoMenu *)clientData;
    switch (eventPtr->type) {
    case Expose:
        if (eventPtr->xexpose.count == 0) {
            QoEventuallyRedrawMenu(menuPtr, NULL);
        }
        break;
    case ConfigureNotify:
        QoEventuallyRecomputeMenu(menuPtr);
        QoEventuallyRedrawMenu(menuPtr, NULL);
        break;
    case ActivateNotify:
        if (menuPtr->menuType == QO_TEAROFF_MENU && menuPtr->qowin != NULL) {
            QopSetMainMenubar(menuPtr->interp, menuPtr->qowin, NULL);
        }
        break;
    case DestroyNotify:
        // qowin is cleared before the widget command is deleted, because QoMenuCmdDeletedProc
        // would otherwise destroy the window a second time.
        if (menuPtr->qowin != NULL) {
            QoDestroyMenu(menuPtr);
            menuPtr->qowin = NULL;
            Kel_DeleteCommandFromToken(menuPtr->interp, menuPtr->widgetCmd);
        }
        // Pending idle calls would run on a freed record. The free itself waits until those who
        // hold the record with Kel_Preserve let it go.
        QoMenuCancelIdleCalls(menuPtr);
        Kel_EventuallyFree((ClientData)menuPtr, QoMenuFreeRecord);
        break;
    default:
        break;
    }
}

void QoMenuFreeRecord(char *memPtr) { Kel_Free(memPtr); }

// Deleting the widget command destroys the window; the rest of the cleanup follows from
// DestroyNotify in QoMenuEventProc.
void QoMenuCmdDeletedProc(ClientData clientData) {
    QoMenu *menuPtr = (QoMenu *)clientData;
    if (menuPtr->qowin != NULL) {
        Qo_Window qowin = menuPtr->qowin;
        Qo_DestroyWindow(qowin);
    }
}

// Builds the menu's GCs from its options. One gcValues is carried from GC to GC, and the mask of
// each request picks the fields that count, so the font set at the start serves the later ones
// too.
void QoMenuConfigureDrawOptions(QoMenu *menuPtr) {
    Qo_Window qowin = menuPtr->qowin;
    if (qowin == NULL) {
        return;
    }
    Qo_3DBorder border = Qo_Get3DBorderFromObj(qowin, menuPtr->borderPtr);
    Qo_SetBackgroundFromBorder(qowin, border);
    Qo_Font qofont = Qo_GetFontFromObj(qowin, menuPtr->fontPtr);
    unsigned long borderPixel = Qo_3DBorderColor(border)->pixel;
    XGCValues gcValues;
    memset(&gcValues, 0, sizeof(gcValues));
    gcValues.font = Qo_FontId(qofont);
    gcValues.foreground = Qo_GetColorFromObj(qowin, menuPtr->fgPtr)->pixel;
    gcValues.background = borderPixel;
    ReplaceGC(menuPtr->display, &menuPtr->textGC,
              Qo_GetGC(qowin, GCForeground | GCBackground | GCFont, &gcValues));

    unsigned long mask = GCForeground | GCBackground | GCFont;
    if (menuPtr->disabledFgPtr != NULL) {
        gcValues.foreground = Qo_GetColorFromObj(qowin, menuPtr->disabledFgPtr)->pixel;
    } else {
        // With no disabled color, the GC paints the background color through gray50, which covers
        // half the pixels of whatever is already drawn and so makes it look faded. Without the
        // bitmap it is a solid background color.
        gcValues.foreground = borderPixel;
        if (menuPtr->gray == None) {
            menuPtr->gray = Qo_GetBitmap(NULL, qowin, Qo_GetUid("gray50"));
        }
        if (menuPtr->gray != None) {
            gcValues.fill_style = FillStippled;
            gcValues.stipple = menuPtr->gray;
            mask = GCForeground | GCFillStyle | GCStipple;
        } else {
            mask = GCForeground;
        }
    }
    ReplaceGC(menuPtr->display, &menuPtr->disabledGC, Qo_GetGC(qowin, mask, &gcValues));

    // Uses the stipple even when a disabled color is set, so the bitmap may have to be fetched
    // here. Without it the slot stays None.
    gcValues.foreground = borderPixel;
    if (menuPtr->gray == None) {
        menuPtr->gray = Qo_GetBitmap(NULL, qowin, Qo_GetUid("gray50"));
    }
    if (menuPtr->gray != None) {
        gcValues.fill_style = FillStippled;
        gcValues.stipple = menuPtr->gray;
        ReplaceGC(menuPtr->display, &menuPtr->disabledImageGC,
                  Qo_GetGC(qowin, GCForeground | GCFillStyle | GCStipple, &gcValues));
    } else {
        ReplaceGC(menuPtr->display, &menuPtr->disabledImageGC, None);
    }

    gcValues.fill_style = FillSolid;
    gcValues.foreground = Qo_GetColorFromObj(qowin, menuPtr->activeFgPtr)->pixel;
    gcValues.background =
        Qo_3DBorderColor(Qo_Get3DBorderFromObj(qowin, menuPtr->activeBorderPtr))->pixel;
    ReplaceGC(menuPtr->display, &menuPtr->activeGC,
              Qo_GetGC(qowin, GCForeground | GCBackground | GCFont, &gcValues));

    gcValues.foreground = Qo_GetColorFromObj(qowin, menuPtr->indicatorFgPtr)->pixel;
    gcValues.background = borderPixel;
    ReplaceGC(menuPtr->display, &menuPtr->indicatorGC,
              Qo_GetGC(qowin, GCForeground | GCBackground | GCFont, &gcValues));
}

// Brings the active entry into line with mePtr's state, then builds the entry's own GCs. Always
// returns KEL_OK.
int QoMenuConfigureEntryDrawOptions(QoMenuEntry *mePtr, int index) {
    QoMenu *menuPtr = mePtr->menuPtr;
    Qo_Window qowin = menuPtr->qowin;
    if (qowin == NULL) {
        return KEL_OK;
    }
    Qo_Font qofont = Qo_GetFontFromObj(qowin, mePtr->fontPtr != NULL ? mePtr->fontPtr
                                                                     : menuPtr->fontPtr);
    // A state set to active by configuration makes this the active entry. The active entry given
    // another state clears activation, and QoActivateMenuEntry leaves that new state alone.
    if (mePtr->state == QO_ENTRY_ACTIVE) {
        if (index != menuPtr->active) {
            QoActivateMenuEntry(menuPtr, index);
        }
    } else if (index == menuPtr->active) {
        QoActivateMenuEntry(menuPtr, -1);
    }
    // When the entry overrides nothing these stay None, and the calls at the end release GCs left
    // from an earlier setting. A single override, such as fgPtr, builds all four, with the menu's
    // options for the rest.
    GC newText = None, newActive = None, newDisabled = None, newIndicator = None;
    if (mePtr->fontPtr != NULL || mePtr->borderPtr != NULL || mePtr->fgPtr != NULL ||
        mePtr->activeBorderPtr != NULL || mePtr->activeFgPtr != NULL ||
        mePtr->indicatorFgPtr != NULL) {
        XGCValues gcValues;
        memset(&gcValues, 0, sizeof(gcValues));
        Qo_3DBorder border = Qo_Get3DBorderFromObj(
            qowin, mePtr->borderPtr != NULL ? mePtr->borderPtr : menuPtr->borderPtr);
        unsigned long borderPixel = Qo_3DBorderColor(border)->pixel;
        gcValues.foreground =
            Qo_GetColorFromObj(qowin, mePtr->fgPtr != NULL ? mePtr->fgPtr : menuPtr->fgPtr)->pixel;
        gcValues.background = borderPixel;
        gcValues.font = Qo_FontId(qofont);
        gcValues.graphics_exposures = False;
        unsigned long mask = GCForeground | GCBackground | GCFont | GCGraphicsExposures;
        newText = Qo_GetGC(qowin, mask, &gcValues);

        gcValues.foreground = Qo_GetColorFromObj(qowin, mePtr->indicatorFgPtr != NULL
                                                            ? mePtr->indicatorFgPtr
                                                            : menuPtr->indicatorFgPtr)->pixel;
        newIndicator = Qo_GetGC(qowin, mask, &gcValues);

        if (menuPtr->disabledFgPtr != NULL) {
            gcValues.foreground = Qo_GetColorFromObj(qowin, menuPtr->disabledFgPtr)->pixel;
            newDisabled = Qo_GetGC(qowin, GCForeground | GCBackground | GCFont, &gcValues);
        } else {
            gcValues.foreground = borderPixel;
            unsigned long dmask = GCForeground;
            // The bitmap is not fetched here, so QoMenuConfigureDrawOptions has to have run first
            // for the faded look.
            if (menuPtr->gray != None) {
                gcValues.fill_style = FillStippled;
                gcValues.stipple = menuPtr->gray;
                dmask |= GCFillStyle | GCStipple;
            }
            newDisabled = Qo_GetGC(qowin, dmask, &gcValues);
            gcValues.fill_style = FillSolid;
        }

        gcValues.foreground = Qo_GetColorFromObj(qowin, mePtr->activeFgPtr != NULL
                                                            ? mePtr->activeFgPtr
                                                            : menuPtr->activeFgPtr)->pixel;
        // The active GC comes last because it replaces the background that the others share.
        gcValues.background =
            Qo_3DBorderColor(Qo_Get3DBorderFromObj(qowin, mePtr->activeBorderPtr != NULL
                                                              ? mePtr->activeBorderPtr
                                                              : menuPtr->activeBorderPtr))
                ->pixel;
        newActive = Qo_GetGC(qowin, mask, &gcValues);
    }
    ReplaceGC(menuPtr->display, &mePtr->textGC, newText);
    ReplaceGC(menuPtr->display, &mePtr->activeGC, newActive);
    ReplaceGC(menuPtr->display, &mePtr->disabledGC, newDisabled);
    ReplaceGC(menuPtr->display, &mePtr->indicatorGC, newIndicator);
    return KEL_OK;
}

void QoMenuFreeDrawOptions(QoMenu *menuPtr) {
    GC *gcs[] = {&menuPtr->textGC, &menuPtr->disabledGC, &menuPtr->activeGC,
                 &menuPtr->indicatorGC, &menuPtr->disabledImageGC};
    for (GC *gcPtr : gcs) {
        ReplaceGC(menuPtr->display, gcPtr, None);
    }
    if (menuPtr->gray != None) {
        Qo_FreeBitmap(menuPtr->display, menuPtr->gray);
        menuPtr->gray = None;
    }
}

void QoMenuEntryFreeDrawOptions(QoMenuEntry *mePtr) {
    Display *display = mePtr->menuPtr->display;
    GC *gcs[] = {&mePtr->textGC, &mePtr->activeGC, &mePtr->disabledGC, &mePtr->indicatorGC};
    for (GC *gcPtr : gcs) {
        ReplaceGC(display, gcPtr, None);
    }
}

// Has to run before the first configuration, since ReplaceGC would take any other leftover value
// for a GC and free it.
void QoMenuInitializeDrawingFields(QoMenu *menuPtr) {
    menuPtr->gray = None;
    menuPtr->textGC = menuPtr->disabledGC = menuPtr->activeGC = None;
    menuPtr->indicatorGC = menuPtr->disabledImageGC = None;
}

void QoMenuInitializeEntryDrawingFields(QoMenuEntry *mePtr) {
    mePtr->width = mePtr->height = mePtr->x = mePtr->y = 0;
    mePtr->indicatorSpace = mePtr->labelWidth = 0;
    mePtr->textGC = mePtr->activeGC = mePtr->disabledGC = mePtr->indicatorGC = None;
}

} // extern "C"
