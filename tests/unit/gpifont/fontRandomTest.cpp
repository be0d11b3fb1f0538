// Random bytes in every code page through the width table and text boxes: single-byte pages
// measure as the sum of their width-table entries, UTF-8 never more than one glyph a byte.
#include "fontTestSupport.h"

#include <random>

namespace {

using fonttest::FontTest;

TEST_F(FontTest, RandomBytesMeasureConsistentlyInEveryCodePage) {
    const char *faces[] = {"WarpSans", "Helv", "Symbol", "Times New Roman", "Courier Bold"};
    for (LONG i = 0; i < 5; i++) {
        ASSERT_EQ(Select(i + 1, faces[i], 14, 0, i % 2 ? FATTR_SEL_BOLD : FATTR_SEL_ITALIC), FONT_MATCH);
    }
    std::mt19937 random(24);
    const USHORT pages[] = {437, 850, 819, 1004, 1252, 1208};
    for (int round = 0; round < 600; round++) {
        USHORT cp = pages[round % 6];
        LONG lcid = 1 + (round / 6) % 5;
        ASSERT_TRUE(GpiSetCp(hps_, cp));
        ASSERT_TRUE(GpiSetCharSet(hps_, lcid));
        std::string text(random() % 40, '\0');
        for (char &c : text) {
            c = static_cast<char>(random());
        }
        SCOPED_TRACE(testing::Message() << "cp " << cp << " font " << faces[lcid - 1]);
        std::vector<POINTL> box = Box(text);
        LONG widths[256];
        ASSERT_TRUE(GpiQueryWidthTable(hps_, 0, 256, widths));
        bool symbol = lcid == 3;
        if (cp != 1208 || symbol) {
            LONG sum = 0;
            for (unsigned char b : text) {
                sum += widths[b];
            }
            EXPECT_EQ(box[TXTBOX_CONCAT].x, sum);
        } else {
            EXPECT_GE(box[TXTBOX_CONCAT].x, 0);
            EXPECT_LE(box[TXTBOX_CONCAT].x, static_cast<LONG>(text.size()) * Metrics().lMaxCharInc);
        }
        EXPECT_EQ(box[TXTBOX_TOPLEFT].y - box[TXTBOX_BOTTOMLEFT].y,
                  box[TXTBOX_TOPRIGHT].y - box[TXTBOX_BOTTOMRIGHT].y);
    }
}

} // namespace
