/* Tests of the interpreter result: string results and their free modes, the object
 * result, appending, resetting, and saving, restoring and discarding a result. */
#include <gtest/gtest.h>

#include "kelInt.h"
#include "kelTestInterp.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

// Exercises the two places where an interpreter keeps its result, a string with its free procedure
// and an object, and how text moves between them. Tests set, append, reset or save a result
// through the library calls and then look at the interpreter's own fields, because where the text
// is stored and who frees it matter as much as its value. This map is shared by the tests that
// check freeing: RecordFree counts each freed text in it, so those tests clear it before they
// start.
std::map<std::string, int> freedTexts;
// The text is counted before the block is released, since the map copies its key from that block.
void RecordFree(char *ptr)
{
    freedTexts[ptr]++;
    Kel_Free(ptr);
}

// The block comes from Kel_Alloc, so both KEL_DYNAMIC and RecordFree can release it. Whoever
// receives the copy as a result owns it. The extra byte holds the closing null.
char *DynamicCopy(const std::string &text)
{
    char *copy = Kel_Alloc((unsigned int)text.size() + 1);
    memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

} // namespace

// Checks both sides of the limit: 200 characters still go into the space inside the interpreter,
// 201 need an allocated block.
TEST(SetResult, VolatileUsesResultSpaceUpTo200Characters)
{
    TestInterp ti;
    std::string text200(200, 'x');
    Kel_SetResult(ti.interp(), (char *)text200.c_str(), KEL_VOLATILE);
    EXPECT_EQ(ti.iPtr()->result, ti.iPtr()->resultSpace);
    EXPECT_EQ(ti.iPtr()->freeProc, KEL_STATIC);
    EXPECT_EQ(ti.result(), text200);

    std::string text201(201, 'y');
    Kel_SetResult(ti.interp(), (char *)text201.c_str(), KEL_VOLATILE);
    EXPECT_NE(ti.iPtr()->result, ti.iPtr()->resultSpace);
    // The result may be neither the inner space nor the caller's buffer, since volatile text can
    // vanish after the call and has to be copied.
    EXPECT_NE(ti.iPtr()->result, text201.c_str());
    EXPECT_EQ(ti.iPtr()->freeProc, KEL_DYNAMIC);
    EXPECT_EQ(ti.result(), text201);

    /* Volatile text taken from the result itself. */
    Kel_SetResult(ti.interp(), ti.iPtr()->result, KEL_VOLATILE);
    // Here the source is the very block that the call replaces, so it must be copied before the
    // old result is freed.
    EXPECT_EQ(ti.result(), text201);
    Kel_SetResult(ti.interp(), (char *)"short", KEL_VOLATILE);
    // Source and destination overlap inside the result space, one character apart, so "short" has
    // to become "hort" without the copy spoiling its own source.
    Kel_SetResult(ti.interp(), ti.iPtr()->result + 1, KEL_VOLATILE);
    EXPECT_EQ(ti.result(), "hort");
}

// Goes through the ways a result can be owned, each time replacing the previous one, so the old
// text has to be released in the way it was handed over.
TEST(SetResult, FreeModes)
{
    freedTexts.clear();
    TestInterp ti;
    static char staticText[] = "static";
    Kel_SetResult(ti.interp(), staticText, KEL_STATIC);
    EXPECT_EQ(ti.iPtr()->result, staticText);

    Kel_SetResult(ti.interp(), DynamicCopy("dynamic"), KEL_DYNAMIC);
    EXPECT_EQ(ti.result(), "dynamic");
    EXPECT_STREQ(staticText, "static");

    Kel_SetResult(ti.interp(), DynamicCopy("by procedure"), RecordFree);
    Kel_SetResult(ti.interp(), (char *)"next", KEL_STATIC);
    // Replacing the result runs its free procedure, and does so exactly once.
    EXPECT_EQ(freedTexts["by procedure"], 1);

    /* The runtime's free is called as a procedure, on a block from malloc. */
    char *fromMalloc = (char *)malloc(16);
    strcpy(fromMalloc, "malloc");
    Kel_SetResult(ti.interp(), fromMalloc, (Kel_FreeProc *)free);
    EXPECT_EQ(ti.result(), "malloc");
    Kel_SetResult(ti.interp(), NULL, KEL_STATIC);
    // A null string stands for the empty result, kept in the interpreter's own space.
    EXPECT_EQ(ti.iPtr()->result, ti.iPtr()->resultSpace);
    EXPECT_EQ(ti.result(), "");

    /* Storing the current result again does not free it. */
    char *same = DynamicCopy("same");
    Kel_SetResult(ti.interp(), same, KEL_DYNAMIC);
    Kel_SetResult(ti.interp(), same, KEL_DYNAMIC);
    EXPECT_EQ(ti.result(), "same");
}

TEST(SetResult, ResetsTheObjectResult)
{
    TestInterp ti;
    Kel_SetObjResult(ti.interp(), Kel_NewIntObj(5));
    Kel_SetResult(ti.interp(), (char *)"text", KEL_STATIC);
    Kel_Obj *objResult = ti.iPtr()->objResultPtr;
    // Compares the pointer and not the text: an emptied object uses the shared empty string, and a
    // null type shows that the integer is gone too.
    EXPECT_EQ(objResult->bytes, kelEmptyStringRep);
    EXPECT_EQ(objResult->typePtr, nullptr);
}

// An object result leaves the string side empty until the string is asked for; only then is 42
// turned into text and placed in the result space.
TEST(ObjResult, StringResultComesFromTheObject)
{
    TestInterp ti;
    Kel_SetObjResult(ti.interp(), Kel_NewIntObj(42));
    EXPECT_STREQ(ti.iPtr()->result, "");
    EXPECT_STREQ(Kel_GetStringResult(ti.interp()), "42");
    EXPECT_EQ(ti.iPtr()->result, ti.iPtr()->resultSpace);
}

TEST(ObjResult, SetObjResultHoldsOneReference)
{
    TestInterp ti;
    Kel_Obj *objPtr = Kel_NewStringObj("value", -1);
    // Leaves an allocated string behind so that setting the object also has to clear the string
    // side and its free procedure.
    Kel_SetResult(ti.interp(), DynamicCopy("old string"), KEL_DYNAMIC);
    Kel_SetObjResult(ti.interp(), objPtr);
    // A new object starts with a count of zero, so the one reference is the interpreter's.
    EXPECT_EQ(objPtr->refCount, 1);
    EXPECT_EQ(ti.iPtr()->freeProc, KEL_STATIC);
    EXPECT_STREQ(ti.iPtr()->result, "");
    Kel_SetObjResult(ti.interp(), objPtr); /* the same object again */
    // If the old reference were dropped before the new one was taken, the count would reach zero
    // and the object would be freed while being stored.
    EXPECT_EQ(objPtr->refCount, 1);
    EXPECT_EQ(Kel_GetObjResult(ti.interp()), objPtr);
    // Fetching the result adds no reference; a caller who wants to keep the object must take its
    // own.
    EXPECT_EQ(objPtr->refCount, 1);
}

// Asking for the object moves a pending string result into it, so the text is not left in both
// places.
TEST(ObjResult, GetObjResultTakesOverTheStringResult)
{
    TestInterp ti;
    Kel_AppendResult(ti.interp(), "one", " two", (char *)NULL);
    Kel_Obj *objPtr = Kel_GetObjResult(ti.interp());
    EXPECT_STREQ(Kel_GetString(objPtr), "one two");
    EXPECT_EQ(objPtr->length, 7);
    EXPECT_STREQ(ti.iPtr()->result, "");
    EXPECT_EQ(ti.iPtr()->result, ti.iPtr()->resultSpace);
    EXPECT_EQ(ti.iPtr()->freeProc, KEL_STATIC);
}

TEST(ObjResult, ResetEmptiesAnUnsharedObjectInPlace)
{
    TestInterp ti;
    Kel_SetObjResult(ti.interp(), Kel_NewDoubleObj(2.5));
    Kel_Obj *objPtr = ti.iPtr()->objResultPtr;
    // Makes the object build its string as well, so that the reset has both a string and a double
    // to clear.
    Kel_GetString(objPtr);
    Kel_ResetResult(ti.interp());
    // With the interpreter as the only holder, the object is emptied and used again instead of
    // being replaced.
    EXPECT_EQ(ti.iPtr()->objResultPtr, objPtr);
    EXPECT_EQ(objPtr->bytes, kelEmptyStringRep);
    EXPECT_EQ(objPtr->length, 0);
    EXPECT_EQ(objPtr->typePtr, nullptr);
}

TEST(ObjResult, ResetReplacesASharedObject)
{
    TestInterp ti;
    Kel_Obj *objPtr = Kel_NewStringObj("kept", -1);
    // This reference and the interpreter's make two, so the object is shared and a reset may not
    // change it.
    Kel_IncrRefCount(objPtr);
    Kel_SetObjResult(ti.interp(), objPtr);
    Kel_ResetResult(ti.interp());
    EXPECT_NE(ti.iPtr()->objResultPtr, objPtr);
    EXPECT_EQ(ti.iPtr()->objResultPtr->refCount, 1);
    EXPECT_STREQ(Kel_GetString(objPtr), "kept");
    // The reset gave up the interpreter's reference and left the test's own, which is released
    // below.
    EXPECT_EQ(objPtr->refCount, 1);
    Kel_DecrRefCount(objPtr);
}

TEST(ResetResult, ClearsOnlyTheErrorFlags)
{
    TestInterp ti;
    ti.iPtr()->flags = DELETED | ERR_IN_PROGRESS | ERR_ALREADY_LOGGED | ERROR_CODE_SET | SAFE_INTERP;
    Kel_SetResult(ti.interp(), DynamicCopy("text"), KEL_DYNAMIC);
    Kel_ResetResult(ti.interp());
    // The three error flags are cleared, while the flags that describe the interpreter itself
    // stay.
    EXPECT_EQ(ti.iPtr()->flags, DELETED | SAFE_INTERP);
    EXPECT_EQ(ti.iPtr()->result, ti.iPtr()->resultSpace);
    EXPECT_EQ(ti.iPtr()->freeProc, KEL_STATIC);
    ti.iPtr()->flags &= ~DELETED; /* so that the interpreter is really deleted */
}

// Kel_FreeResult releases the string and empties the object, but leaves the result pointer to its
// caller, who has to set it before the string is used again.
TEST(FreeResult, FreesTheStringAndResetsTheObject)
{
    freedTexts.clear();
    TestInterp ti;
    Kel_SetObjResult(ti.interp(), Kel_NewIntObj(1));
    Kel_SetResult(ti.interp(), DynamicCopy("freed"), RecordFree);
    Kel_FreeResult(ti.interp());
    EXPECT_EQ(freedTexts["freed"], 1);
    EXPECT_EQ(ti.iPtr()->freeProc, KEL_STATIC);
    EXPECT_EQ(ti.iPtr()->objResultPtr->typePtr, nullptr);
    ti.iPtr()->result = ti.iPtr()->resultSpace; /* the caller's part */
}

TEST(AppendResult, ContinuesTheObjectResult)
{
    TestInterp ti;
    Kel_SetObjResult(ti.interp(), Kel_NewStringObj("abc", -1));
    // The text of the object is taken over first, so the new piece lands behind "abc" and does not
    // replace it.
    Kel_AppendResult(ti.interp(), "def", (char *)NULL);
    EXPECT_EQ(ti.result(), "abcdef");
}

TEST(AppendResult, ContinuesAStringResult)
{
    TestInterp ti;
    Kel_SetResult(ti.interp(), DynamicCopy("dyn"), KEL_DYNAMIC);
    Kel_AppendResult(ti.interp(), "-", "amic", (char *)NULL);
    EXPECT_EQ(ti.result(), "dyn-amic");
    // Appending moves the text into the append buffer. The used count is 8, for 3 + 1 + 4
    // characters without the closing null, and such a short text gets a buffer of 200.
    EXPECT_EQ(ti.iPtr()->result, ti.iPtr()->appendResult);
    EXPECT_EQ(ti.iPtr()->appendUsed, 8);
    EXPECT_EQ(ti.iPtr()->appendAvl, 200);
}

TEST(AppendResult, ManyStringsAndLongTexts)
{
    TestInterp ti;
    /* More strings in one call than fit the list kept on the stack. */
    Kel_AppendResult(ti.interp(), "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "a", "b", "c",
                     "d", "e", "f", "g", "h", "i", "j", "k", (char *)NULL);
    EXPECT_EQ(ti.result(), "0123456789abcdefghijk");

    std::string expected = "0123456789abcdefghijk";
    std::string piece(37, 'p');
    // The 300 pieces of 37 characters add 11100 to the 21 already there, so the buffer has to grow
    // on the way and keep its contents each time.
    for (int i = 0; i < 300; i++) {
        Kel_AppendResult(ti.interp(), piece.c_str(), (char *)NULL);
        expected += piece;
    }
    EXPECT_EQ(ti.result(), expected);
    EXPECT_EQ(ti.iPtr()->appendUsed, (int)expected.size());
    // The size must be strictly larger than the used count to leave room for the closing null.
    EXPECT_GT(ti.iPtr()->appendAvl, ti.iPtr()->appendUsed);
}

TEST(AppendResult, NoticesTextWrittenPastTheEnd)
{
    TestInterp ti;
    Kel_AppendResult(ti.interp(), "abc", (char *)NULL);
    // Writes over the closing null without updating the used count, which still says 3. The next
    // append has to measure the text itself, or "!" would overwrite the "X".
    strcpy(ti.iPtr()->result + 3, "XYZ");
    Kel_AppendResult(ti.interp(), "!", (char *)NULL);
    EXPECT_EQ(ti.result(), "abcXYZ!");
}

TEST(AppendResult, LargeBufferIsDroppedWhenTheResultMoves)
{
    TestInterp ti;
    std::string big(600, 'b');
    Kel_AppendResult(ti.interp(), big.c_str(), (char *)NULL);
    EXPECT_GT(ti.iPtr()->appendAvl, 500);
    // The result now lies outside the append buffer. The next append starts a new text there and
    // is expected to replace the buffer of more than 500 bytes with one of 200.
    Kel_SetResult(ti.interp(), (char *)"small", KEL_STATIC);
    Kel_AppendResult(ti.interp(), "er", (char *)NULL);
    EXPECT_EQ(ti.result(), "smaller");
    EXPECT_EQ(ti.iPtr()->appendAvl, 200);
}

TEST(AppendResultVA, TakesAnArgumentList)
{
    struct Local {
        static void Append(Kel_Interp *interp, ...)
        {
            va_list args;
            va_start(args, interp);
            Kel_AppendResultVA(interp, args);
            va_end(args);
        }
    };
    TestInterp ti;
    // The list ends at a null character pointer. The cast matters, because a plain NULL may be
    // passed as an integer in a variable argument list.
    Local::Append(ti.interp(), "x", "y", "z", (char *)NULL);
    EXPECT_EQ(ti.result(), "xyz");
}

namespace {

/* Puts a result of one storage form into the interpreter. */
enum class Form { Space, Append, Dynamic, Procedure, Static, Object };

// The forms differ in where the text lies and who frees it, which is what saving and restoring
// must carry over. The static array has to outlive this call, since KEL_STATIC keeps the pointer.
// The appended text has 309 characters, more than the 200 that fit the result space.
void MakeResult(TestInterp &ti, Form form)
{
    static char staticText[] = "static text";
    switch (form) {
    case Form::Space:
        Kel_SetResult(ti.interp(), (char *)"in result space", KEL_VOLATILE);
        break;
    case Form::Append:
        Kel_AppendResult(ti.interp(), "appended ", std::string(300, 'a').c_str(), (char *)NULL);
        break;
    case Form::Dynamic:
        Kel_SetResult(ti.interp(), DynamicCopy("dynamic text"), KEL_DYNAMIC);
        break;
    case Form::Procedure:
        Kel_SetResult(ti.interp(), DynamicCopy("procedure text"), RecordFree);
        break;
    case Form::Static:
        Kel_SetResult(ti.interp(), staticText, KEL_STATIC);
        break;
    case Form::Object:
        Kel_SetObjResult(ti.interp(), Kel_NewStringObj("object text", -1));
        break;
    }
}

// The save tests loop over this list, so a new form is tested only once it is added here too.
const Form allForms[] = {Form::Space,     Form::Append, Form::Dynamic,
                         Form::Procedure, Form::Static, Form::Object};

} // namespace

TEST(SaveResult, RestoreBringsBackEachForm)
{
    for (Form form : allForms) {
        SCOPED_TRACE((int)form);
        freedTexts.clear();
        TestInterp ti;
        MakeResult(ti, form);
        // For the object form this is empty, since the text is still only in the object; for the
        // string forms it is the object's text that is empty.
        std::string before = ti.iPtr()->result;
        Kel_Obj *objBefore = ti.iPtr()->objResultPtr;
        std::string objTextBefore = Kel_GetString(objBefore);

        Kel_SavedResult saved;
        Kel_SaveResult(ti.interp(), &saved);
        // After saving, the interpreter holds an empty result and a different object, so later
        // results cannot touch the saved one.
        EXPECT_STREQ(ti.iPtr()->result, "");
        EXPECT_EQ(ti.iPtr()->freeProc, KEL_STATIC);
        EXPECT_NE(ti.iPtr()->objResultPtr, objBefore);

        /* Something else happens in between. */
        Kel_AppendResult(ti.interp(), "meanwhile ", std::string(250, 'm').c_str(), (char *)NULL);
        Kel_SetObjResult(ti.interp(), Kel_NewIntObj(9));
        Kel_SetResult(ti.interp(), DynamicCopy("other"), KEL_DYNAMIC);

        // Restoring has to drop the interim result and put back the saved string, its free
        // procedure and the same object.
        Kel_RestoreResult(ti.interp(), &saved);
        EXPECT_EQ(std::string(ti.iPtr()->result), before);
        EXPECT_EQ(ti.iPtr()->objResultPtr, objBefore);
        EXPECT_EQ(std::string(Kel_GetString(ti.iPtr()->objResultPtr)), objTextBefore);
        EXPECT_EQ(ti.result(), form == Form::Object ? objTextBefore : before);
        // Neither saving nor restoring may free the saved text. Reading a missing entry of the map
        // gives zero, so a text that was never freed counts as 0.
        EXPECT_EQ(freedTexts["procedure text"], 0);
        Kel_ResetResult(ti.interp());
        // The free procedure came back together with the text, so the reset runs it once for that
        // form.
        EXPECT_EQ(freedTexts["procedure text"], form == Form::Procedure ? 1 : 0);
    }
}

TEST(SaveResult, AppendingContinuesARestoredAppendBuffer)
{
    TestInterp ti;
    Kel_AppendResult(ti.interp(), "first", (char *)NULL);
    Kel_SavedResult saved;
    Kel_SaveResult(ti.interp(), &saved);
    // The append buffer itself moves into the saved record, so "second" is built in another one
    // and cannot overwrite "first".
    EXPECT_EQ(ti.iPtr()->appendResult, nullptr);
    Kel_AppendResult(ti.interp(), "second", (char *)NULL);
    Kel_RestoreResult(ti.interp(), &saved);
    Kel_AppendResult(ti.interp(), " more", (char *)NULL);
    EXPECT_EQ(ti.result(), "first more");
}

TEST(SaveResult, DiscardFreesWhatTheRecordHolds)
{
    for (Form form : allForms) {
        SCOPED_TRACE((int)form);
        freedTexts.clear();
        TestInterp ti;
        MakeResult(ti, form);
        Kel_Obj *objBefore = ti.iPtr()->objResultPtr;
        // The extra reference keeps the object alive past the discard, so that its count can still
        // be read.
        Kel_IncrRefCount(objBefore);
        Kel_SavedResult saved;
        Kel_SaveResult(ti.interp(), &saved);
        // One reference is the test's, the other has passed from the interpreter to the saved
        // record.
        EXPECT_EQ(objBefore->refCount, 2);
        // Needs only the record: the interpreter has no more share in the saved result, and its
        // own empty result stays as it is.
        Kel_DiscardResult(&saved);
        EXPECT_EQ(objBefore->refCount, 1);
        EXPECT_EQ(freedTexts["procedure text"], form == Form::Procedure ? 1 : 0);
        Kel_DecrRefCount(objBefore);
        EXPECT_STREQ(ti.iPtr()->result, "");
    }
}
