// Tests of timer handlers and idle callbacks: order by due time and by creation, timers made
// by timers, deletion, idle callbacks after timers and by generation, cancelling.
#include "kelTestEvents.h"

#include <string>
#include <thread>
#include <vector>

namespace {

// Checks when timer handlers and idle callbacks run by letting them append labels to one shared
// log. The log lives in a function so that plain callbacks without captures can reach it, and the
// fixture empties it before each test. Callbacks are queued first, then events are run one at a
// time or until the log has a given length, and the log is compared with the expected order. Tests
// about blocking put a recording wait in place of the real one and inspect the times it was given.
std::vector<std::string> &Log() {
    static std::vector<std::string> log;
    return log;
}

// Client data must point to a string that still exists when the callback runs. The tests pass
// literals, and the log keeps its own copy.
void Record(ClientData clientData) { Log().push_back(static_cast<const char *>(clientData)); }

// The cast drops const because client data is a plain pointer; Record reads the text and never
// writes it.
ClientData Label(const char *label) { return const_cast<char *>(label); }

class Timers : public ConsoleEvents {
  protected:
    void SetUp() override {
        ConsoleEvents::SetUp();
        Log().clear();
    }
    /* Runs events until the log holds n entries. */
    void RunUntil(size_t n, int flags = KEL_ALL_EVENTS) {
        // One event may add several entries or none, so the loop tests the length of the log and
        // does not count events. Without KEL_DONT_WAIT in the flags an event may block until a
        // timer is due.
        while (Log().size() < n) {
            Kel_DoOneEvent(flags);
        }
    }
};

TEST_F(Timers, TimersRunByDueTime) {
    // The delays are created as 30, 10, 20, 0, so creation order would give a different log from
    // due order.
    Kel_CreateTimerHandler(30, Record, Label("30ms"));
    Kel_CreateTimerHandler(10, Record, Label("10ms"));
    Kel_CreateTimerHandler(20, Record, Label("20ms"));
    Kel_CreateTimerHandler(0, Record, Label("0ms"));
    RunUntil(4);
    EXPECT_EQ(Log(), (std::vector<std::string>{"0ms", "10ms", "20ms", "30ms"}));
}

TEST_F(Timers, EqualDelaysRunInCreationOrder) {
    for (const char *label : {"a", "b", "c", "d"}) {
        Kel_CreateTimerHandler(5, Record, Label(label));
    }
    RunUntil(4);
    EXPECT_EQ(Log(), (std::vector<std::string>{"a", "b", "c", "d"}));
}

void MakeZeroTimer(ClientData) {
    Log().push_back("outer");
    Kel_CreateTimerHandler(0, Record, Label("inner"));
}

TEST_F(Timers, ATimerMadeByATimerRunsOnTheNextTimerEvent) {
    Kel_CreateTimerHandler(0, MakeZeroTimer, nullptr);
    // The inner timer is due at once, yet the event that ran the outer one must leave it for
    // later. Otherwise a handler that keeps making zero timers could hold one event forever.
    RunUntil(1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"outer"})) << "one timer event ran only the outer";
    RunUntil(2);
    EXPECT_EQ(Log(), (std::vector<std::string>{"outer", "inner"}));
}

TEST_F(Timers, DeletedTimersDoNotRun) {
    Kel_TimerToken first = Kel_CreateTimerHandler(0, Record, Label("deleted"));
    Kel_TimerToken second = Kel_CreateTimerHandler(0, Record, Label("kept"));
    EXPECT_NE(first, second);
    Kel_DeleteTimerHandler(first);
    // Deleting the same token twice, or a null token, has no effect on the timer that remains.
    Kel_DeleteTimerHandler(first);
    Kel_DeleteTimerHandler(nullptr);
    RunUntil(1);
    Kel_DeleteTimerHandler(second); /* has run already */
    Kel_CreateTimerHandler(0, Record, Label("later"));
    RunUntil(2);
    EXPECT_EQ(Log(), (std::vector<std::string>{"kept", "later"}));
}

TEST_F(Timers, TimerEventsNeedTheTimerFlag) {
    Kel_CreateTimerHandler(0, Record, Label("timer"));
    // The timer is already due, but polls for file events must neither run it nor lose it.
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(Kel_DoOneEvent(KEL_FILE_EVENTS | KEL_DONT_WAIT), 0);
    }
    EXPECT_TRUE(Log().empty());
    RunUntil(1, KEL_TIMER_EVENTS);
    EXPECT_EQ(Log(), (std::vector<std::string>{"timer"}));
}

// The idle callback is queued first and still runs second: the first event serves the timer, the
// next one the idle callback.
TEST_F(Timers, IdleCallbacksRunAfterDueTimers) {
    Kel_DoWhenIdle(Record, Label("idle"));
    Kel_CreateTimerHandler(0, Record, Label("timer"));
    EXPECT_EQ(Kel_DoOneEvent(KEL_ALL_EVENTS), 1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"timer"}));
    EXPECT_EQ(Kel_DoOneEvent(KEL_ALL_EVENTS), 1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"timer", "idle"}));
}

TEST_F(Timers, OnlyTimersLeavesIdleCallbacksAlone) {
    Kel_DoWhenIdle(Record, Label("idle"));
    Kel_CreateTimerHandler(0, Record, Label("timer"));
    RunUntil(1, KEL_TIMER_EVENTS | KEL_DONT_WAIT);
    EXPECT_EQ(Kel_DoOneEvent(KEL_TIMER_EVENTS | KEL_DONT_WAIT), 0);
    EXPECT_EQ(Log(), (std::vector<std::string>{"timer"}));
    EXPECT_EQ(Kel_DoOneEvent(KEL_IDLE_EVENTS), 1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"timer", "idle"}));
}

void QueueAnotherIdle(ClientData) {
    Log().push_back("first");
    Kel_DoWhenIdle(Record, Label("second"));
}

TEST_F(Timers, AnIdleCallbackQueuedByAnIdleCallbackWaitsForTheNextRound) {
    Kel_DoWhenIdle(QueueAnotherIdle, nullptr);
    // A round runs what was queued when it began. The callback added meanwhile makes the second
    // round return 1, and the third finds nothing and returns 0.
    EXPECT_EQ(KelServiceIdle(), 1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"first"}));
    EXPECT_EQ(KelServiceIdle(), 1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(KelServiceIdle(), 0);
}

TEST_F(Timers, AfterAnIdleCallbackQueuesAnotherTheWaitDoesNotBlock) {
    RecordingWait wait(0);
    Kel_DoWhenIdle(QueueAnotherIdle, nullptr);
    EXPECT_EQ(Kel_DoOneEvent(KEL_ALL_EVENTS), 1);
    // Clearing here leaves just the waits of the second event, which must be a single one of zero
    // length because an idle callback is still queued.
    RecordingWait::Waits().clear();
    EXPECT_EQ(Kel_DoOneEvent(KEL_ALL_EVENTS), 1);
    ASSERT_EQ(RecordingWait::Waits().size(), 1u);
    EXPECT_EQ(RecordingWait::Waits()[0].sec, 0);
    EXPECT_EQ(RecordingWait::Waits()[0].usec, 0);
    EXPECT_EQ(Log(), (std::vector<std::string>{"first", "second"}));
}

TEST_F(Timers, APendingTimerLimitsTheWait) {
    RecordingWait wait(0);
    // 60000 ms is 60 s, the upper bound for the seconds of any wait recorded below.
    Kel_CreateTimerHandler(60000, Record, Label("much later"));
    Kel_CreateTimerHandler(0, Record, Label("now"));
    RunUntil(1);
    ASSERT_FALSE(RecordingWait::Waits().empty());
    for (const Kel_Time &t : RecordingWait::Waits()) {
        EXPECT_GE(t.sec, 0) << "never a wait without time while timers exist";
        EXPECT_LE(t.sec, 60);
    }
}

TEST_F(Timers, CancellingIdleCallbacksRemovesEveryMatchAndKeepsTheTail) {
    Kel_DoWhenIdle(Record, Label("a"));
    Kel_DoWhenIdle(Record, Label("b"));
    Kel_DoWhenIdle(Record, Label("a"));
    // Both entries for a go, including the last one in the list. The c queued next must attach
    // behind b, which a stale tail pointer would prevent.
    Kel_CancelIdleCall(Record, Label("a"));
    Kel_CancelIdleCall(Record, Label("missing"));
    Kel_DoWhenIdle(Record, Label("c"));
    EXPECT_EQ(KelServiceIdle(), 1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"b", "c"}));

    Kel_DoWhenIdle(Record, Label("d"));
    // Cancelling the sole entry empties the list, and e must still be queued correctly afterwards.
    Kel_CancelIdleCall(Record, Label("d"));
    Kel_DoWhenIdle(Record, Label("e"));
    EXPECT_EQ(KelServiceIdle(), 1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"b", "c", "e"}));
}

TEST_F(Timers, EachThreadHasItsOwnTimers) {
    Kel_CreateTimerHandler(0, Record, Label("main"));
    std::vector<std::string> otherLog;
    std::thread other([&otherLog] {
        KelInitSubsystems();
        // A timer callback is a plain function pointer and cannot capture, so the lambda reaches
        // the thread's log through this static pointer.
        static thread_local std::vector<std::string> *logPtr;
        logPtr = &otherLog;
        Kel_CreateTimerHandler(0, [](ClientData) { logPtr->push_back("other"); }, nullptr);
        while (logPtr->empty()) {
            Kel_DoOneEvent(KEL_ALL_EVENTS);
        }
        Kel_FinalizeThread();
    });
    other.join();
    EXPECT_EQ(otherLog, (std::vector<std::string>{"other"}));
    EXPECT_TRUE(Log().empty()) << "the main thread's timer waits for the main thread";
    RunUntil(1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"main"}));
}

} // namespace
