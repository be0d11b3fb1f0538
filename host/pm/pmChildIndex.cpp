// The spatial index of a window's children: which children meet a rectangle, in z-order, without
// walking all of them, so that windows with thousands of children place and paint in linear time.
#include "pmWindow.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace host {
namespace pm {

namespace {

// Windows with fewer children are walked; the index is made at the first query beyond it.
constexpr size_t kIndexFrom = 64;
// Cells are kCell pels square; a child meeting more than kWideCells cells is always looked at.
constexpr LONG kCell = 8;
constexpr long long kWideCells = 256;
// Room between z keys of neighbours, so that most insertions need no renumbering.
constexpr long long kGap = 1LL << 20;

// Rounds down for negative values too: -1 and -8 give cell -1, -9 gives -2, 7 gives 0. Plain
// division would put -7 to 7 into one cell of nearly double width.
LONG CellOf(LONG v) {
    long long w = v; // -v of the least LONG does not fit
    return static_cast<LONG>(w >= 0 ? w / kCell : -((-w + kCell - 1) / kCell));
}

// The column fills the upper 32 bits and the row the lower. Going through uint32_t stops a
// negative row from spreading its sign over the column: (0, -1) becomes 0x00000000FFFFFFFF.
long long CellKey(LONG cx, LONG cy) {
    uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(cx)) << 32) | static_cast<uint32_t>(cy);
    return static_cast<long long>(key);
}

} // namespace

// Each indexed child has an entry, even one with an empty rectangle, which stands in neither cells
// nor wide. The entry's rectangle must stay the one last given to File, because Unfile finds the
// child's cells from it.
struct ChildIndex {
    struct Entry {
        RECTL rect{}; // as filed in the cells
        long long z = 0; // larger is nearer the top
    };
    std::unordered_map<HWND, Entry> entries;
    std::unordered_map<long long, std::vector<HWND>> cells;
    std::vector<HWND> wide;

    // Right and top are exclusive, hence the -1: 0 to 8 is cell 0 alone. Callers rule out empty
    // rectangles first.
    template <typename F> void EachCell(const RECTL &r, F f) {
        for (LONG cy = CellOf(r.yBottom); cy <= CellOf(r.yTop - 1); cy++) {
            for (LONG cx = CellOf(r.xLeft); cx <= CellOf(r.xRight - 1); cx++) {
                f(CellKey(cx, cy));
            }
        }
    }
    // Counted in 64 bits, as the product can exceed a LONG. 128 by 128 pels from the origin meet
    // 16 * 16 = 256 cells and are still filed there; 129 by 128 meet 272 and go to the wide list.
    static long long CellCount(const RECTL &r) {
        return (static_cast<long long>(CellOf(r.xRight - 1)) - CellOf(r.xLeft) + 1) *
               (static_cast<long long>(CellOf(r.yTop - 1)) - CellOf(r.yBottom) + 1);
    }
    // Does not look for an earlier filing, so a child that is already filed must go through Unfile
    // first.
    void File(HWND hwnd, const RECTL &r) {
        if (RectEmpty(r)) {
            return; // meets nothing
        }
        if (CellCount(r) > kWideCells) {
            wide.push_back(hwnd);
            return;
        }
        EachCell(r, [&](long long key) { cells[key].push_back(hwnd); });
    }
    // Needs the very rectangle the child was filed with, since that decides between the wide list
    // and the cells.
    void Unfile(HWND hwnd, const RECTL &r) {
        auto drop = [hwnd](std::vector<HWND> &v) {
            auto it = std::find(v.begin(), v.end(), hwnd);
            // The order within a cell carries no meaning, so the last handle can fill the hole
            // without shifting the others.
            if (it != v.end()) {
                *it = v.back();
                v.pop_back();
            }
        };
        if (RectEmpty(r)) {
            return;
        }
        if (CellCount(r) > kWideCells) {
            drop(wide);
            return;
        }
        EachCell(r, [&](long long key) {
            auto it = cells.find(key);
            if (it != cells.end()) {
                drop(it->second);
                if (it->second.empty()) {
                    // Emptied cells are dropped, or a child moving about would leave a trail of
                    // them in the map.
                    cells.erase(it);
                }
            }
        });
    }
    // Gives the top child the largest key: three children get 3, 2 and 1 times kGap. Missing
    // entries are made on the way, with an empty rectangle.
    void Renumber(const std::vector<HWND> &kids) {
        long long z = static_cast<long long>(kids.size()) * kGap;
        for (HWND kid : kids) {
            entries[kid].z = z;
            z -= kGap;
        }
    }
    // The list must already hold the new child at this position, because its key comes from the
    // neighbours on either side.
    void Add(const std::vector<HWND> &kids, size_t at) {
        HWND hwnd = kids[at];
        Window *w = FindLocked(hwnd);
        Entry entry;
        entry.rect = w != nullptr ? WindowRect(*w) : RECTL{0, 0, 0, 0};
        bool hasAbove = at > 0 && entries.count(kids[at - 1]) != 0;
        bool hasBelow = at + 1 < kids.size() && entries.count(kids[at + 1]) != 0;
        long long above = hasAbove ? entries[kids[at - 1]].z : 0;
        long long below = hasBelow ? entries[kids[at + 1]].z : 0;
        bool renumber = false;
        if (hasAbove && hasBelow) {
            // No whole number lies between keys 5 and 4, so the midpoint would equal the lower
            // one; between 5 and 3 it is 4. Repeated insertion at one spot halves the gap, so 2^20
            // lasts for about twenty.
            renumber = above - below < 2;
            entry.z = below + (above - below) / 2;
        } else if (hasAbove) {
            // At either end the key just steps one gap outwards, so no renumbering is needed; at
            // the bottom it may reach zero or go negative.
            entry.z = above - kGap;
        } else if (hasBelow) {
            entry.z = below + kGap;
        }
        // Stored before renumbering, which replaces only the z of the entry and keeps its
        // rectangle.
        entries[hwnd] = entry;
        File(hwnd, entry.rect);
        if (renumber) {
            Renumber(kids);
        }
    }
};

void DropChildIndex(Window &parent) { parent.childIndex.reset(); }

void ForgetCleanChildren(Window *w) {
    for (; w != nullptr; w = FindLocked(w->parent)) {
        w->cleanChildren = 0;
        if (w->parent == NULLHANDLE) {
            break;
        }
    }
}

// Call this after the child is in the list. Without an index there is nothing to update, as the
// first large query builds one from the whole list.
void IndexChildAdded(Window &parent, HWND child) {
    if (parent.childIndex == nullptr) {
        return;
    }
    auto &kids = parent.children;
    auto it = std::find(kids.begin(), kids.end(), child);
    if (it != kids.end()) {
        parent.childIndex->Add(kids, static_cast<size_t>(it - kids.begin()));
    }
}

void RemoveChild(Window &parent, HWND child) {
    auto &kids = parent.children;
    kids.erase(std::remove(kids.begin(), kids.end(), child), kids.end());
    parent.cleanChildren = 0;
    if (ChildIndex *index = parent.childIndex.get()) {
        auto it = index->entries.find(child);
        if (it != index->entries.end()) {
            // The filed rectangle lives in the entry, so the cells are cleared before the entry is
            // erased.
            index->Unfile(child, it->second.rect);
            index->entries.erase(it);
        }
    }
}

// Call this after the window's position or size has changed: the entry still holds the old
// rectangle and so tells which cells to leave. The z key is not touched.
void IndexChildMoved(Window &child) {
    Window *parent = FindLocked(child.parent);
    if (parent == nullptr || parent->childIndex == nullptr) {
        return;
    }
    ChildIndex *index = parent->childIndex.get();
    auto it = index->entries.find(child.hwnd);
    if (it == index->entries.end()) {
        return;
    }
    RECTL now = WindowRect(child);
    RECTL &filed = it->second.rect;
    if (now.xLeft == filed.xLeft && now.yBottom == filed.yBottom && now.xRight == filed.xRight &&
        now.yTop == filed.yTop) {
        return;
    }
    // filed refers into the entry, so the old cells must be left before it is overwritten.
    index->Unfile(child.hwnd, filed);
    filed = now;
    index->File(child.hwnd, now);
}

// Replaces out with the children meeting the area, top first, hidden ones included. With upTo
// given, only those above it are returned; an upTo that is not a child sets no limit.
void ChildrenMeeting(Window &parent, const RECTL &area, HWND upTo, std::vector<Window *> *out) {
    out->clear();
    auto &kids = parent.children;
    auto meets = [&area](const Window *w) {
        return !RectEmpty(RectIntersect(WindowRect(*w), area));
    };
    if (RectEmpty(area)) {
        return;
    }
    // Visiting more cells than there are children would cost more than walking them: with 100
    // children, an area of 10 by 11 cells is walked.
    if (kids.size() < kIndexFrom || ChildIndex::CellCount(area) > static_cast<long long>(kids.size())) {
        for (HWND kid : kids) {
            if (kid == upTo) {
                break;
            }
            Window *w = FindLocked(kid);
            if (w != nullptr && meets(w)) {
                out->push_back(w);
            }
        }
        return;
    }
    if (parent.childIndex == nullptr) {
        parent.childIndex = std::make_shared<ChildIndex>();
        ChildIndex *index = parent.childIndex.get();
        // Makes all entries and their z keys first; the loop then fills in the rectangles and
        // files them.
        index->Renumber(kids);
        for (HWND kid : kids) {
            Window *w = FindLocked(kid);
            RECTL r = w != nullptr ? WindowRect(*w) : RECTL{0, 0, 0, 0};
            index->entries[kid].rect = r;
            index->File(kid, r);
        }
    }
    ChildIndex *index = parent.childIndex.get();
    long long limit = 0;
    bool limited = false;
    if (upTo != NULLHANDLE) {
        auto it = index->entries.find(upTo);
        if (it != index->entries.end()) {
            limit = it->second.z;
            limited = true;
        }
    }
    std::vector<std::pair<long long, HWND>> found;
    auto take = [&](HWND hwnd) {
        Window *w = FindLocked(hwnd);
        // Sharing a cell is not yet meeting: a child at 0 to 4 and an area at 5 to 8 both lie in
        // cell 0.
        if (w == nullptr || !meets(w)) {
            return;
        }
        auto it = index->entries.find(hwnd);
        if (it != index->entries.end() && (!limited || it->second.z > limit)) {
            found.emplace_back(it->second.z, hwnd);
        }
    };
    index->EachCell(area, [&](long long key) {
        auto it = index->cells.find(key);
        if (it != index->cells.end()) {
            for (HWND hwnd : it->second) {
                take(hwnd);
            }
        }
    });
    for (HWND hwnd : index->wide) {
        take(hwnd);
    }
    // A child in several cells is found several times. Its equal pairs end up side by side after
    // sorting, where unique can drop them; descending keys give top first.
    std::sort(found.begin(), found.end(), std::greater<>());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    for (const auto &each : found) {
        out->push_back(FindLocked(each.second));
    }
}

} // namespace pm
} // namespace host
