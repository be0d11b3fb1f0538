/* The scrollbar widget's generic half: its option specs, the class and widget commands, the
 * event handler and the redraw scheduling; the platform half draws and tracks it. */
#include "qoScrollbar.h"
#include "qoConfigInt.h"

#include <cstdio>
#include <cstring>

namespace {

// Each scrollbar lives in one QoScrollbar record that the widget command and the event handler
// share. New options, a `set` call or a new window size first change the record, then have the
// geometry recomputed, then ask for a redraw; requests are merged into one idle call by a pending
// flag. Destruction can start from the command or from the window, and whichever side starts
// clears `qowin` first so that the other does not start it again. The record's memory outlives a
// widget call in progress, because that call preserves it and the final free is deferred.
Qo_CustomOption orientOption = {QoOrientParseProc, QoOrientPrintProc, (ClientData)NULL};

int ScrollbarWidgetCmd(ClientData clientData, Kel_Interp *interp, int argc, const char **argv);
void ScrollbarCmdDeletedProc(ClientData clientData);

// Serves both creation, with flags 0, and the `configure` subcommand, with QO_CONFIG_ARGV_ONLY.
// The geometry is computed after the options are stored because it depends on them, and the redraw
// is requested last.
int ConfigureScrollbar(Kel_Interp *interp, QoScrollbar *scrollPtr, int argc, const char **argv,
                       int flags) {
    if (Qo_ConfigureWidget(interp, scrollPtr->qowin, qopScrollbarConfigSpecs, argc, argv,
                           (char *)scrollPtr, flags) != KEL_OK) {
        return KEL_ERROR;
    }
    // The cached length leaves out the terminating null and is 0 when there is no command. It must
    // be refreshed here, since this is where the command string can be replaced.
    scrollPtr->commandSize = scrollPtr->command != NULL ? (int)strlen(scrollPtr->command) : 0;
    QopConfigureScrollbar(scrollPtr);
    QopComputeScrollbarGeometry(scrollPtr);
    QoScrollbarEventuallyRedraw(scrollPtr);
    return KEL_OK;
}

// Frees only the record's own memory. The DestroyNotify branch hands it to Kel_EventuallyFree
// after the option values and the platform's resources have been released.
void DestroyScrollbarRecord(char *memPtr) { Kel_Free(memPtr); }

// The opening quote is added here and the closing one must come at the end of `rest`: ".s" with "
// get\"" ends the message in ".s get" between quotes.
void WrongArgs(Kel_Interp *interp, const char *word0, const char *rest) {
    Kel_AppendResult(interp, "wrong # args: should be \"", word0, rest, (char *)NULL);
}

/* Length of the part of the bar the slider moves in, less one pel. */
int FieldLength(QoScrollbar *scrollPtr) {
    // A vertical bar 200 high with inset 2 and arrows of 16 gives 200 - 2 * 18 - 1 = 163. The
    // result can be 0, so callers test for that before dividing.
    int length = scrollPtr->vertical ? Qo_Height(scrollPtr->qowin) : Qo_Width(scrollPtr->qowin);
    return length - 2 * (scrollPtr->inset + scrollPtr->arrowLength) - 1;
}

// Six significant digits are kept, so 1/3 is answered as 0.333333. The buffer ends with this call,
// hence KEL_VOLATILE.
void SetDoubleResult(Kel_Interp *interp, double value) {
    char buffer[64];
    snprintf(buffer, sizeof(buffer), "%g", value);
    Kel_SetResult(interp, buffer, KEL_VOLATILE);
}

// The names are string literals, which lets callers pass them on with KEL_STATIC. Any other code,
// such as a point outside the elements, gives an empty string.
const char *ElementName(int field) {
    switch (field) {
    case QO_SCROLLBAR_ARROW1:
        return "arrow1";
    case QO_SCROLLBAR_TROUGH1:
        return "trough1";
    case QO_SCROLLBAR_SLIDER:
        return "slider";
    case QO_SCROLLBAR_TROUGH2:
        return "trough2";
    case QO_SCROLLBAR_ARROW2:
        return "arrow2";
    default:
        return "";
    }
}

// The answer goes through `outPtr`, which may point at the variable passed as `value`, since that
// was copied. A NaN fails both comparisons and comes out unchanged, so SetSubCmd deals with it
// separately. The return value is always 0.
int Clamp01(double value, double *outPtr) {
    *outPtr = value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
    return 0;
}

// The word count picks the form: 4 words give two fractions, 6 give four unit counts. Either way
// both fraction fields end up filled, and QO_SCROLLBAR_NEW_STYLE remembers the form so that `get`
// answers in the same one.
int SetSubCmd(QoScrollbar *scrollPtr, Kel_Interp *interp, int argc, const char **argv) {
    if (argc == 4) {
        double first, last;
        // Both numbers are parsed into locals first, so a bad second number leaves the record as
        // it was.
        if (Kel_GetDouble(interp, argv[2], &first) != KEL_OK ||
            Kel_GetDouble(interp, argv[3], &last) != KEL_OK) {
            return KEL_ERROR;
        }
        Clamp01(first, &scrollPtr->firstFraction);
        // The end may not lie before the start: `set 0.6 0.4` stores 0.6 and 0.6, and `set -0.5
        // 1.5` stores 0 and 1.
        if (last < scrollPtr->firstFraction) {
            last = scrollPtr->firstFraction;
        } else if (last > 1.0) {
            last = 1.0;
        }
        /* A NaN fails every comparison: it is taken as the nearest end. */
        if (!(last == last)) {
            last = scrollPtr->firstFraction;
        }
        // If both arguments are NaN, the step above has just copied the NaN of the start into
        // `last`. That is why `last` is tested once more here, and both become 0.
        if (!(scrollPtr->firstFraction == scrollPtr->firstFraction)) {
            scrollPtr->firstFraction = 0.0;
            last = last == last ? last : 0.0;
        }
        scrollPtr->lastFraction = last;
        scrollPtr->flags |= QO_SCROLLBAR_NEW_STYLE;
    } else if (argc == 6) {
        int total, window, first, last;
        if (Kel_GetInt(interp, argv[2], &total) != KEL_OK ||
            Kel_GetInt(interp, argv[3], &window) != KEL_OK ||
            Kel_GetInt(interp, argv[4], &first) != KEL_OK ||
            Kel_GetInt(interp, argv[5], &last) != KEL_OK) {
            return KEL_ERROR;
        }
        if (total < 0) {
            total = 0;
        }
        if (window < 0) {
            window = 0;
        }
        // With no units at all, both indexes are forced to 0; otherwise a last unit before the
        // first is raised to it.
        if (total > 0) {
            if (last < first) {
                last = first;
            }
        } else {
            first = last = 0;
        }
        scrollPtr->totalUnits = total;
        scrollPtr->windowUnits = window;
        scrollPtr->firstUnit = first;
        scrollPtr->lastUnit = last;
        // An empty total would mean dividing by zero, so the slider is given the whole bar
        // instead.
        if (total == 0) {
            scrollPtr->firstFraction = 0.0;
            scrollPtr->lastFraction = 1.0;
        } else {
            /* In double and cut to the bar: units beyond the total would give fractions
             * that no slider position holds. */
            Clamp01((double)first / total, &scrollPtr->firstFraction);
            // The last unit is itself visible, hence the added 1: `set 100 20 10 29` gives 0.1 and
            // 30/100 = 0.3. Adding 1.0 in double also keeps the largest int from overflowing. The
            // window size plays no part in either fraction; it is stored for `get`.
            Clamp01(((double)last + 1.0) / total, &scrollPtr->lastFraction);
        }
        scrollPtr->flags &= ~QO_SCROLLBAR_NEW_STYLE;
    } else {
        Kel_AppendResult(interp, "wrong # args: should be \"", argv[0],
                         " set firstFraction lastFraction\" or \"", argv[0],
                         " set totalUnits windowUnits firstUnit lastUnit\"", (char *)NULL);
        return KEL_ERROR;
    }
    // The geometry is computed only while there is a window. The redraw request needs no such
    // guard, as it makes the same test itself.
    if (scrollPtr->qowin != NULL) {
        QopComputeScrollbarGeometry(scrollPtr);
    }
    QoScrollbarEventuallyRedraw(scrollPtr);
    return KEL_OK;
}

// Finds the subcommand by unique abbreviation and runs it. Once the record is preserved, branches
// set `result` rather than return, so that the matching release is always reached.
int ScrollbarWidgetCmd(ClientData clientData, Kel_Interp *interp, int argc, const char **argv) {
    QoScrollbar *scrollPtr = (QoScrollbar *)clientData;
    if (argc < 2) {
        WrongArgs(interp, argv[0], " option ?arg arg ...?\"");
        return KEL_ERROR;
    }
    const char *word = argv[1];
    size_t length = strlen(word);
    char c = word[0];
    // Matches a prefix of at least `least` characters. "c" alone fits neither `cget` nor
    // `configure`, which both need two; "co" is `configure`. An empty word fails on the first
    // character, and a word longer than the name fails in strncmp.
    auto is = [&](const char *name, size_t least) {
        return c == name[0] && length >= least && strncmp(word, name, length) == 0;
    };
    int result = KEL_OK;
    // Holds the record's memory until the release at the end, even if the widget is destroyed
    // while the subcommand runs.
    Kel_Preserve((ClientData)scrollPtr);
    if (is("activate", 1)) {
        if (argc == 2) {
            Kel_SetResult(interp, (char *)ElementName(scrollPtr->activeField), KEL_STATIC);
            // Only the arrows and the slider can be active, so any other field is answered with an
            // empty result.
            if (scrollPtr->activeField != QO_SCROLLBAR_ARROW1 &&
                scrollPtr->activeField != QO_SCROLLBAR_SLIDER &&
                scrollPtr->activeField != QO_SCROLLBAR_ARROW2) {
                Kel_ResetResult(interp);
            }
        } else if (argc == 3) {
            const char *name = argv[2];
            size_t n = strlen(name);
            // An unknown name is not an error: it leaves the field outside, which turns the active
            // element off. "slider" may be shortened, as in "sl", but the arrows must be spelled
            // out. The test of the first letter keeps an empty name from matching "slider", as
            // strncmp over 0 characters would succeed.
            int field = QO_SCROLLBAR_OUTSIDE;
            if (strcmp(name, "arrow1") == 0) {
                field = QO_SCROLLBAR_ARROW1;
            } else if (strcmp(name, "arrow2") == 0) {
                field = QO_SCROLLBAR_ARROW2;
            } else if (name[0] == 's' && strncmp(name, "slider", n) == 0) {
                field = QO_SCROLLBAR_SLIDER;
            }
            if (field != scrollPtr->activeField) {
                scrollPtr->activeField = field;
                QoScrollbarEventuallyRedraw(scrollPtr);
            }
        } else {
            WrongArgs(interp, argv[0], " activate element\"");
            result = KEL_ERROR;
        }
    } else if (is("cget", 2)) {
        if (argc != 3) {
            WrongArgs(interp, argv[0], " cget option\"");
            result = KEL_ERROR;
        } else {
            result = Qo_ConfigureValue(interp, scrollPtr->qowin, qopScrollbarConfigSpecs,
                                       (char *)scrollPtr, argv[2], 0);
        }
    } else if (is("configure", 2)) {
        // Without a value this is a query: no name asks about all options, one name about that
        // option. From four words on, the words after the subcommand are set as options.
        if (argc <= 3) {
            result = Qo_ConfigureInfo(interp, scrollPtr->qowin, qopScrollbarConfigSpecs,
                                      (char *)scrollPtr, argc == 3 ? argv[2] : NULL, 0);
        } else {
            result = ConfigureScrollbar(interp, scrollPtr, argc - 2, argv + 2,
                                        QO_CONFIG_ARGV_ONLY);
        }
    } else if (is("delta", 1)) {
        int xDelta, yDelta;
        if (argc != 4) {
            WrongArgs(interp, argv[0], " delta xDelta yDelta\"");
            result = KEL_ERROR;
        } else if (Kel_GetInt(interp, argv[2], &xDelta) != KEL_OK ||
                   Kel_GetInt(interp, argv[3], &yDelta) != KEL_OK) {
            result = KEL_ERROR;
        } else {
            // Only the movement along the bar counts. With a field of 163, a yDelta of 16 gives
            // 0.0981595. The answer is not clamped, so moving back gives a negative fraction.
            int along = scrollPtr->vertical ? yDelta : xDelta;
            int field = FieldLength(scrollPtr);
            SetDoubleResult(interp, field == 0 ? 0.0 : (double)along / field);
        }
    } else if (is("fraction", 1)) {
        int x, y;
        if (argc != 4) {
            WrongArgs(interp, argv[0], " fraction x y\"");
            result = KEL_ERROR;
        } else if (Kel_GetInt(interp, argv[2], &x) != KEL_OK ||
                   Kel_GetInt(interp, argv[3], &y) != KEL_OK) {
            result = KEL_ERROR;
        } else {
            // Measured from the inner end of the first arrow. In a bar 200 high with inset 2 and
            // arrows of 16, y = 18 gives 0 and y = 181, the last pel before the second arrow,
            // gives 163/163 = 1. Points over the arrows are clamped to 0 or 1.
            double pos = (double)(scrollPtr->vertical ? y : x) -
                         (scrollPtr->inset + scrollPtr->arrowLength);
            int field = FieldLength(scrollPtr);
            double fraction = field == 0 ? 0.0 : pos / field;
            Clamp01(fraction, &fraction);
            SetDoubleResult(interp, fraction);
        }
    } else if (is("get", 1)) {
        if (argc != 2) {
            WrongArgs(interp, argv[0], " get\"");
            result = KEL_ERROR;
        } else if (scrollPtr->flags & QO_SCROLLBAR_NEW_STYLE) {
            char first[KEL_DOUBLE_SPACE], last[KEL_DOUBLE_SPACE];
            Kel_PrintDouble(interp, scrollPtr->firstFraction, first);
            Kel_PrintDouble(interp, scrollPtr->lastFraction, last);
            Kel_AppendResult(interp, first, " ", last, (char *)NULL);
        } else {
            // Four ints of at most 11 characters, three spaces and the null take 48 bytes. A
            // scrollbar that was never `set` has no style flag and answers "0 0 0 0".
            char buffer[64];
            snprintf(buffer, sizeof(buffer), "%d %d %d %d", scrollPtr->totalUnits,
                     scrollPtr->windowUnits, scrollPtr->firstUnit, scrollPtr->lastUnit);
            Kel_SetResult(interp, buffer, KEL_VOLATILE);
        }
    } else if (is("identify", 1)) {
        int x, y;
        if (argc != 4) {
            WrongArgs(interp, argv[0], " identify x y\"");
            result = KEL_ERROR;
        } else if (Kel_GetInt(interp, argv[2], &x) != KEL_OK ||
                   Kel_GetInt(interp, argv[3], &y) != KEL_OK) {
            result = KEL_ERROR;
        } else {
            Kel_SetResult(interp, (char *)ElementName(QopScrollbarPosition(scrollPtr, x, y)),
                          KEL_STATIC);
        }
    } else if (is("set", 1)) {
        result = SetSubCmd(scrollPtr, interp, argc, argv);
    } else {
        Kel_AppendResult(interp, "bad option \"", word,
                         "\": must be activate, cget, configure, delta, fraction, get, "
                         "identify, or set",
                         (char *)NULL);
        result = KEL_ERROR;
    }
    // The record may be freed by this call, so nothing may read it afterwards; only the local
    // `result` is used.
    Kel_Release((ClientData)scrollPtr);
    return result;
}

// Runs when the widget command goes away. `qowin` is cleared before the window is destroyed, so
// the DestroyNotify branch sees that the command is already being deleted. If it is NULL on entry,
// the window's destruction came first and nothing is left to do.
void ScrollbarCmdDeletedProc(ClientData clientData) {
    QoScrollbar *scrollPtr = (QoScrollbar *)clientData;
    if (scrollPtr->qowin != NULL) {
        Qo_Window qowin = scrollPtr->qowin;
        scrollPtr->qowin = NULL;
        Qo_DestroyWindow(qowin);
    }
}

} // namespace

extern "C" {

#define OFF(field) ((int)offsetof(QoScrollbar, field))

// Each entry ties an option to a record field by offset, so the entry's type must agree with the
// field's. Options listed twice have one default for colour and one for monochrome displays. `-bd`
// and `-bg` have no field of their own and lead to the entry with the same database name.
// `-orient` goes through `orientOption` into `vertical`. The QO_CONFIG_END entry must stay last.
Qo_ConfigSpec qopScrollbarConfigSpecs[] = {
    {QO_CONFIG_BORDER, "-activebackground", "activeBackground", "Foreground", "SystemButtonFace",
     OFF(activeBorder), QO_CONFIG_COLOR_ONLY, NULL},
    {QO_CONFIG_BORDER, "-activebackground", "activeBackground", "Foreground", "Black",
     OFF(activeBorder), QO_CONFIG_MONO_ONLY, NULL},
    {QO_CONFIG_RELIEF, "-activerelief", "activeRelief", "Relief", "raised", OFF(activeRelief), 0,
     NULL},
    {QO_CONFIG_BORDER, "-background", "background", "Background", "SystemButtonFace",
     OFF(bgBorder), QO_CONFIG_COLOR_ONLY, NULL},
    {QO_CONFIG_BORDER, "-background", "background", "Background", "White", OFF(bgBorder),
     QO_CONFIG_MONO_ONLY, NULL},
    {QO_CONFIG_SYNONYM, "-bd", "borderWidth", NULL, NULL, 0, 0, NULL},
    {QO_CONFIG_SYNONYM, "-bg", "background", NULL, NULL, 0, 0, NULL},
    {QO_CONFIG_PIXELS, "-borderwidth", "borderWidth", "BorderWidth", "0", OFF(borderWidth), 0,
     NULL},
    {QO_CONFIG_STRING, "-command", "command", "Command", "", OFF(command), QO_CONFIG_NULL_OK,
     NULL},
    {QO_CONFIG_ACTIVE_CURSOR, "-cursor", "cursor", "Cursor", "", OFF(cursor), QO_CONFIG_NULL_OK,
     NULL},
    {QO_CONFIG_PIXELS, "-elementborderwidth", "elementBorderWidth", "BorderWidth", "-1",
     OFF(elementBorderWidth), 0, NULL},
    {QO_CONFIG_COLOR, "-highlightbackground", "highlightBackground", "HighlightBackground",
     "SystemButtonFace", OFF(highlightBgColorPtr), 0, NULL},
    {QO_CONFIG_COLOR, "-highlightcolor", "highlightColor", "HighlightColor", "SystemWindowFrame",
     OFF(highlightColorPtr), 0, NULL},
    {QO_CONFIG_PIXELS, "-highlightthickness", "highlightThickness", "HighlightThickness", "0",
     OFF(highlightWidth), 0, NULL},
    {QO_CONFIG_BOOLEAN, "-jump", "jump", "Jump", "0", OFF(jump), 0, NULL},
    {QO_CONFIG_CUSTOM, "-orient", "orient", "Orient", "vertical", OFF(vertical), 0,
     &orientOption},
    {QO_CONFIG_RELIEF, "-relief", "relief", "Relief", "sunken", OFF(relief), 0, NULL},
    {QO_CONFIG_INT, "-repeatdelay", "repeatDelay", "RepeatDelay", "300", OFF(repeatDelay), 0,
     NULL},
    {QO_CONFIG_INT, "-repeatinterval", "repeatInterval", "RepeatInterval", "100",
     OFF(repeatInterval), 0, NULL},
    {QO_CONFIG_STRING, "-takefocus", "takeFocus", "TakeFocus", NULL, OFF(takeFocus),
     QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_COLOR, "-troughcolor", "troughColor", "Background", "SystemScrollbar",
     OFF(troughColorPtr), QO_CONFIG_COLOR_ONLY, NULL},
    {QO_CONFIG_COLOR, "-troughcolor", "troughColor", "Background", "White", OFF(troughColorPtr),
     QO_CONFIG_MONO_ONLY, NULL},
    {QO_CONFIG_PIXELS, "-width", "width", "Width", "10", OFF(width), 0, NULL},
    {QO_CONFIG_END, NULL, NULL, NULL, NULL, 0, 0, NULL},
};

#undef OFF

// Creates the window, its record and its widget command, then applies the options from the third
// word on. The result is the window's path name.
int Qo_ScrollbarCmd(ClientData clientData, Kel_Interp *interp, int argc, const char **argv) {
    if (argc < 2) {
        WrongArgs(interp, argv[0], " pathName ?options?\"");
        return KEL_ERROR;
    }
    Qo_Window qowin = Qo_CreateWindowFromPath(interp, (Qo_Window)clientData, argv[1], NULL);
    if (qowin == NULL) {
        return KEL_ERROR;
    }
    Qo_SetClass(qowin, "Scrollbar");
    QoScrollbar *scrollPtr = QopCreateScrollbar(qowin);
    QoSetClassProcs(qowin, &qopScrollbarProcs, (ClientData)scrollPtr);
    scrollPtr->qowin = qowin;
    scrollPtr->display = Qo_Display(qowin);
    scrollPtr->interp = interp;
    // The token is kept so that the DestroyNotify branch can delete this very command, whatever
    // its name is by then.
    scrollPtr->widgetCmd = Kel_CreateCommand(interp, Qo_PathName(qowin), ScrollbarWidgetCmd,
                                             (ClientData)scrollPtr, ScrollbarCmdDeletedProc);
    // Fields get plain values before the first configuration, because setting an option releases
    // the old value and the cleanup after a failure frees what the pointers hold. A pointer left
    // unset here would be taken for a real resource.
    scrollPtr->vertical = 0;
    scrollPtr->width = 0;
    scrollPtr->command = NULL;
    scrollPtr->commandSize = 0;
    scrollPtr->repeatDelay = 0;
    scrollPtr->repeatInterval = 0;
    scrollPtr->borderWidth = 0;
    scrollPtr->bgBorder = NULL;
    scrollPtr->activeBorder = NULL;
    scrollPtr->troughColorPtr = NULL;
    scrollPtr->relief = QO_RELIEF_FLAT;
    scrollPtr->highlightWidth = 0;
    scrollPtr->highlightBgColorPtr = NULL;
    scrollPtr->highlightColorPtr = NULL;
    scrollPtr->inset = 0;
    scrollPtr->elementBorderWidth = -1;
    scrollPtr->arrowLength = 0;
    scrollPtr->sliderFirst = 0;
    scrollPtr->sliderLast = 0;
    scrollPtr->activeField = 0;
    scrollPtr->activeRelief = QO_RELIEF_RAISED;
    scrollPtr->totalUnits = 0;
    scrollPtr->windowUnits = 0;
    scrollPtr->firstUnit = 0;
    scrollPtr->lastUnit = 0;
    scrollPtr->firstFraction = 0.0;
    scrollPtr->lastFraction = 0.0;
    scrollPtr->cursor = None;
    scrollPtr->takeFocus = NULL;
    scrollPtr->flags = 0;
    if (ConfigureScrollbar(interp, scrollPtr, argc - 2, argv + 2, 0) != KEL_OK) {
        // Destroying the window is the whole cleanup: the DestroyNotify branch deletes the command
        // and disposes of the record, so the record must not be freed or used here.
        Qo_DestroyWindow(scrollPtr->qowin);
        return KEL_ERROR;
    }
    Kel_SetResult(interp, (char *)Qo_PathName(scrollPtr->qowin), KEL_VOLATILE);
    return KEL_OK;
}

void QoScrollbarEventProc(ClientData clientData, XEvent *eventPtr) {
    QoScrollbar *scrollPtr = (QoScrollbar *)clientData;
    switch (eventPtr->type) {
    case Expose:
        // `count` tells how many more Expose events follow, so a series of them asks for a redraw
        // only at its last one.
        if (eventPtr->xexpose.count == 0) {
            QoScrollbarEventuallyRedraw(scrollPtr);
        }
        break;
    case ConfigureNotify:
        // Element positions depend on the window's size, so they are recomputed before the redraw
        // is requested.
        QopComputeScrollbarGeometry(scrollPtr);
        QoScrollbarEventuallyRedraw(scrollPtr);
        break;
    case FocusIn:
    case FocusOut:
        // NotifyInferior means the focus moved between this window and one inside it, which does
        // not change the focus state kept here.
        if (eventPtr->xfocus.detail != NotifyInferior) {
            if (eventPtr->type == FocusIn) {
                scrollPtr->flags |= QO_SCROLLBAR_GOT_FOCUS;
            } else {
                scrollPtr->flags &= ~QO_SCROLLBAR_GOT_FOCUS;
            }
            // Without a highlight border there is nothing to repaint, but the flag is kept up to
            // date in case the thickness is raised later.
            if (scrollPtr->highlightWidth > 0) {
                QoScrollbarEventuallyRedraw(scrollPtr);
            }
        }
        break;
    case DestroyNotify:
        QopDestroyScrollbar(scrollPtr);
        // A window still set means destruction began here. It is cleared before the command is
        // deleted, so that ScrollbarCmdDeletedProc does not destroy the window a second time.
        if (scrollPtr->qowin != NULL) {
            scrollPtr->qowin = NULL;
            Kel_DeleteCommandFromToken(scrollPtr->interp, scrollPtr->widgetCmd);
        }
        // A pending idle call would otherwise draw with a record that has been freed.
        if (scrollPtr->flags & QO_SCROLLBAR_REDRAW_PENDING) {
            Kel_CancelIdleCall(QopDisplayScrollbar, (ClientData)scrollPtr);
            scrollPtr->flags &= ~QO_SCROLLBAR_REDRAW_PENDING;
        }
        // The display comes from the record because `qowin` is NULL by now. The options must be
        // freed before the record that holds them.
        Qo_FreeOptions(qopScrollbarConfigSpecs, (char *)scrollPtr, scrollPtr->display, 0);
        // If a widget command is still running on this record, the memory stays until its
        // Kel_Release.
        Kel_EventuallyFree((ClientData)scrollPtr, DestroyScrollbarRecord);
        break;
    default:
        break;
    }
}

// Any number of requests before the next idle moment lead to one drawing. The pending flag must be
// cleared when the drawing runs, or later requests would be dropped. An unmapped window is
// skipped, as it gets an Expose event once it becomes visible. The NULL test comes first because
// the mapped test needs a window.
void QoScrollbarEventuallyRedraw(QoScrollbar *scrollPtr) {
    if (scrollPtr->qowin == NULL || !Qo_IsMapped(scrollPtr->qowin) ||
        (scrollPtr->flags & QO_SCROLLBAR_REDRAW_PENDING)) {
        return;
    }
    Kel_DoWhenIdle(QopDisplayScrollbar, (ClientData)scrollPtr);
    scrollPtr->flags |= QO_SCROLLBAR_REDRAW_PENDING;
}

} // extern "C"
