// The toolkit's call sequences for 1-bit drawing give X's pels under the blit rules: a plane
// copy (set bits in the foreground, clear bits in the background, inside a moved clip region)
// and a stippled polygon, plain and opaque, through a memory bitmap and raster operations
// 0xCA and 0xAC with the stipple as the target's pattern.
#include "gpiTestSupport.h"

using gpitest::MemSpace;
using gpitest::Random;

namespace {

TEST(GpiSequences, PlaneCopySetsBitsInTheForegroundAndClearBitsInTheBackground) {
    const LONG W = 16, H = 8;
    MemSpace dst(W, H), plane(W, H, 1);
    Random rnd(11);
    std::vector<uint8_t> bits(W * H);
    for (auto &b : bits) b = rnd.Next() & 1;
    plane.SetMono(bits);
    std::vector<uint32_t> before = rnd.Pels(W * H);
    dst.SetRgb(before);
    GpiCreateLogColorTable(dst.hps, 0, LCOLF_RGB, 0, 0, nullptr);
    const LONG fg = 0xF00F00, bg = 0x0FF0FF;
    // The clip: a region moved by the clip origin.
    RECTL rc{0, 0, 10, 8};
    HRGN region = GpiCreateRegion(dst.hps, 1, &rc);
    HRGN old = 0;
    GpiSetClipRegion(dst.hps, region, &old);
    POINTL origin{3, 0};
    GpiOffsetClipRegion(dst.hps, &origin);
    GpiSetColor(dst.hps, bg);
    GpiSetBackColor(dst.hps, fg);
    POINTL pts[3] = {{0, 0}, {W, H}, {0, 0}};
    ASSERT_EQ(GpiBitBlt(dst.hps, plane.hps, 3, pts, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
    GpiSetClipRegion(dst.hps, old, nullptr);
    std::vector<uint32_t> after = dst.Rgb();
    for (LONG y = 0; y < H; ++y) {
        for (LONG x = 0; x < W; ++x) {
            bool clipped = x >= 3 && x < 13;
            uint32_t want = !clipped ? before[y * W + x] : bits[y * W + x] ? fg : bg;
            ASSERT_EQ(after[y * W + x], want) << x << "," << y;
        }
    }
    LONG kind;
    RECTL box;
    kind = GpiQueryRegionBox(dst.hps, region, &box);
    EXPECT_EQ(kind, RGN_RECT);
    EXPECT_EQ(box.xLeft, 0) << "the toolkit's region is its own";
    GpiDestroyRegion(dst.hps, region);
}

// Draws a stippled triangle as the toolkit does; opaque adds the background pass.
void StippledTriangle(MemSpace &dst, MemSpace &stipple, POINTL ref, bool opaque, LONG fg,
                      LONG bg, const RECTL &box, const std::vector<POINTL> &tri) {
    // Install the stipple as the target's pattern set 254 at the reference point.
    POINTL oldRef;
    GpiQueryPatternRefPoint(dst.hps, &oldRef);
    GpiSetPatternRefPoint(dst.hps, &ref);
    LONG oldSet = GpiQueryPatternSet(dst.hps);
    GpiSetBitmap(stipple.hps, NULLHANDLE);
    ASSERT_TRUE(GpiSetBitmapId(dst.hps, stipple.hbm, 254));
    ASSERT_TRUE(GpiSetPatternSet(dst.hps, 254));
    // A memory bitmap of the box, a copy of the target there.
    LONG bw = box.xRight - box.xLeft, bh = box.yTop - box.yBottom;
    MemSpace mem(bw, bh);
    GpiCreateLogColorTable(mem.hps, 0, LCOLF_RGB, 0, 0, nullptr);
    POINTL in[3] = {{0, 0}, {bw, bh}, {box.xLeft, box.yBottom}};
    ASSERT_EQ(GpiBitBlt(mem.hps, dst.hps, 3, in, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
    std::vector<POINTL> local;
    for (const POINTL &p : tri) local.push_back(POINTL{p.x - box.xLeft, p.y - box.yBottom});
    auto drawIn = [&](LONG colour) {
        GpiSetPattern(mem.hps, PATSYM_SOLID);
        GpiSetColor(mem.hps, colour);
        GpiMove(mem.hps, &local[0]);
        POLYGON pg{static_cast<ULONG>(local.size() - 1), local.data() + 1};
        ASSERT_EQ(GpiPolygons(mem.hps, 1, &pg, 0, 0), GPI_OK);
    };
    POINTL out[3] = {{box.xLeft, box.yBottom}, {box.xRight, box.yTop}, {0, 0}};
    drawIn(fg);
    ASSERT_EQ(GpiBitBlt(dst.hps, mem.hps, 3, out, 0xCA, BBO_IGNORE), GPI_OK);
    if (opaque) {
        drawIn(bg);
        ASSERT_EQ(GpiBitBlt(dst.hps, mem.hps, 3, out, 0xAC, BBO_IGNORE), GPI_OK);
    }
    GpiSetPatternSet(dst.hps, oldSet);
    GpiSetPatternRefPoint(dst.hps, &oldRef);
    ASSERT_TRUE(GpiDeleteSetId(dst.hps, 254));
    GpiSetBitmap(stipple.hps, stipple.hbm);
}

TEST(GpiSequences, StippledPolygonsPaintTheStipplesSetBits) {
    const LONG W = 40, H = 30;
    Random rnd(12);
    MemSpace stipple(5, 3, 1);
    std::vector<uint8_t> sbits(15);
    for (auto &b : sbits) b = rnd.Next() & 1;
    stipple.SetMono(sbits);
    const std::vector<POINTL> tri = {{4, 3}, {35, 6}, {12, 27}};
    const RECTL box{2, 1, 38, 29};
    const LONG fg = 0x00C0FF, bg = 0x400000;
    POINTL ref{7, 2};
    // Which pels the triangle covers, from a plain fill.
    MemSpace shape(W, H);
    GpiCreateLogColorTable(shape.hps, 0, LCOLF_RGB, 0, 0, nullptr);
    shape.SetRgb(std::vector<uint32_t>(W * H, 0));
    GpiSetColor(shape.hps, 0xFFFFFF);
    GpiMove(shape.hps, const_cast<POINTL *>(&tri[0]));
    POLYGON pg{2, const_cast<POINTL *>(tri.data() + 1)};
    GpiPolygons(shape.hps, 1, &pg, 0, 0);
    std::vector<uint32_t> inside = shape.Rgb();
    for (bool opaque : {false, true}) {
        MemSpace dst(W, H);
        GpiCreateLogColorTable(dst.hps, 0, LCOLF_RGB, 0, 0, nullptr);
        std::vector<uint32_t> before = rnd.Pels(W * H);
        dst.SetRgb(before);
        StippledTriangle(dst, stipple, ref, opaque, fg, bg, box, tri);
        std::vector<uint32_t> after = dst.Rgb();
        for (LONG y = 0; y < H; ++y) {
            for (LONG x = 0; x < W; ++x) {
                bool in = inside[y * W + x] != 0;
                LONG sx = ((x - ref.x) % 5 + 5) % 5, sy = ((y - ref.y) % 3 + 3) % 3;
                bool set = sbits[sy * 5 + sx] != 0;
                uint32_t want = before[y * W + x];
                if (in && set) want = fg;
                if (in && !set && opaque) want = bg;
                ASSERT_EQ(after[y * W + x], want) << (opaque ? "opaque " : "") << x << "," << y;
            }
        }
    }
}

} // namespace
