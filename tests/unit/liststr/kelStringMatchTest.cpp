/* Tests of glob-style matching: stars, question marks, sets and ranges, escapes, and the
 * character-wise comparison with and without regard to case. */
#include "kelInt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct MatchCase {
    std::string string;
    std::string pattern;
    int match;       /* Kel_StringMatch and Kel_StringCaseMatch with nocase 0 */
    int nocaseMatch; /* Kel_StringCaseMatch with nocase 1 */
};

TEST(StringMatch, Cases) {
    const std::vector<MatchCase> cases = {
        {"", "", 1, 1},
        {"a", "", 0, 0},
        {"", "a", 0, 0},
        {"abc", "abc", 1, 1},
        {"abc", "abd", 0, 0},
        {"abc", "ab", 0, 0},
        {"ab", "abc", 0, 0},
        /* stars */
        {"", "*", 1, 1},
        {"abc", "*", 1, 1},
        {"abc", "a*", 1, 1},
        {"abc", "*c", 1, 1},
        {"abc", "*b*", 1, 1},
        {"abc", "*d*", 0, 0},
        {"abc", "a*b*c", 1, 1},
        {"abc", "a**c", 1, 1},
        {"abc", "***", 1, 1},
        {"abcbd", "*b?", 1, 1},
        {"aaa", "a*a*a", 1, 1},
        {"aa", "a*a*a", 0, 0},
        {"", "*?", 0, 0},
        /* question marks take a whole character */
        {"a", "?", 1, 1},
        {"", "?", 0, 0},
        {"ab", "?", 0, 0},
        {"\xC3\xA9", "?", 1, 1},
        {"\xE4\xB8\x80x", "??", 1, 1},
        {"\xE4\xB8\x80", "???", 0, 0},
        /* sets and ranges */
        {"b", "[abc]", 1, 1},
        {"d", "[abc]", 0, 0},
        {"m", "[a-z]", 1, 1},
        {"m", "[z-a]", 1, 1},
        {"a", "[a-a]", 1, 1},
        {"z", "[a-y]", 0, 0},
        {"-", "[a-]", 0, 0},
        {"x", "[ax-]", 1, 1},
        {"b", "[a-", 0, 0},
        {"a", "a[", 0, 0},
        {"ab", "a[", 0, 0},
        {"a", "[]", 0, 0},
        {"", "[a]", 0, 0},
        {"ab", "[a]b", 1, 1},
        /* an unterminated set that matched ends the pattern */
        {"a", "[ab", 1, 1},
        {"ax", "[abx", 0, 0},
        {"\xC3\xA9", "[\xC3\xA9]", 1, 1},
        {"\xC3\xA9", "[a-\xC3\xBF]", 1, 1},
        {"\xE4\xB8\x80", "[\xE4\xB8\x80-\xE4\xB8\x81]", 1, 1},
        /* escapes */
        {"*", "\\*", 1, 1},
        {"a", "\\*", 0, 0},
        {"**", "\\*", 0, 0},
        {"?", "\\?", 1, 1},
        {"[", "\\[", 1, 1},
        {"\\", "\\\\", 1, 1},
        {"a", "a\\", 0, 0},
        {"ab", "\\a\\b", 1, 1},
        /* case */
        {"ABC", "abc", 0, 1},
        {"abc", "A*", 0, 1},
        {"M", "[a-z]", 0, 1},
        {"m", "[A-Z]", 0, 1},
        {"\xC3\x89", "\xC3\xA9", 0, 1},
        {"\xC3\x89", "[\xC3\xA9]", 0, 1},
        {"X", "\\x", 0, 1},
    };
    for (const auto &c : cases) {
        const char *s = c.string.c_str(), *p = c.pattern.c_str();
        EXPECT_EQ(Kel_StringMatch(s, p), c.match) << "'" << c.string << "' ~ '" << c.pattern << "'";
        EXPECT_EQ(Kel_StringCaseMatch(s, p, 0), c.match)
            << "'" << c.string << "' ~ '" << c.pattern << "'";
        EXPECT_EQ(Kel_StringCaseMatch(s, p, 1), c.nocaseMatch)
            << "'" << c.string << "' ~nocase '" << c.pattern << "'";
    }
}

TEST(StringMatch, BytesVersusCharacters) {
    /* An over-long form is the same character as the plain byte but not the same bytes. */
    EXPECT_EQ(Kel_StringMatch("\xC1\x81", "A"), 0);
    EXPECT_EQ(Kel_StringCaseMatch("\xC1\x81", "A", 0), 1);
    /* a star steps byte by byte, so a pattern can start inside a character */
    EXPECT_EQ(Kel_StringMatch("\xC3\xA9", "*\xA9"), 1);
}

TEST(StringMatch, ManyStarsStayFast) {
    /* Each failing star is tried once per starting offset at most. */
    std::string s(2000, 'a');
    std::string pattern;
    for (int i = 0; i < 40; i++) {
        pattern += "*a";
    }
    EXPECT_EQ(Kel_StringMatch(s.c_str(), (pattern + "*b").c_str()), 0);
    EXPECT_EQ(Kel_StringMatch(s.c_str(), (pattern + "*").c_str()), 1);
    EXPECT_EQ(Kel_StringCaseMatch(s.c_str(), (pattern + "*B").c_str(), 1), 0);
    EXPECT_EQ(Kel_StringCaseMatch((s + "B").c_str(), (pattern + "*b").c_str(), 1), 1);
}

} // namespace
