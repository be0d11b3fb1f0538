// Tests of the small hooks of the main program: the math-error hook, the start-up script
// name, the panic box and the module handle that the library records at load.
#include "kelOS2Int.h"

#include <os2module.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// _matherr returns 0 and leaves errno alone while the counter is zero; once it is above zero, it
// returns 1 and sets ERANGE. Raising the counter by hand stands for a running math function.
TEST(MathErrorHook, HandledOnlyWhileAMathFunctionRuns) {
    KelMathInProgress(); /* makes the thread's counter */
    errno = 0;
    EXPECT_EQ(_matherr(nullptr), 0);
    EXPECT_EQ(errno, 0);
    ++*KelMathInProgressCounter();
    EXPECT_EQ(_matherr(nullptr), 1);
    EXPECT_EQ(errno, ERANGE);
    // Balances the increment, so that later code on this thread is not taken to be inside a math
    // function.
    --*KelMathInProgressCounter();
}

TEST(StartupScriptFileName, SetAndRead) {
    EXPECT_EQ(KelGetStartupScriptFileName(), nullptr);
    KelSetStartupScriptFileName("start.kel");
    EXPECT_STREQ(KelGetStartupScriptFileName(), "start.kel");
    // Puts back the null that the first check relies on, so the test can be repeated in one
    // process.
    KelSetStartupScriptFileName(nullptr);
}

// PanicMessageBox takes a va_list, so this wrapper turns ordinary arguments into one.
void Panic(const char *format, ...) {
    va_list argList;
    va_start(argList, format);
    PanicMessageBox(format, argList);
    va_end(argList);
}

// The panic ends its process, so it runs in a forked child whose standard error goes into a pipe.
// The parent reads the text and checks the exit status.
TEST(PanicBox, ShowsTheMessageAndEndsWithStatusOne) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(fds[1], 2);
        Panic("broken %s number %d", "thing", 7);
        // Reached only if the panic returns; 99 then differs from the expected status 1.
        _exit(99);
    }
    // While the parent holds a write end, read never reports end of file and the loop below would
    // not finish.
    close(fds[1]);
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0) {
        // The buffer has no terminating null, so exactly the n bytes read are appended.
        text.append(buffer, (size_t)n);
    }
    close(fds[0]);
    int status;
    // Waiting comes after reading, so the child cannot block on a full pipe while the parent waits
    // for it.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(text.find("Fatal Error in Kelsh"), std::string::npos) << text;
    EXPECT_NE(text.find("broken thing number 7"), std::string::npos) << text;
}

TEST(LibraryModule, RecordedAtLoadAndNamedAfterTheLibraryFile) {
    unsigned long hmod = KelOS2GetKelInstance();
    ASSERT_NE(hmod, 0u);
    EXPECT_NE(hmod, (unsigned long)HOST_PROGRAM_MODULE);
    char name[512];
    ASSERT_EQ(DosQueryModuleName(hmod, sizeof(name), name), (APIRET)NO_ERROR);
    std::string text = name;
    // Skips the drive letter and checks for a full path, as in "C:\".
    EXPECT_EQ(text.substr(1, 2), ":\\");
    EXPECT_NE(text.find("\\lib\\libkel83"), std::string::npos) << text;

    /* The same module is found again from another address inside it. */
    HMODULE again;
    ULONG object, offset;
    char shortName[64];
    ASSERT_EQ(DosQueryModFromEIP(&again, &object, sizeof(shortName), shortName, &offset,
                                 reinterpret_cast<ULONG>(&Kel_Init)),
              (APIRET)NO_ERROR);
    EXPECT_EQ(again, hmod);
    EXPECT_EQ(std::string(shortName).find("libkel83"), 0u);
    /* An address of the program is the program's module. */
    ASSERT_EQ(DosQueryModFromEIP(&again, &object, sizeof(shortName), shortName, &offset,
                                 reinterpret_cast<ULONG>(&Panic)),
              (APIRET)NO_ERROR);
    EXPECT_EQ(again, HOST_PROGRAM_MODULE);
    // Address 16 lies in no loaded module, so the query must fail and not fall back to the
    // program.
    EXPECT_EQ(DosQueryModFromEIP(&again, &object, sizeof(shortName), shortName, &offset, 16),
              (APIRET)ERROR_INVALID_ADDRESS);
}

} // namespace
