// Tests of the console-mode notifier: file handlers on pipes and loopback sockets, ready
// reports and their events, descriptors beyond the masks, alerts and events from other threads.
#include "kelTestEvents.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Registers file handlers on pipes and sockets, lets the notifier wait, and checks which handlers
// ran and with which masks. A wait turns ready descriptors into queued events, and servicing an
// event calls its handler, which adds a record to a shared list on the test's thread. A descriptor
// stays ready until its data is read, so tests read the byte or delete the handler to silence it.
// Other tests use alerts and events from further threads, and pin down when a wait without a time
// limit is refused because nothing could end it.
struct Call {
    int fd;
    int mask;
};

// The list has no lock, so RecordFile is registered on the test's own thread alone; the test with
// several threads counts through an atomic instead.
std::vector<Call> &Calls() {
    static std::vector<Call> calls;
    return calls;
}

// The client data is the descriptor itself, stored in the pointer by FdData, and is never
// dereferenced.
void RecordFile(ClientData clientData, int mask) {
    Calls().push_back(Call{static_cast<int>(reinterpret_cast<intptr_t>(clientData)), mask});
}

ClientData FdData(int fd) { return reinterpret_cast<ClientData>(static_cast<intptr_t>(fd)); }

// Owns both descriptors and closes them at the end of the scope. A handler on either end should be
// deleted before that, while the number still belongs to this pipe.
class Pipe {
  public:
    Pipe() { EXPECT_EQ(pipe(fds_), 0); }
    ~Pipe() {
        close(fds_[0]);
        close(fds_[1]);
    }
    int readEnd() const { return fds_[0]; }
    int writeEnd() const { return fds_[1]; }
    // Sends one byte however long the text is, which ReadOne takes out again.
    void Write(const char *text) { ASSERT_GT(write(fds_[1], text, 1), 0); }
    void ReadOne() {
        char c;
        ASSERT_EQ(read(fds_[0], &c, 1), 1);
    }

  private:
    int fds_[2];
};

class ConsoleNotifier : public ConsoleEvents {
  protected:
    void SetUp() override {
        ConsoleEvents::SetUp();
        Calls().clear();
    }
    // n counts from the last time the list was cleared, so a test that runs in stages passes a
    // growing total. The wait has no time limit: a report that never comes hangs the test instead
    // of failing it.
    void RunUntilCalls(size_t n) {
        while (Calls().size() < n) {
            Kel_DoOneEvent(KEL_FILE_EVENTS);
        }
    }
};

TEST_F(ConsoleNotifier, AReadablePipeCallsItsHandler) {
    Pipe p;
    Kel_CreateFileHandler(p.readEnd(), KEL_READABLE, RecordFile, FdData(p.readEnd()));
    EXPECT_EQ(Kel_DoOneEvent(KEL_FILE_EVENTS | KEL_DONT_WAIT), 0) << "nothing to read yet";
    EXPECT_TRUE(Calls().empty());

    // The byte may arrive before or during the wait, and the handler has to be called in both
    // cases.
    std::thread writer([&p] { p.Write("x"); });
    RunUntilCalls(1);
    writer.join();
    EXPECT_EQ(Calls()[0].fd, p.readEnd());
    EXPECT_EQ(Calls()[0].mask, KEL_READABLE);
    p.ReadOne();
    Kel_DeleteFileHandler(p.readEnd());
}

TEST_F(ConsoleNotifier, HandlersGetOnlyTheKindsTheyAskFor) {
    Pipe p;
    Kel_CreateFileHandler(p.writeEnd(), KEL_WRITABLE | KEL_READABLE, RecordFile, FdData(p.writeEnd()));
    RunUntilCalls(1);
    EXPECT_EQ(Calls()[0].mask, KEL_WRITABLE);

    // A second registration for the same descriptor replaces the first one. Were the masks joined,
    // the still writable end would be reported again.
    Kel_CreateFileHandler(p.writeEnd(), KEL_READABLE, RecordFile, FdData(p.writeEnd()));
    EXPECT_EQ(Kel_DoOneEvent(KEL_FILE_EVENTS | KEL_DONT_WAIT), 0)
        << "changing the mask replaces it: the write end never becomes readable";
    Kel_DeleteFileHandler(p.writeEnd());
}

TEST_F(ConsoleNotifier, APollReturnsAfterOnePassWithItsReadyMasks) {
    Pipe a;
    Pipe b;
    a.Write("x");
    Kel_CreateFileHandler(a.readEnd(), KEL_READABLE, RecordFile, FdData(a.readEnd()));
    Kel_CreateFileHandler(b.readEnd(), KEL_READABLE, RecordFile, FdData(b.readEnd()));
    // A zero time makes the wait a poll that looks once and returns.
    Kel_Time zero = {0, 0};
    EXPECT_EQ(Kel_WaitForEvent(&zero), 0);
    EXPECT_TRUE(Calls().empty()) << "the wait only queues events";
    EXPECT_EQ(Kel_ServiceEvent(KEL_FILE_EVENTS), 1);
    // A second event here would have to come from b, whose pipe is empty.
    EXPECT_EQ(Kel_ServiceEvent(KEL_FILE_EVENTS), 0);
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].fd, a.readEnd());
    a.ReadOne();
    Kel_DeleteFileHandler(a.readEnd());
    Kel_DeleteFileHandler(b.readEnd());
}

TEST_F(ConsoleNotifier, ASecondReadyReportQueuesNoSecondEvent) {
    Pipe p;
    p.Write("x");
    Kel_CreateFileHandler(p.readEnd(), KEL_READABLE, RecordFile, FdData(p.readEnd()));
    Kel_Time zero = {0, 0};
    Kel_WaitForEvent(&zero);
    // The byte is still unread, so this poll finds the descriptor ready again while the first
    // event is still in the queue.
    Kel_WaitForEvent(&zero);
    // The event does not match the timer flag and stays queued for the next call.
    EXPECT_EQ(Kel_ServiceEvent(KEL_TIMER_EVENTS), 0) << "file events wait for the file flag";
    EXPECT_EQ(Kel_ServiceEvent(KEL_FILE_EVENTS), 1);
    EXPECT_EQ(Kel_ServiceEvent(KEL_FILE_EVENTS), 0);
    EXPECT_EQ(Calls().size(), 1u);
    p.ReadOne();
    Kel_DeleteFileHandler(p.readEnd());
}

TEST_F(ConsoleNotifier, AnEventOfADeletedHandlerDoesNothing) {
    Pipe p;
    p.Write("x");
    Kel_CreateFileHandler(p.readEnd(), KEL_READABLE, RecordFile, FdData(p.readEnd()));
    Kel_Time zero = {0, 0};
    Kel_WaitForEvent(&zero);
    Kel_DeleteFileHandler(p.readEnd());
    // Deleting a handler that is already gone has no effect.
    Kel_DeleteFileHandler(p.readEnd());
    // The queued event outlives its handler. It finds none for its descriptor, calls nothing and
    // still counts as serviced, so it does not stay in the queue.
    EXPECT_EQ(Kel_ServiceEvent(KEL_FILE_EVENTS), 1) << "the event is used up";
    EXPECT_TRUE(Calls().empty());
    p.ReadOne();
}

TEST_F(ConsoleNotifier, LoopbackSocketsReportAcceptAndData) {
    int server = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname below reads the chosen one back into
    // addr for the client.
    addr.sin_port = 0;
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(listen(server, 1), 0);
    socklen_t len = sizeof(addr);
    getsockname(server, reinterpret_cast<sockaddr *>(&addr), &len);

    Kel_CreateFileHandler(server, KEL_READABLE, RecordFile, FdData(server));
    int client = socket(AF_INET, SOCK_STREAM, 0);
    // The connection completes against the listen queue before accept is called, so one thread can
    // play both sides.
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    RunUntilCalls(1);
    EXPECT_EQ(Calls()[0].fd, server) << "a connection waits to be accepted";
    int accepted = accept(server, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    // The listening socket has done its part; without its handler the calls that follow come from
    // the connected pair.
    Kel_DeleteFileHandler(server);

    Kel_CreateFileHandler(accepted, KEL_READABLE, RecordFile, FdData(accepted));
    Kel_CreateFileHandler(client, KEL_WRITABLE, RecordFile, FdData(client));
    // The total includes the accept. Nothing has been sent yet, so the second call can only be the
    // client becoming writable.
    RunUntilCalls(2);
    EXPECT_EQ(Calls()[1].fd, client);
    EXPECT_EQ(Calls()[1].mask, KEL_WRITABLE);
    // An idle socket stays writable, so this handler would go on being called and fill the places
    // meant for the data.
    Kel_DeleteFileHandler(client);

    ASSERT_EQ(write(client, "hello", 5), 5);
    RunUntilCalls(3);
    EXPECT_EQ(Calls()[2].fd, accepted);
    EXPECT_EQ(Calls()[2].mask, KEL_READABLE);
    char buf[8];
    // Empties the receive buffer, so that the next report stands for the closed connection and not
    // for data left over.
    EXPECT_EQ(read(accepted, buf, sizeof(buf)), 5);

    close(client);
    RunUntilCalls(4);
    EXPECT_EQ(Calls()[3].mask, KEL_READABLE) << "the end of the stream reads as readable";
    Kel_DeleteFileHandler(accepted);
    close(accepted);
    close(server);
}

TEST_F(ConsoleNotifier, DescriptorsOfAnyNumberAreWatched) {
    Pipe p;
    p.Write("x");
    errno = 0;
    Kel_CreateFileHandler(-1, KEL_READABLE, RecordFile, FdData(-1));
    EXPECT_EQ(errno, EBADF) << "a negative descriptor is refused";
    Kel_Time zero = {0, 0};
    // Had a handler been made for -1, this poll could have queued an event for it.
    Kel_WaitForEvent(&zero);
    EXPECT_EQ(Kel_ServiceEvent(KEL_FILE_EVENTS), 0) << "no handler was made";

    /* Past the first 256 descriptors and the masks' later growth, with the highest one
     * deleted while a lower one is still watched. */
    std::vector<int> fds;
    // F_DUPFD returns the lowest free descriptor not below the given number. All four are copies
    // of the same read end, so the one unread byte makes each of them ready.
    for (int at : {255, 256, 300, 1100}) {
        int fd = fcntl(p.readEnd(), F_DUPFD, at);
        ASSERT_GE(fd, at);
        fds.push_back(fd);
    }
    for (int fd : fds) {
        Kel_CreateFileHandler(fd, KEL_READABLE, RecordFile, FdData(fd));
    }
    RunUntilCalls(fds.size());
    std::vector<int> seen;
    for (const Call &call : Calls()) {
        EXPECT_EQ(call.mask, KEL_READABLE);
        seen.push_back(call.fd);
    }
    std::sort(seen.begin(), seen.end());
    // The copies were made in ascending order, so the sorted calls must equal the list: each
    // handler ran once and none was left out.
    EXPECT_EQ(seen, fds);
    Kel_DeleteFileHandler(fds.back());
    Calls().clear();
    // The byte is still unread, so the three lower descriptors are ready again and one of them
    // must be served.
    RunUntilCalls(1);
    EXPECT_NE(Calls()[0].fd, fds.back()) << "the deleted handler is not called";
    for (int fd : fds) {
        Kel_DeleteFileHandler(fd);
        close(fd);
    }
}

TEST_F(ConsoleNotifier, AClosedDescriptorWakesItsOwnerInsteadOfStallingTheNotifier) {
    // Uses plain descriptors instead of Pipe because the test closes them itself, and Pipe would
    // close the same numbers again.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    Kel_CreateFileHandler(fds[0], KEL_READABLE, RecordFile, FdData(fds[0]));
    close(fds[0]);
    close(fds[1]);
    RunUntilCalls(1);
    // The closed descriptor is reported as readable, so its owner learns of the error when it
    // tries to read.
    EXPECT_EQ(Calls()[0].mask, KEL_READABLE);
    Kel_DeleteFileHandler(fds[0]);
}

TEST_F(ConsoleNotifier, AnAlertBeforeTheWaitEndsTheNextWaitAtOnce) {
    // The alert is remembered until the next wait. Without it this wait would be refused with -1,
    // as there is no handler or other event loop.
    Kel_ThreadAlert(Kel_GetCurrentThread());
    EXPECT_EQ(Kel_WaitForEvent(nullptr), 0);
}

TEST_F(ConsoleNotifier, AnAlertFromAnotherThreadEndsAWaitWithoutTime) {
    /* Another thread with an event loop of its own may queue events for this one and alert
     * it, so the wait is for ever rather than refused. */
    Kel_ThreadId self = Kel_GetCurrentThread();
    std::atomic<bool> started{false};
    std::atomic<bool> waited{false};
    std::thread alerter([&] {
        KelInitSubsystems();
        // Set after the initialization, so the main thread does not start its wait before this
        // thread has an event loop of its own.
        started = true;
        // Alerts repeatedly, so one is sure to arrive however the two threads are scheduled.
        while (!waited) {
            Kel_ThreadAlert(self);
            std::this_thread::yield();
        }
        Kel_FinalizeThread();
    });
    while (!started) {
        std::this_thread::yield();
    }
    EXPECT_EQ(Kel_WaitForEvent(nullptr), 0);
    // Must come before the join, since the other thread loops until it sees this flag.
    waited = true;
    alerter.join();
}

TEST_F(ConsoleNotifier, AWaitForEverWithNothingThatCanEndItIsRefused) {
    EXPECT_EQ(Kel_WaitForEvent(nullptr), -1) << "no handler, no alert, no other event loop";
    // The refused wait makes the event loop return 0 instead of blocking for ever.
    EXPECT_EQ(Kel_DoOneEvent(KEL_ALL_EVENTS), 0);

    Kel_Time later = {0, 1000};
    EXPECT_EQ(Kel_WaitForEvent(&later), 0) << "a wait with a time ends by itself";

    Pipe p;
    Kel_CreateFileHandler(p.readEnd(), KEL_READABLE, RecordFile, FdData(p.readEnd()));
    p.Write("x");
    EXPECT_EQ(Kel_WaitForEvent(nullptr), 0) << "a watched descriptor can end it";
    Kel_DeleteFileHandler(p.readEnd());
    // Uses up the event that the wait queued for the handler just deleted, so that it cannot
    // affect the checks below.
    while (Kel_ServiceEvent(KEL_FILE_EVENTS)) {
    }

    // While this handler exists a wait without a time limit is allowed, as a mark from another
    // thread could end it.
    Kel_AsyncHandler async = Kel_AsyncCreate([](ClientData, Kel_Interp *, int code) { return code; }, nullptr);
    std::thread marker([async] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Kel_AsyncMark(async);
    });
    EXPECT_EQ(Kel_WaitForEvent(nullptr), 0) << "an asynchronous handler's mark can end it";
    marker.join();
    EXPECT_EQ(Kel_AsyncReady(), 1);
    // Runs the marked handler, which takes back the mark before the handler is deleted.
    Kel_AsyncInvoke(nullptr, 0);
    Kel_AsyncDelete(async);
    // With the asynchronous handler gone nothing can end the wait, so it is refused again.
    EXPECT_EQ(Kel_WaitForEvent(nullptr), -1);
}

// The header must stay the first member: the queue handles a Kel_Event pointer, and the event
// procedure casts it back to the whole structure.
struct CrossEvent {
    Kel_Event header;
    int value;
};
std::atomic<int> crossValue{0};

int CrossEventProc(Kel_Event *evPtr, int flags) {
    (void)flags;
    crossValue = reinterpret_cast<CrossEvent *>(evPtr)->value;
    // 1 tells the queue that the event is finished and can be removed.
    return 1;
}

TEST_F(ConsoleNotifier, AnEventQueuedFromAnotherThreadIsServicedAfterItsAlert) {
    crossValue = 0;
    Kel_ThreadId self = Kel_GetCurrentThread();
    std::thread sender([self] {
        // The memory comes from Kel_Alloc because the event belongs to the receiving queue once it
        // is added; the sender must not free it.
        auto *evPtr = reinterpret_cast<CrossEvent *>(Kel_Alloc(sizeof(CrossEvent)));
        evPtr->header.proc = CrossEventProc;
        evPtr->value = 42;
        Kel_ThreadQueueEvent(self, &evPtr->header, KEL_QUEUE_TAIL);
        // Comes after the event is queued, so that a thread woken by the alert finds it there.
        Kel_ThreadAlert(self);
    });
    // The sender sets up no event loop, so a wait may be refused and return at once; the loop then
    // simply tries again. Zero means not yet received, which is why the event carries another
    // value.
    while (crossValue == 0) {
        Kel_DoOneEvent(KEL_ALL_EVENTS);
    }
    sender.join();
    EXPECT_EQ(crossValue, 42);
}

TEST_F(ConsoleNotifier, ThreadsWaitOnTheirOwnHandlersAndTheNotifierStopsWithTheLast) {
    constexpr int kThreads = 4;
    std::vector<std::pair<int, int>> pipes(kThreads);
    for (auto &fds : pipes) {
        int raw[2];
        ASSERT_EQ(pipe(raw), 0);
        fds = {raw[0], raw[1]};
    }
    std::atomic<int> served{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&, t] {
            KelInitSubsystems();
            // The handler is a lambda without captures, so it reaches its thread through
            // thread-local variables: done belongs to one thread, while servedPtr leads each of
            // them to the shared counter.
            static thread_local std::atomic<int> *servedPtr;
            servedPtr = &served;
            static thread_local bool done;
            done = false;
            Kel_CreateFileHandler(pipes[t].first, KEL_READABLE,
                                  [](ClientData, int) {
                                      done = true;
                                      (*servedPtr)++;
                                  },
                                  nullptr);
            // The handler leaves the byte unread, so the descriptor stays ready; the loop stops
            // after the first call, and each thread adds exactly one to the count.
            while (!done) {
                Kel_DoOneEvent(KEL_FILE_EVENTS);
            }
            Kel_DeleteFileHandler(pipes[t].first);
            // Each thread ends its own part of the library, so the notifier loses its users one by
            // one.
            Kel_FinalizeThread();
        });
    }
    // Writes from the last pipe to the first, so the threads are not served in the order they were
    // started. A byte written before its handler exists waits in the pipe and is still reported.
    for (int t = kThreads - 1; t >= 0; t--) {
        ASSERT_EQ(write(pipes[t].second, "x", 1), 1);
    }
    for (auto &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(served, kThreads);
    for (auto &fds : pipes) {
        close(fds.first);
        close(fds.second);
    }
}

// Does not use the fixture, because each round starts the library and finalizes it completely by
// itself.
TEST(ConsoleNotifierLife, TheNotifierStartsAndStopsWithTheProcessAgainAndAgain) {
    KelOS2SetUsePm(0);
    for (int round = 0; round < 3; round++) {
        KelInitSubsystems();
        Pipe p;
        p.Write("x");
        // Static because the handler has no captures, and set to 0 in each round because its value
        // survives from the one before.
        static int calls;
        calls = 0;
        Kel_CreateFileHandler(p.readEnd(), KEL_READABLE, [](ClientData, int) { calls++; }, nullptr);
        while (calls == 0) {
            Kel_DoOneEvent(KEL_FILE_EVENTS);
        }
        // The handler goes before the library is finalized, and the pipe closes after that at the
        // end of the round.
        Kel_DeleteFileHandler(p.readEnd());
        Kel_Finalize();
    }
}

} // namespace
