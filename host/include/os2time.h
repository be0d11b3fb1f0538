/* OS/2 control-program timer interface of the host layer: the high-resolution timer's
 * count and frequency. */
#ifndef OS2TIME_H
#define OS2TIME_H

#include "os2.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A 64-bit count in two 32-bit halves (each held in a ULONG). */
typedef struct _QWORD {
    ULONG ulLo;
    ULONG ulHi;
} QWORD;
typedef QWORD *PQWORD;

/* The timer's count since an arbitrary start, ticking DosTmrQueryFreq times a second. */
APIRET DosTmrQueryTime(PQWORD pqwTmrTime);
APIRET DosTmrQueryFreq(PULONG pulTmrFreq);

#ifdef __cplusplus
}
#endif

#endif /* OS2TIME_H */
