/* The menubutton's generic half: option table, class and widget commands, configuration with
 * rollback, the text variable, image tracking, GCs and redraw scheduling. */
#include "qoMenubutton.h"

#include <cstring>

namespace {

// The option code stores the index of the matched word in the state field, which is compared with
// constants such as QO_MENUBUTTON_ACTIVE. The order of the words therefore has to follow those
// constants; the same holds for the directions.
const char *stateStrings[] = {"active", "disabled", "normal", NULL};
const char *directionStrings[] = {"above", "below", "flush", "left", "right", NULL};

#define OFF(field) ((int)offsetof(QoMenuButton, field))

// Each row gives the type, option name, database name and class, default, and the place of the
// value in QoMenuButton. The -1 before OFF means that no object form is kept. Synonym rows name
// their real option, so -bd sets -borderwidth. QO_OPTION_NULL_OK lets an empty value be stored as
// NULL, which the code tests for -image and -textvariable. Width and height are plain strings,
// because ApplyOptions can read them only once it knows whether an image or bitmap is shown. The
// QO_OPTION_END row closes the table.
const Qo_OptionSpec optionSpecs[] = {
    {QO_OPTION_BORDER, "-activebackground", "activeBackground", "Foreground", "SystemButtonFace",
     -1, OFF(activeBorder), 0, (ClientData) "Black", 0},
    {QO_OPTION_COLOR, "-activeforeground", "activeForeground", "Background", "SystemButtonText",
     -1, OFF(activeFg), 0, (ClientData) "White", 0},
    {QO_OPTION_ANCHOR, "-anchor", "anchor", "Anchor", "center", -1, OFF(anchor), 0, NULL, 0},
    {QO_OPTION_BORDER, "-background", "background", "Background", "SystemButtonFace", -1,
     OFF(normalBorder), 0, (ClientData) "White", 0},
    {QO_OPTION_SYNONYM, "-bd", NULL, NULL, NULL, 0, -1, 0, (ClientData) "-borderwidth", 0},
    {QO_OPTION_SYNONYM, "-bg", NULL, NULL, NULL, 0, -1, 0, (ClientData) "-background", 0},
    {QO_OPTION_BITMAP, "-bitmap", "bitmap", "Bitmap", "", -1, OFF(bitmap), QO_OPTION_NULL_OK,
     NULL, 0},
    {QO_OPTION_PIXELS, "-borderwidth", "borderWidth", "BorderWidth", "2", -1, OFF(borderWidth),
     0, NULL, 0},
    {QO_OPTION_CURSOR, "-cursor", "cursor", "Cursor", "", -1, OFF(cursor), QO_OPTION_NULL_OK,
     NULL, 0},
    {QO_OPTION_STRING_TABLE, "-direction", "direction", "Direction", "below", -1,
     OFF(direction), 0, (ClientData)directionStrings, 0},
    {QO_OPTION_COLOR, "-disabledforeground", "disabledForeground", "DisabledForeground",
     "SystemDisabledText", -1, OFF(disabledFg), QO_OPTION_NULL_OK, (ClientData) "", 0},
    {QO_OPTION_SYNONYM, "-fg", "foreground", NULL, NULL, 0, -1, 0, (ClientData) "-foreground", 0},
    {QO_OPTION_FONT, "-font", "font", "Font", "WarpSans 9 normal", -1, OFF(qofont), 0, NULL, 0},
    {QO_OPTION_COLOR, "-foreground", "foreground", "Foreground", "SystemButtonText", -1,
     OFF(normalFg), 0, NULL, 0},
    {QO_OPTION_STRING, "-height", "height", "Height", "0", -1, OFF(heightString), 0, NULL, 0},
    {QO_OPTION_COLOR, "-highlightbackground", "highlightBackground", "HighlightBackground",
     "SystemButtonFace", -1, OFF(highlightBgColorPtr), 0, NULL, 0},
    {QO_OPTION_COLOR, "-highlightcolor", "highlightColor", "HighlightColor", "SystemWindowFrame",
     -1, OFF(highlightColorPtr), 0, NULL, 0},
    {QO_OPTION_PIXELS, "-highlightthickness", "highlightThickness", "HighlightThickness", "0",
     -1, OFF(highlightWidth), 0, NULL, 0},
    {QO_OPTION_STRING, "-image", "image", "Image", NULL, -1, OFF(imageString),
     QO_OPTION_NULL_OK, NULL, 0},
    {QO_OPTION_BOOLEAN, "-indicatoron", "indicatorOn", "IndicatorOn", "0", -1, OFF(indicatorOn),
     0, NULL, 0},
    {QO_OPTION_JUSTIFY, "-justify", "justify", "Justify", "center", -1, OFF(justify), 0, NULL, 0},
    {QO_OPTION_STRING, "-menu", "menu", "Menu", "", -1, OFF(menuName), QO_OPTION_NULL_OK, NULL,
     0},
    {QO_OPTION_PIXELS, "-padx", "padX", "Pad", "4p", -1, OFF(padX), 0, NULL, 0},
    {QO_OPTION_PIXELS, "-pady", "padY", "Pad", "3p", -1, OFF(padY), 0, NULL, 0},
    {QO_OPTION_RELIEF, "-relief", "relief", "Relief", "flat", -1, OFF(relief), 0, NULL, 0},
    {QO_OPTION_STRING_TABLE, "-state", "state", "State", "normal", -1, OFF(state), 0,
     (ClientData)stateStrings, 0},
    {QO_OPTION_STRING, "-takefocus", "takeFocus", "TakeFocus", "0", -1, OFF(takeFocus),
     QO_OPTION_NULL_OK, NULL, 0},
    {QO_OPTION_STRING, "-text", "text", "Text", "", -1, OFF(text), 0, NULL, 0},
    {QO_OPTION_STRING, "-textvariable", "textVariable", "Variable", "", -1, OFF(textVarName),
     QO_OPTION_NULL_OK, NULL, 0},
    {QO_OPTION_INT, "-underline", "underline", "Underline", "-1", -1, OFF(underline), 0, NULL, 0},
    {QO_OPTION_STRING, "-width", "width", "Width", "0", -1, OFF(widthString), 0, NULL, 0},
    {QO_OPTION_PIXELS, "-wraplength", "wrapLength", "WrapLength", "0", -1, OFF(wrapLength), 0,
     NULL, 0},
    {QO_OPTION_END, NULL, NULL, NULL, NULL, 0, -1, 0, NULL, 0},
};

#undef OFF

const char *commandNames[] = {"cget", "configure", NULL};
// Follows the order of commandNames, whose index is compared with these values.
enum Command { CGET, CONFIGURE };

// One constant serves setting and removing the trace, because a trace is removed only when the
// flags match those it was set with.
const int traceFlags = KEL_GLOBAL_ONLY | KEL_TRACE_WRITES | KEL_TRACE_UNSETS;

int MenuButtonWidgetObjCmd(ClientData clientData, Kel_Interp *interp, int objc,
                           Kel_Obj *const objv[]);
void MenuButtonEventProc(ClientData clientData, XEvent *eventPtr);
void MenuButtonCmdDeletedProc(ClientData clientData);
const char *MenuButtonTextVarProc(ClientData clientData, Kel_Interp *interp, const char *name1,
                                  const char *name2, int flags);
void MenuButtonImageProc(ClientData clientData, int x, int y, int width, int height,
                         int imgWidth, int imgHeight);

// Queues at most one idle redraw; the pending flag drops further requests and tells
// DestroyMenuButton that there is a call to cancel. Exposure, resize and focus events pass false
// for needMapped, while changes of content pass true and leave an unmapped window alone.
void ScheduleRedraw(QoMenuButton *mbPtr, bool needMapped) {
    if (mbPtr->qowin != NULL && !(mbPtr->flags & QO_MENUBUTTON_REDRAW_PENDING) &&
        (!needMapped || Qo_IsMapped(mbPtr->qowin))) {
        Kel_DoWhenIdle(QopDisplayMenuButton, (ClientData)mbPtr);
        mbPtr->flags |= QO_MENUBUTTON_REDRAW_PENDING;
    }
}

/* The text replaced by an owned copy of value. */
void SetText(QoMenuButton *mbPtr, const char *value) {
    size_t length = strlen(value);
    // The copy is made before the old text is freed, so value may point into that text. The extra
    // byte holds the ending zero. The copy is allocated because the text field is freed as an
    // option string later.
    char *copy = Kel_Alloc((unsigned int)length + 1);
    memcpy(copy, value, length + 1);
    Kel_Free(mbPtr->text);
    mbPtr->text = copy;
}

/* Steps after the options are stored: background, clamps, the image and the sizes. */
int ApplyOptions(Kel_Interp *interp, QoMenuButton *mbPtr) {
    Qo_Window qowin = mbPtr->qowin;
    // Under strict Motif the active state does not change the background.
    if (mbPtr->state == QO_MENUBUTTON_ACTIVE && !Qo_StrictMotif(qowin)) {
        Qo_SetBackgroundFromBorder(qowin, mbPtr->activeBorder);
    } else {
        Qo_SetBackgroundFromBorder(qowin, mbPtr->normalBorder);
    }
    int *clamped[] = {&mbPtr->highlightWidth, &mbPtr->padX, &mbPtr->padY};
    // Negative values are raised to 0, so -3 for -padx acts like 0 in the geometry.
    for (int *p : clamped) {
        if (*p < 0) {
            *p = 0;
        }
    }
    Qo_Image image = NULL;
    if (mbPtr->imageString != NULL) {
        // The new image is fetched before the old one is released. If both are the same image it
        // stays in use throughout, and if the name is wrong the old image is still in place.
        image = Qo_GetImage(interp, qowin, mbPtr->imageString, MenuButtonImageProc,
                            (ClientData)mbPtr);
        if (image == NULL) {
            return KEL_ERROR;
        }
    }
    if (mbPtr->image != NULL) {
        Qo_FreeImage(mbPtr->image);
    }
    mbPtr->image = image;
    struct {
        const char *string;
        int *intPtr;
        const char *info;
    } sizes[] = {{mbPtr->widthString, &mbPtr->width, "\n    (processing -width option)"},
                 {mbPtr->heightString, &mbPtr->height, "\n    (processing -height option)"}};
    for (auto &s : sizes) {
        int code;
        // The same string is read in two ways: with a bitmap or image as a screen distance, so
        // "2c" is valid, and with text as a plain integer, where "2c" is an error. This has to
        // come after the image is set, because the choice depends on it.
        if (mbPtr->bitmap != None || mbPtr->image != NULL) {
            code = Qo_GetPixels(interp, qowin, s.string, s.intPtr);
        } else {
            code = Kel_GetInt(interp, s.string, s.intPtr);
        }
        if (code != KEL_OK) {
            // Adds to the error trace which of the two options was being read.
            Kel_AddErrorInfo(interp, s.info);
            return KEL_ERROR;
        }
    }
    return KEL_OK;
}

// Runs at most twice. The first pass stores and applies the new options; if either step fails, the
// second restores the old options and applies those. On leaving the loop, error tells which pass
// ended it.
int ConfigureMenuButton(Kel_Interp *interp, QoMenuButton *mbPtr, int objc,
                        Kel_Obj *const objv[]) {
    // The trace is tied to the variable's name, which the new options may replace, so it is
    // removed while the old name is still known. It is set again after the loop, also when the
    // change failed.
    if (mbPtr->textVarName != NULL) {
        Kel_UntraceVar(interp, mbPtr->textVarName, traceFlags, MenuButtonTextVarProc,
                       (ClientData)mbPtr);
    }
    Qo_SavedOptions savedOptions;
    Kel_Obj *errorResult = NULL;
    int error;
    for (error = 0; error <= 1; error++) {
        if (!error) {
            if (Qo_SetOptions(interp, (char *)mbPtr, mbPtr->optionTable, objc, objv,
                              mbPtr->qowin, &savedOptions, NULL) != KEL_OK) {
                continue;
            }
        } else {
            // Restoring and applying the old options can overwrite the interpreter's result, so
            // the message of the real failure is held here and put back at the end.
            errorResult = Kel_GetObjResult(interp);
            Kel_IncrRefCount(errorResult);
            Qo_RestoreSavedOptions(&savedOptions);
        }
        // A failure in the first pass goes on to the rollback pass. A failure in the rollback
        // itself ends the loop with error still 1, so it can't repeat.
        if (ApplyOptions(interp, mbPtr) != KEL_OK) {
            if (!error) {
                continue;
            }
            break;
        }
        // The saved values are freed only after success; in the second pass restoring them has
        // already used them up.
        if (!error) {
            Qo_FreeSavedOptions(&savedOptions);
        }
        break;
    }
    // The variable matters only when text is shown. An existing value replaces the text, while an
    // unset variable is created from the text.
    if (mbPtr->image == NULL && mbPtr->bitmap == None && mbPtr->textVarName != NULL) {
        const char *value = Kel_GetVar(interp, mbPtr->textVarName, KEL_GLOBAL_ONLY);
        if (value != NULL) {
            SetText(mbPtr, value);
        } else {
            Kel_SetVar(interp, mbPtr->textVarName, mbPtr->text != NULL ? mbPtr->text : "",
                       KEL_GLOBAL_ONLY);
        }
        // The trace is set after the variable has been written, so this write doesn't call
        // MenuButtonTextVarProc.
        Kel_TraceVar(interp, mbPtr->textVarName, traceFlags, MenuButtonTextVarProc,
                     (ClientData)mbPtr);
    }
    // GCs, geometry and redraw follow from the final options, whether they are the new or the
    // restored ones.
    QoMenuButtonWorldChanged((ClientData)mbPtr);
    if (error) {
        Kel_SetObjResult(interp, errorResult);
        Kel_DecrRefCount(errorResult);
        return KEL_ERROR;
    }
    return KEL_OK;
}

void FreeRecord(char *memPtr) { Kel_Free(memPtr); }

// The order matters: mark as deleted, stop callbacks, release resources, then free the options.
// The record itself goes last, once nobody holds it.
void DestroyMenuButton(QoMenuButton *mbPtr) {
    // Deleting the command below calls MenuButtonCmdDeletedProc; seeing this flag, it does not
    // destroy the window a second time.
    mbPtr->flags |= QO_MENUBUTTON_DELETED;
    QopDestroyMenuButton(mbPtr);
    if (mbPtr->flags & QO_MENUBUTTON_REDRAW_PENDING) {
        // An idle call left in the queue would run with a pointer to a freed record.
        Kel_CancelIdleCall(QopDisplayMenuButton, (ClientData)mbPtr);
        mbPtr->flags &= ~QO_MENUBUTTON_REDRAW_PENDING;
    }
    Kel_DeleteCommandFromToken(mbPtr->interp, mbPtr->widgetCmd);
    // Done before the options are freed, as the variable's name is one of them.
    if (mbPtr->textVarName != NULL) {
        Kel_UntraceVar(mbPtr->interp, mbPtr->textVarName, traceFlags, MenuButtonTextVarProc,
                       (ClientData)mbPtr);
    }
    if (mbPtr->image != NULL) {
        Qo_FreeImage(mbPtr->image);
        mbPtr->image = NULL;
    }
    GC *gcs[] = {&mbPtr->normalTextGC, &mbPtr->activeTextGC, &mbPtr->disabledGC};
    for (GC *gcPtr : gcs) {
        if (*gcPtr != None) {
            Qo_FreeGC(mbPtr->display, *gcPtr);
            *gcPtr = None;
        }
    }
    if (mbPtr->gray != None) {
        Qo_FreeBitmap(mbPtr->display, mbPtr->gray);
        mbPtr->gray = None;
    }
    if (mbPtr->textLayout != NULL) {
        Qo_FreeTextLayout(mbPtr->textLayout);
        mbPtr->textLayout = NULL;
    }
    // Freeing the options still needs the window, so qowin is cleared only afterwards. From then
    // on a NULL qowin tells the callbacks that there is nothing to draw.
    Qo_FreeConfigOptions((char *)mbPtr, mbPtr->optionTable, mbPtr->qowin);
    mbPtr->qowin = NULL;
    // The memory stays until the last Kel_Release, since the widget command may be what caused the
    // destruction.
    Kel_EventuallyFree((ClientData)mbPtr, FreeRecord);
}

int MenuButtonWidgetObjCmd(ClientData clientData, Kel_Interp *interp, int objc,
                           Kel_Obj *const objv[]) {
    QoMenuButton *mbPtr = (QoMenuButton *)clientData;
    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "option ?arg arg ...?");
        return KEL_ERROR;
    }
    int index;
    if (Kel_GetIndexFromObj(interp, objv[1], commandNames, "option", 0, &index) != KEL_OK) {
        return KEL_ERROR;
    }
    // Setting options can run scripts through variable traces, and those can destroy the widget.
    // Holding the record keeps it readable until the command returns.
    Kel_Preserve((ClientData)mbPtr);
    int result = KEL_OK;
    Kel_Obj *objPtr = NULL;
    if (index == CGET) {
        if (objc != 3) {
            Kel_WrongNumArgs(interp, 1, objv, "cget option");
            result = KEL_ERROR;
        } else {
            objPtr = Qo_GetOptionValue(interp, (char *)mbPtr, mbPtr->optionTable, objv[2],
                                       mbPtr->qowin);
            result = objPtr != NULL ? KEL_OK : KEL_ERROR;
        }
    } else if (objc <= 3) {
        objPtr = Qo_GetOptionInfo(interp, (char *)mbPtr, mbPtr->optionTable,
                                  objc == 3 ? objv[2] : NULL, mbPtr->qowin);
        result = objPtr != NULL ? KEL_OK : KEL_ERROR;
    } else {
        result = ConfigureMenuButton(interp, mbPtr, objc - 2, objv + 2);
    }
    // Only a query yields an object here. When options are set, the result left by
    // ConfigureMenuButton stands.
    if (objPtr != NULL) {
        Kel_SetObjResult(interp, objPtr);
    }
    Kel_Release((ClientData)mbPtr);
    return result;
}

void MenuButtonEventProc(ClientData clientData, XEvent *eventPtr) {
    QoMenuButton *mbPtr = (QoMenuButton *)clientData;
    switch (eventPtr->type) {
    case Expose:
        // The server sends a group of exposures with a falling count; drawing waits for the last
        // one, as the whole button is redrawn anyway.
        if (eventPtr->xexpose.count == 0) {
            ScheduleRedraw(mbPtr, false);
        }
        break;
    case ConfigureNotify:
        ScheduleRedraw(mbPtr, false);
        break;
    case DestroyNotify:
        // DestroyMenuButton must run once only, so a button already marked as deleted is skipped.
        if (!(mbPtr->flags & QO_MENUBUTTON_DELETED)) {
            DestroyMenuButton(mbPtr);
        }
        break;
    case FocusIn:
    case FocusOut:
        // NotifyInferior means that the focus moved between this window and one of its children,
        // which is not a change for the button.
        if (eventPtr->xfocus.detail != NotifyInferior) {
            if (eventPtr->type == FocusIn) {
                mbPtr->flags |= QO_MENUBUTTON_GOT_FOCUS;
            } else {
                mbPtr->flags &= ~QO_MENUBUTTON_GOT_FOCUS;
            }
            // The focus shows only in the highlight ring, so without a ring there is nothing to
            // redraw.
            if (mbPtr->highlightWidth > 0) {
                ScheduleRedraw(mbPtr, false);
            }
        }
        break;
    default:
        break;
    }
}

// Deleting the widget's command destroys its window as well. When destruction began at the window,
// the deleted flag is already set and nothing more happens.
void MenuButtonCmdDeletedProc(ClientData clientData) {
    QoMenuButton *mbPtr = (QoMenuButton *)clientData;
    if (!(mbPtr->flags & QO_MENUBUTTON_DELETED) && mbPtr->qowin != NULL) {
        Qo_DestroyWindow(mbPtr->qowin);
    }
}

// Keeps the text equal to the variable. The NULL it returns tells the variable code that the trace
// raised no error.
const char *MenuButtonTextVarProc(ClientData clientData, Kel_Interp *interp, const char *,
                                  const char *, int flags) {
    QoMenuButton *mbPtr = (QoMenuButton *)clientData;
    if (mbPtr->textVarName == NULL) {
        return NULL;
    }
    if (flags & KEL_TRACE_UNSETS) {
        // Unsetting the variable also removes its trace. The variable is then created again with
        // the present text and traced anew, so the link survives an unset. While the interpreter
        // is being deleted this is left out. Writing before tracing keeps the write from calling
        // this function again.
        if ((flags & KEL_TRACE_DESTROYED) && !(flags & KEL_INTERP_DESTROYED)) {
            Kel_SetVar(interp, mbPtr->textVarName, mbPtr->text != NULL ? mbPtr->text : "",
                       KEL_GLOBAL_ONLY);
            Kel_TraceVar(interp, mbPtr->textVarName, traceFlags, MenuButtonTextVarProc,
                         clientData);
        }
        return NULL;
    }
    const char *value = Kel_GetVar(interp, mbPtr->textVarName, KEL_GLOBAL_ONLY);
    SetText(mbPtr, value != NULL ? value : "");
    if (mbPtr->qowin != NULL) {
        // New text can change the wanted size, so the geometry is computed before the redraw is
        // queued.
        QopComputeMenuButtonGeometry(mbPtr);
        ScheduleRedraw(mbPtr, true);
    }
    return NULL;
}

// Called when the image changes. The size is worked out again because the image may have a new
// one.
void MenuButtonImageProc(ClientData clientData, int, int, int, int, int, int) {
    QoMenuButton *mbPtr = (QoMenuButton *)clientData;
    if (mbPtr->qowin != NULL) {
        QopComputeMenuButtonGeometry(mbPtr);
        ScheduleRedraw(mbPtr, true);
    }
}

} // namespace

extern "C" {

// Creates the window, the record and the command, and then configures them. The result is the path
// name of the new widget.
int Qo_MenubuttonObjCmd(ClientData clientData, Kel_Interp *interp, int objc,
                        Kel_Obj *const objv[]) {
    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "pathName ?options?");
        return KEL_ERROR;
    }
    Qo_OptionTable optionTable = (Qo_OptionTable)clientData;
    // The option table is built at the first call and stored as the command's client data, so
    // later calls receive it ready-made.
    if (optionTable == NULL) {
        optionTable = Qo_CreateOptionTable(interp, optionSpecs);
        Kel_CommandInfo info;
        const char *cmdName = Kel_GetString(objv[0]);
        if (Kel_GetCommandInfo(interp, cmdName, &info)) {
            info.objClientData = (ClientData)optionTable;
            Kel_SetCommandInfo(interp, cmdName, &info);
        }
    }
    Qo_Window mainWin = Qo_MainWindow(interp);
    if (mainWin == NULL) {
        return KEL_ERROR;
    }
    Qo_Window qowin = Qo_CreateWindowFromPath(interp, mainWin, Kel_GetString(objv[1]), NULL);
    if (qowin == NULL) {
        return KEL_ERROR;
    }
    Qo_SetClass(qowin, "Menubutton");
    // The platform half allocates the record. The fields set here have to be filled in before the
    // options are read, because configuration uses the window, interpreter and option table.
    QoMenuButton *mbPtr = QopCreateMenuButton(qowin);
    QoSetClassProcs(qowin, &qopMenubuttonClass, (ClientData)mbPtr);
    mbPtr->qowin = qowin;
    mbPtr->display = Qo_Display(qowin);
    mbPtr->interp = interp;
    mbPtr->widgetCmd = Kel_CreateObjCommand(interp, Qo_PathName(qowin), MenuButtonWidgetObjCmd,
                                            (ClientData)mbPtr, MenuButtonCmdDeletedProc);
    mbPtr->optionTable = optionTable;
    // Starting values for the time before Qo_InitOptions puts in the defaults; the direction, for
    // one, then becomes "below".
    mbPtr->underline = -1;
    mbPtr->state = QO_MENUBUTTON_NORMAL;
    mbPtr->anchor = QO_ANCHOR_CENTER;
    mbPtr->justify = QO_JUSTIFY_CENTER;
    mbPtr->direction = QO_DIRECTION_FLUSH;
    // Installed before configuration, so that destroying the window after a failure reaches
    // DestroyMenuButton through DestroyNotify and the record is released.
    Qo_CreateEventHandler(qowin, ExposureMask | StructureNotifyMask | FocusChangeMask,
                          MenuButtonEventProc, (ClientData)mbPtr);
    // The defaults are loaded first and the caller's words are applied on top of them.
    if (Qo_InitOptions(interp, (char *)mbPtr, optionTable, qowin) != KEL_OK ||
        ConfigureMenuButton(interp, mbPtr, objc - 2, objv + 2) != KEL_OK) {
        Qo_DestroyWindow(mbPtr->qowin);
        return KEL_ERROR;
    }
    Kel_SetObjResult(interp, Kel_NewStringObj(Qo_PathName(mbPtr->qowin), -1));
    return KEL_OK;
}

// Rebuilds what depends on colours and font: the three GCs, then the size. It does nothing once
// the widget has been destroyed.
void QoMenuButtonWorldChanged(ClientData instanceData) {
    QoMenuButton *mbPtr = (QoMenuButton *)instanceData;
    if (mbPtr->qowin == NULL) {
        return;
    }
    XGCValues gcValues;
    memset(&gcValues, 0, sizeof(gcValues));
    gcValues.foreground = mbPtr->normalFg->pixel;
    gcValues.background = Qo_3DBorderColor(mbPtr->normalBorder)->pixel;
    gcValues.font = Qo_FontId(mbPtr->qofont);
    // Keeps copies made with this GC from sending graphics exposure events.
    gcValues.graphics_exposures = False;
    // The new GC is fetched before the old one is given back, so if the values are unchanged a
    // shared GC stays in use. The other two GCs follow the same order.
    GC gc = Qo_GetGC(mbPtr->qowin, GCForeground | GCBackground | GCFont | GCGraphicsExposures,
                     &gcValues);
    if (mbPtr->normalTextGC != None) {
        Qo_FreeGC(mbPtr->display, mbPtr->normalTextGC);
    }
    mbPtr->normalTextGC = gc;

    // The structure is used again, so the font set above carries over, and only the fields that
    // differ are changed. The mask decides which fields count.
    gcValues.foreground = mbPtr->activeFg->pixel;
    gcValues.background = Qo_3DBorderColor(mbPtr->activeBorder)->pixel;
    gc = Qo_GetGC(mbPtr->qowin, GCForeground | GCBackground | GCFont, &gcValues);
    if (mbPtr->activeTextGC != None) {
        Qo_FreeGC(mbPtr->display, mbPtr->activeTextGC);
    }
    mbPtr->activeTextGC = gc;

    unsigned long mask = GCForeground | GCBackground | GCFont;
    gcValues.background = Qo_3DBorderColor(mbPtr->normalBorder)->pixel;
    // Disabled text is drawn in its own colour if there is one. With an image, or without that
    // colour, the GC instead has the background colour in a 50% stipple, which greys out what it
    // is drawn over.
    if (mbPtr->disabledFg != NULL && mbPtr->imageString == NULL) {
        gcValues.foreground = mbPtr->disabledFg->pixel;
    } else {
        gcValues.foreground = gcValues.background;
        // The stipple bitmap is fetched once and kept until DestroyMenuButton frees it.
        if (mbPtr->gray == None) {
            mbPtr->gray = Qo_GetBitmap(NULL, mbPtr->qowin, Qo_GetUid("gray50"));
        }
        if (mbPtr->gray != None) {
            gcValues.fill_style = FillStippled;
            gcValues.stipple = mbPtr->gray;
            // The two extra fields are added to the mask only when the bitmap was obtained;
            // otherwise the stipple value would not be valid.
            mask |= GCFillStyle | GCStipple;
        }
    }
    gc = Qo_GetGC(mbPtr->qowin, mask, &gcValues);
    if (mbPtr->disabledGC != None) {
        Qo_FreeGC(mbPtr->display, mbPtr->disabledGC);
    }
    mbPtr->disabledGC = gc;

    // The size is computed before the redraw is queued, so that drawing finds the new layout.
    QopComputeMenuButtonGeometry(mbPtr);
    ScheduleRedraw(mbPtr, true);
}

} // extern "C"
