/* The record shared by labels, buttons, check buttons and radio buttons, and the calls
 * between the widget set's half of the family and the platform's half. */
#ifndef QO_BUTTON_H
#define QO_BUTTON_H

#include "qoInt.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QO_TYPE_LABEL 0
#define QO_TYPE_BUTTON 1
#define QO_TYPE_CHECK_BUTTON 2
#define QO_TYPE_RADIO_BUTTON 3

/* -state and -default values, in the order of their keyword list. */
#define QO_BUTTON_ACTIVE 0
#define QO_BUTTON_DISABLED 1
#define QO_BUTTON_NORMAL 2

/* flags */
#define QO_BUTTON_REDRAW_PENDING 1
#define QO_BUTTON_SELECTED 2
#define QO_BUTTON_GOT_FOCUS 4
#define QO_BUTTON_DELETED 8

typedef struct QoButton {
    Qo_Window qowin;
    Display *display;
    Kel_Interp *interp;
    Kel_Command widgetCmd;
    int type;
    Qo_OptionTable optionTable;
    Kel_Obj *textPtr;
    int underline;
    Kel_Obj *textVarNamePtr;
    Pixmap bitmap;
    Kel_Obj *imagePtr;
    Qo_Image image;
    Kel_Obj *selectImagePtr;
    Qo_Image selectImage;
    int state;
    Qo_3DBorder normalBorder;
    Qo_3DBorder activeBorder;
    Kel_Obj *borderWidthPtr;
    int borderWidth;
    int relief;
    Kel_Obj *highlightWidthPtr;
    int highlightWidth;
    Qo_3DBorder highlightBorder;
    XColor *highlightColorPtr;
    int inset;
    Qo_Font qofont;
    XColor *normalFg;
    XColor *activeFg;
    XColor *disabledFg;
    GC normalTextGC;
    GC activeTextGC;
    GC disabledGC;
    Pixmap gray;
    GC copyGC;
    Kel_Obj *widthPtr;
    int width;
    Kel_Obj *heightPtr;
    int height;
    Kel_Obj *wrapLengthPtr;
    int wrapLength;
    Kel_Obj *padXPtr;
    int padX;
    Kel_Obj *padYPtr;
    int padY;
    int anchor;
    int justify;
    int indicatorOn;
    Qo_3DBorder selectBorder;
    int textWidth;
    int textHeight;
    Qo_TextLayout textLayout;
    int indicatorSpace;
    int indicatorDiameter;
    int defaultState;
    Kel_Obj *selVarNamePtr;
    Kel_Obj *onValuePtr;
    Kel_Obj *offValuePtr;
    Qo_Cursor cursor;
    Kel_Obj *takeFocusPtr;
    Kel_Obj *commandPtr;
    int flags;
} QoButton;

/* Generic half. */
int Qo_LabelObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Qo_ButtonObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Qo_CheckbuttonObjCmd(ClientData clientData, Kel_Interp *interp, int objc,
                         Kel_Obj *const objv[]);
int Qo_RadiobuttonObjCmd(ClientData clientData, Kel_Interp *interp, int objc,
                         Kel_Obj *const objv[]);
int QoInvokeButton(QoButton *butPtr);
void QoButtonWorldChanged(ClientData instanceData);

/* Platform half. */
extern QoClassProcs qopButtonProcs;
void QopButtonSetDefaults(Qo_OptionSpec *specPtr);
QoButton *QopCreateButton(Qo_Window qowin);
void QopDestroyButton(QoButton *butPtr);
void QopComputeButtonGeometry(QoButton *butPtr);
void QopDisplayButton(ClientData clientData);

/* The message widget. */
int Qo_MessageCmd(ClientData clientData, Kel_Interp *interp, int argc, const char **argv);

/* Control ids of native children: 1..0x7FFF, none in use under the same parent. */
unsigned short QoOS2NextControlId(unsigned long parentHwnd);

#ifdef __cplusplus
}
#endif

#endif /* QO_BUTTON_H */
