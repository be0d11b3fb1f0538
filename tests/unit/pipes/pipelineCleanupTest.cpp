/* Tests that pipelines which fail part-way close every handle and delete every temporary
 * file they made, and that successful ones leave none behind either. */
#include "pipeFixture.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace {

int EntryCount(const char *dirName) {
    DIR *dir = opendir(dirName);
    if (dir == nullptr) {
        return -1;
    }
    int count = 0;
    while (dirent *entry = readdir(dir)) {
        if (entry->d_name[0] != '.') {
            count++;
        }
    }
    closedir(dir);
    return count;
}

} // namespace

TEST_F(Pipes, PipelinesLeaveNoHandlesOrTemporaryFiles) {
    char dir[] = "/tmp/pipes-cleanup-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string oldTmp = getenv("TMPDIR") != nullptr ? getenv("TMPDIR") : "";
    setenv("TMPDIR", dir, 1);
    Ok(std::string("set dir ") + dir);
    /* A first pipeline makes the thread's lasting records (event source, key data). */
    Ok("exec echo warm-up");

    struct Case {
        const char *script;
        int code;
    } cases[] = {
        {"exec echo a | kel-no-such-program", KEL_ERROR},
        {"exec cat << text | kel-no-such-program | cat", KEL_ERROR},
        {"exec cat < $dir/missing | cat", KEL_ERROR},
        {"exec echo a > $dir | cat", KEL_ERROR},
        {"exec echo a >@ nosuch", KEL_ERROR},
        {"exec echo a | | cat", KEL_ERROR},
        {"exec sh -c {echo e >&2; exit 1} << input", KEL_ERROR},
        {"exec cat << input | cat | cat", KEL_OK},
        {"exec sleep 0 &", KEL_OK},
    };
    int handles = EntryCount("/proc/self/fd");
    for (const Case &c : cases) {
        EXPECT_EQ(Eval(c.script), c.code) << c.script << ": " << Result();
        EXPECT_EQ(EntryCount("/proc/self/fd"), handles) << c.script;
        EXPECT_EQ(EntryCount(dir), 0) << c.script;
    }
    if (oldTmp.empty()) {
        unsetenv("TMPDIR");
    } else {
        setenv("TMPDIR", oldTmp.c_str(), 1);
    }
    rmdir(dir);
}
