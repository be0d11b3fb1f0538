// Tests of what the multi-line edit control shows: its text in the window's font, the
// selection in highlight colours, the caret, scrolling to the cursor, and selecting with the
// mouse.
#include "pmTestSupport.h"

#include <os2gpi.h>
#include <os2gpitest.h>
#include <os2pmmle.h>
#include <os2pmmsgbox.h>
#include <os2pmtest.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

using pmtest::PmThread;

// The frame and the edit control share this size, and the control sits at 0,0 in the frame, so it
// fills the frame completely.
constexpr LONG kCx = 240, kCy = 120;

// Holds an edit control with a known font and the measures of that font, from which the tests work
// out where a line or a letter lies instead of relying on fixed pixel positions.
class PmMlePaint : public testing::Test {
  protected:
    void SetUp() override {
        top_ = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "", WS_VISIBLE, 100, 100, kCx, kCy, NULLHANDLE, HWND_TOP,
                               1, nullptr, nullptr);
        mle_ = WinCreateWindow(top_, WC_MLE, "", WS_VISIBLE, 0, 0, kCx, kCy, top_, HWND_TOP, 2, nullptr,
                               nullptr);
        const char font[] = "8.Courier";
        // The size includes the terminator. The font has to be set before the metrics are read, or
        // line_ and char_ would describe another font than the one the text is drawn in.
        WinSetPresParam(mle_, PP_FONTNAMESIZE, sizeof font, const_cast<char *>(font));
        HPS hps = WinGetPS(mle_);
        FONTMETRICS fm;
        ASSERT_TRUE(GpiQueryFontMetrics(hps, sizeof fm, &fm));
        WinReleasePS(hps);
        line_ = fm.lMaxBaselineExt;
        char_ = fm.lAveCharWidth;
        ASSERT_GT(line_, 0);
    }
    void TearDown() override {
        // A test that stops while the mouse button is down would otherwise hand its capture to the
        // next one.
        WinSetCapture(HWND_DESKTOP, NULLHANDLE);
        WinDestroyWindow(top_);
    }
    // Inserts at the cursor and then pumps, so that the resulting paint is done before a test
    // reads pixels.
    void Insert(const char *text) {
        WinSendMsg(mle_, MLM_INSERT, MPFROMP(text), MPVOID);
        HostPmPumpUntilIdle();
    }
    // The colours of a text line (0: the top one) of the control.
    std::set<ULONG> LineColours(LONG line, LONG x0 = 0, LONG x1 = kCx) {
        RECTL r{x0, kCy - (line + 1) * line_, x1, kCy - line * line_};
        std::vector<ULONG> px(static_cast<size_t>((r.xRight - r.xLeft) * (r.yTop - r.yBottom)));
        // The call returns the number of pixels read, so a shortfall shows up here and not as a
        // strange set of colours.
        EXPECT_EQ(HostPmReadPixels(mle_, &r, px.data()), static_cast<LONG>(px.size()));
        return std::set<ULONG>(px.begin(), px.end());
    }
    // Keeps the low 24 bits, the red, green and blue parts, to compare with the pixels read.
    ULONG Sys(LONG clr) { return static_cast<ULONG>(WinQuerySysColor(HWND_DESKTOP, clr, 0)) & 0xFFFFFF; }
    IPT Cursor() { return static_cast<IPT>(LONGFROMMR(WinSendMsg(mle_, MLM_QUERYSEL, MPFROMSHORT(MLFQS_CURSORSEL), MPVOID))); }
    IPT Anchor() { return static_cast<IPT>(LONGFROMMR(WinSendMsg(mle_, MLM_QUERYSEL, MPFROMSHORT(MLFQS_ANCHORSEL), MPVOID))); }
    PmThread pm_;
    HWND top_ = NULLHANDLE, mle_ = NULLHANDLE;
    LONG line_ = 0, char_ = 0;
};

TEST_F(PmMlePaint, LinesShowInTheWindowFontWithSelectionAndCaret) {
    Insert("Hello\n\tworld\n");
    std::set<ULONG> first = LineColours(0), second = LineColours(1), third = LineColours(2, 20);
    ULONG field = Sys(SYSCLR_ENTRYFIELD), text = Sys(SYSCLR_WINDOWTEXT);
    EXPECT_TRUE(first.count(field) && first.count(text)) << "the first line has its letters";
    EXPECT_TRUE(second.count(text));
    // The tab: nothing drawn before the first tab stop on the second line.
    EXPECT_EQ(LineColours(1, 0, 60), std::set<ULONG>{field});
    EXPECT_EQ(third, std::set<ULONG>{field}) << "the empty third line is blank right of the caret";

    // Positions 0 to 5 cover "Hello" and end before the line break, so the second line must stay
    // free of highlight.
    WinSendMsg(mle_, MLM_SETSEL, MPFROMLONG(0), MPFROMLONG(5));
    HostPmPumpUntilIdle();
    first = LineColours(0);
    EXPECT_TRUE(first.count(Sys(SYSCLR_HILITEBACKGROUND))) << "the selected word is highlighted";
    EXPECT_FALSE(LineColours(1).count(Sys(SYSCLR_HILITEBACKGROUND)));
    // A picture is written only when the environment variable names a directory; the checks do not
    // depend on it.
    if (const char *dir = getenv("PMTEST_PNG_DIR")) {
        HostPmSavePng(top_, (std::string(dir) + "/mle.png").c_str());
    }
}

TEST_F(PmMlePaint, TheViewFollowsTheCursorToTheEnd) {
    std::string lines;
    for (int i = 0; i < 40; i++) {
        lines += "line " + std::to_string(i) + "\n";
    }
    Insert(lines.c_str());
    IPT first = static_cast<IPT>(LONGFROMMR(WinSendMsg(mle_, MLM_QUERYFIRSTCHAR, MPVOID, MPVOID)));
    LONG firstLine = LONGFROMMR(WinSendMsg(mle_, MLM_LINEFROMCHAR, MPFROMLONG(first), MPVOID));
    EXPECT_EQ(firstLine, 40 - kCy / line_ + 1) << "the last line (the cursor's) is the bottom one in view";
}

TEST_F(PmMlePaint, TheMouseSelectsFromWhereButtonOneGoesDownToWhereItComesUp) {
    Insert("abcdefgh\nsecond line\n");
    POINTL origin{0, 0};
    // HostPmMouse is given desktop coordinates, so the control's origin is mapped there first.
    WinMapWindowPoints(mle_, HWND_DESKTOP, &origin, 1);
    // Between the third and fourth letter of the first line, then the second letter of the next.
    LONG x = origin.x + 2 + 3 * char_, y = origin.y + kCy - line_ / 2;
    // The pointer arrives with the button up and then presses at the same spot, so the press is a
    // clear change from 0 to 1. It sets cursor and anchor together and takes the focus.
    HostPmMouse(x, y, 0);
    HostPmMouse(x, y, 1);
    HostPmPumpUntilIdle();
    EXPECT_EQ(Cursor(), 3);
    EXPECT_EQ(Anchor(), 3);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), mle_);
    // Moves one line down with the button still held, which extends the selection. The button is
    // then released at the same point, so the release itself selects nothing further.
    HostPmMouse(origin.x + 2 + 2 * char_ + 1, y - line_, 1);
    HostPmPumpUntilIdle();
    HostPmMouse(origin.x + 2 + 2 * char_ + 1, y - line_, 0);
    HostPmPumpUntilIdle();
    EXPECT_EQ(Anchor(), 3);
    // The first line takes nine positions, eight letters and the line break, so two letters into
    // the second line is 11.
    EXPECT_EQ(Cursor(), 9 + 2);
    // The control holds the mouse during the drag and must let go of it when the button comes up.
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);
    EXPECT_TRUE(LineColours(1).count(Sys(SYSCLR_HILITEBACKGROUND)));
}

} // namespace
