// The toolkit's value parsers: keywords, screen distances in strings and cached objects, state
// tables, view arguments, anchoring, and colour specifications.
#include "qoFixture.h"

#include <climits>
#include <cstring>

namespace {

// Clears the interpreter's result before a test, so that message checks see only text the test
// produced, and puts the screen back afterwards if the test changed it.
class ValuesTest : public QoTest {
  protected:
    void SetUp() override { Kel_ResetResult(interp()); }
    std::string Result() { return Kel_GetStringResult(interp()); }
    // The main window's screen, made 1024 pixels and 320 mm wide for the duration of a test.
    void SetScreen(int width, int mm) {
        // The structure belongs to the display and outlives the test, so the old size is saved
        // before it is overwritten. Call this once per test: a second call would save the altered
        // numbers as if they were the originals.
        Screen *screen = Qo_Screen(mainWindow());
        savedWidth_ = WidthOfScreen(screen);
        savedMM_ = WidthMMOfScreen(screen);
        screen->width = width;
        screen->mwidth = mm;
    }
    void TearDown() override {
        // Zero means SetScreen was not called in this test and there is nothing to put back.
        // Restoring here rather than in the test body also covers a test that leaves early through
        // a failed ASSERT.
        if (savedWidth_ != 0) {
            Screen *screen = Qo_Screen(mainWindow());
            screen->width = savedWidth_;
            screen->mwidth = savedMM_;
        }
    }
    int savedWidth_ = 0, savedMM_ = 0;
};

TEST_F(ValuesTest, AnchorsByStringAndName) {
    // The code column is the expected enum value, with -1 for refused text. Values run clockwise
    // from n = 0 to nw = 7, and center is 8. "c" and "cen" pass as abbreviations of center, while
    // the compass points take no extra letters, so "nee" and "ew" fail.
    struct {
        const char *text;
        int code;
    } cases[] = {{"n", 0}, {"ne", 1}, {"e", 2}, {"se", 3}, {"s", 4}, {"sw", 5}, {"w", 6},
                 {"nw", 7}, {"c", 8}, {"cen", 8}, {"center", 8}, {"centre", -1}, {"north", -1},
                 {"", -1}, {"nee", -1}, {"ew", -1}, {"centerx", -1}};
    for (auto &c : cases) {
        Kel_ResetResult(interp());
        // Preset to a value that no refused string names, so a parser that wrote its output before
        // failing would be noticed.
        Qo_Anchor a = QO_ANCHOR_SW;
        int code = Qo_GetAnchor(interp(), c.text, &a);
        if (c.code < 0) {
            EXPECT_EQ(KEL_ERROR, code) << c.text;
            EXPECT_EQ(QO_ANCHOR_SW, a); // left alone on failure
            EXPECT_EQ(std::string("bad anchor position \"") + c.text +
                          "\": must be n, ne, e, se, s, sw, w, nw, or center",
                      Result());
        } else {
            EXPECT_EQ(KEL_OK, code) << c.text;
            EXPECT_EQ(c.code, (int)a) << c.text;
        }
    }
    EXPECT_STREQ("center", Qo_NameOfAnchor(QO_ANCHOR_CENTER));
    EXPECT_STREQ("sw", Qo_NameOfAnchor(QO_ANCHOR_SW));
    // 9 is one past center, the highest anchor value; the name lookup answers with a fixed text
    // instead of NULL.
    EXPECT_STREQ("unknown anchor position", Qo_NameOfAnchor((Qo_Anchor)9));
    Qo_Anchor a;
    // With no interpreter there is nowhere to leave a message, and the failure is told by the
    // return code alone.
    EXPECT_EQ(KEL_ERROR, Qo_GetAnchor(NULL, "x", &a));
}

TEST_F(ValuesTest, AnchorAndJustifyObjectsUseIndexLookup) {
    // The object is held by one reference while it is parsed and released before the variable is
    // reused. The later cases repeat this pattern.
    Kel_Obj *obj = Kel_NewStringObj("nw", -1);
    Kel_IncrRefCount(obj);
    Qo_Anchor a;
    EXPECT_EQ(KEL_OK, Qo_GetAnchorFromObj(interp(), obj, &a));
    EXPECT_EQ(QO_ANCHOR_NW, a);
    Kel_DecrRefCount(obj);
    obj = Kel_NewStringObj("cen", -1);
    Kel_IncrRefCount(obj);
    EXPECT_EQ(KEL_OK, Qo_GetAnchorFromObj(interp(), obj, &a));
    EXPECT_EQ(QO_ANCHOR_CENTER, a);
    Kel_DecrRefCount(obj);
    obj = Kel_NewStringObj("x", -1);
    Kel_IncrRefCount(obj);
    EXPECT_EQ(KEL_ERROR, Qo_GetAnchorFromObj(interp(), obj, &a));
    // The object form words its message differently from Qo_GetAnchor: "bad anchor", without
    // "position". Only the start is compared here, not the list of choices.
    EXPECT_NE(std::string::npos, Result().find("bad anchor \"x\"")) << Result();
    Kel_ResetResult(interp());
    Qo_Justify j;
    // The object that just failed as an anchor is tried against another keyword table, and the
    // message must now name the justification. A failed lookup leaves nothing behind that would
    // confuse the next one.
    EXPECT_EQ(KEL_ERROR, Qo_GetJustifyFromObj(interp(), obj, &j));
    EXPECT_NE(std::string::npos, Result().find("bad justification \"x\"")) << Result();
    Kel_DecrRefCount(obj);
    obj = Kel_NewStringObj("ri", -1);
    Kel_IncrRefCount(obj);
    EXPECT_EQ(KEL_OK, Qo_GetJustifyFromObj(interp(), obj, &j));
    EXPECT_EQ(QO_JUSTIFY_RIGHT, j);
    Kel_DecrRefCount(obj);
}

TEST_F(ValuesTest, JustifyJoinAndCapKeywords) {
    Qo_Justify j;
    // Abbreviations are enough for these keywords: "l" gives left and "cent" gives center.
    EXPECT_EQ(KEL_OK, Qo_GetJustify(interp(), "l", &j));
    EXPECT_EQ(QO_JUSTIFY_LEFT, j);
    EXPECT_EQ(KEL_OK, Qo_GetJustify(interp(), "cent", &j));
    EXPECT_EQ(QO_JUSTIFY_CENTER, j);
    // An empty string is a prefix of each keyword, so it has to be refused explicitly rather than
    // matching the first one.
    EXPECT_EQ(KEL_ERROR, Qo_GetJustify(interp(), "", &j));
    EXPECT_EQ("bad justification \"\": must be left, right, or center", Result());
    int v = -7;
    Kel_ResetResult(interp());
    EXPECT_EQ(KEL_OK, Qo_GetJoinStyle(interp(), "mi", &v));
    EXPECT_EQ(JoinMiter, v);
    EXPECT_EQ(KEL_ERROR, Qo_GetJoinStyle(interp(), "square", &v));
    EXPECT_EQ("bad join style \"square\": must be bevel, miter, or round", Result());
    Kel_ResetResult(interp());
    EXPECT_EQ(KEL_OK, Qo_GetCapStyle(interp(), "p", &v));
    EXPECT_EQ(CapProjecting, v);
    // Text longer than a keyword must fail even though it begins with one. Comparing only the
    // keyword's length would let "buttx" through as butt.
    EXPECT_EQ(KEL_ERROR, Qo_GetCapStyle(interp(), "buttx", &v));
    EXPECT_EQ("bad cap style \"buttx\": must be butt, projecting, or round", Result());
    EXPECT_STREQ("round", Qo_NameOfJoinStyle(JoinRound));
    EXPECT_STREQ("unknown join style", Qo_NameOfJoinStyle(7));
    EXPECT_STREQ("butt", Qo_NameOfCapStyle(CapButt));
    // In X, 0 is CapNotLast, a legal cap style that has no keyword here, so it gets the unknown
    // text.
    EXPECT_STREQ("unknown cap style", Qo_NameOfCapStyle(0));
    EXPECT_STREQ("left", Qo_NameOfJustify(QO_JUSTIFY_LEFT));
    EXPECT_STREQ("unknown justification style", Qo_NameOfJustify((Qo_Justify)3));
}

TEST_F(ValuesTest, ScreenDistancesFromStrings) {
    SetScreen(1024, 320);
    Qo_Window w = mainWindow();
    // The screen gives 1024 / 320 = 3.2 pixels per mm. Thus 2c is 20 mm or 64 pixels, and 1i is
    // 25.4 mm or 81.28, rounded to 81; 72p is the same inch. Halves round away from zero, so -1.5
    // becomes -2. Values too large for an int stop at INT_MAX or INT_MIN. INT_MIN is therefore a
    // real answer, and the mark for refusal is the number next to it.
    struct {
        const char *text;
        int pixels; // INT_MIN + 1: refused
    } cases[] = {{"2c", 64},     {"2 c", 64},      {"-1.5", -2},     {"1.5", 2},
                 {"3", 3},       {" 1i ", 81},     {"10m", 32},      {"72p", 81},
                 {"2cx", INT_MIN + 1}, {"", INT_MIN + 1}, {"abc", INT_MIN + 1},
                 {"2q", INT_MIN + 1}, {"1e20", INT_MAX}, {"-1e20", INT_MIN},
                 {"1e20c", INT_MAX}};
    for (auto &c : cases) {
        Kel_ResetResult(interp());
        int pixels = 12345;
        int code = Qo_GetPixels(interp(), w, c.text, &pixels);
        if (c.pixels == INT_MIN + 1) {
            EXPECT_EQ(KEL_ERROR, code) << c.text;
            // A refused distance leaves the caller's variable as it was.
            EXPECT_EQ(12345, pixels);
            EXPECT_EQ(std::string("bad screen distance \"") + c.text + "\"", Result());
        } else {
            EXPECT_EQ(KEL_OK, code) << c.text;
            EXPECT_EQ(c.pixels, pixels) << c.text;
        }
    }
    double mm;
    // The conversion also runs the other way: a bare number counts pixels, and 32 / 3.2 is 10 mm.
    // A length given in inches does not depend on the screen, so 1i is 25.4 mm.
    EXPECT_EQ(KEL_OK, Qo_GetScreenMM(interp(), w, "32", &mm));
    EXPECT_DOUBLE_EQ(10.0, mm);
    EXPECT_EQ(KEL_OK, Qo_GetScreenMM(interp(), w, "1i", &mm));
    EXPECT_DOUBLE_EQ(25.4, mm);
    double d;
    // This variant does not round: 1 mm stays 3.2 pixels, where Qo_GetPixels would give a whole
    // number.
    EXPECT_EQ(KEL_OK, QoGetDoublePixels(interp(), w, "1m", &d));
    EXPECT_DOUBLE_EQ(3.2, d);
}

TEST_F(ValuesTest, PixelObjectsCacheTheirResultPerWindow) {
    SetScreen(1024, 320);
    Qo_Window w = mainWindow();
    // The object parser takes "2cx" as 2c, or 64 pixels, although Qo_GetPixels refuses the same
    // text in the test above. The two parsers are not interchangeable.
    Kel_Obj *obj = Kel_NewStringObj("2cx", -1);
    Kel_IncrRefCount(obj);
    int pixels = 0;
    EXPECT_EQ(KEL_OK, Qo_GetPixelsFromObj(interp(), w, obj, &pixels));
    EXPECT_EQ(64, pixels);
    EXPECT_STREQ("pixel", obj->typePtr->name);
    // The type is found on the object but not by name, so it is not registered with the
    // interpreter library.
    EXPECT_EQ(nullptr, Kel_GetObjType("pixel"));
    // The cached result holds for the same window, and is recomputed for another.
    Qo_Screen(w)->width = 2048;
    // The wider screen has 6.4 pixels per mm, which would make 2c 128. Getting 64 again shows that
    // the answer came from the object and was not worked out anew.
    EXPECT_EQ(KEL_OK, Qo_GetPixelsFromObj(interp(), w, obj, &pixels));
    EXPECT_EQ(64, pixels);
    Qo_Window other = Qo_CreateWindow(interp(), w, "vf", NULL);
    ASSERT_NE(nullptr, other) << Result();
    // A different window makes the cached answer unusable, and the new one is computed from the
    // widened screen: 20 mm * 6.4 = 128.
    EXPECT_EQ(KEL_OK, Qo_GetPixelsFromObj(interp(), other, obj, &pixels));
    EXPECT_EQ(128, pixels);
    Kel_Obj *copy = Kel_DuplicateObj(obj);
    Kel_IncrRefCount(copy);
    // The copy is asked about the first window again. An answer of 64 would mean that the result
    // from before the screen changed had survived; 128 is the value for the present width.
    EXPECT_EQ(KEL_OK, Qo_GetPixelsFromObj(interp(), w, copy, &pixels));
    EXPECT_EQ(128, pixels);
    Kel_DecrRefCount(copy);
    Kel_DecrRefCount(obj);
    Qo_DestroyWindow(other);

    obj = Kel_NewStringObj("3", -1);
    Kel_IncrRefCount(obj);
    EXPECT_EQ(KEL_OK, Qo_GetPixelsFromObj(interp(), w, obj, &pixels));
    EXPECT_EQ(3, pixels);
    EXPECT_EQ(nullptr, obj->internalRep.twoPtrValue.ptr1); // a plain int, no record
    Kel_DecrRefCount(obj);

    // Out-of-range objects succeed and are held to the int limits like the strings above, and
    // "nan" comes out as 0 instead of as an error.
    const char *huge[] = {"1e20", "-1e20", "nan"};
    int want[] = {INT_MAX, INT_MIN, 0};
    for (int i = 0; i < 3; i++) {
        obj = Kel_NewStringObj(huge[i], -1);
        Kel_IncrRefCount(obj);
        EXPECT_EQ(KEL_OK, Qo_GetPixelsFromObj(interp(), w, obj, &pixels)) << huge[i];
        EXPECT_EQ(want[i], pixels) << huge[i];
        Kel_DecrRefCount(obj);
    }

    // The message quotes at most 50 characters of the text, so 80 letters are cut to 50. The
    // "stale" result set beforehand must be replaced, not appended to.
    std::string longText(80, 'z');
    obj = Kel_NewStringObj(longText.c_str(), -1);
    Kel_IncrRefCount(obj);
    Kel_SetResult(interp(), (char *)"stale", KEL_STATIC);
    EXPECT_EQ(KEL_ERROR, Qo_GetPixelsFromObj(interp(), w, obj, &pixels));
    EXPECT_EQ("bad screen distance \"" + std::string(50, 'z') + "\"", Result());
    Kel_DecrRefCount(obj);
}

TEST_F(ValuesTest, MMObjectsFollowTheWindowsScreen) {
    SetScreen(1024, 320);
    Qo_Window w = mainWindow();
    Kel_Obj *obj = Kel_NewStringObj("64", -1);
    Kel_IncrRefCount(obj);
    double mm = 0;
    // A bare number is in pixels and needs the window's screen: 64 / 3.2 = 20 mm. The "2i" case
    // below is 2 * 25.4 = 50.8 mm whatever the screen.
    EXPECT_EQ(KEL_OK, Qo_GetMMFromObj(interp(), w, obj, &mm));
    EXPECT_DOUBLE_EQ(20.0, mm);
    Kel_DecrRefCount(obj);
    obj = Kel_NewStringObj("2i", -1);
    Kel_IncrRefCount(obj);
    EXPECT_EQ(KEL_OK, Qo_GetMMFromObj(interp(), w, obj, &mm));
    EXPECT_DOUBLE_EQ(50.8, mm);
    Kel_DecrRefCount(obj);
    obj = Kel_NewStringObj("x2", -1);
    Kel_IncrRefCount(obj);
    EXPECT_EQ(KEL_ERROR, Qo_GetMMFromObj(interp(), w, obj, &mm));
    EXPECT_EQ("bad screen distance \"x2\"", Result());
    Kel_DecrRefCount(obj);
}

TEST_F(ValuesTest, WindowObjectsLookTheNameUpEachTime) {
    Qo_Window w = mainWindow();
    Kel_Obj *obj = Kel_NewStringObj(".", -1);
    Kel_IncrRefCount(obj);
    Qo_Window found = NULL;
    EXPECT_EQ(KEL_OK, QoGetWindowFromObj(interp(), w, obj, &found));
    EXPECT_EQ(w, found);
    EXPECT_STREQ("window", obj->typePtr->name);
    Kel_DecrRefCount(obj);
    obj = Kel_NewStringObj(".nosuch", -1);
    Kel_IncrRefCount(obj);
    EXPECT_EQ(KEL_ERROR, QoGetWindowFromObj(interp(), w, obj, &found));
    EXPECT_NE(std::string::npos, Result().find("bad window path name")) << Result();
    Kel_DecrRefCount(obj);
}

// The entry with a NULL name ends a table, and its number is the answer for an unknown key: 2 for
// this table, -1 for the next.
const QoStateMap stateMap[] = {{0, "normal"}, {1, "disabled"}, {2, NULL}};
const QoStateMap threeMap[] = {{5, "a"}, {6, "b"}, {7, "c"}, {-1, NULL}};

TEST_F(ValuesTest, StateTables) {
    EXPECT_STREQ("disabled", QoFindStateString(stateMap, 1));
    EXPECT_EQ(nullptr, QoFindStateString(stateMap, 2));
    EXPECT_EQ(1, QoFindStateNum(interp(), "-state", stateMap, "disabled"));
    // State names must be given in full. "dis" is not taken for disabled, and the terminator's 2
    // comes back along with the message.
    EXPECT_EQ(2, QoFindStateNum(interp(), "-state", stateMap, "dis"));
    EXPECT_EQ("bad -state value \"dis\": must be normal, or disabled", Result());
    Kel_ResetResult(interp());
    EXPECT_EQ(-1, QoFindStateNum(interp(), "-x", threeMap, "d"));
    EXPECT_EQ("bad -x value \"d\": must be a, b, or c", Result());
    EXPECT_EQ(-1, QoFindStateNum(NULL, "-x", threeMap, "d"));

    Kel_Obj *option = Kel_NewStringObj("-state", -1);
    Kel_Obj *key = Kel_NewStringObj("normal", -1);
    Kel_IncrRefCount(option);
    Kel_IncrRefCount(key);
    // The first lookup turns the key into a "statekey" object. The repeated call must give the
    // same answer from that converted form.
    EXPECT_EQ(0, QoFindStateNumObj(interp(), option, stateMap, key));
    EXPECT_STREQ("statekey", key->typePtr->name);
    EXPECT_EQ(0, QoFindStateNumObj(interp(), option, stateMap, key));
    // Cached for one table only.
    Kel_ResetResult(interp());
    // The key still carries its match from stateMap. Reusing it without comparing tables would
    // return 0 here, although threeMap has no "normal".
    EXPECT_EQ(-1, QoFindStateNumObj(interp(), option, threeMap, key));
    EXPECT_EQ("bad -state value \"normal\": must be a, b, or c", Result());
    Kel_DecrRefCount(key);
    Kel_DecrRefCount(option);
}

TEST_F(ValuesTest, ScrollArguments) {
    double f = 0;
    int n = 0;
    // The first two words are the widget and its view command, and parsing starts at the third.
    // Keywords may be shortened, as "p" for pages and "s" for scroll below.
    const char *pages[] = {".l", "yview", "scroll", "2", "p"};
    EXPECT_EQ(QO_SCROLL_PAGES, Qo_GetScrollInfo(interp(), 5, pages, &f, &n));
    EXPECT_EQ(2, n);
    const char *units[] = {".l", "yview", "s", "-3", "units"};
    EXPECT_EQ(QO_SCROLL_UNITS, Qo_GetScrollInfo(interp(), 5, units, &f, &n));
    EXPECT_EQ(-3, n);
    const char *moveto[] = {".l", "yview", "moveto", "0.25"};
    EXPECT_EQ(QO_SCROLL_MOVETO, Qo_GetScrollInfo(interp(), 4, moveto, &f, &n));
    EXPECT_DOUBLE_EQ(0.25, f);
    // A count of 3 hides the fraction that is still in the array. The usage message is built from
    // the caller's own first two words.
    EXPECT_EQ(QO_SCROLL_ERROR, Qo_GetScrollInfo(interp(), 3, moveto, &f, &n));
    EXPECT_EQ("wrong # args: should be \".l yview moveto fraction\"", Result());
    Kel_ResetResult(interp());
    const char *bad[] = {".l", "yview", "scroll", "2", "lines"};
    EXPECT_EQ(QO_SCROLL_ERROR, Qo_GetScrollInfo(interp(), 5, bad, &f, &n));
    EXPECT_EQ("bad argument \"lines\": must be units or pages", Result());
    Kel_ResetResult(interp());
    // An unknown keyword is reported as such even with too few words for either form, so the
    // keyword is judged before the count.
    const char *other[] = {".l", "yview", "jump"};
    EXPECT_EQ(QO_SCROLL_ERROR, Qo_GetScrollInfo(interp(), 3, other, &f, &n));
    EXPECT_EQ("unknown option \"jump\": must be moveto or scroll", Result());

    Kel_Obj *objv[4];
    const char *words[] = {".l", "xview", "moveto", "x"};
    for (int i = 0; i < 4; i++) {
        objv[i] = Kel_NewStringObj(words[i], -1);
        Kel_IncrRefCount(objv[i]);
    }
    Kel_ResetResult(interp());
    EXPECT_EQ(QO_SCROLL_ERROR, Qo_GetScrollInfoObj(interp(), 3, objv, &f, &n));
    EXPECT_EQ("wrong # args: should be \".l xview moveto fraction\"", Result());
    Kel_ResetResult(interp());
    // The count is right this time but "x" is no number. The same object is then given the text
    // "1" and must be parsed afresh.
    EXPECT_EQ(QO_SCROLL_ERROR, Qo_GetScrollInfoObj(interp(), 4, objv, &f, &n));
    Kel_SetStringObj(objv[3], "1", -1);
    EXPECT_EQ(QO_SCROLL_MOVETO, Qo_GetScrollInfoObj(interp(), 4, objv, &f, &n));
    EXPECT_DOUBLE_EQ(1.0, f);
    for (auto *o : objv) {
        Kel_DecrRefCount(o);
    }
}

TEST_F(ValuesTest, ComputeAnchorPlacesTheInnerBox) {
    Qo_Window w = mainWindow();
    Qo_FakeWin *fw = (Qo_FakeWin *)w;
    // The test writes the window's structure directly, without a real resize, so it must put these
    // three values back itself. The checks are EXPECT, not ASSERT, so that the restoring lines are
    // reached after a mismatch.
    int saveW = fw->changes.width, saveH = fw->changes.height, saveB = fw->internalBorderWidth;
    fw->changes.width = 100;
    fw->changes.height = 50;
    fw->internalBorderWidth = 2;
    struct {
        Qo_Anchor anchor;
        int x, y;
    } cases[] = {{QO_ANCHOR_NW, 5, 3},  {QO_ANCHOR_N, 40, 3},      {QO_ANCHOR_NE, 75, 3},
                 {QO_ANCHOR_W, 5, 20},  {QO_ANCHOR_CENTER, 40, 20}, {QO_ANCHOR_E, 75, 20},
                 {QO_ANCHOR_SW, 5, 37}, {QO_ANCHOR_S, 40, 37},     {QO_ANCHOR_SE, 75, 37}};
    for (auto &c : cases) {
        int x, y;
        // Padding is 3 by 1 and the inner box 20 by 10. On the near sides border and padding add
        // up: x = 2 + 3 = 5, y = 2 + 1 = 3. On the far sides they are taken off: x = 100 - 2 - 3 -
        // 20 = 75, y = 50 - 2 - 1 - 10 = 37. Centring uses the full size: (100 - 20) / 2 = 40 and
        // (50 - 10) / 2 = 20.
        QoComputeAnchor(c.anchor, w, 3, 1, 20, 10, &x, &y);
        EXPECT_EQ(c.x, x) << Qo_NameOfAnchor(c.anchor);
        EXPECT_EQ(c.y, y) << Qo_NameOfAnchor(c.anchor);
    }
    int x, y;
    // A box wider than the window gets a negative position: (100 - 131) / 2 = -15.5, which becomes
    // -15 and not -16.
    QoComputeAnchor(QO_ANCHOR_CENTER, w, 0, 0, 131, 10, &x, &y);
    EXPECT_EQ(-15, x); // truncated toward zero
    fw->changes.width = saveW;
    fw->changes.height = saveH;
    fw->internalBorderWidth = saveB;
}

TEST_F(ValuesTest, ParseColorForms) {
    // A single hex digit fills the top and bottom four bits of its channel, so A gives A00A, not
    // AAAA. Two digits are repeated, four are used as they are, and the listed lengths of 5 and 15
    // digits are refused. Named colours scale a byte by 257, taking 255 to FFFF. Names ignore case
    // and may hold one space between words, but not two.
    struct {
        const char *spec;
        int ok;
        unsigned short r, g, b;
    } cases[] = {
        {"#A5F", 1, 0xA00A, 0x5005, 0xF00F},
        {"#AB12CD", 1, 0xABAB, 0x1212, 0xCDCD},
        {"#123456789abc", 1, 0x1234, 0x5678, 0x9abc},
        {"#fff", 1, 0xF00F, 0xF00F, 0xF00F},
        {"#abcdeabcdeabcde", 0, 0, 0, 0},
        {"#", 0, 0, 0, 0},
        {"#12345", 0, 0, 0, 0},
        {"#ggg", 0, 0, 0, 0},
        {"ALICEBLUE", 1, 240 * 257, 248 * 257, 255 * 257},
        {"AliceBlue", 1, 240 * 257, 248 * 257, 255 * 257},
        {"alice blue", 1, 240 * 257, 248 * 257, 255 * 257},
        {"Alice  Blue", 0, 0, 0, 0},
        {"snow", 1, 255 * 257, 250 * 257, 250 * 257},
        {"YellowGreen", 1, 154 * 257, 205 * 257, 50 * 257},
        {"gray100", 1, 0xFFFF, 0xFFFF, 0xFFFF},
        {"", 0, 0, 0, 0},
        {"nosuchcolour", 0, 0, 0, 0},
    };
    for (auto &c : cases) {
        XColor color = {};
        // A marker that must survive a refused specification.
        color.pixel = 77;
        int ok = XParseColor(NULL, 0, c.spec, &color);
        EXPECT_EQ(c.ok, ok) << c.spec;
        if (ok) {
            EXPECT_EQ(c.r, color.red) << c.spec;
            EXPECT_EQ(c.g, color.green) << c.spec;
            EXPECT_EQ(c.b, color.blue) << c.spec;
            // The three X flags DoRed, DoGreen and DoBlue together, 1 + 2 + 4.
            EXPECT_EQ(7, color.flags);
        } else {
            EXPECT_EQ(77u, color.pixel) << c.spec;
        }
    }
    XColor color;
    ASSERT_EQ(1, XParseColor(NULL, 0, "#fff", &color));
    // The pixel holds the high byte of each channel, with red lowest and blue above green. "#fff"
    // has channels of F00F and so gives F0 bytes, while "#102030" gives 30, 20, 10 below the
    // leading 20.
    EXPECT_EQ(0x20F0F0F0u, color.pixel);
    ASSERT_EQ(1, XParseColor(NULL, 0, "red", &color));
    EXPECT_EQ(0x200000FFu, color.pixel);
    ASSERT_EQ(1, XParseColor(NULL, 0, "#102030", &color));
    EXPECT_EQ(0x20302010u, color.pixel);
}

} // namespace
