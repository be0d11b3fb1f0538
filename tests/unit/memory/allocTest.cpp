// Tests of the bucket allocator and the memory entry points: bucket choice, resizing in
// place or by moving, big blocks, refused pointers, finalisation and concurrent use.
#include "kelInt.h"
#include "kelTestPanic.h"
#include "kelTestCarving.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Drives the allocator through its public calls and checks each outcome from the block itself: the
// eight bytes in front of the returned pointer hold the markers and the bucket number. Patterns
// written into blocks show whether data survived a move or was overwritten by a neighbour, and
// KelpIsAllocated tells whether an address is live. Tests that read the header begin with
// KEL_SKIP_WITHOUT_CARVING, as their numbers depend on the bucket layout. Refused pointers are
// observed through PanicRecorder, which must be in place before the call.
int BucketOf(const char *ptr) { return static_cast<unsigned char>(ptr[-8 + 1]); }

// The markers are bytes 0 and 3 of the header, with the bucket number between them at byte 1. The
// casts matter where char is signed: 0xEF would then read as -17 and never compare equal.
bool Marked(const char *ptr) {
    return static_cast<unsigned char>(ptr[-8]) == 0xEF && static_cast<unsigned char>(ptr[-8 + 3]) == 0xEF;
}

// Each byte depends on its position and the seed: with seed 7 the bytes start 7, 38, 69. Data that
// was shifted, or that belongs to a block with another seed, then fails in Holds. Only the seed
// modulo 256 counts.
void Fill(char *ptr, size_t n, unsigned seed) {
    for (size_t i = 0; i < n; i++) {
        ptr[i] = static_cast<char>((i * 31 + seed) & 0xFF);
    }
}

// Must use the same formula and cast as Fill. With n equal to 0 nothing is read and the answer is
// true.
bool Holds(const char *ptr, size_t n, unsigned seed) {
    for (size_t i = 0; i < n; i++) {
        if (ptr[i] != static_cast<char>((i * 31 + seed) & 0xFF)) {
            return false;
        }
    }
    return true;
}

struct BucketCase {
    unsigned size;
    int bucket; /* 0xFF: the big-block list; 13 and 14: the 24- and 48-byte classes */
};

TEST(Alloc, RequestSizesChooseTheSmallestFittingBucket) {
    KEL_SKIP_WITHOUT_CARVING();
    // The header's 8 bytes are added before a class is chosen. A request of 16 needs 24 and fits
    // the 24-byte class, 17 needs 25 and takes the 32-byte bucket 2, and 120 just fits 128 while
    // 121 goes on to 256. At the top, 32759 needs 32767 and gets bucket 12, but 32760 needs 32768
    // and already goes to the big list.
    const BucketCase cases[] = {
        {0, 0},      {1, 1},      {8, 1},     {9, 13},     {16, 13},        {17, 2},
        {24, 2},     {25, 14},    {40, 14},   {41, 3},     {56, 3},         {100, 4},
        {120, 4},    {121, 5},    {1000, 7},  {32759, 12}, {32760, 0xFF}, {100000, 0xFF},
    };
    for (const BucketCase &c : cases) {
        char *ptr = Kel_Alloc(c.size);
        ASSERT_NE(ptr, nullptr) << c.size;
        EXPECT_TRUE(Marked(ptr)) << c.size;
        EXPECT_EQ(BucketOf(ptr), c.bucket) << c.size;
        EXPECT_TRUE(KelpIsAllocated(ptr)) << c.size;
        // Writing all the requested bytes shows that the block is usable up to its last byte.
        Fill(ptr, c.size, c.size);
        EXPECT_TRUE(Holds(ptr, c.size, c.size));
        Kel_Free(ptr);
        EXPECT_FALSE(KelpIsAllocated(ptr)) << c.size;
    }
}

TEST(Alloc, FreedBlockIsReusedFirst) {
    KEL_SKIP_WITHOUT_CARVING();
    char *first = Kel_Alloc(50);
    Kel_Free(first);
    // A freed block goes to the front of its bucket's list. 50 and 45 bytes need 58 and 53 with
    // the header, so both use that list, and nothing else may be allocated in between.
    char *second = Kel_Alloc(45); /* the same 64-byte bucket */
    EXPECT_EQ(first, second);
    Kel_Free(second);
}

TEST(Alloc, BlocksOfOneBucketAreDistinct) {
    // All blocks are filled before the first is checked, so two blocks that overlap, or a header
    // written into a neighbour, would spoil a pattern. No header is read here, so the test runs
    // without carving too.
    std::vector<char *> blocks;
    for (int i = 0; i < 5000; i++) {
        blocks.push_back(Kel_Alloc(24));
        Fill(blocks.back(), 24, static_cast<unsigned>(i));
    }
    for (int i = 0; i < 5000; i++) {
        EXPECT_TRUE(Holds(blocks[i], 24, static_cast<unsigned>(i)));
        Kel_Free(blocks[i]);
    }
}

// The bucket is the one expected after the resize; for a block that stays in place it is the
// bucket it started in.
struct ResizeCase {
    unsigned from;
    unsigned to;
    bool inPlace;
    int bucket;
};

TEST(Alloc, ResizeStaysInPlaceUnlessTheBlockNoLongerFitsOrHalvesItsUse) {
    KEL_SKIP_WITHOUT_CARVING();
    // The new size plus 8 is compared with the block's class. It stays if it fits and uses at
    // least half, so 100 to 56 needs 64 of 128 and stays, while 55 needs 63 and moves to the
    // 64-byte bucket. The in-between classes follow the same rule: 16 to 0 needs 8, less than half
    // of 24, and moves to bucket 0.
    const ResizeCase cases[] = {
        {100, 110, true, 4},  /* 118 fits 128 and uses more than half */
        {100, 56, true, 4},   /* 64 is exactly half: stays */
        {100, 55, false, 3},  /* 63 is less than half: moves down */
        {100, 40, false, 14}, /* 48 bytes: the 48-byte class */
        {16, 10, true, 13},   /* 18 of 24 bytes: stays */
        {16, 17, false, 2},   /* 25 no longer fits 24 */
        {40, 9, false, 13},   /* 17 is less than half of 48 */
        {100, 121, false, 5}, /* 129 no longer fits */
        {0, 0, true, 0},      /* bucket 0 never moves down */
        {8, 0, true, 1},      /* 8 of 16 bytes is half: stays */
        {16, 0, false, 0},
        {100, 40000, false, 0xFF},
    };
    for (const ResizeCase &c : cases) {
        char *ptr = Kel_Alloc(c.from);
        Fill(ptr, c.from, 7);
        char *resized = Kel_Realloc(ptr, c.to);
        ASSERT_NE(resized, nullptr);
        EXPECT_EQ(resized == ptr, c.inPlace) << c.from << " -> " << c.to;
        EXPECT_EQ(BucketOf(resized), c.bucket) << c.from << " -> " << c.to;
        // Only the smaller of the two sizes is sure to hold old data; bytes gained by growing have
        // no defined content.
        size_t kept = c.from < c.to ? c.from : c.to;
        EXPECT_TRUE(Holds(resized, kept, 7)) << c.from << " -> " << c.to;
        // A move must also release the old block.
        if (!c.inPlace) {
            EXPECT_FALSE(KelpIsAllocated(ptr));
        }
        Kel_Free(resized);
    }
}

TEST(Alloc, ReallocOfNullAllocates) {
    KEL_SKIP_WITHOUT_CARVING();
    char *ptr = Kel_Realloc(nullptr, 20);
    ASSERT_NE(ptr, nullptr);
    // 20 bytes and the header make 28, which fits the 32-byte bucket 2.
    EXPECT_EQ(BucketOf(ptr), 2);
    Kel_Free(ptr);
}

TEST(Alloc, BigBlocksResizeKeepingTheirDataAndTheirListNeighbours) {
    KEL_SKIP_WITHOUT_CARVING();
    // Big blocks are linked to each other, and the one that gets resized is placed between two
    // others. If it moves, the links of its neighbours have to be set to the new address.
    char *before = Kel_Alloc(50000);
    char *big = Kel_Alloc(40000);
    char *after = Kel_Alloc(60000);
    Fill(before, 50000, 1);
    Fill(big, 40000, 2);
    Fill(after, 60000, 3);

    big = Kel_Realloc(big, 200000);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(BucketOf(big), 0xFF);
    EXPECT_TRUE(Holds(big, 40000, 2));
    Fill(big, 200000, 4);
    big = Kel_Realloc(big, 33000);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(BucketOf(big), 0xFF) << "a big block stays on the big list when shrunk";
    EXPECT_TRUE(Holds(big, 33000, 4));

    // Freeing both neighbours while the resized block is still live uses those links again; a
    // stale one would show up here or in the free that follows.
    Kel_Free(before);
    Kel_Free(after);
    EXPECT_TRUE(KelpIsAllocated(big));
    Kel_Free(big);
    EXPECT_FALSE(KelpIsAllocated(big));
}

TEST(Alloc, KelpFreeIgnoresBlocksWithoutMarkers) {
    // The array is zeroed and the pointer set 8 bytes in, so the place where a header would be
    // lies inside the array and holds no markers.
    alignas(16) char foreign[32] = {};
    // These inner functions ignore a pointer they don't know or return null for it, whereas
    // Kel_Free and Kel_Realloc panic.
    KelpFree(foreign + 8);
    KelpFree(nullptr);
    EXPECT_EQ(KelpRealloc(foreign + 8, 10), nullptr);
    char *ptr = Kel_Alloc(8);
    EXPECT_TRUE(KelpIsAllocated(ptr));
    Kel_Free(ptr);
}

TEST(Alloc, ForeignAndFreedPointersPanicInFreeAndRealloc) {
    alignas(16) char onStack[64] = {};
    char *fromMalloc = static_cast<char *>(malloc(64));
    // Used at an offset of 8, where the bytes that look like a header are really the caller's
    // data.
    char *live = Kel_Alloc(100);
    // The freed addresses must stay unused until the loop is over. Another allocation of a
    // matching size could make one of them live again, and the calls would then succeed.
    char *freed = Kel_Alloc(100);
    Kel_Free(freed);
    char *bigFreed = Kel_Alloc(50000);
    Kel_Free(bigFreed);
    struct Case {
        const char *what;
        char *ptr;
    } cases[] = {
        {"stack", onStack + 8}, {"malloc", fromMalloc}, {"inside a block", live + 8},
        {"freed", freed},       {"freed big", bigFreed},
    };
    for (const Case &c : cases) {
        // With no panic procedure installed the process would abort. The recorder returns instead,
        // so one pointer can go through all four calls, and a new recorder for each pointer starts
        // with no messages.
        PanicRecorder recorder;
        Kel_Free(c.ptr);
        EXPECT_EQ(Kel_Realloc(c.ptr, 10), nullptr) << c.what;
        Kel_DbCkfree(c.ptr, "file.c", 12);
        EXPECT_EQ(Kel_DbCkrealloc(c.ptr, 10, "file.c", 13), nullptr) << c.what;
        ASSERT_EQ(PanicRecorder::Messages().size(), 4u) << c.what;
        char expected[64];
        snprintf(expected, sizeof(expected), "pointer %p was not allocated here", static_cast<void *>(c.ptr));
        EXPECT_EQ(PanicRecorder::Messages()[0], std::string("Kel_Free: ") + expected) << c.what;
        EXPECT_EQ(PanicRecorder::Messages()[1], std::string("Kel_Realloc: ") + expected) << c.what;
        EXPECT_EQ(PanicRecorder::Messages()[2], std::string("Kel_DbCkfree: ") + expected) << c.what;
        EXPECT_EQ(PanicRecorder::Messages()[3], std::string("Kel_DbCkrealloc: ") + expected) << c.what;
    }
    /* The refused double free left the free list intact: two new blocks are distinct. */
    char *a = Kel_Alloc(100);
    char *b = Kel_Alloc(100);
    EXPECT_NE(a, b);
    Kel_Free(a);
    Kel_Free(b);
    Kel_Free(live);
    free(fromMalloc);
}

// Null is not treated as a foreign pointer: no message is recorded.
TEST(Alloc, NullIsFreedSilently) {
    PanicRecorder recorder;
    Kel_Free(nullptr);
    EXPECT_EQ(Kel_DbCkfree(nullptr, "f", 1), 0);
    EXPECT_TRUE(PanicRecorder::Messages().empty());
}

TEST(Alloc, DebuggingFormsAllocateAndFree) {
    KEL_SKIP_WITHOUT_CARVING();
    char *ptr = Kel_DbCkalloc(30, "here.c", 10);
    ASSERT_NE(ptr, nullptr);
    ptr = Kel_DbCkrealloc(ptr, 300, "here.c", 11);
    ASSERT_NE(ptr, nullptr);
    // 300 bytes and the header make 308, so the block moves up to the 512-byte bucket 6.
    EXPECT_EQ(BucketOf(ptr), 6);
    EXPECT_EQ(Kel_DbCkfree(ptr, "here.c", 12), 0);
    EXPECT_FALSE(KelpIsAllocated(ptr));
    // The calls from here on are made with no interpreter and no usable file; they only have to
    // return, and the dump has to report 0.
    Kel_InitMemory(nullptr);
    EXPECT_EQ(Kel_DumpActiveMemory("nowhere"), 0);
    Kel_ValidateAllMemory("here.c", 13);
    KelDumpMemoryInfo(stderr);
}

TEST(Alloc, FinalisationReturnsEverythingAndTheAllocatorWorksAgain) {
    KEL_SKIP_WITHOUT_CARVING();
    char *small = Kel_Alloc(10);
    char *medium = Kel_Alloc(5000);
    char *big = Kel_Alloc(100000);
    // This gives back every block in the process, not just the three made here, so nothing that is
    // still needed may be held across the call. The old pointers may be asked about afterwards but
    // no longer read.
    KelFinalizeMemorySubsystem();
    EXPECT_FALSE(KelpIsAllocated(small));
    EXPECT_FALSE(KelpIsAllocated(medium));
    EXPECT_FALSE(KelpIsAllocated(big));
    {
        // Freeing a block from before the finalisation is refused like any other unknown pointer.
        PanicRecorder recorder;
        Kel_Free(big);
        EXPECT_EQ(PanicRecorder::Messages().size(), 1u);
    }
    char *again = Kel_Alloc(10);
    char *bigAgain = Kel_Alloc(100000);
    EXPECT_TRUE(KelpIsAllocated(again));
    EXPECT_TRUE(KelpIsAllocated(bigAgain));
    Fill(bigAgain, 100000, 9);
    EXPECT_TRUE(Holds(bigAgain, 100000, 9));
    Kel_Free(again);
    Kel_Free(bigAgain);
    // The second call finds nothing allocated since the first, and the allocator must still start
    // up again afterwards.
    KelFinalizeAllocSubsystem();
    KelFinalizeAllocSubsystem();
    char *third = Kel_Alloc(10);
    EXPECT_TRUE(KelpIsAllocated(third));
    Kel_Free(third);
}

TEST(Alloc, ThreadsAllocateResizeAndFreeConcurrently) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 3000;
    std::vector<std::thread> threads;
    // Each thread writes only its own element and the vector is never resized, so no lock is
    // needed. The counts are read after the joins, which keeps the assertions in the main thread.
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([t, &failures] {
            std::vector<std::pair<char *, unsigned>> held;
            unsigned seed = static_cast<unsigned>(t) * 7919u + 1;
            for (int i = 0; i < kRounds; i++) {
                // The arithmetic is unsigned, so it wraps in a defined way, and each thread
                // repeats the same sequence on every run.
                seed = seed * 1103515245u + 12345u;
                // Every fiftieth round can ask for up to 69999 bytes and so reach the big list;
                // the others stay below 2000.
                unsigned size = (seed >> 8) % (i % 50 == 0 ? 70000 : 2000);
                char *ptr = Kel_Alloc(size);
                // The thread number is the seed, so a block handed to two threads at once shows up
                // as a wrong pattern in one of them.
                Fill(ptr, size, static_cast<unsigned>(t));
                held.emplace_back(ptr, size);
                if (i % 3 == 0) {
                    // The reference points into held and stays valid because nothing is added or
                    // removed before this block ends.
                    auto &entry = held[(seed >> 4) % held.size()];
                    unsigned newSize = (seed >> 12) % 3000;
                    entry.first = Kel_Realloc(entry.first, newSize);
                    unsigned kept = entry.second < newSize ? entry.second : newSize;
                    if (!Holds(entry.first, kept, static_cast<unsigned>(t))) {
                        failures[t]++;
                    }
                    // The pattern is written again over the new size, as a grown block has it only
                    // in its first part.
                    Fill(entry.first, newSize, static_cast<unsigned>(t));
                    entry.second = newSize;
                }
                // From here on the oldest block is released each round, so blocks are freed long
                // after, and in between, other allocations. The entry must be used before erase,
                // which moves the rest down over it.
                if (held.size() > 40) {
                    auto &entry = held.front();
                    if (!Holds(entry.first, entry.second, static_cast<unsigned>(t))) {
                        failures[t]++;
                    }
                    Kel_Free(entry.first);
                    held.erase(held.begin());
                }
            }
            for (auto &entry : held) {
                if (!Holds(entry.first, entry.second, static_cast<unsigned>(t))) {
                    failures[t]++;
                }
                Kel_Free(entry.first);
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; t++) {
        EXPECT_EQ(failures[t], 0) << "thread " << t;
    }
}

TEST(Alloc, BlocksFreedInOtherThreadsAreReusableAndEndedThreadsGiveThemBack) {
    KEL_SKIP_WITHOUT_CARVING();
    /* Blocks made here, freed by threads that then end, are live nowhere and can be made
     * again by anyone; every block handed out afterwards is distinct and owned. */
    constexpr int kBlocks = 3000;
    std::vector<char *> made;
    for (int i = 0; i < kBlocks; i++) {
        // The sizes are 24, 64 and 104 in turn, which need 32, 72 and 112 with the header and so
        // use bucket 2 once and bucket 4 twice.
        made.push_back(Kel_Alloc(static_cast<unsigned>(24 + i % 3 * 40)));
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; t++) {
        threads.emplace_back([t, &made] {
            // Thread t takes every third block starting at t, so no block is freed twice and each
            // thread frees a single size.
            for (size_t i = static_cast<size_t>(t); i < made.size(); i += 3) {
                Kel_Free(made[i]);
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    for (char *ptr : made) {
        EXPECT_FALSE(KelpIsAllocated(ptr));
    }
    std::vector<char *> again;
    for (int i = 0; i < kBlocks; i++) {
        char *ptr = Kel_Alloc(static_cast<unsigned>(24 + i % 3 * 40));
        EXPECT_TRUE(KelpIsAllocated(ptr));
        // 24 bytes is the smallest size requested, so this length is within every block.
        Fill(ptr, 24, static_cast<unsigned>(i));
        again.push_back(ptr);
    }
    for (int i = 0; i < kBlocks; i++) {
        EXPECT_TRUE(Holds(again[static_cast<size_t>(i)], 24, static_cast<unsigned>(i))) << i;
        Kel_Free(again[static_cast<size_t>(i)]);
    }
}

} // namespace
