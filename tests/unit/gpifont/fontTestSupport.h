// Test helpers of the font calls: a PM thread with a presentation space, logical fonts made
// from a face and size, and one line of text per public font for the committed listing.
#ifndef GPI_FONT_TEST_SUPPORT_H
#define GPI_FONT_TEST_SUPPORT_H

#include <os2gpi.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace fonttest {

class FontTest : public ::testing::Test {
  protected:
    void SetUp() override {
        hab_ = WinInitialize(0);
        ASSERT_NE(hab_, NULLHANDLE);
        hmq_ = WinCreateMsgQueue(hab_, 0);
        hps_ = WinGetPS(HWND_DESKTOP);
        ASSERT_NE(hps_, NULLHANDLE);
    }
    void TearDown() override {
        WinReleasePS(hps_);
        WinDestroyMsgQueue(hmq_);
        WinTerminate(hab_);
    }

    // Makes and selects logical font lcid; the GpiCreateLogFont result.
    LONG Select(LONG lcid, const char *face, LONG extent, LONG aveWidth = 0, USHORT selection = 0,
                USHORT fontUse = 0, LONG match = 0) {
        FATTRS fa{};
        fa.usRecordLength = sizeof fa;
        fa.fsSelection = selection;
        fa.lMatch = match;
        snprintf(fa.szFacename, sizeof fa.szFacename, "%s", face);
        fa.lMaxBaselineExt = extent;
        fa.lAveCharWidth = aveWidth;
        fa.fsFontUse = fontUse;
        LONG result = GpiCreateLogFont(hps_, nullptr, lcid, &fa);
        if (result != GPI_ERROR) {
            EXPECT_TRUE(GpiSetCharSet(hps_, lcid));
        }
        return result;
    }

    FONTMETRICS Metrics() {
        FONTMETRICS fm{};
        EXPECT_TRUE(GpiQueryFontMetrics(hps_, sizeof fm, &fm));
        return fm;
    }

    // The text box of a string: five points, the concatenation point last.
    std::vector<POINTL> Box(const std::string &text) {
        std::vector<POINTL> box(TXTBOX_COUNT);
        EXPECT_TRUE(GpiQueryTextBox(hps_, static_cast<LONG>(text.size()), const_cast<PCH>(text.data()),
                                    TXTBOX_COUNT, box.data()));
        return box;
    }

    LONG Width(const std::string &text) { return Box(text)[TXTBOX_CONCAT].x; }

    std::vector<FONTMETRICS> Fonts(const char *face) {
        LONG n = 0;
        LONG all = GpiQueryFonts(hps_, QF_PUBLIC, face, &n, sizeof(FONTMETRICS), nullptr);
        std::vector<FONTMETRICS> fonts(static_cast<size_t>(all));
        n = all;
        EXPECT_EQ(GpiQueryFonts(hps_, QF_PUBLIC, face, &n, sizeof(FONTMETRICS), fonts.data()), 0);
        EXPECT_EQ(n, all);
        return fonts;
    }

    HAB hab_ = NULLHANDLE;
    HMQ hmq_ = NULLHANDLE;
    HPS hps_ = NULLHANDLE;
};

inline std::string Describe(const FONTMETRICS &f) {
    char line[256];
    snprintf(line, sizeof line, "%s|%s|em %ld|ext %ld|ave %ld|nominal %d|outline %d|res %d,%d|weight %d|fixed %d",
             f.szFacename, f.szFamilyname, f.lEmHeight, f.lMaxBaselineExt, f.lAveCharWidth,
             f.sNominalPointSize, f.fsDefn & FM_DEFN_OUTLINE, f.sXDeviceRes, f.sYDeviceRes,
             f.usWeightClass, f.fsType & FM_TYPE_FIXED);
    return line;
}

} // namespace fonttest

#endif
