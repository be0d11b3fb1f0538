// Tests of the screen profile: defaults, each OS2PM_CAPS kind, a set size and resolution, and
// bad values, each read in a fresh process.
#include <os2pm.h>

#include "../../../host/pm/pmVisRegion.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using host::pm::ScreenKind;
using host::pm::ScreenProfile;

// Each row of expected screen values is checked in the child process of a gtest exit test:
// environment variables are set there, host::pm is asked for the profile, and the exit code
// carries the verdict back to the parent. CheckProfile handles rows that must be accepted,
// CheckBad values that must be refused. The variables have to be set before the first host call in
// the child; the parent's own environment is not changed.
struct ProfileCase {
    const char *caps;
    const char *screen;
    const char *resolution;
    LONG width, height, res, planes, bits, colors;
    bool palette;
    bool table;
};

// Runs in a child process, where the environment is read for the first time.
void CheckProfile(const ProfileCase &c) {
    // A null field leaves the variable as inherited, so the row of defaults holds only when the
    // test run starts without these variables.
    if (c.caps != nullptr) {
        setenv("OS2PM_CAPS", c.caps, 1);
    }
    if (c.screen != nullptr) {
        setenv("OS2PM_SCREEN", c.screen, 1);
    }
    if (c.resolution != nullptr) {
        setenv("OS2PM_RESOLUTION", c.resolution, 1);
    }
    ScreenProfile p;
    bool ok = host::pm::QueryScreenProfile(&p);
    bool right = ok && p.width == c.width && p.height == c.height && p.resolution == c.res &&
                 p.planes == c.planes && p.bitCount == c.bits && p.colors == c.colors &&
                 p.paletteManager == c.palette && p.colorTable == c.table &&
                 WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN) == c.width &&
                 WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN) == c.height;
    HAB hab = WinInitialize(0);
    // An expectation that failed in the child would not be counted by the parent, so the whole
    // comparison is folded into the exit code.
    exit(right && hab != NULLHANDLE ? 0 : 1);
}

void CheckBad(const char *name, const char *value) {
    setenv(name, value, 1);
    // WinInitialize is evaluated first, so it is the call that meets the bad value; both calls
    // must fail for exit code 0.
    exit(WinInitialize(0) == NULLHANDLE && !host::pm::QueryScreenProfile(nullptr) ? 0 : 1);
}

class PmProfile : public testing::TestWithParam<ProfileCase> {};

TEST_P(PmProfile, AnswersFromTheEnvironment) {
    // This style runs the test binary anew for the child instead of only forking, so nothing the
    // parent has already read is carried over.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(CheckProfile(GetParam()), testing::ExitedWithCode(0), "");
}

// Colors follow from planes times bits: vga4 has 4 planes of 1 bit, so 2^4 = 16, and pal8 has 1
// plane of 8 bits, so 256.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PmProfile,
    testing::Values(ProfileCase{nullptr, nullptr, nullptr, 1024, 768, 3937, 1, 24, 16777216, false, false},
                    ProfileCase{"rgb16", "800x600", "3780", 800, 600, 3780, 1, 16, 65536, false, false},
                    ProfileCase{"static8", nullptr, nullptr, 1024, 768, 3937, 1, 8, 256, false, true},
                    ProfileCase{"vga4", "640x480", nullptr, 640, 480, 3937, 4, 1, 16, false, true},
                    ProfileCase{"pal8", nullptr, "5000", 1024, 768, 5000, 1, 8, 256, true, true}));

TEST(PmProfileBad, ABadValueIsReportedAndWinInitializeFails) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The last argument is matched against the child's stderr, so the message must name the
    // variable and its value.
    EXPECT_EXIT(CheckBad("OS2PM_CAPS", "mono1"), testing::ExitedWithCode(0), "OS2PM_CAPS=\"mono1\"");
    EXPECT_EXIT(CheckBad("OS2PM_SCREEN", "1024"), testing::ExitedWithCode(0), "OS2PM_SCREEN");
    EXPECT_EXIT(CheckBad("OS2PM_RESOLUTION", "0"), testing::ExitedWithCode(0), "OS2PM_RESOLUTION");
    EXPECT_EXIT(CheckBad("OS2PM_SCREEN", "0x768"), testing::ExitedWithCode(0), "OS2PM_SCREEN");
}

} // namespace
