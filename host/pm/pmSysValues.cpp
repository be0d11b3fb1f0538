// System values of the headless screen (its size, the fixed measures of borders, title bars,
// menus and scroll bars, the mouse settings) and its fixed system colours.
#include "pmWindow.h"

namespace {

// RGB of SYSCLR_* -1 (index 0) to -50 (index 49).
const LONG sysColors[50] = {
    0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, // -1..-9
    0x000080, // -10 help highlight
    0x000000, // -11 help text
    0xFFFFFF, // -12 help background
    0xCCCCCC, // -13 application workspace
    0xCCCCCC, // -14 inactive border
    0xFFFFCC, // -15 active border
    0xFFFFFF, // -16 title text
    0x000000, // -17 window text
    0x000000, // -18 menu text
    0x000000, // -19 window frame
    0xFFFFFF, // -20 window
    0xCCCCCC, // -21 menu
    0xCCCCCC, // -22 inactive title
    0x000080, // -23 active title
    0x008080, // -24 background
    0xCCCCCC, // -25 scroll bar
    0x000000, // -26 window static text
    0x000000, // -27 output text
    0xFFFFFF, // -28 active title text
    0x808080, // -29 inactive title text
    0x000080, // -30 active title text background
    0xCCCCCC, // -31 inactive title text background
    0x000080, // -32 highlight background
    0xFFFFFF, // -33 highlight foreground
    0xCCCCCC, // -34 dialog background
    0x000000, // -35 icon text
    0x808080, // -36 shadow
    0x808080, // -37 title bottom
    0x000000, // -38 button default
    0x808080, // -39 button dark
    0xCCCCCC, // -40 button middle
    0xFFFFFF, // -41 button light
    0xFFFFFF, // -42 field background
    0xFFFFFF, // -43 page background
    0x808080, // -44 menu highlight background
    0xFFFFFF, // -45 menu highlight
    0x808080, // -46 menu disabled text
    0xFFFFFF, // -47 entry field
    0x808080, // -48 shadow text
    0x000000, // -49 shadow highlight foreground
    0xCCCCCC, // -50 shadow highlight background
};

} // namespace

extern "C" {

LONG WinQuerySysValue(HWND hwndDesktop, LONG iSysValue) {
    if (host::pm::RealHandle(hwndDesktop) != host::pm::Desktop()->hwnd) {
        return 0;
    }
    switch (iSysValue) {
    case SV_SWAPBUTTON:
        return 0;
    case SV_DBLCLKTIME:
        return 500;
    case SV_CXDBLCLK:
    case SV_CYDBLCLK:
        return 4;
    case SV_CXSIZEBORDER:
    case SV_CYSIZEBORDER:
        return 4;
    case SV_ALARM:
        return 1;
    case SV_CURSORRATE:
        return 500;
    case SV_FIRSTSCROLLRATE:
        return 200;
    case SV_SCROLLRATE:
        return 50;
    case SV_CXSCREEN:
    case SV_CXFULLSCREEN:
        return host::pm::ScreenWidth();
    case SV_CYSCREEN:
        return host::pm::ScreenHeight();
    case SV_CYFULLSCREEN:
        return host::pm::ScreenHeight() - 20;
    case SV_CXVSCROLL:
    case SV_CYHSCROLL:
        return 16;
    case SV_CYVSCROLLARROW:
    case SV_CXHSCROLLARROW:
        return 16;
    case SV_CXBORDER:
    case SV_CYBORDER:
        return 1;
    case SV_CXDLGFRAME:
    case SV_CYDLGFRAME:
        return 3;
    case SV_CYTITLEBAR:
        return 20;
    case SV_CYVSLIDER:
    case SV_CXHSLIDER:
        return 8;
    case SV_CXMINMAXBUTTON:
    case SV_CYMINMAXBUTTON:
        return 18;
    case SV_CYMENU:
        return 20;
    case SV_CXICON:
    case SV_CYICON:
        return 40;
    case SV_CXPOINTER:
    case SV_CYPOINTER:
        return 32;
    case SV_CMOUSEBUTTONS:
        return 3;
    case SV_MOUSEPRESENT:
        return 1;
    default:
        return 0;
    }
}

LONG WinQuerySysColor(HWND hwndDesktop, LONG clr, LONG lReserved) {
    (void)lReserved;
    if (host::pm::RealHandle(hwndDesktop) != host::pm::Desktop()->hwnd || clr > -1 || clr < -50) {
        return -1;
    }
    return sysColors[-clr - 1];
}

} // extern "C"
