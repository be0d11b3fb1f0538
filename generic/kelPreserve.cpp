/* Protection of records that may be deleted while still in use: Kel_Preserve,
 * Kel_Release and Kel_EventuallyFree over one process-wide table, and handles. */
#include "kelInt.h"

#include <cstring>

namespace {

struct PreserveRecord {
    ClientData clientData; /* the protected pointer */
    int refCount;          /* open Kel_Preserve brackets */
    int mustFree;          /* a free was requested */
    Kel_FreeProc *freeProc; /* how to free it */
};

} // namespace

static PreserveRecord *refArray = NULL;
static int spaceAvl = 0; /* entries allocated */
static int inUse = 0;    /* entries in use */
static Kel_Mutex preserveMutex;

static const int INITIAL_SIZE = 2;

/* Frees the table once every exit handler has run: they may destroy records that are still
 * preserved (a widget holds its window for its life), and release them. */
void KelFinalizePreserve(void)
{
    Kel_MutexLock(&preserveMutex);
    if (refArray != NULL) {
        Kel_Free((char *)refArray);
        refArray = NULL;
    }
    spaceAvl = 0;
    inUse = 0;
    Kel_MutexUnlock(&preserveMutex);
}

/* Index of the pointer's entry or -1; the caller holds preserveMutex. */
static int FindEntry(ClientData clientData)
{
    for (int i = 0; i < inUse; i++) {
        if (refArray[i].clientData == clientData) {
            return i;
        }
    }
    return -1;
}

void Kel_Preserve(ClientData clientData)
{
    Kel_MutexLock(&preserveMutex);
    int i = FindEntry(clientData);
    if (i >= 0) {
        refArray[i].refCount++;
        Kel_MutexUnlock(&preserveMutex);
        return;
    }

    if (inUse == spaceAvl) {
        if (spaceAvl == 0) {
            refArray = (PreserveRecord *)Kel_Alloc(INITIAL_SIZE * sizeof(PreserveRecord));
            spaceAvl = INITIAL_SIZE;
        } else {
            PreserveRecord *newArray =
                (PreserveRecord *)Kel_Alloc((unsigned int)(2 * spaceAvl * sizeof(PreserveRecord)));
            memcpy(newArray, refArray, (size_t)spaceAvl * sizeof(PreserveRecord));
            Kel_Free((char *)refArray);
            refArray = newArray;
            spaceAvl *= 2;
        }
    }

    refArray[inUse].clientData = clientData;
    refArray[inUse].refCount = 1;
    refArray[inUse].mustFree = 0;
    refArray[inUse].freeProc = KEL_STATIC;
    inUse++;
    Kel_MutexUnlock(&preserveMutex);
}

void Kel_Release(ClientData clientData)
{
    Kel_MutexLock(&preserveMutex);
    int i = FindEntry(clientData);
    if (i < 0) {
        Kel_MutexUnlock(&preserveMutex);
        Kel_Panic("Kel_Release couldn't find reference for 0x%lx", (unsigned long)clientData);
        return;
    }
    if (--refArray[i].refCount > 0) {
        Kel_MutexUnlock(&preserveMutex);
        return;
    }

    /* Remove the entry by moving the last one into its place. */
    int mustFree = refArray[i].mustFree;
    Kel_FreeProc *freeProc = refArray[i].freeProc;
    inUse--;
    if (i < inUse) {
        refArray[i] = refArray[inUse];
    }
    Kel_MutexUnlock(&preserveMutex);

    /* The free procedure runs without the lock: it may preserve and release. */
    if (mustFree) {
        KelFreeWithMode((char *)clientData, freeProc);
    }
}

void Kel_EventuallyFree(ClientData clientData, Kel_FreeProc *freeProc)
{
    Kel_MutexLock(&preserveMutex);
    int i = FindEntry(clientData);
    if (i >= 0) {
        if (refArray[i].mustFree) {
            Kel_MutexUnlock(&preserveMutex);
            Kel_Panic("Kel_EventuallyFree called twice for 0x%lx\n", (unsigned long)clientData);
            return;
        }
        refArray[i].mustFree = 1;
        refArray[i].freeProc = freeProc;
        Kel_MutexUnlock(&preserveMutex);
        return;
    }
    Kel_MutexUnlock(&preserveMutex);
    KelFreeWithMode((char *)clientData, freeProc);
}

/* ---------------------------------------------------------------- handles */

KelHandle KelHandleCreate(void *ptr)
{
    HandleRecord *handlePtr = (HandleRecord *)Kel_Alloc(sizeof(HandleRecord));
    handlePtr->object = ptr;
    handlePtr->refCount = 0;
    return handlePtr;
}

void KelHandleFree(KelHandle handle)
{
    handle->object = NULL;
    if (handle->refCount == 0) {
        Kel_Free((char *)handle);
    }
}

KelHandle KelHandlePreserve(KelHandle handle)
{
    handle->refCount++;
    return handle;
}

void KelHandleRelease(KelHandle handle)
{
    handle->refCount--;
    if (handle->refCount == 0 && handle->object == NULL) {
        Kel_Free((char *)handle);
    }
}
