// Host-internal interface of the system queue: pointer and keyboard input waits here until the
// thread of the window it goes to takes it.
#ifndef HOST_PM_INPUT_H
#define HOST_PM_INPUT_H

#include "os2pm.h"
#include "pmState.h"

namespace host {
namespace pm {

// Takes (or looks at) the next input for a window of the queue; input for another thread's
// window wakes that thread instead.
bool TakeInput(MsgQueue &queue, PQMSG pqmsg, HWND hwndFilter, ULONG first, ULONG last, bool remove);
// The pointer's screen position.
void PointerPos(POINTL *out);
// Queues a WM_CHAR with the flags as given (no key state is tracked).
BOOL QueueRawKey(ULONG fs, UCHAR repeat, UCHAR scan, USHORT chr, USHORT vk);
// WinGetKeyState's answer.
LONG KeyStateOf(LONG vk);

} // namespace pm
} // namespace host

#endif
