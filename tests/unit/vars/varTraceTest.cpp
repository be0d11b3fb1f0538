// Tests of variable traces: the order in which they run, their flags and names, messages as
// error reasons, removal during a walk, and unset traces when tables and interpreters go.
#include "kelTestLiveInterp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// A trace that records its calls and can be told to do something.
struct Recorder {
    // Recorders in a test share one log, so it shows the order of calls across them. The log is
    // not owned and must outlive the traces.
    Recorder(std::string t, std::vector<std::string> *l) : tag(std::move(t)), log(l) {}
    std::string tag;
    std::vector<std::string> *log;
    // Null accepts the operation; other text becomes the reason in the error message.
    const char *message = nullptr;
    std::function<void(Kel_Interp *, const char *, const char *, int)> action;
};

// Builds one log entry with the flags in a fixed order, so tests can compare whole strings. Tag
// "A2", names "a" and "x" and the write flag give "A2:a(x) w".
std::string Describe(const std::string &tag, const char *part1, const char *part2, int flags) {
    std::string text = tag + ":" + part1;
    if (part2 != nullptr) {
        text += std::string("(") + part2 + ")";
    }
    if (flags & KEL_TRACE_READS) text += " r";
    if (flags & KEL_TRACE_WRITES) text += " w";
    if (flags & KEL_TRACE_UNSETS) text += " u";
    if (flags & KEL_TRACE_ARRAY) text += " a";
    if (flags & KEL_TRACE_DESTROYED) text += " destroyed";
    if (flags & KEL_INTERP_DESTROYED) text += " interp";
    if (flags & KEL_GLOBAL_ONLY) text += " global";
    if (flags & KEL_NAMESPACE_ONLY) text += " ns";
    return text;
}

// The call is logged before the action runs, so entries caused by the action come after it. The
// client data must be a Recorder, and its address is also what tells traces with this same
// procedure apart when one is removed.
const char *RecordProc(ClientData clientData, Kel_Interp *interp, const char *part1,
                       const char *part2, int flags) {
    Recorder *r = static_cast<Recorder *>(clientData);
    r->log->push_back(Describe(r->tag, part1, part2, flags));
    if (r->action) {
        r->action(interp, part1, part2, flags);
    }
    return r->message;
}

const int RWU = KEL_TRACE_READS | KEL_TRACE_WRITES | KEL_TRACE_UNSETS;

TEST(VarTrace, ArrayTracesRunBeforeElementTracesNewestFirst) {
    LiveInterp interp;
    std::vector<std::string> log;
    Recorder a1{"A1", &log}, a2{"A2", &log}, e1{"E1", &log}, e2{"E2", &log};
    Kel_SetVar2(interp, "a", "x", "0", 0);
    Kel_TraceVar(interp, "a", KEL_TRACE_WRITES, RecordProc, &a1);
    Kel_TraceVar(interp, "a", KEL_TRACE_WRITES, RecordProc, &a2);
    Kel_TraceVar(interp, "a(x)", KEL_TRACE_WRITES, RecordProc, &e1);
    // Giving the name in two parts reaches the same element as "a(x)" in one string, so e1 and e2
    // sit on one variable.
    Kel_TraceVar2(interp, "a", "x", KEL_TRACE_WRITES, RecordProc, &e2);
    Kel_SetVar(interp, "a(x)", "1", 0);
    EXPECT_EQ(log, (std::vector<std::string>{"A2:a(x) w", "A1:a(x) w", "E2:a(x) w",
                                             "E1:a(x) w"}));
}

TEST(VarTrace, OnlyMatchingOperationsRun) {
    LiveInterp interp;
    std::vector<std::string> log;
    Recorder r{"R", &log}, w{"W", &log}, u{"U", &log};
    Kel_TraceVar(interp, "v", KEL_TRACE_READS, RecordProc, &r);
    Kel_TraceVar(interp, "v", KEL_TRACE_WRITES, RecordProc, &w);
    Kel_TraceVar(interp, "v", KEL_TRACE_UNSETS, RecordProc, &u);
    // The flag passed to the set is handed on to the trace, hence "global" in the log. The read
    // below passes 0 and logs no such word.
    Kel_SetVar(interp, "v", "1", KEL_GLOBAL_ONLY);
    Kel_GetVar(interp, "v", 0);
    // An unset also ends the traces on the variable, which is why its entry carries "destroyed".
    Kel_UnsetVar(interp, "v", 0);
    EXPECT_EQ(log, (std::vector<std::string>{"W:v w global", "R:v r", "U:v u destroyed"}));
}

// The message serves twice: as the text returned by the trace and as the name of the test
// instance.
struct ReasonCase {
    int traceFlags;
    const char *message;
    int op; // 0 read, 1 set, 2 unset
    const char *expected;
};

class TraceReasonTest : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(TraceReasonTest, MessageBecomesReason) {
    const ReasonCase &c = GetParam();
    LiveInterp interp;
    std::vector<std::string> log;
    Recorder rec{"T", &log};
    rec.message = c.message;
    // The value is set before the trace exists; otherwise the refusing write trace would already
    // reject this line.
    Kel_SetVar(interp, "v", "old", 0);
    Kel_TraceVar(interp, "v", c.traceFlags, RecordProc, &rec);
    switch (c.op) {
    case 0:
        EXPECT_EQ(Kel_GetVar(interp, "v", KEL_LEAVE_ERR_MSG), nullptr);
        break;
    case 1:
        EXPECT_EQ(Kel_SetVar(interp, "v", "new", KEL_LEAVE_ERR_MSG), nullptr);
        break;
    case 2:
        // An unset cannot be refused. It returns KEL_OK and leaves the result empty although the
        // trace returned text.
        EXPECT_EQ(Kel_UnsetVar(interp, "v", KEL_LEAVE_ERR_MSG), KEL_OK);
        break;
    }
    EXPECT_EQ(interp.Result(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, TraceReasonTest,
    ::testing::Values(ReasonCase{KEL_TRACE_READS, "not now", 0, "can't read \"v\": not now"},
                      ReasonCase{KEL_TRACE_WRITES, "refused", 1, "can't set \"v\": refused"},
                      // Messages of unset traces are ignored.
                      ReasonCase{KEL_TRACE_UNSETS, "ignored", 2, ""}),
    [](const ::testing::TestParamInfo<ReasonCase> &info) { return CaseName(info.param.message, info.index); });

TEST(VarTrace, TraceMessageFromTheResultItself) {
    LiveInterp interp;
    std::vector<std::string> log;
    Recorder rec{"T", &log};
    rec.action = [](Kel_Interp *ip, const char *, const char *, int) {
        Kel_SetResult(ip, const_cast<char *>("kept in the result"), KEL_VOLATILE);
    };
    rec.message = nullptr;
    // The wrapper drops RecordProc's null and returns the interpreter's own result string instead.
    // The reason then lies in the storage that the error message is about to replace, so it has to
    // be saved before the new message is built.
    Kel_TraceVar(interp, "v", KEL_TRACE_WRITES,
                 [](ClientData cd, Kel_Interp *ip, const char *p1, const char *p2,
                    int fl) -> const char * {
                     RecordProc(cd, ip, p1, p2, fl);
                     return Kel_GetStringResult(ip);
                 },
                 &rec);
    EXPECT_EQ(Kel_SetVar(interp, "v", "1", KEL_LEAVE_ERR_MSG), nullptr);
    EXPECT_EQ(interp.Result(), "can't set \"v\": kept in the result");
}

TEST(VarTrace, TraceOnItsOwnVariableDoesNotRecurse) {
    LiveInterp interp;
    std::vector<std::string> log;
    Recorder rec{"R", &log};
    rec.action = [](Kel_Interp *ip, const char *p1, const char *, int) {
        // Both nested calls match the trace's flags. Were the trace not held off while it runs,
        // they would call it again and the log would grow past one entry.
        Kel_SetVar(ip, p1, "from trace", 0);
        Kel_GetVar(ip, p1, 0);
    };
    Kel_TraceVar(interp, "v", KEL_TRACE_READS | KEL_TRACE_WRITES, RecordProc, &rec);
    // The variable has no value before this read; the trace supplies it, and the read returns what
    // the trace set.
    EXPECT_STREQ(Kel_GetVar(interp, "v", KEL_LEAVE_ERR_MSG), "from trace");
    EXPECT_EQ(log.size(), 1u);
}

TEST(VarTrace, ReadTraceMayCreateAMissingElement) {
    LiveInterp interp;
    std::vector<std::string> log;
    Recorder rec{"R", &log};
    rec.action = [](Kel_Interp *ip, const char *p1, const char *p2, int) {
        // Passing p2 on is what creates the element; p1 alone names the array.
        Kel_SetVar2(ip, p1, p2, "made", 0);
    };
    Kel_SetVar2(interp, "a", "x", "0", 0);
    Kel_TraceVar(interp, "a", KEL_TRACE_READS, RecordProc, &rec);
    // The trace sits on the array, yet reading an element that does not exist must still run it
    // before the element is reported missing.
    EXPECT_STREQ(Kel_GetVar(interp, "a(new)", KEL_LEAVE_ERR_MSG), "made");
    EXPECT_EQ(log, (std::vector<std::string>{"R:a(new) r"}));

    // Without a trace supplying it, the element is reported missing and not kept.
    Kel_UntraceVar(interp, "a", KEL_TRACE_READS, RecordProc, &rec);
    EXPECT_EQ(Kel_GetVar(interp, "a(other)", KEL_LEAVE_ERR_MSG), nullptr);
    EXPECT_EQ(interp.Result(), "can't read \"a(other)\": no such element in array");
    Var *arrayPtr;
    // A lookup that creates nothing shows whether the failed read left an empty element behind in
    // the array.
    EXPECT_EQ(KelLookupVar(interp, "a(other)", nullptr, 0, "read", 0, 0, &arrayPtr), nullptr);
}

TEST(VarTrace, WriteTraceThatUnsetsGivesTheEmptyValue) {
    LiveInterp interp;
    std::vector<std::string> log;
    Recorder rec{"W", &log};
    rec.action = [](Kel_Interp *ip, const char *p1, const char *, int) { Kel_UnsetVar(ip, p1, 0); };
    Kel_TraceVar(interp, "v", KEL_TRACE_WRITES, RecordProc, &rec);
    Kel_Obj *valuePtr = Kel_NewStringObj("x", -1);
    // The test's own reference keeps the object alive when the trace unsets the variable, so its
    // count can be examined afterwards.
    Kel_IncrRefCount(valuePtr);
    Kel_Obj *result = Kel_SetVar2Ex(interp, "v", nullptr, valuePtr, KEL_LEAVE_ERR_MSG);
    ASSERT_NE(result, nullptr);
    EXPECT_STREQ(Kel_GetString(result), "");
    // The variable has no value left to return. The set still counts as successful, so it gives
    // the interpreter's shared empty object; null would mean failure.
    EXPECT_EQ(result, interp.iPtr()->emptyObjPtr);
    // Back to the test's single reference: the unset released the one held by the variable.
    EXPECT_EQ(valuePtr->refCount, 1);
    Kel_DecrRefCount(valuePtr);
}

TEST(VarTrace, RemovingTheNextTraceDuringAWalkSkipsIt) {
    LiveInterp interp;
    std::vector<std::string> log;
    Recorder first{"first", &log}, second{"second", &log};
    // "second" is newer and runs first; it removes "first", which must then not run.
    second.action = [&first](Kel_Interp *ip, const char *p1, const char *, int) {
        // Removal matches on the flags, the procedure and the address of first, so second stays
        // although both use RecordProc.
        Kel_UntraceVar(ip, p1, KEL_TRACE_WRITES, RecordProc, &first);
    };
    Kel_TraceVar(interp, "v", KEL_TRACE_WRITES, RecordProc, &first);
    Kel_TraceVar(interp, "v", KEL_TRACE_WRITES, RecordProc, &second);
    Kel_SetVar(interp, "v", "1", 0);
    EXPECT_EQ(log, (std::vector<std::string>{"second:v w"}));
}

TEST(VarTrace, UnsetInsideATraceEndsTheWalk) {
    LiveInterp interp;
    std::vector<std::string> log;
    Recorder first{"first", &log}, second{"second", &log};
    second.action = [](Kel_Interp *ip, const char *p1, const char *, int flags) {
        // The unset below calls this same recorder again with the unset flag. The check limits the
        // action to the read, so it does not unset a second time.
        if (flags & KEL_TRACE_READS) {
            Kel_UnsetVar(ip, p1, 0);
        }
    };
    Kel_SetVar(interp, "v", "1", 0);
    Kel_TraceVar(interp, "v", RWU, RecordProc, &first);
    Kel_TraceVar(interp, "v", RWU, RecordProc, &second);
    EXPECT_EQ(Kel_GetVar(interp, "v", KEL_LEAVE_ERR_MSG), nullptr);
    // The value is looked at after the traces have run, so a variable that existed when the read
    // began is now reported missing.
    EXPECT_EQ(interp.Result(), "can't read \"v\": no such variable");
    // The unset ran both traces' unset calls; the read walk stopped after "second".
    EXPECT_EQ(log, (std::vector<std::string>{"second:v r", "second:v u destroyed",
                                             "first:v u destroyed"}));
}

TEST(VarTrace, UnsetOfAnArrayRunsArrayThenElementTraces) {
    LiveInterp interp;
    std::vector<std::string> log;
    Recorder arr{"arr", &log}, el{"el", &log};
    Kel_SetVar2(interp, "a", "k", "1", 0);
    Kel_TraceVar(interp, "a", KEL_TRACE_UNSETS, RecordProc, &arr);
    Kel_TraceVar(interp, "a(k)", KEL_TRACE_UNSETS, RecordProc, &el);
    // One call on the array name has to reach the trace on the element too, since the elements go
    // with the array.
    EXPECT_EQ(Kel_UnsetVar(interp, "a", 0), KEL_OK);
    EXPECT_EQ(log, (std::vector<std::string>{"arr:a u destroyed", "el:a(k) u destroyed"}));
}

TEST(VarTrace, ElementUnsetTracesGetNamesApart) {
    LiveInterp interp;
    std::vector<std::string> log;
    std::vector<std::string> parts;
    Recorder rec{"T", &log};
    rec.action = [&parts](Kel_Interp *, const char *p1, const char *p2, int) {
        parts.push_back(p1);
        // The placeholder keeps a null second name from being turned into a string.
        parts.push_back(p2 != nullptr ? p2 : "<null>");
    };
    Kel_SetVar2(interp, "a", "b", "1", 0);
    Kel_TraceVar(interp, "a(b)", KEL_TRACE_UNSETS, RecordProc, &rec);
    Kel_UnsetVar(interp, "a(b)", 0);
    EXPECT_EQ(parts, (std::vector<std::string>{"a", "b"}));
}

TEST(VarTrace, TraceKeepsAnUndefinedVariableUntilRemoved) {
    LiveInterp interp;
    std::vector<std::string> log;
    Recorder rec{"T", &log};
    // Tracing an unknown name creates a variable without a value. Its table entry is then held by
    // the trace alone.
    ASSERT_EQ(Kel_TraceVar(interp, "later", KEL_TRACE_WRITES, RecordProc, &rec), KEL_OK);
    EXPECT_NE(Kel_FindNamespaceVar(interp, "later", nullptr, 0), nullptr);
    // The failed read must not clean the entry away, although the variable is undefined, because
    // the trace is still attached.
    EXPECT_EQ(VarText(interp, "later"), "<none>");
    EXPECT_NE(Kel_FindNamespaceVar(interp, "later", nullptr, 0), nullptr);
    Kel_UntraceVar(interp, "later", KEL_TRACE_WRITES, RecordProc, &rec);
    // With the last trace gone and no value set, nothing holds the entry and it is removed.
    EXPECT_EQ(Kel_FindNamespaceVar(interp, "later", nullptr, 0), nullptr);
    // Removing a trace that does not exist is silent.
    Kel_UntraceVar(interp, "later", KEL_TRACE_WRITES, RecordProc, &rec);
    Kel_UntraceVar(interp, "x(1)", KEL_TRACE_WRITES, RecordProc, &rec);
}

TEST(VarTrace, TraceInfoNewestFirst) {
    LiveInterp interp;
    std::vector<std::string> log;
    Recorder one{"1", &log}, two{"2", &log};
    Kel_TraceVar(interp, "v", KEL_TRACE_WRITES, RecordProc, &one);
    Kel_TraceVar(interp, "v", KEL_TRACE_READS, RecordProc, &two);
    // Null starts at the newest trace. Passing the returned client data back in continues with the
    // next older one, until null marks the end.
    EXPECT_EQ(Kel_VarTraceInfo(interp, "v", 0, RecordProc, nullptr), &two);
    EXPECT_EQ(Kel_VarTraceInfo(interp, "v", 0, RecordProc, &two), &one);
    EXPECT_EQ(Kel_VarTraceInfo(interp, "v", 0, RecordProc, &one), nullptr);
    // Client data that belongs to no trace on the variable gives null and does not restart the
    // search.
    EXPECT_EQ(Kel_VarTraceInfo(interp, "v", 0, RecordProc, &log), nullptr);
    EXPECT_EQ(Kel_VarTraceInfo(interp, "none", 0, RecordProc, nullptr), nullptr);
}

TEST(VarTrace, WholeArrayTracesRunOnlyForArrayOperations) {
    LiveInterp interp;
    std::vector<std::string> log;
    Recorder plain{"plain", &log}, whole{"whole", &log};
    Kel_SetVar2(interp, "a", "k", "1", 0);
    Kel_TraceVar(interp, "a", KEL_TRACE_READS, RecordProc, &plain);
    Kel_TraceVar(interp, "a", KEL_TRACE_ARRAY, RecordProc, &whole);
    Var *arrayPtr;
    Var *varPtr = KelLookupVar(interp, "a", nullptr, 0, "array", 0, 0, &arrayPtr);
    ASSERT_NE(varPtr, nullptr);
    // The traces are run directly with the array flag. Only whole asked for it, so plain stays
    // silent; the element read that follows does the reverse.
    RunVarTraces(interp.iPtr(), nullptr, varPtr, "a", nullptr, KEL_TRACE_ARRAY);
    Kel_GetVar(interp, "a(k)", 0);
    EXPECT_EQ(log, (std::vector<std::string>{"whole:a a", "plain:a(k) r"}));
}

TEST(VarTrace, ExistsRunsReadTraces) {
    LiveInterp interp;
    std::vector<std::string> log;
    Recorder rec{"R", &log};
    rec.action = [](Kel_Interp *ip, const char *p1, const char *, int) {
        Kel_SetVar(ip, p1, "made", 0);
    };
    Kel_TraceVar(interp, "v", KEL_TRACE_READS, RecordProc, &rec);
    // The trace runs before existence is decided, so a variable that it creates counts as
    // existing.
    EXPECT_NE(KelVarTraceExists(interp, "v"), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"R:v r"}));
    EXPECT_EQ(KelVarTraceExists(interp, "missing"), nullptr);
    Kel_SetVar2(interp, "a", "1", "x", 0);
    EXPECT_EQ(KelVarTraceExists(interp, "a(2)"), nullptr);
    Var *arrayPtr;
    // Asking about a(2) must not leave an empty element behind.
    EXPECT_EQ(KelLookupVar(interp, "a(2)", nullptr, 0, "read", 0, 0, &arrayPtr), nullptr);
}

TEST(VarTrace, FrameLocalsGetUnsetTracesWhenPopped) {
    LiveInterp interp;
    std::vector<std::string> log;
    Recorder rec{"L", &log};
    Kel_CallFrame frame;
    Kel_PushCallFrame(interp, &frame, nullptr, 1);
    // With a procedure frame active, the plain name makes a local of that frame, and the pop is
    // then the sole cause of the logged unset.
    Kel_SetVar(interp, "loc", "1", 0);
    Kel_TraceVar(interp, "loc", KEL_TRACE_UNSETS, RecordProc, &rec);
    Kel_PopCallFrame(interp);
    EXPECT_EQ(log, (std::vector<std::string>{"L:loc u destroyed"}));
}

TEST(VarTrace, NamespaceDeletionRunsUnsetTraces) {
    LiveInterp interp;
    std::vector<std::string> log;
    Recorder rec{"N", &log}, cur{"C", &log};
    Kel_Namespace *nsPtr = Kel_CreateNamespace(interp, "::n", nullptr, nullptr);
    Kel_SetVar(interp, "::n::v", "1", 0);
    Kel_TraceVar(interp, "::n::v", KEL_TRACE_UNSETS, RecordProc, &rec);
    // Deleted from outside, with no frame in the namespace, so the entry has no "ns". The trace
    // receives the fully qualified name.
    Kel_DeleteNamespace(nsPtr);
    EXPECT_EQ(log, (std::vector<std::string>{"N:::n::v u destroyed"}));

    // Deleting the current namespace's table passes the namespace-only flag.
    log.clear();
    Kel_Namespace *curPtr = Kel_CreateNamespace(interp, "::c", nullptr, nullptr);
    Kel_SetVar(interp, "::c::w", "1", 0);
    Kel_TraceVar(interp, "::c::w", KEL_TRACE_UNSETS, RecordProc, &cur);
    Kel_CallFrame frame;
    // The last argument 0 makes this a namespace frame and not a procedure frame, so "::c" becomes
    // the current namespace.
    Kel_PushCallFrame(interp, &frame, curPtr, 0);
    // Called directly to remove the variables while the namespace is still current. The namespace
    // itself is deleted further down, after its frame has been popped.
    KelTeardownNamespace(reinterpret_cast<Namespace *>(curPtr));
    Kel_PopCallFrame(interp);
    EXPECT_EQ(log, (std::vector<std::string>{"C:::c::w u destroyed ns"}));
    Kel_DeleteNamespace(curPtr);
}

TEST(VarTrace, InterpDeletionPassesInterpDestroyed) {
    // The log and the recorders are declared before the interpreter is created and are used while
    // it is being deleted. The interpreter is on the heap so that the test can choose that moment
    // and check the log afterwards.
    std::vector<std::string> log;
    Recorder g{"G", &log}, e{"E", &log}, n{"N", &log};
    auto *interp = new LiveInterp;
    Kel_SetVar(*interp, "gv", "1", 0);
    Kel_TraceVar(*interp, "gv", KEL_TRACE_UNSETS, RecordProc, &g);
    Kel_SetVar2(*interp, "ga", "k", "1", 0);
    Kel_TraceVar(*interp, "ga(k)", KEL_TRACE_UNSETS, RecordProc, &e);
    Kel_CreateNamespace(*interp, "::inner", nullptr, nullptr);
    Kel_SetVar(*interp, "::inner::v", "1", 0);
    Kel_TraceVar(*interp, "::inner::v", KEL_TRACE_UNSETS, RecordProc, &n);
    delete interp;
    // The order in which tables give up their variables is not fixed, so the entries are sorted
    // before comparing.
    std::sort(log.begin(), log.end());
    // The flags and names differ by kind. Globals carry "interp global", while the variable of the
    // inner namespace has neither word. The scalar gv appears with its qualified name, the array
    // element as plain "ga(k)".
    EXPECT_EQ(log, (std::vector<std::string>{"E:ga(k) u destroyed interp global", "G:::gv u destroyed interp global",
                                             "N:::inner::v u destroyed"}));
}

TEST(VarTrace, TracesThatTouchOtherVariablesDuringDeletion) {
    // Unset traces that set and unset other globals while the global table goes.
    std::vector<std::string> log;
    Recorder rec{"T", &log};
    rec.action = [](Kel_Interp *ip, const char *, const char *, int) {
        // Adds an entry to the table that is being emptied. It has no trace of its own, so its
        // later removal does not call this action again.
        Kel_SetVar(ip, "::created", "1", 0);
        // Fires the trace on other from inside the current one if that variable is still there; if
        // it has already gone, the call has nothing to do.
        Kel_UnsetVar(ip, "::other", 0);
        Kel_GetVar(ip, "::gone", 0);
        // The array may be intact, half removed or gone at this point, depending on which
        // variable's trace is running.
        Kel_SetVar2(ip, "::arr", "new", "1", 0);
    };
    auto *interp = new LiveInterp;
    for (const char *name : {"gone", "other", "v1", "v2", "v3"}) {
        Kel_SetVar(*interp, name, "x", 0);
        Kel_TraceVar(*interp, name, KEL_TRACE_UNSETS, RecordProc, &rec);
    }
    Kel_SetVar2(*interp, "arr", "e", "1", 0);
    Kel_TraceVar(*interp, "arr(e)", KEL_TRACE_UNSETS, RecordProc, &rec);
    delete interp;
    // Six variables carry the trace, and the actions interfere with one another during removal.
    // The test therefore asks for a minimum instead of an exact list; just as important is that
    // the deletion comes to an end.
    EXPECT_GE(log.size(), 5u);
}

} // namespace
