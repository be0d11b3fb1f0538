// Pixel tests of the compositor: the 16 mixes of fills and the 256 raster operations of blits
// on random images, with pattern sets from bitmaps and symbols, against references computed
// from the operations' definitions.
#include "gpiTestSupport.h"

using gpitest::MemSpace;
using gpitest::Random;

namespace {

// A mix by its name: what it makes of pen s and target d.
uint32_t MixByName(LONG mix, uint32_t s, uint32_t d) {
    // The complements also set the top 8 bits, which are no part of a pel, so the result must be
    // masked with 0xFFFFFF before it is compared.
    switch (mix) {
    case FM_OR: return s | d;
    case FM_OVERPAINT: return s;
    case FM_XOR: return s ^ d;
    case FM_LEAVEALONE: return d;
    case FM_AND: return s & d;
    case FM_SUBTRACT: return ~s & d;
    case FM_MASKSRCNOT: return s & ~d;
    case FM_ZERO: return 0;
    case FM_NOTMERGESRC: return ~(s | d);
    case FM_NOTXORSRC: return ~(s ^ d);
    case FM_INVERT: return ~d;
    case FM_MERGESRCNOT: return s | ~d;
    case FM_NOTCOPYSRC: return ~s;
    case FM_MERGENOTSRC: return ~s | d;
    case FM_NOTMASKSRC: return ~(s & d);
    case FM_ONE: return ~0u;
    }
    return 0xDEADBEEF;
}

// A raster operation bit by bit: result bit = bit (p << 2 | s << 1 | d) of the code.
uint32_t RopByBits(uint8_t rop, uint32_t p, uint32_t s, uint32_t d) {
    uint32_t r = 0;
    for (int b = 0; b < 24; ++b) {
        // Example with code 0xCC, a plain copy of the source: p = 0, s = 1, d = 0 gives index 2,
        // and bit 2 of 0xCC is 1; with s = 0 the index is 0 and the bit is 0. The 24 colour bits
        // are worked out independently of each other.
        unsigned idx = ((p >> b) & 1) << 2 | ((s >> b) & 1) << 1 | ((d >> b) & 1);
        r |= ((rop >> idx) & 1u) << b;
    }
    return r;
}

const LONG kMixes[] = {FM_OR,      FM_OVERPAINT,  FM_XOR,         FM_LEAVEALONE,
                       FM_AND,     FM_SUBTRACT,   FM_MASKSRCNOT,  FM_ZERO,
                       FM_NOTMERGESRC, FM_NOTXORSRC, FM_INVERT,   FM_MERGESRCNOT,
                       FM_NOTCOPYSRC,  FM_MERGENOTSRC, FM_NOTMASKSRC, FM_ONE};

TEST(GpiCompositor, EveryMixOfAFillOnARandomImage) {
    MemSpace m(37, 23);
    ASSERT_NE(m.hbm, NULLHANDLE);
    ASSERT_TRUE(GpiCreateLogColorTable(m.hps, 0, LCOLF_RGB, 0, 0, nullptr));
    Random rnd(1);
    for (LONG mix : kMixes) {
        // The image is written anew for each mix, because the fill before has changed it. The copy
        // in before supplies the old target value for the reference.
        std::vector<uint32_t> before = rnd.Pels(37 * 23);
        m.SetRgb(before);
        uint32_t pen = rnd.Next() & 0xFFFFFF;
        ASSERT_TRUE(GpiSetMix(m.hps, mix));
        // WinFillRect leaves out the right and top edges, so this covers columns 3 to 29 and rows
        // 2 to 19. The pels around it must come through unchanged.
        RECTL r{3, 2, 30, 20};
        ASSERT_TRUE(WinFillRect(m.hps, &r, static_cast<LONG>(pen)));
        std::vector<uint32_t> after = m.Rgb();
        for (LONG y = 0; y < 23; ++y) {
            for (LONG x = 0; x < 37; ++x) {
                uint32_t d = before[y * 37 + x];
                bool in = x >= 3 && x < 30 && y >= 2 && y < 20;
                uint32_t want = in ? MixByName(mix, pen, d) & 0xFFFFFF : d;
                ASSERT_EQ(after[y * 37 + x], want) << "mix " << mix << " at " << x << "," << y;
            }
        }
    }
}

TEST(GpiCompositor, FillRectTakesEveryKindOfColourUnderTheMix) {
    MemSpace m(4, 1);
    m.SetRgb({0x111111, 0x111111, 0x111111, 0x111111});
    // The fills go to neighbouring pels, so that one read at the end can check the four results.
    RECTL r{0, 0, 1, 1};
    // Index mode: an index, a negative CLR_ value, a system colour.
    EXPECT_TRUE(WinFillRect(m.hps, &r, CLR_RED));
    r = {1, 0, 2, 1};
    EXPECT_TRUE(WinFillRect(m.hps, &r, CLR_WHITE));
    r = {2, 0, 3, 1};
    EXPECT_TRUE(WinFillRect(m.hps, &r, SYSCLR_WINDOWTEXT));
    // The rectangle is still that of the previous fill, so the check on px[2] below also shows
    // that the refused call drew nothing.
    EXPECT_FALSE(WinFillRect(m.hps, &r, 0x123456)) << "not an index";
    // RGB mode under FM_XOR.
    GpiCreateLogColorTable(m.hps, 0, LCOLF_RGB, 0, 0, nullptr);
    GpiSetMix(m.hps, FM_XOR);
    r = {3, 0, 4, 1};
    EXPECT_TRUE(WinFillRect(m.hps, &r, 0x0F0F0F));
    std::vector<uint32_t> px = m.Rgb();
    EXPECT_EQ(px[0], 0xFF0000u);
    EXPECT_EQ(px[1], 0xFFFFFFu);
    EXPECT_EQ(px[2], static_cast<uint32_t>(WinQuerySysColor(HWND_DESKTOP, SYSCLR_WINDOWTEXT, 0)));
    // 0x1E1E1E: the pen is mixed with the old pel and does not replace it.
    EXPECT_EQ(px[3], 0x111111u ^ 0x0F0F0Fu);
    // CLR_TRUE and CLR_FALSE are all ones and all zeros.
    GpiSetMix(m.hps, FM_OVERPAINT);
    r = {0, 0, 1, 1};
    WinFillRect(m.hps, &r, CLR_TRUE);
    r = {1, 0, 2, 1};
    WinFillRect(m.hps, &r, CLR_FALSE);
    px = m.Rgb();
    EXPECT_EQ(px[0], 0xFFFFFFu);
    EXPECT_EQ(px[1], 0u);
    EXPECT_EQ(GpiQueryRGBColor(m.hps, 0, SYSCLR_WINDOWTEXT), WinQuerySysColor(HWND_DESKTOP, SYSCLR_WINDOWTEXT, 0));
}

TEST(GpiCompositor, BackMixPaintsThePatternsZeroBits) {
    MemSpace m(16, 16);
    ASSERT_TRUE(GpiCreateLogColorTable(m.hps, 0, LCOLF_RGB, 0, 0, nullptr));
    Random rnd(2);
    std::vector<uint32_t> before = rnd.Pels(256);
    m.SetRgb(before);
    // A pattern bitmap whose bits are known: 1 on the left half of each 4 x 4 cell.
    MemSpace pat(4, 4, 1);
    std::vector<uint8_t> bits(16);
    for (int i = 0; i < 16; ++i) bits[i] = (i % 4) < 2;
    pat.SetMono(bits);
    // The bitmap is taken out of its own space before it becomes set 254 of m, as it can be in use
    // in one place at a time.
    GpiSetBitmap(pat.hps, NULLHANDLE);
    ASSERT_TRUE(GpiSetBitmapId(m.hps, pat.hbm, 254));
    ASSERT_TRUE(GpiSetPatternSet(m.hps, 254));
    // The reference point moves the pattern one pel to the right, so 1 bits fall on columns 1 and
    // 2 of each four, and 0 bits on 0 and 3.
    POINTL ref{1, 0};
    ASSERT_TRUE(GpiSetPatternRefPoint(m.hps, &ref));
    ASSERT_TRUE(GpiSetColor(m.hps, 0x123456));
    ASSERT_TRUE(GpiSetBackColor(m.hps, 0x0F0F0F));
    // Two different mixes tell the two kinds of bits apart: 1 bits XOR the colour, 0 bits OR the
    // back colour, each with the old pel.
    ASSERT_TRUE(GpiSetMix(m.hps, FM_XOR));
    ASSERT_TRUE(GpiSetBackMix(m.hps, BM_OR));
    POINTL a{0, 0}, b{15, 15};
    GpiMove(m.hps, &a);
    ASSERT_EQ(GpiBox(m.hps, DRO_FILL, &b, 0, 0), GPI_OK);
    std::vector<uint32_t> after = m.Rgb();
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Adding 16 keeps the left side of % from going negative: x = 0 gives 15 % 4 = 3, a 0
            // bit.
            bool one = ((x - 1 + 16) % 4) < 2;
            uint32_t d = before[y * 16 + x];
            uint32_t want = one ? (0x123456 ^ d) : (0x0F0F0F | d);
            ASSERT_EQ(after[y * 16 + x], want) << x << "," << y;
        }
    }
    EXPECT_FALSE(GpiDeleteSetId(m.hps, 254)) << "the current pattern set";
    // The set must stop being current before its id can be deleted, and the id must go before the
    // bitmap is free. Then the bitmap returns to the space it came from.
    ASSERT_TRUE(GpiSetPatternSet(m.hps, LCID_DEFAULT));
    EXPECT_FALSE(GpiDeleteBitmap(pat.hbm)) << "still a pattern set";
    EXPECT_TRUE(GpiDeleteSetId(m.hps, 254));
    GpiSetBitmap(pat.hps, pat.hbm);
}

// One kind of pattern operand for the raster operation test. It decides which set is selected on
// the target and how the reference works out p.
struct RopPattern {
    const char *name;
    bool bitmap;  // a bitmap pattern set: a mask of all ones on its 1 bits
    LONG symbol;  // else a symbol: area colour on 1 bits, area background on 0 bits
};

TEST(GpiCompositor, All256RasterOperationsAgainstTheirCodes) {
    const LONG W = 19, H = 11;
    MemSpace dst(W, H), src(W, H);
    ASSERT_TRUE(GpiCreateLogColorTable(dst.hps, 0, LCOLF_RGB, 0, 0, nullptr));
    // A 5 x 3 cell has sides that are no power of two and do not divide the target's, so a wrong
    // tiling step or phase shows.
    MemSpace pat(5, 3, 1);
    Random rnd(3);
    std::vector<uint8_t> patBits(15);
    for (auto &b : patBits) b = rnd.Next() & 1;
    pat.SetMono(patBits);
    GpiSetBitmap(pat.hps, NULLHANDLE);
    ASSERT_TRUE(GpiSetBitmapId(dst.hps, pat.hbm, 254));
    const uint32_t fore = 0x8E3AC1, back = 0x15F00D;
    ASSERT_TRUE(GpiSetColor(dst.hps, static_cast<LONG>(fore)));
    ASSERT_TRUE(GpiSetBackColor(dst.hps, static_cast<LONG>(back)));
    const RopPattern patterns[] = {{"bitmap", true, 0},
                                   {"solid", false, PATSYM_SOLID},
                                   {"noshade", false, PATSYM_NOSHADE},
                                   {"diagonal hatch", false, PATSYM_DIAGHATCH}};
    // Neither coordinate is 0, so both shifts are tested, and the negative x makes the pattern
    // start left of the bitmap.
    POINTL ref{-3, 2};
    // The bits of the hatch symbol as a fill shows them: white on 1 bits, black on 0 bits.
    std::vector<uint8_t> hatch(W * H);
    {
        // The hatch's bits are taken from a fill and not written down here. The probe uses the
        // same size and reference point as the target, so that entry y * W + x of hatch belongs to
        // the target pel (x, y).
        MemSpace probe(W, H);
        GpiCreateLogColorTable(probe.hps, 0, LCOLF_RGB, 0, 0, nullptr);
        GpiSetColor(probe.hps, 0xFFFFFF);
        GpiSetBackColor(probe.hps, 0);
        GpiSetBackMix(probe.hps, BM_OVERPAINT);
        GpiSetPattern(probe.hps, PATSYM_DIAGHATCH);
        GpiSetPatternRefPoint(probe.hps, &ref);
        POINTL a{0, 0}, b{W - 1, H - 1};
        GpiMove(probe.hps, &a);
        GpiBox(probe.hps, DRO_FILL, &b, 0, 0);
        std::vector<uint32_t> px = probe.Rgb();
        int ones = 0;
        for (LONG i = 0; i < W * H; ++i) {
            hatch[i] = px[i] == 0xFFFFFF;
            ones += hatch[i];
        }
        // A hatch that came out blank or solid would make its raster operation check the same as
        // that of another symbol.
        ASSERT_GT(ones, 0);
        ASSERT_LT(ones, W * H);
    }
    for (const RopPattern &pt : patterns) {
        ASSERT_TRUE(GpiSetPatternSet(dst.hps, pt.bitmap ? 254 : LCID_DEFAULT));
        if (!pt.bitmap) {
            ASSERT_TRUE(GpiSetPattern(dst.hps, pt.symbol));
        }
        ASSERT_TRUE(GpiSetPatternRefPoint(dst.hps, &ref));
        for (int rop = 0; rop < 256; ++rop) {
            // New target and source images for each code, so that a pel left from the previous
            // operation cannot pass for a right result.
            std::vector<uint32_t> d0 = rnd.Pels(W * H), s0 = rnd.Pels(W * H);
            dst.SetRgb(d0);
            src.SetRgb(s0);
            // Target (2, 1)-(17, 10) from source (1, 0).
            POINTL pts[3] = {{2, 1}, {17, 10}, {1, 0}};
            ASSERT_EQ(GpiBitBlt(dst.hps, src.hps, 3, pts, rop, BBO_IGNORE), GPI_OK);
            std::vector<uint32_t> d1 = dst.Rgb();
            for (LONG y = 0; y < H; ++y) {
                for (LONG x = 0; x < W; ++x) {
                    uint32_t d = d0[y * W + x];
                    uint32_t want = d;
                    if (x >= 2 && x < 17 && y >= 1 && y < 10) {
                        // The offset between target (2, 1) and source (1, 0) is one pel both ways,
                        // so target pel (2, 1) takes source pel (1, 0).
                        uint32_t s = s0[(y - 1) * W + (x - 1)];
                        uint32_t p;
                        if (pt.bitmap) {
                            // The second modulo brings negative remainders back into the cell: y =
                            // 1 gives 1 - 2 = -1, and (-1 % 3 + 3) % 3 = 2.
                            LONG px = ((x - ref.x) % 5 + 5) % 5, py = ((y - ref.y) % 3 + 3) % 3;
                            p = patBits[py * 5 + px] ? 0xFFFFFF : 0;
                        } else if (pt.symbol == PATSYM_DIAGHATCH) {
                            p = hatch[y * W + x] ? fore : back;
                        } else {
                            p = pt.symbol == PATSYM_SOLID ? fore : back;
                        }
                        want = RopByBits(static_cast<uint8_t>(rop), p, s, d);
                    }
                    ASSERT_EQ(d1[y * W + x], want)
                        << pt.name << " rop 0x" << std::hex << rop << std::dec << " at " << x
                        << "," << y;
                }
            }
        }
    }
    // The default set goes first because the loop may leave another one current; the id can then
    // be deleted and the bitmap returned to pat.
    ASSERT_TRUE(GpiSetPatternSet(dst.hps, LCID_DEFAULT));
    ASSERT_TRUE(GpiDeleteSetId(dst.hps, 254));
    GpiSetBitmap(pat.hps, pat.hbm);
}

TEST(GpiCompositor, EmptyOrInvertedTargetsDrawNothingAndBadCallsFail) {
    MemSpace dst(8, 8), src(8, 8);
    Random rnd(4);
    std::vector<uint32_t> d0 = rnd.Pels(64);
    dst.SetRgb(d0);
    // No width, then left and right swapped, then bottom above top. ROP_ZERO would turn pels black
    // if any were drawn, and the calls still report success.
    const POINTL cases[][3] = {{{4, 4}, {4, 8}, {0, 0}}, {{6, 6}, {2, 8}, {0, 0}},
                               {{1, 5}, {7, 2}, {0, 0}}};
    for (const auto &c : cases) {
        POINTL pts[3] = {c[0], c[1], c[2]};
        EXPECT_EQ(GpiBitBlt(dst.hps, src.hps, 3, pts, ROP_ZERO, BBO_IGNORE), GPI_OK);
    }
    EXPECT_EQ(dst.Rgb(), d0);
    POINTL pts[3] = {{0, 0}, {8, 8}, {0, 0}};
    EXPECT_EQ(GpiBitBlt(dst.hps, NULLHANDLE, 3, pts, ROP_SRCCOPY, BBO_IGNORE), GPI_ERROR)
        << "a source operation without a source";
    // 0x1CC does not fit in 8 bits. Its low byte is that of a plain copy, so cutting the code down
    // would let it through.
    EXPECT_EQ(GpiBitBlt(dst.hps, src.hps, 3, pts, 0x1CC, BBO_IGNORE), GPI_ERROR);
    // Inverting the target needs no source, so a null source is fine here. Comparing with the
    // complement of d0 also shows that the two failed calls above drew nothing.
    EXPECT_EQ(GpiBitBlt(dst.hps, NULLHANDLE, 3, pts, ROP_DSTINVERT, BBO_IGNORE), GPI_OK);
    std::vector<uint32_t> inv = dst.Rgb();
    for (size_t i = 0; i < inv.size(); ++i) ASSERT_EQ(inv[i], ~d0[i] & 0xFFFFFF);
}

} // namespace
