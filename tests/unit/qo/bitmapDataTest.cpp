// The bitmap text reader on strings and files, its size limits, and the built-in bitmaps of the
// thread's table of defined names.
#include "qoFixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The four size and hot-spot members are the out-parameters of every read here, so they hold
// whatever the last call stored. A failed read says nothing about them, and the tests look at them
// only after a non-null result.
class BitmapDataTest : public QoTest {
  protected:
    // Clears the interpreter's result first, so that Result() cannot return a message left by
    // earlier work.
    void SetUp() override { Kel_ResetResult(interp()); }
    // Parses from memory by passing NULL as the file name. A non-null return is a buffer the
    // caller must release with Kel_Free; on failure the return is null and the message is left for
    // Result().
    char *Read(const char *text) {
        return QoGetBitmapData(interp(), text, NULL, &width, &height, &hotX, &hotY);
    }
    std::string Result() { return Kel_GetStringResult(interp()); }
    int width = 0, height = 0, hotX = 0, hotY = 0;
};

TEST_F(BitmapDataTest, ReadsTheTextForm) {
    // Each row takes whole bytes: 3 bits round up to one byte, so two rows need exactly the two
    // values given. No hot spot is defined, and both coordinates must then come back as -1.
    char *bits = Read("#define t_width 3\n#define t_height 2\n"
                      "static char t_bits[] = {\n   0x01, 0x02};\n");
    ASSERT_NE(nullptr, bits) << Result();
    EXPECT_EQ(3, width);
    EXPECT_EQ(2, height);
    EXPECT_EQ(-1, hotX);
    EXPECT_EQ(-1, hotY);
    EXPECT_EQ(1, bits[0]);
    EXPECT_EQ(2, bits[1]);
    Kel_Free(bits);

    // Hot spot, octal and decimal numbers, words skipped before the brace, nine-bit rows.
    bits = Read("#define x_width 9 #define x_height 010 #define x_x_hot 4 #define x_y_hot 0x5\n"
                "static unsigned char x_bits[] = { 0xff,1, 2,3, 4,5, 6,7, 8,9, 10,11, 12,13, "
                "14,255}");
    // The height 010 is octal, hence 8 and not 10. Nine bits round up to two bytes a row, so eight
    // rows need 16 values and bits[15] is the last of them.
    ASSERT_NE(nullptr, bits) << Result();
    EXPECT_EQ(9, width);
    EXPECT_EQ(8, height);
    EXPECT_EQ(4, hotX);
    EXPECT_EQ(5, hotY);
    // The cast matters where plain char is signed: the stored byte reads back as -1 and would not
    // equal the int 255.
    EXPECT_EQ((char)0xff, bits[0]);
    EXPECT_EQ((char)255, bits[15]);
    Kel_Free(bits);
}

TEST_F(BitmapDataTest, RefusesBadText) {
    // The first seven entries each break one rule: too few values, no brace, zero width, a number
    // with trailing letters, a non-number among the data, no height, nothing at all. Of the large
    // ones, 4294967297 is 2^32 + 1 and would shrink to 1 in 32 bits, while 65536 by 262144 needs
    // 8192 * 262144 = 2^31 bytes, one more than a 32-bit int can hold.
    const char *bad[] = {
        "#define t_width 3\n#define t_height 2\nstatic char t_bits[] = { 0x01 };\n",
        "#define t_width 3\n#define t_height 2\nstatic char t_bits[] = 0x01, 0x02;\n",
        "#define t_width 0\n#define t_height 2\nstatic char t_bits[] = { 1, 2 };\n",
        "#define t_width 3x\n#define t_height 2\nstatic char t_bits[] = { 1, 2 };\n",
        "#define t_width 3\n#define t_height 2\nstatic char t_bits[] = { 1, zz };\n",
        "#define t_width 3\n",
        "",
        // Sizes beyond int, and data sizes beyond what an int counts.
        "#define t_width 4294967297\n#define t_height 1\nchar b[] = { 1 };\n",
        "#define t_width 2147483647\n#define t_height 2147483647\nchar b[] = { 1 };\n",
        "#define t_width 65536\n#define t_height 262144\nchar b[] = { 1 };\n",
    };
    for (const char *text : bad) {
        // Without this reset a message from the previous text could satisfy the check for this
        // one.
        Kel_ResetResult(interp());
        EXPECT_EQ(nullptr, Read(text)) << text;
        EXPECT_EQ("format error in bitmap data", Result()) << text;
    }
    // Makes a single word of 107 characters, 101 plus the six of "_width", which must end in the
    // ordinary format error.
    std::string longWord = "#define " + std::string(101, 'w') + "_width 3";
    Kel_ResetResult(interp());
    EXPECT_EQ(nullptr, Read(longWord.c_str()));
    EXPECT_EQ("format error in bitmap data", Result());
    Kel_ResetResult(interp());
    // The sizes and the two data bytes agree here; what differs is the declaration, which lacks
    // the word char and so gets the longer message.
    EXPECT_EQ(nullptr, Read("#define t_width 16 #define t_height 1 static t_bits = { 0x01, 0x00 };"));
    EXPECT_EQ("format error in bitmap data; looks like it's an obsolete X10 bitmap file",
              Result());
    // With no interpreter there is nowhere to put a message, so the null return is the whole
    // report.
    EXPECT_EQ(nullptr, QoGetBitmapData(NULL, "", NULL, &width, &height, &hotX, &hotY));
}

TEST_F(BitmapDataTest, ReadsFilesAndRefusesThemWhenSafe) {
    // mkdtemp overwrites the six X characters in place, so this has to be a writable array and not
    // a pointer to a literal.
    char dir[] = "/tmp/qobitmapXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    std::string path = std::string(dir) + "/b.xbm";
    FILE *f = fopen(path.c_str(), "w");
    ASSERT_NE(nullptr, f);
    fputs("#define b_width 16\n#define b_height 2\nstatic char b_bits[] = {\n", f);
    fputs("  0x55, 0xaa, 0x0f, 0xf0};\n", f);
    // Closing flushes the text to disk before the reader opens the file by name.
    fclose(f);
    char *bits = QoGetBitmapData(interp(), NULL, path.c_str(), &width, &height, &hotX, &hotY);
    ASSERT_NE(nullptr, bits) << Result();
    EXPECT_EQ(16, width);
    EXPECT_EQ(2, height);
    EXPECT_EQ(0x55, (unsigned char)bits[0]);
    EXPECT_EQ(0xf0, (unsigned char)bits[3]);
    Kel_Free(bits);

    // The directory exists and the file does not, so the message must carry the system's reason
    // for a missing file.
    std::string missing = std::string(dir) + "/none.xbm";
    EXPECT_EQ(nullptr,
              QoGetBitmapData(interp(), NULL, missing.c_str(), &width, &height, &hotX, &hotY));
    EXPECT_EQ("couldn't read bitmap file \"" + missing + "\": no such file or directory",
              Result());

    // The last argument makes the slave a safe interpreter. It is given the path that was just
    // read successfully, so the refusal comes from the interpreter's kind and not from the file.
    // The message lands in the slave's own result.
    Kel_Interp *safe = Kel_CreateSlave(interp(), "bitmapSafe", 1);
    ASSERT_NE(nullptr, safe);
    EXPECT_EQ(nullptr, QoGetBitmapData(safe, NULL, path.c_str(), &width, &height, &hotX, &hotY));
    EXPECT_STREQ("can't get bitmap data from a file in a safe interpreter",
                 Kel_GetStringResult(safe));
    Kel_DeleteInterp(safe);
    // The file goes first because rmdir removes only empty directories.
    unlink(path.c_str());
    rmdir(dir);
}

// Reads one pel of a bitmap whose rows are padded to whole bytes, with the lowest bit leftmost.
// For width 17 a row is 3 bytes, so pel (9, 2) is bit 1 of byte 2 * 3 + 1 = 7. The coordinates are
// not checked.
bool Bit(const QoPredefBitmap *b, int x, int y) {
    const unsigned char *bits = (const unsigned char *)b->source;
    return (bits[y * ((b->width + 7) / 8) + x / 8] >> (x % 8)) & 1;
}

TEST_F(BitmapDataTest, BuiltinBitmapsHaveTheirSizesAndGrayPatterns) {
    Kel_HashTable *table = QoGetBitmapPredefTable();
    struct {
        const char *name;
        int width, height;
    } sizes[] = {{"error", 17, 17},  {"gray75", 16, 16},    {"gray50", 16, 16},
                 {"gray25", 16, 16}, {"gray12", 16, 16},    {"hourglass", 19, 21},
                 {"info", 8, 21},    {"questhead", 20, 22}, {"question", 17, 27},
                 {"warning", 6, 19}};
    for (auto &s : sizes) {
        Kel_HashEntry *hPtr = Kel_FindHashEntry(table, s.name);
        ASSERT_NE(nullptr, hPtr) << s.name;
        QoPredefBitmap *b = (QoPredefBitmap *)Kel_GetHashValue(hPtr);
        EXPECT_EQ(s.width, b->width) << s.name;
        EXPECT_EQ(s.height, b->height) << s.name;
        EXPECT_EQ(0, b->native);
        // Counting set pels catches a bitmap that has the right size but is blank.
        int set = 0;
        for (int y = 0; y < b->height; y++) {
            for (int x = 0; x < b->width; x++) {
                set += Bit(b, x, y);
            }
        }
        EXPECT_GT(set, 0) << s.name;
    }
    // Does no null check: it relies on the loop above, whose ASSERT ends the test if a name is not
    // in the table.
    auto get = [&](const char *name) {
        return (QoPredefBitmap *)Kel_GetHashValue(Kel_FindHashEntry(table, name));
    };
    for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 16; x++) {
            // Even rows set columns 3, 7, 11, 15 and odd rows 1, 5, 9, 13, a quarter of the pels.
            // The next pattern leaves even rows empty and sets 2 pels in each 4 by 4 block, an
            // eighth.
            bool quarter = (y % 2 == 0) ? (x % 4 == 3) : (x % 4 == 1);
            bool eighth = (y % 4 == 1 && x % 4 == 1) || (y % 4 == 3 && x % 4 == 3);
            EXPECT_EQ((x + y) % 2 == 0, Bit(get("gray50"), x, y)) << x << "," << y;
            EXPECT_EQ(quarter, Bit(get("gray25"), x, y)) << x << "," << y;
            EXPECT_EQ(!quarter, Bit(get("gray75"), x, y)) << x << "," << y;
            EXPECT_EQ(eighth, Bit(get("gray12"), x, y)) << x << "," << y;
        }
    }
}

TEST_F(BitmapDataTest, DefineRefusesANameTwice) {
    // Static storage keeps these bytes valid after the test returns, while the name defined from
    // them is not removed here.
    static const char bits[] = {1, 2};
    EXPECT_EQ(KEL_OK, Qo_DefineBitmap(interp(), "mybits", bits, 8, 2));
    EXPECT_EQ(KEL_ERROR, Qo_DefineBitmap(interp(), "mybits", bits, 8, 2));
    EXPECT_EQ("bitmap \"mybits\" is already defined", Result());
    Kel_ResetResult(interp());
    // Built-in names are taken as well, so a caller cannot replace one.
    EXPECT_EQ(KEL_ERROR, Qo_DefineBitmap(interp(), "gray50", bits, 8, 2));
}

} // namespace
