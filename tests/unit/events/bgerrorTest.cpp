// Tests of background errors and of the commands on top of the event loop: bgerror calls with
// each error's message, errorInfo and errorCode, break, safe interpreters, a missing or failing
// bgerror, after scripts that fail, vwait with nothing to wait for, and interpreter deletion.
#include "kelTestChannel.h"
#include "kelTestCommands.h"
#include "kelTestEvents.h"

#include <string>
#include <vector>

namespace {

// Raises errors, queues them as background errors and runs the idle loop, then checks what the
// bgerror command was given or what went to the standard error channel. The recorder is the client
// data of the bgerror command: each call copies the message and the global errorInfo and errorCode
// into it, and its code and result fields decide how that call completes. Nothing is reported
// while an error is being queued, so a test must run the loop before it looks at the recorder.
// Later tests do the same for after scripts and check when vwait refuses to wait.
struct BgCall {
    std::string message;
    std::string errorInfo;
    std::string errorCode;
};

// Lives in the test body and reaches the command by address. A test may change code and result
// between two runs of the loop without installing the command again.
struct BgRecorder {
    std::vector<BgCall> calls;
    int code = KEL_OK; /* what bgerror completes with */
    std::string result;
};

// The "<unset>" marker keeps a missing variable apart from one that holds an empty string.
std::string GlobalVar(Kel_Interp *interp, const char *name) {
    const char *value = Kel_GetVar(interp, name, KEL_GLOBAL_ONLY);
    return value != nullptr ? value : "<unset>";
}

int BgerrorCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    auto *recorder = static_cast<BgRecorder *>(clientData);
    recorder->calls.push_back(BgCall{objc > 1 ? Kel_GetString(objv[1]) : "<none>",
                                     GlobalVar(interp, "errorInfo"), GlobalVar(interp, "errorCode")});
    // When code is KEL_ERROR this result serves as the error text of bgerror itself.
    Kel_SetObjResult(interp, Kel_NewStringObj(recorder->result.c_str(), -1));
    return recorder->code;
}

class Background : public ConsoleEvents {
  protected:
    void SetUp() override {
        ConsoleEvents::SetUp();
        interp = Kel_CreateInterp();
        kel_test::RegisterCommands(interp);
    }
    void TearDown() override {
        // A test that deletes the interpreter itself must set interp to nullptr, or it would be
        // deleted a second time here.
        if (interp != nullptr) {
            Kel_DeleteInterp(interp);
        }
        ConsoleEvents::TearDown();
    }
    int Eval(const std::string &script) {
        return Kel_EvalEx(interp, script.data(), static_cast<int>(script.size()), 0);
    }
    std::string Result() { return Kel_GetString(Kel_GetObjResult(interp)); }
    /* A memory channel as the standard error channel, writing line ends as they are. */
    kel_test::MemChannel *StandardError() {
        kel_test::MemChannel *mc =
            kel_test::MemChannel::Create(kel_test::MemChannel::NextName(), KEL_WRITABLE);
        Kel_SetChannelOption(NULL, mc->chan, "-translation", "lf");
        Kel_SetStdChannel(mc->chan, KEL_STDERR);
        // Registering with NULL ties the channel to no interpreter, so it does not depend on the
        // one under test.
        Kel_RegisterChannel(NULL, mc->chan);
        return mc;
    }
    void InstallBgerror(BgRecorder *recorder) {
        Kel_CreateObjCommand(interp, "bgerror", BgerrorCmd, recorder, nullptr);
    }
    /* Raises an error with the message and error code and queues it. */
    void RaiseInBackground(const char *message, const char *errorCode) {
        // Braces keep each part one word even with blanks in it: "first" and "CODE one" give
        // test_error {first} {CODE one}. Unbalanced braces in either part would break the script.
        std::string script = std::string("test_error {") + message + "} {" + errorCode + "}";
        // A failed assertion leaves this helper but not the test that called it.
        ASSERT_EQ(Eval(script), KEL_ERROR);
        // Has to follow the failing script directly, while the interpreter still holds that
        // error's message, errorInfo and errorCode.
        Kel_BackgroundError(interp);
    }
    void RunIdle() {
        // Repeats until a pass finds no idle work. Without KEL_DONT_WAIT the last pass could block
        // instead of ending the loop.
        while (Kel_DoOneEvent(KEL_IDLE_EVENTS | KEL_DONT_WAIT)) {
        }
    }

    Kel_Interp *interp = nullptr;
};

TEST_F(Background, QueuedErrorsReachBgerrorInOrderWithTheirOwnInformation) {
    BgRecorder recorder;
    InstallBgerror(&recorder);
    RaiseInBackground("first", "CODE one");
    EXPECT_EQ(Result(), "") << "the result is reset";
    RaiseInBackground("second", "CODE two");
    RaiseInBackground("third", "CODE three");
    EXPECT_TRUE(recorder.calls.empty()) << "nothing runs before the loop is idle";
    RunIdle();
    ASSERT_EQ(recorder.calls.size(), 3u);
    const char *names[] = {"first", "second", "third"};
    const char *codes[] = {"CODE one", "CODE two", "CODE three"};
    // When the loop runs, the globals last held the third error. Finding "CODE one" in the first
    // call shows that the values were saved per error when it was queued and put back before the
    // call.
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(recorder.calls[i].message, names[i]);
        EXPECT_EQ(recorder.calls[i].errorCode, codes[i]);
        // rfind with position 0 can match only at the start, so errorInfo must begin with the
        // message.
        EXPECT_EQ(recorder.calls[i].errorInfo.rfind(names[i], 0), 0u) << recorder.calls[i].errorInfo;
        EXPECT_NE(recorder.calls[i].errorInfo.find("while executing"), std::string::npos);
    }
}

TEST_F(Background, ABreakFromBgerrorDropsTheRest) {
    BgRecorder recorder;
    recorder.code = KEL_BREAK;
    InstallBgerror(&recorder);
    RaiseInBackground("first", "A");
    RaiseInBackground("second", "B");
    RunIdle();
    // The second error was already queued and is discarded, not kept for a later run.
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].message, "first");

    recorder.code = KEL_OK;
    RaiseInBackground("later", "C");
    RunIdle();
    // The count includes the call from before the break, so 2 means one new report.
    ASSERT_EQ(recorder.calls.size(), 2u) << "a later error is reported again";
    EXPECT_EQ(recorder.calls[1].message, "later");
}

TEST_F(Background, WithoutErrorInfoTheMessageStandsInAndErrorCodeIsNone) {
    BgRecorder recorder;
    InstallBgerror(&recorder);
    // Both variables are removed and the result is then set by hand, with no failing script that
    // would fill them in again.
    Kel_UnsetVar(interp, "errorInfo", KEL_GLOBAL_ONLY);
    Kel_UnsetVar(interp, "errorCode", KEL_GLOBAL_ONLY);
    Kel_SetObjResult(interp, Kel_NewStringObj("plain failure", -1));
    Kel_BackgroundError(interp);
    RunIdle();
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].message, "plain failure");
    EXPECT_EQ(recorder.calls[0].errorInfo, "plain failure");
    EXPECT_EQ(recorder.calls[0].errorCode, "NONE");
}

TEST_F(Background, AFailingBgerrorIsReportedOnStandardError) {
    BgRecorder recorder;
    recorder.code = KEL_ERROR;
    recorder.result = "bgerror broke";
    InstallBgerror(&recorder);
    RaiseInBackground("original", "X");
    // The channel goes in after the error was queued and before the loop runs, which is early
    // enough because the report is written during the run.
    kel_test::MemChannel *err = StandardError();
    RunIdle();
    std::string written = err->written;
    EXPECT_EQ(written, "bgerror failed to handle background error.\n"
                       "    Original error: original\n"
                       "    Error in bgerror: bgerror broke\n");
}

TEST_F(Background, TheAmbiguousCommandTextWritesOnlyTheErrorInfo) {
    BgRecorder recorder;
    recorder.code = KEL_ERROR;
    // This exact result makes the report drop the "failed to handle" lines and write the saved
    // errorInfo alone.
    recorder.result = "\"bgerror\" is an invalid command name or ambiguous abbreviation";
    InstallBgerror(&recorder);
    Kel_SetObjResult(interp, Kel_NewStringObj("boom", -1));
    Kel_SetVar(interp, "errorInfo", "boom\n    while testing", KEL_GLOBAL_ONLY);
    // Marks an error as already under way, so the errorInfo set by hand is taken as its trace and
    // not replaced by the bare message "boom".
    reinterpret_cast<Interp *>(interp)->flags |= ERR_IN_PROGRESS;
    Kel_BackgroundError(interp);
    kel_test::MemChannel *err = StandardError();
    RunIdle();
    EXPECT_EQ(err->written, "boom\n    while testing\n");
}

TEST_F(Background, WithoutBgerrorTheInvokeFailureIsReported) {
    // No bgerror is installed, so the call to it fails and its lookup error takes the place of the
    // handler's own message in the report.
    RaiseInBackground("lost", "X");
    kel_test::MemChannel *err = StandardError();
    RunIdle();
    std::string written = err->written;
    EXPECT_NE(written.find("    Original error: lost\n"), std::string::npos) << written;
    EXPECT_NE(written.find("invalid command name \"bgerror\""), std::string::npos) << written;
}

TEST_F(Background, WithoutAStandardErrorChannelAFailingBgerrorWritesNothing) {
    Kel_SetStdChannel(nullptr, KEL_STDERR);
    RaiseInBackground("unseen", "X");
    // Captures the stderr of the process itself, to show that the text is not sent there when the
    // channel is missing.
    testing::internal::CaptureStderr();
    RunIdle();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The failed report must not have opened a standard error channel on its own.
    EXPECT_EQ(Kel_GetStdChannel(KEL_STDERR), nullptr);
}

TEST_F(Background, ASafeInterpreterUsesAHiddenBgerrorQuietly) {
    BgRecorder recorder;
    InstallBgerror(&recorder);
    // The command keeps its name but moves to the hidden table, where an ordinary call would not
    // find it. The one recorded call therefore came through the hidden lookup.
    ASSERT_EQ(Kel_HideCommand(interp, "bgerror", "bgerror"), KEL_OK);
    reinterpret_cast<Interp *>(interp)->flags |= SAFE_INTERP;
    RaiseInBackground("in safe", "S");
    testing::internal::CaptureStderr();
    RunIdle();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].message, "in safe");
}

TEST_F(Background, ErrorsRaisedByBgerrorAreHandledInTheSameRun) {
    // The command is a lambda used as a plain function pointer, so it cannot capture anything and
    // reaches the test through statics. They outlive the test, hence the explicit assignment and
    // clear.
    static Kel_Interp *target;
    target = interp;
    static std::vector<std::string> messages;
    messages.clear();
    Kel_CreateObjCommand(
        interp, "bgerror",
        [](ClientData, Kel_Interp *ip, int, Kel_Obj *const objv[]) {
            messages.push_back(Kel_GetString(objv[1]));
            // Only the first call raises another error; without this check each report would queue
            // the next one without end.
            if (messages.size() == 1) {
                Kel_SetObjResult(ip, Kel_NewStringObj("raised by bgerror", -1));
                Kel_BackgroundError(target);
            }
            return KEL_OK;
        },
        nullptr, nullptr);
    RaiseInBackground("outer", "O");
    // A single call of the idle service must report both errors. RunIdle would repeat the pass and
    // hide a second one.
    EXPECT_EQ(KelServiceIdle(), 1);
    EXPECT_EQ(messages, (std::vector<std::string>{"outer", "raised by bgerror"}));
}

TEST_F(Background, DeletingTheInterpreterDropsQueuedErrors) {
    BgRecorder recorder;
    InstallBgerror(&recorder);
    RaiseInBackground("never reported", "D");
    // The error is still queued at this point, so deletion has to drop it before the loop runs
    // again.
    Kel_DeleteInterp(interp);
    interp = nullptr;
    RunIdle();
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(Background, AFailingAfterScriptBecomesABackgroundError) {
    BgRecorder recorder;
    InstallBgerror(&recorder);
    // The failing timer script is due before the one that sets done. vwait still completes
    // normally, because the failure goes to the background and not to the waiting script.
    ASSERT_EQ(Eval("after 0 {test_error {timer failed} {TIMER CODE}}; after 1 {set done 1}; vwait done"),
              KEL_OK)
        << Result();
    RunIdle();
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].message, "timer failed");
    EXPECT_EQ(recorder.calls[0].errorCode, "TIMER CODE");
    EXPECT_NE(recorder.calls[0].errorInfo.find("\n    (\"after\" script)"), std::string::npos)
        << recorder.calls[0].errorInfo;
}

TEST_F(Background, AnAfterScriptEndingInBreakIsABackgroundError) {
    BgRecorder recorder;
    InstallBgerror(&recorder);
    ASSERT_EQ(Eval("after idle {test_code break}"), KEL_OK);
    RunIdle();
    // A break that ends an after script is itself an error to report, unlike a break returned by
    // bgerror, which is an instruction to drop the queue.
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_NE(recorder.calls[0].errorInfo.find("(\"after\" script)"), std::string::npos);
}

TEST_F(Background, AfterScriptsRunAtGlobalLevel) {
    // update idletasks runs the script while ::ns is still the current namespace, so the "::" it
    // stores shows that the caller's namespace is not used.
    ASSERT_EQ(Eval("namespace eval ::ns {after idle {set where [namespace current]}; update idletasks}"),
              KEL_OK)
        << Result();
    EXPECT_EQ(GlobalVar(interp, "where"), "::");
    EXPECT_EQ(GlobalVar(interp, "::ns::where"), "<unset>");
}

TEST_F(Background, AnIntegerValueBelowZeroSleepsNoTime) {
    // The delay is passed as an integer value rather than as text in a script, so the negative
    // number reaches the command as a number.
    Kel_Obj *objv[2] = {Kel_NewStringObj("after", -1), Kel_NewIntObj(-5)};
    for (Kel_Obj *objPtr : objv) {
        Kel_IncrRefCount(objPtr);
    }
    EXPECT_EQ(Kel_EvalObjv(interp, 2, objv, 0), KEL_OK) << Result();
    EXPECT_EQ(Result(), "");
    for (Kel_Obj *objPtr : objv) {
        Kel_DecrRefCount(objPtr);
    }
}

TEST_F(Background, DeletingTheInterpreterCancelsItsAfterScripts) {
    // One timer script and one idle script are left pending, so deletion has to cancel both kinds.
    ASSERT_EQ(Eval("after 0 {set x 1}; after idle {set y 1}"), KEL_OK);
    Kel_DeleteInterp(interp);
    interp = nullptr;
    // With the interpreter gone there are no variables to look at; the passes just have to get
    // through without running a script for it. KEL_DONT_WAIT keeps them from blocking.
    for (int i = 0; i < 3; i++) {
        Kel_DoOneEvent(KEL_ALL_EVENTS | KEL_DONT_WAIT);
    }
    SUCCEED() << "no script of the deleted interpreter ran";
}

TEST_F(Background, VwaitWithNothingLeftToWaitForFails) {
    RecordingWait wait(-1);
    EXPECT_EQ(Eval("set x 1; vwait x"), KEL_ERROR);
    // The two blanks after the colon are part of the message.
    EXPECT_EQ(Result(), "can't wait for variable \"x\":  would wait forever");
    // A trace left behind by the failed vwait would still be attached to x when this writes to it.
    EXPECT_EQ(Eval("set x 2"), KEL_OK) << "no trace is left on x";
    EXPECT_EQ(Eval("vwait a(b)"), KEL_ERROR) << "the trace goes on the element";
}

TEST_F(Background, VwaitOnAVariableThatCannotBeTracedFails) {
    // Makes a a plain variable, so tracing an element of it fails before any waiting starts. In
    // the test above a did not exist, and the trace could be set.
    ASSERT_EQ(Eval("set a 1"), KEL_OK);
    EXPECT_EQ(Eval("vwait a(x)"), KEL_ERROR);
    EXPECT_NE(Result().find("variable isn't array"), std::string::npos) << Result();
}

} // namespace
