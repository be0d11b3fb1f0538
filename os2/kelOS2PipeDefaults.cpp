/* The pipe-side calls of the open paths while pipe channels and pipelines are absent: no file
 * records, no pipe channels, no command pipelines. Their own definitions take their place. */
#include "kelOS2Int.h"

#include <emxerrno.h>

extern "C" {

__attribute__((weak)) KelFile *KelOS2MakeFile(HFILE) { return nullptr; }

__attribute__((weak)) Kel_Channel KelpCreateCommandChannel(KelFile *, KelFile *, KelFile *, int,
                                                           Kel_Pid *) {
    return nullptr;
}

__attribute__((weak)) Kel_Channel Kel_OpenCommandChannel(Kel_Interp *interp, int, char **, int) {
    if (interp != nullptr) {
        Kel_AppendResult(interp, "couldn't create pipe: command pipelines are not available",
                         (char *)NULL);
    }
    return nullptr;
}

} // extern "C"
