/* OS/2 control-program file-system interface of the host layer: path information, directory
 * searches, moving, copying and deleting, directories, drives and their current directories. */
#ifndef OS2FS_H
#define OS2FS_H

#include "os2.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned char BYTE;
typedef BYTE *PBYTE;
typedef LHANDLE HDIR;
typedef HDIR *PHDIR;

/* ---------------------------------------------------------------- return codes */
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_TOO_MANY_OPEN_FILES 4
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_DRIVE 15
#define ERROR_CURRENT_DIRECTORY 16
#define ERROR_NOT_SAME_DEVICE 17
#define ERROR_NO_MORE_FILES 18
#define ERROR_WRITE_PROTECT 19
#define ERROR_NOT_READY 21
#define ERROR_GEN_FAILURE 31
#define ERROR_SHARING_VIOLATION 32
#define ERROR_BAD_NETPATH 53
#define ERROR_FILE_EXISTS 80
#define ERROR_BUFFER_OVERFLOW 111
#define ERROR_DISK_FULL 112
#define ERROR_INVALID_LEVEL 124
#define ERROR_FILENAME_EXCED_RANGE 206

/* ---------------------------------------------------------------- limits */
#define CCHMAXPATH 260
#define CCHMAXPATHCOMP 256

/* ---------------------------------------------------------------- attributes */
#define FILE_NORMAL 0x0000
#define FILE_READONLY 0x0001
#define FILE_HIDDEN 0x0002
#define FILE_SYSTEM 0x0004
#define FILE_DIRECTORY 0x0010
#define FILE_ARCHIVED 0x0020

/* Must-have bits of a search's attribute mask: entries must carry these attributes. */
#define MUST_HAVE_READONLY (FILE_READONLY << 8)
#define MUST_HAVE_HIDDEN (FILE_HIDDEN << 8)
#define MUST_HAVE_SYSTEM (FILE_SYSTEM << 8)
#define MUST_HAVE_DIRECTORY (FILE_DIRECTORY << 8)
#define MUST_HAVE_ARCHIVED (FILE_ARCHIVED << 8)

/* ---------------------------------------------------------------- dates and times (local) */
typedef struct _FDATE {
    USHORT day : 5;   /* 1 to 31 */
    USHORT month : 4; /* 1 to 12 */
    USHORT year : 7;  /* years since 1980 */
} FDATE, *PFDATE;

typedef struct _FTIME {
    USHORT twosecs : 5; /* seconds / 2 */
    USHORT minutes : 6;
    USHORT hours : 5;
} FTIME, *PFTIME;

/* ---------------------------------------------------------------- path information */
#define FIL_STANDARD 1
#define FIL_QUERYFULLNAME 5 /* DosQueryPathInfo: the full name, drive and backslashes */
#define DSPI_WRTTHRU 0x10

/* Level-1 information: dates, sizes and the attribute word. A date and time that are both
 * zero leave the file's value unchanged when the record is written back. */
typedef struct _FILESTATUS3 {
    FDATE fdateCreation;
    FTIME ftimeCreation;
    FDATE fdateLastAccess;
    FTIME ftimeLastAccess;
    FDATE fdateLastWrite;
    FTIME ftimeLastWrite;
    ULONG cbFile;
    ULONG cbFileAlloc;
    ULONG attrFile;
} FILESTATUS3, *PFILESTATUS3;

APIRET DosQueryPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf);
APIRET DosSetPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf,
                      ULONG flOptions);

/* ---------------------------------------------------------------- directory searches */
#define HDIR_SYSTEM ((HDIR)1)
#define HDIR_CREATE ((HDIR)-1)

/* One found entry; several entries in one buffer are chained by oNextEntryOffset. */
typedef struct _FILEFINDBUF3 {
    ULONG oNextEntryOffset;
    FDATE fdateCreation;
    FTIME ftimeCreation;
    FDATE fdateLastAccess;
    FTIME ftimeLastAccess;
    FDATE fdateLastWrite;
    FTIME ftimeLastWrite;
    ULONG cbFile;
    ULONG cbFileAlloc;
    ULONG attrFile;
    UCHAR cchName;
    CHAR achName[CCHMAXPATHCOMP];
} FILEFINDBUF3, *PFILEFINDBUF3;

/* Searches the directory of pszFileSpec for names matching its last component ("*" and "?"
 * wildcards, case ignored, "*.*" matching every name). Normal entries are always found;
 * hidden, system and directory entries only when their bit is in flAttribute. */
APIRET DosFindFirst(PCSZ pszFileSpec, PHDIR phdir, ULONG flAttribute, PVOID pfindbuf,
                    ULONG cbBuf, PULONG pcFileNames, ULONG ulInfoLevel);
APIRET DosFindNext(HDIR hDir, PVOID pfindbuf, ULONG cbfindbuf, PULONG pcFilenames);
APIRET DosFindClose(HDIR hDir);

/* ---------------------------------------------------------------- files and directories */
#define DCPY_EXISTING 0x0001
#define DCPY_APPEND 0x0002

/* Moves within one drive; an existing target is never replaced (ERROR_FILE_EXISTS). */
APIRET DosMove(PCSZ pszOld, PCSZ pszNew);
/* Copies one file with its attributes and last-write time; DCPY_EXISTING replaces an existing
 * target that is not read-only. Directories are not copied (ERROR_ACCESS_DENIED). */
APIRET DosCopy(PCSZ pszSource, PCSZ pszTarget, ULONG ulOptions);
APIRET DosDelete(PCSZ pszFile);
APIRET DosCreateDir(PCSZ pszDirName, PVOID peaop2);
APIRET DosDeleteDir(PCSZ pszDir);

/* ---------------------------------------------------------------- drives */
/* Drive numbers: 1 is A:, 26 is Z:; 0 names the default drive where a call allows it. */
APIRET DosQueryCurrentDisk(PULONG pdisknum, PULONG plogical);
APIRET DosSetDefaultDisk(ULONG disknum);
/* The drive's current directory without drive and leading backslash ("" at the root). */
APIRET DosQueryCurrentDir(ULONG disknum, PBYTE pBuf, PULONG pcbBuf);
APIRET DosSetCurrentDir(PCSZ pszDir);

#define FSIL_ALLOC 1
#define FSIL_VOLSER 2

#pragma pack(push, 1)
typedef struct _VOLUMELABEL {
    BYTE cch;
    CHAR szVolLabel[12];
} VOLUMELABEL;

typedef struct _FSINFO {
    FDATE fdateCreation;
    FTIME ftimeCreation;
    VOLUMELABEL vol;
} FSINFO, *PFSINFO;
#pragma pack(pop)

typedef struct _FSALLOCATE {
    ULONG idFileSystem;
    ULONG cSectorUnit;
    ULONG cUnit;
    ULONG cUnitAvail;
    USHORT cbSector;
} FSALLOCATE, *PFSALLOCATE;

/* A mapped drive whose directory does not exist reports ERROR_NOT_READY. */
APIRET DosQueryFSInfo(ULONG disknum, ULONG ulInfoLevel, PVOID pBuf, ULONG cbBuf);

/* ---------------------------------------------------------------- test interface */
/* Keeps the attributes that Linux lacks in memory instead of extended attributes. */
void Os2TestKeepAttributesInMemory(BOOL32 fInMemory);

#ifdef __cplusplus
}
#endif

#endif /* OS2FS_H */
