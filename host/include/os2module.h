/* OS/2 module interface of the host layer: loading and freeing modules, their procedures and
 * names. The program's own module handle is the pib_hmte field of the process information block. */
#ifndef OS2MODULE_H
#define OS2MODULE_H

#include "os2.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef LHANDLE HMODULE;
typedef HMODULE *PHMODULE;

#ifndef ERROR_BAD_LENGTH
#define ERROR_BAD_LENGTH 24
#endif

#ifndef ERROR_INVALID_ADDRESS
#define ERROR_INVALID_ADDRESS 487
#endif
#ifndef ERROR_PROC_NOT_FOUND
#define ERROR_PROC_NOT_FOUND 127
#endif
#ifndef ERROR_INVALID_ORDINAL
#define ERROR_INVALID_ORDINAL 182
#endif
#ifndef ERROR_INVALID_MODULETYPE
#define ERROR_INVALID_MODULETYPE 190
#endif
#ifndef ERROR_INVALID_EXE_SIGNATURE
#define ERROR_INVALID_EXE_SIGNATURE 191
#endif

/* A procedure found in a module. */
typedef LONG (*PFN)(void);
typedef PFN *PPFN;

/* The handle of the program's module, as found in pib_hmte. */
#define HOST_PROGRAM_MODULE ((HMODULE)1)

/* Stores the full OS/2 name of the module (drive, backslashes) with its NUL in pch (cbName
 * bytes): ERROR_INVALID_HANDLE for an unknown module, ERROR_BAD_LENGTH when it does not fit. */
APIRET DosQueryModuleName(HMODULE hmod, ULONG cbName, PCH pch);

/* Loads a dynamic-link library by its OS/2 name (a name without a path is also looked for in
 * the library search path) and stores its handle. On failure the name of the module at fault
 * goes to pszName (cbName bytes) and the code is ERROR_FILE_NOT_FOUND (the library or one it
 * needs is missing), ERROR_INVALID_ORDINAL (a procedure it imports is missing),
 * ERROR_INVALID_EXE_SIGNATURE (not a library of this machine) or ERROR_INVALID_MODULETYPE. */
APIRET DosLoadModule(PSZ pszName, ULONG cbName, PCSZ pszModname, PHMODULE phmod);
/* The module that holds an address (the program's, or a library, which becomes known to the
 * module calls), with the address's offset from the module's start and the module's file name
 * in pBuff (BuffLen bytes); ERROR_INVALID_ADDRESS when no module holds it. */
APIRET DosQueryModFromEIP(PHMODULE phMod, PULONG pObjNum, ULONG BuffLen, PCH pBuff,
                          PULONG pOffset, ULONG Address);
/* Finds an exported procedure by name (ordinal 0): ERROR_INVALID_HANDLE for an unknown
 * module, ERROR_PROC_NOT_FOUND when the name is not exported. */
APIRET DosQueryProcAddr(HMODULE hmod, ULONG ordinal, PCSZ pszName, PPFN ppfn);
/* Undoes one DosLoadModule of a module (the same module loaded again has the same handle);
 * the last one unloads it. ERROR_INVALID_HANDLE for an unknown handle. */
APIRET DosFreeModule(HMODULE hmod);

#ifdef __cplusplus
}
#endif

#endif /* OS2MODULE_H */
