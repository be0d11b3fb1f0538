// The menu control (WC_MENU): items with their styles and attributes, the MM_ messages, menu
// templates, the layout of popup menus in columns and of menubars in lines, and painting in the
// system's look, owner-drawn items through WM_MEASUREITEM and WM_DRAWITEM.
#include "pmMenu.h"

#include <algorithm>
#include <cstring>

namespace {

using host::pm::menu::Item;
using host::pm::menu::MenuState;
namespace ctl = host::pm::ctl;

constexpr LONG kBarPad = 6;    // either side of a menubar item's text
constexpr LONG kCheck = 14;    // left of a popup item's text: room for the check mark
constexpr LONG kArrow = 14;    // right of a popup item: room for the submenu arrow
constexpr LONG kAccelGap = 16; // between a label and its accelerator
constexpr LONG kSeparator = 6;
constexpr LONG kBorder = 1;

// Items without another kind are text items.
bool HasText(USHORT style) { return (style & (MIS_SEPARATOR | MIS_OWNERDRAW | MIS_BITMAP)) == 0; }

// Goes out as the first parameter of WM_MEASUREITEM and WM_DRAWITEM, and IsBar compares it with
// FID_MENU.
USHORT MenuId(HWND hwnd) { return WinQueryWindowUShort(hwnd, QWS_ID); }

// What an item takes before it is placed.
struct Size {
    // Which fields are filled depends on the item. Popup text sets label, accel and height but
    // leaves width 0, because the column adds up the parts; an owner-drawn item sets only width
    // and height; a separator only height.
    LONG label = 0, accel = 0, width = 0, height = 0;
};

// Sends a message to the owner for owner-drawn items, so any code may run inside this call. The
// item must therefore not live in the menu's own vector; MeasureAll passes items of a copy.
Size Measure(HWND hwnd, HPS hps, Item &item, HWND owner, bool bar) {
    Size size;
    if ((item.style & MIS_SEPARATOR) != 0) {
        size.height = kSeparator;
        return size;
    }
    if ((item.style & MIS_OWNERDRAW) != 0) {
        OWNERITEM oi{};
        oi.hwnd = hwnd;
        oi.hps = hps;
        oi.fsState = oi.fsStateOld = item.attr;
        oi.fsAttribute = oi.fsAttributeOld = item.attr;
        oi.idItem = item.id;
        oi.hItem = item.hItem;
        MRESULT answer = owner != NULLHANDLE ? WinSendMsg(owner, WM_MEASUREITEM, MPFROMSHORT(MenuId(hwnd)), MPFROMP(&oi))
                                             : nullptr;
        // The rectangle starts as zeros and the owner may fill it in. A nonzero low word in the
        // answer wins as the height: answer 20 with a rectangle 16 high gives 20, answer 0 gives
        // 16. Without an owner both sizes stay 0.
        size.width = std::max(0L, oi.rclItem.xRight - oi.rclItem.xLeft);
        size.height = SHORT1FROMMR(answer) != 0 ? static_cast<LONG>(SHORT1FROMMR(answer))
                                                : std::max(0L, oi.rclItem.yTop - oi.rclItem.yBottom);
        return size;
    }
    ctl::Label label = ctl::ParseLabel(item.text);
    ctl::TextSize text = ctl::Measure(hps, label.text);
    size.label = text.width;
    size.accel = label.accel.empty() ? 0 : ctl::Measure(hps, label.accel).width;
    // Bar items share the system's menu height, so that lines can be placed at a fixed pitch. A
    // popup item follows its font: ascent 12 and descent 3 give 19. On a bar, text 40 wide gives
    // an item 52 wide.
    size.height = bar ? WinQuerySysValue(HWND_DESKTOP, SV_CYMENU) : text.ascent + text.descent + 4;
    size.width = bar ? text.width + 2 * kBarPad : 0;
    return size;
}

// Menubar: the line of each item at width cx; returns the number of lines.
LONG BarLines(const std::vector<Size> &sizes, const std::vector<Item> &items, LONG cx, std::vector<LONG> *xs,
              std::vector<LONG> *lines) {
    LONG x = 0, line = 0;
    for (size_t i = 0; i < items.size(); i++) {
        LONG w = sizes[i].width;
        if (x > 0 && (x + w > cx || (items[i].style & MIS_BREAK) != 0)) {
            line++;
            x = 0;
        }
        if (xs != nullptr) {
            xs->push_back(x);
            lines->push_back(line);
        }
        x += w;
    }
    // A menu without items still counts as one line.
    return line + 1;
}

// Sizes of a copy of the items: owners may change the menu while they measure.
std::vector<Size> MeasureAll(HWND hwnd, std::vector<Item> items, HWND owner, bool bar) {
    // One presentation space serves the whole run and is released after the last item has been
    // measured.
    HPS hps = WinGetPS(hwnd);
    std::vector<Size> sizes;
    for (Item &item : items) {
        sizes.push_back(Measure(hwnd, hps, item, owner, bar));
    }
    WinReleasePS(hps);
    return sizes;
}

void LayOutBar(HWND hwnd, MenuState &state, HWND owner) {
    std::vector<Size> sizes = MeasureAll(hwnd, state.items, owner, true);
    // The owner may have destroyed the menu, so state is compared by address before anything in it
    // is read. The count check keeps sizes[i] and items[i] within the same range below.
    if (host::pm::menu::StateOf(hwnd) != &state || sizes.size() != state.items.size()) {
        return; // gone or changed while its owner measured
    }
    RECTL r;
    WinQueryWindowRect(hwnd, &r);
    if ((WinQueryWindowULong(hwnd, QWL_STYLE) & MS_TITLEBUTTON) != 0) {
        // A title button (the system menu) is one item as large as the window.
        for (Item &item : state.items) {
            item.rect = r;
        }
        return;
    }
    std::vector<LONG> xs, lines;
    BarLines(sizes, state.items, r.xRight, &xs, &lines);
    LONG lh = WinQuerySysValue(HWND_DESKTOP, SV_CYMENU);
    for (size_t i = 0; i < state.items.size(); i++) {
        LONG top = r.yTop - lines[i] * lh;
        state.items[i].rect = RECTL{xs[i], top - lh, xs[i] + sizes[i].width, top};
    }
}

void LayOutPopup(HWND hwnd, MenuState &state, HWND owner) {
    std::vector<Size> sizes = MeasureAll(hwnd, state.items, owner, false);
    if (host::pm::menu::StateOf(hwnd) != &state || sizes.size() != state.items.size()) {
        return;
    }
    // Columns: MIS_BREAK starts one; each is as wide as its widest item.
    struct Column {
        // The items from first up to but not including end. The drawn field is the widest
        // owner-drawn item, kept apart from label and accel because it gets no extra room for
        // check mark and arrow.
        size_t first = 0, end = 0;
        LONG label = 0, accel = 0, drawn = 0, height = 0, x = 0, width = 0;
    };
    std::vector<Column> cols;
    for (size_t i = 0; i < state.items.size(); i++) {
        // The first item opens a column whether or not it carries a break style, so a break there
        // makes no empty column.
        if (cols.empty() || (i > 0 && (state.items[i].style & (MIS_BREAK | MIS_BREAKSEPARATOR)) != 0)) {
            cols.push_back(Column{i, i});
        }
        Column &c = cols.back();
        c.end = i + 1;
        // Labels and accelerators are maximised separately, so that the accelerators of a column
        // can line up even when the longest label and the longest accelerator belong to different
        // items.
        c.label = std::max(c.label, sizes[i].label);
        c.accel = std::max(c.accel, sizes[i].accel);
        c.drawn = std::max(c.drawn, sizes[i].width);
        c.height += sizes[i].height;
    }
    LONG x = kBorder, height = 0;
    for (Column &c : cols) {
        c.x = x;
        // Label 50 and accelerator 30 give 14 + 50 + 16 + 30 + 14 = 124; with no accelerator in
        // the column the gap goes too and 78 remains. An owner-drawn item widens the column only
        // if it needs more than that.
        c.width = std::max(c.drawn, kCheck + c.label + (c.accel > 0 ? kAccelGap + c.accel : 0) + kArrow);
        x += c.width;
        height = std::max(height, c.height);
    }
    // x already includes the left border, so only the right one is added. An empty menu comes out
    // as 2 by 2, just its borders.
    LONG cx = std::max(1L, x + kBorder), cy = std::max(1L, height + 2 * kBorder);
    // A second pass is needed because items are placed from the top down, and the top is known
    // only once the tallest column is. Shorter columns leave their free space at the bottom.
    for (const Column &c : cols) {
        LONG top = cy - kBorder;
        for (size_t i = c.first; i < c.end; i++) {
            state.items[i].rect = RECTL{c.x, top - sizes[i].height, c.x + c.width, top};
            top -= sizes[i].height;
        }
    }
    SWP swp;
    WinQueryWindowPos(hwnd, &swp);
    // Nothing is sent when the size is unchanged. Otherwise y + cy is kept: a window at y 100 and
    // 50 high that becomes 80 high moves to y 70, and its top stays at 150.
    if (swp.cx != cx || swp.cy != cy) {
        // Grows from its top edge down, as menus do.
        WinSetWindowPos(hwnd, NULLHANDLE, swp.x, swp.y + swp.cy - cy, cx, cy, SWP_MOVE | SWP_SIZE | SWP_NOADJUST);
    }
}

// A check mark in the box at the left of a popup item.
void CheckMark(HPS hps, const RECTL &r, LONG color) {
    // The mark is built from blocks of 2 by 2: three step down to the right, then five step up to
    // the right, starting where the first stroke ends.
    LONG mx = r.xLeft + kCheck / 2 - 1, my = (r.yBottom + r.yTop) / 2;
    for (LONG i = 0; i < 3; i++) {
        ctl::Fill(hps, mx - 3 + i, my - i, mx - 1 + i, my - i + 2, color);
    }
    for (LONG i = 0; i < 5; i++) {
        ctl::Fill(hps, mx + i, my - 2 + i, mx + 2 + i, my + i, color);
    }
}

void SubmenuArrow(HPS hps, const RECTL &r, LONG color) {
    LONG x = r.xRight - kArrow / 2 - 2, my = (r.yBottom + r.yTop) / 2;
    // Four columns one unit wide and 7, 5, 3 and 1 high make a triangle that points right.
    for (LONG i = 0; i < 4; i++) {
        ctl::Fill(hps, x + i, my - 3 + i, x + i + 1, my + 4 - i, color);
    }
}

// Paint passes the item's present attributes as oldAttr, SetAttr the ones before the change, so an
// owner can tell a full drawing from a change of state. An owner-drawn item sends a message from
// here, so the item passed in must be a copy.
void DrawItem(HWND hwnd, HPS hps, const Item &item, USHORT oldAttr, bool bar) {
    const RECTL &r = item.rect;
    // Skips items that take no room, such as owner-drawn ones measured without an owner.
    if (r.xRight <= r.xLeft || r.yTop <= r.yBottom) {
        return;
    }
    if ((item.style & MIS_OWNERDRAW) != 0) {
        OWNERITEM oi{};
        oi.hwnd = hwnd;
        oi.hps = hps;
        oi.fsState = oi.fsAttribute = item.attr;
        oi.fsStateOld = oi.fsAttributeOld = oldAttr;
        oi.rclItem = r;
        oi.idItem = item.id;
        oi.hItem = item.hItem;
        HWND owner = host::pm::menu::MessageOwner(hwnd);
        MRESULT drawn = owner != NULLHANDLE ? WinSendMsg(owner, WM_DRAWITEM, MPFROMSHORT(MenuId(hwnd)), MPFROMP(&oi))
                                            : nullptr;
        // The exclusive or is nonzero whether the highlight came or went. Inverting is its own
        // undo, so the same step serves both ways. In a full paint the two values are equal and
        // nothing is inverted.
        if (drawn == nullptr && ((oldAttr ^ item.attr) & MIA_HILITED) != 0) {
            // The owner left the highlight change to the menu: the item is inverted.
            POINTL pts[2] = {{r.xLeft, r.yBottom}, {r.xRight - 1, r.yTop - 1}};
            // The item's right and top edges lie just outside it, so the second point steps back
            // by one to the last pixel inside.
            GpiBitBlt(hps, NULLHANDLE, 2, pts, 0x55L, 0);
        }
        return;
    }
    bool hilited = (item.attr & MIA_HILITED) != 0;
    // The whole item is filled first, which lets SetAttr redraw one item alone: the old text and
    // highlight are covered before the new ones are drawn.
    WinFillRect(hps, const_cast<PRECTL>(&r), hilited ? SYSCLR_MENUHILITEBGND : SYSCLR_MENU);
    if ((item.style & MIS_SEPARATOR) != 0) {
        // Two lines one unit high, the dark one directly above the light one, give an engraved
        // look.
        LONG my = (r.yBottom + r.yTop) / 2;
        ctl::Fill(hps, r.xLeft + 2, my, r.xRight - 2, my + 1, SYSCLR_BUTTONDARK);
        ctl::Fill(hps, r.xLeft + 2, my - 1, r.xRight - 2, my, SYSCLR_BUTTONLIGHT);
        return;
    }
    // Disabled goes before hilited for the text, while the background above still shows the
    // highlight. A disabled item under the selection is thus still recognisable as disabled.
    LONG color = (item.attr & MIA_DISABLED) != 0 ? SYSCLR_MENUDISABLEDTEXT : hilited ? SYSCLR_MENUHILITE : SYSCLR_MENUTEXT;
    ctl::Label label = ctl::ParseLabel(item.text);
    if (bar && label.text.empty()) {
        // A bar item without text (the system menu's): a small raised bar in its middle.
        LONG w = std::max(4L, (r.xRight - r.xLeft) * 2 / 3), mx = (r.xLeft + r.xRight) / 2;
        LONG my = (r.yBottom + r.yTop) / 2;
        // The right edge is the left edge plus w, rather than mx + w / 2, so that an odd width is
        // not cut by one. An item from 0 to 20 gives w 13 and a glyph from 4 to 17.
        RECTL glyph{mx - w / 2, my - 2, mx - w / 2 + w, my + 2};
        WinFillRect(hps, &glyph, SYSCLR_BUTTONMIDDLE);
        ctl::Bevel(hps, glyph, true);
        return;
    }
    if (bar) {
        ctl::DrawLabel(hps, r, label, color, true);
        return;
    }
    RECTL text{r.xLeft + kCheck, r.yBottom, r.xRight - kArrow, r.yTop};
    ctl::DrawLabel(hps, text, label, color, false);
    if (!label.accel.empty()) {
        ctl::TextSize size = ctl::Measure(hps, label.accel);
        // Aligned to the right against the arrow's strip, so the accelerators of a column end at
        // the same x.
        RECTL accel{r.xRight - kArrow - size.width, r.yBottom, r.xRight - kArrow, r.yTop};
        ctl::DrawLabel(hps, accel, ctl::Label{label.accel, -1, ""}, color, false);
    }
    if ((item.attr & MIA_CHECKED) != 0) {
        CheckMark(hps, r, color);
    }
    if ((item.style & MIS_SUBMENU) != 0) {
        SubmenuArrow(hps, r, color);
    }
}

void Paint(HWND hwnd, HPS hps) {
    MenuState *state = host::pm::menu::StateOf(hwnd);
    if (state == nullptr) {
        return;
    }
    bool bar = host::pm::menu::IsBar(hwnd);
    RECTL r;
    WinQueryWindowRect(hwnd, &r);
    WinFillRect(hps, &r, SYSCLR_MENU);
    if (!bar) {
        ctl::Bevel(hps, r, true);
    }
    std::vector<Item> items = state->items; // owners may change the menu while they draw
    for (const Item &item : items) {
        DrawItem(hwnd, hps, item, item.attr, bar);
    }
}

// A hidden popup is not laid out, which spares its owner a round of measuring for each change; its
// rectangles stay as they are until LayOutItems is called for it. Bars are laid out even while
// hidden. The owner may run in here, so callers must look up state and items again afterwards.
void Relayout(HWND hwnd) {
    if (host::pm::menu::IsBar(hwnd) || WinIsWindowVisible(hwnd)) {
        host::pm::menu::LayOutItems(hwnd, host::pm::menu::MessageOwner(hwnd));
    }
    WinInvalidateRect(hwnd, nullptr, FALSE);
}

// Copies everything it needs from mi and text, so the caller's buffers may go away after the call.
// The result is the position the item ended up at.
MRESULT Insert(HWND hwnd, MenuState &state, const MENUITEM *mi, const char *text) {
    if (mi == nullptr) {
        return MRFROMSHORT(MIT_ERROR);
    }
    Item item;
    item.style = mi->afStyle;
    item.attr = mi->afAttribute;
    item.id = mi->id;
    // The submenu handle is taken only together with MIS_SUBMENU; without that style whatever the
    // caller left in the field is ignored.
    item.sub = (mi->afStyle & MIS_SUBMENU) != 0 ? mi->hwndSubMenu : NULLHANDLE;
    item.hItem = mi->hItem;
    // Owner-drawn items keep their text too: it carries their mnemonics.
    if (HasText(mi->afStyle) || (mi->afStyle & MIS_OWNERDRAW) != 0) {
        item.text = text != nullptr ? text : "";
    }
    // A negative position or one past the end appends: with 3 items, 7 becomes 3, while 1 puts the
    // new item before the second. The index is kept in a local, since the menu's state may not be
    // touched after Relayout.
    size_t at = mi->iPosition < 0 || static_cast<size_t>(mi->iPosition) > state.items.size()
                    ? state.items.size()
                    : static_cast<size_t>(mi->iPosition);
    state.items.insert(state.items.begin() + static_cast<long>(at), item);
    Relayout(hwnd);
    return MRFROMSHORT(at);
}

// Removes an item (and with destroy its submenu); the count left, or MIT_ERROR.
MRESULT Remove(HWND hwnd, MPARAM mp1, bool destroy) {
    HWND holder;
    size_t pos;
    // With a nonzero high word the item may sit in a submenu, which is then the holder. The count
    // returned is that of hwnd even so, and an unknown id returns it unchanged.
    if (!host::pm::menu::FindItem(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1) != 0, &holder, &pos)) {
        MenuState *state = host::pm::menu::StateOf(hwnd);
        return state != nullptr ? MRFROMSHORT(state->items.size()) : MRFROMSHORT(MIT_ERROR);
    }
    MenuState *state = host::pm::menu::StateOf(holder);
    HWND sub = state->items[pos].sub;
    // The handle is saved and the item taken out before the submenu is destroyed, so the menu
    // holds no item that refers to a dead window.
    state->items.erase(state->items.begin() + static_cast<long>(pos));
    Relayout(holder);
    if (destroy && sub != NULLHANDLE) {
        WinDestroyWindow(sub);
    }
    // Looked up again because Relayout may have run the owner's code and the destroyed submenu may
    // have been hwnd itself, as menus can form cycles.
    state = host::pm::menu::StateOf(hwnd);
    return state != nullptr ? MRFROMSHORT(state->items.size()) : MRFROMSHORT(MIT_ERROR);
}

// The pointer leads into the holder's vector. It is good only until an item is inserted or removed
// there, so handlers finish with it before they call Relayout.
Item *Found(HWND hwnd, MPARAM mp1, HWND *holderOut = nullptr) {
    HWND holder;
    size_t pos;
    if (!host::pm::menu::FindItem(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1) != 0, &holder, &pos)) {
        return nullptr;
    }
    if (holderOut != nullptr) {
        *holderOut = holder;
    }
    return &host::pm::menu::StateOf(holder)->items[pos];
}

// Reads a menu template into the menu; false when it is malformed.
bool LoadTemplate(HWND hwnd, const unsigned char *data, size_t limit, int depth);

// A template's items go into a new popup menu window.
HWND TemplateSubmenu(const unsigned char *data, size_t limit, int depth) {
    // The window starts hidden, without an owner and without control data, so WM_CREATE gives it
    // an empty item list that LoadTemplate then fills. A template that fails takes the window with
    // it.
    HWND sub = WinCreateWindow(HWND_OBJECT, WC_MENU, "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_BOTTOM, 0, nullptr, nullptr);
    if (sub != NULLHANDLE && !LoadTemplate(sub, data, limit, depth + 1)) {
        WinDestroyWindow(sub);
        return NULLHANDLE;
    }
    return sub;
}

// Texts of any length put later fields at odd offsets, so the word is copied bytewise instead of
// being read through a USHORT pointer.
USHORT Word(const unsigned char *p) {
    USHORT w;
    memcpy(&w, p, sizeof w);
    return w;
}

// The header holds the total size at 0, the offset of the first item at 6 and the item count at 8.
// Each item is three words (style, attributes, id), then a nested template if it has a submenu,
// then its text if it is a text item. Items inserted before an error stay in the menu; the callers
// deal with that window.
bool LoadTemplate(HWND hwnd, const unsigned char *data, size_t limit, int depth) {
    constexpr size_t kHeader = 10;
    constexpr int kMaxDepth = 16;
    if (limit < kHeader || depth > kMaxDepth) {
        return false;
    }
    size_t cb = Word(data), offset = Word(data + 6), count = Word(data + 8);
    // From here on cb is the bound for every read. The offset may equal cb, which suits a template
    // with no items: 10 bytes with offset 10 and count 0 are accepted.
    if (cb < kHeader || cb > limit || offset < kHeader || offset > cb) {
        return false;
    }
    size_t at = offset;
    for (size_t n = 0; n < count; n++) {
        if (at + 6 > cb) {
            return false;
        }
        MENUITEM mi{};
        mi.iPosition = MIT_END;
        mi.afStyle = Word(data + at);
        mi.afAttribute = Word(data + at + 2);
        mi.id = Word(data + at + 4);
        at += 6;
        if ((mi.afStyle & MIS_SUBMENU) != 0) {
            // The first test makes sure the size word itself can be read, the second that the
            // nested template ends within this one. Sizes too small for a header are refused by
            // the nested call.
            if (at + 2 > cb || Word(data + at) > cb - at) {
                return false;
            }
            size_t subSize = Word(data + at);
            mi.hwndSubMenu = TemplateSubmenu(data + at, subSize, depth);
            if (mi.hwndSubMenu == NULLHANDLE) {
                return false;
            }
            at += subSize;
        }
        std::string text;
        if (HasText(mi.afStyle)) {
            // The search stops at cb, so a text without its terminator is refused rather than read
            // past the end. Once a terminator is found, assign can stop at it, and "Open" moves on
            // by 5 bytes.
            const void *nul = memchr(data + at, '\0', cb - at);
            if (nul == nullptr) {
                return false;
            }
            text.assign(reinterpret_cast<const char *>(data + at));
            at += text.size() + 1;
        }
        // Goes through the window procedure like an insertion from outside, so the window must
        // already have its MenuState. The text is copied there before this local string goes away.
        WinSendMsg(hwnd, MM_INSERTITEM, MPFROMP(&mi), MPFROMP(text.c_str()));
    }
    return true;
}

} // namespace

namespace host {
namespace pm {
namespace menu {

// Null for an unknown window and for one whose control is not a menu. It also serves as the test
// for whether a menu survived a message to its owner. The window keeps ownership of the result.
MenuState *StateOf(HWND hwnd) {
    WindowPtr window = FindWindow(hwnd);
    return window != nullptr ? dynamic_cast<MenuState *>(window->control.get()) : nullptr;
}

// Worked out afresh at each call, so the answer can change when the menu gets another parent, id
// or style.
bool IsBar(HWND hwnd) {
    ULONG style = WinQueryWindowULong(hwnd, QWL_STYLE);
    if ((style & (MS_ACTIONBAR | MS_TITLEBUTTON)) != 0) {
        return true;
    }
    // A menu made on the desktop and given to a frame as its FID_MENU is that frame's menubar.
    WindowPtr parent = FindWindow(WinQueryWindow(hwnd, QW_PARENT));
    return parent != nullptr && parent->className == "#1" && MenuId(hwnd) == FID_MENU;
}

namespace {

// Submenus may form cycles (a menu that is its own cascade, two menus cascading to each other):
// each menu is searched once.
bool FindItemIn(HWND hwnd, USHORT id, bool deep, HWND *holder, size_t *pos, std::vector<HWND> &seen) {
    MenuState *state = StateOf(hwnd);
    if (state == nullptr || std::find(seen.begin(), seen.end(), hwnd) != seen.end()) {
        return false;
    }
    seen.push_back(hwnd);
    for (size_t i = 0; i < state->items.size(); i++) {
        if (state->items[i].id == id) {
            *holder = hwnd;
            *pos = i;
            return true;
        }
    }
    if (deep) {
        // The submenus' handles are copied: a search sends no messages, but stays safe anyway.
        std::vector<HWND> subs;
        for (const Item &item : state->items) {
            if (item.sub != NULLHANDLE) {
                subs.push_back(item.sub);
            }
        }
        for (HWND sub : subs) {
            if (FindItemIn(sub, id, true, holder, pos, seen)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

bool FindItem(HWND hwnd, USHORT id, bool deep, HWND *holder, size_t *pos) {
    std::vector<HWND> seen;
    return FindItemIn(hwnd, id, deep, holder, pos, seen);
}

// owner is the window asked to measure owner-drawn items. It may change or destroy the menu
// meanwhile, in which case the layout is dropped and the rectangles are left alone.
void LayOutItems(HWND hwnd, HWND owner) {
    MenuState *state = StateOf(hwnd);
    if (state == nullptr) {
        return;
    }
    if (IsBar(hwnd)) {
        LayOutBar(hwnd, *state, owner);
    } else {
        LayOutPopup(hwnd, *state, owner);
    }
}

// Right and top edges are excluded, so neighbours never share a point: with items from 0 to 52 and
// 52 to 100, x 52 hits the second. Separators are found too; whether an item can be chosen is for
// Selectable to say.
int ItemAt(HWND hwnd, LONG x, LONG y) {
    MenuState *state = StateOf(hwnd);
    if (state == nullptr) {
        return -1;
    }
    for (size_t i = 0; i < state->items.size(); i++) {
        const RECTL &r = state->items[i].rect;
        if (x >= r.xLeft && x < r.xRight && y >= r.yBottom && y < r.yTop) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Looks at styles only, so a disabled item still counts as selectable.
bool Selectable(const Item &item) {
    return (item.style & (MIS_SEPARATOR | MIS_STATIC | MIS_BUTTONSEPARATOR)) == 0;
}

void SetAttr(HWND hwnd, size_t index, USHORT mask, USHORT value, HWND owner) {
    (void)owner;
    MenuState *state = StateOf(hwnd);
    if (state == nullptr || index >= state->items.size()) {
        return;
    }
    Item &item = state->items[index];
    USHORT old = item.attr;
    // Only bits in the mask change: old 5, mask 3 and value 2 keep bit 4 and give 6.
    item.attr = static_cast<USHORT>((old & ~mask) | (value & mask));
    // An unchanged item is not redrawn, so its owner gets no needless WM_DRAWITEM. For a hidden
    // menu the new value is just stored and shows at the next paint.
    if (item.attr == old || !WinIsWindowVisible(hwnd)) {
        return;
    }
    // Drawing may send a message to the owner, who may change the items and leave the reference
    // dangling; the copy outlasts that.
    Item copy = item;
    bool bar = IsBar(hwnd);
    ctl::DrawNow(hwnd, [&](HPS hps) { DrawItem(hwnd, hps, copy, old, bar); });
}

} // namespace menu

// Measures and breaks the lines at width cx without moving any item, so a height can be asked for
// before the bar has its size. Two lines at a menu height of 24 give 48. A menu that is gone or
// changed after measuring gives 0.
LONG MenuBarHeight(HWND hwndMenu, LONG cx) {
    menu::MenuState *state = menu::StateOf(hwndMenu);
    if (state == nullptr) {
        return 0;
    }
    std::vector<Size> sizes = MeasureAll(hwndMenu, state->items, menu::MessageOwner(hwndMenu), true);
    if ((state = menu::StateOf(hwndMenu)) == nullptr || sizes.size() != state->items.size()) {
        return 0;
    }
    return BarLines(sizes, state->items, cx, nullptr, nullptr) * WinQuerySysValue(HWND_DESKTOP, SV_CYMENU);
}

MRESULT EXPENTRY MenuWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_CREATE) {
        WindowPtr window = FindWindow(hwnd);
        if (window == nullptr) {
            return MRFROMLONG(TRUE);
        }
        // Must come before the template is read: each of its items arrives as MM_INSERTITEM, which
        // needs the state.
        window->control = std::make_unique<menu::MenuState>();
        // Control data: a menu template (a bad one refuses the window).
        const auto *data = static_cast<const unsigned char *>(PVOIDFROMMP(mp1));
        // No control data makes an empty menu. FALSE lets the creation go on, TRUE stops it.
        if (data == nullptr || LoadTemplate(hwnd, data, Word(data), 0)) {
            return MRFROMLONG(FALSE);
        }
        if (menu::MenuState *made = menu::StateOf(hwnd)) {
            for (const menu::Item &item : std::vector<menu::Item>(made->items)) {
                WinDestroyWindow(item.sub); // the template's own submenus
            }
        }
        return MRFROMLONG(TRUE);
    }
    menu::MenuState *state = menu::StateOf(hwnd);
    if (state == nullptr) {
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    MRESULT tracked = nullptr;
    // Tracking sees each message before the switch does and may answer it alone, so the cases
    // below run only for what it passes on.
    if (menu::TrackMessage(hwnd, msg, mp1, mp2, &tracked)) {
        return tracked;
    }
    switch (msg) {
    case WM_PAINT:
        return ctl::PaintWith(hwnd, [hwnd](HPS hps) { Paint(hwnd, hps); });
    case WM_SIZE:
        // A bar's width decides where its lines break. A popup's size follows from its items
        // instead, and LayOutPopup itself sets it, so laying out again here would answer its own
        // resize.
        if (menu::IsBar(hwnd)) {
            menu::LayOutItems(hwnd, menu::MessageOwner(hwnd));
            WinInvalidateRect(hwnd, nullptr, FALSE);
        }
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_DESTROY:
        menu::Forget(hwnd);
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_BUTTON1DOWN:
        if (menu::IsBar(hwnd)) {
            // The casts to SHORT restore the sign: 0xFFFF becomes -1, left of or below the window,
            // instead of 65535.
            int index = menu::ItemAt(hwnd, static_cast<SHORT>(SHORT1FROMMP(mp1)), static_cast<SHORT>(SHORT2FROMMP(mp1)));
            if (index >= 0) {
                menu::StartBarTracking(hwnd, index, true, true);
            }
        }
        return MRFROMLONG(TRUE);
    case MM_INSERTITEM:
        return Insert(hwnd, *state, static_cast<const MENUITEM *>(PVOIDFROMMP(mp1)),
                      static_cast<const char *>(PVOIDFROMMP(mp2)));
    case MM_DELETEITEM:
    case MM_REMOVEITEM:
        // MM_REMOVEITEM leaves the submenu's window alive for the caller, MM_DELETEITEM destroys
        // it.
        return Remove(hwnd, mp1, msg == MM_DELETEITEM);
    case MM_QUERYITEM: {
        HWND holder;
        size_t pos;
        auto *out = static_cast<PMENUITEM>(PVOIDFROMMP(mp2));
        if (out == nullptr || !menu::FindItem(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1) != 0, &holder, &pos)) {
            return MRFROMLONG(FALSE);
        }
        const menu::Item &item = menu::StateOf(holder)->items[pos];
        out->iPosition = static_cast<SHORT>(pos);
        out->afStyle = item.style;
        out->afAttribute = item.attr;
        out->id = item.id;
        out->hwndSubMenu = item.sub;
        out->hItem = item.hItem;
        return MRFROMLONG(TRUE);
    }
    case MM_SETITEM: {
        auto *in = static_cast<PMENUITEM>(PVOIDFROMMP(mp2));
        HWND holder = NULLHANDLE;
        // The item is found by the id inside the structure; mp1 only says whether to search
        // submenus. Id, position and text stay as they were.
        menu::Item *item = in != nullptr ? Found(hwnd, MPFROM2SHORT(in->id, SHORT2FROMMP(mp1)), &holder) : nullptr;
        if (item == nullptr) {
            return MRFROMLONG(FALSE);
        }
        item->style = in->afStyle;
        item->attr = in->afAttribute;
        item->sub = (in->afStyle & MIS_SUBMENU) != 0 ? in->hwndSubMenu : NULLHANDLE;
        item->hItem = in->hItem;
        Relayout(holder);
        return MRFROMLONG(TRUE);
    }
    case MM_QUERYITEMCOUNT:
        return MRFROMSHORT(state->items.size());
    case MM_ITEMIDFROMPOSITION: {
        auto pos = static_cast<SHORT>(SHORT1FROMMP(mp1));
        if (pos < 0 || static_cast<size_t>(pos) >= state->items.size()) {
            return MRFROMSHORT(MIT_ERROR);
        }
        return MRFROMSHORT(state->items[static_cast<size_t>(pos)].id);
    }
    // Searches this menu alone, as a position in a submenu would mean nothing to the caller.
    case MM_ITEMPOSITIONFROMID:
        for (size_t i = 0; i < state->items.size(); i++) {
            if (state->items[i].id == SHORT1FROMMP(mp1)) {
                return MRFROMSHORT(i);
            }
        }
        return MRFROMSHORT(MIT_NONE);
    case MM_SETITEMATTR: {
        HWND holder;
        size_t pos;
        if (!menu::FindItem(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1) != 0, &holder, &pos)) {
            return MRFROMLONG(FALSE);
        }
        // The low word of mp2 is the mask, the high word the new bits. The holder is passed on, so
        // that an item in a submenu is redrawn in its own window.
        menu::SetAttr(holder, pos, SHORT1FROMMP(mp2), SHORT2FROMMP(mp2), menu::MessageOwner(holder));
        return MRFROMLONG(TRUE);
    }
    case MM_QUERYITEMATTR: {
        menu::Item *item = Found(hwnd, mp1);
        // An unknown id gives 0, the same answer as an item with none of the asked bits set.
        return MRFROMSHORT(item != nullptr ? (item->attr & SHORT1FROMMP(mp2)) : 0);
    }
    case MM_ISITEMVALID: {
        menu::Item *item = Found(hwnd, mp1);
        return MRFROMLONG(item != nullptr && (item->attr & MIA_DISABLED) == 0 ? TRUE : FALSE);
    }
    case MM_QUERYITEMTEXTLENGTH: {
        menu::Item *item = Found(hwnd, MPFROM2SHORT(SHORT1FROMMP(mp1), TRUE));
        return MRFROMSHORT(item != nullptr ? item->text.size() : 0);
    }
    case MM_QUERYITEMTEXT: {
        // The high word of mp1 is the buffer's size here, not the submenu flag, so submenus are
        // always searched.
        menu::Item *item = Found(hwnd, MPFROM2SHORT(SHORT1FROMMP(mp1), TRUE));
        LONG cch = SHORT2FROMMP(mp1);
        if (item == nullptr || mp2 == nullptr || cch <= 0) {
            return MRFROMSHORT(0);
        }
        // One byte is kept for the terminator: a size of 5 and the text "Options" copy "Opti" and
        // return 4.
        LONG n = std::min(cch - 1, static_cast<LONG>(item->text.size()));
        memcpy(PVOIDFROMMP(mp2), item->text.data(), static_cast<size_t>(n));
        static_cast<char *>(PVOIDFROMMP(mp2))[n] = '\0';
        return MRFROMSHORT(n);
    }
    case MM_SETITEMTEXT: {
        HWND holder = NULLHANDLE;
        menu::Item *item = Found(hwnd, MPFROM2SHORT(SHORT1FROMMP(mp1), TRUE), &holder);
        if (item == nullptr) {
            return MRFROMLONG(FALSE);
        }
        item->text = mp2 != nullptr ? static_cast<const char *>(PVOIDFROMMP(mp2)) : "";
        Relayout(holder);
        return MRFROMLONG(TRUE);
    }
    case MM_SETITEMHANDLE: {
        menu::Item *item = Found(hwnd, MPFROM2SHORT(SHORT1FROMMP(mp1), TRUE));
        if (item == nullptr) {
            return MRFROMLONG(FALSE);
        }
        item->hItem = LONGFROMMP(mp2);
        return MRFROMLONG(TRUE);
    }
    case MM_QUERYITEMRECT: {
        // The rectangle is in the coordinates of the menu that holds the item, which may be a
        // submenu of hwnd.
        menu::Item *item = Found(hwnd, mp1);
        auto *out = static_cast<PRECTL>(PVOIDFROMMP(mp2));
        if (item == nullptr || out == nullptr) {
            return MRFROMLONG(FALSE);
        }
        *out = item->rect;
        return MRFROMLONG(TRUE);
    }
    case MM_QUERYSELITEMID:
        for (const menu::Item &item : state->items) {
            if ((item.attr & MIA_HILITED) != 0) {
                return MRFROMSHORT(item.id);
            }
        }
        return MRFROMSHORT(MIT_NONE);
    case MM_STARTMENUMODE:
        if (menu::IsBar(hwnd)) {
            menu::StartBarTracking(hwnd, 0, SHORT1FROMMP(mp1) != 0, false);
            return MRFROMLONG(TRUE);
        }
        return MRFROMLONG(FALSE);
    case MM_SELECTITEM: {
        // On a bar: keyboard menu mode at that item, its submenu open. On a popup in menu
        // mode: the item is hilited (MIT_NONE: none is).
        HWND holder;
        size_t pos;
        if (!menu::IsBar(hwnd)) {
            // The word comes out unsigned and MIT_NONE is negative, so without the cast the two
            // would not compare equal.
            if (static_cast<SHORT>(SHORT1FROMMP(mp1)) == MIT_NONE) {
                return MRFROMLONG(menu::HiliteInPopup(hwnd, -1));
            }
            // pos is set only if the item was found; the && keeps it from being read otherwise.
            return MRFROMLONG(menu::FindItem(hwnd, SHORT1FROMMP(mp1), false, &holder, &pos) &&
                              menu::HiliteInPopup(hwnd, static_cast<int>(pos)));
        }
        if (!menu::FindItem(hwnd, SHORT1FROMMP(mp1), false, &holder, &pos)) {
            return MRFROMLONG(FALSE);
        }
        menu::StartBarTrackingAt(hwnd, static_cast<int>(pos));
        return MRFROMLONG(TRUE);
    }
    case MM_ENDMENUMODE:
        menu::EndTracking(hwnd);
        return MRFROMLONG(TRUE);
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

} // namespace pm
} // namespace host

extern "C" {

HWND WinCreateMenu(HWND hwndParent, PVOID lpmt) {
    host::pm::WindowPtr parent = host::pm::FindWindow(hwndParent);
    if (parent == nullptr) {
        return NULLHANDLE;
    }
    // A frame gets a visible menubar as its FID_MENU child. Any other parent gets a hidden popup
    // without an owner, to be shown later.
    bool frame = parent->className == "#1";
    // The template is the window's control data.
    HWND menu = frame ? WinCreateWindow(hwndParent, WC_MENU, "", WS_VISIBLE | MS_ACTIONBAR, 0, 0, 0, 0, hwndParent,
                                        HWND_TOP, FID_MENU, lpmt, nullptr)
                      : WinCreateWindow(hwndParent, WC_MENU, "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_BOTTOM, 0, lpmt,
                                        nullptr);
    if (menu == NULLHANDLE) {
        return NULLHANDLE;
    }
    // The bar was created with no size, so the frame is told to take its new menu into its layout.
    if (frame) {
        WinSendMsg(hwndParent, WM_UPDATEFRAME, MPFROMLONG(FCF_MENU), MPVOID);
    }
    return menu;
}

} // extern "C"
