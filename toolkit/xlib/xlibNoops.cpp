/* Xlib calls with no meaning on this platform: each does nothing (or empties its outputs) and
 * gives the fixed result that sends the toolkit down its path for a missing feature. */
#include "qoInt.h"

#include <X11/Xresource.h>

extern "C" {

// Answers these Xlib calls with constants and keeps no state. Apart from XGetWindowProperty, the
// calls leave their output arguments untouched, so a caller must test the result before reading
// them. XWithdrawWindow passes its window on to XUnmapWindow, and QoGetInterpNames clears the
// interpreter's result.
int _XInitImageFuncPtrs(XImage *) { return 0; }
void XSetWMClientMachine(Display *, Window, XTextProperty *) {}
// A zero Status means failure in Xlib, so the text property must not be read afterwards.
Status XStringListToTextProperty(char **, int, XTextProperty *) { return 0; }
int XChangeProperty(Display *, Window, Atom, Atom, int, int, _Xconst unsigned char *, int) {
    return 0;
}
Cursor XCreateGlyphCursor(Display *, Font, Font, unsigned int, unsigned int,
                          XColor _Xconst *, XColor _Xconst *) {
    // A nonzero id tells the caller that a cursor exists; each call gives the same one, and
    // XFreeCursor ignores it.
    return 1;
}
// NULL says that no input context was made; XmbLookupString agrees with this by reporting zero
// bytes.
XIC XCreateIC(XIM, ...) { return NULL; }
Cursor XCreatePixmapCursor(Display *, Pixmap, Pixmap, XColor *, XColor *, unsigned int,
                           unsigned int) {
    return 0;
}
int XDeleteProperty(Display *, Window, Atom) { return 0; }
void XDestroyIC(XIC) {}
// False says that no input method took the event, so the caller goes on handling it.
Bool XFilterEvent(XEvent *, Window) { return 0; }
int XForceScreenSaver(Display *, int) { return 0; }
int XFreeCursor(Display *, Cursor) { return 0; }
Status XGetWindowAttributes(Display *, Window, XWindowAttributes *) { return 0; }
Status XGetWMColormapWindows(Display *, Window, Window **, int *) { return 0; }
Status XIconifyWindow(Display *, Window, int) { return 0; }
XHostAddress *XListHosts(Display *, int *, Bool *) { return NULL; }
Status XLookupColor(Display *, Colormap, _Xconst char *, XColor *, XColor *) { return 0; }
// Returns at once instead of waiting, and leaves the event structure unfilled.
int XNextEvent(Display *, XEvent *) { return 0; }
int XPutBackEvent(Display *, XEvent *) { return 0; }
int XQueryColors(Display *, Colormap, XColor *, int) { return 0; }
Status XQueryTree(Display *, Window, Window *, Window *, Window **, unsigned int *) {
    return 0;
}
int XSelectInput(Display *, Window, long) { return 0; }
Status XSendEvent(Display *, Window, Bool, long, XEvent *) { return 0; }
int XSetCommand(Display *, Window, char **, int) { return 0; }
int XSetIconName(Display *, Window, _Xconst char *) { return 0; }
Bool XTranslateCoordinates(Display *, Window, Window, int, int, int *, int *, Window *) {
    return False;
}
int XWindowEvent(Display *, Window, long, XEvent *) { return 0; }
int XmbLookupString(XIC, XKeyPressedEvent *, char *, int, KeySym *, Status *) { return 0; }

Status XWithdrawWindow(Display *display, Window w, int) {
    // Unmapping is the whole of the withdrawal, and the result is 1, success, whatever
    // XUnmapWindow returns.
    XUnmapWindow(display, w);
    return 1;
}

/* No property is ever found: the outputs are emptied and the result is not Success. */
int XGetWindowProperty(Display *, Window, Atom, long, long, Bool, Atom, Atom *actualTypePtr,
                       int *actualFormatPtr, unsigned long *nitemsPtr,
                       unsigned long *bytesAfterPtr, unsigned char **propPtr) {
    *actualTypePtr = 0;
    *actualFormatPtr = 0;
    *nitemsPtr = 0;
    *bytesAfterPtr = 0;
    *propPtr = NULL;
    // Success is 0 in X. A caller that ignores the result still finds a NULL property with no
    // items, so it has nothing to free.
    return 2;
}

Cursor XCreateFontCursor(Display *, unsigned int) { return 0; }
char *XFetchBuffer(Display *, int *, int) { return 0; }
Status XFetchName(Display *, Window, char **) { return 0; }
// NULL is also Xlib's answer for a window without properties; the count is not written.
Atom *XListProperties(Display *, Window, int *) { return 0; }
int XDrawImageString(Display *, Drawable, GC, int, int, _Xconst char *, int) { return 0; }
int XDrawSegments(Display *, Drawable, GC, XSegment *, int) { return 0; }
int XMapRaised(Display *, Window) { return 0; }
int XPutImage(Display *, Drawable, GC, XImage *, int, int, int, int, unsigned int,
              unsigned int) {
    return 0;
}
int XQueryTextExtents(Display *, XID, _Xconst char *, int, int *, int *, int *,
                      XCharStruct *) {
    return 0;
}
int XReparentWindow(Display *, Window, Window, int, int) { return 0; }
int XRotateBuffers(Display *, int) { return 0; }
int XStoreBuffer(Display *, _Xconst char *, int, int) { return 0; }
int XUndefineCursor(Display *, Window) { return 0; }

/* No other interpreter can be reached: an empty list. */
int QoGetInterpNames(Kel_Interp *interp, Qo_Window) {
    // Drops what an earlier command left, which would otherwise be taken for names.
    Kel_ResetResult(interp);
    return KEL_OK;
}

} // extern "C"
