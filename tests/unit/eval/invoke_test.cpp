/* Tests of direct invocation from words: global lookup, hidden commands, the "unknown"
 * fall-back and its flag, the "while invoking" trace and its cut, and the string form. */
#include "evalFixture.h"

#include <vector>

namespace {

// Runs commands straight from an array of words, with no script text parsed, and checks the
// result, the completion code and errorInfo afterwards. The fixture turns strings into counted
// values for the value form of the call, while the string forms get plain C arrays and leave their
// answer in interp->result. Flags choose between the visible and the hidden command table, and
// switch off the unknown fall-back or the trace. A last test registers math functions and follows
// the compile epoch, which tells whether compiled code has been made stale.
class Invoke : public EvalTest {
  protected:
    // Holds one reference on each word for the length of the call and drops it afterwards whatever
    // the code, so a failing command leaks nothing. The caller reads the outcome from the
    // interpreter, not from the words.
    int ObjInvoke(const std::vector<std::string> &words, int flags)
    {
        std::vector<Kel_Obj *> objv;
        for (const std::string &w : words) {
            Kel_Obj *objPtr = Kel_NewStringObj(w.data(), (int)w.size());
            Kel_IncrRefCount(objPtr);
            objv.push_back(objPtr);
        }
        int code = KelObjInvoke(interp, (int)objv.size(), objv.data(), flags);
        for (Kel_Obj *objPtr : objv) {
            Kel_DecrRefCount(objPtr);
        }
        return code;
    }
};

// Starts at objv[1] because objv[0] is the handler's own name; the words that were not found
// follow it, beginning with the missing command.
int Unknown(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    Kel_Obj *resultPtr = Kel_NewStringObj("unknown got", -1);
    for (int i = 1; i < objc; i++) {
        Kel_AppendStringsToObj(resultPtr, " ", Kel_GetString(objv[i]), (char *)NULL);
    }
    Kel_SetObjResult(interp, resultPtr);
    return KEL_OK;
}

TEST_F(Invoke, FindsGlobalCommandsOnly)
{
    EXPECT_EQ(ObjInvoke({"test_echo", "a", "b"}, 0), KEL_OK);
    EXPECT_EQ(Result(), "a b");
    EXPECT_EQ(iPtr->cmdCount, 1);

    Kel_CreateObjCommand(interp, "ns::inner", kel_test::EchoCmd, NULL, NULL);
    Kel_Namespace *nsPtr = Kel_FindNamespace(interp, "ns", NULL, 0);
    Kel_CallFrame frame;
    // Makes ns the current namespace. A lookup relative to it would find inner, so the error below
    // shows that a bare name is looked up from the global namespace, while the qualified ns::inner
    // still resolves from there.
    ASSERT_EQ(Kel_PushCallFrame(interp, &frame, nsPtr, 0), KEL_OK);
    EXPECT_EQ(ObjInvoke({"inner"}, 0), KEL_ERROR);
    EXPECT_EQ(Result(), "invalid command name \"inner\"");
    EXPECT_EQ(ObjInvoke({"ns::inner", "q"}, 0), KEL_OK);
    EXPECT_EQ(Result(), "q");
    Kel_PopCallFrame(interp);
}

TEST_F(Invoke, UnknownUnlessForbidden)
{
    Kel_CreateObjCommand(interp, "unknown", Unknown, NULL, NULL);
    // The name and 25 numbers make 26 words, which become 27 with the handler's name in front.
    std::vector<std::string> many = {"frob"};
    for (int i = 0; i < 25; i++) {
        many.push_back(std::to_string(i));
    }
    EXPECT_EQ(ObjInvoke(many, 0), KEL_OK);
    // The first 23 characters end with the blank after 2, so this compares the start of the joined
    // words and leaves the rest unchecked.
    EXPECT_EQ(Result().substr(0, 23), "unknown got frob 0 1 2 ");
    // The handler is still registered here, so the plain error comes from the flag alone.
    EXPECT_EQ(ObjInvoke({"frob", "x"}, KEL_INVOKE_NO_UNKNOWN), KEL_ERROR);
    EXPECT_EQ(Result(), "invalid command name \"frob\"");
}

TEST_F(Invoke, HiddenCommands)
{
    Kel_CreateObjCommand(interp, "shy", kel_test::EchoCmd, NULL, NULL);
    // The command is hidden under a new name. From here on it answers to hiddenShy with the hidden
    // flag; the old name is in neither table, and the two error texts tell which table was
    // searched.
    ASSERT_EQ(Kel_HideCommand(interp, "shy", "hiddenShy"), KEL_OK);
    EXPECT_EQ(ObjInvoke({"hiddenShy", "x"}, KEL_INVOKE_HIDDEN), KEL_OK);
    EXPECT_EQ(Result(), "x");
    EXPECT_EQ(ObjInvoke({"hiddenShy"}, 0), KEL_ERROR);
    EXPECT_EQ(Result(), "invalid command name \"hiddenShy\"");
    EXPECT_EQ(ObjInvoke({"shy"}, KEL_INVOKE_HIDDEN), KEL_ERROR);
    EXPECT_EQ(Result(), "invalid hidden command name \"shy\"");
}

TEST_F(Invoke, IllegalArgumentVectors)
{
    // Without an interpreter there is nowhere to leave a message, so the code is all that can be
    // checked.
    EXPECT_EQ(KelObjInvoke(NULL, 1, NULL, 0), KEL_ERROR);
    EXPECT_EQ(KelObjInvoke(interp, 0, NULL, 0), KEL_ERROR);
    EXPECT_EQ(Result(), "illegal argument vector");
    // Clears the message of the previous call, so that the same text further down must come from
    // KelInvoke.
    Kel_ResetResult(interp);
    EXPECT_EQ(KelInvoke(interp, 2, NULL, 0), KEL_ERROR);
    EXPECT_STREQ(interp->result, "illegal argument vector");
}

TEST_F(Invoke, ErrorsAddTheInvokedWords)
{
    EXPECT_EQ(ObjInvoke({"test_error", "bad", "CODE"}, 0), KEL_ERROR);
    EXPECT_EQ(ErrorInfo(), "bad\n    while invoking\n\"test_error bad CODE\"");
    EXPECT_EQ(Var("errorCode"), "CODE");

    // errorInfo must keep the text of the previous error: "quiet" does not show up in it, because
    // this flag keeps the call from adding to the trace.
    EXPECT_EQ(ObjInvoke({"test_error", "quiet"}, KEL_INVOKE_NO_TRACEBACK), KEL_ERROR);
    EXPECT_EQ(ErrorInfo(), "bad\n    while invoking\n\"test_error bad CODE\"");

    /* An error already on its way up gets "invoked from within"; the words are joined by
     * blanks as they are. */
    EXPECT_EQ(ObjInvoke({"test_eval", "test_error inner"}, 0), KEL_ERROR);
    EXPECT_EQ(ErrorInfo(), "inner\n    while executing\n\"test_error inner\"\n"
                           "    invoked from within\n\"test_eval test_error inner\"");
}

TEST_F(Invoke, LongInvocationsAreCutAt100Characters)
{
    // The prefix has 21 characters and "test_error " has 11, which leaves 100 - 21 - 11 = 68 for
    // the argument. The closing quote is not part of the 100.
    const std::string prefix = "\n    while invoking\n\"";
    /* Exactly 100 characters of text, prefix included: shown whole. */
    std::string exact(100 - prefix.size() - 11, 'e');
    ASSERT_EQ(ObjInvoke({"test_error", exact}, 0), KEL_ERROR);
    EXPECT_EQ(ErrorInfo(), exact + prefix + "test_error " + exact + "\"");

    // The two bytes form one UTF-8 character, the 101st of the text, so the cut falls just before
    // it and none of its bytes is shown. The message at the head of errorInfo stays whole; the cut
    // applies to the quoted command.
    std::string longer = exact + "\xc3\xa9" + "tail";
    ASSERT_EQ(ObjInvoke({"test_error", longer}, 0), KEL_ERROR);
    EXPECT_EQ(ErrorInfo(), longer + prefix + "test_error " + exact + "...\"");

    /* The cut counts characters, not bytes. */
    std::string wide;
    // 80 characters take 160 bytes. 68 of them fit after the prefix and the command name, so a cut
    // by bytes would show far fewer.
    for (int i = 0; i < 80; i++) {
        wide += "\xc3\xa9";
    }
    ASSERT_EQ(ObjInvoke({"test_error", wide}, 0), KEL_ERROR);
    std::string expected = prefix + "test_error ";
    for (size_t i = 0; i < 100 - prefix.size() - 11; i++) {
        expected += "\xc3\xa9";
    }
    EXPECT_EQ(ErrorInfo(), wide + expected + "...\"");
}

TEST_F(Invoke, StringWordsAndTheStringResult)
{
    const char *argv[] = {"test_echo", "one", "two", NULL};
    ASSERT_EQ(KelInvoke(interp, 3, argv, 0), KEL_OK);
    EXPECT_STREQ(interp->result, "one two");
    std::vector<const char *> many(30, "w");
    ASSERT_EQ(KelInvoke(interp, 30, many.data(), KEL_INVOKE_NO_UNKNOWN), KEL_ERROR);
    EXPECT_STREQ(interp->result, "invalid command name \"w\"");
}

TEST_F(Invoke, GlobalFormsRunAtGlobalLevel)
{
    Kel_CallFrame frame;
    // The last argument makes this a procedure frame, where a plain variable name would be local.
    // The values can reach the global level only if the global forms step out of this frame.
    ASSERT_EQ(Kel_PushCallFrame(interp, &frame, Kel_GetGlobalNamespace(interp), 1), KEL_OK);
    CallFrame *framePtr = iPtr->varFramePtr;
    Kel_Obj *words[] = {Kel_NewStringObj("test_set", -1), Kel_NewStringObj("g1", -1),
                        Kel_NewStringObj("1", -1)};
    for (Kel_Obj *w : words) {
        Kel_IncrRefCount(w);
    }
    ASSERT_EQ(KelObjInvokeGlobal(interp, 3, words, 0), KEL_OK);
    for (Kel_Obj *w : words) {
        Kel_DecrRefCount(w);
    }
    const char *argv[] = {"test_set", "g2", "2", NULL};
    ASSERT_EQ(KelGlobalInvoke(interp, 3, argv, 0), KEL_OK);
    // Both global forms must put the caller's frame back before they return.
    EXPECT_EQ(iPtr->varFramePtr, framePtr);
    // The two strings are concatenated, so "12" stands for 1 in g1 and 2 in g2.
    EXPECT_EQ(Var("g1") + Var("g2"), "12");
    Kel_PopCallFrame(interp);
}

// Gives the integer 1 whatever the arguments are. The test evaluates no expression and compares
// just the address of this function.
int ReturnArgCount(ClientData, Kel_Interp *interp, Kel_Value *, Kel_Value *resultPtr)
{
    (void)interp;
    resultPtr->type = KEL_INT;
    resultPtr->intValue = 1;
    return KEL_OK;
}

TEST_F(EvalTest, MathFunctionRegistration)
{
    Kel_ValueType types[] = {KEL_INT, KEL_DOUBLE, KEL_EITHER, KEL_INT, KEL_INT, KEL_INT, KEL_INT};
    int epoch = iPtr->compileEpoch;
    Kel_CreateMathFunc(interp, "myfunc", 2, types, ReturnArgCount, (ClientData) "cd");
    EXPECT_EQ(iPtr->compileEpoch, epoch);
    Kel_HashEntry *hPtr = Kel_FindHashEntry(&iPtr->mathFuncTable, "myfunc");
    ASSERT_NE(hPtr, (Kel_HashEntry *)NULL);
    // Later registrations under the same name update this record in place, so the pointer stays
    // usable for all the checks below.
    MathFunc *funcPtr = (MathFunc *)Kel_GetHashValue(hPtr);
    EXPECT_EQ(funcPtr->builtinFuncIndex, -1);
    EXPECT_EQ(funcPtr->numArgs, 2);
    EXPECT_EQ(funcPtr->argTypes[0], KEL_INT);
    EXPECT_EQ(funcPtr->argTypes[1], KEL_DOUBLE);
    EXPECT_EQ(funcPtr->proc, ReturnArgCount);
    EXPECT_EQ(funcPtr->clientData, (ClientData) "cd");

    /* Same count: compiled calls stay valid. Another count: they do not. */
    Kel_CreateMathFunc(interp, "myfunc", 2, types + 1, ReturnArgCount, NULL);
    // types + 1 starts at the second entry, so the argument types change to KEL_DOUBLE and
    // KEL_EITHER while the count stays 2.
    EXPECT_EQ(iPtr->compileEpoch, epoch);
    EXPECT_EQ(funcPtr->argTypes[0], KEL_DOUBLE);
    // Seven arguments are asked for and five are kept. The count goes from 2 to 5, which moves the
    // epoch.
    Kel_CreateMathFunc(interp, "myfunc", 7, types, ReturnArgCount, NULL);
    EXPECT_EQ(iPtr->compileEpoch, epoch + 1);
    EXPECT_EQ(funcPtr->numArgs, 5);

    /* Replacing a built-in function always does. */
    funcPtr->builtinFuncIndex = 3;
    // The count matches the stored 5, so the built-in index set by hand is the one reason left for
    // the epoch to move. Registration then sets the index back to -1.
    Kel_CreateMathFunc(interp, "myfunc", 5, types, ReturnArgCount, NULL);
    EXPECT_EQ(iPtr->compileEpoch, epoch + 2);
    EXPECT_EQ(funcPtr->builtinFuncIndex, -1);
}

} // namespace
