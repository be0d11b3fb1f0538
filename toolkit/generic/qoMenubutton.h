/* The menubutton record and the calls between the widget set's half of the menubutton
 * (options, text variable, GCs) and the platform's half (record, size, drawing). */
#ifndef QO_MENUBUTTON_H
#define QO_MENUBUTTON_H

#include "qoInt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* -state values, in the order of their keyword list. */
#define QO_MENUBUTTON_ACTIVE 0
#define QO_MENUBUTTON_DISABLED 1
#define QO_MENUBUTTON_NORMAL 2

/* -direction values, in the order of their keyword list. */
#define QO_DIRECTION_ABOVE 0
#define QO_DIRECTION_BELOW 1
#define QO_DIRECTION_FLUSH 2
#define QO_DIRECTION_LEFT 3
#define QO_DIRECTION_RIGHT 4

/* flags */
#define QO_MENUBUTTON_REDRAW_PENDING 1
#define QO_MENUBUTTON_GOT_FOCUS 4
#define QO_MENUBUTTON_DELETED 8

typedef struct QoMenuButton {
    Qo_Window qowin;
    Display *display;
    Kel_Interp *interp;
    Kel_Command widgetCmd;
    Qo_OptionTable optionTable;
    char *menuName;
    char *text;
    int underline;
    char *textVarName;
    Pixmap bitmap;
    char *imageString;
    Qo_Image image;
    int state;
    Qo_3DBorder normalBorder;
    Qo_3DBorder activeBorder;
    int borderWidth;
    int relief;
    int highlightWidth;
    XColor *highlightBgColorPtr;
    XColor *highlightColorPtr;
    int inset;
    Qo_Font qofont;
    XColor *normalFg;
    XColor *activeFg;
    XColor *disabledFg;
    GC normalTextGC;
    GC activeTextGC;
    Pixmap gray;
    GC disabledGC;
    char *widthString;
    char *heightString;
    int width;
    int height;
    int wrapLength;
    int padX;
    int padY;
    int anchor;
    int justify;
    int textWidth;
    int textHeight;
    Qo_TextLayout textLayout;
    int indicatorOn;
    int indicatorHeight;
    int indicatorWidth;
    int direction;
    Qo_Cursor cursor;
    char *takeFocus;
    int flags;
} QoMenuButton;

/* Generic half. */
int Qo_MenubuttonObjCmd(ClientData clientData, Kel_Interp *interp, int objc,
                        Kel_Obj *const objv[]);
void QoMenuButtonWorldChanged(ClientData instanceData);

/* Platform half. */
extern QoClassProcs qopMenubuttonClass;
QoMenuButton *QopCreateMenuButton(Qo_Window qowin);
void QopDestroyMenuButton(QoMenuButton *mbPtr);
void QopComputeMenuButtonGeometry(QoMenuButton *mbPtr);
void QopDisplayMenuButton(ClientData clientData);

#ifdef __cplusplus
}
#endif

#endif /* QO_MENUBUTTON_H */
