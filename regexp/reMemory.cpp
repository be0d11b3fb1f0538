/* Memory for the regular-expression engine: the library allocator behind a null-on-failure
 * interface, so that every engine failure to allocate can be reported as REG_ESPACE. */
#include "reInt.h"

#include <limits.h>

void *ReAlloc(size_t size) {
    if (size == 0) {
        size = 1;
    }
    if (size > (size_t)UINT_MAX / 2) {
        return nullptr;
    }
    return Kel_Alloc((unsigned int)size);
}

void *ReRealloc(void *ptr, size_t size) {
    if (size == 0) {
        size = 1;
    }
    if (size > (size_t)UINT_MAX / 2) {
        return nullptr;
    }
    if (ptr == nullptr) {
        return Kel_Alloc((unsigned int)size);
    }
    return Kel_Realloc((char *)ptr, (unsigned int)size);
}

void ReFree(void *ptr) {
    if (ptr != nullptr) {
        Kel_Free((char *)ptr);
    }
}
