// Device contexts and presentation spaces: memory contexts and their capabilities, spaces with
// their default attributes, the table of both, and where each space draws (its target).
#include "gpiState.h"
#include "gpiSurface.h"
#include "gpiText.h"

#include <unordered_map>

namespace host {
namespace gpi {

namespace {

// Keeps device contexts and presentation spaces in two handle tables and works out, for a space,
// which pixels it draws on and with what paint. A memory context and its space point at each other
// by handle, and closing or destroying checks that link first. Creation goes through NewPresSpace,
// which sets default attributes, and then through CallReset for the font state; removal runs
// CallDrop and then RemovePresSpace. Drawing code calls MakeTarget for pixels, origin and clip,
// then BundlePaint or AreaPaint for colours, mixes and pattern. Both tables are shared state, and
// the exported calls hold Lock while they use them.
struct DeviceContext {
    HDC handle = NULLHANDLE;
    LONG type = OD_MEMORY;
    HPS ps = NULLHANDLE;
};

// The map is made on first use and not deleted, so it can still be reached from static
// constructors and destructors elsewhere in the program.
std::unordered_map<HDC, DeviceContext> &Contexts() {
    static auto *contexts = new std::unordered_map<HDC, DeviceContext>();
    return *contexts;
}

std::unordered_map<HPS, PresSpacePtr> &Spaces() {
    static auto *spaces = new std::unordered_map<HPS, PresSpacePtr>();
    return *spaces;
}

// Handles count upwards, and a released number is not given out again before its counter wraps, so
// a stale handle finds no entry instead of reaching a newer object.
HDC nextContext = 0x40001;
HPS nextSpace = 0x60001;

// The nominal character cell of the display.
constexpr LONG kCharWidth = 8;
// The cell also sets the text grid in Caps: a 640 x 480 screen gives 640 / 8 = 80 columns and 480
// / 16 = 30 rows.
constexpr LONG kCharHeight = 16;

// Fills an array that must hold CAPS_COUNT entries. Size, depth and colour values come from the
// screen profile and the rest are fixed, so the answer is the same for every kind of context.
void Caps(LONG *caps) {
    const Profile &p = ScreenProfile();
    // Clearing first makes an index without an assignment below read as 0 rather than as stack
    // contents.
    for (LONG i = 0; i < CAPS_COUNT; ++i) {
        caps[i] = 0;
    }
    caps[CAPS_FAMILY] = 0;
    caps[CAPS_IO_CAPS] = 2;
    caps[CAPS_TECHNOLOGY] = CAPS_TECH_RASTER_DISPLAY;
    caps[CAPS_DRIVER_VERSION] = 0x300;
    caps[CAPS_HEIGHT] = p.height;
    caps[CAPS_WIDTH] = p.width;
    // The division drops a partial row: 600 / 16 gives 37.
    caps[CAPS_HEIGHT_IN_CHARS] = p.height / kCharHeight;
    caps[CAPS_WIDTH_IN_CHARS] = p.width / kCharWidth;
    caps[CAPS_VERTICAL_RESOLUTION] = p.resolution;
    caps[CAPS_HORIZONTAL_RESOLUTION] = p.resolution;
    caps[CAPS_CHAR_HEIGHT] = kCharHeight;
    caps[CAPS_CHAR_WIDTH] = kCharWidth;
    caps[CAPS_SMALL_CHAR_HEIGHT] = kCharHeight;
    caps[CAPS_SMALL_CHAR_WIDTH] = kCharWidth;
    caps[CAPS_COLORS] = p.colors;
    caps[CAPS_COLOR_PLANES] = p.planes;
    caps[CAPS_COLOR_BITCOUNT] = p.bitCount;
    // Realizing is reported only together with a colour table; without one the entry is 0 whatever
    // paletteManager says.
    caps[CAPS_COLOR_TABLE_SUPPORT] =
        !p.colorTable ? 0 : p.paletteManager ? CAPS_COLTABL_RGB_8 | CAPS_COLTABL_REALIZE
                                             : CAPS_COLTABL_RGB_8;
    caps[CAPS_MOUSE_BUTTONS] = 3;
    caps[CAPS_FOREGROUND_MIX_SUPPORT] = 0x7F;
    caps[CAPS_BACKGROUND_MIX_SUPPORT] = 0x7F;
    caps[CAPS_VIO_LOADABLE_FONTS] = 0;
    caps[CAPS_WINDOW_BYTE_ALIGNMENT] = 1;
    caps[CAPS_BITMAP_FORMATS] = 4;
    caps[CAPS_RASTER_CAPS] = 3;
    caps[CAPS_MARKER_HEIGHT] = 8;
    caps[CAPS_MARKER_WIDTH] = 8;
    caps[CAPS_ADDITIONAL_GRAPHICS] = p.paletteManager ? CAPS_PALETTE_MANAGER : 0;
    caps[CAPS_PHYS_COLORS] = p.colors;
    caps[CAPS_COLOR_INDEX] = p.colorIndex;
    caps[CAPS_GRAPHICS_CHAR_WIDTH] = kCharWidth;
    caps[CAPS_GRAPHICS_CHAR_HEIGHT] = kCharHeight;
    caps[CAPS_HORIZONTAL_FONT_RES] = 100;
    caps[CAPS_VERTICAL_FONT_RES] = 100;
    caps[CAPS_LINEWIDTH_THICK] = 2;
    caps[CAPS_DEVICE_POLYSET_POINTS] = 0;
}

// Our own 8 x 8 pattern symbols, top row first, most significant bit leftmost.
const uint8_t kSymbols[20][8] = {
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, // default: solid
    {0xFF, 0x77, 0xFF, 0xDD, 0xFF, 0x77, 0xFF, 0xDD}, // dense 1
    {0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD}, // dense 2
    {0x77, 0xAA, 0xDD, 0xAA, 0x77, 0xAA, 0xDD, 0xAA}, // dense 3
    {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}, // dense 4
    {0x88, 0x55, 0x22, 0x55, 0x88, 0x55, 0x22, 0x55}, // dense 5
    {0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22}, // dense 6
    {0x80, 0x08, 0x80, 0x08, 0x80, 0x08, 0x80, 0x08}, // dense 7
    {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00}, // dense 8
    {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88}, // vertical
    {0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF}, // horizontal
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}, // diagonal 1
    {0x03, 0x06, 0x0C, 0x18, 0x30, 0x60, 0xC0, 0x81}, // diagonal 2
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}, // diagonal 3
    {0xC0, 0x60, 0x30, 0x18, 0x0C, 0x06, 0x03, 0x81}, // diagonal 4
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, // no shade
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, // solid
    {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}, // halftone
    {0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88, 0xFF}, // hatch
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}, // diagonal hatch
};

// Turn the default mixes into concrete ones, so a Paint filled by BundlePaint does not carry
// BM_DEFAULT or FM_DEFAULT.
LONG BackMix(LONG m) { return m == BM_DEFAULT ? BM_LEAVEALONE : m; }
LONG ForeMix(LONG m) { return m == FM_DEFAULT ? FM_OVERPAINT : m; }

} // namespace

// MakeTarget points the clip here when a space has no pixels, so the clip pointer is set even when
// it returns false.
const std::vector<RECTL> Target::kNoClip;

// Recursive, because a thread that already holds it may call another function that takes it, such
// as IsPresSpace.
std::recursive_mutex &Lock() {
    static auto *lock = new std::recursive_mutex();
    return *lock;
}

bool IsPresSpace(HPS hps) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    return Spaces().count(hps) != 0;
}

// Takes no lock itself, so the caller must hold Lock. The shared pointer returned keeps the space
// alive even if it leaves the table meanwhile.
PresSpacePtr FindPresSpace(HPS hps) {
    auto it = Spaces().find(hps);
    return it == Spaces().end() ? nullptr : it->second;
}

// The space comes back registered but bound to nothing: the caller still has to attach a context
// or a window and reset the font state. Lock must be held.
PresSpacePtr NewPresSpace() {
    auto ps = std::make_shared<PresSpace>();
    ps->handle = nextSpace++;
    ResetAttributes(*ps);
    Spaces()[ps->handle] = ps;
    return ps;
}

// Undoes the references that other objects hold to the space before dropping it; an unknown handle
// is ignored. Lock must be held.
void RemovePresSpace(HPS hps) {
    auto it = Spaces().find(hps);
    if (it == Spaces().end()) {
        return;
    }
    // This copy keeps the space alive until the function returns, past the erase below.
    PresSpacePtr ps = it->second;
    if (ps->palette != NULLHANDLE) {
        Palette *pal = FindPalette(ps->palette);
        if (pal != nullptr) {
            --pal->selections;
        }
    }
    // The bitmap records which space it is selected in; left in place, that handle would name a
    // space that no longer exists.
    if (ps->bitmap) {
        ps->bitmap->selectedIn = NULLHANDLE;
    }
    // One use is given back for each set id, so a bitmap registered under two ids in this space
    // loses two.
    for (auto &id : ps->setIds) {
        --id.second->patternUses;
    }
    Spaces().erase(it);
}

// Puts drawing attributes, colour table, clip and path state back to their defaults. Palette,
// bitmap, pattern sets and the context or window binding stay as they are, so a caller that wants
// those released must do it separately.
void ResetAttributes(PresSpace &ps) {
    ps.line = LINEBUNDLE{CLR_NEUTRAL, CLR_BACKGROUND, FM_OVERPAINT, BM_LEAVEALONE,
                         LINEWIDTH_NORMAL, 1, LINETYPE_SOLID, LINEEND_FLAT, LINEJOIN_BEVEL, 0};
    // Clears the whole bundle first, so members not named below start at zero.
    ps.chr = CHARBUNDLE{};
    ps.chr.lColor = CLR_NEUTRAL;
    ps.chr.lBackColor = CLR_BACKGROUND;
    ps.chr.usMixMode = FM_OVERPAINT;
    ps.chr.usBackMixMode = BM_LEAVEALONE;
    // An angle vector of (1, 0) is a horizontal baseline and a shear of (0, 1) means upright
    // characters.
    ps.chr.ptlAngle = POINTL{1, 0};
    ps.chr.ptlShear = POINTL{0, 1};
    ps.chr.usDirection = 1;
    ps.marker = MARKERBUNDLE{CLR_NEUTRAL, CLR_BACKGROUND, FM_OVERPAINT, BM_LEAVEALONE, 0, 0,
                             SIZEF{0, 0}};
    ps.area = AREABUNDLE{CLR_NEUTRAL, CLR_BACKGROUND, FM_OVERPAINT, BM_LEAVEALONE, 0,
                         PATSYM_SOLID, POINTL{0, 0}};
    // Images differ from the other bundles in that their background overpaints by default.
    ps.image = IMAGEBUNDLE{CLR_NEUTRAL, CLR_BACKGROUND, FM_OVERPAINT, BM_OVERPAINT};
    ps.arc = ARCPARAMS{1, 1, 0, 0};
    ps.pos = POINTL{0, 0};
    ps.rgbMode = false;
    ps.colorTable = DefaultColors();
    ps.hasClip = false;
    ps.clip = Region();
    ps.clipHandle = NULLHANDLE;
    ps.inPath = ps.pathDone = ps.inArea = false;
    ps.figures.clear();
    // The clip was just removed, so a clip list computed for MakeTarget earlier no longer applies.
    ps.MarkClipChanged();
}

// Chooses the pixels a space draws on, the origin that takes its coordinates to device ones, and
// the clip in device coordinates. Returns false when there is nothing to draw on. The clip points
// into the space, so the target must not outlive the space or the next rebuild of its clip.
bool MakeTarget(PresSpace &ps, Target &t) {
    // Rebinding comes first because the surface, origin and visible region are read below.
    if (ps.hwnd != NULLHANDLE) {
        RebindIfStale(ps);
    }
    // A selected bitmap wins over a surface, and its coordinates are used without an offset.
    if (ps.bitmap) {
        t.px = &ps.bitmap->px;
        t.ox = t.oy = 0;
    } else if (ps.surface) {
        t.px = ps.surface.get();
        t.ox = ps.orgX;
        t.oy = ps.orgY;
    } else {
        t.px = nullptr;
        t.clip = &Target::kNoClip;
        return false;
    }
    // The clip list is reused while it is marked valid and the pixels have the same address and
    // size. Origin, visible region and application clip are not compared, so whoever changes one
    // of them must have the list invalidated.
    if (ps.targetValid && ps.targetPx == t.px && ps.targetW == t.px->width &&
        ps.targetH == t.px->height) {
        t.clip = &ps.targetClip;
        return true;
    }
    RECTL bounds{0, 0, t.px->width, t.px->height};
    Region r = RegionFromRects(&bounds, 1);
    // The visible region belongs to the window surface and is meaningless for a bitmap.
    if (ps.surface && !ps.bitmap) {
        r = CombineRegions(r, ps.visible, CRGN_AND);
    }
    if (ps.hasClip) {
        // The application's clip is in the space's own coordinates. A copy is shifted, leaving the
        // original unmoved for later calls: x from 10 to 20 with an origin of 100 becomes 110 to
        // 120.
        Region c = ps.clip;
        OffsetRegion(c, t.ox, t.oy);
        r = CombineRegions(r, c, CRGN_AND);
    }
    ps.targetClip = std::move(r.rects);
    ps.targetPx = t.px;
    ps.targetW = t.px->width;
    ps.targetH = t.px->height;
    ps.targetValid = true;
    t.clip = &ps.targetClip;
    return true;
}

// Builds the one-bit fill pattern from the area bundle, either from a bitmap set or from a
// built-in symbol. False means the chosen set is missing or has no pels; AreaPaint then falls
// back.
bool AreaPattern(const PresSpace &ps, Pattern *pattern) {
    *pattern = Pattern();
    pattern->refX = ps.area.ptlRefPoint.x;
    pattern->refY = ps.area.ptlRefPoint.y;
    if (ps.area.usSet != LCID_DEFAULT) {
        auto it = ps.setIds.find(ps.area.usSet);
        if (it == ps.setIds.end()) {
            return false;
        }
        const Pixels &bp = it->second->px;
        if (bp.width <= 0 || bp.height <= 0) {
            return false;
        }
        pattern->width = bp.width;
        pattern->height = bp.height;
        pattern->bits.resize(bp.data.size());
        bool any = false, all = true;
        for (size_t i = 0; i < bp.data.size(); ++i) {
            // Any nonzero pel counts as set, so a colour bitmap is reduced to one bit here.
            pattern->bits[i] = bp.data[i] != 0;
            any = any || bp.data[i] != 0;
            all = all && bp.data[i] != 0;
        }
        pattern->fromBitmap = true;
        pattern->solid = all;
        pattern->empty = !any;
        // Patterns repeat, so only the remainder of the reference point matters: 19 with a width
        // of 8 becomes 3. A negative value keeps its sign.
        pattern->refX %= pattern->width;
        pattern->refY %= pattern->height;
        return true;
    }
    LONG sym = ps.area.usSymbol;
    // Must precede the range check, which would otherwise turn the blank symbol into a solid fill.
    if (sym == PATSYM_BLANK) {
        sym = PATSYM_NOSHADE;
    }
    // Keeps the index inside the 20 rows of kSymbols.
    if (sym < 0 || sym > PATSYM_DIAGHATCH) {
        sym = PATSYM_SOLID;
    }
    pattern->bits.resize(64);
    bool any = false, all = true;
    for (int y = 0; y < 8; ++y) {
        // Symbols are stored top row first while pattern row 0 is the bottom one, hence 7 - y. For
        // diagonal 1, y = 0 reads 0x80 and sets x = 0, and y = 7 reads 0x01 and sets x = 7, so the
        // line rises to the right.
        uint8_t row = kSymbols[sym][7 - y];
        for (int x = 0; x < 8; ++x) {
            bool on = (row >> (7 - x)) & 1;
            pattern->bits[y * 8 + x] = on;
            any = any || on;
            all = all && on;
        }
    }
    pattern->solid = all;
    pattern->empty = !any;
    pattern->refX %= pattern->width;
    pattern->refY %= pattern->height;
    return true;
}

// Resolves both colours to raw values for the target's pixels and the mixes to concrete ones. If a
// colour fails it returns false with the paint only partly written. The pattern is cleared, so a
// caller that wants one sets it afterwards.
bool BundlePaint(const PresSpace &ps, const Target &t, LONG color, LONG backColor, LONG mix,
                 LONG backMix, Paint *paint) {
    if (!RawColor(ps, *t.px, color, false, &paint->fore) ||
        !RawColor(ps, *t.px, backColor, true, &paint->back)) {
        return false;
    }
    paint->mix = ForeMix(mix);
    paint->backMix = BackMix(backMix);
    paint->pattern = nullptr;
    return true;
}

// The paint keeps a pointer to the caller's pattern, so the pattern must live as long as the paint
// is used.
bool AreaPaint(PresSpace &ps, const Target &t, Paint *paint, Pattern *pattern) {
    if (!BundlePaint(ps, t, ps.area.lColor, ps.area.lBackColor, ps.area.usMixMode,
                     ps.area.usBackMixMode, paint)) {
        return false;
    }
    if (!AreaPattern(ps, pattern)) {
        // A pattern set that went away fills solid.
        *pattern = Pattern();
        pattern->bits.assign(64, 1);
    }
    paint->pattern = pattern;
    return true;
}

} // namespace gpi
} // namespace host

using namespace host::gpi;

namespace {

void CallReset(HPS hps) {
    // The address test matters when the symbol is weak: it is then null if nothing defines it, and
    // the call is skipped.
    if (&host::gpi::FontResetSpace != nullptr) {
        host::gpi::FontResetSpace(hps);
    }
}

void CallDrop(HPS hps) {
    if (&host::gpi::FontDropSpace != nullptr) {
        host::gpi::FontDropSpace(hps);
    }
}

} // namespace

extern "C" {

// Opens memory and information contexts only, and the token must be null or exactly "*".
HDC DevOpenDC(HAB hab, LONG lType, PCSZ pszToken, LONG lCount, PDEVOPENDATA pdopData,
              HDC hdcComp) {
    (void)hab;
    (void)lCount;
    (void)pdopData;
    (void)hdcComp;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (lType != OD_MEMORY && lType != OD_INFO) {
        return NULLHANDLE;
    }
    // The second character is read only after the first matched, so an empty string is not read
    // past its end.
    if (pszToken != nullptr && !(pszToken[0] == '*' && pszToken[1] == '\0')) {
        return NULLHANDLE;
    }
    HDC h = nextContext++;
    Contexts()[h] = DeviceContext{h, lType, NULLHANDLE};
    return h;
}

// A context still tied to a space is refused; GpiDestroyPS has to clear the link first.
LONG DevCloseDC(HDC hdc) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    auto it = Contexts().find(hdc);
    if (it == Contexts().end() || it->second.ps != NULLHANDLE) {
        return DEV_ERROR;
    }
    Contexts().erase(it);
    return DEV_OK;
}

// Accepts a null handle, an open context or a window device, all of which get the screen's values.
BOOL DevQueryCaps(HDC hdc, LONG lStart, LONG lCount, PLONG alArray) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (hdc != NULLHANDLE && Contexts().count(hdc) == 0 && !IsWindowDevice(hdc)) {
        return FALSE;
    }
    if (lStart < 0 || lCount < 0 || (lCount > 0 && alArray == nullptr)) {
        return FALSE;
    }
    LONG caps[CAPS_COUNT];
    Caps(caps);
    for (LONG i = 0; i < lCount; ++i) {
        LONG k = lStart + i;
        // Indices past the table read as 0: starting at CAPS_COUNT - 1 with a count of 3 gives the
        // last entry and two zeros.
        alArray[i] = k < CAPS_COUNT ? caps[k] : 0;
    }
    return TRUE;
}

// Accepts pel units or no unit at all. With GPIA_ASSOC the context must exist and be free, and
// this is checked before the space is made, so a refusal leaves nothing behind.
HPS GpiCreatePS(HAB hab, HDC hdc, PSIZEL psizlSize, ULONG flOptions) {
    (void)hab;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if ((flOptions & 0x00FF) != PU_PELS && (flOptions & 0x00FF) != 0) {
        return NULLHANDLE;
    }
    DeviceContext *dc = nullptr;
    if (flOptions & GPIA_ASSOC) {
        auto it = Contexts().find(hdc);
        if (it == Contexts().end() || it->second.ps != NULLHANDLE) {
            return NULLHANDLE;
        }
        dc = &it->second;
    }
    PresSpacePtr ps = NewPresSpace();
    // The link is stored on both sides: GpiQueryDevice reads one, DevCloseDC the other.
    if (dc != nullptr) {
        ps->hdc = hdc;
        dc->ps = ps->handle;
    }
    if (psizlSize != nullptr) {
        ps->size = *psizlSize;
    }
    CallReset(ps->handle);
    return ps->handle;
}

// Window and screen spaces are refused here and go through WinReleasePS.
BOOL GpiDestroyPS(HPS hps) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    if (ps == nullptr || ps->hwnd != NULLHANDLE || ps->screen) {
        return FALSE;
    }
    if (ps->hdc != NULLHANDLE) {
        auto it = Contexts().find(ps->hdc);
        if (it != Contexts().end()) {
            it->second.ps = NULLHANDLE;
        }
    }
    // Font state is dropped while the handle still resolves; RemovePresSpace makes it unknown.
    CallDrop(hps);
    RemovePresSpace(hps);
    return TRUE;
}

HDC GpiQueryDevice(HPS hps) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    if (ps == nullptr) {
        // An unknown space gives -1, which keeps it apart from NULLHANDLE, the answer for a space
        // without a context.
        return static_cast<HDC>(-1);
    }
    if (ps->hwnd != NULLHANDLE || ps->screen) {
        return WindowDevice();
    }
    return ps->hdc;
}

HPS WinGetPS(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (!WinIsWindow(NULLHANDLE, hwnd)) {
        return NULLHANDLE;
    }
    PresSpacePtr ps = NewPresSpace();
    // The desktop constant is replaced by the real window handle, so later code sees one kind of
    // handle.
    ps->hwnd = hwnd == HWND_DESKTOP ? WinQueryDesktopWindow(NULLHANDLE, NULLHANDLE) : hwnd;
    BindWindowSpace(*ps, nullptr);
    CallReset(ps->handle);
    return ps->handle;
}

HPS WinGetScreenPS(HWND hwndDesktop) {
    (void)hwndDesktop;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = NewPresSpace();
    ps->screen = true;
    ps->hwnd = WinQueryDesktopWindow(NULLHANDLE, NULLHANDLE);
    BindWindowSpace(*ps, nullptr);
    CallReset(ps->handle);
    return ps->handle;
}

// Takes only window or screen spaces, and refuses one marked as painting.
BOOL WinReleasePS(HPS hps) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    if (ps == nullptr || (ps->hwnd == NULLHANDLE && !ps->screen) || ps->painting) {
        return FALSE;
    }
    CallDrop(hps);
    RemovePresSpace(hps);
    return TRUE;
}

BOOL GpiResetPS(HPS hps, ULONG flOptions) {
    (void)flOptions;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    if (ps == nullptr) {
        return FALSE;
    }
    // ResetAttributes leaves the palette alone, so it is deselected here, before the colour table
    // goes back to its default.
    if (ps->palette != NULLHANDLE) {
        GpiSelectPalette(hps, NULLHANDLE);
    }
    ResetAttributes(*ps);
    CallReset(hps);
    return TRUE;
}

} // extern "C"
