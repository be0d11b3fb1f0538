// The memory entry points over the bucket allocator: allocation failures panic, pointers the
// allocator did not hand out are refused with a panic, and the debugging forms.
#include "kelInt.h"

#include <cstdio>

extern "C" {

// Turns allocation failure into a panic, so that callers need not test for it; a null result for a
// request of 0 bytes is passed on as it is. Resizing and freeing ask the allocator whether it owns
// the pointer before anything is changed. The forms that take a file and line work on the same
// blocks and add the position only to their out-of-memory messages.
char *Kel_Alloc(unsigned int size) {
    char *result = KelpAlloc(size);
    if (result == nullptr && size != 0) {
        Kel_Panic("unable to alloc %d bytes", static_cast<int>(size));
    }
    return result;
}

char *Kel_Realloc(char *ptr, unsigned int size) {
    // A null ptr skips the ownership test and goes straight to KelpRealloc.
    if (ptr != nullptr && !KelpIsAllocated(ptr)) {
        Kel_Panic("Kel_Realloc: pointer %p was not allocated here", static_cast<void *>(ptr));
        // Should Kel_Panic return, this keeps the foreign pointer away from KelpRealloc.
        return nullptr;
    }
    char *result = KelpRealloc(ptr, size);
    if (result == nullptr && size != 0) {
        Kel_Panic("unable to realloc %d bytes", static_cast<int>(size));
    }
    return result;
}

void Kel_Free(char *ptr) {
    if (ptr == nullptr) {
        return;
    }
    // Test and release are one call, so no separate ownership query is needed first.
    if (!KelpFreeIfAllocated(ptr)) {
        Kel_Panic("Kel_Free: pointer %p was not allocated here", static_cast<void *>(ptr));
    }
}

char *Kel_DbCkalloc(unsigned int size, const char *file, int line) {
    char *result = KelpAlloc(size);
    if (result == nullptr && size != 0) {
        // Pending standard output is written out before the panic ends normal running.
        fflush(stdout);
        Kel_Panic("unable to alloc %d bytes, %s line %d", static_cast<int>(size), file, line);
    }
    return result;
}

char *Kel_DbCkrealloc(char *ptr, unsigned int size, const char *file, int line) {
    if (ptr != nullptr && !KelpIsAllocated(ptr)) {
        Kel_Panic("Kel_DbCkrealloc: pointer %p was not allocated here", static_cast<void *>(ptr));
        return nullptr;
    }
    char *result = KelpRealloc(ptr, size);
    if (result == nullptr && size != 0) {
        fflush(stdout);
        Kel_Panic("unable to realloc %d bytes, %s line %d", static_cast<int>(size), file, line);
    }
    return result;
}

int Kel_DbCkfree(char *ptr, const char *file, int line) {
    (void)file;
    (void)line;
    if (!KelpFreeIfAllocated(ptr)) {
        Kel_Panic("Kel_DbCkfree: pointer %p was not allocated here", static_cast<void *>(ptr));
    }
    return 0;
}

void Kel_InitMemory(Kel_Interp *interp) { (void)interp; }

int Kel_DumpActiveMemory(const char *fileName) {
    (void)fileName;
    // Reports success without writing a file.
    return 0;
}

void Kel_ValidateAllMemory(const char *file, int line) {
    (void)file;
    (void)line;
}

void KelDumpMemoryInfo(FILE *outFile) { (void)outFile; }

void KelFinalizeMemorySubsystem(void) { KelFinalizeAllocSubsystem(); }

} // extern "C"
