/* The time formatter: every conversion letter, the stardate form, modifiers, names of the
 * zone, and the failures for bad fields and for output that does not fit. */
#include <gtest/gtest.h>

#include <string>

#include "kelInt.h"
#include "timeTestSupport.h"

namespace {

// Times are split by KelpGetDate and handed to KelpStrftime, and the resulting text is compared
// with literals. Format does both steps with one useGMT flag, so fields and zone name agree, and
// turns a returned length of 0 into "<fails>". It fills the buffer with 0x7f first, so the NUL
// found after the text must have been written by the formatter. The letter table runs on one fixed
// instant, and the later tests cover padding, week numbers, stardates, buffer limits, bad fields
// and local zones.
std::string Format(const char *format, long t, int useGMT, size_t size = 256) {
    time_t value = static_cast<time_t>(t);
    struct tm fields = *KelpGetDate(&value, useGMT);
    std::string buffer(size, '\x7f');
    size_t length = KelpStrftime(&buffer[0], size, format, &fields, useGMT);
    if (length == 0) {
        return "<fails>";
    }
    EXPECT_EQ(buffer[length], '\0');
    return buffer.substr(0, length);
}

struct FormatCase {
    const char *format;
    const char *expected;
};

// Lets the test framework show the format string of a failing row instead of the raw bytes of the
// struct.
std::ostream &operator<<(std::ostream &os, const FormatCase &c) { return os << c.format; }

/* Tuesday 29 February 2000, 13:05:09 GMT. */
const long kLeapDay = Gmt(2000, 2, 29, 13, 5, 9);

class StrftimeLettersTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(StrftimeLettersTest, FormatsTheLeapDay) {
    EXPECT_EQ(Format(GetParam().format, kLeapDay, 1), GetParam().expected);
}

// Some rows fix the odd cases. An unknown letter stands for itself, the modifiers E and O are
// skipped when a letter follows, and a lone % at the end is kept. The day of the year is 31 + 29 =
// 60, printed as 060.
const FormatCase letterCases[] = {
    {"%A", "Tuesday"},
    {"%a", "Tue"},
    {"%B", "February"},
    {"%b", "Feb"},
    {"%h", "Feb"},
    {"%C", "20"},
    {"%c", "Tue Feb 29 13:05:09 2000"},
    {"%D", "02/29/00"},
    {"%d", "29"},
    {"%e", "29"},
    {"%H", "13"},
    {"%k", "13"},
    {"%I", "01"},
    {"%l", " 1"},
    {"%j", "060"},
    {"%M", "05"},
    {"%S", "09"},
    {"%m", "02"},
    {"%n", "\n"},
    {"%t", "\t"},
    {"%p", "PM"},
    {"%R", "13:05"},
    {"%r", "01:05:09 PM"},
    {"%T", "13:05:09"},
    {"%s", "951829509"},
    {"%U", "09"},
    {"%u", "2"},
    {"%V", "09"},
    {"%W", "09"},
    {"%w", "2"},
    {"%x", "02/29/00"},
    {"%X", "13:05:09"},
    {"%Y", "2000"},
    {"%y", "00"},
    {"%Z", "GMT"},
    {"%%", "%"},
    {"%q", "q"},
    {"%Ey", "00"},
    {"%Od", "29"},
    {"100%", "100%"},
    {"%E", "E"},
    {"date: %Y-%m-%d, time: %H:%M", "date: 2000-02-29, time: 13:05"},
    {"%Q", "Stardate 54163.5"},
    {"%Q and the rest is ignored %Y", "Stardate 54163.5"},
    {"%a %b %d %X %Z %Y", "Tue Feb 29 13:05:09 GMT 2000"},
};

INSTANTIATE_TEST_SUITE_P(Letters, StrftimeLettersTest, ::testing::ValuesIn(letterCases));

TEST(Strftime, NumbersPadAndZeroIsPaddingOnly) {
    long midnight = Gmt(2000, 1, 2, 0, 0, 0); /* a Sunday */
    // Hour 0 under %k leaves both places blank, while %H prints the zeros.
    EXPECT_EQ(Format("%k", midnight, 1), "  ");
    EXPECT_EQ(Format("%H", midnight, 1), "00");
    // The twelve-hour clock has no hour 0, so midnight reads 12.
    EXPECT_EQ(Format("%I %l", midnight, 1), "12 12");
    EXPECT_EQ(Format("%p", midnight, 1), "AM");
    // Sunday is 0 for %w, but 7 for %u, whose week begins on Monday.
    EXPECT_EQ(Format("%w %u", midnight, 1), "0 7");
    EXPECT_EQ(Format("%e", Gmt(2000, 1, 5), 1), " 5");
    EXPECT_EQ(Format("%j", Gmt(2000, 1, 1), 1), "001");
    EXPECT_EQ(Format("%Y", Gmt(1902, 1, 1), 1), "1902");
}

TEST(Strftime, WeekNumbersOnTheFirstOfAYearStartingOnSunday) {
    long first = Gmt(2006, 1, 1); /* a Sunday */
    // %U starts its weeks on Sunday, so this day already opens week 1; %W starts them on Monday,
    // so the day before the first Monday falls in week 0.
    EXPECT_EQ(Format("%U", first, 1), "01");
    EXPECT_EQ(Format("%W", first, 1), "00");
}

TEST(Strftime, Stardate) {
    // The expected numbers fit (year - 1946) * 1000 plus the one-based day * 1000 / days in the
    // year, cut to a whole number, then tenths of a day. Here 54000 + 1000 / 366 gives 54002, and
    // noon gives .5. For 1 July, day 183 gives exactly 500, and 18:00 gives .7, cut from .75.
    EXPECT_EQ(Format("%Q", Gmt(2000, 1, 1, 12, 0, 0), 1), "Stardate 54002.5");
    EXPECT_EQ(Format("%Q", Gmt(2000, 7, 1, 18, 0, 0), 1), "Stardate 54500.7");
    /* and it reads back as the same noon */
    long result = 0;
    ScopedTimeZone zone(TZ_UTC);
    ASSERT_EQ(KelGetDate("stardate 54002.5", 0, -50000, &result), 0);
    EXPECT_EQ(result, Gmt(2000, 1, 1, 12, 0, 0));
}

TEST(Strftime, TextMustLeaveRoomForTheNul) {
    // Four characters need five bytes, so size 4 fails and size 5 is the smallest that works. The
    // stardate text has 16 characters and needs 17.
    EXPECT_EQ(Format("%Y", 0, 1, 4), "<fails>");
    EXPECT_EQ(Format("%Y", 0, 1, 5), "1970");
    EXPECT_EQ(Format("abc", 0, 1, 3), "<fails>");
    EXPECT_EQ(Format("%Q", 0, 1, 16), "<fails>");
    EXPECT_EQ(Format("%Q", 0, 1, 17), "Stardate 24002.0");
    EXPECT_EQ(Format("%Y", 0, 1, 0), "<fails>");
}

TEST(Strftime, BadFieldsFail) {
    struct tm fields = {};
    // Both values are one past the last valid index, 6 for weekdays and 11 for months.
    fields.tm_wday = 7;
    fields.tm_mon = 12;
    char buffer[64];
    EXPECT_EQ(KelpStrftime(buffer, sizeof(buffer), "%a", &fields, 1), 0u);
    EXPECT_EQ(KelpStrftime(buffer, sizeof(buffer), "%A", &fields, 1), 0u);
    EXPECT_EQ(KelpStrftime(buffer, sizeof(buffer), "%b", &fields, 1), 0u);
    EXPECT_EQ(KelpStrftime(buffer, sizeof(buffer), "%B", &fields, 1), 0u);
    fields.tm_wday = -1;
    EXPECT_EQ(KelpStrftime(buffer, sizeof(buffer), "%a", &fields, 1), 0u);
}

TEST(Strftime, LocalZoneNamesAndSeconds) {
    ScopedTimeZone zone(TZ_CENTRAL_EUROPE);
    long winter = Gmt(2000, 1, 15, 12, 0, 0);
    long summer = Gmt(2000, 7, 15, 12, 0, 0);
    EXPECT_EQ(Format("%H:%M %Z", winter, 0), "13:00 CET");
    EXPECT_EQ(Format("%H:%M %Z", summer, 0), "14:00 CEST");
    // The count of seconds must not depend on the zone: local fields have to be turned back as
    // local time and Greenwich fields as Greenwich time, as the same check with useGMT 1 shows
    // below.
    EXPECT_EQ(Format("%s", summer, 0), std::to_string(summer));
    EXPECT_EQ(Format("%H:%M %Z", summer, 1), "12:00 GMT");
    EXPECT_EQ(Format("%s", summer, 1), std::to_string(summer));
    EXPECT_STREQ(KelpGetTZName(0), "CET");
    EXPECT_STREQ(KelpGetTZName(1), "CEST");
}

TEST(Strftime, SecondsBefore1970AreSigned) {
    EXPECT_EQ(Format("%s", -1, 1), "-1");
    EXPECT_EQ(Format("%Y-%m-%d %H:%M:%S", -1, 1), "1969-12-31 23:59:59");
}

} // namespace
