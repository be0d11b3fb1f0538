// 3-D borders: the cache's counts, the shadow colours, the bevels of every relief read back
// pel by pel, PM's system colours on a systemWindow background, polygons and the focus ring.
#include "drawFixture.h"

#include <cstring>

namespace {

class BorderTest : public DrawTest {
  protected:
    std::string Result() { return Kel_GetStringResult(interp()); }
    // Returns the cache's counts for a name as text: the first number rises with each border
    // obtained, the second with each object that refers to the record, and an empty string means
    // no live record. The list is held while its string is copied, then released so that it is
    // freed.
    std::string Refs(const char *name) {
        Kel_Obj *list = QoDebugBorder(win_, name);
        Kel_IncrRefCount(list);
        std::string text = Kel_GetString(list);
        Kel_DecrRefCount(list);
        return text;
    }
    // A failure is recorded but does not stop the test, so the caller may still receive null. Each
    // successful call adds a count that needs its own Qo_Free3DBorder.
    Qo_3DBorder Get(const char *name) {
        Qo_3DBorder b = Qo_Get3DBorder(interp(), win_, Qo_GetUid(name));
        EXPECT_NE(nullptr, b) << Result();
        return b;
    }
};

// Looks behind the opaque handle at the record, to reach the shadow colours and GCs that the
// public calls do not expose.
QoBorder *Rec(Qo_3DBorder b) { return (QoBorder *)b; }

// The inner light shade equals the face colour on this background, so a check against kLight2
// cannot tell that half of a bevel from the interior.
const unsigned long kLight = 0xFFFFFF, kLight2 = 0xC0C0C0, kBg = 0xC0C0C0, kDark = 0x737373,
                    kDark2 = 0x000000;

TEST_F(BorderTest, BordersAreSharedByNameAndCountedLikeColours) {
    Qo_3DBorder a = Get("#c0c0c0");
    Qo_3DBorder b = Get("#c0c0c0");
    EXPECT_EQ(a, b);
    EXPECT_EQ("{2 0}", Refs("#c0c0c0"));
    EXPECT_STREQ("#c0c0c0", Qo_NameOf3DBorder(a));
    EXPECT_EQ(0xC0C0C0u, Qo_3DBorderColor(a)->pixel);
    EXPECT_EQ(0xC0C0C0u, QoGCOf(Qo_3DBorderGC(win_, a, QO_3D_FLAT_GC))->foreground);
    // This has to come before any call that needs a shadow of this border, since such a call would
    // create the GC.
    EXPECT_EQ(None, Rec(a)->lightGC) << "no shadows before a bevel needs them";
    Qo_SetBackgroundFromBorder(win_, a);
    EXPECT_EQ(0xC0C0C0u, Qo_Attributes(win_)->background_pixel);
    Qo_Free3DBorder(a);
    Qo_Free3DBorder(b);
    // Two gets needed two frees; after the second the name has no live record left.
    EXPECT_EQ("", Refs("#c0c0c0"));

    Kel_ResetResult(interp());
    // Five hex digits fit none of the X colour forms, which take the same number of digits for
    // red, green and blue. The failed lookup must also leave no record behind.
    EXPECT_EQ(nullptr, Qo_Get3DBorder(interp(), win_, Qo_GetUid("#c0c0c")));
    EXPECT_EQ("invalid color name \"#c0c0c\"", Result());
    EXPECT_EQ("", Refs("#c0c0c"));

    Kel_Obj *obj = Kel_NewStringObj("gray", -1);
    Kel_IncrRefCount(obj);
    // Allocating from an object turns it into a "border" object that remembers the record, which
    // is why the second count becomes 1.
    Qo_3DBorder c = Qo_Alloc3DBorderFromObj(interp(), win_, obj);
    ASSERT_NE(nullptr, c);
    EXPECT_STREQ("border", obj->typePtr->name);
    EXPECT_EQ("{1 1}", Refs("gray"));
    EXPECT_EQ(c, Qo_Get3DBorderFromObj(win_, obj));
    // Frees through the border and not through the object, so the object goes on pointing at a
    // record with no users.
    Qo_Free3DBorder(c);
    EXPECT_EQ("", Refs("gray")) << "dead, held by the object";
    // The object still refers to the dead record, and the allocation must see that and provide a
    // live one instead of handing back the old.
    Qo_3DBorder d = Qo_Alloc3DBorderFromObj(interp(), win_, obj);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ("{1 1}", Refs("gray"));
    Qo_Free3DBorderFromObj(win_, obj);
    EXPECT_EQ("", Refs("gray"));
    Kel_DecrRefCount(obj);
}

TEST_F(BorderTest, ShadowColoursFromTheBackground) {
    // Shadow components (3c + 65535) / 4 or 60%, and 90% or max(1.4c, halfway to white),
    // shown as their high bytes.
    struct Case {
        const char *bg;
        unsigned long dark, light;
    } cases[] = {
        {"black", 0x3F3F3F, 0x7F7F7F},   // 16383 and 32767 per component
        {"white", 0x999999, 0xE6E6E6},   // 39321 and 58981
        {"#c0c0c0", 0x737373, 0xFFFFFF}, // 29606 and 65535
        {"#102030", 0x4C5864, 0x889098}, // dark enough for lighter shadows
    };
    // For the red of #102030, c is 0x10 * 257 = 4112. The dark shade is (3 * 4112 + 65535) / 4 =
    // 19467, high byte 0x4C. For the light one 1.4c is 5756, less than the halfway value 34823, so
    // the latter wins with high byte 0x88.
    for (const Case &c : cases) {
        Qo_3DBorder b = Get(c.bg);
        GC light = Qo_3DBorderGC(win_, b, QO_3D_LIGHT_GC);
        GC dark = Qo_3DBorderGC(win_, b, QO_3D_DARK_GC);
        // The shadows are made on demand, so the colour pointers are looked at only after the two
        // GC requests above. The assertion guards the dereferences that follow.
        ASSERT_NE(nullptr, Rec(b)->darkColorPtr) << c.bg;
        EXPECT_EQ(c.dark, Rec(b)->darkColorPtr->pixel) << c.bg;
        EXPECT_EQ(c.light, Rec(b)->lightColorPtr->pixel) << c.bg;
        EXPECT_EQ(Rec(b)->lightColorPtr->pixel, QoGCOf(light)->foreground) << c.bg;
        EXPECT_EQ(Rec(b)->darkColorPtr->pixel, QoGCOf(dark)->foreground) << c.bg;
        // Selector 4 must answer with the face colour, while 5 and 9 must give 0 for each of these
        // backgrounds.
        EXPECT_EQ(Qo_3DBorderColor(b)->pixel, QoOS2GetBorderPixels(win_, b, 4)) << c.bg;
        EXPECT_EQ(0u, QoOS2GetBorderPixels(win_, b, 5)) << c.bg;
        EXPECT_EQ(0u, QoOS2GetBorderPixels(win_, b, 9)) << c.bg;
        Qo_Free3DBorder(b);
    }
}

// Pels of a 60x40 rectangle with 4-pel bevels at (10, 10): the outer and inner half of each
// side, the interior, and the corners.
struct ReliefCase {
    int relief;
    // Fields run in screen order, left to right and top to bottom. That puts the outer half first
    // on the left and top sides but last on the right and bottom, and the tables below are filled
    // by position.
    unsigned long leftOut, leftIn, rightIn, rightOut, topOut, topIn, bottomIn, bottomOut;
};

TEST_F(BorderTest, BevelsOfEveryRelief) {
    // Sunken is raised with the light and dark sides exchanged. Groove and ridge instead change
    // shade halfway through each bevel, which is why both halves of every side are sampled.
    const ReliefCase cases[] = {
        {QO_RELIEF_RAISED, kLight, kLight2, kDark, kDark2, kLight, kLight2, kDark, kDark2},
        {QO_RELIEF_SUNKEN, kDark2, kDark, kLight2, kLight, kDark2, kDark, kLight2, kLight},
        {QO_RELIEF_GROOVE, kDark, kLight, kDark, kLight, kDark, kLight, kDark, kLight},
        {QO_RELIEF_RIDGE, kLight, kDark, kLight, kDark, kLight, kDark, kLight, kDark},
        {QO_RELIEF_SOLID, 0, 0, 0, 0, 0, 0, 0, 0},
        {QO_RELIEF_FLAT, kBg, kBg, kBg, kBg, kBg, kBg, kBg, kBg},
    };
    Qo_3DBorder b = Get("#c0c0c0");
    for (const ReliefCase &c : cases) {
        const char *name = Qo_NameOfRelief(c.relief);
        // Repainting white removes the previous relief and gives the checks just outside the
        // rectangle a known colour.
        Fill(0, 0, W, H, 0xffffff);
        // The rectangle covers columns 10 to 69 and rows 10 to 49. A 4-pel bevel splits into
        // halves of 2, so the left side is 10-11 and 12-13, and the right side 66-67 and 68-69.
        Qo_Fill3DRectangle(win_, drawable_, b, 10, 10, 60, 40, 4, c.relief);
        EXPECT_EQ(c.leftOut, Pel(10, 30)) << name;
        EXPECT_EQ(c.leftOut, Pel(11, 30)) << name;
        EXPECT_EQ(c.leftIn, Pel(12, 30)) << name;
        EXPECT_EQ(c.leftIn, Pel(13, 30)) << name;
        EXPECT_EQ(kBg, Pel(14, 30)) << name;
        EXPECT_EQ(kBg, Pel(40, 30)) << name;
        EXPECT_EQ(c.rightIn, Pel(66, 30)) << name;
        EXPECT_EQ(c.rightIn, Pel(67, 30)) << name;
        EXPECT_EQ(c.rightOut, Pel(68, 30)) << name;
        EXPECT_EQ(c.rightOut, Pel(69, 30)) << name;
        EXPECT_EQ(c.topOut, Pel(40, 10)) << name;
        EXPECT_EQ(c.topOut, Pel(40, 11)) << name;
        EXPECT_EQ(c.topIn, Pel(40, 12)) << name;
        EXPECT_EQ(c.topIn, Pel(40, 13)) << name;
        EXPECT_EQ(c.bottomIn, Pel(40, 46)) << name;
        EXPECT_EQ(c.bottomIn, Pel(40, 47)) << name;
        EXPECT_EQ(c.bottomOut, Pel(40, 48)) << name;
        EXPECT_EQ(c.bottomOut, Pel(40, 49)) << name;
        // The corners: the top rows start one pel in, the bottom rows reach the left edge.
        EXPECT_EQ(c.leftOut, Pel(10, 10)) << name;
        EXPECT_EQ(c.rightOut, Pel(69, 10)) << name;
        EXPECT_EQ(c.bottomOut, Pel(10, 49)) << name;
        EXPECT_EQ(c.rightOut, Pel(69, 49)) << name;
        // One pel past the left, right and bottom edges must be untouched.
        EXPECT_EQ(0xFFFFFFu, Pel(9, 30)) << name;
        EXPECT_EQ(0xFFFFFFu, Pel(70, 30)) << name;
        EXPECT_EQ(0xFFFFFFu, Pel(40, 50)) << name;
        if (c.relief == QO_RELIEF_RAISED) {
            Save("bevel-raised");
        }
    }
    Qo_Free3DBorder(b);
}

TEST_F(BorderTest, NarrowRectanglesAndOnePelBevels) {
    Qo_3DBorder b = Get("#c0c0c0");
    // Width 3 with borderWidth 4 draws bevels one pel wide.
    Qo_Draw3DRectangle(win_, drawable_, b, 100, 10, 3, 20, 4, QO_RELIEF_SUNKEN);
    // Two 4-pel bevels cannot fit in 3 columns, so the width drops to 1: column 100 is the left
    // bevel, 102 the right, and 101 stays free. A single pel takes the outer shade.
    EXPECT_EQ(kDark2, Pel(100, 20));
    EXPECT_EQ(0xFFFFFFu, Pel(101, 20)) << "inside is not drawn";
    EXPECT_EQ(kLight, Pel(102, 20));
    EXPECT_EQ(kDark2, Pel(101, 10));
    // A one-pel-high bevel with both ends in fills x + 1 up to x + width - 1.
    Qo_3DHorizontalBevel(win_, drawable_, b, 10, 100, 20, 1, 1, 1, 1, QO_RELIEF_SUNKEN);
    EXPECT_EQ(0xFFFFFFu, Pel(10, 100));
    EXPECT_EQ(kDark2, Pel(11, 100));
    EXPECT_EQ(kDark2, Pel(28, 100));
    EXPECT_EQ(0xFFFFFFu, Pel(29, 100));
    // Ends out: the rows widen downwards.
    Qo_3DHorizontalBevel(win_, drawable_, b, 10, 110, 20, 3, 0, 0, 0, QO_RELIEF_SUNKEN);
    // With both ends out, the top row covers 12 to 26 and the bottom row 10 to 28, two pels wider
    // at each end over two rows. This is a bottom bevel, so the inner shade is on top and the
    // outer shade below.
    EXPECT_EQ(0xFFFFFFu, Pel(11, 110));
    EXPECT_EQ(kLight2, Pel(12, 110));
    EXPECT_EQ(kLight2, Pel(26, 110));
    EXPECT_EQ(0xFFFFFFu, Pel(27, 110));
    EXPECT_EQ(kLight, Pel(10, 112));
    EXPECT_EQ(kLight, Pel(28, 112));
    EXPECT_EQ(0xFFFFFFu, Pel(29, 112));
    // An odd left bevel gives its left (outer) half the extra pel.
    Qo_3DVerticalBevel(win_, drawable_, b, 150, 10, 3, 10, 1, QO_RELIEF_RAISED);
    // Three pels split into 2 outer and 1 inner, so the shade changes between 151 and 152. The
    // right bevel below mirrors this: its one inner pel is at 160 and the outer shade starts at
    // 161.
    EXPECT_EQ(kLight, Pel(151, 15));
    EXPECT_EQ(kLight2, Pel(152, 15));
    Qo_3DVerticalBevel(win_, drawable_, b, 160, 10, 3, 10, 0, QO_RELIEF_RAISED);
    EXPECT_EQ(kDark, Pel(160, 15));
    EXPECT_EQ(kDark2, Pel(161, 15));
    Qo_Free3DBorder(b);
}

TEST_F(BorderTest, SystemWindowBackgroundsUsePMButtonColours) {
    for (const char *bg : {"systemWindow", "SystemCaptionText"}) {
        // The fill is a colour unlikely to be a system one, because a white fill could pass for a
        // light bevel that was never drawn.
        Fill(0, 0, W, H, 0x123456);
        Qo_3DBorder b = Get(bg);
        Qo_Fill3DRectangle(win_, drawable_, b, 10, 10, 60, 40, 4, QO_RELIEF_RAISED);
        // The expected shades are asked of PM at run time, since they depend on the desktop's
        // colour scheme.
        unsigned long shadow = (unsigned long)WinQuerySysColor(HWND_DESKTOP, SYSCLR_BUTTONDARK, 0);
        unsigned long light = (unsigned long)WinQuerySysColor(HWND_DESKTOP, SYSCLR_BUTTONLIGHT, 0);
        unsigned long bgPixel = Qo_3DBorderColor(b)->pixel;
        // Here both halves of a side share one shade, unlike the computed shadows: columns 10 and
        // 12 are both light, 66 and 68 both dark.
        EXPECT_EQ(light, Pel(10, 30)) << bg;
        EXPECT_EQ(light, Pel(12, 30)) << bg << ": the 3-D light";
        EXPECT_EQ(bgPixel, Pel(40, 30)) << bg;
        EXPECT_EQ(shadow, Pel(66, 30)) << bg;
        EXPECT_EQ(shadow, Pel(68, 30)) << bg << ": the 3-D dark shadow";
        EXPECT_EQ(shadow, Pel(40, 49)) << bg;
        EXPECT_EQ(-39, QoOS2IndexOfColor(Rec(b)->darkColorPtr)) << bg;
        EXPECT_EQ(-41, QoOS2IndexOfColor(Rec(b)->lightColorPtr)) << bg;
        Qo_Free3DBorder(b);
    }
    // Each pass repaints the window, so the saved picture shows the second background.
    Save("bevel-system");
}

TEST_F(BorderTest, PolygonBevelsAndFocusRing) {
    Qo_3DBorder b = Get("#c0c0c0");
    // The last point repeats the first, so the triangle is passed as a closed outline of four
    // points.
    XPoint tri[4] = {{20, 150}, {80, 150}, {50, 100}, {20, 150}};
    Qo_Fill3DPolygon(win_, drawable_, b, tri, 4, 4, QO_RELIEF_RAISED);
    EXPECT_EQ(kBg, Pel(50, 135));
    // Sloped edges have no simple pel positions to test, so the shades are counted over a box that
    // encloses the triangle and its bevel.
    EXPECT_GT(Count(15, 95, 70, 60, kLight), 20);
    EXPECT_GT(Count(15, 95, 70, 60, kDark), 20);
    EXPECT_EQ(0, Count(15, 95, 70, 60, kDark2)) << "polygons use the two plain shadows";
    Save("bevel-polygon");

    XColor *red = Qo_GetColor(interp(), win_, Qo_GetUid("red"));
    GC gc = Qo_GCForColor(red, drawable_);
    Fill(0, 0, W, H, 0xffffff);
    // A ring of width 2 covers columns 0 and 1 on the left and W - 2 and W - 1 on the right, so
    // the third pel inward must still be white.
    Qo_DrawFocusHighlight(win_, gc, 2, drawable_);
    EXPECT_EQ(0xFF0000u, Pel(0, 0));
    EXPECT_EQ(0xFF0000u, Pel(W - 1, H - 1));
    EXPECT_EQ(0xFF0000u, Pel(1, 100));
    EXPECT_EQ(0xFFFFFFu, Pel(2, 100));
    EXPECT_EQ(0xFF0000u, Pel(100, 1));
    EXPECT_EQ(0xFFFFFFu, Pel(100, 2));
    EXPECT_EQ(0xFF0000u, Pel(W - 2, 100));
    EXPECT_EQ(0xFFFFFFu, Pel(W - 3, 100));
    Fill(0, 0, W, H, 0xffffff);
    // An inset of 3 moves the ring inward on every side: its left column is 3 and its right one W
    // - 1 - 3 = W - 4.
    QoDrawInsetFocusHighlight(win_, gc, 1, drawable_, 3);
    EXPECT_EQ(0xFFFFFFu, Pel(2, 2));
    EXPECT_EQ(0xFF0000u, Pel(3, 3));
    EXPECT_EQ(0xFF0000u, Pel(3, 100));
    EXPECT_EQ(0xFFFFFFu, Pel(4, 100));
    EXPECT_EQ(0xFF0000u, Pel(W - 4, H - 4));
    Fill(0, 0, W, H, 0xffffff);
    QopDrawHighlightBorder(win_, gc, NULL, 3, drawable_);
    EXPECT_EQ(0xFF0000u, Pel(2, 50));
    EXPECT_EQ(0xFFFFFFu, Pel(3, 50));
    // The GC was obtained from this colour, so the colour is kept until the last ring has been
    // drawn.
    Qo_FreeColor(red);
    Qo_Free3DBorder(b);
}

TEST_F(BorderTest, MisuseEndsTheProcess) {
    // In this style the child process runs the test again from its start, rather than continuing
    // from a fork in a program that may have several threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Qo_3DBorder b = Get("white");
    EXPECT_DEATH(Qo_3DBorderGC(win_, b, 7), "bogus \"which\" value in Qo_3DBorderGC");
    // The object has never been through an allocating call, and the plain getter finds existing
    // borders but does not create one. The panic happens in the child, so the border held by the
    // parent can still be freed below.
    EXPECT_DEATH(
        {
            Kel_Obj *obj = Kel_NewStringObj("never", -1);
            Qo_Get3DBorderFromObj(win_, obj);
        },
        "Qo_Get3DBorderFromObj called with non-existent border!");
    Qo_Free3DBorder(b);
}

} // namespace
