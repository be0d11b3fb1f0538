// System values of the headless screen: its size and the fixed measures of frame borders,
// title bars and scroll bars.
#include "pmWindow.h"

extern "C" {

LONG WinQuerySysValue(HWND hwndDesktop, LONG iSysValue) {
    if (host::pm::RealHandle(hwndDesktop) != host::pm::Desktop()->hwnd) {
        return 0;
    }
    switch (iSysValue) {
    case SV_CXSIZEBORDER:
    case SV_CYSIZEBORDER:
        return 4;
    case SV_CXSCREEN:
        return host::pm::kScreenWidth;
    case SV_CYSCREEN:
        return host::pm::kScreenHeight;
    case SV_CXVSCROLL:
    case SV_CYHSCROLL:
        return 16;
    case SV_CXBORDER:
    case SV_CYBORDER:
        return 1;
    case SV_CYTITLEBAR:
        return 20;
    default:
        return 0;
    }
}

} // extern "C"
