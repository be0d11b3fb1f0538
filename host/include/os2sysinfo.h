/* OS/2 control-program system information of the host layer: limits, version, clocks and
 * memory figures read with DosQuerySysInfo. */
#ifndef OS2SYSINFO_H
#define OS2SYSINFO_H

#include "os2.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ERROR_BUFFER_OVERFLOW 111

#define QSV_MAX_PATH_LENGTH 1
#define QSV_MAX_TEXT_SESSIONS 2
#define QSV_MAX_PM_SESSIONS 3
#define QSV_MAX_VDM_SESSIONS 4
#define QSV_BOOT_DRIVE 5
#define QSV_DYN_PRI_VARIATION 6
#define QSV_MAX_WAIT 7
#define QSV_MIN_SLICE 8
#define QSV_MAX_SLICE 9
#define QSV_PAGE_SIZE 10
#define QSV_VERSION_MAJOR 11
#define QSV_VERSION_MINOR 12
#define QSV_VERSION_REVISION 13
#define QSV_MS_COUNT 14
#define QSV_TIME_LOW 15
#define QSV_TIME_HIGH 16
#define QSV_TOTPHYSMEM 17
#define QSV_TOTRESMEM 18
#define QSV_TOTAVAILMEM 19
#define QSV_MAXPRMEM 20
#define QSV_MAXSHMEM 21
#define QSV_TIMER_INTERVAL 22
#define QSV_MAX_COMP_LENGTH 23
#define QSV_FOREGROUND_FS_SESSION 24
#define QSV_FOREGROUND_PROCESS 25
#define QSV_NUMPROCESSORS 26
#define QSV_MAX QSV_NUMPROCESSORS

/* Stores the values from index iStart to iLast, one ULONG each, into pBuf. */
APIRET DosQuerySysInfo(ULONG iStart, ULONG iLast, PVOID pBuf, ULONG cbBuf);

#ifdef __cplusplus
}
#endif

#endif /* OS2SYSINFO_H */
