/* Interpreter paths: resolving a list of slave names from an interpreter, the master of an
 * interpreter, and the path from an interpreter down to one of its descendants. */
#include "kelSlave.h"

extern "C" {

// Walks the tree of interpreters in both directions. Going down, each name in a path list is
// looked up in the current interpreter's slave table, and the interpreter found is the next one
// searched; an empty list therefore yields the starting interpreter's own record. Going up,
// masterInterp links are followed until the asking interpreter is met. A path given as a C string
// is wrapped in a temporary object and takes the same descent.
Slave *KelResolveSlavePath(Kel_Interp *interp, Kel_Obj *pathPtr)
{
    int objc;
    Kel_Obj **objv;
    if (Kel_ListObjGetElements(interp, pathPtr, &objc, &objv) != KEL_OK) {
        return NULL;
    }
    InterpInfo *infoPtr = KelGetInterpInfo(interp);
    for (int i = 0; i < objc; i++) {
        Kel_HashEntry *hPtr =
            Kel_FindHashEntry(&infoPtr->master.slaveTable, Kel_GetString(objv[i]));
        Slave *slavePtr = (hPtr != NULL) ? (Slave *)Kel_GetHashValue(hPtr) : NULL;
        // An entry whose slaveInterp is NULL counts as not found. The message quotes the whole
        // path, not the name that failed.
        if (slavePtr == NULL || slavePtr->slaveInterp == NULL) {
            Kel_AppendResult(interp, "could not find interpreter \"", Kel_GetString(pathPtr), "\"",
                             (char *)NULL);
            return NULL;
        }
        infoPtr = KelGetInterpInfo(slavePtr->slaveInterp);
    }
    return &infoPtr->slave;
}

Kel_Interp *KelGetSlaveFromObj(Kel_Interp *interp, Kel_Obj *pathPtr)
{
    Slave *slavePtr = KelResolveSlavePath(interp, pathPtr);
    return (slavePtr != NULL) ? slavePtr->slaveInterp : NULL;
}

Kel_Interp *Kel_GetSlave(Kel_Interp *interp, const char *slavePath)
{
    Kel_Obj *pathPtr = Kel_NewStringObj(slavePath, -1);
    Kel_IncrRefCount(pathPtr);
    Kel_Interp *slaveInterp = KelGetSlaveFromObj(interp, pathPtr);
    Kel_DecrRefCount(pathPtr);
    return slaveInterp;
}

Kel_Interp *Kel_GetMaster(Kel_Interp *interp)
{
    if (interp == NULL) {
        return NULL;
    }
    return KelGetInterpInfo(interp)->slave.masterInterp;
}

// Recurses up to askingInterp first and appends names on the way back, so for a path a, b, c the
// result gains a, then b, then c. Failures return before anything is appended.
int Kel_GetInterpPath(Kel_Interp *askingInterp, Kel_Interp *slaveInterp)
{
    if (askingInterp == slaveInterp) {
        return KEL_OK;
    }
    if (slaveInterp == NULL) {
        return KEL_ERROR;
    }
    Slave *slavePtr = &KelGetInterpInfo(slaveInterp)->slave;
    if (slavePtr->masterInterp == NULL || slavePtr->slaveEntryPtr == NULL) {
        return KEL_ERROR;
    }
    if (Kel_GetInterpPath(askingInterp, slavePtr->masterInterp) != KEL_OK) {
        return KEL_ERROR;
    }
    Kel_HashTable *tablePtr = &KelGetInterpInfo(slavePtr->masterInterp)->master.slaveTable;
    Kel_AppendElement(askingInterp,
                      (const char *)Kel_GetHashKey(tablePtr, slavePtr->slaveEntryPtr));
    return KEL_OK;
}

} // extern "C"
