/* Tests of handing a dynamic string's text to the interpreter's string result and taking the
 * result back into a dynamic string, with each free mode. */
#include "kelInt.h"
#include "kelTestInterp.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

// Counts the calls of CustomFree. It is shared by the whole test program, so a test that reads it
// sets it to 0 first.
int customFrees = 0;
// Pairs with the new[] in NewCopy; a block from there must be released here and not with Kel_Free
// or free.
void CustomFree(char *block) {
    customFrees++;
    delete[] block;
}

// The extra byte copies the terminator, which c_str() guarantees to be there.
char *NewCopy(const std::string &s) {
    char *p = new char[s.size() + 1];
    memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

// Inline text lives inside the Kel_DString itself, so its address cannot be handed over. It is
// copied to the interpreter's resultSpace, and freeProc is KEL_STATIC because there is no block to
// release. The string ends up empty and inline, so the test has nothing to free.
TEST(DStringResult, InlineTextIsCopied) {
    TestInterp t;
    Kel_DString ds;
    Kel_DStringInit(&ds);
    Kel_DStringAppend(&ds, "inline text", -1);
    Kel_SetResult(t.interp(), (char *)"old", KEL_STATIC);
    Kel_DStringResult(t.interp(), &ds);
    EXPECT_EQ(t.iPtr()->result, t.iPtr()->resultSpace);
    EXPECT_EQ(t.iPtr()->freeProc, KEL_STATIC);
    EXPECT_EQ(t.result(), "inline text");
    EXPECT_EQ(ds.string, ds.staticSpace);
    EXPECT_EQ(ds.length, 0);
    EXPECT_STREQ(ds.string, "");
}

TEST(DStringResult, LongestInlineTextFits) {
    TestInterp t;
    Kel_DString ds;
    Kel_DStringInit(&ds);
    // 199 characters and the terminator fill the 200 inline bytes exactly, so this is the longest
    // text that still takes the copying path.
    std::string s(199, 'i');
    Kel_DStringAppend(&ds, s.c_str(), -1);
    ASSERT_EQ(ds.string, ds.staticSpace);
    Kel_DStringResult(t.interp(), &ds);
    EXPECT_EQ(t.iPtr()->result, t.iPtr()->resultSpace);
    EXPECT_EQ(t.result(), s);
}

// 300 characters do not fit inline, so the text is in an allocated block. The pointer itself
// becomes the result, and KEL_DYNAMIC makes the interpreter its owner; the string must go back to
// its inline buffer, or both would free the block.
TEST(DStringResult, HeapBlockIsHandedOver) {
    TestInterp t;
    Kel_DString ds;
    Kel_DStringInit(&ds);
    std::string s(300, 'h');
    Kel_DStringAppend(&ds, s.c_str(), -1);
    char *block = ds.string;
    Kel_DStringResult(t.interp(), &ds);
    EXPECT_EQ(t.iPtr()->result, block);
    EXPECT_EQ(t.iPtr()->freeProc, KEL_DYNAMIC);
    EXPECT_EQ(t.result(), s);
    EXPECT_EQ(ds.string, ds.staticSpace);
    EXPECT_EQ(ds.spaceAvl, KEL_DSTRING_STATIC_SIZE);
}

// The interpreter keeps an object result beside the string result. Moving even an empty string has
// to clear the object, or the old 42 would still be read back.
TEST(DStringResult, ObjectResultIsReset) {
    TestInterp t;
    Kel_SetObjResult(t.interp(), Kel_NewIntObj(42));
    Kel_DString ds;
    Kel_DStringInit(&ds);
    Kel_DStringResult(t.interp(), &ds);
    EXPECT_EQ(t.result(), "");
    EXPECT_EQ(std::string(Kel_GetString(Kel_GetObjResult(t.interp()))), "");
}

TEST(DStringGetResult, StaticAndVolatileResults) {
    TestInterp t;
    Kel_DString ds;
    Kel_DStringInit(&ds);
    Kel_DStringAppend(&ds, std::string(500, 'o').c_str(), -1); /* freed first */

    Kel_SetResult(t.interp(), (char *)"static text", KEL_STATIC);
    Kel_DStringGetResult(t.interp(), &ds);
    EXPECT_EQ(ds.string, ds.staticSpace);
    EXPECT_EQ(ds.spaceAvl, KEL_DSTRING_STATIC_SIZE);
    EXPECT_EQ(std::string(ds.string, (size_t)ds.length), "static text");
    // Taking the result leaves the interpreter with an empty result in its own buffer, so the same
    // text cannot be taken twice.
    EXPECT_EQ(t.iPtr()->result, t.iPtr()->resultSpace);
    EXPECT_EQ(t.result(), "");

    /* a volatile result is held in the interpreter's own buffer */
    std::string s(150, 'v');
    Kel_SetResult(t.interp(), (char *)s.c_str(), KEL_VOLATILE);
    Kel_DStringGetResult(t.interp(), &ds);
    // 150 characters and a terminator fit in the 200 inline bytes, so no block is allocated.
    EXPECT_EQ(ds.string, ds.staticSpace);
    EXPECT_EQ(std::string(ds.string, (size_t)ds.length), s);
    Kel_DStringFree(&ds);
}

TEST(DStringGetResult, LongStaticResultGetsExactBlock) {
    TestInterp t;
    Kel_DString ds;
    Kel_DStringInit(&ds);
    // With the terminator this needs 201 bytes, one more than the inline buffer. The interpreter
    // does not own static text, so it is copied, into a block of just that size and not a doubled
    // one.
    std::string s(200, 's');
    Kel_SetResult(t.interp(), (char *)s.c_str(), KEL_STATIC);
    Kel_DStringGetResult(t.interp(), &ds);
    EXPECT_NE(ds.string, ds.staticSpace);
    EXPECT_NE(ds.string, s.c_str());
    EXPECT_EQ(ds.spaceAvl, 201);
    EXPECT_EQ(std::string(ds.string, (size_t)ds.length), s);
    Kel_DStringFree(&ds);
}

TEST(DStringGetResult, DynamicResultIsAdopted) {
    TestInterp t;
    Kel_DString ds;
    Kel_DStringInit(&ds);
    char *block = Kel_Alloc(20);
    strcpy(block, "dynamic");
    Kel_SetResult(t.interp(), block, KEL_DYNAMIC);
    Kel_DStringGetResult(t.interp(), &ds);
    EXPECT_EQ(ds.string, block);
    // The size is counted from the text, 7 characters and a terminator, and not from the 20 bytes
    // allocated above.
    EXPECT_EQ(ds.spaceAvl, 8);
    EXPECT_EQ(ds.length, 7);
    EXPECT_EQ(t.iPtr()->freeProc, KEL_STATIC);
    EXPECT_EQ(t.result(), "");
    /* the adopted block grows like any other */
    Kel_DStringAppend(&ds, " and more", -1);
    // The text now has 7 + 9 = 16 bytes, more than the 8 on record, so the append has to enlarge
    // the adopted block.
    EXPECT_EQ(std::string(ds.string), "dynamic and more");
    Kel_DStringFree(&ds);
}

// A block with its own free procedure cannot be adopted, since Kel_DStringFree would not release
// it that way. The text goes to a new block of 6 + 1 = 7 bytes, even though it would fit inline,
// and the procedure is called once.
TEST(DStringGetResult, OtherFreeProceduresAreCopiedAndCalled) {
    TestInterp t;
    Kel_DString ds;
    Kel_DStringInit(&ds);
    customFrees = 0;
    char *block = NewCopy("custom");
    Kel_SetResult(t.interp(), block, CustomFree);
    Kel_DStringGetResult(t.interp(), &ds);
    EXPECT_EQ(customFrees, 1);
    EXPECT_NE(ds.string, ds.staticSpace);
    EXPECT_EQ(ds.spaceAvl, 7);
    EXPECT_EQ(std::string(ds.string), "custom");
    EXPECT_EQ(t.iPtr()->freeProc, KEL_STATIC);
    Kel_DStringFree(&ds);
}

TEST(DStringGetResult, RuntimeFreeResultIsCopied) {
    TestInterp t;
    Kel_DString ds;
    Kel_DStringInit(&ds);
    char *block = (char *)malloc(8);
    strcpy(block, "runtime");
    // free takes a void pointer where Kel_FreeProc takes a char pointer, so the function pointer
    // is cast, by way of a neutral function type.
    Kel_SetResult(t.interp(), block,
                  reinterpret_cast<Kel_FreeProc *>(reinterpret_cast<void (*)(void)>(free)));
    Kel_DStringGetResult(t.interp(), &ds); /* releases the block with free */
    EXPECT_EQ(std::string(ds.string), "runtime");
    EXPECT_EQ(ds.spaceAvl, 8);
    Kel_DStringFree(&ds);
}

TEST(DStringGetResult, EmptyStringResultTakesObjectResult) {
    TestInterp t;
    Kel_DString ds;
    Kel_DStringInit(&ds);
    // Setting the object leaves the string result empty, which is the case where
    // Kel_DStringGetResult has to turn the object into text.
    Kel_SetObjResult(t.interp(), Kel_NewIntObj(-17));
    Kel_DStringGetResult(t.interp(), &ds);
    EXPECT_EQ(std::string(ds.string, (size_t)ds.length), "-17");
    EXPECT_EQ(t.result(), "");
    Kel_DStringFree(&ds);
}

// 100 elements of five bytes, "{a b}", with 99 spaces make 599 bytes. The text is therefore in a
// heap block, which goes to the interpreter as a dynamic result and is then adopted back.
TEST(DStringGetResult, RoundTripThroughTheResult) {
    TestInterp t;
    Kel_DString ds;
    Kel_DStringInit(&ds);
    for (int i = 0; i < 100; i++) {
        Kel_DStringAppendElement(&ds, "a b");
    }
    std::string text(ds.string);
    Kel_DStringResult(t.interp(), &ds);
    Kel_DStringGetResult(t.interp(), &ds);
    EXPECT_EQ(std::string(ds.string), text);
    Kel_DStringFree(&ds);
}

} // namespace
