// Matching logical fonts to the catalogue: exact strikes, outlines, the closest strike, the
// default font, match numbers, styles and their simulation, the outline rule and char boxes.
#include "fontTestSupport.h"

namespace {

using fonttest::FontTest;

// One request with the font it has to produce: face to selection go into Select, and result to
// outline are checked against its return value and Metrics.
struct MatchCase {
    const char *what;
    const char *face;
    LONG extent;
    // Zero leaves the width open; the preset rows ask for both measures.
    LONG aveWidth;
    USHORT selection;
    LONG result;
    const char *gotFace;
    // In the outline rows the em equals the extent asked for (33 gives 33). A strike's em is
    // smaller than its extent: WarpSans at 13 has an em of 11.
    LONG em;
    bool outline;
};

// Each row makes a logical font, selects it and reads back what the space really uses, so both the
// return code and the chosen face are covered. An unknown face still yields a usable font,
// reported as FONT_DEFAULT instead of FONT_MATCH.
TEST_F(FontTest, LogicalFontsMatchByStrikeOutlineOrClosestStrike) {
    const MatchCase cases[] = {
        {"an exact Helv strike", "Helv", 16, 0, 0, FONT_MATCH, "Helv", 14, false},
        {"Tms Rmn between two strikes takes the first closest", "Tms Rmn", 16, 0, 0, FONT_MATCH,
         "Tms Rmn", 14, false},
        {"Helvetica has only its outline", "Helvetica", 33, 0, 0, FONT_MATCH, "Helvetica", 33, true},
        {"Courier with no strike of that extent", "Courier", 16, 0, 0, FONT_MATCH, "Courier", 16, true},
        {"an unknown face gives the default", "No Such Face", 16, 0, 0, FONT_DEFAULT,
         "System Proportional", 17, false},
        {"preset 1", "System Monospaced", 20, 9, 0, FONT_MATCH, "System Monospaced", 17, false},
        {"preset 2", "System Proportional", 20, 8, 0, FONT_MATCH, "System Proportional", 17, false},
        {"preset 3: no strike of both measures", "WarpSans", 16, 6, 0, FONT_MATCH, "WarpSans", 16, true},
        {"preset 4", "WarpSans Bold", 16, 7, 0, FONT_MATCH, "WarpSans Bold", 16, true},
        {"WarpSans 9 as the toolkit asks", "WarpSans", 13, 0, 0, FONT_MATCH, "WarpSans", 11, false},
        {"WarpSans 8 has no exact strike", "WarpSans", 11, 0, 0, FONT_MATCH, "WarpSans", 11, true},
        {"bold takes the family's bold face", "Helv", 18, 0, FATTR_SEL_BOLD, FONT_MATCH, "Helv Bold",
         17, false},
        {"bold italic likewise", "Tms Rmn", 20, 0, FATTR_SEL_BOLD | FATTR_SEL_ITALIC, FONT_MATCH,
         "Tms Rmn Bold Italic", 20, false},
    };
    LONG lcid = 1;
    for (const MatchCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Select(lcid, c.face, c.extent, c.aveWidth, c.selection), c.result);
        FONTMETRICS fm = Metrics();
        EXPECT_STREQ(fm.szFacename, c.gotFace);
        EXPECT_EQ(fm.lEmHeight, c.em);
        EXPECT_EQ((fm.fsDefn & FM_DEFN_OUTLINE) != 0, c.outline);
        // The extent is compared only where an exact strike is expected: WarpSans 13, Helv Bold 18
        // and Tms Rmn Bold Italic 20. Rows with a width are left out, and so are those at 16,
        // because Tms Rmn settles there for a strike of another extent.
        if (!c.outline && c.result == FONT_MATCH && c.aveWidth == 0 && c.extent != 16) {
            EXPECT_EQ(fm.lMaxBaselineExt, c.extent);
        }
        // Every row needs an id of its own, since creating a font under an id in use fails.
        lcid++;
    }
}

// The face and extent passed with the match number contradict it on purpose: Courier at 30 is
// asked for and the fourth Helv Bold strike must come back.
TEST_F(FontTest, AMatchNumberPicksItsFontWhateverTheFace) {
    std::vector<FONTMETRICS> helvBold = Fonts("Helv Bold");
    ASSERT_EQ(helvBold.size(), 6u);
    EXPECT_EQ(Select(1, "Courier", 30, 0, 0, 0, helvBold[3].lMatch), FONT_MATCH);
    FONTMETRICS fm = Metrics();
    EXPECT_STREQ(fm.szFacename, "Helv Bold");
    EXPECT_EQ(fm.lMaxBaselineExt, helvBold[3].lMaxBaselineExt);
    EXPECT_EQ(fm.lMatch, helvBold[3].lMatch);
}

// Metrics and Width read the font selected last, so the plain values have to be taken before the
// bold font is made. The face name stays that of the plain font; only the style, weight and widths
// show the simulation.
TEST_F(FontTest, BoldOrItalicWithoutSuchAFaceIsSimulated) {
    ASSERT_EQ(Select(1, "System Proportional", 14), FONT_MATCH);
    FONTMETRICS plain = Metrics();
    LONG plainWidth = Width("Simulated");
    ASSERT_EQ(Select(2, "System Proportional", 14, 0, FATTR_SEL_BOLD), FONT_MATCH);
    FONTMETRICS bold = Metrics();
    EXPECT_STREQ(bold.szFacename, "System Proportional");
    EXPECT_EQ(bold.usWeightClass, 7);
    EXPECT_EQ(bold.lAveCharWidth, plain.lAveCharWidth + 1);
    // "Simulated" has nine characters, hence plainWidth + 9, in step with the average width
    // growing by one.
    EXPECT_EQ(Width("Simulated"), plainWidth + 9) << "one pel more per character";
    ASSERT_EQ(Select(3, "System Proportional", 14, 0, FATTR_SEL_ITALIC | FATTR_SEL_UNDERSCORE), FONT_MATCH);
    FONTMETRICS italic = Metrics();
    // Masking both bits and comparing with both makes the check fail if either one is missing.
    EXPECT_EQ(italic.fsSelection & (FM_SEL_ITALIC | FM_SEL_UNDERSCORE), FM_SEL_ITALIC | FM_SEL_UNDERSCORE);
    EXPECT_EQ(Width("Simulated"), plainWidth) << "a sheared glyph keeps its advance";
}

// Two sets of measures meet here. With no char box the metrics report the em asked for, but the
// ascender, descender and increment of the listed font, while text boxes are already at the real
// size. Setting a box brings the metrics to that size as well.
TEST_F(FontTest, AnOutlineWithoutBoxReportsItsEmButReferenceMeasures) {
    ASSERT_EQ(Select(1, "Helvetica", 40), FONT_MATCH);
    FONTMETRICS fm = Metrics();
    std::vector<FONTMETRICS> listed = Fonts("Helvetica");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(fm.lEmHeight, 40);
    EXPECT_EQ(fm.lMaxAscender, listed[0].lMaxAscender) << "at the 12-point reference";
    EXPECT_EQ(fm.lMaxDescender, listed[0].lMaxDescender);
    EXPECT_EQ(fm.lMaxCharInc, listed[0].lMaxCharInc);
    // The toolkit keeps the size in tenths of a point on the 100-dpi screen and scales by
    // size / 120; that lands within a pel of the ascender at the size asked for.
    LONG size = 290; // 40 pels
    std::vector<POINTL> box = Box("Hg");
    LONG realAscender = box[TXTBOX_TOPLEFT].y;
    // Multiplying before dividing keeps the fraction: 290 / 120 alone would truncate to 2 instead
    // of about 2.42. The tolerance of one pel covers the rounding of the reference ascender.
    EXPECT_LE(std::labs(fm.lMaxAscender * size / 120 - realAscender), 1);
    SIZEF charBox{MAKEFIXED(40, 0), MAKEFIXED(40, 0)};
    ASSERT_TRUE(GpiSetCharBox(hps_, &charBox));
    FONTMETRICS boxed = Metrics();
    EXPECT_EQ(boxed.lEmHeight, 40);
    EXPECT_EQ(boxed.lMaxAscender, realAscender) << "a box gives the measures at its size";
    // The variable box still holds the points taken before the char box was set, so equal ends
    // mean that the box left the advance unchanged.
    EXPECT_EQ(Box("Hg")[TXTBOX_CONCAT].x, box[TXTBOX_CONCAT].x) << "widths were at 40 pels already";
}

// Follows the steps of a program that wants a size with no strike: force the outline, turn points
// into pels, convert those to page units and set them as the char box. Courier does have strikes,
// so extent 0 relies on FATTR_FONTUSE_OUTLINE to get the outline.
TEST_F(FontTest, CourierAtElevenPointsThroughItsOutlineAndACharBox) {
    ASSERT_EQ(Select(1, "Courier", 0, 0, 0, FATTR_FONTUSE_OUTLINE), FONT_MATCH);
    EXPECT_TRUE(Metrics().fsDefn & FM_DEFN_OUTLINE);
    // 11 points at 100 pels an inch, the toolkit's (size x res + 361.409) / 722.818: 15 pels.
    LONG pels = (110 * 100 * 1000 + 361409) / 722818;
    // The sum is 11361409 / 722818, about 15.7, cut to 15. The added 361409 is half the divisor,
    // so the division rounds to the nearest pel.
    ASSERT_EQ(pels, 15);
    POINTL corners[2] = {{0, 0}, {pels, pels}};
    ASSERT_TRUE(GpiConvert(hps_, CVTC_DEVICE, CVTC_PAGE, 2, corners));
    // GpiConvert overwrites the corners in place. Taking their difference gives a size, so an
    // offset between device and page origin cancels out.
    SIZEF charBox{MAKEFIXED(corners[1].x - corners[0].x, 0), MAKEFIXED(corners[1].y - corners[0].y, 0)};
    ASSERT_TRUE(GpiSetCharBox(hps_, &charBox));
    FONTMETRICS fm = Metrics();
    EXPECT_EQ(fm.lEmHeight, 15);
    EXPECT_TRUE(fm.fsType & FM_TYPE_FIXED);
    LONG widths[3];
    ASSERT_TRUE(GpiQueryWidthTable(hps_, 'a', 3, widths));
    EXPECT_EQ(widths[0], 9) << "0.6 em, hinted";
    // The table was asked for three codes from 'a', so this compares 'a' with 'c', as a
    // fixed-pitch font requires.
    EXPECT_EQ(widths[0], widths[2]);
    EXPECT_EQ(Width("0123456789"), 10 * widths[0]);
    SIZEF got{};
    ASSERT_TRUE(GpiQueryCharBox(hps_, &got));
    EXPECT_EQ(got.cy, MAKEFIXED(15, 0));
}

// Follows one id through its life: created, refused as a duplicate, selected, protected while
// current, then deleted. The order matters, because each refusal is meant to have a single cause.
TEST_F(FontTest, SetIdsAndCharSets) {
    FATTRS fa{};
    fa.usRecordLength = 56;
    strcpy(fa.szFacename, "Helv");
    fa.lMaxBaselineExt = 12;
    EXPECT_EQ(GpiCreateLogFont(hps_, nullptr, 5, &fa), FONT_MATCH) << "the 32-bit record length";
    EXPECT_EQ(GpiCreateLogFont(hps_, nullptr, 5, &fa), GPI_ERROR) << "id in use";
    EXPECT_EQ(GpiCreateLogFont(hps_, nullptr, 0, &fa), GPI_ERROR);
    EXPECT_EQ(GpiCreateLogFont(hps_, nullptr, 255, &fa), GPI_ERROR);
    fa.usRecordLength = 55;
    // Id 6 has not been used, so only the length of 55 can cause the refusal. The failed call must
    // not leave the id behind, which the next check confirms.
    EXPECT_EQ(GpiCreateLogFont(hps_, nullptr, 6, &fa), GPI_ERROR) << "a bad record length";
    EXPECT_FALSE(GpiSetCharSet(hps_, 6)) << "no such id";
    ASSERT_TRUE(GpiSetCharSet(hps_, 5));
    EXPECT_EQ(GpiQueryCharSet(hps_), 5);
    EXPECT_FALSE(GpiDeleteSetId(hps_, 5)) << "the current set stays";
    // The default set has to be current again before id 5 can be deleted.
    ASSERT_TRUE(GpiSetCharSet(hps_, LCID_DEFAULT));
    EXPECT_TRUE(GpiDeleteSetId(hps_, 5));
    EXPECT_FALSE(GpiSetCharSet(hps_, 5)) << "deleted";
    EXPECT_EQ(GpiCreateLogFont(hps_, nullptr, 5, &fa), GPI_ERROR) << "still a bad record length";
    // Each WinGetPS gives a space with default attributes.
    HPS other = WinGetPS(HWND_DESKTOP);
    EXPECT_FALSE(GpiSetCharSet(other, 5));
    EXPECT_STREQ(Metrics().szFacename, "System Proportional");
    WinReleasePS(other);
}

} // namespace

namespace {

// Measures once, uses many other sizes, then returns to the first box and expects the same width,
// so a size that was dropped has to be rebuilt identically.
TEST_F(FontTest, ManyCharBoxSizesKeepMeasuringTheSame) {
    ASSERT_EQ(Select(1, "Helvetica", 0), FONT_MATCH);
    SIZEF box{MAKEFIXED(21, 0), MAKEFIXED(21, 0)};
    ASSERT_TRUE(GpiSetCharBox(hps_, &box));
    LONG first = Width("Measured again after many sizes");
    // The 320 values give 320 different boxes, 5 to 44 wide and 12 to 20 high; 300 gives 25 by 12.
    // None is 21 by 21, so the loop never touches the first size again.
    for (int size = 300; size < 620; size++) { // more sizes than the host keeps
        SIZEF other{MAKEFIXED(size % 40 + 5, 0), MAKEFIXED(size / 40 + 5, 0)};
        ASSERT_TRUE(GpiSetCharBox(hps_, &other));
        EXPECT_GT(Width("x"), 0);
    }
    ASSERT_TRUE(GpiSetCharBox(hps_, &box));
    EXPECT_EQ(Width("Measured again after many sizes"), first);
    // The negative height also checks that the reported em comes out positive.
    SIZEF huge{MAKEFIXED(30000, 0), -MAKEFIXED(30000, 0)};
    ASSERT_TRUE(GpiSetCharBox(hps_, &huge));
    EXPECT_EQ(Metrics().lEmHeight, 1000) << "kept to a size that can be rendered";
    // Measures no font has are kept in range too.
    EXPECT_EQ(Select(2, "Helv", LONG(1) << 62, LONG(1) << 62), FONT_MATCH);
    EXPECT_EQ(Metrics().lMaxBaselineExt, 35) << "the largest strike is the closest";
    EXPECT_EQ(Select(3, "Times New Roman", LONG(1) << 40), FONT_MATCH);
    EXPECT_EQ(Metrics().lEmHeight, 1000);
}

} // namespace

namespace {

// The toolkit's choice among the public fonts of a face: for each bitmap font the distance
// |nominal size - 10 x extent| for a points.face name, else 10 x |its extent - the extent|;
// an exact bitmap font, else one closer than 2, else the outline when there is one, else the
// closest bitmap font. Returns the index in the list, -1 for the outline.
int ToolkitChoice(const std::vector<FONTMETRICS> &fonts, LONG extent, bool pointsName) {
    // A negative index means no bitmap font seen yet, so the first one is taken at any distance
    // and the initial bestDistance is never compared.
    int best = -1;
    long bestDistance = 0;
    bool outline = false;
    for (size_t i = 0; i < fonts.size(); i++) {
        if (fonts[i].fsDefn & FM_DEFN_OUTLINE) {
            outline = true;
            // Outlines are only noted and take no part in the distances.
            continue;
        }
        // Nominal sizes are in tenths of a point, hence the factor 10. For 11.Tms Rmn the extent
        // is 15, and the 14-point strike is |140 - 150| = 10 away.
        long d = pointsName ? std::labs(fonts[i].sNominalPointSize - 10 * extent)
                            : std::labs(10 * fonts[i].lMaxBaselineExt - 10 * extent);
        // The strict comparison keeps the earlier font on a tie: at extent 17, strikes of 16 and
        // 18 are both 10 away and the first listed wins.
        if (best < 0 || d < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = d;
        }
    }
    // Distances between extents are multiples of 10, so below 2 means an equal extent there; a
    // points name also accepts a nominal size one tenth off.
    if (best >= 0 && bestDistance < 2) {
        return best;
    }
    // An empty list gives -1 too, the same value as the outline.
    return outline ? -1 : best;
}

// Runs ToolkitChoice over the real public list and makes no logical font, so it pins the strikes
// and sizes that the toolkit's own selection depends on.
TEST_F(FontTest, TheToolkitsRequestsTakeThesePaths) {
    // Pels of a point size on the 1024 x 768 screen at 3937 pels a metre (260 x 195 mm).
    auto pels = [](int points, int px, int mm) { return static_cast<LONG>(points * 25.4 / 72 * px / mm + 0.5); };
    struct Request {
        const char *what;
        const char *face;
        // In pels even for a points.face name. WarpSans 9 gives 12.505 + 0.5, cut to 13.
        LONG extent;
        bool pointsName;
        LONG nominal; // of the strike chosen; 0 for the outline
    } requests[] = {
        {"WarpSans 9 normal", "WarpSans", pels(9, 1024, 260), false, 90},
        {"WarpSans 10", "WarpSans", pels(10, 1024, 260), false, 100},
        {"WarpSans 12", "WarpSans", pels(12, 1024, 260), false, 120},
        {"WarpSans 8 has no exact strike", "WarpSans", pels(8, 1024, 260), false, 0},
        {"System Proportional 10", "System Proportional", pels(10, 1024, 260), false, 100},
        {"Helv 12 (17 pels): the first closest strike, 10 points", "Helv", pels(12, 1024, 260), false, 100},
        {"11.Tms Rmn: the closest strike", "Tms Rmn", pels(11, 768, 195), true, 140},
        {"11.Courier: the outline", "Courier", pels(11, 768, 195), true, 0},
        {"Helvetica 11: the outline", "Helvetica", pels(11, 1024, 260), false, 0},
    };
    for (const Request &r : requests) {
        SCOPED_TRACE(r.what);
        std::vector<FONTMETRICS> fonts = Fonts(r.face);
        int choice = ToolkitChoice(fonts, r.extent, r.pointsName);
        if (r.nominal == 0) {
            EXPECT_EQ(choice, -1);
        } else {
            // Has to stop the test on failure, because -1 cast to size_t would index far outside
            // the list.
            ASSERT_GE(choice, 0);
            EXPECT_EQ(fonts[static_cast<size_t>(choice)].sNominalPointSize, r.nominal);
        }
    }
}

} // namespace
