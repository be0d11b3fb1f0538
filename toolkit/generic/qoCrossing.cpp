/* Crossing events between windows: retargeting a pointer event to another window, the
 * position of a window relative to a tree, and the Leave/Enter (or focus) sequence between two. */
#include "qoInt.h"

namespace {

/* The lowest common ancestor of two windows within their top levels, or NULL. The counts are
 * the steps from each window up to it; without one, the number of windows from each up to and
 * including its top level (0 for a NULL window), as if a root stood above the top levels. */
QoWindow *FindCommonAncestor(QoWindow *winPtr1, QoWindow *winPtr2, int *count1Ptr,
                             int *count2Ptr) {
    for (QoWindow *winPtr = winPtr1; winPtr != NULL; winPtr = winPtr->parentPtr) {
        winPtr->flags |= QO_GRAB_FLAG;
        if (winPtr->flags & QO_TOP_LEVEL) {
            break;
        }
    }
    QoWindow *ancestorPtr = NULL;
    int count2 = 0;
    for (QoWindow *winPtr = winPtr2; winPtr != NULL; winPtr = winPtr->parentPtr) {
        if (winPtr->flags & QO_GRAB_FLAG) {
            ancestorPtr = winPtr;
            break;
        }
        count2++;
        if (winPtr->flags & QO_TOP_LEVEL) {
            break;
        }
    }
    int count1 = 0;
    bool counting = true;
    for (QoWindow *winPtr = winPtr1; winPtr != NULL; winPtr = winPtr->parentPtr) {
        winPtr->flags &= ~QO_GRAB_FLAG;
        if (winPtr == ancestorPtr) {
            counting = false;
        }
        if (counting) {
            count1++;
        }
        if (winPtr->flags & QO_TOP_LEVEL) {
            break;
        }
    }
    *count1Ptr = count1;
    *count2Ptr = count2;
    return ancestorPtr;
}

/* The ancestor so many steps above a window. */
QoWindow *AncestorAt(QoWindow *winPtr, int steps) {
    while (steps-- > 0 && winPtr != NULL) {
        winPtr = winPtr->parentPtr;
    }
    return winPtr;
}

struct Crossing {
    XEvent *eventPtr;
    bool focus;
    Kel_QueuePosition position;

    void Queue(QoWindow *winPtr, int type, int detail) const {
        if (winPtr == NULL || winPtr->window == None) {
            return;
        }
        eventPtr->type = type;
        if (focus) {
            eventPtr->xfocus.detail = detail;
            eventPtr->xfocus.window = winPtr->window;
        } else {
            eventPtr->xcrossing.detail = detail;
            QoChangeEventWindow(eventPtr, winPtr);
        }
        Qo_QueueWindowEvent(eventPtr, position);
    }

    /* Leave events up from a window: the given detail for it, the virtual one for the windows
     * between it and the ancestor it is `count` steps below. */
    void Up(QoWindow *winPtr, int count, int type, int detail, int virtualDetail) const {
        Queue(winPtr, type, detail);
        for (int i = 1; i < count; i++) {
            Queue(AncestorAt(winPtr, i), type, virtualDetail);
        }
    }

    /* Enter events down to a window: the virtual detail for the windows between, top first,
     * then the given detail for the window itself. */
    void Down(QoWindow *winPtr, int count, int type, int detail, int virtualDetail) const {
        for (int i = count - 1; i >= 1; i--) {
            Queue(AncestorAt(winPtr, i), type, virtualDetail);
        }
        Queue(winPtr, type, detail);
    }
};

} // namespace

extern "C" {

void QoChangeEventWindow(XEvent *eventPtr, QoWindow *winPtr) {
    eventPtr->xmotion.window = winPtr->window;
    int sameScreen;
    if (eventPtr->xmotion.root == RootWindow(winPtr->display, winPtr->screenNum)) {
        int rootX, rootY;
        Qo_GetRootCoords((Qo_Window)winPtr, &rootX, &rootY);
        eventPtr->xmotion.x = eventPtr->xmotion.x_root - rootX;
        eventPtr->xmotion.y = eventPtr->xmotion.y_root - rootY;
        eventPtr->xmotion.subwindow = None;
        for (QoWindow *childPtr = winPtr->childList; childPtr != NULL;
             childPtr = childPtr->nextPtr) {
            if (childPtr->flags & QO_TOP_LEVEL) {
                continue;
            }
            int x = eventPtr->xmotion.x - childPtr->changes.x;
            int y = eventPtr->xmotion.y - childPtr->changes.y;
            int bd = childPtr->changes.border_width;
            if (x >= -bd && y >= -bd && x < childPtr->changes.width + bd &&
                y < childPtr->changes.height + bd) {
                eventPtr->xmotion.subwindow = childPtr->window;
            }
        }
        sameScreen = 1;
    } else {
        eventPtr->xmotion.x = 0;
        eventPtr->xmotion.y = 0;
        eventPtr->xmotion.subwindow = None;
        sameScreen = 0;
    }
    switch (eventPtr->type) {
    case MotionNotify:
        eventPtr->xmotion.same_screen = sameScreen;
        break;
    case EnterNotify:
    case LeaveNotify:
        eventPtr->xcrossing.same_screen = sameScreen;
        break;
    case KeyPress:
    case KeyRelease:
        eventPtr->xkey.same_screen = sameScreen;
        break;
    default:
        eventPtr->xbutton.same_screen = sameScreen;
        break;
    }
}

int QoPositionInTree(QoWindow *winPtr, QoWindow *treePtr) {
    for (QoWindow *w = winPtr; w != NULL; w = w->parentPtr) {
        if (w == treePtr) {
            return QO_GRAB_IN_TREE;
        }
    }
    for (QoWindow *w = treePtr; w != NULL && winPtr != NULL; w = w->parentPtr) {
        if (w == winPtr) {
            return QO_GRAB_ANCESTOR;
        }
        if (w->flags & QO_TOP_LEVEL) {
            break;
        }
    }
    return QO_GRAB_EXCLUDED;
}

void QoInOutEvents(XEvent *eventPtr, QoWindow *sourcePtr, QoWindow *destPtr, int leaveType,
                   int enterType, Kel_QueuePosition position) {
    if (sourcePtr == destPtr) {
        return;
    }
    Crossing c = {eventPtr, leaveType == FocusOut || enterType == FocusIn, position};
    int upLevels, downLevels;
    QoWindow *ancestorPtr = FindCommonAncestor(sourcePtr, destPtr, &upLevels, &downLevels);
    if (destPtr != NULL && ancestorPtr == destPtr) {
        /* The source lies below the destination. */
        if (leaveType != 0) {
            c.Up(sourcePtr, upLevels, leaveType, NotifyAncestor, NotifyVirtual);
        }
        if (enterType != 0) {
            c.Queue(destPtr, enterType, NotifyInferior);
        }
    } else if (sourcePtr == NULL) {
        /* From outside every top level, as from the root. */
        if (enterType != 0) {
            c.Down(destPtr, downLevels, enterType, NotifyAncestor, NotifyVirtual);
        }
    } else if (destPtr == NULL) {
        if (leaveType != 0) {
            c.Up(sourcePtr, upLevels, leaveType, NotifyAncestor, NotifyVirtual);
        }
    } else if (ancestorPtr == sourcePtr) {
        /* The destination lies below the source. */
        if (leaveType != 0) {
            c.Queue(sourcePtr, leaveType, NotifyInferior);
        }
        if (enterType != 0) {
            c.Down(destPtr, downLevels, enterType, NotifyAncestor, NotifyVirtual);
        }
    } else {
        if (leaveType != 0) {
            c.Up(sourcePtr, upLevels, leaveType, NotifyNonlinear, NotifyNonlinearVirtual);
        }
        if (enterType != 0) {
            c.Down(destPtr, downLevels, enterType, NotifyNonlinear, NotifyNonlinearVirtual);
        }
    }
}

} // extern "C"
