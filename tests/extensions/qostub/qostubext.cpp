/* Test extension that links neither the interpreter nor the toolkit library: every toolkit
 * call it makes goes through one of the five tables that Qo_InitStubs binds. */
#include "qoInt.h"

#include <cstdio>

namespace {

Qo_Window Window(Kel_Interp *interp, Kel_Obj *pathObj) {
    return Qo_NameToWindow(interp, Kel_GetString(pathObj), Qo_MainWindow(interp));
}

void SetPath(Kel_Interp *interp, Qo_Window qowin) {
    Kel_SetResult(interp, qowin != NULL ? Qo_PathName(qowin) : (char *)"", KEL_VOLATILE);
}

/* qostubext public|platform|internal|intplat|xlib path */
int QostubextObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    static const char *tables[] = {"public", "platform", "internal", "intplat", "xlib", NULL};
    enum { PUBLIC, PLATFORM, INTERNAL, INTPLAT, XLIB };
    int index;
    if (objc != 3) {
        Kel_WrongNumArgs(interp, 1, objv, "table path");
        return KEL_ERROR;
    }
    if (Kel_GetIndexFromObj(interp, objv[1], tables, "table", 0, &index) != KEL_OK) {
        return KEL_ERROR;
    }
    Qo_Window qowin = Window(interp, objv[2]);
    if (qowin == NULL) {
        return KEL_ERROR;
    }
    char buf[64];
    switch (index) {
    case PUBLIC: /* the window's parent, found again by its name */
        SetPath(interp, Qo_Parent(qowin) != NULL
                            ? Qo_NameToWindow(interp, Qo_PathName(Qo_Parent(qowin)), qowin)
                            : NULL);
        break;
    case PLATFORM: /* the window found again from its PM window */
        Qo_MakeWindowExist(qowin);
        SetPath(interp, Qo_HWNDToWindow(Qo_GetHWND(Qo_WindowId(qowin))));
        break;
    case INTERNAL: /* the application's focus window */
        SetPath(interp, (Qo_Window)QoGetFocusWin((QoWindow *)qowin));
        break;
    case INTPLAT: /* the window id as winfo id prints it */
        Qo_MakeWindowExist(qowin);
        QopPrintWindowId(buf, Qo_WindowId(qowin));
        Kel_SetResult(interp, buf, KEL_VOLATILE);
        break;
    case XLIB: { /* the pointer position */
        ::Window root, child;
        int rootX, rootY, x, y;
        unsigned int state;
        XQueryPointer(Qo_Display(qowin), Qo_WindowId(qowin), &root, &child, &rootX, &rootY, &x,
                      &y, &state);
        snprintf(buf, sizeof(buf), "%d %d", rootX, rootY);
        Kel_SetResult(interp, buf, KEL_VOLATILE);
        break;
    }
    }
    return KEL_OK;
}

} // namespace

extern "C" int Qostubext_Init(Kel_Interp *interp) {
    if (Kel_InitStubs(interp, "8.3", 0) == NULL || Qo_InitStubs(interp, "8.3", 0) == NULL) {
        return KEL_ERROR;
    }
    Kel_CreateObjCommand(interp, "qostubext", QostubextObjCmd, NULL, NULL);
    return Kel_PkgProvide(interp, "Qostubext", "1.0");
}
