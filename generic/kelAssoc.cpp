/* Associated data: named per-interpreter records with deletion procedures, and the
 * callbacks that run when an interpreter is deleted. */
#include "kelInt.h"

#include <cstdio>

/* Numbers the names of Kel_CallWhenDeleted entries, for all interpreters. */
static Kel_Mutex assocMutex;
// Access goes through assocMutex, because interpreters in different threads draw numbers from this
// one counter.
static unsigned int assocDataCounter = 0;

// Stores or replaces the record for name, making the table on the first call. Replacing overwrites
// both fields in place, and the earlier procedure is not called for the old data.
void Kel_SetAssocData(Kel_Interp *interp, const char *name, Kel_InterpDeleteProc *proc,
                      ClientData clientData)
{
    Interp *iPtr = (Interp *)interp;
    if (iPtr->assocData == NULL) {
        iPtr->assocData = (Kel_HashTable *)Kel_Alloc(sizeof(Kel_HashTable));
        Kel_InitHashTable(iPtr->assocData, KEL_STRING_KEYS);
    }
    int isNew;
    Kel_HashEntry *hPtr = Kel_CreateHashEntry(iPtr->assocData, name, &isNew);
    AssocData *dPtr;
    if (isNew) {
        dPtr = (AssocData *)Kel_Alloc(sizeof(AssocData));
        Kel_SetHashValue(hPtr, dPtr);
    } else {
        dPtr = (AssocData *)Kel_GetHashValue(hPtr);
    }
    dPtr->proc = proc;
    dPtr->clientData = clientData;
}

// NULL comes back both for a missing name and for a record stored with NULL data. *procPtr is
// written only when a record is found, so a caller that must tell the two apart can preset it.
ClientData Kel_GetAssocData(Kel_Interp *interp, const char *name, Kel_InterpDeleteProc **procPtr)
{
    Interp *iPtr = (Interp *)interp;
    if (iPtr->assocData == NULL) {
        return NULL;
    }
    Kel_HashEntry *hPtr = Kel_FindHashEntry(iPtr->assocData, name);
    if (hPtr == NULL) {
        return NULL;
    }
    AssocData *dPtr = (AssocData *)Kel_GetHashValue(hPtr);
    if (procPtr != NULL) {
        *procPtr = dPtr->proc;
    }
    return dPtr->clientData;
}

void Kel_DeleteAssocData(Kel_Interp *interp, const char *name)
{
    Interp *iPtr = (Interp *)interp;
    if (iPtr->assocData == NULL) {
        return;
    }
    Kel_HashEntry *hPtr = Kel_FindHashEntry(iPtr->assocData, name);
    if (hPtr == NULL) {
        return;
    }
    AssocData *dPtr = (AssocData *)Kel_GetHashValue(hPtr);
    /* The entry goes first, so that the procedure may set new data under the same name. */
    Kel_DeleteHashEntry(hPtr);
    // The record has left the table but is still allocated, so its fields can be read for the
    // call; it is freed only afterwards.
    if (dPtr->proc != NULL) {
        dPtr->proc(dPtr->clientData, interp);
    }
    Kel_Free((char *)dPtr);
}

void Kel_CallWhenDeleted(Kel_Interp *interp, Kel_InterpDeleteProc *proc, ClientData clientData)
{
    char name[40];
    Kel_MutexLock(&assocMutex);
    int number = (int)assocDataCounter;
    assocDataCounter++;
    Kel_MutexUnlock(&assocMutex);
    // The number gives each registration its own name, so several with the same procedure live
    // side by side instead of replacing one another. The longest text, 16 characters, an
    // 11-character number and the NUL, fits the 40 bytes.
    snprintf(name, sizeof(name), "Assoc Data Key #%d", number);
    Kel_SetAssocData(interp, name, proc, clientData);
}

// Removes the first record found whose procedure and data both match, without calling the
// procedure. Names are not compared, so a record made directly with Kel_SetAssocData qualifies
// too; of two equal registrations one stays.
void Kel_DontCallWhenDeleted(Kel_Interp *interp, Kel_InterpDeleteProc *proc,
                             ClientData clientData)
{
    Interp *iPtr = (Interp *)interp;
    if (iPtr->assocData == NULL) {
        return;
    }
    Kel_HashSearch search;
    for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(iPtr->assocData, &search); hPtr != NULL;
         hPtr = Kel_NextHashEntry(&search)) {
        AssocData *dPtr = (AssocData *)Kel_GetHashValue(hPtr);
        if (dPtr->proc == proc && dPtr->clientData == clientData) {
            Kel_Free((char *)dPtr);
            Kel_DeleteHashEntry(hPtr);
            return;
        }
    }
}
