/* Tests of asynchronous handlers: marking and running in creation order, marks made while
 * handlers run, the code they pass on, deletion, and marking from a real signal handler and
 * from another thread, with the wake-up that ends the owner's wait for events. */
#include <gtest/gtest.h>

#include "kelInt.h"
#include "kelTestCommands.h"

#include <atomic>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the handlers did, in order. The owner thread of the wake-up test also writes here, so that
// test joins the thread before it reads them.
std::vector<std::string> runs;
std::vector<int> codesSeen;
// The handler that NoteAndMarkOther marks on its next run; NULL when it should mark none.
Kel_AsyncHandler markFromHandler;

// Hands back the code it was given, so an unchanged result from Kel_AsyncInvoke shows that the
// code went through the handlers.
int Note(ClientData clientData, Kel_Interp *, int code)
{
    runs.push_back((const char *)clientData);
    codesSeen.push_back(code);
    return code;
}

// Clears markFromHandler after using it, so the mark is made once. Without that, a handler marking
// itself would be marked again on every run and the invocation would not end.
int NoteAndMarkOther(ClientData clientData, Kel_Interp *interp, int code)
{
    Note(clientData, interp, code);
    if (markFromHandler != NULL) {
        Kel_AsyncMark(markFromHandler);
        markFromHandler = NULL;
    }
    return code;
}

// Ignores the incoming code and replaces it with an error. It writes to the interpreter's result,
// so tests mark it only where a script is being evaluated.
int FailWithMessage(ClientData, Kel_Interp *interp, int)
{
    runs.push_back("fail");
    Kel_ResetResult(interp);
    Kel_AppendResult(interp, "interrupted", (char *)NULL);
    return KEL_ERROR;
}

class Async : public ::testing::Test {
  protected:
    void SetUp() override
    {
        runs.clear();
        codesSeen.clear();
        markFromHandler = NULL;
    }
    // Deletes what Make recorded. A handler created directly with Kel_AsyncCreate is not in the
    // list, and its test has to delete it.
    void TearDown() override
    {
        for (Kel_AsyncHandler h : handlers) {
            Kel_AsyncDelete(h);
        }
        /* Nothing stays marked for the next test. */
        Kel_AsyncInvoke(NULL, KEL_OK);
    }
    // The name is passed on as a bare pointer that Note reads later, so it must outlive the
    // handler; the tests use string literals.
    Kel_AsyncHandler Make(Kel_AsyncProc *proc, const char *name)
    {
        Kel_AsyncHandler h = Kel_AsyncCreate(proc, (ClientData)name);
        handlers.push_back(h);
        return h;
    }
    std::vector<Kel_AsyncHandler> handlers;
};

TEST_F(Async, MarkedHandlersRunInCreationOrder)
{
    Kel_AsyncHandler a = Make(Note, "a");
    Kel_AsyncHandler b = Make(Note, "b");
    Make(Note, "c");
    EXPECT_EQ(Kel_AsyncReady(), 0);
    // With nothing marked no handler runs, and even a code that is no standard result, 7, comes
    // back as it went in.
    EXPECT_EQ(Kel_AsyncInvoke(NULL, 7), 7);
    EXPECT_TRUE(runs.empty());

    // Marked in the reverse of creation order, so that the expected "a", "b" cannot come from the
    // order of the marks.
    Kel_AsyncMark(b);
    Kel_AsyncMark(a);
    EXPECT_EQ(Kel_AsyncReady(), 1);
    Kel_Interp *interp = Kel_CreateInterp();
    // The 3 goes to a, whose return value goes on to b, whose return value is the result; hence 3
    // is seen twice and returned.
    EXPECT_EQ(Kel_AsyncInvoke(interp, 3), 3);
    EXPECT_EQ(runs, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(codesSeen, (std::vector<int>{3, 3}));
    EXPECT_EQ(Kel_AsyncReady(), 0);
    Kel_DeleteInterp(interp);
}

TEST_F(Async, WithoutAnInterpreterHandlersGetCodeZero)
{
    Kel_AsyncHandler a = Make(Note, "a");
    Kel_AsyncMark(a);
    // The KEL_ERROR passed in is dropped when there is no interpreter: Note gets 0 and returns it,
    // which is the result checked here.
    EXPECT_EQ(Kel_AsyncInvoke(NULL, KEL_ERROR), KEL_OK);
    EXPECT_EQ(codesSeen, std::vector<int>{0});
}

TEST_F(Async, AMarkMadeWhileHandlersRunIsServedAtOnce)
{
    Kel_AsyncHandler first = Make(Note, "first");
    Kel_AsyncHandler marker = Make(NoteAndMarkOther, "marker");
    markFromHandler = first; /* earlier in the list than the handler that marks it */
    // One handler is marked at the start. The other gets its mark during the run and stands
    // earlier in the list, so a single pass from front to back would miss it.
    Kel_AsyncMark(marker);
    Kel_AsyncInvoke(NULL, KEL_OK);
    EXPECT_EQ(runs, (std::vector<std::string>{"marker", "first"}));
    EXPECT_EQ(Kel_AsyncReady(), 0);

    /* A handler that marks itself runs once more. */
    runs.clear();
    markFromHandler = marker;
    Kel_AsyncMark(marker);
    Kel_AsyncInvoke(NULL, KEL_OK);
    EXPECT_EQ(runs, (std::vector<std::string>{"marker", "marker"}));
}

TEST_F(Async, DeletedHandlersAreGoneAndTheListStaysWhole)
{
    // a and c bypass Make because the test deletes them itself; recorded in the fixture, they
    // would be deleted a second time in TearDown.
    Kel_AsyncHandler a = Kel_AsyncCreate(Note, (ClientData) "a");
    Kel_AsyncHandler b = Make(Note, "b");
    Kel_AsyncHandler c = Kel_AsyncCreate(Note, (ClientData) "c");
    Kel_AsyncDelete(c); /* the last one */
    // Created after the last handler was removed, so it has to be linked behind b. Were the end of
    // the list still c, d would be lost and not run below.
    Kel_AsyncHandler d = Make(Note, "d");
    Kel_AsyncDelete(a); /* the first one */
    Kel_AsyncMark(d);
    Kel_AsyncMark(b);
    Kel_AsyncInvoke(NULL, KEL_OK);
    EXPECT_EQ(runs, (std::vector<std::string>{"b", "d"}));
}

TEST_F(Async, ReadyHandlersRunBetweenCommands)
{
    Kel_Interp *interp = Kel_CreateInterp();
    kel_test::RegisterCommands(interp);
    Kel_AsyncHandler h = Make(FailWithMessage, "fail");
    Kel_AsyncMark(h);
    // The handler's error ends the script, and its message stands as the result in place of any
    // echoed text.
    EXPECT_EQ(Kel_EvalEx(interp, "test_echo a; test_echo b", -1, 0), KEL_ERROR);
    EXPECT_STREQ(Kel_GetString(Kel_GetObjResult(interp)), "interrupted");
    EXPECT_EQ(runs, std::vector<std::string>{"fail"});

    /* A script value that invokes nothing still serves them. */
    Kel_AsyncMark(h);
    Kel_Obj *empty = Kel_NewObj();
    Kel_IncrRefCount(empty);
    EXPECT_EQ(Kel_EvalObjEx(interp, empty, 0), KEL_ERROR);
    Kel_DecrRefCount(empty);
    EXPECT_EQ(runs.size(), 2u);
    Kel_DeleteInterp(interp);
}

// Atomic because OnSignal reads the target and counts while interrupting other code, and because
// the target may belong to another thread.
std::atomic<Kel_AsyncHandler> signalHandlerTarget{nullptr};
std::atomic<int> signalsTaken{0};

void OnSignal(int)
{
    Kel_AsyncMark(signalHandlerTarget.load());
    signalsTaken++;
}

// Installs OnSignal for SIGUSR1 and puts the former action back on destruction, also when an
// ASSERT leaves the test early. It has to exist before the signal is raised, since the default
// action ends the process.
class SignalAction {
  public:
    SignalAction()
    {
        struct sigaction action = {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR1, &action, &old_);
    }
    ~SignalAction() { sigaction(SIGUSR1, &old_, NULL); }
    SignalAction(const SignalAction &) = delete;
    SignalAction &operator=(const SignalAction &) = delete;

  private:
    struct sigaction old_;
};

TEST_F(Async, MarkedFromASignalHandler)
{
    SignalAction action;
    signalHandlerTarget = Make(Note, "signalled");
    signalsTaken = 0;
    // raise returns after the handler has run in this same thread, so the count and the mark can
    // be checked without waiting.
    ASSERT_EQ(raise(SIGUSR1), 0);
    EXPECT_EQ(signalsTaken.load(), 1);
    EXPECT_EQ(Kel_AsyncReady(), 1);

    Kel_Interp *interp = Kel_CreateInterp();
    kel_test::RegisterCommands(interp);
    EXPECT_EQ(Kel_EvalEx(interp, "test_echo x", -1, 0), KEL_OK);
    EXPECT_EQ(runs, std::vector<std::string>{"signalled"});
    Kel_DeleteInterp(interp);
}

TEST_F(Async, AMarkFromASignalHandlerWakesTheOwnerWaitingForEvents)
{
    SignalAction action;
    std::atomic<Kel_AsyncHandler> owned{nullptr};
    std::atomic<int> served{-1};
    std::thread owner([&] {
        KelInitSubsystems(); /* gives the thread its notifier */
        // Created on this thread, which makes the thread its owner. It is deleted here too, before
        // the thread is finalised, and so is kept out of the fixture's list.
        Kel_AsyncHandler h = Kel_AsyncCreate(Note, (ClientData) "woken");
        // Publishing the handler releases the main thread's loop. The signal may then come before
        // or during the wait, and the mark must end the wait in both cases.
        owned = h;
        /* Waits for any event: only the wake-up of the mark can end it. */
        served = Kel_DoOneEvent(0);
        Kel_AsyncDelete(h);
        Kel_FinalizeThread();
    });
    while (owned.load() == nullptr) {
        std::this_thread::yield();
    }
    // Must be set before the signal is raised, because OnSignal marks whatever handler it finds
    // here.
    signalHandlerTarget = owned.load();
    // raise signals the calling thread, so the mark is made on the main thread while the handler
    // belongs to the other one.
    ASSERT_EQ(raise(SIGUSR1), 0);
    owner.join();
    EXPECT_EQ(served.load(), 1);
    EXPECT_EQ(runs, std::vector<std::string>{"woken"});
}

TEST_F(Async, MarkedFromAnotherThread)
{
    Kel_AsyncHandler h = Make(Note, "remote");
    std::thread other([h] { Kel_AsyncMark(h); });
    // Joining first makes sure the mark has been made before it is looked for.
    other.join();
    EXPECT_EQ(Kel_AsyncReady(), 1);
    /* The event loop serves them too. */
    EXPECT_EQ(Kel_DoOneEvent(KEL_DONT_WAIT), 1);
    EXPECT_EQ(runs, std::vector<std::string>{"remote"});
    EXPECT_EQ(Kel_AsyncReady(), 0);
}

} // namespace
