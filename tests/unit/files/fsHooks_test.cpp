/* The replaceable status and access procedures: newest asked first, -1 passes the question
 * on, the platform's procedures stay at the end of the lists. */
#include <gtest/gtest.h>

#include "kelInt.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// Checks that status and access procedures can be added and removed at run time and are asked
// newest first. The fake procedures answer for "fake:name" and return -1 for other names, which
// passes the question down to the platform. Each test removes what it inserted, since a leftover
// procedure would still answer in later tests.
int PassStat(const char *, struct stat *) { return -1; }

int FakeStat(const char *path, struct stat *buf) {
    if (strcmp(path, "fake:name") != 0) {
        return -1;
    }
    memset(buf, 0, sizeof(*buf));
    // The sizes 4242 here and 7 in SecondStat tell which procedure replied when both are inserted.
    buf->st_size = 4242;
    return 0;
}

int SecondStat(const char *path, struct stat *buf) {
    if (strcmp(path, "fake:name") != 0) {
        return -1;
    }
    memset(buf, 0, sizeof(*buf));
    buf->st_size = 7;
    return 0;
}

int FakeAccess(const char *path, int) { return strcmp(path, "fake:name") == 0 ? 0 : -1; }

} // namespace

TEST(FsHooks, StatProceduresAreAskedNewestFirst) {
    struct stat buf;
    EXPECT_EQ(KelStat("fake:name", &buf), -1);
    ASSERT_EQ(KelStatInsertProc(PassStat), KEL_OK);
    ASSERT_EQ(KelStat("/", &buf), 0); /* the platform still answers */
    EXPECT_TRUE(S_ISDIR(buf.st_mode));
    ASSERT_EQ(KelStatInsertProc(FakeStat), KEL_OK);
    ASSERT_EQ(Kel_Stat("fake:name", &buf), 0);
    EXPECT_EQ(buf.st_size, 4242);
    ASSERT_EQ(KelStatInsertProc(SecondStat), KEL_OK);
    ASSERT_EQ(KelStat("fake:name", &buf), 0);
    EXPECT_EQ(buf.st_size, 7);

    EXPECT_EQ(KelStatDeleteProc(SecondStat), KEL_OK);
    // The entry is already gone, so a second removal reports an error.
    EXPECT_EQ(KelStatDeleteProc(SecondStat), KEL_ERROR);
    EXPECT_EQ(KelStatDeleteProc(FakeStat), KEL_OK);
    EXPECT_EQ(KelStatDeleteProc(PassStat), KEL_OK);
    EXPECT_EQ(KelStatDeleteProc(KelpStat), KEL_ERROR); /* the platform's stays */
    EXPECT_EQ(KelStatInsertProc(nullptr), KEL_ERROR);
    // Cleared first so that the nonzero value below must come from the failing call.
    errno = 0;
    EXPECT_EQ(KelStat("fake:name", &buf), -1);
    EXPECT_NE(errno, 0);
    EXPECT_EQ(KelStat("/", &buf), 0);
}

TEST(FsHooks, AccessProceduresLikewise) {
    EXPECT_EQ(KelAccess("fake:name", 0), -1);
    ASSERT_EQ(KelAccessInsertProc(FakeAccess), KEL_OK);
    EXPECT_EQ(Kel_Access("fake:name", 0), 0);
    // FakeAccess returns -1 for "/", so this success comes from the platform's procedure further
    // down.
    EXPECT_EQ(KelAccess("/", 0), 0);
    EXPECT_EQ(KelAccessDeleteProc(FakeAccess), KEL_OK);
    EXPECT_EQ(KelAccess("fake:name", 0), -1);
    EXPECT_EQ(KelAccessDeleteProc(FakeAccess), KEL_ERROR);
    EXPECT_EQ(KelAccessDeleteProc(KelpAccess), KEL_ERROR);
    EXPECT_EQ(KelAccessInsertProc(nullptr), KEL_ERROR);
}
