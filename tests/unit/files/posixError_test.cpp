/* Error numbers and signal numbers as names and messages, and the POSIX error code. */
#include <gtest/gtest.h>

#include "kelTestLiveInterp.h"

#include <cerrno>

// Kel_PosixError works from the current errno, so the number is set just before the call. The
// message is both the return value and the third element of the global errorCode list, after POSIX
// and the symbolic name. Elements with spaces are braced, which is why the name is braced too for
// 999.
TEST(PosixError, SetsTheErrorCodeAndReturnsTheMessage) {
    LiveInterp interp;
    errno = 2;
    EXPECT_STREQ(Kel_PosixError(interp), "no such file or directory");
    EXPECT_EQ(VarText(interp, "errorCode", nullptr, KEL_GLOBAL_ONLY),
              "POSIX ENOENT {no such file or directory}");
    // Reporting must leave errno as it was, so that a caller can still act on the number.
    EXPECT_EQ(errno, 2);
    errno = 999;
    EXPECT_STREQ(Kel_PosixError(interp), "Unknown error 999");
    EXPECT_EQ(VarText(interp, "errorCode", nullptr, KEL_GLOBAL_ONLY),
              "POSIX {unknown error} {Unknown error 999}");
}

TEST(PosixError, ErrnoNamesAndMessages) {
    struct Case {
        int number;
        const char *id;
        const char *message;
    } cases[] = {
        {1, "EPERM", "not owner"},
        {17, "EEXIST", "file already exists"},
        {18, "EXDEV", "cross-domain link"},
        {35, "ENOTEMPTY", "directory not empty"},
        {38, "ENAMETOOLONG", "file name too long"},
        {43, "EPROTONOSUPPORT", "protocol not suppored"},
        {58, "ESHUTDOWN", "can't send afer socket shutdown"},
        {66, "EALREADY", "operation already in progress"},
        {-1030507, "ENOTSUP", "operation not supported"},
        {0, "unknown error", "Unknown error 0"},
        {67, "unknown error", "Unknown error 67"},
    };
    for (const Case &c : cases) {
        // Kel_ErrnoId takes no number and uses the stored one, so it must be set first;
        // Kel_ErrnoMsg gets the number as its argument.
        Kel_SetErrno(c.number);
        EXPECT_EQ(Kel_GetErrno(), c.number);
        EXPECT_STREQ(Kel_ErrnoId(), c.id) << c.number;
        EXPECT_STREQ(Kel_ErrnoMsg(c.number), c.message) << c.number;
    }
}

// Both lookups take the number as an argument, with no setup. An unknown signal yields one fixed
// text without its number, unlike an unknown errno.
TEST(PosixError, SignalNamesAndMessages) {
    struct Case {
        int number;
        const char *id;
        const char *message;
    } cases[] = {
        {9, "SIGKILL", "kill signal"},
        {6, "SIGABRT", "SIGABRT"},
        {1, "SIGHUP", "hangup"},
        {18, "SIGCHLD", "child status changed"},
        {28, "SIGWINCH", "window changed"},
        {20, "unknown signal", "unknown signal"},
        {27, "unknown signal", "unknown signal"},
        {0, "unknown signal", "unknown signal"},
    };
    for (const Case &c : cases) {
        EXPECT_STREQ(Kel_SignalId(c.number), c.id) << c.number;
        EXPECT_STREQ(Kel_SignalMsg(c.number), c.message) << c.number;
    }
}
