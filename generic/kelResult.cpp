/* Interpreter results: the string result with its free modes and append buffer, the
 * object result, their conversion into each other, and saving and restoring a result. */
#include "kelInt.h"

#include <cstring>

/* Append buffers larger than this are freed when a result moves elsewhere. */
static const int MAX_KEPT_APPEND_BUFFER = 500;

/* Strings collected on the stack before the list is grown. */
static const int STATIC_LIST_SIZE = 16;

// The first three modes are marker values, not functions to call, so they must be tested before
// ptr is handed to freeProc.
void KelFreeWithMode(char *ptr, Kel_FreeProc *freeProc)
{
    if (freeProc == KEL_STATIC || freeProc == KEL_VOLATILE) {
        return;
    }
    if (freeProc == KEL_DYNAMIC) {
        Kel_Free(ptr);
        return;
    }
    freeProc(ptr);
}

/* Empties the object result: in place when unshared, else by a new object. */
static void ResetObjResult(Interp *iPtr)
{
    Kel_Obj *objResultPtr = iPtr->objResultPtr;
    // A shared object belongs to others as well and must keep its value. The spare takes its place
    // without a new reference or any clearing, so it must already be empty and carry the
    // interpreter's reference.
    if (Kel_IsShared(objResultPtr)) {
        Kel_DecrRefCount(objResultPtr);
        objResultPtr = iPtr->spareResultPtr;
        iPtr->spareResultPtr = NULL;
        if (objResultPtr == NULL) {
            objResultPtr = Kel_NewObj();
            Kel_IncrRefCount(objResultPtr);
        }
        iPtr->objResultPtr = objResultPtr;
        return;
    }
    // kelEmptyStringRep is a shared constant and must not be freed. A NULL bytes means that there
    // is no string form, so it is only replaced.
    if (objResultPtr->bytes != kelEmptyStringRep) {
        if (objResultPtr->bytes != NULL) {
            Kel_Free(objResultPtr->bytes);
        }
        objResultPtr->bytes = kelEmptyStringRep;
        objResultPtr->length = 0;
    }
    if (objResultPtr->typePtr != NULL && objResultPtr->typePtr->freeIntRepProc != NULL) {
        objResultPtr->typePtr->freeIntRepProc(objResultPtr);
    }
    objResultPtr->typePtr = NULL;
}

// The new string is stored first, then the old one is freed, and the object result is emptied
// last. The order matters because string may point into either of them; Kel_GetStringResult, for
// one, passes the object result's own string.
void Kel_SetResult(Kel_Interp *interp, char *string, Kel_FreeProc *freeProc)
{
    Interp *iPtr = (Interp *)interp;
    Kel_FreeProc *oldFreeProc = iPtr->freeProc;
    char *oldResult = iPtr->result;

    if (string == NULL) {
        iPtr->resultSpace[0] = '\0';
        iPtr->result = iPtr->resultSpace;
        iPtr->freeProc = KEL_STATIC;
    } else if (freeProc == KEL_VOLATILE) {
        size_t length = strlen(string);
        // A string of exactly KEL_RESULT_SIZE bytes still goes to resultSpace, which therefore
        // needs one more byte for the terminator.
        if (length > KEL_RESULT_SIZE) {
            iPtr->result = Kel_Alloc((unsigned int)length + 1);
            iPtr->freeProc = KEL_DYNAMIC;
        } else {
            iPtr->result = iPtr->resultSpace;
            iPtr->freeProc = KEL_STATIC;
        }
        /* The string may already lie in resultSpace. */
        memmove(iPtr->result, string, length + 1);
    } else {
        // No copy is made here: the interpreter keeps the caller's pointer and later disposes of
        // it as freeProc says.
        iPtr->result = string;
        iPtr->freeProc = freeProc;
    }

    /* Free the old result unless it is what was just stored. */
    if (oldFreeProc != KEL_STATIC && oldResult != iPtr->result) {
        KelFreeWithMode(oldResult, oldFreeProc);
    }
    ResetObjResult(iPtr);
}

const char *Kel_GetStringResult(Kel_Interp *interp)
{
    Interp *iPtr = (Interp *)interp;
    // An empty string result means that the value, if any, is in the object result. Moving it over
    // empties the object, so the value is held in one place only.
    if (*iPtr->result == '\0') {
        Kel_SetResult(interp, Kel_GetString(iPtr->objResultPtr), KEL_VOLATILE);
    }
    return iPtr->result;
}

void Kel_SetObjResult(Kel_Interp *interp, Kel_Obj *objPtr)
{
    KelSetObjResult((Interp *)interp, objPtr);
}

Kel_Obj *Kel_GetObjResult(Kel_Interp *interp)
{
    Interp *iPtr = (Interp *)interp;
    // The opposite move to Kel_GetStringResult: a non-empty string result wins and is copied into
    // the emptied object. The string is dropped only after the copy, since it is the source.
    if (*iPtr->result != '\0') {
        ResetObjResult(iPtr);
        Kel_Obj *objResultPtr = iPtr->objResultPtr;
        size_t length = strlen(iPtr->result);
        if (length == 0) {
            objResultPtr->bytes = kelEmptyStringRep;
        } else {
            objResultPtr->bytes = Kel_Alloc((unsigned int)length + 1);
            memcpy(objResultPtr->bytes, iPtr->result, length + 1);
        }
        objResultPtr->length = (int)length;
        KelDropStringResult(iPtr);
    }
    return iPtr->objResultPtr;
}

/* Makes the append buffer the result, with room for newSpace more bytes. */
static void SetupAppendBuffer(Interp *iPtr, int newSpace)
{
    // The result lies elsewhere, so the old buffer's contents no longer count: an oversized buffer
    // is let go, and the length is taken from the result itself.
    if (iPtr->result != iPtr->appendResult) {
        if (iPtr->appendAvl > MAX_KEPT_APPEND_BUFFER) {
            Kel_Free(iPtr->appendResult);
            iPtr->appendResult = NULL;
            iPtr->appendAvl = 0;
        }
        iPtr->appendUsed = (int)strlen(iPtr->result);
    } else if (iPtr->result[iPtr->appendUsed] != '\0') {
        /* Someone wrote past appendUsed: find the real end. */
        iPtr->appendUsed = (int)strlen(iPtr->result);
    }

    int totalSpace = newSpace + iPtr->appendUsed;
    // Equality also grows the buffer, because the terminator needs a byte. With 150 bytes used, 60
    // to add and 200 available, 210 is too much and 420 are allocated; totals below 100 get 200.
    if (totalSpace >= iPtr->appendAvl) {
        totalSpace = (totalSpace < 100) ? 200 : 2 * totalSpace;
        char *newBuffer = Kel_Alloc((unsigned int)totalSpace);
        // The copy has to come before the old buffer is freed, as result may be that buffer.
        memcpy(newBuffer, iPtr->result, (size_t)iPtr->appendUsed + 1);
        if (iPtr->appendResult != NULL) {
            Kel_Free(iPtr->appendResult);
        }
        iPtr->appendResult = newBuffer;
        iPtr->appendAvl = totalSpace;
    } else if (iPtr->result != iPtr->appendResult) {
        memcpy(iPtr->appendResult, iPtr->result, (size_t)iPtr->appendUsed + 1);
    }

    // This frees a result that was owned elsewhere, now that its text is copied. The append buffer
    // itself is held as KEL_STATIC, so it is not freed here.
    Kel_FreeResult((Kel_Interp *)iPtr);
    iPtr->result = iPtr->appendResult;
}

void Kel_AppendResult(Kel_Interp *interp, ...)
{
    va_list argList;
    va_start(argList, interp);
    Kel_AppendResultVA(interp, argList);
    va_end(argList);
}

// The argument list is walked once, collecting the pointers and their total length, so that the
// buffer is sized once for all strings. The strings are copied after the old result may have been
// freed, so they must not lie inside it.
void Kel_AppendResultVA(Kel_Interp *interp, va_list argList)
{
    Interp *iPtr = (Interp *)interp;

    /* Appending continues what the object result holds. */
    if (*iPtr->result == '\0') {
        Kel_SetResult(interp, Kel_GetString(iPtr->objResultPtr), KEL_VOLATILE);
    }

    char *staticList[STATIC_LIST_SIZE];
    char **stringList = staticList;
    int listSize = STATIC_LIST_SIZE;
    int numStrings = 0;
    int newSpace = 0;
    for (;;) {
        char *string = va_arg(argList, char *);
        if (string == NULL) {
            break;
        }
        // The list grows by 16 entries at a time: the 17th string moves it from the stack to an
        // allocation of 32. Only allocated lists are freed.
        if (numStrings >= listSize) {
            int newSize = listSize + STATIC_LIST_SIZE;
            char **newList = (char **)Kel_Alloc((unsigned int)(newSize * sizeof(char *)));
            memcpy(newList, stringList, (size_t)numStrings * sizeof(char *));
            if (stringList != staticList) {
                Kel_Free((char *)stringList);
            }
            stringList = newList;
            listSize = newSize;
        }
        newSpace += (int)strlen(string);
        stringList[numStrings++] = string;
    }

    // The buffer is used as it stands only if it already is the result, appendUsed marks its true
    // end and the new text fits with its terminator. The first test also keeps a NULL appendResult
    // from being read.
    if (iPtr->result != iPtr->appendResult || iPtr->appendResult[iPtr->appendUsed] != '\0' ||
        newSpace + iPtr->appendUsed >= iPtr->appendAvl) {
        SetupAppendBuffer(iPtr, newSpace);
    }

    for (int i = 0; i < numStrings; i++) {
        size_t length = strlen(stringList[i]);
        // Each copy brings its terminator along, and the next string overwrites it, so the buffer
        // ends properly after the last one.
        memcpy(iPtr->appendResult + iPtr->appendUsed, stringList[i], length + 1);
        iPtr->appendUsed += (int)length;
    }

    if (stringList != staticList) {
        Kel_Free((char *)stringList);
    }
}

void Kel_AppendElement(Kel_Interp *interp, const char *string)
{
    Interp *iPtr = (Interp *)interp;

    /* Appending continues what the object result holds. */
    if (*iPtr->result == '\0') {
        Kel_SetResult(interp, Kel_GetString(iPtr->objResultPtr), KEL_VOLATILE);
    }

    int flags;
    // The extra byte is for the separating space that may go before the element.
    int size = Kel_ScanElement(string, &flags) + 1;
    if (iPtr->result != iPtr->appendResult || iPtr->appendResult[iPtr->appendUsed] != '\0' ||
        size + iPtr->appendUsed >= iPtr->appendAvl) {
        SetupAppendBuffer(iPtr, size);
    }

    char *dst = iPtr->appendResult + iPtr->appendUsed;
    // The separator depends on what the buffer already ends with, so dst is taken after the setup,
    // which may have moved the buffer.
    if (KelNeedSpace(iPtr->appendResult, dst)) {
        iPtr->appendUsed++;
        *dst = ' ';
        dst++;
    }
    iPtr->appendUsed += Kel_ConvertElement(string, dst, flags);
}

void Kel_ResetResult(Kel_Interp *interp) { KelResetResult((Interp *)interp); }

// Besides emptying both results, this clears the flags that record an error in progress, so the
// next error starts afresh.
void KelResetFullResult(Interp *iPtr)
{
    ResetObjResult(iPtr);
    KelDropStringResult(iPtr);
    iPtr->flags &= ~(ERR_ALREADY_LOGGED | ERR_IN_PROGRESS | ERROR_CODE_SET);
}

// The result pointer is left as it was, perhaps to freed memory, so the caller must set it next,
// as SetupAppendBuffer does.
void Kel_FreeResult(Kel_Interp *interp)
{
    Interp *iPtr = (Interp *)interp;
    if (iPtr->freeProc != KEL_STATIC) {
        KelFreeWithMode(iPtr->result, iPtr->freeProc);
        iPtr->freeProc = KEL_STATIC;
    }
    ResetObjResult(iPtr);
}

/* ---------------------------------------------------------------- saving a result */

void Kel_SaveResult(Kel_Interp *interp, Kel_SavedResult *statePtr)
{
    Interp *iPtr = (Interp *)interp;

    // The interpreter's reference passes to the saved state, and a new empty object takes its
    // place. Each saved state has to be restored or discarded once to give that reference back.
    statePtr->objResultPtr = iPtr->objResultPtr;
    iPtr->objResultPtr = Kel_NewObj();
    Kel_IncrRefCount(iPtr->objResultPtr);

    statePtr->freeProc = iPtr->freeProc;
    // Text in resultSpace must be copied, since the interpreter reuses that array. The state's
    // result then points into the state itself, so the state must stay at the same address until
    // it is restored or discarded.
    if (iPtr->result == iPtr->resultSpace) {
        statePtr->result = statePtr->resultSpace;
        strcpy(statePtr->resultSpace, iPtr->result);
        statePtr->appendResult = NULL;
    } else if (iPtr->result == iPtr->appendResult) {
        // The append buffer changes owner without a copy. Clearing the interpreter's fields keeps
        // later appends from writing to the saved text or freeing it.
        statePtr->appendResult = iPtr->appendResult;
        statePtr->appendAvl = iPtr->appendAvl;
        statePtr->appendUsed = iPtr->appendUsed;
        statePtr->result = statePtr->appendResult;
        iPtr->appendResult = NULL;
        iPtr->appendAvl = 0;
        iPtr->appendUsed = 0;
    } else {
        statePtr->result = iPtr->result;
        statePtr->appendResult = NULL;
    }

    iPtr->result = iPtr->resultSpace;
    iPtr->resultSpace[0] = '\0';
    iPtr->freeProc = KEL_STATIC;
}

void Kel_RestoreResult(Kel_Interp *interp, Kel_SavedResult *statePtr)
{
    Interp *iPtr = (Interp *)interp;

    // The current result is released first, while freeProc still describes it; the saved mode is
    // put in afterwards.
    Kel_ResetResult(interp);
    iPtr->freeProc = statePtr->freeProc;
    if (statePtr->result == statePtr->resultSpace) {
        iPtr->result = iPtr->resultSpace;
        strcpy(iPtr->resultSpace, statePtr->result);
    } else if (statePtr->appendResult != NULL && statePtr->result == statePtr->appendResult) {
        // The interpreter may have acquired another append buffer since the save, and it would
        // leak if the saved one simply replaced it.
        if (iPtr->appendResult != NULL) {
            Kel_Free(iPtr->appendResult);
        }
        iPtr->appendResult = statePtr->appendResult;
        iPtr->appendAvl = statePtr->appendAvl;
        iPtr->appendUsed = statePtr->appendUsed;
        iPtr->result = iPtr->appendResult;
    } else {
        iPtr->result = statePtr->result;
    }

    // The saved object comes back with the reference it already had, so only the current object's
    // count changes.
    Kel_DecrRefCount(iPtr->objResultPtr);
    iPtr->objResultPtr = statePtr->objResultPtr;
}

void Kel_DiscardResult(Kel_SavedResult *statePtr)
{
    Kel_DecrRefCount(statePtr->objResultPtr);

    // The append buffer is freed directly, because its saved mode is KEL_STATIC and
    // KelFreeWithMode would leave it alone. Text in the state's own resultSpace needs no freeing.
    if (statePtr->appendResult != NULL && statePtr->result == statePtr->appendResult) {
        Kel_Free(statePtr->appendResult);
    } else if (statePtr->result != statePtr->resultSpace) {
        KelFreeWithMode(statePtr->result, statePtr->freeProc);
    }
}
