// The file-channel fixture: a temporary directory removed with everything in it, and an
// interpreter that runs the test's scripts.
#include "fileChanFixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

// Gives each test a temporary directory and an interpreter of its own, and removes both
// afterwards; Run leaves a script's result in the fixture, and the two file helpers bypass
// channels to prepare or check what is on disk.
std::string ReadWhole(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteWhole(const std::string &path, const std::string &content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

void FileChanTest::SetUp() {
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                          "/filechan-XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    // mkdtemp fills in the X's inside pattern itself, so the name is copied only afterwards.
    dir = pattern;
    umask(022);
    interp = Kel_CreateInterp();
}

void FileChanTest::TearDown() {
    Kel_DeleteInterp(interp);
    std::string command = "rm -rf '" + dir + "'";
    ASSERT_EQ(system(command.c_str()), 0);
}

int FileChanTest::Run(const std::string &script) {
    int code = Kel_EvalEx(interp, script.data(), static_cast<int>(script.size()), 0);
    result = Kel_GetStringResult(interp);
    return code;
}
