// Bitmap and cursor values in both configuration systems: references taken through their
// caches and released once, cursors set on the widget's window, counts kept by rollback.
#include "optionFixture.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// The three resource rows use three slot layouts: -bitmap keeps both the value object and the
// Pixmap, -cursor just the internal slot, and -stipple just the object. An offset of -1 in the
// table below stands for the slot a row lacks.
struct Record {
    Kel_Obj *bitmapObj;
    Pixmap bitmap;
    int width;
    Qo_Cursor cursor;
    Kel_Obj *stippleObj;
};

Qo_OptionSpec specs[] = {
    {QO_OPTION_BITMAP, "-bitmap", "bitmap", "Bitmap", "gray50", (int)offsetof(Record, bitmapObj),
     (int)offsetof(Record, bitmap), 0, NULL, 1},
    {QO_OPTION_INT, "-width", "width", "Width", "1", -1, (int)offsetof(Record, width), 0, NULL, 2},
    {QO_OPTION_CURSOR, "-cursor", "cursor", "Cursor", "", -1, (int)offsetof(Record, cursor),
     QO_OPTION_NULL_OK, NULL, 4},
    {QO_OPTION_BITMAP, "-stipple", "stipple", "Bitmap", "", (int)offsetof(Record, stippleObj), -1,
     QO_OPTION_NULL_OK, NULL, 8},
    {QO_OPTION_END, NULL, NULL, NULL, NULL, -1, -1, 0, NULL, 0},
};

struct SpecWidget {
    Pixmap bitmap;
    Qo_Cursor cursor;
};

Qo_ConfigSpec configSpecs[] = {
    {QO_CONFIG_BITMAP, "-bitmap", "bitmap", "Bitmap", "gray25", (int)offsetof(SpecWidget, bitmap),
     QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_ACTIVE_CURSOR, "-cursor", "cursor", "Cursor", "watch",
     (int)offsetof(SpecWidget, cursor), QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_END, NULL, NULL, NULL, NULL, 0, 0, NULL},
};

// The inherited TearDown deletes the table and the window but knows nothing of a test's record, so
// each test frees its own values before it ends.
class OptionBitmapTest : public OptionWindowFixture {
  protected:
    void SetUp() override { Open(".bitmaps", specs); }
    // The caches' answers for the names the tests use.
    std::string Counts() { return DebugCounts({"gray50", "gray25", "gray12", "questhead", "watch", "xterm"}, {QoDebugBitmap, QoDebugCursor}); }
};

TEST_F(OptionBitmapTest, BitmapsAndCursorsAreCountedAcrossRollbackCommitAndFree) {
    std::string initial = Counts();
    Record rec;
    // The slots must start as null or None, so that no stack garbage can be taken for a value the
    // record already holds.
    memset(&rec, 0, sizeof(rec));
    ASSERT_EQ(KEL_OK, Qo_InitOptions(interp(), (char *)&rec, table_, win_))
        << Kel_GetStringResult(interp());
    EXPECT_STREQ("gray50", Qo_NameOfBitmap(Qo_Display(win_), rec.bitmap));
    EXPECT_EQ((Qo_Cursor)None, rec.cursor);
    EXPECT_EQ(nullptr, rec.stippleObj);
    std::string before = Counts();
    // This shows that the counts do react to a held reference; without it the equality checks
    // below could pass on counts that never move.
    EXPECT_NE(initial, before);

    Qo_SavedOptions saved;
    // The bad -width comes last, so three resources have already been taken when the call fails.
    // The call itself undoes them: no restore follows here, yet gray25, watch and gray12 are back
    // at their old counts and gray50 is still held.
    EXPECT_EQ("error: expected integer but got \"wide\"",
              Set(&rec, {"-bitmap", "gray25", "-cursor", "watch", "-stipple", "gray12", "-width",
                         "wide"},
                  &saved));
    EXPECT_EQ(before, Counts());
    EXPECT_STREQ("gray50", Qo_NameOfBitmap(Qo_Display(win_), rec.bitmap));
    EXPECT_EQ((Qo_Cursor)None, rec.cursor);
    // With no saved block a single bad value must still leave the old one in place and the counts
    // unmoved.
    EXPECT_EQ(0u, Set(&rec, {"-bitmap", "nosuchbitmap"}, NULL).find("error: "));
    EXPECT_EQ("error: bad cursor spec \"watchh\"", Set(&rec, {"-cursor", "watchh"}, NULL));
    EXPECT_EQ(before, Counts());

    EXPECT_EQ("", Set(&rec, {"-bitmap", "questhead", "-cursor", "xterm", "-stipple", "gray12"},
                      &saved));
    // Until this call the saved block holds the replaced gray50, which a restore would need.
    // Freeing the block makes the new values final, and the last count check depends on it.
    Qo_FreeSavedOptions(&saved);
    EXPECT_STREQ("questhead", Qo_NameOfBitmap(Qo_Display(win_), rec.bitmap));
    EXPECT_STREQ("xterm", Qo_NameOfCursor(Qo_Display(win_), rec.cursor));
    // Without a saved block there is nothing to restore to, so xterm is given up in this call and
    // the slot goes back to None.
    EXPECT_EQ("", Set(&rec, {"-cursor", ""}, NULL));
    EXPECT_EQ((Qo_Cursor)None, rec.cursor);
    Qo_FreeConfigOptions((char *)&rec, table_, win_);
    EXPECT_EQ(initial, Counts());
}

TEST_F(OptionBitmapTest, ConfigSpecsHoldBitmapsAndActiveCursors) {
    std::string initial = Counts();
    SpecWidget w;
    memset(&w, 0, sizeof(w));
    Kel_ResetResult(interp());
    ASSERT_EQ(KEL_OK, Qo_ConfigureWidget(interp(), win_, configSpecs, 0, NULL, (char *)&w, 0))
        << Kel_GetStringResult(interp());
    EXPECT_STREQ("gray25", Qo_NameOfBitmap(Qo_Display(win_), w.bitmap));
    EXPECT_STREQ("watch", Qo_NameOfCursor(Qo_Display(win_), w.cursor));
    const char *args[] = {"-bitmap", "", "-cursor", "xterm"};
    // The count 4 is in words, not pairs. The empty -bitmap is accepted because its row has
    // QO_CONFIG_NULL_OK, and it reads back below as an empty string.
    ASSERT_EQ(KEL_OK, Qo_ConfigureWidget(interp(), win_, configSpecs, 4, args, (char *)&w,
                                         QO_CONFIG_ARGV_ONLY));
    EXPECT_EQ((Pixmap)None, w.bitmap);
    ASSERT_EQ(KEL_OK, Qo_ConfigureValue(interp(), win_, configSpecs, (char *)&w, "-bitmap", 0));
    EXPECT_STREQ("", Kel_GetStringResult(interp()));
    ASSERT_EQ(KEL_OK, Qo_ConfigureValue(interp(), win_, configSpecs, (char *)&w, "-cursor", 0));
    EXPECT_STREQ("xterm", Kel_GetStringResult(interp()));
    // Freeing also resets the slot to None, so the record keeps no stale cursor. The counts then
    // prove that the replaced gray25 and watch were released as well as xterm.
    Qo_FreeOptions(configSpecs, (char *)&w, Qo_Display(win_), 0);
    EXPECT_EQ((Qo_Cursor)None, w.cursor);
    EXPECT_EQ(initial, Counts());
}

} // namespace
