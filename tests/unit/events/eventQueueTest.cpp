// Tests of the generic notifier: queue positions, events that decline or are deleted, event
// sources, the flags of Kel_DoOneEvent, service modes and Kel_ServiceAll.
#include "kelTestEvents.h"

#include <string>
#include <vector>

namespace {

// The event procedures are plain functions with no access to the fixture, so they record their
// runs in this one shared list. EventQueue::SetUp empties it before each test.
std::vector<std::string> &Log() {
    static std::vector<std::string> log;
    return log;
}

// The header has to stay the first member: the queue sees only a Kel_Event pointer, and
// TestEventProc casts it back to the whole structure. The label is not copied, so it must outlive
// the event; the tests pass string literals.
struct TestEvent {
    Kel_Event header;
    const char *label;
    int answer; /* what the procedure returns */
};

int TestEventProc(Kel_Event *evPtr, int flags) {
    (void)flags;
    auto *testPtr = reinterpret_cast<TestEvent *>(evPtr);
    Log().push_back(testPtr->label);
    return testPtr->answer;
}

// The block comes from Kel_Alloc because a queued event passes to the queue, and the tests do not
// free it themselves. The default answer 1 means handled; 0 makes the event decline and stay
// queued.
TestEvent *NewEvent(const char *label, int answer = 1) {
    auto *evPtr = reinterpret_cast<TestEvent *>(Kel_Alloc(sizeof(TestEvent)));
    evPtr->header.proc = TestEventProc;
    evPtr->label = label;
    evPtr->answer = answer;
    return evPtr;
}

void Queue(const char *label, Kel_QueuePosition position) {
    Kel_QueueEvent(&NewEvent(label)->header, position);
}

// Stops at the first call that handles nothing. An event that declines therefore does not make
// this loop endless, but it is still in the queue afterwards.
void ServiceAllQueued() {
    while (Kel_ServiceEvent(KEL_ALL_EVENTS)) {
    }
}

class EventQueue : public ConsoleEvents {
  protected:
    void SetUp() override {
        ConsoleEvents::SetUp();
        Log().clear();
    }
};

struct PositionCase {
    const char *name;
    std::vector<std::pair<const char *, Kel_QueuePosition>> queued;
    std::vector<std::string> expected;
};

// googletest finds this overload by argument type, so it has to stay in the namespace of
// PositionCase. Failure messages then show the case's name.
void PrintTo(const PositionCase &c, std::ostream *os) { *os << c.name; }

class QueuePositions : public EventQueue, public testing::WithParamInterface<PositionCase> {};

TEST_P(QueuePositions, EventsRunInTheirPositionsOrder) {
    for (const auto &item : GetParam().queued) {
        Queue(item.first, item.second);
    }
    ServiceAllQueued();
    EXPECT_EQ(Log(), GetParam().expected);
}

// A mark goes after the previous mark, or at the head if there is none. With t1, m1, t2, m2 the
// queue grows as t1; m1 t1; m1 t1 t2; m1 m2 t1 t2. A head event goes before the marks but does not
// become one, so m2 still lands behind m1 in the last case.
INSTANTIATE_TEST_SUITE_P(
    Cases, QueuePositions,
    testing::Values(
        PositionCase{"TailsInOrder",
                     {{"a", KEL_QUEUE_TAIL}, {"b", KEL_QUEUE_TAIL}, {"c", KEL_QUEUE_TAIL}},
                     {"a", "b", "c"}},
        PositionCase{"HeadsBeforeEverything",
                     {{"a", KEL_QUEUE_TAIL}, {"b", KEL_QUEUE_HEAD}, {"c", KEL_QUEUE_HEAD}},
                     {"c", "b", "a"}},
        PositionCase{"HeadIntoEmptyQueueThenTail",
                     {{"h", KEL_QUEUE_HEAD}, {"t", KEL_QUEUE_TAIL}},
                     {"h", "t"}},
        PositionCase{"MarksRunFirstInTheirOwnOrder",
                     {{"t1", KEL_QUEUE_TAIL},
                      {"m1", KEL_QUEUE_MARK},
                      {"t2", KEL_QUEUE_TAIL},
                      {"m2", KEL_QUEUE_MARK},
                      {"t3", KEL_QUEUE_TAIL},
                      {"m3", KEL_QUEUE_MARK}},
                     {"m1", "m2", "m3", "t1", "t2", "t3"}},
        PositionCase{"MarkIntoEmptyQueueIsAlsoTheLast",
                     {{"m1", KEL_QUEUE_MARK}, {"t1", KEL_QUEUE_TAIL}, {"m2", KEL_QUEUE_MARK}},
                     {"m1", "m2", "t1"}},
        PositionCase{"HeadGoesBeforeTheMarks",
                     {{"m1", KEL_QUEUE_MARK}, {"h", KEL_QUEUE_HEAD}, {"m2", KEL_QUEUE_MARK}},
                     {"h", "m1", "m2"}}),
    [](const testing::TestParamInfo<PositionCase> &info) { return info.param.name; });

TEST_F(EventQueue, ServicingTheMarkerLetsLaterMarksStartAgainAtTheHead) {
    Queue("t1", KEL_QUEUE_TAIL);
    Queue("m1", KEL_QUEUE_MARK);
    // This runs m1, the last mark, and leaves t1. The queue must forget the mark with it, so that
    // m2 goes to the head before t1 rather than being linked behind an event that is gone.
    ASSERT_TRUE(Kel_ServiceEvent(KEL_ALL_EVENTS));
    Queue("m2", KEL_QUEUE_MARK);
    Queue("t2", KEL_QUEUE_TAIL);
    ServiceAllQueued();
    EXPECT_EQ(Log(), (std::vector<std::string>{"m1", "m2", "t1", "t2"}));
}

TEST_F(EventQueue, ADecliningEventStaysAndTheNextOneRuns) {
    TestEvent *declining = NewEvent("declines", 0);
    Kel_QueueEvent(&declining->header, KEL_QUEUE_TAIL);
    Queue("next", KEL_QUEUE_TAIL);
    // One call passes over the declining event and handles the next, so it returns 1 with two log
    // entries. The declining event is still queued, which is why the pointer to it may be used
    // below.
    EXPECT_EQ(Kel_ServiceEvent(KEL_ALL_EVENTS), 1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"declines", "next"}));
    EXPECT_EQ(declining->header.proc, TestEventProc) << "its procedure is back in place";
    declining->answer = 1;
    EXPECT_EQ(Kel_ServiceEvent(KEL_ALL_EVENTS), 1);
    EXPECT_EQ(Kel_ServiceEvent(KEL_ALL_EVENTS), 0);
    // The third entry is the second run of "declines", which this time answered 1 and left the
    // queue.
    EXPECT_EQ(Log().size(), 3u);
}

int nestedResult = -1;

int NestingEventProc(Kel_Event *evPtr, int flags) {
    (void)evPtr;
    Log().push_back("outer");
    // The outer event is still in the queue during this call. If it were not skipped, it would be
    // started again from within itself without end.
    nestedResult = Kel_ServiceEvent(flags);
    return 1;
}

TEST_F(EventQueue, ANestedServiceSkipsTheEventBeingHandled) {
    auto *evPtr = reinterpret_cast<Kel_Event *>(Kel_Alloc(sizeof(Kel_Event)));
    evPtr->proc = NestingEventProc;
    Kel_QueueEvent(evPtr, KEL_QUEUE_TAIL);
    Queue("inner", KEL_QUEUE_TAIL);
    EXPECT_EQ(Kel_ServiceEvent(KEL_ALL_EVENTS), 1);
    EXPECT_EQ(nestedResult, 1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"outer", "inner"}));
    EXPECT_EQ(Kel_ServiceEvent(KEL_ALL_EVENTS), 0);
}

int DeleteLabelled(Kel_Event *evPtr, ClientData clientData) {
    // Other kinds of event have no label, so the procedure is checked before the cast. An event
    // that is being handled is passed over too, because its proc is null at that time.
    if (evPtr->proc != TestEventProc) {
        return 0;
    }
    return std::string(reinterpret_cast<TestEvent *>(evPtr)->label) ==
           static_cast<const char *>(clientData);
}

TEST_F(EventQueue, DeletingTheLastEventKeepsTheQueueRightForTheNextTail) {
    Queue("a", KEL_QUEUE_TAIL);
    Queue("b", KEL_QUEUE_TAIL);
    // Removing the last event must move the queue's tail back to "a". With a stale tail, "c" would
    // be linked to the deleted event and would not run.
    Kel_DeleteEvents(DeleteLabelled, const_cast<char *>("b"));
    Queue("c", KEL_QUEUE_TAIL);
    ServiceAllQueued();
    EXPECT_EQ(Log(), (std::vector<std::string>{"a", "c"}));
}

TEST_F(EventQueue, DeletingTheMarkerMovesItToItsPredecessor) {
    Queue("m1", KEL_QUEUE_MARK);
    Queue("m2", KEL_QUEUE_MARK);
    Queue("t", KEL_QUEUE_TAIL);
    // The mark falls back from m2 to m1, so m3 gives m1 m3 t. Deleting m1 leaves the mark on m3,
    // and deleting m3 leaves no mark at all, so m4 goes to the head: m4 t. The last deletion
    // matches nothing and must change nothing.
    Kel_DeleteEvents(DeleteLabelled, const_cast<char *>("m2"));
    Queue("m3", KEL_QUEUE_MARK);
    Kel_DeleteEvents(DeleteLabelled, const_cast<char *>("m1"));
    Kel_DeleteEvents(DeleteLabelled, const_cast<char *>("m3"));
    Queue("m4", KEL_QUEUE_MARK);
    Kel_DeleteEvents(DeleteLabelled, const_cast<char *>("none"));
    ServiceAllQueued();
    EXPECT_EQ(Log(), (std::vector<std::string>{"m4", "t"}));
}

int SelfDeletingEventProc(Kel_Event *evPtr, int flags) {
    (void)evPtr;
    (void)flags;
    Log().push_back("deleted");
    // An event has a null proc while it is being handled, so this deletes the running event
    // itself. The procedure then returns 0, as if it declined, and the servicing code must go on
    // to the next event without reading the deleted one.
    Kel_DeleteEvents([](Kel_Event *ev, ClientData) { return ev->proc == nullptr ? 1 : 0; }, nullptr);
    return 0;
}

TEST_F(EventQueue, AnEventDeletedWhileItRunsIsNotTouchedAgain) {
    auto *evPtr = reinterpret_cast<Kel_Event *>(Kel_Alloc(sizeof(Kel_Event)));
    evPtr->proc = SelfDeletingEventProc;
    Kel_QueueEvent(evPtr, KEL_QUEUE_TAIL);
    Queue("after", KEL_QUEUE_TAIL);
    EXPECT_EQ(Kel_ServiceEvent(KEL_ALL_EVENTS), 1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"deleted", "after"}));
    EXPECT_EQ(Kel_ServiceEvent(KEL_ALL_EVENTS), 0);
}

// Setup and check procedures append to both lists together, so flags[i] belongs to calls[i]. The
// client data carries the name that tells the sources apart.
struct SourceCalls {
    std::vector<std::string> calls;
    std::vector<int> flags;
};
SourceCalls sourceCalls;

void NamedSetup(ClientData clientData, int flags) {
    sourceCalls.calls.push_back(std::string("setup ") + static_cast<const char *>(clientData));
    sourceCalls.flags.push_back(flags);
}
void NamedCheck(ClientData clientData, int flags) {
    sourceCalls.calls.push_back(std::string("check ") + static_cast<const char *>(clientData));
    sourceCalls.flags.push_back(flags);
}

TEST_F(EventQueue, SourcesAreAskedNewestFirstAroundTheWait) {
    sourceCalls = SourceCalls();
    RecordingWait wait;
    Kel_CreateEventSource(NamedSetup, NamedCheck, const_cast<char *>("old"));
    Kel_CreateEventSource(NamedSetup, NamedCheck, const_cast<char *>("new"));
    Kel_CreateEventSource(nullptr, NamedCheck, const_cast<char *>("checkOnly"));
    EXPECT_EQ(Kel_DoOneEvent(KEL_FILE_EVENTS | KEL_DONT_WAIT), 0);
    // Setups come before the wait and checks after it, both starting with the source created last.
    // "checkOnly" has a null setup, so it shows up among the checks alone.
    EXPECT_EQ(sourceCalls.calls, (std::vector<std::string>{"setup new", "setup old", "check checkOnly",
                                                            "check new", "check old"}));
    for (int flags : sourceCalls.flags) {
        EXPECT_EQ(flags, KEL_FILE_EVENTS | KEL_DONT_WAIT);
    }
    ASSERT_EQ(RecordingWait::Waits().size(), 1u);

    sourceCalls = SourceCalls();
    Kel_DeleteEventSource(NamedSetup, NamedCheck, const_cast<char *>("new"));
    // Deleting a source that was not created must leave the others in place. The next pass shows
    // that "old" is the one source of this test that remains.
    Kel_DeleteEventSource(NamedSetup, NamedCheck, const_cast<char *>("missing"));
    Kel_DeleteEventSource(nullptr, NamedCheck, const_cast<char *>("checkOnly"));
    Kel_DoOneEvent(KEL_FILE_EVENTS | KEL_DONT_WAIT);
    EXPECT_EQ(sourceCalls.calls, (std::vector<std::string>{"setup old", "check old"}));
    // Sources are not tied to the fixture, so a test removes its own; one left behind would be
    // called in later tests.
    Kel_DeleteEventSource(NamedSetup, NamedCheck, const_cast<char *>("old"));
}

// A source whose setup asks for a short wait and whose check queues an event on the second
// pass, the way a channel driver reports data that arrived meanwhile.
int sourcePasses;
// The limit is 1000 microseconds, one millisecond. It is set anew in each pass, because setup runs
// before every wait.
void ShortWaitSetup(ClientData, int) {
    Kel_Time blockTime = {0, 1000};
    Kel_SetMaxBlockTime(&blockTime);
}
void QueueOnSecondCheck(ClientData, int) {
    if (++sourcePasses == 2) {
        Queue("from source", KEL_QUEUE_TAIL);
    }
}

TEST_F(EventQueue, ASourceBlockTimeLimitsTheWaitUntilItsEventComes) {
    sourcePasses = 0;
    Kel_CreateEventSource(ShortWaitSetup, QueueOnSecondCheck, nullptr);
    // The first pass waits for at most a millisecond, and its check queues nothing. Without
    // KEL_DONT_WAIT the call goes round again; the second check queues the event, which is then
    // serviced, so the result is 1 after two passes.
    EXPECT_EQ(Kel_DoOneEvent(KEL_ALL_EVENTS), 1);
    EXPECT_EQ(sourcePasses, 2);
    EXPECT_EQ(Log(), (std::vector<std::string>{"from source"}));
    Kel_DeleteEventSource(ShortWaitSetup, QueueOnSecondCheck, nullptr);
}

// The order matters: 2 s 500 us must replace the longer 5 s, and 2 s 900 us must then be ignored.
// The last two differ only in microseconds, so comparing seconds alone would not be enough.
void LongerThenShorterSetup(ClientData, int) {
    Kel_Time longer = {5, 0};
    Kel_Time shorter = {2, 500};
    Kel_Time between = {2, 900};
    Kel_SetMaxBlockTime(&longer);
    Kel_SetMaxBlockTime(&shorter);
    Kel_SetMaxBlockTime(&between);
}

TEST_F(EventQueue, TheShortestBlockTimeWins) {
    RecordingWait wait;
    Kel_CreateEventSource(LongerThenShorterSetup, nullptr, nullptr);
    Queue("ends the loop", KEL_QUEUE_TAIL);
    Kel_DoOneEvent(KEL_ALL_EVENTS); /* the queued event first: no wait */
    EXPECT_TRUE(RecordingWait::Waits().empty());
    RecordingWait::Answer() = 1;    /* a dispatched window message ends the loop */
    EXPECT_EQ(Kel_DoOneEvent(KEL_ALL_EVENTS), 1);
    ASSERT_EQ(RecordingWait::Waits().size(), 1u);
    EXPECT_EQ(RecordingWait::Waits()[0].sec, 2);
    EXPECT_EQ(RecordingWait::Waits()[0].usec, 500);
    Kel_DeleteEventSource(LongerThenShorterSetup, nullptr, nullptr);
}

TEST_F(EventQueue, WithoutSourcesOrTimeTheWaitIsForEver) {
    // The answer -1 reports a failed wait. It is needed to end the call, since there is nothing to
    // service and the flags allow waiting.
    RecordingWait wait(-1);
    EXPECT_EQ(Kel_DoOneEvent(KEL_ALL_EVENTS), 0) << "a failed wait ends the call";
    ASSERT_EQ(RecordingWait::Waits().size(), 1u);
    EXPECT_EQ(RecordingWait::Waits()[0].sec, -1) << "no time given";
}

struct FlagCase {
    const char *name;
    int flags;
    bool queuedEventRuns;
    bool idleRuns;
    int waits;  /* number of waits */
    int result;
};

void PrintTo(const FlagCase &c, std::ostream *os) { *os << c.name; }

class DoOneEventFlags : public EventQueue, public testing::WithParamInterface<FlagCase> {};

TEST_P(DoOneEventFlags, EachFlagWordServicesItsKinds) {
    const FlagCase &c = GetParam();
    RecordingWait wait;
    Queue("queued", KEL_QUEUE_TAIL);
    // Static because the callback is a lambda without captures, as a plain function pointer
    // requires. It is therefore reset for each case.
    static bool idleRan;
    idleRan = false;
    Kel_DoWhenIdle([](ClientData) { idleRan = true; }, nullptr);
    RecordingWait::Waits().clear();

    EXPECT_EQ(Kel_DoOneEvent(c.flags), c.result);
    EXPECT_EQ(Log().size() == 1, c.queuedEventRuns);
    EXPECT_EQ(idleRan, c.idleRuns);
    EXPECT_EQ(static_cast<int>(RecordingWait::Waits().size()), c.waits);
    for (const Kel_Time &t : RecordingWait::Waits()) {
        EXPECT_EQ(t.sec, 0);
        EXPECT_EQ(t.usec, 0) << "an idle callback or DONT_WAIT means a zero wait";
    }
    // A case runs either the event or the idle callback and leaves the other pending. Both are
    // drained here so that they do not run in a later test.
    ServiceAllQueued();
    while (KelServiceIdle()) {
    }
}

// One call does one kind of work, and queued events come before idle callbacks, so the idle
// callback runs only where the flags name idle events alone. KEL_DONT_WAIT names no kind and so
// counts as all of them.
INSTANTIATE_TEST_SUITE_P(
    Cases, DoOneEventFlags,
    testing::Values(
        FlagCase{"DontWaitAloneMeansEverything", KEL_DONT_WAIT, true, false, 0, 1},
        FlagCase{"AllEvents", KEL_ALL_EVENTS, true, false, 0, 1},
        FlagCase{"IdleOnlyNeverWaitsNorServicesEvents", KEL_IDLE_EVENTS, false, true, 0, 1},
        FlagCase{"IdleOnlyWithDontWait", KEL_IDLE_EVENTS | KEL_DONT_WAIT, false, true, 0, 1},
        FlagCase{"IdleAndTimersServiceTheQueueFirst", KEL_IDLE_EVENTS | KEL_TIMER_EVENTS, true,
                 false, 0, 1}),
    [](const testing::TestParamInfo<FlagCase> &info) { return info.param.name; });

TEST_F(EventQueue, DontWaitWithNothingToDoPollsOnceAndReturnsZero) {
    RecordingWait wait;
    EXPECT_EQ(Kel_DoOneEvent(KEL_DONT_WAIT), 0);
    ASSERT_EQ(RecordingWait::Waits().size(), 1u);
    EXPECT_EQ(RecordingWait::Waits()[0].sec, 0);
    EXPECT_EQ(RecordingWait::Waits()[0].usec, 0);
}

TEST_F(EventQueue, IdleOnlyWithNoIdleCallbackReturnsZeroAtOnce) {
    RecordingWait wait;
    Queue("left alone", KEL_QUEUE_TAIL);
    EXPECT_EQ(Kel_DoOneEvent(KEL_IDLE_EVENTS), 0);
    EXPECT_TRUE(RecordingWait::Waits().empty());
    EXPECT_TRUE(Log().empty());
    // The call above must not touch the queued event, so it is run here to leave the queue empty
    // for the next test.
    ServiceAllQueued();
}

// The queue offers an event whatever its kind; the procedure itself decides from the flags.
// Returning 0 leaves it queued for a later call that includes window events.
int EventOfKindProc(Kel_Event *evPtr, int flags) {
    (void)evPtr;
    if (!(flags & KEL_WINDOW_EVENTS)) {
        return 0;
    }
    Log().push_back("window");
    return 1;
}

TEST_F(EventQueue, EventsLeftForOtherKindsStayQueued) {
    auto *evPtr = reinterpret_cast<Kel_Event *>(Kel_Alloc(sizeof(Kel_Event)));
    evPtr->proc = EventOfKindProc;
    Kel_QueueEvent(evPtr, KEL_QUEUE_TAIL);
    EXPECT_EQ(Kel_DoOneEvent(KEL_FILE_EVENTS | KEL_DONT_WAIT), 0);
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(Kel_DoOneEvent(KEL_WINDOW_EVENTS | KEL_DONT_WAIT), 1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"window"}));
}

int serviceAllInside = -1;
int ServiceAllEventProc(Kel_Event *evPtr, int flags) {
    (void)evPtr;
    (void)flags;
    // The result is 0 if the mode is none inside an event procedure, which is the case under
    // Kel_DoOneEvent. The start value -1 would show that the procedure did not run.
    serviceAllInside = Kel_ServiceAll();
    return 1;
}

TEST_F(EventQueue, ServiceModesAndServiceAll) {
    EXPECT_EQ(Kel_GetServiceMode(), KEL_SERVICE_NONE);
    EXPECT_EQ(Kel_ServiceAll(), 0) << "nothing is done in mode none";

    Queue("a", KEL_QUEUE_TAIL);
    Queue("b", KEL_QUEUE_TAIL);
    static int idleCount;
    idleCount = 0;
    Kel_DoWhenIdle([](ClientData) { idleCount++; }, nullptr);
    EXPECT_EQ(Kel_SetServiceMode(KEL_SERVICE_ALL), KEL_SERVICE_NONE);
    // A single call runs both queued events and the idle callback, unlike Kel_DoOneEvent, yet the
    // result is 1 and not a count.
    EXPECT_EQ(Kel_ServiceAll(), 1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(idleCount, 1);
    EXPECT_EQ(Kel_GetServiceMode(), KEL_SERVICE_ALL);
    EXPECT_EQ(Kel_ServiceAll(), 0) << "nothing left";

    auto *evPtr = reinterpret_cast<Kel_Event *>(Kel_Alloc(sizeof(Kel_Event)));
    evPtr->proc = ServiceAllEventProc;
    Kel_QueueEvent(evPtr, KEL_QUEUE_TAIL);
    EXPECT_EQ(Kel_DoOneEvent(KEL_ALL_EVENTS), 1);
    EXPECT_EQ(serviceAllInside, 0) << "Kel_DoOneEvent runs in mode none";
    EXPECT_EQ(Kel_GetServiceMode(), KEL_SERVICE_ALL) << "and restores the mode";
    // Setting a mode returns the previous one. This also puts back the mode that the test found at
    // its start.
    EXPECT_EQ(Kel_SetServiceMode(KEL_SERVICE_NONE), KEL_SERVICE_ALL);
}

TEST_F(EventQueue, SetNotifierReplacesTheFourProcedures) {
    static std::vector<std::string> calls;
    calls.clear();
    // The procedures are global to the library, so they are copied first and restored before the
    // fixture's TearDown uses the notifier again.
    Kel_NotifierProcs saved = kelNotifierProcs;
    Kel_NotifierProcs procs;
    procs.setTimerProc = [](Kel_Time *) { calls.push_back("setTimer"); };
    procs.waitForEventProc = [](Kel_Time *) {
        calls.push_back("wait");
        return 0;
    };
    procs.createFileHandlerProc = [](int fd, int, Kel_FileProc *, ClientData) {
        calls.push_back("create " + std::to_string(fd));
    };
    procs.deleteFileHandlerProc = [](int fd) { calls.push_back("delete " + std::to_string(fd)); };
    Kel_SetNotifier(&procs);
    Kel_Time t = {1, 0};
    Kel_SetTimer(&t);
    Kel_WaitForEvent(&t);
    Kel_CreateFileHandler(7, KEL_READABLE, nullptr, nullptr);
    Kel_DeleteFileHandler(7);
    // Outside a source's setup there is no wait to shorten, so the block time goes straight to the
    // timer. That accounts for the second "setTimer" at the end of the list.
    Kel_SetMaxBlockTime(&t);
    Kel_SetNotifier(&saved);
    EXPECT_EQ(calls, (std::vector<std::string>{"setTimer", "wait", "create 7", "delete 7", "setTimer"}));
}

TEST_F(EventQueue, AnEventForAThreadWithoutAQueueIsNotQueued) {
    TestEvent *evPtr = NewEvent("lost");
    Kel_ThreadQueueEvent(0x7FFFFFF0, &evPtr->header, KEL_QUEUE_TAIL);
    Kel_ThreadAlert(0x7FFFFFF0);
    EXPECT_EQ(Kel_ServiceEvent(KEL_ALL_EVENTS), 0);
    // The event was not queued, so it still belongs to the test, which has to free it.
    Kel_Free(reinterpret_cast<char *>(evPtr));
}

TEST_F(EventQueue, ThreadQueueEventReachesTheOwnQueue) {
    Kel_ThreadQueueEvent(Kel_GetCurrentThread(), &NewEvent("mine")->header, KEL_QUEUE_TAIL);
    EXPECT_EQ(Kel_ServiceEvent(KEL_ALL_EVENTS), 1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"mine"}));
}

} // namespace
