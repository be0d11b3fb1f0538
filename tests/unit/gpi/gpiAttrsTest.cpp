// Tests of attributes: bundles set and queried through their masks, defaults by mask, the
// setters that reach every bundle, refused values, colour tables and their queries.
#include "gpiTestSupport.h"

using gpitest::MemSpace;

namespace {

TEST(GpiAttrs, LineBundleFieldsByMaskAndDefaults) {
    MemSpace m(4, 4);
    LINEBUNDLE lb{};
    lb.lColor = CLR_BLUE;
    lb.usMixMode = FM_XOR;
    lb.lGeomWidth = 7;
    lb.usType = LINETYPE_DASHDOT;
    lb.usEnd = LINEEND_ROUND;
    lb.usJoin = LINEJOIN_MITRE;
    // The first mask names the fields to read from the bundle, the second the fields to put back
    // to their defaults. A field in neither mask keeps its value, whatever the bundle holds there.
    ASSERT_TRUE(GpiSetAttrs(m.hps, PRIM_LINE,
                            LBB_COLOR | LBB_MIX_MODE | LBB_GEOM_WIDTH | LBB_TYPE | LBB_END | LBB_JOIN,
                            0, &lb));
    EXPECT_EQ(GpiQueryLineType(m.hps), LINETYPE_DASHDOT);
    EXPECT_EQ(GpiQueryLineEnd(m.hps), LINEEND_ROUND);
    EXPECT_EQ(GpiQueryLineJoin(m.hps), LINEJOIN_MITRE);
    EXPECT_EQ(GpiQueryLineWidthGeom(m.hps), 7);
    LINEBUNDLE q{};
    // The result is the part of the mask whose fields are still at their defaults. Of the four
    // asked for, colour and type were set above, so back colour and width remain. q starts as
    // zeros, which lets the check on usEnd show that an unrequested field is not written.
    LONG defaults = GpiQueryAttrs(m.hps, PRIM_LINE, LBB_COLOR | LBB_BACK_COLOR | LBB_TYPE | LBB_WIDTH, &q);
    EXPECT_EQ(q.lColor, CLR_BLUE);
    EXPECT_EQ(q.usType, LINETYPE_DASHDOT);
    EXPECT_EQ(q.fxWidth, LINEWIDTH_NORMAL);
    EXPECT_EQ(defaults, LBB_BACK_COLOR | LBB_WIDTH) << "the fields still at their defaults";
    EXPECT_EQ(q.usEnd, 0) << "not asked for";
    // The area bundle did not change.
    AREABUNDLE ab{};
    GpiQueryAttrs(m.hps, PRIM_AREA, ABB_COLOR | ABB_MIX_MODE, &ab);
    EXPECT_EQ(ab.lColor, CLR_NEUTRAL);
    EXPECT_EQ(ab.usMixMode, FM_OVERPAINT);
    // Defaults by mask, and bad values refused whole.
    ASSERT_TRUE(GpiSetAttrs(m.hps, PRIM_LINE, 0, LBB_TYPE | LBB_JOIN, nullptr));
    // The bundle pointer can be null above because the first mask is 0, so there is no field to
    // read.
    EXPECT_EQ(GpiQueryLineType(m.hps), LINETYPE_SOLID);
    EXPECT_EQ(GpiQueryLineJoin(m.hps), LINEJOIN_BEVEL);
    // Two refusals, with the bad field on either side: first a bad type with a good colour, then a
    // good type with a bad colour. The type is still solid and not dotted afterwards, so the whole
    // bundle must be checked before a field is stored.
    lb.usType = 12;
    EXPECT_FALSE(GpiSetAttrs(m.hps, PRIM_LINE, LBB_TYPE | LBB_COLOR, 0, &lb));
    lb.usType = LINETYPE_DOT;
    lb.lColor = 999;
    EXPECT_FALSE(GpiSetAttrs(m.hps, PRIM_LINE, LBB_TYPE | LBB_COLOR, 0, &lb)) << "no index 999";
    EXPECT_EQ(GpiQueryLineType(m.hps), LINETYPE_SOLID) << "nothing of a refused bundle";
    EXPECT_FALSE(GpiSetAttrs(m.hps, 9, LBB_COLOR, 0, &lb));
    EXPECT_FALSE(GpiSetLineEnd(m.hps, 4));
    EXPECT_FALSE(GpiSetLineJoin(m.hps, -1));
    EXPECT_FALSE(GpiSetLineWidthGeom(m.hps, -2));
    EXPECT_FALSE(GpiSetMix(m.hps, 3));
    EXPECT_FALSE(GpiSetMix(m.hps, 18));
    EXPECT_FALSE(GpiSetPattern(m.hps, 20));
    EXPECT_FALSE(GpiSetPatternSet(m.hps, 77)) << "no such set";
}

TEST(GpiAttrs, ColourAndMixSettersReachEveryBundle) {
    MemSpace m(4, 4);
    ASSERT_TRUE(GpiSetColor(m.hps, CLR_PINK));
    ASSERT_TRUE(GpiSetBackColor(m.hps, CLR_YELLOW));
    ASSERT_TRUE(GpiSetMix(m.hps, FM_AND));
    ASSERT_TRUE(GpiSetBackMix(m.hps, BM_OVERPAINT));
    LINEBUNDLE lb{};
    CHARBUNDLE cb{};
    AREABUNDLE ab{};
    IMAGEBUNDLE ib{};
    MARKERBUNDLE mb{};
    // The low four mask bits mean the same in the five bundle types: colour, back colour, mix and
    // back mix. One mask therefore serves the five queries.
    const ULONG common = 0xF;
    GpiQueryAttrs(m.hps, PRIM_LINE, common, &lb);
    GpiQueryAttrs(m.hps, PRIM_CHAR, common, &cb);
    GpiQueryAttrs(m.hps, PRIM_AREA, common, &ab);
    GpiQueryAttrs(m.hps, PRIM_IMAGE, common, &ib);
    GpiQueryAttrs(m.hps, PRIM_MARKER, common, &mb);
    for (LONG c : {lb.lColor, cb.lColor, ab.lColor, ib.lColor, mb.lColor}) EXPECT_EQ(c, CLR_PINK);
    for (LONG c : {lb.lBackColor, cb.lBackColor, ab.lBackColor, ib.lBackColor, mb.lBackColor}) {
        EXPECT_EQ(c, CLR_YELLOW);
    }
    for (USHORT x : {lb.usMixMode, cb.usMixMode, ab.usMixMode, ib.usMixMode}) EXPECT_EQ(x, FM_AND);
    EXPECT_EQ(GpiQueryBackMix(m.hps), BM_OVERPAINT);
    // A character bundle set alone leaves the others.
    cb.lColor = CLR_GREEN;
    cb.usSet = 3;
    ASSERT_TRUE(GpiSetAttrs(m.hps, PRIM_CHAR, CBB_COLOR | CBB_SET, 0, &cb));
    // The general colour query does not follow the character bundle: it still gives pink after
    // that bundle alone turned green.
    EXPECT_EQ(GpiQueryColor(m.hps), CLR_PINK);
    CHARBUNDLE back{};
    GpiQueryAttrs(m.hps, PRIM_CHAR, CBB_COLOR | CBB_SET, &back);
    EXPECT_EQ(back.lColor, CLR_GREEN);
    EXPECT_EQ(back.usSet, 3);
    // A handle that names no presentation space gives an error value. The setters below run in
    // index mode, where the default table ends at 15; system colours and CLR_TRUE are special
    // values outside the table and are still accepted.
    EXPECT_EQ(GpiQueryColor(0x1234), CLR_ERROR);
    EXPECT_FALSE(GpiSetColor(m.hps, 16)) << "past the default table";
    EXPECT_TRUE(GpiSetColor(m.hps, SYSCLR_WINDOW));
    EXPECT_TRUE(GpiSetColor(m.hps, CLR_TRUE));
}

TEST(GpiAttrs, ColourTablesAndTheirQueries) {
    MemSpace m(4, 4);
    LONG table[3] = {0x010203, 0x040506, 0x070809};
    // The three colours go to consecutive indices from 16: 16, 17 and 18. LCOL_RESET is not given,
    // so the default entries stay, and the search for 0xFE0000 can still find red among them.
    ASSERT_TRUE(GpiCreateLogColorTable(m.hps, 0, LCOLF_CONSECRGB, 16, 3, table));
    EXPECT_EQ(GpiQueryRGBColor(m.hps, 0, 17), 0x040506);
    EXPECT_EQ(GpiQueryColorIndex(m.hps, 0, 0x070809), 18);
    EXPECT_EQ(GpiQueryColorIndex(m.hps, 0, 0xFE0000), CLR_RED) << "the nearest";
    LONG data[3];
    ASSERT_TRUE(GpiQueryColorData(m.hps, 3, data));
    EXPECT_EQ(data[0], LCOLF_CONSECRGB);
    // The highest index in the table: 16 + 3 - 1 = 18.
    EXPECT_EQ(data[2], 18);
    // Index and colour alternate here, and the count passed is that of the LONGs, not of the
    // pairs. Four LONGs make two entries, and a count of 3 would split a pair.
    LONG pairs[4] = {2, 0x0A0B0C, 40, 0x0D0E0F};
    ASSERT_TRUE(GpiCreateLogColorTable(m.hps, 0, LCOLF_INDRGB, 0, 4, pairs));
    EXPECT_EQ(GpiQueryRGBColor(m.hps, 0, CLR_RED), 0x0A0B0C);
    EXPECT_EQ(GpiQueryRGBColor(m.hps, 0, 40), 0x0D0E0F);
    LONG got[4];
    // With LCOLOPT_INDEX the output also alternates index and colour, so four LONGs hold entries
    // 16 and 17. Entry 16 comes from the first table, which shows that the second call added to
    // it.
    EXPECT_EQ(GpiQueryLogColorTable(m.hps, LCOLOPT_INDEX, 16, 4, got), 4);
    EXPECT_EQ(got[0], 16);
    EXPECT_EQ(got[1], 0x010203);
    EXPECT_FALSE(GpiCreateLogColorTable(m.hps, 0, LCOLF_INDRGB, 0, 3, pairs)) << "odd count";
    // The reset drops the added entries: red has its default value again and index 40 is unknown.
    ASSERT_TRUE(GpiCreateLogColorTable(m.hps, LCOL_RESET, LCOLF_DEFAULT, 0, 0, nullptr));
    EXPECT_EQ(GpiQueryRGBColor(m.hps, 0, CLR_RED), 0xFF0000);
    EXPECT_EQ(GpiQueryRGBColor(m.hps, 0, 40), CLR_ERROR);
    // In RGB mode there is no table to list, so the query returns QLCT_RGB in place of a count,
    // and colours stand for themselves up to 24 bits.
    ASSERT_TRUE(GpiCreateLogColorTable(m.hps, 0, LCOLF_RGB, 0, 0, nullptr));
    EXPECT_EQ(GpiQueryLogColorTable(m.hps, 0, 0, 4, got), QLCT_RGB);
    EXPECT_EQ(GpiQueryRGBColor(m.hps, 0, 0x123456), 0x123456);
    EXPECT_EQ(GpiQueryNearestColor(m.hps, 0, 0x123456), 0x123456) << "a 24-bit bitmap";
    EXPECT_EQ(GpiQueryNearestColor(m.hps, 0, 0x1000000), CLR_ERROR);
}

} // namespace
