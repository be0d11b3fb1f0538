/* Profile interface of the host layer (PMSHAPI): profile handles, the calls that read and
 * write binary profile files, the thread's last PM error and the error numbers they report. */
#ifndef OS2PRF_H
#define OS2PRF_H

#include "os2.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifndef OS2PM_H
typedef ULONG BOOL;
typedef LHANDLE HAB;
#endif

typedef LHANDLE HINI;

#ifndef NULLHANDLE
#define NULLHANDLE ((LHANDLE)0)
#endif

/* The predefined profiles: the user and system profiles together (read user first, never
 * written), the user profile and the system profile. */
#define HINI_PROFILE ((HINI)0)
#define HINI_USERPROFILE ((HINI)-1)
#define HINI_SYSTEMPROFILE ((HINI)-2)

/* ---------------------------------------------------------------- errors */
/* An error id holds the severity in its high word and the PM error number in its low word. */
typedef ULONG ERRORID;

#define SEVERITY_NOERROR 0x0000
#define SEVERITY_WARNING 0x0004
#define SEVERITY_ERROR 0x0008
#define MAKEERRORID(sev, error) ((ERRORID)(((ULONG)(sev) << 16) | (USHORT)(error)))
#define ERRORIDSEV(errid) ((USHORT)((errid) >> 16))
#define ERRORIDERROR(errid) ((USHORT)(errid))

#define PMERR_INVALID_INI_HANDLE 0x1301   /* not a profile handle */
#define PMERR_NOT_A_PROFILE 0x1302        /* the file is not in the profile format */
#define PMERR_PRF_NOT_FOUND 0x1303        /* no such file, application or key */
#define PMERR_PRF_TOO_LONG 0x1304         /* data or a name (with its NUL) over 65,535 bytes */
#define PMERR_PRF_WRITE_REFUSED 0x1305    /* the profile may not be written */
#define PMERR_PRF_IO_ERROR 0x1306         /* reading or writing the file failed */
#define PMERR_PRF_INVALID_PARAMETER 0x1307 /* a required argument is missing */

/* The calling thread's last PM error (0 when none), which the call clears. Every thread has
 * its own; the anchor block may be null. */
ERRORID WinGetLastError(HAB hab);

/* ---------------------------------------------------------------- profiles */
/* Opens a profile file by its OS/2 name; the file must exist and hold a profile (a 0-byte file
 * is an empty one). Null on failure. */
HINI PrfOpenProfile(HAB hab, PCSZ pszFileName);
/* Closes an opened profile; the predefined handles cannot be closed. */
BOOL PrfCloseProfile(HINI hini);

/* The size of a key's data; with a null key the size of the application's list of key names,
 * with a null application that of the list of application names. A list is its names, each
 * with its NUL, in profile order; its size does not count a final NUL. */
BOOL PrfQueryProfileSize(HINI hini, PCSZ pszApp, PCSZ pszKey, PULONG pulReqLen);
/* Copies what PrfQueryProfileSize measures into the buffer, at most *pulBufferLength bytes, and
 * sets *pulBufferLength to the number copied; a list gets a final NUL (not counted) when it
 * fits. An empty profile lists nothing, successfully. */
BOOL PrfQueryProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, PVOID pBuffer,
                         PULONG pulBufferLength);
/* Writes a key's data (any bytes, at most 65,535); null data deletes the key (and the
 * application with its last key), a null key the whole application. Each write rewrites the
 * file safely; writes through HINI_PROFILE are refused. */
BOOL PrfWriteProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, PVOID pData, ULONG cchDataLength);

#ifdef __cplusplus
}
#endif

#endif /* OS2PRF_H */
