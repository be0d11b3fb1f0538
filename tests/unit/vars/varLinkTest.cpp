// Tests of variables linked to C memory cells (each cell type, refused writes, unset, updates)
// and of links between variables (upvar): levels, refusals and dangling targets.
#include "kelTestLiveInterp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives the library from C in a fresh interpreter for each test and compares variable text, C
// cells, reference counts and exact error messages. The link tests change one side, the cell or
// the variable, and look at the other, so reads must fetch the cell and writes must pass a type
// check before they reach it. The upvar tests push call frames by hand, link names across them and
// then remove or replace the target. Frames are buffers on the test's own stack, so they have to
// be popped, innermost first, before the test returns.
TEST(LinkVar, IntegerCell) {
    LiveInterp interp;
    int cell = 42;
    ASSERT_EQ(Kel_LinkVar(interp, "n", reinterpret_cast<char *>(&cell), KEL_LINK_INT), KEL_OK);
    EXPECT_EQ(VarText(interp, "n"), "42");
    // The cell changes behind the interpreter's back. The next read has to fetch it, with no
    // update call in between.
    cell = -7;
    EXPECT_EQ(VarText(interp, "n"), "-7");
    // The variable keeps the text as written, "0x10", while the cell receives the parsed number
    // 16.
    EXPECT_STREQ(Kel_SetVar(interp, "n", "0x10", KEL_LEAVE_ERR_MSG), "0x10");
    EXPECT_EQ(cell, 16);
    EXPECT_EQ(Kel_SetVar(interp, "n", "abc", KEL_LEAVE_ERR_MSG), nullptr);
    EXPECT_EQ(interp.Result(), "can't set \"n\": variable must have integer value");
    EXPECT_EQ(cell, 16);
    // After the refused write the text is rebuilt from the cell in decimal, so it is "16" and
    // neither "abc" nor the earlier "0x10".
    EXPECT_EQ(VarText(interp, "n"), "16");
}

TEST(LinkVar, DoubleBooleanAndStringCells) {
    LiveInterp interp;
    double d = 1.0;
    int b = 1;
    // A string link is given the address of this pointer, not of a buffer. While the pointer is
    // null the variable reads as "NULL".
    char *s = nullptr;
    ASSERT_EQ(Kel_LinkVar(interp, "d", reinterpret_cast<char *>(&d), KEL_LINK_DOUBLE), KEL_OK);
    ASSERT_EQ(Kel_LinkVar(interp, "b", reinterpret_cast<char *>(&b), KEL_LINK_BOOLEAN), KEL_OK);
    ASSERT_EQ(Kel_LinkVar(interp, "s", reinterpret_cast<char *>(&s), KEL_LINK_STRING), KEL_OK);
    EXPECT_EQ(VarText(interp, "d"), "1.0");
    EXPECT_EQ(VarText(interp, "b"), "1");
    EXPECT_EQ(VarText(interp, "s"), "NULL");

    EXPECT_NE(Kel_SetVar(interp, "d", "2.5", KEL_LEAVE_ERR_MSG), nullptr);
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(Kel_SetVar(interp, "d", "x", KEL_LEAVE_ERR_MSG), nullptr);
    EXPECT_EQ(interp.Result(), "can't set \"d\": variable must have real value");
    EXPECT_EQ(VarText(interp, "d"), "2.5");

    EXPECT_NE(Kel_SetVar(interp, "b", "off", KEL_LEAVE_ERR_MSG), nullptr);
    EXPECT_EQ(b, 0);
    // A boolean cell is normalised on reading: 5 in C gives "1", not "5".
    b = 5;
    EXPECT_EQ(VarText(interp, "b"), "1");
    EXPECT_EQ(Kel_SetVar(interp, "b", "maybe", KEL_LEAVE_ERR_MSG), nullptr);
    EXPECT_EQ(interp.Result(), "can't set \"b\": variable must have boolean value");

    EXPECT_NE(Kel_SetVar(interp, "s", "text", KEL_LEAVE_ERR_MSG), nullptr);
    // An ASSERT, because the string comparison that follows would dereference a null pointer.
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "text");
    Kel_SetVar(interp, "s", "other", 0);
    EXPECT_STREQ(s, "other");
    // The text in s is heap memory that the test has to release. Unlinking comes first, so that
    // the variable no longer refers to the cell when its buffer is freed.
    Kel_UnlinkVar(interp, "s");
    Kel_Free(s);
}

TEST(LinkVar, ReadOnlyRefusesWrites) {
    LiveInterp interp;
    int cell = 3;
    ASSERT_EQ(Kel_LinkVar(interp, "ro", reinterpret_cast<char *>(&cell),
                          KEL_LINK_INT | KEL_LINK_READ_ONLY),
              KEL_OK);
    EXPECT_EQ(Kel_SetVar(interp, "ro", "4", KEL_LEAVE_ERR_MSG), nullptr);
    EXPECT_EQ(interp.Result(), "can't set \"ro\": linked variable is read-only");
    EXPECT_EQ(cell, 3);
    // The refusal must restore the variable's text as well as spare the cell; otherwise "4" would
    // still be readable here.
    EXPECT_EQ(VarText(interp, "ro"), "3");
}

// Unsetting a linked variable reports success but does not break the link. The value 9 comes back
// on the next read, and the later change to 10 shows that the link is live and not a copy made at
// the unset.
TEST(LinkVar, UnsetBringsTheVariableBack) {
    LiveInterp interp;
    int cell = 9;
    Kel_LinkVar(interp, "n", reinterpret_cast<char *>(&cell), KEL_LINK_INT);
    EXPECT_EQ(Kel_UnsetVar(interp, "n", KEL_LEAVE_ERR_MSG), KEL_OK);
    EXPECT_EQ(VarText(interp, "n"), "9");
    cell = 10;
    EXPECT_EQ(VarText(interp, "n"), "10");
}

// Unlinking turns the variable into an ordinary one. It holds "1", the value from before the
// unlink, ignores the cell's change to 2, and accepts "abc", which the integer check would have
// refused.
TEST(LinkVar, UnlinkKeepsTheLastValue) {
    LiveInterp interp;
    int cell = 1;
    Kel_LinkVar(interp, "n", reinterpret_cast<char *>(&cell), KEL_LINK_INT);
    Kel_UnlinkVar(interp, "n");
    cell = 2;
    EXPECT_EQ(VarText(interp, "n"), "1");
    EXPECT_NE(Kel_SetVar(interp, "n", "abc", KEL_LEAVE_ERR_MSG), nullptr);
    EXPECT_EQ(cell, 2);
    // Unlinking a second time, or with a name that was never linked, only has to return quietly;
    // there is no result to check.
    Kel_UnlinkVar(interp, "n");
    Kel_UnlinkVar(interp, "never");
}

// The client data points to an int counter. Returning null lets the write go ahead, since other
// text returned from a trace is taken as an error message.
const char *CountWrites(ClientData clientData, Kel_Interp *, const char *, const char *, int) {
    ++*static_cast<int *>(clientData);
    return nullptr;
}

TEST(LinkVar, UpdateFiresOtherTraces) {
    LiveInterp interp;
    int cell = 1;
    int writes = 0;
    Kel_LinkVar(interp, "n", reinterpret_cast<char *>(&cell), KEL_LINK_INT);
    Kel_TraceVar(interp, "n", KEL_TRACE_WRITES | KEL_GLOBAL_ONLY, CountWrites, &writes);
    cell = 5;
    // The update pushes the cell into the variable as a write, which is what runs the trace. The
    // count of 1 also shows that the plain assignment to the cell ran nothing.
    Kel_UpdateLinkedVar(interp, "n");
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(cell, 5);
    EXPECT_EQ(VarText(interp, "n"), "5");
    // A name without a link is accepted and ignored.
    Kel_UpdateLinkedVar(interp, "unlinked");
}

TEST(LinkVar, LinkToAnArrayNameFails) {
    LiveInterp interp;
    int cell = 1;
    Kel_SetVar2(interp, "arr", "k", "v", 0);
    // Linking stores the cell's value in the variable at once, which is why the failure is worded
    // as a refused "set".
    EXPECT_EQ(Kel_LinkVar(interp, "arr", reinterpret_cast<char *>(&cell), KEL_LINK_INT),
              KEL_ERROR);
    EXPECT_EQ(interp.Result(), "can't set \"arr\": variable is array");
}

TEST(LinkVar, ManyLinksFreedWithTheInterpreter) {
    // Declared before the interpreter, so it is destroyed after it and the cells still exist while
    // the ten remaining links are torn down.
    int cells[10] = {0};
    LiveInterp interp;
    for (int i = 0; i < 10; i++) {
        std::string name = "v" + std::to_string(i);
        Kel_LinkVar(interp, name.c_str(), reinterpret_cast<char *>(&cells[i]), KEL_LINK_INT);
    }
}

// ---------------------------------------------------------------- upvar

TEST(UpVar, GlobalLevelLinks) {
    LiveInterp interp;
    // With no frame pushed, "0" and "#0" both mean the global level. Neither name exists yet: x is
    // created without a value and gets one when y is written.
    ASSERT_EQ(Kel_UpVar(interp, "0", "x", "y", 0), KEL_OK);
    Kel_SetVar(interp, "y", "through link", 0);
    EXPECT_EQ(VarText(interp, "x"), "through link");
    // Linking again to the same variable succeeds at once.
    EXPECT_EQ(Kel_UpVar(interp, "#0", "x", "y", 0), KEL_OK);
    // An element of an array.
    ASSERT_EQ(Kel_UpVar(interp, "0", "arr(k)", "e", 0), KEL_OK);
    // The array did not exist either. Linking made arr and its element k, and this write gives the
    // element its value.
    Kel_SetVar(interp, "e", "elem", 0);
    EXPECT_EQ(VarText(interp, "arr", "k"), "elem");
}

// One refused call. The first field names the test instance and appears in failure output; the
// last must equal the whole interpreter result.
struct UpVarErrorCase {
    const char *what;
    const char *level;
    const char *other;
    const char *local;
    const char *expected;
};

class UpVarErrorTest : public ::testing::TestWithParam<UpVarErrorCase> {};

const char *Nothing(ClientData, Kel_Interp *, const char *, const char *, int) { return nullptr; }

TEST_P(UpVarErrorTest, Message) {
    const UpVarErrorCase &c = GetParam();
    LiveInterp interp;
    Kel_SetVar(interp, "defined", "1", 0);
    // Tracing creates the variable but gives it no value. That matters: with a value, the row
    // would stop at "already exists" and not reach the complaint about traces.
    Kel_TraceVar(interp, "traced", KEL_TRACE_WRITES, Nothing, nullptr);
    Kel_SetVar(interp, "scalar", "1", 0);
    EXPECT_EQ(Kel_UpVar(interp, c.level, c.other, c.local, 0), KEL_ERROR) << c.what;
    EXPECT_EQ(interp.Result(), c.expected) << c.what;
}

// The level rows fail in different ways. "5" goes above the outermost frame, and "#-1" parses but
// is out of range. "#x" fails as a number because text after "#" must be an integer. "abc" is no
// level at all and falls back to the caller's, which the global level does not have.
INSTANTIATE_TEST_SUITE_P(
    Messages, UpVarErrorTest,
    ::testing::Values(
        UpVarErrorCase{"itself", "0", "x", "x", "can't upvar from variable to itself"},
        UpVarErrorCase{"exists", "0", "x", "defined", "variable \"defined\" already exists"},
        UpVarErrorCase{"traces", "0", "x", "traced",
                       "variable \"traced\" has traces: can't use for upvar"},
        UpVarErrorCase{"bad level", "5", "x", "y", "bad level \"5\""},
        UpVarErrorCase{"negative level", "#-1", "x", "y", "bad level \"#-1\""},
        UpVarErrorCase{"not a level at global level", "abc", "x", "y", "bad level \"abc\""},
        UpVarErrorCase{"bad number", "#x", "x", "y", "expected integer but got \"x\""},
        UpVarErrorCase{"unknown namespace", "0", "x", "::nons::v",
                       "bad variable name \"::nons::v\": unknown namespace"},
        UpVarErrorCase{"other is element of scalar", "0", "scalar(1)", "y",
                       "can't access \"scalar(1)\": variable isn't array"}),
    [](const ::testing::TestParamInfo<UpVarErrorCase> &info) { return CaseName(info.param.what, info.index); });

TEST(UpVar, NamespaceVariableMayNotReferToAProcedureLocal) {
    LiveInterp interp;
    Kel_CallFrame outer, inner;
    Kel_PushCallFrame(interp, &outer, nullptr, 1);
    Kel_SetVar(interp, "loc", "1", 0);
    Kel_PushCallFrame(interp, &inner, nullptr, 1);
    // From inner, level "1" is outer, where loc lives. The name ::g would outlast that frame and
    // be left pointing at a dead local, so the link is refused.
    EXPECT_EQ(Kel_UpVar(interp, "1", "loc", "::g", 0), KEL_ERROR);
    EXPECT_EQ(interp.Result(), "bad variable name \"::g\": upvar won't create namespace variable "
                               "that refers to procedure variable");
    Kel_ResetResult(interp);
    // A local may refer to the caller's local.
    EXPECT_EQ(Kel_UpVar(interp, "1", "loc", "mine", 0), KEL_OK);
    EXPECT_EQ(VarText(interp, "mine"), "1");
    Kel_PopCallFrame(interp);
    Kel_PopCallFrame(interp);
}

TEST(UpVar, LinkFromAProcedureToAGlobalOutlivesTheFrame) {
    LiveInterp interp;
    Kel_SetVar(interp, "g", "start", 0);
    Kel_CallFrame frame;
    Kel_PushCallFrame(interp, &frame, nullptr, 1);
    ASSERT_EQ(Kel_UpVar(interp, "#0", "g", "local", 0), KEL_OK);
    // The handle is cast to the internal record to read its reference count. That count covers
    // links such as local, not the entry in the namespace table, so it goes from 1 to 0 on the pop
    // while g itself remains.
    Var *globalPtr = reinterpret_cast<Var *>(Kel_FindNamespaceVar(interp, "::g", nullptr, 0));
    ASSERT_NE(globalPtr, nullptr);
    EXPECT_EQ(globalPtr->refCount, 1);
    Kel_SetVar(interp, "local", "changed", 0);
    Kel_PopCallFrame(interp);
    EXPECT_EQ(globalPtr->refCount, 0);
    EXPECT_EQ(VarText(interp, "g"), "changed");
}

TEST(UpVar, RelinkingReleasesTheOldTarget) {
    LiveInterp interp;
    Kel_CallFrame frame;
    Kel_PushCallFrame(interp, &frame, nullptr, 1);
    ASSERT_EQ(Kel_UpVar(interp, "1", "first", "l", 0), KEL_OK);
    ASSERT_NE(Kel_FindNamespaceVar(interp, "::first", nullptr, 0), nullptr);
    // Moving l to another target drops the reference to first. As first was never given a value,
    // its table entry goes too.
    ASSERT_EQ(Kel_UpVar(interp, "1", "second", "l", 0), KEL_OK);
    // The undefined first target had nothing else holding it.
    EXPECT_EQ(Kel_FindNamespaceVar(interp, "::first", nullptr, 0), nullptr);
    Kel_PopCallFrame(interp);
    // Popping the frame does the same for second, which was linked but not set.
    EXPECT_EQ(Kel_FindNamespaceVar(interp, "::second", nullptr, 0), nullptr);
}

TEST(UpVar, DanglingTargets) {
    LiveInterp interp;
    Kel_Namespace *nsPtr = Kel_CreateNamespace(interp, "::gone", nullptr, nullptr);
    Kel_SetVar(interp, "::gone::v", "1", 0);
    Kel_SetVar2(interp, "::gone::arr", "e", "1", 0);
    Kel_CallFrame frame;
    Kel_PushCallFrame(interp, &frame, nullptr, 1);
    ASSERT_EQ(Kel_UpVar(interp, "#0", "::gone::v", "v", 0), KEL_OK);
    ASSERT_EQ(Kel_UpVar(interp, "#0", "::gone::arr(e)", "e", 0), KEL_OK);
    // The frame's v and e still point into the namespace when it goes. Later accesses must notice
    // this and report it instead of using the old targets.
    Kel_DeleteNamespace(nsPtr);

    EXPECT_EQ(Kel_SetVar(interp, "v", "x", KEL_LEAVE_ERR_MSG), nullptr);
    EXPECT_EQ(interp.Result(), "can't set \"v\": upvar refers to variable in deleted namespace");
    EXPECT_EQ(Kel_SetVar(interp, "e", "x", KEL_LEAVE_ERR_MSG), nullptr);
    EXPECT_EQ(interp.Result(), "can't set \"e\": upvar refers to element in deleted array");
    // The dangling check comes before the array check, so the message is not "variable isn't
    // array".
    EXPECT_EQ(Kel_SetVar(interp, "v(i)", "x", KEL_LEAVE_ERR_MSG), nullptr);
    EXPECT_EQ(interp.Result(),
              "can't set \"v(i)\": upvar refers to variable in deleted namespace");
    EXPECT_EQ(VarText(interp, "v"), "<none>");
    Kel_PopCallFrame(interp);
}

TEST(UpVar, ElementTargetOfUnsetArray) {
    LiveInterp interp;
    Kel_SetVar2(interp, "arr", "e", "1", 0);
    Kel_CallFrame frame;
    Kel_PushCallFrame(interp, &frame, nullptr, 1);
    ASSERT_EQ(Kel_UpVar2(interp, "1", "arr", "e", "e", 0), KEL_OK);
    // The qualified name is needed because a procedure frame is active and a plain "arr" would be
    // looked up among its locals.
    Kel_UnsetVar(interp, "::arr", 0);
    EXPECT_EQ(Kel_SetVar(interp, "e", "x", KEL_LEAVE_ERR_MSG), nullptr);
    EXPECT_EQ(interp.Result(), "can't set \"e\": upvar refers to element in deleted array");
    Kel_PopCallFrame(interp);
}

TEST(UpVar, LevelsOfNestedFrames) {
    LiveInterp interp;
    Kel_CallFrame f1, f2;
    Kel_PushCallFrame(interp, &f1, nullptr, 1);
    Kel_SetVar(interp, "at1", "one", 0);
    Kel_PushCallFrame(interp, &f2, nullptr, 1);
    CallFrame *framePtr = nullptr;
    // A result of 1 means that the text was a level. "1" counts up from the current frame f2 to
    // f1, while "#2" below counts down from the global level: 0 global, 1 f1, 2 f2.
    EXPECT_EQ(KelGetFrame(interp, "1", &framePtr), 1);
    EXPECT_EQ(framePtr, reinterpret_cast<CallFrame *>(&f1));
    EXPECT_EQ(KelGetFrame(interp, "#2", &framePtr), 1);
    EXPECT_EQ(framePtr, reinterpret_cast<CallFrame *>(&f2));
    EXPECT_EQ(KelGetFrame(interp, "#0", &framePtr), 1);
    // The global level is reported as a null frame pointer.
    EXPECT_EQ(framePtr, nullptr);
    // Text that is no level gives 0 and still sets the frame, to the same one as "1".
    EXPECT_EQ(KelGetFrame(interp, "x", &framePtr), 0);
    EXPECT_EQ(framePtr, reinterpret_cast<CallFrame *>(&f1));
    EXPECT_EQ(Kel_UpVar(interp, "1", "at1", "here", 0), KEL_OK);
    EXPECT_EQ(VarText(interp, "here"), "one");
    Kel_PopCallFrame(interp);
    Kel_PopCallFrame(interp);
}

} // namespace
