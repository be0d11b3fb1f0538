// Tests of the host's profile calls over real profile files: the fixtures of the independent
// writer in tests/profiles read exactly and written back byte for byte, damaged files refused,
// the user and system profiles, their joint view, and the errors each failure reports.
#include "kelTestProfiles.h"
#include "os2prf.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>


namespace {

ERRORID Error(USHORT pmerr) { return MAKEERRORID(SEVERITY_ERROR, pmerr); }

/* The size and the data a query reports, or "<failed>" with the error. */
struct Query {
    // Stays false, with data empty, when the size call already fails; error then says why.
    bool ok = false;
    ULONG size = 0;
    std::string data;
    ERRORID error = 0;
};

Query Ask(HINI hini, const char *app, const char *key) {
    Query q;
    // Reading the last error clears it, so an error left by an earlier call cannot be taken for
    // one of this query.
    WinGetLastError(NULLHANDLE);
    if (!PrfQueryProfileSize(hini, app, key, &q.size)) {
        q.error = WinGetLastError(NULLHANDLE);
        return q;
    }
    // One byte more than the reported size leaves room for the final NUL of a list. The 'x'
    // filling makes sure that a NUL found at that place was written by the call.
    std::vector<char> buffer(q.size + 1, 'x');
    // Goes in as the room in the buffer and comes back as the number of bytes given, which does
    // not count the final NUL of a list.
    ULONG length = q.size + 1;
    q.ok = PrfQueryProfileData(hini, app, key, buffer.data(), &length) != FALSE;
    q.error = WinGetLastError(NULLHANDLE);
    q.data.assign(buffer.data(), length);
    if (app == nullptr || key == nullptr) {
        EXPECT_EQ(buffer[length], '\0') << "a list ends with a NUL when it fits";
    }
    return q;
}

// The length passed is exactly data.size(), so a value ends with a NUL only if the caller put one
// into the string. An empty string still passes a pointer that is not null, so it stores an empty
// value instead of deleting the key.
BOOL Write(HINI hini, const char *app, const char *key, const std::string &data) {
    return PrfWriteProfileData(hini, app, key, const_cast<char *>(data.data()), data.size());
}

/* What a query should answer. */
struct Expected {
    // A null key asks for the list of the application's keys, and a null app for the list of
    // applications.
    const char *app, *key;
    std::string data;
};

void ExpectAnswers(HINI hini, const std::vector<Expected> &cases) {
    for (const Expected &c : cases) {
        Query q = Ask(hini, c.app, c.key);
        EXPECT_TRUE(q.ok) << (c.app ? c.app : "-") << " " << (c.key ? c.key : "-");
        EXPECT_EQ(q.size, c.data.size());
        EXPECT_EQ(q.data, c.data);
    }
}

// 65533 zero bytes and the two brackets make 65535, the longest value that a write accepts. The
// brackets show that both ends of it arrive.
const std::string kBig = "<" + std::string(65533, '\0') + ">";

// Runs each test in a fresh directory that is also HOME, with both settings removed, so that the
// user and system profiles are created there and not in the real home of whoever runs the tests.
class Prf : public ::testing::Test {
  protected:
    void SetUp() override {
        // Must be a writable array, since mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/prfTestXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // Copied into a string before setenv, which may invalidate the pointer that getenv
        // returned.
        savedHome_ = getenv("HOME") ? getenv("HOME") : "";
        setenv("HOME", dir_.c_str(), 1);
        unsetenv("USER_INI");
        unsetenv("SYSTEM_INI");
    }
    void TearDown() override {
        setenv("HOME", savedHome_.c_str(), 1);
        unsetenv("USER_INI");
        unsetenv("SYSTEM_INI");
        std::string command = "rm -rf '" + dir_ + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }
    std::string Path(const std::string &name) const { return dir_ + "/" + name; }
    std::string Put(const std::string &name, const std::string &bytes) const {
        Spill(Path(name), bytes);
        return Path(name);
    }
    std::string dir_;
    std::string savedHome_;
};

TEST_F(Prf, ReadsTheWritersFixtureExactly) {
    HINI hini = PrfOpenProfile(NULLHANDLE, Put("fixture.ini", Fixture("fixture")).c_str());
    ASSERT_NE(hini, NULLHANDLE);
    // The lengths are given because the answers hold NULs. Each name in a list counts its own NUL:
    // "Alpha" and "Beta" make 6 + 5 = 11. Alpha's third key has an empty name and shows up as a
    // lone NUL, so its list is 5 + 4 + 1 = 10 bytes.
    ExpectAnswers(hini, {
        {nullptr, nullptr, std::string("Alpha\0Beta\0", 11)},
        {"Alpha", nullptr, std::string("Name\0Bin\0\0", 10)},
        {"Beta", nullptr, std::string("Big\0", 4)},
        {"Alpha", "Name", std::string("Kel\0", 4)},
        {"Alpha", "Bin", std::string("\0\1\0\xff", 4)},
        {"Alpha", "", std::string("empty\0", 6)},
        {"Beta", "Big", kBig},
    });
    /* Names are case-sensitive. */
    EXPECT_EQ(Ask(hini, "alpha", "Name").error, Error(PMERR_PRF_NOT_FOUND));
    EXPECT_EQ(Ask(hini, "Alpha", "name").error, Error(PMERR_PRF_NOT_FOUND));
    EXPECT_EQ(Ask(hini, "Gamma", nullptr).error, Error(PMERR_PRF_NOT_FOUND));
    EXPECT_TRUE(PrfCloseProfile(hini));
    // The first close ended the handle, so a second one is an error and not a silent success.
    EXPECT_FALSE(PrfCloseProfile(hini));
    EXPECT_EQ(WinGetLastError(NULLHANDLE), Error(PMERR_INVALID_INI_HANDLE));
}

TEST_F(Prf, ShortBuffersGetWhatFits) {
    HINI hini = PrfOpenProfile(NULLHANDLE, Put("fixture.ini", Fixture("fixture")).c_str());
    ASSERT_NE(hini, NULLHANDLE);
    char buffer[8] = "zzzzzzz";
    // The value has four bytes and the room is for three. The call succeeds with the first three,
    // reports 3, and must leave the 'z' behind them alone.
    ULONG length = 3;
    EXPECT_TRUE(PrfQueryProfileData(hini, "Alpha", "Bin", buffer, &length));
    EXPECT_EQ(std::string(buffer, 4), std::string("\0\1\0z", 4));
    EXPECT_EQ(length, 3u);
    /* A list exactly as long as the buffer has no room for the final NUL. */
    length = 4;
    memcpy(buffer, "zzzzzzz", 8);
    EXPECT_TRUE(PrfQueryProfileData(hini, "Beta", nullptr, buffer, &length));
    EXPECT_EQ(std::string(buffer, 5), std::string("Big\0z", 5));
    EXPECT_EQ(length, 4u);
    PrfCloseProfile(hini);
}

TEST_F(Prf, EmptyProfilesListNothing) {
    // A file of no bytes at all is as valid a profile as one whose applications have been deleted.
    for (const std::string &bytes : {std::string(), Fixture("emptied")}) {
        HINI hini = PrfOpenProfile(NULLHANDLE, Put("empty.ini", bytes).c_str());
        ASSERT_NE(hini, NULLHANDLE) << bytes.size();
        Query q = Ask(hini, nullptr, nullptr);
        EXPECT_TRUE(q.ok);
        EXPECT_EQ(q.size, 0u);
        EXPECT_EQ(q.data, "");
        EXPECT_EQ(Ask(hini, "A", nullptr).error, Error(PMERR_PRF_NOT_FOUND));
        PrfCloseProfile(hini);
    }
}

TEST_F(Prf, WritesGiveTheWritersBytes) {
    std::string file = Put("profile.ini", Fixture("fixture"));
    HINI hini = PrfOpenProfile(NULLHANDLE, file.c_str());
    ASSERT_NE(hini, NULLHANDLE);
    int32_t count = 42;
    // Mixes a replaced value, new keys, new applications and deletions, because the file must
    // match the other writer's result after all of them, down to the order of the entries.
    EXPECT_TRUE(Write(hini, "Alpha", "Name", std::string("Qo\0", 3)));
    EXPECT_TRUE(Write(hini, "Beta", "Count", std::string((const char *)&count, 4)));
    EXPECT_TRUE(Write(hini, "Gamma", "New", std::string("hello\0", 6)));
    // A null data pointer deletes the key.
    EXPECT_TRUE(PrfWriteProfileData(hini, "Alpha", "Bin", nullptr, 0));
    EXPECT_TRUE(PrfWriteProfileData(hini, "Beta", "Big", nullptr, 0));
    EXPECT_TRUE(Write(hini, "Gamma", "Text", "h\xc3\xa9llo"));
    EXPECT_TRUE(Write(hini, "Delta", "Only", "x"));
    // Removing the only key removes the application too, which is why deleting Delta below reports
    // that it is not found.
    EXPECT_TRUE(PrfWriteProfileData(hini, "Delta", "Only", nullptr, 0));
    // The handle is still open here, so the writes must have reached the file without waiting for
    // the close.
    EXPECT_EQ(Slurp(file), Fixture("changed"));
    /* Deleting what is not there changes nothing. */
    EXPECT_FALSE(PrfWriteProfileData(hini, "Delta", nullptr, nullptr, 0));
    EXPECT_EQ(WinGetLastError(NULLHANDLE), Error(PMERR_PRF_NOT_FOUND));
    EXPECT_FALSE(PrfWriteProfileData(hini, "Alpha", "Bin", nullptr, 0));
    EXPECT_EQ(WinGetLastError(NULLHANDLE), Error(PMERR_PRF_NOT_FOUND));
    EXPECT_EQ(Slurp(file), Fixture("changed"));
    /* Whole applications go at once. */
    for (const char *app : {"Alpha", "Beta", "Gamma"}) {
        // A null key with null data deletes the application with the keys it still has.
        EXPECT_TRUE(PrfWriteProfileData(hini, app, nullptr, nullptr, 0)) << app;
    }
    EXPECT_EQ(Slurp(file), Fixture("emptied"));
    PrfCloseProfile(hini);
}

TEST_F(Prf, LimitsOfNamesAndData) {
    std::string file = Put("limits.ini", "");
    HINI hini = PrfOpenProfile(NULLHANDLE, file.c_str());
    ASSERT_NE(hini, NULLHANDLE);
    std::string longest(65534, 'n'); /* 65,535 with its NUL */
    EXPECT_TRUE(Write(hini, longest.c_str(), longest.c_str(), std::string(65535, 'd')));
    EXPECT_EQ(Ask(hini, longest.c_str(), longest.c_str()).size, 65535u);
    std::string tooLong(65535, 'n');
    // Each case is one byte over a limit: data of 65536 bytes, or a name of 65535 characters that
    // needs 65536 with its NUL. The pointers lead into tooLong, which must therefore outlive the
    // array.
    struct Case {
        const char *app, *key;
        std::string data;
    } cases[] = {
        {"A", "K", std::string(65536, 'd')},
        {tooLong.c_str(), "K", "d"},
        {"A", tooLong.c_str(), "d"},
    };
    std::string before = Slurp(file);
    for (const Case &c : cases) {
        EXPECT_FALSE(Write(hini, c.app, c.key, c.data));
        EXPECT_EQ(WinGetLastError(NULLHANDLE), Error(PMERR_PRF_TOO_LONG));
    }
    // A refused write must leave the file as it was, down to the byte.
    EXPECT_EQ(Slurp(file), before);
    /* An empty value is a value. */
    EXPECT_TRUE(Write(hini, "A", "", ""));
    Query q = Ask(hini, "A", "");
    EXPECT_TRUE(q.ok);
    EXPECT_EQ(q.size, 0u);
    EXPECT_FALSE(PrfWriteProfileData(hini, nullptr, "K", nullptr, 0));
    EXPECT_EQ(WinGetLastError(NULLHANDLE), Error(PMERR_PRF_INVALID_PARAMETER));
    PrfCloseProfile(hini);
}

TEST_F(Prf, LastErrorIsClearedByReadingIt) {
    EXPECT_EQ(PrfOpenProfile(NULLHANDLE, Path("missing.ini").c_str()), NULLHANDLE);
    ERRORID error = WinGetLastError(NULLHANDLE);
    EXPECT_EQ(error, Error(PMERR_PRF_NOT_FOUND));
    EXPECT_EQ(ERRORIDSEV(error), SEVERITY_ERROR);
    EXPECT_EQ(ERRORIDERROR(error), PMERR_PRF_NOT_FOUND);
    EXPECT_EQ(WinGetLastError(NULLHANDLE), 0u);
    ULONG size;
    // A made-up handle is rejected by the query itself and reports the same error as a closed one.
    EXPECT_FALSE(PrfQueryProfileSize((HINI)12345, nullptr, nullptr, &size));
    EXPECT_EQ(WinGetLastError(NULLHANDLE), Error(PMERR_INVALID_INI_HANDLE));
    // The fixed handles were not opened by the caller, so they cannot be closed either.
    EXPECT_FALSE(PrfCloseProfile(HINI_USERPROFILE));
    EXPECT_EQ(WinGetLastError(NULLHANDLE), Error(PMERR_INVALID_INI_HANDLE));
    // The joint view can only be read.
    EXPECT_FALSE(Write(HINI_PROFILE, "A", "K", "v"));
    EXPECT_EQ(WinGetLastError(NULLHANDLE), Error(PMERR_PRF_WRITE_REFUSED));
    /* A directory is no profile. */
    EXPECT_EQ(PrfOpenProfile(NULLHANDLE, dir_.c_str()), NULLHANDLE);
    EXPECT_EQ(WinGetLastError(NULLHANDLE), Error(PMERR_NOT_A_PROFILE));
    /* Nor is a pipe, which is neither waited on nor replaced. */
    ASSERT_EQ(mkfifo(Path("pipe.ini").c_str(), 0600), 0);
    EXPECT_EQ(PrfOpenProfile(NULLHANDLE, Path("pipe.ini").c_str()), NULLHANDLE);
    EXPECT_EQ(WinGetLastError(NULLHANDLE), Error(PMERR_NOT_A_PROFILE));
    // The same pipe is now tried as the user profile, where a write would otherwise create or
    // replace the file.
    setenv("USER_INI", Path("pipe.ini").c_str(), 1);
    EXPECT_FALSE(Write(HINI_USERPROFILE, "A", "K", "v"));
    EXPECT_EQ(WinGetLastError(NULLHANDLE), Error(PMERR_NOT_A_PROFILE));
    struct stat status;
    ASSERT_EQ(stat(Path("pipe.ini").c_str(), &status), 0);
    // The name must still belong to a pipe; had the write put a new file in its place, this would
    // be a regular one.
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    /* Each thread has its own. */
    EXPECT_EQ(PrfOpenProfile(NULLHANDLE, Path("missing.ini").c_str()), NULLHANDLE);
    // Starts as 1 so that the 0 checked below must come from the thread.
    ERRORID other = 1;
    std::thread([&] { other = WinGetLastError(NULLHANDLE); }).join();
    EXPECT_EQ(other, 0u);
    // The other thread's reading must not have cleared the error of this one.
    EXPECT_EQ(WinGetLastError(NULLHANDLE), Error(PMERR_PRF_NOT_FOUND));
}

TEST_F(Prf, DamagedFilesAreRefused) {
    for (const auto &c : DamagedFixtures()) {
        std::string file = Put("damaged.ini", c.second);
        // Each damaged file is named by c.first in a failure, because the path is the same for all
        // of them.
        EXPECT_EQ(PrfOpenProfile(NULLHANDLE, file.c_str()), NULLHANDLE) << c.first;
        EXPECT_EQ(WinGetLastError(NULLHANDLE), Error(PMERR_NOT_A_PROFILE)) << c.first;
    }
}

TEST_F(Prf, AFileDamagedLaterIsNeitherReadNorOverwritten) {
    std::string file = Put("profile.ini", Fixture("fixture"));
    HINI hini = PrfOpenProfile(NULLHANDLE, file.c_str());
    ASSERT_NE(hini, NULLHANDLE);
    std::string damaged = Fixture("fixture");
    // Changes one byte after the handle was opened on a sound file, so the damage can be noticed
    // only if later calls look at the file again.
    damaged[0x2d] = 'X';
    Spill(file, damaged);
    EXPECT_EQ(Ask(hini, "Alpha", "Name").error, Error(PMERR_NOT_A_PROFILE));
    EXPECT_FALSE(Write(hini, "Alpha", "Name", "v"));
    EXPECT_EQ(WinGetLastError(NULLHANDLE), Error(PMERR_NOT_A_PROFILE));
    // The write must fail before touching the file; otherwise it would destroy what might still be
    // recovered from it.
    EXPECT_EQ(Slurp(file), damaged);
    PrfCloseProfile(hini);
}

TEST_F(Prf, AReplacedFileIsReadAnew) {
    std::string file = Put("profile.ini", Fixture("fixture"));
    HINI hini = PrfOpenProfile(NULLHANDLE, file.c_str());
    ASSERT_NE(hini, NULLHANDLE);
    std::string other = Put("other.ini", Fixture("changed"));
    // The rename puts a different file under the open profile's name. The answer "Qo" exists only
    // in the new one, where the old one had "Kel", so the handle must follow the name.
    ASSERT_EQ(rename(other.c_str(), file.c_str()), 0);
    EXPECT_EQ(Ask(hini, "Alpha", "Name").data, std::string("Qo\0", 3));
    /* A write goes to the file that has the name now, keeping its mode. */
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    EXPECT_TRUE(Write(hini, "Beta", "Count", "x"));
    struct stat status;
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    // The mask drops the bits for the file type and leaves the permissions, which must be the 0640
    // set just before the write.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(Ask(hini, "Gamma", "New").data, std::string("hello\0", 6));
    PrfCloseProfile(hini);
}

TEST_F(Prf, UserAndSystemProfilesComeWithTheirFirstWrite) {
    struct Case {
        HINI hini;
        const char *file;
    } cases[] = {{HINI_USERPROFILE, "OS2.INI"}, {HINI_SYSTEMPROFILE, "OS2SYS.INI"}};
    for (const Case &c : cases) {
        // Nothing has been written yet, so there is no file: reading gives an empty list without
        // an error, while deleting a key reports that it is not found.
        Query q = Ask(c.hini, nullptr, nullptr);
        EXPECT_TRUE(q.ok) << "a missing profile is empty";
        EXPECT_EQ(q.size, 0u);
        EXPECT_FALSE(PrfWriteProfileData(c.hini, "A", "K", nullptr, 0));
        EXPECT_EQ(WinGetLastError(NULLHANDLE), Error(PMERR_PRF_NOT_FOUND));
        EXPECT_TRUE(Write(c.hini, "A", "K", "v"));
        struct stat status;
        ASSERT_EQ(stat(Path(".os2").c_str(), &status), 0);
        // The directory and the files that the first write creates are open to their owner only.
        // In the second round the directory already exists from the first.
        EXPECT_EQ(status.st_mode & 07777, 0700u);
        ASSERT_EQ(stat(Path(std::string(".os2/") + c.file).c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0600u);
        EXPECT_EQ(Ask(c.hini, "A", "K").data, "v");
    }
    /* The settings name the files by OS/2 names. */
    std::string os2Name = "C:" + Path("User.ini");
    // Turns the host path into a drive letter with backslashes for USER_INI, while SYSTEM_INI
    // keeps the host's form, so both spellings are covered.
    for (char &ch : os2Name) {
        ch = ch == '/' ? '\\' : ch;
    }
    setenv("USER_INI", os2Name.c_str(), 1);
    // The directory "sub" does not exist yet, so the first write has to make it.
    setenv("SYSTEM_INI", Path("sub/System.ini").c_str(), 1);
    EXPECT_TRUE(Write(HINI_USERPROFILE, "U", "K", "user"));
    EXPECT_TRUE(Write(HINI_SYSTEMPROFILE, "S", "K", "system"));
    // Only "U" is listed, without the "A" written above: the changed setting takes effect at once
    // for the fixed handle.
    EXPECT_EQ(Ask(HINI_USERPROFILE, nullptr, nullptr).data, std::string("U\0", 2));
    // Opening the same files by their host paths shows that the writes went where the settings
    // pointed.
    HINI user = PrfOpenProfile(NULLHANDLE, Path("User.ini").c_str());
    HINI system = PrfOpenProfile(NULLHANDLE, Path("sub/System.ini").c_str());
    EXPECT_EQ(Ask(user, "U", "K").data, "user");
    EXPECT_EQ(Ask(system, "S", "K").data, "system");
    PrfCloseProfile(user);
    PrfCloseProfile(system);
}

TEST_F(Prf, BothReadsUserThenSystem) {
    setenv("USER_INI", Path("user.ini").c_str(), 1);
    setenv("SYSTEM_INI", Path("system.ini").c_str(), 1);
    EXPECT_TRUE(Write(HINI_USERPROFILE, "Shared", "k1", "u1"));
    EXPECT_TRUE(Write(HINI_USERPROFILE, "Shared", "k2", "u2"));
    EXPECT_TRUE(Write(HINI_USERPROFILE, "UserOnly", "u", "u"));
    EXPECT_TRUE(Write(HINI_SYSTEMPROFILE, "SystemOnly", "s", "s"));
    EXPECT_TRUE(Write(HINI_SYSTEMPROFILE, "Shared", "k3", "s3"));
    EXPECT_TRUE(Write(HINI_SYSTEMPROFILE, "Shared", "k2", "s2"));
    // User names come first, then the system's that are not yet listed: "Shared" appears once, and
    // 7 + 9 + 11 bytes make 27. Keys merge the same way, so k3 follows k1 and k2. Where both
    // profiles have a key, as with k2, the user's value wins.
    ExpectAnswers(HINI_PROFILE, {
        {nullptr, nullptr, std::string("Shared\0UserOnly\0SystemOnly\0", 27)},
        {"Shared", nullptr, std::string("k1\0k2\0k3\0", 9)},
        {"SystemOnly", nullptr, std::string("s\0", 2)},
        {"Shared", "k2", "u2"},
        {"Shared", "k3", "s3"},
    });
    EXPECT_EQ(Ask(HINI_PROFILE, "Shared", "k4").error, Error(PMERR_PRF_NOT_FOUND));
    EXPECT_EQ(Ask(HINI_PROFILE, "None", nullptr).error, Error(PMERR_PRF_NOT_FOUND));
    /* A damaged user profile is reported, not passed over. */
    Spill(Path("user.ini"), "garbage");
    // k3 is stored only in the sound system profile, yet the query must fail instead of falling
    // through to it.
    EXPECT_EQ(Ask(HINI_PROFILE, "Shared", "k3").error, Error(PMERR_NOT_A_PROFILE));
}

} // namespace
