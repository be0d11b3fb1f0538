// Tests of the host's window layer, first stage: anchor blocks and queues per thread, posting
// order and filters, posting across threads, WM_QUIT, queue limits, queue timers, the pointer.
#include <os2pm.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

namespace {

// Anchor blocks, message queues, queue timers and the pointer are driven through the PM calls,
// from the owning thread and from others. PM state belongs to a thread, so many tests first build
// a PmThread, post to its queue and take the messages back. WinGetMsg waits while nothing matches,
// so a lost message shows up as a hang; WinPeekMsg is used where the queue may be empty. Message
// numbers count up from WM_TEST, which lets filter ranges tell them apart.
constexpr ULONG WM_TEST = 0x1000;

MPARAM Mp(uintptr_t value) { return reinterpret_cast<MPARAM>(value); }
uintptr_t Value(MPARAM mp) { return reinterpret_cast<uintptr_t>(mp); }

// The calling thread's anchor block and queue for the length of a test.
class PmThread {
  public:
    // The anchor block must come first, since the queue is made on it. A size of 0 asks for the
    // default queue length.
    explicit PmThread(LONG size = 0) {
        hab_ = WinInitialize(0);
        hmq_ = WinCreateMsgQueue(hab_, size);
    }
    // The queue goes before its anchor block. Both must be gone at the end of a test, because
    // gtest runs the next one on the same thread, where a second WinInitialize would return
    // NULLHANDLE.
    ~PmThread() {
        WinDestroyMsgQueue(hmq_);
        WinTerminate(hab_);
    }
    HAB hab() const { return hab_; }
    HMQ hmq() const { return hmq_; }

  private:
    HAB hab_;
    HMQ hmq_;
};

TEST(PmAnchor, OnePerThreadAndOneQueueEach) {
    HAB hab = WinInitialize(0);
    ASSERT_NE(hab, NULLHANDLE);
    EXPECT_EQ(WinInitialize(0), NULLHANDLE) << "a thread has one anchor block";
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    ASSERT_NE(hmq, NULLHANDLE);
    EXPECT_EQ(WinCreateMsgQueue(hab, 0), NULLHANDLE) << "and one queue";
    EXPECT_EQ(WinCreateMsgQueue(hab + 1, 0), NULLHANDLE) << "another thread's handle";

    HAB otherHab = NULLHANDLE;
    // Starts as TRUE so that the test fails if the thread never stores its result.
    BOOL otherCreate = TRUE;
    std::thread other([&] {
        otherHab = WinInitialize(0);
        // This thread already has an anchor block of its own, so the refusal can only come from
        // hab belonging to the other thread.
        otherCreate = WinCreateMsgQueue(hab, 0) != NULLHANDLE;
        WinTerminate(otherHab);
    });
    // The thread writes to locals captured by reference, so they may be read only after the join.
    other.join();
    EXPECT_NE(otherHab, NULLHANDLE);
    EXPECT_NE(otherHab, hab);
    EXPECT_FALSE(otherCreate) << "a queue is made only on the thread's own anchor block";

    EXPECT_TRUE(WinDestroyMsgQueue(hmq));
    EXPECT_FALSE(WinDestroyMsgQueue(hmq));
    EXPECT_FALSE(WinPostQueueMsg(hmq, WM_TEST, nullptr, nullptr)) << "the queue is gone";
    EXPECT_TRUE(WinTerminate(hab));
    EXPECT_FALSE(WinTerminate(hab));

    HAB again = WinInitialize(0);
    EXPECT_NE(again, NULLHANDLE);
    // A new anchor block gets a new number, so the stale handle cannot pass for it.
    EXPECT_NE(again, hab);
    EXPECT_TRUE(WinTerminate(again));
}

// A thread-local object made before the thread's PM state ends after it, as a library's
// unload entry does when the process exits: its calls must fail, not touch freed state.
struct LateCaller {
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    // These starting values are the opposite of what the test expects, so a destructor that never
    // ran would be noticed.
    BOOL destroyed = TRUE, terminated = TRUE;
    HAB again = 1;
    LateCaller *report = nullptr;
    ~LateCaller() {
        // The object that receives the results has no report pointer itself, so its own
        // destruction makes no PM calls.
        if (report != nullptr) {
            report->destroyed = WinDestroyMsgQueue(hmq);
            report->terminated = WinTerminate(hab);
            report->again = WinInitialize(0);
        }
    }
};

TEST(PmAnchor, CallsAfterTheThreadsStateHasEndedFail) {
    LateCaller seen;
    std::thread other([&] {
        // Thread-local objects are destroyed in reverse order of construction. This one must
        // therefore be reached before WinInitialize sets up the thread's PM state; moving it below
        // that call would make its destructor run too early.
        thread_local LateCaller late;
        late.report = &seen;
        late.hab = WinInitialize(0);
        late.hmq = WinCreateMsgQueue(late.hab, 0);
    });
    // The join returns only after the thread's thread-local destructors have run, so the results
    // are complete here.
    other.join();
    EXPECT_FALSE(seen.destroyed);
    EXPECT_FALSE(seen.terminated);
    EXPECT_EQ(seen.again, NULLHANDLE);
}

TEST(PmQueue, PostedMessagesComeInOrderWithTheirParameters) {
    PmThread pm;
    for (uintptr_t i = 1; i <= 3; i++) {
        // The number is carried in three places: for i = 2 the message is 0x1002 with parameters 2
        // and 20, so a mix-up between messages would show.
        ASSERT_TRUE(WinPostQueueMsg(pm.hmq(), WM_TEST + static_cast<ULONG>(i), Mp(i), Mp(i * 10)));
    }
    QMSG msg;
    ASSERT_TRUE(WinPeekMsg(pm.hab(), &msg, NULLHANDLE, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.msg, WM_TEST + 1) << "peeking leaves the message";
    for (uintptr_t i = 1; i <= 3; i++) {
        ASSERT_TRUE(WinGetMsg(pm.hab(), &msg, NULLHANDLE, 0, 0));
        EXPECT_EQ(msg.hwnd, NULLHANDLE);
        EXPECT_EQ(msg.msg, WM_TEST + i);
        EXPECT_EQ(Value(msg.mp1), i);
        EXPECT_EQ(Value(msg.mp2), i * 10);
    }
    EXPECT_FALSE(WinPeekMsg(pm.hab(), &msg, NULLHANDLE, 0, 0, PM_REMOVE));
}

TEST(PmQueue, FiltersTakeMessagesOutOfOrder) {
    PmThread pm;
    WinPostQueueMsg(pm.hmq(), WM_TEST + 1, nullptr, nullptr);
    WinPostQueueMsg(pm.hmq(), WM_TEST + 5, nullptr, nullptr);
    WinPostQueueMsg(pm.hmq(), WM_TEST + 9, nullptr, nullptr);
    QMSG msg;
    // Both ends of the range count. 0x1001 is at the head but outside 0x1004 to 0x1009, so 0x1005,
    // the first match, is taken.
    ASSERT_TRUE(WinPeekMsg(pm.hab(), &msg, NULLHANDLE, WM_TEST + 4, WM_TEST + 9, PM_REMOVE));
    EXPECT_EQ(msg.msg, WM_TEST + 5);
    // Only 0x1001 and 0x1009 are left, and neither lies between 0x1002 and 0x1004.
    EXPECT_FALSE(WinPeekMsg(pm.hab(), &msg, NULLHANDLE, WM_TEST + 2, WM_TEST + 4, PM_REMOVE));
    EXPECT_FALSE(WinPeekMsg(pm.hab(), &msg, HWND_DESKTOP, 0, 0, PM_REMOVE))
        << "no message is for that window";
    ASSERT_TRUE(WinGetMsg(pm.hab(), &msg, NULLHANDLE, 0, 0));
    EXPECT_EQ(msg.msg, WM_TEST + 1);
    ASSERT_TRUE(WinGetMsg(pm.hab(), &msg, NULLHANDLE, 0, 0));
    EXPECT_EQ(msg.msg, WM_TEST + 9);
}

TEST(PmQueue, QuitEndsTheMessageLoop) {
    PmThread pm;
    ASSERT_TRUE(WinPostMsg(NULLHANDLE, WM_QUIT, nullptr, nullptr)) << "posted to the own queue";
    QMSG msg;
    // WM_QUIT is the message for which WinGetMsg returns FALSE, yet the QMSG is still filled in.
    EXPECT_FALSE(WinGetMsg(pm.hab(), &msg, NULLHANDLE, 0, 0));
    EXPECT_EQ(msg.msg, WM_QUIT);
    EXPECT_FALSE(WinPostMsg(HWND_DESKTOP, WM_TEST, nullptr, nullptr)) << "no windows yet";
}

TEST(PmQueue, TheQueueHoldsAsManyMessagesAsItsSize) {
    PmThread pm(2);
    EXPECT_TRUE(WinPostQueueMsg(pm.hmq(), WM_TEST, nullptr, nullptr));
    EXPECT_TRUE(WinPostQueueMsg(pm.hmq(), WM_TEST, nullptr, nullptr));
    EXPECT_FALSE(WinPostQueueMsg(pm.hmq(), WM_TEST, nullptr, nullptr));
    QMSG msg;
    WinGetMsg(pm.hab(), &msg, NULLHANDLE, 0, 0);
    EXPECT_TRUE(WinPostQueueMsg(pm.hmq(), WM_TEST, nullptr, nullptr));
}

TEST(PmQueue, APostFromAnotherThreadWakesTheWaitingThread) {
    PmThread pm;
    std::thread poster([hmq = pm.hmq()] {
        for (uintptr_t i = 0; i < 100; i++) {
            // A refused post is repeated with the same number, so none is skipped and the reader
            // can expect 0 to 99 in order.
            while (!WinPostQueueMsg(hmq, WM_TEST, Mp(i), nullptr)) {
                std::this_thread::yield(); /* the queue is full for a moment */
            }
        }
    });
    QMSG msg;
    for (uintptr_t i = 0; i < 100; i++) {
        ASSERT_TRUE(WinGetMsg(pm.hab(), &msg, NULLHANDLE, 0, 0));
        EXPECT_EQ(Value(msg.mp1), i);
    }
    // The poster must be finished before pm destroys the queue, and destroying a std::thread that
    // was not joined ends the process.
    poster.join();
}

TEST(PmQueue, GettingNeedsTheThreadsOwnAnchorBlockAndQueue) {
    QMSG msg;
    EXPECT_FALSE(WinGetMsg(NULLHANDLE, &msg, NULLHANDLE, 0, 0));
    EXPECT_FALSE(WinPeekMsg(NULLHANDLE, &msg, NULLHANDLE, 0, 0, PM_REMOVE));
    HAB hab = WinInitialize(0);
    // With a valid anchor block but no queue the call must return at once rather than wait for a
    // message that cannot come.
    EXPECT_FALSE(WinGetMsg(hab, &msg, NULLHANDLE, 0, 0)) << "no queue";
    EXPECT_EQ(WinStartTimer(hab, NULLHANDLE, 1, 10), 0u);
    WinTerminate(hab);
}

TEST(PmTimer, QueueTimersPostTimerMessagesUntilStopped) {
    PmThread pm;
    ULONG first = WinStartTimer(pm.hab(), NULLHANDLE, 32766, 1);
    // The same identifier is asked for twice, but each call returns its own; later checks must
    // compare mp1 with the returned values, not with 32766.
    ULONG second = WinStartTimer(pm.hab(), NULLHANDLE, 32766, 1);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_NE(first, second) << "timers of no window get identifiers of their own";
    EXPECT_EQ(WinStartTimer(pm.hab(), HWND_DESKTOP, 1, 1), 0u) << "window timers come later";

    bool seenFirst = false;
    bool seenSecond = false;
    QMSG msg;
    // Ticks of the two timers may come in any order and number, so the loop runs until each was
    // seen once.
    while (!(seenFirst && seenSecond)) {
        ASSERT_TRUE(WinGetMsg(pm.hab(), &msg, NULLHANDLE, 0, 0));
        ASSERT_EQ(msg.msg, static_cast<ULONG>(WM_TIMER));
        EXPECT_EQ(msg.hwnd, NULLHANDLE);
        seenFirst |= Value(msg.mp1) == first;
        seenSecond |= Value(msg.mp1) == second;
    }
    EXPECT_TRUE(WinStopTimer(pm.hab(), NULLHANDLE, first));
    EXPECT_FALSE(WinStopTimer(pm.hab(), NULLHANDLE, first));
    // A tick of the first timer that was already due when it was stopped must not turn up either,
    // so the next three messages all belong to the second.
    for (int i = 0; i < 3; i++) {
        ASSERT_TRUE(WinGetMsg(pm.hab(), &msg, NULLHANDLE, 0, 0));
        EXPECT_EQ(Value(msg.mp1), second) << "a stopped timer sends nothing more";
    }
    EXPECT_TRUE(WinStopTimer(pm.hab(), NULLHANDLE, second));
    EXPECT_FALSE(WinPeekMsg(pm.hab(), &msg, NULLHANDLE, 0, 0, PM_REMOVE));
}

TEST(PmTimer, PostedMessagesComeBeforeTimerMessages) {
    PmThread pm;
    ULONG id = WinStartTimer(pm.hab(), NULLHANDLE, 0, 0);
    // The timer has no delay, so its tick may already be due when the message is posted; the
    // posted message must still come first.
    WinPostQueueMsg(pm.hmq(), WM_TEST, nullptr, nullptr);
    QMSG msg;
    ASSERT_TRUE(WinGetMsg(pm.hab(), &msg, NULLHANDLE, 0, 0));
    EXPECT_EQ(msg.msg, WM_TEST);
    ASSERT_TRUE(WinGetMsg(pm.hab(), &msg, NULLHANDLE, 0, 0));
    EXPECT_EQ(msg.msg, static_cast<ULONG>(WM_TIMER));
    EXPECT_FALSE(WinPeekMsg(pm.hab(), &msg, NULLHANDLE, WM_TEST, WM_TEST, PM_REMOVE))
        << "a filter that leaves out WM_TIMER sees no timer";
    WinStopTimer(pm.hab(), NULLHANDLE, id);
}

TEST(PmPointer, TheDesktopKeepsThePointerSetOnIt) {
    HPOINTER arrow = WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE);
    HPOINTER wait = WinQuerySysPointer(HWND_DESKTOP, SPTR_WAIT, FALSE);
    EXPECT_NE(arrow, NULLHANDLE);
    EXPECT_NE(arrow, wait);
    EXPECT_EQ(WinQuerySysPointer(HWND_DESKTOP, 0, FALSE), NULLHANDLE);
    // Two different pointers are set in turn, so at least one of the calls makes a real change
    // whatever was set before.
    EXPECT_TRUE(WinSetPointer(HWND_DESKTOP, wait));
    EXPECT_EQ(WinQueryPointer(HWND_DESKTOP), wait);
    EXPECT_TRUE(WinSetPointer(HWND_DESKTOP, arrow));
    EXPECT_EQ(WinQueryPointer(HWND_DESKTOP), arrow);
    EXPECT_FALSE(WinSetPointer(NULLHANDLE, arrow));
    // Hiding and showing are counted in PM, so the calls are paired to leave the pointer as it
    // was.
    EXPECT_TRUE(WinShowPointer(HWND_DESKTOP, FALSE));
    EXPECT_TRUE(WinShowPointer(HWND_DESKTOP, TRUE));
}

} // namespace
