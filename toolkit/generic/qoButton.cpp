/* Labels, buttons, check buttons and radio buttons: option tables, the class and widget
 * commands, configuration with rollback, invocation, variable and image tracking, GCs. */
#include "qoButton.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Indexed by the widget type, as are commandNames, commandMap and the option tables, so all of
// them must keep the order of the QO_TYPE values.
const char *const classNames[] = {"Label", "Button", "Checkbutton", "Radiobutton"};
// The position of a string here is what lands in the state and defaultState fields, so the order
// has to agree with the QO_BUTTON_ACTIVE, QO_BUTTON_DISABLED and QO_BUTTON_NORMAL constants they
// are compared with.
const char *stateStrings[] = {"active", "disabled", "normal", NULL};

/* Rows of the master table name the types they belong to. */
enum { L = 1, B = 2, C = 4, R = 8, ALL = L | B | C | R };

#define OFF(field) ((int)offsetof(QoButton, field))

// Derives one option table for each widget type from a single master list. The first call builds
// all four, and call_once makes other threads wait until they are complete. The vectors are static
// and not resized afterwards, so pointers into them stay valid for the option tables made from
// them.
std::vector<Qo_OptionSpec> &TypeSpecs(int type) {
    static std::vector<Qo_OptionSpec> specs[4];
    static std::once_flag once;
    std::call_once(once, [] {
        const char *lbFg = "SystemButtonText", *crFg = "SystemWindowText";
        struct Entry {
            int types;
            Qo_OptionSpec spec;
            // Defaults that differ by type, indexed like the types; NULL keeps the default given
            // in spec.
            const char *defs[4];
        };
        // Of a row's two offsets, the first is for the field holding the option's value object and
        // the second for its converted form; -1 leaves that form out. The check button's -onvalue
        // and the radio button's -value share onValuePtr, which lets the selection code treat both
        // types alike.
        const Entry rows[] = {
            {ALL, {QO_OPTION_BORDER, "-activebackground", "activeBackground", "Foreground",
                   "SystemButtonFace", -1, OFF(activeBorder), 0, (ClientData) "Black", 0},
             {}},
            {ALL, {QO_OPTION_COLOR, "-activeforeground", "activeForeground", "Background",
                   NULL, -1, OFF(activeFg), QO_OPTION_NULL_OK, (ClientData) "White", 0},
             {lbFg, lbFg, crFg, crFg}},
            {ALL, {QO_OPTION_ANCHOR, "-anchor", "anchor", "Anchor", "center", -1, OFF(anchor),
                   0, NULL, 0},
             {}},
            {ALL, {QO_OPTION_BORDER, "-background", "background", "Background",
                   "SystemButtonFace", -1, OFF(normalBorder), 0, (ClientData) "White", 0},
             {}},
            {ALL, {QO_OPTION_SYNONYM, "-bd", NULL, NULL, NULL, 0, -1, 0,
                   (ClientData) "-borderwidth", 0},
             {}},
            {ALL, {QO_OPTION_SYNONYM, "-bg", NULL, NULL, NULL, 0, -1, 0,
                   (ClientData) "-background", 0},
             {}},
            {ALL, {QO_OPTION_BITMAP, "-bitmap", "bitmap", "Bitmap", "", -1, OFF(bitmap),
                   QO_OPTION_NULL_OK, NULL, 0},
             {}},
            {ALL, {QO_OPTION_PIXELS, "-borderwidth", "borderWidth", "BorderWidth", "2",
                   OFF(borderWidthPtr), OFF(borderWidth), 0, NULL, 0},
             {}},
            {B | C | R, {QO_OPTION_STRING, "-command", "command", "Command", "",
                         OFF(commandPtr), -1, QO_OPTION_NULL_OK, NULL, 0},
             {}},
            {ALL, {QO_OPTION_CURSOR, "-cursor", "cursor", "Cursor", "", -1, OFF(cursor),
                   QO_OPTION_NULL_OK, NULL, 0},
             {}},
            {B, {QO_OPTION_STRING_TABLE, "-default", "default", "Default", "disabled", -1,
                 OFF(defaultState), 0, (ClientData)stateStrings, 0},
             {}},
            {ALL, {QO_OPTION_COLOR, "-disabledforeground", "disabledForeground",
                   "DisabledForeground", "SystemDisabledText", -1, OFF(disabledFg),
                   QO_OPTION_NULL_OK, (ClientData) "", 0},
             {}},
            {ALL, {QO_OPTION_SYNONYM, "-fg", "foreground", NULL, NULL, 0, -1, 0,
                   (ClientData) "-foreground", 0},
             {}},
            {ALL, {QO_OPTION_FONT, "-font", "font", "Font", "WarpSans 9 normal", -1,
                   OFF(qofont), 0, NULL, 0},
             {}},
            {ALL, {QO_OPTION_COLOR, "-foreground", "foreground", "Foreground", NULL, -1,
                   OFF(normalFg), 0, NULL, 0},
             {lbFg, lbFg, crFg, crFg}},
            {ALL, {QO_OPTION_STRING, "-height", "height", "Height", "0", OFF(heightPtr), -1, 0,
                   NULL, 0},
             {}},
            {ALL, {QO_OPTION_BORDER, "-highlightbackground", "highlightBackground",
                   "HighlightBackground", "SystemButtonFace", -1, OFF(highlightBorder), 0,
                   (ClientData) "White", 0},
             {}},
            {ALL, {QO_OPTION_COLOR, "-highlightcolor", "highlightColor", "HighlightColor",
                   "SystemWindowFrame", -1, OFF(highlightColorPtr), 0, NULL, 0},
             {}},
            {ALL, {QO_OPTION_PIXELS, "-highlightthickness", "highlightThickness",
                   "HighlightThickness", NULL, OFF(highlightWidthPtr), OFF(highlightWidth), 0,
                   NULL, 0},
             {"0", "1", "1", "1"}},
            {ALL, {QO_OPTION_STRING, "-image", "image", "Image", NULL, OFF(imagePtr), -1,
                   QO_OPTION_NULL_OK, NULL, 0},
             {}},
            {C | R, {QO_OPTION_BOOLEAN, "-indicatoron", "indicatorOn", "IndicatorOn", "1", -1,
                     OFF(indicatorOn), 0, NULL, 0},
             {}},
            {ALL, {QO_OPTION_JUSTIFY, "-justify", "justify", "Justify", "center", -1,
                   OFF(justify), 0, NULL, 0},
             {}},
            {C, {QO_OPTION_STRING, "-offvalue", "offValue", "Value", "0", OFF(offValuePtr), -1,
                 0, NULL, 0},
             {}},
            {C, {QO_OPTION_STRING, "-onvalue", "onValue", "Value", "1", OFF(onValuePtr), -1, 0,
                 NULL, 0},
             {}},
            {ALL, {QO_OPTION_PIXELS, "-padx", "padX", "Pad", "1", OFF(padXPtr), OFF(padX), 0,
                   NULL, 0},
             {}},
            {ALL, {QO_OPTION_PIXELS, "-pady", "padY", "Pad", "1", OFF(padYPtr), OFF(padY), 0,
                   NULL, 0},
             {}},
            {ALL, {QO_OPTION_RELIEF, "-relief", "relief", "Relief", NULL, -1, OFF(relief), 0,
                   NULL, 0},
             {"flat", "raised", "flat", "flat"}},
            {C | R, {QO_OPTION_BORDER, "-selectcolor", "selectColor", "Background",
                     "SystemWindow", -1, OFF(selectBorder), QO_OPTION_NULL_OK,
                     (ClientData) "Black", 0},
             {}},
            {C | R, {QO_OPTION_STRING, "-selectimage", "selectImage", "SelectImage", NULL,
                     OFF(selectImagePtr), -1, QO_OPTION_NULL_OK, NULL, 0},
             {}},
            {ALL, {QO_OPTION_STRING_TABLE, "-state", "state", "State", "normal", -1,
                   OFF(state), 0, (ClientData)stateStrings, 0},
             {}},
            {ALL, {QO_OPTION_STRING, "-takefocus", "takeFocus", "TakeFocus", NULL,
                   OFF(takeFocusPtr), -1, QO_OPTION_NULL_OK, NULL, 0},
             {"0", NULL, NULL, NULL}},
            {ALL, {QO_OPTION_STRING, "-text", "text", "Text", "", OFF(textPtr), -1, 0, NULL, 0},
             {}},
            {ALL, {QO_OPTION_STRING, "-textvariable", "textVariable", "Variable", "",
                   OFF(textVarNamePtr), -1, QO_OPTION_NULL_OK, NULL, 0},
             {}},
            {ALL, {QO_OPTION_INT, "-underline", "underline", "Underline", "-1", -1,
                   OFF(underline), 0, NULL, 0},
             {}},
            {R, {QO_OPTION_STRING, "-value", "value", "Value", "", OFF(onValuePtr), -1, 0, NULL,
                 0},
             {}},
            {C | R, {QO_OPTION_STRING, "-variable", "variable", "Variable", NULL,
                     OFF(selVarNamePtr), -1, 0, NULL, 0},
             {NULL, NULL, "", "selectedButton"}},
            {ALL, {QO_OPTION_STRING, "-width", "width", "Width", "0", OFF(widthPtr), -1, 0,
                   NULL, 0},
             {}},
            {ALL, {QO_OPTION_PIXELS, "-wraplength", "wrapLength", "WrapLength", "0",
                   OFF(wrapLengthPtr), OFF(wrapLength), 0, NULL, 0},
             {}},
        };
        for (int t = 0; t < 4; t++) {
            for (const Entry &e : rows) {
                // The bit of type t is 1 << t: for t = 2 that is 4, which is C, so check buttons
                // take the rows marked C, C | R or ALL.
                if (!(e.types & (1 << t))) {
                    continue;
                }
                // Works on a copy, so a default or flag changed for one type does not carry over
                // to the next.
                Qo_OptionSpec s = e.spec;
                if (e.defs[t] != NULL) {
                    s.defValue = e.defs[t];
                }
                // Only a check button may have a NULL -variable; ApplyButtonOptions then supplies
                // a name.
                if (strcmp(s.optionName, "-variable") == 0 && t == QO_TYPE_CHECK_BUTTON) {
                    s.flags |= QO_OPTION_NULL_OK;
                }
                specs[t].push_back(s);
            }
            Qo_OptionSpec end;
            memset(&end, 0, sizeof(end));
            end.type = QO_OPTION_END;
            specs[t].push_back(end);
        }
    });
    return specs[type];
}

#undef OFF

const char *labelCommands[] = {"cget", "configure", NULL};
const char *buttonCommands[] = {"cget", "configure", "flash", "invoke", NULL};
const char *checkCommands[] = {"cget",   "configure", "deselect", "flash",
                               "invoke", "select",    "toggle",   NULL};
const char *radioCommands[] = {"cget", "configure", "deselect", "flash", "invoke", "select", NULL};
const char **const commandNames[] = {labelCommands, buttonCommands, checkCommands,
                                     radioCommands};
enum Command { CGET, CONFIGURE, DESELECT, FLASH, INVOKE, SELECT, TOGGLE };
// Turns the index found in a type's list of names into a Command. "flash" is index 2 for a button
// and index 3 for a check button, and both map to FLASH. A name added to a list above needs its
// entry at the same position here; the unfilled places hold 0, which is CGET.
const Command commandMap[4][7] = {
    {CGET, CONFIGURE},
    {CGET, CONFIGURE, FLASH, INVOKE},
    {CGET, CONFIGURE, DESELECT, FLASH, INVOKE, SELECT, TOGGLE},
    {CGET, CONFIGURE, DESELECT, FLASH, INVOKE, SELECT},
};

// Setting and removing a trace both use this value, so that a removal names the same trace that
// was set. Unsets are included because the trace procedures have to restore the trace once the
// variable is gone.
const int traceFlags = KEL_GLOBAL_ONLY | KEL_TRACE_WRITES | KEL_TRACE_UNSETS;

// Collapses any number of requests into one idle call, using the pending flag. With needMapped, a
// window that is not on the screen is left alone, since it gets an Expose event when it appears.
void ScheduleRedraw(QoButton *butPtr, bool needMapped) {
    if (butPtr->qowin != NULL && !(butPtr->flags & QO_BUTTON_REDRAW_PENDING) &&
        (!needMapped || Qo_IsMapped(butPtr->qowin))) {
        Kel_DoWhenIdle(QopDisplayButton, (ClientData)butPtr);
        butPtr->flags |= QO_BUTTON_REDRAW_PENDING;
    }
}

int ButtonCreate(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[],
                 int type);
int ButtonWidgetObjCmd(ClientData clientData, Kel_Interp *interp, int objc,
                       Kel_Obj *const objv[]);
int ConfigureButton(Kel_Interp *interp, QoButton *butPtr, int objc, Kel_Obj *const objv[]);
void ButtonEventProc(ClientData clientData, XEvent *eventPtr);
void ButtonCmdDeletedProc(ClientData clientData);
const char *ButtonVarProc(ClientData clientData, Kel_Interp *interp, const char *name1,
                          const char *name2, int flags);
const char *ButtonTextVarProc(ClientData clientData, Kel_Interp *interp, const char *name1,
                              const char *name2, int flags);
void ButtonImageProc(ClientData clientData, int x, int y, int width, int height, int imgWidth,
                     int imgHeight);
void ButtonSelectImageProc(ClientData clientData, int x, int y, int width, int height,
                           int imgWidth, int imgHeight);

// Makes the window, the record and the widget command first and reads the options last, because
// from the event handler on, a failure can be undone simply by destroying the window.
int ButtonCreate(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[],
                 int type) {
    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "pathName ?options?");
        return KEL_ERROR;
    }
    Qo_OptionTable optionTable = (Qo_OptionTable)clientData;
    // The client data is NULL until the first widget is made through this command. The defaults
    // have to be adjusted before the option table is created from the specs.
    if (optionTable == NULL) {
        std::vector<Qo_OptionSpec> &specs = TypeSpecs(type);
        QopButtonSetDefaults(specs.data());
        optionTable = Qo_CreateOptionTable(interp, specs.data());
        Kel_CommandInfo info;
        const char *cmdName = Kel_GetString(objv[0]);
        // Stores the option table as the command's client data, so the next creation receives it
        // and skips this block.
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
    // The class is set before Qo_InitOptions, so that option values looked up by class can be
    // found.
    Qo_SetClass(qowin, classNames[type]);
    QoButton *butPtr = QopCreateButton(qowin);
    QoSetClassProcs(qowin, &qopButtonProcs, (ClientData)butPtr);

    butPtr->qowin = qowin;
    butPtr->display = Qo_Display(qowin);
    butPtr->interp = interp;
    butPtr->widgetCmd = Kel_CreateObjCommand(interp, Qo_PathName(qowin), ButtonWidgetObjCmd,
                                             (ClientData)butPtr, ButtonCmdDeletedProc);
    butPtr->type = type;
    butPtr->optionTable = optionTable;
    butPtr->underline = -1;
    butPtr->state = QO_BUTTON_NORMAL;
    butPtr->anchor = QO_ANCHOR_CENTER;
    butPtr->justify = QO_JUSTIFY_CENTER;
    butPtr->defaultState = QO_BUTTON_DISABLED;

    Qo_CreateEventHandler(qowin, ExposureMask | StructureNotifyMask | FocusChangeMask,
                          ButtonEventProc, (ClientData)butPtr);
    // On failure the destroyed window sends DestroyNotify to ButtonEventProc, which runs
    // DestroyButton; that releases the record and the widget command, so nothing else is freed
    // here.
    if (Qo_InitOptions(interp, (char *)butPtr, optionTable, qowin) != KEL_OK ||
        ConfigureButton(interp, butPtr, objc - 2, objv + 2) != KEL_OK) {
        Qo_DestroyWindow(butPtr->qowin);
        return KEL_ERROR;
    }
    Kel_SetObjResult(interp, Kel_NewStringObj(Qo_PathName(butPtr->qowin), -1));
    return KEL_OK;
}

/* Writes the -variable of a check or radio button; the trace updates the selected flag. */
int SetSelVar(QoButton *butPtr, Kel_Obj *valuePtr) {
    // NULL stands for an empty value. The extra reference holds the object during the call and
    // lets a newly made one go afterwards if the variable did not keep it.
    Kel_Obj *v = valuePtr != NULL ? valuePtr : Kel_NewObj();
    Kel_IncrRefCount(v);
    Kel_Obj *result = Kel_ObjSetVar2(butPtr->interp, butPtr->selVarNamePtr, NULL, v,
                                     KEL_GLOBAL_ONLY | KEL_LEAVE_ERR_MSG);
    Kel_DecrRefCount(v);
    return result == NULL ? KEL_ERROR : KEL_OK;
}

// Compares as strings, so "1" and "1.0" differ. A NULL object equals an empty one. The lengths are
// compared first, so memcmp never runs past the shorter string.
bool ObjEquals(Kel_Obj *a, Kel_Obj *b) {
    int la, lb;
    const char *sa = a != NULL ? Kel_GetStringFromObj(a, &la) : "";
    const char *sb = b != NULL ? Kel_GetStringFromObj(b, &lb) : "";
    if (a == NULL) {
        la = 0;
    }
    if (b == NULL) {
        lb = 0;
    }
    return la == lb && memcmp(sa, sb, (size_t)la) == 0;
}

int ButtonWidgetObjCmd(ClientData clientData, Kel_Interp *interp, int objc,
                       Kel_Obj *const objv[]) {
    QoButton *butPtr = (QoButton *)clientData;
    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "option ?arg arg ...?");
        return KEL_ERROR;
    }
    int index;
    if (Kel_GetIndexFromObj(interp, objv[1], commandNames[butPtr->type],
                            "option", 0, &index) != KEL_OK) {
        return KEL_ERROR;
    }
    Command cmd = commandMap[butPtr->type][index];
    int result = KEL_OK;
    // A subcommand can run scripts or traces that destroy the widget; this keeps the record
    // readable until the matching Kel_Release at the end. Every case therefore leaves through
    // break and not by returning.
    Kel_Preserve((ClientData)butPtr);
    auto usage = [&](const char *text) {
        Kel_WrongNumArgs(interp, 1, objv, text);
        result = KEL_ERROR;
    };
    switch (cmd) {
    case CGET: {
        if (objc != 3) {
            usage("cget option");
            break;
        }
        Kel_Obj *objPtr = Qo_GetOptionValue(interp, (char *)butPtr, butPtr->optionTable,
                                            objv[2], butPtr->qowin);
        if (objPtr == NULL) {
            result = KEL_ERROR;
        } else {
            Kel_SetObjResult(interp, objPtr);
        }
        break;
    }
    case CONFIGURE:
        // With no further argument all options are described, with one just that option, and with
        // more they are set.
        if (objc <= 3) {
            Kel_Obj *objPtr = Qo_GetOptionInfo(interp, (char *)butPtr, butPtr->optionTable,
                                               objc == 3 ? objv[2] : NULL, butPtr->qowin);
            if (objPtr == NULL) {
                result = KEL_ERROR;
            } else {
                Kel_SetObjResult(interp, objPtr);
            }
        } else {
            result = ConfigureButton(interp, butPtr, objc - 2, objv + 2);
        }
        break;
    case DESELECT:
        if (objc > 2) {
            usage("deselect");
            break;
        }
        // A check button writes its off value in any case. A radio button clears the variable only
        // if it is the selected one; otherwise it would deselect another button that shares the
        // variable.
        if (butPtr->type == QO_TYPE_CHECK_BUTTON) {
            result = SetSelVar(butPtr, butPtr->offValuePtr);
        } else if (butPtr->flags & QO_BUTTON_SELECTED) {
            result = SetSelVar(butPtr, NULL);
        }
        break;
    case FLASH:
        if (objc > 2) {
            usage("flash");
            break;
        }
        if (butPtr->state != QO_BUTTON_DISABLED) {
            // Four changes bring the state back to where it began: normal, active, normal, active,
            // normal. The loop stops if the widget is destroyed on the way.
            for (int i = 0; i < 4 && butPtr->qowin != NULL; i++) {
                if (butPtr->state == QO_BUTTON_NORMAL) {
                    butPtr->state = QO_BUTTON_ACTIVE;
                    Qo_SetBackgroundFromBorder(butPtr->qowin, butPtr->activeBorder);
                } else {
                    butPtr->state = QO_BUTTON_NORMAL;
                    Qo_SetBackgroundFromBorder(butPtr->qowin, butPtr->normalBorder);
                }
                // Called directly because idle calls do not run during the Kel_Sleep below; the
                // whole flash holds up the thread for about 200 ms.
                QopDisplayButton((ClientData)butPtr);
                /* Drawing just now makes a queued redraw needless. */
                Kel_CancelIdleCall(QopDisplayButton, (ClientData)butPtr);
                butPtr->flags &= ~QO_BUTTON_REDRAW_PENDING;
                Kel_Sleep(50);
            }
        }
        break;
    case INVOKE:
        if (objc > 2) {
            usage("invoke");
            break;
        }
        // A disabled button ignores invoke and still returns KEL_OK. Select, deselect and toggle
        // have no such test and work in any state.
        if (butPtr->state != QO_BUTTON_DISABLED) {
            result = QoInvokeButton(butPtr);
        }
        break;
    case SELECT:
        if (objc > 2) {
            usage("select");
            break;
        }
        result = SetSelVar(butPtr, butPtr->onValuePtr);
        break;
    case TOGGLE:
        if (objc > 2) {
            usage("toggle");
            break;
        }
        // Changes the variable only; unlike invoke it does not run -command.
        result = SetSelVar(butPtr, (butPtr->flags & QO_BUTTON_SELECTED) ? butPtr->offValuePtr
                                                                        : butPtr->onValuePtr);
        break;
    }
    Kel_Release((ClientData)butPtr);
    return result;
}

void DestroyButtonRecord(char *memPtr) { Kel_Free(memPtr); }

// Runs once for a widget, on DestroyNotify. Whatever still needs the option values or the window
// comes before Qo_FreeConfigOptions, and the record itself is freed only when nobody preserves it
// any more.
void DestroyButton(QoButton *butPtr) {
    QopDestroyButton(butPtr);
    // Set before the command is deleted: ButtonCmdDeletedProc sees it and does not try to destroy
    // the window a second time.
    butPtr->flags |= QO_BUTTON_DELETED;
    // A queued idle call would otherwise draw a widget whose resources are already gone.
    if (butPtr->flags & QO_BUTTON_REDRAW_PENDING) {
        Kel_CancelIdleCall(QopDisplayButton, (ClientData)butPtr);
        butPtr->flags &= ~QO_BUTTON_REDRAW_PENDING;
    }
    Kel_DeleteCommandFromToken(butPtr->interp, butPtr->widgetCmd);
    // The traces are removed while the objects holding the variable names still exist, and before
    // the record goes, since the trace procedures receive its address.
    if (butPtr->textVarNamePtr != NULL) {
        Kel_UntraceVar(butPtr->interp, Kel_GetString(butPtr->textVarNamePtr), traceFlags,
                       ButtonTextVarProc, (ClientData)butPtr);
    }
    if (butPtr->image != NULL) {
        Qo_FreeImage(butPtr->image);
        butPtr->image = NULL;
    }
    if (butPtr->selectImage != NULL) {
        Qo_FreeImage(butPtr->selectImage);
        butPtr->selectImage = NULL;
    }
    GC *gcs[] = {&butPtr->normalTextGC, &butPtr->activeTextGC, &butPtr->disabledGC,
                 &butPtr->copyGC};
    for (GC *gcPtr : gcs) {
        if (*gcPtr != None) {
            Qo_FreeGC(butPtr->display, *gcPtr);
            *gcPtr = None;
        }
    }
    if (butPtr->gray != None) {
        Qo_FreeBitmap(butPtr->display, butPtr->gray);
        butPtr->gray = None;
    }
    if (butPtr->textLayout != NULL) {
        Qo_FreeTextLayout(butPtr->textLayout);
        butPtr->textLayout = NULL;
    }
    if (butPtr->selVarNamePtr != NULL) {
        Kel_UntraceVar(butPtr->interp, Kel_GetString(butPtr->selVarNamePtr), traceFlags,
                       ButtonVarProc, (ClientData)butPtr);
    }
    Qo_FreeConfigOptions((char *)butPtr, butPtr->optionTable, butPtr->qowin);
    // NULL tells code still holding the record, such as the flash loop and ScheduleRedraw, that
    // the widget is gone.
    butPtr->qowin = NULL;
    Kel_EventuallyFree((ClientData)butPtr, DestroyButtonRecord);
}

/* Steps 3 to 8 of a configuration: derived state, the variables, images and sizes. */
int ApplyButtonOptions(Kel_Interp *interp, QoButton *butPtr) {
    Qo_Window qowin = butPtr->qowin;
    if (butPtr->state == QO_BUTTON_ACTIVE && !Qo_StrictMotif(qowin)) {
        Qo_SetBackgroundFromBorder(qowin, butPtr->activeBorder);
    } else {
        Qo_SetBackgroundFromBorder(qowin, butPtr->normalBorder);
    }
    int *clamped[] = {&butPtr->borderWidth, &butPtr->highlightWidth, &butPtr->padX,
                      &butPtr->padY};
    // Negative sizes become 0, so a -padx of -3 gives no padding. Only the integers change, not
    // the option objects.
    for (int *p : clamped) {
        if (*p < 0) {
            *p = 0;
        }
    }
    // Relies on the check and radio types being the last two.
    if (butPtr->type >= QO_TYPE_CHECK_BUTTON) {
        // Without a usable -variable the window's own name becomes the variable name. The new
        // object takes the place of the old one in the record, with a reference of its own.
        if (butPtr->selVarNamePtr == NULL || Kel_GetCharLength(butPtr->selVarNamePtr) == 0) {
            if (butPtr->selVarNamePtr != NULL) {
                Kel_DecrRefCount(butPtr->selVarNamePtr);
            }
            butPtr->selVarNamePtr = Kel_NewStringObj(Qo_Name(qowin), -1);
            Kel_IncrRefCount(butPtr->selVarNamePtr);
        }
        Kel_Obj *valuePtr = Kel_ObjGetVar2(interp, butPtr->selVarNamePtr, NULL, KEL_GLOBAL_ONLY);
        // The flag is worked out afresh from the variable, as the variable name or the on value
        // may have changed.
        butPtr->flags &= ~QO_BUTTON_SELECTED;
        if (valuePtr != NULL) {
            if (ObjEquals(valuePtr, butPtr->onValuePtr)) {
                butPtr->flags |= QO_BUTTON_SELECTED;
            }
        } else {
            // A variable that does not exist is created with the off value for a check button and
            // empty for a radio button, and the flag stays cleared. This widget's own trace is not
            // set at this point, so ButtonVarProc does not run for the write.
            Kel_Obj *initPtr = butPtr->type == QO_TYPE_CHECK_BUTTON && butPtr->offValuePtr != NULL
                                   ? butPtr->offValuePtr
                                   : Kel_NewObj();
            Kel_IncrRefCount(initPtr);
            Kel_Obj *set = Kel_ObjSetVar2(interp, butPtr->selVarNamePtr, NULL, initPtr,
                                          KEL_GLOBAL_ONLY | KEL_LEAVE_ERR_MSG);
            Kel_DecrRefCount(initPtr);
            if (set == NULL) {
                return KEL_ERROR;
            }
        }
    }
    // Pairs each image option with its field and its change callback, so that one loop handles
    // both.
    struct {
        Kel_Obj *namePtr;
        Qo_Image *imagePtr;
        Qo_ImageChangedProc *proc;
    } images[] = {{butPtr->imagePtr, &butPtr->image, ButtonImageProc},
                  {butPtr->selectImagePtr, &butPtr->selectImage, ButtonSelectImageProc}};
    for (auto &im : images) {
        Qo_Image image = NULL;
        if (im.namePtr != NULL) {
            // The new image is fetched before the old one is freed. An image named again is thus
            // never without a user in between, and if the fetch fails the old one is still in
            // place.
            image = Qo_GetImage(interp, qowin, Kel_GetString(im.namePtr), im.proc,
                                (ClientData)butPtr);
            if (image == NULL) {
                return KEL_ERROR;
            }
        }
        if (*im.imagePtr != NULL) {
            Qo_FreeImage(*im.imagePtr);
        }
        *im.imagePtr = image;
    }
    // The text variable counts only when neither image nor bitmap is shown. If it exists, its
    // value becomes the text; if not, it is created from the present text.
    if (butPtr->image == NULL && butPtr->bitmap == None && butPtr->textVarNamePtr != NULL) {
        Kel_Obj *valuePtr =
            Kel_ObjGetVar2(interp, butPtr->textVarNamePtr, NULL, KEL_GLOBAL_ONLY);
        if (valuePtr != NULL) {
            // Taken before the old reference is dropped, because both may be the same object.
            Kel_IncrRefCount(valuePtr);
            if (butPtr->textPtr != NULL) {
                Kel_DecrRefCount(butPtr->textPtr);
            }
            butPtr->textPtr = valuePtr;
        } else if (Kel_ObjSetVar2(interp, butPtr->textVarNamePtr, NULL,
                                  butPtr->textPtr != NULL ? butPtr->textPtr : Kel_NewObj(),
                                  KEL_GLOBAL_ONLY | KEL_LEAVE_ERR_MSG) == NULL) {
            return KEL_ERROR;
        }
    }
    struct {
        Kel_Obj *objPtr;
        int *intPtr;
        const char *info;
    } sizes[] = {{butPtr->widthPtr, &butPtr->width, "\n    (processing -width option)"},
                 {butPtr->heightPtr, &butPtr->height, "\n    (processing -height option)"}};
    // The unit depends on what is shown, which is why -width and -height are plain strings in the
    // option table: a screen distance with a bitmap or image, otherwise an integer. They are
    // converted here, after the image has been settled.
    for (auto &s : sizes) {
        int code = KEL_OK;
        if (s.objPtr == NULL) {
            *s.intPtr = 0;
        } else if (butPtr->bitmap != None || butPtr->image != NULL) {
            code = Qo_GetPixelsFromObj(interp, qowin, s.objPtr, s.intPtr);
        } else {
            code = Kel_GetIntFromObj(interp, s.objPtr, s.intPtr);
        }
        if (code != KEL_OK) {
            Kel_AddErrorInfo(interp, s.info);
            return KEL_ERROR;
        }
    }
    return KEL_OK;
}

// Changes options as a whole or not at all: if a value is refused, the earlier options are put
// back and applied again, and the first error is reported.
int ConfigureButton(Kel_Interp *interp, QoButton *butPtr, int objc, Kel_Obj *const objv[]) {
    // Both traces come off first, while the old names are known. This also keeps the writes in
    // ApplyButtonOptions from calling this widget's own trace procedures.
    if (butPtr->textVarNamePtr != NULL) {
        Kel_UntraceVar(interp, Kel_GetString(butPtr->textVarNamePtr), traceFlags,
                       ButtonTextVarProc, (ClientData)butPtr);
    }
    if (butPtr->selVarNamePtr != NULL) {
        Kel_UntraceVar(interp, Kel_GetString(butPtr->selVarNamePtr), traceFlags, ButtonVarProc,
                       (ClientData)butPtr);
    }
    Qo_SavedOptions savedOptions;
    Kel_Obj *errorResult = NULL;
    int error;
    // Pass 0 tries the new options and leaves the loop with error 0 on success. A failure goes on
    // to pass 1, which restores the old options, applies them and leaves with error 1 whatever the
    // outcome.
    for (error = 0; error <= 1; error++) {
        if (!error) {
            if (Qo_SetOptions(interp, (char *)butPtr, butPtr->optionTable, objc, objv,
                              butPtr->qowin, &savedOptions, NULL) != KEL_OK) {
                continue;
            }
        } else {
            // Held with a reference because applying the old options can replace the interpreter's
            // result.
            errorResult = Kel_GetObjResult(interp);
            Kel_IncrRefCount(errorResult);
            Qo_RestoreSavedOptions(&savedOptions);
        }
        if (ApplyButtonOptions(interp, butPtr) != KEL_OK) {
            if (!error) {
                continue;
            }
            break;
        }
        // The saved values are given up only once the new ones have been applied; on pass 1
        // Qo_RestoreSavedOptions has already used them.
        if (!error) {
            Qo_FreeSavedOptions(&savedOptions);
        }
        break;
    }
    // The traces are set on the names now in the record, which after a rollback are the old ones,
    // so the widget follows its variables in either case.
    if (butPtr->textVarNamePtr != NULL) {
        Kel_TraceVar(interp, Kel_GetString(butPtr->textVarNamePtr), traceFlags,
                     ButtonTextVarProc, (ClientData)butPtr);
    }
    if (butPtr->selVarNamePtr != NULL) {
        Kel_TraceVar(interp, Kel_GetString(butPtr->selVarNamePtr), traceFlags, ButtonVarProc,
                     (ClientData)butPtr);
    }
    // Needed after a rollback too, since the restored colours, font and sizes have to reach the
    // GCs and the geometry.
    QoButtonWorldChanged((ClientData)butPtr);
    if (error) {
        Kel_SetObjResult(interp, errorResult);
        Kel_DecrRefCount(errorResult);
        return KEL_ERROR;
    }
    return KEL_OK;
}

void ButtonEventProc(ClientData clientData, XEvent *eventPtr) {
    QoButton *butPtr = (QoButton *)clientData;
    switch (eventPtr->type) {
    case Expose:
        // The server counts down a series of exposures; only the last, with count 0, asks for a
        // redraw.
        if (eventPtr->xexpose.count == 0) {
            ScheduleRedraw(butPtr, false);
        }
        break;
    case ConfigureNotify:
        ScheduleRedraw(butPtr, false);
        break;
    case DestroyNotify:
        // Keeps the teardown from running twice on the same record.
        if (!(butPtr->flags & QO_BUTTON_DELETED)) {
            DestroyButton(butPtr);
        }
        break;
    case FocusIn:
    case FocusOut:
        // NotifyInferior means the focus moved between this window and one of its children, which
        // does not change the highlight.
        if (eventPtr->xfocus.detail != NotifyInferior) {
            if (eventPtr->type == FocusIn) {
                butPtr->flags |= QO_BUTTON_GOT_FOCUS;
            } else {
                butPtr->flags &= ~QO_BUTTON_GOT_FOCUS;
            }
            // The focus shows only in the highlight ring, so without one there is nothing to
            // redraw.
            if (butPtr->highlightWidth > 0) {
                ScheduleRedraw(butPtr, false);
            }
        }
        break;
    default:
        break;
    }
}

// Deleting the widget command also destroys the window, and DestroyNotify then runs DestroyButton.
// When the teardown began with the window, the deleted flag stops the circle here.
void ButtonCmdDeletedProc(ClientData clientData) {
    QoButton *butPtr = (QoButton *)clientData;
    if (!(butPtr->flags & QO_BUTTON_DELETED) && butPtr->qowin != NULL) {
        Qo_DestroyWindow(butPtr->qowin);
    }
}

// Brings the selected flag in line with the variable. If three radio buttons share one and it
// changes from the first's value to the second's, the first clears its flag, the second sets it,
// and the third returns early without a redraw.
const char *ButtonVarProc(ClientData clientData, Kel_Interp *interp, const char *, const char *,
                          int flags) {
    QoButton *butPtr = (QoButton *)clientData;
    if (flags & KEL_TRACE_UNSETS) {
        butPtr->flags &= ~QO_BUTTON_SELECTED;
        // Once the variable is gone its trace is gone too, so it is set again to notice a later
        // write. If the interpreter itself is going away there is nothing left to trace.
        if ((flags & KEL_TRACE_DESTROYED) && !(flags & KEL_INTERP_DESTROYED) &&
            butPtr->selVarNamePtr != NULL) {
            Kel_TraceVar(interp, Kel_GetString(butPtr->selVarNamePtr), traceFlags,
                         ButtonVarProc, clientData);
        }
        ScheduleRedraw(butPtr, true);
        return NULL;
    }
    Kel_Obj *valuePtr = Kel_ObjGetVar2(interp, butPtr->selVarNamePtr, NULL, KEL_GLOBAL_ONLY);
    bool selected = ObjEquals(valuePtr, butPtr->onValuePtr);
    if (selected == ((butPtr->flags & QO_BUTTON_SELECTED) != 0)) {
        return NULL;
    }
    if (selected) {
        butPtr->flags |= QO_BUTTON_SELECTED;
    } else {
        butPtr->flags &= ~QO_BUTTON_SELECTED;
    }
    ScheduleRedraw(butPtr, true);
    return NULL;
}

// Copies the variable's value into the text. When the variable is unset, it is created again from
// the present text, so the link between them survives.
const char *ButtonTextVarProc(ClientData clientData, Kel_Interp *interp, const char *,
                              const char *, int flags) {
    QoButton *butPtr = (QoButton *)clientData;
    if (butPtr->textVarNamePtr == NULL) {
        return NULL;
    }
    if (flags & KEL_TRACE_UNSETS) {
        if ((flags & KEL_TRACE_DESTROYED) && !(flags & KEL_INTERP_DESTROYED)) {
            // Written before the trace is set again, so this write does not call the procedure
            // itself.
            Kel_ObjSetVar2(interp, butPtr->textVarNamePtr, NULL,
                           butPtr->textPtr != NULL ? butPtr->textPtr : Kel_NewObj(),
                           KEL_GLOBAL_ONLY);
            Kel_TraceVar(interp, Kel_GetString(butPtr->textVarNamePtr), traceFlags,
                         ButtonTextVarProc, clientData);
        }
        return NULL;
    }
    Kel_Obj *valuePtr = Kel_ObjGetVar2(interp, butPtr->textVarNamePtr, NULL, KEL_GLOBAL_ONLY);
    if (valuePtr == NULL) {
        valuePtr = Kel_NewObj();
    }
    // The new value is held before the old one is released, since they can be the same object.
    Kel_IncrRefCount(valuePtr);
    if (butPtr->textPtr != NULL) {
        Kel_DecrRefCount(butPtr->textPtr);
    }
    butPtr->textPtr = valuePtr;
    if (butPtr->qowin != NULL) {
        // New text can need a different size, so the geometry is computed before the redraw;
        // ButtonVarProc, which changes only the selection, skips this.
        QopComputeButtonGeometry(butPtr);
        ScheduleRedraw(butPtr, true);
    }
    return NULL;
}

void ButtonImageProc(ClientData clientData, int, int, int, int, int, int) {
    QoButton *butPtr = (QoButton *)clientData;
    if (butPtr->qowin != NULL) {
        QopComputeButtonGeometry(butPtr);
        ScheduleRedraw(butPtr, true);
    }
}

// The select image matters only while the button is selected. Unlike ButtonImageProc this leaves
// the geometry as it is.
void ButtonSelectImageProc(ClientData clientData, int, int, int, int, int, int) {
    QoButton *butPtr = (QoButton *)clientData;
    if (butPtr->flags & QO_BUTTON_SELECTED) {
        ScheduleRedraw(butPtr, true);
    }
}

} // namespace

extern "C" {

// This and the next three commands differ only in the type they pass on; clientData is the option
// table once ButtonCreate has stored it.
int Qo_LabelObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    return ButtonCreate(clientData, interp, objc, objv, QO_TYPE_LABEL);
}
int Qo_ButtonObjCmd(ClientData clientData, Kel_Interp *interp, int objc,
                    Kel_Obj *const objv[]) {
    return ButtonCreate(clientData, interp, objc, objv, QO_TYPE_BUTTON);
}
int Qo_CheckbuttonObjCmd(ClientData clientData, Kel_Interp *interp, int objc,
                         Kel_Obj *const objv[]) {
    return ButtonCreate(clientData, interp, objc, objv, QO_TYPE_CHECK_BUTTON);
}
int Qo_RadiobuttonObjCmd(ClientData clientData, Kel_Interp *interp, int objc,
                         Kel_Obj *const objv[]) {
    return ButtonCreate(clientData, interp, objc, objv, QO_TYPE_RADIO_BUTTON);
}

// Updates the variable first, so that the command already sees the new value; if that write fails,
// the command is not run and the error is returned. A label does neither.
int QoInvokeButton(QoButton *butPtr) {
    Kel_Interp *interp = butPtr->interp;
    int result = KEL_OK;
    /* A trace or the command may destroy the widget: the record and the command stay alive
     * until the evaluation is over. */
    Kel_Preserve((ClientData)butPtr);
    if (butPtr->type == QO_TYPE_CHECK_BUTTON) {
        result = SetSelVar(butPtr, (butPtr->flags & QO_BUTTON_SELECTED) ? butPtr->offValuePtr
                                                                        : butPtr->onValuePtr);
    } else if (butPtr->type == QO_TYPE_RADIO_BUTTON) {
        result = SetSelVar(butPtr, butPtr->onValuePtr);
    }
    if (result == KEL_OK && butPtr->type != QO_TYPE_LABEL && butPtr->commandPtr != NULL) {
        Kel_Obj *commandPtr = butPtr->commandPtr;
        // The script may change -command while it runs, so the object needs a reference besides
        // the one in the record.
        Kel_IncrRefCount(commandPtr);
        result = Kel_EvalObjEx(interp, commandPtr, KEL_EVAL_GLOBAL);
        Kel_DecrRefCount(commandPtr);
    }
    Kel_Release((ClientData)butPtr);
    return result;
}

// Rebuilds what depends on colours and font: the GCs, then the geometry, then the picture on the
// screen. Does nothing once the window is gone.
void QoButtonWorldChanged(ClientData instanceData) {
    QoButton *butPtr = (QoButton *)instanceData;
    if (butPtr->qowin == NULL) {
        return;
    }
    XGCValues gcValues;
    memset(&gcValues, 0, sizeof(gcValues));
    gcValues.foreground = butPtr->normalFg->pixel;
    gcValues.background = Qo_3DBorderColor(butPtr->normalBorder)->pixel;
    gcValues.font = Qo_FontId(butPtr->qofont);
    // Keeps copies made with this GC from sending the GraphicsExpose and NoExpose events that X
    // would otherwise generate.
    gcValues.graphics_exposures = False;
    unsigned long mask = GCForeground | GCBackground | GCFont | GCGraphicsExposures;
    // The new GC is obtained before the old one is released, so one that serves for both is not
    // dropped and made again.
    GC newGC = Qo_GetGC(butPtr->qowin, mask, &gcValues);
    if (butPtr->normalTextGC != None) {
        Qo_FreeGC(butPtr->display, butPtr->normalTextGC);
    }
    butPtr->normalTextGC = newGC;

    if (butPtr->activeFg != NULL) {
        gcValues.foreground = butPtr->activeFg->pixel;
        gcValues.background = Qo_3DBorderColor(butPtr->activeBorder)->pixel;
        newGC = Qo_GetGC(butPtr->qowin, GCForeground | GCBackground | GCFont, &gcValues);
        if (butPtr->activeTextGC != None) {
            Qo_FreeGC(butPtr->display, butPtr->activeTextGC);
        }
        butPtr->activeTextGC = newGC;
    }

    // The block above may have left the active background in gcValues, so the normal one is put
    // back.
    gcValues.background = Qo_3DBorderColor(butPtr->normalBorder)->pixel;
    // With a disabled colour and no image the text is drawn in that colour. Otherwise the GC
    // paints the background colour through the "gray50" pattern, which covers part of the pixels
    // and makes the contents look faded.
    if (butPtr->disabledFg != NULL && butPtr->imagePtr == NULL) {
        gcValues.foreground = butPtr->disabledFg->pixel;
        mask = GCForeground | GCBackground | GCFont;
    } else {
        gcValues.foreground = gcValues.background;
        mask = GCForeground;
        // Fetched once and kept in the record until DestroyButton frees it.
        if (butPtr->gray == None) {
            butPtr->gray = Qo_GetBitmap(NULL, butPtr->qowin, Qo_GetUid("gray50"));
        }
        // The mask decides which fields of gcValues count; without the bitmap the fill style stays
        // out of it and the GC paints solid.
        if (butPtr->gray != None) {
            gcValues.fill_style = FillStippled;
            gcValues.stipple = butPtr->gray;
            mask |= GCFillStyle | GCStipple;
        }
    }
    newGC = Qo_GetGC(butPtr->qowin, mask, &gcValues);
    if (butPtr->disabledGC != None) {
        Qo_FreeGC(butPtr->display, butPtr->disabledGC);
    }
    butPtr->disabledGC = newGC;

    // A mask of 0 takes nothing from gcValues, so this GC does not depend on the options and is
    // made only once.
    if (butPtr->copyGC == None) {
        butPtr->copyGC = Qo_GetGC(butPtr->qowin, 0, &gcValues);
    }
    QopComputeButtonGeometry(butPtr);
    ScheduleRedraw(butPtr, false);
}

} // extern "C"
