/* Integer arithmetic of the operator instructions: 32-bit values held in longs, computed without
 * overflow in 64 bits and wrapped back; division and remainder round toward minus infinity. */
#ifndef KEL_EXEC_OPS_H
#define KEL_EXEC_OPS_H

#include "kelInt.h"

#include <climits>

static_assert(sizeof(long) >= 8, "32-bit operands are computed in 64-bit longs");

/* a + b, a - b, a * b of 32-bit values: exact in 64 bits, then wrapped. */
static inline long KelIntAdd(long a, long b) { return KelWrap32(a + b); }
static inline long KelIntSub(long a, long b) { return KelWrap32(a - b); }
static inline long KelIntMult(long a, long b) { return KelWrap32(a * b); }
static inline long KelIntNeg(long a) { return KelWrap32(-a); }

/* Quotient rounded toward minus infinity; b must not be 0. The most negative value divided by
 * -1 wraps to itself. */
static inline long KelIntDiv(long a, long b)
{
    if (b < 0) {
        a = -a;
        b = -b;
    }
    long quot = a / b;
    if (a % b < 0) {
        quot -= 1;
    }
    return KelWrap32(quot);
}

/* Remainder with the sign of the divisor; b must not be 0. */
static inline long KelIntMod(long a, long b)
{
    int negative = 0;
    if (b < 0) {
        a = -a;
        b = -b;
        negative = 1;
    }
    long rem = a % b;
    if (rem < 0) {
        rem += b;
    }
    if (negative) {
        rem = -rem;
    }
    return KelWrap32(rem);
}

/* Shifts by the count's low five bits; the right shift propagates the sign. */
static inline long KelIntLeftShift(long a, long count)
{
    return KelWrap32((long)((uint32_t)a << ((unsigned long)count & 31)));
}

static inline long KelIntRightShift(long a, long count)
{
    unsigned int s = (unsigned int)((unsigned long)count & 31);
    if (a < 0) {
        return KelWrap32(~(long)((uint32_t)~a >> s));
    }
    return (long)((uint32_t)a >> s);
}

/* A double truncated toward zero into a 32-bit value: not a number gives 0, values beyond
 * every long saturate, and the rest wraps like any integer arithmetic. */
static inline long KelDoubleToLong(double d)
{
    if (d != d) {
        return 0;
    }
    if (d >= 9.2233720368547758e18) {
        return KelWrap32(LONG_MAX);
    }
    if (d <= -9.2233720368547758e18) {
        return KelWrap32(LONG_MIN);
    }
    return KelWrap32((long)d);
}

#endif /* KEL_EXEC_OPS_H */
