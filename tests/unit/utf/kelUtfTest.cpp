/* Tests of the internal text encoding: encoding and decoding one character, counting and
 * stepping by characters, conversions with dynamic strings and backslash sequences. */
#include "kelInt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The text encoding is pinned down byte by byte, mostly through tables whose rows give input bytes
// and the expected character, length or offset. Characters up to U+FFFF take one to three bytes,
// and U+0000 takes the pair C0 80, so encoded text holds no NUL byte of its own. Bytes that form
// no sequence are read singly as their own value, so decoding always moves forward. The stepping,
// counting, searching, dynamic string and backslash tests build on these rules.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) {
        s.push_back((char)b);
    }
    return s;
}

struct EncodeCase {
    int ch;
    std::string bytes;
};

// The rows sit on the edges of each length: 7F is the last one-byte character, 7FF the last of two
// bytes and FFFF the last of three. Larger and negative values become U+FFFD. For E9, the top bits
// 3 go into C0 + 3 = C3 and the low six bits 29 (hex) into 80 + 29 = A9.
TEST(UtfEncode, CharacterToBytes) {
    const std::vector<EncodeCase> cases = {
        {0x41, "A"},
        {0x01, Bytes({0x01})},
        {0x7F, Bytes({0x7F})},
        {0x00, Bytes({0xC0, 0x80})},
        {0x80, Bytes({0xC2, 0x80})},
        {0xE9, Bytes({0xC3, 0xA9})},
        {0x7FF, Bytes({0xDF, 0xBF})},
        {0x800, Bytes({0xE0, 0xA0, 0x80})},
        {0x4E00, Bytes({0xE4, 0xB8, 0x80})},
        {0xFFFF, Bytes({0xEF, 0xBF, 0xBF})},
        {0x10000, Bytes({0xEF, 0xBF, 0xBD})},
        {0x7FFFFFFF, Bytes({0xEF, 0xBF, 0xBD})},
        {-1, Bytes({0xEF, 0xBF, 0xBD})},
    };
    for (const auto &c : cases) {
        char buf[KEL_UTF_MAX] = {};
        int n = Kel_UniCharToUtf(c.ch, buf);
        // The string is built from the returned length, since buf has no room promised for a NUL
        // after the longest form.
        EXPECT_EQ(std::string(buf, (size_t)n), c.bytes) << std::hex << c.ch;
    }
}

// length is the number of bytes consumed; it is 1 even for the empty string, where the NUL itself
// is read as character 0.
struct DecodeCase {
    std::string bytes;
    int ch;
    int length;
};

TEST(UtfDecode, BytesToCharacter) {
    const std::vector<DecodeCase> cases = {
        {"A", 0x41, 1},
        {Bytes({0xC0, 0x80}), 0x0000, 2},
        {Bytes({0xC3, 0xA9}), 0x00E9, 2},
        {Bytes({0xE4, 0xB8, 0x80}), 0x4E00, 3},
        {Bytes({0xEF, 0xBF, 0xBD}), 0xFFFD, 3},
        /* over-long forms are accepted */
        {Bytes({0xC1, 0x81}), 0x41, 2},
        {Bytes({0xE0, 0x80, 0x80}), 0x0000, 3},
        /* lead bytes without their trail bytes read as their own value */
        {Bytes({0xE4, 0xB8}), 0xE4, 1},
        {Bytes({0xE4, 0x41, 0x80}), 0xE4, 1},
        {Bytes({0xC3}), 0xC3, 1},
        {Bytes({0xC3, 0x41}), 0xC3, 1},
        /* stray trail bytes and bytes that start no sequence of this encoding */
        {Bytes({0x80}), 0x80, 1},
        {Bytes({0xBF, 0x80}), 0xBF, 1},
        {Bytes({0xF0}), 0xF0, 1},
        {Bytes({0xF0, 0x9F, 0x98, 0x80}), 0xF0, 1},
        {Bytes({0xFF}), 0xFF, 1},
        {"", 0, 1},
    };
    for (const auto &c : cases) {
        // The start value differs from every expected character, so a call that stored nothing
        // would be noticed.
        Kel_UniChar ch = 0xBEEF;
        int n = Kel_UtfToUniChar(c.bytes.c_str(), &ch);
        EXPECT_EQ(ch, c.ch) << "case " << &c - &cases[0];
        EXPECT_EQ(n, c.length) << "case " << &c - &cases[0];
    }
}

TEST(UtfDecode, TruncatedSequenceReadsByteByByte) {
    /* E4 B8 and a NUL: two characters of one byte each, then the end. */
    std::string s = Bytes({0xE4, 0xB8});
    Kel_UniChar ch;
    const char *p = s.c_str();
    EXPECT_EQ(Kel_UtfToUniChar(p, &ch), 1);
    EXPECT_EQ(ch, 0xE4);
    EXPECT_EQ(Kel_UtfToUniChar(p + 1, &ch), 1);
    EXPECT_EQ(ch, 0xB8);
    EXPECT_EQ(Kel_NumUtfChars(p, -1), 2);
}

TEST(UtfDecode, EveryCharacterRoundTrips) {
    for (int ch = 0; ch <= 0xFFFF; ch++) {
        // The extra zeroed byte keeps the text NUL-terminated after the longest encoding, so that
        // decoding sees a definite end.
        char buf[KEL_UTF_MAX + 1] = {};
        int n = Kel_UniCharToUtf(ch, buf);
        // No encoded character may contain a NUL byte, U+0000 included, or C string functions
        // would cut the text short.
        ASSERT_EQ(std::string(buf, (size_t)n).find('\0'), std::string::npos) << ch;
        Kel_UniChar back;
        ASSERT_EQ(Kel_UtfToUniChar(buf, &back), n) << ch;
        ASSERT_EQ(back, ch);
        // The table, indexed by the first byte, must agree with the length the encoder really
        // produced.
        ASSERT_EQ(totalBytes[(unsigned char)buf[0]], n) << ch;
    }
}

TEST(UtfTable, TotalBytes) {
    for (int b = 0; b < 256; b++) {
        // Bytes from F0 up count as 1 like stray trail bytes, because no sequence of this encoding
        // begins with them.
        int want = (b >= 0xC0 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3 : 1;
        EXPECT_EQ(totalBytes[b], want) << b;
    }
}

TEST(UtfCount, CharComplete) {
    // Completeness compares the bytes at hand with the length the lead byte calls for: E4 needs
    // three, so two are not enough. F0 starts no sequence and is complete alone, but with no bytes
    // at all nothing is complete.
    EXPECT_TRUE(Kel_UtfCharComplete("a", 1));
    EXPECT_FALSE(Kel_UtfCharComplete("a", 0));
    std::string three = Bytes({0xE4, 0xB8, 0x80});
    EXPECT_FALSE(Kel_UtfCharComplete(three.c_str(), 2));
    EXPECT_TRUE(Kel_UtfCharComplete(three.c_str(), 3));
    std::string two = Bytes({0xC3, 0xA9});
    EXPECT_FALSE(Kel_UtfCharComplete(two.c_str(), 1));
    EXPECT_TRUE(Kel_UtfCharComplete(two.c_str(), 2));
    std::string f0 = Bytes({0xF0});
    EXPECT_TRUE(Kel_UtfCharComplete(f0.c_str(), 1));
}

// A length of -1 means the text runs to its NUL; otherwise it is a count of bytes, not characters.
struct CountCase {
    std::string bytes;
    int length;
    int count;
};

TEST(UtfCount, NumUtfChars) {
    const std::string withNul = "a" + Bytes({0xC0, 0x80}) + "b";
    const std::vector<CountCase> cases = {
        {"", -1, 0},
        {"", 0, 0},
        {"abc", -1, 3},
        {"abc", 2, 2},
        /* the pair C0 80 ends a NUL-terminated count but not a counted one */
        {withNul, -1, 1},
        {withNul, 4, 3},
        {Bytes({0xE4, 0xB8, 0x80, 0xC3, 0xA9}), -1, 2},
        {Bytes({0xE4, 0xB8, 0x80, 0xC3, 0xA9}), 5, 2},
        /* a sequence that runs past the counted end counts as one */
        {Bytes({0xE4, 0xB8, 0x80}), 1, 1},
        {Bytes({0xE4, 0xB8, 0x80}), 2, 1},
        {Bytes({0x80, 0x80, 0xF0}), -1, 3},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Kel_NumUtfChars(c.bytes.c_str(), c.length), c.count)
            << "case " << &c - &cases[0];
    }
}

TEST(UtfStep, NextAndAtIndex) {
    const std::string s = "a" + Bytes({0xC3, 0xA9, 0xE4, 0xB8, 0x80, 0x80}) + "z";
    const char *p = s.c_str();
    // These are the byte offsets where the characters start: one byte for a, two for E9, three for
    // 4E00, one for the stray 80 and one for z, with 8 as the terminator.
    const std::vector<int> offsets = {0, 1, 3, 6, 7, 8};
    // The loop stops one entry early because each step needs a following offset to compare with.
    for (size_t i = 0; i + 1 < offsets.size(); i++) {
        EXPECT_EQ(Kel_UtfNext(p + offsets[i]), p + offsets[i + 1]) << i;
        EXPECT_EQ(Kel_UtfAtIndex(p, (int)i), p + offsets[i]) << i;
    }
    EXPECT_EQ(Kel_UtfAtIndex(p, 0), p);
    // A negative index leaves the pointer at the start.
    EXPECT_EQ(Kel_UtfAtIndex(p, -3), p);
    // The last entry is the terminator, so the index just past the text reads as 0.
    const std::vector<int> chars = {'a', 0xE9, 0x4E00, 0x80, 'z', 0};
    for (size_t i = 0; i < chars.size(); i++) {
        EXPECT_EQ(Kel_UniCharAtIndex(p, (int)i), chars[i]) << i;
    }
}

// from and expect are byte offsets from the start of the text.
struct PrevCase {
    std::string bytes;
    int from;
    int expect;
};

// The search for a lead byte goes back three bytes at most, the longest sequence. If none is
// found, the step is a single byte: in E4 80 80 80 from offset 4 the lead is four bytes back, so
// the result is 3 and not 0.
TEST(UtfStep, Prev) {
    const std::vector<PrevCase> cases = {
        {"abc", 0, 0},                                     /* at the start: the start */
        {"abc", 2, 1},
        {"a" + Bytes({0xC3, 0xA9}), 3, 1},                 /* back over a 2-byte char */
        {"a" + Bytes({0xE4, 0xB8, 0x80}), 4, 1},           /* back over a 3-byte char */
        {Bytes({0xC3, 0xA9}), 2, 0},                       /* lead byte at the start */
        {Bytes({0x80, 0x80}), 2, 1},                       /* trail bytes reach the start */
        {Bytes({0x80}), 1, 0},
        {"a" + Bytes({0x80, 0x80, 0x80, 0x80}), 5, 4},     /* four trail bytes: fallback */
        {"a" + Bytes({0x80, 0x80, 0x80}), 4, 3},           /* three trail bytes: fallback */
        {"a" + Bytes({0x80, 0x80}), 3, 2},                 /* ASCII before trail bytes */
        {Bytes({0xE4, 0x80, 0x80, 0x80}), 4, 3},           /* lead too far back: fallback */
    };
    for (const auto &c : cases) {
        const char *p = c.bytes.c_str();
        EXPECT_EQ(Kel_UtfPrev(p + c.from, p) - p, c.expect) << "case " << &c - &cases[0];
    }
}

TEST(UtfSearch, FindFirstAndLast) {
    const std::string s = "a" + Bytes({0xC3, 0xA9}) + "ba" + Bytes({0xC3, 0xA9});
    const char *p = s.c_str();
    // The characters start at offsets 0, 1, 3, 4 and 5, so a is found first at 0 and last at 4,
    // and E9 at 1 and 5.
    EXPECT_EQ(Kel_UtfFindFirst(p, 'a'), p);
    EXPECT_EQ(Kel_UtfFindLast(p, 'a'), p + 4);
    EXPECT_EQ(Kel_UtfFindFirst(p, 0xE9), p + 1);
    EXPECT_EQ(Kel_UtfFindLast(p, 0xE9), p + 5);
    EXPECT_EQ(Kel_UtfFindFirst(p, 'z'), nullptr);
    EXPECT_EQ(Kel_UtfFindLast(p, 'z'), nullptr);
    // Searching for character 0 finds the terminator from either direction, instead of returning
    // null.
    EXPECT_EQ(Kel_UtfFindFirst(p, 0), p + s.size());
    EXPECT_EQ(Kel_UtfFindLast(p, 0), p + s.size());
    /* 0xC3 alone is not the character U+00C3 followed by a trail byte */
    EXPECT_EQ(Kel_UtfFindFirst(p, 0xC3), nullptr);
}

TEST(UtfDString, UniCharToUtf) {
    Kel_DString ds;
    Kel_DStringInit(&ds);
    Kel_DStringAppend(&ds, "x", 1);
    const Kel_UniChar w[] = {'a', 0, 0xE9, 0x4E00};
    // The count is passed because the array holds a 0 character that must be converted, not taken
    // as the end. The result points at the newly added part, after the x already in the string.
    char *appended = Kel_UniCharToUtfDString(w, 4, &ds);
    EXPECT_EQ(appended, Kel_DStringValue(&ds) + 1);
    EXPECT_EQ(std::string(Kel_DStringValue(&ds), (size_t)Kel_DStringLength(&ds)),
              "xa" + Bytes({0xC0, 0x80, 0xC3, 0xA9, 0xE4, 0xB8, 0x80}));
    EXPECT_EQ(Kel_DStringValue(&ds)[Kel_DStringLength(&ds)], '\0');
    Kel_DStringFree(&ds);
}

TEST(UtfDString, UtfToUniChar) {
    Kel_DString ds;
    Kel_DStringInit(&ds);
    const std::string s = "a" + Bytes({0xC0, 0x80, 0xC3, 0xA9, 0xE4, 0xB8, 0x80, 0xF0});
    Kel_UniChar *w = Kel_UtfToUniCharDString(s.c_str(), -1, &ds);
    EXPECT_EQ((char *)w, Kel_DStringValue(&ds));
    const std::vector<Kel_UniChar> want = {'a', 0, 0xE9, 0x4E00, 0xF0, 0};
    // The length is in bytes: five characters of two bytes each. The terminating 0 character, the
    // sixth in want, is present but not counted.
    EXPECT_EQ(Kel_DStringLength(&ds), 10);
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(w[i], want[i]) << i;
    }
    EXPECT_EQ(Kel_UniCharLen(w), 1); /* the NUL character stops the length */

    /* a counted part */
    Kel_DStringFree(&ds);
    // ds is used again straight after being freed, so freeing must leave it as a valid empty
    // string.
    w = Kel_UtfToUniCharDString("hello", 3, &ds);
    EXPECT_EQ(Kel_DStringLength(&ds), 6);
    EXPECT_EQ(Kel_UniCharLen(w), 3);
    Kel_DStringFree(&ds);
}

TEST(UtfDString, LongTextRoundTrip) {
    std::vector<Kel_UniChar> w;
    for (int i = 0; i < 1000; i++) {
        // The largest value is 999 * 65 = 64935, which still fits in 16 bits, so nothing wraps and
        // all three encoded lengths occur.
        w.push_back((Kel_UniChar)(i * 65));
    }
    Kel_DString utf, back;
    Kel_DStringInit(&utf);
    Kel_DStringInit(&back);
    Kel_UniCharToUtfDString(w.data(), (int)w.size(), &utf);
    // The byte length is needed here: the first character is 0, and a count that ran to the NUL
    // would stop at it and give 0.
    EXPECT_EQ(Kel_NumUtfChars(Kel_DStringValue(&utf), Kel_DStringLength(&utf)), 1000);
    Kel_UniChar *p =
        Kel_UtfToUniCharDString(Kel_DStringValue(&utf), Kel_DStringLength(&utf), &back);
    EXPECT_EQ(Kel_UniCharNcmp(p, w.data(), w.size()), 0);
    Kel_DStringFree(&utf);
    Kel_DStringFree(&back);
}

// count is the number of source bytes used, with the backslash included; value is the encoded
// result.
struct BackslashCase {
    std::string src;
    std::string value;
    int count;
};

TEST(UtfBackslash, Sequences) {
    const std::vector<BackslashCase> cases = {
        {"\\", "\\", 1},
        {"\\a", "\a", 2},
        {"\\b", "\b", 2},
        {"\\f", "\f", 2},
        {"\\n", "\n", 2},
        {"\\r", "\r", 2},
        {"\\t", "\t", 2},
        {"\\v", "\v", 2},
        {"\\\n", " ", 2},
        {"\\\n   x", " ", 5},
        {"\\\n \t \tx", " ", 6},
        {"\\x41", "A", 4},
        {"\\x4", Bytes({0x04}), 3},
        {"\\x123", "#", 5},
        {"\\x0000041z", "A", 9},
        {"\\xg", "x", 2},
        {"\\x", "x", 2},
        {"\\x0", Bytes({0xC0, 0x80}), 3},
        {"\\u00e9", Bytes({0xC3, 0xA9}), 6},
        {"\\u4e00x", Bytes({0xE4, 0xB8, 0x80}), 6},
        {"\\u41", "A", 4},
        {"\\u000041", Bytes({0xC0, 0x80}), 6},
        {"\\uFFFF", Bytes({0xEF, 0xBF, 0xBF}), 6},
        {"\\ug", "u", 2},
        {"\\u", "u", 2},
        {"\\101", "A", 4},
        {"\\1011", "A", 4},
        {"\\7", Bytes({0x07}), 2},
        {"\\18", Bytes({0x01}), 2},
        {"\\777", Bytes({0xC3, 0xBF}), 4},
        {"\\0", Bytes({0xC0, 0x80}), 2},
        {"\\8", "8", 2},
        {"\\\\", "\\", 2},
        {"\\{", "{", 2},
        {"\\\"", "\"", 2},
        {"\\" + Bytes({0xC3, 0xA9}), Bytes({0xC3, 0xA9}), 3},
        {"\\" + Bytes({0xE4, 0xB8, 0x80}), Bytes({0xE4, 0xB8, 0x80}), 4},
        {"\\" + Bytes({0xE4}), Bytes({0xC3, 0xA4}), 2},
        {"\\" + Bytes({0x80}), Bytes({0xC2, 0x80}), 2},
    };
    for (const auto &c : cases) {
        char buf[KEL_UTF_MAX] = {};
        // Starting from -1 shows that the count was really written.
        int count = -1;
        int n = Kel_UtfBackslash(c.src.c_str(), &count, buf);
        EXPECT_EQ(std::string(buf, (size_t)n), c.value) << "case " << &c - &cases[0];
        EXPECT_EQ(count, c.count) << "case " << &c - &cases[0];
        /* the out parameters may be left out */
        EXPECT_EQ(Kel_UtfBackslash(c.src.c_str(), nullptr, nullptr), n);
    }
}

TEST(UtfBackslash, CountedTextStopsAtItsEnd) {
    // The three sequences start at offsets 0, 4 and 10, and the text ends at 14; the limits below
    // are measured from these.
    const std::string s = "\\x41\\u00e9\\\n  ";
    int count;
    char buf[KEL_UTF_MAX];
    /* within the limit the sequences read as they do in a terminated text */
    EXPECT_EQ(KelUtfBackslashCounted(s.c_str(), s.c_str() + 4, &count, buf), 1);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(buf[0], 'A');
    /* cut short, they stop at the limit as they would at a NUL */
    KelUtfBackslashCounted(s.c_str(), s.c_str() + 3, &count, buf);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(buf[0], 4);
    KelUtfBackslashCounted(s.c_str(), s.c_str() + 1, &count, buf);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(buf[0], '\\');
    // The limit drops the final 9, so just the digits 00e are read and the value is 0E instead of
    // E9.
    KelUtfBackslashCounted(s.c_str() + 4, s.c_str() + 9, &count, buf);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(buf[0], 0x0E);
    // One of the two spaces lies inside the limit, so backslash, newline and that space make 3.
    KelUtfBackslashCounted(s.c_str() + 10, s.c_str() + 13, &count, buf);
    EXPECT_EQ(count, 3);
}

TEST(UtfBackslash, ByteValue) {
    int count;
    EXPECT_EQ(Kel_Backslash("\\n", &count), '\n');
    EXPECT_EQ(count, 2);
    // The result is a single byte, so 4E41 keeps its low eight bits, 41, while the count still
    // covers the whole sequence.
    EXPECT_EQ((unsigned char)Kel_Backslash("\\u4e41", &count), 0x41);
    EXPECT_EQ(count, 6);
    // The cast is needed because char may be signed, in which case the byte FF would compare as
    // -1.
    EXPECT_EQ((unsigned char)Kel_Backslash("\\377", &count), 0xFF);
    EXPECT_EQ(count, 4);
    // Here U+0000 comes back as a plain zero byte, not as the pair C0 80.
    EXPECT_EQ(Kel_Backslash("\\0", &count), 0);
    EXPECT_EQ(count, 2);
}

} // namespace
