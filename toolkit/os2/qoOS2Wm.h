/* The window-manager record of a toplevel and the calls that the frame code, the wm command
 * and the embedding code share. */
#ifndef QO_OS2_WM_H
#define QO_OS2_WM_H

#include "qoOS2Int.h"

/* A script run when the window manager sends a protocol message. */
typedef struct QoProtocolHandler {
    Atom protocol;
    struct QoProtocolHandler *nextPtr;
    Kel_Interp *interp;
    char command[4]; /* as long as needed */
} QoProtocolHandler;

#define QO_PROTOCOL_HANDLER_SIZE(cmdLength) (offsetof(QoProtocolHandler, command) + 1 + (cmdLength))

/* size-hint flags */
#define QO_US_POSITION 0x1
#define QO_US_SIZE 0x2
#define QO_P_POSITION 0x4
#define QO_P_SIZE 0x8
#define QO_P_RESIZE_INC 0x40
#define QO_P_ASPECT 0x80
#define QO_P_BASE_SIZE 0x100

/* record flags */
#define QO_ZOOM_STATE 2

#define WM_NEVER_MAPPED 0x1
#define WM_UPDATE_PENDING 0x2
#define WM_NEGATIVE_X 0x4
#define WM_NEGATIVE_Y 0x8
#define WM_FRAME_CHANGE 0x20
#define WM_CREATING 0x40
#define WM_FORCE_UPDATE 0x80
#define WM_COLORMAPS_EXPLICIT 0x100
#define WM_ADDED_TOPLEVEL_COLORMAP 0x200
#define WM_WIDTH_NOT_RESIZABLE 0x400
#define WM_HEIGHT_NOT_RESIZABLE 0x800
#define WM_ACTIVATE_WHEN_SHOWN 0x1000 /* first mapped, to be activated when it first shows */

typedef struct QoWmInfo {
    QoWindow *winPtr;
    HWND wrapper;
    Qo_Uid title;
    Qo_Uid iconName;
    QoWindow *masterPtr;
    XWMHints hints;
    char *leaderName;
    QoWindow *iconWinPtr; /* the toplevel used as this one's icon */
    QoWindow *iconFor;    /* the toplevel whose icon this one is */
    int defMinWidth, defMinHeight, defMaxWidth, defMaxHeight;
    long sizeHintsFlags;
    int minWidth, minHeight, maxWidth, maxHeight;
    Qo_Window gridWin;
    int widthInc, heightInc;
    struct {
        int x, y;
    } minAspect, maxAspect;
    int reqGridWidth, reqGridHeight;
    int gravity;
    int width, height;
    int x, y;
    int borderWidth, borderHeight;
    int configWidth, configHeight;
    HWND menu;
    ULONG style, createFlags;
    QoWindow **cmapList;
    int cmapCount;
    QoProtocolHandler *protPtr;
    int cmdArgc;
    char **cmdArgv;
    char *clientMachine;
    int flags;
    int numTransients;
    struct QoWmInfo *nextPtr;
} QoWmInfo;

typedef QoWmInfo QoWmRecord;

#ifdef __cplusplus
extern "C" {
#endif
/* Shared by the wm command: the geometry rules and the frame's life cycle. */
void QoWmUpdateGeometryNow(QoWindow *winPtr);
void QoWmScheduleUpdate(QoWmInfo *wmPtr);
void QoWmUpdateWrapper(QoWindow *winPtr);
int QoWmParseGeometry(Kel_Interp *interp, const char *string, QoWindow *winPtr);
void QoWmGetMinSize(QoWmInfo *wmPtr, int *widthPtr, int *heightPtr);
void QoWmGetMaxSize(QoWmInfo *wmPtr, int *widthPtr, int *heightPtr);
void QoWmInstallColormaps(HWND hwnd, int isForemost);
void QoWmWaitVisibilityProc(ClientData clientData, XEvent *eventPtr);
void QoWmSetTitle(QoWmInfo *wmPtr);

/* Embedding. */
int QopTestembedCmd(ClientData clientData, Kel_Interp *interp, int argc, const char **argv);
#ifdef __cplusplus
}
#endif

#define QO_EMBED_CLAIM_FOCUS 0x1000
#define QO_EMBED_GEOMETRY 0x1001
#define QO_EMBED_ANNOUNCE 0x1002
#define QO_EMBED_RESERVED 0x1003

#endif /* QO_OS2_WM_H */
