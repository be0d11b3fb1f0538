/* Tests of the list syntax: element quoting that reads back unchanged, splitting with its
 * errors, merging, concatenation and the separator rule. */
#include "kelInt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

/* Splits a list without an interpreter; false on a syntax error. */
bool Split(const std::string &list, Strings *elements) {
    int argc = -1;
    char **argv = nullptr;
    if (Kel_SplitList(nullptr, list.c_str(), &argc, &argv) != KEL_OK) {
        return false;
    }
    // Reached only after a successful split, so on an error the caller's vector keeps its old
    // content.
    elements->clear();
    for (int i = 0; i < argc; i++) {
        elements->push_back(argv[i]);
    }
    // The array has one extra null entry after the last element, also for an empty list.
    EXPECT_EQ(argv[argc], nullptr);
    Kel_Free((char *)argv);
    return true;
}

std::string Merge(const Strings &elements) {
    // Holds pointers into the strings of elements, which outlive the call, so nothing is copied
    // here.
    std::vector<const char *> argv;
    for (const auto &e : elements) {
        argv.push_back(e.c_str());
    }
    char *merged = Kel_Merge((int)argv.size(), argv.data());
    std::string result = merged;
    Kel_Free(merged);
    return result;
}

// Quoting takes two steps: the scan returns an upper bound and flags, and the conversion needs
// those same flags to choose between plain text, braces and backslashes.
std::string Convert(const std::string &s, int *flagsOut = nullptr) {
    int flags;
    int bound = Kel_ScanElement(s.c_str(), &flags);
    // Room for a backslash before every byte plus a pair of braces; for the empty string the bound
    // is exactly the 2 bytes of {}.
    EXPECT_EQ(bound, 2 * (int)s.size() + 2);
    // One byte more than the bound for the terminator. Filling with '?' makes the check for '\0'
    // prove that the conversion wrote it.
    std::string buf((size_t)bound + 1, '?');
    int n = Kel_ConvertElement(s.c_str(), &buf[0], flags);
    EXPECT_LE(n, bound) << s;
    EXPECT_EQ(buf[(size_t)n], '\0');
    if (flagsOut != nullptr) {
        *flagsOut = flags;
    }
    return buf.substr(0, (size_t)n);
}

struct QuoteCase {
    std::string element;
    std::string quoted;
    int flags;
};

TEST(ListQuote, ScanAndConvert) {
    const int DONT = KEL_DONT_USE_BRACES, UNMATCHED = BRACES_UNMATCHED;
    // The flags can hold both USE_BRACES and KEL_DONT_USE_BRACES: the blank in "a}b{ c" asks for
    // braces, while the closing brace that comes first forbids them. The ban wins, so the blank
    // and both braces are escaped.
    const std::vector<QuoteCase> cases = {
        {"", "{}", USE_BRACES},
        {"abc", "abc", 0},
        {"a b", "{a b}", USE_BRACES},
        {"a\tb", "{a\tb}", USE_BRACES},
        {"a\nb", "{a\nb}", USE_BRACES},
        {"[x]", "{[x]}", USE_BRACES},
        {"$x", "{$x}", USE_BRACES},
        {"a;b", "{a;b}", USE_BRACES},
        {"{a}", "{{a}}", USE_BRACES},
        {"\"a", "{\"a}", USE_BRACES},
        {"a\"b", "a\\\"b", 0},
        {"a]b", "a\\]b", 0},
        {"a{b}c", "a{b}c", 0},
        {"a\\nb", "{a\\nb}", USE_BRACES},
        {"#a", "#a", 0},
        /* unbalanced braces: every brace is escaped */
        {"{abc", "\\{abc", DONT | UNMATCHED},
        {"abc}", "abc\\}", DONT | UNMATCHED},
        {"}{", "\\}\\{", DONT | UNMATCHED},
        {"a}b{ c", "a\\}b\\{\\ c", DONT | UNMATCHED | USE_BRACES},
        /* a final backslash, or one before a newline, forbids braces */
        {"a\\", "a\\\\", DONT | UNMATCHED},
        {"\\", "\\\\", DONT | UNMATCHED},
        {"a\\\nb c", "a\\\\\\nb\\ c", DONT | UNMATCHED | USE_BRACES},
        {"x\\", "x\\\\", DONT | UNMATCHED},
        /* white space that is escaped when braces cannot be used */
        {"{\t\n\v\f\r ;$[]\"", "\\{\\t\\n\\v\\f\\r\\ \\;\\$\\[\\]\\\"", DONT | UNMATCHED},
    };
    for (const auto &c : cases) {
        int flags;
        EXPECT_EQ(Convert(c.element, &flags), c.quoted) << "case " << &c - &cases[0];
        EXPECT_EQ(flags, c.flags) << "case " << &c - &cases[0];
    }
}

TEST(ListQuote, AbsentAndCountedStrings) {
    int flags;
    // A null string is treated like an empty one and is quoted as {}.
    EXPECT_EQ(Kel_ScanElement(nullptr, &flags), 2);
    EXPECT_EQ(flags, USE_BRACES);
    char buf[16];
    EXPECT_EQ(Kel_ConvertElement(nullptr, buf, flags), 2);
    EXPECT_STREQ(buf, "{}");

    /* counted: only the first bytes count, and a NUL inside is an ordinary byte */
    EXPECT_EQ(Kel_ScanCountedElement("a b", 1, &flags), 4);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(Kel_ConvertCountedElement("a b", 1, buf, flags), 1);
    EXPECT_STREQ(buf, "a");
    EXPECT_EQ(Kel_ScanCountedElement("a\\", 2, &flags), 6);
    EXPECT_EQ(flags, KEL_DONT_USE_BRACES | BRACES_UNMATCHED);
    /* a backslash sequence cut by the length is not read past it */
    EXPECT_EQ(Kel_ScanCountedElement("\\x41}", 3, &flags), 8);
    EXPECT_EQ(flags, USE_BRACES);
    EXPECT_EQ(Kel_ConvertCountedElement("\\x41}", 3, buf, flags), 5);
    EXPECT_STREQ(buf, "{\\x4}");
    // A length of 0 gives {} even when the flags do not ask for braces, as an empty element would
    // otherwise vanish from the list.
    EXPECT_EQ(Kel_ConvertCountedElement("abc", 0, buf, 0), 2);
    EXPECT_STREQ(buf, "{}");
    /* forcing backslashes */
    EXPECT_EQ(Kel_ConvertElement("a b", buf, KEL_DONT_USE_BRACES | USE_BRACES), 4);
    EXPECT_STREQ(buf, "a\\ b");
}

TEST(ListQuote, RoundTrips) {
    const std::vector<Strings> lists = {
        {},
        {""},
        {"", ""},
        {"a", "", "b"},
        {"a b", "c"},
        {"{abc", "abc}", "}{", "{}", "{{}}", "{a} {b}"},
        {"a\\", "\\", "\\\\", "\\\n", "a\\\nb", "\\{", "\\}", "\\ "},
        {"\"", "\"a\"", "a\"b", "\"{", "{\""},
        {"#comment", "#", "a#b"},
        {"$x", "[cmd]", ";", "a;b"},
        {"\t\n\v\f\r", " lead", "trail ", "  "},
        {"\\x41", "\\u00e9", "\\101", "\\n", "\\a"},
        {"\xC3\xA9", "\xE4\xB8\x80", "\xC0\x80", "\x80", "\xF0\x9F\x98\x80", "\xFF{"},
        {"\\\xC3\xA9", "\\\xE4", "{\\\xE4}", "\\\xC3}"},
        {"{a\\}b}", "a\\{", "{a\\}", "\\}{"},
    };
    for (const auto &list : lists) {
        std::string merged = Merge(list);
        Strings back;
        ASSERT_TRUE(Split(merged, &back)) << merged;
        EXPECT_EQ(back, list) << merged;
        /* each quoted element can also be wrapped in braces as a sub-list */
        for (const auto &e : list) {
            // Splitting the wrapped text once must give back the quoted form, and splitting that
            // must give the element. For {abc the steps are {\{abc}, then \{abc, then {abc; the
            // escaped brace does not count towards the outer pair.
            std::string sub = "{" + Convert(e) + "}";
            Strings outer;
            ASSERT_TRUE(Split(sub, &outer)) << sub;
            // Fatal, because outer[0] is read next.
            ASSERT_EQ(outer.size(), 1u) << sub;
            Strings inner;
            ASSERT_TRUE(Split(outer[0], &inner)) << outer[0];
            ASSERT_EQ(inner.size(), 1u) << outer[0];
            EXPECT_EQ(inner[0], e) << sub;
        }
    }
}

TEST(ListMerge, Texts) {
    EXPECT_EQ(Merge({}), "");
    EXPECT_EQ(Merge({""}), "{}");
    EXPECT_EQ(Merge({"a", "b c", ""}), "a {b c} {}");
    EXPECT_EQ(Merge({"{abc"}), "\\{abc");
    Strings many;
    std::string want;
    for (int i = 0; i < 50; i++) {
        many.push_back(i % 2 ? "x y" : "z");
        want += (i ? " " : "") + std::string(i % 2 ? "{x y}" : "z");
    }
    EXPECT_EQ(Merge(many), want);
}

struct SplitCase {
    std::string list;
    Strings elements;
};

TEST(ListSplit, Elements) {
    // Braces and quotes are special only at the start of an element, so a{b c} is two elements. A
    // backslash followed by a newline and blanks becomes a single space that belongs to the
    // element and does not split it.
    const std::vector<SplitCase> cases = {
        {"", {}},
        {"   ", {}},
        {"a", {"a"}},
        {" a  b\tc\n", {"a", "b", "c"}},
        {"{a b} c", {"a b", "c"}},
        {"{a {b c}} d", {"a {b c}", "d"}},
        {"{a\\}b} c", {"a\\}b", "c"}},
        {"{} \"\" x", {"", "", "x"}},
        {"\"a b\" c", {"a b", "c"}},
        {"\"a {b\" c", {"a {b", "c"}},
        {"\"a\\\"b\"", {"a\"b"}},
        {"a\\ b c", {"a b", "c"}},
        {"a\\\n   b", {"a b"}},
        {"\\x41\\u00e9\\101", {"A\xC3\xA9" "A"}},
        {"{\\x41}", {"\\x41"}},
        {"a\\", {"a\\"}},
        {"#a b", {"#a", "b"}},
        {"a{b c}", {"a{b", "c}"}},
        {"a\"b c", {"a\"b", "c"}},
    };
    for (const auto &c : cases) {
        Strings got;
        ASSERT_TRUE(Split(c.list, &got)) << c.list;
        EXPECT_EQ(got, c.elements) << c.list;
    }
}

struct FindCase {
    std::string list;
    // A length of -2 stands for the whole string; other values pass a shorter count.
    int length;
    std::string element;
    // The offset from the start of the list where the search goes on, after any white space behind
    // the element.
    int next;
    int braced;
};

TEST(ListFind, OneElement) {
    const std::vector<FindCase> cases = {
        {"  abc  def", -2, "abc", 7, 0},
        {"{a b}  c", -2, "a b", 7, 1},
        {"\"a b\" c", -2, "a b", 6, 0},
        {"   ", -2, "", 3, 0},
        {"", -2, "", 0, 0},
        /* the counted length is respected */
        {"abc def", 2, "ab", 2, 0},
        {"{a b} c", 5, "a b", 5, 1},
        /* a NUL byte inside the counted text is an ordinary byte */
        {std::string("a\0b c", 5), -2, std::string("a\0b", 3), 4, 0},
        /* a backslash sequence cut by the length ends there */
        {"a\\x41", 3, "a\\x", 3, 0},
        {"a\\", 2, "a\\", 2, 0},
    };
    for (const auto &c : cases) {
        // Taken with its length and not as a terminated string, since one case has a NUL byte
        // inside.
        const char *list = c.list.data();
        int length = c.length == -2 ? (int)c.list.size() : c.length;
        const char *element = nullptr;
        const char *next = nullptr;
        int size = -1, braced = -1;
        ASSERT_EQ(KelFindElement(nullptr, list, length, &element, &next, &size, &braced), KEL_OK)
            << "case " << &c - &cases[0];
        // The size is needed because element points into the list text and has no terminator of
        // its own.
        EXPECT_EQ(std::string(element, (size_t)size), c.element) << "case " << &c - &cases[0];
        EXPECT_EQ(next - list, c.next) << "case " << &c - &cases[0];
        EXPECT_EQ(braced, c.braced) << "case " << &c - &cases[0];
        /* size and braced may be left out */
        ASSERT_EQ(KelFindElement(nullptr, list, length, &element, &next, nullptr, nullptr),
                  KEL_OK);
    }
}

TEST(ListSplit, ErrorsWithoutInterpreter) {
    // With no interpreter to hold a message, the failure shows only in the return code.
    for (const char *bad : {"{a}b", "\"a\"b", "{a", "\"a", "a {b c", "{a}{b}", "x \"y"}) {
        Strings got;
        EXPECT_FALSE(Split(bad, &got)) << bad;
    }
}

TEST(ListCollapse, CopyAndCollapse) {
    char buf[64];
    // The count covers the source up to the d and leaves out the z. Its 10 bytes shrink to 6, as
    // \t and \x41 each become one byte.
    EXPECT_EQ(KelCopyAndCollapse(10, "a\\tb\\x41-dz", buf), 6);
    EXPECT_STREQ(buf, "a\tbA-d");
    /* every hexadecimal digit belongs to \x; the low 8 bits count */
    EXPECT_EQ(KelCopyAndCollapse(7, "\\x41cd!", buf), 3);
    EXPECT_STREQ(buf, "\xC3\x8D!");
    EXPECT_EQ(KelCopyAndCollapse(0, "abc", buf), 0);
    EXPECT_STREQ(buf, "");
    // The count ends right after the backslash, which is then kept as it is.
    EXPECT_EQ(KelCopyAndCollapse(2, "a\\x41", buf), 2);
    EXPECT_STREQ(buf, "a\\");
    EXPECT_EQ(KelCopyAndCollapse(4, "\\u00e9", buf), 2); /* \u00 -> U+0000 */
    // U+0000 is stored as the two bytes C0 80, so the result has no zero byte before its
    // terminator.
    EXPECT_EQ(std::string(buf, 2), "\xC0\x80");
    EXPECT_EQ(KelCopyAndCollapse(6, "\\u00e9", buf), 2);
    EXPECT_STREQ(buf, "\xC3\xA9");
}

struct ConcatCase {
    Strings args;
    std::string result;
};

TEST(ListConcat, Strings) {
    // White space is trimmed from both ends of each argument, arguments left empty are skipped,
    // and one blank joins the rest. White space right after a backslash is kept, so "x\" with two
    // tabs loses only the second tab.
    const std::vector<ConcatCase> cases = {
        {{}, ""},
        {{"a"}, "a"},
        {{"  a  ", "b\\ "}, "a b\\ "},
        {{" a ", "  ", "", "b"}, "a b"},
        {{"\t\na b\r\n", "c"}, "a b c"},
        {{"x\\\t\t", "y"}, "x\\\t y"},
        {{"   "}, ""},
        {{"\\ "}, "\\ "},
        {{" \xC3\xA9 "}, "\xC3\xA9"},
    };
    for (const auto &c : cases) {
        std::vector<const char *> argv;
        for (const auto &a : c.args) {
            argv.push_back(a.c_str());
        }
        char *result = Kel_Concat((int)argv.size(), argv.data());
        EXPECT_EQ(std::string(result), c.result) << "case " << &c - &cases[0];
        Kel_Free(result);
    }
}

struct SpaceCase {
    std::string text;
    int need;
};

TEST(ListNeedSpace, Separator) {
    const std::vector<SpaceCase> cases = {
        {"", 0},
        {"a", 1},
        {"a ", 0},
        {"a\t", 0},
        {"a\\ ", 1},
        {" ", 0},
        {"{", 0},
        {"{{", 0},
        {"a {", 0},
        {"a {{", 0},
        {"a{", 1},
        {"a{{", 1},
        {"}", 1},
        {"\\", 1},
    };
    for (const auto &c : cases) {
        const char *s = c.text.c_str();
        // The second argument points just past the last character, so for empty text both pointers
        // are equal.
        EXPECT_EQ(KelNeedSpace(s, s + c.text.size()), c.need) << "'" << c.text << "'";
    }
}

} // namespace
