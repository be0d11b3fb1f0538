// The library's load entry: the module handle that the library path search starts from, and a
// copy of the OS/2 environment block for a runtime that came up with an empty environment.
#include "kelOS2Int.h"

#include <os2module.h>

#include <cstdlib>
#include <cstring>

extern char **environ;

namespace {

HMODULE kelInstance = 0;

struct EnvironmentCopy {
    HMODULE hmod;
    char **strings;
    int count;
};

void FreeEnvironmentCopyAtExit(ClientData clientData) {
    auto *copyPtr = static_cast<EnvironmentCopy *>(clientData);
    if (copyPtr->strings != nullptr) {
        if (environ == copyPtr->strings) {
            environ = nullptr;
        }
        for (int i = copyPtr->count - 1; i >= 0; i--) {
            free(copyPtr->strings[i]);
        }
        free(copyPtr->strings);
    }
    free(copyPtr);
}

/* Makes the environment block the runtime's environment; false when memory runs out. */
bool CopyEnvironmentBlock(HMODULE hmod) {
    PTIB tib;
    PPIB pib;
    if (DosGetInfoBlocks(&tib, &pib) != NO_ERROR || pib->pib_pchenv == nullptr ||
        pib->pib_pchenv[0] == '\0') {
        return true;
    }
    int count = 0;
    for (const char *p = pib->pib_pchenv; *p != '\0'; p += strlen(p) + 1) {
        count++;
    }
    auto *copyPtr = static_cast<EnvironmentCopy *>(malloc(sizeof(EnvironmentCopy)));
    char **strings = static_cast<char **>(calloc((size_t)count + 1, sizeof(char *)));
    if (copyPtr == nullptr || strings == nullptr) {
        free(copyPtr);
        free(strings);
        return false;
    }
    copyPtr->hmod = hmod;
    copyPtr->strings = strings;
    copyPtr->count = 0;
    for (const char *p = pib->pib_pchenv; *p != '\0'; p += strlen(p) + 1) {
        strings[copyPtr->count] = strdup(p);
        if (strings[copyPtr->count] == nullptr) {
            FreeEnvironmentCopyAtExit(copyPtr);
            return false;
        }
        copyPtr->count++;
    }
    environ = strings;
    Kel_CreateExitHandler(FreeEnvironmentCopyAtExit, copyPtr);
    return true;
}

/* The loader runs this when the library comes into the process. */
__attribute__((constructor)) void LibraryLoaded() {
    HMODULE hmod;
    ULONG objectNumber, offset;
    char name[260];
    if (DosQueryModFromEIP(&hmod, &objectNumber, sizeof(name), name, &offset,
                           reinterpret_cast<ULONG>(&kelInstance)) == NO_ERROR) {
        _DLL_InitTerm(hmod, 0);
    }
}

} // namespace

extern "C" {

unsigned long _DLL_InitTerm(unsigned long hmod, unsigned long flag) {
    switch (flag) {
    case 0:
        if (environ == nullptr || environ[0] == nullptr) {
            if (!CopyEnvironmentBlock(hmod)) {
                return 0;
            }
        }
        KelOS2Init(hmod);
        return 1;
    case 1:
        if (hmod == kelInstance) {
            Kel_Finalize();
        }
        return 1;
    default:
        return 0;
    }
}

void KelOS2Init(unsigned long hmod) { kelInstance = hmod; }

unsigned long KelOS2GetKelInstance(void) { return kelInstance; }

} // extern "C"
