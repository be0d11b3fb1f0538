/* The platform function table of the toolkit library (PM window handles and the module) and,
 * for code built with QO_USE_STUBS, the macros that route those calls through it. */
#ifndef QO_PLAT_DECLS_H
#define QO_PLAT_DECLS_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QoPlatStubs {
    unsigned int magic;
    const void *hooks;
    __typeof__(&Qo_AttachHWND) qo_AttachHWND; /* 0 */
    __typeof__(&Qo_GetHMODULE) qo_GetHMODULE; /* 1 */
    __typeof__(&Qo_GetHWND) qo_GetHWND; /* 2 */
    __typeof__(&Qo_HWNDToWindow) qo_HWNDToWindow; /* 3 */
    __typeof__(&Qo_PointerEvent) qo_PointerEvent; /* 4 */
    __typeof__(&Qo_TranslateOS2Event) qo_TranslateOS2Event; /* 5 */
} QoPlatStubs;

#define QOPLATSTUBS_SLOTS 6

extern const QoPlatStubs qoPlatStubs;

#ifdef __cplusplus
}
#endif

#ifdef QO_USE_STUBS
#define Qo_AttachHWND (qoPlatStubsPtr->qo_AttachHWND)
#define Qo_GetHMODULE (qoPlatStubsPtr->qo_GetHMODULE)
#define Qo_GetHWND (qoPlatStubsPtr->qo_GetHWND)
#define Qo_HWNDToWindow (qoPlatStubsPtr->qo_HWNDToWindow)
#define Qo_PointerEvent (qoPlatStubsPtr->qo_PointerEvent)
#define Qo_TranslateOS2Event (qoPlatStubsPtr->qo_TranslateOS2Event)
#endif /* QO_USE_STUBS */

#endif /* QO_PLAT_DECLS_H */
