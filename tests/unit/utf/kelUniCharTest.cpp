/* Tests of the character properties: case mapping of characters and strings, comparison and
 * the character classes, on characters whose data is known. */
#include "kelInt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Utf(std::initializer_list<int> chars) {
    std::string s;
    for (int ch : chars) {
        char buf[KEL_UTF_MAX];
        s.append(buf, (size_t)Kel_UniCharToUtf(ch, buf));
    }
    return s;
}

struct CaseCase {
    int ch, upper, lower, title;
};

TEST(UniCase, Characters) {
    const std::vector<CaseCase> cases = {
        {'a', 'A', 'a', 'A'},
        {'A', 'A', 'a', 'A'},
        {'1', '1', '1', '1'},
        {0x00E9, 0x00C9, 0x00E9, 0x00C9},
        {0x00C9, 0x00C9, 0x00E9, 0x00C9},
        {0x00FF, 0x0178, 0x00FF, 0x0178},
        {0x0178, 0x0178, 0x00FF, 0x0178},
        {0x00DF, 0x00DF, 0x00DF, 0x00DF},
        {0x0130, 0x0130, 'i', 0x0130},
        {0x0131, 'I', 0x0131, 'I'},
        {0x017F, 'S', 0x017F, 'S'},
        /* the title-case pairs */
        {0x01C4, 0x01C4, 0x01C6, 0x01C5},
        {0x01C5, 0x01C4, 0x01C6, 0x01C5},
        {0x01C6, 0x01C4, 0x01C6, 0x01C5},
        {0x01F1, 0x01F1, 0x01F3, 0x01F2},
        {0x01F3, 0x01F1, 0x01F3, 0x01F2},
        {0x03A3, 0x03A3, 0x03C3, 0x03A3},
        {0x03C2, 0x03A3, 0x03C2, 0x03A3},
        {0x0410, 0x0410, 0x0430, 0x0410},
        {0x0451, 0x0401, 0x0451, 0x0401},
        {0x1F80, 0x1F88, 0x1F80, 0x1F88},
        {0x1F88, 0x1F88, 0x1F80, 0x1F88},
        {0x2160, 0x2160, 0x2170, 0x2160},
        {0x24D0, 0x24B6, 0x24D0, 0x24B6},
        {0xFF41, 0xFF21, 0xFF41, 0xFF21},
        /* mappings the 10-bit delta cannot hold stay unmapped */
        {0x2126, 0x2126, 0x2126, 0x2126},
        {0x212A, 0x212A, 0x212A, 0x212A},
        /* mappings to characters assigned after 2.1 do not exist */
        {0x0180, 0x0180, 0x0180, 0x0180},
        {0x10A0, 0x10A0, 0x10A0, 0x10A0},
        /* characters assigned after 2.1 have no mapping */
        {0x0220, 0x0220, 0x0220, 0x0220},
        {0x0243, 0x0243, 0x0243, 0x0243},
        {0x2C00, 0x2C00, 0x2C00, 0x2C00},
        /* values wider than 16 bits are read as their low 16 bits */
        {0x10061, 'A', 'a', 'A'},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Kel_UniCharToUpper(c.ch), c.upper) << std::hex << c.ch;
        EXPECT_EQ(Kel_UniCharToLower(c.ch), c.lower) << std::hex << c.ch;
        EXPECT_EQ(Kel_UniCharToTitle(c.ch), c.title) << std::hex << c.ch;
    }
}

struct StringCase {
    std::string in;
    std::string upper, lower, title;
};

TEST(UniCase, StringsInPlace) {
    const std::vector<StringCase> cases = {
        {"", "", "", ""},
        {"hello World", "HELLO WORLD", "hello world", "Hello world"},
        {Utf({0x00E9, 'a', 0x0444}), Utf({0x00C9, 'A', 0x0424}), Utf({0x00E9, 'a', 0x0444}),
         Utf({0x00C9, 'a', 0x0444})},
        /* U+0131 takes two bytes, its upper case I one: the string shrinks */
        {Utf({0x0131, 'x'}), "IX", Utf({0x0131, 'x'}), "Ix"},
        {Utf({0x01C6, 0x01C6}), Utf({0x01C4, 0x01C4}), Utf({0x01C6, 0x01C6}),
         Utf({0x01C5, 0x01C6})},
        /* U+0000 stays two bytes */
        {Utf({'a', 0, 'b'}), Utf({'A', 0, 'B'}), Utf({'a', 0, 'b'}), Utf({'A', 0, 'b'})},
        /* a stray byte reads as a Latin-1 character whose mapping needs two bytes: kept */
        {std::string("\xE4x"), std::string("\xE4X"), std::string("\xE4x"),
         std::string("\xE4x")},
    };
    for (const auto &c : cases) {
        std::string s = c.in;
        int n = Kel_UtfToUpper(&s[0]);
        EXPECT_EQ(std::string(s.c_str(), (size_t)n), c.upper) << "case " << &c - &cases[0];
        EXPECT_EQ(s.c_str()[n], '\0');
        s = c.in;
        n = Kel_UtfToLower(&s[0]);
        EXPECT_EQ(std::string(s.c_str(), (size_t)n), c.lower) << "case " << &c - &cases[0];
        s = c.in;
        n = Kel_UtfToTitle(&s[0]);
        EXPECT_EQ(std::string(s.c_str(), (size_t)n), c.title) << "case " << &c - &cases[0];
    }
}

TEST(UniCase, MappedCharacterLongerThanSourceIsKept) {
    /* U+0250 would map to U+2C6F (three bytes) in later data; with 2.1 data nothing maps
     * wider, so check the rule on an over-long form instead: C1 A1 reads as "a" in two bytes
     * and its upper case "A" takes one byte, so the string shrinks. */
    std::string s = "\xC1\xA1z";
    int n = Kel_UtfToUpper(&s[0]);
    EXPECT_EQ(std::string(s.c_str(), (size_t)n), "AZ");
}

TEST(UniCompare, UtfNcmp) {
    const std::string e = Utf({0x00E9});
    EXPECT_EQ(Kel_UtfNcmp("abc", "abd", 2), 0);
    EXPECT_LT(Kel_UtfNcmp("abc", "abd", 3), 0);
    EXPECT_EQ(Kel_UtfNcmp("abd", "abc", 3), 1);
    EXPECT_EQ(Kel_UtfNcmp("abc", "abc", 0), 0);
    /* compared by character value, not by byte */
    EXPECT_EQ(Kel_UtfNcmp(e.c_str(), "z", 1), 0xE9 - 'z');
    EXPECT_EQ(Kel_UtfNcmp(Utf({0}).c_str(), "a", 1), -'a');
    EXPECT_EQ(Kel_UtfNcmp("ab", "abc", 3), -'c');
    EXPECT_EQ(Kel_UtfNcmp("abc", "abc", 4), 0);
}

TEST(UniCompare, UtfNcasecmp) {
    EXPECT_EQ(Kel_UtfNcasecmp("HeLLo", "hello", 5), 0);
    EXPECT_EQ(Kel_UtfNcasecmp(Utf({0x00C9, 'X'}).c_str(), Utf({0x00E9, 'x'}).c_str(), 2), 0);
    EXPECT_EQ(Kel_UtfNcasecmp("A", "b", 1), 'a' - 'b');
    EXPECT_EQ(Kel_UtfNcasecmp("b", "A", 1), 'b' - 'a');
}

TEST(UniCompare, UniCharStrings) {
    const Kel_UniChar a[] = {'a', 'b', 0xE9, 0};
    const Kel_UniChar b[] = {'a', 'b', 0xEA, 0};
    const Kel_UniChar c[] = {'a', 'b', 0};
    EXPECT_EQ(Kel_UniCharLen(a), 3);
    EXPECT_EQ(Kel_UniCharLen(c + 2), 0);
    EXPECT_EQ(Kel_UniCharNcmp(a, b, 2), 0);
    EXPECT_EQ(Kel_UniCharNcmp(a, b, 3), -1);
    EXPECT_EQ(Kel_UniCharNcmp(a, c, 3), 0xE9);
    EXPECT_EQ(Kel_UniCharNcmp(c, c, 100), 0); /* stops after the pair of 0 characters */
}

/* Class letters: a alnum, l alpha, c control, d digit, g graph, o lower, p print, u punct,
 * s space, U upper, w word character. */
struct ClassCase {
    int ch;
    const char *classes;
};

std::string ClassesOf(int ch) {
    std::string s;
    if (Kel_UniCharIsAlnum(ch)) s += 'a';
    if (Kel_UniCharIsAlpha(ch)) s += 'l';
    if (Kel_UniCharIsControl(ch)) s += 'c';
    if (Kel_UniCharIsDigit(ch)) s += 'd';
    if (Kel_UniCharIsGraph(ch)) s += 'g';
    if (Kel_UniCharIsLower(ch)) s += 'o';
    if (Kel_UniCharIsPrint(ch)) s += 'p';
    if (Kel_UniCharIsPunct(ch)) s += 'u';
    if (Kel_UniCharIsSpace(ch)) s += 's';
    if (Kel_UniCharIsUpper(ch)) s += 'U';
    if (Kel_UniCharIsWordChar(ch)) s += 'w';
    return s;
}

TEST(UniClass, SampleCharacters) {
    const std::vector<ClassCase> cases = {
        {0x0000, "c"},
        {'\t', "cs"},
        {0x000B, "cs"},
        {'\r', "cs"},
        {0x001F, "c"},
        {' ', "ps"},
        {'!', "gpu"},
        {'-', "gpu"},
        {'_', "gpuw"},
        {'0', "adgpw"},
        {'A', "algpUw"},
        {'z', "algopw"},
        {'$', "gp"},
        {'+', "gp"},
        {0x007F, "c"},
        {0x0085, "c"},      /* a control character from U+0080 on is no space */
        {0x00A0, "gps"},    /* no-break space: Zs counts as printable and graphic */
        {0x00AA, "algopw"}, /* ordinal indicators were lower case letters then */
        {0x00AB, "gpu"},    /* initial quote */
        {0x00AD, "gpu"},    /* soft hyphen was a dash */
        {0x00BA, "algopw"},
        {0x00E9, "algopw"},
        {0x0120, "algpUw"},
        {0x01C5, "algpw"},  /* title case letter */
        {0x02B0, "algpw"},  /* modifier letter */
        {0x0300, "gp"},     /* combining mark */
        {0x05D0, "algpw"},  /* Hebrew letter */
        {0x0660, "adgpw"},  /* Arabic-Indic digit */
        {0x0E01, "algpw"},  /* Thai letter */
        {0x1100, "algpw"},  /* Hangul jamo */
        {0x2000, "gps"},    /* en quad */
        {0x200B, "gps"},    /* zero width space was a space separator */
        {0x200E, ""},       /* format character */
        {0x2028, "gps"},    /* line separator */
        {0x2029, "gps"},    /* paragraph separator */
        {0x203F, "gpuw"},   /* connector punctuation */
        {0x20AC, "gp"},     /* euro sign, assigned in 2.1 */
        {0x2160, "gp"},     /* letter number */
        {0x3000, "gps"},    /* ideographic space */
        {0x3041, "algpw"},  /* Hiragana */
        {0x4E00, "algpw"},
        {0x9FA5, "algpw"},
        {0xAC00, "algpw"},
        {0xD7A3, "algpw"},
        {0xD800, ""},       /* surrogate */
        {0xDFFF, ""},
        {0xE000, ""},       /* private use */
        {0xF8FF, ""},
        {0xFB01, "algopw"},
        {0xFEFF, ""},       /* format character */
        {0xFF10, "adgpw"},
        {0xFFFC, "gp"},     /* object replacement character, assigned in 2.1 */
        {0xFFFD, "gp"},
        {0xFFFF, ""},
        /* characters assigned after 2.1 are unassigned here */
        {0x0220, ""},       /* Latin capital N with long right leg */
        {0x03F4, ""},
        {0x1200, ""},       /* Ethiopic */
        {0x13A0, ""},       /* Cherokee */
        {0x1680, ""},       /* Ogham space mark */
        {0x20AD, ""},       /* kip sign */
        {0x3400, ""},       /* CJK extension A */
        {0x9FA6, ""},
        {0xA000, ""},       /* Yi */
        {0xD7A4, ""},
        /* values wider than 16 bits are read as their low 16 bits */
        {0x10041, "algpUw"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ClassesOf(c.ch), c.classes) << std::hex << c.ch;
    }
}

TEST(UniClass, EveryCharacterIsConsistent) {
    /* A few relations that hold for every character of the table. */
    for (int ch = 0; ch <= 0xFFFF; ch++) {
        bool alpha = Kel_UniCharIsAlpha(ch), digit = Kel_UniCharIsDigit(ch);
        ASSERT_EQ(Kel_UniCharIsAlnum(ch) != 0, alpha || digit) << ch;
        ASSERT_TRUE(!Kel_UniCharIsGraph(ch) || Kel_UniCharIsPrint(ch)) << ch;
        ASSERT_TRUE(!Kel_UniCharIsUpper(ch) || alpha) << ch;
        ASSERT_TRUE(!Kel_UniCharIsLower(ch) || alpha) << ch;
        ASSERT_TRUE(!Kel_UniCharIsControl(ch) || !Kel_UniCharIsPrint(ch)) << ch;
        /* case mappings lead to assigned characters only */
        Kel_UniChar up = Kel_UniCharToUpper(ch), low = Kel_UniCharToLower(ch);
        ASSERT_TRUE(up == ch || Kel_UniCharIsPrint(up)) << ch;
        ASSERT_TRUE(low == ch || Kel_UniCharIsPrint(low)) << ch;
    }
}

} // namespace
