// Tests of bitmaps: round trips of their bits at every depth and header size, 24 bits as
// B, G, R, bad headers refused without stray writes, selection rules, parameters and headers,
// and the system bitmaps as fresh copies with the check-box grid's cells and colour roles.
#include "gpiTestSupport.h"

#include <cstdio>
#include <map>
#include <unistd.h>
#include <set>

using gpitest::MemSpace;
using gpitest::Random;

namespace {

// A bitmap header of a given size in a buffer with room for a 256-entry table.
struct Info {
    // 1088 bytes: the longest header, 64, plus 256 table entries of 4 bytes. The colour table
    // begins right after the header's own length, so a shorter header leaves unused room at the
    // end.
    std::vector<uint8_t> bytes;
    // Two layouts share the buffer. Length 12 has four 16-bit fields after the length; other
    // lengths take the leading bytes of BITMAPINFOHEADER2, so 16 ends after the bit count. The
    // copy is capped at 64 bytes, and the length is written as given, so that wrong ones such as
    // 13 can be built too.
    Info(ULONG cbFix, ULONG cx, ULONG cy, USHORT planes, USHORT bits) : bytes(64 + 256 * 4, 0) {
        std::memcpy(bytes.data(), &cbFix, 4);
        if (cbFix == 12) {
            USHORT v[4] = {static_cast<USHORT>(cx), static_cast<USHORT>(cy), planes, bits};
            std::memcpy(bytes.data() + 4, v, 8);
        } else {
            BITMAPINFOHEADER2 h{};
            h.cbFix = cbFix;
            h.cx = cx;
            h.cy = cy;
            h.cPlanes = planes;
            h.cBitCount = bits;
            std::memcpy(bytes.data(), &h, cbFix < 64 ? cbFix : 64);
        }
    }
    // The pointer goes into this object's buffer and is valid only while the object lives.
    PBITMAPINFO2 Get() { return reinterpret_cast<PBITMAPINFO2>(bytes.data()); }
};

TEST(GpiBitmaps, BitsRoundTripAtEveryDepthAndHeaderSize) {
    Random rnd(7);
    const ULONG sizes[] = {12, 16, 20, 64};
    const USHORT depths[] = {1, 4, 8, 24};
    for (USHORT bits : depths) {
        for (ULONG cbFix : sizes) {
            // 13 pels do not fill whole bytes at 1 or 4 bits: a row takes 13 or 52 bits, so the
            // last byte is shared with padding.
            const LONG cx = 13, cy = 5;
            MemSpace m(cx, cy, bits);
            ASSERT_NE(m.hbm, NULLHANDLE) << bits;
            size_t stride = MemSpace::Stride(cx, bits);
            std::vector<uint8_t> data(stride * cy, 0);
            for (LONG y = 0; y < cy; ++y) {
                // The bound is the number of bytes a row touches: 13 / 8 + 1 = 2 at 1 bit, 52 / 8
                // + 1 = 7 at 4 bits, then 13 and 39 at 8 and 24 bits.
                for (LONG x = 0; x < cx * bits / 8 + (bits < 8 ? 1 : 0); ++x) {
                    data[y * stride + x] = static_cast<uint8_t>(rnd.Next());
                }
                // Only the row's own bits: padding stays 0.
                size_t used = static_cast<size_t>(cx) * bits;
                // The leftmost pel is in a byte's high bit, so the padding bits are the low ones.
                // At 1 bit the first is bit 13: byte 1, mask 0x80 >> 5 = 0x04. The query must
                // return padding as 0 for the comparison of whole buffers to hold.
                for (size_t b = used; b < stride * 8; ++b) {
                    data[y * stride + b / 8] &= static_cast<uint8_t>(~(0x80 >> (b % 8)));
                }
            }
            Info in(cbFix, cx, cy, 1, bits);
            // The 12-byte header goes with 3-byte table entries, the longer ones with 4-byte
            // entries whose last byte is reserved.
            size_t entry = cbFix == 12 ? 3 : 4;
            if (bits <= 8) {
                // A table of distinct colours, so indices come back unchanged.
                for (int i = 0; i < (1 << bits); ++i) {
                    uint8_t *e = in.bytes.data() + cbFix + i * entry;
                    e[0] = static_cast<uint8_t>(i);
                    e[1] = static_cast<uint8_t>(255 - i);
                    e[2] = static_cast<uint8_t>(i * 7);
                }
            }
            ASSERT_EQ(GpiSetBitmapBits(m.hps, 0, cy, data.data(), in.Get()), cy);
            // The fill value makes bytes the query leaves unwritten, padding included, show up as
            // differences.
            std::vector<uint8_t> back(stride * cy, 0xAB);
            Info out(cbFix, cx, cy, 1, bits);
            ASSERT_EQ(GpiQueryBitmapBits(m.hps, 0, cy, back.data(), out.Get()), cy);
            if (bits == 1) {
                EXPECT_EQ(back, data) << "1 bit, header " << cbFix;
            } else {
                EXPECT_EQ(back, data) << bits << " bits, header " << cbFix;
            }
            // The query must also fill the table behind out's header, which started as zeros.
            // Entry 3, for example, must have blue 3 and red 21, and the reserved byte must stay
            // 0.
            if (bits > 1 && bits <= 8) {
                for (int i = 0; i < (1 << bits); ++i) {
                    const uint8_t *e = out.bytes.data() + cbFix + i * entry;
                    ASSERT_EQ(e[0], static_cast<uint8_t>(i));
                    ASSERT_EQ(e[2], static_cast<uint8_t>(i * 7));
                    if (entry == 4) {
                        ASSERT_EQ(e[3], 0);
                    }
                }
            }
        }
    }
}

TEST(GpiBitmaps, TwentyFourBitsAreBlueGreenRedAndRowsAreBottomUp) {
    MemSpace m(2, 2, 24);
    uint8_t data[2 * 8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0, 0,
                           0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0, 0};
    Info in(16, 2, 2, 1, 24);
    // A row has 6 bytes of pels and 2 of padding, and the first row in memory is y = 0. Bytes 11
    // 22 33 thus read as 0x332211 at (0, 0), and the second pel of the second row, 04 05 06, as
    // 0x060504.
    ASSERT_EQ(GpiSetBitmapBits(m.hps, 0, 2, data, in.Get()), 2);
    // RGB mode makes GpiQueryPel return the colour itself; in index mode it would look for an
    // index.
    ASSERT_TRUE(GpiCreateLogColorTable(m.hps, 0, LCOLF_RGB, 0, 0, nullptr));
    POINTL p{0, 0};
    EXPECT_EQ(GpiQueryPel(m.hps, &p), 0x332211);
    p = {1, 1};
    EXPECT_EQ(GpiQueryPel(m.hps, &p), 0x060504);
    p = {2, 0};
    EXPECT_EQ(GpiQueryPel(m.hps, &p), GPI_ALTERROR) << "outside";
    // Rows from scan line 1 only.
    uint8_t one[8] = {};
    // Five rows are asked for, but only row 1 is left in a bitmap of two. The count returned is
    // what was copied, so 8 bytes are enough room.
    EXPECT_EQ(GpiQueryBitmapBits(m.hps, 1, 5, one, in.Get()), 1);
    EXPECT_EQ(one[0], 0x01);
    // Index mode: no index has this colour.
    ASSERT_TRUE(GpiCreateLogColorTable(m.hps, LCOL_RESET, LCOLF_DEFAULT, 0, 0, nullptr));
    p = {0, 0};
    // The pel must match a table colour exactly to have an index; 0x332211 does not. Once drawn in
    // red, the same pel reads back as its index.
    EXPECT_EQ(GpiQueryPel(m.hps, &p), CLR_NOINDEX);
    ASSERT_TRUE(GpiSetColor(m.hps, CLR_RED));
    GpiSetPel(m.hps, &p);
    EXPECT_EQ(GpiQueryPel(m.hps, &p), CLR_RED);
}

TEST(GpiBitmaps, BadHeadersFailWithoutWriting) {
    MemSpace m(8, 8, 24);
    struct Bad {
        ULONG cbFix, cx, cy;
        USHORT planes, bits;
    };
    // One reason to refuse per case: an unknown header length (13, 40), no such depth (3 bits), a
    // zero side, two planes, or a size too large. 0x10000 x 0x10000 pels overflow a 32-bit
    // product, rounding up a row of 0xFFFFFFFF pels can wrap, and the last one needs about 27 GB.
    const Bad bad[] = {{13, 8, 8, 1, 24},         {16, 8, 8, 1, 3},      {16, 8, 0, 1, 24},
                       {16, 0, 8, 1, 24},         {16, 8, 8, 2, 24},     {40, 8, 8, 1, 24},
                       {16, 0x10000, 0x10000, 1, 24}, {16, 0xFFFFFFFF, 2, 1, 8},
                       {64, 3000000, 3000, 1, 24}};
    for (const Bad &b : bad) {
        Info h(b.cbFix, b.cx, b.cy, b.planes, b.bits);
        EXPECT_EQ(GpiCreateBitmap(m.hps, reinterpret_cast<PBITMAPINFOHEADER2>(h.bytes.data()), 0,
                                  nullptr, nullptr),
                  NULLHANDLE)
            << b.cbFix << " " << b.cx << "x" << b.cy << " " << b.bits;
        // These cases have the size of the selected bitmap, so the header's length, depth or
        // planes must cause the refusal. Eight full rows would need far more than the single byte
        // given.
        if (b.cx == 8 && b.cy == 8) {
            // Exactly sized buffers: a write would be an overrun under the sanitizers.
            std::vector<uint8_t> buf(1, 0x5A);
            EXPECT_EQ(GpiQueryBitmapBits(m.hps, 0, 8, buf.data(), h.Get()), GPI_ALTERROR);
            EXPECT_EQ(GpiSetBitmapBits(m.hps, 0, 8, buf.data(), h.Get()), GPI_ALTERROR);
            EXPECT_EQ(buf[0], 0x5A);
        }
    }
    // This header is right, so the next two failures come from the other arguments: a negative
    // first row, then a null buffer.
    Info good(16, 8, 8, 1, 24);
    EXPECT_EQ(GpiQueryBitmapBits(m.hps, -1, 8, nullptr, good.Get()), GPI_ALTERROR);
    EXPECT_EQ(GpiQueryBitmapBits(m.hps, 0, 8, nullptr, good.Get()), GPI_ALTERROR);
    std::vector<uint8_t> none;
    // Address 1 cannot be written to, so the call must see that row 8 lies past rows 0 to 7 before
    // it touches the buffer. That is a count of 0 and not an error.
    EXPECT_EQ(GpiQueryBitmapBits(m.hps, 8, 1, reinterpret_cast<PBYTE>(1), good.Get()), 0)
        << "past the last row: nothing";
}

// Resident memory of this process in bytes.
size_t ResidentBytes() {
    long pages = 0, resident = 0;
    FILE *f = fopen("/proc/self/statm", "r");
    if (f != nullptr) {
        // The second number in statm is the resident size in pages, hence the product with the
        // page size below. If the file cannot be read, the result is 0.
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        fclose(f);
    }
    return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

TEST(GpiBitmaps, ANewBitmapTakesMemoryOnlyWhereItIsDrawn) {
    const LONG cx = 4096, cy = 4096; // 64 MiB of pels
    // Measured before the bitmap exists, so the difference includes its creation.
    size_t before = ResidentBytes();
    MemSpace big(cx, cy);
    ASSERT_NE(big.hbm, NULLHANDLE);
#if !defined(__SANITIZE_ADDRESS__)
    // Pels that were written would add the full 64 MiB; 16 MiB leaves room for unrelated
    // allocations. The check is left out under the address sanitizer.
    EXPECT_LT(ResidentBytes(), before + 16u * 1024 * 1024) << "the zero pels are not touched";
#else
    (void)before;
#endif
    GpiSetColor(big.hps, CLR_RED);
    POINTL at{10, 10}, corner{19, 12};
    GpiMove(big.hps, &at);
    GpiBox(big.hps, DRO_FILL, &corner, 0, 0);
    // The box ends at row 12, so reading 16 rows covers it with a margin and leaves the rest of
    // the large bitmap alone.
    const LONG rows = 16;
    std::vector<uint32_t> pels = big.Rgb(rows);
    for (LONG y = 0; y < rows; ++y) {
        for (LONG x = 0; x < 32; ++x) {
            uint32_t rgb = pels[static_cast<size_t>(y) * cx + x];
            // A filled box includes both corners: columns 10 to 19 and rows 10 to 12.
            bool inside = x >= 10 && x <= 19 && y >= 10 && y <= 12;
            ASSERT_EQ(rgb, inside ? 0xFF0000u : 0u) << x << "," << y;
        }
    }
}

TEST(GpiBitmaps, SelectionIsOneSpaceAtATimeAndParametersReadBack) {
    MemSpace a(10, 7, 8), b(4, 4, 24);
    EXPECT_EQ(GpiSetBitmap(b.hps, a.hbm), HBM_ERROR) << "selected in a";
    EXPECT_FALSE(GpiDeleteBitmap(a.hbm)) << "still selected";
    // GpiSetBitmap returns the handle that was selected before, and NULLHANDLE deselects. The four
    // calls free a's bitmap, lend it to b, and then put both back, so each space ends with its own
    // bitmap.
    EXPECT_EQ(GpiSetBitmap(a.hps, NULLHANDLE), a.hbm);
    EXPECT_EQ(GpiSetBitmap(b.hps, a.hbm), b.hbm) << "the previous one";
    EXPECT_EQ(GpiSetBitmap(b.hps, b.hbm), a.hbm);
    EXPECT_EQ(GpiSetBitmap(a.hps, a.hbm), NULLHANDLE);
    BITMAPINFOHEADER p{};
    ASSERT_TRUE(GpiQueryBitmapParameters(a.hbm, &p));
    EXPECT_EQ(p.cbFix, 12u);
    EXPECT_EQ(p.cx, 10);
    EXPECT_EQ(p.cy, 7);
    EXPECT_EQ(p.cPlanes, 1);
    EXPECT_EQ(p.cBitCount, 8);
    BITMAPINFOHEADER2 h{};
    // The caller's cbFix limits what is written. 20 bytes end just before cbImage, which keeps the
    // 0 it had.
    h.cbFix = 20;
    ASSERT_TRUE(GpiQueryBitmapInfoHeader(a.hbm, &h));
    EXPECT_EQ(h.cx, 10u);
    EXPECT_EQ(h.cBitCount, 8);
    EXPECT_EQ(h.cbImage, 0u) << "only the 20 bytes asked for";
    h.cbFix = 64;
    ASSERT_TRUE(GpiQueryBitmapInfoHeader(a.hbm, &h));
    // A row of 10 bytes is padded to 12, and there are 7 rows.
    EXPECT_EQ(h.cbImage, 12u * 7u);
    EXPECT_FALSE(GpiQueryBitmapParameters(0x12345, &p));
}

TEST(GpiBitmaps, CheckBoxCellsUseOnlyTheirRolesAndEachCallGivesACopy) {
    HBITMAP a = WinGetSysBitmap(HWND_DESKTOP, SBMP_CHECKBOXES);
    HBITMAP b = WinGetSysBitmap(HWND_DESKTOP, SBMP_CHECKBOXES);
    ASSERT_NE(a, NULLHANDLE);
    ASSERT_NE(a, b) << "a fresh copy per call";
    BITMAPINFOHEADER p{};
    ASSERT_TRUE(GpiQueryBitmapParameters(a, &p));
    EXPECT_EQ(p.cBitCount, 4);
    // The grid has 4 columns and 3 rows of equal cells, so the sides must divide evenly for the
    // cell arithmetic below.
    ASSERT_EQ(p.cx % 4, 0);
    ASSERT_EQ(p.cy % 3, 0);
    HDC hdc = DevOpenDC(NULLHANDLE, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    SIZEL size{0, 0};
    HPS hps = GpiCreatePS(NULLHANDLE, hdc, &size, PU_PELS | GPIA_ASSOC);
    // A new space has no bitmap selected, so the previous handle is NULLHANDLE.
    ASSERT_EQ(GpiSetBitmap(hps, a), NULLHANDLE);
    Info info(16, p.cx, p.cy, 1, 4);
    size_t stride = MemSpace::Stride(p.cx, 4);
    std::vector<uint8_t> bits(stride * p.cy);
    ASSERT_EQ(GpiQueryBitmapBits(hps, 0, p.cy, bits.data(), info.Get()), p.cy);
    LONG cw = p.cx / 4, ch = p.cy / 3;
    // Two pels share a byte, the left one in the high half: x = 4 is the high half of byte 2 and x
    // = 5 its low half.
    auto index = [&](LONG x, LONG y) {
        uint8_t byte = bits[y * stride + x / 2];
        return x % 2 ? byte & 0xF : byte >> 4;
    };
    const std::set<int> roles = {0, 7, 8, 12, 13, 14, 15};
    // Cells, top row first: check boxes, radio buttons; columns off, on, pressed off, on.
    std::map<std::pair<int, int>, std::set<int>> used;
    // Rows count from the bottom, so starting at ch skips the lowest row of cells. The row number
    // is turned round: y = cy - 1 gives 0, and y = ch gives (2 * ch - 1) / ch = 1.
    for (LONG y = ch; y < p.cy; ++y) {
        for (LONG x = 0; x < p.cx; ++x) {
            int i = index(x, y);
            EXPECT_TRUE(roles.count(i)) << "index " << i << " at " << x << "," << y;
            int row = (p.cy - 1 - y) / ch, col = x / cw;
            used[{row, col}].insert(i);
        }
    }
    for (int row = 0; row < 2; ++row) {
        EXPECT_FALSE(used[std::make_pair(row, 0)].count(7)) << "off: no mark";
        EXPECT_TRUE(used[std::make_pair(row, 1)].count(7)) << "on: the mark";
        EXPECT_TRUE(used[std::make_pair(row, 0)].count(15) && !used[std::make_pair(row, 2)].count(15))
            << "pressed cells lose the field colour";
        EXPECT_TRUE(used[std::make_pair(row, 3)].count(7));
    }
    EXPECT_TRUE(used[std::make_pair(1, 0)].count(12)) << "the radio's corners show the background";
    // A selected bitmap cannot be deleted, so it is deselected first. The caller owns both copies
    // and deletes them.
    GpiSetBitmap(hps, NULLHANDLE);
    GpiDestroyPS(hps);
    DevCloseDC(hdc);
    EXPECT_TRUE(GpiDeleteBitmap(a));
    EXPECT_TRUE(GpiDeleteBitmap(b));
    HBITMAP check = WinGetSysBitmap(HWND_DESKTOP, SBMP_MENUCHECK);
    ASSERT_NE(check, NULLHANDLE);
    ASSERT_TRUE(GpiQueryBitmapParameters(check, &p));
    EXPECT_GT(p.cx, 0);
    EXPECT_TRUE(GpiDeleteBitmap(check));
    EXPECT_EQ(WinGetSysBitmap(HWND_DESKTOP, 9999), NULLHANDLE);
}

TEST(GpiBitmaps, OneBitSourcesTakeTheTargetsColoursAndColourSourcesTheSourcesBackground) {
    // A 1-bit source: its 1 bits become the target's background colour, 0 bits its colour.
    MemSpace mono(4, 1, 1), colour(4, 1, 24);
    mono.SetMono({1, 0, 1, 1});
    GpiCreateLogColorTable(colour.hps, 0, LCOLF_RGB, 0, 0, nullptr);
    GpiSetColor(colour.hps, 0x112233);
    GpiSetBackColor(colour.hps, 0xAABBCC);
    // Lower left and upper right corner of the target, then lower left of the source. The upper
    // right is exclusive, so (4, 1) covers the four pels of the single row.
    POINTL pts[3] = {{0, 0}, {4, 1}, {0, 0}};
    ASSERT_EQ(GpiBitBlt(colour.hps, mono.hps, 3, pts, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
    EXPECT_EQ(colour.Rgb(), (std::vector<uint32_t>{0xAABBCC, 0x112233, 0xAABBCC, 0xAABBCC}));
    // A colour source into 1 bit: 1 where it equals the source's background colour.
    colour.SetRgb({0xFFFFFF, 0x123456, 0x123456, 0});
    // In this direction the source space's background colour decides, so it is set on colour and
    // not on mono. Pels 1 and 2 equal it and become 1.
    GpiSetBackColor(colour.hps, 0x123456);
    ASSERT_EQ(GpiBitBlt(mono.hps, colour.hps, 3, pts, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
    EXPECT_EQ(mono.Mono(), (std::vector<uint8_t>{0, 1, 1, 0}));
}

} // namespace
