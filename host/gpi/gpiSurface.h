// Host-internal interface of the window surfaces: the retained pels of each top-level window
// and of the desktop, how a window's presentation space is bound to them, and their composite.
#ifndef HOST_GPI_SURFACE_H
#define HOST_GPI_SURFACE_H

#include "gpiState.h"

namespace host {
namespace gpi {

// Binds a window's (or the screen's) presentation space to its top-level's surface: origin,
// visible region and, when update is not null, only the pels of update (surface coordinates;
// kept until the paint ends).
void BindWindowSpace(PresSpace &ps, const Region *update);
// Binds a window's space again when the window tree changed since it was bound.
void RebindIfStale(PresSpace &ps);
// The device context that window spaces report, and whether hdc is it.
HDC WindowDevice();
bool IsWindowDevice(HDC hdc);
// The surface of a top-level window (or the desktop), sized to it; null for other handles.
std::shared_ptr<Pixels> SurfaceOf(HWND topLevel);
// The top-level window that holds hwnd (the desktop for the desktop), and hwnd's origin in it.
HWND TopLevelOf(HWND hwnd, LONG *x, LONG *y);
// The desktop as shown: its own surface with the visible top-levels over it, bottom first.
Pixels ComposeDesktop();

} // namespace gpi
} // namespace host

#endif
