/* Tests of the literal tables: sharing within and between compilations, integer literals,
 * growth of the tables and of the literal array, release and hiding. */
#include "compileFixture.h"

#include <string>

namespace {

// Fixture with one compile environment that a test opens itself. A test that calls OpenEnv on env
// sets envOpen right after, and TearDown closes whatever is still open.
class LiteralTest : public CompileTest {
  protected:
    void SetUp() override
    {
        CompileTest::SetUp();
        envOpen = false;
    }
    void TearDown() override
    {
        // CloseEnv releases the literals through interp, so it has to run before the base class is
        // torn down.
        if (envOpen) {
            CloseEnv(env);
        }
        CompileTest::TearDown();
    }

    // The environment starts with an empty source, since the tests register literals directly
    // instead of compiling a script. OpenEnv does not touch envOpen, so a second environment such
    // as other has to be closed by the test itself.
    void OpenEnv(CompileEnv &e)
    {
        KelInitCompileEnv(interp, &e, "", 0);
    }
    /* Releases every literal of a compilation that is not kept, as a failed one does. */
    void CloseEnv(CompileEnv &e)
    {
        for (int i = 0; i < e.numLiterals; i++) {
            KelReleaseLiteral(interp, e.literals[i].objPtr);
        }
        // The bucket pointer starts out at the array embedded in the table. Only a rebuilt table
        // has a heap block, and passing the embedded array to Kel_Free would corrupt the heap.
        if (e.localLitTable.buckets != e.localLitTable.staticBuckets) {
            Kel_Free((char *)e.localLitTable.buckets);
        }
        KelFreeCompileEnv(&e);
    }
    // Returns the index of the literal in e.literals. Length -1 means up to the terminating null,
    // and the last 0 says the text is not a heap block to be taken over, so string constants and
    // temporaries can be passed.
    int Register(CompileEnv &e, const char *text)
    {
        return KelRegisterLiteral(&e, (char *)text, -1, 0);
    }
    // Gives the entry of the interpreter's shared table for this very object, or null when the
    // object is not in that table.
    LiteralEntry *Global(Kel_Obj *objPtr) { return KelLookupLiteralEntry(interp, objPtr); }
    int GlobalEntries() { return iPtr->literalTable.numEntries; }

    CompileEnv env;
    bool envOpen;
};

TEST_F(LiteralTest, SameTextSameSlotWithinOneCompilation)
{
    OpenEnv(env);
    envOpen = true;
    // The interpreter's table may already hold literals, so the tests compare differences from a
    // starting count.
    int base = GlobalEntries();
    int a = Register(env, "abc");
    int b = Register(env, "xyz");
    EXPECT_EQ(a, Register(env, "abc"));
    EXPECT_NE(a, b);
    EXPECT_EQ(2, env.numLiterals);
    EXPECT_EQ(base + 2, GlobalEntries());
    Kel_Obj *objPtr = env.literals[a].objPtr;
    // Uses are counted in the shared table; an entry of the compilation's own array carries -1
    // instead of a count.
    EXPECT_EQ(-1, env.literals[a].refCount);
    // "abc" was registered twice, but one compilation counts as one user because the second call
    // found the existing slot.
    EXPECT_EQ(1, Global(objPtr)->refCount);
    /* The table's reference and the array's. */
    EXPECT_EQ(2, objPtr->refCount);
}

TEST_F(LiteralTest, TwoCompilationsShareOneObject)
{
    CompileEnv other;
    OpenEnv(env);
    envOpen = true;
    OpenEnv(other);
    Kel_Obj *first = env.literals[Register(env, "abc")].objPtr;
    Kel_Obj *second = other.literals[Register(other, "abc")].objPtr;
    EXPECT_EQ(first, second);
    EXPECT_EQ(2, Global(first)->refCount);
    // One reference belongs to the shared table and one to each of the two literal arrays: 1 + 2 =
    // 3.
    EXPECT_EQ(3, first->refCount);

    // Closing one compilation takes away one use and one object reference; env still holds the
    // literal until TearDown.
    CloseEnv(other);
    EXPECT_EQ(1, Global(first)->refCount);
    EXPECT_EQ(2, first->refCount);
}

TEST_F(LiteralTest, ReleasedByItsLastUserTheLiteralDisappears)
{
    ByteCode *codePtr = Compile("unique_literal_text");
    ASSERT_NE(nullptr, codePtr);
    // The script is a single word, so its command name is literal 0. The pointer is only good
    // until the script object is dropped below.
    Kel_Obj *objPtr = codePtr->literals[0];
    ASSERT_NE(nullptr, Global(objPtr));
    int base = GlobalEntries();

    // Dropping the script object frees its code, which releases the literal's only use. The object
    // also leaves the list, so that it is not released a second time.
    Kel_DecrRefCount(objects.back());
    objects.pop_back();
    EXPECT_EQ(base - 1, GlobalEntries());

    OpenEnv(env);
    envOpen = true;
    Kel_Obj *again = env.literals[Register(env, "unique_literal_text")].objPtr;
    // The new registration starts from fresh counts: one use, and one reference each for the table
    // and the array.
    EXPECT_EQ(1, Global(again)->refCount);
    EXPECT_EQ(2, again->refCount);
}

// A text becomes an integer literal only when printing the integer would give the same text back.
// "012", "+12" and "-0" fail this, as do texts with blanks, and 4294967295 is refused while
// 2147483647 is accepted. The value 0 in the rows with false is not looked at.
TEST_F(LiteralTest, CanonicalIntegerTextsAreIntegers)
{
    struct {
        const char *text;
        bool isInt;
        long value;
    } cases[] = {
        {"12", true, 12},        {"-7", true, -7},        {"0", true, 0},
        {"012", false, 0},       {"+12", false, 0},       {"0x1", false, 0},
        {" 1", false, 0},        {"1 ", false, 0},        {"4294967295", false, 0},
        {"12a", false, 0},       {"-0", false, 0},        {"2147483647", true, 2147483647},
    };
    OpenEnv(env);
    envOpen = true;
    for (const auto &c : cases) {
        Kel_Obj *objPtr = env.literals[Register(env, c.text)].objPtr;
        EXPECT_EQ(c.isInt, objPtr->typePtr == &kelIntType) << c.text;
        // The integer field of internalRep has a meaning only while the type is the integer type.
        if (c.isInt) {
            EXPECT_EQ(c.value, objPtr->internalRep.longValue) << c.text;
        }
        // Integer literals keep their string as well, so the text is checked for both kinds.
        EXPECT_STREQ(c.text, objPtr->bytes);
    }
}

TEST_F(LiteralTest, EmptyLiteralSharesTheEmptyString)
{
    OpenEnv(env);
    envOpen = true;
    // A null pointer with length -1 and an empty string with length 0 must end up in the same
    // slot.
    int a = KelRegisterLiteral(&env, NULL, -1, 0);
    EXPECT_EQ(a, KelRegisterLiteral(&env, (char *)"", 0, 0));
    // Comparing pointers shows that the object uses the shared empty string and not an allocated
    // copy.
    EXPECT_EQ(kelEmptyStringRep, env.literals[a].objPtr->bytes);
}

TEST_F(LiteralTest, OnHeapBytesAreTakenOver)
{
    OpenEnv(env);
    envOpen = true;
    // Six bytes hold the five characters and the terminating null; the length passed on is 5,
    // without the null.
    char *bytes = Kel_Alloc(6);
    memcpy(bytes, "heap1", 6);
    // The final 1 hands the block over. The equal pointers below show that the object uses it
    // directly, so the test must not free it.
    int a = KelRegisterLiteral(&env, bytes, 5, 1);
    EXPECT_EQ(bytes, env.literals[a].objPtr->bytes);
    /* A second registration of the same text frees the bytes it was given. */
    char *copy = Kel_Alloc(6);
    memcpy(copy, "heap1", 6);
    EXPECT_EQ(a, KelRegisterLiteral(&env, copy, 5, 1));
}

TEST_F(LiteralTest, TwelveTextsRebuildTheLocalTable)
{
    OpenEnv(env);
    envOpen = true;
    std::vector<std::string> texts;
    for (int i = 0; i < 12; i++) {
        texts.push_back("text" + std::to_string(i));
    }
    for (int i = 0; i < 11; i++) {
        Register(env, texts[(size_t)i].c_str());
    }
    // Eleven entries still fit the 4 starting buckets. The twelfth reaches 3 per bucket (4 * 3 =
    // 12) and makes the table four times as large: 16 buckets, mask 16 - 1 = 15, next rebuild at
    // 16 * 3 = 48.
    EXPECT_EQ(4, env.localLitTable.numBuckets);
    Register(env, texts[11].c_str());
    EXPECT_EQ(16, env.localLitTable.numBuckets);
    EXPECT_EQ(15, env.localLitTable.mask);
    EXPECT_EQ(48, env.localLitTable.rebuildSize);
    /* Every text is still found after the rehash. */
    for (int i = 0; i < 12; i++) {
        // The returned index equals the position of the first registration, and the count below
        // stays at 12, so no lookup missed and added a duplicate.
        EXPECT_EQ(i, Register(env, texts[(size_t)i].c_str()));
    }
    EXPECT_EQ(12, env.numLiterals);
}

// The entries linked in the local table's chains are elements of the literal array itself. When
// the array moves to a larger block, links to the old block would dangle, so each text is looked
// up again after the growth.
TEST_F(LiteralTest, GrowingTheLiteralArrayKeepsTheChains)
{
    OpenEnv(env);
    envOpen = true;
    std::vector<std::string> texts;
    for (int i = 0; i < 200; i++) {
        texts.push_back("lit" + std::to_string(i));
    }
    for (const std::string &t : texts) {
        Register(env, t.c_str());
    }
    EXPECT_TRUE(env.literalsMalloced);
    EXPECT_GE(env.literalsEnd, 200);
    for (int i = 0; i < 200; i++) {
        // Finding index i again takes a walk along the chain of its bucket, which fails if a link
        // was lost when the array moved.
        EXPECT_EQ(i, Register(env, texts[(size_t)i].c_str()));
        EXPECT_EQ(texts[(size_t)i], Kel_GetString(env.literals[i].objPtr));
    }
}

TEST_F(LiteralTest, GlobalTableGrowsAndShrinksBack)
{
    int base = GlobalEntries();
    {
        OpenEnv(env);
        envOpen = true;
        for (int i = 0; i < 100; i++) {
            Register(env, ("g" + std::to_string(i)).c_str());
        }
        EXPECT_EQ(base + 100, GlobalEntries());
        EXPECT_GE(iPtr->literalTable.numBuckets, 64);
        for (int i = 0; i < 100; i++) {
            Kel_Obj *objPtr = env.literals[i].objPtr;
            // Each object must still be reachable through the shared table after its rebuilds.
            ASSERT_NE(nullptr, Global(objPtr)) << i;
        }
        CloseEnv(env);
        // The environment is closed inside the test to look at the table afterwards; clearing the
        // flag keeps TearDown from closing it again.
        envOpen = false;
    }
    // Shrinking back refers to the number of entries; the bucket count is not compared.
    EXPECT_EQ(base, GlobalEntries());
}

TEST_F(LiteralTest, HiddenLiteralGetsAPrivateCopy)
{
    OpenEnv(env);
    envOpen = true;
    int base = GlobalEntries();
    int a = Register(env, "shared");
    Kel_Obj *sharedPtr = env.literals[a].objPtr;
    // Hiding replaces the object in slot a by an unshared duplicate and takes the slot out of the
    // local table, while the index stays valid for code that already uses it.
    KelHideLiteral(interp, &env, a);
    Kel_Obj *privatePtr = env.literals[a].objPtr;
    EXPECT_NE(sharedPtr, privatePtr);
    EXPECT_STREQ("shared", Kel_GetString(privatePtr));
    // Only the literal array holds the copy, since it is in no table.
    EXPECT_EQ(1, privatePtr->refCount);
    EXPECT_EQ(nullptr, Global(privatePtr));
    EXPECT_EQ(0, env.localLitTable.numEntries);
    /* The shared object lost the array's use: with no other user it left the table. */
    EXPECT_EQ(base, GlobalEntries());

    // The hidden slot can no longer be found by its text, so the same text gets a new slot with a
    // new shared object.
    int b = Register(env, "shared");
    EXPECT_NE(a, b);
    EXPECT_NE(privatePtr, env.literals[b].objPtr);
}

TEST_F(LiteralTest, HidingKeepsOtherUsersOfTheSharedObject)
{
    CompileEnv other;
    OpenEnv(env);
    envOpen = true;
    OpenEnv(other);
    int a = Register(env, "kept");
    Kel_Obj *sharedPtr = env.literals[a].objPtr;
    Register(other, "kept");
    // Two compilations use "kept", so hiding it in one lowers the count from 2 to 1 and the shared
    // entry survives. The next registration in env finds that same object again.
    KelHideLiteral(interp, &env, a);
    ASSERT_NE(nullptr, Global(sharedPtr));
    EXPECT_EQ(1, Global(sharedPtr)->refCount);
    int b = Register(env, "kept");
    EXPECT_EQ(sharedPtr, env.literals[b].objPtr);
    // TearDown only knows about env, so this environment is closed by hand.
    CloseEnv(other);
}

TEST_F(LiteralTest, AddLiteralObjTouchesNoTable)
{
    OpenEnv(env);
    envOpen = true;
    Kel_Obj *objPtr = Kel_NewStringObj("plain", -1);
    LiteralEntry *entryPtr = NULL;
    // The object is appended to the array without looking for an equal text. Its single reference
    // is the array's, and the null nextPtr shows that it is linked in no chain.
    int index = KelAddLiteralObj(&env, objPtr, &entryPtr);
    EXPECT_EQ(&env.literals[index], entryPtr);
    EXPECT_EQ(-1, entryPtr->refCount);
    EXPECT_EQ(NULL, entryPtr->nextPtr);
    EXPECT_EQ(1, objPtr->refCount);
    EXPECT_EQ(nullptr, Global(objPtr));
    /* A registration of the same text makes a table literal of its own. */
    EXPECT_NE(index, Register(env, "plain"));
}

TEST_F(LiteralTest, InterpreterDeletionReleasesEveryLiteral)
{
    Kel_Interp *other = Kel_CreateInterp();
    Kel_Obj *script = Kel_NewStringObj("a b c; d e", -1);
    Kel_IncrRefCount(script);
    ASSERT_EQ(KEL_OK, KelSetByteCodeFromAny(other, script, NULL, NULL));
    ByteCode *codePtr = (ByteCode *)script->internalRep.otherValuePtr;
    Kel_Obj *litPtr = codePtr->literals[0];
    // An extra reference keeps the literal alive through the deletion, so that its count can still
    // be read.
    Kel_IncrRefCount(litPtr);
    // The two commands have five different words: a, b, c, d and e.
    EXPECT_EQ(5, ((Interp *)other)->literalTable.numEntries);

    /* The table lets go of its own reference and of the uses of the code still alive. */
    Kel_DeleteInterp(other);
    // What remains is the reference taken by the test.
    EXPECT_EQ(1, litPtr->refCount);
    Kel_DecrRefCount(litPtr);
    /* The code outlives its interpreter and no longer touches the released literals. */
    EXPECT_EQ(nullptr, codePtr->interpHandle->object);
    // Freeing the code now exercises the path without an interpreter: its literals were already
    // let go and must not be released twice.
    Kel_DecrRefCount(script);
}

TEST_F(LiteralTest, CodeThatHoldsItsOwnObjectIsFreed)
{
    /* A script whose only literal is its own text: the code and the object hold each other. */
    Kel_Interp *other = Kel_CreateInterp();
    CompileEnv e;
    KelInitCompileEnv(other, &e, "", 0);
    int index = KelRegisterLiteral(&e, (char *)"selfref", -1, 0);
    Kel_Obj *selfPtr = e.literals[index].objPtr;
    KelEmitPush(index, &e);
    KelEmitInst(INST_DONE, &e);
    // The object becomes the holder of the code built from this environment, and that code's
    // literal array refers back to the same object.
    KelInitByteCodeObj(selfPtr, &e);
    // The literals now belong to the code, so only the environment's storage is freed here,
    // without the releases that CloseEnv makes.
    KelFreeCompileEnv(&e);
    ASSERT_EQ(&kelByteCodeType, selfPtr->typePtr);
    ByteCode *codePtr = (ByteCode *)selfPtr->internalRep.otherValuePtr;
    EXPECT_EQ(selfPtr, codePtr->literals[0]);
    // One reference is the table's and the other is the code's slot for its own object.
    EXPECT_EQ(2, selfPtr->refCount);

    /* The table's last release empties the slot instead of leaking the pair. */
    Kel_IncrRefCount(selfPtr);
    Kel_DeleteInterp(other);
    EXPECT_EQ(nullptr, codePtr->literals[0]);
    EXPECT_EQ(1, selfPtr->refCount);
    Kel_DecrRefCount(selfPtr);
}

} // namespace
