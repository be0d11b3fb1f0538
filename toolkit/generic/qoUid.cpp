/* Unique strings: one shared copy of each distinct string, so that names and classes compare
 * by pointer. The table lives as long as the process. */
#include "qoInt.h"

namespace {

Kel_Mutex uidMutex;
Kel_HashTable uidTable;
int uidInit = 0;

} // namespace

extern "C" Qo_Uid Qo_GetUid(const char *string) {
    Kel_MutexLock(&uidMutex);
    if (!uidInit) {
        Kel_InitHashTable(&uidTable, KEL_STRING_KEYS);
        uidInit = 1;
    }
    int isNew;
    Kel_HashEntry *hPtr = Kel_CreateHashEntry(&uidTable, string, &isNew);
    Qo_Uid uid = (Qo_Uid)Kel_GetHashKey(&uidTable, hPtr);
    Kel_MutexUnlock(&uidMutex);
    return uid;
}
