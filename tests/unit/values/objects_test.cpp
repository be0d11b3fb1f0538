/* Tests of the object pool, the type registry, duplication, string generation and
 * reference counting of value objects. */
#include <gtest/gtest.h>

#include "kelInt.h"
#include "kelTestCarving.h"
#include "kelTestInterp.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

/* An object holding the given string form and no type. */
Kel_Obj *StringObj(const char *text)
{
    // Text of length zero gets no buffer: the object keeps the shared empty string from
    // Kel_NewObj. The reference count is still 0 on return, so callers free the object by raising
    // the count and lowering it again.
    Kel_Obj *objPtr = Kel_NewObj();
    size_t len = strlen(text);
    if (len > 0) {
        // One byte more than the length, for the terminator: "hello" takes 6 bytes while length is
        // 5.
        objPtr->bytes = Kel_Alloc((unsigned int)len + 1);
        memcpy(objPtr->bytes, text, len + 1);
        objPtr->length = (int)len;
    }
    return objPtr;
}

/* A type whose procedures count their calls. */
int freeCalls = 0;
// Both counters are shared by the whole file, so a test that checks one sets it to 0 first.
int dupCalls = 0;
void CountingFree(Kel_Obj *objPtr)
{
    (void)objPtr;
    freeCalls++;
}
void CountingDup(Kel_Obj *srcPtr, Kel_Obj *dupPtr)
{
    dupCalls++;
    // The added 1000 shows that this procedure made the copy: 7 becomes 1007, where a plain copy
    // would leave 7.
    dupPtr->internalRep.longValue = srcPtr->internalRep.longValue + 1000;
    dupPtr->typePtr = srcPtr->typePtr;
}
// Answers 7, which is not KEL_OK, so a test can see both that the conversion was called and that
// its code came back unchanged. The object is left without a type.
int CountingSetFromAny(Kel_Interp *interp, Kel_Obj *objPtr)
{
    (void)interp;
    objPtr->typePtr = NULL;
    return 7;
}
// The null entry is the string procedure, so an object of this type must already have its string
// form when one is asked for.
Kel_ObjType countingType = {"counting", CountingFree, CountingDup, NULL, CountingSetFromAny};

} // namespace

TEST(ObjPool, NewObjectIsEmptyWithoutType)
{
    Kel_Obj *objPtr = Kel_NewObj();
    EXPECT_EQ(objPtr->refCount, 0);
    // Compares addresses, not text: new objects point at one shared empty buffer.
    EXPECT_EQ(objPtr->bytes, kelEmptyStringRep);
    EXPECT_EQ(objPtr->length, 0);
    EXPECT_EQ(objPtr->typePtr, nullptr);
    int length = -1;
    EXPECT_STREQ(Kel_GetStringFromObj(objPtr, &length), "");
    EXPECT_EQ(length, 0);
    Kel_IncrRefCount(objPtr);
    Kel_DecrRefCount(objPtr);
}

TEST(ObjPool, BlockIsChainedFromItsLastObject)
{
    KEL_SKIP_WITHOUT_CARVING();
    // The current free list is set aside so that the new block is alone on the list and can be
    // counted.
    Kel_Obj *saved = kelFreeObjList;
    kelFreeObjList = NULL;
    KelAllocateFreeObjects();
    Kel_Obj *head = kelFreeObjList;
    int count = 0;
    for (Kel_Obj *p = head; p != NULL; p = (Kel_Obj *)p->internalRep.otherValuePtr) {
        if (p->internalRep.otherValuePtr != NULL) {
            // Free objects are linked through otherValuePtr. Each link leads to the object just
            // below in memory, so the head is the last object of the block and the chain ends at
            // its first.
            EXPECT_EQ((Kel_Obj *)p->internalRep.otherValuePtr, p - 1);
        }
        count++;
    }
    /* As many objects as fill an 8 KB block with the allocator's 8-byte header. */
    const int perBlock = (int)((8192 - 8) / sizeof(Kel_Obj));
    // Whatever is too small for another object stays unused: if an object took 24 bytes, 8184 / 24
    // would give 341 objects.
    EXPECT_EQ(count, perBlock);
    /* Put the earlier free list behind the new block. */
    (head - (perBlock - 1))->internalRep.otherValuePtr = saved;
}

TEST(ObjPool, FreedObjectIsReusedFirst)
{
    KEL_SKIP_WITHOUT_CARVING();
    Kel_Obj *objPtr = Kel_NewObj();
    Kel_IncrRefCount(objPtr);
    Kel_DecrRefCount(objPtr);
    // The list is last in, first out. The object taken here has the same address as objPtr, so the
    // pair of calls below releases it through the old pointer.
    EXPECT_EQ(Kel_NewObj(), objPtr);
    Kel_IncrRefCount(objPtr);
    Kel_DecrRefCount(objPtr);
}

TEST(ObjPool, ReleaseFreesInternalFormAndString)
{
    freeCalls = 0;
    Kel_Obj *objPtr = StringObj("text");
    objPtr->typePtr = &countingType;
    Kel_DbIncrRefCount(objPtr, __FILE__, __LINE__);
    Kel_DbIncrRefCount(objPtr, __FILE__, __LINE__);
    // Two references make the object shared. The first decrement leaves one, which is neither
    // shared nor freed; the second reaches zero and runs the type's free procedure.
    EXPECT_TRUE(Kel_DbIsShared(objPtr, __FILE__, __LINE__));
    Kel_DbDecrRefCount(objPtr, __FILE__, __LINE__);
    EXPECT_FALSE(Kel_DbIsShared(objPtr, __FILE__, __LINE__));
    EXPECT_EQ(freeCalls, 0);
    Kel_DbDecrRefCount(objPtr, __FILE__, __LINE__);
    EXPECT_EQ(freeCalls, 1);
}

TEST(ObjTypes, ScalarTypesAreRegistered)
{
    // Asked for here so that the lookups do not depend on another test having run before.
    KelInitObjSubsystem();
    EXPECT_EQ(Kel_GetObjType("int"), &kelIntType);
    EXPECT_EQ(Kel_GetObjType("double"), &kelDoubleType);
    EXPECT_EQ(Kel_GetObjType("boolean"), &kelBooleanType);
    EXPECT_EQ(Kel_GetObjType("no such type"), nullptr);
}

TEST(ObjTypes, RegisteringAgainReplacesTheRecord)
{
    // Static because the registry hands back the address of the record itself, which must stay
    // valid after the test ends.
    static Kel_ObjType first = {"replaceable", NULL, NULL, NULL, NULL};
    static Kel_ObjType second = {"replaceable", NULL, NULL, NULL, NULL};
    Kel_RegisterObjType(&first);
    EXPECT_EQ(Kel_GetObjType("replaceable"), &first);
    Kel_RegisterObjType(&second);
    EXPECT_EQ(Kel_GetObjType("replaceable"), &second);
}

TEST(ObjTypes, AppendAllObjTypesListsEveryName)
{
    KelInitObjSubsystem();
    TestInterp ti;
    Kel_Obj *listPtr = Kel_NewObj();
    Kel_IncrRefCount(listPtr);
    ASSERT_EQ(Kel_AppendAllObjTypes(ti.interp(), listPtr), KEL_OK);
    int objc;
    Kel_Obj **objv;
    ASSERT_EQ(Kel_ListObjGetElements(ti.interp(), listPtr, &objc, &objv), KEL_OK);
    std::vector<std::string> names;
    for (int i = 0; i < objc; i++) {
        names.push_back(Kel_GetString(objv[i]));
    }
    // Looks for these names without checking the total, since other tests may have registered
    // further types.
    for (const char *name : {"int", "double", "boolean"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    }
    Kel_DecrRefCount(listPtr);
}

TEST(ObjTypes, ConvertToTypeSkipsAnObjectOfThatType)
{
    Kel_Obj *objPtr = StringObj("x");
    objPtr->typePtr = &countingType;
    // KEL_OK shows that CountingSetFromAny was not called, as it would have given 7.
    EXPECT_EQ(Kel_ConvertToType(NULL, objPtr, &countingType), KEL_OK);
    objPtr->typePtr = NULL;
    EXPECT_EQ(Kel_ConvertToType(NULL, objPtr, &countingType), 7);
    Kel_IncrRefCount(objPtr);
    Kel_DecrRefCount(objPtr);
}

TEST(Duplicate, StringFormRules)
{
    /* No string form stays without one. */
    Kel_Obj *intPtr = Kel_NewIntObj(5);
    Kel_Obj *dupPtr = Kel_DuplicateObj(intPtr);
    // Duplicating must not generate a string as a side effect; the integer alone is enough to
    // build one later.
    EXPECT_EQ(dupPtr->bytes, nullptr);
    EXPECT_EQ(dupPtr->typePtr, &kelIntType);
    EXPECT_EQ(dupPtr->internalRep.longValue, 5);
    EXPECT_EQ(dupPtr->refCount, 0);

    /* The shared empty string stays shared. */
    Kel_Obj *emptyPtr = Kel_NewObj();
    Kel_Obj *dupEmpty = Kel_DuplicateObj(emptyPtr);
    EXPECT_EQ(dupEmpty->bytes, kelEmptyStringRep);

    /* An empty string in some other buffer becomes the shared empty string. */
    Kel_Obj *otherEmpty = Kel_NewObj();
    otherEmpty->bytes = Kel_Alloc(1);
    otherEmpty->bytes[0] = '\0';
    Kel_Obj *dupOther = Kel_DuplicateObj(otherEmpty);
    EXPECT_EQ(dupOther->bytes, kelEmptyStringRep);
    EXPECT_EQ(dupOther->length, 0);

    /* A real string is copied into a buffer of its own. */
    Kel_Obj *textPtr = StringObj("hello");
    Kel_Obj *dupText = Kel_DuplicateObj(textPtr);
    // Each object frees its own buffer, so a shared one would be freed twice.
    EXPECT_NE(dupText->bytes, textPtr->bytes);
    EXPECT_STREQ(dupText->bytes, "hello");
    EXPECT_EQ(dupText->length, 5);

    for (Kel_Obj *p : {intPtr, dupPtr, emptyPtr, dupEmpty, otherEmpty, dupOther, textPtr, dupText}) {
        Kel_IncrRefCount(p);
        Kel_DecrRefCount(p);
    }
}

TEST(Duplicate, TypeProcedureCopiesTheInternalForm)
{
    dupCalls = 0;
    freeCalls = 0;
    Kel_Obj *objPtr = StringObj("7");
    objPtr->typePtr = &countingType;
    objPtr->internalRep.longValue = 7;
    Kel_Obj *dupPtr = Kel_DuplicateObj(objPtr);
    EXPECT_EQ(dupCalls, 1);
    EXPECT_EQ(dupPtr->typePtr, &countingType);
    EXPECT_EQ(dupPtr->internalRep.longValue, 1007);
    Kel_IncrRefCount(objPtr);
    Kel_DecrRefCount(objPtr);
    Kel_IncrRefCount(dupPtr);
    Kel_DecrRefCount(dupPtr);
    // One call for the original and one for the copy, which carries the same type.
    EXPECT_EQ(freeCalls, 2);
}

TEST(StringRep, InvalidateAndRegenerate)
{
    Kel_Obj *objPtr = Kel_NewIntObj(-42);
    EXPECT_EQ(objPtr->bytes, nullptr);
    int length;
    EXPECT_STREQ(Kel_GetStringFromObj(objPtr, &length), "-42");
    EXPECT_EQ(length, 3);
    // Drops the text but not the integer, so the next request for the string builds "-42" again.
    Kel_InvalidateStringRep(objPtr);
    EXPECT_EQ(objPtr->bytes, nullptr);
    EXPECT_STREQ(Kel_GetString(objPtr), "-42");

    /* The shared empty string is never freed. */
    Kel_Obj *emptyPtr = Kel_NewObj();
    Kel_InvalidateStringRep(emptyPtr);
    EXPECT_EQ(emptyPtr->bytes, nullptr);
    EXPECT_STREQ(kelEmptyStringRep, "");
    // Without string or type there is nothing to build a string from, so the buffer is put back to
    // make this an ordinary empty object again before its release.
    emptyPtr->bytes = kelEmptyStringRep;

    for (Kel_Obj *p : {objPtr, emptyPtr}) {
        Kel_IncrRefCount(p);
        Kel_DecrRefCount(p);
    }
}

TEST(StringRepDeathTest, TypeWithoutStringProcedurePanics)
{
    // This style runs the test program afresh for the child instead of carrying on from a bare
    // fork, which is unreliable once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The object has neither a string nor a procedure to make one, so Kel_GetString cannot answer.
    // The expected message ends with the name field of countingType.
    EXPECT_DEATH(
        {
            Kel_Obj *objPtr = Kel_NewObj();
            objPtr->bytes = NULL;
            objPtr->typePtr = &countingType;
            Kel_GetString(objPtr);
        },
        "UpdateStringProc should not be invoked for type counting");
}
