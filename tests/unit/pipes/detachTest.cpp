/* Tests of children nobody waits for: background pipelines are detached and reaped once
 * they have ended. */
#include "pipeFixture.h"

#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>

TEST_F(Pipes, DetachedChildrenAreReapedOnceEnded) {
    std::string ids = Ok("exec sh -c {exit 0} | sh -c {exit 4} &");
    int count = std::atoi(Ok("llength {" + ids + "}").c_str());
    ASSERT_EQ(count, 2);
    for (int i = 0; i < count; i++) {
        pid_t pid = static_cast<pid_t>(std::atol(Ok("lindex {" + ids + "} " + std::to_string(i)).c_str()));
        /* Wait for the end without collecting the status, then let the list collect it. */
        siginfo_t info;
        ASSERT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
    }
    Kel_ReapDetachedProcs();
    for (int i = 0; i < count; i++) {
        pid_t pid = static_cast<pid_t>(std::atol(Ok("lindex {" + ids + "} " + std::to_string(i)).c_str()));
        errno = 0;
        EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
    }
}

TEST_F(Pipes, WaitPidReportsStatusAndLostChildren) {
    std::string ids = Ok("exec sh -c {exit 5} &");
    Kel_Pid pid = reinterpret_cast<Kel_Pid>(static_cast<intptr_t>(std::atol(ids.c_str())));
    /* The detached list would reap it too; take it first, as a caller that waits. */
    int status = 0;
    EXPECT_EQ(Kel_WaitPid(pid, &status, 0), pid);
    EXPECT_EQ(status, 5 << 8);
    EXPECT_EQ(Kel_WaitPid(pid, &status, 0), reinterpret_cast<Kel_Pid>(-1));
    EXPECT_EQ(Kel_GetErrno(), ECHILD);
    Kel_ReapDetachedProcs();

    Kel_ResetResult(interp);
    Kel_Pid lost = pid;
    EXPECT_EQ(KelCleanupChildren(interp, 1, &lost, nullptr), KEL_ERROR);
    EXPECT_EQ(Result(), "error waiting for process to exit: child process lost (is SIGCHLD ignored or trapped?)");
}

TEST_F(Pipes, DetachedListOutlivesFinalisation) {
    std::string ids = Ok("exec sh -c {exit 0} &");
    pid_t pid = static_cast<pid_t>(std::atol(ids.c_str()));
    Kel_DeleteInterp(interp);
    Kel_Finalize();
    KelInitSubsystems();
    interp = Kel_CreateInterp();
    siginfo_t info;
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
    Kel_ReapDetachedProcs();
    errno = 0;
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}
