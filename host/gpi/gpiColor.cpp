// Colours: the default and logical colour tables, index and RGB modes, system colours, the
// nearest-colour queries and the conversions between colour values and raw pels.
#include "gpiState.h"

#include <cstdlib>

namespace host {
namespace gpi {

namespace {

// A range test that relies on the system colours having consecutive values.
bool IsSysColor(LONG c) { return c >= SYSCLR_SHADOWHILITEBGND && c <= SYSCLR_HELPHILITE; }

// Squared distance over the three channels, at most 3 * 255 * 255 = 195075, so it fits easily and
// stays below the starting value in NearestIndex.
uint32_t Dist(uint32_t a, uint32_t b) {
    int dr = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
    int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
    int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
    return static_cast<uint32_t>(dr * dr + dg * dg + db * db);
}

// Index of an exact entry, else of an entry that shows as the same raw pel; -1 when none.
LONG FindIndex(const std::vector<uint32_t> &table, const Pixels &px, uint32_t raw) {
    uint32_t rgb = px.ToRgb(raw);
    // Exact matches are sought through the whole table first, so an earlier entry that merely
    // looks the same cannot win over them. Among duplicates the lowest index is returned.
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i] == rgb) {
            return static_cast<LONG>(i);
        }
    }
    // Needed where the pels cannot hold the table's exact colour: the entry was changed on
    // drawing, so each one is converted the same way and compared as a raw pel.
    for (size_t i = 0; i < table.size(); ++i) {
        if (px.FromRgb(table[i]) == raw) {
            return static_cast<LONG>(i);
        }
    }
    return -1;
}

} // namespace

// The position is the colour index, so the order matters: 0 is white, 1 blue, 7 black. Callers
// that change entries work on their own copy.
const std::vector<uint32_t> &DefaultColors() {
    static const std::vector<uint32_t> colors = {
        0xFFFFFF, 0x0000FF, 0xFF0000, 0xFF00FF, 0x00FF00, 0x00FFFF, 0xFFFF00, 0x000000,
        0x808080, 0x000080, 0x800000, 0x800080, 0x008000, 0x008080, 0x808000, 0xCCCCCC,
    };
    return colors;
}

uint32_t SysColor(LONG clr) {
    return IsSysColor(clr) ? static_cast<uint32_t>(WinQuerySysColor(HWND_DESKTOP, clr, 0)) & 0xFFFFFF
                           : 0;
}

// Ties go to the lowest index because only a strictly smaller distance replaces the best. An empty
// table yields 0, so the result is not proof that an entry exists. For 0x7F7F7F in the default
// colours the answer is 8, at distance 3.
uint32_t NearestIndex(const std::vector<uint32_t> &table, uint32_t rgb) {
    uint32_t best = 0;
    uint32_t bestDist = 0xFFFFFFFFu;
    for (size_t i = 0; i < table.size(); ++i) {
        uint32_t d = Dist(table[i], rgb);
        if (d < bestDist) {
            bestDist = d;
            best = static_cast<uint32_t>(i);
            if (d == 0) {
                break;
            }
        }
    }
    return best;
}

// True-colour pels are the RGB value itself, reduced by quantise if one is set; with fewer bits
// the pel is an index into the table. Bits above the low 24 are dropped first.
uint32_t Pixels::FromRgb(uint32_t rgb) const {
    rgb &= 0xFFFFFF;
    if (bitCount >= 24) {
        return quantise != nullptr ? quantise(rgb) : rgb;
    }
    return NearestIndex(table, rgb);
}

// Discards the old contents: all pels become 0 and the table returns to the default of the new
// depth, so a custom table must be set afterwards. The quantise setting is not touched.
void Pixels::Resize(LONG cx, LONG cy, int bits) {
    width = cx;
    height = cy;
    bitCount = bits;
    // Both factors are widened before multiplying so that the product is not limited to 32 bits.
    data.assign(static_cast<size_t>(cx) * static_cast<size_t>(cy), 0);
    if (bits < 24) {
        table = DefaultTable(bits);
    } else {
        table.clear();
    }
}

std::vector<uint32_t> DefaultTable(int bitCount) {
    if (bitCount == 1) {
        return {0x000000, 0xFFFFFF};
    }
    std::vector<uint32_t> t = DefaultColors();
    if (bitCount == 4) {
        return t;
    }
    // 8 bits: the 16 colours, a 6 x 6 x 6 cube and a gray ramp.
    for (int r = 0; r < 6; ++r) {
        // Blue varies fastest, so a cube colour sits at 16 + 36r + 6g + b; steps of 51 take each
        // channel from 0 to 255.
        for (int g = 0; g < 6; ++g) {
            for (int b = 0; b < 6; ++b) {
                t.push_back(static_cast<uint32_t>(r * 51) << 16 |
                            static_cast<uint32_t>(g * 51) << 8 | static_cast<uint32_t>(b * 51));
            }
        }
    }
    // The 16 colours and 216 cube entries leave room for 24 grays, from 8 to 238 in steps of 10,
    // which fills the table to exactly 256.
    for (int i = 0; t.size() < 256; ++i) {
        uint32_t v = static_cast<uint32_t>(8 + i * 10);
        t.push_back(v << 16 | v << 8 | v);
    }
    return t;
}

// Special values are resolved first, then the palette, RGB mode and the logical table, in that
// order. On false *rgb is not written, so callers must check the result.
bool ColorToRgb(const PresSpace &ps, LONG color, bool back, uint32_t *rgb) {
    if (color == CLR_DEFAULT) {
        if (ps.rgbMode) {
            *rgb = back ? 0xFFFFFF : 0x000000;
            return true;
        }
        // In index mode the default becomes an ordinary index and continues below, so it follows
        // changes to the palette or logical table.
        color = back ? CLR_BACKGROUND : CLR_NEUTRAL;
    }
    // Absolute white and black ignore every table. Like the system colours they have negative
    // values, so these tests must precede the rejection of negative colours.
    if (color == CLR_WHITE) {
        *rgb = 0xFFFFFF;
        return true;
    }
    if (color == CLR_BLACK) {
        *rgb = 0x000000;
        return true;
    }
    if (IsSysColor(color)) {
        *rgb = SysColor(color);
        return true;
    }
    if (color < 0) {
        return false;
    }
    if (ps.palette != NULLHANDLE) {
        Palette *pal = FindPalette(ps.palette);
        // An index past the end of the palette is an error; it does not fall back to the logical
        // table.
        if (pal == nullptr || static_cast<size_t>(color) >= pal->entries.size()) {
            return false;
        }
        *rgb = pal->entries[color] & 0xFFFFFF;
        return true;
    }
    if (ps.rgbMode) {
        if (color > 0xFFFFFF) {
            return false;
        }
        *rgb = static_cast<uint32_t>(color);
        return true;
    }
    if (static_cast<size_t>(color) >= ps.colorTable.size()) {
        return false;
    }
    *rgb = ps.colorTable[color];
    return true;
}

bool RawColor(const PresSpace &ps, const Pixels &px, LONG color, bool back, uint32_t *raw) {
    // These two name raw bits, not colours, and so bypass the RGB conversion: all bits set or
    // none, whatever the table holds. ColorToRgb itself rejects them as negative.
    if (color == CLR_TRUE) {
        *raw = px.Ones();
        return true;
    }
    if (color == CLR_FALSE) {
        *raw = 0;
        return true;
    }
    uint32_t rgb;
    if (!ColorToRgb(ps, color, back, &rgb)) {
        return false;
    }
    *raw = px.FromRgb(rgb);
    return true;
}

// The reverse of RawColor, using the same precedence of palette, RGB mode and table. A pel that
// matches no entry even after conversion gives CLR_NOINDEX; no nearest colour is substituted.
LONG PixelToColor(const PresSpace &ps, const Pixels &px, uint32_t raw) {
    if (ps.palette != NULLHANDLE) {
        Palette *pal = FindPalette(ps.palette);
        if (pal == nullptr) {
            return CLR_NOINDEX;
        }
        LONG i = FindIndex(pal->entries, px, raw);
        return i < 0 ? CLR_NOINDEX : i;
    }
    if (ps.rgbMode) {
        return static_cast<LONG>(px.ToRgb(raw));
    }
    LONG i = FindIndex(ps.colorTable, px, raw);
    return i < 0 ? CLR_NOINDEX : i;
}

} // namespace gpi
} // namespace host

using namespace host::gpi;

namespace {

// The pels a space draws on, or a stand-in of the screen's format for one without a target.
const Pixels &Shown(PresSpace &ps, Pixels &screenLike) {
    Target t;
    if (MakeTarget(ps, t)) {
        return *t.px;
    }
    screenLike.bitCount = 24;
    screenLike.quantise = ScreenProfile().quantise;
    return screenLike;
}

} // namespace

extern "C" {

BOOL GpiCreateLogColorTable(HPS hps, ULONG flOptions, LONG lFormat, LONG lStart, LONG lCount,
                            PLONG alTable) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    if (ps == nullptr || lCount < 0 || (lCount > 0 && alTable == nullptr)) {
        return FALSE;
    }
    // Done before the format is handled, so entries given in the same call are laid over the
    // default colours and not over the earlier table.
    if (flOptions & LCOL_RESET) {
        ps->colorTable = DefaultColors();
        ps->rgbMode = false;
    }
    switch (lFormat) {
    case LCOLF_DEFAULT:
        ps->colorTable = DefaultColors();
        ps->rgbMode = false;
        return TRUE;
    case LCOLF_RGB:
        // The logical table is kept but not consulted in this mode; a later call that loads
        // entries builds on it.
        ps->rgbMode = true;
        return TRUE;
    case LCOLF_CONSECRGB: {
        // Indexes end at 0xFFFF. Subtracting instead of adding keeps the test free of overflow: a
        // start of 0xFFFF permits a count of 1.
        if (lStart < 0 || lStart > 0xFFFF || lCount > 0x10000 - lStart) {
            return FALSE;
        }
        size_t end = static_cast<size_t>(lStart + lCount);
        // The table only grows here; entries outside the given range keep their colours, and a gap
        // before lStart is filled with 0, black.
        if (ps->colorTable.size() < end) {
            ps->colorTable.resize(end, 0);
        }
        for (LONG i = 0; i < lCount; ++i) {
            ps->colorTable[lStart + i] = static_cast<uint32_t>(alTable[i]) & 0xFFFFFF;
        }
        ps->rgbMode = false;
        return TRUE;
    }
    case LCOLF_INDRGB: {
        // The array holds pairs of index and colour, so an odd count is malformed.
        if (lCount % 2 != 0) {
            return FALSE;
        }
        // All indexes are checked before the first store, so one bad pair does not leave the
        // others half applied.
        for (LONG i = 0; i < lCount; i += 2) {
            if (alTable[i] < 0 || alTable[i] > 0xFFFF) {
                return FALSE;
            }
        }
        for (LONG i = 0; i < lCount; i += 2) {
            size_t index = static_cast<size_t>(alTable[i]);
            if (ps->colorTable.size() <= index) {
                ps->colorTable.resize(index + 1, 0);
            }
            ps->colorTable[index] = static_cast<uint32_t>(alTable[i + 1]) & 0xFFFFFF;
        }
        ps->rgbMode = false;
        return TRUE;
    }
    default:
        return FALSE;
    }
}

LONG GpiQueryLogColorTable(HPS hps, ULONG flOptions, LONG lStart, LONG lCount, PLONG alArray) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    if (ps == nullptr || lStart < 0 || lCount < 0 || (lCount > 0 && alArray == nullptr)) {
        return QLCT_ERROR;
    }
    // In RGB mode no array element is written; the return value alone tells the caller.
    if (ps->rgbMode) {
        return QLCT_RGB;
    }
    LONG n = 0;
    for (LONG i = lStart; i < static_cast<LONG>(ps->colorTable.size()) && n < lCount; ++i) {
        if (flOptions & LCOLOPT_INDEX) {
            // Pairs are not split: with lCount 5 two pairs are written and 4 is returned. The
            // result counts array elements, not colours.
            if (n + 2 > lCount) {
                break;
            }
            alArray[n++] = i;
        }
        alArray[n++] = static_cast<LONG>(ps->colorTable[i]);
    }
    return n;
}

BOOL GpiQueryColorData(HPS hps, LONG lCount, PLONG alArray) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    if (ps == nullptr || lCount < 0 || (lCount > 0 && alArray == nullptr)) {
        return FALSE;
    }
    // Format, lowest index and highest index; the last is the table size less one, 15 for the
    // default colours.
    LONG data[3] = {ps->rgbMode ? LCOLF_RGB : LCOLF_CONSECRGB, 0,
                    static_cast<LONG>(ps->colorTable.size()) - 1};
    // A selected palette overrides both the format and the highest index taken from the logical
    // table.
    if (ps->palette != NULLHANDLE) {
        Palette *pal = FindPalette(ps->palette);
        data[0] = LCOLF_PALETTE;
        data[2] = pal != nullptr ? static_cast<LONG>(pal->entries.size()) - 1 : 0;
    }
    for (LONG i = 0; i < lCount; ++i) {
        // Elements beyond the three known ones are cleared, so a longer array holds no stale
        // values.
        alArray[i] = i < 3 ? data[i] : 0;
    }
    return TRUE;
}

LONG GpiQueryNearestColor(HPS hps, ULONG flOptions, LONG lRgbIn) {
    (void)flOptions;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    if (ps == nullptr || lRgbIn < 0 || lRgbIn > 0xFFFFFF) {
        return CLR_ERROR;
    }
    Pixels screenLike;
    const Pixels &px = Shown(*ps, screenLike);
    // Converting to a raw pel and back yields the colour the target would really show: its nearest
    // table entry, or the quantised value on true colour.
    return static_cast<LONG>(px.ToRgb(px.FromRgb(static_cast<uint32_t>(lRgbIn))));
}

LONG GpiQueryColorIndex(HPS hps, ULONG flOptions, LONG lRgbColor) {
    (void)flOptions;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    if (ps == nullptr || lRgbColor < 0 || lRgbColor > 0xFFFFFF) {
        return CLR_ERROR;
    }
    if (ps->rgbMode) {
        // In RGB mode a colour value is its own index, so no search is made.
        return lRgbColor;
    }
    if (ps->palette != NULLHANDLE) {
        Palette *pal = FindPalette(ps->palette);
        return pal == nullptr ? CLR_ERROR
                              : static_cast<LONG>(
                                    NearestIndex(pal->entries, static_cast<uint32_t>(lRgbColor)));
    }
    return static_cast<LONG>(NearestIndex(ps->colorTable, static_cast<uint32_t>(lRgbColor)));
}

LONG GpiQueryRGBColor(HPS hps, ULONG flOptions, LONG lColor) {
    (void)flOptions;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    uint32_t rgb;
    // CLR_DEFAULT is taken as a foreground colour here: black in RGB mode, otherwise the entry of
    // CLR_NEUTRAL.
    if (ps == nullptr || !ColorToRgb(*ps, lColor, false, &rgb)) {
        return CLR_ERROR;
    }
    return static_cast<LONG>(rgb);
}

} // extern "C"
