/* Loading of extension libraries for the load command: the module and its two
 * initialisation procedures, the messages of the loader's failures, and unloading. */
#include "kelOS2Int.h"

#include <os2module.h>

#include <cstring>

namespace {

const char *const kDependent = "this library or a dependent library";

/* The text appended after "couldn't load library ...: " for an OS/2 code, NULL when the
 * code's POSIX message is to be used. */
void AppendLoadError(Kel_Interp *interp, APIRET rc)
{
    const char *first = kDependent;
    const char *second = NULL;
    const char *third = NULL;
    switch (rc) {
    case 2:
    case 3:
        second = " could not be found in library path";
        break;
    case 123:
        second = " has an invalid name";
        break;
    case 127:
        first = "could not find specified procedure";
        break;
    case 180:
        second = " has an invalid segment number";
        break;
    case 182:
        second = " has an invalid ordinal";
        break;
    case 190:
        second = " has an invalid module type";
        break;
    case 191:
        second = " has an invalid executable signature";
        break;
    case 192:
        second = " is marked invalid (link-errors)";
        break;
    case 194:
        second = " has iterated data exceeding 64K";
        break;
    case 195:
        second = " has an invalid minimum allocation size";
        break;
    case 196:
        second = " cannot be dynamically linked to from privilege";
        third = " level 2";
        break;
    case 198:
        second = " has an invalid segment descriptor privilege level";
        third = " - can only have levels 2 and 3";
        break;
    case 199:
        second = " has automatic data segment exceeding 64K";
        break;
    case 206:
        second = " has an invalid name or extension greater than";
        third = " 8.3 characters";
        break;
    case 295:
        first = "the library initialization";
        second = " routine failed";
        break;
    default:
        KelOS2ConvertError(rc);
        Kel_AppendResult(interp, Kel_PosixError(interp), (char *)NULL);
        return;
    }
    Kel_AppendResult(interp, first, second, third, (char *)NULL);
}

/* The procedure of that name, else of "_" and that name, else NULL. */
Kel_PackageInitProc *FindProc(HMODULE hmod, const char *name)
{
    if (name == NULL) {
        return NULL;
    }
    PFN proc = NULL;
    APIRET rc = DosQueryProcAddr(hmod, 0, name, &proc);
    kelOS2LastRc = rc;
    if (rc != NO_ERROR) {
        Kel_DString underscored;
        Kel_DStringInit(&underscored);
        Kel_DStringAppend(&underscored, "_", 1);
        Kel_DStringAppend(&underscored, name, -1);
        rc = DosQueryProcAddr(hmod, 0, Kel_DStringValue(&underscored), &proc);
        kelOS2LastRc = rc;
        Kel_DStringFree(&underscored);
        if (rc != NO_ERROR) {
            return NULL;
        }
    }
    /* The module's export is a procedure of the initialisation type; go through a plain
     * pointer so the cast states that. */
    return reinterpret_cast<Kel_PackageInitProc *>(reinterpret_cast<void *>(proc));
}

} // namespace

extern "C" {

int KelpLoadFile(Kel_Interp *interp, const char *fileName, const char *sym1, const char *sym2,
                 Kel_PackageInitProc **proc1Ptr, Kel_PackageInitProc **proc2Ptr,
                 Kel_LoadHandle *handlePtr)
{
    Kel_DString nativeName;
    const char *native = Kel_UtfToExternalDString(NULL, fileName, -1, &nativeName);
    char failName[256];
    failName[0] = '\0';
    HMODULE hmod = 0;
    APIRET rc = DosLoadModule(failName, sizeof(failName), native, &hmod);
    kelOS2LastRc = rc;
    *handlePtr = (Kel_LoadHandle)hmod;
    if (rc != NO_ERROR) {
        Kel_AppendResult(interp, "couldn't load library \"", native, "\": ", (char *)NULL);
        AppendLoadError(interp, rc);
        Kel_DStringFree(&nativeName);
        return KEL_ERROR;
    }
    Kel_DStringFree(&nativeName);
    *proc1Ptr = FindProc(hmod, sym1);
    *proc2Ptr = FindProc(hmod, sym2);
    return KEL_OK;
}

void KelpUnloadFile(Kel_LoadHandle handle)
{
    kelOS2LastRc = DosFreeModule((HMODULE)handle);
}

int KelGuessPackageName(const char *, Kel_DString *)
{
    return 0;
}

} // extern "C"
