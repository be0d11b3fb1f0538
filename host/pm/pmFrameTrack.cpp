// Moving and sizing a frame: WM_QUERYTRACKINFO asks the frame its limits, then a loop follows
// the pointer (or arrow keys) until the button is released or Enter is pressed; Esc cancels.
// The frame moves once at the end, through WM_ADJUSTFRAMEPOS. Headless, a loop that runs out
// of input asks the modal procedure for the rectangle.
#include "os2pmmsgbox.h"
#include "os2pmtest.h"
#include "pmFrameParts.h"
#include "pmModal.h"
#include "pmState.h"
#include "pmWindow.h"

#include <algorithm>

namespace {

// Applies a pointer (or key) offset to the edges the flags name; TF_MOVE moves all four.
RECTL Moved(const RECTL &start, ULONG tf, LONG dx, LONG dy) {
    RECTL r = start;
    if ((tf & TF_LEFT) != 0) {
        r.xLeft += dx;
    }
    if ((tf & TF_RIGHT) != 0) {
        r.xRight += dx;
    }
    if ((tf & TF_BOTTOM) != 0) {
        r.yBottom += dy;
    }
    if ((tf & TF_TOP) != 0) {
        r.yTop += dy;
    }
    return r;
}

// Keeps the size between the track sizes, moving the edge that is being dragged, and a moved
// rectangle inside the boundary when TF_ALLINBOUNDARY asks so.
RECTL Clamped(RECTL r, const TRACKINFO &info, ULONG tf) {
    LONG cx = std::max(info.ptlMinTrackSize.x, std::min(r.xRight - r.xLeft, info.ptlMaxTrackSize.x));
    LONG cy = std::max(info.ptlMinTrackSize.y, std::min(r.yTop - r.yBottom, info.ptlMaxTrackSize.y));
    if ((tf & TF_MOVE) != TF_MOVE) {
        if ((tf & TF_LEFT) != 0) {
            r.xLeft = r.xRight - cx;
        } else {
            r.xRight = r.xLeft + cx;
        }
        if ((tf & TF_BOTTOM) != 0) {
            r.yBottom = r.yTop - cy;
        } else {
            r.yTop = r.yBottom + cy;
        }
    }
    if ((tf & TF_ALLINBOUNDARY) != 0) {
        const RECTL &b = info.rclBoundary;
        LONG sx = r.xRight > b.xRight ? b.xRight - r.xRight : 0;
        sx = r.xLeft + sx < b.xLeft ? b.xLeft - r.xLeft : sx;
        LONG sy = r.yTop > b.yTop ? b.yTop - r.yTop : 0;
        sy = r.yBottom + sy < b.yBottom ? b.yBottom - r.yBottom : sy;
        r = RECTL{r.xLeft + sx, r.yBottom + sy, r.xRight + sx, r.yTop + sy};
    }
    return r;
}

enum class End { Going, Done, Cancelled };

} // namespace

namespace host {
namespace pm {

void DefaultTrackInfo(HWND frame, TRACKINFO *info) {
    SWP swp;
    WinQueryWindowPos(frame, &swp);
    *info = TRACKINFO{};
    info->cxBorder = info->cyBorder = 4;
    info->cxGrid = info->cyGrid = 1;
    info->cxKeyboard = info->cyKeyboard = 8;
    info->rclTrack = RECTL{swp.x, swp.y, swp.x + swp.cx, swp.y + swp.cy};
    info->rclBoundary = RECTL{0, 0, ScreenWidth(), ScreenHeight()};
    RECTL none{0, 0, 0, 0};
    WinCalcFrameRect(frame, &none, FALSE); // the decoration around an empty client
    info->ptlMinTrackSize = POINTL{none.xRight - none.xLeft, none.yTop - none.yBottom};
    info->ptlMaxTrackSize = POINTL{ScreenWidth(), ScreenHeight()};
}

bool TrackFrame(HWND frame, ULONG tf, bool keyboard) {
    Anchor *anchor = CurrentAnchor();
    if (anchor == nullptr || !anchor->queue || FindWindow(frame) == nullptr) {
        return false;
    }
    TRACKINFO info;
    DefaultTrackInfo(frame, &info);
    info.fs = tf;
    if (WinSendMsg(frame, WM_QUERYTRACKINFO, MPFROMSHORT(tf), MPFROMP(&info)) == nullptr) {
        return false;
    }
    tf = info.fs;
    const RECTL start = info.rclTrack;
    RECTL rect = start;
    POINTL origin; // where the press that started the drag was
    WinQueryMsgPos(anchor->hab, &origin);
    HWND oldCapture = WinQueryCapture(HWND_DESKTOP);
    if (!keyboard) {
        WinSetCapture(HWND_DESKTOP, frame);
    }
    LONG kx = 0, ky = 0; // keyboard offset
    HAB hab = anchor->hab;
    End end = End::Going;
    while (end == End::Going && WinIsWindow(hab, frame)) {
        QMSG qmsg;
        bool got = WinPeekMsg(hab, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE) != FALSE;
        if (!got && PresenterActive()) {
            WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0); // a WM_QUIT comes back as one
            got = true;
        }
        if (!got) {
            RECTL answer = rect;
            if (RunModal(HOSTPM_MODAL_TRACK, frame, &answer)) {
                rect = Clamped(answer, info, tf);
                end = End::Done;
            } else {
                end = End::Cancelled;
            }
            break;
        }
        switch (qmsg.msg) {
        case WM_QUIT:
            WinPostQueueMsg(anchor->queue->hmq, WM_QUIT, qmsg.mp1, qmsg.mp2);
            end = End::Cancelled;
            break;
        case WM_MOUSEMOVE:
            if (!keyboard) {
                rect = Clamped(Moved(start, tf, qmsg.ptl.x - origin.x, qmsg.ptl.y - origin.y), info, tf);
            }
            break;
        case WM_BUTTON1UP:
            if (!keyboard) {
                rect = Clamped(Moved(start, tf, qmsg.ptl.x - origin.x, qmsg.ptl.y - origin.y), info, tf);
                end = End::Done;
            }
            break;
        case WM_CHAR: {
            ULONG fs = SHORT1FROMMP(qmsg.mp1);
            USHORT vk = SHORT2FROMMP(qmsg.mp2);
            if ((fs & KC_KEYUP) != 0 || (fs & KC_VIRTUALKEY) == 0) {
                break;
            }
            if (vk == VK_ESC) {
                end = End::Cancelled;
            } else if (vk == VK_NEWLINE || vk == VK_ENTER) {
                end = End::Done;
            } else if (vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN) {
                kx += vk == VK_LEFT ? -info.cxKeyboard : vk == VK_RIGHT ? info.cxKeyboard : 0;
                ky += vk == VK_DOWN ? -info.cyKeyboard : vk == VK_UP ? info.cyKeyboard : 0;
                rect = Clamped(Moved(start, tf, kx, ky), info, tf);
            }
            break;
        }
        case WM_BUTTON1DOWN:
        case WM_BUTTON2DOWN:
        case WM_BUTTON2UP:
        case WM_BUTTON3DOWN:
        case WM_BUTTON3UP:
        case WM_BUTTON1DBLCLK:
        case WM_BUTTON2DBLCLK:
        case WM_BUTTON3DBLCLK:
            break; // the drag owns the mouse
        default:
            WinDispatchMsg(hab, &qmsg);
            break;
        }
    }
    if (!keyboard && WinQueryCapture(HWND_DESKTOP) == frame) {
        WinSetCapture(HWND_DESKTOP, oldCapture != frame ? oldCapture : NULLHANDLE);
    }
    if (end != End::Done || !WinIsWindow(hab, frame)) {
        return false; // nothing moved: the frame stays where it was
    }
    if (rect.xLeft == start.xLeft && rect.xRight == start.xRight && rect.yBottom == start.yBottom &&
        rect.yTop == start.yTop) {
        return true;
    }
    WinSetWindowPos(frame, NULLHANDLE, rect.xLeft, rect.yBottom, rect.xRight - rect.xLeft, rect.yTop - rect.yBottom,
                    SWP_MOVE | SWP_SIZE);
    return true;
}

} // namespace pm
} // namespace host
