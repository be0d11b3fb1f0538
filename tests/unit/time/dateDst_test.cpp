/* Date texts in a zone with daylight-saving time: local dates on either side of the changes,
 * and relative units that keep the local time of day across a change. */
#include <gtest/gtest.h>

#include "kelInt.h"
#include "timeTestSupport.h"

namespace {

/* Central Europe: summer time from the last Sunday of March, 02:00, to the last Sunday of
 * October, 03:00; in 2000 from 26 March to 29 October. */
struct DstCase {
    const char *what;
    long base;
    const char *text;
    long expected;
};

const DstCase dstCases[] = {
    {"winter date", Gmt(2000, 1, 15), "2000-01-01 12:00", Gmt(2000, 1, 1, 11, 0, 0)},
    {"summer date", Gmt(2000, 1, 15), "2000-07-01 12:00", Gmt(2000, 7, 1, 10, 0, 0)},
    {"explicit zone", Gmt(2000, 1, 15), "2000-07-01 12:00 gmt", Gmt(2000, 7, 1, 12, 0, 0)},
    {"explicit summer zone", Gmt(2000, 1, 15), "2000-01-01 12:00 cest",
     Gmt(2000, 1, 1, 10, 0, 0)},
    /* Saturday 25 March 2000, 12:00 CET */
    {"tomorrow into summer", Gmt(2000, 3, 25, 11, 0, 0), "tomorrow", Gmt(2000, 3, 26, 10, 0, 0)},
    {"one day into summer", Gmt(2000, 3, 25, 11, 0, 0), "1 day", Gmt(2000, 3, 26, 10, 0, 0)},
    {"hours count real time", Gmt(2000, 3, 25, 11, 0, 0), "24 hours", Gmt(2000, 3, 26, 11, 0, 0)},
    {"week into summer", Gmt(2000, 3, 25, 11, 0, 0), "1 week", Gmt(2000, 4, 1, 10, 0, 0)},
    {"weekday into summer", Gmt(2000, 3, 25, 11, 0, 0), "monday", Gmt(2000, 3, 26, 22, 0, 0)},
    {"month into summer", Gmt(2000, 3, 15, 11, 0, 0), "1 month", Gmt(2000, 4, 15, 10, 0, 0)},
    {"yesterday out of summer", Gmt(2000, 3, 26, 10, 0, 0), "yesterday",
     Gmt(2000, 3, 25, 11, 0, 0)},
    /* Saturday 28 October 2000, 12:00 CEST */
    {"tomorrow into winter", Gmt(2000, 10, 28, 10, 0, 0), "tomorrow", Gmt(2000, 10, 29, 11, 0, 0)},
    {"month into winter", Gmt(2000, 10, 15, 10, 0, 0), "1 month", Gmt(2000, 11, 15, 11, 0, 0)},
    /* late in the evening the change crosses midnight */
    {"23:30 into summer", Gmt(2000, 3, 25, 22, 30, 0), "tomorrow", Gmt(2000, 3, 26, 21, 30, 0)},
    {"23:30 into winter", Gmt(2000, 10, 28, 21, 30, 0), "tomorrow", Gmt(2000, 10, 29, 22, 30, 0)},
    {"00:30 out of summer", Gmt(2000, 3, 26, 22, 30, 0), "yesterday",
     Gmt(2000, 3, 25, 23, 30, 0)},
    {"23:30 out of winter", Gmt(2000, 10, 29, 22, 30, 0), "yesterday",
     Gmt(2000, 10, 28, 21, 30, 0)},
};

void PrintTo(const DstCase &c, std::ostream *os) { *os << c.what; }

class DateDstTest : public ::testing::TestWithParam<DstCase> {
  protected:
    ScopedTimeZone zone_{TZ_CENTRAL_EUROPE};
};

TEST_P(DateDstTest, KeepsLocalTimeOfDay) {
    const DstCase &c = GetParam();
    long result = 0;
    ASSERT_EQ(KelClockScan(c.text, c.base, 0, &result), KEL_OK) << c.what;
    EXPECT_EQ(result, c.expected) << c.what << ": " << result - c.expected << " s off";
}

INSTANTIATE_TEST_SUITE_P(Changes, DateDstTest, ::testing::ValuesIn(dstCases));

TEST(DateDst, ZoneOfTheScanIsTheStandardOffset) {
    ScopedTimeZone zone(TZ_CENTRAL_EUROPE);
    EXPECT_EQ(KelpGetTimeZone(0), -60);
    ScopedTimeZone eastern(TZ_US_EASTERN);
    EXPECT_EQ(KelpGetTimeZone(0), 300);
}

TEST(DateDst, GreenwichScanIgnoresLocalDaylightSaving) {
    ScopedTimeZone zone(TZ_CENTRAL_EUROPE);
    long result = 0;
    ASSERT_EQ(KelClockScan("2000-07-01 12:00", Gmt(2000, 1, 15), 1, &result), KEL_OK);
    EXPECT_EQ(result, Gmt(2000, 7, 1, 12, 0, 0));
    ASSERT_EQ(KelClockScan("1 jan 2000", Gmt(2000, 1, 15), 1, &result), KEL_OK);
    EXPECT_EQ(result, 946684800);
}

} // namespace
