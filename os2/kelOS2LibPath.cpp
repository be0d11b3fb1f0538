// The directories searched for the script library and its encoding files, and the name of
// the running executable.
#include "kelOS2Int.h"

#include <stdlib.h>
#include <string.h>

extern "C" {

const char *KelpFindExecutable(const char *) { return nullptr; }

void KelpInitLibraryPath(const char *) {
    Kel_Obj *pathPtr = Kel_NewListObj(0, nullptr);
    const char *dir = Kel_GetDefaultEncodingDir();
    if (dir != nullptr && dir[0] != '\0') {
        Kel_ListObjAppendElement(nullptr, pathPtr, Kel_NewStringObj(dir, -1));
    }
    KelSetLibraryPath(pathPtr);
}

} // extern "C"
