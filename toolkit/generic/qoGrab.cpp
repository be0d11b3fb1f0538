/* Pointer and keyboard grabs: the grab command, the bookkeeping of local, global and
 * temporarily global grabs, and the filtering and redirection of pointer events under a grab. */
#include "qoInt.h"

#include <cstring>

namespace {

/* Crossing events made up here carry this in their send-event field. */
const int GENERATED_GRAB_EVENT_MAGIC = 0x147321AC;

// GRAB_GLOBAL is what the caller asked for; GRAB_TEMP_GLOBAL marks a local grab that holds the
// server's pointer and keyboard only while buttons are down. The status option therefore still
// reports such a grab as local.
const unsigned int GRAB_GLOBAL = 0x1;
const unsigned int GRAB_TEMP_GLOBAL = 0x4;

const unsigned int ALL_BUTTONS =
    Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;
// Indexed by button number minus Button1, so Button3 finds Button3Mask at index 2.
const unsigned int buttonStates[] = {Button1Mask, Button2Mask, Button3Mask, Button4Mask,
                                     Button5Mask};

/* A change of the grab window, carried through the event queue. */
struct NewGrabWinEvent {
    // Must stay the first member: the queue hands out a Kel_Event pointer, which GrabWinEventProc
    // casts back to the whole record.
    Kel_Event header;
    QoDisplay *dispPtr;
    // An X id rather than a pointer, because the window may be destroyed while the event waits.
    // None marks the end of a grab.
    Window grabWindow;
};

// The point where grabWinPtr takes its new value, and with it the answers of QoGrabState. Events
// queued ahead of this one were still filtered under the earlier grab.
int GrabWinEventProc(Kel_Event *evPtr, int) {
    NewGrabWinEvent *grabEvPtr = (NewGrabWinEvent *)evPtr;
    grabEvPtr->dispPtr->grabWinPtr =
        (QoWindow *)Qo_IdToWindow(grabEvPtr->dispPtr->display, grabEvPtr->grabWindow);
    return 1;
}

/* The eventual grab window changes now, the grab window once the queue gets this far. */
void QueueGrabWindowChange(QoDisplay *dispPtr, QoWindow *grabWinPtr) {
    NewGrabWinEvent *grabEvPtr = (NewGrabWinEvent *)Kel_Alloc(sizeof(NewGrabWinEvent));
    grabEvPtr->header.proc = GrabWinEventProc;
    grabEvPtr->header.nextPtr = NULL;
    grabEvPtr->dispPtr = dispPtr;
    grabEvPtr->grabWindow = grabWinPtr != NULL ? grabWinPtr->window : None;
    Kel_QueueEvent(&grabEvPtr->header, KEL_QUEUE_MARK);
    // This pointer follows the caller's requests at once, so the grab command and a second Qo_Grab
    // see the newest grab even while the queue lags behind.
    dispPtr->eventualGrabWinPtr = grabWinPtr;
}

// Lives on the stack of EatGrabEvents, which puts the earlier restrict procedure back before it
// returns.
struct GrabInfo {
    Display *display;
    unsigned long serial;
};

/* Throws away the crossing and focus events a grab request of the display caused. */
Qo_RestrictAction GrabRestrictProc(ClientData arg, XEvent *eventPtr) {
    GrabInfo *info = (GrabInfo *)arg;
    int mode;
    switch (eventPtr->type) {
    case EnterNotify:
    case LeaveNotify:
        mode = eventPtr->xcrossing.mode;
        break;
    case FocusIn:
    case FocusOut:
        mode = eventPtr->xfocus.mode;
        break;
    default:
        return QO_DEFER_EVENT;
    }
    // The signed difference keeps the order right when serials wrap around. With info->serial 100,
    // an event numbered 99 gives -1 and is kept, while 100 gives 0 and is dropped. Events of mode
    // NotifyNormal come from real pointer or focus moves and are kept too.
    if (eventPtr->xany.display == info->display && mode != NotifyNormal &&
        (long)(eventPtr->xany.serial - info->serial) >= 0) {
        return QO_DISCARD_EVENT;
    }
    return QO_DEFER_EVENT;
}

void EatGrabEvents(QoDisplay *dispPtr, unsigned long serial) {
    GrabInfo info = {dispPtr->display, serial};
    ClientData oldArg, dummy;
    Qo_RestrictProc *oldProc = Qo_RestrictEvents(GrabRestrictProc, (ClientData)&info, &oldArg);
    // The restrict procedure either discards or defers, so this loop runs no window event's
    // handlers; it ends when only deferred events are left.
    while (Kel_ServiceEvent(KEL_WINDOW_EVENTS)) {
    }
    Qo_RestrictEvents(oldProc, oldArg, &dummy);
}

/* The request number the next request will have. */
unsigned long NextGrabSerial(QoDisplay *dispPtr) { return dispPtr->display->request + 1; }

/* Queues made-up Leave and/or Enter events for a move of the pointer between two windows. */
void MovePointer2(QoWindow *sourcePtr, QoWindow *destPtr, int mode, int leaveEvents,
                  int enterEvents) {
    // Either window can supply the display, root and query window, as source or destination may be
    // NULL or not yet exist in X. If neither has an X window, nothing is sent.
    QoWindow *winPtr = sourcePtr;
    if (winPtr == NULL || winPtr->window == None) {
        winPtr = destPtr;
        if (winPtr == NULL || winPtr->window == None) {
            return;
        }
    }
    XEvent event;
    memset(&event, 0, sizeof(event));
    event.xcrossing.type = LeaveNotify;
    // The number of the last request made, which is below the serial of any grab request still to
    // come. If it is 50, the ungrab that follows in ReleaseButtonGrab starts at 51, so
    // EatGrabEvents leaves this event alone.
    event.xcrossing.serial = winPtr->display->request;
    // Tells QoPointerEvent that the event says nothing about where the pointer really is, so it
    // leaves serverWinPtr as it was.
    event.xcrossing.send_event = GENERATED_GRAB_EVENT_MAGIC;
    event.xcrossing.display = winPtr->display;
    event.xcrossing.root = RootWindow(winPtr->display, winPtr->screenNum);
    event.xcrossing.time = QoCurrentTime(winPtr->dispPtr);
    Window root, child;
    int x, y;
    // Fills in the root coordinates and the button state; the coordinates relative to winPtr are
    // not used.
    XQueryPointer(winPtr->display, winPtr->window, &root, &child, &event.xcrossing.x_root,
                  &event.xcrossing.y_root, &x, &y, &event.xcrossing.state);
    event.xcrossing.mode = mode;
    event.xcrossing.focus = False;
    // A type of 0 asks for no event of that kind, so a grab can send Leave alone and an ungrab
    // Enter alone.
    QoInOutEvents(&event, sourcePtr, destPtr, leaveEvents ? LeaveNotify : 0,
                  enterEvents ? EnterNotify : 0, KEL_QUEUE_MARK);
}

void UngrabBoth(QoDisplay *dispPtr) {
    // Taken before both requests, so that the crossing and focus events of either one fall at or
    // after it.
    unsigned long serial = NextGrabSerial(dispPtr);
    XUngrabPointer(dispPtr->display, CurrentTime);
    XUngrabKeyboard(dispPtr->display, CurrentTime);
    EatGrabEvents(dispPtr, serial);
}

/* Ends the implicit grab of a button pressed under a grab. */
void ReleaseButtonGrab(QoDisplay *dispPtr) {
    // While a button was down, crossing events went to the button window alone. If the pointer has
    // since moved elsewhere, the Leave and Enter events that were held back are made up here.
    // Without a button window or a temporary global grab, the whole function does nothing.
    if (dispPtr->buttonWinPtr != NULL) {
        if (dispPtr->buttonWinPtr != dispPtr->serverWinPtr) {
            MovePointer2(dispPtr->buttonWinPtr, dispPtr->serverWinPtr, NotifyUngrab, 1, 1);
        }
        dispPtr->buttonWinPtr = NULL;
    }
    if (dispPtr->grabFlags & GRAB_TEMP_GLOBAL) {
        dispPtr->grabFlags &= ~GRAB_TEMP_GLOBAL;
        UngrabBoth(dispPtr);
    }
}

/* Retargets a pointer event to another window and puts it at the head of the queue. */
int Redirect(XEvent *eventPtr, QoWindow *winPtr) {
    // The event goes to the head of the queue, ahead of later ones, so the order is kept. The 0 is
    // passed on by QoPointerEvent and stops the handling for the first window.
    QoChangeEventWindow(eventPtr, winPtr);
    Qo_QueueWindowEvent(eventPtr, KEL_QUEUE_HEAD);
    return 0;
}

// Accepts an abbreviation of at least minLength characters. For "-global" with 2, "-" is too
// short, "-g" passes, and "-globalx" fails because its eighth character meets the end of the word.
bool IsPrefix(const char *arg, size_t length, const char *word, size_t minLength) {
    return length >= minLength && strncmp(arg, word, length) == 0;
}

} // namespace

extern "C" {

// clientData is the application's main window, from which path names are resolved. A first
// argument that starts with a dot is a window to grab locally; "-global" and a window is the short
// form of the set option.
int Qo_GrabCmd(ClientData clientData, Kel_Interp *interp, int argc, const char **argv) {
    Qo_Window mainWin = (Qo_Window)clientData;
    if (argc < 2) {
    badArgs:
        Kel_AppendResult(interp, "wrong # args: should be \"", argv[0], " ?-global? window\" or \"",
                         argv[0], " option ?arg arg ...?\"", (char *)NULL);
        return KEL_ERROR;
    }
    const char *option = argv[1];
    size_t length = strlen(option);
    if (option[0] == '.') {
        if (argc != 2) {
            goto badArgs;
        }
        Qo_Window qowin = Qo_NameToWindow(interp, option, mainWin);
        return qowin == NULL ? KEL_ERROR : Qo_Grab(interp, qowin, 0);
    }
    if (option[0] == '-' && IsPrefix(option, length, "-global", 2)) {
        if (argc != 3) {
            goto badArgs;
        }
        Qo_Window qowin = Qo_NameToWindow(interp, argv[2], mainWin);
        return qowin == NULL ? KEL_ERROR : Qo_Grab(interp, qowin, 1);
    }
    if (option[0] == 'c' && IsPrefix(option, length, "current", 1)) {
        if (argc > 3) {
            Kel_AppendResult(interp, "wrong # args: should be \"", argv[0], " current ?window?\"",
                             (char *)NULL);
            return KEL_ERROR;
        }
        if (argc == 3) {
            QoWindow *winPtr = (QoWindow *)Qo_NameToWindow(interp, argv[2], mainWin);
            if (winPtr == NULL) {
                return KEL_ERROR;
            }
            // The eventual grab window is reported, so a script that has just set a grab sees it
            // before the queue has carried the change through.
            QoWindow *grabPtr = winPtr->dispPtr->eventualGrabWinPtr;
            if (grabPtr != NULL) {
                Kel_SetResult(interp, grabPtr->pathName, KEL_VOLATILE);
            }
        } else {
            // Without a window, the grabs of all displays in the list are gathered, one list
            // element for each display that has one.
            for (QoDisplay *dispPtr = QoGetDisplayList(); dispPtr != NULL;
                 dispPtr = dispPtr->nextPtr) {
                if (dispPtr->eventualGrabWinPtr != NULL) {
                    Kel_AppendElement(interp, dispPtr->eventualGrabWinPtr->pathName);
                }
            }
        }
        return KEL_OK;
    }
    if (option[0] == 'r' && IsPrefix(option, length, "release", 1)) {
        if (argc != 3) {
            Kel_AppendResult(interp, "wrong # args: should be \"", argv[0], " release window\"",
                             (char *)NULL);
            return KEL_ERROR;
        }
        Qo_Window qowin = Qo_NameToWindow(interp, argv[2], mainWin);
        // A name that matches no window is not an error here: the message is cleared, so a script
        // may release the grab of a window it has already destroyed.
        if (qowin == NULL) {
            Kel_ResetResult(interp);
        } else {
            Qo_Ungrab(qowin);
        }
        return KEL_OK;
    }
    // At least two characters are needed to tell set from status; a lone "s" falls through to the
    // ambiguous-option message.
    if (option[0] == 's' && IsPrefix(option, length, "set", 2)) {
        if (argc != 3 && argc != 4) {
            Kel_AppendResult(interp, "wrong # args: should be \"", argv[0],
                             " set ?-global? window\"", (char *)NULL);
            return KEL_ERROR;
        }
        int grabGlobal = 0;
        const char *name = argv[2];
        if (argc == 4) {
            if (!IsPrefix(argv[2], strlen(argv[2]), "-global", 2)) {
                Kel_AppendResult(interp, "bad argument \"", argv[2], "\": must be \"", argv[0],
                                 " set ?-global? window\"", (char *)NULL);
                return KEL_ERROR;
            }
            grabGlobal = 1;
            name = argv[3];
        }
        Qo_Window qowin = Qo_NameToWindow(interp, name, mainWin);
        return qowin == NULL ? KEL_ERROR : Qo_Grab(interp, qowin, grabGlobal);
    }
    if (option[0] == 's' && IsPrefix(option, length, "status", 2)) {
        if (argc != 3) {
            Kel_AppendResult(interp, "wrong # args: should be \"", argv[0], " status window\"",
                             (char *)NULL);
            return KEL_ERROR;
        }
        QoWindow *winPtr = (QoWindow *)Qo_NameToWindow(interp, argv[2], mainWin);
        if (winPtr == NULL) {
            return KEL_ERROR;
        }
        QoDisplay *dispPtr = winPtr->dispPtr;
        const char *status = "none";
        if (dispPtr->eventualGrabWinPtr == winPtr) {
            status = (dispPtr->grabFlags & GRAB_GLOBAL) ? "global" : "local";
        }
        Kel_SetResult(interp, (char *)status, KEL_STATIC);
        return KEL_OK;
    }
    Kel_AppendResult(interp, "unknown or ambiguous option \"", option,
                     "\": must be current, release, set, or status", (char *)NULL);
    return KEL_ERROR;
}

// Releases the old grab, takes the server's pointer and keyboard if needed, and then queues the
// new grab window. A failure in the second step leaves no grab at all, as the application's
// previous one is already gone.
int Qo_Grab(Kel_Interp *interp, Qo_Window qowin, int grabGlobal) {
    QoWindow *winPtr = (QoWindow *)qowin;
    QoDisplay *dispPtr = winPtr->dispPtr;
    ReleaseButtonGrab(dispPtr);
    if (dispPtr->eventualGrabWinPtr != NULL) {
        // Asking again for the same window with the same scope changes nothing. Both sides are
        // reduced to true or false, so any nonzero grabGlobal counts as global.
        if (dispPtr->eventualGrabWinPtr == winPtr &&
            (grabGlobal != 0) == ((dispPtr->grabFlags & GRAB_GLOBAL) != 0)) {
            return KEL_OK;
        }
        // A grab held by another application on this display is refused, not taken over.
        if (dispPtr->eventualGrabWinPtr->mainPtr != winPtr->mainPtr) {
            Kel_SetResult(interp, (char *)"grab failed: another application has grab",
                          KEL_STATIC);
            return KEL_ERROR;
        }
        Qo_Ungrab((Qo_Window)dispPtr->eventualGrabWinPtr);
    }
    // The X window must exist before its id is used in the pointer query and the grab requests.
    Qo_MakeWindowExist(qowin);
    bool setGlobal = grabGlobal != 0;
    if (!grabGlobal) {
        dispPtr->grabFlags &= ~(GRAB_GLOBAL | GRAB_TEMP_GLOBAL);
        Window root, child;
        int rootX, rootY, x, y;
        unsigned int state = 0;
        XQueryPointer(dispPtr->display, winPtr->window, &root, &child, &rootX, &rootY, &x, &y,
                      &state);
        if (state & ALL_BUTTONS) {
            /* Until the buttons are up the grab must hold like a global one. */
            dispPtr->grabFlags |= GRAB_TEMP_GLOBAL;
            setGlobal = true;
        }
    } else {
        dispPtr->grabFlags |= GRAB_GLOBAL;
    }
    if (setGlobal) {
        // Ends any pointer grab this client still has, including the automatic one that X starts
        // at a button press, so the new grab begins from the pointer's true window.
        XUngrabPointer(dispPtr->display, CurrentTime);
        unsigned long serial = NextGrabSerial(dispPtr);
        int grabResult = AlreadyGrabbed;
        // Another client may hold the pointer for a moment, so AlreadyGrabbed is tried up to ten
        // times with a pause after each refusal. Any other result, success included, ends the
        // loop.
        for (int numTries = 0; numTries < 10; numTries++) {
            // With owner_events True, pointer events inside this application's windows still
            // arrive for those windows, and QoPointerEvent sorts them. The keyboard is grabbed
            // with False below, so key events are reported to the grab window.
            grabResult = XGrabPointer(dispPtr->display, winPtr->window, True,
                                      ButtonPressMask | ButtonReleaseMask | ButtonMotionMask |
                                          PointerMotionMask,
                                      GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
            if (grabResult != AlreadyGrabbed) {
                break;
            }
            Kel_Sleep(100);
        }
        if (grabResult == GrabSuccess) {
            grabResult = XGrabKeyboard(dispPtr->display, winPtr->window, False, GrabModeAsync,
                                       GrabModeAsync, CurrentTime);
            if (grabResult != GrabSuccess) {
                // Pointer and keyboard are taken together or not at all; a failed keyboard grab
                // gives the pointer back.
                XUngrabPointer(dispPtr->display, CurrentTime);
            }
        }
        if (grabResult != GrabSuccess) {
            // The flags were set before the server was asked, so a refusal must take them back;
            // otherwise a later Qo_Ungrab or QoGrabState would act on a grab that does not exist.
            dispPtr->grabFlags &= ~(GRAB_GLOBAL | GRAB_TEMP_GLOBAL);
            switch (grabResult) {
            case AlreadyGrabbed:
                Kel_SetResult(interp, (char *)"grab failed: another application has grab",
                              KEL_STATIC);
                break;
            case GrabInvalidTime:
                Kel_SetResult(interp, (char *)"grab failed: invalid time", KEL_STATIC);
                break;
            case GrabNotViewable:
                Kel_SetResult(interp, (char *)"grab failed: window not viewable", KEL_STATIC);
                break;
            case GrabFrozen:
                Kel_SetResult(interp, (char *)"grab failed: keyboard or pointer frozen",
                              KEL_STATIC);
                break;
            default: {
                char msg[64];
                snprintf(msg, sizeof(msg), "grab failed for unknown reason (code %d)",
                         grabResult);
                Kel_SetResult(interp, msg, KEL_VOLATILE);
                break;
            }
            }
            return KEL_ERROR;
        }
        EatGrabEvents(dispPtr, serial);
    }
    /* The pointer's window outside the grab hears that the pointer left it for the grab. */
    QoWindow *serverPtr = dispPtr->serverWinPtr;
    // The Leave event is queued before the change of grab window, so it is handled under the old
    // state. After the change, QoPointerEvent would drop it for a window outside the grab's tree.
    if (serverPtr != NULL && serverPtr->mainPtr == winPtr->mainPtr &&
        QoPositionInTree(serverPtr, winPtr) != QO_GRAB_IN_TREE) {
        MovePointer2(serverPtr, winPtr, NotifyGrab, 1, 0);
    }
    QueueGrabWindowChange(dispPtr, winPtr);
    return KEL_OK;
}

// Does nothing unless the window holds the newest grab, so releasing a window whose grab was
// already replaced does not disturb the current one.
void Qo_Ungrab(Qo_Window qowin) {
    QoWindow *grabWinPtr = (QoWindow *)qowin;
    QoDisplay *dispPtr = grabWinPtr->dispPtr;
    if (grabWinPtr != dispPtr->eventualGrabWinPtr) {
        return;
    }
    // Must come first: it clears a temporary global grab and its flag, so the test below ungrabs
    // the server only for what is left.
    ReleaseButtonGrab(dispPtr);
    // Queued ahead of the Enter event below, so that by the time that event is handled the old
    // grab no longer filters it.
    QueueGrabWindowChange(dispPtr, NULL);
    if (dispPtr->grabFlags & (GRAB_GLOBAL | GRAB_TEMP_GLOBAL)) {
        dispPtr->grabFlags &= ~(GRAB_GLOBAL | GRAB_TEMP_GLOBAL);
        UngrabBoth(dispPtr);
    }
    /* The window under the pointer, outside the grab, hears that the pointer is back. */
    QoWindow *serverPtr = dispPtr->serverWinPtr;
    if (QoPositionInTree(serverPtr, grabWinPtr) != QO_GRAB_IN_TREE &&
        (serverPtr == NULL || serverPtr->mainPtr == grabWinPtr->mainPtr)) {
        MovePointer2(grabWinPtr, serverPtr, NotifyUngrab, 0, 1);
    }
}

// Returns 1 when the event should be handled for winPtr and 0 when it is dropped or has been
// queued again for another window. It also keeps serverWinPtr and buttonWinPtr up to date, so
// pointer events must pass through here even when no grab is set.
int QoPointerEvent(XEvent *eventPtr, QoWindow *winPtr) {
    QoDisplay *dispPtr = winPtr->dispPtr;
    bool appGrabbed = false, outsideGrabTree = false, ancestorOfGrab = false;
    // QO_GRAB_NONE matches no case and leaves all three flags false, so the event takes its normal
    // course.
    switch (QoGrabState(winPtr)) {
    case QO_GRAB_IN_TREE:
        appGrabbed = true;
        break;
    case QO_GRAB_ANCESTOR:
        appGrabbed = outsideGrabTree = ancestorOfGrab = true;
        break;
    case QO_GRAB_EXCLUDED:
        appGrabbed = outsideGrabTree = true;
        break;
    }

    if (eventPtr->type == EnterNotify || eventPtr->type == LeaveNotify) {
        // Only real crossing events move serverWinPtr. Leaving a top-level window means the
        // pointer is in none of ours; any other crossing names winPtr until the next event
        // corrects it.
        if (eventPtr->xcrossing.send_event != GENERATED_GRAB_EVENT_MAGIC) {
            if (eventPtr->type == LeaveNotify && (winPtr->flags & QO_TOP_LEVEL)) {
                dispPtr->serverWinPtr = NULL;
            } else {
                dispPtr->serverWinPtr = winPtr;
            }
        }
        if (dispPtr->grabWinPtr != NULL) {
            if (outsideGrabTree && appGrabbed) {
                if (!ancestorOfGrab) {
                    return 0;
                }
                // For an ancestor of the grab window, the pointer appears to pass through toward
                // the grab window instead of stopping there. NotifyInferior, a move between the
                // ancestor and its own descendants, is therefore no crossing at all, and the other
                // two details become their virtual forms.
                switch (eventPtr->xcrossing.detail) {
                case NotifyInferior:
                    return 0;
                case NotifyAncestor:
                    eventPtr->xcrossing.detail = NotifyVirtual;
                    break;
                case NotifyNonlinear:
                    eventPtr->xcrossing.detail = NotifyNonlinearVirtual;
                    break;
                }
            }
            // While a button is held, only the window where it was pressed hears of crossings, as
            // with X's own automatic button grab. ReleaseButtonGrab makes up for the rest
            // afterwards.
            if (dispPtr->buttonWinPtr != NULL && winPtr != dispPtr->buttonWinPtr) {
                return 0;
            }
        }
        return 1;
    }

    if (!appGrabbed) {
        return 1;
    }

    if (eventPtr->type == MotionNotify) {
        QoWindow *targetPtr;
        // The button window comes first, so a drag keeps reporting to the window where it began.
        // Otherwise motion outside the grab's tree, or outside all our windows, goes to the grab
        // window.
        if (dispPtr->buttonWinPtr != NULL) {
            targetPtr = dispPtr->buttonWinPtr;
        } else if (outsideGrabTree || dispPtr->serverWinPtr == NULL) {
            targetPtr = dispPtr->grabWinPtr;
        } else {
            targetPtr = winPtr;
        }
        // A redirected event that comes back with its new window finds target and window equal and
        // passes, so it does not circle.
        if (targetPtr != winPtr) {
            return Redirect(eventPtr, targetPtr);
        }
        return 1;
    }

    if (eventPtr->type != ButtonPress && eventPtr->type != ButtonRelease) {
        return 1;
    }
    // The target is fixed before the release branch below, because ReleaseButtonGrab clears
    // buttonWinPtr. The last release thus still reaches the window that got the press.
    QoWindow *targetPtr;
    if (dispPtr->buttonWinPtr != NULL) {
        targetPtr = dispPtr->buttonWinPtr;
    } else if (outsideGrabTree) {
        targetPtr = dispPtr->grabWinPtr;
    } else {
        targetPtr = winPtr;
    }
    if (eventPtr->type == ButtonPress) {
        // X reports the button state from just before the event, so no bits set means this press
        // is the first button down. Further presses skip this block and follow buttonWinPtr.
        if ((eventPtr->xbutton.state & ALL_BUTTONS) == 0) {
            if (outsideGrabTree) {
                // Nothing is recorded yet: the press comes back for the grab window, which is
                // inside the tree, and then sets buttonWinPtr there.
                return Redirect(eventPtr, dispPtr->grabWinPtr);
            }
            if (!(dispPtr->grabFlags & GRAB_GLOBAL)) {
                /* The pointer stays with the grab until the buttons are up. */
                unsigned long serial = NextGrabSerial(dispPtr);
                // Extends a local grab to the whole server while the button is down. If either
                // request is refused, the press is still handled, just without GRAB_TEMP_GLOBAL.
                if (XGrabPointer(dispPtr->display, dispPtr->grabWinPtr->window, True,
                                 ButtonPressMask | ButtonReleaseMask | ButtonMotionMask,
                                 GrabModeAsync, GrabModeAsync, None, None,
                                 CurrentTime) == GrabSuccess) {
                    EatGrabEvents(dispPtr, serial);
                    if (XGrabKeyboard(dispPtr->display, dispPtr->grabWinPtr->window, False,
                                      GrabModeAsync,
                                      GrabModeAsync, CurrentTime) == GrabSuccess) {
                        // Set once both grabs are held, since ReleaseButtonGrab takes the flag as
                        // the sign that both must be given up.
                        dispPtr->grabFlags |= GRAB_TEMP_GLOBAL;
                    } else {
                        XUngrabPointer(dispPtr->display, CurrentTime);
                    }
                }
            }
            dispPtr->buttonWinPtr = winPtr;
            return 1;
        }
    } else {
        unsigned int button = eventPtr->xbutton.button;
        // On a release the state still includes the button going up. Releasing Button1 alone gives
        // exactly Button1Mask, so it was the last one; with Button3 still down the state has two
        // bits and the grab stays. The range test keeps higher button numbers out of the table.
        if (button >= Button1 && button <= Button5 &&
            (eventPtr->xbutton.state & ALL_BUTTONS) == buttonStates[button - Button1]) {
            ReleaseButtonGrab(dispPtr);
        }
    }
    if (targetPtr != winPtr) {
        return Redirect(eventPtr, targetPtr);
    }
    return 1;
}

// Clears each pointer the display's grab state holds to a window being destroyed. The Qo_Ungrab
// branch needs no separate button step, because Qo_Ungrab calls ReleaseButtonGrab itself.
void QoGrabDeadWindow(QoWindow *winPtr) {
    QoDisplay *dispPtr = winPtr->dispPtr;
    if (winPtr == dispPtr->eventualGrabWinPtr) {
        Qo_Ungrab((Qo_Window)winPtr);
    } else if (winPtr == dispPtr->buttonWinPtr) {
        ReleaseButtonGrab(dispPtr);
    }
    if (winPtr == dispPtr->serverWinPtr) {
        // For an inner window, the pointer is now taken to be in the parent; a top-level window
        // leaves none of ours under it.
        dispPtr->serverWinPtr = (winPtr->flags & QO_TOP_LEVEL) ? NULL : winPtr->parentPtr;
    }
    if (winPtr == dispPtr->grabWinPtr) {
        // Cleared at once, since the change queued by Qo_Ungrab comes too late: events handled
        // before it would use the dead window.
        dispPtr->grabWinPtr = NULL;
    }
}

// Uses grabWinPtr, not the eventual one, so the answer fits the point the event queue has reached.
// QO_GRAB_NONE means that the grab does not concern this window.
int QoGrabState(QoWindow *winPtr) {
    QoWindow *grabWinPtr = winPtr->dispPtr->grabWinPtr;
    if (grabWinPtr == NULL) {
        return QO_GRAB_NONE;
    }
    /* A grab made global while buttons are down holds for every application too. */
    if (winPtr->mainPtr != grabWinPtr->mainPtr &&
        !(winPtr->dispPtr->grabFlags & (GRAB_GLOBAL | GRAB_TEMP_GLOBAL))) {
        return QO_GRAB_NONE;
    }
    return QoPositionInTree(winPtr, grabWinPtr);
}

} // extern "C"
