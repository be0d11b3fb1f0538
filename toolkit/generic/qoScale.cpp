/* The scale widget's generic half: option table, class and widget commands, configuration,
 * value rounding and pixel mapping, the value format, the variable link, layout, redraws. */
#include "qoScale.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The option stores the index of the matching string in the scale's orient field, so the order
// must agree with the QO_SCALE_ constants that field is compared with. NULL ends the list.
const char *orientStrings[] = {"horizontal", "vertical", NULL};
const char *stateStrings[] = {"active", "disabled", "normal", NULL};

#define OFF(field) ((int)offsetof(QoScale, field))

// Each entry ties an option to a field by offset. The first offset column is for fields kept as
// Kel_Obj pointers, used here by -takefocus and -variable. The second is for converted values, and
// -1 marks the column that is not used. A synonym has no field and names its target in the client
// data instead.
const Qo_OptionSpec optionSpecs[] = {
    {QO_OPTION_BORDER, "-activebackground", "activeBackground", "Foreground", "SystemButtonFace",
     -1, OFF(activeBorder), 0, (ClientData) "Black", 0},
    {QO_OPTION_BORDER, "-background", "background", "Background", "SystemButtonFace", -1,
     OFF(bgBorder), 0, (ClientData) "White", 0},
    {QO_OPTION_DOUBLE, "-bigincrement", "bigIncrement", "BigIncrement", "0", -1,
     OFF(bigIncrement), 0, NULL, 0},
    {QO_OPTION_SYNONYM, "-bd", NULL, NULL, NULL, 0, -1, 0, (ClientData) "-borderwidth", 0},
    {QO_OPTION_SYNONYM, "-bg", NULL, NULL, NULL, 0, -1, 0, (ClientData) "-background", 0},
    {QO_OPTION_PIXELS, "-borderwidth", "borderWidth", "BorderWidth", "2", -1, OFF(borderWidth),
     0, NULL, 0},
    {QO_OPTION_STRING, "-command", "command", "Command", "", -1, OFF(command),
     QO_OPTION_NULL_OK, NULL, 0},
    {QO_OPTION_CURSOR, "-cursor", "cursor", "Cursor", "", -1, OFF(cursor), QO_OPTION_NULL_OK,
     NULL, 0},
    {QO_OPTION_INT, "-digits", "digits", "Digits", "0", -1, OFF(digits), 0, NULL, 0},
    {QO_OPTION_SYNONYM, "-fg", "foreground", NULL, NULL, 0, -1, 0, (ClientData) "-foreground", 0},
    {QO_OPTION_FONT, "-font", "font", "Font", "WarpSans 9 normal", -1, OFF(qofont), 0, NULL, 0},
    {QO_OPTION_COLOR, "-foreground", "foreground", "Foreground", "SystemButtonText", -1,
     OFF(textColorPtr), 0, (ClientData) "Black", 0},
    {QO_OPTION_DOUBLE, "-from", "from", "From", "0", -1, OFF(fromValue), 0, NULL, 0},
    {QO_OPTION_BORDER, "-highlightbackground", "highlightBackground", "HighlightBackground",
     "SystemButtonFace", -1, OFF(highlightBorder), 0, (ClientData) "White", 0},
    {QO_OPTION_COLOR, "-highlightcolor", "highlightColor", "HighlightColor", "SystemWindowFrame",
     -1, OFF(highlightColor), 0, NULL, 0},
    {QO_OPTION_PIXELS, "-highlightthickness", "highlightThickness", "HighlightThickness", "2",
     -1, OFF(highlightWidth), 0, NULL, 0},
    {QO_OPTION_STRING, "-label", "label", "Label", "", -1, OFF(label), QO_OPTION_NULL_OK, NULL,
     0},
    {QO_OPTION_PIXELS, "-length", "length", "Length", "100", -1, OFF(length), 0, NULL, 0},
    {QO_OPTION_STRING_TABLE, "-orient", "orient", "Orient", "vertical", -1, OFF(orient), 0,
     (ClientData)orientStrings, 0},
    {QO_OPTION_RELIEF, "-relief", "relief", "Relief", "flat", -1, OFF(relief), 0, NULL, 0},
    {QO_OPTION_INT, "-repeatdelay", "repeatDelay", "RepeatDelay", "300", -1, OFF(repeatDelay), 0,
     NULL, 0},
    {QO_OPTION_INT, "-repeatinterval", "repeatInterval", "RepeatInterval", "100", -1,
     OFF(repeatInterval), 0, NULL, 0},
    {QO_OPTION_DOUBLE, "-resolution", "resolution", "Resolution", "1", -1, OFF(resolution), 0,
     NULL, 0},
    {QO_OPTION_BOOLEAN, "-showvalue", "showValue", "ShowValue", "1", -1, OFF(showValue), 0, NULL,
     0},
    {QO_OPTION_PIXELS, "-sliderlength", "sliderLength", "SliderLength", "30", -1,
     OFF(sliderLength), 0, NULL, 0},
    {QO_OPTION_RELIEF, "-sliderrelief", "sliderRelief", "SliderRelief", "raised", -1,
     OFF(sliderRelief), 0, NULL, 0},
    {QO_OPTION_STRING_TABLE, "-state", "state", "State", "normal", -1, OFF(state), 0,
     (ClientData)stateStrings, 0},
    {QO_OPTION_STRING, "-takefocus", "takeFocus", "TakeFocus", NULL, OFF(takeFocusPtr), -1,
     QO_OPTION_NULL_OK, NULL, 0},
    {QO_OPTION_DOUBLE, "-tickinterval", "tickInterval", "TickInterval", "0", -1,
     OFF(tickInterval), 0, NULL, 0},
    {QO_OPTION_DOUBLE, "-to", "to", "To", "100", -1, OFF(toValue), 0, NULL, 0},
    {QO_OPTION_COLOR, "-troughcolor", "troughColor", "Background", "SystemScrollbar", -1,
     OFF(troughColorPtr), 0, (ClientData) "White", 0},
    {QO_OPTION_STRING, "-variable", "variable", "Variable", "", OFF(varNamePtr), -1,
     QO_OPTION_NULL_OK, NULL, 0},
    {QO_OPTION_PIXELS, "-width", "width", "Width", "15", -1, OFF(width), 0, NULL, 0},
    {QO_OPTION_END, NULL, NULL, NULL, NULL, 0, -1, 0, NULL, 0},
};

#undef OFF

// Kel_GetIndexFromObj gives the position in this list and ScaleWidgetObjCmd casts it to Command,
// so a new subcommand must take the same place in both the list and the enum.
const char *commandNames[] = {"cget", "configure", "coords", "get", "identify", "set", NULL};
enum Command { CGET, CONFIGURE, COORDS, GET, IDENTIFY, SET };

// Setting and removing the trace both use this one value, so that a removal matches the trace set
// earlier.
const int traceFlags = KEL_GLOBAL_ONLY | KEL_TRACE_WRITES | KEL_TRACE_UNSETS;

int ScaleWidgetObjCmd(ClientData clientData, Kel_Interp *interp, int objc,
                      Kel_Obj *const objv[]);
int ConfigureScale(Kel_Interp *interp, QoScale *scalePtr, int objc, Kel_Obj *const objv[]);
void ScaleWorldChanged(ClientData instanceData);
void ComputeScaleGeometry(QoScale *scalePtr);
void ScaleEventProc(ClientData clientData, XEvent *eventPtr);
void ScaleCmdDeletedProc(ClientData clientData);
const char *ScaleVarProc(ClientData clientData, Kel_Interp *interp, const char *name1,
                         const char *name2, int flags);

QoClassProcs scaleClass = {NULL, ScaleWorldChanged, NULL};

/* A double made an int: NaN gives 0, values beyond the int range (infinities included) give
 * the range's ends; others truncate. */
int ToInt(double d) {
    // NaN compares false with everything, so it would pass both range tests below and reach the
    // cast, which is undefined for it.
    if (std::isnan(d)) {
        return 0;
    }
    if (d <= (double)INT_MIN) {
        return INT_MIN;
    }
    if (d >= (double)INT_MAX) {
        return INT_MAX;
    }
    return (int)d;
}

/* floor(log10(x)) for x > 0 as an int; infinite x gives INT_MAX. */
int FloorLog10(double x) { return ToInt(floor(log10(x))); }

/* The value format: fixed point with as many decimals as the resolution (or the pixel
 * steps) shows, or the exponent form when that is shorter. */
void ComputeFormat(QoScale *scalePtr) {
    double maxValue = fabs(scalePtr->fromValue);
    double x = fabs(scalePtr->toValue);
    if (x > maxValue) {
        maxValue = x;
    }
    // log10(0) is minus infinity. With both ends at 0 the size is taken as 1, which makes mostSig
    // 0.
    if (maxValue == 0) {
        maxValue = 1;
    }
    // long long because FloorLog10 can return the ends of the int range, and the sums below would
    // overflow an int.
    long long mostSig = FloorLog10(maxValue);
    long long numDigits;
    // A positive -digits fixes the count. Otherwise it spans from the leading digit of the larger
    // end down to the leading digit of the smallest step. From 0 to 100 with resolution 0.5,
    // mostSig is 2 and leastSig is -1, so numDigits is 4.
    if (scalePtr->digits > 0) {
        numDigits = scalePtr->digits;
    } else {
        if (scalePtr->resolution > 0) {
            x = scalePtr->resolution;
        } else {
            // Without a resolution the smallest step is the change in value for one pixel of
            // -length.
            x = fabs(scalePtr->fromValue - scalePtr->toValue);
            if (scalePtr->length > 0) {
                x /= scalePtr->length;
            }
        }
        // The step is 0 when both ends are equal and there is no resolution; it has no logarithm,
        // so the units digit is used.
        long long leastSig = x > 0 ? FloorLog10(x) : 0;
        numDigits = mostSig - leastSig + 1;
        if (numDigits < 1) {
            numDigits = 1;
        }
    }
    if (numDigits > QO_SCALE_MAX_DIGITS) {
        numDigits = QO_SCALE_MAX_DIGITS;
    }
    // Estimates the characters of the exponent form: the digits, four for an exponent such as
    // e+09, and a decimal point when there is more than one digit.
    long long eDigits = numDigits > 1 ? numDigits + 5 : numDigits + 4;
    long long afterDecimal = numDigits - mostSig - 1;
    if (afterDecimal < 0) {
        afterDecimal = 0;
    }
    // Estimates the fixed form and takes it when it is no longer than the other. For 0 to 100 by
    // 0.5, afterDecimal is 1 and fDigits is 4 against eDigits 9, giving %.1f. For 0 to 5e9 by 2e8,
    // numDigits is 2 and fDigits is 9 against eDigits 7, giving %.1e.
    long long fDigits = afterDecimal;
    if (mostSig >= 0) {
        fDigits += mostSig;
    }
    if (afterDecimal > 0) {
        fDigits++;
    }
    if (mostSig < 0) {
        fDigits++;
    }
    char buffer[48];
    if (fDigits <= eDigits) {
        snprintf(buffer, sizeof(buffer), "%%.%lldf", afterDecimal);
    } else {
        snprintf(buffer, sizeof(buffer), "%%.%lde", (long)(numDigits - 1));
    }
    // The format outlives this call, so it moves from the stack to allocated memory owned by the
    // scale. It is replaced here on each configuration and freed in DestroyScale.
    size_t length = strlen(buffer);
    char *format = Kel_Alloc((unsigned int)length + 1);
    memcpy(format, buffer, length + 1);
    Kel_Free(scalePtr->format);
    scalePtr->format = format;
}

// Writes the current value, as formatted text, to the linked global variable; does nothing without
// one. The text can hold fewer digits than scalePtr->value.
void ScaleSetVariable(QoScale *scalePtr) {
    if (scalePtr->varNamePtr == NULL) {
        return;
    }
    Kel_DString ds;
    QoScaleFormatValue(scalePtr, scalePtr->value, &ds);
    // The write fires ScaleVarProc when the trace is set. The flag makes it return at once instead
    // of reading the rounded text back as a new value.
    scalePtr->flags |= QO_SCALE_SETTING_VAR;
    Kel_Obj *valuePtr = Kel_NewStringObj(Kel_DStringValue(&ds), Kel_DStringLength(&ds));
    // Holding a reference keeps the object valid until the call is over, whether or not the
    // variable takes it.
    Kel_IncrRefCount(valuePtr);
    Kel_ObjSetVar2(scalePtr->interp, scalePtr->varNamePtr, NULL, valuePtr, KEL_GLOBAL_ONLY);
    Kel_DecrRefCount(valuePtr);
    scalePtr->flags &= ~QO_SCALE_SETTING_VAR;
    Kel_DStringFree(&ds);
}

/* The linked variable's global value as a number; false when it is missing or no number. */
bool VariableValue(QoScale *scalePtr, double *valuePtr) {
    // The conversion gets no interpreter, so a value that is no number leaves no message in the
    // result.
    Kel_Obj *objPtr =
        Kel_ObjGetVar2(scalePtr->interp, scalePtr->varNamePtr, NULL, KEL_GLOBAL_ONLY);
    return objPtr != NULL && Kel_GetDoubleFromObj(NULL, objPtr, valuePtr) == KEL_OK;
}

// Applies options and then rebuilds everything derived from them: rounded ends, format, label
// length, inset, value, variable, GCs and layout. A bad option does not cut this short. The old
// options are restored, the same steps run on them so that the trace and derived fields are in
// place again, and the error is reported at the end.
int ConfigureScale(Kel_Interp *interp, QoScale *scalePtr, int objc, Kel_Obj *const objv[]) {
    // The trace must go before the options are set, since -variable may replace varNamePtr and the
    // old name would then be lost.
    if (scalePtr->varNamePtr != NULL) {
        Kel_UntraceVar(interp, Kel_GetString(scalePtr->varNamePtr), traceFlags, ScaleVarProc,
                       (ClientData)scalePtr);
    }
    double oldValue = scalePtr->value;
    Qo_SavedOptions savedOptions;
    Kel_Obj *errorResult = NULL;
    if (Qo_SetOptions(interp, (char *)scalePtr, scalePtr->optionTable, objc, objv,
                      scalePtr->qowin, &savedOptions, NULL) != KEL_OK) {
        // Later calls may overwrite the interpreter's result, so the message is held by its own
        // reference until it is put back at the end.
        errorResult = Kel_GetObjResult(interp);
        Kel_IncrRefCount(errorResult);
        Qo_RestoreSavedOptions(&savedOptions);
    }
    double varValue;
    // An existing numeric variable takes precedence over the scale's own value. It is rounded with
    // the new resolution; the limits are applied by QoScaleSetValue further down.
    if (scalePtr->varNamePtr != NULL && VariableValue(scalePtr, &varValue)) {
        scalePtr->value = QoRoundToResolution(scalePtr, varValue);
    }
    // The ends themselves become multiples of the resolution. With resolution 4, a -to of 10 is
    // stored as 12, because 10 is halfway between 8 and 12 and halves go up.
    scalePtr->fromValue = QoRoundToResolution(scalePtr, scalePtr->fromValue);
    scalePtr->toValue = QoRoundToResolution(scalePtr, scalePtr->toValue);
    scalePtr->tickInterval = QoRoundToResolution(scalePtr, scalePtr->tickInterval);
    // Gives the tick step the direction of the scale: from 100 to 0 with a tick interval of 25 it
    // becomes -25.
    if ((scalePtr->tickInterval < 0) != (scalePtr->toValue - scalePtr->fromValue < 0)) {
        scalePtr->tickInterval = -scalePtr->tickInterval;
    }
    // Needs the rounded ends, and must come before the variable is written and the vertical layout
    // measures its values, since both use this format.
    ComputeFormat(scalePtr);
    scalePtr->labelLength = scalePtr->label != NULL ? (int)strlen(scalePtr->label) : 0;
    Qo_SetBackgroundFromBorder(scalePtr->qowin, scalePtr->bgBorder);
    if (scalePtr->highlightWidth < 0) {
        scalePtr->highlightWidth = 0;
    }
    scalePtr->inset = scalePtr->borderWidth + scalePtr->highlightWidth;
    // Saved options are either restored or freed, not both; the failed case has already restored
    // them.
    if (errorResult == NULL) {
        Qo_FreeSavedOptions(&savedOptions);
    }
    // Brings the value within the new limits. The variable is left out here because the block
    // below also has to handle one that is missing or out of step.
    QoScaleSetValue(scalePtr, scalePtr->value, 0, 1);
    if (scalePtr->varNamePtr != NULL) {
        Kel_Obj *objPtr =
            Kel_ObjGetVar2(interp, scalePtr->varNamePtr, NULL, KEL_GLOBAL_ONLY);
        // Writes the variable when it is missing, is no number, differs from the scale's value, or
        // that value changed. With resolution 1, a variable holding 7.3 gives the value 7 and is
        // rewritten. The trace is still off, so this does not call ScaleVarProc.
        if (objPtr == NULL || scalePtr->value != oldValue ||
            Kel_GetDoubleFromObj(NULL, objPtr, &varValue) != KEL_OK ||
            varValue != scalePtr->value) {
            ScaleSetVariable(scalePtr);
        }
        Kel_TraceVar(interp, Kel_GetString(scalePtr->varNamePtr), traceFlags, ScaleVarProc,
                     (ClientData)scalePtr);
    }
    ScaleWorldChanged((ClientData)scalePtr);
    if (errorResult != NULL) {
        Kel_SetObjResult(interp, errorResult);
        Kel_DecrRefCount(errorResult);
        return KEL_ERROR;
    }
    return KEL_OK;
}

// Remakes what depends on colours, font and sizes, then asks for a full redraw. ConfigureScale
// calls it, and it is also the class procedure registered through scaleClass, so it must work from
// the stored options alone.
void ScaleWorldChanged(ClientData instanceData) {
    QoScale *scalePtr = (QoScale *)instanceData;
    XGCValues gcValues;
    memset(&gcValues, 0, sizeof(gcValues));
    gcValues.foreground = scalePtr->troughColorPtr->pixel;
    GC gc = Qo_GetGC(scalePtr->qowin, GCForeground, &gcValues);
    // On the first run the field is None and there is no earlier GC to give back.
    if (scalePtr->troughGC != None) {
        Qo_FreeGC(scalePtr->display, scalePtr->troughGC);
    }
    scalePtr->troughGC = gc;

    // gcValues is reused between requests; the mask passed to Qo_GetGC says which of its fields
    // count.
    gcValues.font = Qo_FontId(scalePtr->qofont);
    gcValues.foreground = scalePtr->textColorPtr->pixel;
    gc = Qo_GetGC(scalePtr->qowin, GCForeground | GCFont, &gcValues);
    if (scalePtr->textGC != None) {
        Qo_FreeGC(scalePtr->display, scalePtr->textGC);
    }
    scalePtr->textGC = gc;

    // No option affects this GC, so it is made once and kept until DestroyScale. With graphics
    // exposures off, copying with it produces no GraphicsExpose or NoExpose events.
    if (scalePtr->copyGC == None) {
        gcValues.graphics_exposures = False;
        scalePtr->copyGC = Qo_GetGC(scalePtr->qowin, GCGraphicsExposures, &gcValues);
    }
    scalePtr->inset = scalePtr->borderWidth + scalePtr->highlightWidth;
    ComputeScaleGeometry(scalePtr);
    QoEventuallyRedrawScale(scalePtr, QO_SCALE_REDRAW_ALL);
}

// Measures the text the value would be shown as, so it depends on both the font and the current
// format.
int ValueWidth(QoScale *scalePtr, double value) {
    Kel_DString ds;
    QoScaleFormatValue(scalePtr, value, &ds);
    int width = Qo_TextWidth(scalePtr->qofont, Kel_DStringValue(&ds), Kel_DStringLength(&ds));
    Kel_DStringFree(&ds);
    return width;
}

// Places the parts one after another from the inset and requests the size that results. Horizontal
// scales stack label, value, trough and ticks downwards; vertical ones place ticks, value, trough
// and label from left to right. It uses options and font but not the window's actual size, so the
// call on ConfigureNotify repeats the same request instead of growing it.
void ComputeScaleGeometry(QoScale *scalePtr) {
    Qo_FontMetrics fm;
    Qo_GetFontMetrics(scalePtr->qofont, &fm);
    scalePtr->fontHeight = fm.linespace + 2;
    int width, height;
    if (scalePtr->orient == QO_SCALE_HORIZONTAL) {
        int y = scalePtr->inset, extra = 0;
        if (scalePtr->labelLength != 0) {
            scalePtr->horizLabelY = y + 2;
            y += scalePtr->fontHeight;
            extra = 2;
        }
        if (scalePtr->showValue) {
            scalePtr->horizValueY = y + 2;
            y += scalePtr->fontHeight;
            extra = 2;
        } else {
            scalePtr->horizValueY = y;
        }
        // One gap of 2 pixels separates the text rows from the trough, and only when there is a
        // row. With inset 4, border 2, width 15, fontHeight 17 and just the value shown, the value
        // is at 6, the trough at 23 and the height is 46.
        y += extra;
        scalePtr->horizTroughY = y;
        y = scalePtr->horizTroughY + 2 * scalePtr->borderWidth + scalePtr->width;
        // Without ticks horizTickY keeps its earlier value, so it means something only while
        // tickInterval is not 0.
        if (scalePtr->tickInterval != 0) {
            scalePtr->horizTickY = y + 2;
            y += 2 + scalePtr->fontHeight;
        }
        width = scalePtr->length + 2 * scalePtr->inset;
        height = y + scalePtr->inset;
    } else {
        // The wider of the two formatted ends sets the width of the tick and value columns.
        int valuePixels = ValueWidth(scalePtr, scalePtr->fromValue);
        int toWidth = ValueWidth(scalePtr, scalePtr->toValue);
        if (toWidth > valuePixels) {
            valuePixels = toWidth;
        }
        int x = scalePtr->inset;
        // The RightX fields are right edges. With inset 4, valuePixels 20 and ascent 12, ticks end
        // at 26, values at 52 after a gap of half the ascent, and the trough starts at 54.
        if (scalePtr->tickInterval != 0 && scalePtr->showValue) {
            scalePtr->vertTickRightX = x + 2 + valuePixels;
            scalePtr->vertValueRightX = scalePtr->vertTickRightX + valuePixels + fm.ascent / 2;
            x = scalePtr->vertValueRightX + 2;
        } else if (scalePtr->tickInterval != 0) {
            scalePtr->vertTickRightX = x + 2 + valuePixels;
            scalePtr->vertValueRightX = scalePtr->vertTickRightX;
            x = scalePtr->vertValueRightX + 2;
        } else if (scalePtr->showValue) {
            scalePtr->vertTickRightX = x;
            scalePtr->vertValueRightX = x + 2 + valuePixels;
            x = scalePtr->vertValueRightX + 2;
        } else {
            scalePtr->vertTickRightX = x;
            scalePtr->vertValueRightX = x;
        }
        scalePtr->vertTroughX = x;
        x += 2 * scalePtr->borderWidth + scalePtr->width;
        if (scalePtr->labelLength == 0) {
            scalePtr->vertLabelX = 0;
        } else {
            scalePtr->vertLabelX = x + fm.ascent / 2;
            x = scalePtr->vertLabelX + fm.ascent / 2 +
                Qo_TextWidth(scalePtr->qofont, scalePtr->label, scalePtr->labelLength);
        }
        width = x + scalePtr->inset;
        height = scalePtr->length + 2 * scalePtr->inset;
    }
    Qo_GeometryRequest(scalePtr->qowin, width, height);
    Qo_SetInternalBorder(scalePtr->qowin, scalePtr->inset);
}

// Releases the scale once its window is destroyed. The order matters: callbacks that could still
// reach the record are removed first, then the resources, then the record itself.
void DestroyScale(QoScale *scalePtr) {
    // Deleting the command runs ScaleCmdDeletedProc, which would destroy the window a second time
    // if this flag were not already set.
    scalePtr->flags |= QO_SCALE_DELETED;
    Kel_DeleteCommandFromToken(scalePtr->interp, scalePtr->widgetCmd);
    // A pending idle call holds a pointer to the scale and would otherwise run after its resources
    // are gone.
    if (scalePtr->flags & QO_SCALE_REDRAW_PENDING) {
        Kel_CancelIdleCall(QopDisplayScale, (ClientData)scalePtr);
        scalePtr->flags &= ~QO_SCALE_REDRAW_PENDING;
    }
    // Must precede Qo_FreeConfigOptions, which releases the options, varNamePtr among them.
    if (scalePtr->varNamePtr != NULL) {
        Kel_UntraceVar(scalePtr->interp, Kel_GetString(scalePtr->varNamePtr), traceFlags,
                       ScaleVarProc, (ClientData)scalePtr);
    }
    GC *gcs[] = {&scalePtr->troughGC, &scalePtr->copyGC, &scalePtr->textGC};
    for (GC *gcPtr : gcs) {
        if (*gcPtr != None) {
            Qo_FreeGC(scalePtr->display, *gcPtr);
            *gcPtr = None;
        }
    }
    // A widget command still in progress may format a value after this; NULL makes
    // QoScaleFormatValue fall back to %g.
    Kel_Free(scalePtr->format);
    scalePtr->format = NULL;
    Qo_FreeConfigOptions((char *)scalePtr, scalePtr->optionTable, scalePtr->qowin);
    // A NULL window makes later calls of QoEventuallyRedrawScale do nothing, so no new idle call
    // can be queued for this scale.
    scalePtr->qowin = NULL;
    QopDestroyScale(scalePtr);
}

void ScaleEventProc(ClientData clientData, XEvent *eventPtr) {
    QoScale *scalePtr = (QoScale *)clientData;
    switch (eventPtr->type) {
    case Expose:
        // A nonzero count means that more Expose events of the same group follow; one redraw at
        // the last of them is enough.
        if (eventPtr->xexpose.count == 0) {
            QoEventuallyRedrawScale(scalePtr, QO_SCALE_REDRAW_ALL);
        }
        break;
    case DestroyNotify:
        DestroyScale(scalePtr);
        break;
    case ConfigureNotify:
        ComputeScaleGeometry(scalePtr);
        QoEventuallyRedrawScale(scalePtr, QO_SCALE_REDRAW_ALL);
        break;
    case FocusIn:
    case FocusOut:
        // NotifyInferior reports focus moving between this window and its descendants, which
        // leaves the focus state as it was.
        if (eventPtr->xfocus.detail != NotifyInferior) {
            if (eventPtr->type == FocusIn) {
                scalePtr->flags |= QO_SCALE_GOT_FOCUS;
            } else {
                scalePtr->flags &= ~QO_SCALE_GOT_FOCUS;
            }
            if (scalePtr->highlightWidth > 0) {
                QoEventuallyRedrawScale(scalePtr, QO_SCALE_REDRAW_ALL);
            }
        }
        break;
    default:
        break;
    }
}

// Deleting the widget command destroys the window, and destroying the window deletes the command.
// Whichever starts sets QO_SCALE_DELETED first, so the other side does not start the work again.
void ScaleCmdDeletedProc(ClientData clientData) {
    QoScale *scalePtr = (QoScale *)clientData;
    if (!(scalePtr->flags & QO_SCALE_DELETED)) {
        scalePtr->flags |= QO_SCALE_DELETED;
        Qo_DestroyWindow(scalePtr->qowin);
    }
}

// Runs when the linked variable is written or unset. A number is taken over as the value; anything
// else is refused, with the old value written back and the message returned as the trace's result.
// The scale's command is not requested for changes that come this way.
const char *ScaleVarProc(ClientData clientData, Kel_Interp *interp, const char *, const char *,
                         int flags) {
    QoScale *scalePtr = (QoScale *)clientData;
    if (flags & KEL_TRACE_UNSETS) {
        // Unsetting the variable removed the trace with it. While the interpreter lives on, the
        // trace is set again and the variable recreated. QO_SCALE_NEVER_SET is needed because the
        // value is unchanged and QoScaleSetValue would otherwise return before writing it.
        if ((flags & KEL_TRACE_DESTROYED) && !(flags & KEL_INTERP_DESTROYED)) {
            Kel_TraceVar(interp, Kel_GetString(scalePtr->varNamePtr), traceFlags, ScaleVarProc,
                         clientData);
            scalePtr->flags |= QO_SCALE_NEVER_SET;
            QoScaleSetValue(scalePtr, scalePtr->value, 1, 0);
        }
        return NULL;
    }
    if (scalePtr->flags & QO_SCALE_SETTING_VAR) {
        return NULL;
    }
    const char *result = NULL;
    Kel_Obj *objPtr = Kel_ObjGetVar2(interp, scalePtr->varNamePtr, NULL, KEL_GLOBAL_ONLY);
    double value;
    if (objPtr != NULL && Kel_GetDoubleFromObj(interp, objPtr, &value) == KEL_OK) {
        // Storing the value first means QoScaleSetValue sees a change only if it has to limit it.
        // With a range of 0 to 100 and resolution 1, a variable set to 7.3 gives 7 and keeps its
        // text, while 150 is limited to 100 and the variable is rewritten.
        scalePtr->value = QoRoundToResolution(scalePtr, value);
        QoScaleSetValue(scalePtr, scalePtr->value, 1, 0);
    } else {
        result = "can't assign non-numeric value to scale variable";
        ScaleSetVariable(scalePtr);
    }
    // Needed even after QoScaleSetValue, which returns without a redraw when the value stored
    // above was already within the limits.
    QoEventuallyRedrawScale(scalePtr, QO_SCALE_REDRAW_SLIDER);
    return result;
}

int ScaleWidgetObjCmd(ClientData clientData, Kel_Interp *interp, int objc,
                      Kel_Obj *const objv[]) {
    QoScale *scalePtr = (QoScale *)clientData;
    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "option ?arg arg ...?");
        return KEL_ERROR;
    }
    int index;
    if (Kel_GetIndexFromObj(interp, objv[1], commandNames, "option", 0, &index) != KEL_OK) {
        return KEL_ERROR;
    }
    // Setting the value or options can run scripts that trace the variable, and these may destroy
    // the widget. This keeps the record until Kel_Release below, so from here on a branch must
    // break rather than return.
    Kel_Preserve((ClientData)scalePtr);
    int result = KEL_OK;
    // Only records the error; the branch that calls it still has to break.
    auto usage = [&](const char *text) {
        Kel_WrongNumArgs(interp, 1, objv, text);
        result = KEL_ERROR;
    };
    auto setValueResult = [&](double value) {
        Kel_DString ds;
        QoScaleFormatValue(scalePtr, value, &ds);
        Kel_SetObjResult(interp, Kel_NewStringObj(Kel_DStringValue(&ds), Kel_DStringLength(&ds)));
        Kel_DStringFree(&ds);
    };
    switch ((Command)index) {
    case CGET: {
        if (objc != 3) {
            usage("cget option");
            break;
        }
        Kel_Obj *objPtr = Qo_GetOptionValue(interp, (char *)scalePtr, scalePtr->optionTable,
                                            objv[2], scalePtr->qowin);
        if (objPtr == NULL) {
            result = KEL_ERROR;
        } else {
            Kel_SetObjResult(interp, objPtr);
        }
        break;
    }
    case CONFIGURE:
        // With no argument every option is described, with one only that option; from two on they
        // are set as name and value pairs.
        if (objc <= 3) {
            Kel_Obj *objPtr = Qo_GetOptionInfo(interp, (char *)scalePtr, scalePtr->optionTable,
                                               objc == 3 ? objv[2] : NULL, scalePtr->qowin);
            if (objPtr == NULL) {
                result = KEL_ERROR;
            } else {
                Kel_SetObjResult(interp, objPtr);
            }
        } else {
            result = ConfigureScale(interp, scalePtr, objc - 2, objv + 2);
        }
        break;
    case COORDS: {
        if (objc > 3) {
            usage("coords ?value?");
            break;
        }
        double value = scalePtr->value;
        if (objc == 3 && Kel_GetDoubleFromObj(interp, objv[2], &value) != KEL_OK) {
            result = KEL_ERROR;
            break;
        }
        int x, y;
        // The point lies on the middle line of the trough: with border 2 and width 15 it is 2 + 7
        // = 9 pixels in from the trough's outer edge.
        int across = scalePtr->borderWidth + scalePtr->width / 2;
        if (scalePtr->orient == QO_SCALE_VERTICAL) {
            x = across + scalePtr->vertTroughX;
            y = QoScaleValueToPixel(scalePtr, value);
        } else {
            x = QoScaleValueToPixel(scalePtr, value);
            y = across + scalePtr->horizTroughY;
        }
        char buffer[32];
        snprintf(buffer, sizeof(buffer), "%d %d", x, y);
        Kel_SetResult(interp, buffer, KEL_VOLATILE);
        break;
    }
    case GET: {
        // Either no coordinates, for the current value, or both. The value at a point is only
        // reported; the scale does not move.
        if (objc != 2 && objc != 4) {
            usage("get ?x y?");
            break;
        }
        double value = scalePtr->value;
        if (objc == 4) {
            int x, y;
            if (Kel_GetIntFromObj(interp, objv[2], &x) != KEL_OK ||
                Kel_GetIntFromObj(interp, objv[3], &y) != KEL_OK) {
                result = KEL_ERROR;
                break;
            }
            value = QoScalePixelToValue(scalePtr, x, y);
        }
        setValueResult(value);
        break;
    }
    case IDENTIFY: {
        if (objc != 4) {
            usage("identify x y");
            break;
        }
        int x, y;
        if (Kel_GetIntFromObj(interp, objv[2], &x) != KEL_OK ||
            Kel_GetIntFromObj(interp, objv[3], &y) != KEL_OK) {
            result = KEL_ERROR;
            break;
        }
        static const char *const names[] = {"", "trough1", "slider", "trough2"};
        int element = QopScaleElement(scalePtr, x, y);
        // Element numbers without a name here are reported as the empty string.
        if (element < 0 || element > 3) {
            element = 0;
        }
        Kel_SetResult(interp, (char *)names[element], KEL_STATIC);
        break;
    }
    case SET: {
        if (objc != 3) {
            usage("set value");
            break;
        }
        double value;
        if (Kel_GetDoubleFromObj(interp, objv[2], &value) != KEL_OK) {
            result = KEL_ERROR;
            break;
        }
        // A disabled scale ignores the new value without an error, though the argument must still
        // be a number.
        if (scalePtr->state != QO_SCALE_DISABLED) {
            QoScaleSetValue(scalePtr, value, 1, 1);
        }
        break;
    }
    }
    Kel_Release((ClientData)scalePtr);
    return result;
}

} // namespace

extern "C" {

// Creates the window, its record and its widget command, then applies defaults and the given
// options. On success the result is the window's path name.
int Qo_ScaleObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "pathName ?options?");
        return KEL_ERROR;
    }
    Qo_OptionTable optionTable = (Qo_OptionTable)clientData;
    // The option table is built on the first call and stored as the command's client data, so
    // later calls receive it as clientData. If the command is not found under the name it was
    // called by, only this call uses the table.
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
    Qo_SetClass(qowin, "Scale");
    QoScale *scalePtr = QopCreateScale(qowin);
    scalePtr->qowin = qowin;
    scalePtr->display = Qo_Display(qowin);
    scalePtr->interp = interp;
    scalePtr->widgetCmd = Kel_CreateObjCommand(interp, Qo_PathName(qowin), ScaleWidgetObjCmd,
                                               (ClientData)scalePtr, ScaleCmdDeletedProc);
    scalePtr->optionTable = optionTable;
    scalePtr->orient = QO_SCALE_VERTICAL;
    scalePtr->resolution = 1.0;
    scalePtr->state = QO_SCALE_NORMAL;
    scalePtr->sliderRelief = QO_RELIEF_RAISED;
    // Makes the first QoScaleSetValue count as a change even if the value equals the record's
    // initial one.
    scalePtr->flags = QO_SCALE_NEVER_SET;
    QoSetClassProcs(qowin, &scaleClass, (ClientData)scalePtr);
    // Must be in place before the options are applied: if they fail, destroying the window reaches
    // DestroyScale through this handler, and that is what frees the record.
    Qo_CreateEventHandler(qowin, ExposureMask | StructureNotifyMask | FocusChangeMask,
                          ScaleEventProc, (ClientData)scalePtr);
    if (Qo_InitOptions(interp, (char *)scalePtr, optionTable, qowin) != KEL_OK ||
        ConfigureScale(interp, scalePtr, objc - 2, objv + 2) != KEL_OK) {
        Qo_DestroyWindow(scalePtr->qowin);
        return KEL_ERROR;
    }
    Kel_SetObjResult(interp, Kel_NewStringObj(Qo_PathName(scalePtr->qowin), -1));
    return KEL_OK;
}

// Initializes dsPtr itself, so the caller must pass one that holds nothing and must free it
// afterwards.
void QoScaleFormatValue(QoScale *scalePtr, double value, Kel_DString *dsPtr) {
    Kel_DStringInit(dsPtr);
    const char *format = scalePtr->format != NULL ? scalePtr->format : "%g";
    // The first pass only measures. Fixed point can need hundreds of characters for a very large
    // value, so no fixed buffer would do. A formatting error leaves the string empty.
    int length = snprintf(NULL, 0, format, value);
    if (length < 0) {
        return;
    }
    Kel_DStringSetLength(dsPtr, length);
    snprintf(Kel_DStringValue(dsPtr), (size_t)length + 1, format, value);
}

double QoRoundToResolution(QoScale *scalePtr, double value) {
    double resolution = scalePtr->resolution;
    if (resolution <= 0) {
        return value;
    }
    double quotient = value / resolution;
    // NaN, infinities and quotients too large for a double have no usable multiple, so the value
    // is returned as it is.
    if (!std::isfinite(quotient)) {
        return value;
    }
    double t = floor(quotient);
    double rem = value - t * resolution;
    double result;
    // floor should leave a remainder of 0 or more, but the division may round up to the next whole
    // number; the remainder is then slightly negative.
    if (rem < 0) {
        result = rem <= -resolution / 2 ? (t - 1) * resolution : t * resolution;
    } else {
        result = rem >= resolution / 2 ? (t + 1) * resolution : t * resolution;
    }
    /* A step past the largest double would give an infinity. */
    return std::isfinite(result) ? result : value;
}

// Gives the pixel of the slider's centre along the scale. In a window 108 high with slider length
// 30, inset 4 and border 2, the centre can travel 66 pixels. The value 50 of 0 to 100 gives 33
// after rounding, plus 21 for half the slider, inset and border: 54.
int QoScaleValueToPixel(QoScale *scalePtr, double value) {
    int range = (scalePtr->orient == QO_SCALE_VERTICAL ? Qo_Height(scalePtr->qowin)
                                                       : Qo_Width(scalePtr->qowin)) -
                scalePtr->sliderLength - 2 * scalePtr->inset - 2 * scalePtr->borderWidth;
    double span = scalePtr->toValue - scalePtr->fromValue;
    int p = 0;
    // With equal ends there is no span to divide by, so the slider stays at the start.
    if (span != 0) {
        double d = (value - scalePtr->fromValue) * range / span + 0.5;
        if (!std::isfinite(span)) {
            /* The two ends are more than the largest double apart: halve both sides. */
            d = (value / 2 - scalePtr->fromValue / 2) /
                    (scalePtr->toValue / 2 - scalePtr->fromValue / 2) * range + 0.5;
        }
        p = ToInt(d);
        if (p < 0) {
            p = 0;
        } else if (p > range) {
            p = range;
        }
    }
    return p + scalePtr->sliderLength / 2 + scalePtr->inset + scalePtr->borderWidth;
}

// The inverse of QoScaleValueToPixel, using the coordinate along the scale and ignoring the other.
// With the same sizes, pixel 54 gives (54 - 21) / 66 = 0.5, which is 50 on a scale from 0 to 100.
double QoScalePixelToValue(QoScale *scalePtr, int x, int y) {
    int coordinate, range;
    if (scalePtr->orient == QO_SCALE_VERTICAL) {
        coordinate = y;
        range = Qo_Height(scalePtr->qowin);
    } else {
        coordinate = x;
        range = Qo_Width(scalePtr->qowin);
    }
    range -= scalePtr->sliderLength + 2 * scalePtr->inset + 2 * scalePtr->borderWidth;
    // The window leaves the slider no room to move, so no position can be told from another and
    // the current value is returned.
    if (range <= 0) {
        return scalePtr->value;
    }
    double f = ((double)coordinate -
                (scalePtr->sliderLength / 2 + scalePtr->inset + scalePtr->borderWidth)) /
               range;
    // Points beyond either end of the slider's travel count as that end.
    if (f < 0) {
        f = 0;
    } else if (f > 1) {
        f = 1;
    }
    double span = scalePtr->toValue - scalePtr->fromValue;
    double value = scalePtr->fromValue + f * span;
    // The difference of the ends overflowed. Weighting each end separately keeps the sum within
    // range.
    if (!std::isfinite(span)) {
        value = (1 - f) * scalePtr->fromValue + f * scalePtr->toValue;
    }
    return QoRoundToResolution(scalePtr, value);
}

// The common way to change the value: rounds it, limits it to the ends, and returns early if
// nothing changed, so an equal value causes no redraw, no command and no write to the variable.
void QoScaleSetValue(QoScale *scalePtr, double value, int setVar, int invokeCommand) {
    value = QoRoundToResolution(scalePtr, value);
    double low = scalePtr->fromValue, high = scalePtr->toValue;
    // A scale may run downwards, with -from above -to, so the limits are put in order first.
    if (high < low) {
        low = scalePtr->toValue;
        high = scalePtr->fromValue;
    }
    if (value < low) {
        value = low;
    } else if (value > high) {
        value = high;
    }
    if (!(scalePtr->flags & QO_SCALE_NEVER_SET) && scalePtr->value == value) {
        return;
    }
    scalePtr->flags &= ~QO_SCALE_NEVER_SET;
    scalePtr->value = value;
    if (invokeCommand) {
        // Only notes that the command is due; it is not run from here.
        scalePtr->flags |= QO_SCALE_INVOKE_COMMAND;
    }
    QoEventuallyRedrawScale(scalePtr, QO_SCALE_REDRAW_SLIDER);
    // Comes last because the write can run scripts tracing the variable, which then find the new
    // value and flags already stored.
    if (setVar && scalePtr->varNamePtr != NULL) {
        ScaleSetVariable(scalePtr);
    }
}

void QoEventuallyRedrawScale(QoScale *scalePtr, int what) {
    // A window that is not mapped drops the request; the Expose event it gets when shown asks for
    // a full redraw.
    if (what == 0 || scalePtr->qowin == NULL || !Qo_IsMapped(scalePtr->qowin)) {
        return;
    }
    // However many changes come before the program is idle, one call is queued; the bits added
    // below collect what it has to draw.
    if (!(scalePtr->flags & QO_SCALE_REDRAW_PENDING)) {
        scalePtr->flags |= QO_SCALE_REDRAW_PENDING;
        Kel_DoWhenIdle(QopDisplayScale, (ClientData)scalePtr);
    }
    scalePtr->flags |= what;
}

} // extern "C"
