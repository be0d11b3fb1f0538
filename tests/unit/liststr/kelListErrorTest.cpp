/* Tests of the messages that list splitting leaves in the interpreter result. */
#include "kelInt.h"
#include "kelTestInterp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ErrorCase {
    std::string list;
    std::string message;
};

TEST(ListErrors, Messages) {
    // The text quoted in a message runs up to the next white space, so {a}bc d reports only bc. It
    // is also limited to 20 characters, which cuts the long run of digits.
    const std::vector<ErrorCase> cases = {
        {"{a}b", "list element in braces followed by \"b\" instead of space"},
        {"x {a}bc d", "list element in braces followed by \"bc\" instead of space"},
        {"{a}{b}", "list element in braces followed by \"{b}\" instead of space"},
        {"{a}123456789012345678901234567890",
         "list element in braces followed by \"12345678901234567890\" instead of space"},
        {"\"a\"b", "list element in quotes followed by \"b\" instead of space"},
        {"\"a\"\"b\" c", "list element in quotes followed by \"\"b\"\" instead of space"},
        {"{a", "unmatched open brace in list"},
        {"a {b {c}", "unmatched open brace in list"},
        {"{a\\}", "unmatched open brace in list"},
        {"\"a", "unmatched open quote in list"},
        {"a \"b\\\"", "unmatched open quote in list"},
    };
    for (const auto &c : cases) {
        TestInterp t;
        int argc = -1;
        char **argv = nullptr;
        EXPECT_EQ(Kel_SplitList(t.interp(), c.list.c_str(), &argc, &argv), KEL_ERROR) << c.list;
        EXPECT_EQ(t.result(), c.message) << c.list;
        // A failed split hands out no array, so there is nothing to free.
        EXPECT_EQ(argv, nullptr);

        /* the element finder gives the same message for the failing element */
        TestInterp t2;
        const char *p = c.list.c_str();
        const char *element, *next;
        int code;
        int remaining = (int)c.list.size();
        // Walks the list one element at a time. For "x {a}bc d" the first call moves p by 2 to the
        // brace, and the second fails. A call that does not advance marks the end of the list and
        // stops the loop with KEL_OK, which the check below would report as a missed error.
        while ((code = KelFindElement(t2.interp(), p, remaining, &element, &next, nullptr,
                                      nullptr)) == KEL_OK &&
               next != p) {
            remaining -= (int)(next - p);
            p = next;
        }
        EXPECT_EQ(code, KEL_ERROR) << c.list;
        EXPECT_EQ(t2.result(), c.message) << c.list;
    }
}

TEST(ListErrors, SuccessLeavesResultAlone) {
    TestInterp t;
    // A known result is set first, so the last check shows that a successful split neither clears
    // nor replaces it.
    Kel_SetResult(t.interp(), (char *)"before", KEL_STATIC);
    int argc;
    char **argv;
    ASSERT_EQ(Kel_SplitList(t.interp(), "a b", &argc, &argv), KEL_OK);
    EXPECT_EQ(argc, 2);
    // The array belongs to the caller after a success.
    Kel_Free((char *)argv);
    EXPECT_EQ(t.result(), "before");
}

} // namespace
