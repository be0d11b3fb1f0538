// Host-internal records of the graphics layer: pixel stores, bitmaps, regions, palettes,
// device contexts and presentation spaces, and the lock that guards them all.
#ifndef HOST_GPI_STATE_H
#define HOST_GPI_STATE_H

#include "os2gpi.h"

#include "gpiPelBuffer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace host {
namespace gpi {

// TRUE when hps is a presentation space in use.
bool IsPresSpace(HPS hps);

// Every record below is guarded by this one lock.
std::recursive_mutex &Lock();

// Raw pixels, row 0 at the bottom. Values are 0/1 at 1 bit, indices into `table` at 4 and 8
// bits and 0x00RRGGBB at 24 bits. A screen surface has a quantiser: the colours it holds are
// only those the screen shows.
struct Pixels {
    LONG width = 0;
    LONG height = 0;
    int bitCount = 24;
    PelBuffer data;
    std::vector<uint32_t> table; // RGB of each index, bit counts 1 to 8
    uint32_t (*quantise)(uint32_t rgb) = nullptr;

    uint32_t Ones() const {
        return bitCount >= 24 ? 0xFFFFFFu : (1u << bitCount) - 1u;
    }
    uint32_t *Row(LONG y) { return data.data() + static_cast<size_t>(y) * width; }
    const uint32_t *Row(LONG y) const { return data.data() + static_cast<size_t>(y) * width; }
    // The RGB value of a raw pixel.
    uint32_t ToRgb(uint32_t raw) const {
        if (bitCount >= 24) {
            return raw;
        }
        return raw < table.size() ? table[raw] : 0;
    }
    // The raw pixel nearest to an RGB value.
    uint32_t FromRgb(uint32_t rgb) const;
    void Resize(LONG cx, LONG cy, int bits);
};

// Nearest entry of a colour table (squared RGB distance, the lowest index on a tie).
uint32_t NearestIndex(const std::vector<uint32_t> &table, uint32_t rgb);

struct Bitmap {
    HBITMAP handle = NULLHANDLE;
    LONG planes = 1;
    int bitCount = 1; // bits a pel of each plane, as created
    Pixels px;        // a bitmap in the screen's own format keeps its pels as the screen does
    HPS selectedIn = NULLHANDLE;
    int patternUses = 0; // presentation spaces holding it under a local identifier
};
using BitmapPtr = std::shared_ptr<Bitmap>;
BitmapPtr FindBitmap(HBITMAP hbm);
// A new bitmap entered in the table: one plane of 1, 4, 8 or 24 bits, or the screen's format.
BitmapPtr NewBitmap(LONG cx, LONG cy, LONG planes, int bitCount);
// The default colour table of a bit count: black and white at 1 bit, the 16 default colours at
// 4, those and a colour cube at 8.
std::vector<uint32_t> DefaultTable(int bitCount);

// A set of pels: disjoint rectangles, bottom-left included, top-right excluded.
struct Region {
    std::vector<RECTL> rects;
    bool Empty() const { return rects.empty(); }
};
Region RegionFromRects(const RECTL *rects, size_t count);
Region CombineRegions(const Region &a, const Region &b, LONG mode);
void OffsetRegion(Region &r, LONG dx, LONG dy);
RECTL RegionBox(const Region &r);
LONG RegionComplexity(const Region &r);
bool RegionContains(const Region &r, LONG x, LONG y);
Region *FindRegion(HRGN hrgn);

struct Palette {
    HPAL handle = NULLHANDLE;
    std::vector<uint32_t> entries;
    int selections = 0;
};
Palette *FindPalette(HPAL hpal);

// A pattern: 1 bits take the foreground, 0 bits the background, repeating from the reference
// point (device coordinates of the pattern's bottom-left pel).
struct Pattern {
    LONG width = 8;
    LONG height = 8;
    std::vector<uint8_t> bits; // row 0 at the bottom
    LONG refX = 0;
    LONG refY = 0;
    bool fromBitmap = false;
    bool solid = true;
    bool empty = false; // no 1 bits at all
    bool Bit(LONG x, LONG y) const {
        LONG cx = (x - refX) % width;
        LONG cy = (y - refY) % height;
        if (cx < 0) cx += width;
        if (cy < 0) cy += height;
        return bits[static_cast<size_t>(cy) * width + cx] != 0;
    }
};

// A shape being built by a path or an area: figures of points in device coordinates.
struct Figure {
    std::vector<double> xy; // x0, y0, x1, y1, ...
    bool closed = false;
};

struct PresSpace {
    HPS handle = NULLHANDLE;
    HDC hdc = NULLHANDLE;
    HWND hwnd = NULLHANDLE; // a window's presentation space
    bool screen = false;    // the whole screen's
    BitmapPtr bitmap;       // selected bitmap of a memory presentation space
    SIZEL size{0, 0};

    // A window's space draws into its top-level's surface at (orgX, orgY), clipped to the
    // window's visible region there (and the update region while painting).
    std::shared_ptr<Pixels> surface;
    LONG orgX = 0;
    LONG orgY = 0;
    Region visible; // surface coordinates
    ULONG generation = 0; // of the window tree when visible was computed
    bool painting = false;
    bool paintMade = false; // made by the paint hook, which ends it
    bool hasPaintClip = false;
    Region paintClip; // surface coordinates

    bool hasClip = false;
    Region clip; // device coordinates
    HRGN clipHandle = NULLHANDLE;

    LINEBUNDLE line{};
    CHARBUNDLE chr{};
    MARKERBUNDLE marker{};
    AREABUNDLE area{};
    IMAGEBUNDLE image{};
    ARCPARAMS arc{1, 1, 0, 0};
    POINTL pos{0, 0};

    bool rgbMode = false;
    std::vector<uint32_t> colorTable; // index mode: RGB of each index
    HPAL palette = NULLHANDLE;
    std::map<LONG, BitmapPtr> setIds;

    // The clip of the last target made, valid until the clip, the bitmap, the binding or the
    // target's size changes (MarkClipChanged).
    bool targetValid = false;
    const Pixels *targetPx = nullptr;
    LONG targetW = 0;
    LONG targetH = 0;
    std::vector<RECTL> targetClip;
    void MarkClipChanged() { targetValid = false; }

    // Paths and areas.
    bool inPath = false;
    bool pathDone = false;
    bool inArea = false;
    ULONG areaOptions = 0;
    std::vector<Figure> figures;
};
using PresSpacePtr = std::shared_ptr<PresSpace>;
PresSpacePtr FindPresSpace(HPS hps);
// A new presentation space entered in the table with default attributes.
PresSpacePtr NewPresSpace();
void RemovePresSpace(HPS hps);
// Default attributes, position, arc parameters, colour table and no clip region.
void ResetAttributes(PresSpace &ps);

// Where a presentation space draws: its pixels, where its device (0, 0) lies in them and
// which pels of them it may touch (disjoint, clipped to the pixels).
struct Target {
    Pixels *px = nullptr;
    LONG ox = 0;
    LONG oy = 0;
    const std::vector<RECTL> *clip = &kNoClip; // kept by the presentation space
    static const std::vector<RECTL> kNoClip;
};
// False when the space has nothing to draw on.
bool MakeTarget(PresSpace &ps, Target &t);

// Colours. A colour value of the space's mode as an RGB value (CLR_TRUE and CLR_FALSE are not
// colours: see RawColor); false for a value the space does not have.
bool ColorToRgb(const PresSpace &ps, LONG color, bool back, uint32_t *rgb);
// A colour value as a raw pixel of the target; CLR_TRUE all ones, CLR_FALSE all zeros.
bool RawColor(const PresSpace &ps, const Pixels &px, LONG color, bool back, uint32_t *raw);
// A raw pixel as a colour value of the space's mode (CLR_NOINDEX when it has no index).
LONG PixelToColor(const PresSpace &ps, const Pixels &px, uint32_t raw);
// The 16 default colours of the logical colour table.
const std::vector<uint32_t> &DefaultColors();
// The value of a system colour.
uint32_t SysColor(LONG clr);

// Screen profile: size and depth of the screen, what it shows, palette support.
struct Profile {
    LONG width = 1024;
    LONG height = 768;
    LONG resolution = 3937; // pels per metre
    LONG planes = 1;
    int bitCount = 24;
    LONG colors = 16777216;
    LONG colorIndex = 15;
    bool colorTable = false;
    bool paletteManager = false;
    uint32_t (*quantise)(uint32_t rgb) = nullptr;
};
const Profile &ScreenProfile();
// The screen's hardware palette (palette screens only).
std::vector<uint32_t> &HardwarePalette();

// Drawing paint: raw foreground and background with their mixes, and a pattern (null: solid).
struct Paint {
    uint32_t fore = 0;
    uint32_t back = 0;
    LONG mix = FM_OVERPAINT;
    LONG backMix = BM_LEAVEALONE;
    const Pattern *pattern = nullptr;
};
// The area paint of a space for its target: colours, mixes, its pattern (kept in *pattern).
bool AreaPaint(PresSpace &ps, const Target &t, Paint *paint, Pattern *pattern);
// The paint of another bundle (line, character, image), solid.
bool BundlePaint(const PresSpace &ps, const Target &t, LONG color, LONG backColor, LONG mix,
                 LONG backMix, Paint *paint);
// The pattern of a space's area bundle; false when its set is no longer there.
bool AreaPattern(const PresSpace &ps, Pattern *pattern);

// A pointer loaded from a resource: its resource number, size, hot spot (as the picture gives it)
// and its rows from the top, one character a pel ('.' clear, 'X' black, 'o' white, '^'
// inverted). False for other handles.
struct PointerImage {
    ULONG idres = 0;
    LONG cx = 0, cy = 0, hotX = 0, hotY = 0;
    std::string rows;
};
bool PointerPicture(HPOINTER hptr, PointerImage *out);

} // namespace gpi
} // namespace host

#endif
