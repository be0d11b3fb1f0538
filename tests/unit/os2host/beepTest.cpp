// The speaker of the host: beeps in the audible range are counted with their tone and length,
// others are refused.
#include <gtest/gtest.h>

#include "os2.h"
#include "os2pmtest.h"

TEST(DosBeep, CountsToneAndLengthAndRefusesFrequenciesOutOfRange) {
    ULONG before = HostDosBeepCount(NULL, NULL);
    EXPECT_EQ((APIRET)NO_ERROR, DosBeep(770, 300));
    ULONG frequency = 0, duration = 0;
    EXPECT_EQ(before + 1, HostDosBeepCount(&frequency, &duration));
    EXPECT_EQ(770u, frequency);
    EXPECT_EQ(300u, duration);
    EXPECT_EQ((APIRET)ERROR_INVALID_FREQUENCY, DosBeep(0x24, 10));
    EXPECT_EQ((APIRET)ERROR_INVALID_FREQUENCY, DosBeep(0x8000, 10));
    EXPECT_EQ((APIRET)NO_ERROR, DosBeep(0x25, 0));
    EXPECT_EQ((APIRET)NO_ERROR, DosBeep(0x7FFF, 1));
    EXPECT_EQ(before + 3, HostDosBeepCount(&frequency, &duration));
    EXPECT_EQ(0x7FFFu, frequency);
}
