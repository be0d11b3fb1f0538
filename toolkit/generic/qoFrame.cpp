/* The main window's frame until the frame widget is built: class, screen, a 200x200 request
 * and a map at idle time. */
#include "qoInt.h"

#include <cstring>

namespace {

void MapFrame(ClientData clientData) {
    Qo_Window qowin = (Qo_Window)clientData;
    if (!(((QoWindow *)qowin)->flags & QO_ALREADY_DEAD)) {
        Qo_MapWindow(qowin);
    }
    Kel_Release(clientData);
}

} // namespace

extern "C" int QoCreateFrame(ClientData, Kel_Interp *interp, int argc, const char **argv,
                             int toplevel, const char *appName) {
    if (appName == NULL || !toplevel || argc < 2 || strcmp(argv[1], ".") != 0) {
        Kel_SetResult(interp, (char *)"frame widgets are not available", KEL_STATIC);
        return KEL_ERROR;
    }
    const char *className = NULL;
    const char *screenName = NULL;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "-class") == 0) {
            className = argv[i + 1];
        } else if (strcmp(argv[i], "-screen") == 0) {
            screenName = argv[i + 1];
        }
    }
    Qo_Window qowin = QoCreateMainWindow(interp, screenName, appName);
    if (qowin == NULL) {
        return KEL_ERROR;
    }
    Qo_SetClass(qowin, className != NULL ? className : "Frame");
    Qo_GeometryRequest(qowin, 200, 200);
    Kel_SetResult(interp, Qo_PathName(qowin), KEL_VOLATILE);
    Kel_Preserve((ClientData)qowin);
    Kel_DoWhenIdle(MapFrame, (ClientData)qowin);
    return KEL_OK;
}
