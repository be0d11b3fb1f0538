// Tests of the small OS/2 services: error conversion, slash conversion, the stack check and
// the system memory under the allocator, and the library's load entry.
#include "kelOS2Int.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <thread>

// The small services are called directly and judged by what they leave behind: errno after a
// conversion, a buffer rewritten in place, a stack bound kept per thread, kelOS2LastRc after a
// memory call, and environ after the load entry. kelOS2LastRc holds the code of a recent call, so
// it is checked right after the call it belongs to. The load test replaces environ and the block
// pointer of the process, and puts both back at its end for whatever runs next.
extern char **environ;

namespace {

struct ErrorCase {
    unsigned long rc;
    int expected;
};

TEST(OS2Error, CodesConvertThroughTheTableAndLargerCodesGiveEinval) {
    // The expected values are errno numbers as Linux has them, such as 2 for ENOENT and 22 for
    // EINVAL. Several codes may share one, as 2 and 3 do, and 100000 stands for codes far past the
    // table.
    const ErrorCase cases[] = {
        {0, 0},     {1, 22},    {2, 2},     {3, 2},     {4, 24},   {5, 13},   {6, 9},
        {8, 12},    {10, 7},    {11, 8},    {17, 18},   {19, 30},  {32, 13},  {39, 28},
        {52, 17},   {66, 2},    {68, 2},    {86, 1},    {87, 22},  {109, 32}, {112, 28},
        {127, 3},   {128, 10},  {132, 29},  {133, 13},  {141, 13}, {142, 11}, {147, 13},
        {183, 17},  {206, 38},  {208, 38},  {212, 13},  {228, 10}, {231, 11}, {233, 32},
        {249, 22},  {250, 22},  {251, 22},  {640, 22},  {100000, 22},
    };
    for (const ErrorCase &c : cases) {
        // No case expects -1, so a conversion that leaves errno alone fails, even for code 0,
        // which has to store 0.
        errno = -1;
        KelOS2ConvertError(c.rc);
        EXPECT_EQ(errno, c.expected) << "code " << c.rc;
    }
}

TEST(OS2Util, NoBackslashTurnsBackslashesIntoSlashesInPlace) {
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"C:\\OS2\\DLL\\kel83.dll", "C:/OS2/DLL/kel83.dll"},
        {"\\\\server\\share", "//server/share"},
        {"already/forward", "already/forward"},
        {"", ""},
        {"\\", "/"},
    };
    for (const auto &c : cases) {
        char buffer[64];
        strcpy(buffer, c.in);
        // The same pointer comes back, so the call can be used inside an expression; the caller's
        // text is changed.
        EXPECT_EQ(KelOS2NoBackslash(buffer), buffer);
        EXPECT_STREQ(buffer, c.out);
    }
}

TEST(OS2Util, StackSpaceIsAlwaysEnough) { EXPECT_EQ(KelpCheckStackSpace(), 1); }

TEST(OS2Util, EachThreadKeepsItsOwnStackBoundForTheInlineCheck) {
    EXPECT_EQ(KelpCheckStackSpace(), 1);
    const char *mainBound = kelStackBound;
    ASSERT_NE(mainBound, nullptr);
    // The stack grows towards lower addresses, so the bound must lie below the current frame.
    EXPECT_LT(mainBound, static_cast<const char *>(__builtin_frame_address(0)));
    EXPECT_EQ(KelStackHasRoom(), 1);

    // Starts as the bound of this thread, so the null expected later can only come from the new
    // thread's own read.
    const char *before = mainBound;
    const char *threadBound = nullptr;
    int room = 0;
    std::thread other([&] {
        // Has to be read before KelStackHasRoom, which fills in the bound on its first use in a
        // thread.
        before = kelStackBound;
        room = KelStackHasRoom();
        threadBound = kelStackBound;
    });
    other.join();
    // A new thread starts without a bound, asks the system once and gets one of its own.
    EXPECT_EQ(before, nullptr);
    EXPECT_EQ(room, 1);
    ASSERT_NE(threadBound, nullptr);
    EXPECT_NE(threadBound, mainBound);
    // The other thread's bound did not overwrite this one.
    EXPECT_EQ(kelStackBound, mainBound);
}

TEST(OS2SysMem, AllocFreeAndReallocKeepingTheContents) {
    auto *block = static_cast<unsigned char *>(KelpSysAlloc(10000, 0));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(kelOS2LastRc.load(), static_cast<unsigned long>(NO_ERROR));
    for (int i = 0; i < 10000; i++) {
        // The pattern is i * 7 cut to a byte and repeats only after 256 bytes, so contents moved
        // by a small offset would be noticed: block[40] is 280 - 256 = 24.
        block[i] = static_cast<unsigned char>(i * 7);
    }
    // From here on only the returned pointer is used, as a reallocation may move the block.
    auto *bigger = static_cast<unsigned char *>(KelpSysRealloc(block, 50000));
    ASSERT_NE(bigger, nullptr);
    for (int i = 0; i < 10000; i++) {
        ASSERT_EQ(bigger[i], static_cast<unsigned char>(i * 7)) << i;
    }
    // Writes the last byte to show that the whole new size is usable.
    bigger[49999] = 1;
    // When shrinking, only the first 100 bytes have to survive.
    auto *smaller = static_cast<unsigned char *>(KelpSysRealloc(bigger, 100));
    ASSERT_NE(smaller, nullptr);
    for (int i = 0; i < 100; i++) {
        ASSERT_EQ(smaller[i], static_cast<unsigned char>(i * 7)) << i;
    }
    EXPECT_EQ(KelpSysFree(smaller), static_cast<unsigned long>(NO_ERROR));
}

TEST(OS2SysMem, FailuresGiveNoneAndKeepTheReturnCode) {
    EXPECT_EQ(KelpSysAlloc(0, 0), nullptr);
    EXPECT_EQ(kelOS2LastRc.load(), static_cast<unsigned long>(ERROR_INVALID_PARAMETER));
    // A local variable never came from KelpSysAlloc, so the free must refuse its address and
    // record the code.
    int notSystemMemory = 0;
    EXPECT_EQ(KelpSysFree(&notSystemMemory), static_cast<unsigned long>(ERROR_INVALID_ADDRESS));
    EXPECT_EQ(kelOS2LastRc.load(), static_cast<unsigned long>(ERROR_INVALID_ADDRESS));
}

/* A runtime that comes up with an empty environment gets a copy of the environment block at
 * library load, ended by a null pointer; other flags are refused. */
TEST(OS2DllInit, EmptyRuntimeEnvironmentGetsACopyOfTheBlock) {
    // Each entry ends with a null character, and the one the compiler adds to the literal forms
    // the empty entry that ends the block.
    static char block[] = "KELDLLA=one\0KELDLLB=two words\0";
    PPIB pib = nullptr;
    ASSERT_EQ(DosGetInfoBlocks(nullptr, &pib), static_cast<APIRET>(NO_ERROR));
    PCH savedBlock = pib->pib_pchenv;
    char **savedEnviron = environ;
    unsigned long module = KelOS2GetKelInstance();

    pib->pib_pchenv = block;
    // A null environ is the empty runtime environment that makes the load entry build its copy
    // from pib_pchenv.
    environ = nullptr;
    EXPECT_EQ(_DLL_InitTerm(module, 0), 1ul);
    char **copy = environ;
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy[0], "KELDLLA=one");
    EXPECT_STREQ(copy[1], "KELDLLB=two words");
    EXPECT_EQ(copy[2], nullptr);
    // The strings are copied too, so the entries do not point into the block.
    EXPECT_NE(copy[0], block);
    int length = 0;
    // The return value is the index of the entry, here 1, and length receives the length of the
    // name: KELDLLB has 7 characters. A name that is not there gives -1.
    EXPECT_EQ(KelpFindVariable("KELDLLB", &length), 1);
    EXPECT_EQ(length, 7);
    EXPECT_EQ(KelpFindVariable("KELDLLC", &length), -1);
    EXPECT_EQ(KelOS2GetKelInstance(), module);

    /* A runtime environment that has entries is left alone. */
    EXPECT_EQ(_DLL_InitTerm(module, 0), 1ul);
    // The same pointer shows that the second load built no new array.
    EXPECT_EQ(environ, copy);
    EXPECT_EQ(_DLL_InitTerm(module, 2), 0ul);

    environ = savedEnviron;
    pib->pib_pchenv = savedBlock;
}

} // namespace
