/* Tests of the floating-point error report used by the expression parser: the message and
 * errorCode chosen from errno and the value. */
#include <gtest/gtest.h>

#include "kelInt.h"

#include <errno.h>
#include <math.h>
#include <string>

namespace {

// Every row gets a fresh interpreter, so no result or errorCode carries over. The rows show that
// the value counts as well as errno: NAN is a domain error and an infinity an overflow even with
// errno 0, while ERANGE with 0.0 or 1e-310 is an underflow. What fits none of these is reported as
// unknown with the errno number.
TEST(FloatError, MessageAndErrorCodeFromErrnoAndValue) {
    const struct {
        int err;
        double value;
        const char *message;
        const char *errorCode;
    } cases[] = {
        {EDOM, 1.0, "domain error: argument not in valid range",
         "ARITH DOMAIN {domain error: argument not in valid range}"},
        {0, NAN, "domain error: argument not in valid range",
         "ARITH DOMAIN {domain error: argument not in valid range}"},
        {ERANGE, HUGE_VAL, "floating-point value too large to represent",
         "ARITH OVERFLOW {floating-point value too large to represent}"},
        {0, -HUGE_VAL, "floating-point value too large to represent",
         "ARITH OVERFLOW {floating-point value too large to represent}"},
        {ERANGE, 0.0, "floating-point value too small to represent",
         "ARITH UNDERFLOW {floating-point value too small to represent}"},
        {ERANGE, 1e-310, "floating-point value too small to represent",
         "ARITH UNDERFLOW {floating-point value too small to represent}"},
        {0, 1.0, "unknown floating-point error, errno = 0",
         "ARITH UNKNOWN {unknown floating-point error, errno = 0}"},
        {EINVAL, 2.0, "unknown floating-point error, errno = 22",
         "ARITH UNKNOWN {unknown floating-point error, errno = 22}"},
    };
    for (const auto &c : cases) {
        Kel_Interp *interp = Kel_CreateInterp();
        // The stale result must be replaced: a message appended to "old" would fail the exact
        // comparison below.
        Kel_SetResult(interp, (char *)"old", KEL_STATIC);
        // Set last before the call, because creating the interpreter or setting its result may
        // change errno.
        errno = c.err;
        KelExprFloatError(interp, c.value);
        EXPECT_STREQ(c.message, Kel_GetStringResult(interp)) << c.message;
        // The global errorCode is compared in its list form, where braces keep the message with
        // its blanks as one element.
        const char *code = Kel_GetVar2(interp, "errorCode", NULL, KEL_GLOBAL_ONLY);
        ASSERT_NE(nullptr, code);
        EXPECT_STREQ(c.errorCode, code);
        Kel_DeleteInterp(interp);
    }
}

} // namespace
