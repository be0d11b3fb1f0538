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

/* The host's fake clock (set by its test interface, HostPmSetClock): when it is on, 1 and the
 * wall-clock time it stands for in microseconds since 1970 (the real time when it was first set
 * plus how far it has moved since); 0 when the real clocks rule. */
int HostFakeWallTime(long long *pllMicros);

#ifdef __cplusplus
}
#endif

#endif /* OS2TIME_H */
