// Tests of the PM console-window shell kelpm83 run headless, its keys typed through the window
// layer's start-up keys: commands typed into its window run, and "exit" ends it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef KELPM83_PATH

namespace {

struct ProgramRun {
    std::string output;
    int status;
};

// Runs kelpm83 without a terminal on standard input, typing keys into its window.
ProgramRun RunKelpm(const std::string &keys) {
    setenv("OS2PM_TEST_KEYS", keys.c_str(), 1);
    // A shell that never ends is stopped, so that the test fails instead of hanging.
    std::string command = std::string("timeout 60 '") + KELPM83_PATH + "' </dev/null 2>/dev/null";
    FILE *pipe = popen(command.c_str(), "r");
    unsetenv("OS2PM_TEST_KEYS");
    ProgramRun run{std::string(), -1};
    if (pipe == nullptr) {
        return run;
    }
    char buffer[256];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        run.output.append(buffer, n);
    }
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(KelpmProgram, RunsTheCommandsTypedIntoItsWindow) {
    const struct {
        const char *keys;
        const char *output;
        int status;
    } cases[] = { // standard output ends its lines with CR LF, as the platform does
        {"puts stdout hello\nset x [expr 6*7]\nputs stdout $x\nexit 3\n", "hello\r\n42\r\n", 3},
        {"if 1 {\nputs stdout a\n}\nputs window\nexit\n", "a\r\n", 0},
    };
    for (const auto &c : cases) {
        ProgramRun run = RunKelpm(c.keys);
        EXPECT_EQ(run.output, c.output) << c.keys;
        EXPECT_EQ(run.status, c.status) << c.keys;
    }
}

} // namespace

#endif
