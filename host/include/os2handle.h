/* OS/2 handle calls of the host layer: opening, reading, writing and closing handles, file
 * pointers, handle kinds, duplication and anonymous pipes. */
#ifndef OS2HANDLE_H
#define OS2HANDLE_H

#include "os2.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef LHANDLE HFILE;
typedef HFILE *PHFILE;
typedef struct _EAOP2 *PEAOP2;

/* ---------------------------------------------------------------- return codes */
#define ERROR_INVALID_FUNCTION 1
#define ERROR_INVALID_ACCESS 12
#define ERROR_READ_FAULT 30
#define ERROR_NEGATIVE_SEEK 131
#define ERROR_SEEK_ON_DEVICE 132
#define ERROR_BROKEN_PIPE 109
#define ERROR_OPEN_FAILED 110
#define ERROR_NO_DATA 232
#define ERROR_MORE_DATA 234

/* ---------------------------------------------------------------- DosOpen */
/* Actions reported in *pulAction. */
#define FILE_EXISTED 1
#define FILE_CREATED 2
#define FILE_TRUNCATED 3

/* Open flags: what to do when the file exists (low nibble) or is new (high nibble). */
#define OPEN_ACTION_FAIL_IF_EXISTS 0x0000
#define OPEN_ACTION_OPEN_IF_EXISTS 0x0001
#define OPEN_ACTION_REPLACE_IF_EXISTS 0x0002
#define OPEN_ACTION_FAIL_IF_NEW 0x0000
#define OPEN_ACTION_CREATE_IF_NEW 0x0010

/* Open mode: access, sharing and inheritance. Every handle the host opens is closed when a
 * program is started, whether or not OPEN_FLAGS_NOINHERIT is given: a child receives only
 * the handles it is given as its standard handles. */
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

/* Devices: "NUL" is /dev/null, "CON" the controlling terminal (/dev/tty), "COM1" to "COM9"
 * the Linux tty or pseudo-terminal named by the setting OS2_COMPORTS, a list of NAME=PATH
 * entries separated by ';', for example
 *     OS2_COMPORTS="COM1=/dev/pts/5;COM2=/dev/ttyUSB0"
 * read at every open. Device names match without regard to case, with an optional trailing
 * ':', as the whole name (also after "\DEV\") or as its last component. A COM port opens in
 * raw mode (no echo, no line editing, 8 data bits); an unmapped one is not found. */

/* Opens a file or device. A new file gets the attribute ulAttribute (read-only: no write
 * permission) and the size cbFile. A file that exists with OPEN_ACTION_FAIL_IF_EXISTS, or is
 * new with OPEN_ACTION_FAIL_IF_NEW, gives ERROR_OPEN_FAILED; a read-only file opened for
 * writing gives ERROR_ACCESS_DENIED. */
APIRET DosOpen(PCSZ pszFileName, PHFILE phf, PULONG pulAction, ULONG cbFile, ULONG ulAttribute,
               ULONG fsOpenFlags, ULONG fsOpenMode, PEAOP2 peaop2);
/* DosOpen for a file that, when it is created, gets the Linux permission bits mode (less the
 * process's umask) instead of those its attribute implies (0666, or 0444 when read-only). */
APIRET Os2OpenWithMode(PCSZ pszFileName, PHFILE phf, PULONG pulAction, ULONG cbFile,
                       ULONG ulAttribute, ULONG fsOpenFlags, ULONG fsOpenMode, ULONG mode);
APIRET DosClose(HFILE hFile);
/* Reads up to cbRead bytes; a pipe whose writers have all closed reports ERROR_BROKEN_PIPE,
 * a file at its end reads 0 bytes. */
APIRET DosRead(HFILE hFile, PVOID pBuffer, ULONG cbRead, PULONG pcbActual);
/* Writes; a pipe without readers reports ERROR_BROKEN_PIPE. */
APIRET DosWrite(HFILE hFile, const void *pBuffer, ULONG cbWrite, PULONG pcbActual);

/* ---------------------------------------------------------------- file pointers */
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

APIRET DosSetFilePtr(HFILE hFile, LONG ib, ULONG method, PULONG ibActual);
/* Writes a file's data to its disk; nothing to do for devices and pipes. */
APIRET DosResetBuffer(HFILE hFile);

/* ---------------------------------------------------------------- handle kinds */
/* Kinds in the low bits of *pType; a device's attribute word tells standard input (bit 0),
 * standard output (bit 1) and the null device (bit 2). */
#define HANDTYPE_FILE 0x0000
#define HANDTYPE_DEVICE 0x0001
#define HANDTYPE_PIPE 0x0002
#define HANDTYPE_NETWORK 0x8000

/* Device attribute bits: standard input and output device (the console: a terminal other
 * than a mapped COM port), the null device, and the character-device bit. */
#define DAW_STDIN 0x0001
#define DAW_STDOUT 0x0002
#define DAW_NUL 0x0004
#define DAW_CHARACTER 0x8000

APIRET DosQueryHType(HFILE hFile, PULONG pType, PULONG pAttr);

/* ---------------------------------------------------------------- duplication and pipes */
/* *phfNew (HFILE)-1 asks for a new handle; any other value names the handle to replace. */
APIRET DosDupHandle(HFILE hFile, PHFILE phfNew);
/* An anonymous pipe; cbPipe is the buffer size asked for. */
APIRET DosCreatePipe(PHFILE phfRead, PHFILE phfWrite, ULONG cbPipe);

#ifdef __cplusplus
}
#endif

#endif /* OS2HANDLE_H */
