// Tests of the panic entry points: the installed procedure receives the format and its
// arguments and the call returns; without one the message goes to standard error and the
// process aborts.
#include "kelInt.h"
#include "kelTestPanic.h"

#include <gtest/gtest.h>

namespace {

void CallPanicVA(const char *format, ...) {
    va_list argList;
    va_start(argList, format);
    Kel_PanicVA(format, argList);
    va_end(argList);
}

TEST(Panic, InstalledProcedureGetsTheFormattedArgumentsAndReturns) {
    PanicRecorder recorder;
    EXPECT_EQ(panicProc != nullptr, true);
    Kel_Panic("plain");
    Kel_Panic("%d %s %c %ld %.2f %x %p %s", 42, "words", 'z', 1234567890123L, 2.5, 255u,
              static_cast<void *>(nullptr), "eight");
    CallPanicVA("via %s", "list");
    ASSERT_EQ(PanicRecorder::Messages().size(), 3u);
    EXPECT_EQ(PanicRecorder::Messages()[0], "plain");
    EXPECT_EQ(PanicRecorder::Messages()[1], "42 words z 1234567890123 2.50 ff (nil) eight");
    EXPECT_EQ(PanicRecorder::Messages()[2], "via list");
}

TEST(Panic, SetPanicProcWithNoneRemovesTheProcedure) {
    {
        PanicRecorder recorder;
    }
    EXPECT_EQ(panicProc, nullptr);
}

TEST(PanicDeathTest, WithoutProcedurePrintsAndAborts) {
    Kel_SetPanicProc(nullptr);
    EXPECT_DEATH(Kel_Panic("fatal %s number %d", "error", 7), "fatal error number 7\n");
    EXPECT_DEATH(CallPanicVA("listed %d", 3), "listed 3");
}

} // namespace
