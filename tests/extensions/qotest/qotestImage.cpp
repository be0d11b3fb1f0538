/* The image part of the toolkit's test harness: the command qoimage, which uses images the way
 * widgets do (logging each change callback) and draws them into windows. */
#include "qo.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

// Ties one Qo_GetImage call to the script that made it. The record is the client data of the
// change callback, so it must stay at one address and outlive the image it holds. The two use
// options create it, Changed appends to its log, the other options reach it through its id, and
// free gives back the image before deleting the record. A NULL image in a registered use means the
// image was already let go, which size, redraw and free each check for.
struct Use {
    Qo_Image image;
    Qo_Window qowin;
    std::string log;
    bool dropOnChange; /* lets the image go in its first change callback */
};

std::map<int, Use *> uses;
int nextUse = 0;

// Appends one braced group of six numbers per call, with a space between groups, so the log reads
// as a list of lists, such as {0 0 8 8 16 16} {4 4 2 2 16 16}. Six ints of up to 11 characters
// with their spaces, braces, separator and final NUL need 75 bytes, which buf can hold.
void Changed(ClientData clientData, int x, int y, int width, int height, int imageWidth,
             int imageHeight) {
    Use *usePtr = (Use *)clientData;
    char buf[100];
    snprintf(buf, sizeof(buf), "%s{%d %d %d %d %d %d}", usePtr->log.empty() ? "" : " ", x, y,
             width, height, imageWidth, imageHeight);
    usePtr->log += buf;
    if (usePtr->dropOnChange && usePtr->image != NULL) {
        Qo_Image image = usePtr->image;
        // Cleared before the free, so that a callback arriving during Qo_FreeImage finds no image
        // and cannot free it again.
        usePtr->image = NULL;
        Qo_FreeImage(image);
    }
}

Use *FindUse(Kel_Interp *interp, Kel_Obj *objPtr) {
    int id;
    if (Kel_GetIntFromObj(interp, objPtr, &id) != KEL_OK) {
        return NULL;
    }
    auto it = uses.find(id);
    if (it == uses.end()) {
        Kel_AppendResult(interp, "no image use ", Kel_GetString(objPtr), (char *)NULL);
        return NULL;
    }
    return it->second;
}

/* qoimage use path name | usedrop path name | log id | size id | redraw id ix iy w h dx dy |
 * free id. A use made with usedrop lets its image go when it is first told of a change. */
int QoimageObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    static const char *options[] = {"use", "log", "size", "redraw", "free", "usedrop", NULL};
    enum { USE, LOG, SIZE, REDRAW, FREE, USEDROP };
    int index;
    if (objc < 3) {
        Kel_WrongNumArgs(interp, 1, objv, "option arg ?arg ...?");
        return KEL_ERROR;
    }
    if (Kel_GetIndexFromObj(interp, objv[1], options, "option", 0, &index) != KEL_OK) {
        return KEL_ERROR;
    }
    if (index == USE || index == USEDROP) {
        if (objc != 4) {
            Kel_WrongNumArgs(interp, 2, objv, "path name");
            return KEL_ERROR;
        }
        Qo_Window qowin = Qo_NameToWindow(interp, Kel_GetString(objv[2]), Qo_MainWindow(interp));
        if (qowin == NULL) {
            return KEL_ERROR;
        }
        Use *usePtr = new Use;
        usePtr->qowin = qowin;
        // The record is handed to Qo_GetImage below, so its fields are set first. dropOnChange is
        // turned on only once the image pointer is stored.
        usePtr->image = NULL;
        usePtr->dropOnChange = false;
        usePtr->image = Qo_GetImage(interp, qowin, Kel_GetString(objv[3]), Changed, usePtr);
        if (usePtr->image == NULL) {
            delete usePtr;
            return KEL_ERROR;
        }
        usePtr->dropOnChange = index == USEDROP;
        // Ids start at 1 and count up; a failed use takes none.
        uses[++nextUse] = usePtr;
        Kel_SetObjResult(interp, Kel_NewIntObj(nextUse));
        return KEL_OK;
    }
    Use *usePtr = FindUse(interp, objv[2]);
    if (usePtr == NULL) {
        return KEL_ERROR;
    }
    switch (index) {
    case LOG:
        Kel_SetObjResult(interp, Kel_NewStringObj(usePtr->log.c_str(), -1));
        // Emptied after the result is built, so each log call reports only the changes since the
        // one before.
        usePtr->log.clear();
        return KEL_OK;
    case SIZE: {
        if (usePtr->image == NULL) {
            return KEL_OK;
        }
        int width, height;
        Qo_SizeOfImage(usePtr->image, &width, &height);
        char buf[40];
        snprintf(buf, sizeof(buf), "%d %d", width, height);
        Kel_SetResult(interp, buf, KEL_VOLATILE);
        return KEL_OK;
    }
    case REDRAW: {
        if (objc != 9) {
            Kel_WrongNumArgs(interp, 2, objv, "id imageX imageY width height drawableX drawableY");
            return KEL_ERROR;
        }
        // The numbers are read before the image is checked, so a bad one is an error even when the
        // image has been dropped.
        int v[6];
        for (int i = 0; i < 6; i++) {
            if (Kel_GetIntFromObj(interp, objv[3 + i], &v[i]) != KEL_OK) {
                return KEL_ERROR;
            }
        }
        if (usePtr->image == NULL) {
            return KEL_OK;
        }
        // The window has to be made first, since its id is what the image is drawn into.
        Qo_MakeWindowExist(usePtr->qowin);
        Qo_RedrawImage(usePtr->image, v[0], v[1], v[2], v[3], Qo_WindowId(usePtr->qowin), v[4],
                       v[5]);
        return KEL_OK;
    }
    case FREE:
        if (usePtr->image != NULL) {
            Qo_FreeImage(usePtr->image);
        }
        uses.erase(uses.find(atoi(Kel_GetString(objv[2]))));
        delete usePtr;
        return KEL_OK;
    }
    return KEL_OK;
}

} // namespace

void QotestImageInit(Kel_Interp *interp) {
    Kel_CreateObjCommand(interp, "qoimage", QoimageObjCmd, NULL, NULL);
}
