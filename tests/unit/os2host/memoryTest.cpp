// Tests of the host's memory objects: allocation of whole pages, queries from any address
// inside, freeing by base address only, and refused arguments.
#include <os2.h>

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

namespace {

// Memory objects are allocated, queried and freed, with return codes and out values checked. The
// size given to DosQueryMem goes both ways: it limits the range asked about and comes back as the
// length found, so it is set again before each query that depends on it. An object is freed only
// through the address DosAllocMem gave, and after that the same address is refused by both the
// free and the query.
TEST(DosMemory, AllocCommittedQueryAndFree) {
    PVOID block = nullptr;
    ASSERT_EQ(DosAllocMem(&block, 10000, PAG_READ | PAG_WRITE | PAG_COMMIT), NO_ERROR);
    ASSERT_NE(block, nullptr);
    memset(block, 0x5A, 10000);
    ULONG page = static_cast<ULONG>(sysconf(_SC_PAGESIZE));
    // Rounds the request up to whole pages: with 4096-byte pages, (10000 + 4095) / 4096 is 3, so
    // the object is 12288 bytes long.
    ULONG whole = (10000 + page - 1) / page * page;

    ULONG size = ~0UL;
    ULONG flags = 0;
    ASSERT_EQ(DosQueryMem(block, &size, &flags), NO_ERROR);
    EXPECT_EQ(size, whole);
    EXPECT_EQ(flags, static_cast<ULONG>(PAG_READ | PAG_WRITE | PAG_COMMIT | PAG_BASE));

    size = ~0UL;
    // The address lies five bytes into the second page, yet the answer counts from the start of
    // that page: exactly one page less, 8192 with 4096-byte pages. PAG_BASE is gone because this
    // is not the first page.
    ASSERT_EQ(DosQueryMem(static_cast<char *>(block) + page + 5, &size, &flags), NO_ERROR);
    EXPECT_EQ(size, whole - page);
    EXPECT_EQ(flags & PAG_BASE, 0u);

    // A limit smaller than the object comes back unchanged, not rounded up to a page.
    size = 100;
    ASSERT_EQ(DosQueryMem(block, &size, &flags), NO_ERROR);
    EXPECT_EQ(size, 100u);

    EXPECT_EQ(DosFreeMem(static_cast<char *>(block) + 16), static_cast<APIRET>(ERROR_INVALID_ADDRESS));
    EXPECT_EQ(DosFreeMem(block), NO_ERROR);
    EXPECT_EQ(DosFreeMem(block), static_cast<APIRET>(ERROR_INVALID_ADDRESS));
    size = ~0UL;
    EXPECT_EQ(DosQueryMem(block, &size, &flags), static_cast<APIRET>(ERROR_INVALID_ADDRESS));
}

TEST(DosMemory, RefusedArguments) {
    PVOID block;
    EXPECT_EQ(DosAllocMem(&block, 0, PAG_READ | PAG_COMMIT), static_cast<APIRET>(ERROR_INVALID_PARAMETER));
    // PAG_COMMIT without an access flag is not enough for an allocation.
    EXPECT_EQ(DosAllocMem(&block, 100, PAG_COMMIT), static_cast<APIRET>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(DosAllocMem(nullptr, 100, PAG_READ), static_cast<APIRET>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(DosAllocMem(&block, 100, PAG_READ | 0x100000), static_cast<APIRET>(ERROR_INVALID_PARAMETER));
    ULONG size, flags;
    EXPECT_EQ(DosQueryMem(&size, nullptr, &flags), static_cast<APIRET>(ERROR_INVALID_PARAMETER));
    size = 1;
    int local;
    // A local variable is readable memory but belongs to no object from DosAllocMem, so the query
    // refuses it.
    EXPECT_EQ(DosQueryMem(&local, &size, &flags), static_cast<APIRET>(ERROR_INVALID_ADDRESS));
}

TEST(DosMemory, ReservedWithoutCommitIsStillAnObject) {
    PVOID block;
    ASSERT_EQ(DosAllocMem(&block, 4096, PAG_READ | PAG_WRITE), NO_ERROR);
    ULONG size = ~0UL, flags = 0;
    ASSERT_EQ(DosQueryMem(block, &size, &flags), NO_ERROR);
    EXPECT_EQ(flags & PAG_COMMIT, 0u);
    EXPECT_EQ(DosFreeMem(block), NO_ERROR);
}

} // namespace
