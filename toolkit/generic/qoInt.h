/* Internal records and calls of the toolkit library: windows, applications, displays, event
 * handlers and the platform hooks the generic core calls. */
#ifndef QO_INT_H
#define QO_INT_H

#include "qo.h"
#include "qoOS2.h"

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct QoDisplay;
struct QoMainInfo;
struct QoEventHandler;
struct QoWmInfo;

/* Procedures of a widget class: native window maker, world change, modal loop. */
typedef Window(QoClassCreateProc)(Qo_Window qowin, Window parent, ClientData instanceData);
typedef void(QoClassWorldChangedProc)(ClientData instanceData);
typedef void(QoClassModalProc)(Qo_Window qowin, XEvent *eventPtr);
typedef struct QoClassProcs {
    QoClassCreateProc *createProc;
    QoClassWorldChangedProc *worldChangedProc;
    QoClassModalProc *modalProc;
} QoClassProcs;

/* One toolkit window; the leading fields are those that Qo_FakeWin mirrors. */
typedef struct QoWindow {
    Display *display;
    struct QoDisplay *dispPtr;
    int screenNum;
    Visual *visual;
    int depth;
    Window window;
    struct QoWindow *childList;
    struct QoWindow *lastChildPtr;
    struct QoWindow *parentPtr;
    struct QoWindow *nextPtr;
    struct QoMainInfo *mainPtr;
    char *pathName;
    Qo_Uid nameUid;
    Qo_Uid classUid;
    XWindowChanges changes;
    unsigned int dirtyChanges;
    XSetWindowAttributes atts;
    unsigned long dirtyAtts;
    unsigned int flags;
    struct QoEventHandler *handlerList;
    ClientData *tagPtr;
    int numTags;
    int optionLevel;
    struct QoSelHandler *selHandlerList;
    const Qo_GeomMgr *geomMgrPtr;
    ClientData geomData;
    int reqWidth, reqHeight;
    int internalBorderWidth;
    struct QoWmInfo *wmInfoPtr;
    QoClassProcs *classProcsPtr;
    ClientData instanceData;
    void *privatePtr;
} QoWindow;

/* One application: its main window and the tables every window of it shares. */
typedef struct QoMainInfo {
    int refCount;
    QoWindow *winPtr;
    Kel_Interp *interp;
    Kel_HashTable nameTable;
    void *bindingTable;
    void *bindInfo;
    void *fontInfoPtr;
    void *tlFocusPtr;
    void *displayFocusPtr;
    void *optionRootPtr;
    Kel_HashTable imageTable;
    int strictMotif;
    struct QoMainInfo *nextPtr;
} QoMainInfo;

typedef struct QoErrorHandler {
    struct QoDisplay *dispPtr;
    unsigned long firstRequest;
    unsigned long lastRequest; /* -1 while open */
    int error;
    int request;
    int minorCode;
    Qo_ErrorProc *errorProc;
    ClientData clientData;
    struct QoErrorHandler *nextPtr;
} QoErrorHandler;

/* One display of a thread: the emulated X display and each module's state on it. */
typedef struct QoDisplay {
    Display *display;
    struct QoDisplay *nextPtr;
    char *name;
    Time lastEventTime;
    /* atoms */
    int atomInit;
    Kel_HashTable nameTable;
    Kel_HashTable atomTable;
    /* bindings */
    int bindInfoStale;
    unsigned int modeModMask, metaModMask, altModMask;
    int numModKeyCodes;
    KeyCode *modKeyCodes;
    /* error handlers */
    QoErrorHandler *errorPtr;
    int deleteCount;
    /* events */
    struct QoQueuedEvent *delayedMotionPtr;
    unsigned int mouseButtonState;
    /* geometry maintenance */
    int geomInit;
    Kel_HashTable maintainHashTable;
    /* window core */
    int destroyCount;
    unsigned long lastDestroyRequest;
    Kel_HashTable winTable;
    int refCount;
    /* pointer warp */
    int warpInProgress;
    Window warpWindow;
    int warpX, warpY;
    int useInputMethods;
    /* shared GCs, bitmaps and cursors */
    int gcInit;
    Kel_HashTable gcValueTable; /* key: the filled values, display, screen and depth */
    Kel_HashTable gcIdTable;
    int bitmapInit;
    int bitmapAutoNumber;
    Kel_HashTable bitmapNameTable;
    Kel_HashTable bitmapIdTable;
    Kel_HashTable bitmapDataTable; /* key: source pointer, width, height */
    int cursorInit;
    Kel_HashTable cursorNameTable;
    Kel_HashTable cursorDataTable; /* key: source, mask, size, hot spot, colours, display */
    Kel_HashTable cursorIdTable;
    char cursorString[40];         /* "cursor id 0x" and every bit of a 64-bit id */
    /* window manager (platform) */
    struct QoWmInfo *firstWmPtr;
    /* clipboard: its hidden window, whether that window owns CLIPBOARD, the application that
     * last cleared it, and its targets (newest first) */
    struct QoWindow *clipWindow;
    int clipboardActive;
    struct QoMainInfo *clipboardAppPtr;
    struct ClipTarget *clipTargetPtr;
    /* selections: the owned ones (newest first) and the atoms they use */
    struct QoSelectionInfo *selectionInfoPtr;
    Atom multipleAtom, incrAtom, targetsAtom, timestampAtom, textAtom, compoundTextAtom;
    Atom applicationAtom, windowAtom, clipboardAtom;
    /* colours, 3-D borders and colormaps */
    int colorInit;
    Kel_HashTable colorNameTable;
    Kel_HashTable colorValueTable;
    int borderInit;
    Kel_HashTable borderTable;
    struct QoColormap *cmapPtr;
    /* geometry managers: packer, placer and gridder records by window */
    int packInit;
    Kel_HashTable packerHashTable;
    int placeInit;
    Kel_HashTable placeMasterTable;
    Kel_HashTable placeSlaveTable;
    int gridInit;
    Kel_HashTable gridHashTable;
    /* focus: the focus top level taken because the pointer entered it, the focus window */
    struct QoWindow *implicitWinPtr;
    struct QoWindow *focusPtr;
    /* grabs: in force now, in force once the queue is processed, the button and server
     * windows, and the grab flags */
    struct QoWindow *grabWinPtr;
    struct QoWindow *eventualGrabWinPtr;
    struct QoWindow *buttonWinPtr;
    struct QoWindow *serverWinPtr;
    unsigned int grabFlags;
    /* window manager: the tracing flag of wm tracing */
    int wmTracing;
    /* images: the counter of generated names */
    int imageId;
} QoDisplay;

/* The window core's per-thread record. */
typedef struct QoThreadData {
    int numMainWindows;
    QoMainInfo *mainWindowList;
    QoDisplay *displayList;
    int initialized;
    int exiting; /* the exit handler is tearing the applications down */
} QoThreadData;

QoThreadData *QoGetThreadData(void);

/* ---------------------------------------------------------------- window core */
QoWindow *QoAllocWindow(QoDisplay *dispPtr, int screenNum, QoWindow *parentPtr);
int QoCreateFrame(ClientData clientData, Kel_Interp *interp, int argc, const char **argv,
                  int toplevel, const char *appName);
Qo_Window QoCreateMainWindow(Kel_Interp *interp, const char *screenName, const char *baseName);
void QoDoConfigureNotify(QoWindow *winPtr);
void QoSetClassProcs(Qo_Window qowin, QoClassProcs *procs, ClientData instanceData);
QoDisplay *QoGetDisplay(Display *display);
QoDisplay *QoGetDisplayList(void);
QoMainInfo *QoGetMainInfoList(void);
void QoDeadAppCmdsInstall(QoMainInfo *mainPtr);
void QoConsolePrint(Kel_Interp *interp, int devId, const char *buffer, long size);
void QoCreateBuiltinCommands(Kel_Interp *interp, Qo_Window mainWin);
void QoDisplayInit(QoDisplay *dispPtr, const char *screenName);
void QoDisplayFree(QoDisplay *dispPtr);
void QoOS2WindowMapFree(void);

/* ---------------------------------------------------------------- events */
Time QoCurrentTime(QoDisplay *dispPtr);
void QoEventDeadWindow(QoWindow *winPtr);
void QoEventInit(void);
void QoQueueEventForAllChildren(QoWindow *winPtr, XEvent *eventPtr);
extern const unsigned long qoEventMasks[QO_LASTEVENT];

/* Events are X records; the toolkit's own event records must fit in one. */
static_assert(sizeof(QoKeyEvent) <= sizeof(XEvent), "key events fit in an XEvent");

/* ---------------------------------------------------------------- pointer and crossing events */
/* Where a window lies relative to a grab or restrict window's tree. */
#define QO_GRAB_NONE 0
#define QO_GRAB_IN_TREE 1
#define QO_GRAB_ANCESTOR 2
#define QO_GRAB_EXCLUDED 3
struct QoCursor;
void QoChangeEventWindow(XEvent *eventPtr, QoWindow *winPtr);
void QoInOutEvents(XEvent *eventPtr, QoWindow *sourcePtr, QoWindow *destPtr, int leaveType,
                   int enterType, Kel_QueuePosition position);
int QoPositionInTree(QoWindow *winPtr, QoWindow *treePtr);
void QoGenerateActivateEvents(QoWindow *winPtr, int active);
void QoPointerDeadWindow(QoWindow *winPtr);
void QoPointerLayoutPosition(int *xPtr, int *yPtr);
void QoPointerLayoutChanged(QoWindow *winPtr, int x, int y);
unsigned long QopChangeFocus(QoWindow *winPtr, int force);
void QopSetCapture(QoWindow *winPtr);
void QopSetCursor(struct QoCursor *cursorPtr);
unsigned int QoOS2GetModifierState(void);
/* Hands a button press the toolkit has seen to a native control's procedure (PM types as
 * plain C types: the procedure, the PM window and the answer). */
void *QoOS2ResendEvent(void *(*proc)(unsigned long, unsigned long, void *, void *),
                       unsigned long hwnd, XEvent *eventPtr);

/* ---------------------------------------------------------------- bindings */
/* A C procedure bound to an event sequence instead of a script. */
typedef int(QoEventProc)(ClientData clientData, Kel_Interp *interp, XEvent *eventPtr,
                         Qo_Window qowin, KeySym keySym);
typedef void(QoFreeProc)(ClientData clientData);
unsigned long QoCreateBindingProcedure(Kel_Interp *interp, Qo_BindingTable table,
                                       ClientData object, const char *eventString,
                                       QoEventProc *eventProc, QoFreeProc *freeProc,
                                       ClientData clientData);
void QoBindDeadWindow(QoWindow *winPtr);
void QoBindInit(QoMainInfo *mainPtr);
void QoBindFree(QoMainInfo *mainPtr);
void QoBindEventProc(QoWindow *winPtr, XEvent *eventPtr);
void QoFreeBindingTags(QoWindow *winPtr);
KeySym QoStringToKeysym(const char *name);
const char *QoKeysymToString(KeySym keysym);
int QoCopyAndGlobalEval(Kel_Interp *interp, const char *script);
int QoGetDisplayOf(Kel_Interp *interp, int objc, Kel_Obj *const objv[], Qo_Window *qowinPtr);
void QoGetPointerCoords(Qo_Window qowin, int *xPtr, int *yPtr);
const char *QopGetString(Qo_Window qowin, XEvent *eventPtr, Kel_DString *dsPtr);

/* ---------------------------------------------------------------- focus and grabs */
int Qo_FocusObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Qo_GrabCmd(ClientData clientData, Kel_Interp *interp, int argc, const char **argv);
void QoSetFocusWin(QoWindow *winPtr, int force);
QoWindow *QoGetFocusWin(QoWindow *winPtr);
QoWindow *QoFocusKeyEvent(QoWindow *winPtr, XEvent *eventPtr);
int QoFocusFilterEvent(QoWindow *winPtr, XEvent *eventPtr);
void QoFocusDeadWindow(QoWindow *winPtr);
void QoFocusFree(QoMainInfo *mainPtr);
int QoPointerEvent(XEvent *eventPtr, QoWindow *winPtr);
void QoGrabDeadWindow(QoWindow *winPtr);
int QoGrabState(QoWindow *winPtr);
/* Window-manager and embedding hooks the focus code calls. */
QoWindow *QoWmFocusToplevel(QoWindow *winPtr);
QoWindow *QopGetWrapperWindow(QoWindow *winPtr);
void QopClaimFocus(QoWindow *topLevelPtr, int force);
void QopRedirectKeyEvent(QoWindow *winPtr, XEvent *eventPtr);

/* ---------------------------------------------------------------- native dialogs */
int Qo_ChooseColorObjCmd(ClientData clientData, Kel_Interp *interp, int objc,
                         Kel_Obj *const objv[]);
int Qo_GetOpenFileObjCmd(ClientData clientData, Kel_Interp *interp, int objc,
                         Kel_Obj *const objv[]);
int Qo_GetSaveFileObjCmd(ClientData clientData, Kel_Interp *interp, int objc,
                         Kel_Obj *const objv[]);
int Qo_MessageBoxObjCmd(ClientData clientData, Kel_Interp *interp, int objc,
                        Kel_Obj *const objv[]);

/* ---------------------------------------------------------------- window manager hooks */
int Qo_WmCmd(ClientData clientData, Kel_Interp *interp, int argc, const char **argv);
int Qo_FrameObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Qo_ToplevelObjCmd(ClientData clientData, Kel_Interp *interp, int objc,
                      Kel_Obj *const objv[]);
void QoWmNewWindow(QoWindow *winPtr);
void QoWmMapWindow(QoWindow *winPtr);
void QoWmUnmapWindow(QoWindow *winPtr);
void QoWmDeadWindow(QoWindow *winPtr);
void QoWmSetClass(QoWindow *winPtr);
void QoWmRestackToplevel(QoWindow *winPtr, int aboveBelow, QoWindow *otherPtr);
void QoWmAddToColormapWindows(QoWindow *winPtr);
void QoWmRemoveFromColormapWindows(QoWindow *winPtr);
void QoWmProtocolEventProc(QoWindow *winPtr, XEvent *eventPtr);
Qo_Window QopGetOtherWindow(Qo_Window qowin);
int QopUseWindow(Kel_Interp *interp, Qo_Window qowin, const char *string);
void QopMakeContainer(Qo_Window qowin);
void QoInstallFrameMenu(Qo_Window qowin);
void QopMakeMenuWindow(Qo_Window qowin, int transient);
void QoSetWindowMenuBar(Kel_Interp *interp, Qo_Window qowin, const char *oldMenuName,
                        const char *menuName);
void QopSetMainMenubar(Kel_Interp *interp, Qo_Window qowin, const char *menuName);
void QopMenuNotifyToplevelCreate(Kel_Interp *interp, const char *menuName);
/* Native menus' hooks in the published tables (PM handles and parameters as plain C types). */
void QopInitializeMenuBindings(Kel_Interp *interp, Qo_BindingTable bindingTable);
void QopMenuThreadInit(void);
int QoOS2HandleMenuEvent(unsigned long *hwndPtr, unsigned long *messagePtr, void **param1Ptr,
                         void **param2Ptr, void **resultPtr);
Kel_Obj *QoOS2GetMenuSystemDefault(Qo_Window qowin, const char *dbName, const char *className);
/* Window-manager calls of the PM layer (PM handles as unsigned long). */
void QopWmSetState(QoWindow *winPtr, int state);
int QoOS2EmbeddedEventProc(unsigned long hwnd, unsigned long message, void *param1, void *param2);
unsigned long QoOS2GetSystemPalette(void);
unsigned long QoOS2GetWrapperWindow(QoWindow *winPtr);
void QoOS2SetMenu(QoWindow *winPtr, unsigned long hMenu);
void QoOS2WmCleanup(void);
void QoOS2SetForegroundWindow(QoWindow *winPtr);

/* ---------------------------------------------------------------- platform hooks */
const char *QoGetDefaultScreenName(Kel_Interp *interp, const char *screenName);
int QoGetServerInfo(Kel_Interp *interp, Qo_Window qowin);
QoDisplay *QopOpenDisplay(const char *displayName);
void QopCloseDisplay(QoDisplay *dispPtr);
void QopDisplayWarning(const char *msg, const char *title);
void QopGetAppName(Kel_Interp *interp, Kel_DString *nameDsPtr);
int QopInit(Kel_Interp *interp);
Window QopMakeWindow(Qo_Window qowin, Window parent);
int QopWindowWasRecentlyDeleted(Window win, QoDisplay *dispPtr);
unsigned long QopGetMS(void);
void QopPrintWindowId(char *buf, Window window);
int QopScanWindowId(Kel_Interp *interp, const char *string, Window *idPtr);
void QoOS2XInit(void);
void QoOS2XCleanup(unsigned long hModule);
unsigned long QoOS2InitPM(void);
void QoOS2ExitPM(void);
int QoOS2WindowHeight(Window drawable);
int QoOS2HwndHeight(unsigned long hwnd);
int QoOS2TranslateY(unsigned long hwnd, int y, int height);
void QoOS2SetWindowPos(unsigned long hwnd, unsigned long sibling, int mode);
/* Font selection and text runs in a presentation space (HPS, LONG ids and counts). */
long QoOS2SelectFont(unsigned long hps, long id);
long QoOS2QueryTextWidth(unsigned long hps, const char *text, long count);
void QoOS2CharString(unsigned long hps, const char *text, long count, struct _POINTL *ptlPtr);
/* Presentation spaces of drawables, rectangles and stipples (HPS, HBITMAP and LONG as plain
 * C types). */
struct QoOS2PSState;
unsigned long QoOS2GetDrawablePS(Display *display, Drawable d, struct QoOS2PSState *state);
void QoOS2ReleaseDrawablePS(Drawable d, unsigned long hps, struct QoOS2PSState *state);
void QoOS2FillRect(unsigned long hps, int x, int y, int width, int height, unsigned long pixel);
void QoOS2SetStipple(unsigned long hps, unsigned long bmps, unsigned long bmap, long x, long y,
                     long *oldPatternSet, struct _POINTL *oldRefPoint);
void QoOS2UnsetStipple(unsigned long hps, unsigned long bmps, unsigned long bmap,
                       long oldPatternSet, struct _POINTL *oldRefPoint);

/* ---------------------------------------------------------------- selections and the clipboard */
void QoSelInit(Qo_Window qowin);
void QoSelDeadWindow(QoWindow *winPtr);
void QoSelEventProc(Qo_Window qowin, XEvent *eventPtr);
void QoSelPropProc(XEvent *eventPtr);
int QoClipInit(Kel_Interp *interp, QoDisplay *dispPtr);
/* Frees a closing display's clipboard, after the platform has kept its text. */
void QoClipDisplayFree(QoDisplay *dispPtr);
int Qo_SelectionCmd(ClientData clientData, Kel_Interp *interp, int argc, const char **argv);
int Qo_ClipboardCmd(ClientData clientData, Kel_Interp *interp, int argc, const char **argv);
/* The platform's clipboard: the text handed over now (format unused), the flag that marks the
 * toolkit's own re-taking, and the text kept when a display closes. */
void QoOS2ClipboardRender(QoDisplay *dispPtr, unsigned long format);
void QoOS2UpdatingClipboard(int mode);
void QoOS2ClipboardKeep(QoDisplay *dispPtr);
/* ---------------------------------------------------------------- canvas geometry helpers */
double QoLineToPoint(double end1Ptr[], double end2Ptr[], double pointPtr[]);
int QoLineToArea(double end1Ptr[], double end2Ptr[], double rectPtr[]);
int QoThickPolyLineToArea(double *coordPtr, int numPoints, double width, int capStyle,
                          int joinStyle, double *rectPtr);
double QoPolygonToPoint(double *polyPtr, int numPoints, double *pointPtr);
int QoPolygonToArea(double *polyPtr, int numPoints, double *rectPtr);
double QoOvalToPoint(double ovalPtr[], double width, int filled, double pointPtr[]);
int QoOvalToArea(double *ovalPtr, double *rectPtr);
void QoIncludePoint(Qo_Item *itemPtr, double *pointPtr);
void QoBezierScreenPoints(Qo_Canvas canvas, double control[], int numSteps, XPoint *xPointPtr);
void QoBezierPoints(double control[], int numSteps, double *coordPtr);
int QoMakeBezierCurve(Qo_Canvas canvas, double *pointPtr, int numPoints, int numSteps,
                      XPoint xPoints[], double dblPoints[]);
int QoGetMiterPoints(double p1[], double p2[], double p3[], double width, double m1[],
                     double m2[]);
void QoGetButtPoints(double p1[], double p2[], double width, int project, double m1[],
                     double m2[]);
void QoMakeBezierPostscript(Kel_Interp *interp, Qo_Canvas canvas, double *pointPtr,
                            int numPoints, int numSteps);
void QoFillPolygon(Qo_Canvas canvas, double *coordPtr, int numPoints, Display *display,
                   Drawable drawable, GC gc, GC outlineGC);

/* Hands a slave to a geometry manager; answers KEL_ERROR with a "bad window path name" message
 * when the slave or its master (may be NULL) was destroyed by a script its old manager's
 * letting go ran: the caller's records of them may then be gone too. */
int QoClaimGeometry(Kel_Interp *interp, Qo_Window slave, Qo_Window master,
                    const Qo_GeomMgr *mgrPtr, ClientData clientData);

/* Advances the display's request serial, as every emulated request does. */
#define QoNextRequest(display) ((display)->request++)

#ifdef __cplusplus
}
#endif

#include "qoValuesInt.h"
#include "qoColorInt.h"
#include "qoDrawInt.h"
#include "qoFontInt.h"
#include "qoConfigInt.h"
#include "qoImageInt.h"
#include "qoIntDecls.h"

#define QO_FAKE_MATCH(field)                                                                   \
    static_assert(offsetof(QoWindow, field) == offsetof(Qo_FakeWin, field), #field)
QO_FAKE_MATCH(display);
QO_FAKE_MATCH(window);
QO_FAKE_MATCH(parentPtr);
QO_FAKE_MATCH(pathName);
QO_FAKE_MATCH(changes);
QO_FAKE_MATCH(atts);
QO_FAKE_MATCH(flags);
QO_FAKE_MATCH(reqWidth);
QO_FAKE_MATCH(internalBorderWidth);
#undef QO_FAKE_MATCH

#endif /* QO_INT_H */
