// Drawing text: glyphs through the compositor in memory bitmaps, pels read back: pieces of a
// long string, FM_XOR, the ink box of a strike, back-mix overpaint, simulated bold, underscore.
#include "fontTestSupport.h"
#include "../gpi/gpiTestSupport.h"

#include <os2gpitest.h>

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

struct Ink {
    // The box starts inside out, so the first inked pel sets all four edges. With no ink it stays
    // so and pels is 0.
    LONG left = 1 << 30, bottom = 1 << 30, right = -1, top = -1; // right and top excluded
    LONG pels = 0;
};

// Ink is any pel that differs from paper. The index splits by the bitmap's width: with cx = 60,
// pel 665 is x = 5, y = 11.
Ink InkOf(const std::vector<uint32_t> &pels, LONG cx, uint32_t paper = kWhite) {
    Ink ink;
    for (size_t i = 0; i < pels.size(); i++) {
        if (pels[i] != paper) {
            LONG x = static_cast<LONG>(i % cx), y = static_cast<LONG>(i / cx);
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x + 1);
            ink.bottom = std::min(ink.bottom, y);
            ink.top = std::max(ink.top, y + 1);
            ink.pels++;
        }
    }
    return ink;
}

// Gives each test an anchor block and a message queue. The MemSpace objects are locals of the test
// bodies, so they are gone before TearDown closes the session.
class FontDraw : public ::testing::Test {
  protected:
    void SetUp() override {
        hab_ = WinInitialize(0);
        hmq_ = WinCreateMsgQueue(hab_, 0);
    }
    void TearDown() override {
        WinDestroyMsgQueue(hmq_);
        WinTerminate(hab_);
    }
    // Makes and selects a logical font in a space.
    static void Use(HPS hps, LONG lcid, const char *face, LONG extent, USHORT selection = 0) {
        // Zeroed fields leave lMatch at 0, so the font is found by its name and extent rather than
        // by a match number.
        FATTRS fa{};
        fa.usRecordLength = sizeof fa;
        fa.fsSelection = selection;
        snprintf(fa.szFacename, sizeof fa.szFacename, "%s", face);
        fa.lMaxBaselineExt = extent;
        // A failed assertion returns from this helper only; the calling test goes on.
        ASSERT_EQ(GpiCreateLogFont(hps, nullptr, lcid, &fa), FONT_MATCH);
        ASSERT_TRUE(GpiSetCharSet(hps, lcid));
    }
    // Overwrites the bits and leaves the font, colour and position of the space alone, so a test
    // can wipe the surface between two drawings.
    static void Paper(gpitest::MemSpace &m, uint32_t rgb = kWhite) {
        m.SetRgb(std::vector<uint32_t>(static_cast<size_t>(m.cx) * m.cy, rgb));
    }
    static void Text(HPS hps, LONG x, LONG y, const std::string &s) {
        POINTL at{x, y};
        ASSERT_EQ(GpiCharStringAt(hps, &at, static_cast<LONG>(s.size()), const_cast<PCH>(s.data())), GPI_OK);
    }
    HAB hab_ = NULLHANDLE;
    HMQ hmq_ = NULLHANDLE;
};

TEST_F(FontDraw, AStringInPiecesOf512BytesDrawsAsInOneCall) {
    gpitest::MemSpace m(4000, 24);
    Use(m.hps, 1, "Helv", 12);
    std::string text;
    for (int i = 0; i < 600; i++) {
        text += static_cast<char>("abcdefghijklmnopqrstuvwxyz ,.;ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"[i % 66]);
    }
    Paper(m);
    ASSERT_TRUE(GpiSetColor(m.hps, CLR_BLACK));
    Text(m.hps, 1, 6, text);
    POINTL whole{};
    ASSERT_TRUE(GpiQueryCurrentPosition(m.hps, &whole));
    std::vector<uint32_t> once = m.Rgb();
    Paper(m);
    Text(m.hps, 1, 6, text.substr(0, 512));
    // No start point is given: the last 88 of the 600 characters continue at the position the
    // first 512 left. A wrong advance would shift them and show in both the position and the pels.
    ASSERT_EQ(GpiCharString(m.hps, 88, const_cast<PCH>(text.data() + 512)), GPI_OK);
    POINTL pieces{};
    ASSERT_TRUE(GpiQueryCurrentPosition(m.hps, &pieces));
    EXPECT_EQ(pieces.x, whole.x);
    EXPECT_EQ(pieces.y, 6);
    EXPECT_EQ(m.Rgb(), once);
    POINTL box[TXTBOX_COUNT];
    ASSERT_TRUE(GpiQueryTextBox(m.hps, 600, const_cast<PCH>(text.data()), TXTBOX_COUNT, box));
    EXPECT_EQ(whole.x, 1 + box[TXTBOX_CONCAT].x) << "the position moves to the concatenation point";
    // The right edge is excluded, so a value under 4000 means that the last column is blank. Text
    // cut off at the bitmap's edge could hide a difference from the comparison above.
    EXPECT_LT(InkOf(once, m.cx).right, 4000) << "the whole string fits the bitmap";
}

TEST_F(FontDraw, FontsAndBitmapsShareTheLocalIdentifiers) {
    gpitest::MemSpace m(8, 8);
    gpitest::MemSpace pattern(8, 8);
    // The bitmap has to be out of its own space before it can take a local identifier in another;
    // it is selected back at the end.
    GpiSetBitmap(pattern.hps, NULLHANDLE);
    ASSERT_TRUE(GpiSetBitmapId(m.hps, pattern.hbm, 7));
    FATTRS fa{};
    fa.usRecordLength = sizeof fa;
    strcpy(fa.szFacename, "Helv");
    EXPECT_EQ(GpiCreateLogFont(m.hps, nullptr, 7, &fa), GPI_ERROR) << "7 holds a bitmap";
    EXPECT_EQ(GpiCreateLogFont(m.hps, nullptr, 8, &fa), FONT_MATCH);
    EXPECT_FALSE(GpiSetBitmapId(m.hps, pattern.hbm, 8)) << "8 holds a font";
    EXPECT_TRUE(GpiDeleteSetId(m.hps, 7));
    EXPECT_EQ(GpiCreateLogFont(m.hps, nullptr, 7, &fa), FONT_MATCH);
    EXPECT_TRUE(GpiDeleteSetId(m.hps, 7));
    GpiSetBitmap(pattern.hps, pattern.hbm);
}

TEST_F(FontDraw, TextUnderXorTwiceRestoresTheSurface) {
    gpitest::MemSpace m(300, 40);
    std::vector<uint32_t> background(static_cast<size_t>(m.cx) * m.cy);
    gpitest::Random random(7);
    for (uint32_t &p : background) {
        p = random.Next() & 0xFFFFFF;
    }
    m.SetRgb(background);
    ASSERT_TRUE(GpiCreateLogColorTable(m.hps, 0, LCOLF_RGB, 0, 0, nullptr));
    ASSERT_TRUE(GpiSetColor(m.hps, 0x5A3CF0));
    // Exclusive or with the same value twice cancels out: with this colour 0x123456 becomes
    // 0x4808A6 and then 0x123456 again.
    ASSERT_TRUE(GpiSetMix(m.hps, FM_XOR));
    Use(m.hps, 1, "Times New Roman", 24, FATTR_SEL_UNDERSCORE);
    Text(m.hps, 3, 10, "Xor twice, and it's gone");
    // Without this check, text that drew nothing would pass the last one too.
    EXPECT_NE(m.Rgb(), background);
    Text(m.hps, 3, 10, "Xor twice, and it's gone");
    EXPECT_EQ(m.Rgb(), background);
}

TEST_F(FontDraw, TheInkOfHgInAStrikeIsExact) {
    gpitest::MemSpace m(60, 40);
    Paper(m);
    ASSERT_TRUE(GpiSetColor(m.hps, CLR_BLACK));
    Use(m.hps, 1, "Helv", 18); // the 12-point strike, em 17
    Text(m.hps, 10, 10, "Hg");
    Ink ink = InkOf(m.Rgb(), m.cx);
    // H: a left bearing of 1, 9 pels wide and the cap height of 12 rows standing on the
    // baseline row; g: its tail 4 rows below; 64 pels in all.
    EXPECT_EQ(ink.left, 11);
    EXPECT_EQ(ink.right, 30);
    EXPECT_EQ(ink.bottom, 10 - 4);
    // Rows 10 to 21 are the 12 rows of the H, the baseline row included; with the 4 rows of the
    // tail the ink is 16 rows high.
    EXPECT_EQ(ink.top, 10 + 12);
    EXPECT_EQ(ink.pels, 64);
}

TEST_F(FontDraw, OverpaintFillsTheTextBoxInTheBackColour) {
    gpitest::MemSpace m(80, 40);
    Paper(m);
    ASSERT_TRUE(GpiCreateLogColorTable(m.hps, 0, LCOLF_RGB, 0, 0, nullptr));
    ASSERT_TRUE(GpiSetColor(m.hps, 0x000000));
    ASSERT_TRUE(GpiSetBackColor(m.hps, 0xFF0000));
    ASSERT_TRUE(GpiSetBackMix(m.hps, BM_OVERPAINT));
    Use(m.hps, 1, "WarpSans", 13);
    FONTMETRICS fm;
    ASSERT_TRUE(GpiQueryFontMetrics(m.hps, sizeof fm, &fm));
    POINTL box[TXTBOX_COUNT];
    ASSERT_TRUE(GpiQueryTextBox(m.hps, 2, const_cast<PCH>("Ab"), TXTBOX_COUNT, box));
    Text(m.hps, 5, 12, "Ab");
    std::vector<uint32_t> px = m.Rgb();
    Ink all = InkOf(px, m.cx);
    // The box starts at the text's start point, left bearing included, and ends at the
    // concatenation point.
    EXPECT_EQ(all.left, 5);
    EXPECT_EQ(all.right, 5 + box[TXTBOX_CONCAT].x);
    // The height comes from the font and not from the two letters: the full descender below the
    // baseline and the full ascender above it.
    EXPECT_EQ(all.bottom, 12 - fm.lMaxDescender);
    EXPECT_EQ(all.top, 12 + fm.lMaxAscender);
    // The area equals the count only if no pel inside the box is still white; red and black both
    // count.
    EXPECT_EQ(all.pels, (all.right - all.left) * (all.top - all.bottom)) << "the box is all painted";
    Ink glyphs = InkOf(px, m.cx, 0xFF0000);
    EXPECT_GT(glyphs.pels, all.pels) << "the red box holds black glyphs";
}

TEST_F(FontDraw, SimulatedBoldAndUnderscoreInk) {
    gpitest::MemSpace m(60, 30);
    ASSERT_TRUE(GpiSetColor(m.hps, CLR_BLACK));
    Paper(m);
    Use(m.hps, 1, "System Proportional", 14);
    Text(m.hps, 5, 8, "l");
    Ink plain = InkOf(m.Rgb(), m.cx);
    Paper(m);
    Use(m.hps, 2, "System Proportional", 14, FATTR_SEL_BOLD);
    Text(m.hps, 5, 8, "l");
    Ink bold = InkOf(m.Rgb(), m.cx);
    EXPECT_EQ(bold.right - bold.left, plain.right - plain.left + 1);
    EXPECT_EQ(bold.top, plain.top);
    Paper(m);
    Use(m.hps, 3, "System Proportional", 14, FATTR_SEL_UNDERSCORE);
    FONTMETRICS fm;
    ASSERT_TRUE(GpiQueryFontMetrics(m.hps, sizeof fm, &fm));
    Text(m.hps, 5, 8, "__");
    Text(m.hps, 5, 20, "ab");
    std::vector<uint32_t> px = m.Rgb();
    // The position counts downwards from the baseline at 20. Neither a nor b reaches below the
    // baseline, so the ink in this row is the underscore's.
    LONG row = 20 - fm.lUnderscorePosition;
    LONG width = 0;
    for (LONG x = 0; x < m.cx; x++) {
        width += px[static_cast<size_t>(row) * m.cx + x] != kWhite;
    }
    LONG widths[2];
    ASSERT_TRUE(GpiQueryWidthTable(m.hps, 'a', 2, widths));
    EXPECT_EQ(width, widths[0] + widths[1]) << "the underscore spans the text";
}

} // namespace

namespace {

TEST_F(FontDraw, WindowsChooseTheirSpacesDefaultFont) {
    // A menu window: WarpSans 9, proportional, so the menu font default is the list WarpSans 9.
    HWND menu = WinCreateWindow(HWND_DESKTOP, WC_MENU, "MenuWindow", 0, 0, 0, 10, 10, NULLHANDLE,
                                HWND_BOTTOM, 0x8005, nullptr, nullptr);
    ASSERT_NE(menu, NULLHANDLE);
    HPS hps = WinGetPS(menu);
    FONTMETRICS fm;
    ASSERT_TRUE(GpiQueryFontMetrics(hps, sizeof fm, &fm));
    EXPECT_STREQ(fm.szFacename, "WarpSans");
    // Nominal sizes are in tenths of a point, so 90 to 99 pass here; the 8-point Courier below
    // gives 80.
    EXPECT_EQ(fm.sNominalPointSize / 10, 9);
    EXPECT_FALSE(fm.fsType & FM_TYPE_FIXED);
    EXPECT_LE(fm.usWeightClass, 5);
    WinReleasePS(hps);
    // The terminal's MLE: "8.Courier" takes the 8-point Courier strike.
    HWND mle = WinCreateWindow(HWND_DESKTOP, WC_MLE, "", 0, 0, 0, 100, 50, NULLHANDLE, HWND_TOP, 1,
                               nullptr, nullptr);
    ASSERT_NE(mle, NULLHANDLE);
    // The length of 10 counts the nine characters and the closing zero. The parameter is set
    // before WinGetPS, so that the new space starts with that font.
    ASSERT_TRUE(WinSetPresParam(mle, PP_FONTNAMESIZE, 10, const_cast<char *>("8.Courier")));
    hps = WinGetPS(mle);
    ASSERT_TRUE(GpiQueryFontMetrics(hps, sizeof fm, &fm));
    EXPECT_STREQ(fm.szFacename, "Courier");
    EXPECT_EQ(fm.sNominalPointSize, 80);
    EXPECT_EQ(fm.lEmHeight, 11);
    EXPECT_FALSE(fm.fsDefn & FM_DEFN_OUTLINE);
    WinReleasePS(hps);
    // Other windows and the desktop: System Proportional.
    hps = WinGetPS(HWND_DESKTOP);
    ASSERT_TRUE(GpiQueryFontMetrics(hps, sizeof fm, &fm));
    EXPECT_STREQ(fm.szFacename, "System Proportional");
    WinReleasePS(hps);
    WinDestroyWindow(mle);
    WinDestroyWindow(menu);
}

} // namespace
