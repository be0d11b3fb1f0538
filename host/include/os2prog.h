/* OS/2 program search of the host layer: finding a file along a path, and the kind of
 * program a file holds. */
#ifndef OS2PROG_H
#define OS2PROG_H

#include "os2fs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------- DosSearchPath */
#define SEARCH_PATH 0x0000
#define SEARCH_CUR_DIRECTORY 0x0001
#define SEARCH_ENVIRONMENT 0x0002
#define SEARCH_IGNORENETERRS 0x0004

/* Searches pszPathOrName (with SEARCH_ENVIRONMENT the name of an environment variable that
 * holds it) for pszFilename; the directories are separated by ";", or by ":" in a Linux
 * search path, whose directories are on drive C:. The current directory comes first with
 * SEARCH_CUR_DIRECTORY. The full name found goes to pBuf. ERROR_FILE_NOT_FOUND when none. */
APIRET DosSearchPath(ULONG flag, PCSZ pszPathOrName, PCSZ pszFilename, PBYTE pBuf, ULONG cbBuf);

/* ---------------------------------------------------------------- DosQueryAppType */
#define FAPPTYP_NOTWINDOWCOMPAT 0x0001
#define FAPPTYP_WINDOWCOMPAT 0x0002
#define FAPPTYP_WINDOWAPI 0x0003
#define FAPPTYP_BOUND 0x0008
#define FAPPTYP_DLL 0x0010
#define FAPPTYP_DOS 0x0020
#define FAPPTYP_PHYSDRV 0x0040
#define FAPPTYP_VIRTDRV 0x0080
#define FAPPTYP_PROTDLL 0x0100

#define ERROR_BAD_EXE_FORMAT 193

/* The kind of program in a file. An executable Linux file (a binary or a "#!" script) is a
 * window-compatible text program; a file that cannot be run gives ERROR_BAD_EXE_FORMAT. */
APIRET DosQueryAppType(PCSZ pszName, PULONG pFlags);

#ifdef __cplusplus
}
#endif

#endif /* OS2PROG_H */
