// Tests of lists nested far deeper than the stack would allow one call per level: their
// string form is built and they are freed on a thread with a small stack.
#include "kelInt.h"
#include "kelTestSmallStack.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr size_t kSmallStack = 256 * 1024;

/* A list of one element, nested depth times around the two-word list "a b". */
Kel_Obj *Nested(int depth) {
    Kel_Obj *objPtr = Kel_NewStringObj("a b", -1);
    for (int i = 0; i < depth; i++) {
        objPtr = Kel_NewListObj(1, &objPtr);
    }
    Kel_IncrRefCount(objPtr);
    return objPtr;
}

TEST(NestedList, StringFormOfADeepListNeedsNoDeepStack) {
    constexpr int kDepth = 5000;
    Kel_Obj *listPtr = Nested(kDepth);
    std::string text;
    ASSERT_TRUE(RunOnSmallStack(kSmallStack, [&] { text = Kel_GetString(listPtr); }));
    EXPECT_EQ(text, std::string(kDepth, '{') + "a b" + std::string(kDepth, '}'));
    /* Every level has its own string form now, and the levels still hold each other. */
    Kel_Obj *inner;
    ASSERT_EQ(Kel_ListObjIndex(NULL, listPtr, 0, &inner), KEL_OK);
    ASSERT_NE(inner->bytes, nullptr);
    EXPECT_EQ(std::string(inner->bytes), std::string(kDepth - 1, '{') + "a b" + std::string(kDepth - 1, '}'));
    Kel_DecrRefCount(listPtr);
}

TEST(NestedList, ListsSharingAnElementAtManyDepthsGetOneStringEach) {
    Kel_Obj *shared = Kel_NewListObj(0, NULL);
    Kel_ListObjAppendElement(NULL, shared, Kel_NewStringObj("x y", -1));
    Kel_Obj *pair[2] = {shared, shared};
    Kel_Obj *outer = Kel_NewListObj(2, pair);
    Kel_Obj *both[2] = {outer, shared};
    Kel_Obj *top = Kel_NewListObj(2, both);
    Kel_IncrRefCount(top);
    EXPECT_STREQ(Kel_GetString(top), "{{{x y}} {{x y}}} {{x y}}");
    Kel_DecrRefCount(top);
}

TEST(NestedList, FreeingADeepListNeedsNoDeepStack) {
    Kel_Obj *listPtr = Nested(200000);
    ASSERT_TRUE(RunOnSmallStack(kSmallStack, [&] { Kel_DecrRefCount(listPtr); }));
    /* A wide list of deep lists goes as well. */
    Kel_Obj *wide = Kel_NewListObj(0, NULL);
    for (int i = 0; i < 20; i++) {
        Kel_Obj *deep = Nested(10000);
        Kel_ListObjAppendElement(NULL, wide, deep);
        Kel_DecrRefCount(deep);
    }
    Kel_IncrRefCount(wide);
    ASSERT_TRUE(RunOnSmallStack(kSmallStack, [&] { Kel_DecrRefCount(wide); }));
}

} // namespace
