/* OS/2 control-program handle interface of the host layer: opening files and devices, reading,
 * writing, moving the file pointer, handle kinds and the asynchronous-communication IOCtls. */
#ifndef OS2FILE_H
#define OS2FILE_H

#include "os2.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Handles are Linux descriptors. Every handle DosOpen makes is close-on-exec: a child gets
 * only the handles put on its standard handles for it.
 *
 * Devices: "NUL" is /dev/null, "CON" the controlling terminal (/dev/tty), "COM1" to "COM9"
 * the Linux tty or pseudo-terminal named by the setting OS2_COMPORTS, a list of NAME=PATH
 * entries separated by ';', for example
 *     OS2_COMPORTS="COM1=/dev/pts/5;COM2=/dev/ttyUSB0"
 * read at every open. Device names match without regard to case, with an optional trailing
 * ':', as the whole name or as its last component. A COM port opens in raw mode (no echo, no
 * line editing, 8 data bits); an unmapped one is not found. */

typedef unsigned char BYTE;
typedef unsigned int ULONG32; /* a 32-bit word of a device's data area */
typedef LHANDLE HFILE;
typedef HFILE *PHFILE;
typedef struct _EAOP2 *PEAOP2;

/* ---------------------------------------------------------------- return codes */
#define ERROR_INVALID_FUNCTION 1
#define ERROR_INVALID_ACCESS 12
#define ERROR_BAD_COMMAND 22
#define ERROR_READ_FAULT 30
#define ERROR_WRITE_FAULT 29
#define ERROR_BROKEN_PIPE 109
#define ERROR_OPEN_FAILED 110
#define ERROR_INVALID_CATEGORY 117
#define ERROR_NEGATIVE_SEEK 131
#define ERROR_SEEK_ON_DEVICE 132
#define ERROR_NO_DATA 232
#define ERROR_MORE_DATA 234

/* ---------------------------------------------------------------- DosOpen */
#define OPEN_ACTION_FAIL_IF_EXISTS 0x0000
#define OPEN_ACTION_OPEN_IF_EXISTS 0x0001
#define OPEN_ACTION_REPLACE_IF_EXISTS 0x0002
#define OPEN_ACTION_FAIL_IF_NEW 0x0000
#define OPEN_ACTION_CREATE_IF_NEW 0x0010

#define OPEN_ACCESS_READONLY 0x0000
#define OPEN_ACCESS_WRITEONLY 0x0001
#define OPEN_ACCESS_READWRITE 0x0002
#define OPEN_SHARE_DENYREADWRITE 0x0010
#define OPEN_SHARE_DENYWRITE 0x0020
#define OPEN_SHARE_DENYREAD 0x0030
#define OPEN_SHARE_DENYNONE 0x0040
#define OPEN_FLAGS_NOINHERIT 0x0080
#define OPEN_FLAGS_FAIL_ON_ERROR 0x2000
#define OPEN_FLAGS_WRITE_THROUGH 0x4000

/* What DosOpen did, in *pulAction. */
#define FILE_EXISTED 1
#define FILE_CREATED 2
#define FILE_TRUNCATED 3

/* Opens a file or device. A new file is read-only when ulAttribute has FILE_READONLY (os2fs.h);
 * the access mode and the open action say the rest. A file that exists with
 * OPEN_ACTION_FAIL_IF_EXISTS, or is new with OPEN_ACTION_FAIL_IF_NEW, gives
 * ERROR_OPEN_FAILED; a read-only file opened for writing gives ERROR_ACCESS_DENIED.
 * peaop2 must be NULL. */
APIRET DosOpen(PCSZ pszFileName, PHFILE phf, PULONG pulAction, ULONG cbFile, ULONG ulAttribute,
               ULONG fsOpenFlags, ULONG fsOpenMode, PEAOP2 peaop2);

/* DosOpen for a file that, when it is created, gets the Linux permission bits mode (less the
 * process's umask) instead of those its attribute implies (0666, or 0444 when read-only). */
APIRET Os2OpenWithMode(PCSZ pszFileName, PHFILE phf, PULONG pulAction, ULONG cbFile,
                       ULONG ulAttribute, ULONG fsOpenFlags, ULONG fsOpenMode, ULONG mode);

/* ---------------------------------------------------------------- reading and writing */
/* A non-blocking handle without data gives ERROR_NO_DATA; a write to a pipe without reader
 * gives ERROR_BROKEN_PIPE (no signal is raised). */
APIRET DosRead(HFILE hFile, PVOID pBuffer, ULONG cbRead, PULONG pcbActual);
APIRET DosWrite(HFILE hFile, const VOID *pBuffer, ULONG cbWrite, PULONG pcbActual);
APIRET DosClose(HFILE hFile);

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

APIRET DosSetFilePtr(HFILE hFile, LONG ib, ULONG method, PULONG ibActual);
/* Writes the file's data to its disk; nothing to do for devices and pipes. */
APIRET DosResetBuffer(HFILE hFile);

/* ---------------------------------------------------------------- handle kinds */
#define HANDTYPE_FILE 0x0000
#define HANDTYPE_DEVICE 0x0001
#define HANDTYPE_PIPE 0x0002

/* Device attribute bits: standard input and output device (the console), the NUL device, and
 * the character-device bit. */
#define DAW_STDIN 0x0001
#define DAW_STDOUT 0x0002
#define DAW_NUL 0x0004
#define DAW_CHARACTER 0x8000

/* Files (and directories) are HANDTYPE_FILE, character devices HANDTYPE_DEVICE, pipes and
 * sockets HANDTYPE_PIPE. A terminal other than a mapped COM port is the console. */
APIRET DosQueryHType(HFILE hFile, PULONG pType, PULONG pAttr);

/* ---------------------------------------------------------------- asynchronous communication */
#define IOCTL_ASYNC 0x0001

#define ASYNC_SETLINECTRL 0x0042
#define ASYNC_EXTSETBAUDRATE 0x0043
#define ASYNC_SETDCBINFO 0x0053
#define ASYNC_GETLINECTRL 0x0062
#define ASYNC_EXTGETBAUDRATE 0x0063
#define ASYNC_GETINQUECOUNT 0x0068
#define ASYNC_GETOUTQUECOUNT 0x0069
#define ASYNC_GETCOMMERROR 0x006D
#define ASYNC_GETDCBINFO 0x0073

#pragma pack(push, 1)
/* Line control: data bits (5 to 8), parity (0 none, 1 odd, 2 even, 3 mark, 4 space), stop
 * bits (0 one, 1 one and a half, 2 two), and for the get function whether a break is sent. */
typedef struct _LINECONTROL {
    BYTE bDataBits;
    BYTE bParity;
    BYTE bStopBits;
    BYTE fTransBreak;
} LINECONTROL, *PLINECONTROL;

/* The extended bit rate: the current rate and the least and greatest ones, each with a
 * fraction byte. The set function reads the first five bytes. */
typedef struct _EXTBAUDRATE {
    ULONG32 ulCurrentRate;
    BYTE bCurrentFraction;
    ULONG32 ulMinimumRate;
    BYTE bMinimumFraction;
    ULONG32 ulMaximumRate;
    BYTE bMaximumFraction;
} EXTBAUDRATE, *PEXTBAUDRATE;

/* The device control block. Timeouts count hundredths of a second (value + 1). */
typedef struct _DCBINFO {
    USHORT usWriteTimeout;
    USHORT usReadTimeout;
    BYTE fbCtlHndShake;
    BYTE fbFlowReplace;
    BYTE fbTimeout;
    BYTE bErrorReplacementChar;
    BYTE bBreakReplacementChar;
    BYTE bXONChar;
    BYTE bXOFFChar;
} DCBINFO, *PDCBINFO;

/* A queue count: characters queued and the queue's size. */
typedef struct _RXQUEUE {
    USHORT cch;
    USHORT cb;
} RXQUEUE, *PRXQUEUE;
#pragma pack(pop)

/* fbTimeout: no write timeout; read timeouts (bits 1 and 2). */
#define MODE_NO_WRITE_TIMEOUT 0x01
#define MODE_READ_TIMEOUT 0x02
#define MODE_WAIT_READ_TIMEOUT 0x04
#define MODE_NOWAIT_READ_TIMEOUT 0x06

/* Comm error bits of ASYNC_GETCOMMERROR (the word is cleared by reading it). */
#define CE_RXQOVERRUN 0x0001
#define CE_HARDWAREOVERRUN 0x0002
#define CE_PARITYERROR 0x0004
#define CE_FRAMINGERROR 0x0008

/* Device IOCtls. Category IOCTL_ASYNC answers on COM ports only (ERROR_INVALID_CATEGORY
 * elsewhere); parameters and data follow the records above. A rate that the tty cannot take
 * gives ERROR_INVALID_PARAMETER. */
APIRET DosDevIOCtl(HFILE hDevice, ULONG category, ULONG function, PVOID pParams,
                   ULONG cbParmLenMax, PULONG pcbParmLen, PVOID pData, ULONG cbDataLenMax,
                   PULONG pcbDataLen);

/* ---------------------------------------------------------------- test interface */
/* Adds comm error bits to a COM port's error word, as if the line had reported them. */
APIRET Os2TestInjectCommError(HFILE hDevice, USHORT errorBits);

#ifdef __cplusplus
}
#endif

#endif /* OS2FILE_H */
