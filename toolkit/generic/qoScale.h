/* The scale record and the calls between the widget set's half of the scale (options, value
 * arithmetic, the variable link, layout) and the platform's half (record, drawing, hit test). */
#ifndef QO_SCALE_H
#define QO_SCALE_H

#include "qoInt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* -orient values, in the order of their keyword list. */
#define QO_SCALE_HORIZONTAL 0
#define QO_SCALE_VERTICAL 1

/* -state values, in the order of their keyword list. */
#define QO_SCALE_ACTIVE 0
#define QO_SCALE_DISABLED 1
#define QO_SCALE_NORMAL 2

/* flags */
#define QO_SCALE_REDRAW_SLIDER 0x1
#define QO_SCALE_REDRAW_OTHER 0x2
#define QO_SCALE_REDRAW_ALL (QO_SCALE_REDRAW_SLIDER | QO_SCALE_REDRAW_OTHER)
#define QO_SCALE_REDRAW_PENDING 0x4
#define QO_SCALE_INVOKE_COMMAND 0x10
#define QO_SCALE_SETTING_VAR 0x20
#define QO_SCALE_NEVER_SET 0x40
#define QO_SCALE_GOT_FOCUS 0x80
#define QO_SCALE_DELETED 0x100

/* Elements answered by the hit test. */
#define QO_SCALE_OTHER 0
#define QO_SCALE_TROUGH1 1
#define QO_SCALE_SLIDER 2
#define QO_SCALE_TROUGH2 3

/* The longest fraction or mantissa a value text is printed with. */
#define QO_SCALE_MAX_DIGITS 1000

typedef struct QoScale {
    Qo_Window qowin;
    Display *display;
    Kel_Interp *interp;
    Kel_Command widgetCmd;
    Qo_OptionTable optionTable;
    int orient;
    int width;
    int length;
    double value;
    Kel_Obj *varNamePtr;
    double fromValue;
    double toValue;
    double tickInterval;
    double resolution;
    int digits;
    char *format; /* printf format of value texts, owned; sized for any digit count */
    double bigIncrement;
    char *command;
    int repeatDelay;
    int repeatInterval;
    char *label;
    int labelLength;
    int state;
    int borderWidth;
    Qo_3DBorder bgBorder;
    Qo_3DBorder activeBorder;
    int sliderRelief;
    XColor *troughColorPtr;
    GC troughGC;
    GC copyGC;
    Qo_Font qofont;
    XColor *textColorPtr;
    GC textGC;
    int relief;
    int highlightWidth;
    Qo_3DBorder highlightBorder;
    XColor *highlightColor;
    int inset;
    int sliderLength;
    int showValue;
    int horizLabelY;
    int horizValueY;
    int horizTroughY;
    int horizTickY;
    int vertTickRightX;
    int vertValueRightX;
    int vertTroughX;
    int vertLabelX;
    int fontHeight;
    Qo_Cursor cursor;
    Kel_Obj *takeFocusPtr;
    int flags;
} QoScale;

/* Generic half. */
int Qo_ScaleObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
void QoScaleSetValue(QoScale *scalePtr, double value, int setVar, int invokeCommand);
double QoRoundToResolution(QoScale *scalePtr, double value);
int QoScaleValueToPixel(QoScale *scalePtr, double value);
double QoScalePixelToValue(QoScale *scalePtr, int x, int y);
void QoEventuallyRedrawScale(QoScale *scalePtr, int what);
/* The value printed with the scale's format into a fresh dynamic string (the caller frees). */
void QoScaleFormatValue(QoScale *scalePtr, double value, Kel_DString *dsPtr);

/* Platform half. */
QoScale *QopCreateScale(Qo_Window qowin);
void QopDestroyScale(QoScale *scalePtr);
void QopDisplayScale(ClientData clientData);
int QopScaleElement(QoScale *scalePtr, int x, int y);

#ifdef __cplusplus
}
#endif

#endif /* QO_SCALE_H */
