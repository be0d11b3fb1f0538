/* The records of one compilation: the compile environment with its growing arrays, the
 * command-location map, exception ranges, aux data items and forward jumps with their widening. */
#include "kelCompile.h"

#include <cstring>

// Sets up, grows and releases the arrays that bytecode and its side records collect in during a
// compilation. They begin in fixed spaces belonging to the CompileEnv; one that fills up here is
// replaced by a heap block of twice the size, and a malloced flag tells which kind is in use.
// Entries are handed out as indexes, since growth moves them. A forward jump is emitted in its
// short form together with the command and exception-range counts of that moment. Once the target
// is known, the fixup patches the jump, or widens it and shifts the code, commands and ranges that
// follow.
void KelInitCompileEnv(Kel_Interp *interp, CompileEnv *envPtr, const char *string, int numBytes)
{
    Interp *iPtr = (Interp *)interp;

    envPtr->interp = interp;
    envPtr->source = string;
    envPtr->numSrcBytes = numBytes;
    envPtr->procPtr = iPtr->compiledProcPtr;
    envPtr->numCommands = 0;
    envPtr->exceptDepth = 0;
    envPtr->maxExceptDepth = 0;
    envPtr->maxStackDepth = 0;
    KelInitLiteralTable(&envPtr->localLitTable);
    envPtr->exprIsJustVarRef = 0;
    envPtr->exprIsComparison = 0;

    envPtr->codeStart = envPtr->staticCodeSpace;
    envPtr->codeNext = envPtr->codeStart;
    envPtr->codeEnd = envPtr->codeStart + COMPILEENV_INIT_CODE_BYTES;
    envPtr->codeMalloced = 0;

    envPtr->literals = envPtr->staticLiteralSpace;
    envPtr->numLiterals = 0;
    envPtr->literalsEnd = COMPILEENV_INIT_NUM_OBJECTS;
    envPtr->literalsMalloced = 0;

    envPtr->exceptRanges = envPtr->staticExceptArraySpace;
    envPtr->numExceptRanges = 0;
    envPtr->exceptRangesEnd = COMPILEENV_INIT_EXCEPT_RANGES;
    envPtr->exceptRangesMalloced = 0;

    envPtr->cmdMap = envPtr->staticCmdMapSpace;
    envPtr->cmdMapEnd = COMPILEENV_INIT_CMD_MAP_SIZE;
    envPtr->cmdMapMalloced = 0;

    envPtr->auxData = envPtr->staticAuxDataArraySpace;
    envPtr->numAuxDataItems = 0;
    envPtr->auxDataEnd = COMPILEENV_INIT_AUX_DATA_SIZE;
    envPtr->auxDataMalloced = 0;
}

// Only heap blocks are freed, as the malloced flags tell. The flags are not cleared, so the
// environment must go through KelInitCompileEnv again before it is reused or freed a second time.
void KelFreeCompileEnv(CompileEnv *envPtr)
{
    if (envPtr->codeMalloced) {
        Kel_Free((char *)envPtr->codeStart);
    }
    if (envPtr->literalsMalloced) {
        Kel_Free((char *)envPtr->literals);
    }
    if (envPtr->exceptRangesMalloced) {
        Kel_Free((char *)envPtr->exceptRanges);
    }
    if (envPtr->cmdMapMalloced) {
        Kel_Free((char *)envPtr->cmdMap);
    }
    if (envPtr->auxDataMalloced) {
        Kel_Free((char *)envPtr->auxData);
    }
}

/* Doubles an array of count used entries of size bytes each: returns the new array and frees the
 * old one when it was on the heap. */
static void *GrowArray(void *oldArray, int used, int newCount, size_t size, int *mallocedPtr)
{
    void *newArray = Kel_Alloc((unsigned int)((size_t)newCount * size));
    // Only the used entries are carried over; the rest of the new block is not filled in here, so
    // an entry must be written before it is read.
    memcpy(newArray, oldArray, (size_t)used * size);
    // On the first growth the flag is still 0 and the old array is the initial space, which must
    // not go to Kel_Free.
    if (*mallocedPtr) {
        Kel_Free((char *)oldArray);
    }
    *mallocedPtr = 1;
    return newArray;
}

// A raw pointer into the code is stale after this call and must be recomputed from codeStart plus
// an offset. With 250 bytes used out of 250, the new block has 500 and codeNext points at byte 250
// of it.
void KelExpandCodeArray(CompileEnv *envPtr)
{
    int currBytes = (int)(envPtr->codeNext - envPtr->codeStart);
    int newBytes = 2 * (int)(envPtr->codeEnd - envPtr->codeStart);
    unsigned char *newPtr = (unsigned char *)GrowArray(envPtr->codeStart, currBytes, newBytes, 1,
                                                       &envPtr->codeMalloced);
    envPtr->codeStart = newPtr;
    envPtr->codeNext = newPtr + currBytes;
    envPtr->codeEnd = newPtr + newBytes;
}

// Records where a command begins. The caller must already have counted the command in numCommands,
// and commands must be entered in index order, because each is compared with its predecessor.
void EnterCmdStartData(CompileEnv *envPtr, int cmdIndex, int srcOffset, int codeOffset)
{
    if (cmdIndex < 0 || cmdIndex >= envPtr->numCommands) {
        Kel_Panic("EnterCmdStartData: bad command index %d\n", cmdIndex);
        return;
    }
    // One doubling is enough as long as indexes arrive in sequence: with room for 40 entries,
    // index 40 extends the map to 80.
    if (cmdIndex >= envPtr->cmdMapEnd) {
        int newElems = 2 * envPtr->cmdMapEnd;
        envPtr->cmdMap = (CmdLocation *)GrowArray(envPtr->cmdMap, envPtr->cmdMapEnd, newElems,
                                                  sizeof(CmdLocation), &envPtr->cmdMapMalloced);
        envPtr->cmdMapEnd = newElems;
    }
    // Equal offsets are accepted; a command may not start before its predecessor, which keeps the
    // map in ascending code order.
    if (cmdIndex > 0 && codeOffset < envPtr->cmdMap[cmdIndex - 1].codeOffset) {
        Kel_Panic("EnterCmdStartData: cmd map not sorted by code offset");
        return;
    }
    CmdLocation *cmdLocPtr = &envPtr->cmdMap[cmdIndex];
    cmdLocPtr->codeOffset = codeOffset;
    cmdLocPtr->srcOffset = srcOffset;
    // The lengths are not known until the command has been compiled, so -1 marks them as unset.
    cmdLocPtr->numSrcBytes = -1;
    cmdLocPtr->numCodeBytes = -1;
}

// Completes the entry opened by EnterCmdStartData, once the command's source and code lengths are
// known. The start offsets stay as they were.
void EnterCmdExtentData(CompileEnv *envPtr, int cmdIndex, int numSrcBytes, int numCodeBytes)
{
    if (cmdIndex < 0 || cmdIndex >= envPtr->numCommands) {
        Kel_Panic("EnterCmdExtentData: bad command index %d\n", cmdIndex);
        return;
    }
    if (cmdIndex > envPtr->cmdMapEnd) {
        Kel_Panic("EnterCmdExtentData: missing start data for command %d\n", cmdIndex);
        return;
    }
    CmdLocation *cmdLocPtr = &envPtr->cmdMap[cmdIndex];
    cmdLocPtr->numSrcBytes = numSrcBytes;
    cmdLocPtr->numCodeBytes = numCodeBytes;
}

// Reserves the next range and returns its index. The nesting level is taken from exceptDepth,
// which is not changed here, so the caller must have set the depth beforehand.
int KelCreateExceptRange(ExceptionRangeType type, CompileEnv *envPtr)
{
    int index = envPtr->numExceptRanges;
    if (index >= envPtr->exceptRangesEnd) {
        int newElems = 2 * envPtr->exceptRangesEnd;
        envPtr->exceptRanges =
            (ExceptionRange *)GrowArray(envPtr->exceptRanges, envPtr->numExceptRanges, newElems,
                                        sizeof(ExceptionRange), &envPtr->exceptRangesMalloced);
        envPtr->exceptRangesEnd = newElems;
    }
    envPtr->numExceptRanges++;

    ExceptionRange *rangePtr = &envPtr->exceptRanges[index];
    rangePtr->type = type;
    rangePtr->nestingLevel = envPtr->exceptDepth;
    // -1 stands for an offset not yet known. KelFixupForwardJump tests continueOffset for it, so a
    // loop without a continue target must keep the -1 there.
    rangePtr->codeOffset = -1;
    rangePtr->numCodeBytes = -1;
    rangePtr->breakOffset = -1;
    rangePtr->continueOffset = -1;
    rangePtr->catchOffset = -1;
    return index;
}

// Appends an item and returns its index, which stays valid when the array moves. The clientData
// value is stored as given.
int KelCreateAuxData(ClientData clientData, AuxDataType *typePtr, CompileEnv *envPtr)
{
    int index = envPtr->numAuxDataItems;
    if (index >= envPtr->auxDataEnd) {
        int newElems = 2 * envPtr->auxDataEnd;
        envPtr->auxData = (AuxData *)GrowArray(envPtr->auxData, envPtr->numAuxDataItems, newElems,
                                               sizeof(AuxData), &envPtr->auxDataMalloced);
        envPtr->auxDataEnd = newElems;
    }
    envPtr->numAuxDataItems++;

    AuxData *auxDataPtr = &envPtr->auxData[index];
    auxDataPtr->type = typePtr;
    auxDataPtr->clientData = clientData;
    return index;
}

/* ---------------------------------------------------------------- forward jumps */

void KelInitJumpFixupArray(JumpFixupArray *fixupArrayPtr)
{
    fixupArrayPtr->fixup = fixupArrayPtr->staticFixupSpace;
    fixupArrayPtr->next = 0;
    fixupArrayPtr->end = JUMPFIXUP_INIT_ENTRIES - 1;
    fixupArrayPtr->fixupMalloced = 0;
}

// Moves the fixups to a larger heap block, so a JumpFixup pointer taken earlier must be fetched
// again from the array.
void KelExpandJumpFixupArray(JumpFixupArray *fixupArrayPtr)
{
    int newElems = 2 * (fixupArrayPtr->end + 1);
    fixupArrayPtr->fixup =
        (JumpFixup *)GrowArray(fixupArrayPtr->fixup, fixupArrayPtr->next, newElems,
                               sizeof(JumpFixup), &fixupArrayPtr->fixupMalloced);
    fixupArrayPtr->end = newElems;
}

void KelFreeJumpFixupArray(JumpFixupArray *fixupArrayPtr)
{
    if (fixupArrayPtr->fixupMalloced) {
        Kel_Free((char *)fixupArrayPtr->fixup);
    }
}

// Emits a jump of distance 0 as a placeholder and notes what KelFixupForwardJump needs later. The
// saved counts are the indexes of the first command and first exception range created after the
// jump. The position is kept as an offset because the code array may move in the meantime.
void KelEmitForwardJump(CompileEnv *envPtr, KelJumpType jumpType, JumpFixup *jumpFixupPtr)
{
    jumpFixupPtr->jumpType = jumpType;
    jumpFixupPtr->codeOffset = KelCurrCodeOffset(envPtr);
    jumpFixupPtr->cmdIndex = envPtr->numCommands;
    jumpFixupPtr->exceptIndex = envPtr->numExceptRanges;

    switch (jumpType) {
    case KEL_UNCONDITIONAL_JUMP:
        KelEmitInstInt1(INST_JUMP1, 0, envPtr);
        break;
    case KEL_TRUE_JUMP:
        KelEmitInstInt1(INST_JUMP_TRUE1, 0, envPtr);
        break;
    default:
        KelEmitInstInt1(INST_JUMP_FALSE1, 0, envPtr);
        break;
    }
}

// Fills in a jump once its target is known; jumpDist runs from the jump's opcode to the target.
// With a threshold of 127, a distance of 127 stays short, while 130 is widened and stored as 133.
// A return of 1 means the code after the jump moved by 3, so the caller must correct offsets it
// still holds beyond that point.
int KelFixupForwardJump(CompileEnv *envPtr, JumpFixup *jumpFixupPtr, int jumpDist, int distThreshold)
{
    unsigned char *jumpPc = envPtr->codeStart + jumpFixupPtr->codeOffset;

    if (jumpDist <= distThreshold) {
        switch (jumpFixupPtr->jumpType) {
        case KEL_UNCONDITIONAL_JUMP:
            jumpPc[0] = INST_JUMP1;
            break;
        case KEL_TRUE_JUMP:
            jumpPc[0] = INST_JUMP_TRUE1;
            break;
        default:
            jumpPc[0] = INST_JUMP_FALSE1;
            break;
        }
        KelStoreInt1AtPtr(jumpDist, jumpPc + 1);
        return 0;
    }

    /* Widen to the four-byte form: everything after the two-byte jump moves up by 3. */
    if (envPtr->codeNext + 3 > envPtr->codeEnd) {
        KelExpandCodeArray(envPtr);
        // The expansion moved the code, so the address of the jump has to be worked out again.
        jumpPc = envPtr->codeStart + jumpFixupPtr->codeOffset;
    }
    unsigned char *p = jumpPc + 2;
    size_t numBytes = (size_t)(envPtr->codeNext - p);
    // Source and destination overlap, which rules out memcpy.
    memmove(p + 3, p, numBytes);
    envPtr->codeNext += 3;
    // The target lies in the part that moved, so it is now 3 bytes further from the opcode.
    jumpDist += 3;
    switch (jumpFixupPtr->jumpType) {
    case KEL_UNCONDITIONAL_JUMP:
        jumpPc[0] = INST_JUMP4;
        break;
    case KEL_TRUE_JUMP:
        jumpPc[0] = INST_JUMP_TRUE4;
        break;
    default:
        jumpPc[0] = INST_JUMP_FALSE4;
        break;
    }
    KelStoreInt4AtPtr(jumpDist, jumpPc + 1);

    // Commands begun after the jump moved with the code. Lengths are not adjusted, so a command
    // that encloses the jump must have its extent recorded after the fixup.
    for (int k = jumpFixupPtr->cmdIndex; k < envPtr->numCommands; k++) {
        envPtr->cmdMap[k].codeOffset += 3;
    }
    for (int k = jumpFixupPtr->exceptIndex; k < envPtr->numExceptRanges; k++) {
        ExceptionRange *rangePtr = &envPtr->exceptRanges[k];
        rangePtr->codeOffset += 3;
        switch (rangePtr->type) {
        case LOOP_EXCEPTION_RANGE:
            rangePtr->breakOffset += 3;
            if (rangePtr->continueOffset != -1) {
                rangePtr->continueOffset += 3;
            }
            break;
        case CATCH_EXCEPTION_RANGE:
            rangePtr->catchOffset += 3;
            break;
        default:
            Kel_Panic("KelFixupForwardJump: bad ExceptionRange type %d\n", rangePtr->type);
        }
    }
    return 1;
}
