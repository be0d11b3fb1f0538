// The platform variables of a new interpreter: the kel_platform elements that describe the
// system, and a HOME for env when the environment has none.
#include "kelOS2Int.h"

#include <os2sysinfo.h>

#include <cstdio>

// Asks the system for its version once, turns it into text and stores the results as global
// variables of the interpreter. The HOME step reads the env array, so env must be filled before
// this runs for an existing HOME to be kept.
void KelpSetVariables(Kel_Interp *interp) {
    // Holds one value for each index from 1 up, so the value of index QSV_x sits at QSV_x - 1.
    ULONG sysInfo[QSV_FOREGROUND_PROCESS];
    if (DosQuerySysInfo(QSV_MAX_PATH_LENGTH, QSV_FOREGROUND_PROCESS, sysInfo, sizeof(sysInfo)) !=
        NO_ERROR) {
        // After a failed query the zeros pass through the arithmetic below and give osVersion
        // "0.0".
        sysInfo[QSV_VERSION_MAJOR - 1] = 0;
        sysInfo[QSV_VERSION_MINOR - 1] = 0;
    }
    Kel_SetVar2(interp, "kel_platform", "platform", "os2", KEL_GLOBAL_ONLY);
    Kel_SetVar2(interp, "kel_platform", "os", "OS/2", KEL_GLOBAL_ONLY);

    /* Versions 20.30, 20.40 and 20.45 are called 3.0, 4.0 and 4.5. */
    unsigned long major = sysInfo[QSV_VERSION_MAJOR - 1];
    unsigned long minor = sysInfo[QSV_VERSION_MINOR - 1];
    // 20.45 gives 45 / 10 = 4 and 45 % 10 = 5, so "4.5"; 20.11 takes the other branch and becomes
    // "2.11".
    if (major == 20 && minor > 11) {
        major = minor / 10;
        minor = minor % 10;
    } else {
        major = major / 10;
    }
    char version[48];
    snprintf(version, sizeof(version), "%d.%d", (int)major, (int)minor);
    Kel_SetVar2(interp, "kel_platform", "osVersion", version, KEL_GLOBAL_ONLY);
    Kel_SetVar2(interp, "kel_platform", "machine", "intel", KEL_GLOBAL_ONLY);

    if (Kel_GetVar2(interp, "env", "HOME", KEL_GLOBAL_ONLY) == NULL) {
        Kel_DString home;
        Kel_DStringInit(&home);
        const char *drive = Kel_GetVar2(interp, "env", "HOMEDRIVE", KEL_GLOBAL_ONLY);
        if (drive != NULL) {
            Kel_DStringAppend(&home, drive, -1);
        }
        const char *path = Kel_GetVar2(interp, "env", "HOMEPATH", KEL_GLOBAL_ONLY);
        if (path != NULL) {
            Kel_DStringAppend(&home, path, -1);
        }
        // Reached when both variables are missing or empty; either one alone is enough to form
        // HOME.
        if (Kel_DStringLength(&home) == 0) {
            Kel_DStringAppend(&home, "c:/", 3);
        }
        Kel_SetVar2(interp, "env", "HOME", Kel_DStringValue(&home), KEL_GLOBAL_ONLY);
        Kel_DStringFree(&home);
    }

    Kel_DString user;
    if (KelGetEnv("USERNAME", &user) != NULL) {
        Kel_SetVar2(interp, "kel_platform", "user", Kel_DStringValue(&user), KEL_GLOBAL_ONLY);
        Kel_DStringFree(&user);
    } else {
        Kel_SetVar2(interp, "kel_platform", "user", "", KEL_GLOBAL_ONLY);
    }
}
