/* The process-wide registry of aux data types and the built-in "ForeachInfo" type that holds
 * the compiled-local indices of a compiled foreach. */
#include "kelCompile.h"

#include <cstring>

// Maps type names to AuxDataType records in one hash table shared by all threads, and supplies the
// copy and free procedures of the foreach record. The table is built on the first registration or
// lookup, or by a direct call of the init function, and every access holds tableMutex. It stores
// the pointers it is given, not copies, so a registered record has to outlive its entry. After
// finalization the next use builds the table afresh with the built-in type alone.
static ClientData ForeachInfoDup(ClientData clientData);
static void ForeachInfoFree(ClientData clientData);

AuxDataType kelForeachInfoType = {"ForeachInfo", ForeachInfoDup, ForeachInfoFree};

/* Guards the registry; the thread that builds it takes it again to register "ForeachInfo". */
static Kel_Mutex tableMutex;
static Kel_HashTable auxDataTypeTable;
static int auxDataTypeTableInitialized = 0;

void KelInitAuxDataTypeTable(void)
{
    Kel_MutexLock(&tableMutex);
    if (!auxDataTypeTableInitialized) {
        // Set before the registration below, which tests this flag and would otherwise call back
        // into this function without end.
        auxDataTypeTableInitialized = 1;
        Kel_InitHashTable(&auxDataTypeTable, KEL_STRING_KEYS);
        KelRegisterAuxDataType(&kelForeachInfoType);
    }
    Kel_MutexUnlock(&tableMutex);
}

void KelRegisterAuxDataType(AuxDataType *typePtr)
{
    Kel_MutexLock(&tableMutex);
    if (!auxDataTypeTableInitialized) {
        KelInitAuxDataTypeTable();
    }
    // An existing entry of that name is removed first, so the latest registration wins.
    Kel_HashEntry *hPtr = Kel_FindHashEntry(&auxDataTypeTable, typePtr->name);
    if (hPtr != NULL) {
        Kel_DeleteHashEntry(hPtr);
    }
    int isNew;
    hPtr = Kel_CreateHashEntry(&auxDataTypeTable, typePtr->name, &isNew);
    if (isNew) {
        Kel_SetHashValue(hPtr, typePtr);
    }
    Kel_MutexUnlock(&tableMutex);
}

AuxDataType *KelGetAuxDataType(const char *typeName)
{
    AuxDataType *typePtr = NULL;
    Kel_MutexLock(&tableMutex);
    if (!auxDataTypeTableInitialized) {
        KelInitAuxDataTypeTable();
    }
    Kel_HashEntry *hPtr = Kel_FindHashEntry(&auxDataTypeTable, typeName);
    if (hPtr != NULL) {
        typePtr = (AuxDataType *)Kel_GetHashValue(hPtr);
    }
    Kel_MutexUnlock(&tableMutex);
    return typePtr;
}

void KelFinalizeAuxDataTypeTable(void)
{
    Kel_MutexLock(&tableMutex);
    if (auxDataTypeTableInitialized) {
        Kel_DeleteHashTable(&auxDataTypeTable);
        auxDataTypeTableInitialized = 0;
    }
    Kel_MutexUnlock(&tableMutex);
}

/* ---------------------------------------------------------------- "ForeachInfo" items */

static size_t ForeachInfoSize(int numLists)
{
    // The struct already has room for one list pointer, so only the others are added: 3 lists take
    // the struct plus 2 pointers, and 0 or 1 take the struct alone.
    return sizeof(ForeachInfo) + (size_t)(numLists > 1 ? numLists - 1 : 0) * sizeof(ForeachVarIndices *);
}

static size_t VarIndicesSize(int numVars)
{
    return sizeof(ForeachVarIndices) + (size_t)(numVars > 1 ? numVars - 1 : 0) * sizeof(int);
}

// Makes a deep copy: every variable list gets its own block, so that ForeachInfoFree can run on
// the original and the copy independently.
static ClientData ForeachInfoDup(ClientData clientData)
{
    ForeachInfo *srcPtr = (ForeachInfo *)clientData;
    int numLists = srcPtr->numLists;
    ForeachInfo *dupPtr = (ForeachInfo *)Kel_Alloc((unsigned int)ForeachInfoSize(numLists));
    dupPtr->numLists = numLists;
    dupPtr->firstValueTemp = srcPtr->firstValueTemp;
    dupPtr->loopCounterTemp = srcPtr->loopCounterTemp;
    for (int i = 0; i < numLists; i++) {
        ForeachVarIndices *srcListPtr = srcPtr->varLists[i];
        size_t size = VarIndicesSize(srcListPtr->numVars);
        ForeachVarIndices *dupListPtr = (ForeachVarIndices *)Kel_Alloc((unsigned int)size);
        // One copy takes the variable count and all the indices, since size was worked out from
        // that same count.
        memcpy(dupListPtr, srcListPtr, size);
        dupPtr->varLists[i] = dupListPtr;
    }
    return (ClientData)dupPtr;
}

static void ForeachInfoFree(ClientData clientData)
{
    ForeachInfo *infoPtr = (ForeachInfo *)clientData;
    // The lists are freed before the record that holds their pointers.
    for (int i = 0; i < infoPtr->numLists; i++) {
        Kel_Free((char *)infoPtr->varLists[i]);
    }
    Kel_Free((char *)infoPtr);
}
