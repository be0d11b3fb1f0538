// Thread data blocks reached through keys, and the remembered lists of every key, mutex and
// condition created, so that finalisation can release them all.
#include "kelInt.h"

#include <cstdlib>
#include <cstring>

namespace {

// Keeps the addresses of data keys, mutexes and conditions in three growing arrays that all
// threads share under the master lock. Remembering appends an address, finalising a single mutex
// or condition blanks its slot, and the next growth squeezes blanks out. KelFinalizeThreadData
// walks the keys to release data blocks and must come before KelFinalizeSynchronization, which
// finalises what is still recorded and empties the arrays. Kel_GetThreadData makes a thread's
// block the first time it is asked for.
struct SyncObjRecord {
    void **list;
    int num;
    int max;
};

// Static storage starts these at zero, so num equals max and the first object remembered allocates
// the array.
SyncObjRecord keyRecord;
SyncObjRecord mutexRecord;
SyncObjRecord condRecord;

constexpr int kListGrowth = 8;

/* Caller holds the master lock. Growing drops the entries of forgotten cells. */
void RememberSyncObject(void *objPtr, SyncObjRecord *recPtr) {
    if (recPtr->num >= recPtr->max) {
        int newMax = recPtr->max + kListGrowth;
        auto **newList = static_cast<void **>(malloc(static_cast<size_t>(newMax) * sizeof(void *)));
        if (newList == nullptr) {
            Kel_Panic("unable to alloc %d bytes", static_cast<int>(static_cast<size_t>(newMax) * sizeof(void *)));
            return;
        }
        // num also counts blanked slots. A full array of 8 with 3 blanks becomes one of 16 with 5
        // entries, and the new address goes into slot 5.
        int used = 0;
        for (int i = 0; i < recPtr->num; i++) {
            if (recPtr->list[i] != nullptr) {
                newList[used++] = recPtr->list[i];
            }
        }
        free(recPtr->list);
        recPtr->list = newList;
        recPtr->num = used;
        recPtr->max = newMax;
    }
    recPtr->list[recPtr->num++] = objPtr;
}

/* Caller holds the master lock. */
void ForgetSyncObject(void *objPtr, SyncObjRecord *recPtr) {
    for (int i = 0; i < recPtr->num; i++) {
        if (recPtr->list[i] == objPtr) {
            // The slot is blanked, not closed up, so num stays as it is and the walks over the
            // array have to skip nulls.
            recPtr->list[i] = nullptr;
            return;
        }
    }
}

// Frees the array but not the objects it points to, and leaves a record that can be filled again.
void ResetSyncObjRecord(SyncObjRecord *recPtr) {
    free(recPtr->list);
    recPtr->list = nullptr;
    recPtr->num = 0;
    recPtr->max = 0;
}

} // namespace

extern "C" {

// The size counts only on the thread's first call for a key; later calls return the existing block
// whatever size they pass. A negative size is taken as zero.
void *Kel_GetThreadData(Kel_ThreadDataKey *keyPtr, int size) {
    KelpThreadDataKeyInit(keyPtr);
    void *result = KelpThreadDataKeyGet(keyPtr);
    if (result == nullptr) {
        unsigned int bytes = size > 0 ? static_cast<unsigned int>(size) : 0;
        result = Kel_Alloc(bytes);
        // Users depend on the zeroes: the timer code takes its null lists and its counters at 0
        // from here.
        memset(result, 0, bytes);
        KelpThreadDataKeySet(keyPtr, result);
    }
    return result;
}

// Makes no block, so a null result can tell a caller that this thread has not been set up yet.
void *KelThreadDataKeyGet(Kel_ThreadDataKey *keyPtr) { return KelpThreadDataKeyGet(keyPtr); }

void KelThreadDataKeySet(Kel_ThreadDataKey *keyPtr, void *data) {
    KelpThreadDataKeyInit(keyPtr);
    KelpThreadDataKeySet(keyPtr, data);
}

// Takes no lock itself, so the caller must already hold the master lock, as for the two functions
// below.
void KelRememberDataKey(Kel_ThreadDataKey *keyPtr) { RememberSyncObject(keyPtr, &keyRecord); }

void KelRememberMutex(Kel_Mutex *mutexPtr) { RememberSyncObject(mutexPtr, &mutexRecord); }

void KelRememberCondition(Kel_Condition *condPtr) { RememberSyncObject(condPtr, &condRecord); }

// One hold of the lock covers both steps, so no walk over the record can meet a mutex that is
// finalised but still listed.
void Kel_MutexFinalize(Kel_Mutex *mutexPtr) {
    KelpMasterLock();
    KelpFinalizeMutex(mutexPtr);
    ForgetSyncObject(mutexPtr, &mutexRecord);
    KelpMasterUnlock();
}

void Kel_ConditionFinalize(Kel_Condition *condPtr) {
    KelpMasterLock();
    KelpFinalizeCondition(condPtr);
    ForgetSyncObject(condPtr, &condRecord);
    KelpMasterUnlock();
}

void KelFinalizeThreadData(void) {
    KelpMasterLock();
    for (int i = 0; i < keyRecord.num; i++) {
        auto *keyPtr = static_cast<Kel_ThreadDataKey *>(keyRecord.list[i]);
        if (keyPtr != nullptr) {
            KelpFinalizeThreadData(keyPtr);
        }
    }
    KelpMasterUnlock();
}

void KelFinalizeSynchronization(void) {
    KelpMasterLock();
    for (int i = 0; i < keyRecord.num; i++) {
        auto *keyPtr = static_cast<Kel_ThreadDataKey *>(keyRecord.list[i]);
        if (keyPtr != nullptr) {
            KelpFinalizeThreadDataKey(keyPtr);
        }
    }
    for (int i = 0; i < mutexRecord.num; i++) {
        auto *mutexPtr = static_cast<Kel_Mutex *>(mutexRecord.list[i]);
        if (mutexPtr != nullptr) {
            KelpFinalizeMutex(mutexPtr);
        }
    }
    for (int i = 0; i < condRecord.num; i++) {
        auto *condPtr = static_cast<Kel_Condition *>(condRecord.list[i]);
        if (condPtr != nullptr) {
            KelpFinalizeCondition(condPtr);
        }
    }
    // Emptying the records keeps a second call from finalising the same objects again.
    ResetSyncObjRecord(&keyRecord);
    ResetSyncObjRecord(&mutexRecord);
    ResetSyncObjRecord(&condRecord);
    KelpMasterUnlock();
}

void Kel_ExitThread(int status) {
    Kel_FinalizeThread();
    KelpThreadExit(status);
}

} // extern "C"
