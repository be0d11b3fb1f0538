// Tests of the host's semaphores: mutex ownership, nesting and its codes, event posting,
// resetting and waiting with time limits, and handle validity.
#include <os2.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Mutex and event semaphores are driven from the test's thread and from helper threads, and the
// return codes tell what state each semaphore is in. A mutex goes through create, request, release
// and close, where releases must match requests before the close succeeds; an event goes through
// post, wait and reset. Helper threads put their results in captured variables, which are mostly
// read after the join, so plain variables suffice there and atomics serve where threads overlap.
// Time limits are in milliseconds, with SEM_IMMEDIATE_RETURN for a poll.
TEST(MutexSem, OwnerNestsAndReleasesAsOften) {
    HMTX hmtx = 0;
    ASSERT_EQ(DosCreateMutexSem(nullptr, &hmtx, DC_SEM_SHARED, FALSE), NO_ERROR);
    EXPECT_NE(hmtx, 0u);
    EXPECT_EQ(DosRequestMutexSem(hmtx, SEM_INDEFINITE_WAIT), NO_ERROR);
    EXPECT_EQ(DosRequestMutexSem(hmtx, SEM_IMMEDIATE_RETURN), NO_ERROR);
    PID pid = 0;
    TID tid = 0;
    ULONG count = 0;
    EXPECT_EQ(DosQueryMutexSem(hmtx, &pid, &tid, &count), NO_ERROR);
    EXPECT_EQ(count, 2u);
    PTIB tib;
    DosGetInfoBlocks(&tib, nullptr);
    EXPECT_EQ(tid, tib->tib_ptib2->tib2_ultid);
    EXPECT_EQ(DosCloseMutexSem(hmtx), static_cast<APIRET>(ERROR_SEM_BUSY));

    APIRET otherRequest = NO_ERROR;
    APIRET otherRelease = NO_ERROR;
    std::thread other([&] {
        otherRequest = DosRequestMutexSem(hmtx, SEM_IMMEDIATE_RETURN);
        otherRelease = DosReleaseMutexSem(hmtx);
    });
    other.join();
    EXPECT_EQ(otherRequest, static_cast<APIRET>(ERROR_TIMEOUT));
    EXPECT_EQ(otherRelease, static_cast<APIRET>(ERROR_NOT_OWNER));

    EXPECT_EQ(DosReleaseMutexSem(hmtx), NO_ERROR);
    EXPECT_EQ(DosReleaseMutexSem(hmtx), NO_ERROR);
    EXPECT_EQ(DosReleaseMutexSem(hmtx), static_cast<APIRET>(ERROR_NOT_OWNER));
    EXPECT_EQ(DosCloseMutexSem(hmtx), NO_ERROR);
    EXPECT_EQ(DosRequestMutexSem(hmtx, 0), static_cast<APIRET>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(DosCloseMutexSem(hmtx), static_cast<APIRET>(ERROR_INVALID_HANDLE));
}

TEST(MutexSem, CreatedOwnedBelongsToTheCreator) {
    HMTX hmtx;
    ASSERT_EQ(DosCreateMutexSem(nullptr, &hmtx, 0, TRUE), NO_ERROR);
    APIRET otherRequest = NO_ERROR;
    // The creator holds the mutex until after the join, so a one-millisecond limit must run out
    // however the threads are scheduled.
    std::thread other([&] { otherRequest = DosRequestMutexSem(hmtx, 1); });
    other.join();
    EXPECT_EQ(otherRequest, static_cast<APIRET>(ERROR_TIMEOUT));
    EXPECT_EQ(DosReleaseMutexSem(hmtx), NO_ERROR);
    EXPECT_EQ(DosCloseMutexSem(hmtx), NO_ERROR);
}

TEST(MutexSem, WaiterGetsTheSemaphoreWhenTheOwnerReleasesIt) {
    HMTX hmtx;
    ASSERT_EQ(DosCreateMutexSem(nullptr, &hmtx, 0, TRUE), NO_ERROR);
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        got = DosRequestMutexSem(hmtx, SEM_INDEFINITE_WAIT) == NO_ERROR;
        DosReleaseMutexSem(hmtx);
    });
    // The pause gives the waiter time to block. The check after it holds even if the waiter has
    // not started yet, because this thread still owns the mutex.
    DosSleep(5);
    EXPECT_FALSE(got.load());
    DosReleaseMutexSem(hmtx);
    waiter.join();
    // The waiter stores its result before it ends, so the join makes this read certain.
    EXPECT_TRUE(got.load());
    EXPECT_EQ(DosCloseMutexSem(hmtx), NO_ERROR);
}

TEST(MutexSem, BadArgumentsAreRefused) {
    HMTX hmtx;
    EXPECT_EQ(DosCreateMutexSem(nullptr, nullptr, 0, FALSE), static_cast<APIRET>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(DosCreateMutexSem(nullptr, &hmtx, 0x80, FALSE), static_cast<APIRET>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(DosRequestMutexSem(0, 0), static_cast<APIRET>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(DosReleaseMutexSem(12345), static_cast<APIRET>(ERROR_INVALID_HANDLE));
    HEV hev;
    // Both kinds of semaphore have their handles checked for kind as well as validity, so a live
    // event handle is refused by a mutex call.
    ASSERT_EQ(DosCreateEventSem(nullptr, &hev, 0, FALSE), NO_ERROR);
    EXPECT_EQ(DosRequestMutexSem(hev, 0), static_cast<APIRET>(ERROR_INVALID_HANDLE)) << "an event is no mutex";
    EXPECT_EQ(DosCloseEventSem(hev), NO_ERROR);
}

TEST(MutexSem, ExcludesUnderContention) {
    HMTX hmtx;
    ASSERT_EQ(DosCreateMutexSem(nullptr, &hmtx, DC_SEM_SHARED, FALSE), NO_ERROR);
    // The counter is a plain long, so only the mutex keeps increments from being lost: 6 threads
    // of 10000 rounds must give exactly 60000.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; t++) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; i++) {
                DosRequestMutexSem(hmtx, SEM_INDEFINITE_WAIT);
                counter++;
                DosReleaseMutexSem(hmtx);
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(counter, 60000);
    EXPECT_EQ(DosCloseMutexSem(hmtx), NO_ERROR);
}

TEST(MutexSem, TimedRequestsUnderContentionLoseNoHandOver) {
    HMTX hmtx;
    ASSERT_EQ(DosCreateMutexSem(nullptr, &hmtx, 0, FALSE), NO_ERROR);
    long counter = 0;
    std::atomic<long> timeouts{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; t++) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 3000; i++) {
                // Mixes the three kinds of wait across threads and rounds: a remainder of 0 waits
                // without limit, 1 and 2 wait that many milliseconds. Thread 1 in round 1 has the
                // sum 2 and so a limit of 2 ms.
                ULONG limit = (t + i) % 3 == 0 ? SEM_INDEFINITE_WAIT : static_cast<ULONG>((t + i) % 3);
                APIRET rc;
                // A request that timed out does not own the mutex, so it is repeated until it
                // succeeds, before the counter is touched. If a release were handed to a waiter
                // that had just given up, the other threads would hang here.
                while ((rc = DosRequestMutexSem(hmtx, limit)) == ERROR_TIMEOUT) {
                    timeouts++;
                }
                ASSERT_EQ(rc, NO_ERROR);
                // Reading and writing are split by a yield to widen the window. If two threads
                // ever held the mutex together, both would store the same value + 1 and the total
                // would fall short of 6 * 3000 = 18000.
                long value = counter;
                std::this_thread::yield();
                counter = value + 1;
                ASSERT_EQ(DosReleaseMutexSem(hmtx), NO_ERROR);
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(counter, 18000);
    EXPECT_EQ(DosCloseMutexSem(hmtx), NO_ERROR);
}

TEST(SemHandles, ClosedHandlesStayInvalidWhenTheirSlotIsReused) {
    HMTX first;
    ASSERT_EQ(DosCreateMutexSem(nullptr, &first, 0, FALSE), NO_ERROR);
    ASSERT_EQ(DosCloseMutexSem(first), NO_ERROR);
    HMTX second;
    ASSERT_EQ(DosCreateMutexSem(nullptr, &second, 0, FALSE), NO_ERROR);
    // A new semaphore must not get the number of the one just closed, or an old handle kept by a
    // caller would quietly act on the new object.
    EXPECT_NE(first, second);
    EXPECT_EQ(DosRequestMutexSem(first, 0), static_cast<APIRET>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(DosReleaseMutexSem(first), static_cast<APIRET>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(DosCloseMutexSem(first), static_cast<APIRET>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(DosRequestMutexSem(second, 0), NO_ERROR);
    EXPECT_EQ(DosReleaseMutexSem(second), NO_ERROR);
    ASSERT_EQ(DosCloseMutexSem(second), NO_ERROR);

    // The same holds across kinds: an event made after a mutex was closed gets a different handle,
    // and the old mutex handle fits neither kind of call.
    HEV event;
    ASSERT_EQ(DosCreateEventSem(nullptr, &event, 0, FALSE), NO_ERROR);
    EXPECT_NE(event, second);
    EXPECT_EQ(DosRequestMutexSem(second, 0), static_cast<APIRET>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(DosPostEventSem(second), static_cast<APIRET>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(DosPostEventSem(event), NO_ERROR);
    EXPECT_EQ(DosCloseEventSem(event), NO_ERROR);
}

TEST(SemHandles, ManySemaphoresLiveAtOnce) {
    std::vector<HEV> events(5000);
    for (HEV &hev : events) {
        ASSERT_EQ(DosCreateEventSem(nullptr, &hev, 0, FALSE), NO_ERROR);
    }
    // Posts only the even entries, so that the loop below can tell whether any of the 5000 events
    // share state: event 0 is found posted, event 1 times out.
    for (size_t i = 0; i < events.size(); i += 2) {
        EXPECT_EQ(DosPostEventSem(events[i]), NO_ERROR);
    }
    for (size_t i = 0; i < events.size(); i++) {
        EXPECT_EQ(DosWaitEventSem(events[i], 0), i % 2 == 0 ? NO_ERROR : static_cast<APIRET>(ERROR_TIMEOUT));
        EXPECT_EQ(DosCloseEventSem(events[i]), NO_ERROR);
    }
}

TEST(EventSem, PostResetAndTheirCodes) {
    HEV hev;
    ASSERT_EQ(DosCreateEventSem(nullptr, &hev, 0, FALSE), NO_ERROR);
    // Starts at a value the query must overwrite, so a count left untouched would not pass for
    // zero.
    ULONG count = 99;
    EXPECT_EQ(DosQueryEventSem(hev, &count), NO_ERROR);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(DosWaitEventSem(hev, SEM_IMMEDIATE_RETURN), static_cast<APIRET>(ERROR_TIMEOUT));
    EXPECT_EQ(DosWaitEventSem(hev, 2), static_cast<APIRET>(ERROR_TIMEOUT));
    EXPECT_EQ(DosResetEventSem(hev, &count), static_cast<APIRET>(ERROR_ALREADY_RESET));
    EXPECT_EQ(DosPostEventSem(hev), NO_ERROR);
    // The second post reports that the event was already posted but is still counted, which is why
    // the reset further down returns 2.
    EXPECT_EQ(DosPostEventSem(hev), static_cast<APIRET>(ERROR_ALREADY_POSTED));
    EXPECT_EQ(DosWaitEventSem(hev, SEM_IMMEDIATE_RETURN), NO_ERROR);
    EXPECT_EQ(DosWaitEventSem(hev, SEM_INDEFINITE_WAIT), NO_ERROR) << "stays posted";
    // Reset returns the number of posts since the event was last clear and clears it, so the next
    // poll times out. Waiting, by contrast, left the event posted.
    EXPECT_EQ(DosResetEventSem(hev, &count), NO_ERROR);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(DosWaitEventSem(hev, 0), static_cast<APIRET>(ERROR_TIMEOUT));
    EXPECT_EQ(DosCloseEventSem(hev), NO_ERROR);
    EXPECT_EQ(DosPostEventSem(hev), static_cast<APIRET>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(DosQueryEventSem(hev, &count), static_cast<APIRET>(ERROR_INVALID_HANDLE));
}

TEST(EventSem, CreatedPostedAndBadArguments) {
    HEV hev;
    ASSERT_EQ(DosCreateEventSem(nullptr, &hev, DC_SEM_SHARED, TRUE), NO_ERROR);
    EXPECT_EQ(DosWaitEventSem(hev, 0), NO_ERROR);
    EXPECT_EQ(DosQueryEventSem(hev, nullptr), static_cast<APIRET>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(DosCloseEventSem(hev), NO_ERROR);
    EXPECT_EQ(DosCreateEventSem(nullptr, nullptr, 0, FALSE), static_cast<APIRET>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(DosCreateEventSem(nullptr, &hev, 2, FALSE), static_cast<APIRET>(ERROR_INVALID_PARAMETER));
    HMTX hmtx;
    ASSERT_EQ(DosCreateMutexSem(nullptr, &hmtx, 0, FALSE), NO_ERROR);
    EXPECT_EQ(DosPostEventSem(hmtx), static_cast<APIRET>(ERROR_INVALID_HANDLE)) << "a mutex is no event";
    EXPECT_EQ(DosCloseMutexSem(hmtx), NO_ERROR);
}

TEST(EventSem, PostReleasesEveryWaiter) {
    HEV hev;
    ASSERT_EQ(DosCreateEventSem(nullptr, &hev, 0, FALSE), NO_ERROR);
    constexpr int kWaiters = 5;
    std::atomic<int> released{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kWaiters; t++) {
        threads.emplace_back([&] {
            if (DosWaitEventSem(hev, SEM_INDEFINITE_WAIT) == NO_ERROR) {
                released++;
            }
        });
    }
    // No post has happened yet, so the count is zero whether or not the threads have reached their
    // wait. One that arrives after the post still gets through, since the event stays posted.
    DosSleep(2);
    EXPECT_EQ(released.load(), 0);
    EXPECT_EQ(DosPostEventSem(hev), NO_ERROR);
    // Joining comes before the close, which would report busy if a thread were still waiting.
    for (auto &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(released.load(), kWaiters);
    EXPECT_EQ(DosCloseEventSem(hev), NO_ERROR);
}

TEST(EventSem, CloseWhileAThreadWaitsIsBusy) {
    /* A close that comes before the waiter is inside its wait succeeds, and the waiter then
     * finds an invalid handle; try until the close meets the waiter inside. */
    for (;;) {
        // Each attempt makes its own event, because an attempt in which the close won has used up
        // the handle.
        HEV hev;
        ASSERT_EQ(DosCreateEventSem(nullptr, &hev, 0, FALSE), NO_ERROR);
        APIRET waitRc = 99;
        std::thread waiter([&] { waitRc = DosWaitEventSem(hev, SEM_INDEFINITE_WAIT); });
        DosSleep(1);
        APIRET closeRc = DosCloseEventSem(hev);
        // The close came first, so the waiter finds an invalid handle and returns by itself; it
        // can be joined without a post.
        if (closeRc == NO_ERROR) {
            waiter.join();
            EXPECT_EQ(waitRc, static_cast<APIRET>(ERROR_INVALID_HANDLE));
            continue;
        }
        // A refused close leaves the event usable. The post must come before the join, since the
        // waiter has no time limit and would otherwise never end.
        EXPECT_EQ(closeRc, static_cast<APIRET>(ERROR_SEM_BUSY));
        EXPECT_EQ(DosPostEventSem(hev), NO_ERROR);
        waiter.join();
        EXPECT_EQ(waitRc, NO_ERROR);
        EXPECT_EQ(DosCloseEventSem(hev), NO_ERROR);
        break;
    }
}

} // namespace
