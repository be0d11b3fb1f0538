/* OS/2 national-language interface of the host layer: the code pages of the process,
 * answered from the Linux locale or from the OS2_CODEPAGE setting. */
#ifndef OS2CP_H
#define OS2CP_H

#include "os2.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ERROR_CPLIST_TOO_SMALL 473

/* Fills arCP (cb bytes, one ULONG per code page) with the process code page followed by the prepared code pages and
 * stores the bytes written in *pcCP; ERROR_CPLIST_TOO_SMALL when not all of them fit (the
 * ones that fit are stored), ERROR_INVALID_PARAMETER for a NULL list or count. */
APIRET DosQueryCp(ULONG cb, PULONG arCP, PULONG pcCP);

#ifdef __cplusplus
}
#endif

#endif /* OS2CP_H */
