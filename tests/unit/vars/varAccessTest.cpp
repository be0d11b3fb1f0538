// Tests of variable access through the C interface: names with elements, creation, reading,
// writing, appending, unsetting, increments, and the text of every error message.
#include "kelTestLiveInterp.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <functional>

namespace {

enum class Op { Read, Set, Unset, Trace };

// One failing call and its message. setup may be null for an empty interpreter; part2 is null when
// part1 holds the complete name, as in "x(1)".
struct ErrorCase {
    const char *what;
    std::function<void(Kel_Interp *)> setup;
    Op op;
    const char *part1;
    const char *part2;
    const char *expected;
};

// Gives Kel_TraceVar2 a callback to register; the trace case expects the registration to fail, so
// it is not meant to run.
const char *NoTrace(ClientData, Kel_Interp *, const char *, const char *, int) { return nullptr; }

void MakeArray(Kel_Interp *interp) { Kel_SetVar2(interp, "a", "1", "one", 0); }
void MakeScalar(Kel_Interp *interp) { Kel_SetVar(interp, "x", "10", 0); }

class VarErrorTest : public ::testing::TestWithParam<ErrorCase> {};

// Read and set signal failure with a null pointer, unset and trace with KEL_ERROR; the switch
// turns both into one flag before the message is compared.
TEST_P(VarErrorTest, MessageText) {
    const ErrorCase &c = GetParam();
    LiveInterp interp;
    if (c.setup) {
        c.setup(interp);
    }
    bool failed = false;
    switch (c.op) {
    case Op::Read:
        failed = Kel_GetVar2Ex(interp, c.part1, c.part2, KEL_LEAVE_ERR_MSG) == nullptr;
        break;
    case Op::Set:
        failed = Kel_SetVar2(interp, c.part1, c.part2, "v", KEL_LEAVE_ERR_MSG) == nullptr;
        break;
    case Op::Unset:
        failed = Kel_UnsetVar2(interp, c.part1, c.part2, KEL_LEAVE_ERR_MSG) == KEL_ERROR;
        break;
    case Op::Trace:
        // No KEL_LEAVE_ERR_MSG is passed here, yet the message is expected, so a failed trace
        // leaves it without being asked.
        failed = Kel_TraceVar2(interp, c.part1, c.part2, KEL_TRACE_READS, NoTrace, nullptr) ==
                 KEL_ERROR;
        break;
    }
    EXPECT_TRUE(failed) << c.what;
    EXPECT_EQ(interp.Result(), c.expected) << c.what;
}

// A name in two parts must be reported like the joined one: "x" with "1" appears as "x(1)". With
// "a(1)" and "2" the element is given twice and the text shows both, "a(1)(2)". The descriptions
// pass through CaseName because GoogleTest allows just letters, digits and underscores in test
// names, and they hold blanks and commas.
INSTANTIATE_TEST_SUITE_P(
    Messages, VarErrorTest,
    ::testing::Values(
        ErrorCase{"read missing", nullptr, Op::Read, "x", nullptr,
                  "can't read \"x\": no such variable"},
        ErrorCase{"read array", MakeArray, Op::Read, "a", nullptr,
                  "can't read \"a\": variable is array"},
        ErrorCase{"read element of scalar", MakeScalar, Op::Read, "x(1)", nullptr,
                  "can't read \"x(1)\": variable isn't array"},
        ErrorCase{"read element of scalar, two parts", MakeScalar, Op::Read, "x", "1",
                  "can't read \"x(1)\": variable isn't array"},
        ErrorCase{"read missing element", MakeArray, Op::Read, "a(2)", nullptr,
                  "can't read \"a(2)\": no such element in array"},
        ErrorCase{"read element of missing array", nullptr, Op::Read, "m(1)", nullptr,
                  "can't read \"m(1)\": no such variable"},
        ErrorCase{"element name given twice", MakeArray, Op::Read, "a(1)", "2",
                  "can't read \"a(1)(2)\": variable isn't array"},
        ErrorCase{"set array", MakeArray, Op::Set, "a", nullptr,
                  "can't set \"a\": variable is array"},
        ErrorCase{"set element of scalar", MakeScalar, Op::Set, "x(1)", nullptr,
                  "can't set \"x(1)\": variable isn't array"},
        ErrorCase{"set in missing namespace", nullptr, Op::Set, "::nons::x", nullptr,
                  "can't set \"::nons::x\": parent namespace doesn't exist"},
        ErrorCase{"set name ending in a qualifier",
                  [](Kel_Interp *interp) { Kel_CreateNamespace(interp, "::q", nullptr, nullptr); },
                  Op::Set, "::q::", nullptr, "can't set \"::q::\": missing variable name"},
        ErrorCase{"unset missing", nullptr, Op::Unset, "x", nullptr,
                  "can't unset \"x\": no such variable"},
        ErrorCase{"unset missing element", MakeArray, Op::Unset, "a(9)", nullptr,
                  "can't unset \"a(9)\": no such element in array"},
        ErrorCase{"unset missing element, two parts", MakeArray, Op::Unset, "a", "9",
                  "can't unset \"a(9)\": no such element in array"},
        ErrorCase{"unset element of scalar", MakeScalar, Op::Unset, "x(1)", nullptr,
                  "can't unset \"x(1)\": variable isn't array"},
        ErrorCase{"trace element of scalar", MakeScalar, Op::Trace, "x(1)", nullptr,
                  "can't trace \"x(1)\": variable isn't array"}),
    [](const ::testing::TestParamInfo<ErrorCase> &info) { return CaseName(info.param.what, info.index); });

TEST(VarAccess, NoMessageWithoutLeaveErrMsg) {
    LiveInterp interp;
    // A known result to compare with: a call that left a message would replace it.
    Kel_SetResult(interp, const_cast<char *>("before"), KEL_STATIC);
    EXPECT_EQ(Kel_GetVar2Ex(interp, "x", nullptr, 0), nullptr);
    EXPECT_EQ(Kel_UnsetVar(interp, "x", 0), KEL_ERROR);
    EXPECT_EQ(interp.Result(), "before");
}

TEST(VarAccess, SetAndReadScalarAndElements) {
    LiveInterp interp;
    EXPECT_STREQ(Kel_SetVar(interp, "x", "hello", 0), "hello");
    EXPECT_EQ(VarText(interp, "x"), "hello");
    // An element written in two parts can be read back as "arr(k)" and as "arr" with "k"; both
    // forms lead to the same variable.
    EXPECT_STREQ(Kel_SetVar2(interp, "arr", "k", "v", 0), "v");
    EXPECT_EQ(VarText(interp, "arr(k)"), "v");
    EXPECT_EQ(VarText(interp, "arr", "k"), "v");
}

TEST(VarAccess, ElementNameRunsToTheLastParenthesis) {
    LiveInterp interp;
    ASSERT_NE(Kel_SetVar(interp, "a(b)(c)", "1", 0), nullptr);
    EXPECT_EQ(VarText(interp, "a", "b)(c"), "1");
    // Without a closing parenthesis at the end the name is a scalar's.
    ASSERT_NE(Kel_SetVar(interp, "p(q", "2", 0), nullptr);
    EXPECT_EQ(VarText(interp, "p(q"), "2");
    EXPECT_EQ(VarText(interp, "p"), "<none>");
}

// Splitting "ro(elem)" must not write to the caller's string, not even to put in a terminator for
// a moment: the name lies on a read-only page, where a write ends the process with a fault.
TEST(VarAccess, ElementNameInReadOnlyMemory) {
    LiveInterp interp;
    long pageSize = sysconf(_SC_PAGESIZE);
    void *page = mmap(nullptr, (size_t)pageSize, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    std::strcpy(static_cast<char *>(page), "ro(elem)");
    // The page can be protected only after the name has been copied into it.
    ASSERT_EQ(mprotect(page, (size_t)pageSize, PROT_READ), 0);
    const char *name = static_cast<const char *>(page);

    EXPECT_STREQ(Kel_SetVar(interp, name, "1", KEL_LEAVE_ERR_MSG), "1");
    EXPECT_STREQ(Kel_GetVar(interp, name, KEL_LEAVE_ERR_MSG), "1");
    EXPECT_EQ(VarText(interp, "ro", "elem"), "1");
    EXPECT_EQ(Kel_UnsetVar(interp, name, KEL_LEAVE_ERR_MSG), KEL_OK);
    // The array ro outlives its last element, so the second unset reports a missing element and
    // not a missing variable.
    EXPECT_EQ(Kel_UnsetVar(interp, name, KEL_LEAVE_ERR_MSG), KEL_ERROR);
    EXPECT_EQ(interp.Result(), "can't unset \"ro(elem)\": no such element in array");
    EXPECT_STREQ(name, "ro(elem)");
    munmap(page, (size_t)pageSize);
}

TEST(VarAccess, AppendAndListElementWrites) {
    LiveInterp interp;
    Kel_Obj *word = Kel_NewStringObj("a b", -1);
    // The test keeps its own reference, so word can be passed to several calls without being freed
    // between them.
    Kel_IncrRefCount(word);

    // List element alone: the value is the word quoted as one element.
    Kel_Obj *value = Kel_SetVar2Ex(interp, "l", nullptr, word, KEL_LIST_ELEMENT);
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(Kel_GetString(value), "{a b}");

    // Appending as list elements.
    Kel_SetVar2Ex(interp, "l", nullptr, word, KEL_APPEND_VALUE | KEL_LIST_ELEMENT);
    EXPECT_EQ(VarText(interp, "l"), "{a b} {a b}");

    // Appending strings, also to a missing variable.
    Kel_SetVar2Ex(interp, "s", nullptr, word, KEL_APPEND_VALUE);
    Kel_SetVar2Ex(interp, "s", nullptr, word, KEL_APPEND_VALUE);
    // A plain append puts nothing between the parts: "a b" and "a b" become "a ba b".
    EXPECT_EQ(VarText(interp, "s"), "a ba b");

    // A shared value is copied before appending.
    Kel_Obj *shared = Kel_GetVar2Ex(interp, "s", nullptr, 0);
    // The extra reference is what makes the value shared; without it the append could change the
    // object in place.
    Kel_IncrRefCount(shared);
    Kel_SetVar2Ex(interp, "s", nullptr, word, KEL_APPEND_VALUE);
    EXPECT_STREQ(Kel_GetString(shared), "a ba b");
    EXPECT_EQ(VarText(interp, "s"), "a ba ba b");
    Kel_DecrRefCount(shared);

    // A list-element append to a value that is not a list fails with the list's message.
    Kel_SetVar(interp, "bad", "{x", 0);
    // The old value "{x" must be parsed as a list before an element can be added, and its brace is
    // not closed.
    EXPECT_EQ(Kel_SetVar2Ex(interp, "bad", nullptr, word,
                            KEL_APPEND_VALUE | KEL_LIST_ELEMENT | KEL_LEAVE_ERR_MSG),
              nullptr);
    EXPECT_EQ(interp.Result(), "unmatched open brace in list");
    Kel_DecrRefCount(word);
}

TEST(VarAccess, PlainWriteSharesTheValue) {
    LiveInterp interp;
    Kel_Obj *valuePtr = Kel_NewStringObj("v", -1);
    Kel_IncrRefCount(valuePtr);
    EXPECT_EQ(Kel_SetVar2Ex(interp, "x", nullptr, valuePtr, 0), valuePtr);
    // One reference is the test's, the other the variable's. Writing the same object again must
    // leave the count at 2: one more would be a leak, one less could free a value still in use.
    EXPECT_EQ(valuePtr->refCount, 2);
    EXPECT_EQ(Kel_SetVar2Ex(interp, "x", nullptr, valuePtr, 0), valuePtr);
    EXPECT_EQ(valuePtr->refCount, 2);
    Kel_UnsetVar(interp, "x", 0);
    EXPECT_EQ(valuePtr->refCount, 1);
    Kel_DecrRefCount(valuePtr);
}

TEST(VarAccess, UnsetArrayAndElement) {
    LiveInterp interp;
    Kel_SetVar2(interp, "a", "1", "x", 0);
    Kel_SetVar2(interp, "a", "2", "y", 0);
    EXPECT_EQ(Kel_UnsetVar(interp, "a(1)", KEL_LEAVE_ERR_MSG), KEL_OK);
    EXPECT_EQ(VarText(interp, "a(1)"), "<none>");
    EXPECT_EQ(VarText(interp, "a(2)"), "y");
    EXPECT_EQ(Kel_UnsetVar(interp, "a", KEL_LEAVE_ERR_MSG), KEL_OK);
    EXPECT_EQ(VarText(interp, "a(2)"), "<none>");
    // Makes sure that the array's name itself is gone and not just its elements.
    EXPECT_EQ(Kel_FindNamespaceVar(interp, "a", nullptr, 0), nullptr);
}

TEST(VarAccess, QualifiedAndGlobalNames) {
    LiveInterp interp;
    Kel_Namespace *nsPtr = Kel_CreateNamespace(interp, "::ns", nullptr, nullptr);
    ASSERT_NE(nsPtr, nullptr);
    Kel_SetVar(interp, "::ns::v", "in ns", 0);
    Kel_SetVar(interp, "v", "global", 0);

    Kel_CallFrame frame;
    // The final 0 makes a frame that isn't a procedure's: simple names resolve in nsPtr first,
    // then globally.
    Kel_PushCallFrame(interp, &frame, nsPtr, 0);
    EXPECT_EQ(VarText(interp, "v"), "in ns");
    EXPECT_EQ(VarText(interp, "v", nullptr, KEL_GLOBAL_ONLY), "global");
    // A name missing here is found through the global alternative.
    Kel_SetVar(interp, "::onlyglobal", "g", 0);
    EXPECT_EQ(VarText(interp, "onlyglobal"), "g");
    // KEL_NAMESPACE_ONLY turns the global alternative off, so the variable just found is missing
    // here.
    EXPECT_EQ(VarText(interp, "onlyglobal", nullptr, KEL_NAMESPACE_ONLY), "<none>");
    // New variables are created in the current namespace.
    Kel_SetVar(interp, "fresh", "1", 0);
    // The frame is a local object of the test, so it has to be popped before the test returns. The
    // checks after it run at global level, hence the full name for fresh.
    Kel_PopCallFrame(interp);
    EXPECT_EQ(VarText(interp, "::ns::fresh"), "1");
    EXPECT_EQ(VarText(interp, "fresh"), "<none>");
}

TEST(VarAccess, ProcedureFramesHaveLocals) {
    LiveInterp interp;
    Kel_SetVar(interp, "g", "global", 0);
    Kel_CallFrame frame;
    // The final 1 makes a procedure frame: simple names see its locals alone, and the global g
    // needs "::g".
    Kel_PushCallFrame(interp, &frame, nullptr, 1);
    EXPECT_EQ(VarText(interp, "g"), "<none>");
    EXPECT_EQ(VarText(interp, "::g"), "global");
    Kel_SetVar(interp, "loc", "local", 0);
    EXPECT_EQ(VarText(interp, "loc"), "local");
    Kel_PopCallFrame(interp);
    // The local went away with its frame, and it was not created as a global either.
    EXPECT_EQ(VarText(interp, "loc"), "<none>");
}

TEST(VarAccess, IncrementWrapsAndReportsBadValues) {
    LiveInterp interp;
    Kel_Obj *name = Kel_NewStringObj("i", -1);
    Kel_IncrRefCount(name);
    // The largest 32-bit signed value: adding 1 wraps around to -2147483648.
    Kel_SetVar(interp, "i", "2147483647", 0);
    Kel_Obj *result = KelIncrVar2(interp, name, nullptr, 1, KEL_LEAVE_ERR_MSG);
    ASSERT_NE(result, nullptr);
    EXPECT_STREQ(Kel_GetString(result), "-2147483648");

    // A shared value is copied, leaving the other holder unchanged.
    Kel_Obj *held = Kel_GetVar2Ex(interp, "i", nullptr, 0);
    Kel_IncrRefCount(held);
    // This wraps the other way: -2147483648 minus 3 is -2147483651, and adding 4294967296 gives
    // 2147483645.
    KelIncrVar2(interp, name, nullptr, -3, KEL_LEAVE_ERR_MSG);
    EXPECT_STREQ(Kel_GetString(held), "-2147483648");
    EXPECT_EQ(VarText(interp, "i"), "2147483645");
    Kel_DecrRefCount(held);

    // A value that isn't an integer makes the increment fail and stays as it was.
    Kel_SetVar(interp, "i", "abc", 0);
    EXPECT_EQ(KelIncrVar2(interp, name, nullptr, 1, KEL_LEAVE_ERR_MSG), nullptr);
    EXPECT_EQ(interp.Result(), "expected integer but got \"abc\"");
    EXPECT_EQ(VarText(interp, "i"), "abc");

    Kel_UnsetVar(interp, "i", 0);
    EXPECT_EQ(KelIncrVar2(interp, name, nullptr, 1, KEL_LEAVE_ERR_MSG), nullptr);
    EXPECT_EQ(interp.Result(), "can't read \"i\": no such variable");
    // With the increment called from C there is no script command to quote, so errorInfo holds the
    // message and one line from the increment itself.
    EXPECT_STREQ(Kel_GetVar(interp, "errorInfo", KEL_GLOBAL_ONLY),
                 "can't read \"i\": no such variable\n"
                 "    (reading value of variable to increment)");
    Kel_DecrRefCount(name);
}

TEST(VarAccess, FullNames) {
    LiveInterp interp;
    Kel_CreateNamespace(interp, "::a", nullptr, nullptr);
    Kel_SetVar(interp, "x", "1", 0);
    Kel_SetVar(interp, "::a::x", "1", 0);
    Kel_SetVar2(interp, "arr", "e", "1", 0);
    // An array as a whole has a full name just as a scalar does. No namespace frame is pushed, so
    // "x" resolves globally and gives "::x".
    struct {
        const char *name;
        const char *fullName;
    } cases[] = {{"x", "::x"}, {"::a::x", "::a::x"}, {"arr", "::arr"}};
    for (auto &c : cases) {
        Kel_Obj *obj = Kel_NewObj();
        Kel_IncrRefCount(obj);
        Kel_GetVariableFullName(interp, Kel_FindNamespaceVar(interp, c.name, nullptr, 0), obj);
        EXPECT_STREQ(Kel_GetString(obj), c.fullName) << c.name;
        Kel_DecrRefCount(obj);
    }
    // Nothing for an element or an absent variable.
    Var *arrayPtr;
    // The lookup yields the element's own Var, which is cast to the public handle type below.
    Var *elemPtr = KelLookupVar(interp, "arr(e)", nullptr, 0, "read", 0, 0, &arrayPtr);
    ASSERT_NE(elemPtr, nullptr);
    Kel_Obj *obj = Kel_NewObj();
    Kel_IncrRefCount(obj);
    Kel_GetVariableFullName(interp, (Kel_Var)elemPtr, obj);
    // Both calls share one object that starts empty, so the single check afterwards covers the
    // element and the null variable.
    Kel_GetVariableFullName(interp, nullptr, obj);
    EXPECT_STREQ(Kel_GetString(obj), "");
    Kel_DecrRefCount(obj);
}

} // namespace
