/* The profile registry extension's entry, its only export: Registry_Init binds the
 * interpreter's tables and makes the command registry (also profile and ini). */
#include "kelOS2Reg.h"

#include <initializer_list>

namespace {

/* registry option ?arg arg ...? */
int RegistryObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    // The closing NULL ends the table for Kel_GetIndexFromObj; a new name goes before it.
    static const char *options[] = {"delete", "get",    "keys",    "set",    "type",
                                    "values", "apps",   "appkeys", "appset", NULL};
    // These values, the options table and forms share one order, because the index found in
    // options picks both the form and the switch case.
    enum { DELETE, GET, KEYS, SET, TYPE, VALUES, APPS, APPKEYS, APPSET };
    /* The usage text and the word counts each sub-command takes. */
    static const struct {
        const char *usage;
        // Counts include the command and sub-command words, so "registry get key value" is 4. A 0
        // fills an unused slot and cannot match, since objc is at least 2 here.
        int counts[3];
    } forms[] = {
        {"keyName ?valueName?", {3, 4, 0}},
        {"keyName valueName ?asType?", {4, 5, 0}},
        {"keyName ?pattern?", {3, 4, 0}},
        {"keyName ?valueName data ?type??", {3, 5, 6}},
        {NULL, {0, 0, 0}},
        {"keyName ?pattern?", {3, 4, 0}},
        {"iniFile ?pattern?", {3, 4, 0}},
        {"iniFile\\appName ?pattern?", {3, 4, 0}},
        {"appName ?keyName data ?type??", {3, 5, 6}},
    };
    int index;
    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "option ?arg arg ...?");
        return KEL_ERROR;
    }
    if (Kel_GetIndexFromObj(interp, objv[1], options, "option", 0, &index) != KEL_OK) {
        return KEL_ERROR;
    }
    const int *counts = forms[index].counts;
    if (objc != counts[0] && objc != counts[1] && objc != counts[2]) {
        Kel_WrongNumArgs(interp, 2, objv, forms[index].usage);
        return KEL_ERROR;
    }
    // Omitted trailing words become NULL instead of reading past the end of objv.
    Kel_Obj *arg3 = objc > 3 ? objv[3] : NULL;
    Kel_Obj *arg4 = objc > 4 ? objv[4] : NULL;
    Kel_Obj *arg5 = objc > 5 ? objv[5] : NULL;
    switch (index) {
    case DELETE:
        return KelOS2RegDelete(interp, objv[2], arg3);
    // objv[3] needs no check, as the counts for get demand at least 4 words.
    case GET:
        return KelOS2GetValue(interp, objv[2], objv[3], arg4);
    case KEYS:
        return KelOS2GetKeyNames(interp, objv[2], arg3);
    case SET:
        // The counts 3, 5 and 6 rule out a value name without data: arg3 and arg4 are either both
        // NULL or both set.
        return KelOS2SetKey(interp, objv[2], arg3, arg4, arg5);
    case VALUES:
        /* Without a value name there is nothing to read: the answer is empty. */
        return arg3 == NULL ? KEL_OK : KelOS2GetValue(interp, objv[2], arg3, NULL);
    case APPS:
        return KelOS2GetAppNames(interp, objv[2], arg3);
    case APPKEYS:
        return KelOS2GetAppKeyNames(interp, objv[2], arg3);
    case APPSET:
        return KelOS2SetAppKey(interp, objv[2], arg3, arg4, arg5);
    }
    return KEL_ERROR;
}

} // namespace

extern "C" int Registry_Init(Kel_Interp *interp) {
    // This comes first because the calls below go through the tables it binds; on failure no
    // command is created.
    if (Kel_InitStubs(interp, "8.0", 0) == NULL) {
        return KEL_ERROR;
    }
    // The three names share one procedure and carry no client data, so they behave alike.
    for (const char *name : {"registry", "profile", "ini"}) {
        Kel_CreateObjCommand(interp, name, RegistryObjCmd, NULL, NULL);
    }
    Kel_PkgProvide(interp, "profile", "1.0");
    Kel_PkgProvide(interp, "ini", "1.0");
    return Kel_PkgProvide(interp, "registry", "1.0");
}
