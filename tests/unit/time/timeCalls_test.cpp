/* The platform time calls: seconds, milliseconds and timer ticks read from the system, the
 * zone offset and the zone names. */
#include <gtest/gtest.h>

#include <time.h>

#include "kelInt.h"
#include "os2time.h"
#include "timeTestSupport.h"

namespace {

// System clock readings are checked by taking a reference before and after the call and requiring
// the result to lie between them. Timer readings have no such reference, so they are checked for
// frequency, order and range. The zone test sets TZ for each row and reads back offset and names.
TEST(TimeCalls, SecondsFollowTheSystemClock) {
    // Cutting to 32 bits first keeps the bounds in the range of a 32-bit count even where unsigned
    // long is wider.
    unsigned long before = static_cast<unsigned long>(static_cast<uint32_t>(time(nullptr)));
    unsigned long seconds = KelpGetSeconds();
    unsigned long after = static_cast<unsigned long>(static_cast<uint32_t>(time(nullptr)));
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
}

TEST(TimeCalls, TimeHasMillisecondResolution) {
    Kel_Time t;
    /* time() may read a coarser clock that lags the precise one by a tick: bracket the
     * reading with the precise clock itself. */
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    long before = static_cast<long>(ts.tv_sec);
    KelpGetTime(&t);
    clock_gettime(CLOCK_REALTIME, &ts);
    long after = static_cast<long>(ts.tv_sec);
    EXPECT_GE(t.sec, before);
    EXPECT_LE(t.sec, after);
    EXPECT_GE(t.usec, 0);
    EXPECT_LT(t.usec, 1000000);
    EXPECT_EQ(t.usec % 1000, 0);
}

TEST(TimeCalls, TimerTicksAtItsFrequencyAndNeverGoesBack) {
    ULONG frequency = 0;
    ASSERT_EQ(DosTmrQueryFreq(&frequency), 0u);
    EXPECT_EQ(frequency, 1193182u);
    QWORD first, second;
    ASSERT_EQ(DosTmrQueryTime(&first), 0u);
    ASSERT_EQ(DosTmrQueryTime(&second), 0u);
    EXPECT_LE(first.ulLo, 0xFFFFFFFFul);
    EXPECT_LE(first.ulHi, 0xFFFFFFFFul);
    // Joining the halves is valid only because each was just shown to fit in 32 bits.
    unsigned long long a = (static_cast<unsigned long long>(first.ulHi) << 32) | first.ulLo;
    unsigned long long b = (static_cast<unsigned long long>(second.ulHi) << 32) | second.ulLo;
    // Equality is allowed, as two quick readings can fall in the same tick.
    EXPECT_LE(a, b);
    EXPECT_NE(DosTmrQueryTime(nullptr), 0u);
    EXPECT_NE(DosTmrQueryFreq(nullptr), 0u);

    unsigned long clicks = KelpGetClicks();
    EXPECT_LE(clicks, 0xFFFFFFFFul);
}

TEST(TimeCalls, ZoneOffsetAndNames) {
    struct {
        const char *tz;
        // Positive means west of Greenwich, the sign TZ itself uses: EST5 gives 5 * 60 = 300 and
        // JST-9 gives -540. A zone without daylight time repeats its standard name.
        int minutesWest;
        const char *standard;
        const char *daylight;
    } cases[] = {
        {TZ_UTC, 0, "UTC", "UTC"},
        {TZ_CENTRAL_EUROPE, -60, "CET", "CEST"},
        {TZ_US_EASTERN, 300, "EST", "EDT"},
        {"JST-9", -540, "JST", "JST"},
    };
    for (const auto &c : cases) {
        ScopedTimeZone zone(c.tz);
        EXPECT_EQ(KelpGetTimeZone(0), c.minutesWest) << c.tz;
        EXPECT_STREQ(KelpGetTZName(0), c.standard) << c.tz;
        EXPECT_STREQ(KelpGetTZName(1), c.daylight) << c.tz;
    }
}

} // namespace
