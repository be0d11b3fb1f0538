/* The clock command's services: scanning and formatting under the clock lock, Greenwich
 * formats that leave the process environment alone, and -1 as an ordinary time. */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "kelInt.h"
#include "timeTestSupport.h"

namespace {

/* Formats as the clock command does: a buffer sized from the format. */
bool ClockFormat(long t, const char *format, int useGMT, std::string *out) {
    // The size already includes the terminator, so even an empty format gets a buffer of one byte.
    std::vector<char> buffer(KelClockFormatSize(format));
    size_t length = 99;
    if (KelClockFormat(t, format, useGMT, buffer.data(), buffer.size(), &length) != KEL_OK) {
        return false;
    }
    // The text is taken by the reported length, not up to the terminator, so a wrong length shows
    // up in the comparisons.
    out->assign(buffer.data(), length);
    return true;
}

TEST(Clock, FormatSizeCountsConversions) {
    EXPECT_EQ(KelClockFormatSize(""), 1u);
    EXPECT_EQ(KelClockFormatSize("ab"), 3u);
    // The 84 adds up as 40 for each of the two percent signs, 1 for each of the three other
    // characters and 1 for the terminator.
    EXPECT_EQ(KelClockFormatSize("%Y-%m"), 84u);
}

TEST(Clock, FormatsInGreenwichAndLocally) {
    ScopedTimeZone zone(TZ_US_EASTERN);
    std::string text;
    // Time 0 is midnight in Greenwich on 1 January 1970. Eastern time is five hours behind, so the
    // local clock still shows 19:00 on 31 December and even the year differs.
    ASSERT_TRUE(ClockFormat(0, "%Y", 1, &text));
    EXPECT_EQ(text, "1970");
    ASSERT_TRUE(ClockFormat(0, "%Y", 0, &text));
    EXPECT_EQ(text, "1969");
    ASSERT_TRUE(ClockFormat(0, "%a %b %d %X %Z %Y", 0, &text));
    EXPECT_EQ(text, "Wed Dec 31 19:00:00 EST 1969");
    ASSERT_TRUE(ClockFormat(0, "%a %b %d %X %Z %Y", 1, &text));
    EXPECT_EQ(text, "Thu Jan 01 00:00:00 GMT 1970");
}

TEST(Clock, EmptyFormatGivesEmptyText) {
    std::string text = "x";
    // strftime returns 0 both for an empty result and for one that does not fit. The empty format
    // must count as success, while the next test must fail.
    ASSERT_TRUE(ClockFormat(0, "", 0, &text));
    EXPECT_EQ(text, "");
}

TEST(Clock, TextThatDoesNotFitFails) {
    // "1970" needs four characters and a terminator, one byte more than there is. The length must
    // also be set back from 7 to 0.
    char buffer[4];
    size_t length = 7;
    EXPECT_EQ(KelClockFormat(0, "%Y", 1, buffer, sizeof(buffer), &length), KEL_ERROR);
    EXPECT_EQ(length, 0u);
}

TEST(Clock, MinusOneRoundTrips) {
    ScopedTimeZone zone(TZ_CENTRAL_EUROPE);
    std::string text;
    ASSERT_TRUE(ClockFormat(-1, "%Y-%m-%d %H:%M:%S", 1, &text));
    EXPECT_EQ(text, "1969-12-31 23:59:59");
    long seconds = 0;
    // -1 is also what mktime returns on failure, so the scan has to report success by its code and
    // not by the value.
    ASSERT_EQ(KelClockScan(text.c_str(), 0, 1, &seconds), KEL_OK);
    EXPECT_EQ(seconds, -1);

    ASSERT_TRUE(ClockFormat(-1, "%Y-%m-%d %H:%M:%S", 0, &text));
    // Central Europe is an hour ahead, so one second before the epoch is already 1 January there.
    EXPECT_EQ(text, "1970-01-01 00:59:59");
    ASSERT_EQ(KelClockScan(text.c_str(), 0, 0, &seconds), KEL_OK);
    EXPECT_EQ(seconds, -1);
}

TEST(Clock, FormatsBefore1970InGreenwich) {
    std::string text;
    // The lowest 32-bit time is written as a subtraction because 2147483648 does not fit a 32-bit
    // long.
    ASSERT_TRUE(ClockFormat(-2147483647L - 1, "%Y-%m-%d %H:%M:%S %A", 1, &text));
    EXPECT_EQ(text, "1901-12-13 20:45:52 Friday");
    ASSERT_TRUE(ClockFormat(-86400L * 365, "%Y-%m-%d", 1, &text));
    EXPECT_EQ(text, "1969-01-01");
}

TEST(Clock, ScanResultsAndFailures) {
    ScopedTimeZone zone(TZ_UTC);
    long seconds = 0;
    ASSERT_EQ(KelClockScan("1 jan 2000", 0, 1, &seconds), KEL_OK);
    // From 1970 to 2000 there are 30 * 365 + 7 leap days = 10957 days, and 10957 * 86400 gives
    // this number.
    EXPECT_EQ(seconds, 946684800);
    EXPECT_EQ(KelClockScan("garbage", 0, 1, &seconds), KEL_ERROR);
    EXPECT_EQ(KelClockScan("garbage", 0, 0, &seconds), KEL_ERROR);
}

TEST(Clock, GreenwichFormatLeavesTheEnvironmentAlone) {
    {
        ScopedTimeZone zone(TZ_CENTRAL_EUROPE);
        std::string text;
        ASSERT_TRUE(ClockFormat(0, "%H %Z", 1, &text));
        EXPECT_EQ(text, "00 GMT");
        ASSERT_NE(getenv("TZ"), nullptr);
        EXPECT_STREQ(getenv("TZ"), TZ_CENTRAL_EUROPE);
        // A local format right after a Greenwich one must be back in the local zone.
        ASSERT_TRUE(ClockFormat(0, "%H %Z", 0, &text));
        EXPECT_EQ(text, "01 CET");
    }
    ScopedTimeZone unset(nullptr);
    std::string text;
    ASSERT_TRUE(ClockFormat(0, "%Y", 1, &text));
    EXPECT_EQ(getenv("TZ"), nullptr);
}

TEST(Clock, ConcurrentFormatsKeepTheirZones) {
    ScopedTimeZone zone(TZ_CENTRAL_EUROPE);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; i++) {
        threads.emplace_back([i, &wrong] {
            // Each thread sets the library up for itself and gives its thread data back at its
            // end.
            KelInitSubsystems();
            for (int n = 0; n < 500; n++) {
                // Neighbouring threads start with opposite zones and each changes zone on every
                // round, so Greenwich and local calls are mixed. A zone leaking from one call into
                // another gives a wrong hour or name.
                bool gmt = (n + i) % 2 == 0;
                std::string text;
                long seconds = 0;
                // Noon in Central European winter time is 11:00 in Greenwich, hence the two
                // expected times.
                if (!ClockFormat(0, "%H:%M %Z", gmt, &text) ||
                    text != (gmt ? "00:00 GMT" : "01:00 CET") ||
                    KelClockScan("1 jan 2000 12:00", 0, gmt, &seconds) != KEL_OK ||
                    seconds != (gmt ? Gmt(2000, 1, 1, 12, 0, 0) : Gmt(2000, 1, 1, 11, 0, 0))) {
                    wrong++;
                }
            }
            Kel_FinalizeThread();
        });
    }
    for (std::thread &t : threads) {
        t.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_STREQ(getenv("TZ"), TZ_CENTRAL_EUROPE);
}

} // namespace
