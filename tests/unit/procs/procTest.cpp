// Tests of the procedure machinery through its C interfaces: the Proc record, recognising
// procedure commands, the string-argument entry, "procbody" values, completion codes at top
// level and procedures deleted while they run.
#include <gtest/gtest.h>

#include "kelInt.h"
#include "kelTestCommands.h"
#include "kelTestPanic.h"

#include <string>
#include <vector>

namespace {

// Gives each test its own interpreter under two views of one pointer: interp for the public calls
// and iPtr for reading struct fields directly. Scripts go in through Eval, which hands back raw
// codes such as KEL_RETURN, or through EvalObj, where a stray break has already become an error.
// Result and Var then read what the script left behind. Derived fixtures that override SetUp must
// call this one first, since everything else here needs interp.
class ProcTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        interp = Kel_CreateInterp();
        // Only a second view of the same interpreter: TearDown deletes interp, and iPtr dangles
        // from then on.
        iPtr = (Interp *)interp;
        kel_test::RegisterCommands(interp);
    }
    void TearDown() override { Kel_DeleteInterp(interp); }

    // The length is passed explicitly and the code comes back unconverted, so "return x" is seen
    // as KEL_RETURN here, while EvalObj reports KEL_OK for it.
    int Eval(const std::string &script)
    {
        return Kel_EvalEx(interp, script.data(), (int)script.size(), 0);
    }
    // Evaluates a script value at top level, where codes are turned into their final form.
    int EvalObj(const std::string &script)
    {
        Kel_Obj *objPtr = Kel_NewStringObj(script.data(), (int)script.size());
        // This reference is held across the evaluation and dropped only afterwards, so the script
        // value cannot go away while it is being run.
        Kel_IncrRefCount(objPtr);
        int code = Kel_EvalObjEx(interp, objPtr, 0);
        Kel_DecrRefCount(objPtr);
        return code;
    }
    std::string Result() { return Kel_GetString(Kel_GetObjResult(interp)); }
    std::string Var(const char *name)
    {
        // Reads the global variable. NULL is mapped to a marker because a std::string must not be
        // built from a null pointer.
        const char *value = Kel_GetVar(interp, name, KEL_GLOBAL_ONLY);
        return value != NULL ? value : "<unset>";
    }

    Kel_Interp *interp = NULL;
    Interp *iPtr = NULL;
};

TEST_F(ProcTest, RecordHoldsTheFormalsInOrder)
{
    // The three formals cover the three kinds: one without a default, one with the default 2, and
    // the trailing "args". The procedure is never called, so the record is examined as creation
    // left it.
    ASSERT_EQ(Eval("proc p {a {b 2} args} {test_echo body}"), KEL_OK);
    Proc *procPtr = KelFindProc(iPtr, "p");
    ASSERT_NE(procPtr, nullptr);
    EXPECT_EQ(procPtr->iPtr, iPtr);
    // The registered command accounts for the single reference; a "procbody" value or a second
    // command sharing the record would raise it.
    EXPECT_EQ(procPtr->refCount, 1);
    EXPECT_EQ(procPtr->numArgs, 3);
    // Equal to numArgs, because at this point the formals are the only locals.
    EXPECT_EQ(procPtr->numCompiledLocals, 3);
    EXPECT_STREQ(Kel_GetString(procPtr->bodyPtr), "test_echo body");

    struct Expected {
        const char *name;
        // Null means the formal must have no default value at all, which is different from an
        // empty default.
        const char *defValue;
    } expected[] = {{"a", nullptr}, {"b", "2"}, {"args", nullptr}};
    // The locals form a linked list in declaration order, so stepping through nextPtr must meet
    // index 0, 1 and 2 in turn.
    CompiledLocal *localPtr = procPtr->firstLocalPtr;
    for (int i = 0; i < 3; i++) {
        ASSERT_NE(localPtr, nullptr);
        EXPECT_STREQ(localPtr->name, expected[i].name);
        EXPECT_EQ(localPtr->nameLength, (int)strlen(expected[i].name));
        EXPECT_EQ(localPtr->frameIndex, i);
        EXPECT_EQ(localPtr->flags, VAR_SCALAR | VAR_ARGUMENT);
        EXPECT_EQ(localPtr->resolveInfo, nullptr);
        if (expected[i].defValue == nullptr) {
            EXPECT_EQ(localPtr->defValuePtr, nullptr);
        } else {
            // Fatal on purpose: the next line reads through this pointer.
            ASSERT_NE(localPtr->defValuePtr, nullptr);
            EXPECT_STREQ(Kel_GetString(localPtr->defValuePtr), expected[i].defValue);
        }
        if (i == 2) {
            // The tail pointer must name the third entry itself, since code that appends a local
            // relies on it.
            EXPECT_EQ(procPtr->lastLocalPtr, localPtr);
        }
        localPtr = localPtr->nextPtr;
    }
    // After three steps the list has to end, so no extra local hides behind "args".
    EXPECT_EQ(localPtr, nullptr);
}

TEST_F(ProcTest, CommandIsRegisteredWithBothProcedures)
{
    ASSERT_EQ(Eval("namespace eval ns {proc p {} {}}"), KEL_OK);
    Kel_CommandInfo info;
    ASSERT_EQ(Kel_GetCommandInfo(interp, "::ns::p", &info), 1);
    // The accessor functions and the procedures named directly must agree: proc takes C strings,
    // objProc takes values.
    EXPECT_EQ(info.proc, KelGetInterpProc());
    EXPECT_EQ(info.objProc, KelGetObjInterpProc());
    EXPECT_EQ(info.proc, KelProcInterpProc);
    EXPECT_EQ(info.objProc, KelObjInterpProc);
    Proc *procPtr = (Proc *)info.clientData;
    // Both entries and the delete callback receive the same Proc record, so whichever way the
    // command is called or removed, it acts on one shared object.
    EXPECT_EQ(info.objClientData, info.clientData);
    EXPECT_EQ(info.deleteProc, KelProcDeleteProc);
    EXPECT_EQ(info.deleteData, info.clientData);
    // Checks the link back: the record points to its command, and that command lies in the
    // namespace reported for it.
    EXPECT_EQ((Kel_Namespace *)procPtr->cmdPtr->nsPtr, info.nsPtr);
    EXPECT_STREQ(((Namespace *)info.nsPtr)->fullName, "::ns");
    // The relative name finds the same record as "::ns::p", and KelIsProc gets to it from the
    // command alone.
    EXPECT_EQ(KelFindProc(iPtr, "ns::p"), procPtr);
    EXPECT_EQ(KelIsProc(procPtr->cmdPtr), procPtr);
}

TEST_F(ProcTest, FindProcRejectsOtherCommands)
{
    // Null covers two situations alike: a command that exists but is not a procedure ("test_echo",
    // "set") and a name with no command ("nosuch"). A caller cannot tell them apart from the
    // result.
    EXPECT_EQ(KelFindProc(iPtr, "test_echo"), nullptr);
    EXPECT_EQ(KelFindProc(iPtr, "nosuch"), nullptr);
    EXPECT_EQ(KelFindProc(iPtr, "set"), nullptr);
}

TEST_F(ProcTest, FindProcFollowsImports)
{
    ASSERT_EQ(Eval("namespace eval src {namespace export p; proc p {} {}};"
                   "namespace eval dst {namespace import ::src::p}"),
              KEL_OK);
    // The import is a command of its own in dst, yet looking it up must yield the record of the
    // procedure it leads to, not null and not a copy.
    Proc *procPtr = KelFindProc(iPtr, "::src::p");
    ASSERT_NE(procPtr, nullptr);
    EXPECT_EQ(KelFindProc(iPtr, "::dst::p"), procPtr);
}

TEST_F(ProcTest, StringEntryConvertsWordsAndCopiesTheResult)
{
    ASSERT_EQ(Eval("proc p {a args} {test_list $a $args}"), KEL_OK);
    Kel_CommandInfo info;
    ASSERT_EQ(Kel_GetCommandInfo(interp, "p", &info), 1);

    // Ends up with 32 words: the command name, "one" and w0 to w29.
    std::vector<std::string> words = {"p", "one"};
    for (int i = 0; i < 30; i++) {
        words.push_back("w" + std::to_string(i));
    }
    // Runs with 2, 3 and 32 words, so "args" receives no, one and thirty elements.
    for (size_t count : {size_t(2), size_t(3), words.size()}) {
        std::vector<const char *> argv;
        for (size_t i = 0; i < count; i++) {
            argv.push_back(words[i].c_str());
        }
        // The terminating null follows the words and is not included in count.
        argv.push_back(nullptr);
        // The procedure is called directly rather than through the evaluator, so the result of the
        // previous round is cleared by hand.
        Kel_ResetResult(interp);
        ASSERT_EQ(info.proc(info.clientData, interp, (int)count, argv.data()), KEL_OK);
        // Builds the list form of {one, args}. With 2 words the loop adds nothing and "one {}"
        // remains; with 32 it gives "one {w0 w1 ... w29}".
        std::string expected = "one {";
        for (size_t i = 2; i < count; i++) {
            expected += (i > 2 ? " " : "") + words[i];
        }
        expected += "}";
        // A one-element list whose element has no special characters needs no braces, so this
        // count differs from the general pattern.
        if (count == 3) {
            expected = "one w0";
        }
        // Reads the string field itself instead of calling Result(), because callers of the string
        // entry look there; this shows that the value was copied over.
        EXPECT_EQ(std::string(iPtr->result), expected) << count;
    }
}

TEST_F(ProcTest, StringEntryReportsErrors)
{
    ASSERT_EQ(Eval("proc p {a} {}"), KEL_OK);
    Kel_CommandInfo info;
    ASSERT_EQ(Kel_GetCommandInfo(interp, "p", &info), 1);
    // Only the command name is passed, so the required formal "a" has no value. The message must
    // reach the string result, as a successful result does.
    const char *argv[] = {"p", nullptr};
    Kel_ResetResult(interp);
    EXPECT_EQ(info.proc(info.clientData, interp, 1, argv), KEL_ERROR);
    EXPECT_STREQ(iPtr->result, "no value given for parameter \"a\" to \"p\"");
}

// Codes that leave a script evaluated at top level.
struct TopLevelCase {
    const char *script;
    int code;
    const char *result;
    // Null where the case makes no statement about the errorCode variable; the test then skips
    // that check.
    const char *errorCode;
};

class TopLevelCodes : public ProcTest, public ::testing::WithParamInterface<TopLevelCase> {};

TEST_P(TopLevelCodes, BecomeTheirFinalForm)
{
    const TopLevelCase &c = GetParam();
    EXPECT_EQ(EvalObj(c.script), c.code);
    EXPECT_EQ(Result(), c.result);
    if (c.errorCode != nullptr) {
        EXPECT_EQ(Var("errorCode"), c.errorCode);
    }
}

// Loop codes and unknown codes become errors with a message, while "return" ends as KEL_OK. A
// break inside foreach is used up by the loop, so the command after it still runs. "catch break"
// succeeds and has the number of the caught code, 3, as its result.
INSTANTIATE_TEST_SUITE_P(
    Procs, TopLevelCodes,
    ::testing::Values(TopLevelCase{"break", KEL_ERROR, "invoked \"break\" outside of a loop", nullptr},
                      TopLevelCase{"continue", KEL_ERROR, "invoked \"continue\" outside of a loop",
                                   nullptr},
                      TopLevelCase{"foreach x {a b} {break}; test_echo after", KEL_OK, "after",
                                   nullptr},
                      TopLevelCase{"return top", KEL_OK, "top", nullptr},
                      TopLevelCase{"return -code error -errorcode {TOP LEVEL} failed", KEL_ERROR,
                                   "failed", "TOP LEVEL"},
                      TopLevelCase{"return -code break", KEL_ERROR,
                                   "invoked \"break\" outside of a loop", nullptr},
                      TopLevelCase{"return -code 6 x", KEL_ERROR, "command returned bad code: 6",
                                   nullptr},
                      TopLevelCase{"catch break", KEL_OK, "3", nullptr}));

TEST_F(ProcTest, AllowExceptionsLetsBreakThrough)
{
    // The permission covers one evaluation: the first break comes through as KEL_BREAK, the second
    // is turned into an error again.
    Kel_AllowExceptions(interp);
    EXPECT_EQ(EvalObj("break"), KEL_BREAK);
    EXPECT_EQ(EvalObj("break"), KEL_ERROR);
}

TEST_F(ProcTest, ReturnLeavesItsFieldsInTheInterpreter)
{
    // The command itself completes with KEL_RETURN; the code given by -code waits in returnCode
    // for whoever ends the return.
    EXPECT_EQ(Eval("return -code error -errorinfo INFO -errorcode CODE value"), KEL_RETURN);
    EXPECT_EQ(iPtr->returnCode, KEL_ERROR);
    ASSERT_NE(iPtr->errorInfo, nullptr);
    ASSERT_NE(iPtr->errorCode, nullptr);
    EXPECT_STREQ(iPtr->errorInfo, "INFO");
    EXPECT_STREQ(iPtr->errorCode, "CODE");
    EXPECT_EQ(Result(), "value");
    // A later return without -errorinfo and -errorcode must clear both fields, or INFO and CODE
    // from the first would be attached to an unrelated return.
    EXPECT_EQ(Eval("return -code 7 x"), KEL_RETURN);
    EXPECT_EQ(iPtr->returnCode, 7);
    EXPECT_EQ(iPtr->errorInfo, nullptr);
    EXPECT_EQ(iPtr->errorCode, nullptr);
}

TEST_F(ProcTest, RecursionLimitStopsEndlessRecursion)
{
    // A low limit stops the recursion after few levels, long before the C stack could run out.
    Kel_SetRecursionLimit(interp, 50);
    ASSERT_EQ(Eval("proc r {} {r}"), KEL_OK);
    EXPECT_EQ(Eval("r"), KEL_ERROR);
    EXPECT_EQ(Result(), "too many nested calls to Kel_EvalObj (infinite loop?)");
    // The error has to unwind each nested call: the level counter is back at zero and both frame
    // pointers are null, as at global level. A missed decrement or frame pop on the error path
    // shows up here.
    EXPECT_EQ(iPtr->numLevels, 0);
    EXPECT_EQ(iPtr->framePtr, nullptr);
    EXPECT_EQ(iPtr->varFramePtr, nullptr);
}

// A command that deletes the named command while the procedure that called it runs.
int DeleteCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    // Expects exactly one name after the command word; anything else fails without a message.
    if (objc != 2) {
        return KEL_ERROR;
    }
    // The outcome is ignored, so naming a command that does not exist is no error.
    Kel_DeleteCommand(interp, Kel_GetString(objv[1]));
    return KEL_OK;
}

TEST_F(ProcTest, ProcedureDeletedWhileRunningFinishes)
{
    Kel_CreateObjCommand(interp, "delete_cmd", DeleteCmd, NULL, NULL);
    // The procedure deletes its own command first and only then reads a and b and creates c. The
    // record, its body and its compiled locals must therefore live until the call returns,
    // although the name is already gone.
    ASSERT_EQ(Eval("proc p {a {b dflt}} {delete_cmd p; set c $a$b; test_list $a $b $c}"),
              KEL_OK);
    EXPECT_EQ(Eval("p x"), KEL_OK);
    EXPECT_EQ(Result(), "x dflt xdflt");
    // Once the call is over the name is unknown both to the lookup and to the evaluator.
    EXPECT_EQ(KelFindProc(iPtr, "p"), nullptr);
    EXPECT_EQ(Eval("p x"), KEL_ERROR);
    EXPECT_EQ(Result(), "invalid command name \"p\"");
}

TEST_F(ProcTest, RedefinitionWhileRunningKeepsTheOldBody)
{
    // The inner braces keep $n unsubstituted until the new procedure runs. "p 1" replaces p, then
    // carries on in its old body and gives old-1; "p 2" already finds the new one and gives new-2.
    ASSERT_EQ(Eval("proc p {n} {proc p {n} {test_echo new-$n}; set x $n; test_echo old-$x}"),
              KEL_OK);
    EXPECT_EQ(Eval("test_list [p 1] [p 2]"), KEL_OK);
    EXPECT_EQ(Result(), "old-1 new-2");
}

TEST_F(ProcTest, SharedBodyIsCopied)
{
    Kel_Obj *body = Kel_NewStringObj("test_echo shared", -1);
    Kel_IncrRefCount(body);
    // The second reference makes the value shared, which is what forces KelCreateProc to copy it.
    Kel_IncrRefCount(body);
    Kel_Obj *args = Kel_NewObj();
    Kel_IncrRefCount(args);
    Proc *procPtr = nullptr;
    // Called directly, so no command comes to own the record; the test has to release it itself
    // with KelProcCleanupProc.
    ASSERT_EQ(KelCreateProc(interp, iPtr->globalNsPtr, "p", args, body, &procPtr), KEL_OK);
    EXPECT_NE(procPtr->bodyPtr, body);
    EXPECT_STREQ(Kel_GetString(procPtr->bodyPtr), "test_echo shared");
    // The copy belongs to the record alone, while the original keeps just the two references taken
    // above.
    EXPECT_EQ(procPtr->bodyPtr->refCount, 1);
    EXPECT_EQ(body->refCount, 2);
    KelProcCleanupProc(procPtr);

    // An unshared body is taken over.
    Kel_DecrRefCount(body);
    ASSERT_EQ(KelCreateProc(interp, iPtr->globalNsPtr, "p", args, body, &procPtr), KEL_OK);
    EXPECT_EQ(procPtr->bodyPtr, body);
    // One reference is held by the test and one by the record. The cleanup below gives back the
    // record's share, leaving the last one to the test.
    EXPECT_EQ(body->refCount, 2);
    KelProcCleanupProc(procPtr);
    Kel_DecrRefCount(body);
    Kel_DecrRefCount(args);
}

// Adds a procedure "orig" and a "procbody" value that holds its Proc record, also stored in the
// global variable "body" so that scripts can pass $body to proc. Each test thus starts with two
// references on the record, one from the command and one from the value.
class ProcBodyTest : public ProcTest {
  protected:
    void SetUp() override
    {
        ProcTest::SetUp();
        ASSERT_EQ(Eval("proc orig {a {b 2}} {test_list $a $b}"), KEL_OK);
        procPtr = KelFindProc(iPtr, "orig");
        ASSERT_NE(procPtr, nullptr);
        bodyObj = KelNewProcBodyObj(procPtr);
        Kel_IncrRefCount(bodyObj);
        // The variable holds the same value as bodyObj. It takes a reference on the value, not on
        // the procedure, so the count of the record does not change.
        Kel_SetVar2Ex(interp, "body", NULL, bodyObj, KEL_GLOBAL_ONLY);
    }
    void TearDown() override
    {
        // Drops the test's own reference while the interpreter still exists; the variable's
        // reference goes away with the interpreter.
        Kel_DecrRefCount(bodyObj);
        ProcTest::TearDown();
    }
    Proc *procPtr = nullptr;
    Kel_Obj *bodyObj = nullptr;
};

TEST_F(ProcBodyTest, ValueCarriesTheProcedure)
{
    // Without a procedure there is no value to make, and null is returned instead.
    EXPECT_EQ(KelNewProcBodyObj(nullptr), nullptr);
    EXPECT_EQ(bodyObj->typePtr, &kelProcBodyType);
    EXPECT_STREQ(bodyObj->typePtr->name, "procbody");
    // The type must also be registered, so that it can be found by its name.
    EXPECT_EQ(Kel_GetObjType("procbody"), &kelProcBodyType);
    EXPECT_EQ(bodyObj->internalRep.otherValuePtr, procPtr);
    EXPECT_STREQ(Kel_GetString(bodyObj), "");
    // One for the command and one for the value, however many references the value itself has.
    EXPECT_EQ(procPtr->refCount, 2);

    Kel_Obj *dup = Kel_DuplicateObj(bodyObj);
    EXPECT_EQ(dup->typePtr, &kelProcBodyType);
    EXPECT_EQ(dup->internalRep.otherValuePtr, procPtr);
    // A duplicate points to the same record and counts as one more owner, giving 3. Taking and
    // dropping a reference frees the duplicate, and that must bring the count back to 2.
    EXPECT_EQ(procPtr->refCount, 3);
    Kel_IncrRefCount(dup);
    Kel_DecrRefCount(dup);
    EXPECT_EQ(procPtr->refCount, 2);
}

TEST_F(ProcBodyTest, ProcWithAPrecompiledBodySharesTheProcedure)
{
    ASSERT_EQ(Eval("proc copy {a {b 2}} $body"), KEL_OK) << Result();
    // No second record is made: "copy" and "orig" run the same Proc, whose owners are now the two
    // commands and the value.
    EXPECT_EQ(KelFindProc(iPtr, "copy"), procPtr);
    EXPECT_EQ(procPtr->refCount, 3);
    // "copy 1" takes b from the default and gives {1 2}; "orig" must still work after the sharing.
    EXPECT_EQ(Eval("test_list [copy 1] [orig 3 4]"), KEL_OK);
    EXPECT_EQ(Result(), "{1 2} {3 4}");
    // Fewer formals than the record holds are accepted.
    EXPECT_EQ(Eval("proc fewer {a} $body"), KEL_OK) << Result();
}

TEST_F(ProcBodyTest, ProcedureOutlivesItsCommandsThroughTheValue)
{
    // Redefining "orig" removes the old command and its reference, so only the value keeps the
    // record alive.
    ASSERT_EQ(Eval("proc orig {} {}"), KEL_OK);
    EXPECT_EQ(procPtr->refCount, 1);
    // A command made from the value afterwards brings the procedure back with its default: "back
    // 5" gives 5 2.
    ASSERT_EQ(Eval("proc back {a {b 2}} $body"), KEL_OK) << Result();
    EXPECT_EQ(Eval("back 5"), KEL_OK);
    EXPECT_EQ(Result(), "5 2");
}

struct MismatchCase {
    // Text put between the braces of the formal list, to be compared with the "a {b 2}" of the
    // record.
    const char *args;
    const char *message;
};

class ProcBodyMismatch : public ProcBodyTest,
                         public ::testing::WithParamInterface<MismatchCase> {};

TEST_P(ProcBodyMismatch, IsRefused)
{
    std::string script = std::string("proc bad {") + GetParam().args + "} $body";
    EXPECT_EQ(Eval(script), KEL_ERROR);
    EXPECT_EQ(Result(), GetParam().message);
    // A refused definition must not keep a reference it took on the way, nor leave a half-made
    // command behind.
    EXPECT_EQ(procPtr->refCount, 2);
    EXPECT_EQ(KelFindProc(iPtr, "bad"), nullptr);
}

// Formals are numbered from 0. "aa" against "a" and "22" against "2" would pass a comparison that
// looks only at a common prefix, so lengths must count too. "{a 1}" adds a default and "a b"
// leaves one out, and both are refused. The last case already fails as a malformed specifier.
INSTANTIATE_TEST_SUITE_P(
    Procs, ProcBodyMismatch,
    ::testing::Values(
        MismatchCase{"a b c",
                     "procedure \"bad\": arg list contains 3 entries, precompiled header expects 2"},
        MismatchCase{"x {b 2}",
                     "procedure \"bad\": formal parameter 0 is inconsistent with precompiled body"},
        MismatchCase{"aa {b 2}",
                     "procedure \"bad\": formal parameter 0 is inconsistent with precompiled body"},
        MismatchCase{"{a 1} {b 2}",
                     "procedure \"bad\": formal parameter 0 is inconsistent with precompiled body"},
        MismatchCase{"a b",
                     "procedure \"bad\": formal parameter 1 is inconsistent with precompiled body"},
        MismatchCase{"a {b 3}", "procedure \"bad\": formal parameter \"b\" has default value "
                                "inconsistent with precompiled body"},
        MismatchCase{"a {b 22}", "procedure \"bad\": formal parameter \"b\" has default value "
                                 "inconsistent with precompiled body"},
        MismatchCase{"a {b 2 3}", "too many fields in argument specifier \"b 2 3\""}));

TEST_F(ProcBodyTest, ConversionsPanic)
{
    // Collects panic messages while it is in scope, so the test can go on after a panic and look
    // at them.
    PanicRecorder recorder;
    Kel_Obj *plain = Kel_NewStringObj("x", -1);
    Kel_IncrRefCount(plain);
    // After the recorded panic the conversion still has to return KEL_ERROR, since here the caller
    // continues.
    EXPECT_EQ(Kel_ConvertToType(interp, plain, &kelProcBodyType), KEL_ERROR);
    Kel_DecrRefCount(plain);

    Kel_Obj *dup = Kel_DuplicateObj(bodyObj);
    Kel_IncrRefCount(dup);
    // Without a string form, the next request for the string must call the type's update function,
    // which panics. A duplicate is used so that bodyObj keeps its string.
    Kel_InvalidateStringRep(dup);
    Kel_GetString(dup);
    Kel_DecrRefCount(dup);

    // Fatal, because the two lines below index into the list; the messages stand in the order of
    // the calls above.
    ASSERT_EQ(PanicRecorder::Messages().size(), 2u);
    EXPECT_EQ(PanicRecorder::Messages()[0], "called ProcBodySetFromAny");
    EXPECT_EQ(PanicRecorder::Messages()[1], "called ProcBodyUpdateString");
}

// The same script gives the same outcome evaluated from its text (each command invoked as a
// command), compiled at global level, and compiled as a procedure body with compiled locals.
struct SameCase {
    const char *script;
};

class SameEverywhere : public ProcTest, public ::testing::WithParamInterface<SameCase> {};

TEST_P(SameEverywhere, ResultAndCode)
{
    std::string script = GetParam().script;
    // This first run gives the reference outcome. All three runs share one interpreter, so cases
    // that build up a variable set it to a start value themselves.
    int textCode = Eval(script);
    std::string textResult = Result();

    int globalCode = EvalObj(script);
    EXPECT_EQ(globalCode, textCode);
    EXPECT_EQ(Result(), textResult);

    // The command is built from separate values instead of script text, so cases with unbalanced
    // quotes or brackets need no quoting.
    Kel_Obj *wrapper[] = {Kel_NewStringObj("proc", -1), Kel_NewStringObj("wrapped", -1),
                          Kel_NewObj(), Kel_NewStringObj(script.data(), (int)script.size())};
    for (Kel_Obj *objPtr : wrapper) {
        Kel_IncrRefCount(objPtr);
    }
    ASSERT_EQ(Kel_EvalObjv(interp, 4, wrapper, 0), KEL_OK);
    for (Kel_Obj *objPtr : wrapper) {
        Kel_DecrRefCount(objPtr);
    }
    EXPECT_EQ(Eval("wrapped"), textCode);
    EXPECT_EQ(Result(), textResult);
}

// Uneven foreach lists are padded: {x y} over {1 2 3} makes the rounds (1,2) and (3,empty), giving
// "21 3". In the for case with continue, lengths 0, 2 and 3 are appended but 1 is skipped, giving
// "023"; the step command must still run after continue, or the loop would not end. Many other
// cases are errors, whose messages must match as well.
INSTANTIATE_TEST_SUITE_P(
    Procs, SameEverywhere,
    ::testing::Values(
        SameCase{"set a 1; append a 2; set a"},
        SameCase{"set r {}; foreach {x y} {1 2 3} {lappend r $y$x}; set r"},
        SameCase{"set r {}; foreach x {a b c} {switch $x b continue; lappend r $x}; set r"},
        SameCase{"set r {}; foreach x {a b c} {if {$x == \"b\"} break; lappend r $x}; set r"},
        SameCase{"set r {}; foreach x {1 2} y {a b c} {lappend r $x$y}; list $r $x $y"},
        SameCase{"foreach {} {a} {}"},
        SameCase{"foreach x"},
        SameCase{"foreach x {a \"b} {}"},
        SameCase{"set l {}; while {[llength $l] < 3} {lappend l [llength $l]}; set l"},
        SameCase{"set l {}; while 1 {lappend l x; if {[llength $l] > 1} {break}}; set l"},
        SameCase{"set r {}; for {set l {}} {[llength $l] < 4} {lappend l x} {"
                 "if {[llength $l] == 1} continue; append r [llength $l]}; set r"},
        SameCase{"for {} 1 {break} {}; set x done"},
        SameCase{"for {} {} {} {}"},
        SameCase{"while {1 +} {}"},
        SameCase{"while"},
        SameCase{"set x 2; if {$x == 1} {set y one} elseif {$x == 2} {set y two} else {set y "
                 "other}; set y"},
        SameCase{"if 0 {set y 1}"},
        SameCase{"if 1 then"},
        SameCase{"if 0 a b c"},
        SameCase{"if {\"abc\"} {}"},
        SameCase{"switch -glob abc {a* {test_echo A} default {test_echo D}}"},
        SameCase{"switch -regexp abc {^b {test_echo B} c$ {test_echo C}}"},
        SameCase{"switch -regexp abc {( {}}"},
        SameCase{"case x {y z} {test_echo no} default {test_echo yes}"},
        SameCase{"list [catch {error boom} m] $m"},
        SameCase{"set v 3; list [catch {test_code 3} m] $v $m"},
        SameCase{"list [catch break] [catch continue] [catch {return -code 5 r} m] $m"},
        SameCase{"catch {set nosuch} m; set m"},
        SameCase{"set nosuchvar"},
        SameCase{"test_error inner"},
        SameCase{"switch a"},
        SameCase{"error msg info CODE"},
        SameCase{"return -code foo"},
        SameCase{"uplevel 0 {set q 1}; set q"},
        SameCase{"catch"},
        SameCase{"break x"},
        SameCase{"continue x"}));

} // namespace
