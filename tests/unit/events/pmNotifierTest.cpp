// Tests of PM mode: the use-PM flag, each thread's anchor block and queue, and the notifier's
// wait in the PM message loop with polls, posted messages, finite waits, timers and WM_QUIT.
#include "kelTestEvents.h"
#include "kelOS2Int.h"

#include <os2pm.h>

#include <thread>

namespace {

// Drives the notifier with its wait going through the PM message queue. The fixture sets the
// use-PM flag before the subsystems start, then gives the test thread an anchor block and queue;
// teardown undoes this in reverse order. A test then posts a message or sets a timer or file
// handler and reads the outcome from the return value of a wait or an event: 1 when something was
// handled, 0 when nothing was. Tests outside the fixture set the flag themselves.
class PmMode : public testing::Test {
  protected:
    void SetUp() override {
        KelOS2SetUsePm(1);
        KelInitSubsystems();
        ASSERT_EQ(KelOS2PMInitialize(), 1);
    }
    void TearDown() override {
        KelOS2PMShutdown();
        Kel_Finalize();
        KelOS2SetUsePm(0);
    }
};

TEST(PmInit, ConsoleModeNeedsNoAnchorBlock) {
    KelOS2SetUsePm(0);
    EXPECT_EQ(KelOS2GetUsePm(), 0);
    KelInitSubsystems();
    // With the flag off, initialisation still reports success, but both handles stay 0.
    EXPECT_EQ(KelOS2PMInitialize(), 1);
    EXPECT_EQ(KelOS2GetHAB(), 0u);
    EXPECT_EQ(KelOS2GetHMQ(), 0u);
    KelOS2PMShutdown();
    Kel_Finalize();
}

TEST(PmInit, EachThreadGetsItsAnchorBlockAndQueueOnce) {
    KelOS2SetUsePm(1);
    EXPECT_EQ(KelOS2GetUsePm(), 1);
    KelInitSubsystems();
    EXPECT_EQ(KelOS2GetHAB(), 0u) << "nothing before the initialisation";
    ASSERT_EQ(KelOS2PMInitialize(), 1);
    unsigned long hab = KelOS2GetHAB();
    unsigned long hmq = KelOS2GetHMQ();
    EXPECT_NE(hab, 0u);
    EXPECT_NE(hmq, 0u);
    EXPECT_EQ(KelOS2PMInitialize(), 1);
    EXPECT_EQ(KelOS2GetHAB(), hab) << "a second call does nothing";

    unsigned long otherHab = 0;
    // The handles belong to the calling thread, so this thread must read its own before it shuts
    // down.
    std::thread other([&otherHab] {
        KelInitSubsystems();
        KelOS2PMInitialize();
        otherHab = KelOS2GetHAB();
        KelOS2PMShutdown();
        Kel_FinalizeThread();
    });
    other.join();
    EXPECT_NE(otherHab, 0u);
    EXPECT_NE(otherHab, hab);

    KelOS2PMShutdown();
    EXPECT_EQ(KelOS2GetHAB(), 0u);
    EXPECT_EQ(KelOS2GetHMQ(), 0u);
    // After the shutdown the desktop shows the system arrow again.
    EXPECT_EQ(WinQueryPointer(HWND_DESKTOP), WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE));
    ASSERT_EQ(KelOS2PMInitialize(), 1);
    EXPECT_NE(KelOS2GetHAB(), 0u) << "a new anchor block after the shutdown";
    EXPECT_NE(KelOS2GetHAB(), hab);
    KelOS2PMShutdown();
    Kel_Finalize();
    KelOS2SetUsePm(0);
}

TEST_F(PmMode, APollWithNoMessageAndNoFileHandlerReturnsAtOnce) {
    Kel_Time zero = {0, 0};
    EXPECT_EQ(Kel_WaitForEvent(&zero), 0);
    EXPECT_EQ(Kel_DoOneEvent(KEL_DONT_WAIT), 0);
}

TEST_F(PmMode, APostedMessageIsDispatchedAndEndsTheWait) {
    HMQ hmq = KelOS2GetHMQ();
    // The queue handle is fetched on the test thread and captured, because the poster thread has
    // no queue of its own.
    std::thread poster([hmq] { WinPostQueueMsg(hmq, 0x1000, nullptr, nullptr); });
    EXPECT_EQ(Kel_WaitForEvent(nullptr), 1);
    poster.join();

    WinPostQueueMsg(hmq, 0x1001, nullptr, nullptr);
    Kel_Time zero = {0, 0};
    EXPECT_EQ(Kel_WaitForEvent(&zero), 1) << "a poll finds the waiting message";
    // The first poll took the message off the queue, so a second one finds nothing.
    EXPECT_EQ(Kel_WaitForEvent(&zero), 0);

    WinPostQueueMsg(hmq, 0x1002, nullptr, nullptr);
    EXPECT_EQ(Kel_DoOneEvent(KEL_ALL_EVENTS), 1) << "a dispatched message counts as done";
}

TEST_F(PmMode, AFiniteWaitEndsThroughThePmTimer) {
    // 5000 microseconds, that is 5 ms, with nothing posted: the wait must end by itself and report
    // 0.
    Kel_Time shortWait = {0, 5000};
    EXPECT_EQ(Kel_WaitForEvent(&shortWait), 0);
    QMSG msg;
    // The zero filter accepts any message, so a timer message still in the queue would show up
    // here.
    EXPECT_FALSE(WinPeekMsg(KelOS2GetHAB(), &msg, NULLHANDLE, 0, 0, PM_REMOVE))
        << "the wait's timer is stopped again";
}

TEST_F(PmMode, TimersRunThroughTheMessageLoop) {
    static int ran;
    ran = 0;
    Kel_CreateTimerHandler(5, [](ClientData) { ran++; }, nullptr);
    while (ran == 0) {
        Kel_DoOneEvent(KEL_ALL_EVENTS);
    }
    EXPECT_EQ(ran, 1);
}

TEST_F(PmMode, APollWithFileHandlersLooksAtTheFiles) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The byte goes in before the handler exists, so the descriptor is already readable when the
    // poll looks at it without waiting.
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    static int calls;
    calls = 0;
    Kel_CreateFileHandler(fds[0], KEL_READABLE, [](ClientData, int) { calls++; }, nullptr);
    EXPECT_EQ(Kel_DoOneEvent(KEL_DONT_WAIT), 1);
    EXPECT_EQ(calls, 1);
    Kel_DeleteFileHandler(fds[0]);
    close(fds[0]);
    close(fds[1]);
}

TEST_F(PmMode, AThreadWithoutAQueueWaitsInConsoleMode) {
    int result = -1;
    std::thread other([&result] {
        KelInitSubsystems();
        // The alert comes before the wait, so it must be remembered; otherwise the wait without a
        // time limit would never end and join would hang.
        Kel_ThreadAlert(Kel_GetCurrentThread());
        result = Kel_WaitForEvent(nullptr); /* ended by the alert */
        Kel_FinalizeThread();
    });
    other.join();
    EXPECT_EQ(result, 0);
}

// The exit handler's output proves that finalisation ran before the process ended. If the event
// call returned instead, the child would exit with 5 and the test would fail.
TEST(PmModeDeathTest, TheQuitMessageEndsTheProcessWithStatusZero) {
    EXPECT_EXIT(
        {
            KelOS2SetUsePm(1);
            KelInitSubsystems();
            KelOS2PMInitialize();
            Kel_CreateExitHandler([](ClientData) { fprintf(stderr, "finalised\n"); }, nullptr);
            WinPostQueueMsg(KelOS2GetHMQ(), WM_QUIT, nullptr, nullptr);
            Kel_DoOneEvent(KEL_ALL_EVENTS);
            fprintf(stderr, "not reached\n");
            exit(5);
        },
        testing::ExitedWithCode(0), "finalised\n");
}

// The pointer is hidden first, and the status given to the platform exit, 7, must become that of
// the child process.
TEST(PmModeDeathTest, ThePlatformExitShowsThePointerAndEndsWithTheStatus) {
    EXPECT_EXIT(
        {
            KelOS2SetUsePm(1);
            WinShowPointer(HWND_DESKTOP, FALSE);
            KelPlatformExit(7);
        },
        testing::ExitedWithCode(7), "");
}

} // namespace
