/* Incrementing variables: the named form and the two forms for compiled locals, each
 * reading the integer value, adding with 32-bit wrap-around and writing it back. */
#include "kelInt.h"

/* Adds to a value just read; returns the value to write (unshared) or NULL with the parse
 * error in the result. *createdPtr tells whether a copy was made. */
static Kel_Obj *AddToValue(Kel_Interp *interp, Kel_Obj *varValuePtr, long incrAmount,
                           bool *createdPtr)
{
    *createdPtr = false;
    if (Kel_IsShared(varValuePtr)) {
        varValuePtr = Kel_DuplicateObj(varValuePtr);
        *createdPtr = true;
    }
    long i;
    if (Kel_GetLongFromObj(interp, varValuePtr, &i) != KEL_OK) {
        if (*createdPtr) {
            Kel_IncrRefCount(varValuePtr);
            Kel_DecrRefCount(varValuePtr);
        }
        return NULL;
    }
    Kel_SetLongObj(varValuePtr, KelWrap32(i + incrAmount));
    return varValuePtr;
}

/* Reads the value, adds to it and writes the sum back through the given calls; a made copy is
 * held around the write. */
template <typename Read, typename Write>
static Kel_Obj *Increment(Kel_Interp *interp, long incrAmount, Read read, Write write)
{
    Kel_Obj *varValuePtr = read();
    if (varValuePtr == NULL) {
        Kel_AddErrorInfo(interp, "\n    (reading value of variable to increment)");
        return NULL;
    }
    bool created;
    Kel_Obj *newValuePtr = AddToValue(interp, varValuePtr, incrAmount, &created);
    if (newValuePtr == NULL) {
        return NULL;
    }
    if (created) {
        Kel_IncrRefCount(newValuePtr);
    }
    Kel_Obj *resultPtr = write(newValuePtr);
    if (created) {
        Kel_DecrRefCount(newValuePtr);
    }
    return resultPtr;
}

Kel_Obj *KelIncrVar2(Kel_Interp *interp, Kel_Obj *part1Ptr, Kel_Obj *part2Ptr, long incrAmount,
                     int flags)
{
    return Increment(
        interp, incrAmount, [&] { return Kel_ObjGetVar2(interp, part1Ptr, part2Ptr, flags); },
        [&](Kel_Obj *valuePtr) {
            return Kel_ObjSetVar2(interp, part1Ptr, part2Ptr, valuePtr, flags);
        });
}

Kel_Obj *KelIncrIndexedScalar(Kel_Interp *interp, int localIndex, long incrAmount)
{
    return Increment(
        interp, incrAmount, [&] { return KelGetIndexedScalar(interp, localIndex, 1); },
        [&](Kel_Obj *valuePtr) { return KelSetIndexedScalar(interp, localIndex, valuePtr, 1); });
}

Kel_Obj *KelIncrElementOfIndexedArray(Kel_Interp *interp, int localIndex, Kel_Obj *elemPtr,
                                      long incrAmount)
{
    return Increment(
        interp, incrAmount,
        [&] { return KelGetElementOfIndexedArray(interp, localIndex, elemPtr, 1); },
        [&](Kel_Obj *valuePtr) {
            return KelSetElementOfIndexedArray(interp, localIndex, elemPtr, valuePtr, 1);
        });
}
