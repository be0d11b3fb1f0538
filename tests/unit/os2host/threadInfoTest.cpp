// Tests of the host's thread calls: ordinals in the information blocks, EMX thread start and
// its per-thread pointer, must-complete nesting, sleeping, and the process block.
#include <emxthread.h>
#include <os2.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {

// The thread calls are checked mostly through the information blocks of DosGetInfoBlocks, where
// either block can be asked for alone by passing null for the other. CurrentTid reads the calling
// thread's ordinal and checks that the two places holding it agree, so it has to run on the thread
// in question. StartData carries what a started thread saw back to the test, which reads it only
// after waiting on the event the thread posts. SignalHeld looks at the calling thread's signal
// mask, which the must-complete calls change.
TID CurrentTid() {
    PTIB tib = nullptr;
    EXPECT_EQ(DosGetInfoBlocks(&tib, nullptr), NO_ERROR);
    EXPECT_EQ(tib->tib_ordinal, tib->tib_ptib2->tib2_ultid);
    return tib->tib_ptib2->tib2_ultid;
}

TEST(ThreadInfo, FirstThreadIsOrdinalOneAndOthersDiffer) {
    // Holds only while the test body runs on the first thread of the process.
    EXPECT_EQ(CurrentTid(), 1u);
    EXPECT_EQ(_gettid(), 1);
    TID other = 0;
    std::thread thread([&] { other = CurrentTid(); });
    thread.join();
    EXPECT_GT(other, 1u);
    PTIB tib;
    DosGetInfoBlocks(&tib, nullptr);
    int here = 0;
    // The address of a local variable must lie within the reported stack: tib_pstack is its lowest
    // address, tib_pstacklimit the first address past its end.
    EXPECT_LE(tib->tib_pstack, static_cast<void *>(&here));
    EXPECT_GT(tib->tib_pstacklimit, static_cast<void *>(&here));
}

TEST(ThreadInfo, FirstThreadStackIsTheOneTheCLibraryReports) {
    // On Linux the process id equals the thread id only on the first thread, so this makes sure
    // the comparison is about that thread's stack.
    ASSERT_EQ(getpid(), static_cast<pid_t>(gettid()));
    pthread_attr_t attr;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    void *addr = nullptr;
    size_t size = 0;
    ASSERT_EQ(pthread_attr_getstack(&attr, &addr, &size), 0);
    pthread_attr_destroy(&attr);
    PTIB tib = nullptr;
    ASSERT_EQ(DosGetInfoBlocks(&tib, nullptr), NO_ERROR);
    EXPECT_EQ(tib->tib_pstack, addr);
    EXPECT_EQ(tib->tib_pstacklimit, static_cast<void *>(static_cast<char *>(addr) + size));
}

TEST(ThreadInfo, ProcessBlockNamesThisProcess) {
    PPIB pib = nullptr;
    EXPECT_EQ(DosGetInfoBlocks(nullptr, &pib), NO_ERROR);
    ASSERT_NE(pib, nullptr);
    EXPECT_EQ(pib->pib_ulpid, static_cast<ULONG>(getpid()));
    EXPECT_EQ(pib->pib_ulppid, static_cast<ULONG>(getppid()));
}

// Lives on the stack of the test. The started thread fills in its findings before it posts done,
// and the wait on done makes them visible to the test.
struct StartData {
    HEV done;
    TID seenTid;
    void *storeBefore;
    void **storeAddress;
    bool pastEnd;
};

TEST(EmxThread, BeginThreadRunsWithItsOrdinalAndOwnPointer) {
    StartData data = {};
    ASSERT_EQ(DosCreateEventSem(nullptr, &data.done, 0, FALSE), NO_ERROR);
    *_threadstore() = &data;
    int tid = _beginthread(
        [](void *arg) {
            auto *d = static_cast<StartData *>(arg);
            PTIB tib;
            DosGetInfoBlocks(&tib, nullptr);
            d->seenTid = tib->tib_ptib2->tib2_ultid;
            // Must be null although the creator has just stored a pointer in its own slot: a new
            // thread does not inherit the value.
            d->storeBefore = *_threadstore();
            d->storeAddress = _threadstore();
            // Posted after the findings are stored, since the test reads them as soon as its wait
            // returns.
            DosPostEventSem(d->done);
            _endthread();
            d->pastEnd = true;
        },
        nullptr, 0x30000, &data);
    ASSERT_NE(tid, -1);
    EXPECT_EQ(DosWaitEventSem(data.done, SEM_INDEFINITE_WAIT), NO_ERROR);
    EXPECT_EQ(data.seenTid, static_cast<TID>(tid));
    EXPECT_EQ(data.storeBefore, nullptr);
    EXPECT_NE(data.storeAddress, _threadstore());
    EXPECT_EQ(*_threadstore(), &data);
    *_threadstore() = nullptr;
    EXPECT_EQ(DosCloseEventSem(data.done), NO_ERROR);
}

TEST(EmxThread, TinyStackSizesAreRaisedAndNoProcedureFails) {
    HEV done;
    ASSERT_EQ(DosCreateEventSem(nullptr, &done, 0, FALSE), NO_ERROR);
    // A stack of one byte could not run anything; the thread reaching its post shows that the size
    // was raised.
    int tid = _beginthread([](void *arg) { DosPostEventSem(*static_cast<HEV *>(arg)); }, nullptr, 1, &done);
    ASSERT_NE(tid, -1);
    EXPECT_EQ(DosWaitEventSem(done, SEM_INDEFINITE_WAIT), NO_ERROR);
    EXPECT_EQ(DosCloseEventSem(done), NO_ERROR);
    EXPECT_EQ(_beginthread(nullptr, nullptr, 0x30000, nullptr), -1);
}

bool SignalHeld(int sig) {
    sigset_t current;
    // With a null new set the mask is only read, and the SIG_BLOCK argument has no effect.
    pthread_sigmask(SIG_BLOCK, nullptr, &current);
    return sigismember(&current, sig) == 1;
}

TEST(MustComplete, NestsAndHoldsAsynchronousSignals) {
    ULONG nesting = 99;
    // Leaving without having entered is refused and does not push the nesting below zero.
    EXPECT_EQ(DosExitMustComplete(&nesting), static_cast<APIRET>(ERROR_ALREADY_RESET));
    EXPECT_FALSE(SignalHeld(SIGINT));
    EXPECT_EQ(DosEnterMustComplete(&nesting), NO_ERROR);
    EXPECT_EQ(nesting, 1u);
    EXPECT_TRUE(SignalHeld(SIGINT));
    EXPECT_TRUE(SignalHeld(SIGTERM));
    EXPECT_FALSE(SignalHeld(SIGSEGV)) << "a thread's own faults are never held";
    EXPECT_EQ(DosEnterMustComplete(&nesting), NO_ERROR);
    EXPECT_EQ(nesting, 2u);
    PTIB tib;
    DosGetInfoBlocks(&tib, nullptr);
    EXPECT_EQ(tib->tib_ptib2->tib2_usMCCount, 2);
    EXPECT_EQ(DosExitMustComplete(&nesting), NO_ERROR);
    EXPECT_EQ(nesting, 1u);
    // Leaving the inner level must not let signals in; they are released only when the count
    // returns to 0.
    EXPECT_TRUE(SignalHeld(SIGINT));
    EXPECT_EQ(DosExitMustComplete(&nesting), NO_ERROR);
    EXPECT_EQ(nesting, 0u);
    EXPECT_FALSE(SignalHeld(SIGINT));
}

TEST(Sleep, ZeroYieldsAndShortSleepsReturn) {
    EXPECT_EQ(DosSleep(0), NO_ERROR);
    EXPECT_EQ(DosSleep(1), NO_ERROR);
}

} // namespace
