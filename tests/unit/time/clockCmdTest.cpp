/* The clock command's readings of the system clock, checked against the platform's own
 * seconds through a real interpreter. */
#include <gtest/gtest.h>

#include "kelInt.h"

#include <cstdlib>

namespace {

long EvalLong(Kel_Interp *interp, const char *script)
{
    EXPECT_EQ(Kel_Eval(interp, script), KEL_OK) << Kel_GetStringResult(interp);
    long value = 0;
    EXPECT_EQ(Kel_GetLongFromObj(interp, Kel_GetObjResult(interp), &value), KEL_OK);
    return value;
}

TEST(ClockCmd, SecondsAndMillisecondsAgreeWithTheClock)
{
    Kel_Interp *interp = Kel_CreateInterp();
    long before = (long)KelpGetSeconds();
    long seconds = EvalLong(interp, "clock seconds");
    long millis = EvalLong(interp, "clock clicks -milli");
    long fromEmptySwitch = EvalLong(interp, "clock clicks {}");
    long after = (long)KelpGetSeconds();
    EXPECT_LE(before, seconds);
    EXPECT_LE(seconds, after);
    /* Milliseconds wrap to 32 bits: compare them modulo that range, allowing a second for
     * a seconds clock that lags the precise one. */
    long expected = KelWrap32(before * 1000);
    EXPECT_LE(std::labs(KelWrap32(millis - expected)), (after - before + 2) * 1000);
    EXPECT_LE(std::labs(KelWrap32(fromEmptySwitch - expected)), (after - before + 2) * 1000);
    EvalLong(interp, "clock clicks");
    Kel_DeleteInterp(interp);
}

} // namespace
