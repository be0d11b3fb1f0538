/* Interaction with canvas items: the current item under the pointer, events delivered to the
 * bindings of items, tags and tag expressions, the focus item with its blinking cursor, and
 * the text selection with the PRIMARY selection that exports it. */
#include "qoCanvInt.h"

#include <X11/Xatom.h>
#include <cstdlib>
#include <cstring>

namespace {

// Button 0 and buttons above 5 give 0, so toggling the state with the result leaves it unchanged.
unsigned int ButtonMask(unsigned int button) {
    static const unsigned int masks[] = {0, Button1Mask, Button2Mask, Button3Mask, Button4Mask,
                                         Button5Mask};
    return button <= 5 ? masks[button] : 0;
}

// The events that an item binding may ask for. QoCanvBindCmd takes back a binding whose mask has a
// bit outside this set.
const unsigned long kBindableEvents =
    KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | EnterWindowMask |
    LeaveWindowMask | PointerMotionMask | Button1MotionMask | Button2MotionMask |
    Button3MotionMask | Button4MotionMask | Button5MotionMask | ButtonMotionMask |
    VirtualEventMask;

// Delivers an event to one item: key events go to the focus item, others to the current item. It
// gathers the objects under which bindings for that item may be stored, the same kinds of key that
// QoCanvBindCmd uses, and has the binding table run them in one call.
void CanvasDoEvent(QoCanvas *canvasPtr, XEvent *eventPtr) {
    if (canvasPtr->bindingTable == NULL) {
        return;
    }
    Qo_Item *itemPtr = canvasPtr->currentItemPtr;
    if (eventPtr->type == KeyPress || eventPtr->type == KeyRelease) {
        itemPtr = canvasPtr->textInfo.focusItemPtr;
    }
    if (itemPtr == NULL) {
        return;
    }
    int numExprs = 0;
    for (TagSearchExpr *expr = canvasPtr->bindTagExprs; expr != NULL; expr = expr->next) {
        expr->index = 0;
        // The outcome is kept in the expression, so the second pass below can fill the array
        // without evaluating again and is sure to agree with the count.
        expr->match = QoTagSearchEvalExpr(expr, itemPtr);
        if (expr->match) {
            numExprs++;
        }
    }
    // The extra two are the uid for all items and the item itself. An item with one tag and no
    // matching expression needs 3 slots and fits the stack array; a second tag makes it 4 and
    // takes the heap.
    int numObjects = itemPtr->numTags + numExprs + 2;
    ClientData staticObjects[3];
    ClientData *objectPtr = staticObjects;
    if (numObjects > 3) {
        objectPtr = (ClientData *)ckalloc((unsigned)(numObjects * sizeof(ClientData)));
    }
    // Slot 0 holds the uid for all items, then come the tags, the item pointer and the matching
    // expressions. With two tags and one match, the tags take slots 1 and 2, the item 3 and the
    // expression 4.
    objectPtr[0] = (ClientData)QoCanvUids()->allUid;
    for (int i = itemPtr->numTags - 1; i >= 0; i--) {
        objectPtr[i + 1] = (ClientData)itemPtr->tagPtr[i];
    }
    objectPtr[itemPtr->numTags + 1] = (ClientData)itemPtr;
    int i = itemPtr->numTags + 2;
    for (TagSearchExpr *expr = canvasPtr->bindTagExprs; expr != NULL; expr = expr->next) {
        if (expr->match) {
            objectPtr[i++] = (ClientData)expr->uid;
        }
    }
    if (canvasPtr->qowin != NULL) {
        Qo_BindEvent(canvasPtr->bindingTable, eventPtr, canvasPtr->qowin, numObjects,
                     objectPtr);
    }
    if (objectPtr != staticObjects) {
        ckfree(objectPtr);
    }
}

// Returns the last item in list order that lies within closeEnough of the point, or NULL. Each hit
// replaces the one before it, so the walk must run to the end of the list.
Qo_Item *CanvasFindClosest(QoCanvas *canvasPtr, double coords[2]) {
    int x1 = QoCanvInt(coords[0] - canvasPtr->closeEnough);
    int y1 = QoCanvInt(coords[1] - canvasPtr->closeEnough);
    int x2 = QoCanvInt(coords[0] + canvasPtr->closeEnough);
    int y2 = QoCanvInt(coords[1] + canvasPtr->closeEnough);
    Qo_Item *bestPtr = NULL;
    for (Qo_Item *itemPtr = canvasPtr->firstItemPtr; itemPtr != NULL;
         itemPtr = itemPtr->nextPtr) {
        Qo_State state = QoCanvItemState(canvasPtr, itemPtr);
        // Hidden and disabled items, and those already marked deleted, can't become the current
        // item.
        if (state == QO_STATE_HIDDEN || state == QO_STATE_DISABLED ||
            (itemPtr->redraw_flags & ITEM_DELETED)) {
            continue;
        }
        // The box test spares the call of pointProc for items that can't be near enough.
        if (itemPtr->x1 > x2 || itemPtr->x2 < x1 || itemPtr->y1 > y2 || itemPtr->y2 < y1) {
            continue;
        }
        if (itemPtr->typePtr->pointProc((Qo_Canvas)canvasPtr, itemPtr, coords) <=
            canvasPtr->closeEnough) {
            bestPtr = itemPtr;
        }
    }
    return bestPtr;
}

// Fills the gap with the last tag instead of shifting, so the order of tags may change: current,
// a, b becomes b, a.
void RemoveCurrentTag(Qo_Item *itemPtr) {
    Qo_Uid currentUid = QoCanvUids()->currentUid;
    for (int i = itemPtr->numTags - 1; i >= 0; i--) {
        if (itemPtr->tagPtr[i] == currentUid) {
            itemPtr->tagPtr[i] = itemPtr->tagPtr[itemPtr->numTags - 1];
            itemPtr->numTags--;
            break;
        }
    }
}

void CanvasBlinkProc(ClientData clientData) {
    QoCanvas *canvasPtr = (QoCanvas *)clientData;
    // The timer has fired, so its token is dropped first; otherwise QoCanvFocusProc could later
    // try to delete a timer that no longer exists.
    canvasPtr->insertBlinkHandler = NULL;
    if (canvasPtr->qowin == NULL || !canvasPtr->textInfo.gotFocus ||
        canvasPtr->insertOffTime == 0) {
        return;
    }
    // Each timer is set for the length of the phase that starts now: insertOffTime after hiding
    // the cursor, insertOnTime after showing it.
    if (canvasPtr->textInfo.cursorOn) {
        canvasPtr->textInfo.cursorOn = 0;
        canvasPtr->insertBlinkHandler =
            Kel_CreateTimerHandler(canvasPtr->insertOffTime, CanvasBlinkProc, clientData);
    } else {
        canvasPtr->textInfo.cursorOn = 1;
        canvasPtr->insertBlinkHandler =
            Kel_CreateTimerHandler(canvasPtr->insertOnTime, CanvasBlinkProc, clientData);
    }
    if (canvasPtr->textInfo.focusItemPtr != NULL) {
        QoCanvEventuallyRedrawItem(canvasPtr, canvasPtr->textInfo.focusItemPtr);
    }
}

void CanvasLostSelection(ClientData clientData) {
    QoCanvas *canvasPtr = (QoCanvas *)clientData;
    // The redraw is queued while selItemPtr still names the item that loses its highlight. The
    // anchor is left alone, so a later selection can still extend from it.
    if (canvasPtr->textInfo.selItemPtr != NULL) {
        QoCanvEventuallyRedrawItem(canvasPtr, canvasPtr->textInfo.selItemPtr);
    }
    canvasPtr->textInfo.selItemPtr = NULL;
}

// Makes the selection run between the anchor and index, both ends inclusive. Going backward, the
// character at the anchor is left out: anchor 5 with index 8 selects 5 to 8, with index 2 it
// selects 2 to 4.
void CanvasSelectTo(QoCanvas *canvasPtr, Qo_Item *itemPtr, int index) {
    Qo_CanvasTextInfo *ti = &canvasPtr->textInfo;
    // The old range and item are saved so that the end of the function can skip the redraw when
    // nothing changed.
    int oldFirst = ti->selectFirst, oldLast = ti->selectLast;
    Qo_Item *oldSelPtr = ti->selItemPtr;
    // PRIMARY is claimed when the canvas had no selected item. If the selection just moves between
    // items, the old one is redrawn to lose its highlight.
    if (ti->selItemPtr == NULL) {
        Qo_OwnSelection(canvasPtr->qowin, XA_PRIMARY, CanvasLostSelection, (ClientData)canvasPtr);
    } else if (ti->selItemPtr != itemPtr) {
        QoCanvEventuallyRedrawItem(canvasPtr, ti->selItemPtr);
    }
    ti->selItemPtr = itemPtr;
    // An anchor on another item means nothing here, so the selection starts afresh at index and
    // covers that one position.
    if (ti->anchorItemPtr != itemPtr) {
        ti->anchorItemPtr = itemPtr;
        ti->selectAnchor = index;
    }
    if (ti->selectAnchor <= index) {
        ti->selectFirst = ti->selectAnchor;
        ti->selectLast = index;
    } else {
        ti->selectFirst = index;
        ti->selectLast = ti->selectAnchor - 1;
    }
    if (ti->selectFirst != oldFirst || ti->selectLast != oldLast || itemPtr != oldSelPtr) {
        QoCanvEventuallyRedrawItem(canvasPtr, itemPtr);
    }
}

/* The item a bind command names: an item for an id, else NULL with the tag's uid. */
Qo_Item *LookupId(QoCanvas *canvasPtr, const char *string, bool *isIdPtr) {
    *isIdPtr = false;
    if (string[0] < '0' || string[0] > '9') {
        return NULL;
    }
    char *end;
    // Base 0 accepts hexadecimal and octal too, so "0x10" names item 16 and "010" item 8. Trailing
    // characters, as in "12a", make the string a tag.
    unsigned long id = strtoul(string, &end, 0);
    if (*end != '\0') {
        return NULL;
    }
    *isIdPtr = true;
    // The string already counts as an id, so one too large for an int is reported as a missing
    // item and not tried as a tag. Overflow in strtoul gives ULONG_MAX and ends here as well.
    if (id > 0x7fffffffUL) {
        return NULL;
    }
    Kel_HashEntry *entryPtr = Kel_FindHashEntry(&canvasPtr->idTable, (char *)(intptr_t)(int)id);
    return entryPtr != NULL ? (Qo_Item *)Kel_GetHashValue(entryPtr) : NULL;
}

} // namespace

extern "C" {

// Finds the item under the pointer and sends the leave and enter events that follow from a change.
// While a button is down the current item keeps its place: it is told when the pointer leaves it
// and comes back, but no other item is entered. LEFT_GRABBED_ITEM marks the time in between.
void QoCanvPickCurrentItem(QoCanvas *canvasPtr, XEvent *eventPtr) {
    int buttonDown = canvasPtr->state & (Button1Mask | Button2Mask | Button3Mask | Button4Mask |
                                         Button5Mask);
    if (!buttonDown) {
        canvasPtr->flags &= ~LEFT_GRABBED_ITEM;
    }
    // The caller may pass the saved pickEvent itself to pick again at the last position; then
    // there is nothing to copy.
    if (eventPtr != &canvasPtr->pickEvent) {
        // Motion and release events are saved as enter events, so that the crossing events made
        // from them below have the right fields. A release can be read through xmotion because
        // Xlib lays out the fields used here alike in both structures.
        if (eventPtr->type == MotionNotify || eventPtr->type == ButtonRelease) {
            XCrossingEvent *c = &canvasPtr->pickEvent.xcrossing;
            c->type = EnterNotify;
            c->serial = eventPtr->xmotion.serial;
            c->send_event = eventPtr->xmotion.send_event;
            c->display = eventPtr->xmotion.display;
            c->window = eventPtr->xmotion.window;
            c->root = eventPtr->xmotion.root;
            c->subwindow = None;
            c->time = eventPtr->xmotion.time;
            c->x = eventPtr->xmotion.x;
            c->y = eventPtr->xmotion.y;
            c->x_root = eventPtr->xmotion.x_root;
            c->y_root = eventPtr->xmotion.y_root;
            c->mode = NotifyNormal;
            c->detail = NotifyNonlinear;
            c->same_screen = eventPtr->xmotion.same_screen;
            c->focus = False;
            c->state = eventPtr->xmotion.state;
        } else {
            canvasPtr->pickEvent = *eventPtr;
        }
    }
    // A binding run by the leave event below can bring control back here. The nested call just
    // records the new event and leaves the choice of item to the outer one.
    if (canvasPtr->flags & REPICK_IN_PROGRESS) {
        return;
    }
    if (canvasPtr->pickEvent.type != LeaveNotify) {
        double coords[2];
        // Adding the origin turns window coordinates into canvas coordinates, as CanvasFindClosest
        // expects.
        coords[0] = canvasPtr->pickEvent.xcrossing.x + (double)canvasPtr->xOrigin;
        coords[1] = canvasPtr->pickEvent.xcrossing.y + (double)canvasPtr->yOrigin;
        canvasPtr->newCurrentPtr = CanvasFindClosest(canvasPtr, coords);
    } else {
        canvasPtr->newCurrentPtr = NULL;
    }
    // An unchanged item still needs an enter event if the pointer had left it with a button down,
    // hence the flag test.
    if (canvasPtr->newCurrentPtr == canvasPtr->currentItemPtr &&
        !(canvasPtr->flags & LEFT_GRABBED_ITEM)) {
        return;
    }
    if (canvasPtr->newCurrentPtr != canvasPtr->currentItemPtr &&
        canvasPtr->currentItemPtr != NULL && !(canvasPtr->flags & LEFT_GRABBED_ITEM)) {
        Qo_Item *itemPtr = canvasPtr->currentItemPtr;
        // Works on a copy, since pickEvent must stay as it was for the enter event below and for
        // later picks.
        XEvent event = canvasPtr->pickEvent;
        event.type = LeaveNotify;
        event.xcrossing.detail = NotifyAncestor;
        canvasPtr->flags |= REPICK_IN_PROGRESS;
        CanvasDoEvent(canvasPtr, &event);
        canvasPtr->flags &= ~REPICK_IN_PROGRESS;
        // The leave binding may have changed the current item, so itemPtr is touched just if it is
        // still the one. With a button down it remains current and keeps its tag.
        if (itemPtr == canvasPtr->currentItemPtr && !buttonDown) {
            RemoveCurrentTag(itemPtr);
        }
        // The binding may also have destroyed the window.
        if (canvasPtr->qowin == NULL) {
            return;
        }
    }
    if (canvasPtr->newCurrentPtr != canvasPtr->currentItemPtr && buttonDown) {
        canvasPtr->flags |= LEFT_GRABBED_ITEM;
        return;
    }
    canvasPtr->flags &= ~LEFT_GRABBED_ITEM;
    Qo_Item *prevItemPtr = canvasPtr->currentItemPtr;
    // Must come before the items are reconfigured, because state-dependent values such as those of
    // QoCanvStateWidth compare the item with currentItemPtr.
    canvasPtr->currentItemPtr = canvasPtr->newCurrentPtr;
    if (prevItemPtr != NULL && prevItemPtr != canvasPtr->currentItemPtr &&
        (prevItemPtr->redraw_flags & QO_ITEM_STATE_DEPENDANT)) {
        QoCanvEventuallyRedrawItem(canvasPtr, prevItemPtr);
        QoCanvReconfigureItem(canvasPtr, prevItemPtr);
    }
    if (canvasPtr->currentItemPtr != NULL) {
        Qo_Item *itemPtr = canvasPtr->currentItemPtr;
        // The tag goes on before the enter event, so that bindings made on it are among those
        // CanvasDoEvent finds.
        QoCanvDoItem(itemPtr, QoCanvUids()->currentUid);
        if ((itemPtr->redraw_flags & QO_ITEM_STATE_DEPENDANT) && itemPtr != prevItemPtr) {
            QoCanvReconfigureItem(canvasPtr, itemPtr);
            QoCanvEventuallyRedrawItem(canvasPtr, itemPtr);
        }
        XEvent event = canvasPtr->pickEvent;
        event.type = EnterNotify;
        event.xcrossing.detail = NotifyAncestor;
        CanvasDoEvent(canvasPtr, &event);
    }
}

// Entry point for events of the canvas window. Bindings can destroy the canvas, so the record is
// preserved for the whole call and qowin is tested again after each step that may run scripts and
// before the next one.
void QoCanvBindProc(ClientData clientData, XEvent *eventPtr) {
    QoCanvas *canvasPtr = (QoCanvas *)clientData;
    if (canvasPtr->qowin == NULL) {
        return;
    }
    Kel_Preserve(clientData);
    QoCanvWalkBegin(canvasPtr);
    switch (eventPtr->type) {
    case ButtonPress:
    case ButtonRelease: {
        unsigned int mask = ButtonMask(eventPtr->xbutton.button);
        if (eventPtr->type == ButtonPress) {
            // X reports the button state from just before the event. On a press the pick therefore
            // runs as if the button were still up and can move to the item under the pointer; the
            // button is added afterward.
            canvasPtr->state = (int)eventPtr->xbutton.state;
            QoCanvPickCurrentItem(canvasPtr, eventPtr);
            canvasPtr->state ^= (int)mask;
            if (canvasPtr->qowin != NULL) {
                CanvasDoEvent(canvasPtr, eventPtr);
            }
        } else {
            // On a release the order is reversed: the item that held the button gets the event
            // first, with the button still down in the state, and then the pick is free to enter
            // another item.
            canvasPtr->state = (int)eventPtr->xbutton.state;
            CanvasDoEvent(canvasPtr, eventPtr);
            if (canvasPtr->qowin != NULL) {
                // The pick copies the state out of the event, so the released button is cleared
                // there too. For button 1 alone, Button1Mask toggles to 0. The second toggle
                // restores the event for whoever reads it next.
                eventPtr->xbutton.state ^= mask;
                canvasPtr->state = (int)eventPtr->xbutton.state;
                QoCanvPickCurrentItem(canvasPtr, eventPtr);
                eventPtr->xbutton.state ^= mask;
            }
        }
        break;
    }
    case EnterNotify:
    case LeaveNotify:
        canvasPtr->state = (int)eventPtr->xcrossing.state;
        QoCanvPickCurrentItem(canvasPtr, eventPtr);
        break;
    case MotionNotify:
        canvasPtr->state = (int)eventPtr->xmotion.state;
        // Picking first makes the motion event go to the item now under the pointer, unless a held
        // button keeps the old one.
        QoCanvPickCurrentItem(canvasPtr, eventPtr);
        if (canvasPtr->qowin != NULL) {
            CanvasDoEvent(canvasPtr, eventPtr);
        }
        break;
    default:
        CanvasDoEvent(canvasPtr, eventPtr);
        break;
    }
    QoCanvWalkEnd(canvasPtr);
    Kel_Release(clientData);
}

void QoCanvFocusProc(QoCanvas *canvasPtr, int gotFocus) {
    // Cancels a pending blink first, so that repeated focus events can't leave two timers running
    // side by side.
    if (canvasPtr->insertBlinkHandler != NULL) {
        Kel_DeleteTimerHandler(canvasPtr->insertBlinkHandler);
        canvasPtr->insertBlinkHandler = NULL;
    }
    if (gotFocus) {
        canvasPtr->textInfo.gotFocus = 1;
        canvasPtr->textInfo.cursorOn = 1;
        // A zero off time means no blinking: the cursor stays on and no timer is made.
        if (canvasPtr->insertOffTime != 0) {
            canvasPtr->insertBlinkHandler = Kel_CreateTimerHandler(
                canvasPtr->insertOffTime, CanvasBlinkProc, (ClientData)canvasPtr);
        }
    } else {
        canvasPtr->textInfo.gotFocus = 0;
        canvasPtr->textInfo.cursorOn = 0;
    }
    if (canvasPtr->textInfo.focusItemPtr != NULL) {
        QoCanvEventuallyRedrawItem(canvasPtr, canvasPtr->textInfo.focusItemPtr);
    }
    if (canvasPtr->highlightWidth > 0) {
        QoCanvRedrawBorders(canvasPtr);
    }
}

// Five words create or delete a binding, four return the script of one sequence, and fewer list
// the sequences. Bindings are keyed by the item pointer for an id and by the uid of the string for
// a tag or expression, matching the objects that CanvasDoEvent passes.
int QoCanvBindCmd(QoCanvas *canvasPtr, Kel_Interp *interp, int objc, Kel_Obj *const objv[],
                  TagSearch **searchPtrPtr) {
    const char *tagString = Kel_GetString(objv[2]);
    bool isId;
    ClientData object;
    Qo_Item *itemPtr = LookupId(canvasPtr, tagString, &isId);
    bool isExpr = false;
    if (isId) {
        if (itemPtr == NULL) {
            Kel_AppendResult(interp, "item \"", tagString, "\" doesn't exist", (char *)NULL);
            return KEL_ERROR;
        }
        object = (ClientData)itemPtr;
    } else {
        if (QoTagSearchScan(canvasPtr, objv[2], searchPtrPtr) != KEL_OK) {
            return KEL_ERROR;
        }
        isExpr = (*searchPtrPtr)->type == SEARCH_TYPE_EXPR;
        object = (ClientData)Qo_GetUid(tagString);
    }
    // The table is made on first use; until then CanvasDoEvent returns at once.
    if (canvasPtr->bindingTable == NULL) {
        canvasPtr->bindingTable = Qo_CreateBindingTable(interp);
    }
    if (objc == 5) {
        const char *sequence = Kel_GetString(objv[3]);
        const char *command = Kel_GetString(objv[4]);
        if (command[0] == '\0') {
            return Qo_DeleteBinding(interp, canvasPtr->bindingTable, object, sequence);
        }
        // Expressions are tested on each event, so a bound one must be in bindTagExprs. One with
        // the same uid may be there already and is then reused, as a second entry would list the
        // same object twice.
        if (isExpr) {
            TagSearchExpr *expr = canvasPtr->bindTagExprs;
            while (expr != NULL && expr->uid != (*searchPtrPtr)->expr->uid) {
                expr = expr->next;
            }
            if (expr == NULL) {
                // Ownership passes from the search to the canvas list; clearing the pointer keeps
                // the search from holding on to the expression.
                expr = (*searchPtrPtr)->expr;
                (*searchPtrPtr)->expr = NULL;
                expr->next = canvasPtr->bindTagExprs;
                canvasPtr->bindTagExprs = expr;
            }
        }
        int append = 0;
        if (command[0] == '+') {
            command++;
            append = 1;
        }
        unsigned long mask = Qo_CreateBinding(interp, canvasPtr->bindingTable, object, sequence,
                                              command, append);
        if (mask == 0) {
            return KEL_ERROR;
        }
        // The mask is known just after the binding is made, so one with a forbidden event has to
        // be removed again.
        if (mask & ~kBindableEvents) {
            Qo_DeleteBinding(interp, canvasPtr->bindingTable, object, sequence);
            Kel_ResetResult(interp);
            Kel_AppendResult(interp, "requested illegal events; ",
                             "only key, button, motion, enter, leave, and virtual ",
                             "events may be used", (char *)NULL);
            return KEL_ERROR;
        }
        return KEL_OK;
    }
    if (objc == 4) {
        const char *command = Qo_GetBinding(interp, canvasPtr->bindingTable, object,
                                            Kel_GetString(objv[3]));
        if (command == NULL) {
            // NULL has two meanings: with a message in the result the lookup failed, and with an
            // empty result there is simply no such binding, which is not an error.
            const char *string = Kel_GetStringResult(interp);
            return string[0] != '\0' ? KEL_ERROR : KEL_OK;
        }
        Kel_SetResult(interp, (char *)command, KEL_VOLATILE);
        return KEL_OK;
    }
    Qo_GetAllBindings(interp, canvasPtr->bindingTable, object);
    return KEL_OK;
}

// Without an argument it returns the id of the focus item, if any, and an empty string clears the
// focus. Otherwise the first matching item with an icursorProc gets it; if none has one, the old
// focus item stays and the command still succeeds.
int QoCanvFocusCmd(QoCanvas *canvasPtr, Kel_Interp *interp, int objc, Kel_Obj *const objv[],
                   TagSearch **searchPtrPtr) {
    Qo_Item *itemPtr = canvasPtr->textInfo.focusItemPtr;
    if (objc == 2) {
        if (itemPtr != NULL) {
            Kel_SetObjResult(interp, Kel_NewIntObj(itemPtr->id));
        }
        return KEL_OK;
    }
    // The old item is redrawn to remove its cursor. Without the keyboard focus the cursor is off,
    // so there is nothing to remove.
    if (itemPtr != NULL && canvasPtr->textInfo.gotFocus) {
        QoCanvEventuallyRedrawItem(canvasPtr, itemPtr);
    }
    if (Kel_GetString(objv[2])[0] == '\0') {
        canvasPtr->textInfo.focusItemPtr = NULL;
        return KEL_OK;
    }
    if (QoTagSearchScan(canvasPtr, objv[2], searchPtrPtr) != KEL_OK) {
        return KEL_ERROR;
    }
    for (itemPtr = QoTagSearchFirst(*searchPtrPtr); itemPtr != NULL;
         itemPtr = QoTagSearchNext(*searchPtrPtr)) {
        if (itemPtr->typePtr->icursorProc != NULL) {
            break;
        }
    }
    if (itemPtr == NULL) {
        return KEL_OK;
    }
    canvasPtr->textInfo.focusItemPtr = itemPtr;
    if (canvasPtr->textInfo.gotFocus) {
        QoCanvEventuallyRedrawItem(canvasPtr, itemPtr);
    }
    return KEL_OK;
}

// Item and index are resolved before the option is looked up, so a bad item is reported ahead of a
// bad option.
int QoCanvSelectCmd(QoCanvas *canvasPtr, Kel_Interp *interp, int objc, Kel_Obj *const objv[],
                    TagSearch **searchPtrPtr) {
    static const char *optionStrings[] = {"adjust", "clear", "from", "item", "to", NULL};
    enum { ADJUST, CLEAR, FROM, ITEM, TO };
    Qo_Item *itemPtr = NULL;
    int index = 0;
    Qo_CanvasTextInfo *ti = &canvasPtr->textInfo;
    if (objc > 3) {
        if (QoTagSearchScan(canvasPtr, objv[3], searchPtrPtr) != KEL_OK) {
            return KEL_ERROR;
        }
        for (itemPtr = QoTagSearchFirst(*searchPtrPtr); itemPtr != NULL;
             itemPtr = QoTagSearchNext(*searchPtrPtr)) {
            // Both procedures are needed: one turns the index word into a number, the other hands
            // out the selected text in QoCanvFetchSelection.
            if (itemPtr->typePtr->indexProc != NULL && itemPtr->typePtr->selectionProc != NULL) {
                break;
            }
        }
        if (itemPtr == NULL) {
            Kel_AppendResult(interp, "can't find an indexable and selectable item \"",
                             Kel_GetString(objv[3]), "\"", (char *)NULL);
            return KEL_ERROR;
        }
    }
    // With five words the block above has run and returned if it found no item, so itemPtr is set
    // here.
    if (objc == 5 && itemPtr->typePtr->indexProc(interp, (Qo_Canvas)canvasPtr, itemPtr, objv[4],
                                                 &index) != KEL_OK) {
        return KEL_ERROR;
    }
    int option;
    // The option is an index into optionStrings, so the enum must keep the same order.
    if (Kel_GetIndexFromObj(interp, objv[2], optionStrings, "select option", 0, &option) !=
        KEL_OK) {
        return KEL_ERROR;
    }
    bool needsItem = option == ADJUST || option == FROM || option == TO;
    if (needsItem ? objc != 5 : objc != 3) {
        Kel_WrongNumArgs(interp, 3, objv, needsItem ? "tagOrId index" : NULL);
        return KEL_ERROR;
    }
    switch (option) {
    case ADJUST:
        if (itemPtr == ti->selItemPtr) {
            // Moves the end nearer to index by anchoring the other one. With 4 to 9 selected the
            // middle is 6: index 5 puts the anchor at 10 and gives 5 to 9, index 8 puts it at 4
            // and gives 4 to 8. The one is added because CanvasSelectTo leaves out the anchor when
            // going backward.
            if (index < (ti->selectFirst + ti->selectLast) / 2) {
                ti->selectAnchor = ti->selectLast + 1;
            } else {
                ti->selectAnchor = ti->selectFirst;
            }
        }
        CanvasSelectTo(canvasPtr, itemPtr, index);
        break;
    case CLEAR:
        if (ti->selItemPtr != NULL) {
            QoCanvEventuallyRedrawItem(canvasPtr, ti->selItemPtr);
            ti->selItemPtr = NULL;
        }
        break;
    case FROM:
        // Just sets the starting point for a later "to"; the visible selection doesn't change, so
        // no redraw is needed.
        ti->anchorItemPtr = itemPtr;
        ti->selectAnchor = index;
        break;
    case ITEM:
        if (ti->selItemPtr != NULL) {
            Kel_SetObjResult(interp, Kel_NewIntObj(ti->selItemPtr->id));
        }
        break;
    case TO:
        CanvasSelectTo(canvasPtr, itemPtr, index);
        break;
    }
    return KEL_OK;
}

// Returns -1 if no item is selected; otherwise the item's own procedure fills the buffer from
// offset on and its result is passed back.
int QoCanvFetchSelection(ClientData clientData, int offset, char *buffer, int maxBytes) {
    QoCanvas *canvasPtr = (QoCanvas *)clientData;
    Qo_Item *itemPtr = canvasPtr->textInfo.selItemPtr;
    if (itemPtr == NULL || itemPtr->typePtr->selectionProc == NULL) {
        return -1;
    }
    return itemPtr->typePtr->selectionProc((Qo_Canvas)canvasPtr, itemPtr, offset, buffer,
                                           maxBytes);
}

// Needs an existing qowin. This just registers the supplier of the text; the selection itself is
// claimed in CanvasSelectTo.
void QoCanvSelInit(QoCanvas *canvasPtr) {
    Qo_CreateSelHandler(canvasPtr->qowin, XA_PRIMARY, XA_STRING, QoCanvFetchSelection,
                        (ClientData)canvasPtr, XA_STRING);
}

} // extern "C"
