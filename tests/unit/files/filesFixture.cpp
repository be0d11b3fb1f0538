/* The temporary tree of the file-system tests, made at start-up before any host call, and the
 * work-directory fixture. */
#include "filesFixture.h"

#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds one private directory tree per process, maps drives D: and M: through OS2_DRIVES, and
// gives each test a numbered work directory on C: and on D:. The tree is a function-local static
// reached through Tree(); the initializer of treeMade forces its construction during start-up, and
// its destructor removes it at exit. SetUp saves the default disk, both drives' current
// directories and the Linux working directory, and TearDown puts them back, so a test may change
// them.
struct TempTree {
    std::string root;
    std::string driveD;
    TempTree() {
        const char *tmp = getenv("TMPDIR");
        std::string base = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
        std::string pattern = base + "/kelfiles-XXXXXX";
        // mkdtemp writes the chosen name over the X's in place, so made points into pattern.
        char *made = mkdtemp(&pattern[0]);
        if (made == nullptr) {
            abort();
        }
        /* Resolve symbolic links so that names compare with what the host reports. */
        char *real = realpath(made, nullptr);
        root = real != nullptr ? real : made;
        free(real);
        driveD = root + "/ddrive";
        mkdir(driveD.c_str(), 0700);
        std::string drives = "D=" + driveD + ";M=" + root + "/missing";
        setenv("OS2_DRIVES", drives.c_str(), 1);
    }
    ~TempTree() {
        if (chdir("/") != 0) {
        }
        // FTW_DEPTH visits contents before their directory, so rmdir finds it empty; FTW_PHYS
        // removes links themselves instead of following them.
        nftw(
            root.c_str(),
            [](const char *path, const struct stat *, int type, struct FTW *) {
                return type == FTW_DP ? rmdir(path) : unlink(path);
            },
            16, FTW_DEPTH | FTW_PHYS);
    }
};

TempTree &Tree() {
    static TempTree tree;
    return tree;
}

/* Made during start-up so that OS2_DRIVES is set before the host first reads it. */
const bool treeMade = !Tree().root.empty();

int workCounter = 0;

// The text has no drive and no leading backslash, which TearDown adds back; a failed query gives
// "", which then becomes the root.
std::string QueryDir(ULONG disk) {
    BYTE buffer[CCHMAXPATH];
    ULONG size = sizeof(buffer);
    if (DosQueryCurrentDir(disk, buffer, &size) != NO_ERROR) {
        return std::string();
    }
    return reinterpret_cast<char *>(buffer);
}

} // namespace

const std::string &FilesRoot() { return Tree().root; }
const std::string &DriveDRoot() { return Tree().driveD; }

void WriteFile(const std::string &linuxPath, const std::string &content) {
    std::ofstream out(linuxPath, std::ios::binary);
    out << content;
}

std::string ReadFile(const std::string &linuxPath) {
    std::ifstream in(linuxPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool LinuxExists(const std::string &linuxPath) {
    struct stat st;
    return lstat(linuxPath.c_str(), &st) == 0;
}

std::string CName(const std::string &linuxPath) {
    std::string name = "C:" + linuxPath;
    for (char &c : name) {
        if (c == '/') {
            c = '\\';
        }
    }
    return name;
}

void FilesTest::SetUp() {
    ASSERT_TRUE(treeMade);
    // The counter is not reset between tests, so mkdir below does not meet an earlier test's
    // directory.
    std::string work = "work" + std::to_string(++workCounter);
    cDir = FilesRoot() + "/" + work;
    dDir = DriveDRoot() + "/" + work;
    ASSERT_EQ(mkdir(cDir.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dDir.c_str(), 0700), 0);
    cName = CName(cDir);
    dName = "D:\\" + work;
    ULONG map;
    ASSERT_EQ(DosQueryCurrentDisk(&savedDisk, &map), NO_ERROR);
    savedDirC = QueryDir(3);
    savedDirD = QueryDir(4);
    char *cwd = getcwd(nullptr, 0);
    savedLinuxCwd = cwd != nullptr ? cwd : "/";
    free(cwd);
}

void FilesTest::TearDown() {
    // The chdir comes last because changing the default disk also moves the process's Linux
    // directory.
    EXPECT_EQ(DosSetCurrentDir(("C:\\" + savedDirC).c_str()), NO_ERROR);
    EXPECT_EQ(DosSetCurrentDir(("D:\\" + savedDirD).c_str()), NO_ERROR);
    EXPECT_EQ(DosSetDefaultDisk(savedDisk), NO_ERROR);
    EXPECT_EQ(chdir(savedLinuxCwd.c_str()), 0);
    Os2TestKeepAttributesInMemory(FALSE);
}
