// Text drawn into a window and read back: runs at their baseline, layouts and their chunks,
// underlines, long texts drawn in pieces without a gap, and text through a stipple.
#include "drawFixture.h"

#include <string>

namespace {

// Draws text through the toolkit's font and layout calls and checks it by counting or comparing
// the pels read back. SetUp lets the base fixture make the window and graphics context, then loads
// a fixed-width font and measures it, so positions in the tests are plain multiples of one
// character width. Several tests draw the same text twice, once through the call under test and
// once by simple runs lower down, and compare the two areas. The others count dark pels in the box
// where the text belongs and again in the whole window, so stray pels are noticed.
class TextDrawTest : public DrawTest {
  protected:
    void SetUp() override {
        DrawTest::SetUp();
        font_ = Qo_GetFont(interp(), mainWindow(), "Courier 12");
        ASSERT_NE(nullptr, font_);
        Qo_FontMetrics fm;
        Qo_GetFontMetrics(font_, &fm);
        ascent_ = fm.ascent;
        descent_ = fm.descent;
        // In a fixed-width face every character has the width of "m", so n characters take n * w_.
        w_ = Qo_TextWidth(font_, "m", 1);
        XSetForeground(display_, gc_, 0x000000);
        XSetFont(display_, gc_, Qo_FontId(font_));
    }
    void TearDown() override {
        Qo_FreeFont(font_);
        DrawTest::TearDown();
    }
    // The dark pels of a box, as a string of rows ('#' dark, '.' light).
    std::string Picture(int x, int y, int w, int h) {
        std::string s;
        for (int j = y; j < y + h; j++) {
            for (int i = x; i < x + w; i++) {
                s += Pel(i, j) == 0 ? '#' : '.';
            }
            s += '\n';
        }
        return s;
    }
    Qo_Font font_ = nullptr;
    int ascent_ = 0, descent_ = 0, w_ = 0;
};

TEST_F(TextDrawTest, RunsSitOnTheirBaselineInsideTheirBox) {
    Qo_DrawChars(display_, drawable_, gc_, font_, "Hxg", 3, 10, 40);
    const int width = 3 * w_;
    // y 40 is the baseline, so the text's box runs from ascent_ above it to descent_ below it.
    int inside = Count(10, 40 - ascent_, width, ascent_ + descent_, 0);
    EXPECT_GT(inside, 10);
    EXPECT_EQ(inside, Count(0, 0, W, H, 0)) << "nothing outside the text box";
    EXPECT_GT(Count(10, 40 - ascent_, w_, ascent_, 0), 0) << "H above the baseline";
    EXPECT_EQ(0, Count(10, 40, w_, descent_, 0)) << "H has nothing below the baseline";
    EXPECT_GT(Count(10 + 2 * w_, 40, w_, descent_, 0), 0) << "g descends";
    Save("text-run");
}

TEST_F(TextDrawTest, ALayoutDrawsItsChunksAsRuns) {
    int width, height;
    Qo_TextLayout layout = Qo_ComputeTextLayout(font_, "ab\tc\nde", -1, 0, QO_JUSTIFY_LEFT, 0,
                                                 &width, &height);
    Qo_DrawTextLayout(display_, drawable_, gc_, layout, 5, 5, 0, -1);
    // Builds the same picture by hand 100 pels lower. The layout is placed by its top corner but
    // runs by their baseline, hence 105 + ascent_ for the first line and a further ascent_ +
    // descent_ for the second.
    Qo_DrawChars(display_, drawable_, gc_, font_, "ab", 2, 5, 105 + ascent_);
    const int tab = 8 * Qo_TextWidth(font_, "0", 1);
    Qo_DrawChars(display_, drawable_, gc_, font_, "c", 1, 5 + tab, 105 + ascent_);
    Qo_DrawChars(display_, drawable_, gc_, font_, "de", 2, 5, 105 + ascent_ + ascent_ + descent_);
    // Both areas span the full width and start 100 apart, so a wrong offset, a missing chunk or an
    // extra pel makes the strings differ.
    EXPECT_EQ(Picture(0, 0, W, height + 10), Picture(0, 100, W, height + 10));
    // A part of the layout: characters 1 to 4 (b, the tab, c, the newline).
    Fill(0, 0, W, H, 0xffffff);
    // The first character is included and the last is not. Those drawn keep their places in the
    // full layout, so b stays one width in from the left.
    Qo_DrawTextLayout(display_, drawable_, gc_, layout, 5, 5, 1, 4);
    Qo_DrawChars(display_, drawable_, gc_, font_, "b", 1, 5 + w_, 105 + ascent_);
    Qo_DrawChars(display_, drawable_, gc_, font_, "c", 1, 5 + tab, 105 + ascent_);
    EXPECT_EQ(Picture(0, 0, W, height + 10), Picture(0, 100, W, height + 10));
    EXPECT_GT(Count(0, 0, W, height + 10, 0), 0);
    Qo_FreeTextLayout(layout);
}

TEST_F(TextDrawTest, UnderlinesFillTheUnderlineBoxOfOneCharacter) {
    int width, height;
    Qo_TextLayout layout = Qo_ComputeTextLayout(font_, "abc\ndef", -1, 0, QO_JUSTIFY_LEFT, 0,
                                                 &width, &height);
    QoFont *fontPtr = (QoFont *)font_;
    // Counting the newline, index 5 is the e in the second line: one line down and one character
    // in.
    Qo_UnderlineTextLayout(display_, drawable_, gc_, layout, 20, 10, 5);
    int top = 10 + (ascent_ + descent_) + ascent_ + fontPtr->underlinePos;
    EXPECT_EQ(w_ * fontPtr->underlineHeight, Count(20 + w_, top, w_, fontPtr->underlineHeight, 0));
    EXPECT_EQ(w_ * fontPtr->underlineHeight, Count(0, 0, W, H, 0)) << "only that box";
    Qo_UnderlineTextLayout(display_, drawable_, gc_, layout, 20, 10, 3);
    EXPECT_EQ(w_ * fontPtr->underlineHeight, Count(0, 0, W, H, 0)) << "a newline has no width";
    Qo_FreeTextLayout(layout);
    Fill(0, 0, W, H, 0xffffff);
    // Covers bytes 1 and 2, the "el" of hello; the end at 3 is not included, so the line is two
    // characters wide.
    Qo_UnderlineChars(display_, drawable_, gc_, font_, "hello", 30, 50, 1, 3);
    EXPECT_EQ(2 * w_ * fontPtr->underlineHeight,
              Count(30 + w_, 50 + fontPtr->underlinePos, 2 * w_, fontPtr->underlineHeight, 0));
    EXPECT_EQ(2 * w_ * fontPtr->underlineHeight, Count(0, 0, W, H, 0));
}

TEST_F(TextDrawTest, LongTextsAreDrawnInPiecesWithoutAGap) {
    // 300 two-byte characters: the 512-byte pieces meet after character 256.
    std::string text;
    for (int i = 0; i < 300; i++) {
        text += (i % 3 == 0) ? "\xc3\xa9" : (i % 3 == 1 ? "\xc3\xb6" : "\xc3\xa8");
    }
    const int meet = 100;
    // Starts far enough left, mostly outside the window, that character 256 lands exactly at x =
    // 100, where the join can be read back.
    Qo_DrawChars(display_, drawable_, gc_, font_, text.c_str(), (int)text.size(),
                 meet - 256 * w_, 30);
    // The same characters around the join, drawn as one short run.
    std::string around = text.substr(2 * 250, 2 * 12);
    Qo_DrawChars(display_, drawable_, gc_, font_, around.c_str(), (int)around.size(),
                 meet - 6 * w_, 130);
    EXPECT_EQ(Picture(meet - 6 * w_, 30 - ascent_, 12 * w_, ascent_ + descent_),
              Picture(meet - 6 * w_, 130 - ascent_, 12 * w_, ascent_ + descent_));
    // Two blank areas would also compare equal, so some dark pels are required.
    EXPECT_GT(Count(meet - 6 * w_, 30 - ascent_, 12 * w_, ascent_ + descent_, 0), 12);
}

TEST_F(TextDrawTest, StippledTextShowsOnlyWhereTheStippleIsSet) {
    Qo_DrawChars(display_, drawable_, gc_, font_, "MMMM", 4, 10, 40);
    int plain = Count(10, 40 - ascent_, 4 * w_, ascent_ + descent_, 0);
    ASSERT_GT(plain, 20);
    Fill(0, 0, W, H, 0xffffff);
    Pixmap stipple = Qo_GetBitmap(interp(), mainWindow(), Qo_GetUid("gray50"));
    ASSERT_NE((Pixmap)None, stipple) << Kel_GetStringResult(interp());
    XSetStipple(display_, gc_, stipple);
    XSetFillStyle(display_, gc_, FillStippled);
    Qo_DrawChars(display_, drawable_, gc_, font_, "MMMM", 4, 10, 40);
    int stippled = Count(10, 40 - ascent_, 4 * w_, ascent_ + descent_, 0);
    // gray50 lets about half of the pels through. How many of them meet a stroke depends on the
    // glyphs, so anything between a quarter and three quarters passes.
    EXPECT_GT(stippled, plain / 4);
    EXPECT_LT(stippled, plain * 3 / 4);
    EXPECT_EQ(stippled, Count(0, 0, W, H, 0));
    Save("text-stipple");
    XSetFillStyle(display_, gc_, FillSolid);
    Qo_FreeBitmap(display_, stipple);
}

} // namespace
