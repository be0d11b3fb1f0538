// Tests of the info sub-commands that report on the process and the host: the executable's
// name once it has been recorded, and the host name.
#include <gtest/gtest.h>

#include "kelInt.h"

#include <string>
#include <sys/utsname.h>

namespace {

std::string EvalResult(Kel_Interp *interp, const char *script, int *codePtr)
{
    *codePtr = Kel_Eval(interp, script);
    return Kel_GetStringResult(interp);
}

TEST(InfoHostTest, NameOfExecutableIsTheRecordedName)
{
    Kel_FindExecutable("/bin/sh");
    const char *recorded = Kel_GetNameOfExecutable();
    ASSERT_NE(nullptr, recorded);
    EXPECT_NE('\0', recorded[0]);
    Kel_Interp *interp = Kel_CreateInterp();
    int code;
    EXPECT_EQ(std::string(recorded), EvalResult(interp, "info nameofexecutable", &code));
    EXPECT_EQ(KEL_OK, code);
    Kel_DeleteInterp(interp);
}

TEST(InfoHostTest, HostNameIsTheNodeOrItsCanonicalName)
{
    const char *name = Kel_GetHostName();
    ASSERT_NE(nullptr, name);
    struct utsname u;
    ASSERT_EQ(0, uname(&u));
    std::string host(name), node(u.nodename);
    EXPECT_FALSE(host.empty());
    // The canonical name begins with the node name unless the resolver renames the host.
    if (host != node) {
        EXPECT_NE(std::string::npos, host.find('.')) << host;
    }
    // Remembered: the same buffer and text again.
    EXPECT_EQ(name, Kel_GetHostName());

    Kel_Interp *interp = Kel_CreateInterp();
    int code;
    EXPECT_EQ(host, EvalResult(interp, "info hostname", &code));
    EXPECT_EQ(KEL_OK, code);
    Kel_DeleteInterp(interp);
}

} // namespace
