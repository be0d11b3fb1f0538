// Measuring text: width tables against text boxes, the five text-box points and alignment,
// code pages with UTF-8 and cp850 including bad sequences, and symbol fonts' own codes.
#include "fontTestSupport.h"

#include <numeric>

namespace {

using fonttest::FontTest;

// Asks for one byte at a time, so the sum is built without the text-box path it is compared with.
// The unsigned loop variable keeps bytes from 0x80 up positive as table indexes.
LONG SumOfWidths(HPS hps, const std::string &bytes) {
    LONG sum = 0;
    for (unsigned char b : bytes) {
        LONG w = 0;
        EXPECT_TRUE(GpiQueryWidthTable(hps, b, 1, &w));
        sum += w;
    }
    return sum;
}

// Covers strikes, outlines and styled fonts, since both ways of measuring must agree for each of
// them.
TEST_F(FontTest, WidthTableSumsEqualTheConcatenationPoint) {
    const std::string text = "The quick brown fox, 1234567890 (jumps) over; the lazy dog!";
    struct Font {
        const char *face;
        LONG extent;
        USHORT selection;
    } fonts[] = {{"WarpSans", 13, 0}, {"Helv", 16, 0}, {"Tms Rmn", 20, FATTR_SEL_ITALIC},
                 {"System Monospaced", 17, FATTR_SEL_BOLD}, {"Times New Roman", 25, 0},
                 {"Courier", 14, 0}};
    LONG lcid = 1;
    for (const Font &f : fonts) {
        SCOPED_TRACE(f.face);
        ASSERT_EQ(Select(lcid++, f.face, f.extent, 0, f.selection), FONT_MATCH);
        EXPECT_EQ(SumOfWidths(hps_, text), Width(text));
        EXPECT_GT(Width(text), 0);
    }
}

// Points are relative to the position the text is drawn at. By default the box runs from 0 to w
// and from -descender to +ascender; right and top alignment move it to start at -w and to have its
// top at 0.
TEST_F(FontTest, TextBoxPointsFollowTheAlignment) {
    ASSERT_EQ(Select(1, "Helv", 16), FONT_MATCH);
    FONTMETRICS fm = Metrics();
    std::vector<POINTL> box = Box("Hello");
    LONG w = box[TXTBOX_CONCAT].x;
    EXPECT_EQ(box[TXTBOX_TOPLEFT].x, 0);
    EXPECT_EQ(box[TXTBOX_TOPLEFT].y, fm.lMaxAscender);
    EXPECT_EQ(box[TXTBOX_BOTTOMLEFT].y, -fm.lMaxDescender);
    EXPECT_EQ(box[TXTBOX_TOPRIGHT].x, w);
    EXPECT_EQ(box[TXTBOX_BOTTOMRIGHT].x, w);
    EXPECT_EQ(box[TXTBOX_CONCAT].y, 0);
    ASSERT_TRUE(GpiSetTextAlignment(hps_, TA_RIGHT, TA_TOP));
    std::vector<POINTL> right = Box("Hello");
    EXPECT_EQ(right[TXTBOX_BOTTOMLEFT].x, -w);
    EXPECT_EQ(right[TXTBOX_TOPLEFT].y, 0);
    LONG h = 0, v = 0;
    ASSERT_TRUE(GpiQueryTextAlignment(hps_, &h, &v));
    EXPECT_EQ(h, TA_RIGHT);
    EXPECT_FALSE(GpiSetTextAlignment(hps_, 9, TA_TOP));
    EXPECT_TRUE(GpiSetCharMode(hps_, CM_MODE2));
    EXPECT_EQ(GpiQueryCharMode(hps_), CM_MODE2);
    EXPECT_FALSE(GpiSetCharMode(hps_, 7));
    std::vector<POINTL> empty = Box("");
    EXPECT_EQ(empty[TXTBOX_CONCAT].x, 0);
    // Room for two points only: a count of 2 must fill no more than these, and a count of 6 must
    // be refused before anything is written past them.
    POINTL two[2];
    EXPECT_TRUE(GpiQueryTextBox(hps_, 2, const_cast<PCH>("Hi"), 2, two)) << "fewer points";
    EXPECT_FALSE(GpiQueryTextBox(hps_, 2, const_cast<PCH>("Hi"), 6, two));
    EXPECT_FALSE(GpiQueryTextBox(hps_, -1, const_cast<PCH>("Hi"), 2, two));
}

// Uses widths to see which character a byte became. Undecodable input measures as the question
// mark, so that width is taken first and must differ from e acute for the comparisons to mean
// anything.
TEST_F(FontTest, BytesDecodeInTheCodePageOfTheSpace) {
    ASSERT_EQ(Select(1, "WarpSans", 13), FONT_MATCH);
    ASSERT_TRUE(GpiSetCp(hps_, 1208));
    EXPECT_EQ(GpiQueryCp(hps_), 1208);
    LONG eAcute = Width("\xC3\xA9");
    LONG euro = Width("\xE2\x82\xAC");
    LONG question = Width("?");
    EXPECT_NE(eAcute, question);
    struct Bad {
        const char *what;
        std::string bytes;
        // How many default characters the bytes turn into. A sequence cut short counts once
        // however many bytes it has, while in an invalid form each byte counts: C0 AF gives 2 and
        // F4 90 80 80 gives 4.
        int defaults;
    } bad[] = {
        {"a lone lead byte", "\xC3", 1},
        {"a cut three-byte sequence", "\xE2\x82", 1},
        {"a stray continuation byte", "\x80", 1},
        {"an overlong form", "\xC0\xAF", 2},
        {"a surrogate", "\xED\xA0\x80", 3},
        {"past the last character", "\xF4\x90\x80\x80", 4},
        {"a cut sequence before good text", "\xE2\x82" "A", 1},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.what);
        // Only the last row ends in good text. It must measure as one question mark plus "A", so
        // the broken sequence does not swallow the letter after it.
        std::string tail = b.bytes.back() == 'A' ? "A" : "";
        EXPECT_EQ(Width(b.bytes), b.defaults * question + (tail.empty() ? 0 : Width("A")));
    }
    ASSERT_TRUE(GpiSetCp(hps_, 850));
    EXPECT_EQ(Width("\x82"), eAcute) << "cp850 0x82 is e acute";
    LONG w = 0;
    ASSERT_TRUE(GpiQueryWidthTable(hps_, 0x82, 1, &w));
    EXPECT_EQ(w, eAcute);
    ASSERT_TRUE(GpiSetCp(hps_, 1252));
    EXPECT_EQ(Width("\x80"), euro) << "cp1252 0x80 is the euro sign";
    EXPECT_EQ(Width("\x81"), question) << "a byte cp1252 leaves undefined";
    EXPECT_FALSE(GpiSetCp(hps_, 1234)) << "a code page the host does not know";
    // A refused code page leaves the previous one in force.
    EXPECT_EQ(GpiQueryCp(hps_), 1252);
    // Codes 200 to 299 run past 255. The call has to fail as a whole, as w holds a single width.
    EXPECT_FALSE(GpiQueryWidthTable(hps_, 200, 100, &w)) << "past the code page";
    // A logical font made for a code page decodes in it whatever the space's.
    FATTRS fa{};
    fa.usRecordLength = sizeof fa;
    strcpy(fa.szFacename, "WarpSans");
    fa.lMaxBaselineExt = 13;
    // The space is still in 1252, where 0x82 is a different character, so getting e acute shows
    // that the font's own page wins. Select leaves this field 0, and its fonts follow the space.
    fa.usCodePage = 850;
    ASSERT_EQ(GpiCreateLogFont(hps_, nullptr, 2, &fa), FONT_MATCH);
    ASSERT_TRUE(GpiSetCharSet(hps_, 2));
    EXPECT_EQ(Width("\x82"), eAcute);
}

// 0xE1 alone would be a cut three-byte sequence in UTF-8. The space is set to 1208 to show that a
// symbol font ignores it, for text and width table alike.
TEST_F(FontTest, SymbolFontsTakeTheirOwnCodes) {
    ASSERT_EQ(Select(1, "Symbol", 17), FONT_MATCH);
    ASSERT_TRUE(GpiSetCp(hps_, 1208));
    EXPECT_EQ(Metrics().usCodePage, 65400);
    LONG w1 = Width("\xE1");
    LONG w2 = 0;
    ASSERT_TRUE(GpiQueryWidthTable(hps_, 0xE1, 1, &w2));
    EXPECT_EQ(w1, w2) << "a byte is a glyph, not part of a UTF-8 sequence";
    EXPECT_GT(w1, 0);
}

TEST_F(FontTest, WidthsAreCachedAndStable) {
    ASSERT_EQ(Select(1, "Helv", 20), FONT_MATCH);
    std::vector<LONG> first(256), second(256);
    ASSERT_TRUE(GpiQueryWidthTable(hps_, 0, 256, first.data()));
    ASSERT_TRUE(GpiQueryWidthTable(hps_, 0, 256, second.data()));
    EXPECT_EQ(first, second);
    // Guards against two equal but meaningless tables: in a proportional face 'i' must be narrower
    // than 'W'.
    EXPECT_EQ(first['i'] < first['W'], true);
}

} // namespace
