/* Test interface of the drawing layer, for tests only: read the pels a window shows and save a
 * window or the desktop as a PNG file. */
#ifndef OS2GPITEST_H
#define OS2GPITEST_H

#include "os2gpi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Copies the pels of a rectangle of a window (window coordinates; HWND_DESKTOP: the desktop as
 * shown) into aulBuffer as 0x00RRGGBB values, rows from the bottom up, left to right; pels
 * outside the window's surface are 0. The number of pels, or -1 for no window or a bad
 * rectangle. */
LONG HostPmReadPixels(HWND hwnd, PRECTL prcl, PULONG aulBuffer);
/* Saves what a top-level window holds (HWND_DESKTOP: the desktop as shown) as an 8-bit RGB PNG
 * without time or gamma chunks: equal pels give equal bytes. */
BOOL HostPmSavePng(HWND hwnd, PCSZ pszPath);

#ifdef __cplusplus
}
#endif

#endif /* OS2GPITEST_H */
