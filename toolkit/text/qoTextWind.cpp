/* Embedded windows in the text: the window segment type and its chunk, the "text" geometry
 * manager, windows made by -create scripts, delayed unmapping and the window sub-command. */
#include "qoTextDisp.h"

#include <climits>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

#define WIN_OFF(field) ((int)offsetof(QoTextEmbWindow, field))

// Offsets count from the segment's body, so the Qo_Configure* calls and Qo_FreeOptions below get
// the body pointer, not the segment or the widget. Parsing "-window" writes straight into
// body->qowin before anything has been claimed; EmbWinConfigure sorts that out afterwards.
Qo_ConfigSpec windowSpecs[] = {
    {QO_CONFIG_CUSTOM, "-align", NULL, NULL, "center", WIN_OFF(align), QO_CONFIG_DONT_SET_DEFAULT,
     &qoTextAlignOption},
    {QO_CONFIG_STRING, "-create", NULL, NULL, NULL, WIN_OFF(create),
     QO_CONFIG_DONT_SET_DEFAULT | QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_INT, "-padx", NULL, NULL, "0", WIN_OFF(padX), QO_CONFIG_DONT_SET_DEFAULT, NULL},
    {QO_CONFIG_INT, "-pady", NULL, NULL, "0", WIN_OFF(padY), QO_CONFIG_DONT_SET_DEFAULT, NULL},
    {QO_CONFIG_BOOLEAN, "-stretch", NULL, NULL, "0", WIN_OFF(stretch), QO_CONFIG_DONT_SET_DEFAULT,
     NULL},
    {QO_CONFIG_WINDOW, "-window", NULL, NULL, NULL, WIN_OFF(qowin),
     QO_CONFIG_DONT_SET_DEFAULT | QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_END, NULL, NULL, NULL, NULL, 0, 0, NULL},
};

void EmbWinRequestProc(ClientData clientData, Qo_Window qowin);
void EmbWinLostSlaveProc(ClientData clientData, Qo_Window qowin);
// TakeWindow registers the segment as client data with this manager, so both callbacks can cast
// their client data back to a QoTextSegment. A size request merely marks the text changed, and the
// new size is read at the next layout.
const Qo_GeomMgr textGeomType = {"text", EmbWinRequestProc, EmbWinLostSlaveProc};

/* Windows whose segments went away, by widget, destroyed after the tree call; a window
 * destroyed meanwhile by someone else leaves the queue. */
std::map<QoText *, std::vector<Qo_Window>> doomedWindows;

// Writes NULL over the entry instead of erasing it, so the vectors being walked keep their shape.
// QoTextDestroyQueuedWindows skips NULL entries when it reaches them.
void DoomedGoneProc(ClientData clientData, XEvent *eventPtr) {
    if (eventPtr->type != DestroyNotify) {
        return;
    }
    Qo_Window qowin = (Qo_Window)clientData;
    for (auto &entry : doomedWindows) {
        for (auto &w : entry.second) {
            if (w == qowin) {
                w = NULL;
            }
        }
    }
}

// The caller must already have detached the window from its segment. From here on the queue alone
// tracks it, through DoomedGoneProc.
void QueueForDestruction(QoText *textPtr, Qo_Window qowin) {
    Qo_CreateEventHandler(qowin, StructureNotifyMask, DoomedGoneProc, (ClientData)qowin);
    doomedWindows[textPtr].push_back(qowin);
}

QoTextEmbWindow *Body(QoTextSegment *segPtr) { return (QoTextEmbWindow *)&segPtr->body; }

// Asks for a new layout of the one index the segment occupies. A deleted segment or a widget
// without a tree has no index to compute, hence the early return.
void MarkChanged(QoTextSegment *segPtr) {
    QoTextEmbWindow *body = Body(segPtr);
    if (body->deleted || body->textPtr->tree == NULL) {
        return;
    }
    QoTextIndex index;
    QoTextEmbIndex(body->textPtr, segPtr, &index);
    QoTextChanged(body->textPtr, &index, &index);
}

// A direct child of the text is unmapped here. A window with another parent was placed by
// Qo_MaintainGeometry, so that arrangement has to be ended too, or it would go on positioning the
// window. Once textPtr->qowin is NULL there is nothing to hide it from.
void Hide(QoText *textPtr, Qo_Window qowin) {
    if (textPtr->qowin == NULL) {
        return;
    }
    if (Qo_Parent(qowin) == textPtr->qowin) {
        Qo_UnmapWindow(qowin);
    } else {
        Qo_UnmaintainGeometry(qowin, textPtr->qowin);
    }
}

void EmbWinStructureProc(ClientData clientData, XEvent *eventPtr);

// Cuts the links from segment to window: table entry, event handler, and the two body fields. It
// neither hides the window nor gives up geometry management; callers do that where it applies.
// Calling it with no window does nothing.
void ForgetWindow(QoTextSegment *segPtr) {
    QoTextEmbWindow *body = Body(segPtr);
    QoText *textPtr = body->textPtr;
    if (body->qowin == NULL) {
        return;
    }
    Kel_HashEntry *hPtr = Kel_FindHashEntry(&textPtr->windowTable, Qo_PathName(body->qowin));
    // The path may by now be registered for another segment, whose entry must survive.
    if (hPtr != NULL && Kel_GetHashValue(hPtr) == (ClientData)segPtr) {
        Kel_DeleteHashEntry(hPtr);
    }
    Qo_DeleteEventHandler(body->qowin, StructureNotifyMask, EmbWinStructureProc,
                          (ClientData)segPtr);
    body->qowin = NULL;
    body->name = NULL;
}

// Runs when idle, after EmbWinUndisplayProc dropped the last chunk. If a redisplay has drawn the
// window again in the meantime, displayed is 1 and the window stays mapped, so a relayout doesn't
// make it flicker.
void DelayedUnmap(ClientData clientData) {
    QoTextSegment *segPtr = (QoTextSegment *)clientData;
    QoTextEmbWindow *body = Body(segPtr);
    body->unmapPending = 0;
    if (!body->displayed && body->qowin != NULL) {
        Hide(body->textPtr, body->qowin);
    }
}

// Needed before the segment can be freed, since the idle call holds a bare pointer to it with no
// Kel_Preserve.
void CancelUnmap(QoTextSegment *segPtr) {
    if (Body(segPtr)->unmapPending) {
        Kel_CancelIdleCall(DelayedUnmap, (ClientData)segPtr);
        Body(segPtr)->unmapPending = 0;
    }
}

void EmbWinStructureProc(ClientData clientData, XEvent *eventPtr) {
    if (eventPtr->type != DestroyNotify) {
        return;
    }
    QoTextSegment *segPtr = (QoTextSegment *)clientData;
    ForgetWindow(segPtr);
    MarkChanged(segPtr);
}

void EmbWinRequestProc(ClientData clientData, Qo_Window) { MarkChanged((QoTextSegment *)clientData); }

// Another manager, or another segment of this one, has claimed the window. It is hidden before
// ForgetWindow clears the link, and geometry management is not released here because it already
// belongs to the new owner.
void EmbWinLostSlaveProc(ClientData clientData, Qo_Window qowin) {
    QoTextSegment *segPtr = (QoTextSegment *)clientData;
    QoTextEmbWindow *body = Body(segPtr);
    CancelUnmap(segPtr);
    Hide(body->textPtr, qowin);
    ForgetWindow(segPtr);
    MarkChanged(segPtr);
}

/* Whether the window may be shown in the text: its parent is the text or an ancestor of it
 * reached without crossing a top level, and it is neither a top level nor the text. */
int CanEmbed(QoText *textPtr, Qo_Window qowin) {
    if (qowin == textPtr->qowin || Qo_IsTopLevel(qowin)) {
        return 0;
    }
    for (Qo_Window ancestor = textPtr->qowin; ancestor != NULL;
         ancestor = (Qo_Window)Qo_Parent(ancestor)) {
        // Compared before the top level test, so that a top level holding the text can itself be
        // the parent. With text .a.t and window .b, the walk goes .a.t, .a, "." and matches at
        // ".", the parent of .b.
        if (ancestor == (Qo_Window)Qo_Parent(qowin)) {
            return 1;
        }
        if (Qo_IsTopLevel(ancestor)) {
            return 0;
        }
    }
    return 0;
}

// Precondition: CanEmbed accepted the window and the segment holds no other one. Claiming geometry
// comes first because it can call EmbWinLostSlaveProc for a segment that held the window before;
// that removes the old table entry, and the entry made below then belongs to this segment.
void TakeWindow(QoTextSegment *segPtr, Qo_Window qowin) {
    QoTextEmbWindow *body = Body(segPtr);
    QoText *textPtr = body->textPtr;
    body->qowin = qowin;
    Qo_ManageGeometry(qowin, &textGeomType, (ClientData)segPtr);
    Qo_CreateEventHandler(qowin, StructureNotifyMask, EmbWinStructureProc, (ClientData)segPtr);
    int isNew;
    Kel_HashEntry *hPtr = Kel_CreateHashEntry(&textPtr->windowTable, Qo_PathName(qowin), &isNew);
    Kel_SetHashValue(hPtr, segPtr);
    body->qowin = qowin;
    body->name = (char *)Qo_PathName(qowin);
}

// Parses the options, then handles a change of -window as releasing the old window and taking the
// new one. The old window is hidden but not destroyed, unlike in EmbWinDeleteProc.
int EmbWinConfigure(QoText *textPtr, QoTextSegment *segPtr, int argc, const char **argv) {
    QoTextEmbWindow *body = Body(segPtr);
    Qo_Window oldWindow = body->qowin;
    if (Qo_ConfigureWidget(textPtr->interp, textPtr->qowin, windowSpecs, argc, argv, (char *)body,
                           QO_CONFIG_ARGV_ONLY) != KEL_OK) {
        // Options are stored one by one, so in "-window .b -padx junk" the window field is already
        // overwritten when -padx fails. Putting the old pointer back keeps it in step with the
        // table and the event handlers, which still refer to the old window.
        body->qowin = oldWindow;
        return KEL_ERROR;
    }
    if (oldWindow == body->qowin) {
        return KEL_OK;
    }
    Qo_Window newWindow = body->qowin;
    if (oldWindow != NULL) {
        // ForgetWindow works on body->qowin, so the old pointer has to go back in while the old
        // window is released.
        body->qowin = oldWindow;
        ForgetWindow(segPtr);
        Qo_ManageGeometry(oldWindow, NULL, NULL);
        Hide(textPtr, oldWindow);
    }
    body->qowin = NULL;
    body->name = NULL;
    if (newWindow != NULL) {
        // By this point the old window has been let go, so a refused window leaves the segment in
        // place with no window at all.
        if (!CanEmbed(textPtr, newWindow)) {
            Kel_AppendResult(textPtr->interp, "can't embed ", Qo_PathName(newWindow), " in ",
                             Qo_PathName(textPtr->qowin), (char *)NULL);
            return KEL_ERROR;
        }
        TakeWindow(segPtr, newWindow);
    }
    return KEL_OK;
}

void FreeSegment(char *memPtr) { Kel_Free(memPtr); }

// Called while the tree is being changed. It detaches the window, queues it for
// QoTextDestroyQueuedWindows, and frees the options at once, but the segment's memory stays until
// the display chunks and any running CreateWindow have released it.
int EmbWinDeleteProc(QoTextSegment *segPtr, QoTextLine *, int) {
    QoTextEmbWindow *body = Body(segPtr);
    QoText *textPtr = body->textPtr;
    if (body->qowin != NULL) {
        Qo_Window qowin = body->qowin;
        ForgetWindow(segPtr);
        Qo_ManageGeometry(qowin, NULL, NULL);
        /* Destroying runs <Destroy> bindings; they must not see the tree half changed. */
        QueueForDestruction(textPtr, qowin);
    }
    CancelUnmap(segPtr);
    body->qowin = NULL;
    Qo_FreeOptions(windowSpecs, (char *)body, textPtr->display, 0);
    // Chunks may still point to this segment. The flag makes drawing and change marking skip it,
    // and stops EmbWinUndisplayProc from scheduling an idle call on memory about to go.
    body->deleted = 1;
    Kel_EventuallyFree((ClientData)segPtr, FreeSegment);
    return 0;
}

// The segment may have moved to another line, so the line pointer kept in the body is refreshed.
QoTextSegment *EmbWinCleanupProc(QoTextSegment *segPtr, QoTextLine *linePtr) {
    Body(segPtr)->linePtr = linePtr;
    return segPtr;
}

// Consistency check: some segment must follow the window on its line, and a window counts as
// exactly one index position.
void EmbWinCheckProc(QoTextSegment *segPtr, QoTextLine *) {
    if (segPtr->nextPtr == NULL) {
        Kel_Panic("EmbWinCheckProc: embedded window is last segment in line");
    }
    if (segPtr->size != 1) {
        Kel_Panic("EmbWinCheckProc: embedded window has size %d", segPtr->size);
    }
}

// Gives the window's own area, without padding, in the coordinates of chunkPtr->x and the y passed
// in. Without a window the width is 0, and the height is 0 too unless -stretch is set.
void EmbWinBboxProc(QoTextDispChunk *chunkPtr, int, int y, int lineHeight, int baseline,
                    int *xPtr, int *yPtr, int *widthPtr, int *heightPtr) {
    QoTextEmbWindow *body = Body((QoTextSegment *)chunkPtr->clientData);
    int width = 0, height = 0;
    if (body->qowin != NULL) {
        width = Qo_ReqWidth(body->qowin);
        height = Qo_ReqHeight(body->qowin);
    }
    if (body->stretch) {
        // With lineHeight 30, baseline 24 and padY 2, a stretched window gets 24 - 2 = 22 pixels
        // under baseline alignment and 30 - 4 = 26 under the others.
        height = body->align == QO_TEXT_ALIGN_BASELINE ? baseline - body->padY
                                                       : lineHeight - 2 * body->padY;
    }
    *widthPtr = width;
    *heightPtr = height;
    *xPtr = chunkPtr->x + body->padX;
    *yPtr = QoTextEmbAlignY(body->align, y, lineHeight, baseline, height, body->padY);
}

// Places and maps the real window; nothing is drawn into the drawable. The vertical position
// therefore comes from screenY, not from the unnamed y argument.
void EmbWinDisplayProc(QoTextDispChunk *chunkPtr, int x, int, int lineHeight, int baseline,
                       Display *, Drawable, int screenY) {
    QoTextSegment *segPtr = (QoTextSegment *)chunkPtr->clientData;
    QoTextEmbWindow *body = Body(segPtr);
    QoText *textPtr = body->textPtr;
    if (body->qowin == NULL || body->deleted || textPtr->qowin == NULL) {
        return;
    }
    // The chunk lies wholly left of the visible area. The sum is widened so that it can't overflow
    // an int.
    if ((long long)x + chunkPtr->width <= 0) {
        Hide(textPtr, body->qowin);
        return;
    }
    int lineX, windowY, width, height;
    EmbWinBboxProc(chunkPtr, 0, screenY, lineHeight, baseline, &lineX, &windowY, &width, &height);
    // EmbWinBboxProc answers relative to chunkPtr->x, while x is where the chunk lands after
    // horizontal scrolling. With chunkPtr->x 40, padX 5 and x 30, lineX is 45 and the window goes
    // to 45 - 40 + 30 = 35.
    int windowX = lineX - chunkPtr->x + x;
    Qo_Window qowin = body->qowin;
    body->displayed = 1;
    if (Qo_Parent(qowin) == textPtr->qowin) {
        // Moving is skipped when position and size already match, which spares needless configure
        // traffic on each redraw.
        if (windowX != Qo_X(qowin) || windowY != Qo_Y(qowin) || Qo_ReqWidth(qowin) != Qo_Width(qowin) ||
            height != Qo_Height(qowin)) {
            Qo_MoveResizeWindow(qowin, windowX, windowY, width, height);
        }
        Qo_MapWindow(qowin);
    } else {
        // The parent is an ancestor of the text, so the coordinates need translating and must be
        // kept up when windows in between move; Qo_MaintainGeometry does both, and the mapping.
        Qo_MaintainGeometry(qowin, textPtr->qowin, windowX, windowY, width, height);
    }
}

// Counterpart of the end of EmbWinLayoutProc: one count and one hold go back per chunk. The
// release comes last because it may free the segment.
void EmbWinUndisplayProc(QoText *, QoTextDispChunk *chunkPtr) {
    QoTextSegment *segPtr = (QoTextSegment *)chunkPtr->clientData;
    QoTextEmbWindow *body = Body(segPtr);
    body->chunkCount--;
    if (body->chunkCount == 0 && !body->deleted) {
        body->displayed = 0;
        if (!body->unmapPending) {
            body->unmapPending = 1;
            Kel_DoWhenIdle(DelayedUnmap, (ClientData)segPtr);
        }
    }
    Kel_Release((ClientData)segPtr);
}

/* Runs the -create script; takes the window it names when the segment is still there. */
void CreateWindow(QoText *textPtr, QoTextSegment *segPtr) {
    QoTextEmbWindow *body = Body(segPtr);
    Kel_Interp *interp = textPtr->interp;
    Kel_Preserve((ClientData)segPtr);
    Kel_Preserve((ClientData)interp);
    // The script may delete this very segment, which frees the -create string through
    // Qo_FreeOptions, so a copy is run.
    std::string script = body->create;
    if (Kel_GlobalEval(interp, script.c_str()) != KEL_OK) {
        // After a successful script everything is tested again: it may have deleted the segment,
        // destroyed the text, or given the segment a window through "window configure". Errors go
        // to the background handler because layout has no caller to return them to.
        Kel_BackgroundError(interp);
    } else if (!body->deleted && textPtr->qowin != NULL && body->qowin == NULL) {
        std::string name = Kel_GetStringResult(interp);
        Qo_Window qowin = Qo_NameToWindow(interp, name.c_str(), textPtr->qowin);
        if (qowin == NULL) {
            Kel_BackgroundError(interp);
        } else if (!CanEmbed(textPtr, qowin)) {
            Kel_ResetResult(interp);
            Kel_AppendResult(interp, "can't embed ", Qo_PathName(qowin), " relative to ",
                             Qo_PathName(textPtr->qowin), (char *)NULL);
            Kel_BackgroundError(interp);
        } else {
            TakeWindow(segPtr, qowin);
        }
    }
    Kel_ResetResult(interp);
    Kel_Release((ClientData)interp);
    Kel_Release((ClientData)segPtr);
}

// Returns 1 when the chunk is filled in, 0 when the window doesn't fit on this line, and -1 when
// the layout must restart. A segment without a window runs its -create script here, so the window
// comes into being when layout first reaches it; if the script yields none, it is run again at the
// next layout.
int EmbWinLayoutProc(QoText *textPtr, QoTextIndex *, QoTextSegment *segPtr, int offset, int maxX,
                     int, int noCharsYet, int, QoTextDispChunk *chunkPtr) {
    if (offset != 0) {
        Kel_Panic("Non-zero offset in EmbWinLayoutProc");
    }
    QoTextEmbWindow *body = Body(segPtr);
    if (body->qowin == NULL && body->create != NULL && body->create[0] != '\0') {
        // Saved before the script runs; a different count afterwards means the indexes and
        // segments the caller is working with may be stale.
        unsigned long editCount = textPtr->editCount;
        CreateWindow(textPtr, segPtr);
        if (textPtr->editCount != editCount || textPtr->qowin == NULL) {
            /* The script changed the text: the caller starts the layout over. */
            return -1;
        }
    }
    int width = 0, height = 0;
    if (body->qowin != NULL) {
        width = Qo_ReqWidth(body->qowin) + 2 * body->padX;
        height = Qo_ReqHeight(body->qowin) + 2 * body->padY;
    }
    // With maxX 200 and chunkPtr->x 150, a width of 60 exceeds the 50 left and the window moves to
    // the next line. The first item on a line is accepted however wide it is, otherwise it would
    // never fit anywhere and layout couldn't advance.
    if ((long long)width > (long long)maxX - chunkPtr->x && !noCharsYet &&
        textPtr->wrapMode != QO_TEXT_WRAPMODE_NONE) {
        return 0;
    }
    chunkPtr->displayProc = EmbWinDisplayProc;
    chunkPtr->undisplayProc = EmbWinUndisplayProc;
    chunkPtr->measureProc = NULL;
    chunkPtr->bboxProc = EmbWinBboxProc;
    chunkPtr->numBytes = 1;
    if (body->align == QO_TEXT_ALIGN_BASELINE) {
        // height includes padding on both sides. For a requested height of 20 and padY 3 it is 26,
        // giving ascent 23 and descent 3: the window's bottom edge sits on the baseline with its
        // lower padding below.
        chunkPtr->minAscent = height - body->padY;
        chunkPtr->minDescent = body->padY;
        chunkPtr->minHeight = 0;
    } else {
        chunkPtr->minAscent = chunkPtr->minDescent = 0;
        // The other alignments don't tie the window to the baseline, so it asks for total line
        // height and leaves ascent and descent to the other chunks.
        chunkPtr->minHeight = height;
    }
    chunkPtr->width = width;
    chunkPtr->breakIndex = 1;
    chunkPtr->clientData = (ClientData)segPtr;
    // Each chunk counts as one display of the window and keeps the segment's memory alive until
    // EmbWinUndisplayProc.
    body->chunkCount++;
    Kel_Preserve((ClientData)segPtr);
    return 1;
}

} // namespace

extern "C" {

const QoTextSegType qoTextWindowSegType = {"window", 0, NULL, EmbWinDeleteProc,
                                           EmbWinCleanupProc, NULL, EmbWinLayoutProc,
                                           EmbWinCheckProc};

// Must run once the tree is consistent again, since <Destroy> bindings can run any script. Such a
// script may queue more windows or come back into this function, so the map is searched afresh on
// each pass and no iterator is kept across Qo_DestroyWindow.
void QoTextDestroyQueuedWindows(QoText *textPtr) {
    while (1) {
        auto it = doomedWindows.find(textPtr);
        if (it == doomedWindows.end()) {
            return;
        }
        if (it->second.empty()) {
            doomedWindows.erase(it);
            return;
        }
        Qo_Window qowin = it->second.front();
        // The entry leaves the queue and its handler is removed before the window is destroyed, so
        // a nested call can't pick up the same window again.
        it->second.erase(it->second.begin());
        if (qowin != NULL) {
            Qo_DeleteEventHandler(qowin, StructureNotifyMask, DoomedGoneProc, (ClientData)qowin);
            Qo_DestroyWindow(qowin);
        }
    }
}

// Looks up an embedded window by path name. Returns 0 and leaves both the index and the
// interpreter result alone when the name isn't in the table.
int QoTextWindowIndex(QoText *textPtr, const char *name, QoTextIndex *indexPtr) {
    Kel_HashEntry *hPtr = Kel_FindHashEntry(&textPtr->windowTable, name);
    if (hPtr == NULL) {
        return 0;
    }
    QoTextEmbIndex(textPtr, (QoTextSegment *)Kel_GetHashValue(hPtr), indexPtr);
    return 1;
}

// Options may be abbreviated to an unambiguous prefix; "c" alone is refused because three names
// begin with it. create and names finish inside their branches, while cget and configure just
// check their argument counts there and share the index lookup below.
int QoTextWindowCmd(QoText *textPtr, Kel_Interp *interp, int argc, const char **argv) {
    if (argc < 3) {
        QoTextWrongArgs(interp, argv[0], " window option ?arg arg ...?");
        return KEL_ERROR;
    }
    const char *opt = argv[2];
    size_t length = strlen(opt);
    QoTextIndex index;
    if (length >= 2 && strncmp(opt, "cget", length) == 0) {
        if (argc != 5) {
            QoTextWrongArgs(interp, argv[0], " window cget index option");
            return KEL_ERROR;
        }
    } else if (length >= 2 && strncmp(opt, "configure", length) == 0) {
        if (argc < 4) {
            QoTextWrongArgs(interp, argv[0], " window configure index ?option value ...?");
            return KEL_ERROR;
        }
    } else if (length >= 2 && strncmp(opt, "create", length) == 0) {
        if (argc < 4) {
            QoTextWrongArgs(interp, argv[0], " window create index ?option value ...?");
            return KEL_ERROR;
        }
        QoTextSegment *segPtr = QoTextNewEmbSegment(interp, textPtr, argv[3], &qoTextWindowSegType,
                                                    (unsigned)sizeof(QoTextEmbWindow));
        if (segPtr == NULL) {
            return KEL_ERROR;
        }
        // EmbWinConfigure parses with QO_CONFIG_ARGV_ONLY, which doesn't apply the table's
        // defaults, so the center alignment is set by hand.
        Body(segPtr)->align = QO_TEXT_ALIGN_CENTER;
        if (EmbWinConfigure(textPtr, segPtr, argc - 4, argv + 4) != KEL_OK) {
            // The segment is already in the text when its options are parsed, so a failed create
            // has to take it out again.
            QoTextRemoveEmbSegment(textPtr, segPtr);
            QoTextDestroyQueuedWindows(textPtr);
            return KEL_ERROR;
        }
        // The first letter is tested separately because strncmp with length 0 matches everything,
        // and an empty option would otherwise count as "names".
        return KEL_OK;
    } else if (opt[0] == 'n' && strncmp(opt, "names", length) == 0) {
        if (argc != 3) {
            QoTextWrongArgs(interp, argv[0], " window names");
            return KEL_ERROR;
        }
        Kel_HashSearch search;
        for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(&textPtr->windowTable, &search);
             hPtr != NULL; hPtr = Kel_NextHashEntry(&search)) {
            Kel_AppendElement(interp, Kel_GetHashKey(&textPtr->windowTable, hPtr));
        }
        return KEL_OK;
    } else {
        Kel_AppendResult(interp, "bad window option \"", opt,
                         "\": must be cget, configure, create, or names", (char *)NULL);
        return KEL_ERROR;
    }
    if (QoTextGetIndex(interp, textPtr, argv[3], &index) != KEL_OK) {
        return KEL_ERROR;
    }
    int offset;
    QoTextSegment *segPtr = QoTextIndexToSeg(&index, &offset);
    // The body may be read as a QoTextEmbWindow only after this test; other segment types keep
    // different data there.
    if (segPtr->typePtr != &qoTextWindowSegType) {
        Kel_AppendResult(interp, "no embedded window at index \"", argv[3], "\"", (char *)NULL);
        return KEL_ERROR;
    }
    QoTextEmbWindow *body = Body(segPtr);
    // Just cget and configure get this far, and their second letters, g and o, tell them apart.
    if (opt[1] == 'g') {
        return Qo_ConfigureValue(interp, textPtr->qowin, windowSpecs, (char *)body, argv[4], 0);
    }
    if (argc == 4) {
        return Qo_ConfigureInfo(interp, textPtr->qowin, windowSpecs, (char *)body, NULL, 0);
    }
    if (argc == 5) {
        return Qo_ConfigureInfo(interp, textPtr->qowin, windowSpecs, (char *)body, argv[4], 0);
    }
    // Marked before configuring, so the display is refreshed even if a later option fails after
    // earlier ones have been stored.
    QoTextChanged(textPtr, &index, &index);
    return EmbWinConfigure(textPtr, segPtr, argc - 4, argv + 4);
}

} // extern "C"
