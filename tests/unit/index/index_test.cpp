/* Tests of keyword matching with Kel_GetIndexFromObj and Kel_GetIndexFromObjStruct,
 * the "index" type's cache, and Kel_WrongNumArgs. */
#include <gtest/gtest.h>

#include "kelInt.h"
#include "kelTestInterp.h"

#include <string>

namespace {

const char *getSet[] = {"get", "set", NULL};
const char *abc[] = {"a", "b", "c", NULL};
const char *single[] = {"only", NULL};
const char *cancelConfigure[] = {"cancel", "configure", NULL};
// The longer word comes first on purpose: "a" is a prefix of entry 0, yet the exact match at entry
// 1 has to win over it.
const char *prefixOfOther[] = {"ab", "a", NULL};
const char *none[] = {NULL};

struct MatchCase {
    const char **table;
    const char *word;
    int flags;
    int code;
    // Failing cases give -1, the value the test stores beforehand, because a failed lookup leaves
    // the caller's variable alone.
    int index;
    const char *message;
};

const MatchCase matchCases[] = {
    {getSet, "g", 0, KEL_OK, 0, ""},
    {getSet, "set", 0, KEL_OK, 1, ""},
    {getSet, "x", 0, KEL_ERROR, -1, "bad option \"x\": must be get or set"},
    {abc, "d", 0, KEL_ERROR, -1, "bad option \"d\": must be a, b, or c"},
    {single, "x", 0, KEL_ERROR, -1, "bad option \"x\": must be only"},
    {single, "o", 0, KEL_OK, 0, ""},
    {cancelConfigure, "c", 0, KEL_ERROR, -1,
     "ambiguous option \"c\": must be cancel or configure"},
    {cancelConfigure, "can", 0, KEL_OK, 0, ""},
    {cancelConfigure, "co", 0, KEL_OK, 1, ""},
    {cancelConfigure, "can", KEL_EXACT, KEL_ERROR, -1,
     "bad option \"can\": must be cancel or configure"},
    {cancelConfigure, "cancel", KEL_EXACT, KEL_OK, 0, ""},
    {cancelConfigure, "", 0, KEL_ERROR, -1, "bad option \"\": must be cancel or configure"},
    {cancelConfigure, "cancels", 0, KEL_ERROR, -1,
     "bad option \"cancels\": must be cancel or configure"},
    {prefixOfOther, "a", 0, KEL_OK, 1, ""},
    {none, "x", 0, KEL_ERROR, -1, "bad option \"x\": must be "},
};

} // namespace

TEST(GetIndex, Table)
{
    for (const MatchCase &c : matchCases) {
        // The empty table starts with its NULL terminator, which must not be appended to a string.
        SCOPED_TRACE(std::string(c.word) + " against " + (c.table[0] ? c.table[0] : "(none)"));
        // A new interpreter and a new object for each case keep an earlier message or cached match
        // from deciding this one.
        TestInterp ti;
        Kel_Obj *objPtr = Kel_NewStringObj(c.word, -1);
        Kel_IncrRefCount(objPtr);
        int index = -1;
        EXPECT_EQ(Kel_GetIndexFromObj(ti.interp(), objPtr, c.table, "option", c.flags, &index),
                  c.code);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(ti.result(), c.message);
        if (c.code == KEL_OK) {
            // A match turns the object into a cache: ptr1 is the table's address and ptr2 the byte
            // offset of the matching entry, so index 1 is stored as 8 with 8-byte pointers. The
            // string stays as typed, "can" and not "cancel".
            EXPECT_EQ(objPtr->typePtr, &kelIndexType);
            EXPECT_EQ(objPtr->internalRep.twoPtrValue.ptr1, (void *)c.table);
            EXPECT_EQ((size_t)objPtr->internalRep.twoPtrValue.ptr2, c.index * sizeof(char *));
            EXPECT_STREQ(Kel_GetString(objPtr), c.word);
        } else {
            // A failed lookup must not leave an index representation behind, or a later call could
            // take it for an answer.
            EXPECT_NE(objPtr->typePtr, &kelIndexType);
        }
        Kel_DecrRefCount(objPtr);
    }
}

TEST(GetIndex, NoInterpreterNoMessage)
{
    Kel_Obj *objPtr = Kel_NewStringObj("zz", -1);
    Kel_IncrRefCount(objPtr);
    // An arbitrary value that must survive the failed call. Without an interpreter the return code
    // is the only report of the error.
    int index = 7;
    EXPECT_EQ(Kel_GetIndexFromObj(NULL, objPtr, getSet, "option", 0, &index), KEL_ERROR);
    EXPECT_EQ(index, 7);
    Kel_DecrRefCount(objPtr);
}

TEST(GetIndex, CacheIsUsedForTheSameTableOnly)
{
    const char *first[] = {"alpha", "beta", NULL};
    const char *second[] = {"beta", "alpha", NULL};
    // "be" is an abbreviation, so the cache is shown to hold for words that are not spelled out in
    // the table.
    Kel_Obj *objPtr = Kel_NewStringObj("be", -1);
    Kel_IncrRefCount(objPtr);
    int index;
    ASSERT_EQ(Kel_GetIndexFromObj(NULL, objPtr, first, "word", 0, &index), KEL_OK);
    EXPECT_EQ(index, 1);

    /* Answered from the cache: the table's words are not looked at again. */
    first[1] = "changed";
    ASSERT_EQ(Kel_GetIndexFromObj(NULL, objPtr, first, "word", 0, &index), KEL_OK);
    EXPECT_EQ(index, 1);

    // The other table has another address, so the cached answer does not apply: the word is
    // matched again, found at 0, and the cache now belongs to this table.
    ASSERT_EQ(Kel_GetIndexFromObj(NULL, objPtr, second, "word", 0, &index), KEL_OK);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(objPtr->internalRep.twoPtrValue.ptr1, (void *)second);
    Kel_DecrRefCount(objPtr);
}

TEST(GetIndex, StructTablesUseTheirStride)
{
    struct Entry {
        // The keyword is the first member because the lookup reads a string pointer at the start
        // of each stride. The entry with a NULL name ends the table.
        const char *name;
        int value;
        double weight;
    };
    static const Entry entries[] = {{"red", 1, 0.5}, {"green", 2, 0.25}, {"blue", 3, 1.0},
                                    {NULL, 0, 0}};
    TestInterp ti;
    Kel_Obj *objPtr = Kel_NewStringObj("g", -1);
    Kel_IncrRefCount(objPtr);
    int index;
    ASSERT_EQ(Kel_GetIndexFromObjStruct(ti.interp(), objPtr, entries, (int)sizeof(Entry), "colour",
                                        0, &index),
              KEL_OK);
    EXPECT_EQ(index, 1);
    // The cache holds a byte offset, here one stride, and not the index.
    EXPECT_EQ((size_t)objPtr->internalRep.twoPtrValue.ptr2, sizeof(Entry));
    // The repeated call meets the cached offset and has to turn it back into index 1 by means of
    // the stride.
    ASSERT_EQ(Kel_GetIndexFromObjStruct(ti.interp(), objPtr, entries, (int)sizeof(Entry), "colour",
                                        0, &index),
              KEL_OK);
    EXPECT_EQ(index, 1);

    // "black" shares two letters with "blue" but is no prefix of it, so it is refused as bad and
    // not completed.
    Kel_Obj *badPtr = Kel_NewStringObj("black", -1);
    Kel_IncrRefCount(badPtr);
    EXPECT_EQ(Kel_GetIndexFromObjStruct(ti.interp(), badPtr, entries, (int)sizeof(Entry), "colour",
                                        0, &index),
              KEL_ERROR);
    EXPECT_EQ(ti.result(), "bad colour \"black\": must be red, green, or blue");
    Kel_DecrRefCount(badPtr);
    Kel_DecrRefCount(objPtr);
}

TEST(GetIndex, TypeIsRegisteredAndRefusesOtherConversions)
{
    Kel_Obj *objPtr = Kel_NewStringObj("get", -1);
    Kel_IncrRefCount(objPtr);
    int index;
    ASSERT_EQ(Kel_GetIndexFromObj(NULL, objPtr, getSet, "option", 0, &index), KEL_OK);
    EXPECT_EQ(Kel_GetObjType("index"), &kelIndexType);

    TestInterp ti;
    Kel_Obj *otherPtr = Kel_NewStringObj("set", -1);
    Kel_IncrRefCount(otherPtr);
    // A general conversion is given no table to match against, so it has to fail even for a word
    // that some table contains.
    EXPECT_EQ(Kel_ConvertToType(ti.interp(), otherPtr, &kelIndexType), KEL_ERROR);
    EXPECT_EQ(ti.result(), "can't convert value to index except via Kel_GetIndexFromObj API");
    Kel_DecrRefCount(otherPtr);

    /* An index object duplicates with its cache. */
    Kel_Obj *dupPtr = Kel_DuplicateObj(objPtr);
    EXPECT_EQ(dupPtr->typePtr, &kelIndexType);
    EXPECT_STREQ(Kel_GetString(dupPtr), "get");
    // The reference is taken so that dropping it again releases the duplicate; the original keeps
    // its own.
    Kel_IncrRefCount(dupPtr);
    Kel_DecrRefCount(dupPtr);
    Kel_DecrRefCount(objPtr);
}

TEST(WrongNumArgs, ShowsFullKeywordsOfIndexWords)
{
    const char *options[] = {"cancel", "configure", NULL};
    Kel_Obj *objv[2];
    objv[0] = Kel_NewStringObj(".button", -1);
    objv[1] = Kel_NewStringObj("conf", -1);
    for (Kel_Obj *p : objv) {
        Kel_IncrRefCount(p);
    }
    int index;
    // The lookup is made for its side effect: it leaves the match in objv[1], from which the
    // message can show "configure" for "conf". objv[0] is never converted and appears as written.
    ASSERT_EQ(Kel_GetIndexFromObj(NULL, objv[1], options, "option", 0, &index), KEL_OK);

    struct {
        // The number of leading words from objv to repeat. With 1 the keyword is left out, and
        // with 0 the message stands alone.
        int objc;
        // NULL adds nothing, not even a blank before the closing quote.
        const char *message;
        const char *expected;
    } cases[] = {
        {2, "?option? ?value?", "wrong # args: should be \".button configure ?option? ?value?\""},
        {2, NULL, "wrong # args: should be \".button configure\""},
        {1, "option ?arg ...?", "wrong # args: should be \".button option ?arg ...?\""},
        {0, "cmd", "wrong # args: should be \"cmd\""},
        {0, NULL, "wrong # args: should be \"\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        TestInterp ti;
        Kel_WrongNumArgs(ti.interp(), c.objc, objv, c.message);
        EXPECT_EQ(ti.result(), c.expected);
    }
    for (Kel_Obj *p : objv) {
        Kel_DecrRefCount(p);
    }
}
