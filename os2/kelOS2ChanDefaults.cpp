/* The platform's file and standard channels while its channel drivers are absent: no
 * standard channels, and no file opens. The drivers' own definitions take their place. */
#include "kelInt.h"

#include <cerrno>

extern "C" {

__attribute__((weak)) Kel_Channel KelpOpenFileChannel(Kel_Interp *interp, const char *fileName,
                                                      const char *, int) {
    Kel_SetErrno(ENOENT);
    if (interp != nullptr) {
        Kel_AppendResult(interp, "couldn't open \"", fileName, "\": ", Kel_PosixError(interp),
                         (char *)NULL);
    }
    return nullptr;
}

__attribute__((weak)) Kel_Channel KelpGetDefaultStdChannel(int) { return nullptr; }

} // extern "C"
