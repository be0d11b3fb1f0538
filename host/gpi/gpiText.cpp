// Text drawing for the font code: glyph masks in the character colour and mix, and text boxes
// in the character background, through the span compositor.
#include "gpiText.h"

#include "gpiCompositor.h"
#include "gpiShapes.h"
#include "gpiState.h"

#include <vector>

namespace host {
namespace gpi {

// True means only that the space exists: an unusable mask or a space with no target also returns
// true, with nothing drawn.
bool DrawMask(HPS hps, int x, int y, const uint8_t *bits, int width, int height, int stride) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    if (ps == nullptr) {
        return false;
    }
    // A row of 10 pels needs 2 bytes; a shorter stride would make rows run into each other.
    if (bits == nullptr || width <= 0 || height <= 0 || stride < (width + 7) / 8) {
        return true;
    }
    Target t;
    Paint paint;
    if (!MakeTarget(*ps, t) || !BundlePaint(*ps, t, ps->chr.lColor, ps->chr.lBackColor,
                                            ps->chr.usMixMode, ps->chr.usBackMixMode, &paint)) {
        return true;
    }
    // Mask rows bottom-up for the compositor.
    std::vector<uint8_t> mask(static_cast<size_t>(width) * height);
    for (int r = 0; r < height; ++r) {
        const uint8_t *src = bits + static_cast<size_t>(r) * stride;
        uint8_t *dst = mask.data() + static_cast<size_t>(height - 1 - r) * width;
        for (int c = 0; c < width; ++c) {
            // Expands each bit to a byte, leftmost bit first: column 9 is bit 6 of byte 1.
            dst[c] = (src[c >> 3] >> (7 - (c & 7))) & 1;
        }
    }
    // The compositor takes the bottom row, so a mask 8 high with its top at y = 20 starts at 13.
    PaintMask(t, x, y - height + 1, width, height, mask.data(), paint);
    return true;
}

bool FillTextBox(HPS hps, const POINTL quad[4], bool opaque) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    if (ps == nullptr) {
        return false;
    }
    if (quad == nullptr) {
        return true;
    }
    Target t;
    Paint paint;
    // The background colour is passed as the foreground too, because the box is painted as a solid
    // shape.
    if (!MakeTarget(*ps, t) || !BundlePaint(*ps, t, ps->chr.lBackColor, ps->chr.lBackColor,
                                            ps->chr.usBackMixMode, BM_LEAVEALONE, &paint)) {
        return true;
    }
    // Overrides the mix set by BundlePaint; the default back mix counts as leave-alone, so only
    // opaque boxes are drawn under it.
    paint.mix = opaque ? FM_OVERPAINT : (ps->chr.usBackMixMode == BM_DEFAULT ? BM_LEAVEALONE
                                                                              : ps->chr.usBackMixMode);
    if (paint.mix == BM_LEAVEALONE) {
        return true;
    }
    Figure f;
    f.closed = true;
    for (int i = 0; i < 4; ++i) {
        f.xy.push_back(quad[i].x);
        f.xy.push_back(quad[i].y);
    }
    Mask mask;
    // The clip box bounds the mask, so a huge box costs no more than the drawable area.
    CoverFill({f}, true, ClipBox(t), &mask);
    if (!mask.bits.empty()) {
        PaintMask(t, mask.x0, mask.y0, mask.width, mask.height, mask.bits.data(), paint);
    }
    return true;
}

} // namespace gpi
} // namespace host
