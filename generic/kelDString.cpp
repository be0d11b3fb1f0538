/* Dynamic strings: growable byte strings with an inline buffer for short texts, list-element
 * appending, and the hand-over of their text to and from the interpreter's string result. */
#include "kelInt.h"

#include <limits.h>
#include <string.h>

namespace {

/* Gives the string a buffer of newAvl bytes, keeping its text. */
void Resize(Kel_DString *dsPtr, long newAvl) {
    if (newAvl > INT_MAX) {
        Kel_Panic("dynamic string of %ld bytes is too large", newAvl);
    }
    if (dsPtr->string == dsPtr->staticSpace) {
        char *newString = Kel_Alloc((unsigned int)newAvl);
        memcpy(newString, dsPtr->string, (size_t)dsPtr->length);
        dsPtr->string = newString;
    } else {
        dsPtr->string = Kel_Realloc(dsPtr->string, (unsigned int)newAvl);
    }
    dsPtr->spaceAvl = (int)newAvl;
}

/* Growth of the appending calls: twice the needed size (just enough near the size limit). */
void MakeRoom(Kel_DString *dsPtr, long needed) {
    if (needed >= dsPtr->spaceAvl) {
        Resize(dsPtr, 2 * needed <= INT_MAX ? 2 * needed : needed + 1);
    }
}

void Reinit(Kel_DString *dsPtr) {
    dsPtr->string = dsPtr->staticSpace;
    dsPtr->length = 0;
    dsPtr->spaceAvl = KEL_DSTRING_STATIC_SIZE;
    dsPtr->staticSpace[0] = '\0';
}

} // namespace

extern "C" {

void Kel_DStringInit(Kel_DString *dsPtr) { Reinit(dsPtr); }

char *Kel_DStringAppend(Kel_DString *dsPtr, const char *string, int length) {
    if (length < 0) {
        length = (int)strlen(string);
    }
    long newSize = (long)dsPtr->length + length;
    MakeRoom(dsPtr, newSize);
    memcpy(dsPtr->string + dsPtr->length, string, (size_t)length);
    dsPtr->length = (int)newSize;
    dsPtr->string[newSize] = '\0';
    return dsPtr->string;
}

char *Kel_DStringAppendElement(Kel_DString *dsPtr, const char *element) {
    int flags;
    long newSize = (long)Kel_ScanElement(element, &flags) + dsPtr->length + 1;
    MakeRoom(dsPtr, newSize);
    char *dst = dsPtr->string + dsPtr->length;
    if (KelNeedSpace(dsPtr->string, dst)) {
        *dst++ = ' ';
        dsPtr->length++;
    }
    dsPtr->length += Kel_ConvertElement(element, dst, flags);
    return dsPtr->string;
}

void Kel_DStringSetLength(Kel_DString *dsPtr, int length) {
    if (length < 0) {
        length = 0;
    }
    if (length >= dsPtr->spaceAvl) {
        long newAvl = 2L * dsPtr->spaceAvl;
        if (newAvl <= length) {
            newAvl = (long)length + 1;
        }
        Resize(dsPtr, newAvl);
    }
    dsPtr->length = length;
    dsPtr->string[length] = '\0';
}

void Kel_DStringStartSublist(Kel_DString *dsPtr) {
    if (KelNeedSpace(dsPtr->string, dsPtr->string + dsPtr->length)) {
        Kel_DStringAppend(dsPtr, " {", -1);
    } else {
        Kel_DStringAppend(dsPtr, "{", -1);
    }
}

void Kel_DStringEndSublist(Kel_DString *dsPtr) { Kel_DStringAppend(dsPtr, "}", -1); }

void Kel_DStringFree(Kel_DString *dsPtr) {
    if (dsPtr->string != dsPtr->staticSpace) {
        Kel_Free(dsPtr->string);
    }
    Reinit(dsPtr);
}

void Kel_DStringResult(Kel_Interp *interp, Kel_DString *dsPtr) {
    Interp *iPtr = (Interp *)interp;
    Kel_ResetResult(interp);
    if (dsPtr->string != dsPtr->staticSpace) {
        iPtr->result = dsPtr->string;
        iPtr->freeProc = KEL_DYNAMIC;
    } else {
        /* Inline text is shorter than the inline buffer, which is no longer than the
         * interpreter's own result buffer. */
        static_assert(KEL_DSTRING_STATIC_SIZE <= KEL_RESULT_SIZE + 1, "result buffer too small");
        iPtr->result = iPtr->resultSpace;
        memcpy(iPtr->resultSpace, dsPtr->string, (size_t)dsPtr->length + 1);
    }
    Reinit(dsPtr);
}

void Kel_DStringGetResult(Kel_Interp *interp, Kel_DString *dsPtr) {
    Interp *iPtr = (Interp *)interp;
    if (dsPtr->string != dsPtr->staticSpace) {
        Kel_Free(dsPtr->string);
    }
    if (*iPtr->result == '\0') {
        Kel_SetResult(interp, Kel_GetString(Kel_GetObjResult(interp)), KEL_VOLATILE);
    }
    int length = (int)strlen(iPtr->result);
    dsPtr->length = length;
    if (iPtr->freeProc == KEL_STATIC || iPtr->freeProc == KEL_VOLATILE) {
        if (length < KEL_DSTRING_STATIC_SIZE) {
            dsPtr->string = dsPtr->staticSpace;
            dsPtr->spaceAvl = KEL_DSTRING_STATIC_SIZE;
        } else {
            dsPtr->string = Kel_Alloc((unsigned int)length + 1);
            dsPtr->spaceAvl = length + 1;
        }
        memcpy(dsPtr->string, iPtr->result, (size_t)length + 1);
    } else if (iPtr->freeProc == KEL_DYNAMIC) {
        /* A block from Kel_Alloc becomes the string's own. A result released by the
         * runtime's free is a block of the runtime's allocator, not of Kel_Alloc: it is
         * copied and released like any other. */
        dsPtr->string = iPtr->result;
        dsPtr->spaceAvl = length + 1;
    } else {
        dsPtr->string = Kel_Alloc((unsigned int)length + 1);
        dsPtr->spaceAvl = length + 1;
        memcpy(dsPtr->string, iPtr->result, (size_t)length + 1);
        (*iPtr->freeProc)(iPtr->result);
    }
    iPtr->freeProc = KEL_STATIC;
    iPtr->result = iPtr->resultSpace;
    iPtr->resultSpace[0] = '\0';
}

} // extern "C"
