/* Public interface of the toolkit library qo83: windows, events and their handlers, atoms,
 * argument tables, geometry management, start-up and the console window. */
#ifndef QO_H
#define QO_H

#include "kel.h"

#ifndef XLIB_ILLEGAL_ACCESS
#define XLIB_ILLEGAL_ACCESS
#endif
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The version is written in two forms here, strings and numbers. "8.3", the leading part of
   "8.3.5", and the pair 8 and 3 must all change together. */
#define QO_VERSION "8.3"
#define QO_PATCH_LEVEL "8.3.5"
#define QO_MAJOR_VERSION 8
#define QO_MINOR_VERSION 3

/* ---------------------------------------------------------------- opaque handles */
typedef struct Qo_Window_ *Qo_Window;
typedef const char *Qo_Uid;
typedef struct Qo_ErrorHandler_ *Qo_ErrorHandler;

/* ---------------------------------------------------------------- event types of the toolkit */
#define VirtualEvent (LASTEvent)
/* The toolkit's types continue where the X types stop, so they never collide with a core X event
   type. Should LASTEvent be 36, VirtualEvent is 36, ActivateNotify 37, DeactivateNotify 38 and
   MouseWheelEvent 39. */
#define ActivateNotify (LASTEvent + 1)
#define DeactivateNotify (LASTEvent + 2)
#define MouseWheelEvent (LASTEvent + 3)
/* One past the highest type above, so an array indexed by event type needs this many entries. A
   new type goes before it and moves it up by one. */
#define QO_LASTEVENT (LASTEvent + 4)

/* Core X event masks fill the low bits up to bit 24. These three are taken from the top, 30, 29
   and 28, so they can be ORed with X masks in one handler mask. Bit 30 is the highest that still
   gives a positive value in a 32-bit long. */
#define VirtualEventMask (1L << 30)
#define ActivateMask (1L << 29)
#define MouseWheelMask (1L << 28)

/* Key events carry up to four translated characters behind the X fields. */
typedef struct {
    /* Must stay the first member, so that a pointer to this record is also a pointer to a valid X
       key event with its type field at offset 0. With 4-byte longs and pointers the X part takes
       60 bytes and the whole record 68, which still fits in the 96 bytes of an XEvent. */
    XKeyEvent keyEvent;
    /* Not a C string: four characters leave no room for a NUL, so read it by numTransChars and not
       with string functions. */
    char transChars[4];
    int numTransChars;
} QoKeyEvent;

/* ---------------------------------------------------------------- handler procedures */
typedef void(Qo_EventProc)(ClientData clientData, XEvent *eventPtr);
/* These typedefs name function types, not pointers, so a parameter or field that holds a handler
   needs its own star, as in Qo_GenericProc *proc. */
typedef int(Qo_GenericProc)(ClientData clientData, XEvent *eventPtr);
/* Receives no clientData, unlike the other handlers here, so it has to find its state from the
   window or the event. */
typedef int(Qo_ClientMessageProc)(Qo_Window qowin, XEvent *eventPtr);
typedef int(Qo_ErrorProc)(ClientData clientData, XErrorEvent *errEventPtr);

/* The first value is 0, so a restrict procedure that returns 0 defers the event; discarding takes
   an explicit QO_DISCARD_EVENT, which is 2. */
typedef enum { QO_DEFER_EVENT, QO_PROCESS_EVENT, QO_DISCARD_EVENT } Qo_RestrictAction;
typedef Qo_RestrictAction(Qo_RestrictProc)(ClientData arg, XEvent *eventPtr);

/* ---------------------------------------------------------------- geometry managers */
typedef void(Qo_GeomRequestProc)(ClientData clientData, Qo_Window qowin);
typedef void(Qo_GeomLostSlaveProc)(ClientData clientData, Qo_Window qowin);

typedef struct {
    const char *name;
    Qo_GeomRequestProc *requestProc;
    Qo_GeomLostSlaveProc *lostSlaveProc;
} Qo_GeomMgr;
/* A second name for the same type; the two can be mixed freely. */
typedef Qo_GeomMgr Qo_GeometryManager;

/* ---------------------------------------------------------------- argument tables */
typedef struct {
    const char *key;
    int type;
    /* Both pointers are declared char * whatever they refer to, so each row needs casts and the
       compiler cannot check that they suit the row's type. */
    char *src;
    char *dst;
    const char *help;
} Qo_ArgvInfo;

/* The codes run without a gap from 15 to 27. A row filled with zeros has type 0, which is none of
   them, so it does not equal QO_ARGV_END. */
#define QO_ARGV_CONSTANT 15
#define QO_ARGV_INT 16
#define QO_ARGV_STRING 17
#define QO_ARGV_UID 18
#define QO_ARGV_REST 19
#define QO_ARGV_FLOAT 20
#define QO_ARGV_FUNC 21
#define QO_ARGV_GENFUNC 22
#define QO_ARGV_HELP 23
#define QO_ARGV_CONST_OPTION 24
#define QO_ARGV_OPTION_VALUE 25
#define QO_ARGV_OPTION_NAME_VALUE 26
/* Qo_ParseArgv takes no row count, so a table has to mark its own end with a row of this type. */
#define QO_ARGV_END 27

/* Single bits, to be ORed: no defaults with no abbreviations is 0x1 | 0x4 = 0x5. */
#define QO_ARGV_NO_DEFAULTS 0x1
#define QO_ARGV_NO_LEFTOVERS 0x2
#define QO_ARGV_NO_ABBREV 0x4
#define QO_ARGV_DONT_SKIP_FIRST_ARG 0x8

typedef int(Qo_ArgvFuncProc)(char *dst, char *key, char *arg);
/* Unlike Qo_ArgvFuncProc, which sees one argument and no interpreter, this form gets the
   interpreter and a whole argument vector with its count. */
typedef int(Qo_ArgvGenFuncProc)(char *dst, Kel_Interp *interp, char *key, int argc,
                                const char **argv);

/* ---------------------------------------------------------------- window accessors */
/* The leading fields of every window record, as the accessor macros read them. */
typedef struct Qo_FakeWin {
    /* The order and size of the fields are a binary contract. The accessor macros compile to fixed
       offsets in the calling code, so a field added or resized here but not in the real window
       record makes every later accessor read the wrong memory, and callers must be rebuilt after
       any change. */
    Display *display;
    /* The dummy fields only hold places. No accessor reads them, yet removing one shifts all that
       follows. */
    char *dummy1;
    int screenNum;
    Visual *visual;
    int depth;
    Window window;
    char *dummy2;
    char *dummy3;
    Qo_Window parentPtr;
    char *dummy4;
    char *dummy5;
    char *pathName;
    Qo_Uid nameUid;
    Qo_Uid classUid;
    /* Embedded by value, so the position and size accessors read the record itself and make no X
       request. */
    XWindowChanges changes;
    unsigned int dummy6;
    XSetWindowAttributes atts;
    unsigned long dummy7;
    unsigned int flags;
    char *dummy8;
    ClientData *dummy9;
    int dummy10;
    int dummy11;
    char *dummy12;
    char *dummy13;
    ClientData dummy14;
    /* Kept apart from changes.width and changes.height: Qo_ReqWidth reads this pair and Qo_Width
       the other, so the two sizes of a window can differ. */
    int reqWidth, reqHeight;
    int internalBorderWidth;
} Qo_FakeWin;

#define QO_MAPPED 0x1
#define QO_TOP_LEVEL 0x2
#define QO_ALREADY_DEAD 0x4
#define QO_NEED_CONFIG_NOTIFY 0x8
#define QO_GRAB_FLAG 0x10
#define QO_PARENT_DESTROYED 0x40
/* The same bit as QO_PARENT_DESTROYED, so setting, clearing or testing one name does the same for
   the other. */
#define QO_DONT_DESTROY_WINDOW 0x40
#define QO_WM_COLORMAP_WINDOW 0x80
#define QO_EMBEDDED 0x100
#define QO_CONTAINER 0x200
#define QO_BOTH_HALVES 0x400
#define QO_MODAL_LOOP 0x800
#define QO_WIN_REPARENTED 0x2000

/* The accessors cast whatever they are given and dereference it without a check, so w must be a
   live, non-null window; a wrong pointer type compiles silently. */
#define Qo_Display(w) (((Qo_FakeWin *)(w))->display)
#define Qo_ScreenNumber(w) (((Qo_FakeWin *)(w))->screenNum)
/* Expands w twice, so an argument with side effects would be evaluated twice. */
#define Qo_Screen(w) (ScreenOfDisplay(Qo_Display(w), Qo_ScreenNumber(w)))
#define Qo_Depth(w) (((Qo_FakeWin *)(w))->depth)
#define Qo_Visual(w) (((Qo_FakeWin *)(w))->visual)
#define Qo_WindowId(w) (((Qo_FakeWin *)(w))->window)
#define Qo_PathName(w) (((Qo_FakeWin *)(w))->pathName)
#define Qo_Name(w) (((Qo_FakeWin *)(w))->nameUid)
#define Qo_Class(w) (((Qo_FakeWin *)(w))->classUid)
#define Qo_X(w) (((Qo_FakeWin *)(w))->changes.x)
#define Qo_Y(w) (((Qo_FakeWin *)(w))->changes.y)
#define Qo_Width(w) (((Qo_FakeWin *)(w))->changes.width)
#define Qo_Height(w) (((Qo_FakeWin *)(w))->changes.height)
/* Points into the window record, not to a copy. Storing through it changes the recorded values
   without sending anything to the display. */
#define Qo_Changes(w) (&((Qo_FakeWin *)(w))->changes)
#define Qo_Attributes(w) (&((Qo_FakeWin *)(w))->atts)
/* These four tests yield the flag bit itself, not 0 or 1: a mapped window gives 0x1, an embedded
   one 0x100. Test for non-zero, since comparing with 1 or narrowing to an 8-bit char loses the
   higher bits. */
#define Qo_IsMapped(w) (((Qo_FakeWin *)(w))->flags & QO_MAPPED)
#define Qo_IsTopLevel(w) (((Qo_FakeWin *)(w))->flags & QO_TOP_LEVEL)
#define Qo_IsEmbedded(w) (((Qo_FakeWin *)(w))->flags & QO_EMBEDDED)
#define Qo_IsContainer(w) (((Qo_FakeWin *)(w))->flags & QO_CONTAINER)
#define Qo_ReqWidth(w) (((Qo_FakeWin *)(w))->reqWidth)
#define Qo_ReqHeight(w) (((Qo_FakeWin *)(w))->reqHeight)
#define Qo_InternalBorderWidth(w) (((Qo_FakeWin *)(w))->internalBorderWidth)
#define Qo_Parent(w) (((Qo_FakeWin *)(w))->parentPtr)
#define Qo_Colormap(w) (((Qo_FakeWin *)(w))->atts.colormap)

/* ---------------------------------------------------------------- start-up and main loop */
int Qo_Init(Kel_Interp *interp);
int Qo_SafeInit(Kel_Interp *interp);
void Qo_MainLoop(void);
void Qo_MainEx(int argc, char **argv, Kel_AppInitProc *appInitProc, Kel_Interp *interp);
/* Returns nothing, so a caller cannot learn of a failure here, whereas Qo_CreateConsoleWindow has
   an int result. */
void Qo_InitConsoleChannels(Kel_Interp *interp);
int Qo_CreateConsoleWindow(Kel_Interp *interp);
Qo_Window Qo_MainWindow(Kel_Interp *interp);
int Qo_GetNumMainWindows(void);
const char *Qo_SetAppName(Qo_Window qowin, const char *name);
int Qo_StrictMotif(Qo_Window qowin);

/* ---------------------------------------------------------------- windows */
Qo_Window Qo_CreateWindow(Kel_Interp *interp, Qo_Window parent, const char *name,
                          const char *screenName);
Qo_Window Qo_CreateWindowFromPath(Kel_Interp *interp, Qo_Window qowin, const char *pathName,
                                  const char *screenName);
Qo_Window Qo_NameToWindow(Kel_Interp *interp, const char *pathName, Qo_Window qowin);
/* Takes the display as well because X window ids are unique only within one display. */
Qo_Window Qo_IdToWindow(Display *display, Window window);
const char *Qo_DisplayName(Qo_Window qowin);
void Qo_MakeWindowExist(Qo_Window qowin);
void Qo_MapWindow(Qo_Window qowin);
void Qo_UnmapWindow(Qo_Window qowin);
void Qo_DestroyWindow(Qo_Window qowin);
/* By Xlib's convention the mask tells which fields of the structure count: CWX | CWWidth is 0x1 |
   0x4 = 0x5, and the other fields may stay unset. */
void Qo_ConfigureWindow(Qo_Window qowin, unsigned int valueMask, XWindowChanges *valuePtr);
void Qo_MoveWindow(Qo_Window qowin, int x, int y);
void Qo_ResizeWindow(Qo_Window qowin, int width, int height);
void Qo_MoveResizeWindow(Qo_Window qowin, int x, int y, int width, int height);
void Qo_SetWindowBorderWidth(Qo_Window qowin, int width);
/* The mask uses the attribute bits of Xlib, a different set from that of Qo_ConfigureWindow: 0x1
   is CWBackPixmap here but CWX there, and the compiler does not notice a mix-up. */
void Qo_ChangeWindowAttributes(Qo_Window qowin, unsigned long valueMask,
                               XSetWindowAttributes *attsPtr);
void Qo_SetWindowBackground(Qo_Window qowin, unsigned long pixel);
void Qo_SetWindowBackgroundPixmap(Qo_Window qowin, Pixmap pixmap);
void Qo_SetWindowBorder(Qo_Window qowin, unsigned long pixel);
void Qo_SetWindowBorderPixmap(Qo_Window qowin, Pixmap pixmap);
void Qo_DefineCursor(Qo_Window qowin, Cursor cursor);
void Qo_UndefineCursor(Qo_Window qowin);
void Qo_SetWindowColormap(Qo_Window qowin, Colormap colormap);
/* The three values belong together: X demands a depth that the visual supports and a colormap
   created for that same visual. */
int Qo_SetWindowVisual(Qo_Window qowin, Visual *visual, int depth, Colormap colormap);
void Qo_SetClass(Qo_Window qowin, const char *className);
int Qo_RestackWindow(Qo_Window qowin, int aboveBelow, Qo_Window other);
Qo_Uid Qo_GetUid(const char *string);
void Qo_GetRootCoords(Qo_Window qowin, int *xPtr, int *yPtr);
Qo_Window Qo_CoordsToWindow(int rootX, int rootY, Qo_Window qowin);

/* ---------------------------------------------------------------- events */
void Qo_CreateEventHandler(Qo_Window qowin, unsigned long mask, Qo_EventProc *proc,
                           ClientData clientData);
/* Creation returns no token, so a handler can be named only by repeating the mask, procedure and
   clientData it was registered with. */
void Qo_DeleteEventHandler(Qo_Window qowin, unsigned long mask, Qo_EventProc *proc,
                           ClientData clientData);
void Qo_CreateGenericHandler(Qo_GenericProc *proc, ClientData clientData);
void Qo_DeleteGenericHandler(Qo_GenericProc *proc, ClientData clientData);
void Qo_CreateClientMessageHandler(Qo_ClientMessageProc *proc);
void Qo_DeleteClientMessageHandler(Qo_ClientMessageProc *proc);
void Qo_HandleEvent(XEvent *eventPtr);
void Qo_QueueWindowEvent(XEvent *eventPtr, Kel_QueuePosition position);
/* Gives back the previous procedure as its result and the previous argument through prevArgPtr.
   Keep both and pass them in again to end a temporary restriction, so that nested ones unwind in
   order. */
Qo_RestrictProc *Qo_RestrictEvents(Qo_RestrictProc *proc, ClientData arg,
                                   ClientData *prevArgPtr);
Qo_ErrorHandler Qo_CreateErrorHandler(Display *display, int error, int request, int minorCode,
                                      Qo_ErrorProc *errorProc, ClientData clientData);
/* Needs the token from Qo_CreateErrorHandler, so the creator has to keep it. */
void Qo_DeleteErrorHandler(Qo_ErrorHandler handler);

/* ---------------------------------------------------------------- atoms and arguments */
Atom Qo_InternAtom(Qo_Window qowin, const char *name);
const char *Qo_GetAtomName(Qo_Window qowin, Atom atom);
/* Both the count and the argv array are writable through this call, so read *argcPtr again
   afterwards instead of using an earlier copy. */
int Qo_ParseArgv(Kel_Interp *interp, Qo_Window qowin, int *argcPtr, const char **argv,
                 Qo_ArgvInfo *argTable, int flags);

/* ---------------------------------------------------------------- geometry */
void Qo_ManageGeometry(Qo_Window qowin, const Qo_GeomMgr *mgrPtr, ClientData clientData);
void Qo_GeometryRequest(Qo_Window qowin, int reqWidth, int reqHeight);
void Qo_SetInternalBorder(Qo_Window qowin, int width);
void Qo_MaintainGeometry(Qo_Window slave, Qo_Window master, int x, int y, int width,
                         int height);
void Qo_UnmaintainGeometry(Qo_Window slave, Qo_Window master);
/* Toplevel geometry through the window manager. */
void Qo_SetGrid(Qo_Window qowin, int reqWidth, int reqHeight, int gridWidth, int gridHeight);
void Qo_UnsetGrid(Qo_Window qowin);
void Qo_MoveToplevelWindow(Qo_Window qowin, int x, int y);
/* Binding tables (the bind command's tables; objects are tags or windows). */
typedef struct Qo_BindingTable_ *Qo_BindingTable;
Qo_BindingTable Qo_CreateBindingTable(Kel_Interp *interp);
void Qo_DeleteBindingTable(Qo_BindingTable table);
unsigned long Qo_CreateBinding(Kel_Interp *interp, Qo_BindingTable table, ClientData object,
                               const char *eventString, const char *command, int append);
int Qo_DeleteBinding(Kel_Interp *interp, Qo_BindingTable table, ClientData object,
                     const char *eventString);
const char *Qo_GetBinding(Kel_Interp *interp, Qo_BindingTable table, ClientData object,
                          const char *eventString);
void Qo_GetAllBindings(Kel_Interp *interp, Qo_BindingTable table, ClientData object);
void Qo_DeleteAllBindings(Qo_BindingTable table, ClientData object);
/* objectPtr is an array with at least numObjects entries. */
void Qo_BindEvent(Qo_BindingTable table, XEvent *eventPtr, Qo_Window qowin, int numObjects,
                  ClientData *objectPtr);
void Qo_GetVRootGeometry(Qo_Window qowin, int *xPtr, int *yPtr, int *widthPtr, int *heightPtr);
/* Resource ids need no freeing on this platform. */
void Qo_FreeXId(Display *display, XID xid);
/* A pointer report of the platform: the window under the pointer (or NULL), root coordinates
 * and the X modifier and button state. */
void Qo_UpdatePointer(Qo_Window qowin, int x, int y, int state);
/* Pointer and keyboard grabs: local to the application, or global. */
int Qo_Grab(Kel_Interp *interp, Qo_Window qowin, int grabGlobal);
/* Takes no local or global flag, unlike Qo_Grab, so the caller need not remember which kind it
   set. */
void Qo_Ungrab(Qo_Window qowin);

/* ---------------------------------------------------------------- selections and the clipboard */
/* Serves a selection target: places at most maxBytes bytes from offset on into buffer and
 * returns their count (below maxBytes at the end), or -1 when the target cannot be had. */
typedef int(Qo_SelectionProc)(ClientData clientData, int offset, char *buffer, int maxBytes);
/* Takes one NUL-terminated portion of a retrieved selection. */
typedef int(Qo_GetSelProc)(ClientData clientData, Kel_Interp *interp, char *portion);
/* Told that the window lost the selection it owned. */
typedef void(Qo_LostSelProc)(ClientData clientData);
/* With 10000 bytes to serve and maxBytes 4000, proc returns 4000 at offset 0, 4000 at 4000 and
   2000 at 8000, which ends the transfer. With exactly 8000 bytes it must return 0 at offset 8000,
   because a full portion does not mark the end. */
void Qo_CreateSelHandler(Qo_Window qowin, Atom selection, Atom target, Qo_SelectionProc *proc,
                         ClientData clientData, Atom format);
void Qo_DeleteSelHandler(Qo_Window qowin, Atom selection, Atom target);
void Qo_OwnSelection(Qo_Window qowin, Atom selection, Qo_LostSelProc *proc,
                     ClientData clientData);
void Qo_ClearSelection(Qo_Window qowin, Atom selection);
/* The data reaches the caller through proc, possibly in several portions, so proc should append to
   what it has gathered and not overwrite it. */
int Qo_GetSelection(Kel_Interp *interp, Qo_Window qowin, Atom selection, Atom target,
                    Qo_GetSelProc *proc, ClientData clientData);
int Qo_ClipboardClear(Kel_Interp *interp, Qo_Window qowin);
/* Target and format are both of type Atom, so swapping them compiles without complaint. */
int Qo_ClipboardAppend(Kel_Interp *interp, Qo_Window qowin, Atom target, Atom format,
                       char *buffer);

/* ---------------------------------------------------------------- table binding */
/* Binds the caller's table cells to the tables of package "Qo" (in qostub83). */
const char *Qo_InitStubs(Kel_Interp *interp, const char *version, int exact);

#ifdef __cplusplus
}
#endif

#include "qoGraphics.h"
#include "qoValues.h"
#include "qoColor.h"
#include "qoFont.h"
#include "qoConfig.h"
#include "qoImage.h"
#include "qoCanvas.h"
#include "qoDecls.h"

#endif /* QO_H */
