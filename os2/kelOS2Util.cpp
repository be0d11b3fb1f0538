// Small services of the OS/2 layer: slash conversion of paths and the stack-space check.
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

int KelpCheckStackSpace(void) { return 1; }

} // extern "C"
