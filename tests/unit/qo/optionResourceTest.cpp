// Option tables and configuration specs holding resources: empty colours on rows that allow
// them, monochrome defaults on a depth-1 window, and cache counts around a failed configure.
#include "optionFixture.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Rows differ in what they keep: -background has an object and an XColor, -foreground an object
// alone, and -border an internal border alone, whose text has to be worked out from the border
// when it is asked for.
struct Record {
    Kel_Obj *objs[4];
    XColor *background;
    Qo_3DBorder border;
    int width;
};

// Gives the byte offset of one array element, as the table wants it. With 8-byte pointers OBJ(2)
// is 16 bytes past the start of objs.
#define OBJ(i) (int)(offsetof(Record, objs) + (i) * sizeof(Kel_Obj *))
#define F(f) (int)offsetof(Record, f)

// For the colour and border rows the client data is the default used on a monochrome window:
// "white" replaces #d9d9d9 and "black" replaces gray50. The -foreground row gives none.
Qo_OptionSpec specs[] = {
    {QO_OPTION_COLOR, "-background", "background", "Background", "#d9d9d9", OBJ(0),
     F(background), 0, (ClientData) "white", 1},
    {QO_OPTION_COLOR, "-foreground", "foreground", "Foreground", "black", OBJ(1), -1,
     QO_OPTION_NULL_OK, NULL, 2},
    {QO_OPTION_BORDER, "-border", "border", "Border", "gray50", -1, F(border), 0,
     (ClientData) "black", 4},
    {QO_OPTION_INT, "-width", "width", "Width", "1", OBJ(2), F(width), 0, NULL, 8},
    {QO_OPTION_END, NULL, NULL, NULL, NULL, -1, -1, 0, NULL, 0},
};

class OptionResourceTest : public OptionWindowFixture {
  protected:
    void SetUp() override { Open(".res", specs); }
    // The caches' answers for the names the tests use.
    std::string Counts() { return DebugCounts({"red", "green", "blue", "#d9d9d9", "black", "gray50"}, {QoDebugColor, QoDebugBorder}); }
};

// Two rows get the same empty string. On -foreground, which has QO_OPTION_NULL_OK, it clears the
// object slot and reads back empty; on -background, which lacks the flag, it is an error.
TEST_F(OptionResourceTest, EmptyColoursOnlyWhereTheRowAllowsThem) {
    Record rec;
    memset(&rec, 0, sizeof(rec));
    ASSERT_EQ(KEL_OK, Qo_InitOptions(interp(), (char *)&rec, table_, win_))
        << Kel_GetStringResult(interp());
    EXPECT_STREQ("#d9d9d9", Qo_NameOfColor(rec.background));
    EXPECT_EQ("black", Value(&rec, "-foreground"));
    EXPECT_EQ("gray50", Value(&rec, "-border")); // rebuilt from the internal slot
    EXPECT_EQ("", Set(&rec, {"-foreground", ""}, NULL));
    EXPECT_EQ(nullptr, rec.objs[1]);
    EXPECT_EQ("", Value(&rec, "-foreground"));
    XColor *before = rec.background;
    EXPECT_EQ(0u, Set(&rec, {"-background", ""}, NULL).find("error: "));
    // Comparing the pointer, not the colour name, shows that the slot was left as it was after the
    // refusal.
    EXPECT_EQ(before, rec.background);
    Qo_FreeConfigOptions((char *)&rec, table_, win_);
}

TEST_F(OptionResourceTest, CountsAreTheSameAfterAFailedConfigureIsRolledBack) {
    std::string initial = Counts();
    Record rec;
    memset(&rec, 0, sizeof(rec));
    ASSERT_EQ(KEL_OK, Qo_InitOptions(interp(), (char *)&rec, table_, win_));
    std::string before = Counts();
    Qo_SavedOptions saved;
    // The three resource options stand before the bad integer, so each has been changed by the
    // time the call fails and has to be undone.
    std::string r = Set(&rec, {"-background", "red", "-border", "blue", "-foreground", "green",
                               "-width", "wide"},
                        &saved);
    EXPECT_EQ("error: expected integer but got \"wide\"", r);
    EXPECT_EQ(before, Counts());
    EXPECT_EQ("", Set(&rec, {"-background", "red", "-border", "blue"}, &saved));
    // The new red and blue are now counted, and the saved block still holds the values they
    // replaced, so the counts cannot match the baseline.
    EXPECT_NE(before, Counts());
    // Drops the replaced background and border. After this the record alone holds references, and
    // freeing it must bring the counts back to "initial".
    Qo_FreeSavedOptions(&saved);
    EXPECT_STREQ("red", Qo_NameOfColor(rec.background));
    Qo_FreeConfigOptions((char *)&rec, table_, win_);
    EXPECT_EQ(initial, Counts());
}

TEST_F(OptionResourceTest, MonochromeDefaultsOnADepthOneWindow) {
    // The depth has to be forced before Qo_InitOptions, because that is where the default is
    // picked. The true depth is put back at the end, before the fixture destroys the window.
    int savedDepth = Qo_Depth(win_);
    ((QoWindow *)win_)->depth = 1;
    Record rec;
    memset(&rec, 0, sizeof(rec));
    ASSERT_EQ(KEL_OK, Qo_InitOptions(interp(), (char *)&rec, table_, win_))
        << Kel_GetStringResult(interp());
    EXPECT_STREQ("white", Qo_NameOfColor(rec.background));
    EXPECT_STREQ("black", Qo_NameOf3DBorder(rec.border));
    Kel_Obj *name = Kel_NewStringObj("-background", -1);
    Kel_IncrRefCount(name);
    Kel_Obj *info = Qo_GetOptionInfo(interp(), (char *)&rec, table_, name, win_);
    Kel_IncrRefCount(info);
    // The five words are the option name, database name, database class, default and current
    // value. The fourth is "white" and not "#d9d9d9", so the report follows the window's depth
    // too.
    EXPECT_STREQ("-background background Background white white", Kel_GetString(info));
    Kel_DecrRefCount(info);
    Kel_DecrRefCount(name);
    Qo_FreeConfigOptions((char *)&rec, table_, win_);
    ((QoWindow *)win_)->depth = savedDepth;
}

struct SpecWidget {
    XColor *color;
    Qo_3DBorder border;
};

// Only -color allows null, so the test clears that one and leaves -border at its default.
Qo_ConfigSpec configSpecs[] = {
    {QO_CONFIG_COLOR, "-color", "color", "Color", "blue", (int)offsetof(SpecWidget, color),
     QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_BORDER, "-border", "border", "Border", "green", (int)offsetof(SpecWidget, border),
     0, NULL},
    {QO_CONFIG_END, NULL, NULL, NULL, NULL, 0, 0, NULL},
};

TEST_F(OptionResourceTest, ConfigSpecsHoldAndReleaseColoursAndBorders) {
    std::string initial = Counts();
    SpecWidget w;
    memset(&w, 0, sizeof(w));
    const char *args[] = {"-color", "red"};
    Kel_ResetResult(interp());
    // Only -color is given, so with flags 0 the border comes from its default, green, while red
    // takes the place of the default blue.
    ASSERT_EQ(KEL_OK, Qo_ConfigureWidget(interp(), win_, configSpecs, 2, args, (char *)&w, 0))
        << Kel_GetStringResult(interp());
    EXPECT_STREQ("red", Qo_NameOfColor(w.color));
    EXPECT_STREQ("green", Qo_NameOf3DBorder(w.border));
    ASSERT_EQ(KEL_OK, Qo_ConfigureValue(interp(), win_, configSpecs, (char *)&w, "-color", 0));
    EXPECT_STREQ("red", Kel_GetStringResult(interp()));
    const char *empty[] = {"-color", ""};
    // QO_CONFIG_ARGV_ONLY limits the call to the options in the words, so -border is not set again
    // here.
    ASSERT_EQ(KEL_OK, Qo_ConfigureWidget(interp(), win_, configSpecs, 2, empty, (char *)&w,
                                         QO_CONFIG_ARGV_ONLY));
    EXPECT_EQ(nullptr, w.color);
    ASSERT_EQ(KEL_OK, Qo_ConfigureValue(interp(), win_, configSpecs, (char *)&w, "-color", 0));
    EXPECT_STREQ("", Kel_GetStringResult(interp()));
    // Releases what is left, the green border, and clears its slot. The colour slot is already
    // null by now and must be passed over without harm.
    Qo_FreeOptions(configSpecs, (char *)&w, Qo_Display(win_), 0);
    EXPECT_EQ(nullptr, w.border);
    EXPECT_EQ(initial, Counts());
}

} // namespace
