/* OS/2 asynchronous-communication interface of the host layer: the device IOCtls of COM ports
 * (line control, bit rate, device control block, queue counts, comm errors). */
#ifndef OS2ASYNC_H
#define OS2ASYNC_H

#include "os2handle.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned char BYTE;
typedef unsigned int ULONG32; /* a 32-bit word of a device's data area */

#define ERROR_BAD_COMMAND 22
#define ERROR_INVALID_CATEGORY 117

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

#endif /* OS2ASYNC_H */
