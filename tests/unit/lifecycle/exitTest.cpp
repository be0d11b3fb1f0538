// Tests of the library's life cycle: process and thread exit handlers and their order,
// deletion, finalisation run twice, start-up again after it, KelInExit and Kel_Exit.
#include "kelInt.h"
#include "kelTestPanic.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Exit handlers append their data string to one shared list, and the tests compare that list with
// the expected order once Kel_Finalize or Kel_FinalizeThread has run. The fixture starts the
// library before each test and finalises it afterwards, so a test that finalises by itself relies
// on a repeated call doing nothing. The list has no lock: threads that add to it are joined before
// it is read. Handlers are plain functions and cannot capture locals, so other observations pass
// through static variables.
std::vector<std::string> &Calls() {
    static std::vector<std::string> calls;
    return calls;
}

// The data must be a terminated string; its text is copied into the list at the time of the call.
void Record(ClientData data) { Calls().push_back(static_cast<const char *>(data)); }

class Lifecycle : public testing::Test {
  protected:
    void SetUp() override {
        // Clearing comes first, so that entries from the test before, including those of its
        // TearDown, do not count.
        Calls().clear();
        KelInitSubsystems();
    }
    void TearDown() override { Kel_Finalize(); }
};

TEST_F(Lifecycle, ProcessHandlersRunLastRegisteredFirst) {
    Kel_CreateExitHandler(Record, const_cast<char *>("A"));
    Kel_CreateExitHandler(Record, const_cast<char *>("B"));
    Kel_Finalize();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"B", "A"}));
}

TEST_F(Lifecycle, EqualRegistrationsAreDeletedOneAtATime) {
    char *a = const_cast<char *>("A");
    Kel_CreateExitHandler(Record, a);
    Kel_CreateExitHandler(Record, const_cast<char *>("B"));
    Kel_CreateExitHandler(Record, a);
    // From A, B, A the newest A must go, which leaves B, A in running order. Removing the oldest
    // instead would give A, B.
    Kel_DeleteExitHandler(Record, a);
    // A deletion needs both the procedure and the data to match. This call differs in the data and
    // the next one in the procedure, so neither removes anything.
    Kel_DeleteExitHandler(Record, const_cast<char *>("no such data"));
    Kel_DeleteExitHandler([](ClientData) {}, a);
    Kel_Finalize();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"B", "A"}));
}

TEST_F(Lifecycle, HandlersMayRegisterFurtherHandlersWhileFinalizing) {
    Kel_CreateExitHandler(
        [](ClientData) {
            Calls().push_back("outer");
            // The new handler is added while the list is being worked through, and the same
            // finalisation must still reach it.
            Kel_CreateExitHandler(Record, const_cast<char *>("inner"));
        },
        nullptr);
    Kel_Finalize();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"outer", "inner"}));
}

TEST_F(Lifecycle, SecondFinalizeDoesNothingUntilInitialisedAgain) {
    Kel_Finalize();
    // The library is already finalised, so this handler waits: the next Kel_Finalize skips it, and
    // it runs only in the one after KelInitSubsystems.
    Kel_CreateExitHandler(Record, const_cast<char *>("late"));
    Kel_Finalize();
    EXPECT_TRUE(Calls().empty());
    KelInitSubsystems();
    char *block = Kel_Alloc(100);
    EXPECT_TRUE(KelpIsAllocated(block));
    Kel_Finalize();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"late"}));
    EXPECT_FALSE(KelpIsAllocated(block)) << "finalisation returned the allocator's memory";
#if defined(KEL_SYSTEM_MALLOC)
    free(block); /* finalisation only forgets malloc blocks, so that leaks stay visible */
#endif
}

// The thread handler is registered first but runs last, so the order comes from the kind of
// handler and not from the time of registration.
TEST_F(Lifecycle, FinalizeRunsTheCallingThreadsHandlersAfterTheProcessHandlers) {
    Kel_CreateThreadExitHandler(Record, const_cast<char *>("thread"));
    Kel_CreateExitHandler(Record, const_cast<char *>("process"));
    Kel_Finalize();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"process", "thread"}));
}

TEST_F(Lifecycle, ThreadHandlersRunLastRegisteredFirstAndDeleteOneAtATime) {
    std::thread thread([] {
        char *a = const_cast<char *>("A");
        Kel_CreateThreadExitHandler(Record, a);
        Kel_CreateThreadExitHandler(Record, const_cast<char *>("B"));
        Kel_CreateThreadExitHandler(Record, a);
        Kel_DeleteThreadExitHandler(Record, a);
        Kel_DeleteThreadExitHandler(Record, const_cast<char *>("missing"));
        Kel_FinalizeThread();
        // The second call must find no handlers left; otherwise the list would hold more than B
        // and A.
        Kel_FinalizeThread();
    });
    thread.join();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"B", "A"}));
}

TEST_F(Lifecycle, FinalizeThreadWithoutItsBlockDoesNothing) {
    // The start value -1 is neither answer of KelInExit, so the 0 checked below must come from the
    // thread.
    int inExit = -1;
    std::thread thread([&] {
        Kel_FinalizeThread();
        inExit = KelInExit();
    });
    thread.join();
    EXPECT_EQ(inExit, 0);
}

// A field still at -1 after finalisation means that its handler did not run, as KelInExit is
// expected to give 0 or 1.
struct ExitStates {
    int duringProcessHandler = -1;
    int otherThreadDuringProcessHandler = -1;
    int duringThreadHandler = -1;
    std::string panicDuringFinalize;
};
// At file scope so that handlers without captures can write to it; tests that use it reset it
// first.
ExitStates states;

TEST_F(Lifecycle, InExitFollowsTheFinalisationSteps) {
    states = ExitStates();
    EXPECT_EQ(KelInExit(), 0);
    int otherBefore = -1;
    std::thread before([&] { otherBefore = KelInExit(); });
    before.join();
    EXPECT_EQ(otherBefore, 0);

    Kel_CreateThreadExitHandler([](ClientData) { states.duringThreadHandler = KelInExit(); }, nullptr);
    Kel_CreateExitHandler(
        [](ClientData) {
            states.duringProcessHandler = KelInExit();
            // The second thread starts and is joined inside the handler, so its answer is taken
            // while process handlers are still running.
            std::thread other([] { states.otherThreadDuringProcessHandler = KelInExit(); });
            other.join();
        },
        nullptr);
    Kel_Finalize();
    EXPECT_EQ(states.duringProcessHandler, 0) << "the thread's own flag is set only later";
    EXPECT_EQ(states.otherThreadDuringProcessHandler, 1) << "a thread without its block sees the process";
    EXPECT_EQ(states.duringThreadHandler, 1);
    EXPECT_EQ(KelInExit(), 0);
}

TEST_F(Lifecycle, StartUpDuringFinalisationPanics) {
    states = ExitStates();
    Kel_CreateExitHandler(
        [](ClientData) {
            PanicRecorder recorder;
            KelInitSubsystems();
            // The first message is copied into states, where the test can compare it once
            // finalisation is over.
            if (!PanicRecorder::Messages().empty()) {
                states.panicDuringFinalize = PanicRecorder::Messages()[0];
            }
        },
        nullptr);
    Kel_Finalize();
    EXPECT_EQ(states.panicDuringFinalize, "KelInitSubsystems called while finalizing");
}

// A widget holds its window from creation on; the handler that destroys the windows was made
// before the first record was preserved, so it runs after every later handler.
TEST_F(Lifecycle, ExitHandlersMayReleaseRecordsPreservedBeforeFinalisation) {
    states = ExitStates();
    static char record[8];
    static int freed = 0;
    // The initialiser of a static runs once per process, so a repeated run of the test needs this
    // reset.
    freed = 0;
    Kel_CreateExitHandler(
        [](ClientData data) {
            PanicRecorder recorder;
            // This release ends the hold taken before finalisation. The pair after it takes and
            // drops a new hold, which must neither panic nor free the record a second time, so
            // freed ends at 1.
            Kel_Release(data);
            Kel_Preserve(data);
            Kel_Release(data);
            if (!PanicRecorder::Messages().empty()) {
                states.panicDuringFinalize = PanicRecorder::Messages()[0];
            }
        },
        record);
    Kel_Preserve(record);
    Kel_EventuallyFree(record, [](char *) { ++freed; });
    Kel_CreateExitHandler(Record, const_cast<char *>("later"));
    Kel_Finalize();
    EXPECT_EQ(states.panicDuringFinalize, "");
    EXPECT_EQ(freed, 1) << "freed by its last release";
    EXPECT_EQ(Calls(), (std::vector<std::string>{"later"}));
}

TEST_F(Lifecycle, FinalizeRemovesThePanicProcedure) {
    PanicRecorder recorder;
    Kel_Finalize();
    // Checked while the recorder is still in scope, so the null pointer is the work of
    // Kel_Finalize and not of the recorder's end.
    EXPECT_EQ(panicProc, nullptr);
}

TEST_F(Lifecycle, StartUpFromManyThreadsAtOnce) {
    // Undoes the start-up made by SetUp, so that the eight threads compete to start the library.
    Kel_Finalize();
    std::vector<std::thread> threads;
    // The vector has its full size before the threads start and each thread writes only its own
    // element, so no lock is needed.
    std::vector<char *> blocks(8, nullptr);
    for (int t = 0; t < 8; t++) {
        threads.emplace_back([&blocks, t] {
            KelInitSubsystems();
            blocks[t] = Kel_Alloc(64);
            Kel_FinalizeThread();
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    for (char *block : blocks) {
        // The block must outlive Kel_FinalizeThread in the thread that allocated it, and it is
        // freed here by another thread.
        EXPECT_TRUE(KelpIsAllocated(block));
        Kel_Free(block);
    }
}

// Kel_Exit ends the process, so the statement runs in a child process, without the fixture and
// hence with its own KelInitSubsystems. The handlers write to standard error because that is the
// text EXPECT_EXIT matches.
TEST(LifecycleDeathTest, ExitRunsTheHandlersAndEndsTheProcessWithTheStatus) {
    EXPECT_EXIT(
        {
            KelInitSubsystems();
            Kel_CreateExitHandler([](ClientData) { fprintf(stderr, "first registered\n"); }, nullptr);
            Kel_CreateExitHandler([](ClientData) { fprintf(stderr, "second registered\n"); }, nullptr);
            Kel_Exit(3);
        },
        testing::ExitedWithCode(3), "second registered\nfirst registered\n");
}

} // namespace
