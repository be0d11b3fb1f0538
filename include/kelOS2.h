/* Public OS/2 platform interface of the interpreter library kel83: the use-PM flag and each
 * thread's PM anchor block and message queue. */
#ifndef KEL_OS2_H
#define KEL_OS2_H

#ifdef __cplusplus
extern "C" {
#endif

/* The process-wide mode: 1 (the start) waits for events in the PM message loop, 0 in console
 * mode. A program that embeds the library in console mode sets 0 before anything else. */
void KelOS2SetUsePm(int usePm);
int KelOS2GetUsePm(void);

/* The calling thread's PM state: 1 on success (and always in console mode), 0 on failure. */
int KelOS2PMInitialize(void);
void KelOS2PMShutdown(void);
/* The calling thread's anchor block and message queue handles, 0 when it has none. */
unsigned long KelOS2GetHAB(void);
unsigned long KelOS2GetHMQ(void);

/* Registers the PM window class "Terminal" of the console window for the anchor block;
 * non-zero on success. */
unsigned long RegisterTerminalClass(unsigned long hab);

#ifdef __cplusplus
}
#endif

#include "kelPlatDecls.h"

#endif /* KEL_OS2_H */
