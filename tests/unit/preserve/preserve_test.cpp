/* Tests of Kel_Preserve, Kel_Release and Kel_EventuallyFree, the free modes they
 * accept, and handles. */
#include <gtest/gtest.h>

#include "kelInt.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <thread>
#include <vector>

namespace {

// Counts the frees by address. Looking up an address that was never freed yields 0, so a test can
// check for no free without a special case.
std::map<void *, int> freedCount;
void RecordFree(char *ptr) { freedCount[ptr]++; }

/* A free procedure that protects and releases another record while it runs. */
char nested[4];
void NestedFree(char *ptr)
{
    freedCount[ptr]++;
    Kel_Preserve(nested);
    Kel_Release(nested);
}

} // namespace

// Two brackets are open when the free is requested. The first release leaves one of them, so the
// procedure must not run until the second release, and then exactly once.
TEST(Preserve, FreeWaitsForTheLastRelease)
{
    freedCount.clear();
    static char record[8];
    Kel_Preserve(record);
    Kel_Preserve(record);
    Kel_EventuallyFree(record, RecordFree);
    Kel_Release(record);
    EXPECT_EQ(freedCount[record], 0);
    Kel_Release(record);
    EXPECT_EQ(freedCount[record], 1);
}

TEST(Preserve, UnprotectedPointerIsFreedAtOnce)
{
    freedCount.clear();
    static char record[8];
    Kel_EventuallyFree(record, RecordFree);
    EXPECT_EQ(freedCount[record], 1);
}

TEST(Preserve, ReleaseWithoutFreeRequestFreesNothing)
{
    freedCount.clear();
    static char record[8];
    Kel_Preserve(record);
    Kel_Release(record);
    EXPECT_EQ(freedCount[record], 0);
    /* The entry is gone: a later request frees at once. */
    Kel_EventuallyFree(record, RecordFree);
    EXPECT_EQ(freedCount[record], 1);
}

TEST(Preserve, ReleaseOrdersKeepTheTableConsistent)
{
    static char records[6][4];
    const std::vector<std::vector<int>> orders = {
        {0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}, {1, 3, 5, 0, 2, 4}, {2, 0, 5, 1, 4, 3}};
    for (const auto &order : orders) {
        // The same six records serve each order, so the counts must start again from zero.
        freedCount.clear();
        for (auto &r : records) {
            Kel_Preserve(r);
        }
        // Only records 0, 2 and 4 get a free request; the odd ones are merely preserved and
        // released, and must never be freed.
        for (int i = 0; i < 6; i += 2) {
            Kel_EventuallyFree(records[i], RecordFree);
        }
        std::vector<int> released;
        for (int index : order) {
            Kel_Release(records[index]);
            released.push_back(index);
            for (int i = 0; i < 6; i++) {
                // After each single release the whole set is checked, not just the record
                // released. In the order 1, 3, 5, 0, 2, 4 the first three releases free nothing,
                // and the fourth frees record 0 alone.
                bool done = std::find(released.begin(), released.end(), i) != released.end();
                EXPECT_EQ(freedCount[records[i]], (done && i % 2 == 0) ? 1 : 0);
            }
        }
    }
}

TEST(Preserve, DynamicModeFreesWithTheAllocator)
{
    char *block = Kel_Alloc(64);
    Kel_Preserve(block);
    Kel_EventuallyFree(block, KEL_DYNAMIC);
    Kel_Release(block);
    // Without a preserve the block is given back within this call, while the one above waits for
    // its release.
    Kel_EventuallyFree(Kel_Alloc(16), KEL_DYNAMIC);
}

TEST(Preserve, RuntimeFreeIsCalledAsAProcedure)
{
    /* A block from malloc must go back to free, not to the bucket allocator. */
    char *block = (char *)malloc(48);
    Kel_Preserve(block);
    // The cast is needed because free takes a void pointer, whereas a free procedure here takes a
    // char pointer.
    Kel_EventuallyFree(block, (Kel_FreeProc *)free);
    Kel_Release(block);
    Kel_EventuallyFree((char *)malloc(8), (Kel_FreeProc *)free);
}

// The record lies in static storage, which no allocator may be given. KEL_STATIC lets the request
// end with nothing called, and the text is still there afterwards.
TEST(Preserve, StaticModeFreesNothing)
{
    static char record[8] = "keep";
    Kel_Preserve(record);
    Kel_EventuallyFree(record, KEL_STATIC);
    Kel_Release(record);
    EXPECT_STREQ(record, "keep");
}

// NestedFree opens and closes a bracket on another record while the release of this one is still
// in progress. The count of 1 shows that this neither repeats nor loses the free.
TEST(Preserve, FreeProcedureMayPreserveAndRelease)
{
    freedCount.clear();
    static char record[8];
    Kel_Preserve(record);
    Kel_EventuallyFree(record, NestedFree);
    Kel_Release(record);
    EXPECT_EQ(freedCount[record], 1);
}

TEST(PreserveDeathTest, UnbalancedUsePanics)
{
    // In this style the child process runs the test binary anew instead of going on from a plain
    // fork, which suits a program that also starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static char record[8];
    // Each statement dies in a child process, so the parent's bookkeeping for record is untouched
    // by either. The patterns stop at "0x" because the address varies.
    EXPECT_DEATH(Kel_Release(record), "Kel_Release couldn't find reference for 0x");
    EXPECT_DEATH(
        {
            Kel_Preserve(record);
            Kel_EventuallyFree(record, RecordFree);
            Kel_EventuallyFree(record, RecordFree);
        },
        "Kel_EventuallyFree called twice for 0x");
}

TEST(Handles, FreedWhilePreservedKeepsANullPointer)
{
    static int target;
    KelHandle handle = KelHandleCreate(&target);
    EXPECT_EQ(handle->object, &target);
    EXPECT_EQ(handle->refCount, 0);
    EXPECT_EQ(KelHandlePreserve(handle), handle);
    EXPECT_EQ(KelHandlePreserve(handle), handle);
    KelHandleFree(handle);
    EXPECT_EQ(handle->object, nullptr);
    KelHandleRelease(handle);
    // The count went from 2 to 1, so the handle must still exist. Its null object is how the
    // remaining holder learns that the target has gone.
    EXPECT_EQ(handle->refCount, 1);
    EXPECT_EQ(handle->object, nullptr);
    KelHandleRelease(handle); /* frees the handle */
}

TEST(Handles, ReleaseOfALiveObjectKeepsTheHandle)
{
    static int target;
    KelHandle handle = KelHandleCreate(&target);
    KelHandlePreserve(handle);
    KelHandleRelease(handle);
    EXPECT_EQ(handle->object, &target);
    // A count of 0 alone does not free the handle: it goes only once KelHandleFree has been called
    // too, so reading it here is valid.
    EXPECT_EQ(handle->refCount, 0);
    KelHandleFree(handle); /* count 0: freed now */
}

TEST(PreserveThreads, ConcurrentBracketsOnDistinctRecords)
{
    // Static storage lets the lambda passed as a free procedure use the counter without a capture,
    // which it needs to convert to a plain function pointer. It is atomic because all four threads
    // raise it.
    static std::atomic<int> freed{0};
    static char records[4][16][4];
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([t]() {
            for (int round = 0; round < 50; round++) {
                // Each thread works on its own 16 records, so only the library's bookkeeping is
                // shared. A record is preserved twice, released once, marked for freeing while one
                // bracket is still open, and freed by its last release.
                for (auto &r : records[t]) {
                    Kel_Preserve(r);
                    Kel_Preserve(r);
                }
                for (auto &r : records[t]) {
                    Kel_Release(r);
                    Kel_EventuallyFree(r, [](char *) { freed++; });
                }
                for (auto &r : records[t]) {
                    Kel_Release(r);
                }
            }
        });
    }
    for (auto &th : threads) {
        th.join();
    }
    // Each record is freed once a round: 4 threads, 16 records and 50 rounds make 3200. A lost or
    // doubled free would change the sum.
    EXPECT_EQ(freed.load(), 4 * 16 * 50);
}
