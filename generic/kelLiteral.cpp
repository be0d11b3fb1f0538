/* Literal objects of compiled code: the interpreter's global table that shares one object per
 * text among all compiled code, and the local table that indexes one compilation's literals. */
#include "kelCompile.h"

#include <cstring>

/* A table grows when it holds this many entries per bucket. */
static const int REBUILD_MULTIPLIER = 3;

// Multiplies by 9 and adds each byte, wrapping at 32 bits: "ab" gives 97 * 9 + 98 = 971, which
// mask 3 puts in bucket 3. The signed char cast gives bytes above 127 the same value whether or
// not plain char is signed.
static unsigned int HashString(const char *bytes, int length)
{
    uint32_t result = 0;
    for (int i = 0; i < length; i++) {
        result = result * 9u + (uint32_t)(int32_t)(signed char)bytes[i];
    }
    return result;
}

static const char *LiteralString(Kel_Obj *objPtr, int *lengthPtr)
{
    return Kel_GetStringFromObj(objPtr, lengthPtr);
}

// Quadruples the buckets and relinks the existing entries without moving or copying them. Pointers
// to entries stay valid, which matters for local entries living in the environment's array and for
// callers that go on using an entry.
static void RebuildLiteralTable(LiteralTable *tablePtr)
{
    LiteralEntry **oldBuckets = tablePtr->buckets;
    int oldSize = tablePtr->numBuckets;

    tablePtr->numBuckets *= 4;
    tablePtr->buckets =
        (LiteralEntry **)Kel_Alloc((unsigned int)(tablePtr->numBuckets * sizeof(LiteralEntry *)));
    for (int i = 0; i < tablePtr->numBuckets; i++) {
        tablePtr->buckets[i] = NULL;
    }
    tablePtr->rebuildSize *= 4;
    // The mask must remain the bucket count minus one: 3 becomes 15 as 4 buckets become 16.
    tablePtr->mask = (tablePtr->mask << 2) + 3;

    for (int i = 0; i < oldSize; i++) {
        LiteralEntry *entryPtr = oldBuckets[i];
        while (entryPtr != NULL) {
            // Saved first, because relinking the entry overwrites its nextPtr.
            LiteralEntry *nextPtr = entryPtr->nextPtr;
            int length;
            const char *bytes = LiteralString(entryPtr->objPtr, &length);
            unsigned int index = HashString(bytes, length) & (unsigned int)tablePtr->mask;
            entryPtr->nextPtr = tablePtr->buckets[index];
            tablePtr->buckets[index] = entryPtr;
            entryPtr = nextPtr;
        }
    }
    // The first bucket array is embedded in the table itself and must not be freed.
    if (oldBuckets != tablePtr->staticBuckets) {
        Kel_Free((char *)oldBuckets);
    }
}

void KelInitLiteralTable(LiteralTable *tablePtr)
{
    tablePtr->buckets = tablePtr->staticBuckets;
    for (int i = 0; i < KEL_SMALL_HASH_TABLE; i++) {
        tablePtr->staticBuckets[i] = NULL;
    }
    tablePtr->numBuckets = KEL_SMALL_HASH_TABLE;
    tablePtr->numEntries = 0;
    tablePtr->rebuildSize = KEL_SMALL_HASH_TABLE * REBUILD_MULTIPLIER;
    tablePtr->mask = 3;
}

// tablePtr must be the interpreter's global table, since KelReleaseLiteral removes entries from
// that one. Each call drops one use, so an entry used by three compilations is found three times
// before it disappears.
void KelDeleteLiteralTable(Kel_Interp *interp, LiteralTable *tablePtr)
{
    /* Releasing one literal may release others (a bytecode literal's own literals), so each
     * round starts again from the bucket where the last entry was found. */
    int start = 0;
    while (tablePtr->numEntries > 0) {
        int found = 0;
        for (int i = start; i < tablePtr->numBuckets; i++) {
            LiteralEntry *entryPtr = tablePtr->buckets[i];
            if (entryPtr != NULL) {
                KelReleaseLiteral(interp, entryPtr->objPtr);
                start = i;
                found = 1;
                break;
            }
        }
        if (!found) {
            break;
        }
    }
    if (tablePtr->buckets != tablePtr->staticBuckets) {
        Kel_Free((char *)tablePtr->buckets);
    }
    // Leaves no pointer to the freed bucket array behind.
    tablePtr->buckets = tablePtr->staticBuckets;
}

/* Grows the environment's literal array, keeping the local table's chains, which point into it. */
static void ExpandLocalLiteralArray(CompileEnv *envPtr)
{
    LiteralTable *localTablePtr = &envPtr->localLitTable;
    LiteralEntry *oldArray = envPtr->literals;
    // Doubling relies on literalsEnd being greater than zero.
    int newSize = 2 * envPtr->literalsEnd;
    LiteralEntry *newArray = (LiteralEntry *)Kel_Alloc((unsigned int)(newSize * sizeof(LiteralEntry)));

    memcpy(newArray, oldArray, (size_t)envPtr->numLiterals * sizeof(LiteralEntry));
    for (int i = 0; i < envPtr->numLiterals; i++) {
        if (newArray[i].nextPtr != NULL) {
            // Chain pointers are converted through their index: a link to old element 2 becomes a
            // link to new element 2. Copied as they were, they would point into the old array.
            newArray[i].nextPtr = newArray + (newArray[i].nextPtr - oldArray);
        }
    }
    for (int i = 0; i < localTablePtr->numBuckets; i++) {
        if (localTablePtr->buckets[i] != NULL) {
            localTablePtr->buckets[i] = newArray + (localTablePtr->buckets[i] - oldArray);
        }
    }
    // The initial array was not allocated here, so only an array from an earlier expansion is
    // freed. Entry pointers taken before the expansion are no longer usable, while indexes are.
    if (envPtr->literalsMalloced) {
        Kel_Free((char *)oldArray);
    }
    envPtr->literals = newArray;
    envPtr->literalsEnd = newSize;
    envPtr->literalsMalloced = 1;
}

// Appends an object without looking for an equal one and without linking it into the local table,
// so later registrations of the same text do not find it. The array takes its own reference. The
// pointer stored in litPtrPtr holds until the array next grows.
int KelAddLiteralObj(CompileEnv *envPtr, Kel_Obj *objPtr, LiteralEntry **litPtrPtr)
{
    if (envPtr->numLiterals >= envPtr->literalsEnd) {
        ExpandLocalLiteralArray(envPtr);
    }
    int objIndex = envPtr->numLiterals;
    LiteralEntry *lPtr = &envPtr->literals[objIndex];
    lPtr->objPtr = objPtr;
    Kel_IncrRefCount(objPtr);
    // Local entries do not count uses; that is done in the global entry.
    lPtr->refCount = -1;
    lPtr->nextPtr = NULL;
    if (litPtrPtr != NULL) {
        *litPtrPtr = lPtr;
    }
    envPtr->numLiterals++;
    return objIndex;
}

/* Puts a global literal into the environment's array and its local table. */
static int AddLocalLiteralEntry(CompileEnv *envPtr, LiteralEntry *globalPtr, unsigned int localHash)
{
    LiteralTable *localTablePtr = &envPtr->localLitTable;
    LiteralEntry *localPtr;
    // Adding may move the whole array, so the entry is linked only afterwards, through the pointer
    // returned here.
    int objIndex = KelAddLiteralObj(envPtr, globalPtr->objPtr, &localPtr);

    localPtr->nextPtr = localTablePtr->buckets[localHash];
    localTablePtr->buckets[localHash] = localPtr;
    localTablePtr->numEntries++;
    // One use for each local entry, matched by one KelReleaseLiteral call.
    globalPtr->refCount++;
    // Growing comes last because localHash was computed with the mask in force before it.
    if (localTablePtr->numEntries >= localTablePtr->rebuildSize) {
        RebuildLiteralTable(localTablePtr);
    }
    return objIndex;
}

static int SameText(Kel_Obj *objPtr, const char *bytes, int length)
{
    int objLength;
    const char *objBytes = LiteralString(objPtr, &objLength);
    // The first bytes are compared before calling memcmp to reject most mismatches cheaply. A zero
    // length ends the test early, so bytes may then be null.
    return objLength == length &&
           (length == 0 || (objBytes[0] == bytes[0] && memcmp(objBytes, bytes, (size_t)length) == 0));
}

// Returns the index of the literal with this text, looking first in the local table, then in the
// global one, and creating it if neither has it. Registering a text twice in one compilation
// therefore yields the same index. With onHeap set, the function takes over bytes, which must then
// come from Kel_Alloc and end in a NUL.
int KelRegisterLiteral(CompileEnv *envPtr, char *bytes, int length, int onHeap)
{
    Interp *iPtr = (Interp *)envPtr->interp;
    LiteralTable *globalTablePtr = &iPtr->literalTable;
    LiteralTable *localTablePtr = &envPtr->localLitTable;

    if (length < 0) {
        length = (bytes != NULL) ? (int)strlen(bytes) : 0;
    }
    unsigned int hash = HashString(bytes, length);

    unsigned int localHash = hash & (unsigned int)localTablePtr->mask;
    for (LiteralEntry *localPtr = localTablePtr->buckets[localHash]; localPtr != NULL;
         localPtr = localPtr->nextPtr) {
        if (SameText(localPtr->objPtr, bytes, length)) {
            if (onHeap) {
                Kel_Free(bytes);
            }
            // Local entries are elements of the literals array, so pointer subtraction gives the
            // index. No count changes, since this compilation already holds its use.
            return (int)(localPtr - envPtr->literals);
        }
    }

    unsigned int globalHash = hash & (unsigned int)globalTablePtr->mask;
    for (LiteralEntry *globalPtr = globalTablePtr->buckets[globalHash]; globalPtr != NULL;
         globalPtr = globalPtr->nextPtr) {
        if (SameText(globalPtr->objPtr, bytes, length)) {
            if (onHeap) {
                Kel_Free(bytes);
            }
            return AddLocalLiteralEntry(envPtr, globalPtr, localHash);
        }
    }

    /* A new literal; the global table holds one reference. */
    Kel_Obj *objPtr = Kel_NewObj();
    Kel_IncrRefCount(objPtr);
    if (length == 0) {
        if (onHeap) {
            Kel_Free(bytes);
        }
        objPtr->bytes = kelEmptyStringRep;
        objPtr->length = 0;
    } else if (onHeap) {
        // The caller's buffer becomes the object's string, so it is neither copied nor freed here.
        objPtr->bytes = bytes;
        objPtr->length = length;
    } else {
        objPtr->bytes = Kel_Alloc((unsigned int)length + 1);
        memcpy(objPtr->bytes, bytes, (size_t)length);
        objPtr->bytes[length] = '\0';
        objPtr->length = length;
    }

    /* A text that is exactly the canonical form of an integer is also that integer. */
    long n;
    if (length > 0 && KelLooksLikeInt(objPtr->bytes, length) &&
        KelGetLong(NULL, objPtr->bytes, &n) == KEL_OK) {
        char buf[32];
        KelFormatInt(buf, n);
        // Formatting the number and comparing keeps the text exact: "42" gets the integer type,
        // while "007" stays a plain string because it does not print back the same.
        if (strcmp(buf, objPtr->bytes) == 0) {
            objPtr->internalRep.longValue = n;
            objPtr->typePtr = &kelIntType;
        }
    }

    LiteralEntry *globalPtr = (LiteralEntry *)Kel_Alloc(sizeof(LiteralEntry));
    globalPtr->objPtr = objPtr;
    // Starts at zero; AddLocalLiteralEntry below makes it one for this compilation.
    globalPtr->refCount = 0;
    globalPtr->nextPtr = globalTablePtr->buckets[globalHash];
    globalTablePtr->buckets[globalHash] = globalPtr;
    globalTablePtr->numEntries++;
    // Growing the global table changes neither globalPtr nor localHash, so both can still be used
    // below.
    if (globalTablePtr->numEntries >= globalTablePtr->rebuildSize) {
        RebuildLiteralTable(globalTablePtr);
    }

    return AddLocalLiteralEntry(envPtr, globalPtr, localHash);
}

// Matches the object itself, not its text: another object with an equal string yields NULL even
// when the table holds that text.
LiteralEntry *KelLookupLiteralEntry(Kel_Interp *interp, Kel_Obj *objPtr)
{
    LiteralTable *globalTablePtr = &((Interp *)interp)->literalTable;
    int length;
    const char *bytes = LiteralString(objPtr, &length);
    unsigned int globalHash = HashString(bytes, length) & (unsigned int)globalTablePtr->mask;
    for (LiteralEntry *entryPtr = globalTablePtr->buckets[globalHash]; entryPtr != NULL;
         entryPtr = entryPtr->nextPtr) {
        if (entryPtr->objPtr == objPtr) {
            return entryPtr;
        }
    }
    return NULL;
}

// Gives one literal slot a private copy of its object, so changes to it do not reach code sharing
// the original. The index stays valid, but the entry leaves the local table, and a later
// registration of the same text gets a new slot.
void KelHideLiteral(Kel_Interp *interp, CompileEnv *envPtr, int index)
{
    LiteralTable *localTablePtr = &envPtr->localLitTable;
    LiteralEntry *lPtr = &envPtr->literals[index];

    // Duplicated before the release, which may drop the last reference to the original.
    Kel_Obj *newObjPtr = Kel_DuplicateObj(lPtr->objPtr);
    Kel_IncrRefCount(newObjPtr);
    KelReleaseLiteral(interp, lPtr->objPtr);
    lPtr->objPtr = newObjPtr;

    int length;
    const char *bytes = LiteralString(newObjPtr, &length);
    // The copy has the same text and so hashes to the bucket where the entry was linked.
    unsigned int localHash = HashString(bytes, length) & (unsigned int)localTablePtr->mask;
    // Follows the address of each link, so removing the first entry of a chain needs no special
    // case.
    LiteralEntry **nextPtrPtr = &localTablePtr->buckets[localHash];
    for (LiteralEntry *entryPtr = *nextPtrPtr; entryPtr != NULL; entryPtr = *nextPtrPtr) {
        if (entryPtr == lPtr) {
            *nextPtrPtr = lPtr->nextPtr;
            lPtr->nextPtr = NULL;
            localTablePtr->numEntries--;
            break;
        }
        nextPtrPtr = &entryPtr->nextPtr;
    }
}

// Ends one use of a literal: it lowers the global entry's count, removes the entry at zero, and
// drops the caller's reference. An object without a global entry, such as a copy made by
// KelHideLiteral, only loses that reference.
void KelReleaseLiteral(Kel_Interp *interp, Kel_Obj *objPtr)
{
    LiteralTable *globalTablePtr = &((Interp *)interp)->literalTable;
    int length;
    const char *bytes = LiteralString(objPtr, &length);
    unsigned int index = HashString(bytes, length) & (unsigned int)globalTablePtr->mask;

    LiteralEntry *prevPtr = NULL;
    for (LiteralEntry *entryPtr = globalTablePtr->buckets[index]; entryPtr != NULL;
         prevPtr = entryPtr, entryPtr = entryPtr->nextPtr) {
        if (entryPtr->objPtr != objPtr) {
            continue;
        }
        entryPtr->refCount--;
        if (entryPtr->refCount == 0) {
            if (prevPtr == NULL) {
                globalTablePtr->buckets[index] = entryPtr->nextPtr;
            } else {
                prevPtr->nextPtr = entryPtr->nextPtr;
            }
            Kel_Free((char *)entryPtr);
            globalTablePtr->numEntries--;
            // Gives up the table's own reference. The caller's is still held until the last line,
            // so objPtr can be examined below.
            Kel_DecrRefCount(objPtr);

            /* Code that holds its own object as its only literal would keep it for ever. */
            if (objPtr->typePtr == &kelByteCodeType) {
                ByteCode *codePtr = (ByteCode *)objPtr->internalRep.otherValuePtr;
                if (codePtr->numLiterals == 1 && codePtr->literals[0] == objPtr) {
                    codePtr->literals[0] = NULL;
                }
            }
        }
        break;
    }
    Kel_DecrRefCount(objPtr);
}
