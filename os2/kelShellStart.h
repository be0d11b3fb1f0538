/* The start of both console shells: the application initialisation that finds the script
 * library and names the start-up file, and the program name taken from the program's module. */
#ifndef KEL_SHELL_START_H
#define KEL_SHELL_START_H

#include "kel.h"

#include <os2module.h>

/* Kel_Init, then kel_rcFileName; the error of Kel_Init is returned as it is. */
static inline int KelShellAppInit(Kel_Interp *interp) {
    if (Kel_Init(interp) == KEL_ERROR) {
        return KEL_ERROR;
    }
    Kel_SetVar(interp, "kel_rcFileName", "~/kelshrc.kel", KEL_GLOBAL_ONLY);
    return KEL_OK;
}

/* Replaces argv[0] by the program's full module name with forward slashes. */
static inline void KelShellUseModuleName(char **argv) {
    static char moduleName[256];
    PTIB tib;
    PPIB pib;
    if (DosGetInfoBlocks(&tib, &pib) != NO_ERROR ||
        DosQueryModuleName(pib->pib_hmte, sizeof(moduleName), moduleName) != NO_ERROR) {
        return;
    }
    for (char *p = moduleName; *p != '\0'; p++) {
        if (*p == '\\') {
            *p = '/';
        }
    }
    argv[0] = moduleName;
}

#endif /* KEL_SHELL_START_H */
