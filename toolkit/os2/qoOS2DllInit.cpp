/* The toolkit library's load and unload entry: keeps the module handle that Qo_GetHMODULE
 * answers, and ends the library's use of PM when the library leaves the process. */
#include "qoOS2Int.h"

#include <os2module.h>

/* Each library has its own entry of this name; hidden, so that the loader's calls below never
 * reach the interpreter library's entry of the same name. */
extern "C" __attribute__((visibility("hidden"))) unsigned long _DLL_InitTerm(unsigned long hmod,
                                                                             unsigned long flag) {
    switch (flag) {
    case 0:
        qoOS2PM.hModule = hmod;
        return 1;
    case 1:
        QoOS2XCleanup(hmod);
        QoOS2ExitPM();
        qoOS2PM.hModule = 0;
        return 1;
    default:
        return 0;
    }
}

namespace {

unsigned long loadedModule = 0;

/* The loader runs this when the library comes into the process. */
__attribute__((constructor)) void LibraryLoaded() {
    HMODULE hmod;
    ULONG objectNumber, offset;
    char name[260];
    if (DosQueryModFromEIP(&hmod, &objectNumber, sizeof(name), name, &offset,
                           reinterpret_cast<ULONG>(&loadedModule)) == NO_ERROR) {
        loadedModule = hmod;
        _DLL_InitTerm(hmod, 0);
    }
}

/* And this when it leaves, at unload or at process exit. */
__attribute__((destructor)) void LibraryUnloaded() {
    if (loadedModule != 0) {
        _DLL_InitTerm(loadedModule, 1);
    }
}

} // namespace
