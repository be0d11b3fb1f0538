// Tests of mutexes and threads: exclusion under contention, re-entry by the holder, one
// semaphore for a fresh mutex raced by many threads, thread start and identity.
#include "kelOS2Int.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace {

/* Lets a group of threads start their work together. */
class StartGate {
  public:
    // The count must equal the number of threads that will call Arrive. If fewer arrive, waiting_
    // stays above zero and those that did spin forever.
    explicit StartGate(int count) : waiting_(count) {}
    // Each caller lowers the count and then yields until it is zero, so nobody leaves before the
    // last one has come. With a count of 8, the first seven leave 7 down to 1 and wait, and the
    // eighth makes it 0 and frees them all. Nothing raises the count again, so a gate serves one
    // start only.
    void Arrive() {
        waiting_--;
        while (waiting_.load() > 0) {
            std::this_thread::yield();
        }
    }

  private:
    std::atomic<int> waiting_;
};

TEST(Mutex, ContendedCounterEndsExact) {
    // Static storage starts the cell as null, and the first Kel_MutexLock makes the record behind
    // it. All eight threads may therefore meet a null cell here.
    static Kel_Mutex mutex;
    constexpr int kThreads = 8;
    constexpr int kIncrements = 20000;
    long counter = 0;
    StartGate gate(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&] {
            gate.Arrive();
            for (int i = 0; i < kIncrements; i++) {
                Kel_MutexLock(&mutex);
                // The read and the write of the counter are kept apart on purpose. If a second
                // thread got in between, both would read the same value, both would store value +
                // 1, and one increment would be lost.
                long value = counter;
                // Yielding while the lock is held invites the other threads to try to get in. It
                // happens at i = 0, 64, ... 19968, so 313 times in each thread.
                if (i % 64 == 0) {
                    std::this_thread::yield();
                }
                counter = value + 1;
                Kel_MutexUnlock(&mutex);
            }
        });
    }
    // The counter is a plain long, so it may be read without the lock only after every writer has
    // been joined.
    for (auto &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(counter, static_cast<long>(kThreads) * kIncrements);
    Kel_MutexFinalize(&mutex);
    EXPECT_EQ(mutex, nullptr);
}

TEST(Mutex, HolderMayLockAgainAndMustUnlockAsOften) {
    static Kel_Mutex mutex;
    Kel_MutexLock(&mutex);
    Kel_MutexLock(&mutex);
    Kel_MutexLock(&mutex);
    ULONG count = 0;
    TID owner = 0;
    // The semaphore is queried directly while this thread holds it, to see the owner and the
    // number of requests not yet released.
    ASSERT_EQ(DosQueryMutexSem(mutex->hmtx, nullptr, &owner, &count), NO_ERROR);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(owner, Kel_GetCurrentThread());

    std::atomic<bool> otherGotIt{false};
    // Two of the three locks are given back, which leaves a count of 1 and the same owner.
    Kel_MutexUnlock(&mutex);
    Kel_MutexUnlock(&mutex);
    /* Still held once: another thread cannot have it yet. */
    std::thread probe([&] { otherGotIt = DosRequestMutexSem(mutex->hmtx, SEM_IMMEDIATE_RETURN) == NO_ERROR; });
    // This thread keeps the mutex until after the join, so the probe must ask without waiting. A
    // blocking request would never return and the join would hang.
    probe.join();
    EXPECT_FALSE(otherGotIt.load());

    // The third unlock matches the third lock and lets the mutex go. The taker can then use the
    // ordinary blocking lock. If the mutex were still held, the test would hang in the join rather
    // than fail an expectation.
    Kel_MutexUnlock(&mutex);
    std::thread taker([&] {
        Kel_MutexLock(&mutex);
        otherGotIt = true;
        Kel_MutexUnlock(&mutex);
    });
    taker.join();
    EXPECT_TRUE(otherGotIt.load());
    Kel_MutexFinalize(&mutex);
}

TEST(Mutex, FreshMutexRacedByManyThreadsGetsOneSemaphore) {
    static Kel_Mutex mutex;
    constexpr int kThreads = 16;
    StartGate gate(kThreads);
    // Every thread writes only its own element, so the vector needs no lock of its own.
    std::vector<Kel_Mutex_ *> seen(kThreads, nullptr);
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&, t] {
            gate.Arrive();
            Kel_MutexLock(&mutex);
            // fetch_add returns the count before the addition, so anything but 0 means another
            // thread is between lock and unlock. That would happen if two threads had each made a
            // semaphore for the same null cell.
            if (inside.fetch_add(1) != 0) {
                overlaps++;
            }
            seen[t] = mutex;
            std::this_thread::yield();
            // The count must go down before the unlock. Otherwise the next holder could still see
            // 1 and report an overlap that never took place.
            inside--;
            Kel_MutexUnlock(&mutex);
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(overlaps.load(), 0);
    // The set folds equal pointers together, so sixteen sightings of one record leave one element.
    // A second record, or a null left by a thread, would make it two.
    std::set<Kel_Mutex_ *> records(seen.begin(), seen.end());
    EXPECT_EQ(records.size(), 1u);
    EXPECT_EQ(*records.begin(), mutex);
    Kel_MutexFinalize(&mutex);
}

TEST(Mutex, UnlockOfAMutexNeverLockedDoesNothing) {
    static Kel_Mutex mutex;
    // An unlock of a null cell must not make a record, and both finalizers below must accept the
    // null cell as well.
    Kel_MutexUnlock(&mutex);
    EXPECT_EQ(mutex, nullptr);
    KelpFinalizeMutex(&mutex);
    Kel_MutexFinalize(&mutex);
    EXPECT_EQ(mutex, nullptr);
}

TEST(Mutex, FinalizedMutexIsMadeAgainOnNextLock) {
    static Kel_Mutex mutex;
    Kel_MutexLock(&mutex);
    Kel_MutexUnlock(&mutex);
    Kel_MutexFinalize(&mutex);
    EXPECT_EQ(mutex, nullptr);
    Kel_MutexLock(&mutex);
    EXPECT_NE(mutex, nullptr);
    Kel_MutexUnlock(&mutex);
    /* Forgotten once, remembered again: finalising everything releases it exactly once. */
    KelFinalizeThreadData();
    // The cell is not passed to this call. The null below shows that the second lock registered it
    // again after Kel_MutexFinalize had dropped it.
    KelFinalizeSynchronization();
    EXPECT_EQ(mutex, nullptr);
}

TEST(Mutex, AllocatorMutexIsMadeOnceAndLocks) {
    Kel_Mutex *first = Kel_GetAllocMutex();
    Kel_Mutex *second = Kel_GetAllocMutex();
    EXPECT_EQ(first, second);
    // A static cell stays null until its first lock, but this one must already have its record
    // when the getter returns it.
    ASSERT_NE(*first, nullptr);
    Kel_MutexLock(first);
    Kel_MutexLock(first);
    Kel_MutexUnlock(first);
    Kel_MutexUnlock(first);
}

TEST(Threads, CurrentThreadIdsDifferAcrossThreadsAndAgreeWithCreation) {
    Kel_ThreadId mainId = Kel_GetCurrentThread();
    EXPECT_EQ(mainId, Kel_GetCurrentThread());
    Kel_ThreadId otherId = 0;
    std::thread other([&] { otherId = Kel_GetCurrentThread(); });
    other.join();
    EXPECT_NE(otherId, 0u);
    EXPECT_NE(otherId, mainId);

    // The thread procedure is a lambda without captures, so it can be passed as a plain function
    // pointer. It reaches these statics directly, while the local data has to travel through the
    // ClientData argument.
    static Kel_Mutex mutex;
    static Kel_Condition done;
    struct Shared {
        Kel_ThreadId seenId = 0;
        bool finished = false;
    } shared;
    Kel_ThreadId createdId = 0;
    // Taking the mutex before the thread exists holds the new thread at its own lock until the
    // wait below releases it. The notification cannot come before this thread is waiting.
    Kel_MutexLock(&mutex);
    ASSERT_EQ(Kel_CreateThread(
                  &createdId,
                  [](ClientData data) {
                      auto *s = static_cast<Shared *>(data);
                      Kel_MutexLock(&mutex);
                      s->seenId = Kel_GetCurrentThread();
                      // The thread does not touch the shared data after this. That data lives on
                      // the test's stack, and the test may return once it has seen the flag.
                      s->finished = true;
                      Kel_ConditionNotify(&done);
                      Kel_MutexUnlock(&mutex);
                  },
                  &shared, KEL_THREAD_STACK_DEFAULT, KEL_THREAD_NOFLAGS),
              KEL_OK);
    // The flag decides, not the wake-up: a wait that returns early just goes round again.
    while (!shared.finished) {
        Kel_ConditionWait(&done, &mutex, nullptr);
    }
    Kel_MutexUnlock(&mutex);
    EXPECT_EQ(shared.seenId, createdId);
    EXPECT_NE(createdId, mainId);
}

TEST(Threads, ExitThreadRunsTheThreadsExitHandlersAndEndsIt) {
    static Kel_Mutex mutex;
    static Kel_Condition done;
    struct Shared {
        std::vector<int> order;
        bool pastExit = false;
        bool finished = false;
    } shared;
    Kel_MutexLock(&mutex);
    Kel_ThreadId id;
    ASSERT_EQ(Kel_CreateThread(
                  &id,
                  [](ClientData data) {
                      auto *s = static_cast<Shared *>(data);
                      // Handlers run in reverse order of registration, so this one has to be
                      // registered first. If it ran earlier, the test could read the order while
                      // handlers were still adding to it.
                      Kel_CreateThreadExitHandler(
                          [](ClientData d) {
                              auto *sh = static_cast<Shared *>(d);
                              Kel_MutexLock(&mutex);
                              sh->finished = true;
                              Kel_ConditionNotify(&done);
                              Kel_MutexUnlock(&mutex);
                          },
                          s);
                      // No lock is needed for these two pushes. They run before the handler that
                      // sets the flag, and the test reads the vector only after that.
                      Kel_CreateThreadExitHandler([](ClientData d) { static_cast<Shared *>(d)->order.push_back(1); }, s);
                      Kel_CreateThreadExitHandler([](ClientData d) { static_cast<Shared *>(d)->order.push_back(2); }, s);
                      Kel_ExitThread(0);
                      s->pastExit = true;
                  },
                  &shared, 0, 0),
              KEL_OK);
    while (!shared.finished) {
        Kel_ConditionWait(&done, &mutex, nullptr);
    }
    Kel_MutexUnlock(&mutex);
    /* The handler that signals was registered first, so it ran last. */
    EXPECT_EQ(shared.order, (std::vector<int>{2, 1}));
    EXPECT_FALSE(shared.pastExit);
}

} // namespace
