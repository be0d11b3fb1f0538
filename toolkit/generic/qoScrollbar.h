/* The scrollbar widget's record and the calls between its generic half (options, widget
 * command, events) and the platform half that makes, draws and tracks the native control. */
#ifndef QO_SCROLLBAR_H
#define QO_SCROLLBAR_H

#include "qoInt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Elements, from the top or left end. */
#define QO_SCROLLBAR_OUTSIDE 0
#define QO_SCROLLBAR_ARROW1 1
#define QO_SCROLLBAR_TROUGH1 2
#define QO_SCROLLBAR_SLIDER 3
#define QO_SCROLLBAR_TROUGH2 4
#define QO_SCROLLBAR_ARROW2 5

/* flags */
#define QO_SCROLLBAR_REDRAW_PENDING 1
#define QO_SCROLLBAR_NEW_STYLE 2
#define QO_SCROLLBAR_GOT_FOCUS 4

typedef struct QoScrollbar {
    Qo_Window qowin;
    Display *display;
    Kel_Interp *interp;
    Kel_Command widgetCmd;
    int vertical;
    int width;
    char *command;
    int commandSize;
    int repeatDelay;
    int repeatInterval;
    int jump;
    int borderWidth;
    Qo_3DBorder bgBorder;
    Qo_3DBorder activeBorder;
    XColor *troughColorPtr;
    int relief;
    int highlightWidth;
    XColor *highlightBgColorPtr;
    XColor *highlightColorPtr;
    int inset;
    int elementBorderWidth;
    int arrowLength;
    int sliderFirst;
    int sliderLast;
    int activeField;
    int activeRelief;
    int totalUnits;
    int windowUnits;
    int firstUnit;
    int lastUnit;
    double firstFraction;
    double lastFraction;
    Qo_Cursor cursor;
    char *takeFocus;
    int flags;
} QoScrollbar;

/* Generic half. */
extern Qo_ConfigSpec qopScrollbarConfigSpecs[];
int Qo_ScrollbarCmd(ClientData clientData, Kel_Interp *interp, int argc, const char **argv);
void QoScrollbarEventProc(ClientData clientData, XEvent *eventPtr);
void QoScrollbarEventuallyRedraw(QoScrollbar *scrollPtr);

/* Platform half. */
extern QoClassProcs qopScrollbarProcs;
QoScrollbar *QopCreateScrollbar(Qo_Window qowin);
void QopDisplayScrollbar(ClientData clientData);
void QopComputeScrollbarGeometry(QoScrollbar *scrollPtr);
int QopScrollbarPosition(QoScrollbar *scrollPtr, int x, int y);
void QopConfigureScrollbar(QoScrollbar *scrollPtr);
void QopDestroyScrollbar(QoScrollbar *scrollPtr);

#ifdef __cplusplus
}
#endif

#endif /* QO_SCROLLBAR_H */
