// Small services of the OS/2 layer: slash conversion of paths and the check that the
// calling thread has stack left for deeper nesting.
#include "kelOS2Int.h"

extern "C" {

char *KelOS2NoBackslash(char *path) {
    for (char *p = path; *p != '\0'; p++) {
        if (*p == '\\') {
            *p = '/';
        }
    }
    return path;
}

/* Stack that must stay free below the caller for one more level of nested evaluation or
 * parsing, with the commands it runs. */
static const long STACK_RESERVE = 64 * 1024;

/* The lowest address of the calling thread's stack, asked of the system once per thread.
 * Plain data in the static block, as the library is linked by the programs that use it. */
__attribute__((tls_model("initial-exec"))) static thread_local const char *stackLowest;

__attribute__((tls_model("initial-exec"))) __thread const char *kelStackBound;

/* 1 while the calling thread's stack has room for another level of nesting. */
int KelpCheckStackSpace(void) {
    const char *lowest = stackLowest;
    if (lowest == nullptr) {
        PTIB tib = nullptr;
        if (DosGetInfoBlocks(&tib, nullptr) != NO_ERROR || tib == nullptr ||
            tib->tib_pstack == nullptr) {
            return 1;
        }
        lowest = static_cast<const char *>(tib->tib_pstack);
        stackLowest = lowest;
        kelStackBound = lowest + STACK_RESERVE;
    }
    const char *here = static_cast<const char *>(__builtin_frame_address(0));
    return (here - lowest > STACK_RESERVE) ? 1 : 0;
}

} // extern "C"
