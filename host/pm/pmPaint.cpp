// Painting: invalidating and validating update regions, the WM_PAINT a window with one gets,
// WinBeginPaint and WinEndPaint, and scrolling a window's pels.
#include "pmVisRegion.h"
#include "pmWindow.h"

#include <algorithm>
#include <mutex>
#include <set>

namespace {

using host::pm::Region;

// Spaces WinBeginPaint made itself (WinEndPaint releases them).
std::mutex paintLock;
// The set is allocated once and never destroyed, so it can still be used while other static
// objects are torn down. Access it with paintLock held.
std::set<HPS> &OwnSpaces() {
    static auto *spaces = new std::set<HPS>();
    return *spaces;
}

// The rectangle is in the window's own coordinates, so the whole window starts at 0, 0. An unknown
// window gives an empty region.
Region RegionOf(HWND hwnd, const RECTL *prcl) {
    host::pm::WindowPtr window = host::pm::FindWindow(hwnd);
    if (window == nullptr) {
        return Region();
    }
    return Region(prcl != nullptr ? *prcl : RECTL{0, 0, window->cx, window->cy});
}

LONG Complexity(const Region &region) {
    return region.Empty() ? RGN_NULL : region.Rects().size() == 1 ? RGN_RECT : RGN_COMPLEX;
}

// The first window of w's subtree (parents first) of the queue with an update region. *clean
// tells, when none is found, whether the subtree has no update region at all; children found
// clean are remembered so that the next search starts after them.
HWND FindPainted(host::pm::Window *w, HMQ hmq, bool *clean) {
    *clean = w->update.Empty();
    // A window of another queue is not returned, but its update region still makes the subtree
    // unclean.
    if (w->hmq == hmq && !*clean) {
        return w->hwnd;
    }
    const auto &kids = w->children;
    bool prefixClean = true;
    // Children below cleanChildren are skipped unseen, so whatever gives one of them, or a
    // descendant, an update region has to lower this count first, or that window gets no WM_PAINT.
    for (size_t i = std::min(w->cleanChildren, kids.size()); i < kids.size(); i++) {
        bool childClean = true;
        if (host::pm::Window *child = host::pm::FindLocked(kids[i])) {
            HWND found = FindPainted(child, hmq, &childClean);
            if (found != NULLHANDLE) {
                *clean = false;
                return found;
            }
        }
        if (!childClean) {
            // The remembered prefix ends at the first unclean child. If children 0 and 1 are clean
            // and 2 waits for another queue, cleanChildren becomes 2 and later searches start at
            // 2, even when child 3 is clean.
            prefixClean = false;
            *clean = false;
        } else if (prefixClean) {
            w->cleanChildren = i + 1;
        }
    }
    return NULLHANDLE;
}

bool IsFrameClient(const host::pm::WindowPtr &window) {
    host::pm::WindowPtr parent = host::pm::FindWindow(window->parent);
    return window->id == FID_CLIENT && parent != nullptr && (parent->classStyle & CS_FRAME) != 0;
}

} // namespace

namespace host {
namespace pm {

// The tree lock is held for the whole search, because FindPainted walks plain Window pointers and
// updates cleanChildren. The object window's tree is searched only without a filter and after the
// desktop's has given nothing.
HWND NextPaintWindow(HMQ hmq, HWND hwndFilter) {
    std::lock_guard<std::recursive_mutex> guard(TreeLock());
    Window *root = hwndFilter != NULLHANDLE ? FindLocked(hwndFilter) : Desktop().get();
    if (root == nullptr) {
        return NULLHANDLE;
    }
    bool clean;
    HWND found = FindPainted(root, hmq, &clean);
    if (found == NULLHANDLE && hwndFilter == NULLHANDLE) {
        if (Window *object = FindLocked(ObjectWindow())) {
            found = FindPainted(object, hmq, &clean);
        }
    }
    return found;
}

} // namespace pm
} // namespace host

extern "C" {

// Adds to (invalidate) or takes from the update region: a rectangle (NULL: the whole window)
// or a region handle (NULLHANDLE: the whole window).
BOOL ChangeUpdate(HWND hwnd, const RECTL *prcl, HRGN hrgn, bool useRegion, BOOL fIncludeChildren,
                  bool invalidate) {
    if (host::pm::FindWindow(hwnd) == nullptr) {
        return FALSE;
    }
    Region area;
    if (!useRegion || hrgn == NULLHANDLE) {
        // Taken when the call has no region to convert; from the region functions prcl is null, so
        // this is the whole window.
        area = RegionOf(hwnd, prcl);
    } else if (!host::pm::RegionFromHandle || !host::pm::RegionFromHandle(hrgn, &area)) {
        // Fails without touching the update region when no converter is installed or the handle
        // can't be converted.
        return FALSE;
    }
    HWND real = host::pm::RealHandle(hwnd);
    if (invalidate) {
        host::pm::InvalidateArea(real, area, fIncludeChildren != FALSE);
    } else {
        host::pm::ValidateArea(real, area, fIncludeChildren != FALSE);
    }
    return TRUE;
}

BOOL WinInvalidateRect(HWND hwnd, PRECTL prcl, BOOL fIncludeChildren) {
    return ChangeUpdate(hwnd, prcl, NULLHANDLE, false, fIncludeChildren, true);
}

BOOL WinInvalidateRegion(HWND hwnd, HRGN hrgn, BOOL fIncludeChildren) {
    return ChangeUpdate(hwnd, nullptr, hrgn, true, fIncludeChildren, true);
}

BOOL WinValidateRect(HWND hwnd, PRECTL prcl, BOOL fIncludeChildren) {
    return ChangeUpdate(hwnd, prcl, NULLHANDLE, false, fIncludeChildren, false);
}

BOOL WinValidateRegion(HWND hwnd, HRGN hrgn, BOOL fIncludeChildren) {
    return ChangeUpdate(hwnd, nullptr, hrgn, true, fIncludeChildren, false);
}

BOOL WinQueryUpdateRect(HWND hwnd, PRECTL prcl) {
    if (host::pm::FindWindow(hwnd) == nullptr) {
        return FALSE;
    }
    Region update = host::pm::UpdateRegion(host::pm::RealHandle(hwnd));
    if (prcl != nullptr) {
        *prcl = update.Bounds();
    }
    // The result tells whether there is anything to paint, so a caller may pass a null prcl just
    // to ask. The region is only read and stays pending.
    return update.Empty() ? FALSE : TRUE;
}

LONG WinQueryUpdateRegion(HWND hwnd, HRGN hrgn) {
    if (host::pm::FindWindow(hwnd) == nullptr || !host::pm::RegionToHandle) {
        return RGN_ERROR;
    }
    Region update = host::pm::UpdateRegion(host::pm::RealHandle(hwnd));
    return host::pm::RegionToHandle(hrgn, update) ? Complexity(update) : RGN_ERROR;
}

HPS WinBeginPaint(HWND hwnd, HPS hps, PRECTL prclPaint) {
    host::pm::WindowPtr window = host::pm::FindWindow(hwnd);
    if (window == nullptr) {
        return NULLHANDLE;
    }
    hwnd = window->hwnd;
    Region update = host::pm::UpdateRegion(hwnd);
    // Validated before any drawing, so an area invalidated while the window paints stays pending
    // for another WM_PAINT. It is also what stops NextPaintWindow from finding this window again.
    host::pm::ValidateArea(hwnd, update, false);
    if (prclPaint != nullptr) {
        *prclPaint = update.Bounds();
    }
    Region clip = host::pm::VisibleRegion(hwnd);
    POINTL origin{0, 0};
    host::pm::WindowSurfaceOrigin(hwnd, &origin);
    Region surfaceUpdate = update;
    // The visible region is in the coordinates of the surface and the update region in those of
    // the window. With the origin at 100, 50 an update from 0, 0 to 20, 10 becomes 100, 50 to 120,
    // 60 before the two are intersected. The original stays unshifted for the rectangles handed to
    // the caller and to WM_ERASEBACKGROUND.
    surfaceUpdate.Offset(origin.x, origin.y);
    clip.Intersect(surfaceUpdate);
    HPS result = NULLHANDLE;
    if (host::pm::BeginPaintSpace) {
        result = host::pm::BeginPaintSpace(hwnd, hps, clip);
    } else if (hps != NULLHANDLE) {
        // The caller's own space is used and not recorded, so WinEndPaint won't release it.
        result = hps;
    } else {
        result = WinGetPS(hwnd);
        std::lock_guard<std::mutex> guard(paintLock);
        OwnSpaces().insert(result);
    }
    if (IsFrameClient(window) && !update.Empty()) {
        // The frame offers its client to erase the background first.
        RECTL bounds = update.Bounds();
        // A nonzero answer asks for the default erasing, a fill with the window colour. The fill
        // goes to the top-level window's surface, hence the clip in surface coordinates. It
        // happens before the space is returned, so the caller draws over it.
        if (WinSendMsg(hwnd, WM_ERASEBACKGROUND, MPFROMLONG(result), MPFROMP(&bounds)) != nullptr &&
            host::pm::FillSurface) {
            HWND top = host::pm::TopLevelOf(hwnd);
            host::pm::FillSurface(top, clip, WinQuerySysColor(HWND_DESKTOP, SYSCLR_WINDOW, 0));
        }
    }
    return result;
}

BOOL WinEndPaint(HPS hps) {
    if (hps == NULLHANDLE) {
        return FALSE;
    }
    if (host::pm::EndPaintSpace) {
        host::pm::EndPaintSpace(hps);
        return TRUE;
    }
    bool own;
    {
        std::lock_guard<std::mutex> guard(paintLock);
        // Erasing tells in one step whether WinBeginPaint made the space and forgets it, so a
        // second call with the same handle releases nothing. The lock is dropped before the
        // release.
        own = OwnSpaces().erase(hps) != 0;
    }
    if (own) {
        WinReleasePS(hps);
    }
    return TRUE;
}

BOOL WinUpdateWindow(HWND hwnd) {
    host::pm::WindowPtr window = host::pm::FindWindow(hwnd);
    if (window == nullptr) {
        return FALSE;
    }
    // Paints the window and its descendants that need it, parents first, on this thread.
    for (int guard = 0; guard < 10000; guard++) {
        // Searches with the queue of the window itself, so descendants that belong to another
        // queue are left to be painted there.
        HWND next = host::pm::NextPaintWindow(window->hmq, window->hwnd);
        if (next == NULLHANDLE) {
            break;
        }
        QMSG qmsg{};
        qmsg.hwnd = next;
        qmsg.msg = WM_PAINT;
        WinDispatchMsg(window->hab, &qmsg);
    }
    return TRUE;
}

LONG WinScrollWindow(HWND hwnd, LONG dx, LONG dy, PRECTL prclScroll, PRECTL prclClip,
                     HRGN hrgnUpdate, PRECTL prclUpdate, ULONG rgfsw) {
    host::pm::WindowPtr window = host::pm::FindWindow(hwnd);
    if (window == nullptr) {
        return RGN_ERROR;
    }
    hwnd = window->hwnd;
    RECTL all{0, 0, window->cx, window->cy};
    RECTL scroll = prclScroll != nullptr ? host::pm::RectIntersect(*prclScroll, all) : all;
    RECTL clip = prclClip != nullptr ? host::pm::RectIntersect(*prclClip, all) : all;
    POINTL origin{0, 0};
    host::pm::WindowSurfaceOrigin(hwnd, &origin);
    // What may be read and written: the window's visible pels within the scroll and clip
    // rectangles.
    Region visible = host::pm::VisibleRegion(hwnd);
    // Back to window coordinates, in which the scroll and clip rectangles and the update region
    // are given.
    visible.Offset(-origin.x, -origin.y);
    Region source = visible;
    source.Intersect(scroll);
    source.Intersect(clip);
    // The target is limited by the clip but not by the scroll rectangle, so pels may land outside
    // the area they came from. In a fully visible window 100 high, a dy of 10 moves rows 0 to 90
    // up to 10 to 100.
    Region moved = source;
    moved.Offset(dx, dy);
    moved.Intersect(visible);
    moved.Intersect(clip);
    // Pels that arrive from where nothing visible was are damaged, and so is what the move
    // leaves behind.
    Region damaged = visible;
    damaged.Intersect(scroll);
    damaged.Intersect(clip);
    // In the same example rows 0 to 10 remain: they were scrolled away and nothing arrived there.
    damaged.Subtract(moved);
    // A pending update region moves along.
    Region pending = host::pm::UpdateRegion(hwnd);
    pending.Intersect(scroll);
    pending.Intersect(clip);
    if (host::pm::ScrollSurface && !moved.Empty()) {
        Region copied = moved;
        // Goes back from the target to the source, so only pels with a visible destination are
        // copied, and then to surface coordinates.
        copied.Offset(-dx, -dy);
        copied.Offset(origin.x, origin.y);
        host::pm::ScrollSurface(host::pm::TopLevelOf(hwnd), copied, dx, dy);
    } else {
        damaged.Add(moved); // nothing can move pels: all of it is drawn again
    }
    // Has to come before the damage is invalidated: validating the old place afterwards would also
    // clear new damage there. A part pending at 20 to 30 is moved to 30 to 40 by a dy of 10.
    if (!pending.Empty()) {
        host::pm::ValidateArea(hwnd, pending, false);
        pending.Offset(dx, dy);
        pending.Intersect(visible);
        host::pm::InvalidateArea(hwnd, pending, false);
    }
    if ((rgfsw & SW_SCROLLCHILDREN) != 0) {
        std::vector<HWND> kids;
        {
            // The handles are copied under the lock and the moves made without it, as moving a
            // child can change the list or run window procedures. A child gone by then is skipped.
            std::lock_guard<std::recursive_mutex> guard(host::pm::TreeLock());
            kids = window->children;
        }
        for (HWND kid : kids) {
            host::pm::WindowPtr child = host::pm::FindWindow(kid);
            // Tests where the child was before the move; children wholly outside the scroll
            // rectangle stay in place.
            if (child != nullptr && !host::pm::RectEmpty(host::pm::RectIntersect(host::pm::WindowRect(*child), scroll))) {
                // SWP_NOREDRAW because the child's pels were already copied with the surface or
                // counted as damage.
                WinSetWindowPos(kid, NULLHANDLE, child->x + dx, child->y + dy, 0, 0,
                                SWP_MOVE | SWP_NOADJUST | SWP_NOREDRAW);
            }
        }
    }
    // Without this flag the damage is only reported, through the region, the rectangle and the
    // result, and the caller has to redraw it.
    if ((rgfsw & SW_INVALIDATERGN) != 0) {
        host::pm::InvalidateArea(hwnd, damaged, (rgfsw & SW_SCROLLCHILDREN) != 0);
    }
    if (hrgnUpdate != NULLHANDLE && host::pm::RegionToHandle) {
        host::pm::RegionToHandle(hrgnUpdate, damaged);
    }
    if (prclUpdate != nullptr) {
        *prclUpdate = damaged.Bounds();
    }
    return Complexity(damaged);
}

} // extern "C"
