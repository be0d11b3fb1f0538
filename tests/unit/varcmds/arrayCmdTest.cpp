// Tests of the array command with traces placed from C: whole-array traces, traces that
// change the array, element read and unset traces, and KelArraySet.
#include "scriptCase.h"

namespace {

using varcmds_test::ScriptInterp;

// Array-wide traces run before each whole-array operation; other traces do not.
const char *TraceArray(ClientData clientData, Kel_Interp *interp, const char *part1,
                       const char *part2, int flags)
{
    // The client data is a string owned by the test. An entry reads "a 5;" for a call on the whole
    // array and "a(x) 5;" for one on an element, with the flags in decimal.
    std::string *log = static_cast<std::string *>(clientData);
    *log += std::string(part1) + (part2 ? std::string("(") + part2 + ")" : "") + " " +
            std::to_string(flags) + ";";
    // Scripts switch refusal on by setting the global variable fail: its text becomes the trace's
    // error. While it is unset or empty the trace returns null and the operation goes on.
    const char *fail = Kel_GetVar(interp, "fail", KEL_GLOBAL_ONLY);
    return (fail != nullptr && *fail != '\0') ? fail : nullptr;
}

// The same callback is placed twice with separate logs, so array traces and read traces can be
// told apart by where the entry lands.
TEST(ArrayCmd, ArrayTraces) {
    ScriptInterp interp;
    std::string arrayLog, readLog;
    ASSERT_EQ(interp.Eval("array set a {x 1}"), KEL_OK);
    ASSERT_EQ(Kel_TraceVar(interp, "a", KEL_TRACE_ARRAY, TraceArray, &arrayLog), KEL_OK);
    ASSERT_EQ(Kel_TraceVar(interp, "a", KEL_TRACE_READS, TraceArray, &readLog), KEL_OK);

    // The callback must receive exactly this combination; the log comparison fails on one flag
    // more or less.
    const int flags = KEL_LEAVE_ERR_MSG | KEL_NAMESPACE_ONLY | KEL_GLOBAL_ONLY | KEL_TRACE_ARRAY;
    for (const char *script : {"array names a", "array size a", "array exists a",
                               "array get a", "array startsearch a"}) {
        // Each script must add exactly one entry, so the log starts empty each time.
        arrayLog.clear();
        EXPECT_EQ(interp.Eval(script), KEL_OK) << script;
        EXPECT_EQ(arrayLog, "a " + std::to_string(flags) + ";") << script;
    }
    // Element reads of get run the read traces of the array.
    EXPECT_NE(readLog.find("a(x)"), std::string::npos) << readLog;

    // From here on the callback refuses. Reading and writing operations alike must stop and put
    // its text after their own prefix.
    ASSERT_EQ(interp.Eval("set fail {not now}"), KEL_OK);
    EXPECT_EQ(interp.Eval("array names a"), KEL_ERROR);
    EXPECT_EQ(interp.Result(), "can't trace array \"a\": not now");
    EXPECT_EQ(interp.Eval("array set a {y 2}"), KEL_ERROR);
    EXPECT_EQ(interp.Result(), "can't trace array \"a\": not now");
}

// A whole-array trace may create the array that the operation then sees.
const char *MakeArray(ClientData, Kel_Interp *interp, const char *part1, const char *, int)
{
    // part1 is the name of the traced variable, so writing the element turns that variable into an
    // array.
    Kel_SetVar2(interp, part1, "made", "yes", 0);
    return nullptr;
}

const char *RemoveArray(ClientData, Kel_Interp *interp, const char *part1, const char *, int)
{
    // A null element name removes the whole variable, not one element.
    Kel_UnsetVar2(interp, part1, nullptr, 0);
    return nullptr;
}

// The operation has to look at the variable after its traces have run. A result taken from an
// earlier lookup would miss the element "made" in the first block and would use a removed array in
// the second. A variable that is gone by then yields an empty list of names, not an error.
TEST(ArrayCmd, TraceChangesTheArray) {
    {
        ScriptInterp interp;
        ASSERT_EQ(Kel_TraceVar(interp, "lazy", KEL_TRACE_ARRAY, MakeArray, nullptr), KEL_OK);
        EXPECT_EQ(interp.Eval("array get lazy"), KEL_OK);
        EXPECT_EQ(interp.Result(), "made yes");
    }
    {
        ScriptInterp interp;
        ASSERT_EQ(interp.Eval("array set gone {x 1}"), KEL_OK);
        ASSERT_EQ(Kel_TraceVar(interp, "gone", KEL_TRACE_ARRAY, RemoveArray, nullptr), KEL_OK);
        EXPECT_EQ(interp.Eval("array names gone"), KEL_OK);
        EXPECT_EQ(interp.Result(), "");
        EXPECT_EQ(interp.Eval("array exists gone"), KEL_OK);
        EXPECT_EQ(interp.Result(), "0");
    }
}

// Element read traces that fail make get fail with their message.
const char *RefuseRead(ClientData, Kel_Interp *, const char *, const char *part2, int)
{
    // The null test comes first because a std::string may not be built from a null pointer.
    return (part2 != nullptr && std::string(part2) == "bad") ? "refused" : nullptr;
}

// The trace sits on the array, yet it is called with the element name when get fetches the value.
// Listing names reads no values, so it still succeeds under the same trace.
TEST(ArrayCmd, GetRunsElementReadTraces) {
    ScriptInterp interp;
    ASSERT_EQ(interp.Eval("array set a {bad 1}"), KEL_OK);
    ASSERT_EQ(Kel_TraceVar(interp, "a", KEL_TRACE_READS, RefuseRead, nullptr), KEL_OK);
    EXPECT_EQ(interp.Eval("array get a"), KEL_ERROR);
    EXPECT_EQ(interp.Result(), "can't read \"a(bad)\": refused");
    EXPECT_EQ(interp.Eval("array names a"), KEL_OK);
    EXPECT_EQ(interp.Result(), "bad");
}

// Unset traces that remove the other elements do not upset array unset with a pattern.
const char *UnsetOthers(ClientData, Kel_Interp *interp, const char *part1, const char *, int)
{
    // When p2 or p3 is itself the element being unset, one of these calls names an element already
    // on its way out; the result is ignored.
    Kel_UnsetVar2(interp, part1, "p2", 0);
    Kel_UnsetVar2(interp, part1, "p3", 0);
    return nullptr;
}

// Unsetting the first match removes other matches before the command reaches them. It must cope
// with elements that vanish during its walk and still succeed. Only q, which the pattern does not
// match, is left.
TEST(ArrayCmd, UnsetWithPatternWhileTracesUnset) {
    ScriptInterp interp;
    ASSERT_EQ(interp.Eval("array set a {p1 1 p2 2 p3 3 q 4}"), KEL_OK);
    for (const char *elem : {"p1", "p2", "p3"}) {
        ASSERT_EQ(Kel_TraceVar2(interp, "a", elem, KEL_TRACE_UNSETS, UnsetOthers, nullptr),
                  KEL_OK);
    }
    EXPECT_EQ(interp.Eval("array unset a p*"), KEL_OK) << interp.Result();
    EXPECT_EQ(interp.Eval("array names a"), KEL_OK);
    EXPECT_EQ(interp.Result(), "q");
}

TEST(ArraySet, CInterface) {
    ScriptInterp interp;
    Kel_Obj *namePtr = Kel_NewStringObj("env2", -1);
    // The test keeps its own reference, since the same name object is used for two KelArraySet
    // calls.
    Kel_IncrRefCount(namePtr);
    // No list: an empty array.
    EXPECT_EQ(KelArraySet(interp, namePtr, nullptr), KEL_OK);
    EXPECT_EQ(interp.Eval("test_list [array exists env2] [array size env2]"), KEL_OK);
    EXPECT_EQ(interp.Result(), "1 0");
    Kel_Obj *listPtr = Kel_NewStringObj("k v", -1);
    Kel_IncrRefCount(listPtr);
    EXPECT_EQ(KelArraySet(interp, namePtr, listPtr), KEL_OK);
    EXPECT_EQ(interp.Eval("array get env2"), KEL_OK);
    EXPECT_EQ(interp.Result(), "k v");
    Kel_DecrRefCount(listPtr);
    Kel_DecrRefCount(namePtr);
}

} // namespace
