/* The script commands that read and write variables: set, unset, append and lappend.
 * Errors come from the variable layer with its messages. */
#include "kelInt.h"

#include <climits>
#include <cstring>

int Kel_SetObjCmd(ClientData /*clientData*/, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    Kel_Obj *varValuePtr;
    if (objc == 2) {
        varValuePtr = Kel_ObjGetVar2(interp, objv[1], NULL, KEL_LEAVE_ERR_MSG);
    } else if (objc == 3) {
        varValuePtr = Kel_ObjSetVar2(interp, objv[1], NULL, objv[2], KEL_LEAVE_ERR_MSG);
    } else {
        Kel_WrongNumArgs(interp, 1, objv, "varName ?newValue?");
        return KEL_ERROR;
    }
    if (varValuePtr == NULL) {
        return KEL_ERROR;
    }
    Kel_SetObjResult(interp, varValuePtr);
    return KEL_OK;
}

int Kel_UnsetObjCmd(ClientData /*clientData*/, Kel_Interp *interp, int objc,
                    Kel_Obj *const objv[])
{
    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "varName ?varName ...?");
        return KEL_ERROR;
    }
    for (int i = 1; i < objc; i++) {
        if (Kel_UnsetVar2(interp, Kel_GetString(objv[i]), NULL, KEL_LEAVE_ERR_MSG) != KEL_OK) {
            return KEL_ERROR;
        }
    }
    return KEL_OK;
}

int Kel_AppendObjCmd(ClientData /*clientData*/, Kel_Interp *interp, int objc,
                     Kel_Obj *const objv[])
{
    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "varName ?value value ...?");
        return KEL_ERROR;
    }
    Kel_Obj *varValuePtr;
    if (objc == 2) {
        varValuePtr = Kel_ObjGetVar2(interp, objv[1], NULL, KEL_LEAVE_ERR_MSG);
        if (varValuePtr == NULL) {
            return KEL_ERROR;
        }
    } else {
        /* A plain variable found before takes all the values at once. */
        varValuePtr = KelAppendToKeptScalar(interp, objv[1], objc - 2, objv + 2);
        for (int i = (varValuePtr != NULL) ? objc : 2; i < objc; i++) {
            varValuePtr = Kel_ObjSetVar2(interp, objv[1], NULL, objv[i],
                                         KEL_APPEND_VALUE | KEL_LEAVE_ERR_MSG);
            if (varValuePtr == NULL) {
                return KEL_ERROR;
            }
        }
    }
    Kel_SetObjResult(interp, varValuePtr);
    return KEL_OK;
}

/* Appends values to a list value in place; the element array grows to twice the count
 * it must hold when it is too small. */
static void AppendToListRep(Kel_Obj *listPtr, int objc, Kel_Obj *const objv[])
{
    ListRep *listRepPtr = KEL_LIST_REP(listPtr);
    long long required = (long long)listRepPtr->elemCount + objc;
    if (required > listRepPtr->maxElemCount) {
        long long newMax = 2 * required;
        long long limit = (long long)(UINT_MAX / sizeof(Kel_Obj *));
        if (required > INT_MAX || required > limit) {
            Kel_Panic("max length of a list (%d elements) exceeded",
                      (int)(UINT_MAX / sizeof(Kel_Obj *)));
        }
        if (newMax > INT_MAX || newMax > limit) {
            newMax = required;
        }
        Kel_Obj **newElements =
            (Kel_Obj **)Kel_Alloc((unsigned int)(newMax * (long long)sizeof(Kel_Obj *)));
        if (listRepPtr->elemCount > 0) {
            memcpy(newElements, listRepPtr->elements,
                   (size_t)listRepPtr->elemCount * sizeof(Kel_Obj *));
        }
        Kel_Free((char *)listRepPtr->elements);
        listRepPtr->elements = newElements;
        listRepPtr->maxElemCount = (int)newMax;
    }
    for (int i = 0; i < objc; i++) {
        listRepPtr->elements[listRepPtr->elemCount++] = objv[i];
        Kel_IncrRefCount(objv[i]);
    }
    Kel_InvalidateStringRep(listPtr);
}

int Kel_LappendObjCmd(ClientData /*clientData*/, Kel_Interp *interp, int objc,
                      Kel_Obj *const objv[])
{
    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "varName ?value value ...?");
        return KEL_ERROR;
    }

    if (objc == 2) {
        Kel_Obj *newValuePtr = Kel_ObjGetVar2(interp, objv[1], NULL, 0);
        if (newValuePtr == NULL) {
            /* The variable does not exist: it becomes an empty value. */
            Kel_Obj *varValuePtr = Kel_NewObj();
            Kel_IncrRefCount(varValuePtr);
            newValuePtr = Kel_ObjSetVar2(interp, objv[1], NULL, varValuePtr, KEL_LEAVE_ERR_MSG);
            if (newValuePtr == NULL) {
                Kel_DecrRefCount(varValuePtr);
                return KEL_ERROR;
            }
            /* Hold the stored value while the reference of this command goes. */
            Kel_IncrRefCount(newValuePtr);
            Kel_DecrRefCount(varValuePtr);
            Kel_SetObjResult(interp, newValuePtr);
            Kel_DecrRefCount(newValuePtr);
            return KEL_OK;
        }
        Kel_SetObjResult(interp, newValuePtr);
        return KEL_OK;
    }

    /* A value of our own to change: a new one, the variable's unshared one, or a copy. */
    Kel_Obj *varValuePtr = Kel_ObjGetVar2(interp, objv[1], NULL, 0);
    if (varValuePtr == NULL) {
        varValuePtr = Kel_NewObj();
    } else if (Kel_IsShared(varValuePtr)) {
        varValuePtr = Kel_DuplicateObj(varValuePtr);
    }
    /* While this command runs it holds its own reference on the value. */
    Kel_IncrRefCount(varValuePtr);

    int numElems;
    Kel_Obj **elemPtrs;
    if (Kel_ListObjGetElements(interp, varValuePtr, &numElems, &elemPtrs) != KEL_OK) {
        Kel_DecrRefCount(varValuePtr);
        return KEL_ERROR;
    }
    AppendToListRep(varValuePtr, objc - 2, objv + 2);

    Kel_Obj *newValuePtr = Kel_ObjSetVar2(interp, objv[1], NULL, varValuePtr, KEL_LEAVE_ERR_MSG);
    if (newValuePtr == NULL) {
        Kel_DecrRefCount(varValuePtr);
        return KEL_ERROR;
    }
    Kel_IncrRefCount(newValuePtr);
    Kel_DecrRefCount(varValuePtr);
    Kel_SetObjResult(interp, newValuePtr);
    Kel_DecrRefCount(newValuePtr);
    return KEL_OK;
}
