// Window surfaces: one retained surface per top-level window and one for the desktop, the
// visible region of a window inside its top-level (clip children and siblings), and the
// desktop's z-ordered composite.
#include "gpiSurface.h"

#include <unordered_map>
#include <vector>

namespace host {
namespace gpi {

namespace {

constexpr HDC kWindowDevice = 0x4FFFF;

std::unordered_map<HWND, std::shared_ptr<Pixels>> &Surfaces() {
    static auto *surfaces = new std::unordered_map<HWND, std::shared_ptr<Pixels>>();
    return *surfaces;
}

HWND Desktop() { return WinQueryDesktopWindow(NULLHANDLE, NULLHANDLE); }

bool Pos(HWND hwnd, SWP *swp) { return WinQueryWindowPos(hwnd, swp) != FALSE; }

RECTL RectOf(HWND hwnd, LONG x, LONG y) {
    SWP swp{};
    Pos(hwnd, &swp);
    return RECTL{x, y, x + swp.cx, y + swp.cy};
}

void Subtract(Region &r, const RECTL &rc) {
    Region one = RegionFromRects(&rc, 1);
    if (!one.Empty()) {
        r = CombineRegions(r, one, CRGN_DIFF);
    }
}

// Resizes a surface keeping its pels at the same distance from the bottom-left corner.
void Fit(Pixels &px, LONG cx, LONG cy, uint32_t fill) {
    if (px.width == cx && px.height == cy) {
        return;
    }
    std::vector<uint32_t> data(static_cast<size_t>(cx) * static_cast<size_t>(cy), fill);
    for (LONG y = 0; y < cy && y < px.height; ++y) {
        for (LONG x = 0; x < cx && x < px.width; ++x) {
            data[static_cast<size_t>(y) * cx + x] = px.data[static_cast<size_t>(y) * px.width + x];
        }
    }
    px.data.swap(data);
    px.width = cx;
    px.height = cy;
}

} // namespace

HDC WindowDevice() { return kWindowDevice; }
bool IsWindowDevice(HDC hdc) { return hdc == kWindowDevice; }

HWND TopLevelOf(HWND hwnd, LONG *x, LONG *y) {
    HWND desktop = Desktop();
    *x = *y = 0;
    if (hwnd == desktop || hwnd == HWND_DESKTOP) {
        return desktop;
    }
    HWND w = hwnd;
    for (int depth = 0; depth < 1000; ++depth) {
        HWND parent = WinQueryWindow(w, QW_PARENT);
        if (parent == NULLHANDLE) {
            return NULLHANDLE; // an object window or one without the desktop above it
        }
        if (parent == desktop) {
            return w;
        }
        SWP swp{};
        Pos(w, &swp);
        *x += swp.x;
        *y += swp.y;
        w = parent;
    }
    return NULLHANDLE;
}

std::shared_ptr<Pixels> SurfaceOf(HWND topLevel) {
    const Profile &p = ScreenProfile();
    HWND desktop = Desktop();
    LONG cx = p.width, cy = p.height;
    if (topLevel != desktop) {
        if (!WinIsWindow(NULLHANDLE, topLevel)) {
            Surfaces().erase(topLevel);
            return nullptr;
        }
        SWP swp{};
        Pos(topLevel, &swp);
        cx = swp.cx > 0 ? swp.cx : 0;
        cy = swp.cy > 0 ? swp.cy : 0;
    }
    std::shared_ptr<Pixels> &s = Surfaces()[topLevel];
    uint32_t fill = topLevel == desktop ? SysColor(SYSCLR_BACKGROUND) : 0;
    if (p.quantise != nullptr) {
        fill = p.quantise(fill);
    }
    if (!s) {
        s = std::make_shared<Pixels>();
        s->bitCount = 24;
        s->quantise = p.quantise;
    }
    Fit(*s, cx, cy, fill);
    return s;
}

void BindWindowSpace(PresSpace &ps, const Region *update) {
    LONG ox = 0, oy = 0;
    HWND top = TopLevelOf(ps.hwnd, &ox, &oy);
    ps.surface = top == NULLHANDLE ? nullptr : SurfaceOf(top);
    ps.orgX = ox;
    ps.orgY = oy;
    ps.visible = Region();
    ps.MarkClipChanged();
    if (!ps.surface) {
        return;
    }
    HWND desktop = Desktop();
    if (ps.screen || ps.hwnd == desktop) {
        RECTL all{0, 0, ps.surface->width, ps.surface->height};
        ps.visible = RegionFromRects(&all, 1);
    } else {
        if (!WinIsWindowVisible(ps.hwnd)) {
            return;
        }
        // The window's rectangle cut by every ancestor below the top-level.
        RECTL own = RectOf(ps.hwnd, ox, oy);
        Region vis = RegionFromRects(&own, 1);
        HWND w = ps.hwnd;
        LONG wx = ox, wy = oy;
        while (w != top) {
            HWND parent = WinQueryWindow(w, QW_PARENT);
            SWP swp{};
            Pos(w, &swp);
            LONG px = wx - swp.x, py = wy - swp.y;
            if (WinQueryWindowULong(w, QWL_STYLE) & WS_CLIPSIBLINGS) {
                for (HWND s = WinQueryWindow(w, QW_PREV); s != NULLHANDLE;
                     s = WinQueryWindow(s, QW_PREV)) {
                    if (WinQueryWindowULong(s, QWL_STYLE) & WS_VISIBLE) {
                        SWP ss{};
                        Pos(s, &ss);
                        Subtract(vis, RECTL{px + ss.x, py + ss.y, px + ss.x + ss.cx,
                                            py + ss.y + ss.cy});
                    }
                }
            }
            RECTL pr = RectOf(parent, px, py);
            Region pr1 = RegionFromRects(&pr, 1);
            vis = CombineRegions(vis, pr1, CRGN_AND);
            w = parent;
            wx = px;
            wy = py;
        }
        if (WinQueryWindowULong(ps.hwnd, QWL_STYLE) & WS_CLIPCHILDREN) {
            for (HWND c = WinQueryWindow(ps.hwnd, QW_TOP); c != NULLHANDLE;
                 c = WinQueryWindow(c, QW_NEXT)) {
                if (WinQueryWindowULong(c, QWL_STYLE) & WS_VISIBLE) {
                    SWP cs{};
                    Pos(c, &cs);
                    Subtract(vis, RECTL{ox + cs.x, oy + cs.y, ox + cs.x + cs.cx,
                                        oy + cs.y + cs.cy});
                }
            }
        }
        ps.visible = std::move(vis);
    }
    if (update != nullptr) {
        Region u = *update;
        OffsetRegion(u, ox, oy);
        ps.visible = CombineRegions(ps.visible, u, CRGN_AND);
    }
}

Pixels ComposeDesktop() {
    HWND desktop = Desktop();
    std::shared_ptr<Pixels> base = SurfaceOf(desktop);
    Pixels out = *base;
    std::vector<HWND> order;
    for (HWND w = WinQueryWindow(desktop, QW_BOTTOM); w != NULLHANDLE;
         w = WinQueryWindow(w, QW_PREV)) {
        order.push_back(w);
    }
    for (HWND w : order) {
        if (!WinIsWindowVisible(w)) {
            continue;
        }
        std::shared_ptr<Pixels> s = SurfaceOf(w);
        if (!s) {
            continue;
        }
        SWP swp{};
        Pos(w, &swp);
        for (LONG y = 0; y < s->height; ++y) {
            LONG dy = swp.y + y;
            if (dy < 0 || dy >= out.height) {
                continue;
            }
            for (LONG x = 0; x < s->width; ++x) {
                LONG dx = swp.x + x;
                if (dx >= 0 && dx < out.width) {
                    out.Row(dy)[dx] = s->Row(y)[x];
                }
            }
        }
    }
    return out;
}

} // namespace gpi
} // namespace host
