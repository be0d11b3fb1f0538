/* Splitting times into calendar fields: our own Greenwich converter over the whole signed
 * 32-bit range, and local fields through the runtime. */
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include "kelInt.h"
#include "timeTestSupport.h"

namespace {

// Calendar fields are checked in three ways: a table of known instants, a sweep compared with the
// C library's gmtime_r, and the choice between Greenwich and local fields made by KelpGetDate. The
// first two call KelpGmtDate directly and need no time zone set. The last one sets TZ for its own
// scope and holds a Greenwich result across a local call, so the two kinds of result must not
// share storage.
struct Fields {
    int year, month, day, hour, minute, second, wday, yday;
};

// Year and month are written as people write them, so the test adds 1900 and 1 to the tm values;
// wday (Sunday is 0) and yday (1 January is 0) stay zero-based.
struct GmtCase {
    long long t;
    Fields expected;
};

// Negative times must round down to the earlier day: -86400 is midnight of 31 December, and
// -86401, one second less, is 23:59:59 on the 30th.
const GmtCase gmtCases[] = {
    {0, {1970, 1, 1, 0, 0, 0, 4, 0}},
    {951782400, {2000, 2, 29, 0, 0, 0, 2, 59}},
    {951782400 + 86400, {2000, 3, 1, 0, 0, 0, 3, 60}},
    {-1, {1969, 12, 31, 23, 59, 59, 3, 364}},
    {-86400, {1969, 12, 31, 0, 0, 0, 3, 364}},
    {-86401, {1969, 12, 30, 23, 59, 59, 2, 363}},
    {INT32_MIN, {1901, 12, 13, 20, 45, 52, 5, 346}},
    {INT32_MAX, {2038, 1, 19, 3, 14, 7, 2, 18}},
    {978307199, {2000, 12, 31, 23, 59, 59, 0, 365}},
    {-2145916800, {1902, 1, 1, 0, 0, 0, 3, 0}},
};

TEST(GmtDate, SplitsKnownTimes) {
    for (const GmtCase &c : gmtCases) {
        time_t t = static_cast<time_t>(c.t);
        const struct tm *f = KelpGmtDate(&t);
        ASSERT_NE(f, nullptr) << c.t;
        EXPECT_EQ(f->tm_year + 1900, c.expected.year) << c.t;
        EXPECT_EQ(f->tm_mon + 1, c.expected.month) << c.t;
        EXPECT_EQ(f->tm_mday, c.expected.day) << c.t;
        EXPECT_EQ(f->tm_hour, c.expected.hour) << c.t;
        EXPECT_EQ(f->tm_min, c.expected.minute) << c.t;
        EXPECT_EQ(f->tm_sec, c.expected.second) << c.t;
        EXPECT_EQ(f->tm_wday, c.expected.wday) << c.t;
        EXPECT_EQ(f->tm_yday, c.expected.yday) << c.t;
        EXPECT_EQ(f->tm_isdst, 0) << c.t;
    }
}

TEST(GmtDate, AgreesWithTheRuntimeOverTheWholeRange) {
    /* Steps of a little over a day and a half walk through every time of day and year. */
    for (long long t = INT32_MIN; t <= INT32_MAX; t += 131071) {
        // The counter is long long because the last step goes beyond INT32_MAX, which would
        // overflow a 32-bit counter before the loop could end.
        time_t value = static_cast<time_t>(t);
        struct tm reference;
        ASSERT_NE(gmtime_r(&value, &reference), nullptr);
        const struct tm *f = KelpGmtDate(&value);
        ASSERT_NE(f, nullptr);
        // ASSERT ends the sweep at the first wrong field; EXPECT could report thousands of
        // failures.
        ASSERT_EQ(f->tm_year, reference.tm_year) << t;
        ASSERT_EQ(f->tm_mon, reference.tm_mon) << t;
        ASSERT_EQ(f->tm_mday, reference.tm_mday) << t;
        ASSERT_EQ(f->tm_hour, reference.tm_hour) << t;
        ASSERT_EQ(f->tm_min, reference.tm_min) << t;
        ASSERT_EQ(f->tm_sec, reference.tm_sec) << t;
        ASSERT_EQ(f->tm_wday, reference.tm_wday) << t;
        ASSERT_EQ(f->tm_yday, reference.tm_yday) << t;
    }
}

TEST(GmtDate, GetDateChoosesGreenwichOrLocal) {
    ScopedTimeZone zone(TZ_US_EASTERN);
    time_t t = 0;
    const struct tm *gmt = KelpGetDate(&t, 1);
    ASSERT_NE(gmt, nullptr);
    EXPECT_EQ(gmt->tm_hour, 0);
    EXPECT_EQ(gmt->tm_mday, 1);
    // Five hours west of Greenwich, time 0 is still 19:00 on 31 December 1969.
    const struct tm *local = KelpGetDate(&t, 0);
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->tm_year, 69);
    EXPECT_EQ(local->tm_mday, 31);
    EXPECT_EQ(local->tm_hour, 19);
    EXPECT_EQ(local->tm_isdst, 0);
    /* the Greenwich record is not overwritten by the local one */
    EXPECT_EQ(gmt->tm_hour, 0);

    // Daylight time is four hours behind Greenwich, so noon becomes 08:00.
    time_t summer = Gmt(2000, 7, 1, 12, 0, 0);
    local = KelpGetDate(&summer, 0);
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->tm_hour, 8);
    EXPECT_GT(local->tm_isdst, 0);
}

} // namespace
