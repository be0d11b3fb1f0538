// Host modal loops (keyboard moves and sizes of frames): headless, the test interface's modal
// procedure answers them; without one they end as cancelled at once.
#ifndef HOST_PM_MODAL_H
#define HOST_PM_MODAL_H

#include "os2pm.h"

namespace host {
namespace pm {

// TRUE when the loop ended with an answer (in data), FALSE when it was cancelled.
bool RunModal(ULONG kind, HWND hwnd, PVOID data);

} // namespace pm
} // namespace host

#endif
