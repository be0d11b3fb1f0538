// Window surfaces: one retained surface per top-level window and one for the desktop, a
// window space bound to its top-level's surface through the window layer's visible and
// update regions, the desktop's z-ordered composite, and the hooks the window layer calls
// (paint spaces, background fills, scrolling, region handles, resized surfaces).
#include "gpiSurface.h"

#include "gpiText.h"

#include "../pm/pmVisRegion.h"

#include <unordered_map>
#include <vector>

namespace host {
namespace gpi {

namespace {

// One fixed handle stands for the device context of every window space, so IsWindowDevice can
// recognise it with a plain comparison.
constexpr HDC kWindowDevice = 0x4FFFF;

// Allocated on first use and never freed, so the map outlives any static destructor that might
// still draw. Nothing here takes the lock; the window layer hooks below hold it while they use the
// map.
std::unordered_map<HWND, std::shared_ptr<Pixels>> &Surfaces() {
    static auto *surfaces = new std::unordered_map<HWND, std::shared_ptr<Pixels>>();
    return *surfaces;
}

HWND Desktop() { return WinQueryDesktopWindow(NULLHANDLE, NULLHANDLE); }

Region FromPm(const pm::Region &r) {
    const std::vector<RECTL> &rects = r.Rects();
    return RegionFromRects(rects.data(), rects.size());
}

pm::Region ToPm(const Region &r) {
    pm::Region out;
    for (const RECTL &rc : r.rects) {
        out.Add(rc);
    }
    return out;
}

// Resizes a surface keeping its pels at the same distance from the bottom-left corner.
void Fit(Pixels &px, LONG cx, LONG cy, uint32_t fill) {
    // SurfaceOf refits on each call, so an unchanged size must cost nothing.
    if (px.width == cx && px.height == cy) {
        return;
    }
    // The new buffer starts out as fill, which is what pels gained by growing keep. Growing 100 x
    // 50 to 120 x 60 leaves pel (99, 49) where it was and fills columns 100 to 119 and rows 50 to
    // 59; shrinking drops pels at the top and right.
    PelBuffer data(static_cast<size_t>(cx) * static_cast<size_t>(cy), fill);
    for (LONG y = 0; y < cy && y < px.height; ++y) {
        for (LONG x = 0; x < cx && x < px.width; ++x) {
            data[static_cast<size_t>(y) * cx + x] = px.data[static_cast<size_t>(y) * px.width + x];
        }
    }
    px.data.swap(data);
    px.width = cx;
    px.height = cy;
}

// Clears the top byte and applies the screen's quantiser, because a surface may hold only colours
// the screen shows.
uint32_t Shown(uint32_t rgb) {
    const Profile &p = ScreenProfile();
    return p.quantise != nullptr ? p.quantise(rgb & 0xFFFFFF) : rgb & 0xFFFFFF;
}

} // namespace

HDC WindowDevice() { return kWindowDevice; }
bool IsWindowDevice(HDC hdc) { return hdc == kWindowDevice; }

// Both offsets are zero unless the lookup succeeds. HWND_DESKTOP is turned into the real desktop
// handle, so the desktop has a single key in the surface map.
HWND TopLevelOf(HWND hwnd, LONG *x, LONG *y) {
    HWND desktop = Desktop();
    *x = *y = 0;
    if (hwnd == desktop || hwnd == HWND_DESKTOP) {
        return desktop;
    }
    HWND top = pm::TopLevelOf(hwnd);
    POINTL origin{0, 0};
    if (top == NULLHANDLE || !pm::WindowSurfaceOrigin(hwnd, &origin)) {
        return NULLHANDLE;
    }
    *x = origin.x;
    *y = origin.y;
    return top;
}

// Creates the surface on first use and otherwise refits the same object in place, so spaces
// already bound to it see the new size. Row pointers taken before a call may dangle after it,
// since Fit swaps the buffer.
std::shared_ptr<Pixels> SurfaceOf(HWND topLevel) {
    const Profile &p = ScreenProfile();
    HWND desktop = Desktop();
    LONG cx = p.width, cy = p.height;
    if (topLevel != desktop) {
        RECTL r;
        if (!WinIsWindow(NULLHANDLE, topLevel) || !pm::WindowScreenRect(topLevel, &r)) {
            // A space still bound to the dropped surface keeps it alive through its own reference.
            Surfaces().erase(topLevel);
            return nullptr;
        }
        // An inverted rectangle counts as empty: left 30 and right 10 give 0, not -20, which Fit
        // would turn into a huge allocation.
        cx = r.xRight > r.xLeft ? r.xRight - r.xLeft : 0;
        cy = r.yTop > r.yBottom ? r.yTop - r.yBottom : 0;
    }
    std::shared_ptr<Pixels> &s = Surfaces()[topLevel];
    if (!s) {
        s = std::make_shared<Pixels>();
        s->bitCount = 24;
        s->quantise = p.quantise;
    }
    Fit(*s, cx, cy, topLevel == desktop ? Shown(SysColor(SYSCLR_BACKGROUND)) : 0);
    return s;
}

// Recomputes the whole binding from ps.hwnd. Without a surface the space is left with an empty
// visible region.
void BindWindowSpace(PresSpace &ps, const Region *update) {
    LONG ox = 0, oy = 0;
    HWND top = TopLevelOf(ps.hwnd, &ox, &oy);
    ps.surface = top == NULLHANDLE ? nullptr : SurfaceOf(top);
    ps.orgX = ox;
    ps.orgY = oy;
    ps.visible = Region();
    ps.generation = pm::TreeGeneration();
    // The cached target clip was built from the old binding and must not be used again.
    ps.MarkClipChanged();
    if (!ps.surface) {
        return;
    }
    if (ps.screen) {
        RECTL all{0, 0, ps.surface->width, ps.surface->height};
        ps.visible = RegionFromRects(&all, 1);
    } else {
        ps.visible = FromPm(pm::VisibleRegion(ps.hwnd));
    }
    // Stored in the space, not just applied, so that later bindings made with a null update still
    // honour it.
    if (update != nullptr) {
        ps.paintClip = *update;
        ps.hasPaintClip = true;
    }
    // Tests the stored flag rather than update: columns 0 to 100 visible with a paint clip of 20
    // to 60 leave 20 to 60.
    if (ps.hasPaintClip) {
        ps.visible = CombineRegions(ps.visible, ps.paintClip, CRGN_AND);
    }
}

// Spaces drawing into a bitmap do not depend on the window tree and are skipped. The null update
// leaves a paint clip in force.
void RebindIfStale(PresSpace &ps) {
    if (ps.surface && !ps.bitmap && ps.generation != pm::TreeGeneration()) {
        BindWindowSpace(ps, nullptr);
    }
}

Pixels ComposeDesktop() {
    HWND desktop = Desktop();
    std::shared_ptr<Pixels> base = SurfaceOf(desktop);
    Pixels out = *base;
    std::vector<HWND> order = pm::TopLevelWindows();
    // Walked in reverse so that windows nearer the front are copied later and cover those behind.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        HWND w = *it;
        RECTL r;
        if (!pm::IsShowing(w) || !pm::WindowScreenRect(w, &r)) {
            continue;
        }
        std::shared_ptr<Pixels> s = SurfaceOf(w);
        if (!s) {
            continue;
        }
        // Parts off the screen are skipped pel by pel: with xLeft at -20, column 20 of the window
        // lands in column 0.
        for (LONG y = 0; y < s->height; ++y) {
            LONG dy = r.yBottom + y;
            if (dy < 0 || dy >= out.height) {
                continue;
            }
            for (LONG x = 0; x < s->width; ++x) {
                LONG dx = r.xLeft + x;
                if (dx >= 0 && dx < out.width) {
                    out.Row(dy)[dx] = s->Row(y)[x];
                }
            }
        }
    }
    return out;
}

} // namespace gpi

// ---------------------------------------------------------------- hooks of the window layer
namespace pm {

// Uses the caller's space when its handle is found, otherwise makes one and marks it for
// EndPaintSpace to remove. The window and paint clip must be set before binding, which reads both.
HPS BeginPaintSpace(HWND hwnd, HPS hps, const Region &clip) {
    std::lock_guard<std::recursive_mutex> guard(gpi::Lock());
    gpi::PresSpacePtr ps = hps != NULLHANDLE ? gpi::FindPresSpace(hps) : nullptr;
    bool made = false;
    if (!ps) {
        ps = gpi::NewPresSpace();
        made = true;
    }
    ps->hwnd = hwnd;
    ps->painting = true;
    ps->paintMade = made;
    ps->paintClip = gpi::FromPm(clip);
    ps->hasPaintClip = true;
    // The clip arrives in surface coordinates.
    gpi::BindWindowSpace(*ps, nullptr);
    // The hook is a weak symbol, so its address is null when no font code defines it.
    if (made && &gpi::FontResetSpace != nullptr) {
        gpi::FontResetSpace(ps->handle);
    }
    return ps->handle;
}

void EndPaintSpace(HPS hps) {
    std::lock_guard<std::recursive_mutex> guard(gpi::Lock());
    gpi::PresSpacePtr ps = gpi::FindPresSpace(hps);
    if (!ps) {
        return;
    }
    ps->painting = false;
    ps->hasPaintClip = false;
    ps->paintClip = gpi::Region();
    // A space made for the paint ends here, with the font code told before the handle leaves the
    // table.
    if (ps->paintMade) {
        if (&gpi::FontDropSpace != nullptr) {
            gpi::FontDropSpace(hps);
        }
        gpi::RemovePresSpace(hps);
        return;
    }
    // With the paint clip cleared, this gives the caller's space its full visible region back.
    gpi::BindWindowSpace(*ps, nullptr);
}

void FillSurface(HWND topLevel, const Region &area, LONG rgb) {
    std::lock_guard<std::recursive_mutex> guard(gpi::Lock());
    std::shared_ptr<gpi::Pixels> s = gpi::SurfaceOf(topLevel);
    if (!s) {
        return;
    }
    uint32_t v = gpi::Shown(static_cast<uint32_t>(rgb));
    for (const RECTL &r : area.Rects()) {
        // Row does no bounds check, so the rectangle is cut to the surface first.
        RECTL c = RectIntersect(r, RECTL{0, 0, s->width, s->height});
        for (LONG y = c.yBottom; y < c.yTop; ++y) {
            std::fill(s->Row(y) + c.xLeft, s->Row(y) + c.xRight, v);
        }
    }
}

void ScrollSurface(HWND topLevel, const Region &area, LONG dx, LONG dy) {
    std::lock_guard<std::recursive_mutex> guard(gpi::Lock());
    std::shared_ptr<gpi::Pixels> s = gpi::SurfaceOf(topLevel);
    if (!s) {
        return;
    }
    // The pels of the area (where they come from) move by (dx, dy); the window layer has cut
    // the area so that they land where the window may draw.
    gpi::Pixels before = *s;
    Region dest = area;
    dest.Offset(dx, dy);
    dest.Intersect(RECTL{0, 0, s->width, s->height});
    // Reads come from the copy because source and destination may overlap. With dy = 5, row 5 is
    // overwritten from row 0 before row 10 needs the old row 5.
    for (const RECTL &r : dest.Rects()) {
        for (LONG y = r.yBottom; y < r.yTop; ++y) {
            LONG sy = y - dy;
            if (sy < 0 || sy >= before.height) {
                continue;
            }
            for (LONG x = r.xLeft; x < r.xRight; ++x) {
                LONG sx = x - dx;
                if (sx >= 0 && sx < before.width) {
                    s->Row(y)[x] = before.Row(sy)[sx];
                }
            }
        }
    }
}

bool RegionFromHandle(LHANDLE hrgn, Region *out) {
    std::lock_guard<std::recursive_mutex> guard(gpi::Lock());
    gpi::Region *r = gpi::FindRegion(hrgn);
    if (r == nullptr || out == nullptr) {
        return false;
    }
    *out = gpi::ToPm(*r);
    return true;
}

// Replaces the contents of an existing region; the handle stays the same.
bool RegionToHandle(LHANDLE hrgn, const Region &region) {
    std::lock_guard<std::recursive_mutex> guard(gpi::Lock());
    gpi::Region *r = gpi::FindRegion(hrgn);
    if (r == nullptr) {
        return false;
    }
    *r = gpi::FromPm(region);
    return true;
}

void SurfaceChanged(HWND topLevel, LONG cx, LONG cy) {
    std::lock_guard<std::recursive_mutex> guard(gpi::Lock());
    // The sizes passed in serve only to detect a destroyed window. Otherwise SurfaceOf reads the
    // current size from the window itself.
    if (cx <= 0 && cy <= 0 && !WinIsWindow(NULLHANDLE, topLevel)) {
        gpi::Surfaces().erase(topLevel);
        return;
    }
    gpi::SurfaceOf(topLevel);
}

} // namespace pm
} // namespace host
