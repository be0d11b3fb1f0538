/* The "bytecode" value type that caches compiled code in a value, the freeing of a ByteCode,
 * and the lookups of its exception ranges and command-location map by instruction address. */
#include "kelCompile.h"

#include <climits>

static void ByteCodeFreeIntRep(Kel_Obj *objPtr);
static void ByteCodeDupIntRep(Kel_Obj *srcPtr, Kel_Obj *copyPtr);
static int ByteCodeSetFromAny(Kel_Interp *interp, Kel_Obj *objPtr);

// The empty slot is the one for rebuilding a string, so a value of this type has to keep its
// string form.
Kel_ObjType kelByteCodeType = {"bytecode", ByteCodeFreeIntRep, ByteCodeDupIntRep, NULL,
                               ByteCodeSetFromAny};

// Gives up this value's hold on the code and destroys it only when no count remains: a refCount of
// 2 drops to 1 and the code lives on for its other holder.
static void ByteCodeFreeIntRep(Kel_Obj *objPtr)
{
    ByteCode *codePtr = (ByteCode *)objPtr->internalRep.otherValuePtr;
    codePtr->refCount--;
    if (codePtr->refCount <= 0) {
        KelCleanupByteCode(codePtr);
    }
    objPtr->typePtr = NULL;
    objPtr->internalRep.otherValuePtr = NULL;
}

/* A duplicate carries only the string form and compiles afresh when run. */
static void ByteCodeDupIntRep(Kel_Obj *, Kel_Obj *) {}

static int ByteCodeSetFromAny(Kel_Interp *interp, Kel_Obj *objPtr)
{
    return KelSetByteCodeFromAny(interp, objPtr, NULL, NULL);
}

// Releases what the code refers to before its own memory. How literals are let go depends on who
// tracks them: precompiled code holds plain references, other code shares them through the
// interpreter's literal table.
void KelCleanupByteCode(ByteCode *codePtr)
{
    Kel_Interp *interp = (Kel_Interp *)codePtr->interpHandle->object;
    int numLitObjects = codePtr->numLiterals;

    if (codePtr->flags & KEL_BYTECODE_PRECOMPILED) {
        for (int i = 0; i < numLitObjects; i++) {
            Kel_Obj *objPtr = codePtr->literals[i];
            if (objPtr != NULL) {
                Kel_DecrRefCount(objPtr);
            }
        }
        codePtr->numLiterals = 0;
    } else if (interp != NULL) {
        /* Once the interpreter is gone its literal table has released every use already. */
        for (int i = 0; i < numLitObjects; i++) {
            Kel_Obj *objPtr = codePtr->literals[i];
            if (objPtr != NULL) {
                KelReleaseLiteral(interp, objPtr);
            }
        }
    }

    for (int i = 0; i < codePtr->numAuxDataItems; i++) {
        AuxData *auxDataPtr = &codePtr->auxData[i];
        if (auxDataPtr->type != NULL && auxDataPtr->type->freeProc != NULL) {
            auxDataPtr->type->freeProc(auxDataPtr->clientData);
        }
    }

    // The handle goes near the end because the interpreter pointer used above was read through it.
    KelHandleRelease(codePtr->interpHandle);
    Kel_Free((char *)codePtr);
}

// Finds the innermost range around an instruction by trying the deepest nesting level first. With
// a level 0 range over offsets 0 to 19 and a level 1 range over 5 to 9, offset 7 gives the inner
// one and 12 the outer. With catchOnly set, other kinds of range are passed over, so an enclosing
// catch can still be found.
ExceptionRange *FindExceptionRangeForPc(const unsigned char *pc, int catchOnly, ByteCode *codePtr)
{
    int numRanges = codePtr->numExceptRanges;
    if (numRanges == 0) {
        return NULL;
    }
    ExceptionRange *rangeArrayPtr = codePtr->exceptRanges;
    long pcOffset = (long)(pc - codePtr->codeStart);

    for (int level = codePtr->maxExceptDepth; level >= 0; level--) {
        for (int i = 0; i < numRanges; i++) {
            ExceptionRange *rangePtr = &rangeArrayPtr[i];
            if (rangePtr->nestingLevel != level) {
                continue;
            }
            long start = rangePtr->codeOffset;
            // The end is exclusive: a range starting at 5 with 5 bytes does not cover offset 10.
            long end = start + rangePtr->numCodeBytes;
            if (start <= pcOffset && pcOffset < end &&
                (!catchOnly || rangePtr->type == CATCH_EXCEPTION_RANGE)) {
                return rangePtr;
            }
        }
    }
    return NULL;
}

/* One value of a command-location stream: a byte, or 0xFF and four bytes. */
static int NextLocValue(const unsigned char **pPtr, int isSigned)
{
    const unsigned char *p = *pPtr;
    // Since 0xFF marks the long form, a signed value of -1 cannot be stored in one byte and needs
    // all five.
    if (*p == 0xFF) {
        *pPtr = p + 5;
        return KelGetInt4AtPtr(p + 1);
    }
    *pPtr = p + 1;
    return isSigned ? KelGetInt1AtPtr(p) : (int)KelGetUInt1AtPtr(p);
}

// Walks four parallel streams to find the innermost command covering the instruction. The result
// points into the full source text and is not terminated at the command's end, so callers need the
// length. When NULL is returned, lengthPtr is left untouched.
const char *GetCommandSourceForPc(const unsigned char *pc, ByteCode *codePtr, int *lengthPtr)
{
    long pcOffset = (long)(pc - codePtr->codeStart);
    if (pcOffset < 0 || pcOffset >= codePtr->numCodeBytes) {
        return NULL;
    }

    const unsigned char *codeDeltaNext = codePtr->codeDeltaStart;
    const unsigned char *codeLengthNext = codePtr->codeLengthStart;
    const unsigned char *srcDeltaNext = codePtr->srcDeltaStart;
    const unsigned char *srcLengthNext = codePtr->srcLengthStart;
    long codeOffset = 0;
    long srcOffset = 0;
    long bestDist = LONG_MAX;
    long bestSrcOffset = -1;
    int bestSrcLength = -1;

    for (int i = 0; i < codePtr->numCommands; i++) {
        codeOffset += NextLocValue(&codeDeltaNext, 0);
        // Code deltas are read as unsigned in their short form and commands are expected in
        // ascending code order, so no later command can cover the instruction.
        if (codeOffset > pcOffset) {
            break;
        }
        int codeLen = NextLocValue(&codeLengthNext, 0);
        long codeEnd = codeOffset + codeLen - 1;
        // Source deltas are signed, so a command may start earlier in the text than the one before
        // it. Both source streams must be read even for commands that do not match, or they would
        // fall out of step.
        srcOffset += NextLocValue(&srcDeltaNext, 1);
        int srcLen = NextLocValue(&srcLengthNext, 0);

        /* Nested commands come after the command that holds them: the later one wins a tie. */
        if (codeOffset <= pcOffset && pcOffset <= codeEnd) {
            long dist = pcOffset - codeOffset;
            // The closest start wins. If one command covers code 0 to 9 and a nested one 4 to 6,
            // offset 5 has distances 5 and then 1, so the nested one is chosen. Offset 8 lies past
            // the nested one and keeps the outer.
            if (dist <= bestDist) {
                bestDist = dist;
                bestSrcOffset = srcOffset;
                bestSrcLength = srcLen;
            }
        }
    }

    if (bestDist == LONG_MAX) {
        return NULL;
    }
    if (lengthPtr != NULL) {
        *lengthPtr = bestSrcLength;
    }
    return codePtr->source + bestSrcOffset;
}
