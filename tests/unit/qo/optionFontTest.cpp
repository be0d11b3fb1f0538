// Font values in both configuration systems: references taken through the font cache,
// released once by a later change, by rollback, by commit or by freeing the record.
#include "optionFixture.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// The -font row fills both fontObj and font, while -titlefont has no Qo_Font slot, so the tests
// can check that title by its object or by reading the option back, not through Qo_NameOfFont.
struct Record {
    Kel_Obj *fontObj;
    Qo_Font font;
    Kel_Obj *titleObj;
    int width;
};

// The empty default of -titlefont works because its row allows null. The -width row holds no
// resource: it is there to fail after the fonts ahead of it have been accepted.
Qo_OptionSpec specs[] = {
    {QO_OPTION_FONT, "-font", "font", "Font", "Courier 10", (int)offsetof(Record, fontObj),
     (int)offsetof(Record, font), 0, NULL, 1},
    {QO_OPTION_FONT, "-titlefont", "titleFont", "Font", "", (int)offsetof(Record, titleObj), -1,
     QO_OPTION_NULL_OK, NULL, 2},
    {QO_OPTION_INT, "-width", "width", "Width", "1", -1, (int)offsetof(Record, width), 0, NULL,
     4},
    {QO_OPTION_END, NULL, NULL, NULL, NULL, -1, -1, 0, NULL, 0},
};

struct SpecWidget {
    Qo_Font font;
};

Qo_ConfigSpec configSpecs[] = {
    {QO_CONFIG_FONT, "-font", "font", "Font", "Courier 10", (int)offsetof(SpecWidget, font), 0,
     NULL},
    {QO_CONFIG_END, NULL, NULL, NULL, NULL, 0, 0, NULL},
};

class OptionFontTest : public OptionWindowFixture {
  protected:
    void SetUp() override { Open(".fonts", specs); }
    // The caches' answers for the names the tests use.
    std::string Counts() { return DebugCounts({"Courier 10", "Courier 12", "Times 14"}, {QoDebugFont}); }
};

// The counts are compared with two baselines: "before", with the defaults held, after each failed
// call, and "initial", with nothing held, once the record is freed.
TEST_F(OptionFontTest, FontsAreCountedAcrossRollbackCommitAndFree) {
    std::string initial = Counts();
    Record rec;
    memset(&rec, 0, sizeof(rec));
    ASSERT_EQ(KEL_OK, Qo_InitOptions(interp(), (char *)&rec, table_, win_))
        << Kel_GetStringResult(interp());
    EXPECT_STREQ("Courier 10", Qo_NameOfFont(rec.font));
    EXPECT_EQ(nullptr, rec.titleObj); // empty default on a NULL_OK row
    std::string before = Counts();
    // If holding Courier 10 did not change the counts, the later comparisons would prove nothing.
    EXPECT_NE(initial, before);

    Qo_SavedOptions saved;
    // Both fonts are valid and are taken before "wide" is refused. The rollback has to release
    // Courier 12 and Times 14 and put back the same hold on Courier 10, all inside this one call.
    EXPECT_EQ("error: expected integer but got \"wide\"",
              Set(&rec, {"-font", "Courier 12", "-titlefont", "Times 14", "-width", "wide"},
                  &saved));
    EXPECT_EQ(before, Counts());
    EXPECT_STREQ("Courier 10", Qo_NameOfFont(rec.font));

    // The family and size parse, so the failure comes from the third word. No saved block is
    // passed, and the font in use must survive all the same.
    EXPECT_EQ("error: unknown font style \"bogus\"", Set(&rec, {"-font", "Courier 10 bogus"}, NULL));
    EXPECT_EQ(before, Counts());

    EXPECT_EQ("", Set(&rec, {"-font", "Courier 12", "-titlefont", "Times 14"}, &saved));
    // The replaced Courier 10 stays referenced by the saved block up to here; skipping this step
    // would leave the final count too high.
    Qo_FreeSavedOptions(&saved);
    EXPECT_STREQ("Courier 12", Qo_NameOfFont(rec.font));
    EXPECT_EQ("Times 14", Value(&rec, "-titlefont"));
    EXPECT_EQ("", Set(&rec, {"-titlefont", ""}, NULL));
    EXPECT_EQ("", Value(&rec, "-titlefont"));
    // The record is freed while the window and table still exist, since both are needed to find
    // and release its values. The object slot is null afterwards.
    Qo_FreeConfigOptions((char *)&rec, table_, win_);
    EXPECT_EQ(nullptr, rec.fontObj);
    EXPECT_EQ(initial, Counts());
}

TEST_F(OptionFontTest, ConfigSpecsHoldOneFontAtATime) {
    std::string initial = Counts();
    SpecWidget w;
    memset(&w, 0, sizeof(w));
    Kel_ResetResult(interp());
    ASSERT_EQ(KEL_OK, Qo_ConfigureWidget(interp(), win_, configSpecs, 0, NULL, (char *)&w, 0))
        << Kel_GetStringResult(interp());
    EXPECT_STREQ("Courier 10", Qo_NameOfFont(w.font));
    const char *args[] = {"-font", "Times 14"};
    // The flags are 0, as in the first call, yet the word given wins over the row's Courier 10
    // default. The slot has room for one font, so the old reference has to go when Times 14 is
    // stored.
    ASSERT_EQ(KEL_OK, Qo_ConfigureWidget(interp(), win_, configSpecs, 2, args, (char *)&w, 0));
    ASSERT_EQ(KEL_OK, Qo_ConfigureValue(interp(), win_, configSpecs, (char *)&w, "-font", 0));
    EXPECT_STREQ("Times 14", Kel_GetStringResult(interp()));
    const char *bad[] = {"-font", "Courier 10 bogus"};
    Kel_ResetResult(interp());
    // The new text must be parsed before the old font is let go: a release first would leave the
    // slot pointing at a font that is no longer held.
    EXPECT_EQ(KEL_ERROR, Qo_ConfigureWidget(interp(), win_, configSpecs, 2, bad, (char *)&w, 0));
    EXPECT_STREQ("Times 14", Qo_NameOfFont(w.font)); // the old font stays on a parse error
    Qo_FreeOptions(configSpecs, (char *)&w, Qo_Display(win_), 0);
    EXPECT_EQ(nullptr, w.font);
    // Equality here covers the replaced Courier 10, the freed Times 14 and the refused text, which
    // must have left nothing behind.
    EXPECT_EQ(initial, Counts());
}

} // namespace
