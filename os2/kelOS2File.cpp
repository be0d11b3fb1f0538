// The OS/2 side of file names: the directory matcher of glob, access and status tests, the
// current drive and directory, and the (absent) home directories of named users.
#include "kelOS2Int.h"

char *KelpGetUserHome(const char *name, Kel_DString *bufferPtr) {
    (void)name;
    (void)bufferPtr;
    return NULL; /* this system keeps no per-user home directories */
}
