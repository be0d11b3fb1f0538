/* Test interface of the headless window layer, for tests only: script the answers of message
 * boxes, see alarms, type keys into the focus window, pump the queue and read a window's text. */
#ifndef OS2PMTEST_H
#define OS2PMTEST_H

#include "os2pm.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------- message boxes and alarms */
/* Queues the answer of the next message box (first scripted, first used); a box without a
 * scripted answer takes its default button. */
VOID HostPmScriptMessageBox(ULONG ulAnswer);
VOID HostPmClearMessageBoxScript(VOID);
/* Copies the text, title and style of the latest message box (any pointer may be NULL) and
 * returns how many boxes were shown so far. */
ULONG HostPmQueryMessageBox(PSZ pszText, ULONG cbText, PSZ pszTitle, ULONG cbTitle,
                            PULONG pflStyle);
/* How many alarms of a kind (WA_WARNING, WA_NOTE, WA_ERROR) sounded so far. */
ULONG HostPmAlarmCount(ULONG rgfType);

#ifdef __cplusplus
}
#endif

#endif /* OS2PMTEST_H */
