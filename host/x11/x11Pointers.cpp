// Pointers on the display: the X cursor font glyph of each PM pointer (system pointers by their
// map, pointer resources 12289 + k as glyph 2k), the picture of resource 1, hiding.
#include "x11State.h"

#include "../gpi/gpiState.h"

#include <cstdlib>
#include <cstring>

namespace host {
namespace x11 {

namespace {

constexpr HPOINTER kSysPointerBase = 0x50000; // the window layer's system pointer handles
constexpr ULONG kFirstFontPointer = 12289;    // "X_cursor", glyph 0
// Covers resources 12289 to 12365, that is the even glyphs 0 to 152.
constexpr ULONG kFontPointers = 77;

// Glyphs of the X cursor font.
constexpr int kXCursor = 0, kBottomLeftCorner = 12, kBottomRightCorner = 14, kFleur = 52,
              kLeftPtr = 68, kSbHDoubleArrow = 108, kSbVDoubleArrow = 116, kTopLeftCorner = 134,
              kTopRightCorner = 136, kWatch = 150, kXterm = 152;

// Unknown numbers fall back to the arrow, so the result is never negative. The glyphs are even
// because each shape is followed by its mask.
int SystemGlyph(LONG sptr) {
    switch (sptr) {
    case SPTR_ARROW:
        return kLeftPtr;
    case SPTR_TEXT:
        return kXterm;
    case SPTR_WAIT:
        return kWatch;
    case SPTR_SIZE:
    case SPTR_MOVE:
        return kFleur;
    case SPTR_SIZENWSE:
        return kTopLeftCorner;
    case SPTR_SIZENESW:
        return kTopRightCorner;
    case SPTR_SIZEWE:
        return kSbHDoubleArrow;
    case SPTR_SIZENS:
        return kSbVDoubleArrow;
    case SPTR_ILLEGAL:
        return kXCursor;
    default:
        return kLeftPtr;
    }
}

} // namespace

// PointerGlyph undoes this sum by subtracting the base. The number is not checked here.
HPOINTER SystemPointerHandle(LONG sptr) { return kSysPointerBase + static_cast<HPOINTER>(sptr); }

int ResourceGlyph(ULONG idres) {
    if (idres >= kFirstFontPointer && idres < kFirstFontPointer + kFontPointers) {
        // Resource 12323 is k = 34 and gives glyph 68, the left arrow.
        return static_cast<int>(2 * (idres - kFirstFontPointer));
    }
    return -1;
}

int PointerGlyph(HPOINTER hptr) {
    // System handles are the base plus 1 to 22 and are resolved without asking the graphics layer
    // for a picture.
    if (hptr > kSysPointerBase && hptr <= kSysPointerBase + 22) {
        return SystemGlyph(static_cast<LONG>(hptr - kSysPointerBase));
    }
    gpi::PointerImage image;
    if (gpi::PointerPicture(hptr, &image)) {
        return ResourceGlyph(image.idres);
    }
    // An unknown handle gives -1, just like a picture without a font glyph; ApplyCursor tells them
    // apart by asking PointerPicture again.
    return -1;
}

namespace {

xcb_font_t CursorFont() {
    // The font is opened on first use and its id kept for later cursors; 0 means not opened yet.
    static xcb_font_t font = 0;
    if (font == 0) {
        font = xcb_generate_id(P().c);
        xcb_open_font(P().c, font, 6, "cursor");
    }
    return font;
}

// A cursor from a pointer's picture: 'X' black, 'o' white, '.' and '^' clear.
xcb_cursor_t PictureCursor(const gpi::PointerImage &image) {
    Presenter &p = P();
    // Rows are packed eight pels to a byte, lowest bit leftmost, and rounded up to whole bytes: 20
    // pels take 3 bytes.
    int stride = (image.cx + 7) / 8;
    std::vector<uint8_t> source(static_cast<size_t>(stride) * image.cy), mask(source.size());
    for (LONG y = 0; y < image.cy; y++) {
        for (LONG x = 0; x < image.cx; x++) {
            // The picture is one run of cx * cy characters, with nothing between the rows.
            char ch = image.rows[static_cast<size_t>(y * image.cx + x)];
            uint8_t bit = static_cast<uint8_t>(1u << (x % 8));
            size_t at = static_cast<size_t>(y) * stride + x / 8;
            // 'X' and 'o' both set a mask bit, but only 'X' sets a source bit. Any other character
            // leaves both clear.
            if (ch == 'X' || ch == 'o') {
                mask[at] |= bit;
            }
            if (ch == 'X') {
                source[at] |= bit;
            }
        }
    }
    // Makes a one-bit pixmap for each of the two bit arrays. It belongs to the caller, which frees
    // it once the cursor exists.
    auto bitmap = [&](const std::vector<uint8_t> &bits) {
        xcb_pixmap_t pm = xcb_generate_id(p.c);
        xcb_create_pixmap(p.c, 1, pm, p.screen->root, static_cast<uint16_t>(image.cx), static_cast<uint16_t>(image.cy));
        xcb_gcontext_t gc = xcb_generate_id(p.c);
        xcb_create_gc(p.c, gc, pm, 0, nullptr);
        // Bitmaps go with the server's bit order; rows padded to its scanline unit.
        const xcb_setup_t *setup = xcb_get_setup(p.c);
        int pad = setup->bitmap_format_scanline_pad / 8;
        // Rounds the row up to the server's unit: 3 bytes with a 32-bit pad become 4. The copy
        // below steps through the source by stride and through the data by padded.
        int padded = (stride + pad - 1) / pad * pad;
        std::vector<uint8_t> data(static_cast<size_t>(padded) * image.cy);
        for (LONG y = 0; y < image.cy; y++) {
            for (int b = 0; b < stride; b++) {
                uint8_t v = bits[static_cast<size_t>(y) * stride + b];
                // The bits were packed lowest first, so a server that wants the highest first gets
                // each byte reversed: 0x01 becomes 0x80.
                if (setup->bitmap_format_bit_order == XCB_IMAGE_ORDER_MSB_FIRST) {
                    uint8_t r = 0;
                    for (int i = 0; i < 8; i++) {
                        r = static_cast<uint8_t>(r | (((v >> i) & 1) << (7 - i)));
                    }
                    v = r;
                }
                data[static_cast<size_t>(y) * padded + b] = v;
            }
        }
        xcb_put_image(p.c, XCB_IMAGE_FORMAT_XY_BITMAP, pm, gc, static_cast<uint16_t>(image.cx),
                      static_cast<uint16_t>(image.cy), 0, 0, 0, 1, static_cast<uint32_t>(data.size()), data.data());
        xcb_free_gc(p.c, gc);
        return pm;
    };
    xcb_pixmap_t src = bitmap(source), msk = bitmap(mask);
    xcb_cursor_t cursor = xcb_generate_id(p.c);
    xcb_create_cursor(p.c, cursor, src, msk, 0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF, static_cast<uint16_t>(image.hotX),
                      static_cast<uint16_t>(image.hotY));
    // X lets the pixmaps go as soon as the cursor has been created from them.
    xcb_free_pixmap(p.c, src);
    xcb_free_pixmap(p.c, msk);
    return cursor;
}

xcb_cursor_t BlankCursor() {
    // One cursor is made on first use and shared from then on. ApplyCursor therefore never marks
    // it as owned: freeing it would leave a dead id here.
    static xcb_cursor_t blank = 0;
    if (blank == 0) {
        Presenter &p = P();
        xcb_pixmap_t pm = xcb_generate_id(p.c);
        xcb_create_pixmap(p.c, 1, pm, p.screen->root, 1, 1);
        blank = xcb_generate_id(p.c);
        xcb_create_cursor(p.c, blank, pm, pm, 0, 0, 0, 0, 0, 0, 0, 0);
        xcb_free_pixmap(p.c, pm);
    }
    return blank;
}

// The cursor last set on the windows, 0 until ApplyCursor first makes a change.
xcb_cursor_t current = 0;
// True when ApplyCursor created the current cursor for this one use and must free it at the next
// change.
bool currentOwned = false;

} // namespace

xcb_cursor_t CurrentCursor() { return current; }

void ApplyCursor() {
    Presenter &p = P();
    // The counter is read before the asked pointer: a change counted after this read still differs
    // from cursorSeen, so the next call picks it up.
    uint32_t changes = p.cursorChanges.load();
    if (changes == p.cursorSeen) {
        return;
    }
    p.cursorSeen = changes;
    uint32_t asked = p.cursorAsked.load();
    // The top bit asks for hiding and the other 31 hold the handle: 0x80050001 is system pointer
    // 1, hidden. Handles must therefore fit in 31 bits.
    HPOINTER hptr = asked & 0x7FFFFFFF;
    xcb_cursor_t next;
    bool owned = false;
    gpi::PointerImage image;
    int glyph = PointerGlyph(hptr);
    // Hiding is tested first, so it wins over any glyph or picture the handle has.
    if ((asked & 0x80000000u) != 0) {
        next = BlankCursor();
    } else if (glyph >= 0) {
        next = xcb_generate_id(p.c);
        // In the cursor font the glyph after a shape is its mask: the arrow uses 68 and 69.
        // Foreground is black, background white.
        xcb_create_glyph_cursor(p.c, next, CursorFont(), CursorFont(), static_cast<uint16_t>(glyph),
                                static_cast<uint16_t>(glyph + 1), 0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF);
        owned = true;
    } else if (gpi::PointerPicture(hptr, &image)) {
        next = PictureCursor(image);
        owned = true;
    } else {
        next = BlankCursor(); // no pointer at all
    }
    // Every window gets the new cursor before the old one is freed below.
    for (auto &entry : p.windows) {
        xcb_change_window_attributes(p.c, entry.second.id, XCB_CW_CURSOR, &next);
    }
    if (currentOwned) {
        xcb_free_cursor(p.c, current);
    }
    current = next;
    currentOwned = owned;
}

} // namespace x11
} // namespace host
