/* Records of selections and the clipboard shared by the selection core, the selection and
 * clipboard commands and the platform's clipboard: handlers, owners, retrievals, targets. */
#ifndef QO_SELECT_H
#define QO_SELECT_H

#include "qoInt.h"

#include <X11/Xatom.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The largest piece a handler is asked for. */
#define QO_SEL_CHUNK 4000

/* One handler of a window for a selection and target (list per window, newest first). */
typedef struct QoSelHandler {
    Atom selection;
    Atom target;
    Atom format;
    Qo_SelectionProc *proc;
    ClientData clientData;
    int size; /* 8 for STRING, else 32 */
    struct QoSelHandler *nextPtr;
} QoSelHandler;

/* One owned selection of a display (list per display, newest first). */
typedef struct QoSelectionInfo {
    Atom selection;
    Qo_Window owner;
    unsigned long serial; /* the request that took ownership */
    Time time;            /* always 0 here */
    Qo_LostSelProc *clearProc;
    ClientData clearData;
    struct QoSelectionInfo *nextPtr;
} QoSelectionInfo;

/* One retrieval running in this thread; selPtr is cleared when its handler is deleted. */
typedef struct QoSelInProgress {
    QoSelHandler *selPtr;
    struct QoSelInProgress *nextPtr;
} QoSelInProgress;

/* One appended piece of clipboard text. */
typedef struct ClipBuffer {
    char *buffer; /* private copy, NUL-terminated */
    long length;  /* without the NUL */
    struct ClipBuffer *nextPtr;
} ClipBuffer;

/* One target type on the clipboard with its pieces in append order. */
typedef struct ClipTarget {
    Atom type;
    Atom format;
    ClipBuffer *firstBufferPtr;
    ClipBuffer *lastBufferPtr;
    struct ClipTarget *nextPtr;
} ClipTarget;

QoSelInProgress *QoSelGetInProgress(void);
void QoSelSetInProgress(QoSelInProgress *pendingPtr);
int QoSelDefaultSelection(QoSelectionInfo *infoPtr, Atom target, char *buffer, int maxBytes,
                          Atom *typePtr);
void QoSelClearSelection(Qo_Window qowin, XEvent *eventPtr);

/* "wrong # args: should be "cmd form"" of the selection and clipboard commands. */
void QoSelWrongArgs(Kel_Interp *interp, const char *cmd, const char *form);

/* Script handlers and lost-selection scripts of the selection command. */
int QoSelHandleKelCommand(ClientData clientData, int offset, char *buffer, int maxBytes);
void QoSelReleaseCommandInfo(ClientData clientData);
void QoSelLostSelection(ClientData clientData);
void QoSelFreeLostSelection(ClientData clientData);

/* The platform's side: a foreign selection fetched, and the clipboard's contents changed. */
int QoSelGetSelection(Kel_Interp *interp, Qo_Window qowin, Atom selection, Atom target,
                      Qo_GetSelProc *proc, ClientData clientData);
void QoSelUpdateClipboard(Qo_Window qowin, ClipTarget *targetPtr);

#ifdef __cplusplus
}
#endif

#endif /* QO_SELECT_H */
