// Creation and destruction of windows: the record, its place among its siblings, the
// creation messages, and the destruction of a window with its descendants.
#include "os2pmmsgbox.h"
#include "pmVisRegion.h"
#include "pmWindow.h"

#include <algorithm>

namespace {

using host::pm::WindowPtr;

} // namespace

namespace host {
namespace pm {

// The front of the list is the top. Behind B in A, B, C gives A, B, child, C; a behind that is no
// child of this parent puts the window on top. The caller holds the tree lock and has taken the
// child out of any former list.
void InsertChild(Window &parent, HWND child, HWND behind) {
    auto &kids = parent.children;
    auto it = behind == HWND_BOTTOM ? kids.end() : std::find(kids.begin(), kids.end(), behind);
    if (behind == HWND_BOTTOM) {
        kids.push_back(child);
    } else if (behind == HWND_TOP || it == kids.end()) {
        kids.insert(kids.begin(), child);
    } else {
        kids.insert(it + 1, child);
    }
    ForgetCleanChildren(&parent);
    // The index reads the child's neighbours and its record, so the child must already be in the
    // list and have been entered as a window.
    IndexChildAdded(parent, child);
}

// A window counts as within itself. The walk climbs from hwnd through its parents and ends at a
// window without one.
bool IsWithin(HWND hwnd, const WindowPtr &window) {
    std::lock_guard<std::recursive_mutex> guard(TreeLock());
    for (Window *each = FindLocked(hwnd); each != nullptr; each = FindLocked(each->parent)) {
        if (each == window.get()) {
            return true;
        }
        if (each->parent == NULLHANDLE) {
            break;
        }
    }
    return false;
}

} // namespace pm
} // namespace host

namespace {

// The window and its descendants, parents before their children.
void Collect(const WindowPtr &window, std::vector<WindowPtr> &out) {
    out.push_back(window);
    std::vector<HWND> kids;
    {
        std::lock_guard<std::recursive_mutex> guard(host::pm::TreeLock());
        // The list is copied under the lock, so the recursion does not walk a vector that another
        // thread may change.
        kids = window->children;
    }
    for (HWND kid : kids) {
        if (WindowPtr child = host::pm::FindWindow(kid)) {
            Collect(child, out);
        }
    }
}

// Needs the tree lock and the old parent handle still in the window; the handle itself is left as
// it is.
void Unlink(host::pm::Window &window) {
    if (host::pm::Window *parent = host::pm::FindLocked(window.parent)) {
        host::pm::RemoveChild(*parent, window.hwnd);
    }
}

// The window's rectangle in surface coordinates (empty when it is in no top-level).
RECTL SurfaceRect(const WindowPtr &window) {
    POINTL origin;
    if (!host::pm::WindowSurfaceOrigin(window->hwnd, &origin)) {
        return RECTL{0, 0, 0, 0};
    }
    return RECTL{origin.x, origin.y, origin.x + window->cx, origin.y + window->cy};
}

// Runs change with the area it uncovers (around window) invalidated afterwards.
template <typename Change> void WithExposure(const WindowPtr &window, bool redraw, Change change) {
    // The rectangle is measured while the window is still in its old place, since the change may
    // take it out of the tree. Exposed windows are handled last, when the new tree stands. Without
    // redraw, or for a window not showing, the exposure stays as constructed.
    host::pm::Exposure exposure;
    if (redraw && host::pm::IsShowing(window->hwnd)) {
        host::pm::ExposeBefore(window, &exposure, SurfaceRect(window));
    }
    change();
    host::pm::TreeChanged();
    host::pm::ExposeAfter(&exposure);
}

// Walks down from parent to the deepest showing child holding the point (parent coordinates).
HWND HitChild(host::pm::Window *parent, LONG x, LONG y, bool deep) {
    // Children are listed top first, so the first hit is the one in front. A hidden child is
    // passed over with all its descendants. The caller holds the tree lock.
    for (HWND kid : parent->children) {
        host::pm::Window *child = host::pm::FindLocked(kid);
        if (child == nullptr || (child->style & WS_VISIBLE) == 0) {
            continue;
        }
        if (x >= child->x && x < child->x + child->cx && y >= child->y && y < child->y + child->cy) {
            if (!deep) {
                return kid;
            }
            // The point moves into the child's coordinates: 30, 20 in the parent is 20, 15 in a
            // child at 10, 5. When no grandchild holds it, the child itself is the answer.
            HWND deeper = HitChild(child, x - child->x, y - child->y, true);
            return deeper != NULLHANDLE ? deeper : kid;
        }
    }
    return NULLHANDLE;
}

// The screen position of a window's origin; false for none.
bool ScreenOrigin(HWND hwnd, POINTL *out) {
    RECTL r;
    if (!host::pm::WindowScreenRect(host::pm::RealHandle(hwnd), &r)) {
        return false;
    }
    *out = POINTL{r.xLeft, r.yBottom};
    return true;
}

} // namespace

extern "C" {

// The window is entered in the tree before its first message, so its procedure can already use the
// handle and create children. WM_CREATE, WM_SIZE and WM_SHOW follow in that order, sent without
// the tree lock. The calling thread must have a message queue, and the window belongs to that
// thread.
HWND WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x,
                     LONG y, LONG cx, LONG cy, HWND hwndOwner, HWND hwndInsertBehind, ULONG id,
                     PVOID pCtlData, PVOID pPresParams) {
    host::pm::Anchor *anchor = host::pm::CurrentAnchor();
    WindowPtr parent = host::pm::FindWindow(hwndParent);
    std::shared_ptr<host::pm::WindowClass> cls = host::pm::FindClass(host::pm::ClassName(pszClass));
    if (anchor == nullptr || !anchor->queue || parent == nullptr || cls == nullptr) {
        return NULLHANDLE;
    }
    WindowPtr owner;
    // No owner is allowed, but a handle given for one must name an existing window.
    if (hwndOwner != NULLHANDLE && (owner = host::pm::FindWindow(hwndOwner)) == nullptr) {
        return NULLHANDLE;
    }
    auto window = std::make_shared<host::pm::Window>();
    window->className = cls->name;
    window->classStyle = cls->style;
    window->proc = cls->proc;
    window->parent = parent->hwnd;
    window->owner = owner != nullptr ? owner->hwnd : NULLHANDLE;
    // Class styles CS_CLIPCHILDREN and CS_CLIPSIBLINGS are the window styles of the same bits.
    window->style = flStyle | (cls->style & (CS_CLIPCHILDREN | CS_CLIPSIBLINGS));
    window->id = id;
    window->x = x;
    window->y = y;
    window->cx = cx;
    window->cy = cy;
    window->text = pszName != nullptr ? pszName : "";
    // The byte count is rounded up to whole words of 4, each taking 8 bytes here: 4 gives 8 bytes,
    // 5 gives 16, 0 gives none.
    window->words.assign((cls->cbWindowData + 3) / 4 * 8, 0); // 4-byte words in pointer slots
    window->hab = anchor->hab;
    window->hmq = anchor->queue->hmq;
    HWND hwnd;
    {
        // Entering and linking happen under one lock, so no other thread that takes it finds the
        // window missing from its parent's list.
        std::lock_guard<std::recursive_mutex> guard(host::pm::TreeLock());
        hwnd = host::pm::EnterWindow(window);
        if (hwnd == NULLHANDLE) {
            return NULLHANDLE;
        }
        host::pm::InsertChild(*parent, hwnd, hwndInsertBehind);
    }

    // A local copy, as the create structure points into it while WM_CREATE is handled. A built-in
    // class given by its class word arrives here as its "#n" name.
    std::string className = cls->name;
    CREATESTRUCT create{};
    create.pPresParams = pPresParams;
    create.pCtlData = pCtlData;
    create.id = id;
    create.hwndInsertBehind = hwndInsertBehind;
    create.hwndOwner = window->owner;
    create.cy = cy;
    create.cx = cx;
    create.y = y;
    create.x = x;
    create.flStyle = flStyle;
    // The caller's own pointer, which may be null although the window's text is then an empty
    // string.
    create.pszText = const_cast<PSZ>(pszName);
    create.pszClass = const_cast<PSZ>(className.c_str());
    create.hwndParent = parent->hwnd;
    // A non-zero reply refuses the creation. The window is already in the tree and may have
    // children by now, so it goes through the full destruction.
    if (WinSendMsg(hwnd, WM_CREATE, MPFROMP(pCtlData), MPFROMP(&create)) != nullptr) {
        WinDestroyWindow(hwnd);
        return NULLHANDLE;
    }
    if (host::pm::FindWindow(hwnd) == nullptr) {
        return NULLHANDLE; // the window destroyed itself
    }
    // The hook may be unset. It is told of a new top-level window before the size and show
    // messages go out.
    if (host::pm::IsTopLevel(*window) && host::pm::SurfaceChanged) {
        host::pm::SurfaceChanged(hwnd, cx, cy);
    }
    // A window created with no extent at all gets no WM_SIZE; otherwise the old size is reported
    // as 0, 0.
    if (cx != 0 || cy != 0) {
        WinSendMsg(hwnd, WM_SIZE, MPFROM2SHORT(0, 0), MPFROM2SHORT(cx, cy));
    }
    if ((flStyle & WS_VISIBLE) != 0) {
        host::pm::InvalidateArea(hwnd, host::pm::Region(RECTL{0, 0, cx, cy}), true);
        WinSendMsg(hwnd, WM_SHOW, MPFROMLONG(TRUE), MPVOID);
    }
    return hwnd;
}

// Works in three steps: WM_DESTROY to the window and its descendants while all are still in the
// tree, removal of all of them under one lock, then the clearing of what else refers to them. The
// desktop and the object window are refused.
BOOL WinDestroyWindow(HWND hwnd) {
    WindowPtr window = host::pm::FindWindow(hwnd);
    if (window == nullptr || window == host::pm::Desktop() || window->hwnd == host::pm::ObjectWindow()) {
        return FALSE;
    }
    // These shared pointers keep the records alive after the windows have been removed.
    std::vector<WindowPtr> doomed;
    Collect(window, doomed);
    for (const WindowPtr &each : doomed) {
        // A WM_DESTROY handler may itself destroy windows further down this list; those are not
        // told twice.
        if (!each->destroyed) {
            WinSendMsg(each->hwnd, WM_DESTROY, MPVOID, MPVOID);
        }
    }
    // Asked before the window is unlinked, because the answer is needed after it is gone.
    bool topLevel = host::pm::IsTopLevel(*window);
    WithExposure(window, true, [&] {
        std::lock_guard<std::recursive_mutex> guard(host::pm::TreeLock());
        // Only the top of the subtree is taken out of a child list; the descendants' lists are
        // cleared whole below.
        Unlink(*window);
        for (const WindowPtr &each : doomed) {
            each->destroyed = true;
            each->children.clear();
            host::pm::DropChildIndex(*each);
            each->cleanChildren = 0;
            each->update.Clear();
            host::pm::RemoveWindow(each->hwnd);
        }
    });
    for (const WindowPtr &each : doomed) {
        each->control.reset();
        host::pm::DropWindowTimers(each->hmq, each->hwnd);
    }
    if (topLevel && host::pm::SurfaceChanged) {
        // A size of 0, 0 tells the hook that this window no longer has a surface.
        host::pm::SurfaceChanged(window->hwnd, 0, 0);
    }
    // Focus and activation are settled last, when the removed windows can no longer be found and
    // so cannot be chosen.
    host::pm::DropFocusIfGone();
    host::pm::ActivateNext(window->hwnd);
    return TRUE;
}

// The first switch answers what the window's own record can tell; the remaining commands need its
// place among its siblings. An unknown command, or no such relative, gives NULLHANDLE.
HWND WinQueryWindow(HWND hwnd, LONG cmd) {
    std::lock_guard<std::recursive_mutex> guard(host::pm::TreeLock());
    host::pm::Window *window = host::pm::FindLocked(hwnd);
    if (window == nullptr) {
        return NULLHANDLE;
    }
    switch (cmd) {
    case QW_OWNER:
        return window->owner;
    case QW_PARENT:
        return window->parent;
    case QW_TOP:
        return window->children.empty() ? NULLHANDLE : window->children.front();
    case QW_BOTTOM:
        return window->children.empty() ? NULLHANDLE : window->children.back();
    case QW_FRAMEOWNER: {
        // The owner when it shares the window's parent, else that owner's top-level ancestor
        // among the window's siblings.
        host::pm::Window *owner = host::pm::FindLocked(window->owner);
        // Climbs from the owner through its parents until one is a sibling of the window; running
        // out of parents means there is none.
        while (owner != nullptr && owner->parent != window->parent) {
            owner = host::pm::FindLocked(owner->parent);
        }
        return owner != nullptr ? owner->hwnd : NULLHANDLE;
    }
    default:
        break;
    }
    // A window without a parent has no siblings, so the commands below find nothing for it.
    host::pm::Window *parent = host::pm::FindLocked(window->parent);
    if (parent == nullptr) {
        return NULLHANDLE;
    }
    auto &kids = parent->children;
    auto it = std::find(kids.begin(), kids.end(), window->hwnd);
    if (it == kids.end()) {
        return NULLHANDLE;
    }
    switch (cmd) {
    case QW_NEXT:
        return it + 1 == kids.end() ? NULLHANDLE : *(it + 1);
    case QW_PREV:
        return it == kids.begin() ? NULLHANDLE : *(it - 1);
    case QW_NEXTTOP:
    case QW_PREVTOP: {
        // The next (previous) top-level window in z-order, wrapping around, that is not owned.
        if (!host::pm::IsTopLevel(*window)) {
            return NULLHANDLE;
        }
        size_t n = kids.size();
        size_t at = static_cast<size_t>(it - kids.begin());
        for (size_t step = 1; step < n; step++) {
            // With four windows and this one at 1, next looks at 2, 3, 0 and previous at 0, 3, 2.
            // Adding n first keeps the unsigned difference from going below zero. The window
            // itself is not a candidate.
            size_t i = cmd == QW_NEXTTOP ? (at + step) % n : (at + n - step) % n;
            host::pm::Window *other = host::pm::FindLocked(kids[i]);
            if (other != nullptr && other->owner == NULLHANDLE) {
                return kids[i];
            }
        }
        return NULLHANDLE;
    }
    default:
        return NULLHANDLE;
    }
}

// Looks at direct children only; when several share the id, the topmost wins.
HWND WinWindowFromID(HWND hwndParent, ULONG id) {
    std::lock_guard<std::recursive_mutex> guard(host::pm::TreeLock());
    host::pm::Window *parent = host::pm::FindLocked(hwndParent);
    if (parent == nullptr) {
        return NULLHANDLE;
    }
    for (HWND kid : parent->children) {
        host::pm::Window *child = host::pm::FindLocked(kid);
        if (child != nullptr && child->id == id) {
            return kid;
        }
    }
    return NULLHANDLE;
}

HAB WinQueryAnchorBlock(HWND hwnd) {
    WindowPtr window = host::pm::FindWindow(hwnd);
    return window != nullptr ? window->hab : NULLHANDLE;
}

// The window keeps its x and y, which now count from the new parent, and goes on top of its new
// siblings. A parent that is the window itself or one of its descendants is refused, as that would
// close a loop. Naming the present parent succeeds and leaves the z-order alone.
BOOL WinSetParent(HWND hwnd, HWND hwndNewParent, BOOL fRedraw) {
    WindowPtr window = host::pm::FindWindow(hwnd);
    WindowPtr parent = host::pm::FindWindow(hwndNewParent);
    if (window == nullptr || parent == nullptr || window == host::pm::Desktop() ||
        window->hwnd == host::pm::ObjectWindow() || host::pm::IsWithin(parent->hwnd, window)) {
        return FALSE;
    }
    if (window->parent == parent->hwnd) {
        return TRUE;
    }
    bool wasTop = host::pm::IsTopLevel(*window);
    WithExposure(window, fRedraw != FALSE, [&] {
        std::lock_guard<std::recursive_mutex> guard(host::pm::TreeLock());
        // Must come before the parent handle is replaced, since it finds the old child list
        // through that handle.
        Unlink(*window);
        window->parent = parent->hwnd;
        host::pm::InsertChild(*parent, window->hwnd, HWND_TOP);
    });
    // The exposure covers the place left behind; here the window is invalidated whole at its new
    // one.
    if (fRedraw && host::pm::IsShowing(window->hwnd)) {
        host::pm::InvalidateArea(window->hwnd, host::pm::Region(RECTL{0, 0, window->cx, window->cy}),
                                 true);
    }
    bool isTop = host::pm::IsTopLevel(*window);
    // The hook is called only when the window becomes or stops being a top-level: with its size in
    // the first case, with 0, 0 in the second.
    if (host::pm::SurfaceChanged && wasTop != isTop) {
        host::pm::SurfaceChanged(window->hwnd, isTop ? window->cx : 0, isTop ? window->cy : 0);
    }
    if (wasTop && !isTop) {
        host::pm::ActivateNext(window->hwnd);
    }
    return TRUE;
}

// NULLHANDLE takes the owner away. An unknown new owner fails and leaves the old one in place.
BOOL WinSetOwner(HWND hwnd, HWND hwndNewOwner) {
    WindowPtr window = host::pm::FindWindow(hwnd);
    if (window == nullptr || window == host::pm::Desktop()) {
        return FALSE;
    }
    std::lock_guard<std::recursive_mutex> guard(host::pm::TreeLock());
    if (hwndNewOwner == NULLHANDLE) {
        window->owner = NULLHANDLE;
        return TRUE;
    }
    host::pm::Window *owner = host::pm::FindLocked(hwndNewOwner);
    if (owner == nullptr) {
        return FALSE;
    }
    window->owner = owner->hwnd;
    return TRUE;
}

// True for descendants at any depth, and for the window compared with itself.
BOOL WinIsChild(HWND hwnd, HWND hwndParent) {
    WindowPtr parent = host::pm::FindWindow(hwndParent);
    return parent != nullptr && host::pm::FindWindow(hwnd) != nullptr &&
                   host::pm::IsWithin(host::pm::RealHandle(hwnd), parent)
               ? TRUE
               : FALSE;
}

// The point is in the parent's coordinates. Outside the parent there is no hit; inside it but on
// no visible child, the parent itself is returned.
HWND WinWindowFromPoint(HWND hwndParent, PPOINTL pptl, BOOL fChildren) {
    if (pptl == nullptr) {
        return NULLHANDLE;
    }
    std::lock_guard<std::recursive_mutex> guard(host::pm::TreeLock());
    host::pm::Window *parent = host::pm::FindLocked(hwndParent);
    if (parent == nullptr || pptl->x < 0 || pptl->y < 0 || pptl->x >= parent->cx ||
        pptl->y >= parent->cy) {
        return NULLHANDLE;
    }
    HWND hit = HitChild(parent, pptl->x, pptl->y, fChildren != FALSE);
    return hit != NULLHANDLE ? hit : parent->hwnd;
}

// Both origins are looked up before any point is changed, so a failure leaves the array as it was.
// With origins 100, 50 and 30, 20, the point 5, 5 becomes 75, 35.
BOOL WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, PPOINTL prgptl, LONG cwpt) {
    POINTL from, to;
    if (prgptl == nullptr || cwpt < 0 || !ScreenOrigin(hwndFrom, &from) || !ScreenOrigin(hwndTo, &to)) {
        return FALSE;
    }
    for (LONG i = 0; i < cwpt; i++) {
        prgptl[i].x += from.x - to.x;
        prgptl[i].y += from.y - to.y;
    }
    return TRUE;
}

BOOL WinEnableWindow(HWND hwnd, BOOL fEnable) {
    WindowPtr window = host::pm::FindWindow(hwnd);
    if (window == nullptr || window == host::pm::Desktop()) {
        return FALSE;
    }
    bool changed;
    {
        std::lock_guard<std::recursive_mutex> guard(host::pm::TreeLock());
        bool enabled = (window->style & WS_DISABLED) == 0;
        // The change is determined together with the style update under the lock, but the message
        // is sent after it is released. Setting the state a window already has sends nothing.
        changed = enabled != (fEnable != FALSE);
        if (fEnable) {
            window->style &= ~WS_DISABLED;
        } else {
            window->style |= WS_DISABLED;
        }
    }
    if (changed) {
        WinSendMsg(window->hwnd, WM_ENABLE, MPFROMLONG(fEnable ? TRUE : FALSE), MPVOID);
        if (!fEnable) {
            // A disabled window keeps neither the focus nor the mouse.
            if (host::pm::IsWithin(WinQueryFocus(HWND_DESKTOP), window)) {
                WinSetFocus(HWND_DESKTOP, NULLHANDLE);
            }
            if (WinQueryCapture(HWND_DESKTOP) == window->hwnd) {
                WinSetCapture(HWND_DESKTOP, NULLHANDLE);
            }
        }
    }
    return TRUE;
}

// Looks at the window's own style only: a child of a disabled window still counts as enabled.
BOOL WinIsWindowEnabled(HWND hwnd) {
    WindowPtr window = host::pm::FindWindow(hwnd);
    return window != nullptr && (window->style & WS_DISABLED) == 0 ? TRUE : FALSE;
}

LONG WinQueryClassName(HWND hwnd, LONG cchMax, PCH pch) {
    WindowPtr window = host::pm::FindWindow(hwnd);
    if (window == nullptr || pch == nullptr || cchMax <= 0) {
        return 0;
    }
    // cchMax includes the closing NUL: a name of six characters with cchMax 4 is cut to three, and
    // 3 is returned.
    size_t n = std::min(window->className.size(), static_cast<size_t>(cchMax - 1));
    window->className.copy(pch, n);
    pch[n] = '\0';
    return static_cast<LONG>(n);
}

} // extern "C"
