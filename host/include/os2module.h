/* OS/2 module interface of the host layer: the names of loaded modules. The program's own
 * module handle is the pib_hmte field of the process information block. */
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

/* The handle of the program's module, as found in pib_hmte. */
#define HOST_PROGRAM_MODULE ((HMODULE)1)

/* Stores the full OS/2 name of the module (drive, backslashes) with its NUL in pch (cbName
 * bytes): ERROR_INVALID_HANDLE for an unknown module, ERROR_BAD_LENGTH when it does not fit. */
APIRET DosQueryModuleName(HMODULE hmod, ULONG cbName, PCH pch);

#ifdef __cplusplus
}
#endif

#endif /* OS2MODULE_H */
