/* OS/2 control-program interface of the host layer: base types, return codes, the thread and
 * process information blocks, semaphores, memory and must-complete sections. */
#ifndef OS2_H
#define OS2_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------- base types */
typedef unsigned long ULONG;
typedef ULONG *PULONG;
typedef long LONG;
typedef unsigned short USHORT;
typedef unsigned char UCHAR;
typedef char CHAR;
typedef CHAR *PSZ;
typedef const CHAR *PCSZ;
typedef CHAR *PCH;
typedef void VOID;
typedef void *PVOID;
typedef PVOID *PPVOID;
typedef ULONG BOOL32;
typedef ULONG APIRET;
typedef ULONG LHANDLE;

typedef ULONG PID;
typedef ULONG TID;
typedef PID *PPID;
typedef TID *PTID;

typedef LHANDLE HMTX;
typedef HMTX *PHMTX;
typedef LHANDLE HEV;
typedef HEV *PHEV;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

/* ---------------------------------------------------------------- return codes */
#define NO_ERROR 0
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_INVALID_PARAMETER 87
#define ERROR_INTERRUPT 95
#define ERROR_TOO_MANY_SEM_REQUESTS 103
#define ERROR_INVALID_NAME 123
#define ERROR_NOT_OWNER 288
#define ERROR_TOO_MANY_HANDLES 290
#define ERROR_TOO_MANY_POSTS 298
#define ERROR_ALREADY_POSTED 299
#define ERROR_ALREADY_RESET 300
#define ERROR_SEM_BUSY 301
#define ERROR_INVALID_ADDRESS 487
#define ERROR_TIMEOUT 640

/* ---------------------------------------------------------------- thread and process information */
typedef struct _TIB2 {
    ULONG tib2_ultid;         /* thread ordinal */
    ULONG tib2_ulpri;         /* priority */
    ULONG tib2_version;
    USHORT tib2_usMCCount;    /* must-complete nesting */
    USHORT tib2_fMCForceFlag; /* must-complete force flag */
} TIB2, *PTIB2;

typedef struct _TIB {
    PVOID tib_pexchain;
    PVOID tib_pstack;      /* lowest address of the stack */
    PVOID tib_pstacklimit; /* one past its highest address */
    PTIB2 tib_ptib2;
    ULONG tib_version;
    ULONG tib_ordinal;     /* thread ordinal, as in tib_ptib2->tib2_ultid */
} TIB, *PTIB;

typedef struct _PIB {
    ULONG pib_ulpid;    /* process id */
    ULONG pib_ulppid;   /* parent's process id */
    ULONG pib_hmte;     /* module handle of the program */
    PCH pib_pchcmd;     /* command line */
    PCH pib_pchenv;     /* environment block: NUL-terminated strings, then an empty one */
    ULONG pib_flstatus;
    ULONG pib_ultype;
} PIB, *PPIB;

APIRET DosGetInfoBlocks(PTIB *pptib, PPIB *pppib);

/* ---------------------------------------------------------------- semaphores */
#define DC_SEM_SHARED 0x01
#define SEM_INDEFINITE_WAIT ((ULONG)-1)
#define SEM_IMMEDIATE_RETURN ((ULONG)0)

APIRET DosCreateMutexSem(PCSZ pszName, PHMTX phmtx, ULONG flAttr, BOOL32 fState);
APIRET DosRequestMutexSem(HMTX hmtx, ULONG ulTimeout);
APIRET DosReleaseMutexSem(HMTX hmtx);
APIRET DosCloseMutexSem(HMTX hmtx);
APIRET DosQueryMutexSem(HMTX hmtx, PPID ppid, PTID ptid, PULONG pulCount);

APIRET DosCreateEventSem(PCSZ pszName, PHEV phev, ULONG flAttr, BOOL32 fState);
APIRET DosPostEventSem(HEV hev);
APIRET DosResetEventSem(HEV hev, PULONG pulPostCt);
APIRET DosWaitEventSem(HEV hev, ULONG ulTimeout);
APIRET DosQueryEventSem(HEV hev, PULONG pulPostCt);
APIRET DosCloseEventSem(HEV hev);

/* ---------------------------------------------------------------- threads */
APIRET DosSleep(ULONG msec);

/* ---------------------------------------------------------------- the speaker */
#define ERROR_INVALID_FREQUENCY 395
/* A tone of 0x25 to 0x7FFF Hz for the given milliseconds (headless: counted, not sounded). */
APIRET DosBeep(ULONG frequency, ULONG duration);
APIRET DosEnterMustComplete(PULONG pulNesting);
APIRET DosExitMustComplete(PULONG pulNesting);

/* ---------------------------------------------------------------- memory */
#define PAG_READ 0x0001
#define PAG_WRITE 0x0002
#define PAG_EXECUTE 0x0004
#define PAG_GUARD 0x0008
#define PAG_COMMIT 0x0010
#define PAG_DECOMMIT 0x0020
#define OBJ_TILE 0x0040
#define PAG_SHARED 0x2000
#define PAG_FREE 0x4000
#define PAG_BASE 0x10000
#define fALLOC (OBJ_TILE | PAG_COMMIT | PAG_READ | PAG_WRITE | PAG_EXECUTE)

APIRET DosAllocMem(PPVOID ppb, ULONG cb, ULONG flag);
APIRET DosFreeMem(PVOID pb);
APIRET DosQueryMem(PVOID pb, PULONG pcb, PULONG pFlag);
/* Shared memory: flags as DosAllocMem's with OBJ_GIVEABLE / OBJ_GETTABLE; pszName must be NULL
 * or start with "\\SHAREMEM\\" (names are not looked up again). DosQueryMem reports
 * PAG_SHARED for it; DosFreeMem frees it. */
#define OBJ_GETTABLE 0x0100
#define OBJ_GIVEABLE 0x0200
APIRET DosAllocSharedMem(PPVOID ppb, PCSZ pszName, ULONG cb, ULONG flag);

#ifdef __cplusplus
}
#endif

#endif /* OS2_H */
