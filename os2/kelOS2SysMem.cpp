// System memory for the bucket allocator: one committed OS/2 memory object per request,
// and resizing by copying into a new object.
#include "kelOS2Int.h"

#include <cstring>

extern "C" {

/* The pages are readable and writable; nothing is ever run from them, so they are not made
 * executable. */
void *KelpSysAlloc(long size, int isBin) {
    (void)isBin;
    if (size <= 0) {
        kelOS2LastRc = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    PVOID block = nullptr;
    APIRET rc = DosAllocMem(&block, static_cast<ULONG>(size), PAG_READ | PAG_WRITE | PAG_COMMIT);
    kelOS2LastRc = rc;
    return rc == NO_ERROR ? block : nullptr;
}

unsigned long KelpSysFree(void *ptr) {
    APIRET rc = DosFreeMem(ptr);
    kelOS2LastRc = rc;
    return rc;
}

void *KelpSysRealloc(void *ptr, unsigned int size) {
    void *block = KelpSysAlloc(static_cast<long>(size), 0);
    if (block == nullptr || ptr == nullptr) {
        return block;
    }
    ULONG oldSize = static_cast<ULONG>(-1);
    ULONG flags = 0;
    APIRET rc = DosQueryMem(ptr, &oldSize, &flags);
    kelOS2LastRc = rc;
    if (rc != NO_ERROR) {
        KelpSysFree(block);
        return nullptr;
    }
    memcpy(block, ptr, oldSize < size ? oldSize : size);
    KelpSysFree(ptr);
    return block;
}

} // extern "C"
