// The system atom table, and font names longer than a metrics record holds, given whole
// through it.
#include "fontTestSupport.h"

namespace {

using fonttest::FontTest;

TEST_F(FontTest, AtomsCountTheirUsesAndQueryIntoShortBuffers) {
    HATOMTBL table = WinQuerySystemAtomTable();
    ATOM a = WinAddAtom(table, "an atom of the font tests");
    // String atoms start at 0xC000; the values below that are integer atoms, such as the 123
    // further down.
    ASSERT_GE(a, 0xC000u);
    // The same text gives the same atom and adds a use, so two deletions are needed before the
    // name is gone.
    EXPECT_EQ(WinAddAtom(table, "an atom of the font tests"), a);
    EXPECT_EQ(WinQueryAtomUsage(table, a), 2u);
    EXPECT_EQ(WinFindAtom(table, "an atom of the font tests"), a);
    EXPECT_EQ(WinQueryAtomLength(table, a), 25u);
    char small[8];
    // Eight bytes hold 7 characters and the closing zero, and the count returned leaves out the
    // zero.
    EXPECT_EQ(WinQueryAtomName(table, a, small, sizeof small), 7u);
    EXPECT_STREQ(small, "an atom");
    EXPECT_EQ(WinQueryAtomName(table, a, small, 0), 0u);
    // WinDeleteAtom returns 0 when it succeeds and the atom itself when it fails, so the third
    // deletion below, with no use left, gives back a.
    EXPECT_EQ(WinDeleteAtom(table, a), 0u);
    EXPECT_EQ(WinFindAtom(table, "an atom of the font tests"), a) << "still used once";
    EXPECT_EQ(WinDeleteAtom(table, a), 0u);
    EXPECT_EQ(WinFindAtom(table, "an atom of the font tests"), 0u);
    EXPECT_EQ(WinDeleteAtom(table, a), a) << "gone";
    EXPECT_EQ(WinQueryAtomLength(table, a), 0u);
    EXPECT_EQ(WinAddAtom(table, "#123"), 123u) << "an integer atom";
    char name[8];
    EXPECT_EQ(WinQueryAtomName(table, 123, name, sizeof name), 4u);
    EXPECT_STREQ(name, "#123");
    EXPECT_EQ(WinAddAtom(table, ""), 0u);
    EXPECT_EQ(WinAddAtom(0x1234, "x"), 0u) << "not an atom table";
}

TEST_F(FontTest, ALongFaceNameIsTruncatedAndGivenWholeThroughAtoms) {
    const char family[] = "A Family Name Longer Than The Record Holds";
    const char face[] = "A Face Name Longer Than Thirty-One Bytes";
    ASSERT_TRUE(HostGpiAddFace(family, face, "DejaVuSans.ttf", 15));
    EXPECT_FALSE(HostGpiAddFace("X", "X", "/etc/passwd", 15)) << "only catalogue files";
    EXPECT_FALSE(HostGpiAddFace("X", "X", "DejaVuSans.ttf", 0));
    std::vector<FONTMETRICS> fonts = Fonts(nullptr);
    // The new face is expected last in the list, so its lMatch is compared with the list's size
    // below. This is a reference into fonts, so the vector must stay unchanged while it is used.
    const FONTMETRICS &added = fonts.back();
    EXPECT_EQ(strlen(added.szFacename), 31u);
    // The face name has 40 characters; the 32-byte field keeps the first 31 and a closing zero.
    EXPECT_EQ(std::string(added.szFacename), std::string(face, 31));
    EXPECT_TRUE(added.fsType & FM_TYPE_FACETRUNC);
    EXPECT_TRUE(added.fsType & FM_TYPE_FAMTRUNC);
    char whole[64];
    HATOMTBL table = WinQuerySystemAtomTable();
    EXPECT_EQ(WinQueryAtomName(table, added.FaceNameAtom, whole, sizeof whole), strlen(face));
    EXPECT_STREQ(whole, face);
    EXPECT_EQ(WinQueryAtomName(table, added.FamilyNameAtom, whole, sizeof whole), strlen(family));
    EXPECT_STREQ(whole, family);
    EXPECT_EQ(added.lEmHeight, 15);
    EXPECT_EQ(added.lMatch, static_cast<LONG>(fonts.size()));
    // The truncated name is what a logical font names.
    EXPECT_EQ(Select(1, added.szFacename, added.lMaxBaselineExt), FONT_MATCH);
    // Equal match numbers show that the truncated name selected the added face itself.
    EXPECT_EQ(Metrics().lMatch, added.lMatch);
}

} // namespace
