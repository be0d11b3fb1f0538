// Text measuring and output: width tables, text boxes and character strings in the current font
// of a presentation space, glyph masks drawn through the compositor's text interface.
#include "fontText.h"

#include "gpiText.h"

#include <cstring>
#include <vector>

namespace host {
namespace gpi {
namespace font {
namespace {

// A run of text laid out in the current font: each character's glyph and pen position.
struct Layout {
    // Pointers borrowed from cur.sized, which owns the glyphs. Empty after a measuring pass; after
    // a drawing pass glyphs[i] goes with pens[i].
    std::vector<const Glyph *> glyphs;
    std::vector<LONG> pens;
    LONG width = 0;
    LONG ascender = 0;
    // A positive amount below the baseline: TextBox subtracts it to find the bottom edge.
    LONG descender = 0;
};

// With draw false only the pens and the width are laid out: no glyph is rendered.
void LayOut(Current &cur, const char *text, size_t n, Layout &out, bool draw) {
    // The buffer is kept per thread, so repeated calls reuse its storage. Its size after decoding
    // is the number of characters, which can differ from the byte count n.
    thread_local std::vector<uint32_t> codes;
    Decode(cur.cp, cur.sized->Symbol(), text, n, codes);
    out.glyphs.resize(draw ? codes.size() : 0);
    out.pens.resize(codes.size());
    LONG pen = 0;
    for (size_t i = 0; i < codes.size(); i++) {
        // The pen is stored before the advance is added, so it is the character's own origin.
        // Advances of 6, 4 and 7 give pens 0, 6, 10 and a width of 17.
        out.pens[i] = pen;
        if (draw) {
            const Glyph &g = cur.sized->GlyphOf(codes[i]);
            out.glyphs[i] = &g;
            pen += g.advance;
        } else {
            pen += cur.sized->AdvanceOf(codes[i]);
        }
    }
    out.width = pen;
    out.ascender = cur.sized->Ascender();
    out.descender = cur.sized->Descender();
}

// The offset the alignment gives a text box relative to the start point.
POINTL AlignShift(const Current &cur, const Layout &lay) {
    // Coordinates grow upwards, and with no alignment matched the start point stays at the left
    // end of the baseline. For width 40, ascender 12 and descender 4, centring gives x = -20,
    // TA_TOP gives y = -12, TA_HALF gives -(12 - 4) / 2 = -4 and TA_BOTTOM gives 4.
    POINTL s{0, 0};
    if (cur.alignH == TA_CENTER) {
        s.x = -lay.width / 2;
    } else if (cur.alignH == TA_RIGHT) {
        s.x = -lay.width;
    }
    if (cur.alignV == TA_TOP) {
        s.y = -lay.ascender;
    } else if (cur.alignV == TA_HALF) {
        s.y = -(lay.ascender - lay.descender) / 2;
    } else if (cur.alignV == TA_BOTTOM) {
        s.y = lay.descender;
    }
    return s;
}

// The corners are relative to the start point, not to the space's origin. The concatenation point
// lies on the baseline, so its y is the bare vertical shift, which DrawString relies on.
void TextBox(const Current &cur, const Layout &lay, POINTL box[TXTBOX_COUNT]) {
    POINTL s = AlignShift(cur, lay);
    box[TXTBOX_TOPLEFT] = {s.x, s.y + lay.ascender};
    box[TXTBOX_BOTTOMLEFT] = {s.x, s.y - lay.descender};
    box[TXTBOX_TOPRIGHT] = {s.x + lay.width, s.y + lay.ascender};
    box[TXTBOX_BOTTOMRIGHT] = {s.x + lay.width, s.y - lay.descender};
    box[TXTBOX_CONCAT] = {s.x + lay.width, s.y};
}

// A horizontal bar of the text's width, for underscore and strikeout.
void DrawBar(HPS hps, LONG x, LONG top, LONG width, LONG height) {
    if (width <= 0 || height <= 0) {
        return;
    }
    // One bit a pel, rounded up to whole bytes: a width of 10 takes 2 bytes a row. The spare bits
    // are set too, so the exact width has to be passed along with the stride.
    int stride = static_cast<int>((width + 7) / 8);
    std::vector<uint8_t> bits(static_cast<size_t>(stride) * height, 0xFF);
    DrawMask(hps, static_cast<int>(x), static_cast<int>(top), bits.data(), static_cast<int>(width),
             static_cast<int>(height), stride);
}

// The glyphs of a run as one mask, each pel once, drawn in one call.
void DrawGlyphs(HPS hps, const Layout &lay, LONG originX, LONG baseline) {
    // The first pass finds the smallest rectangle around the inked glyphs, relative to the text
    // origin. Glyphs without pels, such as a blank, are skipped so they cannot stretch it, and a
    // run of blanks draws nothing.
    LONG left = 0, right = 0, top = 0, bottom = 0;
    bool any = false;
    for (size_t i = 0; i < lay.glyphs.size(); i++) {
        const Glyph &g = *lay.glyphs[i];
        if (g.width <= 0 || g.height <= 0) {
            continue;
        }
        LONG l = lay.pens[i] + g.left, r = l + g.width, t = g.top, b = g.top - g.height;
        if (!any) {
            left = l, right = r, top = t, bottom = b;
            any = true;
        } else {
            left = l < left ? l : left;
            right = r > right ? r : right;
            top = t > top ? t : top;
            bottom = b < bottom ? b : bottom;
        }
    }
    if (!any) {
        return;
    }
    int width = static_cast<int>(right - left), height = static_cast<int>(top - bottom);
    // The extra byte takes the spill of a shifted glyph in the last column, where dst[k + 1] may
    // lie past the rounded width.
    int stride = (width + 7) / 8 + 1;
    thread_local std::vector<uint8_t> mask;
    // The storage is reused between calls, so it must be zeroed here: the glyphs are only ORed in.
    mask.assign(static_cast<size_t>(stride) * height, 0);
    for (size_t i = 0; i < lay.glyphs.size(); i++) {
        const Glyph &g = *lay.glyphs[i];
        if (g.width <= 0 || g.height <= 0) {
            continue;
        }
        // Glyph rows start on a byte boundary but their target may not. For x = 11, byte is 1 and
        // shift is 3: the upper five bits of a source byte go to mask byte 1 and the lower three
        // to the top of byte 2. ORing lets overlapping neighbours share a byte.
        LONG x = lay.pens[i] + g.left - left;
        int byte = static_cast<int>(x / 8), shift = static_cast<int>(x % 8);
        for (int r = 0; r < g.height; r++) {
            const uint8_t *src = g.bits.data() + static_cast<size_t>(r) * g.stride;
            uint8_t *dst = mask.data() + static_cast<size_t>(top - g.top + r) * stride + byte;
            for (int k = 0; k < g.stride; k++) {
                dst[k] |= static_cast<uint8_t>(src[k] >> shift);
                if (shift != 0) {
                    dst[k + 1] |= static_cast<uint8_t>(src[k] << (8 - shift));
                }
            }
        }
    }
    // top is the edge above the highest row, hence the - 1: with baseline 100 and top 9 the first
    // mask row lies at y = 108.
    DrawMask(hps, static_cast<int>(originX + left), static_cast<int>(baseline + top - 1), mask.data(),
             width, height, stride);
}

// Callers hold Lock(). An empty string may come with a null pointer and still succeeds; any failed
// check returns before anything is drawn or the position changes.
LONG DrawString(HPS hps, LONG count, const char *text) {
    Current cur;
    POINTL at;
    if (count < 0 || (count > 0 && text == nullptr) || !CurrentFont(hps, &cur) ||
        !GpiQueryCurrentPosition(hps, &at)) {
        return GPI_ERROR;
    }
    Layout lay;
    LayOut(cur, text, static_cast<size_t>(count), lay, true);
    POINTL box[TXTBOX_COUNT];
    TextBox(cur, lay, box);
    // The corners are listed going round the box, which is not the order of the TXTBOX indexes.
    POINTL quad[4] = {{at.x + box[TXTBOX_BOTTOMLEFT].x, at.y + box[TXTBOX_BOTTOMLEFT].y},
                      {at.x + box[TXTBOX_BOTTOMRIGHT].x, at.y + box[TXTBOX_BOTTOMRIGHT].y},
                      {at.x + box[TXTBOX_TOPRIGHT].x, at.y + box[TXTBOX_TOPRIGHT].y},
                      {at.x + box[TXTBOX_TOPLEFT].x, at.y + box[TXTBOX_TOPLEFT].y}};
    // The background comes first, since filling it later would cover the glyphs.
    if (lay.width > 0) {
        FillTextBox(hps, quad, false);
    }
    LONG originX = at.x + box[TXTBOX_BOTTOMLEFT].x;
    LONG baseline = at.y + box[TXTBOX_CONCAT].y;
    DrawGlyphs(hps, lay, originX, baseline);
    if (cur.fm.fsSelection & FM_SEL_UNDERSCORE) {
        // underPos counts down from the baseline and strikePos counts up, hence the opposite
        // signs.
        DrawBar(hps, originX, baseline - cur.sized->Metrics().underPos, lay.width,
                cur.sized->Metrics().underSize);
    }
    if (cur.fm.fsSelection & FM_SEL_STRIKEOUT) {
        DrawBar(hps, originX, baseline + cur.sized->Metrics().strikePos, lay.width,
                cur.sized->Metrics().strikeSize);
    }
    // The next string continues at the concatenation point. From x = 100 with width 40, the new x
    // is 140 for left-aligned text, 120 for centred and 100 for right-aligned.
    POINTL next{at.x + box[TXTBOX_CONCAT].x, at.y + box[TXTBOX_CONCAT].y};
    GpiSetCurrentPosition(hps, &next);
    return GPI_OK;
}

} // namespace
} // namespace font
} // namespace gpi
} // namespace host

using host::gpi::font::Lock;

extern "C" {

BOOL GpiQueryWidthTable(HPS hps, LONG lFirstChar, LONG lCount, PLONG alData) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    host::gpi::font::Current cur;
    if (lFirstChar < 0 || lCount < 0 || (lCount > 0 && alData == nullptr) ||
        !host::gpi::font::CurrentFont(hps, &cur)) {
        return FALSE;
    }
    bool symbol = cur.sized->Symbol();
    long limit = (cur.cp == 1208 && !symbol) ? 0x110000L : 0x100L;
    // Comparing with limit - lFirstChar avoids a sum that could overflow. With a limit of 256,
    // first 250 and count 6 pass while count 7 is refused, before any width is written.
    if (lFirstChar > limit || lCount > limit - lFirstChar) {
        return FALSE;
    }
    for (LONG i = 0; i < lCount; i++) {
        alData[i] = cur.sized->AdvanceOf(host::gpi::font::CodeOfIndex(cur.cp, symbol, lFirstChar + i));
    }
    return TRUE;
}

BOOL GpiQueryTextBox(HPS hps, LONG lCount1, PCH pchString, LONG lCount2, PPOINTL aptlPoints) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    host::gpi::font::Current cur;
    if (lCount1 < 0 || (lCount1 > 0 && pchString == nullptr) || lCount2 < 0 ||
        lCount2 > TXTBOX_COUNT || (lCount2 > 0 && aptlPoints == nullptr) ||
        !host::gpi::font::CurrentFont(hps, &cur)) {
        return FALSE;
    }
    // Measuring leaves no glyph pointers behind, so keeping this layout per thread only saves
    // reallocating the pens.
    thread_local host::gpi::font::Layout lay;
    host::gpi::font::LayOut(cur, pchString, static_cast<size_t>(lCount1), lay, false);
    POINTL box[TXTBOX_COUNT];
    host::gpi::font::TextBox(cur, lay, box);
    // The caller may ask for just the leading points in TXTBOX index order; zero only checks the
    // arguments and the font.
    if (lCount2 > 0) {
        memcpy(aptlPoints, box, sizeof(POINTL) * static_cast<size_t>(lCount2));
    }
    return TRUE;
}

LONG GpiCharString(HPS hps, LONG lCount, PCH pchString) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    return host::gpi::font::DrawString(hps, lCount, pchString);
}

// The lock spans the move and the drawing, so no other thread using it can shift the position in
// between. If drawing then fails, the position stays at the given point.
LONG GpiCharStringAt(HPS hps, PPOINTL pptlPoint, LONG lCount, PCH pchString) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (pptlPoint == nullptr || !GpiMove(hps, pptlPoint)) {
        return GPI_ERROR;
    }
    return host::gpi::font::DrawString(hps, lCount, pchString);
}

} // extern "C"
