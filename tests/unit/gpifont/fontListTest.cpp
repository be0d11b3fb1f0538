// The public font list against the committed listing, its face filter and counts, and the
// default fonts of presentation spaces.
#include "fontTestSupport.h"

#include <fstream>

namespace {

using fonttest::FontTest;

TEST_F(FontTest, PublicFontsAreExactlyTheCommittedListing) {
    std::ifstream in(GPIFONT_DIR "/publicFonts.txt");
    ASSERT_TRUE(in) << "the committed listing";
    std::vector<std::string> expected;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '#') {
            expected.push_back(line);
        }
    }
    std::vector<FONTMETRICS> fonts = Fonts(nullptr);
    // A test that publishes a face of its own (run in the same process) adds it at the end.
    while (fonts.size() > expected.size() && (fonts.back().fsType & FM_TYPE_FACETRUNC)) {
        fonts.pop_back();
    }
    ASSERT_EQ(fonts.size(), expected.size());
    for (size_t i = 0; i < fonts.size(); i++) {
        EXPECT_EQ(fonttest::Describe(fonts[i]), expected[i]) << "font " << i;
        EXPECT_EQ(fonts[i].lMatch, static_cast<LONG>(i + 1)) << "match numbers are unique";
        EXPECT_EQ(fonts[i].lMaxAscender + fonts[i].lMaxDescender, fonts[i].lMaxBaselineExt);
    }
}

TEST_F(FontTest, QueryFontsFiltersByFaceAndCountsWhatIsLeft) {
    EXPECT_EQ(Fonts("Helv Bold").size(), 6u);
    EXPECT_EQ(Fonts("helv bold").size(), 6u) << "face names compare without case";
    EXPECT_EQ(Fonts("Helvetica").size(), 1u);
    EXPECT_TRUE(Fonts("Arial").empty()) << "nothing outside the catalogue";
    FONTMETRICS two[2];
    LONG n = 2;
    EXPECT_EQ(GpiQueryFonts(hps_, QF_PUBLIC, "Courier", &n, sizeof(FONTMETRICS), two), 5);
    EXPECT_EQ(n, 2);
    EXPECT_STREQ(two[1].szFacename, "Courier");
    EXPECT_EQ(two[1].sNominalPointSize, 100);
    // A short record length stores only the leading bytes of each record, one after another.
    char families[3][FACESIZE];
    n = 3;
    EXPECT_EQ(GpiQueryFonts(hps_, QF_PUBLIC, "Tms Rmn Italic", &n, FACESIZE,
                            reinterpret_cast<PFONTMETRICS>(families)),
              3);
    EXPECT_STREQ(families[2], "Tms Rmn") << "a record starts with the family name";
    n = -1;
    EXPECT_EQ(GpiQueryFonts(hps_, QF_PUBLIC, nullptr, &n, sizeof(FONTMETRICS), nullptr), GPI_ALTERROR);
}

TEST_F(FontTest, ASpaceStartsWithSystemProportionalAtThePresetSize) {
    FONTMETRICS fm = Metrics();
    EXPECT_STREQ(fm.szFacename, "System Proportional");
    EXPECT_EQ(fm.lMaxBaselineExt, 20);
    EXPECT_EQ(fm.lAveCharWidth, 11);
    EXPECT_EQ(fm.lEmHeight, 17);
    EXPECT_FALSE(fm.fsType & FM_TYPE_FIXED);
    EXPECT_EQ(GpiQueryCharSet(hps_), LCID_DEFAULT);
    EXPECT_FALSE(GpiQueryFontMetrics(0x4444, sizeof fm, &fm)) << "not a presentation space";
}

} // namespace
