/* Free-form date texts in Greenwich time: every grammar form, the keyword tables, relative
 * units, the ISO and stardate forms and the texts that must fail. */
#include <gtest/gtest.h>

#include "kelInt.h"
#include "timeTestSupport.h"

namespace {

// The name makes the failing rows stand out in the table's second column.
constexpr bool kFails = false;

// The expected time is read only when ok is true; the 0 in failing rows just fills the column.
struct DateCase {
    const char *text;
    bool ok;
    long expected;
};

/* Saturday 15 January 2000, 10:20:30 GMT. */
const long kBase = Gmt(2000, 1, 15, 10, 20, 30);
// These constants stand above the table because its rows are computed from them, and the variables
// of one file are initialized from top to bottom.
const long kDay = 86400;

// GoogleTest prints the parameter of a failing case through this operator, so the report shows the
// text itself.
std::ostream &operator<<(std::ostream &os, const DateCase &c) { return os << '"' << c.text << '"'; }

class DateParseTest : public ::testing::TestWithParam<DateCase> {
  protected:
    // As a member, the zone is set before the test body runs and lasts until the case is over. The
    // expected times rely on it, being written as Greenwich times.
    ScopedTimeZone zone_{TZ_UTC};
};

TEST_P(DateParseTest, ConvertsRelativeToBase) {
    const DateCase &c = GetParam();
    // Every text is converted twice with different zone arguments, and both runs must agree, for
    // failures as well as for results.
    for (long zone : {-50000L, 0L}) {
        // The start value differs from 0, so a row that expects 0, such as "epoch", cannot pass
        // when nothing was stored.
        long result = 12345;
        int code = KelGetDate(c.text, kBase, zone, &result);
        if (c.ok) {
            ASSERT_EQ(code, 0) << "zone " << zone;
            EXPECT_EQ(result, c.expected) << "zone " << zone;
        } else {
            // Only the code is checked after a failure; what the result holds then is left open.
            EXPECT_EQ(code, -1) << "zone " << zone;
        }
    }
}

// A text that names a day without a time gives midnight: "1 jan 2000" and "monday" both end at
// 00:00, and so does an empty text, on the base's day. Relative units alone keep the base's
// 10:20:30, so "3 days ago" is exactly three days earlier. Weekdays count from Saturday the 15th:
// "monday" is the 17th, "next monday" the 24th and "last monday" the 3rd. A zone is taken off to
// reach Greenwich: "10:30-0500" becomes 15:30, and "10:00 cet dst" loses one hour for the zone and
// one for summer time, giving 08:00.
const DateCase dateCases[] = {
    /* dates in every shape */
    {"1 jan 2000", true, Gmt(2000, 1, 1)},
    {"jan 1, 2000", true, Gmt(2000, 1, 1)},
    {"1/1/2000", true, Gmt(2000, 1, 1)},
    {"2000-01-01", true, Gmt(2000, 1, 1)},
    {"20000101", true, Gmt(2000, 1, 1)},
    {"1-jan-2000", true, Gmt(2000, 1, 1)},
    {"January 1, 2000", true, Gmt(2000, 1, 1)},
    {"1 JAN 2000", true, Gmt(2000, 1, 1)},
    {"1/20", true, Gmt(2000, 1, 20)},
    {"20 jan", true, Gmt(2000, 1, 20)},
    {"jan 20", true, Gmt(2000, 1, 20)},
    {"epoch", true, 0},
    {"2/29/2000", true, Gmt(2000, 2, 29)},
    {"1 jan 1902", true, Gmt(1902, 1, 1)},
    {"31 dec 2037", true, Gmt(2037, 12, 31)},
    /* the last number is a time of day until a time has been seen */
    {"jan 1 2000", true, Gmt(2000, 1, 1, 20, 0, 0)},
    {"jan 15 10:00 2001", true, Gmt(2001, 1, 15, 10, 0, 0)},
    {"Sat Dec 19 15:37:21 UTC 2026", true, Gmt(2026, 12, 19, 15, 37, 21)},
    /* two-digit years pivot at 69 */
    {"12/31/69", true, Gmt(1969, 12, 31)},
    {"1/1/00", true, Gmt(2000, 1, 1)},
    {"1/1/99", true, Gmt(1999, 1, 1)},
    {"1/1/68", kFails, 0},
    /* -1 is a time like any other */
    {"12/31/1969 23:59:59", true, -1},
    {"1 jan 1970 00:00:00", true, 0},
    /* out-of-range dates */
    {"2/29/1999", kFails, 0},
    {"2/30/2000", kFails, 0},
    {"13/1/2000", kFails, 0},
    {"0/1/2000", kFails, 0},
    {"1/0/2000", kFails, 0},
    {"1 jan 1901", kFails, 0},
    {"1 jan 2038", kFails, 0},

    /* times of day with and without meridian, and with a numeric zone */
    {"10:30", true, Gmt(2000, 1, 15, 10, 30, 0)},
    {"10:30:15", true, Gmt(2000, 1, 15, 10, 30, 15)},
    {"10am", true, Gmt(2000, 1, 15, 10, 0, 0)},
    {"10 pm", true, Gmt(2000, 1, 15, 22, 0, 0)},
    {"10:30 pm", true, Gmt(2000, 1, 15, 22, 30, 0)},
    {"10:30:15 p.m.", true, Gmt(2000, 1, 15, 22, 30, 15)},
    {"12 am", true, Gmt(2000, 1, 15, 0, 0, 0)},
    {"12 pm", true, Gmt(2000, 1, 15, 12, 0, 0)},
    {"12:30 a.m.", true, Gmt(2000, 1, 15, 0, 30, 0)},
    {"1030", true, Gmt(2000, 1, 15, 10, 30, 0)},
    {"10", true, Gmt(2000, 1, 15, 10, 0, 0)},
    {"10:30-0500", true, Gmt(2000, 1, 15, 15, 30, 0)},
    {"10:30:15-0130", true, Gmt(2000, 1, 15, 12, 0, 15)},
    {"13:00 pm", kFails, 0},
    {"25:00", kFails, 0},
    {"10:60", kFails, 0},
    {"10:30:60", kFails, 0},
    {"0 am", kFails, 0},

    /* zone words, daylight-saving words, dotted and military zones */
    {"10:00 est", true, Gmt(2000, 1, 15, 15, 0, 0)},
    {"10:00 EDT", true, Gmt(2000, 1, 15, 14, 0, 0)},
    {"10:00 cet dst", true, Gmt(2000, 1, 15, 8, 0, 0)},
    {"10:00 gmt", true, Gmt(2000, 1, 15, 10, 0, 0)},
    {"10:00 e.s.t.", true, Gmt(2000, 1, 15, 15, 0, 0)},
    {"10:00 ist", true, Gmt(2000, 1, 15, 4, 30, 0)},
    {"10:00 z", true, Gmt(2000, 1, 15, 10, 0, 0)},
    {"10:00 s", true, Gmt(2000, 1, 15, 4, 0, 0)},
    {"10:00 a", true, Gmt(2000, 1, 15, 11, 0, 0)},
    {"10:00 j", kFails, 0},

    /* weekdays: the coming one (today on a Saturday base), ordinals, next, last and this */
    {"monday", true, Gmt(2000, 1, 17)},
    {"monday,", true, Gmt(2000, 1, 17)},
    {"saturday", true, Gmt(2000, 1, 15)},
    {"sat", true, Gmt(2000, 1, 15)},
    {"tues", true, Gmt(2000, 1, 18)},
    {"wed", true, Gmt(2000, 1, 19)},
    {"thurs", true, Gmt(2000, 1, 20)},
    {"Fri.", true, Gmt(2000, 1, 21)},
    {"next monday", true, Gmt(2000, 1, 24)},
    {"2 monday", true, Gmt(2000, 1, 24)},
    {"+2 monday", true, Gmt(2000, 1, 24)},
    {"last monday", true, Gmt(2000, 1, 3)},
    {"-1 monday", true, Gmt(2000, 1, 3)},
    {"this monday", true, Gmt(2000, 1, 17)},
    {"monday 10:00", true, Gmt(2000, 1, 17, 10, 0, 0)},

    /* relative units */
    {"3 days ago", true, kBase - 3 * kDay},
    {"tomorrow", true, kBase + kDay},
    {"yesterday", true, kBase - kDay},
    {"today", true, kBase},
    {"now", true, kBase},
    {"1 day 2 hours ago", true, kBase - kDay - 7200},
    {"+1 hour", true, kBase + 3600},
    {"-1 hour", true, kBase - 3600},
    {"2 hours", true, kBase + 7200},
    {"hours", true, kBase + 3600},
    {"next hour", true, kBase + 3600},
    {"next 2 hours", true, kBase + 7200},
    {"30 mins", true, kBase + 1800},
    {"1 minute", true, kBase + 60},
    {"45 secs", true, kBase + 45},
    {"1 week", true, kBase + 7 * kDay},
    {"1 fortnight", true, kBase + 14 * kDay},
    {"last week", true, kBase - 7 * kDay},
    {"2 weeks ago", true, kBase - 14 * kDay},
    {"1 month", true, Gmt(2000, 2, 15, 10, 20, 30)},
    {"1 year", true, Gmt(2001, 1, 15, 10, 20, 30)},
    {"1 year ago", true, Gmt(1999, 1, 15, 10, 20, 30)},
    {"1 jan 2000 1 day", true, Gmt(2000, 1, 2)},
    {"10:00 tomorrow", true, Gmt(2000, 1, 16, 10, 0, 0)},
    {"40 years", kFails, 0},
    {"100000 weeks", kFails, 0},

    /* named months */
    {"next march", true, Gmt(2000, 3, 1)},
    {"next january", true, Gmt(2001, 1, 1)},
    {"next 2 march", true, Gmt(2001, 3, 1)},
    {"next 40 march", kFails, 0},

    /* ISO date and time */
    {"20001231T235959", true, Gmt(2000, 12, 31, 23, 59, 59)},
    {"20001231t23:59:59", true, Gmt(2000, 12, 31, 23, 59, 59)},
    {"20001231 235959", true, Gmt(2000, 12, 31, 23, 59, 59)},
    {"20001231X235959", kFails, 0},
    {"20001231 gmt", kFails, 0},

    /* stardates */
    {"stardate 54002.5", true, Gmt(2000, 1, 1, 12, 0, 0)},

    /* comments, white space and empty texts */
    {"1 jan (a comment) 2000", true, Gmt(2000, 1, 1)},
    {"1 jan (a (nested) comment) 2000", true, Gmt(2000, 1, 1)},
    {"1 jan 2000 (unclosed", true, Gmt(2000, 1, 1)},
    {"(only a comment)", true, Gmt(2000, 1, 15)},
    {"", true, Gmt(2000, 1, 15)},
    {" \t\n", true, Gmt(2000, 1, 15)},

    /* word spellings */
    {"1 sep 2000", true, Gmt(2000, 9, 1)},
    {"1 Sep. 2000", true, Gmt(2000, 9, 1)},
    {"1 sept 2000", true, Gmt(2000, 9, 1)},
    {"1 september 2000", true, Gmt(2000, 9, 1)},
    {"1 Sept. 2000", kFails, 0},
    {"1 septemberrrrrrrrrrrrrrrrrrrrr 2000", kFails, 0},

    /* syntax errors and repeated items */
    {"garbage", kFails, 0},
    {"1 2 3", kFails, 0},
    {"10:00 11:00", kFails, 0},
    {"est pst", kFails, 0},
    {"monday tuesday", kFails, 0},
    {"1 jan 2000 2 feb 2000", kFails, 0},
    {"next march next april", kFails, 0},
    {"10:00 blah", kFails, 0},
    {"@", kFails, 0},
    {"1 j\xc3\xa4n 2000", kFails, 0},
    {"next next", kFails, 0},
    {"ago", kFails, 0},
    {"1 jan 2000 ,", kFails, 0},
    {"10:", kFails, 0},
    {"stardate 54002", kFails, 0},
};

// Each row becomes a test of its own, named by its position in the table. A row put in the middle
// shifts the numbers of those after it.
INSTANTIATE_TEST_SUITE_P(Texts, DateParseTest, ::testing::ValuesIn(dateCases));

// The day of the month is kept where the target month has it and cut to the month's last day where
// it does not. A month after 31 January is 29 February in 2000 but 28 February in 2001, and a year
// after 29 February 2000 is 28 February 2001.
TEST(DateParse, MonthArithmeticEndsOnTheLastDayOfShorterMonths) {
    ScopedTimeZone zone(TZ_UTC);
    // These cases need a table of their own because each has its own base, while the rows above
    // all share kBase.
    struct {
        long base;
        const char *text;
        long expected;
    } cases[] = {
        {Gmt(2000, 1, 31, 10, 20, 30), "1 month", Gmt(2000, 2, 29, 10, 20, 30)},
        {Gmt(2001, 1, 31, 10, 20, 30), "1 month", Gmt(2001, 2, 28, 10, 20, 30)},
        {Gmt(2000, 3, 31), "1 month ago", Gmt(2000, 2, 29)},
        {Gmt(2000, 2, 29), "1 year", Gmt(2001, 2, 28)},
        {Gmt(2000, 5, 31), "1 month", Gmt(2000, 6, 30)},
    };
    for (const auto &c : cases) {
        long result = 0;
        // ASSERT ends the whole loop at the first text that fails to convert, and the text in the
        // message tells which one it was.
        ASSERT_EQ(KelGetDate(c.text, c.base, -50000, &result), 0) << c.text;
        EXPECT_EQ(result, c.expected) << c.text;
    }
}

TEST(DateParse, WeekdayOnItsOwnDayIsToday) {
    ScopedTimeZone zone(TZ_UTC);
    // The base is 15:00 on a Monday, so the midnight expected for "monday" lies before it. The
    // weekday counts as today even when part of the day is over.
    long monday = Gmt(2000, 1, 17, 15, 0, 0);
    long result = 0;
    ASSERT_EQ(KelGetDate("monday", monday, 0, &result), 0);
    EXPECT_EQ(result, Gmt(2000, 1, 17));
    ASSERT_EQ(KelGetDate("next monday", monday, 0, &result), 0);
    // "next" moves on a full week from the day that the bare weekday names, here from the 17th to
    // the 24th.
    EXPECT_EQ(result, Gmt(2000, 1, 24));
}

TEST(DateParse, BaseAndResultAreSigned32BitTimes) {
    ScopedTimeZone zone(TZ_UTC);
    long result = 0;
    /* a base given with bits above 32 is read as the 32-bit time */
    ASSERT_EQ(KelGetDate("1 hour", (1L << 32) - 3600, 0, &result), 0);
    // The low 32 bits of 2^32 - 3600, read as a signed number, are -3600, and one hour later is 0.
    EXPECT_EQ(result, 0);
    ASSERT_EQ(KelGetDate("1 day ago", 0, 0, &result), 0);
    // Times before 1970 are ordinary results, so a negative value does not signal an error. Only
    // the return code does.
    EXPECT_EQ(result, -kDay);
    /* leaving the 32-bit range fails instead of wrapping */
    EXPECT_EQ(KelGetDate("1 hour", 0x7FFFFFFFL, 0, &result), -1);
    // The base is the lowest 32-bit time, so a single second back already leaves the range, just
    // as an hour past the highest one does above.
    EXPECT_EQ(KelGetDate("1 second ago", -0x7FFFFFFFL - 1, 0, &result), -1);
}

} // namespace
