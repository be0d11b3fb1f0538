// Host modal loops (frame tracking, dialogs): headless, the test interface's modal procedure
// answers them when they are idle; without one they end as cancelled.
#ifndef HOST_PM_MODAL_H
#define HOST_PM_MODAL_H

#include "os2pm.h"

namespace host {
namespace pm {

// TRUE when the loop ended with an answer (in data), FALSE when it was cancelled.
bool RunModal(ULONG kind, HWND hwnd, PVOID data);

// A presenter shows the screen (it calls SetPresenterActive): modal loops wait for real input
// instead of asking, and message boxes and file dialogs are real dialogs.
void SetPresenterActive(bool active);
bool PresenterActive();
// Message boxes and file dialogs are real dialogs (a presenter runs or a test asked).
bool RealDialogs();

} // namespace pm
} // namespace host

#endif
