// Tests of Kel_ConcatObj: pure lists merge element by element, other values are trimmed
// and joined with single spaces.
#include "kelInt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Appending objects and never asking for the text leaves the list without a string form, which is
// what lets Kel_ConcatObj merge it by elements. No reference is taken here, so the caller has to
// hold the list; Concat does so for its arguments.
Kel_Obj *PureList(const std::vector<const char *> &elements) {
    Kel_Obj *listPtr = Kel_NewListObj(0, nullptr);
    for (const char *e : elements) {
        Kel_ListObjAppendElement(nullptr, listPtr, Kel_NewStringObj(e, -1));
    }
    return listPtr;
}

// Holds a reference to each argument across the call and drops it afterwards, so fresh objects
// passed in need no cleanup by the test. With resultOut, the reference on the result passes to the
// caller, who must release it.
std::string Concat(const std::vector<Kel_Obj *> &objs, Kel_Obj **resultOut = nullptr) {
    for (Kel_Obj *o : objs) {
        Kel_IncrRefCount(o);
    }
    Kel_Obj *result = Kel_ConcatObj((int)objs.size(), objs.data());
    Kel_IncrRefCount(result);
    int length;
    const char *bytes = Kel_GetStringFromObj(result, &length);
    // The explicit length keeps a zero byte inside the text, as in the row with "a\0b".
    std::string text(bytes, (size_t)length);
    if (resultOut != nullptr) {
        *resultOut = result;
    } else {
        Kel_DecrRefCount(result);
    }
    for (Kel_Obj *o : objs) {
        Kel_DecrRefCount(o);
    }
    return text;
}

TEST(ConcatObj, TextsAreTrimmedAndJoinedWithSingleSpaces) {
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    };
    const Case cases[] = {
        {{}, ""},
        {{"a"}, "a"},
        {{"  a b  ", "\tc\n"}, "a b c"},
        {{"a", "   ", "", "b"}, "a b"},
        {{"x\\ ", "y"}, "x\\  y"},          /* an escaped trailing blank stays */
        {{"x\\\t\t", "y"}, "x\\\t y"},
        {{" \\", "z"}, "\\ z"},
        {{"\xC2\xA0" "a\xC2\xA0", "b"}, "\xC2\xA0" "a\xC2\xA0 b"}, /* bytes above 126 are no blanks */
        {{std::string("a\0b", 3), "c"}, std::string("a\0b c", 5)},
    };
    for (const Case &c : cases) {
        std::vector<Kel_Obj *> objs;
        for (const std::string &a : c.args) {
            objs.push_back(Kel_NewStringObj(a.data(), (int)a.size()));
        }
        EXPECT_EQ(Concat(objs), c.expected);
    }
}

TEST(ConcatObj, PureListsMergeWithoutReparsing) {
    Kel_Obj *result;
    std::string text = Concat({PureList({"a b", ""}), PureList({"{", "c"})}, &result);
    int objc;
    Kel_Obj **objv;
    ASSERT_EQ(Kel_ListObjGetElements(nullptr, result, &objc, &objv), KEL_OK);
    ASSERT_EQ(objc, 4);
    EXPECT_STREQ(Kel_GetString(objv[0]), "a b");
    EXPECT_STREQ(Kel_GetString(objv[1]), "");
    EXPECT_STREQ(Kel_GetString(objv[2]), "{");
    EXPECT_STREQ(Kel_GetString(objv[3]), "c");
    // The empty element is written as {} and the lone brace is escaped, so the text would split
    // into the same four elements.
    EXPECT_EQ(text, "{a b} {} \\{ c");
    Kel_DecrRefCount(result);
}

TEST(ConcatObj, AListWithTextIsJoinedAsText) {
    Kel_Obj *withText = PureList({"a", "b"});
    Kel_GetString(withText); /* now it has a string form */
    Kel_Obj *result;
    EXPECT_EQ(Concat({withText, PureList({"c"})}, &result), "a b c");
    // A merged list would read "a b c" too, so the type is what tells the two paths apart.
    EXPECT_NE(result->typePtr, &kelListType);
    Kel_DecrRefCount(result);

    /* The same list twice merges too. */
    Kel_Obj *list = PureList({"x"});
    EXPECT_EQ(Concat({list, list}), "x x");
}

} // namespace
