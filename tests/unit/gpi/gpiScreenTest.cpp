// Tests of window drawing on the screen profiles: the capabilities of each, what the screen
// shows of a colour (rgb16, vga4), palettes on a palette screen (pal8: realisation, a refused
// delete, indices read back) and captures of windows and the desktop.
#include "gpiWindowSupport.h"

#include <png.h>

#include <fstream>
#include <iterator>

using namespace gpitest;

namespace {

// The nearest of the 16 default colours (the lowest index on a tie).
uint32_t DefaultColorNearest(uint32_t c) {
    static const uint32_t colours[16] = {
        0xFFFFFF, 0x0000FF, 0xFF0000, 0xFF00FF, 0x00FF00, 0x00FFFF, 0xFFFF00, 0x000000,
        0x808080, 0x000080, 0x800000, 0x800080, 0x008000, 0x008080, 0x808000, 0xCCCCCC};
    // The largest possible distance is 3 x 255 x 255 = 195075, so the first colour replaces this
    // start value. The strict comparison below then keeps the earlier colour on a tie.
    uint32_t best = 0, bestDist = 0xFFFFFFFFu;
    for (uint32_t e : colours) {
        int dr = int(e >> 16) - int(c >> 16), dg = int((e >> 8) & 0xFF) - int((c >> 8) & 0xFF),
            db = int(e & 0xFF) - int(c & 0xFF);
        // For 0x123456 the distance to 0x000080 is 18 x 18 + 52 x 52 + 42 x 42 = 4792, against
        // 10424 to black, so dark blue wins.
        uint32_t d = uint32_t(dr * dr + dg * dg + db * db);
        if (d < bestDist) best = e, bestDist = d;
    }
    return best;
}

// Keeps the top 5, 6 and 5 bits of red, green and blue, then copies the highest bits of each into
// the freed low bits, so that full intensity stays 0xFF. For example, 0xFEDCBA becomes 0xFFDFBD
// and 0x123456 becomes 0x103452.
uint32_t Rgb16(uint32_t c) {
    uint32_t r = (c >> 16) & 0xF8, g = (c >> 8) & 0xFC, b = c & 0xF8;
    return (r | r >> 5) << 16 | (g | g >> 6) << 8 | (b | b >> 5);
}

// A bitmap in the screen's own format (the planes and bits of its capabilities) in a memory
// space: it takes the screen's colours, reads back through GpiQueryPel, GpiQueryBitmapBits
// and GpiQueryNearestColor, and shows them when copied to a window.
void ScreenFormatBitmapShows(const std::vector<std::pair<uint32_t, uint32_t>> &cases) {
    PmSession pm;
    HDC hdc = DevOpenDC(pm.hab, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    LONG caps[CAPS_COUNT];
    ASSERT_TRUE(DevQueryCaps(hdc, 0, CAPS_COUNT, caps));
    SIZEL size{0, 0};
    HPS mem = GpiCreatePS(pm.hab, hdc, &size, PU_PELS | GPIA_ASSOC);
    BITMAPINFOHEADER2 h{};
    // Sixteen bytes reach from the length field through width, height, planes and bit count; the
    // later fields are not part of this shorter header.
    h.cbFix = 16;
    h.cx = 8;
    h.cy = 4;
    h.cPlanes = static_cast<USHORT>(caps[CAPS_COLOR_PLANES]);
    h.cBitCount = static_cast<USHORT>(caps[CAPS_COLOR_BITCOUNT]);
    HBITMAP hbm = GpiCreateBitmap(mem, &h, 0, nullptr, nullptr);
    ASSERT_NE(hbm, NULLHANDLE) << "the screen's format, " << h.cPlanes << " x " << h.cBitCount;
    BITMAPINFOHEADER params{};
    ASSERT_TRUE(GpiQueryBitmapParameters(hbm, &params));
    EXPECT_EQ(params.cPlanes, h.cPlanes);
    EXPECT_EQ(params.cBitCount, h.cBitCount);
    GpiSetBitmap(mem, hbm);
    // Without RGB mode the values given to GpiSetColor and GpiQueryNearestColor would be taken as
    // colour indices.
    GpiCreateLogColorTable(mem, 0, LCOLF_RGB, 0, 0, nullptr);
    HWND w = MakeWindow(HWND_DESKTOP, 0, 0, 8, 4);
    HPS hps = WinGetPS(w);
    for (const auto &c : cases) {
        EXPECT_EQ(static_cast<uint32_t>(GpiQueryNearestColor(mem, 0, static_cast<LONG>(c.first))),
                  c.second)
            << std::hex << c.first;
        GpiSetColor(mem, static_cast<LONG>(c.first));
        // Box corners are inclusive, so (7, 3) covers the whole 8 x 4 bitmap, while the copy below
        // names its exclusive corner as (8, 4).
        POINTL at{0, 0}, to{7, 3};
        GpiMove(mem, &at);
        GpiBox(mem, DRO_FILL, &to, 0, 0);
        POINTL p{2, 1};
        EXPECT_EQ(static_cast<uint32_t>(GpiQueryPel(mem, &p)), c.second) << std::hex << c.first;
        // The table directly follows the header, giving the 4-bit query room to return its 16
        // colours.
        struct {
            BITMAPINFOHEADER2 h;
            RGB2 table[16];
        } info{};
        info.h.cbFix = 16;
        info.h.cx = 8;
        info.h.cy = 4;
        info.h.cPlanes = 1;
        info.h.cBitCount = 24;
        // Eight pels of 3 bytes make 24 bytes a row, already a multiple of four, so rows need no
        // padding. The smaller 4-bit rows reuse the same buffer.
        uint8_t bits[4 * 24] = {};
        ASSERT_EQ(GpiQueryBitmapBits(mem, 0, 4, bits, reinterpret_cast<PBITMAPINFO2>(&info)), 4);
        // Row 1 starts at byte 24 and pel 2 at byte 6 within it, stored blue, green, red. This is
        // the pel at (2, 1) that GpiQueryPel read above.
        uint32_t rgb = uint32_t(bits[24 + 8]) << 16 | uint32_t(bits[24 + 7]) << 8 | bits[24 + 6];
        EXPECT_EQ(rgb, c.second) << "24-bit rows, " << std::hex << c.first;
        // The colour table begins where the stated header length ends, so the full length is
        // needed for it to land in info.table.
        info.h.cbFix = sizeof(BITMAPINFOHEADER2);
        info.h.cBitCount = 4;
        ASSERT_EQ(GpiQueryBitmapBits(mem, 0, 4, bits, reinterpret_cast<PBITMAPINFO2>(&info)), 4);
        // A 4-bit row of eight pels takes 4 bytes, so row 1 starts at byte 4, and pel 2 is the
        // high half of the byte after it.
        const RGB2 &e = info.table[bits[4 + 1] >> 4];
        uint32_t nibble = uint32_t(e.bRed) << 16 | uint32_t(e.bGreen) << 8 | e.bBlue;
        EXPECT_EQ(nibble, DefaultColorNearest(c.second)) << "4-bit rows, " << std::hex << c.first;
        // Target corners, then the source corner; three points copy without scaling.
        POINTL blt[3] = {{0, 0}, {8, 4}, {0, 0}};
        GpiBitBlt(hps, mem, 3, blt, ROP_SRCCOPY, BBO_IGNORE);
        EXPECT_EQ(Read(w, RECTL{5, 2, 6, 3})[0], c.second) << "copied to a window";
    }
    WinReleasePS(hps);
    WinDestroyWindow(w);
    // The bitmap must leave the memory space before it can be deleted, and the space goes before
    // the device context it is associated with.
    GpiSetBitmap(mem, NULLHANDLE);
    EXPECT_TRUE(GpiDeleteBitmap(hbm));
    GpiDestroyPS(mem);
    DevCloseDC(hdc);
}

// Child: fills a window with RGB colours and compares what it shows.
TEST(GpiScreenChild, Rgb16ShowsFiveSixFiveColours) {
    // The child tests skip unless they run on their own screen profile. ProfilesShowTheirColours
    // starts them with the right one.
    if (!ScreenIs("rgb16")) GTEST_SKIP();
    PmSession pm;
    HWND w = MakeWindow(HWND_DESKTOP, 0, 0, 8, 8);
    HPS hps = WinGetPS(w);
    LONG caps[CAPS_COUNT];
    ASSERT_TRUE(DevQueryCaps(GpiQueryDevice(hps), 0, CAPS_COUNT, caps));
    EXPECT_EQ(caps[CAPS_COLOR_BITCOUNT], 16);
    EXPECT_EQ(caps[CAPS_COLORS], 65536);
    GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
    const uint32_t colours[] = {0x123456, 0xFFFFFF, 0x070307, 0x808080, 0xFEDCBA};
    for (uint32_t c : colours) {
        RECTL r{0, 0, 8, 8};
        WinFillRect(hps, &r, static_cast<LONG>(c));
        EXPECT_EQ(Read(w, RECTL{3, 3, 4, 4})[0], Rgb16(c)) << std::hex << c;
        EXPECT_EQ(static_cast<uint32_t>(GpiQueryNearestColor(hps, 0, static_cast<LONG>(c))), Rgb16(c));
    }
    WinReleasePS(hps);
    WinDestroyWindow(w);
}

TEST(GpiScreenChild, Vga4ShowsTheSixteenColours) {
    if (!ScreenIs("vga4")) GTEST_SKIP();
    PmSession pm;
    HWND w = MakeWindow(HWND_DESKTOP, 0, 0, 8, 8);
    HPS hps = WinGetPS(w);
    LONG caps[CAPS_COUNT];
    ASSERT_TRUE(DevQueryCaps(GpiQueryDevice(hps), 0, CAPS_COUNT, caps));
    EXPECT_EQ(caps[CAPS_COLOR_PLANES], 4);
    EXPECT_EQ(caps[CAPS_COLOR_BITCOUNT], 1);
    EXPECT_EQ(caps[CAPS_COLORS], 16);
    EXPECT_EQ(caps[CAPS_COLOR_INDEX], 15);
    GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
    struct Case {
        // Each input is slightly or clearly off a screen colour. 0xC0C0C0 goes to 0xCCCCCC, at
        // distance 3 x 12 x 12 = 432, rather than to 0x808080, at 3 x 64 x 64 = 12288.
        uint32_t in, shown;
    } cases[] = {{0x123456, 0x000080}, {0xF0F0F0, 0xFFFFFF}, {0x7F0000, 0x800000},
                 {0xC0C0C0, 0xCCCCCC}, {0x0000FE, 0x0000FF}};
    for (const Case &c : cases) {
        RECTL r{0, 0, 8, 8};
        WinFillRect(hps, &r, static_cast<LONG>(c.in));
        EXPECT_EQ(Read(w, RECTL{0, 0, 1, 1})[0], c.shown) << std::hex << c.in;
        EXPECT_EQ(static_cast<uint32_t>(GpiQueryNearestColor(hps, 0, static_cast<LONG>(c.in))),
                  c.shown);
    }
    // An XOR mix still leaves only colours of the screen.
    GpiSetMix(hps, FM_XOR);
    RECTL r{0, 0, 8, 8};
    WinFillRect(hps, &r, 0x0000FF);
    uint32_t p = Read(w, RECTL{0, 0, 1, 1})[0];
    // The resulting colour is not fixed here; being its own nearest colour is enough to show that
    // the screen has it.
    EXPECT_EQ(static_cast<uint32_t>(GpiQueryNearestColor(hps, 0, static_cast<LONG>(p))), p);
    WinReleasePS(hps);
    WinDestroyWindow(w);
}

TEST(GpiScreenChild, Vga4BitmapsOfTheScreensFormatHoldItsColours) {
    if (!ScreenIs("vga4")) GTEST_SKIP();
    ScreenFormatBitmapShows({{0xFF0000, 0xFF0000}, {0x123456, 0x000080}, {0xFFFFFF, 0xFFFFFF},
                             {0xC0C0C0, 0xCCCCCC}});
}

TEST(GpiScreenChild, Rgb16BitmapsOfTheScreensFormatHoldItsColours) {
    if (!ScreenIs("rgb16")) GTEST_SKIP();
    // Pure red is written out because 5-6-5 rounding leaves it unchanged; the other expected
    // values are computed.
    ScreenFormatBitmapShows({{0xFF0000, 0xFF0000}, {0x123456, Rgb16(0x123456)},
                             {0xFEDCBA, Rgb16(0xFEDCBA)}});
}

TEST(GpiScreenChild, Pal8PalettesRealiseAndReadBackAsIndices) {
    if (!ScreenIs("pal8")) GTEST_SKIP();
    PmSession pm;
    HWND w = MakeWindow(HWND_DESKTOP, 0, 0, 8, 8);
    HPS hps = WinGetPS(w);
    LONG caps[CAPS_COUNT];
    ASSERT_TRUE(DevQueryCaps(GpiQueryDevice(hps), 0, CAPS_COUNT, caps));
    EXPECT_EQ(caps[CAPS_COLOR_BITCOUNT], 8);
    EXPECT_TRUE(caps[CAPS_ADDITIONAL_GRAPHICS] & CAPS_PALETTE_MANAGER);
    ULONG entries[4] = {0x102030, 0xFF0000, 0x00FF00, 0xABCDEF};
    HPAL pal = GpiCreatePalette(pm.hab, 0, LCOLF_CONSECRGB, 4, entries);
    ASSERT_NE(pal, NULLHANDLE);
    EXPECT_EQ(GpiSelectPalette(hps, pal), NULLHANDLE);
    EXPECT_FALSE(GpiDeletePalette(pal)) << "selected";
    // A start value no four-entry palette can produce, so the comparison with n passes only if the
    // call wrote the count.
    ULONG changed = 99;
    LONG n = WinRealizePalette(w, hps, &changed);
    // A lower bound, since entries the screen already has need no change.
    EXPECT_GE(n, 2) << "at least the two colours new to the screen";
    EXPECT_EQ(static_cast<ULONG>(n), changed);
    EXPECT_EQ(WinRealizePalette(w, hps, &changed), 0) << "nothing changes the second time";
    for (LONG i = 0; i < 4; ++i) {
        // With the palette selected, a colour is an entry number. GpiQueryPel gives that number
        // back, while Read gives the RGB value the entry stands for.
        ASSERT_TRUE(GpiSetColor(hps, i));
        POINTL p{i, 0};
        GpiSetPel(hps, &p);
        EXPECT_EQ(GpiQueryPel(hps, &p), i);
        EXPECT_EQ(Read(w, RECTL{i, 0, i + 1, 1})[0], entries[i]);
    }
    EXPECT_FALSE(GpiSetColor(hps, 4)) << "past the palette";
    // A pel of a colour the palette lacks has no index.
    GpiSelectPalette(hps, NULLHANDLE);
    // White is not in the palette, so it is painted in RGB mode with the palette taken off. The
    // colour table is then reset before the palette is selected again for the query.
    GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
    RECTL r{5, 5, 6, 6};
    WinFillRect(hps, &r, 0xFFFFFF);
    GpiCreateLogColorTable(hps, LCOL_RESET, LCOLF_DEFAULT, 0, 0, nullptr);
    GpiSelectPalette(hps, pal);
    POINTL q{5, 5};
    EXPECT_EQ(GpiQueryPel(hps, &q), CLR_NOINDEX);
    ULONG info[4];
    // Starting at entry 1, only three of the four entries are left, so 3 are returned and info[0]
    // holds entry 1.
    EXPECT_EQ(GpiQueryPaletteInfo(pal, hps, 0, 1, 4, info), 3);
    EXPECT_EQ(info[0], 0xFF0000u);
    // Selecting none hands back the old palette and releases it, so the delete refused earlier now
    // succeeds.
    EXPECT_EQ(GpiSelectPalette(hps, NULLHANDLE), pal);
    EXPECT_TRUE(GpiDeletePalette(pal));
    WinReleasePS(hps);
    WinDestroyWindow(w);
}

TEST(GpiScreens, ProfilesShowTheirColours) {
    // Each filter picks child tests by the start of their names, so a new child test is run here
    // only if its name begins with its profile's prefix.
    EXPECT_TRUE(RunWithScreen("rgb16", "GpiScreenChild.Rgb16*"));
    EXPECT_TRUE(RunWithScreen("vga4", "GpiScreenChild.Vga4*"));
    EXPECT_TRUE(RunWithScreen("pal8", "GpiScreenChild.Pal8*"));
}

TEST(GpiScreens, CapabilitiesOfTheDefaultScreen) {
    // Either variable may select other capabilities, and the numbers below hold for the default
    // screen.
    if (std::getenv("OS2PM_CAPS") != nullptr || std::getenv("OS2PM_SCREEN") != nullptr) {
        GTEST_SKIP();
    }
    HDC hdc = DevOpenDC(NULLHANDLE, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    // Two places more than there are capabilities, to check that asking past the end still
    // succeeds and gives 0.
    LONG caps[CAPS_COUNT + 2];
    ASSERT_TRUE(DevQueryCaps(hdc, 0, CAPS_COUNT + 2, caps));
    EXPECT_EQ(caps[CAPS_WIDTH], 1024);
    EXPECT_EQ(caps[CAPS_HEIGHT], 768);
    EXPECT_EQ(caps[CAPS_COLOR_BITCOUNT], 24);
    EXPECT_EQ(caps[CAPS_COLOR_PLANES], 1);
    // The resolution is in pels per metre: 100 pels per inch divided by 0.0254 is about 3937.
    EXPECT_EQ(caps[CAPS_HORIZONTAL_RESOLUTION], 3937);
    EXPECT_EQ(caps[CAPS_ADDITIONAL_GRAPHICS] & CAPS_PALETTE_MANAGER, 0);
    EXPECT_EQ(caps[CAPS_COUNT], 0) << "past the 42 values";
    LONG two[2];
    // A query may start in the middle: two[0] receives CAPS_COLORS, which is 2 to the power of 24
    // for 24-bit colour.
    ASSERT_TRUE(DevQueryCaps(hdc, CAPS_COLORS, 2, two));
    EXPECT_EQ(two[0], 16777216);
    EXPECT_FALSE(DevQueryCaps(0x4321, 0, 1, two));
    EXPECT_EQ(DevCloseDC(hdc), DEV_OK);
    EXPECT_EQ(DevCloseDC(hdc), DEV_ERROR);
}

TEST(GpiCapture, PngHoldsThePelsAndIsTheSameTwice) {
    PmSession pm;
    HWND w = MakeWindow(HWND_DESKTOP, 10, 20, 30, 20);
    ASSERT_NE(w, NULLHANDLE);
    HPS hps = WinGetPS(w);
    GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
    RECTL all{0, 0, 30, 20}, part{0, 0, 10, 5};
    WinFillRect(hps, &all, 0x204060);
    WinFillRect(hps, &part, 0xFF8000);
    WinReleasePS(hps);
    std::vector<ULONG> px = Read(w, RECTL{0, 0, 30, 20});
    // Rows are read bottom first, so px[0] lies in the 10 x 5 corner filled last, and px[29], at
    // the right end of the same row, lies outside it.
    EXPECT_EQ(px[0], 0xFF8000u) << "the bottom-left corner";
    EXPECT_EQ(px[29], 0x204060u);
    std::string dir = testing::TempDir();
    std::string a = dir + "/gpi_a.png", b = dir + "/gpi_b.png";
    ASSERT_TRUE(HostPmSavePng(w, a.c_str()));
    ASSERT_TRUE(HostPmSavePng(w, b.c_str()));
    auto bytes = [](const std::string &p) {
        std::ifstream f(p, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(f), {});
    };
    std::vector<char> ba = bytes(a);
    ASSERT_GT(ba.size(), 50u);
    EXPECT_EQ(ba, bytes(b));
    // Decoded, the file holds the window's pels, top row first.
    {
        FILE *f = std::fopen(a.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, f);
        png_read_info(png, info);
        ASSERT_EQ(png_get_image_width(png, info), 30u);
        ASSERT_EQ(png_get_image_height(png, info), 20u);
        ASSERT_EQ(png_get_bit_depth(png, info), 8);
        ASSERT_EQ(png_get_color_type(png, info), PNG_COLOR_TYPE_RGB);
        std::vector<png_byte> row(30 * 3);
        for (int r = 0; r < 20; ++r) {
            png_read_row(png, row.data(), nullptr);
            for (int x = 0; x < 30; ++x) {
                ULONG v = ULONG(row[3 * x]) << 16 | ULONG(row[3 * x + 1]) << 8 | row[3 * x + 2];
                // File row 0 is the top of the window but the last row of px, so it is compared
                // with the pels from index 19 x 30 = 570 onward.
                ASSERT_EQ(v, px[(19 - r) * 30 + x]) << x << "," << r;
            }
        }
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
    }
    std::string text(ba.begin(), ba.end());
    // A tIME chunk holds a modification time, which could make two captures of the same window
    // differ.
    EXPECT_EQ(text.find("tIME"), std::string::npos);
    EXPECT_EQ(text.find("gAMA"), std::string::npos);
    // The desktop shows the window at its place.
    std::vector<ULONG> desk = Read(HWND_DESKTOP, RECTL{10, 20, 11, 21});
    EXPECT_EQ(desk[0], 0xFF8000u);
    std::string d = dir + "/gpi_desktop.png";
    EXPECT_TRUE(HostPmSavePng(HWND_DESKTOP, d.c_str()));
    EXPECT_FALSE(HostPmSavePng(0x7777, d.c_str()));
    WinDestroyWindow(w);
    std::remove(a.c_str());
    std::remove(b.c_str());
    std::remove(d.c_str());
}

} // namespace
