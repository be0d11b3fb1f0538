/* Test extension that does not link the interpreter library: every call it makes goes through
 * the function tables bound by Kel_InitStubs (public, internal and both platform tables). */
#include "kel.h"
#include "kelInt.h"
#include "kelOS2.h"
#include "kelOS2Int.h"

namespace {

/* stubext sum ?int ...?, stubext looksint text, stubext platform, stubext usepm */
int StubextObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    static const char *options[] = {"sum", "looksint", "platform", "usepm", NULL};
    enum { SUM, LOOKSINT, PLATFORM, USEPM };
    int index;
    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "option ?arg ...?");
        return KEL_ERROR;
    }
    if (Kel_GetIndexFromObj(interp, objv[1], options, "option", 0, &index) != KEL_OK) {
        return KEL_ERROR;
    }
    switch (index) {
    case SUM: {
        int total = 0;
        for (int i = 2; i < objc; i++) {
            int value;
            if (Kel_GetIntFromObj(interp, objv[i], &value) != KEL_OK) {
                return KEL_ERROR;
            }
            total += value;
        }
        Kel_SetObjResult(interp, Kel_NewIntObj(total));
        return KEL_OK;
    }
    case LOOKSINT: {
        if (objc != 3) {
            Kel_WrongNumArgs(interp, 2, objv, "text");
            return KEL_ERROR;
        }
        int length;
        const char *text = Kel_GetStringFromObj(objv[2], &length);
        Kel_SetObjResult(interp, Kel_NewBooleanObj(KelLooksLikeInt(text, length)));
        return KEL_OK;
    }
    case PLATFORM:
        Kel_SetObjResult(interp, Kel_NewIntObj(*KelOS2GetPlatform()));
        return KEL_OK;
    case USEPM:
        Kel_SetObjResult(interp, Kel_NewIntObj(KelOS2GetUsePm()));
        return KEL_OK;
    }
    return KEL_OK;
}

} // namespace

extern "C" int Stubext_Init(Kel_Interp *interp) {
    if (Kel_InitStubs(interp, "8.3", 1) == NULL) {
        return KEL_ERROR;
    }
    Kel_CreateObjCommand(interp, "stubext", StubextObjCmd, NULL, NULL);
    return Kel_PkgProvide(interp, "Stubext", "1.0");
}
