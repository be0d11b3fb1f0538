/* The "procbody" value type: a value with an empty string form that carries an already built
 * procedure, so that proc can take a precompiled body. */
#include "kelInt.h"

static void ProcBodyDup(Kel_Obj *srcPtr, Kel_Obj *dupPtr);
static void ProcBodyFree(Kel_Obj *objPtr);
static int ProcBodySetFromAny(Kel_Interp *interp, Kel_Obj *objPtr);
static void ProcBodyUpdateString(Kel_Obj *objPtr);

Kel_ObjType kelProcBodyType = {
    "procbody",
    ProcBodyFree,
    ProcBodyDup,
    ProcBodyUpdateString,
    ProcBodySetFromAny,
};

Kel_Obj *KelNewProcBodyObj(Proc *procPtr)
{
    if (procPtr == NULL) {
        return NULL;
    }
    Kel_Obj *objPtr = Kel_NewStringObj("", 0);
    objPtr->typePtr = &kelProcBodyType;
    objPtr->internalRep.otherValuePtr = (void *)procPtr;
    procPtr->refCount++;
    return objPtr;
}

static void ProcBodyDup(Kel_Obj *srcPtr, Kel_Obj *dupPtr)
{
    Proc *procPtr = (Proc *)srcPtr->internalRep.otherValuePtr;
    dupPtr->typePtr = &kelProcBodyType;
    dupPtr->internalRep.otherValuePtr = (void *)procPtr;
    procPtr->refCount++;
}

static void ProcBodyFree(Kel_Obj *objPtr)
{
    Proc *procPtr = (Proc *)objPtr->internalRep.otherValuePtr;
    procPtr->refCount--;
    if (procPtr->refCount <= 0) {
        KelProcCleanupProc(procPtr);
    }
}

static int ProcBodySetFromAny(Kel_Interp *, Kel_Obj *)
{
    Kel_Panic("called ProcBodySetFromAny");
    return KEL_ERROR;
}

static void ProcBodyUpdateString(Kel_Obj *objPtr)
{
    Kel_Panic("called ProcBodyUpdateString");
    /* Reached only when the panic procedure returns: leave a valid, empty string form. */
    objPtr->bytes = kelEmptyStringRep;
    objPtr->length = 0;
}
