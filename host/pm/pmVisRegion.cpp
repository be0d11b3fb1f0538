// Visible and update regions: where each window may draw in its top-level's surface, the
// exposure that a change of the tree uncovers, and the update regions that WM_PAINT serves.
#include "pmVisRegion.h"
#include "pmWindow.h"

#include <algorithm>

namespace {

using host::pm::FindLocked;
using host::pm::Region;
using host::pm::Window;
using host::pm::WindowPtr;

// Works out where each window may draw by taking its rectangle and subtracting what covers it, and
// turns changes of that into update regions. VisibleLocked cuts in surface coordinates;
// OwnVisibleLocked shifts the result into the window's own, in which update regions are kept.
// Around a tree change, ExposeBefore and ExposeAfter work as a pair on one Exposure, and
// AddUpdateLocked records the area gained and wakes the painter. The helpers expect TreeLock to be
// held; it is recursive, so the public functions can also be entered by a thread that already
// holds it.
Window *DesktopLocked() { return host::pm::Desktop().get(); }

// True only when the walk up reaches the desktop with every window on the way visible and not
// minimised. A null w or a parent that is not found ends the walk at null and gives false; the
// desktop itself gives true.
bool ShowingLocked(const Window *w) {
    Window *desktop = DesktopLocked();
    for (; w != nullptr && w != desktop; w = FindLocked(w->parent)) {
        if ((w->style & WS_VISIBLE) == 0 || (w->style & WS_MINIMIZED) != 0) {
            return false;
        }
        if (w->parent == NULLHANDLE) {
            return false; // an object window
        }
    }
    return w == desktop;
}

// The origin of w in its top-level's surface; false when w is not within a top-level.
bool SurfaceOriginLocked(const Window *w, POINTL *out) {
    Window *desktop = DesktopLocked();
    LONG x = 0, y = 0;
    while (w != nullptr && w != desktop) {
        // The top-level's own x and y are left out because its surface starts at its own corner. A
        // window at (10, 20) inside a child at (5, 5) of the top-level gets (15, 25).
        if (host::pm::IsTopLevel(*w)) {
            *out = POINTL{x, y};
            return true;
        }
        x += w->x;
        y += w->y;
        w = FindLocked(w->parent);
    }
    return false;
}

RECTL Offset(RECTL r, LONG dx, LONG dy) {
    r.xLeft += dx;
    r.xRight += dx;
    r.yBottom += dy;
    r.yTop += dy;
    return r;
}

// Looks at the window's own style only; ShowingLocked also asks the ancestors.
bool Shows(const Window *w) { return (w->style & WS_VISIBLE) != 0 && (w->style & WS_MINIMIZED) == 0; }

// Subtracts the showing siblings above w (origin: w's parent's surface origin).
void CutSiblingsAbove(const Window *w, const POINTL &parentOrigin, Region *region) {
    Window *parent = FindLocked(w->parent);
    if (parent == nullptr) {
        return;
    }
    // The bounds are taken once and stay valid for the test below, since subtracting can only
    // shrink the region.
    RECTL bounds = region->Bounds();
    for (HWND kid : parent->children) {
        // Children are kept topmost first, so those before w lie above it and the rest cannot
        // cover it.
        if (kid == w->hwnd) {
            break;
        }
        Window *sib = FindLocked(kid);
        if (sib == nullptr || !Shows(sib)) {
            continue;
        }
        RECTL r = Offset(host::pm::WindowRect(*sib), parentOrigin.x, parentOrigin.y);
        if (!host::pm::RectEmpty(host::pm::RectIntersect(r, bounds))) {
            region->Subtract(r);
        }
    }
}

// The visible region of w in its top-level's surface, only within clip when one is given: what
// lies outside it is never cut, so a window with many children costs only the ones that meet
// the clip.
Region VisibleLocked(Window *w, ULONG flags, const RECTL *clip = nullptr) {
    Region region;
    Window *desktop = DesktopLocked();
    if (w == desktop) {
        // The desktop's region is in screen coordinates and ignores clip as well as the flags.
        region = Region(RECTL{0, 0, desktop->cx, desktop->cy});
        for (HWND kid : desktop->children) {
            Window *top = FindLocked(kid);
            if (top != nullptr && Shows(top)) {
                region.Subtract(host::pm::WindowRect(*top));
            }
        }
        return region;
    }
    POINTL origin;
    if (w == nullptr || !ShowingLocked(w) || !SurfaceOriginLocked(w, &origin)) {
        return region;
    }
    bool clipChildren, clipSiblings;
    if ((flags & host::pm::kClipExplicit) != 0) {
        clipChildren = (flags & host::pm::kClipChildren) != 0;
        clipSiblings = (flags & host::pm::kClipSiblings) != 0;
    } else {
        clipChildren = (w->style & WS_CLIPCHILDREN) != 0;
        clipSiblings = (w->style & WS_CLIPSIBLINGS) != 0;
    }
    region = Region(RECTL{origin.x, origin.y, origin.x + w->cx, origin.y + w->cy});
    if (clip != nullptr) {
        region.Intersect(*clip);
        if (region.Empty()) {
            return region;
        }
    }
    // Up the ancestors to the top-level: each cuts to its rectangle and, where it clips its
    // siblings, loses the siblings above it.
    Window *each = w;
    // Walks up with the origin of each window in the surface. A child at x = 150, 100 wide, in a
    // top-level 200 wide starts as 150 to 250 and is cut to 150 to 200. The loop stops at the
    // top-level, so other top-level windows are never subtracted.
    POINTL eachOrigin = origin;
    bool first = true;
    while (!host::pm::IsTopLevel(*each)) {
        Window *parent = FindLocked(each->parent);
        if (parent == nullptr) {
            return Region();
        }
        POINTL parentOrigin{eachOrigin.x - each->x, eachOrigin.y - each->y};
        // The caller's clip flags apply to w alone; each ancestor goes by its own style.
        if (first ? clipSiblings : (each->style & WS_CLIPSIBLINGS) != 0) {
            CutSiblingsAbove(each, parentOrigin, &region);
        }
        region.Intersect(RECTL{parentOrigin.x, parentOrigin.y, parentOrigin.x + parent->cx,
                               parentOrigin.y + parent->cy});
        each = parent;
        eachOrigin = parentOrigin;
        first = false;
    }
    // Children come last, when the region is smallest, so more of them fail the bounds test and
    // cost no subtraction.
    if (clipChildren && !region.Empty()) {
        RECTL bounds = region.Bounds();
        for (HWND kid : w->children) {
            Window *child = FindLocked(kid);
            if (child != nullptr && Shows(child)) {
                RECTL r = Offset(host::pm::WindowRect(*child), origin.x, origin.y);
                if (!host::pm::RectEmpty(host::pm::RectIntersect(r, bounds))) {
                    region.Subtract(r);
                }
            }
        }
    }
    return region;
}

// The visible region of w in its own coordinates (within clip, in surface coordinates).
Region OwnVisibleLocked(Window *w, const RECTL *clip = nullptr) {
    Region region = VisibleLocked(w, host::pm::kClipFromStyle, clip);
    POINTL origin;
    if (!region.Empty() && SurfaceOriginLocked(w, &origin)) {
        region.Offset(-origin.x, -origin.y);
    }
    return region;
}

// An empty area returns before the painter is woken, so callers may pass whatever their cutting
// left over.
void AddUpdateLocked(Window *w, const Region &area) {
    if (area.Empty()) {
        return;
    }
    w->update.Add(area);
    w->updateChanges++;
    host::pm::WakePainter(*w);
}

void InvalidateLocked(Window *w, const Region &area, bool includeChildren) {
    Region part;
    POINTL origin;
    if (w != DesktopLocked() && !area.Empty() && SurfaceOriginLocked(w, &origin)) {
        // The clip is only the bounding box of area, moved to surface coordinates to limit the
        // work; the exact shape is applied by the Intersect with area below.
        RECTL clip = Offset(area.Bounds(), origin.x, origin.y);
        part = OwnVisibleLocked(w, &clip);
    } else {
        part = OwnVisibleLocked(w);
    }
    part.Intersect(area);
    AddUpdateLocked(w, part);
    if (!includeChildren) {
        return;
    }
    // Children are visited even when w itself gained nothing: a WS_CLIPCHILDREN parent wholly
    // covered by its children has an empty part, yet they still need painting.
    for (HWND kid : w->children) {
        Window *child = FindLocked(kid);
        if (child != nullptr && Shows(child)) {
            Region sub = area;
            // Moves the area into the child's coordinates: 10 to 30 in the parent is -10 to 10 for
            // a child at x = 20, and the next cut leaves 0 to 10.
            sub.Offset(-child->x, -child->y);
            sub.Intersect(RECTL{0, 0, child->cx, child->cy});
            if (!sub.Empty()) {
                InvalidateLocked(child, sub, true);
            }
        }
    }
}

void ValidateLocked(Window *w, const Region &area, bool includeChildren) {
    if (!w->update.Empty()) {
        w->update.Subtract(area);
        w->updateChanges++;
    }
    if (!includeChildren) {
        return;
    }
    for (HWND kid : w->children) {
        // Unlike invalidation, this also reaches children that are not showing, so an update
        // region they still hold is reduced too.
        if (Window *child = FindLocked(kid)) {
            Region sub = area;
            sub.Offset(-child->x, -child->y);
            ValidateLocked(child, sub, true);
        }
    }
}

// Every window of the subtree of w whose surface rectangle meets area, w first.
void CollectMeeting(const WindowPtr &w, const RECTL &area, POINTL origin,
                    std::vector<std::pair<WindowPtr, Region>> &out) {
    // The origin is the lower left corner of w in the surface. A window that misses the area is
    // dropped with its whole subtree, as descendants cannot show outside it.
    RECTL r{origin.x, origin.y, origin.x + w->cx, origin.y + w->cy};
    if (host::pm::RectEmpty(host::pm::RectIntersect(r, area))) {
        return;
    }
    // Only the changed area can change what shows (callers compare within it).
    out.emplace_back(w, OwnVisibleLocked(w.get(), &area));
    for (HWND kid : w->children) {
        // Most children of a window with many lie outside the area: tested before they are
        // taken.
        Window *raw = FindLocked(kid);
        if (raw == nullptr) {
            continue;
        }
        RECTL kr{origin.x + raw->x, origin.y + raw->y, origin.x + raw->x + raw->cx,
                 origin.y + raw->y + raw->cy};
        if (host::pm::RectEmpty(host::pm::RectIntersect(kr, area))) {
            continue;
        }
        // The list needs a shared pointer, not the raw one, because ExposeBefore's entries must
        // outlive the tree change that follows.
        WindowPtr child = host::pm::FindWindow(kid);
        if (child != nullptr) {
            CollectMeeting(child, area, POINTL{origin.x + child->x, origin.y + child->y}, out);
        }
    }
}

} // namespace

namespace host {
namespace pm {

// Returns a copy made under the lock, so the caller can walk it while the tree changes; a handle
// in it may be dead by then.
std::vector<HWND> TopLevelWindows() {
    std::lock_guard<std::recursive_mutex> guard(TreeLock());
    return DesktopLocked()->children;
}

HWND TopLevelOf(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> guard(TreeLock());
    Window *desktop = DesktopLocked();
    for (Window *w = FindLocked(hwnd); w != nullptr && w != desktop; w = FindLocked(w->parent)) {
        if (IsTopLevel(*w)) {
            return w->hwnd;
        }
        if (w->parent == NULLHANDLE) {
            break;
        }
    }
    return NULLHANDLE;
}

bool WindowScreenRect(HWND hwnd, RECTL *out) {
    std::lock_guard<std::recursive_mutex> guard(TreeLock());
    Window *w = FindLocked(hwnd);
    if (w == nullptr || out == nullptr) {
        return false;
    }
    // The sum includes the top-level's own position, which SurfaceOriginLocked leaves out, and so
    // ends in screen coordinates.
    LONG x = 0, y = 0;
    for (Window *each = w; each != nullptr && each != DesktopLocked(); each = FindLocked(each->parent)) {
        x += each->x;
        y += each->y;
    }
    *out = RECTL{x, y, x + w->cx, y + w->cy};
    return true;
}

bool WindowSurfaceOrigin(HWND hwnd, POINTL *out) {
    std::lock_guard<std::recursive_mutex> guard(TreeLock());
    Window *w = FindLocked(hwnd);
    return w != nullptr && out != nullptr && SurfaceOriginLocked(w, out);
}

bool IsShowing(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> guard(TreeLock());
    return ShowingLocked(FindLocked(hwnd));
}

Region VisibleRegion(HWND hwnd, ULONG flags) {
    std::lock_guard<std::recursive_mutex> guard(TreeLock());
    return VisibleLocked(FindLocked(hwnd), flags);
}

Region UpdateRegion(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> guard(TreeLock());
    Window *w = FindLocked(hwnd);
    return w != nullptr ? w->update : Region();
}

void InvalidateArea(HWND hwnd, const Region &area, bool includeChildren) {
    std::lock_guard<std::recursive_mutex> guard(TreeLock());
    if (Window *w = FindLocked(hwnd)) {
        InvalidateLocked(w, area, includeChildren);
    }
}

void ValidateArea(HWND hwnd, const Region &area, bool includeChildren) {
    std::lock_guard<std::recursive_mutex> guard(TreeLock());
    if (Window *w = FindLocked(hwnd)) {
        ValidateLocked(w, area, includeChildren);
    }
}

// Call this before the change, with an Exposure not used before, as regions are appended to it.
// The rectangle is in surface coordinates and must cover both the old and the new place of the
// window, since both snapshots are cut to it.
void ExposeBefore(const WindowPtr &window, Exposure *exposure, const RECTL &changed) {
    std::lock_guard<std::recursive_mutex> guard(TreeLock());
    // A child's change can uncover its parent and siblings, so the snapshot starts at the parent;
    // a top-level has its own surface and starts at itself.
    WindowPtr target = IsTopLevel(*window) ? window : FindWindow(window->parent);
    POINTL origin;
    if (target == nullptr || target == Desktop() || !SurfaceOriginLocked(target.get(), &origin)) {
        return;
    }
    exposure->target = target;
    exposure->area = changed;
    CollectMeeting(target, changed, origin, exposure->before);
}

void ExposeAfter(Exposure *exposure) {
    // No target means ExposeBefore found nothing to compare, and the change adds no update region
    // here.
    if (exposure->target == nullptr) {
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(TreeLock());
    if (exposure->target->destroyed) {
        return;
    }
    POINTL origin;
    if (!SurfaceOriginLocked(exposure->target.get(), &origin)) {
        return;
    }
    std::vector<std::pair<WindowPtr, Region>> after;
    CollectMeeting(exposure->target, exposure->area, origin, after);
    for (auto &entry : after) {
        // Gained is what shows now less what showed before. If a sibling covering 0 to 50 of a
        // window 100 wide goes away, the window had 50 to 100, has 0 to 100, and must paint 0 to
        // 50. Regions are in each window's own coordinates, so a window that merely moved gains
        // nothing where it showed before. One with no earlier entry gains all it shows.
        Region gained = entry.second;
        for (const auto &old : exposure->before) {
            if (old.first == entry.first) {
                gained.Subtract(old.second);
                break;
            }
        }
        if (exposure->redrawAll != nullptr && IsWithin(entry.first->hwnd, exposure->redrawAll)) {
            gained = entry.second; // its pels did not come along
        }
        AddUpdateLocked(entry.first.get(), gained);
    }
}

} // namespace pm
} // namespace host
