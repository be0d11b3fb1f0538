/* Building the ByteCode block from a finished compile environment: the one allocation with its
 * arrays, and the compressed command-location map. */
#include "kelCompile.h"

#include <cstring>

// Packs the result of a compilation into one allocated block and makes it the internal
// representation of an object. KelInitByteCodeObj first sums the sizes of all sections, with
// GetCmdLocEncodingSize measuring the location map, then copies each section in turn and has
// EncodeCmdLocMap write the map last. The measuring and the writing pass share the two value-size
// helpers and must agree byte for byte. Align8 rounds section sizes up to a multiple of 8, so 13
// becomes 16, and keeps the arrays aligned.
static size_t Align8(size_t n) { return (n + 7) & ~(size_t)7; }

/* Bytes of one value in a location stream: 1, or 5 with the 0xFF lead byte. */
static int UnsignedValueSize(int value) { return (value <= 127) ? 1 : 5; }
static int SignedValueSize(int value)
{
    // A one-byte -1 would be stored as 0xFF, which is the lead byte of the long form, so -1 takes
    // 5 bytes although it fits in one.
    return (value >= -127 && value <= 127 && value != -1) ? 1 : 5;
}

static int GetCmdLocEncodingSize(CompileEnv *envPtr)
{
    CmdLocation *mapPtr = envPtr->cmdMap;
    int numCmds = envPtr->numCommands;
    int codeDeltaBytes = 0, codeLengthBytes = 0, srcDeltaBytes = 0, srcLengthBytes = 0;
    int prevCodeOffset = 0, prevSrcOffset = 0;

    for (int i = 0; i < numCmds; i++) {
        // Offsets are stored as differences from the previous command, which keeps them small:
        // code offsets 0, 10 and 150 give 0, 10 and 140, taking 1, 1 and 5 bytes. A negative
        // difference would mean the commands are not in code order, which the unsigned form cannot
        // hold.
        int codeDelta = mapPtr[i].codeOffset - prevCodeOffset;
        if (codeDelta < 0) {
            Kel_Panic("GetCmdLocEncodingSize: bad code offset");
        }
        codeDeltaBytes += UnsignedValueSize(codeDelta);
        prevCodeOffset = mapPtr[i].codeOffset;

        int codeLen = mapPtr[i].numCodeBytes;
        if (codeLen < 0) {
            Kel_Panic("GetCmdLocEncodingSize: bad code length");
        }
        codeLengthBytes += UnsignedValueSize(codeLen);

        // Source offsets may step backward from one command to the next, so this difference is
        // signed and has no panic.
        int srcDelta = mapPtr[i].srcOffset - prevSrcOffset;
        srcDeltaBytes += SignedValueSize(srcDelta);
        prevSrcOffset = mapPtr[i].srcOffset;

        int srcLen = mapPtr[i].numSrcBytes;
        if (srcLen < 0) {
            Kel_Panic("GetCmdLocEncodingSize: bad source length");
        }
        srcLengthBytes += UnsignedValueSize(srcLen);
    }
    return codeDeltaBytes + codeLengthBytes + srcDeltaBytes + srcLengthBytes;
}

static unsigned char *StoreLocValue(unsigned char *p, int value, int oneByte)
{
    // The caller picks the form with the same size helper that measured the value; a different
    // choice here would break the size check in KelInitByteCodeObj.
    if (oneByte) {
        KelStoreInt1AtPtr(value, p);
        return p + 1;
    }
    p[0] = 0xFF;
    KelStoreInt4AtPtr(value, p + 1);
    return p + 5;
}

static unsigned char *EncodeCmdLocMap(CompileEnv *envPtr, ByteCode *codePtr, unsigned char *startPtr)
{
    CmdLocation *mapPtr = envPtr->cmdMap;
    int numCmds = envPtr->numCommands;
    unsigned char *p = startPtr;

    // The four streams lie one after another with no padding or stored lengths, so each start
    // pointer is also the end of the stream before it.
    codePtr->codeDeltaStart = p;
    int prevOffset = 0;
    for (int i = 0; i < numCmds; i++) {
        int codeDelta = mapPtr[i].codeOffset - prevOffset;
        if (codeDelta < 0) {
            Kel_Panic("EncodeCmdLocMap: bad code offset");
        }
        p = StoreLocValue(p, codeDelta, UnsignedValueSize(codeDelta) == 1);
        prevOffset = mapPtr[i].codeOffset;
    }

    codePtr->codeLengthStart = p;
    for (int i = 0; i < numCmds; i++) {
        int codeLen = mapPtr[i].numCodeBytes;
        if (codeLen < 0) {
            Kel_Panic("EncodeCmdLocMap: bad code length");
        }
        p = StoreLocValue(p, codeLen, UnsignedValueSize(codeLen) == 1);
    }

    codePtr->srcDeltaStart = p;
    // The source stream counts from zero again, not from the last code offset.
    prevOffset = 0;
    for (int i = 0; i < numCmds; i++) {
        int srcDelta = mapPtr[i].srcOffset - prevOffset;
        p = StoreLocValue(p, srcDelta, SignedValueSize(srcDelta) == 1);
        prevOffset = mapPtr[i].srcOffset;
    }

    codePtr->srcLengthStart = p;
    for (int i = 0; i < numCmds; i++) {
        int srcLen = mapPtr[i].numSrcBytes;
        if (srcLen < 0) {
            Kel_Panic("EncodeCmdLocMap: bad source length");
        }
        p = StoreLocValue(p, srcLen, UnsignedValueSize(srcLen) == 1);
    }
    return p;
}

void KelInitByteCodeObj(Kel_Obj *objPtr, CompileEnv *envPtr)
{
    Interp *iPtr = (Interp *)envPtr->interp;

    size_t codeBytes = (size_t)(envPtr->codeNext - envPtr->codeStart);
    int numLitObjects = envPtr->numLiterals;
    size_t objArrayBytes = (size_t)numLitObjects * sizeof(Kel_Obj *);
    size_t exceptArrayBytes = (size_t)envPtr->numExceptRanges * sizeof(ExceptionRange);
    size_t auxDataArrayBytes = (size_t)envPtr->numAuxDataItems * sizeof(AuxData);
    int cmdLocBytes = GetCmdLocEncodingSize(envPtr);

    // The location map comes last and is read as bytes, so its size is not rounded up.
    size_t structureSize = Align8(sizeof(ByteCode)) + Align8(codeBytes) + Align8(objArrayBytes) +
                           Align8(exceptArrayBytes) + Align8(auxDataArrayBytes) + (size_t)cmdLocBytes;

    // With no variable frame active, the code is bound to the global namespace.
    Namespace *nsPtr = (iPtr->varFramePtr != NULL) ? iPtr->varFramePtr->nsPtr : iPtr->globalNsPtr;

    unsigned char *p = (unsigned char *)Kel_Alloc((unsigned int)structureSize);
    ByteCode *codePtr = (ByteCode *)p;
    codePtr->interpHandle = KelHandlePreserve(iPtr->handle);
    // The two epochs are copied so that the block can later be compared with the current values
    // and recognised as outdated.
    codePtr->compileEpoch = iPtr->compileEpoch;
    codePtr->nsPtr = nsPtr;
    codePtr->nsEpoch = nsPtr->resolverEpoch;
    codePtr->refCount = 1;
    codePtr->flags = 0;
    codePtr->source = envPtr->source;
    codePtr->procPtr = envPtr->procPtr;
    codePtr->numCommands = envPtr->numCommands;
    codePtr->numSrcBytes = envPtr->numSrcBytes;
    codePtr->numCodeBytes = (int)codeBytes;
    codePtr->numLiterals = numLitObjects;
    codePtr->numExceptRanges = envPtr->numExceptRanges;
    codePtr->numAuxDataItems = envPtr->numAuxDataItems;
    codePtr->numCmdLocBytes = cmdLocBytes;
    codePtr->maxExceptDepth = envPtr->maxExceptDepth;
    codePtr->maxStackDepth = envPtr->maxStackDepth;

    p += Align8(sizeof(ByteCode));
    codePtr->codeStart = p;
    memcpy(p, envPtr->codeStart, codeBytes);

    p += Align8(codeBytes);
    codePtr->literals = (Kel_Obj **)p;
    for (int i = 0; i < numLitObjects; i++) {
        // Just the pointers are copied, and no reference is taken here.
        codePtr->literals[i] = envPtr->literals[i].objPtr;
    }

    p += Align8(objArrayBytes);
    if (exceptArrayBytes > 0) {
        codePtr->exceptRanges = (ExceptionRange *)p;
        memcpy(p, envPtr->exceptRanges, exceptArrayBytes);
    } else {
        codePtr->exceptRanges = NULL;
    }

    p += Align8(exceptArrayBytes);
    if (auxDataArrayBytes > 0) {
        codePtr->auxData = (AuxData *)p;
        memcpy(p, envPtr->auxData, auxDataArrayBytes);
    } else {
        codePtr->auxData = NULL;
    }

    p += Align8(auxDataArrayBytes);
    unsigned char *nextPtr = EncodeCmdLocMap(envPtr, codePtr, p);
    // Catches any disagreement between the measuring and writing passes.
    if ((size_t)(nextPtr - (unsigned char *)codePtr) != structureSize) {
        Kel_Panic("KelInitByteCodeObj: encoded %d bytes, expected %d",
                  (int)(nextPtr - (unsigned char *)codePtr), (int)structureSize);
    }

    // The old representation is released through its own type before the pointer and type are
    // replaced.
    if (objPtr->typePtr != NULL && objPtr->typePtr->freeIntRepProc != NULL) {
        objPtr->typePtr->freeIntRepProc(objPtr);
    }
    objPtr->internalRep.otherValuePtr = codePtr;
    objPtr->typePtr = &kelByteCodeType;
}
