/* Tests of dynamic strings: the inline buffer and the growth rules, setting the length, list
 * elements and sub-lists. */
#include "kelInt.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Starts each test with an empty string and frees it at the end, so a test may leave a heap block
// behind. While the text is inline, ds.string points into ds itself, so the structure must not be
// copied by value.
class DString : public ::testing::Test {
  protected:
    void SetUp() override { Kel_DStringInit(&ds); }
    void TearDown() override { Kel_DStringFree(&ds); }
    // Built from length and not from the terminator, so a wrong length shows up in the comparison.
    std::string Text() const { return std::string(ds.string, (size_t)ds.length); }
    // The address tells which buffer is in use; the length alone does not, because a shortened
    // text may stay in its block.
    bool Inline() const { return ds.string == ds.staticSpace; }
    Kel_DString ds;
};

TEST_F(DString, StartsEmptyInline) {
    EXPECT_TRUE(Inline());
    EXPECT_EQ(ds.length, 0);
    EXPECT_EQ(ds.spaceAvl, KEL_DSTRING_STATIC_SIZE);
    // The plain number is checked as well as the constant because the sizes expected in the other
    // tests are worked out from 200.
    EXPECT_EQ(ds.spaceAvl, 200);
    EXPECT_STREQ(Kel_DStringValue(&ds), "");
    EXPECT_EQ(Kel_DStringLength(&ds), 0);
}

TEST_F(DString, AppendGrowsByDoubling) {
    std::string s199(199, 'x');
    char *text = Kel_DStringAppend(&ds, s199.c_str(), -1);
    EXPECT_EQ(text, ds.string);
    EXPECT_TRUE(Inline());
    EXPECT_EQ(ds.length, 199);
    EXPECT_EQ(ds.spaceAvl, 200);
    // The count of 1 takes just the "y". Length 200 leaves no room for the terminator in 200
    // bytes, so the new space is twice the needed length, 2 * 200 = 400.
    Kel_DStringAppend(&ds, "yz", 1);
    EXPECT_FALSE(Inline());
    EXPECT_EQ(ds.length, 200);
    EXPECT_EQ(ds.spaceAvl, 400);
    EXPECT_EQ(Text(), s199 + "y");
    EXPECT_EQ(ds.string[ds.length], '\0');
    /* 399 bytes still fit; the 400th doubles the needed size */
    Kel_DStringAppend(&ds, std::string(199, 'z').c_str(), 199);
    EXPECT_EQ(ds.spaceAvl, 400);
    Kel_DStringAppend(&ds, "!", -1);
    EXPECT_EQ(ds.length, 400);
    EXPECT_EQ(ds.spaceAvl, 800);
    EXPECT_EQ(Text(), s199 + "y" + std::string(199, 'z') + "!");
}

// The space follows the needed length, 2 * 1000, and not the old space, whose double of 400 would
// be too small.
TEST_F(DString, LargeAppendFromEmpty) {
    std::string big(1000, 'b');
    Kel_DStringAppend(&ds, big.c_str(), -1);
    EXPECT_EQ(ds.spaceAvl, 2000);
    EXPECT_EQ(Text(), big);
}

// A count of 0 is taken literally; it is -1 that means up to the terminator.
TEST_F(DString, AppendZeroBytes) {
    Kel_DStringAppend(&ds, "abc", 0);
    EXPECT_EQ(ds.length, 0);
    EXPECT_STREQ(ds.string, "");
}

struct SetLengthCase {
    int initial;  /* bytes appended first */
    int length;   /* new length */
    int spaceAvl; /* expected afterwards */
};

// A length that fits together with its terminator keeps the buffer. Otherwise the new space is the
// larger of twice the old space and length + 1: from 200, a length of 300 gives max(400, 301) =
// 400, and a length of 400 gives max(400, 401) = 401.
TEST_F(DString, SetLengthGrowth) {
    const SetLengthCase cases[] = {
        {0, 1000, 1001},   /* exact allocation for a large size */
        {0, 300, 400},     /* twice the old space */
        {0, 199, 200},     /* fits inline */
        {0, 200, 400},
        {0, 399, 400},
        {0, 400, 401},
        {300, 700, 1200},  /* heap block of 600, doubled */
        {300, 1300, 1301},
        {50, 10, 200},     /* cutting keeps the buffer */
        {50, -5, 200},     /* negative lengths count as 0 */
    };
    for (const auto &c : cases) {
        // Brings the string back to its 200 inline bytes; the space left by the row before would
        // change the expected sizes.
        Kel_DStringFree(&ds);
        Kel_DStringAppend(&ds, std::string((size_t)c.initial, 'q').c_str(), c.initial);
        Kel_DStringSetLength(&ds, c.length);
        int want = c.length < 0 ? 0 : c.length;
        EXPECT_EQ(ds.length, want) << c.initial << " -> " << c.length;
        EXPECT_EQ(ds.spaceAvl, c.spaceAvl) << c.initial << " -> " << c.length;
        EXPECT_EQ(ds.string[want], '\0');
        /* the old text is kept up to the shorter length */
        int kept = want < c.initial ? want : c.initial;
        // Bytes gained by growing are not compared, just those from before the call.
        EXPECT_EQ(std::string(ds.string, (size_t)kept), std::string((size_t)kept, 'q'));
        EXPECT_LT(ds.length, ds.spaceAvl);
    }
}

// The append starts at the new length, so it overwrites the cut " world".
TEST_F(DString, TruncAndAppendAgain) {
    Kel_DStringAppend(&ds, "hello world", -1);
    Kel_DStringTrunc(&ds, 5);
    Kel_DStringAppend(&ds, "!", -1);
    EXPECT_EQ(Text(), "hello!");
}

// Freeing leaves a usable empty string. That is why the test can append again after it, and why
// the further call in TearDown does no harm.
TEST_F(DString, FreeReturnsToInline) {
    Kel_DStringAppend(&ds, "short", -1);
    Kel_DStringFree(&ds); /* nothing to free */
    EXPECT_TRUE(Inline());
    EXPECT_EQ(ds.length, 0);
    Kel_DStringAppend(&ds, std::string(500, 'w').c_str(), -1);
    EXPECT_FALSE(Inline());
    Kel_DStringFree(&ds);
    EXPECT_TRUE(Inline());
    EXPECT_EQ(ds.length, 0);
    EXPECT_EQ(ds.spaceAvl, 200);
    EXPECT_STREQ(ds.string, "");
}

// An element with a blank is put in braces and an empty one becomes {}. A lone open brace or a
// trailing backslash would upset the braces around it, so those elements are escaped with
// backslashes instead. Splitting the text must give back the five originals.
TEST_F(DString, AppendElements) {
    Kel_DStringAppendElement(&ds, "a");
    Kel_DStringAppendElement(&ds, "");
    EXPECT_EQ(Text(), "a {}");
    Kel_DStringAppendElement(&ds, "b c");
    Kel_DStringAppendElement(&ds, "{x");
    Kel_DStringAppendElement(&ds, "y\\");
    EXPECT_EQ(Text(), "a {} {b c} \\{x y\\\\");
    char **argv;
    int argc;
    ASSERT_EQ(Kel_SplitList(nullptr, ds.string, &argc, &argv), KEL_OK);
    ASSERT_EQ(argc, 5);
    EXPECT_STREQ(argv[0], "a");
    EXPECT_STREQ(argv[1], "");
    EXPECT_STREQ(argv[2], "b c");
    EXPECT_STREQ(argv[3], "{x");
    EXPECT_STREQ(argv[4], "y\\");
    Kel_Free((char *)argv);
}

// The separator is left out after a blank and after an open brace, so a sub-list can also be
// opened by hand with " {".
TEST_F(DString, AppendElementAfterSpaceOrBrace) {
    Kel_DStringAppend(&ds, "a ", -1);
    Kel_DStringAppendElement(&ds, "b");
    EXPECT_EQ(Text(), "a b");
    Kel_DStringAppend(&ds, " {", -1);
    Kel_DStringAppendElement(&ds, "c");
    EXPECT_EQ(Text(), "a b {c");
}

TEST_F(DString, AppendElementGrowth) {
    /* measured size 2 * 100 + 2, plus the old length and 1: 204 needs a block of 408 */
    Kel_DStringAppend(&ds, "x", -1);
    std::string e(100, 'e');
    Kel_DStringAppendElement(&ds, e.c_str());
    EXPECT_EQ(ds.spaceAvl, 2 * (202 + 1 + 1));
    // The text itself takes 102 bytes; the space checked above comes from the worst-case measure,
    // so a change in measuring shows there and not here.
    EXPECT_EQ(Text(), "x " + e);
}

TEST_F(DString, Sublists) {
    Kel_DStringStartSublist(&ds); /* at the start: no space */
    Kel_DStringStartSublist(&ds); /* after an open brace: no space */
    Kel_DStringAppendElement(&ds, "a");
    Kel_DStringAppendElement(&ds, "b c");
    Kel_DStringEndSublist(&ds);
    Kel_DStringStartSublist(&ds); /* after a closing brace: a space */
    Kel_DStringEndSublist(&ds);
    Kel_DStringEndSublist(&ds);
    Kel_DStringAppendElement(&ds, "d");
    // The text grows as "{{", "{{a {b c}", "{{a {b c}}", then " {" and "}" for the empty sub-list,
    // "}" for the outer one, and " d".
    EXPECT_EQ(Text(), "{{a {b c}} {}} d");
    char **argv;
    int argc;
    ASSERT_EQ(Kel_SplitList(nullptr, ds.string, &argc, &argv), KEL_OK);
    ASSERT_EQ(argc, 2);
    // Splitting takes off the outer braces and leaves the inner ones alone.
    EXPECT_STREQ(argv[0], "{a {b c}} {}");
    EXPECT_STREQ(argv[1], "d");
    Kel_Free((char *)argv);
}

} // namespace
