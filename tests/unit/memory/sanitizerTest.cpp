// Tests that the sanitizer build sees the interpreter's memory: blocks and values used after
// they were freed, writes past a block, blocks and values nobody frees, and pooled objects.
#include "kelInt.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdlib>
#include <unistd.h>

namespace {

#if defined(__SANITIZE_ADDRESS__) && defined(KEL_SYSTEM_MALLOC)

TEST(SanitizerDeathTest, BlocksAndValuesUsedAfterTheyWereFreedAreReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            char *ptr = Kel_Alloc(16);
            Kel_Free(ptr);
            *static_cast<volatile char *>(ptr) = 1;
        },
        "heap-use-after-free");
    EXPECT_DEATH(
        {
            Kel_Obj *objPtr = Kel_NewStringObj("value", -1);
            Kel_IncrRefCount(objPtr);
            Kel_DecrRefCount(objPtr);
            exit(*static_cast<volatile int *>(&objPtr->refCount));
        },
        "heap-use-after-free");
}

TEST(SanitizerDeathTest, WritesPastTheSizeAskedForAreReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            char *ptr = Kel_Alloc(10);
            static_cast<volatile char *>(ptr)[10] = 1;
        },
        "heap-buffer-overflow");
    EXPECT_DEATH(
        {
            char *ptr = Kel_Realloc(Kel_Alloc(10), 100);
            static_cast<volatile char *>(ptr)[100] = 1;
        },
        "heap-buffer-overflow");
}

/* Blocks and values that nothing refers to any more, made out of the caller's frame. */
__attribute__((noinline)) void LoseMemory() {
    for (int i = 0; i < 100; i++) {
        Kel_Alloc(64);
        Kel_IncrRefCount(Kel_NewStringObj("lost", -1));
    }
}

TEST(SanitizerDeathTest, BlocksAndValuesNobodyFreesAreLeaks) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            LoseMemory();
            _exit(__lsan_do_recoverable_leak_check() != 0 ? 3 : 0); /* no second check at exit */
        },
        testing::ExitedWithCode(3), "detected memory leaks");
}

TEST(Sanitizer, LiveBlocksAreNoLeaks) {
    static char *kept;
    kept = Kel_Alloc(64);
    Kel_Obj *objPtr = Kel_NewStringObj("kept", -1);
    Kel_IncrRefCount(objPtr);
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
    Kel_DecrRefCount(objPtr);
    Kel_Free(kept);
}

#endif

#if defined(__SANITIZE_ADDRESS__)

/* Objects waiting in the pool are poisoned but for the word that links them. */
TEST(Sanitizer, PooledObjectsArePoisonedButForTheirLink) {
    Kel_Obj *saved = kelFreeObjList;
    kelFreeObjList = NULL;
    KelAllocateFreeObjects();
    Kel_Obj *head = kelFreeObjList;
    EXPECT_TRUE(__asan_address_is_poisoned(&head->refCount));
    EXPECT_TRUE(__asan_address_is_poisoned(&head->typePtr));
    EXPECT_TRUE(__asan_address_is_poisoned(&head->internalRep.twoPtrValue.ptr2));
    EXPECT_FALSE(__asan_address_is_poisoned(&head->internalRep.otherValuePtr));
    EXPECT_EQ(static_cast<Kel_Obj *>(head->internalRep.otherValuePtr), head - 1);
    (head - 99)->internalRep.otherValuePtr = saved;
}

#endif

} // namespace
