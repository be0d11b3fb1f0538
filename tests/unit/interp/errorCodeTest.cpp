// Tests of error codes and of results as interpreters hold them: errorCode from strings and
// values, saving and restoring a result in each storage form, and moving a result between
// interpreters.
#include "kelTestLiveInterp.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ErrorCode, FromStrings) {
    LiveInterp interp;
    // The strings up to the null pointer become one list element each, which is why the text with
    // blanks comes back in braces.
    Kel_SetErrorCode(interp, "POSIX", "ENOENT", "no such file or directory", (char *)nullptr);
    EXPECT_EQ(VarText(interp, "errorCode", nullptr, KEL_GLOBAL_ONLY),
              "POSIX ENOENT {no such file or directory}");
    // The flag records that a code was given for the current error; resetting the result takes it
    // away again.
    EXPECT_TRUE(interp.iPtr()->flags & ERROR_CODE_SET);
    Kel_Obj *code = Kel_GetVar2Ex(interp, "errorCode", nullptr, KEL_GLOBAL_ONLY);
    int length = 0;
    // Reading the value back as a list shows that the quoting holds: the seven words make three
    // elements.
    ASSERT_EQ(Kel_ListObjLength(nullptr, code, &length), KEL_OK);
    EXPECT_EQ(length, 3);

    // A new code replaces the old one; resetting the result clears the mark.
    Kel_SetErrorCode(interp, "ARITH", "IOVERFLOW", "integer value too large to represent",
                     (char *)nullptr);
    EXPECT_EQ(VarText(interp, "errorCode"),
              "ARITH IOVERFLOW {integer value too large to represent}");
    Kel_ResetResult(interp);
    EXPECT_FALSE(interp.iPtr()->flags & ERROR_CODE_SET);

    // An empty string still counts as an element, so the variable holds a list with one empty
    // element and not an empty list.
    Kel_SetErrorCode(interp, "", (char *)nullptr);
    EXPECT_EQ(VarText(interp, "errorCode"), "{}");
}

TEST(ErrorCode, FromAValue) {
    LiveInterp interp;
    Kel_Obj *code = Kel_NewStringObj("CHILDSTATUS 123 1", -1);
    Kel_SetObjErrorCode(interp, code);
    // Pointers are compared: the variable holds this very object and no copy. The test takes no
    // reference, so the object lives through the variable.
    EXPECT_EQ(Kel_GetVar2Ex(interp, "errorCode", nullptr, KEL_GLOBAL_ONLY), code);
    EXPECT_TRUE(interp.iPtr()->flags & ERROR_CODE_SET);
}

TEST(ErrorCode, SetFromInsideAProcedureFrame) {
    LiveInterp interp;
    Kel_CallFrame frame;
    // The frame lies on this function's stack and must be popped before the function returns.
    // While it is active, plain variable names are looked up as locals.
    Kel_PushCallFrame(interp, &frame, nullptr, 1);
    Kel_SetErrorCode(interp, "X", (char *)nullptr);
    // The code was stored in the global variable, so a lookup from within the frame finds nothing;
    // after the pop the same lookup finds it.
    EXPECT_EQ(VarText(interp, "errorCode"), "<none>");
    Kel_PopCallFrame(interp);
    EXPECT_EQ(VarText(interp, "errorCode"), "X");
}

TEST(ErrorCode, IntegerOverflowSetsIt) {
    LiveInterp interp;
    int value;
    // 4294967296 is 2^32, one more than 32 bits can hold.
    EXPECT_EQ(Kel_GetInt(interp, "4294967296", &value), KEL_ERROR);
    EXPECT_EQ(interp.Result(), "integer value too large to represent");
    EXPECT_EQ(VarText(interp, "errorCode"),
              "ARITH IOVERFLOW {integer value too large to represent}");
    EXPECT_TRUE(interp.iPtr()->flags & ERROR_CODE_SET);

    // The message and the variable are cleared so that the second half cannot pass on what the
    // first half left.
    Kel_ResetResult(interp);
    Kel_UnsetVar(interp, "errorCode", 0);
    // This is minus 2^32, which takes the object route with a sign and hexadecimal digits to the
    // same error.
    Kel_Obj *big = Kel_NewStringObj("-0x100000000", -1);
    Kel_IncrRefCount(big);
    long longValue;
    EXPECT_EQ(Kel_GetLongFromObj(interp, big, &longValue), KEL_ERROR);
    EXPECT_EQ(interp.Result(), "integer value too large to represent");
    EXPECT_EQ(VarText(interp, "errorCode"),
              "ARITH IOVERFLOW {integer value too large to represent}");
    Kel_DecrRefCount(big);

    // Other parse failures leave errorCode alone.
    Kel_UnsetVar(interp, "errorCode", 0);
    EXPECT_EQ(Kel_GetInt(interp, "12x", &value), KEL_ERROR);
    EXPECT_EQ(VarText(interp, "errorCode"), "<none>");
}

// ---------------------------------------------------------------- list elements in results

TEST(AppendElement, QuotesAndSeparates) {
    LiveInterp interp;
    Kel_AppendElement(interp, "a");
    Kel_AppendElement(interp, "b c");
    Kel_AppendElement(interp, "");
    Kel_AppendElement(interp, "{");
    // Each element is quoted by need: none for "a", braces for the blank and for the empty string,
    // and a backslash for the lone brace, since braces around it would not balance.
    EXPECT_EQ(interp.Result(), "a {b c} {} \\{");
}

TEST(AppendElement, ContinuesTheObjectResultAndGrows) {
    LiveInterp interp;
    // The result starts as an object, and the appended element has to carry its text over instead
    // of starting afresh.
    Kel_SetObjResult(interp, Kel_NewStringObj("start", -1));
    Kel_AppendElement(interp, "x");
    EXPECT_EQ(interp.Result(), "start x");
    Kel_ResetResult(interp);
    std::string expected;
    // 200 words with 199 blanks come to 999 characters, so the text has to grow many times. The
    // first word gets no blank because the result is empty.
    for (int i = 0; i < 200; i++) {
        Kel_AppendElement(interp, "word");
        expected += (i == 0) ? "word" : " word";
    }
    EXPECT_EQ(interp.Result(), expected);
    // After an open brace no blank is added.
    Kel_ResetResult(interp);
    Kel_AppendResult(interp, "{", (char *)nullptr);
    Kel_AppendElement(interp, "in");
    EXPECT_EQ(interp.Result(), "{in");
}

// ---------------------------------------------------------------- saving results

enum class Form { Inline, Appended, Dynamic, Object };

class SaveResultTest : public ::testing::TestWithParam<Form> {};

// Puts the result into the wanted storage form and returns the text expected from it, so that the
// tests need not know how each form is made.
std::string Fill(Kel_Interp *interp, Form form) {
    switch (form) {
    case Form::Inline:
        Kel_SetResult(interp, const_cast<char *>("short"), KEL_VOLATILE);
        return "short";
    case Form::Appended: {
        std::string text(600, 'a');
        Kel_AppendResult(interp, "x", text.c_str(), (char *)nullptr);
        return "x" + text;
    }
    case Form::Dynamic: {
        std::string text(300, 'd');
        // KEL_VOLATILE makes the interpreter take a copy; the local string is gone once this
        // function returns.
        Kel_SetResult(interp, const_cast<char *>(text.c_str()), KEL_VOLATILE);
        return text;
    }
    case Form::Object:
        Kel_SetObjResult(interp, Kel_NewStringObj("object", -1));
        return "object";
    }
    // Reached for none of the four forms; it gives the function a return on every path.
    return "";
}

TEST_P(SaveResultTest, RestoreBringsItBack) {
    LiveInterp interp;
    std::string expected = Fill(interp, GetParam());
    Kel_SavedResult saved;
    Kel_SaveResult(interp, &saved);
    // Saving takes the result away, so the code that runs in between starts with an empty one.
    EXPECT_EQ(interp.Result(), "");
    // Evaluate something else in between.
    Kel_AppendResult(interp, "other", (char *)nullptr);
    Kel_SetVar(interp, "v", "1", 0);
    // The failed read leaves an error message as the current result, which the restore then has to
    // replace.
    Kel_GetVar(interp, "nope", KEL_LEAVE_ERR_MSG);
    Kel_RestoreResult(interp, &saved);
    EXPECT_EQ(interp.Result(), expected);
}

TEST_P(SaveResultTest, DiscardFreesIt) {
    LiveInterp interp;
    Fill(interp, GetParam());
    Kel_SavedResult saved;
    Kel_SaveResult(interp, &saved);
    // A saved result is ended by one restore or one discard. Discarding needs no interpreter and
    // leaves the current result as it is.
    Kel_DiscardResult(&saved);
    EXPECT_EQ(interp.Result(), "");
}

std::string FormName(const ::testing::TestParamInfo<Form> &info) {
    // Indexed by the enum's value, so the names must keep the order of the enumerators.
    static const char *const names[] = {"Inline", "Appended", "Dynamic", "Object"};
    return names[static_cast<int>(info.param)];
}

// Each test runs once per form and shows the form's name at the end of its own, as in
// RestoreBringsItBack/Inline.
INSTANTIATE_TEST_SUITE_P(Forms, SaveResultTest,
                         ::testing::Values(Form::Inline, Form::Appended, Form::Dynamic,
                                           Form::Object),
    FormName);

// ---------------------------------------------------------------- moving results

TEST(TransferResult, ErrorCarriesInfoAndCode) {
    LiveInterp source, target;
    Kel_SetVar(source, "errorInfo", "the trace", KEL_GLOBAL_ONLY);
    Kel_SetErrorCode(source, "MINE", "1", (char *)nullptr);
    source.iPtr()->returnCode = KEL_ERROR;
    // Marks the trace as complete, so errorInfo is carried over as it stands. Without the mark it
    // is started from the message, as the next test shows.
    source.iPtr()->flags |= ERR_ALREADY_LOGGED;
    Kel_SetObjResult(source, Kel_NewStringObj("failed", -1));
    // Earlier text in the target, which the transfer has to replace and not extend.
    Kel_AppendResult(target, "old", (char *)nullptr);

    KelTransferResult(source, KEL_ERROR, target);
    EXPECT_EQ(target.Result(), "failed");
    EXPECT_EQ(VarText(target, "errorInfo"), "the trace");
    EXPECT_EQ(VarText(target, "errorCode"), "MINE 1");
    EXPECT_TRUE(target.iPtr()->flags & ERR_IN_PROGRESS);
    EXPECT_TRUE(target.iPtr()->flags & ERROR_CODE_SET);
    EXPECT_EQ(target.iPtr()->returnCode, KEL_ERROR);
    // The result is moved, not copied: the source ends up empty and without its logged mark, ready
    // for other work.
    EXPECT_EQ(source.Result(), "");
    EXPECT_FALSE(source.iPtr()->flags & ERR_ALREADY_LOGGED);
}

TEST(TransferResult, AnErrorNotYetLoggedStartsItsErrorInfo) {
    LiveInterp source, target;
    Kel_SetObjResult(source, Kel_NewStringObj("bad thing", -1));
    KelTransferResult(source, KEL_ERROR, target);
    EXPECT_EQ(target.Result(), "bad thing");
    // With no trace and no code set in the source, the trace begins with the message itself and
    // the code becomes NONE.
    EXPECT_EQ(VarText(target, "errorInfo"), "bad thing");
    EXPECT_EQ(VarText(target, "errorCode"), "NONE");
}

TEST(TransferResult, OrdinaryResultAndSameInterpreter) {
    LiveInterp source, target;
    Kel_AppendResult(source, "value", (char *)nullptr);
    KelTransferResult(source, KEL_OK, target);
    EXPECT_EQ(target.Result(), "value");
    EXPECT_EQ(source.Result(), "");
    // With KEL_OK only the result moves, and the error variables of the target are not created.
    EXPECT_EQ(VarText(target, "errorInfo"), "<none>");

    Kel_AppendResult(source, "stays", (char *)nullptr);
    // With the same interpreter on both sides nothing may be moved, or the result would be lost in
    // emptying the source.
    KelTransferResult(source, KEL_ERROR, source);
    EXPECT_EQ(source.Result(), "stays");
}

} // namespace
