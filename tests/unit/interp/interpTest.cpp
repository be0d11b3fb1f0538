// Tests of interpreter creation and deletion: the initial globals, repeated create/delete
// cycles, deferred teardown while preserved, associated data and deletion callbacks.
#include "kelTestLiveInterp.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <unistd.h>

#include <fstream>

#include <string>
#include <vector>

namespace {

TEST(Interp, InitialGlobals) {
    LiveInterp interp;
    struct {
        const char *part1;
        const char *part2;
        const char *value;
    } cases[] = {{"kel_version", nullptr, "8.3"},
                 {"kel_patchLevel", nullptr, "8.3.5"},
                 {"kel_platform", "byteOrder", "littleEndian"},
                 {"kel_platform", "threaded", "1"},
                 {"kel_precision", nullptr, "12"}};
    for (auto &c : cases) {
        EXPECT_EQ(VarText(interp, c.part1, c.part2, KEL_GLOBAL_ONLY), c.value) << c.part1;
    }
    Interp *iPtr = interp.iPtr();
    EXPECT_EQ(iPtr->maxNestingDepth, 1000);
    EXPECT_EQ(iPtr->numLevels, 0);
    // An empty result points at the interpreter's built-in buffer, so a new interpreter needs no
    // allocation for it.
    EXPECT_EQ(iPtr->result, iPtr->resultSpace);
    EXPECT_STREQ(iPtr->result, "");
    EXPECT_STREQ(iPtr->globalNsPtr->fullName, "::");
    // Every command a new interpreter has is one of the built-in commands, entered once in the
    // global namespace's table, or the interp command of the slave machinery.
    static const std::set<std::string> builtins = {
        "append", "array", "binary", "break", "case", "catch", "clock", "concat", "continue",
        "encoding", "error", "eval", "exit", "expr", "fcopy", "fileevent", "for", "foreach",
        "format", "global", "if", "incr", "info", "join", "lappend", "lindex", "linsert", "list",
        "llength", "load", "lrange", "lreplace", "lsearch", "lsort", "namespace", "package",
        "proc", "regexp", "regsub", "rename", "return", "scan", "set", "split", "string",
        "subst", "switch", "trace", "unset", "uplevel", "upvar", "variable", "while", "after",
        "cd", "close", "eof", "fblocked", "fconfigure", "file", "flush", "gets", "glob", "open",
        "pid", "puts", "pwd", "read", "seek", "socket", "tell", "time", "update", "vwait",
        "exec", "source"};
    // A set drops duplicates, so the size shows up a word entered twice or left out when the list
    // is edited.
    EXPECT_EQ(builtins.size(), 76u);
    EXPECT_NE(Kel_FindHashEntry(&iPtr->globalNsPtr->cmdTable, "interp"), nullptr);
    Kel_HashSearch search;
    for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(&iPtr->globalNsPtr->cmdTable, &search);
         hPtr != nullptr; hPtr = Kel_NextHashEntry(&search)) {
        std::string name = Kel_GetHashKey(&iPtr->globalNsPtr->cmdTable, hPtr);
        // The sum is 1 for a listed name and 1 for "interp"; a command that is in neither place
        // gives 0 and is named in the failure.
        EXPECT_EQ(builtins.count(name) + (name == "interp"), 1u) << name;
        Command *cmdPtr = static_cast<Command *>(Kel_GetHashValue(hPtr));
        // The command and its table entry point at each other, which deletion and renaming rely
        // on. The single reference is that of the table.
        EXPECT_EQ(cmdPtr->hPtr, hPtr);
        EXPECT_EQ(cmdPtr->nsPtr, iPtr->globalNsPtr);
        EXPECT_EQ(cmdPtr->refCount, 1);
        EXPECT_NE(cmdPtr->objProc, nullptr);
    }
    EXPECT_EQ(iPtr->handle->object, iPtr);
    EXPECT_EQ(Kel_InterpDeleted(interp), 0);
}

// Bytes of private data the process has mapped: the allocator takes its chunks from the
// system, so memory that is never given back makes this grow.
size_t DataInUse() {
    std::ifstream statm("/proc/self/statm");
    // Linux gives seven numbers here, counted in pages. The sixth, fields[5], is data plus stack
    // and is turned into bytes by the page size.
    size_t fields[7] = {0};
    for (size_t &field : fields) {
        statm >> field;
    }
    return fields[5] * (size_t)sysconf(_SC_PAGESIZE);
}

// Goes through several kinds of storage that deletion has to give back: an array element, a longer
// string, nested namespaces, a frame with a linked variable, a result and a callback.
void OneInterpreterLife() {
    Kel_Interp *interp = Kel_CreateInterp();
    Kel_SetVar2(interp, "a", "b", "c", 0);
    Kel_SetVar(interp, "x", "some text that is long enough to be allocated", 0);
    Kel_CreateNamespace(interp, "::n::m", nullptr, nullptr);
    Kel_SetVar(interp, "::n::v", "1", 0);
    Kel_CallFrame frame;
    Kel_PushCallFrame(interp, &frame, nullptr, 1);
    // "#0" names the global level, so the frame's variable becomes a link to the global x. Popping
    // the frame must undo the link before the interpreter goes.
    Kel_UpVar(interp, "#0", "x", "local", 0);
    Kel_SetVar(interp, "loc", "1", 0);
    Kel_PopCallFrame(interp);
    Kel_AppendResult(interp, "a result", (char *)nullptr);
    Kel_CallWhenDeleted(interp, [](ClientData, Kel_Interp *) {}, nullptr);
    Kel_DeleteInterp(interp);
}

TEST(Interp, ManyCreateDeleteCyclesLeaveNoMemoryBehind) {
    // Warms up the process, so that memory taken once and kept for reuse is already counted in the
    // first measurement.
    for (int i = 0; i < 50; i++) {
        OneInterpreterLife();
    }
    size_t before = DataInUse();
    // Many cycles magnify a small loss: 33 bytes per cycle would come to 33000, more than one
    // chunk.
    for (int i = 0; i < 1000; i++) {
        OneInterpreterLife();
    }
    size_t after = DataInUse();
#if !defined(__SANITIZE_ADDRESS__)
    // Memory is taken in 32 KB chunks: a leak of a few bytes per cycle shows. (Under the
    // address sanitizer freed memory is held in quarantine, and its leak check applies.)
    EXPECT_LT(after, before + 32768) << before << " -> " << after;
#else
    (void)before;
    (void)after;
#endif
}

// The client data is the address of a test's own counter, which must therefore outlive the
// registration.
void CountCall(ClientData clientData, Kel_Interp *) { ++*static_cast<int *>(clientData); }

TEST(Interp, PreservedInterpreterIsTornDownAtRelease) {
    int calls = 0;
    Kel_Interp *interp = Kel_CreateInterp();
    Kel_CallWhenDeleted(interp, CountCall, &calls);
    KelHandle handle = reinterpret_cast<Interp *>(interp)->handle;
    // Keeps the handle readable after the interpreter itself is gone; the last line of the test
    // gives it back.
    KelHandlePreserve(handle);

    Kel_Preserve(interp);
    // While the interpreter is preserved, deletion only marks it: callbacks wait and the handle
    // still points at it.
    Kel_DeleteInterp(interp);
    EXPECT_EQ(Kel_InterpDeleted(interp), 1);
    Kel_DeleteInterp(interp); // harmless
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(handle->object, interp);
    // Dropping the last hold carries out the teardown, which runs the callback and clears the
    // handle. The interp pointer must not be used after this.
    Kel_Release(interp);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(handle->object, nullptr);
    KelHandleRelease(handle);
}

TEST(Interp, GlobalNamespaceIsEmptiedAndKeptDuringTeardown) {
    // Deletion procedures of associated data still find the global namespace.
    static bool sawGlobal;
    // A lambda without captures can reach only a static variable, and that keeps its value when
    // the test is repeated in one process.
    sawGlobal = false;
    Kel_Interp *interp = Kel_CreateInterp();
    Kel_SetVar(interp, "v", "1", 0);
    Kel_CallWhenDeleted(
        interp,
        [](ClientData, Kel_Interp *ip) {
            // Variables are already gone when the callbacks run, but the namespace that held them
            // can still be asked for.
            sawGlobal = Kel_GetGlobalNamespace(ip) != nullptr &&
                        Kel_GetVar(ip, "v", KEL_GLOBAL_ONLY) == nullptr;
        },
        nullptr);
    Kel_DeleteInterp(interp);
    EXPECT_TRUE(sawGlobal);
}

// ---------------------------------------------------------------- associated data

std::vector<std::string> &Calls() {
    // One list shared by the deletion procedures below, so each test that reads it clears it
    // first.
    static std::vector<std::string> calls;
    return calls;
}

void RecordDeletion(ClientData clientData, Kel_Interp *) {
    Calls().push_back(static_cast<const char *>(clientData));
}

void AttachMore(ClientData clientData, Kel_Interp *interp) {
    Calls().push_back(static_cast<const char *>(clientData));
    // Adds an entry while the table of associated data is being torn down.
    Kel_SetAssocData(interp, "late", RecordDeletion, const_cast<char *>("late"));
}

TEST(AssocData, SetGetDelete) {
    Calls().clear();
    LiveInterp interp;
    // The place for the procedure may be null when the caller wants the data only.
    EXPECT_EQ(Kel_GetAssocData(interp, "k", nullptr), nullptr);
    Kel_SetAssocData(interp, "k", RecordDeletion, const_cast<char *>("first"));
    Kel_InterpDeleteProc *proc = nullptr;
    EXPECT_STREQ(static_cast<char *>(Kel_GetAssocData(interp, "k", &proc)), "first");
    EXPECT_EQ(proc, RecordDeletion);
    // Overwriting does not call the old procedure.
    Kel_SetAssocData(interp, "k", RecordDeletion, const_cast<char *>("second"));
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(Kel_GetAssocData(interp, "missing", &proc), nullptr);
    Kel_DeleteAssocData(interp, "k");
    EXPECT_EQ(Calls(), (std::vector<std::string>{"second"}));
    EXPECT_EQ(Kel_GetAssocData(interp, "k", nullptr), nullptr);
    // Deleting a missing key does nothing, so the count of calls stays at 1.
    Kel_DeleteAssocData(interp, "k");
    EXPECT_EQ(Calls().size(), 1u);
}

TEST(AssocData, DeletionProcThatAttachesMoreDataRunsItToo) {
    Calls().clear();
    {
        LiveInterp interp;
        Kel_SetAssocData(interp, "attach", AttachMore, const_cast<char *>("attach"));
    }
    // Checked after the inner block, because the interpreter's end is what runs the procedures.
    // "late" shows that teardown looks again for data added by a callback.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"attach", "late"}));
}

TEST(AssocData, CallWhenDeletedTwiceDontCallOnce) {
    int calls = 0;
    {
        LiveInterp interp;
        Kel_CallWhenDeleted(interp, CountCall, &calls);
        Kel_CallWhenDeleted(interp, CountCall, &calls);
        // Takes back one registration whose procedure and data both match. The next call has other
        // data and matches nothing, so one of the two callbacks is left.
        Kel_DontCallWhenDeleted(interp, CountCall, &calls);
        Kel_DontCallWhenDeleted(interp, CountCall, nullptr);
    }
    EXPECT_EQ(calls, 1);
}

TEST(AssocData, CallWhenDeletedNamesAreNumbered) {
    LiveInterp interp;
    int calls = 0;
    Kel_CallWhenDeleted(interp, CountCall, &calls);
    Kel_HashSearch search;
    Kel_HashEntry *hPtr = Kel_FirstHashEntry(interp.iPtr()->assocData, &search);
    ASSERT_NE(hPtr, nullptr);
    std::string key = Kel_GetHashKey(interp.iPtr()->assocData, hPtr);
    // Finding the text at position 0 makes this a test of the prefix; the number behind it is left
    // open.
    EXPECT_EQ(key.rfind("Assoc Data Key #", 0), 0u) << key;
    // Needed because calls is declared after interp and goes out of scope first: the callback
    // would otherwise write to a dead variable.
    Kel_DontCallWhenDeleted(interp, CountCall, &calls);
}

// ---------------------------------------------------------------- precision

class PrecisionTest : public ::testing::Test {
  protected:
    // The precision outlives the interpreter, so it is put back for tests that expect 12.
    void TearDown() override { Kel_SetVar(interp, "kel_precision", "12", KEL_GLOBAL_ONLY); }
    LiveInterp interp;
};

TEST_F(PrecisionTest, ReadWriteAndRefusals) {
    EXPECT_STREQ(Kel_SetVar(interp, "kel_precision", "5", KEL_LEAVE_ERR_MSG), "5");
    char buffer[KEL_DOUBLE_SPACE];
    // No interpreter is passed, yet five digits come out: the setting holds for the whole process.
    Kel_PrintDouble(nullptr, 1.0 / 3.0, buffer);
    EXPECT_STREQ(buffer, "0.33333");
    // 0 and 18 are well-formed numbers outside the accepted range, "5x" has trailing text, and the
    // last two are a negative and an empty value.
    for (const char *bad : {"0", "18", "5x", "-1", ""}) {
        EXPECT_EQ(Kel_SetVar(interp, "kel_precision", bad, KEL_LEAVE_ERR_MSG), nullptr) << bad;
        EXPECT_EQ(interp.Result(), "can't set \"kel_precision\": improper value for precision");
        // A refused write must leave the earlier value in force.
        EXPECT_EQ(VarText(interp, "kel_precision"), "5") << bad;
    }
    // Unset keeps the trace: the next read gives the precision again.
    EXPECT_EQ(Kel_UnsetVar(interp, "kel_precision", 0), KEL_OK);
    EXPECT_EQ(VarText(interp, "kel_precision"), "5");
}

TEST_F(PrecisionTest, SafeInterpreterMayNotChangeIt) {
    interp.iPtr()->flags |= SAFE_INTERP;
    EXPECT_EQ(Kel_SetVar(interp, "kel_precision", "3", KEL_LEAVE_ERR_MSG), nullptr);
    EXPECT_EQ(interp.Result(),
              "can't set \"kel_precision\": can't modify precision from a safe interpreter");
    // Reading stays allowed, and the value is unchanged.
    EXPECT_EQ(VarText(interp, "kel_precision"), "12");
    // Must come before TearDown, which writes the variable through this same interpreter and would
    // be refused.
    interp.iPtr()->flags &= ~SAFE_INTERP;
}

} // namespace
