/* The platform function table of the interpreter library (the OS/2 PM state) and, for
 * extensions built with KEL_USE_STUBS, the macros that route those calls through it. */
#ifndef KEL_PLAT_DECLS_H
#define KEL_PLAT_DECLS_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KelPlatStubs {
    unsigned int magic;
    const void *hooks;

    void *reserved0;
    unsigned long (*kelOS2GetHAB)(void); /* 1 */
    unsigned long (*kelOS2GetHMQ)(void); /* 2 */
    int (*kelOS2GetUsePm)(void); /* 3 */
    void (*kelOS2SetUsePm)(int usePm); /* 4 */
    int (*kelOS2PMInitialize)(void); /* 5 */
    void (*kelOS2PMShutdown)(void); /* 6 */
} KelPlatStubs;

extern const KelPlatStubs kelPlatStubs;

#ifdef __cplusplus
}
#endif

#ifdef KEL_USE_STUBS
#define KelOS2GetHAB (kelPlatStubsPtr->kelOS2GetHAB)
#define KelOS2GetHMQ (kelPlatStubsPtr->kelOS2GetHMQ)
#define KelOS2GetUsePm (kelPlatStubsPtr->kelOS2GetUsePm)
#define KelOS2SetUsePm (kelPlatStubsPtr->kelOS2SetUsePm)
#define KelOS2PMInitialize (kelPlatStubsPtr->kelOS2PMInitialize)
#define KelOS2PMShutdown (kelPlatStubsPtr->kelOS2PMShutdown)
#endif /* KEL_USE_STUBS */

#endif /* KEL_PLAT_DECLS_H */
