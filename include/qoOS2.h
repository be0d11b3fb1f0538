/* Public PM platform interface of the toolkit library: the PM window of a toolkit window and
 * back, and the library's module handle. Handles are passed as unsigned long. */
#ifndef QO_OS2_H
#define QO_OS2_H

#include "qo.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Attaches a PM window to a toolkit window and returns the window's drawable. */
Window Qo_AttachHWND(Qo_Window qowin, unsigned long hwnd);
unsigned long Qo_GetHMODULE(void);
unsigned long Qo_GetHWND(Window window);
Qo_Window Qo_HWNDToWindow(unsigned long hwnd);
/* A mouse message of a PM window (x, y in its coordinates) or, with no window, a pointer
 * position on the screen, handed to the pointer emulation. */
void Qo_PointerEvent(unsigned long hwnd, int x, int y);
/* The translator of PM messages into X events that every toolkit window procedure calls:
 * 1 when the message was handled, with its answer in *resultPtr. */
int Qo_TranslateOS2Event(unsigned long hwnd, unsigned long message, void *param1, void *param2,
                         void **resultPtr);

#ifdef __cplusplus
}
#endif

#include "qoPlatDecls.h"

#endif /* QO_OS2_H */
