/* Scrollbar widgets as PM scroll bar controls: the control kept in step with the fractions,
 * its notifications turned into -command calls, PM's tracking loop, geometry and hit tests. */
#include "qoOS2Int.h"
#include "qoButton.h"
#include "qoScrollbar.h"

#include "os2pmctl.h"

#include <cstdio>
#include <cstring>

// Puts a PM scroll bar control behind each scrollbar widget. CreateScrollbarWindow makes and
// subclasses the control, and UpdateScrollbar passes it the widget's fractions. A button press
// makes a round trip: QopScrollbarProc gives it to the toolkit, ScrollbarBindProc marks the
// window, and ScrollbarModalProc sends the press to the control's own procedure, where PM's
// tracking loop runs. The loop's notifications arrive in QopScrollbarProc again and become calls
// of RunCommand. A flags word shared by ScrollbarModalProc and QopDestroyScrollbar puts off the
// control's destruction while the loop is running.
extern "C" MRESULT EXPENTRY QopScrollbarProc(HWND hwnd, ULONG message, MPARAM param1,
                                             MPARAM param2);

namespace {

/* The generic record followed by the control's words. */
typedef struct QoOS2Scrollbar {
    // Must stay the first member: the toolkit gets a pointer to it, and the functions here cast
    // that pointer back to the whole record.
    QoScrollbar info;
    // The control's own procedure, which gets what the subclass does not handle itself.
    PFNWP oldProc;
    // The orientation the control was created with. info.vertical is the wanted one, and a
    // difference makes QopDisplayScrollbar replace the control.
    int vertical;
    // NULLHANDLE whenever there is no usable control: before creation, after a failed one and
    // after teardown.
    HWND hwnd;
    int flags;
} QoOS2Scrollbar;

// Set while the control's tracking loop is on the stack; the control must not be destroyed then.
#define IN_MODAL_LOOP 1
// Set by QopDestroyScrollbar; ScrollbarModalProc destroys a control left over once its loop has
// ended.
#define ALREADY_DEAD 2

/* Positions exchanged with the control are in 1/10000 of the bar. */
const int kRange = 10000;

Kel_Mutex scrollbarMutex;
int initialized = 0;
long hArrowWidth, hThumb, vArrowWidth, vArrowHeight, vThumb;
// Static because the option table keeps a pointer to this text as the default width.
char defWidth[24];

// Reads the system's scroll bar sizes once per process, under the mutex. It also changes the
// shared option table, so it has to run before a widget's options are read; QopCreateScrollbar
// therefore calls it first.
void InitScrollbarMetrics() {
    Kel_MutexLock(&scrollbarMutex);
    if (!initialized) {
        hArrowWidth = WinQuerySysValue(HWND_DESKTOP, SV_CXHSCROLLARROW);
        hThumb = WinQuerySysValue(HWND_DESKTOP, SV_CXHSLIDER);
        vArrowWidth = WinQuerySysValue(HWND_DESKTOP, SV_CXVSCROLL);
        vArrowHeight = WinQuerySysValue(HWND_DESKTOP, SV_CYVSCROLLARROW);
        vThumb = WinQuerySysValue(HWND_DESKTOP, SV_CYVSLIDER);
        snprintf(defWidth, sizeof(defWidth), "%d", (int)vArrowWidth);
        for (Qo_ConfigSpec *specPtr = qopScrollbarConfigSpecs; specPtr->type != QO_CONFIG_END;
             specPtr++) {
            if (specPtr->offset == (int)offsetof(QoScrollbar, width)) {
                specPtr->defValue = defWidth;
            }
        }
        initialized = 1;
    }
    Kel_MutexUnlock(&scrollbarMutex);
}

void UpdateScrollbar(QoOS2Scrollbar *scrollPtr) {
    double first = scrollPtr->info.firstFraction;
    double visible = scrollPtr->info.lastFraction - first;
    // PM's position covers the slider's free travel, so first is divided by the share that is out
    // of view. Fractions 0.25 and 0.75 give 0.25 / 0.5 * 10000 = 5000. When everything is visible
    // there is no travel, and 0 avoids a division by zero.
    int pos = visible < 1.0 ? (int)(first / (1.0 - visible) * kRange) : 0;
    pos = pos < 0 ? 0 : (pos > kRange ? kRange : pos);
    WinSendMsg(scrollPtr->hwnd, SBM_SETSCROLLBAR, MPFROMSHORT(pos), MPFROM2SHORT(0, kRange));
    // The added 1 keeps the thumb above zero for a tiny view: half visible gives 5001, and a full
    // view gives 10001, which is cut to 10000.
    int thumb = (int)(visible * kRange) + 1;
    thumb = thumb < 1 ? 1 : (thumb > kRange ? kRange : thumb);
    WinSendMsg(scrollPtr->hwnd, SBM_SETTHUMBSIZE, MPFROM2SHORT(thumb, kRange), MPVOID);
}

// Creates the control for a new widget, and again when QopDisplayScrollbar changes the
// orientation. On failure it returns None and hwnd stays NULLHANDLE, which the other functions
// test for.
Window CreateScrollbarWindow(Qo_Window qowin, Window parent, ClientData instanceData) {
    QoOS2Scrollbar *scrollPtr = (QoOS2Scrollbar *)instanceData;
    QoWindow *winPtr = (QoWindow *)qowin;
    HWND parentWin = parent != None ? (HWND)Qo_GetHWND(parent) : HWND_DESKTOP;
    // PM counts y from the parent's bottom edge, so the parent's height is needed for the flip: in
    // a parent 200 high, y 10 and height 50 give a PM y of 140.
    int parentHeight = parent != None ? QoOS2HwndHeight(parentWin) : (int)qoOS2PM.screenHeight;
    ULONG style = WS_VISIBLE | WS_PARENTCLIP | WS_CLIPSIBLINGS | SBS_AUTOTRACK;
    style |= scrollPtr->info.vertical ? SBS_VERT : SBS_HORZ;
    /* Each control gets its own id: the parent hands WM_VSCROLL and WM_HSCROLL on by id. */
    HWND hwnd = WinCreateWindow(parentWin, WC_SCROLLBAR, "SCROLLBAR", style, winPtr->changes.x,
                                parentHeight - winPtr->changes.y - winPtr->changes.height,
                                winPtr->changes.width, winPtr->changes.height, parentWin,
                                HWND_TOP, QoOS2NextControlId(parentWin), NULL, NULL);
    if (hwnd == NULLHANDLE) {
        scrollPtr->oldProc = WinDefWindowProc;
        return None;
    }
    // The control was created on top of its siblings, so it is moved below the next one in the
    // list that has a window. Top levels are passed over, as they are not children of this parent.
    for (QoWindow *sibPtr = winPtr->nextPtr; sibPtr != NULL; sibPtr = sibPtr->nextPtr) {
        if (sibPtr->window != None && !(sibPtr->flags & QO_TOP_LEVEL)) {
            QoOS2SetWindowPos(hwnd, Qo_GetHWND(sibPtr->window), Below);
            break;
        }
    }
    scrollPtr->vertical = scrollPtr->info.vertical;
    scrollPtr->hwnd = hwnd;
    /* The handle is known to the toolkit before the first message reaches the subclass. */
    Window window = Qo_AttachHWND(qowin, hwnd);
    scrollPtr->oldProc = WinSubclassWindow(hwnd, QopScrollbarProc);
    UpdateScrollbar(scrollPtr);
    return window;
}

// Runs as a class binding on a button press. It just marks the window, and the toolkit calls the
// modal procedure after the bindings are done.
int ScrollbarBindProc(ClientData, Kel_Interp *, XEvent *eventPtr, Qo_Window qowin, KeySym) {
    if (eventPtr->type == ButtonPress) {
        ((QoWindow *)qowin)->flags |= QO_MODAL_LOOP;
    }
    return KEL_OK;
}

void ScrollbarModalProc(Qo_Window qowin, XEvent *eventPtr) {
    QoOS2Scrollbar *scrollPtr = (QoOS2Scrollbar *)((QoWindow *)qowin)->instanceData;
    if (scrollPtr == NULL || scrollPtr->hwnd == NULLHANDLE) {
        return;
    }
    // A script run from inside the loop may destroy the widget, and the record is still read after
    // the loop.
    Kel_Preserve((ClientData)scrollPtr);
    scrollPtr->flags |= IN_MODAL_LOOP;
    // Lets events be serviced from within PM's loop, so that the display can follow the slider;
    // the previous mode is put back afterwards.
    int oldMode = Kel_SetServiceMode(KEL_SERVICE_ALL);
    // The press goes straight to the control's own procedure. Sent to the window, it would reach
    // QopScrollbarProc and go to the toolkit again.
    QoOS2ResendEvent((void *(*)(unsigned long, unsigned long, void *, void *))scrollPtr->oldProc,
                     scrollPtr->hwnd, eventPtr);
    Kel_SetServiceMode(oldMode);
    scrollPtr->flags &= ~IN_MODAL_LOOP;
    if ((scrollPtr->flags & ALREADY_DEAD) && scrollPtr->hwnd != NULLHANDLE) {
        WinDestroyWindow(scrollPtr->hwnd);
        scrollPtr->hwnd = NULLHANDLE;
    }
    Kel_Release((ClientData)scrollPtr);
}

/* Runs the widget's -command with the words of one notification. */
void RunCommand(QoScrollbar *scrollPtr, USHORT code, USHORT position) {
    Kel_DString cmd;
    Kel_DStringInit(&cmd);
    Kel_DStringAppend(&cmd, scrollPtr->command, scrollPtr->commandSize);
    // PM uses the same numbers for the left and right codes as for up and down, so these cases
    // serve horizontal bars too.
    switch (code) {
    case SB_LINEUP:
        Kel_DStringAppendElement(&cmd, "scroll");
        Kel_DStringAppendElement(&cmd, "-1");
        Kel_DStringAppendElement(&cmd, "units");
        break;
    case SB_LINEDOWN:
        Kel_DStringAppendElement(&cmd, "scroll");
        Kel_DStringAppendElement(&cmd, "1");
        Kel_DStringAppendElement(&cmd, "units");
        break;
    case SB_PAGEUP:
        Kel_DStringAppendElement(&cmd, "scroll");
        Kel_DStringAppendElement(&cmd, "-1");
        Kel_DStringAppendElement(&cmd, "pages");
        break;
    case SB_PAGEDOWN:
        Kel_DStringAppendElement(&cmd, "scroll");
        Kel_DStringAppendElement(&cmd, "1");
        Kel_DStringAppendElement(&cmd, "pages");
        break;
    case SB_SLIDERTRACK:
    case SB_SLIDERPOSITION: {
        char buffer[32];
        snprintf(buffer, sizeof(buffer), "%g", (double)position / kRange);
        Kel_DStringAppendElement(&cmd, "moveto");
        Kel_DStringAppendElement(&cmd, buffer);
        break;
    }
    default:
        Kel_DStringAppendElement(&cmd, "moveto");
        Kel_DStringAppendElement(&cmd, "0");
        break;
    }
    // Fetched before the script runs, because the script may destroy the widget; scrollPtr is not
    // used after the evaluation.
    Kel_Interp *interp = scrollPtr->interp;
    Kel_Preserve((ClientData)interp);
    int code2 = Kel_GlobalEval(interp, Kel_DStringValue(&cmd));
    if (code2 != KEL_OK && code2 != KEL_BREAK && code2 != KEL_CONTINUE) {
        Kel_AddErrorInfo(interp, "\n    (scrollbar command)");
        Kel_BackgroundError(interp);
    }
    Kel_Release((ClientData)interp);
    Kel_DStringFree(&cmd);
}

} // namespace

extern "C" {

QoClassProcs qopScrollbarProcs = {CreateScrollbarWindow, NULL, ScrollbarModalProc};

// Allocates the zeroed record and registers its event handler. The control does not exist yet; it
// is made later through qopScrollbarProcs.
QoScrollbar *QopCreateScrollbar(Qo_Window qowin) {
    InitScrollbarMetrics();
    QoOS2Scrollbar *scrollPtr = (QoOS2Scrollbar *)Kel_Alloc(sizeof(QoOS2Scrollbar));
    memset(scrollPtr, 0, sizeof(*scrollPtr));
    Qo_CreateEventHandler(qowin, ExposureMask | StructureNotifyMask | FocusChangeMask,
                          QoScrollbarEventProc, (ClientData)scrollPtr);
    Kel_Interp *interp = ((QoWindow *)qowin)->mainPtr->interp;
    // The press binding belongs to the class, so one per interpreter is enough. The stored 1 is
    // merely a mark that it has been made.
    if (Kel_GetAssocData(interp, "QoScrollbar", NULL) == NULL) {
        Kel_SetAssocData(interp, "QoScrollbar", NULL, (ClientData)1);
        QoCreateBindingProcedure(interp,
                                 (Qo_BindingTable)((QoWindow *)qowin)->mainPtr->bindingTable,
                                 (ClientData)Qo_GetUid("Scrollbar"), "<ButtonPress>",
                                 ScrollbarBindProc, NULL, NULL);
    }
    return &scrollPtr->info;
}

void QopDisplayScrollbar(ClientData clientData) {
    QoOS2Scrollbar *scrollPtr = (QoOS2Scrollbar *)clientData;
    Qo_Window qowin = scrollPtr->info.qowin;
    scrollPtr->info.flags &= ~QO_SCROLLBAR_REDRAW_PENDING;
    if (qowin == NULL || !Qo_IsMapped(qowin) || scrollPtr->hwnd == NULLHANDLE) {
        return;
    }
    if (scrollPtr->vertical != scrollPtr->info.vertical) {
        /* The control cannot change its orientation: a new one takes its place, with a new
         * id of its own. */
        QoWindow *winPtr = (QoWindow *)qowin;
        HWND old = scrollPtr->hwnd;
        // Emptied before the new control is made, so that after a failed creation later redraws
        // return early and do not use the old handle.
        scrollPtr->hwnd = NULLHANDLE;
        // The old control gets its own procedure back first, so that its last messages do not
        // reach QopScrollbarProc.
        WinSubclassWindow(old, scrollPtr->oldProc);
        Window parent = winPtr->parentPtr != NULL ? winPtr->parentPtr->window : None;
        CreateScrollbarWindow(qowin, parent, (ClientData)scrollPtr);
        WinDestroyWindow(old);
    } else {
        UpdateScrollbar(scrollPtr);
    }
}

// Works out the slider's pixel range for the hit test and asks for the widget's size. The control
// does the drawing itself, so no inset is kept for a border or focus ring.
void QopComputeScrollbarGeometry(QoScrollbar *scrollPtr) {
    if (scrollPtr->highlightWidth < 0) {
        scrollPtr->highlightWidth = 0;
    }
    scrollPtr->inset = 0;
    int length, minimum;
    if (scrollPtr->vertical) {
        scrollPtr->arrowLength = (int)vArrowHeight;
        length = Qo_Height(scrollPtr->qowin);
        minimum = (int)vThumb;
    } else {
        scrollPtr->arrowLength = (int)hArrowWidth;
        length = Qo_Width(scrollPtr->qowin);
        minimum = (int)hThumb;
    }
    int field = length - 2 * scrollPtr->arrowLength;
    if (field < 0) {
        field = 0;
    }
    /* The fractions are kept in 0..1, so the products stay within the field. */
    int first = (int)(field * scrollPtr->firstFraction);
    first = first < 0 ? 0 : (first > field ? field : first);
    int last = (int)(field * scrollPtr->lastFraction);
    // The slider gets at least the system's minimum length, but is cut off at the end of the
    // field. With length 200, arrows of 20 and fractions 0.25 and 0.5, the field is 160 and the
    // slider runs from 40 to 80, or 60 to 100 with the arrow added.
    if (last < first + minimum) {
        last = first + minimum;
    }
    if (last > field) {
        last = field;
    }
    scrollPtr->sliderFirst = first + scrollPtr->arrowLength;
    scrollPtr->sliderLast = last + scrollPtr->arrowLength;
    int across = scrollPtr->width, along = 2 * scrollPtr->arrowLength + minimum;
    if (scrollPtr->vertical) {
        Qo_GeometryRequest(scrollPtr->qowin, across, along);
    } else {
        Qo_GeometryRequest(scrollPtr->qowin, along, across);
    }
    Qo_SetInternalBorder(scrollPtr->qowin, 0);
}

// Tests the parts in order along the bar, each with an exclusive upper bound, so a point on
// sliderFirst belongs to the slider. It uses the values from the last QopComputeScrollbarGeometry
// call.
int QopScrollbarPosition(QoScrollbar *scrollPtr, int x, int y) {
    int width = Qo_Width(scrollPtr->qowin), length = Qo_Height(scrollPtr->qowin);
    int across = x, along = y;
    if (!scrollPtr->vertical) {
        across = y;
        along = x;
        width = Qo_Height(scrollPtr->qowin);
        length = Qo_Width(scrollPtr->qowin);
    }
    int inset = scrollPtr->inset;
    if (across < inset || across >= width - inset || along < inset || along >= length - inset) {
        return QO_SCROLLBAR_OUTSIDE;
    }
    if (along < scrollPtr->arrowLength + inset) {
        return QO_SCROLLBAR_ARROW1;
    }
    if (along < scrollPtr->sliderFirst) {
        return QO_SCROLLBAR_TROUGH1;
    }
    if (along < scrollPtr->sliderLast) {
        return QO_SCROLLBAR_SLIDER;
    }
    if (along < length - scrollPtr->arrowLength - inset) {
        return QO_SCROLLBAR_TROUGH2;
    }
    return QO_SCROLLBAR_ARROW2;
}

void QopConfigureScrollbar(QoScrollbar *) {}

// Detaches the control from a dying widget, in one of two ways depending on whether its tracking
// loop is running.
void QopDestroyScrollbar(QoScrollbar *scrollPtr) {
    QoOS2Scrollbar *os2Ptr = (QoOS2Scrollbar *)scrollPtr;
    QoWindow *winPtr = (QoWindow *)scrollPtr->qowin;
    if (os2Ptr->hwnd != NULLHANDLE && (os2Ptr->flags & IN_MODAL_LOOP) && winPtr != NULL) {
        /* PM is tracking the mouse in the control: it stays, out of the way, until the
         * loop ends and the modal procedure destroys it. */
        winPtr->flags |= QO_DONT_DESTROY_WINDOW;
        // With a new parent and no owner, the control does not go down with the widget's parent
        // window.
        WinSetParent(os2Ptr->hwnd, HWND_DESKTOP, FALSE);
        WinSetOwner(os2Ptr->hwnd, NULLHANDLE);
    } else if (os2Ptr->hwnd != NULLHANDLE && os2Ptr->oldProc != NULL) {
        /* The generic destruction destroys the control; it is the class's own again. */
        WinSubclassWindow(os2Ptr->hwnd, os2Ptr->oldProc);
        os2Ptr->hwnd = NULLHANDLE;
    }
    os2Ptr->flags |= ALREADY_DEAD;
    if (winPtr != NULL) {
        QoPointerDeadWindow(winPtr);
    }
}

MRESULT EXPENTRY QopScrollbarProc(HWND hwnd, ULONG message, MPARAM param1, MPARAM param2) {
    QoWindow *winPtr = (QoWindow *)Qo_HWNDToWindow(hwnd);
    // Without a toolkit window and its record there is no saved procedure to call, so the message
    // gets PM's default handling.
    if (winPtr == NULL || winPtr->instanceData == NULL) {
        return WinDefWindowProc(hwnd, message, param1, param2);
    }
    QoOS2Scrollbar *scrollPtr = (QoOS2Scrollbar *)winPtr->instanceData;
    switch (message) {
    case WM_VSCROLL:
    case WM_HSCROLL: {
        POINTL pos;
        // During tracking the moves go to the control's loop, so the pointer is read here and
        // given to the toolkit as a move in screen coordinates, which NULLHANDLE stands for.
        WinQueryPointerPos(HWND_DESKTOP, &pos);
        void *result = NULL;
        Qo_TranslateOS2Event(NULLHANDLE, WM_MOUSEMOVE, MPFROM2SHORT(pos.x, pos.y), MPVOID,
                             &result);
        USHORT code = SHORT2FROMMP(param2);
        // The end of scrolling carries no movement of its own, so no command is run for it.
        if (code == SB_ENDSCROLL) {
            return 0;
        }
        if (scrollPtr->info.commandSize > 0) {
            RunCommand(&scrollPtr->info, code, SHORT1FROMMP(param2));
        }
        // The main event loop is held up while PM tracks, so waiting events and redraws are run
        // here. The command may have destroyed the widget, so the record is not touched after it.
        Kel_ServiceAll();
        return 0;
    }
    case WM_MOUSEMOVE:
    case WM_BUTTON1DOWN:
    case WM_BUTTON1UP:
    case WM_BUTTON1DBLCLK:
    case WM_BUTTON2DOWN:
    case WM_BUTTON2UP:
    case WM_BUTTON2DBLCLK:
    case WM_BUTTON3DOWN:
    case WM_BUTTON3UP:
    case WM_BUTTON3DBLCLK: {
        /* The toolkit sees the pointer first; a press comes back to the control through the
         * class's modal procedure after the bindings ran. */
        void *result = NULL;
        // A nonzero return means the toolkit took the message, and its result is passed back;
        // otherwise the control handles the message itself.
        if (Qo_TranslateOS2Event(hwnd, message, param1, param2, &result)) {
            return (MRESULT)result;
        }
        return scrollPtr->oldProc(hwnd, message, param1, param2);
    }
    default:
        return scrollPtr->oldProc(hwnd, message, param1, param2);
    }
}

} // extern "C"
