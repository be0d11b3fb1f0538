// What the window layer tells the graphics layer: the screen profile, the top-level windows in
// z-order, each window's place in its top-level's surface, visible and update regions.
#ifndef HOST_PM_VISREGION_H
#define HOST_PM_VISREGION_H

#include "os2pm.h"
#include "pmRegion.h"

#include <vector>

namespace host {
namespace pm {

// ---------------------------------------------------------------- the screen
// The kinds of screen that OS2PM_CAPS chooses.
enum class ScreenKind { Rgb24, Rgb16, Static8, Vga4, Pal8 };

struct ScreenProfile {
    LONG width = 1024;        // pels (OS2PM_SCREEN=WxH)
    LONG height = 768;
    LONG resolution = 3937;   // pels per metre, both ways (OS2PM_RESOLUTION)
    ScreenKind kind = ScreenKind::Rgb24;
    LONG planes = 1;          // CAPS_COLOR_PLANES: 4 for vga4, else 1
    LONG bitCount = 24;       // CAPS_COLOR_BITCOUNT: 24, 16, 8, 1 (vga4) or 8 (pal8)
    LONG colors = 16777216;   // CAPS_COLORS: 2^(planes x bitCount)
    LONG colorIndex = 15;     // CAPS_COLOR_INDEX: highest logical colour index
    bool paletteManager = false; // CAPS_ADDITIONAL_GRAPHICS bit 0x100: pal8 only
    bool colorTable = false;  // CAPS_COLOR_TABLE_SUPPORT: static8, vga4, pal8
};
// The profile, read from the environment once. A bad value writes a message on standard error
// (once) and gives false; *out then holds the defaults. WinInitialize fails in that case.
bool QueryScreenProfile(ScreenProfile *out);

// ---------------------------------------------------------------- windows and surfaces
// Every child of the desktop is a top-level window with a surface of its own size; its
// descendants draw into that surface. Surface coordinates: origin at the top-level's lower
// left corner, y up, in pels.

// The desktop's children, topmost first, visible or not.
std::vector<HWND> TopLevelWindows();
// The top-level window holding hwnd (hwnd itself for a top-level); NULLHANDLE for the desktop,
// HWND_OBJECT windows and dead handles.
HWND TopLevelOf(HWND hwnd);
// The window's rectangle in screen coordinates (the desktop's is the screen).
bool WindowScreenRect(HWND hwnd, RECTL *out);
// The window's origin in its top-level's surface coordinates.
bool WindowSurfaceOrigin(HWND hwnd, POINTL *out);
// TRUE when the window and all its ancestors are visible and none is minimised.
bool IsShowing(HWND hwnd);

// Clip flags of VisibleRegion; kClipFromStyle takes them from the window's style, as WinGetPS
// does (WS_CLIPCHILDREN, WS_CLIPSIBLINGS).
constexpr ULONG kClipFromStyle = 0x0;
constexpr ULONG kClipChildren = 0x1;
constexpr ULONG kClipSiblings = 0x2;
constexpr ULONG kClipExplicit = 0x4; // use only kClipChildren / kClipSiblings as given

// Where drawing in hwnd may land, in its top-level's surface coordinates: the window's
// rectangle, cut to each ancestor's, less the visible siblings above the window and above each
// ancestor that clips its siblings, less the visible children when clipping children. Other
// top-level windows do not clip (the surfaces are composed later). Empty when the window is
// not showing. For the desktop: screen coordinates, less every showing top-level window.
Region VisibleRegion(HWND hwnd, ULONG flags = kClipFromStyle);

// The window's update region in its own coordinates (empty when none, or no window).
Region UpdateRegion(HWND hwnd);
// Adds to / takes from the update region; coordinates of hwnd. With includeChildren the
// part of each showing descendant is added to / taken from its own update region too.
// Invalidating cuts to the window's visible region; the window's thread is woken for WM_PAINT.
void InvalidateArea(HWND hwnd, const Region &area, bool includeChildren);
void ValidateArea(HWND hwnd, const Region &area, bool includeChildren);

// Counts every change of tree, geometry, visibility and z-order; a cached visible region is
// stale when the count moved.
ULONG TreeGeneration();

// Text cursors in their blink phase "on", for whoever shows pels (captures, a presenter): the
// top-level window, the cursor's rectangle and what of it is visible (its top-level's surface
// coordinates) and its CURSOR_* style. The shower inverts the pels CursorCovers answers.
struct ShownCursor {
    HWND topLevel = NULLHANDLE;
    RECTL rect{};
    Region area;
    ULONG fs = 0;
};
std::vector<ShownCursor> ShownCursors();
bool CursorCovers(const ShownCursor &cursor, LONG x, LONG y);

// ---------------------------------------------------------------- hooks of the graphics layer
// Declared weak: the graphics layer defines them; without them the window layer falls back as
// each line says.
// The presentation space WinBeginPaint hands out: hps when given (else a cached one) for the
// window, its drawing cut to clip (surface coordinates). Fallback: WinGetPS.
HPS BeginPaintSpace(HWND hwnd, HPS hps, const Region &clip) __attribute__((weak));
// WinEndPaint: ends what BeginPaintSpace began (a cached space is released). Fallback:
// WinReleasePS when WinBeginPaint made the space.
void EndPaintSpace(HPS hps) __attribute__((weak));
// Fills area (surface coordinates of the window's top-level) with an RGB colour; used to
// erase backgrounds. Fallback: nothing drawn.
void FillSurface(HWND topLevel, const Region &area, LONG rgb) __attribute__((weak));
// Moves the pels of area (surface coordinates) by dx, dy within the top-level's surface;
// WinScrollWindow and moving a child window use it. Fallback: the area is invalidated instead.
void ScrollSurface(HWND topLevel, const Region &area, LONG dx, LONG dy) __attribute__((weak));
// Reads a region handle into a Region (false when hrgn is none) and writes one.
bool RegionFromHandle(LHANDLE hrgn, Region *out) __attribute__((weak));
bool RegionToHandle(LHANDLE hrgn, const Region &region) __attribute__((weak));
// A top-level window was resized or destroyed (size 0 x 0): its surface follows.
void SurfaceChanged(HWND topLevel, LONG cx, LONG cy) __attribute__((weak));

} // namespace pm
} // namespace host

#endif
