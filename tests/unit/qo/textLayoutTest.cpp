// Text layout over a fixed-width face of the catalogue: lines, tabs, wrapping, justification,
// hit tests, distances, intersections and PostScript strings.
#include "qoFixture.h"

#include <string>

namespace {

// Checks the geometry of text layouts without drawing them. Lay computes a layout and stores it
// with its width and height; Bbox, Postscript and the direct calls then question that stored
// layout, so a test calls Lay before any of them. Expected values are written in multiples of the
// character width and line height measured in SetUp, and so do not depend on the real size of the
// face. Character indexes count newlines and tabs, and the index just past the text is valid as
// well.
class TextLayoutTest : public QoTest {
  protected:
    void SetUp() override {
        font_ = Qo_GetFont(interp(), mainWindow(), "Courier 12");
        ASSERT_NE(nullptr, font_);
        w_ = Qo_TextWidth(font_, "m", 1);
        ASSERT_GT(w_, 0);
        Qo_FontMetrics fm;
        Qo_GetFontMetrics(font_, &fm);
        ascent_ = fm.ascent;
        h_ = fm.linespace;
    }
    void TearDown() override {
        // The layout was computed from the font, so it is released first.
        Qo_FreeTextLayout(layout_);
        Qo_FreeFont(font_);
    }
    Qo_TextLayout Lay(const char *text, int wrap = 0, Qo_Justify justify = QO_JUSTIFY_LEFT,
                      int flags = 0, int numChars = -1) {
        // Frees the layout of the call before, so a test can lay out many texts in turn, but a
        // pointer kept from an earlier call is dead afterwards. On the first call layout_ is still
        // null, which the free accepts.
        Qo_FreeTextLayout(layout_);
        layout_ = Qo_ComputeTextLayout(font_, text, numChars, wrap, justify, flags, &width_, &height_);
        return layout_;
    }
    struct Box {
        int ok, x, y, w, h;
    };
    Box Bbox(int index) {
        // Starts from -1, so a value that the call did not write cannot pass for a real 0.
        Box b = {0, -1, -1, -1, -1};
        b.ok = Qo_CharBbox(layout_, index, &b.x, &b.y, &b.w, &b.h);
        return b;
    }
    std::string Postscript() {
        Kel_ResetResult(interp());
        Qo_TextLayoutToPostscript(interp(), layout_);
        return Kel_GetStringResult(interp());
    }
    Qo_Font font_ = nullptr;
    Qo_TextLayout layout_ = nullptr;
    int w_ = 0, ascent_ = 0, h_ = 0, width_ = -1, height_ = -1;
};

TEST_F(TextLayoutTest, NullFontOrStringGivesNoLayout) {
    // Starts from 5 to show that the sizes are set to 0 even when no layout is made. The second
    // call passes no places for them at all.
    int width = 5, height = 5;
    EXPECT_EQ(nullptr, Qo_ComputeTextLayout(NULL, "x", -1, 0, QO_JUSTIFY_LEFT, 0, &width, &height));
    EXPECT_EQ(0, width);
    EXPECT_EQ(0, height);
    EXPECT_EQ(nullptr, Qo_ComputeTextLayout(font_, NULL, -1, 0, QO_JUSTIFY_LEFT, 0, NULL, NULL));
    Qo_FreeTextLayout(NULL);
}

TEST_F(TextLayoutTest, TheEmptyStringIsOneEmptyLine) {
    Lay("");
    EXPECT_EQ(0, width_);
    EXPECT_EQ(h_, height_);
    // Index 0 is here already the position after the end: it has a place and a height but no
    // width.
    Box b = Bbox(0);
    EXPECT_EQ(1, b.ok);
    EXPECT_EQ(0, b.x);
    EXPECT_EQ(0, b.y);
    EXPECT_EQ(0, b.w);
    EXPECT_EQ(h_, b.h);
    EXPECT_EQ(0, Bbox(1).ok);
    EXPECT_EQ(0, Bbox(-1).ok);
    EXPECT_EQ(0, Qo_PointToChar(layout_, 50, 50));
    EXPECT_EQ("()\n", Postscript());
}

TEST_F(TextLayoutTest, ATrailingNewlineAddsALine) {
    Lay("word");
    EXPECT_EQ(4 * w_, width_);
    EXPECT_EQ(h_, height_);
    Lay("word\n");
    EXPECT_EQ(4 * w_, width_);
    EXPECT_EQ(2 * h_, height_);
    // "word" and its newline are indexes 0 to 4.
    Box b = Bbox(5);
    EXPECT_EQ(1, b.ok) << "the position after the end, on the new line";
    EXPECT_EQ(0, b.x);
    EXPECT_EQ(h_, b.y);
    Lay("a\n\nb");
    EXPECT_EQ(3 * h_, height_);
    EXPECT_EQ(2 * h_, Bbox(3).y);
    // The two characters are not taken as a pair: each ends a line, leaving an empty line between
    // a and b.
    Lay("a\r\nb", 0, QO_JUSTIFY_LEFT);
    EXPECT_EQ(3 * h_, height_) << "a carriage return ends a line too";
    Lay("a\nb", 0, QO_JUSTIFY_LEFT, QO_IGNORE_NEWLINES);
    EXPECT_EQ(h_, height_);
    EXPECT_EQ(3 * w_, width_) << "an ignored newline is an ordinary character";
}

TEST_F(TextLayoutTest, TabsStopAtMultiplesOfTheTabWidth) {
    const int tab = 8 * Qo_TextWidth(font_, "0", 1);
    Lay("a\tb");
    EXPECT_EQ(tab, Bbox(2).x);
    Box t = Bbox(1);
    EXPECT_EQ(w_, t.x);
    EXPECT_EQ(tab - w_, t.w);
    EXPECT_EQ(tab + w_, width_);
    // Nine characters pass the first stop at 8, so the tab leads to 16.
    Lay("abcdefghi\tb");
    EXPECT_EQ(2 * tab, Bbox(10).x) << "past one stop, the next";
    EXPECT_EQ("(abcdefghi\\tb)\n", Postscript());
    Lay("a\tb", 0, QO_JUSTIFY_LEFT, QO_IGNORE_TABS);
    // An ignored tab is measured like other characters, so the width is a plain sum.
    EXPECT_EQ(w_ * 2 + Qo_TextWidth(font_, "\t", 1), width_);
    // A tab that passes the wrap length ends the line without being counted in its width.
    Lay("abc\tdef", tab - 1);
    EXPECT_EQ(3 * w_, width_);
    EXPECT_EQ(2 * h_, height_);
    EXPECT_EQ(0, Bbox(4).x);
    EXPECT_EQ(h_, Bbox(4).y);
}

TEST_F(TextLayoutTest, WrappingPutsTheNextWordOnTheNextLine) {
    // Four widths hold "abc" and the blank; d does not fit, so the break falls after the blank and
    // index 4 starts the second line.
    Lay("abc def", 4 * w_);
    EXPECT_EQ(2 * h_, height_);
    EXPECT_EQ(3 * w_, width_) << "the trailing blank is not counted in the line width";
    Box d = Bbox(4);
    EXPECT_EQ(0, d.x);
    EXPECT_EQ(h_, d.y);
    Box blank = Bbox(3);
    EXPECT_EQ(1, blank.ok);
    EXPECT_EQ(0, blank.y) << "the blank belongs to the first line's chunk";
    EXPECT_EQ(3 * w_, blank.x);
    EXPECT_EQ(3, Qo_PointToChar(layout_, 3 * w_ + 1, 1)) << "totalWidth covers the blank";
    EXPECT_EQ("(abc)\n(def)\n", Postscript()) << "the blank is not drawn";
    // A word longer than the line is cut; every line takes at least one character.
    Lay("abcdefgh", 3 * w_);
    EXPECT_EQ(3 * h_, height_);
    Lay("abc", 1);
    EXPECT_EQ(3 * h_, height_);
    // Several blanks go with the word before them.
    Lay("ab   cd", 3 * w_);
    EXPECT_EQ(2 * h_, height_);
    EXPECT_EQ(h_, Bbox(5).y);
    EXPECT_EQ(0, Bbox(5).x);
}

TEST_F(TextLayoutTest, JustificationMovesShorterLines) {
    Lay("abcdefghi\nabcd", 0, QO_JUSTIFY_CENTER);
    EXPECT_EQ(9 * w_, width_);
    EXPECT_EQ(0, Bbox(0).x);
    // Index 10 is the first character of the second line, after nine letters and a newline. The
    // line is 4 widths against 9, so it moves by 5 * w_ / 2 when centred and by 5 * w_ when set to
    // the right.
    EXPECT_EQ(5 * w_ / 2, Bbox(10).x) << "half the difference, truncated";
    Lay("abcdefghi\nabcd", 0, QO_JUSTIFY_RIGHT);
    EXPECT_EQ(5 * w_, Bbox(10).x);
    Lay("abcdefghi\nabcd\n", 0, QO_JUSTIFY_RIGHT);
    EXPECT_EQ(9 * w_, Bbox(15).x) << "the empty last line moves all the way";
}

TEST_F(TextLayoutTest, PointsMapToCharacters) {
    // The newlines are indexes 3 and 9, d is 4, i is 10 and the end is 12.
    Lay("abc\ndefgh\nij");
    // Above the first line the answer is 0, whatever x is.
    EXPECT_EQ(0, Qo_PointToChar(layout_, 5, -3));
    EXPECT_EQ(1, Qo_PointToChar(layout_, w_ + 1, 1));
    EXPECT_EQ(4, Qo_PointToChar(layout_, -10, h_ + 1)) << "left of the line: its first character";
    EXPECT_EQ(3, Qo_PointToChar(layout_, 1000, 1)) << "far right: the line's newline";
    EXPECT_EQ(9, Qo_PointToChar(layout_, 1000, h_ + 1)) << "far right of a middle line";
    // The layout is five widths wide because of "defgh", so this point is inside it though right
    // of "abc".
    EXPECT_EQ(3, Qo_PointToChar(layout_, 4 * w_ - 1, 1)) << "right of the text, inside the width";
    EXPECT_EQ(12, Qo_PointToChar(layout_, 1000, 2 * h_ + 1)) << "the last line: after the end";
    EXPECT_EQ(12, Qo_PointToChar(layout_, 0, 50 * h_)) << "below every line";
    EXPECT_EQ(11, Qo_PointToChar(layout_, w_ + 2, 2 * h_ + 1));
}

TEST_F(TextLayoutTest, CharacterBoxes) {
    Lay("ab\ncd");
    Box b = Bbox(1);
    EXPECT_EQ(1, b.ok);
    EXPECT_EQ(w_, b.x);
    EXPECT_EQ(0, b.y);
    EXPECT_EQ(w_, b.w);
    EXPECT_EQ(h_, b.h);
    Box nl = Bbox(2);
    EXPECT_EQ(2 * w_, nl.x);
    EXPECT_EQ(0, nl.w) << "a newline has no width";
    Box d = Bbox(4);
    EXPECT_EQ(w_, d.x);
    EXPECT_EQ(h_, d.y);
    Box end = Bbox(5);
    EXPECT_EQ(1, end.ok);
    EXPECT_EQ(2 * w_, end.x);
    EXPECT_EQ(0, end.w);
    EXPECT_EQ(0, Bbox(6).ok);
    int x = -1;
    // A caller can ask for x alone; the other places may be NULL.
    EXPECT_EQ(1, Qo_CharBbox(layout_, 3, &x, NULL, NULL, NULL));
    EXPECT_EQ(0, x);
    // Only part of the string is laid out.
    Lay("abcdef", 0, QO_JUSTIFY_LEFT, 0, 3);
    EXPECT_EQ(3 * w_, width_);
    // With three characters laid out, 3 is the end position, and 4 is refused although the string
    // goes on.
    EXPECT_EQ(0, Bbox(4).ok);
    Lay("\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(2 * w_, Bbox(2).x) << "indexes count characters, not bytes";
}

TEST_F(TextLayoutTest, DistancesAndIntersections) {
    Lay("abcd\nab");
    EXPECT_EQ(0, Qo_DistanceToTextLayout(layout_, 1, 1));
    // The text covers x 0 to 4 * w_ - 1, so the first pel outside is at distance 1.
    EXPECT_EQ(1, Qo_DistanceToTextLayout(layout_, 4 * w_, 1)) << "x - x2 + 1 on the right";
    EXPECT_EQ(10, Qo_DistanceToTextLayout(layout_, -10, 1));
    // The same rule downwards: the pel at 2 * h_ is at distance 1, so four further down is 5.
    EXPECT_EQ(5, Qo_DistanceToTextLayout(layout_, 0, 2 * h_ + 4)) << "below the last line";
    // Left by 3 and above by 4 gives 5, the long side of the 3-4-5 triangle.
    EXPECT_EQ(5, Qo_DistanceToTextLayout(layout_, -3, -4)) << "the Euclidean length, truncated";
    // The result is 1 when the area holds the whole text, 0 when it holds or cuts only a part, and
    // -1 when it touches none.
    EXPECT_EQ(1, Qo_IntersectTextLayout(layout_, -1, -1, 4 * w_ + 2, 2 * h_ + 2));
    EXPECT_EQ(-1, Qo_IntersectTextLayout(layout_, 100 * w_, 0, 5, 5));
    EXPECT_EQ(0, Qo_IntersectTextLayout(layout_, 1, 1, 2, 2));
    EXPECT_EQ(0, Qo_IntersectTextLayout(layout_, -1, -1, 4 * w_ + 2, h_ / 2)) << "partly";
    EXPECT_EQ(0, Qo_IntersectTextLayout(layout_, -1, -1, 4 * w_ + 2, h_ + 1)) << "one in, one out";
}

TEST_F(TextLayoutTest, PostscriptStrings) {
    Lay("a(b)");
    // Parentheses and the backslash have a meaning in a PostScript string, so they are written as
    // octal codes: 050, 051 and 134.
    EXPECT_EQ("(a\\050b\\051)\n", Postscript());
    Lay("back\\slash \xc3\xa9\x01\nnext");
    // The two bytes of the accented letter come out as the one code 351, octal for character 0xe9,
    // and the control character is padded to three digits.
    EXPECT_EQ("(back\\134slash \\351\\001)\n(next)\n", Postscript());
    // A long line must come out whole, in one pair of parentheses.
    std::string longText(300, 'x');
    Lay(longText.c_str());
    EXPECT_EQ("(" + longText + ")\n", Postscript());
}

} // namespace
