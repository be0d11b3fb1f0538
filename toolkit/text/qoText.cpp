/* The text widget: its record and options, the text command and the widget command,
 * configuration, events, insertion, deletion, get and the insertion cursor's blinking. */
#include "qoTextDisp.h"
#include "qoConfigInt.h"

#include <X11/Xatom.h>
#include <climits>
#include <cstring>

extern "C" {
// Set only by the debug subcommand, which copies qoBTreeDebug into it, so the two flags switch
// together.
int qoTextDebug = 0;
}

namespace {

// The cast gives the option tables the int offset that they store for each field of the record.
#define TEXT_OFF(field) ((int)offsetof(QoText, field))

Qo_CustomOption stateOption = {QoStateParseProc, QoStatePrintProc, (ClientData)0};

// Each entry ties an option to a QoText field by offset, so renaming or retyping a field means
// checking its entry here too. Options whose look depends on the screen come in pairs, one
// QO_CONFIG_COLOR_ONLY and one QO_CONFIG_MONO_ONLY, and both entries must name the same field. A
// synonym has no field of its own and points to the real option through its database name, so
// "-bg" leads to "background". The spacing options skip their defaults, which fits the zeros that
// Qo_TextCmd's memset already put there. The QO_CONFIG_END entry must stay last.
Qo_ConfigSpec configSpecs[] = {
    {QO_CONFIG_BORDER, "-background", "background", "Background", "SystemWindow",
     TEXT_OFF(border), QO_CONFIG_COLOR_ONLY, NULL},
    {QO_CONFIG_BORDER, "-background", "background", "Background", "White", TEXT_OFF(border),
     QO_CONFIG_MONO_ONLY, NULL},
    {QO_CONFIG_SYNONYM, "-bd", "borderWidth", NULL, NULL, 0, 0, NULL},
    {QO_CONFIG_SYNONYM, "-bg", "background", NULL, NULL, 0, 0, NULL},
    {QO_CONFIG_PIXELS, "-borderwidth", "borderWidth", "BorderWidth", "2", TEXT_OFF(borderWidth),
     0, NULL},
    {QO_CONFIG_ACTIVE_CURSOR, "-cursor", "cursor", "Cursor", "xterm", TEXT_OFF(cursor),
     QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_BOOLEAN, "-exportselection", "exportSelection", "ExportSelection", "1",
     TEXT_OFF(exportSelection), 0, NULL},
    {QO_CONFIG_SYNONYM, "-fg", "foreground", NULL, NULL, 0, 0, NULL},
    {QO_CONFIG_FONT, "-font", "font", "Font", "WarpSans 9 normal", TEXT_OFF(qofont), 0, NULL},
    {QO_CONFIG_COLOR, "-foreground", "foreground", "Foreground", "SystemWindowText",
     TEXT_OFF(fgColor), 0, NULL},
    {QO_CONFIG_PIXELS, "-height", "height", "Height", "24", TEXT_OFF(height), 0, NULL},
    {QO_CONFIG_COLOR, "-highlightbackground", "highlightBackground", "HighlightBackground",
     "SystemButtonFace", TEXT_OFF(highlightBgColorPtr), 0, NULL},
    {QO_CONFIG_COLOR, "-highlightcolor", "highlightColor", "HighlightColor",
     "SystemWindowFrame", TEXT_OFF(highlightColorPtr), 0, NULL},
    {QO_CONFIG_PIXELS, "-highlightthickness", "highlightThickness", "HighlightThickness", "0",
     TEXT_OFF(highlightWidth), 0, NULL},
    {QO_CONFIG_BORDER, "-insertbackground", "insertBackground", "Foreground",
     "SystemWindowText", TEXT_OFF(insertBorder), 0, NULL},
    {QO_CONFIG_PIXELS, "-insertborderwidth", "insertBorderWidth", "BorderWidth", "0",
     TEXT_OFF(insertBorderWidth), QO_CONFIG_COLOR_ONLY, NULL},
    {QO_CONFIG_PIXELS, "-insertborderwidth", "insertBorderWidth", "BorderWidth", "0",
     TEXT_OFF(insertBorderWidth), QO_CONFIG_MONO_ONLY, NULL},
    {QO_CONFIG_INT, "-insertofftime", "insertOffTime", "OffTime", "300",
     TEXT_OFF(insertOffTime), 0, NULL},
    {QO_CONFIG_INT, "-insertontime", "insertOnTime", "OnTime", "600", TEXT_OFF(insertOnTime),
     0, NULL},
    {QO_CONFIG_PIXELS, "-insertwidth", "insertWidth", "InsertWidth", "2",
     TEXT_OFF(insertWidth), 0, NULL},
    {QO_CONFIG_PIXELS, "-padx", "padX", "Pad", "1", TEXT_OFF(padX), 0, NULL},
    {QO_CONFIG_PIXELS, "-pady", "padY", "Pad", "1", TEXT_OFF(padY), 0, NULL},
    {QO_CONFIG_RELIEF, "-relief", "relief", "Relief", "sunken", TEXT_OFF(relief), 0, NULL},
    {QO_CONFIG_BORDER, "-selectbackground", "selectBackground", "Foreground",
     "SystemHighlight", TEXT_OFF(selBorder), QO_CONFIG_COLOR_ONLY, NULL},
    {QO_CONFIG_BORDER, "-selectbackground", "selectBackground", "Foreground", "Black",
     TEXT_OFF(selBorder), QO_CONFIG_MONO_ONLY, NULL},
    {QO_CONFIG_STRING, "-selectborderwidth", "selectBorderWidth", "BorderWidth", "0",
     TEXT_OFF(selBdString), QO_CONFIG_COLOR_ONLY | QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_STRING, "-selectborderwidth", "selectBorderWidth", "BorderWidth", "0",
     TEXT_OFF(selBdString), QO_CONFIG_MONO_ONLY | QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_COLOR, "-selectforeground", "selectForeground", "Background",
     "SystemHighlightText", TEXT_OFF(selFgColorPtr), QO_CONFIG_COLOR_ONLY, NULL},
    {QO_CONFIG_COLOR, "-selectforeground", "selectForeground", "Background", "White",
     TEXT_OFF(selFgColorPtr), QO_CONFIG_MONO_ONLY, NULL},
    {QO_CONFIG_BOOLEAN, "-setgrid", "setGrid", "SetGrid", "0", TEXT_OFF(setGrid), 0, NULL},
    {QO_CONFIG_PIXELS, "-spacing1", "spacing1", "Spacing", "0", TEXT_OFF(spacing1),
     QO_CONFIG_DONT_SET_DEFAULT, NULL},
    {QO_CONFIG_PIXELS, "-spacing2", "spacing2", "Spacing", "0", TEXT_OFF(spacing2),
     QO_CONFIG_DONT_SET_DEFAULT, NULL},
    {QO_CONFIG_PIXELS, "-spacing3", "spacing3", "Spacing", "0", TEXT_OFF(spacing3),
     QO_CONFIG_DONT_SET_DEFAULT, NULL},
    {QO_CONFIG_CUSTOM, "-state", "state", "State", "normal", TEXT_OFF(state), 0, &stateOption},
    {QO_CONFIG_STRING, "-tabs", "tabs", "Tabs", "", TEXT_OFF(tabOptionString),
     QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_STRING, "-takefocus", "takeFocus", "TakeFocus", NULL, TEXT_OFF(takeFocus),
     QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_INT, "-width", "width", "Width", "80", TEXT_OFF(width), 0, NULL},
    {QO_CONFIG_CUSTOM, "-wrap", "wrap", "Wrap", "char", TEXT_OFF(wrapMode), 0,
     &textWrapModeOption},
    {QO_CONFIG_STRING, "-xscrollcommand", "xScrollCommand", "ScrollCommand", "",
     TEXT_OFF(xScrollCmd), QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_STRING, "-yscrollcommand", "yScrollCommand", "ScrollCommand", "",
     TEXT_OFF(yScrollCmd), QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_END, NULL, NULL, NULL, NULL, 0, 0, NULL},
};

void TextWorldChanged(ClientData instanceData);
int ConfigureText(Kel_Interp *interp, QoText *textPtr, int argc, const char **argv, int flags);
void TextEventProc(ClientData clientData, XEvent *eventPtr);
void TextCmdDeletedProc(ClientData clientData);
int TextWidgetCmd(ClientData clientData, Kel_Interp *interp, int argc, const char **argv);
void TextBlinkProc(ClientData clientData);

// Registering TextWorldChanged here gives code outside the widget a way to have sizes measured
// again, along the same path that ConfigureText takes at its end.
QoClassProcs textClass = {NULL, TextWorldChanged, NULL};

// Runs through Kel_EventuallyFree, so not before a widget command still in progress has released
// the record. By then qowin is already NULL, which is why the display comes from its own field.
// Everything hanging off the record is released first, and the record itself last.
void DestroyText(char *memPtr) {
    QoText *textPtr = (QoText *)memPtr;
    QoTextFreeDInfo(textPtr);
    QoBTreeDestroy(textPtr->tree);
    // Clearing the pointer lets the cleanup calls below see that there is no tree any more.
    textPtr->tree = NULL;
    QoTextDestroyQueuedWindows(textPtr);
    Kel_HashSearch search;
    for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(&textPtr->tagTable, &search); hPtr != NULL;
         hPtr = Kel_NextHashEntry(&search)) {
        // Only the values are freed inside the loop. The entries stay until Kel_DeleteHashTable,
        // because removing them here would disturb the search that is walking them. The "sel" tag
        // is in this table as well, so selTagPtr dangles from here on.
        QoTextFreeTag(textPtr, (QoTextTag *)Kel_GetHashValue(hPtr));
    }
    Kel_DeleteHashTable(&textPtr->tagTable);
    for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(&textPtr->markTable, &search); hPtr != NULL;
         hPtr = Kel_NextHashEntry(&search)) {
        Kel_Free((char *)Kel_GetHashValue(hPtr));
    }
    Kel_DeleteHashTable(&textPtr->markTable);
    // Only the tables go here; no value stored in the window and image tables is freed by this
    // function.
    Kel_DeleteHashTable(&textPtr->windowTable);
    Kel_DeleteHashTable(&textPtr->imageTable);
    if (textPtr->tabArrayPtr != NULL) {
        Kel_Free((char *)textPtr->tabArrayPtr);
    }
    // A timer left pending would call TextBlinkProc with a pointer to freed memory.
    if (textPtr->insertBlinkHandler != NULL) {
        Kel_DeleteTimerHandler(textPtr->insertBlinkHandler);
        textPtr->insertBlinkHandler = NULL;
    }
    if (textPtr->bindingTable != NULL) {
        Qo_DeleteBindingTable(textPtr->bindingTable);
    }
    if (textPtr->curTagArrayPtr != NULL) {
        Kel_Free((char *)textPtr->curTagArrayPtr);
    }
    Kel_Free((char *)textPtr->elideCounts);
    Kel_Free((char *)textPtr->elideTouched);
    Kel_Free((char *)textPtr->elideTags);
    /* These belonged to the "sel" tag and went with it. */
    textPtr->selBorder = NULL;
    textPtr->selBdString = NULL;
    textPtr->selFgColorPtr = NULL;
    Qo_FreeOptions(configSpecs, (char *)textPtr, textPtr->display, 0);
    Kel_Free((char *)textPtr);
}

// Marks the window as gone for the rest of the widget. The grid has to be given up first, since
// that call still needs the window. Both callers check that qowin is not NULL, and a NULL qowin is
// what tells each of the two teardown paths that the other one has already started.
void ForgetWindow(QoText *textPtr) {
    if (textPtr->setGrid) {
        Qo_UnsetGrid(textPtr->qowin);
    }
    textPtr->qowin = NULL;
}

// Handles exposure, resizing, destruction and focus. Teardown can begin here, when the window is
// destroyed, or in TextCmdDeletedProc, when the command is deleted; each path triggers the other,
// and qowin keeps them from going round in a circle.
void TextEventProc(ClientData clientData, XEvent *eventPtr) {
    QoText *textPtr = (QoText *)clientData;
    if (eventPtr->type == Expose) {
        QoTextRedrawRegion(textPtr, eventPtr->xexpose.x, eventPtr->xexpose.y,
                           eventPtr->xexpose.width, eventPtr->xexpose.height);
    } else if (eventPtr->type == ConfigureNotify) {
        // ConfigureNotify also arrives when a window merely moves, so the size is compared with
        // the last one seen and an unchanged size costs no new layout.
        if (textPtr->prevWidth != Qo_Width(textPtr->qowin) ||
            textPtr->prevHeight != Qo_Height(textPtr->qowin)) {
            QoTextRelayoutWindow(textPtr);
            textPtr->prevWidth = Qo_Width(textPtr->qowin);
            textPtr->prevHeight = Qo_Height(textPtr->qowin);
        }
    } else if (eventPtr->type == DestroyNotify) {
        if (textPtr->qowin != NULL) {
            // Must come before the command is deleted: that deletion runs TextCmdDeletedProc,
            // which would destroy the window a second time if qowin were still set.
            ForgetWindow(textPtr);
            Kel_DeleteCommandFromToken(textPtr->interp, textPtr->widgetCmd);
        }
        /* Also when the command went first (it forgot the window): the record goes either
         * way, once. */
        Kel_EventuallyFree((ClientData)textPtr, DestroyText);
    } else if ((eventPtr->type == FocusIn || eventPtr->type == FocusOut) &&
               eventPtr->xfocus.detail != NotifyInferior) {
        // Whichever way the focus went, the old blink cycle ends here. Without this, a second
        // FocusIn would start another timer and lose the token of the first.
        if (textPtr->insertBlinkHandler != NULL) {
            Kel_DeleteTimerHandler(textPtr->insertBlinkHandler);
            textPtr->insertBlinkHandler = NULL;
        }
        if (eventPtr->type == FocusIn) {
            textPtr->flags |= QO_TEXT_GOT_FOCUS | QO_TEXT_INSERT_ON;
            // An off time of 0 means a cursor that does not blink: it is switched on above and no
            // timer is started to switch it off.
            if (textPtr->insertOffTime != 0) {
                textPtr->insertBlinkHandler = Kel_CreateTimerHandler(
                    textPtr->insertOnTime, TextBlinkProc, (ClientData)textPtr);
            }
        } else {
            textPtr->flags &= ~(QO_TEXT_GOT_FOCUS | QO_TEXT_INSERT_ON);
        }
        // The selection is redrawn on every focus change, as is the character at the insertion
        // cursor below, so that both can show the new focus state.
        QoTextRedrawTag(textPtr, NULL, NULL, textPtr->selTagPtr, 1);
        QoTextIndex index, index2;
        QoTextMarkSegToIndex(textPtr, textPtr->insertMarkPtr, &index);
        // index2 is one character past the cursor, which makes the changed range exactly the
        // character that the cursor stands before.
        QoTextIndexForwChars(&index, 1, &index2);
        QoTextChanged(textPtr, &index, &index2);
        if (textPtr->highlightWidth > 0) {
            QoTextRedrawRegion(textPtr, 0, 0, textPtr->highlightWidth, textPtr->highlightWidth);
        }
    }
}

// Called when the widget command is deleted, by a script or by the DestroyNotify branch of
// TextEventProc. In the second case qowin is already NULL and nothing is left to do. Otherwise the
// window is forgotten before it is destroyed, so that the DestroyNotify handler does not delete
// the command again and only schedules the record to be freed.
void TextCmdDeletedProc(ClientData clientData) {
    QoText *textPtr = (QoText *)clientData;
    Qo_Window qowin = textPtr->qowin;
    if (qowin != NULL) {
        ForgetWindow(textPtr);
        Qo_DestroyWindow(qowin);
    }
}

// Flips the cursor between shown and hidden and schedules the next flip, so each call keeps the
// chain going. With the default options the cursor is shown for 600 and hidden for 300.
// ConfigureText also calls this directly, after cancelling any pending timer, since two chains at
// once would make the cursor flicker.
void TextBlinkProc(ClientData clientData) {
    QoText *textPtr = (QoText *)clientData;
    // The timer that led here has fired, so its token is spent and must not be passed to
    // Kel_DeleteTimerHandler later.
    textPtr->insertBlinkHandler = NULL;
    // Returning without a new timer ends the chain. The next FocusIn or a configure call starts it
    // again.
    if (textPtr->state == QO_STATE_DISABLED || !(textPtr->flags & QO_TEXT_GOT_FOCUS) ||
        textPtr->insertOffTime == 0) {
        return;
    }
    if (textPtr->flags & QO_TEXT_INSERT_ON) {
        textPtr->flags &= ~QO_TEXT_INSERT_ON;
        textPtr->insertBlinkHandler =
            Kel_CreateTimerHandler(textPtr->insertOffTime, TextBlinkProc, clientData);
    } else {
        textPtr->flags |= QO_TEXT_INSERT_ON;
        textPtr->insertBlinkHandler =
            Kel_CreateTimerHandler(textPtr->insertOnTime, TextBlinkProc, clientData);
    }
    QoTextIndex index;
    int x, y, w, h;
    QoTextMarkSegToIndex(textPtr, textPtr->insertMarkPtr, &index);
    // A result of 0 means the character has a place on the screen; otherwise there is nothing to
    // repaint, though the on/off state has still been flipped.
    if (QoTextCharBbox(textPtr, &index, &x, &y, &w, &h) == 0) {
        // The cursor is centred on the left edge of its character. With x at 10 and an insertWidth
        // of 2, the strip starts at 9 and covers 9 and 10.
        QoTextRedrawRegion(textPtr, x - textPtr->insertWidth / 2, y, textPtr->insertWidth, h);
    }
}

// Applies options and brings everything derived from them up to date: the tab array, the "sel"
// tag, selection ownership, blinking and the requested size. Qo_TextCmd calls it with flags 0, the
// configure subcommand with QO_CONFIG_ARGV_ONLY. The "sel" tag must already exist, because it is
// used without a check. On an error the message is left in interp.
int ConfigureText(Kel_Interp *interp, QoText *textPtr, int argc, const char **argv, int flags) {
    // Both old values have to be saved now, because Qo_ConfigureWidget overwrites the fields.
    int oldExport = textPtr->exportSelection;
    const char *oldSelBd = textPtr->selBdString;
    if (Qo_ConfigureWidget(interp, textPtr->qowin, configSpecs, argc, argv, (char *)textPtr,
                           flags) != KEL_OK) {
        return KEL_ERROR;
    }
    Qo_SetBackgroundFromBorder(textPtr->qowin, textPtr->border);
    if (textPtr->spacing1 < 0) {
        textPtr->spacing1 = 0;
    }
    if (textPtr->spacing2 < 0) {
        textPtr->spacing2 = 0;
    }
    if (textPtr->spacing3 < 0) {
        textPtr->spacing3 = 0;
    }
    // The array is built anew from the option string on every call. Setting the pointer to NULL
    // matters when the string is now empty: nothing replaces the freed array then, and DestroyText
    // would free it again.
    if (textPtr->tabArrayPtr != NULL) {
        Kel_Free((char *)textPtr->tabArrayPtr);
        textPtr->tabArrayPtr = NULL;
    }
    if (textPtr->tabOptionString != NULL && textPtr->tabOptionString[0] != '\0') {
        textPtr->tabArrayPtr = QoTextGetTabs(interp, textPtr->qowin, textPtr->tabOptionString);
        if (textPtr->tabArrayPtr == NULL) {
            Kel_AddErrorInfo(interp, "\n    (while processing -tabs option)");
            return KEL_ERROR;
        }
    }
    // The widget's select options are really attributes of the "sel" tag. The tag gets the same
    // pointers, not copies, so each of these resources has two holders but may be released only
    // once; DestroyText clears the widget's side for that reason.
    QoTextTag *selPtr = textPtr->selTagPtr;
    selPtr->border = textPtr->selBorder;
    // The width is parsed again only if the string's pointer differs from the one held before this
    // call or from the one in the tag.
    if (textPtr->selBdString != oldSelBd || selPtr->bdString != textPtr->selBdString) {
        selPtr->bdString = textPtr->selBdString;
        if (selPtr->bdString != NULL && selPtr->bdString[0] != '\0') {
            if (Qo_GetPixels(interp, textPtr->qowin, selPtr->bdString, &selPtr->borderWidth) !=
                KEL_OK) {
                return KEL_ERROR;
            }
            if (selPtr->borderWidth < 0) {
                selPtr->borderWidth = 0;
            }
        }
    }
    selPtr->fgColor = textPtr->selFgColorPtr;
    QoTextTagChanged(textPtr, selPtr);
    QoTextRedrawTag(textPtr, NULL, NULL, selPtr, 1);
    // Turning export on for text that is already selected has to claim the X selection at once,
    // because no later tagging may come along to do it. The search covers the whole text, and
    // nothing is claimed if no character carries the tag.
    if (textPtr->exportSelection && !oldExport) {
        QoTextIndex first, last;
        QoTextSearch search;
        QoTextMakeByteIndex(textPtr->tree, 0, 0, &first);
        // The line index equal to QoBTreeNumLines names the position just past the last line of
        // text, so the range runs to the very end.
        QoTextMakeByteIndex(textPtr->tree, QoBTreeNumLines(textPtr->tree), 0, &last);
        QoBTreeStartSearch(&first, &last, selPtr, &search);
        if (QoBTreeCharTagged(&first, selPtr) || QoBTreeNextTag(&search)) {
            QoTextClaimSelection(textPtr);
        }
    }
    // A changed -state, -insertofftime or -insertontime must take effect right away, so the
    // pending timer is dropped and the cycle restarted with the new values. If blinking is no
    // longer wanted, TextBlinkProc returns and no timer remains.
    if (textPtr->flags & QO_TEXT_GOT_FOCUS) {
        if (textPtr->insertBlinkHandler != NULL) {
            Kel_DeleteTimerHandler(textPtr->insertBlinkHandler);
            textPtr->insertBlinkHandler = NULL;
        }
        TextBlinkProc((ClientData)textPtr);
    }
    // Sizes below 1 are raised to 1 before TextWorldChanged computes the requested geometry and
    // grid from them.
    if (textPtr->width < 1) {
        textPtr->width = 1;
    }
    if (textPtr->height < 1) {
        textPtr->height = 1;
    }
    TextWorldChanged((ClientData)textPtr);
    return KEL_OK;
}

// Derives the pixel size to ask for from the font and the options, then lays the text out again.
// It needs a live window and a loaded font.
void TextWorldChanged(ClientData instanceData) {
    QoText *textPtr = (QoText *)instanceData;
    // The digit "0" is the unit for -width. The floor of 1 keeps the unit positive for a font that
    // reports no width.
    textPtr->charWidth = Qo_TextWidth(textPtr->qofont, "0", 1);
    if (textPtr->charWidth <= 0) {
        textPtr->charWidth = 1;
    }
    Qo_FontMetrics fm;
    Qo_GetFontMetrics(textPtr->qofont, &fm);
    // The sums use long long because a large -width times the character width can exceed an int
    // before QoClampWide sees it. For example, 80 characters of 7 pixels with a border of 2, padX
    // 1 and no highlight give 4 + 560 + 2 + 0 = 566.
    long long width = 2LL * textPtr->borderWidth + (long long)textPtr->width * textPtr->charWidth +
                      2LL * textPtr->padX + 2LL * textPtr->highlightWidth;
    // Each line counts with the spacing above and below it but not with spacing2. With a linespace
    // of 15 and no spacing, 24 lines, a border of 2 and padY 1 give 360 + 4 + 2 = 366.
    long long height = ((long long)textPtr->spacing1 + fm.linespace + textPtr->spacing3) *
                           textPtr->height +
                       2LL * textPtr->borderWidth + 2LL * textPtr->padY +
                       2LL * textPtr->highlightWidth;
    Qo_GeometryRequest(textPtr->qowin, QoClampWide(width), QoClampWide(height));
    Qo_SetInternalBorder(textPtr->qowin, textPtr->highlightWidth + textPtr->borderWidth);
    // One of the two calls is made every time, so switching -setgrid off also withdraws a grid set
    // earlier.
    if (textPtr->setGrid) {
        Qo_SetGrid(textPtr->qowin, textPtr->width, textPtr->height, textPtr->charWidth,
                   fm.linespace);
    } else {
        Qo_UnsetGrid(textPtr->qowin);
    }
    QoTextRelayoutWindow(textPtr);
}

// Appends the characters from index1 up to but not including index2, across as many lines as the
// range covers, by walking from segment to segment. The caller's indices are left alone, since the
// walk moves a copy.
void AppendLineToResult(Kel_DString *dsPtr, QoTextIndex *index1Ptr, QoTextIndex *index2Ptr) {
    QoTextIndex index = *index1Ptr;
    while (QoTextIndexCmp(&index, index2Ptr) < 0) {
        int offset;
        QoTextSegment *segPtr = QoTextIndexToSeg(&index, &offset);
        int last = segPtr->size;
        // Only on the last line can the range end inside a segment. The stop is counted from the
        // segment's start: with index at byte 6, offset 2 in its segment, and index2 at byte 9,
        // stop is 9 - 6 + 2 = 5, so bytes 2 to 4 of the segment are copied.
        if (index.linePtr == index2Ptr->linePtr) {
            int stop = index2Ptr->byteIndex - index.byteIndex + offset;
            if (stop < last) {
                last = stop;
            }
        }
        // Other kinds of segment add nothing to the result, but the index still steps over the
        // bytes they take up.
        if (segPtr->typePtr == &qoTextCharType) {
            Kel_DStringAppend(dsPtr, segPtr->body.chars + offset, last - offset);
        }
        QoTextIndexForwBytes(&index, last - offset, &index);
    }
}

// Inserts one string and keeps the view steady. indexPtr may be changed: it ends up at the place
// where the text really went in, and the insert subcommand relies on that when it tags the new
// characters.
void InsertChars(QoText *textPtr, QoTextIndex *indexPtr, const char *string) {
    // A line with no successor is the one past the end of the text, which must stay empty. The
    // insertion moves to the end of the line before it; INT_MAX asks for a byte beyond any line,
    // leaving QoTextMakeByteIndex to settle on the last valid place.
    if (QoBTreeNextLine(indexPtr->linePtr) == NULL) {
        QoTextLine *prevPtr = QoBTreePreviousLine(indexPtr->linePtr);
        QoTextMakeByteIndex(textPtr->tree, QoBTreeLineIndex(prevPtr), INT_MAX, indexPtr);
    }
    int resetView = 0, offset = 0;
    /* Text inserted after the top character leaves the top where it is (the display lines
     * before it keep their breaks), so the view is reset only when the top lies at or after
     * the insertion: finding the start of its display line means laying out the line. */
    if (indexPtr->linePtr == textPtr->topIndex.linePtr &&
        textPtr->topIndex.byteIndex >= indexPtr->byteIndex) {
        resetView = 1;
        offset = textPtr->topIndex.byteIndex;
        // The top character moves along only if the text goes in strictly before it. With the top
        // at byte 10, inserting "abc" at byte 4 gives 13, while inserting at byte 10 leaves 10, so
        // the new text becomes the first thing shown.
        if (offset > indexPtr->byteIndex) {
            offset += (int)strlen(string);
        }
    }
    // The display has to hear of the change before the tree is altered, while the old index still
    // matches the old layout.
    QoTextChanged(textPtr, indexPtr, indexPtr);
    QoBTreeInsertChars(indexPtr, string);
    if (resetView) {
        QoTextIndex newTop;
        QoTextMakeByteIndex(textPtr->tree, QoBTreeLineIndex(indexPtr->linePtr), offset, &newTop);
        QoTextSetYView(textPtr, &newTop, 0);
    }
    // Any edit sets this flag, so that a selection being fetched in pieces can notice that the
    // text changed under it.
    textPtr->abortSelections = 1;
}

// Deletes from index1 up to index2, or a single character if index2String is NULL. An empty or
// reversed range is accepted and does nothing. The work goes in a fixed order: protect the final
// newline, report the change, work out the new top of the view, edit the tree, then set the view.
int DeleteChars(QoText *textPtr, const char *index1String, const char *index2String) {
    QoTextIndex index1, index2;
    if (QoTextGetIndex(textPtr->interp, textPtr, index1String, &index1) != KEL_OK) {
        return KEL_ERROR;
    }
    if (index2String != NULL) {
        if (QoTextGetIndex(textPtr->interp, textPtr, index2String, &index2) != KEL_OK) {
            return KEL_ERROR;
        }
    } else {
        QoTextIndexForwChars(&index1, 1, &index2);
    }
    if (QoTextIndexCmp(&index1, &index2) >= 0) {
        return KEL_OK;
    }
    // Line numbers are noted before the deletion because the top of the view has to be rebuilt
    // afterwards from numbers, when lines from the range may no longer exist.
    int line1 = QoBTreeLineIndex(index1.linePtr);
    int line2 = QoBTreeLineIndex(index2.linePtr);
    // The range reaches past the final newline, which must survive. index2 steps back onto it. If
    // the range began at the start of a line, index1 steps back too and takes the previous line's
    // newline instead, so deleting the whole last line does not leave an empty one behind. The
    // first line has no earlier newline to take.
    if (line2 == QoBTreeNumLines(textPtr->tree)) {
        QoTextIndex oldIndex2 = index2;
        QoTextIndexBackChars(&oldIndex2, 1, &index2);
        line2--;
        if (index1.byteIndex == 0 && line1 != 0) {
            QoTextIndexBackChars(&index1, 1, &index1);
            line1--;
        }
        int numTags;
        // The final newline stays, but it was asked to be deleted, so it loses its tags as if it
        // were a fresh one.
        QoTextTag **arrayPtr = QoBTreeGetTags(&index2, &numTags);
        for (int i = 0; i < numTags; i++) {
            /* The newline's look changes even when nothing else is deleted. */
            if (arrayPtr[i]->affectsDisplay) {
                QoTextRedrawTag(textPtr, &index2, &oldIndex2, arrayPtr[i], 1);
            }
            QoBTreeTag(&index2, &oldIndex2, arrayPtr[i], 0);
        }
        if (arrayPtr != NULL) {
            Kel_Free((char *)arrayPtr);
        }
        // Happens when the final newline was the only thing in the range: index2 has moved back to
        // index1 and no text is left to delete.
        if (QoTextIndexCmp(&index1, &index2) >= 0) {
            textPtr->abortSelections = 1;
            return KEL_OK;
        }
    }
    // Reported while the tree still holds the old text, as in InsertChars.
    QoTextChanged(textPtr, &index1, &index2);
    int resetView = 0, resetByte = 0, resetLine = 0;
    if (QoTextIndexCmp(&index2, &textPtr->topIndex) >= 0) {
        // The range covers the top character, so the start of the range becomes the new top.
        if (QoTextIndexCmp(&index1, &textPtr->topIndex) <= 0) {
            resetView = 1;
            resetLine = line1;
            resetByte = index1.byteIndex;
        } else if (index1.linePtr == textPtr->topIndex.linePtr) {
            // The deletion starts after the top on the same line. The top byte stays the same, but
            // the line's contents change, so the view is set again.
            resetView = 1;
            resetLine = line1;
            resetByte = textPtr->topIndex.byteIndex;
        }
    } else if (index2.linePtr == textPtr->topIndex.linePtr) {
        resetView = 1;
        resetLine = line2;
        resetByte = textPtr->topIndex.byteIndex;
        if (index1.linePtr != index2.linePtr) {
            resetByte -= index2.byteIndex;
        } else {
            // The top character slides left by the number of bytes removed before it. With the top
            // at byte 20, deleting bytes 5 to 8 on the same line gives 20 - 3 = 17.
            resetByte -= index2.byteIndex - index1.byteIndex;
        }
    }
    QoBTreeDeleteChars(&index1, &index2);
    if (resetView) {
        QoTextIndex newTop;
        if (resetLine != line1 && index1.linePtr != NULL) {
            resetLine = line1;
        }
        QoTextMakeByteIndex(textPtr->tree, resetLine, resetByte, &newTop);
        QoTextSetYView(textPtr, &newTop, 0);
    }
    textPtr->abortSelections = 1;
    // Left until the tree and the view are settled, since destroying windows can set off other
    // handlers.
    QoTextDestroyQueuedWindows(textPtr);
    return KEL_OK;
}

// A subcommand's full name and the fewest characters by which it may be abbreviated.
struct SubCommand {
    const char *name;
    size_t minLength;
};

// The minimum lengths settle which name an abbreviation means, so a new entry must be checked
// against all that share its first letters. "d" gives dump, "dl" gives dlineinfo, "de" is
// rejected, and "del" gives delete.
const SubCommand subCommands[] = {
    {"bbox", 1},   {"cget", 2},  {"compare", 3}, {"configure", 3}, {"debug", 3},
    {"delete", 3}, {"dlineinfo", 2}, {"get", 1}, {"index", 3},     {"insert", 3},
    {"dump", 1},   {"image", 1}, {"mark", 1},    {"scan", 2},      {"search", 3},
    {"see", 3},    {"tag", 1},   {"window", 1},  {"xview", 1},     {"yview", 2},
};

// Checks the arguments and runs one subcommand. Once the record is preserved, every way out must
// go through the done label, or the matching release is missed and the record can never be freed.
int TextWidgetCmd(ClientData clientData, Kel_Interp *interp, int argc, const char **argv) {
    QoText *textPtr = (QoText *)clientData;
    if (argc < 2) {
        QoTextWrongArgs(interp, argv[0], " option ?arg arg ...?");
        return KEL_ERROR;
    }
    size_t length = strlen(argv[1]);
    int which = -1;
    for (int i = 0; i < (int)(sizeof(subCommands) / sizeof(subCommands[0])); i++) {
        // The length test also rejects an empty word, for which strncmp over 0 characters would
        // match the first entry. A word longer than a name fails as well, because the comparison
        // then reaches the name's terminator.
        if (length >= subCommands[i].minLength &&
            strncmp(argv[1], subCommands[i].name, length) == 0) {
            which = i;
            break;
        }
    }
    if (which < 0) {
        Kel_AppendResult(interp, "bad option \"", argv[1],
                         "\": must be bbox, cget, compare, configure, debug, delete, ",
                         "dlineinfo, dump, get, image, index, insert, mark, scan, search, ",
                         "see, tag, window, xview, or yview", (char *)NULL);
        return KEL_ERROR;
    }
    // From here on the full name from the table is compared, so abbreviations need no further
    // care.
    const char *name = subCommands[which].name;
    int result = KEL_OK;
    // A subcommand may run scripts or handlers that destroy the widget. This keeps the record in
    // memory until the release at the end.
    Kel_Preserve((ClientData)textPtr);
    QoTextIndex index1, index2;
    if (strcmp(name, "bbox") == 0) {
        if (argc != 3) {
            QoTextWrongArgs(interp, argv[0], " bbox index");
            result = KEL_ERROR;
            goto done;
        }
        if (QoTextGetIndex(interp, textPtr, argv[2], &index1) != KEL_OK) {
            result = KEL_ERROR;
            goto done;
        }
        int x, y, w, h;
        // For a character that is not on the screen the result stays empty and the command still
        // succeeds; dlineinfo does the same.
        if (QoTextCharBbox(textPtr, &index1, &x, &y, &w, &h) == 0) {
            char buffer[100];
            sprintf(buffer, "%d %d %d %d", x, y, w, h);
            Kel_SetResult(interp, buffer, KEL_VOLATILE);
        }
    } else if (strcmp(name, "cget") == 0) {
        if (argc != 3) {
            QoTextWrongArgs(interp, argv[0], " cget option");
            result = KEL_ERROR;
            goto done;
        }
        result = Qo_ConfigureValue(interp, textPtr->qowin, configSpecs, (char *)textPtr, argv[2], 0);
    } else if (strcmp(name, "compare") == 0) {
        if (argc != 5) {
            QoTextWrongArgs(interp, argv[0], " compare index1 op index2");
            result = KEL_ERROR;
            goto done;
        }
        if (QoTextGetIndex(interp, textPtr, argv[2], &index1) != KEL_OK ||
            QoTextGetIndex(interp, textPtr, argv[4], &index2) != KEL_OK) {
            result = KEL_ERROR;
            goto done;
        }
        int relation = QoTextIndexCmp(&index1, &index2);
        const char *op = argv[3];
        int value;
        if (op[0] == '<' && op[1] == '\0') {
            value = relation < 0;
        } else if (op[0] == '<' && op[1] == '=' && op[2] == '\0') {
            value = relation <= 0;
        } else if (op[0] == '=' && op[1] == '=' && op[2] == '\0') {
            value = relation == 0;
        } else if (op[0] == '>' && op[1] == '=' && op[2] == '\0') {
            value = relation >= 0;
        } else if (op[0] == '>' && op[1] == '\0') {
            value = relation > 0;
        } else if (op[0] == '!' && op[1] == '=' && op[2] == '\0') {
            value = relation != 0;
        } else {
            Kel_AppendResult(interp, "bad comparison operator \"", op,
                             "\": must be <, <=, ==, >=, >, or !=", (char *)NULL);
            result = KEL_ERROR;
            goto done;
        }
        Kel_SetResult(interp, (char *)(value ? "1" : "0"), KEL_STATIC);
    } else if (strcmp(name, "configure") == 0) {
        if (argc == 2) {
            result = Qo_ConfigureInfo(interp, textPtr->qowin, configSpecs, (char *)textPtr, NULL, 0);
        } else if (argc == 3) {
            result = Qo_ConfigureInfo(interp, textPtr->qowin, configSpecs, (char *)textPtr,
                                      argv[2], 0);
        } else {
            result = ConfigureText(interp, textPtr, argc - 2, argv + 2, QO_CONFIG_ARGV_ONLY);
        }
    } else if (strcmp(name, "debug") == 0) {
        if (argc > 3) {
            QoTextWrongArgs(interp, argv[0], " debug boolean");
            result = KEL_ERROR;
            goto done;
        }
        if (argc == 2) {
            Kel_SetResult(interp, (char *)(qoBTreeDebug ? "1" : "0"), KEL_STATIC);
        } else {
            // Parsed straight into qoBTreeDebug, and copied to qoTextDebug only once the value
            // proved to be a boolean.
            if (Kel_GetBoolean(interp, argv[2], &qoBTreeDebug) != KEL_OK) {
                result = KEL_ERROR;
                goto done;
            }
            qoTextDebug = qoBTreeDebug;
        }
    } else if (strcmp(name, "delete") == 0) {
        if (argc < 3 || argc > 4) {
            QoTextWrongArgs(interp, argv[0], " delete index1 ?index2?");
            result = KEL_ERROR;
            goto done;
        }
        // When the widget is not in the normal state this succeeds without effect, and the indices
        // are not even parsed. The insert subcommand parses its index first, so there a bad index
        // is an error in either state.
        if (textPtr->state == QO_STATE_NORMAL) {
            result = DeleteChars(textPtr, argv[2], argc == 4 ? argv[3] : NULL);
        }
    } else if (strcmp(name, "dlineinfo") == 0) {
        if (argc != 3) {
            QoTextWrongArgs(interp, argv[0], " dlineinfo index");
            result = KEL_ERROR;
            goto done;
        }
        if (QoTextGetIndex(interp, textPtr, argv[2], &index1) != KEL_OK) {
            result = KEL_ERROR;
            goto done;
        }
        int x, y, w, h, b;
        if (QoTextDLineInfo(textPtr, &index1, &x, &y, &w, &h, &b) == 0) {
            char buffer[120];
            sprintf(buffer, "%d %d %d %d %d", x, y, w, h, b);
            Kel_SetResult(interp, buffer, KEL_VOLATILE);
        }
    } else if (strcmp(name, "get") == 0) {
        if (argc < 3 || argc > 4) {
            QoTextWrongArgs(interp, argv[0], " get index1 ?index2?");
            result = KEL_ERROR;
            goto done;
        }
        if (QoTextGetIndex(interp, textPtr, argv[2], &index1) != KEL_OK) {
            result = KEL_ERROR;
            goto done;
        }
        // Without a second index the range is one character, as in DeleteChars.
        if (argc == 3) {
            QoTextIndexForwChars(&index1, 1, &index2);
        } else if (QoTextGetIndex(interp, textPtr, argv[3], &index2) != KEL_OK) {
            result = KEL_ERROR;
            goto done;
        }
        if (QoTextIndexCmp(&index1, &index2) >= 0) {
            goto done;
        }
        Kel_DString ds;
        Kel_DStringInit(&ds);
        AppendLineToResult(&ds, &index1, &index2);
        Kel_DStringResult(interp, &ds);
    } else if (strcmp(name, "index") == 0) {
        if (argc != 3) {
            QoTextWrongArgs(interp, argv[0], " index index");
            result = KEL_ERROR;
            goto done;
        }
        if (QoTextGetIndex(interp, textPtr, argv[2], &index1) != KEL_OK) {
            result = KEL_ERROR;
            goto done;
        }
        char buffer[QO_TEXT_INDEX_SPACE];
        QoTextPrintIndex(&index1, buffer);
        Kel_SetResult(interp, buffer, KEL_VOLATILE);
    } else if (strcmp(name, "insert") == 0) {
        if (argc < 4) {
            QoTextWrongArgs(interp, argv[0], " insert index chars ?tagList chars tagList ...?");
            result = KEL_ERROR;
            goto done;
        }
        if (QoTextGetIndex(interp, textPtr, argv[2], &index1) != KEL_OK) {
            result = KEL_ERROR;
            goto done;
        }
        if (textPtr->state != QO_STATE_NORMAL) {
            goto done;
        }
        // Arguments come in pairs of text and tag list, and the last list may be missing. Text
        // without a list keeps the tags that the tree gave it on insertion.
        for (int j = 3; j < argc; j += 2) {
            InsertChars(textPtr, &index1, argv[j]);
            if (argc > j + 1) {
                QoTextIndexForwBytes(&index1, (int)strlen(argv[j]), &index2);
                int numTags;
                // The new characters went in together, so the tags on the first one stand for them
                // all. These are removed first, because an explicit list, even an empty one, means
                // exactly those tags.
                QoTextTag **oldTags = QoBTreeGetTags(&index1, &numTags);
                for (int i = 0; i < numTags; i++) {
                    QoBTreeTag(&index1, &index2, oldTags[i], 0);
                }
                if (oldTags != NULL) {
                    Kel_Free((char *)oldTags);
                }
                int numNames;
                char **names;
                if (Kel_SplitList(interp, argv[j + 1], &numNames, &names) != KEL_OK) {
                    result = KEL_ERROR;
                    goto done;
                }
                for (int i = 0; i < numNames; i++) {
                    QoTextTag *tagPtr = QoTextCreateTag(textPtr, names[i]);
                    QoBTreeTag(&index1, &index2, tagPtr, 1);
                    // Claims the X selection only when it is not held already, so repeated tagging
                    // with "sel" does not claim it again.
                    if (tagPtr == textPtr->selTagPtr && textPtr->exportSelection &&
                        !(textPtr->flags & QO_TEXT_GOT_SELECTION)) {
                        QoTextClaimSelection(textPtr);
                    }
                    QoTextRedrawTag(textPtr, &index1, &index2, tagPtr, 1);
                }
                Kel_Free((char *)names);
                // The next text goes in right behind this one. With "ab" and "cd" at byte 0, the
                // first covers bytes 0 and 1, and the second starts at byte 2.
                index1 = index2;
            }
        }
    } else if (strcmp(name, "dump") == 0) {
        result = QoTextDumpCmd(textPtr, interp, argc, argv);
    } else if (strcmp(name, "image") == 0) {
        result = QoTextImageCmd(textPtr, interp, argc, argv);
    } else if (strcmp(name, "mark") == 0) {
        result = QoTextMarkCmd(textPtr, interp, argc, argv);
    } else if (strcmp(name, "scan") == 0) {
        result = QoTextScanCmd(textPtr, interp, argc, argv);
    } else if (strcmp(name, "search") == 0) {
        result = QoTextSearchCmd(textPtr, interp, argc, argv);
    } else if (strcmp(name, "see") == 0) {
        result = QoTextSeeCmd(textPtr, interp, argc, argv);
    } else if (strcmp(name, "tag") == 0) {
        result = QoTextTagCmd(textPtr, interp, argc, argv);
    } else if (strcmp(name, "window") == 0) {
        result = QoTextWindowCmd(textPtr, interp, argc, argv);
    } else if (strcmp(name, "xview") == 0) {
        result = QoTextXviewCmd(textPtr, interp, argc, argv);
    } else {
        result = QoTextYviewCmd(textPtr, interp, argc, argv);
    }
done:
    Kel_Release((ClientData)textPtr);
    return result;
}

} // namespace

extern "C" {

// Nothing is put between argv0 and usage, so usage must start with its own space.
void QoTextWrongArgs(Kel_Interp *interp, const char *argv0, const char *usage) {
    Kel_AppendResult(interp, "wrong # args: should be \"", argv0, usage, "\"", (char *)NULL);
}

// Gives other sources the same insertion as the insert subcommand. The widget's state is not
// tested here, so a caller that must respect a disabled widget has to test it, and indexPtr may be
// moved as InsertChars describes.
void QoTextInsertCharsAt(QoText *textPtr, QoTextIndex *indexPtr, const char *string) {
    InsertChars(textPtr, indexPtr, string);
}

// The flag is set after the ownership call, so it ends up set even if QoTextLostSelection runs
// during that call.
void QoTextClaimSelection(QoText *textPtr) {
    if (textPtr->qowin != NULL) {
        Qo_OwnSelection(textPtr->qowin, XA_PRIMARY, QoTextLostSelection, (ClientData)textPtr);
    }
    textPtr->flags |= QO_TEXT_GOT_SELECTION;
}

// Only ownership is given up. The "sel" tag stays on its characters, and with the flag clear the
// next insertion tagged "sel" claims the selection again.
void QoTextLostSelection(ClientData clientData) {
    QoText *textPtr = (QoText *)clientData;
    textPtr->flags &= ~QO_TEXT_GOT_SELECTION;
}

// Creates the window, the record and the widget command, then hands the options to ConfigureText.
// The setup order matters: the tree comes before any index, and the "sel" tag and the marks come
// before configuration and events, which use them without checking.
int Qo_TextCmd(ClientData clientData, Kel_Interp *interp, int argc, const char **argv) {
    Qo_Window mainWin = (Qo_Window)clientData;
    if (argc < 2) {
        QoTextWrongArgs(interp, argv[0], " pathName ?options?");
        return KEL_ERROR;
    }
    Qo_Window qowin = Qo_CreateWindowFromPath(interp, mainWin, argv[1], NULL);
    if (qowin == NULL) {
        return KEL_ERROR;
    }
    QoText *textPtr = (QoText *)Kel_Alloc(sizeof(QoText));
    // Starting from zeros gives NULL pointers and clear flags, which DestroyText and ConfigureText
    // rely on to tell what has been allocated.
    memset(textPtr, 0, sizeof(QoText));
    textPtr->qowin = qowin;
    textPtr->display = Qo_Display(qowin);
    textPtr->interp = interp;
    textPtr->widgetCmd = Kel_CreateCommand(interp, Qo_PathName(qowin), TextWidgetCmd,
                                           (ClientData)textPtr, TextCmdDeletedProc);
    textPtr->tree = QoBTreeCreate(textPtr);
    Kel_InitHashTable(&textPtr->tagTable, KEL_STRING_KEYS);
    Kel_InitHashTable(&textPtr->markTable, KEL_STRING_KEYS);
    Kel_InitHashTable(&textPtr->windowTable, KEL_STRING_KEYS);
    Kel_InitHashTable(&textPtr->imageTable, KEL_STRING_KEYS);
    textPtr->state = QO_STATE_NORMAL;
    textPtr->relief = QO_RELIEF_FLAT;
    textPtr->cursor = None;
    textPtr->charWidth = 1;
    textPtr->wrapMode = QO_TEXT_WRAPMODE_CHAR;
    // The starting size is recorded so that a first ConfigureNotify with the same size causes no
    // new layout.
    textPtr->prevWidth = Qo_Width(qowin);
    textPtr->prevHeight = Qo_Height(qowin);
    QoTextCreateDInfo(textPtr);
    QoTextMakeByteIndex(textPtr->tree, 0, 0, &textPtr->topIndex);
    // Set before ConfigureText so that the old value it saves is already true; the search for
    // selected text is then skipped for a new widget, which has none.
    textPtr->exportSelection = 1;
    textPtr->pickEvent.type = LeaveNotify;
    textPtr->selTagPtr = QoTextCreateTag(textPtr, "sel");
    textPtr->selTagPtr->reliefString = (char *)Kel_Alloc(5);
    strcpy(textPtr->selTagPtr->reliefString, "flat");
    textPtr->selTagPtr->relief = QO_RELIEF_RAISED;
    QoTextIndex start;
    QoTextMakeByteIndex(textPtr->tree, 0, 0, &start);
    textPtr->currentMarkPtr = QoTextSetMark(textPtr, "current", &start);
    // Focus and blink handling turn this mark into an index without testing for NULL, so it has to
    // exist before the event handler is installed.
    textPtr->insertMarkPtr = QoTextSetMark(textPtr, "insert", &start);
    Qo_SetClass(qowin, "Text");
    QoSetClassProcs(qowin, &textClass, (ClientData)textPtr);
    // Must be in place before ConfigureText, because the failure path below depends on this
    // handler to clean up.
    Qo_CreateEventHandler(qowin, ExposureMask | StructureNotifyMask | FocusChangeMask,
                          TextEventProc, (ClientData)textPtr);
    Qo_CreateEventHandler(qowin,
                          KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                              EnterWindowMask | LeaveWindowMask | PointerMotionMask |
                              VirtualEventMask,
                          QoTextBindProc, (ClientData)textPtr);
    Qo_CreateSelHandler(qowin, XA_PRIMARY, XA_STRING, QoTextFetchSelection, (ClientData)textPtr,
                        XA_STRING);
    if (ConfigureText(interp, textPtr, argc - 2, argv + 2, 0) != KEL_OK) {
        // Destroying the window is the whole cleanup: DestroyNotify makes TextEventProc delete the
        // command and schedule the record to be freed. Freeing textPtr here as well would release
        // it twice.
        Qo_DestroyWindow(textPtr->qowin);
        return KEL_ERROR;
    }
    // The path name is also the name of the new widget command, so a script can use the result
    // directly to call the widget.
    Kel_SetResult(interp, (char *)Qo_PathName(textPtr->qowin), KEL_VOLATILE);
    return KEL_OK;
}

} // extern "C"
