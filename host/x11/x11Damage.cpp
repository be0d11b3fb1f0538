// Damage of the presenter: the rows of a surface that differ from what the display shows, as a
// short list of rectangles merged where joining them costs little.
#include "x11Present.h"

#include <algorithm>
#include <cstring>

namespace host {
namespace x11 {

namespace {

Rect Union(const Rect &a, const Rect &b) {
    int32_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    int32_t x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

long long Area(const Rect &r) { return static_cast<long long>(r.w) * r.h; }

// Two rectangles are better sent as one when they overlap, or when their union wastes at most a
// quarter more than they cover together (each request has a cost of its own).
bool Join(const Rect &a, const Rect &b) {
    bool overlap = a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
    return overlap || Area(Union(a, b)) <= (Area(a) + Area(b)) * 5 / 4;
}

} // namespace

void AddDamage(std::vector<Rect> &damage, const Rect &added, size_t maxRects) {
    if (added.w <= 0 || added.h <= 0) {
        return;
    }
    Rect r = added;
    // Joining may make the rectangle meet others: repeat until it meets none.
    for (bool joined = true; joined;) {
        joined = false;
        for (size_t i = 0; i < damage.size(); i++) {
            if (Join(damage[i], r)) {
                r = Union(damage[i], r);
                damage.erase(damage.begin() + static_cast<long>(i));
                joined = true;
                break;
            }
        }
    }
    damage.push_back(r);
    if (damage.size() > maxRects) {
        Rect all = damage[0];
        for (const Rect &d : damage) {
            all = Union(all, d);
        }
        damage.assign(1, all);
    }
}

void DiffRows(const uint32_t *now, uint32_t *shown, int32_t width, int32_t height,
              std::vector<Rect> &damage, uint32_t alpha) {
    size_t rowBytes = static_cast<size_t>(width) * 4;
    bool inBand = false;
    Rect band;
    for (int32_t y = 0; y < height; y++) {
        const uint32_t *src = now + static_cast<size_t>(height - 1 - y) * width;
        uint32_t *dst = shown + static_cast<size_t>(y) * width;
        int32_t first = -1, last = -1;
        if (alpha == 0) {
            if (memcmp(src, dst, rowBytes) != 0) {
                first = 0;
                while (src[first] == dst[first]) {
                    first++;
                }
                last = width - 1;
                while (src[last] == dst[last]) {
                    last--;
                }
                memcpy(dst + first, src + first, static_cast<size_t>(last - first + 1) * 4);
            }
        } else {
            for (int32_t x = 0; x < width; x++) {
                uint32_t v = src[x] | alpha;
                if (v != dst[x]) {
                    if (first < 0) {
                        first = x;
                    }
                    last = x;
                    dst[x] = v;
                }
            }
        }
        if (first < 0) {
            if (inBand) {
                AddDamage(damage, band);
                inBand = false;
            }
            continue;
        }
        Rect row{first, y, last - first + 1, 1};
        if (!inBand) {
            band = row;
            inBand = true;
        } else {
            band = Union(band, row);
        }
    }
    if (inBand) {
        AddDamage(damage, band);
    }
}

} // namespace x11
} // namespace host
