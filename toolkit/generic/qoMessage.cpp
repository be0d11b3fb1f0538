/* The message widget: a multi-line text wrapped to a fixed width or to the line length that
 * gives the box a requested aspect ratio, configured through the string-based specs. */
#include "qoButton.h"

#include <cstring>

namespace {

// Keeps one record per message window and ties together the window, its widget command and an
// optional traced variable. Creation and the configure option both go through ConfigureMessage,
// which settles the text; MessageWorldChanged then renews the GC, ComputeMessageGeometry rebuilds
// the layout, and ScheduleRedraw queues DisplayMessage for idle time. A write to the traced
// variable joins that path at the geometry step. Destroying the window deletes the command and the
// reverse, with qowin set to NULL first so that the two do not call each other in a circle.
// DestroyMessage frees the record once no running call holds it.
typedef struct QoMessage {
    Qo_Window qowin;
    Display *display;
    Kel_Interp *interp;
    Kel_Command widgetCmd;
    // Heap copy owned by the record. SetString replaces it, and numChars must be recounted after
    // each change because the layout is built from both.
    char *string;
    int numChars;
    char *textVarName;
    Qo_3DBorder border;
    int borderWidth;
    int relief;
    int highlightWidth;
    XColor *highlightBgColorPtr;
    XColor *highlightColorPtr;
    Qo_Font qofont;
    XColor *fgColorPtr;
    // A negative padX or a padY of -1 asks for padding derived from the font. MessageWorldChanged
    // stores the derived value here, so a later call finds a settled number and keeps it.
    int padX, padY;
    // A value above zero fixes the line length and switches off the aspect search; otherwise
    // aspect decides.
    int width;
    int aspect;
    // Size of the laid-out text alone, without padding or borders, kept so that DisplayMessage can
    // anchor it.
    int msgWidth, msgHeight;
    Qo_Anchor anchor;
    Qo_Justify justify;
    GC textGC;
    Qo_TextLayout textLayout;
    Qo_Cursor cursor;
    char *takeFocus;
    int flags;
} QoMessage;

// Set while a DisplayMessage idle call is queued. It keeps a second call from being queued and
// tells the destroy path that there is one to cancel.
#define REDRAW_PENDING 1
#define GOT_FOCUS 4

#define OFF(field) ((int)offsetof(QoMessage, field))

// The table drives setting, querying and freeing of the options, so each offset must name a field
// of the type its entry declares. The two -background entries share one field and differ in their
// colour and mono flags.
Qo_ConfigSpec configSpecs[] = {
    {QO_CONFIG_ANCHOR, "-anchor", "anchor", "Anchor", "center", OFF(anchor), 0, NULL},
    {QO_CONFIG_INT, "-aspect", "aspect", "Aspect", "150", OFF(aspect), 0, NULL},
    {QO_CONFIG_BORDER, "-background", "background", "Background", "SystemButtonFace",
     OFF(border), QO_CONFIG_COLOR_ONLY, NULL},
    {QO_CONFIG_BORDER, "-background", "background", "Background", "White", OFF(border),
     QO_CONFIG_MONO_ONLY, NULL},
    {QO_CONFIG_SYNONYM, "-bd", "borderWidth", NULL, NULL, 0, 0, NULL},
    {QO_CONFIG_SYNONYM, "-bg", "background", NULL, NULL, 0, 0, NULL},
    {QO_CONFIG_PIXELS, "-borderwidth", "borderWidth", "BorderWidth", "2", OFF(borderWidth), 0,
     NULL},
    {QO_CONFIG_ACTIVE_CURSOR, "-cursor", "cursor", "Cursor", "", OFF(cursor),
     QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_SYNONYM, "-fg", "foreground", NULL, NULL, 0, 0, NULL},
    {QO_CONFIG_FONT, "-font", "font", "Font", "WarpSans 9 normal", OFF(qofont), 0, NULL},
    {QO_CONFIG_COLOR, "-foreground", "foreground", "Foreground", "SystemButtonText",
     OFF(fgColorPtr), 0, NULL},
    {QO_CONFIG_COLOR, "-highlightbackground", "highlightBackground", "HighlightBackground",
     "SystemButtonFace", OFF(highlightBgColorPtr), 0, NULL},
    {QO_CONFIG_COLOR, "-highlightcolor", "highlightColor", "HighlightColor",
     "SystemWindowFrame", OFF(highlightColorPtr), 0, NULL},
    {QO_CONFIG_PIXELS, "-highlightthickness", "highlightThickness", "HighlightThickness", "0",
     OFF(highlightWidth), 0, NULL},
    {QO_CONFIG_JUSTIFY, "-justify", "justify", "Justify", "left", OFF(justify), 0, NULL},
    {QO_CONFIG_PIXELS, "-padx", "padX", "Pad", "-1", OFF(padX), 0, NULL},
    {QO_CONFIG_PIXELS, "-pady", "padY", "Pad", "-1", OFF(padY), 0, NULL},
    {QO_CONFIG_RELIEF, "-relief", "relief", "Relief", "flat", OFF(relief), 0, NULL},
    {QO_CONFIG_STRING, "-takefocus", "takeFocus", "TakeFocus", "0", OFF(takeFocus),
     QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_STRING, "-text", "text", "Text", "", OFF(string), 0, NULL},
    {QO_CONFIG_STRING, "-textvariable", "textVariable", "Variable", "", OFF(textVarName),
     QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_PIXELS, "-width", "width", "Width", "0", OFF(width), 0, NULL},
    {QO_CONFIG_END, NULL, NULL, NULL, NULL, 0, 0, NULL},
};

#undef OFF

// Tracing and untracing use this one mask, so that an untrace call describes the same trace that
// was set.
const int traceFlags = KEL_GLOBAL_ONLY | KEL_TRACE_WRITES | KEL_TRACE_UNSETS;

void DisplayMessage(ClientData clientData);
void MessageWorldChanged(ClientData instanceData);
const char *MessageTextVarProc(ClientData clientData, Kel_Interp *interp, const char *name1,
                               const char *name2, int flags);

// Registered with the window at creation, so that MessageWorldChanged can also be reached from
// outside a configure call.
QoClassProcs messageClass = {NULL, MessageWorldChanged, NULL};

// Merges requests: several changes before the next idle moment lead to one redraw. Nothing is
// queued for a window that is gone or unmapped.
void ScheduleRedraw(QoMessage *msgPtr) {
    if (msgPtr->qowin != NULL && Qo_IsMapped(msgPtr->qowin) &&
        !(msgPtr->flags & REDRAW_PENDING)) {
        Kel_DoWhenIdle(DisplayMessage, (ClientData)msgPtr);
        msgPtr->flags |= REDRAW_PENDING;
    }
}

void SetString(QoMessage *msgPtr, const char *value) {
    size_t length = strlen(value);
    // The copy is made before the old string is freed, so value may point into the old string. The
    // extra byte carries the terminator.
    char *copy = Kel_Alloc((unsigned int)length + 1);
    memcpy(copy, value, length + 1);
    Kel_Free(msgPtr->string);
    msgPtr->string = copy;
}

// Finds the line length by a halving search: lay out the text, compare the box's ratio with the
// aspect, then move the length by a step that shrinks each time. The chosen layout stays in the
// record for DisplayMessage.
void ComputeMessageGeometry(QoMessage *msgPtr) {
    if (msgPtr->textLayout != NULL) {
        Qo_FreeTextLayout(msgPtr->textLayout);
        msgPtr->textLayout = NULL;
    }
    int inset = msgPtr->borderWidth + msgPtr->highlightWidth;
    // The accepted band is a tenth of the aspect on either side, but at least 5. An aspect of 150
    // gives 15, so ratios from 135 to 165 pass; an aspect of 20 would give 2 and is raised to 5.
    int tol = msgPtr->aspect / 10;
    if (tol < 5) {
        tol = 5;
    }
    int length, step;
    if (msgPtr->width > 0) {
        length = msgPtr->width;
        // A zero step ends the loop after its first layout, so the fixed width is used as it is.
        step = 0;
    } else {
        int screenWidth = WidthOfScreen(Qo_Screen(msgPtr->qowin));
        // The search starts at half the screen with a quarter as its step. On a screen 1920 wide
        // that is 960 and 480; the steps then run 240, 120, 60, 30, 15, 7, 3 and 1, so at most
        // nine layouts are made.
        length = screenWidth / 2;
        step = screenWidth / 4;
    }
    int width, height, boxWidth, boxHeight;
    while (true) {
        msgPtr->textLayout = Qo_ComputeTextLayout(msgPtr->qofont, msgPtr->string, msgPtr->numChars,
                                                  length, msgPtr->justify, 0, &width, &height);
        // Inset and padding count on both sides, because the aspect applies to the whole box and
        // not to the text alone.
        boxWidth = width + 2 * (inset + msgPtr->padX);
        boxHeight = height + 2 * (inset + msgPtr->padY);
        // Checked before the ratio, so the last layout is accepted even when it misses the band.
        // This bounds the loop for texts that cannot reach the aspect, such as a single short
        // word.
        if (step < 3) {
            break;
        }
        /* A very negative -pady can leave no height: the ratio takes it as one pixel. */
        int ratio = 100 * boxWidth / (boxHeight >= 1 ? boxHeight : 1);
        // The ratio is width as a percentage of height: a box of 300 by 200 gives 150. Too low
        // means narrow and tall, so the lines get longer; too high means the opposite.
        if (ratio < msgPtr->aspect - tol) {
            length += step;
        } else if (ratio > msgPtr->aspect + tol) {
            length -= step;
        } else {
            break;
        }
        // Only a rejected layout gets here. Both exits leave the loop earlier and so keep theirs.
        Qo_FreeTextLayout(msgPtr->textLayout);
        msgPtr->textLayout = NULL;
        step /= 2;
    }
    msgPtr->msgWidth = width;
    msgPtr->msgHeight = height;
    Qo_GeometryRequest(msgPtr->qowin, boxWidth, boxHeight);
    Qo_SetInternalBorder(msgPtr->qowin, inset);
}

// Rebuilds what depends on font and colours. The font and foreground must already be set in the
// record, so this runs only after the options have been configured.
void MessageWorldChanged(ClientData instanceData) {
    QoMessage *msgPtr = (QoMessage *)instanceData;
    if (msgPtr->border != NULL) {
        Qo_SetBackgroundFromBorder(msgPtr->qowin, msgPtr->border);
    }
    XGCValues gcValues;
    gcValues.font = Qo_FontId(msgPtr->qofont);
    gcValues.foreground = msgPtr->fgColorPtr->pixel;
    // The new GC is obtained before the old one is released, and textGC is switched over last.
    GC gc = Qo_GetGC(msgPtr->qowin, GCForeground | GCFont, &gcValues);
    if (msgPtr->textGC != None) {
        Qo_FreeGC(msgPtr->display, msgPtr->textGC);
    }
    msgPtr->textGC = gc;
    Qo_FontMetrics fm;
    Qo_GetFontMetrics(msgPtr->qofont, &fm);
    // Any negative padX is replaced, but only -1 is for padY; another negative padY stays and
    // shrinks the box. With a font ascent of 12 the derived values are 6 and 3.
    if (msgPtr->padX < 0) {
        msgPtr->padX = fm.ascent / 2;
    }
    if (msgPtr->padY == -1) {
        msgPtr->padY = fm.ascent / 4;
    }
    // Comes after the padding is settled, since the box size and the aspect search include it.
    ComputeMessageGeometry(msgPtr);
    ScheduleRedraw(msgPtr);
}

// Applies options and then brings the text, its trace and the geometry into line with them. The
// trace is taken off for the duration, as the options may change the variable's name.
int ConfigureMessage(Kel_Interp *interp, QoMessage *msgPtr, int argc, const char **argv,
                     int flags) {
    // Must happen while the record still holds the old name; afterwards the old trace could no
    // longer be named.
    if (msgPtr->textVarName != NULL) {
        Kel_UntraceVar(interp, msgPtr->textVarName, traceFlags, MessageTextVarProc,
                       (ClientData)msgPtr);
    }
    if (Qo_ConfigureWidget(interp, msgPtr->qowin, configSpecs, argc, argv, (char *)msgPtr,
                           flags) != KEL_OK) {
        // On failure the trace goes back on whatever name the record now holds, so the widget
        // keeps following its variable.
        if (msgPtr->textVarName != NULL) {
            Kel_TraceVar(interp, msgPtr->textVarName, traceFlags, MessageTextVarProc,
                         (ClientData)msgPtr);
        }
        return KEL_ERROR;
    }
    // An existing variable wins over -text; a missing one is created from the current text. The
    // trace is set last, so that this write does not call MessageTextVarProc.
    if (msgPtr->textVarName != NULL) {
        const char *value = Kel_GetVar(interp, msgPtr->textVarName, KEL_GLOBAL_ONLY);
        if (value != NULL) {
            SetString(msgPtr, value);
        } else {
            Kel_SetVar(interp, msgPtr->textVarName, msgPtr->string, KEL_GLOBAL_ONLY);
        }
        Kel_TraceVar(interp, msgPtr->textVarName, traceFlags, MessageTextVarProc,
                     (ClientData)msgPtr);
    }
    // Recounted here because either -text or the variable may have replaced the string. The count
    // is in characters, not bytes.
    msgPtr->numChars = Kel_NumUtfChars(msgPtr->string, -1);
    if (msgPtr->highlightWidth < 0) {
        msgPtr->highlightWidth = 0;
    }
    MessageWorldChanged((ClientData)msgPtr);
    return KEL_OK;
}

// Runs as an idle call. The pending flag is cleared before the early return, or an unmapped window
// could not have a redraw queued again later.
void DisplayMessage(ClientData clientData) {
    QoMessage *msgPtr = (QoMessage *)clientData;
    Qo_Window qowin = msgPtr->qowin;
    msgPtr->flags &= ~REDRAW_PENDING;
    if (qowin == NULL || !Qo_IsMapped(qowin)) {
        return;
    }
    // The fill starts inside the highlight ring, and inside the border too when one is drawn. With
    // a flat relief no border is drawn, so the fill covers that strip as well.
    int b = msgPtr->highlightWidth;
    if (msgPtr->relief != QO_RELIEF_FLAT) {
        b += msgPtr->borderWidth;
    }
    if (msgPtr->border != NULL) {
        Qo_Fill3DRectangle(qowin, Qo_WindowId(qowin), msgPtr->border, b, b,
                           Qo_Width(qowin) - 2 * b, Qo_Height(qowin) - 2 * b, 0,
                           QO_RELIEF_FLAT);
    }
    int x, y;
    QoComputeAnchor(msgPtr->anchor, qowin, msgPtr->padX, msgPtr->padY, msgPtr->msgWidth,
                    msgPtr->msgHeight, &x, &y);
    Qo_DrawTextLayout(Qo_Display(qowin), Qo_WindowId(qowin), msgPtr->textGC, msgPtr->textLayout,
                      x, y, 0, -1);
    // Drawn after the text, so that text reaching past the inner area is covered by the border.
    if (msgPtr->relief != QO_RELIEF_FLAT && msgPtr->border != NULL) {
        int h = msgPtr->highlightWidth;
        Qo_Draw3DRectangle(qowin, Qo_WindowId(qowin), msgPtr->border, h, h,
                           Qo_Width(qowin) - 2 * h, Qo_Height(qowin) - 2 * h,
                           msgPtr->borderWidth, msgPtr->relief);
    }
    // The ring takes the highlight colour with focus and the highlight background without it, so
    // losing focus paints over the coloured ring.
    if (msgPtr->highlightWidth != 0) {
        GC fgGC = Qo_GCForColor((msgPtr->flags & GOT_FOCUS) ? msgPtr->highlightColorPtr
                                                             : msgPtr->highlightBgColorPtr,
                                Qo_WindowId(qowin));
        GC bgGC = Qo_GCForColor(msgPtr->highlightBgColorPtr, Qo_WindowId(qowin));
        QopDrawHighlightBorder(qowin, fgGC, bgGC, msgPtr->highlightWidth, Qo_WindowId(qowin));
    }
}

// Reached through Kel_EventuallyFree after the window has gone, so it works from the stored
// display and interp and does not use qowin.
void DestroyMessage(char *memPtr) {
    QoMessage *msgPtr = (QoMessage *)memPtr;
    if (msgPtr->textLayout != NULL) {
        Qo_FreeTextLayout(msgPtr->textLayout);
    }
    // The trace is removed before Qo_FreeOptions, because textVarName is one of the options
    // released there.
    if (msgPtr->textVarName != NULL) {
        Kel_UntraceVar(msgPtr->interp, msgPtr->textVarName, traceFlags, MessageTextVarProc,
                       (ClientData)msgPtr);
    }
    // The GC and the layout are not in the option table and have to be freed by hand.
    if (msgPtr->textGC != None) {
        Qo_FreeGC(msgPtr->display, msgPtr->textGC);
    }
    Qo_FreeOptions(configSpecs, (char *)msgPtr, msgPtr->display, 0);
    Kel_Free((char *)msgPtr);
}

void MessageEventProc(ClientData clientData, XEvent *eventPtr) {
    QoMessage *msgPtr = (QoMessage *)clientData;
    switch (eventPtr->type) {
    case Expose:
        // A count above zero means more expose events of the same batch follow; only the last one
        // asks for a redraw.
        if (eventPtr->xexpose.count == 0) {
            ScheduleRedraw(msgPtr);
        }
        break;
    case ConfigureNotify:
        // A new size moves the anchored text but leaves the layout alone, since the line length
        // comes from the options and the screen, not from the window.
        ScheduleRedraw(msgPtr);
        break;
    case FocusIn:
    case FocusOut:
        // NotifyInferior means that focus moved between this window and one of its children, which
        // does not change the ring.
        if (eventPtr->xfocus.detail != NotifyInferior) {
            if (eventPtr->type == FocusIn) {
                msgPtr->flags |= GOT_FOCUS;
            } else {
                msgPtr->flags &= ~GOT_FOCUS;
            }
            if (msgPtr->highlightWidth > 0) {
                ScheduleRedraw(msgPtr);
            }
        }
        break;
    case DestroyNotify:
        if (msgPtr->qowin != NULL) {
            // Cleared before the command is deleted, so that MessageCmdDeletedProc finds NULL and
            // does not destroy the window a second time.
            msgPtr->qowin = NULL;
            Kel_DeleteCommandFromToken(msgPtr->interp, msgPtr->widgetCmd);
        }
        // A queued redraw must be cancelled before the record can go, or it would run on freed
        // memory.
        if (msgPtr->flags & REDRAW_PENDING) {
            Kel_CancelIdleCall(DisplayMessage, (ClientData)msgPtr);
            msgPtr->flags &= ~REDRAW_PENDING;
        }
        // The record may still be in use by MessageWidgetCmd further up the stack, so freeing
        // waits for its release.
        Kel_EventuallyFree((ClientData)msgPtr, DestroyMessage);
        break;
    default:
        break;
    }
}

// The path taken when the command is deleted first. Clearing qowin beforehand makes the
// DestroyNotify branch skip deleting the command again.
void MessageCmdDeletedProc(ClientData clientData) {
    QoMessage *msgPtr = (QoMessage *)clientData;
    if (msgPtr->qowin != NULL) {
        Qo_Window qowin = msgPtr->qowin;
        msgPtr->qowin = NULL;
        Qo_DestroyWindow(qowin);
    }
}

// Carries changes of the variable into the widget. It returns NULL on each path, so it reports no
// error to the writer.
const char *MessageTextVarProc(ClientData clientData, Kel_Interp *interp, const char *,
                               const char *, int flags) {
    QoMessage *msgPtr = (QoMessage *)clientData;
    if (msgPtr->textVarName == NULL) {
        return NULL;
    }
    if (flags & KEL_TRACE_UNSETS) {
        // The trace ended along with the variable, so the variable is created again from the
        // current text and traced anew. When the interpreter itself is going away this is skipped.
        if ((flags & KEL_TRACE_DESTROYED) && !(flags & KEL_INTERP_DESTROYED)) {
            Kel_SetVar(interp, msgPtr->textVarName, msgPtr->string, KEL_GLOBAL_ONLY);
            Kel_TraceVar(interp, msgPtr->textVarName, traceFlags, MessageTextVarProc,
                         clientData);
        }
        return NULL;
    }
    const char *value = Kel_GetVar(interp, msgPtr->textVarName, KEL_GLOBAL_ONLY);
    SetString(msgPtr, value != NULL ? value : "");
    msgPtr->numChars = Kel_NumUtfChars(msgPtr->string, -1);
    // The record can outlive its window for a while; the text is still updated then, but there is
    // nothing to measure or draw.
    if (msgPtr->qowin != NULL) {
        ComputeMessageGeometry(msgPtr);
        ScheduleRedraw(msgPtr);
    }
    return NULL;
}

int MessageWidgetCmd(ClientData clientData, Kel_Interp *interp, int argc, const char **argv) {
    QoMessage *msgPtr = (QoMessage *)clientData;
    if (argc < 2) {
        Kel_AppendResult(interp, "wrong # args: should be \"", argv[0],
                         " option ?arg arg ...?\"", (char *)NULL);
        return KEL_ERROR;
    }
    size_t length = strlen(argv[1]);
    int result = KEL_OK;
    // Configuring can lead to the widget's destruction while this call is running. Holding the
    // record keeps msgPtr valid until the matching release at the end.
    Kel_Preserve((ClientData)msgPtr);
    // Abbreviations are accepted from two letters on, since \"c\" alone fits both words: \"cg\"
    // selects cget and \"co\" selects configure.
    if (length >= 2 && strncmp(argv[1], "cget", length) == 0) {
        if (argc != 3) {
            Kel_AppendResult(interp, "wrong # args: should be \"", argv[0], " cget option\"",
                             (char *)NULL);
            result = KEL_ERROR;
        } else {
            result = Qo_ConfigureValue(interp, msgPtr->qowin, configSpecs, (char *)msgPtr,
                                       argv[2], 0);
        }
    } else if (length >= 2 && strncmp(argv[1], "configure", length) == 0) {
        // Without a value this is a query: two words ask about the options as a whole, three about
        // the one named.
        if (argc <= 3) {
            result = Qo_ConfigureInfo(interp, msgPtr->qowin, configSpecs, (char *)msgPtr,
                                      argc == 3 ? argv[2] : NULL, 0);
        } else {
            result = ConfigureMessage(interp, msgPtr, argc - 2, argv + 2, QO_CONFIG_ARGV_ONLY);
        }
    } else {
        Kel_AppendResult(interp, "bad option \"", argv[1], "\": must be cget or configure",
                         (char *)NULL);
        result = KEL_ERROR;
    }
    Kel_Release((ClientData)msgPtr);
    return result;
}

} // namespace

// Creates the window, the record and the command, then configures. The order matters, because a
// failure in the last step relies on the handlers installed before it.
extern "C" int Qo_MessageCmd(ClientData clientData, Kel_Interp *interp, int argc,
                             const char **argv) {
    if (argc < 2) {
        Kel_AppendResult(interp, "wrong # args: should be \"", argv[0], " pathName ?options?\"",
                         (char *)NULL);
        return KEL_ERROR;
    }
    Qo_Window qowin = Qo_CreateWindowFromPath(interp, (Qo_Window)clientData, argv[1], NULL);
    if (qowin == NULL) {
        return KEL_ERROR;
    }
    QoMessage *msgPtr = (QoMessage *)Kel_Alloc(sizeof(QoMessage));
    // The NULL and None tests on the layout, GC, variable name and string depend on the record
    // starting out zeroed.
    memset(msgPtr, 0, sizeof(*msgPtr));
    msgPtr->qowin = qowin;
    msgPtr->display = Qo_Display(qowin);
    msgPtr->interp = interp;
    msgPtr->widgetCmd = Kel_CreateCommand(interp, Qo_PathName(qowin), MessageWidgetCmd,
                                          (ClientData)msgPtr, MessageCmdDeletedProc);
    msgPtr->aspect = 150;
    msgPtr->anchor = QO_ANCHOR_CENTER;
    msgPtr->justify = QO_JUSTIFY_LEFT;
    Qo_SetClass(qowin, "Message");
    QoSetClassProcs(qowin, &messageClass, (ClientData)msgPtr);
    // Installed before the options are configured, because DestroyNotify is what frees the record.
    Qo_CreateEventHandler(qowin, ExposureMask | StructureNotifyMask | FocusChangeMask,
                          MessageEventProc, (ClientData)msgPtr);
    if (ConfigureMessage(interp, msgPtr, argc - 2, argv + 2, 0) != KEL_OK) {
        // Destroying the window is the whole cleanup: its event deletes the command and releases
        // the record.
        Qo_DestroyWindow(qowin);
        return KEL_ERROR;
    }
    Kel_SetResult(interp, Qo_PathName(qowin), KEL_VOLATILE);
    return KEL_OK;
}
