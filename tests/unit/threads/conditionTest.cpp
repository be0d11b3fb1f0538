// Tests of conditions: a notify wakes every waiter, a timed-out waiter leaves the list and
// stays idle, a never-used condition ignores notifies, and waits end at once after the
// thread's exit handlers ran.
#include "kelOS2Int.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

int ListLength(Kel_Condition cond) {
    int n = 0;
    for (ConditionWaiter *w = cond->firstWaiter; w != nullptr; w = w->nextPtr) {
        n++;
    }
    return n;
}

TEST(Condition, NotifyWakesEveryWaiter) {
    static Kel_Mutex mutex;
    static Kel_Condition cond;
    constexpr int kWaiters = 6;
    int waiting = 0;
    int woken = 0;
    bool go = false;
    std::vector<std::thread> threads;
    for (int t = 0; t < kWaiters; t++) {
        threads.emplace_back([&] {
            Kel_MutexLock(&mutex);
            waiting++;
            while (!go) {
                Kel_ConditionWait(&cond, &mutex, nullptr);
            }
            woken++;
            Kel_MutexUnlock(&mutex);
            Kel_FinalizeThread();
        });
    }
    /* A thread counted as waiting is on the list: it joins it before giving up the mutex. */
    for (;;) {
        Kel_MutexLock(&mutex);
        if (waiting == kWaiters) {
            break;
        }
        Kel_MutexUnlock(&mutex);
        DosSleep(1);
    }
    EXPECT_EQ(ListLength(cond), kWaiters);
    go = true;
    Kel_ConditionNotify(&cond);
    EXPECT_EQ(ListLength(cond), 0);
    EXPECT_EQ(cond->lastWaiter, nullptr);
    Kel_MutexUnlock(&mutex);
    for (auto &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(woken, kWaiters);
}

TEST(Condition, TimedOutWaiterLeavesTheListAndStaysIdle) {
    static Kel_Mutex mutex;
    static Kel_Condition cond;
    bool firstWaiting = false;
    bool go = false;
    std::thread first([&] {
        Kel_MutexLock(&mutex);
        firstWaiting = true;
        while (!go) {
            Kel_ConditionWait(&cond, &mutex, nullptr);
        }
        Kel_MutexUnlock(&mutex);
        Kel_FinalizeThread();
    });
    for (;;) {
        Kel_MutexLock(&mutex);
        if (firstWaiting) {
            break;
        }
        Kel_MutexUnlock(&mutex);
        DosSleep(1);
    }
    ConditionWaiter *firstWaiter = cond->firstWaiter;
    ASSERT_NE(firstWaiter, nullptr);

    /* This thread waits behind the first and times out. */
    Kel_Time shortWait = {0, 1000};
    Kel_ConditionWait(&cond, &mutex, &shortWait);
    Kel_ConditionWait(&cond, &mutex, &shortWait);
    EXPECT_EQ(cond->firstWaiter, firstWaiter);
    EXPECT_EQ(cond->lastWaiter, firstWaiter);
    EXPECT_EQ(firstWaiter->nextPtr, nullptr);
    EXPECT_EQ(firstWaiter->prevPtr, nullptr);
    /* A zero time limit ends the wait at once, off the list too. */
    static Kel_Condition other;
    Kel_Time none = {0, 0};
    Kel_ConditionWait(&other, &mutex, &none);
    EXPECT_EQ(other->firstWaiter, nullptr);
    EXPECT_EQ(other->lastWaiter, nullptr);
    Kel_ConditionFinalize(&other);
    EXPECT_EQ(other, nullptr);

    go = true;
    Kel_ConditionNotify(&cond);
    Kel_MutexUnlock(&mutex);
    first.join();
    EXPECT_EQ(cond->firstWaiter, nullptr);
    EXPECT_EQ(cond->lastWaiter, nullptr);
    Kel_ConditionNotify(&cond);
    EXPECT_EQ(cond->firstWaiter, nullptr);
}

TEST(Condition, FirstWaiterTimingOutLeavesTheSecondAsFirstAndLast) {
    static Kel_Mutex mutex;
    static Kel_Condition cond;
    bool secondWaiting = false;
    bool go = false;
    Kel_MutexLock(&mutex);
    /* Put this thread first on the list with a wait it will time out of... */
    std::thread second;
    bool started = false;
    Kel_Time wait = {0, 20000};
    second = std::thread([&] {
        Kel_MutexLock(&mutex);
        started = true;
        secondWaiting = true;
        while (!go) {
            Kel_ConditionWait(&cond, &mutex, nullptr);
        }
        Kel_MutexUnlock(&mutex);
        Kel_FinalizeThread();
    });
    /* ...repeatedly, until the second thread has joined the list behind it. */
    while (!secondWaiting) {
        Kel_ConditionWait(&cond, &mutex, &wait);
    }
    ASSERT_TRUE(started);
    ConditionWaiter *secondWaiter = cond->firstWaiter;
    ASSERT_NE(secondWaiter, nullptr);
    EXPECT_EQ(cond->lastWaiter, secondWaiter);
    EXPECT_EQ(secondWaiter->prevPtr, nullptr);
    EXPECT_EQ(secondWaiter->state, WAITER_WAITING);
    go = true;
    Kel_ConditionNotify(&cond);
    EXPECT_EQ(secondWaiter->state, WAITER_IDLE);
    Kel_MutexUnlock(&mutex);
    second.join();
}

TEST(Condition, NotifyOnANeverUsedConditionDoesNothing) {
    static Kel_Condition cond;
    Kel_ConditionNotify(&cond);
    Kel_ConditionNotify(nullptr);
    EXPECT_EQ(cond, nullptr);
    KelpFinalizeCondition(&cond);
    Kel_ConditionFinalize(&cond);
    EXPECT_EQ(cond, nullptr);
}

TEST(Condition, WaitsReturnAtOnceOnceTheThreadsExitHandlersRan) {
    static Kel_Mutex mutex;
    static Kel_Condition cond;
    bool lateWaitReturned = false;
    std::thread thread([&] {
        /* Registered before the first wait, so it runs after the waiter's cleanup. */
        Kel_CreateThreadExitHandler(
            [](ClientData data) {
                auto *returned = static_cast<bool *>(data);
                Kel_MutexLock(&mutex);
                Kel_ConditionWait(&cond, &mutex, nullptr);
                Kel_MutexUnlock(&mutex);
                *returned = true;
            },
            &lateWaitReturned);
        Kel_Time shortWait = {0, 1000};
        Kel_MutexLock(&mutex);
        Kel_ConditionWait(&cond, &mutex, &shortWait);
        Kel_MutexUnlock(&mutex);
        Kel_FinalizeThread();
    });
    thread.join();
    EXPECT_TRUE(lateWaitReturned);
}

} // namespace
