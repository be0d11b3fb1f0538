// Host-internal parts of frame windows: the tracking loop, the frame controls (title bar,
// min/max buttons, system menu, scroll bars) and where they go inside the frame.
#ifndef HOST_PM_FRAME_PARTS_H
#define HOST_PM_FRAME_PARTS_H

#include "os2pm.h"

namespace host {
namespace pm {

// The tracking limits a frame answers when its procedure leaves them.
void DefaultTrackInfo(HWND frame, TRACKINFO *info);
// Moves or sizes the frame by the pointer (or, keyboard, by arrow keys); false when cancelled.
bool TrackFrame(HWND frame, ULONG tf, bool keyboard);

// Makes the controls the creation flags ask for as children of the frame; the system menu's
// submenu (not a child of the frame) goes when the frame does.
void MakeFrameControls(HWND frame, ULONG fcf);
void DestroySystemMenu(HWND frame);
// The system commands of the system menu's submenu, in order (0 for the separator).
extern const USHORT kSystemMenuCommands[8];

// A one-pel outline just inside r.
void OutlineRect(HPS hps, const RECTL &r, LONG color);

// Procedures of the title bar ("#9") and of the min/max buttons ("#minmax").
MRESULT EXPENTRY TitleBarWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY MinMaxWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

} // namespace pm
} // namespace host

#endif
