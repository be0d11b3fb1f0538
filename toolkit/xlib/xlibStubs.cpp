/* Xlib requests that do little or nothing on this platform beyond counting a request: the
 * root window, error-handler installation, window attribute requests and atoms. */
#include "qoInt.h"

#include <X11/Xatom.h>

namespace {

XErrorHandler errorHandler = NULL;
unsigned long nextAtom = XA_LAST_PREDEFINED + 1;

} // namespace

extern "C" {

Window XRootWindow(Display *display, int screenNumber) {
    return ScreenOfDisplay(display, screenNumber)->root;
}

XErrorHandler XSetErrorHandler(XErrorHandler handler) {
    XErrorHandler previous = errorHandler;
    errorHandler = handler;
    return previous;
}

int XSetWindowBackground(Display *display, Window, unsigned long) {
    QoNextRequest(display);
    return 0;
}

int XSetWindowBackgroundPixmap(Display *display, Window, Pixmap) {
    QoNextRequest(display);
    return 0;
}

int XSetWindowBorder(Display *display, Window, unsigned long) {
    QoNextRequest(display);
    return 0;
}

int XSetWindowBorderPixmap(Display *display, Window, Pixmap) {
    QoNextRequest(display);
    return 0;
}

int XSetWindowBorderWidth(Display *display, Window, unsigned int) {
    QoNextRequest(display);
    return 0;
}

int XSetWindowColormap(Display *display, Window, Colormap) {
    QoNextRequest(display);
    return 0;
}

int XRefreshKeyboardMapping(XMappingEvent *) { return 0; }

/* Every call gives a new number; names are not remembered (the toolkit caches them). */
Atom XInternAtom(Display *display, _Xconst char *, Bool) {
    QoNextRequest(display);
    return (Atom)nextAtom++;
}

char *XGetAtomName(Display *display, Atom) {
    QoNextRequest(display);
    return NULL;
}

} // extern "C"
