/* Binding tables, virtual events and the keyboard hooks of the platform layer that bindings
 * and the event command share. */
#ifndef QO_BIND_H
#define QO_BIND_H

#include "qoInt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A virtual event: the fields of a key event and the event's name. */
typedef struct QoVirtualEvent {
    XKeyEvent header;
    Qo_Uid name;
} QoVirtualEvent;
static_assert(sizeof(QoVirtualEvent) <= sizeof(XEvent), "virtual events fit in an XEvent");

typedef struct QoKeySymInfo {
    const char *name;
    KeySym value;
} QoKeySymInfo;

/* Screen distances until the value parsers take them over. */
int QoInputGetPixels(Kel_Interp *interp, Qo_Window qowin, const char *string, int *intPtr);

/* The commands of the binding and general modules. */
int Qo_BellObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Qo_BindCmd(ClientData clientData, Kel_Interp *interp, int argc, const char **argv);
int Qo_BindtagsCmd(ClientData clientData, Kel_Interp *interp, int argc, const char **argv);
int Qo_DestroyObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Qo_EventObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Qo_LowerObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Qo_RaiseObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Qo_QoObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Qo_QowaitCmd(ClientData clientData, Kel_Interp *interp, int argc, const char **argv);
int Qo_UpdateObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Qo_WinfoObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);

/* The event command's part of the binding code. */
int QoParseOneEvent(Kel_Interp *interp, const char *eventString, XEvent *eventPtr,
                    unsigned int *modsPtr, ClientData *detailPtr, int *countPtr,
                    int *extraPtr);
int QoCreateVirtualEvent(Kel_Interp *interp, QoMainInfo *mainPtr, const char *virtString,
                         const char *eventString);
int QoDeleteVirtualEvent(Kel_Interp *interp, QoMainInfo *mainPtr, const char *virtString,
                         const char *eventString);
void QoGetAllVirtualEvents(Kel_Interp *interp, QoMainInfo *mainPtr);
int QoGetVirtualEvent(Kel_Interp *interp, QoMainInfo *mainPtr, const char *virtString);
/* The class of an event type, as matching, substitution and event generation use it. */
int QoEventClass(int type);
/* The name a sequence prints for an event type. */
const char *QoEventTypeName(int type);
#define QO_KEY 0x1
#define QO_BUTTON 0x2
#define QO_MOTION 0x4
#define QO_CROSSING 0x8
#define QO_FOCUS 0x10
#define QO_EXPOSE 0x20
#define QO_VISIBILITY 0x40
#define QO_CREATE 0x80
#define QO_DESTROY 0x100
#define QO_UNMAP 0x200
#define QO_MAP 0x400
#define QO_REPARENT 0x800
#define QO_CONFIG 0x1000
#define QO_GRAVITY 0x2000
#define QO_CIRC 0x4000
#define QO_PROP 0x8000
#define QO_COLORMAP 0x10000
#define QO_VIRTUAL 0x20000
#define QO_ACTIVATE 0x40000
#define QO_KEY_BUTTON_MOTION_VIRTUAL (QO_KEY | QO_BUTTON | QO_MOTION | QO_VIRTUAL)

/* Keyboard hooks of the platform layer. */
KeySym QopGetKeySym(QoDisplay *dispPtr, XKeyEvent *eventPtr);
void QopInitKeymapInfo(QoDisplay *dispPtr);
void QopSetKeycodeAndState(Qo_Window qowin, KeySym keySym, XEvent *eventPtr);
unsigned int QoOS2KeysymToKeycode(KeySym keySym);

#ifdef __cplusplus
}
#endif

#endif /* QO_BIND_H */
