// Host-internal interface of the built-in controls (static texts, buttons, scroll bars, menus):
// their window procedures, the menubar layout the frame asks for, and shared drawing helpers.
#ifndef HOST_PM_CONTROLS_H
#define HOST_PM_CONTROLS_H

#include "os2gpi.h"
#include "os2pmctl.h"
#include "os2pmmsgbox.h"

#include <functional>
#include <string>

namespace host {
namespace pm {

MRESULT EXPENTRY StaticWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY ButtonWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY ScrollbarWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY MenuWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// The height a menubar needs at width cx: its item lines times SV_CYMENU (one line at least);
// 0 when hwndMenu is no menu.
LONG MenuBarHeight(HWND hwndMenu, LONG cx);

// The menu that takes the keyboard while menu mode runs, else NULLHANDLE.
HWND MenuKeyWindow();

// Drawing shared by the controls; rectangles are exclusive at the right and top.
namespace ctl {

// The window's text.
std::string WindowText(HWND hwnd);
// The default handling of a message that changes the look (text, enabling), then a repaint.
MRESULT DefAndRepaint(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// WM_PAINT: draws with the paint space of the update region, then validates it.
MRESULT PaintWith(HWND hwnd, const std::function<void(HPS)> &draw);
// Draws into a space of the whole window at once (a state change between paints).
void DrawNow(HWND hwnd, const std::function<void(HPS)> &draw);

// Fills x0..x1, y0..y1 with a colour (SYSCLR_* or RGB of an RGB space).
void Fill(HPS hps, LONG x0, LONG y0, LONG x1, LONG y1, LONG color);
// A one-pel bevel inside the rectangle: light top and left, dark bottom and right when raised.
void Bevel(HPS hps, const RECTL &r, bool raised);
// A one-pel frame inside the rectangle in one colour.
void Frame(HPS hps, const RECTL &r, LONG color);

// A label with mnemonic marks: "~x" underlines x, "~~" is one tilde; a tab starts the
// accelerator text.
struct Label {
    std::string text;
    int underline = -1; // byte index into text, -1 when none
    std::string accel;
};
Label ParseLabel(const std::string &raw, bool mnemonics = true);

struct TextSize {
    LONG width = 0;
    LONG ascent = 0;
    LONG descent = 0;
};
TextSize Measure(HPS hps, const std::string &text);
// Draws text with its baseline at y, the character at `underline` (when >= 0) underlined.
void DrawText(HPS hps, LONG x, LONG y, const std::string &text, LONG color, int underline = -1);
// Draws a label centred (or at the left when !center) in the rectangle.
void DrawLabel(HPS hps, const RECTL &r, const Label &label, LONG color, bool center);

} // namespace ctl
} // namespace pm
} // namespace host

#endif
