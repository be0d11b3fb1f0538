// Tests of thread data: blocks per thread and key, zero-filled and distinct between threads,
// the key table's codes, and the key that finds no free slot.
#include "kelOS2Int.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace {

struct Block {
    long words[8];
};

bool AllZero(const Block *block) {
    // The block holds nothing but longs, without padding, so comparing its bytes with a zeroed one
    // is the same as comparing its values.
    static const Block zero = {};
    return memcmp(block, &zero, sizeof(Block)) == 0;
}

TEST(ThreadData, SameBlockInOneThreadDistinctZeroFilledBlocksInTwo) {
    static Kel_ThreadDataKey key;
    auto *mine = static_cast<Block *>(Kel_GetThreadData(&key, sizeof(Block)));
    ASSERT_NE(mine, nullptr);
    EXPECT_TRUE(AllZero(mine));
    // The mark has to survive the other thread's write of 5 to the same index. If the two shared a
    // block, the last check would find 5 instead of 77.
    mine->words[3] = 77;
    EXPECT_EQ(Kel_GetThreadData(&key, sizeof(Block)), mine);
    EXPECT_EQ(KelThreadDataKeyGet(&key), mine);

    Block *theirs = nullptr;
    bool theirsZero = false;
    // The address 1 is neither null nor a real block, so the null expected later shows that the
    // thread stored its answer.
    void *theirsBefore = reinterpret_cast<void *>(1);
    std::thread other([&] {
        // The key exists by now, because the main thread has used it, but this thread has no value
        // under it yet.
        theirsBefore = KelThreadDataKeyGet(&key);
        theirs = static_cast<Block *>(Kel_GetThreadData(&key, sizeof(Block)));
        theirsZero = AllZero(theirs);
        theirs->words[3] = 5;
        EXPECT_EQ(Kel_GetThreadData(&key, sizeof(Block)), theirs);
        // This gives up the blocks of the calling thread only. The main thread's block is still
        // read after the join.
        KelFinalizeThreadData();
        EXPECT_EQ(KelThreadDataKeyGet(&key), nullptr);
    });
    other.join();
    EXPECT_EQ(theirsBefore, nullptr);
    // Only the addresses are compared, since the other thread has already given its block up. The
    // main thread's block existed the whole time, so the two could not have had the same address.
    EXPECT_NE(theirs, mine);
    EXPECT_TRUE(theirsZero);
    EXPECT_EQ(mine->words[3], 77);
}

TEST(ThreadData, KeyGetBeforeAnyUseFindsNothing) {
    static Kel_ThreadDataKey key;
    EXPECT_EQ(KelThreadDataKeyGet(&key), nullptr);
    EXPECT_EQ(key, nullptr) << "a get never creates the key";
}

TEST(ThreadData, KeySetStoresTheCallersBlock) {
    static Kel_ThreadDataKey key;
    // The key takes the block over and finalizing the thread data frees it, so it has to come from
    // Kel_Alloc.
    char *block = Kel_Alloc(16);
    KelThreadDataKeySet(&key, block);
    EXPECT_NE(key, nullptr);
    EXPECT_EQ(KelThreadDataKeyGet(&key), block);
    EXPECT_EQ(Kel_GetThreadData(&key, 16), block);
    KelpFinalizeThreadData(&key);
    EXPECT_EQ(KelThreadDataKeyGet(&key), nullptr);
    EXPECT_FALSE(KelpIsAllocated(block));
}

TEST(ThreadData, FinalizingTheKeyClearsItsCell) {
    static Kel_ThreadDataKey key;
    Kel_GetThreadData(&key, 8);
    // The value goes first and the key second. In the other order the thread would keep a value in
    // a slot that no key leads to any more.
    KelpFinalizeThreadData(&key);
    KelpFinalizeThreadDataKey(&key);
    EXPECT_EQ(key, nullptr);
    KelpFinalizeThreadDataKey(&key);
}

TEST(ThreadData, FinalizedKeyGivesBackItsSlotOnlyWhenNoThreadHoldsAValue) {
    static Kel_ThreadDataKey key;
    Kel_GetThreadData(&key, 8);
    // The slot number is copied because finalizing the key clears the cell, after which key->slot
    // can no longer be read.
    int slot = key->slot;
    KelpFinalizeThreadData(&key);
    KelpFinalizeThreadDataKey(&key);

    static Kel_ThreadDataKey reused;
    char *held = static_cast<char *>(Kel_GetThreadData(&reused, 8));
    EXPECT_EQ(reused->slot, slot);
    // The value is still held here, so the key goes but its slot stays taken. The next key must
    // get a different one.
    KelpFinalizeThreadDataKey(&reused);

    static Kel_ThreadDataKey fresh;
    KelpThreadDataKeyInit(&fresh);
    EXPECT_NE(fresh->slot, slot) << "this thread still holds a value in the old slot";
    KelpFinalizeThreadDataKey(&fresh);

    // With the key gone, the slot is cleaned up by number: storing null takes the last holder
    // away, and then the delete succeeds.
    EXPECT_EQ(KelOS2KeySet(slot, nullptr), 0);
    EXPECT_EQ(KelOS2KeyDelete(slot), 0);
    // Storing null only forgot the pointer, so the block itself still has to be freed here.
    Kel_Free(held);
}

TEST(KeyTable, SlotCountersFollowTheThreadsHoldingValues) {
    int slot = -1;
    ASSERT_EQ(KelOS2KeyCreate(&slot), 0);
    int value = 0;
    ASSERT_EQ(KelOS2KeySet(slot, &value), 0);
    EXPECT_EQ(KelOS2KeyGet(slot), &value);
    // One thread holds a value, so the delete is refused and the slot stays usable.
    EXPECT_EQ(KelOS2KeyDelete(slot), EBUSY);

    std::thread other([&] {
        /* None over none in a thread without a value changes no counter. */
        EXPECT_EQ(KelOS2KeySet(slot, nullptr), 0);
        // If storing null over null lowered the counter, it would cancel the main thread's value
        // and the delete after the join would wrongly succeed.
        EXPECT_EQ(KelOS2KeySet(slot, nullptr), 0);
        EXPECT_EQ(KelOS2KeyGet(slot), nullptr);
    });
    other.join();
    EXPECT_EQ(KelOS2KeyDelete(slot), EBUSY);

    /* Replacing a value by another keeps the count; by none lowers it. */
    int second = 0;
    EXPECT_EQ(KelOS2KeySet(slot, &second), 0);
    EXPECT_EQ(KelOS2KeyDelete(slot), EBUSY);
    EXPECT_EQ(KelOS2KeySet(slot, nullptr), 0);
    EXPECT_EQ(KelOS2KeyDelete(slot), 0);
    EXPECT_EQ(KelOS2KeyGet(slot), nullptr);
    EXPECT_EQ(KelOS2KeySet(slot, &value), EINVAL) << "a free slot takes no value";
    EXPECT_EQ(KelOS2KeyDelete(slot), EINVAL);
}

TEST(KeyTable, SlotsOutsideTheTableAreInvalid) {
    // Valid slots run from 0 to KEL_OS2_KEY_SLOTS - 1, so the first two entries are the nearest
    // misses on either side.
    const int slots[] = {-1, KEL_OS2_KEY_SLOTS, KEL_OS2_KEY_SLOTS + 1, 100000};
    int value = 0;
    for (int slot : slots) {
        EXPECT_EQ(KelOS2KeySet(slot, &value), EINVAL) << slot;
        EXPECT_EQ(KelOS2KeyGet(slot), nullptr) << slot;
        EXPECT_EQ(KelOS2KeyDelete(slot), EINVAL) << slot;
    }
}

TEST(KeyTable, GetInAThreadWithoutRecordSetsEinval) {
    void *result = reinterpret_cast<void *>(1);
    int error = 0;
    std::thread other([&] {
        // errno belongs to each thread, so it is cleared and read inside this one. Slot 0 is
        // within the table, so the error does not come from the range check.
        errno = 0;
        result = KelOS2KeyGet(0);
        error = errno;
    });
    other.join();
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(error, EINVAL);
}

/* Runs in a fresh process, where no slot is taken yet. */
TEST(KeyTableDeathTest, The257thKeyStoresNothingAndGetsNone) {
    // This style runs the test binary again for the child instead of going on from a fork, so
    // slots taken by earlier tests do not count.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static Kel_ThreadDataKey keys[KEL_OS2_KEY_SLOTS + 3];
            int firstFailing = -1;
            for (int i = 0; i < KEL_OS2_KEY_SLOTS + 3; i++) {
                char *block = Kel_Alloc(8);
                KelThreadDataKeySet(&keys[i], block);
                // A get that returns another pointer means the set stored nothing, and the block
                // still belongs to this loop.
                if (KelThreadDataKeyGet(&keys[i]) != block) {
                    Kel_Free(block); /* not kept by the key */
                    if (firstFailing < 0) {
                        // Keys 0 to KEL_OS2_KEY_SLOTS - 1 fit, so the first failure must have the
                        // index KEL_OS2_KEY_SLOTS. The two keys after it must fail too.
                        firstFailing = i;
                    }
                } else if (firstFailing >= 0) {
                    exit(2); /* a key after the exhaustion worked */
                }
            }
            if (firstFailing != KEL_OS2_KEY_SLOTS) {
                fprintf(stderr, "first failing key %d\n", firstFailing);
                exit(1);
            }
            if (keys[KEL_OS2_KEY_SLOTS]->slot != KEL_OS2_KEY_SLOTS) {
                // A key without a slot still has a record, and its slot number is the first one
                // outside the table, which the table's functions refuse.
                exit(3);
            }
            /* Each get of that key makes a fresh block that cannot be kept. */
            if (KelThreadDataKeyGet(&keys[KEL_OS2_KEY_SLOTS]) != nullptr) {
                exit(4);
            }
            exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
